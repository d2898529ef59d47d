// Split evaluation: the measures of a candidate, the offers that replace a node's split, the
// categorical subset searches (exhaustive and greedy), and the histogram evaluators.
#include "kernels/tree/split_evaluation.h"

#include <algorithm>
#include <cmath>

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

short SplitSearchNode::findCategoricalSplit(const VEKDTreeFeature& feature, const int32_t* categoryCounts,
                                            int32_t* p, int32_t* q, SideSums& sums,
                                            const double* categorySums, const double* categorySquareSums) {
  const int32_t c = categoryCount(feature);
  kernel->subsetSearchCategories = c;
  if (c <= 1)
    return 0;
  SubsetSides sides{{p, q}, sums, categoryCounts, categorySums, categorySquareSums, splitClassCount(),
                    kernel->subsetSearchPoll};
  const bool exhaustiveAsked = kernel->subsetSearchMode == TREE_SUBSET_EXHAUSTIVE && c <= exhaustiveSearchCap;
  if (c < kernel->subsetSearchLimit || exhaustiveAsked) {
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
  std::vector<int32_t> L, R(static_cast<size_t>(c));
  for (int32_t k = 0; k < c; ++k)
    R[static_cast<size_t>(k)] = k;
  int lSide = 0;
  double best = -2147483648.0;
  std::vector<int32_t> bestSet;
  bool haveBest = false, swapped = false;
  for (int phase = 1; phase <= 2; ++phase) {
    int32_t moved = 0;
    for (;;) {
      int32_t improvedAt = -1;
      for (int32_t pos = static_cast<int32_t>(R.size()) - 1; pos >= 0; --pos) {
        const int32_t k = R[static_cast<size_t>(pos)];
        sides.move(k, 1 - lSide);
        const double m = splitMeasure(p, q, sums);
        if (m > best) {
          best = m;
          bestSet = L;
          bestSet.push_back(k);
          haveBest = true;
          swapped = false;
          improvedAt = pos;
        }
        sides.move(k, lSide);
        if (!sides.goOn())
          return sides.status;
      }
      if (improvedAt < 0)
        break;
      const int32_t k = R[static_cast<size_t>(improvedAt)];
      sides.move(k, 1 - lSide);
      L.push_back(k);
      R[static_cast<size_t>(improvedAt)] = R.back();
      R.pop_back();
      ++moved;
    }
    std::swap(L, R);
    lSide = 1 - lSide;
    if (haveBest)
      swapped = !swapped;
    if (phase == 1 && moved <= 1)
      break;
  }
  if (!haveBest)
    return 0; // the empty set would be refused by its measure anyway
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
  if (!categoryCounts)
    return;
  node->kernel->chargeMemory(-(4 * int64_t(categories) + 4 * int64_t(categories) * classCount));
  if (categorySums)
    node->kernel->chargeMemory(-2 * 8 * int64_t(categories));
  categoryCounts.reset();
  categorySums.reset();
  categorySquareSums.reset();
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
    categories = categoryCount(feature);
    if (categories > 0) {
      categoryCounts.reset(new int32_t[size_t(categories) * size_t(classCount)]());
      node->kernel->chargeMemory(4 * int64_t(categories) + 4 * int64_t(categories) * classCount);
      if (numericClass) {
        categorySums.reset(new double[size_t(categories)]());
        categorySquareSums.reset(new double[size_t(categories)]());
        node->kernel->chargeMemory(2 * 8 * int64_t(categories));
      }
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
  if (!treeCategoricalType(feature.type()) || !categoryCounts)
    return;
  const int32_t category = treeCategoryIndex(value);
  if (category < 0 || category >= categories)
    return;
  int32_t* row = categoryCounts.get() + int64_t(category) * classCount;
  if (numericClass) {
    ++row[0];
    categorySums[category] += classValue;
    categorySquareSums[category] += double(classValue) * classValue;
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
  if (treeCategoricalType(feature.type()) && categoryCounts) {
    int32_t* p = sides.get();
    status = node->findCategoricalSplit(feature, categoryCounts.get(), p, p + classCount, sums, categorySums.get(),
                                        categorySquareSums.get());
  }
  freeCategoryTables();
  return status;
}
