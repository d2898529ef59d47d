// ListClassifier and ListSplitClassifier: the attribute lists of a build, read from the training data
// in memory-sized batches, and the level-wise growing loop over them: every node of a level that may
// be split gets an evaluator, every attribute is fed to the evaluators of the level in one pass, and
// the classifier divides the lists between the children of the nodes split.
#pragma once

#include <cstdint>
#include <memory>

#include "common/message.h"
#include "kernels/tree/attribute_list.h"
#include "kernels/tree/base_classifier.h"

//! A level of the tree: the nodes grown together.
using TreeLevel = VEKDTreeArray<TreeNode*>;

class ListClassifier : public BaseClassifier {
public:
  ListClassifier(short& status, TreeKernelGlobal* global);
  //! Deletes the lists still held.
  ~ListClassifier() override;

  //! One list per input attribute plus a spare null entry; owned until handed to the root.
  AttributeList** attributeLists = nullptr;
  int32_t listCount = 0;
  //! Attributes evaluated in the first and second sweep of a level (all in the second).
  std::unique_ptr<char[]> evaluateFirst, evaluateSecond, splitMarks;

protected:
  short createLists(float sampleFraction) override;
  //! Deletes the first inputs lists and the array.
  void deleteLists();
};

class ListSplitClassifier : public ListClassifier {
public:
  using ListClassifier::ListClassifier;

  void releaseTrainingData() override;

protected:
  short growTree() override;
  short prepareLists() override;
  //! Prepares the root's lists once the root exists.
  virtual short initializeLists() = 0;
  //! Gives a node to be split its evaluator tables.
  virtual void createEvaluator(TreeNode* node) = 0;
  //! Decides the nodes of the level to split and evaluates every attribute for them.
  virtual short evaluateLevel(TreeLevel& level);
  //! Divides the lists of the level's nodes between their children.
  virtual short splitLevel(int32_t levelNumber, TreeLevel& level) = 0;
  //! Feeds each node's records of one attribute to its evaluator.
  virtual short scanAttribute(const VEKDTreeFeature& feature, TreeLevel& level) = 0;
  //! begin, scan and end one attribute for every node of the level.
  virtual short evaluateAttribute(int32_t attribute, TreeLevel& level);

  //! Starts counting the records a level reads: each attribute list of its nodes with an evaluator,
  //! passes times (an evaluation and a split, or a split alone).
  void beginLevelWork(const TreeLevel& level, int32_t passes);
  //! Counts one record read from a list while a level grows; every so often the cheap status check
  //! with the level's fraction done: 0, or -2 after 8667 (a cancel request, or no message facility).
  short countLevelRecord() {
    ++levelDone;
    return levelPoll.due() ? pollLevel() : 0;
  }
  //! The status check of a step over one node of a growing level (its evaluator, its split search,
  //! its lists made or freed): the deep levels of a large tree have tens of thousands of nodes, whose
  //! steps take longer than their records. 0, or -2 after 8667.
  short countLevelNode() { return pollLevel(); }

private:
  short pollLevel();
  //! The status row of grown levels (message 8632), more when a next level follows: 0, or -2 after
  //! 8667.
  short reportLevelsGrown(int32_t grown, bool more);

  VEKStatusPoll levelPoll;
  int64_t levelWork = 0; // records the level reads in all; 0 while unknown
  int64_t levelDone = 0;
};
