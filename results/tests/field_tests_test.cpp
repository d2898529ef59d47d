// F tests over the stored fields of a statistics result: which fields take part, the order of the
// pairs, the counts cached at the first call, and the failures for unknown or missing names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "results/descr_stats_result.h"
#include "results/stat_tests.h"
#include "results/tests/result_test_support.h"

namespace {

class FieldTestsResult : public VEKDBasicDescrStatsResult {
public:
  using VEKDBasicDescrStatsResult::VEKDBasicDescrStatsResult;
  // Results here are filled in memory through initialize and updatePartition, so loading a stored
  // text just reports failure.
  short loadResults(VEKDMemData, const VEKLangContext*) override { return -2; }
};

// The results get raw pointers to the fields while the fixture keeps ownership. A result local to
// a test body is destroyed before the fixture's members, so the pointers stay valid as long as it
// lives.
class FieldTests : public MessageInstanceTest {
protected:
  // AGE and WEIGHT numeric; COLOR (categorical, not tested) and SIZE (discrete numeric) in the
  // categorical array.
  void initialize(FieldTestsResult& result, bool withWeight = true) {
    VEKArray<VEKField*> categorical = arrayOf<VEKField*>({fields.color.get(), fields.size.get()});
    // The second argument is room, not a count: the array starts empty, and WEIGHT is simply left
    // out when withWeight is false.
    VEKArray<VEKNumericField*> numeric(nullptr, 2);
    numeric.add(fields.age.get());
    if (withWeight)
      numeric.add(weight.get());
    // A failed ASSERT returns from this helper alone; the calling test would go on with the result
    // as it is.
    ASSERT_EQ(result.initialize(&numeric, &categorical, nullptr, nullptr), 0);
  }
  static double varianceOf(const VEKNumericField& field, long& count) {
    double mean = 0, variance = 0, minimum = 0, maximum = 0;
    field.numericStats(count, mean, variance, minimum, maximum);
    return variance;
  }
  GoldenFields fields;
  std::unique_ptr<VEKNumericField> weight = continuousField("WEIGHT", {}, {3, 8, 9, 21, 22, 38, 39}, 0);
};

// Three fields can be tested, which gives 3 * 2 / 2 = 3 pairs. A field is paired with those after
// it in the list, so no pair comes back in swapped order.
TEST_F(FieldTests, PairsComeInListOrderOverNumericFieldsOnly) {
  FieldTestsResult result;
  initialize(result);
  EXPECT_EQ(result.getNumberOfFTests(), 3);
  std::vector<std::pair<std::string, std::string>> pairs;
  VEKDFTestResult test;
  short rc = 1;
  // The return value tells whether a pair was delivered, and rc separately carries the status of
  // its test. rc starts at 1, so finding 0 in the first round shows that the call set it.
  for (int more = result.getFirstFTest(rc, test); more; more = result.getNextFTest(rc, test)) {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test.isValid(), 1);
    pairs.emplace_back(test.getFieldName(1), test.getFieldName(2));
  }
  std::vector<std::pair<std::string, std::string>> expected = {{"AGE", "WEIGHT"}, {"AGE", "SIZE"}, {"WEIGHT", "SIZE"}};
  EXPECT_EQ(pairs, expected);
  // The iteration stays at its end until restarted.
  EXPECT_EQ(result.getNextFTest(rc, test), 0);
  EXPECT_EQ(result.getFirstFTest(rc, test), 1);
  EXPECT_STREQ(test.getFieldName(2), "WEIGHT");
}

TEST_F(FieldTests, TestByNameUsesTheStoredCountsAndVariances) {
  FieldTestsResult result;
  initialize(result);
  long ageCount = 0, sizeCount = 0;
  double ageVariance = varianceOf(*fields.age, ageCount);
  double sizeVariance = varianceOf(*fields.size, sizeCount);
  ASSERT_EQ(ageCount, 6);
  ASSERT_EQ(sizeCount, 11);
  VEKDFTestResult test;
  // SIZE is named first, so index 1 of the result is SIZE and index 2 is AGE.
  ASSERT_EQ(result.computeFTest("SIZE", "AGE", test), 0);
  EXPECT_EQ(test.getCount(1), sizeCount);
  EXPECT_EQ(test.getVariance(2), ageVariance);
  // AGE is the numerator although it was named second. The swapped call gives exactly the same
  // statistic and probability, so the order of the names decides the indexes but not the ratio.
  EXPECT_DOUBLE_EQ(test.getFStatistic(), ageVariance / sizeVariance);
  VEKDFTestResult swapped;
  ASSERT_EQ(result.computeFTest("AGE", "SIZE", swapped), 0);
  EXPECT_EQ(swapped.getFStatistic(), test.getFStatistic());
  EXPECT_EQ(swapped.getProbability(), test.getProbability());
}

TEST_F(FieldTests, UnknownOrMissingNamesFail) {
  FieldTestsResult result;
  initialize(result);
  VEKDFTestResult test;
  // A null name has its own message, 2170; a name that is not among the testable fields gives 2171
  // with that name as the first argument.
  EXPECT_EQ(result.computeFTest(nullptr, "AGE", test), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2170);
  EXPECT_EQ(result.computeFTest("AGE", "COLOR", test), -2); // categorical kind: not in the list
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2171);
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg1()), "COLOR");
  EXPECT_EQ(result.computeFTest("NOPE", "AGE", test), -2);
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg1()), "NOPE");
  EXPECT_EQ(test.isValid(), 0);
  EXPECT_EQ(test.getFieldName(1), nullptr);
}

TEST_F(FieldTests, OneUsableFieldOffersNoPair) {
  FieldTestsResult result;
  VEKArray<VEKField*> categorical = arrayOf<VEKField*>({fields.color.get()});
  VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({fields.age.get()});
  ASSERT_EQ(result.initialize(&numeric, &categorical, nullptr, nullptr), 0);
  VEKDFTestResult test;
  // With a single testable field there are 1 * 0 / 2 = 0 pairs. The odd start value shows that rc
  // is left untouched when no pair is delivered, so callers must look at the return value first.
  short rc = 7;
  EXPECT_EQ(result.getNumberOfFTests(), 0);
  EXPECT_EQ(result.getFirstFTest(rc, test), 0);
  EXPECT_EQ(rc, 7);
}

// Partitions "young" and an unnamed one with records, and "empty" without any.
class ContingencyTests : public FieldTests {
protected:
  void build(FieldTestsResult& result) {
    initialize(result, false);
    short rc = -1;
    // The pointer is not kept here: the partition reaches the result through the last constructor
    // argument. The order of creation gives the indexes 0, 1 and 2 that updatePartition takes.
    new VEKDBasicPartition(rc, "young", &result);
    ASSERT_EQ(rc, 0);
    // Without a name the partition is labelled by its index, which is why the contingency tables
    // show the row "1".
    new VEKDBasicPartition(rc, nullptr, &result);
    ASSERT_EQ(rc, 0);
    new VEKDBasicPartition(rc, "empty", &result);
    ASSERT_EQ(rc, 0);
    struct Record {
      const char* color;
      double size, age;
      long partition;
    } records[] = {{"red", 1.5, 12, 0}, {"blue", 2, 25, 0}, {"red", 1.5, 18, 0}, {"green", 3.25, 44, 1},
                   {"red", 2, 31, 1}};
    for (const Record& r : records) {
      // updatePartition gets only the partition index and takes the record from the current field
      // values, so all three must be set before the call.
      fields.color->setValue(r.color);
      fields.size->setValue(r.size);
      fields.age->setValue(r.age);
      ASSERT_EQ(result.updatePartition(r.partition), 0);
    }
    // Completed once, after the last record and before a table is computed.
    result.completePartitions();
  }
};

TEST_F(ContingencyTests, EveryFieldAgainstThePartitionsWithCounts) {
  FieldTestsResult result;
  build(result);
  // One table per field: unlike the F tests, the categorical COLOR takes part, between the numeric
  // AGE and SIZE from the second array.
  EXPECT_EQ(result.getNumberOfContingencyTables(), 3);
  std::vector<std::string> names;
  VEKDChiSquareTestResult table;
  short rc = 1;
  for (int more = result.getFirstContingencyTable(rc, table); more; more = result.getNextContingencyTable(rc, table)) {
    EXPECT_EQ(rc, 0) << table.getFieldName();
    // The partition "empty" has no records and gets no row; a row total of 0 would make its
    // expected values 0 and the statistic undefined.
    EXPECT_EQ(table.getRowCount(), 2) << table.getFieldName();
    EXPECT_STREQ(table.getRowLabel(0), "young");
    EXPECT_STREQ(table.getRowLabel(1), "1");
    names.push_back(table.getFieldName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"AGE", "COLOR", "SIZE"}));
}

TEST_F(ContingencyTests, CategoricalTablePrintsItsValuesAndCounts) {
  FieldTestsResult result;
  build(result);
  VEKDChiSquareTestResult table;
  // An expected value is row total * column total / 5, so young/red is 3 * 3 / 5 = 1.8. The six
  // terms (observed - expected)^2 / expected add up to 20/9, and the degrees of freedom are (2 -
  // 1) * (3 - 1) = 2. The four green and blue cells lie below 1 and all six below 5. The columns
  // do not follow the records, where blue comes before green.
  ASSERT_EQ(result.computeContingencyTable("COLOR", table), 0);
  EXPECT_EQ(table.getDegreesOfFreedom(), 2);
  std::ostringstream out;
  out << table;
  // Statistic 20/9 with 2 df: probability e^(-10/9).
  EXPECT_EQ(out.str(), "Field name:                COLOR\n"
                       "Is valid result:           1\n"
                       "Is reliable result:        0\n"
                       "Degree of freedom:         2\n"
                       "Chi Square Stat:           2.22222\n"
                       "Probability > C:           0.329193\n"
                       "Expected values  < 1:      4\n"
                       "Expected values  < 5:      6\n"
                       "Contingency table with expected values: \n"
                       "     red  green  blue  : \n"
                       "young: 2(1.8) 0(0.6) 1(0.6) : 3\n"
                       "1: 1(1.2) 1(0.4) 0(0.4) : 2\n"
                       "------------------------\n"
                       "  3    1    1  : 5\n");
}

TEST_F(ContingencyTests, OnePartitionOffersNoTableAndUnknownNamesFail) {
  FieldTestsResult result;
  initialize(result, false);
  short rc = -1;
  new VEKDBasicPartition(rc, "all", &result);
  ASSERT_EQ(rc, 0);
  VEKDChiSquareTestResult table;
  // A table needs at least two partitions to compare, so a single one offers none even though the
  // fields are there.
  EXPECT_EQ(result.getNumberOfContingencyTables(), 0);
  EXPECT_EQ(result.getFirstContingencyTable(rc, table), 0);
  EXPECT_EQ(result.computeContingencyTable("NOPE", table), -2);
  // Contingency tables report an unknown field as 2118, not as the 2171 of the F tests; the null
  // name shares 2170 with them.
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2118);
  EXPECT_EQ(result.computeContingencyTable(nullptr, table), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2170);
}

} // namespace
