// Expressions compute by the types of their operands, on a real database file: DECIMAL operands (and
// integers beside them) exactly, in the precision and scale of the result's type, refused with 22003
// beyond it; a REAL or DOUBLE operand makes a DOUBLE; a text compared with a number of any kind is read as a number
// (22018 when it is none), and a text operand of arithmetic is refused (42819). Each case runs in a select list, a WHERE (a HAVING for
// aggregates), an INSERT ... SELECT, an UPDATE and a view column, and gives the same there. Every
// expected DECIMAL value was computed with Python's decimal module by the result types below (cut toward
// zero), every DOUBLE with Python's floats (printed with 17 digits).
#include "platform/orx/dialect.h"
#include "platform/orx/tests/dialect_fixture.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace orx::testing {
namespace {

// The columns of the sources the cases read, so that a table of the same columns can be written.
const std::map<std::string, std::string>& sourceColumns() {
  static const std::map<std::string, std::string> columns = {
      {"T", "S SMALLINT, I INTEGER, B BIGINT, D DECIMAL(16,3), E DECIMAL(16,3), M DECIMAL(16,2), G DECIMAL(19,2), "
            "P DECIMAL(31,0), Q DECIMAL(5,2), K DECIMAL(31,2), U DECIMAL(31,31), R REAL, F DOUBLE, C VARCHAR(10), "
            "H CHAR(5), Z DECIMAL(16,3), TS TIMESTAMP"},
      {"A", "N INTEGER, V DECIMAL(7,2), W DOUBLE, L DECIMAL(31,0)"},
      {"TV", "M2 INTEGER, SD DECIMAL(17,3), HR INTEGER, AB INTEGER, DN DATE"},
      {"E", "BK BIGINT, BD DECIMAL(17,1), BF DOUBLE"},
      {"GR", "GV VARGRAPHIC(10), GC GRAPHIC(3), GD DBCLOB(1K), GL CLOB(1K)"},
      {"RN", "NA DECIMAL(25,0), NE DECIMAL(31,10), NB BIGINT, ND DECIMAL(31,6), NF DOUBLE, NQ DECIMAL(5,2), "
             "NS SMALLINT, NI INTEGER, NG DECIMAL(31,6)"},
      {"FD", "ID INTEGER, FF DOUBLE, FR REAL"},
      {"FV", "ID INTEGER, FH DOUBLE"},
      {"BI", "ID INTEGER, BB BIGINT, BJ INTEGER"},
      {"MA", "MI BIGINT, MD DECIMAL(28,1), MQ DECIMAL(5,2), MS DECIMAL(2,1), MF DOUBLE"},
      {"ND", "DC DECIMAL(5,2), DF DOUBLE, DR REAL, DI INTEGER, DX DOUBLE"},
      {"TX", "V VARCHAR(20), J INTEGER, JF DOUBLE"},
      {"DS", "TH DOUBLE, LG DOUBLE, BG DOUBLE, TN DOUBLE, HU DOUBLE, RQ REAL, RM REAL"},
      {"DV", "VT DOUBLE, VR REAL, VB DOUBLE"},
  };
  return columns;
}

class ExpressionTypesTest : public DialectDatabase {
 protected:
  void SetUp() override {
    DialectDatabase::SetUp();
    if (HasFatalFailure()) return;
    // Hundreds of small tables and views come and go: none needs to reach the disk.
    exec("PRAGMA synchronous = OFF");
    run("CREATE TABLE T (" + sourceColumns().at("T") + ")");
    run("INSERT INTO T VALUES (12, 600, 9000000000, 1.100, 2.200, 12345678901234.56, 12345678901234567.89, "
        "9999999999999999999999999999999, 0.05, 12345678901234567890123456789.01, "
        "0.1234567890123456789012345678901, 1.5, 0.1, '1000', '3.3', NULL, '2024-01-01-10.30.00')");
    run("CREATE TABLE A (" + sourceColumns().at("A") + ")");
    run("INSERT INTO A VALUES (1, 10.10, 10.1, 9999999999999999999999999999999)");
    run("INSERT INTO A VALUES (2, 20.20, 20.2, 9999999999999999999999999999999)");
    run("INSERT INTO A VALUES (3, 0.01, 0.01, 0)");
    // Integers and DECIMALs a double does not tell apart.
    run("CREATE TABLE E (" + sourceColumns().at("E") + ")");
    run("INSERT INTO E VALUES (9007199254740992, 9007199254740992.5, 9007199254740992.5)");
    run("INSERT INTO E VALUES (9007199254740993, 9007199254740992.5, 9007199254740992.5)");
    // Numbers of more digits than a double holds, for the numeric functions.
    run("CREATE TABLE RN (" + sourceColumns().at("RN") + ")");
    run("INSERT INTO RN VALUES (-9223372036854775809, 1234567890123456789.1234567895, -123456789012345678, "
        "-0.000001, 123456789012345678E0, 9.99, -32768, 2147483647, 1234567890123456789012345.678901)");
    // Graphic strings and a CLOB whose texts are numbers.
    run("CREATE TABLE GR (" + sourceColumns().at("GR") + ")");
    run("INSERT INTO GR VALUES ('3', '4', '5', '6')");
    // Operands of MOD whose remainder a double cannot tell.
    run("CREATE TABLE MA (" + sourceColumns().at("MA") + ")");
    run("INSERT INTO MA VALUES (9007199254740993, -728300953342344.8, 999.99, 0.1, 1.5E0)");
    run("CREATE VIEW TV AS SELECT I * 2 AS M2, D + E AS SD, HOUR(TS) AS HR, ABS(I - 1000) AS AB, DATE(TS) + 1 DAY AS DN FROM T");
    // Doubles whose digits a text with a fraction names only approximately, and the smallest BIGINT.
    run("CREATE TABLE FD (" + sourceColumns().at("FD") + ")");
    run("INSERT INTO FD VALUES (1, 1200.0, 5), (2, 0.2, 0.25), (3, 2.0, NULL)");
    run("CREATE VIEW FV AS SELECT ID, FF / 2 AS FH FROM FD");
    run("CREATE TABLE BI (" + sourceColumns().at("BI") + ")");
    run("INSERT INTO BI VALUES (1, 5, 5), (2, -9223372036854775808, -100)");
    // A DECIMAL and doubles equal to it in value, and a double a few units beyond 0.3.
    run("CREATE TABLE ND (" + sourceColumns().at("ND") + ")");
    run("INSERT INTO ND VALUES (1.50, 1.5, 0.25, 1, 0.30000000000000004)");
    // A number text with a fraction, beside an integer and a double.
    run("CREATE TABLE TX (" + sourceColumns().at("TX") + ")");
    run("INSERT INTO TX VALUES ('7.9', 3, 7.9)");
    // Doubles and singles whose shortest digits are fewer than SQLite's 15 (or more), and a view of them.
    run("CREATE TABLE DS (" + sourceColumns().at("DS") + ")");
    run("INSERT INTO DS VALUES (1E0 / 3E0, 123456789012345678E0, 1E21, 5E-324, 100E0, 1E15, 1E-7)");
    run("CREATE VIEW DV AS SELECT TH * 1 AS VT, RQ AS VR, BG AS VB FROM DS");
  }

  // The first value of the last statement's first row ("<none>" without rows), or the SQLSTATE the
  // first failing statement gives; parameter (a text) bound to the marker of each statement that has one.
  std::string outcome(const std::vector<std::string>& statements, const char* parameter = nullptr) {
    std::string result = "<none>";
    for (const std::string& sql : statements) {
      Translation t = translate(db_, session_, sql.c_str(), -1);
      if (!t.ok) return t.sqlstate;
      result = "<none>";
      for (size_t i = 0; i < t.statements.size(); ++i) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, t.statements[i].c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
          std::string message = "prepare: " + std::string(sqlite3_errmsg(db_));
          sqlite3_finalize(stmt);
          return message;
        }
        if (parameter && sqlite3_bind_parameter_count(stmt) > 0) {
          sqlite3_bind_text(stmt, 1, parameter, -1, SQLITE_TRANSIENT);
        }
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
          if (i == t.mainIndex && t.isQuery && result == "<none>") result = value(stmt);
        }
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return message.substr(0, 5);
      }
    }
    return result;
  }

  // A double with the 17 digits that tell it from its neighbours, anything else as SQLite's text.
  static std::string value(sqlite3_stmt* stmt) {
    if (sqlite3_column_type(stmt, 0) == SQLITE_FLOAT) {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(stmt, 0));
      return text;
    }
    return row(stmt)[0];
  }

  // The type of column X of view V as the catalog records it: "DECIMAL(17,3)", "VARCHAR(20)", "DOUBLE".
  std::string viewColumnType() {
    Rows rows = run("SELECT TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = 'V' AND COLNAME = 'X'");
    if (rows.size() != 1) return "<no column>";
    const std::string& name = rows[0][0];
    if (name == "DECIMAL") return name + "(" + rows[0][1] + "," + rows[0][2] + ")";
    if (name == "VARCHAR" || name == "VARGRAPHIC" || name == "GRAPHIC") return name + "(" + rows[0][1] + ")";
    return name;
  }
};

// An expression over the columns of a source with the type the dialect gives its result, or a condition.
struct OperatorCase {
  const char* expression;
  const char* type;      // the result's type; null: a condition
  const char* expected;  // the value ("<null>"), the number of rows a condition holds for, or the SQLSTATE
  const char* from = "T";
  const char* parameter = nullptr;  // a text bound to the expression's marker
};

bool isSqlstate(const std::string& s) {
  return s.size() == 5 && s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

bool isAggregate(const std::string& expression) {
  for (const char* f : {"SUM(", "AVG(", "SUM\"(", "AVG\"("}) {
    if (expression.find(f) != std::string::npos) return true;
  }
  // MAX and MIN of one argument; of several they are scalar functions.
  for (const char* f : {"MAX(", "MIN("}) {
    for (size_t at = expression.find(f); at != std::string::npos; at = expression.find(f, at + 1)) {
      int depth = 0;
      bool several = false;
      for (size_t i = at + 3; i < expression.size(); ++i) {
        if (expression[i] == '(') ++depth;
        if (expression[i] == ')' && --depth == 0) break;
        if (expression[i] == ',' && depth == 1) several = true;
      }
      if (!several) return true;
    }
  }
  return false;
}

// The expected value written as a constant to compare a result with: DECIMAL values as their digits, a
// DOUBLE with an exponent (so that all 17 digits reach the comparison as a double), a text quoted.
std::string constantOf(const OperatorCase& c) {
  const std::string type = c.type, expected = c.expected;
  if (type.rfind("DOUBLE", 0) == 0) return expected + "E0";
  if (type.rfind("VARCHAR", 0) == 0) return "'" + expected + "'";
  return expected;
}

TEST_F(ExpressionTypesTest, OperatorsComputeByTheirOperandsTypesInEveryPlace) {
  // Number texts of 400 characters and more: a fraction of 402, a whole number of 401 digits.
  const std::string longFraction = "I * 2 > '0." + std::string(399, '0') + "1'";
  const std::string longWhole = "I * 2 < '1" + std::string(400, '0') + "'";
  const std::vector<OperatorCase> cases = {
      // DECIMAL with DECIMAL: p = max(p1-s1, p2-s2) + max(s1, s2) + 1, p1 + p2 and 31 for division.
      {"D + E", "DECIMAL(17,3)", "3.300"},
      {"D - E", "DECIMAL(17,3)", "-1.100"},
      {"D * E", "DECIMAL(31,6)", "2.420000"},
      {"D / E", "DECIMAL(31,15)", "0.500000000000000"},
      {"-D", "DECIMAL(16,3)", "-1.100"},
      {"M + 0.01", "DECIMAL(17,2)", "12345678901234.57"},
      {"G + 0.01", "DECIMAL(20,2)", "12345678901234567.90"},
      {"K - K - K", "DECIMAL(31,2)", "-12345678901234567890123456789.01"},
      {"K * Q", "DECIMAL(31,4)", "617283945061728394506172839.4505"},
      {"U * U", "DECIMAL(31,31)", "0.0152415787532388367504953515625"},
      {"Q * Q * Q * Q", "DECIMAL(20,8)", "0.00000625"},
      {"D / 3", "DECIMAL(31,18)", "0.366666666666666666"},
      {"-D / 3", "DECIMAL(31,18)", "-0.366666666666666666"},
      // Beyond the result's precision.
      {"P + 1", "DECIMAL(31,0)", "22003"},
      {"K * 10", "DECIMAL(31,2)", "22003"},
      {"K * G", "DECIMAL(31,4)", "22003"},
      // Integers beside a DECIMAL count as DECIMAL(5,0), (11,0) and (19,0).
      {"D + I", "DECIMAL(17,3)", "601.100"},
      {"D * S", "DECIMAL(21,3)", "13.200"},
      {"D + B", "DECIMAL(23,3)", "9000000001.100"},
      {"I / D", "DECIMAL(31,17)", "545.45454545454545454"},
      {"(I + 1) * D", "DECIMAL(27,3)", "661.100"},
      {"I * 2", "INTEGER", "1200"},
      // NULL, division by zero (refused, as integer division is), markers.
      {"Q / 0", "DECIMAL(31,28)", "22012"},
      {"D + CAST(NULL AS INTEGER)", "DECIMAL(17,3)", "<null>"},
      {"Z + D", "DECIMAL(17,3)", "<null>"},
      // A scalar fullselect of VALUES rows has their type, as a SELECT of them does.
      {"D + (VALUES 2.2)", "DECIMAL(17,3)", "3.300"},
      {"G + (VALUES 0.01)", "DECIMAL(20,2)", "12345678901234567.90"},
      {"I + (VALUES 2147483647)", "INTEGER", "22003"},
      {"I * (VALUES (2))", "INTEGER", "1200"},
      // ... and so has one whose rows name columns of the query around it.
      {"D + (VALUES E)", "DECIMAL(17,3)", "3.300"},
      {"G + (VALUES G)", "DECIMAL(20,2)", "24691357802469135.78"},
      {"G + (VALUES (G))", "DECIMAL(20,2)", "24691357802469135.78"},
      {"G + (VALUES G * 1)", "DECIMAL(31,2)", "24691357802469135.78"},
      {"I * (VALUES I)", "INTEGER", "360000"},
      {"I + (VALUES I + 2147483047)", "INTEGER", "22003"},
      // A marker alone in a scalar fullselect takes the type of the operand beside it, as a marker there.
      {"G + (VALUES ?)", "DECIMAL(20,2)", "12345678901234567.90", "T", "0.01"},
      {"G + (SELECT ? FROM T)", "DECIMAL(20,2)", "12345678901234567.90", "T", "0.01"},
      {"D + (VALUES ?)", "DECIMAL(17,3)", "1.223", "T", "0.1234"},
      {"I + (VALUES ?)", "INTEGER", "600", "T", "0.5"},
      {"I * (VALUES ?)", "INTEGER", "22003", "T", "4000000"},
      {"(VALUES ?) + (VALUES ?)", "INTEGER", "42610", "T", "1"},
      {"D + ?", "DECIMAL(17,3)", "1.105", "T", "0.0051"},
      {"I * ?", "INTEGER", "1800", "T", "3"},
      // A marker beside a DECIMAL takes its precision and scale in every operator, as in COALESCE(?, D):
      // the value bound is cut to the scale first (expected values: Python's decimal with the bound text
      // quantized to that scale, ROUND_DOWN, then the operation's result type), so that its own digits
      // neither widen a sum past 31 digits nor reach a product, quotient or remainder.
      {"K + ?", "DECIMAL(31,2)", "12345678901234567890123456789.13", "T", "0.12345678901234566"},
      {"D + ?", "DECIMAL(17,3)", "1.100", "T", "1e-40"},
      {"D * ?", "DECIMAL(31,6)", "0.135300", "T", "0.1234"},
      {"D / ?", "DECIMAL(31,15)", "8.943089430894308", "T", "0.1234"},
      {"? / D", "DECIMAL(31,15)", "0.111818181818181", "T", "0.1234"},
      {"MOD(D, ?)", "DECIMAL(16,3)", "0.116", "T", "0.1234"},
      {"MOD(?, D)", "DECIMAL(16,3)", "0.123", "T", "0.1234"},
      {"D * ?", "DECIMAL(31,6)", "22003", "T", "12345678901234"},
      {"D - ?", "DECIMAL(17,3)", "22018", "T", "many"},
      // A marker beside an integer takes its type: the text bound to it is read as a column of that type
      // takes it, a fraction cut toward zero, 22003 beyond the type, 22018 when it is no number.
      {"I + ?", "INTEGER", "600", "T", "0.5"},
      {"I * ?", "INTEGER", "600", "T", "1.5"},
      {"S - ?", "INTEGER", "12", "T", "0.25"},
      {"B + ?", "BIGINT", "9000000000", "T", "0.5"},
      {"I / ?", "INTEGER", "85", "T", "7.9"},
      {"BK + ?", "BIGINT", "9007199254740992", "E", "0.5"},
      {"S * ?", "INTEGER", "393204", "T", "32767"},
      {"S + ?", "INTEGER", "22003", "T", "50000"},
      {"? - S", "INTEGER", "22003", "T", "-32769"},
      {"I + ?", "INTEGER", "22003", "T", "3000000000"},
      {"I + ?", "INTEGER", "-200", "T", " -8e2 "},
      {"? * B", "BIGINT", "18000000000", "T", "2"},
      {"I + ?", "INTEGER", "22018", "T", "many"},
      // So does a marker beside an integer in MOD: the remainder of integers has no fraction.
      {"MOD(B, ?)", "BIGINT", "5", "T", "7.9"},
      {"MOD(?, I)", "INTEGER", "7", "T", "7.9"},
      {"MOD(S, ?)", "INTEGER", "22003", "T", "40000"},
      {"MOD(I, ?)", "INTEGER", "22018", "T", "many"},
      {"MOD((?), I)", "INTEGER", "7", "T", "7.9"},
      {"\"MOD\"(B, ((?)))", "BIGINT", "5", "T", "7.9"},
      // Operands that are all parameter markers have no type to take: the statement is refused.
      {"? + ?", "INTEGER", "42610", "T", "1"},
      {"? * ? + D", "DECIMAL(17,3)", "42610", "T", "1"},
      {"-? / ?", "INTEGER", "42610", "T", "1"},
      {"? || ?", "VARCHAR(20)", "42610", "T", "1"},
      {"-?", "INTEGER", "42610", "T", "1"},
      {"+?", "INTEGER", "42610", "T", "1"},
      {"I + -?", "INTEGER", "42610", "T", "1"},
      {"COALESCE(?, ?)", "INTEGER", "42610", "T", "1"},
      {"MAX(?, ?)", "INTEGER", "42610", "T", "1"},
      {"NULLIF(?, ?)", "INTEGER", "42610", "T", "1"},
      // ... however the markers or the function are written: in brackets, the name quoted.
      {"\"COALESCE\"(?, ?)", "INTEGER", "42610", "T", "1"},
      {"COALESCE((?), (?))", "INTEGER", "42610", "T", "1"},
      {"MAX((?), ((?)))", "INTEGER", "42610", "T", "1"},
      {"\"NULLIF\"((?), ?)", "INTEGER", "42610", "T", "1"},
      {"\"VALUE\"(?, (?))", "INTEGER", "42610", "T", "1"},
      {"MOD((?), (?))", "INTEGER", "42610", "T", "1"},
      {"\"MOD\"(?, ( ? ))", "INTEGER", "42610", "T", "1"},
      {"(? + 1) * I", "INTEGER", "1200", "T", "1"},
      // CASE, COALESCE, concatenation.
      {"CASE WHEN D + E = 3.3 THEN D * 2 ELSE D END", "DECIMAL(27,3)", "2.200"},
      {"COALESCE(Z, D + E)", "DECIMAL(17,3)", "3.300"},
      // Nested within one another they keep their types' scales: an inner one of the outer's type, an
      // inner one of a narrower type (Q a DECIMAL(5,2) 0.05), a CASE or COALESCE within ABS.
      {"CASE WHEN I > 0 THEN CASE WHEN I > 700 THEN E ELSE D END ELSE Z END", "DECIMAL(16,3)", "1.100"},
      {"COALESCE(Z, COALESCE(Z, D))", "DECIMAL(16,3)", "1.100"},
      {"COALESCE(COALESCE(Z, Q), D)", "DECIMAL(16,3)", "0.050"},
      {"COALESCE(Z, (COALESCE(Q, Q)))", "DECIMAL(16,3)", "0.050"},
      {"CASE WHEN I > 0 THEN COALESCE(Z, Q) ELSE Q END", "DECIMAL(16,3)", "0.050"},
      {"CASE WHEN I > 0 THEN ROUND(Q, 1) ELSE ROUND(Q) END", "DECIMAL(6,2)", "0.10"},
      {"CASE WHEN COALESCE(Z, D) = 1.1 THEN COALESCE(Z, E) ELSE D END", "DECIMAL(16,3)", "2.200"},
      {"CASE WHEN I < 0 THEN D ELSE CASE WHEN I > 700 THEN D ELSE E END END", "DECIMAL(16,3)", "2.200"},
      {"CASE WHEN I < 0 THEN D ELSE (CASE WHEN I > 0 THEN Q END) END", "DECIMAL(16,3)", "0.050"},
      {"CASE WHEN I < 0 THEN D ELSE CASE I WHEN 600 THEN E END END", "DECIMAL(16,3)", "2.200"},
      {"VALUE(Z, (COALESCE(Z, Z, E)), D)", "DECIMAL(16,3)", "2.200"},
      {"COALESCE(Z, COALESCE(Z, P), D)", "DECIMAL(31,3)", "22003"},
      {"ABS(ABS(D - E))", "DECIMAL(17,3)", "1.100"},
      {"ABS(CASE WHEN I > 0 THEN -D ELSE E END)", "DECIMAL(16,3)", "1.100"},
      {"VALUE(Z, ABS(-P))", "DECIMAL(31,3)", "22003"},
      // With a REAL or DOUBLE among them a DECIMAL result or argument is a DOUBLE.
      {"COALESCE(D, F)", "DOUBLE", "1.1000000000000001"},
      {"VALUE(Z, D + E, R)", "DOUBLE", "3.2999999999999998"},
      {"CASE WHEN I > 0 THEN D ELSE F END", "DOUBLE", "1.1000000000000001"},
      {"CASE WHEN I < 0 THEN D ELSE F END", "DOUBLE", "0.10000000000000001"},
      // A CHAR(2) beside a CHAR(5) is a CHAR(5) value, padded to five bytes whichever is chosen (H holds
      // '3.3', C '1000'); beside a VARCHAR it is a VARCHAR, its value as it is.
      {"COALESCE(CAST(C AS CHAR(2)), H) || '|'", "VARCHAR(6)", "10   |"},
      {"LENGTH(MIN(CAST(C AS CHAR(2)), H))", "INTEGER", "5"},
      {"HEX(CASE WHEN I > 0 THEN CAST(C AS CHAR(2)) ELSE H END)", "VARCHAR(10)", "3130202020"},
      // HEX of NULL is NULL, as any function of a NULL argument is.
      {"HEX(CAST(NULL AS VARCHAR(3))) IS NULL", nullptr, "1"},
      {"HEX(CASE WHEN I < 0 THEN C END) IS NULL", nullptr, "1"},
      {"VALUE(CAST(C AS CHAR(2)), C) || '|'", "VARCHAR(11)", "10|"},
      {"UPPER(CAST(C AS CHAR(3))) || '|'", "VARCHAR(4)", "100|"},
      // A marker among the results of COALESCE or CASE takes their type: a text bound to it is a number.
      {"COALESCE(?, I)", "INTEGER", "601", "T", "601"},
      {"COALESCE(?, D)", "DECIMAL(16,3)", "1.250", "T", "1.25"},
      {"\"COALESCE\"((?), D)", "DECIMAL(16,3)", "1.250", "T", "1.25"},
      {"\"MAX\"((?), I)", "INTEGER", "700", "T", "700"},
      {"CASE WHEN I > 0 THEN ? ELSE I END", "INTEGER", "7", "T", "7"},
      // Results that are all markers (or NULL) give none of them a type to take.
      {"CASE WHEN I > 0 THEN ? ELSE ? END", "INTEGER", "42610", "T", "7"},
      {"CASE WHEN I > 0 THEN ? END", "INTEGER", "42610", "T", "7"},
      {"CASE I WHEN 600 THEN (?) ELSE NULL END", "INTEGER", "42610", "T", "7"},
      {"COALESCE(?, I)", "INTEGER", "22018", "T", "many"},
      // IFNULL of two arguments is COALESCE of them.
      {"IFNULL(G, 0) + 0.01", "DECIMAL(20,2)", "12345678901234567.90"},
      {"IFNULL(Z, D + E)", "DECIMAL(17,3)", "3.300"},
      {"IFNULL(D, F)", "DOUBLE", "1.1000000000000001"},
      {"IFNULL(TS, 5)", "TIMESTAMP", "42815"},
      {"IFNULL(?, I)", "INTEGER", "600", "T", "600.5"},
      {"IFNULL(?, ?)", "INTEGER", "42610", "T", "1"},
      // ... converted to it as a column of that type takes it.
      {"COALESCE(?, I)", "INTEGER", "600", "T", "600.5"},
      {"COALESCE(?, I)", "INTEGER", "22003", "T", "3000000000"},
      {"VALUE(?, S)", "SMALLINT", "-32768", "T", "-32768.9"},
      {"VALUE(?, S)", "SMALLINT", "22003", "T", "50000"},
      {"COALESCE(?, S) > 40000", nullptr, "22003", "T", "50000"},
      {"CASE WHEN I > 0 THEN ? ELSE S END", "SMALLINT", "22003", "T", "40000"},
      {"CASE WHEN I > 0 THEN ? ELSE B END", "BIGINT", "9223372036854775807", "T", "9223372036854775807"},
      // A character string among numbers is read as a number, converted to their common type as the marker
      // is; a literal is read when the statement is prepared.
      {"COALESCE(NULLIF(I, 600), '12')", "INTEGER", "12"},
      {"COALESCE(NULLIF(I, 600), '1.5')", "INTEGER", "1"},
      {"COALESCE(NULLIF(I, 600), 'abc')", "INTEGER", "22018"},
      {"COALESCE(I, 'abc')", "INTEGER", "22018"},
      {"VALUE(NULLIF(S, 12), '40000')", "SMALLINT", "22003"},
      {"COALESCE(Z, '1.2345')", "DECIMAL(16,3)", "1.234"},
      {"COALESCE(NULLIF(F, 0.1), ' 1.5 ')", "DOUBLE", "1.5"},
      {"COALESCE(NULLIF(I, 600), C)", "INTEGER", "1000"},
      {"COALESCE(NULLIF(I, 600), H)", "INTEGER", "3"},
      {"CASE WHEN I > 0 THEN '9.9' ELSE I END", "INTEGER", "9"},
      {"CASE WHEN I > 0 THEN C ELSE D END", "DECIMAL(16,3)", "1000.000"},
      {"CASE WHEN I < 0 THEN 'x' ELSE D END", "DECIMAL(16,3)", "22018"},
      {"MAX(?, I)", "INTEGER", "700", "T", "700.9"},
      {"MIN(?, S)", "SMALLINT", "22003", "T", "-40000"},
      // A DECIMAL constant standing alone keeps the scale it is written in.
      {"641.1700", "DECIMAL(7,4)", "641.1700"},
      {"-1.50", "DECIMAL(3,2)", "-1.50"},
      {"0.00001", "DECIMAL(6,5)", "0.00001"},
      // ... in the form of a DECIMAL value: no leading zeros, a digit before the point, no sign of zero.
      {"-.5", "DECIMAL(1,1)", "-0.5"},
      {"5.", "DECIMAL(1,0)", "5"},
      {"00012.340", "DECIMAL(8,3)", "12.340"},
      {"-0.0", "DECIMAL(2,1)", "0.0"},
      {"NULLIF(-0.0, D)", "DECIMAL(2,1)", "0.0"},
      {"NULLIF(-0.0, F)", "DECIMAL(2,1)", "0.0"},
      {"NULLIF(1.0, R)", "DECIMAL(2,1)", "1.0"},
      {"NULLIF(-.5, C)", "DECIMAL(1,1)", "-0.5"},
      {"NULLIF(1000.0, C)", "DECIMAL(5,1)", "<null>"},
      {"NULLIF(1.5, R)", "DECIMAL(2,1)", "<null>"},
      // A constant of more than 31 digits is none the dialect has, wherever it stands; zeros before
      // the whole part's first digit count for nothing.
      {"12345678901234567890123456789012.5", "DECIMAL(31,1)", "42820"},
      {"D + 12345678901234567890123456789012", "DECIMAL(31,3)", "42820"},
      {"D * 0.12345678901234567890123456789012", "DECIMAL(31,31)", "42820"},
      {"1234567890123456789012345678901", "DECIMAL(31,0)", "1234567890123456789012345678901"},
      {"00000.1234567890123456789012345678901", "DECIMAL(31,31)", "0.1234567890123456789012345678901"},
      // The smallest BIGINT is one constant, a BIGINT.
      {"-9223372036854775808", "BIGINT", "-9223372036854775808"},
      {"COALESCE(B + 0, -9223372036854775808)", "BIGINT", "9000000000"},
      // NULLIF and a simple CASE compare as "=" does: a DECIMAL with a number by value.
      {"NULLIF(D, 1.1)", "DECIMAL(16,3)", "<null>"},
      {"NULLIF(D, 1.10) + 0.005", "DECIMAL(17,3)", "<null>"},
      {"NULLIF(D, 1.2)", "DECIMAL(16,3)", "1.100"},
      {"NULLIF(D - 0.1, 1)", "DECIMAL(17,3)", "<null>"},
      {"NULLIF(D - 0.1, S - 11)", "DECIMAL(17,3)", "<null>"},
      {"NULLIF(I, D * 0 + 600)", "INTEGER", "<null>"},
      {"CASE D WHEN 1.1 THEN 1 ELSE 0 END", "INTEGER", "1"},
      {"CASE D WHEN 1 THEN 1 WHEN 1.10 THEN 2 ELSE 0 END", "INTEGER", "2"},
      {"CASE I WHEN 600.0 THEN 1 ELSE 0 END", "INTEGER", "1"},
      {"CASE D - 0.1 WHEN S - 11 THEN 1 ELSE 0 END", "INTEGER", "1"},
      // ... whichever argument is the integer and whichever the DECIMAL constant, by value.
      {"NULLIF(I, 600.00)", "INTEGER", "<null>"},
      {"NULLIF(I * 1, 600.0)", "INTEGER", "<null>"},
      {"NULLIF(CAST(I AS BIGINT), 600.0)", "BIGINT", "<null>"},
      {"NULLIF(S, 12.0)", "SMALLINT", "<null>"},
      {"NULLIF(600.00, I)", "DECIMAL(5,2)", "<null>"},
      {"NULLIF(I, 600.5)", "INTEGER", "600"},
      {"NULLIF(I, 601.0) + 1", "INTEGER", "601"},
      {"NULLIF(-I, -600.0)", "INTEGER", "<null>"},
      {"NULLIF(BK, 9007199254740992.5)", "BIGINT", "9007199254740992", "E"},
      {"NULLIF(BK, 9007199254740992.0)", "BIGINT", "<null>", "E"},
      // ... and a DECIMAL with a REAL or DOUBLE as doubles.
      {"NULLIF(DC, DF)", "DECIMAL(5,2)", "<null>", "ND"},
      {"NULLIF(DF, DC)", "DOUBLE", "<null>", "ND"},
      {"NULLIF(DC, DF + 1)", "DECIMAL(5,2)", "1.50", "ND"},
      {"NULLIF(DC, DR * 6)", "DECIMAL(5,2)", "<null>", "ND"},
      {"NULLIF(DC + 0, DF)", "DECIMAL(14,2)", "<null>", "ND"},
      {"NULLIF(DC - 1.2, DX)", "DECIMAL(6,2)", "0.30", "ND"},
      {"NULLIF(DX * 0 + 0.3, DC - 1.2)", "DOUBLE", "<null>", "ND"},
      {"NULLIF(DX, DC - 1.2)", "DOUBLE", "0.30000000000000004", "ND"},
      {"NULLIF(DC, DI)", "DECIMAL(5,2)", "1.50", "ND"},
      {"NULLIF(DI, DC - 0.5)", "INTEGER", "<null>", "ND"},
      {"NULLIF(DC - 0.5, DI)", "DECIMAL(6,2)", "<null>", "ND"},
      // A text beside a number is read as one for the comparison alone: NULLIF gives it back as it is.
      {"NULLIF(V, J)", "VARCHAR(20)", "7.9", "TX"},
      {"NULLIF(V, 0)", "VARCHAR(20)", "7.9", "TX"},
      {"NULLIF(V, J * 1)", "VARCHAR(20)", "7.9", "TX"},
      {"NULLIF(V, CAST(J AS BIGINT))", "VARCHAR(20)", "7.9", "TX"},
      {"NULLIF(V, JF)", "VARCHAR(20)", "<null>", "TX"},
      {"NULLIF(V, JF + 1)", "VARCHAR(20)", "7.9", "TX"},
      {"NULLIF(C, I + 400)", "VARCHAR(10)", "<null>"},
      {"NULLIF(C, I)", "VARCHAR(10)", "1000"},
      // A marker as the first argument takes the second's type, as among COALESCE's arguments: the
      // text bound to it is that type's value, compared and given back as one.
      {"NULLIF(?, 0)", "INTEGER", "7", "T", "7.9"},
      {"NULLIF(?, I)", "INTEGER", "<null>", "T", "600.5"},
      {"NULLIF(?, I)", "INTEGER", "12", "T", " 12.25 "},
      {"NULLIF(?, I)", "INTEGER", "10", "T", "1e1"},
      {"NULLIF(?, I)", "INTEGER", "<null>", "T", "6e2"},
      {"NULLIF(?, I)", "INTEGER", "22018", "T", "many"},
      {"NULLIF(?, S)", "SMALLINT", "22003", "T", "70000"},
      {"NULLIF(?, D)", "DECIMAL(16,3)", "1.239", "T", "1.2399"},
      {"NULLIF(?, I) + 1", "INTEGER", "8", "T", "7.9"},
      {"NULLIF(?, I) > 10", nullptr, "0", "T", "9"},
      {"CASE I WHEN 600.00 THEN 1 ELSE 0 END", "INTEGER", "1"},
      {"CASE 600.00 WHEN I * 1 THEN 1 ELSE 0 END", "INTEGER", "1"},
      {"CASE BK WHEN 9007199254740992.5 THEN 1 ELSE BK - 9007199254740992 END", "BIGINT", "0", "E"},
      {"(D + E) || 'x'", "VARCHAR(20)", "3.300x"},
      // Concatenation binds as * and / do, from the left; + and - bind last.
      {"D * E || 'x'", "VARCHAR(34)", "2.420000x"},
      {"D / 2 || ''", "VARCHAR(34)", "0.550000000000000000"},
      {"-D || ''", "VARCHAR(19)", "-1.100"},
      {"I * 2 || 'a' || (I * 3)", "VARCHAR(23)", "1200a1800"},
      {"D + E || 'x'", "DECIMAL(17,3)", "42819"},
      {"'x' || D / 2", "VARCHAR(20)", "42819"},
      {"I * 2 || 'a' || I * 3", "VARCHAR(23)", "42819"},
      {"C + 1", "INTEGER", "42819"},
      // A concatenation is a character string, of numbers too.
      {"D || E", "VARCHAR(36)", "1.1002.200"},
      // A DECIMAL constant made a character string is the text of its DECIMAL value.
      {"1.10 || 'x'", "VARCHAR(6)", "1.10x"},
      {"'x' || 00012.340", "VARCHAR(11)", "x12.340"},
      {"CHAR(1.10) = '1.10'", nullptr, "1"},
      {"CAST(-0.50 AS VARCHAR(9))", "VARCHAR(9)", "-0.50"},
      {"CHAR(D) = CHAR(1.100)", nullptr, "1"},
      {"(D || E) + 1", "DECIMAL(17,3)", "42819"},
      {"D || E + 1", "DECIMAL(17,3)", "42819"},
      {"I || D * E", "DECIMAL(17,3)", "42819"},
      {"(I || D) * E", "DECIMAL(17,3)", "42819"},
      {"-(I || I)", "INTEGER", "42819"},
      {"(I || I) / 2", "INTEGER", "42819"},
      {"(I CONCAT I) - 1", "INTEGER", "42819"},
      {"ABS(D - E)", "DECIMAL(17,3)", "1.100"},
      {"MAX(V) - MIN(V)", "DECIMAL(8,2)", "20.19", "A"},
      // The scalar MIN and MAX compare a DECIMAL with numbers by value.
      {"MIN(D, 100)", "DECIMAL(16,3)", "1.100"},
      {"MAX(D + 0, 2)", "DECIMAL(17,3)", "2.000"},
      {"MIN(Q + Q, 100)", "DECIMAL(13,2)", "0.10"},
      {"MAX(D, F)", "DOUBLE", "1.1000000000000001"},
      // A REAL or DOUBLE operand: a DOUBLE.
      {"D + F", "DOUBLE", "1.2000000000000002"},
      {"D * R", "DOUBLE", "1.6500000000000001"},
      {"R + D", "DOUBLE", "2.6000000000000001"},
      // SUM of DECIMAL(p,s) is DECIMAL(31,s), AVG DECIMAL(31,31-p+s); of DOUBLE values a DOUBLE.
      {"SUM(V)", "DECIMAL(31,2)", "30.31", "A"},
      {"AVG(V)", "DECIMAL(31,26)", "10.10333333333333333333333333", "A"},
      {"SUM(V * N)", "DECIMAL(31,2)", "50.53", "A"},
      {"AVG(V * N)", "DECIMAL(31,15)", "16.843333333333333", "A"},
      {"SUM(-V)", "DECIMAL(31,2)", "-30.31", "A"},
      {"SUM(L)", "DECIMAL(31,0)", "22003", "A"},
      // A quoted upper-case name is the same function.
      {"\"SUM\"(V)", "DECIMAL(31,2)", "30.31", "A"},
      {"\"AVG\"(V * N)", "DECIMAL(31,15)", "16.843333333333333", "A"},
      // AVG of integers is an integer of their type, cut toward zero: of 1, 3 and 4 it is 2.
      {"AVG(N + N / 2)", "INTEGER", "2", "A"},
      {"AVG(-N - N / 2)", "INTEGER", "-2", "A"},
      // A division by zero is refused whatever the operands' types.
      {"I / (S - S)", "INTEGER", "22012"},
      {"B / 0", "BIGINT", "22012"},
      {"D / (E - E)", "DECIMAL(31,15)", "22012"},
      {"F / 0", "DOUBLE", "22012"},
      {"R / (D - D)", "DOUBLE", "22012"},
      {"MOD(I, S - S)", "INTEGER", "22012"},
      // Of a character string neither is defined, whatever its text holds.
      {"SUM(C)", "INTEGER", "42815"},
      {"AVG(H)", "INTEGER", "42815"},
      {"SUM(I || D)", "INTEGER", "42815"},
      // Nor is a numeric scalar function: a character string is refused as a datetime is.
      {"ABS(I || I)", "INTEGER", "42815"},
      {"ABS(C)", "INTEGER", "42815"},
      {"MOD(C, 7)", "INTEGER", "42815"},
      {"MOD(7, I || '')", "INTEGER", "42815"},
      {"ROUND(H)", "INTEGER", "42815"},
      {"ROUND(D, C)", "DECIMAL(16,3)", "42815"},
      {"CEILING('5')", "INTEGER", "42815"},
      {"FLOOR(I || I)", "INTEGER", "42815"},
      {"SIGN(C)", "INTEGER", "42815"},
      {"SQRT(C)", "DOUBLE", "42815"},
      {"POWER(2, C)", "DOUBLE", "42815"},
      {"LN(C || '')", "DOUBLE", "42815"},
      // ... and so is a graphic string, a column of any graphic type or a CLOB.
      {"ABS(GV)", "INTEGER", "42815", "GR"},
      {"SQRT(GC)", "DOUBLE", "42815", "GR"},
      {"SUM(GD)", "INTEGER", "42815", "GR"},
      {"AVG(GV)", "INTEGER", "42815", "GR"},
      {"MOD(GV, 2)", "INTEGER", "42815", "GR"},
      {"POWER(GC, 2)", "DOUBLE", "42815", "GR"},
      {"ROUND(GV)", "INTEGER", "42815", "GR"},
      {"ABS(GL)", "INTEGER", "42815", "GR"},
      // ... a concatenation of graphic strings too.
      {"ABS(GV || GV)", "INTEGER", "42815", "GR"},
      {"ROUND(GV || GV, 0)", "INTEGER", "42815", "GR"},
      {"MOD(GV || GV, 5)", "INTEGER", "42815", "GR"},
      {"SUM(GV || GV)", "INTEGER", "42815", "GR"},
      {"CEILING(GC || GC)", "INTEGER", "42815", "GR"},
      {"SQRT(GV || GC)", "DOUBLE", "42815", "GR"},
      // ... and of a graphic string and a number, which is a graphic string.
      {"ABS(GV || 5)", "INTEGER", "42815", "GR"},
      {"ABS(GV || 5.5)", "INTEGER", "42815", "GR"},
      {"SUM(GV || 5)", "INTEGER", "42815", "GR"},
      {"MOD(GV || 2, 5)", "INTEGER", "42815", "GR"},
      {"CEILING(7 || GC)", "INTEGER", "42815", "GR"},
      {"GV + 1", "INTEGER", "42819", "GR"},
      // TRIM with the characters to take off is a string as TRIM of blanks is: a VARCHAR of its argument's
      // length (a graphic one VARGRAPHIC, a DBCLOB one itself), no number, read as one beside a number.
      {"TRIM(C, '0')", "VARCHAR(10)", "1"},
      {"TRIM(C, '0') * 2", "INTEGER", "42819"},
      {"-TRIM(C, 'x')", "INTEGER", "42819"},
      {"SUM(TRIM(C, 'x'))", "INTEGER", "42815"},
      {"TRIM(C, 'x') + 1 DAY", "TIMESTAMP", "42816"},
      {"TRIM(C, '0') = 1", nullptr, "1"},
      {"TRIM(C, '0') IN (1, 5)", nullptr, "1"},
      {"TRIM(C, '1') BETWEEN -1 AND 1", nullptr, "1"},
      {"TRIM(C || 'ab', '0') = 1", nullptr, "22018"},
      {"TS = TRIM('x2024-01-01-10.30.00x', 'x')", nullptr, "1"},
      // LENGTH of it counts a character string's bytes ('é' is two), a graphic string's characters.
      {"LENGTH(TRIM(C || '\xC3\xA9', 'x'))", "INTEGER", "6"},
      {"LENGTH(TRIM(GV || '\xC3\xA9', 'x'))", "INTEGER", "2", "GR"},
      // LENGTH of a DECIMAL constant measures its DECIMAL text, as TRIM of it shows it.
      {"LENGTH(1.50)", "INTEGER", "4"},
      {"LENGTH(5.)", "INTEGER", "1"},
      {"LENGTH(100.0)", "INTEGER", "5"},
      {"LENGTH(0.10)", "INTEGER", "4"},
      {"LENGTH(-0.0)", "INTEGER", "3"},
      {"LENGTH(1.5)", "INTEGER", "3"},
      {"LENGTH(1.50) = 4", nullptr, "1"},
      {"TRIM(GV, 'x')", "VARGRAPHIC(10)", "3", "GR"},
      {"LTRIM(GV, 'x') * 2", "INTEGER", "42819", "GR"},
      {"RTRIM(GD, 'x') + 1", "INTEGER", "42819", "GR"},
      {"LTRIM(I, '1') + 1", "INTEGER", "42819"},
      // A number or a datetime given to a string function is its text (a VARCHAR as long as the longest
      // text of its type); a graphic string stays graphic. No number either, read as one beside a number.
      {"TRIM(I)", "VARCHAR(11)", "600"},
      {"UPPER(D)", "VARCHAR(18)", "1.100"},
      {"LTRIM(S)", "VARCHAR(6)", "12"},
      {"SUBSTR(TS, 1, 4)", "VARCHAR(4)", "2024"},
      {"TRIM(GV)", "VARGRAPHIC(10)", "3", "GR"},
      {"RTRIM(GC)", "VARGRAPHIC(3)", "4", "GR"},
      {"REPLACE(GV, '3', '12')", "VARGRAPHIC(20)", "12", "GR"},
      {"TRIM(I) * 2", "INTEGER", "42819"},
      {"LTRIM(D) * 2", "INTEGER", "42819"},
      {"UPPER(I) * 2", "INTEGER", "42819"},
      {"SUBSTR(D, 1, 1) * 2", "INTEGER", "42819"},
      {"SUBSTR(TS, 1, 4) * 2", "INTEGER", "42819"},
      {"TRIM(TS) - 1", "INTEGER", "42819"},
      {"LCASE(TS) - 1", "INTEGER", "42819"},
      {"TRIM(GV) * 2", "INTEGER", "42819", "GR"},
      {"RTRIM(GD) + 1", "INTEGER", "42819", "GR"},
      {"REPLACE(GC, 'x', 'y') * 2", "INTEGER", "42819", "GR"},
      {"SUM(TRIM(I))", "INTEGER", "42815"},
      {"AVG(UPPER(D))", "INTEGER", "42815"},
      {"SUM(TRIM(GV))", "INTEGER", "42815", "GR"},
      {"TS + TRIM(I) DAYS", "TIMESTAMP", "42816"},
      {"TS + UPPER(D) DAYS", "TIMESTAMP", "42816"},
      {"TRIM(I) = 600", nullptr, "1"},
      {"UPPER(I) IN (5, 600)", nullptr, "1"},
      {"SUBSTR(D, 1, 1) = 1", nullptr, "1"},
      {"SUBSTR(TS, 1, 4) = 2024", nullptr, "1"},
      {"TRIM(GC) = 4", nullptr, "1", "GR"},
      {"RTRIM(GV) BETWEEN 2 AND 4", nullptr, "1", "GR"},
      {"SUBSTR(TS, 1, 7) = 2024", nullptr, "22018"},
      // A marker as the string of a string function is a character string, whatever is bound to it.
      {"TRIM(?) * 2", "INTEGER", "42819", "T", "5"},
      {"-UPPER(?)", "INTEGER", "42819", "T", "5"},
      {"SUBSTR(?, 1) + 1", "INTEGER", "42819", "T", "5"},
      {"REPLACE(?, 'a', '') / 2", "INTEGER", "42819", "T", "5a"},
      {"LTRIM(RTRIM(?)) - 1", "INTEGER", "42819", "T", "5"},
      {"SUM(TRIM(?))", "INTEGER", "42815", "T", "5"},
      {"AVG(UPPER(?))", "INTEGER", "42815", "T", "5"},
      {"TS + TRIM(?) DAYS", "TIMESTAMP", "42816", "T", "1"},
      {"TRIM(?) = 5", nullptr, "1", "T", "5"},
      {"5 = TRIM(?)", nullptr, "1", "T", " 5 "},
      {"TRIM(?) = 5.0", nullptr, "1", "T", "5"},
      {"UPPER(?) = 5.00", nullptr, "1", "T", "5"},
      {"TRIM(?) = 0.1", nullptr, "1", "T", "0.1"},
      {"LTRIM(RTRIM(?)) IN (5, 6)", nullptr, "1", "T", "5"},
      {"TRIM(?) = I - 35", nullptr, "1", "T", "565"},
      {"UPPER(?) = ABS(I)", nullptr, "1", "T", "600"},
      {"SUBSTR(?, 1, 2) = 12", nullptr, "1", "T", "12"},
      {"LOWER(?) BETWEEN 1 AND 100", nullptr, "1", "T", "50"},
      {"UPPER(?) > 10", nullptr, "1", "T", "9e1"},
      {"UPPER(?) > 10", nullptr, "22018", "T", "abc"},
      {"REPLACE(?, 'a', '') = 5", nullptr, "1", "T", "5a"},
      // So is a concatenation with a marker, and CHAR of one.
      {"(? || '') * 3", "INTEGER", "42819", "T", "5"},
      {"CONCAT(?, '1') * 2", "INTEGER", "42819", "T", "5"},
      {"-(? || 'x')", "INTEGER", "42819", "T", "5"},
      {"(C || ?) + 1", "INTEGER", "42819", "T", "5"},
      {"(? || I) - 1", "INTEGER", "42819", "T", "5"},
      {"(? || GV) * 2", "INTEGER", "42819", "GR", "5"},
      {"CHAR(?) * 2", "INTEGER", "42819", "T", "5"},
      {"SUM(? || '')", "INTEGER", "42815", "T", "5"},
      {"AVG(CHAR(?))", "INTEGER", "42815", "T", "5"},
      {"? || '' = 5", nullptr, "1", "T", "5"},
      {"CONCAT(?, '') = 5", nullptr, "1", "T", "5"},
      {"? || '' IN (5, 6)", nullptr, "1", "T", "5"},
      {"? || '' = 0.1", nullptr, "1", "T", "0.1"},
      {"? || '0' = I", nullptr, "1", "T", "60"},
      {"? || C = 51000", nullptr, "1", "T", "5"},
      {"C || ? = 10005", nullptr, "1", "T", "5"},
      {"? || GV = 53", nullptr, "1", "GR", "5"},
      {"CHAR(?) = 5", nullptr, "1", "T", "5"},
      {"? || '' > 10", nullptr, "0", "T", "9"},
      {"? || '' > 10", nullptr, "22018", "T", "abc"},
      {"CHAR(?) > 10", nullptr, "22018", "T", "abc"},
      // UPPER and LOWER of a CHAR(n) or GRAPHIC(n) value are its padded text, read as a number beside a
      // constant or a computed number as the column's value is.
      {"UPPER(GC) = 4", nullptr, "1", "GR"},
      {"LOWER(GC) <> 4", nullptr, "0", "GR"},
      {"4 = UCASE(GC)", nullptr, "1", "GR"},
      {"LCASE(GC) IN (5, 4)", nullptr, "1", "GR"},
      {"UPPER(GC) BETWEEN 3 AND 5", nullptr, "1", "GR"},
      {"UPPER(GC) = LENGTH(GV) + 3", nullptr, "1", "GR"},
      {"UPPER(GC) = 4E0", nullptr, "1", "GR"},
      {"UPPER(H) = 33E-1", nullptr, "1"},
      {"LOWER(H) < 4", nullptr, "1"},
      {"UPPER(H) = S / 4 + 0.3", nullptr, "1"},
      {"UPPER(SUBSTR(H, 1, 3)) = CAST(3.3 AS DOUBLE)", nullptr, "1"},
      // The cast functions CLOB, DBCLOB and BLOB are the CASTs to those types; of one argument only.
      {"CLOB(C)", "CLOB", "1000"},
      {"DBCLOB(GV)", "DBCLOB", "3", "GR"},
      {"CLOB(C) * 2", "INTEGER", "42819"},
      {"-CLOB(C)", "INTEGER", "42819"},
      {"DBCLOB(GV) * 3", "INTEGER", "42819", "GR"},
      {"DBCLOB(C) + 1", "INTEGER", "42819"},
      // Nor is a binary string a number: its bytes are no text to read one from.
      {"BLOB(C) * 2", "INTEGER", "42819"},
      {"-CAST(C AS BLOB(10))", "INTEGER", "42819"},
      {"CAST(C AS VARCHAR(10) FOR BIT DATA) + 1", "INTEGER", "42819"},
      {"UPPER(BLOB(C)) * 2", "INTEGER", "42819"},
      {"TRIM(CAST(C AS CHAR(5) FOR BIT DATA)) - 1", "INTEGER", "42819"},
      {"x'35' * 2", "INTEGER", "42819"},
      {"x'3335' + 1", "INTEGER", "42819"},
      {"1 - x'35'", "INTEGER", "42819"},
      {"-x'35'", "INTEGER", "42819"},
      {"BLOB(C) * 1 = 1000", nullptr, "42819"},
      // Nor is a binary string summed, averaged or rounded.
      {"SUM(BLOB(C))", "INTEGER", "42815"},
      {"AVG(CAST(C AS VARCHAR(10) FOR BIT DATA))", "INTEGER", "42815"},
      {"ROUND(BLOB(C), 1)", "INTEGER", "42815"},
      {"CLOB(C) = 1000", nullptr, "1"},
      {"CLOB(C, 5)", "CLOB", "42884"},
      {"BLOB()", "BLOB", "42884"},
      // The hyperbolic functions, TRUNC and ATAN2 refuse texts and datetimes as the others do; SQLite's
      // functions the dialect has not are no functions.
      {"SINH('5')", "DOUBLE", "42815"},
      {"COSH(C)", "DOUBLE", "42815"},
      {"TANH(TS)", "DOUBLE", "42815"},
      {"ATANH(GV)", "DOUBLE", "42815", "GR"},
      {"TRUNC(TS)", "INTEGER", "42815"},
      {"TRUNC(C)", "INTEGER", "42815"},
      {"ATAN2(1, TS)", "DOUBLE", "42815"},
      {"SINH(I / 600)", "DOUBLE", "1.1752011936438014"},
      {"ACOSH(I)", "DOUBLE", "42884"},
      {"LOG2(I)", "DOUBLE", "42884"},
      {"POW(I, 2)", "DOUBLE", "42884"},
      {"IIF(I > 0, D, E)", "DECIMAL(16,3)", "42884"},
      {"LIKELY(I > 0)", nullptr, "42884"},
      {"UNLIKELY(I > 0)", nullptr, "42884"},
      {"LIKELIHOOD(I > 0, 0.5)", nullptr, "42884"},
      {"TOTAL(D)", "DOUBLE", "42884"},
      {"PRINTF('%d', I)", "VARCHAR(10)", "42884"},
      {"FORMAT('%d', I)", "VARCHAR(10)", "42884"},
      {"TYPEOF(D)", "VARCHAR(10)", "42884"},
      {"QUOTE(C)", "VARCHAR(10)", "42884"},
      {"UNICODE(C)", "INTEGER", "42884"},
      {"ZEROBLOB(I)", "VARCHAR(10)", "42884"},
      {"RANDOMBLOB(4)", "VARCHAR(10)", "42884"},
      {"RANDOM()", "BIGINT", "42884"},
      {"GLOB('1*', C)", nullptr, "42884"},
      {"INSTR(C, '0')", "INTEGER", "42884"},
      {"GROUP_CONCAT(C)", "VARCHAR(10)", "42884"},
      {"JSON_EXTRACT('[1.5]', '$[0]')", "DOUBLE", "42884"},
      {"JSON('[1]')", "VARCHAR(10)", "42884"},
      {"JULIANDAY(TS)", "DOUBLE", "42884"},
      {"STRFTIME('%Y', TS)", "VARCHAR(10)", "42884"},
      {"DATETIME(TS)", "VARCHAR(10)", "42884"},
      {"SQLITE_VERSION()", "VARCHAR(10)", "42884"},
      {"LIKE('1%', C)", nullptr, "42884"},
      {"LIKE('1%', C, '!')", nullptr, "42884"},
      {"FTS3_TOKENIZER('x')", nullptr, "42884"},
      {"RTREECHECK('x')", nullptr, "42884"},
      {"SNIPPET(C)", nullptr, "42884"},
      {"BM25(C)", nullptr, "42884"},
      // ... nor when named with a schema: a qualified name is a routine of that schema, MAIN included
      // (the schema whose objects are stored without a prefix, beside SQLite's own functions).
      {"MAIN.TYPEOF(D)", "VARCHAR(10)", "42884"},
      {"main.typeof(D)", "VARCHAR(10)", "42884"},
      {"\"MAIN\".\"TYPEOF\"(D)", "VARCHAR(10)", "42884"},
      {"MAIN . RANDOM()", "BIGINT", "42884"},
      {"MAIN.ABS(I)", "INTEGER", "42884"},
      {"MAIN.ORX_DECIMAL(I, 5, 0)", "DECIMAL(5,0)", "42884"},
      {"TEMP.TYPEOF(D)", "VARCHAR(10)", "42884"},
      // A name written quoted in lower case is no function of the dialect's, whatever SQLite calls so.
      {"\"abs\"(I)", "INTEGER", "42884"},
      {"\"char\"(I)", "VARCHAR(10)", "42884"},
      // A text given to DOUBLE, INTEGER or DIGITS that is no number.
      {"DOUBLE('abc')", "DOUBLE", "22018"},
      {"DOUBLE(' 2.5e1 ')", "DOUBLE", "25"},
      {"DOUBLE('1e400')", "DOUBLE", "22003"},
      {"INTEGER('abc')", "INTEGER", "22018"},
      {"DIGITS('abc')", "CHARACTER(10)", "22018"},
      // The scalar MIN and MAX read a text beside numbers as a number.
      {"MAX(I, 'abc') > 0", nullptr, "22018"},
      {"MAX(I, C) = 1000", nullptr, "1"},
      {"MIN(S, '5') = 5", nullptr, "1"},
      {"MAX(D, '2.5')", "DECIMAL(16,3)", "2.500"},
      {"MAX(F, '0.25')", "DOUBLE", "0.25"},
      // ... and take the type COALESCE takes: beside integers an integer, each text read as one.
      {"MAX(C, 7)", "INTEGER", "1000"},
      {"MIN(C, 7)", "INTEGER", "7"},
      {"MAX(S, H)", "SMALLINT", "12"},
      {"MIN(H, 5)", "INTEGER", "3"},
      {"COALESCE(H, 5)", "INTEGER", "3"},
      {"MIN(' 8 ', S, B)", "BIGINT", "8"},
      {"ABS(I - 1000)", "INTEGER", "400"},
      {"SUM(W)", "DOUBLE", "30.309999999999999", "A"},
      // A DECIMAL constant summed is its digits on every row: three times 0.7 is 2.1, where doubles
      // would sum to 2.0999999999999996.
      {"SUM(0.7)", "DECIMAL(31,1)", "2.1", "A"},
      {"SUM(-0.3)", "DECIMAL(31,1)", "-0.9", "A"},
      {"SUM((4.35))", "DECIMAL(31,2)", "13.05", "A"},
      {"AVG(4.35)", "DECIMAL(31,30)", "4.350000000000000000000000000000", "A"},
      {"AVG(W)", "DOUBLE", "10.103333333333333", "A"},
      // ABS, ROUND (half away from zero), CEILING, FLOOR, SIGN and MOD of DECIMALs on their digits, of
      // integers in their type; ROUND of DECIMAL(p,s) is DECIMAL(p+1,s), CEILING and FLOOR DECIMAL(p,0),
      // MOD DECIMAL(min(p1-s1, p2-s2) + max(s1,s2), max(s1,s2)).
      {"ABS(NA)", "DECIMAL(25,0)", "9223372036854775809", "RN"},
      {"ABS(CAST(9999999999999999999999999 AS DECIMAL(25,0)))", "DECIMAL(25,0)", "9999999999999999999999999", "RN"},
      {"ROUND(NE, 9)", "DECIMAL(31,10)", "1234567890123456789.1234567900", "RN"},
      {"ROUND(NG, 2)", "DECIMAL(31,6)", "1234567890123456789012345.680000", "RN"},
      {"ROUND(NQ, 1)", "DECIMAL(6,2)", "10.00", "RN"},
      {"ROUND(-NQ, -1)", "DECIMAL(6,2)", "-10.00", "RN"},
      {"ROUND(-2.45, 1)", "DECIMAL(4,2)", "-2.50", "RN"},
      {"ROUND(NQ + 0, -3)", "DECIMAL(15,2)", "0.00", "RN"},
      {"CEILING(NE)", "DECIMAL(31,0)", "1234567890123456790", "RN"},
      {"FLOOR(NE)", "DECIMAL(31,0)", "1234567890123456789", "RN"},
      {"CEIL(-NE)", "DECIMAL(31,0)", "-1234567890123456789", "RN"},
      {"FLOOR(-NE)", "DECIMAL(31,0)", "-1234567890123456790", "RN"},
      {"SIGN(ND)", "DECIMAL(31,6)", "-1.000000", "RN"},
      {"MOD(NE, 7)", "DECIMAL(21,10)", "5.1234567895", "RN"},
      {"MOD(-NE, 7)", "DECIMAL(21,10)", "-5.1234567895", "RN"},
      {"MOD(1.0, 0.7)", "DECIMAL(2,1)", "0.3", "RN"},
      {"MOD(NE, 0)", "DECIMAL(21,10)", "22012", "RN"},
      {"ROUND(NB, -2)", "BIGINT", "-123456789012345700", "RN"},
      {"ROUND(NB, -17)", "BIGINT", "-100000000000000000", "RN"},
      {"ROUND(NB, -18)", "BIGINT", "0", "RN"},
      {"ROUND(NI - 47, -2)", "INTEGER", "2147483600", "RN"},
      {"SIGN(NB)", "BIGINT", "-1", "RN"},
      {"MOD(NB, 1000)", "BIGINT", "-678", "RN"},
      // Beyond the result's type.
      {"ROUND(NI, -1)", "INTEGER", "22003", "RN"},
      {"ROUND(NS, -1)", "SMALLINT", "22003", "RN"},
      {"ROUND(NB * 74, -19)", "BIGINT", "22003", "RN"},
      {"ROUND(CAST(99999999999999999999999999999.99 AS DECIMAL(31,2)), 1)", "DECIMAL(31,2)", "22003", "RN"},
      // Of a DOUBLE, a DOUBLE: ROUND on its exact value, no -0.
      {"ROUND(NF / 1000000000000, 2)", "DOUBLE", "123456.78999999999", "RN"},
      {"ROUND(NF * 0 - 2.5E0)", "DOUBLE", "-3", "RN"},
      {"CEILING(NF * 0 - 0.5E0)", "DOUBLE", "0", "RN"},
      {"MOD(NF, 1000)", "DOUBLE", "680", "RN"},
      {"ROUND(NF * 0 + 1.7976931348623157E308, -308)", "DOUBLE", "22003", "RN"},
      // Decided on the exact binary value (2.675E0 lies below 2.675, 0.125E0 is a tie), to fractions, to
      // tens and hundreds, and where the rounded number has more digits than a double holds exactly.
      {"ROUND(NF * 0 + 2.675E0, 2)", "DOUBLE", "2.6699999999999999", "RN"},
      {"ROUND(NF * 0 + 0.125E0, 2)", "DOUBLE", "0.13", "RN"},
      {"ROUND(NF * 0 - 0.125E0, 2)", "DOUBLE", "-0.13", "RN"},
      {"ROUND(NF * 0 + 1250E0, -2)", "DOUBLE", "1300", "RN"},
      {"ROUND(NF * 0 - 1249.99E0, -2)", "DOUBLE", "-1200", "RN"},
      {"ROUND(NF * 0 - 0.49999999999999994E0, 0)", "DOUBLE", "0", "RN"},
      {"ROUND(NF * 0 + 4503599627370495.5E0, 0)", "DOUBLE", "4503599627370496", "RN"},
      {"ROUND(NF * 0 + 5E-324, 27)", "DOUBLE", "0", "RN"},
      {"ROUND(NF * 0 + 0.1E0, 27)", "DOUBLE", "0.10000000000000001", "RN"},
      {"ROUND(NF * 0 + 1.0000000000000002E0, 15)", "DOUBLE", "1", "RN"},
      {"ROUND(NF * 0 + 1.0000000000000002E0, 16)", "DOUBLE", "1.0000000000000002", "RN"},
      {"ROUND(NF * 0 + 1.2345678901234567E-5, 20) = 1.234567890123457E-5", nullptr, "1", "RN"},
      {"ROUND(NF * 0 + 12345678901234567890E0, -3) = 12345678901234567000E0", nullptr, "1", "RN"},
      // TRUNCATE (TRUNC) cuts toward zero in its argument's type: a DECIMAL on its digits, keeping its
      // precision and scale; an integer exactly (never beyond its type); a double on its exact value.
      {"TRUNCATE(NE, 9)", "DECIMAL(31,10)", "1234567890123456789.1234567890", "RN"},
      {"TRUNC(NG, 2)", "DECIMAL(31,6)", "1234567890123456789012345.670000", "RN"},
      {"TRUNC(NG)", "DECIMAL(31,6)", "1234567890123456789012345.000000", "RN"},
      {"TRUNCATE(NQ, 1)", "DECIMAL(5,2)", "9.90", "RN"},
      {"TRUNCATE(-NQ, 0)", "DECIMAL(5,2)", "-9.00", "RN"},
      {"TRUNCATE(NQ, -1)", "DECIMAL(5,2)", "0.00", "RN"},
      {"TRUNCATE(-2.45, 1)", "DECIMAL(3,2)", "-2.40", "RN"},
      {"TRUNCATE(NA, -18)", "DECIMAL(25,0)", "-9000000000000000000", "RN"},
      {"TRUNCATE(NB, -2)", "BIGINT", "-123456789012345600", "RN"},
      {"TRUNCATE(NI, -1)", "INTEGER", "2147483640", "RN"},
      {"TRUNCATE(NS, -1)", "SMALLINT", "-32760", "RN"},
      {"TRUNCATE(NF / 1000000000000, 2)", "DOUBLE", "123456.78", "RN"},
      {"TRUNC(NF * 0 - 2.5E0)", "DOUBLE", "-2", "RN"},
      {"TRUNCATE(NF * 0 - 0.129E0, 2)", "DOUBLE", "-0.12", "RN"},
      {"TRUNCATE(NF * 0 - 1299E0, -2)", "DOUBLE", "-1200", "RN"},
      {"TRUNCATE(NF * 0 + 1E300, -1) = 1E300", nullptr, "1", "RN"},
      {"TRUNCATE(D, C)", "DECIMAL(16,3)", "42815"},
      {"TRUNCATE(?, 1)", "DECIMAL(16,3)", "42610", "T", "1"},
      {"MOD(NQ, NF * 0 + 4)", "DOUBLE", "1.9900000000000002", "RN"},
      // INTEGER cuts toward zero, exactly, and refuses what lies beyond an INTEGER.
      {"INTEGER(NE / 1000000000000)", "INTEGER", "1234567", "RN"},
      {"INTEGER(-NQ)", "INTEGER", "-9", "RN"},
      {"INTEGER(NF / 100000000000)", "INTEGER", "1234567", "RN"},
      {"INTEGER(NI + 0)", "INTEGER", "2147483647", "RN"},
      {"INTEGER(NB)", "INTEGER", "22003", "RN"},
      {"INTEGER(ND - 9007199254740993)", "INTEGER", "22003", "RN"},
      {"INTEGER(NA)", "INTEGER", "22003", "RN"},
      {"INTEGER(NF)", "INTEGER", "22003", "RN"},
      {"INTEGER(3000000000)", "INTEGER", "22003", "RN"},
      // CONCAT, as an operator and as a function of two arguments, is "||": its type, its precedence (as
      // "*" binds, before "+") and its refusal of markers and of graphic strings beside numbers.
      {"C CONCAT 'x' CONCAT C", "VARCHAR(21)", "1000x1000"},
      {"CONCAT(C, 'x')", "VARCHAR(11)", "1000x"},
      {"CONCAT(CONCAT(C, '-'), I * 2)", "VARCHAR(22)", "1000-1200"},
      {"CONCAT(D + E, 'x')", "VARCHAR(20)", "3.300x"},
      {"D * E CONCAT 'x'", "VARCHAR(34)", "2.420000x"},
      {"D + E CONCAT 'x'", "DECIMAL(17,3)", "42819"},
      {"CONCAT(?, ?)", "VARCHAR(20)", "42610", "T", "1"},
      {"? CONCAT ?", "VARCHAR(20)", "42610", "T", "1"},
      {"CONCAT(GV, GC)", "VARGRAPHIC(13)", "34  ", "GR"},
      {"ABS(GV CONCAT 5)", "INTEGER", "42815", "GR"},
      {"CONCAT(C)", "VARCHAR(10)", "42884"},
      {"CONCAT(C, C, C)", "VARCHAR(30)", "42884"},
      // YEAR, MONTH and DAY of a date, a timestamp or a text of one; MICROSECOND of a timestamp or its text.
      // Each refuses a value that is none of these (a time has no date, a date no microseconds).
      {"YEAR(TS + 59 DAYS)", "INTEGER", "2024"},
      {"MONTH(TS + 59 DAYS)", "INTEGER", "2"},
      {"DAY(TS + 59 DAYS)", "INTEGER", "29"},
      {"YEAR(DATE(TS) - 1 DAY)", "INTEGER", "2023"},
      {"DAY(DATE(TS) - 1 DAY)", "INTEGER", "31"},
      {"MONTH('2024-12-31')", "INTEGER", "12"},
      {"DAY('2024-02-29-23.59.59.999999')", "INTEGER", "29"},
      {"MICROSECOND(TS + 123456 MICROSECONDS)", "INTEGER", "123456"},
      {"MICROSECOND('2024-02-29-13.45.06.000001')", "INTEGER", "1"},
      {"MICROSECOND(TS)", "INTEGER", "0"},
      {"YEAR(CAST(NULL AS DATE))", "INTEGER", "<null>"},
      {"YEAR(TIME(TS))", "INTEGER", "22007"},
      {"DAY('10.30.00')", "INTEGER", "22007"},
      {"MICROSECOND(DATE(TS))", "INTEGER", "22007"},
      {"MICROSECOND(TIME(TS))", "INTEGER", "22007"},
      {"MONTH(I)", "INTEGER", "22007"},
      {"YEAR(C)", "INTEGER", "22007"},
      {"DAY(D)", "INTEGER", "22007"},
      // The cast functions are the CASTs to their types: DECIMAL(x) to the DECIMAL of x's type (an
      // integer's 5, 11 or 19 digits, DECIMAL(15,0) for a DECIMAL, a REAL, a DOUBLE or a string),
      // DECIMAL(x, p) to DECIMAL(p,0), DECIMAL(x, p, s) and DEC to DECIMAL(p,s);
      // each cuts toward zero and refuses what lies beyond its type.
      {"DECIMAL(D * E)", "DECIMAL(15,0)", "2"},
      {"DECIMAL(-D * E)", "DECIMAL(15,0)", "-2"},
      {"DECIMAL(D)", "DECIMAL(15,0)", "1"},
      {"DEC(-D)", "DECIMAL(15,0)", "-1"},
      {"DECIMAL(M)", "DECIMAL(15,0)", "12345678901234"},
      {"DECIMAL(G)", "DECIMAL(15,0)", "22003"},
      {"DECIMAL(D, 12)", "DECIMAL(12,0)", "1"},
      {"DEC(NS)", "DECIMAL(5,0)", "-32768", "RN"},
      {"DECIMAL(NI)", "DECIMAL(11,0)", "2147483647", "RN"},
      {"DECIMAL(NB)", "DECIMAL(19,0)", "-123456789012345678", "RN"},
      {"DEC(B * 1000)", "DECIMAL(19,0)", "9000000000000"},
      {"DECIMAL(NB) + 0.5", "DECIMAL(21,1)", "-123456789012345677.5", "RN"},
      {"DECIMAL(NB, 19)", "DECIMAL(19,0)", "-123456789012345678", "RN"},
      {"DECIMAL(R)", "DECIMAL(15,0)", "1"},
      {"DECIMAL(F * 10)", "DECIMAL(15,0)", "1"},
      {"DECIMAL(NF)", "DECIMAL(15,0)", "22003", "RN"},
      {"DECIMAL(C)", "DECIMAL(15,0)", "1000"},
      // A CAST to DECIMAL without a precision is DECIMAL(5,0), whatever it casts.
      {"CAST(B AS DECIMAL)", "DECIMAL(5,0)", "22003"},
      {"CAST(S AS DEC)", "DECIMAL(5,0)", "12"},
      {"DECIMAL(D, 5)", "DECIMAL(5,0)", "1"},
      {"DECIMAL(D / 3, 9, 4)", "DECIMAL(9,4)", "0.3666"},
      {"DEC(F * 10, 5, 2)", "DECIMAL(5,2)", "1.00"},
      {"DEC(C, 6)", "DECIMAL(6,0)", "1000"},
      {"DECIMAL(C) + 0.5", "DECIMAL(17,1)", "1000.5"},
      {"DECIMAL(G, 5, 2)", "DECIMAL(5,2)", "22003"},
      {"DECIMAL(D, 32)", "DECIMAL(31,0)", "42611"},
      {"DECIMAL(D, 5, 6)", "DECIMAL(5,0)", "42611"},
      {"DECIMAL('abc')", "DECIMAL(15,0)", "22018"},
      {"DECIMAL(D, 5, 2, 1)", "DECIMAL(5,2)", "42884"},
      {"BIGINT(B * 1000)", "BIGINT", "9000000000000"},
      {"BIGINT(D * 19)", "BIGINT", "20"},
      {"BIGINT(-F)", "BIGINT", "0"},
      {"BIGINT('9223372036854775808')", "BIGINT", "22003"},
      {"SMALLINT(-I * 50)", "SMALLINT", "-30000"},
      {"SMALLINT(I * 60)", "SMALLINT", "22003"},
      {"SMALLINT(' 12 ')", "SMALLINT", "12"},
      {"REAL(R * 3)", "REAL", "4.5"},
      {"REAL(I / 8)", "REAL", "75"},
      {"BIGINT('abc')", "BIGINT", "22018"},
      // Of a date, time or timestamp: the number its digits spell, yyyymmdd as DECIMAL(8,0), hhmmss as
      // DECIMAL(6,0), yyyymmddhhmmss.nnnnnn as DECIMAL(20,6); a precision and scale given apply as to a
      // number (the fraction cut, 22003 beyond them). INTEGER takes a date or a time, BIGINT a timestamp
      // too (its fraction left out).
      {"DECIMAL(DATE(TS))", "DECIMAL(8,0)", "20240101"},
      {"DEC(TIME(TS))", "DECIMAL(6,0)", "103000"},
      {"DECIMAL(TS)", "DECIMAL(20,6)", "20240101103000.000000"},
      {"DECIMAL(TS + 123456 MICROSECONDS)", "DECIMAL(20,6)", "20240101103000.123456"},
      {"DECIMAL(DATE(TS) + 59 DAYS)", "DECIMAL(8,0)", "20240229"},
      {"DECIMAL(TIME(TS) + 13 HOURS + 29 MINUTES + 59 SECONDS)", "DECIMAL(6,0)", "235959"},
      {"DECIMAL(DATE(TS), 10, 2)", "DECIMAL(10,2)", "20240101.00"},
      {"DEC(TS + 123456 MICROSECONDS, 14)", "DECIMAL(14,0)", "20240101103000"},
      {"DECIMAL(TS, 22, 8)", "DECIMAL(22,8)", "20240101103000.00000000"},
      {"DECIMAL(DATE(TS)) + 1", "DECIMAL(12,0)", "20240102"},
      {"DECIMAL(DATE(TS), 7)", "DECIMAL(7,0)", "22003"},
      {"DECIMAL(TS, 10, 2)", "DECIMAL(10,2)", "22003"},
      {"DECIMAL(CAST(NULL AS DATE))", "DECIMAL(8,0)", "<null>"},
      {"DECIMAL(DATE(TS)) = 20240101", nullptr, "1"},
      {"INTEGER(DATE(TS))", "INTEGER", "20240101"},
      {"INT(TIME(TS))", "INTEGER", "103000"},
      {"INTEGER(TS)", "INTEGER", "42884"},
      {"BIGINT(TS)", "BIGINT", "20240101103000"},
      {"BIGINT(TS + 123456 MICROSECONDS)", "BIGINT", "20240101103000"},
      {"BIGINT(DATE(TS))", "BIGINT", "20240101"},
      {"BIGINT(TIME(TS))", "BIGINT", "103000"},
      // No CAST makes a number of a date, a time or a timestamp, whatever computes it (a view's column, a
      // special register, a NULL of the type), and SMALLINT, REAL, DOUBLE (FLOAT) and DIGITS take none,
      // nor SUBSTR as its start or length: refused when prepared, not computed on the value's text.
      {"CAST(TS AS INTEGER)", "INTEGER", "42846"},
      {"CAST(DATE(TS) AS SMALLINT)", "SMALLINT", "42846"},
      {"CAST(TIME(TS) AS BIGINT)", "BIGINT", "42846"},
      {"CAST(TS AS DECIMAL(20,6))", "DECIMAL(20,6)", "42846"},
      {"CAST(TIME(TS) AS NUMERIC(6,0))", "DECIMAL(6,0)", "42846"},
      {"CAST(DATE(TS) + 1 DAY AS REAL)", "REAL", "42846"},
      {"CAST(TS AS DOUBLE)", "DOUBLE", "42846"},
      {"CAST(CURRENT DATE AS INTEGER)", "INTEGER", "42846"},
      {"CAST(CAST(NULL AS TIME) AS INTEGER)", "INTEGER", "42846"},
      {"CAST(DN AS INTEGER)", "INTEGER", "42846", "TV"},
      {"CAST(TS AS BIGINT) > 0", nullptr, "42846"},
      {"SMALLINT(TIME(TS))", "SMALLINT", "42884"},
      {"REAL(DATE(TS))", "REAL", "42884"},
      {"DOUBLE(TS)", "DOUBLE", "42884"},
      {"FLOAT(DN)", "DOUBLE", "42884", "TV"},
      {"SMALLINT(CURRENT TIME) = 0", nullptr, "42884"},
      {"DIGITS(DATE(TS))", "VARCHAR(10)", "42884"},
      {"SUBSTR(C, DATE(TS))", "VARCHAR(10)", "42884"},
      {"SUBSTRING('abc', 1, DN)", "VARCHAR(10)", "42884", "TV"},
      {"INTEGER(DN)", "INTEGER", "20240102", "TV"},
      {"CAST(CAST(DATE(TS) AS CHAR(10)) AS INTEGER)", "INTEGER", "22018"},
      {"ROUND(NE, 9) = 1234567890123456789.12345679", nullptr, "1", "RN"},
      {"CEILING(NE) > 1234567890123456789", nullptr, "1", "RN"},
      {"MOD(NE, 7) = 5.1234567895", nullptr, "1", "RN"},
      {"ABS(NA) = 9223372036854775809", nullptr, "1", "RN"},
      // A DECIMAL constant as an argument is a DECIMAL of the digits it is written with, on either side.
      {"MOD(MD, 921.48)", "DECIMAL(5,2)", "-712.64", "MA"},
      {"MOD(MD, 921.480)", "DECIMAL(6,3)", "-712.640", "MA"},
      {"MOD(MD, -921.48)", "DECIMAL(5,2)", "-712.64", "MA"},
      {"MOD(MI, 2.5)", "DECIMAL(2,1)", "0.5", "MA"},
      {"MOD(MQ, 0.07)", "DECIMAL(3,2)", "0.04", "MA"},
      {"MOD(1.1, MS)", "DECIMAL(2,1)", "0.0", "MA"},
      {"MOD(MD, 921.48) = -712.64", nullptr, "1", "MA"},
      // ... and so is one in brackets, its sign inside them too: the DECIMAL of the digits written.
      {"MOD(MD, (921.48))", "DECIMAL(5,2)", "-712.64", "MA"},
      {"MOD(MD, ((-921.48)))", "DECIMAL(5,2)", "-712.64", "MA"},
      {"MOD(MD, (+921.480))", "DECIMAL(6,3)", "-712.640", "MA"},
      {"MOD((1234.56), 99)", "DECIMAL(6,2)", "46.56", "MA"},
      {"MOD(MD, (921.48)) = (-712.64)", nullptr, "1", "MA"},
      {"(1.50)", "DECIMAL(3,2)", "1.50", "MA"},
      {"((-0.10))", "DECIMAL(3,2)", "-0.10", "MA"},
      {"(1.50) || 'x'", "VARCHAR(6)", "1.50x", "MA"},
      {"LENGTH((1.50))", "INTEGER", "4", "MA"},
      {"CAST((1.50) AS VARCHAR(10))", "VARCHAR(10)", "1.50", "MA"},
      {"2 - (-1.50)", "DECIMAL(14,2)", "3.50", "MA"},
      {"ROUND(12.345, 2)", "DECIMAL(6,3)", "12.350", "MA"},
      {"CEILING(-0.5)", "DECIMAL(2,0)", "0", "MA"},
      {"FLOOR(-0.5)", "DECIMAL(2,0)", "-1", "MA"},
      {"ABS(-1.50)", "DECIMAL(3,2)", "1.50", "MA"},
      {"SIGN(0.0)", "DECIMAL(2,1)", "0.0", "MA"},
      {"SIGN(-0.05)", "DECIMAL(3,2)", "-1.00", "MA"},
      // A marker beside a DECIMAL in MOD has its type; alone as the number of ROUND it has none to take.
      {"MOD(D, ?)", "DECIMAL(16,3)", "0.400", "T", "0.7"},
      {"MOD(?, D)", "DECIMAL(16,3)", "0.500", "T", "0.5"},
      {"ROUND(?, 1)", "DECIMAL(16,3)", "42610", "T", "1"},
      // Nor has one alone summed, averaged or compared by an aggregate, however it is written.
      {"SUM(?)", "DOUBLE", "42610", "T", "5"},
      {"AVG((?))", "DOUBLE", "42610", "T", "abc"},
      {"SUM(DISTINCT ?)", "DOUBLE", "42610", "T", "5"},
      {"MAX(?)", "DOUBLE", "42610", "T", "5"},
      {"MIN(ALL (VALUES ?))", "DOUBLE", "42610", "T", "5"},
      {"SUM(?) * 2", "DOUBLE", "42610", "T", "9"},
      // A marker alone as the argument of a function of DOUBLEs is a DOUBLE: a text bound to it is read as
      // a DOUBLE column reads it, refused when it is no number or beyond a double's range.
      {"SQRT(?)", "DOUBLE", "1.5", "T", "2.25"},
      {"SQRT(?)", "DOUBLE", "22018", "T", "abc"},
      {"SQRT(?)", "DOUBLE", "22003", "T", "-4"},
      {"SQRT(?) + 1", "DOUBLE", "22018", "T", "abc"},
      {"SYSIBM.SQRT(?)", "DOUBLE", "1.5", "T", "2.25"},
      {"SYSIBM.\"SQRT\"((?))", "DOUBLE", "22018", "T", "abc"},
      {"EXP((?))", "DOUBLE", "22018", "T", "2024-02-29"},
      {"LN(?)", "DOUBLE", "22018", "T", ""},
      {"SIN(?)", "DOUBLE", "0", "T", "0"},
      {"DEGREES(?)", "DOUBLE", "22003", "T", "1e400"},
      {"POWER(?, 2)", "DOUBLE", "4", "T", " 2e0 "},
      {"POWER(I, ?)", "DOUBLE", "22018", "T", "abc"},
      {"ATAN2(?, 1)", "DOUBLE", "0", "T", "0"},
      // A floating-point value has no digits for DIGITS to give.
      {"DIGITS(MF)", "CHARACTER(10)", "42815", "MA"},
      {"DIGITS(MF * 2)", "CHARACTER(10)", "42815", "MA"},
      // Nor has a marker alone any digits of a type of its own.
      {"DIGITS(?)", "CHARACTER(10)", "42610", "T", "12"},
      {"DIGITS((?))", "CHARACTER(10)", "42610", "T", "12.5"},
      // A view's column computed exactly, in an expression of its own.
      {"SD * 2", "DECIMAL(28,3)", "6.600", "TV"},
      // Conditions: the number of rows (or groups) they hold for.
      {"D + E = 3.3", nullptr, "1"},
      {"D + E > 3.29", nullptr, "1"},
      {"D + 19.1 > 20.2", nullptr, "0"},
      {"D * E = 2.42", nullptr, "1"},
      {"D + E BETWEEN 3.3 AND 3.3", nullptr, "1"},
      {"D + E IN (3.3, 4)", nullptr, "1"},
      {"-D < -1.09", nullptr, "1"},
      {"S * D = 13.2", nullptr, "1"},
      {"B + D > 9000000001.09", nullptr, "1"},
      {"D + F = 1.2", nullptr, "0"},
      {"F + F = 0.2", nullptr, "1"},
      {"R + D = 2.6", nullptr, "1"},
      {"D + E = ?", nullptr, "1", "T", "3.3"},
      {"? = ?", nullptr, "42610", "T", "1"},
      {"? <> (?)", nullptr, "42610", "T", "1"},
      {"? BETWEEN ? AND ?", nullptr, "42610", "T", "1"},
      {"? IN (?, ?)", nullptr, "42610", "T", "1"},
      {"? IN (?, 1)", nullptr, "1", "T", "1"},
      // A LIKE of two markers, and a marker alone tested for NULL, have nothing to type the marker.
      {"? LIKE ?", nullptr, "42610", "T", "1"},
      {"? NOT LIKE (?)", nullptr, "42610", "T", "1"},
      {"? IS NULL", nullptr, "42610", "T", "1"},
      {"(?) IS NOT NULL", nullptr, "42610", "T", "1"},
      {"NOT ? IS NULL", nullptr, "42610", "T", "1"},
      {"C LIKE ?", nullptr, "1", "T", "10%"},
      {"? LIKE C", nullptr, "1", "T", "1000"},
      {"CAST(? AS INTEGER) IS NULL", nullptr, "0", "T", "1"},
      {"? + I IS NOT NULL", nullptr, "1", "T", "1"},
      {"SUM(V) = 30.31", nullptr, "1", "A"},
      {"AVG(V) > 10.103", nullptr, "1", "A"},
      // An integer column or expression beside a DECIMAL compares by value; beside a DOUBLE as a double.
      {"BK < BD", nullptr, "1", "E"},
      {"BD < BK", nullptr, "1", "E"},
      {"BK = BD", nullptr, "0", "E"},
      {"BK <> BD", nullptr, "2", "E"},
      {"BD + 0 >= BK", nullptr, "1", "E"},
      {"BK IN (BD, 1)", nullptr, "0", "E"},
      {"BK BETWEEN BD - 0.5 AND BD", nullptr, "1", "E"},
      {"BK + 1 > BD + 1", nullptr, "1", "E"},
      {"BF = BD", nullptr, "2", "E"},
      // A text compared with a number of any kind is read as a number.
      {"I * 2 > '1000'", nullptr, "1"},
      {"I * 2 > C", nullptr, "1"},
      {"I * 2 = ' 1.2e3 '", nullptr, "1"},
      {"I * 2 > 'abc'", nullptr, "22018"},
      {"I > '599.5'", nullptr, "1"},
      {"D + E = '3.3'", nullptr, "1"},
      {"D + E > H", nullptr, "0"},
      {"D + E >= H", nullptr, "1"},
      {"ABS(I - 1000) = '400'", nullptr, "1"},
      {"(SELECT MAX(I) FROM T) * 2 = '1200'", nullptr, "1"},
      {"I * 2 BETWEEN '1000' AND '1300'", nullptr, "1"},
      {"I * 2 IN ('1200', '5')", nullptr, "1"},
      {"CASE WHEN I * 2 > '1000' THEN 1 ELSE 0 END = 1", nullptr, "1"},
      {"COALESCE(Z, D + E) = '3.3'", nullptr, "1"},
      {"COALESCE(D, F) > 1", nullptr, "1"},
      {"IFNULL(D, 0) + IFNULL(E, 0) = 3.3", nullptr, "1"},
      {"D + (VALUES E) = 3.3", nullptr, "1"},
      {"(VALUES TS) > 5", nullptr, "42818"},
      {"I IN (VALUES ?)", nullptr, "1", "T", "600.0"},
      {"TS IN (VALUES ?)", nullptr, "22007", "T", "20240229"},
      {"CASE WHEN I > 0 THEN D * 100 ELSE F END > 50", nullptr, "1"},
      // A DECIMAL beside the values of a subquery compares by value, as with "=".
      {"BD IN (SELECT BK FROM E)", nullptr, "0", "E"},
      {"BD NOT IN (SELECT BK FROM E)", nullptr, "2", "E"},
      {"BK IN (SELECT BD FROM E)", nullptr, "0", "E"},
      {"BK + 0 IN (SELECT BD - 0.5 FROM E)", nullptr, "1", "E"},
      {"H IN (SELECT D + E FROM T)", nullptr, "1"},
      {"' 33e-1 ' IN (SELECT D + E FROM T)", nullptr, "1"},
      {"C IN (SELECT D FROM T)", nullptr, "0"},
      // The texts of a subquery beside a number are read as numbers, whatever the query's form.
      {"D + E IN (SELECT H FROM T)", nullptr, "1"},
      {"D IN (SELECT H FROM T)", nullptr, "0"},
      {"I + 400 IN (SELECT ' ' || C FROM T)", nullptr, "1"},
      {"I + 0 IN (VALUES ' 600 ', '5')", nullptr, "1"},
      {"I NOT IN (VALUES '5', ' 6e2')", nullptr, "0"},
      {"I IN (VALUES '5', 'abc')", nullptr, "22018"},
      {"F IN (SELECT '0.5' FROM T UNION SELECT ' 0.1' FROM T)", nullptr, "1"},
      {"S IN (SELECT C FROM T UNION ALL VALUES '12.0')", nullptr, "1"},
      {"B NOT IN (SELECT C FROM T EXCEPT SELECT H FROM T)", nullptr, "1"},
      // A DECIMAL that is no stored column beside a list of values compares with each by value, as a
      // column does: a scalar subquery (of an aggregate, in a HAVING too), a derived table's column of one.
      {"(SELECT X.D FROM T X) IN (1.1, 5)", nullptr, "1"},
      {"(SELECT X.D FROM T X) NOT IN (1.1, 5)", nullptr, "0"},
      {"(SELECT X.D FROM T X) IN ('1.10', '5')", nullptr, "1"},
      {"(SELECT X.D FROM T X) IN (I, 1.1)", nullptr, "1"},
      {"(SELECT MAX(X.Q) FROM T X) IN (0.05, 7)", nullptr, "1"},
      {"(SELECT SUM(X.E) FROM T X) NOT IN ('2.2', 7)", nullptr, "0"},
      {"(SELECT X.D * 2 FROM T X) IN (2.2, 3)", nullptr, "1"},
      {"(SELECT Y.X FROM (SELECT (SELECT D FROM T) AS X FROM T) Y) IN (1.1, 5)", nullptr, "1"},
      {"(SELECT X.D FROM T X) IN (?, 5)", nullptr, "1", "T", "1.1"},
      // ... and beside a REAL or DOUBLE among the values every value compares as a double.
      {"(SELECT X.D FROM T X) IN (7, 1.1E0)", nullptr, "1"},
      {"V IN (20.2E0, 10.1)", nullptr, "2", "A"},
      {"V IN (20.2E0, '10.1', 5)", nullptr, "2", "A"},
      // A text beside a list holding a DECIMAL is read exactly for every value.
      {"C IN (5, 1000.0)", nullptr, "1"},
      {"H NOT IN (3, 3.30, 7)", nullptr, "0"},
      {"(SELECT X.H FROM T X) IN (3, 3.30, 7)", nullptr, "1"},
      // A text beside a list of texts and integers: each text of the list that is a number compares
      // with it by value, one that is none never equals it.
      {"C IN ('1000', 7)", nullptr, "1"},
      {"H IN ('3.3', 7)", nullptr, "1"},
      {"H NOT IN ('3.3', 7)", nullptr, "0"},
      {"H IN (H, 1)", nullptr, "1"},
      {"C IN ('abc', 1000)", nullptr, "1"},
      {"C IN ('abc', 7)", nullptr, "0"},
      {"C NOT IN ('3.3', '1000', 4)", nullptr, "0"},
      // A row in a list of rows: each position compares by its own values' types, whatever another
      // row of the list holds there (a fraction beside an integer).
      {"(N, N) IN ((1, 1), (2.0, 2))", nullptr, "2", "A"},
      {"(N, N) IN ((1, 1), (2.5, 2))", nullptr, "1", "A"},
      {"(N, N) NOT IN ((1, 1), (2.5, 2))", nullptr, "2", "A"},
      {"(V, N) IN ((10.1, 1), (20.2, 2.0))", nullptr, "2", "A"},
      {"(N, V) IN ((1, 10.1), ('2.0', '20.2'))", nullptr, "2", "A"},
      {"(N * 1, N) IN ((1, '1'), (3, -0.01))", nullptr, "1", "A"},
      {"(W, N) IN ((10.1E0, 1), (20.2E0, 2.0))", nullptr, "2", "A"},
      {"((SELECT X.V FROM A X WHERE X.N = 1), N) IN ((10.1, 1), (5, 2))", nullptr, "1", "A"},
      {"(N, N) IN ((1, 1), (2, 'x'))", nullptr, "22018", "A"},
      // Beside a number the bounds of a BETWEEN are numbers, whatever the other bound is.
      {"D + E BETWEEN H AND '3.30'", nullptr, "1"},
      {"D BETWEEN (SELECT CAST('11e-1' AS CHAR(6)) FROM T) AND '2'", nullptr, "1"},
      {"D NOT BETWEEN (SELECT CAST('11e-1' AS CHAR(6)) FROM T) AND '2'", nullptr, "0"},
      {"(SELECT X.D FROM T X) BETWEEN (SELECT CAST('11e-1' AS CHAR(6)) FROM T) AND '1.1'", nullptr, "1"},
      {"COALESCE(?, I) = 600", nullptr, "1", "T", "600"},
      {"COALESCE(I, ?) = 600", nullptr, "1", "T", "600"},
      {"COALESCE(?, I) = 600", nullptr, "1", "T", "600.5"},  // the INTEGER the marker takes: 600
      {"CASE WHEN I > 0 THEN ? ELSE I END = 600", nullptr, "1", "T", "600"},
      {"CASE WHEN I < 0 THEN I ELSE ? END = 600", nullptr, "1", "T", "600"},
      {"COALESCE(?, D) = 1.1", nullptr, "1", "T", "1.100"},
      {"I * 2 > ?", nullptr, "1", "T", "1000"},
      {"I * 2 > ?", nullptr, "22018", "T", "many"},
      // ... compared with an integer exactly, whatever its digits.
      {"I < ?", nullptr, "1", "T", "600.0000000000000000001"},
      {"I = ?", nullptr, "0", "T", "600.0000000000000000001"},
      {"I > ?", nullptr, "1", "T", "599.9999999999999999999"},
      {"B * 1 >= ?", nullptr, "0", "T", "9000000000.0000000001"},
      {"-I < ?", nullptr, "0", "T", "-600.5"},
      {"I BETWEEN ? AND 600", nullptr, "1", "T", "599.0000000000000000001"},
      {"H < S", nullptr, "1"},
      {"SUM(V) > '30'", nullptr, "1", "A"},
      {"M2 > '1000'", nullptr, "1", "TV"},
      {"SD = '3.3'", nullptr, "1", "TV"},
      {"HR = '10'", nullptr, "1", "TV"},
      // A graphic string beside a number is read as a number as a character string is: compared as
      // texts '33' < '100' and '9' < '32' would not hold.
      {"GV || GV < 100", nullptr, "1", "GR"},
      {"GV || GV IN (33, 1)", nullptr, "1", "GR"},
      {"9 < GV || 2", nullptr, "1", "GR"},
      {"GV = 3.0", nullptr, "1", "GR"},
      {"GV || 'x' > 1", nullptr, "22018", "GR"},
      {"GC || GC = 44", nullptr, "22018", "GR"},
      {"AB = '400'", nullptr, "1", "TV"},
      {"SD + 1 = 4.3", nullptr, "1", "TV"},
      // Beside a DOUBLE or REAL expression, the text is the double its digits name: 0.3 is not
      // 0.29999999999999999 and no text. Counts from Python's float.
      {"FF * 1 <= '0.3'", nullptr, "1", "FD"},
      {"FF / 1 < '0.7'", nullptr, "1", "FD"},
      {"FF * 1 <= '1.1'", nullptr, "1", "FD"},
      {"FF * 1 = '0.2'", nullptr, "1", "FD"},
      {"FF * 1 <> '0.2'", nullptr, "2", "FD"},
      {"FF + 0 > '4.35'", nullptr, "1", "FD"},
      {"FF - 0 >= ' 11E-1'", nullptr, "2", "FD"},
      {"FF * 1 > '0.19999999999999998'", nullptr, "3", "FD"},
      {"SQRT(FF) > '1.1'", nullptr, "2", "FD"},
      {"FR * 1 > '0.3'", nullptr, "1", "FD"},
      {"FF * 1 BETWEEN '0.1' AND '2.2'", nullptr, "2", "FD"},
      {"FF * 1 IN ('0.2', '2.2', '1200')", nullptr, "2", "FD"},
      {"CASE WHEN FF * 1 < '0.3' THEN 1 ELSE 0 END = 1", nullptr, "1", "FD"},
      {"CASE FF * 1 WHEN '0.2' THEN 1 ELSE 0 END = 1", nullptr, "1", "FD"},
      {"(SELECT MAX(FF) FROM FD) > '0.3'", nullptr, "1", "FD"},
      {"SUM(FF) > '1202.1'", nullptr, "1", "FD"},
      {"MIN(FF) * 1 < '0.3'", nullptr, "1", "FD"},
      {"FH < '0.3'", nullptr, "1", "FV"},
      {"FH * 1 >= '1.0'", nullptr, "2", "FV"},
      // The smallest BIGINT beside an integer expression is that integer.
      {"BB + 0 > -9223372036854775808", nullptr, "1", "BI"},
      {"BB + 0 <= -9223372036854775808", nullptr, "1", "BI"},
      {"BB + 0 = -9223372036854775808", nullptr, "1", "BI"},
      {"BJ + 0 > -9223372036854775808", nullptr, "2", "BI"},
      {"ABS(BJ) > -9223372036854775808", nullptr, "2", "BI"},
      {"CASE WHEN BB * 1 = -9223372036854775808 THEN 1 ELSE 0 END = 1", nullptr, "1", "BI"},
      {"COALESCE(BB + 0, 0) = -9223372036854775808", nullptr, "1", "BI"},
      {"BB * 1 BETWEEN -9223372036854775808 AND 0", nullptr, "1", "BI"},
      {"BB + 0 IN (-9223372036854775808, 5)", nullptr, "2", "BI"},
      {"BB IN (-9223372036854775808, 5)", nullptr, "2", "BI"},
      {"BB = -9223372036854775808", nullptr, "1", "BI"},
      // A character string is no operand of arithmetic, whether or not its text is a number.
      {"C - 1 = 999", nullptr, "42819"},
      {"H * 2 = 6.6", nullptr, "42819"},
      {"C + I = 1600", nullptr, "42819"},
      {"'10' - '3' = 7", nullptr, "42819"},
      {"-C < 0", nullptr, "42819"},
      {"'2024-03-01' - '2024-01-01' = 0", nullptr, "42819"},
      {"(C || 'x') + 1 > 0", nullptr, "42819"},
      // An integer beside a constant or a text of more digits than a double holds compares exactly.
      {"I * 1 > 599.9999999999999999999", nullptr, "1"},
      {"I - 1 < 598.9999999999999999999", nullptr, "0"},
      {"B * 1000000 < 9000000000000000.5", nullptr, "1"},
      {"B < 9000000000.00000000001", nullptr, "1"},
      {"B = 9000000000.0000000001", nullptr, "0"},
      {"I * 1 > '599.9999999999999999999'", nullptr, "1"},
      {"I * 1 = '600.0000000000000000001'", nullptr, "0"},
      {longFraction.c_str(), nullptr, "1"},
      // A number text beyond every numeric type, whatever it is compared with.
      {"I * 2 > '1e400'", nullptr, "22003"},
      {"F * 1 < '1e400'", nullptr, "22003"},
      {"D + 0 > '1e400'", nullptr, "22003"},
      {"D + 0 < '1e999999999999999999999'", nullptr, "22003"},
      {"D < TRIM(' 1e400 ')", nullptr, "22003"},
      {"D * 2 > REPLACE(C, '1000', '-1.8e308')", nullptr, "22003"},
      {"Q IN (C || 'e400', 7)", nullptr, "22003"},
      {"D IN (SELECT C || 'e400' FROM T)", nullptr, "22003"},
      {"D < ?", nullptr, "22003", "T", "1e400"},
      {"D + 1 < ?", nullptr, "22003", "T", "-1e400"},
      // One below every type's smallest magnitude is compared by value beside an integer or a DECIMAL
      // (Decimal('1e-400') > 0), and beside a DOUBLE is the double nearest it, 0.
      {"I * 0 < '1e-400'", nullptr, "1"},
      {"I * 0 = '1e-400'", nullptr, "0"},
      {"I - I > '-1e-400'", nullptr, "1"},
      {"D - D < '1e-400'", nullptr, "1"},
      {"I * 0 < C || 'e-400'", nullptr, "1"},
      {"D * 0 < C || 'e-400'", nullptr, "1"},
      {"D * 0 > '-' || C || 'e-400'", nullptr, "1"},
      {"I * 0 IN (SELECT C || 'e-400' FROM T)", nullptr, "0"},
      {"I * 0 < ?", nullptr, "1", "T", "1e-400"},
      {"D * 0 > ?", nullptr, "1", "T", "-1e-400"},
      {"F * 1 = ?", nullptr, "1", "T", "1.0000000000000000000001e-1"},
      {"F * 0 = '1e-400'", nullptr, "1"},
      {"F * 0 = C || 'e-400'", nullptr, "1"},
      {longWhole.c_str(), nullptr, "22003"},
      // A floating-point constant beyond the doubles is refused wherever it stands, as a column refuses
      // it; one that rounds to the largest or the smallest double is that double (Python's float()), one
      // too small for any is 0, as a column stores it.
      {"F * 0 + 2E308", "DOUBLE", "22003"},
      {"-2E308", "DOUBLE", "22003"},
      {"1E309 * 0", "DOUBLE", "22003"},
      {"CAST(2E308 AS DOUBLE)", "DOUBLE", "22003"},
      {"F < 2E308", nullptr, "22003"},
      {"F IN (1E400, 0.1)", nullptr, "22003"},
      {"CASE WHEN F > 0 THEN -1.7976931348623159E308 END < 0", nullptr, "22003"},
      {"F * 0 + 1.7976931348623157E308 = 1.7976931348623157E308", nullptr, "1"},
      {"F * 0 + 1.7976931348623158079E308 = 1.7976931348623157E308", nullptr, "1"},
      {"-1.7976931348623158E308 < -1.7976931348623156E308", nullptr, "1"},
      {"F * 0 + 4.9E-324 > 0", nullptr, "1"},
      {"F * 0 + 2.4703282292062328E-324 = 4.9E-324", nullptr, "1"},
      {"F * 0 + 2.4703282292062327E-324 = 0", nullptr, "1"},
      // Digits the store alone reads a unit off the nearest double (Python's float() of the same text).
      {"6.14706847765558E271 = CAST('6.14706847765558E271' AS DOUBLE)", nullptr, "1"},
      {"F * 0 + 8.218413613086447E-171 = CAST('8.218413613086447e-171' AS DOUBLE)", nullptr, "1"},
      {"F * 0 + 9.742370509530022E-293 = CAST('9.742370509530022E-293' AS DOUBLE)", nullptr, "1"},
      {"CAST(6.14706847765558E271 AS VARCHAR(30))", "VARCHAR(30)", "6.14706847765558e+271"},
      {"F * 0 + 7.230309892018021E-304 = CAST('7.230309892018021E-304' AS DOUBLE)", nullptr, "1"},
      {"CAST(-5.467309363080031E-306 AS VARCHAR(30))", "VARCHAR(30)", "-5.467309363080031e-306"},
      {"F * 0 + 1E-400 = 0", nullptr, "1"},
      {"F * 0 - 1E-400 = 0", nullptr, "1"},
      {"4.9E-324 / 2 = 0", nullptr, "1"},
      // A REAL or DOUBLE read as a character string (a function of strings, LIKE on either side) is the
      // text it is shown as: Python's repr of the double (a REAL: of its single's shortest digits), the
      // plain form where it is the shorter, never SQLite's 15 digits.
      {"LENGTH(TH)", "INTEGER", "18", "DS"},
      {"LENGTH(LG)", "INTEGER", "18", "DS"},
      {"LENGTH(BG)", "INTEGER", "5", "DS"},
      {"LENGTH(TN)", "INTEGER", "6", "DS"},
      {"LENGTH(HU)", "INTEGER", "3", "DS"},
      {"LENGTH(RQ)", "INTEGER", "5", "DS"},
      {"LENGTH(RM)", "INTEGER", "5", "DS"},
      {"LENGTH(-TH)", "INTEGER", "19", "DS"},
      {"LENGTH(RQ * 1)", "INTEGER", "15", "DS"},
      {"LENGTH(VT)", "INTEGER", "18", "DV"},
      {"LENGTH(VR)", "INTEGER", "5", "DV"},
      {"SUBSTR(RQ, 1, 3)", "VARCHAR(3)", "1e+", "DS"},
      {"SUBSTR(LG, 1, 3)", "VARCHAR(3)", "123", "DS"},
      {"SUBSTR(VR, 1, 3)", "VARCHAR(3)", "1e+", "DV"},
      {"UPPER(BG)", "VARCHAR(24)", "1E+21", "DS"},
      {"LOWER(VB)", "VARCHAR(24)", "1e+21", "DV"},
      {"REPLACE(TH, '3', '6')", "VARCHAR(24)", "0.6666666666666666", "DS"},
      {"TRIM(TN)", "VARCHAR(24)", "5e-324", "DS"},
      {"TRIM(HU, '0')", "VARCHAR(24)", "1", "DS"},
      {"RTRIM(RM, '7')", "VARCHAR(15)", "1e-0", "DS"},
      {"TH LIKE '0.3333333333333333'", nullptr, "1", "DS"},
      {"'0.3333333333333333' LIKE TH", nullptr, "1", "DS"},
      {"LG LIKE '12345678901234568_'", nullptr, "1", "DS"},
      {"BG LIKE '1e+21'", nullptr, "1", "DS"},
      {"TN NOT LIKE '5e-324'", nullptr, "0", "DS"},
      {"HU LIKE HU", nullptr, "1", "DS"},
      {"RQ LIKE '1e+15'", nullptr, "1", "DS"},
      {"RM LIKE '1e-07'", nullptr, "1", "DS"},
      {"TH * 3 LIKE '1'", nullptr, "1", "DS"},
      {"VT LIKE '0.3333333333333333'", nullptr, "1", "DV"},
      {"VR LIKE '1e+15'", nullptr, "1", "DV"},
  };
  for (const OperatorCase& c : cases) {
    const std::string e = c.expression, from = c.from, expected = c.expected;
    const bool aggregate = isAggregate(e);
    const std::string copy = "CREATE TABLE W (" + sourceColumns().at(from) + ", X " + (c.type ? c.type : "INTEGER") + ")";
    const std::string copyRows = "INSERT INTO W SELECT " + from + ".*, NULL FROM " + from;
    std::map<std::string, std::vector<std::string>> places;
    if (c.type) {
      const std::string compared = expected == "<null>" ? " IS NULL" : isSqlstate(expected) ? " = 0" : " = " + constantOf(c);
      places["select list"] = {"SELECT " + e + " FROM " + from};
      places["where"] = {aggregate ? "SELECT MIN(1) FROM " + from + " HAVING " + e + compared
                                   : "SELECT COUNT(*) FROM " + from + " WHERE (" + e + ")" + compared};
      places["insert select"] = {copy, "INSERT INTO W (X) SELECT " + e + " FROM " + from, "SELECT X FROM W"};
      places["update"] = {copy, copyRows,
                          aggregate ? "UPDATE W SET X = (SELECT " + e + " FROM " + from + ")" : "UPDATE W SET X = " + e,
                          "SELECT X FROM W"};
      if (!c.parameter) places["view"] = {"CREATE VIEW V AS SELECT " + e + " AS X FROM " + from, "SELECT X FROM V"};
    } else {
      places["select list"] = {aggregate ? "SELECT CASE WHEN " + e + " THEN 1 ELSE 0 END FROM " + from
                                         : "SELECT COUNT(CASE WHEN " + e + " THEN 1 END) FROM " + from};
      places["where"] = {aggregate ? "SELECT COUNT(*) FROM (SELECT MIN(1) AS ONE FROM " + from + " HAVING " + e + ") AS Q"
                                   : "SELECT COUNT(*) FROM " + from + " WHERE " + e};
      places["insert select"] = {copy, "INSERT INTO W (X) SELECT " + (aggregate ? "MIN(1) FROM " + from + " HAVING " : "1 FROM " + from + " WHERE ") + e,
                                 "SELECT COUNT(*) FROM W"};
      places["update"] = {copy, aggregate ? "INSERT INTO W (X) VALUES (0)" : copyRows,
                          aggregate ? "UPDATE W SET X = 1 WHERE EXISTS (SELECT MIN(1) FROM " + from + " HAVING " + e + ")"
                                    : "UPDATE W SET X = 1 WHERE " + e,
                          "SELECT COUNT(*) FROM W WHERE X = 1"};
      // DELETE removes the rows it holds for, no others.
      if (!aggregate) {
        places["delete"] = {copy, copyRows, "DELETE FROM W WHERE " + e,
                            "SELECT (SELECT COUNT(*) FROM " + from + ") - COUNT(*) FROM W"};
      }
      if (!c.parameter) {
        places["view"] = {"CREATE VIEW V AS SELECT " + std::string(aggregate ? "MIN(1) AS X FROM " + from + " HAVING " : "1 AS X FROM " + from + " WHERE ") + e,
                          "SELECT COUNT(*) FROM V"};
      }
    }
    for (const auto& [place, statements] : places) {
      // A value compared in a WHERE finds its one row; a failure fails there too.
      const std::string wanted = c.type && place == "where" && !isSqlstate(expected) ? "1" : expected;
      EXPECT_EQ(outcome(statements, c.parameter), wanted) << e << " in the " << place;
      outcome({"DROP TABLE W"});
      outcome({"DROP VIEW V"});
    }
    if (c.type && !c.parameter && !isSqlstate(expected)) {
      // The view's column is catalogued in the result's type, and compares by its value.
      outcome({"CREATE VIEW V AS SELECT " + e + " AS X FROM " + from});
      EXPECT_EQ(viewColumnType(), c.type) << e;
      const std::string compared = expected == "<null>" ? " IS NULL" : " = " + constantOf(c);
      EXPECT_EQ(outcome({"SELECT COUNT(*) FROM V WHERE X" + compared}), "1") << e << " compared through the view";
      outcome({"DROP VIEW V"});
    }
  }
}

// Exact results sort, group, are DISTINCT and join by value, not by their text or a double.
TEST_F(ExpressionTypesTest, DecimalResultsOrderGroupAndJoinByValue) {
  run("CREATE TABLE O (D DECIMAL(5,3), E DECIMAL(5,1))");
  for (const char* values : {"9.000, 0.0", "10.000, 0.0", "-2.500, 0.0", "1.100, 2.2", "2.200, 1.1"}) {
    run(std::string("INSERT INTO O VALUES (") + values + ")");
  }
  EXPECT_EQ(run("SELECT D + E FROM O ORDER BY D + E"), (Rows{{"-2.500"}, {"3.300"}, {"3.300"}, {"9.000"}, {"10.000"}}));
  EXPECT_EQ(run("SELECT DISTINCT D + E AS X FROM O ORDER BY X DESC"), (Rows{{"10.000"}, {"9.000"}, {"3.300"}, {"-2.500"}}));
  EXPECT_EQ(run("SELECT D + E, COUNT(*) FROM O GROUP BY D + E HAVING COUNT(*) > 1"), (Rows{{"3.300", "2"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM O JOIN T ON O.D + O.E = T.H"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM O JOIN T ON O.D * 2 > '19'"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT MAX(D * 2) FROM O"), (Rows{{"20.000"}}));

  // Columns of two tables, of other scales or an integer type, are equal by value however the join is
  // planned (an automatic index, the table's own index). Counts by Python's Decimal equality.
  run("CREATE TABLE J1 (K INTEGER, A DECIMAL(19,2), I INTEGER)");
  run("CREATE TABLE J2 (K INTEGER, B DECIMAL(9,1), J INTEGER, BI BIGINT, C DECIMAL(20,1))");
  run("INSERT INTO J1 VALUES (1, 5.00, 5), (2, 7.50, 9), (3, 9007199254740993.00, 0)");
  run("INSERT INTO J2 VALUES (1, 5.0, 5, 5, 9007199254740993.0), (2, 7.5, 9, 9007199254740993, 9007199254740992.0)");
  const struct {
    const char* query;
    const char* count;
  } joins[] = {
      {"SELECT COUNT(*) FROM J1 JOIN J2 ON J1.A = J2.B", "2"},
      {"SELECT COUNT(*) FROM J1, J2 WHERE J1.A = J2.B", "2"},
      {"SELECT COUNT(*) FROM J1 LEFT JOIN J2 ON J1.A = J2.B WHERE J2.K IS NOT NULL", "2"},
      {"SELECT COUNT(*) FROM J1 JOIN J2 ON J1.K = J2.K AND J1.A = J2.B", "2"},
      {"SELECT COUNT(*) FROM J1 JOIN J2 ON J1.A = J2.J", "1"},
      {"SELECT COUNT(*) FROM J1 JOIN J2 ON J1.I = J2.B", "1"},
      {"SELECT COUNT(*) FROM J1 JOIN J2 ON J1.A = J2.BI", "2"},
      {"SELECT COUNT(*) FROM J1 JOIN J2 ON J1.A = J2.B + 0", "2"},
      {"SELECT COUNT(*) FROM J1 JOIN J2 ON J1.A + 0 = J2.B", "2"},
      {"SELECT COUNT(*) FROM J1 JOIN J2 ON J1.A = J2.C", "1"},
      {"SELECT COUNT(*) FROM J2 JOIN J1 ON J2.BI = J1.A", "2"},
  };
  for (const auto& j : joins) EXPECT_EQ(outcome({j.query}), j.count) << j.query;
  run("CREATE INDEX J2B ON J2 (B)");
  for (const auto& j : joins) EXPECT_EQ(outcome({j.query}), j.count) << j.query << " with an index";
}

// The columns of a compound query have the parts' common type (a DECIMAL of enough digits beside
// integers, a DOUBLE beside a REAL or DOUBLE): each part's value is converted to it, so that UNION,
// EXCEPT and INTERSECT, ORDER BY, conditions, groups, aggregates and stored values go by value. CASE and
// COALESCE of a DECIMAL and a DOUBLE are DOUBLE values. Expected values from Python's decimal.
TEST_F(ExpressionTypesTest, CompoundAndCommonTypeValuesCompareByValue) {
  run("CREATE TABLE U1 (A DECIMAL(5,1), I INTEGER)");
  run("INSERT INTO U1 VALUES (1.0, 1), (2.5, 2), (10.0, 10), (-1.0, -1)");
  run("CREATE TABLE U2 (F DOUBLE, B BIGINT)");
  run("INSERT INTO U2 VALUES (11.5, 100), (-3.5, -100)");
  run("CREATE TABLE UD (D DECIMAL(5,1), F DOUBLE)");
  run("INSERT INTO UD VALUES (3.0, 3), (0.5, 0.5)");
  run("CREATE TABLE CM (ID INTEGER, D DECIMAL(5,1), F DOUBLE)");
  run("INSERT INTO CM VALUES (1, 10.0, 100), (2, NULL, 100), (3, 2.5, 3)");
  const Rows byValue{{"-1.0"}, {"1.0"}, {"2.0"}, {"2.5"}, {"10.0"}};
  EXPECT_EQ(run("SELECT A FROM U1 UNION SELECT I FROM U1 ORDER BY 1"), byValue);
  EXPECT_EQ(run("SELECT A FROM U1 UNION SELECT I FROM U1 ORDER BY A"), byValue);
  EXPECT_EQ(run("SELECT U1.A FROM U1 UNION SELECT I FROM U1 ORDER BY A DESC"),
            (Rows{{"10.0"}, {"2.5"}, {"2.0"}, {"1.0"}, {"-1.0"}}));
  EXPECT_EQ(run("SELECT I FROM U1 UNION SELECT A FROM U1 ORDER BY I"), byValue);
  EXPECT_EQ(run("SELECT A AS X FROM U1 UNION SELECT I + 0 FROM U1 ORDER BY X"), byValue);
  EXPECT_EQ(run("SELECT A FROM U1 EXCEPT SELECT I FROM U1"), (Rows{{"2.5"}}));
  EXPECT_EQ(run("SELECT A FROM U1 INTERSECT SELECT I FROM U1 ORDER BY 1"), (Rows{{"-1.0"}, {"1.0"}, {"10.0"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM (SELECT A FROM U1 UNION ALL SELECT I FROM U1) AS Q"), (Rows{{"8"}}));
  EXPECT_EQ(run("SELECT D FROM UD UNION SELECT F FROM UD ORDER BY 1"), (Rows{{"0.5"}, {"3.0"}}));
  const struct {
    const char* query;
    const char* expected;
  } cases[] = {
      // A DECIMAL(5,1) with a BIGINT is a DECIMAL(20,1), with a DOUBLE a DOUBLE.
      {"SELECT MAX(X) FROM (SELECT A AS X FROM U1 UNION ALL SELECT B FROM U2) AS Q", "100.0"},
      {"SELECT MAX(A) FROM (SELECT A FROM U1 UNION ALL SELECT B FROM U2) AS Q", "100.0"},
      {"SELECT MIN(A) FROM (SELECT A FROM U1 UNION ALL SELECT B FROM U2) AS Q", "-100.0"},
      {"SELECT MAX(X) FROM (SELECT A AS X FROM U1 UNION ALL SELECT F FROM U2) AS Q", "11.5"},
      {"SELECT COUNT(*) FROM (SELECT A AS X FROM U1 UNION ALL SELECT B FROM U2) AS Q WHERE X > 5", "2"},
      {"SELECT SUM(X) FROM (SELECT A AS X FROM U1 UNION ALL SELECT B FROM U2) AS Q", "12.5"},
      {"SELECT COUNT(*) FROM (SELECT X FROM (SELECT A AS X FROM U1 UNION ALL SELECT I FROM U1) AS Q GROUP BY X) AS G",
       "5"},
      {"SELECT COUNT(DISTINCT X) FROM (SELECT A AS X FROM U1 UNION ALL SELECT I FROM U1) AS Q", "5"},
      {"SELECT COUNT(*) FROM (SELECT D FROM UD UNION SELECT F FROM UD) AS Q", "2"},
      // A bracketed DECIMAL constant is brought to the column's scale as the constant itself is.
      {"SELECT COUNT(*) FROM (SELECT A FROM U1 UNION SELECT (2.50) FROM U1) AS Q", "4"},
      {"SELECT COUNT(*) FROM (SELECT A FROM U1 EXCEPT SELECT ((2.5)) FROM U1) AS Q", "3"},
      {"SELECT COUNT(DISTINCT X) FROM (SELECT A AS X FROM U1 UNION ALL SELECT (-1.00) FROM U1) AS Q", "4"},
      {"SELECT COUNT(*) FROM (SELECT X FROM (VALUES ((0.10)), (0.2)) Q (X) UNION SELECT 0.1 FROM U1) AS R", "2"},
      {"VALUES ((1.50)), (2)", "1.50"},
      // CASE and COALESCE of a DECIMAL and a DOUBLE compare, order and aggregate as DOUBLE values.
      {"SELECT COUNT(*) FROM CM WHERE COALESCE(D, F) > 50", "1"},
      {"SELECT COUNT(*) FROM CM WHERE VALUE(D, F) > 50", "1"},
      {"SELECT COUNT(*) FROM CM WHERE CASE WHEN D IS NULL THEN F ELSE D END > 50", "1"},
      {"SELECT MAX(COALESCE(D, F)) FROM CM", "100"},
      {"SELECT ID FROM CM ORDER BY COALESCE(D, F) DESC", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome({c.query}), c.expected) << c.query;
  EXPECT_EQ(run("SELECT ID FROM CM ORDER BY COALESCE(D, F)"), (Rows{{"3"}, {"1"}, {"2"}}));

  // Through views, whose columns the catalog types so.
  run("CREATE VIEW UV AS SELECT A AS X FROM U1 UNION ALL SELECT B FROM U2");
  run("CREATE VIEW CV AS SELECT ID, COALESCE(D, F) AS X FROM CM");
  EXPECT_EQ(run("SELECT TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = 'UV' AND COLNAME = 'X'"),
            (Rows{{"DECIMAL", "20", "1"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM UV WHERE X > 5"), (Rows{{"2"}}));
  EXPECT_EQ(run("SELECT MAX(X) FROM UV"), (Rows{{"100.0"}}));
  EXPECT_EQ(run("SELECT COUNT(*) FROM CV WHERE X > 50"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT ID FROM CV ORDER BY X"), (Rows{{"3"}, {"1"}, {"2"}}));

  // Stored values: one row per value, in the column's scale; no duplicate key.
  run("CREATE TABLE UI (X DECIMAL(6,2))");
  run("INSERT INTO UI SELECT A FROM U1 UNION SELECT I FROM U1");
  EXPECT_EQ(run("SELECT X FROM UI ORDER BY X"), (Rows{{"-1.00"}, {"1.00"}, {"2.00"}, {"2.50"}, {"10.00"}}));
  run("CREATE TABLE UK (X DECIMAL(6,2) NOT NULL PRIMARY KEY)");
  EXPECT_EQ(outcome({"INSERT INTO UK SELECT A FROM U1 UNION SELECT I FROM U1", "SELECT COUNT(*) FROM UK"}), "5");

  // Texts beside the DECIMAL values of a subquery are read as numbers, as beside its integers.
  run("CREATE TABLE IV (V VARCHAR(10), N INTEGER)");
  run("INSERT INTO IV VALUES ('1.1', 1), (' 11e-1 ', 2), ('1.2', 3)");
  run("CREATE TABLE ID (D DECIMAL(5,3), I INTEGER)");
  run("INSERT INTO ID VALUES (1.100, 1)");
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM IV WHERE V IN (SELECT D FROM ID)"}), "2");
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM IV WHERE V NOT IN (SELECT D FROM ID)"}), "1");
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM IV WHERE N IN (SELECT D - 0.1 FROM ID)"}), "1");
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM ID WHERE ? IN (SELECT D FROM ID)"}, "1.10"), "1");
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM ID WHERE ? IN (SELECT D FROM ID)"}, "1.101"), "0");
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM IV WHERE V IN (SELECT I FROM ID)"}), "0");

  // A character string part beside numbers is read as a number of the column's type, as an argument
  // of COALESCE is: cut to its scale, 22018 when it is no number, 22003 beyond the type.
  run("CREATE TABLE UT (D DECIMAL(5,2), N VARCHAR(8), K INTEGER)");
  run("INSERT INTO UT VALUES (1.25, 'b', 1), (2.50, ' 2.5 ', 2), (NULL, '100000', 3)");
  const struct {
    const char* query;
    const char* expected;  // the first column of the last row, or the SQLSTATE
  } texts[] = {
      {"SELECT D FROM UT WHERE K = 1 UNION SELECT N FROM UT WHERE K = 1", "22018"},
      {"SELECT N FROM UT WHERE K = 1 UNION ALL SELECT D FROM UT WHERE K = 1", "22018"},
      {"SELECT D FROM UT WHERE K = 1 UNION ALL VALUES 'abc'", "22018"},
      {"SELECT N FROM UT WHERE K = 3 UNION SELECT D FROM UT WHERE K = 1", "22003"},
      {"SELECT COUNT(*) FROM (SELECT D FROM UT WHERE K = 2 UNION SELECT N FROM UT WHERE K = 2) Q", "1"},
      {"SELECT MAX(X) FROM (SELECT D AS X FROM UT UNION ALL VALUES '3.125') Q", "3.12"},
      {"SELECT D FROM UT WHERE K = 2 EXCEPT SELECT N FROM UT WHERE K = 2", "<none>"},
      {"SELECT K FROM UT WHERE K = 1 UNION ALL SELECT N FROM UT WHERE K = 2 ORDER BY 1 DESC", "2"},
      {"VALUES '2', 1.50", "2.00"},
      {"SELECT MAX(C) FROM (VALUES 1, ' 12 ') Q (C)", "12"},
      {"VALUES 1, 'x'", "22018"},
      // Texts beside texts stay texts.
      {"SELECT N FROM UT WHERE K = 1 UNION VALUES 'abc' ORDER BY 1 DESC", "b"},
  };
  for (const auto& c : texts) EXPECT_EQ(outcome({c.query}), c.expected) << c.query;
  run("CREATE VIEW UTV AS SELECT D FROM UT WHERE K = 2 UNION SELECT N FROM UT WHERE K = 2");
  EXPECT_EQ(run("SELECT TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = 'UTV'"),
            (Rows{{"DECIMAL", "5", "2"}}));
  EXPECT_EQ(run("SELECT D FROM UTV"), (Rows{{"2.50"}}));
}

// INTERSECT is done before UNION and EXCEPT, and a parenthesised query is a part like any other.
// An integer among doubles (the results of a CASE, the arguments of COALESCE, VALUE, IFNULL and the
// scalar MIN and MAX, a column of a UNION) is the double nearest its value, as the DOUBLE result type
// says: a BIGINT no double holds (2^63 - 1, 2^53 + 1) kept exact would equal neither itself nor the
// same value stored in a DOUBLE column. The expected doubles are Python's float(int).
TEST_F(ExpressionTypesTest, AnIntegerAmongDoublesIsTheDoubleNearestIt) {
  run("CREATE TABLE BS (ID INTEGER, A BIGINT, S SMALLINT, F DOUBLE, R REAL)");
  run("INSERT INTO BS (ID, A) VALUES (1, 9223372036854775807), (2, -9223372036854775807), "
      "(3, -9223372036854775808), (4, 9007199254740993), (5, 2)");
  run("UPDATE BS SET F = A, R = A, S = ID");
  run("INSERT INTO BS (ID, S, F) VALUES (6, 6, 0.5)");
  run("CREATE VIEW VBS AS SELECT ID, COALESCE(A, F) AS CF FROM BS");
  const struct {
    const char* query;
    const char* expected;
  } cases[] = {
      {"SELECT COUNT(*) FROM BS WHERE COALESCE(A, F) = A", "5"},
      {"SELECT COUNT(*) FROM BS WHERE COALESCE(A, F) = F", "6"},
      {"SELECT COUNT(*) FROM BS WHERE COALESCE(A, F) BETWEEN F AND F", "6"},
      {"SELECT COUNT(*) FROM BS WHERE VALUE(A, R) = A", "5"},
      {"SELECT COUNT(*) FROM BS WHERE IFNULL(A, F) = F", "6"},
      {"SELECT COUNT(*) FROM BS WHERE CASE WHEN A IS NULL THEN F ELSE A END = F", "6"},
      {"SELECT COUNT(*) FROM BS WHERE MAX(A, F) = F", "5"},
      {"SELECT COUNT(*) FROM BS WHERE MIN(F, A) = A", "5"},
      {"SELECT COUNT(*) FROM BS WHERE MAX(F, 9007199254740993) = 9007199254740992E0", "5"},
      {"SELECT COUNT(*) FROM BS WHERE COALESCE(S, F) = ID", "6"},
      // float(9007199254740993) == 9007199254740992.0; float(-(2**63 - 1)) == float(-2**63)
      {"SELECT COUNT(*) FROM BS WHERE COALESCE(A, F) = 9007199254740992E0", "1"},
      {"SELECT COUNT(*) FROM BS WHERE COALESCE(A, F) = -9223372036854775808E0", "2"},
      {"SELECT COUNT(*) FROM VBS WHERE CF = 9007199254740992E0", "1"},
      {"SELECT CAST(COALESCE(A, F) AS BIGINT) FROM BS WHERE ID = 4", "9007199254740992"},
      {"SELECT CAST(COALESCE(F, 9007199254740993) AS BIGINT) FROM BS WHERE ID = 4", "9007199254740992"},
      // 2^63, -2^63, 2^53, 2 and 0.5
      {"SELECT COUNT(DISTINCT COALESCE(A, F)) FROM BS", "5"},
      {"SELECT COUNT(*) FROM (SELECT COALESCE(A, F) AS Z FROM BS UNION SELECT F FROM BS) Q", "5"},
      {"SELECT COUNT(*) FROM (SELECT A FROM BS WHERE ID < 6 UNION SELECT F FROM BS) Q", "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome({c.query}), c.expected) << c.query;
  EXPECT_EQ(run("SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'VBS' AND COLNAME = 'CF'"), (Rows{{"DOUBLE"}}));
}

TEST_F(ExpressionTypesTest, IntersectBindsBeforeUnionAndExceptAndPartsMayBeParenthesised) {
  run("CREATE TABLE N1 (I INTEGER)");
  run("INSERT INTO N1 VALUES (1), (2)");
  run("CREATE TABLE PQ (K INTEGER, X DECIMAL(5,1))");
  run("INSERT INTO PQ VALUES (2, 2.5)");
  const std::string one = "SELECT I FROM N1 WHERE I = 1", two = "SELECT I FROM N1 WHERE I = 2";
  const Rows both{{"1"}, {"2"}};
  const struct {
    std::string query;
    Rows expected;
  } cases[] = {
      {one + " UNION " + two + " INTERSECT " + two + " ORDER BY 1", both},
      {one + " UNION (" + two + " INTERSECT " + two + ") ORDER BY 1", both},
      {"(" + one + " UNION " + two + ") INTERSECT " + two, {{"2"}}},
      {"SELECT I FROM N1 EXCEPT " + one + " INTERSECT " + two + " ORDER BY I", both},
      {two + " INTERSECT " + one + " UNION " + one, {{"1"}}},
      {one + " UNION ALL " + two + " INTERSECT " + two + " UNION ALL " + one + " INTERSECT " + two + " ORDER BY 1",
       {{"1"}, {"2"}}},
      {one + " UNION " + two + " INTERSECT " + two + " ORDER BY 1 DESC FETCH FIRST 1 ROWS ONLY", {{"2"}}},
      {one + " UNION (" + two + ") ORDER BY I DESC", {{"2"}, {"1"}}},
      {"(" + one + " UNION " + two + " INTERSECT " + two + ") ORDER BY 1", both},
      {"SELECT COUNT(*) FROM (" + one + " UNION " + two + " INTERSECT " + two + ") AS Q", {{"2"}}},
      {"SELECT COUNT(*) FROM N1 WHERE I IN (" + one + " EXCEPT " + two + " INTERSECT " + one + ")", {{"1"}}},
      // Each part brought to the compound's DECIMAL(12,1): 2 and 2.5.
      {"SELECT X FROM PQ UNION (SELECT K FROM PQ INTERSECT " + two + ") ORDER BY 1", {{"2.0"}, {"2.5"}}},
      {"SELECT X FROM PQ UNION SELECT K FROM PQ INTERSECT " + two + " ORDER BY 1", {{"2.0"}, {"2.5"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.query), c.expected) << c.query;
  run("CREATE TABLE NI (I INTEGER)");
  EXPECT_EQ(outcome({"INSERT INTO NI " + one + " UNION " + two + " INTERSECT " + two, "SELECT COUNT(*) FROM NI"}),
            "2");
  run("CREATE VIEW NV AS " + one + " UNION " + two + " INTERSECT " + two);
  EXPECT_EQ(run("SELECT I FROM NV ORDER BY I"), both);
}

// A scalar subquery gives its one row's value (of its column's type), NULL without rows, and is refused
// with 21000 when a second row is read: in a select list, a condition, a function's argument, SET,
// VALUES and a view, correlated or not; a row subquery of SET alike. EXISTS, IN and a derived table read
// all their rows.
TEST_F(ExpressionTypesTest, AScalarSubqueryOfMoreThanOneRowIsRefused) {
  run("CREATE TABLE SX (K INTEGER, D DECIMAL(5,2))");
  run("INSERT INTO SX VALUES (1, 1.50), (2, 2.25), (2, 3.00)");
  run("CREATE TABLE SE (K INTEGER, D DECIMAL(5,2))");
  run("CREATE TABLE SO (K INTEGER)");
  run("INSERT INTO SO VALUES (1), (2), (3)");
  run("CREATE VIEW SV AS SELECT K, (SELECT D FROM SX WHERE SX.K = SO.K) AS SD FROM SO");
  run("CREATE TABLE SP (P INTEGER)");
  run("INSERT INTO SP VALUES (4), (5)");
  const struct {
    std::vector<std::string> statements;
    const char* expected;
  } cases[] = {
      {{"SELECT (SELECT D FROM SX) FROM SO"}, "21000"},
      {{"SELECT (SELECT D FROM SX WHERE K = 1) FROM SO WHERE K = 1"}, "1.50"},
      {{"SELECT (SELECT D FROM SX WHERE K = 1) + 1 FROM SO WHERE K = 1"}, "2.50"},
      {{"SELECT (SELECT D FROM SE) FROM SO WHERE K = 1"}, "<null>"},
      {{"SELECT (SELECT MAX(D) FROM SX) FROM SO WHERE K = 1"}, "3.00"},
      {{"SELECT (SELECT COALESCE(MAX(D), 0) + 1 FROM SX WHERE SX.K = SO.K) FROM SO WHERE K = 2"}, "4.00"},
      {{"SELECT (SELECT MAX(D) FROM SX GROUP BY K) FROM SO WHERE K = 1"}, "21000"},
      {{"SELECT (SELECT MAX(D, 2) FROM SX) FROM SO WHERE K = 1"}, "21000"},
      // An aggregate of the query around it: of its rows, one value.
      {{"SELECT (SELECT MAX(SO.K) FROM SX WHERE SX.K = 1) FROM SO"}, "3"},
      {{"SELECT (SELECT MAX(SO.K) FROM SX) FROM SO"}, "21000"},
      {{"SELECT (SELECT COUNT(SO.K) FROM SX WHERE SX.K = 2) FROM SO"}, "21000"},
      {{"SELECT (SELECT MAX(SO.K) FROM SX WHERE SX.K = 9) FROM SO"}, "<null>"},
      {{"SELECT (SELECT MAX(SO.K) + 1 FROM SX AS Q WHERE Q.K = 1) FROM SO"}, "4"},
      // The same written without the table's name: no table of the subquery's FROM has the column.
      {{"SELECT (SELECT MAX(P) FROM SX WHERE SX.K = 1) FROM SP"}, "5"},
      {{"SELECT (SELECT MAX(P) FROM SX) FROM SP"}, "21000"},
      {{"SELECT (SELECT COUNT(P) + 1 FROM SX WHERE K = 2) FROM SP"}, "21000"},
      {{"SELECT (SELECT MAX(P + K) FROM SX) FROM SP WHERE P = 4"}, "6"},  // of its own rows
      // The exact average of integers or DECIMALs is an aggregate of the query around it as well: 4 and 5
      // average to 4 in INTEGER; 1.50, 2.25, 3.00 to 2.25 in DECIMAL(31,28), each group's apart.
      {{"SELECT (SELECT AVG(SP.P) FROM SX WHERE SX.K = 1) FROM SP"}, "4"},
      {{"SELECT (SELECT AVG(DISTINCT P) FROM SX WHERE SX.K = 1) FROM SP"}, "4"},
      {{"SELECT (SELECT AVG(SP.P) FROM SX) FROM SP"}, "21000"},
      {{"SELECT (SELECT AVG(Q.D) FROM SO WHERE SO.K = 1) FROM SX AS Q"}, "2.2500000000000000000000000000"},
      {{"SELECT (SELECT AVG(SX.D) FROM SO WHERE SO.K = 1) FROM SX GROUP BY K ORDER BY 1 DESC"},
       "2.6250000000000000000000000000"},
      {{"SELECT K FROM SX GROUP BY K HAVING (SELECT AVG(SX.D) FROM SO WHERE SO.K = 1) > 2"}, "2"},
      {{"SELECT (SELECT D FROM SX ORDER BY D DESC FETCH FIRST 1 ROW ONLY) FROM SO WHERE K = 1"}, "3.00"},
      {{"SELECT (SELECT D FROM SX WHERE K = 1 UNION SELECT D FROM SX WHERE K = 1) FROM SO WHERE K = 1"}, "1.50"},
      {{"SELECT (SELECT D FROM SX WHERE K = 1 UNION ALL SELECT D FROM SX WHERE K = 1) FROM SO WHERE K = 1"}, "21000"},
      {{"SELECT (VALUES 1, 2) FROM SO WHERE K = 1"}, "21000"},
      {{"SELECT ABS((SELECT D FROM SX)) FROM SO WHERE K = 1"}, "21000"},
      {{"SELECT ((SELECT D FROM SX)) FROM SO WHERE K = 1"}, "21000"},
      {{"SELECT REPLACE((SELECT CHAR(K) FROM SX), '1', 'x') FROM SO WHERE K = 1"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE ((SELECT K FROM SX) = 1)"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE K IN ((SELECT K FROM SX WHERE D > 2.5), 3)"}, "2"},
      // A query beside other elements of an IN list is one of its values.
      {{"SELECT COUNT(*) FROM SO WHERE K IN ((SELECT K FROM SX), 3)"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE 1 IN ((SELECT K FROM SX), 3)"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE K NOT IN (3, (SELECT K FROM SX))"}, "21000"},
      {{"SELECT CASE WHEN 1 IN ((SELECT K FROM SX), 3) THEN 'y' END FROM SO WHERE K = 1"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE (K, 1) IN (((SELECT K FROM SX), 1))"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE (K, 1) IN (((SELECT K FROM SX WHERE D < 2), 1), (3, 1))"}, "2"},
      {{"SELECT COUNT(*) FROM SO WHERE K IN (((SELECT K FROM SX) + 0))"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE K IN (((SELECT K FROM SX WHERE D < 2) + 1))"}, "1"},
      {{"SELECT COUNT(*) FROM SO WHERE K IN ((SELECT K FROM SE), 3)"}, "1"},
      {{"SELECT CASE WHEN K = 1 THEN (SELECT D FROM SX) END FROM SO WHERE K = 2"}, "<null>"},
      // Correlated: each row of the query around it reads its own.
      {{"SELECT (SELECT D FROM SX WHERE SX.K = SO.K) FROM SO WHERE K = 1"}, "1.50"},
      {{"SELECT (SELECT D FROM SX WHERE SX.K = SO.K) FROM SO WHERE K = 3"}, "<null>"},
      {{"SELECT (SELECT D FROM SX WHERE SX.K = SO.K) FROM SO WHERE K = 2"}, "21000"},
      {{"SELECT COUNT((SELECT D FROM SX WHERE SX.K = SO.K)) FROM SO"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE K <> 2 AND (SELECT D FROM SX WHERE SX.K = SO.K) IS NULL"}, "1"},
      // Conditions.
      {{"SELECT COUNT(*) FROM SO WHERE K = (SELECT K FROM SX)"}, "21000"},
      {{"SELECT COUNT(*) FROM SO WHERE K = (SELECT K FROM SX WHERE D > 2.5)"}, "1"},
      {{"SELECT COUNT(*) FROM SO WHERE K = (SELECT K FROM SE)"}, "0"},
      {{"SELECT COUNT(*) FROM SO WHERE (SELECT K FROM SX WHERE D > 2.5) = K"}, "1"},
      {{"SELECT COUNT(*) FROM SO WHERE K > 0 AND 1 < (SELECT K FROM SX)"}, "21000"},
      {{"SELECT COUNT(*) FROM SO GROUP BY K HAVING K = (SELECT K FROM SX)"}, "21000"},
      // Subqueries of several rows where the dialect takes them.
      {{"SELECT COUNT(*) FROM SO WHERE EXISTS (SELECT D FROM SX)"}, "3"},
      {{"SELECT COUNT(*) FROM SO WHERE K IN (SELECT K FROM SX)"}, "2"},
      {{"SELECT COUNT(*) FROM SO WHERE K NOT IN (SELECT K FROM SX)"}, "1"},
      {{"SELECT COUNT(*) FROM (SELECT D FROM SX) AS Q"}, "3"},
      // VALUES, SET and a view.
      {{"INSERT INTO SE VALUES (1, (SELECT D FROM SX))"}, "21000"},
      {{"INSERT INTO SE VALUES (1, (SELECT D FROM SX WHERE K = 1))", "SELECT D FROM SE"}, "1.50"},
      {{"INSERT INTO SE (K, D) SELECT K, (SELECT D FROM SX WHERE SX.K = SO.K) FROM SO"}, "21000"},
      {{"UPDATE SE SET D = (SELECT D FROM SX)"}, "21000"},
      {{"UPDATE SE SET D = (SELECT D FROM SX WHERE K = 2 AND D > 2.5)", "SELECT D FROM SE"}, "3.00"},
      {{"UPDATE SE SET D = (SELECT D FROM SX WHERE SX.K = SE.K)", "SELECT D FROM SE"}, "1.50"},
      {{"UPDATE SE SET D = (SELECT D FROM SX WHERE SX.K = SE.K + 1)"}, "21000"},
      {{"UPDATE SE SET D = (SELECT D FROM SX WHERE K = 3)", "SELECT COUNT(*) FROM SE WHERE D IS NULL"}, "1"},
      {{"UPDATE SE SET (K, D) = (SELECT K, D FROM SX WHERE K = 2)"}, "21000"},
      {{"UPDATE SE SET (K, D) = (SELECT K, D FROM SX WHERE K = 1)", "SELECT D FROM SE"}, "1.50"},
      {{"UPDATE SE SET (K, D) = (SELECT K, D FROM SX WHERE K = 3)", "SELECT COUNT(*) FROM SE WHERE K IS NULL"}, "1"},
      {{"SELECT SD FROM SV WHERE K = 1"}, "1.50"},
      {{"SELECT SD FROM SV WHERE K = 3"}, "<null>"},
      {{"SELECT SD FROM SV WHERE K = 2"}, "21000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.statements), c.expected) << c.statements.front();
  }
  // A refused statement changes nothing.
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM SE"}), "1");
}

// The rows of a VALUES statement give each column its common type, as the parts of a UNION ALL do.
TEST_F(ExpressionTypesTest, TheRowsOfValuesTakeTheirColumnsCommonType) {
  const struct {
    const char* statement;
    Rows expected;
  } cases[] = {
      {"VALUES 1.50, 2", {{"1.50"}, {"2.00"}}},
      {"VALUES (1, 2.5), (2.25, 3)", {{"1.00", "2.5"}, {"2.25", "3.0"}}},
      {"VALUES (1.50, 'a'), (-3, 'b')", {{"1.50", "a"}, {"-3.00", "b"}}},
      {"VALUES 7, 1.5 + 1", {{"7.0"}, {"2.5"}}},
      {"VALUES (1), (2)", {{"1"}, {"2"}}},
      // A scalar subquery first in a row, a constant after it: the '+' adds, no sign of a constant alone.
      {"VALUES (SELECT D FROM T) + 2.2", {{"3.300"}}},
      {"VALUES (SELECT D FROM T) - 2.2", {{"-1.100"}}},
      {"VALUES (SELECT I FROM T) + 2.2", {{"602.2"}}},
      {"VALUES ((SELECT D FROM T) + 2.2, -2.5)", {{"3.300", "-2.5"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.statement), c.expected) << c.statement;
  // A floating-point constant beyond the doubles is refused in a row as anywhere.
  EXPECT_EQ(outcome({"VALUES (1, 2E308)"}), "22003");
  EXPECT_EQ(outcome({"VALUES 1, -1E309"}), "22003");
}

// VALUES rows are a part of a compound query and a derived table like a SELECT: their values are
// brought to the column's common type with the other parts' (a DECIMAL(5,2) beside the INTEGER 2 is a
// DECIMAL(13,2): 2.00), and a derived table may name its columns. Expected values from Python's decimal.
TEST_F(ExpressionTypesTest, ValuesRowsArePartsOfCompoundsAndDerivedTables) {
  run("CREATE TABLE VD (D DECIMAL(5,2), I INTEGER)");
  run("INSERT INTO VD VALUES (1.25, 2)");
  run("CREATE TABLE VS (X DECIMAL(9,2))");
  const struct {
    const char* query;
    Rows expected;
  } cases[] = {
      {"SELECT D FROM VD UNION VALUES 2 ORDER BY 1", {{"1.25"}, {"2.00"}}},
      {"SELECT D FROM VD UNION ALL VALUES 2, 3.5 ORDER BY 1", {{"1.25"}, {"2.00"}, {"3.50"}}},
      {"SELECT D FROM VD UNION ALL VALUES (2), (3.5) ORDER BY 1 DESC", {{"3.50"}, {"2.00"}, {"1.25"}}},
      {"SELECT I FROM VD UNION VALUES 2.0 ORDER BY 1", {{"2.0"}}},
      {"VALUES 1.50 UNION VALUES 2 ORDER BY 1", {{"1.50"}, {"2.00"}}},
      {"VALUES 2 UNION ALL VALUES 1.50 ORDER BY 1", {{"1.50"}, {"2.00"}}},
      {"VALUES (1, 'a') UNION ALL VALUES (2, 'b'), (3.5, 'c') ORDER BY 1 DESC",
       {{"3.5", "c"}, {"2.0", "b"}, {"1.0", "a"}}},
      // 1, 2 and 2.0 as DECIMAL(12,1); 2.0 equals 2.
      {"VALUES 1, 2, 2.0 EXCEPT VALUES 2", {{"1.0"}}},
      // ORDER BY and FETCH FIRST after VALUES rows alone order and cut them, as after a compound.
      {"VALUES (3), (1), (2) ORDER BY 1", {{"1"}, {"2"}, {"3"}}},
      {"VALUES 1.50, 10.25, 2 ORDER BY 1 DESC FETCH FIRST 2 ROWS ONLY", {{"10.25"}, {"2.00"}}},
      {"VALUES (1.50, 'b'), (0.25, 'a'), (-3, 'c') ORDER BY 2 DESC", {{"-3.00", "c"}, {"1.50", "b"}, {"0.25", "a"}}},
      {"VALUES (2, 'x') ORDER BY 2", {{"2", "x"}}},
      {"VALUES 1 FETCH FIRST 1 ROW ONLY", {{"1"}}},
      {"VALUES (1), (2) FETCH FIRST 0 ROWS ONLY", {}},
      {"(SELECT D FROM VD) UNION VALUES 1.25", {{"1.25"}}},
      // So do they in brackets: a derived table, a subquery, a compound's bracketed part.
      {"SELECT A FROM (VALUES (3), (1), (2) ORDER BY 1 FETCH FIRST 2 ROWS ONLY) AS Q (A) ORDER BY A DESC", {{"2"}, {"1"}}},
      {"SELECT * FROM (VALUES 1.50, 10.25, 2 ORDER BY 1 DESC FETCH FIRST 2 ROWS ONLY) AS Q ORDER BY 1", {{"2.00"}, {"10.25"}}},
      {"SELECT COLUMN2 FROM (VALUES (3, 'c'), (1, 'a'), (2, 'b') ORDER BY 1 FETCH FIRST 1 ROW ONLY) Q", {{"a"}}},
      {"SELECT COUNT(*) FROM (VALUES (3), (1), (2) FETCH FIRST 2 ROWS ONLY) AS Q (A)", {{"2"}}},
      {"SELECT D FROM VD WHERE D IN (VALUES 1.25, 9 ORDER BY 1 FETCH FIRST 1 ROW ONLY)", {{"1.25"}}},
      {"SELECT D FROM VD WHERE D IN (VALUES 1.25, 9 ORDER BY 1 DESC FETCH FIRST 1 ROW ONLY)", {}},
      {"SELECT (VALUES 3, 1.5, 2 ORDER BY 1 FETCH FIRST 1 ROW ONLY) FROM VD", {{"1.5"}}},
      {"(VALUES (3), (1), (2) ORDER BY 1 FETCH FIRST 1 ROWS ONLY) UNION ALL VALUES (0) ORDER BY 1", {{"0"}, {"1"}}},
      // A derived table naming its columns, ordered by a computed key.
      {"SELECT * FROM (SELECT D, I FROM VD ORDER BY I * 2) AS Q (A, B)", {{"1.25", "2"}}},
      {"SELECT * FROM (VALUES (1, 'b'), (2, 'a') ORDER BY COLUMN1 * -1 FETCH FIRST 1 ROW ONLY) AS Q (N, C)",
       {{"2", "a"}}},
      {"SELECT * FROM (VALUES 1.50, 2) AS Q(A) ORDER BY A", {{"1.50"}, {"2.00"}}},
      {"SELECT A + 1 FROM (VALUES 1.50, 2) Q (A) WHERE A > 1.6", {{"3.00"}}},
      {"SELECT * FROM (VALUES (SELECT D FROM VD) + 2.2) Q (X)", {{"3.45"}}},
      {"SELECT Q.B, Q.A FROM (VALUES (1, 'x'), (2.5, 'y')) AS Q (A, B) ORDER BY Q.A DESC", {{"y", "2.5"}, {"x", "1.0"}}},
      {"SELECT COUNT(*) FROM (VALUES 1, 2, 3) AS Q", {{"3"}}},
      {"SELECT B * 2 FROM (SELECT D, I FROM VD) AS Q (A, B)", {{"4"}}},
      {"SELECT MAX(A) FROM (SELECT D FROM VD UNION ALL VALUES 3) AS Q (A)", {{"3.00"}}},
      // The values of an IN list's VALUES compare with the operand by value.
      {"SELECT D FROM VD WHERE D IN (VALUES 1, 1.25)", {{"1.25"}}},
      {"SELECT D FROM VD WHERE D NOT IN (VALUES (1), (2))", {{"1.25"}}},
      {"SELECT I FROM VD WHERE I IN (VALUES 2.0, 1.5)", {{"2"}}},
      {"SELECT I FROM VD WHERE I IN (VALUES 2.5)", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.query), c.expected) << c.query;
  // Stored by value, in the column's scale.
  EXPECT_EQ(outcome({"INSERT INTO VS SELECT D FROM VD UNION VALUES 1.25, 7", "SELECT COUNT(*) FROM VS"}), "2");
  EXPECT_EQ(run("SELECT X FROM VS ORDER BY X"), (Rows{{"1.25"}, {"7.00"}}));
  run("CREATE VIEW VW AS VALUES 1.50, 2");
  EXPECT_EQ(run("SELECT * FROM VW ORDER BY 1"), (Rows{{"1.50"}, {"2.00"}}));
  run("CREATE VIEW VV AS SELECT D FROM VD UNION ALL VALUES 2");
  EXPECT_EQ(run("SELECT TYPENAME, LENGTH, SCALE FROM SYSCAT.COLUMNS WHERE TABNAME = 'VV'"),
            (Rows{{"DECIMAL", "13", "2"}}));
  EXPECT_EQ(run("SELECT D FROM VV ORDER BY D"), (Rows{{"1.25"}, {"2.00"}}));
  // A view over a derived table of VALUES rows has their types and their names, COLUMN1 and on.
  const struct {
    const char* view;
    Rows columns;
  } derived[] = {
      {"SELECT * FROM (VALUES (1, 'a')) AS Q", {{"COLUMN1", "INTEGER", "4"}, {"COLUMN2", "VARCHAR", "1"}}},
      {"SELECT COLUMN1, COLUMN2 FROM (VALUES (1, 'a')) AS Q", {{"COLUMN1", "INTEGER", "4"}, {"COLUMN2", "VARCHAR", "1"}}},
      {"SELECT * FROM (VALUES (1, 'a')) AS Q (N, C)", {{"N", "INTEGER", "4"}, {"C", "VARCHAR", "1"}}},
      {"SELECT Q.* FROM (VALUES (1, 'a'), (2, 'bc')) AS Q", {{"COLUMN1", "INTEGER", "4"}, {"COLUMN2", "VARCHAR", "2"}}},
      // VALUES rows as parts of a compound: the parts' common type.
      {"SELECT * FROM (VALUES 1 UNION VALUES 2) AS Q (A)", {{"A", "INTEGER", "4"}}},
      {"SELECT * FROM (VALUES 1 UNION VALUES 2) AS Q", {{"COLUMN1", "INTEGER", "4"}}},
      {"SELECT * FROM (VALUES 'ab' UNION VALUES 'abc', 'a') AS Q", {{"COLUMN1", "VARCHAR", "3"}}},
      {"SELECT * FROM (VALUES 1 UNION ALL VALUES 2.5) AS Q (D)", {{"D", "DECIMAL", "12"}}},
      {"SELECT * FROM (VALUES (1, 'a') UNION VALUES (2, 'bc') UNION VALUES (3, 'def')) AS Q (N, C)",
       {{"N", "INTEGER", "4"}, {"C", "VARCHAR", "3"}}},
      {"VALUES 1 UNION VALUES 2", {{"COLUMN1", "INTEGER", "4"}}},
      {"SELECT * FROM ((VALUES 1) UNION (VALUES 2)) AS Q", {{"COLUMN1", "INTEGER", "4"}}},
      {"SELECT * FROM ((VALUES 1) UNION (VALUES 2)) AS Q (A)", {{"A", "INTEGER", "4"}}},
      // Rows converted to the common type keep the names.
      {"SELECT * FROM (VALUES 1 UNION ALL VALUES 2.5) AS Q", {{"COLUMN1", "DECIMAL", "12"}}},
      {"SELECT * FROM ((VALUES 1) UNION (VALUES 2.5)) AS Q", {{"COLUMN1", "DECIMAL", "12"}}},
      {"SELECT * FROM (VALUES 1, 2 UNION VALUES 2.5) AS Q", {{"COLUMN1", "DECIMAL", "12"}}},
      {"SELECT * FROM (VALUES (1, 'a') UNION VALUES (2.5, 'bc')) AS Q",
       {{"COLUMN1", "DECIMAL", "12"}, {"COLUMN2", "VARCHAR", "2"}}},
      // A derived table of a FROM list without a correlation name.
      {"SELECT * FROM (VALUES (1, 'a'))", {{"COLUMN1", "INTEGER", "4"}, {"COLUMN2", "VARCHAR", "1"}}},
      {"SELECT * FROM VD, (VALUES 1 UNION VALUES 2.5) WHERE I > 0",
       {{"D", "DECIMAL", "5"}, {"I", "INTEGER", "4"}, {"COLUMN1", "DECIMAL", "12"}}},
      // Rows with an ORDER BY or FETCH FIRST of their own.
      {"VALUES (2, 'b'), (1, 'a') ORDER BY 1", {{"COLUMN1", "INTEGER", "4"}, {"COLUMN2", "VARCHAR", "1"}}},
      {"VALUES 1.50, 2 FETCH FIRST 1 ROW ONLY", {{"COLUMN1", "DECIMAL", "13"}}},
      {"SELECT * FROM (VALUES (1, 'a'), (2, 'bc') ORDER BY 2 FETCH FIRST 1 ROW ONLY) AS Q",
       {{"COLUMN1", "INTEGER", "4"}, {"COLUMN2", "VARCHAR", "2"}}},
      {"SELECT * FROM (VALUES (1, 'a') ORDER BY 1) AS Q (N, C)", {{"N", "INTEGER", "4"}, {"C", "VARCHAR", "1"}}},
  };
  for (const auto& d : derived) {
    run(std::string("CREATE VIEW VQ AS ") + d.view);
    EXPECT_EQ(run("SELECT COLNAME, TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABNAME = 'VQ' ORDER BY COLNO"), d.columns)
        << d.view;
    run("DROP VIEW VQ");
  }
  run("CREATE VIEW VO AS VALUES 3, 1.5, 2 ORDER BY 1 FETCH FIRST 2 ROWS ONLY");
  EXPECT_EQ(run("SELECT * FROM VO ORDER BY 1"), (Rows{{"1.5"}, {"2.0"}}));
}

// A part that selects '*' or 'Q.*' is converted to the compound's types as a part naming its columns
// is: beside a DECIMAL(5,2) the INTEGER 2 is 2.00. Expected values from Python's decimal.
TEST_F(ExpressionTypesTest, APartSelectingStarIsConvertedAsOtherParts) {
  run("CREATE TABLE SD (D DECIMAL(5,2))");
  run("INSERT INTO SD VALUES (1.25), (2.5)");
  run("CREATE TABLE SK (I INTEGER, J INTEGER)");
  run("INSERT INTO SK VALUES (2, 3)");
  run("CREATE TABLE SF (F DOUBLE)");
  run("INSERT INTO SF VALUES (0.5)");
  run("CREATE VIEW SKV AS SELECT I, J FROM SK");
  run("CREATE TABLE OTHER.SK (I INTEGER)");
  run("INSERT INTO OTHER.SK VALUES (4)");
  const struct {
    const char* query;
    Rows expected;
  } cases[] = {
      {"SELECT D, D FROM SD UNION ALL SELECT * FROM SK ORDER BY 1", {{"1.25", "1.25"}, {"2.00", "3.00"}, {"2.50", "2.50"}}},
      {"SELECT D, D FROM SD UNION ALL SELECT X.* FROM SK X ORDER BY 2", {{"1.25", "1.25"}, {"2.50", "2.50"}, {"2.00", "3.00"}}},
      {"SELECT D, D FROM SD UNION ALL SELECT * FROM SKV ORDER BY 1", {{"1.25", "1.25"}, {"2.00", "3.00"}, {"2.50", "2.50"}}},
      {"SELECT I FROM SK EXCEPT SELECT * FROM SD", {{"2.00"}}},
      {"SELECT * FROM SK UNION SELECT D, D + 1 FROM SD ORDER BY 1", {{"1.25", "2.25"}, {"2.00", "3.00"}, {"2.50", "3.50"}}},
      {"SELECT D FROM SD UNION SELECT * FROM (SELECT I FROM SK) AS Q ORDER BY 1", {{"1.25"}, {"2.00"}, {"2.50"}}},
      {"SELECT D FROM SD UNION SELECT * FROM (SELECT J FROM SK) Q (Z) ORDER BY 1", {{"1.25"}, {"2.50"}, {"3.00"}}},
      {"SELECT D FROM SD INTERSECT SELECT * FROM SF", {}},
      {"SELECT D FROM SD UNION SELECT * FROM OTHER.SK ORDER BY 1", {{"1.25"}, {"2.50"}, {"4.00"}}},
      {"SELECT D FROM SD UNION SELECT OTHER.SK.* FROM OTHER.SK ORDER BY 1", {{"1.25"}, {"2.50"}, {"4.00"}}},
      {"SELECT F FROM SF UNION SELECT * FROM SD ORDER BY 1", {{"0.5"}, {"1.25"}, {"2.5"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.query), c.expected) << c.query;
  run("CREATE VIEW SU AS SELECT D, D AS E FROM SD UNION ALL SELECT * FROM SK");
  EXPECT_EQ(run("SELECT D, E FROM SU WHERE D = 2 ORDER BY D"), (Rows{{"2.00", "3.00"}}));
}

// A DECIMAL beside a REAL or DOUBLE is the double nearest it, in every form of comparison alike (a
// DECIMAL of more digits than a double holds equals the double its value rounds to), and among values of
// the DOUBLE type (a compound's column, COALESCE, arithmetic). Expected counts from Python:
// float(Decimal('9007199254740993')) == 9007199254740992.0, float(Decimal('0.70000000000000000001')) ==
// 0.7, and the single nearest 0.3 is exactly 0.300000011920928955078125.
TEST_F(ExpressionTypesTest, ADecimalBesideADoubleComparesAsTheNearestDouble) {
  run("CREATE TABLE DF (D DECIMAL(20,0), F DOUBLE, E DECIMAL(31,20), G DOUBLE, R REAL)");
  run("INSERT INTO DF VALUES (9007199254740993, 9007199254740992, 0.70000000000000000001, 0.7E0, 0.3)");
  run("CREATE TABLE DX (F DOUBLE)");
  run("INSERT INTO DX VALUES (0.7E0)");
  run("CREATE VIEW DFV AS SELECT E, G, E + 0 AS S FROM DF");
  const struct {
    const char* condition;
    const char* count;
  } cases[] = {
      {"D = F", "1"},
      {"D > F", "0"},
      {"D IN (SELECT F FROM DF)", "1"},
      {"D BETWEEN F AND F", "1"},
      {"E = G", "1"},
      {"E > G", "0"},
      {"G < E", "0"},
      {"E <> G", "0"},
      {"E + 0 = G", "1"},
      {"E = G * 1", "1"},
      {"E IN (G, 1E0)", "1"},
      {"E = 0.7E0", "1"},
      {"E > 0.7E0", "0"},
      {"E IN (SELECT F FROM DX)", "1"},
      {"G IN (SELECT E FROM DF)", "1"},
      {"E > (SELECT F FROM DX)", "0"},
      {"EXISTS (SELECT 1 FROM DX WHERE DX.F = DF.E)", "1"},
      {"CASE WHEN E = G THEN 1 ELSE 0 END = 1", "1"},
      {"CASE G WHEN E THEN 1 ELSE 0 END = 1", "1"},
      {"CASE E WHEN G THEN 1 ELSE 0 END = 1", "1"},
      // NULLIF compares as "=" does whichever comes first, and gives its first argument back unchanged.
      {"NULLIF(E, G) IS NULL", "1"},
      {"NULLIF(G, E) IS NULL", "1"},
      {"NULLIF(E, G + 1) = 0.70000000000000000001", "1"},
      {"NULLIF(0.70000000000000000001, G) IS NULL", "1"},
      {"NULLIF(G, 0.70000000000000000001) IS NULL", "1"},
      {"R = CAST(0.300000011920928955078125 AS DECIMAL(31,30))", "1"},
      {"NULLIF(R, CAST(0.300000011920928955078125 AS DECIMAL(31,30))) IS NULL", "1"},
      {"NULLIF(CAST(0.300000011920928955078125 AS DECIMAL(31,30)), R) IS NULL", "1"},
      {"DOUBLE(D) = F", "1"},
      {"COALESCE(D, F) = F", "1"},
      {"D + 0E0 = F", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome({std::string("SELECT COUNT(*) FROM DF WHERE ") + c.condition}), c.count) << c.condition;
  }
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM DF JOIN DX ON DF.E = DX.F"}), "1");
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM DFV WHERE E = G AND S = G AND NOT S > G"}), "1");
  EXPECT_EQ(outcome({"SELECT NULLIF(E, G + 1) FROM DF"}), "0.70000000000000000001");
  EXPECT_EQ(outcome({"SELECT NULLIF(0.70000000000000000001, G + 1) FROM DF"}), "0.70000000000000000001");
  // The scalar MAX and MIN of a DECIMAL and a DOUBLE are a DOUBLE: the DECIMAL is the double nearest it.
  EXPECT_EQ(outcome({"SELECT MAX(D, F) FROM DF"}), "9007199254740992");
  EXPECT_EQ(outcome({"SELECT MIN(F, D) FROM DF"}), "9007199254740992");
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM (SELECT D FROM DF UNION SELECT F FROM DF) AS Q"}), "1");
}

// A BIGINT beyond 2^53 keeps every digit beside a text (read as a decimal number) and a DECIMAL, and
// beside a REAL or DOUBLE is the double nearest it, as the server makes both operands DOUBLE. Expected
// counts and values from Python's integers and decimal (float(9007199254740993) == 9007199254740992.0,
// float(2**63 - 1) == 2.0**63).
TEST_F(ExpressionTypesTest, ABigintBeyondADoublesDigitsComparesAndComputesExactly) {
  run("CREATE TABLE BF (B BIGINT, F DOUBLE, D DECIMAL(31,1), C VARCHAR(30))");
  run("INSERT INTO BF VALUES (9007199254740993, 9007199254740992E0, 9007199254740992.5, '9007199254740992.5'), "
      "(9223372036854775807, 9223372036854775807E0, 9223372036854775807.5, '9223372036854775808'), "
      "(-9223372036854775808, -9223372036854775808E0, -9223372036854775808.5, '-9223372036854775808')");
  const struct {
    const char* condition;
    const char* count;
  } cases[] = {
      {"B = '9007199254740993'", "1"},
      {"B = '9007199254740992'", "0"},
      {"B = '9007199254740993.0'", "1"},
      {"B > '9007199254740992.5'", "2"},
      {"'9007199254740992.5' < B", "2"},
      {"B IN ('9007199254740992', '9007199254740993.0')", "1"},
      {"B BETWEEN '9007199254740992.5' AND '9007199254740993.5'", "1"},
      {"B NOT BETWEEN '9007199254740992.5' AND '9007199254740993.5'", "2"},
      {"B = C", "1"},
      {"B < C", "1"},
      {"B IN (C, '1')", "1"},
      {"B < '9223372036854775808'", "3"},
      {"B > '-9223372036854775809'", "3"},
      {"B > D", "2"},
      {"B = D", "0"},
      {"B = 9223372036854775807.0", "1"},
      {"B < 9223372036854775807.5", "3"},
      {"B = CAST(-9223372036854775808 AS DECIMAL(31,1))", "1"},
      {"CAST(B AS DECIMAL(31,0)) = B", "3"},
      {"CAST(CAST(B AS DECIMAL(31,0)) AS BIGINT) = B", "3"},
      // Beside a DOUBLE, in every form of comparison alike.
      {"B = F", "3"},
      {"B > F", "0"},
      {"F > B", "0"},
      {"B < F", "0"},
      {"B = 9007199254740992E0", "1"},
      {"B IN (F, 1E0)", "3"},
      {"B BETWEEN F AND F", "3"},
      {"B IN (SELECT F FROM BF)", "3"},
      {"F IN (SELECT B FROM BF)", "3"},
      {"EXISTS (SELECT 1 FROM BF X WHERE X.F = BF.B)", "3"},
      {"CASE WHEN B = F THEN 1 ELSE 0 END = 1", "3"},
      {"CASE B WHEN F THEN 1 ELSE 0 END = 1", "3"},
      {"NULLIF(F, B) IS NULL", "3"},
      {"NULLIF(B, F) IS NULL", "3"},
      {"NULLIF(B * 1, F) IS NULL", "3"},
      {"NULLIF(B, 9007199254740992E0) IS NULL", "1"},
      {"NULLIF(B, 9.223372036854775807E18) IS NULL", "1"},
      {"NULLIF(B, CAST(F AS REAL)) IS NULL", "3"},
      // A text just beyond the BIGINT range (a string function of a column, read as it is computed) is
      // compared by value, below -2^63 as above 2^63 - 1.
      {"B = REPLACE(C, '808', '809')", "0"},
      {"B > REPLACE(C, '808', '809')", "2"},
      {"B IN (REPLACE(C, '808', '809'), NULL)", "0"},
      {"B > REPLACE(C, '808', '808.5')", "2"},
      {"B = REPLACE(C, '808', '808.5')", "0"},
      // Beside a DOUBLE a text is the double its digits name, whatever its spelling:
      // float('9007199254740993') == 9007199254740992.0.
      {"F = '9007199254740993'", "1"},
      {"F = '9.007199254740993e15'", "1"},
      {"F < '9007199254740993'", "1"},
      {"F = REPLACE(C, '2.5', '3')", "3"},
      {"F * 1 IN (REPLACE(C, '2.5', '3'), '1')", "3"},
      {"F IN (SELECT REPLACE(X.C, '2.5', '3') FROM BF X)", "3"},
      {"NULLIF(REPLACE(C, '2.5', '3'), F) IS NULL", "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome({std::string("SELECT COUNT(*) FROM BF WHERE ") + c.condition}), c.count) << c.condition;
  }
  EXPECT_EQ(outcome({"SELECT COUNT(*) FROM BF A JOIN BF Z ON A.B = Z.F"}), "3");
  const struct {
    const char* expression;  // on the row of 9007199254740993, 2^63 - 1 or -2^63
    long long b;
    const char* expected;  // the value or the SQLSTATE
  } values[] = {
      {"B + D", 9007199254740993, "18014398509481985.5"},
      {"B + D", -9223372036854775807LL - 1, "-18446744073709551616.5"},
      {"B - 0.5", -9223372036854775807LL - 1, "-9223372036854775808.5"},
      {"B * B", 9007199254740993, "22003"},
      {"B * 1024", 9007199254740993, "22003"},
      {"B * 1023", 9007199254740993, "9214364837600035839"},
      {"ABS(B)", -9223372036854775807LL - 1, "22003"},
      {"-B", -9223372036854775807LL - 1, "22003"},
      {"CAST(B AS DECIMAL(31,0))", -9223372036854775807LL - 1, "-9223372036854775808"},
      {"MOD(B, 10)", 9007199254740993, "3"},
      {"MOD(B, 3)", -9223372036854775807LL - 1, "-2"},
      {"MOD(B, 9223372036854775807)", -9223372036854775807LL - 1, "-1"},
      {"MOD(B, -1)", -9223372036854775807LL - 1, "0"},
      {"B / -1", -9223372036854775807LL - 1, "22003"},
      // NULLIF compares as "=" does and gives the BIGINT back as it is.
      {"NULLIF(B, F + 1)", 9223372036854775807LL, "<null>"},
      {"NULLIF(B, F + 2)", 9007199254740993, "9007199254740993"},
      {"NULLIF(B, F * 0.5)", 9223372036854775807LL, "9223372036854775807"},
  };
  for (const auto& v : values) {
    EXPECT_EQ(outcome({std::string("SELECT ") + v.expression + " FROM BF WHERE B = " + std::to_string(v.b)}), v.expected)
        << v.expression << " of " << v.b;
  }
}

// Each part of a compound query names the columns of its own FROM list: PA's K and PB's X are both
// INTEGER 2, though each table has a column of the other's name of type DECIMAL(5,1).
TEST_F(ExpressionTypesTest, EachPartOfACompoundTypesItsColumnsInItsOwnFromList) {
  run("CREATE TABLE PA (K INTEGER, X DECIMAL(5,1))");
  run("INSERT INTO PA VALUES (2, 2.5)");
  run("CREATE TABLE PB (X INTEGER, K DECIMAL(5,1))");
  run("INSERT INTO PB VALUES (2, 2.0)");
  run("CREATE TABLE PC (C INTEGER)");
  run("INSERT INTO PC VALUES (2)");
  run("CREATE VIEW PBV AS SELECT X, K FROM PB");
  const Rows two{{"2"}};
  const struct {
    const char* query;
    Rows expected;
  } cases[] = {
      {"SELECT K FROM PA UNION SELECT X FROM PB", two},
      {"SELECT K FROM PA EXCEPT SELECT X FROM PB", {}},
      {"SELECT K FROM PA INTERSECT SELECT X FROM PB", two},
      {"SELECT K FROM PA UNION SELECT X FROM PB AS Q", two},
      {"SELECT K FROM PA UNION SELECT X FROM PBV", two},
      {"SELECT K FROM PA UNION SELECT X FROM (SELECT X FROM PB) AS Q", two},
      {"SELECT K FROM PA UNION SELECT X FROM PB JOIN PC ON C = X", two},
      {"SELECT K FROM PA UNION SELECT X FROM PB, PC WHERE C = X", two},
      {"SELECT K FROM PA UNION SELECT X FROM PB UNION SELECT C FROM PC", two},
      {"SELECT C FROM PC UNION SELECT K FROM PA UNION SELECT X FROM PB", two},
      {"SELECT COUNT(*) FROM (SELECT K FROM PA UNION SELECT X FROM PB) AS Q", {{"1"}}},
      {"SELECT COUNT(*) FROM PC WHERE C IN (SELECT K FROM PA EXCEPT SELECT X FROM PB)", {{"0"}}},
      // INTEGER with DECIMAL(5,1): DECIMAL(12,1) by value, once.
      {"SELECT K FROM PA UNION SELECT K FROM PB", {{"2.0"}}},
      {"SELECT X FROM PA UNION SELECT X FROM PB ORDER BY 1", {{"2.0"}, {"2.5"}}},
      {"SELECT X FROM PB UNION SELECT C FROM PC UNION SELECT K FROM PB", {{"2.0"}}},
      {"SELECT K FROM PA EXCEPT SELECT K FROM PB", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.query), c.expected) << c.query;

  run("CREATE TABLE GK (X INTEGER NOT NULL PRIMARY KEY)");
  EXPECT_EQ(outcome({"INSERT INTO GK SELECT K FROM PA UNION SELECT X FROM PB", "SELECT COUNT(*) FROM GK"}), "1");
  run("CREATE VIEW V AS SELECT K AS X FROM PA UNION SELECT K FROM PB");
  EXPECT_EQ(viewColumnType(), "DECIMAL(12,1)");
  EXPECT_EQ(run("SELECT COUNT(*) FROM V WHERE X = 2"), (Rows{{"1"}}));

  // A DECIMAL(p,s) with an integer gives DECIMAL(s + max(p - s, n), s), at most 31 digits, with n 5
  // for a SMALLINT, 11 for an INTEGER, 19 for a BIGINT.
  run("CREATE TABLE PW (S SMALLINT, I INTEGER, B BIGINT, D31 DECIMAL(31,1), D20 DECIMAL(20,0), "
      "V20 VARCHAR(20), C3 CHAR(3), G VARGRAPHIC(10), GF GRAPHIC(4))");
  const struct {
    const char* parts;
    const char* type;
  } types[] = {
      {"SELECT X FROM PA UNION SELECT I FROM PW", "DECIMAL(12,1)"},
      {"SELECT S FROM PW UNION SELECT X FROM PA", "DECIMAL(6,1)"},
      {"SELECT X FROM PA UNION ALL SELECT B FROM PW", "DECIMAL(20,1)"},
      {"SELECT D31 FROM PW UNION SELECT B FROM PW", "DECIMAL(31,1)"},
      {"SELECT D20 FROM PW UNION SELECT I FROM PW", "DECIMAL(20,0)"},
      // A graphic string with a character string is graphic, as long as the longer, in either order.
      {"SELECT G FROM PW UNION SELECT V20 FROM PW", "VARGRAPHIC(20)"},
      {"SELECT V20 FROM PW UNION SELECT G FROM PW", "VARGRAPHIC(20)"},
      {"SELECT GF FROM PW UNION SELECT G FROM PW", "VARGRAPHIC(10)"},
      {"SELECT C3 FROM PW UNION SELECT GF FROM PW", "GRAPHIC(4)"},
  };
  for (const auto& t : types) {
    run("DROP VIEW V");
    run(std::string("CREATE VIEW V (X) AS ") + t.parts);
    EXPECT_EQ(viewColumnType(), t.type) << t.parts;
  }
}

// An equality of a DECIMAL column with an integer column (SMALLINT, BIGINT) or a DECIMAL of another scale
// joins by value in every join form, with either side first, with and without indexes of either column:
// 5.0 meets 5, -0.0 meets 0, values beyond 2^53 and at the ends of BIGINT meet only their own, a fraction
// and a value beyond BIGINT meet none, NULL meets nothing. Pairs (DJ.K-IJ.K, "<null>" for a row without
// a match), sorted, computed with Python's Decimal equality of the same rows.
TEST_F(ExpressionTypesTest, ADecimalColumnEqualToAnIntegerColumnJoinsByValueInEveryForm) {
  run("CREATE TABLE DJ (K INTEGER, D DECIMAL(31,1))");
  run("INSERT INTO DJ VALUES (1, 5.0), (2, 5.5), (3, -0.0), (4, NULL), (5, 9007199254740993.0), "
      "(6, 9007199254740992.5), (7, 9223372036854775807.0), (8, 9223372036854775808.0), "
      "(9, -9223372036854775808.0), (10, 12.0)");
  run("CREATE TABLE IJ (K INTEGER, I BIGINT, S SMALLINT)");
  run("INSERT INTO IJ VALUES (1, 5, 5), (2, 0, 0), (3, NULL, NULL), (4, 9007199254740993, 12), "
      "(5, 9007199254740992, -1), (6, 9223372036854775807, 5), (7, -9223372036854775808, 32767), (8, 5, NULL)");
  run("CREATE TABLE FJ (K INTEGER, E DECIMAL(20,2))");
  run("INSERT INTO FJ VALUES (1, 5.00), (2, 12.00), (3, -0.00), (4, NULL), (5, 9007199254740992.50)");
  const auto pairs = [this](const std::string& query) {
    std::vector<std::string> found;
    for (const auto& r : run(query)) found.push_back(r.at(0) + "-" + r.at(1));
    std::sort(found.begin(), found.end());
    std::string text;
    for (const std::string& p : found) text += (text.empty() ? "" : " ") + p;
    return text;
  };
  const char* const inner = "1-1 1-8 3-2 5-4 7-6 9-7";
  const char* const left = "1-1 1-8 10-<null> 2-<null> 3-2 4-<null> 5-4 6-<null> 7-6 8-<null> 9-7";
  const char* const integerLeft = "1-1 1-8 3-2 5-4 7-6 9-7 <null>-3 <null>-5";
  const struct {
    const char* query;
    const char* pairs;
  } joins[] = {
      {"SELECT DJ.K, IJ.K FROM DJ JOIN IJ ON DJ.D = IJ.I", inner},
      {"SELECT DJ.K, IJ.K FROM DJ, IJ WHERE IJ.I = DJ.D", inner},
      {"SELECT DJ.K, IJ.K FROM DJ LEFT JOIN IJ ON DJ.D = IJ.I", left},
      {"SELECT DJ.K, IJ.K FROM DJ LEFT OUTER JOIN IJ ON IJ.I = DJ.D", left},
      {"SELECT DJ.K, IJ.K FROM IJ LEFT JOIN DJ ON DJ.D = IJ.I", integerLeft},
      {"SELECT DJ.K, IJ.K FROM DJ RIGHT JOIN IJ ON DJ.D = IJ.I", integerLeft},
      {"SELECT DJ.K, IJ.K FROM IJ RIGHT JOIN DJ ON IJ.I = DJ.D", left},
      {"SELECT DJ.K, IJ.K FROM DJ FULL OUTER JOIN IJ ON DJ.D = IJ.I",
       "1-1 1-8 10-<null> 2-<null> 3-2 4-<null> 5-4 6-<null> 7-6 8-<null> 9-7 <null>-3 <null>-5"},
      {"SELECT DJ.K, IJ.K FROM DJ LEFT JOIN IJ ON DJ.D = IJ.I AND IJ.K > 1",
       "1-8 10-<null> 2-<null> 3-2 4-<null> 5-4 6-<null> 7-6 8-<null> 9-7"},
      {"SELECT DJ.K, IJ.K FROM DJ LEFT JOIN IJ ON IJ.S = DJ.D",
       "1-1 1-6 10-4 2-<null> 3-2 4-<null> 5-<null> 6-<null> 7-<null> 8-<null> 9-<null>"},
      {"SELECT DJ.K, FJ.K FROM DJ LEFT JOIN FJ ON DJ.D = FJ.E",
       "1-1 10-2 2-<null> 3-3 4-<null> 5-<null> 6-5 7-<null> 8-<null> 9-<null>"},
      // Pairs whose equality is false, not unknown: a NULL on either side is neither.
      {"SELECT COUNT(*), 0 FROM DJ, IJ WHERE NOT (DJ.D = IJ.I)", "57-0"},
      {"SELECT COUNT(*), 0 FROM DJ, IJ WHERE NOT DJ.D = IJ.I OR DJ.D = IJ.I", "63-0"},
      {"SELECT COUNT(*), 0 FROM DJ JOIN IJ ON CASE WHEN DJ.D = IJ.I THEN 1 ELSE 0 END = 1", "6-0"},
  };
  for (const auto& j : joins) EXPECT_EQ(pairs(j.query), j.pairs) << j.query;
  run("CREATE INDEX IJI ON IJ (I)");
  run("CREATE INDEX IJS ON IJ (S)");
  for (const auto& j : joins) EXPECT_EQ(pairs(j.query), j.pairs) << j.query << " with indexes of the integers";
  run("CREATE INDEX DJD ON DJ (D)");
  run("CREATE INDEX FJE ON FJ (E)");
  for (const auto& j : joins) EXPECT_EQ(pairs(j.query), j.pairs) << j.query << " with indexes of both sides";

  // The integer an integer column holds where it equals a DECIMAL's value, in every form a DECIMAL column
  // may hold (an earlier release's too: an exponent, an integer, a double); a value no integer equals is
  // a double of at most 15 digits (the value itself) or an empty binary value.
  const struct {
    const char* argument;
    const char* result;  // typeof, then the value as SQLite prints it
  } keys[] = {
      {"'5.00'", "integer 5"},
      {"'-0.00'", "integer 0"},
      {"' +12 '", "integer 12"},
      {"'9223372036854775807.000'", "integer 9223372036854775807"},
      {"'-9223372036854775808'", "integer -9223372036854775808"},
      {"'9223372036854775808'", "blob "},
      {"'9007199254740993.0'", "integer 9007199254740993"},
      {"'9007199254740992.5'", "blob "},
      {"'5.5'", "real 5.5"},
      {"'1e19'", "real 1.0e+19"},
      {"'1.0e+3'", "integer 1000"},
      {"'5.0000000000000000000000000000000000000000'", "integer 5"},
      {"'5.0000000000000000000000000000000000000001'", "blob "},
      {"'x'", "blob "},
      {"7", "integer 7"},
      {"2.5", "real 2.5"},
      {"NULL", "null "},
  };
  for (const auto& k : keys) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql =
        std::string("SELECT typeof(ORX_INTEGER_KEY(") + k.argument + ")), ORX_INTEGER_KEY(" + k.argument + ")";
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sql;
    const unsigned char* value = sqlite3_column_text(stmt, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + " " +
                  (value ? reinterpret_cast<const char*>(value) : ""),
              k.result)
        << sql;
    sqlite3_finalize(stmt);
  }
}

// ABS of a DECIMAL converts its result to its type itself (one call, where a conversion around it would
// cost the parser's depth twice): in every form a DECIMAL value may hold (an earlier release's too: an
// integer, a double, a text of other digits) it gives what the conversion around ABS gives, the value
// or the error.
TEST_F(ExpressionTypesTest, AbsOfADecimalConvertsAsAConversionAroundItDoes) {
  const struct {
    const char* argument;
    const char* type;
    const char* result;  // the value as SQLite prints it, or the SQLSTATE the error starts with
  } cases[] = {
      {"'-1.25'", "D0902", "1.25"},
      {"'-1.259'", "D0902", "1.25"},
      {"'  -3 '", "D0902", "3.00"},
      {"'-1e3'", "D0902", "1000.00"},
      {"-7", "D0902", "7.00"},
      {"-1.5", "D0902", "1.50"},
      {"-0.1 - 0.2", "D3120", "0.30000000000000000000"},
      {"-0.0", "D0501", "0.0"},
      {"'-12345678.5'", "D0902", "22003"},
      {"-9223372036854775808", "D3100", "22003"},
      {"'x'", "D0902", "22018"},
      {"x'01'", "D0902", "22018"},
      {"NULL", "D0902", "<null>"},
  };
  const auto first = [&](const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "prepare: " + sql;
    std::string result;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      result = text ? reinterpret_cast<const char*>(text) : "<null>";
    } else {
      result = std::string(sqlite3_errmsg(db_)).substr(0, 5);
    }
    sqlite3_finalize(stmt);
    return result;
  };
  for (const auto& c : cases) {
    const std::string folded = std::string("SELECT ORX_ABS(") + c.argument + ", '" + c.type + "')";
    EXPECT_EQ(first(folded), c.result) << folded;
    const std::string around =
        std::string("SELECT ORX_INTEGER_ARITHMETIC('vc") + c.type + "', ORX_ABS(" + c.argument + "))";
    EXPECT_EQ(first(around), c.result) << around;
  }
  for (const char* type : {"D", "D090", "D09021", "D3200", "D0203", "E0902", "I1"}) {
    EXPECT_EQ(first(std::string("SELECT ORX_ABS(-1, '") + type + "')"), "42884") << type;
  }
}

// A SUM or AVG of a DECIMAL expression, and a DECIMAL expression compared with a constant, are each
// computed in one call: NULL operands inside them, a division by zero, a step beyond its precision in
// the middle, long expressions (split into nested calls), groups, HAVING and ORDER BY, and the same
// statement run again with other marker values. Expected values from Python's decimal.
TEST_F(ExpressionTypesTest, FusedDecimalExpressionsKeepTheirResults) {
  run("CREATE TABLE N (G INTEGER, X DECIMAL(5,2), Y DECIMAL(5,2))");
  run("INSERT INTO N VALUES (1, 1.25, NULL), (1, 2.50, 1.00), (2, NULL, NULL), (2, -0.75, 3.10), (3, 0.10, 0.20)");
  std::string manyV = "V", manyX = "X";
  for (int i = 1; i < 120; ++i) {
    manyV += " + V";
    manyX += i % 2 ? " - X" : " + X";
  }
  const struct {
    std::string query, expected;
  } cases[] = {
      {"SELECT SUM(X + Y) FROM N", "6.15"},
      {"SELECT SUM((X + Y)) FROM N", "6.15"},
      {"SELECT AVG(X * Y) FROM N", "0.0650000000000000000000000"},
      {"SELECT SUM(X * 1.5 + 0.25) FROM N", "5.650"},
      {"SELECT SUM(X / (Y - 1)) FROM N WHERE Y IS NULL OR Y <> 1", "-0.48214285714285714285714285"},
      {"SELECT SUM(X / (Y - 1)) FROM N", "22012"},
      {"SELECT SUM(X + Y) FROM N WHERE G = 2 AND X IS NULL", "<null>"},
      {"SELECT AVG(X - Y) FROM N WHERE Y IS NULL", "<null>"},
      {"SELECT COUNT(*) FROM N WHERE X + Y > 2.349999999999999999999", "2"},
      {"SELECT COUNT(*) FROM N WHERE X + Y >= 2.35", "2"},
      {"SELECT COUNT(*) FROM N WHERE X + Y <> 3.5", "2"},
      {"SELECT COUNT(*) FROM N WHERE NOT (X + Y = 3.5)", "2"},
      {"SELECT COUNT(*) FROM N WHERE -3 < X - Y", "2"},
      {"SELECT COUNT(*) FROM N WHERE 0.3 = (X + Y)", "1"},
      {"SELECT COUNT(CASE WHEN X / (Y - 1) < -0.2 THEN 1 END) FROM N WHERE Y IS NULL OR Y <> 1", "1"},
      {"SELECT COUNT(*) FROM N WHERE X / (Y - 1) < -0.2", "22012"},
      {"SELECT COUNT(CASE WHEN X * 2 <= 0.2 THEN 1 END) FROM N", "2"},
      // 120 values: more than one call takes; the expression is split, the results stay.
      {"SELECT SUM(" + manyV + ") FROM A", "3637.20"},
      {"SELECT COUNT(*) FROM A WHERE " + manyV + " > 1.2", "2"},
      {"SELECT SUM(" + manyX + ") FROM N", "0.00"},
      // A step beyond its precision fails the statement, though the whole would fit.
      {"SELECT SUM(L * 10 - L * 10) FROM A", "22003"},
      {"SELECT COUNT(*) FROM A WHERE L * 10 - L * 10 = 0", "22003"},
      {"SELECT AVG(L + L) FROM A", "22003"},
      {"SELECT SUM(L + 0) FROM A", "22003"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome({c.query}), c.expected) << c.query;
  EXPECT_EQ(run("SELECT G, SUM(X + Y), AVG(X * 2) FROM N GROUP BY G HAVING SUM(X * 2) > 0.1 ORDER BY SUM(X + Y) DESC"),
            (Rows{{"1", "3.50", "3.75000000000000000"}, {"3", "0.30", "0.20000000000000000"}}));
  EXPECT_EQ(run("SELECT G FROM N GROUP BY G HAVING 7.5 = SUM(X * 2)"), (Rows{{"1"}}));
  EXPECT_EQ(run("SELECT X + Y FROM N WHERE X + Y > 0 ORDER BY X + Y"), (Rows{{"0.30"}, {"2.35"}, {"3.50"}}));

  // One prepared statement run twice, its marker bound anew: nothing of the first run stays.
  Translation t = translate(db_, session_, "SELECT SUM(X * ? + 0.25) FROM N WHERE X + Y > ?", -1);
  ASSERT_TRUE(t.ok) << t.message;
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, t.statements[t.mainIndex].c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db_);
  for (const auto& [factor, bound, expected] : {std::tuple{"1.5", "0", "3.5250"}, std::tuple{"2", "3", "5.2500"},
                                                std::tuple{"1.5", "0", "3.5250"}, std::tuple{"-1", "5", "<null>"}}) {
    sqlite3_bind_text(stmt, 1, factor, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, bound, -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sqlite3_errmsg(db_);
    EXPECT_EQ(row(stmt)[0], expected) << factor << ", " << bound;
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
}

// DIGITS gives as many digits as its argument's type has (SMALLINT 5, INTEGER 10, BIGINT 19, DECIMAL(p,s)
// p), without sign or point, in a query and through a view alike.
TEST_F(ExpressionTypesTest, DigitsHaveTheDigitsOfTheirArgumentsType) {
  const struct {
    const char* expression;
    const char* digits;
  } cases[] = {
      {"DIGITS(ND)", "0000000000000000000000000000001"},
      {"DIGITS(NS)", "32768"},
      {"DIGITS(NI)", "2147483647"},
      {"DIGITS(NB)", "0123456789012345678"},
      {"DIGITS(NQ)", "00999"},
      {"DIGITS(NA)", "0000009223372036854775809"},
      {"DIGITS(NG)", "1234567890123456789012345678901"},
      {"DIGITS(NQ * 2)", "0000000000001998"},
      {"DIGITS(NS + 1)", "0000032767"},
      // A constant has the digits it is written with: 12.5 is a DECIMAL(3,1).
      {"DIGITS(12.5)", "125"},
      {"DIGITS(-0.05)", "005"},
      {"DIGITS(1.5)", "15"},
      {"DIGITS(0.001)", "0001"},
      {"DIGITS((12.34))", "1234"},
      {"DIGITS(((-7.25)))", "725"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome({std::string("SELECT ") + c.expression + " FROM RN"}), c.digits) << c.expression;
    EXPECT_EQ(outcome({std::string("CREATE VIEW V AS SELECT ") + c.expression + " AS X FROM RN", "SELECT X FROM V"}),
              c.digits)
        << c.expression << " through a view";
    outcome({"DROP VIEW V"});
  }
}

// A valid number text of any length is a number: one too long for its column is out of range.
TEST_F(ExpressionTypesTest, LongNumberTextsAreNumbersOutOfRange) {
  for (size_t zeros : {399, 400, 5000}) {
    const std::string digits = "1" + std::string(zeros, '0');
    EXPECT_EQ(outcome({"INSERT INTO T (D) VALUES ('" + digits + "')"}), "22003") << zeros;
    EXPECT_EQ(outcome({"INSERT INTO T (F) VALUES ('" + digits + "')"}), "22003") << zeros;
  }
  EXPECT_EQ(outcome({"INSERT INTO T (D) VALUES ('0." + std::string(500, '0') + "1')", "SELECT D FROM T WHERE D = 0"}),
            "0.000");
}

}  // namespace
}  // namespace orx::testing
