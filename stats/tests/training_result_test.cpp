// Reading a stored linear-regression result back into coefficient columns, and the check of the
// scoring fields against the training fields.
#include "stats/training_result.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "stats/linreg_result.h"
#include "stats/stat_variables.h"
#include "stats/stepwise_regression.h"
#include "stats/tests/stat_fixture.h"

namespace {

// Each test writes its matrix with the same result class that the reader loads, so it covers the
// whole trip through a file. A failed save is reported without stopping the test, and the read
// that follows then fails as well.
class TrainingResultTest : public StatFixture {
protected:
  //! Saves a result holding only matrix m under name; its path.
  std::string saved(const VEKLinRegMatrix& m, const char* name) {
    const std::string file = path(name);
    short status = 0;
    VEKLinRegResult result(status, file.c_str());
    result.setMatrix(m);
    EXPECT_EQ(0, result.save());
    return file;
  }
};

// Numeric names are collected before categorical ones, each in order of first appearance. C
// therefore comes last in the name list although it is row 1, ahead of Z in row 3.
TEST_F(TrainingResultTest, PowersAndMembersGetTheirColumns) {
  // Rows in a mixed order: X, C=a, X squared, Z, C=b.
  VEKLinRegMatrix m;
  m.init(5);
  m.setNumericVariable(0, "X", 1);
  m.setCategoricalVariable(1, "C", "a");
  m.setNumericVariable(2, "X", 2);
  m.setNumericVariable(3, "Z", 1);
  m.setCategoricalVariable(4, "C", "b");
  for (long i = 0; i < 5; ++i) {
    m.setName(i, "row");
    // Each quantity has its own range and grows by one per row, so a swapped quantity or a row
    // stored in the wrong column changes an expected number.
    m.setValue0(i, 10.0 + i);
    m.setValue1(i, 20.0 + i);
    m.setValue2(i, 30.0 + i);
    m.setValue3(i, 40.0 + i);
    m.setValue4(i, 0.5 + i);
    m.setMean(i, 60.0 + i);
  }
  m.setConstant(-1.5, 0.25);
  const std::string file = saved(m, "train.txt");

  ReadBack back;
  ASSERT_EQ(0, back.read(file));
  EXPECT_EQ((std::vector<std::string>{"X", "Z", "C"}), back.nameList());
  EXPECT_EQ(2, back.highest);
  EXPECT_EQ(3, back.layout.fieldCount);
  EXPECT_EQ(2, back.layout.numericFieldCount);
  EXPECT_EQ(1, back.layout.categoricalFieldCount);
  // Two numeric fields with powers up to 2, plus the constant, give 2 * 2 + 1 = 5 columns. The two
  // members of C bring the total to 7.
  EXPECT_EQ(5, back.layout.numericColumnCount);
  EXPECT_EQ(2, back.layout.indicatorColumnCount);
  EXPECT_EQ(7, back.layout.columnCount);
  // matrix row -> coefficient column
  const int columnOf[5] = {1, 5, 3, 2, 6};
  // Numeric columns are grouped by power: X is 1, Z is 2 and X squared is 1 + 0 + 1 * 2 = 3. The
  // indicators start at 5, so C=a is 5 and C=b is 6.
  for (int row = 0; row < 5; ++row) {
    const int c = columnOf[row];
    SCOPED_TRACE(c);
    EXPECT_EQ(10.0 + row, back.coefficients->coefficient[c]);
    EXPECT_EQ(20.0 + row, back.coefficients->standardError[c]);
    EXPECT_EQ(30.0 + row, back.coefficients->standardized[c]);
    EXPECT_EQ(40.0 + row, back.coefficients->fValue[c]);
    EXPECT_EQ(0.5 + row, back.coefficients->significance[c]);
    EXPECT_EQ(60.0 + row, back.means[c]);
  }
  EXPECT_EQ(0.0, back.coefficients->coefficient[4]); // Z squared is not in the model
  EXPECT_EQ(-1.5, back.coefficients->coefficient[0]);
  EXPECT_EQ(0.25, back.coefficients->standardError[0]);
  // The index counts from 0 among the indicator columns alone; adding the 5 numeric columns gives
  // table column 6.
  EXPECT_EQ(1, back.variables.getColumn("C", "b"));
}

// With no variable types set, the row names serve as field names and the highest exponent stays 1,
// which gives 1 * 2 + 1 = 3 columns.
TEST_F(TrainingResultTest, MatrixWithoutTypesReadsEveryRowAsNumeric) {
  VEKLinRegMatrix m;
  m.setName(0, "P");
  m.setName(1, "Q");
  m.setValue0(1, 3.0);
  const std::string file = saved(m, "plain.txt");
  ReadBack back;
  ASSERT_EQ(0, back.read(file));
  EXPECT_EQ((std::vector<std::string>{"P", "Q"}), back.nameList());
  EXPECT_EQ(1, back.highest);
  EXPECT_EQ(3, back.layout.columnCount);
  EXPECT_EQ(0, back.variables.getVariableCount());
}

TEST_F(TrainingResultTest, UnusableFilesFail) {
  ReadBack unnamed;
  // An empty name fails before the name list is allocated, so the output pointer keeps its initial
  // null.
  EXPECT_GT(0, unnamed.read(""));
  EXPECT_EQ(2024, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(nullptr, unnamed.names);
  EXPECT_NE(std::string::npos, traced().find("vekssspf: Invalid training result file:"));

  ReadBack missing;
  const std::string file = path("absent.txt");
  EXPECT_GT(0, missing.read(file));
  EXPECT_EQ(2038, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(nullptr, missing.coefficients);

  // A name that opens but cannot be read (a directory) fails the same way instead of ending the process.
  ReadBack aDirectory;
  // The previous case left 2038 as the last message; without the reset the check below could pass
  // on that old value.
  VEKMsg::resetMessage();
  EXPECT_GT(0, aDirectory.read(directory));
  EXPECT_EQ(2038, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(nullptr, aDirectory.coefficients);
}

TEST_F(TrainingResultTest, AnExponentBeyondAnyLayoutIsRefused) {
  VEKLinRegMatrix m;
  m.init(1);
  m.setName(0, "X");
  // 20000000 exceeds the limit of 1 << 24 = 16777216. The read stops in its first pass, before the
  // coefficient table is allocated.
  m.setNumericVariable(0, "X", 20000000);
  const std::string file = saved(m, "huge.txt");
  ReadBack back;
  EXPECT_GT(0, back.read(file));
  EXPECT_EQ(7219, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(nullptr, back.coefficients);
}

// Order does not matter, and surplus input fields only produce a message. The last case reports
// too few fields without naming B, because the counts are compared before the names.
TEST_F(TrainingResultTest, FieldCheck) {
  struct Case {
    NameList input;
    NameList training;
    short status;
    long message;
    const char* argument;
  };
  Case cases[] = {
      {{"B", "A"}, {"A", "B"}, 0, 0, nullptr},
      {{"A", "B", "C"}, {"A", "B"}, 0, 7276, "C,"},
      {{"A", "C"}, {"A", "B"}, -2, 7275, "B,"},
      {{"A"}, {"A", "B"}, -2, 7274, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A case without a message must leave the last message number untouched, so it is compared
    // with the number held before the call.
    const long before = VEKMsg::getLastMessageNumber();
    EXPECT_EQ(c.status, vekCheckTrainingFields(c.input.get(), c.training.get()));
    EXPECT_EQ(c.message ? c.message : before, VEKMsg::getLastMessageNumber());
    if (c.argument != nullptr) {
      EXPECT_STREQ(c.argument, VEKMsg::getLastMessageArg1().c_str());
    }
  }
}

TEST_F(TrainingResultTest, NameLookups) {
  NameList names{"A", "B"};
  names.get().add(nullptr);
  EXPECT_EQ(1, vekContainsName("B", names.get()));
  EXPECT_EQ(1, vekContainsName("", names.get()));
  EXPECT_EQ(0, vekContainsName("b", names.get()));
  EXPECT_EQ(1, vekIndexOfName("B", names.get()));
  EXPECT_EQ(0, vekIndexOfName("A", names.get()));
  // An absent name gives 0, just like the first entry, so the index alone cannot show whether a
  // name is present.
  EXPECT_EQ(0, vekIndexOfName("Missing", names.get()));
}

} // namespace
