// The whole way of a regression through a real database table: the input data read through the
// database cursor (numeric and categorical fields), the regression run on the numeric fields and the
// indicator columns, the result assembled and saved, read back by the training-result reader with the
// same coefficient in every column; the indicator table and the fitting table written to new tables
// through the database output cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/orx_cursor.h"
#include "db/records/output_cursor.h"
#include "db/records/tests/orx_fixture.h"
#include "stats/linreg_assembly.h"
#include "stats/linreg_result.h"
#include "stats/stat_variables.h"
#include "stats/stepwise_regression.h"
#include "stats/training_result.h"
#include "stats/tests/stat_fixture.h"

namespace {

constexpr int kRecords = 60;

// The result file keeps 15 significant digits of every number.
void expectStored(double expected, double actual) {
  EXPECT_NEAR(expected, actual, 1e-14 * std::fabs(expected)) << expected << " read back as " << actual;
}

class RegressionDataPathTest : public records_test::OrxTest {
protected:
  // TRAIN: Y depends on X, Z and the category C in {a, b, c}, with a small deterministic disturbance.
  void makeTrain() {
    run("CREATE TABLE TRAIN (Y DOUBLE, X DOUBLE, C CHAR(1), Z DOUBLE)");
    std::string insert = "INSERT INTO TRAIN VALUES ";
    for (int i = 1; i <= kRecords; ++i) {
      const int x = i % 7, z = (i * 3) % 11;
      const char c = "abc"[i % 3];
      const double y = 1 + 2.0 * x - 0.5 * z + (c == 'b' ? 3 : c == 'c' ? -1 : 0) + 0.1 * ((i * 7) % 5);
      insert += (i > 1 ? ", (" : "(") + std::to_string(y) + ", " + std::to_string(x) + ", '" + c + "', " +
                std::to_string(z) + ")";
    }
    run(insert);
  }
  std::unique_ptr<VEKORXDataCursorCS> input() {
    short rc = 0;
    VEKString name("INPUT");
    VEKString schema;
    VEKString table("TRAIN");
    VEKArray<VEK_FieldType> kinds(VEK_FT_CATEGORICAL, 4);
    for (VEK_FieldType k : {VEK_FT_CONTINUOUS, VEK_FT_CONTINUOUS, VEK_FT_CATEGORICAL, VEK_FT_CONTINUOUS})
      kinds.add(k);
    auto cursor = std::make_unique<VEKORXDataCursorCS>(rc, name, db.get(), schema, table, nullptr, &kinds, VEK_CT_1);
    EXPECT_EQ(0, rc);
    return cursor;
  }
  std::unique_ptr<VEKORXOutputCursorCS> output(const std::string& table) {
    VEKBuffer::clearAuxBuffer();
    std::istringstream in("dbname TESTDB\nend-of-database-setting\ntable " + table +
                          "\noutput-append-data 0\nendofORXsettings\n");
    short rc = 0;
    auto cursor = std::make_unique<VEKORXOutputCursorCS>(rc, (dir + "/" + table + ".par").c_str(), in, table.c_str());
    EXPECT_EQ(0, rc);
    return cursor;
  }
};

TEST_F(RegressionDataPathTest, TrainedOnATableAndReadBackColumnForColumn) {
  makeTrain();
  auto source = input();
  NameList names{"Y", "X", "C", "Z"};
  VEKStatVariables variables;
  int categorical = 0;
  ASSERT_EQ(0, variables.loadInputData(*source, names.get(), categorical, 1)) << VEKMsg::getLastMessage().c_str();
  ASSERT_EQ(1, categorical);
  ASSERT_STREQ("Z", names.get().get(2));
  ASSERT_STREQ("C", names.get().get(3));
  ASSERT_EQ(3, variables.getTotalColumns());

  // Columns: 0 Y, 1 X, 2 Z, then the indicators of C.
  const int numericColumns = 3;
  const int columns = numericColumns + variables.getTotalColumns();
  VEKStatStepwiseRegression regression;
  ASSERT_EQ(0, regression.init(columns));
  std::unique_ptr<VEKArray<VEKField*>> fields(source->getFields(names.get()));
  std::vector<double> row(static_cast<size_t>(columns));
  auto fillRow = [&] {
    for (int i = 0; i < numericColumns; ++i)
      row[static_cast<size_t>(i)] = fields->get(i)->getValueReal();
    variables.encodeRecord(*fields, numericColumns, row.data(), numericColumns);
  };
  ASSERT_EQ(0, source->open());
  while (source->getNextRecord()) {
    fillRow();
    regression.addObservation(row.data());
  }
  source->close();
  ASSERT_EQ(0, regression.computeCorrelation(1, 1));
  ASSERT_EQ(0, regression.run(4, 0, 0));

  const std::string file = dir + "/linreg.txt";
  short status = 0;
  VEKLinRegResult result(status, file.c_str());
  const VEKStatRegressionLayout layout = fillLayout(numericColumns, numericColumns, variables.getTotalColumns());
  ASSERT_EQ(0, vekFillLinRegMatrix(result, names.get(), 1, regression, variables, layout));
  vekFillLinRegAnova(result, regression.anova());
  vekFillLinRegSummary(result, "Y", 0.95, 1, 0.5, 0);

  VEKStatFittingTable fitting;
  fitting.init("Y", "Predicted", names.get(), 1, numericColumns - 1, kRecords);
  const VEKStatCoefficients& c = *regression.coefficients();
  ASSERT_EQ(0, source->open());
  while (source->getNextRecord()) {
    fillRow();
    double predicted = c.coefficient[0];
    for (int i = 1; i < columns; ++i)
      if (regression.activeFlags()[i])
        predicted += c.coefficient[i] * row[static_cast<size_t>(i)];
    fitting.addRecord(row[0], predicted, *fields);
  }
  source->close();
  fitting.storeInto(result);
  ASSERT_EQ(0, result.save());

  ReadBack back;
  ASSERT_EQ(0, back.read(file));
  EXPECT_EQ((std::vector<std::string>{"X", "Z", "C"}), back.nameList());
  EXPECT_EQ(1, back.highest);
  // The reader's layout counts the input fields only; the columns are the same.
  EXPECT_EQ(2, back.layout.numericFieldCount);
  EXPECT_EQ(columns, back.layout.columnCount);
  const VEKStatCoefficients* read = back.coefficients;
  const double* means = back.means;
  int compared = 0;
  for (int i = 0; i < columns; ++i) {
    SCOPED_TRACE(i);
    const bool inModel = i == 0 || regression.activeFlags()[i];
    compared += inModel ? 1 : 0;
    expectStored(inModel ? c.coefficient[i] : 0.0, read->coefficient[i]);
    expectStored(inModel ? c.standardError[i] : 0.0, read->standardError[i]);
    if (i > 0) {
      expectStored(inModel ? c.significance[i] : 0.0, read->significance[i]);
      expectStored(inModel && i < numericColumns ? regression.means()[i] : 0.0, means[i]);
    }
  }
  EXPECT_GE(compared, 5); // the constant, X, Z and at least two indicators
  EXPECT_NEAR(2.0, read->coefficient[1], 0.1);
  EXPECT_NEAR(-0.5, read->coefficient[2], 0.1);

  // The stored fitting table holds every record (fewer than 150) with the values of X, Z and C.
  VEKLinRegResult loaded(status, file.c_str());
  ASSERT_EQ(0, loaded.load());
  ASSERT_NE(nullptr, loaded.getFittingTable());
  const VEKStatTable& table = *loaded.getFittingTable();
  ASSERT_EQ(kRecords, table.getRowCount());
  ASSERT_EQ(6, table.getColumnCount());

  // The fitting table into a new table through the output cursor.
  VEKNumericField number("RECORD", 10, VEK_FT_CONTINUOUS);
  VEKNumericField observed("Y", 14, VEK_FT_CONTINUOUS);
  VEKNumericField predicted("PREDICTED", 14, VEK_FT_CONTINUOUS);
  VEKCategoricalField category("C", 1, VEK_FT_CATEGORICAL);
  VEKArray<VEKField*> fittingFields(nullptr, 4);
  for (VEKField* f : std::initializer_list<VEKField*>{&number, &observed, &predicted, &category})
    fittingFields.add(f);
  auto fittingOut = output("FITTING");
  ASSERT_EQ(0, fittingOut->initRecord(&fittingFields));
  ASSERT_EQ(0, fittingOut->open(0));
  for (long r = 0; r < table.getRowCount(); ++r) {
    number.setValue(table.getNumber(r, 0));
    observed.setValue(table.getNumber(r, 1));
    predicted.setValue(table.getNumber(r, 2));
    category.setValue(table.getString(r, 5));
    ASSERT_EQ(0, fittingOut->putRecord2());
  }
  ASSERT_EQ(0, fittingOut->close());
  EXPECT_EQ(kRecords, count("SELECT COUNT(*) FROM FITTING"));
  EXPECT_EQ(kRecords, count("SELECT COUNT(*) FROM FITTING WHERE ABS(Y - PREDICTED) < 1"));
  EXPECT_EQ(kRecords / 3, count("SELECT COUNT(*) FROM FITTING WHERE C = 'b'"));

  // The indicator table: the input fields followed by one column per member.
  auto indicators = output("INDICATORS");
  ASSERT_EQ(0, variables.writeIndicatorTable(*source, names.get(), indicators.get(), numericColumns));
  EXPECT_EQ(kRecords, count("SELECT COUNT(*) FROM INDICATORS"));
  for (const char* member : {"a", "b", "c"}) {
    SCOPED_TRACE(member);
    const std::string column = std::string("\"C(") + member + ")\"";
    const std::string ones = "SELECT COUNT(*) FROM INDICATORS WHERE " + column + " = 1 AND C = '" + member + "'";
    EXPECT_EQ(kRecords / 3, count(ones.c_str()));
    EXPECT_EQ(2 * kRecords / 3, count(("SELECT COUNT(*) FROM INDICATORS WHERE " + column + " = 0").c_str()));
  }
}

} // namespace
