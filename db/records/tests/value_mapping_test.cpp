// Value mappings and name mappings over small in-memory tables: lookups over a 3 x 4 argument
// table (every tuple, unseen and missing values), a later row overriding an earlier one, rows with
// a missing value, a second initialize, a mapping that was never built; the get forms of name
// mappings. Also the interval table of discretizations at and around its boundaries.
#include "db/records/value_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/message.h"
#include "common/tests/test_support.h"
#include "db/records/discretization.h"
#include "db/records/tests/table_input.h"

namespace {

using records_test::Cells;
using records_test::Column;
using records_test::TableInput;

// A source of the columns A, B (categorical) and V (categorical, or numeric when numericValue).
std::unique_ptr<TableInput> table(std::vector<Cells> rows, bool numericValue = false) {
  // Cells are text for either kind of V: with numericValue set, the source converts them with atof
  // when it reads a record, so "1.5" arrives as the number 1.5.
  return std::make_unique<TableInput>(
      std::vector<Column>{{"A", VEK_FT_CATEGORICAL, 8}, {"B", VEK_FT_CATEGORICAL, 8},
                          {"V", numericValue ? VEK_FT_DISCRETE_NUMERIC : VEK_FT_CATEGORICAL, 8}},
      std::move(rows));
}

VEKArray<VEKString> names(std::initializer_list<const char*> list) {
  VEKArray<VEKString> out(VEKString(), 2);
  for (const char* n : list)
    out.add(VEKString(n));
  return out;
}

// The mapping's answer for one probe row (A, B) read from a one-row source.
struct Answer {
  // Negative when there is no value to give; text is then left empty, so a test has to look at
  // index to tell a missing value from an unmatched row.
  long index;
  std::string text;
};

class ValueMappingTest : public MessageInstanceTest {
protected:

  // Builds and initializes a mapping of V over the given argument names.
  std::unique_ptr<VEKDValueMapping> build(std::unique_ptr<TableInput> source,
                                          std::initializer_list<const char*> arguments) {
    // Starts at a failure value, so the check for 0 below holds only if the constructor has set
    // it.
    short rc = -1;
    auto args = names(arguments);
    // release() gives up the source without destroying it, so a raw pointer taken beforehand still
    // points at the object handed to the mapping. The args array dies when build returns, so the
    // mapping must not depend on it later.
    auto mapping = std::make_unique<VEKDValueMapping>(rc, source.release(), &args, VEKString("V"));
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0, mapping->initialize("test"));
    return mapping;
  }

  Answer ask(const VEKDValueMapping& mapping, Cells probe, long count = 2) {
    // The probe goes through a real source because a mapping reads its arguments from fields, and
    // those hold a value only after open and getNextRecord. The source is stored first, so the
    // fields outlive this call.
    probes.push_back(table({std::move(probe)}));
    TableInput& p = *probes.back();
    EXPECT_EQ(0, p.open());
    EXPECT_EQ(1, p.getNextRecord());
    // The order must be that of the argument names given to build, as the position decides which
    // argument a value is matched against.
    VEKField* fields[] = {p.findField("A"), p.findField("B")};
    const char* text = nullptr;
    const long index = mapping.evalCurrentRecord(count, fields, text);
    // A negative index or a null pointer gives the empty text, since a std::string must not be
    // built from null.
    return {index, index >= 0 && text != nullptr ? text : ""};
  }

  // Owns the probe sources until the fixture goes, which keeps the field pointers taken from them
  // valid for the whole test.
  std::vector<std::unique_ptr<TableInput>> probes;
};

// Rows of the grid a1..a3 x b1..b4 with the value "ai/bj".
std::vector<Cells> grid() {
  // Twelve rows with B running fastest, from "a1/b1" to "a3/b4". Each value names its own tuple,
  // so a hit on the wrong row shows up in the text.
  std::vector<Cells> rows;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j)
      rows.push_back({"a" + std::to_string(i), "b" + std::to_string(j),
                      "a" + std::to_string(i) + "/b" + std::to_string(j)});
  return rows;
}

TEST_F(ValueMappingTest, ThreeByFourTableAnswersEveryTupleAndNoOther) {
  auto mapping = build(table(grid()), {"A", "B"});
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) {
      const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(j);
      const Answer answer = ask(*mapping, {a, b});
      EXPECT_GE(answer.index, 0) << a << b;
      EXPECT_EQ(a + "/" + b, answer.text);
    }
  // Radixes 4 and 5: an unseen B is digit 4, an unseen A digit 3; neither index is a row's.
  probes.push_back(table({{"a1", "b9"}}));
  TableInput& probe = *probes.back();
  ASSERT_EQ(0, probe.open());
  ASSERT_EQ(1, probe.getNextRecord());
  VEKField* fields[] = {probe.findField("A"), probe.findField("B")};
  // The A digit is weighted by B's radix of 5. For a1 the four known B values take indexes 0 to 3
  // and the unseen one takes 4, still below 5, where the next A digit begins.
  EXPECT_EQ(0 * 5 + 4, mapping->indexOfAllArgValues(2, fields));
  const struct {
    Cells probe;
    const char* what;
  } unmatched[] = {{{"a1", "b9"}, "unseen B"},
                   {{"a9", "b1"}, "unseen A"},
                   {{"a9", "b9"}, "both unseen"},
                   {{std::nullopt, "b1"}, "missing A"}};
  for (const auto& c : unmatched)
    EXPECT_EQ(VEKDValueMapping::kNoMatch, ask(*mapping, c.probe).index) << c.what;
  // Lookups never add values: the unseen texts are still unknown to the argument fields.
  EXPECT_EQ(VEKDValueMapping::kNoMatch, ask(*mapping, {"a9", "b9"}).index);
}

TEST_F(ValueMappingTest, LaterRowWinsAndMissingValuesStayApart) {
  auto rows = grid();
  rows.push_back({"a2", "b3", "late"});
  rows.push_back({"a3", "b4", std::nullopt});
  // A row with a missing argument must not answer for unseen values.
  rows.push_back({std::nullopt, "b1", "no-a"});
  auto mapping = build(table(rows), {"A", "B"});
  EXPECT_EQ("late", ask(*mapping, {"a2", "b3"}).text);
  // The later row for a3/b4 replaces "a3/b4" even though its value is missing. The result is
  // negative, yet differs from kNoMatch, so a caller can tell a row without a value from no row at
  // all.
  const long missing = ask(*mapping, {"a3", "b4"}).index;
  EXPECT_LT(missing, 0);
  EXPECT_NE(VEKDValueMapping::kNoMatch, missing);
  // If missing and unseen arguments shared a digit, "zz" would land on the row stored for the
  // missing A and answer "no-a".
  EXPECT_EQ(VEKDValueMapping::kNoMatch, ask(*mapping, {"zz", "b1"}).index);
}

TEST_F(ValueMappingTest, OneArgumentAndNumericValues) {
  // B is not an argument here, so its empty cells play no part in the match.
  auto mapping = build(table({{"x", "", "1.5"}, {"y", "", "-2"}}, true), {"A"});
  probes.push_back(table({{"y", ""}, {"q", ""}}));
  TableInput& p = *probes.back();
  ASSERT_EQ(0, p.open());
  // One field pointer serves both records: getNextRecord replaces its value, "y" first and then
  // "q".
  VEKField* a = p.findField("A");
  double value = 0;
  ASSERT_EQ(1, p.getNextRecord());
  EXPECT_GE(mapping->evalCurrentRecord(1, &a, value), 0);
  EXPECT_DOUBLE_EQ(-2.0, value);
  ASSERT_EQ(1, p.getNextRecord());
  EXPECT_EQ(VEKDValueMapping::kNoMatch, mapping->evalCurrentRecord(1, &a, value));
  // Asked with the wrong number of fields: nothing matches.
  EXPECT_EQ(-1, mapping->indexOfAllArgValues(2, &a));
}

TEST_F(ValueMappingTest, SecondInitializeReadsNothing) {
  auto source = table(grid());
  TableInput* raw = source.get();
  auto mapping = build(std::move(source), {"A", "B"});
  // Changes the source after the first initialize. A second read would turn the answer for a1/b1
  // into "changed"; the return value 1 tells this call from a first successful one, which gives 0.
  raw->rows = {{"a1", "b1", "changed"}};
  EXPECT_EQ(1, mapping->initialize("again"));
  EXPECT_EQ("a1/b1", ask(*mapping, {"a1", "b1"}).text);
}

TEST_F(ValueMappingTest, UnresolvedNamesLeaveAMappingThatRefusesToInitialize) {
  // The first case fails on an argument name, the second on the value name; the message's second
  // argument must carry the name that was not found.
  for (const auto& [arguments, value, missing] :
       std::vector<std::tuple<std::vector<const char*>, const char*, const char*>>{
           {{"A", "NOPE"}, "V", "NOPE"}, {{"A"}, "W", "W"}}) {
    short rc = 0;
    VEKArray<VEKString> args(VEKString(), 2);
    for (const char* a : arguments)
      args.add(VEKString(a));
    VEKDValueMapping mapping(rc, table(grid()).release(), &args, VEKString(value));
    EXPECT_EQ(-2, rc);
    EXPECT_EQ(2009, VEKMsg::getLastMessageNumber());
    EXPECT_STREQ(missing, VEKMsg::getLastMessageArg2().c_str());
    // The constructor reports failure through rc and leaves an object behind, so the status has to
    // persist and make initialize refuse, with the name passed to it in the message.
    EXPECT_EQ(-2, mapping.getStatus());
    EXPECT_EQ(-2, mapping.initialize("COSTS"));
    EXPECT_EQ(2121, VEKMsg::getLastMessageNumber());
    EXPECT_STREQ("COSTS", VEKMsg::getLastMessageArg1().c_str());
  }
  VEKDValueMapping empty;
  EXPECT_EQ(-2, empty.initialize("x"));
  EXPECT_EQ(nullptr, empty.getName());
}

TEST_F(ValueMappingTest, RegistryRefusesASecondMappingOfOneName) {
  auto first = build(table(grid()), {"A", "B"});
  auto second = build(table(grid()), {"A"});
  // Registering takes a plain pointer and first keeps ownership, so the entry has to disappear
  // when the mapping is destroyed.
  EXPECT_EQ(0, VEKDValueMapping::registerAs("ValueMappingTest.prices", first.get()));
  EXPECT_EQ(-2, VEKDValueMapping::registerAs("ValueMappingTest.prices", second.get()));
  EXPECT_EQ(2013, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(first.get(), VEKDValueMapping::get("ValueMappingTest.prices"));
  // A destroyed mapping is never handed out again.
  first.reset();
  EXPECT_EQ(nullptr, VEKDValueMapping::get("ValueMappingTest.prices"));
}

using NameMappingTest = MessageInstanceTest;

TEST_F(NameMappingTest, FieldsAreFoundInOrderAndTheCategoricalGetChecksTheKind) {
  // Each call makes a fresh source for one mapping. It has no rows, as names are resolved from the
  // columns alone.
  auto numericArgument = [] {
    return new TableInput({{"CODE", VEK_FT_DISCRETE_NUMERIC, 4}, {"TEXT", VEK_FT_CATEGORICAL, 20}}, {});
  };
  short rc = 0;
  VEKDSourceNameMapping mapping(rc, numericArgument(), VEKString("CODE"), VEKString("TEXT"));
  EXPECT_EQ(0, rc);
  VEKDataInput* source = nullptr;
  const VEKField* argument = nullptr;
  const VEKCategoricalField* description = nullptr;
  mapping.get(source, argument, description);
  EXPECT_STREQ("CODE", argument->getName());
  const VEKCategoricalField* categoricalArgument = nullptr;
  // The type of the second parameter picks the overload. CODE is numeric, so the categorical form
  // gives null for it but still delivers the description.
  mapping.get(source, categoricalArgument, description);
  EXPECT_EQ(nullptr, categoricalArgument);
  EXPECT_STREQ("TEXT", description->getName());
  // The mapping answers with its source's name, which TableInput sets to "TABLE".
  EXPECT_STREQ("TABLE", mapping.getName());

  // The description must come after the argument.
  VEKMsg::resetMessage();
  rc = 0;
  // Both names exist, but CODE is the column before TEXT, so no description is found after the
  // argument.
  VEKDSourceNameMapping reversed(rc, numericArgument(), VEKString("TEXT"), VEKString("CODE"));
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(2009, VEKMsg::getLastMessageNumber());
  rc = 0;
  VEKDSourceNameMapping missing(rc, numericArgument(), VEKString("NONE"), VEKString("TEXT"));
  EXPECT_EQ(-2, rc);
  EXPECT_STREQ("NONE", VEKMsg::getLastMessageArg2().c_str());
  EXPECT_EQ(nullptr, VEKDSourceNameMapping().getName());
}

// ---- interval table ------------------------------------------------------------------------------

VEKIntervalTable::Entry row(double boundary, bool open, const char* text) {
  VEKIntervalTable::Entry e;
  e.boundary = boundary;
  e.open = open;
  // A null text makes an interval that exists but yields a missing value.
  e.present = text != nullptr;
  e.text = text != nullptr ? text : "";
  return e;
}

std::string lookup(const VEKIntervalTable& table, double x) {
  const auto& e = table.lookup(x);
  return e.present ? e.text : "(missing)";
}

TEST(IntervalTableTest, BoundariesBelongAsTheirFlagsSay) {
  VEKIntervalTable table;
  // Rows arrive out of boundary order, and a false first argument marks the default row, whose
  // boundary is not used. The result is low below 10, mid from 10 to 20 inclusive, and high above;
  // 10 belongs to mid because the low row is open. NaN falls to the default as well.
  table.addRow(true, row(20, false, "mid"));
  table.addRow(false, row(0, false, "high"));
  table.addRow(true, row(10, true, "low"));
  table.addRow(false, row(0, false, "ignored default"));
  const struct {
    double x;
    const char* expected;
  } cases[] = {{-1e300, "low"}, {9.5, "low"},   {10, "mid"},      {20, "mid"},
               {20.5, "high"},  {1e300, "high"}, {NAN, "high"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, lookup(table, c.x)) << c.x;
}

TEST(IntervalTableTest, FirstRowOfABoundaryWinsAndNoDefaultMeansMissing) {
  VEKIntervalTable table;
  table.addRow(true, row(5, false, "first"));
  table.addRow(true, row(5, true, "second"));
  table.addRow(true, row(1, false, nullptr));
  // Boundaries 1 and 5 remain, as the second row for 5 is dropped along with its open flag; 5
  // itself therefore still gives "first".
  ASSERT_EQ(2u, table.intervals().size());
  EXPECT_EQ("(missing)", lookup(table, 0.5));
  EXPECT_EQ("first", lookup(table, 5));
  // Above the last boundary and without a default row there is nothing to return, whereas 0.5 is
  // missing because its own interval has no text.
  EXPECT_EQ("(missing)", lookup(table, 5.01));
  VEKIntervalTable onlyDefault;
  onlyDefault.addRow(false, row(0, false, "all"));
  EXPECT_EQ("all", lookup(onlyDefault, -3));
}

}  // namespace
