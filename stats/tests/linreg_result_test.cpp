// The linear-regression result: its file entries in order, a full save and load that gives equal
// members, the optional parts, a matrix without field names and a file of another kind.
#include "stats/linreg_result.h"

#include <gtest/gtest.h>

#include "scoring/regression/statistics_tables.h"
#include "stats/tests/stat_fixture.h"

namespace {

using LinRegResultTest = StatFixture;

// Reduces a saved file to its entry labels: lines that start with one of the three prefixes, cut
// at the first comma. Data lines are passed over, so the order of entries can be compared without
// their values. A line without a comma is kept whole.
std::vector<std::string> labels(const std::string& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("LINR ", 0) == 0 || line.rfind("End of", 0) == 0 || line.rfind("STAT ", 0) == 0)
      out.push_back(line.substr(0, line.find(',')));
  return out;
}

//! A matrix of two numeric rows (X, X **2) and one categorical row C(a).
VEKLinRegMatrix sampleMatrix() {
  VEKLinRegMatrix m;
  m.init(3);
  const char* names[] = {"X", "X **2", "C(a)"};
  for (long i = 0; i < 3; ++i) {
    m.setName(i, names[i]);
    // The values differ from row to row and from column to column, so a swapped row or column
    // would be noticed after loading.
    m.setValue0(i, 1.5 + i);
    m.setValue1(i, 0.25 * (i + 1));
    m.setValue2(i, -0.125 * i);
    m.setValue3(i, 36.0 / (i + 1));
    m.setValue4(i, 1e-7 * (i + 1));
    m.setMean(i, i == 2 ? 0.0 : 3.75 * (i + 1));
  }
  m.setNumericVariable(0, "X", 1);
  m.setNumericVariable(1, "X", 2);
  // The member text contains the comma that also separates the parts of a file line, so saving and
  // loading must keep it in one piece.
  m.setCategoricalVariable(2, "C", "a, b");
  m.setConstant(-2.5, 0.75);
  return m;
}

void expectEqualMatrices(const VEKLinRegMatrix& a, const VEKLinRegMatrix& b) {
  // A fatal failure leaves only this helper and the calling test runs on. It still matters, since
  // the loop reads both matrices up to the count of the first.
  ASSERT_EQ(a.getCount(), b.getCount());
  for (long i = 0; i < a.getCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(a.getName(i).c_str(), b.getName(i).c_str());
    EXPECT_EQ(a.getValue0(i), b.getValue0(i));
    EXPECT_EQ(a.getValue1(i), b.getValue1(i));
    EXPECT_EQ(a.getValue2(i), b.getValue2(i));
    EXPECT_EQ(a.getValue3(i), b.getValue3(i));
    EXPECT_EQ(a.getValue4(i), b.getValue4(i));
    EXPECT_EQ(a.getMean(i), b.getMean(i));
    EXPECT_EQ(a.isNumericVariable(i), b.isNumericVariable(i));
    EXPECT_EQ(a.isCategoricalVariable(i), b.isCategoricalVariable(i));
    VEKString fa, fb, ma, mb;
    long ea = 0, eb = 0;
    // Both getters are called for every row whatever its kind, so the two matrices must also agree
    // in what they give for a row of the other kind.
    a.getNumericVariable(i, fa, ea);
    b.getNumericVariable(i, fb, eb);
    EXPECT_STREQ(fa.c_str(), fb.c_str());
    EXPECT_EQ(ea, eb);
    a.getCategoricalVariable(i, fa, ma);
    b.getCategoricalVariable(i, fb, mb);
    EXPECT_STREQ(ma.c_str(), mb.c_str());
  }
  double ca = 0, sa = 0, cb = 0, sb = 0;
  a.getConstant(ca, sa);
  b.getConstant(cb, sb);
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(sa, sb);
}

TEST_F(LinRegResultTest, FullResultSurvivesSaveAndLoad) {
  const std::string file = path("full.txt");
  // Preset to -1 so that the 0 expected below has to come from the constructor.
  short status = -1;
  VEKLinRegResult saved(status, file.c_str());
  ASSERT_EQ(0, status);
  saved.setDependentVariableName("Y, the target");
  saved.setRSquared(0.8125);
  saved.setStandardError(1.0 / 3);
  saved.setConfidenceLevel(0.95);
  saved.setThroughOrigin(1);
  saved.setDurbinWatson(3, 0.0625);
  saved.setMatrix(sampleMatrix());
  VEKAnovaTable anova;
  // Consistent by hand: 40.5 / 2 = 20.25, 2.25 / 9 = 0.25, 20.25 / 0.25 = 81, and the total row
  // adds up to 11 and 42.75.
  anova.setRegressionRow(2, 40.5, 20.25, 81, 1e-9);
  anova.setResidualRow(9, 2.25, 0.25);
  anova.setTotalRow(11, 42.75);
  saved.setAnovaTable(anova.getMatrix());
  VEKStatTable fitting;
  fitting.init(3);
  fitting.setColumnName(0, "");
  fitting.setColumnName(1, "Y");
  fitting.setColumnName(2, "C");
  // Every column gets its kind before the first cell is added: two of numbers, then one of text.
  fitting.setNumericColumn(0);
  fitting.setNumericColumn(1);
  fitting.setStringColumn(2);
  for (int r = 0; r < 2; ++r) {
    fitting.addNumber(0, r + 1);
    fitting.addNumber(1, 0.1 * r);
    // The first row's text has a comma inside, which must not split the cell on loading.
    fitting.addString(2, r ? "b" : "a,x");
  }
  saved.setFittingTable(fitting);
  ASSERT_EQ(0, saved.save());

  // Pins the entries and their order in the file. A new or moved entry has to be reflected here
  // and, if it is a scalar, in the count of the test without optional parts.
  EXPECT_EQ((std::vector<std::string>{"STAT Statistic result", "LINR dependent variable name", "LINR r squared",
                                      "LINR standard error", "LINR regression durbin-watson probability",
                                      "LINR confidence level", "LINR through origin", "LINR matrix names",
                                      "LINR matrix", "LINR regression constant", "LINR regression variable means",
                                      "LINR field name of variable", "LINR member name of variable",
                                      "LINR type of variable", "LINR exponent of variable", "LINR ANOVA",
                                      "LINR model fitting", "End of linear regression result"}),
            labels(file));

  // A second object on the same file, so everything checked below was read back from it.
  // Constructing it must leave the saved contents intact.
  VEKLinRegResult loaded(status, file.c_str());
  ASSERT_EQ(0, loaded.load());
  EXPECT_STREQ("Y, the target", loaded.getDependentVariableName());
  EXPECT_EQ(0.8125, loaded.getRSquared());
  EXPECT_NEAR(1.0 / 3, loaded.getStandardError(), 1e-6); // a real entry keeps 6 digits
  EXPECT_EQ(0.95, loaded.getConfidenceLevel());
  EXPECT_EQ(1, loaded.getThroughOrigin());
  int lag = 0;
  double probability = 0;
  loaded.getDurbinWatson(lag, probability);
  EXPECT_EQ(3, lag);
  // The lag is an int in the getter but sits in slot 0 of the array as a double.
  EXPECT_EQ(3.0, loaded.getDurbinWatsonArray()->get(0));
  EXPECT_EQ(0.0625, probability);
  ASSERT_NE(nullptr, loaded.getMatrix());
  // Matrix cells are compared exactly, even 1e-7 and its multiples, so unlike the real scalar
  // entries they cannot be cut to 6 digits.
  expectEqualMatrices(*saved.getMatrix(), *loaded.getMatrix());
  ASSERT_NE(nullptr, loaded.getAnovaTable());
  for (long r = 0; r < 3; ++r)
    for (long c = 0; c < 5; ++c)
      EXPECT_EQ(saved.getAnovaTable()->getMatrix().getValue(r, c), loaded.getAnovaTable()->getMatrix().getValue(r, c));
  const VEKStatTable* table = loaded.getFittingTable();
  ASSERT_NE(nullptr, table);
  ASSERT_EQ(3, table->getColumnCount());
  EXPECT_EQ(2, table->getRowCount());
  EXPECT_STREQ("Y", table->getColumnName(1).c_str());
  EXPECT_EQ(0.1, table->getNumber(1, 1));
  EXPECT_STREQ("a,x", table->getString(0, 2));
  EXPECT_NE(std::string::npos, traced().find("../statres/veksrlin: End loading: " + file));
}

TEST_F(LinRegResultTest, ResultWithoutOptionalPartsWritesOnlyTheScalars) {
  const std::string file = path("bare.txt");
  short status = 0;
  VEKLinRegResult saved(status, file.c_str());
  ASSERT_EQ(0, saved.save());
  EXPECT_EQ(8u, labels(file).size()); // header, six scalar entries, end entry

  VEKLinRegResult loaded(status, file.c_str());
  ASSERT_EQ(0, loaded.load());
  // After loading, the matrix and the analysis-of-variance table exist although the file has no
  // entries for them, the first empty and the second all zero. Only the fitting table stays null,
  // so its users have to check for that.
  ASSERT_NE(nullptr, loaded.getMatrix());
  EXPECT_EQ(0, loaded.getMatrix()->getCount());
  ASSERT_NE(nullptr, loaded.getAnovaTable());
  for (long r = 0; r < 3; ++r)
    for (long c = 0; c < 5; ++c)
      EXPECT_EQ(0.0, loaded.getAnovaTable()->getMatrix().getValue(r, c));
  EXPECT_EQ(nullptr, loaded.getFittingTable());
}

TEST_F(LinRegResultTest, MatrixWithoutFieldNamesReadsAsNumericDisplayNames) {
  const std::string file = path("names.txt");
  short status = 0;
  VEKLinRegResult saved(status, file.c_str());
  // Filled by index without init and without describing the variables, so it has names and a mean
  // but no field names.
  VEKLinRegMatrix m;
  m.setName(0, "A");
  m.setName(1, "B **2");
  m.setMean(1, 4.0);
  saved.setMatrix(m);
  ASSERT_EQ(0, saved.save());
  // The four entries for field name, member name, type and exponent all contain "of variable"; the
  // entry of the means does not, and is still written.
  for (const std::string& label : labels(file))
    EXPECT_EQ(std::string::npos, label.find("of variable")) << label;

  VEKLinRegResult loaded(status, file.c_str());
  ASSERT_EQ(0, loaded.load());
  const VEKLinRegMatrix& read = *loaded.getMatrix();
  ASSERT_EQ(2, read.getCount());
  // Without field names each display name is taken whole as a numeric field with exponent 1: "B
  // **2" comes back as the field "B **2", not as B with exponent 2.
  for (long i = 0; i < 2; ++i) {
    EXPECT_TRUE(read.isNumericVariable(i));
    EXPECT_FALSE(read.isCategoricalVariable(i));
    VEKString field;
    long exponent = 0;
    read.getNumericVariable(i, field, exponent);
    EXPECT_STREQ(read.getName(i).c_str(), field.c_str());
    EXPECT_EQ(1, exponent);
  }
  EXPECT_EQ(4.0, read.getMean(1));
}

TEST_F(LinRegResultTest, FileOfAnotherKindLeavesTheResultAlone) {
  const std::string file = path("other.txt");
  {
    // The inner block closes the stream, so the line is on disk before the load reads it.
    std::ofstream out(file);
    // The label is the one a regression result starts with; only the value names another kind, so
    // the load has to look past the label to refuse the file.
    out << "STAT Statistic result,string,STAT Cross correlation result\n";
  }
  short status = 0;
  VEKLinRegResult result(status, file.c_str());
  // Set beforehand so that a load which cleared or overwrote members before checking the kind
  // would be noticed.
  result.setRSquared(0.5);
  result.setMatrix(sampleMatrix());
  // An unchanged last message number shows that the refusal is reported by the return value alone.
  const long before = VEKMsg::getLastMessageNumber();
  EXPECT_EQ(-2, result.load());
  EXPECT_EQ(before, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0.5, result.getRSquared());
  EXPECT_EQ(3, result.getMatrix()->getCount());

  VEKLinRegResult unnamed(status, "");
  EXPECT_GT(0, status);
}

} // namespace
