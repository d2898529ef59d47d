// The logistic-regression kernel on fixture models: every row's class and confidence agree with the
// scores that expected_scores.py computed from the PMML alone, under each normalisation with the SAS
// mode off and on. Then the choice rules on hand-made tables (ties, the cumulative mode, tables
// without a value), the rows that cannot be read, and the kernel's refusals and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scoring/regression/tests/regression_support.h"

namespace {

using regression_test::fixture;
using regression_test::OpenedKernel;
using regression_test::variant;

// Blank lines are dropped, so a final newline adds no entry and an index into the result counts
// the non-empty lines alone. The row numbers in expected_scores.txt depend on that count.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      out.push_back(line);
  return out;
}

class RegressionScoring : public MessageInstanceTest {};

TEST_F(RegressionScoring, EveryRowAgreesWithTheIndependentComputation) {
  const std::vector<std::string> rows = lines(fixture("rows.txt"));
  const std::vector<std::string> expected = lines(fixture("expected_scores.txt"));
  ASSERT_FALSE(rows.empty());
  // Twelve expected lines belong to each row, so expected scores made from another rows.txt stop
  // the test here, before anything is scored.
  ASSERT_EQ(expected.size(), 2 * 6 * rows.size());
  size_t checked = 0;
  std::string openModel;
  std::unique_ptr<OpenedKernel> kernel;
  for (const std::string& line : expected) {
    std::istringstream fields(line);
    std::string model, normalization, sas, className, confidenceText;
    size_t row = 0;
    // The row field is a zero-based index into rows. Fields are split at white space, so a class
    // name in this file must not contain a blank.
    fields >> model >> normalization >> sas >> row >> className >> confidenceText;
    const std::string key = model + normalization + sas;
    // One kernel serves consecutive lines with the same key, so its rows are scored one after
    // another on the same handle, as in a real apply. Lines in another order would still be
    // checked correctly, but with more opens.
    if (key != openModel) {
      // OpenedKernel can be neither copied nor moved, hence the pointer. The new kernel is opened
      // before the assignment frees the old one, so two handles exist for a moment.
      kernel = std::make_unique<OpenedKernel>(variant(fixture(model), normalization, sas));
      ASSERT_EQ(kernel->status, 0) << key << " " << VEKMsg::getLastMessageNumber();
      openModel = key;
    }
    ASSERT_LT(row, rows.size());
    const VEKModelPredictedClass* record = nullptr;
    ASSERT_EQ(kernel->fetch(rows[row], record), 0) << line;
    ASSERT_NE(record, nullptr);
    // A dash stands for a row that gets no class. The call still succeeds and hands out a record,
    // with both set flags at 0 and the confidence at -1.0.
    if (className == "-") {
      EXPECT_EQ(record->classIdSet, 0) << line;
      EXPECT_EQ(record->confidenceSet, 0) << line;
      EXPECT_EQ(record->confidence, -1.0) << line;
    } else {
      ASSERT_EQ(record->classIdSet, 1) << line;
      EXPECT_STREQ(record->classId, className.c_str()) << line;
      const double want = std::stod(confidenceText);
      // The tolerance is relative: for an expected 0.5 the result may differ by 5e-13, while an
      // expected 0 must be met exactly. A NaN fails too, because its comparison is false.
      EXPECT_LE(std::fabs(record->confidence - want), 1e-12 * std::fabs(want)) << line << " got "
                                                                                << record->confidence;
    }
    ++checked;
  }
  EXPECT_EQ(checked, expected.size());
}

// A model of intercept-only tables (each always has its intercept as value), optionally with a
// table whose one predictor A the rows never name (a table without a value).
std::string tablesModel(const std::vector<std::string>& tables, const std::string& normalization,
                        const std::string& sas) {
  std::string text = "<PMML version=\"2.0\"><DataDictionary><DataField name=\"A\"/></DataDictionary>"
                     "<RegressionModel modelType=\"logisticRegression\" targetFieldName=\"T\" normalizationMethod=\"" +
                     normalization + "\" x-sASMode=\"" + sas + "\">";
  // The counter also advances for tables without a value, so a category names the position in the
  // list: in {"none", "0.5", "7"} the table with 0.5 is c1.
  int i = 0;
  for (const std::string& t : tables) {
    const std::string category = "c" + std::to_string(i++);
    // The intercept of 9 is larger than the other intercepts used here. If the kernel wrongly took
    // it as the value of a table whose predictor is missing, that table would win and the case
    // would fail.
    if (t == "none")
      text += "<RegressionTable intercept=\"9\" targetCategory=\"" + category +
              "\"><NumericPredictor name=\"A\" exponent=\"1\" coefficient=\"1\"/></RegressionTable>";
    else
      text += "<RegressionTable intercept=\"" + t + "\" targetCategory=\"" + category + "\"/>";
  }
  return text + "</RegressionModel></PMML>";
}

// Computed apart from the kernel, for the expected confidences: logistic(0) is 0.5 and logistic(2)
// is about 0.8808.
double logistic(double v) { return 1.0 / (1.0 + std::exp(-v)); }

TEST_F(RegressionScoring, TheWinningTableAndItsConfidence) {
  struct Case {
    const char* what;
    std::vector<std::string> tables;  // intercepts; "none" for a table without a value
    const char* normalization;
    // The cases spell the mode TRUE, True and true, and each spelling must switch it on. With
    // {"0", "7"}, for example, a mode left off would choose c1 instead of c0.
    const char* sas;
    const char* winner;  // null: not classified
    double confidence;
  };
  // In the cumulative mode the tables are taken in order until the sum of their shares reaches
  // 0.5, and the last table gets the rest. For {"-1.0", "7"} the first share is about 0.269, so c1
  // wins with 0.731 and its own 7 is not used. Without that mode the largest value wins and a tie
  // goes to the later table. Simplemax divides by the sum of the values present: 4 and 1 give 4 /
  // 5 = 0.8.
  const Case cases[] = {
      {"raw values decide", {"0.0", "2.0"}, "none", "false", "c1", 0.8807970779778823},
      {"a tie goes to the later table", {"1.5", "1.5", "-3"}, "none", "false", "c1", logistic(1.5)},
      {"a table without a value is skipped", {"-2", "none"}, "none", "false", "c0", logistic(-2)},
      {"no table with a value", {"none", "none"}, "none", "false", nullptr, -1.0},
      {"cumulative: the first table's share", {"1.0", "7"}, "none", "TRUE", "c0", logistic(1.0)},
      {"cumulative: the rest goes to the last table", {"-1.0", "7"}, "none", "True", "c1", 1.0 - logistic(-1.0)},
      {"cumulative: a tie goes to the first table", {"0", "7"}, "none", "true", "c0", 0.5},
      {"cumulative: one table takes all", {"-30"}, "none", "TRUE", "c0", 1.0},
      {"cumulative: a table without a value adds nothing", {"none", "0.5", "7"}, "none", "TRUE", "c1",
       logistic(0.5)},
      {"softmax: a tie goes to the later table", {"0.5", "0.5"}, "softmax", "false", "c1", 0.5},
      {"softmax: a table without a value is no candidate", {"none", "0.2"}, "softmax", "false", "c1", 1.0},
      {"simplemax: a table without a value is no candidate", {"0.3", "none"}, "simplemax", "false", "c0", 1.0},
      {"simplemax over the values of the tables with a value", {"1", "none", "2"}, "simplemax", "false", "c2",
       2.0 / 3.0},
      {"softmax over the values of the tables", {"0", "1", "-2"}, "softmax", "false", "c1",
       std::exp(1.0) / (1.0 + std::exp(1.0) + std::exp(-2.0))},
      {"softmax, cumulative: a tie goes to the first table", {"0.5", "0.5"}, "softmax", "TRUE", "c0", 0.5},
      {"simplemax, cumulative: a table without a value is skipped", {"none", "4", "1"}, "simplemax", "TRUE",
       "c1", 0.8},
      {"simplemax: values that sum to 0 share equally", {"0", "0"}, "simplemax", "false", "c1", 0.5},
      {"softmax: no table with a value", {"none", "none"}, "softmax", "TRUE", nullptr, -1.0},
  };
  for (const Case& c : cases) {
    OpenedKernel kernel(tablesModel(c.tables, c.normalization, c.sas));
    ASSERT_EQ(kernel.status, 0) << c.what;
    const VEKModelPredictedClass* record = nullptr;
    // The row names a column that is no predictor of the model. Tables with an intercept alone
    // still have a value, while the "none" tables, which need A, have none.
    ASSERT_EQ(kernel.fetch("<row><column name=\"B\">1</column></row>", record), 0) << c.what;
    ASSERT_NE(record, nullptr) << c.what;
    if (c.winner == nullptr) {
      EXPECT_EQ(record->classIdSet, 0) << c.what;
      EXPECT_EQ(record->confidence, -1.0) << c.what;
      continue;
    }
    ASSERT_EQ(record->classIdSet, 1) << c.what;
    EXPECT_STREQ(record->classId, c.winner) << c.what;
    // This comparison allows a few units in the last place, since an expected value such as 1.0 -
    // logistic(-1.0) may round differently from the kernel's own steps.
    EXPECT_DOUBLE_EQ(record->confidence, c.confidence) << c.what;
  }
}

TEST_F(RegressionScoring, TwoTablesOfZeroAndTwoGiveTheLogisticOfTwoExactly) {
  OpenedKernel kernel(tablesModel({"0.0", "2.0"}, "none", "false"));
  const VEKModelPredictedClass* record = nullptr;
  ASSERT_EQ(kernel.fetch("<row/>", record), 0);
  // Exact equality is meant here, unlike in the table of cases: the text checked below shows all
  // 16 digits, so a change in the last one would change the result string.
  EXPECT_EQ(record->confidence, 0.8807970779778823);
  char* text = vekModelPredictedClassSerialize(record);
  EXPECT_STREQ(text, "<ClassId>c1</ClassId><Confidence>0.8807970779778823</Confidence>");
  // The serializer allocates its buffer with new char[], and the caller owns it.
  delete[] text;
}

// A field that is numeric in one table and categorical in another is read both ways from the same
// column of each row.
TEST_F(RegressionScoring, AFieldNumericInOneTableAndCategoricalInAnotherIsReadBothWays) {
  // The same column A feeds a number to c0 and a category to c1. With A=3 and B=x, c0 gets 3 * 1 +
  // 2 = 5 and c1 matches the text "3" and gets 10. With A=7, c0 gets 7 + 2 = 9 and c1 finds no
  // match and stays at its intercept 0.
  OpenedKernel kernel(
      "<PMML version=\"2.0\"><DataDictionary><DataField name=\"A\"/><DataField name=\"B\"/></DataDictionary>"
      "<RegressionModel modelType=\"logisticRegression\" targetFieldName=\"T\" normalizationMethod=\"none\">"
      "<RegressionTable intercept=\"0\" targetCategory=\"c0\">"
      "<NumericPredictor name=\"A\" exponent=\"1\" coefficient=\"1\"/>"
      "<CategoricalPredictor name=\"B\" value=\"x\" coefficient=\"2\"/></RegressionTable>"
      "<RegressionTable intercept=\"0\" targetCategory=\"c1\">"
      "<CategoricalPredictor name=\"A\" value=\"3\" coefficient=\"10\"/></RegressionTable>"
      "</RegressionModel></PMML>");
  ASSERT_EQ(kernel.status, 0);
  const struct {
    const char* row;
    const char* winner;
    // The raw value of the winning table; the confidence is its logistic, even with the
    // normalisation "none".
    double value;
  } cases[] = {
      {"<row><column name=\"A\">3</column><column name=\"B\">x</column></row>", "c1", 10.0},  // c0: 3 + 2
      {"<row><column name=\"A\">7</column><column name=\"B\">x</column></row>", "c0", 9.0},   // c1: 0
  };
  for (const auto& c : cases) {
    const VEKModelPredictedClass* record = nullptr;
    ASSERT_EQ(kernel.fetch(c.row, record), 0) << c.row;
    ASSERT_NE(record, nullptr) << c.row;
    EXPECT_STREQ(record->classId, c.winner) << c.row;
    EXPECT_DOUBLE_EQ(record->confidence, logistic(c.value)) << c.row;
  }
}

TEST_F(RegressionScoring, ARowThatCannotBeReadIsAnErrorAndTheNextRowScores) {
  OpenedKernel kernel(fixture("bonus.xml"));
  ASSERT_EQ(kernel.status, 0);
  const VEKModelPredictedClass* record = nullptr;
  EXPECT_EQ(kernel.fetch("no row document", record), -2);
  // The helper passes in a null pointer on each call, so null here means that the failed fetch
  // handed out no record.
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 7504);
  VEKMsg::resetMessage();
  // The same handle is used again without a reset or a new open: a row that fails must leave the
  // kernel usable.
  ASSERT_EQ(kernel.fetch("<row><column name=\"X\">1</column></row>", record), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->classId, "yes");
  // -1 + 2 + 0.5 + 0.7 * 3 (Y replaced by 3)
  EXPECT_DOUBLE_EQ(record->confidence, logistic(-1 + 2 + 0.5 + 2.1));
}

// The last table takes what the earlier ones left, and with a single table that is the whole 1.0.
// So c0 wins although its table could have no value for such a row.
TEST_F(RegressionScoring, ASingleTableInTheCumulativeModeIsNeverEvaluated) {
  OpenedKernel kernel(tablesModel({"none"}, "none", "TRUE"));
  const VEKModelPredictedClass* record = nullptr;
  // Not even the row document is read.
  ASSERT_EQ(kernel.fetch("no row document", record), 0);
  EXPECT_STREQ(record->classId, "c0");
  EXPECT_EQ(record->confidence, 1.0);
}

TEST_F(RegressionScoring, RowsWithoutAnyPredictorGiveAnEmptyResult) {
  OpenedKernel kernel(fixture("credit.xml"));
  const VEKModelPredictedClass* record = nullptr;
  // A row with nothing to score is no error: the status is 0, and a record with neither flag set
  // serializes to an empty string, not to a null pointer.
  ASSERT_EQ(kernel.fetch("<row><column name=\"X\">1</column></row>", record), 0);
  char* text = vekModelPredictedClassSerialize(record);
  EXPECT_STREQ(text, "");
  delete[] text;
  // A column a row leaves out is missing, not the earlier row's value.
  ASSERT_EQ(kernel.fetch("<row><column name=\"AGE\">30</column></row>", record), 0);
  ASSERT_EQ(record->classIdSet, 1);
  ASSERT_EQ(kernel.fetch("<row><column name=\"X\">1</column></row>", record), 0);
  // The class set by the AGE row must be gone again, so the flags have to be cleared for each row.
  EXPECT_EQ(record->classIdSet, 0);
}

TEST_F(RegressionScoring, ModelsThatCannotClassifyAreRefusedAtOpen) {
  struct Case {
    const char* what;
    std::string pmml;
    long message;
  };
  const std::string model = fixture("bonus.xml");
  // The refused models are made from bonus.xml, which opens without error in other tests. If a
  // replaced text no longer occurred in it, the model would stay valid and the case would fail on
  // its status.
  const Case cases[] = {
      {"linear regression", regression_test::replaced(model, "logisticRegression", "linearRegression"), 7512},
      {"stepwise polynomial regression",
       regression_test::replaced(model, "logisticRegression", "stepwisePolynomialRegression"), 7512},
      {"a PMML 1.1 model",
       "<PMML version=\"1.1\"><DataDictionary/><RegressionModel targetVariableName=\"T\">"
       "<RegressionTable intercept=\"1\"/></RegressionModel></PMML>",
       7512},
      {"a model that cannot be read", regression_test::replaced(model, "intercept=\"-1\"", ""), 7506},
  };
  for (const Case& c : cases) {
    // Clears the number left by the case before. Three cases expect 7512, and an old one could
    // otherwise pass for a new one.
    VEKMsg::resetMessage();
    OpenedKernel kernel(c.pmml);
    EXPECT_EQ(kernel.status, -2) << c.what;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << c.what;
    // The handle is there for the framework to free, with what was made of the model.
    EXPECT_NE(kernel.handle, nullptr) << c.what;
  }
}

TEST_F(RegressionScoring, ResetNeedsARowReadAndAModelWithoutTablesCannotClassify) {
  OpenedKernel kernel(fixture("bonus.xml"));
  // No row has been read yet, so there is nothing to reset; after a successful fetch the same call
  // returns 0.
  EXPECT_EQ(vekRegClasReset(kernel.handle), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 7505);
  // The last check of the message number expects 7505 again. Without this reset it would pass on
  // the number left by the refused vekRegClasReset.
  VEKMsg::resetMessage();
  const VEKModelPredictedClass* record = nullptr;
  ASSERT_EQ(kernel.fetch("<row><column name=\"X\">1</column></row>", record), 0);
  EXPECT_EQ(vekRegClasReset(kernel.handle), 0);

  // Empties the model inside the open handle, to reach the check in the fetch that an open alone
  // would not lead to here.
  kernel.regression()->model->regressionTables.clear();
  EXPECT_EQ(kernel.fetch("<row/>", record), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 7505);
  // The destructor of OpenedKernel relies on this when an open leaves its handle null.
  EXPECT_EQ(vekRegClasFree(nullptr), 0);
}

TEST_F(RegressionScoring, ContributionsOfNumericAndCategoricalPredictors) {
  VEKRegressionPredictor numeric;
  // The first three arguments are the exponent, the coefficient and the mean used for a missing
  // value.
  numeric.addNumericTerm(1, 2.0, 0.5, 0.0);
  numeric.addNumericTerm(3, 0.5, 0.0, 0.0);
  EXPECT_EQ(numeric.numeric.polynomial(0.0), 0.0);
  // The terms add up: 2 * 1.5 = 3 and 0.5 * 3.375 = 1.6875, together 4.6875.
  EXPECT_DOUBLE_EQ(numeric.numeric.polynomial(1.5), 2 * 1.5 + 0.5 * 1.5 * 1.5 * 1.5);
  // A missing value: terms whose mean is 0.0 add nothing.
  EXPECT_EQ(numeric.numeric.meanContributionValue(), 1.0);
  numeric.addNumericTerm(3, 0.5, 4.0, 0.0);
  // The new term adds 0.5 * 4 = 2 to the earlier 2 * 0.5 = 1. The mean is multiplied by the
  // coefficient but not raised to the exponent, which would give 0.5 * 64 = 32.
  EXPECT_EQ(numeric.numeric.meanContributionValue(), 3.0);

  VEKRegressionPredictor categorical;
  categorical.addCategoricalTerm("red", 1.0, 0.0);
  categorical.addCategoricalTerm("red", 1.25, 0.0);
  // A category given twice keeps its last coefficient; the two are not added to 2.25.
  EXPECT_EQ(categorical.categorical->getCoefficient("red"), 1.25);
  // The comparison is case-sensitive, and an unknown category contributes 0.0, as does a null one.
  EXPECT_EQ(categorical.categorical->getCoefficient("Red"), 0.0);
  EXPECT_EQ(categorical.categorical->getCoefficient(nullptr), 0.0);
}

} // namespace
