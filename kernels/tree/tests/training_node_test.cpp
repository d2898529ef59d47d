// The training node: when a node stops splitting, labels by cost, children and levels with their
// memory, the passes after growing (trivial splits, large category sets), the cost-based pruning
// modes and their tie order on hand-built trees, pruning by size, depth and accuracy, the
// classification of records with a missing split value, and simple predicates of other tools' trees.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/test_support.h"
#include "kernels/tree/training_node.h"
#include "kernels/tree/tests/tree_model_support.h"
#include "kernels/tree/tree_dom.h"

namespace {

// A tree run of two classes (or a numeric class) with unit costs.
class TrainingNodeTest : public MessageInstanceTest {
protected:
  void SetUp() override {
    MessageInstanceTest::SetUp();
    global.classCount = 2;
    x = vekTreeNewFeature(IString("x"), 0);
    x->setFeatureNumber(0);
    x->setSecondFeatureNumber(0);
  }

  // A node holding class counts (categorical class) at a depth below parent.
  TreeNode* node(std::vector<int32_t> counts, TreeNode* parent = nullptr) {
    auto* n = new TreeNode(static_cast<int>(counts.size()), 1, &global);
    for (size_t k = 0; k < counts.size(); ++k)
      for (int32_t i = 0; i < counts[k]; ++i)
        n->addClassValue(float(k));
    n->parentT = parent;
    n->parent = parent;
    n->depth = parent ? parent->depth + 1 : 0;
    n->label = n->computeLabel();
    return n;
  }
  // Makes two children of the given counts under parent, split on x at 1.5.
  void split(TreeNode* parent, std::vector<int32_t> first, std::vector<int32_t> second) {
    parent->setSplit(new TreeNodeSplit(*x, 1.5f, 0.0));
    parent->_numChildren = 2;
    parent->_childrenT = new TreeNode*[2];
    parent->_children = new VEKDTreeNodeCl*[2];
    global.chargeMemory(8);
    parent->_childrenT[0] = node(first, parent);
    parent->_childrenT[1] = node(second, parent);
    parent->_children[0] = parent->_childrenT[0];
    parent->_children[1] = parent->_childrenT[1];
  }

  TreeKernelGlobal global;
  std::unique_ptr<VEKDTreeFeature> x;
};

TEST_F(TrainingNodeTest, WhenANodeIsNotSplit) {
  struct Case {
    const char* why;
    std::vector<int32_t> counts;
    int32_t depth, growthDepth, parentRecords;
    float purity;
    bool splits;
  };
  const Case cases[] = {
      {"six mixed records", {3, 3}, 0, INT32_MAX, -1, 1.0f, true},
      {"four records, growth size 5", {2, 2}, 0, INT32_MAX, -1, 1.0f, false},
      {"depth + 1 is the growth depth", {3, 3}, 3, 4, -1, 1.0f, false},
      {"depth + 2 is the growth depth", {3, 3}, 3, 5, -1, 1.0f, true},
      {"the parent's record count", {3, 3}, 1, INT32_MAX, 6, 1.0f, false},
      {"pure", {6, 0}, 0, INT32_MAX, -1, 1.0f, false},
      {"label share at the purity", {4, 2}, 0, INT32_MAX, -1, 0.6f, false},
      {"label share below the purity", {4, 3}, 0, INT32_MAX, -1, 0.6f, true},
  };
  for (const Case& c : cases) {
    global.growthDepth = c.growthDepth;
    global.growthPurity = c.purity;
    std::unique_ptr<TreeNode> parent(c.parentRecords > 0 ? node({c.parentRecords, 0}) : nullptr);
    std::unique_ptr<TreeNode> n(node(c.counts, parent.get()));
    n->depth = c.depth;
    n->setSplit(new TreeNodeSplit(*x, 1.5f, 0.0));
    EXPECT_EQ(n->shouldSplit() != nullptr, c.splits) << c.why;
    EXPECT_EQ(n->getSplit() != nullptr, c.splits) << c.why;
  }
  global.growthDepth = INT32_MAX;
  global.growthPurity = 1.0f;
  global.stopTest = 1;
  std::unique_ptr<TreeNode> stopped(node({3, 3}));
  EXPECT_EQ(stopped->shouldSplit(), nullptr);
}

TEST_F(TrainingNodeTest, LabelIsTheCheapestClass) {
  std::unique_ptr<TreeNode> n(node({3, 5}));
  EXPECT_EQ(n->computeLabel(), 1.0f);
  std::unique_ptr<TreeNode> even(node({2, 2}));
  EXPECT_EQ(even->computeLabel(), 0.0f); // the first of equal costs
  const double costs[2][2] = {{0.0, 10.0}, {1.0, 0.0}}; // a class-0 record called 1 costs 10
  const double* rows[2] = {costs[0], costs[1]};
  global.setCostMatrices(new VEKDTreeMatrix(2, 2, rows), nullptr);
  EXPECT_EQ(n->computeLabel(), 0.0f); // 5 x 1 against 3 x 10

  global.regression = 1;
  TreeNode numeric(1, 1, &global);
  EXPECT_EQ(numeric.computeLabel(), 0.0f);
  numeric.addClassValue(2.0f);
  numeric.addClassValue(5.0f);
  EXPECT_EQ(numeric.computeLabel(), 3.5f);
  EXPECT_EQ(numeric.sumOfSquares, 29.0);
}

TEST_F(TrainingNodeTest, ChildrenLevelsAndTheirMemory) {
  const int64_t before = global.memoryInUse;
  {
    std::unique_ptr<TreeNode> root(node({3, 4}));
    EXPECT_EQ(global.memoryInUse - before, TreeNode::nodeBytes(2));
    EXPECT_EQ(root->createChildren(), -3); // no split
    root.reset(node({3, 4}));
    root->setSplit(new TreeNodeSplit(*x, 1.5f, 0.0));
    VEKDTreeArray<TreeNode*> level(nullptr, 0);
    ASSERT_EQ(root->collectLevel(0, level), 0);
    ASSERT_EQ(level.size(), 2);
    EXPECT_EQ(level[0], root->_childrenT[0]);
    EXPECT_EQ(level[1]->depth, 1);
    EXPECT_EQ(level[1]->label, 1.0f);
    EXPECT_EQ(level[1]->parentT, root.get());
    EXPECT_EQ(global.memoryInUse - before, 3 * TreeNode::nodeBytes(2) + 8);
    EXPECT_EQ(root->childForValue(1.0f), level[0]);
    EXPECT_EQ(root->childForValue(1.5f), level[1]); // a value at the threshold goes to child 1
    EXPECT_EQ(root->splitAttribute(), 0);

    // Leaves above the level stay; a leaf below it is an inconsistent tree.
    VEKDTreeArray<TreeNode*> none(nullptr, 0);
    EXPECT_EQ(root->collectLevel(2, none), 0);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(root->collectLevel(0, none), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8420);
  }
  EXPECT_EQ(global.memoryInUse, before);
}

TEST_F(TrainingNodeTest, TrivialSplitsCollapse) {
  std::unique_ptr<TreeNode> root(node({2, 5}));
  split(root.get(), {2, 5}, {0, 0});
  root->label = 0.0f; // relabelled when the split goes
  root->collapseTrivialSplits();
  EXPECT_EQ(root->_childrenT, nullptr);
  EXPECT_EQ(root->getSplit(), nullptr);
  EXPECT_EQ(root->label, 1.0f);

  std::unique_ptr<TreeNode> kept(node({3, 5}));
  split(kept.get(), {3, 1}, {0, 4});
  kept->collapseTrivialSplits();
  EXPECT_NE(kept->_childrenT, nullptr);
}

TEST_F(TrainingNodeTest, LargeCategorySetsAreInverted) {
  auto colour = vekTreeNewFeature(IString("colour"), 1);
  colour->setFeatureNumber(0);
  for (int k = 0; k < 10; ++k)
    static_cast<VEKDTreeCategFtr&>(*colour).categoryTable().convert(("c" + std::to_string(k)).c_str(), false);
  VEKDTreeFeatureArray features(nullptr, 1);
  features.append(colour.get());
  for (int32_t size : {6, 5}) {
    std::unique_ptr<TreeNode> root(node({5, 5}));
    split(root.get(), {4, 1}, {1, 4});
    std::vector<int32_t> members;
    for (int32_t k = 0; k < size; ++k)
      members.push_back(k * 3 % 10);
    root->setSplit(new TreeNodeSplit(*colour, VEKDTreeSet(size, members.data()), -0.1));
    TreeNode* first = root->_childrenT[0];
    root->invertLargeSetSplits(features);
    const VEKDTreeSet* set = root->getSplit()->set();
    if (size == 6) {
      ASSERT_EQ(set->size(), 4); // 10 - 6 < 6
      for (int32_t k : {1, 4, 7, 8}) // the set was 0, 3, 6, 9, 2, 5
        EXPECT_TRUE(set->present(k)) << k;
      EXPECT_EQ(root->_childrenT[1], first);
      EXPECT_EQ(root->_children[1], first);
      EXPECT_EQ(root->getSplit()->measure, -0.1);
    } else {
      EXPECT_EQ(set->size(), 5); // exactly half is kept
      EXPECT_EQ(root->_childrenT[0], first);
    }
  }
}

TEST_F(TrainingNodeTest, FullDescriptionLengthPruning) {
  global.pruningMode = 0;
  const int32_t setCounts[] = {0, 0};
  // Leaves cost 1 + errors, the split 1 + 1: (9,1)/(1,9) keeps its split (6 < 11).
  std::unique_ptr<TreeNode> good(node({10, 10}));
  split(good.get(), {9, 1}, {1, 9});
  EXPECT_FLOAT_EQ(good->pruneMDLFull(setCounts), 6.0f);
  EXPECT_EQ(good->prunedByAlgorithm, 0);
  // (6,4)/(4,6): 2 + 5 + 5 = 12 is not below 11.
  std::unique_ptr<TreeNode> poor(node({10, 10}));
  split(poor.get(), {6, 4}, {4, 6});
  EXPECT_FLOAT_EQ(poor->pruneMDLFull(setCounts), 11.0f);
  EXPECT_EQ(poor->prunedByAlgorithm, 1);
  // A prune factor of 0 makes every error enormous: nothing is cut.
  global.pruneFactor = 0.0;
  std::unique_ptr<TreeNode> again(node({10, 10}));
  split(again.get(), {6, 4}, {4, 6});
  again->pruneMDLFull(setCounts);
  EXPECT_EQ(again->prunedByAlgorithm, 0);
}

TEST_F(TrainingNodeTest, PartialPruningTieOrder) {
  const int32_t setCounts[] = {0, 0};
  global.pruningMode = 1; // leaves 2 + errors, the split 2 + 1
  {
    // K1 = 3 + 3 + 1 (child 0 as a leaf of the parent's label) is the cheapest: child 0 goes.
    std::unique_ptr<TreeNode> root(node({10, 10}));
    split(root.get(), {9, 1}, {1, 9});
    root->pruneByDescriptionLength(setCounts);
    EXPECT_FLOAT_EQ(root->pruningCost, 7.0f);
    EXPECT_EQ(root->prunedByAlgorithm, 0);
    EXPECT_EQ(root->_childrenT[0]->prunedByAlgorithm, 1);
    EXPECT_EQ(root->_childrenT[0]->prunedAway, 0);
    EXPECT_EQ(root->_childrenT[0]->label, 0.0f);
    EXPECT_EQ(root->_childrenT[1]->prunedByAlgorithm, 0);
  }
  {
    // The leaf (2 + 5) and dropping child 0 (3 + (2 + 1) + 1) cost the same: the leaf wins.
    std::unique_ptr<TreeNode> root(node({6, 5}));
    split(root.get(), {5, 1}, {1, 4});
    root->pruneMDLPartial(setCounts);
    EXPECT_FLOAT_EQ(root->pruningCost, 7.0f);
    EXPECT_EQ(root->prunedByAlgorithm, 1);
    EXPECT_EQ(root->_childrenT[0]->prunedAway, 0);
  }
  {
    // Without the leaf choice, both children labelled like the parent make K1 = K0 = B: child 0
    // goes before child 1, and dropping a child before keeping both.
    global.pruningMode = 3;
    std::unique_ptr<TreeNode> root(node({10, 2}));
    split(root.get(), {5, 1}, {5, 1});
    root->pruneMDLPartialNoLeaf(setCounts);
    EXPECT_EQ(root->_childrenT[0]->prunedAway, 1);
    EXPECT_EQ(root->_childrenT[1]->prunedAway, 0);
    EXPECT_FLOAT_EQ(root->pruningCost, float(std::log(3.0)) + 1.0f + 2.0f);
  }
}

TEST_F(TrainingNodeTest, BothModesRunFullPruningFirst) {
  const int32_t setCounts[] = {0, 0};
  global.pruningMode = 2;
  std::unique_ptr<TreeNode> root(node({6, 5}));
  split(root.get(), {5, 1}, {1, 4});
  root->pruneByDescriptionLength(setCounts); // full: 2 + 2 + 2 is not below 1 + 5
  EXPECT_EQ(root->prunedByAlgorithm, 1);
  EXPECT_EQ(root->_childrenT[0]->prunedByAlgorithm, 0);
  EXPECT_EQ(root->_childrenT[0]->prunedAway, 0);

  // Full pruning keeps (9,1)/(1,9); the partial pass then finds that child 0, labelled like its
  // parent, costs as much dropped (ln 3 + 1 + 1 + 1) as kept: dropping it wins the tie.
  global.pruningMode = 2;
  std::unique_ptr<TreeNode> kept(node({10, 10}));
  split(kept.get(), {9, 1}, {1, 9});
  kept->pruneByDescriptionLength(setCounts);
  EXPECT_EQ(global.pruningMode, 3);
  EXPECT_EQ(kept->prunedByAlgorithm, 0);
  EXPECT_EQ(kept->_childrenT[0]->prunedByAlgorithm, 1);
  EXPECT_EQ(kept->_childrenT[0]->label, 0.0f);
  EXPECT_EQ(kept->_childrenT[1]->prunedByAlgorithm, 0);
}

TEST_F(TrainingNodeTest, PruningBySizeDepthAndAccuracy) {
  // root (10,10) -> (9,1) [(9,0), (0,1)] and (1,9) [(1,0), (0,9)]
  auto build = [this]() {
    TreeNode* root = node({10, 10});
    split(root, {9, 1}, {1, 9});
    split(root->_childrenT[0], {9, 0}, {0, 1});
    split(root->_childrenT[1], {1, 0}, {0, 9});
    return std::unique_ptr<TreeNode>(root);
  };
  auto marks = [](TreeNode& root) {
    return std::vector<int>{root.prunedByAlgorithm, root._childrenT[0]->prunedByAlgorithm,
                            root._childrenT[1]->prunedByAlgorithm};
  };
  {
    global.pruneSize = 11;
    auto root = build();
    root->pruneBySize();
    EXPECT_EQ(marks(*root), (std::vector<int>{0, 1, 1}));
    global.pruneSize = 5;
  }
  {
    global.pruneDepth = 1;
    auto root = build();
    root->pruneByDepth();
    EXPECT_EQ(marks(*root), (std::vector<int>{0, 1, 1}));
    global.pruneDepth = INT32_MAX;
  }
  {
    auto root = build(); // accuracy 1.0: only pure inner nodes, and there are none
    root->pruneByAccuracy();
    EXPECT_EQ(marks(*root), (std::vector<int>{0, 0, 0}));
    global.accuracy = 0.9f;
    root->pruneByAccuracy();
    EXPECT_EQ(marks(*root), (std::vector<int>{0, 1, 1}));
  }
}

TEST_F(TrainingNodeTest, MissingSplitValueReachesBothSubtrees) {
  global.classLast = 1;
  global.confidence = 1;
  std::unique_ptr<TreeNode> root(node({10, 10}));
  split(root.get(), {9, 1}, {1, 9});
  const float missing[] = {0.0f, 0.0f};
  const char notValid[] = {0, 1};
  short status = -1;
  TreeRecordResult result;
  // Both leaves count the record (class 0) before they are read: (10,1) + (2,9) predicts class 0,
  // which is the record's class, at no cost.
  EXPECT_EQ(root->classifyRecord(status, 1, missing, false, nullptr, nullptr, true, notValid, nullptr, &result), 0.0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result.confidence, 12.0 / 22.0);
  EXPECT_EQ(root->recordCount, 21);
  EXPECT_EQ(root->_childrenT[0]->recordCount, 11);
  EXPECT_EQ(root->_childrenT[1]->recordCount, 11);
  EXPECT_EQ(root->_childrenT[1]->classCounts[0], 2);
  EXPECT_EQ(root->_childrenT[0]->points, 1);

  const float present[] = {3.0f, 0.0f};
  EXPECT_EQ(root->classifyRecord(status, 1, present, false, nullptr, nullptr, false, nullptr, nullptr, &result), 1.0);
  EXPECT_EQ(result.confidence, 9.0 / 11.0); // the counts of child 1 now hold the record above
  EXPECT_EQ(root->_childrenT[1]->points, 2);

  // A numeric class: the prediction is the running mean of the leaf labels reached.
  global.regression = 1;
  std::unique_ptr<TreeNode> numeric(new TreeNode(1, 1, &global));
  numeric->setSplit(new TreeNodeSplit(*x, 1.5f, 0.0));
  ASSERT_EQ(numeric->createChildren(), -3); // no records: not split
  numeric->recordCount = 6;
  numeric->sumOfValues = 30.0;
  numeric->setSplit(new TreeNodeSplit(*x, 1.5f, 0.0));
  ASSERT_EQ(numeric->createChildren(), 0);
  numeric->_childrenT[0]->label = 2.0f;
  numeric->_childrenT[1]->label = 8.0f;
  const float target[] = {0.0f, 6.0f};
  global.sum1 = global.sum2 = 0.0;
  EXPECT_EQ(numeric->classifyRecord(status, 1, target, false, nullptr, nullptr, false, notValid, nullptr, nullptr),
            1.0); // (2 + 8) / 2 = 5 against 6
  EXPECT_EQ(global.sum1, 1.0);
  EXPECT_EQ(global.sum2, 1.0);
}

TEST_F(TrainingNodeTest, ModelTreeBecomesATrainingTree) {
  // age < 30 -> yes; else colour in {red, blue} -> yes, otherwise no.
  SmallTree model;
  const int64_t before = global.memoryInUse;
  {
    std::unique_ptr<TreeNode> root(TreeNode::copyModelTree(*model.root, &global));
    EXPECT_EQ(dynamic_cast<TreeNode*>(model.root->_children[1]), nullptr); // the model keeps its nodes
    root->createSplitsFromTests();
    ASSERT_NE(root->_childrenT[1], nullptr);
    EXPECT_EQ(root->_childrenT[1]->parentT, root.get());
    EXPECT_EQ(root->_childrenT[1]->getSplit()->set()->size(), 2);
    EXPECT_EQ(root->categoricalSetCounts(2), (std::vector<int32_t>{0, 1}));

    const float records[][3] = {{25, 2, 0}, {40, 0, 0}, {40, 2, 1}, {30, 1, 0}, {29.9f, 1, 1}};
    global.classLast = 1;
    for (const auto& r : records) {
      const VEKDTreeNodeCl* expected = model.root->route(r);
      TreeNode* reached = root.get();
      while (reached->_childrenT)
        reached = reached->_childrenT[reached->routeBySplit(r, nullptr)];
      EXPECT_EQ(reached->label, expected->label) << r[0] << " " << r[1];
      EXPECT_EQ(reached->classCounts[1], expected->classCounts[1]);
      short status;
      TreeRecordResult result;
      root->classifyRecord(status, 2, r, false, model.classifier.features, nullptr, false, nullptr, nullptr, &result);
      EXPECT_STREQ(result.predictedClass.c_str(), expected->label == 0.0f ? "yes" : "no");
    }

    // Distributions: all records in row 0, each class in its row; only the path a record takes.
    ASSERT_TRUE(root->buildDistributions(*model.classifier.features));
    TreeNode* first = root->_childrenT[0];
    const auto* colours = first->fieldDistributions[0][1];
    const auto* ages = static_cast<const VEKDTreeContDistribution*>(first->fieldDistributions[0][0]);
    const int32_t yesAtFirst = first->fieldDistributions[1][2]->countOf(0);
    EXPECT_EQ(colours->classes(), 3);
    EXPECT_EQ(ages->valueCount(), 0);
    const float young[] = {25, 2, 0};
    short status;
    root->classifyRecord(status, 2, young, false, model.classifier.features, nullptr, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(colours->countOf(2), 1);
    EXPECT_EQ(ages->valueCount(), 1);
    EXPECT_EQ(first->fieldDistributions[1][2]->countOf(0), yesAtFirst + 1);
    EXPECT_EQ(root->_childrenT[1]->fieldDistributions[0][1]->countOf(2), 0);

    // Counting each record at the deepest node only and gathering afterwards gives every node the
    // distributions of counting it along the whole way: records ending in each leaf, a missing age
    // (it goes down the first side only), a colour with no child, a pruned inner node.
    {
      std::unique_ptr<TreeNode> gathered(TreeNode::copyModelTree(*model.root, &global));
      gathered->createSplitsFromTests();
      const auto snapshot = [](TreeNode* top) {
        std::vector<double> all;
        std::vector<TreeNode*> stack{top};
        while (!stack.empty()) {
          TreeNode* n = stack.back();
          stack.pop_back();
          for (int32_t r = 0; n->fieldDistributions && r <= n->numberOfClasses; ++r)
            for (int32_t f = 0; f <= n->classFieldIndex; ++f) {
              VEKDTreeDistribution* d = n->fieldDistributions[r][f];
              for (int32_t b = 0; b < d->classes(); ++b)
                all.push_back(d->countOf(b));
              if (auto* c = dynamic_cast<VEKDTreeContDistribution*>(d))
                all.insert(all.end(), {double(c->valueCount()), c->mmin(), c->mmax(), c->avg()});
            }
          for (int32_t i = 0; n->_childrenT && i < n->_numChildren; ++i)
            if (n->_childrenT[i])
              stack.push_back(n->_childrenT[i]);
        }
        return all;
      };
      const float rows[][3] = {{25, 2, 0}, {40, 0, 0}, {40, 2, 1}, {30, 1, 0}, {29.5f, 1, 1},
                               {0, 1, 1},  {55, 0, 1}, {61, 7, 0}, {18, 0, 0}};
      const char allValid[] = {1, 1, 1, 1}, ageMissing[] = {0, 1, 1, 1};
      for (bool prunedInner : {false, true}) {
        for (TreeNode* top : {root.get(), gathered.get()}) {
          top->_childrenT[1]->prunedByAlgorithm = prunedInner;
          ASSERT_TRUE(top->buildDistributions(*model.classifier.features));
        }
        for (const auto& r : rows) {
          const char* valid = r[0] == 0 ? ageMissing : allValid;
          root->classifyRecord(status, 2, r, false, model.classifier.features, nullptr, false, valid, nullptr,
                               nullptr);
          gathered->classifyRecord(status, 2, r, false, model.classifier.features, nullptr, false, valid, nullptr,
                                   nullptr, true);
        }
        EXPECT_NE(snapshot(root.get()), snapshot(gathered.get())); // the inner nodes lack records yet
        gathered->gatherDistributions();
        EXPECT_EQ(snapshot(root.get()), snapshot(gathered.get())) << prunedInner;
        EXPECT_EQ(static_cast<VEKDTreeContDistribution*>(gathered->fieldDistributions[0][0])->valueCount(), 9);
      }
    }

    // Past the memory limit the pass stops and the node keeps no distributions.
    global.memoryLimit = 0;
    EXPECT_FALSE(root->buildDistributions(*model.classifier.features));
    EXPECT_EQ(root->fieldDistributions, nullptr);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8601);
    global.memoryLimit = TreeKernelState::defaultMemoryLimit;

    // Splits made tests share one object with the tests; deleting the tree frees each once.
    root->setTestsFromSplits();
    EXPECT_EQ(root->test, static_cast<VEKDTreeTestCondition*>(root->getSplit()));
    root->_childrenT[1]->makeLeaf();
    EXPECT_EQ(root->_childrenT[1]->test, nullptr);
    EXPECT_EQ(root->_childrenT[1]->_childrenT, nullptr);
    EXPECT_EQ(global.memoryInUse - before, 3 * TreeNode::nodeBytes(2) + 8);
  }
  EXPECT_EQ(global.memoryInUse, before);
}

TEST_F(TrainingNodeTest, ATakenModelTreeIsItsCopyAndTheModelIsEmptied) {
  // Scoring takes the model tree apart instead of copying it: the result must be the same tree.
  SmallTree copied, taken;
  const int64_t before = global.memoryInUse;
  {
    std::unique_ptr<TreeNode> copy(TreeNode::copyModelTree(*copied.root, &global));
    std::unique_ptr<TreeNode> take(TreeNode::takeModelTree(*taken.root, &global));
    std::function<void(const TreeNode&, const TreeNode&)> same = [&](const TreeNode& a, const TreeNode& b) {
      EXPECT_EQ(a.label, b.label);
      EXPECT_EQ(a.depth, b.depth);
      EXPECT_EQ(a.recordCount, b.recordCount);
      for (int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(a.classCounts[k], b.classCounts[k]) << k;
        EXPECT_EQ(a.secondClassCounts[k], b.secondClassCounts[k]) << k;
        EXPECT_EQ(a.classPresent[k], b.classPresent[k]) << k;
      }
      ASSERT_EQ(a.test == nullptr, b.test == nullptr);
      if (a.test) {
        EXPECT_EQ(a.test->ftrNum(), b.test->ftrNum());
        EXPECT_EQ(a.test->threshold(), b.test->threshold());
        EXPECT_EQ(a.test->set() ? a.test->set()->size() : -1, b.test->set() ? b.test->set()->size() : -1);
      }
      ASSERT_EQ(a._numChildren, b._numChildren);
      ASSERT_EQ(a._childrenT == nullptr, b._childrenT == nullptr);
      for (int32_t i = 0; a._childrenT && i < a._numChildren; ++i) {
        EXPECT_EQ(b._childrenT[i]->parentT, &b);
        EXPECT_EQ(b._children[i], b._childrenT[i]);
        same(*a._childrenT[i], *b._childrenT[i]);
      }
    };
    same(*copy, *take);
    // The model root is left with empty slots: deleting it deletes nothing taken.
    ASSERT_NE(taken.root->_children, nullptr);
    EXPECT_EQ(taken.root->_children[0], nullptr);
    EXPECT_EQ(taken.root->_children[1], nullptr);
  }
  EXPECT_EQ(global.memoryInUse, before);
}

const char* const predicateDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<PMML version="2.0">
  <SimplePredicate field="age" operator="lessThan" value="30"/>
  <SimplePredicate field="age" operator="greaterOrEqual" value="30"/>
  <SimplePredicate field="age" operator="equal" value="20.5"/>
  <SimplePredicate field="age" operator="isMissing" value="1"/>
  <SimplePredicate field="age" operator="lessThan" value="thirty"/>
  <SimplePredicate field="colour" operator="equal" value="red"/>
  <SimplePredicate field="colour" operator="notEqual" value="red"/>
  <SimplePredicate field="colour" operator="lessThan" value="red"/>
  <SimplePredicate field="shoe" operator="equal" value="x"/>
  <SimplePredicate field="odd" operator="equal" value="x"/>
  <SimplePredicate field="missing" operator="equal" value="x"/>
</PMML>)";

TEST_F(TrainingNodeTest, SimplePredicatesOfOtherToolsTrees) {
  UConverter* utf8 = VEKString::createConverter(VEKString("UTF-8"));
  VEKLangContext context;
  context.converter = utf8;
  VEKDMemData block;
  block.data = const_cast<char*>(predicateDocument);
  block.length = static_cast<long>(std::string(predicateDocument).size());
  VEKDOMDocument doc;
  ASSERT_EQ(VEKDOMDocument::parseDocument(block, 0, &context, doc), 0);

  auto age = vekTreeNewFeature(IString("age"), 0);
  auto colour = vekTreeNewFeature(IString("colour"), 1);
  static_cast<VEKDTreeCategFtr&>(*colour).categoryTable().convert("blue", false);
  static_cast<VEKDTreeCategFtr&>(*colour).categoryTable().convert("red", false);
  auto odd = vekTreeNewFeature(IString("odd"), 6);
  auto missing = vekTreeNewFeature(IString("missing"), 0);
  VEKDTreeFeatureArray features(nullptr, 4);
  FeatureDOMList names(4, u"");
  for (VEKDTreeFeature* f : {age.get(), colour.get(), odd.get(), missing.get()}) {
    features.append(f);
    names.add(vekTreeStringToDom(f->name(), doc));
  }
  const float values[] = {20.5f, 1.0f, 0.0f, 0.0f}; // age 20.5, colour red
  const char valid[] = {1, 1, 1, 0};
  struct Expect {
    int result;
    long message; // 0: none
  };
  const Expect expected[] = {{1, 0},    {0, 0},    {1, 0},    {1, 8647}, {1, 8663}, {1, 0},
                             {0, 0},    {1, 8650}, {1, 8661}, {1, 8662}, {2, 0}};
  std::unique_ptr<TreeNode> n(node({1, 1}));
  size_t i = 0;
  for (DOM_Node p = vekTreeFirstChildElement(doc.getDocumentElement(), u"SimplePredicate"); p;
       p = vekTreeNextSiblingOfOwnName(p), ++i) {
    ASSERT_LT(i, std::size(expected));
    VEKMsg::resetMessage();
    EXPECT_EQ(n->evaluateSimplePredicate(p, values, features, names, valid, doc), expected[i].result) << i;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), expected[i].message) << i;
  }
  EXPECT_EQ(i, std::size(expected));

  // A node keeps such a predicate: true goes to child 0, false to child 1, unknown stops.
  n->predicate = vekTreeFirstChildElement(doc.getDocumentElement(), u"SimplePredicate");
  global.pmmlReaderWord = 2;
  EXPECT_EQ(n->routeByPredicate(values, features, names, valid, doc), 0);
  EXPECT_EQ(n->routeByPredicate(values, features, names, nullptr, doc), -1);
  doc = VEKDOMDocument();
  VEKString::deleteConverter(utf8);
}

} // namespace
