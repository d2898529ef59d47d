// The second pass: which pairs the triangular count sees, the batches of rows a small budget
// forces (one scan each, one statistics row each), the budget that holds no row, counting once
// per customer, the constrained layout, negative pairs, and a pass without frequent items.
#include "kernels/assoc/pair_pass.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/tests/assoc_pass_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

using namespace assoc_test;


class PairPassTest : public PassFixture {
protected:
  VEKAHashTree* secondPass(Run& run, long freeBytes, VEKAHashTree* negative = nullptr) {
    return vekASecondPass(run.status, run.feed, *run.itemStatistics, run.statistics, run.reporter,
                          run.parameters, freeBytes, negative, nullptr, nullptr);
  }
};

// Items 3, 7 and 9 are frequent (support 2); 5 is not.
const Baskets kSpread = {{3, 5, 7, 9}, {3, 7, 9}, {1, 2}, {6}};

TEST_F(PairPassTest, CountsEveryPairOfFrequentItemsOnce) {
  Run run(*this, kSpread, 2);
  std::unique_ptr<VEKAHashTree> pairs(secondPass(run, 1L << 20));
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(countsOf(pairs.get()), (std::map<Items, long>{{{3, 7}, 2}, {{3, 9}, 2}, {{7, 9}, 2}}));
  EXPECT_EQ(run.feed.opens, 1);
  EXPECT_EQ(run.statistics.candidateCount[0], 3);
  EXPECT_EQ(run.statistics.frequentCount[0], 3);
  EXPECT_EQ(run.statistics.frequentSupport[0], 6);
  EXPECT_DOUBLE_EQ(run.statistics.transLength[0], (4 + 3 + 2 + 1) / 4.0);
  EXPECT_DOUBLE_EQ(run.reporter.base, 0.0);
  EXPECT_DOUBLE_EQ(run.reporter.span, 1.0);
}

TEST_F(PairPassTest, ABudgetOfOneRowScansOncePerRow) {
  // 3, 7 and 9 are frequent, no pair is (the result tree stays empty): rows of 3, 2 and 1 counters.
  Run run(*this, {{3, 7}, {7, 9}, {3, 9}, {1}}, 2);
  const long fixed = 4 * run.itemStatistics->itemTableSize + 4 * 3 + 4 * 4;
  VEKAHashTree empty(5, 4);
  std::unique_ptr<VEKAHashTree> pairs(secondPass(run, fixed + empty.memory + 1));
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs->size(), 0);
  EXPECT_EQ(run.feed.opens, 3);
  EXPECT_EQ(run.statistics.currentRow, 2);
  EXPECT_EQ(run.statistics.itemsetLength[1], 2);
  EXPECT_EQ(run.statistics.itemsetLength[2], 2);
  EXPECT_EQ(run.statistics.candidateCount[0], 2); // (3,7) (3,9)
  EXPECT_EQ(run.statistics.candidateCount[1], 1); // (7,9)
  EXPECT_EQ(run.statistics.candidateCount[2], 0);
  // Each batch counts the pairs of its own rows only: one transaction each.
  EXPECT_EQ(run.statistics.candidateSupport[0], 2);
  EXPECT_EQ(run.statistics.candidateSupport[1], 1);
  EXPECT_EQ(run.statistics.candidateSupport[2], 0);

  // One byte more than the first row: two rows in the first batch.
  Run wider(*this, {{3, 7}, {7, 9}, {3, 9}, {1}}, 2);
  pairs.reset(secondPass(wider, fixed + empty.memory + 13));
  EXPECT_EQ(wider.feed.opens, 2);
}

TEST_F(PairPassTest, NoRowFittingRaises8010) {
  Run run(*this, kSpread, 2);
  std::unique_ptr<VEKAHashTree> pairs(secondPass(run, 100));
  EXPECT_EQ(pairs, nullptr);
  EXPECT_EQ(run.status, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8010);
  EXPECT_EQ(run.feed.opens, 0);
}

TEST_F(PairPassTest, PairsOutgrowingTheBudgetEndThePass) {
  Run sized(*this, kSpread, 2);
  std::unique_ptr<VEKAHashTree> pairs(secondPass(sized, 1L << 20));
  ASSERT_NE(pairs, nullptr);
  const long fixed = 4 * sized.itemStatistics->itemTableSize + 4 * 3 + 4 * 4;
  const long rowBytes = 4 * (3 + 2 + 1);

  // The rows fit, the three frequent pairs do not: no tree, and the caller learns why.
  Run run(*this, kSpread, 2);
  std::unique_ptr<VEKAHashTree> cut(secondPass(run, fixed + pairs->memory - 1));
  EXPECT_EQ(cut, nullptr);
  EXPECT_EQ(run.status, kVEKAPairsOutgrowBudget);
  EXPECT_EQ(run.feed.opens, 1);

  // Room for the pairs and the rows they come from.
  Run room(*this, kSpread, 2);
  cut.reset(secondPass(room, fixed + pairs->memory + rowBytes));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(room.status, 0);
  EXPECT_EQ(cut->size(), 3);
}

TEST_F(PairPassTest, NegativePairsCountInTheBudget) {
  // As below: five frequent pairs and the negative pair (3,4).
  const Baskets baskets = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 4}, {1, 4}, {2, 4}, {2, 4}};
  Run sized(*this, baskets, 2);
  sized.parameters.negativeBorder = 1;
  VEKAHashTree negative(5, 4);
  const long emptyNegative = negative.memory;
  std::unique_ptr<VEKAHashTree> pairs(secondPass(sized, 1L << 20, &negative));
  ASSERT_NE(pairs, nullptr);
  const long fixed = 4 * sized.itemStatistics->itemTableSize + 4 * 4 + 4 * 5;
  const long both = pairs->memory + negative.memory - emptyNegative;

  Run run(*this, baskets, 2);
  run.parameters.negativeBorder = 1;
  VEKAHashTree negativeCut(5, 4);
  std::unique_ptr<VEKAHashTree> cut(secondPass(run, fixed + both, &negativeCut));
  EXPECT_EQ(cut, nullptr);
  EXPECT_EQ(run.status, kVEKAPairsOutgrowBudget);
}

TEST_F(PairPassTest, NoFrequentItemScansNothing) {
  Run run(*this, kSpread, 3);
  std::unique_ptr<VEKAHashTree> pairs(secondPass(run, 1L << 20));
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs->size(), 0);
  EXPECT_EQ(run.feed.opens, 0);
  EXPECT_DOUBLE_EQ(run.reporter.lastProgress, 0.0);
}

TEST_F(PairPassTest, CustomerModeCountsACustomerOnce) {
  // The first two transactions belong to customer 1.
  Run run(*this, {{3, 7}, {3, 7, 9}, {3, 9}}, 2, {1, 1, 2});
  run.parameters.customerMode = 1;
  std::unique_ptr<VEKAHashTree> pairs(secondPass(run, 1L << 20));
  EXPECT_EQ(countsOf(pairs.get()), (std::map<Items, long>{{{3, 9}, 2}}));
}

// Random baskets against a count of every pair, by transaction and by customer.
TEST_F(PairPassTest, RandomBasketsAgreeWithACountOfEveryPair) {
  std::mt19937 random(20261214);
  Baskets baskets;
  std::vector<long> customers;
  for (long t = 0; t < 90; ++t) {
    std::set<long> items;
    const long n = static_cast<long>(random() % 9);
    while (static_cast<long>(items.size()) < n)
      items.insert(1 + static_cast<long>(random() % 14));
    baskets.emplace_back(items.begin(), items.end());
    customers.push_back(1 + t / 3);
  }
  const long minimum = 4;
  for (const bool perCustomer : {false, true}) {
    SCOPED_TRACE(perCustomer ? "per customer" : "per transaction");
    std::map<Items, std::set<long>> holders;
    for (size_t t = 0; t < baskets.size(); ++t)
      for (size_t i = 0; i < baskets[t].size(); ++i)
        for (size_t j = i + 1; j < baskets[t].size(); ++j)
          holders[{baskets[t][i], baskets[t][j]}].insert(perCustomer ? customers[t] : static_cast<long>(t));
    std::map<Items, long> expected;
    for (const auto& [pair, who] : holders)
      if (static_cast<long>(who.size()) >= minimum)
        expected[pair] = static_cast<long>(who.size());
    ASSERT_GT(expected.size(), 10u);
    Run run(*this, baskets, minimum, perCustomer ? customers : std::vector<long>{});
    run.parameters.customerMode = perCustomer ? 1 : 0;
    std::unique_ptr<VEKAHashTree> pairs(secondPass(run, 1L << 20));
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(countsOf(pairs.get()), expected);
  }
}

TEST_F(PairPassTest, ConstrainedLayoutCountsOnlyPairsWithASelectedItem) {
  Run run(*this, {{3, 7, 9}, {3, 7, 9}, {3, 9}}, 2);
  VEKAItemBitmap selected(16);
  selected.set(7);
  run.parameters.constraintItems = &selected;
  run.parameters.constraintMode = 1;
  std::unique_ptr<VEKAHashTree> pairs(vekASecondPassConstrained(
      run.status, run.feed, *run.itemStatistics, run.statistics, run.reporter, run.parameters,
      1L << 20, nullptr, nullptr));
  EXPECT_EQ(countsOf(pairs.get()), (std::map<Items, long>{{{3, 7}, 2}, {{7, 9}, 2}}));
  EXPECT_EQ(run.statistics.candidateCount[0], 2);

  // Two selected items: their pair is counted once, in the row of the smaller.
  Run both(*this, {{3, 7, 9}, {3, 7, 9}, {3, 9}}, 2);
  selected.set(3);
  both.parameters.constraintItems = &selected;
  both.parameters.constraintMode = 1;
  pairs.reset(vekASecondPassConstrained(both.status, both.feed, *both.itemStatistics,
                                        both.statistics, both.reporter, both.parameters, 1L << 20,
                                        nullptr, nullptr));
  EXPECT_EQ(countsOf(pairs.get()),
            (std::map<Items, long>{{{3, 7}, 2}, {{3, 9}, 3}, {{7, 9}, 2}}));
}

TEST_F(PairPassTest, ExcludedItemsTakeNoPart) {
  Run run(*this, {{3, 7, 9}, {3, 7, 9}}, 2);
  VEKAItemBitmap excluded(16);
  excluded.set(7);
  run.parameters.constraintItems = &excluded;
  run.parameters.constraintMode = 2;
  std::unique_ptr<VEKAHashTree> pairs(secondPass(run, 1L << 20));
  EXPECT_EQ(countsOf(pairs.get()), (std::map<Items, long>{{{3, 9}, 2}}));
}

TEST_F(PairPassTest, NegativePairsMissTheirExpectedCount) {
  // 1 and 2 each in 6 of 8 baskets, together in 4: expected 6 x 6 / 8 = 4, not negative. 3 and 4
  // each in 4 baskets, never together: expected 2, count 0, negative at the minimum 2.
  Run run(*this, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 4}, {1, 4}, {2, 4}, {2, 4}}, 2);
  run.parameters.negativeBorder = 1;
  VEKAHashTree negative(5, 4);
  std::unique_ptr<VEKAHashTree> pairs(secondPass(run, 1L << 20, &negative));
  EXPECT_EQ(countsOf(&negative), (std::map<Items, long>{{{3, 4}, 0}}));
  EXPECT_EQ(run.statistics.negativeCount[0], 1);
  EXPECT_EQ(countsOf(pairs.get()),
            (std::map<Items, long>{{{1, 2}, 4}, {{1, 3}, 4}, {{1, 4}, 2}, {{2, 3}, 4}, {{2, 4}, 2}}));
}

} // namespace
