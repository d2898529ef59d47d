// The pass loop on random baskets against a brute-force count: the frequent itemsets of every
// length under the default budget, under budgets that force several batches per level and under a
// budget too small for the third level (warning 8012), with and without merged passes; the limits
// of passes and transaction length; negative and constrained runs; and a cancel after any
// transaction, which must leave nothing behind.
#include "kernels/assoc/pass_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <memory>
#include <set>
#include <vector>

#include "kernels/assoc/candidate_groups.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/taxonomy.h"
#include "kernels/assoc/tests/assoc_pass_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

using namespace assoc_test;

// The frequent itemsets of every length of the levels, by length.
std::map<long, std::set<std::pair<Items, long>>> levelsOf(const VEKALevelTrees& levels) {
  std::map<long, std::set<std::pair<Items, long>>> out;
  for (long k = 1; k < levels.size(); ++k) {
    const VEKAHashTree* tree = levels.get(k);
    if (tree == nullptr)
      continue;
    VEKAHashTreeIterator it(*tree);
    while (const VEKAItemset* s = it.next())
      out[k].insert({itemsOf(*s), s->supportCount});
  }
  return out;
}

// The reference: every itemset of at most maxLength items whose support reaches minimum.
std::map<long, std::set<std::pair<Items, long>>> frequentOf(const Baskets& baskets, long minimum,
                                                             long maxLength,
                                                             const std::set<long>& selected = {}) {
  std::map<long, std::set<std::pair<Items, long>>> out;
  for (const auto& [items, count] : supports(baskets, maxLength)) {
    const bool hasSelected = selected.empty() || std::any_of(items.begin(), items.end(),
                                                             [&](long x) { return selected.count(x); });
    if (count >= minimum && hasSelected)
      out[static_cast<long>(items.size())].insert({items, count});
  }
  return out;
}

// A budget that leaves room for a few candidates per batch (with the memory floor at 1000 bytes)
// once the pairs are in, and holds the itemsets of length 3 (with a quarter more for a different
// tree shape) but not necessarily the longer ones: what a run under the default budget used.
long batchBudget(const VEKAPassHitStatistics& statistics, const VEKALevelTrees& levels) {
  const VEKAHashTree* triples = levels.get(3);
  const long held = triples != nullptr ? triples->memory * 5 / 4 + 8 * triples->size() : 0;
  return statistics.memoryBytes[1] + held + 200 + 8192 + 1000 + 3000;
}

struct BudgetCase {
  const char* name;
  // The budget: 0 the default; 1 enough for every level but only a few candidates per batch; 2 too
  // little for the candidates of length 3; 3 the default, but with transactions held in memory that
  // leave as little as 2 does.
  int budget;
  long merge; // merge threshold
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class PassLoopBudgetTest : public PassFixture, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(PassLoopBudgetTest, FrequentItemsetsEqualTheBruteForceCount) {
  const BudgetCase& c = GetParam();
  for (unsigned seed : {1u, 2u, 3u}) {
    const Baskets baskets = randomBaskets(seed, 120, 16, 2, 9);
    const long minimum = 6 + seed;
    // A run under the default budget gives the memory figures the budgets are set from.
    Run probe(*this, baskets, minimum);
    delete probe.passes();
    const long afterPairs = probe.statistics.memoryBytes[1];

    Run run(*this, baskets, minimum);
    run.parameters.mergeThreshold = c.merge;
    if (c.budget == 1) {
      run.parameters.memoryFloor = 1000;
      run.parameters.memoryBudget = batchBudget(probe.statistics, probe.frequent);
    } else if (c.budget == 2) {
      run.parameters.memoryBudget = afterPairs + run.parameters.memoryFloor / 2;
    } else if (c.budget == 3) {
      run.heldTransactionBytes = run.parameters.memoryBudget - afterPairs - run.parameters.memoryFloor / 2;
    }
    VEKMsg::resetMessage();
    std::unique_ptr<VEKAHashTree> extra(run.passes());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(extra, nullptr);
    auto want = frequentOf(baskets, minimum, 16);
    if (c.budget >= 2) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8012);
      EXPECT_EQ(VEKMsg::getLastMessageArg1(), "2");
      EXPECT_NE(std::string(VEKMsg::getLastMessage().c_str()).find("up to the length 2"), std::string::npos);
      EXPECT_EQ(run.parameters.maxItemsetLength, 2);
      EXPECT_EQ(run.frequent.get(3), nullptr);
      for (long k = 3; k <= 16; ++k)
        want.erase(k);
    }
    if (c.budget == 1) {
      // Memory may run out at a longer level; the levels up to the length reached are exact.
      // Grouped levels take a few bytes a candidate: they may fit a level in one batch and then
      // run out at a longer one, so the count of passes only says something about runs that
      // reached every level (the grouped batches have a test of their own below).
      if (c.merge > 0 && run.parameters.maxItemsetLength <= 0) {
        EXPECT_GT(run.feed.opens, probe.feed.opens + 2) << "batches: one more pass each";
      }
      if (run.parameters.maxItemsetLength > 0) {
        EXPECT_GE(run.parameters.maxItemsetLength, 3);
        EXPECT_EQ(run.frequent.get(run.parameters.maxItemsetLength + 1), nullptr);
        for (long k = run.parameters.maxItemsetLength + 1; k <= 16; ++k)
          want.erase(k);
      }
    }
    auto got = levelsOf(run.frequent);
    for (auto it = got.begin(); it != got.end();)
      it = it->second.empty() ? got.erase(it) : std::next(it);
    EXPECT_EQ(got, want) << c.name << " seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Budgets, PassLoopBudgetTest,
                         ::testing::Values(BudgetCase{"defaultMerged", 0, 1000},
                                           BudgetCase{"defaultUnmerged", 0, 0},
                                           BudgetCase{"batchesMerged", 1, 1000},
                                           BudgetCase{"batchesUnmerged", 1, 0},
                                           BudgetCase{"tinyMerged", 2, 1000},
                                           BudgetCase{"tinyUnmerged", 2, 0},
                                           BudgetCase{"heldMerged", 3, 1000},
                                           BudgetCase{"heldUnmerged", 3, 0}),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) {
                           return std::string(info.param.name);
                         });

// Sparse baskets whose third level has thousands of candidates, few of them frequent, under a
// budget that holds every frequent itemset but only a part of those candidates at once: the level
// goes in batches, each one pass, and the levels are those of the brute-force count.
TEST_F(PassFixture, CandidatesOfALevelInBatchesGiveTheBruteForceLevels) {
  const Baskets baskets = randomBaskets(9, 400, 60, 4, 12);
  const long minimum = 5;
  Run probe(*this, baskets, minimum);
  probe.parameters.mergeThreshold = 0;
  delete probe.passes();
  ASSERT_LE(probe.parameters.maxItemsetLength, 0) << "the probe reaches every level";
  const long candidates = probe.statistics.candidateCount[2];
  ASSERT_GT(candidates, 2000);
  long frequentBytes = 0;
  for (long k = 3; k < probe.frequent.size(); ++k)
    if (probe.frequent.get(k) != nullptr)
      frequentBytes += probe.frequent.get(k)->memory;

  Run run(*this, baskets, minimum);
  run.parameters.mergeThreshold = 0;
  run.parameters.memoryFloor = 1000;
  run.parameters.memoryBudget = probe.statistics.memoryBytes[1] + frequentBytes + 2000 + 8192 + 1000 + 3 * candidates;
  std::unique_ptr<VEKAHashTree> extra(run.passes());
  EXPECT_EQ(run.status, 0);
  EXPECT_GT(run.feed.opens, probe.feed.opens) << "a level in more than one pass";
  const auto all = frequentOf(baskets, minimum, 16);
  EXPECT_EQ(levelsOf(probe.frequent), all);
  auto want = all;
  if (run.parameters.maxItemsetLength > 0) {
    EXPECT_GE(run.parameters.maxItemsetLength, 3);
    for (long k = run.parameters.maxItemsetLength + 1; k <= 16; ++k)
      want.erase(k);
  }
  auto got = levelsOf(run.frequent);
  for (auto it = got.begin(); it != got.end();)
    it = it->second.empty() ? got.erase(it) : std::next(it);
  EXPECT_EQ(got, want);
}

// Every level's itemsets with their supports in the order the level tree keeps them (the order
// the model is written in).
std::vector<std::vector<std::pair<Items, long>>> treeOrderOf(const VEKALevelTrees& levels) {
  std::vector<std::vector<std::pair<Items, long>>> out;
  for (long k = 1; k < levels.size(); ++k) {
    out.emplace_back();
    if (const VEKAHashTree* tree = levels.get(k))
      tree->forEachStored([&](const VEKAItemset* s) { out.back().emplace_back(itemsOf(*s), s->supportCount); });
  }
  return out;
}

struct ProjectedCase {
  const char* name;
  unsigned seed;
  long count, items, shortest, longest; // random baskets
  long minimum;
  long merge;
  // 0: the default budget; 1: room for the level's grouped candidates but not for its
  // transactions beside them; 2: room for neither.
  int budget;
  // Whether some level is expected to be counted from its transactions.
  bool counted;
  // Whether some level is expected to be counted from the tid lists of the level before.
  bool vertical;
};

void PrintTo(const ProjectedCase& c, std::ostream* os) { *os << c.name; }

class ProjectedLevelsTest : public PassFixture, public ::testing::WithParamInterface<ProjectedCase> {};

// Expects the pass rows of a and b alike in every figure but the examined one (and the memory
// figure unless asked for); returns the number of rows whose examined figures differ.
long sameRowsButExamined(const VEKAPassHitStatistics& a, const VEKAPassHitStatistics& b, const char* name,
                         bool memoryToo) {
  long differ = 0;
  for (long row = 0; row <= b.currentRow; ++row) {
    EXPECT_EQ(a.passNumber[row], b.passNumber[row]) << name << " row " << row;
    EXPECT_EQ(a.itemsetLength[row], b.itemsetLength[row]) << name << " row " << row;
    EXPECT_EQ(a.candidateCount[row], b.candidateCount[row]) << name << " row " << row;
    EXPECT_EQ(a.candidateSupport[row], b.candidateSupport[row]) << name << " row " << row;
    EXPECT_EQ(a.prunedCount[row], b.prunedCount[row]) << name << " row " << row;
    EXPECT_EQ(a.frequentCount[row], b.frequentCount[row]) << name << " row " << row;
    EXPECT_EQ(a.frequentSupport[row], b.frequentSupport[row]) << name << " row " << row;
    EXPECT_EQ(a.transLength[row], b.transLength[row]) << name << " row " << row;
    if (memoryToo) {
      EXPECT_EQ(a.memoryBytes[row], b.memoryBytes[row]) << name << " row " << row;
    }
    differ += a.hits[row] != b.hits[row] ? 1 : 0;
  }
  return differ;
}

// Plain levels counted from their kept transactions give the same levels in the same order, with
// the same figures and the same decisions (merged passes, rows, batches, a level memory cannot
// hold), as when their grouped candidates are walked; only the examined figure and the memory
// figure may differ. Where the transactions do not fit beside what the level keeps, the groups
// count it (then even the examined figure is theirs).
TEST_P(ProjectedLevelsTest, GiveWhatTheGroupedLevelsGive) {
  const ProjectedCase& c = GetParam();
  const Baskets baskets = randomBaskets(c.seed, c.count, c.items, c.shortest, c.longest);
  Run grouped(*this, baskets, c.minimum);
  grouped.projectedLevels = false;
  grouped.parameters.mergeThreshold = c.merge;
  // The grouped run under the default budget gives the figures the budgets are set from: the
  // memory figure of the third level's first batch holds the groups' bytes with their join.
  Run probe(*this, baskets, c.minimum);
  probe.projectedLevels = false;
  probe.parameters.mergeThreshold = c.merge;
  delete probe.passes();
  Run projected(*this, baskets, c.minimum);
  projected.parameters.mergeThreshold = c.merge;
  if (c.budget > 0) {
    const long afterPairs = probe.statistics.memoryBytes[1];
    const long withJoin = afterPairs + VEKAGroupJoin::memorySizeOf(probe.frequent.get(2)->size());
    const long firstBatch = probe.statistics.memoryBytes[2];
    ASSERT_GT(firstBatch, withJoin) << c.name;
    // Room for every candidate of the third level at once (1), or for about half of them (2).
    const long budget = (c.budget == 1 ? firstBatch : withJoin + (firstBatch - withJoin) / 2) + 8192 + 200;
    for (Run* run : {&grouped, &projected}) {
      run->parameters.memoryFloor = 50;
      run->parameters.memoryBudget = budget;
    }
    long entries = 0;
    for (const Items& b : baskets)
      entries += static_cast<long>(b.size()) + 1;
    if (c.budget == 1) {
      ASSERT_GT(12 * entries, budget - afterPairs) << c.name << ": the transactions would fit";
    }
  }
  std::unique_ptr<VEKAHashTree> extraGrouped(grouped.passes());
  std::unique_ptr<VEKAHashTree> extraProjected(projected.passes());
  ASSERT_EQ(grouped.status, 0);
  ASSERT_EQ(projected.status, 0);
  EXPECT_EQ(treeOrderOf(projected.frequent), treeOrderOf(grouped.frequent)) << c.name;
  EXPECT_EQ(projected.parameters.maxItemsetLength, grouped.parameters.maxItemsetLength) << c.name;
  EXPECT_EQ(projected.feed.opens, grouped.feed.opens) << c.name;
  ASSERT_EQ(projected.statistics.currentRow, grouped.statistics.currentRow) << c.name;
  const bool examinedDiffers =
      sameRowsButExamined(projected.statistics, grouped.statistics, c.name, false) > 0;
  if (c.budget > 0) {
    EXPECT_FALSE(examinedDiffers) << c.name << ": the groups counted every level";
  } else if (c.counted) {
    EXPECT_TRUE(examinedDiffers) << c.name << ": some level was counted from the transactions";
  }
  if (c.budget == 2) {
    EXPECT_TRUE(grouped.feed.opens > probe.feed.opens || grouped.parameters.maxItemsetLength == 2)
        << c.name << ": the third level in batches";
  }
  // No brute force over so many baskets: the grouped levels are the reference.
  if (c.budget > 0)
    return;
  auto want = frequentOf(baskets, c.minimum, 16);
  auto got = levelsOf(projected.frequent);
  for (auto it = got.begin(); it != got.end();)
    it = it->second.empty() ? got.erase(it) : std::next(it);
  if (projected.parameters.maxItemsetLength > 0)
    for (long k = projected.parameters.maxItemsetLength + 1; k <= 16; ++k)
      want.erase(k);
  EXPECT_EQ(got, want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ProjectedLevelsTest,
    ::testing::Values(ProjectedCase{"sparseUnmerged", 9, 400, 60, 4, 12, 5, 0, 0, true, false},
                      ProjectedCase{"sparseMerged", 9, 400, 60, 4, 12, 5, 1000, 0, false, false},
                      ProjectedCase{"longTransactions", 4, 1200, 150, 6, 10, 3, 0, 0, true, false},
                      ProjectedCase{"shortTransactions", 5, 600, 30, 1, 5, 3, 0, 0, true, true},
                      ProjectedCase{"denseMerged", 6, 120, 16, 2, 9, 7, 1000, 0, false, false},
                      ProjectedCase{"transactionsDoNotFit", 3, 3000, 300, 2, 8, 4, 0, 1, false, false},
                      ProjectedCase{"batches", 3, 3000, 300, 2, 8, 3, 0, 2, false, false},
                      ProjectedCase{"levelsAfterPairs", 7, 4000, 50, 4, 10, 4, 0, 0, true, true},
                      ProjectedCase{"levelsAfterTriples", 8, 3000, 40, 3, 12, 6, 0, 0, true, true}),
    [](const ::testing::TestParamInfo<ProjectedCase>& info) { return std::string(info.param.name); });

// A level whose candidates the groups would count in batches, each with a scan of the data, is
// counted in one scan from the kept transactions when they fit: the same levels in the same order.
// Every pair of 150 items is frequent and no triple but 60 spread over them, so that the third
// level has 551,300 candidates and each batch some frequent ones, which reach the level in the
// order of their batch's tree. Under a floor near the free bytes the groups run out of memory after
// their first batch (warning 8012 at length 2), and the level must end alike.
TEST_F(PassFixture, ALevelTheGroupsCountInBatchesTakesOneScan) {
  Baskets baskets;
  for (long a = 1; a <= 150; ++a)
    for (long b = a + 1; b <= 150; ++b)
      for (int copy = 0; copy < 3; ++copy)
        baskets.push_back({a, b});
  for (long a = 1; a <= 119; a += 2)
    for (int copy = 0; copy < 3; ++copy)
      baskets.push_back({a, a + 1, a + 2});
  Run probe(*this, baskets, 3);
  probe.projectedLevels = false;
  delete probe.passes();
  ASSERT_EQ(0, probe.status);
  const long afterPairs = probe.statistics.memoryBytes[1];
  const long withJoin = afterPairs + VEKAGroupJoin::memorySizeOf(probe.frequent.get(2)->size());
  const long groupBytes = probe.statistics.memoryBytes[2] - withJoin;
  ASSERT_EQ(60, probe.frequent.get(3)->size());
  const long budget = withJoin + groupBytes / 2;
  const long free = budget - withJoin;
  long oneScan = 0;
  long stopped = 0;
  for (const long floor : {50L, free / 2, free - 2000}) {
    const std::string name = "floor " + std::to_string(floor);
    Run grouped(*this, baskets, 3);
    grouped.projectedLevels = false;
    Run projected(*this, baskets, 3);
    for (Run* run : {&grouped, &projected}) {
      run->parameters.memoryBudget = budget;
      run->parameters.memoryFloor = floor;
      delete run->passes();
      ASSERT_EQ(0, run->status) << name;
    }
    EXPECT_EQ(treeOrderOf(projected.frequent), treeOrderOf(grouped.frequent)) << name;
    EXPECT_EQ(projected.parameters.maxItemsetLength, grouped.parameters.maxItemsetLength) << name;
    EXPECT_LE(projected.feed.opens, grouped.feed.opens) << name;
    oneScan += projected.feed.opens == probe.feed.opens && grouped.feed.opens > probe.feed.opens ? 1 : 0;
    stopped += grouped.parameters.maxItemsetLength == 2 ? 1 : 0;
  }
  EXPECT_GT(oneScan, 0);
  EXPECT_GT(stopped, 0);
}

// Levels counted from the tid lists of the level before give what the same levels counted from
// their kept transactions give: the same levels in the same order, the same passes and figures;
// only the examined figure of those levels differs (it counts the ordinals read).
TEST_P(ProjectedLevelsTest, FromTidListsAsFromTransactions) {
  const ProjectedCase& c = GetParam();
  const Baskets baskets = randomBaskets(c.seed, c.count, c.items, c.shortest, c.longest);
  Run horizontal(*this, baskets, c.minimum);
  horizontal.verticalLevels = false;
  Run vertical(*this, baskets, c.minimum);
  for (Run* run : {&horizontal, &vertical}) {
    run->parameters.mergeThreshold = c.merge;
    std::unique_ptr<VEKAHashTree> extra(run->passes());
    ASSERT_EQ(run->status, 0) << c.name;
  }
  EXPECT_EQ(treeOrderOf(vertical.frequent), treeOrderOf(horizontal.frequent)) << c.name;
  EXPECT_EQ(vertical.parameters.maxItemsetLength, horizontal.parameters.maxItemsetLength) << c.name;
  EXPECT_EQ(vertical.feed.opens, horizontal.feed.opens) << c.name;
  ASSERT_EQ(vertical.statistics.currentRow, horizontal.statistics.currentRow) << c.name;
  const long examinedDiffers = sameRowsButExamined(vertical.statistics, horizontal.statistics, c.name, true);
  EXPECT_EQ(examinedDiffers > 0, c.vertical) << c.name;
}

// Drops the empty levels.
std::map<long, std::set<std::pair<Items, long>>> nonEmpty(std::map<long, std::set<std::pair<Items, long>>> levels) {
  for (auto it = levels.begin(); it != levels.end();)
    it = it->second.empty() ? levels.erase(it) : std::next(it);
  return levels;
}

TEST_F(PassFixture, NoFrequentItemEndsAfterTheFirstPass) {
  Run run(*this, {{1, 2}, {3}}, 2);
  std::unique_ptr<VEKAHashTree> extra(run.passes());
  EXPECT_EQ(run.status, 0);
  ASSERT_NE(run.frequent.get(1), nullptr);
  EXPECT_EQ(run.frequent.get(1)->size(), 0);
  EXPECT_EQ(run.frequent.get(2), nullptr);
  EXPECT_EQ(run.feed.opens, 0);
}

// No itemset is longer than the maximum number of passes or the longest transaction.
TEST_F(PassFixture, PassesAndTransactionLengthBoundTheLevels) {
  const Baskets baskets = randomBaskets(5, 80, 10, 2, 7);
  for (long passes : {1L, 2L, 3L, 4L}) {
    Run run(*this, baskets, 4);
    run.parameters.maxPasses = passes;
    delete run.passes();
    EXPECT_EQ(nonEmpty(levelsOf(run.frequent)), frequentOf(baskets, 4, passes)) << passes;
  }
  // Every basket holds the same three items: nothing longer than three.
  Run run(*this, Baskets(5, Items{1, 2, 3}), 2);
  delete run.passes();
  EXPECT_EQ(nonEmpty(levelsOf(run.frequent)), frequentOf(Baskets(5, Items{1, 2, 3}), 2, 3));
  EXPECT_EQ(run.frequent.get(4), nullptr);
}

// Merged lengths share the pass number of the data pass that counted them.
TEST_F(PassFixture, MergedLengthsShareOnePassNumber) {
  const Baskets baskets = randomBaskets(11, 100, 12, 4, 9);
  Run run(*this, baskets, 5);
  delete run.passes();
  Run apart(*this, baskets, 5);
  apart.parameters.mergeThreshold = 0;
  delete apart.passes();
  EXPECT_LT(run.feed.opens, apart.feed.opens);
  bool shared = false;
  for (long row = 1; row < run.statistics.currentRow; ++row)
    shared = shared || run.statistics.passNumber[row] == run.statistics.passNumber[row - 1];
  EXPECT_TRUE(shared);
  for (long row = 1; row < apart.statistics.currentRow; ++row)
    EXPECT_EQ(apart.statistics.passNumber[row], apart.statistics.passNumber[row - 1] + 1);
}

TEST_F(PassFixture, CustomerModeCountsACustomerOnce) {
  // Baskets 1 and 2, and 3 and 4, belong to one customer each.
  Run run(*this, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2}}, 2, {1, 1, 2, 2, 3});
  run.parameters.customerMode = 1;
  delete run.passes();
  auto got = nonEmpty(levelsOf(run.frequent));
  EXPECT_EQ(got[3], (std::set<std::pair<Items, long>>{{{1, 2, 3}, 2}}));
  EXPECT_EQ(got[2].count({{1, 2}, 3}), 1u);
}

// Negative itemsets of length 3 and more: counted candidates whose best split into two frequent
// parts expects at least the minimum more than their support (no merging, so that every level is
// complete when the next is split).
TEST_F(PassFixture, NegativeItemsetsMissTheirExpectedCount) {
  const Baskets baskets = randomBaskets(21, 150, 10, 3, 8);
  const long minimum = 8;
  Run run(*this, baskets, minimum);
  run.parameters.negativeBorder = 1;
  run.parameters.mergeThreshold = 0;
  delete run.passes();
  EXPECT_EQ(run.status, 0);
  const auto all = supports(baskets, 10);
  auto support = [&](const Items& s) { return all.count(s) ? all.at(s) : 0L; };
  const long n = static_cast<long>(baskets.size());
  std::map<long, std::set<std::pair<Items, long>>> want;
  // Candidates: itemsets whose subsets one shorter are all frequent.
  for (unsigned long bits = 1; bits < (1ul << 10); ++bits) {
    Items c;
    for (long i = 0; i < 10; ++i)
      if (bits >> i & 1)
        c.push_back(i + 1);
    const long k = static_cast<long>(c.size());
    if (k < 2 || support(c) >= minimum)
      continue;
    bool candidate = true;
    for (long skip = 0; skip < k && candidate; ++skip) {
      Items s;
      for (long i = 0; i < k; ++i)
        if (i != skip)
          s.push_back(c[i]);
      candidate = support(s) >= minimum;
    }
    if (!candidate)
      continue;
    long greatest = 0;
    for (unsigned long split = 1; split + 1 < (1ul << k); ++split) {
      Items a, b;
      for (long i = 0; i < k; ++i)
        (split >> i & 1 ? a : b).push_back(c[i]);
      greatest = std::max(greatest, support(a) * support(b) / n);
    }
    if (greatest - support(c) >= minimum)
      want[k].insert({c, support(c)});
  }
  EXPECT_EQ(nonEmpty(levelsOf(run.negative)), want);
  EXPECT_EQ(nonEmpty(levelsOf(run.frequent)), frequentOf(baskets, minimum, 10));
}

// Single selected items: the levels from 2 on hold only itemsets with a selected item, also when
// the joins that find them repeat across batches; the extra tree holds the unselected rests.
TEST_F(PassFixture, SelectedItemsOnlyAndTheirRests) {
  const Baskets baskets = randomBaskets(31, 140, 12, 3, 9);
  const long minimum = 7;
  VEKAItemBitmap selected(32);
  selected.set(2);
  selected.set(5);
  long budget = 0;
  for (bool batches : {false, true}) {
    Run run(*this, baskets, minimum);
    run.parameters.constraintMode = 1;
    run.parameters.constraintItems = &selected;
    run.parameters.minConfidence = 0.5;
    if (batches) {
      run.parameters.memoryFloor = 1000;
      run.parameters.mergeThreshold = 0;
      run.parameters.memoryBudget = budget;
    }
    std::unique_ptr<VEKAHashTree> extra(run.passes());
    ASSERT_EQ(run.status, 0);
    auto want = frequentOf(baskets, minimum, 12, {2, 5});
    want[1] = frequentOf(baskets, minimum, 1)[1];
    // A budget that forces batches may run out at a longer level: exact up to the length reached.
    for (long k = run.parameters.maxItemsetLength + 1; run.parameters.maxItemsetLength > 0 && k <= 12; ++k)
      want.erase(k);
    auto got = nonEmpty(levelsOf(run.frequent));
    EXPECT_EQ(got, want) << (batches ? "batches" : "one batch");

    const auto all = supports(baskets, 12);
    std::map<Items, long> rests;
    for (const auto& [k, level] : want)
      for (const auto& [items, count] : level) {
        if (k < 3)
          continue;
        Items rest;
        for (long x : items)
          if (x != 2 && x != 5)
            rest.push_back(x);
        if (k - static_cast<long>(rest.size()) <= 1 && !want[static_cast<long>(rest.size())].count({rest, all.at(rest)}))
          rests[rest] = all.at(rest);
      }
    std::map<Items, long> gotRests;
    if (extra) {
      VEKAHashTreeIterator it(*extra);
      while (const VEKAItemset* s = it.next())
        gotRests[itemsOf(*s)] = s->supportCount;
    }
    EXPECT_EQ(gotRests, rests);
    budget = batchBudget(run.statistics, run.frequent);
    if (batches) {
      EXPECT_GT(run.statistics.currentRow, 8) << "several batches per level";
    }
  }
}

// A cancel found at the report after any transaction (or at the first report, without a message
// instance) ends the loop with -2; what the loop made is freed (the sanitizer build checks).
TEST_F(PassFixture, CancelAfterAnyTransactionEndsTheLoop) {
  const Baskets baskets = randomBaskets(41, 40, 9, 2, 7);
  Run whole(*this, baskets, 3);
  delete whole.passes();
  ASSERT_EQ(whole.status, 0);
  for (long at = -1; at <= whole.feed.delivered; ++at) {
    if (!VEKMsg::instanceExists())
      restartMessages();
    Run run(*this, baskets, 3);
    run.parameters.mergeThreshold = at % 2 == 0 ? 1000 : 0;
    if (at < 0)
      VEKMsg::exit();
    run.feed.onTransaction = [at](long delivered) {
      if (delivered == at)
        VEKMsg::exit();
    };
    std::unique_ptr<VEKAHashTree> extra(run.passes());
    if (at < whole.feed.delivered) {
      EXPECT_EQ(run.status, -2) << at;
      EXPECT_EQ(extra, nullptr);
    }
  }
}

// What every status update of the process runs first, while a test sets it.
std::function<void()> beforeStatusUpdate;
void statusUpdateHook() {
  if (beforeStatusUpdate)
    beforeStatusUpdate();
}

// A level of many frequent itemsets counted as groups takes them into its level tree one by one, which
// takes seconds on a large run: a cancel request that comes meanwhile leaves the rest, and the run ends
// with the kernel's cancel message. The request is written at the first status update after the
// scan's last report and the report of its end, both at 0.9 (every update is due for a row on the
// stepping clock).
TEST_F(PassCancelFixture, ACancelWhileAGroupedLevelTakesItsItemsetsLeavesTheRest) {
  VEKMsg::setStatusHook(statusUpdateHook);
  struct Restore {
    ~Restore() {
      beforeStatusUpdate = nullptr;
      VEKMsg::setStatusHook(nullptr);
    }
  } restore;
  // Thousands of triples, each in some of the 300 baskets: the triples are the last level, counted as
  // groups (no projected or vertical level, no merged passes).
  const Baskets baskets = randomBaskets(9, 300, 120, 8, 12);
  long taken[2] = {0, 0};
  for (int cancel : {0, 1}) {
    Run run(*this, baskets, 1);
    run.projectedLevels = false;
    run.verticalLevels = false;
    run.parameters.mergeThreshold = 0;
    run.parameters.maxPasses = 3;
    int afterScan = 0;
    beforeStatusUpdate = [&] {
      long phase = 0, iteration = 0, qualityId = 0, message = 0;
      double progress = 0.0, quality = 0.0;
      VEKMsg::getStatus(phase, iteration, progress, qualityId, quality, message);
      if (cancel == 1 && iteration == 3 && progress >= 0.9 && ++afterScan == 3) {
        ASSERT_EQ(0, VEKMsg::writeCancelRequest());
      }
    };
    delete run.passes();
    beforeStatusUpdate = nullptr;
    EXPECT_EQ(run.status, cancel == 1 ? -2 : 0);
    if (cancel == 1) {
      EXPECT_EQ(8114, VEKMsg::getLastMessageNumber());
    }
    for (long row = 0; row <= run.statistics.currentRow; ++row)
      taken[cancel] += run.statistics.frequentCount[row];
    VEKMsg::resetMessage();
  }
  EXPECT_GT(taken[0], 3 * 4096) << "the level is large enough for several looks";
  EXPECT_LT(taken[1], taken[0] - 4096) << "the rest of the level was left";
}

// With a taxonomy the transactions carry the ancestors of their items, and no itemset holds an
// item beside its own ancestor (nor, with the common-ancestor option, two items below one
// ancestor): the frequent itemsets of the expanded baskets without such pairs.
TEST_F(PassFixture, TaxonomyRunsCountAncestorsButNoItemBesideItsAncestor) {
  const char* products[] = {"apple", "pear", "plum", "bread", "roll", "milk"};
  std::mt19937 random(3);
  std::vector<Row> rows;
  std::vector<std::string> ids;
  for (int t = 0; t < 60; ++t)
    ids.push_back(std::to_string(1000 + t));
  for (int t = 0; t < 60; ++t)
    for (int p = 0; p < 6; ++p)
      if (random() % 100 < 45)
        rows.push_back({ids[t].c_str(), products[p]});
  createTable("SHOPPING", "TID", "ITEM", rows);
  auto source = cursor("SHOPPING", {"TID", "ITEM"});
  PathList paths({pathOf("PRODUCTS", 0, 0,
                         {{"apple", "fruit"}, {"pear", "fruit"}, {"plum", "fruit"}, {"bread", "bakery"},
                          {"roll", "bakery"}, {"milk", "dairy"}}),
                  pathOf("DEPARTMENTS", 1, 0, {{"fruit", "fresh"}, {"dairy", "fresh"}, {"bakery", "dry"}})});
  VEKATrainingData data;
  data.cursor = source.get();
  data.transactionIdField = "TID";
  data.itemIdField = "ITEM";
  data.taxonomyPaths = &paths.paths;
  data.taxonomyPresent = 1;

  for (long noCommonAncestor : {0L, -1L}) {
    short status = 0;
    VEKATransactionReader reader(status, data, 1, 0, 0, nullptr, 0, nullptr);
    ASSERT_EQ(status, 0);
    VEKAItemStatistics itemStatistics(status, data, reader, 0, 0);
    ASSERT_EQ(status, 0);
    const long minimum = 6;
    itemStatistics.countFrequentItems(minimum);
    itemStatistics.supportBase = itemStatistics.transactionCount;
    VEKAKernelParameters parameters;
    parameters.minSupportCount = minimum;
    parameters.noCommonAncestor = noCommonAncestor;
    VEKALevelTrees frequent(260), negative(260);
    VEKAPassHitStatistics statistics(1);
    VEKAStatusReporter reporter;
    delete vekARunPasses(status, data, reader, parameters, frequent, itemStatistics, statistics,
                         reporter, nullptr, negative);
    ASSERT_EQ(status, 0);

    // The reference over the baskets expanded by every ancestor.
    const VEKATaxonomy& taxonomy = *reader.getTaxonomy();
    const long items = reader.itemHash->itemCount;
    auto related = [&](long a, long b) {
      if (taxonomy.isAncestor(a, b) || taxonomy.isAncestor(b, a))
        return true;
      for (long c = 1; noCommonAncestor != 0 && c <= items; ++c)
        if (taxonomy.isAncestor(a, c) && taxonomy.isAncestor(b, c))
          return true;
      return false;
    };
    std::map<std::string, std::set<long>> byId;
    for (const Row& r : rows) {
      const long x = reader.itemHash->findItemNumber((std::string("0@") + r.second).c_str());
      for (long y = 1; y <= items; ++y)
        if (y == x || taxonomy.isAncestor(x, y))
          byId[r.first].insert(y);
    }
    Baskets expanded;
    for (const auto& entry : byId)
      expanded.emplace_back(entry.second.begin(), entry.second.end());
    auto want = frequentOf(expanded, minimum, 12);
    for (auto& [k, level] : want)
      for (auto it = level.begin(); it != level.end();) {
        bool drop = false;
        for (size_t i = 0; i < it->first.size() && !drop; ++i)
          for (size_t j = i + 1; j < it->first.size() && !drop; ++j)
            drop = k > 1 && related(it->first[i], it->first[j]);
        it = drop ? level.erase(it) : std::next(it);
      }
    // Below the two departments no three items are unrelated once common ancestors count.
    EXPECT_EQ(nonEmpty(want).size(), noCommonAncestor == 0 ? 4u : 2u) << "the longest itemsets";
    EXPECT_EQ(nonEmpty(levelsOf(frequent)), nonEmpty(want)) << noCommonAncestor;
  }
}

// One status row as the progress file holds it.
struct ProgressRow {
  long iteration;
  long message;
  double progress;
};

// The progress rows of a run over four baskets with one frequent pair: the first pass, the second
// pass with its scan reported in quarters between 0.1 and 0.9, and the level of the triples,
// whose candidates (none) are not counted. The clock moves two seconds at every reading, so that
// every report is due for its row.
TEST_F(PassFixture, ProgressRowsFollowThePasses) {
  SteppingClock<static_cast<int>(VEKMsg::kProgressRowSeconds * 1000)> clock;
  char pattern[] = "/tmp/vekpassesXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/progress.txt";
  ASSERT_EQ(0, VEKMsg::initStatus(file.c_str(), 0, nullptr, 0));
  Run run(*this, {{1, 2}, {1, 2, 3}, {1, 2}, {3, 4}}, 2);
  delete run.passes();
  ASSERT_EQ(run.status, 0);
  std::vector<ProgressRow> rows;
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  for (size_t at = 0; at + 15 <= lines.size(); at += 15)
    rows.push_back({std::stol(lines[at + 1]), std::stol(lines[at + 5]), std::stod(lines[at + 2])});
  std::remove(file.c_str());
  rmdir(pattern);
  const std::vector<ProgressRow> want = {
      {1, 8107, 0.0},                                                 // before the first pass
      {2, 8107, 0.0},                                                 // before the second
      {2, 8106, 0.0},  {2, 8106, 0.1},                                // rows made
      {2, 8107, 0.3},  {2, 8107, 0.5}, {2, 8107, 0.7}, {2, 8107, 0.9}, // the scan
      {2, 8107, 0.9},  {2, 8107, 1.0},                                // pairs taken
      {3, 8106, 0.0},  {3, 8106, 0.1},                                // the triples: none
      {4, 8106, 0.0}};                                                // level loop done
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].iteration, want[i].iteration) << i;
    EXPECT_EQ(rows[i].message, want[i].message) << i;
    EXPECT_NEAR(rows[i].progress, want[i].progress, 1e-6) << i;
  }
}

} // namespace
