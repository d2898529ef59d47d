// SPRINTClassifier, the classifier the entry points create: it grows a binary tree from attribute
// lists, never holding a training record whole. Once a node's best split is known the records of the
// split attribute are divided between the children, the record ids of the smaller child go into a
// probe, and every other list of the node is divided by asking the probe. Lists are kept per node,
// or, with lists on disk, shared by all nodes of a level: two list sets of two sides each, a level
// reading one set and writing its children into the other. The unified mode evaluates the children
// while their lists are written; the depth-first mode grows one node at a time.
#pragma once

#include <memory>
#include <vector>

#include "kernels/tree/list_classifier.h"
#include "kernels/tree/probe.h"

class SPRINTEvaluator;

class SPRINTClassifier : public ListSplitClassifier {
public:
  //! The list classifier, then the list storage and growing order of the run.
  SPRINTClassifier(short& status, TreeKernelGlobal* global);
  ~SPRINTClassifier() override;

  void releaseTrainingData() override;
  void releaseNodeData(TreeNode* node) override;

  //! Makes the shared list sets once the root holds the lists (nothing with lists per node): 0, or
  //! -2 after 1003 (no memory) or a list's own message.
  short setUpLists();
  //! Gives the children of a split node their evaluators: the number of children given one.
  int32_t initChildren(short& status, TreeNode* node);
  //! Divides every list of node but the split attribute's by the probe: 0, 1 (node made a leaf) or
  //! negative.
  short splitRemainingAttributes(TreeNode* node, Probe& probe);
  //! Releases the node's lists (shared lists in depth-first growing: its records at their ends).
  void freeNodeLists(TreeNode* node);
  //! The probe for a side of count records.
  Probe* makeProbe(int32_t count);
  //! Grows one node at a time, the last child found first: 0 or -2.
  short growDepthFirst();

  //! Each node holds lists of its own (lists in memory, or "-multiple").
  bool keepsListsPerNode() const { return listsPerNode != 0; }
  //! The shared list sets exist.
  bool sharedListsMade() const { return !listSets[0][0].empty(); }
  //! Children are still evaluated while their lists are written.
  bool isUnified() const { return unified != 0; }

protected:
  short growTree() override;
  short initializeLists() override;
  void createEvaluator(TreeNode* node) override;
  short evaluateLevel(TreeLevel& level) override;
  short splitLevel(int32_t levelNumber, TreeLevel& level) override;
  short scanAttribute(const VEKDTreeFeature& feature, TreeLevel& level) override;
  //! Divides the node's list of its split attribute between the children and fills the probe: 0,
  //! 1 when the node has no evaluator or split, or negative after a message.
  virtual short trialSplit(TreeNode* node, Probe*& probe);

private:
  // A walk over the node's records of an attribute, standing at the node's first record: the shared
  // reader of the node's side, or a new walk (kept in owned) over the node's own list. Null with
  // status -2 after a message when it cannot be positioned or the list is missing.
  AttributeListIterator* nodeReader(short& status, SPRINTEvaluator& evaluator, int32_t attribute,
                                    std::unique_ptr<AttributeListIterator>& owned);
  // Makes the children's lists of the attribute ready for writing (made when missing with lists per
  // node), records where each child's records start, and in unified mode begins the attribute for
  // the children. targets gets each child's list (null for a child without evaluator). 0 or negative.
  short prepareChildLists(TreeNode* node, int32_t attribute, AttributeList* targets[2]);
  // Ends the attribute for the children in unified mode; with lists per node the node's list of the
  // attribute has been divided and goes. 0, or below 0 when a child's subset search was stopped.
  short finishAttribute(TreeNode* node, int32_t attribute);
  // Deletes the readers and the four shared arrays with their lists.
  void deleteSharedLists();

  uint8_t listsPerNode = 1;
  uint8_t unified = 0;
  uint8_t depthFirst = 0;
  uint8_t firstLevel = 1;
  // Per attribute: [set][side]. Set 0 holds the nodes of even depth, set 1 those of odd depth; child
  // 0 of every node writes side 0, child 1 side 1. The lists belong to these arrays.
  std::vector<AttributeList*> listSets[2][2];
  // Per attribute, the readers of side 0 and side 1 of the set the level reads.
  std::vector<std::unique_ptr<AttributeListIterator>> setReaders[2];
};
