// The counting side of the passes: tree sizes from the item statistics, the first pass, a counting
// pass (supports, row figures, progress in the reporter's range, the item filter) and the coverage
// figure that decides on the filter.
#include "kernels/assoc/counting_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "common/database_lock.h"
#include "common/message_internal.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/level_trees.h"
#include "kernels/assoc/tests/assoc_pass_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

using namespace assoc_test;

// Ten baskets of 2.5 items on average; items 1 to 4 reach a support of 3, item 6 does not.
const Baskets kBaskets = {{1, 2}, {1, 2, 3}, {1, 3, 4}, {2, 4}, {1, 2, 3, 4},
                          {3, 4}, {1, 6}, {2, 3}, {4, 6}, {1, 2, 4}};

class CountingPassTest : public PassFixture {
protected:
  // One counting pass over run with freeBytes (not per customer); every candidate's support must
  // be the straight count in want of its set of items (0 when absent).
  static void countAndCheck(Run& run, VEKAHashTree& tree, const std::map<Items, long>& want, long freeBytes,
                            const char* name) {
    vekACountPass(run.status, run.feed, tree, *run.itemStatistics, run.statistics, run.reporter, 0, nullptr,
                  nullptr, freeBytes);
    ASSERT_EQ(run.status, 0) << name;
    VEKAHashTreeIterator it(tree);
    while (const VEKAItemset* s = it.next()) {
      Items set = itemsOf(*s);
      std::sort(set.begin(), set.end());
      ASSERT_EQ(s->supportCount, want.count(set) ? want.at(set) : 0) << name;
    }
  }
};

TEST_F(CountingPassTest, TreesAreSizedFromTheStatistics) {
  Run run(*this, kBaskets, 3); // four frequent items, L = 25 / 10
  std::unique_ptr<VEKAHashTree> large(vekANewLargeTree(*run.itemStatistics));
  std::unique_ptr<VEKAHashTree> merge(vekANewMergeTree(*run.itemStatistics));
  std::unique_ptr<VEKAHashTree> three(vekANewCandidateTree(*run.itemStatistics, 3, 0));
  EXPECT_EQ(large->leafSize(), 5 + 5);
  EXPECT_EQ(large->fanout(), 4);
  EXPECT_EQ(merge->leafSize(), 5);
  EXPECT_EQ(merge->fanout(), 8);
  EXPECT_EQ(three->leafSize(), 5);
  EXPECT_EQ(three->fanout(), 8);
}

TEST_F(CountingPassTest, FirstPassTakesTheFrequentItems) {
  Run run(*this, kBaskets, 5);
  std::unique_ptr<VEKAHashTree> items(
      vekAFirstPass(*run.itemStatistics, run.statistics, 5, nullptr));
  std::map<Items, long> got;
  VEKAHashTreeIterator it(*items);
  while (const VEKAItemset* s = it.next())
    got[itemsOf(*s)] = s->supportCount;
  EXPECT_EQ(got, (std::map<Items, long>{{{1}, 6}, {{2}, 6}, {{3}, 5}, {{4}, 6}}));
  EXPECT_EQ(run.statistics.candidateSupport[0], 25);
  EXPECT_EQ(run.statistics.frequentSupport[0], 23);
  EXPECT_EQ(run.statistics.frequentCount[0], 4);
  EXPECT_DOUBLE_EQ(run.statistics.transLength[0], 2.5);
}

TEST_F(CountingPassTest, CountingPassCountsEveryCandidateAndReportsInItsRange) {
  const std::vector<Items> candidates = {{1, 2}, {2, 3}, {1, 4}, {1, 2, 4}, {3, 6}};
  const auto want = supports(kBaskets, 3);
  for (bool filtered : {false, true}) {
    Run run(*this, kBaskets, 1);
    VEKAHashTree tree(2, 4);
    for (const Items& c : candidates)
      tree.insert(new VEKAItemset(static_cast<long>(c.size()), c.data(), 0));
    std::unique_ptr<VEKAItemBitmap> filter(new VEKAItemBitmap(8));
    for (long x : {1, 2, 3, 4})
      filter->set(x);
    run.reporter.base = 0.1;
    run.reporter.span = 0.8;
    run.reporter.lastProgress = 0.1;
    vekACountPass(run.status, run.feed, tree, *run.itemStatistics, run.statistics, run.reporter, 0,
                  nullptr, filtered ? filter.get() : nullptr);
    EXPECT_EQ(run.status, 0);
    VEKAHashTreeIterator it(tree);
    while (const VEKAItemset* s = it.next()) {
      const long expected = want.count(itemsOf(*s)) ? want.at(itemsOf(*s)) : 0;
      EXPECT_EQ(s->supportCount, expected) << filtered;
    }
    EXPECT_NEAR(run.reporter.lastProgress, 0.9, 1e-9);
    EXPECT_EQ(run.reporter.message, 8107);
    EXPECT_DOUBLE_EQ(run.statistics.transLength[0], filtered ? 23.0 / 10 : 2.5);
    EXPECT_EQ(run.statistics.hits[0], tree.examined);
    EXPECT_GT(tree.examined, 0);
  }
}

// Dense baskets (seven in ten of fourteen items each) and every candidate of three and of four items:
// counted by walking the tree, by rows of transaction bits, and, per customer, by walking whatever the
// memory, the supports are those of a straight count. The rows are taken only where they fit, and the
// candidates listed to be read ahead of their turn only where that list fits as well (plenty of
// memory), so that the small cases count through the tree's own order.
TEST_F(CountingPassTest, DenseDataCountsTheSameByRowsOfBitsAsByTheTree) {
  Baskets dense;
  for (long b = 0; b < 150; ++b) {
    Items basket;
    for (long x = 1; x <= 14; ++x)
      if ((b * 7 + x * x * 3) % 10 < 7)
        basket.push_back(x);
    dense.push_back(basket);
  }
  std::vector<Items> candidates;
  for (long a = 1; a <= 14; ++a)
    for (long b = a + 1; b <= 14; ++b)
      for (long c = b + 1; c <= 14; ++c) {
        candidates.push_back({a, b, c});
        for (long d = c + 1; d <= 14; ++d) {
          candidates.push_back({a, b, c, d});
          // Longer ones share their leading items with many others.
          for (long e = d + 1; e <= 9; ++e) {
            candidates.push_back({a, b, c, d, e});
            for (long f = e + 1; f <= 8; ++f)
              candidates.push_back({a, b, c, d, e, f});
          }
        }
      }
  const auto want = supports(dense, 6);
  struct Case {
    const char* name;
    long freeBytes;
    bool byRows;
  };
  // Rows and item map take 8 x 3 words x 14 rows + 4 x 15 bytes; beyond those the bits common to
  // leading items are kept for 4, 1 or no depths, and the rest recomputed.
  for (const Case& c : {Case{"tree", 0, false}, Case{"rows", 1L << 30, true}, Case{"rows, one kept depth", 420, true},
                        Case{"rows, none kept", 400, true}, Case{"too little memory", 300, false}}) {
    Run run(*this, dense, 1);
    VEKAHashTree tree(5, 16);
    for (const Items& items : candidates)
      tree.insert(new VEKAItemset(static_cast<long>(items.size()), items.data(), 0));
    countAndCheck(run, tree, want, c.freeBytes, c.name);
    // Counting by rows examines every candidate once; the walks examine many more.
    EXPECT_EQ(tree.examined == static_cast<long>(candidates.size()), c.byRows) << c.name;
  }
  // Per customer a candidate needs one transaction that holds it all: the same counts with or
  // without memory for rows.
  std::vector<long> customers;
  for (long b = 0; b < 150; ++b)
    customers.push_back(b / 3);
  std::map<Items, long> perCustomer[2];
  for (int withMemory : {0, 1}) {
    Run run(*this, dense, 1, customers);
    VEKAHashTree tree(5, 16);
    for (const Items& items : candidates)
      tree.insert(new VEKAItemset(static_cast<long>(items.size()), items.data(), 0));
    vekACountPass(run.status, run.feed, tree, *run.itemStatistics, run.statistics, run.reporter, 1,
                  nullptr, nullptr, withMemory ? 1L << 30 : 0);
    ASSERT_EQ(run.status, 0);
    VEKAHashTreeIterator it(tree);
    while (const VEKAItemset* s = it.next())
      perCustomer[withMemory][itemsOf(*s)] = s->supportCount;
  }
  EXPECT_EQ(perCustomer[0], perCustomer[1]);
  EXPECT_FALSE(perCustomer[0].empty());
}

// Sparse baskets and candidates of one to four items (among them ones no basket holds and one stored
// twice): walked through tries the supports are those of a straight count, whether the candidates
// fit one trie, need several groups and scans of the data in little memory, or, in too little, go
// back to the tree walk; per customer every way gives the counts of the tree walk.
TEST_F(CountingPassTest, SparseDataCountsTheSameThroughTriesAsByTheTree) {
  const Baskets sparse = randomBaskets(29, 300, 40, 1, 9);
  const auto want = supports(sparse, 4);
  std::vector<Items> candidates;
  for (const auto& entry : want)
    if (entry.first.size() >= 1 && entry.second >= 2)
      candidates.push_back(entry.first);
  candidates.push_back({1, 39, 40});
  candidates.push_back({38, 40});
  candidates.push_back(candidates.front());
  // Out of order: the walk tests it as the set {39, 40}, and so must the tries.
  candidates.push_back({40, 39});
  const auto fill = [&](VEKAHashTree& tree) {
    for (const Items& items : candidates)
      tree.insert(new VEKAItemset(static_cast<long>(items.size()), items.data(), 0));
  };
  struct Case {
    const char* name;
    long freeBytes;
    bool severalScans;
  };
  for (const Case& c : {Case{"one trie", 1L << 30, false}, Case{"groups and scans", 50000, true},
                        Case{"tree", 0, false}, Case{"too little memory", 700, false}}) {
    Run run(*this, sparse, 1);
    VEKAHashTree tree(5, 64);
    fill(tree);
    run.reporter.base = 0.1;
    run.reporter.span = 0.8;
    run.reporter.lastProgress = 0.1;
    countAndCheck(run, tree, want, c.freeBytes, c.name);
    EXPECT_EQ(run.feed.opens > 1, c.severalScans) << c.name;
    EXPECT_NEAR(run.reporter.lastProgress, 0.9, 1e-9) << c.name;
    EXPECT_EQ(run.statistics.hits[0], tree.examined) << c.name;
    EXPECT_GT(tree.examined, 0) << c.name;
  }
  std::vector<long> customers;
  for (size_t b = 0; b < sparse.size(); ++b)
    customers.push_back(static_cast<long>(b / 4));
  std::map<Items, long> perCustomer[3];
  const long memory[3] = {0, 50000, 1L << 30};
  for (int m = 0; m < 3; ++m) {
    Run run(*this, sparse, 1, customers);
    VEKAHashTree tree(5, 64);
    fill(tree);
    vekACountPass(run.status, run.feed, tree, *run.itemStatistics, run.statistics, run.reporter, 1,
                  nullptr, nullptr, memory[m]);
    ASSERT_EQ(run.status, 0);
    VEKAHashTreeIterator it(tree);
    while (const VEKAItemset* s = it.next())
      perCustomer[m][itemsOf(*s)] = s->supportCount;
  }
  EXPECT_EQ(perCustomer[1], perCustomer[0]);
  EXPECT_EQ(perCustomer[2], perCustomer[0]);
  EXPECT_LT(perCustomer[0].at({1}), want.at({1}));
}

// Every four of twenty items (4,845 candidates), and baskets long enough that the counts of those
// candidates are added up by item columns.
std::vector<Items> everyFourOfTwenty() {
  std::vector<Items> fours;
  for (long a = 1; a <= 20; ++a)
    for (long b = a + 1; b <= 20; ++b)
      for (long c = b + 1; c <= 20; ++c)
        for (long d = c + 1; d <= 20; ++d)
          fours.push_back({a, b, c, d});
  return fours;
}
const Baskets kDense = randomBaskets(5, 60, 20, 13, 17);

void insertAll(VEKAHashTree& tree, const std::vector<Items>& candidates) {
  for (const Items& c : candidates)
    tree.insert(new VEKAItemset(static_cast<long>(c.size()), c.data(), 0));
}

// Adding up a dense level's counts and sorting them into the level trees take seconds on a large
// run: a cancel request that comes meanwhile leaves the rest of that work undone, and the kernel's
// next look (at once for the counts, the pass loop's next report for the sort) ends the run.
TEST_F(PassCancelFixture, ACancelWhileALevelIsAddedUpOrSortedLeavesTheRest) {
  const std::vector<Items> fours = everyFourOfTwenty();
  for (bool whileSorting : {false, true}) {
    Run run(*this, kDense, 1);
    VEKAHashTree tree(2, 4);
    insertAll(tree, fours);
    if (!whileSorting)
      run.feed.onClose = [] { ASSERT_EQ(0, VEKMsg::writeCancelRequest()); };
    vekACountPass(run.status, run.feed, tree, *run.itemStatistics, run.statistics, run.reporter, 0, nullptr,
                  nullptr, 1L << 26);
    if (!whileSorting) {
      EXPECT_EQ(run.status, -2);
      EXPECT_EQ(8114, VEKMsg::getLastMessageNumber());
      EXPECT_LT(tree.examined, static_cast<long>(fours.size()) / 2);
      continue;
    }
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(tree.examined, static_cast<long>(fours.size())) << "counted by item columns";
    VEKALevelTrees frequent(8);
    frequent.set(4, new VEKAHashTree(2, 4));
    ASSERT_EQ(0, VEKMsg::writeCancelRequest());
    vekATakeFrequentLevels(tree, frequent, nullptr, VEKANegativeTest(), run.statistics, 1, 4, 4, false);
    EXPECT_LT(run.statistics.candidateCount[run.statistics.currentRow], static_cast<long>(fours.size()));
    EXPECT_EQ(VEK_CANCEL_REQUESTED, VEKMsg::pollStatus(-1.0)) << "the request is kept for the next look";
  }
}

// A build that lost a row of its tables stops at its next look, also amid the adding up of a level's
// counts, but it was not cancelled: the call fails for the row, not with a cancel.
TEST_F(PassCancelFixture, ALostRowStopsTheAddingUpWithoutACancel) {
  const std::vector<Items> fours = everyFourOfTwenty();
  Run run(*this, kDense, 1);
  VEKAHashTree tree(2, 4);
  insertAll(tree, fours);
  vekCallFailsOnLostRow();
  run.feed.onClose = [] { vekNoteLostRow("U.PROGTAB"); };
  vekACountPass(run.status, run.feed, tree, *run.itemStatistics, run.statistics, run.reporter, 0, nullptr,
                nullptr, 1L << 26);
  EXPECT_EQ(run.status, -2);
  EXPECT_LT(tree.examined, static_cast<long>(fours.size()) / 2);
  EXPECT_TRUE(VEKMsg::stoppedForLostRow());
  EXPECT_FALSE(VEKMsg::callCancelRequested());
}

TEST_F(CountingPassTest, AFailingFeedEndsThePass) {
  Run run(*this, kBaskets, 1);
  run.feed.failOpen = true;
  VEKAHashTree tree(2, 4);
  vekACountPass(run.status, run.feed, tree, *run.itemStatistics, run.statistics, run.reporter, 0,
                nullptr, nullptr);
  EXPECT_EQ(run.status, -2);
}

TEST_F(CountingPassTest, CoverageIsTheShareOfItemOccurrences) {
  Run run(*this, kBaskets, 1);
  VEKAHashTree tree(2, 4);
  tree.insert(newItemset({1, 3}));
  tree.insert(newItemset({6}));
  // Items 1, 3 and 6 occur 6 + 5 + 2 times among the 25 occurrences.
  EXPECT_DOUBLE_EQ(vekAItemCoverage(*run.itemStatistics, tree), 13.0 / 25);
}

} // namespace
