// CALL statements: IN, OUT and INOUT parameters through markers and literals, the array of null
// indicators, OUT values written into the bound buffers, the procedure's own SQL through the caller's
// connection (an all-null SQLConnect inside the call), a failing procedure leaving nothing behind.
#include "platform/orx/tests/routine_fixture.h"

#include <cstring>

namespace orx_test {
namespace {

//! The buffers of one CALL TST.PROC(?, ?, ?, ?, ?).
struct ProcedureCall {
  SQLINTEGER a = 0, aInd = 0;
  char b[21] = {0};
  SQLINTEGER bInd = SQL_NTS;
  SQLINTEGER total = -1, totalInd = 0;
  char text[41] = {0};
  SQLINTEGER textInd = SQL_NTS;
  char doc[1100] = {0};
  SQLINTEGER docInd = 0;
};

class ProcedureTest : public RoutineTest {
protected:
  //! Binds the OUT values of a call with literal IN values: markers 1 (TOTAL) and 2 (DOC).
  void bindOutputs(SQLHSTMT stmt, ProcedureCall& c) {
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &c.total, 0, &c.totalInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 1024, 0, c.doc, sizeof c.doc, &c.docInd),
              SQL_SUCCESS);
  }

  //! Binds the five markers of call on stmt.
  void bind(SQLHSTMT stmt, ProcedureCall& c) {
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &c.a, 0, &c.aInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, c.b, sizeof c.b, &c.bInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 3, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &c.total, 0, &c.totalInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 4, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, c.text, sizeof c.text,
                               &c.textInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 5, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 1024, 0, c.doc, sizeof c.doc, &c.docInd),
              SQL_SUCCESS);
  }
};

TEST_F(ProcedureTest, OutAndInoutValuesComeBackIntoTheBoundBuffers) {
  run("CREATE TABLE CALLLOG (TOTAL INTEGER)");
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sql("CALL TST.PROC(?, ?, ?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT markers = 0;
  EXPECT_EQ(SQLNumParams(stmt, &markers), SQL_SUCCESS);
  EXPECT_EQ(markers, 5);
  ProcedureCall c;
  bind(stmt, c);
  c.a = 10;
  std::strcpy(c.b, "abc");
  std::strcpy(c.text, "in:");
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  EXPECT_EQ(c.total, 13);
  EXPECT_EQ(c.totalInd, 4);
  EXPECT_STREQ(c.text, "in:abc");
  EXPECT_EQ(c.textInd, 6);
  EXPECT_STREQ(c.doc, "<doc a=\"10\">abc</doc>");
  // A second execution with new inputs, and a null INOUT value.
  c.a = 1;
  c.textInd = SQL_NULL_DATA;
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  EXPECT_EQ(c.total, 4);
  EXPECT_STREQ(c.text, "abc");
  SQLFreeStmt(stmt, SQL_DROP);
  // The procedure wrote through the caller's connection, in the caller's unit of work.
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG WHERE TOTAL IN (13, 4)"), 2);
}

TEST_F(ProcedureTest, LiteralsAndMarkersMix) {
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ProcedureCall c;
  bindOutputs(stmt, c);
  ASSERT_EQ(SQLExecDirect(stmt, sql("CALL TST.PROC(-7, 'xy', ?, 'pre-', ?)"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(c.total, -5);
  EXPECT_STREQ(c.doc, "<doc a=\"-7\">xy</doc>");
  SQLFreeStmt(stmt, SQL_DROP);
}

// An output marker takes the integer C types of every width and sign, the bit and the numeric structure
// as a result column does: a value beyond the C type fails the call with 22003, a fraction cut off
// is a warning (01S07), and a numeric structure has the precision and scale of a marker bound as DECIMAL.
TEST_F(ProcedureTest, OutputMarkersTakeIntegerBitAndNumericCTypes) {
  const struct {
    const char* call;  // TOTAL is A + 2
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLUINTEGER precision;
    SQLSMALLINT scale;
    const char* expected;  // the value as an integer, a numeric structure "precision scale sign magnitude",
                           // or the SQLSTATE of the failed call
  } cases[] = {
      {"CALL TST.PROC(253, 'xy', ?, 'pre-', ?)", SQL_C_UTINYINT, SQL_INTEGER, 0, 0, "255"},
      {"CALL TST.PROC(254, 'xy', ?, 'pre-', ?)", SQL_C_UTINYINT, SQL_INTEGER, 0, 0, "22003"},
      {"CALL TST.PROC(-130, 'xy', ?, 'pre-', ?)", SQL_C_STINYINT, SQL_INTEGER, 0, 0, "-128"},
      {"CALL TST.PROC(-131, 'xy', ?, 'pre-', ?)", SQL_C_STINYINT, SQL_INTEGER, 0, 0, "22003"},
      {"CALL TST.PROC(65533, 'xy', ?, 'pre-', ?)", SQL_C_USHORT, SQL_INTEGER, 0, 0, "65535"},
      {"CALL TST.PROC(2147483645, 'xy', ?, 'pre-', ?)", SQL_C_ULONG, SQL_INTEGER, 0, 0, "2147483647"},
      {"CALL TST.PROC(-2147483647, 'xy', ?, 'pre-', ?)", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, "-2147483645"},
      {"CALL TST.PROC(-3, 'xy', ?, 'pre-', ?)", SQL_C_UBIGINT, SQL_BIGINT, 0, 0, "22003"},
      {"CALL TST.PROC(-1, 'xy', ?, 'pre-', ?)", SQL_C_BIT, SQL_SMALLINT, 0, 0, "1"},
      {"CALL TST.PROC(0, 'xy', ?, 'pre-', ?)", SQL_C_BIT, SQL_SMALLINT, 0, 0, "22003"},
      {"CALL TST.PROC(121, 'xy', ?, 'pre-', ?)", SQL_C_NUMERIC, SQL_DECIMAL, 5, 2, "5 2 1 12300"},
      {"CALL TST.PROC(-1002, 'xy', ?, 'pre-', ?)", SQL_C_NUMERIC, SQL_DECIMAL, 5, 2, "22003"},
      {"CALL TST.PROC(-42, 'xy', ?, 'pre-', ?)", SQL_C_NUMERIC, SQL_INTEGER, 0, 0, "2 0 0 40"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.call + std::string(" as ") + std::to_string(k.cType));
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    alignas(8) unsigned char out[sizeof(SQL_NUMERIC_STRUCT)] = {0};
    SQLINTEGER outInd = 0;
    char doc[1100] = {0};
    SQLINTEGER docInd = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, k.cType, k.sqlType, k.precision, k.scale, out, 0, &outInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 1024, 0, doc, sizeof doc, &docInd),
              SQL_SUCCESS);
    const SQLRETURN rc = SQLExecDirect(stmt, sql(k.call), SQL_NTS);
    const std::string expected = k.expected;
    if (expected.size() == 5 && expected.rfind("22", 0) == 0) {  // an SQLSTATE (no value here is 22xxx)
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, expected);
    } else if (k.cType == SQL_C_NUMERIC) {
      ASSERT_EQ(rc, SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
      SQL_NUMERIC_STRUCT n;
      std::memcpy(&n, out, sizeof n);
      unsigned long long magnitude = 0;  // small enough for 8 bytes here
      for (int i = 7; i >= 0; --i)
        magnitude = magnitude * 256 + n.val[i];
      EXPECT_EQ(std::to_string(n.precision) + " " + std::to_string(n.scale) + " " + std::to_string(n.sign) + " " +
                    std::to_string(magnitude),
                expected);
      EXPECT_EQ(outInd, static_cast<SQLINTEGER>(sizeof n));
    } else {
      ASSERT_EQ(rc, SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
      long long value = 0;
      bool isSigned = k.cType == SQL_C_STINYINT || k.cType == SQL_C_SBIGINT;
      switch (outInd) {
      case 1: value = isSigned ? static_cast<signed char>(out[0]) : out[0]; break;
      case 2: { unsigned short v; std::memcpy(&v, out, 2); value = v; break; }
      case 4: { unsigned v; std::memcpy(&v, out, 4); value = v; break; }
      case 8: std::memcpy(&value, out, 8); break;
      default: ADD_FAILURE() << "length " << outInd;
      }
      EXPECT_EQ(std::to_string(value), expected);
    }
    SQLFreeStmt(stmt, SQL_DROP);
  }
  // The INOUT text ".5" after the input 1 is "1.5": an integer takes 1 and the call warns.
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLINTEGER total = 0, totalInd = 0, text = 1, textInd = 0;
  char doc[1100] = {0};
  SQLINTEGER docInd = 0;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &total, 0, &totalInd),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_VARCHAR, 40, 0, &text, 0, &textInd),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 3, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 1024, 0, doc, sizeof doc, &docInd),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sql("CALL TST.PROC(1, '.5', ?, ?, ?)"), SQL_NTS), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "01S07");
  EXPECT_EQ(text, 1);
  EXPECT_EQ(total, 3);
  SQLFreeStmt(stmt, SQL_DROP);
}

// A number literal beyond a double is out of range, and text that is no number does not reach a number
// parameter: the call fails instead of passing zero or what a lax conversion reads.
TEST_F(ProcedureTest, LiteralsThatAreNoNumbersOfTheParameterAreRefused) {
  const struct {
    const char* call;
    const char* sqlstate;
  } cases[] = {
      {"CALL TST.PROC(1e400, 'xy', ?, 'pre-', ?)", "22003"},
      {"CALL TST.PROC('0x10', 'xy', ?, 'pre-', ?)", "22018"},
      {"CALL TST.PROC('inf', 'xy', ?, 'pre-', ?)", "22018"},
  };
  for (const auto& k : cases) {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    ProcedureCall c;
    bindOutputs(stmt, c);
    EXPECT_EQ(SQLExecDirect(stmt, sql(k.call), SQL_NTS), SQL_ERROR) << k.call;
    EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, k.sqlstate) << k.call;
    SQLFreeStmt(stmt, SQL_DROP);
  }
}

TEST_F(ProcedureTest, AFailingProcedureLeavesNothingBehind) {
  run("CREATE TABLE CALLLOG (TOTAL INTEGER)");
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ProcedureCall c;
  ASSERT_EQ(SQLPrepare(stmt, sql("CALL TST.PROC(?, ?, ?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
  bind(stmt, c);
  c.a = 1;
  std::strcpy(c.b, "0123456789");
  std::strcpy(c.text, "0123456789012345678901234567890123");  // with b longer than 40: the procedure refuses
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  Diag d = firstDiag(nullptr, nullptr, stmt);
  EXPECT_EQ(d.state, "38T03");
  c.bInd = SQL_NULL_DATA;
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "38T02");
  // The procedure logs through its own connection, then fails: its insert is undone.
  c.a = 99;
  c.bInd = SQL_NTS;
  c.textInd = SQL_NULL_DATA;
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "38T06");
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG"), 0);
  struct Case {
    const char* statement;
    const char* sqlstate;
  } cases[] = {
      {"CALL TST.PROC(1, 2)", "42884"},
      {"CALL TST.NOSUCH()", "42884"},
      {"CALL TST.PROC(1, 'a', ?, ?, X)", "42601"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(exec(k.statement), SQL_ERROR) << k.statement;
    EXPECT_EQ(last.state, k.sqlstate) << k.statement << ": " << last.text;
  }
}

TEST_F(ProcedureTest, ManualCommitKeepsTheProceduresWorkInTheCallersUnitOfWork) {
  run("CREATE TABLE CALLLOG (TOTAL INTEGER)");
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ProcedureCall c;
  bindOutputs(stmt, c);
  ASSERT_EQ(SQLExecDirect(stmt, sql("CALL TST.PROC(5, 'x', ?, NULL, ?)"), SQL_NTS), SQL_SUCCESS);
  // A warning of the procedure keeps its work and its output values.
  ASSERT_EQ(SQLExecDirect(stmt, sql("CALL TST.PROC(98, 'x', ?, NULL, ?)"), SQL_NTS), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "01T03");
  EXPECT_EQ(c.total, 99);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG"), 2);
  ASSERT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG"), 0);
}

} // namespace
} // namespace orx_test

namespace orx_test {
namespace {

TEST_F(ProcedureTest, WorkAfterACallIsCommittedWhileAnotherConnectionIsOpen) {
  run("CREATE TABLE CALLLOG (TOTAL INTEGER)");
  SQLHDBC other = connect();
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), 0);
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ProcedureCall c;
  bindOutputs(stmt, c);
  ASSERT_EQ(SQLExecDirect(stmt, sql("CALL TST.PROC(5, 'x', ?, NULL, ?)"), SQL_NTS), SQL_SUCCESS);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), 1);
  run("INSERT INTO CALLLOG VALUES (7)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), 2);
}

} // namespace
} // namespace orx_test

namespace orx_test {
namespace {

// A procedure that commits through its own connection (as the rows of a progress or error table do)
// takes the call's savepoint with it; what it writes after that is the call's work all the same: an
// autocommitted CALL commits it with the call, a failing one undoes it, and in manual-commit mode it
// stays in the caller's unit of work. Nothing is left open on an autocommitted connection.
TEST_F(ProcedureTest, WorkAfterTheProceduresOwnCommitEndsWithTheCall) {
  run(kCommitMidwayProcedure);
  run("CREATE TABLE CALLLOG (TOTAL INTEGER)");
  SQLHDBC other = connect();
  struct Case {
    bool manualCommit;
    int a;                  // 99 makes the procedure fail after its work
    SQLRETURN result;
    int rowsSeenAfterCall;  // by another connection
    int rowsAfterRollback;  // after the caller's rollback (manual-commit mode)
  } cases[] = {
      {false, 5, SQL_SUCCESS, 2, 2},
      {false, 99, SQL_ERROR, 1, 1},
      {true, 5, SQL_SUCCESS, 1, 1},
      {true, 99, SQL_ERROR, 1, 1},
  };
  for (const Case& k : cases) {
    const std::string what =
        std::string(k.manualCommit ? "manual commit" : "autocommit") + ", a = " + std::to_string(k.a);
    ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, k.manualCommit ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON),
              SQL_SUCCESS);
    run("DELETE FROM CALLLOG");
    ASSERT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
    const std::string statement = "CALL TST.MIDWAY(" + std::to_string(k.a) + ", '')";
    EXPECT_EQ(exec(statement.c_str()), k.result) << what << ": " << last.state << " " << last.text;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), k.rowsSeenAfterCall) << what;
    if (k.manualCommit) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG"), k.result == SQL_SUCCESS ? 2 : 1) << what;
      ASSERT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    } else {
      // The next autocommitted statement commits itself alone: no unit of the call was left open.
      run("INSERT INTO CALLLOG VALUES (500)");
      EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), k.rowsSeenAfterCall + 1) << what;
      run("DELETE FROM CALLLOG WHERE TOTAL = 500");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), k.rowsAfterRollback) << what;
  }
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
}

} // namespace
} // namespace orx_test

namespace orx_test {
namespace {

// A CALL that fails inside a routine's CALL, on a connection of the routine that commits its statements
// itself, leaves no open unit behind: the unit the routine had open (its write after its own commit)
// goes with it, and the routine's CALL fails instead of ending as a success without that write. A
// statement that is no CALL, or a nested CALL that succeeds, changes nothing of the kind.
TEST_F(ProcedureTest, AFailedNestedCallFailsTheEnclosingCallWhoseWorkItTook) {
  run(kCommitThenRunProcedure);
  run("CREATE TABLE CALLLOG (TOTAL INTEGER)");
  SQLHDBC other = connect();
  struct Case {
    const char* what;
    const char* statement;
    SQLRETURN result;
    const char* sqlstate;
    int rows; // in CALLLOG afterwards, seen by another connection
  } cases[] = {
      {"a failing nested call", "CALL TST.COMMITRUN(1, 'CALL TST.COMMITRUN(NULL, '''')')", SQL_ERROR, "40506", 1},
      {"a nested call that succeeds", "CALL TST.COMMITRUN(1, 'CALL TST.COMMITRUN(5, ''VALUES 1'')')", SQL_SUCCESS, "",
       4},
      {"a statement that is no call", "CALL TST.COMMITRUN(1, 'VALUES 1')", SQL_SUCCESS, "", 2},
  };
  for (const Case& k : cases) {
    run("DELETE FROM CALLLOG");
    EXPECT_EQ(exec(k.statement), k.result) << k.what << ": " << last.state << " " << last.text;
    if (k.result != SQL_SUCCESS) {
      EXPECT_EQ(last.state, k.sqlstate) << k.what << ": " << last.text;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), k.rows) << k.what;
    // Nothing stays open: the next statement commits alone.
    run("INSERT INTO CALLLOG VALUES (500)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), k.rows + 1) << k.what;
  }
}

} // namespace
} // namespace orx_test
