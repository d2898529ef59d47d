// The categorical input variables: reordering of the names, the one pass over the input with the
// statistics of the dependent field, the member limit, offsets and labels, encoding and the
// indicator table.
#include "stats/stat_variables.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/output_cursor.h"
#include "stats/tests/stat_fixture.h"

namespace {

// An output cursor that keeps the names of its fields and the texts of every record.
class Collect : public VEKOutputCursor {
public:
  // Keeps the pointer to the caller's field list, not a copy, because putRecord2 reads the current
  // values through it. The list must therefore stay alive until the last record. The names are
  // copied and can be checked after the pass.
  short initRecord(VEKArray<VEKField*>* fields) override {
    list = fields;
    names.clear();
    for (long i = 0; i < fields->getCount(); ++i)
      names.emplace_back(fields->get(i)->getName());
    return 0;
  }
  short open2(long) override {
    ivState = VEK_OK;
    return 0;
  }
  // Copies the texts out at once, since the same field objects carry the next record's values
  // afterwards. A null value text is stored as an empty string.
  short putRecord2() override {
    // The number of records stored so far is the zero-based index of this one. With failAt 1 the
    // first record is kept and the second gives -2 without being stored; the default -1 matches no
    // index.
    if (failAt == static_cast<long>(records.size()))
      return -2;
    std::vector<std::string> row;
    for (long i = 0; i < list->getCount(); ++i) {
      const char* text = list->get(i)->getValueText();
      row.emplace_back(text ? text : "");
    }
    records.push_back(row);
    return 0;
  }
  short close2() override {
    ivState = VEK_CLOSED;
    return 0;
  }
  VEK_State getState() override { return ivState; }

  long failAt = -1; //!< the record whose writing fails
  VEKArray<VEKField*>* list = nullptr;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> records;
};

// Builds one-cell rows for a source whose single numeric column is the dependent field. The
// numbers pass through text with six decimals, so finer fractions would be lost.
std::vector<std::vector<TableRows::Cell>> dependentOnly(std::vector<double> values) {
  std::vector<std::vector<TableRows::Cell>> rows;
  for (double v : values)
    rows.push_back({std::to_string(v)});
  return rows;
}

using VariablesTest = StatFixture;

TEST_F(VariablesTest, CategoricalFieldsMoveLastInTheirOrder) {
  // No rows are needed, because the source's field descriptions are enough to tell numeric from
  // categorical names.
  TableRows source({{"N1", true}, {"C1", false}, {"N2", true}, {"C2", false}, {"N3", true}}, {});
  NameList names{"N1", "C1", "N2", "C2", "N3"};
  int count = -1;
  VEKStatVariables::moveCategoricalFieldsLast(source, names.get(), count, 1);
  // Only the categorical names keep their relative order; N3 ends up before N2. Code that pairs
  // names with positions must use the list as it stands after the call.
  EXPECT_EQ((std::vector<std::string>{"N1", "N3", "N2", "C1", "C2"}), names.strings());
  EXPECT_EQ(2, count);

  // A categorical field before the first position stays where it is.
  NameList kept{"C1", "N1", "N2"};
  VEKStatVariables::moveCategoricalFieldsLast(source, kept.get(), count, 1);
  EXPECT_EQ((std::vector<std::string>{"C1", "N1", "N2"}), kept.strings());
  // The count held 2 from the call before, so 0 shows that it is set anew and not added to.
  EXPECT_EQ(0, count);
}

TEST_F(VariablesTest, DependentStatisticsAndFlags) {
  struct Case {
    std::vector<double> values;
    double minShare, maxShare, twoValues, extremeShare;
  };
  // In {0, 0, 10} the minimum takes two of three values and the maximum one. The next two cases
  // differ only in the last value: 5 lies between the values before it and the two-value flag is
  // 1, while 20 lies beyond them and it is 0. Shares of 1/3 set the extreme-share flag, shares of
  // 1/12 do not.
  const Case cases[] = {
      {{0, 0, 10}, 2.0 / 3, 1.0 / 3, 1.0, 1.0},
      {{0, 10, 5}, 1.0 / 3, 1.0 / 3, 1.0, 1.0},
      {{0, 10, 20}, 1.0 / 3, 1.0 / 3, 0.0, 1.0},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1.0 / 12, 1.0 / 12, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.size());
    TableRows source({{"Y", true}}, dependentOnly(c.values));
    NameList names{"Y"};
    VEKStatVariables table;
    int count = -1;
    ASSERT_EQ(0, table.loadInputData(source, names.get(), count, 1));
    EXPECT_EQ(0, count);
    EXPECT_DOUBLE_EQ(c.minShare, table.getMinimumShare());
    EXPECT_DOUBLE_EQ(c.maxShare, table.getMaximumShare());
    EXPECT_EQ(c.twoValues, table.getTwoValueFlag());
    EXPECT_EQ(c.extremeShare, table.getExtremeShareFlag());
    // The expected deviation divides by n, not n - 1. For {0, 0, 10} the mean is 10/3 and the mean
    // square 100/3, so the variance is 200/9 and the deviation about 4.714.
    double mean = 0, squares = 0;
    for (double v : c.values) {
      mean += v / c.values.size();
      squares += v * v / c.values.size();
    }
    EXPECT_NEAR(mean, table.getDependentMean(), 1e-12);
    EXPECT_NEAR(std::sqrt(squares - mean * mean), table.getDependentStdDev(), 1e-9);
    EXPECT_EQ(source.opens, source.closes);
  }
  // This is the 2/3 minimum share of the first case, printed with 15 decimals.
  EXPECT_NE(std::string::npos, traced().find("veksscva:  percent mincount=0.666666666666667"));
}

TEST_F(VariablesTest, TooFewValuesOrNoVarianceFail) {
  struct Case {
    std::vector<std::vector<TableRows::Cell>> rows;
    long message;
  };
  const Case cases[] = {
      // Three names, two valid dependent values.
      {{{"1", "a", "2"}, {"2", "b", "3"}, {std::nullopt, "a", "4"}}, 7279},
      {{{"5", "a", "2"}, {"5", "b", "3"}, {"5", "a", "4"}}, 7280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TableRows source({{"Y", true}, {"C", false}, {"X", true}}, c.rows);
    NameList names{"Y", "C", "X"};
    VEKStatVariables table;
    int count = 0;
    // The expected result is any negative value; the message number tells the two causes apart.
    // The second case has three valid values for three names, so it fails only because they are
    // all 5.
    EXPECT_GT(0, table.loadInputData(source, names.get(), count, 1));
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    // A load that fails after a successful open must still close the source, exactly once.
    EXPECT_EQ(1, source.closes);
  }
}

TEST_F(VariablesTest, MembersOfAFieldStopAtThirtyTwo) {
  std::vector<std::vector<TableRows::Cell>> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back({std::to_string(i), "v" + std::to_string(i)});
  TableRows source({{"Y", true}, {"C", false}}, rows);
  NameList names{"Y", "C"};
  VEKStatVariables table;
  int count = 0;
  ASSERT_EQ(0, table.loadInputData(source, names.get(), count, 1));
  ASSERT_EQ(1, table.getVariableCount());
  // Of the 40 distinct values v0 to v39 the first 32 are kept in order of appearance. The load
  // still succeeds, and a dropped value is looked up as -1.
  EXPECT_EQ(32, table.getVariable(0)->getMemberCount());
  EXPECT_EQ(32, table.getTotalColumns());
  EXPECT_EQ(31, table.getColumn("C", "v31"));
  EXPECT_EQ(-1, table.getColumn("C", "v32"));

  // A record with one of the dropped values gets no indicator at all.
  VEKCategoricalField c("C", 20, VEK_FT_CATEGORICAL);
  c.setValue("v35");
  VEKArray<VEKField*> fields(nullptr, 2);
  // Encoding starts at field position 1, so the null entry at position 0 must not be touched.
  fields.add(nullptr);
  fields.add(&c);
  // One slot before and one after the 32 indicators hold 7.0, which would reveal a write outside
  // the range. The indicators are set to 0 even when no member matches.
  std::vector<double> vector(34, 7.0);
  table.encodeRecord(fields, 1, vector.data(), 1);
  EXPECT_EQ(7.0, vector[0]);
  for (int i = 1; i <= 32; ++i)
    EXPECT_EQ(0.0, vector[static_cast<size_t>(i)]);
  EXPECT_EQ(7.0, vector[33]);
  c.setValue("v3");
  table.encodeRecord(fields, 1, vector.data(), 1);
  // The member v3 has column 3 and the indicators start at slot 1, hence slot 4.
  EXPECT_EQ(1.0, vector[4]);
}

TEST_F(VariablesTest, OffsetsColumnsAndLabels) {
  VEKStatVariables table;
  for (const char* m : {"x", "y", "z"})
    table.addMember("A", m);
  table.addMember("B", "p");
  table.addMember("B", "q");
  // A repeated member adds no column: B keeps two members and the total stays 3 + 2 = 5.
  table.addMember("B", "p");
  EXPECT_EQ(0, table.addVariableIfNew("A"));
  // Offsets are running sums of the member counts, so they are computed once the members are in. A
  // starts at 0 and B at 3, which puts B's second member q in column 3 + 1 = 4.
  table.computeOffsets();
  ASSERT_EQ(2, table.getVariableCount());
  EXPECT_EQ(0, table.getVariable(0)->getOffset());
  EXPECT_EQ(3, table.getVariable(1)->getOffset());
  EXPECT_EQ(5, table.getTotalColumns());
  EXPECT_EQ(4, table.getColumn("B", "q"));
  EXPECT_EQ(-1, table.getColumn("B", "r"));
  EXPECT_EQ(-1, table.getColumn("D", "q"));

  int index = 4;
  // The caller owns the returned label, and the index is advanced by reference so that calls can
  // be chained.
  std::unique_ptr<VEKString> label(table.getMemberLabel(index));
  ASSERT_TRUE(label);
  EXPECT_STREQ("B(q)", label->c_str());
  EXPECT_EQ(5, index);
  index = 2;
  label.reset(table.getMemberLabel(index));
  EXPECT_STREQ("A(z)", label->c_str());

  // An index of -1 yields null but still moves on to 0.
  index = -1;
  EXPECT_EQ(nullptr, table.getMemberLabel(index));
  EXPECT_EQ(0, index);
  // The placeholder texts show that memberAt overwrites both pointers with null instead of leaving
  // them alone.
  const char* name = "?";
  const char* member = "?";
  index = -1;
  table.memberAt(index, name, member);
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(nullptr, member);
  EXPECT_EQ(0, index);

  index = 0;
  EXPECT_EQ(3, table.nextMemberCount(index));
  EXPECT_EQ(2, table.nextMemberCount(index));
  // Past the last variable the result is -1, and the index advances all the same.
  EXPECT_EQ(-1, table.nextMemberCount(index));
  EXPECT_EQ(3, index);
}

TEST_F(VariablesTest, IndicatorTableAddsOneColumnPerMember) {
  TableRows source({{"Y", true}, {"C", false}, {"X", true}},
              {{"1", "a", "2"}, {"2", "b", "3"}, {"3", std::nullopt, "4"}, {"4", "a", "6"}});
  NameList names{"Y", "C", "X"};
  VEKStatVariables table;
  int count = 0;
  ASSERT_EQ(0, table.loadInputData(source, names.get(), count, 1));
  // Loading has reordered the names, so the first categorical one is now at position 2, the
  // position passed to writeIndicatorTable below.
  ASSERT_EQ((std::vector<std::string>{"Y", "X", "C"}), names.strings());
  Collect cursor;
  ASSERT_EQ(0, table.writeIndicatorTable(source, names.get(), &cursor, 2));
  EXPECT_EQ((std::vector<std::string>{"Y", "X", "C", "C(a)", "C(b)"}), cursor.names);
  ASSERT_EQ(4u, cursor.records.size());
  // The third record has no value for C and gets 0 in both indicator columns.
  const char* expected[4][2] = {{"1", "0"}, {"0", "1"}, {"0", "0"}, {"1", "0"}};
  for (size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(expected[r][0], cursor.records[r][3]) << r;
    EXPECT_EQ(expected[r][1], cursor.records[r][4]) << r;
  }
  EXPECT_EQ(VEK_CLOSED, cursor.getState());
  EXPECT_EQ(source.opens, source.closes);

  // Without indicator columns or without a cursor nothing is read.
  VEKStatVariables empty;
  EXPECT_EQ(0, empty.writeIndicatorTable(source, names.get(), &cursor, 2));
  EXPECT_EQ(0, table.writeIndicatorTable(source, names.get(), nullptr, 2));
  // The two opens are the load and the first write; the last two calls returned before opening the
  // source.
  EXPECT_EQ(2, source.opens);
}

TEST_F(VariablesTest, FailuresOfSourceAndCursorEndTheirPass) {
  TableRows source({{"Y", true}, {"C", false}}, {{"1", "a"}, {"2", "b"}, {"4", "a"}});
  NameList names{"Y", "C"};
  VEKStatVariables table;
  int count = 0;
  source.openStatus = -3;
  EXPECT_EQ(-3, table.loadInputData(source, names.get(), count, 1));
  EXPECT_NE(std::string::npos, traced().find("veksscva: Error loading input data"));
  // The failed open leaves the table without variables, and the same table is loaded successfully
  // afterwards.
  EXPECT_EQ(0, table.getVariableCount());

  source.openStatus = 0;
  source.opens = 0; // a source that did not open is not closed
  ASSERT_EQ(0, table.loadInputData(source, names.get(), count, 1));
  Collect cursor;
  cursor.failAt = 1;
  // The cursor's own code comes back unchanged, and both the cursor and the source are closed
  // although the pass stopped at the second record.
  EXPECT_EQ(-2, table.writeIndicatorTable(source, names.get(), &cursor, 1));
  EXPECT_EQ(1u, cursor.records.size());
  EXPECT_EQ(VEK_CLOSED, cursor.getState());
  EXPECT_EQ(source.opens, source.closes);

  source.openStatus = -3;
  // The cursor would still refuse a record with -2, so -3 shows that the source's failure to open
  // is what gets reported.
  EXPECT_EQ(-3, table.writeIndicatorTable(source, names.get(), &cursor, 1));
  EXPECT_NE(std::string::npos, traced().find("veksscva: Error reading input data"));
}

} // namespace
