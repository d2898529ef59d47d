// Tests of the statistics set: the text of a known set byte for byte, texts read and written again
// unchanged, refused texts (line feeds, damaged or cut texts, absurd counts) with their messages,
// merging in both modes with the moves between the discrete and continuous lists, the copy into a
// task's fields, the transport seen by the record-source filters, and a short fuzz of the reader.
#include <string>

#include "common/statistics_exchange.h"
#include "fields/statistics_methods.h"
#include "results/statistics_exchange.h"
#include "results/tests/result_test_support.h"

namespace {

//! AGE as stored statistics: 2 equal-width buckets from 0 to 100, 10 valid values from 18 to 87
//! (sum 455, sum of squares 23105) in 12 records, 4 in the first bucket and 6 in the second.
std::unique_ptr<VEKNumericField> ageField() {
  auto field = std::make_unique<VEKNumericField>("AGE", 12, VEK_FT_CONTINUOUS);
  // The arguments are the bucket count, the bucket width (0 here, since the limits fix it), the
  // lower and upper limit and the width unit.
  VEKContinuousStatistics s(2, 0.0, 0.0, 100.0, VEK_WIDTH_ABSOLUTE);
  // Each bucket array has one slot more at both ends, for values below the first and above the
  // last limit, so 2 buckets need 4 entries. The parts must agree with the totals passed below: 4
  // + 6 = 10 valid values, 100 + 355 = 455 and 2600 + 20505 = 23105.
  VEKArray<long> frequencies = arrayOf<long>({0, 4, 6, 0});
  VEKArray<double> sums = arrayOf<double>({0, 100, 355, 0});
  VEKArray<double> squares = arrayOf<double>({0, 2600, 20505, 0});
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not compile
  // in a function that returns one.
  EXPECT_EQ(s.setValues("AGE", 12, 10, 18, 87, 455, 23105, &frequencies, &sums, &squares), 0);
  field->setStatistics(s);
  return field;
}

//! The text of a set (empty for none); rc and length receive the writer's results.
std::string textOf(const VEKStatisticsExchange& set, short& rc, long* length = nullptr) {
  // The starting values null and -1 show up in the results if the writer leaves them alone. The
  // writer allocates the text with new[] and the caller frees it, also when rc reports a failure,
  // because a partly written text is handed out as well.
  char* text = nullptr;
  long n = -1;
  rc = set.writeText(text, n);
  if (length)
    *length = n;
  std::string result = text ? std::string(text) : std::string();
  delete[] text;
  return result;
}

// For sets that must be writable: a failure is reported with the library's last message, and the
// test goes on with whatever text there is.
std::string textOf(const VEKStatisticsExchange& set) {
  short rc = -1;
  std::string text = textOf(set, rc);
  EXPECT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  return text;
}

//! A kind-4 field that counted the values (its value range still open) with at most max values.
std::unique_ptr<VEKNumericField> undecidedField(const char* name, std::initializer_list<double> values, long max) {
  // The maximum is set and the statistics are initialised before the first value is counted. The
  // callers stay within the maximum, for example two distinct values in {1, 2, 2} with max 3, so
  // becameContinuous can be ignored and the field stays undecided.
  auto field = std::make_unique<VEKNumericField>(name, 12, VEK_FT_NUMERIC);
  field->setMaxNbOfDiscreteValues(max);
  field->initStatistics();
  for (double v : values) {
    field->setValue(v);
    int becameContinuous = 0;
    field->updateDiscrStatistics(becameContinuous);
  }
  return field;
}

// F is named at the call, so that pointers to derived fields convert to the list's type, as a
// VEKCategoricalField* does in listOf<VEKField>. The list holds plain pointers, and the fields
// remain with the caller.
template <class F>
VEKArray<F*> listOf(std::initializer_list<F*> fields) {
  return arrayOf<F*>(fields);
}

class StatisticsExchangeTest : public MessageInstanceTest {
protected:
  // Built anew for each test, which matters because a merge through a view changes these two
  // fields themselves. SEX has 6 + 5 = 11 counted values in 12 records.
  std::unique_ptr<VEKNumericField> age = ageField();
  std::unique_ptr<VEKCategoricalField> sex = categoricalField("SEX", {"F", "M"}, {6, 5}, 12, 0);

  //! A view over AGE and SEX.
  std::unique_ptr<VEKStatisticsExchange> ageSex() {
    // Both lists end with this function while the set lives on, so the set may not depend on them
    // after its constructor. The fields, in contrast, have to outlive the set, and the fixture
    // sees to that.
    VEKArray<VEKNumericField*> continuous = listOf<VEKNumericField>({age.get()});
    VEKArray<VEKField*> discrete = listOf<VEKField>({sex.get()});
    short rc = -1;
    auto set = std::make_unique<VEKStatisticsExchange>(rc, &continuous, &discrete);
    EXPECT_EQ(rc, 0);
    return set;
  }
};

// The header gives 2 records, 1 histogram flag and the flag line " 1". Discrete records come
// first: name, type 0, value count, values, description count, then total 12, a 0 and the counts 6
// and 5. AGE has type 1, its shape "2 0 100", then minimum, maximum, sum and sum of squares, and
// last the total with the bucket counts, sums and squares separated by "+".
const char kAgeSexText[] = "\n2\n1\n 1\n"
                           "SEX\n0\n2\nF\nM\n0\n12 0 6 5 \n"
                           "AGE\n1\n2 0 100\n18 87 455 23105\n12 0 4 6 0 + 0 100 355 0 + 0 2600 20505 0 \n";

TEST_F(StatisticsExchangeTest, AgeAndSexGiveTheKnownTextAndReadBackUnchanged) {
  std::unique_ptr<VEKStatisticsExchange> view = ageSex();
  EXPECT_EQ(view->ownsFields(), 0);
  short rc = -1;
  long length = 0;
  std::string text = textOf(*view, rc, &length);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text, kAgeSexText);
  // The length covers at least the text and its terminator, and it may be larger, so it must not
  // be taken for the string length.
  EXPECT_GE(length, static_cast<long>(text.size()) + 1);

  VEKStatisticsExchange read(rc, text.c_str());
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(read.ownsFields(), 1);
  ASSERT_EQ(read.getNumberOfDiscreteFields(), 1);
  ASSERT_EQ(read.getNumberOfContinuousFields(), 1);
  const VEKContinuousStatistics* s = read.getContinuousFields()->items[0]->getContStatistics();
  EXPECT_EQ(s->getValidCount(), 10); // rebuilt from the frequencies
  // The mean is not in the text; it follows from the stored sum and the rebuilt count, 455 / 10.
  EXPECT_DOUBLE_EQ(s->getMean(), 45.5);
  EXPECT_EQ(read.getDiscreteFields()->items[0]->getDiscrStatistics()->getFrequency(1), 5);
  EXPECT_EQ(textOf(read), text);
}

TEST_F(StatisticsExchangeTest, EmptySetWritesNothingAndEmptyListsWriteTheBareHeader) {
  VEKStatisticsExchange empty;
  short rc = -1;
  long length = -1;
  EXPECT_EQ(textOf(empty, rc, &length), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(length, 0);

  // Lists without entries differ from having no lists at all: this set has a header to write,
  // whereas the default-constructed set gives no text and length 0. Reading the bare header must
  // give real, empty lists, hence the null check below.
  VEKArray<VEKNumericField*> noContinuous(nullptr, 2);
  VEKArray<VEKField*> noDiscrete(nullptr, 2);
  VEKStatisticsExchange lists(rc, &noContinuous, &noDiscrete);
  std::string text = textOf(lists);
  EXPECT_EQ(text, "\n0\n0\n\n");

  VEKStatisticsExchange read(rc, text.c_str());
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read.ownsFields(), 1);
  ASSERT_NE(read.getDiscreteFields(), nullptr);
  EXPECT_EQ(read.getNumberOfDiscreteFields() + read.getNumberOfContinuousFields(), 0);
}

// Every shape of histogram, a field whose histogram was never counted, a discrete numeric field
// and a field with descriptions, each written, read and written again.
TEST_F(StatisticsExchangeTest, EveryRecordFormReadsBackToTheSameText) {
  // Explicit bucket limits are written with a negative count in the shape line, so the three
  // limits 10, 20 and 30 appear as "-3 10 20 30".
  std::unique_ptr<VEKNumericField> limits = continuousField("LIMITS", {10, 20, 30}, {5, 12, 18, 25, 31, 44}, 2);
  auto unit = std::make_unique<VEKNumericField>("UNIT", 12, VEK_FT_CONTINUOUS);
  VEKContinuousStatistics ranged(5, 0.0, 0.0, 100.0, VEK_WIDTH_RANGE);
  // Five buckets take seven slots. The 1 in the last slot is a value above the upper limit of 100,
  // in line with the maximum of 120, and 1 + 2 + 1 gives the 4 valid values. Without sums and
  // squares the record has to be read back with those parts absent.
  VEKArray<long> five = arrayOf<long>({0, 1, 0, 2, 0, 0, 1});
  ASSERT_EQ(ranged.setValues("UNIT", 4, 4, 3, 120, 190.5, 15000.25, &five, nullptr, nullptr), 0);
  unit->setStatistics(ranged);
  auto width = std::make_unique<VEKNumericField>("WIDTH", 12, VEK_FT_CONTINUOUS);
  VEKContinuousStatistics widthOnly(0, 2.5, 0.0, 0.0, VEK_WIDTH_ABSOLUTE);
  widthOnly.update(1.25, 1, 1);
  width->setStatistics(widthOnly);
  // Counted while the histogram was not yet laid out: the valid count stands in for frequencies.
  auto uncounted = std::make_unique<VEKNumericField>("UNCOUNTED", 12, VEK_FT_CONTINUOUS);
  // Both limits are 0, so there are no buckets to count into yet. The values 1, 2 and 4 give the
  // line "1 4 7 21": minimum, maximum, sum 7 and squares 1 + 4 + 16 = 21. In "3 -1 3" the total is
  // followed by -1, which marks that the valid count comes next instead of frequencies.
  VEKContinuousStatistics plain(3, 0.0, 0.0, 0.0, VEK_WIDTH_STAND_DEV);
  for (double v : {1.0, 2.0, 4.0})
    plain.update(v, 1, 1);
  uncounted->setStatistics(plain);
  std::unique_ptr<VEKNumericField> size = discreteNumericField("SIZE", {1.5, 2, 3.25}, {4, 4, 3}, 12);
  // The blanks around the value and in the descriptions are deliberate: they have to survive
  // writing and reading, whereas blanks around a field name are dropped.
  std::unique_ptr<VEKCategoricalField> color = categoricalField("COLOR", {" red ", "green"}, {5, 3}, 9, 1);
  VEKArray<char*> descriptions = arrayOf<char*>({const_cast<char*>("  bright red"), const_cast<char*>("grass ")});
  color->setDescriptions(&descriptions);

  VEKArray<VEKNumericField*> continuous = listOf<VEKNumericField>({limits.get(), unit.get(), uncounted.get()});
  VEKArray<VEKField*> discrete = listOf<VEKField>({size.get(), color.get()});
  short rc = -1;
  VEKStatisticsExchange view(rc, &continuous, &discrete);
  std::string text = textOf(view);
  EXPECT_NE(text.find("\nLIMITS\n1\n-3 10 20 30\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nUNIT\n1\n5 0 100 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nUNCOUNTED\n1\n3 0 0 1\n1 4 7 21\n3 -1 3 "), std::string::npos) << text;
  EXPECT_NE(text.find("\nSIZE\n2\n3\n1.5\n2\n3.25\n0\n12 0 4 4 3 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nCOLOR\n0\n2\n red \ngreen\n2\n  bright red\ngrass \n9 1 5 3 \n"), std::string::npos)
      << text;

  VEKStatisticsExchange read(rc, text.c_str());
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(textOf(read), text);
  const VEKContinuousStatistics* again = read.getContinuousFields()->items[2]->getContStatistics();
  EXPECT_EQ(again->getValidCount(), 3);
  // No frequency may be invented on reading: the valid count of 3 comes from the number after the
  // -1 while the buckets stay empty.
  EXPECT_EQ(again->getSumOfFrequencies(1), 0);
  EXPECT_EQ(again->getWidthUnit(), VEK_WIDTH_STAND_DEV);

  // A histogram given only by its width is laid out from the data once read (and completed).
  VEKArray<VEKNumericField*> widthOnlyList = listOf<VEKNumericField>({width.get()});
  VEKArray<VEKField*> none(nullptr, 2);
  VEKStatisticsExchange widthView(rc, &widthOnlyList, &none);
  std::string widthText = textOf(widthView);
  EXPECT_NE(widthText.find("\nWIDTH\n1\n0 2.5\n"), std::string::npos) << widthText;
  VEKStatisticsExchange widthRead(rc, widthText.c_str());
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_DOUBLE_EQ(widthRead.getContinuousFields()->items[0]->getContStatistics()->getBucketWidth(), 2.5);
}

TEST_F(StatisticsExchangeTest, NamesLoseSurroundingBlanksAndMissingFrequenciesReadAsZero) {
  // PADDED has a total of 7 with both value counts 0, which is accepted because the total may
  // exceed what is counted. The opposite, more counted than the total, is refused with message
  // 2083.
  const char text[] = "\n2\n0\n\n  PADDED  \n0\n2\na\nb\n0\n7 0 0 0 \nCOUNTS\n0\n1\nx\n0\n3 0 3 \n";
  short rc = -1;
  VEKStatisticsExchange read(rc, text);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_STREQ(read.getDiscreteFields()->items[0]->getName(), "PADDED");
  EXPECT_EQ(read.getDiscreteFields()->items[0]->getDiscrStatistics()->getTotalFrequency(), 7);
  EXPECT_EQ(read.getDiscreteFields()->items[0]->getDiscrStatistics()->getSumOfFrequencies(), 0);
}

TEST_F(StatisticsExchangeTest, HeaderFlagsOverrideTheFlagsTheStatisticsDerive) {
  std::string text = kAgeSexText;
  // The first " 1\n" in the text is the flag line, since the counts above it have no leading
  // blank. Only the flag changes, so AGE still brings its bucket counts, and the reader must
  // switch the histogram off because of the header alone.
  text.replace(text.find(" 1\n"), 3, " 0\n");
  short rc = -1;
  VEKStatisticsExchange read(rc, text.c_str());
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(read.getContinuousFields()->items[0]->getContStatistics()->isHistogramActive(), 0);
  EXPECT_EQ(textOf(read), text);
}

TEST_F(StatisticsExchangeTest, LineFeedInANameValueOrDescriptionStopsTheWriter) {
  struct Case {
    const char* what;
    const char* name;
    const char* value;
    const char* description;
  } cases[] = {{"name", "SE\nX", "F", nullptr}, {"value", "SEX", "F\nx", nullptr}, {"description", "SEX", "F", "fe\nmale"}};
  // The text is read line by line, so a line feed inside a name, value or description would shift
  // all the lines after it. Each of the three places has to be caught by the writer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<VEKCategoricalField> field = categoricalField(c.name, {c.value}, {1}, 1, 0);
    if (c.description) {
      VEKArray<char*> d = arrayOf<char*>({const_cast<char*>(c.description)});
      field->setDescriptions(&d);
    }
    VEKArray<VEKNumericField*> continuous(nullptr, 2);
    VEKArray<VEKField*> discrete = listOf<VEKField>({field.get()});
    short rc = -1;
    VEKStatisticsExchange view(rc, &continuous, &discrete);
    long length = -1;
    std::string text = textOf(view, rc, &length);
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2213);
    // On failure the length is 0 although text was allocated, so a caller has to decide by the
    // pointer, not by the length, whether there is something to free.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(text.rfind("\n1\n0\n\n", 0), 0u) << "the text written so far goes to the caller";
  }
}

// Damaged texts: the message, its argument, and what the set keeps of the records before.
TEST_F(StatisticsExchangeTest, DamagedTextsGiveMessagesAndKeepTheRecordsBefore) {
  // One complete record, put before or after damaged parts so that the cases can tell what is kept
  // from what is lost.
  const std::string sex = "SEX\n0\n2\nF\nM\n0\n12 0 6 5 \n";
  struct Case {
    const char* what;
    std::string text;
    long message;
    const char* argument;
    long fieldsKept;
  } cases[] = {
      {"unknown type", "\n2\n0\n\n" + sex + "ODD\n3\n", 2003, "3", 1},
      {"text record cut", "\n1\n0\n\nSEX\n0\n2\nF\nM\n0\n12 0 6", 2038, "  FieldsStatistics (438)", 1},
      {"numeric values cut", "\n1\n0\n\nN\n2\n3\n1.5\n", 2038, "  FieldsStatistics  (473)", 1},
      {"numeric counts cut", "\n1\n0\n\nN\n4\n1\n1.5\n0\n3 ", 2038, "  FieldsStatistics  (520)", 1},
      {"shape line", "\n1\n1\n 1\nC\n1\n2 0 x\n", 2038, "  FieldsStatistics  (565)", 1},
      {"width unit out of range", "\n1\n1\n 1\nC\n1\n2 0 100 9\n", 2038, "  FieldsStatistics  (565)", 1},
      {"sums cut", "\n1\n1\n 1\nC\n1\n2 0 100\n1 2", 2038, "  FieldsStatistics  (609)", 1},
      {"bucket sums cut", "\n1\n1\n 1\nC\n1\n2 0 100\n1 2 3 5\n2 0 1 1 0 + 0 1", 2038, "  FieldsStatistics  (609)", 1},
      {"fewer records than promised", "\n3\n0\n\n" + sex, 2038, "  FieldsStatistics", 1},
      {"no header", "\nx\n", 2038, "  FieldsStatistics", 0},
      {"negative record count", "\n-4\n0\n\n", 2038, "  FieldsStatistics", 0},
      {"huge record count", "\n9223372036854775807\n0\n\n" + sex, 2038, "  FieldsStatistics", 1},
      {"huge flag count", "\n0\n9223372036854775807\n 1 0\n", 2038, "  FieldsStatistics", 0},
      {"huge value count", "\n1\n0\n\nSEX\n0\n4611686018427387904\nF\nM\n", 2038, "  FieldsStatistics (438)", 1},
      {"huge limit count", "\n1\n1\n 1\nC\n1\n-9223372036854775807 1 2\n", 2038, "  FieldsStatistics  (565)", 1},
      {"too many buckets", "\n1\n1\n 1\nC\n1\n9223372036854775807 0 1\n", 2038, "  FieldsStatistics  (565)", 1},
      {"counts beyond any total", "\n1\n0\n\nS\n0\n2\nF\nM\n0\n1 0 9223372036854775807 9 \n", 2038,
       "  FieldsStatistics (438)", 1},
      {"more counted than the total", "\n1\n0\n\nS\n0\n2\nF\nM\n0\n3 0 6 5 \n", 2083, nullptr, 1},
      {"negative bucket count", "\n1\n1\n 0\nC\n1\n1 0 10\n1 2 3 5\n2 0 -1 1 - - \n", 2051, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset, the message left by one case could satisfy the check of the next one.
    VEKMsg::resetMessage();
    short rc = 0;
    VEKStatisticsExchange read(rc, c.text.c_str());
    EXPECT_LT(rc, 0);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << VEKMsg::getLastMessage().c_str();
    // A null argument in the table means that only the message number is checked.
    if (c.argument) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.argument);
    }
    // A field whose own record is damaged counts as kept once its type was recognised: "text
    // record cut" has one record and keeps 1, whereas "unknown type" keeps SEX but not ODD. A set
    // with a negative rc can therefore hold a half-filled field.
    EXPECT_EQ(read.getNumberOfDiscreteFields() + read.getNumberOfContinuousFields(), c.fieldsKept);
  }
}

// ---- merging -------------------------------------------------------------------------------------

class MergeTest : public StatisticsExchangeTest {
protected:
  //! A view over the fields.
  static std::unique_ptr<VEKStatisticsExchange> viewOf(std::initializer_list<VEKNumericField*> continuous,
                                                       std::initializer_list<VEKField*> discrete) {
    // As in ageSex, the lists are temporary and the fields are borrowed: each test declares its
    // fields before the view over them, so the view is destroyed first.
    VEKArray<VEKNumericField*> c = arrayOf<VEKNumericField*>(continuous);
    VEKArray<VEKField*> d = arrayOf<VEKField*>(discrete);
    short rc = -1;
    auto set = std::make_unique<VEKStatisticsExchange>(rc, &c, &d);
    EXPECT_EQ(rc, 0);
    return set;
  }
};

TEST_F(MergeTest, FullMergeAddsTheCountsOfEveryField) {
  std::unique_ptr<VEKStatisticsExchange> mine = ageSex();
  short rc = -1;
  VEKStatisticsExchange theirs(rc, kAgeSexText); // the same statistics from another task
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(mine->mergeWith(&theirs, 0), 0) << VEKMsg::getLastMessage().c_str();
  // The set is a view, so the sums land in the fixture's own fields. Both sides hold the same
  // numbers, hence each total doubles: 12 to 24 records, 4 and 6 to 8 and 12 in the buckets, 455
  // to 910.
  const VEKContinuousStatistics* s = age->getContStatistics();
  EXPECT_EQ(s->getTotalFrequency(), 24);
  EXPECT_EQ(s->getValidCount(), 20);
  EXPECT_EQ(s->getFrequency(1), 8);
  EXPECT_EQ(s->getFrequency(2), 12);
  EXPECT_DOUBLE_EQ(s->getSumOfValues(), 910);
  EXPECT_EQ(sex->getDiscrStatistics()->getFrequency(0), 12);
  EXPECT_EQ(sex->getDiscrStatistics()->getFrequency(1), 10);
  EXPECT_EQ(sex->getDiscrStatistics()->getTotalFrequency(), 24);
}

TEST_F(MergeTest, HistogramMergeSkipsFlaggedFieldsAndIgnoresTheDiscreteLists) {
  std::unique_ptr<VEKNumericField> flagged = continuousField("FLAGGED", {10, 20, 30}, {5, 12, 18}, 0);
  std::unique_ptr<VEKNumericField> theirFlagged = continuousField("FLAGGED", {10, 20, 30}, {25, 31}, 0);
  std::unique_ptr<VEKNumericField> open = ageField();
  std::unique_ptr<VEKNumericField> theirOpen = ageField();
  std::unique_ptr<VEKStatisticsExchange> mine = viewOf({flagged.get(), open.get()}, {sex.get()});
  std::unique_ptr<VEKStatisticsExchange> theirs = viewOf({theirFlagged.get(), theirOpen.get()}, {});
  // The first field's histogram is counted as values pass; the second one's is not.
  const_cast<VEKArray<long>*>(mine->getHistogramFlags())->items[0] = 1;
  // The flags are set by hand after the views are built, because the test needs one field of each
  // kind. The accessor returns a const array, hence the cast. They belong to the receiving set,
  // whose flags decide which fields are skipped.
  const_cast<VEKArray<long>*>(mine->getHistogramFlags())->items[1] = 0;

  ASSERT_EQ(mine->mergeWith(theirs.get(), 1), 0) << VEKMsg::getLastMessage().c_str();
  // Mode 1 leaves the flagged field with its own 3 values instead of 5, while the unflagged one
  // gets 6 + 6 = 12 in its second bucket. The other set has no discrete field, which mode 0 would
  // refuse with message 2058; here it is accepted and SEX keeps its 12.
  EXPECT_EQ(flagged->getContStatistics()->getSumOfFrequencies(1), 3);
  EXPECT_EQ(open->getContStatistics()->getFrequency(2), 12);
  EXPECT_EQ(sex->getDiscrStatistics()->getTotalFrequency(), 12);
}

TEST_F(MergeTest, AlignmentMakesADiscreteNumericFieldContinuousLikeTheOtherTasks) {
  std::unique_ptr<VEKNumericField> size = discreteNumericField("SIZE", {1.5, 2, 3.25}, {4, 4, 3}, 12);
  std::unique_ptr<VEKNumericField> theirSize = continuousField("SIZE", {}, {1, 2, 3, 4, 5}, 1);
  std::unique_ptr<VEKStatisticsExchange> mine = viewOf({age.get()}, {size.get(), sex.get()});
  std::unique_ptr<VEKNumericField> theirAge = ageField();
  // The values are listed in the opposite order on purpose: F has index 1 there and index 0 here,
  // so adding by index would give 6 + 1 instead of 6 + 2 = 8.
  std::unique_ptr<VEKCategoricalField> theirSex = categoricalField("SEX", {"M", "F"}, {1, 2}, 3, 0);
  std::unique_ptr<VEKStatisticsExchange> theirs = viewOf({theirAge.get(), theirSize.get()}, {theirSex.get()});

  ASSERT_EQ(mine->mergeWith(theirs.get(), 0), 0) << VEKMsg::getLastMessage().c_str();
  // The change of kind leaves a message even though the merge returns 0, so a message alone does
  // not mean failure.
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2092);
  ASSERT_EQ(mine->getNumberOfContinuousFields(), 2);
  EXPECT_EQ(mine->getContinuousFields()->items[1], size.get()) << "placed where the other set has it";
  EXPECT_EQ(mine->getHistogramFlags()->count, 2);
  EXPECT_EQ(size->getFieldType(), VEK_FT_CONTINUOUS);
  // SIZE had 12 records with 4 + 4 + 3 = 11 valid values. The other side adds 5 values and one
  // record without a value, which makes 18 records and 16 valid values.
  EXPECT_EQ(size->getContStatistics()->getTotalFrequency(), 18);
  EXPECT_EQ(size->getContStatistics()->getValidCount(), 16);
  EXPECT_DOUBLE_EQ(size->getContStatistics()->getMaximum(), 5);
  EXPECT_EQ(sex->getDiscrStatistics()->getFrequency(0), 8); // F by name, whatever its index there
}

TEST_F(MergeTest, UndecidedFieldGrowingPastItsMaximumMovesToTheEndOfTheContinuousList) {
  // Each side has only two distinct values, within the maximum of 3, but together they have 1, 2,
  // 3 and 4. Only the merge can find that out, so the field changes lists after both sets passed
  // the comparison of their field counts.
  std::unique_ptr<VEKNumericField> n = undecidedField("N", {1, 2, 2}, 3);
  std::unique_ptr<VEKNumericField> theirN = undecidedField("N", {3, 4}, 3);
  std::unique_ptr<VEKNumericField> kept = discreteNumericField("K", {1, 2}, {1, 1}, 2);
  std::unique_ptr<VEKNumericField> theirKept = discreteNumericField("K", {3, 4, 5, 6}, {1, 1, 1, 1}, 4);
  kept->setMaxNbOfDiscreteValues(2);
  // K is given a maximum of 2 and an open value range, and the merge brings it to six distinct
  // values. It would have to move if the maximum alone decided; it stays because of its kind.
  kept->openValueRange();
  std::unique_ptr<VEKStatisticsExchange> mine = viewOf({age.get()}, {n.get(), kept.get()});
  std::unique_ptr<VEKNumericField> theirAge = ageField();
  std::unique_ptr<VEKStatisticsExchange> theirs = viewOf({theirAge.get()}, {theirN.get(), theirKept.get()});

  ASSERT_EQ(mine->mergeWith(theirs.get(), 0), 0) << VEKMsg::getLastMessage().c_str();
  ASSERT_EQ(mine->getNumberOfContinuousFields(), 2);
  EXPECT_EQ(mine->getContinuousFields()->items[1], n.get());
  EXPECT_EQ(mine->getHistogramFlags()->count, 2);
  EXPECT_EQ(n->getContStatistics()->getTotalFrequency(), 5);
  ASSERT_EQ(mine->getNumberOfDiscreteFields(), 1) << "a kind-2 field is never moved by the merge";
  EXPECT_EQ(mine->getDiscreteFields()->items[0], kept.get());
}

TEST_F(MergeTest, SetsThatDoNotMatchAreRefused) {
  std::unique_ptr<VEKStatisticsExchange> mine = ageSex();
  VEKStatisticsExchange empty;
  std::unique_ptr<VEKNumericField> otherAge = ageField();
  std::unique_ptr<VEKStatisticsExchange> noDiscrete = viewOf({otherAge.get()}, {});
  std::unique_ptr<VEKStatisticsExchange> noContinuous = viewOf({}, {sex.get()});
  std::unique_ptr<VEKNumericField> height = continuousField("HEIGHT", {}, {1}, 0);
  std::unique_ptr<VEKStatisticsExchange> otherName = viewOf({height.get()}, {});
  // A missing other set is no error: the call returns 0 and leaves no message. The remaining cases
  // are refused before anything is added, which the check of AGE after the loop confirms.
  struct Case {
    const char* what;
    VEKStatisticsExchange* set;
    VEKStatisticsExchange* other;
    int mode;
    short rc;
    long message;
  } cases[] = {
      {"empty set", &empty, mine.get(), 0, -2, 2057},
      {"no other set", mine.get(), nullptr, 0, 0, 0},
      {"discrete counts differ", mine.get(), noDiscrete.get(), 0, -2, 2058},
      {"continuous counts differ", mine.get(), noContinuous.get(), 1, -2, 2059},
      {"names differ", noDiscrete.get(), otherName.get(), 0, -2, 2060},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEKMsg::resetMessage();
    EXPECT_EQ(c.set->mergeWith(c.other, c.mode), c.rc);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
  }
  EXPECT_EQ(age->getContStatistics()->getTotalFrequency(), 12) << "nothing was merged";
}

TEST_F(MergeTest, MergeAllStopsAtTheFirstFailure) {
  std::unique_ptr<VEKStatisticsExchange> mine = ageSex();
  short rc = -1;
  VEKStatisticsExchange first(rc, kAgeSexText);
  // Reads as a set with empty lists, so its 0 discrete fields do not match the 1 in the receiving
  // set.
  VEKStatisticsExchange mismatched(rc, "\n0\n0\n\n");
  VEKStatisticsExchange never(rc, kAgeSexText);
  VEKArray<VEKStatisticsExchange*> sets = arrayOf<VEKStatisticsExchange*>({&first, &mismatched, &never});
  EXPECT_EQ(mine->mergeAll(&sets, 0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2058);
  // What was merged before the failure stays: 12 + 12 = 24 shows the first set in and the third
  // one not. A caller that gets -2 cannot go on as if its fields were unchanged.
  EXPECT_EQ(age->getContStatistics()->getTotalFrequency(), 24) << "only the first set was merged";
  // No list means nothing to merge and gives 0, but an empty receiving set fails with message
  // 2057.
  EXPECT_EQ(mine->mergeAll(nullptr, 0), 0);
  VEKStatisticsExchange empty;
  EXPECT_EQ(empty.mergeAll(&sets, 0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2057);
}

// ---- copying into fields -------------------------------------------------------------------------

TEST_F(StatisticsExchangeTest, CopyFillsTheTargetsByName) {
  short rc = -1;
  const std::string ageSex = kAgeSexText;
  // A new header with 3 records goes before a SIZE record of type 2, followed by the SEX and AGE
  // records cut from the known text. The single flag is for AGE, the only continuous record.
  std::string text = "\n3\n1\n 1\nSIZE\n2\n2\n1.5\n2\n0\n5 0 3 2 \n" + ageSex.substr(ageSex.find("SEX"));
  VEKStatisticsExchange set(rc, text.c_str());
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();

  VEKNumericField targetAge("AGE", 12, VEK_FT_NUMERIC); // still undecided: made continuous
  VEKCategoricalField targetSex("SEX", 10, VEK_FT_CATEGORICAL);
  VEKNumericField targetSize("SIZE", 12, VEK_FT_CONTINUOUS); // a discrete numeric set field goes in as continuous
  VEKArray<VEKNumericField*> continuous = listOf<VEKNumericField>({&targetSize});
  // AGE is continuous in the set but stands in the discrete target list, so targets have to be
  // found by name across both lists, not by position or by list.
  VEKArray<VEKField*> discrete = listOf<VEKField>({&targetSex, &targetAge});
  ASSERT_EQ(set.copyToFields(&continuous, &discrete), 0) << VEKMsg::getLastMessage().c_str();

  EXPECT_EQ(targetAge.getFieldType(), VEK_FT_CONTINUOUS);
  EXPECT_EQ(targetAge.getContStatistics()->getValidCount(), 10);
  EXPECT_EQ(targetAge.getContStatistics()->isHistogramActive(), 1);
  EXPECT_EQ(targetSex.getNbValues(), 2);
  EXPECT_EQ(targetSex.getDiscrStatistics()->getFrequency(0), 6);
  ASSERT_NE(targetSize.getContStatistics(), nullptr);
  // The counts 3 and 2 of the discrete values 1.5 and 2 are carried over into continuous
  // statistics, which gives the total of 5 and the maximum of 2.
  EXPECT_EQ(targetSize.getContStatistics()->getTotalFrequency(), 5);
  EXPECT_DOUBLE_EQ(targetSize.getContStatistics()->getMaximum(), 2);
}

TEST_F(StatisticsExchangeTest, CopyIntoTargetsThatDoNotFitIsAnError) {
  VEKNumericField targetAge("AGE", 12, VEK_FT_CONTINUOUS);
  VEKCategoricalField targetSex("SEX", 10, VEK_FT_CATEGORICAL);
  VEKCategoricalField ageAsText("AGE", 10, VEK_FT_CATEGORICAL);
  VEKNumericField sexAsReal("SEX", 12, VEK_FT_CONTINUOUS);
  VEKCategoricalField extra("EXTRA", 10, VEK_FT_CATEGORICAL);
  struct Case {
    const char* what;
    std::vector<VEKField*> targets;
    long message;
    int ageCopied;
  } cases[] = {
      {"a target too many", {&targetAge, &targetSex, &extra}, 2093, 1},
      {"no target of that name", {&targetSex}, 2096, 0},
      {"continuous into a text field", {&ageAsText, &targetSex}, 2094, 0},
      {"text into a continuous field", {&targetAge, &sexAsReal}, 2095, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    short rc = -1;
    VEKStatisticsExchange set(rc, kAgeSexText);
    // The form with one argument takes a single list of targets of mixed kinds.
    VEKArray<VEKField*> targets(nullptr, 2);
    for (VEKField* f : c.targets)
      targets.add(f);
    // The same target AGE serves all cases, so it is emptied first; a valid count of 10 afterwards
    // can only come from this copy.
    targetAge.setStatistics(VEKContinuousStatistics());
    VEKMsg::resetMessage();
    EXPECT_EQ(set.copyToFields(&targets), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    // A failing copy is not undone: with a target too many, or with SEX refused, AGE has already
    // received its 10 values.
    EXPECT_EQ(targetAge.getContStatistics()->getValidCount(), c.ageCopied ? 10 : 0);
  }
  VEKStatisticsExchange empty;
  EXPECT_EQ(empty.copyToFields(nullptr, nullptr), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2057);
}

// ---- transport -----------------------------------------------------------------------------------

class FilterStatistics : public VEKStatisticsMethods {
public:
  using VEKStatisticsMethods::VEKStatisticsMethods;
  // Adds no behaviour of its own and inherits the constructors, so the calls below reach the code
  // of VEKStatisticsMethods unchanged.
  ~FilterStatistics() = default;
};

TEST_F(StatisticsExchangeTest, TheFiltersSeeTheTransportWithItsFixedAnswers) {
  ASSERT_NE(VEKStatisticsTransport::getTransport(), nullptr) << "registered when the program starts";
  FilterStatistics filter;
  // The filter is given lists made with new, and the test does not delete them. The fields in them
  // still belong to the fixture.
  auto* continuous = new VEKArray<VEKNumericField*>(nullptr, 2);
  continuous->add(age.get());
  auto* discrete = new VEKArray<VEKField*>(nullptr, 2);
  discrete->add(sex.get());
  filter.setFields(continuous, discrete);

  // The answers do not depend on the arguments shown here: receiving gives no set, sending fails
  // with -2, and both the exchange and the status give 0. The calls on the exchange class further
  // down have to agree with these.
  EXPECT_EQ(filter.receiveStatistics(1, 2, 0), nullptr);
  EXPECT_EQ(filter.sendStatistics(1), -2);
  EXPECT_EQ(filter.exchangeStatistics(1, 2, 3), 0);
  EXPECT_EQ(VEKStatisticsMethods::transportStatus(5), 0);
  VEKMsg::resetMessage();
  EXPECT_EQ(VEKStatisticsMethods::raiseTransportMessage(7, -3), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2185);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "7");
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "-3");

  std::unique_ptr<VEKStatisticsExchange> set = ageSex();
  EXPECT_EQ(VEKStatisticsExchange::receiveFromTask(1, 2, 3), nullptr);
  EXPECT_EQ(set->mergeFromTask(1, 2, 2), -2);
  EXPECT_EQ(set->send(1), -2);

  short rc = -1;
  auto* received = new VEKStatisticsExchange(rc, kAgeSexText);
  // AGE is emptied first, so that the 10 valid values can only have come from the received set.
  age->setStatistics(VEKContinuousStatistics());
  EXPECT_EQ(filter.applyStatistics(received), 0);
  EXPECT_EQ(age->getContStatistics()->getValidCount(), 10);
  // Applying the statistics does not take over the set, so it is deleted here.
  delete received;
}

// ---- fuzz ----------------------------------------------------------------------------------------

// Damaged copies of a valid text (bytes changed, digits added, lines cut) never crash the reader:
// each gives 0 or a negative status, and what was read writes out again.
TEST_F(StatisticsExchangeTest, DamagedTextsNeverCrashTheReader) {
  // The five fields give the damage different record forms to work on: equal buckets, explicit
  // limits, text values, discrete numbers and a field still undecided.
  std::unique_ptr<VEKNumericField> limits = continuousField("L", {10, 20, 30}, {5, 12, 18, 25}, 1);
  std::unique_ptr<VEKNumericField> size = discreteNumericField("SIZE", {1.5, 2}, {4, 4}, 9);
  std::unique_ptr<VEKNumericField> undecided = undecidedField("N", {1, 2}, 5);
  VEKArray<VEKNumericField*> continuous = listOf<VEKNumericField>({age.get(), limits.get()});
  VEKArray<VEKField*> discrete = listOf<VEKField>({sex.get(), size.get(), undecided.get()});
  short rc = -1;
  VEKStatisticsExchange view(rc, &continuous, &discrete);
  const std::string valid = textOf(view);
  // The fixed seed gives the same number sequence in each run, so a failing round can be repeated.
  std::mt19937 random(20261212);
  for (int round = 0; round < 3000; ++round) {
    std::string text = damagedCopy(valid, 0, random);
    VEKStatisticsExchange read(rc, text.c_str());
    EXPECT_LE(rc, 0) << text;
    char* again = nullptr;
    long length = 0;
    // The status and the text are ignored on purpose, since a damaged record may leave a field
    // that the writer refuses. What counts is that writing ends without a crash; again may still
    // be null, which delete[] accepts.
    read.writeText(again, length);
    delete[] again;
  }
}

} // namespace
