// The watch over a connection's running statements: it is asked amid a long query on the query's own
// thread, a yes from its look ends the query with HY008, a statement that writes is never ended, and
// the look's own query sees what another connection committed meanwhile.
#include "platform/orx/tests/cli_fixture.h"
#include "platform/orx/connection.h"

#include <cstdlib>

namespace orx_test {
namespace {

class StatementWatchTest : public CliTest {
protected:
  void SetUp() override {
    CliTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE T (K INTEGER, V VARCHAR(20))");
    run("CREATE TABLE FLAGS (F INTEGER)");
    // Ten thousand rows: a sorted read of them takes far more steps than the watch's interval.
    for (int block = 0; block < 10; ++block) {
      std::string values;
      for (int i = block * 1000; i < (block + 1) * 1000; ++i)
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string((i * 7919) % 10000) + ", 'v" +
                  std::to_string(i) + "')";
      run(("INSERT INTO T VALUES " + values).c_str());
    }
  }

  // What the watch does: counts its questions and looks, and looks through the connection's watch
  // query for a row in FLAGS, which the test writes from another connection at the first look.
  struct Watch {
    StatementWatchTest* test = nullptr;
    SQLHDBC watched = nullptr;
    int asked = 0;
    int looked = 0;
    bool flagAtFirstLook = false;
    bool oneShot = false; // says stop once only, as a build's watch does
    int stops = 0;
    long long seen = -1;
  };
  static int due(void* context) {
    ++static_cast<Watch*>(context)->asked;
    return 1;
  }
  static int look(void* context) {
    Watch& w = *static_cast<Watch*>(context);
    if (w.looked++ == 0 && w.flagAtFirstLook)
      w.test->run("INSERT INTO FLAGS VALUES (1)", w.test->other);
    if (orxWatchQuery(w.watched, "SELECT COUNT(*) FROM FLAGS", &w.seen) != 0 || w.seen <= 0)
      return 0;
    if (w.oneShot && w.stops > 0)
      return 0;
    ++w.stops;
    return 1;
  }

  SQLHDBC other = nullptr;
};

TEST_F(StatementWatchTest, ALookThatFindsTheFlagEndsTheRunningQueryAndOnlyIt) {
  other = connect();
  Watch watch{this, dbc};
  watch.flagAtFirstLook = true;
  ASSERT_EQ(orxSetStatementWatch(dbc, &due, &look, &watch), 0);
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  const SQLRETURN rc = SQLExecDirect(stmt, sql("SELECT K, V FROM T ORDER BY V"), SQL_NTS);
  SQLRETURN fetched = rc;
  if (rc == SQL_SUCCESS)
    fetched = SQLFetch(stmt);
  EXPECT_EQ(fetched, SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "HY008");
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_GE(watch.asked, 1);
  EXPECT_EQ(watch.looked, 1);
  EXPECT_EQ(watch.seen, 1); // the look saw the row committed after the query began

  // The connection goes on: a write runs to its end while the look would say stop, and so does a
  // query once the watch is cleared.
  watch.asked = 0;
  run("INSERT INTO T SELECT K + 10000, V FROM T");
  EXPECT_GE(watch.asked, 1);
  EXPECT_EQ(watch.looked, 1);
  ASSERT_EQ(orxSetStatementWatch(dbc, nullptr, nullptr, nullptr), 0);
  watch.asked = 0;
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE V LIKE 'v%'"), 20000);
  EXPECT_EQ(watch.asked, 0);
}

// A table read in the order it lies in is read twice, once for the order of its keys: a stop amid that
// first read ends the query, which does not start again sorted.
TEST_F(StatementWatchTest, AStopAmidTheCheckOfATablesOrderEndsTheQuery) {
  other = connect();
  run("CREATE TABLE A (K INTEGER, V VARCHAR(20))");
  for (int block = 0; block < 10; ++block) {
    std::string values;
    for (int i = block * 1000; i < (block + 1) * 1000; ++i)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(i) + ", 'v" + std::to_string(i) + "')";
    run(("INSERT INTO A VALUES " + values).c_str());
  }
  Watch watch{this, dbc};
  watch.flagAtFirstLook = true;
  watch.oneShot = true;
  ASSERT_EQ(orxSetStatementWatch(dbc, &due, &look, &watch), 0);
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLRETURN rc = SQLExecDirect(stmt, sql("SELECT K, V FROM A ORDER BY K"), SQL_NTS);
  if (rc == SQL_SUCCESS)
    rc = SQLFetch(stmt);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "HY008");
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(watch.stops, 1);
  ASSERT_EQ(orxSetStatementWatch(dbc, nullptr, nullptr, nullptr), 0);
}

TEST_F(StatementWatchTest, OnlyTheConnectionThatSetAWatchClearsItAndDisconnectingClearsIt) {
  SQLHDBC watcher = connect();
  Watch watch{this, watcher};
  ASSERT_EQ(orxSetStatementWatch(watcher, &due, &look, &watch), 0);
  run("INSERT INTO FLAGS VALUES (1)");
  EXPECT_EQ(exec("SELECT COUNT(*) FROM T WHERE V LIKE 'v%'", watcher), SQL_ERROR);
  EXPECT_EQ(last.state, "HY008");
  // The fixture's connection has a session of its own: its queries are not watched.
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE V LIKE 'v%'"), 10000);
  ASSERT_EQ(SQLDisconnect(watcher), SQL_SUCCESS);
  EXPECT_EQ(orxSetStatementWatch(watcher, nullptr, nullptr, nullptr), -1); // not open
  EXPECT_EQ(orxWatchQuery(watcher, "SELECT COUNT(*) FROM FLAGS", nullptr), -1);
  ASSERT_EQ(SQLConnect(watcher, sql("TESTDB"), SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS), SQL_SUCCESS);
  watch.asked = 0;
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE V LIKE 'v%'", watcher), 10000);
  EXPECT_EQ(watch.asked, 0);
}

// The watch's query, kept translated from one look to the next, is translated again once the schema
// changed (here by another connection), as a prepared statement is: it computes with the types of then.
TEST_F(StatementWatchTest, TheWatchQueryIsTranslatedAgainAfterTheSchemaChanged) {
  SQLHDBC changer = connect();
  run("CREATE TABLE W (N INTEGER)");
  run("INSERT INTO W VALUES (1)");
  long long value = 0;
  ASSERT_EQ(orxWatchQuery(dbc, "SELECT N + N FROM W", &value), 0);
  EXPECT_EQ(value, 2);
  // An INTEGER sum beyond the INTEGER range is refused; a BIGINT one is not.
  run("DROP TABLE W", changer);
  run("CREATE TABLE W (N BIGINT)", changer);
  run("INSERT INTO W VALUES (2000000000)", changer);
  EXPECT_EQ(orxWatchQuery(dbc, "SELECT N + N FROM W", &value), 0);
  EXPECT_EQ(value, 4000000000LL);
}

// The connection a watch writes through beside a running query: its row is committed at once, so
// another connection sees it while the query still runs, in the schema the watched connection had set;
// while another unit of work holds the database for writing it fails at once, without waiting out the
// busy timeout (whose holder may be the watched connection's own thread), and writes once the lock is
// gone.
struct WriterWatch {
  SQLHDBC writer = nullptr;
  SQLHDBC reader = nullptr;
  int looked = 0;
  SQLRETURN wrote = SQL_ERROR;
  SQLINTEGER seenBeside = -1;
};

TEST_F(StatementWatchTest, AWatchWriterCommitsBesideARunningQueryAndNeverWaitsForALock) {
  setenv("ORX_BUSY_TIMEOUT", "50", 1); // a wait, were there one, would not hold the test up
  other = connect();
  char user[129] = {0};
  ASSERT_EQ(SQLGetInfo(dbc, SQL_USER_NAME, user, sizeof user, nullptr), SQL_SUCCESS);
  run("CREATE TABLE APP.W (K INTEGER, S TIMESTAMP)");
  run("SET SCHEMA APP");
  SQLHDBC writer = nullptr;
  ASSERT_EQ(orxOpenWatchWriter(dbc, &writer), 0);
  ASSERT_NE(writer, nullptr);
  static WriterWatch w;
  w = WriterWatch{writer, other};
  const auto look = +[](void*) -> int {
    if (w.looked++ == 0) {
      SQLHSTMT stmt = nullptr;
      SQLAllocStmt(w.writer, &stmt);
      w.wrote = SQLExecDirect(stmt, sql("INSERT INTO W VALUES (1, CURRENT TIMESTAMP)"), SQL_NTS);
      SQLFreeStmt(stmt, SQL_DROP);
      SQLHSTMT seen = nullptr;
      SQLAllocStmt(w.reader, &seen);
      SQLINTEGER value = -1, indicator = 0;
      if (SQLExecDirect(seen, sql("SELECT COUNT(*) FROM APP.W WHERE S IS NOT NULL"), SQL_NTS) == SQL_SUCCESS &&
          SQLBindCol(seen, 1, SQL_C_LONG, &value, sizeof value, &indicator) == SQL_SUCCESS &&
          SQLFetch(seen) == SQL_SUCCESS)
        w.seenBeside = value;
      SQLFreeStmt(seen, SQL_DROP);
    }
    return 0;
  };
  ASSERT_EQ(orxSetStatementWatch(dbc, +[](void*) { return 1; }, look, nullptr), 0);
  EXPECT_EQ(count(("SELECT COUNT(*) FROM (SELECT K, V FROM \"" + std::string(user) + "\".T ORDER BY V) X").c_str()),
            10000);
  ASSERT_EQ(orxSetStatementWatch(dbc, nullptr, nullptr, nullptr), 0);
  EXPECT_GE(w.looked, 1);
  EXPECT_EQ(w.wrote, SQL_SUCCESS);
  EXPECT_EQ(w.seenBeside, 1) << "committed while the query ran";

  SQLHDBC holder = connect();
  ASSERT_EQ(SQLSetConnectOption(holder, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  run("INSERT INTO FLAGS VALUES (1)", holder);
  const unsigned long waitedOut = orx::busyTimeoutsWaitedOut();
  EXPECT_EQ(exec("INSERT INTO W VALUES (2, CURRENT TIMESTAMP)", writer), SQL_ERROR);
  EXPECT_EQ(orx::busyTimeoutsWaitedOut(), waitedOut) << "no wait for the lock";
  EXPECT_EQ(SQLTransact(env, holder, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(exec("INSERT INTO W VALUES (3, CURRENT TIMESTAMP)", writer), SQL_SUCCESS) << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM APP.W WHERE K IN (1, 3)", other), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM FLAGS", other), 0);

  EXPECT_EQ(orxCloseWatchWriter(writer), 0);
  EXPECT_EQ(orxCloseWatchWriter(writer), -1);
  unsetenv("ORX_BUSY_TIMEOUT");
}

// Writes kept for the process's next chance (orxKeepPendingWrite), made here as a connection closes:
// met by another unit's lock they stay kept (tried without a wait), made once the lock is gone, all of
// a key's statements in one unit; a later keep under the same key replaces the earlier, a keep of none
// drops it; a write that fails for another reason (its table is gone) is given up.
TEST_F(CliTest, WritesKeptForLaterAreMadeWhenAConnectionClosesOnceNoLockHoldsThem) {
  setenv("ORX_BUSY_TIMEOUT", "50", 1);
  SQLHDBC keeper = connect();
  SQLHDBC closing = connect();
  SQLHDBC holder = connect();
  unsetenv("ORX_BUSY_TIMEOUT");
  run("CREATE TABLE APP.KEPT (K INTEGER)");
  run("CREATE TABLE APP.OTHER (K INTEGER)");
  const char* const firstTry[] = {"INSERT INTO APP.KEPT VALUES (1)"};
  const char* const replaced[] = {"INSERT INTO APP.KEPT VALUES (2)", "INSERT INTO APP.KEPT VALUES (3)"};
  const char* const dropped[] = {"INSERT INTO APP.KEPT VALUES (4)"};
  const char* const failing[] = {"INSERT INTO APP.GONE VALUES (5)"};
  ASSERT_EQ(orxKeepPendingWrite(keeper, "a", firstTry, 1), 0);
  ASSERT_EQ(orxKeepPendingWrite(keeper, "a", replaced, 2), 0);
  ASSERT_EQ(orxKeepPendingWrite(keeper, "b", dropped, 1), 0);
  ASSERT_EQ(orxKeepPendingWrite(keeper, "b", nullptr, 0), 0);
  ASSERT_EQ(orxKeepPendingWrite(keeper, "c", failing, 1), 0);
  ASSERT_EQ(orxKeepPendingWrite(nullptr, "d", firstTry, 1), -1);

  EXPECT_EQ(SQLSetConnectOption(holder, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  run("INSERT INTO APP.OTHER VALUES (1)", holder);
  const unsigned long waitedOut = orx::busyTimeoutsWaitedOut();
  EXPECT_EQ(SQLDisconnect(closing), SQL_SUCCESS);
  EXPECT_EQ(orx::busyTimeoutsWaitedOut(), waitedOut) << "no wait for the lock";
  EXPECT_EQ(SQLTransact(env, holder, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APP.KEPT"), 0);

  run("CREATE TABLE APP.GONE (K INTEGER)"); // too late: that write was given up when its table was missing
  EXPECT_EQ(SQLDisconnect(keeper), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APP.KEPT"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APP.KEPT WHERE K IN (2, 3)"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APP.GONE"), 0);
  // Made once: a later close finds nothing kept.
  EXPECT_EQ(SQLDisconnect(holder), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM APP.KEPT"), 2);
}

} // namespace
} // namespace orx_test
