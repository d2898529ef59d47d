// Tests of the connection descriptor against real ORX database files: the connection block, the
// counted connect and terminate, the unit-of-work rules (also on the server's own connection),
// drop, one-shot statements and the diagnostic-to-message mapping.
#include "db/database_descr_cs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "common/buffer.h"
#include "common/number_text.h"
#include "db/tests/db_fixture.h"

using db_test::DbTest;

// Every test starts with a new TESTDB holding an empty S.T. The tests change it through a
// descriptor's own connection and look at it through the fixture's raw connection, so a count on
// the raw side shows which work has really been committed.
class ConnectionTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // The auxiliary buffer is reached through static calls and does not belong to the fixture
    // object. It is cleared here and in TearDown so that nothing read by one test is left for the
    // next.
    VEKBuffer::clearAuxBuffer();
    ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.T (X INTEGER)"));
  }
  void TearDown() override {
    VEKBuffer::clearAuxBuffer();
    DbTest::TearDown();
  }
  // Runs on the raw connection, which sees committed rows only. A failed query gives -1, so it
  // cannot be mistaken for an empty table.
  long rowsSeenByOthers() { return count("SELECT COUNT(*) FROM S.T"); }
  // Asks the database who is connected instead of asking the descriptor, whose user id may differ
  // from the one the session really runs under.
  static std::string sessionUser(SQLHDBC hdbc) {
    char buffer[129] = {0};
    SQLSMALLINT length = 0;
    SQLGetInfo(hdbc, SQL_USER_NAME, buffer, sizeof buffer, &length);
    return buffer;
  }
  // The scrambled text is a new array owned by the caller. The unique_ptr frees it after the
  // returned string has been copied from it; a null result becomes an empty string.
  static std::string scrambled(const char* password) {
    std::unique_ptr<char[]> text(vekScramblePassword(password));
    return text ? text.get() : "";
  }
};

namespace {

// Changes ASCII letters only and does not depend on the locale: "joe1" becomes "JOE1".
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Uses the effective user id, not the login name or the environment. A user without a password
// entry gives an empty string.
std::string processUser() {
  struct passwd* pw = getpwuid(geteuid());
  return pw != nullptr ? pw->pw_name : "";
}

} // namespace

TEST_F(ConnectionTest, ConnectionBlocksAreReadOrRejected) {
  struct Case {
    std::string block;
    short rc;
    const char* dbName;
    const char* userId;
    int hasPassword;
    // Null when the block names no user id. Otherwise it is the database name, a blank and the
    // upper-cased user id: "joe" gives "TESTDB JOE", while getUserId() still answers "joe". It is
    // compared for accepted blocks only.
    const char* key;
  } cases[] = {
      {"dbname TESTDB end-of-database-setting\n", 0, "TESTDB", nullptr, 0, nullptr},
      // The last keyword counts even with nothing after it, not even a line end.
      {"dbname TESTDB end-of-database-setting", 0, "TESTDB", nullptr, 0, nullptr},
      {"dbname TESTDB\nuserid joe\nend-of-database-setting", 0, "TESTDB", "joe", 0, "TESTDB JOE"},
      {"dbname TESTDB\nuserid joe\nend-of-database-setting\n", 0, "TESTDB", "joe", 0, "TESTDB JOE"},
      {"dbname TESTDB\nuserid alice\npassword " + scrambled("pa ss") + "\nend-of-database-setting\n", 0,
       "TESTDB", "alice", 1, "TESTDB ALICE"},
      {"database TESTDB end-of-database-setting\n", -2, nullptr, nullptr, 0, nullptr},
      {"dbname TESTDB userid joe", -2, "TESTDB", "joe", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    std::istringstream in(c.block);
    // A value the constructor does not return in any case here, so that success too must be
    // written and not merely left alone.
    short rc = 99;
    VEKORXDatabaseDescrCS descr(rc, in);
    EXPECT_EQ(c.rc, rc);
    if (c.rc != 0) {
      EXPECT_EQ(2001, VEKMsg::getLastMessageNumber());
    }
    // EXPECT_STREQ matches a null pointer with nothing but null, so a nullptr in the table demands
    // a missing value, not an empty one. The last block is rejected for its missing end keyword,
    // yet the values read before that point can still be asked for.
    EXPECT_STREQ(c.dbName, descr.getDbServer());
    EXPECT_STREQ(c.userId, descr.getUserId());
    EXPECT_EQ(c.hasPassword, descr.hasPassword());
    if (c.rc == 0) {
      EXPECT_STREQ(c.key, descr.getKey());
    }
    // Constructing a descriptor does not count as a use of it; create() does count its caller as
    // the first owner.
    EXPECT_FALSE(descr.isInUse());
  }
}

TEST_F(ConnectionTest, UserIdIsSentOnlyWithAPassword) {
  // Here blanks separate the keywords where other blocks use line ends; both forms are read alike.
  std::istringstream withPassword("dbname TESTDB userid alice password " + scrambled("secret") +
                                  "\nend-of-database-setting\n");
  short rc = 0;
  VEKORXDatabaseDescrCS a(rc, withPassword);
  ASSERT_EQ(0, rc);
  ASSERT_EQ(1, a.DbConnect());
  EXPECT_EQ("ALICE", sessionUser(a.getHdbc()));
  EXPECT_EQ(1, a.DbTerminate());

  VEKBuffer::clearAuxBuffer();
  std::istringstream withoutPassword("dbname TESTDB userid alice end-of-database-setting\n");
  VEKORXDatabaseDescrCS b(rc, withoutPassword);
  ASSERT_EQ(1, b.DbConnect());
  EXPECT_EQ(upper(processUser()), sessionUser(b.getHdbc())); // the process identity
  EXPECT_EQ(1, b.DbTerminate());
}

TEST_F(ConnectionTest, CreateTakesTheProcessUserAndDropCountsOwners) {
  std::istringstream in("dbname TESTDB end-of-database-setting\n");
  VEKORXDatabaseDescrCS* descr = nullptr;
  ASSERT_EQ(0, VEKORXDatabaseDescrCS::create(in, &descr));
  ASSERT_NE(nullptr, descr);
  // The block names no user, and create() fills in the process user. The plain constructor leaves
  // the user id null for the same block.
  EXPECT_STREQ(processUser().c_str(), descr->getUserId());
  EXPECT_EQ("TESTDB " + upper(processUser()), std::string(descr->getKey()));
  EXPECT_TRUE(descr->isInUse());

  descr->incrementUsage(); // a second owner
  // drop() nulls only the pointer it is given. This copy lets the first owner drop while descr
  // keeps the address for the second: the usage goes from 2 to 1, and the next drop takes it to 0.
  VEKORXDatabaseDescrCS* first = descr;
  EXPECT_EQ(0, VEKORXDatabaseDescrCS::drop(first));
  EXPECT_EQ(nullptr, first);
  EXPECT_TRUE(descr->isInUse()); // still alive for the second owner
  EXPECT_EQ(0, VEKORXDatabaseDescrCS::drop(descr));
  EXPECT_EQ(nullptr, descr);
  EXPECT_EQ(0, VEKORXDatabaseDescrCS::drop(descr)); // a second drop through the same pointer

  VEKBuffer::clearAuxBuffer();
  std::istringstream bad("dbname");
  // Any non-null address serves here. It is not used as a descriptor; it shows that a failing
  // create() overwrites the caller's pointer with null instead of leaving it as it was.
  descr = reinterpret_cast<VEKORXDatabaseDescrCS*>(&bad); // must be replaced
  EXPECT_EQ(-2, VEKORXDatabaseDescrCS::create(bad, &descr));
  EXPECT_EQ(nullptr, descr);
}

TEST_F(ConnectionTest, NestedUsersShareOneConnectionUntilTheLastTerminate) {
  short rc = 0;
  VEKORXDatabaseDescrCS descr(rc, 0, "TESTDB");
  ASSERT_EQ(1, descr.DbConnect());
  SQLHDBC hdbc = descr.getHdbc();
  ASSERT_NE(nullptr, hdbc);
  EXPECT_STREQ("ORX/LINUX", descr.getDbmsName());
  EXPECT_STREQ("08.02.0000", descr.getDbmsVersion());
  ASSERT_EQ(1, descr.DbConnect());
  EXPECT_EQ(hdbc, descr.getHdbc());
  EXPECT_EQ(2, descr.getConnectCount());

  // The text must come from vekNewStr because a successful executeStmt takes it over. Freeing it
  // here as well would free it twice.
  char* insert = vekNewStr("INSERT INTO S.T VALUES (1)");
  ASSERT_EQ(1, descr.executeStmt(insert)); // frees the text
  // The count falls from 2 to 1, so the connection and its uncommitted row stay as they are.
  EXPECT_EQ(1, descr.DbTerminate());
  EXPECT_EQ(hdbc, descr.getHdbc());
  EXPECT_EQ(0, rowsSeenByOthers()); // autocommit is off: nothing committed yet

  EXPECT_EQ(1, descr.DbTerminate());
  EXPECT_EQ(nullptr, descr.getHdbc());
  EXPECT_EQ(nullptr, descr.getHenv());
  EXPECT_EQ(0, descr.getConnectCount());
  EXPECT_EQ(1, rowsSeenByOthers()); // the last terminate committed
  EXPECT_EQ(1, descr.DbTerminate()); // nothing open: nothing to end, the count stays 0
  EXPECT_EQ(0, descr.getConnectCount());
}

TEST_F(ConnectionTest, DiscardedWorkIsRolledBackByTheLastTerminate) {
  short rc = 0;
  VEKORXDatabaseDescrCS descr(rc, 0, "TESTDB");
  ASSERT_EQ(1, descr.DbConnect());
  char* insert = vekNewStr("INSERT INTO S.T VALUES (1)");
  ASSERT_EQ(1, descr.executeStmt(insert));
  // ivState decides how the last terminate ends the work: VEK_OK commits, VEK_FAIL rolls back. The
  // terminate itself still returns 1, because the rollback succeeded.
  descr.ivState = VEK_FAIL;
  EXPECT_EQ(1, descr.DbTerminate());
  EXPECT_EQ(0, rowsSeenByOthers());

  ASSERT_EQ(1, descr.DbConnect()); // a new first connect makes the work sound again
  EXPECT_EQ(VEK_OK, descr.ivState);
  EXPECT_EQ(1, descr.DbTerminate());
}

TEST_F(ConnectionTest, FailedConnectLeavesNothingOpenAndCanBeRetried) {
  short rc = 0;
  // No database of this name exists yet in the test's directory, so the connect fails with
  // SQLSTATE 08001, passed on as the first argument of message 2303.
  VEKORXDatabaseDescrCS descr(rc, 0, "LATERDB");
  EXPECT_EQ(0, descr.DbConnect());
  EXPECT_EQ(nullptr, descr.getHdbc());
  EXPECT_EQ(nullptr, descr.getHenv());
  EXPECT_EQ(0, descr.getConnectCount());
  EXPECT_EQ(VEK_FAIL, descr.ivState);
  EXPECT_EQ(2303, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("08001", VEKMsg::getLastMessageArg1().c_str());

  char message[256];
  // The same descriptor is tried again with nothing reset by hand. This works only because the
  // failed connect released both handles and left the count at 0.
  ASSERT_EQ(0, orxCreateDatabase("LATERDB", message, sizeof message)) << message;
  EXPECT_EQ(1, descr.DbConnect());
  EXPECT_NE(nullptr, descr.getHdbc());
  EXPECT_EQ(1, descr.getConnectCount());
  EXPECT_EQ(1, descr.DbTerminate());
}

TEST_F(ConnectionTest, ServerConnectionLeavesTheUnitOfWorkToTheCallerUnlessForced) {
  SQLHDBC caller = nullptr;
  ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(env, &caller));
  ASSERT_EQ(SQL_SUCCESS, SQLConnect(caller, db_test::sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0));
  // With autocommit on, each insert would be committed at once, and the test could not tell a
  // skipped commit or rollback from a real one.
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(caller, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
  orxSetServerConnection(caller);

  short rc = 0;
  // The second argument selects the server's connection, registered just above, so the database
  // name can stay empty.
  VEKORXDatabaseDescrCS descr(rc, 1, "");
  EXPECT_TRUE(descr.isServerConnection());
  EXPECT_TRUE(descr.isInUse());
  ASSERT_EQ(1, descr.DbConnect());
  char* insert = vekNewStr("INSERT INTO S.T VALUES (1)");
  ASSERT_EQ(1, descr.executeStmt(insert));

  EXPECT_EQ(1, descr.rollback()); // no call: the row stays in the caller's work
  EXPECT_EQ(1, descr.commit(0));  // no call: nothing is committed
  EXPECT_EQ(0, rowsSeenByOthers());
  EXPECT_EQ(1, count("SELECT COUNT(*) FROM S.T", caller)); // but it is still in the caller's work

  EXPECT_EQ(1, descr.commit(1)); // forced: commits the caller's unit of work
  EXPECT_EQ(1, rowsSeenByOthers());

  insert = vekNewStr("INSERT INTO S.T VALUES (2)");
  ASSERT_EQ(1, descr.executeStmt(insert));
  EXPECT_EQ(1, descr.DbTerminate()); // commit(0) on the server connection: still the caller's
  EXPECT_EQ(1, rowsSeenByOthers());
  // The caller ends its own unit of work, and only now does the second row become visible.
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(nullptr, caller, SQL_COMMIT));
  EXPECT_EQ(2, rowsSeenByOthers());

  // The registration is removed before the handle is freed, so that it never refers to a dead
  // connection.
  orxClearServerConnection();
  SQLDisconnect(caller);
  SQLFreeConnect(caller);
}

TEST_F(ConnectionTest, DropOfAnOpenConnectionRollsItBackAndReleasesIt) {
  std::istringstream in("dbname TESTDB end-of-database-setting\n");
  VEKORXDatabaseDescrCS* descr = nullptr;
  ASSERT_EQ(0, VEKORXDatabaseDescrCS::create(in, &descr));
  ASSERT_EQ(1, descr->DbConnect());
  char* insert = vekNewStr("INSERT INTO S.T VALUES (1)");
  ASSERT_EQ(1, descr->executeStmt(insert));
  // Unlike the last DbTerminate, drop() discards open work even though no failure was recorded in
  // ivState.
  EXPECT_EQ(0, VEKORXDatabaseDescrCS::drop(descr));
  EXPECT_EQ(nullptr, descr);
  EXPECT_EQ(0, rowsSeenByOthers());
  EXPECT_EQ(SQL_SUCCESS, exec("INSERT INTO S.T VALUES (3)")); // no lock is left behind
  EXPECT_EQ(1, rowsSeenByOthers());
}

TEST_F(ConnectionTest, FailedStatementKeepsItsTextAndReportsTheDiagnostic) {
  short rc = 0;
  VEKORXDatabaseDescrCS descr(rc, 0, "TESTDB");
  ASSERT_EQ(1, descr.DbConnect());
  // A failed statement leaves its text with the caller, so a unique_ptr may hold it here. With a
  // statement that succeeds, the text would be freed twice.
  std::unique_ptr<char[]> bad(vekNewStr("INSERT INTO S.NOSUCH VALUES (1)"));
  EXPECT_EQ(0, descr.executeStmt(bad.get())); // the text stays with the caller
  EXPECT_EQ(2303, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(-2, VEKMsg::getLastErrorType());
  EXPECT_STREQ("INSERT INTO S.NOSUCH VALUES (1)", bad.get());
  EXPECT_EQ(0, descr.executeStmt(nullptr));
  EXPECT_EQ(1, descr.DbTerminate());
}

TEST_F(ConnectionTest, SqlErrorResultsMapToMessages) {
  struct Case {
    // The result of fetching the diagnostic, not of the statement that failed. SQL_SUCCESS
    // therefore means that a state was obtained, and the state then decides: a full five-character
    // state of class 01 is a warning (1), others are errors (-2), and the cut-off "01S0" counts as
    // an error.
    SQLRETURN rc;
    const char* state;
    short result;
    long number; // 0: nothing raised
  } cases[] = {
      {SQL_SUCCESS, "01004", 1, 2303},         {SQL_SUCCESS, "01S01", 1, 2303},
      {SQL_SUCCESS, "01S0", -2, 2303},         {SQL_SUCCESS, "42704", -2, 2303},
      {SQL_SUCCESS, "HY001", -2, 1003}, // the database ran out of memory: said as any failed allocation
      {SQL_NO_DATA_FOUND, "", -2, 1282},       {SQL_INVALID_HANDLE, "", -2, 1281},
      {SQL_ERROR, "", -2, 1283},               {SQL_SUCCESS_WITH_INFO, "01004", 0, 0},
      {SQL_NEED_DATA, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rc) + " " + c.state);
    VEKMsg::resetMessage();
    // Results that raise nothing must leave this number as it was.
    long before = VEKMsg::getLastMessageNumber();
    EXPECT_EQ(c.result, VEKORXDatabaseDescrCS::reportSqlError(c.rc, c.state, "diagnostic text"));
    if (c.number != 0) {
      EXPECT_EQ(c.number, VEKMsg::getLastMessageNumber());
      EXPECT_EQ(c.result, VEKMsg::getLastErrorType());
      EXPECT_EQ(VEK_COMP_DACC, VEKMsg::getLastComponent());
    } else {
      EXPECT_EQ(before, VEKMsg::getLastMessageNumber());
    }
    if (c.number == 2303) {
      EXPECT_STREQ(c.state, VEKMsg::getLastMessageArg1().c_str());
      EXPECT_STREQ("diagnostic text", VEKMsg::getLastMessageArg2().c_str());
    }
  }
}

TEST_F(ConnectionTest, DiagnosticsOfTheDatabaseAreRaised) {
  short rc = 0;
  VEKORXDatabaseDescrCS descr(rc, 0, "TESTDB");
  ASSERT_EQ(1, descr.DbConnect());

  VEKMsg::resetMessage();
  EXPECT_EQ(-2, descr.getSqlErrorMsg()); // nothing pending
  EXPECT_EQ(1282, VEKMsg::getLastMessageNumber());

  // Room for five characters and the terminator. The version "08.02.0000" has ten, so the call
  // truncates it and leaves the warning 01004 pending for the next lines.
  char release[6];
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetInfo(descr.getHdbc(), SQL_DBMS_VER, release, sizeof release, &length));
  VEKMsg::resetMessage();
  char state[6] = {0};
  EXPECT_EQ(1, descr.getSqlErrorMsg(nullptr, state)); // data truncated is a warning
  EXPECT_STREQ("01004", state);
  EXPECT_EQ(2303, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, VEKMsg::getLastErrorType());

  int notAHandle = 0;
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, descr.getSqlErrorMsg(static_cast<SQLHSTMT>(&notAHandle)));
  EXPECT_EQ(1281, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, descr.DbTerminate());

  while (VEKMsg::instanceExists())
    VEKMsg::exit();
  EXPECT_EQ(-2, descr.getSqlErrorMsg()); // no message instance: the severity alone
}

TEST_F(ConnectionTest, KeptStatementsAreReusedByTextAndNeverOutliveTheConnection) {
  short rc = 0;
  VEKORXDatabaseDescrCS descr(rc, 0, "TESTDB");
  ASSERT_EQ(1, descr.DbConnect());
  short raised = -1;
  const std::string insert = "INSERT INTO S.T VALUES (?)";
  SQLHSTMT first = descr.preparedStatement(insert, raised);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0, raised);
  // Both variables are bound by address and read at SQLExecute, so they are declared outside the
  // loop and must outlive every execution.
  SQLINTEGER value = 0;
  SQLINTEGER indicator = 0;
  for (int row = 1; row <= 3; ++row) {
    SQLHSTMT kept = descr.preparedStatement(insert, raised);
    ASSERT_EQ(first, kept) << row; // the same prepared statement, its old values unbound
    value = row;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(kept, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0,
                                            &indicator));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(kept));
  }
  SQLHSTMT other = descr.preparedStatement("DELETE FROM S.T WHERE X = 2", raised);
  ASSERT_NE(nullptr, other);
  EXPECT_NE(first, other);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(other));
  ASSERT_EQ(1, descr.commit(0));
  // Rows 1, 2 and 3 went in and 2 was deleted, which leaves two rows with the sum 4.
  EXPECT_EQ(2, rowsSeenByOthers());
  EXPECT_EQ(4, count("SELECT SUM(X) FROM S.T"));

  // A statement the database refuses is neither kept nor handed out, and its reason is raised.
  VEKMsg::resetMessage();
  EXPECT_EQ(nullptr, descr.preparedStatement("INSERT INTO S.NOSUCH VALUES (?)", raised));
  EXPECT_EQ(-2, raised);
  EXPECT_EQ(2303, VEKMsg::getLastMessageNumber());

  // A discarded statement is gone; the next request prepares the text again.
  descr.discardStatement(other);
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLExecute(other));
  SQLHSTMT again = descr.preparedStatement("DELETE FROM S.T WHERE X = 2", raised);
  ASSERT_NE(nullptr, again);
  // The handle is valid and the statement runs, but the row with 2 is already gone. A dead handle
  // would answer SQL_INVALID_HANDLE instead.
  EXPECT_EQ(SQL_NO_DATA, SQLExecute(again));

  // The last terminate drops every kept statement before it disconnects.
  ASSERT_EQ(1, descr.DbTerminate());
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLExecute(first));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLExecute(again));
  EXPECT_EQ(nullptr, descr.preparedStatement(insert, raised)); // closed: nothing to prepare on
  ASSERT_EQ(1, descr.DbConnect());
  SQLHSTMT reopened = descr.preparedStatement(insert, raised);
  ASSERT_NE(nullptr, reopened);
  value = 7;
  ASSERT_EQ(SQL_SUCCESS,
            SQLBindParameter(reopened, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0, &indicator));
  EXPECT_EQ(SQL_SUCCESS, SQLExecute(reopened));
  EXPECT_EQ(1, descr.DbTerminate());
  // Rows 1 and 3 from before, and 7 committed by the terminate after the reconnect.
  EXPECT_EQ(3, rowsSeenByOthers());
}

TEST_F(ConnectionTest, TheLeastRecentlyUsedKeptStatementMakesRoomForANewOne) {
  short rc = 0;
  VEKORXDatabaseDescrCS descr(rc, 0, "TESTDB");
  ASSERT_EQ(1, descr.DbConnect());
  short raised = 0;
  // Statements are kept by their exact text, so each number gives an entry of its own.
  const auto text = [](int i) { return "DELETE FROM S.T WHERE X = " + std::to_string(i); };
  SQLHSTMT oldest = descr.preparedStatement(text(0), raised);
  SQLHSTMT used = descr.preparedStatement(text(1), raised);
  ASSERT_NE(nullptr, oldest);
  // Together with the two above this makes eight kept statements, texts 0 to 7, which is as many
  // as the connection holds.
  for (int i = 2; i < 8; ++i)
    ASSERT_NE(nullptr, descr.preparedStatement(text(i), raised));
  ASSERT_EQ(oldest, descr.preparedStatement(text(0), raised)); // now the most recently used
  ASSERT_NE(nullptr, descr.preparedStatement(text(8), raised)); // one too many: text(1) goes
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLExecute(used));
  // S.T is empty, so a statement that is still kept runs and finds no row, while the evicted one
  // is refused as an invalid handle.
  EXPECT_EQ(SQL_NO_DATA, SQLExecute(oldest));
  EXPECT_EQ(1, descr.DbTerminate());
}
