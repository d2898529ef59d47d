// Tests of the numeric mining field: cycles, outlier treatments, the parameter text format and its
// error messages, the move from discrete to continuous statistics, value-range remaps, the summary
// statistics, fixed-width output and the per-field value text.
#include "fields/numeric_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unicode/locid.h>

#include "common/buffer.h"
#include "common/hash_table.h"
#include "common/message.h"
#include "common/string.h"

#include "common/tests/test_support.h"

// The shared reader fixture, with helpers that read a field from its parameter text.
class NumericFieldTest : public TokenReaderTest {
protected:
  // A field named F of kind t read from text; rc receives the constructor's status.
  static std::unique_ptr<VEKNumericField> read(const std::string& text, VEK_FieldType t,
                                               short& rc) {
    // The reader can hold a token that it has looked at but left for the caller, outside the
    // stream itself. Without this call, such a leftover from an earlier read would come before the
    // first token of the new text.
    VEKBuffer::clearAuxBuffer();
    std::istringstream in(text);
    return std::make_unique<VEKNumericField>(rc, in, "F", t, new VEKFieldDescr(10));
  }
  // For texts that must be readable: a status other than 0 fails the test and prints the text. The
  // check is an EXPECT, so the field is still returned and the test goes on.
  static std::unique_ptr<VEKNumericField> read(const std::string& text, VEK_FieldType t) {
    short rc = 0;
    auto field = read(text, t, rc);
    EXPECT_EQ(0, rc) << text;
    return field;
  }
  static std::string write(const VEKNumericField& f) {
    std::ostringstream out;
    f.writeParFormat(out, 0);
    return out.str();
  }
  // Counts the value v times times in the field's discrete statistics.
  static int count(VEKNumericField& f, double v, long times) {
    // The result is the flag as the last update leaves it. A test that wants to know which value
    // caused the move to continuous therefore counts that value in a call of its own, with times
    // 1.
    int becameContinuous = 0;
    for (long i = 0; i < times; ++i) {
      f.setValue(v);
      f.updateDiscrStatistics(becameContinuous);
    }
    return becameContinuous;
  }
  // Compares the last message only. A message stays in place until another one or resetMessage
  // replaces it, so a test that expects the same number twice must reset in between. Arguments
  // that a message leaves unused are expected as empty texts.
  static void expectMessage(long number, const char* a1, const char* a2, const char* a3) {
    EXPECT_EQ(number, VEKMsg::getLastMessageNumber());
    EXPECT_STREQ(a1, VEKMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ(a2, VEKMsg::getLastMessageArg2().c_str());
    EXPECT_STREQ(a3, VEKMsg::getLastMessageArg3().c_str());
  }
};

namespace {

// A stream locale that writes "1.234,5": the field texts must not follow it.
struct GermanPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The escape is the character of value 3, not the digit: groups of three. A number inserted into
  // such a stream directly would turn 1234567.5 into a text like "1.234.567,5".
  std::string do_grouping() const override { return "\3"; }
};

} // namespace

// ---- cycles -------------------------------------------------------------------------------------

TEST_F(NumericFieldTest, CyclicValuesAreBroughtIntoTheCycle) {
  // A cycle runs from its begin up to, but not including, begin plus length. With begin -180 and
  // length 360 the end is 180, so 190 loses one length: 190 - 360 = -170. A length of 0 or
  // infinity means no cycle, and -7 stays -7.
  struct Case {
    const char* settings;
    double raw;
    double expected;
  } cases[] = {
      {" cycle-length 24 cycle-begin 0", 25, 1},
      {" cycle-length 24 cycle-begin 0", -1, 23},
      {" cycle-length 24 cycle-begin 0", 48, 0},
      {" cycle-length 24 cycle-begin 0", -1e-17, 0}, // rounds to the cycle end: taken as its start
      {" cycle-length 360 cycle-begin -180", 190, -170},
      {" cycle-length 0", -7, -7},
      {" cycle-length inf", -7, -7},
      {"", 1e300, 1e300},
  };
  for (const Case& c : cases) {
    auto field = read(c.settings, VEK_FT_DISCRETE_NUMERIC);
    field->setValue(c.raw);
    EXPECT_DOUBLE_EQ(c.expected, field->getValueReal()) << c.settings << " " << c.raw;
    // The value as given is kept beside the normalised one, so for 25 on a 24-hour cycle the field
    // answers 25 here and 1 above.
    EXPECT_DOUBLE_EQ(c.raw, field->getRawValue()) << c.settings;
  }
}

TEST_F(NumericFieldTest, CyclicNumericStatsAverageAcrossTheCycleStart) {
  // On the cycle the six values are five times 1 and once -1: the sum is 4, the squares add up to
  // 6, and the variance is (6 - 16/6) / 5 = 2/3. Without a cycle the sum is 28 and the squares are
  // 5 + 529 = 534. Both variances divide by n - 1.
  struct Case {
    const char* settings;
    double mean;
    double variance;
  } cases[] = {
      // 23 lies 22 hours from the most frequent value 1, so it counts as -1.
      {" cycle-length 24", 4.0 / 6, 2.0 / 3},
      {"", 28.0 / 6, (534 - 28 * 28.0 / 6) / 5},
  };
  for (const Case& c : cases) {
    auto field = read(c.settings, VEK_FT_DISCRETE_NUMERIC);
    count(*field, 1, 5);
    count(*field, 23, 1);
    long n = 0;
    double mean = 0, variance = 0, min = 0, max = 0;
    EXPECT_EQ(1, field->numericStats(n, mean, variance, min, max));
    EXPECT_EQ(6, n);
    EXPECT_NEAR(c.mean, mean, 1e-12) << c.settings;
    EXPECT_NEAR(c.variance, variance, 1e-12) << c.settings;
    EXPECT_EQ(1, min);
    EXPECT_EQ(23, max); // the extremes are those of the values as held
  }
}

TEST_F(NumericFieldTest, NumericStatsFromContinuousStatisticsExceptOnACycle) {
  auto plain = read(" nb-buckets 4 lowest-highest-limits 0 8", VEK_FT_CONTINUOUS);
  auto cyclic = read(" cycle-length 24", VEK_FT_CONTINUOUS);
  for (VEKNumericField* f : {plain.get(), cyclic.get()}) {
    // The statistics go through a fixed order: set up, one update for each value, then completed.
    // The plain field's expected numbers follow from 2, 4 and 6: mean 4 and variance (4 + 0 + 4) /
    // 2 = 4.
    f->initContStatistics();
    for (double v : {2.0, 4.0, 6.0}) {
      f->setValue(v);
      f->updateContStatistics();
    }
    f->completeContStatistics();
  }
  // No expected result is -1, so an output that the call leaves alone shows up as a failure.
  long n = -1;
  double mean = -1, variance = -1, min = -1, max = -1;
  EXPECT_EQ(1, plain->numericStats(n, mean, variance, min, max));
  EXPECT_EQ(3, n);
  EXPECT_DOUBLE_EQ(4, mean);
  EXPECT_DOUBLE_EQ(4, variance);
  EXPECT_DOUBLE_EQ(2, min);
  EXPECT_DOUBLE_EQ(6, max);
  // The outputs still hold 3, 4 and 6 from the plain field here. A result of 0 must also clear
  // them, or a caller that ignores the result would go on with another field's numbers.
  EXPECT_EQ(0, cyclic->numericStats(n, mean, variance, min, max));
  EXPECT_EQ(0, n);
  EXPECT_EQ(0, mean);
  EXPECT_EQ(0, max);
  VEKNumericField empty;
  EXPECT_EQ(0, empty.numericStats(n, mean, variance, min, max)); // no table, no frequencies
}

// ---- outliers -----------------------------------------------------------------------------------

TEST_F(NumericFieldTest, OutlierTreatments) {
  // Treatment 3 moves a value to the limit it passed (12 to 10, -2 to 0). Treatment 2 returns 0
  // but still hands out the value. Treatments 0 and 1 leave it as it is with result 1. A value on
  // a limit is inside: 0 under treatment 2 returns 1. Equal limits such as 5 and 5 mean that there
  // are no limits, so even -1e9 passes treatment 3 unchanged.
  struct Case {
    long treatment;
    double low, high, value;
    int result;
    double out;
  } cases[] = {
      {3, 0, 10, 12, 1, 10},  {3, 0, 10, -2, 1, 0},   {3, 0, 10, 10, 1, 10},
      {2, 0, 10, 12, 0, 12},  {2, 0, 10, 0, 1, 0},    {0, 0, 10, 12, 1, 12},
      {1, 0, 10, -5, 1, -5},  {2, 5, 5, 12, 1, 12},   {3, 5, 5, -1e9, 1, -1e9},
  };
  for (const Case& c : cases) {
    VEKNumericField field("F", 0, VEK_FT_CONTINUOUS);
    field.setLimits(c.low, c.high);
    field.setOutlierTreatment(c.treatment);
    // A start value that no case expects, so that a call which does not set out is noticed.
    double out = -99;
    EXPECT_EQ(c.result, field.getOutlierValueOfValue(c.value, out))
        << c.treatment << " " << c.value;
    EXPECT_EQ(c.out, out) << c.treatment << " " << c.value;
  }
}

TEST_F(NumericFieldTest, OutlierLimitsOfTheStatisticsComeFirst) {
  VEKNumericField field("F", 0, VEK_FT_CONTINUOUS);
  field.setLimits(0, 100);
  field.setOutlierTreatment(VEKNumericField::OUTLIER_AS_EXTREME);
  // The value 50 is inside the field's own limits of 0 to 100 but above the 10 of these
  // statistics. Getting 10 rather than 50 shows which pair is asked first.
  field.setStatistics(VEKContinuousStatistics(5, 0, 0, 10, VEK_WIDTH_ABSOLUTE));
  double out = 0;
  EXPECT_EQ(1, field.getOutlierValueOfValue(50, out));
  EXPECT_EQ(10, out);
  field.setStatistics(VEKContinuousStatistics()); // statistics without limits: the field's own
  EXPECT_EQ(1, field.getOutlierValueOfValue(150, out));
  EXPECT_EQ(100, out);
}

TEST_F(NumericFieldTest, OutlierOfTheCurrentValue) {
  VEKNumericField field("F", 0, VEK_FT_DISCRETE_NUMERIC);
  // Turns off the mode in which every value is declared valid, so that the setValidity(0) further
  // down can make a value missing.
  field.allValuesAreValid(0);
  field.setLimits(0, 10);
  field.setOutlierTreatment(VEKNumericField::OUTLIER_AS_MISSING);
  long index = -9;
  double value = 0;
  // 5 is the first value whose index is asked for and gets 0; 12 is the second and gets 1. The
  // result of getOutlierIndexValue, not the index, tells that 12 is treated as missing.
  field.setValue(5);
  EXPECT_EQ(1, field.getOutlierIndexValue(index));
  EXPECT_EQ(0, index);
  EXPECT_EQ(1, field.getOutlierValue(value));
  field.setValue(12);
  EXPECT_EQ(0, field.getOutlierIndexValue(index));
  EXPECT_EQ(1, index); // the value still has its index
  EXPECT_EQ(0, field.getOutlierValue(value));
  // 3 lies inside the limits, so only its validity can cause the results of 0. The index -2 marks
  // a missing value, while -1 is what a valid value outside a closed value range gets.
  field.setValue(3);
  field.setValidity(0);
  EXPECT_EQ(0, field.getOutlierValue(value));
  EXPECT_EQ(0, field.getOutlierIndexValue(index));
  EXPECT_EQ(-2, index);
}

TEST_F(NumericFieldTest, ReversedLimitsAreRefused) {
  VEKNumericField field("F", 0, VEK_FT_CONTINUOUS);
  // Valid limits are set first to show that a refused pair does not leave them in force: both
  // limits go back to 0, the equal pair that stands for no limits.
  field.setLimits(1, 2);
  field.setLimits(5, 1);
  expectMessage(1293, "F", "5", "1");
  EXPECT_EQ(0, field.getLowestLimit());
  EXPECT_EQ(0, field.getHighestLimit());
}

// ---- the parameter format -------------------------------------------------------------------------

TEST_F(NumericFieldTest, ParameterTextsRoundTrip) {
  // The texts are already in the writer's own form, down to the order of the keywords, the two
  // blanks after bucket-limits and the closing newline, so they must come back character for
  // character. A lone newline is a field that has its defaults only. An empty value range is still
  // written as "value-range 0", which keeps it apart from no range.
  struct Case {
    VEK_FieldType type;
    const char* text;
  } cases[] = {
      {VEK_FT_NUMERIC, "\n"},
      {VEK_FT_CONTINUOUS, " precision 8 cycle-length 24 cycle-begin 6 bucket-limits  3 -1.5 0 "
                          "2.25 width-unit nice-range\n"},
      {VEK_FT_CONTINUOUS, " bucket-width 0.5 width-unit stand-dev\n"},
      {VEK_FT_CONTINUOUS, " bucket-limits  0\n"},
      {VEK_FT_NUMERIC, " nb-buckets 7000 lowest-highest-limits -3 3 width-unit nice-stand-dev\n"},
      {VEK_FT_NUMERIC, " lowest-highest-limits 0.1 1234567.5\nvalue-range 3\n2.5\n-1\n1e-07\n"},
      {VEK_FT_DISCRETE_NUMERIC,
       " cycle-length 360 cycle-begin -180\nvalue-range 2\n0.333333333333333\n90\n"},
      {VEK_FT_DISCRETE_NUMERIC, "\nvalue-range 0\n"},
  };
  for (const Case& c : cases) {
    auto field = read(c.text, c.type);
    EXPECT_EQ(c.text, write(*field));
    std::ostringstream german;
    // The locale takes over the facet and deletes it with its last copy, so there is no delete
    // here. The case with 1234567.5 would show both the decimal comma and the thousands
    // separators.
    german.imbue(std::locale(german.getloc(), new GermanPunct));
    field->writeParFormat(german, 0);
    EXPECT_EQ(c.text, german.str()) << "the stream's locale changed the text";
  }
}

TEST_F(NumericFieldTest, ParameterTextLeavesTheNextTokenToTheCaller) {
  std::istringstream in(" precision 5 bucket-width 2 next-field");
  short rc = -1;
  // Built directly and not through read(), because the stream must still be there afterwards for
  // the next token. The status starts at -1, so the 0 below has to come from the constructor.
  VEKNumericField field(rc, in, "F", VEK_FT_DISCRETE_NUMERIC, new VEKFieldDescr(10));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(" precision 5\n", write(field)); // kind 2 has no histogram settings
  char* token = nullptr;
  // The field had to look at "bucket-width" to find out that it is not one of its own settings.
  // That token must come back to the next reader, or the caller would go on at "2". The text
  // returned belongs to the caller, who frees it with delete[].
  VEKBuffer::readToken(in, token);
  EXPECT_STREQ("bucket-width", token);
  delete[] token;
}

TEST_F(NumericFieldTest, MalformedParameterTexts) {
  // Reading stops at the first bad setting. Those before it are kept, and those after it are not
  // taken even if they are well formed: "precision 5" survives a bad cycle-length, "cycle-begin 3"
  // behind it does not. A value range is taken whole or not at all, so the good 1.5 before "abc"
  // is dropped too.
  struct Case {
    VEK_FieldType type;
    const char* text;
    long message;
    const char* a1;
    const char* a2;
    const char* a3;
    const char* written; // what the field keeps
  } cases[] = {
      {VEK_FT_CONTINUOUS, " precision 5 cycle-length -1 cycle-begin 3", 1290, "F", "-1", "",
       " precision 5\n"},
      {VEK_FT_CONTINUOUS, " bucket-width -2 width-unit range", 1291, "F", "-2", "", "\n"},
      {VEK_FT_CONTINUOUS, " nb-buckets -3", 1292, "F", "-3", "", "\n"},
      {VEK_FT_NUMERIC, " nb-buckets 4 lowest-highest-limits 5 1", 1293, "F", "5", "1",
       " nb-buckets 4\n"},
      {VEK_FT_CONTINUOUS, " width-unit wide", 2002, "wide",
       "absolute, stand-dev, range, nice-absolute, nice-stand-dev, nice-range", "", "\n"},
      {VEK_FT_CONTINUOUS, " precision twelve", 1294, "F", "twelve", "precision", "\n"},
      {VEK_FT_CONTINUOUS, " nb-buckets 2.5", 1294, "F", "2.5", "nb-buckets", "\n"},
      {VEK_FT_CONTINUOUS, " bucket-limits  -1", 1294, "F", "-1", "bucket-limits", "\n"},
      {VEK_FT_CONTINUOUS, " bucket-limits  3 1 2", 1294, "F", "", "bucket-limits", "\n"},
      {VEK_FT_NUMERIC, " lowest-highest-limits 1,5 2", 1294, "F", "1,5", "lowest-highest-limits",
       "\n"},
      {VEK_FT_DISCRETE_NUMERIC, " value-range 2\n1.5\nabc\n", 1294, "F", "abc", "value-range",
       "\n"},
      {VEK_FT_DISCRETE_NUMERIC, " value-range 3\n1\n2", 2006, "", "", "", "\n"},
  };
  for (const Case& c : cases) {
    // Without the reset, a case that reports nothing could pass on the message of the case before
    // it, since several cases expect the same number.
    VEKMsg::resetMessage();
    short rc = 0;
    auto field = read(c.text, c.type, rc);
    EXPECT_EQ(-2, rc) << c.text;
    expectMessage(c.message, c.a1, c.a2, c.a3);
    EXPECT_EQ(c.written, write(*field)) << c.text;
  }
}

TEST_F(NumericFieldTest, ConstructorsSetKindWidthAndPrecision) {
  // A kind that is not numeric is replaced by VEK_FT_NUMERIC, and a width of 0 by 12, which also
  // becomes the precision.
  VEKNumericField defaultWidth("A", 0, VEK_FT_CATEGORICAL);
  EXPECT_EQ(VEK_FT_NUMERIC, defaultWidth.getFieldType());
  EXPECT_EQ(12, defaultWidth.getFieldWidth());
  EXPECT_EQ(12, defaultWidth.getPrecision());
  ASSERT_NE(nullptr, defaultWidth.getHashTable());
  EXPECT_EQ(1, defaultWidth.getHashTable()->isRealTable());
  VEKNumericField narrow("B", 7, VEK_FT_CONTINUOUS);
  EXPECT_EQ(7, narrow.getFieldWidth());
  // The precision follows the width of 7. It is written because it differs from 12, the default,
  // which the parameter text leaves out.
  EXPECT_EQ(" precision 7\n", write(narrow));
  VEKNumericField constant(1234.5);
  EXPECT_EQ(VEK_FT_NUMERIC, constant.getFieldType());
  // A constant takes the length of its text as its width: "1234.5" has six characters.
  EXPECT_EQ(6, constant.getFieldWidth());
  EXPECT_EQ(1234.5, constant.getValueReal());
  short rc = 0;
  // A continuous field keeps no table of distinct values, unlike the numeric field above.
  EXPECT_EQ(nullptr, read("", VEK_FT_CONTINUOUS, rc)->getHashTable());
}

// Most fields set none of the cycle, histogram, limit and outlier settings; the first one set must
// leave every other at its default, in the getters, the value and both text formats.
TEST_F(NumericFieldTest, EachSettingMadeAloneLeavesTheOthersAtTheirDefaults) {
  // Makes a new field for each row, so that a setting made in one row cannot show in another.
  auto plain = [] {
    return std::make_unique<VEKNumericField>("F", VEK_FT_NUMERIC, new VEKFieldDescr(10));
  };
  struct Row {
    const char* what;
    std::function<std::unique_ptr<VEKNumericField>()> make;
    const char* par;
    // In the first line the cycle length and begin come first, the bucket count is third, the
    // precision sixth and the limits seventh and eighth. The second line starts with the number of
    // bucket limits. The outlier treatment is in neither text: the row that sets it expects the
    // same two texts as the row that sets nothing.
    const char* mnb;
    double cycleLength, cycleBegin;
    long buckets;
    double low, high;
    long outlier;
    const char* valueText; // of the value 5.5
  };
  const Row rows[] = {
      {"nothing", plain, "\n", "0 0 0 0 0 12 0 0 0\n0\n", 0, 0, 0, 0, 0, 0, "5.5"},
      {"outlier treatment",
       [&] {
         auto f = plain();
         f->setOutlierTreatment(VEKNumericField::OUTLIER_AS_EXTREME);
         return f;
       },
       "\n", "0 0 0 0 0 12 0 0 0\n0\n", 0, 0, 0, 0, 0, 3, "5.5"},
      {"limits",
       [&] {
         auto f = plain();
         f->setLimits(-1, 2.5);
         return f;
       },
       " lowest-highest-limits -1 2.5\n", "0 0 0 0 0 12 -1 2.5 0\n0\n", 0, 0, 0, -1, 2.5, 0, "5.5"},
      {"cycle", [] { return read(" cycle-length 24 cycle-begin 6", VEK_FT_NUMERIC); },
       " cycle-length 24 cycle-begin 6\n", "24 6 0 0 0 12 0 0 0\n0\n", 24, 6, 0, 0, 0, 0, "29.5"},
      {"bucket count", [] { return read(" nb-buckets 4", VEK_FT_NUMERIC); }, " nb-buckets 4\n",
       "0 0 4 0 0 12 0 0 0\n0\n", 0, 0, 4, 0, 0, 0, "5.5"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<VEKNumericField> f = r.make();
    // The value is set after the setting, so it goes through the cycle if there is one. With begin
    // 6 and length 24, 5.5 lies before the start and becomes 5.5 + 24 = 29.5.
    f->setValue(5.5);
    EXPECT_EQ(r.cycleLength, f->getCycleLength());
    EXPECT_EQ(r.cycleBegin, f->getCycleBegin());
    EXPECT_EQ(r.buckets, f->getNbBuckets());
    EXPECT_EQ(0, f->getBucketWidth());
    EXPECT_EQ(nullptr, f->getBucketLimits());
    EXPECT_EQ(VEK_WIDTH_ABSOLUTE, f->getWidthUnit());
    EXPECT_EQ(r.low, f->getLowestLimit());
    EXPECT_EQ(r.high, f->getHighestLimit());
    EXPECT_EQ(r.outlier, f->getOutlierTreatment());
    EXPECT_EQ(nullptr, f->getContStatistics());
    EXPECT_STREQ(r.valueText, f->getValueText());
    EXPECT_EQ(r.par, write(*f));
    std::ostringstream mnb;
    f->writeMnbFormat(mnb);
    EXPECT_EQ(r.mnb, mnb.str());
  }
}

TEST_F(NumericFieldTest, ResultFormatLines) {
  auto field = read(" precision 8 cycle-length 24 cycle-begin 6 bucket-limits  2 0.5 1e+20",
                    VEK_FT_CONTINUOUS);
  field->setLimits(-1, 2.5);
  std::ostringstream out;
  field->writeMnbFormat(out);
  EXPECT_EQ("24 6 0 0 0 8 -1 2.5 0\n2 0.5 1e+20\n", out.str());
}

// ---- discrete and continuous statistics ------------------------------------------------------------

TEST_F(NumericFieldTest, Type4FieldBecomesContinuousAtTheMaximum) {
  VEKNumericField field("F", VEK_FT_NUMERIC, new VEKFieldDescr(10));
  // The values 1, 2 and 3 fill the three places. 1 counts once however often it comes, so the
  // fourth distinct value, 4, triggers the move.
  field.setMaxNbOfDiscreteValues(3);
  EXPECT_EQ(0, count(field, 1, 2));
  EXPECT_EQ(0, count(field, 2, 1));
  EXPECT_EQ(0, count(field, 3, 1));
  EXPECT_EQ(1, count(field, 4, 1));
  EXPECT_EQ(VEK_FT_CONTINUOUS, field.getFieldType());
  EXPECT_EQ(nullptr, field.getHashTable());
  EXPECT_EQ(nullptr, field.getDiscrStatistics());
  // No limits were given, so the move sets its own: -3 to 3, with the nice-stand-dev unit. Limits
  // that were given are kept, as ForceContinuousKeepsGivenLimitsAndCountsMissingAndLostValues
  // shows.
  EXPECT_EQ(-3, field.getLowestLimit());
  EXPECT_EQ(3, field.getHighestLimit());
  EXPECT_EQ(VEK_WIDTH_NICE_STAND_DEV, field.getWidthUnit());
  const VEKContinuousStatistics* s = field.getContStatistics();
  ASSERT_NE(nullptr, s);
  // The value that triggers the move must not get lost: 1, 1, 2, 3 and 4 make five values with the
  // sum 11.
  EXPECT_EQ(5, s->getValidCount());
  EXPECT_DOUBLE_EQ(11.0 / 5, s->getMean());
  EXPECT_EQ(5, s->getSumOfFrequencies(1)); // the histogram holds every value again
  EXPECT_EQ(-2, field.getValueIndex());
}

TEST_F(NumericFieldTest, CompleteStatisticsTurnsType4IntoDiscreteAndClosesTheRange) {
  VEKNumericField field("F", VEK_FT_NUMERIC, new VEKFieldDescr(10));
  count(field, 2, 1);
  count(field, 0.5, 1);
  field.completeStatistics();
  EXPECT_EQ(VEK_FT_DISCRETE_NUMERIC, field.getFieldType());
  EXPECT_EQ(1, field.valueRangeIsClosed());
  // Once the range is closed, an unknown value gets -1 and is not added, so the size stays at 2.
  field.setValue(9);
  EXPECT_EQ(-1, field.getValueIndex());
  EXPECT_EQ(2, field.getHashTable()->size());
  // The range is written in the order in which the values first came, not sorted. The indexes
  // depend on that order.
  EXPECT_EQ("\nvalue-range 2\n2\n0.5\n", write(field));
}

TEST_F(NumericFieldTest, ForceContinuousKeepsGivenLimitsAndCountsMissingAndLostValues) {
  VEKNumericField field("F", VEK_FT_DISCRETE_NUMERIC, new VEKFieldDescr(10));
  field.setLimits(0, 10);
  count(field, 4, 3);
  count(field, 6, 1);
  VEKArray<long> counts(0, 2);
  counts.add(3);
  counts.add(1);
  // Of 7 records, 3 + 1 = 4 have a value in the table. The other 3 are the 2 whose value was out
  // of range and 1 that is missing. The move to continuous can only count the 2 as missing, and
  // message 2091 reports how many they are.
  ASSERT_EQ(0, field.setStatistics(&counts, VEKRecordTotal(7), VEKOutOfRangeCount(2)));
  // The completeness mark must survive the move; isBasicComplete is checked for it below.
  field.getDiscrStatistics()->setComplete(1);
  field.forceContinuous();
  expectMessage(2091, "F", "2", "");
  EXPECT_EQ(0, field.getLowestLimit());
  EXPECT_EQ(10, field.getHighestLimit());
  EXPECT_EQ(VEK_WIDTH_ABSOLUTE, field.getWidthUnit());
  const VEKContinuousStatistics* s = field.getContStatistics();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(4, s->getValidCount());
  EXPECT_EQ(7, s->getTotalFrequency()); // the two lost values and the missing one count as missing
  EXPECT_EQ(1, s->isBasicComplete());
  // The continuous statistics are built from the table and its frequencies, without reading the
  // records again: (3 * 4 + 1 * 6) / 4 = 4.5.
  EXPECT_DOUBLE_EQ(4.5, s->getMean());
  EXPECT_EQ(" lowest-highest-limits 0 10\n", write(field));
}

TEST_F(NumericFieldTest, SetValueRangeMovesFrequenciesToTheNewIndexes) {
  VEKNumericField field("F", VEK_FT_DISCRETE_NUMERIC, new VEKFieldDescr(10));
  // The old indexes are 0 for 5 and 1 for 7. In the new range 7, 9, 5 they become 2 and 0, and 9
  // comes in between with frequency 0. Frequencies left at their old places would credit 7 with
  // the three counts of 5.
  count(field, 5, 3);
  count(field, 7, 1);
  VEKArray<double> range(0.0, 2);
  for (double v : {7.0, 9.0, 5.0})
    range.add(v);
  field.setValueRange(&range);
  EXPECT_EQ(1, field.valueRangeIsClosed());
  const VEKDiscreteStatistics* s = field.getDiscrStatistics();
  EXPECT_EQ(1, s->getFrequency(0));
  EXPECT_EQ(0, s->getFrequency(1));
  EXPECT_EQ(3, s->getFrequency(2));
  field.setValue(5);
  EXPECT_EQ(2, field.getValueIndex());
  field.setValue(8);
  EXPECT_EQ(-1, field.getValueIndex());
  EXPECT_EQ(3, field.getHashTable()->size());
}

TEST_F(NumericFieldTest, SetValueByIndex) {
  VEKNumericField field("F", 0, VEK_FT_DISCRETE_NUMERIC);
  field.allValuesAreValid(0);
  field.setValue(2.5);
  // Called for its effect: asking for the index enters 2.5 into the table at 0. Without it there
  // would be no value for setValueByIndex(0) to find.
  field.getValueIndex();
  EXPECT_EQ(1, field.setValueByIndex(0));
  EXPECT_EQ(2.5, field.getValueReal());
  EXPECT_EQ(1, field.isValidValue());
  // 1 is one past the single entry and -1 lies below the first. A refused index must not leave 2.5
  // behind: the value goes to 0 and is not valid. The index is then -1, not the -2 of a missing
  // value.
  for (long bad : {1L, -1L}) {
    EXPECT_EQ(-1, field.setValueByIndex(bad));
    EXPECT_EQ(0, field.getValueReal());
    EXPECT_EQ(0, field.isValidValue());
    EXPECT_EQ(-1, field.getValueIndex());
  }
}

TEST_F(NumericFieldTest, HistogramPassOfNiceStandDevSettings) {
  auto field = read(" lowest-highest-limits -2 2 width-unit nice-stand-dev", VEK_FT_CONTINUOUS);
  field->initContStatistics();
  field->setValue(0); // a histogram pass without a counting pass: the settings move first
  field->updateStatistics();
  // No counted values are there from which limits in standard deviations could be worked out. The
  // given limits of -2 and 2 are gone, also from the written text, while the width unit stays.
  EXPECT_EQ(0, field->getLowestLimit());
  EXPECT_EQ(VEK_WIDTH_NICE_STAND_DEV, field->getWidthUnit());
  // The value is still counted in the histogram, although the settings changed during the same
  // call.
  EXPECT_EQ(1, field->getContStatistics()->getHistogramCount());
  EXPECT_EQ(" width-unit nice-stand-dev\n", write(*field));
}

TEST_F(NumericFieldTest, OutsideShareDecidesAnotherPass) {
  // 100 values between 0 and 10 buckets of [0, 10), `outside` of them at 50.
  auto statistics = [](long outside) {
    // 5 lies inside the limits of 0 and 10, 50 outside them. The total is 100, so outside is also
    // the share in percent.
    VEKContinuousStatistics s(10, 0, 0, 10, VEK_WIDTH_ABSOLUTE);
    s.update(5, 1, 100 - outside);
    s.update(50, 1, outside);
    return s;
  };
  // 2 of 100 values outside are accepted and 3 are too many. The share counts only for a
  // continuous field with a stand-dev unit: the same 3 give 0 with the default unit or with
  // VEK_FT_NUMERIC. Such a field without statistics also answers 1.
  struct Case {
    VEK_FieldType type;
    const char* settings;
    long outside; // -1: no statistics
    int tooHigh;
  } cases[] = {
      {VEK_FT_CONTINUOUS, " width-unit stand-dev", 2, 0},
      {VEK_FT_CONTINUOUS, " width-unit stand-dev", 3, 1},
      {VEK_FT_CONTINUOUS, " width-unit stand-dev", -1, 1},
      {VEK_FT_CONTINUOUS, "", 3, 0},
      {VEK_FT_NUMERIC, " width-unit stand-dev", 3, 0},
  };
  for (const Case& c : cases) {
    auto field = read(c.settings, c.type);
    if (c.outside >= 0)
      field->setStatistics(statistics(c.outside));
    EXPECT_EQ(c.tooHigh, field->outsideShareTooHigh()) << c.settings << " " << c.outside;
  }
}

TEST_F(NumericFieldTest, MergeStatisticsOfEqualNamesOnly) {
  VEKNumericField a("A", 0, VEK_FT_CONTINUOUS);
  VEKNumericField a2("A", 0, VEK_FT_CONTINUOUS);
  VEKNumericField b("B", 0, VEK_FT_CONTINUOUS);
  for (VEKNumericField* f : {&a, &a2, &b}) {
    f->initContStatistics();
    f->setValue(3);
    f->updateContStatistics();
  }
  // A refused merge must leave the counts of a alone: the merge with a2 that follows gives 1 + 1 =
  // 2.
  EXPECT_EQ(-2, a.mergeStatistics(b));
  expectMessage(2060, "A", "B", "");
  EXPECT_EQ(0, a.mergeStatistics(a2));
  EXPECT_EQ(2, a.getContStatistics()->getValidCount());
  EXPECT_EQ(0, a.mergeStatistics(a, 0)); // merging a field with itself doubles its counts
  EXPECT_EQ(4, a.getContStatistics()->getValidCount());
  VEKNumericField empty("A", 0, VEK_FT_CONTINUOUS);
  // A field that has no statistics yet gets those of the other field. a2 still holds its single
  // value, because merging it into a did not change it.
  EXPECT_EQ(0, empty.mergeStatistics(a2));
  EXPECT_EQ(1, empty.getContStatistics()->getValidCount());
}

// Statistics counted in two parts and merged lay the buckets over the bulk as the statistics of all
// values do: the magnitudes of both parts count, so a far value of either part goes to an outer bucket.
TEST_F(NumericFieldTest, MergedStatisticsLayTheBucketsOverTheBulkOfBoth) {
  const std::string settings = " nb-buckets 10 lowest-highest-limits -3 3 width-unit nice-stand-dev";
  std::vector<double> values;
  // i / 3 is an integer division, so the bulk is the whole numbers 0 to 199, 400 to 599 and 800 to
  // 999. The far values that follow run from 1e20 to 1e100 and would stretch evenly laid buckets
  // until the whole bulk fell into one.
  for (int i = 0; i < 600; ++i)
    values.push_back(400.0 * (i % 3) + i / 3);
  for (int k = 1; k <= 5; ++k)
    values.push_back(std::pow(10.0, 20.0 * k));
  // Does the counting pass over the values from `from` up to, but not including, `to`. The
  // statistics are left uncompleted, so that another part can still be merged in.
  auto counted = [&](size_t from, size_t to) {
    auto field = read(settings, VEK_FT_CONTINUOUS);
    field->initContStatistics();
    for (size_t i = from; i < to; ++i) {
      field->setValue(values[i]);
      field->updateContStatistics();
    }
    return field;
  };
  // Completing the counts fixes the bucket limits, and a second pass then fills the buckets. It
  // goes over all values, also for the merged field, because the counting pass gives no bucket
  // frequencies to merge.
  auto histogram = [&](VEKNumericField& field) {
    field.completeContStatistics();
    for (double v : values) {
      field.setValue(v);
      field.updateStatistics();
    }
    EXPECT_EQ(1, field.getContStatisticsState());
    const VEKContinuousStatistics* c = field.getContStatistics();
    return std::vector<double>{c->getLowerLimit(), c->getUpperLimit(), static_cast<double>(c->getNumberOfBuckets()),
                               static_cast<double>(c->getFrequency(c->getNumberOfBuckets() + 1))};
  };
  auto whole = counted(0, values.size());
  const std::vector<double> expected = histogram(*whole);
  EXPECT_EQ(0.0, expected[0]);
  EXPECT_GE(expected[1], 999.0);
  // The largest value of the bulk is 999, so the upper limit has to lie just above it and far
  // below 1e20. The five far values then fall into the outer bucket behind the last regular one,
  // which is the fourth entry of the result.
  EXPECT_LE(expected[1], 1100.0);
  EXPECT_EQ(5.0, expected[3]);
  // One part holds the far values and a third of the bulk, the other the rest.
  auto part = counted(400, values.size());
  auto rest = counted(0, 400);
  // Merged before completing, since the limits must come from the magnitudes of both parts. The
  // part alone holds 5 far values among 205, the whole 5 among 605.
  ASSERT_EQ(0, part->mergeStatistics(*rest));
  EXPECT_EQ(expected, histogram(*part));
}

TEST_F(NumericFieldTest, StoredStatisticsGiveTheFieldTheirBuckets) {
  VEKNumericField field("F", 0, VEK_FT_CONTINUOUS);
  VEKArray<long> frequencies(0, 2);
  for (long f : {0L, 2L, 1L, 1L, 0L})
    frequencies.add(f);
  EXPECT_EQ(0, field.setStatistics(1, 5, 10, nullptr, 30, nullptr, 0, 6, nullptr, &frequencies,
                                   4, 4, 1));
  // The five frequencies are those of three regular buckets with an outer one at each end. The
  // limits 0 and 6 then give a width of 6 / 3 = 2.
  EXPECT_EQ(3, field.getNbBuckets());
  EXPECT_EQ(2, field.getBucketWidth());
  // The pointer is kept to show that a refused call leaves the very same object in place, not an
  // equal copy.
  const VEKContinuousStatistics* kept = field.getContStatistics();
  EXPECT_NE(0, field.setStatistics(5, 1, 0, nullptr, 0, nullptr, 0, 6, nullptr, nullptr, 4, 4, 1));
  EXPECT_EQ(kept, field.getContStatistics()); // refused statistics replace nothing
}

// ---- value texts and fixed-width output -------------------------------------------------------------

TEST_F(NumericFieldTest, ValueTextsInTheCForm) {
  VEKNumericField field("F", 0, VEK_FT_DISCRETE_NUMERIC);
  // The texts have at most 15 significant digits: 0.1 + 0.2 is 0.30000000000000004 as a double and
  // prints as 0.3, and a third prints with fifteen threes. The sign of a negative zero is kept.
  for (double v : {0.1 + 0.2, 1.0 / 3, -0.0, 1e21}) {
    field.setValue(v);
    field.getValueIndex();
  }
  // The caller owns the array and also each text in it. The unique_ptr frees only the array, hence
  // the loop with delete[] below.
  std::unique_ptr<VEKArray<char*>> texts(field.getValueTexts());
  ASSERT_EQ(4, texts->count);
  EXPECT_STREQ("0.3", texts->get(0));
  EXPECT_STREQ("0.333333333333333", texts->get(1));
  EXPECT_STREQ("-0", texts->get(2));
  EXPECT_STREQ("1e+21", texts->get(3));
  for (long i = 0; i < texts->count; ++i)
    delete[] texts->get(i);
  // The values themselves keep full precision, so a third is compared exactly here, which its text
  // of 15 digits would not allow.
  std::unique_ptr<VEKArray<double>> reals(field.getValueReals());
  EXPECT_EQ(1.0 / 3, reals->get(1));
  field.forceContinuous();
  EXPECT_EQ(nullptr, field.getValueTexts());
  EXPECT_EQ(nullptr, field.getValueReals());
}

TEST_F(NumericFieldTest, ValueTextBelongsToItsField) {
  VEKNumericField a(1.5);
  VEKNumericField b(-2.25);
  // The pointer is held while b writes its text. With a buffer shared between fields, it would now
  // show -2.25.
  const char* textOfA = a.getValueText();
  EXPECT_STREQ("-2.25", b.getValueText());
  EXPECT_STREQ("1.5", textOfA);
  std::istringstream in("pending rest");
  // The token "pending" is looked at, does not match and stays with the reader as the next one to
  // be read.
  EXPECT_EQ(0, VEKBuffer::checkOptionalToken(in, "other"));
  a.getValueText(); // must not overwrite the reader's pending token
  char* token = nullptr;
  VEKBuffer::readToken(in, token);
  EXPECT_STREQ("pending", token);
  delete[] token;

  // Two threads ask their own fields for texts at the same time, so a static buffer behind
  // getValueText would mix them up. Each thread counts in its own variable, and the counts are
  // read only after both joins, so the test itself has no data race.
  auto worker = [](double v, const char* expected, int& mismatches) {
    VEKNumericField f(v);
    for (int i = 0; i < 2000; ++i)
      if (std::string(f.getValueText()) != expected)
        ++mismatches;
  };
  int mismatches1 = 0, mismatches2 = 0;
  std::thread t1(worker, 0.125, "0.125", std::ref(mismatches1));
  std::thread t2(worker, 7e-9, "7e-09", std::ref(mismatches2));
  t1.join();
  t2.join();
  EXPECT_EQ(0, mismatches1 + mismatches2);
}

TEST_F(NumericFieldTest, FormatValue) {
  // The result is the length of the text before it is padded with blanks, or -1 if no form of the
  // number fits. A missing value gives blanks and their count. 1234567 at width 6: "1.2e+06" has
  // seven characters, "1e+06" has five and fits. 123456 at width 4 fails, because even "1e+05"
  // needs five. A size of 5 leaves room for 4 characters and the terminator, whatever the width.
  struct Case {
    long width;
    long size;
    int cForm;
    double value;
    int valid;
    const char* text;
    int result;
  } cases[] = {
      {6, 20, 1, 1.5, 1, "1.5   ", 3},
      {6, 20, 0, 1.5, 1, "1,5   ", 3},
      {6, 20, 1, 1234567, 1, "1e+06 ", 5}, // fewer digits until the text fits
      {4, 20, 1, 123456, 1, "    ", -1},
      {10, 5, 1, 123456, 1, "    ", -1}, // the buffer bounds the width
      {5, 20, 1, 0.123456789, 1, "0.123", 5},
      {4, 20, 1, 99, 0, "    ", 4},
      {3, 20, 1, std::nan(""), 1, "   ", 3}, // a NaN is a missing value
  };
  // The locale counts only where cForm is 0, which gives "1,5"; with cForm 1 the point stays. It
  // is set for the whole process, so it is put back after the loop for the tests that follow.
  VEKString::setDefaultLocale("de", "DE");
  for (const Case& c : cases) {
    VEKNumericField field("F", c.width, VEK_FT_CONTINUOUS);
    field.allValuesAreValid(0);
    field.setValue(c.value);
    // Comes after setValue, which decides validity anew for the value it takes. For the NaN case
    // this declares the value valid, and it must still be printed as missing.
    field.setValidity(c.valid);
    char buffer[32];
    EXPECT_EQ(c.result, field.formatValue(buffer, c.size, c.cForm)) << c.value;
    EXPECT_STREQ(c.text, buffer) << c.value;
  }
  VEKString::setDefaultLocale("en", "US");
}

TEST_F(NumericFieldTest, FormatValueOverflowWarnsOncePerField) {
  VEKNumericField field("F", 3, VEK_FT_CONTINUOUS);
  field.setValue(123456);
  char buffer[8];
  EXPECT_EQ(-1, field.formatValue(buffer, sizeof buffer, 1));
  expectMessage(2215, "F", "", "");
  // Clears the first warning, so that the number 0 below proves the second overflow stayed silent.
  // The result of -1 and the blanks must still come each time.
  VEKMsg::resetMessage();
  EXPECT_EQ(-1, field.formatValue(buffer, sizeof buffer, 1));
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("   ", buffer);
}

// A NaN or an infinity taken as a value counts as missing, even where every value is declared
// valid: it gets no index, passes no outlier treatment and is counted only in the total.
TEST_F(NumericFieldTest, NonFiniteValuesCountAsMissing) {
  auto field = read(" cycle-length 24 lowest-highest-limits 0 10", VEK_FT_NUMERIC);
  field->setOutlierTreatment(VEKNumericField::OUTLIER_AS_MISSING);
  // The strictest setting for this test: even a field that takes every value as valid has to
  // refuse these three.
  field->allValuesAreValid(1);
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    field->setValue(v);
    EXPECT_EQ(0, field->isValidValue()) << v;
    EXPECT_TRUE(std::isnan(field->getValueReal())) << v; // kept as read (cycle-normalised)
    EXPECT_EQ(-2, field->getValueIndex()) << v;
    double out = 0;
    EXPECT_EQ(0, field->getOutlierValue(out)) << v;
    // Each non-finite value goes once into the total. With the 5 that follows, the total is 4,
    // while n, the mean and the extremes see the 5 alone.
    count(*field, v, 1);
  }
  field->setValue(5);
  EXPECT_EQ(1, field->isValidValue());
  count(*field, 5, 1);
  long n = 0;
  double mean = 0, variance = 0, min = 0, max = 0;
  EXPECT_EQ(1, field->numericStats(n, mean, variance, min, max));
  EXPECT_EQ(1, n);
  EXPECT_EQ(5, mean);
  EXPECT_EQ(5, min);
  EXPECT_EQ(5, max);
  EXPECT_EQ(4, field->getDiscrStatistics()->getTotalFrequency());

  // A record column that delivers a non-finite value, and a constant field of one.
  struct InfinityDescr : VEKFieldDescr {
    int computeValue(void* value, long) override {
      *static_cast<double*>(value) = std::numeric_limits<double>::infinity();
      // Claims that the value is valid, so the field itself must notice that it is not finite.
      return 1;
    }
  };
  VEKNumericField column("C", VEK_FT_CONTINUOUS, new InfinityDescr);
  column.readValue(1);
  EXPECT_EQ(0, column.isValidValue());
  EXPECT_EQ(0, VEKNumericField(std::nan("")).isValidValue());
}

TEST_F(NumericFieldTest, SetValidityDropsTheCachedIndex) {
  VEKNumericField field("F", 0, VEK_FT_DISCRETE_NUMERIC);
  field.allValuesAreValid(0);
  field.setValue(4);
  // This call also stores the index in the field. The next one would return the stored 0 for a
  // missing value if setValidity did not drop it.
  EXPECT_EQ(0, field.getValueIndex());
  field.setValidity(0);
  EXPECT_EQ(-2, field.getValueIndex());
  field.setValidity(1);
  // Only the validity had changed: the value 4 is still held and finds its old index again.
  EXPECT_EQ(0, field.getValueIndex());
}

TEST_F(NumericFieldTest, ReadValueTakesTheRecordsValueAndValidity) {
  // A description that delivers the event number as the value; odd events have none.
  struct EventDescr : VEKFieldDescr {
    int computeValue(void* value, long event) override {
      *static_cast<double*>(value) = static_cast<double>(event);
      // The result tells the field whether the record has a value. The number is delivered either
      // way, so event 7 gives a raw value of 7 that is not valid.
      return event % 2 == 0;
    }
  };
  VEKNumericField field("F", VEK_FT_DISCRETE_NUMERIC, new EventDescr);
  // With every value declared valid, the 0 that computeValue returns for event 7 would not make
  // the value missing.
  field.allValuesAreValid(0);
  field.readValue(4);
  EXPECT_EQ(1, field.isValidValue());
  EXPECT_EQ(0, field.getValueIndex());
  field.readValue(6);
  EXPECT_EQ(1, field.getValueIndex()); // the cached index went with the old value
  field.readValue(7);
  EXPECT_EQ(0, field.isValidValue());
  EXPECT_EQ(-2, field.getValueIndex());
  EXPECT_EQ(7, field.getRawValue());
}
