// The TreeModel as the writer states it: a node with its parent's test as predicate and its score
// distribution, costs that weigh the counts, the node ids and pruned subtrees, the mining schema
// and the extension with the confusion and cost matrices.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kernels/tree/tests/tree_model_support.h"

namespace {

// Fixture of the writer tests. Each test builds a small tree, changes the part it is about and
// compares the XML text of a single writer, either as a whole string or by counting and finding
// elements.
class TreeWriteTest : public MessageInstanceTest {
protected:
  // Counts matches by restarting the search one character after the last hit. The match is purely
  // textual, so a pattern without a closing quote or blank would also hit longer names that begin
  // the same way.
  static size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  // Runs one const section writer of the classifier, passed as a member pointer, and returns its
  // text. A negative return value fails the test, but the text is still returned so that the
  // caller's comparison shows what was written.
  std::string part(VEKDTreeClassifier& c, short (VEKDTreeClassifier::*writer)(VEKUXMLostream&) const) {
    std::ostringstream text;
    {
      // The XML stream lives in its own block: it is flushed and destroyed before the string
      // stream is read, so nothing it still holds back can be missing from the result.
      VEKUXMLostream out(text);
      EXPECT_GE((c.*writer)(out), 0);
      out.flushPendingStuff(0);
    }
    return text.str();
  }
};

// The predicate of a node comes from the test of its parent, here the colour test of the root's
// second child. Red and blue lead to the first child, so they are joined by "or". The class counts
// 31 and 9 add up to the record count 40, and the score is the class with the larger count.
TEST_F(TreeWriteTest, FirstChildStatesItsParentsCategoricalTest) {
  SmallTree t;
  const VEKDTreeNodeCl& node = *t.root->_children[1]->_children[0];
  EXPECT_EQ(t.nodeXML(node, 1, "1.1"), "<Node score=\"yes\" recordCount=\"40\">\n"
                                       " <CompoundPredicate booleanOperator=\"or\">\n"
                                       "  <SimplePredicate field=\"colour\" operator=\"equal\" value=\"red\"/>\n"
                                       "  <SimplePredicate field=\"colour\" operator=\"equal\" value=\"blue\"/>\n"
                                       " </CompoundPredicate>\n"
                                       " <ScoreDistribution recordCount=\"31\" value=\"yes\"/>\n"
                                       " <ScoreDistribution recordCount=\"9\" value=\"no\"/>\n"
                                       "</Node>\n");
}

TEST_F(TreeWriteTest, PredicateForms) {
  // The number of categories in the parent's set decides the form: one gives a bare
  // SimplePredicate, three give one CompoundPredicate around three simple ones, and an empty set
  // gives neither.
  struct Case {
    std::vector<int32_t> members;
    size_t compounds, simples;
  };
  const Case cases[] = {{{2}, 0, 1}, {{0, 1, 2}, 1, 3}, {{}, 0, 0}};
  for (const Case& c : cases) {
    // A fresh tree for each case, because the case replaces a test condition inside it.
    SmallTree t;
    VEKDTreeNodeCl* inner = t.root->_children[1];
    // The node holds its test by raw pointer, so the old condition is deleted before the pointer
    // is overwritten; otherwise it would leak.
    delete inner->test;
    // The set is a temporary that dies with this statement. That works because a condition keeps
    // its own copy of the set.
    inner->test = new VEKDTreeTestCondition(t.colour(), VEKDTreeSet(static_cast<int32_t>(c.members.size()),
                                                                    c.members.data()));
    const std::string text = t.nodeXML(*inner->_children[0], 1, "1.2.1");
    EXPECT_EQ(occurrences(text, "<CompoundPredicate"), c.compounds) << text;
    EXPECT_EQ(occurrences(text, "<SimplePredicate"), c.simples) << text;
    // Even with an empty set the child of a test is not written as <True/>, which would claim that
    // it takes every record.
    EXPECT_EQ(occurrences(text, "<True/>"), 0u) << text;
  }
  SmallTree t;
  // For a numeric test the first child is the side where the condition holds, hence lessThan with
  // the threshold of the root's test.
  EXPECT_NE(t.nodeXML(*t.root->_children[0], 1, "1.1")
                .find("<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"30\"/>"),
            std::string::npos);
}

TEST_F(TreeWriteTest, NonUnitCostsWeighTheCounts) {
  SmallTree t;
  // Rows are the actual class and columns the predicted one, with yes as 0 and no as 1. Predicting
  // yes for a no record costs 2, predicting no for a yes record costs 5.
  auto* costs = new VEKDTreeMatrix(2, 2);
  costs->val(1, 0) = 2;
  costs->val(0, 1) = 5;
  // The second argument gets a copy, so the two cost matrices are separate objects and not one
  // matrix held twice.
  t.global.setCostMatrices(costs, costs->Copy());
  t.global.costsGiven = 1;
  t.global.nonUnitCosts = 1;
  VEKDTreeNodeCl& node = *t.root->_children[0];
  SmallTree::setCounts(&node, 30, 10);
  const std::string text = t.nodeXML(node, 0, "1.2");
  // The weighed count is the negated cost of predicting that class: the 10 no records times 2 give
  // -20 for yes, and the 30 yes records times 5 give -150 for no. The plain counts move to
  // x-recordCount.
  EXPECT_NE(text.find("<ScoreDistribution recordCount=\"-20\" x-recordCount=\"30\" value=\"yes\"/>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<ScoreDistribution recordCount=\"-150\" x-recordCount=\"10\" value=\"no\"/>"),
            std::string::npos)
      << text;
  // A node without records of the other class weighs nothing: 0, not -0.
  SmallTree::setCounts(&node, 0, 7);
  EXPECT_NE(t.nodeXML(node, 0, "1.2").find("recordCount=\"0\" x-recordCount=\"7\" value=\"no\""), std::string::npos);
}

// Builds a classifier by hand with one numeric input and a class feature that has a single
// category. With nothing to distribute, the node keeps only its score, its record count and the
// <True/> of a root.
TEST_F(TreeWriteTest, OneClassWritesNoScoreDistribution) {
  VEKDTreeGlobal global;
  VEKDTreeClassifier classifier(&global);
  classifier.features = new VEKDTreeFeatureArray(nullptr, 2);
  classifier.features->append(vekTreeNewFeature(IString(VEKString("x")), 0).release());
  auto cls = vekTreeNewFeature(IString(VEKString("c")), 2);
  // The cast holds because type 2 yields a categorical feature. Converting the text enters it in
  // the table as category 0, which is where the score "only" comes from.
  static_cast<VEKDTreeCategFtr&>(*cls).categoryTable().convert("only", false);
  // The class feature is appended after the inputs, so its index equals numberOfInputFeatures,
  // here 1.
  classifier.features->append(cls.release());
  classifier.numberOfInputFeatures = 1;
  classifier.numberOfClasses = 1;
  VEKDTreeNodeCl node(1, 1, &global);
  node._numChildren = 0;
  node.classCounts[0] = 4;
  node.recordCount = 4;
  std::ostringstream text;
  {
    VEKUXMLostream out(text);
    node.writeNodeXML(out, 0, 0, "1", classifier);
  }
  EXPECT_EQ(text.str(), "<Node score=\"only\" recordCount=\"4\">\n <True/>\n</Node>\n");
}

TEST_F(TreeWriteTest, NodeIdsAndPrunedSubtrees) {
  SmallTree t;
  // Distributions in every node make the partitions, which carry the ids.
  auto addDistributions = [](VEKDTreeNodeCl* n) {
    // A table of three rows by three features. The column order has to follow the features: age as
    // a numeric distribution with two buckets, then colour with three categories and the class
    // with two.
    n->fieldDistributions = new VEKDTreeDistribution**[3];
    for (int r = 0; r < 3; ++r) {
      n->fieldDistributions[r] = new VEKDTreeDistribution*[3];
      n->fieldDistributions[r][0] = new VEKDTreeContDistribution(60, 10, 2);
      n->fieldDistributions[r][1] = new VEKDTreeDistribution(3);
      n->fieldDistributions[r][2] = new VEKDTreeDistribution(2);
    }
  };
  VEKDTreeNodeCl* inner = t.root->_children[1];
  for (VEKDTreeNodeCl* n : {t.root, t.root->_children[0], inner, inner->_children[0], inner->_children[1]})
    addDistributions(n);
  // Both the inner node and a node below it are marked as pruned, yet the mark and the prunedNodes
  // extension are each expected once: a pruned node within a pruned subtree does not open a second
  // one.
  inner->prunedByAlgorithm = 1;
  inner->_children[0]->prunedByAlgorithm = 1;
  const std::string text = t.nodeXML(*t.root, 0, "1");
  // A child's id is the parent's id, a dot and the child's number counted from one. The quotes
  // belong to the pattern, so that "1.2" is not satisfied by "1.2.1".
  for (const char* id : {"\"1\"", "\"1.1\"", "\"1.2\"", "\"1.2.1\"", "\"1.2.2\""})
    EXPECT_NE(text.find(std::string("<Partition name=") + id), std::string::npos) << id;
  EXPECT_EQ(occurrences(text, "x-prunedByAlgorithm=\"yes\""), 1u);
  EXPECT_EQ(occurrences(text, "<Extension name=\"prunedNodes\">"), 1u);
  EXPECT_EQ(text.find("<True/>"), text.find("<True/>", 0));
  // The search from position 1 skips the root's own tag and finds the first child. The root's
  // <True/> must come before it, and a missing <True/> fails too, since npos is not less than
  // anything.
  EXPECT_LT(text.find("<True/>"), text.find("<Node", 1));

  std::ostringstream stats;
  {
    VEKUXMLostream out(stats);
    EXPECT_EQ(t.root->writeModelStatsXML(out, t.classifier), 0);
  }
  // Ten intervals of the numeric feature, a Partition per class, a UnivariateStats per feature.
  EXPECT_EQ(occurrences(stats.str(), "<Interval "), 10u);
  // The blank after the name keeps longer element names that start with Partition out of the
  // count.
  EXPECT_EQ(occurrences(stats.str(), "<Partition "), 2u);
  EXPECT_EQ(occurrences(stats.str(), "<UnivariateStats "), 3u);
  EXPECT_EQ(occurrences(stats.str(), "<DiscrStats>"), 2u);
}

TEST_F(TreeWriteTest, MiningSchemaAndExtension) {
  SmallTree t;
  // Colour is tested only in this node. With the node pruned, colour is no longer active and
  // appears as supplementary, while age, tested in the root, stays active. The mark is set before
  // markActiveFields, which works out the usage that the schema then states.
  t.root->_children[1]->prunedByAlgorithm = 1;
  t.classifier.markActiveFields();
  EXPECT_EQ(part(t.classifier, &VEKDTreeClassifier::writeMiningSchemaXML),
            "<MiningSchema>\n"
            " <MiningField usageType=\"active\" name=\"age\"/>\n"
            " <MiningField usageType=\"supplementary\" name=\"colour\"/>\n"
            " <MiningField usageType=\"predicted\" name=\"class\"/>\n"
            "</MiningSchema>\n");
  // Without a test result and without costs there is no extension at all.
  EXPECT_EQ(part(t.classifier, &VEKDTreeClassifier::writeExtensionXML), "");

  t.classifier.createTestResult();
  // The first argument selects the row of the confusion matrix and the second the column. One
  // record of each class predicted as class 1 gives the rows "0 1" and "0 1".
  t.global.testResult->updatePrediction(0, 1);
  t.global.testResult->updatePrediction(1, 1);
  auto* costs = new VEKDTreeMatrix(2, 2);
  costs->val(0, 1) = 1.5;
  costs->val(1, 0) = 1;
  t.global.setCostMatrices(costs, costs->Copy());
  // nonUnitCosts is left alone here: costsGiven with the matrices is enough for the cost matrix to
  // be written. Its cells are written as real numbers, the confusion counts as int, and the
  // diagonal cells that were never set come out as 0.
  t.global.costsGiven = 1;
  EXPECT_EQ(part(t.classifier, &VEKDTreeClassifier::writeExtensionXML),
            "<Extension>\n <X-TreeModelExtension>\n  <X-ConfusionMatrix>\n   <Matrix>\n"
            "    <Array type=\"int\" n=\"2\"> 0 1</Array>\n    <Array type=\"int\" n=\"2\"> 0 1</Array>\n"
            "   </Matrix>\n  </X-ConfusionMatrix>\n  <X-CostMatrix>\n   <Matrix>\n"
            "    <Array type=\"real\" n=\"2\"> 0 1.5</Array>\n    <Array type=\"real\" n=\"2\"> 1 0</Array>\n"
            "   </Matrix>\n  </X-CostMatrix>\n </X-TreeModelExtension>\n</Extension>\n");
}

} // namespace
