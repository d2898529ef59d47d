// Assembling a linear-regression result from a stepwise regression: the rows of the variable matrix,
// the analysis of variance and summary, and the sampling of the model-fitting table.
#include "stats/linreg_assembly.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "stats/linreg_result.h"
#include "stats/stat_variables.h"
#include "stats/stepwise_regression.h"
#include "stats/tests/stat_fixture.h"

namespace {

using AssemblyTest = StatFixture;

//! A regression over rows (column 0 dependent) with every usable candidate entered.
std::unique_ptr<VEKStatStepwiseRegression> enterAll(const std::vector<std::vector<double>>& rows, bool run = true) {
  auto r = std::make_unique<VEKStatStepwiseRegression>();
  EXPECT_EQ(0, r->init(static_cast<int>(rows.at(0).size())));
  // Each row is copied because addObservation may replace missing values in the array it is given.
  for (std::vector<double> row : rows)
    r->addObservation(row.data());
  // Has to follow the last observation, since it turns the accumulated sums into means and
  // correlations. The arguments ask for a constant term and a count divisor of 1.
  EXPECT_EQ(0, r->computeCorrelation(1, 1));
  if (run) {
    // Method 4 enters all usable candidates. When run is false the correlations are ready but no
    // variable is active, the state the test of an empty model needs.
    EXPECT_EQ(0, r->run(4, 0, 0));
  }
  return r;
}

// One expected matrix row. The column is the variable's index in the regression, which differs
// from the row number once an inactive variable is skipped. A null field leaves out the checks of
// field, member, type and exponent.
struct ExpectedRow {
  const char* label;
  const char* field;
  const char* member;
  long type;
  long exponent;
  int column;
};

void expectRows(const VEKLinRegMatrix& m, const VEKStatStepwiseRegression& r, const std::vector<ExpectedRow>& rows,
                bool meanOfIndicators) {
  // Fatal, because the loop indexes the expected rows by the matrix count.
  ASSERT_EQ(static_cast<long>(rows.size()), m.getCount());
  const VEKStatCoefficients& c = *r.coefficients();
  for (long i = 0; i < m.getCount(); ++i) {
    const ExpectedRow& e = rows[static_cast<size_t>(i)];
    SCOPED_TRACE(e.label);
    EXPECT_STREQ(e.label, m.getName(i).c_str());
    if (e.field != nullptr) {
      EXPECT_STREQ(e.field, m.fieldNames->get(i).c_str());
      EXPECT_STREQ(e.member, m.memberNames->get(i).c_str());
      EXPECT_EQ(e.type, m.types->get(i));
      EXPECT_EQ(e.exponent, m.exponents->get(i));
    }
    EXPECT_EQ(c.coefficient[e.column], m.getValue0(i));
    EXPECT_EQ(c.standardError[e.column], m.getValue1(i));
    EXPECT_EQ(c.standardized[e.column], m.getValue2(i));
    EXPECT_EQ(c.fValue[e.column], m.getValue3(i));
    EXPECT_EQ(c.significance[e.column], m.getValue4(i));
    const bool indicator = e.type == 1;
    // Type 1 marks an indicator column. Its mean is expected as 0.0 unless the caller says that
    // the filling keeps the means of indicators; a numeric row always carries the regression's
    // mean.
    EXPECT_EQ(indicator && !meanOfIndicators ? 0.0 : r.means()[e.column], m.getMean(i));
  }
}

TEST_F(AssemblyTest, NumericColumnsBecomeRowsWithPowers) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < 30; ++i) {
    const double a = i % 5, b = (i * 3) % 7;
    // The columns are Y, A, B, A squared and B squared. The small last term of Y follows i % 3 and
    // is not a combination of the other columns, so a residual remains and the standard errors and
    // F values have something to divide by.
    rows.push_back({2 + a - 0.5 * b + 0.25 * a * a + 0.125 * b * b + 0.01 * ((i * 7) % 3), a, b, a * a, b * b});
  }
  auto r = enterAll(rows);
  NameList names{"Y", "A", "B"};
  VEKStatVariables none;
  const VEKStatRegressionLayout layout = fillLayout(3, 5, 0);
  short status = 0;
  VEKLinRegResult result(status, path("r.txt").c_str());
  ASSERT_EQ(0, vekFillLinRegMatrix(result, names.get(), 1, *r, none, layout));
  expectRows(*result.getMatrix(), *r,
             {{"A", "A", "", 0, 1, 1},
              {"B", "B", "", 0, 1, 2},
              {"A **2", "A", "", 0, 2, 3},
              {"B **2", "B", "", 0, 2, 4}},
             false);
  double constant = 0, error = 0;
  result.getMatrix()->getConstant(constant, error);
  EXPECT_EQ(r->coefficients()->coefficient[0], constant);
  EXPECT_EQ(r->coefficients()->standardError[0], error);

  // Through the origin the constant pair is zero.
  ASSERT_EQ(0, vekFillLinRegMatrix(result, names.get(), 0, *r, none, layout));
  result.getMatrix()->getConstant(constant, error);
  EXPECT_EQ(0.0, constant);
  EXPECT_EQ(0.0, error);
}

TEST_F(AssemblyTest, InactiveIndicatorKeepsTheOthersOnTheirOwnMembers) {
  // C has the members a, b and c, but no record holds b: its column cannot enter the model.
  const char* values[] = {"a", "c", "z", "a", "c", "c", "z", "a", "z", "c", "a", "z", "a", "c", "z", "a"};
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < 16; ++i) {
    const double x = (i * 5) % 11;
    const double a = values[i][0] == 'a', c = values[i][0] == 'c';
    // The records with "z" have 0 in all three indicators. Without them a + c would be 1 in every
    // record, a duplicate of the constant term, and the two indicators could not both enter the
    // model.
    rows.push_back({1 + 0.5 * x + 2 * a - c + 0.05 * (i % 3), x, a, 0.0, c});
  }
  auto r = enterAll(rows);
  // Precondition of the test: column 3, the indicator of b, stayed out of the model. Otherwise
  // there would be no gap to skip.
  ASSERT_EQ(0, r->activeFlags()[3]);
  NameList names{"Y", "X"};
  VEKStatVariables variables;
  for (const char* m : {"a", "b", "c"})
    variables.addMember("C", m);
  variables.computeOffsets();
  const VEKStatRegressionLayout layout = fillLayout(2, 2, 3);
  short status = 0;
  VEKLinRegResult result(status, path("r.txt").c_str());
  ASSERT_EQ(0, vekFillLinRegMatrix(result, names.get(), 1, *r, variables, layout));
  // The third row has to come from column 4, not 3. Counting active columns instead of using their
  // positions would label the coefficient of c as C(b).
  expectRows(*result.getMatrix(), *r,
             {{"X", "X", "", 0, 1, 1}, {"C(a)", "C", "a", 1, 0, 2}, {"C(c)", "C", "c", 1, 0, 4}}, false);

  // The variant by label stores no field names, hence the null fields, and keeps the means of the
  // indicators, hence the final true.
  ASSERT_EQ(0, vekFillLinRegMatrixByLabel(result, names.get(), 1, *r, variables, layout));
  EXPECT_FALSE(result.getMatrix()->hasFieldNames());
  expectRows(*result.getMatrix(), *r,
             {{"X", nullptr, nullptr, 0, 1, 1},
              {"C(a)", nullptr, nullptr, 1, 0, 2},
              {"C(c)", nullptr, nullptr, 1, 0, 4}},
             true);
}

TEST_F(AssemblyTest, NoActiveColumnLeavesOneEmptyRowAndTheConstant) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back({double(i), double((i * 3) % 4)});
  // Entering is switched off, so the correlations exist but every candidate is inactive.
  auto r = enterAll(rows, false);
  NameList names{"Y", "A"};
  VEKStatVariables none;
  const VEKStatRegressionLayout layout = fillLayout(2, 2, 0);
  short status = 0;
  VEKLinRegResult result(status, path("r.txt").c_str());
  ASSERT_EQ(0, vekFillLinRegMatrix(result, names.get(), 1, *r, none, layout));
  const VEKLinRegMatrix& m = *result.getMatrix();
  ASSERT_NE(nullptr, m.values);
  EXPECT_EQ(1, m.values->getNbRows());
  EXPECT_STREQ("", m.getName(0).c_str());
  EXPECT_EQ(0.0, m.getValue0(0));
  ASSERT_NE(nullptr, m.constant);
  // The pair is the constant's coefficient and its standard error, present even though no variable
  // is in the model.
  EXPECT_EQ(2, m.constant->getCount());

  // A regression that was never set up gives nothing to fill from.
  VEKStatStepwiseRegression empty;
  EXPECT_EQ(-2, vekFillLinRegMatrix(result, names.get(), 1, empty, none, layout));
  // The one-row matrix of the earlier filling can still be read after the failed call.
  EXPECT_EQ(1, result.getMatrix()->values->getNbRows());
}

TEST_F(AssemblyTest, AnovaAndSummary) {
  VEKStatAnova anova;
  anova.squaredCor = 0.75;
  anova.standardError = 1.25;
  // The fields are degrees of freedom, sum of squares, mean square, F value and significance. The
  // numbers fit together: 30 / 2 = 15, 10 / 8 = 1.25, 15 / 1.25 = 12, and 30 / 40 gives the R
  // square of 0.75.
  anova.regression = {2, 30.0, 15.0, 12.0, 0.001};
  anova.residual = {8, 10.0, 1.25, 0, 0};
  anova.total = {10, 40.0, 0, 0, 0};
  short status = 0;
  VEKLinRegResult result(status, path("r.txt").c_str());
  vekFillLinRegAnova(result, anova);
  EXPECT_EQ(0.75, result.getRSquared());
  EXPECT_EQ(1.25, result.getStandardError());
  const double expected[3][5] = {{2, 30, 15, 12, 0.001}, {8, 10, 1.25, 0, 0}, {10, 40, 0, 0, 0}};
  for (long i = 0; i < 3; ++i)
    for (long j = 0; j < 5; ++j)
      EXPECT_EQ(expected[i][j], result.getAnovaTable()->getMatrix().getValue(i, j)) << i << "," << j;

  // Success is 1 here, whereas the matrix fillers return 0. After the name come the confidence
  // level, the Durbin-Watson lag, its probability and the through-origin flag, as the getters
  // below confirm.
  EXPECT_EQ(1, vekFillLinRegSummary(result, "Y", 0.95, 2, 0.5, 1));
  EXPECT_STREQ("Y", result.getDependentVariableName());
  int lag = 0;
  double probability = 0;
  result.getDurbinWatson(lag, probability);
  EXPECT_EQ(2, lag);
  EXPECT_EQ(0.5, probability);
  EXPECT_EQ(0.95, result.getConfidenceLevel());
  EXPECT_EQ(1, result.getThroughOrigin());
}

TEST_F(AssemblyTest, FittingTableSamplesAboutOneHundredFiftyRecords) {
  struct Case {
    long records;
    std::vector<double> head;
    size_t rows;
  };
  // With 300 records the first is kept and then every second one from 4 on: 1, 4, 6, ... 300,
  // which is 1 + 149 = 150 rows. With 100 records none is skipped.
  const Case cases[] = {{300, {1, 4, 6, 8, 10}, 150}, {100, {1, 2, 3, 4, 5}, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    NameList names{"Y", "X", "C"};
    VEKStatFittingTable table;
    ASSERT_EQ(1, table.init("Observed", "Predicted", names.get(), 1, 1, c.records));
    VEKNumericField x("X", 12, VEK_FT_CONTINUOUS);
    VEKCategoricalField k("C", 10, VEK_FT_CATEGORICAL);
    VEKArray<VEKField*> fields(nullptr, 3);
    // The fields line up with the names, so slot 0 belongs to the dependent variable Y. It may be
    // null because the observed and predicted values are passed to addRecord as numbers.
    fields.add(nullptr);
    fields.add(&x);
    fields.add(&k);
    for (long i = 1; i <= c.records; ++i) {
      x.setValue(static_cast<double>(i));
      // Odd records are valid and even ones are not, so the X column must show DBL_MAX for every
      // even record, while the text column is filled for both.
      x.setValidity(i % 2);
      k.setValue(i % 2 ? "odd" : "even");
      table.addRecord(0.5 * i, 0.25 * i, fields);
    }
    ASSERT_EQ(static_cast<long>(c.rows), table.getRowCount());
    for (size_t r = 0; r < c.head.size(); ++r) {
      // Column 0 holds the record number, from which the expected contents of the other columns
      // are derived.
      const double n = table.getNumber(static_cast<long>(r), 0);
      EXPECT_EQ(c.head[r], n);
      EXPECT_EQ(0.5 * n, table.getNumber(static_cast<long>(r), 1));
      EXPECT_EQ(0.25 * n, table.getNumber(static_cast<long>(r), 2));
      EXPECT_EQ(static_cast<long>(n) % 2 ? n : DBL_MAX, table.getNumber(static_cast<long>(r), 3));
      EXPECT_STREQ(static_cast<long>(n) % 2 ? "odd" : "even", table.getString(static_cast<long>(r), 4));
    }
    // The last record is present in both cases, whatever the sampling step.
    EXPECT_EQ(static_cast<double>(c.records), table.getNumber(table.getRowCount() - 1, 0));
    EXPECT_STREQ("", table.getColumnName(0).c_str());
    EXPECT_STREQ("Predicted", table.getColumnName(2).c_str());
    EXPECT_STREQ("C", table.getColumnName(4).c_str());
    EXPECT_TRUE(table.isTextColumn(4));

    short status = 0;
    VEKLinRegResult result(status, path("r.txt").c_str());
    table.storeInto(result);
    ASSERT_NE(nullptr, result.getFittingTable());
    EXPECT_EQ(table.getRowCount(), result.getFittingTable()->getRowCount());
  }
}

TEST_F(AssemblyTest, FittingTableTakesAtMostFiftyInputFields) {
  NameList names{"Y"};
  std::vector<std::string> extra;
  for (int i = 0; i < 60; ++i)
    extra.push_back("F" + std::to_string(i));
  // The names are added only once the vector is complete: growing it could move the strings,
  // whereas now each pointer stays valid through init, whether or not the list copies the text.
  for (const std::string& n : extra)
    names.add(n.c_str());
  VEKStatFittingTable table;
  table.init("A", "B", names.get(), 1, 60, 10);
  // Three leading columns, the record number, observed and predicted, plus 50 inputs make 53. The
  // last index, 52, is therefore input 49, and F50 to F59 are dropped.
  EXPECT_EQ(53, table.getColumnCount());
  EXPECT_STREQ("F49", table.getColumnName(52).c_str());
}

} // namespace
