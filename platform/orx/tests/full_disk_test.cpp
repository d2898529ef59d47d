// A disk that fills up: every statement run for a caller, a CALL's closing commit included, reports
// the failed commit as an error, leaves the committed state as it was, and the connection stays usable
// once space is free again. The database lives on a real, small tmpfs; a second connection checks what
// other connections see.
#include "platform/orx/tests/routine_fixture.h"
#include "platform/orx/tests/small_disk_database.h"

#include <functional>

namespace orx_test {
namespace {

class FullDiskTest : public RoutineTest {
protected:
  void SetUp() override {
    RoutineTest::SetUp();
    if (HasFatalFailure())
      return;
    std::string why;
    const auto started = small.start(dir, 8 << 20, env, 2, why);
    if (started == orx_test::SmallDiskDatabase::CannotMount)
      GTEST_SKIP() << why;
    ASSERT_EQ(started, orx_test::SmallDiskDatabase::Ready) << why;
    full = small.connection(0);
    other = small.connection(1);
    run("CREATE PROCEDURE TST.PROC(IN A INTEGER, IN B VARCHAR(20), OUT TOTAL INTEGER, INOUT TEXT VARCHAR(40), "
        "OUT DOC CLOB(1K)) LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO MODIFIES SQL DATA FENCED "
        "EXTERNAL NAME 'orxtestroutines!orxtest_procedure'",
        full);
    run("CREATE TABLE CALLLOG (TOTAL INTEGER)", full);
    run("INSERT INTO CALLLOG VALUES (1)", full);
  }

  void TearDown() override {
    small.close();
    RoutineTest::TearDown();
  }

  //! Runs a CALL of the test procedure on connection c; the result code, its diagnostic in last.
  SQLRETURN call(SQLHDBC c) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(c, &stmt), SQL_SUCCESS);
    SQLINTEGER total = 0, totalInd = 0, docInd = 0;
    char doc[1100] = {0};
    SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &total, 0, &totalInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 1024, 0, doc, sizeof doc, &docInd);
    SQLRETURN rc = SQLExecDirect(stmt, sql("CALL TST.PROC(5, 'x', ?, NULL, ?)"), SQL_NTS);
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }

  SmallDiskDatabase small;
  SmallFileSystem& disk = small.disk;
  SQLHDBC full = nullptr, other = nullptr;
};

TEST_F(FullDiskTest, AFailedCommitIsAnErrorAndLeavesTheCommittedStateAsItWas) {
  struct Case {
    const char* what;
    std::function<SQLRETURN()> statement;
  } cases[] = {
      {"CALL", [&] { return call(full); }},
      {"single INSERT", [&] { return exec("INSERT INTO CALLLOG VALUES (20)", full); }},
      {"INSERT of several rows", [&] { return exec("INSERT INTO CALLLOG VALUES (30), (31), (32)", full); }},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(disk.fill()) << k.what;
    EXPECT_EQ(k.statement(), SQL_ERROR) << k.what;
    EXPECT_EQ(last.state, "57011") << k.what << ": " << last.text;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), 1) << k.what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", full), 1) << k.what;
    // With space again the same connection works, and no unit of work was left open on it.
    disk.drain();
    EXPECT_EQ(k.statement(), SQL_SUCCESS) << k.what << ": " << last.text;
    EXPECT_GT(count("SELECT COUNT(*) FROM CALLLOG", other), 1) << k.what;
    run("DELETE FROM CALLLOG WHERE TOTAL <> 1", full);
  }
}

// The procedure's own commit fails on the full disk and SQLite takes its unit of work back; the space
// then comes back, so its later work and the call's closing commit would succeed. The call must still
// fail: part of its work is lost, whatever the procedure reported.
TEST_F(FullDiskTest, ACallWhoseOwnCommitFailedFailsThoughItsEndCommits) {
  run(kCommitMidwayProcedure, full);
  ASSERT_TRUE(disk.fill());
  const std::string statement = "CALL TST.MIDWAY(7, '" + disk.fillerPath() + "')";
  EXPECT_EQ(exec(statement.c_str(), full), SQL_ERROR);
  EXPECT_EQ(last.state, "57011") << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), 1);
  // Nothing of the call stays open on the connection either.
  run("INSERT INTO CALLLOG VALUES (20)", full);
  EXPECT_EQ(column("SELECT TOTAL FROM CALLLOG ORDER BY TOTAL", other), (std::vector<std::string>{"1", "20"}));
}

} // namespace
} // namespace orx_test
