// Units of work of two connections that read a key and then insert it when it is missing, interleaved
// with each other: what each isolation level lets through, and a query FOR UPDATE that makes the
// check and the insert one step at any level. Locks are held deliberately by open write units, never
// by timing.
#include "platform/orx/tests/cli_fixture.h"
#include "common/tests/thread_wait.h"
#include "platform/orx/connection.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace orx_test;

namespace {

class IsolationTest : public CliTest {
protected:
  void SetUp() override {
    CliTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE T (K VARCHAR(10), N INTEGER)");
    run("CREATE TABLE OTHER (X INTEGER)");
  }

  //! A connection in manual-commit mode at isolation level.
  SQLHDBC unitConnection(SQLUINTEGER level) {
    SQLHDBC c = connect();
    EXPECT_EQ(SQLSetConnectOption(c, SQL_TXN_ISOLATION, level), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectOption(c, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    return c;
  }

  //! Connection c's unit of work that inserts key x unless its check finds it; false when a statement
  //! failed (its diagnostic in last). The unit is committed when everything succeeded, else rolled back.
  bool checkAndInsert(SQLHDBC c, const char* check, int n) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(c, &stmt);
    SQLINTEGER rows = -1, indicator = 0;
    bool ok = SQLExecDirect(stmt, sql(check), SQL_NTS) == SQL_SUCCESS;
    if (ok) {
      SQLBindCol(stmt, 1, SQL_C_LONG, &rows, sizeof rows, &indicator);
      ok = SQLFetch(stmt) == SQL_SUCCESS;
    }
    Diag failure = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    if (ok && rows == 0) {
      ok = exec(("INSERT INTO T VALUES ('x', " + std::to_string(n) + ")").c_str(), c) == SQL_SUCCESS;
      failure = last;
    }
    ok = SQLTransact(env, c, ok ? SQL_COMMIT : SQL_ROLLBACK) == SQL_SUCCESS && ok;
    last = failure;
    return ok;
  }
};

// Connection 1 finds no row x, connection 2 then inserts x and commits, connection 1 inserts x. At
// committed reads (and below) both rows stay: the level promises nothing across two statements. At
// repeatable read and serializable the unit read a state that has changed since, so its insert is
// refused with 40001 (nothing of the unit stays) and the unit run again finds x.
TEST_F(IsolationTest, AReadThenWriteUnitMeetsAnotherConnectionsCommitAsItsLevelPromises) {
  struct Case {
    SQLUINTEGER level;
    bool refused;
  } cases[] = {{SQL_TXN_READ_UNCOMMITTED, false},
               {SQL_TXN_READ_COMMITTED, false},
               {SQL_TXN_REPEATABLE_READ, true},
               {SQL_TXN_SERIALIZABLE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    run("DELETE FROM T");
    SQLHDBC first = unitConnection(c.level);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE K = 'x'", first), 0);
    run("INSERT INTO T VALUES ('x', 2)"); // the fixture's connection commits at once
    SQLRETURN rc = exec("INSERT INTO T VALUES ('x', 1)", first);
    if (c.refused) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(last.state, "40001") << last.text;
      EXPECT_EQ(SQLTransact(env, first, SQL_ROLLBACK), SQL_SUCCESS);
      EXPECT_TRUE(checkAndInsert(first, "SELECT COUNT(*) FROM T WHERE K = 'x'", 1)) << last.text;
      EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << last.state << " " << last.text;
      EXPECT_EQ(SQLTransact(env, first, SQL_COMMIT), SQL_SUCCESS);
      EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2);
    }
  }
}

// Two units check for x with a query FOR UPDATE and insert it when it is missing, while a third
// connection's open write unit keeps both waiting for the write lock; once it ends, one unit inserts
// and the other finds that row: one row at every level, and no unit fails.
TEST_F(IsolationTest, ACheckForUpdateAndTheInsertAfterItAreOneStep) {
  for (SQLUINTEGER level : {SQL_TXN_READ_COMMITTED, SQL_TXN_SERIALIZABLE}) {
    SCOPED_TRACE(level);
    run("DELETE FROM T");
    SQLHDBC holder = unitConnection(SQL_TXN_READ_COMMITTED);
    run("INSERT INTO OTHER VALUES (1)", holder); // holds the write lock until it commits
    SQLHDBC units[2] = {unitConnection(level), unitConnection(level)};
    std::atomic<bool> ok[2] = {{false}, {false}};
    test_support::contendThenRelease(
        2,
        [&](int i) {
          SQLHSTMT stmt = nullptr;
          SQLAllocStmt(units[i], &stmt);
          SQLINTEGER rows = -1, indicator = 0;
          bool good = SQLExecDirect(stmt, sql("SELECT COUNT(*) FROM T WHERE K = 'x' FOR UPDATE OF N"), SQL_NTS) ==
                          SQL_SUCCESS &&
                      SQLBindCol(stmt, 1, SQL_C_LONG, &rows, sizeof rows, &indicator) == SQL_SUCCESS &&
                      SQLFetch(stmt) == SQL_SUCCESS;
          SQLFreeStmt(stmt, SQL_DROP);
          if (good && rows == 0) {
            SQLAllocStmt(units[i], &stmt);
            good = SQLExecDirect(stmt, sql("INSERT INTO T VALUES ('x', 1)"), SQL_NTS) == SQL_SUCCESS;
            SQLFreeStmt(stmt, SQL_DROP);
          }
          ok[i] = SQLTransact(env, units[i], good ? SQL_COMMIT : SQL_ROLLBACK) == SQL_SUCCESS && good;
        },
        // Both wait for the lock (or are done) before it goes.
        [&] { EXPECT_EQ(SQLTransact(env, holder, SQL_COMMIT), SQL_SUCCESS); });
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OTHER"), 1);
    run("DELETE FROM OTHER");
  }
}

// A unit that has read meets another connection's open write unit at its first write: at every level
// it waits for that unit to end. When the other unit rolls back, the write goes ahead; when it commits,
// the levels that read one state refuse the write with 40001 (the state read is gone), the others write
// on the latest state.
TEST_F(IsolationTest, AUnitThatHasReadWaitsForAnotherConnectionsWriteUnitAtEveryLevel) {
  struct Case {
    SQLUINTEGER level;
    SQLUSMALLINT otherEnds;
    const char* state; // of the waiting unit's write: "" when it goes ahead
  } cases[] = {{SQL_TXN_READ_COMMITTED, SQL_ROLLBACK, ""},    {SQL_TXN_READ_COMMITTED, SQL_COMMIT, ""},
               {SQL_TXN_REPEATABLE_READ, SQL_ROLLBACK, ""},   {SQL_TXN_REPEATABLE_READ, SQL_COMMIT, "40001"},
               {SQL_TXN_SERIALIZABLE, SQL_ROLLBACK, ""},      {SQL_TXN_SERIALIZABLE, SQL_COMMIT, "40001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.otherEnds == SQL_COMMIT ? " commit" : " rollback"));
    run("DELETE FROM T");
    SQLHDBC unit = unitConnection(c.level);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T", unit), 0);
    SQLHDBC holder = unitConnection(SQL_TXN_READ_COMMITTED);
    run("INSERT INTO OTHER VALUES (1)", holder); // holds the write lock until it ends
    SQLRETURN rc = SQL_ERROR;
    Diag written;
    test_support::contendThenRelease(
        1,
        [&](int) {
          SQLHSTMT stmt = nullptr;
          SQLAllocStmt(unit, &stmt);
          rc = SQLExecDirect(stmt, sql("INSERT INTO T VALUES ('x', 1)"), SQL_NTS);
          written = firstDiag(nullptr, nullptr, stmt);
          SQLFreeStmt(stmt, SQL_DROP);
        },
        [&] { EXPECT_EQ(SQLTransact(env, holder, c.otherEnds), SQL_SUCCESS); });
    EXPECT_EQ(written.state, c.state) << written.text;
    EXPECT_EQ(rc, *c.state ? SQL_ERROR : SQL_SUCCESS);
    EXPECT_EQ(SQLTransact(env, unit, *c.state ? SQL_ROLLBACK : SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T"), *c.state ? 0 : 1);
    run("DELETE FROM OTHER");
  }
}

// A write that waits out the busy timeout (set short here, as the connection opens) fails with 57033 at
// every level, a unit that has read at repeatable read or serializable too.
TEST_F(IsolationTest, AWriteThatWaitsOutTheBusyTimeoutFailsWith57033) {
  setenv("ORX_BUSY_TIMEOUT", "50", 1);
  for (SQLUINTEGER level : {SQL_TXN_READ_COMMITTED, SQL_TXN_SERIALIZABLE}) {
    SCOPED_TRACE(level);
    SQLHDBC unit = unitConnection(level);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T", unit), 0);
    SQLHDBC holder = unitConnection(SQL_TXN_READ_COMMITTED);
    run("INSERT INTO OTHER VALUES (1)", holder);
    const unsigned long before = orx::busyTimeoutsWaitedOut();
    EXPECT_EQ(exec("INSERT INTO T VALUES ('x', 1)", unit), SQL_ERROR);
    EXPECT_EQ(last.state, "57033") << last.text;
    EXPECT_EQ(orx::busyTimeoutsWaitedOut(), before + 1);
    EXPECT_EQ(SQLTransact(env, unit, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLTransact(env, holder, SQL_ROLLBACK), SQL_SUCCESS);
  }
  unsetenv("ORX_BUSY_TIMEOUT");
}

// Two connections write short units back to back, each taking the lock again microseconds after it
// lets it go; a third connection's writes among them each get their turn within the busy timeout
// rather than waiting it out with 57033 (its looks at the lock came too seldom to find it free).
TEST_F(IsolationTest, AWriteAmongWritersRunningBackToBackGetsItsTurn) {
  SQLHDBC writers[] = {connect(), connect()};
  SQLHDBC third = connect();
  std::atomic<bool> stop{false};
  std::atomic<int> units[2] = {{0}, {0}};
  std::atomic<int> writerFailures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w)
    threads.emplace_back([&, w] {
      SQLHSTMT stmt = nullptr;
      SQLAllocStmt(writers[w], &stmt);
      SQLPrepare(stmt, sql("INSERT INTO OTHER VALUES (1)"), SQL_NTS);
      while (!stop) {
        if (SQLExecute(stmt) != SQL_SUCCESS)
          ++writerFailures;
        ++units[w];
      }
      SQLFreeStmt(stmt, SQL_DROP);
    });
  while (units[0] < 20 || units[1] < 20) // both are writing back to back
    std::this_thread::yield();
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(exec(("INSERT INTO T VALUES ('x', " + std::to_string(i) + ")").c_str(), third), SQL_SUCCESS)
        << last.state << " " << last.text;
  }
  stop = true;
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(writerFailures, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 20);
}

// FOR UPDATE in autocommit mode reads like any query; a unit that only reads keeps its one state at
// serializable while another connection commits, and sees the commit in its next unit.
TEST_F(IsolationTest, QueriesForUpdateAndReadOnlyUnits) {
  run("INSERT INTO T VALUES ('a', 1)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM T FOR UPDATE"), 1);
  SQLHDBC reader = unitConnection(SQL_TXN_SERIALIZABLE);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T", reader), 1);
  run("INSERT INTO T VALUES ('b', 2)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM T", reader), 1);
  EXPECT_EQ(SQLTransact(env, reader, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T", reader), 2);
  EXPECT_EQ(exec("SELECT K FROM T FOR UPDATE OF"), SQL_ERROR);
  EXPECT_EQ(last.state, "42601");
}

} // namespace
