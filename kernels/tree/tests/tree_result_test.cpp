// A tree model held by its classification result: the import of a TreeModel document through the
// reader the tree kernel registers, the document the result writes of it (written, read and
// written again byte for byte, a pruned subtree coming back as a leaf), and the stored model made
// from the result.
#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>
#include <string>

#include "common/call_type.h"
#include "kernels/tree/tests/tree_model_support.h"
#include "results/model/headed_model.h"

namespace {

class TreeResultTest : public MessageInstanceTest {};

// The reader keeps the inputs a model uses: one that the tree does not test (written supplementary)
// is not read back.
std::string withoutSupplementary(std::string text) {
  for (size_t at; (at = text.find("<MiningField usageType=\"supplementary\"")) != std::string::npos;)
    text.erase(text.rfind('\n', at) + 1, text.find('\n', at) - text.rfind('\n', at));
  return text;
}

// The document with its pruned subtree made part of the tree.
std::string unpruned(std::string text) {
  const size_t from = text.find("<Extension name=\"prunedNodes\">");
  text.erase(text.find("</Extension>", from), 12);
  text.erase(from, 30);
  text.erase(text.find(" x-prunedByAlgorithm=\"yes\""), 26);
  return text;
}

// Loads a document into a result, writes it, loads what was written and writes that again.
void roundTrip(const std::string& text, std::string& written, std::string& again) {
  VEKDClassificationResult first;
  ASSERT_GE(loadResult(text, first), 0);
  ASSERT_EQ(resultXML(first, written), 0);
  VEKDClassificationResult second;
  ASSERT_GE(loadResult(written, second), 0);
  ASSERT_EQ(resultXML(second, again), 0);
}

TEST_F(TreeResultTest, WrittenReadAndWrittenAgainIsTheSameDocument) {
  VEKDClassificationResult first;
  ASSERT_GE(loadResult(treeFixture("own_tree.xml"), first), 0);
  ASSERT_NE(first.getClassifier(), nullptr);
  EXPECT_STREQ(first.getName(), "buyers");
  EXPECT_STREQ(first.getClassFieldName(), "class");
  EXPECT_EQ(first.getCostRate(), 80.0);
  std::string written, again;
  roundTrip(treeFixture("own_tree.xml"), written, again);
  EXPECT_EQ(again, withoutSupplementary(written));

  // What was written is the document read, but for the pruned subtree (a leaf now) and the
  // statistics of the distributions the nodes no longer have.
  for (const char* kept : {"<TreeModel modelName=\"buyers\" functionName=\"classification\" "
                           "splitCharacteristic=\"binarySplit\" x-costRate=\"80\">",
                           "<Array type=\"real\" n=\"2\"> 0 2</Array>",
                           "<MiningField usageType=\"active\" name=\"age\"/>",
                           "<MiningField usageType=\"supplementary\" name=\"colour\"/>",
                           "<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"30\"/>",
                           // The costs read are taken as given, not as weights of the counts.
                           "<ScoreDistribution recordCount=\"63\" value=\"yes\"/>",
                           "<Node score=\"no\" recordCount=\"65\">", "<Value value=\"green\"/>"})
    EXPECT_NE(written.find(kept), std::string::npos) << kept;
  EXPECT_EQ(written.find("prunedNodes"), std::string::npos);
  EXPECT_EQ(written.find("colour\" operator"), std::string::npos);
  EXPECT_EQ(written.find("<ModelStats"), std::string::npos);
}

TEST_F(TreeResultTest, OwnModelWithoutPrunedNodesRoundTripsWhole) {
  std::string written, twice;
  roundTrip(unpruned(treeFixture("own_tree.xml")), written, twice);
  EXPECT_EQ(twice, written);
  EXPECT_NE(written.find("<MiningField usageType=\"active\" name=\"colour\"/>"), std::string::npos);
}

TEST_F(TreeResultTest, ValidationModelsAreMarked) {
  VEKDClassificationResult result;
  ASSERT_GE(loadResult(treeFixture("own_tree.xml"), result), 0);
  auto* tree = dynamic_cast<VEKDTreeClassifier*>(result.getClassifier());
  ASSERT_NE(tree, nullptr);
  const std::string marked = "splitCharacteristic=\"binarySplit\" x-type=\"validation\" x-costRate";
  for (auto [useMode, validation, expected] : {std::tuple{2, 0, false}, {1, 0, true}, {0, 0x100, false}, {0, 1, true}}) {
    tree->global->useMode = useMode;
    tree->global->validation = validation;
    std::string text;
    ASSERT_EQ(resultXML(result, text), 0);
    EXPECT_EQ(text.find(marked) != std::string::npos, expected) << useMode << " " << validation;
  }
}

TEST_F(TreeResultTest, OtherToolsDocumentLoadsIntoAResult) {
  std::string text = treeFixture("other_pmml44_multiway.xml");
  // Without ModelStats the statistics stay empty; the tree is read all the same.
  VEKDClassificationResult result;
  EXPECT_EQ(loadResult(text, result), 0);
  ASSERT_NE(result.getClassifier(), nullptr);
  EXPECT_STREQ(result.getName(), "churn_tree");
  const auto* tree = dynamic_cast<const VEKDTreeClassifier*>(result.getClassifier());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->root->countLeaves(), 4);
  EXPECT_EQ(tree->foreignPMML, 1);
}

TEST_F(TreeResultTest, FaultyTreeFailsTheLoad) {
  std::string text = treeFixture("own_tree.xml");
  text.replace(text.find("<Node score=\"yes\" recordCount=\"35\">"), 35, "<Node recordCount=\"35\">");
  VEKDClassificationResult result;
  EXPECT_EQ(loadResult(text, result), -2);
  EXPECT_EQ(result.getClassifier(), nullptr);
}

TEST_F(TreeResultTest, StoredModelOfAResult) {
  VEKDClassificationResult result;
  ASSERT_GE(loadResult(treeFixture("own_tree.xml"), result), 0);
  result.setErrorRate(12.5);
  short rc = 0;
  VEKLocale locale;
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, VEKString("test"), locale, VEKString(""), &result);
  ASSERT_EQ(rc, 0);
  VEKString text;
  int missing = 1;
  ASSERT_EQ(model.getTargetField(text, missing), 0);
  EXPECT_EQ(missing, 0);
  EXPECT_STREQ(text.c_str(), "class");
  double rate = 0;
  ASSERT_EQ(model.getErrorRate(rate, missing), 0);
  EXPECT_EQ(rate, 12.5);
  ASSERT_EQ(model.getCostRate(rate, missing), 0);
  EXPECT_EQ(rate, 80.0);
  VEK_ResultType type = VEK_RT_NONE;
  ASSERT_EQ(model.getType(type), 0);
  EXPECT_EQ(type, VEK_RT_TREE_CLASSIFICATION);
  double version = 0;
  ASSERT_EQ(model.getPMMLVersion(version), 0);
  EXPECT_EQ(version, 2.0);
}

TEST_F(TreeResultTest, ModelToolShowsAStoredTree) {
  VEKDClassificationResult result;
  ASSERT_GE(loadResult(unpruned(treeFixture("own_tree.xml")), result), 0);
  short rc = 0;
  VEKLocale locale;
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, VEKString("test"), locale, VEKString(""), &result);
  ASSERT_EQ(rc, 0);
  TempDir dir("vektreemodel");
  const std::string file = dir.file("tree.mdl");
  ASSERT_GT(model.copyHeadedModelIntoFile(VEKString(file.c_str())), 0);
  FILE* p = popen((std::string(VEKMODEL_PATH) + " info " + file + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, p))
    output.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << output;
  for (const char* line : {"name: buyers\n", "target: class\n", "class field: class\n", "classes: 2\n",
                           "nodes: 5\n", "leaves: 3\n"})
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
}

} // namespace
