// The watch over a session's running statements (Session::setWatch) and the third connection it looks
// through (Session::watchQuery), with their entry points for the routines of a call: a long query (the
// first fetch of a sorted read) otherwise runs to its end before the routine can see anything, such as
// a request from another connection to stop.
#include "platform/orx/cli_handles.h"
#include "platform/orx/connection.h"
#include "platform/orx/dialect.h"
#include "platform/orx/orx_admin.h"

#include <memory>

namespace orx {

namespace {

// True when no statement of the connection that is running (stepped and not reset) writes: ending a
// query loses nothing, while an interrupted write takes its whole unit of work with it.
bool onlyQueriesRun(sqlite3* db) {
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt != nullptr; stmt = sqlite3_next_stmt(db, stmt))
    if (sqlite3_stmt_busy(stmt) && !sqlite3_stmt_readonly(stmt))
      return false;
  return true;
}

} // namespace

int Session::onSteps(void* argument) {
  // Called by SQLite amid a statement: nothing here may throw or use the statement's connection.
  Session* self = static_cast<Session*>(argument);
  const StatementWatch& watch = self->watch_;
  if (watch.due == nullptr || watch.due(watch.context) == 0)
    return 0;
  // Which of the two connections runs is not said: both must be running queries only.
  if (!onlyQueriesRun(self->db_) || (self->reader_ != nullptr && !onlyQueriesRun(self->reader_)))
    return 0;
  return watch.look != nullptr && watch.look(watch.context) != 0 ? 1 : 0;
}

void Session::installWatch(sqlite3* db) {
  if (db == nullptr)
    return;
  if (watch_.due != nullptr)
    sqlite3_progress_handler(db, kWatchSteps, &Session::onSteps, this);
  else
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

void Session::setWatch(const StatementWatch& watch) {
  watch_ = watch;
  installWatch(db_);
  installWatch(reader_);
}

bool Session::watchQuery(const char* query, long long& value) {
  value = 0;
  if (query == nullptr)
    return false;
  if (watcher_ == nullptr) {
    if (watcherFailed_)
      return false;
    watcher_ = openQueryOnly(path_);
    if (watcher_ == nullptr) {
      watcherFailed_ = true;
      return false;
    }
  }
  // The translation holds what the catalog said (the types that decide the arithmetic): once the
  // schema changed, by this or another connection, the query is translated again, as a prepared
  // statement is.
  long long version = -1;
  if (watchVersionStmt_ == nullptr &&
      sqlite3_prepare_v2(watcher_, "PRAGMA main.schema_version", -1, &watchVersionStmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(watchVersionStmt_);
    watchVersionStmt_ = nullptr;
  }
  if (watchVersionStmt_ != nullptr) {
    if (sqlite3_step(watchVersionStmt_) == SQLITE_ROW)
      version = sqlite3_column_int64(watchVersionStmt_, 0);
    sqlite3_reset(watchVersionStmt_);
  }
  if (watchStmt_ == nullptr || watchText_ != query || version != watchVersion_ || version < 0) {
    sqlite3_finalize(watchStmt_);
    watchStmt_ = nullptr;
    watchText_.clear();
    const Translation translation = translate(watcher_, SessionInfo{schema_}, query, -1);
    if (!translation.ok || !translation.isQuery || translation.statements.size() != 1)
      return false;
    if (sqlite3_prepare_v2(watcher_, translation.statements[0].c_str(), -1, &watchStmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(watchStmt_);
      watchStmt_ = nullptr;
      return false;
    }
    watchText_ = query;
    watchVersion_ = version;
  }
  const int rc = sqlite3_step(watchStmt_);
  if (rc == SQLITE_ROW)
    value = sqlite3_column_int64(watchStmt_, 0);
  // Reset at once: the connection keeps no snapshot between two looks, so the next sees later commits.
  sqlite3_reset(watchStmt_);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

void Session::closeWatcher() {
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  if (reader_ != nullptr)
    sqlite3_progress_handler(reader_, 0, nullptr, nullptr);
  watch_ = StatementWatch();
  sqlite3_finalize(watchStmt_);
  watchStmt_ = nullptr;
  sqlite3_finalize(watchVersionStmt_);
  watchVersionStmt_ = nullptr;
  sqlite3_close_v2(watcher_);
  watcher_ = nullptr;
}

} // namespace orx

using namespace orx;

extern "C" int orxSetStatementWatch(SQLHDBC hdbc, int (*due)(void*), int (*look)(void*), void* context) {
  Connection* dbc = findConnection(hdbc);
  if (dbc == nullptr || !dbc->session)
    return -1;
  Session& session = *dbc->session;
  // Only the connection that set a watch clears it: a routine's own connection leaves its caller's be.
  if (due == nullptr && session.watch().owner != dbc)
    return 0;
  StatementWatch watch;
  if (due != nullptr)
    watch = StatementWatch{due, look, context, dbc};
  session.setWatch(watch);
  return 0;
}

extern "C" int orxWatchQuery(SQLHDBC hdbc, const char* query, long long* value) {
  Connection* dbc = findConnection(hdbc);
  long long found = 0;
  const bool ok = dbc != nullptr && dbc->session && dbc->session->watchQuery(query, found);
  if (value != nullptr)
    *value = found;
  return ok ? 0 : -1;
}

namespace orx {

void clearStatementWatchOf(Connection* dbc) {
  if (dbc != nullptr && dbc->session && dbc->session->watch().owner == dbc)
    dbc->session->setWatch(StatementWatch());
}

} // namespace orx

extern "C" int orxOpenWatchWriter(SQLHDBC hdbc, SQLHDBC* writer) {
  try {
    if (writer == nullptr)
      return -1;
    *writer = nullptr;
    Connection* dbc = findConnection(hdbc);
    if (dbc == nullptr || !dbc->session)
      return -1;
    SessionError error;
    std::shared_ptr<Session> session = Session::open(dbc->session->path(), dbc->session->user(), error);
    if (!session)
      return -1;
    session->setCurrentSchema(dbc->session->currentSchema());
    session->neverWaitForLocks();
    session->deferSync(true);
    // Listed in no environment: the caller's environment is freed by its owner, who knows nothing of it.
    auto side = std::make_unique<Connection>(dbc->env);
    side->session = std::move(session);
    side->autocommit = true;
    side->dbmsName = dbc->dbmsName;
    side->dbmsRelease = dbc->dbmsRelease;
    registerHandle(side.get());
    *writer = side.release();
    return 0;
  } catch (...) {
    return -1;
  }
}

extern "C" int orxCloseWatchWriter(SQLHDBC writer) {
  try {
    Connection* side = findConnection(writer);
    if (side == nullptr)
      return -1;
    while (!side->statements.empty())
      dropStatement(*side->statements.begin());
    side->session.reset(); // its deferred commits are synced as it closes
    unregisterHandle(side);
    delete side;
    return 0;
  } catch (...) {
    return -1;
  }
}
