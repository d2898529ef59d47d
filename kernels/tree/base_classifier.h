// BaseClassifier, the decision-tree model made into a tree-growing classifier: it reads the run's
// settings, decides whether the training lists fit in memory, runs the phases initialize, build,
// prune and classify that the entry points call in that order, turns a model read from a document
// into a tree that classifies records, and sizes the node distributions. The attribute lists and
// the growing loop come from ListClassifier, the way lists are split from SPRINTClassifier.
#pragma once

#include <cstdint>
#include <vector>

#include "kernels/tree/tree_classifier.h"
#include "kernels/tree/tree_kernel_global.h"
#include "kernels/tree/training_node.h"

class VEKDValueMapping;

class BaseClassifier : public VEKDTreeClassifier {
public:
  //! Reads the settings of the run (or takes the scoring settings when the global scores rows) and
  //! decides where the lists go. status 0 or negative.
  BaseClassifier(short& status, TreeKernelGlobal* global);
  //! Deletes the training tree (which is also the model tree once grown or prepared).
  ~BaseClassifier() override;

  //! Reads the training data into attribute lists and makes the cost matrices (nothing in a test
  //! run). 0 or negative.
  short initialize();
  //! Grows the tree from the lists. 0, or negative when the phase could not start or growing failed.
  short build();
  //! Cost-based pruning, then pruning by size, depth and accuracy. 0 or -2 (cancel).
  short pruneTree();
  //! Makes the training tree from the model tree read from a document. 0.
  short prepareTree4Classify();
  //! Classifies every record of the data input and counts the result. 0 or negative.
  virtual short classifyData(int testFlag);
  //! Classifies the current record of a tree model handle: 0, 1 (not classified) or negative.
  virtual short classifyRecord(const VEKArray<VEKField*>& fields, TreeRecordResult& result,
                               const VEKDOMDocument* document);
  //! Frees what growing needed; only the tree stays.
  virtual void releaseTrainingData();
  //! Frees a node's growing data; a node not properly split becomes a leaf.
  virtual void releaseNodeData(TreeNode* node);

  //! The cost-based pruning pass.
  void pruneByMDL();
  //! Raises the costs of rare classes or takes the error weights (once the root's counts are
  //! known). The status of reading the weights.
  short adjustCostsForSkewedData();
  //! Normalises the cost matrix.
  void normalizeCostMatrix();
  //! Clears flag and warns (8455) when the node distributions would exceed threshold values.
  void checkDistributionSize(int32_t& flag, int32_t threshold);
  //! Builds the node distributions when they are wanted. 0.
  short computeDistributions();
  //! The class index of a class text, -1 when unknown or the class is numeric.
  int32_t classLabelIndex(const char* label) const;

  //! The run (not owned).
  TreeKernelGlobal* kernelGlobal;
  //! The tree grown or classified (owned).
  TreeNode* trainingRoot = nullptr;
  //! The error weights of the run's parameters (not owned; may be null).
  const VEKDValueMapping* errorWeights = nullptr;

protected:
  //! The sample fraction of the run: the -S fraction, else 1.
  float sampleFraction() const;
  //! Reads the training data into the lists (ListClassifier).
  virtual short createLists(float sampleFraction) = 0;
  //! Marks every class of the root present and prepares the lists (ListClassifier).
  virtual short prepareLists() = 0;
  //! Grows the tree (ListSplitClassifier, SPRINTClassifier).
  virtual short growTree() = 0;

private:
  // Resolves the confidence class of the run (cleared for a numeric class or an unknown label).
  void resolveConfidenceClass();

  // The values and valid flags of the row being classified, kept from row to row.
  std::vector<float> rowValues;
  std::vector<char> rowValid;
  //! A foreign tree's row numbers as the fields hold them (double), for its predicates.
  std::vector<double> rowExact;
};
