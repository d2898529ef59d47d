// Environments, connections, units of work, SQLGetInfo and handle checking of the call-level interface.
#include "platform/orx/connection.h"
#include "platform/orx/tests/cli_fixture.h"
#include "common/tests/thread_wait.h"

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace orx_test;

namespace {

std::string info(SQLHDBC dbc, SQLUSMALLINT type, SQLSMALLINT bufferLength = 129, SQLRETURN expected = SQL_SUCCESS) {
  char buffer[256] = {0};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLGetInfo(dbc, type, buffer, bufferLength, &length), expected);
  return buffer;
}

} // namespace

TEST_F(CliTest, DatabaseNamesResolveAndMissingFilesAreNotCreated) {
  SQLHDBC c = nullptr;
  ASSERT_EQ(SQLAllocConnect(env, &c), SQL_SUCCESS);
  EXPECT_EQ(SQLConnect(c, sql("NOSUCHDB"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, c, nullptr).state, "08001");
  EXPECT_NE(access((dir + "/NOSUCHDB.db").c_str(), F_OK), 0);

  std::string path = dir + "/TESTDB.db"; // a name with '/' is a path
  EXPECT_EQ(SQLConnect(c, sql(path.c_str()), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(SQLConnect(c, sql(path.c_str()), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, c, nullptr).state, "08002");
  EXPECT_EQ(SQLFreeConnect(c), SQL_ERROR); // still connected
  EXPECT_EQ(SQLDisconnect(c), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeConnect(c), SQL_SUCCESS);

  char message[256];
  EXPECT_EQ(orxCreateDatabase("TESTDB", message, sizeof message), -1); // never reinitialised
  EXPECT_NE(std::string(message).find("TESTDB"), std::string::npos);
  EXPECT_EQ(orxCreateDatabase(nullptr, message, sizeof message), -1);
}

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// A file that holds no ORX catalog is refused and left exactly as it was: no catalog written, no
// journal mode changed, no WAL or shared-memory file left beside it.
TEST_F(CliTest, FilesThatAreNoOrxDatabaseAreRefusedUntouched) {
  std::string foreign = dir + "/other.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::string walFile = dir + "/other-wal.sqlite";
  ASSERT_EQ(sqlite3_open(walFile.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE T (A INTEGER)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::string empty = dir + "/empty.db";
  std::ofstream(empty).close();
  std::string text = dir + "/notes.db";
  std::ofstream(text) << "not a database at all\n";
  for (const std::string& path : {foreign, walFile, empty, text}) {
    std::string before = fileBytes(path);
    SQLHDBC c = nullptr;
    ASSERT_EQ(SQLAllocConnect(env, &c), SQL_SUCCESS);
    EXPECT_EQ(SQLConnect(c, sql(path.c_str()), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR) << path;
    EXPECT_EQ(firstDiag(nullptr, c, nullptr).state, "08001") << path;
    EXPECT_EQ(SQLFreeConnect(c), SQL_SUCCESS);
    EXPECT_EQ(fileBytes(path), before) << path;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_NE(access((path + suffix).c_str(), F_OK), 0) << path << suffix;
  }
}

TEST_F(CliTest, GetInfoReportsEditionReleaseAndUser) {
  EXPECT_EQ(info(dbc, SQL_DBMS_NAME, 18), "ORX/LINUX");
  EXPECT_EQ(info(dbc, SQL_DBMS_VER, 11), "08.02.0000");
  std::string user = info(dbc, SQL_USER_NAME, 31);
  EXPECT_FALSE(user.empty());
  for (char ch : user)
    EXPECT_FALSE(std::islower(static_cast<unsigned char>(ch))) << user;
  EXPECT_EQ(info(connect("alice"), SQL_USER_NAME), "ALICE");

  setenv("ORX_DBMS_NAME", "ORX/PARTITN", 1);
  setenv("ORX_DBMS_RELEASE", "02.01.0000", 1);
  SQLHDBC other = connect();
  unsetenv("ORX_DBMS_NAME");
  unsetenv("ORX_DBMS_RELEASE");
  EXPECT_EQ(info(other, SQL_DBMS_NAME, 18), "ORX/PARTITN");
  EXPECT_EQ(info(other, SQL_DBMS_VER, 255), "02.01.0000");
  EXPECT_EQ(info(dbc, SQL_DBMS_NAME, 18), "ORX/LINUX"); // read at connect time, per connection

  EXPECT_EQ(info(dbc, SQL_DBMS_VER, 6, SQL_SUCCESS_WITH_INFO), "08.02");
  EXPECT_EQ(firstDiag(nullptr, dbc, nullptr).state, "01004");
  char buffer[8];
  EXPECT_EQ(SQLGetInfo(dbc, 999, buffer, sizeof buffer, nullptr), SQL_ERROR);
}

TEST_F(CliTest, InvalidHandlesAreRefused) {
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
  int local = 0;
  void* const bogus[] = {nullptr, &local, stmt /* freed */, env /* wrong kind */};
  SQLINTEGER value = 0;
  for (void* h : bogus) {
    EXPECT_EQ(SQLExecDirect(h, sql("VALUES 1"), SQL_NTS), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFetch(h), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &value, 4, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeStmt(h, SQL_DROP), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLError(nullptr, nullptr, h, nullptr, nullptr, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLConnect(h, sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLTransact(nullptr, h, SQL_COMMIT), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
  }
  EXPECT_EQ(SQLAllocHandle(7, env, reinterpret_cast<SQLHANDLE*>(&stmt)), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, env), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeEnv(env), SQL_ERROR); // connections are still allocated
}

TEST_F(CliTest, ManualCommitUnitsOfWork) {
  run("CREATE TABLE T (A INTEGER)");
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_CURSOR_HOLD, SQL_CURSOR_HOLD_OFF), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  SQLHDBC other = connect();
  run("INSERT INTO T VALUES (1)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM T", other), 0); // not yet committed
  EXPECT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
  run("INSERT INTO T VALUES (2)");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T", other), 1);

  ASSERT_EQ(SQLSetConnectAttr(other, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_NTS),
            SQL_SUCCESS);
  run("INSERT INTO T VALUES (3)", other);
  EXPECT_EQ(SQLDisconnect(other), SQL_SUCCESS); // uncommitted work ends with the connection
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);

  // The option outlives the connection and may be set before one: a connect takes it up, so a rollback
  // after it still undoes the work (a handle set to manual commit before connecting autocommitted).
  ASSERT_EQ(SQLConnect(other, sql("TESTDB"), SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS), SQL_SUCCESS);
  run("INSERT INTO T VALUES (3)", other);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, other, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
  SQLHDBC early = nullptr;
  ASSERT_EQ(SQLAllocConnect(env, &early), SQL_SUCCESS);
  extra.push_back(early);
  ASSERT_EQ(SQLSetConnectAttr(early, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLConnect(early, sql("TESTDB"), SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS), SQL_SUCCESS);
  run("INSERT INTO T VALUES (3)", early);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T", other), 1); // not yet committed
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, early, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1);
  EXPECT_EQ(SQLDisconnect(early), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectOption(early, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS); // before the connect too
  ASSERT_EQ(SQLConnect(early, sql("TESTDB"), SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS), SQL_SUCCESS);
  run("INSERT INTO T VALUES (5)", early);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, early, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE A = 5", early), 1); // committed by itself
  run("DELETE FROM T WHERE A = 5", early);

  run("INSERT INTO T VALUES (4)");
  EXPECT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS); // commits
  EXPECT_EQ(SQLTransact(env, nullptr, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2);
  EXPECT_EQ(SQLSetConnectOption(dbc, 4711, 0), SQL_ERROR);
  EXPECT_EQ(SQLTransact(env, dbc, 7), SQL_ERROR);
}

TEST_F(CliTest, ServerConnectionSharesTheCallersUnitOfWork) {
  SQLHDBC routine = nullptr;
  ASSERT_EQ(SQLAllocConnect(env, &routine), SQL_SUCCESS);
  EXPECT_EQ(SQLConnect(routine, nullptr, SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS), SQL_ERROR); // no call active
  EXPECT_EQ(firstDiag(nullptr, routine, nullptr).state, "08001");

  run("CREATE TABLE T (A INTEGER)");
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  run("INSERT INTO T VALUES (1)");
  orxSetServerConnection(dbc);
  ASSERT_EQ(SQLConnect(routine, nullptr, SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T", routine), 1); // sees the caller's uncommitted row
  run("INSERT INTO T VALUES (2)", routine);
  EXPECT_EQ(SQLDisconnect(routine), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeConnect(routine), SQL_SUCCESS);
  orxClearServerConnection();
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2);
  EXPECT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS); // one unit of work: both rows go
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
}

// One connection holds a long read cursor and commits progress rows while another inserts and commits
// into the same table: both succeed and each sees the other's committed rows.
TEST_F(CliTest, TwoConnectionsInTwoThreads) {
  run("CREATE TABLE P (WHO INTEGER, N INTEGER)");
  run("CREATE TABLE D (X INTEGER)");
  for (int i = 0; i < 200; ++i)
    run(("INSERT INTO D VALUES (" + std::to_string(i) + ")").c_str());
  SQLHDBC writer = connect();
  std::atomic<int> readerRows{0};
  std::atomic<bool> readerFailed{false}, writerFailed{false};

  std::thread reader([&] {
    SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
    SQLHSTMT cursor = nullptr, insert = nullptr;
    SQLAllocStmt(dbc, &cursor);
    SQLAllocStmt(dbc, &insert);
    SQLSetStmtOption(cursor, SQL_CURSOR_HOLD, SQL_CURSOR_HOLD_ON);
    SQLINTEGER x = 0, ind = 0, n = 0;
    if (SQLExecDirect(cursor, sql("SELECT X FROM D ORDER BY X FOR FETCH ONLY"), SQL_NTS) != SQL_SUCCESS)
      readerFailed = true;
    SQLBindCol(cursor, 1, SQL_C_LONG, &x, 4, &ind);
    SQLPrepare(insert, sql("INSERT INTO P (WHO, N) VALUES (1, ?)"), SQL_NTS);
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &n, 0, nullptr);
    SQLRETURN rc;
    while ((rc = SQLFetch(cursor)) == SQL_SUCCESS) {
      if (x != readerRows)
        readerFailed = true;
      ++readerRows;
      if (x % 20 == 0) {
        n = x;
        if (SQLExecute(insert) != SQL_SUCCESS || SQLTransact(env, dbc, SQL_COMMIT) != SQL_SUCCESS) {
          ADD_FAILURE() << firstDiag(nullptr, nullptr, insert).text << firstDiag(nullptr, dbc, nullptr).text;
          readerFailed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    if (rc != SQL_NO_DATA_FOUND) {
      ADD_FAILURE() << rc << firstDiag(nullptr, nullptr, cursor).text;
      readerFailed = true;
    }
    SQLFreeStmt(cursor, SQL_DROP);
    SQLFreeStmt(insert, SQL_DROP);
  });
  std::thread other([&] {
    for (int i = 0; i < 20; ++i) {
      SQLHSTMT stmt = nullptr;
      SQLAllocStmt(writer, &stmt);
      if (SQLExecDirect(stmt, sql("INSERT INTO P (WHO, N) VALUES (2, 0)"), SQL_NTS) != SQL_SUCCESS)
        writerFailed = true;
      SQLFreeStmt(stmt, SQL_DROP);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  reader.join();
  other.join();
  EXPECT_FALSE(readerFailed);
  EXPECT_FALSE(writerFailed);
  EXPECT_EQ(readerRows, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM P WHERE WHO = 2"), 20);
  EXPECT_EQ(count("SELECT COUNT(*) FROM P WHERE WHO = 1", writer), 10);
}

// A connection that opens while another holds the file exclusively (as the last connection does while it
// checkpoints and closes) waits for it like every statement does, and then opens: it never reads the
// busy file as "not an ORX database".
TEST_F(CliTest, OpeningWaitsForABusyFileInsteadOfRefusingIt) {
  SQLDisconnect(dbc);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir + "/TESTDB.db").c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(holder);
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  SQLRETURN rc = SQL_ERROR;
  Diag diag;
  std::thread opener([&] {
    tid = test_support::currentThreadId();
    rc = SQLConnect(dbc, sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0);
    diag = firstDiag(nullptr, dbc, nullptr);
    done = true;
  });
  // The lock goes once the opener sleeps waiting for it (or when it already gave up).
  test_support::waitUntilAsleep(tid, done);
  sqlite3_close_v2(holder);
  opener.join();
  EXPECT_EQ(rc, SQL_SUCCESS) << diag.state << " " << diag.text;
  run("CREATE TABLE OPENED (X INTEGER)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM OPENED"), 0);
}

namespace {

// What orxsql prints (standard output and error) for its arguments, run as a process of its own on the
// test's databases.
std::string orxsqlOutput(const std::string& arguments) {
  std::string output;
  FILE* pipe = popen((std::string(ORXSQL_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr)
    return "cannot start orxsql";
  char buffer[512];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  pclose(pipe);
  return output;
}

} // namespace

// While a process has the database open, its connections hold a shared lock on the file; a process
// closing its last connection copies the log into the file and deletes it only when it can lock the
// file alone. Opening one more connection (a build opens one for its rows of progress) must leave the
// locks of the open ones in place: else another process that opens and closes the database deletes
// the log under them, and the commits that follow are never seen outside this process.
TEST_F(CliTest, OpeningAnotherConnectionKeepsTheLogOfTheOpenOnesForOtherProcesses) {
  run("CREATE TABLE T (X INTEGER)");
  run("INSERT INTO T VALUES (1)");
  connect();
  const std::string log = dir + "/TESTDB.db-wal";
  ASSERT_EQ(access(log.c_str(), F_OK), 0);
  const std::string once = orxsqlOutput("TESTDB \"SELECT COUNT(*) FROM T\"");
  EXPECT_EQ(access(log.c_str(), F_OK), 0) << "another process deleted the log of open connections";
  run("INSERT INTO T VALUES (2)");
  const std::string twice = orxsqlOutput("TESTDB \"SELECT COUNT(*) FROM T\"");
  EXPECT_EQ(once, "1\n-\n1\n1 row(s) selected\n");
  EXPECT_EQ(twice, "1\n-\n2\n1 row(s) selected\n");
}

namespace {

// The sync level (PRAGMA synchronous) of a connection's own SQLite database.
int syncLevel(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int level = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    level = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return level;
}

// The integer in column 1 of the first row of a query on a plain SQLite connection, -1 without one.
int firstInteger(sqlite3* db, const char* query) {
  sqlite3_stmt* stmt = nullptr;
  int value = -1;
  if (sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

} // namespace

// While syncs are deferred (the rows of progress and error tables), commits are seen by other
// connections at once but are not synced each; afterwards the connection's own level is back.
TEST_F(CliTest, DeferredSyncsKeepCommitsVisibleAndRestoreTheSyncLevel) {
  // The sessions below sync as a database does unless told otherwise (the test environment turns syncs
  // off for speed); the variable is read when a session opens.
  const char* set = std::getenv("ORX_SYNCHRONOUS");
  const std::string saved = set != nullptr ? set : "";
  unsetenv("ORX_SYNCHRONOUS");
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had)
        setenv("ORX_SYNCHRONOUS", value.c_str(), 1);
    }
  } restore{set != nullptr, saved};
  run("CREATE TABLE PROGRESS (X INTEGER)");
  SQLHDBC other = connect();
  orx::SessionError error;
  std::shared_ptr<orx::Session> session = orx::Session::open(dir + "/TESTDB.db", "ME", error);
  std::shared_ptr<orx::Session> reader = orx::Session::open(dir + "/TESTDB.db", "ME", error);
  ASSERT_TRUE(session && reader) << error.message;
  ASSERT_EQ(sqlite3_exec(session->db(), "CREATE TABLE rows_of_progress (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  const int level = syncLevel(session->db());
  ASSERT_GT(level, 1);
  session->deferSync(true);
  EXPECT_EQ(syncLevel(session->db()), 1);
  ASSERT_EQ(sqlite3_exec(session->db(), "INSERT INTO rows_of_progress VALUES (1)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(firstInteger(reader->db(), "SELECT COUNT(*) FROM rows_of_progress"), 1);
  session->deferSync(false);
  EXPECT_EQ(syncLevel(session->db()), level);
  session->syncDeferred();
  // Through the call-level interface: the option is the connection's, and out of range values fail.
  EXPECT_EQ(SQLSetConnectOption(dbc, SQL_ATTR_ORX_DEFERRED_SYNC, 1), SQL_SUCCESS);
  run("INSERT INTO PROGRESS VALUES (2)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM PROGRESS", other), 1);
  EXPECT_EQ(SQLSetConnectOption(dbc, SQL_ATTR_ORX_DEFERRED_SYNC, 0), SQL_SUCCESS);
  EXPECT_EQ(SQLSetConnectOption(dbc, SQL_ATTR_ORX_DEFERRED_SYNC, 2), SQL_ERROR);
}
