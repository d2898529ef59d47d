// Tests of categorical and binary fields: setting values (width cut, blanks, replacement), the
// local-index map, value ranges with their frequencies, fixed-width output, the parameter format
// with its errors and round trips, and values read through a field description.
#include "fields/categorical_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unicode/locid.h>

#include "common/buffer.h"
#include "fields/field_statistics.h"
#include "common/hash_table.h"
#include "common/message.h"
#include "common/number_text.h"
#include "common/string.h"

#include "common/tests/test_support.h"

namespace {

class CategoricalFieldTest : public TokenReaderTest {};

// A null text is turned into a marker, because building a std::string from a null pointer is
// undefined; the marker also lets a test tell a missing text from an empty one.
std::string text(const VEKCategoricalField& f) {
  const char* t = f.getValueText();
  return t != nullptr ? t : "<null>";
}

// getValueTexts hands over both the array and the strings in it, so each string is freed after it
// is copied, and the array last. A null array gives an empty vector, the same result as an empty
// one.
std::vector<std::string> values(const VEKCategoricalField& f) {
  std::vector<std::string> out;
  VEKArray<char*>* texts = f.getValueTexts();
  for (long i = 0; texts != nullptr && i < texts->getCount(); ++i) {
    out.emplace_back(texts->get(i));
    delete[] texts->get(i);
  }
  delete texts;
  return out;
}

// The parameter text a field writes.
std::string parText(const VEKField& f) {
  std::ostringstream out;
  f.writeParFormat(out, 1);
  return out.str();
}

// A field read from a parameter text, with the status it gave.
struct ReadField {
  // Starts at a value no test expects, so a constructor that left the status unset would be
  // noticed.
  short rc = 99;
  std::unique_ptr<VEKCategoricalField> field;
  ReadField(const std::string& par, VEK_FieldType t) {
    // The buffer is shared by all readers, and one test builds several fields in a row, so it is
    // cleared before each parse.
    VEKBuffer::clearAuxBuffer();
    std::istringstream in(par);
    field = std::make_unique<VEKCategoricalField>(rc, in, "F", t, new VEKFieldDescr(8));
  }
};

// With a width of 4, "abcdef" is cut to "abcd" while "ab" is not padded. Four blanks keep their
// text but count as missing, unless all values are declared valid. A null value has no text at
// all, whereas "" keeps an empty one.
TEST_F(CategoricalFieldTest, SettingValues) {
  struct Row {
    const char* value;
    int allValid;
    const char* expected;
    int valid;
  };
  const Row rows[] = {
      {"abcdef", 0, "abcd", 1}, {"ab", 0, "ab", 1},   {"    ", 0, "    ", 0},
      {"", 0, "", 0},           {"    ", 1, "    ", 1}, {nullptr, 0, "<null>", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value != nullptr ? r.value : "null");
    // A new field for each row means a valid value is the first one looked up, so its index is 0;
    // a missing value gives -2.
    VEKCategoricalField f("F", 4, VEK_FT_CATEGORICAL);
    f.allValuesAreValid(r.allValid);
    f.setValue(r.value);
    EXPECT_EQ(r.expected, text(f));
    EXPECT_EQ(r.valid, f.isValidValue());
    EXPECT_EQ(r.valid ? 0 : -2, f.getValueIndex());
  }
}

// The replacement is applied when a value is set, not when it is read. Changing it later therefore
// leaves the current value alone, and it needs no further lookup to count as valid.
TEST_F(CategoricalFieldTest, ReplacementOfMissingValues) {
  VEKCategoricalField f("F", 4, VEK_FT_CATEGORICAL);
  f.setReplacementOfMissingValues("none");
  f.setValue(nullptr);
  EXPECT_EQ("none", text(f));
  EXPECT_EQ(1, f.isValidValue());
  f.setReplacementOfMissingValues("other");
  EXPECT_EQ("none", text(f)) << "the value read stays what it was";
  f.setReplacementOfMissingValues(nullptr);
  // Starts non-null to show that asking for an absent replacement returns 0 and also overwrites
  // the caller's pointer with null.
  const char* r = "x";
  EXPECT_EQ(0, f.getReplacementOfMissingValues(r));
  EXPECT_EQ(nullptr, r);
}

// A value wider than the field is cut between characters of the thread's code page: "São Paulo"
// in UTF-8 at 2 bytes keeps only "S" rather than half of the "ã"; a single-byte code page cuts at
// the width itself.
TEST_F(CategoricalFieldTest, TheWidthCutNeverEndsInsideAUTF8Character) {
  VEKString::getDefaultConverter();
  // In UTF-8 the city takes 10 bytes: 1 for "S", 2 for the accented letter and 7 for the rest.
  // Width 2 would split the letter, so 1 byte stays; width 3 holds it whole; width 13 cuts
  // nothing. Code page 819 has one byte per character, so width 2 keeps exactly 2 bytes.
  for (const auto& [ccsid, width, expected] :
       {std::tuple{1208, 2L, "S"}, std::tuple{1208, 3L, "S\xC3\xA3"}, std::tuple{1208, 1L, "S"},
        std::tuple{1208, 13L, "S\xC3\xA3o Paulo"}, std::tuple{819, 2L, "S\xC3"}}) {
    SCOPED_TRACE(std::to_string(ccsid) + " width " + std::to_string(width));
    short rc = 0;
    // The replaced converter is kept and put back at the end of each row, since the default
    // outlives the field and would otherwise affect whatever runs next. The checks in between use
    // EXPECT, so a wrong text still reaches the restore.
    UConverter* previous = VEKString::temporarilyReplaceDefaultConverter(rc, ccsid);
    ASSERT_EQ(rc, 0);
    VEKCategoricalField f("CITY", width, VEK_FT_CATEGORICAL);
    f.setValue("S\xC3\xA3o Paulo");
    EXPECT_EQ(expected, text(f));
    VEKString::setDefaultConverter(previous);
  }
  VEKCategoricalField emoji("E", 3, VEK_FT_CATEGORICAL);
  short rc = 0;
  UConverter* previous = VEKString::temporarilyReplaceDefaultConverter(rc, 1208);
  emoji.setValue("\xF0\x9F\x98\x80");
  EXPECT_EQ("", text(emoji)) << "a four-byte character does not fit three bytes";
  VEKString::setDefaultConverter(previous);
}

// A blank value is missing, read in the thread's code page: the field's answer is the blank test's for
// every code page, whether the text starts with ASCII, white space of its own or bytes beyond ASCII.
TEST_F(CategoricalFieldTest, BlankValuesAreMissingInEveryCodePage) {
  // The list mixes spaces of several encodings: 0x40 is the space of code page 37 but "@" in
  // ASCII, and the multi-byte entries are the no-break and the ideographic space in UTF-8. The
  // same bytes can thus be blank under one code page and not under another.
  const char* texts[] = {"x",   " x",  "  ",         "",           "\t",  " \t ", "\x1F", "~",
                         " !",  "\x7F", "\xC2\xA0", " \xE3\x80\x80", "\x40", "\x25", "A B"};
  for (int ccsid : {1208, 819, 37}) {
    short rc = 0;
    UConverter* previous = VEKString::temporarilyReplaceDefaultConverter(rc, ccsid);
    ASSERT_EQ(rc, 0) << ccsid;
    for (const char* t : texts) {
      // The expected answer is computed under the converter in force rather than written down, so
      // the test checks that field and blank test agree, not what counts as blank.
      const bool blank = vekIsBlankString(t) != 0;
      // Width 10 is more than the longest text needs, so the width cut cannot influence the
      // result. Both ways of setting a value are compared with the same answer.
      VEKCategoricalField byText("F", 10, VEK_FT_CATEGORICAL), byLength("F", 10, VEK_FT_CATEGORICAL);
      byText.setValue(t);
      byLength.setValueN(t, static_cast<long>(std::strlen(t)), 0);
      EXPECT_EQ(!blank, byText.isValidValue() != 0) << ccsid << " '" << t << "'";
      EXPECT_EQ(!blank, byLength.isValidValue() != 0) << ccsid << " '" << t << "'";
    }
    VEKString::setDefaultConverter(previous);
  }
}

// The length counts the bytes to take, and a length above the field width widens the field: 10
// bytes of the text give "abcdefgh  " and a width of 10, leaving "xyz" out. The last argument
// decides whether trailing blanks are dropped; with 1, "ab    " becomes "ab" and six blanks become
// a missing value.
TEST_F(CategoricalFieldTest, SetValueNWidensAndTrims) {
  VEKCategoricalField f("F", 4, VEK_FT_CATEGORICAL);
  f.setValueN("abcdefgh  xyz", 10, 0);
  EXPECT_EQ(10, f.getFieldWidth());
  EXPECT_EQ("abcdefgh  ", text(f));
  f.setValueN("ab    ", 6, 1);
  EXPECT_EQ("ab", text(f));
  f.setValueN("      ", 6, 1);
  EXPECT_EQ(0, f.isValidValue());
  f.setValue("0123456789AB");
  EXPECT_EQ("0123456789", text(f)) << "the new width cuts later values";
}

// A constant takes its width from its text, 5 for "hello", and is valid at once. The type asked
// for is not always kept: a numeric request yields a categorical field, while binary stays binary.
TEST_F(CategoricalFieldTest, ConstantField) {
  VEKCategoricalField c("hello");
  EXPECT_EQ("hello", text(c));
  EXPECT_EQ(5, c.getFieldWidth());
  EXPECT_EQ(1, c.isValidValue());
  EXPECT_EQ(VEK_FT_CATEGORICAL, c.getFieldType());
  EXPECT_EQ(VEK_FT_CATEGORICAL, VEKCategoricalField("F", 3, VEK_FT_NUMERIC).getFieldType());
  EXPECT_EQ(VEK_FT_BINARY, VEKCategoricalField("F", 3, VEK_FT_BINARY).getFieldType());
}

// getLocalIndex followed by setValueByIndex of the index it gave makes the same value current
// with the same value index, whether the value is held, closed out or not yet looked up.
TEST_F(CategoricalFieldTest, LocalIndexRoundTrip) {
  VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
  std::vector<std::pair<long, long>> seen; // local index, value index
  const std::vector<const char*> feed = {"red", "green", "red", "blue", "  "};
  for (const char* v : feed) {
    f.setValue(v);
    seen.emplace_back(f.getLocalIndex(), f.getValueIndex());
  }
  // Both indexes follow the order of first appearance, so the second "red" gets 0 again and "blue"
  // gets 2. They coincide only because the range is still open and takes in each new value; the
  // blank value gets -2 in both.
  EXPECT_EQ((std::vector<std::pair<long, long>>{{0, 0}, {1, 1}, {0, 0}, {2, 2}, {-2, -2}}), seen);
  // The last entry of the feed is the blank one, which has no valid index to go back to, so the
  // loop stops before it.
  for (size_t k = 0; k + 1 < feed.size(); ++k) {
    SCOPED_TRACE(feed[k]);
    f.setValueByIndex(seen[k].first);
    EXPECT_EQ(feed[k], text(f));
    EXPECT_EQ(seen[k].second, f.getValueIndex());
    EXPECT_EQ(1, f.isValidValue());
  }
  // Local indexes 0 to 2 are in use, so 3 is the first one past the end. An index outside that
  // range must replace the valid value left by the loop above with a missing one that has no text.
  for (long bad : {-1L, 3L, 99L, 1000L}) {
    f.setValueByIndex(bad);
    EXPECT_EQ(0, f.isValidValue());
    EXPECT_EQ(-2, f.getValueIndex());
    EXPECT_EQ(nullptr, f.getValueText());
  }
}

// getLocalIndex is not called here, so there is no local index to resolve. Even 0, the first index
// a field would give out, must yield a missing value.
TEST_F(CategoricalFieldTest, LocalIndexOfAFieldWithoutLocalTableIsMissing) {
  VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
  for (long j : {-1L, 0L, 5L}) {
    SCOPED_TRACE(j);
    f.setValueByIndex(j);
    EXPECT_EQ(0, f.isValidValue());
    EXPECT_EQ(-2, f.getValueIndex());
    EXPECT_EQ(nullptr, f.getValueText());
  }
}

TEST_F(CategoricalFieldTest, LocalValuesOutsideAClosedRange) {
  VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
  VEKArray<char*> range(nullptr, 2);
  char a[] = "a";
  range.add(a);
  // Setting a range closes it: "zz" gets a local index but is not added to the values, which is
  // why the count is still 1 at the end. Its value index is -1, not held, as opposed to -2,
  // missing.
  f.setValueRange(&range);
  f.setValue("zz");
  const long j = f.getLocalIndex();
  f.setValue("a");
  const long k = f.getLocalIndex();
  f.setValueByIndex(j);
  EXPECT_EQ(-1, f.getValueIndex());
  EXPECT_EQ("zz", text(f)) << "a value not held keeps its local text";
  f.setValueByIndex(k);
  EXPECT_EQ(0, f.getValueIndex());
  EXPECT_EQ("a", text(f));
  EXPECT_EQ(1, f.getNbValues());
}

TEST_F(CategoricalFieldTest, ValueRangeMovesFrequencies) {
  VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
  f.initStatistics();
  for (const char* v : {"a", "b", "c", "a", "c", "a"}) {
    f.setValue(v);
    // Looking up the local index for every record fills the local map, which the last part of the
    // test needs after the table has been replaced.
    f.getLocalIndex();
    f.updateStatistics();
  }
  char c[] = "c", a[] = "a", z[] = "z";
  VEKArray<char*> range(nullptr, 3);
  range.add(c);
  range.add(a);
  range.add(z);
  // The feed gives a 3, b 1 and c 2 at the indexes 0, 1 and 2. The new order c, a, z must carry
  // the frequencies along by value, not by index: c has 2, a has 3, the new z starts at 0, and the
  // count of b is dropped.
  f.setValueRange(&range);
  EXPECT_EQ((std::vector<std::string>{"c", "a", "z"}), values(f));
  const VEKDiscreteStatistics* s = f.getDiscrStatistics();
  struct Row {
    long index, frequency;
  };
  for (Row r : {Row{0, 2}, Row{1, 3}, Row{2, 0}})
    EXPECT_EQ(r.frequency, s->getFrequency(r.index)) << r.index;
  EXPECT_EQ(1, f.valueRangeIsClosed());
  EXPECT_EQ(1, f.hasCompleteStatistics());
  // The local indexes (a 0, b 1, c 2) now map into the new table; b is not held.
  struct Local {
    long local, value;
  };
  for (Local l : {Local{0, 1}, Local{1, -1}, Local{2, 0}}) {
    f.setValueByIndex(l.local);
    EXPECT_EQ(l.value, f.getValueIndex()) << l.local;
  }
}

// Validity and text are independent: making the value invalid hides its index behind -2 while the
// text stays readable, and making it valid again brings index 0 back without setting the value
// anew.
TEST_F(CategoricalFieldTest, SetValidityDropsTheCachedIndexButKeepsTheText) {
  VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
  f.allValuesAreValid(0);
  f.setValue("kept");
  EXPECT_EQ(0, f.getValueIndex());
  f.setIndex(0); // known only by its index from here on
  f.setValidity(0);
  EXPECT_EQ(-2, f.getValueIndex());
  EXPECT_EQ("kept", text(f));
  f.setValidity(1);
  EXPECT_EQ(0, f.getValueIndex());
}

TEST_F(CategoricalFieldTest, CurrentTextSurvivesANewValueRange) {
  VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
  f.setValue("kept");
  f.getValueIndex();
  // From here the text can be had through the index alone. In the new range index 0 is "other", so
  // the field has to secure "kept" before the old table goes.
  f.setIndex(0);
  EXPECT_EQ("kept", text(f));
  VEKArray<char*> range(nullptr, 2);
  char other[] = "other";
  range.add(other);
  f.setValueRange(&range);
  EXPECT_EQ("kept", text(f));
}

// Unlike getValueIndex, this lookup must leave an open range unchanged: "b" gives -1 and the count
// stays 1. The result -2 covers a null field, a missing value in the other field and a field
// without a table.
TEST_F(CategoricalFieldTest, IndexOfAnotherFieldsValueDoesNotInsert) {
  VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
  f.setValue("a");
  f.getValueIndex();
  VEKCategoricalField other("G", 8, VEK_FT_CATEGORICAL);
  EXPECT_EQ(-2, f.indexOfValueOf(nullptr));
  other.setValue("  ");
  EXPECT_EQ(-2, f.indexOfValueOf(&other));
  other.setValue("b");
  EXPECT_EQ(-1, f.indexOfValueOf(&other));
  other.setValue("a");
  EXPECT_EQ(0, f.indexOfValueOf(&other));
  EXPECT_EQ(1, f.getNbValues());
  EXPECT_EQ(-2, VEKCategoricalField().indexOfValueOf(&other)) << "no table";
}

// The value is padded with blanks to the width of 5 and the result is the number of characters
// written. The size includes the terminator, so a size of 4 leaves room for 3: "abc" fits, while
// "abcd" gives -1 and three blanks instead of a shortened value.
TEST_F(CategoricalFieldTest, FormatValue) {
  struct Row {
    const char* value;
    long size;
    const char* expected;
    int result;
  };
  const Row rows[] = {
      {"ab", 10, "ab   ", 5},    {"abcde", 10, "abcde", 5}, {"  ", 10, "     ", 5},
      {nullptr, 10, "     ", 5}, {"abcd", 4, "   ", -1},    {"abc", 4, "abc", 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value != nullptr ? r.value : "null");
    VEKCategoricalField f("F", 5, VEK_FT_CATEGORICAL);
    f.setValue(r.value);
    char buffer[16];
    // Filling the buffer first makes a missing terminator show up in the string comparison.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(r.result, f.formatValue(buffer, r.size, 1));
    EXPECT_STREQ(r.expected, buffer);
  }
  char none[1] = {'x'};
  VEKCategoricalField f("F", 5, VEK_FT_CATEGORICAL);
  f.setValue("a");
  EXPECT_EQ(-1, f.formatValue(none, 1, 1)) << "no room for the value";
  EXPECT_EQ('\0', none[0]);
  EXPECT_EQ(-1, f.formatValue(nullptr, 10, 1));
}

TEST_F(CategoricalFieldTest, FormatValueTooWideWarnsOnce) {
  VEKCategoricalField f("WIDE", 3, VEK_FT_CATEGORICAL);
  VEKArray<char*> range(nullptr, 2);
  char longText[] = "much too long";
  range.add(longText);
  f.setValueRange(&range);
  // Selecting the value by index avoids the width cut that setValue would make, so a text wider
  // than 3 becomes current and formatting fails with blanks of the field's width.
  f.setIndex(0);
  char buffer[8];
  EXPECT_EQ(-1, f.formatValue(buffer, sizeof buffer, 1));
  EXPECT_STREQ("   ", buffer);
  EXPECT_EQ(2215, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("WIDE", VEKMsg::getLastMessageArg1().c_str());
  // Once the message is reset, a second failure must still return -1 but leave the message number
  // at 0: the warning is given once per field.
  VEKMsg::resetMessage();
  EXPECT_EQ(-1, f.formatValue(buffer, sizeof buffer, 1));
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
}

TEST_F(CategoricalFieldTest, ParameterTexts) {
  struct Row {
    VEK_FieldType type;
    const char* par;
    short rc;
    long message;
    std::vector<std::string> values;
    int closed;
  };
  // A binary field without a range, or with a count of 0, falls back to "0" and "1" and stays
  // open. Values are whole lines, so blanks and empty lines count, but a carriage return at the
  // end does not. A bad count, too few lines or a binary count of 3 gives -2 with its own message
  // and leaves no values.
  const Row rows[] = {
      {VEK_FT_BINARY, "\n", 0, 0, {"0", "1"}, 0},
      {VEK_FT_BINARY, "\nvalue-range 0\n", 0, 0, {"0", "1"}, 0},
      {VEK_FT_BINARY, "\nvalue-range 2\nno\nyes\n", 0, 0, {"no", "yes"}, 1},
      {VEK_FT_BINARY, "\nvalue-range 3\na\nb\nc\n", -2, 2085, {}, 0},
      {VEK_FT_CATEGORICAL, "\n", 0, 0, {}, 0},
      {VEK_FT_CATEGORICAL, "\nvalue-range 3\n a\n\nb  \n", 0, 0, {" a", "", "b  "}, 1},
      {VEK_FT_CATEGORICAL, "\nvalue-range 3\r\nx\r\ny\r\nz\r\n", 0, 0, {"x", "y", "z"}, 1},
      {VEK_FT_CATEGORICAL, "\nvalue-range many\nx\n", -2, 2001, {}, 0},
      {VEK_FT_CATEGORICAL, "\nvalue-range -1\n", -2, 2001, {}, 0},
      {VEK_FT_CATEGORICAL, "\nvalue-range 3\nx\ny\n", -2, 2006, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.par);
    VEKMsg::resetMessage();
    ReadField f(r.par, r.type);
    EXPECT_EQ(r.rc, f.rc);
    EXPECT_EQ(r.message, VEKMsg::getLastMessageNumber());
    EXPECT_EQ(r.values, values(*f.field));
    EXPECT_EQ(r.closed, f.field->valueRangeIsClosed());
  }
  VEKMsg::resetMessage();
  // The table compares only message numbers; this repeats the binary failure to check that the
  // message names the field and the count read.
  ReadField binary("\nvalue-range 3\na\nb\nc\n", VEK_FT_BINARY);
  EXPECT_STREQ("F", VEKMsg::getLastMessageArg1().c_str());
  EXPECT_STREQ("3", VEKMsg::getLastMessageArg2().c_str());
}

TEST_F(CategoricalFieldTest, ParameterTextRoundTrips) {
  struct Row {
    VEK_FieldType type;
    const char* par;
  };
  // The value spelled "value-range" shows that lines are taken by count, so a value may look like
  // a keyword. The defaults of a binary field are not written out, which keeps "\n" unchanged.
  const Row rows[] = {
      {VEK_FT_CATEGORICAL, "\n"},
      {VEK_FT_CATEGORICAL, "\nvalue-range 2\nx\ny\n"},
      {VEK_FT_CATEGORICAL, "\nvalue-range 4\n a b \n\n1.5\nvalue-range\n"},
      {VEK_FT_BINARY, "\n"},
      {VEK_FT_BINARY, "\nvalue-range 2\nfalse\ntrue\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.par);
    ReadField first(r.par, r.type);
    ASSERT_EQ(0, first.rc);
    const std::string written = parText(*first.field);
    EXPECT_EQ(r.par, written);
    // Reading the written text again shows that the output is itself valid input and that a second
    // trip changes nothing.
    ReadField second(written, r.type);
    ASSERT_EQ(0, second.rc);
    EXPECT_EQ(written, parText(*second.field));
  }
}

TEST_F(CategoricalFieldTest, TheParameterFormatLeavesTheNextKeywordToTheCaller) {
  // Only the counted value lines belong to the field. The keyword after them must still be found
  // by the caller's next token check, even though the field had to look for its own keywords.
  std::istringstream in("\nvalue-range 1\nv\nname-mapping S.T\n");
  short rc = 99;
  VEKCategoricalField f(rc, in, "F", VEK_FT_CATEGORICAL, nullptr);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1, VEKBuffer::checkOptionalToken(in, "name-mapping"));
}

// A description that delivers the texts of a fixed list, one per record event.
class ListDescr : public VEKFieldDescr {
public:
  explicit ListDescr(std::vector<const char*> texts) : VEKFieldDescr(6), texts(std::move(texts)) {}
  // An event past the end delivers a null text and 0, which the field treats as missing. The cast
  // makes a negative event very large, so it takes the same branch.
  int computeValue(void* value, long event) override {
    const char* t = static_cast<size_t>(event) < texts.size() ? texts[event] : nullptr;
    *static_cast<const char**>(value) = t;
    return t != nullptr ? 1 : 0;
  }
  std::vector<const char*> texts;
};

TEST_F(CategoricalFieldTest, ReadValueTakesTheDescriptionsText) {
  VEKCategoricalField f("F", VEK_FT_CATEGORICAL, new ListDescr({"one", "two"}), nullptr);
  f.readValue(1);
  EXPECT_EQ("two", text(f));
  // The index is looked up between the two reads so that one is cached: "two" is seen first and
  // gets 0, and "one" must then get 1 rather than the cached 0.
  EXPECT_EQ(0, f.getValueIndex());
  f.refresh(0);
  EXPECT_EQ("one", text(f));
  EXPECT_EQ(1, f.getValueIndex()) << "a new value clears the cached index";
  f.readValue(5);
  EXPECT_EQ(0, f.isValidValue());
  EXPECT_EQ(-2, f.getValueIndex());
}

// A record source that owns its row buffer: a rewind frees the row the field's text points into.
class RowBufferDescr : public VEKFieldDescr {
public:
  RowBufferDescr() : VEKFieldDescr(6), row(new std::string("blue")) {}
  int computeValue(void* value, long) override {
    *static_cast<const char**>(value) = row ? row->c_str() : nullptr;
    return row ? 1 : 0;
  }
  // Public so that a test can free the row while the field still holds the pointer it was given.
  std::unique_ptr<std::string> row;
};

// Changing the value range or the table after the source was rewound must not read the gone row
// (the sanitizer build sees such a read); the next record is indexed in the new range.
TEST_F(CategoricalFieldTest, ANewRangeAfterTheSourceWasRewoundLeavesTheGoneRowAlone) {
  char red[] = "red", blue[] = "blue";
  VEKArray<char*> range(nullptr, 2);
  range.add(red);
  range.add(blue);
  for (int viaTable = 0; viaTable < 2; ++viaTable) {
    // The plain pointer is kept beside the field because the test has to free and refill the row
    // after handing the description over.
    auto* descr = new RowBufferDescr();
    VEKCategoricalField f("F", VEK_FT_CATEGORICAL, descr, nullptr);
    // No value index is asked for before the rewind, so at the change of range the current value
    // is known only by its text in the row.
    f.readValue(0);
    EXPECT_EQ("blue", text(f));
    descr->row.reset(); // the rewind
    if (viaTable) {
      // The table ends with this block while the field is indexed after it, so the field cannot
      // depend on the caller's table staying alive.
      VEKHashTable table;
      table.convert("red");
      table.convert("blue");
      f.updateHashTable(table);
    } else {
      f.setValueRange(&range);
    }
    descr->row.reset(new std::string("blue"));
    f.readValue(0);
    EXPECT_EQ(1, f.getValueIndex()) << viaTable;
    EXPECT_EQ("blue", text(f));
  }
}

TEST_F(CategoricalFieldTest, ValueListsAndReals) {
  VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
  for (const char* v : {"2.5", "x"}) {
    f.setValue(v);
    f.getValueIndex();
  }
  f.setValue("2.5");
  EXPECT_DOUBLE_EQ(2.5, f.getValueReal());
  VEKArray<double>* reals = f.getAllRealValues();
  ASSERT_NE(nullptr, reals);
  EXPECT_EQ(2, reals->getCount());
  // "x" is not a number; its entry is 1.0, equal to its value index, whereas "2.5" is read as a
  // number.
  EXPECT_DOUBLE_EQ(1.0, reals->get(1));
  delete reals;
  long index = -5;
  EXPECT_EQ(1, f.getCurrentValueIndex(index));
  EXPECT_EQ(0, index);
  // The list returned is the field's own and is not freed here, unlike the copy from
  // getAllRealValues; after the reset it is present but empty.
  VEKArray<char*>* list = f.resetValueList();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(0, list->getCount());
  EXPECT_EQ(nullptr, VEKCategoricalField().getValueTexts());
}

} // namespace
