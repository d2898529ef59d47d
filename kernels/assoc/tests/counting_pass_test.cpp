// The counting side of the passes: tree sizes from the item statistics, the first pass, a counting
// pass (supports, row figures, progress in the reporter's range, the item filter) and the coverage
// figure that decides on the filter.
#include "kernels/assoc/counting_pass.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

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

using CountingPassTest = PassFixture;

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
