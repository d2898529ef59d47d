// The catalog types of a view's columns through SQL on a real database file: every kind of select-list
// expression has the type the server gives it, in a view over a table and in views over views (all
// columns, named columns, correlation names, joins), so that such a view reads like a table.
#include "platform/orx/tests/cli_fixture.h"

#include <string>
#include <vector>

namespace orx_test {
namespace {

class ViewColumnTypesTest : public CliTest {
 protected:
  //! "TYPENAME LENGTH SCALE" of column of view (schema TESTER), "<none>" when the catalog has no row.
  std::string typeOf(const std::string& view, const std::string& column) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const std::string query = "SELECT TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = '" + view +
                              "' AND COLNAME = '" + column + "'";
    EXPECT_EQ(SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS), SQL_SUCCESS);
    std::string out = "<none>";
    if (SQLFetch(stmt) == SQL_SUCCESS) {
      char name[64] = {0};
      SQLINTEGER length = 0, scale = 0, got = 0;
      SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &got);
      SQLGetData(stmt, 2, SQL_C_LONG, &length, sizeof length, &got);
      SQLGetData(stmt, 3, SQL_C_LONG, &scale, sizeof scale, &got);
      out = std::string(name) + " " + std::to_string(length) + " " + std::to_string(scale);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }
};

// An expression over S, and the type of its column.
struct Item {
  const char* expression;
  const char* type;
};

TEST_F(ViewColumnTypesTest, EveryKindOfExpressionHasItsTypeAtEveryDepthOfViews) {
  run("CREATE TABLE S (A INTEGER, B DOUBLE, C VARCHAR(10), D DECIMAL(9,3), SI SMALLINT, BI BIGINT, R REAL, "
      "CH CHAR(4), TS TIMESTAMP, DT DATE, TM TIME)");
  run("INSERT INTO S VALUES (1, 2.5, 'abc', 1.25, 3, 4, 0.5, 'ab', '2024-02-29 10:00:00', '2024-02-29', '10:00:00')");
  const Item items[] = {
      // columns and casts
      {"A", "INTEGER 4 0"},
      {"D", "DECIMAL 9 3"},
      {"CAST(A AS DECIMAL(9,3))", "DECIMAL 9 3"},
      {"CAST(C AS VARCHAR(20))", "VARCHAR 20 0"},
      {"CAST(TS AS DATE)", "DATE 4 0"},
      // arithmetic
      {"A * 2", "INTEGER 4 0"},
      {"SI + SI", "INTEGER 4 0"},
      {"-SI", "INTEGER 4 0"},
      {"BI + A", "BIGINT 8 0"},
      {"B + 1", "DOUBLE 8 0"},
      {"A + B", "DOUBLE 8 0"},
      {"R", "REAL 4 0"},
      {"R * R", "DOUBLE 8 0"},
      {"D * 2", "DECIMAL 20 3"},
      {"D + A", "DECIMAL 15 3"},
      {"D - 1.5", "DECIMAL 10 3"},
      {"D / 2", "DECIMAL 31 25"},
      {"(A + 1) * (SI - 2)", "INTEGER 4 0"},
      // strings
      {"UPPER(C)", "VARCHAR 10 0"},
      {"LCASE(CH)", "CHARACTER 4 0"},
      {"RTRIM(CH)", "VARCHAR 4 0"},
      {"C || 'xy'", "VARCHAR 12 0"},
      {"CH || CH", "CHARACTER 8 0"},
      {"SUBSTR(C, 2, 3)", "VARCHAR 3 0"},
      {"SUBSTR(C, 2)", "VARCHAR 10 0"},
      {"SUBSTRING(C, 2)", "VARCHAR 10 0"},
      // of a fixed-length string with a constant length (or from a constant start to its end) fixed
      {"SUBSTRING(CH, 1, 2)", "CHARACTER 2 0"},
      {"SUBSTR(CH, 2)", "CHARACTER 3 0"},
      {"SUBSTR(CH, A, 2)", "CHARACTER 2 0"},
      {"SUBSTR(CH, 2, A)", "VARCHAR 4 0"},
      {"LENGTH(C)", "INTEGER 4 0"},
      {"CHAR(A)", "CHARACTER 11 0"},
      {"DIGITS(SI)", "CHARACTER 5 0"},
      {"TRIM(C)", "VARCHAR 10 0"},
      {"TRIM(CH)", "VARCHAR 4 0"},
      {"REPLACE(C, 'a', 'xyz')", "VARCHAR 30 0"},
      // numeric functions
      {"ROUND(B, 0)", "DOUBLE 8 0"},
      // ROUND of a DECIMAL gains a digit for its carry, CEILING and FLOOR of one are whole.
      {"ROUND(D, 1)", "DECIMAL 10 3"},
      {"CEILING(A)", "INTEGER 4 0"},
      {"FLOOR(D)", "DECIMAL 9 0"},
      {"CEIL(D)", "DECIMAL 9 0"},
      {"SIGN(D)", "DECIMAL 9 3"},
      {"MOD(D, 7)", "DECIMAL 9 3"},
      {"MOD(D, B)", "DOUBLE 8 0"},
      {"SIGN(SI)", "SMALLINT 2 0"},
      {"ABS(BI)", "BIGINT 8 0"},
      {"MOD(A, 7)", "INTEGER 4 0"},
      {"MOD(BI, SI)", "BIGINT 8 0"},
      {"SQRT(A)", "DOUBLE 8 0"},
      {"POWER(D, 2)", "DOUBLE 8 0"},
      {"LN(B)", "DOUBLE 8 0"},
      {"EXP(A)", "DOUBLE 8 0"},
      {"LOG(D)", "DOUBLE 8 0"},
      {"LOG10(B)", "DOUBLE 8 0"},
      {"SIN(A) + COS(B) + TAN(R)", "DOUBLE 8 0"},
      {"ASIN(0) + ACOS(0) + ATAN(SI)", "DOUBLE 8 0"},
      {"ATAN2(B, A)", "DOUBLE 8 0"},
      {"DEGREES(PI())", "DOUBLE 8 0"},
      {"RADIANS(A)", "DOUBLE 8 0"},
      {"PI()", "DOUBLE 8 0"},
      {"MAX(A, BI)", "BIGINT 8 0"},
      {"MIN(SI, A)", "INTEGER 4 0"},
      {"MAX(D, A)", "DECIMAL 14 3"},
      // CASE, COALESCE, NULLIF, VALUE
      {"CASE WHEN A > 0 THEN A ELSE BI END", "BIGINT 8 0"},
      {"CASE A WHEN 1 THEN 'one' WHEN 2 THEN 'three' END", "VARCHAR 5 0"},
      {"CASE WHEN A > 0 THEN NULL ELSE D END", "DECIMAL 9 3"},
      {"COALESCE(D, A)", "DECIMAL 14 3"},
      {"COALESCE(SI, NULL)", "SMALLINT 2 0"},
      {"VALUE(C, 'abcdefghijklmnop')", "VARCHAR 16 0"},
      {"NULLIF(A, 0)", "INTEGER 4 0"},
      // date and time functions
      {"DAYS(TS)", "INTEGER 4 0"},
      {"HOUR(TM)", "INTEGER 4 0"},
      {"DATE(TS)", "DATE 4 0"},
      {"TIMESTAMP(DT)", "TIMESTAMP 10 0"},
      {"CASE WHEN A > 0 THEN TS ELSE '2024-02-29 10:00:00' END", "TIMESTAMP 10 0"},
      {"COALESCE(DT, '2024-03-01')", "DATE 4 0"},
      {"VALUE(NULL, '10:00:00', TM)", "TIME 3 0"},
      {"CURRENT TIMESTAMP", "TIMESTAMP 10 0"},
      {"TS", "TIMESTAMP 10 0"},
      {"FLOAT(A)", "DOUBLE 8 0"},
      // constants and subqueries
      {"7", "INTEGER 4 0"},
      {"5000000000", "BIGINT 8 0"},
      {"1.25", "DECIMAL 3 2"},
      {"1E3", "DOUBLE 8 0"},
      {"'abc'", "VARCHAR 3 0"},
      {"(SELECT MAX(D) FROM S)", "DECIMAL 9 3"},
  };
  std::string list, names;
  for (size_t i = 0; i < sizeof items / sizeof items[0]; ++i) {
    const std::string name = "X" + std::to_string(i);
    list += (i ? ", " : "") + std::string(items[i].expression) + " AS " + name;
    names += (i ? ", Q." : "Q.") + name;
  }
  run(("CREATE VIEW V1 AS SELECT " + list + " FROM S WHERE A IS NOT NULL").c_str());
  run("CREATE VIEW V2 AS SELECT * FROM V1");
  run(("CREATE VIEW V3 AS SELECT " + names + " FROM V2 AS Q").c_str());
  run("CREATE VIEW V4 AS SELECT V3.* FROM V3 JOIN S ON S.A = 1");
  for (const char* view : {"V1", "V2", "V3", "V4"}) {
    for (size_t i = 0; i < sizeof items / sizeof items[0]; ++i) {
      EXPECT_EQ(typeOf(view, "X" + std::to_string(i)), items[i].type) << view << ": " << items[i].expression;
    }
  }
  // Every view reads its row (no column is taken for a large object).
  EXPECT_EQ(count("SELECT COUNT(*) FROM V4 WHERE X0 = 1 AND X5 = 2"), 1);
}

TEST_F(ViewColumnTypesTest, AggregatesAndTheViewsOfTheIssue) {
  run("CREATE TABLE S (A DOUBLE, B DOUBLE, C VARCHAR(10), N INTEGER, D DECIMAL(7,2), TS TIMESTAMP, CH CHAR(3))");
  run("CREATE VIEW V1 AS SELECT CAST(A AS DECIMAL(9,3)) AS A, B, C FROM S");
  run("CREATE VIEW V2 AS SELECT A, B, C FROM V1");
  run("CREATE VIEW V3 AS SELECT A * 2 AS A2, B + 1 AS B1, UPPER(C) AS C2, A + B AS AB, LENGTH(C) AS L FROM S");
  run("CREATE VIEW G AS SELECT C, COUNT(*) AS K, SUM(N) AS SN, SUM(D) AS SD, AVG(B) AS AB, MIN(TS) AS MT, "
      "MAX(CH) AS MC FROM S GROUP BY C");
  run("CREATE VIEW U AS SELECT N AS X FROM S UNION ALL SELECT D FROM S");
  run("CREATE VIEW UT AS SELECT TS AS X FROM S UNION ALL SELECT '2024-02-29 10:00:00' FROM S");
  // A query in brackets is the same query.
  run("CREATE VIEW BQ AS (SELECT CAST(A AS DECIMAL(9,3)) AS A, C FROM S)");
  run("CREATE VIEW BV AS (VALUES (1, 'ab'))");
  run("CREATE VIEW BU (X) AS ((SELECT N FROM S UNION ALL SELECT D FROM S))");
  // So is a first part of a compound in brackets, the compound in brackets or not.
  run("CREATE VIEW BF AS (SELECT N FROM S) UNION ALL SELECT D FROM S");
  run("CREATE VIEW BF2 (X) AS ((SELECT N FROM S) UNION (SELECT D FROM S))");
  run("CREATE VIEW BF3 (X) AS ((SELECT N FROM S)) UNION ALL (SELECT D FROM S) UNION ALL SELECT N FROM S");
  const struct {
    const char* view;
    const char* column;
    const char* type;
  } cases[] = {
      {"V1", "A", "DECIMAL 9 3"},  {"V1", "B", "DOUBLE 8 0"},   {"V1", "C", "VARCHAR 10 0"},
      {"V2", "A", "DECIMAL 9 3"},  {"V2", "B", "DOUBLE 8 0"},   {"V2", "C", "VARCHAR 10 0"},
      {"V3", "A2", "DOUBLE 8 0"},  {"V3", "B1", "DOUBLE 8 0"},  {"V3", "C2", "VARCHAR 10 0"},
      {"V3", "AB", "DOUBLE 8 0"},  {"V3", "L", "INTEGER 4 0"},  {"G", "C", "VARCHAR 10 0"},
      {"G", "K", "INTEGER 4 0"},   {"G", "SN", "INTEGER 4 0"},  {"G", "SD", "DECIMAL 31 2"},
      {"G", "AB", "DOUBLE 8 0"},   {"G", "MT", "TIMESTAMP 10 0"}, {"G", "MC", "CHARACTER 3 0"},
      {"U", "X", "DECIMAL 13 2"},   {"UT", "X", "TIMESTAMP 10 0"},
      {"BQ", "A", "DECIMAL 9 3"},   {"BQ", "C", "VARCHAR 10 0"},  {"BV", "COLUMN1", "INTEGER 4 0"},
      {"BV", "COLUMN2", "VARCHAR 2 0"}, {"BU", "X", "DECIMAL 13 2"},  {"BF", "N", "DECIMAL 13 2"},
      {"BF2", "X", "DECIMAL 13 2"},  {"BF3", "X", "DECIMAL 13 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(typeOf(c.view, c.column), c.type) << c.view << "." << c.column;
  // A view calling a function that does not exist could never be read: it is refused.
  EXPECT_EQ(exec("CREATE VIEW W AS SELECT A, NOSUCHFUNCTION(B) AS Z FROM S"), SQL_ERROR);
  EXPECT_EQ(last.state, "42884");
  EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME = 'W'"), 0);
  // Nor is one that names no column or no table, or orders by a position past its columns: it fails as
  // a query of it would.
  const struct {
    const char* view;
    const char* state;
  } refused[] = {
      {"CREATE VIEW W AS SELECT A, NOSUCHCOL AS X FROM S", "42703"},
      {"CREATE VIEW W AS SELECT A FROM NOSUCHTABLE", "42704"},
      {"CREATE VIEW W AS SELECT X.A FROM S, NOSUCHTABLE X", "42704"},
      {"CREATE VIEW W AS SELECT A FROM S ORDER BY 2", "42805"},
      {"CREATE VIEW W AS SELECT A, B FROM S ORDER BY 1, 0", "42805"},
      {"CREATE VIEW W AS SELECT A FROM S UNION SELECT B FROM S ORDER BY 2", "42805"},
      {"CREATE VIEW W (X) AS SELECT A FROM S ORDER BY 2 FETCH FIRST 1 ROW ONLY", "42805"},
      {"CREATE VIEW W AS VALUES (1), (2) ORDER BY 2", "42805"},
      {"CREATE VIEW W AS (SELECT A FROM S ORDER BY 2)", "42805"},
      {"CREATE VIEW W AS (SELECT A FROM S", "42601"},
      {"CREATE VIEW W AS (SELECT A FROM S) X", "42601"},
      {"CREATE VIEW W AS ()", "42601"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(exec(r.view), SQL_ERROR) << r.view;
    EXPECT_EQ(last.state, r.state) << r.view;
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME = 'W'"), 0) << r.view;
  }
  // A view over a table's logarithm trains as the table would: LOG is the natural logarithm.
  run("INSERT INTO S (A, B) VALUES (1, 2.718281828459045)");
  run("CREATE VIEW L AS SELECT LN(B) AS LB, LOG(B) AS GB FROM S");
  EXPECT_EQ(count("SELECT COUNT(*) FROM L WHERE LB > 0.999999 AND LB < 1.000001 AND GB = LB"), 1);
}

}  // namespace
}  // namespace orx_test
