// Tests of itemset measures, marks, rule generation, rule measures and pruning: the numerical
// routines on their own, and the rest over the first-pass statistics of a real five-transaction
// basket table with its frequent itemsets counted by brute force.
#include "kernels/assoc/rule_generation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernels/assoc/item_constraints.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/itemset_index.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

using assoc_test::AssocOrxTest;
using assoc_test::Row;

namespace {

TEST(NormalTailTest, TablePointsQuantileAndInterval) {
  // At a table point the tail is the table value itself.
  const double points[][2] = {{0.1, 0.4602}, {0.5, 0.3085}, {1.0, 0.1587}, {2.0, 0.0228}, {3.0, 0.0013}};
  for (const auto& p : points)
    EXPECT_DOUBLE_EQ(p[1], vekANormalUpperTail(p[0])) << p[0];
  // Between points the trapezoid adds the density's area up to the next point.
  EXPECT_NEAR(0.3821, vekANormalUpperTail(0.3 + 1e-9), 1e-3);
  EXPECT_LT(vekANormalUpperTail(3.5), 1e-9);
  EXPECT_NEAR(0.3989422804, vekANormalDensity(0.0), 1e-12);

  EXPECT_NEAR(1.96, vekANormalQuantile(0.025), 0.01);
  EXPECT_NEAR(0.0, vekANormalQuantile(0.5), 1e-3);

  // No success in n trials: the interval starts at 0.
  const auto zero = vekAWilsonInterval(0.05, 0.0, 100);
  EXPECT_NEAR(0.0, zero.first, 1e-12);
  EXPECT_GT(zero.second, 0.0);
  const auto half = vekAWilsonInterval(0.05, 0.5, 100);
  EXPECT_NEAR(0.5, (half.first + half.second) / 2.0, 1e-12);
  EXPECT_NEAR(0.0962, half.second - 0.5, 1e-3);
}

TEST(NormalTailTest, BisectionWithoutASolutionLeavesTheEnds) {
  double lo = 0.0, hi = 100.0;
  testing::internal::CaptureStderr();
  vekABisect(vekANormalUpperTail, -0.5, lo, hi, 1e-6);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, err.find("Bad starting interval!  Exiting.\n0.5"));
  EXPECT_NE(std::string::npos, err.find(','));
  EXPECT_EQ(0.0, lo);
  EXPECT_EQ(100.0, hi);
  // A level above 100 percent: z stays 0 and both ends equal the proportion.
  testing::internal::CaptureStderr();
  const auto bounds = vekAWilsonInterval(1.0 - 1.5, 0.4, 5);
  testing::internal::GetCapturedStderr();
  EXPECT_DOUBLE_EQ(0.4, bounds.first);
  EXPECT_DOUBLE_EQ(0.4, bounds.second);
}

// The basket of the rule tests: 5 transactions over A, B, C (items 1, 2, 3).
const std::vector<Row> kBasket = {{"1", "A"}, {"1", "B"}, {"1", "C"}, {"2", "A"}, {"2", "B"}, {"3", "A"},
                                  {"3", "C"}, {"4", "B"}, {"4", "C"}, {"5", "A"}, {"5", "B"}, {"5", "C"}};
const std::vector<std::vector<long>> kTransactions = {{1, 2, 3}, {1, 2}, {1, 3}, {2, 3}, {1, 2, 3}};

class RuleTest : public AssocOrxTest {
protected:
  void SetUp() override {
    AssocOrxTest::SetUp();
    createTable("BASKET", "TID", "ITEM", kBasket);
    source = cursor("BASKET", {"TID", "ITEM"});
    data.cursor = source.get();
    data.transactionIdField = "TID";
    data.itemIdField = "ITEM";
    short status = 0;
    reader = std::make_unique<VEKATransactionReader>(status, data, 0, 0, 0, nullptr, 0, nullptr);
    ASSERT_EQ(0, status);
    statistics = std::make_unique<VEKAItemStatistics>(status, data, *reader, 0, 0);
    ASSERT_EQ(0, status);
  }
  void TearDown() override {
    statistics.reset();
    reader.reset();
    source.reset();
    AssocOrxTest::TearDown();
  }

  // A tree of every itemset over items 1..3 with at least minCount transactions, measured; the
  // list of the tree numbers them.
  void buildTree(long minCount, double confidenceLevel = 0.0) {
    tree = std::make_unique<VEKAHashTree>(5, 8);
    for (unsigned mask = 1; mask < 8; ++mask) {
      std::vector<long> items;
      for (long i = 0; i < 3; ++i)
        if (mask & (1u << i))
          items.push_back(i + 1);
      long count = 0;
      for (const auto& t : kTransactions)
        count += isSubset(items, t) ? 1 : 0;
      if (count < minCount)
        continue;
      auto* set = new VEKALargeItemset(static_cast<long>(items.size()), items.data(), count);
      vekASetItemsetMeasures(*set, *statistics, statistics->transactionCount, confidenceLevel);
      tree->insert(set);
    }
    list.reset(tree->toList());
    list->ownsItemsets = 0;
    list->assignIndexes();
  }

  VEKALargeItemset* stored(std::vector<long> items) {
    std::unique_ptr<VEKAItemset> probe(new VEKAItemset(static_cast<long>(items.size()), items.data(), 0));
    return static_cast<VEKALargeItemset*>(tree->find(*probe));
  }

  // The rules as "antecedent=>consequent" texts of item letters.
  std::vector<std::string> ruleTexts(const VEKARuleList& rules) {
    std::vector<std::string> out;
    for (long i = 0; i < rules.rules->count; ++i) {
      const VEKARule* r = rules.rules->get(i);
      if (r == nullptr)
        continue;
      std::string text;
      for (long x : itemsOf(*list->at(r->antecedent)))
        text += static_cast<char>('A' + x - 1);
      text += "=>";
      for (long x : itemsOf(*list->at(r->consequent)))
        text += static_cast<char>('A' + x - 1);
      out.push_back(text);
    }
    return out;
  }

  std::unique_ptr<VEKORXDataCursorCS> source;
  VEKATrainingData data;
  std::unique_ptr<VEKATransactionReader> reader;
  std::unique_ptr<VEKAItemStatistics> statistics;
  std::unique_ptr<VEKAHashTree> tree;
  std::unique_ptr<VEKAItemsetList> list;
  VEKAKernelParameters parameters;
};

TEST_F(RuleTest, ItemsetMeasuresAgainstIndependence) {
  buildTree(2, 0.95);
  // s(AB) = 3/5, e = 4/5 * 4/5: ratio 0.9375, difference -4.
  EXPECT_DOUBLE_EQ(0.9375, stored({1, 2})->supportRatio);
  EXPECT_NEAR(-4.0, stored({1, 2})->supportDifference, 1e-9);
  EXPECT_DOUBLE_EQ(0.78125, stored({1, 2, 3})->supportRatio);
  EXPECT_NEAR(-11.2, stored({1, 2, 3})->supportDifference, 1e-9);
  EXPECT_DOUBLE_EQ(1.0, stored({1})->supportRatio);
  // The interval surrounds the support fraction.
  EXPECT_LT(stored({1, 2})->supportLowerBound, 0.6);
  EXPECT_GT(stored({1, 2})->supportUpperBound, 0.6);
  buildTree(2);
  EXPECT_EQ(0.0, stored({1, 2})->supportLowerBound);
  EXPECT_EQ(0.0, stored({1, 2})->supportUpperBound);
}

TEST_F(RuleTest, RulesOfTheBasketWithTheirMeasures) {
  buildTree(2);
  VEKARuleList rules(1024);
  parameters.minConfidence = 0.6;
  // The caller's status check runs once per rule source.
  long checks = 0;
  vekAGenerateRules(parameters, *tree, nullptr, rules, nullptr, [](void* n) { ++*static_cast<long*>(n); }, &checks);
  vekASetRuleMeasures(rules, *list, *statistics);
  // Itemsets in tree order, and within an itemset the consequents in item order.
  std::vector<std::string> expected;
  long sources = 0;
  for (long i = 0; i < list->entryCount(); ++i) {
    const std::vector<long> items = itemsOf(*list->at(i));
    if (items.size() < 2)
      continue;
    ++sources;
    for (size_t k = 0; k < items.size(); ++k) {
      std::string text;
      for (size_t j = 0; j < items.size(); ++j)
        if (j != k)
          text += static_cast<char>('A' + items[j] - 1);
      expected.push_back(text + "=>" + static_cast<char>('A' + items[k] - 1));
    }
  }
  EXPECT_EQ(expected, ruleTexts(rules));
  ASSERT_EQ(9u, expected.size());
  EXPECT_EQ(sources, checks);
  for (long i = 0; i < rules.rules->count; ++i) {
    const VEKARule* r = rules.rules->get(i);
    const bool pairRule = list->at(r->antecedent)->length() == 1;
    EXPECT_EQ(r->ruleItemset, stored(itemsOf(*list->at(r->ruleItemset)))->getIndex());
    EXPECT_EQ(list->at(r->ruleItemset)->supportCount, r->supportCount);
    EXPECT_NEAR(pairRule ? 0.75 : 2.0 / 3.0, r->confidence, 1e-12);
    EXPECT_NEAR(pairRule ? 0.9375 : 0.8333333333333, r->lift, 1e-9);
    EXPECT_NEAR(pairRule ? -5.0 : -13.333333333333, r->confidenceDifference, 1e-9);
  }
}

TEST_F(RuleTest, SourcesByConfidenceMarksModesAndMissingAntecedents) {
  struct Case {
    const char* name;
    double minConfidence;
    long constraintMode;
    unsigned char negative;
    std::vector<long> mask;        // mode 1: the selected items
    std::vector<long> markedItems; // an itemset marked before generation
    std::vector<long> removed;     // an itemset taken out of the tree before generation
    size_t rules;
    std::vector<long> conjunction; // mode 3: the one set of items the constraints ask for together
  };
  const Case cases[] = {
      {"all", 0.0, 0, 0, {}, {}, {}, 9, {}},
      {"confidence above every rule", 0.8, 0, 0, {}, {}, {}, 0, {}},
      {"only one-item antecedents reach 0.7", 0.7, 0, 0, {}, {}, {}, 6, {}},
      {"negative mode", 0.0, 0, 1, {}, {}, {}, 0, {}},
      {"marked itemset", 0.0, 0, 0, {}, {1, 2, 3}, {}, 6, {}},
      {"mode 1 with C selected", 0.0, 1, 0, {3}, {}, {}, 7, {}},
      {"mode 2 takes every itemset", 0.0, 2, 0, {}, {}, {}, 9, {}},
      {"antecedent gone", 0.0, 0, 0, {}, {}, {1, 2}, 6, {}},
      {"consequent and antecedent gone", 0.0, 0, 0, {}, {}, {3}, 4, {}},
      {"mode 3: A and C together", 0.0, 3, 0, {}, {}, {}, 5, {1, 3}},
      {"mode 3: an item no itemset holds", 0.0, 3, 0, {}, {}, {}, 0, {4}},
  };
  for (const Case& c : cases) {
    buildTree(2);
    if (!c.markedItems.empty())
      stored(c.markedItems)->supportRatio = -4.0;
    std::unique_ptr<VEKAItemset> gone;
    if (!c.removed.empty()) {
      short status = 0;
      gone.reset(stored(c.removed));
      tree->remove(status, gone.get());
      ASSERT_EQ(0, status);
    }
    VEKAItemBitmap mask(8);
    for (long x : c.mask)
      mask.set(x);
    VEKAConstraintList constraints;
    constraints.sets.emplace_back();
    for (long x : c.conjunction) {
      VEKAConstraintItem item;
      item.itemNumber = x;
      constraints.sets.back().items.push_back(item);
    }
    VEKAKernelParameters p;
    p.constraintList = &constraints;
    p.negativeBorder = c.negative;
    p.constraintMode = c.constraintMode;
    p.constraintItems = &mask;
    VEKARuleList rules(2);
    vekAGenerateRulesFromTree(rules, *tree, nullptr, c.minConfidence, p);
    EXPECT_EQ(c.rules, ruleTexts(rules).size()) << c.name;
    list.reset();
  }
}

TEST(ItemsetMarkTest, InterestLiftAndPValueThresholds) {
  struct Case {
    long length;
    double ratio, difference;
    double interest, lift, pValue; // 1.0 / 0.0 / 0.0: not applied
    double mark;                   // the ratio afterwards
  };
  const Case cases[] = {
      {2, 0.9, -1.0, 2.0, 0.0, 0.0, -4.0},  // strictly between 1/2 and 2
      {2, 0.5, -1.0, 2.0, 0.0, 0.0, 0.5},   // bounds stay
      {2, 2.0, 1.0, 2.0, 0.0, 0.0, 2.0},
      {1, 1.0, 0.0, 2.0, 0.0, 0.0, -4.0},   // one item: the interest test applies
      {2, 1.2, 1.0, 0.5, 0.0, 0.0, 1.2},    // interest at most 1 marks nothing
      {2, 0.8, -2.0, 1.0, 1.0, 0.0, -5.0},  // below lift 1
      {2, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0},
      {2, 1.1, 0.5, 1.0, 0.0, 1.0, -6.0},   // difference below the p-value threshold
      {1, 1.1, 0.5, 1.0, 0.0, 1.0, 1.1},    // never for one item
      {2, 0.9, -1.0, 2.0, 1.0, 1.0, -4.0},  // the first mark earned stays
      {2, -3.0, 0.0, 1.0, 5.0, 5.0, -3.0},  // marked itemsets untouched
  };
  for (const Case& c : cases) {
    std::vector<long> items = {1, 2};
    VEKALargeItemset set(c.length, items.data(), 1);
    set.supportRatio = c.ratio;
    set.supportDifference = c.difference;
    if (c.interest != 1.0)
      vekAMarkUninteresting(set, c.interest);
    if (c.pValue != 0.0)
      vekAMarkByPValue(set, c.pValue);
    if (c.lift > 0.0)
      vekAMarkLowLift(set, c.lift);
    EXPECT_EQ(c.mark, set.supportRatio) << c.ratio << " " << c.interest << " " << c.lift << " " << c.pValue;
  }
}

// The rules of a whole tree come from flat copies of its itemsets; they must be those of the tree's
// own lookups (vekAGenerateItemsetRules) source by source, in the same order, with the same numbers
// and confidences: over random itemsets with copies stored twice, zero supports and marks, enough
// of them to fill more than one block of copies, and over a tree with an unsorted itemset, which
// the copies cannot hold.
TEST(RuleGenerationIndexTest, SameRulesAsTheTreeLookups) {
  struct Case {
    const char* name;
    long itemsets, universe, longest;
    double minConfidence;
    bool unsorted;
    // Items whose number is a multiple of lonely have no one-item itemset (0: every item has one).
    long lonely;
    long leastRules;
  };
  const Case cases[] = {
      {"small, every rule", 3000, 14, 6, 0.0, false, 0, 100},
      {"past one block of copies", 160000, 40, 9, 0.6, false, 0, 100},
      {"an unsorted itemset", 2000, 12, 5, 0.3, true, 0, 100},
      {"fewer itemsets than are asked for ahead", 18, 5, 3, 0.0, false, 0, 5},
      {"consequents missing", 3000, 14, 6, 0.0, false, 3, 100},
  };
  for (const Case& c : cases) {
    std::mt19937_64 random(20261214);
    VEKAHashTree tree(7, 64);
    std::vector<VEKALargeItemset*> made;
    for (long i = 0; i < c.itemsets; ++i) {
      std::vector<long> items;
      if (i < c.universe && (c.lonely == 0 || i % c.lonely != 0)) {
        items.push_back(i); // items alone, so that consequents are found
      } else if (i < c.universe) {
        items = {i, (i + 1) % c.universe};
        std::sort(items.begin(), items.end());
      } else if (i % 97 == 0 && !made.empty()) {
        items = itemsOf(*made[random() % made.size()]); // stored twice
      } else {
        const long n = 2 + static_cast<long>(random() % static_cast<unsigned long>(c.longest - 1));
        std::set<long> picked;
        while (static_cast<long>(picked.size()) < n)
          picked.insert(static_cast<long>(random() % static_cast<unsigned long>(c.universe)));
        items.assign(picked.begin(), picked.end());
      }
      const long support = i % 53 == 0 ? 0 : 1 + static_cast<long>(random() % 40);
      auto* set = new VEKALargeItemset(static_cast<long>(items.size()), items.data(), support);
      if (i % 31 == 0)
        set->supportRatio = -4.0;
      made.push_back(set);
      tree.insert(set);
    }
    if (c.unsorted) {
      const long backwards[] = {5, 3, 1};
      tree.insert(new VEKALargeItemset(3, backwards, 7));
    }
    std::unique_ptr<VEKAItemsetList> list(tree.toList());
    list->ownsItemsets = 0;
    list->assignIndexes();

    VEKAKernelParameters parameters;
    VEKARuleList rules(16);
    vekAGenerateRulesFromTree(rules, tree, nullptr, c.minConfidence, parameters);
    VEKARuleList expected(16);
    tree.forEachStored([&](const VEKAItemset* source) {
      if (source->length() >= 2 && source->secondMeasure() >= 0.0)
        vekAGenerateItemsetRules(expected, tree, c.minConfidence, *source);
    });
    // The index made from the list of the tree's itemsets gives the same rules.
    VEKARuleList fromList(16);
    vekAGenerateRulesFromTree(fromList, tree, nullptr, c.minConfidence, parameters, list.get());
    EXPECT_GT(expected.rules->count, c.leastRules) << c.name;
    for (const VEKARuleList* made : {&rules, &fromList}) {
      ASSERT_EQ(expected.rules->count, made->rules->count) << c.name;
      for (long i = 0; i < made->rules->count; ++i) {
        const VEKARule* a = expected.rules->get(i);
        const VEKARule* b = made->rules->get(i);
        ASSERT_TRUE(a->antecedent == b->antecedent && a->consequent == b->consequent &&
                    a->ruleItemset == b->ruleItemset && a->supportCount == b->supportCount &&
                    std::memcmp(&a->confidence, &b->confidence, sizeof(double)) == 0)
            << c.name << ": rule " << i;
      }
    }
  }
}

// A one-item record takes four words, so 2^18 of them end exactly at the end of the first chunk of
// records: the next one must begin a chunk of its own rather than overwrite the first record.
TEST(RuleGenerationIndexTest, RecordsFillingAChunkToItsLastWord) {
  constexpr long kItemsets = (1L << 18) + 3;
  VEKAHashTree tree(7, 64);
  for (long i = 0; i < kItemsets; ++i)
    tree.insert(VEKALargeItemset::packed(1, &i, i + 1));
  VEKAItemsetIndex index;
  ASSERT_TRUE(index.build(tree));
  long records = 0;
  index.forEachRecord([&](uint32_t) { ++records; });
  EXPECT_EQ(kItemsets, records);
  for (uint32_t item = 0; item < static_cast<uint32_t>(kItemsets); ++item) {
    const uint32_t at = index.find(VEKAItemsetIndex::singleKey(item), &item, 1, 1);
    ASSERT_NE(VEKAItemsetIndex::kEmpty, at) << item;
    ASSERT_EQ(static_cast<long>(item) + 1, index.supportOf(at)) << item;
  }
}

TEST(RulePruningTest, ByPValueAndLiftLeaveHolesAndTrace) {
  KernelTraceCapture trace(2, true);
  auto fill = [](VEKARuleList& rules) {
    const double lifts[] = {0.8, 1.0, 1.5};
    for (double lift : lifts)
      rules.append(new VEKARule(0, 1, 2, 3, 0.5, (lift - 1.0) * 10.0, lift));
  };
  VEKARuleList byLift(2);
  fill(byLift);
  EXPECT_EQ(1, vekAPruneRulesByLift(1.0, byLift, false));
  EXPECT_EQ(nullptr, byLift.rules->get(0));
  ASSERT_NE(nullptr, byLift.rules->get(2));
  // p-value 1: ln 1 = 0, so every rule whose confidence exceeds the consequent's support goes.
  VEKARuleList byPValue(2);
  fill(byPValue);
  EXPECT_EQ(1, vekAPruneRulesByPValue(1.0, byPValue, false));
  EXPECT_NE(nullptr, byPValue.rules->get(0));
  EXPECT_EQ(nullptr, byPValue.rules->get(2));
  EXPECT_EQ(0, vekAPruneRulesByLift(0.5, byPValue, true));
  byPValue.compact();
  EXPECT_EQ(2, byPValue.rules->count);
  EXPECT_EQ((std::vector<std::string>{"Lift measure pruned 1 rules.", "P-value measure pruned 1 rules."}),
            trace.lines());
}

} // namespace
