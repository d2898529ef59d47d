// Every way a value reaches a numeric column stores the same value or fails with the same SQLSTATE: a
// literal, an expression, a query's row, an UPDATE, a DEFAULT, a marker bound with each C type, and
// the LOAD of the orxsql shell. Key columns of each integer type never get a made-up value for a row
// that gives none. Expected values come from the types' own ranges (SMALLINT -32768..32767, INTEGER
// -2147483648..2147483647, BIGINT -9223372036854775808..9223372036854775807, REAL up to about
// 3.4028235e38, DOUBLE up to about 1.7976931e308; a fraction assigned to an integer is cut toward zero).
#include "platform/orx/tests/cli_fixture.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <fstream>
#include <functional>
#include <sstream>

namespace orx_test {
namespace {

constexpr const char* kNull = "<null>";

struct ValuePathCase {
  const char* type;   // the column's type
  const char* tail;   // what follows the type in the table's definition
  const char* value;  // a literal, or NULL
  const char* stored; // the value read back as text, kNull, or the SQLSTATE
};

const ValuePathCase kCases[] = {
    {"SMALLINT", "", "32767", "32767"},
    {"SMALLINT", "", "-32768", "-32768"},
    {"SMALLINT", "", "32768", "22003"},
    {"SMALLINT", "", "-32769", "22003"},
    {"SMALLINT", "", "-40000", "22003"},
    {"SMALLINT", "", "12.9", "12"},
    {"SMALLINT", "", "-12.9", "-12"},
    {"SMALLINT", "", "1e3", "1000"},
    {"SMALLINT", "", "NULL", kNull},
    {"INTEGER", "", "2147483647", "2147483647"},
    {"INTEGER", "", "-2147483648", "-2147483648"},
    {"INTEGER", "", "2147483648", "22003"},
    {"INTEGER", "", "-2147483649", "22003"},
    {"INTEGER", "", "3e9", "22003"},
    {"INTEGER", "", "7.99", "7"},
    {"BIGINT", "", "9223372036854775807", "9223372036854775807"},
    {"BIGINT", "", "-9223372036854775808", "-9223372036854775808"},
    {"BIGINT", "", "9223372036854775808", "22003"},
    {"BIGINT", "", "1e19", "22003"},
    {"BIGINT", "", "-1e19", "22003"},
    // Beyond what a double holds: the cut is exact, and only the cut value is checked against the range.
    {"BIGINT", "", "9007199254740993.5", "9007199254740993"},
    {"BIGINT", "", "-9007199254740993.5", "-9007199254740993"},
    {"BIGINT", "", "9223372036854775807.9", "9223372036854775807"},
    {"BIGINT", "", "-9223372036854775808.9", "-9223372036854775808"},
    {"BIGINT", "", "-9223372036854775809", "22003"},
    {"BIGINT", "", "9223372036854775808.5", "22003"},
    {"REAL", "", "2.5", "2.5"},
    {"REAL", "", "-1e30", "-1e+30"},
    {"REAL", "", "1e300", "22003"},
    // A REAL is single precision: the single nearest the value, shown with its own shortest digits.
    {"REAL", "", "16777217", "16777216"},
    {"REAL", "", "33554435", "33554436"},
    {"REAL", "", "0.1", "0.1"},
    {"REAL", "", "-1e300", "22003"},
    // Straight from the digits to the nearest single: through the double nearest them (8388609.5) the
    // value would round to even, 8388610.
    {"REAL", "", "8388609.499999999999", "8388609"},
    {"REAL", "", "-8388609.499999999999", "-8388609"},
    // REAL's largest value, as it is shown, reads back; beyond it only what rounds past it (the halfway
    // point to 2^128 is 3.4028235677973366e38) is out of range.
    {"REAL", "", "3.4028235e38", "3.4028235e+38"},
    {"REAL", "", "-3.4028235E38", "-3.4028235e+38"},
    {"REAL", "", "3.4028235677973362e38", "3.4028235e+38"},
    {"REAL", "", "3.40282357e38", "22003"},
    {"REAL", "", "-3.40282357e38", "22003"},
    {"DOUBLE", "", "2.5", "2.5"},
    {"DOUBLE", "", "1e300", "1e+300"},
    {"DOUBLE", "", "1e309", "22003"},
    // The double nearest the digits (Python's float()), at both ends of the doubles.
    {"DOUBLE", "", "1.7976931348623158e308", "1.7976931348623157e+308"},
    {"DOUBLE", "", "1.7976931348623159e308", "22003"},
    {"DOUBLE", "", "2.4703282292062328e-324", "5e-324"},
    {"DOUBLE", "", "1e-400", "0"},
    // Key columns, the key declared with the column or as a constraint of the table.
    {"SMALLINT", " NOT NULL PRIMARY KEY", "32767", "32767"},
    {"SMALLINT", " NOT NULL PRIMARY KEY", "32768", "22003"},
    {"SMALLINT", " NOT NULL PRIMARY KEY", "NULL", "23502"},
    {"INTEGER", " NOT NULL PRIMARY KEY", "-2147483648", "-2147483648"},
    {"INTEGER", " NOT NULL PRIMARY KEY", "3e9", "22003"},
    {"INTEGER", " NOT NULL PRIMARY KEY", "NULL", "23502"},
    {"INTEGER", " NOT NULL PRIMARY KEY", "7.99", "7"},
    {"INTEGER", " PRIMARY KEY", "NULL", "23502"},
    {"BIGINT", " NOT NULL, PRIMARY KEY (C)", "9223372036854775807", "9223372036854775807"},
    {"BIGINT", " NOT NULL, PRIMARY KEY (C)", "1e19", "22003"},
    {"BIGINT", " NOT NULL, PRIMARY KEY (C)", "NULL", "23502"},
    {"INTEGER", ", PRIMARY KEY (C)", "NULL", "23502"},
    {"SMALLINT", " NOT NULL", "NULL", "23502"},
};

// The ways of a value, each with what it does with one case.
enum class Path {
  Literal, Expression, Query, Update, Default, Text, Short, Long, Float, Double, DecimalText, UpdateDouble, Load,
  UpdateCase, UpdateText, DoubleAsBigint, FloatAsBigint, UpdateRow, UpdateQueryRow, DefaultKeyword,
  DefaultKeywordAllColumns, DefaultKeywordFirst, UpdateDefault, UpdateRowDefault, RealText, UpdateRealText,
  QueryDefault, LoadDefault, AlterDefault
};

const char* pathName(Path p) {
  static const char* const names[] = {"literal", "expression", "INSERT...SELECT", "UPDATE", "DEFAULT", "bound text",
                                      "bound SHORT", "bound LONG", "bound FLOAT", "bound DOUBLE",
                                      "text bound as DECIMAL", "UPDATE with a bound DOUBLE", "LOAD",
                                      "UPDATE with CASE", "UPDATE with bound text", "DOUBLE bound as BIGINT",
                                      "FLOAT bound as BIGINT", "UPDATE of a row of values",
                                      "UPDATE of a query's row", "VALUES (0, DEFAULT)",
                                      "VALUES (0, DEFAULT) for every column", "(C, X) VALUES (DEFAULT, 0)",
                                      "UPDATE SET C = DEFAULT", "UPDATE SET (X, C) = (1, DEFAULT)",
                                      "text bound as REAL", "UPDATE with text bound as REAL",
                                      "INSERT (X) SELECT", "LOAD of a line without the column",
                                      "ALTER TABLE ADD COLUMN"};
  return names[static_cast<int>(p)];
}

class StoredValuePathsTest : public CliTest {
protected:
  // The first row's column 1 as text (kNull, "<none>"), or the SQLSTATE the query fails with.
  std::string first(const std::string& query) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::string out = "<none>";
    if (SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS) != SQL_SUCCESS) {
      out = firstDiag(nullptr, nullptr, stmt).state;
    } else if (SQLFetch(stmt) == SQL_SUCCESS) {
      char text[64] = {0};
      SQLINTEGER length = 0;
      SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
      out = length == SQL_NULL_DATA ? kNull : text;
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  // The SQLSTATE of a failed statement, else "" (the statement's rows are then the table's).
  std::string state(const std::string& text) {
    SQLRETURN rc = exec(text.c_str());
    return rc == SQL_SUCCESS || rc == SQL_NO_DATA_FOUND ? "" : last.state;
  }

  // INSERT INTO table (column) VALUES (?) with one value of C type cType bound for a marker of SQL type
  // sqlType; null when value is null. The SQLSTATE it fails with, else "".
  std::string bound(const std::string& table, const char* column, SQLSMALLINT cType, SQLSMALLINT sqlType,
                    const void* value, SQLINTEGER length) {
    return boundTo("INSERT INTO " + table + " (" + column + ") VALUES (?)", cType, sqlType, value, length);
  }

  // The statement insert with the value bound to its marker.
  std::string boundTo(const std::string& insert, SQLSMALLINT cType, SQLSMALLINT sqlType, const void* value,
                      SQLINTEGER length) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(stmt, sql(insert.c_str()), SQL_NTS), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
    SQLINTEGER indicator = value ? length : SQL_NULL_DATA;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, 0, 0, const_cast<void*>(value),
                     cType == SQL_C_CHAR ? length : 0, &indicator);
    SQLRETURN rc = SQLExecute(stmt);
    std::string out = rc == SQL_SUCCESS ? "" : firstDiag(nullptr, nullptr, stmt).state;
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  // What the orxsql program says (standard output and error) when it runs statement on the database.
  std::string shell(const std::string& statement) {
    const std::string out = dir + "/shell.out";
    pid_t child = fork();
    if (child == 0) {
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
      execl(ORXSQL_PATH, ORXSQL_PATH, "TESTDB", statement.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    return text.str();
  }

  // The LOAD of a file of a header and one line, through the orxsql program; the SQLSTATE it reports,
  // else "".
  std::string load(const std::string& table, const std::string& header, const std::string& line) {
    const std::string file = dir + "/value.csv";
    std::ofstream(file, std::ios::binary) << header << "\n" << line << "\n";
    const std::string said = shell("LOAD '" + file + "' INTO " + table + " HEADER");
    size_t at = said.find("SQLSTATE ");
    return at == std::string::npos ? "" : said.substr(at + 9, 5);
  }

  // What through() reads back from the table's column C.
  std::string storedAs = "C";

  // What path makes of the case in table (emptied first): the value stored or the SQLSTATE; "" when
  // the path cannot carry the value (a C type that does not hold it).
  std::string through(Path path, const ValuePathCase& c, const std::string& table) {
    const std::string value = c.value;
    const bool null = value == "NULL";
    const double number = null ? 0 : std::strtod(c.value, nullptr);
    // A double carries the case when it cuts to the same whole number as the literal (its digits before
    // the point), or when the literal is written with an exponent (such literals are doubles).
    char cut[400];
    std::snprintf(cut, sizeof cut, "%.0f", std::trunc(number));
    const bool exponent = value.find_first_of("eE") != std::string::npos;
    const bool exactDouble = null || exponent || value.substr(0, value.find('.')) == cut;
    // A literal of more digits than a double keeps (more than 15, or a whole number beyond 64 bits):
    // arithmetic on it is not what this test is about, how a value is stored is.
    std::string digits;
    for (char ch : value) {
      if ((ch >= '1' && ch <= '9') || (ch == '0' && !digits.empty())) digits += ch;
    }
    const long double wide = null ? 0 : std::strtold(c.value, nullptr);
    const bool inexact = !null && !exponent &&
                         (value.find('.') != std::string::npos ? digits.size() > 15
                                                               : wide < -9223372036854775808.0L || wide > 9223372036854775807.0L);
    const bool integerColumn = std::string(c.type).find("INT") != std::string::npos;
    run(("DELETE FROM " + table).c_str());
    std::string failed;
    switch (path) {
    case Path::Literal: failed = state("INSERT INTO " + table + " (C) VALUES (" + value + ")"); break;
    case Path::Expression:
      if (inexact) return "";
      failed = state("INSERT INTO " + table + " (C) VALUES (" +
                     (null ? "CAST(NULL AS INTEGER)" : value) + " + 0)");
      break;
    case Path::Query:
      failed = state("INSERT INTO " + table + " (C) SELECT " + (null ? "CAST(NULL AS INTEGER)" : value) +
                     " FROM SYSZEL.SYSTABLES FETCH FIRST 1 ROWS ONLY");
      break;
    case Path::Update:
      run(("INSERT INTO " + table + " (X, C) VALUES (0, 1)").c_str());
      failed = state("UPDATE " + table + " SET C = " + value);
      if (!failed.empty()) return failed;
      break;
    case Path::Default:
    case Path::DefaultKeyword:
    case Path::DefaultKeywordAllColumns:
    case Path::DefaultKeywordFirst:
    case Path::UpdateDefault:
    case Path::UpdateRowDefault:
    case Path::QueryDefault:
    case Path::LoadDefault:
    case Path::AlterDefault: {
      // A row that names no value for the column, or names DEFAULT for it, or a row there is when the
      // column is added: it takes the DEFAULT written, or none for NULL. The table is made again with
      // it, and again without it after.
      run(("DROP TABLE " + table).c_str());
      std::string column = std::string("C ") + c.type + (null ? "" : " DEFAULT " + value) + c.tail;
      if (path == Path::AlterDefault) {
        // A key is no column added; a NOT NULL column added needs a default.
        if (std::string(c.tail).find("PRIMARY") != std::string::npos || (null && *c.tail)) {
          run(("CREATE TABLE " + table + " (X INTEGER, C " + c.type + c.tail + ")").c_str());
          return "";
        }
        run(("CREATE TABLE " + table + " (X INTEGER)").c_str());
        run(("INSERT INTO " + table + " (X) VALUES (0)").c_str());
        failed = state("ALTER TABLE " + table + " ADD COLUMN " + column);
      } else {
        failed = state("CREATE TABLE " + table + " (X INTEGER, " + column + ")");
      }
      if (failed.empty()) {
        switch (path) {
        case Path::AlterDefault: break;
        case Path::Default: failed = state("INSERT INTO " + table + " (X) VALUES (0)"); break;
        case Path::QueryDefault:
          failed = state("INSERT INTO " + table + " (X) SELECT 0 FROM SYSZEL.SYSTABLES FETCH FIRST 1 ROWS ONLY");
          break;
        case Path::LoadDefault: failed = load(table, "X", "0"); break;
        case Path::DefaultKeyword: failed = state("INSERT INTO " + table + " (X, C) VALUES (0, DEFAULT)"); break;
        case Path::DefaultKeywordAllColumns: failed = state("INSERT INTO " + table + " VALUES (0, DEFAULT)"); break;
        case Path::DefaultKeywordFirst: failed = state("INSERT INTO " + table + " (C, X) VALUES (DEFAULT, 0)"); break;
        default:
          run(("INSERT INTO " + table + " (X, C) VALUES (0, 1)").c_str());
          failed = state(path == Path::UpdateDefault ? "UPDATE " + table + " SET C = DEFAULT"
                                                     : "UPDATE " + table + " SET (X, C) = (1, DEFAULT)");
        }
      }
      if (failed.empty()) failed = first("SELECT " + storedAs + " FROM " + table);
      state("DROP TABLE " + table);  // none when the CREATE failed
      run(("CREATE TABLE " + table + " (X INTEGER, C " + c.type + c.tail + ")").c_str());
      return failed;
    }
    case Path::Text:
    case Path::DecimalText:
    case Path::RealText:
      failed = bound(table, "C", SQL_C_CHAR,
                     path == Path::Text ? SQL_VARCHAR : path == Path::RealText ? SQL_REAL : SQL_DECIMAL,
                     null ? nullptr : c.value, static_cast<SQLINTEGER>(value.size()));
      break;
    case Path::Short: {
      SQLSMALLINT v = static_cast<SQLSMALLINT>(number);
      if (!null && v != number) return "";
      failed = bound(table, "C", SQL_C_SHORT, SQL_SMALLINT, null ? nullptr : &v, 0);
      break;
    }
    case Path::Long: {
      if (!null && !(number >= INT32_MIN && number <= INT32_MAX && number == std::trunc(number))) return "";
      SQLINTEGER v = static_cast<SQLINTEGER>(number);
      failed = bound(table, "C", SQL_C_LONG, SQL_INTEGER, null ? nullptr : &v, 0);
      break;
    }
    case Path::Float: {
      if (!null && !(exactDouble && std::fabs(number) <= FLT_MAX && static_cast<double>(static_cast<float>(number)) == number))
        return "";
      SQLREAL v = static_cast<SQLREAL>(number);
      failed = bound(table, "C", SQL_C_FLOAT, SQL_REAL, null ? nullptr : &v, 0);
      break;
    }
    case Path::Double: {
      // A double of a literal with more digits than it holds is another value for a REAL column.
      if (!std::isfinite(number) || !exactDouble || (inexact && !integerColumn)) return "";
      SQLDOUBLE v = number;
      failed = bound(table, "C", SQL_C_DOUBLE, SQL_DOUBLE, null ? nullptr : &v, 0);
      break;
    }
    case Path::UpdateDouble: {
      if (!std::isfinite(number) || !exactDouble || (inexact && !integerColumn)) return "";
      run(("INSERT INTO " + table + " (X, C) VALUES (0, 1)").c_str());
      SQLDOUBLE v = number;
      failed = boundTo("UPDATE " + table + " SET C = ?", SQL_C_DOUBLE, SQL_DOUBLE, null ? nullptr : &v, 0);
      break;
    }
    case Path::Load: failed = load(table, "X,C", "0," + (null ? "" : value)); break;
    case Path::UpdateCase:
      run(("INSERT INTO " + table + " (X, C) VALUES (0, 1)").c_str());
      failed = state("UPDATE " + table + " SET C = CASE WHEN X = 0 THEN " + value + " END WHERE X = 0");
      if (!failed.empty()) return failed;
      break;
    case Path::UpdateRow:
      run(("INSERT INTO " + table + " (X, C) VALUES (0, 1)").c_str());
      failed = state("UPDATE " + table + " SET (X, C) = (1, " + value + ")");
      if (!failed.empty()) return failed;
      break;
    case Path::UpdateQueryRow:
      run(("INSERT INTO " + table + " (X, C) VALUES (0, 1)").c_str());
      failed = state("UPDATE " + table + " SET (X, C) = (SELECT 1, " + (null ? "CAST(NULL AS INTEGER)" : value) +
                     " FROM SYSZEL.SYSTABLES FETCH FIRST 1 ROWS ONLY)");
      if (!failed.empty()) return failed;
      break;
    case Path::UpdateText:
    case Path::UpdateRealText:
      run(("INSERT INTO " + table + " (X, C) VALUES (0, 1)").c_str());
      failed = boundTo("UPDATE " + table + " SET C = ? WHERE X = 0", SQL_C_CHAR,
                       path == Path::UpdateText ? SQL_VARCHAR : SQL_REAL, null ? nullptr : c.value,
                       static_cast<SQLINTEGER>(value.size()));
      break;
    case Path::DoubleAsBigint: {
      // A BIGINT marker takes the double cut toward zero: for an integer column the same as the column.
      if (!integerColumn || !std::isfinite(number) || !exactDouble) return "";
      SQLDOUBLE v = number;
      failed = bound(table, "C", SQL_C_DOUBLE, SQL_BIGINT, null ? nullptr : &v, 0);
      break;
    }
    case Path::FloatAsBigint: {
      if (!integerColumn || !(exactDouble && std::fabs(number) <= FLT_MAX &&
                              static_cast<double>(static_cast<float>(number)) == number)) {
        return "";
      }
      SQLREAL v = static_cast<SQLREAL>(number);
      failed = bound(table, "C", SQL_C_FLOAT, SQL_BIGINT, null ? nullptr : &v, 0);
      break;
    }
    }
    return failed.empty() ? first("SELECT " + storedAs + " FROM " + table) : failed;
  }
};

TEST_F(StoredValuePathsTest, EveryPathStoresTheSameValueOrFailsAlike) {
  const Path paths[] = {Path::Literal, Path::Expression, Path::Query, Path::Update, Path::Default, Path::Text,
                        Path::Short, Path::Long, Path::Float, Path::Double, Path::DecimalText, Path::UpdateDouble, Path::Load,
                        Path::UpdateCase, Path::UpdateText, Path::DoubleAsBigint, Path::FloatAsBigint,
                        Path::UpdateRow, Path::UpdateQueryRow, Path::DefaultKeyword,
                        Path::DefaultKeywordAllColumns, Path::DefaultKeywordFirst, Path::UpdateDefault,
                        Path::UpdateRowDefault, Path::QueryDefault, Path::LoadDefault, Path::AlterDefault};
  int n = 0;
  for (const ValuePathCase& c : kCases) {
    const std::string table = "V.T" + std::to_string(++n);
    run(("CREATE TABLE " + table + " (X INTEGER, C " + c.type + c.tail + ")").c_str());
    for (Path path : paths) {
      std::string expected = c.stored;
      // The dialect refuses a DEFAULT its column cannot hold when the table is made.
      const bool fromDefault = path == Path::Default || path == Path::DefaultKeyword ||
                               path == Path::DefaultKeywordAllColumns || path == Path::DefaultKeywordFirst ||
                               path == Path::UpdateDefault || path == Path::UpdateRowDefault ||
                               path == Path::QueryDefault || path == Path::LoadDefault || path == Path::AlterDefault;
      if (fromDefault && expected == "22003") expected = "42894";
      std::string got = through(path, c, table);
      if (got.empty()) continue;
      EXPECT_EQ(got, expected) << c.type << c.tail << " <- " << c.value << " (" << pathName(path) << ")";
    }
  }
}

// A DECIMAL constant given to a character or graphic column is its digits with the scale it is written
// in, whichever statement carries it; a CHAR or GRAPHIC column pads them. (A C number bound for a marker
// has no scale, and an expression's scale is its own: those paths are not among these.)
TEST_F(StoredValuePathsTest, ADecimalConstantKeepsItsScaleInACharacterColumn) {
  const ValuePathCase cases[] = {
      {"VARCHAR(12)", "", "12.50", "12.50"},
      {"VARCHAR(12)", "", "0.10", "0.10"},
      {"VARCHAR(12)", "", "100.000", "100.000"},
      {"VARCHAR(12)", "", "-1.50", "-1.50"},
      {"VARCHAR(12)", "", "5.", "5"},
      {"VARCHAR(12)", "", ".5", "0.5"},
      {"VARCHAR(12)", "", "5", "5"},
      {"CHAR(8)", "", "12.50", "12.50   "},
      {"CHAR(8)", "", "0.10", "0.10    "},
      {"CHAR(8)", "", "100.000", "100.000 "},
      {"CHAR(8)", "", "-1.50", "-1.50   "},
      {"CHAR(8)", "", "5.", "5       "},
      {"VARGRAPHIC(8)", "", "12.50", "12.50"},
      {"GRAPHIC(8)", "", "-1.50", "-1.50   "},
  };
  int n = 0;
  for (const ValuePathCase& c : cases) {
    const std::string table = "V.C" + std::to_string(++n);
    run(("CREATE TABLE " + table + " (X INTEGER, C " + std::string(c.type) + ")").c_str());
    for (Path path : {Path::Literal, Path::Query, Path::Update, Path::UpdateRow, Path::UpdateQueryRow}) {
      EXPECT_EQ(through(path, c, table), c.stored) << c.type << " <- " << c.value << " (" << pathName(path) << ")";
    }
  }
  // A table of character columns alone takes the constant the same way.
  run("CREATE TABLE V.CO (C VARCHAR(12), D CHAR(6))");
  run("INSERT INTO V.CO VALUES (12.50, -0.10)");
  EXPECT_EQ(first("SELECT C || '|' || D FROM V.CO"), "12.50|-0.10 ");
  run("UPDATE V.CO SET C = 100.000, D = 3.10");
  EXPECT_EQ(first("SELECT C || '|' || D FROM V.CO"), "100.000|3.10  ");
}

// What a REAL column holds is the single nearest the value given, on every path: as a DOUBLE it has the
// single's exact value (Python: struct.unpack('f', struct.pack('f', x))).
TEST_F(StoredValuePathsTest, ARealHoldsTheNearestSingleOnEveryPath) {
  const ValuePathCase cases[] = {
      {"REAL", "", "0.1", "0.10000000149011612"},
      {"REAL", "", "16777217", "16777216"},
      {"REAL", "", "-1e30", "-1.0000000150474662e+30"},
      {"REAL", "", "2.5", "2.5"},
      // Digits just beside a point halfway between two singles: through a double they would round twice.
      {"REAL", "", "8388609.499999999999", "8388609"},
      {"REAL", "", "-8388609.500000000001", "-8388610"},
      {"REAL", "", "16777217.000000001", "16777218"},
  };
  storedAs = "C * 1E0";
  int n = 0;
  for (const ValuePathCase& c : cases) {
    const std::string table = "V.S" + std::to_string(++n);
    run(("CREATE TABLE " + table + " (X INTEGER, C " + std::string(c.type) + ")").c_str());
    for (Path path : {Path::Literal, Path::Expression, Path::Query, Path::Update, Path::Default, Path::Text,
                      Path::Float, Path::Double, Path::UpdateDouble, Path::Load, Path::UpdateCase, Path::UpdateText,
                      Path::UpdateRow, Path::UpdateQueryRow, Path::DefaultKeyword, Path::RealText,
                      Path::UpdateRealText}) {
      std::string got = through(path, c, table);
      if (got.empty()) continue;
      EXPECT_EQ(got, c.stored) << c.value << " (" << pathName(path) << ")";
    }
  }
  // Just below the point halfway from the largest single to 2^128, as text: the largest single, not out
  // of range. (As a literal with an exponent it is a double, and that double is the halfway point.)
  const ValuePathCase largest = {"REAL", "", "3.40282356779733661637539395458142568447e38", "3.4028234663852886e+38"};
  run("CREATE TABLE V.SL (X INTEGER, C REAL)");
  for (Path path : {Path::Text, Path::UpdateText, Path::RealText, Path::UpdateRealText, Path::Load})
    EXPECT_EQ(through(path, largest, "V.SL"), largest.stored) << pathName(path);
}

// A constant with an exponent is a double (Python: float('8388609.499999999999') is 8388609.5): a column
// takes it as it takes that double, the single nearest it for a REAL (ties to even: 8388610), cut toward
// zero for an integer, whichever statement carries it, its DEFAULT too.
TEST_F(StoredValuePathsTest, AConstantWithAnExponentIsADoubleOnEveryPath) {
  const ValuePathCase cases[] = {
      {"REAL", "", "8388609.499999999999E0", "8388610"},
      {"REAL", "", "-8388609.499999999999E0", "-8388610"},
      {"BIGINT", "", "9007199254740993E0", "9007199254740992"},
      {"BIGINT", "", "9.223372036854775807E18", "22003"},
      {"INTEGER", "", "2147483647.9E0", "2147483647"},
      {"DOUBLE", "", "0.30000000000000004E0", "0.30000000000000004"},
      // Digits the store alone reads a unit off the nearest double.
      {"DOUBLE", "", "6.14706847765558E271", "6.14706847765558e+271"},
      {"DECIMAL(9,2)", "", "1E0", "1.00"},
      // A DECIMAL takes the double's shortest digits (repr 0.12345678901234568), not the digits written.
      {"DECIMAL(31,20)", "", "0.12345678901234567890E0", "0.12345678901234568000"},
      {"DECIMAL(31,0)", "", "1.2915638270260502E17", "129156382702605020"},
      {"DECIMAL(5,2)", "", "1E300", "22003"},
  };
  int n = 0;
  for (const ValuePathCase& c : cases) {
    const std::string table = "V.E" + std::to_string(++n);
    run(("CREATE TABLE " + table + " (X INTEGER, C " + std::string(c.type) + ")").c_str());
    for (Path path : {Path::Literal, Path::Expression, Path::Query, Path::Update, Path::UpdateCase, Path::UpdateRow,
                      Path::UpdateQueryRow, Path::Default, Path::DefaultKeyword, Path::UpdateDefault,
                      Path::QueryDefault, Path::LoadDefault, Path::AlterDefault}) {
      std::string expected = c.stored;
      const bool fromDefault = path == Path::Default || path == Path::DefaultKeyword || path == Path::UpdateDefault ||
                               path == Path::QueryDefault || path == Path::LoadDefault || path == Path::AlterDefault;
      if (fromDefault && expected == "22003") expected = "42894";
      std::string got = through(path, c, table);
      if (got.empty()) continue;
      EXPECT_EQ(got, expected) << c.type << " <- " << c.value << " (" << pathName(path) << ")";
    }
  }
}

// A default is stored in its column's form on every path a row takes it, as an INSERT of its constant
// stores it: a DECIMAL at its scale, a GRAPHIC(n) padded to n characters, a CHAR(n) to n bytes, a REAL
// the single nearest its digits, a number in a character or graphic column the text it is shown as.
TEST_F(StoredValuePathsTest, ADefaultIsStoredInTheColumnsFormOnEveryPath) {
  const ValuePathCase cases[] = {
      {"DECIMAL(9,2)", "", "1", "1.00"},
      {"DECIMAL(9,2)", "", "-0.5", "-0.50"},
      {"DECIMAL(9,2)", "", "1.239", "1.23"},
      {"GRAPHIC(3)", "", "'\xC3\xA9'", "\xC3\xA9  "},
      {"CHAR(4)", "", "'ab'", "ab  "},
      {"REAL", "", "0.1", "0.1"},
      {"DOUBLE", "", "0.1", "0.1"},
      {"VARCHAR(10)", "", "1234", "1234"},
      {"CHAR(6)", "", "1.0", "1.0   "},
      {"GRAPHIC(4)", "", "2.5E0", "2.5 "},
      {"VARGRAPHIC(6)", "", "-.50", "-0.50"},
      {"CLOB(20)", "", "1E20", "1e+20"},
      {"LONG VARCHAR", "", "007", "7"},
  };
  int n = 0;
  for (const ValuePathCase& c : cases) {
    const std::string table = "V.F" + std::to_string(++n);
    run(("CREATE TABLE " + table + " (X INTEGER, C " + std::string(c.type) + ")").c_str());
    for (Path path : {Path::Literal, Path::Default, Path::DefaultKeyword, Path::DefaultKeywordAllColumns, Path::DefaultKeywordFirst,
                      Path::UpdateDefault, Path::UpdateRowDefault, Path::QueryDefault, Path::LoadDefault,
                      Path::AlterDefault}) {
      EXPECT_EQ(through(path, c, table), c.stored) << c.type << " DEFAULT " << c.value << " (" << pathName(path) << ")";
    }
  }
}

// Digits in a DECIMAL or character column become the single nearest them, as a literal's do, through
// a CAST, an INSERT ... SELECT and an UPDATE; the largest REAL, shown as text, goes back in.
TEST_F(StoredValuePathsTest, DigitsOfAColumnBecomeTheNearestSingle) {
  run("CREATE TABLE V.DS (E DECIMAL(31,20), C VARCHAR(40), R REAL)");
  run("INSERT INTO V.DS (E, C) VALUES (8388609.499999999999, ' 8388609.499999999999 ')");
  EXPECT_EQ(first("SELECT CAST(E AS REAL) FROM V.DS"), "8388609");
  EXPECT_EQ(first("SELECT CAST(C AS REAL) FROM V.DS"), "8388609");
  run("UPDATE V.DS SET R = E");
  EXPECT_EQ(first("SELECT R FROM V.DS"), "8388609");
  run("UPDATE V.DS SET R = C");
  EXPECT_EQ(first("SELECT R FROM V.DS"), "8388609");
  run("DELETE FROM V.DS");
  run("INSERT INTO V.DS (R) SELECT E FROM (VALUES CAST(-8388609.499999999999 AS DECIMAL(31,20))) AS Q (E)");
  EXPECT_EQ(first("SELECT R FROM V.DS"), "-8388609");
  run("UPDATE V.DS SET R = 3.4028235e38");
  const std::string shown = first("SELECT R FROM V.DS");
  EXPECT_EQ(shown, "3.4028235e+38");
  EXPECT_EQ(state("UPDATE V.DS SET C = '" + shown + "'"), "");
  EXPECT_EQ(first("SELECT CAST(C AS REAL) FROM V.DS"), shown);
  EXPECT_EQ(state("UPDATE V.DS SET R = CAST('-' || C AS REAL)"), "");
  EXPECT_EQ(first("SELECT R FROM V.DS"), "-" + shown);
  // Fetched into a float, the text is read to the single nearest its digits too.
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT '8388609.499999999999', C FROM V.DS"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLREAL near = 0, largest = 0;
  SQLINTEGER length = 0;
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_FLOAT, &near, sizeof near, &length), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_FLOAT, &largest, sizeof largest, &length), SQL_SUCCESS);
  EXPECT_EQ(near, 8388609.0f);
  EXPECT_EQ(largest, FLT_MAX);
  SQLFreeStmt(stmt, SQL_DROP);
}

// The keyword DEFAULT as a value stores what a row that names no value for the column stores: its
// default in the column's form (a DECIMAL at its scale, a CHAR padded with blanks, the type's own
// default for WITH DEFAULT), NULL for a nullable column without one, 23502 for a NOT NULL column without
// one; in some rows of a VALUES list and not in others, in an INSERT and an UPDATE alike.
TEST_F(StoredValuePathsTest, TheKeywordDefaultStoresTheColumnsDefault) {
  run("CREATE TABLE V.DF (ID INTEGER NOT NULL, D DECIMAL(9,2) DEFAULT 1.5, C CHAR(4) DEFAULT 'ab', "
      "V VARCHAR(10) WITH DEFAULT, N INTEGER, DT DATE DEFAULT '2024-02-29', NN SMALLINT NOT NULL WITH DEFAULT 7, "
      "TS TIMESTAMP DEFAULT CURRENT TIMESTAMP)");
  // Each column of a row as text, '|' between them, "-" for NULL (of the timestamp whether it is set).
  auto row = [&](int id) {
    std::string out;
    for (const char* column : {"D", "'[' || C || ']'", "'[' || V || ']'", "N", "DT", "NN", "CASE WHEN TS IS NULL THEN 'none' ELSE 'set' END"}) {
      const std::string value =
          first("SELECT " + std::string(column) + " FROM V.DF WHERE ID = " + std::to_string(id));
      out += (out.empty() ? "" : "|") + (value == kNull ? std::string("-") : value);
    }
    return out;
  };
  EXPECT_EQ(state("INSERT INTO V.DF (ID) VALUES (1)"), "");
  const std::string defaults = row(1);
  EXPECT_EQ(defaults, "1.50|[ab  ]|[]|-|2024-02-29|7|set");
  EXPECT_EQ(state("INSERT INTO V.DF (ID, D, C, V, N, DT) VALUES (2, DEFAULT, DEFAULT, DEFAULT, DEFAULT, DEFAULT), "
                  "(3, 3.25, 'x', 'y', 5, '2024-01-01'), (4, DEFAULT, 'z', DEFAULT, 6, DEFAULT)"),
            "");
  EXPECT_EQ(row(2), defaults);
  EXPECT_EQ(row(3), "3.25|[x   ]|[y]|5|2024-01-01|7|set");
  EXPECT_EQ(row(4), "1.50|[z   ]|[]|6|2024-02-29|7|set");
  EXPECT_EQ(state("INSERT INTO V.DF VALUES (5, DEFAULT, DEFAULT, DEFAULT, DEFAULT, DEFAULT, DEFAULT, DEFAULT)"), "");
  EXPECT_EQ(row(5), defaults);
  EXPECT_EQ(state("UPDATE V.DF SET D = DEFAULT, C = DEFAULT, N = DEFAULT WHERE ID = 3"), "");
  EXPECT_EQ(row(3), "1.50|[ab  ]|[y]|-|2024-01-01|7|set");
  EXPECT_EQ(state("UPDATE V.DF SET (V, DT, NN) = (DEFAULT, DEFAULT, DEFAULT) WHERE ID = 3"), "");
  EXPECT_EQ(row(3), defaults);
  // A NOT NULL column without a default: nothing is stored, nothing changed.
  EXPECT_EQ(state("INSERT INTO V.DF (ID, D) VALUES (6, 2), (DEFAULT, 3)"), "23502");
  EXPECT_EQ(state("UPDATE V.DF SET ID = DEFAULT WHERE ID = 1"), "23502");
  EXPECT_EQ(state("UPDATE V.DF SET (D, ID) = (DEFAULT, DEFAULT) WHERE ID = 1"), "23502");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.DF"), "5");
  // A column named DEFAULT (a delimited name) is a column, and DEFAULT inside an expression no default.
  run("CREATE TABLE V.Q (\"DEFAULT\" INTEGER, Y INTEGER DEFAULT 3)");
  EXPECT_EQ(state("INSERT INTO V.Q VALUES (1, DEFAULT)"), "");
  EXPECT_EQ(state("UPDATE V.Q SET Y = \"DEFAULT\" + 1"), "");
  EXPECT_EQ(first("SELECT Y FROM V.Q"), "2");
  EXPECT_NE(state("INSERT INTO V.Q VALUES (1, DEFAULT + 1)"), "");
  // A row of more values than the table has columns fails as it does without DEFAULT.
  EXPECT_EQ(state("INSERT INTO V.Q VALUES (1, DEFAULT, DEFAULT)"), state("INSERT INTO V.Q VALUES (1, 2, 3)"));
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.Q"), "1");
}

// A DOUBLE or REAL value taken by a DECIMAL (a CAST, an INSERT, an UPDATE, a bound double) is the
// shortest number that reads back as the same double (Python's repr), cut to the scale: every digit
// the double tells, no binary tail, and no fewer digits than it tells.
TEST_F(StoredValuePathsTest, ADoubleBecomesADecimalByItsShortestDigits) {
  run("CREATE TABLE V.G (X INTEGER, D DECIMAL(31,0), M DECIMAL(31,10), Q DECIMAL(5,2), F DOUBLE, R REAL, B BIGINT)");
  run("INSERT INTO V.G (X, F, R) VALUES (0, 123456789012345678E0, 0.3)");
  EXPECT_EQ(first("SELECT CAST(F AS DECIMAL(31,0)) FROM V.G"), "123456789012345680");
  EXPECT_EQ(first("SELECT CAST(F AS BIGINT) FROM V.G"), "123456789012345680");
  EXPECT_EQ(first("SELECT CAST(F / 1000000000000000 AS DECIMAL(31,10)) FROM V.G"), "123.4567890123");
  EXPECT_EQ(first("SELECT CAST(R AS DECIMAL(5,2)) FROM V.G"), "0.30");
  EXPECT_EQ(state("UPDATE V.G SET D = F, Q = R"), "");
  EXPECT_EQ(first("SELECT D FROM V.G"), "123456789012345680");
  EXPECT_EQ(first("SELECT Q FROM V.G"), "0.30");
  EXPECT_EQ(state("UPDATE V.G SET (D, M) = (F + 2, F / 3)"), "");
  EXPECT_EQ(first("SELECT D FROM V.G"), "123456789012345680");
  EXPECT_EQ(first("SELECT M FROM V.G"), "41152263004115224.0000000000");
  run("DELETE FROM V.G WHERE X = 0");
  EXPECT_EQ(state("INSERT INTO V.G (X, D) SELECT 1, 123456789012345678E0 FROM SYSZEL.SYSTABLES FETCH FIRST 1 ROWS ONLY"),
            "");
  EXPECT_EQ(first("SELECT D FROM V.G WHERE X = 1"), "123456789012345680");
  const struct {
    const char* column;
    double value;
    SQLSMALLINT sqlType;
    const char* stored;
  } bounds[] = {
      {"D", 1e30, SQL_DOUBLE, "1000000000000000000000000000000"},
      {"D", 1e30, SQL_DECIMAL, "1000000000000000000000000000000"},
      {"D", 123456789012345678.0, SQL_DOUBLE, "123456789012345680"},
      {"M", 0.1, SQL_DOUBLE, "0.1000000000"},
      {"Q", 0.3, SQL_DECIMAL, "0.30"},
      {"Q", -0.07, SQL_DOUBLE, "-0.07"},
      {"Q", 1000.0, SQL_DOUBLE, "22003"},
      // Bound as SQL type REAL a double is the nearest single (numpy.float32), as its text would be.
      {"F", 0.1, SQL_REAL, "0.10000000149011612"},
      {"F", 3.4028235e38, SQL_REAL, "3.4028234663852886e+38"},
      {"F", 3.5e38, SQL_REAL, "22003"},
      {"R", 0.1, SQL_REAL, "0.1"},
  };
  for (const auto& b : bounds) {
    run("DELETE FROM V.G");
    SQLDOUBLE v = b.value;
    const std::string failed = bound("V.G", b.column, SQL_C_DOUBLE, b.sqlType, &v, 0);
    EXPECT_EQ(failed.empty() ? first(std::string("SELECT ") + b.column + " FROM V.G") : failed, b.stored)
        << b.column << " <- " << b.value << " as " << b.sqlType;
  }
  // Whole-number doubles of every size give their shortest digits too, not the binary value's (Python's
  // repr: 1.2915638270260502e17, not 129156382702605024), on every path, and a BIGINT takes the same
  // number as a DECIMAL does, or 22003 beyond its range. -2^63 (shortest digits -9223372036854776000) is
  // a BIGINT as it is.
  const struct {
    const char* literal;
    double value;
    const char* whole;
    const char* bigint;
  } wholes[] = {
      {"1.2915638270260502E17", 1.2915638270260502e17, "129156382702605020", "129156382702605020"},
      {"-1.2915638270260502E17", -1.2915638270260502e17, "-129156382702605020", "-129156382702605020"},
      {"1.2345678901234568E18", 1.2345678901234568e18, "1234567890123456800", "1234567890123456800"},
      {"1.2345678901234568E20", 1.2345678901234568e20, "123456789012345680000", "22003"},
      {"1.2345678901234568E22", 1.2345678901234568e22, "12345678901234568000000", "22003"},
      {"1.8014398509481984E16", 1.8014398509481984e16, "18014398509481984", "18014398509481984"},
      {"-9.007199254740993E15", -9.007199254740993e15, "-9007199254740992", "-9007199254740992"},
      {"9.2233720368547748E18", 9.2233720368547748e18, "9223372036854775000", "9223372036854775000"},
      {"-9.2233720368547748E18", -9.2233720368547748e18, "-9223372036854775000", "-9223372036854775000"},
      {"9.223372036854775807E18", 9.223372036854775807e18, "9223372036854776000", "22003"},
      {"-9.223372036854775808E18", -9.223372036854775808e18, "-9223372036854776000", "-9223372036854775808"},
  };
  for (const auto& w : wholes) {
    const std::string whole = w.whole, bigint = w.bigint;
    run("DELETE FROM V.G");
    run((std::string("INSERT INTO V.G (X, F) VALUES (0, ") + w.literal + ")").c_str());
    for (const char* cast : {"CAST(F AS BIGINT)", "BIGINT(F)", "CAST(F * 1 AS BIGINT)"})
      EXPECT_EQ(first(std::string("SELECT ") + cast + " FROM V.G"), bigint) << w.literal << " " << cast;
    const std::string updated = state("UPDATE V.G SET B = F");
    EXPECT_EQ(updated.empty() ? first("SELECT B FROM V.G") : updated, bigint) << w.literal << " by UPDATE";
    const std::string inserted = state("INSERT INTO V.G (X, B) SELECT 1, F FROM V.G WHERE X = 0");
    EXPECT_EQ(inserted.empty() ? first("SELECT B FROM V.G WHERE X = 1") : inserted, bigint)
        << w.literal << " by INSERT ... SELECT";
    for (SQLSMALLINT sqlType : {SQLSMALLINT{SQL_DOUBLE}, SQLSMALLINT{SQL_BIGINT}}) {
      run("DELETE FROM V.G");
      SQLDOUBLE v = w.value;
      const std::string failed = bound("V.G", "B", SQL_C_DOUBLE, sqlType, &v, 0);
      EXPECT_EQ(failed.empty() ? first("SELECT B FROM V.G") : failed, bigint) << w.literal << " bound as " << sqlType;
    }
    run("DELETE FROM V.G");
    run((std::string("INSERT INTO V.G (X, F) VALUES (0, ") + w.literal + ")").c_str());
    EXPECT_EQ(first("SELECT CAST(F AS DECIMAL(31,0)) FROM V.G"), whole) << w.literal;
    EXPECT_EQ(first("SELECT CAST(F AS DECIMAL(31,2)) FROM V.G"), whole + ".00") << w.literal;
    EXPECT_EQ(state("UPDATE V.G SET D = F"), "");
    EXPECT_EQ(first("SELECT D FROM V.G"), whole) << w.literal << " by UPDATE";
    EXPECT_EQ(state("INSERT INTO V.G (X, D) SELECT 1, F FROM V.G"), "");
    EXPECT_EQ(first("SELECT D FROM V.G WHERE X = 1"), whole) << w.literal << " by INSERT ... SELECT";
    for (SQLSMALLINT sqlType : {SQLSMALLINT{SQL_DOUBLE}, SQLSMALLINT{SQL_DECIMAL}}) {
      run("DELETE FROM V.G");
      SQLDOUBLE v = w.value;
      const std::string failed = bound("V.G", "D", SQL_C_DOUBLE, sqlType, &v, 0);
      EXPECT_EQ(failed.empty() ? first("SELECT D FROM V.G") : failed, whole) << w.literal << " as " << sqlType;
    }
  }
}

// A DOUBLE or REAL made a character string has the shortest digits that read back as the same value,
// also as a whole number from 2^53 (a REAL from 2^24) up, where its binary value has more: fetched as
// characters, cast, concatenated, assigned to a character column, bound to a marker for one. Expected
// texts: Python's repr of the float (numpy.float32's for a REAL), written plainly where that is not
// longer than its exponent form.
TEST_F(StoredValuePathsTest, AFloatingValueMadeATextHasItsShortestDigitsOnEveryPath) {
  run("CREATE TABLE V.W (X INTEGER, F DOUBLE, R REAL, V VARCHAR(40))");
  const struct {
    const char* literal;
    double value;
    const char* text;
  } doubles[] = {
      {"1.2915638270260502E17", 1.2915638270260502e17, "129156382702605020"},
      {"-9.2233720368547748E18", -9.2233720368547748e18, "-9223372036854775000"},
      {"1.2345678901234568E22", 1.2345678901234568e22, "1.2345678901234568e+22"},
      {"9007199254740994E0", 9007199254740994.0, "9007199254740994"},
      {"0.30000000000000004E0", 0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& d : doubles) {
    run("DELETE FROM V.W");
    run((std::string("INSERT INTO V.W (X, F) VALUES (0, ") + d.literal + ")").c_str());
    for (const char* text : {"F", "F || ''", "RTRIM(CHAR(F))", "CAST(F AS VARCHAR(40))", "RTRIM(CAST(F AS CHAR(30)))",
                             "CAST(F AS VARGRAPHIC(30))"}) {
      EXPECT_EQ(first(std::string("SELECT ") + text + " FROM V.W"), d.text) << d.literal << " " << text;
    }
    EXPECT_EQ(state("UPDATE V.W SET V = F"), "");
    EXPECT_EQ(first("SELECT V FROM V.W"), d.text) << d.literal << " by UPDATE";
    EXPECT_EQ(first("SELECT COUNT(*) FROM V.W WHERE CAST(V AS DOUBLE) = F"), "1") << d.literal;
    run("DELETE FROM V.W");
    SQLDOUBLE v = d.value;
    EXPECT_EQ(bound("V.W", "V", SQL_C_DOUBLE, SQL_DOUBLE, &v, 0), "");
    EXPECT_EQ(first("SELECT V FROM V.W"), d.text) << d.literal << " bound";
  }
  const struct {
    const char* literal;
    float value;
    const char* text;
  } singles[] = {
      {"123456789", 123456792.0f, "123456790"},
      {"2147483647", 2147483648.0f, "2147483600"},
      {"1E10", 1e10f, "1e+10"},
      {"16777217", 16777216.0f, "16777216"},
  };
  for (const auto& r : singles) {
    run("DELETE FROM V.W");
    run((std::string("INSERT INTO V.W (X, R) VALUES (0, ") + r.literal + ")").c_str());
    for (const char* text : {"R", "R || ''", "RTRIM(CHAR(R))", "CAST(R AS VARCHAR(20))", "RTRIM(R)", "LOWER(R)"})
      EXPECT_EQ(first(std::string("SELECT ") + text + " FROM V.W"), r.text) << r.literal << " " << text;
    EXPECT_EQ(state("UPDATE V.W SET V = R"), "");
    EXPECT_EQ(first("SELECT V FROM V.W"), r.text) << r.literal << " by UPDATE";
    EXPECT_EQ(first("SELECT COUNT(*) FROM V.W WHERE CAST(V AS REAL) = R"), "1") << r.literal;
    run("DELETE FROM V.W");
    SQLREAL v = r.value;
    EXPECT_EQ(bound("V.W", "V", SQL_C_FLOAT, SQL_REAL, &v, 0), "");
    EXPECT_EQ(first("SELECT V FROM V.W"), r.text) << r.literal << " bound";
  }
}

// Infinity and NaN are values of no SQL type: a C double or float holding one is refused with 22003,
// whatever SQL type it is bound as and whatever column it is for.
TEST_F(StoredValuePathsTest, InfinityAndNanAreOutOfRangeForEveryMarker) {
  run("CREATE TABLE V.F (X INTEGER, D DOUBLE, B BIGINT, V VARCHAR(40), M DECIMAL(9,2))");
  const double values[] = {HUGE_VAL, -HUGE_VAL, std::nan("")};
  const SQLSMALLINT sqlTypes[] = {SQL_CHAR, SQL_VARCHAR, SQL_DOUBLE, SQL_REAL, SQL_BIGINT, SQL_INTEGER, SQL_DECIMAL};
  for (const char* column : {"D", "B", "V", "M"}) {
    for (double v : values) {
      for (SQLSMALLINT sqlType : sqlTypes) {
        SQLDOUBLE d = v;
        SQLREAL f = static_cast<SQLREAL>(v);
        EXPECT_EQ(bound("V.F", column, SQL_C_DOUBLE, sqlType, &d, 0), "22003") << column << " " << v << " " << sqlType;
        EXPECT_EQ(bound("V.F", column, SQL_C_FLOAT, sqlType, &f, 0), "22003") << column << " " << v << " " << sqlType;
      }
    }
  }
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.F"), "0");
}

// A double or float bound to a marker beside a character string is the text it is shown as (Python's
// repr of the double: 0.30000000000000004, 1e+20, 12.0 shown as 12), a value bound as SQL type REAL the
// shortest text of its single (numpy.float32(0.1) is 0.1); where SQLite would write 15 digits (0.3,
// 12.0). So a double finds the text it wrote, and 12.0 finds '12' as the literal 12.0E0 does. An integer
// is its digits, which a computed string (UPPER of a CHAR(4) '12  ') equals as the column does.
TEST_F(StoredValuePathsTest, ANumberBoundBesideATextIsTheTextItIsShownAs) {
  run("CREATE TABLE V.BT (ID INTEGER, V VARCHAR(30), C CHAR(4), G GRAPHIC(4))");
  run("INSERT INTO V.BT VALUES (1, '12', '12', '12')");
  SQLDOUBLE big = 1e20;
  ASSERT_EQ(boundTo("INSERT INTO V.BT (ID, V) VALUES (2, ?)", SQL_C_DOUBLE, SQL_DOUBLE, &big, 0), "");
  EXPECT_EQ(first("SELECT V FROM V.BT WHERE ID = 2"), "1e+20");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.BT WHERE V = 12.0E0"), "1");
  run("INSERT INTO V.BT (ID) VALUES (3)");
  const SQLDOUBLE twelve = 12.0, tenth = 0.1, sum = 0.1 + 0.2;
  const SQLREAL single = 0.1f;
  const SQLINTEGER whole = 12, nine = 9;
  const SQLDOUBLE nineReal = 9.0;
  const long long wholeBig = 12;
  const struct {
    const char* query;
    SQLSMALLINT cType, sqlType;
    const void* value;
    const char* expected;
  } cases[] = {
      {"SELECT COUNT(*) FROM V.BT WHERE V = ?", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE ? = V", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE V = ?", SQL_C_DOUBLE, SQL_DOUBLE, &big, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE V = ?", SQL_C_LONG, SQL_INTEGER, &whole, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE UPPER(C) = ?", SQL_C_SBIGINT, SQL_BIGINT, &wholeBig, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE LOWER(G) = ?", SQL_C_SBIGINT, SQL_BIGINT, &wholeBig, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE ? = UCASE(C)", SQL_C_LONG, SQL_INTEGER, &whole, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE UPPER(C) <> ?", SQL_C_SBIGINT, SQL_BIGINT, &wholeBig, "0"},
      {"SELECT COUNT(*) FROM V.BT WHERE UPPER(V) = ?", SQL_C_LONG, SQL_INTEGER, &whole, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE UPPER(C) IN (?, 'x')", SQL_C_SBIGINT, SQL_BIGINT, &wholeBig, "1"},
      {"SELECT ? || V FROM V.BT WHERE ID = 1", SQL_C_SBIGINT, SQL_BIGINT, &wholeBig, "1212"},
      // Among the arguments of a scalar MAX or MIN of texts it is a text: '9' is above '12'.
      {"SELECT MAX(V, ?) FROM V.BT WHERE ID = 1", SQL_C_LONG, SQL_INTEGER, &nine, "9"},
      {"SELECT MIN(?, V) FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &nineReal, "12"},
      {"SELECT '[' || ? || ']' FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &sum, "[0.30000000000000004]"},
      {"SELECT V || ? FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "1212"},
      {"SELECT V || ? FROM V.BT WHERE ID = 1", SQL_C_FLOAT, SQL_REAL, &single, "120.1"},
      {"SELECT V || ? FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_REAL, &tenth, "120.1"},
      // A float bound as a DOUBLE is the double it converts to.
      {"SELECT ? || V FROM V.BT WHERE ID = 1", SQL_C_FLOAT, SQL_DOUBLE, &single, "0.1000000014901161212"},
      {"SELECT CONCAT(V, ?) FROM V.BT WHERE ID = 2", SQL_C_DOUBLE, SQL_DOUBLE, &big, "1e+201e+20"},
      // Everywhere else a marker is read as a character string: a pattern, a string argument, a value
      // cast to a string, a value beside strings (IN, COALESCE, the results of a CASE).
      {"SELECT COUNT(*) FROM V.BT WHERE V LIKE ?", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE V NOT LIKE ?", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "1"},
      {"SELECT COUNT(*) FROM V.BT WHERE ? LIKE V", SQL_C_DOUBLE, SQL_DOUBLE, &big, "1"},
      {"SELECT REPLACE(V, ?, 'x') FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "x"},
      {"SELECT REPLACE('a12', 'a', ?) FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "1212"},
      {"SELECT COALESCE(V, ?) FROM V.BT WHERE ID = 3", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "12"},
      {"SELECT COALESCE(V, ?) FROM V.BT WHERE ID = 3", SQL_C_FLOAT, SQL_REAL, &single, "0.1"},
      {"SELECT LENGTH(?) FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &sum, "19"},
      {"SELECT LENGTH(?) FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "2"},
      {"SELECT SUBSTR(?, 3) FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &sum, "30000000000000004"},
      {"SELECT SUBSTR(?, 1, 2) FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &big, "1e"},
      {"SELECT TRIM(?) || '|' FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "12|"},
      {"SELECT UPPER(?) FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &big, "1E+20"},
      {"SELECT CAST(? AS VARCHAR(20)) FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "12"},
      {"VALUES (CAST(? AS VARCHAR(20)))", SQL_C_DOUBLE, SQL_DOUBLE, &sum, "0.30000000000000004"},
      {"SELECT CAST(? AS CHAR(4)) || '|' FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "12  |"},
      {"SELECT COUNT(*) FROM V.BT WHERE V IN ('x', ?)", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "1"},
      {"SELECT CASE WHEN ID = 1 THEN ? ELSE V END FROM V.BT WHERE ID = 1", SQL_C_DOUBLE, SQL_DOUBLE, &twelve, "12"},
      {"SELECT CASE ID WHEN 1 THEN V ELSE ? END FROM V.BT WHERE ID = 3", SQL_C_DOUBLE, SQL_DOUBLE, &sum,
       "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER indicator = 0;
    std::string got = "<none>";
    if (SQLPrepare(stmt, sql(c.query), SQL_NTS) != SQL_SUCCESS) {
      got = firstDiag(nullptr, nullptr, stmt).state;
    } else if (SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.cType, c.sqlType, 0, 0, const_cast<void*>(c.value), 0,
                                &indicator) != SQL_SUCCESS ||
               SQLExecute(stmt) != SQL_SUCCESS) {
      got = firstDiag(nullptr, nullptr, stmt).state;
    } else if (SQLFetch(stmt) == SQL_SUCCESS) {
      char text[64] = {0};
      SQLINTEGER length = 0;
      SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
      got = text;
    }
    SQLFreeStmt(stmt, SQL_DROP);
    EXPECT_EQ(got, c.expected) << c.query << " (C type " << c.cType << ", SQL type " << c.sqlType << ")";
  }
}

// A BIGINT bound to a marker beside a DOUBLE is compared as the double nearest it, as a BIGINT column
// or literal is (Python: float(9007199254740993) == 9007199254740992.0), in every form of comparison.
TEST_F(StoredValuePathsTest, ABigintBoundBesideADoubleComparesAsTheNearestDouble) {
  run("CREATE TABLE V.BF (F DOUBLE, B BIGINT, R REAL)");
  run("INSERT INTO V.BF VALUES (9007199254740992E0, 9007199254740993, 16777216)");
  const long long beyond = 9007199254740993LL, next = 9007199254740995LL, realBeyond = 16777217LL;
  const struct {
    const char* query;
    const long long* value;
    const char* expected;
  } cases[] = {
      {"SELECT COUNT(*) FROM V.BF WHERE ? = F", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE F = ?", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE F IN (?)", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE ? IN (F)", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE ? BETWEEN F AND F", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE NULLIF(?, F) IS NULL", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE NULLIF(F, ?) IS NULL", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE NULLIF(?, 9007199254740992E0) IS NULL", &beyond, "1"},
      {"SELECT CASE F WHEN ? THEN 'eq' ELSE 'ne' END FROM V.BF", &beyond, "eq"},
      {"SELECT COUNT(*) FROM V.BF WHERE ? > F", &beyond, "0"},
      // 9007199254740995 is nearest 9007199254740996.0, not F.
      {"SELECT COUNT(*) FROM V.BF WHERE ? = F", &next, "0"},
      {"SELECT COUNT(*) FROM V.BF WHERE ? > F", &next, "1"},
      // Among the results of a COALESCE or a CASE beside a DOUBLE it is the double nearest it too, as
      // COALESCE(B, F) is; beside a REAL the single nearest it (Python: float32(16777217) == 16777216).
      {"SELECT COALESCE(?, F) FROM V.BF", &beyond, "9007199254740992"},
      {"SELECT COUNT(*) FROM V.BF WHERE COALESCE(?, F) = F", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE COALESCE(?, F) = B", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE CASE WHEN F > 0 THEN ? ELSE F END = F", &beyond, "1"},
      {"SELECT CASE WHEN F > 0 THEN ? ELSE F END FROM V.BF", &beyond, "9007199254740992"},
      {"SELECT COALESCE(?, R) FROM V.BF", &realBeyond, "16777216"},
      {"SELECT COUNT(*) FROM V.BF WHERE MAX(?, F) = F", &beyond, "1"},
      {"SELECT MIN(F, ?) FROM V.BF", &beyond, "9007199254740992"},
      // Beside the BIGINT column it stays exact.
      {"SELECT COUNT(*) FROM V.BF WHERE B = ?", &beyond, "1"},
      {"SELECT COUNT(*) FROM V.BF WHERE B = ?", &next, "0"},
  };
  for (const auto& c : cases) {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER indicator = 0;
    std::string got = "<none>";
    if (SQLPrepare(stmt, sql(c.query), SQL_NTS) != SQL_SUCCESS) {
      got = firstDiag(nullptr, nullptr, stmt).state;
    } else if (SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                const_cast<long long*>(c.value), 0, &indicator) != SQL_SUCCESS ||
               SQLExecute(stmt) != SQL_SUCCESS) {
      got = firstDiag(nullptr, nullptr, stmt).state;
    } else if (SQLFetch(stmt) == SQL_SUCCESS) {
      char text[64] = {0};
      SQLINTEGER length = 0;
      SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
      got = text;
    }
    SQLFreeStmt(stmt, SQL_DROP);
    EXPECT_EQ(got, c.expected) << c.query << " with " << *c.value;
  }
}

// A float bound as SQL type REAL is a REAL: written to a character column it is its single's shortest
// text, as REAL(0.1) and a REAL column are, through an INSERT and an UPDATE, padded in a CHAR column.
// Bound as a DOUBLE it is the double it converts to, whose text a CHAR(4) cannot hold.
TEST_F(StoredValuePathsTest, AFloatBoundAsRealIsItsSinglesTextInACharacterColumn) {
  run("CREATE TABLE V.RC (X INTEGER, C CHAR(4), V VARCHAR(30), G VARGRAPHIC(10))");
  run("INSERT INTO V.RC (X, C, V, G) VALUES (0, REAL(0.1), REAL(0.1), REAL(0.1))");
  EXPECT_EQ(first("SELECT C || '|' || V || '|' || G FROM V.RC"), "0.1 |0.1|0.1");
  const SQLREAL single = 0.1f;
  const struct {
    const char* column;
    SQLSMALLINT sqlType;
    const char* stored;
  } cases[] = {
      {"C", SQL_REAL, "0.1 "}, {"V", SQL_REAL, "0.1"}, {"G", SQL_REAL, "0.1"},
      {"C", SQL_DOUBLE, "22001"}, {"V", SQL_DOUBLE, "0.10000000149011612"},
      // Bound as a character type it is the same text.
      {"C", SQL_CHAR, "0.1 "}, {"V", SQL_VARCHAR, "0.1"}, {"G", SQL_VARCHAR, "0.1"},
  };
  for (const auto& c : cases) {
    run("DELETE FROM V.RC");
    std::string failed = bound("V.RC", c.column, SQL_C_FLOAT, c.sqlType, &single, 0);
    EXPECT_EQ(failed.empty() ? first(std::string("SELECT ") + c.column + " || '' FROM V.RC") : failed, c.stored)
        << c.column << " INSERT, SQL type " << c.sqlType;
    run("DELETE FROM V.RC");
    run("INSERT INTO V.RC (X) VALUES (0)");
    failed = boundTo(std::string("UPDATE V.RC SET ") + c.column + " = ?", SQL_C_FLOAT, c.sqlType, &single, 0);
    EXPECT_EQ(failed.empty() ? first(std::string("SELECT ") + c.column + " || '' FROM V.RC") : failed, c.stored)
        << c.column << " UPDATE, SQL type " << c.sqlType;
  }
}

// A binary string (a BLOB, an x'..' constant, a value bound as binary) is no character string: a
// character or graphic column does not take it (42821), nothing is stored. Its FOR BIT DATA form and a
// BLOB column take it as before.
TEST_F(StoredValuePathsTest, ACharacterColumnTakesNoBinaryString) {
  run("CREATE TABLE V.BN (X INTEGER, N VARCHAR(5), C CHAR(3), G VARGRAPHIC(4), BD VARCHAR(5) FOR BIT DATA, "
      "B BLOB(10))");
  run("CREATE TABLE V.BB (B BLOB(10))");
  run("INSERT INTO V.BB VALUES (X'41FF')");
  run("INSERT INTO V.BN (X, N) VALUES (0, 'A')");
  const struct {
    const char* statement;
    const char* state;
  } statements[] = {
      {"INSERT INTO V.BN (X, N) VALUES (1, X'41')", "42821"},
      {"INSERT INTO V.BN (X, C) VALUES (1, X'41')", "42821"},
      {"INSERT INTO V.BN (X, G) VALUES (1, X'41')", "42821"},
      {"INSERT INTO V.BN (X, N) SELECT 1, B FROM V.BB", "42821"},
      {"INSERT INTO V.BN (X, C) SELECT 1, B FROM V.BB", "42821"},
      {"UPDATE V.BN SET N = X'41'", "42821"},
      {"UPDATE V.BN SET N = (SELECT B FROM V.BB)", "42821"},
      {"INSERT INTO V.BN (X, BD, B) VALUES (2, X'41FF', X'00')", ""},
      {"INSERT INTO V.BN (X, BD, B) SELECT 3, B, B FROM V.BB", ""},
      {"UPDATE V.BN SET BD = X'01', B = X'02' WHERE X = 2", ""},
  };
  for (const auto& s : statements) EXPECT_EQ(state(s.statement), s.state) << s.statement;
  const unsigned char bytes[] = {0x41, 0xFF};
  const char text[] = "A";
  const struct {
    const char* statement;
    SQLSMALLINT cType, sqlType;
    const void* value;
    SQLINTEGER length;
    const char* state;
  } markers[] = {
      {"INSERT INTO V.BN (X, N) VALUES (4, ?)", SQL_C_BINARY, SQL_BINARY, bytes, 2, "42821"},
      {"INSERT INTO V.BN (X, C) VALUES (4, ?)", SQL_C_BINARY, SQL_VARBINARY, bytes, 1, "42821"},
      {"INSERT INTO V.BN (X, N) VALUES (4, ?)", SQL_C_CHAR, SQL_BINARY, text, 1, "42821"},
      {"UPDATE V.BN SET N = ? WHERE X = 0", SQL_C_BINARY, SQL_BINARY, bytes, 2, "42821"},
      {"INSERT INTO V.BN (X, BD, B) VALUES (5, ?, X'00')", SQL_C_BINARY, SQL_BINARY, bytes, 2, ""},
      {"INSERT INTO V.BN (X, B) VALUES (6, ?)", SQL_C_BINARY, SQL_BLOB, bytes, 2, ""},
  };
  for (const auto& m : markers) {
    EXPECT_EQ(boundTo(m.statement, m.cType, m.sqlType, m.value, m.length), m.state)
        << m.statement << " (C type " << m.cType << ", SQL type " << m.sqlType << ")";
  }
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.BN WHERE N IS NOT NULL OR C IS NOT NULL OR G IS NOT NULL"), "1");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.BN WHERE N = 'A'"), "1");
  EXPECT_EQ(first("SELECT HEX(BD) || '/' || HEX(B) FROM V.BN WHERE X = 2"), "01/02");
  EXPECT_EQ(first("SELECT HEX(BD) || '/' || HEX(B) FROM V.BN WHERE X = 3"), "41FF/41FF");
  EXPECT_EQ(first("SELECT HEX(BD) FROM V.BN WHERE X = 5"), "41FF");
  EXPECT_EQ(first("SELECT HEX(B) FROM V.BN WHERE X = 6"), "41FF");
}

// A binary string made by an expression (a COALESCE, a concatenation, a CASE, NULLIF, SUBSTR of binary
// strings, a BLOB or bit data column of another table, a value bound as binary inside a query) goes to
// no character, graphic, numeric or datetime column either, on any path: 42821, nothing is stored.
// FOR BIT DATA and BLOB columns take every one of them.
TEST_F(StoredValuePathsTest, ABinaryStringGoesToNoTypedColumn) {
  run("CREATE TABLE V.BX (X INTEGER, V VARCHAR(10), C CHAR(3), G VARGRAPHIC(4), L CLOB(1K), S SMALLINT, "
      "I INTEGER, BI BIGINT, D DECIMAL(8,2), R REAL, F DOUBLE, DT DATE, T TIME, TS TIMESTAMP, "
      "BD VARCHAR(5) FOR BIT DATA, B BLOB(10))");
  run("CREATE TABLE V.BS (B BLOB(10), BD VARCHAR(4) FOR BIT DATA)");
  run("INSERT INTO V.BS VALUES (X'41FF', X'43')");
  const char* const refusing[] = {"V", "C", "G", "L", "S", "I", "BI", "D", "R", "F", "DT", "T", "TS"};
  const char* const taking[] = {"BD", "B"};
  // Each value and the bytes a binary column stores of it.
  const struct {
    const char* value;
    const char* bytes;
  } values[] = {
      {"X'41'", "41"},
      {"COALESCE(X'41', X'42')", "41"},
      {"X'41' || X'42'", "4142"},
      {"CASE WHEN 1 = 1 THEN X'41' END", "41"},
      {"NULLIF(X'41', X'42')", "41"},
      {"SUBSTR(X'4142', 1, 1)", "41"},
      {"(SELECT B FROM V.BS)", "41FF"},
      {"COALESCE((SELECT B FROM V.BS), X'00')", "41FF"},
      {"(SELECT BD FROM V.BS)", "43"},
      {"(SELECT B || BD FROM V.BS)", "41FF43"},
      // A string function of a binary string is a binary string.
      {"UPPER(X'61')", "41"},
      {"UCASE(X'61')", "41"},
      {"LOWER(X'41')", "61"},
      {"LCASE(X'41')", "61"},
      {"RTRIM(X'4120')", "41"},
      {"LTRIM(X'2041')", "41"},
      {"TRIM(X'20412020')", "41"},
      {"REPLACE(X'61', 'a', 'b')", "62"},
      {"REPLACE(X'414241', X'41', X'4343')", "4343424343"},
      {"CHAR(X'41')", "41"},
      {"UPPER((SELECT B FROM V.BS))", "41FF"},
      {"RTRIM((SELECT BD FROM V.BS))", "43"},
      {"LOWER((SELECT BD FROM V.BS))", "63"},
      {"CAST(X'41' AS CLOB(5))", "41"},
      {"CAST(X'41' AS LONG VARCHAR)", "41"},
      {"CAST(X'41' AS DBCLOB(5))", "41"},
      {"CAST(X'41' AS LONG VARGRAPHIC)", "41"},
      // The cast function BLOB is the CAST to a BLOB.
      {"BLOB('A')", "41"},
      {"BLOB(X'41')", "41"},
      {"BLOB((SELECT BD FROM V.BS))", "43"},
  };
  // {C} the column, {V} the value; the table holds the one row X = 0 before each.
  const char* const paths[] = {
      "INSERT INTO V.BX (X, {C}) VALUES (1, {V})",
      "INSERT INTO V.BX (X, {C}) VALUES (1, NULL), (1, {V})",
      "INSERT INTO V.BX (X, {C}) SELECT 1, {V} FROM V.BS",
      "INSERT INTO V.BX (X, {C}) SELECT 1, V FROM (SELECT {V} AS V FROM V.BS) AS Q",
      "UPDATE V.BX SET {C} = {V}",
      "UPDATE V.BX SET (X, {C}) = (0, {V})",
      "UPDATE V.BX SET (X, {C}) = (SELECT 0, {V} FROM V.BS)",
  };
  const auto fill = [](std::string text, const std::string& column, const std::string& value) {
    for (const auto& [key, with] : {std::pair<std::string, std::string>{"{C}", column}, {"{V}", value}}) {
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), with);
    }
    return text;
  };
  const auto reset = [&] {
    run("DELETE FROM V.BX");
    run("INSERT INTO V.BX (X) VALUES (0)");
  };
  for (const std::string path : paths) {
    for (const auto& v : values) {
      for (const char* column : refusing) {
        reset();
        const std::string statement = fill(path, column, v.value);
        EXPECT_EQ(state(statement), "42821") << statement;
        EXPECT_EQ(first(fill("SELECT COUNT(*) FROM V.BX WHERE X = 0 AND {C} IS NULL", column, "")), "1") << statement;
        EXPECT_EQ(first("SELECT COUNT(*) FROM V.BX"), "1") << statement;
      }
      for (const char* column : taking) {
        reset();
        const std::string statement = fill(path, column, v.value);
        EXPECT_EQ(state(statement), "") << statement;
        EXPECT_EQ(first(fill("SELECT HEX({C}) FROM V.BX WHERE {C} IS NOT NULL", column, "")), v.bytes) << statement;
      }
    }
  }
  // A value bound as binary, alone or inside an expression or a query: refused when it is bound, or when
  // the statement is prepared where the expression is a binary string whatever is bound.
  const unsigned char bytes[] = {0x41, 0xFF};
  const auto boundBytes = [&](const std::string& statement) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::string out;
    if (SQLPrepare(stmt, sql(statement.c_str()), SQL_NTS) != SQL_SUCCESS) {
      out = "prepare " + firstDiag(nullptr, nullptr, stmt).state;
    } else {
      SQLINTEGER length = 2;
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 0, 0, const_cast<unsigned char*>(bytes), 0,
                       &length);
      if (SQLExecute(stmt) != SQL_SUCCESS) out = firstDiag(nullptr, nullptr, stmt).state;
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  };
  const struct {
    const char* statement;
    const char* state;  // for a column that takes no binary string
  } marked[] = {
      {"INSERT INTO V.BX (X, {C}) VALUES (1, ?)", "42821"},
      {"INSERT INTO V.BX (X, {C}) VALUES (1, COALESCE(?, X'00'))", "42821"},
      {"INSERT INTO V.BX (X, {C}) SELECT 1, ? FROM V.BS", "42821"},
      {"INSERT INTO V.BX (X, {C}) SELECT 1, COALESCE(?, B) FROM V.BS", "prepare 42821"},
      {"UPDATE V.BX SET {C} = ?", "42821"},
      {"UPDATE V.BX SET {C} = COALESCE(?, X'00')", "42821"},
      {"UPDATE V.BX SET (X, {C}) = (SELECT 0, ? FROM V.BS)", "42821"},
      // A string function of a bound binary string is a binary string.
      {"INSERT INTO V.BX (X, {C}) VALUES (1, UPPER(?))", "42821"},
      {"INSERT INTO V.BX (X, {C}) VALUES (1, RTRIM(?))", "42821"},
      {"INSERT INTO V.BX (X, {C}) SELECT 1, TRIM(?) FROM V.BS", "42821"},
      {"UPDATE V.BX SET {C} = UCASE(?)", "42821"},
      {"UPDATE V.BX SET (X, {C}) = (0, LTRIM(?))", "42821"},
      {"UPDATE V.BX SET {C} = CAST(? AS CLOB(5))", "42821"},
  };
  for (const auto& m : marked) {
    const std::string path = m.statement;
    for (const char* column : refusing) {
      reset();
      const std::string statement = fill(path, column, "");
      EXPECT_EQ(boundBytes(statement), m.state) << statement;
      EXPECT_EQ(first("SELECT COUNT(*) FROM V.BX"), "1") << statement;
      EXPECT_EQ(first(fill("SELECT COUNT(*) FROM V.BX WHERE {C} IS NULL", column, "")), "1") << statement;
    }
    for (const char* column : taking) {
      reset();
      const std::string statement = fill(path, column, "");
      EXPECT_EQ(boundBytes(statement), "") << statement;
      EXPECT_EQ(first(fill("SELECT HEX({C}) FROM V.BX WHERE {C} IS NOT NULL", column, "")), "41FF") << statement;
    }
  }
}

// Where the types show a binary string (a BLOB or FOR BIT DATA column, an x'..' constant, a string
// function of one), a column that takes none refuses it when the statement is prepared, whether or not a
// row would be written. A BLOB and a character or graphic string, a number or a datetime have no common
// type (a CASE 42804, COALESCE 42815, a compound 42825), nor are they compared (42818).
TEST_F(StoredValuePathsTest, ABinaryStringTheTypesShowIsRefusedWhenPrepared) {
  run("CREATE TABLE V.BP (X INTEGER, V VARCHAR(10), C CHAR(3), N INTEGER, DT DATE, G VARGRAPHIC(4), "
      "B BLOB(10), BD VARCHAR(5) FOR BIT DATA, CB CHAR(3) FOR BIT DATA)");
  const auto prepared = [&](const std::string& statement) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const std::string out =
        SQLPrepare(stmt, sql(statement.c_str()), SQL_NTS) == SQL_SUCCESS ? "" : firstDiag(nullptr, nullptr, stmt).state;
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  };
  const struct {
    const char* statement;
    const char* state;  // when the statement is prepared
  } cases[] = {
      {"UPDATE V.BP SET V = UPPER(B)", "42821"},
      {"UPDATE V.BP SET V = LCASE(BD)", "42821"},
      {"UPDATE V.BP SET N = TRIM(B)", "42821"},
      {"UPDATE V.BP SET DT = RTRIM(BD)", "42821"},
      {"UPDATE V.BP SET V = LTRIM(CB)", "42821"},
      {"UPDATE V.BP SET C = SUBSTR(B, 1, 2)", "42821"},
      {"UPDATE V.BP SET G = REPLACE(B, X'41', X'42')", "42821"},
      {"UPDATE V.BP SET V = REPLACE(BD, 'a', 'b')", "42821"},
      {"UPDATE V.BP SET V = CHAR(B)", "42821"},
      {"UPDATE V.BP SET (X, V) = (1, UCASE(B))", "42821"},
      {"UPDATE V.BP SET N = LOWER(X'41')", "42821"},
      {"UPDATE V.BP SET V = TRIM(X'41')", "42821"},
      {"INSERT INTO V.BP (V) VALUES (UPPER(X'61'))", "42821"},
      {"INSERT INTO V.BP (V) SELECT LOWER(B) FROM V.BP", "42821"},
      {"INSERT INTO V.BP (X, DT) SELECT 1, SUBSTR(BD, 1) FROM V.BP", "42821"},
      {"INSERT INTO V.BP (V) SELECT UPPER(B) || B FROM V.BP", "42821"},
      // Binary columns take every one of them.
      {"UPDATE V.BP SET B = UPPER(B), BD = TRIM(BD), CB = LTRIM(CB)", ""},
      {"UPDATE V.BP SET B = SUBSTR(B, 2), BD = REPLACE(BD, X'41', X'42')", ""},
      {"INSERT INTO V.BP (B, BD) SELECT LOWER(B), CHAR(BD) FROM V.BP", ""},
      // A string function of a character string stays one.
      {"UPDATE V.BP SET V = UPPER(V), C = TRIM(C), N = LENGTH(B)", ""},
      // A BLOB has no common type with a character string, a number or a datetime.
      {"UPDATE V.BP SET V = CASE WHEN X = 1 THEN B ELSE V END", "42804"},
      {"SELECT CASE WHEN X = 1 THEN B ELSE V END FROM V.BP", "42804"},
      {"SELECT CASE X WHEN 1 THEN 2 ELSE B END FROM V.BP", "42804"},
      {"SELECT CASE WHEN X = 1 THEN DT ELSE B END FROM V.BP", "42804"},
      {"SELECT CASE WHEN X = 1 THEN B ELSE BD END FROM V.BP", ""},
      {"SELECT CASE WHEN X = 1 THEN B END FROM V.BP", ""},
      {"UPDATE V.BP SET B = CASE WHEN X = 1 THEN B ELSE NULL END", ""},
      // Nor have the arguments of COALESCE, VALUE, IFNULL and the scalar MAX and MIN, or a column of the
      // parts of a compound.
      {"SELECT COALESCE(B, V) FROM V.BP", "42815"},
      {"SELECT VALUE(B, 1) FROM V.BP", "42815"},
      {"SELECT IFNULL(DT, B) FROM V.BP", "42815"},
      {"SELECT MAX(B, G) FROM V.BP", "42815"},
      {"SELECT MIN(N, 0, B) FROM V.BP", "42815"},
      {"SELECT MIN(N, X'00', B) FROM V.BP", "42815"},
      {"SELECT MAX(X'00', B, V) FROM V.BP", "42815"},
      {"SELECT MIN(B, X'00'), MAX(X'FF', BD) FROM V.BP", ""},
      {"INSERT INTO V.BP (N) SELECT COALESCE(B, 1) FROM V.BP", "42815"},
      {"SELECT B FROM V.BP UNION ALL SELECT N FROM V.BP", "42825"},
      {"SELECT V FROM V.BP EXCEPT SELECT B FROM V.BP", "42825"},
      {"SELECT B FROM V.BP INTERSECT SELECT DT FROM V.BP", "42825"},
      {"SELECT COALESCE(B, BD, X'00'), VALUE(CB, B), MAX(B, UPPER(B)) FROM V.BP", ""},
      // So is an x'..' constant beside a number or a datetime, where no binary string makes it bit data.
      {"SELECT MAX(N, X'00') FROM V.BP", "42815"},
      {"SELECT MIN(X'00', 5, N) FROM V.BP", "42815"},
      {"SELECT MAX(N, (X'00')) FROM V.BP", "42815"},
      {"SELECT COALESCE(7, ((X'00'))) FROM V.BP", "42815"},
      {"SELECT COALESCE(BD, (X'00')), MAX((X'01'), CB) FROM V.BP", ""},
      {"SELECT COALESCE(N, X'00') FROM V.BP", "42815"},
      {"SELECT VALUE(N + 1.5, X'00') FROM V.BP", "42815"},
      {"SELECT IFNULL(DT, X'00') FROM V.BP", "42815"},
      {"INSERT INTO V.BP (N) SELECT COALESCE(N, X'00') FROM V.BP", "42815"},
      {"SELECT CASE WHEN X = 1 THEN N ELSE X'00' END FROM V.BP", "42804"},
      {"SELECT CASE X WHEN 1 THEN X'00' ELSE DT END FROM V.BP", "42804"},
      {"SELECT COALESCE(BD, X'00'), MAX(X'01', CB), CASE WHEN X = 1 THEN X'00' ELSE BD END FROM V.BP", ""},
      {"SELECT COALESCE(NULL, X'00'), CASE WHEN X = 1 THEN X'00' END FROM V.BP", ""},
      {"SELECT B FROM V.BP UNION SELECT BD FROM V.BP UNION SELECT NULL FROM V.BP", ""},
      // A BLOB compares only with a binary string, wherever the comparison stands; NULLIF compares too.
      {"SELECT X FROM V.BP WHERE B = 5", "42818"},
      {"SELECT X FROM V.BP WHERE 0 < B", "42818"},
      {"SELECT X FROM V.BP WHERE B = V", "42818"},
      {"SELECT X FROM V.BP WHERE G <> B", "42818"},
      {"SELECT X FROM V.BP WHERE B = CURRENT DATE", "42818"},
      {"SELECT X FROM V.BP WHERE B IN (5, 6)", "42818"},
      {"SELECT X FROM V.BP WHERE B BETWEEN X'00' AND 'z'", "42818"},
      {"SELECT X FROM V.BP WHERE B LIKE 'a%'", "42818"},
      {"SELECT X FROM V.BP WHERE V LIKE B", "42818"},
      {"SELECT X FROM V.BP WHERE B IN (SELECT N FROM V.BP)", "42818"},
      {"SELECT X FROM V.BP WHERE V IN (SELECT B FROM V.BP)", "42818"},
      {"SELECT X FROM V.BP WHERE (X, B) = (1, 'a')", "42818"},
      {"SELECT P.X FROM V.BP P JOIN V.BP Q ON P.B = Q.N", "42818"},
      {"SELECT X FROM V.BP GROUP BY X HAVING MAX(B) > 0", "42818"},
      {"SELECT CASE WHEN B = 'a' THEN 1 END FROM V.BP", "42818"},
      {"SELECT CASE B WHEN 5 THEN 1 END FROM V.BP", "42818"},
      {"SELECT NULLIF(B, V) FROM V.BP", "42818"},
      {"DELETE FROM V.BP WHERE B > 0", "42818"},
      {"UPDATE V.BP SET X = 2 WHERE B = N", "42818"},
      {"SELECT X FROM V.BP WHERE B = X'61' OR B = BD OR B < UPPER(B) OR B IN (X'61', CB) OR B = ?", ""},
      {"SELECT X FROM V.BP WHERE B LIKE X'25' OR B BETWEEN BD AND X'FF' OR B IN (SELECT BD FROM V.BP)", ""},
      {"SELECT NULLIF(B, X'61') FROM V.BP WHERE B IS NOT NULL", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(prepared(c.statement), c.state) << c.statement;
  // Run, a row there: the same refusals, nothing stored.
  run("INSERT INTO V.BP (X, V, B, BD) VALUES (1, 'v', X'61', X'62')");
  EXPECT_EQ(state("UPDATE V.BP SET V = UPPER(B)"), "42821");
  EXPECT_EQ(state("UPDATE V.BP SET V = CASE WHEN X = 1 THEN B ELSE V END"), "42804");
  EXPECT_EQ(state("UPDATE V.BP SET B = UPPER(B), BD = UCASE(BD)"), "");
  EXPECT_EQ(first("SELECT V || '/' || HEX(B) || '/' || HEX(BD) FROM V.BP"), "v/41/42");
  EXPECT_EQ(state("DELETE FROM V.BP WHERE B > 0"), "42818");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.BP WHERE B = X'41' AND B < BD AND B IN (X'41', BD)"), "1");
}

// LIKE of binary strings matches bytes: '%' is the byte x'25', '_' the byte x'5F' (one byte, never a
// character of several), and every other byte only itself, a zero byte too.
TEST_F(StoredValuePathsTest, ALikeOfBinaryStringsMatchesBytes) {
  run("CREATE TABLE V.BL (X INTEGER, B BLOB(10), BD VARCHAR(5) FOR BIT DATA)");
  // X is a bit of its own: a sum of X names the rows that match.
  run("INSERT INTO V.BL VALUES (1, X'61', X'61'), (2, X'25', X'25'), (4, X'5F', X'5F'), (8, X'C3A4', X'C3A4'), "
      "(16, X'006100', X'006100'), (32, NULL, NULL)");
  const struct {
    const char* condition;
    const char* rows;
  } cases[] = {
      {"B LIKE X'61'", "1"},
      {"B LIKE X'41'", "0"},
      {"B LIKE X'25'", "31"},
      {"B LIKE X'5F'", "7"},
      {"B LIKE X'5F5F'", "8"},
      {"B LIKE X'C325'", "8"},
      {"B LIKE X'256125'", "17"},
      {"B LIKE X'0025'", "16"},
      {"B LIKE X'2125' ESCAPE X'21'", "2"},
      {"B LIKE X'215F' ESCAPE X'21'", "4"},
      {"B NOT LIKE X'5F'", "24"},
      {"BD LIKE X'5F5F'", "8"},
      {"BD LIKE X'61'", "1"},
      {"B LIKE BD", "31"},
      {"X'61' LIKE B", "7"},
      {"B || X'00' LIKE X'612500'", "1"},
      {"(CASE WHEN B LIKE X'25' THEN 1 ELSE 0 END) = 0", "32"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first(std::string("SELECT COALESCE(SUM(X), 0) FROM V.BL WHERE ") + c.condition), c.rows) << c.condition;
  }
  // A pattern bound as binary to a marker beside a binary string is matched as its bytes.
  const auto boundPattern = [&](const char* condition, const std::vector<unsigned char>& pattern) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const std::string query = std::string("SELECT COALESCE(SUM(X), 0) FROM V.BL WHERE ") + condition;
    std::string out = "<none>";
    SQLINTEGER length = static_cast<SQLINTEGER>(pattern.size());
    if (SQLPrepare(stmt, sql(query.c_str()), SQL_NTS) != SQL_SUCCESS ||
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 0, 0,
                         const_cast<unsigned char*>(pattern.data()), 0, &length) != SQL_SUCCESS ||
        SQLExecute(stmt) != SQL_SUCCESS) {
      out = firstDiag(nullptr, nullptr, stmt).state;
    } else if (SQLFetch(stmt) == SQL_SUCCESS) {
      char text[32] = {0};
      SQLINTEGER got = 0;
      SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &got);
      out = text;
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  };
  EXPECT_EQ(boundPattern("B LIKE ?", {0x5F, 0x5F}), "8");
  EXPECT_EQ(boundPattern("BD LIKE ?", {0x25, 0x00, 0x25}), "16");
  EXPECT_EQ(boundPattern("? LIKE B", {0x61}), "7");
}

// A BLOB column holds binary values: a string function of a binary string is stored as its bytes on every
// path, of a BLOB holding a text too (a BLOB column takes a text, and the function gives one back of it).
TEST_F(StoredValuePathsTest, AStringFunctionOfABinaryStringIsStoredBinary) {
  run("CREATE TABLE V.BT (X INTEGER, B BLOB(10))");
  run("CREATE TABLE V.BU (B BLOB(10))");
  run("INSERT INTO V.BU VALUES ('abc')");
  const char* const paths[] = {
      "UPDATE V.BT SET B = UPPER((SELECT B FROM V.BU))",
      "UPDATE V.BT SET (X, B) = (1, UCASE((SELECT B FROM V.BU)))",
      "INSERT INTO V.BT (X, B) SELECT 1, UPPER(B) FROM V.BU",
      "INSERT INTO V.BT (X, B) VALUES (1, UPPER((SELECT B FROM V.BU)))",
      "INSERT INTO V.BT (X, B) VALUES (1, NULL), (2, UPPER((SELECT B FROM V.BU)))",
      "INSERT INTO V.BT (X, B) VALUES (1, REPLACE((SELECT B FROM V.BU), X'616263', X'414243'))",
  };
  for (const char* path : paths) {
    run("DELETE FROM V.BT");
    run("INSERT INTO V.BT (X, B) VALUES (0, NULL)");
    EXPECT_EQ(state(path), "") << path;
    // A text 'ABC' equals no binary string; the bytes x'414243' do.
    EXPECT_EQ(first("SELECT COUNT(*) FROM V.BT WHERE B = X'414243'"), "1") << path;
  }
  run("UPDATE V.BU SET B = LOWER(B)");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.BU WHERE B = X'616263'"), "1");
}

// A binary string has no cast to a number or a datetime (42846): refused when the statement is prepared
// where its type shows (a BLOB or FOR BIT DATA column, an x'..' constant, a function of one; by CAST, by
// INTEGER, DATE and the other cast functions), else when a value bound as binary is cast. The casts to
// binary types keep the bytes of a binary or character string, and take no number and no datetime.
TEST_F(StoredValuePathsTest, ABinaryStringIsCastToNoNumberOrDatetime) {
  run("CREATE TABLE V.BC (X INTEGER, B BLOB(10), BD VARCHAR(5) FOR BIT DATA)");
  run("INSERT INTO V.BC VALUES (1, X'31', X'32')");
  const auto prepared = [&](const std::string& statement) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const std::string out =
        SQLPrepare(stmt, sql(statement.c_str()), SQL_NTS) == SQL_SUCCESS ? "" : firstDiag(nullptr, nullptr, stmt).state;
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  };
  const char* const refused[] = {
      "CAST(B AS INTEGER)",  "CAST(BD AS SMALLINT)", "CAST(B AS BIGINT)",     "CAST(BD AS DECIMAL(5,2))",
      "CAST(B AS REAL)",     "CAST(B AS DOUBLE)",    "CAST(X'31' AS INTEGER)", "CAST(B AS DATE)",
      "CAST(BD AS TIME)",    "CAST(B AS TIMESTAMP)", "CAST(UPPER(B) AS INTEGER)", "INTEGER(B)",
      "INT(BD)",             "INTEGER(X'31')",       "DOUBLE(B)",             "FLOAT(BD)",
      "BIGINT(B)",           "DECIMAL(BD, 5, 2)",    "REAL(X'31')",           "DATE(B)",
      "TIME(BD)",            "TIMESTAMP(B)",         "DATE(X'323032342D30322D3239')",
      "TIMESTAMP(CURRENT DATE, BD)",
      // Nor is it a date, a time or a timestamp to take a part of, whatever text its bytes spell.
      "YEAR(B)",             "MONTH(BD)",            "DAY(X'323032342D30322D3239')", "DAYS(B)",
      "HOUR(BD)",            "MINUTE(B)",            "SECOND(X'31323A33343A3536')",  "MICROSECOND(B)",
      "MIDNIGHT_SECONDS(BD)", "YEAR(COALESCE(B, X'00'))", "DAYS(CAST(BD AS BLOB(5)))",
      // Nor is a number or a datetime cast to a BLOB.
      "CAST(X AS BLOB)",     "BLOB(X)",              "CAST(1.5 AS BLOB(5))",  "BLOB(CURRENT DATE)",
      "CAST(CURRENT TIMESTAMP AS BLOB)",
  };
  for (const char* cast : refused) {
    for (const std::string& statement :
         {std::string("SELECT ") + cast + " FROM V.BC", std::string("SELECT X FROM V.BC WHERE ") + cast + " = 1",
          std::string("UPDATE V.BC SET X = ") + cast + " WHERE X = 0"}) {
      EXPECT_EQ(prepared(statement), "42846") << statement;
    }
  }
  EXPECT_EQ(first("SELECT HEX(CAST(B AS BLOB(5))) || HEX(CAST(BD AS VARCHAR(3) FOR BIT DATA)) FROM V.BC"), "3132");
  EXPECT_EQ(first("SELECT CAST('12' AS INTEGER) + INTEGER('3') FROM V.BC"), "15");
  EXPECT_EQ(first("SELECT HEX(BLOB('1' || X)) || HEX(CAST(CHAR(X) AS BLOB)) FROM V.BC"), "313131");
  EXPECT_EQ(first("SELECT CHAR(DATE('2024-02-29')) || ' ' || CHAR(TIMESTAMP('2024-02-29', '10:00:00')) FROM V.BC"),
            "2024-02-29 2024-02-29-10.00.00.000000");
  // Bound as binary, the value is refused when it is cast; bound as a text it is read as a number.
  const unsigned char bytes[] = {0x31};
  const char text[] = "1";
  for (const char* type : {"SMALLINT", "INTEGER", "BIGINT", "DECIMAL(5,2)", "REAL", "DOUBLE", "DATE", "TIME",
                           "TIMESTAMP"}) {
    const std::string statement = std::string("UPDATE V.BC SET X = 2 WHERE CAST(? AS ") + type + ") IS NOT NULL";
    EXPECT_EQ(boundTo(statement, SQL_C_BINARY, SQL_VARBINARY, bytes, 1), "42846") << statement;
  }
  for (const char* cast : {"INTEGER(?)", "DOUBLE(?)"}) {
    const std::string statement = std::string("UPDATE V.BC SET X = ") + cast;
    EXPECT_EQ(boundTo(statement, SQL_C_BINARY, SQL_VARBINARY, bytes, 1), "42846") << statement;
  }
  // The bytes of '2024-02-29' and '12:34:56', bound as binary, are no date or time to take a part of,
  // compare with or give to DATE, TIME or TIMESTAMP: binary data for a marker read as a datetime is a
  // conversion the interface does not make (07006), as it is for a marker bound as SQL type DATE, TIME
  // or TIMESTAMP. Bound as texts, the same characters are the date and the time.
  const unsigned char day[] = {'2', '0', '2', '4', '-', '0', '2', '-', '2', '9'};
  const unsigned char clock[] = {'1', '2', ':', '3', '4', ':', '5', '6'};
  const struct {
    const char* statement;
    const unsigned char* bytes;
    size_t length;
    SQLSMALLINT sqlType;
    const char* state;
  } datetimes[] = {
      {"UPDATE V.BC SET X = YEAR(?)", day, sizeof day, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = MONTH((?))", day, sizeof day, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = DAY(?)", day, sizeof day, SQL_BLOB, "07006"},
      {"UPDATE V.BC SET X = DAYS(?)", day, sizeof day, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = HOUR(?)", clock, sizeof clock, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = MINUTE(?)", clock, sizeof clock, SQL_BINARY, "07006"},
      {"UPDATE V.BC SET X = SECOND(?)", clock, sizeof clock, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = MIDNIGHT_SECONDS(?)", clock, sizeof clock, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = X WHERE DATE(?) IS NOT NULL", day, sizeof day, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = X WHERE TIMESTAMP(DATE('2024-02-29'), ?) IS NOT NULL", clock, sizeof clock, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = X WHERE ? = DATE('2024-02-29')", day, sizeof day, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = X WHERE TIME('12:34:56') BETWEEN ? AND TIME('13:00:00')", clock, sizeof clock, SQL_VARBINARY,
       "07006"},
      {"UPDATE V.BC SET X = X WHERE DATE('2024-02-29') IN ((?), DATE('2000-01-01'))", day, sizeof day, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = X WHERE DATE('2024-02-29') = (VALUES ?)", day, sizeof day, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = X WHERE COALESCE(?, TIME('00:00:00')) IS NOT NULL", clock, sizeof clock, SQL_VARBINARY, "07006"},
      {"UPDATE V.BC SET X = X WHERE NULLIF(DATE('2000-01-01'), ?) IS NOT NULL", day, sizeof day, SQL_VARBINARY, "07006"},
      // Bound as SQL type DATE, TIME or TIMESTAMP, binary data is refused wherever the marker stands.
      {"UPDATE V.BC SET X = LENGTH(?)", day, sizeof day, SQL_DATE, "07006"},
      {"UPDATE V.BC SET X = LENGTH(?)", clock, sizeof clock, SQL_TIME, "07006"},
      {"UPDATE V.BC SET X = X WHERE LENGTH(?) > 0", day, sizeof day, SQL_TIMESTAMP, "07006"},
      {"UPDATE V.BC SET X = X WHERE LENGTH(?) > 0", day, sizeof day, SQL_VARBINARY, ""},
  };
  for (const auto& d : datetimes) {
    EXPECT_EQ(boundTo(d.statement, SQL_C_BINARY, d.sqlType, d.bytes, static_cast<SQLINTEGER>(d.length)), d.state)
        << d.statement << " (SQL type " << d.sqlType << ")";
    const std::string text(reinterpret_cast<const char*>(d.bytes), d.length);
    if (d.sqlType == SQL_VARBINARY && std::strncmp(d.statement, "UPDATE V.BC SET X = X ", 22) == 0) {
      EXPECT_EQ(boundTo(d.statement, SQL_C_CHAR, SQL_VARCHAR, text.c_str(), static_cast<SQLINTEGER>(d.length)), "")
          << d.statement << " (bound as text)";
    }
  }
  // Sent at execution in pieces, the same.
  for (SQLSMALLINT sqlType : {SQL_VARBINARY, SQL_TIMESTAMP}) {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const char* statement = sqlType == SQL_VARBINARY ? "UPDATE V.BC SET X = YEAR(?)" : "UPDATE V.BC SET X = LENGTH(?)";
    ASSERT_EQ(SQLPrepare(stmt, sql(statement), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER length = SQL_DATA_AT_EXEC;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, sqlType, 0, 0, const_cast<unsigned char*>(day), 0, &length);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(stmt, const_cast<unsigned char*>(day), sizeof day), SQL_SUCCESS);
    EXPECT_EQ(SQLParamData(stmt, &token), SQL_ERROR) << statement;
    EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "07006") << statement;
    SQLFreeStmt(stmt, SQL_DROP);
  }
  EXPECT_EQ(first("SELECT YEAR('2024-02-29') + HOUR('12:34:56') + YEAR(CHAR(DATE('2024-02-29'))) FROM V.BC"),
            "4060");
  EXPECT_EQ(first("SELECT X FROM V.BC"), "1");
  EXPECT_EQ(boundTo("UPDATE V.BC SET X = CAST(? AS INTEGER) + 1", SQL_C_CHAR, SQL_VARCHAR, text, 1), "");
  EXPECT_EQ(first("SELECT X FROM V.BC"), "2");
}

// A marker bound with the default C type reads its buffer as the C type of the SQL type it is bound as,
// and is checked against the column like any other.
TEST_F(StoredValuePathsTest, TheDefaultCTypeIsTheOneOfTheSqlType) {
  run("CREATE TABLE V.DC (S SMALLINT, I INTEGER, R REAL, D DOUBLE, V VARCHAR(10), B BIGINT)");
  SQLSMALLINT small = -32768;
  const long long big = 9007199254740993LL, least = INT64_MIN, beyondSmall = 32768;
  SQLINTEGER wide = 70000, fits = -2147483647;
  SQLREAL real = 0.5f;
  SQLDOUBLE dbl = 1e300;
  const char text[] = "abc";
  EXPECT_EQ(bound("V.DC", "S", SQL_C_DEFAULT, SQL_SMALLINT, &small, 0), "");
  EXPECT_EQ(bound("V.DC", "S", SQL_C_DEFAULT, SQL_INTEGER, &wide, 0), "22003");
  EXPECT_EQ(bound("V.DC", "I", SQL_C_DEFAULT, SQL_INTEGER, &fits, 0), "");
  EXPECT_EQ(bound("V.DC", "R", SQL_C_DEFAULT, SQL_REAL, &real, 0), "");
  EXPECT_EQ(bound("V.DC", "R", SQL_C_DEFAULT, SQL_DOUBLE, &dbl, 0), "22003");
  EXPECT_EQ(bound("V.DC", "D", SQL_C_DEFAULT, SQL_DOUBLE, &dbl, 0), "");
  EXPECT_EQ(bound("V.DC", "V", SQL_C_DEFAULT, SQL_VARCHAR, text, 3), "");
  // A BIGINT's C type is the 64-bit integer.
  EXPECT_EQ(bound("V.DC", "B", SQL_C_DEFAULT, SQL_BIGINT, &big, 0), "");
  EXPECT_EQ(bound("V.DC", "B", SQL_C_DEFAULT, SQL_BIGINT, &least, 0), "");
  EXPECT_EQ(bound("V.DC", "S", SQL_C_DEFAULT, SQL_BIGINT, &beyondSmall, 0), "22003");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.DC WHERE B = 9007199254740993 OR B = -9223372036854775807 - 1"), "2");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.DC"), "7");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.DC WHERE S = -32768 OR I = -2147483647 OR V = 'abc'"), "3");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.DC WHERE R = 0.5 OR D = 1e300"), "2");
}

// A date, time or timestamp structure bound as a number (a numeric SQL type) is refused by the interface
// with 07006 on every path; bound as a datetime or a text it is the datetime's text, which a numeric
// column or a number's operation refuses as no number (22018), whatever the path or the numeric type.
TEST_F(StoredValuePathsTest, ADatetimeStructureIsNoNumber) {
  run("CREATE TABLE V.DS (N INTEGER, M DECIMAL(8,0), F DOUBLE, D DATE, TS TIMESTAMP)");
  run("CREATE TABLE V.ONE (X INTEGER)");
  run("INSERT INTO V.ONE VALUES (1)");
  run("CREATE TABLE V.UP (N INTEGER, M DECIMAL(8,0), F DOUBLE)");
  run("INSERT INTO V.UP VALUES (1, 1, 1)");
  DATE_STRUCT date{2024, 2, 29};
  TIME_STRUCT time{10, 0, 0};
  TIMESTAMP_STRUCT stamp{2024, 2, 29, 10, 0, 0, 0};
  const struct {
    SQLSMALLINT cType;
    const void* value;
  } structures[] = {{SQL_C_DATE, &date}, {SQL_C_TIME, &time}, {SQL_C_TIMESTAMP, &stamp}};
  const std::string paths[] = {"INSERT INTO V.DS ({C}) VALUES (?)", "INSERT INTO V.DS ({C}) SELECT ? FROM V.ONE",
                               "UPDATE V.UP SET {C} = ?", "INSERT INTO V.DS ({C}) SELECT CAST(? AS INTEGER) FROM V.ONE"};
  for (const auto& s : structures) {
    for (const char* column : {"N", "M", "F"}) {
      for (SQLSMALLINT sqlType : {SQL_DATE, SQL_TIME, SQL_TIMESTAMP, SQL_CHAR, SQL_INTEGER, SQL_DECIMAL}) {
        const bool asNumber = sqlType == SQL_INTEGER || sqlType == SQL_DECIMAL;
        for (std::string path : paths) {
          for (size_t at; (at = path.find("{C}")) != std::string::npos;) path.replace(at, 3, column);
          EXPECT_EQ(boundTo(path, s.cType, sqlType, s.value, 0), asNumber ? "07006" : "22018")
              << path << " " << s.cType << " " << sqlType;
        }
      }
    }
  }
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.DS"), "0");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.UP WHERE N = 1 AND M = 1 AND F = 1"), "1");
  EXPECT_EQ(bound("V.DS", "D", SQL_C_DATE, SQL_DATE, &date, 0), "");
  EXPECT_EQ(bound("V.DS", "TS", SQL_C_TIMESTAMP, SQL_TIMESTAMP, &stamp, 0), "");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.DS WHERE D = '2024-02-29' OR TS = '2024-02-29 10:00:00'"), "2");
}

// A value of every C type a marker takes is stored as the column stores the same literal: integers of
// every width and sign, the bit, the numeric structure, checked and converted by the column's type (a
// fraction cut toward zero for an integer, to the scale for a DECIMAL, 22003 beyond the type), through
// an INSERT and an UPDATE alike. Expected values: Python integers and decimal (2**64 - 1 =
// 18446744073709551615, 2**128 - 1 = 340282366920938463463374607431768211455), repr of the double or
// of numpy.float32 for DOUBLE and REAL.
TEST_F(StoredValuePathsTest, EveryCIntegerAndNumericTypeIsTakenAsTheLiteral) {
  run("CREATE TABLE V.CT (X INTEGER, S SMALLINT, I INTEGER, B BIGINT, M DECIMAL(5,2), L DECIMAL(31,0), "
      "R REAL, D DOUBLE, C CHAR(6), V VARCHAR(48))");
  using Bytes = std::vector<unsigned char>;
  auto raw = [](auto v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  // A numeric structure of the magnitude high * 2^64 + low.
  auto numeric = [](signed char scale, unsigned char sign, uint64_t low, uint64_t high = 0) {
    SQL_NUMERIC_STRUCT n{};
    n.precision = 38;
    n.scale = scale;
    n.sign = sign;
    for (int i = 0; i < 8; ++i) {
      n.val[i] = static_cast<SQLCHAR>(low >> (8 * i));
      n.val[8 + i] = static_cast<SQLCHAR>(high >> (8 * i));
    }
    Bytes b(sizeof n);
    std::memcpy(b.data(), &n, sizeof n);
    return b;
  };
  const uint64_t all = UINT64_MAX;
  const struct {
    SQLSMALLINT cType;
    Bytes value;
    const char* literal;  // the same value as a literal (null: none can be written)
    const char* columns;  // the columns the case is stored into
    std::vector<const char*> stored;  // per column: the value read back, or the SQLSTATE
  } cases[] = {
      {SQL_C_SBIGINT, raw(int64_t{INT64_MIN}), "-9223372036854775808", "SIBMLRDV",
       {"22003", "22003", "-9223372036854775808", "22003", "-9223372036854775808", "-9.223372e+18",
        "-9223372036854776000", "-9223372036854775808"}},
      {SQL_C_SBIGINT, raw(int64_t{32767}), "32767", "SMRC", {"32767", "22003", "32767", "32767 "}},
      {SQL_C_UBIGINT, raw(all), "18446744073709551615", "BLDRVC",
       {"22003", "18446744073709551615", "18446744073709552000", "1.8446744e+19", "18446744073709551615",
        "22001"}},
      {SQL_C_UBIGINT, raw(uint64_t{9223372036854775807u}), "9223372036854775807", "BI",
       {"9223372036854775807", "22003"}},
      {SQL_C_UBIGINT, raw(uint64_t{9223372036854775808u}), "9223372036854775808", "BL",
       {"22003", "9223372036854775808"}},
      {SQL_C_ULONG, raw(uint32_t{4294967295u}), "4294967295", "IBD", {"22003", "4294967295", "4294967295"}},
      {SQL_C_SLONG, raw(int32_t{INT32_MIN}), "-2147483648", "SIM", {"22003", "-2147483648", "22003"}},
      {SQL_C_USHORT, raw(uint16_t{65535}), "65535", "SIMV", {"22003", "65535", "22003", "65535"}},
      {SQL_C_USHORT, raw(uint16_t{999}), "999", "SM", {"999", "999.00"}},
      {SQL_C_SSHORT, raw(int16_t{-32768}), "-32768", "SRC", {"-32768", "-32768", "-32768"}},
      {SQL_C_TINYINT, raw(int8_t{-128}), "-128", "SMV", {"-128", "-128.00", "-128"}},
      {SQL_C_STINYINT, raw(int8_t{127}), "127", "SD", {"127", "127"}},
      {SQL_C_UTINYINT, raw(uint8_t{255}), "255", "SIC", {"255", "255", "255   "}},
      {SQL_C_BIT, raw(uint8_t{1}), "1", "SMRV", {"1", "1.00", "1", "1"}},
      {SQL_C_BIT, raw(uint8_t{0}), "0", "BD", {"0", "0"}},
      {SQL_C_NUMERIC, numeric(3, 1, 123456), "123.456", "SIMLRDVC",
       {"123", "123", "123.45", "123", "123.456", "123.456", "123.456", "22001"}},
      {SQL_C_NUMERIC, numeric(1, 0, 5), "-0.5", "SMDV", {"0", "-0.50", "-0.5", "-0.5"}},
      {SQL_C_NUMERIC, numeric(2, 0, 99999), "-999.99", "MI", {"-999.99", "-999"}},
      {SQL_C_NUMERIC, numeric(2, 1, 100000), "1000.00", "MS", {"22003", "1000"}},
      {SQL_C_NUMERIC, numeric(-3, 1, 42), "42000", "SIM", {"22003", "42000", "22003"}},
      {SQL_C_NUMERIC, numeric(6, 1, 7), "0.000007", "MDV", {"0.00", "7e-06", "0.000007"}},
      {SQL_C_NUMERIC, numeric(0, 1, 0), "0", "SMV", {"0", "0.00", "0"}},
      // More digits than a constant may have (42820 as a literal): the structure's value all the same.
      {SQL_C_NUMERIC, numeric(0, 1, all, all), nullptr, "LBDV",
       {"22003", "22003", "3.402823669209385e+38", "340282366920938463463374607431768211455"}},
      {SQL_C_NUMERIC, numeric(0, 0, 9223372036854775808u), "-9223372036854775808", "BL",
       {"-9223372036854775808", "-9223372036854775808"}},
      {SQL_C_NUMERIC, numeric(0, 1, 9223372036854775808u), "9223372036854775808", "BL",
       {"22003", "9223372036854775808"}},
  };
  auto sqlTypeOf = [](char column) -> SQLSMALLINT {
    switch (column) {
    case 'S': return SQL_SMALLINT;
    case 'I': return SQL_INTEGER;
    case 'B': return SQL_BIGINT;
    case 'M': case 'L': return SQL_DECIMAL;
    case 'R': return SQL_REAL;
    case 'D': return SQL_DOUBLE;
    case 'C': return SQL_CHAR;
    default: return SQL_VARCHAR;
    }
  };
  // What the table's column holds after statement, or its SQLSTATE.
  auto after = [&](const std::string& failed, const std::string& column) {
    return failed.empty() ? first("SELECT " + column + " FROM V.CT") : failed;
  };
  for (const auto& c : cases) {
    const std::string literal = c.literal ? c.literal : "";
    ASSERT_EQ(std::strlen(c.columns), c.stored.size()) << literal;
    for (size_t k = 0; k < c.stored.size(); ++k) {
      const std::string column(1, c.columns[k]);
      const std::string read = column == "C" ? "C || ''" : column;
      const std::string where = literal + " into " + column + " (C type " + std::to_string(c.cType) + ")";
      run("DELETE FROM V.CT");
      if (c.literal) {
        EXPECT_EQ(after(state("INSERT INTO V.CT (" + column + ") VALUES (" + literal + ")"), read), c.stored[k])
            << where << ", the literal";
      }
      run("DELETE FROM V.CT");
      EXPECT_EQ(after(bound("V.CT", column.c_str(), c.cType, sqlTypeOf(c.columns[k]), c.value.data(), 0), read),
                c.stored[k])
          << where;
      run("DELETE FROM V.CT");
      run("INSERT INTO V.CT (X) VALUES (0)");
      EXPECT_EQ(after(boundTo("UPDATE V.CT SET " + column + " = ?", c.cType, sqlTypeOf(c.columns[k]), c.value.data(), 0),
                      read),
                c.stored[k])
          << where << ", by UPDATE";
    }
  }
  // A bit is 0 or 1; nothing else is stored.
  run("DELETE FROM V.CT");
  const uint8_t two = 2;
  EXPECT_EQ(bound("V.CT", "S", SQL_C_BIT, SQL_SMALLINT, &two, 0), "22003");
  EXPECT_EQ(bound("V.CT", "V", SQL_C_BIT, SQL_VARCHAR, &two, 0), "22003");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.CT"), "0");
  // Codes of no C type are refused when bound.
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO V.CT (S) VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT small = 1;
  for (SQLSMALLINT cType : {SQLSMALLINT{3}, SQLSMALLINT{-29}, SQLSMALLINT{-1}}) {
    EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, SQL_SMALLINT, 0, 0, &small, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "HY003") << cType;
  }
  // A value written back (a procedure's output) goes in these C types as a result column does.
  for (SQLSMALLINT cType : {SQLSMALLINT{SQL_C_SBIGINT}, SQLSMALLINT{SQL_C_NUMERIC}, SQLSMALLINT{SQL_C_BIT}}) {
    for (SQLSMALLINT ioType : {SQLSMALLINT{SQL_PARAM_OUTPUT}, SQLSMALLINT{SQL_PARAM_INPUT_OUTPUT}}) {
      EXPECT_EQ(SQLBindParameter(stmt, 1, ioType, cType, SQL_SMALLINT, 0, 0, &small, 0, nullptr), SQL_SUCCESS)
          << cType << ": " << firstDiag(nullptr, nullptr, stmt).text;
    }
  }
  SQLFreeStmt(stmt, SQL_DROP);
}

// A date, time or timestamp structure (under its older and its newer C type code) bound for a
// character or datetime column is the stored text of its value, as the same text as a literal is: the
// text itself in a character column (padded in a CHAR), a date as its midnight in a TIMESTAMP column, a
// timestamp's date or time in a DATE or TIME column. A structure that is no real date or time (month
// 13, 29 February 2023, hour 25, a fraction of ten digits) is refused with 22008 wherever it goes.
TEST_F(StoredValuePathsTest, ADatetimeStructureIsItsTextInACharacterOrDatetimeColumn) {
  run("CREATE TABLE V.DX (X INTEGER, D DATE, T TIME, TS TIMESTAMP, V VARCHAR(30), C CHAR(12))");
  using Bytes = std::vector<unsigned char>;
  auto raw = [](auto v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  const struct {
    SQLSMALLINT cType, newerCType;
    Bytes value;
    const char* literal;  // the same value as a literal, or null for a structure no text spells
    const char* columns;  // D, T, S (the TIMESTAMP), V or C
    std::vector<const char*> stored;
  } cases[] = {
      {SQL_C_DATE, SQL_C_TYPE_DATE, raw(DATE_STRUCT{2024, 2, 29}), "'2024-02-29'", "DSVC",
       {"2024-02-29", "2024-02-29-00.00.00.000000", "2024-02-29", "2024-02-29  "}},
      {SQL_C_TIME, SQL_C_TYPE_TIME, raw(TIME_STRUCT{9, 5, 1}), "'09.05.01'", "TVC", {"09.05.01", "09.05.01", "09.05.01    "}},
      {SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, raw(TIMESTAMP_STRUCT{2024, 2, 29, 23, 59, 58, 123456000}),
       "'2024-02-29-23.59.58.123456'", "SDTVC",
       {"2024-02-29-23.59.58.123456", "2024-02-29", "23.59.58", "2024-02-29-23.59.58.123456", "22001"}},
      {SQL_C_DATE, SQL_C_TYPE_DATE, raw(DATE_STRUCT{2024, 13, 1}), nullptr, "DSV", {"22008", "22008", "22008"}},
      {SQL_C_DATE, SQL_C_TYPE_DATE, raw(DATE_STRUCT{2023, 2, 29}), nullptr, "DV", {"22008", "22008"}},
      {SQL_C_TIME, SQL_C_TYPE_TIME, raw(TIME_STRUCT{25, 0, 0}), nullptr, "TV", {"22008", "22008"}},
      {SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, raw(TIMESTAMP_STRUCT{2024, 1, 1, 0, 0, 0, 1000000000}), nullptr, "SV",
       {"22008", "22008"}},
  };
  auto sqlTypeOf = [](char column) -> SQLSMALLINT {
    switch (column) {
    case 'D': return SQL_DATE;
    case 'T': return SQL_TIME;
    case 'S': return SQL_TIMESTAMP;
    case 'C': return SQL_CHAR;
    default: return SQL_VARCHAR;
    }
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::strlen(c.columns), c.stored.size());
    for (size_t k = 0; k < c.stored.size(); ++k) {
      const std::string column = c.columns[k] == 'S' ? "TS" : std::string(1, c.columns[k]);
      const std::string read = "SELECT " + column + " || '' FROM V.DX";
      const std::string where = column + " <- C type " + std::to_string(c.cType);
      run("DELETE FROM V.DX");
      if (c.literal) {
        const std::string failed = state("INSERT INTO V.DX (" + column + ") VALUES (" + c.literal + ")");
        EXPECT_EQ(failed.empty() ? first(read) : failed, c.stored[k]) << where << ", the literal " << c.literal;
      }
      for (SQLSMALLINT cType : {c.cType, c.newerCType}) {
        run("DELETE FROM V.DX");
        std::string failed = bound("V.DX", column.c_str(), cType, sqlTypeOf(c.columns[k]), c.value.data(), 0);
        EXPECT_EQ(failed.empty() ? first(read) : failed, c.stored[k]) << where << " as " << cType;
        run("DELETE FROM V.DX");
        run("INSERT INTO V.DX (X) VALUES (0)");
        failed = boundTo("UPDATE V.DX SET " + column + " = ?", cType, sqlTypeOf(c.columns[k]), c.value.data(), 0);
        EXPECT_EQ(failed.empty() ? first(read) : failed, c.stored[k]) << where << " as " << cType << ", by UPDATE";
      }
    }
  }
}

// The indicator SQL_DEFAULT_PARAM asks for the column's default; a marker of this interface stands for
// a value, never for the default (the statement says DEFAULT for that): it is refused with 07S01 for
// every C type, in an INSERT and an UPDATE, and nothing is written.
TEST_F(StoredValuePathsTest, TheDefaultIndicatorIsRefused) {
  run("CREATE TABLE V.DP (X INTEGER, N INTEGER DEFAULT 7, V VARCHAR(10) DEFAULT 'd')");
  run("INSERT INTO V.DP (X, N, V) VALUES (0, 1, 'a')");
  const SQLINTEGER number = 5;
  const SQLDOUBLE real = 2.5;
  const char text[] = "abc";
  const SQL_NUMERIC_STRUCT numeric{3, 0, 1, {5}};
  const struct {
    SQLSMALLINT cType, sqlType;
    const void* value;
    SQLINTEGER bufferLength;
    const char* column;
  } markers[] = {{SQL_C_LONG, SQL_INTEGER, &number, 0, "N"},
                 {SQL_C_DOUBLE, SQL_DOUBLE, &real, 0, "N"},
                 {SQL_C_NUMERIC, SQL_DECIMAL, &numeric, 0, "N"},
                 {SQL_C_CHAR, SQL_VARCHAR, text, 3, "V"}};
  for (const auto& m : markers) {
    for (const std::string& statement : {std::string("INSERT INTO V.DP (X, ") + m.column + ") VALUES (1, ?)",
                                        std::string("UPDATE V.DP SET ") + m.column + " = ?"}) {
      SQLHSTMT stmt = nullptr;
      ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
      ASSERT_EQ(SQLPrepare(stmt, sql(statement.c_str()), SQL_NTS), SQL_SUCCESS);
      SQLINTEGER indicator = SQL_DEFAULT_PARAM;
      ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, m.cType, m.sqlType, 0, 0, const_cast<void*>(m.value),
                                 m.bufferLength, &indicator),
                SQL_SUCCESS);
      EXPECT_EQ(SQLExecute(stmt), SQL_ERROR) << statement;
      EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "07S01") << statement << " (C type " << m.cType << ")";
      SQLFreeStmt(stmt, SQL_DROP);
    }
  }
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.DP"), "1");
  EXPECT_EQ(first("SELECT CHAR(N) || V FROM V.DP"), "1a");
}

// A DEFAULT the column cannot take fails the CREATE TABLE with 42894: a number beyond the type, a text
// for a numeric column, NULL for a NOT NULL column, a value longer than the column.
TEST_F(StoredValuePathsTest, ADefaultTheColumnCannotTakeFailsTheCreate) {
  struct Case {
    const char* column;
    const char* stored;  // the default a row gets, or the SQLSTATE of the CREATE TABLE
  } const cases[] = {
      {"DECIMAL(5,2) NOT NULL DEFAULT 1000", "42894"},
      {"DECIMAL(5,2) DEFAULT -1000", "42894"},
      {"DECIMAL(5,2) DEFAULT 999.999", "999.99"},
      {"SMALLINT DEFAULT 32768", "42894"},
      {"SMALLINT DEFAULT '5'", "42894"},
      {"INTEGER NOT NULL WITH DEFAULT '5'", "42894"},
      {"DOUBLE DEFAULT '2.5'", "42894"},
      {"DECIMAL(5,2) DEFAULT '1.5'", "42894"},
      {"INTEGER NOT NULL DEFAULT NULL", "42894"},
      {"INTEGER DEFAULT NULL NOT NULL", "42894"},
      {"INTEGER DEFAULT NULL", kNull},
      {"BIGINT DEFAULT -9223372036854775808.9", "-9223372036854775808"},
      {"VARCHAR(5) DEFAULT '5'", "5"},
      // A value of a type the column never takes, or one an INSERT of it refuses.
      {"DATE DEFAULT 5", "42894"},
      {"TIMESTAMP DEFAULT 1.5", "42894"},
      {"TIME DEFAULT 120000", "42894"},
      {"DATE DEFAULT 20240229", "42894"},
      {"DATE DEFAULT X'01'", "42894"},
      // A binary string goes to no character or graphic column; the FOR BIT DATA form and a BLOB take it.
      {"VARCHAR(10) DEFAULT X'41'", "42894"},
      {"CHAR(3) DEFAULT X'41'", "42894"},
      {"VARGRAPHIC(3) DEFAULT X'41'", "42894"},
      {"CLOB(1K) DEFAULT X'41'", "42894"},
      {"VARCHAR(10) FOR BIT DATA DEFAULT X'41'", "41"},
      {"BLOB(10) DEFAULT X'41'", "41"},
      {"DATE DEFAULT '2024-02-30'", "42894"},
      {"TIME DEFAULT 'noon'", "42894"},
      {"DATE DEFAULT '2024-02-29'", "2024-02-29"},
      {"DECIMAL(5,2) DEFAULT CURRENT DATE", "42894"},
      {"INTEGER DEFAULT CURRENT TIMESTAMP", "42894"},
      {"TIME DEFAULT CURRENT DATE", "42894"},
      {"TIMESTAMP DEFAULT CURRENT DATE", "42894"},
      {"DATE DEFAULT CURRENT TIME", "42894"},
      {"CHAR(3) DEFAULT 12345", "42894"},
      {"CHAR(3) DEFAULT 'abcd'", "42894"},
      {"VARCHAR(3) DEFAULT '\xC3\xA4" "bc'", "42894"},
      // A number in a character or graphic column is the text an INSERT of it stores: an integer's
      // digits, a DECIMAL constant's with its scale, a double's shortest; 42894 when that is longer than
      // the column, or the number is beyond a double. A binary string is no default of a column that
      // holds no bit data.
      {"VARCHAR(4) DEFAULT 1234", "1234"},
      {"CHAR(5) DEFAULT 1.50", "1.50 "},
      {"VARCHAR(30) DEFAULT 1.2915638270260502E17", "129156382702605020"},
      {"VARCHAR(10) DEFAULT -0.0", "0.0"},
      {"VARCHAR(10) DEFAULT +.5", "0.5"},
      {"VARCHAR(10) DEFAULT -2.5E0", "-2.5"},
      {"VARCHAR(10) DEFAULT 1E-7", "1e-07"},
      {"VARCHAR(40) DEFAULT -123456789012345678901234567890", "-123456789012345678901234567890"},
      {"GRAPHIC(4) DEFAULT 12", "12  "},
      {"VARGRAPHIC(4) DEFAULT -1", "-1"},
      {"CLOB(1K) DEFAULT 5", "5"},
      {"VARCHAR(3) DEFAULT 1234", "42894"},
      {"VARGRAPHIC(2) DEFAULT 1.5", "42894"},
      {"CHAR(4) DEFAULT 1.5E-7", "42894"},
      {"VARCHAR(10) DEFAULT 1E400", "42894"},
      {"VARCHAR(5) DEFAULT X'41'", "42894"},
      {"CHAR(2) FOR BIT DATA DEFAULT 5", "42894"},
      {"VARCHAR(5) DEFAULT '1.50'", "1.50"},
      {"GRAPHIC(2) DEFAULT '\xC3\xA4\xC3\xB6'", "\xC3\xA4\xC3\xB6"},
      {"CHAR(5) DEFAULT CURRENT TIME", "42894"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string table = "V.D" + std::to_string(++n);
    std::string failed = state("CREATE TABLE " + table + " (X INTEGER, C " + c.column + ")");
    if (failed.empty()) failed = state("INSERT INTO " + table + " (X) VALUES (0)");
    EXPECT_EQ(failed.empty() ? first("SELECT C FROM " + table) : failed, c.stored) << c.column;
  }
  // A column added with such a default is not added, and the rows there are keep what they hold.
  run("CREATE TABLE V.AL (X INTEGER)");
  run("INSERT INTO V.AL VALUES (1)");
  EXPECT_EQ(state("ALTER TABLE V.AL ADD COLUMN D DATE DEFAULT 5"), "42894");
  EXPECT_EQ(state("ALTER TABLE V.AL ADD COLUMN V VARCHAR(3) DEFAULT 1234"), "42894");
  EXPECT_EQ(state("ALTER TABLE V.AL ADD COLUMN V VARCHAR(5) DEFAULT X'41'"), "42894");
  EXPECT_EQ(state("ALTER TABLE V.AL ADD COLUMN T TIME DEFAULT '10:00:00'"), "");
  EXPECT_EQ(first("SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'V' AND TABNAME = 'AL'"), "2");
  EXPECT_EQ(first("SELECT T FROM V.AL"), "10.00.00");
  EXPECT_EQ(state("ALTER TABLE V.AL ADD COLUMN C CHAR(4) DEFAULT 2.5E0"), "");
  EXPECT_EQ(first("SELECT C || '|' FROM V.AL"), "2.5 |");
}

// A key column never gets a value the row did not give: not for a row that names no value for it, nor
// for NULL, and the table's catalog rows keep the column's own type and its key.
TEST_F(StoredValuePathsTest, AKeyColumnIsNeverMadeUp) {
  run("CREATE TABLE V.K (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
  EXPECT_EQ(state("INSERT INTO V.K VALUES (NULL, 'x')"), "23502");
  EXPECT_EQ(state("INSERT INTO V.K (NAME) VALUES ('y')"), "23502");
  run("INSERT INTO V.K VALUES (10, 'a')");
  EXPECT_EQ(state("INSERT INTO V.K VALUES (10, 'b')"), "23505");
  EXPECT_EQ(state("UPDATE V.K SET ID = NULL"), "23502");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.K"), "1");
  EXPECT_EQ(first("SELECT TYPENAME || ' ' || NULLS FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'V' AND TABNAME = 'K' AND "
                  "COLNAME = 'ID'"),
            "INTEGER N");
  EXPECT_EQ(first("SELECT UNIQUERULE || ' ' || COLNAMES FROM SYSCAT.INDEXES WHERE TABSCHEMA = 'V' AND TABNAME = 'K'"),
            "P +ID");
  EXPECT_EQ(first("SELECT COLTYPE FROM SYSZEL.SYSCOLUMNS WHERE TBCREATOR = 'V' AND TBNAME = 'K' AND NAME = 'ID'"),
            "INTEGER");
}

// A table made by an earlier release holds its integer key as SQLite's row id. It keeps its form; an
// INSERT into it refuses a row without a key itself, on every path an INSERT takes.
TEST_F(StoredValuePathsTest, AnOlderTableWithARowIdKeyRefusesARowWithoutAKey) {
  run("CREATE TABLE OLD.K (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/TESTDB.db").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "DROP TABLE \"OLD.K\"; CREATE TABLE \"OLD.K\" (\"ID\" INTEGER NOT NULL PRIMARY KEY, "
                         "\"NAME\" TEXT CONSTRAINT \"22001: value too long for column NAME (at most 20 bytes)\" "
                         "CHECK (length(CAST(\"NAME\" AS BLOB)) <= 20))",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  EXPECT_EQ(state("INSERT INTO OLD.K VALUES (NULL, 'x')"), "23502");
  EXPECT_EQ(state("INSERT INTO OLD.K (NAME) VALUES ('y')"), "23502");
  EXPECT_EQ(state("INSERT INTO OLD.K SELECT CAST(NULL AS INTEGER), 'z' FROM SYSZEL.SYSTABLES FETCH FIRST 1 ROWS ONLY"),
            "23502");
  EXPECT_EQ(bound("OLD.K", "ID", SQL_C_LONG, SQL_INTEGER, nullptr, 0), "23502");
  EXPECT_EQ(load("OLD.K", "ID,NAME", ",b"), "23502");
  EXPECT_EQ(state("INSERT INTO OLD.K VALUES (3000000000, 'x')"), "22003");
  run("INSERT INTO OLD.K VALUES (7, 'x')");
  EXPECT_EQ(first("SELECT ID FROM OLD.K"), "7");
  // An UPDATE of the key refuses NULL and a value beyond its type, nothing changed.
  EXPECT_EQ(state("UPDATE OLD.K SET ID = NULL"), "23502");
  EXPECT_EQ(state("UPDATE OLD.K SET NAME = 'y', ID = CASE WHEN ID = 7 THEN NULL END"), "23502");
  EXPECT_EQ(state("UPDATE OLD.K SET (NAME, ID) = ('y', NULL)"), "23502");
  const std::string row = " FROM SYSZEL.SYSTABLES FETCH FIRST 1 ROWS ONLY)";
  EXPECT_EQ(state("UPDATE OLD.K SET (NAME, ID) = (SELECT 'y', CAST(NULL AS INTEGER)" + row), "23502");
  EXPECT_EQ(state("UPDATE OLD.K SET (NAME, ID) = (SELECT 'y', 2147483648" + row), "22003");
  EXPECT_EQ(state("UPDATE OLD.K SET ID = 2147483648"), "22003");
  EXPECT_EQ(first("SELECT ID || NAME FROM OLD.K"), "7x");
  EXPECT_EQ(state("UPDATE OLD.K SET ID = 8.9"), "");
  EXPECT_EQ(first("SELECT ID FROM OLD.K"), "8");
  // Keys that shift or swap meet no conflict on the way; each row's row id is its new key.
  run("INSERT INTO OLD.K VALUES (9, 'y'), (10, 'z')");
  EXPECT_EQ(state("UPDATE OLD.K SET ID = ID + 1"), "");
  EXPECT_EQ(state("UPDATE OLD.K SET ID = 19 - ID WHERE ID < 11"), "");
  EXPECT_EQ(state("UPDATE OLD.K SET ID = ID - 1 WHERE ID > 9"), "23505");
  EXPECT_EQ(first("SELECT SUM(ID) || ' ' || MAX(CASE ID WHEN 9 THEN NAME END) || MAX(CASE ID WHEN 10 THEN NAME END) || "
                  "MAX(CASE ID WHEN 11 THEN NAME END) FROM OLD.K"),
            "30 yxz");
  ASSERT_EQ(sqlite3_open((dir + "/TESTDB.db").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* keys = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM \"OLD.K\" WHERE rowid = \"ID\"", -1, &keys, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(keys), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(keys, 0), 3);
  sqlite3_finalize(keys);
  sqlite3_close(raw);
  // Its form stays as it was: SQLite still reads the key as the row id.
  EXPECT_EQ(first("SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'OLD' AND TABNAME = 'K' AND COLNAME = 'ID'"),
            "INTEGER");
}

// The LOAD of lines with and without a key: the line without one fails, naming its line, and nothing of
// the file is stored.
TEST_F(StoredValuePathsTest, LoadOfALineWithoutAKeyFails) {
  run("CREATE TABLE V.K (ID SMALLINT NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
  const std::string file = dir + "/keys.csv";
  std::ofstream(file) << "10,a\n,b\n";
  const std::string said = shell("LOAD '" + file + "' INTO V.K");
  EXPECT_NE(said.find("SQLSTATE 23502"), std::string::npos) << said;
  EXPECT_NE(said.find("line 2"), std::string::npos) << said;
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.K"), "0");
}

// A unique index counts two NULLs as equal values, on every path a row takes: an INSERT of values, of
// a query's rows, a bound marker, an UPDATE and the LOAD of the shell. A NULL differs from the value
// that stands in for it in the store (0, '', 0.0, a date). The statement that breaks the index changes
// nothing, and the diagnostic names the index the user made.
TEST_F(StoredValuePathsTest, AUniqueIndexCountsNullsAsEqualOnEveryPath) {
  struct Case {
    const char* type;
    const char* beside;  // a value that a NULL must not equal
  } cases[] = {
      {"INTEGER", "0"},         {"SMALLINT", "0"},   {"BIGINT", "0"},        {"DOUBLE", "0.0"},
      {"VARCHAR(5)", "''"},     {"CHAR(3)", "''"},   {"VARCHAR(5)", "'0'"},  {"DECIMAL(5,2)", "0.0"},
      {"DATE", "'0001-01-01'"}, {"TIMESTAMP", "'0001-01-01-00.00.00.000000'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " beside " + c.beside);
    run(("CREATE TABLE V.U (K " + std::string(c.type) + ", X INTEGER)").c_str());
    run("CREATE UNIQUE INDEX V.UK ON V.U (K)");
    run(("INSERT INTO V.U (K, X) VALUES (NULL, 1), (" + std::string(c.beside) + ", 2)").c_str());
    EXPECT_EQ(state("INSERT INTO V.U (K, X) VALUES (NULL, 3)"), "23505");
    EXPECT_NE(last.text.find("\"V.UK\""), std::string::npos) << last.text;
    EXPECT_EQ(last.text.find("SYSORX"), std::string::npos) << last.text;
    EXPECT_EQ(state("INSERT INTO V.U (K, X) VALUES (" + std::string(c.beside) + ", 3)"), "23505");
    EXPECT_NE(last.text.find("\"V.UK\""), std::string::npos) << last.text;
    EXPECT_EQ(state("INSERT INTO V.U (K, X) SELECT K, 4 FROM V.U WHERE X = 1"), "23505");
    EXPECT_EQ(bound("V.U", "K", SQL_C_CHAR, SQL_VARCHAR, nullptr, 0), "23505");
    EXPECT_EQ(state("UPDATE V.U SET K = NULL WHERE X = 2"), "23505");
    EXPECT_EQ(load("V.U", "K,X", ",5"), "23505");
    // The first row is changed before the second breaks the index: the statement keeps neither change.
    EXPECT_EQ(state("UPDATE V.U SET X = X + 10, K = CASE WHEN X = 2 THEN NULL ELSE K END"), "23505");
    EXPECT_EQ(first("SELECT SUM(X) || ' ' || COUNT(K) FROM V.U"), "3 1");
    run("DROP INDEX V.UK");
    run("INSERT INTO V.U (K, X) VALUES (NULL, 6)");
    EXPECT_EQ(first("SELECT COUNT(*) FROM V.U WHERE K IS NULL"), "2");
    run("DROP TABLE V.U");
  }
}

// Keys of two columns are equal when each pair of values is, NULLs equal to NULLs: (1, NULL) twice and
// (NULL, NULL) twice break the index, keys that differ in a value or in where their NULL is do not.
TEST_F(StoredValuePathsTest, AUniqueIndexOfTwoColumnsCountsNullsAsEqual) {
  run("CREATE TABLE V.W (A INTEGER, B VARCHAR(5), C DECIMAL(5,2) NOT NULL)");
  run("CREATE UNIQUE INDEX V.WK ON V.W (A, B DESC)");
  run("CREATE UNIQUE INDEX V.WC ON V.W (C, B)");
  struct Row {
    const char* values;
    const char* state;
  } rows[] = {
      {"1, NULL, 1", ""},        {"1, NULL, 2", "23505"},    {"NULL, NULL, 3", ""},    {"NULL, NULL, 4", "23505"},
      {"2, NULL, 5", ""},        {"NULL, '', 6", ""},        {"0, NULL, 7", ""},       {"NULL, 'x', 8", ""},
      {"1, 'x', 9", ""},         {"1, 'x', 10", "23505"},    {"NULL, '', 11", "23505"}, {"NULL, '0', 12", ""},
      // The second index: a NOT NULL column beside a nullable one; 1.00 and 1 are one DECIMAL value.
      {"3, NULL, 1.00", "23505"}, {"3, NULL, 13", ""},       {"4, 'y', 13", ""},       {"5, 'y', 13.0", "23505"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(state(std::string("INSERT INTO V.W VALUES (") + r.values + ")"), r.state) << r.values;
    if (*r.state) {
      EXPECT_NE(last.text.find("V.W"), std::string::npos) << r.values << ": " << last.text;
    }
  }
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.W"), "10");
  // Only the rows with a NULL in the key: an UPDATE that moves a NULL into a key another row has breaks it.
  EXPECT_EQ(state("UPDATE V.W SET A = NULL WHERE C = 7"), "23505");
  EXPECT_EQ(state("UPDATE V.W SET B = NULL WHERE C = 9"), "23505");
  run("UPDATE V.W SET A = 9 WHERE C = 1");
  EXPECT_EQ(state("UPDATE V.W SET B = NULL WHERE C = 9"), "");
}

// The index that makes NULLs equal is the store's own business: the catalog lists the user's index
// alone, DROP INDEX and DROP TABLE take it along, no name reaches it, and an index whose columns cannot
// be null, a primary key or a unique constraint has none. An index made over rows whose keys are equal
// only with their NULLs is refused, nothing of it kept. A table of an earlier release keeps its unique
// index as it was made: it takes any number of NULLs.
TEST_F(StoredValuePathsTest, AUniqueIndexKeepsItsNullsRuleOutOfSight) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/TESTDB.db").c_str(), &raw), SQLITE_OK);
  auto storeIndexes = [&] {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema WHERE "
                                 "type = 'index' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name)",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    std::string names;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      names = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return names;
  };
  run("CREATE TABLE U (A INTEGER, B INTEGER NOT NULL, C INTEGER NOT NULL PRIMARY KEY)");
  run("CREATE UNIQUE INDEX UA ON U (A)");
  run("CREATE UNIQUE INDEX UB ON U (B)");
  run("ALTER TABLE U ADD UNIQUE (B, C)");
  const std::string keyIndexes = storeIndexes();
  EXPECT_EQ(std::count(keyIndexes.begin(), keyIndexes.end(), ' '), 3) << keyIndexes;  // one more, for UA
  EXPECT_NE(keyIndexes.find("SYSORX."), std::string::npos) << keyIndexes;
  EXPECT_EQ(first("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'U'"), "4");  // and the primary key
  EXPECT_EQ(first("SELECT COUNT(*) FROM SYSZEL.SYSINDEXES WHERE TBNAME = 'U'"), "4");
  EXPECT_EQ(first("SELECT COUNT(*) FROM SYSZEL.SYSKEYS WHERE IXNAME = 'UA'"), "1");
  EXPECT_EQ(first("SELECT UNIQUERULE || COLNAMES FROM SYSCAT.INDEXES WHERE INDNAME = 'UA'"), "U+A");
  EXPECT_EQ(state("DROP INDEX SYSORX.\"NULLKEYS:UA\""), "42704");
  run("DROP INDEX UA");
  EXPECT_EQ(storeIndexes().find("SYSORX."), std::string::npos) << storeIndexes();
  run("CREATE UNIQUE INDEX UA ON U (A)");
  run("DROP TABLE U");
  EXPECT_EQ(storeIndexes(), "");

  run("CREATE TABLE V.D (A INTEGER, B VARCHAR(5))");
  run("INSERT INTO V.D VALUES (1, NULL), (1, NULL), (2, 'x')");
  EXPECT_EQ(state("CREATE UNIQUE INDEX V.DK ON V.D (A, B)"), "23515");
  EXPECT_NE(last.text.find("\"V.D\""), std::string::npos) << last.text;
  EXPECT_EQ(storeIndexes(), "");
  EXPECT_EQ(first("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'D'"), "0");
  run("INSERT INTO V.D VALUES (2, NULL)");

  // The store's own rule where a statement asks for it: NULLs distinct, and said so in the old catalog.
  run("CREATE UNIQUE WHERE NOT NULL INDEX V.DN ON V.D (A, B)");
  EXPECT_EQ(storeIndexes(), "V.DN");
  run("INSERT INTO V.D VALUES (2, NULL)");
  EXPECT_EQ(state("INSERT INTO V.D VALUES (2, 'x')"), "23505");
  EXPECT_EQ(first("SELECT UNIQUERULE || COLNAMES FROM SYSZEL.SYSINDEXES WHERE NAME = 'DN'"), "N+A+B");
  EXPECT_EQ(first("SELECT UNIQUERULE || UNIQUE_COLCOUNT FROM SYSCAT.INDEXES WHERE INDNAME = 'DN'"), "U2");
  for (const char* wrong : {"CREATE UNIQUE WHERE NULL INDEX V.DX ON V.D (A)", "CREATE UNIQUE WHERE NOT INDEX V.DX ON V.D (A)",
                            "CREATE WHERE NOT NULL INDEX V.DX ON V.D (A)", "CREATE UNIQUE WHERE NOT NULL V.DX ON V.D (A)"})
    EXPECT_EQ(state(wrong), "42601") << wrong;

  // A unique index as an earlier release made it: the store's index alone.
  run("CREATE TABLE V.O (K INTEGER)");
  run("CREATE UNIQUE INDEX V.OK ON V.O (K)");
  ASSERT_EQ(sqlite3_exec(raw, "DROP INDEX \"SYSORX.NULLKEYS:V.OK\"", nullptr, nullptr, nullptr), SQLITE_OK);
  run("INSERT INTO V.O VALUES (NULL), (NULL)");
  EXPECT_EQ(state("INSERT INTO V.O VALUES (1), (1)"), "23505");
  EXPECT_EQ(first("SELECT UNIQUERULE FROM SYSZEL.SYSINDEXES WHERE NAME = 'OK'"), "U");
  run("DROP INDEX V.OK");
  sqlite3_close(raw);
}

// A named primary key or unique constraint is the unique index of its name: the catalog lists it so,
// every path that breaks it names it in its 23505, and DROP INDEX leaves it to its table (as the store's
// own index of an unnamed one is). A name another object has (another table's constraint among them)
// gives the index a generated name. An unnamed constraint, as a table made by an earlier release holds
// every constraint, keeps the store's index and is told by its columns.
TEST_F(StoredValuePathsTest, ANamedKeyConstraintIsItsIndexOfThatName) {
  run("CREATE TABLE V.UC (A INTEGER NOT NULL, B INTEGER, C INTEGER NOT NULL CONSTRAINT UCC UNIQUE, "
      "CONSTRAINT UCK UNIQUE (A))");
  run("CREATE TABLE V.UP (A INTEGER NOT NULL, B INTEGER NOT NULL, CONSTRAINT UPK PRIMARY KEY (A, B))");
  run("CREATE TABLE V.UQ (A INTEGER CONSTRAINT UQK PRIMARY KEY, B INTEGER NOT NULL, UNIQUE (B))");
  run("CREATE TABLE V.UR (A INTEGER NOT NULL, CONSTRAINT UPK PRIMARY KEY (A))");
  run("CREATE TABLE V.US (A INTEGER NOT NULL, B INTEGER NOT NULL)");
  run("ALTER TABLE V.US ADD CONSTRAINT USK UNIQUE (B)");
  run("ALTER TABLE V.US ADD CONSTRAINT USP PRIMARY KEY (A)");
  const std::pair<const char*, const char*> listed[] = {{"UCC", "UC:U+C"}, {"UCK", "UC:U+A"}, {"UPK", "UP:P+A+B"},
                                                        {"UQK", "UQ:P+A"}, {"USK", "US:U+B"},  {"USP", "US:P+A"}};
  for (const auto& [index, row] : listed) {
    EXPECT_EQ(first(std::string("SELECT TABNAME || ':' || UNIQUERULE || COLNAMES FROM SYSCAT.INDEXES WHERE "
                                "INDSCHEMA = 'V' AND INDNAME = '") + index + "'"),
              row)
        << index;
  }
  EXPECT_EQ(first("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME IN ('UC', 'UP', 'UQ', 'US')"), "7");
  EXPECT_EQ(first("SELECT UNIQUERULE || COLNAMES FROM SYSCAT.INDEXES WHERE TABNAME = 'UR'"), "P+A");
  EXPECT_EQ(first("SELECT UNIQUERULE || COLNAMES FROM SYSZEL.SYSINDEXES WHERE NAME = 'UPK'"), "P+A+B");
  run("INSERT INTO V.UC VALUES (1, 1, 1)");
  run("INSERT INTO V.UP VALUES (1, 1)");
  run("INSERT INTO V.UQ VALUES (1, 1)");
  run("INSERT INTO V.US VALUES (1, 1)");
  struct Broken {
    const char* statement;
    const char* named;  // what the message names
  } const broken[] = {
      {"INSERT INTO V.UC VALUES (1, 2, 2)", "index \"V.UCK\""},
      {"INSERT INTO V.UC VALUES (2, 2, 1)", "index \"V.UCC\""},
      {"INSERT INTO V.UC SELECT A, 3, 3 FROM V.UC", "index \"V.UCK\""},
      {"INSERT INTO V.UP VALUES (1, 1)", "index \"V.UPK\""},
      {"INSERT INTO V.UP VALUES (2, 1), (2, 1)", "index \"V.UPK\""},
      {"INSERT INTO V.UQ VALUES (1, 2)", "index \"V.UQK\""},
      {"INSERT INTO V.US VALUES (2, 1)", "index \"V.USK\""},
      {"INSERT INTO V.US VALUES (1, 2)", "index \"V.USP\""},
      // Unnamed: by its columns, as before.
      {"INSERT INTO V.UQ VALUES (2, 1)", "failed: V.UQ.B"},
  };
  for (const Broken& b : broken) {
    EXPECT_EQ(state(b.statement), "23505") << b.statement;
    EXPECT_NE(last.text.find(b.named), std::string::npos) << b.statement << ": " << last.text;
  }
  run("INSERT INTO V.UC VALUES (2, 2, 2)");
  EXPECT_EQ(state("UPDATE V.UC SET A = 1 WHERE A = 2"), "23505");
  EXPECT_NE(last.text.find("\"V.UCK\""), std::string::npos) << last.text;
  const int two = 2;
  EXPECT_EQ(boundTo("UPDATE V.UC SET C = ? WHERE A = 1", SQL_C_LONG, SQL_INTEGER, &two, 0), "23505");
  EXPECT_EQ(load("V.UP", "A,B", "1,1"), "23505");
  EXPECT_NE(shell("LOAD '" + dir + "/value.csv' INTO V.UP HEADER").find("\"V.UPK\""), std::string::npos);
  // A NULL in a key column is 23502, named or not.
  EXPECT_EQ(state("INSERT INTO V.UQ VALUES (NULL, 5)"), "23502");
  // Two constraints of a table of one name; a column of a named primary key cannot be null.
  EXPECT_EQ(state("CREATE TABLE V.UD (A INTEGER NOT NULL, CONSTRAINT K UNIQUE (A), CONSTRAINT K PRIMARY KEY (A))"),
            "42710");
  EXPECT_EQ(first("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME = 'UD'"), "0");
  run("ALTER TABLE V.UQ ADD CONSTRAINT UQ2 UNIQUE (A, B)");
  EXPECT_EQ(state("ALTER TABLE V.UQ ADD CONSTRAINT UQ3 PRIMARY KEY (B)"), "42889");
  for (const char* index : {"V.UCK", "V.UPK", "V.UQK", "V.USK", "V.USP", "V.UQ2"})
    EXPECT_EQ(state(std::string("DROP INDEX ") + index), "42917") << index;
  run("DROP TABLE V.UC");
  run("DROP TABLE V.UP");
  EXPECT_EQ(first("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME IN ('UC', 'UP')"), "0");
  // The name is free again for another table's constraint.
  run("CREATE TABLE V.UT (A INTEGER NOT NULL, CONSTRAINT UCK PRIMARY KEY (A))");
  EXPECT_EQ(first("SELECT INDNAME FROM SYSCAT.INDEXES WHERE TABNAME = 'UT'"), "UCK");
}

// A graphic column's length counts characters, on every path: LOAD stores the text an INSERT stores
// (25,000 CJK characters, 75,000 bytes of UTF-8, in a VARGRAPHIC(30000); 400,000 in a DBCLOB(1M)), and
// both refuse one character more than the length.
TEST_F(StoredValuePathsTest, GraphicColumnsTakeTheirLengthInCharactersOnEveryPath) {
  run("CREATE TABLE V.G (ID INTEGER, V VARGRAPHIC(30000), D DBCLOB(1M))");
  auto cjk = [](size_t characters) {
    std::string text;
    for (size_t i = 0; i < characters; ++i) text += "\xE6\xBC\xA2";  // U+6F22
    return text;
  };
  struct ValuePathCase {
    const char* column;
    size_t characters;
    const char* failure;  // "" when stored
  } cases[] = {{"V", 25000, ""}, {"V", 30000, ""}, {"V", 30001, "22001"}, {"D", 400000, ""}, {"D", 1048577, "22001"}};
  for (const ValuePathCase& c : cases) {
    run("DELETE FROM V.G");
    const std::string text = cjk(c.characters);
    EXPECT_EQ(bound("V.G", c.column, SQL_C_CHAR, SQL_VARCHAR, text.data(), static_cast<SQLINTEGER>(text.size())),
              c.failure)
        << c.column << " " << c.characters << " (INSERT)";
    EXPECT_EQ(load("V.G", std::string("ID,") + c.column, "2," + text), c.failure)
        << c.column << " " << c.characters << " (LOAD)";
    if (*c.failure) continue;
    const std::string column = c.column;
    EXPECT_EQ(first("SELECT COUNT(DISTINCT " + column + ") || ' ' || COUNT(" + column + ") || ' ' || MAX(LENGTH(" +
                    column + ")) FROM V.G"),
              "1 2 " + std::to_string(c.characters))
        << c.column << " " << c.characters;
  }
}

// A text for a character or graphic column is UTF-8 or refused with 22021 (a byte that begins no
// character, a lone continuation byte, an overlong form, a surrogate, a point beyond U+10FFFF), on every
// path; a FOR BIT DATA column takes any bytes. A text longer than its column only by trailing blanks
// loses the blanks beyond the length (bytes, characters of a graphic column); any other character beyond
// it is 22001. LONG VARCHAR holds 32700 bytes and LONG VARGRAPHIC 16350 characters, no more.
TEST_F(StoredValuePathsTest, TextsAreUtf8AndLoseOnlyTheBlanksBeyondTheirColumn) {
  const std::string x32700(32700, 'x');
  std::string cjk16350;
  for (int i = 0; i < 16350; ++i) cjk16350 += "\xE4\xB8\xAD";  // U+4E2D
  const struct {
    const char* type;
    std::string text;
    const char* read;     // what is read of the stored value C
    const char* stored;   // or the SQLSTATE
  } cases[] = {
      {"VARCHAR(4)", "a\xC3\x28", "C", "22021"},
      {"VARCHAR(4)", "\xFF", "C", "22021"},
      {"CHAR(4)", "\x80", "C", "22021"},
      {"VARCHAR(4)", "\xC0\xAF", "C", "22021"},
      {"GRAPHIC(2)", "\xED\xA0\x80", "C", "22021"},
      {"VARGRAPHIC(4)", "\xF4\x90\x80\x80", "C", "22021"},
      {"CLOB(10)", "ab\xFE", "C", "22021"},
      {"LONG VARCHAR", "\xE4\xB8", "C", "22021"},
      {"VARCHAR(4) FOR BIT DATA", "\xFF\xC3\x28", "HEX(C)", "FFC328"},
      {"VARCHAR(4)", "\xC3\xA9\xE4\xB8\xAD", "C", "22001"},
      {"VARCHAR(2)", "ab   ", "'[' || C || ']'", "[ab]"},
      {"VARCHAR(2)", "a    ", "'[' || C || ']'", "[a ]"},
      {"VARCHAR(2)", "abc ", "C", "22001"},
      {"VARCHAR(2)", "a b", "C", "22001"},
      {"CHAR(2)", "ab   ", "'[' || C || ']'", "[ab]"},
      {"CHAR(2)", "a  b", "C", "22001"},
      {"CHAR(3)", "\xC3\xA9  ", "'[' || C || ']'", "[\xC3\xA9 ]"},
      {"VARGRAPHIC(2)", "\xE4\xB8\xAD\xE4\xB8\xAD  ", "'[' || C || ']'", "[\xE4\xB8\xAD\xE4\xB8\xAD]"},
      {"GRAPHIC(2)", "\xE4\xB8\xAD   ", "'[' || C || ']'", "[\xE4\xB8\xAD ]"},
      {"GRAPHIC(2)", "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", "C", "22001"},
      {"CLOB(3)", "abc   ", "'[' || C || ']'", "[abc]"},
      {"LONG VARCHAR", x32700, "LENGTH(C)", "32700"},
      {"LONG VARCHAR", x32700 + "   ", "LENGTH(C)", "32700"},
      {"LONG VARCHAR", x32700 + "x", "C", "22001"},
      {"LONG VARGRAPHIC", cjk16350 + " ", "LENGTH(C)", "16350"},
      {"LONG VARGRAPHIC", cjk16350 + "\xE4\xB8\xAD", "C", "22001"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string table = "V.U" + std::to_string(++n);
    run(("CREATE TABLE " + table + " (X INTEGER, C " + c.type + ")").c_str());
    const bool bitData = std::string(c.type).find("BIT DATA") != std::string::npos;
    const std::string literal = "'" + c.text + "'";
    const SQLINTEGER length = static_cast<SQLINTEGER>(c.text.size());
    const struct {
      const char* path;
      std::function<std::string()> write;
    } paths[] = {
        {"literal", [&] { return state("INSERT INTO " + table + " (X, C) VALUES (0, " + literal + ")"); }},
        {"INSERT...SELECT",
         [&] {
           return state("INSERT INTO " + table + " (X, C) SELECT 0, " + literal +
                        " FROM SYSZEL.SYSTABLES FETCH FIRST 1 ROWS ONLY");
         }},
        {"UPDATE",
         [&] {
           run(("INSERT INTO " + table + " (X) VALUES (0)").c_str());
           return state("UPDATE " + table + " SET C = " + literal);
         }},
        {"bound text", [&] { return bound(table, "C", SQL_C_CHAR, SQL_VARCHAR, c.text.data(), length); }},
        {"UPDATE with bound text",
         [&] {
           run(("INSERT INTO " + table + " (X) VALUES (0)").c_str());
           return boundTo("UPDATE " + table + " SET C = ?", SQL_C_CHAR, SQL_VARCHAR, c.text.data(), length);
         }},
        {"text at execution",
         [&] {
           SQLHSTMT stmt = nullptr;
           EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
           EXPECT_EQ(SQLPrepare(stmt, sql(("INSERT INTO " + table + " (X, C) VALUES (0, ?)").c_str()), SQL_NTS),
                     SQL_SUCCESS);
           SQLINTEGER atExecution = SQL_DATA_AT_EXEC;
           SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, nullptr, 0, &atExecution);
           SQLPOINTER token = nullptr;
           std::string out = "no data asked for";
           if (SQLExecute(stmt) == SQL_NEED_DATA && SQLParamData(stmt, &token) == SQL_NEED_DATA) {
             // In two pieces, split inside the text.
             const size_t half = c.text.size() / 2;
             SQLPutData(stmt, const_cast<char*>(c.text.data()), static_cast<SQLINTEGER>(half));
             SQLPutData(stmt, const_cast<char*>(c.text.data() + half), static_cast<SQLINTEGER>(c.text.size() - half));
             out = SQLParamData(stmt, &token) == SQL_SUCCESS ? "" : firstDiag(nullptr, nullptr, stmt).state;
           }
           SQLFreeStmt(stmt, SQL_DROP);
           return out;
         }},
        // A DEFAULT the column cannot take fails the CREATE TABLE (42894); the row taking one is copied.
        {"DEFAULT",
         [&] {
           const std::string made = table + "D";
           std::string failed = state("CREATE TABLE " + made + " (X INTEGER, C " + c.type + " DEFAULT " + literal + ")");
           if (!failed.empty()) return failed;
           run(("INSERT INTO " + made + " (X) VALUES (0)").c_str());
           failed = state("INSERT INTO " + table + " SELECT * FROM " + made);
           run(("DROP TABLE " + made).c_str());
           return failed;
         }},
        // LOAD reads a file of UTF-8 text: a FOR BIT DATA column gets no other bytes from it.
        {"LOAD", [&] { return bitData ? std::string("-") : load(table, "X,C", "0,\"" + c.text + "\""); }},
    };
    for (const auto& p : paths) {
      run(("DELETE FROM " + table).c_str());
      std::string got = p.write();
      if (got == "-") continue;
      if (got.empty()) got = first(std::string("SELECT ") + c.read + " FROM " + table);
      const bool refused = std::string(c.stored) == "22021" || std::string(c.stored) == "22001";
      EXPECT_EQ(got, refused && std::string(p.path) == "DEFAULT" ? "42894" : c.stored) << c.type << " <- '" << c.text.substr(0, 20) << "' (" << p.path << ")";
    }
  }
}

// A GRAPHIC(n) value is padded with blanks to n characters on every path, as a CHAR(n) value is to n
// bytes, and compares without its trailing blanks. A GRAPHIC column of a table made by an earlier
// release, which compares them, keeps its values as written.
TEST_F(StoredValuePathsTest, GraphicValuesArePaddedToTheirLengthOnEveryPath) {
  run("CREATE TABLE V.GP (ID INTEGER, G GRAPHIC(4), W VARGRAPHIC(4), E GRAPHIC(3) DEFAULT '\xC3\xA9')");
  const std::string accented = "\xC3\xA9" "a";  // two characters, three bytes
  run("INSERT INTO V.GP (ID, G, W) VALUES (1, '34', '34')");
  run(("INSERT INTO V.GP (ID, G) VALUES (2, '" + accented + "')").c_str());
  run("INSERT INTO V.GP (ID, G) SELECT 3, W FROM V.GP WHERE ID = 1");
  run("INSERT INTO V.GP (ID, G) VALUES (4, 'x')");
  run("UPDATE V.GP SET G = 'z' WHERE ID = 4");
  EXPECT_EQ(bound("V.GP", "G", SQL_C_CHAR, SQL_VARCHAR, accented.data(), static_cast<SQLINTEGER>(accented.size())), "");
  EXPECT_EQ(load("V.GP", "ID,G", "6,y"), "");
  EXPECT_EQ(first("SELECT '[' || G || ']' FROM V.GP WHERE ID = 1"), "[34  ]");
  EXPECT_EQ(first("SELECT '[' || G || ']' FROM V.GP WHERE ID = 2"), "[" + accented + "  ]");
  EXPECT_EQ(first("SELECT '[' || G || ']' FROM V.GP WHERE ID = 3"), "[34  ]");
  EXPECT_EQ(first("SELECT '[' || G || ']' FROM V.GP WHERE ID = 4"), "[z   ]");
  EXPECT_EQ(first("SELECT '[' || G || ']' FROM V.GP WHERE ID IS NULL"), "[" + accented + "  ]");
  EXPECT_EQ(first("SELECT '[' || G || ']' FROM V.GP WHERE ID = 6"), "[y   ]");
  EXPECT_EQ(first("SELECT '[' || E || '|' || W || ']' FROM V.GP WHERE ID = 1"), "[\xC3\xA9  |34]");
  EXPECT_EQ(first("SELECT '[' || CAST(W AS GRAPHIC(3)) || ']' FROM V.GP WHERE ID = 1"), "[34 ]");
  EXPECT_EQ(first("SELECT COUNT(*) || ' ' || MIN(LENGTH(G)) || ' ' || MAX(LENGTH(G)) FROM V.GP"), "6 4 4");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.GP WHERE G = '34'"), "2");
  EXPECT_EQ(first("SELECT COUNT(*) FROM V.GP WHERE G = W"), "1");
  EXPECT_EQ(state("INSERT INTO V.GP (ID, G) VALUES (7, 'abcde')"), "22001");

  run("CREATE TABLE OLD.GP (ID INTEGER, G GRAPHIC(4))");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/TESTDB.db").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE \"OLD.GP\"; CREATE TABLE \"OLD.GP\" (\"ID\" INT, \"G\" TEXT)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  run("INSERT INTO OLD.GP VALUES (1, '34')");
  EXPECT_EQ(first("SELECT '[' || G || ']' FROM OLD.GP WHERE G = '34'"), "[34]");
}

// A parameter marker computed with a DOUBLE or a REAL takes its type: a text bound to it is read as the
// number a column of that type stores of it (a REAL's the single nearest the digits), and a text that is
// no number fails with 22018 on every statement that computes with it, nothing stored. A number bound
// to it is computed with as it is.
TEST_F(StoredValuePathsTest, TextForAMarkerBesideADoubleIsReadAsANumberOfItsType) {
  run("CREATE TABLE V.MD (F DOUBLE, R REAL)");
  run("CREATE TABLE V.MO (V DOUBLE)");
  run("INSERT INTO V.MD VALUES (10, 4)");
  struct Statement {
    const char* text;
    const char* read;  // the query that reads the result of a statement that changes the tables
  };
  const Statement statements[] = {
      {"SELECT F + ? FROM V.MD", nullptr},
      {"SELECT ? * R FROM V.MD", nullptr},
      {"SELECT -F - ? FROM V.MD", nullptr},
      {"SELECT (F / ?) * 3 FROM V.MD", nullptr},
      {"INSERT INTO V.MO (V) SELECT F + ? FROM V.MD", "SELECT V FROM V.MO"},
      {"UPDATE V.MD SET F = F + ?", "SELECT F FROM V.MD"},
      {"SELECT COUNT(*) FROM V.MD WHERE F + ? > 11.9", nullptr},
  };
  struct Bound {
    const char* text;
    SQLSMALLINT sqlType;
    const char* results[7];  // by statement: the value read back, or the SQLSTATE
  };
  const Bound bounds[] = {
      {"1.5", SQL_VARCHAR, {"11.5", "6", "-11.5", "20", "11.5", "11.5", "0"}},
      {" 2e0 ", SQL_CHAR, {"12", "8", "-12", "15", "12", "12", "1"}},
      {"abc", SQL_VARCHAR, {"22018", "22018", "22018", "22018", "22018", "22018", "22018"}},
      {"2024-02-29", SQL_VARCHAR, {"22018", "22018", "22018", "22018", "22018", "22018", "22018"}},
      {"2024-02-29", SQL_DATE, {"22018", "22018", "22018", "22018", "22018", "22018", "22018"}},
      {"", SQL_VARCHAR, {"22018", "22018", "22018", "22018", "22018", "22018", "22018"}},
      // Beside a REAL the digits are read as a REAL: the single nearest 0.1 is 0.100000001490116119384765625.
      {"0.1", SQL_VARCHAR, {"10.1", "0.4000000059604645", "-10.1", "300", "10.1", "10.1", "0"}},
  };
  auto run1 = [&](const Statement& s, SQLSMALLINT cType, SQLSMALLINT sqlType, const void* value, SQLINTEGER length) {
    run("DELETE FROM V.MO");
    run("UPDATE V.MD SET F = 10");
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(stmt, sql(s.text), SQL_NTS), SQL_SUCCESS) << s.text << ": " << firstDiag(nullptr, nullptr, stmt).text;
    SQLINTEGER indicator = length;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, 0, 0, const_cast<void*>(value),
                     cType == SQL_C_CHAR ? length : 0, &indicator);
    std::string out;
    if (SQLExecute(stmt) != SQL_SUCCESS) {
      out = firstDiag(nullptr, nullptr, stmt).state;
    } else if (!s.read) {
      char text[64] = {0};
      SQLINTEGER got = 0;
      out = SQLFetch(stmt) == SQL_SUCCESS && SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &got) == SQL_SUCCESS
                ? text
                : "<no row>";
    }
    SQLFreeStmt(stmt, SQL_DROP);
    if (out.empty()) out = first(s.read);
    // A statement that failed changed nothing.
    if (out.size() == 5 && s.read) {
      EXPECT_EQ(first("SELECT COUNT(*) FROM V.MO"), "0") << s.text;
      EXPECT_EQ(first("SELECT F FROM V.MD"), "10") << s.text;
    }
    return out;
  };
  for (const Bound& b : bounds) {
    for (size_t i = 0; i < std::size(statements); ++i) {
      EXPECT_EQ(run1(statements[i], SQL_C_CHAR, b.sqlType, b.text, static_cast<SQLINTEGER>(std::strlen(b.text))),
                b.results[i])
          << statements[i].text << " <- '" << b.text << "' as SQL type " << b.sqlType;
    }
  }
  // Numbers keep their own value, a REAL's neighbour too: 0.1 beside R = 4 is 0.4, as a double computes it.
  SQLDOUBLE tenth = 0.1;
  SQLINTEGER two = 2;
  const char* doubles[] = {"10.1", "0.4", "-10.1", "300", "10.1", "10.1", "0"};
  const char* longs[] = {"12", "8", "-12", "15", "12", "12", "1"};
  for (size_t i = 0; i < std::size(statements); ++i) {
    EXPECT_EQ(run1(statements[i], SQL_C_DOUBLE, SQL_DOUBLE, &tenth, 0), doubles[i]) << statements[i].text;
    EXPECT_EQ(run1(statements[i], SQL_C_LONG, SQL_INTEGER, &two, 0), longs[i]) << statements[i].text;
  }
}

} // namespace
} // namespace orx_test
