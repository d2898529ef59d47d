// Stored procedures called at the same time on two connections of one process: each call keeps its own
// model row, progress rows and SQLSTATE, whatever the other one does meanwhile; two calls storing the
// same new model id leave one row; a call kept waiting by another connection's write says why.
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <future>
#include <mutex>

#include "platform/orx/connection.h"

#include "common/tests/thread_wait.h"
#include "engine/tests/build_tasks.h"
#include "engine/tests/clas_fixture.h"

namespace engine_test {
namespace {

// Another connection's write lock taken and let go amid a build, at the build's status updates (the
// engine library's status hook): the first update waits until the test holds the lock; once one of the
// build's writes has waited out the busy timeout, its next update waits until the test has let the
// lock go, so that the rest of the build (its model write among it) finds the database free, however
// fast the machine runs it.
class LockAmidBuild {
public:
  enum Stage { kStarting, kAtFirstUpdate, kLocked, kAfterTimeout, kReleased };
  using HookSetter = void (*)(VEKMsg::StatusHook);

  LockAmidBuild() {
    engine = dlopen(VEK_ENGINE_LIBRARY_DIR "/vekengine.so", RTLD_NOW | RTLD_LOCAL);
    setHook = engine ? reinterpret_cast<HookSetter>(dlsym(engine, "vek_setStatusHook")) : nullptr;
    std::lock_guard<std::mutex> lock(cvMutex);
    cvStage = kStarting;
    cvDone = false;
    cvUpdatesAfterRelease = 0;
    if (setHook != nullptr)
      setHook(&reached);
  }
  ~LockAmidBuild() {
    moveTo(kReleased);
    if (setHook != nullptr)
      setHook(nullptr);
    if (engine != nullptr)
      dlclose(engine);
  }
  LockAmidBuild(const LockAmidBuild&) = delete;
  LockAmidBuild& operator=(const LockAmidBuild&) = delete;

  bool ready() const { return setHook != nullptr; }
  //! True once the build waits at stage; false when it ended first.
  bool waitFor(Stage stage) {
    std::unique_lock<std::mutex> lock(cvMutex);
    cvChanged.wait(lock, [&] { return cvStage == stage || cvDone; });
    return cvStage == stage;
  }
  //! Lets the build go on at stage (kLocked: the lock is held from now on; kReleased: it is gone).
  void moveTo(Stage stage) {
    std::lock_guard<std::mutex> lock(cvMutex);
    if (stage == kLocked)
      cvTimeouts = orx::busyTimeoutsWaitedOut();
    cvStage = stage;
    cvChanged.notify_all();
  }
  //! The status updates the build made after the lock was let go (kReleased).
  int updatesAfterRelease() {
    std::lock_guard<std::mutex> lock(cvMutex);
    return cvUpdatesAfterRelease;
  }
  //! The build ended.
  void done() {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvDone = true;
    cvChanged.notify_all();
  }

private:
  static void reached() {
    std::unique_lock<std::mutex> lock(cvMutex);
    if (cvStage == kStarting) {
      cvStage = kAtFirstUpdate;
      cvChanged.notify_all();
      cvChanged.wait(lock, [] { return cvStage != kAtFirstUpdate; });
    } else if (cvStage == kLocked && orx::busyTimeoutsWaitedOut() != cvTimeouts) {
      cvStage = kAfterTimeout;
      cvChanged.notify_all();
      cvChanged.wait(lock, [] { return cvStage != kAfterTimeout; });
    } else if (cvStage == kReleased) {
      ++cvUpdatesAfterRelease;
    }
  }

  void* engine = nullptr;
  HookSetter setHook = nullptr;
  static inline std::mutex cvMutex;
  static inline std::condition_variable cvChanged;
  static inline Stage cvStage = kStarting;
  static inline bool cvDone = false;
  static inline unsigned long cvTimeouts = 0;
  static inline int cvUpdatesAfterRelease = 0;
};

class ConcurrentProcedureTest : public ClasProcedureTest {
protected:
  //! The number of rows of MINING.TREES with the id that hold a model, seen from connection c.
  SQLINTEGER modelRows(const std::string& id, SQLHDBC c = nullptr, const std::string& table = "MINING.TREES") {
    return count(("SELECT COUNT(*) FROM " + table + " WHERE LENGTH(MODEL) > 0 AND ID = '" + id + "'").c_str(), c);
  }

  //! A connection whose open unit of work has written, so that it holds the database's write lock until
  //! it commits.
  SQLHDBC lockHolder() {
    SQLHDBC holder = connect();
    EXPECT_EQ(SQLSetConnectOption(holder, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    run("INSERT INTO MINING.HELD VALUES (1)", holder);
    return holder;
  }

  void SetUp() override {
    ClasProcedureTest::SetUp();
    if (!HasFatalFailure())
      run("CREATE TABLE MINING.HELD (X INTEGER)");
  }
};

// Two builds into the same new id, on two connections, both kept at their first write by a third
// connection's open unit until they wait for it: one row for the id, with or without a key on ID, and
// both calls succeed.
TEST_F(ConcurrentProcedureTest, TwoBuildsIntoTheSameNewIdLeaveOneRow) {
  run("CREATE TABLE MINING.KEYED (ID VARCHAR(40) NOT NULL PRIMARY KEY, MODEL VEKMX.DM_CLASMODEL)");
  SQLHDBC second = connect();
  for (const char* table : {"MINING.TREES", "MINING.KEYED"}) {
    SCOPED_TRACE(table);
    SQLHDBC holder = lockHolder();
    SQLHDBC on[2] = {dbc, second};
    SQLRETURN built[2] = {SQL_ERROR, SQL_ERROR};
    test_support::contendThenRelease(
        2,
        [&](int i) {
          built[i] = call("DM_BUILDCLASMODEL", withTarget({text(treeTask()), kNull}, target("same", table)), on[i]);
        },
        [&] { EXPECT_EQ(SQLTransact(env, holder, SQL_COMMIT), SQL_SUCCESS); });
    EXPECT_EQ(built[0], SQL_SUCCESS) << last.state << " " << last.text;
    EXPECT_EQ(built[1], SQL_SUCCESS) << other.state << " " << other.text;
    EXPECT_EQ(count((std::string("SELECT COUNT(*) FROM ") + table).c_str()), 1);
    EXPECT_EQ(modelRows("same", nullptr, table), 1);
  }
}

// A build that finds the database locked by another connection's write unit for longer than a
// statement waits ends with a message that names the cause within the 70 characters a caller gets,
// whichever of its steps met the lock first (with a call id it clears its old error rows first).
TEST_F(ConcurrentProcedureTest, ACallEndedByALockedDatabaseSaysSo) {
  for (const CallArg& callId : {callIdArg(callIdOf(0x60)), kNull}) {
    SCOPED_TRACE(callId.value ? "call id" : "no call id");
    SQLHDBC holder = lockHolder();
    // The lock is held until the call has ended: the call's outcome does not depend on timing.
    EXPECT_EQ(buildFromLob(text(treeTask()), callId, "waiting"), SQL_ERROR);
    EXPECT_EQ(SQLTransact(env, holder, SQL_ROLLBACK), SQL_SUCCESS);
    const std::string shown = last.text.substr(0, 70);
    EXPECT_NE(shown.find("57033"), std::string::npos) << last.state << " " << last.text;
    EXPECT_NE(shown.find("locked"), std::string::npos) << last.state << " " << last.text;
    EXPECT_EQ(modelRows("waiting"), 0);
  }
}

// A CALL kept from writing by another connection's open write unit waits out the busy timeout (set
// short here, as the connections open) once: its later steps meet the lock at once, and the call ends
// with the lock named, with a call id (whose old rows it clears first) or without.
TEST_F(ConcurrentProcedureTest, ABlockedCallWaitsOneBusyTimeoutInAll) {
  setenv("ORX_BUSY_TIMEOUT", "100", 1);
  SQLHDBC caller = connect();
  for (const CallArg& callId : {callIdArg(callIdOf(0x61)), kNull}) {
    SCOPED_TRACE(callId.value ? "call id" : "no call id");
    SQLHDBC holder = lockHolder();
    const unsigned long before = orx::busyTimeoutsWaitedOut();
    EXPECT_EQ(buildFromLob(text(treeTask()), callId, "blocked", caller), SQL_ERROR);
    EXPECT_EQ(orx::busyTimeoutsWaitedOut() - before, 1u) << other.state << " " << other.text;
    EXPECT_NE(other.text.substr(0, 70).find("57033"), std::string::npos) << other.state << " " << other.text;
    EXPECT_EQ(SQLTransact(env, holder, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(modelRows("blocked"), 0);
  }
  unsetenv("ORX_BUSY_TIMEOUT");
}

// Another connection holds the database past the busy timeout (short here) while a build writes one
// of its progress or error rows (a rule build's: the row that says how many baskets its first read
// read), and lets it go before the build writes its model: a build that then ended as a success would
// report a call whose progress table has no end row or whose error table lacks a message it raised.
// It fails instead, naming the lock and the lost row, and stores no model; its error table, free
// again, holds that failure. Its result would be thrown away: it stops at the status update after the
// loss (where the lock is let go) and makes none after it.
TEST_F(ConcurrentProcedureTest, ABuildThatLostARowOfItsTablesFails) {
  run((std::string("CREATE TABLE U.ERRTAB (") + kErrorColumns + ")").c_str());
  createBaskets("('1', 'bread'), ('1', 'jam'), ('2', 'bread'), ('2', 'milk'), ('3', 'jam')");
  run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  const struct {
    bool rules;
    const char* control;
    const char* lostIn; // the table of the first row lost, when the call has an error table to say so
    const char* orLostIn; // where the pacing of the progress rows decides which write meets the lock first
  } cases[] = {
      {false, "<TaskControl progressTable=\"U.PROGTAB\"/>", nullptr, nullptr},
      {false, "<TaskControl errorTable=\"U.ERRTAB\"/>", "U.ERRTAB", nullptr},
      {false, "<TaskControl errorTable=\"U.ERRTAB\" progressTable=\"U.PROGTAB\"/>", "U.PROGTAB", nullptr},
      {true, "<TaskControl errorTable=\"U.ERRTAB\"/>", "U.ERRTAB", nullptr},
      {true, "<TaskControl errorTable=\"U.ERRTAB\" progressTable=\"U.PROGTAB\"/>", "U.PROGTAB", "U.ERRTAB"},
  };
  setenv("ORX_BUSY_TIMEOUT", "100", 1);
  SQLHDBC building = connect();
  unsetenv("ORX_BUSY_TIMEOUT");
  unsigned char first = 0x70;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rules ? "rules " : "tree ") + c.control);
    std::string task = c.rules ? ruleTask() : treeTask();
    const std::string progress = "<TaskControl progressTable=\"U.PROGTAB\"/>";
    task.replace(task.find(progress), progress.size(), c.control);
    const std::string models = c.rules ? "MINING.RULEMODELS" : "MINING.TREES";
    const std::string callId = callIdOf(first++);
    LockAmidBuild gate;
    ASSERT_TRUE(gate.ready()) << "the engine library has no status hook: " << dlerror();
    std::future<SQLRETURN> built = std::async(std::launch::async, [&] {
      const SQLRETURN rc = call(c.rules ? "DM_BUILDRULEMODEL" : "DM_BUILDCLASMODEL",
                                withTarget({text(task), callIdArg(callId)}, target("lost", models)), building);
      gate.done();
      return rc;
    });
    ASSERT_TRUE(gate.waitFor(LockAmidBuild::kAtFirstUpdate));
    SQLHDBC holder = lockHolder();
    gate.moveTo(LockAmidBuild::kLocked);
    EXPECT_TRUE(gate.waitFor(LockAmidBuild::kAfterTimeout)) << "the build met no lock before it ended";
    EXPECT_EQ(SQLTransact(env, holder, SQL_ROLLBACK), SQL_SUCCESS);
    gate.moveTo(LockAmidBuild::kReleased);
    EXPECT_EQ(built.get(), SQL_ERROR) << other.state << " " << other.text;
    EXPECT_NE(other.text.find("57033 database is locked: E 2756"), std::string::npos) << other.text;
    EXPECT_EQ(modelRows("lost", nullptr, models), 0);
    EXPECT_EQ(gate.updatesAfterRelease(), 0) << "the build ran on after it lost a row";
    if (c.lostIn != nullptr) {
      const auto lostRow = [&](const char* table) {
        return "'E 2756: A row cannot be written into the table " + std::string(table) + ".'";
      };
      EXPECT_EQ(count(("SELECT COUNT(*) FROM U.ERRTAB WHERE EXCID = 2756 AND MESSAGE IN (" + lostRow(c.lostIn) +
                       ", " + lostRow(c.orLostIn != nullptr ? c.orLostIn : c.lostIn) + ") AND CALLID = x'" +
                       hexOf(callId) + "'")
                          .c_str()),
                1);
    }
  }
}

// A cancel request of the call is in its progress table when another connection takes the database
// past the busy timeout (short here) and the build loses a row: the request is not lost with it. The
// build stops and ends as a cancelled call, with its kernel's cancel message alone (the lock did not
// decide how it ended), and stores no model, whether it met the lock writing a row or resetting the
// request.
TEST_F(ConcurrentProcedureTest, ACancelledBuildThatLostARowEndsAsCancelled) {
  createBaskets("('1', 'bread'), ('1', 'jam'), ('2', 'bread'), ('2', 'milk'), ('3', 'jam')");
  run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  run("CREATE TABLE MINING.CUSTOMERS (A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
  std::string customers;
  for (int i = 0; i < 90; ++i)
    customers += std::string(i ? ", " : "") + "('a" + std::to_string(i % 3) + "', 'b" + std::to_string(i % 3) +
                 "', " + std::to_string(100 * (i % 3) + i % 7) + ")";
  run(("INSERT INTO MINING.CUSTOMERS VALUES " + customers).c_str());
  run("CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
  const struct {
    const char* procedure;
    std::string task;
    const char* models;
    const char* cancelMessage;
  } cases[] = {
      {"DM_BUILDCLASMODEL", treeTask(), "MINING.TREES", "E 8667"},
      {"DM_BUILDCLUSMODEL", clusTask(), "MINING.CLUSMODELS", "E 3180"},
      {"DM_BUILDRULEMODEL", ruleTask(), "MINING.RULEMODELS", "E 8114"},
  };
  setenv("ORX_BUSY_TIMEOUT", "100", 1);
  SQLHDBC building = connect();
  unsetenv("ORX_BUSY_TIMEOUT");
  unsigned char first = 0x78;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.procedure);
    const std::string callId = callIdOf(first++);
    LockAmidBuild gate;
    ASSERT_TRUE(gate.ready()) << "the engine library has no status hook: " << dlerror();
    std::future<SQLRETURN> built = std::async(std::launch::async, [&] {
      const SQLRETURN rc =
          call(c.procedure, withTarget({text(c.task), callIdArg(callId)}, target("cancelled", c.models)), building);
      gate.done();
      return rc;
    });
    ASSERT_TRUE(gate.waitFor(LockAmidBuild::kAtFirstUpdate));
    run(("CALL VEKMX.DM_CANCELTASK('U.PROGTAB', x'" + hexOf(callId) + "')").c_str());
    SQLHDBC holder = lockHolder();
    gate.moveTo(LockAmidBuild::kLocked);
    // The build stops while the lock is held or waits at its next update after the timeout.
    gate.waitFor(LockAmidBuild::kAfterTimeout);
    EXPECT_EQ(SQLTransact(env, holder, SQL_ROLLBACK), SQL_SUCCESS);
    gate.moveTo(LockAmidBuild::kReleased);
    EXPECT_EQ(built.get(), SQL_ERROR) << other.state << " " << other.text;
    EXPECT_NE(other.text.find(c.cancelMessage), std::string::npos) << other.text;
    EXPECT_EQ(other.text.find("57033"), std::string::npos) << other.text;
    EXPECT_EQ(other.text.find("E 2756"), std::string::npos) << other.text;
    EXPECT_EQ(modelRows("cancelled", nullptr, c.models), 0);
  }
}

// A unit of work at repeatable read or serializable that read before another connection committed
// cannot write on what it read: a build CALL in it fails, and its message names 40001 and what to do
// within the 70 characters a caller gets, whichever step met the refusal.
TEST_F(ConcurrentProcedureTest, ACallInAUnitThatReadAChangedStateNames40001) {
  for (SQLUINTEGER level : {SQL_TXN_REPEATABLE_READ, SQL_TXN_SERIALIZABLE}) {
    for (const CallArg& callId : {callIdArg(callIdOf(0x62)), kNull}) {
      SCOPED_TRACE(std::to_string(level) + (callId.value ? " call id" : " no call id"));
      SQLHDBC unit = connect();
      EXPECT_EQ(SQLSetConnectOption(unit, SQL_TXN_ISOLATION, level), SQL_SUCCESS);
      EXPECT_EQ(SQLSetConnectOption(unit, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
      EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.HELD", unit), 0);
      run("INSERT INTO MINING.HELD VALUES (2)"); // another connection commits
      EXPECT_EQ(buildFromLob(text(treeTask()), callId, "stale", unit), SQL_ERROR);
      const std::string shown = other.text.substr(0, 70);
      EXPECT_NE(shown.find("40001 roll back and run again"), std::string::npos) << other.state << " " << other.text;
      EXPECT_EQ(SQLTransact(env, unit, SQL_ROLLBACK), SQL_SUCCESS);
      // Run again, the unit builds.
      EXPECT_EQ(buildFromLob(text(treeTask()), callId, "stale", unit), SQL_SUCCESS) << other.state << " " << other.text;
      EXPECT_EQ(SQLTransact(env, unit, SQL_COMMIT), SQL_SUCCESS);
      EXPECT_EQ(modelRows("stale"), 1);
      run("DELETE FROM MINING.HELD");
      run("DELETE FROM MINING.TREES");
    }
  }
}

TEST_F(ConcurrentProcedureTest, TwoTreeBuildsAtOnceEachWriteTheirOwnModelAndProgress) {
  SQLHDBC second = connect();
  for (int round = 0; round < 3; ++round) {
    const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
    std::future<SQLRETURN> other = std::async(std::launch::async, [&] {
      return buildFromLob(text(treeTask()), callIdArg(callIdOf(0x20)), b, second);
    });
    EXPECT_EQ(buildFromLob(text(treeTask()), callIdArg(callIdOf(0x40)), a), SQL_SUCCESS)
        << last.state << " " << last.text;
    EXPECT_EQ(other.get(), SQL_SUCCESS) << this->other.state << " " << this->other.text;
    EXPECT_EQ(modelRows(a), 1);
    EXPECT_EQ(modelRows(b, second), 1);
  }
  // Each call deleted its call id's earlier rows and wrote its own start row, kernel phases and end row
  // (the rows of the model write between them carry the call's name too, and a phase text).
  for (unsigned char first : {0x20, 0x40}) {
    const std::string rows = "SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClasModel' AND CALLID = x'" +
                             hexOf(callIdOf(first)) + "'";
    EXPECT_EQ(count((rows + " AND KERNELPHASE IS NULL AND KERNELINFO IS NULL").c_str()), 2) << "start and end row";
    EXPECT_GT(count((rows + " AND KERNELPHASEID IS NOT NULL").c_str()), 0);
  }
}

TEST_F(ConcurrentProcedureTest, AFailingCallBesideARunningBuildKeepsItsOwnMessage) {
  SQLHDBC second = connect();
  for (int round = 0; round < 3; ++round) {
    const std::string id = "t" + std::to_string(round);
    std::future<SQLRETURN> other =
        std::async(std::launch::async, [&] { return buildFromLob(text(treeTask()), kNull, id, second); });
    EXPECT_EQ(buildFromLob(text(treeTask("MINING.NOSUCH")), kNull, "lost"), SQL_ERROR);
    EXPECT_NE(last.text.find("MINING.NOSUCH"), std::string::npos) << last.text;
    EXPECT_EQ(other.get(), SQL_SUCCESS) << this->other.state << " " << this->other.text;
    EXPECT_EQ(modelRows(id, second), 1);
  }
  EXPECT_EQ(modelRows("lost"), 0);
}

} // namespace
} // namespace engine_test
