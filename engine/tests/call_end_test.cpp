// What a build leaves when it ends before its time: a build killed outright (kill -9, as an
// out-of-memory kill ends it) leaves no file of its lists on disk, and a build whose unit of work is
// refused as stale (another connection committed after it read), amid its run or when it stores its
// model, still ends its progress rows, so that it never shows as running afterwards.
#include <csignal>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/tests/test_support.h"
#include "platform/orx/connection.h"
#include "engine/tests/build_tasks.h"
#include "engine/tests/clas_fixture.h"

namespace engine_test {
namespace {

class CallEndTest : public ClasProcedureTest {
protected:
  void SetUp() override {
    ClasProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.HELD (X INTEGER)");
    library = dlopen(VEK_ENGINE_LIBRARY_DIR "/vekengine.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    setStatusHook = reinterpret_cast<void (*)(VEKMsg::StatusHook)>(dlsym(library, "vek_setStatusHook"));
    setModelWrite = reinterpret_cast<void (*)(void (*)(int), long)>(dlsym(library, "vek_setModelWrite"));
    ASSERT_TRUE(setStatusHook != nullptr && setModelWrite != nullptr) << "the engine library has no hooks";
  }
  void TearDown() override {
    if (setStatusHook != nullptr)
      setStatusHook(nullptr);
    if (setModelWrite != nullptr)
      setModelWrite(nullptr, -1);
    if (library != nullptr)
      dlclose(library);
    ClasProcedureTest::TearDown();
  }

  //! The rows of the call without phase, information and cancel request: its start and end rows.
  SQLINTEGER startAndEndRows(const std::string& callId) {
    return count(("SELECT COUNT(*) FROM U.PROGTAB WHERE KERNELPHASE IS NULL AND KERNELINFO IS NULL AND "
                  "CANCELREQUEST IS NULL AND CALLID = x'" + hexOf(callId) + "'").c_str());
  }

  //! The calls the README's query `running` lists (their call ids in hexadecimal).
  std::vector<std::string> running() {
    return rows("SELECT HEX(R.CALLID) FROM U.PROGTAB R GROUP BY R.CALLID, R.PROCNAME HAVING SUM(CASE WHEN "
                "R.KERNELPHASE IS NULL AND R.KERNELINFO IS NULL AND R.CANCELREQUEST IS NULL THEN 1 ELSE 0 END) = 1");
  }

  void* library = nullptr;
  void (*setStatusHook)(VEKMsg::StatusHook) = nullptr;
  void (*setModelWrite)(void (*)(int), long) = nullptr;
};

// ---- a build refused as stale ----------------------------------------------------------------------

// A build whose unit of work goes stale where a hook of the engine library runs, once, on the
// build's thread: a read through the build's own connection (so that its unit of work has read), then
// a commit by another connection, after which the unit can write nothing more (40001).
class StaleCallTest : public CallEndTest {
protected:
  static inline StaleCallTest* current = nullptr;
  static inline SQLHDBC building = nullptr;
  static inline SQLHDBC committer = nullptr;
  static inline bool done = false;

  static void atStatus() {
    if (!done)
      current->makeStale();
  }
  static void atModelWrite(int step) {
    if (step == 0 && !done)
      current->makeStale();
  }
  void makeStale() {
    done = true;
    EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.HELD", building), 0);
    run("INSERT INTO MINING.HELD VALUES (1)", committer);
  }
};

// Refused amid the run (its next progress row meets 40001) or when the model is written (E 2303 with
// 40001), at both levels that refuse: the call fails, says 40001, stores no model and ends its rows;
// it is not listed as running, and a cancel sent afterwards writes no request.
TEST_F(StaleCallTest, ACallRefusedAsStaleEndsItsProgressRows) {
  // Every status update has room for its row, whatever the machine's speed.
  SteppedEngineClock clock;
  ASSERT_TRUE(clock.ready());
  struct Case {
    const char* where;
    SQLUINTEGER level;
    bool atModelWrite;
    const char* message;
  } cases[] = {{"amid the run", SQL_TXN_REPEATABLE_READ, false, "E 2756"},
               {"amid the run", SQL_TXN_SERIALIZABLE, false, "E 2756"},
               {"at the model write", SQL_TXN_REPEATABLE_READ, true, "E 2303"},
               {"at the model write", SQL_TXN_SERIALIZABLE, true, "E 2303"}};
  unsigned char first = 0x30;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " at level " + std::to_string(c.level));
    const std::string callId = callIdOf(first += 0x10);
    building = connect();
    EXPECT_EQ(SQLSetConnectOption(building, SQL_TXN_ISOLATION, c.level), SQL_SUCCESS);
    // In a unit of work the caller opened, the hook's read is the unit's own (an autocommitted call's
    // first read after a commit goes to a reader of its own).
    EXPECT_EQ(SQLSetConnectOption(building, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    current = this;
    committer = connect();
    done = false;
    if (c.atModelWrite)
      setModelWrite(&atModelWrite, -1);
    else
      setStatusHook(&atStatus);
    EXPECT_EQ(buildFromLob(text(treeTask()), callIdArg(callId), "stale", building), SQL_ERROR);
    setStatusHook(nullptr);
    setModelWrite(nullptr, -1);
    EXPECT_TRUE(done);
    EXPECT_NE(other.text.find("40001"), std::string::npos) << other.text;
    EXPECT_NE(other.text.find(c.message), std::string::npos) << other.text;
    EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES WHERE ID = 'stale'"), 0);
    EXPECT_EQ(startAndEndRows(callId), 2);
    for (const std::string& id : running())
      EXPECT_NE(id, hexOf(callId));
    EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(callId)}), SQL_SUCCESS) << last.text;
    EXPECT_EQ(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL AND CALLID = x'" +
                     hexOf(callId) + "'").c_str()),
              0);
    // Run again, the call builds.
    EXPECT_EQ(buildFromLob(text(treeTask()), callIdArg(callId), "stale", building), SQL_SUCCESS) << other.text;
    EXPECT_EQ(SQLTransact(env, building, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(startAndEndRows(callId), 2);
    run("DELETE FROM MINING.TREES");
    run("DELETE FROM MINING.HELD");
  }
}

// ---- a build kept from its rows by a lock ---------------------------------------------------------

// A build whose connection waits for a locked database a short while (its busy timeout): where a
// hook of the engine library runs, once, another connection takes the database's write lock (an open
// unit of work that has written) and holds it until the build's end row, refused at once (the call
// waited its busy timeout out already), is tried again, or (let go false) to the end of the call.
class LockedCallTest : public CallEndTest {
protected:
  static inline LockedCallTest* current = nullptr;
  static inline SQLHDBC holder = nullptr;
  static inline bool taken = false;
  static inline bool letGo = true;
  static inline bool released = false;

  void SetUp() override {
    CallEndTest::SetUp();
    if (HasFatalFailure())
      return;
    setEndRowRetryHook = reinterpret_cast<void (*)(VEKMsg::StatusHook)>(dlsym(library, "vek_setEndRowRetryHook"));
    ASSERT_NE(setEndRowRetryHook, nullptr) << "the engine library has no end row hook";
  }
  void TearDown() override {
    if (setEndRowRetryHook != nullptr)
      setEndRowRetryHook(nullptr);
    unsetenv("ORX_BUSY_TIMEOUT");
    CallEndTest::TearDown();
  }

  static void atStatus() {
    if (!taken)
      current->take();
  }
  static void atModelWrite(int step) {
    if (step == 0 && !taken)
      current->take();
  }
  static void atEndRowRetry() {
    if (taken && letGo && !released) {
      released = true;
      EXPECT_EQ(SQLTransact(current->env, holder, SQL_COMMIT), SQL_SUCCESS);
    }
  }
  void take() {
    taken = true;
    run("INSERT INTO MINING.HELD VALUES (1)", holder);
  }

  void (*setEndRowRetryHook)(VEKMsg::StatusHook) = nullptr;
};

// Kept from a progress row amid the run (E 2756) or from writing its model (E 2303) by another
// connection's unit, in autocommit or in a unit of work the caller opened: the call fails, says 57033
// and stores no model. Its end row waits for the lock anew: the lock let go meanwhile, the row is
// written, the call is not listed as running and a cancel sent afterwards writes no request; held to
// the end, the row waits the whole busy timeout once more and is lost to the call, which shows as
// running with its start row alone. The process keeps that row: its next CALL on any connection (here
// the cancel's own, from another connection) or the close of a connection writes it, answering a cancel
// request written meanwhile (as by another process) as a normal end does; the cancel then writes none.
TEST_F(LockedCallTest, ACallKeptFromItsRowsByALockEndsThemOnceTheLockIsGone) {
  SteppedEngineClock clock;
  ASSERT_TRUE(clock.ready());
  setenv("ORX_BUSY_TIMEOUT", "50", 1);
  SQLHDBC building = connect();
  holder = connect();
  unsetenv("ORX_BUSY_TIMEOUT");
  EXPECT_EQ(SQLSetConnectOption(holder, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  current = this;
  struct Case {
    const char* where;
    bool atModelWrite;
    const char* message;
    bool autocommit;
    bool letGo;
    bool disconnect; // the row kept is written when the call's connection closes, else by the next CALL
  } cases[] = {{"amid the run", false, "E 2756", true, true, false},
               {"amid the run", false, "E 2756", false, true, false},
               {"at the model write", true, "E 2303", true, true, false},
               {"at the model write", true, "E 2303", false, true, false},
               {"amid the run", false, "E 2756", true, false, false},
               {"at the model write", true, "E 2303", true, false, false},
               {"amid the run", false, "E 2756", true, false, true},
               {"at the model write", true, "E 2303", true, false, true}};
  unsigned char first = 0x30;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + (c.autocommit ? " in autocommit" : " in the caller's unit") +
                 (c.letGo ? ", the lock let go" : c.disconnect ? ", the lock held, then a close" : ", the lock held"));
    const std::string callId = callIdOf(first += 0x10);
    EXPECT_EQ(SQLSetConnectOption(building, SQL_AUTOCOMMIT, c.autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
              SQL_SUCCESS);
    taken = released = false;
    letGo = c.letGo;
    if (c.atModelWrite)
      setModelWrite(&atModelWrite, -1);
    else
      setStatusHook(&atStatus);
    setEndRowRetryHook(&atEndRowRetry);
    const unsigned long before = orx::busyTimeoutsWaitedOut();
    EXPECT_EQ(buildFromLob(text(treeTask()), callIdArg(callId), "locked", building), SQL_ERROR);
    const unsigned long waits = orx::busyTimeoutsWaitedOut() - before;
    setStatusHook(nullptr);
    setModelWrite(nullptr, -1);
    setEndRowRetryHook(nullptr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(released, c.letGo);
    if (!c.letGo) {
      EXPECT_EQ(SQLTransact(env, holder, SQL_COMMIT), SQL_SUCCESS);
    }
    // One wait for the row or the model, one more for the end row where the lock stayed.
    EXPECT_EQ(waits, c.letGo ? 1u : 2u);
    EXPECT_NE(other.text.find("57033"), std::string::npos) << other.text;
    EXPECT_NE(other.text.find(c.message), std::string::npos) << other.text;
    if (!c.autocommit) {
      EXPECT_EQ(SQLTransact(env, building, SQL_COMMIT), SQL_SUCCESS);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES WHERE ID = 'locked'"), 0);
    EXPECT_EQ(startAndEndRows(callId), c.letGo ? 2 : 1);
    const auto listed = [&] {
      bool found = false;
      for (const std::string& id : running())
        found = found || id == hexOf(callId);
      return found;
    };
    EXPECT_EQ(listed(), !c.letGo);
    const std::string requests =
        "SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL AND CALLID = x'" + hexOf(callId) + "'";
    if (!c.letGo) {
      // A request written meanwhile, as another process's cancel would write it.
      run(("INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP, CANCELREQUEST) VALUES (x'" + hexOf(callId) +
           "', 'DM_cancelTask', CURRENT TIMESTAMP, 1)")
              .c_str());
      if (c.disconnect) {
        EXPECT_EQ(SQLDisconnect(building), SQL_SUCCESS);
        EXPECT_EQ(startAndEndRows(callId), 2);
        setenv("ORX_BUSY_TIMEOUT", "50", 1);
        EXPECT_EQ(SQLConnect(building, orx_test::sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
        unsetenv("ORX_BUSY_TIMEOUT");
      }
      EXPECT_EQ(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST > 0 AND CALLID = x'" + hexOf(callId) +
                       "'").c_str()),
                c.disconnect ? 0 : 1);
    }
    EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(callId)}), SQL_SUCCESS) << last.text;
    EXPECT_EQ(startAndEndRows(callId), 2);
    EXPECT_FALSE(listed());
    EXPECT_EQ(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST > 0 AND CALLID = x'" + hexOf(callId) +
                     "'").c_str()),
              0);
    // None written by the cancel: only the one planted, answered by the end row.
    EXPECT_EQ(count(requests.c_str()), c.letGo ? 0 : 1);
    run("DELETE FROM MINING.HELD");
  }
}

// Where the hook runs, a cancel request of the running call is written, from a thread of its own (the
// build's thread is inside its status update), and then, if asked, the lock is taken.
class LockedOrCancelledCallTest : public LockedCallTest {
protected:
  static inline bool cancelFirst = false;
  static inline bool lockToo = false;
  static inline std::string cancelledCall;
  static inline LockedOrCancelledCallTest* self = nullptr;

  static void atStatusCancelOrTake() {
    if (taken)
      return;
    if (cancelFirst) {
      std::thread cancel([] {
        EXPECT_EQ(self->call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(cancelledCall)}), SQL_SUCCESS)
            << self->last.text;
      });
      cancel.join();
    }
    if (lockToo)
      self->take();
    taken = true;
  }
};

// A build of each kernel kept from a progress row by another connection's lock stops at its next status
// update, as a cancelled one does, but it was not cancelled: its error log says that the database was
// locked and the row was lost, never that the run was cancelled. A build cancelled meanwhile still logs
// its kernel's cancel message and ends with it, locked or not.
TEST_F(LockedOrCancelledCallTest, ABuildKeptFromItsRowsByALockLogsNoCancel) {
  SteppedEngineClock clock;
  ASSERT_TRUE(clock.ready());
  run("CREATE TABLE MINING.CUSTOMERS (A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
  std::string customers;
  for (int i = 0; i < 120; ++i)
    customers += std::string(customers.empty() ? "" : ", ") + "('a" + std::to_string(i % 3) + "', 'b" +
                 std::to_string(i % 3) + "', " + std::to_string(100.0 * (i % 3) + 0.1 * (i % 37)) + ")";
  run(("INSERT INTO MINING.CUSTOMERS VALUES " + customers).c_str());
  run("CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
  createBaskets("('1', 'bread'), ('1', 'jam'), ('1', 'milk'), ('2', 'bread'), ('2', 'jam'), ('3', 'bread'), "
                "('3', 'milk'), ('4', 'jam'), ('4', 'milk'), ('5', 'bread'), ('5', 'jam'), ('5', 'milk')");
  run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  setenv("ORX_BUSY_TIMEOUT", "50", 1);
  SQLHDBC building = connect();
  holder = connect();
  unsetenv("ORX_BUSY_TIMEOUT");
  EXPECT_EQ(SQLSetConnectOption(holder, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  current = self = this;
  struct Build {
    const char* what;
    const char* procedure;
    std::string task;
    const char* modelTable;
    std::string cancelNumber;
  } builds[] = {{"tree", "DM_BUILDCLASMODEL", treeTask(), "MINING.TREES", "8667"},
                {"clustering", "DM_BUILDCLUSMODEL", clusTask(), "MINING.CLUSMODELS", "3180"},
                {"rules", "DM_BUILDRULEMODEL", ruleTask(), "MINING.RULEMODELS", "8114"}};
  struct Case {
    const char* what;
    bool cancel;
    bool lock;
  } cases[] = {{"kept from a row by a lock", false, true},
               {"cancelled", true, false},
               {"cancelled, then kept from a row by a lock", true, true}};
  const char* const cancelMessages[] = {" 8667:", " 3180:", " 8114:", " 8115:"};
  unsigned char first = 0x30;
  for (const Build& b : builds)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(b.what) + " " + c.what);
      const std::string callId = callIdOf(first += 0x10);
      const std::string log = dir + "/errors" + std::to_string(first) + ".log";
      setenv("VEK_MX_ERRORFILE", log.c_str(), 1);
      taken = released = false;
      letGo = true;
      cancelFirst = c.cancel;
      lockToo = c.lock;
      cancelledCall = callId;
      setStatusHook(&atStatusCancelOrTake);
      setEndRowRetryHook(&atEndRowRetry);
      const SQLRETURN rc = call(b.procedure, {text(b.task), callIdArg(callId), text(b.modelTable), text("MODEL"),
                                              text("ID"), text("m")}, building);
      setStatusHook(nullptr);
      setEndRowRetryHook(nullptr);
      unsetenv("VEK_MX_ERRORFILE");
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_TRUE(taken);
      EXPECT_EQ(released, c.lock);
      const std::string logged = readFile(log);
      if (c.cancel) {
        EXPECT_NE(other.text.find(" " + b.cancelNumber), std::string::npos) << other.text;
        EXPECT_EQ(countOccurrences(logged, "E " + b.cancelNumber + ":"), 1) << logged;
      } else {
        EXPECT_NE(other.text.find("57033"), std::string::npos) << other.text;
        EXPECT_NE(other.text.find("E 2756"), std::string::npos) << other.text;
        EXPECT_NE(logged.find("(SQLSTATE 57033)"), std::string::npos) << logged;
        EXPECT_EQ(countOccurrences(logged, "E 2756: "), 1) << logged;
        for (const char* cancel : cancelMessages)
          EXPECT_EQ(logged.find(cancel), std::string::npos) << logged;
      }
      EXPECT_EQ(count(("SELECT COUNT(*) FROM " + std::string(b.modelTable) + " WHERE ID = 'm'").c_str()), 0);
      EXPECT_EQ(startAndEndRows(callId), 2);
      run("DELETE FROM MINING.HELD");
    }
}

// ---- a build killed outright -----------------------------------------------------------------------

// In the killed process: once it holds files open in the directory, the build waits there for good.
TempDir* cvListDirectory = nullptr;
void holdWithListsOpen() {
  if (cvListDirectory != nullptr && !cvListDirectory->openFiles().empty())
    for (;;)
      pause();
}

// A tree build on lists on disk, in a process of its own whose temporary directory is a fresh one,
// killed with SIGKILL once it holds its list files open: nothing is left in the directory. Its start
// row stays without an end row, and names the process, which is gone: a cancel writes no request.
TEST_F(CallEndTest, AKilledBuildOnDiskListsLeavesNoListFile) {
  TempDir lists("killedlists");
  ASSERT_FALSE(lists.path.empty());
  const std::string callId = callIdOf(0xA0);
  std::string task = treeTask();
  task.replace(task.find("<MiningSettings>"), 16, "<MiningSettings powerOptions=\"-onDisk\">");
  const std::string statement = "CALL VEKMX.DM_BUILDCLASMODEL('" + task + "', x'" + hexOf(callId) +
                                "', 'MINING.TREES', 'MODEL', 'ID', 'killed')";
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    setenv("TMPDIR", lists.path.c_str(), 1);
    setenv("VEK_MX_ERRORFILE", "NONE", 1);
    cvListDirectory = &lists;
    setStatusHook(&holdWithListsOpen);
    SQLHENV env = nullptr;
    SQLHDBC c = nullptr;
    SQLHSTMT stmt = nullptr;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &c);
    if (SQLConnect(c, orx_test::sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0) != SQL_SUCCESS ||
        SQLAllocStmt(c, &stmt) != SQL_SUCCESS)
      _exit(10);
    SQLExecDirect(stmt, orx_test::sql(statement.c_str()), SQL_NTS);
    _exit(11); // the build ended without holding a list file open
  }
  // Until the build holds its lists open; the bound only keeps a build that never gets there from
  // holding the test for good.
  bool open = false, ended = false;
  int status = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!open && !ended && std::chrono::steady_clock::now() < giveUp) {
    ended = waitpid(child, &status, WNOHANG) == child;
    open = !ended && !lists.openFiles(child).empty();
    if (!open && !ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  ASSERT_TRUE(open) << "the build never held a list file open, exit code "
                    << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(lists.files().empty());
  // The killed call's start row stands alone and names its process.
  EXPECT_EQ(startAndEndRows(callId), 1);
  const std::vector<std::string> start =
      rows("SELECT MESSAGE FROM U.PROGTAB WHERE KERNELPHASE IS NULL AND CALLID = x'" + hexOf(callId) + "'");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].rfind("Running in process " + std::to_string(child) + " started ", 0), 0u) << start[0];
  EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(callId)}), SQL_SUCCESS) << last.text;
  EXPECT_EQ(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL AND CALLID = x'" + hexOf(callId) +
                   "'").c_str()),
            0);
}

} // namespace
} // namespace engine_test
