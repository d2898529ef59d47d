// Split evaluation: while a level of the tree grows, each node that may be split owns an evaluator
// that is fed the node's records attribute by attribute, in list order. The evaluator keeps the class
// histograms (or sums and square sums of a numeric class) of the two sides of a candidate, offers
// every threshold between consecutive distinct values and every category subset it finds, and the
// node keeps the best candidate as its split. SplitSearchNode is the part of a training node that
// measures and takes candidates; it reads the node's counts through its pure virtual getters.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kernels/tree/attribute_list.h"
#include "kernels/tree/tree_kernel_global.h"
#include "kernels/tree/tree_node_split.h"

class HistogramEvaluator;

//! The class-value sums and square sums of both sides of a candidate (numeric class; zeros else).
struct SideSums {
  double sum[2] = {0.0, 0.0};
  double squareSum[2] = {0.0, 0.0};
};

//! The per-category tables of one categorical attribute in one node, for the categories the node's
//! records hold only: present category indexes in ascending order, one row of class counts per
//! entry (a numeric class: one count), and for a numeric class the sum and square sum of the class
//! values per entry (null else).
struct CategoryHistogram {
  int32_t present = 0;
  const int32_t* categories = nullptr;
  const int32_t* counts = nullptr;
  const double* sums = nullptr;
  const double* squareSums = nullptr;
};

class SplitSearchNode {
public:
  //! The measure of a candidate that cannot split: the negated largest float.
  static constexpr double noSplit = -3.4028234663852886e38;
  //! Above this many categories even an exhaustive subset search is done greedily: the exhaustive
  //! one offers 2^(c-1) - 1 sets.
  static constexpr int32_t exhaustiveSearchCap = 24;

  //! A node of that many classes (1 for a numeric class, which numeric tells) without split or
  //! evaluator, charging nothing itself.
  SplitSearchNode(TreeKernelState& kernel, int32_t classes, bool numeric)
      : kernel(&kernel), classes(classes), numeric(numeric) {}
  //! Deletes the split and the evaluator.
  virtual ~SplitSearchNode();
  SplitSearchNode(const SplitSearchNode&) = delete;
  SplitSearchNode& operator=(const SplitSearchNode&) = delete;

  // ---- the node's counts ---------------------------------------------------------------------
  //! Number of classes (1 for a numeric class; 0 when none is known).
  int32_t splitClassCount() const { return classes; }
  //! The class is numeric (the kernel's regression flag).
  bool numericClass() const { return numeric; }
  //! Records per class (a numeric class: one entry, the record count).
  virtual const int32_t* nodeClassCounts() const = 0;
  //! Records of the node.
  virtual int32_t nodeRecordCount() const = 0;
  //! Sum of the class values (numeric class).
  virtual double nodeClassSum() const = 0;
  //! Sum of the squared class values (numeric class).
  virtual double nodeClassSquareSum() const = 0;
  //! Records of the parent node; -1 at the root.
  virtual int32_t parentRecordCount() const = 0;

  // ---- measures and candidates ---------------------------------------------------------------
  //! The measure of a candidate with side counts p and q (larger is better); noSplit for an empty
  //! side or a node without classes.
  double splitMeasure(const int32_t* p, const int32_t* q, const SideSums& sums) const;
  //! -sum (count / total) ln(count / total) over the classes with records; 0 for total 0 and when
  //! the parent holds total records.
  double entropy(int32_t total, const int32_t* counts) const;
  //! Offers a threshold; true when it became the node's split.
  virtual bool offerNumericSplit(const VEKDTreeFeature& feature, float threshold, const int32_t* p,
                                 const int32_t* q, const SideSums& sums);
  //! Offers a category set (side 0 holds its categories); true when it became the node's split.
  virtual bool offerCategoricalSplit(const VEKDTreeFeature& feature, const VEKDTreeSet& set,
                                     const int32_t* p, const int32_t* q, const SideSums& sums);
  //! The subset search over the categories of feature, from the tables of the categories the
  //! node's records hold (a category the node lacks has no records, and the search treats it as
  //! the field's full category list would). p, q and sums start as the sides of the empty set and
  //! are worked on. 0, or below 0 when the kernel's status check stopped the search.
  short findCategoricalSplit(const VEKDTreeFeature& feature, const CategoryHistogram& histogram, int32_t* p,
                             int32_t* q, SideSums& sums);

  //! Whether the node takes a candidate of that feature and measure m; on return m is scaled by
  //! the feature's factor (noSplit for a factor of 0 or less).
  bool wouldTake(const VEKDTreeFeature& feature, double& m) const;
  //! The best split found (owned by the node); null when none was taken.
  TreeNodeSplit* getSplit();
  //! Replaces the split (deleting the held one); the node owns newSplit.
  void setSplit(TreeNodeSplit* newSplit);
  //! Hands the split over to the caller; the node has none afterwards.
  TreeNodeSplit* releaseSplit();

  //! The split evaluator while the node's level is evaluated (owned).
  HistogramEvaluator* evaluator = nullptr;
  //! Settings and memory accounting of the run.
  TreeKernelState* kernel;

private:
  // The candidate's measure, scaled by the feature's factor, in m; whether the node takes it.
  bool scaledMeasure(const VEKDTreeFeature& feature, const int32_t* p, const int32_t* q,
                     const SideSums& sums, double& m) const;
  // Tells the evaluator the side 0 of the split just taken.
  void recordBestSide(const int32_t* p, const SideSums& sums);

  // Fixed for the node's life; read for every candidate.
  int32_t classes;
  bool numeric;
  TreeNodeSplit* split = nullptr;
  // A numeric split taken but not yet made into a split object.
  bool pending = false;
  const VEKDTreeFeature* pendingFeature = nullptr;
  float pendingThreshold = 0.0f;
  double pendingMeasure = 0.0;
};

//! The evaluator interface the classifiers feed.
class SplitEvaluator {
public:
  virtual ~SplitEvaluator() = default;
  //! Starts an attribute: side 0 empty, side 1 the whole node.
  virtual void beginAttribute(const VEKDTreeFeature& feature) = 0;
  //! One record of the node, in the attribute list's order.
  virtual void addRecord(const VEKDTreeFeature& feature, float value, float classValue, TreeKernelState& kernel) = 0;
  //! Ends the attribute (a categorical attribute's subset search runs here): 0, or below 0 when the
  //! kernel's status check stopped the search.
  virtual short endAttribute(const VEKDTreeFeature& feature) = 0;
};

class HistogramEvaluator : public SplitEvaluator {
public:
  //! Bytes an evaluator charges itself.
  static constexpr int32_t ownBytes = 40;

  //! The evaluator of node, without tables; charges 40 bytes.
  explicit HistogramEvaluator(SplitSearchNode& node);
  //! Frees the tables and the charge.
  ~HistogramEvaluator() override;
  HistogramEvaluator(const HistogramEvaluator&) = delete;
  HistogramEvaluator& operator=(const HistogramEvaluator&) = delete;

  void beginAttribute(const VEKDTreeFeature& feature) override;
  //! Numeric attribute: offers the threshold between the previous value and this one when they
  //! differ, then moves the record to side 0. Categorical: counts the record's category.
  void addRecord(const VEKDTreeFeature& feature, float value, float classValue, TreeKernelState& kernel) override;
  short endAttribute(const VEKDTreeFeature& feature) override;
  //! The side tables (2 x classes counts; sums for a numeric class), charged to the kernel.
  virtual void allocateTables();
  //! Frees what allocateTables made.
  virtual void freeTables();
  //! Told the side 0 of every split its node takes (counts of classes entries; sums of a numeric
  //! class); nothing here.
  virtual void recordBestSide(const int32_t* p, int32_t classes, bool numeric, const SideSums& sums);

  //! Side counts: classes entries for side 0, then for side 1.
  int32_t* sideCounts() { return sides.get(); }

protected:
  SplitSearchNode* node;

private:
  void freeCategoryTables();
  // Whether the node would take the threshold candidate at this point of the sweep, from the
  // running Gini sums (the same value the node's measure gives).
  bool giniCandidateTaken(const VEKDTreeFeature& feature) const;

  int32_t classCount = 0;      // row length of the tables, from the node when they were made
  bool numericClass = false;   // the node's class is numeric
  std::unique_ptr<int32_t[]> sides;
  SideSums sums;
  // The categories of the current attribute: the field's count (what the tables are charged for),
  // whether tables are kept, and the rows of the categories met so far in the node, in the order
  // they were met, found through their index.
  int32_t categories = 0;
  bool categoryTables = false;
  std::unordered_map<int32_t, int32_t> categorySlot;
  std::vector<int32_t> slotCategory;
  std::vector<int32_t> slotCounts;
  std::vector<double> slotSums;
  std::vector<double> slotSquareSums;
  // Sweeps of a categorical class under the Gini measure offer only the candidates the node takes
  // (a refused offer changes nothing): side totals and sums of squared class counts follow the
  // records, so a candidate costs no pass over the classes.
  bool runningGini = false;
  int64_t countP = 0, countQ = 0, squaresP = 0, squaresQ = 0;
  float previousValue = 0.0f;
  bool hasPrevious = false;
};

class SPRINTEvaluator : public HistogramEvaluator {
public:
  using HistogramEvaluator::HistogramEvaluator;
  //! Keeps the side 0 of the node's best split.
  void recordBestSide(const int32_t* p, int32_t classes, bool numeric, const SideSums& sums) override;

  //! Position of the node's first record in the level's shared lists.
  int32_t listStart = 0;
  //! Which of the classifier's two list sets holds the node's records.
  uint8_t listSet = 0;
  //! Records on side 0 of the best split.
  int32_t bestLeftCount = 0;
  //! Per class, records on side 0 of the best split; kept only when the classifier made the array.
  std::unique_ptr<int32_t[]> bestLeftClassCounts;
  //! Sum of class values on side 0 of the best split (numeric class).
  double bestLeftSum = 0.0;
  //! Sum of squared class values on side 0 of the best split (numeric class).
  double bestLeftSquareSum = 0.0;
  //! The node's own attribute lists when the classifier keeps lists per node (not owned here).
  std::vector<AttributeList*> nodeLists;
};
