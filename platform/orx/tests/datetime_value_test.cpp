// Dates, times and timestamps through SQL on a real database file: every accepted spelling is stored in
// the one form of its type on every path a value enters, values that are no real date or time of day
// are refused, and comparisons, ORDER BY, MIN/MAX, GROUP BY and DISTINCT work on values whatever
// spelling the rows and the literals came in.
#include "platform/orx/tests/cli_fixture.h"

#include <string>
#include <vector>

namespace orx_test {
namespace {

class DatetimeTest : public CliTest {
 protected:
  //! Every row of a query, its columns as texts joined by '|'.
  std::vector<std::string> rows(const std::string& query) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::vector<std::string> out;
    if (SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS) != SQL_SUCCESS) {
      ADD_FAILURE() << query << ": " << firstDiag(nullptr, nullptr, stmt).text;
      SQLFreeStmt(stmt, SQL_DROP);
      return out;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      std::string row;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        char text[256] = {0};
        SQLINTEGER got = 0;
        SQLGetData(stmt, c, SQL_C_CHAR, text, sizeof text, &got);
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
    return r.size() == 1 ? r[0] : "<" + std::to_string(r.size()) + " rows>";
  }

  //! Runs statement with one bound value (text, or a date, time or timestamp structure); the result code.
  SQLRETURN execWith(const std::string& statement, SQLSMALLINT cType, const void* data, SQLINTEGER size) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER indicator = cType == SQL_C_CHAR ? SQL_NTS : size;
    const SQLSMALLINT sqlType = cType == SQL_C_CHAR ? SQL_VARCHAR : cType;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, 26, 0, const_cast<void*>(data), size, &indicator);
    const SQLRETURN rc = SQLExecDirect(stmt, sql(statement.c_str()), SQL_NTS);
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }
};

// The column of each type, and the stored form of every spelling it takes.
struct Spelling {
  const char* column;  // "D", "T" or "S"
  const char* written;
  const char* stored;
};
const Spelling kSpellings[] = {
    {"S", "2024-02-29-09.05.01.123456", "2024-02-29-09.05.01.123456"},
    {"S", "2024-02-29-09.05.01", "2024-02-29-09.05.01.000000"},
    {"S", "2024-02-29 09:05:01", "2024-02-29-09.05.01.000000"},
    {"S", "2024-02-29 09:05:01.5", "2024-02-29-09.05.01.500000"},
    {"S", "2024-02-29T09:05:01.123456789", "2024-02-29-09.05.01.123456"},
    {"S", "  2024-02-29 09.05.01  ", "2024-02-29-09.05.01.000000"},
    {"S", "2024-02-29", "2024-02-29-00.00.00.000000"},
    {"S", "2024-02-29-24.00.00", "2024-02-29-24.00.00.000000"},
    {"D", "2024-02-29", "2024-02-29"},
    {"D", "2024-02-29-09.05.01.000001", "2024-02-29"},
    {"T", "18:00:00", "18.00.00"},
    {"T", "09.05.01", "09.05.01"},
    {"T", "2024-02-29 09:05:01", "09.05.01"},
    {"T", "24:00:00", "24.00.00"},
};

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
    EXPECT_EQ(value("SELECT " + column + " FROM TM WHERE N = " + std::to_string(n)), s.stored) << s.written;
    ASSERT_EQ(execWith("INSERT INTO TM (N, " + column + ") VALUES (" + std::to_string(++n) + ", ?)", SQL_C_CHAR,
                       s.written, 0),
              SQL_SUCCESS)
        << last.text;
    EXPECT_EQ(value("SELECT " + column + " FROM TM WHERE N = " + std::to_string(n)), s.stored) << s.written;
    // INSERT from a query.
    run(("INSERT INTO SRC VALUES (" + std::to_string(++n) + ", " + literal + ")").c_str());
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

TEST_F(DatetimeTest, TheStructuresOfTheCallLevelInterfaceAreStoredAndRefusedAsTheirTexts) {
  run("CREATE TABLE TM (D DATE, T TIME, S TIMESTAMP)");
  const DATE_STRUCT date{2024, 2, 29};
  const TIME_STRUCT time{18, 5, 1};
  const TIMESTAMP_STRUCT stamp{2024, 2, 29, 18, 5, 1, 123456000};
  ASSERT_EQ(execWith("INSERT INTO TM (D) VALUES (?)", SQL_C_DATE, &date, sizeof date), SQL_SUCCESS) << last.text;
  ASSERT_EQ(execWith("INSERT INTO TM (T) VALUES (?)", SQL_C_TIME, &time, sizeof time), SQL_SUCCESS) << last.text;
  ASSERT_EQ(execWith("INSERT INTO TM (S) VALUES (?)", SQL_C_TIMESTAMP, &stamp, sizeof stamp), SQL_SUCCESS)
      << last.text;
  EXPECT_EQ(rows("SELECT COALESCE(D, ''), COALESCE(T, ''), COALESCE(S, '') FROM TM"),
            (std::vector<std::string>{"2024-02-29||", "|18.05.01|", "||2024-02-29-18.05.01.123456"}));
  // A structure compared with a column reads as the column's value.
  EXPECT_EQ(execWith("DELETE FROM TM WHERE S = ?", SQL_C_TIMESTAMP, &stamp, sizeof stamp), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM WHERE S IS NOT NULL"), 0);
  // Fetched back into the structures.
  {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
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
  const TIMESTAMP_STRUCT badFraction{2024, 2, 29, 0, 0, 0, 1000000000};
  EXPECT_EQ(execWith("INSERT INTO TM (S) VALUES (?)", SQL_C_TIMESTAMP, &badFraction, sizeof badFraction), SQL_ERROR);
  EXPECT_EQ(last.state, "22008") << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM"), 2);
}

TEST_F(DatetimeTest, WhatIsNoRealDateOrTimeOfDayIsRefusedOnEveryPath) {
  run("CREATE TABLE TM (N INTEGER, D DATE, T TIME, S TIMESTAMP)");
  run("INSERT INTO TM (N) VALUES (1)");
  run("CREATE TABLE SRC (V VARCHAR(40))");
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
    EXPECT_EQ(execWith("INSERT INTO TM (N, " + column + ") VALUES (3, ?)", SQL_C_CHAR, b.written, 0), SQL_ERROR);
    EXPECT_EQ(last.state, b.sqlstate) << b.written << ": " << last.text;
  }
  EXPECT_EQ(rows("SELECT N, COALESCE(D, '-'), COALESCE(T, '-'), COALESCE(S, '-') FROM TM"),
            std::vector<std::string>{"1|-|-|-"});
  // A DEFAULT is a value of its column too.
  run("CREATE TABLE DEF (N INTEGER, S TIMESTAMP DEFAULT '2024-02-29 10:00:00', T TIME WITH DEFAULT '18:00:00')");
  run("INSERT INTO DEF (N) VALUES (1)");
  EXPECT_EQ(value("SELECT S || ' ' || T FROM DEF"), "2024-02-29-10.00.00.000000 18.00.00");
  EXPECT_EQ(exec("CREATE TABLE DEF2 (S TIMESTAMP DEFAULT '2024-02-30 10:00:00')"), SQL_ERROR);
  EXPECT_EQ(last.state, "22008") << last.text;
}

TEST_F(DatetimeTest, ComparisonsOrderAndGroupsGoByValueWhateverTheSpelling) {
  run("CREATE TABLE TM (N INTEGER, TS TIMESTAMP, T TIME, D DATE)");
  run("INSERT INTO TM VALUES (1, '2024-02-29 11:00:00', '18:00:00', '2024-02-29')");
  run("INSERT INTO TM VALUES (2, '2024-02-29-09.00.00', '09.00.00', '2024-03-01')");
  run("INSERT INTO TM VALUES (3, TIMESTAMP('2024-02-29 10:20:30'), TIME('10:20:30'), DATE('2024-02-28'))");
  run("INSERT INTO TM VALUES (4, '2024-02-29T09:00:00.000000', '09:00:00', '2024-02-29')");
  EXPECT_EQ(rows("SELECT N FROM TM ORDER BY TS, N"), (std::vector<std::string>{"2", "4", "3", "1"}));
  EXPECT_EQ(rows("SELECT N FROM TM ORDER BY T DESC, N"), (std::vector<std::string>{"1", "3", "2", "4"}));
  EXPECT_EQ(value("SELECT MAX(TS) || ' ' || MIN(TS) FROM TM"),
            "2024-02-29-11.00.00.000000 2024-02-29-09.00.00.000000");
  EXPECT_EQ(value("SELECT MAX(T) || ' ' || MIN(T) FROM TM"), "18.00.00 09.00.00");
  EXPECT_EQ(rows("SELECT TS, COUNT(*) FROM TM GROUP BY TS ORDER BY TS"),
            (std::vector<std::string>{"2024-02-29-09.00.00.000000|2", "2024-02-29-10.20.30.000000|1",
                                      "2024-02-29-11.00.00.000000|1"}));
  EXPECT_EQ(count("SELECT COUNT(DISTINCT T) FROM TM"), 3);
  // A text compared with a column reads as a value of the column's type, in any accepted spelling, on
  // either side of the comparison.
  struct Comparison {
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
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TIMESTAMP, 26, 0, const_cast<char*>(stamp), 0, &nts);
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT COUNT(*) FROM TM WHERE TS > ?"), SQL_NTS), SQL_SUCCESS);
  SQLBindCol(stmt, 1, SQL_C_LONG, &counted, sizeof counted, &indicator);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(counted, 1);
  // Values the database writes itself compare with values written by hand.
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM WHERE TS < CURRENT TIMESTAMP AND D < CURRENT DATE"), 4);
  run("INSERT INTO TM (N, TS) VALUES (5, '9999-12-31 23:59:59')");
  EXPECT_EQ(count("SELECT COUNT(*) FROM TM WHERE TS > CURRENT TIMESTAMP"), 1);
}

}  // namespace
}  // namespace orx_test
