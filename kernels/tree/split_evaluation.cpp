// Split evaluation: the measures of a candidate, the offers that replace a node's split, the
// categorical subset searches (exhaustive and greedy), and the histogram evaluators.
#include "kernels/tree/split_evaluation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "common/message.h"

namespace {

// Categories of a categorical feature; 0 for any other.
int32_t categoryCount(const VEKDTreeFeature& feature) {
  const auto* categorical = dynamic_cast<const VEKDTreeCategFtr*>(&feature);
  return categorical ? categorical->size() : 0;
}

int64_t total(const int32_t* counts, int32_t n) {
  int64_t t = 0;
  for (int32_t j = 0; j < n; ++j)
    t += counts[j];
  return t;
}

// The Gini measure from the side counts and their sums of squared class counts; the one formula of
// both the measure and the evaluator's running form, so that both give the same bits.
inline double giniMeasure(int64_t countP, int64_t countQ, int64_t squaresP, int64_t squaresQ) {
  const double nP = double(countP), nQ = double(countQ), n = nP + nQ;
  // nP x sum pj(1 - pj) = nP - sum Pj^2 / nP, and the same for side 1; the reciprocal of n is
  // computed beside the other division instead of after it.
  return -(n - (double(squaresP) * nQ + double(squaresQ) * nP) / (nP * nQ)) * (1.0 / n);
}

// Candidates of a subset search between two status checks: each costs a measure over the classes.
constexpr uint32_t kCandidatesPerCheck = 256;

// The two sides of a subset search: the count rows, the sums, and the per-category tables whose
// rows move between them; and the kernel's status check with its count of candidates.
struct SubsetSides {
  int32_t* side[2];
  SideSums& sums;
  const int32_t* categoryCounts;
  const double* categorySums;
  const double* categorySquareSums;
  int32_t classes;
  short (*check)();
  VEKStatusPoll poll{kCandidatesPerCheck};
  short status = 0;

  // Counts one candidate: false once the status check said stop (status holds its answer).
  bool goOn() {
    if (check != nullptr && poll.due() && (status = check()) < 0)
      return false;
    return true;
  }

  // What moving a category without records does: the sums take a zero (a negative zero becomes
  // positive), nothing else changes.
  void moveNothing(int from) {
    if (!categorySums)
      return;
    const int to = 1 - from;
    sums.sum[to] += 0.0;
    sums.sum[from] -= 0.0;
    sums.squareSum[to] += 0.0;
    sums.squareSum[from] -= 0.0;
  }

  // Moves category k's records from side `from` to the other side.
  void move(int32_t k, int from) {
    const int to = 1 - from;
    const int32_t* row = categoryCounts + int64_t(k) * classes;
    for (int32_t j = 0; j < classes; ++j) {
      side[to][j] += row[j];
      side[from][j] -= row[j];
    }
    if (categorySums) {
      sums.sum[to] += categorySums[k];
      sums.sum[from] -= categorySums[k];
      sums.squareSum[to] += categorySquareSums[k];
      sums.squareSum[from] -= categorySquareSums[k];
    }
  }
};

// Depth-first over the subsets of categories d .. last of the exhaustive search, the branch without
// category d first; every complete set other than all categories is offered. False once the status
// check stopped the search.
bool offerSubsets(SplitSearchNode& node, const VEKDTreeFeature& feature, SubsetSides& sides,
                  std::vector<int32_t>& inSet, int32_t d, int32_t categories) {
  if (d == categories - 1) {
    if (static_cast<int32_t>(inSet.size()) < categories) {
      const VEKDTreeSet set(static_cast<int32_t>(inSet.size()), inSet.data());
      node.offerCategoricalSplit(feature, set, sides.side[0], sides.side[1], sides.sums);
    }
    return sides.goOn();
  }
  if (!offerSubsets(node, feature, sides, inSet, d + 1, categories))
    return false;
  sides.move(d, 1);
  inSet.push_back(d);
  const bool more = offerSubsets(node, feature, sides, inSet, d + 1, categories);
  inSet.pop_back();
  sides.move(d, 0);
  return more;
}

} // namespace

// ---- SplitSearchNode ---------------------------------------------------------------------------

SplitSearchNode::~SplitSearchNode() {
  delete split;
  delete evaluator;
}

double SplitSearchNode::entropy(int32_t total, const int32_t* counts) const {
  if (total == 0 || parentRecordCount() == total)
    return 0.0;
  double h = 0.0;
  const int32_t k = splitClassCount();
  for (int32_t j = 0; j < k; ++j) {
    if (counts[j] > 0) {
      const double share = double(counts[j]) / total;
      h -= share * std::log(share);
    }
  }
  return h;
}

double SplitSearchNode::splitMeasure(const int32_t* p, const int32_t* q, const SideSums& sums) const {
  const int32_t k = splitClassCount();
  if (k <= 0)
    return noSplit;
  // Counts and sums of squared counts in one pass; the squares are exact integers (a side's sum of
  // squares is at most its count squared), so mirrored sides measure exactly alike.
  int64_t countP = 0, countQ = 0, squaresP = 0, squaresQ = 0;
  for (int32_t j = 0; j < k; ++j) {
    countP += p[j];
    countQ += q[j];
    squaresP += int64_t(p[j]) * p[j];
    squaresQ += int64_t(q[j]) * q[j];
  }
  if (countP == 0 || countQ == 0)
    return noSplit;
  const double nP = double(countP), nQ = double(countQ), n = nP + nQ;
  if (numericClass()) {
    const double meanP = sums.sum[0] / nP, meanQ = sums.sum[1] / nQ;
    const double errorP = sums.squareSum[0] + nP * meanP * meanP - 2.0 * meanP * sums.sum[0];
    const double errorQ = sums.squareSum[1] + nQ * meanQ * meanQ - 2.0 * meanQ * sums.sum[1];
    return -(errorP + errorQ) / n;
  }
  switch (kernel->splitMeasure) {
  case TREE_MEASURE_GINI:
    return giniMeasure(countP, countQ, squaresP, squaresQ);
  case TREE_MEASURE_TWOING:
  case TREE_MEASURE_ABSOLUTE_DIFF: {
    double difference = 0.0;
    for (int32_t j = 0; j < k; ++j)
      difference += std::fabs(p[j] / nP - q[j] / nQ);
    if (kernel->splitMeasure == TREE_MEASURE_TWOING)
      return 0.25 * nP * nQ * difference * difference / (n * n);
    return 2.0 * nP * nQ * difference / (n * n);
  }
  case TREE_MEASURE_GAIN_RATIO: {
    const double gain = entropy(nodeRecordCount(), nodeClassCounts()) -
                        (nP * entropy(int32_t(countP), p) + nQ * entropy(int32_t(countQ), q)) / n;
    const double wP = nP / n, wQ = nQ / n;
    return gain / -(wP * std::log(wP) + wQ * std::log(wQ));
  }
  default:
    return 0.0;
  }
}

bool SplitSearchNode::scaledMeasure(const VEKDTreeFeature& feature, const int32_t* p, const int32_t* q,
                                    const SideSums& sums, double& m) const {
  m = splitMeasure(p, q, sums);
  return wouldTake(feature, m);
}

bool SplitSearchNode::wouldTake(const VEKDTreeFeature& feature, double& m) const {
  if (m == noSplit)
    return false;
  const float factor = feature.factor();
  if (factor != 1.0f) // the usual factor leaves m as it is, without a division per candidate
    m = factor > 0.0f ? m / factor : noSplit;
  if (!pending && !split)
    return true;
  const double held = pending ? pendingMeasure : split->measure;
  const int32_t heldNumber = (pending ? *pendingFeature : split->feature()).secondFeatureNumber();
  // Ties keep the held split unless the candidate's attribute comes first.
  return m > held || (m == held && feature.secondFeatureNumber() < heldNumber);
}

void SplitSearchNode::setSplit(TreeNodeSplit* newSplit) {
  delete split;
  split = newSplit;
  pending = false;
}

TreeNodeSplit* SplitSearchNode::releaseSplit() {
  TreeNodeSplit* held = getSplit();
  split = nullptr;
  return held;
}

TreeNodeSplit* SplitSearchNode::getSplit() {
  if (pending)
    setSplit(new TreeNodeSplit(*pendingFeature, pendingThreshold, pendingMeasure));
  return split;
}

void SplitSearchNode::recordBestSide(const int32_t* p, const SideSums& sums) {
  if (evaluator)
    evaluator->recordBestSide(p, splitClassCount(), numericClass(), sums);
}

bool SplitSearchNode::offerNumericSplit(const VEKDTreeFeature& feature, float threshold, const int32_t* p,
                                        const int32_t* q, const SideSums& sums) {
  double m;
  if (!scaledMeasure(feature, p, q, sums, m))
    return false;
  // The numeric split stays pending until it is asked for: a sweep may improve it at many of its
  // records, and only the last improvement needs a split object.
  setSplit(nullptr);
  pending = true;
  pendingFeature = &feature;
  pendingThreshold = threshold;
  pendingMeasure = m;
  recordBestSide(p, sums);
  return true;
}

bool SplitSearchNode::offerCategoricalSplit(const VEKDTreeFeature& feature, const VEKDTreeSet& set,
                                            const int32_t* p, const int32_t* q, const SideSums& sums) {
  double m;
  if (!scaledMeasure(feature, p, q, sums, m))
    return false;
  setSplit(new TreeNodeSplit(feature, set, m));
  recordBestSide(p, sums);
  return true;
}

short SplitSearchNode::findCategoricalSplit(const VEKDTreeFeature& feature, const CategoryHistogram& histogram,
                                            int32_t* p, int32_t* q, SideSums& sums) {
  const int32_t c = categoryCount(feature);
  kernel->subsetSearchCategories = c;
  if (c <= 1)
    return 0;
  const int32_t classes = splitClassCount();
  const int32_t present = histogram.present;
  const bool exhaustiveAsked = kernel->subsetSearchMode == TREE_SUBSET_EXHAUSTIVE && c <= exhaustiveSearchCap;
  if (c < kernel->subsetSearchLimit || exhaustiveAsked) {
    // Few categories: every subset of the field's categories is offered, so the search works on
    // tables with a row for each of them.
    std::vector<int32_t> counts(size_t(c) * size_t(std::max<int32_t>(classes, 0)), 0);
    std::vector<double> categorySums, categorySquareSums;
    if (histogram.sums) {
      categorySums.assign(size_t(c), 0.0);
      categorySquareSums.assign(size_t(c), 0.0);
    }
    for (int32_t i = 0; i < present; ++i) {
      const int32_t k = histogram.categories[i];
      std::copy(histogram.counts + int64_t(i) * classes, histogram.counts + int64_t(i + 1) * classes,
                counts.begin() + int64_t(k) * classes);
      if (histogram.sums) {
        categorySums[size_t(k)] = histogram.sums[i];
        categorySquareSums[size_t(k)] = histogram.squareSums[i];
      }
    }
    SubsetSides sides{{p, q}, sums, counts.data(), histogram.sums ? categorySums.data() : nullptr,
                      histogram.sums ? categorySquareSums.data() : nullptr, classes, kernel->subsetSearchPoll};
    std::vector<int32_t> inSet{c - 1};
    sides.move(c - 1, 1);
    offerSubsets(*this, feature, sides, inSet, 0, c);
    return sides.status;
  }
  if (kernel->subsetSearchMode != TREE_SUBSET_GREEDY && kernel->subsetSearchMode != TREE_SUBSET_EXHAUSTIVE)
    return 0;

  // Greedy: categories move one at a time from R to L while the measure improves; then the roles
  // of L and R are exchanged and, after a first phase that moved more than one category, a second
  // phase moves categories back the same way. lSide is the side whose counts are L's.
  //
  // R starts as all c categories of the field, but only the categories the node holds change the
  // sides. Trying one the node lacks measures the sides as they stand: with a categorical class that
  // is exactly the measure already reached (or an empty side), which never improves on it, so such
  // trials are left out; with a numeric class the sums may have drifted by rounding while other
  // categories went back and forth, so one trial stands for each run of absent categories between
  // two present ones (only the first of a run can improve). R is kept as the positions of the
  // present categories plus the few positions whose category was moved there by a removal (a
  // removal puts R's last category into the freed place), so that the trials come in the order of
  // the full list and a category taken from a run is the one the full list holds there.
  SubsetSides sides{{p, q}, sums, histogram.counts, histogram.sums, histogram.squareSums, classes,
                    kernel->subsetSearchPoll};
  const bool withSums = histogram.sums != nullptr;
  int lSide = 0;
  const int32_t* presentEnd = histogram.categories + present;
  const auto slotOf = [&](int32_t category) {
    const int32_t* at = std::lower_bound(histogram.categories, presentEnd, category);
    return at != presentEnd && *at == category ? static_cast<int32_t>(at - histogram.categories) : -1;
  };
  const auto moveCategory = [&](int32_t slot, int from) {
    if (slot >= 0)
      sides.move(slot, from);
    else
      sides.moveNothing(from);
  };
  // A trial of a held category: its measure with the category moved to L's side. Under the Gini
  // measure of a categorical class the side totals and squares are worked out without moving the
  // counts (the same integers, so the same measure).
  const bool gini = !numericClass() && classes > 0 && kernel->splitMeasure == TREE_MEASURE_GINI;
  const auto trial = [&](int32_t slot, int lTo) {
    if (!gini) {
      moveCategory(slot, 1 - lTo);
      const double m = splitMeasure(p, q, sums);
      moveCategory(slot, lTo);
      return m;
    }
    const int32_t* row = histogram.counts + int64_t(slot) * classes;
    const int32_t sign = lTo == 0 ? 1 : -1;
    int64_t countP = 0, countQ = 0, squaresP = 0, squaresQ = 0;
    for (int32_t j = 0; j < classes; ++j) {
      const int64_t a = int64_t(p[j]) + sign * int64_t(row[j]), b = int64_t(q[j]) - sign * int64_t(row[j]);
      countP += a;
      countQ += b;
      squaresP += a * a;
      squaresQ += b * b;
    }
    return countP == 0 || countQ == 0 ? noSplit : giniMeasure(countP, countQ, squaresP, squaresQ);
  };
  // A trial of a category the node lacks: the sides as they stand.
  const auto absentMeasure = [&] {
    sides.moveNothing(1 - lSide);
    const double m = splitMeasure(p, q, sums);
    sides.moveNothing(lSide);
    return m;
  };
  int32_t rSize = c;
  std::unordered_map<int32_t, int32_t> movedTo; // position -> category, where not the position's own
  const auto categoryAt = [&](int32_t pos) {
    const auto it = movedTo.find(pos);
    return it == movedTo.end() ? pos : it->second;
  };
  std::vector<int32_t> position(histogram.categories, presentEnd); // per present entry, its place in R
  std::vector<int32_t> order(static_cast<size_t>(present));      // present entries in R, last place first
  for (int32_t i = 0; i < present; ++i)
    order[static_cast<size_t>(i)] = present - 1 - i;

  double best = -2147483648.0;
  bool haveBest = false, swapped = false;
  // The best set is L at the time (of phase 1 or 2) up to bestLength entries, then bestLast.
  int bestPhase = 0;
  size_t bestLength = 0;
  int32_t bestLast = -1;
  std::vector<int32_t> firstL; // phase 1's L
  const auto improve = [&](double m, int phase, size_t length, int32_t category) {
    if (!(m > best))
      return false;
    best = m;
    bestPhase = phase;
    bestLength = length;
    bestLast = category;
    haveBest = true;
    swapped = false;
    return true;
  };

  int32_t moved = 0;
  for (;;) {
    int32_t improvedAt = -1;
    const auto tryAbsent = [&](int32_t pos) {
      if (improve(absentMeasure(), 1, firstL.size(), categoryAt(pos)))
        improvedAt = pos;
      return sides.goOn();
    };
    int32_t above = rSize;
    for (const int32_t slot : order) {
      const int32_t pos = position[static_cast<size_t>(slot)];
      if (withSums && above - pos > 1 && !tryAbsent(above - 1))
        return sides.status;
      if (improve(trial(slot, lSide), 1, firstL.size(), histogram.categories[slot]))
        improvedAt = pos;
      if (!sides.goOn())
        return sides.status;
      above = pos;
    }
    if (withSums && above > 0 && !tryAbsent(above - 1))
      return sides.status;
    if (improvedAt < 0)
      break;
    const int32_t k = categoryAt(improvedAt);
    const int32_t slot = slotOf(k);
    moveCategory(slot, 1 - lSide);
    firstL.push_back(k);
    if (slot >= 0) {
      order.erase(std::find(order.begin(), order.end(), slot));
      position[static_cast<size_t>(slot)] = -1;
    }
    // R's last category takes the freed place.
    const int32_t last = rSize - 1;
    const int32_t back = categoryAt(last);
    movedTo.erase(last);
    if (improvedAt != last) {
      if (back == improvedAt)
        movedTo.erase(improvedAt);
      else
        movedTo[improvedAt] = back;
      const int32_t backSlot = slotOf(back);
      if (backSlot >= 0) { // it held R's last place, so it led the order
        order.erase(order.begin());
        position[static_cast<size_t>(backSlot)] = improvedAt;
        const auto at = std::lower_bound(order.begin(), order.end(), improvedAt, [&](int32_t s, int32_t place) {
          return position[static_cast<size_t>(s)] > place;
        });
        order.insert(at, backSlot);
      }
    }
    --rSize;
    ++moved;
  }
  lSide = 1 - lSide;
  if (haveBest)
    swapped = !swapped;

  std::vector<int32_t> secondL; // what phase 2 moves into L (its L begins as phase 1's final R)
  if (moved > 1) {
    std::vector<int32_t> R = firstL;
    std::vector<int32_t> slots(R.size());
    for (size_t i = 0; i < R.size(); ++i)
      slots[i] = slotOf(R[i]);
    for (;;) {
      int32_t improvedAt = -1;
      for (int32_t pos = static_cast<int32_t>(R.size()) - 1; pos >= 0; --pos) {
        const int32_t slot = slots[static_cast<size_t>(pos)];
        const double m = slot >= 0 ? trial(slot, lSide) : absentMeasure();
        if (improve(m, 2, secondL.size(), R[static_cast<size_t>(pos)]))
          improvedAt = pos;
        if (!sides.goOn())
          return sides.status;
      }
      if (improvedAt < 0)
        break;
      moveCategory(slots[static_cast<size_t>(improvedAt)], 1 - lSide);
      secondL.push_back(R[static_cast<size_t>(improvedAt)]);
      R[static_cast<size_t>(improvedAt)] = R.back();
      R.pop_back();
      slots[static_cast<size_t>(improvedAt)] = slots.back();
      slots.pop_back();
    }
    lSide = 1 - lSide;
    if (haveBest)
      swapped = !swapped;
  }
  if (!haveBest)
    return 0; // the empty set would be refused by its measure anyway
  std::vector<int32_t> bestSet;
  if (bestPhase == 1) {
    bestSet.assign(firstL.begin(), firstL.begin() + static_cast<std::ptrdiff_t>(bestLength));
  } else {
    bestSet.resize(static_cast<size_t>(rSize));
    for (int32_t pos = 0; pos < rSize; ++pos)
      bestSet[static_cast<size_t>(pos)] = pos;
    for (const auto& [pos, category] : movedTo)
      bestSet[static_cast<size_t>(pos)] = category;
    bestSet.insert(bestSet.end(), secondL.begin(), secondL.begin() + static_cast<std::ptrdiff_t>(bestLength));
  }
  bestSet.push_back(bestLast);
  // Side 0 of the offer is the side that holds the best set's categories.
  const int first = swapped ? 1 - lSide : lSide;
  SideSums ordered;
  ordered.sum[0] = sums.sum[first];
  ordered.sum[1] = sums.sum[1 - first];
  ordered.squareSum[0] = sums.squareSum[first];
  ordered.squareSum[1] = sums.squareSum[1 - first];
  const VEKDTreeSet set(static_cast<int32_t>(bestSet.size()), bestSet.data());
  offerCategoricalSplit(feature, set, sides.side[first], sides.side[1 - first], ordered);
  return 0;
}

// ---- HistogramEvaluator ------------------------------------------------------------------------

HistogramEvaluator::HistogramEvaluator(SplitSearchNode& node) : node(&node) {
  node.kernel->chargeMemory(ownBytes);
}

HistogramEvaluator::~HistogramEvaluator() {
  freeCategoryTables();
  freeTables();
  node->kernel->chargeMemory(-ownBytes);
}

void HistogramEvaluator::allocateTables() {
  if (sides)
    return;
  classCount = std::max<int32_t>(node->splitClassCount(), 0);
  numericClass = node->numericClass();
  sides.reset(new int32_t[2 * size_t(classCount)]());
  node->kernel->chargeMemory(2 * 4 + 2 * 4 * int64_t(classCount));
  if (numericClass)
    node->kernel->chargeMemory(16 + 16);
}

void HistogramEvaluator::freeTables() {
  if (!sides)
    return;
  sides.reset();
  node->kernel->chargeMemory(-(2 * 4 + 2 * 4 * int64_t(classCount)));
  if (numericClass)
    node->kernel->chargeMemory(-(16 + 16));
}

void HistogramEvaluator::freeCategoryTables() {
  if (!categoryTables)
    return;
  node->kernel->chargeMemory(-(4 * int64_t(categories) + 4 * int64_t(categories) * classCount));
  if (numericClass)
    node->kernel->chargeMemory(-2 * 8 * int64_t(categories));
  // The containers give their memory back: a level holds many evaluators at once.
  std::unordered_map<int32_t, int32_t>().swap(categorySlot);
  std::vector<int32_t>().swap(slotCategory);
  std::vector<int32_t>().swap(slotCounts);
  std::vector<double>().swap(slotSums);
  std::vector<double>().swap(slotSquareSums);
  categoryTables = false;
  categories = 0;
}

void HistogramEvaluator::beginAttribute(const VEKDTreeFeature& feature) {
  allocateTables();
  int32_t* p = sides.get();
  int32_t* q = p + classCount;
  std::fill(p, p + classCount, 0);
  std::copy(node->nodeClassCounts(), node->nodeClassCounts() + classCount, q);
  sums = SideSums();
  if (numericClass) {
    sums.sum[1] = node->nodeClassSum();
    sums.squareSum[1] = node->nodeClassSquareSum();
  }
  freeCategoryTables();
  if (treeCategoricalType(feature.type())) {
    // Rows are made only for the categories the node's records hold; the charge stays that of a
    // row for every category of the field, the memory budget the build plans with.
    categories = categoryCount(feature);
    if (categories > 0) {
      categoryTables = true;
      node->kernel->chargeMemory(4 * int64_t(categories) + 4 * int64_t(categories) * classCount);
      if (numericClass)
        node->kernel->chargeMemory(2 * 8 * int64_t(categories));
    }
  }
  // The Gini measure of a categorical class can follow the sweep with running sums.
  runningGini = !numericClass && classCount > 0 && node->kernel->splitMeasure == TREE_MEASURE_GINI;
  countP = squaresP = 0;
  countQ = squaresQ = 0;
  for (int32_t j = 0; j < classCount; ++j) {
    countQ += q[j];
    squaresQ += int64_t(q[j]) * q[j];
  }
  hasPrevious = false;
}

bool HistogramEvaluator::giniCandidateTaken(const VEKDTreeFeature& feature) const {
  double m = countP == 0 || countQ == 0 ? SplitSearchNode::noSplit : giniMeasure(countP, countQ, squaresP, squaresQ);
  return node->wouldTake(feature, m);
}

void HistogramEvaluator::addRecord(const VEKDTreeFeature& feature, float value, float classValue,
                                   TreeKernelState&) {
  int32_t* p = sides.get();
  int32_t* q = p + classCount;
  if (treeNumericType(feature.type())) {
    if (hasPrevious && value != previousValue && (!runningGini || giniCandidateTaken(feature))) {
      // The threshold lies halfway; when rounding brings it back onto the previous value, the
      // current value itself separates the sides (values below it go to child 0).
      const long double mean = (static_cast<long double>(previousValue) + value) / 2;
      float threshold = static_cast<float>(mean);
      if (threshold == previousValue)
        threshold = value;
      node->offerNumericSplit(feature, threshold, p, q, sums);
    }
    previousValue = value;
    if (numericClass) {
      ++p[0];
      --q[0];
      const double square = double(classValue) * classValue;
      sums.sum[0] += classValue;
      sums.sum[1] -= classValue;
      sums.squareSum[0] += square;
      sums.squareSum[1] -= square;
    } else {
      const int32_t k = treeCategoryIndex(classValue);
      if (k >= 0 && k < classCount) {
        squaresP += 2 * int64_t(p[k]) + 1;
        squaresQ -= 2 * int64_t(q[k]) - 1;
        ++countP;
        --countQ;
        ++p[k];
        --q[k];
      }
    }
    hasPrevious = true;
    return;
  }
  if (!treeCategoricalType(feature.type()) || !categoryTables)
    return;
  const int32_t category = treeCategoryIndex(value);
  if (category < 0 || category >= categories)
    return;
  const auto [at, added] = categorySlot.try_emplace(category, static_cast<int32_t>(slotCategory.size()));
  if (added) {
    slotCategory.push_back(category);
    slotCounts.resize(slotCounts.size() + size_t(classCount), 0);
    if (numericClass) {
      slotSums.push_back(0.0);
      slotSquareSums.push_back(0.0);
    }
  }
  const int32_t slot = at->second;
  int32_t* row = slotCounts.data() + int64_t(slot) * classCount;
  if (numericClass) {
    ++row[0];
    slotSums[size_t(slot)] += classValue;
    slotSquareSums[size_t(slot)] += double(classValue) * classValue;
    return;
  }
  const int32_t k = treeCategoryIndex(classValue);
  if (k >= 0 && k < classCount)
    ++row[k];
}

void HistogramEvaluator::recordBestSide(const int32_t*, int32_t, bool, const SideSums&) {}

void SPRINTEvaluator::recordBestSide(const int32_t* p, int32_t classes, bool numeric, const SideSums& sums) {
  if (numeric) {
    bestLeftCount = p[0];
    bestLeftSum = sums.sum[0];
    bestLeftSquareSum = sums.squareSum[0];
    return;
  }
  bestLeftCount = static_cast<int32_t>(total(p, classes));
  if (bestLeftClassCounts)
    std::copy(p, p + classes, bestLeftClassCounts.get());
}

short HistogramEvaluator::endAttribute(const VEKDTreeFeature& feature) {
  short status = 0;
  if (treeCategoricalType(feature.type()) && categoryTables) {
    // The search takes the categories in ascending order.
    const size_t present = slotCategory.size();
    std::vector<int32_t> byCategory(present);
    std::iota(byCategory.begin(), byCategory.end(), 0);
    std::sort(byCategory.begin(), byCategory.end(),
              [&](int32_t a, int32_t b) { return slotCategory[size_t(a)] < slotCategory[size_t(b)]; });
    std::vector<int32_t> sortedCategories(present), sortedCounts(slotCounts.size());
    std::vector<double> sortedSums(numericClass ? present : 0), sortedSquareSums(numericClass ? present : 0);
    for (size_t i = 0; i < present; ++i) {
      const size_t slot = size_t(byCategory[i]);
      sortedCategories[i] = slotCategory[slot];
      std::copy(slotCounts.begin() + int64_t(slot) * classCount, slotCounts.begin() + int64_t(slot + 1) * classCount,
                sortedCounts.begin() + int64_t(i) * classCount);
      if (numericClass) {
        sortedSums[i] = slotSums[slot];
        sortedSquareSums[i] = slotSquareSums[slot];
      }
    }
    CategoryHistogram histogram;
    histogram.present = static_cast<int32_t>(present);
    histogram.categories = sortedCategories.data();
    histogram.counts = sortedCounts.data();
    histogram.sums = numericClass ? sortedSums.data() : nullptr;
    histogram.squareSums = numericClass ? sortedSquareSums.data() : nullptr;
    int32_t* p = sides.get();
    status = node->findCategoricalSplit(feature, histogram, p, p + classCount, sums);
  }
  freeCategoryTables();
  return status;
}
