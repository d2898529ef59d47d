// Computed fields of kind "function" and "rules" over a small table: every built-in function on
// present and missing values with the widths they set at open, "movingAverage" with a rejected
// record and a rewind, the readers' messages, and the declarations of the function libraries.
#include "db/records/computed_field.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"
#include "db/records/record_filter.h"
#include "db/records/tests/table_input.h"

namespace {

using records_test::Cells;
using records_test::TableInput;

// What a computed field delivered: one text per record ("-" for a missing value) and its width.
struct Outcome {
  // The reader's return code; when it is negative, no record was read and the other members stay
  // empty or 0.
  short rc;
  std::vector<std::string> values;
  long width;
};

// A function definition, its rows (X, Y, Z, T, S), the values it gives and the width it sets.
struct FunctionCase {
  // Written without the leading word "function" and without the last line end, both of which check
  // adds.
  const char* definition;
  // Cells left out at the end of a row count as missing, so {} is a row without any value.
  std::vector<Cells> rows;
  std::vector<std::string> values;
  long width;
};

class ComputedFieldTest : public MessageInstanceTest {
protected:
  void TearDown() override {
    VEKBuffer::clearAuxBuffer();
    MessageInstanceTest::TearDown();
  }

  // X, Y, Z numeric and T, S categorical, each of width 5.
  static std::unique_ptr<TableInput> table(std::vector<Cells> rows) {
    return std::make_unique<TableInput>(
        std::vector<records_test::Column>{{"X", VEK_FT_CONTINUOUS, 5},
                                          {"Y", VEK_FT_CONTINUOUS, 5},
                                          {"Z", VEK_FT_CONTINUOUS, 5},
                                          {"T", VEK_FT_CATEGORICAL, 5},
                                          {"S", VEK_FT_CATEGORICAL, 5}},
        std::move(rows));
  }

  // Reads the computation into a field R of source and reads every record.
  Outcome compute(TableInput& source, bool text, const std::string& definition) {
    // The buffer and the last message outlive a call, so both are cleared to keep one definition
    // from affecting the next.
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    std::istringstream in(definition);
    VEKFieldDescr* descr = nullptr;
    char name[] = "R";
    Outcome out{};
    // The flag text picks the reader and with it the library searched, text or real; a name known
    // only to the other library is an error.
    out.rc = text ? vekReadCategoricalComputation(in, name, VEK_FT_CATEGORICAL, 0, &source, descr)
                  : vekReadNumericComputation(in, name, VEK_FT_CONTINUOUS, 0, &source, descr);
    if (out.rc < 0) {
      // A failed read must not hand out a description, so there is nothing to release here.
      EXPECT_EQ(nullptr, descr);
      return out;
    }
    VEKField* field = text ? static_cast<VEKField*>(new VEKCategoricalField("R", VEK_FT_CATEGORICAL, descr, nullptr))
                           : new VEKNumericField("R", VEK_FT_CONTINUOUS, descr);
    field->setComputedFunction();
    // The source owns the field from here on, so the pointer is good only as long as the source
    // lives.
    source.addOwnedField(field);
    source.open();
    // Must follow open, because the functions set their result width there.
    out.width = field->getFieldWidth();
    while (source.getNextRecord())
      out.values.push_back(shown(*field));
    return out;
  }

  // The table is kept in sources instead of a local variable, so a test can still look into it
  // after the call, as BadComputationsGiveTheirMessages does through sources.back().
  Outcome compute(bool text, const std::string& definition, std::vector<Cells> rows) {
    sources.push_back(table(std::move(rows)));
    return compute(*sources.back(), text, definition);
  }

  // Each case's definition over its rows gives its values and width.
  void check(bool text, const std::vector<FunctionCase>& cases) {
    for (const FunctionCase& c : cases) {
      SCOPED_TRACE(c.definition);
      // "abs 1\nFX" is thus read as "function abs 1\nFX\n": the name, the argument count, then one
      // line for each argument.
      Outcome out = compute(text, std::string("function ") + c.definition + "\n", c.rows);
      // A failed read ends check at once, so the cases after it are not run.
      ASSERT_EQ(0, out.rc) << VEKMsg::getLastMessage().c_str();
      EXPECT_EQ(c.values, out.values);
      EXPECT_EQ(c.width, out.width);
    }
  }

  // Text is put in brackets so that an empty value, "[]", can be told from a missing one, "-".
  // Numbers go through %g, which prints 2.0 as "2" and 1.5 as "1.5".
  static std::string shown(const VEKField& f) {
    if (!f.isValidValue())
      return "-";
    if (!f.isNumericField())
      return std::string("[") + (f.getValueText() ? f.getValueText() : "(null)") + "]";
    char text[32];
    std::snprintf(text, sizeof text, "%g", f.getValueReal());
    return text;
  }

  // Holds the tables made by the second compute until the test ends or clears them.
  std::vector<std::unique_ptr<TableInput>> sources;
};

const std::optional<std::string> kMissing = std::nullopt;

// An argument line starting with F names a field and one starting with C gives a constant. Results
// that do not exist, such as the root of -1, the logarithm of 0 or a division by 0, are expected
// as missing, not as an error or a special number.
TEST_F(ComputedFieldTest, RealFunctions) {
  // Halves round to the even neighbour: 2.5 gives 2 and 0.5 gives 0. The functions min, max and
  // average skip missing arguments, so 1, missing, 3 averages (1 + 3) / 2 = 2, while sum and
  // product become missing. A missing condition makes ifr missing, whereas ifrValid asks only
  // whether its first argument is present. Widths follow the arguments where that makes sense:
  // three of width 5 give 5 for min, 6 for sum and 3 * 5 = 15 for product.
  const std::vector<FunctionCase> cases = {
      {"abs 1\nFX", {{"-1.5"}, {kMissing}}, {"1.5", "-"}, 5},
      {"round 1\nFX", {{"2.5"}, {"-2.5"}, {"2.6"}, {"-2.6"}, {"0.5"}, {kMissing}}, {"2", "-2", "3", "-3", "0", "-"}, 5},
      {"sqrt 1\nFX", {{"9"}, {"-1"}}, {"3", "-"}, 10},
      {"log 1\nFX", {{"1"}, {"0"}}, {"0", "-"}, 10},
      {"log10 1\nFX", {{"100"}, {"-1"}}, {"2", "-"}, 10},
      {"exp 1\nFX", {{"0"}, {kMissing}}, {"1", "-"}, 10},
      {"sin 1\nFX", {{"0"}}, {"0"}, 8},
      {"cos 1\nFX", {{"0"}}, {"1"}, 8},
      {"tan 1\nFX", {{"0"}}, {"0"}, 8},
      {"equal 2\nFX\nFY", {{"1", "1"}, {"1", "2"}, {"1", kMissing}}, {"1", "0", "-"}, 3},
      {"notEqual 2\nFX\nFY", {{"1", "1"}, {"1", "2"}}, {"0", "1"}, 3},
      {"lessOrEqual 2\nFX\nFY", {{"1", "1"}, {"2", "1"}}, {"1", "0"}, 3},
      {"lessThan 2\nFX\nFY", {{"1", "1"}, {"1", "2"}}, {"0", "1"}, 3},
      {"subtract 2\nFX\nFY", {{"5", "7"}, {kMissing, "1"}}, {"-2", "-"}, 5},
      {"divide 2\nFX\nFY", {{"6", "3"}, {"1", "0"}}, {"2", "-"}, 5},
      {"percent 2\nFX\nFY", {{"1", "4"}, {"1", "0"}}, {"25", "-"}, 5},
      {"min 3\nFX\nFY\nFZ", {{"3", "1", "2"}, {kMissing, "4", kMissing}, {kMissing, kMissing, kMissing}}, {"1", "4", "-"}, 5},
      {"max 3\nFX\nFY\nFZ", {{"3", "1", "2"}, {kMissing, kMissing, kMissing}}, {"3", "-"}, 5},
      {"sum 3\nFX\nFY\nFZ", {{"1", "2", "3"}, {"1", kMissing, "3"}}, {"6", "-"}, 6},
      {"sum 0", {{}}, {"0"}, 1},
      {"average 3\nFX\nFY\nFZ", {{"1", "2", "6"}, {"1", kMissing, "3"}, {kMissing, kMissing, kMissing}}, {"3", "2", "-"}, 5},
      {"product 3\nFX\nFY\nFZ", {{"2", "3", "4"}, {"1", kMissing, "3"}}, {"24", "-"}, 15},
      {"product 0", {{}}, {"1"}, 10}, // no argument widths: the field's default width
      {"ifr 3\nFX\nFY\nFZ", {{"1", "2", "3"}, {"0", "2", "3"}, {kMissing, "2", "3"}, {"1", kMissing, "3"}}, {"2", "3", "-", "-"}, 5},
      {"ifrValid 3\nFT\nFY\nFZ", {{kMissing, "2", "3", "a"}, {kMissing, "2", "3", kMissing}}, {"2", "3"}, 5},
      {"stringToReal 1\nFT", {{kMissing, kMissing, kMissing, "3.5"}, {kMissing, kMissing, kMissing, "3.5x"}}, {"3.5", "-"}, 10},
      {"stringEqual 2\nFT\nFS", {{kMissing, kMissing, kMissing, "a", "a"}, {kMissing, kMissing, kMissing, "a", "b"}, {kMissing, kMissing, kMissing, "a", kMissing}}, {"1", "0", "-"}, 3},
  };
  check(false, cases);
}

TEST_F(ComputedFieldTest, WidthsOfConstantArguments) {
  // Three arguments of width 5: one more digit for the carries.
  EXPECT_EQ(6, compute(false, "function sum 3\nCnum 12345\nCnum 12345\nCnum 12345\n", {{}}).width);
  // Joined texts need the sum of the widths, 3 * 5 = 15, not the widest one plus a digit.
  EXPECT_EQ(15, compute(true, "function concat 3\nCcat abcde\nCcat abcde\nCcat abcde\n", {{}}).width);
}

TEST_F(ComputedFieldTest, TextFunctions) {
  // The subString cases take the start from X, counted from 1, and the length from Y. Start 4 with
  // length 10 stops at the end of "abcde" and gives "de". A start of 0 or past the end, a negative
  // length or a missing start gives an empty text, not a missing value. Fractions are cut off, so
  // 2.9 and 1.9 act as 2 and 1 and give "b".
  const std::vector<FunctionCase> cases = {
      {"stringToUpper 1\nFT", {{kMissing, kMissing, kMissing, "aBc"}, {}}, {"[ABC]", "-"}, 5},
      {"stringToLower 1\nFT", {{kMissing, kMissing, kMissing, "aBc"}}, {"[abc]"}, 5},
      {"realToString 1\nFX", {{"3.5"}, {kMissing}}, {"[3.5]", "-"}, 10},
      {"ifs 3\nFX\nFT\nFS", {{"1", {}, {}, "a", "b"}, {"0", {}, {}, "a", "b"}, {kMissing, {}, {}, "a", "b"}}, {"[a]", "[b]", "-"}, 5},
      {"ifsValid 3\nFX\nFT\nFS", {{"0", {}, {}, "a", "b"}, {kMissing, {}, {}, "a", "b"}}, {"[a]", "[b]"}, 5},
      {"concat 2\nFT\nFS", {{{}, {}, {}, "ab", "cd"}, {{}, {}, {}, "ab", kMissing}}, {"[abcd]", "-"}, 10},
      {"subString 3\nFT\nFX\nFY",
       {{"4", "10", {}, "abcde"}, {"0", "2", {}, "abcde"}, {"2", "2", {}, "abcde"}, {"6", "1", {}, "abcde"},
        {"2", "-1", {}, "abcde"}, {kMissing, "1", {}, "abcde"}, {"2.9", "1.9", {}, "abcde"}},
       {"[de]", "[]", "[bc]", "[]", "[]", "[]", "[b]"}, 5},
  };
  check(true, cases);
}

TEST_F(ComputedFieldTest, TextResultsStopAtTheWidth) {
  // T holds a value longer than its width 5 (fields widen to their values); the buffer does not.
  Outcome out = compute(true, "function stringToUpper 1\nFT\n", {{{}, {}, {}, "abcdefghij"}});
  ASSERT_EQ(0, out.rc);
  EXPECT_EQ(std::vector<std::string>{"[ABCDE]"}, out.values);
}

// With a window of 3 the accepted values 1, 2, 3, 4 give 1, (1 + 2) / 2 = 1.5, (1 + 2 + 3) / 3 = 2
// and (2 + 3 + 4) / 3 = 3. Had the rejected 100 stayed in the window, the third result would be (2
// + 100 + 3) / 3 = 35.
TEST_F(ComputedFieldTest, MovingAverageTakesBackARejectedRecord) {
  auto source = table({{"1"}, {"2"}, {"100"}, {"3"}, {"4"}});
  // The sign "-" excludes: a record whose X equals 100 is not delivered, so five rows give four
  // results.
  std::istringstream filterText("conjunctions 1\n- equal 2\nFX\nCnum 100\n");
  short rc = 0;
  VEKBuffer::clearAuxBuffer();
  auto* filter = new VEKRecordFilter(rc, 1, filterText, source.get());
  ASSERT_EQ(0, rc);
  source->setRecordFilter(filter);
  Outcome out = compute(*source, false, "function movingAverage 2\nCnum 3\nFX\n");
  ASSERT_EQ(0, out.rc);
  EXPECT_EQ((std::vector<std::string>{"1", "1.5", "2", "3"}), out.values);
  EXPECT_EQ(5, out.width);
  // A rewind empties the window.
  ASSERT_EQ(0, source->rewind());
  // compute does not return the field it made, so it is looked up by its name in the source.
  VEKField* r = source->findField("R");
  ASSERT_TRUE(source->getNextRecord());
  // A window still holding 2, 3 and 4 would give (3 + 4 + 1) / 3, about 2.67, for the first
  // record.
  EXPECT_EQ(1.0, r->getValueReal());
  source->close();
  // Without a usable window length the window holds 10 values.
  Outcome tens = compute(false, "function movingAverage 2\nCnum 0\nFX\n",
                         {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}, {"21"}});
  EXPECT_EQ("7.5", tens.values.back()) << "(2 + ... + 10 + 21) / 10";
  // A window longer than the data holds only what arrived (nothing is set aside for the rest).
  Outcome huge = compute(false, "function movingAverage 2\nCnum 1e15\nFX\n", {{"1"}, {"2"}, {"3"}});
  EXPECT_EQ((std::vector<std::string>{"1", "1.5", "2"}), huge.values);
}

// Such a field can be read and opened without an error, and it still gives one entry for each
// record, each of them missing.
TEST_F(ComputedFieldTest, RulesFieldIsNeverPresent) {
  Outcome out = compute(false, "rules\n", {{"1"}, {"2"}});
  ASSERT_EQ(0, out.rc);
  EXPECT_EQ((std::vector<std::string>{"-", "-"}), out.values);
}

// The arguments depend on the message. 2019 names the function and the result type whose library
// was searched, 2101 the function and the position of the wrong argument, 2102 the function and
// the count it expects, and 2009 the source and the field not found. A constant of unknown kind,
// "Creal 1", is reported as the field "real 1".
TEST_F(ComputedFieldTest, BadComputationsGiveTheirMessages) {
  struct Case {
    // Chooses the reader, so "concat" fails as a real function and "round" as a text function.
    bool text;
    const char* definition;
    long message;
    const char* arg1;
    const char* arg2;
  } cases[] = {
      {false, "function concat 1\nFT\n", 2019, "concat", "VEKREAL"},
      {true, "function round 1\nFX\n", 2019, "round", "VEKCHAR*"},
      {false, "function nothing 0\n", 2019, "nothing", "VEKREAL"},
      {false, "function abs -1\n", 2076, "abs", "-1"},
      {false, "function abs x\n", 2001, "x", "<number of arguments>"},
      {false, "function abs 1\nFHEIGHT\n", 2009, "TABLE", "HEIGHT"},
      {false, "function abs 1\nCreal 1\n", 2009, "TABLE", "real 1"},
      {false, "function abs 1\nFT\n", 2101, "abs", "1"},
      {false, "function abs 2\nFX\nFY\n", 2102, "abs", "1"},
      {true, "function subString 3\nFT\nFS\nFX\n", 2101, "subString", "2"},
      {false, "Function abs 1\nFX\n", 2002, "Function", "function, rules, discr, value"},
      {false, "discr\nAGE-BANDS\nFX\n", 2017, "AGE-BANDS", ""},
      {true, "value\nREGIONS\ndefault-value\nnone\nFT\n", 2016, "REGIONS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    Outcome out = compute(c.text, c.definition, {{"1"}});
    EXPECT_EQ(-2, out.rc);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    EXPECT_STREQ(c.arg1, VEKMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ(c.arg2, VEKMsg::getLastMessageArg2().c_str());
    // A failed computation must leave the table without the new field; the last table in sources
    // is the one this case used.
    EXPECT_EQ(nullptr, sources.back()->findField("R"));
  }
}

TEST_F(ComputedFieldTest, ThreadsReadDescriptionsAtOnce) {
  // Each thread reads computations of both libraries over a table of its own while the others do;
  // the first of them fills the libraries. Meant for the sanitizer build as much as for this one.
  std::vector<std::string> results(6);
  // results already has its full size, and each thread writes only its own element, so no lock is
  // needed and no element moves.
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while earlier threads are still
  // running.
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([t, &results] {
      // The row sets X to the thread's number and T to "ab", so a result mixed up between threads
      // would show.
      auto source = table({{std::to_string(t), {}, {}, "ab"}});
      for (const char* text : {"function sum 2\nFX\nCnum 0.5\n", "function concat 2\nFT\nCcat !\n"}) {
        VEKBuffer::clearAuxBuffer();
        std::istringstream in(text);
        VEKFieldDescr* descr = nullptr;
        char name[] = "R";
        // "function " takes up indexes 0 to 8, so index 9 is the first letter of the name: 's' for
        // sum, 'c' for concat. Another function in the list would have to keep to this rule.
        const bool categorical = text[9] == 'c';
        short rc = categorical ? vekReadCategoricalComputation(in, name, VEK_FT_CATEGORICAL, 0, source.get(), descr)
                               : vekReadNumericComputation(in, name, VEK_FT_CONTINUOUS, 0, source.get(), descr);
        // Leaves the thread's result empty, which the comparison after the join then reports.
        if (rc < 0)
          return;
        // Both fields go into the same source, so they need different names for the lookups below.
        source->addOwnedField(categorical
                                  ? static_cast<VEKField*>(new VEKCategoricalField("RT", VEK_FT_CATEGORICAL, descr, nullptr))
                                  : new VEKNumericField("RX", VEK_FT_CONTINUOUS, descr));
      }
      source->open();
      if (source->getNextRecord())
        results[t] = shown(*source->findField("RX")) + " " + shown(*source->findField("RT"));
      source->close();
    });
  // The results may be read only after every thread has ended.
  for (std::thread& t : threads)
    t.join();
  for (size_t t = 0; t < results.size(); ++t)
    EXPECT_EQ(std::to_string(t) + ".5 [ab!]", results[t]);
}

// Stores its result as a double through value and returns 1, which makes the result present. It
// ignores its arguments, so any input shows whether it was called.
int constantOne(VEKField**, long, long, void* value, long*, void**) {
  *static_cast<double*>(value) = 1;
  return 1;
}

TEST_F(ComputedFieldTest, Declarations) {
  // Each case breaks one rule: a null or empty name gives 2167, a negative argument count 2164, no
  // type list 2165 and a name already taken in the library 2166.
  struct Case {
    const char* name;
    long count;
    bool types;
    long message;
  } cases[] = {
      {nullptr, 1, true, 2167}, {"", 1, true, 2167},     {"neg", -1, true, 2164},
      {"none", 1, false, 2165}, {"round", 1, true, 2166},
  };
  // The "round" case relies on this name being taken already.
  VEKComputedFunction::get(VEK_FR_REAL, "round"); // the built-ins first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    VEKMsg::resetMessage();
    short rc = 0;
    VEKExtendedFieldTypes* types = c.types ? vekNewExtendedFieldTypeArray(0L, 1L) : nullptr;
    VEKComputedFunction f(rc, VEK_FR_REAL, c.name, constantOne, types, c.count, 1, 0);
    EXPECT_EQ(-2, rc);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
  }
  // A declared function is found and used; null type entries are dropped; it leaves when destroyed.
  short rc = 0;
  // One null and one usable entry, so a count of 1 below shows that the null was dropped.
  auto* types = new VEKExtendedFieldTypes(nullptr, 2);
  types->add(nullptr);
  types->add(new VEKExtendedFieldType(0L, 1L));
  {
    // The inner block ends the function's life before the last lookup. The argument count 0 leaves
    // the number of arguments open, and the negative reserved value -5 is stored as 0.
    VEKComputedFunction one(rc, VEK_FR_REAL, "one", constantOne, types, 0, 1, -5);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(1, one.getArgumentTypes()->getCount());
    EXPECT_EQ(0, one.getReserved());
    EXPECT_EQ(&one, VEKComputedFunction::get(VEK_FR_REAL, "one"));
    EXPECT_EQ(nullptr, VEKComputedFunction::get(VEK_FR_TEXT, "one")) << "each library has its own names";
    // The argument 7 must not show up: the value 1 proves that the declared function was the one
    // called.
    Outcome out = compute(false, "function one 1\nFX\n", {{"7"}});
    EXPECT_EQ(std::vector<std::string>{"1"}, out.values);
    // Destroys the table, and with it the field computed by "one", while the function still
    // exists; at the end of the block the function goes too.
    sources.clear();
  }
  // The destructor has to take the name out of the library, or a later lookup would return a
  // pointer to a destroyed object.
  EXPECT_EQ(nullptr, VEKComputedFunction::get(VEK_FR_REAL, "one"));
}

} // namespace
