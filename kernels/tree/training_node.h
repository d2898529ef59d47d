// TreeNode, the node of a tree while the kernel grows, prunes and uses it: a model node with the
// training state added (its training children and parent, its best split and split evaluator, its
// cost in the cost-based pruning). It counts its records, labels itself by cost, decides whether it
// is split, creates its children level by level, prunes (description length in three modes, then by
// size, depth and accuracy), classifies records, and evaluates the simple predicates that trees of
// other tools keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/string.h"
#include "kernels/tree/split_evaluation.h"
#include "kernels/tree/tree_kernel_global.h"
#include "kernels/tree/tree_node_cl.h"
#include "kernels/tree/tree_predicate.h"

//! What classifying one row hands back: the predicted class's value name and the confidence, or the
//! predicted value of a tree with a numeric class. A caller that classifies many rows keeps one
//! result for all of them: its text and its class counts keep their storage from row to row.
struct TreeRecordResult {
  //! The predicted class's value name (categorical class), or the predicted value as the shortest
  //! C-form text that reads back as the same single-precision value (numeric class).
  std::string predictedClass;
  //! Share of the reached records of the predicted class; 0 when not computed or for a value.
  double confidence = 0.0;
  //! True when the tree predicts a value (numeric class): no confidence belongs to it.
  bool predictsValue = false;
  //! The class counts of the leaves the last row reached (scratch of the descent).
  std::vector<double> reachedCounts;
};

//! The categorical split sets of a tree, per attribute (by feature number): every set object once.
using TreeCategoricalSets = std::vector<std::vector<const VEKDTreeSet*>>;

class TreeNode : public VEKDTreeNodeCl, public SplitSearchNode {
public:
  //! A leaf of the run with that many classes (1 for a numeric class); charges its size.
  TreeNode(int numberOfClasses, int classFieldIndex, TreeKernelGlobal* global);
  //! Charges nothing back twice: subtracts its size, deletes its training children, its split and
  //! evaluator, then the model node part.
  ~TreeNode() override;

  //! Bytes a node of that many classes charges.
  static int64_t nodeBytes(int32_t classes) { return 128 + 5 * int64_t(classes); }
  //! A training tree copied from a model tree (counts, labels, tests and kept predicates; the model
  //! is left as it is). The caller owns the new root.
  static TreeNode* copyModelTree(const VEKDTreeNodeCl& modelRoot, TreeKernelGlobal* global);
  //! The same training tree made by taking the model tree apart: the per-class arrays change hands
  //! and every model node below modelRoot is deleted as soon as it is taken, so that opening a large
  //! model never holds both trees whole. modelRoot is left with empty child slots, for the caller
  //! to delete. The caller owns the new root.
  static TreeNode* takeModelTree(VEKDTreeNodeCl& modelRoot, TreeKernelGlobal* global);

  // ---- what the split search reads --------------------------------------------------------------
  const int32_t* nodeClassCounts() const override { return classCounts; }
  int32_t nodeRecordCount() const override { return recordCount; }
  double nodeClassSum() const override { return sumOfValues; }
  double nodeClassSquareSum() const override { return sumOfSquares; }
  int32_t parentRecordCount() const override { return parentT ? parentT->recordCount : -1; }

  // ---- growing ----------------------------------------------------------------------------------
  //! Counts one training record of that class value.
  void addClassValue(float classValue);
  //! The label the counts give: the cheapest class (first of equal costs), or the mean of a
  //! numeric class.
  float computeLabel() const;
  //! Relabels the node; the node when it is to be split, else it becomes a leaf and null.
  TreeNode* shouldSplit();
  //! Deletes the training children, the split (and a test that is not the split), clears the test;
  //! no children slots.
  virtual void makeLeaf();
  //! The test belongs to the split when the split became the test.
  void deleteSolution() override;
  //! Two training children for a node that is split: 0, or -3 when the node is not split.
  virtual short createChildren();
  //! Deletes the training children and both child arrays; no children slots.
  void deleteChildrenT();
  //! Creates the children of the leaves at level below this node and appends them to nextLevel:
  //! 0, a leaf's createChildren result, or -2 (message 8420) for a leaf below level.
  short collectLevel(int32_t level, VEKDTreeArray<TreeNode*>& nextLevel);
  //! The training child the split sends the value to; null without children.
  TreeNode* childForValue(float value);
  //! Feature number of the split (its attribute list); -1 without split.
  int32_t splitAttribute();
  //! 0 or 1 by the split, or 2 when the validity flags mark the split attribute missing.
  virtual int routeBySplit(const float* values, const char* valid);
  //! 0 (true) or 1 (false) by the kept predicate, 2 when it is unknown; -1 without validity flags
  //! or predicate. exact (when given) holds the row's numbers in double, which predicates then
  //! compare with.
  virtual int routeByPredicate(const float* values, const VEKDTreeFeatureArray& features, FeatureDOMList& names,
                               const char* valid, const VEKDOMDocument& document, const double* exact = nullptr);
  //! The split's code length with the numbers of categorical splits per attribute.
  virtual double splitCodeLength(const int32_t* setCounts);
  //! A simple predicate (or a set predicate, see evaluateSetPredicate) on a record: 0 false, 1 true,
  //! 2 unknown; 1 after messages 8647, 8650, 8661, 8662, 8663.
  int evaluateSimplePredicate(DOM_Node element, const float* values, const VEKDTreeFeatureArray& features,
                              FeatureDOMList& names, const char* valid, const VEKDOMDocument& document,
                              const double* exact = nullptr);
  //! A SimpleSetPredicate on a record: whether the value is (isIn) or is not (isNotIn) one of the
  //! Array's values, 2 unknown when the value is missing; 1 after messages 8661, 8662.
  int evaluateSetPredicate(DOM_Node element, const float* values, const VEKDTreeFeatureArray& features,
                           FeatureDOMList& names, const char* valid, const VEKDOMDocument& document,
                           const double* exact = nullptr);

  // ---- classifying ------------------------------------------------------------------------------
  //! Classifies one record from the root and returns its cost; a missing split value sends it down
  //! both children. features and names serve predicates and the result row; result may be null.
  //! With deferDistributions (and the class in the record) the record is counted into the
  //! distributions of the deepest node it reaches only; gatherDistributions then completes the
  //! nodes above. With usePredicate (a foreign tree) the record ends at one node, whose label is
  //! the prediction; exactValues (when given) are the record's numbers in double for the predicates.
  double classifyRecord(short& status, int32_t classIndex, const float* values, bool usePredicate,
                        const VEKDTreeFeatureArray* features, FeatureDOMList* names, bool updateCounts,
                        const char* valid, const VEKDOMDocument* document, TreeRecordResult* result,
                        bool deferDistributions = false, const double* exactValues = nullptr);
  //! Adds the distributions of every node's children to its own, from the leaves up: after records
  //! were classified with deferDistributions, each node then counts every record that passed it.
  void gatherDistributions();

  // ---- passes over the tree, called on the root -------------------------------------------------
  //! A node one of whose children has all its records loses its children and is relabelled.
  void collapseTrivialSplits();
  //! A categorical split whose set holds more than half of the categories takes the complement,
  //! and the children change places.
  void invertLargeSetSplits(const VEKDTreeFeatureArray& features);
  //! Every inner node's split becomes its test.
  void setTestsFromSplits();
  //! Every inner node with a test gets a split copied from it (measure 0).
  void createSplitsFromTests();
  //! Adds the set of every categorical split to its attribute's list once.
  void collectCategoricalSets(TreeCategoricalSets& tables);
  //! The number of categorical splits per attribute (featureCount entries) of the tree.
  std::vector<int32_t> categoricalSetCounts(int32_t featureCount);
  //! Cost-based pruning in the kernel's pruning mode (0 full, 1 partial, 2 both).
  void pruneByDescriptionLength(const int32_t* setCounts);
  //! The full pruning: the subtree's cost; nodes cheaper as leaves get prunedByAlgorithm.
  float pruneMDLFull(const int32_t* setCounts);
  //! The partial pruning: pruningCost, prunedByAlgorithm or one child prunedAway.
  void pruneMDLPartial(const int32_t* setCounts);
  //! The partial pruning without the choice of a leaf.
  void pruneMDLPartialNoLeaf(const int32_t* setCounts);
  //! Children marked prunedAway become leaves labelled like their parent.
  void applyPrunedChildren();
  //! Nodes with fewer records than the prune size become leaves.
  void pruneBySize();
  //! Nodes at the prune depth become leaves.
  void pruneByDepth();
  //! Nodes whose label class reaches the accuracy become leaves (categorical class).
  void pruneByAccuracy();

  //! When the run keeps distributions: per row (all records, then each class) one distribution per
  //! field of the features (categorical over its categories, continuous over its range in 10
  //! intervals); false, with this node's distributions deleted, once the memory warning fires.
  bool buildDistributions(const VEKDTreeFeatureArray& features);
  //! A numeric value's bucket as a distribution found it, kept while a record descends: the nodes
  //! on its way share their bounds, so the bucket is found once instead of twice per node.
  struct FoundBucket {
    const VEKDTreeContDistribution* by = nullptr;
    int32_t bucket = 0;
  };
  //! Counts a record into the distributions of all records and of its class. found (null, or one
  //! entry per field, cleared for each new record) keeps the buckets found for the next nodes.
  void updateDistributions(const VEKDTreeFeatureArray& features, const float* values,
                           FoundBucket* found = nullptr);

  // ---- fields -----------------------------------------------------------------------------------
  //! The training children (each also in _children); null for a leaf.
  TreeNode** _childrenT = nullptr;
  //! The training parent; null at the root.
  TreeNode* parentT = nullptr;
  //! The subtree's cost in the partial pruning.
  float pruningCost = 0.0f;
  //! The run's settings.
  TreeKernelGlobal* kernelGlobal;

private:
  // copyModelTree (taken null) or takeModelTree (taken the model node itself).
  static TreeNode* fromModelTree(const VEKDTreeNodeCl& model, VEKDTreeNodeCl* taken, TreeKernelGlobal* global);
  bool isCategoricalClass() const;
  // Cost of classifying j as i (unit costs without a matrix).
  double cost(int32_t j, int32_t i) const;
  float leafMarkerCost() const;
  float innerNodeCost(const int32_t* setCounts);
  float errorCost(float asLabel) const;
  float leafCost() const { return leafMarkerCost() + errorCost(label); }
  float parentErrorCost() const { return errorCost(parentT ? parentT->label : 0.0f); }
  // What a record's descent gathers: the class counts of the leaves reached, the prediction, the
  // buckets of its numeric values.
  struct Descent {
    std::vector<double> reached;
    float predicted = 3.4028235e38f;
    std::vector<FoundBucket> found;
    // Whether only the deepest node with distributions that the record reaches with its full weight
    // counts it (the nodes on the way above it get it from gatherDistributions).
    bool defer = false;
    TreeNode* deepest = nullptr;
    // The record's numbers in double for kept predicates; null: the single-precision values serve.
    const double* exact = nullptr;
  };
  // One step of a record's descent (classifyRecord).
  void descend(const float* values, int32_t classIndex, double weight, bool usePredicate,
               const VEKDTreeFeatureArray* features, FeatureDOMList* names, bool updateCounts, const char* valid,
               const VEKDOMDocument* document, Descent& walk);
  // The partial pruning, with or without the choice of a leaf.
  void prunePartially(const int32_t* setCounts, bool leafChoice);
  // Marks the inner nodes that cut selects (and not their subtrees) prunedByAlgorithm.
  template <class Cut>
  void pruneWhere(const Cut& cut);
  // Whether the split is also the test (then they are one object).
  bool testIsSplit();
};
