// VEKDTreeNodeCl, one node of a decision-tree model: a leaf with a label and class counts, or an
// inner node whose test condition (or, in a tree read from another tool's document, whose kept
// predicate element) sends a record to one of its two children. Every node owns its children. The
// node counts its nodes and leaves, computes its error, marks the features its tests use, lists
// itself in the tree text file and as rules, and reads and writes itself as a PMML Node.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kernels/tree/distribution.h"
#include "kernels/tree/feature.h"
#include "kernels/tree/test_condition.h"
#include "kernels/tree/tree_array.h"
#include "kernels/tree/tree_global.h"
#include "kernels/tree/tree_predicate.h"
#include "results/model/dom_document.h"

class VEKDTreeClassifier;
class VEKUXMLostream;

//! The feature array of a model.
using VEKDTreeFeatureArray = VEKDTreeArray<VEKDTreeFeature*>;

class VEKDTreeNodeCl {
public:
  //! Deepest node a document may give: deeper trees are refused, so that no walk over a tree runs
  //! out of stack.
  static constexpr int32_t maxDepth = 1000;

  //! A leaf with two empty child slots and zeroed per-class arrays.
  VEKDTreeNodeCl(int numberOfClasses, int classFieldIndex, VEKDTreeGlobal* global);
  //! Deletes the children, the test, the distributions and the per-class arrays.
  virtual ~VEKDTreeNodeCl();
  VEKDTreeNodeCl(const VEKDTreeNodeCl&) = delete;
  VEKDTreeNodeCl& operator=(const VEKDTreeNodeCl&) = delete;

  //! Deletes every child and the child array; the node becomes a leaf without slots.
  void deleteChildren();
  //! Deletes the test condition; the child array stays.
  virtual void deleteSolution();
  //! Deletes the field distributions.
  void deleteDistr();

  //! Leaves below the node (1 for a node without a child array).
  int countLeaves() const;
  //! Inner nodes at and below the node (0 for a node without a child array).
  int countNodes() const;
  //! Misclassified records (categorical class) or the squared error (numeric class).
  long double nodeError() const;
  //! Sets the flag of every feature tested at or below the node (pruned subtrees excluded).
  void markTestedFeatures(char* flags) const;

  //! The node blocks of the tree text file, this node first.
  virtual void print(const VEKDTreeFeatureArray& features, std::ostream& out) const;
  //! The rules of the leaves at or below the node.
  virtual void printRules(const VEKDTreeFeatureArray& features, std::ostream& out) const;
  //! The conditions on the path to the node, the root's first.
  void printRuleConditions(std::ostream& out, bool onFirstChildPath) const;

  //! The leaf a record reaches through the tests of the model's own tree: values holds one value
  //! per feature (the category index for a categorical feature). A node without a test ends the way.
  const VEKDTreeNodeCl* route(const float* values) const;
  //! The node a record reaches through the kept predicates of a foreign tree: true goes to child 0,
  //! false to child 1, unknown (or false where there is no child 1) ends the way at the node.
  template <class Simple>
  const VEKDTreeNodeCl* routeByPredicates(int versionCode, Simple& simple) const;

  // ---- PMML reading (the reader's step list is VEKDTreeClassifier::readTreeXML) -----------------
  short readNodeXML(DOM_Node element, DOM_Node firstChildNode, VEKDTreeFeatureArray& features, int readTest,
                    int continuation, int foreign, const VEKDOMDocument& doc, int& hasScoreDistributions);
  short readScoreDistributionXML(DOM_Node firstScoreDistribution, const VEKDTreeHashTable& classTable,
                                 const VEKDOMDocument& doc);
  void setDistributionFromScore(int32_t scoreIndex);
  //! The counts of a continuation node: its parent's minus those of the parent's first child, or
  //! (asParent) its parent's.
  void setDistributionFromParent(bool asParent = false);
  short readPredicateXML(DOM_Node childElement, VEKDTreeFeatureArray& features, const VEKDOMDocument& doc);
  short findPredicateXML(DOM_Node childElement, VEKDTreeFeatureArray& features);

  // ---- PMML writing -----------------------------------------------------------------------------
  short writeNodeXML(VEKUXMLostream& out, int isFirstChild, int insidePruned, const char* nodeId,
                     const VEKDTreeClassifier& classifier) const;
  short writeModelStatsXML(VEKUXMLostream& out, const VEKDTreeClassifier& classifier) const;

  // ---- fields -----------------------------------------------------------------------------------
  //! Number of child slots; 0 for a leaf whose children were deleted or that was read as a leaf.
  int32_t _numChildren = 2;
  //! The children (owned with them); null for a leaf.
  VEKDTreeNodeCl** _children = nullptr;
  //! The parent; null at the root.
  VEKDTreeNodeCl* parent = nullptr;
  //! Records of each class counted in the current run.
  int32_t* classCounts = nullptr;
  //! The model's counts: counted while growing, or read from a document, which may state a count
  //! that is not whole (a weighted one): the shares a confidence is made of come from these.
  double* secondClassCounts = nullptr;
  //! Set for a class when a record of it was counted while growing or the class was read.
  char* classPresent = nullptr;
  //! The predicted class index (categorical class) or value (numeric class).
  float label = 0.0f;
  int32_t depth = 0;
  //! Records of the current run that reached the node.
  int32_t recordCount = 0;
  double sumOfSquares = 0.0;
  double sumOfValues = 0.0;
  //! Below a node that pruning turned into a leaf: not listed.
  char prunedAway = 0;
  //! The kept predicate of a foreign tree that decides between the children.
  DOM_Node predicate = nullptr;
  //! The test that decides between the children (owned).
  VEKDTreeTestCondition* test = nullptr;
  int32_t numberOfClasses;
  //! The class feature's position in the feature array.
  int32_t classFieldIndex;
  //! Records routed through the node while classifying.
  int32_t points = 0;
  //! Pruning turned this node into a leaf; its subtree is kept.
  char prunedByAlgorithm = 0;
  //! Rows 0 (all records) to number of classes (class k in row k + 1), each with classFieldIndex + 1
  //! distributions (owned); null when the node has none.
  VEKDTreeDistribution*** fieldDistributions = nullptr;
  //! The run's settings (not owned).
  VEKDTreeGlobal* global;

private:
  // The class label of a label value (categorical class), "" when the table has no such index.
  const char* classLabel(const VEKDTreeFeatureArray& features, float value) const;
  short writeNodePartitionXML(VEKUXMLostream& out, const char* nodeId, const VEKDTreeClassifier& classifier) const;
  short writePredicateXML(VEKUXMLostream& out, const VEKDTreeClassifier& classifier) const;
  short writeScoreDistributionXML(VEKUXMLostream& out, const VEKDTreeClassifier& classifier) const;
  void makeChildren();
};

template <class Simple>
const VEKDTreeNodeCl* VEKDTreeNodeCl::routeByPredicates(int versionCode, Simple& simple) const {
  const VEKDTreeNodeCl* node = this;
  while (node->_children && node->_numChildren >= 2) {
    const int v = node->predicate ? vekTreeEvaluatePredicate(node->predicate, versionCode, simple) : vekPredicateUnknown;
    const VEKDTreeNodeCl* next = v == vekPredicateUnknown ? nullptr : node->_children[v == vekPredicateTrue ? 0 : 1];
    if (!next)
      break;
    node = next;
  }
  return node;
}
