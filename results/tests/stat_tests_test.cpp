// The F test and the chi-square contingency test: computation against independently computed
// values, the failure paths with their messages, and the report text against golden printouts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "common/array.h"
#include "common/trace.h"
#include "results/stat_tests.h"

namespace {

// Returns a new[] copy, terminator included. The tests hand each copy straight to setColumnLabel
// or setRow and never delete it, so make a fresh copy for each label instead of sharing one.
char* text(const char* s) {
  char* copy = new char[std::strlen(s) + 1];
  std::strcpy(copy, s);
  return copy;
}

// The caller owns the array. The tests declare their counts before the result object, or keep them
// in the fixture, so the counts are destroyed after the result that was given pointers to them.
std::unique_ptr<VEKArray<long>> counts(std::initializer_list<long> values) {
  auto array = std::make_unique<VEKArray<long>>(0L, 4);
  for (long v : values)
    array->add(v);
  return array;
}

// A new stream for each call starts at the default precision of 6 digits, which the golden texts
// rely on: 0.15152871957944569 appears as 0.151529. One shared stream would carry over the
// precision of 15 that a chi-square printout leaves behind.
template <class T>
std::string print(const T& test) {
  std::ostringstream out;
  out << test;
  return out.str();
}

// Sets the process trace level for one test and restores it afterwards.
class TraceLevel {
public:
  explicit TraceLevel(int level) : ivTrace(VEKTrace::getInstance()), ivPrevious(ivTrace->getTraceLevel()) {
    ivTrace->setTraceLevel(level);
  }
  // Runs after a failed ASSERT as well, since that only returns from the test body, so a changed
  // level does not reach the tests that follow.
  ~TraceLevel() { ivTrace->setTraceLevel(ivPrevious); }

private:
  // Has to stay declared before ivPrevious: members are initialised in declaration order, and
  // ivPrevious reads the old level through this pointer.
  std::shared_ptr<VEKTrace> ivTrace;
  int ivPrevious;
};

struct Row {
  long index;
  const VEKArray<long>* counts;
  const char* label;
};

// A fresh two-column table of the field with the rows at their indexes.
void fillTwoColumns(VEKDChiSquareTestResult& test, const char* field, const char* column0, const char* column1,
                    std::initializer_list<Row> rows) {
  // The 2 is the number of columns. The 3 given with each row leaves room for the highest row
  // index the callers use, which is 2; indexes nobody fills are closed up by compute.
  test.setFieldName(field);
  test.setColumnLabel(0, text(column0), 2);
  test.setColumnLabel(1, text(column1), 2);
  for (const Row& row : rows)
    test.setRow(row.index, row.counts, text(row.label), 3);
}

// Only loads the two samples; compute has to follow before there is a statistic or a full
// printout. Sample 1 is AGE and sample 2 INCOME whichever has the larger variance, so the printout
// shows which one became the numerator.
void fillF(VEKDFTestResult& test, long count1, double variance1, long count2, double variance2) {
  test.setFieldName(1, "AGE");
  test.setFieldName(2, "INCOME");
  test.setStatistics(1, count1, variance1);
  test.setStatistics(2, count2, variance2);
}

TEST(FTest, LargerVarianceIsTheNumeratorInEitherOrder) {
  // F = 4.5 / 2 with 10 and 15 df; 2 (1 - F(2.25; 10, 15)) by mpmath (betainc, 40 digits).
  const double expected = 0.15152871957944569;
  VEKDFTestResult forward;
  fillF(forward, 16, 2.0, 11, 4.5);
  ASSERT_EQ(forward.compute(), 0);
  VEKDFTestResult backward;
  fillF(backward, 11, 4.5, 16, 2.0);
  ASSERT_EQ(backward.compute(), 0);
  for (const VEKDFTestResult* test : {&forward, &backward}) {
    EXPECT_EQ(test->isValid(), 1);
    EXPECT_DOUBLE_EQ(test->getFStatistic(), 2.25);
    EXPECT_NEAR(test->getProbability(), expected, 1e-9 * expected);
  }
  // With equal counts both sides have 29 degrees of freedom, and the median of that F distribution
  // is exactly 1. A ratio of 1 has half the probability on each side, and twice 0.5 gives 1.
  VEKDFTestResult equal;
  fillF(equal, 30, 3.25, 30, 3.25);
  ASSERT_EQ(equal.compute(), 0);
  EXPECT_EQ(equal.getFStatistic(), 1.0);
  EXPECT_NEAR(equal.getProbability(), 1.0, 1e-12);
}

TEST(FTest, PrintoutMatchesGoldenText) {
  VEKDFTestResult test;
  fillF(test, 16, 2.0, 11, 4.5);
  // Before compute the printout is this one line, and none of the loaded data is shown.
  EXPECT_EQ(print(test), "The F-Test result is not valid.\n");
  ASSERT_EQ(test.compute(), 0);
  EXPECT_EQ(print(test), "Numerator field:          INCOME\n"
                         "      Variance:           4.5\n"
                         "      Degree of freedom:  10\n"
                         "Denominator field:        AGE\n"
                         "      Variance:           2\n"
                         "      Degree of freedom:  15\n"
                         "FStatistic:               2.25\n"
                         "Probability > F:          0.151529\n");
}

// Two-sided probabilities against scipy 1.10 (2 min(cdf, sf) of the F distribution, the form of
// the usual variance-ratio test): with many numerator and few denominator degrees of freedom the
// ratio can lie below the median, where twice the upper tail would be a probability above 1.
TEST(FTest, ProbabilitiesAgreeWithReferencesOnBothSidesOfTheMedian) {
  // In the case with 101 and 2 values the ratio 1.0001 has 0.3197 below it and 0.6803 above it.
  // Twice the smaller tail is the expected 0.6395; twice the upper tail would be 1.3605. In the
  // last case, with 4 and 4 degrees of freedom and ratio 2, the upper tail is 7/27, and doubled it
  // gives 0.5185.
  struct Case {
    long count1;
    double variance1;
    long count2;
    double variance2;
    double f, probability;
  } cases[] = {
      {31, 1.2, 4, 1.0, 1.2, 0.9722841764538217},
      {4, 1.0, 31, 1.2, 1.2, 0.9722841764538217},
      {101, 1.0001, 2, 1.0, 1.0001, 0.63949646234009228},
      {61, 1.5, 3, 1.0, 1.5, 0.96564299857517399},
      {11, 4.5, 16, 2.0, 2.25, 0.15152871957944558},
      {8, 0.5, 25, 3.0, 6, 0.020741372634289618},
      {5, 2.0, 5, 1.0, 2, 0.51851851851851849},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count1) + " " + std::to_string(c.count2));
    VEKDFTestResult test;
    fillF(test, c.count1, c.variance1, c.count2, c.variance2);
    ASSERT_EQ(test.compute(), 0);
    EXPECT_NEAR(test.getFStatistic(), c.f, 1e-15 * c.f);
    EXPECT_NEAR(test.getProbability(), c.probability, 1e-9 * c.probability);
    EXPECT_LE(test.getProbability(), 1.0);
  }
}

TEST(FTest, FailuresLeaveTheTestInvalid) {
  struct Case {
    long count1;
    double variance1;
    long count2;
    double variance2;
  } cases[] = {{1, 2.0, 5, 1.0}, {5, 2.0, 0, 1.0}, {5, 0.0, 5, 1.0}, {5, 2.0, 5, 0.0}};
  // Trace levels 0 and 1 both run, so that the status and the cleared values do not depend on
  // tracing. A count of 1 leaves no degrees of freedom, and a zero variance is refused in either
  // sample.
  for (int level : {0, 1}) {
    TraceLevel trace(level);
    for (const Case& c : cases) {
      VEKDFTestResult test;
      fillF(test, c.count1, c.variance1, c.count2, c.variance2);
      EXPECT_EQ(test.compute(), -2);
      EXPECT_EQ(test.isValid(), 0);
      EXPECT_EQ(test.getProbability(), 0.0);
    }
  }
  VEKDFTestResult test;
  fillF(test, 5, 2.0, 5, 1.0);
  // Only samples 1 and 2 exist, so a name for number 3 must do no harm. The reset then has to drop
  // the name and count loaded by fillF, although compute was never called.
  test.setFieldName(3, "IGNORED");
  test.reset();
  EXPECT_EQ(test.getFieldName(1), nullptr);
  EXPECT_EQ(test.getCount(1), 0);
}

// Three regions and four colours; nobody chose green, so its column goes.
class ChiSquare : public ::testing::Test {
protected:
  void fill(VEKDChiSquareTestResult& test) {
    test.setFieldName("COLOR");
    const char* labels[] = {"red", "green", "blue", "white"};
    for (long j = 0; j < 4; ++j)
      test.setColumnLabel(j, text(labels[j]), 4);
    test.setRow(0, north.get(), text("north"), 3);
    test.setRow(1, south.get(), text("south"), 3);
    test.setRow(2, east.get(), text("2"), 3);
  }
  // Counts are in label order: red, green, blue, white. The column totals are 10 + 12 + 3 = 25,
  // then 0, 22 and 45; the row totals are 35, 35 and 22, and the grand total is 92.
  std::unique_ptr<VEKArray<long>> north = counts({10, 0, 5, 20});
  std::unique_ptr<VEKArray<long>> south = counts({12, 0, 8, 15});
  std::unique_ptr<VEKArray<long>> east = counts({3, 0, 9, 10});
};

TEST_F(ChiSquare, DropsEmptyColumnsAndMatchesReference) {
  VEKDChiSquareTestResult test;
  fill(test);
  ASSERT_EQ(test.compute("SALES"), 0);
  EXPECT_EQ(test.isValid(), 1);
  EXPECT_EQ(test.isReliable(), 1);
  // After compute, column indexes count only the kept columns: with green gone, 1 is blue and 2 is
  // white. An index used with setColumnLabel may therefore name another column here. The degrees
  // of freedom are (3 - 1) * (3 - 1) = 4.
  EXPECT_EQ(test.getKeptColumnCount(), 3);
  EXPECT_STREQ(test.getColumnLabel(1), "blue");
  EXPECT_EQ(test.getDegreesOfFreedom(), 4);
  EXPECT_EQ(test.getObserved(2, 1), 9);
  EXPECT_EQ(test.getColumnTotal(2), 45);
  EXPECT_EQ(test.getGrandTotal(), 92);
  // Statistic and 1 - P(chi-square(4) <= statistic) by mpmath at 40 digits.
  EXPECT_NEAR(test.getStatistic(), 6.991637937819756, 1e-12);
  EXPECT_NEAR(test.getProbability(), 0.13633078250001513, 1e-9 * 0.13633078250001513);
}

TEST_F(ChiSquare, PrintoutMatchesGoldenTextAndLeavesPrecisionAt15) {
  VEKDChiSquareTestResult test;
  fill(test);
  ASSERT_EQ(test.compute("SALES"), 0);
  std::ostringstream out;
  out << test;
  // The statistic and the probability still print with 6 digits, the expected values in the table
  // with 15, as in 35 * 25 / 92 = 9.51086956521739. The stream keeps the higher precision, so
  // whatever the caller prints next is affected.
  EXPECT_EQ(out.precision(), 15);
  EXPECT_EQ(out.str(), "Field name:                COLOR\n"
                       "Is valid result:           1\n"
                       "Is reliable result:        1\n"
                       "Degree of freedom:         4\n"
                       "Chi Square Stat:           6.99164\n"
                       "Probability > C:           0.136331\n"
                       "Expected values  < 1:      0\n"
                       "Expected values  < 5:      0\n"
                       "Contingency table with expected values: \n"
                       "     red  blue  white  : \n"
                       "north: 10(9.51086956521739) 5(8.3695652173913) 20(17.1195652173913) : 35\n"
                       "south: 12(9.51086956521739) 8(8.3695652173913) 15(17.1195652173913) : 35\n"
                       "2: 3(5.97826086956522) 9(5.26086956521739) 10(10.7608695652174) : 22\n"
                       "------------------------\n"
                       "  25    22    45  : 92\n");
}

TEST(ChiSquareTable, SmallExpectedValuesMakeItUnreliableButStillPrintTheTable) {
  auto a = counts({20, 1});
  auto b = counts({18, 0});
  VEKDChiSquareTestResult test;
  fillTwoColumns(test, "FLAG", "no", "yes", {{0, a.get(), "A"}, {1, b.get(), "B"}});
  ASSERT_EQ(test.compute("R"), 0);
  EXPECT_EQ(test.isValid(), 1);
  EXPECT_EQ(test.isReliable(), 0);
  // The column "yes" holds a single count, so its expected values are 21 * 1 / 39 = 0.538 and 18 *
  // 1 / 39 = 0.462. Both are below 1 and are counted again as below 5: the two counters overlap
  // and must not be added.
  EXPECT_EQ(test.getBelow1Count(), 2);
  EXPECT_EQ(test.getBelow5Count(), 2);
  EXPECT_EQ(print(test), "Field name:                FLAG\n"
                         "Is valid result:           1\n"
                         "Is reliable result:        0\n"
                         "Degree of freedom:         1\n"
                         "Chi Square Stat:           0.879699\n"
                         "Probability > C:           0.348284\n"
                         "Expected values  < 1:      2\n"
                         "Expected values  < 5:      2\n"
                         "Contingency table with expected values: \n"
                         "     no  yes  : \n"
                         "A: 20(20.4615384615385) 1(0.538461538461538) : 21\n"
                         "B: 18(17.5384615384615) 0(0.461538461538462) : 18\n"
                         "----------------\n"
                         "  38    1  : 39\n");
}

TEST(ChiSquareTable, RowsGivenWithGapsCloseUp) {
  auto a = counts({4, 6});
  auto c = counts({7, 3});
  VEKDChiSquareTestResult test;
  fillTwoColumns(test, "F", "x", "y", {{0, a.get(), "first"}, {2, c.get(), "third"}});
  ASSERT_EQ(test.compute("R"), 0);
  // Index 1 was never set, so compute moves the row from index 2 to index 1. Two rows and two
  // columns give 1 degree of freedom, not the 2 that a third, empty row would suggest.
  EXPECT_EQ(test.getRowCount(), 2);
  EXPECT_STREQ(test.getRowLabel(1), "third");
  EXPECT_EQ(test.getObserved(1, 0), 7);
  EXPECT_EQ(test.getDegreesOfFreedom(), 1);
}

TEST(ChiSquareTable, TooFewRowsOrColumnsFailAndPrintNoTable) {
  auto a = counts({4, 0, 0});
  auto b = counts({7, 0, 0});
  for (int level : {0, 1}) {
    TraceLevel trace(level);
    VEKDChiSquareTestResult test;
    test.setFieldName("F");
    test.setColumnLabel(0, text("x"), 3);
    test.setRow(0, a.get(), text("only"), 1);
    EXPECT_EQ(test.compute("R"), -2); // one row
    // The reset drops the row and the column label, so one object serves all three failures, and
    // the next compute fails for want of labels even though it has two rows.
    test.reset();
    test.setFieldName("F");
    test.setRow(0, a.get(), text("a"), 2);
    test.setRow(1, b.get(), text("b"), 2);
    EXPECT_EQ(test.compute("R"), -2); // no column labels
    test.reset();
    test.setFieldName("F");
    for (long j = 0; j < 3; ++j)
      test.setColumnLabel(j, text("v"), 3);
    test.setRow(0, a.get(), text("a"), 2);
    test.setRow(1, b.get(), text("b"), 2);
    // Both rows have counts only in column 0, so the other two columns are dropped. The kept count
    // stays readable after the failure, and the printout still has its header with zeros but no
    // table.
    EXPECT_EQ(test.compute("R"), -2); // one column with counts
    EXPECT_EQ(test.getKeptColumnCount(), 1);
    EXPECT_EQ(test.isValid(), 0);
    EXPECT_EQ(print(test), "Field name:                F\n"
                           "Is valid result:           0\n"
                           "Is reliable result:        0\n"
                           "Degree of freedom:         0\n"
                           "Chi Square Stat:           0\n"
                           "Probability > C:           0\n"
                           "Expected values  < 1:      0\n"
                           "Expected values  < 5:      0\n");
  }
}
} // namespace
