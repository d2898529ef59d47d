// Tree scoring in SELECT: a tree built by CALL on a real table, stored in its model table and applied
// to the rows of another table by the classification library's tree kernel; the predictions agree with
// the stored model's own classifier and with the test procedure's confusion counts. Also the tree
// kernel on a stored PMML tree without score distributions, and rows the kernel cannot read.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <map>
#include <string>
#include <vector>

#include "engine/tests/clas_fixture.h"
#include "kernels/tree/tree_handle.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"
#include "scoring/tests/scoring_fixture.h"
#include "scoring/tree/tests/opened_tree.h"

namespace {

using engine_test::ClasProcedureTest;
using engine_test::kTestRows;
using engine_test::TestRow;

// The buyers' tree built by CALL, with the scoring functions installed beside the procedures.
using TreeScoringOnTablesTest = scoring_test::WithScoringFunctions<ClasProcedureTest>;

TEST_F(TreeScoringOnTablesTest, ATreeBuiltByCallScoresTheRowsOfAnotherTableInASelect) {
  buildTree();
  std::vector<std::string> scored = rows(
      "SELECT T.AGE, T.CLASS, VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, "
      "VEKMX.DM_APPLDATA('AGE', T.AGE))), "
      "VEKMX.DM_getConfidence(VEKMX.DM_applyClasModel(M.MODEL, "
      "VEKMX.DM_APPLDATA('AGE', T.AGE))) "
      "FROM MINING.BUYTEST T, MINING.TREES M WHERE M.ID = 'tree1'");
  ASSERT_EQ(scored.size(), std::size(kTestRows)) << last.state << " " << last.text;

  // The stored model's own classifier over the same rows.
  std::vector<std::string> blob = rows("SELECT HEX(MODEL) FROM MINING.TREES WHERE ID = 'tree1'");
  ASSERT_EQ(blob.size(), 1u);
  std::string bytes;
  for (size_t i = 0; i + 1 < blob[0].size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(blob[0].substr(i, 2), nullptr, 16)));
  const tree_test::OpenedTree tree(bytes);
  ASSERT_EQ(tree.status(), 0);

  // Rows are actual classes, columns predicted ones (no, yes), as the test procedure counts them.
  std::map<std::pair<std::string, std::string>, long> counts;
  for (size_t i = 0; i < scored.size(); ++i) {
    std::vector<std::string> cells;
    std::stringstream line(scored[i]);
    for (std::string cell; std::getline(line, cell, '|');)
      cells.push_back(cell);
    ASSERT_EQ(cells.size(), 4u) << scored[i];
    const std::string row = "<row><column name=\"AGE\">" + cells[0] + "</column></row>";
    VEKTreeRowResult* own = nullptr;
    ASSERT_EQ(vekTreeModelClassify(tree.handle(), row.c_str(), own), 0) << row;
    EXPECT_EQ(cells[2], own->predictedClass) << scored[i];
    EXPECT_DOUBLE_EQ(std::stod(cells[3]), static_cast<double>(static_cast<float>(own->confidence))) << scored[i];
    ++counts[{cells[1], cells[2]}];
  }

  addTestTables();
  ASSERT_EQ(call("DM_TESTCLASMODELD", withTarget(withTarget({engine_test::text(engine_test::testData())}, treeRow()),
                                                 target("test1", "MINING.TESTS", "RESULT"))),
            SQL_SUCCESS)
      << last.state << " " << last.text;
  const std::vector<std::vector<long>> confusion = confusionOf("test1");
  ASSERT_EQ(confusion.size(), 2u);
  const char* classes[] = {"no", "yes"};
  for (int actual = 0; actual < 2; ++actual)
    for (int predicted = 0; predicted < 2; ++predicted)
      EXPECT_EQ((counts[{classes[actual], classes[predicted]}]), confusion[actual][predicted])
          << classes[actual] << " predicted as " << classes[predicted];
}

// The tree kernel through the classification library, on stored PMML trees.
class TreeKernelTest : public scoring_test::ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    // The library's own tree kernel, not the test kernel the fixture puts in.
    useOwnKernels();
  }
};

TEST_F(TreeKernelTest, ATreeWithoutScoreDistributionsGivesClassesWithoutConfidence) {
  insertModel("MODELS", 1, scoring_test::treeModel("risk"));
  insertRows({{1, "<row><column name=\"AGE\">45</column></row>"},
              {1, "<row><column name=\"AGE\">20</column></row>"},
              {1, "no row document"},
              {1, "<row><column name=\"AGE\">30</column></row>"}});
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<std::string> results = column(scoring_test::applyQuery(), &rc);
  // The third row is refused (8651) and the next one scores as before.
  ASSERT_EQ(results.size(), 2u) << last.state << " " << last.text;
  EXPECT_EQ(results[0], "<ClassId>good</ClassId>");
  EXPECT_EQ(results[1], "<ClassId>bad</ClassId>");
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_NE(last.text.find("8651"), std::string::npos) << last.state << " " << last.text;
  run("DELETE FROM ROWS WHERE ID = 3");
  results = column(scoring_test::applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"));
  EXPECT_EQ(results, (std::vector<std::string>{"good", "bad", "good"}));
  results = column(scoring_test::applyQuery("VEKMX.DM_getConfidence(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"));
  EXPECT_EQ(results, (std::vector<std::string>{"-", "-", "-"}));
}

TEST_F(TreeKernelTest, AClusteringModelThroughTheClassificationApplyIsRefused) {
  insertModel("MODELS", 1, scoring_test::clusterModel("segments"));
  insertRows({{1, "<row><column name=\"AGE\">45</column></row>"}});
  SQLRETURN rc = SQL_SUCCESS;
  column(scoring_test::applyQuery(), &rc);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find("8902"), std::string::npos) << last.text;
}

} // namespace
