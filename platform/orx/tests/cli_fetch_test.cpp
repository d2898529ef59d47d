// Result sets of the call-level interface: row-wise and column-wise row sets with per-row status,
// truncation, SQLGetData in pieces, describing columns, file binding, and cursors across commits.
#include "platform/orx/cli_handles.h"
#include "platform/orx/sql_functions.h"
#include "platform/orx/tests/cli_fixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace orx_test;

class FetchTest : public CliTest {
protected:
  void SetUp() override {
    CliTest::SetUp();
    run("CREATE TABLE D (N INTEGER, X DOUBLE, C VARCHAR(20))");
    for (int i = 0; i < 7; ++i) {
      std::string c = i == 4 ? "'not a number'" : i == 2 ? "NULL" : "'" + std::to_string(i * 10) + "'";
      run(("INSERT INTO D VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ".5, " + c + ")").c_str());
    }
  }

  //! A fresh statement with text prepared, not executed.
  SQLHSTMT prepared(const char* text) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(stmt, sql(text), SQL_NTS), SQL_SUCCESS) << text << ": " << firstDiag(nullptr, nullptr, stmt).text;
    return stmt;
  }

  //! The names of the result columns of text.
  std::vector<std::string> columnNames(const char* text) {
    SQLHSTMT stmt = prepared(text);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<std::string> names;
    for (SQLUSMALLINT i = 1; i <= columns; ++i) {
      SQLCHAR name[129] = {0};
      SQLDescribeCol(stmt, i, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
      names.emplace_back(reinterpret_cast<char*>(name));
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return names;
  }

  SQLHSTMT query(const char* text) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(stmt, sql(text), SQL_NTS), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
    return stmt;
  }
};

namespace {

// The row layout of the database input cursor: per column a 4-byte indicator word, then the value.
struct RowSlot {
  SQLINTEGER nInd;
  double n;
  SQLINTEGER cInd;
  double c;
  SQLINTEGER tInd;
  char t[6];
};

// The character value of a column of the current row, read by SQLGetData in pieces of pieceBytes
// (terminator included) until the value is used up.
std::string readInPieces(SQLHSTMT stmt, SQLUSMALLINT column, size_t pieceBytes) {
  std::string back;
  std::vector<char> piece(pieceBytes);
  SQLINTEGER length = 0;
  SQLRETURN rc;
  while ((rc = SQLGetData(stmt, column, SQL_C_CHAR, piece.data(), static_cast<SQLINTEGER>(piece.size()), &length)) ==
             SQL_SUCCESS_WITH_INFO ||
         rc == SQL_SUCCESS)
    back += piece.data();
  EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
  return back;
}

} // namespace

TEST_F(FetchTest, RowWiseRowSetsWithRowStatus) {
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtOption(stmt, SQL_CURSOR_HOLD, SQL_CURSOR_HOLD_ON), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT N, C, C FROM D ORDER BY N FOR FETCH ONLY"), SQL_NTS), SQL_SUCCESS);
  constexpr int SET = 3;
  RowSlot rows[SET];
  SQLUSMALLINT status[SET];
  ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, SET), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtOption(stmt, SQL_BIND_TYPE, sizeof(RowSlot)), SQL_SUCCESS);
  SQLBindCol(stmt, 1, SQL_C_DOUBLE, &rows[0].n, 8, &rows[0].nInd);
  SQLBindCol(stmt, 2, SQL_C_DOUBLE, &rows[0].c, 8, &rows[0].cInd);
  SQLBindCol(stmt, 3, SQL_C_CHAR, rows[0].t, sizeof rows[0].t, &rows[0].tInd);
  SQLUINTEGER fetched = 0;

  ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(rows[0].n, 0.0);
  EXPECT_EQ(rows[1].c, 10.0);
  EXPECT_EQ(rows[2].cInd, SQL_NULL_DATA);
  EXPECT_EQ(rows[2].tInd, SQL_NULL_DATA);
  EXPECT_STREQ(rows[1].t, "10");

  // Row 4 holds text that is no number: that row alone has status 5, its neighbours arrive.
  EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
  EXPECT_EQ(status[1], SQL_ROW_ERROR);
  EXPECT_EQ(status[2], SQL_ROW_SUCCESS);
  EXPECT_EQ(rows[2].c, 50.0);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "22018");

  // The last set is short; the unused entries say so.
  EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(status[1], SQL_ROW_NOROW);
  EXPECT_EQ(rows[0].n, 6.0);
  EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_NO_DATA_FOUND);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(SQLExtendedFetch(stmt, 2, 0, &fetched, status), SQL_ERROR);
  SQLFreeStmt(stmt, SQL_DROP);
}

TEST_F(FetchTest, ColumnWiseRowSetsAndTruncation) {
  SQLHSTMT stmt = query("SELECT N, C FROM D WHERE N >= 5 ORDER BY N");
  SQLSMALLINT shorts[4];
  char texts[4][3];
  SQLINTEGER shortInd[4], textInd[4];
  SQLUSMALLINT status[4];
  SQLUINTEGER fetched = 0;
  SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 4);
  SQLBindCol(stmt, 1, SQL_C_SHORT, shorts, 2, shortInd);
  SQLBindCol(stmt, 2, SQL_C_CHAR, texts, 3, textInd);
  EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(shorts[1], 6);
  EXPECT_STREQ(texts[0], "50");
  EXPECT_EQ(textInd[1], 2);
  EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
  SQLFreeStmt(stmt, SQL_DROP);

  // Text longer than the buffer is cut, terminated, and its full length reported with 01004.
  stmt = query("SELECT C FROM D WHERE N = 4");
  char small[5];
  SQLINTEGER length = 0;
  SQLBindCol(stmt, 1, SQL_C_CHAR, small, sizeof small, &length);
  EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(small, "not ");
  EXPECT_EQ(length, 12);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "01004");
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
  SQLFreeStmt(stmt, SQL_DROP);

  // A number beyond the C type and a null without an indicator are errors of the fetch.
  stmt = query("SELECT 70000, NULL FROM D WHERE N = 0");
  SQLSMALLINT tiny = 0;
  SQLINTEGER value = 0;
  SQLBindCol(stmt, 1, SQL_C_SHORT, &tiny, 2, nullptr);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "22003");
  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT N, NULL FROM D WHERE N = 0"), SQL_NTS), SQL_SUCCESS);
  SQLBindCol(stmt, 1, SQL_C_LONG, &value, 4, nullptr);
  SQLBindCol(stmt, 2, SQL_C_LONG, &value, 4, nullptr);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "22002");
  SQLFreeStmt(stmt, SQL_DROP);
}

TEST_F(FetchTest, GetDataInCharacterPieces) {
  run("INSERT INTO D VALUES (100, 0, 'abcdefghij')");
  SQLHSTMT stmt = query("SELECT C, N FROM D WHERE N = 100");
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, nullptr, 0, nullptr), SQL_ERROR); // no row yet
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "24000");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  char piece[5];
  SQLINTEGER length = 0;
  struct Step {
    SQLRETURN rc;
    SQLINTEGER length;
    const char* text;
  } const steps[] = {{SQL_SUCCESS_WITH_INFO, 10, "abcd"}, {SQL_SUCCESS_WITH_INFO, 6, "efgh"}, {SQL_SUCCESS, 2, "ij"}};
  for (const Step& step : steps) {
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length), step.rc);
    EXPECT_EQ(length, step.length);
    EXPECT_STREQ(piece, step.text);
  }
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length), SQL_NO_DATA_FOUND);
  SQLINTEGER n = 0;
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_LONG, &n, 4, &length), SQL_SUCCESS);
  EXPECT_EQ(n, 100);
  EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_LONG, &n, 4, &length), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "07009");
  SQLFreeStmt(stmt, SQL_DROP);

  stmt = query("SELECT C FROM D WHERE N = 2");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, piece, sizeof piece, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, piece, sizeof piece, &length), SQL_NO_DATA_FOUND);
  SQLFreeStmt(stmt, SQL_DROP);
}

TEST_F(FetchTest, DescribePreparedQueryWithoutExecuting) {
  run("CREATE TABLE K (ID INTEGER NOT NULL, NAME VARCHAR(30), AT TIMESTAMP, PRICE DECIMAL(9, 2))");
  SQLHSTMT stmt = prepared("SELECT ID, NAME, AT, PRICE FROM K");
  SQLSMALLINT columns = 0;
  ASSERT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  ASSERT_EQ(columns, 4);
  struct Expected {
    const char* name;
    SQLSMALLINT type;
    SQLUINTEGER precision;
    SQLSMALLINT nullable;
  } const expected[] = {{"ID", SQL_INTEGER, 10, SQL_NO_NULLS},
                        {"NAME", SQL_VARCHAR, 30, SQL_NULLABLE},
                        {"AT", SQL_TIMESTAMP, 26, SQL_NULLABLE},
                        {"PRICE", SQL_DECIMAL, 9, SQL_NULLABLE}};
  for (SQLUSMALLINT i = 1; i <= 4; ++i) {
    SQLCHAR name[129];
    SQLSMALLINT nameLength, type, scale, nullable;
    SQLUINTEGER precision;
    ASSERT_EQ(SQLDescribeCol(stmt, i, name, sizeof name, &nameLength, &type, &precision, &scale, &nullable), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(name), expected[i - 1].name);
    EXPECT_EQ(type, expected[i - 1].type) << i;
    EXPECT_EQ(precision, expected[i - 1].precision) << i;
    EXPECT_EQ(nullable, expected[i - 1].nullable) << i;
  }
  char typeName[129];
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLColAttributes(stmt, 3, SQL_COLUMN_TYPE_NAME, typeName, sizeof typeName, &length, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(typeName, "TIMESTAMP");
  EXPECT_EQ(SQLColAttributes(stmt, 1, SQL_COLUMN_DISTINCT_TYPE, typeName, 258, &length, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLDescribeCol(stmt, 5, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "07009");
  SQLFreeStmt(stmt, SQL_DROP);
}

// A computed column is described by the type the dialect gives the expression, as a column of that
// type is, before and after a row is fetched: DECIMAL arithmetic by the precision and scale rules
// (p = max(p1-s1, p2-s2) + max(s1, s2) + 1 for a sum, p1 + p2 and s1 + s2 for a product, at most 31),
// integer arithmetic INTEGER or BIGINT, differences of datetimes their DECIMAL durations, casts their
// target, concatenations the summed length, also through a view's computed column.
TEST_F(FetchTest, ComputedColumnsAreDescribedByTheirDialectType) {
  run("CREATE TABLE T (D DECIMAL(16, 3), E DECIMAL(16, 3), S SMALLINT, I INTEGER, B BIGINT, R DOUBLE, "
      "V VARCHAR(20), C CHAR(3), H CHAR(4), DT DATE, TM TIME, TS TIMESTAMP)");
  run("INSERT INTO T VALUES (1.100, 2.200, 1, 2, 3, 0.5, 'ab', 'abc', 'abcd', '2024-03-01', '10:00:00', "
      "'2024-03-01 00:00:00')");
  run("CREATE VIEW TV AS SELECT D + E AS DE, I * S AS IS2 FROM T");
  run("CREATE TABLE GT (G VARGRAPHIC(10), F GRAPHIC(3), FL GRAPHIC(100))");
  run("INSERT INTO GT VALUES ('ab', 'c', 'd')");
  struct Case {
    const char* expression;
    SQLSMALLINT type;
    SQLUINTEGER precision;
    SQLSMALLINT scale;
    const char* typeName;
  } const cases[] = {
      {"D + E", SQL_DECIMAL, 17, 3, "DECIMAL"},
      {"D - 1", SQL_DECIMAL, 17, 3, "DECIMAL"},   // 1 an INTEGER: DECIMAL(11,0)
      {"D * E", SQL_DECIMAL, 31, 6, "DECIMAL"},
      {"D * S", SQL_DECIMAL, 21, 3, "DECIMAL"},   // SMALLINT as DECIMAL(5,0)
      {"-D", SQL_DECIMAL, 16, 3, "DECIMAL"},
      {"SUM(D)", SQL_DECIMAL, 31, 3, "DECIMAL"},
      {"S + S", SQL_INTEGER, 10, 0, "INTEGER"},
      {"I * S", SQL_INTEGER, 10, 0, "INTEGER"},
      {"B + I", SQL_BIGINT, 19, 0, "BIGINT"},
      {"R * 2", SQL_DOUBLE, 15, 0, "DOUBLE"},
      {"TS - TIMESTAMP('2023-01-01 00:00:00')", SQL_DECIMAL, 20, 6, "DECIMAL"},
      {"DT - DT", SQL_DECIMAL, 8, 0, "DECIMAL"},
      {"TM - TM", SQL_DECIMAL, 6, 0, "DECIMAL"},
      {"TS + 1 DAY", SQL_TIMESTAMP, 26, 6, "TIMESTAMP"},
      {"DT + 1 MONTH", SQL_DATE, 10, 0, "DATE"},
      {"CAST(I AS DECIMAL(7, 2))", SQL_DECIMAL, 7, 2, "DECIMAL"},
      {"CAST(I AS VARCHAR(12))", SQL_VARCHAR, 12, 0, "VARCHAR"},
      {"V || V", SQL_VARCHAR, 40, 0, "VARCHAR"},
      {"C || H", SQL_CHAR, 7, 0, "CHAR"},
      {"COUNT(*)", SQL_INTEGER, 10, 0, "INTEGER"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("SELECT ") + c.expression + " FROM T";
    for (bool fetched : {false, true}) {
      SQLHSTMT stmt = prepared(text.c_str());
      if (fetched) {
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << text << ": " << firstDiag(nullptr, nullptr, stmt).text;
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << text;
      }
      SQLSMALLINT type = 0, scale = -1;
      SQLUINTEGER precision = 0;
      ASSERT_EQ(SQLDescribeCol(stmt, 1, nullptr, 0, nullptr, &type, &precision, &scale, nullptr), SQL_SUCCESS) << text;
      EXPECT_EQ(type, c.type) << text << (fetched ? " (fetched)" : "");
      EXPECT_EQ(precision, c.precision) << text << (fetched ? " (fetched)" : "");
      EXPECT_EQ(scale, c.scale) << text << (fetched ? " (fetched)" : "");
      char typeName[129] = {0};
      SQLINTEGER number = 0;
      EXPECT_EQ(SQLColAttributes(stmt, 1, SQL_COLUMN_TYPE_NAME, typeName, sizeof typeName, nullptr, nullptr), SQL_SUCCESS);
      EXPECT_STREQ(typeName, c.typeName) << text;
      EXPECT_EQ(SQLColAttributes(stmt, 1, SQL_COLUMN_PRECISION, nullptr, 0, nullptr, &number), SQL_SUCCESS);
      EXPECT_EQ(number, static_cast<SQLINTEGER>(c.precision)) << text;
      EXPECT_EQ(SQLColAttributes(stmt, 1, SQL_COLUMN_SCALE, nullptr, 0, nullptr, &number), SQL_SUCCESS);
      EXPECT_EQ(number, c.scale) << text;
      SQLFreeStmt(stmt, SQL_DROP);
    }
  }
  // The computed columns of a view, a table's column beside an expression, and queries of other
  // shapes: conditions, order and a limit, a derived table, a grouping, a compound query.
  struct Columns {
    const char* query;
    std::vector<std::array<int, 3>> expected;  // per column: type, precision, scale
  } const queries[] = {
      {"SELECT DE, IS2, V, D + E AS X FROM TV, T",
       {{SQL_DECIMAL, 17, 3}, {SQL_INTEGER, 10, 0}, {SQL_VARCHAR, 20, 0}, {SQL_DECIMAL, 17, 3}}},
      {"SELECT D + E FROM T WHERE I > 0 ORDER BY 1 FETCH FIRST 1 ROWS ONLY", {{SQL_DECIMAL, 17, 3}}},
      {"SELECT Q.X * 2, Q.Y FROM (SELECT D + E AS X, B - I AS Y FROM T) Q",
       {{SQL_DECIMAL, 28, 3}, {SQL_BIGINT, 19, 0}}},
      {"SELECT I, SUM(D * S) FROM T GROUP BY I", {{SQL_INTEGER, 10, 0}, {SQL_DECIMAL, 31, 3}}},
      {"SELECT D + E FROM T UNION ALL SELECT D - E FROM T", {{SQL_DECIMAL, 17, 3}}},
      // A marker beside a DECIMAL in MOD has the DECIMAL's type, as in D + ?.
      {"SELECT MOD(D, ?), MOD(?, E), D + ? FROM T", {{SQL_DECIMAL, 16, 3}, {SQL_DECIMAL, 16, 3}, {SQL_DECIMAL, 17, 3}}},
      // A marker's string is a VARCHAR(32672) (beside a graphic string a VARGRAPHIC(16336)): a
      // concatenation with one, REPLACE and CHAR of one are as long as that, no longer.
      {"SELECT ? || 'a', V || ?, ? || I, REPLACE(C, ?, ?), CHAR(?), TRIM(?) FROM T",
       {{SQL_VARCHAR, 32672, 0}, {SQL_VARCHAR, 32672, 0}, {SQL_VARCHAR, 32672, 0}, {SQL_VARCHAR, 32672, 0},
        {SQL_VARCHAR, 32672, 0}, {SQL_VARCHAR, 32672, 0}}},
      {"SELECT '%' || ? || '%', ('a' || ?) || V, CHAR(?) || V, ? || V || ? FROM T",
       {{SQL_VARCHAR, 32672, 0}, {SQL_VARCHAR, 32672, 0}, {SQL_VARCHAR, 32672, 0}, {SQL_VARCHAR, 32672, 0}}},
      {"SELECT G || ?, REPLACE(G, 'a', ?), REPLACE(?, 'a', 'bb') FROM GT",
       {{SQL_VARGRAPHIC, 16336, 0}, {SQL_VARGRAPHIC, 16336, 0}, {SQL_VARCHAR, 32672, 0}}},
      // A condition standing as a value is 1, 0 or NULL.
      {"SELECT SUBSTR(?, 1, 3) = 0.1, I > 1, V LIKE 'a%', D IS NULL, I IN (1, 2) FROM T",
       {{SQL_INTEGER, 10, 0}, {SQL_INTEGER, 10, 0}, {SQL_INTEGER, 10, 0}, {SQL_INTEGER, 10, 0}, {SQL_INTEGER, 10, 0}}},
      {"SELECT I BETWEEN 1 AND 2, I = 2 AND S = 1 FROM T", {{SQL_INTEGER, 10, 0}, {SQL_INTEGER, 10, 0}}},
      // A marker alone given to a function of DOUBLEs is a DOUBLE, and so is the function's result.
      {"SELECT SQRT(?), POWER(?, 2) FROM T", {{SQL_DOUBLE, 15, 0}, {SQL_DOUBLE, 15, 0}}},
      // Named with their schema SYSIBM, the built-in functions are typed as they are unqualified.
      {"SELECT SYSIBM.SQRT(?), SYSIBM.\"POWER\"(?, 2), SYSIBM.DECIMAL(I, 5, 1), SYSIBM.SMALLINT(D) FROM T",
       {{SQL_DOUBLE, 15, 0}, {SQL_DOUBLE, 15, 0}, {SQL_DECIMAL, 5, 1}, {SQL_SMALLINT, 5, 0}}},
      // Graphic strings concatenated are graphic: GRAPHIC while both are and the sum fits 127.
      {"SELECT G || G, F || F, F || G, FL || FL, G || V FROM GT, T",
       {{SQL_VARGRAPHIC, 20, 0}, {SQL_GRAPHIC, 6, 0}, {SQL_VARGRAPHIC, 13, 0}, {SQL_VARGRAPHIC, 200, 0},
        {SQL_VARGRAPHIC, 30, 0}}},
      // The rows of VALUES have the common type of each column, as the parts of a UNION ALL: an integer
      // constant an INTEGER (DECIMAL(11,0) beside a DECIMAL) or a BIGINT by its value.
      {"VALUES 1.50, 2", {{SQL_DECIMAL, 13, 2}}},
      {"VALUES (1.50), (2), (3.125)", {{SQL_DECIMAL, 14, 3}}},
      {"VALUES 1.50, 2.125", {{SQL_DECIMAL, 4, 3}}},
      {"VALUES (-9223372036854775808, 1)", {{SQL_BIGINT, 19, 0}, {SQL_INTEGER, 10, 0}}},
      {"VALUES ('abc', 1), ('de', 2)", {{SQL_VARCHAR, 3, 0}, {SQL_INTEGER, 10, 0}}},
      // A text among numbers is read as a number of the numbers' common type.
      {"VALUES 1.50, '2'", {{SQL_DECIMAL, 3, 2}}},
      {"VALUES (1), (2.5), ('3')", {{SQL_DECIMAL, 12, 1}}},
      {"SELECT * FROM (VALUES 1.50, '2') AS Q", {{SQL_DECIMAL, 3, 2}}},
      // A column of a compound has its parts' common type, whichever part is a table's column: a
      // DECIMAL(16,3) beside an INTEGER a DECIMAL(16,3) (13 + 3 digits), beside a BIGINT a DECIMAL(22,3).
      {"SELECT D FROM T UNION VALUES 100000", {{SQL_DECIMAL, 16, 3}}},
      {"VALUES 100000 UNION SELECT D FROM T", {{SQL_DECIMAL, 16, 3}}},
      {"SELECT S FROM T UNION SELECT D FROM T", {{SQL_DECIMAL, 16, 3}}},
      {"SELECT S FROM T UNION SELECT I FROM T", {{SQL_INTEGER, 10, 0}}},
      {"SELECT D FROM T UNION VALUES 9223372036854775807", {{SQL_DECIMAL, 22, 3}}},
      {"SELECT D, V FROM T UNION ALL SELECT B, C FROM T", {{SQL_DECIMAL, 22, 3}, {SQL_VARCHAR, 20, 0}}},
      {"SELECT X FROM (SELECT I AS X FROM T UNION SELECT B FROM T) Q", {{SQL_BIGINT, 19, 0}}},
      // A graphic part with a character part is graphic, as long as the longer, in either order.
      {"SELECT G FROM GT UNION SELECT V FROM T", {{SQL_VARGRAPHIC, 20, 0}}},
      {"SELECT V FROM T UNION SELECT G FROM GT", {{SQL_VARGRAPHIC, 20, 0}}},
      {"SELECT * FROM TU", {{SQL_DECIMAL, 16, 3}}},
      // A derived table of VALUES rows is described by its columns' types under either name.
      {"SELECT COLUMN1, Q.COLUMN2 FROM (VALUES (1, 'x'), (2, 'y')) Q", {{SQL_INTEGER, 10, 0}, {SQL_VARCHAR, 1, 0}}},
      {"SELECT * FROM (VALUES (1, 'x'), (2, 'y')) Q", {{SQL_INTEGER, 10, 0}, {SQL_VARCHAR, 1, 0}}},
  };
  run("CREATE VIEW TU AS SELECT S FROM T UNION SELECT D FROM T");
  for (const Columns& q : queries) {
    // Described alike before a row is fetched and after (a query with markers only before).
    for (bool fetched : {false, true}) {
      if (fetched && std::strchr(q.query, '?')) continue;
      SQLHSTMT stmt = prepared(q.query);
      if (fetched) {
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << q.query << ": " << firstDiag(nullptr, nullptr, stmt).text;
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << q.query;
      }
      for (size_t i = 0; i < q.expected.size(); ++i) {
        SQLSMALLINT type = 0, scale = -1;
        SQLUINTEGER precision = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i + 1), nullptr, 0, nullptr, &type, &precision,
                                 &scale, nullptr),
                  SQL_SUCCESS);
        const std::string where = std::string(q.query) + " " + std::to_string(i + 1) + (fetched ? " (fetched)" : "");
        EXPECT_EQ(type, q.expected[i][0]) << where;
        EXPECT_EQ(precision, static_cast<SQLUINTEGER>(q.expected[i][1])) << where;
        EXPECT_EQ(scale, q.expected[i][2]) << where;
      }
      SQLFreeStmt(stmt, SQL_DROP);
    }
  }
  // A double or float bound to it is the DECIMAL its shortest digits write, cut to the DECIMAL's scale
  // as a column of that type takes it: MOD(1.100, 0.7) is 0.400, not a double's remainder, and the
  // digits beyond the scale reach no operation. Expected values: Python's decimal, the bound value
  // quantized to the scale (ROUND_DOWN), then the operation in the result's type.
  const struct {
    const char* query;
    bool single;  // bound as a C float, else a double
    double value;
    const char* expected;
  } bound[] = {
      {"SELECT MOD(D, ?) FROM T", false, 0.7, "0.400"},
      {"SELECT SQRT(?) FROM T", false, 2.25, "1.5"},
      {"SELECT MOD(D, ?) FROM T", false, 0.1234, "0.116"},
      {"SELECT D * ? FROM T", false, 0.1234, "0.135300"},
      {"SELECT D / ? FROM T", false, 0.1234, "8.943089430894308"},
      {"SELECT D + ? FROM T", false, 1e-40, "1.100"},
      {"SELECT D - ? FROM T", false, -4.9e-324, "1.100"},
      {"SELECT CAST(1234567890123456789012345678.91 AS DECIMAL(31,2)) + ? FROM T", false, 0.12345678901234566,
       "1234567890123456789012345679.03"},
      {"SELECT CAST(1234567890123456789012345678.91 AS DECIMAL(31,2)) + ? FROM T", true, 0.1,
       "1234567890123456789012345679.01"},
  };
  for (const auto& b : bound) {
    SQLHSTMT stmt = prepared(b.query);
    SQLDOUBLE d = b.value;
    SQLREAL f = static_cast<SQLREAL>(b.value);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, b.single ? SQL_C_FLOAT : SQL_C_DOUBLE,
                               b.single ? SQL_REAL : SQL_DOUBLE, 15, 0, b.single ? static_cast<void*>(&f) : &d, 0,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << b.query << ": " << firstDiag(nullptr, nullptr, stmt).text;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char value[64] = {0};
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(value, b.expected) << b.query << " with " << b.value;
    SQLFreeStmt(stmt, SQL_DROP);
  }
  // A marker alone as the number of ROUND, CEILING and the like, as the string of HEX, as both operands
  // of MOD, as a result column, tested for NULL or summed has nothing to take a type from: refused as "-?" is.
  for (const char* text : {"SELECT ROUND(?, 1) FROM T", "SELECT CEILING(?) FROM T", "SELECT ABS(?) FROM T",
                           "SELECT MOD(?, ?) FROM T", "VALUES HEX(?)", "SELECT ? FROM T", "VALUES ?",
                           "SELECT 1 FROM T WHERE ? IS NULL", "SELECT SUM(?) FROM T", "SELECT AVG(?) FROM T",
                           "SELECT DIGITS(?) FROM T", "SELECT SYSIBM.DIGITS((?)) FROM T"}) {
    SQLHSTMT refused = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &refused), SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(refused, sql(text), SQL_NTS), SQL_ERROR) << text;
    EXPECT_EQ(firstDiag(nullptr, nullptr, refused).state, "42610") << text;
    SQLFreeStmt(refused, SQL_DROP);
  }
}

// A query ordered by one column of a table that already lies in that order skips the sort: the rows
// and their order must be the sort's all the same, rows of equal keys in the order they were written,
// whether or not the keys come in order, and again when the table changes between two executions.
TEST_F(FetchTest, OrderedReadsGiveTheSortedRowsWithEqualKeysInTheOrderWritten) {
  auto rows = [&](SQLHSTMT stmt) {
    std::string back;
    char k[16], v[16];
    SQLINTEGER kInd = 0, vInd = 0;
    SQLBindCol(stmt, 1, SQL_C_CHAR, k, sizeof k, &kInd);
    SQLBindCol(stmt, 2, SQL_C_CHAR, v, sizeof v, &vInd);
    while (SQLFetch(stmt) == SQL_SUCCESS)
      back += std::string(kInd == SQL_NULL_DATA ? "-" : k) + ":" + v + " ";
    return back;
  };
  const struct {
    const char* column;
    const char* values;
    const char* sorted;
  } cases[] = {
      {"INTEGER", "(1, 'a'), (1, 'b'), (2, 'c'), (2, 'd'), (3, 'e')", "1:a 1:b 2:c 2:d 3:e "},
      {"INTEGER", "(2, 'a'), (1, 'b'), (2, 'c'), (1, 'd')", "1:b 1:d 2:a 2:c "},
      {"INTEGER", "(1, 'a'), (NULL, 'b'), (2, 'c'), (NULL, 'd')", "-:b -:d 1:a 2:c "},
      {"DOUBLE", "(1, 'a'), (2.5, 'b'), (2.5, 'c'), (3, 'd')", "1:a 2.5:b 2.5:c 3:d "},
      {"VARCHAR(4)", "('a', '1'), ('b', '2'), ('b', '3'), ('B', '4')", "B:4 a:1 b:2 b:3 "},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string table = "T" + std::to_string(n++);
    run(("CREATE TABLE " + table + " (K " + c.column + ", V VARCHAR(4))").c_str());
    run(("INSERT INTO " + table + " VALUES " + c.values).c_str());
    SQLHSTMT stmt = query(("SELECT K, V FROM " + table + " ORDER BY K").c_str());
    EXPECT_EQ(rows(stmt), c.sorted) << c.values;
    SQLFreeStmt(stmt, SQL_DROP);
  }
  run("CREATE TABLE T (K INTEGER, V VARCHAR(4))");
  run("INSERT INTO T VALUES (1, 'a'), (2, 'b'), (2, 'c')");
  SQLHSTMT stmt = prepared("SELECT K, V FROM T ORDER BY K");
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  EXPECT_EQ(rows(stmt), "1:a 2:b 2:c ");
  run("INSERT INTO T VALUES (0, 'd'), (2, 'e')");
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  EXPECT_EQ(rows(stmt), "0:d 1:a 2:b 2:c 2:e ");
  run("DELETE FROM T WHERE K = 0");
  run("CREATE INDEX TK ON T (K)");
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  EXPECT_EQ(rows(stmt), "1:a 2:b 2:c 2:e ");
  SQLFreeStmt(stmt, SQL_DROP);

  // A unit of work that has written reads on its own connection: a row it writes to the table while the
  // cursor is open stays out of the cursor's rows, as it stays out of rows sorted at the open.
  run("DROP INDEX TK");
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  run("INSERT INTO T VALUES (3, 'f')");
  stmt = query("SELECT K, V FROM T ORDER BY K");
  char k[16], v[16];
  SQLINTEGER kInd = 0, vInd = 0;
  SQLBindCol(stmt, 1, SQL_C_CHAR, k, sizeof k, &kInd);
  SQLBindCol(stmt, 2, SQL_C_CHAR, v, sizeof v, &vInd);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  std::string seen = std::string(k) + ":" + v + " ";
  run("INSERT INTO T VALUES (4, 'g')");
  while (SQLFetch(stmt) == SQL_SUCCESS)
    seen += std::string(k) + ":" + v + " ";
  EXPECT_EQ(seen, "1:a 2:b 2:c 2:e 3:f ");
  SQLFreeStmt(stmt, SQL_DROP);
  ASSERT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
}

// Row sets of a table read in its key order are filled by the scan itself: every fetch must report
// what the sorted read of the same rows reports (rows, per-row status, warnings and errors, the row
// SQLGetData reads, the end), whatever the set size, with single fetches in between.
TEST_F(FetchTest, RowSetsReadInKeyOrderMatchTheSortedRead) {
  const char* values[] = {"'10'", "'2.5'", "'abc'", "NULL", "'longer text'", "'7'", "'8'"};
  run("CREATE TABLE KEYED (K INTEGER, V VARCHAR(20))");
  run("CREATE TABLE SHUFFLED (K INTEGER, V VARCHAR(20))");
  for (int i = 0; i < 7; ++i) {
    run(("INSERT INTO KEYED VALUES (" + std::to_string(i) + ", " + values[i] + ")").c_str());
    const int j = 6 - i;
    run(("INSERT INTO SHUFFLED VALUES (" + std::to_string(j) + ", " + values[j] + ")").c_str());
  }
  struct Row {
    SQLINTEGER kInd;
    char k[8];
    SQLINTEGER dInd;
    double d;
    SQLINTEGER tInd;
    char t[5];
  };
  // 'E' a row-set fetch, 'F' a single fetch; every call's outcome goes into the transcript. Column 2 is
  // bound as a number or, like the others, as character data.
  auto transcript = [&](const char* table, SQLUINTEGER setSize, const char* calls, bool characters, bool& inOrder) {
    SQLHSTMT stmt = query(("SELECT K, V, V FROM " + std::string(table) + " ORDER BY K").c_str());
    inOrder = orx::findStatement(stmt)->inOrder;
    std::vector<Row> rows(setSize);
    std::vector<SQLUSMALLINT> status(setSize);
    SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, setSize);
    SQLSetStmtOption(stmt, SQL_BIND_TYPE, sizeof(Row));
    SQLBindCol(stmt, 1, SQL_C_CHAR, rows[0].k, sizeof rows[0].k, &rows[0].kInd);
    if (characters)
      SQLBindCol(stmt, 2, SQL_C_CHAR, &rows[0].d, sizeof rows[0].d, &rows[0].dInd);
    else
      SQLBindCol(stmt, 2, SQL_C_DOUBLE, &rows[0].d, sizeof rows[0].d, &rows[0].dInd);
    SQLBindCol(stmt, 3, SQL_C_CHAR, rows[0].t, sizeof rows[0].t, &rows[0].tInd);
    std::string out;
    for (const char* call = calls; *call; ++call) {
      SQLUINTEGER fetched = 1;
      const SQLRETURN rc = *call == 'E' ? SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status.data())
                                        : SQLFetch(stmt);
      out += std::string(1, *call) + std::to_string(rc) + " " + firstDiag(nullptr, nullptr, stmt).state + " n" +
             std::to_string(fetched) + ":";
      for (SQLUINTEGER r = 0; r < (*call == 'E' ? setSize : 1u); ++r) {
        const Row& row = rows[r];
        out += " [" + std::to_string(*call == 'E' ? status[r] : 0) + " " + row.k + " " + std::to_string(row.dInd) +
               "/" + (characters ? std::string(reinterpret_cast<const char*>(&row.d), 7) : std::to_string(row.d)) + " " + std::to_string(row.tInd) + "/" + row.t + "]";
      }
      char whole[32] = {0};
      SQLINTEGER length = 0;
      out += " get" + std::to_string(SQLGetData(stmt, 3, SQL_C_CHAR, whole, sizeof whole, &length)) + " " +
             std::string(length == SQL_NULL_DATA ? "null" : whole) + "\n";
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  };
  const struct {
    SQLUINTEGER setSize;
    const char* calls;
    bool characters;
  } cases[] = {{1, "EEEEEEEEE", false}, {2, "EEEEE", false}, {3, "EEEE", false}, {7, "EE", false},
               {10, "EE", false},       {2, "EFEFEE", false}, {3, "FFEEE", false}, {1, "EEEEEEEEE", true},
               {3, "EEEE", true},       {2, "EFEFEE", true},  {10, "EE", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.setSize) + " " + c.calls + (c.characters ? " characters" : ""));
    bool keyedInOrder = false, shuffledInOrder = true;
    const std::string keyed = transcript("KEYED", c.setSize, c.calls, c.characters, keyedInOrder);
    EXPECT_EQ(keyed, transcript("SHUFFLED", c.setSize, c.calls, c.characters, shuffledInOrder));
    EXPECT_TRUE(keyedInOrder);
    EXPECT_FALSE(shuffledInOrder);
  }
}

// The same with the columns bound column-wise (one array per column), some without an indicator or
// not bound at all: each value and indicator must land in its own column's array at the row's place.
TEST_F(FetchTest, ColumnWiseRowSetsReadInKeyOrderMatchTheSortedRead) {
  run("CREATE TABLE KEYED (K INTEGER, V VARCHAR(20), W VARCHAR(20))");
  run("CREATE TABLE SHUFFLED (K INTEGER, V VARCHAR(20), W VARCHAR(20))");
  const char* rows[] = {"(1, 'a', 'x')", "(2, NULL, 'yy')", "(3, 'long enough text', 'z')", "(4, 'd', NULL)",
                        "(5, 'e', 'w')"};
  for (int i = 0; i < 5; ++i) {
    run((std::string("INSERT INTO KEYED VALUES ") + rows[i]).c_str());
    run((std::string("INSERT INTO SHUFFLED VALUES ") + rows[4 - i]).c_str());
  }
  enum Binding { kBoth, kValueOnly, kUnbound };
  const struct {
    SQLUINTEGER setSize;
    Binding w;
  } cases[] = {{2, kBoth}, {3, kValueOnly}, {5, kUnbound}, {4, kBoth}};
  auto transcript = [&](const char* table, SQLUINTEGER setSize, Binding w, bool& inOrder) {
    SQLHSTMT stmt = query(("SELECT K, V, W FROM " + std::string(table) + " ORDER BY K").c_str());
    inOrder = orx::findStatement(stmt)->inOrder;
    constexpr SQLINTEGER kWidth = 6;
    std::vector<char> k(setSize * kWidth, '#'), v(setSize * kWidth, '#'), wv(setSize * kWidth, '#');
    std::vector<SQLINTEGER> kInd(setSize, -7), vInd(setSize, -7), wInd(setSize, -7);
    std::vector<SQLUSMALLINT> status(setSize);
    SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, setSize);
    SQLBindCol(stmt, 1, SQL_C_CHAR, k.data(), kWidth, kInd.data());
    SQLBindCol(stmt, 2, SQL_C_CHAR, v.data(), kWidth, vInd.data());
    if (w != kUnbound)
      SQLBindCol(stmt, 3, SQL_C_CHAR, wv.data(), kWidth, w == kBoth ? wInd.data() : nullptr);
    std::string out;
    for (int call = 0; call < 4; ++call) {
      SQLUINTEGER fetched = 0;
      const SQLRETURN rc = SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status.data());
      out += std::to_string(rc) + " " + firstDiag(nullptr, nullptr, stmt).state + " n" + std::to_string(fetched) + ":";
      for (SQLUINTEGER r = 0; r < setSize; ++r)
        out += " [" + std::to_string(status[r]) + " " + std::string(&k[r * kWidth], kWidth) + " " +
               std::to_string(kInd[r]) + " " + std::string(&v[r * kWidth], kWidth) + " " + std::to_string(vInd[r]) +
               " " + std::string(&wv[r * kWidth], kWidth) + " " + std::to_string(wInd[r]) + "]";
      out += "\n";
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.setSize) + " " + std::to_string(c.w));
    bool keyedInOrder = false, shuffledInOrder = true;
    const std::string keyed = transcript("KEYED", c.setSize, c.w, keyedInOrder);
    EXPECT_EQ(keyed, transcript("SHUFFLED", c.setSize, c.w, shuffledInOrder));
    EXPECT_TRUE(keyedInOrder);
    EXPECT_FALSE(shuffledInOrder);
    // The first key is written whole: its text and terminator, the rest of its slot untouched, its length.
    EXPECT_NE(std::string::npos, keyed.find(std::string(" 1\0#### 1 ", 10))) << keyed;
  }
}

TEST_F(FetchTest, CursorSurvivesCommitAndDdlOnOtherStatements) {
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  SQLHSTMT stmt = query("SELECT N FROM D ORDER BY N");
  SQLINTEGER n = -1, ind = 0;
  SQLBindCol(stmt, 1, SQL_C_LONG, &n, 4, &ind);
  int seen = 0;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    EXPECT_EQ(n, seen++);
    run(("INSERT INTO D (N) VALUES (" + std::to_string(1000 + n) + ")").c_str());
    ASSERT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
    if (n == 3)
      run("CREATE TABLE E (A INTEGER)"); // a table created while the cursor is open
    if (n == 4)
      run("DROP TABLE E");
  }
  EXPECT_EQ(seen, 7);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM D WHERE N >= 1000", connect()), 7);
}

// One commit by another connection while a cursor is open: the next write of the cursor's connection
// must not make the cursor read its remaining rows into memory, and the cursor still reads the rows as
// they stood when it opened. A unit of work that has written keeps its queries on its own connection:
// they see its uncommitted rows.
TEST_F(FetchTest, AnotherConnectionsCommitLeavesAnOpenCursorStreaming) {
  struct Case {
    const char* name;
    bool manualCommit;
    bool writtenFirst; //!< the unit of work wrote before the cursor opened
    int expectedRows;
  } const cases[] = {{"autocommit", false, false, 7}, {"manual commit", true, false, 7}, {"after own write", true, true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, c.manualCommit ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON),
              SQL_SUCCESS);
    if (c.writtenFirst)
      run("INSERT INTO D (N) VALUES (100)");
    SQLHSTMT stmt = query("SELECT N FROM D WHERE N < 500 ORDER BY N");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    const orx::Statement* open = orx::findStatement(stmt);
    ASSERT_NE(open, nullptr);
    if (c.writtenFirst) { // the writer holds the file: another connection cannot commit now
      ASSERT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
    } else {
      EXPECT_EQ(exec("INSERT INTO D (N) VALUES (200)", connect()), SQL_SUCCESS) << last.text;
      EXPECT_EQ(exec("INSERT INTO D (N) VALUES (501)"), SQL_SUCCESS) << last.text;
      EXPECT_TRUE(open->buffered.empty());
      EXPECT_TRUE(open->stepping);
    }
    int rows = 1;
    while (SQLFetch(stmt) == SQL_SUCCESS)
      ++rows;
    EXPECT_EQ(rows, c.expectedRows);
    SQLFreeStmt(stmt, SQL_DROP);
    run("DELETE FROM D WHERE N >= 100");
    if (c.manualCommit) {
      ASSERT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
    }
  }
  // A unit of work that only reads reads one state until it ends, whatever others commit meanwhile.
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM D"), 7);
  EXPECT_EQ(exec("INSERT INTO D (N) VALUES (300)", connect()), SQL_SUCCESS) << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM D"), 7);
  ASSERT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM D"), 8);
  ASSERT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
}

// Large texts sent as character pieces and read back in pieces, with the cursor drained between
// the fetch and the reads, while another connection and then this one write.
TEST_F(FetchTest, LargeTextsSurviveADrainedCursor) {
  run("CREATE TABLE L (K INTEGER NOT NULL, V CLOB(1M))");
  std::vector<std::string> texts;
  for (int k = 0; k < 3; ++k) {
    std::string text(20000 + 3000 * k, ' ');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char>('a' + (i * 7 + k) % 26);
    texts.push_back(text);
    SQLHSTMT stmt = prepared("INSERT INTO L (K, V) VALUES (?, ?)");
    SQLINTEGER key = k, atExecution = SQL_DATA_AT_EXEC;
    char token = 0;
    SQLBindParameter(stmt, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(stmt, 2, 1, SQL_C_CHAR, SQL_CLOB, 1000, 0, &token, 1000, &atExecution);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    SQLPOINTER got = nullptr;
    ASSERT_EQ(SQLParamData(stmt, &got), SQL_NEED_DATA);
    for (size_t offset = 0; offset < text.size(); offset += 1000)
      ASSERT_EQ(SQLPutData(stmt, &text[offset], static_cast<SQLINTEGER>(std::min<size_t>(1000, text.size() - offset))),
                SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(stmt, &got), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
    SQLFreeStmt(stmt, SQL_DROP);
  }
  auto readText = [](SQLHSTMT stmt) { return readInPieces(stmt, 1, 777); };
  SQLHSTMT stmt = query("SELECT V FROM L ORDER BY K");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(exec("INSERT INTO D (N) VALUES (500)", connect()), SQL_SUCCESS);
  EXPECT_EQ(exec("INSERT INTO D (N) VALUES (501)"), SQL_SUCCESS) << last.text;
  EXPECT_TRUE(readText(stmt) == texts[0]);
  for (int k = 1; k < 3; ++k) {
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_TRUE(readText(stmt) == texts[k]) << k;
  }
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
  SQLFreeStmt(stmt, SQL_DROP);
}

TEST_F(FetchTest, FilesBoundToColumnsAndParameters) {
  run("CREATE TABLE M (K VARCHAR(10), V BLOB(1M))");
  std::string in = dir + "/in.bin", out = dir + "/out.bin";
  std::string content(3000, 'x');
  content[17] = '\0';
  std::ofstream(in, std::ios::binary) << content;
  std::ofstream(out) << std::string(5000, '.'); // longer than the value: must not survive

  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO M ( \"K\",\"V\" ) VALUES ( ?, ? )"), SQL_NTS), SQL_SUCCESS);
  char key[] = "k1";
  SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, key, 2, nullptr);
  SQLSMALLINT nameLength = static_cast<SQLSMALLINT>(in.size());
  SQLUINTEGER readOption = SQL_FILE_READ;
  SQLINTEGER indicator = 0;
  ASSERT_EQ(SQLBindFileToParam(stmt, 2, SQL_BLOB, sql(in.c_str()), &nameLength, &readOption, nameLength, &indicator),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  SQLFreeStmt(stmt, SQL_DROP);

  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sql("SELECT \"V\" FROM M WHERE \"K\" = ?"), SQL_NTS), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, key, 2, nullptr);
  nameLength = static_cast<SQLSMALLINT>(out.size());
  SQLUINTEGER overwrite = SQL_FILE_OVERWRITE;
  ASSERT_EQ(SQLBindFileToCol(stmt, 1, sql(out.c_str()), &nameLength, &overwrite, nameLength, nullptr, &indicator),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  EXPECT_EQ(indicator, 3000);
  SQLFreeStmt(stmt, SQL_DROP);
  std::ifstream back(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>()), content);

  // A parameter file that does not exist fails the statement, nothing is inserted.
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO M ( \"K\",\"V\" ) VALUES ( ?, ? )"), SQL_NTS), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, key, 2, nullptr);
  std::string missing = dir + "/missing.bin";
  nameLength = static_cast<SQLSMALLINT>(missing.size());
  SQLBindFileToParam(stmt, 2, SQL_BLOB, sql(missing.c_str()), &nameLength, &readOption, nameLength, &indicator);
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM M"), 1);
}

// A file bound to a marker as a character type (CLOB, VARCHAR, CHAR) is the text it holds, as the same
// bytes bound as characters are: a character column takes it (a CHAR padded), finds it equal to the
// literal, and refuses it beyond its length (22001). Bound as a binary type it is a binary string, which
// a character column does not take (42821).
TEST_F(FetchTest, AFileBoundAsACharacterTypeIsItsText) {
  run("CREATE TABLE F (K INTEGER, C CLOB(1K), V VARCHAR(20), H CHAR(6), S VARCHAR(3))");
  // "h\xC3\xA9llo" is six bytes, the length a CHAR(6) holds (lengths count bytes, as a literal's do).
  const struct {
    const char* content;  // of the file
    const char* column;
    SQLSMALLINT sqlType;
    const char* state;  // of the INSERT, "" for none
    const char* found;  // a condition the stored row meets
  } cases[] = {
      {"h\xC3\xA9llo", "C", SQL_CLOB, "", "C = 'h\xC3\xA9llo' AND LENGTH(C) = 6"},
      {"h\xC3\xA9llo", "V", SQL_VARCHAR, "", "V = 'h\xC3\xA9llo' AND LENGTH(V) = 6"},
      {"h\xC3\xA9llo", "V", SQL_LONGVARCHAR, "", "V = 'h\xC3\xA9llo'"},
      {"h\xC3\xA9llo", "H", SQL_CHAR, "", "H || '|' = 'h\xC3\xA9llo|'"},
      {"ab", "H", SQL_CHAR, "", "H || '|' = 'ab    |'"},
      {"", "V", SQL_VARCHAR, "", "V = ''"},
      {"abcd", "S", SQL_VARCHAR, "22001", nullptr},
      {"ab", "C", SQL_BLOB, "42821", nullptr},
      {"ab", "V", SQL_VARBINARY, "42821", nullptr},
  };
  const std::string file = dir + "/text.txt";
  int key = 0;
  for (const auto& c : cases) {
    ++key;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const std::string insert = "INSERT INTO F (K, " + std::string(c.column) + ") VALUES (" + std::to_string(key) + ", ?)";
    ASSERT_EQ(SQLPrepare(stmt, sql(insert.c_str()), SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT nameLength = static_cast<SQLSMALLINT>(file.size());
    SQLUINTEGER readOption = SQL_FILE_READ;
    SQLINTEGER indicator = 0;
    ASSERT_EQ(SQLBindFileToParam(stmt, 1, c.sqlType, sql(file.c_str()), &nameLength, &readOption, nameLength, &indicator),
              SQL_SUCCESS);
    const SQLRETURN rc = SQLExecute(stmt);
    EXPECT_EQ(rc == SQL_SUCCESS ? "" : firstDiag(nullptr, nullptr, stmt).state, c.state) << insert << " as " << c.sqlType;
    SQLFreeStmt(stmt, SQL_DROP);
    const std::string row = "SELECT COUNT(*) FROM F WHERE K = " + std::to_string(key);
    EXPECT_EQ(count((row + (c.found ? std::string(" AND ") + c.found : "")).c_str()), c.found ? 1 : 0)
        << insert << " as " << c.sqlType;
  }
}

namespace {

using Names = std::vector<std::string>;

} // namespace

// A column reference keeps its column's name, a named item its name; any other expression is named by
// its position, never by the text the dialect made of it.
TEST_F(FetchTest, ExpressionColumnsAreNamedByPosition) {
  run("CREATE TABLE S.W (A INTEGER, \"b c\" VARCHAR(5), T TIMESTAMP)");
  struct Case {
    const char* sql;
    Names names;
  } const cases[] = {
      {"SELECT A, DAYS(T), CHAR(A), A + 1, S.W.A, W.\"b c\" FROM S.W", {"A", "2", "3", "4", "A", "b c"}},
      {"SELECT DISTINCT A AS X, COUNT(*) N, CAST(A AS CHAR(40)), 'lit' FROM S.W GROUP BY A",
       {"X", "N", "3", "4"}},
      {"SELECT * FROM S.W", {"A", "b c", "T"}},
      {"SELECT W.*, (SELECT MAX(N) FROM D) FROM S.W", {"A", "b c", "T", "4"}},
      {"SELECT CURRENT TIMESTAMP, CASE WHEN A > 1 THEN 1 ELSE 0 END, (A) FROM S.W", {"1", "2", "3"}},
      {"SELECT A * 2 FROM S.W UNION SELECT N FROM D", {"1"}},
      // A parenthesised first part names the columns as it would unparenthesised, however many.
      {"(SELECT A * 2 FROM S.W) UNION (SELECT N FROM D)", {"1"}},
      {"(SELECT A, A + 1, A + 2 FROM S.W) UNION ALL (SELECT N, N, N FROM D INTERSECT SELECT 1, 2, 3 FROM D)",
       {"A", "2", "3"}},
      {"((SELECT A + 1 AS P, A + 2 FROM S.W) EXCEPT (SELECT N, N FROM D)) ORDER BY 1", {"P", "2"}},
      {"(SELECT A + 1, UPPER(\"b c\") FROM S.W)", {"1", "2"}},
      {"SELECT N FROM D WHERE N IN (SELECT A + 1 FROM S.W) ORDER BY 1 FETCH FIRST 2 ROWS ONLY", {"N"}},
      // VALUES rows: by position as a statement and as a compound's first part; COLUMN1, ... as a
      // derived table without names for its columns, or a view's query.
      {"VALUES 1.50 UNION VALUES 2", {"1"}},
      {"(VALUES 1.50) UNION (VALUES 2)", {"1"}},
      {"(VALUES (1, 'a')) UNION ALL SELECT A, \"b c\" FROM S.W ORDER BY 1", {"1", "2"}},
      {"SELECT * FROM (VALUES (1, 'x'), (2, 'y')) Q", {"COLUMN1", "COLUMN2"}},
      {"SELECT Q.COLUMN2, COLUMN1 FROM (VALUES (1, 'x'), (2, 'y')) AS Q", {"COLUMN2", "COLUMN1"}},
      {"SELECT * FROM (VALUES 1.50, 2) Q", {"COLUMN1"}},
      {"SELECT * FROM (VALUES (1, 'x'))", {"COLUMN1", "COLUMN2"}},
      {"SELECT * FROM D, (VALUES 2.5) WHERE N = 1", {"N", "X", "C", "COLUMN1"}},
      {"SELECT * FROM (VALUES 1) JOIN (VALUES (2, 3)) ON 1 = 1", {"COLUMN1", "COLUMN1", "COLUMN2"}},
      {"SELECT * FROM ((VALUES 1) UNION (VALUES 2.5)) Q", {"COLUMN1"}},
      {"SELECT * FROM (((VALUES (1, 'a')) EXCEPT (VALUES (2, 'b'))) UNION VALUES (2.5, 'c')) Q", {"COLUMN1", "COLUMN2"}},
      {"SELECT * FROM ((VALUES 1) UNION (VALUES 2)) Q (A)", {"A"}},
      {"SELECT * FROM VW", {"COLUMN1", "COLUMN2"}},
      // Two columns of a derived table named alike (but for case) keep their names through a '*'; a
      // name written with a number after a ':' is the query's own.
      {"SELECT * FROM (SELECT N AS E, X AS E FROM D) Q", {"E", "E"}},
      {"SELECT Q.*, 1 FROM (SELECT N AS E, X AS \"e\", C AS E FROM D) Q", {"E", "e", "E", "4"}},
      {"SELECT * FROM (SELECT * FROM (SELECT N AS E, X AS E FROM D) Q) R", {"E", "E"}},
      {"SELECT * FROM (SELECT N, X AS \"N:1\" FROM D) Q", {"N", "N:1"}},
      // The inner table's name is no name of the pair.
      {"SELECT * FROM (SELECT N AS D, X AS D FROM D) Q", {"D", "D"}},
  };
  run("CREATE VIEW VW AS VALUES (1.50, 'a'), (2, 'b')");
  for (const Case& c : cases)
    EXPECT_EQ(columnNames(c.sql), c.names) << c.sql;
}

// VALUES as a statement: one row per item, a parenthesised item a row of several columns.
TEST_F(FetchTest, ValuesStatementsReturnRows) {
  EXPECT_EQ(columnNames("VALUES CURRENT TIMESTAMP"), Names{"1"});
  EXPECT_EQ(columnNames("VALUES (1, 'a'), (2, 'b')"), (Names{"1", "2"}));
  SQLHSTMT stmt = query("VALUES (1, 'a'), (2 + 1, 'b' || 'c'), ((1 + 1) * 3, NULL)");
  SQLINTEGER number = 0, numberInd = 0, textInd = 0;
  char text[8];
  SQLBindCol(stmt, 1, SQL_C_LONG, &number, 0, &numberInd);
  SQLBindCol(stmt, 2, SQL_C_CHAR, text, sizeof text, &textInd);
  std::string seen;
  while (SQLFetch(stmt) == SQL_SUCCESS)
    seen += std::to_string(number) + ":" + (textInd == SQL_NULL_DATA ? "-" : text) + " ";
  EXPECT_EQ(seen, "1:a 3:bc 6:- ");
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("VALUES (SELECT COUNT(*) FROM D)"), 7);
  EXPECT_EQ(count("VALUES (2) * 3, 4"), 6);

  SQLHSTMT markers = prepared("VALUES ?, ? + 1");
  SQLINTEGER in = 41;
  EXPECT_EQ(SQLBindParameter(markers, 2, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &in, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLBindParameter(markers, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &in, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(markers), SQL_SUCCESS);
  SQLBindCol(markers, 1, SQL_C_LONG, &number, 0, &numberInd);
  ASSERT_EQ(SQLFetch(markers), SQL_SUCCESS);
  EXPECT_EQ(number, 41);
  ASSERT_EQ(SQLFetch(markers), SQL_SUCCESS);
  EXPECT_EQ(number, 42);
  SQLFreeStmt(markers, SQL_DROP);

  struct Bad {
    const char* sql;
    const char* state;
  } const bad[] = {{"VALUES (1, 2), 3", "42826"}, {"VALUES", "42601"}, {"VALUES 1,", "42601"},
                   {"VALUES (1", "42601"}, {"VALUES 1) + (2", "42601"}};
  for (const Bad& b : bad) {
    EXPECT_EQ(exec(b.sql), SQL_ERROR) << b.sql;
    EXPECT_EQ(last.state, b.state) << b.sql;
  }
}

// DECIMAL through the interface: exact text in, exact text and doubles out, whatever the C types.
TEST_F(FetchTest, DecimalValuesKeepTheirDigitsThroughTheInterface) {
  run("CREATE TABLE MONEY (K INTEGER, D DECIMAL(31, 2))");
  SQLHSTMT insert = prepared("INSERT INTO MONEY VALUES (?, ?)");
  SQLINTEGER k = 1;
  char text[40] = "12345678901234567890123456.78";
  double real = 1200.5;
  SQLBindParameter(insert, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
  SQLBindParameter(insert, 2, 1, SQL_C_CHAR, SQL_DECIMAL, 31, 2, text, sizeof text, nullptr);
  ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << firstDiag(nullptr, nullptr, insert).text;
  k = 2;
  SQLBindParameter(insert, 2, 1, SQL_C_DOUBLE, SQL_DECIMAL, 31, 2, &real, 0, nullptr);
  ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << firstDiag(nullptr, nullptr, insert).text;
  k = 3;
  real = 0.29; // 0.28999999999999998 in binary: never cut to 0.28
  ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << firstDiag(nullptr, nullptr, insert).text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM MONEY WHERE K = 3 AND D = '0.29'"), 1);
  run("DELETE FROM MONEY WHERE K = 3");
  SQLFreeStmt(insert, SQL_DROP);

  SQLHSTMT stmt = query("SELECT D, D, D FROM MONEY WHERE K = 2 UNION ALL SELECT D, D, K FROM MONEY WHERE K = 1 "
                        "UNION ALL SELECT SUM(D), SUM(D), COUNT(*) FROM MONEY ORDER BY 1");
  char chars[40];
  double number = 0;
  SQLINTEGER whole = 0, charsInd = 0, numberInd = 0, wholeInd = 0;
  SQLBindCol(stmt, 1, SQL_C_CHAR, chars, sizeof chars, &charsInd);
  SQLBindCol(stmt, 2, SQL_C_DOUBLE, &number, 0, &numberInd);
  SQLBindCol(stmt, 3, SQL_C_LONG, &whole, 0, &wholeInd);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_STREQ(chars, "1200.50");
  EXPECT_EQ(number, 1200.5);
  EXPECT_EQ(whole, 1200);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_STREQ(chars, "12345678901234567890123456.78");
  EXPECT_EQ(number, 12345678901234567890123456.78);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_STREQ(chars, "12345678901234567890124657.28");
  EXPECT_EQ(whole, 2);
  SQLFreeStmt(stmt, SQL_DROP);

  SQLHSTMT described = query("SELECT D FROM MONEY");
  SQLSMALLINT type = 0, scale = 0;
  SQLUINTEGER precision = 0;
  ASSERT_EQ(SQLDescribeCol(described, 1, nullptr, 0, nullptr, &type, &precision, &scale, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_DECIMAL);
  EXPECT_EQ(precision, 31u);
  EXPECT_EQ(scale, 2);
  SQLFreeStmt(described, SQL_DROP);
}

// A row set delivers every kind of value as character and as binary data straight from where SQLite
// holds it: numbers in the C convention, nulls, blanks, texts beyond the bound buffer, binary values
// as hex. The last row of the set stays readable with SQLGetData in pieces, also after a write on the
// connection drained the cursor in between.
TEST_F(FetchTest, RowSetsOfEveryValueKindAsCharacterAndBinaryData) {
  run("CREATE TABLE V (K INTEGER, I BIGINT, R DOUBLE, C VARCHAR(40), B BLOB(100))");
  run("INSERT INTO V VALUES (1, -9223372036854775807, 0.1, 'abc', X'7879')");
  run("INSERT INTO V VALUES (2, 0, -1.5e300, '   ', NULL)");
  run("INSERT INTO V VALUES (3, NULL, NULL, '', X'')");
  run("INSERT INTO V VALUES (4, 42, 2.0, 'a text of more than twenty-four bytes', X'7A')");
  struct Case {
    SQLSMALLINT cType;
    // Per row (keys 1 to 4) and column I, R, C, B: the text read, or "-" for null.
    const char* expected[4][4];
  };
  const Case cases[] = {
      {SQL_C_CHAR,
       {{"-9223372036854775807", "0.1", "abc", "7879"},
        {"0", "-1.5e+300", "   ", "-"},
        {"-", "-", "", ""},
        {"42", "2", "a text of more than twe", "7A"}}},
      {SQL_C_BINARY,
       {{"-9223372036854775807", "0.1", "abc", "xy"},
        {"0", "-1.5e+300", "   ", "-"},
        {"-", "-", "", ""},
        {"42", "2", "a text of more than twen", "z"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cType);
    SQLHSTMT stmt = query("SELECT I, R, C, B FROM V ORDER BY K");
    constexpr int SET = 4;
    char values[4][SET][24];
    SQLINTEGER indicators[4][SET];
    SQLUSMALLINT status[SET];
    ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, SET), SQL_SUCCESS);
    for (SQLUSMALLINT column = 0; column < 4; ++column)
      SQLBindCol(stmt, column + 1, c.cType, values[column], sizeof values[column][0], indicators[column]);
    SQLUINTEGER fetched = 0;
    // The long text does not fit: the set is delivered with 01004.
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(fetched, 4u);
    for (int row = 0; row < SET; ++row)
      for (int column = 0; column < 4; ++column) {
        const std::string expected = c.expected[row][column];
        const SQLINTEGER indicator = indicators[column][row];
        if (expected == "-") {
          EXPECT_EQ(indicator, SQL_NULL_DATA) << row << "," << column;
          continue;
        }
        const size_t held = c.cType == SQL_C_CHAR ? std::strlen(values[column][row])
                                                  : std::min<size_t>(static_cast<size_t>(indicator), 24);
        EXPECT_EQ(std::string(values[column][row], held), expected) << row << "," << column;
      }
    EXPECT_EQ(indicators[2][3], 37); // the full length of the cut text

    // The last row read in pieces after a write drained the cursor.
    EXPECT_EQ(exec("INSERT INTO D (N) VALUES (600)"), SQL_SUCCESS) << last.text;
    EXPECT_EQ(readInPieces(stmt, 3, 5), "a text of more than twenty-four bytes");
    SQLINTEGER length = 0;
    SQLINTEGER number = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_LONG, &number, sizeof number, &length), SQL_SUCCESS);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_NO_DATA_FOUND);
    SQLFreeStmt(stmt, SQL_DROP);
  }
}

TEST_F(FetchTest, CharacterBuffersTakeTextsAndIntegersWholeOrCutAtTheirEdge) {
  run("CREATE TABLE W (K INTEGER, I BIGINT, C VARCHAR(30))");
  run("INSERT INTO W VALUES (1, 123, 'abc'), (2, 1234, 'abcd'), (3, -123, ''), (4, -12, NULL), "
      "(5, -9223372036854775807 - 1, 'twenty characters ab'), (6, 9223372036854775807, 'x')");
  // Per row: the full texts of I and C ("-" for null).
  const std::vector<std::pair<std::string, std::string>> full = {
      {"123", "abc"}, {"1234", "abcd"}, {"-123", ""}, {"-12", "-"},
      {"-9223372036854775808", "twenty characters ab"}, {"9223372036854775807", "x"}};
  for (const SQLINTEGER bytes : {1, 4, 5, 20, 21, 22}) {
    SCOPED_TRACE(bytes);
    SQLHSTMT stmt = query("SELECT I, C FROM W ORDER BY K");
    constexpr int SET = 6;
    std::vector<char> values(2 * SET * static_cast<size_t>(bytes), '#');
    SQLINTEGER indicators[2][SET];
    SQLUSMALLINT status[SET];
    ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, SET), SQL_SUCCESS);
    for (SQLUSMALLINT column = 0; column < 2; ++column)
      SQLBindCol(stmt, column + 1, SQL_C_CHAR, values.data() + column * SET * bytes, bytes, indicators[column]);
    SQLUINTEGER fetched = 0;
    bool cut = false;
    for (const auto& row : full)
      for (const std::string& text : {row.first, row.second})
        cut = cut || (text != "-" && text.size() >= static_cast<size_t>(bytes));
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    ASSERT_EQ(fetched, static_cast<SQLUINTEGER>(SET));
    for (int row = 0; row < SET; ++row) {
      EXPECT_EQ(status[row], SQL_ROW_SUCCESS) << row;
      for (int column = 0; column < 2; ++column) {
        const std::string& text = column == 0 ? full[row].first : full[row].second;
        const SQLINTEGER indicator = indicators[column][row];
        if (text == "-") {
          EXPECT_EQ(indicator, SQL_NULL_DATA) << row;
          continue;
        }
        const char* held = values.data() + (column * SET + row) * bytes;
        EXPECT_EQ(indicator, static_cast<SQLINTEGER>(text.size())) << row << "," << column;
        EXPECT_EQ(std::string(held), text.substr(0, static_cast<size_t>(bytes) - 1)) << row << "," << column;
      }
    }
    SQLFreeStmt(stmt, SQL_DROP);
  }
}

namespace {

//! Bytes a value of a fixed-size C type takes, as the C declarations have it.
size_t cTypeSize(SQLSMALLINT cType) {
  switch (cType) {
  case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_TINYINT: case SQL_C_BIT: return 1;
  case SQL_C_SSHORT: case SQL_C_USHORT: case SQL_C_SHORT: return sizeof(short);
  case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_LONG: return sizeof(int);
  case SQL_C_SBIGINT: case SQL_C_UBIGINT: return sizeof(long long);
  case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
  case SQL_C_DATE: case SQL_C_TYPE_DATE: return sizeof(DATE_STRUCT);
  case SQL_C_TIME: case SQL_C_TYPE_TIME: return sizeof(TIME_STRUCT);
  default: return sizeof(TIMESTAMP_STRUCT);
  }
}

//! A value of a fixed-size C type as text: an integer in decimal, a numeric structure as "precision
//! scale sign magnitude", a date "YYYY-MM-DD", a time "HH:MM:SS", a timestamp with nine fraction digits.
std::string shownCValue(SQLSMALLINT cType, const void* buffer) {
  auto as = [buffer](auto v) {
    std::memcpy(&v, buffer, sizeof v);
    return v;
  };
  char text[64];
  switch (cType) {
  case SQL_C_STINYINT: case SQL_C_TINYINT: return std::to_string(as(static_cast<signed char>(0)));
  case SQL_C_UTINYINT: case SQL_C_BIT: return std::to_string(as(static_cast<unsigned char>(0)));
  case SQL_C_SSHORT: case SQL_C_SHORT: return std::to_string(as(static_cast<short>(0)));
  case SQL_C_USHORT: return std::to_string(as(static_cast<unsigned short>(0)));
  case SQL_C_SLONG: case SQL_C_LONG: return std::to_string(as(0));
  case SQL_C_ULONG: return std::to_string(as(0u));
  case SQL_C_SBIGINT: return std::to_string(as(0ll));
  case SQL_C_UBIGINT: return std::to_string(as(0ull));
  case SQL_C_NUMERIC: {
    const SQL_NUMERIC_STRUCT n = as(SQL_NUMERIC_STRUCT{});
    // The magnitude in decimal, by long division of its 16 bytes.
    std::vector<unsigned> bytes(n.val, n.val + SQL_MAX_NUMERIC_LEN);
    std::string digits;
    while (std::any_of(bytes.begin(), bytes.end(), [](unsigned b) { return b != 0; })) {
      unsigned rest = 0;
      for (size_t i = bytes.size(); i-- > 0;) {
        const unsigned part = rest * 256 + bytes[i];
        bytes[i] = part / 10;
        rest = part % 10;
      }
      digits.insert(digits.begin(), static_cast<char>('0' + rest));
    }
    return std::to_string(n.precision) + " " + std::to_string(n.scale) + " " + std::to_string(n.sign) + " " +
           (digits.empty() ? "0" : digits);
  }
  case SQL_C_DATE: case SQL_C_TYPE_DATE: {
    const DATE_STRUCT d = as(DATE_STRUCT{});
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
    return text;
  }
  case SQL_C_TIME: case SQL_C_TYPE_TIME: {
    const TIME_STRUCT t = as(TIME_STRUCT{});
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
    return text;
  }
  default: {
    const TIMESTAMP_STRUCT t = as(TIMESTAMP_STRUCT{});
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, static_cast<unsigned>(t.fraction));
    return text;
  }
  }
}

} // namespace

// Every integer width and sign, the bit, the numeric structure and the date, time and timestamp
// structures take a result column, through SQLBindCol with SQLFetch and through SQLGetData alike: a
// value beyond the C type is refused with 22003, a fraction (or a timestamp's time in a date) cut off
// gives 01S07 with the rest written, text that is no number 22018, a null SQL_NULL_DATA. A column whose
// type no value of the C type can come from (a date as a number, a binary string as a date) is refused
// with 07006 whatever its value. The length is the C type's size. A DECIMAL's numeric structure has the column's precision and scale; any other
// value's has its own digits.
TEST_F(FetchTest, IntegerNumericAndDatetimeCTypesTakeResultColumns) {
  run("CREATE TABLE S (K INTEGER, B BIGINT, D DOUBLE, V VARCHAR(60), N DECIMAL(31, 0), C DECIMAL(31, 2), "
      "F DECIMAL(31, 31), M DECIMAL(5, 2), DT DATE, TM TIME, TS TIMESTAMP, X BLOB(10), BD CHAR(2) FOR BIT DATA)");
  struct Case {
    const char* column;
    const char* literal;  // as written in an INSERT
    SQLSMALLINT cType;
    const char* expected; // shownCValue, or the SQLSTATE of the refusal, "null" for SQL_NULL_DATA
    const char* warning;  // SQLSTATE of the warning, "" for none
  };
  const Case cases[] = {
      // 8 bits: ±2^7 and 2^8 at the edges.
      {"B", "-128", SQL_C_STINYINT, "-128", ""},
      {"B", "127", SQL_C_STINYINT, "127", ""},
      {"B", "128", SQL_C_STINYINT, "22003", ""},
      {"B", "-129", SQL_C_STINYINT, "22003", ""},
      {"B", "-128", SQL_C_TINYINT, "-128", ""},
      {"B", "128", SQL_C_TINYINT, "22003", ""},
      {"B", "255", SQL_C_UTINYINT, "255", ""},
      {"B", "256", SQL_C_UTINYINT, "22003", ""},
      {"B", "-1", SQL_C_UTINYINT, "22003", ""},
      // 16 bits: ±2^15 and 2^16.
      {"B", "-32768", SQL_C_SSHORT, "-32768", ""},
      {"B", "32768", SQL_C_SSHORT, "22003", ""},
      {"B", "65535", SQL_C_USHORT, "65535", ""},
      {"B", "65536", SQL_C_USHORT, "22003", ""},
      {"B", "-1", SQL_C_USHORT, "22003", ""},
      // 32 bits: ±2^31 and 2^32.
      {"B", "-2147483648", SQL_C_SLONG, "-2147483648", ""},
      {"B", "2147483648", SQL_C_SLONG, "22003", ""},
      {"B", "4294967295", SQL_C_ULONG, "4294967295", ""},
      {"B", "4294967296", SQL_C_ULONG, "22003", ""},
      // 64 bits: ±2^63 and 2^64, from BIGINT, DECIMAL and DOUBLE.
      {"B", "-9223372036854775807 - 1", SQL_C_SBIGINT, "-9223372036854775808", ""},
      {"B", "9223372036854775807", SQL_C_SBIGINT, "9223372036854775807", ""},
      {"N", "9223372036854775808", SQL_C_SBIGINT, "22003", ""},
      {"N", "-9223372036854775809", SQL_C_SBIGINT, "22003", ""},
      {"B", "9223372036854775807", SQL_C_UBIGINT, "9223372036854775807", ""},
      {"N", "18446744073709551615", SQL_C_UBIGINT, "18446744073709551615", ""},
      {"N", "18446744073709551616", SQL_C_UBIGINT, "22003", ""},
      {"B", "-1", SQL_C_UBIGINT, "22003", ""},
      {"D", "-9.223372036854775808E18", SQL_C_SBIGINT, "-9223372036854775808", ""},
      {"D", "9.223372036854775808E18", SQL_C_SBIGINT, "22003", ""},
      {"D", "1.8446744073709551616E19", SQL_C_UBIGINT, "22003", ""},
      {"N", "9999999999999999999999999999999", SQL_C_UBIGINT, "22003", ""},
      // The bit is 0 or 1; a fraction of it is cut off.
      {"B", "1", SQL_C_BIT, "1", ""},
      {"B", "2", SQL_C_BIT, "22003", ""},
      {"B", "-1", SQL_C_BIT, "22003", ""},
      {"D", "1.5", SQL_C_BIT, "1", "01S07"},
      {"D", "0.5", SQL_C_BIT, "0", "01S07"},
      // Fractions are cut toward zero with 01S07; a zero fraction is no loss.
      {"D", "2.5", SQL_C_SLONG, "2", "01S07"},
      {"D", "-2.5", SQL_C_SSHORT, "-2", "01S07"},
      {"M", "123.45", SQL_C_SSHORT, "123", "01S07"},
      {"M", "123.00", SQL_C_UTINYINT, "123", ""},
      {"M", "-0.99", SQL_C_UTINYINT, "0", "01S07"},
      {"C", "-9223372036854775808.99", SQL_C_SBIGINT, "-9223372036854775808", "01S07"},
      {"V", "'12.9'", SQL_C_SLONG, "12", "01S07"},
      {"V", "' -7 '", SQL_C_STINYINT, "-7", ""},
      {"V", "'1e3'", SQL_C_USHORT, "1000", ""},
      // A text that is no number is 22018 and one beyond the C type 22003, whatever the numeric C type.
      {"V", "'abc'", SQL_C_SBIGINT, "22018", ""},
      {"V", "'abc'", SQL_C_LONG, "22018", ""},
      {"V", "'abc'", SQL_C_SHORT, "22018", ""},
      {"V", "'1.2.3'", SQL_C_TINYINT, "22018", ""},
      {"V", "'abc'", SQL_C_BIT, "22018", ""},
      {"V", "'abc'", SQL_C_DOUBLE, "22018", ""},
      {"V", "' '", SQL_C_FLOAT, "22018", ""},
      {"V", "'9999999999'", SQL_C_LONG, "22003", ""},
      {"V", "'-32769'", SQL_C_SHORT, "22003", ""},
      {"V", "'1e400'", SQL_C_SBIGINT, "22003", ""},
      {"V", "'1e400'", SQL_C_DOUBLE, "22003", ""},
      {"V", "'-1e400'", SQL_C_DOUBLE, "22003", ""},
      {"V", "'1e39'", SQL_C_FLOAT, "22003", ""},
      {"V", "'1e400'", SQL_C_FLOAT, "22003", ""},
      // int and short keep what their callers rely on: a fraction goes silently.
      {"D", "2.5", SQL_C_LONG, "2", ""},
      {"V", "'-7.9'", SQL_C_SHORT, "-7", ""},
      // Numeric structures: a DECIMAL by its column's precision and scale, little-endian magnitude.
      {"C", "12345678901234567890123456.78", SQL_C_NUMERIC, "31 2 1 1234567890123456789012345678", ""},
      {"C", "-0.01", SQL_C_NUMERIC, "31 2 0 1", ""},
      {"N", "9999999999999999999999999999999", SQL_C_NUMERIC, "31 0 1 9999999999999999999999999999999", ""},
      {"N", "-9999999999999999999999999999999", SQL_C_NUMERIC, "31 0 0 9999999999999999999999999999999", ""},
      {"F", "-0.9999999999999999999999999999999", SQL_C_NUMERIC, "31 31 0 9999999999999999999999999999999", ""},
      {"M", "0", SQL_C_NUMERIC, "5 2 1 0", ""},
      {"B", "-9223372036854775807 - 1", SQL_C_NUMERIC, "19 0 0 9223372036854775808", ""},
      {"B", "42", SQL_C_NUMERIC, "2 0 1 42", ""},
      {"D", "0.1", SQL_C_NUMERIC, "1 1 1 1", ""},
      {"D", "3.4E38", SQL_C_NUMERIC, "39 0 1 340000000000000000000000000000000000000", ""},
      {"D", "3.5E38", SQL_C_NUMERIC, "22003", ""},
      {"D", "1.5E-7", SQL_C_NUMERIC, "8 8 1 15", ""},
      {"D", "-1E-300", SQL_C_NUMERIC, "38 38 1 0", "01S07"},
      {"V", "'12.50'", SQL_C_NUMERIC, "4 2 1 1250", ""},
      {"V", "' -0.000 '", SQL_C_NUMERIC, "3 3 1 0", ""},
      {"V", "'x'", SQL_C_NUMERIC, "22018", ""},
      // Dates, times and timestamps, under both codes.
      {"DT", "'2024-02-29'", SQL_C_TYPE_DATE, "2024-02-29", ""},
      {"TS", "'2024-02-29-00.00.00.000000'", SQL_C_TYPE_DATE, "2024-02-29", ""},
      {"TS", "'2024-02-29-18.05.01.000000'", SQL_C_TYPE_DATE, "2024-02-29", "01S07"},
      {"TS", "'2024-02-29-00.00.00.000001'", SQL_C_DATE, "2024-02-29", "01S07"},
      {"DT", "'2024-02-29'", SQL_C_TYPE_TIMESTAMP, "2024-02-29 00:00:00.000000000", ""},
      {"DT", "'2024-02-29'", SQL_C_TIMESTAMP, "2024-02-29 00:00:00.000000000", ""},
      // A time as a timestamp is that time of the day the statement's CURRENT DATE names.
      {"TM", "'13.45.30'", SQL_C_TYPE_TIMESTAMP, "TODAY 13:45:30.000000000", ""},
      {"TM", "'00.00.00'", SQL_C_TIMESTAMP, "TODAY 00:00:00.000000000", ""},
      {"TM", "'24.00.00'", SQL_C_TYPE_TIMESTAMP, "TOMORROW 00:00:00.000000000", ""},
      {"V", "'13:45:30'", SQL_C_TYPE_TIMESTAMP, "TODAY 13:45:30.000000000", ""},
      {"TS", "'2024-02-29-18.05.01.123456'", SQL_C_TYPE_TIMESTAMP, "2024-02-29 18:05:01.123456000", ""},
      {"TM", "'18.05.01'", SQL_C_TYPE_TIME, "18:05:01", ""},
      {"TS", "'2024-02-29-18.05.01.000000'", SQL_C_TYPE_TIME, "18:05:01", ""},
      {"TS", "'2024-02-29-18.05.01.5'", SQL_C_TIME, "18:05:01", "01S07"},
      // A text that is no date is refused by its value; a type no structure or number comes from by its type.
      {"V", "'2024-02-30'", SQL_C_TYPE_DATE, "22007", ""},
      {"V", "'18.05.01'", SQL_C_TYPE_DATE, "22007", ""},
      {"DT", "'2024-02-29'", SQL_C_TYPE_TIME, "07006", ""},
      {"TM", "'18.05.01'", SQL_C_TYPE_DATE, "07006", ""},
      {"TM", "'18.05.01'", SQL_C_DATE, "07006", ""},
      {"B", "42", SQL_C_TYPE_DATE, "07006", ""},
      {"N", "20240229", SQL_C_TYPE_TIMESTAMP, "07006", ""},
      {"D", "1.5", SQL_C_TIME, "07006", ""},
      {"DT", "'2024-02-29'", SQL_C_SLONG, "07006", ""},
      {"DT", "'2024-02-29'", SQL_C_DOUBLE, "07006", ""},
      {"TM", "'18.05.01'", SQL_C_NUMERIC, "07006", ""},
      {"TS", "'2024-02-29-18.05.01.000000'", SQL_C_BIT, "07006", ""},
      {"X", "BLOB(X'3432')", SQL_C_SLONG, "07006", ""},
      {"X", "BLOB(X'3432')", SQL_C_TYPE_DATE, "07006", ""},
      {"BD", "X'3432'", SQL_C_DOUBLE, "07006", ""},
      {"BD", "X'3432'", SQL_C_TYPE_TIMESTAMP, "07006", ""},
      {"DT", "NULL", SQL_C_SLONG, "null", ""},
      // A null, whatever the C type.
      {"B", "NULL", SQL_C_UBIGINT, "null", ""},
      {"C", "NULL", SQL_C_NUMERIC, "null", ""},
      {"TS", "NULL", SQL_C_TYPE_TIMESTAMP, "null", ""},
  };
  // The clock stands still, so that today is the same day for every statement of the test.
  struct StillClock {
    StillClock() { orx::setRealtimeClock([] { return timespec{1718452800, 0}; }); }
    ~StillClock() { orx::setRealtimeClock(nullptr); }
  } still;
  auto shownDate = [&](const char* text) {
    SQLHSTMT stmt = query(text);
    DATE_STRUCT date{};
    SQLINTEGER indicator = 0;
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_TYPE_DATE, &date, sizeof date, &indicator), SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_DROP);
    return shownCValue(SQL_C_TYPE_DATE, &date);
  };
  const std::string today = shownDate("VALUES CURRENT DATE");
  const std::string tomorrow = shownDate("VALUES CURRENT DATE + 1 DAY");
  int key = 0;
  for (const Case& c : cases) {
    ++key;
    run(("INSERT INTO S (K, " + std::string(c.column) + ") VALUES (" + std::to_string(key) + ", " + c.literal + ")")
            .c_str());
  }
  key = 0;
  for (const Case& c : cases) {
    ++key;
    SCOPED_TRACE(std::string(c.column) + " " + c.literal + " as " + std::to_string(c.cType));
    const std::string text = "SELECT " + std::string(c.column) + " FROM S WHERE K = " + std::to_string(key);
    std::string expected = c.expected;
    for (const auto& [word, day] : {std::pair<std::string, std::string>{"TOMORROW", tomorrow}, {"TODAY", today}})
      if (expected.compare(0, word.size(), word) == 0)
        expected = day + expected.substr(word.size());
    const bool failure = expected == "22003" || expected == "22018" || expected == "22007" ||
                         expected == "07006";
    for (const bool bound : {true, false}) {
      SCOPED_TRACE(bound ? "SQLBindCol" : "SQLGetData");
      SQLHSTMT stmt = query(text.c_str());
      alignas(8) unsigned char buffer[32];
      std::memset(buffer, 0xAB, sizeof buffer);
      SQLINTEGER indicator = -99;
      SQLRETURN rc;
      if (bound) {
        ASSERT_EQ(SQLBindCol(stmt, 1, c.cType, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
        rc = SQLFetch(stmt);
      } else {
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        rc = SQLGetData(stmt, 1, c.cType, buffer, sizeof buffer, &indicator);
      }
      const Diag diag = firstDiag(nullptr, nullptr, stmt);
      if (failure) {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(diag.state, expected);
      } else if (expected == "null") {
        EXPECT_EQ(rc, SQL_SUCCESS);
        EXPECT_EQ(indicator, SQL_NULL_DATA);
      } else {
        EXPECT_EQ(rc, *c.warning ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << diag.state << " " << diag.text;
        EXPECT_EQ(diag.state, c.warning);
        EXPECT_EQ(indicator, static_cast<SQLINTEGER>(cTypeSize(c.cType)));
        EXPECT_EQ(shownCValue(c.cType, buffer), expected);
        // Nothing is written past the C type's size.
        EXPECT_EQ(buffer[cTypeSize(c.cType)], 0xAB);
      }
      SQLFreeStmt(stmt, SQL_DROP);
    }
  }
  // A null without an indicator is refused with 22002.
  SQLHSTMT stmt = query("SELECT B FROM S WHERE B IS NULL");
  long long big = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SBIGINT, &big, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "22002");
  SQLFreeStmt(stmt, SQL_DROP);
  stmt = query("SELECT B FROM S WHERE B IS NULL");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SBIGINT, &big, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "22002");
  SQLFreeStmt(stmt, SQL_DROP);
}

// SQL_C_DEFAULT stands for the C type of the column's described SQL type, through SQLBindCol and
// SQLGetData alike: the bytes and the length are those the C type itself gives. A DECIMAL, a character
// and a graphic string are character data, a binary string binary data.
TEST_F(FetchTest, TheDefaultCTypeIsTheOneOfTheColumnsType) {
  run("CREATE TABLE DF (S SMALLINT, I INTEGER, B BIGINT, R REAL, D DOUBLE, F FLOAT, M DECIMAL(7, 2), C CHAR(4), "
      "V VARCHAR(8), G VARGRAPHIC(4), X BLOB(8), BD VARCHAR(4) FOR BIT DATA, DT DATE, TM TIME, TS TIMESTAMP)");
  run("INSERT INTO DF VALUES (-7, 123456, 9007199254740993, 0.1, 2.5, 1e300, -12345.67, 'ab', 'xyz', 'gg', "
      "BLOB(X'00FF'), X'0102', '2024-02-29', '13.45.30', '2024-02-29-13.45.30.123456')");
  struct Case {
    const char* expression;
    SQLSMALLINT cType;     // the C type SQL_C_DEFAULT stands for
    const char* expected;  // the value read as that C type
  };
  const Case cases[] = {
      {"S", SQL_C_SHORT, "-7"},
      {"I", SQL_C_LONG, "123456"},
      {"I + 1", SQL_C_LONG, "123457"},
      {"1", SQL_C_LONG, "1"},
      {"2.5E0", SQL_C_DOUBLE, "2.5"},
      {"CAST(S AS BIGINT) - 1", SQL_C_SBIGINT, "-8"},
      {"B", SQL_C_SBIGINT, "9007199254740993"},
      {"R", SQL_C_FLOAT, "0.100000001"},
      {"D", SQL_C_DOUBLE, "2.5"},
      {"F", SQL_C_DOUBLE, "1e+300"},
      {"M", SQL_C_CHAR, "-12345.67"},
      {"C", SQL_C_CHAR, "ab  "},
      {"V", SQL_C_CHAR, "xyz"},
      {"G", SQL_C_CHAR, "gg"},
      {"X", SQL_C_BINARY, "00FF"},
      {"BD", SQL_C_BINARY, "0102"},
      {"DT", SQL_C_TYPE_DATE, "2024-02-29"},
      {"TM", SQL_C_TYPE_TIME, "13:45:30"},
      {"TS", SQL_C_TYPE_TIMESTAMP, "2024-02-29 13:45:30.123456000"},
  };
  // The value in buffer, of length bytes, read as cType.
  auto shown = [](SQLSMALLINT cType, const unsigned char* buffer, SQLINTEGER length) -> std::string {
    switch (cType) {
    case SQL_C_CHAR: return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    case SQL_C_BINARY: {
      std::string hex;
      char digits[3];
      for (SQLINTEGER i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", buffer[i]);
        hex += digits;
      }
      return hex;
    }
    case SQL_C_FLOAT: {
      float v;
      std::memcpy(&v, buffer, sizeof v);
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
      return text;
    }
    case SQL_C_DOUBLE: {
      double v;
      std::memcpy(&v, buffer, sizeof v);
      char text[32];
      std::snprintf(text, sizeof text, "%g", v);
      return text;
    }
    default: return shownCValue(cType, buffer);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string text = std::string("SELECT ") + c.expression + " FROM DF";
    for (const bool bound : {true, false}) {
      SCOPED_TRACE(bound ? "SQLBindCol" : "SQLGetData");
      // The same column read with SQL_C_DEFAULT and with the C type it stands for.
      std::array<std::array<unsigned char, 40>, 2> buffers{};
      std::array<SQLINTEGER, 2> lengths{-99, -99};
      for (size_t k = 0; k < 2; ++k) {
        const SQLSMALLINT cType = k == 0 ? SQL_C_DEFAULT : c.cType;
        std::memset(buffers[k].data(), 0xAB, buffers[k].size());
        SQLHSTMT stmt = query(text.c_str());
        if (bound) {
          ASSERT_EQ(SQLBindCol(stmt, 1, cType, buffers[k].data(), buffers[k].size(), &lengths[k]), SQL_SUCCESS);
          EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
        } else {
          ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
          EXPECT_EQ(SQLGetData(stmt, 1, cType, buffers[k].data(), buffers[k].size(), &lengths[k]), SQL_SUCCESS)
              << firstDiag(nullptr, nullptr, stmt).text;
        }
        SQLFreeStmt(stmt, SQL_DROP);
      }
      EXPECT_EQ(lengths[0], lengths[1]);
      EXPECT_EQ(buffers[0], buffers[1]);
      EXPECT_EQ(shown(c.cType, buffers[0].data(), lengths[0]), c.expected);
    }
  }
  // Bound column-wise in a row set, each row of an integer column takes an int of its own.
  run("INSERT INTO DF (I) VALUES (7), (-8)");
  SQLHSTMT stmt = query("SELECT I FROM DF ORDER BY I");
  ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 3), SQL_SUCCESS);
  SQLINTEGER values[3] = {0, 0, 0}, indicators[3] = {0, 0, 0};
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_DEFAULT, values, 0, indicators), SQL_SUCCESS);
  SQLUINTEGER fetched = 0;
  SQLUSMALLINT status[3];
  ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(std::vector<SQLINTEGER>(values, values + 3), (std::vector<SQLINTEGER>{-8, 7, 123456}));
  EXPECT_EQ(std::vector<SQLINTEGER>(indicators, indicators + 3), (std::vector<SQLINTEGER>(3, 4)));
  SQLFreeStmt(stmt, SQL_DROP);
  // A type that is none of the C types is still refused.
  stmt = query("SELECT I FROM DF");
  EXPECT_EQ(SQLBindCol(stmt, 1, 12345, values, 4, indicators), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "HY003");
  SQLFreeStmt(stmt, SQL_DROP);
}

// Row sets of 1-byte integers, numeric structures and date structures, column-wise and row-wise: each
// row's value lands at its own element, a row whose value is beyond the C type alone has status 5, and
// a date cut from a timestamp's time is a warning that leaves its row delivered.
TEST_F(FetchTest, RowSetsOfIntegerNumericAndDateStructures) {
  run("CREATE TABLE RS (K INTEGER, B BIGINT, C DECIMAL(7, 2), TS TIMESTAMP)");
  run("INSERT INTO RS VALUES (1, 255, 1.50, '2024-02-29-18.05.01.000000'), (2, 256, -2.00, '1999-12-31-00.00.00'), "
      "(3, NULL, NULL, NULL), (4, 0, 12345.67, '0001-01-01-00.00.00')");
  constexpr int SET = 4;
  const std::string bytes[SET] = {"255", "", "null", "0"};
  const std::string numerics[SET] = {"7 2 1 150", "7 2 0 200", "null", "7 2 1 1234567"};
  const std::string dates[SET] = {"2024-02-29", "1999-12-31", "null", "0001-01-01"};
  auto check = [&](int row, SQLUSMALLINT status, SQLINTEGER bInd, const void* b, SQLINTEGER cInd, const void* c,
                   SQLINTEGER tInd, const void* t) {
    SCOPED_TRACE(row);
    EXPECT_EQ(status, row == 1 ? SQL_ROW_ERROR : SQL_ROW_SUCCESS);
    if (row == 2) {
      EXPECT_EQ(bInd, SQL_NULL_DATA);
      EXPECT_EQ(cInd, SQL_NULL_DATA);
      EXPECT_EQ(tInd, SQL_NULL_DATA);
      return;
    }
    if (row != 1) {
      EXPECT_EQ(bInd, 1);
      EXPECT_EQ(shownCValue(SQL_C_UTINYINT, b), bytes[row]);
    }
    EXPECT_EQ(cInd, static_cast<SQLINTEGER>(sizeof(SQL_NUMERIC_STRUCT)));
    EXPECT_EQ(shownCValue(SQL_C_NUMERIC, c), numerics[row]);
    EXPECT_EQ(tInd, static_cast<SQLINTEGER>(sizeof(DATE_STRUCT)));
    EXPECT_EQ(shownCValue(SQL_C_TYPE_DATE, t), dates[row]);
  };
  for (const char* text : {"SELECT B, C, TS FROM RS", "SELECT B, C, TS FROM RS ORDER BY K"}) {
    SCOPED_TRACE(text);
    SQLUSMALLINT status[SET];
    SQLUINTEGER fetched = 0;
    {
      SQLHSTMT stmt = query(text);
      unsigned char b[SET];
      SQL_NUMERIC_STRUCT c[SET];
      DATE_STRUCT t[SET];
      SQLINTEGER bInd[SET], cInd[SET], tInd[SET];
      ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, SET), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_UTINYINT, b, 0, bInd), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_NUMERIC, c, 0, cInd), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(stmt, 3, SQL_C_TYPE_DATE, t, 0, tInd), SQL_SUCCESS);
      ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS_WITH_INFO);
      ASSERT_EQ(fetched, static_cast<SQLUINTEGER>(SET));
      for (int row = 0; row < SET; ++row)
        check(row, status[row], bInd[row], &b[row], cInd[row], &c[row], tInd[row], &t[row]);
      SQLFreeStmt(stmt, SQL_DROP);
    }
    {
      struct Slot {
        SQLINTEGER bInd;
        unsigned char b;
        SQLINTEGER cInd;
        SQL_NUMERIC_STRUCT c;
        SQLINTEGER tInd;
        DATE_STRUCT t;
      } rows[SET];
      SQLHSTMT stmt = query(text);
      ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, SET), SQL_SUCCESS);
      ASSERT_EQ(SQLSetStmtOption(stmt, SQL_BIND_TYPE, sizeof(Slot)), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_UTINYINT, &rows[0].b, 0, &rows[0].bInd), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_NUMERIC, &rows[0].c, 0, &rows[0].cInd), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(stmt, 3, SQL_C_TYPE_DATE, &rows[0].t, 0, &rows[0].tInd), SQL_SUCCESS);
      ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status), SQL_SUCCESS_WITH_INFO);
      ASSERT_EQ(fetched, static_cast<SQLUINTEGER>(SET));
      for (int row = 0; row < SET; ++row)
        check(row, status[row], rows[row].bInd, &rows[row].b, rows[row].cInd, &rows[row].c, rows[row].tInd,
              &rows[row].t);
      SQLFreeStmt(stmt, SQL_DROP);
    }
  }
}
