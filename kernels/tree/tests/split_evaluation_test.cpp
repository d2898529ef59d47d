// Split evaluation: every measure against hand-computed values, the thresholds a numeric sweep
// offers, how ties and feature factors decide which candidate a node keeps, the exhaustive subset
// order and the greedy search worked through by hand, numeric classes, routing of values, code
// lengths, and the memory an evaluator charges.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernels/tree/split_evaluation.h"

namespace {

// A node given by its counts, logging every candidate offered to it.
class CountNode : public SplitSearchNode {
public:
  // The base class is built before the member counts, so counts.size() still reads the parameter
  // before it is moved from. A node with a numeric class passes one entry, its record count, and
  // gives the class sum and the sum of squares apart.
  CountNode(TreeKernelState& kernel, std::vector<int32_t> counts, bool numeric = false, double sum = 0.0,
            double squareSum = 0.0)
      : SplitSearchNode(kernel, static_cast<int32_t>(counts.size()), numeric), counts(std::move(counts)), sum(sum),
        squareSum(squareSum) {}

  const int32_t* nodeClassCounts() const override { return counts.data(); }
  // Added up from the counts on each call, so a test states the number of records only once: {10,
  // 10} makes a node of 20 records, and {4} with a numeric class one of 4.
  int32_t nodeRecordCount() const override {
    int32_t n = 0;
    for (int32_t c : counts)
      n += c;
    return n;
  }
  double nodeClassSum() const override { return sum; }
  double nodeClassSquareSum() const override { return squareSum; }
  int32_t parentRecordCount() const override { return parentRecords; }

  // Logs the candidate before the base class judges it, so thresholds and leftCounts also hold the
  // offers that were refused. The side 0 counts are copied at the moment of the offer, which lets
  // a test compare the state of the sweep at each threshold.
  bool offerNumericSplit(const VEKDTreeFeature& f, float threshold, const int32_t* p, const int32_t* q,
                         const SideSums& s) override {
    thresholds.push_back(threshold);
    leftCounts.emplace_back(p, p + counts.size());
    return SplitSearchNode::offerNumericSplit(f, threshold, p, q, s);
  }
  bool offerCategoricalSplit(const VEKDTreeFeature& f, const VEKDTreeSet& set, const int32_t* p, const int32_t* q,
                             const SideSums& s) override {
    // A std::set sorts the members, so these logs compare which categories were offered but not
    // their order. OfferNode below keeps the order.
    std::set<int32_t> items;
    for (int32_t i = 0; i < set.size(); ++i)
      items.insert(set[i]);
    sets.push_back(items);
    return SplitSearchNode::offerCategoricalSplit(f, set, p, q, s);
  }

  std::vector<int32_t> counts;
  double sum, squareSum;
  // Handed out by parentRecordCount(). The default of -1 equals no record count, so the entropy
  // rule for a side as large as the parent applies only where a test sets this field.
  int32_t parentRecords = -1;
  std::vector<float> thresholds;
  std::vector<std::vector<int32_t>> leftCounts;
  std::vector<std::set<int32_t>> sets;
};

// Both feature numbers get the same value. The number decides ties between attributes and is the
// place of the attribute's value in a record, so tests choose it on purpose.
std::unique_ptr<VEKDTreeFeature> numericFeature(int32_t number, const char* name = "x") {
  auto f = vekTreeNewFeature(IString(name), 0);
  f->setFeatureNumber(number);
  f->setSecondFeatureNumber(number);
  return f;
}

std::unique_ptr<VEKDTreeFeature> categoricalFeature(int32_t number, int32_t categories) {
  auto f = vekTreeNewFeature(IString("colour"), 1);
  f->setFeatureNumber(number);
  f->setSecondFeatureNumber(number);
  // The cast relies on type 1 making a categorical feature. Filling the table with c0, c1 and so
  // on gives the feature its number of categories, and the tests then use 0 to categories - 1 as
  // the values in their records.
  auto& table = static_cast<VEKDTreeCategFtr&>(*f).categoryTable();
  for (int32_t k = 0; k < categories; ++k)
    table.convert(("c" + std::to_string(k)).c_str(), false);
  return f;
}

// Feeds one attribute's records (value, class value) to the node's evaluator; what ending it answers.
short evaluate(SplitSearchNode& node, const VEKDTreeFeature& feature,
               const std::vector<std::pair<float, float>>& records) {
  // An evaluator set by the test beforehand is kept, which GreedyWorkedExample needs for its own
  // buffer. One made here is left to the node: the memory test sees its charge return to 0 when
  // the node goes out of scope.
  if (!node.evaluator)
    node.evaluator = new SPRINTEvaluator(node);
  // The order is fixed: begin, then the records, then end, where a subset search reports its
  // result. Records go in as given and are not sorted here, so a caller with a numeric feature has
  // to list them by ascending value.
  node.evaluator->beginAttribute(feature);
  for (const auto& r : records)
    node.evaluator->addRecord(feature, r.first, r.second, *node.kernel);
  // 0 means the attribute was evaluated to its end. A stop asked for by the kernel's status check
  // comes back as that check's own value, -2 in the test below.
  return node.evaluator->endAttribute(feature);
}

// n records of one category and class.
void addCategory(std::vector<std::pair<float, float>>& records, int32_t category, int32_t cls, int n) {
  for (int i = 0; i < n; ++i)
    records.emplace_back(float(category), float(cls));
}

TEST(SplitMeasure, EachMeasureOfEightTwoAgainstTwoEight) {
  struct Case {
    int32_t measure;
    double expected;
  };
  // Each side holds 10 of 20 records with class shares 0.8 and 0.2. Gini: each side's impurity is
  // 1 - 0.64 - 0.04 = 0.32, negated so that larger is better. Twoing: 0.5 * 0.5 / 4 * (0.6 +
  // 0.6)^2 = 0.09. Absolute difference: 0.8 - 0.2 = 0.6. Gain ratio: a gain of 1 - 0.7219 bits
  // over a split information of 1 bit. The unknown measure 9 gives 0.0.
  const Case cases[] = {{TREE_MEASURE_GINI, -0.32},
                        {TREE_MEASURE_TWOING, 0.09},
                        {TREE_MEASURE_NONE, 0.0},
                        {TREE_MEASURE_ABSOLUTE_DIFF, 0.6},
                        {TREE_MEASURE_GAIN_RATIO, 0.27807190511263763},
                        {9, 0.0}};
  const int32_t p[] = {8, 2}, q[] = {2, 8};
  for (const Case& c : cases) {
    TreeKernelState kernel;
    kernel.splitMeasure = c.measure;
    CountNode node(kernel, {10, 10});
    EXPECT_NEAR(node.splitMeasure(p, q, SideSums()), c.expected, 1e-12) << c.measure;
    // Exchanging the sides must not change a single bit, so this compares exactly. A subset search
    // relies on it when it tries only one of a set and its complement.
    EXPECT_EQ(node.splitMeasure(q, p, SideSums()), node.splitMeasure(p, q, SideSums())) << c.measure;
  }
}

TEST(SplitMeasure, NoSplitValueAndEntropyRules) {
  TreeKernelState kernel;
  CountNode node(kernel, {10, 10});
  const int32_t p[] = {8, 2}, empty[] = {0, 0};
  EXPECT_EQ(node.splitMeasure(p, empty, SideSums()), SplitSearchNode::noSplit);
  EXPECT_EQ(node.splitMeasure(empty, p, SideSums()), SplitSearchNode::noSplit);
  // The value is the lowest finite float widened to double, so it orders below ordinary measures
  // and can be compared like them.
  EXPECT_EQ(SplitSearchNode::noSplit, -double(3.4028234663852886e38f));
  CountNode classless(kernel, {});
  EXPECT_EQ(classless.splitMeasure(p, p, SideSums()), SplitSearchNode::noSplit);

  // The entropy uses natural logarithms: -(0.8 ln 0.8 + 0.2 ln 0.2) = 0.5004. In bits it would be
  // 0.7219. The gain ratio does not depend on the base, because it divides one entropy by another.
  EXPECT_NEAR(node.entropy(10, p), 0.5004024235381879, 1e-15);
  // A side without records has no shares to take logarithms of, so the total of 0 has to be
  // answered before any division.
  EXPECT_EQ(node.entropy(0, empty), 0.0);
  node.parentRecords = 10; // a side holding all the parent's records carries no entropy
  EXPECT_EQ(node.entropy(10, p), 0.0);
}

TEST(SplitMeasure, NumericClassUsesSquaredErrorsWhateverTheMeasure) {
  for (int32_t measure : {TREE_MEASURE_GINI, TREE_MEASURE_TWOING, TREE_MEASURE_NONE}) {
    TreeKernelState kernel;
    kernel.splitMeasure = measure;
    CountNode node(kernel, {5}, true, 28.0, 258.0);
    // side 0: 1, 2, 3 (mean 2, error 2); side 1: 10, 12 (mean 11, error 2)
    const int32_t p[] = {3}, q[] = {2};
    // The error of a side follows from its sums alone: squareSum - sum * sum / n. Side 0 gives 14
    // - 36 / 3 = 2 and side 1 gives 244 - 484 / 2 = 2, so the measure is -(2 + 2) / 5 = -0.8. The
    // two sides add up to the node's own 28 and 258.
    SideSums sums;
    sums.sum[0] = 6;
    sums.sum[1] = 22;
    sums.squareSum[0] = 14;
    sums.squareSum[1] = 244;
    EXPECT_NEAR(node.splitMeasure(p, q, sums), -0.8, 1e-12) << measure;
  }
}

TEST(NumericSweep, ThresholdsLieBetweenDistinctValuesOnly) {
  TreeKernelState kernel;
  CountNode node(kernel, {2, 2});
  const auto x = numericFeature(0);
  evaluate(node, *x, {{1, 0}, {1, 1}, {2, 0}, {4, 1}});
  // The value 1 occurs twice but gives no threshold between its two records. The offers are the
  // means of neighbouring distinct values: (1 + 2) / 2 = 1.5 and (2 + 4) / 2 = 3.
  EXPECT_EQ(node.thresholds, (std::vector<float>{1.5f, 3.0f}));
  // At each offer side 0 holds exactly the records below the current value.
  EXPECT_EQ(node.leftCounts, (std::vector<std::vector<int32_t>>{{1, 1}, {2, 1}}));
  ASSERT_NE(node.getSplit(), nullptr);
  // By Gini the first offer measures -0.5, with both sides evenly mixed. The second measures -(3/4
  // * 4/9 + 0) = -1/3, which is larger and therefore wins.
  EXPECT_EQ(node.getSplit()->threshold(), 3.0f); // (2,1 | 0,1) beats (1,1 | 1,1)
  auto* sprint = static_cast<SPRINTEvaluator*>(node.evaluator);
  EXPECT_EQ(sprint->bestLeftCount, 3);

  // With one distinct value there is no place between values, so nothing is offered and the node
  // stays without a split.
  CountNode single(kernel, {3, 0});
  evaluate(single, *x, {{5, 0}, {5, 0}, {5, 0}});
  EXPECT_TRUE(single.thresholds.empty());
  EXPECT_EQ(single.getSplit(), nullptr);
}

TEST(NumericSweep, TakesTheFirstBestThresholdOfRandomSweeps) {
  // The node's measure of every candidate, recounted from scratch: the sweep must end with the
  // first candidate of the largest measure, bit for bit, whatever the measure.
  std::mt19937 random(3);
  for (int32_t measure : {TREE_MEASURE_GINI, TREE_MEASURE_TWOING, TREE_MEASURE_ABSOLUTE_DIFF}) {
    for (int round = 0; round < 40; ++round) {
      const int32_t classes = 2 + int32_t(random() % 4);
      const int32_t n = 5 + int32_t(random() % 60);
      std::vector<std::pair<float, float>> records;
      std::vector<int32_t> counts(size_t(classes), 0);
      for (int32_t i = 0; i < n; ++i) {
        const float cls = float(random() % uint32_t(classes));
        // Only 12 distinct values for up to 64 records make repeated values common, so the sweep
        // has to hold back its offer until the value changes.
        records.emplace_back(float(random() % 12), cls);
        ++counts[size_t(cls)];
      }
      // Sorting looks at the value only. The class order among equal values does not matter,
      // because candidates are measured only where the value changes, after the whole group has
      // been counted.
      std::sort(records.begin(), records.end(),
                [](const std::pair<float, float>& a, const std::pair<float, float>& b) { return a.first < b.first; });
      TreeKernelState kernel;
      kernel.splitMeasure = measure;
      CountNode node(kernel, counts);
      const auto x = numericFeature(0);
      evaluate(node, *x, records);

      double best = SplitSearchNode::noSplit;
      float bestThreshold = 0.0f;
      std::vector<int32_t> p(size_t(classes), 0), q = counts;
      for (size_t i = 0; i < records.size(); ++i) {
        // The measure is taken before record i is moved to side 0, so p counts just the records
        // below the current value. Moving the record first would put part of the new value's group
        // on the wrong side.
        if (i > 0 && records[i].first != records[i - 1].first) {
          const double m = node.splitMeasure(p.data(), q.data(), SideSums());
          // A strict comparison keeps the first of several equally good thresholds, which is the
          // tie rule the node follows within one attribute.
          if (m > best) {
            best = m;
            bestThreshold = (records[i - 1].first + records[i].first) / 2;
          }
        }
        ++p[size_t(records[i].second)];
        --q[size_t(records[i].second)];
      }
      SCOPED_TRACE(testing::Message() << "measure " << measure << " round " << round);
      // No candidate beat the no-split value, as when all drawn values are equal. The node must
      // then hold no split, so there is no threshold to compare.
      if (best == SplitSearchNode::noSplit) {
        EXPECT_EQ(node.getSplit(), nullptr);
        continue;
      }
      ASSERT_NE(node.getSplit(), nullptr);
      EXPECT_EQ(node.getSplit()->threshold(), bestThreshold);
      EXPECT_EQ(node.getSplit()->measure, best);
    }
  }
}

TEST(NumericSweep, ThresholdRoundedOntoThePreviousValueBecomesTheValue) {
  TreeKernelState kernel;
  CountNode node(kernel, {1, 1});
  const auto x = numericFeature(0);
  // In float, 1 + next falls halfway between two representable sums and rounds to 2, so the mean
  // is 1.0. Values below the threshold go to child 0 and an equal value does not, so a threshold
  // of 1.0 would send both records to child 1. Using the upper value keeps them apart.
  const float next = std::nextafter(1.0f, 2.0f); // the halfway mean rounds back to 1.0
  evaluate(node, *x, {{1.0f, 0}, {next, 1}});
  ASSERT_EQ(node.thresholds.size(), 1u);
  EXPECT_EQ(node.thresholds[0], next);
  ASSERT_NE(node.getSplit(), nullptr);
  EXPECT_TRUE(node.getSplit()->routeValue(1.0f));
  EXPECT_FALSE(node.getSplit()->routeValue(next));
}

TEST(Offers, TiesKeepTheEarlierCandidateUnlessAnAttributeComesFirst) {
  TreeKernelState kernel;
  kernel.splitMeasure = TREE_MEASURE_NONE; // every candidate measures 0.0
  const auto a5 = numericFeature(5), a3 = numericFeature(3), a4 = numericFeature(4);
  const int32_t p[] = {1, 0}, q[] = {0, 1};
  CountNode node(kernel, {1, 1});
  // The return value says whether the candidate became the node's split. With equal measures the
  // lower feature number wins, and within one feature the earlier offer stays: 5 is taken, 3
  // replaces it, then 4 and 5 are refused.
  EXPECT_TRUE(node.offerNumericSplit(*a5, 1.0f, p, q, SideSums()));
  EXPECT_FALSE(node.offerNumericSplit(*a5, 2.0f, p, q, SideSums())); // same attribute: the first stays
  EXPECT_TRUE(node.offerNumericSplit(*a3, 3.0f, p, q, SideSums()));  // lower attribute replaces
  EXPECT_FALSE(node.offerNumericSplit(*a4, 4.0f, p, q, SideSums()));
  EXPECT_FALSE(node.offerNumericSplit(*a5, 5.0f, p, q, SideSums()));
  EXPECT_EQ(node.getSplit()->ftrNum(), 3);
  EXPECT_EQ(node.getSplit()->threshold(), 3.0f);

  // The other order gives the same winner.
  CountNode other(kernel, {1, 1});
  other.offerNumericSplit(*a3, 3.0f, p, q, SideSums());
  other.offerNumericSplit(*a5, 5.0f, p, q, SideSums());
  EXPECT_EQ(other.getSplit()->ftrNum(), 3);

  // Empty sides are refused even by a node without a split.
  const int32_t empty[] = {0, 0};
  CountNode fresh(kernel, {1, 1});
  EXPECT_FALSE(fresh.offerNumericSplit(*a3, 1.0f, p, empty, SideSums()));
  EXPECT_EQ(fresh.getSplit(), nullptr);
}

TEST(Offers, FeatureFactorScalesTheMeasure) {
  TreeKernelState kernel;
  kernel.splitMeasure = TREE_MEASURE_ABSOLUTE_DIFF;
  const int32_t p[] = {8, 2}, q[] = {2, 8};
  const auto halved = numericFeature(1);
  // For this measure the factor divides: 0.6 / 2 = 0.3. A larger factor makes the feature less
  // attractive.
  halved->setFactor(2.0f);
  CountNode node(kernel, {10, 10});
  EXPECT_TRUE(node.offerNumericSplit(*halved, 1.0f, p, q, SideSums()));
  EXPECT_NEAR(node.getSplit()->measure, 0.3, 1e-12);

  // A factor of 0 makes every candidate the no-split value: taken only by a node without split.
  const auto ignored = numericFeature(0);
  ignored->setFactor(0.0f);
  // The ignored feature has number 0, lower than the 1 of the split held, and is still refused.
  // The measure is compared first, and the feature number only settles equal measures.
  EXPECT_FALSE(node.offerNumericSplit(*ignored, 2.0f, p, q, SideSums()));
  CountNode fresh(kernel, {10, 10});
  // A candidate measuring the no-split value is accepted here, while one with an empty side was
  // refused by a fresh node in the test above. The node therefore has to tell the two cases apart
  // by more than the measure.
  EXPECT_TRUE(fresh.offerNumericSplit(*ignored, 2.0f, p, q, SideSums()));
  EXPECT_EQ(fresh.getSplit()->measure, SplitSearchNode::noSplit);
}

TEST(SubsetSearch, ExhaustiveOrderOverThreeCategories) {
  TreeKernelState kernel;
  kernel.splitMeasure = TREE_MEASURE_NONE;
  CountNode node(kernel, {3, 3});
  const auto colour = categoricalFeature(2, 3);
  std::vector<std::pair<float, float>> records;
  addCategory(records, 0, 0, 3);
  addCategory(records, 1, 1, 2);
  addCategory(records, 2, 1, 1);
  evaluate(node, *colour, records);
  // Every set holds the last category, 2, so a set and its complement are not both tried. The full
  // set is left out because its other side would be empty. That leaves 2^(3-1) - 1 = 3 candidates.
  EXPECT_EQ(node.sets, (std::vector<std::set<int32_t>>{{2}, {1, 2}, {0, 2}}));
  EXPECT_EQ(kernel.subsetSearchCategories, 3);
  ASSERT_NE(node.getSplit(), nullptr);
  EXPECT_EQ(node.getSplit()->set()->size(), 1); // every measure is 0.0: the first set stays
}

TEST(SubsetSearch, ExhaustiveSearchFindsThePureSplit) {
  TreeKernelState kernel;
  CountNode node(kernel, {4, 4});
  const auto colour = categoricalFeature(0, 4);
  std::vector<std::pair<float, float>> records;
  addCategory(records, 0, 0, 2);
  addCategory(records, 1, 1, 3);
  addCategory(records, 2, 0, 2);
  addCategory(records, 3, 1, 1);
  evaluate(node, *colour, records);
  EXPECT_EQ(node.sets.size(), 7u); // 2^(4-1) - 1
  ASSERT_NE(node.getSplit(), nullptr);
  std::set<int32_t> chosen;
  for (int32_t i = 0; i < node.getSplit()->set()->size(); ++i)
    chosen.insert((*node.getSplit()->set())[i]);
  // Categories 1 and 3 hold the 3 + 1 records of class 1, and categories 0 and 2 the four of class
  // 0. Both sides are pure, so the Gini measure reaches its maximum of 0.
  EXPECT_EQ(chosen, (std::set<int32_t>{1, 3})); // every set holds category 3
  EXPECT_NEAR(node.getSplit()->measure, 0.0, 1e-15);
}

TEST(SubsetSearch, OneCategoryOrRecordsInOneCategoryGiveNoSplit) {
  TreeKernelState kernel;
  const auto colour = categoricalFeature(0, 3);
  CountNode node(kernel, {2, 2});
  std::vector<std::pair<float, float>> records;
  addCategory(records, 1, 0, 2);
  addCategory(records, 1, 1, 2);
  // All four records lie in category 1 of three. Whatever set is tried, one side has no records,
  // so no candidate can be kept.
  evaluate(node, *colour, records);
  EXPECT_EQ(node.getSplit(), nullptr);

  const auto lone = categoricalFeature(0, 1);
  CountNode one(kernel, {2, 2});
  evaluate(one, *lone, records);
  EXPECT_TRUE(one.sets.empty());
}

TEST(SubsetSearch, GreedyWorkedExample) {
  // Categories (class 0, class 1): 0 (10,0), 1 (0,10), 2 (8,2), 3 (1,9). Phase 1 moves 0, then 2,
  // into L; phase 2 finds nothing better; the set {0, 2} is offered with side 0 = (18, 2).
  TreeKernelState kernel;
  kernel.subsetSearchLimit = 0; // greedy even for few categories
  CountNode node(kernel, {19, 21});
  const auto colour = categoricalFeature(0, 4);
  auto* evaluator = new SPRINTEvaluator(node);
  // Room for the side 0 counts of the best split, one entry for each of the two classes, starting
  // at zero. It must be there before the search runs, because the test reads the counts from it
  // afterwards.
  evaluator->bestLeftClassCounts.reset(new int32_t[2]());
  node.evaluator = evaluator;
  std::vector<std::pair<float, float>> records;
  addCategory(records, 0, 0, 10);
  addCategory(records, 1, 1, 10);
  addCategory(records, 2, 0, 8);
  addCategory(records, 2, 1, 2);
  addCategory(records, 3, 0, 1);
  addCategory(records, 3, 1, 9);
  evaluate(node, *colour, records);
  EXPECT_EQ(node.sets, (std::vector<std::set<int32_t>>{{0, 2}})); // offered once
  ASSERT_NE(node.getSplit(), nullptr);
  // The sides are (18, 2) and (1, 19). Their impurities weighted by record count are 20 * 0.18 =
  // 3.6 and 20 * 0.095 = 1.9, so the measure is -(3.6 + 1.9) / 40 = -0.1375.
  EXPECT_NEAR(node.getSplit()->measure, -5.5 / 40, 1e-12);
  EXPECT_EQ(evaluator->bestLeftCount, 20);
  EXPECT_EQ(evaluator->bestLeftClassCounts[0], 18);
  EXPECT_EQ(evaluator->bestLeftClassCounts[1], 2);
}

TEST(SubsetSearch, GreedyStopsAfterAPhaseThatMovedOneCategory) {
  TreeKernelState kernel;
  kernel.subsetSearchLimit = 0;
  CountNode node(kernel, {10, 10});
  const auto colour = categoricalFeature(0, 3);
  std::vector<std::pair<float, float>> records;
  addCategory(records, 0, 0, 10);
  addCategory(records, 1, 1, 5);
  addCategory(records, 2, 1, 5);
  evaluate(node, *colour, records);
  // Moving category 0 alone already gives (10, 0) against (0, 10), and no further move can beat a
  // pure split. One move ends the search after phase 1, with {0} as side 0.
  EXPECT_EQ(node.sets, (std::vector<std::set<int32_t>>{{0}}));
  ASSERT_NE(node.getSplit(), nullptr);
  EXPECT_TRUE(node.getSplit()->routeValue(0.0f));
  EXPECT_FALSE(node.getSplit()->routeValue(2.0f));
  EXPECT_EQ(static_cast<SPRINTEvaluator*>(node.evaluator)->bestLeftCount, 10);
}

TEST(SubsetSearch, ExhaustiveModeFallsBackToGreedyForManyCategories) {
  TreeKernelState kernel;
  kernel.subsetSearchMode = TREE_SUBSET_EXHAUSTIVE;
  // Above the cap by 6, which makes 30 categories of one record each, with classes alternating.
  // The even categories form one pure side and the odd ones the other, so the greedy search still
  // reaches a measure of 0.
  const int32_t many = SplitSearchNode::exhaustiveSearchCap + 6;
  const auto colour = categoricalFeature(0, many);
  std::vector<std::pair<float, float>> records;
  for (int32_t k = 0; k < many; ++k)
    addCategory(records, k, k % 2, 1);
  CountNode node(kernel, {many / 2, many / 2});
  evaluate(node, *colour, records);
  EXPECT_EQ(node.sets.size(), 1u); // one greedy offer instead of 2^29 - 1
  ASSERT_NE(node.getSplit(), nullptr);
  EXPECT_NEAR(node.getSplit()->measure, 0.0, 1e-15);

  kernel.subsetSearchMode = 7; // neither mode, above the limit: nothing is searched
  CountNode none(kernel, {many / 2, many / 2});
  evaluate(none, *colour, records);
  EXPECT_TRUE(none.sets.empty());
}

// The greedy subset search as its definition reads, over every category of the field: R starts as
// categories 0 .. c-1, each step tries R from its last place to its first, the last improving
// category moves to L (R's last category takes its place), the phases exchange L and R, and the best
// set is offered once with its side first. Records the offered set in its order, the side counts and
// the sums.
struct GreedyOffer {
  std::vector<int32_t> set;
  std::vector<int32_t> p, q;
  // The order is: sum of side 0, sum of side 1, square sum of side 0, square sum of side 1.
  double sums[4] = {0, 0, 0, 0};
  bool offered = false;
};

// Rows hold the class counts category by category, so category k and class j are at k * classes +
// j. Empty categorySums mean a class that is counted, not summed. The counts and sums are taken by
// value because the search moves them about; the caller starts with everything on side 1.
GreedyOffer referenceGreedy(SplitSearchNode& node, int32_t c, const std::vector<int32_t>& rows,
                            const std::vector<double>& categorySums, const std::vector<double>& categorySquares,
                            std::vector<int32_t> p, std::vector<int32_t> q, SideSums sums) {
  const int32_t classes = node.splitClassCount();
  const bool numeric = !categorySums.empty();
  int32_t* side[2] = {p.data(), q.data()};
  // Takes category k from one side to the other in counts and sums. Undoing a move subtracts what
  // was added, which restores the counts exactly but can leave a double sum slightly changed. The
  // number and order of moves are therefore part of the result that the evaluator has to match.
  auto move = [&](int32_t k, int from) {
    const int to = 1 - from;
    for (int32_t j = 0; j < classes; ++j) {
      side[to][j] += rows[size_t(k) * size_t(classes) + size_t(j)];
      side[from][j] -= rows[size_t(k) * size_t(classes) + size_t(j)];
    }
    if (numeric) {
      sums.sum[to] += categorySums[size_t(k)];
      sums.sum[from] -= categorySums[size_t(k)];
      sums.squareSum[to] += categorySquares[size_t(k)];
      sums.squareSum[from] -= categorySquares[size_t(k)];
    }
  };
  std::vector<int32_t> L, R(static_cast<size_t>(c));
  std::iota(R.begin(), R.end(), 0);
  int lSide = 0;
  // The no-split value lies far below this start, so a move that empties a side is not an
  // improvement. A numeric class with very large errors can also stay below it, and then nothing
  // is offered.
  double best = -2147483648.0;
  std::vector<int32_t> bestSet;
  // Remembers whether L and R have changed roles since the best set was found. At the end this
  // tells which side the best set is on.
  bool haveBest = false, swapped = false;
  for (int phase = 1; phase <= 2; ++phase) {
    int32_t moved = 0;
    for (;;) {
      int32_t improvedAt = -1;
      for (int32_t pos = int32_t(R.size()) - 1; pos >= 0; --pos) {
        const int32_t k = R[size_t(pos)];
        move(k, 1 - lSide);
        const double m = node.splitMeasure(p.data(), q.data(), sums);
        if (m > best) {
          best = m;
          // The set is L plus the category on trial, which is not yet in L. Categories are
          // appended in the order they were moved, and that order is part of the offer.
          bestSet = L;
          bestSet.push_back(k);
          haveBest = true;
          swapped = false;
          improvedAt = pos;
        }
        // The trial is taken back whether or not it improved. Only after the whole pass is the
        // last improving category moved for good; as each improvement had to beat the one before,
        // it is also the best of the pass.
        move(k, lSide);
      }
      if (improvedAt < 0)
        break;
      move(R[size_t(improvedAt)], 1 - lSide);
      L.push_back(R[size_t(improvedAt)]);
      // R's last category fills the gap, which changes the order of the later tries and with it
      // which of two equal candidates comes first. Categories without records take part in this
      // too, so a search that skips them still has to reproduce their effect on the order.
      R[size_t(improvedAt)] = R.back();
      R.pop_back();
      ++moved;
    }
    // Phase 2 starts from the other side: L is now what phase 1 left over, and the categories
    // moved in phase 1 become the ones to try. The side index changes along with the lists, while
    // the counts stay where they are.
    std::swap(L, R);
    lSide = 1 - lSide;
    if (haveBest)
      swapped = !swapped;
    // After a single move the new R holds one category, and moving it back would leave that side
    // empty. Phase 2 could find nothing, so it is skipped; the exchange above has already happened
    // and swapped accounts for it.
    if (phase == 1 && moved <= 1)
      break;
  }
  GreedyOffer offer;
  if (!haveBest)
    return offer;
  // If the roles have changed since the best set was found, it lies on the side that is now R.
  // After phase 1 finds {0, 2} and phase 2 finds nothing, two exchanges cancel out and the set is
  // on side 0.
  const int first = swapped ? 1 - lSide : lSide;
  offer.set = bestSet;
  offer.p.assign(side[first], side[first] + classes);
  offer.q.assign(side[1 - first], side[1 - first] + classes);
  offer.sums[0] = sums.sum[first];
  offer.sums[1] = sums.sum[1 - first];
  offer.sums[2] = sums.squareSum[first];
  offer.sums[3] = sums.squareSum[1 - first];
  offer.offered = true;
  return offer;
}

// A node that keeps the categorical offers as they come, set order included.
class OfferNode : public CountNode {
public:
  using CountNode::CountNode;
  // Calls the base search node directly, not CountNode, so the list of sets stays empty for this
  // node and offers holds the record instead. The set and counts are copied in the order given,
  // since the test compares that order.
  bool offerCategoricalSplit(const VEKDTreeFeature& f, const VEKDTreeSet& set, const int32_t* p, const int32_t* q,
                             const SideSums& s) override {
    GreedyOffer offer;
    for (int32_t i = 0; i < set.size(); ++i)
      offer.set.push_back(set[i]);
    offer.p.assign(p, p + splitClassCount());
    offer.q.assign(q, q + splitClassCount());
    offer.sums[0] = s.sum[0];
    offer.sums[1] = s.sum[1];
    offer.sums[2] = s.squareSum[0];
    offer.sums[3] = s.squareSum[1];
    offer.offered = true;
    offers.push_back(offer);
    return SplitSearchNode::offerCategoricalSplit(f, set, p, q, s);
  }
  std::vector<GreedyOffer> offers;
};

TEST(SubsetSearch, GreedyOverTheNodesCategoriesOffersWhatTheFullListWould) {
  // A node holds a few of a field's many categories (some fields hold all): the search over the
  // node's categories must offer the very set (in its order), sides and sums that the search over
  // every category of the field gives. Numeric classes take values whose sums drift by rounding as
  // categories go back and forth, and zeros of both signs.
  struct Case {
    const char* what;
    int32_t fieldCategories;
    int32_t held;      // categories with records in the node
    int32_t classes;   // 0: a numeric class
    int32_t measure;
  };
  const Case cases[] = {
      {"few of many, 2 classes", 400, 30, 2, TREE_MEASURE_GINI},
      {"few of many, 3 classes", 300, 12, 3, TREE_MEASURE_GINI},
      {"all held", 40, 40, 2, TREE_MEASURE_GINI},
      {"twoing", 200, 25, 3, TREE_MEASURE_TWOING},
      {"gain ratio", 200, 25, 2, TREE_MEASURE_GAIN_RATIO},
      {"numeric class, few of many", 300, 25, 0, TREE_MEASURE_GINI},
      {"numeric class, all held", 50, 50, 0, TREE_MEASURE_GINI},
      {"numeric class, high end held", 120, 20, 0, TREE_MEASURE_GINI},
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      std::mt19937 random(seed);
      const bool numeric = c.classes == 0;
      const int32_t classes = numeric ? 1 : c.classes;
      std::vector<int32_t> held(size_t(c.fieldCategories));
      std::iota(held.begin(), held.end(), 0);
      std::shuffle(held.begin(), held.end(), random);
      held.resize(size_t(c.held));
      // Replaces the shuffled choice with the highest category numbers. The low categories then
      // have no records, while the reference still starts its list from 0.
      if (std::string(c.what).find("high end") != std::string::npos)
        for (int32_t i = 0; i < c.held; ++i)
          held[size_t(i)] = c.fieldCategories - 1 - i;
      std::vector<std::pair<float, float>> records;
      // Magnitudes from 0.001 to ten million make the sums depend on the order of additions, and
      // -0.0 beside 0.0 checks that the sign of a zero does not change the outcome.
      const float values[] = {0.1f, -0.0f, 1e7f, 0.3f, -2.7f, 123456.7f, 0.0f, 1e-3f};
      for (int32_t k : held) {
        const int n = 1 + int(random() % 6);
        for (int i = 0; i < n; ++i) {
          const float cls = numeric ? values[random() % 8] : float(random() % uint32_t(classes));
          records.emplace_back(float(k), cls);
        }
      }
      std::shuffle(records.begin(), records.end(), random);
      std::vector<int32_t> counts(size_t(classes), 0), rows(size_t(c.fieldCategories) * size_t(classes), 0);
      std::vector<double> catSums, catSquares;
      if (numeric) {
        catSums.assign(size_t(c.fieldCategories), 0.0);
        catSquares.assign(size_t(c.fieldCategories), 0.0);
      }
      double sum = 0, squareSum = 0;
      // Sums are built in the very order in which the records go to the evaluator afterwards. The
      // comparison at the end is exact, and another order of additions could round differently.
      for (const auto& r : records) {
        const size_t k = size_t(r.first);
        if (numeric) {
          ++counts[0];
          ++rows[k];
          catSums[k] += r.second;
          // Widened to double before multiplying, since a product in float would lose digits
          // before it reaches the sum.
          catSquares[k] += double(r.second) * r.second;
          sum += r.second;
          squareSum += double(r.second) * r.second;
        } else {
          ++counts[size_t(r.second)];
          ++rows[k * size_t(classes) + size_t(r.second)];
        }
      }
      TreeKernelState kernel;
      kernel.splitMeasure = c.measure;
      const auto colour = categoricalFeature(0, c.fieldCategories);
      OfferNode node(kernel, counts, numeric, sum, squareSum);
      SideSums start;
      start.sum[1] = sum;
      start.squareSum[1] = squareSum;
      std::vector<int32_t> empty(size_t(classes), 0);
      const GreedyOffer expected = referenceGreedy(node, c.fieldCategories, rows, catSums, catSquares, empty, counts, start);
      ASSERT_EQ(evaluate(node, *colour, records), 0);
      // Making no offer is a valid outcome. The evaluator must then stay silent too, rather than
      // offer a poor set.
      ASSERT_EQ(node.offers.size(), expected.offered ? 1u : 0u);
      if (!expected.offered)
        continue;
      const GreedyOffer& got = node.offers[0];
      // Compares the members in order, not just as a set, which shows that the search took the
      // same steps and not merely reached the same split.
      EXPECT_EQ(got.set, expected.set);
      EXPECT_EQ(got.p, expected.p);
      EXPECT_EQ(got.q, expected.q);
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.sums[i], expected.sums[i]) << i;
    }
  }
}

// A status check in place of the build's: counts its calls and says stop at call stopAt (0: never).
struct CountedCheck {
  // The count is raised before it is compared, so calls are numbered from 1 and a stopAt of 0
  // matches none. Both values are static because the kernel takes a plain function; each run has
  // to reset them first.
  static short check() { return ++calls == stopAt ? short(-2) : short(0); }
  static inline int calls = 0;
  static inline int stopAt = 0;
};

TEST(SubsetSearch, TheKernelsStatusCheckStopsALongSearchAmidItsCandidates) {
  struct Case {
    const char* what;
    int32_t categories; // below the exhaustive limit of 15, or far above it (greedy)
  };
  for (const Case& c : {Case{"exhaustive", 14}, Case{"greedy", 400}}) {
    const auto colour = categoricalFeature(0, c.categories);
    std::vector<std::pair<float, float>> records;
    for (int32_t k = 0; k < c.categories; ++k) {
      // Both classes get at least one record in each category, so no split is pure and the search
      // has real work to do.
      addCategory(records, k, 0, 1 + k % 5);
      addCategory(records, k, 1, 1 + (k * 7) % 11);
    }
    int32_t counts[2] = {0, 0};
    for (const auto& r : records)
      ++counts[static_cast<int>(r.second)];

    TreeKernelState alone; // no check: the whole search
    CountNode whole(alone, {counts[0], counts[1]});
    ASSERT_EQ(evaluate(whole, *colour, records), 0) << c.what;
    ASSERT_NE(whole.getSplit(), nullptr) << c.what;

    TreeKernelState kernel;
    kernel.subsetSearchPoll = &CountedCheck::check;
    CountedCheck::calls = 0;
    CountedCheck::stopAt = 0;
    CountNode checked(kernel, {counts[0], counts[1]});
    EXPECT_EQ(evaluate(checked, *colour, records), 0) << c.what;
    EXPECT_GT(CountedCheck::calls, 2) << c.what << ": checked along the way";
    // The same sets in the same order as without a check: polling must not disturb the state of
    // the search.
    EXPECT_EQ(checked.sets, whole.sets) << c.what << ": a check that goes on changes nothing";
    ASSERT_NE(checked.getSplit(), nullptr) << c.what;
    EXPECT_EQ(checked.getSplit()->measure, whole.getSplit()->measure) << c.what;

    CountedCheck::calls = 0;
    CountedCheck::stopAt = 2;
    CountNode stopped(kernel, {counts[0], counts[1]});
    EXPECT_EQ(evaluate(stopped, *colour, records), -2) << c.what;
    EXPECT_EQ(CountedCheck::calls, 2) << c.what << ": no check after the stop";
    // The exhaustive search must have offered fewer sets than the full run. The greedy one offers
    // its only set at the end, so after a stop it has offered none.
    EXPECT_LT(stopped.sets.size(), std::max<size_t>(whole.sets.size(), 1)) << c.what;
  }
}

TEST(NumericClass, SweepAndCategorySearchUseSums) {
  TreeKernelState kernel;
  const auto x = numericFeature(0);
  // y = 1, 1, 10, 10 over x = 1 .. 4: the threshold 2.5 leaves no error on either side.
  CountNode node(kernel, {4}, true, 22.0, 202.0);
  evaluate(node, *x, {{1, 1}, {2, 1}, {3, 10}, {4, 10}});
  EXPECT_EQ(node.thresholds, (std::vector<float>{1.5f, 2.5f, 3.5f}));
  ASSERT_NE(node.getSplit(), nullptr);
  EXPECT_EQ(node.getSplit()->threshold(), 2.5f);
  auto* sprint = static_cast<SPRINTEvaluator*>(node.evaluator);
  EXPECT_EQ(sprint->bestLeftCount, 2);
  // Side 0 holds the two records with y = 1, so both the sum and the sum of squares are 2. These
  // are the figures of the winning threshold 2.5, not of 3.5, which the sweep visited last.
  EXPECT_EQ(sprint->bestLeftSum, 2.0);
  EXPECT_EQ(sprint->bestLeftSquareSum, 2.0);

  const auto colour = categoricalFeature(1, 3);
  CountNode byColour(kernel, {4}, true, 22.0, 202.0);
  // The records are unsorted and category 1 has none. Category 2 holds both ones and category 0
  // both tens, so separating them leaves no error.
  evaluate(byColour, *colour, {{2, 1}, {0, 10}, {2, 1}, {0, 10}});
  ASSERT_NE(byColour.getSplit(), nullptr);
  EXPECT_NEAR(byColour.getSplit()->measure, 0.0, 1e-12);
}

TEST(Evaluator, ValuesOutsideTheTablesAreIgnored) {
  TreeKernelState kernel;
  const auto colour = categoricalFeature(0, 2);
  const auto x = numericFeature(1);
  CountNode node(kernel, {2, 2});
  // Only the first two records are usable. The others have a category beyond the table, below zero
  // or not a number, or a class the node does not have, and each would index outside a table if it
  // were taken at face value.
  evaluate(node, *colour, {{0, 0}, {1, 1}, {99, 0}, {-3, 1}, {std::nanf(""), 0}, {0, 7}, {1, -1}});
  evaluate(node, *x, {{1, 0}, {2, 9}, {3, 1}});
  const auto other = vekTreeNewFeature(IString("t"), 6);
  evaluate(node, *other, {{1, 0}, {2, 1}}); // neither numeric nor categorical
  SUCCEED();
}

TEST(Evaluator, ChargesItsTablesToTheKernel) {
  TreeKernelState kernel;
  {
    CountNode node(kernel, {1, 1, 1});
    auto* evaluator = new HistogramEvaluator(node);
    node.evaluator = evaluator;
    // Charges come in three layers, and each is released by its own counterpart: the evaluator's
    // 40 when the node is destroyed, the 32 more of allocateTables() by freeTables(), and the 64
    // more of beginAttribute() by endAttribute().
    EXPECT_EQ(kernel.memoryInUse, 40);
    evaluator->allocateTables();
    EXPECT_EQ(kernel.memoryInUse, 40 + 8 + 24);
    const auto colour = categoricalFeature(0, 4);
    evaluator->beginAttribute(*colour);
    EXPECT_EQ(kernel.memoryInUse, 72 + 16 + 48);
    evaluator->endAttribute(*colour);
    EXPECT_EQ(kernel.memoryInUse, 72);
    evaluator->freeTables();
    EXPECT_EQ(kernel.memoryInUse, 40);
  }
  EXPECT_EQ(kernel.memoryInUse, 0);
  {
    CountNode numeric(kernel, {4}, true);
    numeric.evaluator = new HistogramEvaluator(numeric);
    const auto colour = categoricalFeature(0, 3);
    // The attribute is left open on purpose. Destroying the node must give back the attribute's
    // tables as well, as the final 0 shows.
    numeric.evaluator->beginAttribute(*colour); // tables made on demand
    EXPECT_EQ(kernel.memoryInUse, 40 + 16 + 32 + 12 + 12 + 48);
  }
  EXPECT_EQ(kernel.memoryInUse, 0);
}

TEST(TreeNodeSplit, RoutingAndCodeLength) {
  TreeKernelState kernel;
  const auto x = numericFeature(0);
  const auto colour = categoricalFeature(1, 10);
  const auto other = vekTreeNewFeature(IString("t"), 6);
  other->setFeatureNumber(2);
  const TreeNodeSplit numeric(*x, 1.5f, 0.0);
  const int32_t members[] = {1, 3};
  const VEKDTreeSet set(2, members);
  const TreeNodeSplit categorical(*colour, set, -0.1);
  const TreeNodeSplit odd(*other, 0.0f, 0.0);
  struct Case {
    const TreeNodeSplit* split;
    float value;
    bool child0;
  };
  // The numeric test sends values strictly below 1.5 to child 0, so 1.5 itself goes to child 1.
  // The categorical test cuts the fraction off, so 3.7 counts as category 3, which is in {1, 3}. A
  // value too large for a category number or not a number is in no set and goes to child 1.
  const Case cases[] = {
      {&numeric, 1.0f, true},  {&numeric, 1.5f, false},  {&numeric, 7.0f, false},
      {&numeric, std::nanf(""), true}, // not comparable: child 0
      {&categorical, 3.7f, true},      {&categorical, 1.0f, true},  {&categorical, 2.0f, false},
      {&categorical, -0.5f, false},    {&categorical, 1e10f, false}, {&categorical, std::nanf(""), false},
      {&odd, 0.0f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.split->routeValue(c.value), c.child0) << c.value;
  // The split picks its value by feature number: the numeric one reads record[0] = 9, which is not
  // below 1.5, and the categorical one reads record[1] = 3, a member of its set.
  const float record[] = {9.0f, 3.0f};
  EXPECT_FALSE(numeric.routeRecord(record));
  EXPECT_TRUE(categorical.routeRecord(record));

  const int32_t setCounts[] = {0, 10, 0};
  kernel.numericTestCost = 1.0f;
  EXPECT_EQ(numeric.codeLength(setCounts, kernel), 1.0);
  // The entry for the split's own feature, number 1, is 10 and gives ln 10. With an entry of 1 the
  // length is 1.0, not ln 1 = 0. The numeric test costs what the kernel's numericTestCost says,
  // and the third kind costs nothing.
  EXPECT_NEAR(categorical.codeLength(setCounts, kernel), std::log(10.0), 1e-15);
  const int32_t oneSet[] = {0, 1, 0};
  EXPECT_EQ(categorical.codeLength(oneSet, kernel), 1.0);
  EXPECT_EQ(odd.codeLength(setCounts, kernel), 0.0);

  // Copies the test but not its worth: the measure starts again at 0.0 instead of -0.1. The caller
  // owns the result, and its separate set lets the copy and the original be destroyed
  // independently.
  std::unique_ptr<TreeNodeSplit> copied(TreeNodeSplit::fromTest(categorical));
  EXPECT_EQ(copied->measure, 0.0);
  EXPECT_TRUE(copied->routeValue(3.0f));
  EXPECT_NE(copied->set(), categorical.set()); // its own set
  std::unique_ptr<TreeNodeSplit> copiedNumeric(TreeNodeSplit::fromTest(numeric));
  EXPECT_EQ(copiedNumeric->threshold(), 1.5f);
  EXPECT_EQ(copiedNumeric->set(), nullptr);
}

} // namespace
