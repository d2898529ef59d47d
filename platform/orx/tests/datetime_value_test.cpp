// Dates, times and timestamps through SQL on a real database file: every accepted spelling is stored in
// the one form of its type on every path a value enters, values that are no real date or time of day
// are refused, and comparisons, ORDER BY, MIN/MAX, GROUP BY and DISTINCT work on values whatever
// spelling the rows and the literals came in.
#include "platform/orx/tests/cli_fixture.h"

#include <string>
#include <vector>

namespace orx_test {
namespace {

// Runs statements through the ODBC calls on the fixture's connection dbc and checks the texts,
// structures and diagnostics that come back. The helpers each open a statement handle of their own
// and drop it before returning, so what passes from one step to the next is the content of the
// tables and last, which has to be read before a later call replaces it. A wrong value in a query
// may be reported at execution or at the first fetch, so the failure checks go on to a fetch when
// execution succeeds. The tests are mostly tables of cases run in a loop over a few rows, small
// enough to work out the expected counts by hand.
class DatetimeTest : public CliTest {
 protected:
  //! Every row of a query, its columns as texts joined by '|'.
  std::vector<std::string> rows(const std::string& query) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::vector<std::string> out;
    if (SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS) != SQL_SUCCESS) {
      // The diagnostic belongs to the statement handle, so it is read before SQL_DROP destroys the
      // handle. ADD_FAILURE records the failure without leaving the function, which lets the
      // cleanup below still run.
      ADD_FAILURE() << query << ": " << firstDiag(nullptr, nullptr, stmt).text;
      SQLFreeStmt(stmt, SQL_DROP);
      return out;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      std::string row;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        // Values are fetched as characters whatever the column's type, so a comparison sees the
        // textual form the database gives out. A timestamp takes 26 characters, well within the
        // buffer.
        char text[256] = {0};
        SQLINTEGER got = 0;
        SQLGetData(stmt, c, SQL_C_CHAR, text, sizeof text, &got);
        // For NULL the driver reports SQL_NULL_DATA in the length and leaves no text to use, so a
        // mark stands in for it. This keeps NULL apart from an empty text: a row of 1 and NULL
        // becomes "1|<null>".
        row += (c > 1 ? "|" : "") + std::string(got == SQL_NULL_DATA ? "<null>" : text);
      }
      out.push_back(row);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  //! The only value of a one-row, one-column query.
  std::string value(const std::string& query) {
    std::vector<std::string> r = rows(query);
    // With no row or with several, the result is a text such as "<0 rows>", which matches no
    // expected value and shows the row count in the failure message.
    return r.size() == 1 ? r[0] : "<" + std::to_string(r.size()) + " rows>";
  }

  //! The diagnostic a statement (a query at its first row) fails with; an empty state when it succeeds.
  Diag failure(const std::string& statement) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLRETURN rc = SQLExecDirect(stmt, sql(statement.c_str()), SQL_NTS);
    SQLSMALLINT columns = 0;
    // A query can execute well and still fail on a value once a row is computed, so its first row
    // is fetched. The column count tells a query from an INSERT, UPDATE or DELETE, which has no
    // columns and no cursor to fetch from.
    if (rc == SQL_SUCCESS && SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns > 0) rc = SQLFetch(stmt);
    // Only SQL_ERROR yields a diagnostic. A query that ends without a row returns SQL_NO_DATA and
    // counts as a success here, so a caller expecting a refusal needs a row for the expression to
    // be computed on.
    Diag d = rc == SQL_ERROR ? firstDiag(nullptr, nullptr, stmt) : Diag();
    SQLFreeStmt(stmt, SQL_DROP);
    return d;
  }

  //! Runs statement with one bound value (text, or a date, time or timestamp structure); the result code.
  SQLRETURN execWith(const std::string& statement, SQLSMALLINT cType, const void* data, SQLINTEGER size) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    // Text is passed as null-terminated, which is why callers give 0 as its size; a structure
    // passes its own size. The binding keeps the address of this variable, so it has to live until
    // SQLExecDirect has run.
    SQLINTEGER indicator = cType == SQL_C_CHAR ? SQL_NTS : size;
    // Text is declared as VARCHAR, which leaves its conversion to the place in the statement where
    // the marker stands. For the structures the C type code serves as the SQL type code too, as
    // ODBC gives DATE, TIME and TIMESTAMP the same number in both sets.
    const SQLSMALLINT sqlType = cType == SQL_C_CHAR ? SQL_VARCHAR : cType;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, 26, 0, const_cast<void*>(data), size, &indicator);
    const SQLRETURN rc = SQLExecDirect(stmt, sql(statement.c_str()), SQL_NTS);
    // Stored on success as well as on failure, and before the handle is dropped, so a test can
    // print last.text in its message or check last.state right after the call.
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }
};

// The column of each type, and the stored form of every spelling it takes.
struct Spelling {
  const char* column;  // "D", "T" or "S"
  const char* written;
  // The exact text a fetch must give back. A timestamp always shows six fractional digits, so ".5"
  // becomes ".500000" and the nine digits ".123456789" are cut to ".123456".
  const char* stored;
};
// The hour 24 cases cross the ends of a day, month and year, with and without a leap day:
// 2024-02-28 at 24 gives 2024-02-29, while 2023-02-28 gives 2023-03-01. A bare time of 24:00:00
// has no date to carry into and stays 24.00.00, but with a date in front the same hour becomes
// 00.00.00 of the next day.
const Spelling kSpellings[] = {
    {"S", "2024-02-29-09.05.01.123456", "2024-02-29-09.05.01.123456"},
    {"S", "2024-02-29-09.05.01", "2024-02-29-09.05.01.000000"},
    {"S", "2024-02-29 09:05:01", "2024-02-29-09.05.01.000000"},
    {"S", "2024-02-29 09:05:01.5", "2024-02-29-09.05.01.500000"},
    {"S", "2024-02-29T09:05:01.123456789", "2024-02-29-09.05.01.123456"},
    {"S", "  2024-02-29 09.05.01  ", "2024-02-29-09.05.01.000000"},
    {"S", "2024-02-29", "2024-02-29-00.00.00.000000"},
    {"S", "2024-02-29-24.00.00", "2024-03-01-00.00.00.000000"},
    {"S", "2023-12-31 24:00:00", "2024-01-01-00.00.00.000000"},
    {"S", "2023-02-28T24:00:00.000", "2023-03-01-00.00.00.000000"},
    {"S", "2024-04-30 24.00.00", "2024-05-01-00.00.00.000000"},
    {"D", "2024-02-29", "2024-02-29"},
    {"D", "2024-02-29-09.05.01.000001", "2024-02-29"},
    {"D", "2024-12-31 24:00:00", "2025-01-01"},
    {"D", "2024-02-28-24.00.00", "2024-02-29"},
    {"T", "18:00:00", "18.00.00"},
    {"T", "09.05.01", "09.05.01"},
    {"T", "2024-02-29 09:05:01", "09.05.01"},
    {"T", "24:00:00", "24.00.00"},
    {"T", "24.00.00", "24.00.00"},
    {"T", "2024-12-31 24:00:00", "00.00.00"},
    {"T", "2024-02-29T24.00.00.000", "00.00.00"},
};

// Each spelling takes three row numbers, one per kind of INSERT: the first uses 1, 2 and 3, the
// second 4, 5 and 6. Rows 1 and 2 from the first round then serve as the targets of the UPDATEs in
// all rounds, so the numbering must go on starting at 1.
TEST_F(DatetimeTest, EverySpellingIsStoredInTheFormOfItsTypeOnEveryPath) {
  run("CREATE TABLE TM (N INTEGER, D DATE, T TIME, S TIMESTAMP)");
  run("CREATE TABLE SRC (N INTEGER, V VARCHAR(40))");
  int n = 0;
  for (const Spelling& s : kSpellings) {
    const std::string column = s.column;
    const std::string literal = std::string("'") + s.written + "'";
    const std::string type = column == "D" ? "DATE" : column == "T" ? "TIME" : "TIMESTAMP";
    // INSERT VALUES, with a literal and with a bound text.
    run(("INSERT INTO TM (N, " + column + ") VALUES (" + std::to_string(++n) + ", " + literal + ")").c_str());
    // The value is read back by its row number, so value() sees exactly one row. The written
    // spelling is added to the message because the loop would otherwise not tell which entry
    // failed.
    EXPECT_EQ(value("SELECT " + column + " FROM TM WHERE N = " + std::to_string(n)), s.stored) << s.written;
    // ASSERT stops the test when the bound INSERT fails, since the row looked up next would be
    // missing. The marker gets the bare text without the quotes that the literal needs.
    ASSERT_EQ(execWith("INSERT INTO TM (N, " + column + ") VALUES (" + std::to_string(++n) + ", ?)", SQL_C_CHAR,
                       s.written, 0),
              SQL_SUCCESS)
        << last.text;
    EXPECT_EQ(value("SELECT " + column + " FROM TM WHERE N = " + std::to_string(n)), s.stored) << s.written;
    // INSERT from a query.
    run(("INSERT INTO SRC VALUES (" + std::to_string(++n) + ", " + literal + ")").c_str());
    // SRC.V is a VARCHAR and keeps the spelling as written, so the conversion has to happen while
    // the selected row goes into the datetime column and can't be done once on a literal.
    run(("INSERT INTO TM (N, " + column + ") SELECT N, V FROM SRC WHERE N = " + std::to_string(n)).c_str());
    EXPECT_EQ(value("SELECT " + column + " FROM TM WHERE N = " + std::to_string(n)), s.stored) << s.written;
    // UPDATE, with a literal and with a bound text.
    run(("UPDATE TM SET " + column + " = " + literal + " WHERE N = 1").c_str());
    EXPECT_EQ(value("SELECT " + column + " FROM TM WHERE N = 1"), s.stored) << s.written;
    ASSERT_EQ(execWith("UPDATE TM SET " + column + " = ? WHERE N = 2", SQL_C_CHAR, s.written, 0), SQL_SUCCESS)
        << last.text;
    EXPECT_EQ(value("SELECT " + column + " FROM TM WHERE N = 2"), s.stored) << s.written;
    // CAST and the function of the type.
    EXPECT_EQ(value("SELECT CAST(" + literal + " AS " + type + ") FROM TM WHERE N = 1"), s.stored) << s.written;
    EXPECT_EQ(value("SELECT " + type + "(" + literal + ") FROM TM WHERE N = 1"), s.stored) << s.written;
  }
}

// A timestamp written with the hour 24 is the next day's midnight wherever it is read: the DATE and the
// TIME it gives, the DATE and TIME columns of the row it is stored into, a comparison with a DATE and
// with a TIMESTAMP, the parts of it, and its fetch into the structures.
TEST_F(DatetimeTest, ATimestampAtHour24IsTheNextDaysMidnightOnEveryPath) {
  // The same text goes through every step of this test. Its date is the last day of a year, so a
  // missing carry would show in the year, month and day at once.
  const char text[] = "2024-12-31 24:00:00";
  const std::string literal = std::string("'") + text + "'";
  run("CREATE TABLE R (N INTEGER, TS TIMESTAMP, D DATE, T TIME)");
  run("CREATE TABLE SRC (K VARCHAR(30))");
  run(("INSERT INTO SRC VALUES (" + literal + ")").c_str());
  run(("INSERT INTO R VALUES (1, " + literal + ", " + literal + ", " + literal + ")").c_str());
  // K is one text read three ways in one row: as a timestamp, as a date and as a time of day.
  run("INSERT INTO R SELECT 2, K, K, K FROM SRC");
  // Row 3 is built by three bound statements because execWith binds a single marker. Once D and T
  // are updated it has to equal rows 1 and 2, which came from literals and from a query.
  ASSERT_EQ(execWith("INSERT INTO R (N, TS) VALUES (3, ?)", SQL_C_CHAR, text, 0), SQL_SUCCESS) << last.text;
  ASSERT_EQ(execWith("UPDATE R SET D = ? WHERE N = 3", SQL_C_CHAR, text, 0), SQL_SUCCESS) << last.text;
  ASSERT_EQ(execWith("UPDATE R SET T = ? WHERE N = 3", SQL_C_CHAR, text, 0), SQL_SUCCESS) << last.text;
  EXPECT_EQ(rows("SELECT N, TS, D, T FROM R ORDER BY N"),
            (std::vector<std::string>{"1|2025-01-01-00.00.00.000000|2025-01-01|00.00.00",
                                      "2|2025-01-01-00.00.00.000000|2025-01-01|00.00.00",
                                      "3|2025-01-01-00.00.00.000000|2025-01-01|00.00.00"}));
  // The queries that expect "3" show that rows 1 to 3 match, however they were stored. The one
  // with D = '2024-12-31' expects "0" and shows that the carry was applied at storing. TIMESTAMP
  // with two arguments takes the date from the first, already carried to 2025-01-01, and the time
  // from the second. TIME('24:00:00') has no date and keeps its hour.
  struct Case {
    std::string query;
    const char* expected;
  } cases[] = {
      {"SELECT DATE(" + literal + ") FROM R WHERE N = 1", "2025-01-01"},
      {"SELECT DATE(TIMESTAMP(" + literal + ")) FROM R WHERE N = 1", "2025-01-01"},
      {"SELECT CAST(" + literal + " AS DATE) FROM R WHERE N = 1", "2025-01-01"},
      {"SELECT TIME(" + literal + ") FROM R WHERE N = 1", "00.00.00"},
      {"SELECT CAST(" + literal + " AS TIME) FROM R WHERE N = 1", "00.00.00"},
      {"SELECT DATE(K) || ' ' || TIME(K) FROM SRC", "2025-01-01 00.00.00"},
      {"SELECT TIMESTAMP(" + literal + ", '10:00:00') FROM R WHERE N = 1", "2025-01-01-10.00.00.000000"},
      {"SELECT TIME('24:00:00') FROM R WHERE N = 1", "24.00.00"},
      {"SELECT YEAR(K) || '-' || MONTH(K) || '-' || DAY(K) || ' ' || HOUR(K) FROM SRC", "2025-1-1 0"},
      {"SELECT COUNT(*) FROM R WHERE D = " + literal, "3"},
      {"SELECT COUNT(*) FROM R WHERE TS = " + literal, "3"},
      {"SELECT COUNT(*) FROM R WHERE T = " + literal, "3"},
      {"SELECT COUNT(*) FROM R WHERE D = '2024-12-31'", "0"},
      {"SELECT COUNT(*) FROM R JOIN SRC ON R.D = SRC.K", "3"},
      {"SELECT COUNT(*) FROM R JOIN SRC ON R.TS = SRC.K", "3"},
      {"SELECT COUNT(*) FROM R JOIN SRC ON R.TS >= SRC.K AND R.TS <= SRC.K", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(value(c.query), c.expected) << c.query;
  // A bound text compared with each column.
  for (const char* column : {"TS", "D", "T"}) {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER nts = SQL_NTS, counted = 0, indicator = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, const_cast<char*>(text), 0, &nts);
    const std::string query = std::string("SELECT COUNT(*) FROM R WHERE ") + column + " = ?";
    ASSERT_EQ(SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS), SQL_SUCCESS) << query;
    // The result column is bound after execution but before the fetch, as the value is written to
    // counted during SQLFetch.
    SQLBindCol(stmt, 1, SQL_C_LONG, &counted, sizeof counted, &indicator);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << query;
    SQLFreeStmt(stmt, SQL_DROP);
    EXPECT_EQ(counted, 3) << query;
  }
  // The text of a character column fetched into the structures.
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  // K is selected three times so that each structure is read from a column of its own, converted
  // from the unchanged text and not from a stored datetime.
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT K, K, K FROM SRC"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  DATE_STRUCT d{};
  // Starts with nonzero fields because the expected time is 00:00:00. With a zeroed structure the
  // check below would also pass if the call wrote nothing.
  TIME_STRUCT t{9, 9, 9};
  TIMESTAMP_STRUCT ts{};
  SQLINTEGER got = 0;
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_DATE, &d, sizeof d, &got), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_TIME, &t, sizeof t, &got), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_TIMESTAMP, &ts, sizeof ts, &got), SQL_SUCCESS);
  SQLFreeStmt(stmt, SQL_DROP);
  // The parts are packed into one number so that one comparison covers them: 2025, 1 and 1 give
  // 20250000 + 100 + 1 = 20250101.
  EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20250101);
  EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 0);
  EXPECT_EQ(ts.year * 10000 + ts.month * 100 + ts.day, 20250101);
  EXPECT_EQ(ts.hour * 10000 + ts.minute * 100 + ts.second, 0);
}

// A number bound where a datetime is read (compared with a column, stored into one, given to TIMESTAMP)
// is known only when the statement runs: it fails then with 22007, naming the number and the type.
TEST_F(DatetimeTest, ABoundNumberIsNoDatetimeAndIsNamedInTheError) {
  run("CREATE TABLE TR (ID INTEGER, PICKUP TIMESTAMP, D DATE, T TIME)");
  run("INSERT INTO TR VALUES (1, '2024-01-01 10:00:00', '2024-01-01', '10:00:00')");
  // cType picks which of the two numbers is bound: SQL_C_LONG binds 2024 and SQL_C_DOUBLE binds
  // 2024.5. The message must quote that number and the type of the column or function it met. The
  // marker stands on the left, on the right, in an IN list, in a VALUES list and as an argument.
  struct Case {
    const char* statement;
    SQLSMALLINT cType;
    const char* message;
  } cases[] = {
      {"SELECT ID FROM TR WHERE PICKUP > ?", SQL_C_LONG, "A number (2024) is not a value of type TIMESTAMP"},
      {"SELECT ID FROM TR WHERE PICKUP IN (?, '2024-01-01')", SQL_C_LONG,
       "A number (2024) is not a value of type TIMESTAMP"},
      {"SELECT ID FROM TR WHERE D = ?", SQL_C_DOUBLE, "A number (2024.5) is not a value of type DATE"},
      {"SELECT ID FROM TR WHERE ? > T", SQL_C_LONG, "A number (2024) is not a value of type TIME"},
      {"INSERT INTO TR (ID, PICKUP) VALUES (2, ?)", SQL_C_LONG, "A number (2024) is not a value of type TIMESTAMP"},
      {"SELECT TIMESTAMP(?) FROM TR", SQL_C_DOUBLE, "A number (2024.5) is not a value of type TIMESTAMP"},
  };
  for (const Case& c : cases) {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER number = 2024, indicator = 0;
    double real = 2024.5;
    const bool whole = c.cType == SQL_C_LONG;
    // The pointer and the SQL type must follow the same choice as the C type, since the driver
    // reads the bytes at the address as the C type says. The buffer length is 0 because numbers
    // have a fixed length.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.cType, whole ? SQL_INTEGER : SQL_DOUBLE, 10, 0,
                     whole ? static_cast<void*>(&number) : static_cast<void*>(&real), 0, &indicator);
    SQLRETURN rc = SQLExecDirect(stmt, sql(c.statement), SQL_NTS);
    SQLSMALLINT columns = 0;
    // An INSERT has no result columns and has to fail at execution. A query that executes well is
    // given its chance to fail at the first row, and TR holds one row for that.
    if (rc == SQL_SUCCESS && SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns > 0) rc = SQLFetch(stmt);
    const Diag d = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    EXPECT_EQ(rc, SQL_ERROR) << c.statement;
    EXPECT_EQ(d.state, "22007") << c.statement;
    // Searches for the message within the diagnostic, so text that the driver puts around it does
    // not matter.
    EXPECT_NE(d.text.find(c.message), std::string::npos) << c.statement << ": " << d.text;
  }
  // Still the one row from the start: the refused INSERT left nothing behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM TR"), 1);
}

TEST_F(DatetimeTest, TheStructuresOfTheCallLevelInterfaceAreStoredAndRefusedAsTheirTexts) {
  run("CREATE TABLE TM (D DATE, T TIME, S TIMESTAMP)");
  const DATE_STRUCT date{2024, 2, 29};
  const TIME_STRUCT time{18, 5, 1};
  // The fraction of the structure counts nanoseconds, so 123456000 is .123456 of a second.
  const TIMESTAMP_STRUCT stamp{2024, 2, 29, 18, 5, 1, 123456000};
  ASSERT_EQ(execWith("INSERT INTO TM (D) VALUES (?)", SQL_C_DATE, &date, sizeof date), SQL_SUCCESS) << last.text;
  ASSERT_EQ(execWith("INSERT INTO TM (T) VALUES (?)", SQL_C_TIME, &time, sizeof time), SQL_SUCCESS) << last.text;
  ASSERT_EQ(execWith("INSERT INTO TM (S) VALUES (?)", SQL_C_TIMESTAMP, &stamp, sizeof stamp), SQL_SUCCESS)
      << last.text;
  // Each INSERT fills one column and leaves the other two NULL. COALESCE turns those into empty
  // texts, so the row of the date reads "2024-02-29||" and the place of the value shows its
  // column.
  EXPECT_EQ(rows("SELECT COALESCE(CAST(D AS VARCHAR(10)), ''), COALESCE(CAST(T AS VARCHAR(8)), ''), "
                 "COALESCE(CAST(S AS VARCHAR(26)), '') FROM TM"),
            (std::vector<std::string>{"2024-02-29||", "|18.05.01|", "||2024-02-29-18.05.01.123456"}));
  // A structure compared with a column reads as the column's value.
  EXPECT_EQ(execWith("DELETE FROM TM WHERE S = ?", SQL_C_TIMESTAMP, &stamp, sizeof stamp), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM WHERE S IS NOT NULL"), 0);
  // Fetched back into the structures.
  {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    // MAX ignores NULL and so brings the date and the time, which are in different rows, together
    // in one row to fetch.
    ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT MAX(D), MAX(T) FROM TM"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    DATE_STRUCT d{};
    TIME_STRUCT t{};
    SQLINTEGER got = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_DATE, &d, sizeof d, &got), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_TIME, &t, sizeof t, &got), SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_DROP);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20240229);
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 180501);
  }
  // No structure that is no real date or time of day is stored.
  const DATE_STRUCT badDate{2023, 2, 29};
  const TIME_STRUCT badTime{24, 30, 0};
  const TIMESTAMP_STRUCT badStamp{2024, 4, 31, 0, 0, 0, 0};
  EXPECT_EQ(execWith("INSERT INTO TM (D) VALUES (?)", SQL_C_DATE, &badDate, sizeof badDate), SQL_ERROR);
  EXPECT_EQ(last.state, "22008") << last.text;
  EXPECT_EQ(execWith("INSERT INTO TM (T) VALUES (?)", SQL_C_TIME, &badTime, sizeof badTime), SQL_ERROR);
  EXPECT_EQ(last.state, "22008") << last.text;
  EXPECT_EQ(execWith("INSERT INTO TM (S) VALUES (?)", SQL_C_TIMESTAMP, &badStamp, sizeof badStamp), SQL_ERROR);
  EXPECT_EQ(last.state, "22008") << last.text;
  // 1000000000 nanoseconds make a full second, one more than the largest fraction, 999999999. It
  // is refused and not carried into the seconds.
  const TIMESTAMP_STRUCT badFraction{2024, 2, 29, 0, 0, 0, 1000000000};
  EXPECT_EQ(execWith("INSERT INTO TM (S) VALUES (?)", SQL_C_TIMESTAMP, &badFraction, sizeof badFraction), SQL_ERROR);
  EXPECT_EQ(last.state, "22008") << last.text;
  // The date row and the time row are left, so none of the four refused structures was stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM"), 2);
}

TEST_F(DatetimeTest, WhatIsNoRealDateOrTimeOfDayIsRefusedOnEveryPath) {
  run("CREATE TABLE TM (N INTEGER, D DATE, T TIME, S TIMESTAMP)");
  // This row is needed by the UPDATE and the SELECTs below: on an empty table there would be no
  // row to compute the bad value for, and they would succeed.
  run("INSERT INTO TM (N) VALUES (1)");
  run("CREATE TABLE SRC (V VARCHAR(40))");
  // The two states split by shape and range. A text that does not have the form of the type gives
  // 22007, such as 2024-2-29 with a one-digit month, 10.00:00 with mixed separators or a fraction
  // of 13 digits. A well-formed text with a part out of range gives 22008, such as 2024-02-30. The
  // hour 24 on 9999-12-31 is also 22008, even for a TIME, as the next day would fall in the year
  // 10000.
  struct Bad {
    const char* column;
    const char* written;
    const char* sqlstate;
  } cases[] = {
      {"D", "2024-02-30", "22008"},          {"D", "2023-02-29", "22008"},
      {"D", "2024-13-01", "22008"},          {"D", "0000-01-01", "22008"},
      {"D", "2024-2-29", "22007"},           {"D", "10:00:00", "22007"},
      {"T", "24:30:00", "22008"},            {"T", "25:00:00", "22008"},
      {"T", "10:60:00", "22008"},            {"T", "10:00:60", "22008"},
      {"T", "10:00", "22007"},               {"T", "10.00:00", "22007"},
      {"T", "2024-02-29", "22007"},          {"S", "2024-02-29 24:59:59", "22008"},
      {"S", "2024-02-30 10:00:00", "22008"}, {"S", "2024-02-29 10:00:00.", "22007"},
      {"S", "2024-02-29 10:00:00.1234567890123", "22007"},
      {"S", "2024-02-29x10:00:00", "22007"}, {"S", "garbage", "22007"},
      {"S", "", "22007"},                    {"S", "18:00:00", "22007"},
      {"S", "9999-12-31-24.00.00", "22008"}, {"D", "9999-12-31 24:00:00", "22008"},
      {"T", "9999-12-31 24:00:00", "22008"}, {"D", "2024-12-31 24:00:01", "22008"},
  };
  for (const Bad& b : cases) {
    const std::string column = b.column;
    const std::string literal = std::string("'") + b.written + "'";
    const std::string type = column == "D" ? "DATE" : column == "T" ? "TIME" : "TIMESTAMP";
    const std::vector<std::string> statements = {
        "INSERT INTO TM (N, " + column + ") VALUES (2, " + literal + ")",
        "INSERT INTO TM (N, " + column + ") SELECT 2, V FROM SRC",
        "UPDATE TM SET " + column + " = " + literal,
        "SELECT CAST(" + literal + " AS " + type + ") FROM TM",
        "SELECT " + type + "(" + literal + ") FROM TM",
    };
    // SRC is emptied so that the INSERT from a query reads the current text alone and its error
    // can't come from an earlier case.
    run("DELETE FROM SRC");
    run(("INSERT INTO SRC VALUES (" + literal + ")").c_str());
    for (const std::string& statement : statements) {
      SQLHSTMT stmt = nullptr;
      ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
      SQLRETURN rc = SQLExecDirect(stmt, sql(statement.c_str()), SQL_NTS);
      if (rc == SQL_SUCCESS) rc = SQLFetch(stmt);  // a query fails at its row
      const Diag d = firstDiag(nullptr, nullptr, stmt);
      SQLFreeStmt(stmt, SQL_DROP);
      EXPECT_EQ(rc, SQL_ERROR) << statement;
      EXPECT_EQ(d.state, b.sqlstate) << statement << ": " << d.text;
    }
    // The bound text must give the same state as the literal. The row numbers 2 and 3 are used by
    // the attempts alone, so a row that slipped in would show up in the final check.
    EXPECT_EQ(execWith("INSERT INTO TM (N, " + column + ") VALUES (3, ?)", SQL_C_CHAR, b.written, 0), SQL_ERROR);
    EXPECT_EQ(last.state, b.sqlstate) << b.written << ": " << last.text;
  }
  // The first row is still there with its three columns NULL: no INSERT added a row and no UPDATE
  // changed one.
  EXPECT_EQ(rows("SELECT N, COALESCE(CAST(D AS VARCHAR(10)), '-'), COALESCE(CAST(T AS VARCHAR(8)), '-'), "
                 "COALESCE(CAST(S AS VARCHAR(26)), '-') FROM TM"),
            std::vector<std::string>{"1|-|-|-"});
  // A DEFAULT is a value of its column too.
  run("CREATE TABLE DEF (N INTEGER, S TIMESTAMP DEFAULT '2024-02-29 10:00:00', T TIME WITH DEFAULT '18:00:00')");
  run("INSERT INTO DEF (N) VALUES (1)");
  EXPECT_EQ(value("SELECT S || ' ' || T FROM DEF"), "2024-02-29-10.00.00.000000 18.00.00");
  // A bad default is refused when the table is created, with a state of its own, and does not wait
  // for the first INSERT that would use it.
  EXPECT_EQ(exec("CREATE TABLE DEF2 (S TIMESTAMP DEFAULT '2024-02-30 10:00:00')"), SQL_ERROR);
  EXPECT_EQ(last.state, "42894") << last.text;
}

// Compared as texts these rows would come out wrong: a blank sorts before '-' and '-' before 'T',
// so 11:00 written with a blank would precede 09.00 written with '-'. Rows 2 and 4 are the same
// moment in two spellings and have to act as equals.
TEST_F(DatetimeTest, ComparisonsOrderAndGroupsGoByValueWhateverTheSpelling) {
  run("CREATE TABLE TM (N INTEGER, TS TIMESTAMP, T TIME, D DATE)");
  run("INSERT INTO TM VALUES (1, '2024-02-29 11:00:00', '18:00:00', '2024-02-29')");
  run("INSERT INTO TM VALUES (2, '2024-02-29-09.00.00', '09.00.00', '2024-03-01')");
  run("INSERT INTO TM VALUES (3, TIMESTAMP('2024-02-29 10:20:30'), TIME('10:20:30'), DATE('2024-02-28'))");
  run("INSERT INTO TM VALUES (4, '2024-02-29T09:00:00.000000', '09:00:00', '2024-02-29')");
  // By value TS runs 09:00 for rows 2 and 4, then 10:20:30 and 11:00. N breaks the tie between the
  // equal rows and makes the order certain.
  EXPECT_EQ(rows("SELECT N FROM TM ORDER BY TS, N"), (std::vector<std::string>{"2", "4", "3", "1"}));
  EXPECT_EQ(rows("SELECT N FROM TM ORDER BY T DESC, N"), (std::vector<std::string>{"1", "3", "2", "4"}));
  EXPECT_EQ(value("SELECT MAX(TS) || ' ' || MIN(TS) FROM TM"),
            "2024-02-29-11.00.00.000000 2024-02-29-09.00.00.000000");
  EXPECT_EQ(value("SELECT MAX(T) || ' ' || MIN(T) FROM TM"), "18.00.00 09.00.00");
  // Rows 2 and 4 fall into one group of 2. Grouping by spelling would give four groups of 1.
  EXPECT_EQ(rows("SELECT TS, COUNT(*) FROM TM GROUP BY TS ORDER BY TS"),
            (std::vector<std::string>{"2024-02-29-09.00.00.000000|2", "2024-02-29-10.20.30.000000|1",
                                      "2024-02-29-11.00.00.000000|1"}));
  EXPECT_EQ(count("SELECT COUNT(DISTINCT T) FROM TM"), 3);
  // A text compared with a column reads as a value of the column's type, in any accepted spelling, on
  // either side of the comparison.
  struct Comparison {
    // The condition put after WHERE, counted over the four rows. BETWEEN 09:00:00 and 10:20:30
    // includes both ends and takes rows 2, 3 and 4. A date alone reads as its midnight, so TS >=
    // '2024-02-29' matches the four rows.
    const char* where;
    int rows;
  } comparisons[] = {
      {"TS > '2024-02-29 10:30:00'", 1},
      {"TS > '2024-02-29-10.30.00'", 1},
      {"TS > '2024-02-29T10:30:00.000000'", 1},
      {"'2024-02-29 10:30:00' < TS", 1},
      {"TS = '2024-02-29 09:00:00'", 2},
      {"TS BETWEEN '2024-02-29 09:00:00' AND '2024-02-29 10:20:30'", 3},
      {"TS IN ('2024-02-29 11:00:00', '2024-02-29 10:20:30.0')", 2},
      {"TS >= '2024-02-29'", 4},
      {"TS < '2024-03-01'", 4},
      {"T > '10:00:00'", 2},
      {"T = '18.00.00'", 1},
      {"T < '09:00:01'", 2},
      {"D = '2024-02-29'", 2},
      {"D > '2024-02-28'", 3},
  };
  for (const Comparison& c : comparisons) {
    EXPECT_EQ(count(("SELECT COUNT(*) FROM TM WHERE " + std::string(c.where)).c_str()), c.rows) << c.where;
  }
  const char stamp[] = "2024-02-29 10:30:00";
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLINTEGER nts = SQL_NTS, counted = 0, indicator = 0;
  // Here the marker is declared as SQL_TIMESTAMP while the data is text, unlike the VARCHAR
  // bindings of the other tests. Of the four rows, just 11:00 is later than 10:30.
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TIMESTAMP, 26, 0, const_cast<char*>(stamp), 0, &nts);
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT COUNT(*) FROM TM WHERE TS > ?"), SQL_NTS), SQL_SUCCESS);
  SQLBindCol(stmt, 1, SQL_C_LONG, &counted, sizeof counted, &indicator);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(counted, 1);
  // Values the database writes itself compare with values written by hand.
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM WHERE TS < CURRENT TIMESTAMP AND D < CURRENT DATE"), 4);
  // D is NULL in this row and TS lies far in the future, so it is the single row later than the
  // current timestamp; the four older rows are earlier.
  run("INSERT INTO TM (N, TS) VALUES (5, '9999-12-31 23:59:59')");
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM WHERE TS > CURRENT TIMESTAMP"), 1);
}

// A datetime that is no bare column (a function's or a cast's result, COALESCE, CASE, an aggregate, a
// scalar subquery, a view's computed column) compares with a text by value too, on either side and in
// every kind of comparison: the text is read as the other side's type.
TEST_F(DatetimeTest, ATextComparedWithADatetimeExpressionIsReadAsItsType) {
  run("CREATE TABLE TM (N INTEGER, TS TIMESTAMP, T TIME, D DATE)");
  run("INSERT INTO TM VALUES (1, '2024-02-29 11:00:00', '18:00:00', '2024-02-29')");
  run("INSERT INTO TM VALUES (2, '2024-02-29-09.00.00', '09.00.00', '2024-03-01')");
  run("INSERT INTO TM VALUES (3, '2024-02-29 10:20:30', '10:20:30', '2024-02-28')");
  // TS2 and T2 are results of functions, so a query on the view meets a datetime whose type comes
  // from the expression and not from a table column.
  run("CREATE VIEW VT AS SELECT N, TIMESTAMP(TS) AS TS2, TIME(T) AS T2 FROM TM");
  struct Comparison {
    const char* query;
    // Counted over TS of 11:00, 09:00 and 10:20:30 in rows 1 to 3. For example, the UNION of TS
    // with the text for 09:00:00 expects 3, because the text becomes a timestamp that is already
    // there; left as a text it would be a fourth value. The casts to VARCHAR show the opposite:
    // '10.20.30' is less than '10:00:00' as a text, since '.' sorts before ':', which makes 2
    // where a comparison by value gives 1.
    int rows;
  } comparisons[] = {
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) = '2024-02-29 10:20:30'", 1},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) <> '2024-02-29 10:20:30'", 2},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) < '2024-02-29 10:20:30'", 1},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) > '2024-02-29 10:20:30'", 1},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) <= '2024-02-29 10:20:30'", 2},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) >= '2024-02-29T10:20:30'", 2},
      {"SELECT COUNT(*) FROM TM WHERE '2024-02-29 10:30:00' < TIMESTAMP(TS)", 1},
      {"SELECT COUNT(*) FROM TM WHERE NOT '2024-02-29 10:30:00' >= TIMESTAMP(TS)", 1},
      {"SELECT COUNT(*) FROM TM WHERE CAST(TS AS TIMESTAMP) > '2024-02-29 10:30:00'", 1},
      {"SELECT COUNT(*) FROM TM WHERE COALESCE(TS, TS) = '2024-02-29 09:00:00'", 1},
      {"SELECT COUNT(*) FROM TM WHERE CASE WHEN N > 0 THEN TS END <> '2024-02-29 09:00:00'", 2},
      {"SELECT COUNT(*) FROM TM WHERE (SELECT MAX(TS) FROM TM) = '2024-02-29 11:00:00'", 3},
      {"SELECT COUNT(*) FROM TM WHERE TIME(T) > '10:00:00'", 2},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) IN ('2024-02-29 09:00:00', '2024-02-29 10:20:30')", 2},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) NOT IN ('2024-02-29 09:00:00')", 2},
      {"SELECT COUNT(*) FROM TM WHERE '2024-02-29 11:00:00' IN (TS)", 1},
      {"SELECT COUNT(*) FROM TM WHERE '2024-02-29 11:00:00' IN (TIMESTAMP(TS), NULL)", 1},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) BETWEEN '2024-02-29 09:00:00' AND '2024-02-29 10:20:30'", 2},
      {"SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) NOT BETWEEN '2024-02-29 09:00:00' AND '2024-02-29 10:20:30'", 1},
      {"SELECT COUNT(*) FROM TM WHERE N > 0 AND (TIMESTAMP(TS) > '2024-02-29 10:30:00' OR N = 0)", 1},
      {"SELECT COUNT(*) FROM VT WHERE TS2 > '2024-02-29 10:30:00'", 1},
      {"SELECT COUNT(*) FROM VT WHERE T2 < '10:00:00'", 1},
      {"SELECT COUNT(*) FROM (SELECT N FROM TM GROUP BY N HAVING MAX(TS) > '2024-02-29 10:30:00') Q", 1},
      {"SELECT COUNT(*) FROM TM A JOIN TM B ON A.N = B.N AND TIMESTAMP(B.TS) > '2024-02-29 10:30:00'", 1},
      {"SELECT SUM(CASE WHEN TIMESTAMP(TS) > '2024-02-29 10:30:00' THEN 1 ELSE 0 END) FROM TM", 1},
      // a text literal among the results of a CASE, the arguments of a COALESCE or the parts of a UNION
      // with a datetime is read as that type
      {"SELECT COUNT(*) FROM TM WHERE CASE WHEN N = 1 THEN '2024-02-29 23:30:00' ELSE TS END > "
       "'2024-02-29 20:00:00'", 1},
      {"SELECT COUNT(*) FROM TM WHERE COALESCE(CASE WHEN N = 2 THEN NULL ELSE TS END, '2024-02-29 11:00:00') = "
       "'2024-02-29T11:00:00'", 2},
      {"SELECT COUNT(DISTINCT COALESCE(CASE WHEN N = 2 THEN NULL ELSE TS END, '2024-02-29 11:00:00')) FROM TM", 2},
      {"SELECT COUNT(*) FROM (SELECT TS FROM TM UNION SELECT '2024-02-29 09:00:00' FROM TM) Q", 3},
      {"SELECT COUNT(*) FROM (SELECT D FROM TM UNION SELECT '2024-03-01' FROM TM) Q WHERE D > '2024-02-28'", 2},
      // a datetime bound of a BETWEEN makes both texts its type
      {"SELECT COUNT(*) FROM TM WHERE '2024-02-29 10:30:00' BETWEEN TS AND '2024-02-29 23:00:00'", 2},
      {"SELECT COUNT(*) FROM TM WHERE '2024-02-29 10:00:00' BETWEEN '2024-02-29 08:00:00' AND TS", 2},
      // a datetime cast to a text is a text
      {"SELECT COUNT(*) FROM TM WHERE CAST(TS AS VARCHAR(30)) = '2024-02-29 11:00:00'", 0},
      {"SELECT COUNT(*) FROM TM WHERE CAST(TS AS VARCHAR(30)) = '2024-02-29-11.00.00.000000'", 1},
      {"SELECT COUNT(*) FROM TM WHERE CAST(T AS VARCHAR(8)) < '10:00:00'", 2},
  };
  for (const Comparison& c : comparisons) EXPECT_EQ(count(c.query), c.rows) << c.query;
  // A view keeps the comparison of its query, and an UPDATE and a DELETE find their rows by it.
  run("CREATE VIEW LATE AS SELECT N FROM TM WHERE TIMESTAMP(TS) > '2024-02-29 10:30:00'");
  EXPECT_EQ(rows("SELECT N FROM LATE"), std::vector<std::string>{"1"});
  // The row of 09:00 gets the number 10, then the DELETE takes the row of 11:00. Rows 3 and 10
  // remain, and the bound comparison below counts on that: of 10:20:30 and 09:00, one is later
  // than 10:00.
  run("UPDATE TM SET N = 10 WHERE TIMESTAMP(TS) = '2024-02-29 09:00:00'");
  run("DELETE FROM TM WHERE CAST(TS AS TIMESTAMP) > '2024-02-29 10:30:00'");
  EXPECT_EQ(rows("SELECT N FROM TM ORDER BY N"), (std::vector<std::string>{"3", "10"}));
  // A text bound to a marker is read as the type it meets too.
  const char stamp[] = "2024-02-29 10:00:00";
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLINTEGER nts = SQL_NTS, counted = 0, indicator = 0;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 26, 0, const_cast<char*>(stamp), 0, &nts);
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT COUNT(*) FROM TM WHERE TIMESTAMP(TS) > ?"), SQL_NTS), SQL_SUCCESS);
  SQLBindCol(stmt, 1, SQL_C_LONG, &counted, sizeof counted, &indicator);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(counted, 1);
}

// A text compared with a datetime that is no date or time of that type fails the statement with the
// SQLSTATE and message an INSERT of it into a column of that type gives, instead of matching nothing.
TEST_F(DatetimeTest, AComparedTextThatIsNoDatetimeIsRefusedAsItsInsertIs) {
  run("CREATE TABLE TM (N INTEGER, TS TIMESTAMP, T TIME, D DATE)");
  run("INSERT INTO TM VALUES (1, '2024-02-29 11:00:00', '18:00:00', '2024-02-29')");
  // Several conditions could be decided without the bad text and are refused all the same: TS
  // matches the first entry of its IN list, COALESCE finds TS not NULL, and the CASE takes its
  // THEN branch for N = 1. In MAX and MIN with several arguments one datetime is enough to have
  // the texts beside it read as its type, wherever it stands in the list.
  struct Bad {
    const char* column;  // the column an INSERT of the text fails for
    const char* text;
    const char* condition;
    const char* sqlstate;
  } cases[] = {
      {"TS", "2024-02-30 10:00:00", "TS > '2024-02-30 10:00:00'", "22008"},
      {"TS", "hello", "TS = 'hello'", "22007"},
      {"TS", "hello", "'hello' <> TS", "22007"},
      {"TS", "18:00:00", "TS < '18:00:00'", "22007"},
      {"TS", "hello", "TS IN ('2024-02-29 11:00:00', 'hello')", "22007"},
      {"TS", "hello", "'hello' IN (TS)", "22007"},
      {"TS", "", "TIMESTAMP(TS) <> ''", "22007"},
      {"TS", "2024-02-30 10:00:00", "CURRENT TIMESTAMP > '2024-02-30 10:00:00'", "22008"},
      {"TS", "2024-02-29 24:30:00", "CAST(TS AS TIMESTAMP) BETWEEN '2024-02-29' AND '2024-02-29 24:30:00'", "22008"},
      {"T", "25:00:00", "T BETWEEN '10:00:00' AND '25:00:00'", "22008"},
      {"T", "10:00", "CURRENT TIME = '10:00'", "22007"},
      {"D", "2024-13-01", "D = '2024-13-01'", "22008"},
      {"D", "2023-02-29", "DATE(TS) < '2023-02-29'", "22008"},
      {"TS", "2024-02-30 10:00:00", "COALESCE(TS, '2024-02-30 10:00:00') IS NOT NULL", "22008"},
      {"TS", "hello", "EXISTS (SELECT 1 FROM TM T2 WHERE TM.TS = 'hello')", "22007"},
      {"TS", "hello", "CASE WHEN N = 1 THEN TS ELSE 'hello' END IS NULL", "22007"},
      {"TS", "hello", "MAX(TS, 'hello') IS NOT NULL", "22007"},
      {"D", "zz", "MIN('2024-01-01', D, 'zz') IS NULL", "22007"},
      {"T", "24:00:01", "MAX(T, '24:00:01') > T", "22008"},
  };
  for (const Bad& b : cases) {
    // The refused INSERT supplies the diagnostic the comparison is measured against, so the
    // expected message need not be spelled out here.
    const Diag inserted =
        failure(std::string("INSERT INTO TM (N, ") + b.column + ") VALUES (2, '" + b.text + "')");
    EXPECT_EQ(inserted.state, b.sqlstate) << b.text;
    const std::string query = std::string("SELECT COUNT(*) FROM TM WHERE ") + b.condition;
    const Diag compared = failure(query);
    EXPECT_EQ(compared.state, inserted.state) << query << ": " << compared.text;
    // The whole text has to match, so wording that names the kind of statement or the place of the
    // value in just one of the two paths would break this.
    EXPECT_EQ(compared.text, inserted.text) << query;
    // A DELETE has to stop on the bad text too. If it took the condition as true instead, it would
    // remove the single row that the later cases need.
    EXPECT_EQ(failure(std::string("DELETE FROM TM WHERE ") + b.condition).state, b.sqlstate) << b.condition;
  }
  // One row is left after the loop: the INSERTs added none and the DELETEs removed none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM"), 1);
  // The '=' of an assignment is no comparison: it stores the value, as ever.
  run("UPDATE TM SET TS = '2024-02-29 12:00:00' WHERE N = 1");
  EXPECT_EQ(rows("SELECT TS FROM TM"), std::vector<std::string>{"2024-02-29-12.00.00.000000"});
}

// A datetime column joined with a text column compares by value with '=' and '<>' as with '<' and '>':
// the text is read as the column's type, and a text that is no such value is refused.
TEST_F(DatetimeTest, AJoinOfADatetimeWithATextColumnComparesValues) {
  run("CREATE TABLE TM (N INTEGER, TS TIMESTAMP, T TIME)");
  run("INSERT INTO TM VALUES (1, '2024-02-29 11:00:00', '18:00:00')");
  run("INSERT INTO TM VALUES (2, '2024-02-29-09.00.00', '09.00.00')");
  run("INSERT INTO TM VALUES (3, '2024-02-29 10:20:30', '10:20:30')");
  // The CHAR column is longer than the times put into it, so its values carry trailing blanks, and
  // one K is written with blanks around it. Reading them as datetimes has to pass over those
  // blanks.
  run("CREATE TABLE X (K VARCHAR(30), C CHAR(12))");
  run("INSERT INTO X VALUES ('2024-02-29 09:00:00', '09:00:00')");
  run("INSERT INTO X VALUES (' 2024-02-29T11:00:00 ', '10.20.30')");
  run("INSERT INTO X VALUES ('2024-02-28', '23:59:59')");
  struct Join {
    const char* query;
    // With three rows on each side there are nine pairs. Two are equal by value, 09:00 and 11:00,
    // so '<>' gives the other 7. '>' gives 5: the rows of 11:00 and 10:20:30 are each later than
    // 09:00 and than midnight of 2024-02-28, and the row of 09:00 is later than that midnight. The
    // last query needs both columns to agree, which holds for the 09:00 pair alone.
    int rows;
  } joins[] = {
      {"SELECT COUNT(*) FROM TM JOIN X ON TM.TS = X.K", 2},
      {"SELECT COUNT(*) FROM TM, X WHERE X.K = TM.TS", 2},
      {"SELECT COUNT(*) FROM TM JOIN X ON TM.TS >= X.K AND TM.TS <= X.K", 2},
      {"SELECT COUNT(*) FROM TM, X WHERE X.K <> TM.TS", 7},
      {"SELECT COUNT(*) FROM TM, X WHERE TM.TS > X.K", 5},
      {"SELECT COUNT(*) FROM TM, X WHERE TM.TS IN (X.K)", 2},
      {"SELECT COUNT(*) FROM TM, X WHERE TM.T = X.C", 2},
      {"SELECT COUNT(*) FROM TM, X WHERE TIMESTAMP(TM.TS) = UPPER(X.K)", 2},
      {"SELECT COUNT(*) FROM X WHERE K IN (SELECT TS FROM TM)", 2},
      {"SELECT COUNT(*) FROM X WHERE K NOT IN (SELECT TS FROM TM WHERE N < 3)", 1},
      {"SELECT COUNT(*) FROM TM T1 WHERE EXISTS (SELECT 1 FROM X WHERE X.K = T1.TS)", 2},
      {"SELECT COUNT(*) FROM TM WHERE EXISTS (SELECT 1 FROM X WHERE X.K = TM.TS AND X.C = TM.T)", 1},
  };
  for (const Join& j : joins) EXPECT_EQ(count(j.query), j.rows) << j.query;
  // Added after the counts above, since this one row makes the join fail as a whole even though
  // other pairs still match.
  run("INSERT INTO X VALUES ('soon', '')");
  const Diag refused = failure("SELECT COUNT(*) FROM TM JOIN X ON TM.TS = X.K");
  EXPECT_EQ(refused.state, "22007") << refused.text;
}

}  // namespace
}  // namespace orx_test
