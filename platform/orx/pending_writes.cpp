// The writes kept by orxKeepPendingWrite. A routine whose last row (a call's end row) met the database
// held by another unit of work for the whole busy timeout cannot wait longer: the process keeps the
// row's statements and makes them at its next chance, before the next CALL of any of its connections
// to the same database, when such a connection is closed and when the process ends normally.
#include "platform/orx/pending_writes.h"

#include "platform/orx/cli_handles.h"
#include "platform/orx/connection.h"
#include "platform/orx/orx_admin.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace orx {

namespace {

struct PendingWrite {
  std::string path;
  std::string user;
  std::string key;
  std::vector<std::string> statements;
};

std::mutex& pendingMutex() {
  static std::mutex* m = new std::mutex; // never destroyed: the handler at exit still takes it
  return *m;
}
std::vector<PendingWrite>& pending() {
  static auto* list = new std::vector<PendingWrite>;
  return *list;
}

// A run in progress on this thread: the statements it runs must not start another.
thread_local bool pendingRunInProgress = false;

// The SQLSTATE of the statement's first diagnostic, or empty.
std::string pendingStateOf(SQLHSTMT stmt) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, nullptr, 0, &length) != SQL_SUCCESS)
    return std::string();
  return std::string(reinterpret_cast<const char*>(state));
}

enum class WriteOutcome { Made, Locked, Failed };

// The statements in one unit of work on a connection of their own (in no environment), which meets a
// locked database at once.
WriteOutcome makePending(const PendingWrite& write) {
  SessionError error;
  std::shared_ptr<Session> session = Session::open(write.path, write.user, error);
  if (!session)
    return WriteOutcome::Failed;
  session->neverWaitForLocks();
  auto side = std::make_unique<Connection>(nullptr);
  side->session = std::move(session);
  side->autocommit = false;
  registerHandle(side.get());
  WriteOutcome outcome = WriteOutcome::Made;
  for (const std::string& text : write.statements) {
    SQLHSTMT stmt = nullptr;
    if (SQLAllocStmt(side.get(), &stmt) != SQL_SUCCESS) {
      outcome = WriteOutcome::Failed;
      break;
    }
    std::string statement = text;
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(&statement[0]), SQL_NTS);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA) {
      const std::string state = pendingStateOf(stmt);
      outcome = state == "57033" || state == "40001" || state == "HY001" ? WriteOutcome::Locked : WriteOutcome::Failed;
    }
    SQLFreeStmt(stmt, SQL_DROP);
    if (outcome != WriteOutcome::Made)
      break;
  }
  if (outcome == WriteOutcome::Made && SQLTransact(SQL_NULL_HENV, side.get(), SQL_COMMIT) != SQL_SUCCESS)
    outcome = WriteOutcome::Locked;
  if (outcome != WriteOutcome::Made)
    SQLTransact(SQL_NULL_HENV, side.get(), SQL_ROLLBACK);
  while (!side->statements.empty())
    dropStatement(*side->statements.begin());
  side->session.reset();
  unregisterHandle(side.get());
  return outcome;
}

// Runs the writes whose path matches (all of them for a null path); keeps those met by a lock.
void runMatching(const std::string* path) {
  if (pendingRunInProgress)
    return;
  std::vector<PendingWrite> due;
  {
    std::lock_guard<std::mutex> lock(pendingMutex());
    std::vector<PendingWrite>& list = pending();
    for (auto it = list.begin(); it != list.end();) {
      if (path == nullptr || it->path == *path) {
        due.push_back(std::move(*it));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (due.empty())
    return;
  // The flag is cleared however the run ends, or this thread would never run a kept write again.
  struct RunFlag {
    RunFlag() { pendingRunInProgress = true; }
    ~RunFlag() { pendingRunInProgress = false; }
  };
  std::vector<PendingWrite> kept;
  {
    RunFlag running;
    for (PendingWrite& write : due)
      if (makePending(write) == WriteOutcome::Locked)
        kept.push_back(std::move(write));
  }
  if (kept.empty())
    return;
  std::lock_guard<std::mutex> lock(pendingMutex());
  std::vector<PendingWrite>& list = pending();
  for (PendingWrite& write : kept) {
    // A newer write kept under the same key meanwhile replaces this one.
    bool newer = false;
    for (const PendingWrite& other : list)
      newer = newer || (other.path == write.path && other.key == write.key);
    if (!newer)
      list.push_back(std::move(write));
  }
}

void runAllAtExit() {
  try {
    runMatching(nullptr);
  } catch (...) {
  }
}

} // namespace

void runPendingWrites(const std::string& path) {
  try {
    {
      std::lock_guard<std::mutex> lock(pendingMutex());
      if (pending().empty())
        return;
    }
    runMatching(&path);
  } catch (...) {
  }
}

} // namespace orx

extern "C" int orxKeepPendingWrite(SQLHDBC hdbc, const char* key, const char* const* statements, int count) {
  using namespace orx;
  try {
    Connection* dbc = findConnection(hdbc);
    if (dbc == nullptr || !dbc->session || key == nullptr || count < 0 || (count > 0 && statements == nullptr))
      return -1;
    PendingWrite write{dbc->session->path(), dbc->session->user(), key, {}};
    for (int i = 0; i < count; ++i) {
      if (statements[i] == nullptr)
        return -1;
      write.statements.emplace_back(statements[i]);
    }
    static std::once_flag atExit;
    std::lock_guard<std::mutex> lock(pendingMutex());
    std::vector<PendingWrite>& list = pending();
    for (auto it = list.begin(); it != list.end();)
      it = it->path == write.path && it->key == write.key ? list.erase(it) : it + 1;
    if (count > 0) {
      // Registered after the handle registry and the sessions' state were made: run before they go.
      std::call_once(atExit, [] { std::atexit(runAllAtExit); });
      list.push_back(std::move(write));
    }
    return 0;
  } catch (...) {
    return -1;
  }
}
