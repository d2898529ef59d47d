// The prepared call of an external routine on its own: signatures on both sides of the call table's
// edge (the table's last entry and the first signature left to libffi), for functions and procedures,
// and the values an argument takes or refuses as it is bound.
#include "platform/orx/routine_call.h"

#include "platform/orx/tests/routine_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace orx_test {
namespace {

using orx::ArgumentKind;
using orx::RoutineArgument;
using orx::RoutineDefinition;
using orx::RoutineInvocation;
using orx::RoutineStatus;
using orx::RoutineValue;

// The wide test routines fill the table exactly: a function of 61 arguments passes 2 * 61 + 6 pointers,
// a procedure of 123 parameters 123 + 5; DBINFO adds the one pointer that leaves the table.
constexpr size_t kWideFunctionArguments = 61;
constexpr size_t kWideProcedureInputs = 122;
static_assert(RoutineInvocation::kCallTablePointers == 2 * kWideFunctionArguments + 6, "wide function at the edge");
static_assert(RoutineInvocation::kCallTablePointers == kWideProcedureInputs + 1 + 5, "wide procedure at the edge");

RoutineArgument argument(char mode, ArgumentKind kind, long long length = 0) {
  RoutineArgument a;
  a.mode = mode;
  a.kind = kind;
  a.length = length;
  a.typeName = kind == ArgumentKind::Integer ? "INTEGER" : kind == ArgumentKind::Double ? "DOUBLE" : "VARCHAR";
  return a;
}

RoutineValue integer(int64_t v) {
  RoutineValue value;
  value.type = RoutineValue::Integer;
  value.integer = v;
  return value;
}

RoutineValue real(double v) {
  RoutineValue value;
  value.type = RoutineValue::Real;
  value.real = v;
  return value;
}

// Text pointing at v, which must outlive the value.
RoutineValue text(const char* v) {
  RoutineValue value;
  value.type = RoutineValue::Text;
  value.data = v;
  value.size = std::strlen(v);
  return value;
}

class RoutineCallTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("ORX_ROUTINE_PATH", ORX_TEST_ROUTINE_DIR, 1);
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(db_);
    unsetenv("ORX_ROUTINE_PATH");
  }

  RoutineDefinition definition(char type, const std::string& entry) {
    RoutineDefinition d;
    d.schema = "TST";
    d.name = d.specific = entry;
    d.routineType = type;
    d.externalName = "orxtestroutines!" + entry;
    d.parameterStyle = type == 'P' ? orx::kStyleIndicatorArray : orx::kStyleSql;
    return d;
  }

  // PROC(IN A INTEGER, IN B VARCHAR(20), OUT TOTAL INTEGER, INOUT TEXT VARCHAR(40), OUT DOC CLOB(1K)):
  // TOTAL = A + length(B), TEXT = TEXT || B.
  RoutineDefinition procedure() {
    RoutineDefinition d = definition('P', "orxtest_procedure");
    d.dbinfo = true;
    d.arguments = {argument('I', ArgumentKind::Integer), argument('I', ArgumentKind::Text, 20),
                   argument('O', ArgumentKind::Integer), argument('B', ArgumentKind::Text, 40),
                   argument('O', ArgumentKind::Lob, 1024)};
    return d;
  }

  sqlite3* db_ = nullptr;
};

TEST_F(RoutineCallTest, SignaturesUpToTheCallTableAreCalledDirectlyAndLongerOnesThroughLibffi) {
  struct Case {
    char type;
    const char* entry;
    bool dbinfo;
    bool direct;
  } const cases[] = {{'F', "orxtest_wide", false, true},
                     {'F', "orxtest_wide_dbinfo", true, false},
                     {'P', "orxtest_wide_procedure", false, true},
                     {'P', "orxtest_wide_procedure_dbinfo", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    RoutineDefinition d = definition(c.type, c.entry);
    d.dbinfo = c.dbinfo;
    size_t inputs = c.type == 'F' ? kWideFunctionArguments : kWideProcedureInputs;
    d.arguments.assign(inputs, argument('I', ArgumentKind::Double));
    if (c.type == 'F') {
      d.hasResult = true;
      d.result = argument('O', ArgumentKind::Double);
    } else {
      d.arguments.push_back(argument('O', ArgumentKind::Double));
    }
    RoutineInvocation invocation;
    RoutineStatus status, warning;
    ASSERT_TRUE(invocation.prepare(d, db_, "TESTER", status)) << status.message;
    EXPECT_EQ(invocation.throughCallTable(), c.direct);
    // Every argument in its place: sum((i + 1) * x[i]) with x[i] = i + 1, integers and reals mixed.
    double expected = 0;
    for (size_t i = 0; i < inputs; ++i) {
      double x = static_cast<double>(i + 1);
      RoutineValue value = i % 2 ? real(x) : integer(static_cast<int64_t>(i + 1));
      ASSERT_TRUE(invocation.setArgument(i, value, status)) << status.message;
      expected += x * x;
    }
    ASSERT_TRUE(invocation.call(SQLUDF_NORMAL_CALL, status, warning)) << status.message;
    RoutineValue out;
    ASSERT_TRUE(invocation.output(c.type == 'F' ? -1 : static_cast<long>(inputs), out, status)) << status.message;
    ASSERT_EQ(out.type, RoutineValue::Real);
    EXPECT_EQ(out.real, expected);
  }
}

TEST_F(RoutineCallTest, ArgumentsAreConvertedOrRefusedAsTheirParameterSays) {
  RoutineInvocation invocation;
  RoutineStatus status;
  ASSERT_TRUE(invocation.prepare(procedure(), db_, "TESTER", status)) << status.message;
  const std::string twenty(20, 'b'), longer(21, 'b');
  struct Case {
    RoutineValue a, b;
    const char* sqlstate;  // of binding a or b; empty: the call runs
    int64_t total;
  } const cases[] = {
      {integer(5), text("abc"), "", 8},
      {integer(std::numeric_limits<int32_t>::max()), text(""), "", std::numeric_limits<int32_t>::max()},
      {integer(std::numeric_limits<int32_t>::min()), text(""), "", std::numeric_limits<int32_t>::min()},
      {integer(int64_t(1) << 31), text(""), "22003", 0},
      {real(7.9), text("x"), "", 8},
      {real(-7.9), text("x"), "", -6},
      {real(2147483647.0), text(""), "", std::numeric_limits<int32_t>::max()},
      {real(2147483648.0), text(""), "22003", 0},
      {real(-2147483649.0), text(""), "22003", 0},
      {real(std::nan("")), text(""), "22003", 0},
      {real(INFINITY), text(""), "22003", 0},
      {text(" 12 "), text(""), "", 12},
      {text("1e1"), text(""), "", 10},
      {text("x"), text(""), "22018", 0},
      // Text reads by the rule of a cast: no hexadecimal, no infinity, nothing after the number.
      {text("12.9"), text(""), "", 12},
      {text("0x10"), text(""), "22018", 0},
      {text("inf"), text(""), "22018", 0},
      {text("nan"), text(""), "22018", 0},
      {text("5x"), text(""), "22018", 0},
      {text(""), text(""), "22018", 0},
      {text("2147483648"), text(""), "22003", 0},
      {text("1e400"), text(""), "22003", 0},
      {integer(1), text(twenty.c_str()), "", 21},
      {integer(1), text(longer.c_str()), "22001", 0},
      {integer(1), integer(42), "", 3},
      {integer(1), real(0.5), "", 4},
      // A number other than zero that would be cut to 0 is refused: 0 is no value anybody gave.
      {real(0.5), text(""), "22003", 0},
      {real(-0.9), text(""), "22003", 0},
      {real(4.9e-324), text(""), "22003", 0},
      {text("0.25"), text(""), "22003", 0},
      {text("1e-400"), text(""), "22003", 0},
      {text("-7e-400"), text(""), "22003", 0},
      {real(0.0), text("x"), "", 1},
      {real(-0.0), text("x"), "", 1},
      {text("0e-400"), text("x"), "", 1},
      {text("-0.000"), text("x"), "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    RoutineStatus bound, warning;
    bool ok = invocation.setArgument(0, c.a, bound) && invocation.setArgument(1, c.b, bound);
    EXPECT_EQ(bound.sqlstate, c.sqlstate) << bound.message;
    if (!ok)
      continue;
    ASSERT_TRUE(invocation.setArgument(3, RoutineValue(), bound));
    ASSERT_TRUE(invocation.call(SQLUDF_NORMAL_CALL, status, warning)) << status.message;
    RoutineValue total;
    ASSERT_TRUE(invocation.output(2, total, status)) << status.message;
    ASSERT_EQ(total.type, RoutineValue::Integer);
    EXPECT_EQ(total.integer, c.total);
  }
}

// Numbers reach a text parameter as their text: an integer as its decimal digits, a real as the shortest
// text that reads back as it; a number whose text is longer than the parameter is refused.
TEST_F(RoutineCallTest, NumbersReachTextParametersAsTheirText) {
  RoutineInvocation invocation;
  RoutineStatus status;
  ASSERT_TRUE(invocation.prepare(procedure(), db_, "TESTER", status)) << status.message;
  struct Case {
    RoutineValue b;  // to the VARCHAR(20) parameter; the INOUT text comes back with it appended
    const char* text;  // null: refused with 22001
  } const cases[] = {
      {integer(0), "0"},
      {integer(-7), "-7"},
      {integer(1234567890123), "1234567890123"},
      {integer(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {integer(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {real(0.5), "0.5"},
      {real(-2.0), "-2"},
      {real(100000.0), "1e+05"},
      {real(0.1 + 0.2), "0.30000000000000004"},
      {real(-1.2345678901234567e-300), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    RoutineStatus bound, warning;
    ASSERT_TRUE(invocation.setArgument(0, integer(1), bound));
    ASSERT_TRUE(invocation.setArgument(3, text("="), bound));
    bool ok = invocation.setArgument(1, c.b, bound);
    ASSERT_EQ(ok, c.text != nullptr) << bound.message;
    if (!ok) {
      EXPECT_EQ(bound.sqlstate, "22001");
      continue;
    }
    ASSERT_TRUE(invocation.call(SQLUDF_NORMAL_CALL, status, warning)) << status.message;
    RoutineValue joined;
    ASSERT_TRUE(invocation.output(3, joined, status)) << status.message;
    EXPECT_EQ(std::string(joined.data, joined.size), std::string("=") + c.text);
  }
}

// An integer column reaches a VARCHAR parameter from SQL as its decimal text.
TEST_F(RoutineTest, IntegerColumnsReachTextParametersAsTheirDigits) {
  EXPECT_EQ(column("SELECT TST.FIELDS()..ADDFIELD(X * -1000000000000)..DOC FROM TST.T WHERE X < 3 ORDER BY X"),
            (std::vector<std::string>{"<Fields><Field name=\"-1000000000000\"/></Fields>",
                                      "<Fields><Field name=\"-2000000000000\"/></Fields>"}));
}

// A real column reaches a VARCHAR parameter from SQL as its shortest text, whatever text was there before.
TEST_F(RoutineTest, RealColumnsReachTextParametersAsTheirShortestText) {
  const struct {
    const char* expression;
    const char* first;
    const char* second;
  } cases[] = {
      {"X * -0.1", "-0.1", "-0.2"},
      {"X / 3.0", "0.3333333333333333", "0.6666666666666666"},
      {"X * 1e-300 / 7", "1.4285714285714285e-301", "2.857142857142857e-301"},
      {"X * 0.007 + 1234567.5", "1234567.507", "1234567.514"},
  };
  for (const auto& c : cases) {
    std::string query =
        std::string("SELECT TST.FIELDS()..ADDFIELD(") + c.expression + ")..DOC FROM TST.T WHERE X < 3 ORDER BY X";
    EXPECT_EQ(column(query.c_str()), (std::vector<std::string>{"<Fields><Field name=\"" + std::string(c.first) + "\"/></Fields>",
                                                               "<Fields><Field name=\"" + std::string(c.second) + "\"/></Fields>"}))
        << c.expression;
  }
}

// The same wide signatures registered and called from SQL, with a null argument that skips the call.
TEST_F(RoutineTest, WideFunctionsOnBothSidesOfTheCallTableRunFromSql) {
  std::string parameters, arguments;
  double expected = 0;
  for (size_t i = 0; i < kWideFunctionArguments; ++i) {
    parameters += std::string(i ? ", " : "") + "DOUBLE";
    arguments += (i ? ", " : "") + std::to_string(i + 1);
    expected += static_cast<double>((i + 1) * (i + 1));
  }
  run(("CREATE FUNCTION TST.WIDE(" + parameters + ") RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL "
       "EXTERNAL NAME 'orxtestroutines!orxtest_wide'").c_str());
  run(("CREATE FUNCTION TST.WIDEINFO(" + parameters + ") RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL DBINFO "
       "EXTERNAL NAME 'orxtestroutines!orxtest_wide_dbinfo'").c_str());
  std::string withNull = "NULL" + arguments.substr(arguments.find(','));
  for (const char* name : {"TST.WIDE", "TST.WIDEINFO"}) {
    SCOPED_TRACE(name);
    std::string query = std::string("SELECT ") + name + "(" + arguments + ") FROM TST.T WHERE X = 1";
    std::vector<std::string> values = column(query.c_str());
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(std::stod(values[0]), expected);
    query = std::string("SELECT ") + name + "(" + withNull + ") FROM TST.T WHERE X = 1";
    EXPECT_EQ(column(query.c_str()), (std::vector<std::string>{"-"}));
  }
}

// Reals from a DOUBLE column reach an INTEGER parameter truncated toward zero, or are refused when they
// do not fit or are other than zero and would be cut to 0: COUNTER warns for 0 and fails for a negative
// input.
TEST_F(RoutineTest, RealsReachIntegerParametersTruncatedOrRefused) {
  run("CREATE TABLE TST.R (K INTEGER, V DOUBLE)");
  struct Case {
    const char* value;
    SQLRETURN rc;
    const char* sqlstate;
  } const cases[] = {{"2.5E0", SQL_NO_DATA_FOUND, "00000"},         {"-0.5E0", SQL_ERROR, "22003"},
                     {"-1.5E0", SQL_ERROR, "38T01"},               {"2147483647E0", SQL_NO_DATA_FOUND, "00000"},
                     {"2147483648E0", SQL_ERROR, "22003"},         {"-2147483649E0", SQL_ERROR, "22003"},
                     {"1E300", SQL_ERROR, "22003"},               {"0E0", SQL_SUCCESS_WITH_INFO, "01T01"},
                     {"-0E0", SQL_SUCCESS_WITH_INFO, "01T01"},     {"4.9E-324", SQL_ERROR, "22003"},
                     {"0.999E0", SQL_ERROR, "22003"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    size_t key = static_cast<size_t>(&c - cases);
    run(("INSERT INTO TST.R VALUES (" + std::to_string(key) + ", " + c.value + ")").c_str());
    std::string query = "SELECT TST.COUNTER('m', V) FROM TST.R WHERE K = " + std::to_string(key);
    EXPECT_EQ(drain(query.c_str()), c.rc) << last.state << " " << last.text;
    EXPECT_EQ(c.rc == SQL_NO_DATA_FOUND ? "00000" : last.state, c.sqlstate) << last.text;
  }
}

// Text reaches a VARCHAR(100) parameter up to its length and is refused past it; a routine called on
// null input gives a null number through its result indicator.
TEST_F(RoutineTest, TextUpToItsLengthAndNullResultsFromTheIndicator) {
  std::string fits = "SELECT TST.COUNTER('" + std::string(100, 'm') + "', X) FROM TST.T WHERE X = 1";
  EXPECT_EQ(column(fits.c_str()), (std::vector<std::string>{"1"}));
  std::string longer = "SELECT TST.COUNTER('" + std::string(101, 'm') + "', X) FROM TST.T WHERE X = 1";
  EXPECT_EQ(drain(longer.c_str()), SQL_ERROR);
  EXPECT_EQ(last.state, "22001") << last.text;
  run("CREATE FUNCTION TST.TWICEALWAYS(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL CALLED ON NULL INPUT "
      "EXTERNAL NAME 'orxtestroutines!orxtest_twice'");
  EXPECT_EQ(column("SELECT TST.TWICEALWAYS(CASE WHEN X = 2 THEN NULL ELSE X END) FROM TST.T ORDER BY X"),
            (std::vector<std::string>{"2", "-", "6", "8", "10"}));
  // A DOUBLE result that is infinite is out of range where the row is computed.
  for (const char* infinite : {"SELECT TST.TWICEALWAYS(1E308) FROM TST.T WHERE X = 1",
                               "SELECT TST.TWICEALWAYS(-1.5E308 + X) FROM TST.T WHERE X = 1"}) {
    EXPECT_EQ(drain(infinite), SQL_ERROR) << infinite;
    EXPECT_EQ(last.state, "22003") << last.text;
  }
}

} // namespace
} // namespace orx_test
