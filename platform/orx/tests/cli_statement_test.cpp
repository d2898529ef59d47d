// Statements of the call-level interface: the exact shapes the message facility runs on the error and
// progress tables, parameter arrays, data at execution, and the diagnostics of failing statements.
#include "platform/orx/tests/cli_fixture.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orx_test;

namespace {

const char* const ERROR_TABLE =
    "CREATE TABLE \"U\".\"ERR\" (CALLID CHAR(19) FOR BIT DATA, RC CHAR(1) NOT NULL, SQLSTATE CHAR(5) NOT NULL, "
    "EXCID INTEGER NOT NULL, PROCNAME VARCHAR(100) NOT NULL, COMPNAME VARCHAR(100) NOT NULL, "
    "TIMESTMP TIMESTAMP NOT NULL, MESSAGE VARCHAR(1000) NOT NULL)";
const char* const PROGRESS_TABLE =
    "CREATE TABLE \"U\".\"PROG\" (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, "
    "KERNELPHASEID INTEGER, KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, PROGRESS REAL, "
    "QUALITYID INTEGER, QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, TIMESTMP TIMESTAMP NOT NULL, "
    "MESSAGEID INTEGER, MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER)";

struct CallId {
  unsigned char bytes[19];
  explicit CallId(unsigned char seed) {
    for (int i = 0; i < 19; ++i)
      bytes[i] = static_cast<unsigned char>(seed + i * 13); // includes zero and high bytes
    bytes[3] = 0;
  }
  std::string hex() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes)
      text += std::string(1, digits[b >> 4]) + digits[b & 15];
    return text;
  }
};

} // namespace

class StatementTest : public CliTest {
protected:
  SQLHSTMT statement() {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    return stmt;
  }

  // The error row as the message facility writes it: prepared INSERT, eight typed markers.
  SQLRETURN insertErrorRow(const CallId* id, const char* message) {
    SQLHSTMT stmt = statement();
    EXPECT_EQ(SQLPrepare(stmt, sql("INSERT INTO \"U\".\"ERR\"  (CALLID, RC, SQLSTATE, EXCID, PROCNAME, COMPNAME, "
                                   "TIMESTMP, MESSAGE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          SQL_NTS),
              SQL_SUCCESS);
    SQLINTEGER idLength = id ? 19 : SQL_NULL_DATA, nts = SQL_NTS, zero = 0;
    char rc[2] = "E", state[6] = "38M01", proc[101] = "vek_spbuild", comp[101] = "engine";
    SQLINTEGER excid = 2303;
    TIMESTAMP_STRUCT stamp = {2024, 2, 29, 23, 59, 7, 0};
    std::vector<char> text(message, message + std::strlen(message) + 1);
    SQLBindParameter(stmt, 1, 1, SQL_C_BINARY, SQL_BINARY, 19, 0, id ? (void*)id->bytes : nullptr, 19, &idLength);
    SQLBindParameter(stmt, 2, 1, SQL_C_CHAR, SQL_CHAR, 1, 0, rc, 2, &nts);
    SQLBindParameter(stmt, 3, 1, SQL_C_CHAR, SQL_CHAR, 5, 0, state, 6, &nts);
    SQLBindParameter(stmt, 4, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &excid, 0, &zero);
    SQLBindParameter(stmt, 5, 1, SQL_C_CHAR, SQL_VARCHAR, 100, 0, proc, 101, &nts);
    SQLBindParameter(stmt, 6, 1, SQL_C_CHAR, SQL_VARCHAR, 100, 0, comp, 101, &nts);
    SQLBindParameter(stmt, 7, 1, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 10, 0, &stamp, 0, &zero);
    SQLBindParameter(stmt, 8, 1, SQL_C_CHAR, SQL_VARCHAR, 1000, 0, text.data(), 1001, &nts);
    SQLRETURN result = SQLExecute(stmt);
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return result;
  }

  // A progress row: NULL columns, REAL values, a CLOB bound as character data.
  void insertProgressRow(const CallId& id, int kind, const char* info) {
    SQLHSTMT stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO \"U\".\"PROG\"  (CALLID, PROCNAME, KERNELPHASEID, KERNELPHASE, "
                                   "KERNELINFO, ITERATIONNO, PROGRESS, QUALITYID, QUALITYMEASURE, QUALITYVALUE, "
                                   "TIMESTMP, MESSAGEID, MESSAGE, CANCELREQUEST) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         SQL_NTS),
              SQL_SUCCESS);
    SQLINTEGER idLength = 19, nts = SQL_NTS, zero = 0, null = SQL_NULL_DATA;
    SQLINTEGER cancel = 1, iteration = 3;
    float progress = 0.5f;
    char proc[101] = "vek_spbuild";
    TIMESTAMP_STRUCT stamp = {2024, 1, 2, 3, 4, 5, 0};
    std::vector<char> infoText(info ? info : "", (info ? info : "") + (info ? std::strlen(info) : 0) + 1);
    SQLBindParameter(stmt, 1, 1, SQL_C_BINARY, SQL_BINARY, 19, 0, (void*)id.bytes, 19, &idLength);
    SQLBindParameter(stmt, 2, 1, SQL_C_CHAR, SQL_VARCHAR, 100, 0, proc, 101, &nts);
    SQLBindParameter(stmt, 3, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &iteration, 0, &null);
    SQLBindParameter(stmt, 4, 1, SQL_C_CHAR, SQL_VARCHAR, 500, 0, proc, 501, &null);
    SQLBindParameter(stmt, 5, 1, SQL_C_CHAR, SQL_CLOB, 32768, 0, infoText.data(), 32769, kind == 3 ? &nts : &null);
    SQLBindParameter(stmt, 6, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &iteration, 0, kind == 0 ? &zero : &null);
    SQLBindParameter(stmt, 7, 1, SQL_C_FLOAT, SQL_REAL, 0, 0, &progress, 0, kind == 0 ? &zero : &null);
    SQLBindParameter(stmt, 8, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &iteration, 0, &null);
    SQLBindParameter(stmt, 9, 1, SQL_C_CHAR, SQL_VARCHAR, 500, 0, proc, 501, &null);
    SQLBindParameter(stmt, 10, 1, SQL_C_FLOAT, SQL_REAL, 0, 0, &progress, 0, &null);
    SQLBindParameter(stmt, 11, 1, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 10, 0, &stamp, 0, &zero);
    SQLBindParameter(stmt, 12, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &iteration, 0, &null);
    SQLBindParameter(stmt, 13, 1, SQL_C_CHAR, SQL_VARCHAR, 1000, 0, proc, 1001, &null);
    SQLBindParameter(stmt, 14, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &cancel, 0, kind == 4 ? &zero : &null);
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
    SQLFreeStmt(stmt, SQL_DROP);
  }
};

TEST_F(StatementTest, ErrorRowsAreWrittenAndDeletedByCallId) {
  run("CREATE SCHEMA U");
  run(ERROR_TABLE);
  CallId id(0xA0), other(0x11);
  ASSERT_EQ(insertErrorRow(&id, "first"), SQL_SUCCESS) << last.state << " " << last.text;
  ASSERT_EQ(insertErrorRow(&other, "second"), SQL_SUCCESS);
  ASSERT_EQ(insertErrorRow(nullptr, "no call id"), SQL_SUCCESS);
  EXPECT_EQ(count(("SELECT COUNT(*) FROM \"U\".\"ERR\" WHERE CALLID = x'" + id.hex() + "'").c_str()), 1);

  // The stored timestamp is the ORX text of the bound structure.
  SQLHSTMT stmt = statement();
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT TIMESTMP, MESSAGE FROM U.ERR WHERE CALLID IS NULL"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  char text[40];
  SQLINTEGER length;
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_STREQ(text, "2024-02-29-23.59.07.000000");
  TIMESTAMP_STRUCT back{};
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_TIMESTAMP, &back, sizeof back, &length), SQL_NO_DATA_FOUND); // already read
  SQLFreeStmt(stmt, SQL_DROP);

  // DELETE with two blanks before WHERE, the call id bound as 19 binary bytes; 100 when nothing matched.
  for (SQLRETURN expected : {SQL_SUCCESS, SQL_NO_DATA_FOUND}) {
    stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql("DELETE FROM \"U\".\"ERR\"  WHERE CALLID = ?"), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER idLength = 19;
    SQLBindParameter(stmt, 1, 1, SQL_C_BINARY, SQL_BINARY, 19, 0, id.bytes, 19, &idLength);
    EXPECT_EQ(SQLExecute(stmt), expected);
    SQLFreeStmt(stmt, SQL_DROP);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM U.ERR"), 2);
}

TEST_F(StatementTest, ProgressRowsRunningCheckAndCancel) {
  run("CREATE SCHEMA U");
  run(PROGRESS_TABLE);
  CallId id(0x42);
  insertProgressRow(id, 1, nullptr); // start
  insertProgressRow(id, 0, nullptr); // progress
  insertProgressRow(id, 3, "kernel information");
  std::string running = "SELECT COUNT(*) FROM \"U\".\"PROG\" WHERE KERNELINFO IS NULL AND CANCELREQUEST IS NULL AND "
                        "KERNELPHASE IS NULL AND CALLID = x'" + id.hex() + "'";
  EXPECT_EQ(count(running.c_str()), 2); // start and progress rows
  std::string cancel = "UPDATE \"U\".\"PROG\" SET CANCELREQUEST = 0 WHERE (CANCELREQUEST > 0 AND CALLID = x'" +
                       id.hex() + "')";
  SQLHSTMT stmt = statement();
  SQLINTEGER rows = -5;
  EXPECT_EQ(SQLExecDirect(stmt, sql(cancel.c_str()), SQL_NTS), SQL_NO_DATA_FOUND); // no request yet
  EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 0);
  insertProgressRow(id, 4, nullptr); // cancel request
  EXPECT_EQ(SQLExecDirect(stmt, sql(cancel.c_str()), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(SQLExecDirect(stmt, sql(cancel.c_str()), SQL_NTS), SQL_NO_DATA_FOUND); // consumed
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM U.PROG WHERE KERNELINFO = 'kernel information'"), 1);
}

TEST_F(StatementTest, ParameterArraysInsertEveryRowOrNone) {
  run("CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, V DOUBLE, S VARCHAR(10))");
  constexpr int ROWS = 5;
  SQLINTEGER keys[ROWS] = {1, 2, 3, 4, 5}, keyInd[ROWS] = {4, 4, 4, 4, 4};
  double values[ROWS] = {0.5, -1, 2.25, 0, 1e10};
  SQLINTEGER valueInd[ROWS] = {8, 8, SQL_NULL_DATA, 8, 8};
  char texts[ROWS][11] = {"a", "bb", "", "dddd", "eeeee"};
  SQLINTEGER textInd[ROWS] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NULL_DATA, 3};
  SQLUINTEGER current = 0;
  SQLHSTMT stmt = statement();
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO T  (\"K\", \"V\", \"S\"  ) VALUES ( ?, ?, ? )"), SQL_NTS), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 4, keyInd);
  SQLBindParameter(stmt, 2, 1, SQL_C_DOUBLE, SQL_DOUBLE, 8, 0, values, 8, valueInd);
  SQLBindParameter(stmt, 3, 1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, texts, 11, textInd);
  ASSERT_EQ(SQLParamOptions(stmt, ROWS, &current), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  EXPECT_EQ(current, 5u);
  SQLINTEGER rows = 0;
  SQLRowCount(stmt, &rows);
  EXPECT_EQ(rows, ROWS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE V IS NULL AND K = 3"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE S = 'eee' AND V = 1e10"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE S IS NULL"), 1);

  // A duplicate key in row 4 of the next batch: nothing of the batch stays, the row is reported.
  for (int i = 0; i < ROWS; ++i)
    keys[i] = 10 + i;
  keys[3] = 1;
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(current, 4u);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "23505");
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), ROWS);
  SQLFreeStmt(stmt, SQL_DROP);
}

// Every row of a query as text: columns joined by ',', rows by ';', NULL as '-'.
std::string rowsOf(SQLHDBC dbc, const std::string& query) {
  SQLHSTMT stmt = nullptr;
  EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS), SQL_SUCCESS) << query << ": "
                                                                           << firstDiag(nullptr, nullptr, stmt).text;
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  std::string out;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    out += out.empty() ? "" : ";";
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      char value[256] = {0};
      SQLINTEGER got = 0;
      SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, value, sizeof value, &got);
      out += std::string(c > 1 ? "," : "") + (got == SQL_NULL_DATA ? "-" : value);
    }
  }
  SQLFreeStmt(stmt, SQL_DROP);
  return out;
}

// A unique key is checked once the statement has changed all its rows: keys that shift or swap meet no
// conflict on the way, whatever order the rows are written in; only final rows that share a key are one,
// and then no row changes. The rows are inserted in the order that would meet a conflict row by row.
TEST_F(StatementTest, AnUpdateChecksItsUniqueKeysOnceAllItsRowsAreWritten) {
  struct Case {
    std::vector<const char*> setup;  // the table K and its rows
    const char* update;
    const char* state;               // "" when it runs
    SQLINTEGER changed;              // SQLRowCount when it runs
    const char* query;               // K's rows after it (unchanged when refused)
    const char* after;
  } const cases[] = {
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5))", "INSERT INTO K VALUES (1, 'a'), (2, 'b'), (3, 'c')"},
       "UPDATE K SET ID = ID + 1", "", 3, "SELECT * FROM K ORDER BY ID", "2,a;3,b;4,c"},
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5))", "INSERT INTO K VALUES (3, 'c'), (2, 'b'), (1, 'a')"},
       "UPDATE K SET ID = ID - 1", "", 3, "SELECT * FROM K ORDER BY ID", "0,a;1,b;2,c"},
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5))", "INSERT INTO K VALUES (1, 'a'), (2, 'b')"},
       "UPDATE K SET ID = 3 - ID", "", 2, "SELECT * FROM K ORDER BY ID", "1,b;2,a"},
      // Beyond a double's exact integers.
      {{"CREATE TABLE K (ID BIGINT NOT NULL PRIMARY KEY)", "INSERT INTO K VALUES (9007199254740993), (9007199254740994)"},
       "UPDATE K SET ID = ID + 1", "", 2, "SELECT * FROM K ORDER BY ID", "9007199254740994;9007199254740995"},
      {{"CREATE TABLE K (ID DECIMAL(5, 2) NOT NULL PRIMARY KEY)", "INSERT INTO K VALUES (1.5), (2.5)"},
       "UPDATE K SET ID = ID + 1", "", 2, "SELECT ID, ID * 2 FROM K ORDER BY ID", "2.50,5.00;3.50,7.00"},
      {{"CREATE TABLE K (ID VARCHAR(5) NOT NULL PRIMARY KEY)", "INSERT INTO K VALUES ('a'), ('aa')"},
       "UPDATE K SET ID = ID || 'a'", "", 2, "SELECT * FROM K ORDER BY ID", "aa;aaa"},
      // A key of two columns; a WHERE that changes part of the rows.
      {{"CREATE TABLE K (A INTEGER NOT NULL, B INTEGER NOT NULL, V CHAR(2), PRIMARY KEY (A, B))",
        "INSERT INTO K VALUES (1, 1, 'x'), (1, 2, 'y'), (2, 1, 'z')"},
       "UPDATE K SET B = B + 1 WHERE A = 1", "", 2, "SELECT * FROM K ORDER BY A, B", "1,2,x ;1,3,y ;2,1,z "},
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY)", "INSERT INTO K VALUES (1), (2), (3), (5)"},
       "UPDATE K SET ID = ID + 1 WHERE ID BETWEEN 2 AND 3", "", 2, "SELECT * FROM K ORDER BY ID", "1;3;4;5"},
      // A unique constraint and a unique index over two columns.
      {{"CREATE TABLE K (ID INTEGER NOT NULL, U SMALLINT NOT NULL UNIQUE)", "INSERT INTO K VALUES (1, 1), (2, 2)"},
       "UPDATE K SET U = U + 1", "", 2, "SELECT * FROM K ORDER BY ID", "1,2;2,3"},
      {{"CREATE TABLE K (ID INTEGER, A INTEGER, B VARCHAR(3))", "CREATE UNIQUE INDEX KI ON K (A, B)",
        "INSERT INTO K VALUES (1, 1, 'p'), (2, 1, 'q'), (3, 2, 'p')"},
       "UPDATE K SET B = CASE B WHEN 'p' THEN 'q' ELSE 'p' END WHERE A = 1", "", 2, "SELECT * FROM K ORDER BY ID",
       "1,1,q;2,1,p;3,2,p"},
      // A row of values; DEFAULT; a subquery that reads the table sees it as before the statement; a LOB
      // column and a column the statement does not name keep their values.
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5) DEFAULT 'd', L CLOB(1M), B BLOB(1K))",
        "INSERT INTO K VALUES (1, 'a', 'one', BLOB(X'00FF')), (2, 'b', 'two', NULL)"},
       "UPDATE K SET (ID, V) = (ID + (SELECT MIN(ID) FROM K), DEFAULT)", "", 2,
       "SELECT ID, V, L, B FROM K ORDER BY ID", "2,d,one,00FF;3,d,two,-"},
      // Columns named as the row id are columns like any other.
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, ROWID INTEGER, OID INTEGER)",
        "INSERT INTO K VALUES (1, 10, 100), (2, 20, 200)"},
       "UPDATE K SET ID = 3 - ID, ROWID = ROWID + 1", "", 2, "SELECT * FROM K ORDER BY ID", "1,21,200;2,11,100"},
      // A value the table's trigger brings to the stored form: the final rows hold that form.
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, T TIMESTAMP NOT NULL UNIQUE)",
        "INSERT INTO K VALUES (1, '2024-01-01-10.00.00'), (2, '2024-01-01-11.00.00')"},
       "UPDATE K SET T = CASE ID WHEN 1 THEN '2024-01-01 11:00:00' ELSE '2024-01-01-12.00.00' END", "", 2,
       "SELECT ID, CHAR(T) FROM K WHERE T > '2024-01-01-10.30.00' ORDER BY ID",
       "1,2024-01-01-11.00.00.000000;2,2024-01-01-12.00.00.000000"},
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, D DATE NOT NULL UNIQUE)",
        "INSERT INTO K VALUES (1, '2024-02-28'), (2, '2024-02-29')"},
       "UPDATE K SET D = D + 1 DAY", "", 2, "SELECT ID, D FROM K ORDER BY D", "1,2024-02-29;2,2024-03-01"},
      // Final rows that share a key: refused, nothing changed.
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5))", "INSERT INTO K VALUES (1, 'a'), (2, 'b'), (3, 'c')"},
       "UPDATE K SET ID = ID / 2", "23505", 0, "SELECT * FROM K ORDER BY ID", "1,a;2,b;3,c"},
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5))", "INSERT INTO K VALUES (1, 'a'), (2, 'b'), (3, 'c')"},
       "UPDATE K SET ID = ID + 1 WHERE ID < 3", "23505", 0, "SELECT * FROM K ORDER BY ID", "1,a;2,b;3,c"},
      {{"CREATE TABLE K (ID INTEGER, A INTEGER, B VARCHAR(3))", "CREATE UNIQUE INDEX KI ON K (A, B)",
        "INSERT INTO K VALUES (1, 1, 'p'), (2, 1, 'q'), (3, 2, 'p')"},
       "UPDATE K SET A = 3 - A, B = 'p'", "23505", 0, "SELECT * FROM K ORDER BY ID", "1,1,p;2,1,q;3,2,p"},
      // The columns' checks hold for every final row, also past a first row that met a key on the way.
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5) NOT NULL, S SMALLINT)",
        "INSERT INTO K VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3)"},
       "UPDATE K SET ID = ID + 1, V = CASE ID WHEN 3 THEN 'toolong' ELSE V END", "22001", 0,
       "SELECT * FROM K ORDER BY ID", "1,a,1;2,b,2;3,c,3"},
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5) NOT NULL, S SMALLINT)",
        "INSERT INTO K VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3)"},
       "UPDATE K SET ID = ID + 1, V = CASE ID WHEN 3 THEN NULL ELSE V END", "23502", 0,
       "SELECT * FROM K ORDER BY ID", "1,a,1;2,b,2;3,c,3"},
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5) NOT NULL, S SMALLINT)",
        "INSERT INTO K VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3)"},
       "UPDATE K SET ID = ID + 1, V = CASE ID WHEN 3 THEN X'41' ELSE V END", "42821", 0,
       "SELECT * FROM K ORDER BY ID", "1,a,1;2,b,2;3,c,3"},
      {{"CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5) NOT NULL, S SMALLINT)",
        "INSERT INTO K VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 32767)"},
       "UPDATE K SET ID = ID + 1, S = S + 1", "22003", 0, "SELECT * FROM K ORDER BY ID", "1,a,1;2,b,2;3,c,32767"},
  };
  for (const Case& c : cases) {
    for (const char* statement : c.setup)
      run(statement);
    SQLHSTMT stmt = statement();
    const SQLRETURN rc = SQLExecDirect(stmt, sql(c.update), SQL_NTS);
    const Diag diag = firstDiag(nullptr, nullptr, stmt);
    SQLINTEGER changed = -2;
    SQLRowCount(stmt, &changed);
    SQLFreeStmt(stmt, SQL_DROP);
    if (*c.state) {
      EXPECT_EQ(rc, SQL_ERROR) << c.update;
      EXPECT_EQ(diag.state, c.state) << c.update << ": " << diag.text;
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << c.update << ": " << diag.state << " " << diag.text;
      EXPECT_EQ(changed, c.changed) << c.update;
    }
    EXPECT_EQ(rowsOf(dbc, c.query), c.after) << c.setup[0] << " " << c.update;
    run("DROP TABLE K");
  }
}

// The same with markers, for each row of a parameter array, and inside a unit of work that is rolled back.
TEST_F(StatementTest, AnUpdateThatShiftsKeysTakesMarkersAndIsRolledBackWithItsUnit) {
  run("CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))");
  run("INSERT INTO K VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  SQLHSTMT stmt = statement();
  ASSERT_EQ(SQLPrepare(stmt, sql("UPDATE K SET ID = ID + ?, V = V || ? WHERE ID >= ?"), SQL_NTS), SQL_SUCCESS);
  SQLINTEGER by[2] = {1, 10}, from[2] = {2, 1}, byInd[2] = {4, 4}, fromInd[2] = {4, 4};
  char texts[2][4] = {"x", "y"};
  SQLINTEGER textInd[2] = {SQL_NTS, SQL_NTS};
  SQLBindParameter(stmt, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, by, 4, byInd);
  SQLBindParameter(stmt, 2, 1, SQL_C_CHAR, SQL_VARCHAR, 3, 0, texts, 4, textInd);
  SQLBindParameter(stmt, 3, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, from, 4, fromInd);
  SQLUINTEGER current = 0;
  ASSERT_EQ(SQLParamOptions(stmt, 2, &current), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  SQLINTEGER changed = 0;
  SQLRowCount(stmt, &changed);
  EXPECT_EQ(changed, 5);
  EXPECT_EQ(rowsOf(dbc, "SELECT * FROM K ORDER BY ID"), "11,ay;13,bxy;14,cxy");
  // A second array whose second row collides: neither row stays.
  by[0] = 1;
  from[0] = 11;
  by[1] = -2;
  from[1] = 14;
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "23505");
  EXPECT_EQ(current, 2u);
  EXPECT_EQ(rowsOf(dbc, "SELECT * FROM K ORDER BY ID"), "11,ay;13,bxy;14,cxy");
  SQLFreeStmt(stmt, SQL_DROP);

  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  run("UPDATE K SET ID = 25 - ID");
  EXPECT_EQ(rowsOf(dbc, "SELECT * FROM K ORDER BY ID"), "11,cxy;12,bxy;14,ay");
  EXPECT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(rowsOf(dbc, "SELECT * FROM K ORDER BY ID"), "11,ay;13,bxy;14,cxy");
  run("UPDATE K SET ID = ID - 1");
  EXPECT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(rowsOf(dbc, "SELECT * FROM K ORDER BY ID"), "10,ay;12,bxy;13,cxy");
}

// Markers for CHAR columns: whatever the C type (text, number, pieces at execution), the stored value is
// the padded text; bit data keeps its bytes; NULL stays NULL.
TEST_F(StatementTest, MarkersForFixedLengthColumnsStorePaddedValues) {
  run("CREATE TABLE C (K INTEGER, S CHAR(4), N CHAR(6), B CHAR(3) FOR BIT DATA)");
  constexpr int ROWS = 3;
  SQLINTEGER keys[ROWS] = {1, 2, 3};
  char texts[ROWS][5] = {"ab", "abcd", ""};
  SQLINTEGER textInd[ROWS] = {SQL_NTS, SQL_NTS, SQL_NULL_DATA};
  double reals[ROWS] = {2.5, -1, 0.1};
  unsigned char bytes[ROWS][3] = {{'a', 0, 0}, {'b', 'c', 0}, {0, 0, 0}};
  SQLINTEGER byteInd[ROWS] = {1, 2, 0};
  SQLHSTMT stmt = statement();
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO C (K, S, N, B) VALUES (?, ?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 4, nullptr);
  SQLBindParameter(stmt, 2, 1, SQL_C_CHAR, SQL_CHAR, 4, 0, texts, 5, textInd);
  SQLBindParameter(stmt, 3, 1, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, reals, 8, nullptr);
  SQLBindParameter(stmt, 4, 1, SQL_C_BINARY, SQL_BINARY, 3, 0, bytes, 3, byteInd);
  ASSERT_EQ(SQLParamOptions(stmt, ROWS, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;

  // The same markers once more: a whole number for N, a value at execution for S.
  SQLINTEGER whole = 7, key = 4, atExecution = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLParamOptions(stmt, 1, nullptr), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 4, nullptr);
  SQLBindParameter(stmt, 2, 1, SQL_C_CHAR, SQL_CHAR, 4, 0, texts, 5, &atExecution);
  SQLBindParameter(stmt, 3, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &whole, 4, nullptr);
  ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
  ASSERT_EQ(SQLPutData(stmt, const_cast<char*>("x"), 1), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(stmt, &token), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  SQLFreeStmt(stmt, SQL_DROP);

  const char* const expected[] = {
      "K = 1 AND S || '|' = 'ab  |' AND N || '|' = '2.5   |' AND hex(B) = '61'",
      "K = 2 AND S || '|' = 'abcd|' AND N || '|' = '-1    |' AND hex(B) = '6263'",
      "K = 3 AND S IS NULL AND N || '|' = '0.1   |' AND hex(B) = ''",
      "K = 4 AND S || '|' = 'x   |' AND N || '|' = '7     |'",
  };
  for (const char* condition : expected)
    EXPECT_EQ(count(("SELECT COUNT(*) FROM C WHERE " + std::string(condition)).c_str()), 1) << condition;
}

// A double bound to a marker for a character column (VARCHAR or CHAR, INSERT or UPDATE) is stored as the
// text it is shown as, the shortest digits that read back as it, not SQLite's 15 digits.
TEST_F(StatementTest, DoublesBoundForCharacterColumnsKeepTheirDigits) {
  run("CREATE TABLE DV (K INTEGER, V VARCHAR(30), C CHAR(30))");
  constexpr int ROWS = 5;
  SQLINTEGER keys[ROWS] = {1, 2, 3, 4, 5};
  double reals[ROWS] = {0.1 + 0.2, 1.0 / 3, 1e20, 5e-324, -0.0};
  SQLHSTMT stmt = statement();
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO DV VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 4, nullptr);
  SQLBindParameter(stmt, 2, 1, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, reals, 8, nullptr);
  SQLBindParameter(stmt, 3, 1, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, reals, 8, nullptr);
  ASSERT_EQ(SQLParamOptions(stmt, ROWS, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  SQLFreeStmt(stmt, SQL_DROP);
  for (const char* condition : {"K = 1 AND V = '0.30000000000000004' AND C || '|' LIKE '0.30000000000000004 %|'",
                                "K = 2 AND V = '0.3333333333333333' AND C = '0.3333333333333333'",
                                "K = 3 AND V = '1e+20' AND C = '1e+20'", "K = 4 AND V = '5e-324' AND C = '5e-324'",
                                // -0.0 keeps its sign, as the constant -0E0 made a character string does.
                                "K = 5 AND V = '-0' AND C = '-0' AND V = CAST(-0E0 AS VARCHAR(10))"})
    EXPECT_EQ(count((std::string("SELECT COUNT(*) FROM DV WHERE ") + condition).c_str()), 1) << condition;

  double swapped[2] = {1.0 / 3, 0.1 + 0.2};
  stmt = statement();
  ASSERT_EQ(SQLPrepare(stmt, sql("UPDATE DV SET V = ?, C = ? WHERE K = 1"), SQL_NTS), SQL_SUCCESS);
  SQLBindParameter(stmt, 1, 1, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &swapped[0], 8, nullptr);
  SQLBindParameter(stmt, 2, 1, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &swapped[1], 8, nullptr);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DV WHERE K = 1 AND V = '0.3333333333333333' AND C = '0.30000000000000004'"), 1);
}

// Text bound to a marker that stands for a numeric column becomes a number by the rule of a cast, whatever
// SQL type the caller names; text that is no number is refused (22018) and nothing is stored. Numbers
// bound as numbers go in as they are.
TEST_F(StatementTest, TextForNumericColumnsIsReadAsANumberOrRefused) {
  run("CREATE TABLE N (I INTEGER, D DOUBLE)");
  struct Case {
    const char* text;
    SQLSMALLINT sqlType;
    const char* state;  // empty: stored
  } const cases[] = {
      {" 12 ", SQL_VARCHAR, ""},   {"12.9", SQL_INTEGER, ""},  {"1e1", SQL_DOUBLE, ""},
      {"abc", SQL_VARCHAR, "22018"}, {"0x10", SQL_VARCHAR, "22018"}, {"0x10", SQL_INTEGER, "22018"},
      {"inf", SQL_DOUBLE, "22018"}, {"nan", SQL_VARCHAR, "22018"}, {"5x", SQL_CHAR, "22018"},
      {"1e400", SQL_DOUBLE, "22003"}, {"2147483648", SQL_VARCHAR, "22003"},
      // Only blanks may stand around the number.
      {"\t12", SQL_VARCHAR, "22018"}, {"12\n", SQL_INTEGER, "22018"}, {"\r1e1", SQL_DOUBLE, "22018"},
  };
  SQLHSTMT stmt = statement();
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO N (I, D) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
  for (const Case& c : cases) {
    SQLINTEGER nts = SQL_NTS;
    SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, c.sqlType, 20, 0, const_cast<char*>(c.text), 21, &nts);
    SQLBindParameter(stmt, 2, 1, SQL_C_CHAR, c.sqlType, 20, 0, const_cast<char*>(c.text), 21, &nts);
    SQLRETURN rc = SQLExecute(stmt);
    if (*c.state == 0) {
      EXPECT_EQ(rc, SQL_SUCCESS) << c.text << ": " << firstDiag(nullptr, nullptr, stmt).text;
    } else {
      EXPECT_EQ(rc, SQL_ERROR) << c.text;
      EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, c.state) << c.text;
    }
  }
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM N"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM N WHERE (I = 12 AND D IN (12, 12.9)) OR (I = 10 AND D = 10)"), 3);
  // The values are stored as numbers: read past the dialect, which has no function for a storage class.
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir + "/TESTDB.db").c_str(), &file, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* classes = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%.N'", -1,
                               &classes, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(classes), SQLITE_ROW);
  const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(classes, 0));
  sqlite3_finalize(classes);
  ASSERT_EQ(sqlite3_prepare_v2(file,
                               ("SELECT COUNT(*) FROM main.\"" + table +
                                "\" WHERE typeof(I) = 'integer' AND typeof(D) = 'real'")
                                   .c_str(),
                               -1, &classes, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(classes), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(classes, 0), 3);
  sqlite3_finalize(classes);
  sqlite3_close(file);
}

TEST_F(StatementTest, DataAtExecutionInPieces) {
  run("CREATE TABLE M (K VARCHAR(20) NOT NULL, V BLOB(20M))");
  // Small values are copied when fetched, large ones read where SQLite holds them; the largest needs
  // many growths of the piece buffer.
  for (size_t size : {size_t(0), size_t(512), size_t(1500), size_t(5000), size_t(17u << 20)}) {
    std::string value(size, '\0');
    for (size_t i = 0; i < size; ++i)
      value[i] = static_cast<char>(i * 7 + 1);
    SQLHSTMT stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO M ( \"K\",\"V\" ) VALUES ( ?, ? )"), SQL_NTS), SQL_SUCCESS);
    std::string key = "key" + std::to_string(size);
    SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, SQL_VARCHAR, 20, 0, key.data(), static_cast<SQLINTEGER>(key.size()), nullptr);
    char token;
    SQLINTEGER length = SQL_DATA_AT_EXEC;
    SQLBindParameter(stmt, 2, 1, SQL_C_BINARY, SQL_BLOB, 512, 0, &token, 512, &length);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR); // only the data loop may run now
    EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "HY010");
    SQLPOINTER got = nullptr;
    ASSERT_EQ(SQLParamData(stmt, &got), SQL_NEED_DATA);
    EXPECT_EQ(got, &token);
    for (size_t offset = 0; offset < size; offset += 512)
      ASSERT_EQ(SQLPutData(stmt, &value[offset], static_cast<SQLINTEGER>(std::min<size_t>(512, size - offset))), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(stmt, &got), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
    SQLFreeStmt(stmt, SQL_DROP);

    // Read back in 512-byte pieces: the first length is the total, later ones what is still to come.
    stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql("SELECT \"V\" FROM M WHERE \"K\" = ?"), SQL_NTS), SQL_SUCCESS);
    SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, SQL_VARCHAR, 20, 0, key.data(), static_cast<SQLINTEGER>(key.size()), nullptr);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    std::string back;
    char piece[512];
    SQLRETURN rc;
    std::vector<SQLINTEGER> lengths;
    while ((rc = SQLGetData(stmt, 1, SQL_C_BINARY, piece, sizeof piece, &length)) == SQL_SUCCESS ||
           rc == SQL_SUCCESS_WITH_INFO) {
      lengths.push_back(length);
      back.append(piece, std::min<size_t>(length, 512));
    }
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
    EXPECT_TRUE(back == value) << size; // byte-identical (no dump of 17 MB on failure)
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(static_cast<size_t>(lengths.front()), size);
    if (size == 1500) {
      EXPECT_EQ(lengths, (std::vector<SQLINTEGER>{1500, 988, 476}));
    } else if (size == 512) {
      EXPECT_EQ(lengths, (std::vector<SQLINTEGER>{512}));
    }
    SQLFreeStmt(stmt, SQL_DROP);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM M WHERE V IS NOT NULL"), 5); // the empty value is not null
}

// SQLite answers to ROWID, OID and _ROWID_ (any case) with the row id of a table without such a column:
// a number that is neither the row's key nor kept across a VACUUM. Here they name columns only: of a
// table or view the statement reads, or a result the statement names so; in a subquery whose own tables
// lack the column, that of a query around it, as any other name.
TEST_F(StatementTest, TheNamesOfTheRowIdAreColumnsOnlyWhereATableHasThem) {
  run("CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, S VARCHAR(3))");
  run("INSERT INTO T VALUES (10, 'a'), (20, 'b'), (30, 'c')");
  run("CREATE TABLE R (ROWID INTEGER, \"oid\" INTEGER, J INTEGER)");
  run("INSERT INTO R VALUES (7, 8, 9)");
  run("CREATE VIEW RV AS SELECT ROWID AS OID, J FROM R");
  const char* const refused[] = {
      "SELECT ROWID, S FROM T",
      "SELECT rowid FROM T",
      "SELECT \"rowid\" FROM T",
      "SELECT T.OID FROM T",
      "SELECT X._ROWID_ FROM T X",
      "SELECT K FROM T WHERE ROWID = 2",
      "SELECT K FROM T ORDER BY OID",
      "SELECT T.ROWID FROM T, R",
      "SELECT r._rowid_ FROM R",  // a column named ROWID is no _ROWID_
      "SELECT K FROM T WHERE EXISTS (SELECT 1 FROM R WHERE R.J = T.OID)",
      "SELECT OID FROM RV, T WHERE T._ROWID_ = 1",
      "UPDATE T SET S = 'z' WHERE OID = 3",
      "UPDATE T SET OID = 4",
      "UPDATE T SET (S, _ROWID_) = ('z', 4)",
      // A value an UPDATE writes, outside a subquery, reads only the table being updated.
      "UPDATE T SET K = ROWID * 100",
      "UPDATE T SET (K, S) = (OID + 100, 'z')",
      "UPDATE T X SET S = CHAR(X.ROWID)",
      "UPDATE T SET S = CASE WHEN _ROWID_ > 0 THEN 'z' END",
      "UPDATE T SET S = COALESCE(NULL, CHAR(OID))",
      "UPDATE T SET S = (SELECT CHAR(MAX(J)) FROM R WHERE R.J < T.ROWID)",
      "DELETE FROM T WHERE _ROWID_ = 1",
      "INSERT INTO T (ROWID, K, S) VALUES (9, 40, 'd')",
      "INSERT INTO R (J) SELECT ROWID FROM T",
      "CREATE VIEW TV AS SELECT K, ROWID AS N FROM T",
      // R's columns are no column of T in another query of the statement.
      "SELECT ROWID FROM T WHERE EXISTS (SELECT 1 FROM R)",
      "SELECT OID, K FROM T WHERE K IN (SELECT J FROM R)",
      "SELECT S FROM T WHERE ROWID = 3 AND EXISTS (SELECT 1 FROM R)",
      "SELECT K FROM T WHERE K IN (SELECT J FROM R) ORDER BY ROWID DESC",
      "SELECT ROWID FROM T UNION SELECT J FROM R",
      "SELECT J FROM R UNION SELECT ROWID FROM T",
      "CREATE VIEW TV AS SELECT ROWID AS N, K FROM T WHERE EXISTS (SELECT 1 FROM R)",
      "DELETE FROM T WHERE ROWID = 2 AND EXISTS (SELECT 1 FROM R)",
      "UPDATE T SET S = 'z' WHERE OID = 2 AND EXISTS (SELECT 1 FROM R)",
      "SELECT T.K, T.ROWID FROM T, (SELECT K AS ROWID FROM T) Q",
      "SELECT K FROM T, (SELECT ROWID AS Z FROM R) Q WHERE ROWID = 1",
      // No table in reach has the column, however far out the name is looked for.
      "SELECT K FROM T WHERE EXISTS (SELECT 1 FROM T X WHERE X.K = ROWID)",
      "SELECT K FROM T WHERE EXISTS (SELECT 1 FROM R WHERE EXISTS (SELECT 1 FROM T Y WHERE Y.K = _ROWID_))",
      "INSERT INTO T VALUES (ROWID, 'd')",
      "INSERT INTO R (J) VALUES (OID + 1)",
      "UPDATE T SET S = (SELECT CHAR(COUNT(*)) FROM T X WHERE X.K = ROWID)",
      // A derived table sees nothing of the FROM it stands in.
      "SELECT J FROM R, (SELECT K FROM T WHERE K = ROWID) Q",
      // A subquery's table known by the outer table's name would take its qualified name.
      "SELECT J FROM R WHERE EXISTS (SELECT 1 FROM T R WHERE R.K = ROWID)",
  };
  for (const char* text : refused) {
    EXPECT_EQ(exec(text), SQL_ERROR) << text;
    EXPECT_EQ(last.state, "42703") << text << ": " << last.text;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE S IN ('a', 'b', 'c') AND K IN (10, 20, 30)"), 3);  // nothing changed
  // The refusal names what was written (a regular name in upper case).
  for (const auto& [word, name] : {std::pair{"ROWID", "\"ROWID\""}, std::pair{"oid", "\"OID\""}, std::pair{"\"_ROWID_\"", "\"_ROWID_\""}}) {
    const std::string text = std::string("INSERT INTO T VALUES (") + word + ", 'd')";
    EXPECT_EQ(exec(text.c_str()), SQL_ERROR) << text;
    EXPECT_EQ(last.state, "42703") << text;
    EXPECT_NE(last.text.find(name), std::string::npos) << text << ": " << last.text;
  }
  // Columns of those names, of a table or a view, and results named so.
  const std::pair<const char*, int> read[] = {
      {"SELECT ROWID FROM R", 7},
      {"SELECT R.OID + rowid FROM R", 15},
      {"SELECT OID FROM RV", 7},
      {"SELECT ROWID FROM R, T WHERE K = 10", 7},
      {"SELECT MAX(ROWID) FROM (SELECT K AS ROWID FROM T) Q", 30},
      {"SELECT Q.OID FROM (SELECT K AS OID FROM T) Q ORDER BY 1 DESC FETCH FIRST 1 ROW ONLY", 30},
      {"SELECT COUNT(*) ROWID FROM T ORDER BY ROWID", 3},
      {"SELECT K AS OID FROM T ORDER BY OID FETCH FIRST 1 ROW ONLY", 10},
      {"SELECT ROWID FROM R WHERE EXISTS (SELECT 1 FROM T)", 7},
      {"SELECT COUNT(*) FROM R WHERE EXISTS (SELECT 1 FROM T WHERE T.K = R.ROWID + 3)", 1},
      {"SELECT Q.ROWID FROM T, (SELECT ROWID FROM R) Q WHERE K = 10", 7},
      {"SELECT MAX(ROWID) FROM (SELECT * FROM R) Q", 7},
      {"SELECT MAX(ROWID) FROM (SELECT J, R.* FROM R) Q", 7},
      // A subquery whose own tables lack the name reads the column of the query around it, as any name.
      {"SELECT COUNT(*) FROM R WHERE EXISTS (SELECT 1 FROM T WHERE ROWID = 1)", 0},
      {"SELECT COUNT(*) FROM R WHERE EXISTS (SELECT 1 FROM T WHERE K - 3 = ROWID)", 1},
      {"SELECT COUNT(*) FROM R WHERE EXISTS (SELECT 1 FROM T WHERE ROWID = 7)", 1},
      {"SELECT COUNT(*) FROM R X WHERE EXISTS (SELECT 1 FROM T WHERE OID + 2 = K)", 1},
      {"SELECT (SELECT COUNT(*) FROM T WHERE K > ROWID) FROM R", 3},
      {"SELECT (SELECT ROWID FROM T WHERE K = 10) FROM (SELECT K AS ROWID, S FROM T) Q WHERE S = 'c'", 30},
      {"SELECT COUNT(*) FROM R WHERE EXISTS (SELECT 1 FROM RV WHERE EXISTS (SELECT 1 FROM T WHERE ROWID = 7))", 1},
  };
  for (const auto& [text, value] : read) EXPECT_EQ(count(text), value) << text;
  run("UPDATE T SET S = (SELECT CHAR(MAX(ROWID)) FROM R) WHERE K = 30");  // R's column, in R's query
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE S = '7'"), 1);
  // The updated table's column, through a subquery of the value written and of the condition.
  run("UPDATE R SET J = (SELECT COUNT(*) FROM T WHERE K > ROWID * 2) WHERE EXISTS (SELECT 1 FROM T WHERE K = OID + 2)");
  EXPECT_EQ(count("SELECT J FROM R"), 2);
  run("UPDATE R X SET J = (SELECT MIN(K) FROM T WHERE K > ROWID + J)");
  EXPECT_EQ(count("SELECT J FROM R"), 10);
  run("UPDATE R SET ROWID = ROWID + 1 WHERE OID = 8");
  run("INSERT INTO R (ROWID, OID, J) VALUES (1, 2, 3)");
  EXPECT_EQ(count("SELECT SUM(ROWID) FROM R"), 9);
}

TEST_F(StatementTest, FailuresCarryTheirSqlstate) {
  run("CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, S VARCHAR(3))");
  run("INSERT INTO T VALUES (1, 'a')");
  run("CREATE TABLE T2 (K INTEGER, R INTEGER)");
  run("CREATE VIEW TV AS SELECT K, S FROM T");
  run("CREATE UNIQUE INDEX UX ON T (S)");
  run("CREATE TABLE TU (K INTEGER, R INTEGER)");
  run("CREATE UNIQUE INDEX UKR ON TU (R, K)");
  run("INSERT INTO TU VALUES (1, 2)");
  struct Case {
    const char* text;
    const char* state;
    const char* inText;
  } const cases[] = {
      {"SELEC * FROM T", "42601", "SELEC"},
      {"(SELECT K FROM T) EXCEPT ALL SELECT K FROM T", "42601", "EXCEPT ALL"},
      {"SELECT K FROM T INTERSECT ALL SELECT K FROM T", "42601", "INTERSECT ALL"},
      {"SELECT COUNT(*) FROM T WHERE K IN ()", "42601", ")"},
      {"SELECT COUNT(*) FROM T WHERE K NOT IN ()", "42601", ")"},
      {"SELECT COUNT(*) FROM T HAVING COUNT(*) IN ()", "42601", ")"},
      {"SELECT * FROM NOSUCHTABLE", "42704", "NOSUCHTABLE"},
      // A name that names nothing is the fault, also beside a labeled duration its type would decide.
      {"SELECT NOSUCH + 1 DAY FROM T", "42703", "NOSUCH"},
      {"SELECT T.NOSUCH - 1 DAY FROM T", "42703", "NOSUCH"},
      {"SELECT CURRENT DATE + NOSUCH DAYS FROM T", "42703", "NOSUCH"},
      {"SELECT CURRENT DATE + 1 DAY FROM NOSUCHTABLE", "42704", "NOSUCHTABLE"},
      {"SELECT K FROM T WHERE NOSUCH + 1 DAY > CURRENT DATE", "42703", "NOSUCH"},
      // The message quotes the statement as written: a cast function as its call, a labeled duration whole.
      {"SELECT CLOB(S) * 2 FROM T", "42819", "\"CLOB ( S ) * 2\""},
      {"SELECT BIGINT(K) + 'a' FROM T", "42819", "\"BIGINT ( K ) + 'a'\""},
      {"SELECT DEC(K, 5, 2) + 'a' FROM T", "42819", "\"DEC ( K , 5 , 2 ) + 'a'\""},
      {"SELECT \"DECIMAL\"(K, 5) + 'a' FROM T", "42819", "\"\"DECIMAL\" ( K , 5 ) + 'a'\""},
      {"SELECT CURRENT DATE + TRIM(S) DAYS FROM T", "42816", "\"TRIM ( S ) DAYS\""},
      {"INSERT INTO T (NOSUCH) VALUES (1)", "42703", "NOSUCH"},
      {"CREATE TABLE T (K INTEGER)", "42710", "T"},
      {"INSERT INTO T VALUES (1, 'b')", "23505", ""},
      // A unique index broken by keys without NULLs is named, as one broken by NULL keys is.
      {"INSERT INTO T VALUES (2, 'a')", "23505", "UX\""},
      {"INSERT INTO TU VALUES (1, 2)", "23505", "UKR\""},
      {"INSERT INTO TU VALUES (1, 3), (1, 3)", "23505", "UKR\""},
      // A column name two tables of the FROM list have, unqualified.
      {"SELECT K FROM T, T2", "42702", "K"},
      {"SELECT S FROM T JOIN T2 ON K = R", "42702", "K"},
      {"CREATE VIEW AV AS SELECT K, S FROM T, T2", "42702", "K"},
      {"SELECT K FROM T UNION VALUES (1, 2)", "42826", ""},
      // An ORDER BY after VALUES rows names a column of theirs; a clause the rows end at is named.
      {"VALUES 1 ORDER BY 2", "42805", "columns 1 to 1"},
      {"VALUES (3, 1), (1, 2) ORDER BY 3", "42805", "columns 1 to 2"},
      {"VALUES ORDER BY 1", "42601", "\"ORDER\""},
      {"SELECT * FROM (VALUES (3, 1), (1, 2) ORDER BY 3) AS Q (A, B)", "42805", "columns 1 to 2"},
      // A clause cut short inside a derived table names the bracket written after it.
      {"SELECT * FROM (SELECT K FROM T FETCH FIRST 2 ROWS) AS Q (A)", "42601", "\")\""},
      {"SELECT * FROM (SELECT K FROM T ORDER BY) AS Q", "42601", "\")\""},
      {"SELECT * FROM (VALUES (3), (1) ORDER BY) AS Q (A)", "42601", "\")\""},
      {"VALUES (1), (2) FETCH FIRST ROWS", "42601", "end of statement"},
      {"SELECT * FROM (VALUES (1, 2)) AS Q (A)", "42811", ""},
      {"SELECT * FROM (SELECT K FROM T) AS Q (A, B)", "42811", ""},
      // A name given to two columns of a derived table or a view.
      {"SELECT * FROM (SELECT K, S FROM T) AS Q (A, A)", "42711", "\"A\""},
      {"SELECT A FROM (VALUES (1, 2)) Q (A, A)", "42711", "\"A\""},
      {"CREATE VIEW DV (A, A) AS SELECT K, S FROM T", "42711", "\"A\""},
      {"CREATE VIEW DW AS SELECT T.K, T2.K FROM T, T2", "42711", "\"K\""},
      // The store tells names apart without regard to case: K and "k" are one name here.
      {"SELECT * FROM (SELECT K, S FROM T) AS Q (A, \"a\")", "42711", "\"a\""},
      {"CREATE VIEW DY (A, \"a\") AS SELECT K, S FROM T", "42711", "\"a\""},
      {"CREATE VIEW DZ AS SELECT K, S AS \"k\" FROM T", "42711", "\"k\""},
      {"SELECT \"k\" FROM (SELECT K, S AS \"k\" FROM T) Q", "42702", "\"k\""},
      // A name a derived table's query gives two columns reads neither.
      {"SELECT K FROM (SELECT T.K, T2.K FROM T, T2) Q", "42702", "\"K\""},
      {"SELECT S FROM (SELECT T.K, T2.K, S FROM T, T2) AS Q WHERE Q.K > 0", "42702", "\"K\""},
      {"SELECT T2 FROM (SELECT K AS T2, S AS T2 FROM T) Q JOIN T2 ON 1 = 1", "42702", "\"T2\""},
      // The same pair brought out by a '*' of a derived table, where SQLite numbers the second "k:1".
      {"CREATE VIEW DS AS SELECT * FROM (SELECT K, S AS \"k\" FROM T) Q", "42711", "\"k\""},
      {"CREATE VIEW DS AS SELECT Q.* FROM (SELECT K, S AS \"k\" FROM T) Q", "42711", "\"k\""},
      {"CREATE VIEW DS AS SELECT * FROM (SELECT * FROM (SELECT K, S AS \"k\" FROM T) Q) R", "42711", "\"k\""},
      {"CREATE VIEW DS AS SELECT * FROM (SELECT * FROM T2, (SELECT S AS \"r\" FROM T) P) Q", "42711", "\"r\""},
      {"CREATE VIEW DS AS SELECT * FROM (SELECT TV.K, T2.K AS \"k\" FROM TV, T2) Q", "42711", "\"k\""},
      {"SELECT \"k\" FROM (SELECT * FROM (SELECT K, S AS \"k\" FROM T) Q) R", "42702", "\"k\""},
      // SQLite's number for the second of the pair is no name of the derived table, or reads another
      // column than the one the query named so.
      {"SELECT \"k:1\" FROM (SELECT K, S AS \"k\" FROM T) Q", "42703", "\"k:1\""},
      {"SELECT Q.\"k:1\" FROM (SELECT * FROM (SELECT K, S AS \"k\" FROM T) R) Q", "42703", "\"k:1\""},
      {"SELECT \"k:1\" FROM (SELECT K, S AS \"k\", K AS \"k:1\" FROM T) Q", "42702", "\"k:1\""},
      // A column written twice by one statement: one of its values would be lost.
      {"INSERT INTO T (K, S, K) VALUES (1, 'a', 2)", "42701", "\"K\""},
      {"INSERT INTO T (K, \"s\", S) VALUES (1, 'a', 'b')", "42701", "\"S\""},
      {"UPDATE T SET S = 'a', \"s\" = 'b' WHERE K = 1", "42701", "\"s\""},
      {"UPDATE T SET (K, S) = (1, 'a'), S = 'b'", "42701", "\"S\""},
      // Rows of one VALUES of different lengths.
      {"SELECT * FROM (VALUES (1, 2), (3)) AS Q", "42826", ""},
      {"INSERT INTO T2 VALUES (1, 2), (3)", "42826", ""},
      // A view is read-only.
      {"INSERT INTO TV VALUES (2, 'b')", "42807", "TV"},
      {"UPDATE TV SET S = 'c'", "42807", "TV"},
      {"DELETE FROM TV WHERE K = 1", "42807", "TV"},
      // An integer of ORDER BY that is no position of a result column.
      {"SELECT K FROM T ORDER BY 2", "42805", "key 1 names no column of the result (columns 1 to 1)"},
      {"SELECT K, S FROM T ORDER BY 1, 0", "42805", "key 2 names no column of the result (columns 1 to 2)"},
      {"SELECT K FROM T ORDER BY -1", "42805", "key 1 names no column"},
      {"SELECT K FROM T GROUP BY K ORDER BY 2", "42805", "key 1 names no column of the result (columns 1 to 1)"},
      // An integer beyond any position is no constant to sort by.
      {"SELECT K FROM T ORDER BY 2147483648", "42805", "key 1 (2147483648) names no column of the result"},
      {"SELECT K FROM T ORDER BY K, 99999999999999999999 DESC", "42805", "key 2 (99999999999999999999) names no column"},
      {"SELECT K FROM T UNION SELECT K FROM T ORDER BY 4294967297", "42805", "key 1 (4294967297) names no column"},
      {"SELECT COUNT(*) FROM T ORDER BY 0", "42805", "key 1 names no column"},
      {"SELECT DISTINCT K FROM T ORDER BY 2", "42805", "key 1 names no column"},
      {"SELECT K, COUNT(*) FROM T GROUP BY K HAVING COUNT(*) > 0 ORDER BY 1, 3", "42805", "key 2 names no column"},
      // A built-in function of another number of arguments, named as the statement names it.
      {"SELECT TIMESTAMP(K, K, K) FROM T", "42884", "\"TIMESTAMP\""},
      {"SELECT HOUR(K, K) FROM T", "42884", "\"HOUR\""},
      {"SELECT ABS(K * 1E0, 2) FROM T", "42884", "No function \"ABS\" takes this number of arguments"},
      {"SELECT ABS(K, 2) FROM T", "42884", "No function \"ABS\" takes this number of arguments"},
      {"SELECT ABS(K, 'S') FROM T", "42884", "\"ABS\""},
      // A column added to a table with rows has a constant default.
      {"ALTER TABLE T ADD COLUMN W TIMESTAMP DEFAULT CURRENT TIMESTAMP", "42894", ""},
      {"ALTER TABLE T ADD COLUMN W INTEGER NOT NULL", "42601", "\"W\""},
      {"ALTER TABLE T2 ADD COLUMN W INTEGER NOT NULL", "42601", "\"W\""},
      // A view is no table an index or ALTER TABLE is on.
      {"CREATE INDEX TVX ON TV (K)", "42809", "TV"},
      {"ALTER TABLE TV ADD COLUMN W INTEGER", "42809", "TV"},
      // A function SQLite has and the dialect has not, in the dialect's words.
      {"SELECT IF(K > 0, 1, 2) FROM T", "42884", "No function \"IF\" exists"},
      {"SELECT LIKE('1%', S) FROM T", "42884", "\"LIKE\""},
      // SQLite's IS of two values.
      {"SELECT K FROM T WHERE K IS 1", "42601", "\"1\""},
      {"SELECT K IS NOT S FROM T", "42601", "\"S\""},
      // A quantified comparison takes a subquery.
      {"SELECT K FROM T WHERE K = ANY (1, 2)", "42601", "ANY"},
      {"SELECT K FROM T WHERE K <> ALL (1)", "42601", "ALL"},
      // Values and the columns they are for of different numbers.
      {"INSERT INTO T (K, S) VALUES (1)", "42802", "(1)"},
      {"INSERT INTO T (K) VALUES (1, 'a')", "42802", "(2)"},
      {"INSERT INTO T (K) SELECT K, S FROM T", "42802", "(2)"},
      // A subquery of another number of columns than its place takes.
      {"SELECT K FROM T WHERE K IN (SELECT K, S FROM T)", "42823", "2"},
      {"SELECT (SELECT K, S FROM T) FROM T", "42823", "2"},
      {"SELECT K FROM T WHERE (K, S) IN (SELECT K FROM T)", "42823", "1"},
      {"SELECT K FROM T WHERE (K, S) = (SELECT K FROM T)", "428C4", ""},
      // An aggregate of the query around a subquery in that query's WHERE.
      {"SELECT K FROM T WHERE K = (SELECT MAX(T.K) FROM T2) GROUP BY K", "42903", "\"MAX\""},
      // An aggregate within another, named as written whatever computes it (an integer AVG, a SUM).
      {"SELECT AVG(AVG(K)) FROM T GROUP BY S", "42607", "\"AVG\""},
      {"SELECT SUM(SUM(K)) FROM T GROUP BY S", "42607", "\"SUM\""},
      {"SELECT MAX(COUNT(*)) FROM T GROUP BY S", "42607", "\"COUNT\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exec(c.text), SQL_ERROR) << c.text;
    EXPECT_EQ(last.state, c.state) << c.text << ": " << last.text;
    EXPECT_NE(last.text.find(c.inText), std::string::npos) << last.text;
    EXPECT_LT(last.text.size(), 1024u);
  }
  // A statement nested or chained beyond what the store's parser takes is too complex: chained labeled
  // durations, nested brackets, a sum of many terms, a compound of many parts.
  std::string chain = "SELECT DATE('2024-01-31')", nested = "1", sum = "VALUES 1", compound = "SELECT K FROM T";
  for (int i = 0; i < 40; ++i) chain += " + 1 MONTH";
  for (int i = 0; i < 2000; ++i) nested = "(" + nested + ")";
  for (int i = 0; i < 20000; ++i) sum += " + 1";
  for (int i = 0; i < 600; ++i) compound += " UNION ALL SELECT K FROM T";
  // Nested or chained far beyond it, each form is refused before the translation works through it.
  const auto repeated = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const int far = 40000;
  const std::string beyond[] = {
      "SELECT " + repeated("ABS(", far) + "K" + repeated(")", far) + " FROM T",
      "SELECT " + repeated("(", far) + "K + 1" + repeated(")", far) + " FROM T",
      "SELECT " + repeated("(", far) + "K" + repeated(" + 1)", far) + " FROM T",
      "SELECT " + repeated("CASE WHEN K = 1 THEN ", far) + "K" + repeated(" ELSE 0 END", far) + " FROM T",
      "SELECT K FROM T WHERE K IN " + repeated("(SELECT K FROM T WHERE K IN ", far) + "(1)" + repeated(")", far),
      "SELECT " + repeated("(SELECT ", far) + "1" + repeated(")", far) + " FROM T",
      "SELECT K FROM T WHERE " + repeated("NOT ", far) + "K = 1",
      "SELECT " + repeated("- ", far) + "K FROM T",
      "SELECT " + repeated("CONCAT(", far) + "S" + repeated(", 'x')", far) + " FROM T",
      "SELECT " + repeated("DECIMAL(", far) + "K" + repeated(")", far) + " FROM T",
      "SELECT " + repeated("COALESCE(", far) + "K" + repeated(", 1)", far) + " FROM T",
      "SELECT K FROM T" + repeated(" INTERSECT SELECT K FROM T", far),
      "SELECT K FROM T" + repeated(" UNION SELECT K FROM T INTERSECT SELECT K FROM T", far),
  };
  for (const std::string& text : {chain + " FROM T", "VALUES " + nested, sum, compound}) {
    EXPECT_EQ(exec(text.c_str()), SQL_ERROR) << text.substr(0, 60);
    EXPECT_EQ(last.state, "54001") << text.substr(0, 60) << ": " << last.text;
    EXPECT_NE(last.text.find("too long or too complex"), std::string::npos) << last.text;
  }
  for (const std::string& text : beyond) {
    EXPECT_EQ(exec(text.c_str()), SQL_ERROR) << text.substr(0, 60);
    EXPECT_EQ(last.state, "54001") << text.substr(0, 60) << ": " << last.text;
  }
  // What the translation flattens may be written deeper than the parser nests: brackets around a query
  // that is an IN list's only element, the brackets and signs of typed arithmetic, a compound of 500
  // parts of which INTERSECTs after a UNION are one.
  const std::string taken[] = {
      "SELECT COUNT(*) FROM T WHERE K IN " + repeated("(", 2000) + "SELECT K FROM T" + repeated(")", 2000),
      "SELECT COUNT(*) FROM T WHERE " + repeated("(", 200) + "K" + repeated(" + 1)", 200) + " > 0",
      "SELECT COUNT(*) FROM T WHERE " + repeated("- ", 150) + "K <> 0",
      "SELECT COUNT(*) FROM (SELECT K FROM T" + repeated(" INTERSECT SELECT K FROM T", 499) + ") Q",
      "SELECT COUNT(*) FROM (SELECT K FROM T" + repeated(" UNION SELECT K FROM T INTERSECT SELECT K FROM T", 499) + ") Q",
  };
  for (const std::string& text : taken) EXPECT_EQ(count(text.c_str()), 1) << text.substr(0, 60) << ": " << last.text;
  // The deepest forms taken, each one level deeper refused: a chain of labeled durations (in a query
  // and in VALUES alike), scalar subqueries nested within one another, ABS nested over an INTEGER or a
  // DECIMAL, CASE and COALESCE nested over INTEGERs, texts and DECIMALs, EXISTS nested in a WHERE.
  run("CREATE TABLE TD (D DECIMAL(9,2))");
  std::string eleven = "DATE('2024-01-31')";
  for (int i = 0; i < 11; ++i) eleven += " + 1 MONTH";
  const std::string twelve = eleven + " + 1 DAY";
  const auto within = [](const std::string& open, const std::string& inner, const std::string& close, int times) {
    std::string out = inner;
    for (int i = 0; i < times; ++i) out = open + out + close;
    return out;
  };
  const std::pair<std::string, std::string> depths[] = {
      {"SELECT " + eleven + " FROM T", "SELECT " + twelve + " FROM T"},
      {"VALUES " + eleven, "VALUES " + twelve},
      {"VALUES (1, " + eleven + ")", "VALUES (1, " + twelve + ")"},
      {"SELECT " + within("(SELECT ", "1", ")", 17) + " FROM T", "SELECT " + within("(SELECT ", "1", ")", 18) + " FROM T"},
      {"SELECT " + within("(SELECT ", "K", " FROM T)", 17) + " FROM T",
       "SELECT " + within("(SELECT ", "K", " FROM T)", 18) + " FROM T"},
      {"VALUES " + within("(SELECT ", "1", ")", 17), "VALUES " + within("(SELECT ", "1", ")", 18)},
      // A subquery with an order of its own is limited to two rows; one with a limit of its own is read
      // as a table.
      {"SELECT " + within("(SELECT ", "K", " FROM T ORDER BY 1)", 7) + " FROM T",
       "SELECT " + within("(SELECT ", "K", " FROM T ORDER BY 1)", 8) + " FROM T"},
      {"SELECT " + within("(SELECT ", "K", " FROM T FETCH FIRST 2 ROWS ONLY)", 5) + " FROM T",
       "SELECT " + within("(SELECT ", "K", " FROM T FETCH FIRST 2 ROWS ONLY)", 6) + " FROM T"},
      {"SELECT " + within("ABS(", "K", ")", 30) + " FROM T", "SELECT " + within("ABS(", "K", ")", 31) + " FROM T"},
      {"SELECT " + within("ABS(", "D", ")", 30) + " FROM TD", "SELECT " + within("ABS(", "D", ")", 31) + " FROM TD"},
      {"SELECT " + within("ABS(", "D", " + D)", 11) + " FROM TD", "SELECT " + within("ABS(", "D", " + D)", 12) + " FROM TD"},
      {"SELECT " + within("ROUND(", "D", ", 1)", 11) + " FROM TD", "SELECT " + within("ROUND(", "D", ", 1)", 12) + " FROM TD"},
      {"SELECT " + within("CASE WHEN K = 1 THEN ", "K", " ELSE 0 END", 18) + " FROM T",
       "SELECT " + within("CASE WHEN K = 1 THEN ", "K", " ELSE 0 END", 19) + " FROM T"},
      {"SELECT " + within("CASE WHEN D = 1 THEN ", "D", " ELSE D END", 16) + " FROM TD",
       "SELECT " + within("CASE WHEN D = 1 THEN ", "D", " ELSE D END", 17) + " FROM TD"},

      {"SELECT " + within("COALESCE(", "K", ", K)", 30) + " FROM T", "SELECT " + within("COALESCE(", "K", ", K)", 31) + " FROM T"},
      {"SELECT " + within("COALESCE(S, ", "S", ")", 18) + " FROM T",
       "SELECT " + within("COALESCE(S, ", "S", ")", 19) + " FROM T"},

      {"SELECT K FROM T WHERE " + within("EXISTS (SELECT 1 FROM T WHERE ", "1 = 1", ")", 12),
       "SELECT K FROM T WHERE " + within("EXISTS (SELECT 1 FROM T WHERE ", "1 = 1", ")", 13)},
  };
  for (const auto& [taken, refused] : depths) {
    EXPECT_EQ(exec(taken.c_str()), SQL_SUCCESS) << taken << ": " << last.text;
    EXPECT_EQ(exec(refused.c_str()), SQL_ERROR) << refused;
    EXPECT_EQ(last.state, "54001") << refused << ": " << last.text;
  }
  // Nested within one another's ELSE (a DECIMAL CASE) or arguments (a DECIMAL COALESCE) they are one
  // CASE, one COALESCE (of at most 100 arguments, the rest nested): far deeper than over integers.
  for (const std::string& deep : {within("CASE WHEN D = 1 THEN D ELSE ", "D", " END", 60),
                                  within("COALESCE(", "D", ", D)", 60), within("COALESCE(D, ", "D", ")", 60),
                                  within("VALUE(D, D, ", "D", ")", 60)}) {
    EXPECT_EQ(exec(("SELECT " + deep + " FROM TD").c_str()), SQL_SUCCESS) << deep << ": " << last.text;
  }
  // At that depth each subquery still gives its one row, and one of two rows is refused at any level.
  EXPECT_EQ(count(("SELECT " + within("(SELECT ", "K + 6", " FROM T)", 16) + " FROM T").c_str()), 7);
  EXPECT_EQ(count(("SELECT " + within("ABS(", "K - 8", ")", 29) + " FROM T").c_str()), 7);
  EXPECT_EQ(count(("SELECT COUNT(*) FROM T WHERE " + within("(SELECT ", "K", " FROM T WHERE K = 2)", 16) +
                   " IS NULL").c_str()),
            1);
  run("CREATE TABLE T3 (K INTEGER)");
  run("INSERT INTO T3 VALUES (1), (2)");
  const std::string twoRows = "SELECT K FROM T UNION ALL SELECT K + 1 FROM T";
  for (const std::string& rows : {twoRows, twoRows + " ORDER BY 1", twoRows + " FETCH FIRST 2 ROWS ONLY",
                                  std::string("SELECT K FROM T3"), std::string("SELECT T3.K FROM T3 WHERE T3.K >= T.K"),
                                  std::string("SELECT K + 1 FROM T3"), std::string("SELECT (SELECT 1) FROM T3")}) {
    const std::string text = "SELECT " + within("(SELECT ", "(" + rows + ")", ")", 6) + " FROM T";
    EXPECT_EQ(exec(text.c_str()), SQL_ERROR) << text;
    EXPECT_EQ(last.state, "21000") << text << ": " << last.text;
  }
  // A query of one row, or of an aggregate over many, is its value.
  EXPECT_EQ(count("SELECT COUNT(*) FROM T3 WHERE K = (SELECT K FROM T3 WHERE K > 1)"), 1);
  EXPECT_EQ(count("SELECT (SELECT (SELECT MAX(K) FROM T3)) FROM T"), 2);
  EXPECT_EQ(count("SELECT (SELECT (SELECT COUNT(*) FROM T3 WHERE K > 5)) FROM T"), 0);
  EXPECT_EQ(count("SELECT (SELECT (SELECT SUM(K) FROM T3 WHERE K > T.K)) FROM T"), 2);
  run("DROP TABLE T3");
  run("DROP TABLE TD");
  // The limits of a statement: 64 tables in a query, 2000 columns in a table, 127 arguments of a function.
  std::string join = "SELECT 1 FROM T A0", table = "CREATE TABLE WIDE (C0 INTEGER", items = "SELECT K",
              arguments = "SELECT COALESCE(K";
  for (int i = 1; i < 65; ++i) join += ", T A" + std::to_string(i);
  for (int i = 1; i < 2001; ++i) table += ", C" + std::to_string(i) + " INTEGER";
  for (int i = 1; i < 2001; ++i) items += ", K";
  for (int i = 1; i < 128; ++i) arguments += ", K";
  const std::pair<std::string, const char*> limits[] = {
      {join, "54004"}, {table + ")", "54011"}, {items + " FROM T", "54004"}, {arguments + ") FROM T", "54023"}};
  for (const auto& [text, state] : limits) {
    EXPECT_EQ(exec(text.c_str()), SQL_ERROR) << text.substr(0, 60);
    EXPECT_EQ(last.state, state) << text.substr(0, 60) << ": " << last.text;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
  // Its columns may still be read together, or by the names it gives once.
  EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT T.K, T2.K FROM T, T2) Q"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT T.K, T2.K, S FROM T, T2) Q WHERE S > 'a'"), 0);
  // A table's name beside the derived table, or in a subquery of its query, is no column of it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT K AS T2, S AS T2 FROM T) Q JOIN T2 ON 1 = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT K AS T2, S AS T2 FROM T) Q WHERE NOT EXISTS (SELECT 1 FROM T2)"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABNAME = 'DS'"), 0);
  // Named by a view's column list, the pair is read by position; a name written "k:1" is the query's own.
  run("CREATE VIEW DL (P, R) AS SELECT * FROM (SELECT K, S AS \"k\" FROM T) Q");
  EXPECT_EQ(blob("SELECT R FROM DL"), "a");
  run("CREATE VIEW DK AS SELECT * FROM (SELECT K, S AS \"k:1\" FROM T) Q");
  EXPECT_EQ(blob("SELECT \"k:1\" FROM DK"), "a");
  EXPECT_EQ(count("SELECT \"k:1\" FROM (SELECT K, K + 6 AS \"k:1\", K + 1 AS \"k\" FROM T) Q"), 7);
}

TEST_F(StatementTest, ATableOf2000TypedColumnsTakesInsertUpdateAndInsertSelect) {
  // Every typed column adds its own check that an UPDATE left its value in the column's form; 2000 of them
  // are no statement too complex. Each value is still put in that form, and a wrong one still refused.
  struct Kind {
    const char* type;
    const char* value;      // as INSERT writes it
    const char* otherForm;  // as UPDATE writes it, another spelling of a value of the type
    const char* stored;     // CHAR of that value
    const char* badState;   // of UPDATE ... = 'x'
  };
  const Kind kinds[] = {
      {"INTEGER", "7", "5.0E0", "5", "22018"},
      {"DECIMAL(5, 2)", "1.5", "2", "2.00", "22018"},
      {"TIMESTAMP", "'2024-01-02-03.04.05'", "'2024-01-02 03:04:06'", "2024-01-02-03.04.06.000000", "22007"},
  };
  constexpr int kColumns = 2000;
  for (int mixed = 0; mixed < 4; ++mixed) {
    // mixed 0..2: all columns of kinds[mixed]; 3: the kinds in turn.
    auto kindOf = [&](int column) -> const Kind& { return kinds[mixed < 3 ? mixed : column % 3]; };
    std::string columns, values, update;
    for (int i = 0; i < kColumns; ++i) {
      const std::string name = "C" + std::to_string(i);
      columns += (i ? ", " : "") + name + " " + kindOf(i).type;
      values += (i ? ", " : "") + std::string(kindOf(i).value);
      update += (i ? ", " : "") + name + " = " + kindOf(i).otherForm;
    }
    const std::string label = mixed < 3 ? kinds[mixed].type : "mixed";
    run(("CREATE TABLE WA (" + columns + ")").c_str());
    run(("CREATE TABLE WB (" + columns + ")").c_str());
    run(("INSERT INTO WA VALUES (" + values + ")").c_str());
    run("INSERT INTO WB SELECT * FROM WA");
    run(("UPDATE WB SET " + update).c_str());
    for (int column : {0, 1, 1000, kColumns - 1}) {
      const std::string c = "C" + std::to_string(column);
      EXPECT_EQ(blob("SELECT CHAR(" + c + ") FROM WB"), kindOf(column).stored) << label << " " << c;
      EXPECT_EQ(count(("SELECT COUNT(*) FROM WA, WB WHERE WA." + c + " <> WB." + c).c_str()), 1) << label << " " << c;
    }
    const std::string lastColumn = "C" + std::to_string(kColumns - 1);
    EXPECT_EQ(exec(("UPDATE WB SET " + lastColumn + " = 'x'").c_str()), SQL_ERROR) << label;
    EXPECT_EQ(last.state, kindOf(kColumns - 1).badState) << label << ": " << last.text;
    EXPECT_EQ(blob("SELECT CHAR(" + lastColumn + ") FROM WB"), kindOf(kColumns - 1).stored) << label;
    run("DROP TABLE WA");
    run("DROP TABLE WB");
  }
}

TEST_F(StatementTest, FirstPendingDiagnosticIsHandedOutOnce) {
  SQLHSTMT stmt = statement();
  EXPECT_EQ(SQLError(env, dbc, stmt, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA_FOUND);
  EXPECT_EQ(SQLExecDirect(stmt, sql("SELECT * FROM NOSUCH"), SQL_NTS), SQL_ERROR);
  SQLCHAR state[6], text[1024], shortText[8];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, shortText, sizeof shortText, &length),
            SQL_SUCCESS_WITH_INFO); // truncated, terminated
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(shortText)), 7u);
  EXPECT_GT(length, 7);
  EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 2, state, &native, text, sizeof text, &length), SQL_NO_DATA_FOUND);
  EXPECT_EQ(SQLError(env, dbc, stmt, state, &native, text, 1024, &length), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "42704");
  EXPECT_EQ(SQLError(env, dbc, stmt, state, &native, text, 1024, &length), SQL_NO_DATA_FOUND);
  // The next call starts with no diagnostics; bad arguments are reported, not crashed on.
  EXPECT_EQ(SQLExecDirect(stmt, nullptr, SQL_NTS), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "HY009");
  EXPECT_EQ(SQLExecDirect(stmt, sql("VALUES 1"), -17), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "HY090");
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR); // nothing prepared
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "HY010");
  EXPECT_EQ(SQLParamData(stmt, nullptr), SQL_ERROR);
  EXPECT_EQ(SQLPutData(stmt, text, 3), SQL_ERROR);
  SQLFreeStmt(stmt, SQL_DROP);
}

TEST_F(StatementTest, PreparedStatementIsReusedAndUnboundMarkersFail) {
  run("CREATE TABLE T (K INTEGER, S VARCHAR(10))");
  SQLHSTMT stmt = statement();
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO T (K, S) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
  SQLINTEGER k = 0;
  SQLBindParameter(stmt, 1, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "07002");
  char s[11] = "x";
  SQLBindParameter(stmt, 2, 1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, s, 11, nullptr);
  for (k = 1; k <= 3; ++k)
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  // A number given as text for an INTEGER marker is converted; a non-number is refused.
  char number[8] = "42";
  SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, SQL_INTEGER, 0, 0, number, 8, nullptr);
  EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  std::strcpy(number, "4x");
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "22018");
  EXPECT_EQ(SQLBindParameter(stmt, 1, 1, 77, SQL_INTEGER, 0, 0, number, 8, nullptr), SQL_ERROR);
  EXPECT_EQ(SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, 1234, 0, 0, number, 8, nullptr), SQL_ERROR);
  // Markers the prepared text does not have are refused.
  for (SQLUSMALLINT marker : {0, 3, 999}) {
    EXPECT_EQ(SQLBindParameter(stmt, marker, 1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, s, 11, nullptr), SQL_ERROR);
    EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "07009") << marker;
  }
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR); // marker 1 still holds the bad number
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE S = 'x' AND K IN (1, 2, 3, 42)"), 4);
}

namespace {

// The rows of an executed statement as text ("a,b;c,d"), or its SQLSTATE when it failed.
std::string rowsOrState(SQLHSTMT stmt, SQLRETURN rc) {
  if (rc != SQL_SUCCESS)
    return firstDiag(nullptr, nullptr, stmt).state;
  SQLSMALLINT columns = 0;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  std::string rows;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    rows += rows.empty() ? "" : ";";
    for (SQLUSMALLINT i = 1; i <= columns; ++i) {
      char value[64] = "";
      SQLINTEGER length = 0;
      SQLGetData(stmt, i, SQL_C_CHAR, value, sizeof value, &length);
      rows += (i > 1 ? "," : "") + std::string(length == SQL_NULL_DATA ? "<null>" : value);
    }
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  return rows;
}

} // namespace

// A statement prepared once computes at each execution with the types the catalog has then, as the same
// text prepared then does: a view or a table dropped and created again with other DECIMAL types, by this
// connection or committed by another, is translated into its new exact arithmetic; a dropped one is
// 42704 until it is back. Markers stay bound; the result columns are described as the new statement has
// them. Expected values: Python's decimal.
TEST_F(StatementTest, APreparedStatementIsTranslatedAgainAfterTheSchemaChanged) {
  run("CREATE TABLE T (D DECIMAL(9,2), E DECIMAL(9,3))");
  run("INSERT INTO T VALUES (1.10, 2.205), (3.33, 0.001)");
  run("CREATE VIEW V AS SELECT D + E AS X FROM T");
  run("CREATE TABLE W (D DECIMAL(9,2))");
  run("INSERT INTO W VALUES (1.25)");
  SQLHDBC other = connect();
  const char* const texts[] = {
      "SELECT X * 1 FROM V ORDER BY 1",
      "SELECT SUM(X) FROM V",
      "SELECT COUNT(*) FROM V WHERE X * 1 = ?",
      "SELECT D * 3 FROM W",
      "SELECT * FROM W",
  };
  constexpr size_t kTexts = sizeof texts / sizeof texts[0];
  SQLHSTMT prepared[kTexts];
  for (size_t i = 0; i < kTexts; ++i) {
    prepared[i] = statement();
    ASSERT_EQ(SQLPrepare(prepared[i], sql(texts[i]), SQL_NTS), SQL_SUCCESS) << texts[i];
  }
  char wanted[16] = "2.4255";
  SQLINTEGER wantedLength = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(prepared[2], 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 4, wanted, sizeof wanted,
                             &wantedLength),
            SQL_SUCCESS);
  struct Change {
    const char* what;
    std::vector<const char*> statements;
    bool byOther;                  // committed by the other connection, else run on this one
    const char* rows[kTexts];      // per text: rows, or the SQLSTATE of the execution
    SQLSMALLINT columns;           // of SELECT * FROM W
    SQLSMALLINT scale;             // of its first column
  } const changes[] = {
      {"as prepared", {}, false, {"3.305;3.331", "6.636", "0", "3.75", "1.25"}, 1, 2},
      {"the view redefined by another connection",
       {"DROP VIEW V", "CREATE VIEW V AS SELECT D * E AS X FROM T"},
       true,
       {"0.00333;2.42550", "2.42883", "1", "3.75", "1.25"},
       1,
       2},
      {"the table created again with another scale by another connection",
       {"DROP TABLE W", "CREATE TABLE W (D DECIMAL(12,5))", "INSERT INTO W VALUES (1.23456)"},
       true,
       {"0.00333;2.42550", "2.42883", "1", "3.70368", "1.23456"},
       1,
       5},
      {"the view and the table dropped here",
       {"DROP VIEW V", "DROP TABLE W"},
       false,
       {"42704", "42704", "42704", "42704", "42704"},
       0,
       0},
      {"both created again here, with other types and columns",
       {"CREATE VIEW V AS SELECT D - E AS X FROM T", "CREATE TABLE W (D DECIMAL(5,1), F INTEGER)",
        "INSERT INTO W VALUES (-7.5, 4)"},
       false,
       {"-1.105;3.329", "2.224", "0", "-22.5", "-7.5,4"},
       2,
       1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    for (const char* statement : change.statements)
      run(statement, change.byOther ? other : nullptr);
    if (change.columns > 0) {
      // Described before the execution as the execution will run it.
      SQLSMALLINT columns = 0, scale = -1, type = 0, nullable = 0;
      SQLUINTEGER precision = 0;
      EXPECT_EQ(SQLNumResultCols(prepared[4], &columns), SQL_SUCCESS);
      EXPECT_EQ(columns, change.columns);
      EXPECT_EQ(SQLDescribeCol(prepared[4], 1, nullptr, 0, nullptr, &type, &precision, &scale, &nullable),
                SQL_SUCCESS);
      EXPECT_EQ(type, SQL_DECIMAL);
      EXPECT_EQ(scale, change.scale);
    }
    for (size_t i = 0; i < kTexts; ++i) {
      SCOPED_TRACE(texts[i]);
      EXPECT_EQ(rowsOrState(prepared[i], SQLExecute(prepared[i])), change.rows[i]);
      // The same text prepared now gives the same.
      SQLHSTMT fresh = statement();
      SQLRETURN rc = SQLPrepare(fresh, sql(texts[i]), SQL_NTS);
      if (rc == SQL_SUCCESS && i == 2)
        SQLBindParameter(fresh, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 4, wanted, sizeof wanted,
                         &wantedLength);
      EXPECT_EQ(rowsOrState(fresh, rc == SQL_SUCCESS ? SQLExecute(fresh) : rc), change.rows[i]);
      SQLFreeStmt(fresh, SQL_DROP);
    }
  }
  for (SQLHSTMT stmt : prepared)
    SQLFreeStmt(stmt, SQL_DROP);
}

// A float bound as SQL type REAL is a REAL wherever it is made a character string: the shortest digits
// that read back as the same single (Python: the fewest digits d with struct's float32 of d equal to it),
// whether it is cast to a character type, concatenated or beside a character string, in a query and in
// VALUES alike.
TEST_F(StatementTest, AFloatBoundAsRealIsItsSinglesShortestTextInEveryCharacterForm) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.1f, "0.1"}, {0.3f, "0.3"}, {1e-7f, "1e-07"}, {3.4028235e38f, "3.4028235e+38"},
               {1.17549435e-38f, "1.1754944e-38"}, {1.4e-45f, "1e-45"}, {-2.5f, "-2.5"}};
  run("CREATE TABLE ONE (K INTEGER)");
  run("INSERT INTO ONE VALUES (1)");
  const std::string items = "CAST(? AS VARCHAR(30)), ? || '', COALESCE(?, CAST(NULL AS VARCHAR(20))), RTRIM(CAST(? AS CHAR(20))), "
                            "CAST(? AS VARGRAPHIC(20)), CAST(? AS CLOB(1K)), SUBSTR(?, 1)";
  for (const std::string& query : {"SELECT " + items + " FROM ONE", "VALUES (" + items + ")"}) {
    SQLHSTMT stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql(query.c_str()), SQL_NTS), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
    for (const auto& c : cases) {
      float value = c.value;
      for (SQLUSMALLINT marker = 1; marker <= 7; ++marker)
        SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, SQL_C_FLOAT, SQL_REAL, 0, 0, &value, 0, nullptr);
      std::string expected = c.text;
      for (int column = 2; column <= 7; ++column)
        expected += std::string(",") + c.text;
      EXPECT_EQ(rowsOrState(stmt, SQLExecute(stmt)), expected) << query;
    }
    SQLFreeStmt(stmt, SQL_DROP);
  }
}

// A double bound to a marker read as a character string is its shortest text (Python's repr, shown
// without a '.0' and with its digits where the exponent is below 21) on every path a value takes: an
// INSERT's VALUES, a VALUES statement, an UPDATE's SET and a subquery there, as in a SELECT. A float
// bound as SQL REAL is its single's shortest text; bound as SQL DOUBLE, the double it converts to.
TEST_F(StatementTest, ADoubleBoundAsACharacterStringIsItsShortestTextInValuesAndSet) {
  run("CREATE TABLE W2 (K INTEGER, V VARCHAR(40), G VARGRAPHIC(40), CL CLOB(1K), C CHAR(30))");
  run("CREATE TABLE ONE (K INTEGER)");
  run("INSERT INTO ONE VALUES (1)");
  enum Bound { Double, FloatAsReal, FloatAsDouble, DoubleAsReal };
  const double sum = 0.1 + 0.2;
  const char* const inserted = "SELECT V FROM W2 WHERE K = 1";
  const char* const updated = "SELECT V FROM W2 WHERE K = 0";
  const struct {
    const char* statement;
    const char* readBack;  // null: the statement's own rows
    Bound bound;
    double value;
    const char* expected;
  } cases[] = {
      {"INSERT INTO W2 (K, V) VALUES (1, ? || '')", inserted, Double, 100, "100"},
      {"INSERT INTO W2 (K, V) VALUES (1, ? || '')", inserted, Double, 123456789012345678.0, "123456789012345680"},
      {"INSERT INTO W2 (K, V) VALUES (1, ? || '')", inserted, Double, sum, "0.30000000000000004"},
      {"INSERT INTO W2 (K, V) VALUES (1, ? || '')", inserted, FloatAsReal, 0.1, "0.1"},
      {"INSERT INTO W2 (K, V) VALUES (1, ? || '')", inserted, FloatAsDouble, 0.1, "0.10000000149011612"},
      {"INSERT INTO W2 (K, V) VALUES (1, ? || '')", inserted, DoubleAsReal, 0.1, "0.1"},
      {"INSERT INTO W2 (K, V) VALUES (1, TRIM(?, 'x'))", inserted, Double, 1e20, "1e+20"},
      {"INSERT INTO W2 (K, V) VALUES (1, TRIM(?))", inserted, Double, sum, "0.30000000000000004"},
      {"INSERT INTO W2 (K, V) VALUES (1, LTRIM(?, 'x'))", inserted, Double, 1e20, "1e+20"},
      {"INSERT INTO W2 (K, V) VALUES (1, RTRIM(?, 'x'))", inserted, Double, sum, "0.30000000000000004"},
      {"INSERT INTO W2 (K, V) VALUES (1, SUBSTR(?, 1))", inserted, Double, 1e20, "1e+20"},
      {"INSERT INTO W2 (K, V) VALUES (1, SUBSTR(?, 1, 17))", inserted, Double, sum, "0.300000000000000"},
      {"INSERT INTO W2 (K, V) VALUES (1, REPLACE(?, 'q', 'z'))", inserted, Double, sum, "0.30000000000000004"},
      {"INSERT INTO W2 (K, V) VALUES (1, UPPER(?))", inserted, Double, 1e20, "1E+20"},
      {"INSERT INTO W2 (K, V) VALUES (1, 'a' || ?)", inserted, Double, sum, "a0.30000000000000004"},
      {"INSERT INTO W2 (K, V) VALUES (LENGTH(?), 'x')", "SELECT K FROM W2 WHERE V = 'x'", Double, sum, "19"},
      {"UPDATE W2 SET V = ? || '', G = ? || '', CL = ? || '', C = ? || '' WHERE K = 0",
       "SELECT V, G, CL, RTRIM(C) FROM W2", Double, sum,
       "0.30000000000000004,0.30000000000000004,0.30000000000000004,0.30000000000000004"},
      {"UPDATE W2 SET V = ? || '' WHERE K = 0", updated, FloatAsReal, 0.1, "0.1"},
      {"UPDATE W2 SET V = ? || '' WHERE K = 0", updated, FloatAsDouble, 0.1, "0.10000000149011612"},
      {"UPDATE W2 SET V = V || ? WHERE K = 0", updated, Double, sum, "a0.30000000000000004"},
      {"UPDATE W2 SET V = SUBSTR(?, 1, 5) WHERE K = 0", updated, Double, sum, "0.300"},
      {"UPDATE W2 SET V = TRIM(?, 'x') WHERE K = 0", updated, Double, 123456789012345678.0, "123456789012345680"},
      {"UPDATE W2 SET K = LENGTH(?) WHERE K = 0", "SELECT K FROM W2", Double, sum, "19"},
      {"UPDATE W2 SET V = (SELECT ? || '' FROM ONE) WHERE K = 0", updated, Double, sum, "0.30000000000000004"},
      {"VALUES (CASE WHEN ? = '0.30000000000000004' THEN 'y' ELSE 'n' END, LENGTH(?), "
       "CASE WHEN ? LIKE '%04' THEN 'y' ELSE 'n' END)",
       nullptr, Double, sum, "y,19,y"},
      {"VALUES (? || '', CHAR(?), UPPER(?))", nullptr, Double, 1e20, "1e+20,1e+20,1E+20"},
      {"VALUES (? || '', SUBSTR(?, 1, 5))", nullptr, FloatAsDouble, 0.1, "0.10000000149011612,0.100"},
  };
  for (const auto& c : cases) {
    run("DELETE FROM W2");
    run("INSERT INTO W2 (K, V) VALUES (0, 'a')");
    SQLHSTMT stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql(c.statement), SQL_NTS), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
    SQLSMALLINT markers = 0;
    SQLNumParams(stmt, &markers);
    double asDouble = c.value;
    float asFloat = static_cast<float>(c.value);
    for (SQLUSMALLINT marker = 1; marker <= static_cast<SQLUSMALLINT>(markers); ++marker) {
      const bool single = c.bound == FloatAsReal || c.bound == FloatAsDouble;
      SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, single ? SQL_C_FLOAT : SQL_C_DOUBLE,
                       c.bound == FloatAsReal || c.bound == DoubleAsReal ? SQL_REAL : SQL_DOUBLE, 0, 0,
                       single ? static_cast<void*>(&asFloat) : static_cast<void*>(&asDouble), 0, nullptr);
    }
    const SQLRETURN rc = SQLExecute(stmt);
    if (c.readBack) {
      EXPECT_EQ(rc, SQL_SUCCESS) << c.statement << ": " << firstDiag(nullptr, nullptr, stmt).text;
      SQLFreeStmt(stmt, SQL_DROP);
      stmt = statement();
      EXPECT_EQ(rowsOrState(stmt, SQLExecDirect(stmt, sql(c.readBack), SQL_NTS)), c.expected) << c.statement;
    } else {
      EXPECT_EQ(rowsOrState(stmt, rc), c.expected) << c.statement;
    }
    SQLFreeStmt(stmt, SQL_DROP);
  }
}

// A marker among the parts of a compound or the VALUES rows, bracketed or not, takes the column's type,
// its length included: the value bound is converted as a column of that type takes it (an integer's
// fraction cut, 22018 for a text that is no number, 22001 for a value longer than a character column),
// and the column is described as that type. Expected values: Python's int(Decimal(...)).
TEST_F(StatementTest, AValueBoundInACompoundTakesItsColumnsTypeAndLength) {
  run("CREATE TABLE T4 (V VARCHAR(3), C CHAR(3), G GRAPHIC(2), I INTEGER)");
  run("INSERT INTO T4 VALUES ('ab', 'ab', 'ab', 7)");
  run("CREATE TABLE T7 (I INTEGER)");
  run("INSERT INTO T7 VALUES (7), (5), (77)");
  const struct {
    const char* statement;
    const char* text;  // null: the number is bound, as an INTEGER
    SQLINTEGER number;
    const char* expected;  // rows, or the SQLSTATE
  } cases[] = {
      {"SELECT V FROM T4 UNION ALL SELECT ? FROM T4", "abcdefgh", 0, "22001"},
      {"SELECT C FROM T4 UNION ALL SELECT ? FROM T4", "abcd", 0, "22001"},
      {"SELECT G FROM T4 UNION ALL SELECT ? FROM T4", "abc", 0, "22001"},
      {"SELECT G FROM T4 UNION ALL SELECT ? FROM T4", "\xC3\xA9\xC3\xA9", 0, "ab;\xC3\xA9\xC3\xA9"},
      {"SELECT V FROM T4 UNION ALL SELECT ? FROM T4", nullptr, 123456, "22001"},
      {"SELECT C FROM T4 UNION SELECT ? FROM T4 ORDER BY 1", nullptr, 12, "12 ;ab "},
      // Beside a VARCHAR a number bound is the column's text: equal to its digits, ordered as a text.
      {"SELECT V FROM T4 UNION VALUES ('12') UNION SELECT ? FROM T4 ORDER BY 1", nullptr, 12, "12;ab"},
      {"SELECT V FROM T4 UNION ALL VALUES ('10') UNION ALL SELECT ? FROM T4 ORDER BY 1", nullptr, 9, "10;9;ab"},
      {"SELECT COUNT(DISTINCT X) FROM (VALUES ('12'), (?)) AS Q(X)", nullptr, 12, "1"},
      {"SELECT X FROM (VALUES ('10'), (?)) AS Q(X) ORDER BY 1", nullptr, 9, "10;9"},
      {"SELECT G FROM T4 UNION SELECT ? FROM T4 UNION SELECT '12' FROM T4 ORDER BY 1", nullptr, 12, "12;ab"},
      {"VALUES ('ab'), (?)", "abc", 0, "22001"},
      {"VALUES (1, 'x'), (2.5, ?)", nullptr, 12, "22001"},
      {"SELECT * FROM (VALUES (1, ?), (2, 'ab')) AS Q(A, B)", "xyz", 0, "22001"},
      {"VALUES ('ab'), (?)", "a   ", 0, "ab;a "},  // longer only by blanks: cut to the length
      {"SELECT I FROM T7 UNION (VALUES ?) ORDER BY 1", "5.5", 0, "5;7;77"},
      {"(VALUES (?)) UNION SELECT I FROM T7 ORDER BY 1", "-7.9", 0, "-7;5;7;77"},
      {"(VALUES ?) UNION ALL SELECT I FROM T7", "abc", 0, "22018"},
      {"SELECT SUM(Z) FROM (SELECT I AS Z FROM T7 UNION ALL (VALUES (?))) Q", "0.5", 0, "89"},
      // Beside a character or graphic value in COALESCE, a CASE, the scalar MIN or MAX or NULLIF alike.
      {"SELECT COALESCE(?, V) FROM T4", "abcdefgh", 0, "22001"},
      {"SELECT CASE WHEN I = 7 THEN ? ELSE V END FROM T4", "abcdefgh", 0, "22001"},
      {"SELECT MAX(?, V) FROM T4", "abcdefgh", 0, "22001"},
      {"SELECT COALESCE(?, C) FROM T4", "abcd", 0, "22001"},
      {"SELECT COALESCE(?, C) FROM T4", "x", 0, "x  "},
      {"SELECT CASE I WHEN 7 THEN ? ELSE G END FROM T4", "abc", 0, "22001"},
      {"SELECT V FROM T4 UNION ALL SELECT COALESCE(?, V) FROM T4", "abcdefgh", 0, "22001"},
      {"SELECT COALESCE(?, V) FROM T4", nullptr, 123456, "22001"},
      {"SELECT NULLIF(?, V) FROM T4", "abcdefgh", 0, "22001"},
      {"SELECT NULLIF(?, I) + 1 FROM T4", "7.9", 0, ""},  // 7 is I: NULL
      {"SELECT NULLIF(?, I) + 1 FROM T4", "8.9", 0, "9"},
      // As the second argument of NULLIF it takes the first's type: '7.9' beside an INTEGER is 7.
      {"SELECT NULLIF(I, ?) FROM T4", "7.9", 0, ""},
      {"SELECT NULLIF(I, ?) FROM T4", "6.9", 0, "7"},
      {"SELECT NULLIF(I, ?) FROM T4", "abc", 0, "22018"},
      {"SELECT NULLIF(V, ?) FROM T4", "abcd", 0, "22001"},
      // Beside string constants alone the marker is of their type and length: 'a' is a VARCHAR(1).
      {"SELECT COALESCE(?, 'a') FROM T4", "abcdefgh", 0, "22001"},
      {"SELECT COALESCE(?, 'a') || 'b' FROM T4", "ab", 0, "22001"},
      {"SELECT CASE WHEN I = 7 THEN ? ELSE 'a' END FROM T4", "ab", 0, "22001"},
      {"SELECT MAX(?, 'a') FROM T4", "ab", 0, "22001"},
      {"SELECT MIN('a', ?) FROM T4", "ab", 0, "22001"},
      {"SELECT NULLIF(?, 'a') FROM T4", "ab", 0, "22001"},
      {"SELECT COALESCE(?, 'a') FROM T4", nullptr, 12, "22001"},
      {"SELECT COALESCE(?, 'a', 'xyz') FROM T4", "abc", 0, "abc"},
      {"SELECT COALESCE(?, 'xyz') || 'b' FROM T4", "ab     ", 0, "ab b"},  // cut to its 3 bytes
      {"SELECT COALESCE(?, 'xy') FROM T4", nullptr, 12, "12"},
      // A derived table's column that is a marker alone has no type to take.
      {"SELECT COUNT(*) FROM (SELECT ? AS Z FROM T4) Q WHERE Z = 5", "5", 0, "42610"},
      {"SELECT COUNT(*) FROM (SELECT ? AS Z FROM T7 UNION SELECT ? FROM T7) Q", "5", 0, "42610"},
  };
  for (const auto& c : cases) {
    SQLHSTMT stmt = statement();
    SQLRETURN rc = SQLPrepare(stmt, sql(c.statement), SQL_NTS);
    SQLINTEGER nts = SQL_NTS;
    SQLINTEGER number = c.number;
    if (rc == SQL_SUCCESS) {
      if (c.text) {
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, const_cast<char*>(c.text), 21, &nts);
      } else {
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &number, 4, nullptr);
      }
      rc = SQLExecute(stmt);
    }
    // A value that does not fit is refused as its row is fetched.
    std::string rows;
    if (rc == SQL_SUCCESS) {
      while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        char value[64] = "";
        SQLINTEGER length = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
        rows += (rows.empty() ? "" : ";") + std::string(value);
      }
    }
    EXPECT_EQ(rc == SQL_NO_DATA_FOUND ? rows : firstDiag(nullptr, nullptr, stmt).state, c.expected) << c.statement;
    SQLFreeStmt(stmt, SQL_DROP);
  }
  // Described as the column's type, which every value of it fits.
  const struct {
    const char* statement;
    SQLSMALLINT type;
    SQLUINTEGER precision;
  } described[] = {
      {"SELECT V FROM T4 UNION ALL SELECT ? FROM T4", SQL_VARCHAR, 3},
      {"SELECT ? FROM T4 UNION SELECT C FROM T4", SQL_CHAR, 3},
      {"VALUES (?), ('ab')", SQL_VARCHAR, 2},
      {"SELECT I FROM T7 UNION ALL (VALUES (?))", SQL_INTEGER, 10},
      {"SELECT COALESCE(?, V) FROM T4", SQL_VARCHAR, 3},
      {"SELECT MIN(V, ?) FROM T4", SQL_VARCHAR, 3},
      {"SELECT NULLIF(?, V) FROM T4", SQL_VARCHAR, 3},
      {"SELECT NULLIF(?, C) FROM T4", SQL_CHAR, 3},
      {"SELECT NULLIF(?, I) FROM T4", SQL_INTEGER, 10},
      {"SELECT NULLIF(I, ?) FROM T4", SQL_INTEGER, 10},
      {"SELECT COALESCE(?, 'a') FROM T4", SQL_VARCHAR, 1},
      {"SELECT COALESCE(?, 'a') || 'b' FROM T4", SQL_VARCHAR, 2},
      {"SELECT MAX(?, 'a', 'abc') FROM T4", SQL_VARCHAR, 3},
  };
  for (const auto& d : described) {
    SQLHSTMT stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql(d.statement), SQL_NTS), SQL_SUCCESS) << d.statement;
    SQLSMALLINT type = 0;
    SQLUINTEGER precision = 0;
    ASSERT_EQ(SQLDescribeCol(stmt, 1, nullptr, 0, nullptr, &type, &precision, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, d.type) << d.statement;
    EXPECT_EQ(precision, d.precision) << d.statement;
    SQLFreeStmt(stmt, SQL_DROP);
  }
  // Stored through INSERT ... SELECT: the compound's rows as they are in the query alone.
  run("CREATE TABLE T8 (I INTEGER, D DECIMAL(5,2))");
  for (const char* insert : {"INSERT INTO T8 (I) SELECT I FROM T7 UNION (VALUES (?))",
                             "INSERT INTO T8 (D) SELECT 2.5 FROM T7 UNION ALL (VALUES (?))",
                             "INSERT INTO T8 (D) SELECT 2.5 FROM T7 UNION ALL VALUES (?)"}) {
    SQLHSTMT stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql(insert), SQL_NTS), SQL_SUCCESS) << insert;
    const char* text = std::strstr(insert, "(I)") ? "5.5" : "9.75";
    SQLINTEGER nts = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, const_cast<char*>(text), 21, &nts);
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << insert << ": " << firstDiag(nullptr, nullptr, stmt).text;
    SQLFreeStmt(stmt, SQL_DROP);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM T8 WHERE I IS NOT NULL"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T8 WHERE D = 9.70"), 2);
  // A derived table of VALUES rows read by INSERT ... SELECT is the column it is in the query alone.
  run("CREATE TABLE W10 (W VARCHAR(10))");
  for (const char* insert : {"INSERT INTO W10 SELECT * FROM (VALUES ('ab'), (?)) Q",
                             "INSERT INTO W10 SELECT X FROM (VALUES ('ab'), (?)) Q(X)",
                             "INSERT INTO W10 SELECT COALESCE(?, V) FROM T4"}) {
    SQLHSTMT stmt = statement();
    ASSERT_EQ(SQLPrepare(stmt, sql(insert), SQL_NTS), SQL_SUCCESS) << insert;
    char text[] = "abcdefgh";
    SQLINTEGER nts = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, text, sizeof text, &nts);
    EXPECT_EQ(SQLExecute(stmt), SQL_ERROR) << insert;
    EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "22001") << insert;
    SQLFreeStmt(stmt, SQL_DROP);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM W10"), 0);
}

// A marker typed as the longest string of its type (the string of a string function, one concatenated
// with a character string or a number, CHAR of one) takes a text as long as that type holds, 32672 bytes
// of a VARCHAR or 16336 characters of a VARGRAPHIC beside a graphic string; a longer one is refused
// (22001) when the statement runs, bound as a whole or at execution, and nothing is written.
TEST_F(StatementTest, ATextLongerThanTheStringItsMarkerIsTypedAsIsRefused) {
  run("CREATE TABLE LM (K INTEGER, V VARCHAR(5), G VARGRAPHIC(5))");
  run("INSERT INTO LM VALUES (1, 'a', 'b')");
  const std::string most(32672, 'x'), longer(32673, 'x'), lessOne(32671, 'x');
  std::string graphicMost;  // 16336 characters of two bytes each
  for (int i = 0; i < 16336; ++i)
    graphicMost += "\xC3\xA9";
  const std::string graphicLonger = graphicMost + "\xC3\xA9";
  const std::string graphicLessOne = graphicMost.substr(2);
  const struct {
    const char* statement;
    const std::string* text;
    const char* expected;
  } cases[] = {
      {"SELECT LENGTH(TRIM(?)) FROM LM", &most, "32672"},
      {"SELECT LENGTH(TRIM(?)) FROM LM", &longer, "22001"},
      {"SELECT LENGTH(UPPER((?))) FROM LM", &longer, "22001"},
      {"SELECT LENGTH(SUBSTR(?, 1)) FROM LM", &longer, "22001"},
      {"SELECT LENGTH(REPLACE(?, 'a', 'b')) FROM LM", &longer, "22001"},
      {"SELECT LENGTH(REPLACE(V, 'a', ?)) FROM LM", &longer, "22001"},
      {"SELECT LENGTH(? || '') FROM LM", &most, "32672"},
      {"SELECT LENGTH(? || 'a') FROM LM", &longer, "22001"},
      {"SELECT LENGTH(CONCAT(K, ?)) FROM LM", &longer, "22001"},
      {"SELECT LENGTH(CHAR(?)) FROM LM", &longer, "22001"},
      {"SELECT COUNT(*) FROM LM WHERE ? || '' = 'a'", &longer, "22001"},
      {"SELECT LENGTH(? || G) FROM LM", &graphicLessOne, "16336"},
      {"SELECT LENGTH(? || G) FROM LM", &graphicLonger, "22001"},
      // A concatenation with such a marker is no longer than the type it is described as either.
      {"SELECT LENGTH(? || G) FROM LM", &graphicMost, "22001"},
      {"SELECT LENGTH(V || ?) FROM LM", &lessOne, "32672"},
      {"SELECT LENGTH(V || ?) FROM LM", &most, "22001"},
      {"SELECT LENGTH(CONCAT(?, V)) FROM LM", &most, "22001"},
      {"SELECT LENGTH((V || ?) || '') FROM LM", &most, "22001"},
      {"SELECT COUNT(*) FROM LM WHERE V || ? = 'a'", &most, "22001"},
      // Beside a string constant the marker is of the constant's length, and so is what it gives.
      {"SELECT LENGTH(COALESCE(?, 'a') || 'b') FROM LM", &most, "22001"},
      // A marker compared with a column takes that column's type, whose values it is compared with.
      {"SELECT COUNT(*) FROM LM WHERE V = ?", &longer, "0"},
      {"UPDATE LM SET V = SUBSTR(?, 1, 1)", &longer, "22001"},
  };
  for (const auto& c : cases) {
    for (bool atExecution : {false, true}) {
      SQLHSTMT stmt = statement();
      ASSERT_EQ(SQLPrepare(stmt, sql(c.statement), SQL_NTS), SQL_SUCCESS) << c.statement;
      SQLINTEGER length = atExecution ? SQL_DATA_AT_EXEC : static_cast<SQLINTEGER>(c.text->size());
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, static_cast<SQLUINTEGER>(c.text->size()), 0,
                       const_cast<char*>(c.text->data()), 0, &length);
      SQLRETURN rc = SQLExecute(stmt);
      if (atExecution) {
        SQLPOINTER token = nullptr;
        ASSERT_EQ(rc, SQL_NEED_DATA) << c.statement;
        ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA) << c.statement;
        ASSERT_EQ(SQLPutData(stmt, const_cast<char*>(c.text->data()), static_cast<SQLINTEGER>(c.text->size())),
                  SQL_SUCCESS);
        rc = SQLParamData(stmt, &token);
      }
      const std::string where = std::string(c.statement) + (atExecution ? " (at execution)" : "");
      if (std::strncmp(c.statement, "UPDATE", 6) == 0) {
        EXPECT_EQ(rc == SQL_SUCCESS ? "" : firstDiag(nullptr, nullptr, stmt).state, c.expected) << where;
      } else {
        EXPECT_EQ(rowsOrState(stmt, rc), c.expected) << where;
      }
      SQLFreeStmt(stmt, SQL_DROP);
    }
  }
  SQLHSTMT stmt = statement();
  EXPECT_EQ(rowsOrState(stmt, SQLExecDirect(stmt, sql("SELECT V FROM LM"), SQL_NTS)), "a");
  SQLFreeStmt(stmt, SQL_DROP);
}
