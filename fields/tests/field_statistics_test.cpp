// Field statistics: bucket mapping and geometry, the two histogram passes with relative and nice
// units, stored statistics and their validation messages, bucket-number overflow warnings, sparse
// mode, merging, discrete counts, printing, inputs that must not crash (NaN, infinities, zero
// widths, huge bucket counts), mean and variance of a million values far from zero against a long
// double reference, non-finite values counted as missing, and labels that hold what is counted.
#include "fields/field_statistics.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <algorithm>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/locale.h"
#include "common/message.h"

#include "common/tests/test_support.h"

namespace {

// Merging is reserved to the field and statistics-set classes; tests reach it through a subclass.
class MergeableStatistics : public VEKContinuousStatistics {
public:
  using VEKContinuousStatistics::VEKContinuousStatistics;
  // The inherited constructors leave out the base class's copy constructor, so this one is needed
  // to start from a plain statistics object, as the merge tests do with a finished partition.
  explicit MergeableStatistics(const VEKContinuousStatistics& s) : VEKContinuousStatistics(s) {}
  // With histogramOnly 0 everything is merged. With 1 the total frequency of the target stays as
  // it was and the valid count is taken from the buckets. The tests expect 0 on success.
  short merge(const VEKContinuousStatistics& other, int histogramOnly) {
    return mergeWith(other, histogramOnly, "F", "F");
  }
};

// Values are appended in list order, so a value's position in the braces is its index in the
// array. Where the array holds limits, they must therefore be written in ascending order.
VEKArray<double> reals(std::initializer_list<double> values) {
  VEKArray<double> a(0.0, 2);
  for (double v : values)
    a.add(v);
  return a;
}

// When the result is used as stored frequencies, the first entry counts the values below the
// lowest limit and the last entry those at or above the highest. A list of n + 2 numbers thus
// describes n inner buckets.
VEKArray<long> counts(std::initializer_list<long> values) {
  VEKArray<long> a(0, 2);
  for (long v : values)
    a.add(v);
  return a;
}

// Goes through the stream operator, so comparisons see the exact text with its padding and line
// ends.
std::string printedText(const VEKContinuousStatistics& s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

std::string printedText(const VEKDiscreteStatistics& s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

} // namespace

// A message instance whose error log is a temporary file, so that the order of the messages raised
// (the field-name message before the error) can be read back.
class StatisticsMessages : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/vekstatXXXXXX";
    // mkdtemp writes the generated name over the six X characters, which is why dir is a writable
    // array and not a pointer to a literal. A failure ends SetUp here, before any path is built
    // from the name.
    ASSERT_NE(nullptr, mkdtemp(dir));
    directory = dir;
    log = directory + "/e.log";
    VEKLocale english(new icu::Locale("en", "US"));
    // The log path is passed as a plain character pointer into the fixture's string, so log has to
    // be filled before this call.
    ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, log.c_str(),
                              nullptr, nullptr, nullptr, &english));
  }
  void TearDown() override {
    // One exit call need not remove the last instance, so the loop runs until none exists and the
    // next test can start with its own init.
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    // The log has to go before its directory, because rmdir removes only an empty directory.
    std::remove(log.c_str());
    rmdir(directory.c_str());
  }
  // Opens and reads the file afresh on every call, so it shows what has reached the file by then.
  // A log that does not exist yet gives an empty string, not an error.
  std::string logText() const {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Later messages are read from here on.
  void markLog() { mark = logText().size(); }
  // The numbers of the messages logged since the mark, in the order raised.
  std::vector<long> loggedNumbers() const {
    std::vector<long> numbers;
    // mark is a byte position from an earlier read of the same log. substr throws if it lies
    // beyond the end, so the log may only grow between markLog and this call.
    std::istringstream lines(logText().substr(mark));
    std::string line;
    // A message line starts with E, W or I, a space, four digits and ": ". From "E 2051: text" the
    // digits at positions 2 to 5 give 2051. The length test comes first so that the fixed
    // positions can be read, and lines of another form are skipped.
    while (std::getline(lines, line))
      if (line.size() > 7 && std::string("EWI").find(line[0]) != std::string::npos &&
          line[1] == ' ' && line.compare(6, 2, ": ") == 0)
        numbers.push_back(std::atol(line.substr(2, 4).c_str()));
    return numbers;
  }
  // Length of the log in bytes when markLog last ran. The initial 0 makes loggedNumbers read from
  // the start.
  size_t mark = 0;
  std::string directory, log;
};

// ---- bucket mapping and geometry -----------------------------------------------------------------

TEST(ContinuousStatisticsBuckets, TenBucketsOnZeroToTenMapTheEdges) {
  // The width is given as 0 and is derived from the count: (10 - 0) / 10 = 1. Bucket k then holds
  // [k - 1, k), index 0 what is below 0, and index 11 what is at 10 or above.
  VEKContinuousStatistics s(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  ASSERT_EQ(1, s.isHistogramActive());
  struct Case {
    double value;
    // Lower limits belong to their bucket and upper limits do not: 1 goes to bucket 2, and 10
    // already to the outer index 11.
    long index;
  } cases[] = {{-1, 0}, {0, 1}, {0.999, 1}, {1, 2}, {9.999, 10}, {10, 11}, {11, 11}};
  for (const Case& c : cases) {
    // Preset to a number that is no expected result, so that a call that leaves the index
    // unwritten is noticed.
    long index = -5;
    EXPECT_EQ(1, s.getHistoBucket(c.value, index));
    EXPECT_EQ(c.index, index) << c.value;
    s.update(c.value, 1, 1);
  }
  // The seven values spread as follows: -1 in index 0; 0 and 0.999 in 1; 1 in 2; 9.999 in 10; 10
  // and 11 in 11.
  EXPECT_EQ(1, s.getFrequency(0));
  EXPECT_EQ(2, s.getFrequency(1));
  EXPECT_EQ(1, s.getFrequency(10));
  EXPECT_EQ(2, s.getFrequency(11));
  // The two outer indexes are part of this sum: 1 + 2 + 1 + 1 + 2 = 7.
  EXPECT_EQ(7, s.getSumOfFrequencies(1));
  // 0.5 itself was never counted. The answer is the frequency of its bucket [0, 1), which holds 0
  // and 0.999.
  EXPECT_EQ(2, s.getFrequencyOfValue(0.5));
  EXPECT_DOUBLE_EQ(0.999, s.getValuesSum(1));
  EXPECT_DOUBLE_EQ(0.999 * 0.999, s.getSquaresSum(1));
  EXPECT_EQ(0, s.isSparse());
}

TEST(ContinuousStatisticsBuckets, GeometryRules) {
  struct Case {
    const char* name;
    // A count of 0 means that none is given, and it is then derived from the width and the limits.
    long n;
    // A width of 0 means none is given, and equal limits mean no range. Width 3 over 0 to 10 needs
    // four buckets, so the upper limit moves out to 12. When count and width are both given they
    // are kept, even though 4 buckets of 5 reach past the limit 10.
    double width, lower, upper;
    VEK_WidthUnit unit;
    long expectN;
    double expectWidth, expectLower, expectUpper;
    // 0 while values cannot be assigned to buckets yet: a relative unit needs the mean and
    // deviation first, and inverted limits leave neither a range nor a width.
    int expectActive;
  } cases[] = {
      {"width 3 extends the range", 0, 3, 0, 10, VEK_WIDTH_ABSOLUTE, 4, 3, 0, 12, 1},
      {"width dividing the range", 0, 2, 0, 10, VEK_WIDTH_ABSOLUTE, 5, 2, 0, 10, 1},
      {"count divides the range", 5, 0, 0, 10, VEK_WIDTH_ABSOLUTE, 5, 2, 0, 10, 1},
      {"neither gives 10 buckets", 0, 0, 0, 10, VEK_WIDTH_ABSOLUTE, 10, 1, 0, 10, 1},
      {"count and width both kept", 4, 5, 0, 10, VEK_WIDTH_ABSOLUTE, 4, 5, 0, 10, 1},
      {"width without range", 0, 0.5, 3, 3, VEK_WIDTH_ABSOLUTE, 0, 0.5, 0, 0, 1},
      {"inverted limits become 0", 5, 0, 10, 0, VEK_WIDTH_ABSOLUTE, 5, 0, 0, 0, 0},
      {"relative unit waits", 10, 0, -3, 3, VEK_WIDTH_STAND_DEV, 10, 0, -3, 3, 0},
      {"NaN width is no width", 5, std::nan(""), 0, 10, VEK_WIDTH_ABSOLUTE, 5, 2, 0, 10, 1},
  };
  for (const Case& c : cases) {
    VEKContinuousStatistics s(c.n, c.width, c.lower, c.upper, c.unit);
    EXPECT_EQ(c.expectN, s.getNumberOfBuckets()) << c.name;
    EXPECT_DOUBLE_EQ(c.expectWidth, s.getBucketWidth()) << c.name;
    EXPECT_DOUBLE_EQ(c.expectLower, s.getLowerLimit()) << c.name;
    EXPECT_DOUBLE_EQ(c.expectUpper, s.getUpperLimit()) << c.name;
    EXPECT_EQ(c.expectActive, s.isHistogramActive()) << c.name;
  }
}

TEST(ContinuousStatisticsBuckets, ExplicitLimitsAreSearched) {
  // Four limits make three inner buckets of unequal size: [0, 1), [1, 5) and [5, 10). Index 4
  // takes everything from 10 upwards.
  VEKArray<double> limits = reals({0, 1, 5, 10});
  VEKContinuousStatistics s(&limits, VEK_WIDTH_ABSOLUTE);
  EXPECT_EQ(3, s.getNumberOfBuckets());
  struct Case {
    double value;
    long index;
  } cases[] = {{-0.1, 0}, {0, 1}, {0.99, 1}, {1, 2}, {4.9, 2}, {5, 3}, {9.99, 3}, {10, 4}, {1e9, 4}};
  for (const Case& c : cases) {
    long index = -5;
    s.getHistoBucket(c.value, index);
    EXPECT_EQ(c.index, index) << c.value;
  }
  double lower = 0, upper = 0;
  // The outer buckets have no outer limit of their own, so the observed extremes close them. After
  // -2 and 12, index 0 reads -2 to 0 and index 4 reads 10 to 12.
  s.update(-2, 1, 1);
  s.update(12, 1, 1);
  ASSERT_EQ(1, s.getBucketLimits(0, lower, upper));
  EXPECT_EQ(-2, lower);
  EXPECT_EQ(0, upper);
  ASSERT_EQ(1, s.getBucketLimits(2, lower, upper));
  EXPECT_EQ(1, lower);
  EXPECT_EQ(5, upper);
  ASSERT_EQ(1, s.getBucketLimits(4, lower, upper));
  EXPECT_EQ(10, lower);
  EXPECT_EQ(12, upper);
  // Valid indexes run from 0 to n + 1, here 0 to 4. Those just outside are refused with 0.
  EXPECT_EQ(0, s.getBucketLimits(5, lower, upper));
  EXPECT_EQ(0, s.getBucketLimits(-1, lower, upper));
}

TEST(ContinuousStatisticsBuckets, LabelsUseAPointWhateverTheThreadLocale) {
  VEKContinuousStatistics s(4, 0.0, 0.0, 1.0, VEK_WIDTH_ABSOLUTE);
  char* label = nullptr;
  {
    // The comma locale covers the creation of the label and ends with the block, so the comparison
    // below runs under the usual locale. Formatting with the thread's locale would give 0,250000.
    CommaLocaleScope comma;
    VEK_REQUIRE_COMMA_LOCALE(comma);
    EXPECT_EQ(1, s.getBucketLabel(2, label));
  }
  ASSERT_NE(nullptr, label);
  // Four buckets over 0 to 1 are 0.25 wide, so index 2 starts at 0.25. The brackets show that the
  // lower limit is included and the upper one is not.
  EXPECT_STREQ("[0.250000, 0.500000)", label);
  // The label is an array that the caller owns and releases.
  delete[] label;
  // Index 6 lies beyond n + 1 = 5. The pointer still holds the released address here, so the
  // refused call has to set it to null or the caller might release it twice.
  EXPECT_EQ(0, s.getBucketLabel(6, label));
  EXPECT_EQ(nullptr, label);
}

TEST(ContinuousStatisticsBuckets, ChangingTheGeometryDiscardsTheHistogram) {
  VEKContinuousStatistics s(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  // The value 3 with a weight of 2 falls into bucket 4, [3, 4).
  s.update(3, 1, 2);
  EXPECT_EQ(0, s.updateNumberOfHistoBuckets(10)); // unchanged: kept
  EXPECT_EQ(2, s.getFrequency(4));
  // Five buckets double the width to 2. The old counts cannot be split over the new buckets, so
  // they are dropped and the reset flag is set.
  EXPECT_EQ(0, s.updateNumberOfHistoBuckets(5));
  EXPECT_EQ(0, s.getFrequency(4));
  EXPECT_EQ(1, s.isHistogramReset());
  EXPECT_DOUBLE_EQ(2.0, s.getBucketWidth());
  // Counting goes on with the new geometry: 3 now belongs to [2, 4), which is bucket 2.
  s.update(3, 1, 1);
  EXPECT_EQ(1, s.getFrequency(2));
  // A new width keeps the limits and recomputes the count: 10 / 5 = 2. The 3 counted before would
  // belong to bucket 1 now, and the 0 there shows that counts are not carried over.
  s.updateBucketWidth(5);
  EXPECT_EQ(2, s.getNumberOfBuckets());
  EXPECT_EQ(0, s.getFrequency(1));
  EXPECT_EQ(0, s.updateLimits(0, 20));
  EXPECT_DOUBLE_EQ(20, s.getUpperLimit());
}

TEST(ContinuousStatisticsBuckets, DefaultObjectCountsWithoutHistogram) {
  VEKContinuousStatistics s;
  for (double v : {4.0, 2.0, 6.0})
    s.update(v, 1, 1);
  // The second argument 0 marks the values as missing: the number passed is ignored, and the
  // weight 2 raises the total frequency only.
  s.update(0, 0, 2); // missing values
  s.update(100, 1, 0); // a count below 1 changes nothing
  EXPECT_EQ(5, s.getTotalFrequency());
  EXPECT_EQ(3, s.getValidCount());
  EXPECT_DOUBLE_EQ(2, s.getMinimum());
  EXPECT_DOUBLE_EQ(6, s.getMaximum());
  EXPECT_DOUBLE_EQ(4, s.getMean());
  // The divisor is the valid count minus one: the squared deviations 0, 4 and 4 from the mean 4
  // give 8 / 2 = 4.
  EXPECT_DOUBLE_EQ(4, s.getVariance());
  // Asking for a frequency without any histogram is allowed and gives 0.
  for (long i = 0; i <= 11; ++i)
    EXPECT_EQ(0, s.getFrequency(i)) << i;
  EXPECT_EQ(0, s.isHistogramActive());
  // Completing fixes the basic figures, but with no histogram to finish that part stays
  // incomplete.
  s.completeStatistics();
  EXPECT_EQ(1, s.isBasicComplete());
  EXPECT_EQ(0, s.isHistogramComplete());
}

TEST(ContinuousStatisticsBuckets, RemovingAValueLeavesValidCountAndExtremes) {
  VEKContinuousStatistics s(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  for (double v : {1.5, 2.5, 8.5})
    s.update(v, 1, 1);
  // A removal takes the value out of the total, the sums and its bucket. The valid count stays at
  // 3 and the maximum at 8.5, because the next largest value is not known. A caller that wants
  // correct moments must set the valid count itself.
  s.updateRemove(8.5, 1);
  // A removed missing value lowers the total only, so 3 values less 2 removals leave 1.
  s.updateRemove(0, 0);
  EXPECT_EQ(1, s.getTotalFrequency());
  EXPECT_EQ(3, s.getValidCount());
  EXPECT_DOUBLE_EQ(8.5, s.getMaximum());
  EXPECT_DOUBLE_EQ(4.0, s.getSumOfValues());
  EXPECT_DOUBLE_EQ(1.5 * 1.5 + 2.5 * 2.5, s.getSumOfSquares());
  EXPECT_EQ(0, s.getFrequency(9));
  EXPECT_DOUBLE_EQ(0.0, s.getValuesSum(9));
  // The sums now cover two values while the valid count says three. The variance has no exact
  // meaning in this state, but it must not go below 0, since its square root is taken for the
  // standard deviation.
  EXPECT_GE(s.getVariance(), 0.0); // the sums no longer match the valid count
}

TEST(ContinuousStatisticsBuckets, VarianceIsNeverNegative) {
  VEKContinuousStatistics s;
  // 0.1 has no exact binary form, so rounding in a thousand additions can push a variance that is
  // really 0 slightly below it. The bound has to hold while counting and after completion.
  for (int i = 0; i < 1000; ++i)
    s.update(0.1, 1, 1);
  EXPECT_GE(s.getVariance(), 0.0);
  s.completeStatistics();
  EXPECT_GE(s.getVariance(), 0.0);
}

// ---- the histogram pass with relative units -------------------------------------------------------

namespace {

// Runs both passes over the values 0 .. count - 1.
void twoPasses(VEKContinuousStatistics& s, int count) {
  // The first pass gathers extremes, mean and variance. A relative unit needs them before a width
  // or a limit can be computed, so the same values must be given a second time for the buckets.
  for (int v = 0; v < count; ++v)
    s.update(v, 1, 1);
  // Has to stand between the passes, because the bucket geometry of the second pass is computed
  // from the finished figures. With a count of 0 both loops are empty and the histogram must still
  // complete.
  s.completeStatistics();
  for (int v = 0; v < count; ++v)
    s.updateHistogram(v, 1, 1, 0.0);
  EXPECT_EQ(1, s.completeHistogram());
}

} // namespace

TEST(ContinuousStatisticsPasses, NiceStandardDeviationRounding) {
  struct Case {
    int values;
    // The expected width is the raw one rounded to 1, 2, 2.5, 5 or 10. Three deviations around the
    // mean reach beyond these values (0 to 14 have mean 7 and deviation about 4.5), so the raw
    // width is the data range over 10 buckets: 14 / 10 = 1.4, which rounds to 1.
    double width;
    long n;
    double upper;
  } cases[] = {
      {15, 1.0, 14, 14},   // raw width 1.4
      {24, 2.0, 12, 24},   // raw width 2.3
      {30, 2.5, 12, 30},   // raw width 2.9
      {40, 5.0, 8, 40},    // raw width 3.9
      {100, 10.0, 10, 100} // raw width 9.9
  };
  for (const Case& c : cases) {
    VEKContinuousStatistics s(10, 0.0, -3.0, 3.0, VEK_WIDTH_NICE_STAND_DEV);
    EXPECT_EQ(0, s.isHistogramActive());
    twoPasses(s, c.values);
    EXPECT_DOUBLE_EQ(c.width, s.getBucketWidth()) << c.values;
    EXPECT_EQ(c.n, s.getNumberOfBuckets()) << c.values;
    EXPECT_DOUBLE_EQ(0.0, s.getLowerLimit()) << c.values;
    EXPECT_DOUBLE_EQ(c.upper, s.getUpperLimit()) << c.values;
    // Once the geometry has been computed, width and limits are in units of the values themselves,
    // so the relative unit is replaced. Scaling them again would be wrong.
    EXPECT_EQ(VEK_WIDTH_ABSOLUTE, s.getWidthUnit());
    // Includes the outer buckets. With 15 values the upper limit is 14, so the value 14 lies in
    // index 15 and is still part of the sum.
    EXPECT_EQ(c.values, s.getSumOfFrequencies(0));
    // The values are whole numbers from 0, so a bucket of whole width w starting at 0 holds
    // exactly w of them. A width of 2.5 truncates to 2, differs from it, and is left out of the
    // check.
    long perBucket = static_cast<long>(c.width);
    if (perBucket >= 1 && c.width == perBucket) {
      EXPECT_EQ(perBucket, s.getFrequency(1)) << c.values;
    }
  }
}

TEST(ContinuousStatisticsPasses, StandDevLimitsAroundTheMean) {
  VEKContinuousStatistics s(4, 0.0, -1.0, 1.0, VEK_WIDTH_STAND_DEV);
  for (double v : {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0})
    s.update(v, 1, 1);
  s.completeStatistics();
  // The mean is 5 and the deviation about 2.14, so one deviation to either side gives about 2.86
  // to 7.14. That lies inside the data range of 2 to 9.
  double mean = s.getMean(), sd = std::sqrt(s.getVariance());
  // One value is enough to have the scaled limits in place for reading. The pass is not finished
  // here.
  s.updateHistogram(5, 1, 1, 0);
  EXPECT_DOUBLE_EQ(mean - sd, s.getLowerLimit());
  EXPECT_DOUBLE_EQ(mean + sd, s.getUpperLimit());
  EXPECT_DOUBLE_EQ(2 * sd / 4, s.getBucketWidth());
}

TEST(ContinuousStatisticsPasses, RelativeWidthIsAlignedOnTheMean) {
  VEKContinuousStatistics s(0, 0.25, 0.0, 0.0, VEK_WIDTH_RANGE); // a quarter of the range
  for (double v : {0.0, 1.0, 8.0})
    s.update(v, 1, 1);
  s.completeStatistics();
  s.updateHistogram(1.0, 1, 1, 0);
  // mean 3, width 2: k = 1 (+1 since 3 - 2 > 0) gives L = -1; m = trunc(5 / 2 + 1) = 3 gives U = 9.
  EXPECT_DOUBLE_EQ(2.0, s.getBucketWidth());
  // The limits run -1, 1, 3, 5, 7, 9, so the mean 3 is itself a bucket limit and (9 + 1) / 2 gives
  // five buckets.
  EXPECT_DOUBLE_EQ(-1.0, s.getLowerLimit());
  EXPECT_DOUBLE_EQ(9.0, s.getUpperLimit());
  EXPECT_EQ(5, s.getNumberOfBuckets());
}

TEST(ContinuousStatisticsPasses, DataDerivedBucketsStayBounded) {
  // Widths relative to the data (or nice-rounded) over values near the ends of the double range:
  // the width grows until the buckets number no more than 500 (and two for the alignment).
  struct Case {
    const char* what;
    long n;
    double width;
    VEK_WidthUnit unit;
    std::vector<double> values;
  } cases[] = {
      {"a standard deviation that overflows", 0, 1.0, VEK_WIDTH_STAND_DEV, {1e200, -1e200, 3e199, -7e199}},
      {"nice standard deviations", 0, 0.5, VEK_WIDTH_NICE_STAND_DEV, {1e200, -1e200, 3e199, -7e199}},
      {"a tiny share of the range", 0, 1e-30, VEK_WIDTH_RANGE, {1e200, -1e200, 0.0}},
      {"a nice tiny share of the range", 0, 1e-30, VEK_WIDTH_NICE_RANGE, {1e200, -1e200, 0.0}},
      {"a nice absolute width far below the values", 0, 1.0, VEK_WIDTH_NICE_ABSOLUTE, {1e200, 2e200}},
      {"values near the largest double", 0, 1e-3, VEK_WIDTH_RANGE, {1.7e308, -1.7e308}},
      // What a numeric field of the clustering takes when it turns continuous (ten buckets over
      // +-3 standard deviations, 0.6 each): 600 values of sensible size and two at +-1e200.
      {"the clustering's buckets over a column holding +-1e200", 10, 0.6, VEK_WIDTH_NICE_STAND_DEV, [] {
         // The list is built in place by a lambda. The square of 1e200 would be 1e400, which no
         // double can hold, so the variance of this column overflows although most of its values
         // are small.
         std::vector<double> v{1e200, -1e200};
         // 598 ordinary values between 0 and 203.6 join the two huge ones to make 600.
         for (int i = 0; i < 598; ++i)
           v.push_back(100.0 * (i % 3) + 0.1 * (i % 37));
         return v;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEKContinuousStatistics s(c.n, c.width, 0.0, 0.0, c.unit);
    for (double v : c.values)
      s.update(v, 1, 1);
    s.completeStatistics();
    for (double v : c.values)
      s.updateHistogram(v, 1, 1, 0);
    EXPECT_GT(s.getNumberOfBuckets(), 0);
    EXPECT_LE(s.getNumberOfBuckets(), 502);
    // However coarse the widened buckets become, no value may be lost between the passes.
    EXPECT_EQ(static_cast<long>(c.values.size()), s.getSumOfFrequencies(0));
  }
}

TEST(ContinuousStatisticsPasses, AbsoluteWidthOnlyBucketsStayBounded) {
  // A width with no limits counts by multiples of the width in the first pass. A range of a million
  // buckets keeps that count; a wider one (values near +-1e200 reach the ends of the 32-bit bucket
  // numbers) takes a tenfold wider width and counts again in the next pass.
  struct Case {
    const char* what;
    std::vector<double> values;
    // The switch lies between 1,000,000 and 1,000,001 buckets. 0.5 and 999999.5 have the multiples
    // 0 and 999999, a million buckets, which are kept. 0.5 and 1000000.5 need one more, so the
    // width becomes 10 and the multiples 0 and 100000 give 100001 buckets.
    bool widened;
    // A width of 0 means that no exact geometry is expected, and only the general bounds below are
    // checked.
    double width;
    long n;
  } cases[] = {
      {"a million buckets", {0.5, 3.5, 999999.5}, false, 1.0, 1000000},
      {"a few buckets", {-2.5, 0.0, 1.5}, false, 1.0, 5},
      {"values near the ends of the double range", {1e200, -1e200, 3e199, -7e199}, true, 0, 0},
      {"a million and one buckets", {0.5, 1000000.5}, true, 10.0, 100001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEKContinuousStatistics s(0, 1.0, 0.0, 0.0, VEK_WIDTH_ABSOLUTE);
    for (double v : c.values)
      s.update(v, 1, 1);
    s.completeStatistics();
    // Widening makes the counts of the first pass useless, so the histogram must report that it
    // still needs a pass.
    EXPECT_EQ(c.widened ? 0 : 1, s.isHistogramComplete());
    // Run for the cases that were not widened too. Their histogram is complete already, so this
    // pass must not count the values again, which the sum at the end would show.
    for (double v : c.values)
      s.updateHistogram(v, 1, 1, 0);
    EXPECT_EQ(1, s.completeHistogram());
    const long n = s.getNumberOfBuckets();
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 1000001);
    if (c.width > 0) {
      EXPECT_DOUBLE_EQ(c.width, s.getBucketWidth());
      EXPECT_EQ(c.n, n);
    }
    // Every value lies within the limits and is counted inside them.
    EXPECT_LE(s.getLowerLimit(), *std::min_element(c.values.begin(), c.values.end()));
    EXPECT_GT(s.getUpperLimit(), *std::max_element(c.values.begin(), c.values.end()));
    EXPECT_EQ(0, s.getFrequency(0));
    EXPECT_EQ(0, s.getFrequency(n + 1));
    EXPECT_EQ(static_cast<long>(c.values.size()), s.getSumOfFrequencies(1));
  }
}

TEST(ContinuousStatisticsPasses, AllEqualValuesGiveOneBucketFromTheMinimum) {
  VEKContinuousStatistics s(10, 0.0, -3.0, 3.0, VEK_WIDTH_STAND_DEV);
  // No values at all: there are no extremes and no deviation to build a geometry from, yet
  // completing the histogram must succeed.
  twoPasses(s, 0);
  VEKContinuousStatistics e(10, 0.0, -3.0, 3.0, VEK_WIDTH_STAND_DEV);
  // Equal values have a deviation of 0 and a range of 0, so no width can be derived from them. The
  // fallback is a single bucket of width 1 that starts at the minimum: [7.5, 8.5).
  for (int i = 0; i < 5; ++i)
    e.update(7.5, 1, 1);
  e.completeStatistics();
  for (int i = 0; i < 5; ++i)
    e.updateHistogram(7.5, 1, 1, 0);
  EXPECT_EQ(1, e.completeHistogram());
  EXPECT_EQ(1, e.getNumberOfBuckets());
  EXPECT_DOUBLE_EQ(7.5, e.getLowerLimit());
  EXPECT_DOUBLE_EQ(8.5, e.getUpperLimit());
  EXPECT_EQ(5, e.getFrequency(1));
  // The second pass sees the same five values and must not add them to the total again.
  EXPECT_EQ(5, e.getTotalFrequency());
}

TEST(ContinuousStatisticsPasses, ScaledLimitsAndGeometryChangeNeedAnotherPass) {
  // These limits are in standard deviations from the mean. With mean 2 and deviation 1.414 they
  // turn into about 0.586, 2 and 3.414, so the value 1.0 falls into bucket 1.
  VEKArray<double> limits = reals({-1, 0, 1});
  VEKContinuousStatistics s(&limits, VEK_WIDTH_STAND_DEV);
  EXPECT_EQ(0, s.isHistogramActive());
  for (double v : {1.0, 3.0})
    s.update(v, 1, 1);
  s.completeStatistics(); // mean 2, standard deviation sqrt(2)
  s.updateHistogram(1.0, 1, 1, 0);
  ASSERT_NE(nullptr, s.getLimits());
  EXPECT_DOUBLE_EQ(2 - std::sqrt(2.0), s.getLimits()->get(0));
  EXPECT_DOUBLE_EQ(2.0, s.getLimits()->get(1));
  EXPECT_EQ(1, s.getFrequency(1));
  // Three buckets instead of two discard what this pass has counted so far, so the pass cannot end
  // complete. The 0 from completeHistogram tells the caller to go through the values again.
  s.updateNumberOfHistoBuckets(3); // a geometry change during the pass
  EXPECT_EQ(0, s.completeHistogram());
  s.updateHistogram(1.0, 1, 1, 0);
  EXPECT_EQ(1, s.completeHistogram());
}

TEST(ContinuousStatisticsPasses, CompletingWithoutHistogramValuesKeepsTheLargerCount) {
  VEKContinuousStatistics s(10, 0.0, -3.0, 3.0, VEK_WIDTH_STAND_DEV);
  s.update(1, 1, 1);
  s.update(3, 1, 1);
  s.update(0, 0, 1);
  s.completeStatistics();
  // The second pass was never fed, so its own count is 0. Completing keeps the larger count from
  // the first pass, two valid values and one missing, in both totals.
  EXPECT_EQ(1, s.completeHistogram());
  EXPECT_EQ(3, s.getTotalFrequency());
  EXPECT_EQ(3, s.getHistogramCount());
  // A repeated call on a finished histogram succeeds and changes nothing that a caller must
  // handle.
  EXPECT_EQ(1, s.completeHistogram()); // already final
}

// ---- sparse mode ----------------------------------------------------------------------------------

TEST(ContinuousStatisticsSparse, ManyBucketsKeepOnlyTheBucketsMet) {
  // Fifty buckets are enough to switch to sparse storage, while the ten-bucket histograms above
  // stay dense. The indexes mean the same in both: 30.2 is in 31, 49.9 in 50, 60 in the outer
  // index 51.
  VEKContinuousStatistics s(50, 0.0, 0.0, 50.0, VEK_WIDTH_ABSOLUTE);
  for (double v : {0.5, 0.7, 30.2, 49.9, 60.0, -1.0})
    s.update(v, 1, 1);
  EXPECT_EQ(1, s.isSparse());
  EXPECT_EQ(2, s.getFrequency(1));
  EXPECT_EQ(1, s.getFrequency(31));
  EXPECT_EQ(1, s.getFrequency(50));
  EXPECT_EQ(1, s.getFrequency(51));
  EXPECT_EQ(1, s.getFrequency(0));
  // A bucket that met no value is not stored, but asking for it must still give 0.
  EXPECT_EQ(0, s.getFrequency(2));
  EXPECT_EQ(6, s.getSumOfFrequencies(1));
  EXPECT_DOUBLE_EQ(1.2, s.getValuesSum(1));
}

TEST(ContinuousStatisticsSparse, WidthOnlyGeometryIsFixedFromTheData) {
  // Without limits the first pass numbers buckets by floor(value / width), here 3, 4, 4 and 7,
  // since the lowest value is not known yet.
  VEKContinuousStatistics s(0, 1.0, 0.0, 0.0, VEK_WIDTH_ABSOLUTE);
  for (double v : {3.2, 4.9, 4.1, 7.0})
    s.update(v, 1, 1);
  // Completion turns the multiples into ordinary indexes. The lowest one, 3, becomes the offset,
  // and index = multiple - 3 + 1, so 7 moves to bucket 5 and the limits become 3 and 8.
  s.completeStatistics();
  EXPECT_EQ(1, s.isHistogramComplete());
  EXPECT_EQ(3, s.getBucketOffset());
  EXPECT_DOUBLE_EQ(3.0, s.getLowerLimit());
  EXPECT_EQ(5, s.getNumberOfBuckets());
  EXPECT_DOUBLE_EQ(8.0, s.getUpperLimit());
  long expected[] = {0, 1, 2, 0, 0, 1, 0};
  for (long i = 0; i <= 6; ++i)
    EXPECT_EQ(expected[i], s.getFrequency(i)) << i;
  // The multiple of -0.5 is -1, which would give the index -1 - 3 + 1 = -3. Anything below bucket
  // 1 is put in the outer index 0.
  s.update(-0.5, 1, 1); // a later value below the range lands below bucket 1
  EXPECT_EQ(1, s.getFrequency(0));
}

TEST(ContinuousStatisticsSparse, NegativeValuesUseFloorBuckets) {
  // Rounding must go down and not towards zero. -3 / 2 = -1.5 belongs to multiple -2, and -0.5 / 2
  // to -1. Truncating would put -0.5 and 1.0 into the same bucket.
  VEKContinuousStatistics s(0, 2.0, 0.0, 0.0, VEK_WIDTH_ABSOLUTE);
  for (double v : {-3.0, -4.0, -0.5, 1.0})
    s.update(v, 1, 1);
  s.completeStatistics();
  EXPECT_EQ(-2, s.getBucketOffset()); // floor(-4 / 2)
  EXPECT_DOUBLE_EQ(-4.0, s.getLowerLimit());
  EXPECT_EQ(3, s.getNumberOfBuckets());
  EXPECT_EQ(2, s.getFrequency(1)); // [-4, -2)
  EXPECT_EQ(1, s.getFrequency(2)); // [-2, 0)
  EXPECT_EQ(1, s.getFrequency(3)); // [0, 2)
}

TEST_F(StatisticsMessages, BucketNumberOverflowWarns) {
  struct Case {
    double value;
    // The warning differs by direction, 2127 above the range and 2126 below it.
    long number;
    long index;
  } cases[] = {{1.0, 2127, 2147483647L}, {-1.0, 2126, -2147483648L}};
  for (const Case& c : cases) {
    // Clears the last message so that the number read below comes from this update and not from
    // the previous case.
    VEKMsg::resetMessage();
    // At a width of 1e-30 the value 1.0 has the bucket number 1e30, far beyond 32 bits. The number
    // is clipped to the end of the range.
    VEKContinuousStatistics s(0, 1e-30, 0.0, 0.0, VEK_WIDTH_ABSOLUTE);
    s.update(c.value, 1, 1);
    EXPECT_EQ(c.number, VEKMsg::getLastMessageNumber());
    EXPECT_EQ(1, VEKMsg::getLastErrorType());
    EXPECT_STREQ(c.value > 0 ? "1.000000" : "-1.000000", VEKMsg::getLastMessageArg2().c_str());
    // The width is printed with six decimals, so 1e-30 appears as zero in the message.
    EXPECT_STREQ("0.000000", VEKMsg::getLastMessageArg3().c_str());
    EXPECT_EQ(1, s.getFrequencyOfValue(c.value)); // the value still has the extreme bucket
  }
}

// ---- stored statistics ----------------------------------------------------------------------------

TEST(ContinuousStatisticsStored, BucketCountFollowsFrequenciesOrLimits) {
  // Preset to a failure code, so that a 0 afterwards was written by the constructor.
  short rc = -1;
  VEKArray<long> twelve = counts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // The arguments are return code, minimum, maximum, sum and bucket sums, sum of squares and
  // bucket squares, lower and upper limit, explicit limits, frequencies, total, field name, valid
  // count, and the complete flag. Twelve frequencies mean ten inner buckets, and the width is 10 /
  // 10 = 1.
  VEKContinuousStatistics s(rc, 0, 10, 0, nullptr, 0, nullptr, 0, 10, nullptr, &twelve, 100,
                            "F", 0, 1);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(10, s.getNumberOfBuckets());
  EXPECT_DOUBLE_EQ(1.0, s.getBucketWidth());
  for (long i = 0; i <= 11; ++i)
    EXPECT_EQ(i + 1, s.getFrequency(i)) << i;
  // The valid count was given as 0 and the total as 100, but the sum 1 + 2 + ... + 12 decides.
  EXPECT_EQ(78, s.getValidCount()); // complete: the sum of the frequencies
  EXPECT_EQ(1, s.isHistogramComplete());

  // Five limits make four buckets, which matches the six counts: four inner ones and the two outer
  // ones.
  VEKArray<double> limits = reals({0, 1, 2, 4, 8});
  VEKArray<long> six = counts({1, 0, 3, 0, 5, 6});
  VEKArray<double> sums = reals({-1, 0, 4.5, 0, 30, 60});
  VEKContinuousStatistics l(rc, -1, 10, 0, &sums, 0, nullptr, 0, 8, &limits, &six, 15, nullptr,
                            0, 0);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(4, l.getNumberOfBuckets());
  long expected[] = {1, 0, 3, 0, 5, 6};
  for (long i = 0; i <= 5; ++i)
    EXPECT_EQ(expected[i], l.getFrequency(i)) << i;
  // Bucket sums use the same indexes as the frequencies, with the value below the range first, so
  // 30 belongs to the count 5 in bucket 4.
  EXPECT_DOUBLE_EQ(30, l.getValuesSum(4));
  EXPECT_EQ(15, l.getValidCount()); // 0 given: the sum of the counts
  EXPECT_EQ(0, l.isHistogramComplete());
}

TEST(ContinuousStatisticsStored, SparseStoredBucketsKeepTheirIndexes) {
  short rc = -1;
  // Fifty inner buckets and two outer ones. Every third count is 0, so the sparse form has gaps,
  // and a count stored under a shifted index would show up.
  VEKArray<long> f(0, 2);
  for (long i = 0; i < 52; ++i)
    f.add(i % 3);
  VEKContinuousStatistics s(rc, 0, 50, 0, nullptr, 0, nullptr, 0, 50, nullptr, &f, 100, "F", 0, 1);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(1, s.isSparse());
  for (long i = 0; i < 52; ++i)
    EXPECT_EQ(i % 3, s.getFrequency(i)) << i;
}

TEST(ContinuousStatisticsStored, WithoutFrequenciesOnlyTheScalars) {
  short rc = -1;
  // Without bucket counts the scalars still carry the moments: mean 6 / 3 = 2 and variance (14 - 6
  // * 2) / 2 = 1. One of the four records is missing.
  VEKContinuousStatistics s(rc, 1, 3, 6, nullptr, 14, nullptr, 0, 5, nullptr, nullptr, 4, "F", 3, 0);
  ASSERT_EQ(0, rc);
  EXPECT_DOUBLE_EQ(2.0, s.getMean());
  EXPECT_DOUBLE_EQ(1.0, s.getVariance());
  // The basic part is complete although the complete flag was passed as 0.
  EXPECT_EQ(1, s.isBasicComplete());
  EXPECT_EQ(0, s.getFrequency(1));
}

TEST_F(StatisticsMessages, StoredStatisticsValidation) {
  VEKArray<double> limits = reals({0, 1, 2});
  VEKArray<long> good = counts({0, 1, 1, 0});
  VEKArray<long> negative = counts({0, -1, 1, 0});
  VEKArray<long> tooMany = counts({0, 5, 5, 0});
  // Both entries are outer buckets, so no inner bucket is left between them.
  VEKArray<long> two = counts({1, 1});
  struct Case {
    const char* name;
    // Equal limits are refused like inverted ones, as the case with 2 and 2 shows. The minimum and
    // maximum are checked separately with their own message.
    double minimum, maximum, lower, upper;
    const VEKArray<double>* limits;
    const VEKArray<long>* frequencies;
    long total, valid;
    int complete;
    long number;
    const char* arg1;
    const char* arg2;
  } cases[] = {
      {"negative total", 0, 1, 0, 1, nullptr, nullptr, -1, 0, 0, 2051, "-1", ""},
      {"negative valid count", 0, 1, 0, 1, nullptr, nullptr, 5, -2, 0, 2168, "-2", ""},
      {"valid count above total", 0, 1, 0, 1, nullptr, nullptr, 5, 6, 0, 2169, "6", "5"},
      {"limits not ordered", 0, 1, 2, 2, nullptr, nullptr, 5, 5, 0, 2103, "2.000000", "2.000000"},
      {"minimum above maximum", 3, 1, 0, 1, nullptr, nullptr, 5, 5, 0, 2053, "3.000000", "1.000000"},
      {"negative bucket count", 0, 1, 0, 1, &limits, &negative, 5, 5, 0, 2051, "-1", ""},
      {"counts above total", 0, 1, 0, 2, nullptr, &tooMany, 5, 0, 0, 2052, "10", "5"},
      {"no inner bucket", 0, 1, 0, 1, nullptr, &two, 5, 0, 0, 2128, "2", ""},
  };
  for (const Case& c : cases) {
    // The mark and the reset keep messages of earlier cases out of the checks below.
    markLog();
    VEKMsg::resetMessage();
    short rc = 0;
    VEKContinuousStatistics s(rc, c.minimum, c.maximum, 0, nullptr, 0, nullptr, c.lower, c.upper,
                              c.limits, c.frequencies, c.total, "AGE", c.valid, c.complete);
    EXPECT_EQ(-2, rc) << c.name;
    EXPECT_EQ(c.number, VEKMsg::getLastMessageNumber()) << c.name;
    EXPECT_STREQ(c.arg1, VEKMsg::getLastMessageArg1().c_str()) << c.name;
    EXPECT_STREQ(c.arg2, VEKMsg::getLastMessageArg2().c_str()) << c.name;
    // The order matters to someone reading the log: 2109 names the field, and the actual error
    // follows it.
    EXPECT_EQ((std::vector<long>{2109, c.number}), loggedNumbers()) << c.name;
    EXPECT_EQ(0, s.getFrequency(1)) << c.name; // no histogram is left behind
  }
  // Without a field name only the error is raised; complete statistics skip the count checks.
  markLog();
  short rc = 0;
  VEKContinuousStatistics unnamed(rc, 0, 1, 0, nullptr, 0, nullptr, 0, 2, nullptr, &tooMany, 5,
                                  nullptr, 0, 0);
  EXPECT_EQ(-2, rc);
  EXPECT_EQ((std::vector<long>{2052}), loggedNumbers());
  // The valid count 9 is above the total 5, which raises 2169 when the complete flag is 0. With
  // the flag set it passes.
  VEKContinuousStatistics complete(rc, 0, 1, 0, nullptr, 0, nullptr, 0, 2, nullptr, &good, 5, "F",
                                   9, 1);
  EXPECT_EQ(0, rc);
}

TEST(ContinuousStatisticsStored, SetValuesReplacesEverything) {
  VEKContinuousStatistics s(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  // A value far outside the new figures, with weight 3. The total of 4 below proves that it no
  // longer counts.
  s.update(50, 1, 3);
  VEKArray<long> f = counts({0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
  // The arguments start with name, total, valid count, minimum, maximum, sum and sum of squares,
  // followed by the frequencies. The mean is then 10.5 / 3 = 3.5.
  EXPECT_EQ(0, s.setValues("F", 4, 3, 0.5, 9.5, 10.5, 90.5, &f, nullptr, nullptr));
  EXPECT_EQ(4, s.getTotalFrequency());
  EXPECT_DOUBLE_EQ(3.5, s.getMean());
  EXPECT_EQ(2, s.getFrequency(1));
  EXPECT_EQ(1, s.getFrequency(10));
  EXPECT_EQ(1, s.isHistogramComplete());
  VEKArray<long> bad = counts({0, -2, 0});
  // A refused call also clears the histogram, so the count 2 that bucket 1 held before must not be
  // readable any more.
  EXPECT_EQ(-2, s.setValues("F", 4, 3, 0.5, 9.5, 10.5, 90.5, &bad, nullptr, nullptr));
  EXPECT_EQ(0, s.getFrequency(1));
}

// ---- merging --------------------------------------------------------------------------------------

TEST(ContinuousStatisticsMerge, IntoEmptyStatisticsCopiesAndAddsTotals) {
  MergeableStatistics empty(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  empty.update(0, 0, 2); // two missing values
  VEKContinuousStatistics other(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  other.update(4.5, 1, 3);
  other.completeStatistics();
  // Though the target has no valid values, its two missing ones are kept: 2 + 3 = 5 in total and 3
  // valid.
  EXPECT_EQ(0, empty.merge(other, 0));
  EXPECT_EQ(5, empty.getTotalFrequency());
  EXPECT_EQ(3, empty.getValidCount());
  EXPECT_EQ(3, empty.getFrequency(5));
  MergeableStatistics target(other);
  // A default object has no histogram and no extremes. Merging it may raise the total, 3 + 4 = 7,
  // but must leave the buckets of the target alone.
  VEKContinuousStatistics missingOnly;
  missingOnly.update(0, 0, 4);
  target.merge(missingOnly, 0);
  EXPECT_EQ(7, target.getTotalFrequency());
  EXPECT_EQ(3, target.getFrequency(5));
}

TEST(ContinuousStatisticsMerge, TwoPartitionsEqualOneWhole) {
  std::vector<double> first = {0.5, 1.5, 2.5, 2.6, 9.0}, second = {3.5, 9.9, 11.0, -2.0};
  MergeableStatistics a(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  // whole copies b while b is still empty, so the two share a geometry and no counts.
  VEKContinuousStatistics b(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE), whole(b);
  // The comma operator feeds each value both to its partition and to the reference object, which
  // later has to agree with the merged one.
  for (double v : first)
    a.update(v, 1, 1), whole.update(v, 1, 1);
  for (double v : second)
    b.update(v, 1, 1), whole.update(v, 1, 1);
  // Both partitions are completed before they are merged, and the merged histogram is then
  // complete too.
  a.completeStatistics();
  b.completeStatistics();
  whole.completeStatistics();
  EXPECT_EQ(0, a.merge(b, 0));
  EXPECT_EQ(whole.getTotalFrequency(), a.getTotalFrequency());
  EXPECT_EQ(whole.getValidCount(), a.getValidCount());
  EXPECT_DOUBLE_EQ(whole.getMean(), a.getMean());
  EXPECT_DOUBLE_EQ(whole.getVariance(), a.getVariance());
  EXPECT_DOUBLE_EQ(-2.0, a.getMinimum());
  EXPECT_DOUBLE_EQ(11.0, a.getMaximum());
  EXPECT_EQ(1, a.isHistogramComplete());
  for (long i = 0; i <= 11; ++i) {
    EXPECT_EQ(whole.getFrequency(i), a.getFrequency(i)) << i;
    // Sums are compared with a tolerance, since the partitions add the values in another order
    // than the whole does and may round differently.
    EXPECT_NEAR(whole.getValuesSum(i), a.getValuesSum(i), 1e-12) << i;
    EXPECT_NEAR(whole.getSquaresSum(i), a.getSquaresSum(i), 1e-12) << i;
  }
}

TEST(ContinuousStatisticsMerge, DenseHistogramWidensToTheOthersLowerLimit) {
  MergeableStatistics a(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  // The width is 12 / 12 = 1, the same as in a, so the buckets line up once a is extended by two
  // on the left.
  VEKContinuousStatistics b(12, 0.0, -2.0, 10.0, VEK_WIDTH_ABSOLUTE);
  a.update(0.5, 1, 1);
  a.update(1.5, 1, 1);
  b.update(-1.5, 1, 1);
  b.update(9.5, 1, 1);
  a.completeStatistics();
  b.completeStatistics();
  a.merge(b, 0);
  EXPECT_DOUBLE_EQ(-2.0, a.getLowerLimit());
  EXPECT_EQ(12, a.getNumberOfBuckets());
  // Moving the lower limit from 0 to -2 shifts the old buckets by two: 0.5 goes from index 1 to 3,
  // and 1.5 from 2 to 4. The values of b lie in 1 and 12.
  long expected[] = {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  for (long i = 0; i <= 13; ++i)
    EXPECT_EQ(expected[i], a.getFrequency(i)) << i;
}

TEST(ContinuousStatisticsMerge, HistogramOnlyTakesTheCountFromTheBuckets) {
  MergeableStatistics a(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  VEKContinuousStatistics b(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE);
  a.update(1.0, 1, 2);
  b.update(3.0, 1, 2);
  a.completeStatistics();
  b.completeStatistics();
  // In this mode the total of a stays 2, while the valid count becomes the bucket sum 2 + 2 = 4.
  a.merge(b, 1);
  EXPECT_EQ(2, a.getTotalFrequency());
  EXPECT_EQ(4, a.getValidCount());
  EXPECT_EQ(2, a.getFrequency(4));
  // Source and target are the same object, so the merge must not read counts that it has already
  // changed. Bucket 4 goes from 2 to 4.
  a.merge(a, 0); // with itself: everything doubles
  EXPECT_EQ(4, a.getFrequency(4));
  EXPECT_EQ(4, a.getTotalFrequency());
}

TEST(ContinuousStatisticsMerge, SparseHistogramsMergeByBucket) {
  MergeableStatistics a(0, 1.0, 0.0, 0.0, VEK_WIDTH_ABSOLUTE);
  VEKContinuousStatistics b(0, 1.0, 0.0, 0.0, VEK_WIDTH_ABSOLUTE);
  for (double v : {5.5, 6.5})
    a.update(v, 1, 1);
  for (double v : {2.5, 6.25, 9.5})
    b.update(v, 1, 1);
  a.completeStatistics();
  b.completeStatistics();
  // The offsets are 5 and 2, and the lower one wins. An index is floor(value) - 2 + 1, so both
  // values in [6, 7) meet in bucket 5, and the multiples 2 to 9 make eight buckets.
  a.merge(b, 0);
  EXPECT_DOUBLE_EQ(2.0, a.getLowerLimit());
  EXPECT_EQ(2, a.getBucketOffset());
  EXPECT_EQ(8, a.getNumberOfBuckets());
  EXPECT_EQ(1, a.getFrequency(1)); // [2, 3)
  EXPECT_EQ(1, a.getFrequency(4)); // [5, 6)
  EXPECT_EQ(2, a.getFrequency(5)); // [6, 7)
  EXPECT_EQ(1, a.getFrequency(8)); // [9, 10)
  EXPECT_EQ(5, a.getSumOfFrequencies(1));
}

// ---- copies, printing and round trips -------------------------------------------------------------

TEST(ContinuousStatisticsText, CopiesAreDeep) {
  VEKContinuousStatistics a(50, 0.0, 0.0, 50.0, VEK_WIDTH_ABSOLUTE);
  a.update(3.5, 1, 1);
  VEKContinuousStatistics b(a), c;
  // Assigns to a default object that has no histogram, so the buckets have to be created and not
  // just overwritten.
  c = a;
  a.update(3.5, 1, 1);
  // Discards the histogram of a. If a copy shared its storage, the copy would lose its count in
  // bucket 4 too.
  a.updateNumberOfHistoBuckets(5);
  EXPECT_EQ(1, b.getFrequency(4));
  EXPECT_EQ(1, c.getFrequency(4));
  EXPECT_EQ(50, c.getNumberOfBuckets());
}

TEST(ContinuousStatisticsText, PrintedForm) {
  VEKContinuousStatistics s(2, 0.0, 0.0, 2.0, VEK_WIDTH_ABSOLUTE);
  s.update(0.5, 1, 1);
  s.update(1.5, 1, 1);
  s.update(0, 0, 1);
  s.completeStatistics();
  // A bucket row holds index, lower limit, upper limit, frequency, sum and sum of squares. The
  // outer buckets are empty here and show their limit twice. The text is compared as a whole, so a
  // change in spacing or number format fails.
  EXPECT_EQ("Total frequency:    3\n"
            "Sum of frequencies: 2\n"
            "Nb of valid values: 2\n"
            "Mean value:         1\n"
            "Values sum:         2\n"
            "Minimum value:      0.5\n"
            "Maximum value:      1.5\n"
            "Lowest limit:       0\n"
            "Highest limit:      2\n"
            "Variance:           0.5\n"
            "Standard deviation: 0.707106781186548\n"
            "Squares sum:        2.5\n"
            "Basic statistics:   1\n"
            "Complete:           1\n"
            "Number of buckets: 2\n"
            "Bucket width:      1\n"
            "0 0 0 0 0 0\n"
            "1 0 1 1 0.5 0.25\n"
            "2 1 2 1 1.5 2.25\n"
            "3 2 2 0 0 0\n",
            printedText(s));
}

// Written, rebuilt from its stored values (what the result files keep) and written again.
TEST(ContinuousStatisticsText, StoredValuesRebuildTheSameText) {
  struct Case {
    const char* name;
    VEKContinuousStatistics stats;
  } cases[] = {
      {"dense", VEKContinuousStatistics(10, 0.0, -5.0, 5.0, VEK_WIDTH_ABSOLUTE)},
      {"sparse", VEKContinuousStatistics(60, 0.0, 0.0, 6.0, VEK_WIDTH_ABSOLUTE)},
  };
  for (Case& c : cases) {
    // Contains values beyond both ends of both geometries, 5.0 exactly on an upper limit, and 1/3,
    // which has no exact binary form.
    for (double v : {-7.0, -4.5, -0.25, 0.0, 1.0 / 3.0, 2.75, 4.5, 5.0, 12.0})
      c.stats.update(v, 1, 1);
    c.stats.update(0, 0, 2);
    c.stats.completeStatistics();
    const VEKContinuousStatistics& s = c.stats;
    VEKArray<long> f(0, 2);
    VEKArray<double> sums(0.0, 2), squares(0.0, 2);
    // Runs up to n + 1 because the rebuilding constructor takes the number of buckets from the
    // array length less the two outer entries.
    for (long i = 0; i <= s.getNumberOfBuckets() + 1; ++i) {
      f.add(s.getFrequency(i));
      sums.add(s.getValuesSum(i));
      squares.add(s.getSquaresSum(i));
    }
    short rc = -1;
    // No explicit limits are passed, so the even buckets are derived again from the two end limits
    // and the number of counts.
    VEKContinuousStatistics rebuilt(rc, s.getMinimum(), s.getMaximum(), s.getSumOfValues(), &sums,
                                    s.getSumOfSquares(), &squares, s.getLowerLimit(),
                                    s.getUpperLimit(), nullptr, &f, s.getTotalFrequency(), "F",
                                    s.getValidCount(), 1);
    ASSERT_EQ(0, rc) << c.name;
    EXPECT_EQ(printedText(s), printedText(rebuilt)) << c.name;
  }
}

// ---- robustness -----------------------------------------------------------------------------------

TEST(ContinuousStatisticsRobustness, OddValuesAndGeometriesDoNotCrash) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // With the largest long as bucket count, adding the two outer buckets would already overflow, so
  // the count has to be capped before storage is sized. The other rows bring infinite limits and
  // widths so small that the number of buckets exceeds any usable size.
  VEKContinuousStatistics geometries[] = {
      VEKContinuousStatistics(10, 0.0, 0.0, 10.0, VEK_WIDTH_ABSOLUTE),
      VEKContinuousStatistics(0, 1.0, 0.0, 0.0, VEK_WIDTH_ABSOLUTE),
      VEKContinuousStatistics(0, 1e-300, 0.0, 1.0, VEK_WIDTH_ABSOLUTE), // capped bucket count
      VEKContinuousStatistics(5, inf, -inf, inf, VEK_WIDTH_ABSOLUTE),
      VEKContinuousStatistics(std::numeric_limits<long>::max(), 0.0, 0.0, 1.0, VEK_WIDTH_ABSOLUTE),
      VEKContinuousStatistics(std::numeric_limits<long>::max(), 0.0, -3, 3, VEK_WIDTH_NICE_STAND_DEV),
      VEKContinuousStatistics(0, 1e-300, 0.0, 0.0, VEK_WIDTH_NICE_RANGE),
  };
  for (VEKContinuousStatistics& s : geometries) {
    EXPECT_LE(s.getNumberOfBuckets(), VEKContinuousStatistics::MAX_BUCKETS);
    for (double v : {0.0, 1.0, -1e300, 1e300, inf, -inf, nan})
      s.update(v, 1, 1);
    s.completeStatistics();
    // A shorter list than in the first pass, so the two passes disagree about the data. Completing
    // may then give either answer, and the result is not checked.
    for (double v : {0.0, 1.0, nan, inf})
      s.updateHistogram(v, 1, 1, 0);
    s.completeHistogram();
    long index = 0;
    // NaN compares false with every limit and cannot be placed. The index -1 tells it apart from
    // the outer bucket 0.
    s.getHistoBucket(nan, index);
    EXPECT_EQ(-1, index);
    s.getFrequency(-5);
    s.getFrequency(1);
    EXPECT_GE(s.getSumOfFrequencies(1), 0);
  }
}

// ---- discrete statistics --------------------------------------------------------------------------

TEST(DiscreteStatistics, CountsByValueIndex) {
  VEKDiscreteStatistics s;
  // With no counts there is no index to name, so -1 stands for none.
  EXPECT_EQ(-1, s.getMostFrequentIndex());
  EXPECT_EQ(0, s.update(7, 1, 1));
  ASSERT_NE(nullptr, s.getFrequencies());
  // Counting index 7 first makes the array grow to eight entries, and the skipped ones must read
  // 0.
  EXPECT_EQ(8, s.getFrequencies()->count);
  for (long i = 0; i < 7; ++i)
    EXPECT_EQ(0, s.getFrequency(i));
  // A negative index has no place in the array. It goes into a separate counter that is still part
  // of the total.
  s.update(-1, 1, 2); // out of range
  s.update(3, 0, 4);  // missing
  s.update(2, 1, 3);
  // 1 + 2 + 4 + 3 = 10. The sum of the frequencies leaves out the 2 out of range and the 4
  // missing, which gives 4.
  EXPECT_EQ(10, s.getTotalFrequency());
  EXPECT_EQ(2, s.getOutOfRangeFrequency());
  EXPECT_EQ(4, s.getSumOfFrequencies());
  EXPECT_EQ(2, s.getNumberOfObservedValues());
  EXPECT_EQ(2, s.getMostFrequentIndex());
  s.updateRemove(2, 1, 1);
  EXPECT_EQ(2, s.getFrequency(2));
  EXPECT_EQ(9, s.getTotalFrequency());
}

TEST(DiscreteStatistics, MostFrequentIndexPrefersTheLowestOnTies) {
  VEKDiscreteStatistics s;
  // These are the weights of indexes 0 to 2, not the indexes themselves. Indexes 1 and 2 tie at 5,
  // and the lower one is expected.
  long values[] = {3, 5, 5};
  for (long i = 0; i < 3; ++i)
    s.update(i, 1, values[i]);
  EXPECT_EQ(1, s.getMostFrequentIndex());
}

TEST(DiscreteStatistics, CachedSumFollowsLaterCounts) {
  VEKDiscreteStatistics s;
  s.update(0, 1, 2);
  s.setComplete(1);
  EXPECT_EQ(2, s.getSumOfFrequencies());
  // Completing may keep a cached sum. The later count has to refresh it, 2 + 3 = 5, or the old 2
  // would be returned.
  s.update(1, 1, 3); // a merge adds to complete statistics
  EXPECT_EQ(5, s.getSumOfFrequencies());
}

TEST(DiscreteStatistics, ResetCopyAndOwnership) {
  VEKDiscreteStatistics s;
  s.update(4, 1, 2);
  s.setComplete(1);
  VEKDiscreteStatistics copy(s), assigned;
  assigned = s;
  s.reset();
  EXPECT_EQ(0, s.getTotalFrequency());
  EXPECT_EQ(0, s.isComplete());
  // Reset leaves an empty array in place and not a null pointer, so getFrequencies can still be
  // followed.
  EXPECT_EQ(0, s.getFrequencies()->count);
  EXPECT_EQ(0, s.getFrequency(4));
  EXPECT_EQ(2, copy.getFrequency(4));
  EXPECT_EQ(2, assigned.getFrequency(4));
  EXPECT_EQ(1, copy.isComplete());
  // An object without an array is a permitted state, and the queries answer as for no values.
  s.setFrequencies(nullptr);
  EXPECT_EQ(-1, s.getMostFrequentIndex());
  EXPECT_EQ(0, s.getNumberOfObservedValues());
  s.update(1, 1, 1); // counting again makes a new array
  EXPECT_EQ(1, s.getFrequency(1));
  // The object takes the new array over, so it must not be deleted here.
  s.setFrequencies(new VEKArray<long>(0, 2));
  EXPECT_EQ(0, s.getSumOfFrequencies());
}

TEST_F(StatisticsMessages, DiscreteStoredCountsAreChecked) {
  VEKArray<long> good = counts({1, 2, 3});
  // Only the middle entry is negative, so the check has to go through the whole array.
  VEKArray<long> negative = counts({1, -2, 3});
  struct Case {
    const char* name;
    const VEKArray<long>* frequencies;
    // The total may exceed counts plus out-of-range values, and the rest are missing: 1 + 2 + 3 +
    // 1 = 7 of 8. It may not be lower: 6 + 2 = 8 against 7 is refused.
    long outOfRange, total;
    short rc;
    long number;
    const char* arg1;
    const char* arg2;
  } cases[] = {
      {"valid", &good, 1, 8, 0, 0, "", ""},
      {"no counts", nullptr, 0, 3, 0, 0, "", ""},
      {"negative count", &negative, 0, 9, -2, 2051, "-2", ""},
      {"negative out of range", &good, -1, 9, -2, 2082, "-1", ""},
      {"total below counts", &good, 2, 7, -2, 2083, "8", "7"},
  };
  for (const Case& c : cases) {
    markLog();
    VEKMsg::resetMessage();
    // Preset to a number that is neither result, so that both success and failure must be written.
    short rc = 5;
    VEKDiscreteStatistics s(rc, c.frequencies, c.outOfRange, c.total, "COLOR");
    EXPECT_EQ(c.rc, rc) << c.name;
    EXPECT_EQ(1, s.isComplete()) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(c.total, s.getTotalFrequency()) << c.name;
      EXPECT_EQ(c.frequencies ? 6 : 0, s.getSumOfFrequencies()) << c.name;
      EXPECT_TRUE(loggedNumbers().empty()) << c.name;
      continue;
    }
    EXPECT_EQ(c.number, VEKMsg::getLastMessageNumber()) << c.name;
    EXPECT_STREQ(c.arg1, VEKMsg::getLastMessageArg1().c_str()) << c.name;
    EXPECT_STREQ(c.arg2, VEKMsg::getLastMessageArg2().c_str()) << c.name;
    // The field is introduced by 2110 here, where continuous statistics use 2109.
    EXPECT_EQ((std::vector<long>{2110, c.number}), loggedNumbers()) << c.name;
    // A refused array is not kept in part; an empty one remains.
    EXPECT_EQ(0, s.getFrequencies()->count) << c.name;
  }
}

TEST(DiscreteStatistics, PrintedFormAndStoredRoundTrip) {
  VEKDiscreteStatistics s;
  s.update(0, 1, 3);
  s.update(2, 1, 5);
  s.update(-1, 1, 1);
  // A missing value contributes to the total of 11, but index 1 keeps a count of 0 and is printed
  // with it because index 2 follows.
  s.update(1, 0, 2);
  s.setComplete(1);
  const std::string text = printedText(s);
  EXPECT_EQ("Total frequency:    11\n"
            "Sum of frequencies: 8\n"
            "Complete:           1\n"
            "Out of range freq.: 1\n"
            "Most frequent index:2\n"
            "0: 3\n"
            "1: 0\n"
            "2: 5\n",
            text);
  short rc = -1;
  // The counts, the out-of-range number and the total are enough to rebuild the object. The rest
  // of the text is derived from them.
  VEKDiscreteStatistics rebuilt(rc, s.getFrequencies(), s.getOutOfRangeFrequency(),
                                s.getTotalFrequency(), "F");
  ASSERT_EQ(0, rc);
  EXPECT_EQ(text, printedText(rebuilt));
}

TEST(WidthUnitKeywords, EveryUnitRoundTrips) {
  for (int u = 0; u <= 5; ++u) {
    const char* keyword = vekWidthUnitKeyword(static_cast<VEK_WidthUnit>(u));
    ASSERT_NE(nullptr, keyword);
    VEK_WidthUnit back = VEK_WIDTH_RANGE;
    EXPECT_EQ(1, vekWidthUnitFromKeyword(keyword, back));
    EXPECT_EQ(u, back);
  }
  EXPECT_STREQ("nice-stand-dev", vekWidthUnitKeyword(VEK_WIDTH_NICE_STAND_DEV));
  VEK_WidthUnit unit = VEK_WIDTH_RANGE;
  // Keywords are compared with regard to case, so a capital letter is not accepted.
  EXPECT_EQ(0, vekWidthUnitFromKeyword("Absolute", unit));
  EXPECT_EQ(0, vekWidthUnitFromKeyword(nullptr, unit));
  // A failed lookup leaves the caller's unit untouched, so a default set beforehand survives.
  EXPECT_EQ(VEK_WIDTH_RANGE, unit);
  // 9 lies outside the units 0 to 5 and gives null, which callers must check before printing.
  EXPECT_EQ(nullptr, vekWidthUnitKeyword(static_cast<VEK_WidthUnit>(9)));
}

// A geometry change in the middle of a histogram pass ends that pass incomplete; the next pass
// counts every value again and must not find the values counted after the change still there.
TEST(ContinuousHistogramPasses, GeometryChangeMidPassCountsNoValueTwice) {
  VEKContinuousStatistics s(4, 0.0, -1.0, 1.0, VEK_WIDTH_STAND_DEV);
  const double values[] = {1.0, 2.0, 3.0, 4.0};
  for (double v : values)
    s.update(v, 1, 1);
  s.completeStatistics();

  s.updateHistogram(values[0], 1, 1, 0.0);
  s.updateHistogram(values[1], 1, 1, 0.0);
  // Drops the two values counted so far. The next two are still counted with the new geometry,
  // which leaves a partial histogram of two values.
  s.updateNumberOfHistoBuckets(2);
  s.updateHistogram(values[2], 1, 1, 0.0);
  s.updateHistogram(values[3], 1, 1, 0.0);
  EXPECT_EQ(0, s.completeHistogram());

  // The repeated pass has to start from empty buckets. Adding to the two values left over would
  // give a sum of 6 where 4 is expected.
  for (double v : values)
    s.updateHistogram(v, 1, 1, 0.0);
  EXPECT_EQ(1, s.completeHistogram());
  EXPECT_EQ(4, s.getSumOfFrequencies(1));
  EXPECT_EQ(4, s.getTotalFrequency());
}

// ---- mean and variance of data far from zero ------------------------------------------------------

namespace {

constexpr size_t kFarDataSize = 1000000;

// offset + scale * N(0, 1) from a generator whose algorithm is fixed (64-bit Mersenne twister and
// Box-Muller), so that every platform counts the same values.
std::vector<double> normalValues(double offset, double scale) {
  // A constant seed gives the same sequence in every run, so a failure can be repeated.
  std::mt19937_64 generator(20261212);
  const double twoPi = 6.283185307179586;
  std::vector<double> values;
  values.reserve(kFarDataSize);
  // Every turn adds two values, so the size must be even for the vector to end at exactly that
  // number.
  while (values.size() < kFarDataSize) {
    // The shift leaves 53 random bits, as many as a double holds exactly, and 0x1p-53 scales them
    // down to the unit interval. The added 0.5 keeps u1 away from 0, where the logarithm would be
    // infinite.
    const double u1 = (static_cast<double>(generator() >> 11) + 0.5) * 0x1p-53; // in (0, 1)
    const double u2 = static_cast<double>(generator() >> 11) * 0x1p-53;
    const double r = std::sqrt(-2.0 * std::log(u1));
    values.push_back(offset + scale * (r * std::cos(twoPi * u2)));
    values.push_back(offset + scale * (r * std::sin(twoPi * u2)));
  }
  return values;
}

struct Moments {
  double mean;
  double variance;
};

// The reference: two passes in long double (the mean, then the squared deviations from it).
Moments referenceMoments(const std::vector<double>& values, size_t from, size_t to) {
  // Subtracting the mean before squaring keeps the terms small, so no large sums cancel. The range
  // is from up to but not including to, and it must hold at least two values because of the
  // divisor n - 1.
  long double sum = 0;
  for (size_t i = from; i < to; ++i)
    sum += values[i];
  const long double n = static_cast<long double>(to - from), mean = sum / n;
  long double squares = 0;
  for (size_t i = from; i < to; ++i)
    squares += (values[i] - mean) * (values[i] - mean);
  return {static_cast<double>(mean), static_cast<double>(squares / (n - 1))};
}

void expectMoments(const Moments& expected, double mean, double variance, const std::string& what) {
  // The tolerances are relative. At a mean of 1e9 an error of about 1 passes, while a variance of
  // 1e-6 has to be right to about 1e-15, so the variance is by far the sharper check.
  EXPECT_NEAR(expected.mean, mean, 1e-9 * std::fabs(expected.mean)) << what;
  EXPECT_NEAR(expected.variance, variance, 1e-9 * expected.variance) << what;
}

struct FarData {
  const char* name;
  // The trouble grows with offset against scale. The square of 1e9 is 1e18, where neighbouring
  // doubles are 128 apart, so a variance of 1 or less vanishes in a plain sum of squares.
  double offset;
  double scale;
};

// Measured with the plain sums: 0.976 instead of 1.001, 0 instead of 0.9995, 8,442,035 instead of
// 1.0e-6.
const FarData kFarData[] = {
    {"1e6 + N(0,1)", 1e6, 1.0}, {"1e9 + N(0,1)", 1e9, 1.0}, {"1e9 + 0.001 N(0,1)", 1e9, 1e-3}};

} // namespace

TEST(ContinuousStatisticsAccuracy, MeanAndVarianceOfDataFarFromZero) {
  for (const FarData& data : kFarData) {
    const std::vector<double> values = normalValues(data.offset, data.scale);
    const Moments whole = referenceMoments(values, 0, values.size());
    const std::string name = data.name;

    VEKContinuousStatistics counted;
    for (double v : values)
      counted.update(v, 1, 1);
    // Checked before completion as well, since the moments can be read while values are still
    // coming in.
    expectMoments(whole, counted.getMean(), counted.getVariance(), name + ", running");
    counted.completeStatistics();
    expectMoments(whole, counted.getMean(), counted.getVariance(), name + ", completed");

    // Two partitions merged.
    MergeableStatistics first, second;
    // Parts of 333,333 and 666,667 values differ in size, so a merge that averaged the two means
    // without weighting them would be noticed.
    const size_t split = values.size() / 3;
    for (size_t i = 0; i < values.size(); ++i)
      (i < split ? first : second).update(values[i], 1, 1);
    first.completeStatistics();
    second.completeStatistics();
    ASSERT_EQ(0, first.merge(second, 0));
    expectMoments(whole, first.getMean(), first.getVariance(), name + ", merged");

    // Values removed again, as a clustering segment does: the rest remains.
    VEKContinuousStatistics segment;
    for (double v : values)
      segment.update(v, 1, 1);
    // Takes out the last two thirds in the order they were added, which leaves the first third as
    // the reference range.
    for (size_t i = split; i < values.size(); ++i)
      segment.updateRemove(values[i], 1);
    // Removals do not lower the valid count. Without this line the moments would be divided by a
    // million in place of 333,333.
    segment.setValidCount(static_cast<long>(split));
    expectMoments(referenceMoments(values, 0, split), segment.getMean(), segment.getVariance(),
                  name + ", after removals");
  }
}

// The sums that stored statistics carry are derived when written and read back unchanged.
TEST(ContinuousStatisticsAccuracy, StoredSumsReadBackUnchanged) {
  const std::vector<double> values = normalValues(1e6, 1.0);
  VEKContinuousStatistics counted;
  for (double v : values)
    counted.update(v, 1, 1);
  counted.completeStatistics();
  VEKContinuousStatistics stored;
  ASSERT_EQ(0, stored.setValues("F", counted.getTotalFrequency(), counted.getValidCount(),
                                counted.getMinimum(), counted.getMaximum(),
                                counted.getSumOfValues(), counted.getSumOfSquares(), nullptr,
                                nullptr, nullptr));
  // Compared for exact equality, because stored sums must come back as they were given. A sum
  // recomputed from the mean could differ in the last digit.
  EXPECT_EQ(counted.getSumOfValues(), stored.getSumOfValues());
  EXPECT_EQ(counted.getSumOfSquares(), stored.getSumOfSquares());
  EXPECT_NEAR(counted.getMean(), stored.getMean(), 1e-12 * counted.getMean());
  short rc = -1;
  VEKContinuousStatistics rebuilt(rc, 0.5, 9.5, 10.5, nullptr, 90.5, nullptr, 0.0, 10.0, nullptr,
                                  nullptr, 4, "F", 3, 0);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(10.5, rebuilt.getSumOfValues());
  EXPECT_EQ(90.5, rebuilt.getSumOfSquares());
  EXPECT_DOUBLE_EQ(3.5, rebuilt.getMean());
  // This is the variance from sums: squares less sum times mean, over the valid count minus one,
  // or (90.5 - 36.75) / 2 = 26.875.
  EXPECT_DOUBLE_EQ((90.5 - 10.5 * 3.5) / 2, rebuilt.getVariance());
}

// Statistics read back from stored sums (two values of exactly 1e9) merged with counted values far
// from zero: the merged moments are those of all the values.
TEST(ContinuousStatisticsAccuracy, StoredStatisticsMergedWithCountedOnes) {
  std::vector<double> values = normalValues(1e9, 1e-3);
  MergeableStatistics stored;
  // Sum 2e9 and squares 2e18 of two values at 1e9 give a variance of exactly 0, so rounding in the
  // stored sums adds no error to the merge.
  ASSERT_EQ(0, stored.setValues("F", 2, 2, 1e9, 1e9, 2e9, 2e18, nullptr, nullptr, nullptr));
  VEKContinuousStatistics counted;
  for (double v : values)
    counted.update(v, 1, 1);
  counted.completeStatistics();
  ASSERT_EQ(0, stored.merge(counted, 0));
  // The reference needs the two stored values as well, which gives 1,000,002 in all.
  values.push_back(1e9);
  values.push_back(1e9);
  expectMoments(referenceMoments(values, 0, values.size()), stored.getMean(), stored.getVariance(),
                "stored and counted");
}

// ---- values that are not finite -------------------------------------------------------------------

// A NaN or an infinity given as a valid value is counted as missing: in whatever order the values
// come, extremes, moments and buckets are those of the finite values, and the total counts all.
TEST(ContinuousStatisticsNonFinite, CountAsMissingInEveryOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {std::nan(""), 2.0, inf, 1.0, -inf, 3.0};
  // Starts in ascending order, because next_permutation stops after the last ordering. From here
  // it goes through all 720.
  std::vector<int> order = {0, 1, 2, 3, 4, 5};
  do {
    // Spells out the order under test, so that a failure names the sequence that caused it.
    std::string seen;
    for (int i : order)
      seen += std::to_string(values[i]) + " ";
    VEKContinuousStatistics widthOnly(0, 1.0, 0.0, 0.0, VEK_WIDTH_ABSOLUTE);
    VEKContinuousStatistics histogramPass(4, 0.0, 0.0, 4.0, VEK_WIDTH_STAND_DEV);
    for (int i : order) {
      widthOnly.update(values[i], 1, 1);
      histogramPass.update(values[i], 1, 1);
    }
    widthOnly.completeStatistics();
    histogramPass.completeStatistics();
    // The second pass gets the same NaN and infinities and has to pass over them in the same way,
    // or the bucket sum would not be 3.
    for (int i : order)
      histogramPass.updateHistogram(values[i], 1, 1, 0.0);
    ASSERT_EQ(1, histogramPass.completeHistogram()) << seen;
    for (const VEKContinuousStatistics* s : {&widthOnly, &histogramPass}) {
      EXPECT_EQ(6, s->getTotalFrequency()) << seen;
      EXPECT_EQ(3, s->getValidCount()) << seen;
      EXPECT_EQ(1.0, s->getMinimum()) << seen;
      EXPECT_EQ(3.0, s->getMaximum()) << seen;
      EXPECT_DOUBLE_EQ(2.0, s->getMean()) << seen;
      EXPECT_DOUBLE_EQ(1.0, s->getVariance()) << seen;
      EXPECT_EQ(3, s->getSumOfFrequencies(1)) << seen;
    }
    // The lowest finite value 1.0 sets the offset, and 1, 2 and 3 fill three neighbouring buckets.
    // An infinity that slipped in would stretch the range to the ends of the bucket numbers.
    EXPECT_EQ(1, widthOnly.getBucketOffset()) << seen;
    EXPECT_EQ(3, widthOnly.getNumberOfBuckets()) << seen;
    for (long i = 1; i <= 3; ++i)
      EXPECT_EQ(1, widthOnly.getFrequency(i)) << seen << i;
  } while (std::next_permutation(order.begin(), order.end()));

  VEKContinuousStatistics removed;
  removed.update(1.0, 1, 2);
  // The sum of the two values 1.0 must stay 2.0. Subtracting the infinity would make it minus
  // infinity for good.
  removed.updateRemove(inf, 1); // was never among the valid values
  EXPECT_DOUBLE_EQ(2.0, removed.getSumOfValues());
}

TEST(ContinuousStatisticsNonFinite, MeanOfHugeValuesDoesNotOverflow) {
  const double expected = 1e308 / 3;
  VEKContinuousStatistics s;
  // After two values a plain sum would be 2e308, above the largest double of about 1.8e308, and
  // the mean would stay infinite even though the third value brings the true sum back to 1e308.
  for (double v : {1e308, 1e308, -1e308})
    s.update(v, 1, 1);
  EXPECT_NEAR(expected, s.getMean(), 1e-15 * expected);
  s.completeStatistics();
  EXPECT_NEAR(expected, s.getMean(), 1e-15 * expected);
  EXPECT_EQ(1e308, s.getSumOfValues());

  MergeableStatistics first, second;
  // The weight of 2 reaches the same overflow in a single update, and the merge has to combine the
  // means without forming the sum 2e308.
  first.update(1e308, 1, 2);
  second.update(-1e308, 1, 1);
  first.merge(second, 0);
  EXPECT_NEAR(expected, first.getMean(), 1e-15 * expected);
  EXPECT_EQ(3, first.getValidCount());
}

// ---- bucket labels and counting -------------------------------------------------------------------

namespace {

// The label limits of every bucket index 0 .. n + 1.
std::vector<std::pair<double, double>> labelLimits(const VEKContinuousStatistics& s) {
  std::vector<std::pair<double, double>> labels;
  for (long i = 0; i <= s.getNumberOfBuckets() + 1; ++i) {
    double lower = 0, upper = 0;
    // The statistics must have a geometry by now, since limits are requested for the outer indexes
    // too.
    EXPECT_EQ(1, s.getBucketLimits(i, lower, upper));
    labels.emplace_back(lower, upper);
  }
  return labels;
}

// Each value counted where its label says: below the first limit in index 0, at or above the last
// in index n + 1, else in the index i with lower <= value < upper.
void expectCountedWhereLabelled(const VEKContinuousStatistics& s, const std::vector<double>& values,
                                const std::string& what) {
  const std::vector<std::pair<double, double>> labels = labelLimits(s);
  const long last = static_cast<long>(labels.size()) - 1;
  // Exact equality is intended: if the end of one label and the start of the next differed by one
  // rounding step, a value between them would belong to both or to neither.
  for (long i = 0; i < last; ++i)
    EXPECT_EQ(labels[i].second, labels[i + 1].first) << what << ": labels " << i << " and " << i + 1;
  std::vector<long> expected(labels.size(), 0);
  for (double v : values) {
    long i = 0;
    // A plain search over the label limits that uses none of the bucket arithmetic, so it can
    // serve as an independent check. It stops at the last index, which has no upper bound for this
    // purpose.
    while (i < last && v >= labels[i].second)
      ++i;
    ++expected[i];
    long counted = -1;
    s.getHistoBucket(v, counted);
    // An assertion leaves this function at the first wrong value and so avoids a report for each
    // of some hundred thousand values. Seventeen digits are enough to tell neighbouring doubles
    // apart.
    ASSERT_EQ(i, counted) << what << ": value " << std::setprecision(17) << v;
  }
  // getHistoBucket above only computes an index. This compares what the passes really counted with
  // the labels.
  for (long i = 0; i <= last; ++i)
    EXPECT_EQ(expected[i], s.getFrequency(i)) << what << ": bucket " << i;
}

// Values on both sides of every multiple of step between from and to, and spread between them.
std::vector<double> valuesAroundLimits(double from, double to, double step) {
  std::vector<double> values;
  // Each limit is formed in two ways, from the start plus k steps and as a whole multiple of the
  // step. The two can round differently, and buckets may be anchored in either way.
  for (long k = 0; from + k * step <= to; ++k)
    for (double limit : {from + k * step, static_cast<double>(std::llround(from / step) + k) * step}) {
      // The closest double on either side of the limit. Near 1e9 the distance is about 1.2e-7, so
      // a small rounding error in a division is enough to put such a value into the wrong bucket.
      values.push_back(std::nextafter(limit, -HUGE_VAL));
      values.push_back(limit);
      values.push_back(std::nextafter(limit, HUGE_VAL));
    }
  // The fixed seed keeps the 100,000 values in between the same in every run.
  std::mt19937_64 generator(7);
  for (int i = 0; i < 100000; ++i)
    values.push_back(from + (to - from) * (static_cast<double>(generator() >> 11) * 0x1p-53));
  return values;
}

} // namespace

TEST(ContinuousStatisticsBuckets, NeighbouringLabelsShareTheirLimit) {
  // The width 0.4 has no exact binary form, so a limit computed as start plus width can differ
  // from one computed as a multiple of the width.
  VEKContinuousStatistics s(10, 0.0, 0.0, 4.0, VEK_WIDTH_ABSOLUTE);
  const std::vector<std::pair<double, double>> labels = labelLimits(s);
  for (size_t i = 0; i + 1 < labels.size(); ++i)
    EXPECT_EQ(labels[i].second, labels[i + 1].first) << i; // bucket 6 ended below bucket 7's start
  // Bucket 10 is the last inner one and has to end at the given upper limit itself.
  EXPECT_EQ(4.0, labels[10].second);
}

TEST(ContinuousStatisticsBuckets, EveryValueIsCountedInTheBucketItsLabelHolds) {
  const double offset = 1e9;
  // Each with values around the multiples of its width (width-only bucket numbers must stay within
  // 32 bits: 1e9 / 0.5 does).
  struct Geometry {
    const char* name;
    VEKContinuousStatistics statistics;
    // Distance of the test values, equal to the bucket width. For the nice unit it is the expected
    // result: a range of 4 over ten buckets gives 0.4, which is rounded to 0.5.
    double step;
  } geometries[] = {
      {"dense, 10 buckets", VEKContinuousStatistics(10, 0.0, offset, offset + 4, VEK_WIDTH_ABSOLUTE), 0.4},
      {"sparse, 50 buckets", VEKContinuousStatistics(50, 0.0, offset, offset + 4, VEK_WIDTH_ABSOLUTE), 0.08},
      {"width and count", VEKContinuousStatistics(12, 0.3, offset, offset + 4, VEK_WIDTH_ABSOLUTE), 0.3},
      {"width only", VEKContinuousStatistics(0, 0.5, 0.0, 0.0, VEK_WIDTH_ABSOLUTE), 0.5},
      {"nice standard deviations", VEKContinuousStatistics(10, 0.0, -3, 3, VEK_WIDTH_NICE_STAND_DEV), 0.5},
  };
  for (Geometry& g : geometries) {
    const std::vector<double> values = valuesAroundLimits(offset, offset + 4, g.step);
    VEKContinuousStatistics& s = g.statistics;
    for (double v : values)
      s.update(v, 1, 1);
    s.completeStatistics();
    // The relative geometry gets its buckets here. The absolute ones were counted in the first
    // pass already, and the comparison of frequencies fails if they count twice.
    for (double v : values)
      s.updateHistogram(v, 1, 1, 0.0);
    ASSERT_EQ(1, s.completeHistogram()) << g.name;
    // Runs after completion, when the limits are final and the width-only multiples have become
    // ordinary indexes.
    expectCountedWhereLabelled(s, values, g.name);
  }
}
