// The cancel procedure through CALL on a real database: the cancel-request row written only for a call
// that the progress table shows running exactly once, committed at once; a running build on another
// thread and connection (a stand-in that reports progress as the kernels do) stopped by it; the
// failures that come back as SQLSTATE and message; the call id in the trace.
#include <fstream>
#include <future>
#include <sstream>

#include "common/tests/status_hold.h"
#include "engine/tests/procedure_fixture.h"

namespace engine_test {
namespace {

using orx_test::Diag;
using orx_test::firstDiag;
using orx_test::sql;

const char kProgressTable[] =
    "CREATE TABLE U.PROGTAB (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, KERNELPHASEID INTEGER, "
    "KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, PROGRESS REAL, QUALITYID INTEGER, "
    "QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, "
    "MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER)";

// A call id of 19 bytes from first on.
std::string callIdOf(unsigned char first) {
  std::string id;
  for (unsigned char b = first; id.size() < 19; ++b)
    id += static_cast<char>(b);
  return id;
}

std::string hex(const std::string& bytes) {
  std::ostringstream out;
  for (unsigned char b : bytes)
    out << "0123456789ABCDEF"[b >> 4] << "0123456789ABCDEF"[b & 15];
  return out.str();
}

// The condition on CALLID of a call id (null: none).
std::string callIdIs(const std::string* id) { return id ? "CALLID = x'" + hex(*id) + "'" : "CALLID IS NULL"; }

class CancelTest : public ProcedureTest {
protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    run(kProgressTable);
  }

  //! CALL VEKMX.DM_CANCELTASK(table, id) on connection c; null pointers pass nulls. Diagnostic in last.
  SQLRETURN cancel(const char* table, const std::string* id, SQLHDBC c = nullptr) {
    return callWith("CALL VEKMX.DM_CANCELTASK(?, ?)", table, id, c);
  }

  //! A statement with a progress-table marker and a call-id marker, on connection c.
  SQLRETURN callWith(const char* statement, const char* table, const std::string* id, SQLHDBC c = nullptr) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(c ? c : dbc, &stmt), SQL_SUCCESS);
    std::string name = table ? table : "";
    std::string bytes = id ? *id : std::string();
    SQLINTEGER nameIndicator = table ? SQL_NTS : SQL_NULL_DATA;
    SQLINTEGER idIndicator = id ? static_cast<SQLINTEGER>(bytes.size()) : SQL_NULL_DATA;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 300, 0, name.data(), 0, &nameIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 19, 0, bytes.data(), 19, &idIndicator);
    SQLRETURN rc = SQLExecDirect(stmt, sql(statement), SQL_NTS);
    Diag d = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    if (!c || c == dbc)
      last = d;
    else
      otherDiag = d;
    return rc;
  }

  //! A start row of a call that runs (what the message facility writes first) for id (null: none).
  void startRow(const std::string* id) {
    run(("INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP) VALUES (" +
         (id ? "x'" + hex(*id) + "'" : std::string("NULL")) + ", 'DM_buildRuleModel', CURRENT TIMESTAMP)")
            .c_str());
  }

  //! The cancel-request rows of id: PROCNAME, CANCELREQUEST and every other column but TIMESTMP.
  std::vector<std::string> cancelRows(const std::string* id, SQLHDBC c = nullptr) {
    return rows("SELECT PROCNAME, CANCELREQUEST, KERNELPHASEID, KERNELPHASE, KERNELINFO, ITERATIONNO, PROGRESS, "
                "QUALITYID, QUALITYMEASURE, QUALITYVALUE, MESSAGEID, MESSAGE, TIMESTMP IS NOT NULL FROM U.PROGTAB "
                "WHERE CANCELREQUEST IS NOT NULL AND " + callIdIs(id),
                c);
  }

  Diag otherDiag;
};

const std::vector<std::string> kOneRequest = {"DM_cancelTask|1|-|-|-|-|-|-|-|-|-|-|1"};

TEST_F(CancelTest, ARequestIsWrittenOnlyForACallRunningOnce) {
  const std::string x = callIdOf(1);
  struct Case {
    const char* what;
    const std::string* id;
    int startRows;
    bool written;
  } cases[] = {
      {"no running row", &x, 0, false},
      {"one running row", &x, 1, true},
      {"two running rows", &x, 2, false},
      {"a call without call id", nullptr, 1, true},
  };
  for (const Case& c : cases) {
    run("DELETE FROM U.PROGTAB");
    for (int i = 0; i < c.startRows; ++i)
      startRow(c.id);
    EXPECT_EQ(cancel("U.PROGTAB", c.id), SQL_SUCCESS) << c.what << ": " << last.state << " " << last.text;
    EXPECT_EQ(last.state, "") << c.what;
    EXPECT_EQ(cancelRows(c.id), c.written ? kOneRequest : std::vector<std::string>{}) << c.what;
  }
  // Another call's request is not this call's.
  run("DELETE FROM U.PROGTAB");
  startRow(&x);
  const std::string y = callIdOf(2);
  EXPECT_EQ(cancel("U.PROGTAB", &y), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL"), 0);
  // The call id written as a literal, as a user of the SQL shell writes it.
  run(("CALL VEKMX.DM_CANCELTASK('U.PROGTAB', x'" + hex(x) + "')").c_str());
  EXPECT_EQ(cancelRows(&x), kOneRequest);
}

TEST_F(CancelTest, TheRequestIsCommittedAtOnce) {
  const std::string x = callIdOf(7);
  startRow(&x);
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  EXPECT_EQ(cancel("U.PROGTAB", &x), SQL_SUCCESS) << last.state << " " << last.text;
  // Seen from another connection before the caller ends its unit of work, and kept by a rollback.
  SQLHDBC other = connect();
  EXPECT_EQ(cancelRows(&x, other), kOneRequest);
  ASSERT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(cancelRows(&x), kOneRequest);
}

TEST_F(CancelTest, FailuresComeBackAsSQLSTATEAndMessage) {
  const std::string x = callIdOf(1);
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(cancel(none, &x), SQL_ERROR) << (none ? "empty" : "null");
    EXPECT_EQ(last.state, "38M01");
    EXPECT_EQ(last.text, callMessage(fullMessage(1072)));
  }
  // A progress table that cannot be used: the request was not written, and the caller learns why.
  EXPECT_EQ(cancel("U.NOSUCH", &x), SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find(" 2760: "), std::string::npos) << last.text;
  run("CREATE TABLE U.SHORT (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100))");
  EXPECT_EQ(cancel("U.SHORT", &x), SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM U.SHORT"), 0);
  // A name is a name: text that tries to change the statements names no table.
  startRow(&x);
  EXPECT_EQ(cancel("U.PROGTAB\" WHERE 1=1 --", &x), SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM U.PROGTAB"), 1);
}

TEST_F(CancelTest, ARunningBuildOnAnotherConnectionStops) {
  // The stand-in build: progress reports through the message facility until a request arrives.
  run("CREATE PROCEDURE VEKMX.UNTILCANCELLED(IN PROGRESSTABLE VARCHAR(300), IN CALLID CHAR(19) FOR BIT DATA) "
      "LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO MODIFIES SQL DATA FENCED THREADSAFE "
      "EXTERNAL NAME 'vekenginetestprocs!vekenginetest_untilcancelled'");
  const std::string x = callIdOf(0x41);
  SQLHDBC building = connect();
  // The build waits at its first report (its start row is written) until the request is in.
  test_support::FirstStatusHold hold;
  std::future<SQLRETURN> build = std::async(std::launch::async, [&] {
    return callWith("CALL VEKMX.UNTILCANCELLED(?, ?)", "U.PROGTAB", &x, building);
  });
  EXPECT_TRUE(hold.waitUntilHeld()) << "the build never reported progress";
  EXPECT_EQ(cancel("U.PROGTAB", &x), SQL_SUCCESS) << last.state << " " << last.text;
  hold.release();
  ASSERT_EQ(build.get(), SQL_ERROR);
  // The kernel's cancel message, in the kernels' SQLSTATE.
  EXPECT_EQ(otherDiag.state, "38M00") << otherDiag.text;
  EXPECT_NE(otherDiag.text.find(" 8114"), std::string::npos) << otherDiag.text;
  // The running call consumed the request; it has ended.
  EXPECT_EQ(rows("SELECT PROCNAME, CANCELREQUEST FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL AND " + callIdIs(&x)),
            std::vector<std::string>{"DM_cancelTask|0"});
  EXPECT_EQ(cancel("U.PROGTAB", &x), SQL_SUCCESS);
  EXPECT_EQ(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL AND " + callIdIs(&x)).c_str()), 1);
}

TEST_F(CancelTest, TheTraceShowsTheCallIdInHexadecimal) {
  const std::string trace = dir + "/trace.log";
  setenv("VEK_MX_TRACEFILE", trace.c_str(), 1);
  // The trace level is switched on from SQL, for the calls that follow.
  run("CALL VEKMX.DM_SETENV('VEK_MX_TRACELEVEL', '2')");
  const std::string x = callIdOf(0xF0);
  EXPECT_EQ(cancel("U.PROGTAB", &x), SQL_SUCCESS);
  EXPECT_EQ(cancel("U.PROGTAB", nullptr), SQL_SUCCESS);
  run("CALL VEKMX.DM_SETENV('VEK_MX_TRACELEVEL', NULL)");
  unsetenv("VEK_MX_TRACEFILE");
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  const std::string lines[] = {
      "Calling vek_spCancelRequest with 1. progress table U.PROGTAB\n",
      "Calling vek_spCancelRequest with 2. callid F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF000102\n",
      "Calling vek_spCancelRequest with 2. callid NULL\n",
      "Leaving vek_spCancelRequest\n",
  };
  for (const std::string& line : lines)
    EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
}

} // namespace
} // namespace engine_test
