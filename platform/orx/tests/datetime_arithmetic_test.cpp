// Arithmetic of dates, times and timestamps on a real database file: labeled durations added to and
// subtracted from them (the end-of-month rule for months and years), decimal durations, and the
// difference of two values of one type as a decimal duration (DECIMAL(8,0) yyyymmdd, DECIMAL(6,0)
// hhmmss, DECIMAL(20,6) yyyymmddhhmmss.zzzzzz, computed field by field with borrows). Any other
// arithmetic with a datetime operand is refused with 42816, a datetime compared with a number with
// 42818, a datetime given to a function that computes on numbers (SUM, AVG, ROUND, ...) with 42815.
// Every expected value was computed offline by an independent reference (Python's datetime and
// decimal, with the field-by-field definition of a difference written out on its own).
#include "platform/orx/dialect.h"
#include "platform/orx/sql_functions.h"
#include "platform/orx/tests/dialect_fixture.h"

#include <cstdlib>

namespace orx::testing {
namespace {

class DatetimeArithmeticTest : public DialectDatabase {
 protected:
  void SetUp() override {
    DialectDatabase::SetUp();
    if (HasFatalFailure()) return;
    run("CREATE TABLE E (K INTEGER, D DATE, D2 DATE, T TIME, T2 TIME, TS TIMESTAMP, TS2 TIMESTAMP, N INTEGER, "
        "DD DECIMAL(8,0), TD DECIMAL(6,0), SD DECIMAL(20,6), C VARCHAR(30), RD DATE, RT TIME, RS TIMESTAMP, "
        "R8 DECIMAL(8,0), R6 DECIMAL(6,0), R2 DECIMAL(20,6), RI INTEGER, RB BIGINT, RV VARCHAR(30))");
    run("INSERT INTO E (K, D, D2, T, T2, TS, TS2, N, DD, TD, SD, C) VALUES (1, '2024-01-31', '2024-02-29', "
        "'23:30:00', '01:15:30', '2024-02-29 23:00:00', '2024-03-01-00.00.00', 3, 10102, 13015, "
        "10203040506.000007, '2023-12-31')");
    run("INSERT INTO E (K) VALUES (2)");
    run("INSERT INTO E (K, D, D2, T, T2, TS, TS2, N, DD, TD, SD, C) VALUES (3, '2023-01-31', '2024-03-31', "
        "'00.00.00', '24.00.00', '2000-02-29-12.00.00.5', '1999-12-31 23:59:59.999999', -1, -100, -10000, "
        "-1.000001, 'abc')");
    run("CREATE TABLE R (RD DATE, RT TIME, RS TIMESTAMP, R8 DECIMAL(8,0), R6 DECIMAL(6,0), R2 DECIMAL(20,6), "
        "RI INTEGER, RB BIGINT, RV VARCHAR(30))");
  }

  // The first value of the statement's first row ("<none>" without rows, "<null>" for NULL), or "!" and
  // the SQLSTATE it fails with; parameters bound in order (integers as integers).
  std::string outcome(const std::string& sql, const std::vector<std::string>& parameters = {}) {
    const auto bind = [&](sqlite3_stmt* stmt) {
      for (int p = 1; p <= sqlite3_bind_parameter_count(stmt) && p <= static_cast<int>(parameters.size()); ++p) {
        const std::string& v = parameters[static_cast<size_t>(p - 1)];
        char* end = nullptr;
        const long long n = std::strtoll(v.c_str(), &end, 10);
        if (!v.empty() && *end == '\0') sqlite3_bind_int64(stmt, p, n);
        else sqlite3_bind_text(stmt, p, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      }
    };
    return firstValue(sql, bind, "!", "!");
  }
};

struct DatetimeCase {
  const char* expression;
  int row;                          // the row of E it computes on (2: every operand column NULL)
  std::vector<std::string> params;  // bound to its markers
  const char* expected;             // the value, "!" and the SQLSTATE, or nullptr for NULL
  const char* type;                 // the type of its result as the catalog records it (nullptr: refused)
};

// The column of E and R that takes a result of type.
std::string resultColumn(const char* type) {
  const std::string t = type ? type : "TIMESTAMP";
  if (t == "DATE") return "RD";
  if (t == "TIME") return "RT";
  if (t == "TIMESTAMP") return "RS";
  if (t == "DECIMAL(8,0)") return "R8";
  if (t == "DECIMAL(6,0)") return "R6";
  if (t == "INTEGER") return "RI";
  if (t == "BIGINT") return "RB";
  if (t == "VARCHAR") return "RV";
  return "R2";
}

TEST_F(DatetimeArithmeticTest, ComputesAsTheDialectDefinesInEveryPlaceAnExpressionStands) {
  const std::vector<DatetimeCase> cases = {
      {"D + 1 MONTH", 1, {}, "2024-02-29", "DATE"},
      {"D + 1 MONTHS", 3, {}, "2023-02-28", "DATE"},
      {"D2 - 1 MONTH", 1, {}, "2024-01-29", "DATE"},
      {"D2 + 1 YEAR", 1, {}, "2025-02-28", "DATE"},
      {"D2 - 4 YEARS", 1, {}, "2020-02-29", "DATE"},
      {"D2 + 1 MONTH", 3, {}, "2024-04-30", "DATE"},
      {"D + 30 DAYS", 1, {}, "2024-03-01", "DATE"},
      {"D - 366 DAYS", 1, {}, "2023-01-30", "DATE"},
      {"1 DAY + D", 1, {}, "2024-02-01", "DATE"},
      {"D + (N) DAYS", 1, {}, "2024-02-03", "DATE"},
      {"D + N DAYS", 3, {}, "2023-01-30", "DATE"},
      {"D + (N * 2 + 1) DAYS", 1, {}, "2024-02-07", "DATE"},
      {"D + ? DAYS", 1, {"5"}, "2024-02-05", "DATE"},
      {"D + 1.9 DAYS", 1, {}, "2024-02-01", "DATE"},
      {"D + -1 DAY", 1, {}, "2024-01-30", "DATE"},
      {"D + 1 MONTH - 1 DAY", 3, {}, "2023-02-27", "DATE"},
      {"D - 1 DAY + 1 MONTH", 3, {}, "2023-02-28", "DATE"},
      {"D + DD", 1, {}, "2025-03-02", "DATE"},
      {"D - DD", 1, {}, "2022-12-29", "DATE"},
      {"D + DD", 3, {}, "2022-12-31", "DATE"},
      {"D + (D2 - D)", 1, {}, "2024-02-29", "DATE"},
      // Moved back (a negative duration added) from the days up, forward from the years down.
      {"DATE('2472-07-01') + CAST(-131 AS DECIMAL(8,0))", 1, {}, "2472-04-30", "DATE"},
      {"DATE('2024-01-30') - CAST(-101 AS DECIMAL(8,0))", 1, {}, "2024-03-01", "DATE"},
      {"TIMESTAMP('2024-01-30 00:00:00') - CAST(-101000000 AS DECIMAL(20,6))", 1, {}, "2024-03-01-00.00.00.000000", "TIMESTAMP"},
      {"TIMESTAMP('2024-03-31 00:00:00') + CAST(-101000000 AS DECIMAL(20,6))", 1, {}, "2024-02-29-00.00.00.000000", "TIMESTAMP"},
      {"D + 10000 YEARS", 1, {}, "!22008", "DATE"},
      {"D - 2024 YEARS", 1, {}, "!22008", "DATE"},
      {"D + 9999999999999999 DAYS", 1, {}, "!22003", "DATE"},
      {"D - D2", 1, {}, "-29", "DECIMAL(8,0)"},
      {"D2 - D", 1, {}, "29", "DECIMAL(8,0)"},
      {"D2 - D", 3, {}, "10200", "DECIMAL(8,0)"},
      {"DATE('2024-03-01') - DATE('2024-02-29')", 1, {}, "1", "DECIMAL(8,0)"},
      {"DATE('2023-03-01') - DATE('2023-02-28')", 1, {}, "1", "DECIMAL(8,0)"},
      {"D - D", 1, {}, "0", "DECIMAL(8,0)"},
      {"D - '2023-12-31'", 1, {}, "100", "DECIMAL(8,0)"},
      {"'2024-03-01' - D", 1, {}, "101", "DECIMAL(8,0)"},
      {"D - C", 1, {}, "100", "DECIMAL(8,0)"},
      {"D - C", 3, {}, "!22007", "DECIMAL(8,0)"},
      {"T + 1 HOUR", 1, {}, "00.30.00", "TIME"},
      {"T - 25 HOURS", 1, {}, "22.30.00", "TIME"},
      {"T + 45 MINUTES", 1, {}, "00.15.00", "TIME"},
      {"T - 86401 SECONDS", 1, {}, "23.29.59", "TIME"},
      {"T + TD", 1, {}, "01.00.15", "TIME"},
      {"T - TD", 3, {}, "01.00.00", "TIME"},
      {"T - T2", 1, {}, "221430", "DECIMAL(6,0)"},
      {"T2 - T", 1, {}, "-221430", "DECIMAL(6,0)"},
      {"T2 - T", 3, {}, "240000", "DECIMAL(6,0)"},
      {"T2 + 1 HOUR", 3, {}, "01.00.00", "TIME"},
      {"T2 - 0 SECONDS", 3, {}, "00.00.00", "TIME"},
      {"T2 + CAST(0 AS DECIMAL(6,0))", 3, {}, "00.00.00", "TIME"},
      {"TIME('01:00:00') - TIME('23:30:15')", 1, {}, "-223015", "DECIMAL(6,0)"},
      {"TS + 1 DAY + 2 HOURS", 1, {}, "2024-03-02-01.00.00.000000", "TIMESTAMP"},
      {"TS + 1 MONTH", 1, {}, "2024-03-29-23.00.00.000000", "TIMESTAMP"},
      {"TS + 1 YEAR", 1, {}, "2025-02-28-23.00.00.000000", "TIMESTAMP"},
      {"TS - 1 YEARS", 3, {}, "1999-02-28-12.00.00.500000", "TIMESTAMP"},
      {"TS + 90 MINUTES", 1, {}, "2024-03-01-00.30.00.000000", "TIMESTAMP"},
      {"TS + 1000000 SECONDS", 1, {}, "2024-03-12-12.46.40.000000", "TIMESTAMP"},
      {"TS + 500000 MICROSECONDS", 3, {}, "2000-02-29-12.00.01.000000", "TIMESTAMP"},
      {"TS - 500001 MICROSECONDS", 3, {}, "2000-02-29-11.59.59.999999", "TIMESTAMP"},
      {"TS2 + 1 MICROSECOND", 3, {}, "2000-01-01-00.00.00.000000", "TIMESTAMP"},
      {"TS - 36 HOURS", 1, {}, "2024-02-28-11.00.00.000000", "TIMESTAMP"},
      // Seconds keep their fraction to the microsecond; any other unit's number is cut to a whole one,
      // and a time has no fraction of a second.
      {"TS + 1.5 SECONDS", 1, {}, "2024-02-29-23.00.01.500000", "TIMESTAMP"},
      {"TS - 1.5 SECONDS", 1, {}, "2024-02-29-22.59.58.500000", "TIMESTAMP"},
      {"TS + 59.5 SECONDS", 3, {}, "2000-02-29-12.01.00.000000", "TIMESTAMP"},
      {"TS + 86399.9999999 SECONDS", 1, {}, "2024-03-01-22.59.59.999999", "TIMESTAMP"},
      {"TS + CAST(-0.25 AS DECIMAL(5,2)) SECONDS", 1, {}, "2024-02-29-22.59.59.750000", "TIMESTAMP"},
      {"TS + ? SECONDS", 1, {"1.25"}, "2024-02-29-23.00.01.250000", "TIMESTAMP"},
      {"TS + 1.9 MICROSECONDS", 3, {}, "2000-02-29-12.00.00.500001", "TIMESTAMP"},
      {"TS + 1.5 HOURS", 1, {}, "2024-03-01-00.00.00.000000", "TIMESTAMP"},
      {"T + 1.5 SECONDS", 1, {}, "23.30.01", "TIME"},
      {"TS + ? HOURS", 1, {"2"}, "2024-03-01-01.00.00.000000", "TIMESTAMP"},
      {"TS + DD", 1, {}, "2025-03-30-23.00.00.000000", "TIMESTAMP"},
      {"TS + TD", 1, {}, "2024-03-01-00.30.15.000000", "TIMESTAMP"},
      {"TS + SD", 1, {}, "2025-05-02-03.05.06.000007", "TIMESTAMP"},
      {"TS - SD", 1, {}, "2022-12-26-18.54.53.999993", "TIMESTAMP"},
      {"TS + SD", 3, {}, "2000-02-29-11.59.59.499999", "TIMESTAMP"},
      {"TS2 - TS", 1, {}, "10000.000000", "DECIMAL(20,6)"},
      {"TS - TS2", 1, {}, "-10000.000000", "DECIMAL(20,6)"},
      {"TS - TS2", 3, {}, "128120000.500001", "DECIMAL(20,6)"},
      {"TS - TIMESTAMP('2023-01-01 00:00:00')", 1, {}, "10128230000.000000", "DECIMAL(20,6)"},
      {"TIMESTAMP('2024-03-01 00:00:00') - TIMESTAMP('2024-02-29 23:00:00')", 1, {}, "10000.000000", "DECIMAL(20,6)"},
      {"TS - '2024-02-29 23:00:00.000001'", 1, {}, "-0.000001", "DECIMAL(20,6)"},
      {"TIMESTAMP('2024-02-29-24.00.00') + 1 DAY", 1, {}, "2024-03-02-00.00.00.000000", "TIMESTAMP"},
      {"TS + (TS2 - TS)", 1, {}, "2024-03-01-00.00.00.000000", "TIMESTAMP"},
      {"TS - CAST(? AS TIMESTAMP)", 1, {"2024-02-29 22:00:00"}, "10000.000000", "DECIMAL(20,6)"},
      {"TS + CAST(? AS INTEGER) DAYS", 1, {"2"}, "2024-03-02-23.00.00.000000", "TIMESTAMP"},
      // A cast takes the value the operation gives, whatever its target type.
      {"CAST(D - DATE('2000-01-01') AS INTEGER)", 1, {}, "240030", "INTEGER"},
      {"CAST(TS - TIMESTAMP('2000-01-01 00:00:00') AS BIGINT)", 1, {}, "240128230000", "BIGINT"},
      {"CAST(T2 - T AS INTEGER)", 1, {}, "-221430", "INTEGER"},
      {"CAST((D2 - D) AS INTEGER) + 1", 3, {}, "10201", "INTEGER"},
      {"CAST(D2 - D AS VARCHAR(20))", 3, {}, "10200", "VARCHAR"},
      {"CAST(TS2 - TS AS DECIMAL(20,6))", 3, {}, "-128120000.500001", "DECIMAL(20,6)"},
      {"CAST(TS2 - TS AS INTEGER)", 2, {}, nullptr, "INTEGER"},
      {"CAST(D + 1 DAY AS DATE)", 1, {}, "2024-02-01", "DATE"},
      {"CAST(TS + 1 MONTH AS TIMESTAMP)", 1, {}, "2024-03-29-23.00.00.000000", "TIMESTAMP"},
      {"CAST(T + 1 HOUR AS TIME)", 1, {}, "00.30.00", "TIME"},
      {"CAST(D + 1 MONTH AS VARCHAR(10))", 1, {}, "2024-02-29", "VARCHAR"},
      {"CAST(D + 1 AS DATE)", 1, {}, "!42816", nullptr},
      {"D + 1 DAY", 2, {}, nullptr, "DATE"},
      {"TS + (N) DAYS", 1, {}, "2024-03-03-23.00.00.000000", "TIMESTAMP"},
      {"TS + N DAYS", 2, {}, nullptr, "TIMESTAMP"},
      {"D2 - D", 2, {}, nullptr, "DECIMAL(8,0)"},
      {"TS2 - TS", 2, {}, nullptr, "DECIMAL(20,6)"},
      {"CAST(NULL AS DATE) + 1 DAY", 1, {}, nullptr, "DATE"},
      {"TS + CAST(NULL AS INTEGER) HOURS", 1, {}, nullptr, "TIMESTAMP"},
      {"DATE('2024-02-29') + 1", 1, {}, "!42816", nullptr},
      {"D + N", 1, {}, "!42816", nullptr},
      {"D + 1 HOUR", 1, {}, "!42816", nullptr},
      {"D + 1 MICROSECOND", 1, {}, "!42816", nullptr},
      {"D * 2", 1, {}, "!42816", nullptr},
      {"D + D2", 1, {}, "!42816", nullptr},
      {"D - T", 1, {}, "!42816", nullptr},
      {"D + TD", 1, {}, "!42816", nullptr},
      {"D + SD", 1, {}, "!42816", nullptr},
      {"- D", 1, {}, "!42816", nullptr},
      {"D + '1'", 1, {}, "!42816", nullptr},
      {"D + ?", 1, {}, "!42816", nullptr},
      {"T + 1 DAY", 1, {}, "!42816", nullptr},
      {"T + 1 MICROSECOND", 1, {}, "!42816", nullptr},
      {"T + DD", 1, {}, "!42816", nullptr},
      {"T - TS", 1, {}, "!42816", nullptr},
      {"TS * 2", 1, {}, "!42816", nullptr},
      {"TS / 2", 1, {}, "!42816", nullptr},
      {"TS + 1", 1, {}, "!42816", nullptr},
      {"TS - D", 1, {}, "!42816", nullptr},
      {"TS + TS2", 1, {}, "!42816", nullptr},
      {"1 DAY - D", 1, {}, "!42816", nullptr},
      {"1 DAY + 2 DAYS", 1, {}, "!42816", nullptr},
      {"TS + NULL", 1, {}, "!42816", nullptr},
      {"'2024-01-01' + 1 DAY", 1, {}, "!42816", nullptr},
      {"TS + 'x' DAYS", 1, {}, "!42816", nullptr},
      {"TS + D DAYS", 1, {}, "!42816", nullptr},
      {"N + 1 DAY", 1, {}, "!42816", nullptr},
      {"TS - ?", 1, {}, "!42816", nullptr},
      // TIMESTAMP of a date and a time of day; the parts of a time; DATE of a number of days.
      {"TIMESTAMP(D, T)", 1, {}, "2024-01-31-23.30.00.000000", "TIMESTAMP"},
      {"TIMESTAMP(D, T2)", 3, {}, "2023-02-01-00.00.00.000000", "TIMESTAMP"},
      {"TIMESTAMP('2024-02-29', '13:45:06')", 1, {}, "2024-02-29-13.45.06.000000", "TIMESTAMP"},
      {"TIMESTAMP(D, '08.15.00') + 1 HOUR", 1, {}, "2024-01-31-09.15.00.000000", "TIMESTAMP"},
      {"TIMESTAMP(D, T)", 2, {}, nullptr, "TIMESTAMP"},
      {"TIMESTAMP(D, C)", 1, {}, "!22007", "TIMESTAMP"},
      {"TIMESTAMP(D, N)", 1, {}, "!22007", "TIMESTAMP"},
      {"TIMESTAMP('2024-02-30', T)", 1, {}, "!22008", "TIMESTAMP"},
      {"HOUR(TS)", 1, {}, "23", "INTEGER"},
      {"MINUTE(T)", 1, {}, "30", "INTEGER"},
      {"SECOND(TS2)", 3, {}, "59", "INTEGER"},
      {"HOUR(D)", 1, {}, "!42815", nullptr},
      {"MINUTE(DATE('2024-01-01'))", 1, {}, "!42815", nullptr},
      {"SECOND(CURRENT DATE)", 1, {}, "!42815", nullptr},
      {"HOUR(C)", 1, {}, "!22007", "INTEGER"},
      {"DATE(738960)", 1, {}, "2024-03-15", "DATE"},
      {"DATE(1)", 1, {}, "0001-01-01", "DATE"},
      {"DATE(3652059)", 1, {}, "9999-12-31", "DATE"},
      {"DATE(N)", 1, {}, "0001-01-03", "DATE"},
      {"DATE(DAYS(D))", 3, {}, "2023-01-31", "DATE"},
      {"DATE(DD)", 1, {}, "0028-08-28", "DATE"},
      {"DATE(CAST(738960.75 AS DECIMAL(9,2)))", 1, {}, "2024-03-15", "DATE"},
      {"DATE(DD)", 3, {}, "!22008", "DATE"},
      {"DATE(SD)", 1, {}, "!22008", "DATE"},
      {"DATE(0)", 1, {}, "!22008", "DATE"},
      {"DATE(3652060)", 1, {}, "!22008", "DATE"},
      {"TIME(N)", 1, {}, "!22007", "TIME"},
      // A duration among numbers is compared by its value.
      {"MIN(D2 - D, CAST(999 AS SMALLINT))", 1, {}, "29", "DECIMAL(8,0)"},
      {"MAX(T - T2, CAST(-5 AS SMALLINT))", 3, {}, "-5", "DECIMAL(6,0)"},
      {"MIN(D2 - D, ?)", 1, {"999"}, "29", "DECIMAL(8,0)"},
      // A marker among datetimes takes their type: a text bound to it is read in any spelling.
      {"COALESCE(?, TS)", 1, {"2024-03-01 08:00:00"}, "2024-03-01-08.00.00.000000", "TIMESTAMP"},
      {"CASE WHEN K = 1 THEN ? ELSE D END", 1, {"2024-03-01-00.00.00"}, "2024-03-01", "DATE"},
      // A function that computes on numbers takes no datetime.
      {"SUM(D)", 1, {}, "!42815", nullptr},
      {"AVG(T)", 1, {}, "!42815", nullptr},
      {"SUM(TS + 1 DAY)", 1, {}, "!42815", nullptr},
      {"ROUND(TS)", 1, {}, "!42815", nullptr},
      {"ABS(D)", 1, {}, "!42815", nullptr},
      {"MOD(D, 2)", 1, {}, "!42815", nullptr},
      {"SQRT(T)", 1, {}, "!42815", nullptr},
      // Values that stand together have a common type: a datetime beside a number (a decimal duration
      // too) has none. A text beside a datetime is read as one, and a NULL goes with anything.
      {"COALESCE(D, N)", 1, {}, "!42815", nullptr},
      {"VALUE(TS, 1)", 1, {}, "!42815", nullptr},
      {"COALESCE(T, T2 - T)", 1, {}, "!42815", nullptr},
      {"COALESCE(NULL, D2 - D, D)", 1, {}, "!42815", nullptr},
      {"MAX(D, N)", 1, {}, "!42815", nullptr},
      {"MIN(TS, SD)", 1, {}, "!42815", nullptr},
      {"CASE WHEN K = 1 THEN N ELSE D END", 1, {}, "!42804", nullptr},
      {"CASE WHEN K = 1 THEN T ELSE 0.5 END", 1, {}, "!42804", nullptr},
      {"CASE K WHEN 3 THEN D2 - D ELSE D END", 1, {}, "!42804", nullptr},
      // Nor have a DATE, a TIME and a TIMESTAMP with one another.
      {"CASE WHEN K = 1 THEN T ELSE D END", 1, {}, "!42804", nullptr},
      {"CASE WHEN K = 1 THEN D ELSE TS END", 1, {}, "!42804", nullptr},
      {"COALESCE(D, TS)", 1, {}, "!42815", nullptr},
      {"VALUE(T, TS)", 1, {}, "!42815", nullptr},
      {"MAX(D, T)", 1, {}, "!42815", nullptr},
      {"MIN(NULL, TS, D)", 1, {}, "!42815", nullptr},
      {"COALESCE(D, '2024-03-01')", 2, {}, "2024-03-01", "DATE"},
      // The scalar MIN and MAX of a datetime and texts: the texts read as that datetime, as in COALESCE,
      // compared and given as one (hour 24 is the next midnight).
      {"MAX(TS, '2024-02-29 24:00:00')", 1, {}, "2024-03-01-00.00.00.000000", "TIMESTAMP"},
      {"MIN(TS, '2024-02-29-23.30.00')", 1, {}, "2024-02-29-23.00.00.000000", "TIMESTAMP"},
      {"MIN('2024-02-29 22:30:00', TS)", 1, {}, "2024-02-29-22.30.00.000000", "TIMESTAMP"},
      {"MAX(TS, '2024-02-29 24:00:00') + 1 SECOND", 1, {}, "2024-03-01-00.00.01.000000", "TIMESTAMP"},
      {"MAX(D, '2024-03-01')", 1, {}, "2024-03-01", "DATE"},
      {"MAX(D, '2024-03-01') + 1 DAY", 1, {}, "2024-03-02", "DATE"},
      {"MAX(D, '2024-03-01')", 2, {}, nullptr, "DATE"},
      {"MAX(T, '24:00:00')", 1, {}, "24.00.00", "TIME"},
      {"MIN(T, '12:00:00', T2)", 1, {}, "01.15.30", "TIME"},
      {"COALESCE(NULL, TS)", 1, {}, "2024-02-29-23.00.00.000000", "TIMESTAMP"},
      {"CASE WHEN K = 1 THEN T ELSE NULL END", 1, {}, "23.30.00", "TIME"},
      {"CASE WHEN K = 1 THEN '12:00:00' ELSE T END", 1, {}, "12.00.00", "TIME"},
      // A labeled duration in an expression whose types cannot be told is not left to SQLite (this CASE
      // is refused for its results first).
      {"D + (CASE WHEN N > 0 THEN 1 ELSE D END) DAYS", 1, {}, "!42804", nullptr},
      {"D + (CASE WHEN N > 0 THEN 1 ELSE REPEAT(C, 2) END) DAYS", 1, {}, "!42816", nullptr},
      // A number given to a string function is its text, which beside a number is read as one.
      {"D + (CASE WHEN N > 0 THEN 1 ELSE UPPER(N) END) DAYS", 1, {}, "2024-02-01", "DATE"},
  };
  for (const DatetimeCase& c : cases) {
    SCOPED_TRACE(c.expression + std::string(" on row ") + std::to_string(c.row));
    const std::string row = std::to_string(c.row);
    const std::string expected = c.expected ? c.expected : "<null>";
    const bool refused = expected[0] == '!';
    const std::string from = " FROM E WHERE K = " + row;
    const std::string column = resultColumn(c.type);
    // The select list.
    EXPECT_EQ(outcome("SELECT " + std::string(c.expression) + from, c.params), expected);
    // A condition: the value compares equal to itself written as a literal of its type.
    std::string condition = std::string(c.expression) + " IS NULL";
    if (refused) condition = std::string(c.expression) + " IS NOT NULL";
    else if (c.expected && std::string(c.type).compare(0, 7, "DECIMAL") == 0) condition = std::string(c.expression) + " = " + expected;
    else if (c.expected) condition = std::string(c.expression) + " = '" + expected + "'";
    EXPECT_EQ(outcome("SELECT K" + from + " AND " + condition, c.params), refused ? expected : row);
    // INSERT ... SELECT into a column of the result's type.
    outcome("DELETE FROM R");
    const std::string inserted =
        outcome("INSERT INTO R (" + column + ") SELECT " + std::string(c.expression) + from, c.params);
    EXPECT_EQ(refused ? inserted : outcome("SELECT " + column + " FROM R"), expected);
    // UPDATE ... SET of such a column.
    const std::string updated = outcome("UPDATE E SET " + column + " = " + std::string(c.expression) + " WHERE K = " + row, c.params);
    EXPECT_EQ(refused ? updated : outcome("SELECT " + column + from), expected);
    outcome("UPDATE E SET " + column + " = NULL");
    // A view column, with its type in the catalog (a view takes no markers).
    if (!c.params.empty()) continue;
    const std::string created = outcome("CREATE VIEW V AS SELECT " + std::string(c.expression) + " AS X" + from);
    if (created != "<none>") {
      EXPECT_EQ(created, expected);
      EXPECT_EQ(c.type, nullptr);
      continue;
    }
    EXPECT_EQ(outcome("SELECT X FROM V"), expected);
    const Rows type = run("SELECT TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = 'V'");
    ASSERT_EQ(type.size(), 1u);
    const std::string typeName =
        type[0][0] == "DECIMAL" ? "DECIMAL(" + type[0][1] + "," + type[0][2] + ")" : type[0][0];
    EXPECT_EQ(typeName, c.type ? c.type : "<refused>");
    run("DROP VIEW V");
  }
}

// The number of a labeled duration is the same whether it is written in the statement, bound as a text
// or bound as a double: a double is taken as a DECIMAL takes it, by its shortest digits, and then cut as
// the literal is. Expected values: Python's datetime with the number cut toward zero (to the microsecond
// for SECONDS of a timestamp); 999999999999999.5 is exact in binary and keeps its 15 whole digits.
TEST_F(DatetimeArithmeticTest, ADurationNumberIsTheSameWrittenBoundAsTextOrBoundAsADouble) {
  const struct {
    const char* expression;  // on row 1; its "?" is the number
    const char* number;      // its digits, exactly as a double's shortest digits write it
    const char* expected;    // the value or "!" and the SQLSTATE
  } cases[] = {
      {"TS - 999 SECONDS + ? MICROSECONDS", "999999999999999.5", "2055-11-08-00.30.00.999999"},
      {"TS - 999 SECONDS + ? MICROSECONDS", "-999999999999999.5", "1992-06-22-20.56.41.000001"},
      {"TS + ? SECONDS", "999999999999999.5", "!22008"},
      {"TS + ? SECONDS", "-999999999999999.5", "!22008"},
      {"TS + ? SECONDS", "0.30000000000000004", "2024-02-29-23.00.00.300000"},
      {"D + ? DAYS", "2.9999999999999996", "2024-02-02"},
      {"D + ? DAYS", "999999999999999.5", "!22008"},
      {"D + ? DAYS", "1e16", "!22003"},
  };
  for (const auto& c : cases) {
    const std::string sql = std::string("SELECT ") + c.expression + " FROM E WHERE K = 1";
    std::string literal = sql;
    literal.replace(literal.find('?'), 1, std::string("(") + c.number + ")");
    EXPECT_EQ(outcome(literal), c.expected) << literal;
    EXPECT_EQ(outcome(sql, {c.number}), c.expected) << sql << " with the text " << c.number;
    const double number = std::strtod(c.number, nullptr);
    const auto bindDouble = [&](sqlite3_stmt* stmt) { sqlite3_bind_double(stmt, 1, number); };
    EXPECT_EQ(firstValue(sql, bindDouble, "!", "!"), c.expected) << sql << " with the double " << c.number;
  }
}

TEST_F(DatetimeArithmeticTest, ComparesDurationsAsNumbersAndRefusesADatetimeBesideANumber) {
  struct Condition {
    const char* condition;
    const char* expected;  // the keys of the rows it finds, or "!" and the SQLSTATE
  };
  const std::vector<Condition> cases = {
      {"TS > 2023", "!42818"},
      {"2023 < TS", "!42818"},
      {"D = 20240131", "!42818"},
      {"T BETWEEN 0 AND 10", "!42818"},
      {"TS IN (1, 2)", "!42818"},
      {"TS + 1 DAY > 20240301", "!42818"},
      // Against the values of a subquery or of VALUES rows: numbers, a DECIMAL, a decimal duration.
      {"D IN (SELECT N FROM E)", "!42818"},
      {"D NOT IN (SELECT N FROM E)", "!42818"},
      {"D IN (VALUES 20240131)", "!42818"},
      {"TS IN (SELECT K FROM E)", "!42818"},
      {"T NOT IN (SELECT SD FROM E)", "!42818"},
      {"D IN (SELECT D2 - D FROM E)", "!42818"},
      {"N IN (SELECT D FROM E)", "!42818"},
      {"D IN (SELECT D2 - 29 DAYS FROM E)", "1"},
      // Rows compare pair by pair, each pair as two values do: a datetime beside a number is refused, a
      // text beside a number is read as a number (22018 when it is none).
      {"(D, K) = (20240131, 1)", "!42818"},
      {"(K, D) > (0, 5)", "!42818"},
      {"(D, K) IN ((20240131, 1), (5, 3))", "!42818"},
      {"(K, D) IN (SELECT K, N FROM E)", "!42818"},
      {"(N, D) NOT IN (VALUES (3, 20240131))", "!42818"},
      {"(K, D) = (SELECT K, N FROM E WHERE K = 1)", "!42818"},
      {"(K, N) = (1, 'abc')", "!22018"},
      {"(K, N) IN (VALUES (1, 'abc'))", "!22018"},
      {"(K, N * 1) = (1, '3')", "1"},
      {"(K, N * 1) <> (1, '3')", "2,3"},
      {"(K, N * 1) > (1, '2')", "1,2,3"},
      {"(D, K) BETWEEN (5, 0) AND (6, 9)", "!42818"},
      {"(K, N * 1) BETWEEN (1, '2') AND (1, '4')", "1"},
      {"(K, N * 1) IN ((1, '3'), (3, '-1'))", "1,3"},
      {"(K, N * 1) IN (SELECT 3, '-1' FROM E)", "3"},
      {"(K, N * 1) IN (VALUES (1, '3'))", "1"},
      {"N * 1 IN (VALUES '-1')", "3"},
      {"(K, D) = (1, '2024-01-31')", "1"},
      {"TS > 1 DAY", "!42816"},
      {"D2 - D > 28", "1,3"},
      {"D2 - D = 29", "1"},
      {"TS2 - TS < 0", "3"},
      {"T2 - T BETWEEN 220000 AND 240000", "3"},
      {"TS + 1 HOUR = TS2", "1"},
      {"TS + 1 DAY > '2024-03-01 12:00:00'", "1"},
      {"D + 1 MONTH = '2024-02-29'", "1"},
      {"CURRENT DATE - 7 DAYS < CURRENT DATE", "1,2,3"},
  };
  for (const Condition& c : cases) {
    SCOPED_TRACE(c.condition);
    std::string keys;
    const Translation t = translate(db_, session_, ("SELECT K FROM E WHERE " + std::string(c.condition) + " ORDER BY K").c_str(), -1);
    if (!t.ok) {
      keys = "!" + t.sqlstate;
    } else {
      for (const auto& r : run("SELECT K FROM E WHERE " + std::string(c.condition) + " ORDER BY K")) {
        keys += (keys.empty() ? "" : ",") + r[0];
      }
    }
    EXPECT_EQ(keys, c.expected);
    // The same condition of an UPDATE and a DELETE, and standing as a value: in a select list, a view
    // column and an INSERT ... SELECT.
    const std::string condition = c.condition;
    if (c.expected[0] == '!') {
      EXPECT_EQ(outcome("UPDATE E SET N = 0 WHERE " + condition), c.expected);
      EXPECT_EQ(outcome("DELETE FROM E WHERE " + condition), c.expected);
      EXPECT_EQ(outcome("SELECT " + condition + " FROM E"), c.expected);
      EXPECT_EQ(outcome("CREATE VIEW B AS SELECT K, " + condition + " AS B FROM E"), c.expected);
      EXPECT_EQ(outcome("INSERT INTO R (RI) SELECT " + condition + " FROM E"), c.expected);
      continue;
    }
    std::string listed;
    for (const auto& r : run("SELECT K FROM (SELECT K, " + condition + " AS B FROM E) AS Q WHERE B = 1 ORDER BY K")) {
      listed += (listed.empty() ? "" : ",") + r[0];
    }
    EXPECT_EQ(listed, c.expected);
  }
}

// A column of a compound query (or of VALUES rows) holds values of one type: a datetime in one part and
// a number (a decimal duration too) in another have none, and are refused with 42825 wherever the query
// stands. A text beside a datetime is read as one; a NULL goes with anything.
TEST_F(DatetimeArithmeticTest, RefusesADatetimeBesideANumberInOneColumnOfACompound) {
  struct Query {
    std::string sql;
    const char* expected;  // the first value, or "!" and the SQLSTATE
  };
  const std::vector<Query> cases = {
      {"SELECT D FROM E UNION SELECT N FROM E", "!42825"},
      {"SELECT N FROM E UNION ALL SELECT TS FROM E", "!42825"},
      {"SELECT T FROM E EXCEPT SELECT T2 - T FROM E", "!42825"},
      {"SELECT D2 - D FROM E INTERSECT SELECT D FROM E", "!42825"},
      {"SELECT RD, RI FROM R UNION SELECT * FROM (SELECT K, D FROM E) AS Q", "!42825"},
      {"SELECT D FROM E UNION VALUES 20240131", "!42825"},
      {"VALUES (DATE('2024-01-31')), (1)", "!42825"},
      {"SELECT COUNT(*) FROM (SELECT D FROM E UNION ALL SELECT N FROM E) AS Q", "!42825"},
      {"SELECT K FROM E WHERE D IN (SELECT D FROM E UNION SELECT N FROM E)", "!42825"},
      {"INSERT INTO R (RV) SELECT D FROM E UNION SELECT N FROM E", "!42825"},
      {"CREATE VIEW U AS SELECT D FROM E UNION SELECT N FROM E", "!42825"},
      {"SELECT D FROM E UNION SELECT T FROM E", "!42825"},
      {"SELECT TS FROM E UNION ALL SELECT D FROM E", "!42825"},
      {"VALUES (DATE('2024-01-31')), (TIME('10:00:00'))", "!42825"},
      {"INSERT INTO R (RD) SELECT D FROM E UNION SELECT TS FROM E", "!42825"},
      {"SELECT MAX(X) FROM (SELECT D AS X FROM E UNION SELECT '2025-01-01' FROM E UNION SELECT NULL FROM E) AS Q",
       "2025-01-01"},
      {"SELECT MIN(X) FROM (SELECT TS AS X FROM E UNION ALL VALUES ('2000-01-01 00:00:00')) AS Q",
       "2000-01-01-00.00.00.000000"},
  };
  for (const Query& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(outcome(c.sql), c.expected);
  }
}

// A value of a type its column never takes (a number or a decimal duration to a datetime, a datetime to
// a number, a DATE or a TIME to a column of another datetime type) is refused with 42821 when the
// statement is prepared, whether or not a row qualifies, and nothing is stored. A timestamp gives a DATE
// column its date and a TIME column its time of day. A text to a datetime is read as one value by value
// (22007 for one that is none); a NULL and a parameter marker go anywhere.
TEST_F(DatetimeArithmeticTest, RefusesAnAssignmentOfAnIncompatibleTypeWhenPrepared) {
  struct Assignment {
    const char* statement;
    std::vector<std::string> params;
    const char* expected;  // "<none>" when it runs, else "!" and the SQLSTATE
  };
  const std::vector<Assignment> cases = {
      {"INSERT INTO R (RD) VALUES (20240229)", {}, "!42821"},
      {"INSERT INTO R (RD, RI) VALUES ('2024-02-29', 1), (20240229, 2)", {}, "!42821"},
      {"INSERT INTO R (RD) VALUES (CURRENT TIME)", {}, "!42821"},
      {"INSERT INTO R (RT) VALUES (1.5)", {}, "!42821"},
      {"INSERT INTO R (RI) VALUES (DATE('2024-02-29'))", {}, "!42821"},
      {"INSERT INTO R (R2) SELECT D FROM E WHERE 1 = 0", {}, "!42821"},
      {"INSERT INTO R (RI) SELECT TS FROM E", {}, "!42821"},
      {"INSERT INTO R (RD) SELECT D2 - D FROM E", {}, "!42821"},
      {"INSERT INTO R (RS) SELECT D FROM E", {}, "!42821"},
      {"INSERT INTO R (RT) SELECT D FROM E WHERE K = 1", {}, "!42821"},
      {"INSERT INTO R (RS) VALUES (CURRENT TIME)", {}, "!42821"},
      {"INSERT INTO R SELECT T, D, TS, DD, TD, SD, N, N, C FROM E", {}, "!42821"},
      {"UPDATE E SET D = 5", {}, "!42821"},
      {"UPDATE E SET D = 5 WHERE K = 99", {}, "!42821"},
      {"UPDATE E SET N = TS", {}, "!42821"},
      {"UPDATE E SET DD = D2 + 1 DAY WHERE K = 1", {}, "!42821"},
      {"UPDATE E SET (N, D) = (1, T)", {}, "!42821"},
      {"UPDATE E SET (N, D) = (SELECT 1, N FROM E WHERE K = 1)", {}, "!42821"},
      {"UPDATE E X SET D2 = X.DD", {}, "!42821"},
      // Assignable values.
      {"INSERT INTO R SELECT D, T, TS, DD, TD, SD, N, N, C FROM E", {}, "<none>"},
      {"INSERT INTO R (RD, RT, RS) VALUES ('2024-02-29', '10:00:00', '2024-02-29 10:00:00')", {}, "<none>"},
      {"INSERT INTO R (RD) SELECT D FROM E UNION SELECT D2 + 1 DAY FROM E", {}, "<none>"},
      {"INSERT INTO R (RV, R8) SELECT D, D2 - D FROM E", {}, "<none>"},
      {"INSERT INTO R (RD, RI) VALUES (NULL, NULL)", {}, "<none>"},
      {"INSERT INTO R (RD, RT) SELECT TS, TS FROM E WHERE K = 1", {}, "<none>"},
      {"INSERT INTO R (RD) VALUES (?)", {"2024-02-29"}, "<none>"},
      {"UPDATE E SET D = D2 + 1 DAY, N = N + 1, T = '12.00.00' WHERE K = 1", {}, "<none>"},
      {"UPDATE E SET (D, TS) = (SELECT D2, TS2 FROM E WHERE K = 1)", {}, "<none>"},
      // A text is read as a datetime value by value.
      {"INSERT INTO R (RD) VALUES ('abc')", {}, "!22007"},
      {"INSERT INTO R (RD) SELECT C FROM E WHERE K = 3", {}, "!22007"},
      {"INSERT INTO R (RD) SELECT C FROM E WHERE 1 = 0", {}, "<none>"},
      // A NULL part of a compound takes the other parts' type.
      {"INSERT INTO R (RI, R8) SELECT K, D FROM E WHERE 1 = 0 UNION SELECT K, NULL FROM E WHERE 1 = 0", {}, "!42821"},
      {"INSERT INTO R (R8) SELECT NULL FROM E UNION ALL SELECT (D) FROM E", {}, "!42821"},
      {"INSERT INTO R (R8) SELECT (NULL) FROM E EXCEPT SELECT D FROM E WHERE 1 = 0", {}, "!42821"},
      {"INSERT INTO R (RD) SELECT D FROM E UNION SELECT NULL FROM E", {}, "<none>"},
      // A view's column the dialect could not type is checked value by value; a real BLOB is refused.
      {"INSERT INTO R (RD) SELECT X FROM GUESSED WHERE K = 1", {}, "<none>"},
      {"INSERT INTO R (RD) SELECT X FROM GUESSED WHERE K = 3 AND 1 = 0", {}, "<none>"},
      {"INSERT INTO R (RD) SELECT B FROM GUESSED WHERE 1 = 0", {}, "!42821"},
      {"INSERT INTO R (R8) SELECT B FROM GUESSED WHERE 1 = 0", {}, "!42821"},
  };
  run("CREATE VIEW GUESSED AS SELECT K, IFNULL(D, D2) AS X, CAST(C AS BLOB) AS B FROM E");
  for (const Assignment& c : cases) {
    SCOPED_TRACE(c.statement);
    outcome("DELETE FROM R");
    const std::string before = outcome("SELECT COUNT(*) FROM E WHERE D = '2024-01-31' AND N = 3");
    EXPECT_EQ(outcome(c.statement, c.params), c.expected);
    if (c.expected[0] == '!') {
      EXPECT_EQ(outcome("SELECT COUNT(*) FROM R"), "0");
      EXPECT_EQ(outcome("SELECT COUNT(*) FROM E WHERE D = '2024-01-31' AND N = 3"), before);
    }
  }
}

// The sum of timestamp differences is the exact sum of their DECIMAL(20,6) durations; days and seconds
// come from DAYS and MIDNIGHT_SECONDS.
TEST_F(DatetimeArithmeticTest, SumsDurationsExactly) {
  run("CREATE TABLE TRIPS (ID INTEGER, PICKUP TIMESTAMP, DROPOFF TIMESTAMP)");
  run("INSERT INTO TRIPS VALUES (1, '2024-02-29-23.50.00', '2024-03-01-00.10.30'), "
      "(2, '2024-01-31-10.00.00.25', '2024-01-31-10.45.10'), "
      "(3, '2023-12-31-23.59.59.999999', '2024-01-01-00.00.00.000001'), "
      "(4, '2024-03-10-08.00.00', '2024-03-10-07.30.00'), (5, NULL, '2024-03-10-07.30.00')");
  EXPECT_EQ(run("SELECT SUM(DROPOFF - PICKUP) FROM TRIPS"), Rows{{"3539.750002"}});
  // The same through a cast, and a cast compared by its value.
  EXPECT_EQ(run("SELECT SUM(CAST(DROPOFF - PICKUP AS DECIMAL(20,6))) FROM TRIPS"), Rows{{"3539.750002"}});
  EXPECT_EQ(run("SELECT ID FROM TRIPS WHERE CAST(DROPOFF - PICKUP AS DECIMAL(20,6)) > 600 ORDER BY ID"),
            (Rows{{"1"}, {"2"}}));
  run("CREATE VIEW DUR AS SELECT ID, DROPOFF - PICKUP AS D, "
      "(CAST(DAYS(DROPOFF) AS BIGINT) - DAYS(PICKUP)) * 86400 + MIDNIGHT_SECONDS(DROPOFF) - MIDNIGHT_SECONDS(PICKUP) AS SECS, "
      "DAYS(DROPOFF) - DAYS(PICKUP) AS DAYS FROM TRIPS");
  EXPECT_EQ(run("SELECT SUM(D), SUM(SECS), SUM(DAYS) FROM DUR"), (Rows{{"3539.750002", "2141", "2"}}));
  EXPECT_EQ(run("SELECT ID, SECS FROM DUR WHERE ID < 5 ORDER BY ID"),
            (Rows{{"1", "1230"}, {"2", "2710"}, {"3", "1"}, {"4", "-1800"}}));
  // Seconds are counted in BIGINT: a century of them is beyond an INTEGER.
  const std::string century = "FROM TRIPS WHERE ID = 1";
  EXPECT_EQ(outcome("SELECT (CAST(DAYS(TIMESTAMP('2100-01-01 01:00:00')) AS BIGINT) - DAYS(TIMESTAMP('2000-01-01 "
                    "00:00:00'))) * 86400 + MIDNIGHT_SECONDS(TIMESTAMP('2100-01-01 01:00:00')) " + century),
            "3155763600");
  EXPECT_EQ(outcome("SELECT (DAYS(TIMESTAMP('2100-01-01 01:00:00')) - DAYS(TIMESTAMP('2000-01-01 00:00:00'))) * 86400 " +
                    century),
            "!22003");
  // A sum of timestamps themselves means nothing, also through a view.
  run("CREATE VIEW P AS SELECT PICKUP FROM TRIPS");
  EXPECT_EQ(outcome("SELECT SUM(PICKUP) FROM P"), "!42815");
  EXPECT_EQ(outcome("SELECT ID FROM TRIPS GROUP BY ID HAVING AVG(DROPOFF) > 0"), "!42815");
  run("CREATE VIEW TOTAL AS SELECT SUM(DROPOFF - PICKUP) AS S FROM TRIPS");
  EXPECT_EQ(run("SELECT TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = 'TOTAL'"),
            (Rows{{"DECIMAL", "31", "6"}}));
}

// A clock that moves one second at every read: any second reading within one statement execution shows.
long long registerClockReads = 0;
timespec tickingRegisterClock() {
  timespec ts{};
  ts.tv_sec = 1718452800 + registerClockReads++;  // 2024-06-15 12:00:00 UTC on
  return ts;
}

// CURRENT DATE, TIME and TIMESTAMP have one value per statement execution: in every reference and every
// row, in a DEFAULT, in a statement stepped in turn with another; the next execution reads the clock again.
TEST_F(DatetimeArithmeticTest, SpecialRegistersHaveOneValuePerStatementExecution) {
  struct ClockGuard {
    ClockGuard() { setRealtimeClock(tickingRegisterClock); }
    ~ClockGuard() { setRealtimeClock(nullptr); }
  } guard;
  run("CREATE TABLE M (I INTEGER)");
  run("INSERT INTO M VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
  run("CREATE TABLE MANY (I INTEGER, AT TIMESTAMP DEFAULT CURRENT TIMESTAMP)");
  run("INSERT INTO MANY (I) SELECT A.I FROM M A, M B, M C");
  EXPECT_EQ(run("SELECT COUNT(*), COUNT(DISTINCT AT) FROM MANY"), (Rows{{"1000", "1"}}));
  EXPECT_EQ(run("VALUES CURRENT TIMESTAMP - CURRENT TIMESTAMP"), Rows{{"0.000000"}});
  EXPECT_EQ(run("SELECT COUNT(DISTINCT CURRENT TIMESTAMP), MAX(CURRENT TIMESTAMP) - MIN(CURRENT TIMESTAMP) FROM MANY"),
            (Rows{{"1", "0.000000"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM MANY WHERE CURRENT TIMESTAMP <> CURRENT TIMESTAMP OR "
                "DATE(CURRENT TIMESTAMP) <> CURRENT DATE OR TIME(CURRENT TIMESTAMP) <> CURRENT TIME"),
            Rows{{"0"}});
  // Executed again, the statement reads the clock again; stepped in turn with another statement, it
  // keeps its instant.
  const Translation t = translate(db_, session_, "SELECT CURRENT TIMESTAMP FROM M", -1);
  ASSERT_TRUE(t.ok);
  ASSERT_EQ(t.statements.size(), 1u);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, t.statements[0].c_str(), -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const std::string first = row(stmt)[0];
  EXPECT_EQ(run("VALUES CURRENT TIMESTAMP = CURRENT TIMESTAMP"), Rows{{"1"}});
  int rc = SQLITE_ROW;
  for (int rows = 1; rc == SQLITE_ROW; ++rows) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      EXPECT_EQ(row(stmt)[0], first) << "row " << rows;
    }
  }
  EXPECT_EQ(rc, SQLITE_DONE);
  sqlite3_reset(stmt);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_NE(row(stmt)[0], first);
  sqlite3_finalize(stmt);
}

}  // namespace
}  // namespace orx::testing
