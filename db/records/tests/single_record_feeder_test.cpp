// The single-record feeder: row documents as scoring calls write them, read into a numeric field
// AGE and a categorical field SEX; results and messages on the first call after construction or
// rewind and on later calls; bad input; name lookup; the writer functions and the row-tag pruning.
#include "db/records/single_record_feeder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "fields/categorical_field.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"
#include "db/records/row_document.h"
#include "db/records/tests/test_sources.h"

// Feeds one row at a time to a feeder bound to AGE and SEX and reads the outcome from the two
// fields, which the feeder writes directly. The result is 0 when both fields got a column, 1 when
// one went without and -2 when the row is refused. Warnings are raised only on the first call
// after construction or rewind(), so tests that expect another one call rewind() before it; a
// refusal with 2500 is reported on later calls too.
class FeederTest : public MessageInstanceTest {
protected:
  void SetUp() override {
    MessageInstanceTest::SetUp();
    records_test::registerFields(feeder, {&age, &sex});
    feeder.open();
  }

  // setRecordValues with the last message number raised by it (0 for none).
  short feed(const std::string& row) {
    // Cleared first, so that lastMessage() reports this call alone; a message left by an earlier
    // row would otherwise look like its own.
    VEKMsg::resetMessage();
    return feeder.setRecordValues(row.c_str());
  }
  long lastMessage() const { return VEKMsg::getLastMessageNumber(); }
  std::string arg(int i) const {
    return std::string(i == 1 ? VEKMsg::getLastMessageArg1() : VEKMsg::getLastMessageArg2());
  }
  // A missing value has a null text, from which a std::string must not be built; the word (null)
  // also keeps it apart from the empty value "".
  std::string sexText() const { return sex.getValueText() ? sex.getValueText() : "(null)"; }

  VEKNumericField age{"AGE", 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField sex{"SEX", 10, VEK_FT_CATEGORICAL};
  VEKDSingleRecordFeeder feeder;
};

namespace {

std::string taken(char* text) {
  // Copied before the free, because the writer functions hand over a buffer that the caller must
  // release with vekRecordFree().
  std::string s = text != nullptr ? text : "(null)";
  vekRecordFree(text);
  return s;
}

}  // namespace

TEST_F(FeederTest, WrappedRowWithCommaDecimal) {
  EXPECT_EQ(0, feed("<row> <column name=\"SEX\">M</column> <column name=\"AGE\">3,5</column> </row>"));
  EXPECT_EQ(0, lastMessage());
  EXPECT_EQ(3.5, age.getValueReal());
  EXPECT_TRUE(age.isValidValue());
  EXPECT_EQ("M", sexText());
  EXPECT_TRUE(sex.isValidValue());
  EXPECT_EQ(1, feeder.getNextRecord());
  EXPECT_EQ(0, feeder.getNextRecord()) << "one record per row";
}

TEST_F(FeederTest, EmptyColumnElements) {
  EXPECT_EQ(1, feed("<column name=\"AGE\"/>")) << "SEX is not in the row";
  EXPECT_EQ(2503, lastMessage());
  EXPECT_EQ(0.0, age.getValueReal());
  EXPECT_TRUE(age.isValidValue()) << "an empty numeric element is 0, valid";

  feeder.rewind();
  feed("<column name=\"AGE\" null=\"true\"/><column name=\"SEX\"/>");
  EXPECT_FALSE(age.isValidValue());
  EXPECT_EQ("", sexText()) << "an empty categorical element is the empty value";
  EXPECT_TRUE(sex.isValidValue());

  feed("<column name=\"SEX\" null=\"true\"/><column name=\"AGE\" null=\"TRUE\"/>");
  EXPECT_FALSE(sex.isValidValue());
  EXPECT_TRUE(age.isValidValue()) << "only \"true\" marks a missing value";

  feed("<column name=\"AGE\" null=\"true\">12</column><column name=\"SEX\" null=\"true\">F</column>");
  EXPECT_FALSE(age.isValidValue());
  EXPECT_FALSE(sex.isValidValue());
}

TEST_F(FeederTest, EmptyRowOnTheFirstCallAndLater) {
  EXPECT_EQ(1, feed("<row/>"));
  EXPECT_EQ(2503, lastMessage());
  EXPECT_EQ(0, feeder.getNextRecord()) << "no record from an empty first row";

  // A full row comes first, so that 4 and F would still stand in the fields if the empty row after
  // it did not clear them.
  feed("<row><column name=\"AGE\">4</column><column name=\"SEX\">F</column></row>");
  EXPECT_EQ(1, feed("<row />"));
  EXPECT_EQ(0, lastMessage()) << "later calls report no warning";
  // On a later call the empty row counts as a record with both values missing, where the same row
  // on the first call gave none.
  EXPECT_EQ(1, feeder.getNextRecord());
  EXPECT_FALSE(age.isValidValue()) << "no value of the earlier row is scored again";
  EXPECT_FALSE(sex.isValidValue());

  feeder.rewind();
  EXPECT_EQ(1, feed("<row/>"));
  EXPECT_EQ(2503, lastMessage()) << "rewind makes the next row a first call";
}

TEST_F(FeederTest, TextAfterTheRowIsAnErrorOnEveryCall) {
  const std::string row = "<row><column name=\"AGE\">1</column></row> x";
  EXPECT_EQ(-2, feed(row));
  EXPECT_EQ(2500, lastMessage());
  // The opening row tag, the column tag, the digit and the two end tags take 5 + 19 + 1 + 9 + 6 =
  // 40 characters, so the offset points at the blank before x.
  EXPECT_EQ("40", arg(1)) << "the offset of the unread rest";
  EXPECT_EQ(row, arg(2));
  EXPECT_EQ(0, feeder.getNextRecord());
  EXPECT_EQ(-2, feed(row)) << "a later call is not scored with a broken row either";
  EXPECT_EQ(2500, lastMessage());
  EXPECT_EQ(0, feed("<row><column name=\"AGE\">1</column><column name=\"SEX\">M</column></row> \r\n\t"))
      << "white space may follow";
}

TEST_F(FeederTest, ValuesThatAreNoNumbers) {
  // Both columns are present, so the result is 0 even though the text is no number; the bad value
  // only leaves AGE missing and raises 2501.
  EXPECT_EQ(0, feed("<column name=\"AGE\">abc</column><column name=\"SEX\">M</column>"));
  EXPECT_EQ(2501, lastMessage());
  EXPECT_EQ("abc", arg(1));
  EXPECT_EQ("AGE", arg(2));
  EXPECT_FALSE(age.isValidValue());
  EXPECT_EQ(0, feed("<column name=\"AGE\">x</column><column name=\"SEX\">M</column>"));
  EXPECT_EQ(0, lastMessage()) << "reported on the first call only";
  EXPECT_FALSE(age.isValidValue());
}

TEST_F(FeederTest, EntitiesDecodeOnce) {
  feed("<column name=\"SEX\">&amp;lt;&lt;&gt;&quot;&apos;&#65;&bogus; &amp</column>");
  // Each entity is replaced in one pass and its result is not looked at again, so an escaped
  // ampersand followed by lt; stays as text. Numeric references, unknown names and an entity
  // without its semicolon are kept as written.
  EXPECT_EQ("&lt;<>\"'&#65;&bogus; &amp", sexText());
  feeder.rewind();
  feed("<column name=\"S&amp;X\">v</column><column name=\"AGE\">1</column><column name=\"SEX\">M</column>");
  EXPECT_EQ(2502, lastMessage());
  EXPECT_EQ("S&X", arg(1)) << "names are decoded before the lookup";
}

TEST_F(FeederTest, ValuesAreNotTrimmedButCategoricalTrailingBlanksGo) {
  feed("<column name=\"SEX\">  two words  </column><column name=\"AGE\"> 7 </column>");
  EXPECT_EQ("  two words", sexText());
  EXPECT_EQ(7.0, age.getValueReal());
  // Cutting the trailing blanks leaves nothing here, which counts as missing, unlike an element
  // written empty, whose value is a valid "".
  feed("<column name=\"SEX\">   </column><column name=\"AGE\">1</column>");
  EXPECT_FALSE(sex.isValidValue()) << "a value that is blank is missing";
  feed("<column name=\"SEX\">a</column  ><column name=\"AGE\">2</column\n>");
  EXPECT_EQ("a", sexText());
  EXPECT_EQ(2.0, age.getValueReal());
  // The word columns only begins like the end tag's name; the search must check what follows
  // "column", or the value would be cut to x.
  feed("<column name=\"SEX\">x</columns></column><column name=\"AGE\">2</column>");
  EXPECT_EQ("x</columns>", sexText()) << "the value ends at the first real column end";
}

TEST_F(FeederTest, MarkupVariants) {
  struct Case {
    const char* row;
    short result;
    double age;
    const char* sex;
  };
  // The first row has white space around an equals sign and none before the null attribute. The
  // third repeats the name attribute, of which the second counts, so Q goes to SEX.
  const Case cases[] = {
      {"\n<row>\n\t<column name = \"AGE\" >5</column>\r\n<column\tname=\"SEX\"null=\"false\">F</column></row>", 0, 5, "F"},
      {"<row ><column name=\"AGE\">6</column><column name=\"SEX\">M</column></row >", 0, 6, "M"},
      {"<column name=\"AGE\" name=\"SEX\">Q</column><column name=\"AGE\">8</column>", 0, 8, "Q"},
      {"<column name=\"SEX\">\xc3\xa9t\xc3\xa9</column><column name=\"AGE\">9</column>", 0, 9, "\xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) {
    feeder.rewind();
    EXPECT_EQ(c.result, feed(c.row)) << c.row;
    EXPECT_EQ(c.age, age.getValueReal()) << c.row;
    EXPECT_EQ(c.sex, sexText()) << c.row;
  }
}

TEST_F(FeederTest, BadInputGivesItsMessages) {
  const std::string big(1 << 20, 'z');
  struct Case {
    std::string row;
    short result;
    long message;
  };
  // Broken or foreign markup is refused with 2500; a prolog or a document type declaration is
  // foreign too, so the entity declared there never reaches a field. The empty string is refused
  // with 2503, while blanks alone are a row without columns and give 1.
  const Case cases[] = {
      {"<row><column name=\"AGE\">3</column>", -2, 2500},
      {"<row><column name=\"AGE\">3</colu", -2, 2500},
      {"<column name=\"AGE\">3", -2, 2500},
      {"<column name=\"AGE", -2, 2500},
      {"<column name=\"AGE\" foo=\"1\">3</column>", -2, 2500},
      {"<column name=\"AGE>3</column>", -2, 2500},
      {"<columnname=\"AGE\">3</column>", -2, 2500},
      {"<Column name=\"AGE\">3</Column>", -2, 2500},
      {"<row><column name=\"AGE\">1</column></row><row></row>", -2, 2500},
      {"hello", -2, 2500},
      {"<?xml version=\"1.0\"?><row/>", -2, 2500},
      {"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><row>&e;</row>", -2, 2500},
      {"<row>&amp;</row>", -2, 2500},
      {"", -2, 2503},
      {"<row></row>", 1, 2503},
      {"   ", 1, 2503},
      {"<column name=\"AGE\">" + big + "</column><column name=\"SEX\">" + big + "</column>", 0, 2501},
      {"<column name=\"\xff\xfe\">1</column><column name=\"AGE\">1</column><column name=\"SEX\">\xc3</column>", 0, 2502},
  };
  for (const Case& c : cases) {
    feeder.rewind();
    EXPECT_EQ(c.result, feed(c.row)) << c.row.substr(0, 80);
    EXPECT_EQ(c.message, lastMessage()) << c.row.substr(0, 80);
    // A result of 1 still leaves a record here: blanks alone, or an opening and closing row tag
    // with nothing between, yield one although no field got a value.
    EXPECT_EQ(c.result >= 0 ? 1 : 0, feeder.getNextRecord()) << c.row.substr(0, 80);
  }
  EXPECT_EQ(-2, feeder.setRecordValues(nullptr));
  EXPECT_EQ(2503, lastMessage());
  // The text is 1048576 bytes for a field declared 10 wide, and all of it must come back.
  feed("<column name=\"SEX\">" + big + "</column><column name=\"AGE\">1</column>");
  EXPECT_EQ(big, sexText()) << "a long value widens the field";
}

TEST_F(FeederTest, MoreColumnsThanFields) {
  // Three columns for two fields raise the warning, but both fields are filled, so the result
  // stays 0.
  EXPECT_EQ(0, feed("<column name=\"AGE\">1</column><column name=\"AGE\">2</column><column name=\"SEX\">M</column>"));
  EXPECT_EQ(2504, lastMessage());
  EXPECT_EQ(2.0, age.getValueReal()) << "the later column wins";
}

TEST_F(FeederTest, UnknownColumnsAreSkipped) {
  // FOO and age both raise 2502 and the last message is the one seen, hence the argument age. Its
  // value 3 goes nowhere, so AGE keeps 2.
  EXPECT_EQ(0, feed("<row><column name=\"FOO\">1</column><column name=\"AGE\">2</column>"
                    "<column name=\"age\">3</column><column name=\"SEX\">M</column></row>"));
  EXPECT_EQ(2502, lastMessage());
  EXPECT_EQ("age", arg(1)) << "names are compared case and all";
  EXPECT_EQ(2.0, age.getValueReal());
}

TEST_F(FeederTest, RecordSourceOperations) {
  EXPECT_EQ(VEKDataInput::VEK_IT_OTHER, feeder.getInputType());
  EXPECT_EQ(nullptr, feeder.getLowerLevelInput());
  EXPECT_EQ(-1, feeder.getInputSize());
  EXPECT_EQ(1, feeder.getRecordNumber());
  EXPECT_EQ(VEK_OK, feeder.getState());
  feeder.close();
  EXPECT_EQ(VEK_CLOSED, feeder.getState());
  feed("<column name=\"AGE\">1</column><column name=\"SEX\">M</column>");
  // Asking for ten takes the one row there is and succeeds; the next skip finds none.
  EXPECT_EQ(1, feeder.skipRecord(10)) << "a row is read in any state";
  EXPECT_EQ(0, feeder.skipRecord(1));
  std::unique_ptr<VEKArray<VEKField*>> all(feeder.getAllFields());
  ASSERT_EQ(2, all->getCount());
  EXPECT_EQ(&age, feeder.findNumericField("AGE"));
  EXPECT_EQ(&sex, feeder.findCategoricalField("SEX"));
}

TEST(FeederLookupTest, AliasFirstThenNameAndReordering) {
  VEKNumericField x("X", 10, VEK_FT_NUMERIC);
  VEKNumericField q("Q", 10, VEK_FT_NUMERIC);
  VEKCategoricalField r("R", 10, VEK_FT_CATEGORICAL);
  x.setAlias("P");
  q.setAlias("X");
  VEKArray<VEKField*> numeric(nullptr, 2), categorical(nullptr, 2);
  numeric.add(&x);
  numeric.add(&q);
  categorical.add(&r);
  VEKDSingleRecordFeeder feeder;
  feeder.setFieldArrays(&numeric, &categorical);

  // The field x sits at position 0 and is named X, but q has X as its alias. Aliases have to be
  // searched in the whole array before a name may match, so a fitting name at the hint cannot end
  // the search.
  EXPECT_EQ(&q, feeder.lookUp("X", 0)) << "an alias beats a name, even at the hint";
  EXPECT_EQ(&q, feeder.lookUp("X", 1)) << "Q moved to position 0 and back to 1";
  // Position 9 is past the two numeric fields; a hint out of range does not keep the field from
  // being found.
  EXPECT_EQ(&x, feeder.lookUp("P", 9));
  EXPECT_EQ(&q, feeder.lookUp("Q", 0)) << "the name is the fallback";
  EXPECT_EQ(&r, feeder.lookUp("R", 0));
  EXPECT_EQ(nullptr, feeder.lookUp(nullptr, 0));

  // X goes to q through its alias and P to x, so q gets 2 and x gets 1; matching by name first
  // would put 2 into x.
  EXPECT_EQ(0, feeder.setRecordValues("<column name=\"R\">r</column><column name=\"X\">2</column>"
                                      "<column name=\"P\">1</column>"));
  EXPECT_EQ(1.0, x.getValueReal());
  EXPECT_EQ(2.0, q.getValueReal());
  EXPECT_STREQ("r", r.getValueText());
  EXPECT_EQ(&r, feeder.lookUp("R", 0)) << "the lookup keeps the row's column order";
  EXPECT_EQ(&q, feeder.lookUp("X", 1));
  EXPECT_EQ(&x, feeder.lookUp("P", 2));
}

// A name that matched nothing is known as unknown for the later rows; fields registered after it
// make it known again, and the first row after a rewind still reports it.
TEST_F(FeederTest, UnknownNamesLastOnlyAsLongAsTheFields) {
  VEKNumericField x("X", 10, VEK_FT_NUMERIC);
  VEKNumericField y("Y", 10, VEK_FT_NUMERIC);
  VEKArray<VEKField*> first(nullptr, 2), second(nullptr, 2);
  first.add(&x);
  second.add(&y);
  VEKDSingleRecordFeeder own;
  own.setFields(&first);
  const char* row = "<row><column name=\"Y\">2</column><column name=\"X\">1</column></row>";
  // Call 0 is a first call and reports Y, call 1 is a later one and stays silent, call 2 follows a
  // rewind and reports it again. X is read each time.
  for (int call = 0; call < 3; ++call) {
    if (call == 2)
      own.rewind();
    VEKMsg::resetMessage();
    EXPECT_EQ(0, own.setRecordValues(row)) << call;
    EXPECT_EQ(call == 1 ? 0 : 2502, VEKMsg::getLastMessageNumber()) << "reported on the first call only, " << call;
    EXPECT_EQ(nullptr, own.lookUp("Y", 0));
    EXPECT_EQ(1.0, x.getValueReal());
  }
  // Y has been met as unknown in three rows; registering fields has to discard that, or its column
  // would go on being skipped.
  own.setFields(&second);
  EXPECT_EQ(&y, own.lookUp("Y", 0));
  EXPECT_EQ(0, own.setRecordValues(row));
  EXPECT_EQ(2.0, y.getValueReal());
  EXPECT_TRUE(y.isValidValue());
}

TEST(FeederNoFieldsTest, ColumnsMatchNothingBeforeSetFields) {
  VEKDSingleRecordFeeder feeder;
  // With no fields registered none can go without a value, so the result is 0 and not 1, and the
  // row still counts as a record.
  EXPECT_EQ(0, feeder.setRecordValues("<row><column name=\"A\">1</column></row>"));
  EXPECT_EQ(1, feeder.getNextRecord());
}

TEST(RowDocumentWriterTest, ColumnElements) {
  EXPECT_EQ("<column name=\"AGE\">3.5</column>", taken(vekRecordAddRealColumn(nullptr, "AGE", 3.5)));
  EXPECT_EQ("<column name=\"SEX\" null=\"true\"/>", taken(vekRecordAddNullColumn(nullptr, "SEX")));
  // The value already holds an escaped less-than sign, and its ampersand is escaped again: the
  // writer takes the text as plain, so that reading it gives back exactly what was passed in.
  EXPECT_EQ("<column name=\"a&quot;b&lt;\">x&amp;lt;&gt;&apos;</column>",
            taken(vekRecordMakeColumn("a\"b<", "x&lt;>'")));
  char* row = vekRecordAddTextColumn(nullptr, "A", "1");
  // vekRecordAddColumn() builds a new text and leaves its input alone, so both row and longer have
  // to be freed.
  char* longer = vekRecordAddColumn(row, "B", "2");
  EXPECT_EQ("<column name=\"A\">1</column><column name=\"B\">2</column>", taken(longer));
  vekRecordFree(row);
}

TEST(RowDocumentWriterTest, WrittenRowsReadBackExactly) {
  const double reals[] = {0.1, -123456789.123456, 1e-300, 6.02214076e23, 0};
  const char* texts[] = {"<&>\"'", "&amp;", "plain", "\xc3\xa9"};
  for (double v : reals) {
    for (const char* t : texts) {
      // The field names hold characters the writer must escape, so a match shows that names
      // survive the round trip as well as values.
      VEKNumericField n("N&<", 10, VEK_FT_CONTINUOUS);
      VEKCategoricalField c("C\"", 10, VEK_FT_CATEGORICAL);
      VEKDSingleRecordFeeder feeder;
      records_test::registerFields(feeder, {&c, &n});
      char* row = vekRecordAddRealColumn(nullptr, n.getName(), v);
      char* full = vekRecordAddTextColumn(row, c.getName(), t);
      EXPECT_EQ(0, feeder.setRecordValues(full)) << full;
      // Compared for exact equality, so the writer must put out enough digits to name one double:
      // 17 significant digits do for any value, where six would lose most of -123456789.123456.
      EXPECT_EQ(v, n.getValueReal()) << full;
      EXPECT_STREQ(t, c.getValueText()) << full;
      vekRecordFree(row);
      vekRecordFree(full);
    }
  }
}

TEST(RowDocumentPruneTest, ContentOfTheRow) {
  struct Case {
    const char* text;
    long start;
    long length;
  };
  // Each case gives the start and length of the text inside the row tags. In the second, 2 blanks,
  // a tag of 5 and 2 blanks make 9, and the two columns with the blank between them 27 + 1 + 18 =
  // 46; white space next to the tags is left out. Text without a full pair of row tags comes back
  // whole, blanks included.
  const Case cases[] = {
      {"<row/>", 0, 6},
      {"  <row>  <column name=\"A\">1</column> <column name=\"B\"/>\n </row>  ", 9, 46},
      {"<column name=\"A\">1</column>", 0, 27},
      {"", 0, 0},
      {"   ", 0, 3},
      {"<row", 0, 4},
      {"<rows>x</rows>", 0, 14},
      {"<row></row>", 5, 0},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    long length = -5;
    char* start = vekRecordPruneRowTags(&text[0], &length);
    EXPECT_EQ(c.start, start - &text[0]) << c.text;
    EXPECT_EQ(c.length, length) << c.text;
  }
  long length = 0;
  EXPECT_EQ(nullptr, vekRecordPruneRowTags(nullptr, &length));
  EXPECT_EQ(-1, length);
}

TEST_F(FeederTest, NumbersReadExactlyAsTheGeneralConversion) {
  std::mt19937 rng(5);
  // The list holds edge cases of number reading: signs and exponents without digits, overflow and
  // underflow, and digits around 2 to the power 53 = 9007199254740992, above which not every whole
  // number has a double of its own.
  std::vector<std::string> texts = {"0",  "-0", "+7",        "1.",   ".5",   "-.25", "3,5",
                                    "1e3", "0.1", "123456789012345", "1234567890123456",
                                    "0.000000000000001", "9007199254740993", "-", "1e+05", "2.5e-3",
                                    "1e400", "-1e-400", "0x10", "inf", "nan", " 1", "1 ", "1e", ".e1", "-.5e2",
                                    "9007199254740992", "9007199254740993", "900719925474099.3", "0.9007199254740993",
                                    "87123.45678901234", "-1234567.891234567", "123456789012345678", "1.00000000000000000",
                                    // Runs of eight digits and more, broken at each place of a block.
                                    "12345678", "99999999", "00000000", "123456789", "1234567890123456",
                                    "12345678.87654321", "0.12345678", "1234567/", "1234567:", "123456780.5",
                                    "1234567.8", "123456.78", "12.345678", "1.2345678", "98765432,1", "-87654321"};
  const char chars[] = "0123456789.,-e+";
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    const int n = 1 + static_cast<int>(rng() % 20);
    // The first character is drawn from the digits, point, comma and minus; e and +, the last two
    // of the 15, can appear from the second place on.
    for (int k = 0; k < n; ++k)
      t += chars[rng() % (k == 0 ? 13 : 15)];
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    std::string copy = t;
    int ok = 0;
    const double expected = vekStringToRealAnySep(&copy[0], ok);
    feed("<column name=\"AGE\">" + t + "</column><column name=\"SEX\">M</column>");
    ASSERT_EQ(ok != 0, age.isValidValue()) << t;
    if (ok) {
      const double got = age.getRawValue();
      // The bytes are compared because == would take -0 and 0 as equal.
      ASSERT_EQ(0, std::memcmp(&expected, &got, sizeof got)) << t << " " << expected << " " << got;
    }
  }
}

// A column as the row-building functions write it is read on a shorter way than one with white space
// in its markup; both must come to the same values, results and messages, on the first call and later.
TEST_F(FeederTest, WrittenAndSpacedColumnsReadAlike) {
  const std::pair<const char*, const char*> columns[] = {
      {"AGE", "42"},      {"AGE", "-1.5e-3"},  {"AGE", "87123.45678901234"}, {"AGE", "4,5"}, {"AGE", "abc"},
      {"AGE", " 7"},      {"AGE", "1&lt;"},    {"AGE", ""},                  {"AGE", "1e999"}, {"SEX", "F"},
      {"SEX", "a&amp;b"}, {"SEX", "x y  "},    {"SEX", ""},                  {"FOO", "1"},   {"S&amp;X", "2"},
      {"A\"GE", "3"},
      // Names and values past sixteen bytes, with what ends them or an entity on either side of that.
      {"SEX", "0123456789abcdef"}, {"SEX", "0123456789abcdefg"}, {"SEX", "0123456789abcdefghij&amp;k"},
      {"SEX", "0123456789abcde&lt;"}, {"AGE", "1234567890.123456789012"}, {"A_NAME_OF_SIXTEEN", "1"},
      {"A_LONGER_NAME_WITH_&amp;_IN_IT", "1"}, {"A_NAME_OF_SIXTEE&amp;", "1"},
  };
  auto written = [](const char* name, const char* value) {
    return std::string("<column name=\"") + name + "\">" + value + "</column>";
  };
  // The same element with blanks around the equals sign and before both closing brackets, which
  // keeps it off the shorter way.
  auto spaced = [](const char* name, const char* value) {
    return std::string("<column name = \"") + name + "\" >" + value + "</column >";
  };
  for (const auto& [name, value] : columns) {
    for (int call = 0; call < 2; ++call) {
      std::string seen[2];
      for (int form = 0; form < 2; ++form) {
        // Call 0 is made a first call by rewind(), call 1 a later one by an empty row, which also
        // clears the fields, so neither form sees values left by the other.
        if (call == 0)
          feeder.rewind();
        else
          feed("<row/>");
        // The other fields complete the row, so that the column's own message is the last one.
        const std::string other = (std::strcmp(name, "AGE") != 0 ? written("AGE", "5") : std::string()) +
                                  (std::strcmp(name, "SEX") != 0 ? written("SEX", "M") : std::string());
        const std::string column = form == 0 ? written(name, value) : spaced(name, value);
        const short rc = feed("<row>" + other + column + "</row>");
        // Result, message, validity, raw number and text are joined into one string, so a
        // difference in any of them fails the one comparison.
        seen[form] = std::to_string(rc) + " " + std::to_string(lastMessage()) + " " +
                     std::to_string(age.isValidValue()) + " " + std::to_string(age.getRawValue()) + " " +
                     std::to_string(sex.isValidValue()) + " " + sexText();
      }
      EXPECT_EQ(seen[1], seen[0]) << name << "=" << value << " call " << call;
    }
  }
}

// The rows of one statement usually name the same columns in the same order, and the reader takes a
// column whose name is the one it met at that place before as the same field. Rows that move, rename,
// drop, add or respell their columns must still read each value into the field its name stands for.
TEST_F(FeederTest, RowsThatChangeTheirColumnsReadEachValueIntoItsField) {
  auto col = [](const char* name, const char* value) {
    return std::string("<column name=\"") + name + "\">" + value + "</column>";
  };
  struct Case {
    std::string row;
    const char* age; // the text of the value read, null: missing
    const char* sex;
    bool fails = false; // the row is refused (what it set before its fault stays)
  };
  // The order matters: each row is read against the places learnt from the rows before it, so
  // moving a case changes what it tests. In the refused row with 25, SEX ends up missing and not
  // r, because the fields are cleared for each row and the column with s comes after the fault.
  const Case cases[] = {
      {"<row>" + col("AGE", "1") + col("SEX", "M") + "</row>", "1.000000", "M"},
      {"<row>" + col("AGE", "2") + col("SEX", "F") + "</row>", "2.000000", "F"},
      {"<row>" + col("SEX", "X") + col("AGE", "3") + "</row>", "3.000000", "X"},   // the two swap places
      {"<row>" + col("AGE", "4") + col("SEX", "Y") + "</row>", "4.000000", "Y"},   // and back
      {"<row>" + col("FOO", "5") + col("SEX", "Z") + "</row>", nullptr, "Z"},      // an unknown name at a place
      {"<row>" + col("AG", "6") + col("SEX", "a") + "</row>", nullptr, "a"},       // a name cut short
      {"<row>" + col("AGEX", "7") + col("SEX", "b") + "</row>", nullptr, "b"},     // and one longer
      {"<row>" + col("AGE", "8") + "</row>", "8.000000", nullptr},                 // a column less
      {"<row>" + col("FOO", "0") + col("AGE", "9") + col("SEX", "c") + "</row>", "9.000000", "c"}, // one more
      {"<row><column name = \"AGE\" >10</column >" + col("SEX", "d") + "</row>", "10.000000", "d"},
      {"<row>" + col("S&amp;X", "e") + col("AGE", "11") + "</row>", "11.000000", nullptr},
      {" <row>" + col("SEX", "f") + col("AGE", "12") + "</row> ", "12.000000", "f"},
      {col("AGE", "13") + col("SEX", "g"), "13.000000", "g"},                      // no row tags
      {"<row>" + col("AGE", "14") + col("SEX", "h") + "</row>", "14.000000", "h"},
      {"<row>" + col("AGE", "15") + col("AGE", "16") + col("SEX", "j") + "</row>", "16.000000", "j"}, // the later
      {"<row>" + col("AGE", "17") + col("AGE", "18") + col("SEX", "k") + "</row>", "18.000000", "k"}, // wins
      {"<row>" + col("AGE", "19") + col("SEX", "l") + "</row>", "19.000000", "l"},
      {"<row>" + col("AGE", "abc") + col("SEX", "m") + "</row>", nullptr, "m"}, // read the general way
      {"<row><column name=\"AGE\" null=\"true\"/>" + col("SEX", "n") + "</row>", nullptr, "n"},
      {"<row>" + col("AGE", "20") + col("SEX", "o") + "</row>", "20.000000", "o"},
      {"<row>" + col("AGE", "21") + "</row>", "21.000000", nullptr},
      {"<row>" + col("AGE", "22") + col("SEX", "p") + "</row>", "22.000000", "p"},
      {"<row/>", nullptr, nullptr},
      {"<row>" + col("AGE", "23") + col("SEX", "q") + "</row>", "23.000000", "q"},
      {"<row>" + col("AGE", "24") + col("SEX", "r") + "<x/></row>", "24.000000", "r", true},
      {"<row>" + col("AGE", "25") + "<x/>" + col("SEX", "s") + "</row>", "25.000000", nullptr, true},
      {"<row>" + col("SEX", "t") + "</row>", nullptr, "t"},
      {"<row>" + col("AGE", "26") + col("SEX", "u") + "</row>", "26.000000", "u"},
  };
  feed("<row/>"); // the rows below are later rows of the statement
  for (const Case& c : cases) {
    // Only the sign is checked, as rows that leave out a field give 1 rather than 0.
    EXPECT_EQ(c.fails, feed(c.row) < 0) << c.row;
    EXPECT_EQ(c.age != nullptr, age.isValidValue() != 0) << c.row;
    if (c.age != nullptr) {
      // std::to_string() prints six decimals, hence 3.000000 for 3.
      EXPECT_EQ(c.age, std::to_string(age.getValueReal())) << c.row;
    }
    EXPECT_EQ(c.sex != nullptr ? c.sex : "(null)", sexText()) << c.row;
  }
}

// A name of the length planned at a place but differing in one byte is another column, wherever the
// byte is, in names of every length up to past the sizes the names are compared in.
TEST(FeederPlanTest, ANameDifferingInOneByteIsAnotherColumn) {
  // The names are A, AB, ABC and so on up to the 20 letters A to T, so the z put in below differs
  // from the letter it replaces at every place.
  for (size_t length = 1; length <= 20; ++length) {
    std::string name(length, 'n');
    for (size_t i = 0; i < length; ++i)
      name[i] = static_cast<char>('A' + i);
    VEKNumericField field(name.c_str(), 10, VEK_FT_CONTINUOUS);
    VEKDSingleRecordFeeder feeder;
    records_test::registerFields(feeder, {&field});
    auto row = [](const std::string& column) { return "<row><column name=\"" + column + "\">1</column></row>"; };
    // Uses up the first call, so that the rows below are read as later ones.
    feeder.setRecordValues("<row/>");
    for (size_t at = 0; at < length; ++at) {
      // The right name is read again before every altered one, so the altered name meets a place
      // where the field's own name was just seen.
      ASSERT_GE(feeder.setRecordValues(row(name).c_str()), 0);
      ASSERT_TRUE(field.isValidValue()) << name;
      std::string other = name;
      other[at] = 'z';
      ASSERT_GE(feeder.setRecordValues(row(other).c_str()), 0);
      // The altered name must not match, and the 1 from the row before must be gone as well;
      // either fault would leave a valid value here.
      ASSERT_FALSE(field.isValidValue()) << other;
    }
  }
}
