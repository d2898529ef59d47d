// Logistic-regression models through SQL: a PMML RegressionModel imported from a file and from a value,
// stored in a model table and applied in a SELECT over the rows of a customer table; the classes and
// confidences are those the fixture's independent computation gives, and a row document that cannot
// be read fails its row with the regression message while the rows after it score.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scoring/model_io.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

std::string regressionFixture(const char* name) {
  return scoring_test::fileText(std::string(VEK_SCORING_SQL_DIR) + "/../regression/tests/fixtures/" + name);
}

class RegressionApplyTest : public scoring_test::ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    char pattern[] = "/tmp/vekregressionXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    importDir = pattern;
    ASSERT_EQ(setenv(kVEKImportDirVariable, importDir.c_str(), 1), 0);
    std::ofstream(importDir + "/bonus.xml", std::ios::binary) << regressionFixture("bonus.xml");
  }
  void TearDown() override {
    unsetenv(kVEKImportDirVariable);
    (void)std::system(("rm -rf '" + importDir + "'").c_str());
    ScoringTest::TearDown();
  }

  std::string importDir;
};

TEST_F(RegressionApplyTest, AnImportedModelScoresTheRowsOfATableInASelect) {
  run("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasFile('bonus.xml'))");
  EXPECT_EQ(column("SELECT VEKMX.DM_getModelKind(MODEL) FROM MODELS WHERE ID = 1"), std::vector<std::string>{"31"})
      << last.text;
  run("CREATE TABLE CUSTOMERS (ID INTEGER, X DOUBLE, Y DOUBLE, COLOR VARCHAR(10))");
  run("INSERT INTO CUSTOMERS VALUES (1, 0.8, 1.5, 'red')");
  run("INSERT INTO CUSTOMERS VALUES (2, -1.25, -2, 'Red')");
  run("INSERT INTO CUSTOMERS VALUES (3, 0, NULL, 'RED')");
  run("INSERT INTO CUSTOMERS VALUES (4, 2.5, NULL, NULL)");
  run("INSERT INTO CUSTOMERS VALUES (5, NULL, NULL, NULL)");
  const std::string apply =
      "VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', C.X), 'Y', "
      "C.Y), 'COLOR', C.COLOR))";
  const std::string from = " FROM CUSTOMERS C, MODELS M WHERE M.ID = 1 ORDER BY C.ID";
  EXPECT_EQ(column("SELECT VEKMX.DM_getPredClass(" + apply + ")" + from),
            (std::vector<std::string>{"yes", "no", "yes", "yes", "no"}))
      << last.state << " " << last.text;
  // The fifth customer has no predictor of the first table: the second table's intercept decides.
  const std::vector<std::string> confidences = column("SELECT VEKMX.DM_getConfidence(" + apply + ")" + from);
  const double expected[] = {0.9481422425946854, 0.5621765008857981, 0.7502601055951175, 0.9999990924352354,
                             0.5621765008857981};
  ASSERT_EQ(confidences.size(), std::size(expected)) << last.text;
  for (size_t i = 0; i < confidences.size(); ++i)
    EXPECT_NEAR(std::stod(confidences[i]), expected[i], 1e-12 * expected[i]) << i;
}

TEST_F(RegressionApplyTest, ScoresOfBuiltRowDocumentsDoNotDependOnWhereTheDocumentsComeFrom) {
  // Two kinds of documents alternating in one statement, the same documents stored by one statement
  // and scored by the next, and their column elements alone handed in as text, score alike.
  run("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasFile('bonus.xml'))");
  run("CREATE TABLE CUSTOMERS (ID INTEGER, X DOUBLE, Y DOUBLE, COLOR VARCHAR(10))");
  run("INSERT INTO CUSTOMERS VALUES (1, 0.8, 1.5, 'red'), (2, -1.25, -2, 'Red'), (3, 0, NULL, 'RED'), "
      "(4, 2.5, NULL, NULL), (5, NULL, 7, 'red'), (6, 1e-300, -0.0, 'blue')");
  const std::string document =
      "CASE WHEN MOD(C.ID, 2) = 0 THEN VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', C.X), 'Y', C.Y), "
      "'COLOR', C.COLOR) ELSE VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('COLOR', C.COLOR), 'X', C.X) END";
  const std::string result = "VEKMX.DM_getPredClass(A) || ' ' || VEKMX.DM_getConfidence(A)";
  const std::vector<std::string> inline_ = column("SELECT " + result + " FROM (SELECT C.ID, VEKMX.DM_applyClasModel("
                                                  "M.MODEL, " + document + ") AS A FROM CUSTOMERS C, MODELS M "
                                                  "WHERE M.ID = 1) ORDER BY ID");
  ASSERT_EQ(inline_.size(), 6u) << last.text;
  run(("INSERT INTO ROWS SELECT C.ID, 1, " + document + " FROM CUSTOMERS C").c_str());
  EXPECT_EQ(column("SELECT " + result + " FROM (SELECT R.ID, VEKMX.DM_applyClasModel(M.MODEL, R.DATA) AS A FROM "
                   "ROWS R, MODELS M WHERE M.ID = 1) ORDER BY ID"),
            inline_)
      << last.text;
  const std::vector<std::string> texts = column("SELECT DATA FROM ROWS ORDER BY ID");
  ASSERT_EQ(texts.size(), inline_.size());
  for (size_t r = 0; r < texts.size(); ++r) {
    const std::string elements = texts[r].substr(5, texts[r].size() - 11);
    EXPECT_EQ(column("SELECT " + result + " FROM (SELECT VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_IMPAPPLDATA('" +
                     elements + "')) AS A FROM MODELS M WHERE M.ID = 1)"),
              std::vector<std::string>{inline_[r]})
        << texts[r] << ": " << last.text;
  }
}

TEST_F(RegressionApplyTest, TheResultStringsOfAModelImportedFromAValue) {
  const std::string twoTables =
      "<PMML version=\"2.0\"><DataDictionary><DataField name=\"A\"/></DataDictionary>"
      "<RegressionModel modelName=\"two\" modelType=\"logisticRegression\" targetFieldName=\"T\">"
      "<RegressionTable intercept=\"0.0\" targetCategory=\"first\"/>"
      "<RegressionTable intercept=\"2.0\" targetCategory=\"second\">"
      "<NumericPredictor name=\"A\" exponent=\"1\" coefficient=\"1\"/></RegressionTable>"
      "</RegressionModel></PMML>";
  run(("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasModel('" + twoTables + "'))").c_str());
  insertRows({{1, "<row><column name=\"A\">0</column></row>"},
              {1, "<row><column name=\"B\">1</column></row>"},
              {1, "no row document"},
              {1, "<row><column name=\"A\">-3</column></row>"}});
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<std::string> results = column(scoring_test::applyQuery(), &rc);
  // A is 0 in the first row: the second table's value is its intercept, 2.0. Without A the second
  // table has no value and the first wins alone. The third row cannot be read.
  ASSERT_EQ(results.size(), 2u) << last.state << " " << last.text;
  EXPECT_EQ(results[0], "<ClassId>second</ClassId><Confidence>0.8807970779778823</Confidence>");
  EXPECT_EQ(results[1], "<ClassId>first</ClassId><Confidence>0.5</Confidence>");
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find("7504"), std::string::npos) << last.text;
  run("DELETE FROM ROWS WHERE ID = 3");
  results = column(scoring_test::applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"));
  EXPECT_EQ(results, (std::vector<std::string>{"second", "first", "first"})) << last.text;
}

TEST_F(RegressionApplyTest, ALinearRegressionModelIsNoClassificationModel) {
  std::string linear = regressionFixture("bonus.xml");
  linear.replace(linear.find("logisticRegression"), 18, "linearRegression");
  SQLRETURN rc = SQL_SUCCESS;
  column("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasModel('" + linear + "'))", &rc);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_NE(last.text.find("8902"), std::string::npos) << last.state << " " << last.text;
}

} // namespace
