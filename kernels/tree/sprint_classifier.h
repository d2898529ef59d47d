// SPRINTClassifier, the classifier the entry points create: it grows a binary tree from attribute
// lists kept per node, never holding a training record whole. Once a node's best split is known the
// records of the split attribute are divided between the children, the record ids of the smaller
// child go into a probe, and every other list of the node is divided by asking the probe. Lists
// shared by the nodes of a level (lists on disk), the unified evaluation and depth-first growing are
// not offered: a run that asks for them ends with 8429.
#pragma once

#include "kernels/tree/list_classifier.h"
#include "kernels/tree/probe.h"

class SPRINTClassifier : public ListSplitClassifier {
public:
  //! The list classifier, then the list storage of the run; -2 after 8429 when the run asks for
  //! shared lists, unified evaluation or depth-first growing.
  SPRINTClassifier(short& status, TreeKernelGlobal* global);
  ~SPRINTClassifier() override;

  void releaseNodeData(TreeNode* node) override;

  //! Gives the children of a split node their evaluators: the number of children given one.
  int32_t initChildren(short& status, TreeNode* node);
  //! Divides every list of node but the split attribute's by the probe: 0, 1 (node made a leaf) or
  //! negative.
  short splitRemainingAttributes(TreeNode* node, Probe& probe);
  //! Releases the node's lists.
  void freeNodeLists(TreeNode* node);
  //! The probe for a side of count records.
  Probe* makeProbe(int32_t count);

protected:
  short initializeLists() override;
  void createEvaluator(TreeNode* node) override;
  short splitLevel(int32_t levelNumber, TreeLevel& level) override;
  short scanAttribute(const VEKDTreeFeature& feature, TreeLevel& level) override;
  //! Divides the node's list of its split attribute between the children and fills the probe.
  virtual short trialSplit(TreeNode* node, Probe*& probe);

private:
  uint8_t listsPerNode = 1;
};
