// Opening and creating database files, units of work, and the mapping of SQLite results onto
// SQLSTATEs. Every connection runs in WAL mode with a busy timeout so that other connections read
// committed rows at once and can write while a long unit of work reads.
#include "platform/orx/connection.h"

#include "platform/orx/catalog.h"
#include "platform/orx/dialect.h"
#include "platform/orx/routine_function.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace orx {

namespace {

constexpr int BUSY_TIMEOUT_MS = 10000;
constexpr int MAX_BUSY_TIMEOUT_MS = 3600000;

// The statements running on this thread (a CALL and the statements its routines run inside it), and
// whether one of them has waited out the busy timeout since the outermost one began: its later steps
// then meet a locked database at once, so that the statement as a whole waits one timeout, not one per
// step.
thread_local int tlStatementDepth = 0;
thread_local bool tlBusyExpired = false;
thread_local std::chrono::steady_clock::time_point tlWaitStart;
std::atomic<unsigned long> busyTimeouts{0};

// The busy timeout in milliseconds: ORX_BUSY_TIMEOUT (read as the connection opens; a whole number
// from 0 to 3,600,000) or 10 s.
int busyTimeoutMs() {
  const char* text = std::getenv("ORX_BUSY_TIMEOUT");
  if (text == nullptr || *text == '\0')
    return BUSY_TIMEOUT_MS;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > MAX_BUSY_TIMEOUT_MS)
    return BUSY_TIMEOUT_MS;
  return static_cast<int>(value);
}

// SQLite's busy handler: tries again every half millisecond until the wait that began at count 0 has
// lasted the timeout (the handler's argument). Locks are not queued: a waiter gets the lock only when it
// looks at the moment it is free, and writers that run short units back to back leave it free for
// microseconds between them. Pauses growing to 100 ms (SQLite's own) let such writers starve a third for
// the whole timeout; short pauses give it thousands of looks a second.
int waitForLock(void* timeoutArg, int count) {
  const auto timeout = static_cast<long long>(reinterpret_cast<intptr_t>(timeoutArg));
  if (tlStatementDepth > 0 && tlBusyExpired)
    return 0;
  const auto now = std::chrono::steady_clock::now();
  if (count == 0)
    tlWaitStart = now;
  const long long waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - tlWaitStart).count();
  if (waited >= timeout) {
    if (tlStatementDepth > 0)
      tlBusyExpired = true;
    ++busyTimeouts;
    return 0;
  }
  const auto left = std::chrono::milliseconds(timeout - waited);
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::microseconds(500), left));
  return 1;
}

void setBusyHandler(sqlite3* db) {
  sqlite3_busy_handler(db, &waitForLock, reinterpret_cast<void*>(static_cast<intptr_t>(busyTimeoutMs())));
}

std::string upperCasedName(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool contains(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }

// SQLite's own limits on a statement's nesting and length: its parser's stack, the depth of an
// expression tree, the terms of a compound query or a list. The statement is too complex (54001).
bool tooComplex(const char* message) {
  return contains(message, "parser stack overflow") || contains(message, "Expression tree is too large") ||
         contains(message, "too many terms");
}

// WAL, busy timeout and the dialect's functions and catalog on a freshly opened connection.
bool configure(sqlite3* db, SessionError& error) {
  setBusyHandler(db);
  sqlite3_extended_result_codes(db, 1);
  // A double-quoted word is always a name: SQLite would otherwise read an undefined column "X" as the
  // text 'X' and answer a query on a misspelt column with wrong rows instead of 42703.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  char* message = nullptr;
  int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    const std::string reason = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    // Memory that could not be had says nothing of the file.
    if (failedForMemory(db, rc))
      error = {"HY001", "cannot prepare the connection: " + failureText(db, rc, reason), rc};
    else
      error = {"08001", "not an ORX database: " + reason, rc};
    return false;
  }
  // ORX_SYNCHRONOUS=OFF (read as the connection opens) leaves the syncs to disk out: for test runs,
  // whose databases never have to outlive a machine failure. Any other value keeps SQLite's default.
  const char* sync = std::getenv("ORX_SYNCHRONOUS");
  if (sync != nullptr && std::strcmp(sync, "OFF") == 0)
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  std::string text;
  if (const int prepared = prepareConnection(db, text); prepared != 0) {
    error = {failedForMemory(db, prepared) ? "HY001" : "08001",
             "cannot prepare the connection: " + failureText(db, prepared, text), 0};
    return false;
  }
  return true;
}

// True when the file starts with the header of an SQLite database in WAL mode, as every ORX database is
// from its creation on. Read as a plain file: a file that is no ORX database is never opened as a
// database, so no journal, no WAL file and no change of its journal mode can reach it. The read goes
// through SQLite's file layer, not open() and close(): closing any descriptor of a file drops every
// lock the process holds on it, and the connections this process already has open on the database
// would lose the shared locks that tell other processes the log is in use (another process closing
// its last connection would then copy the log into the file and delete it under this one's writes).
// SQLite keeps the descriptor of a file its connections hold locked open until their locks are gone.
// SQLITE_OK when it does, SQLITE_NOTADB when it does not (or cannot be read), SQLITE_NOMEM when the
// memory to read it could not be had: a file that cannot be looked at for want of memory is not
// told to be no database.
int hasWalDatabaseHeader(const std::string& path) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (vfs == nullptr)
    return SQLITE_NOTADB;
  sqlite3_filename name = sqlite3_create_filename(path.c_str(), "", "", 0, nullptr);
  auto* file = static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile));
  if (name == nullptr || file == nullptr) {
    sqlite3_free(file);
    sqlite3_free_filename(name);
    return SQLITE_NOMEM;
  }
  std::memset(file, 0, static_cast<size_t>(vfs->szOsFile));
  unsigned char header[100];
  int flags = 0;
  errno = 0;
  int rc = vfs->xOpen(vfs, name, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
  if (rc == SQLITE_OK)
    rc = file->pMethods->xRead(file, header, sizeof header, 0); // a shorter file: SQLITE_IOERR_SHORT_READ
  const bool memory =
      (rc & 0xff) == SQLITE_NOMEM || (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ && errno == ENOMEM);
  if (file->pMethods != nullptr)
    file->pMethods->xClose(file);
  sqlite3_free(file);
  sqlite3_free_filename(name);
  if (memory)
    return SQLITE_NOMEM;
  return rc == SQLITE_OK && std::memcmp(header, "SQLite format 3", 16) == 0 && header[18] == 2 && header[19] == 2
             ? SQLITE_OK
             : SQLITE_NOTADB;
}

// SQLITE_ROW when the open database holds the ORX catalog, SQLITE_DONE when it does not, else the
// error that kept it from being read (read only: nothing is written to find out).
int findOrxCatalog(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = 'SYSORX.TABLES'",
                              -1, &stmt, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return rc;
}

// SQLite counts every allocation under a process-wide mutex for statistics nothing here reads: a
// scoring query takes and drops it a dozen times per row. Switched off once, before the first
// connection opens (later it is refused, and the counting stays on).
void withoutMemoryStatistics() {
  static const int done = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)done;
}

} // namespace

std::string databasePath(const std::string& name) {
  if (name.find('/') != std::string::npos)
    return name;
  const char* dir = std::getenv("ORX_DB_DIR");
  std::string base = dir && *dir ? dir : ".";
  return base + "/" + name + ".db";
}

std::string operatingSystemUser() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return upperCasedName(found->pw_name);
  const char* name = std::getenv("USER");
  if (name && *name)
    return upperCasedName(name);
  return "UID" + std::to_string(geteuid());
}

std::shared_ptr<Session> Session::open(const std::string& path, const std::string& user, SessionError& error) {
  withoutMemoryStatistics();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = {"08001", "database file not found: " + path, SQLITE_CANTOPEN};
    return nullptr;
  }
  // Only `create` makes a database: any other file is refused before anything is written to it.
  const std::string notOrx = "not an ORX database: " + path;
  const std::string cannotOpen = "cannot open database " + path + ": ";
  if (const int header = hasWalDatabaseHeader(path); header != SQLITE_OK) {
    error = header == SQLITE_NOMEM ? SessionError{"HY001", cannotOpen + sqlite3_errstr(header), header}
                                   : SessionError{"08001", notOrx, SQLITE_NOTADB};
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // The first read waits for a busy file like every later statement: another connection may be
  // checkpointing or closing the database at this moment.
  if (rc == SQLITE_OK)
    setBusyHandler(db);
  int catalog = rc == SQLITE_OK ? findOrxCatalog(db) : rc;
  if (catalog != SQLITE_ROW) {
    // Memory that could not be had is told as such, also where SQLite calls it an I/O error.
    if (rc == SQLITE_OK && catalog == SQLITE_DONE)
      error = {"08001", notOrx, SQLITE_NOTADB};
    else
      error = {failedForMemory(db, catalog) ? "HY001" : "08001",
               cannotOpen + failureText(db, catalog, sqlite3_errstr(catalog)), catalog};
    sqlite3_close_v2(db);
    return nullptr;
  }
  if (!configure(db, error)) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  std::shared_ptr<Session> session(new Session(db, user, path));
  session->busyTimeoutMs_ = busyTimeoutMs();
  sqlite3_rollback_hook(db, &Session::noteRollback, session.get());
  if (const int registered = registerRoutineFunction(*session); registered != SQLITE_OK) {
    error = {failedForMemory(db, registered) ? "HY001" : "08001",
             "cannot prepare the connection: " + failureText(db, registered, sqlite3_errmsg(db)), 0};
    return nullptr;
  }
  return session;
}

bool Session::create(const std::string& path, SessionError& error) {
  withoutMemoryStatistics();
  // O_EXCL: an existing database is never reinitialised, even by a racing creator.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = {"58004", std::string("cannot create database ") + path + ": " + std::strerror(errno), 0};
    return false;
  }
  ::close(fd);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // The catalog is written before the switch to WAL, straight into the file: opening finds it there.
  std::string text;
  bool ok = rc == SQLITE_OK && prepareConnection(db, text) == SQLITE_OK && configure(db, error);
  if (rc != SQLITE_OK)
    error = {"58004", std::string("cannot create database ") + path + ": " + sqlite3_errstr(rc), rc};
  sqlite3_close_v2(db);
  if (!ok)
    ::unlink(path.c_str());
  return ok;
}

Session::~Session() {
  sqlite3_rollback_hook(db_, nullptr, nullptr);
  for (PendingCursor* cursor : std::set<PendingCursor*>(cursors_))
    cursor->close();
  if (inTransaction())
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  deferSync(false);
  syncDeferred();
  closeWatcher();
  // Statements compiled on either connection may outlive the session: close_v2 waits for them.
  sqlite3_close_v2(reader_);
  sqlite3_close_v2(db_);
}

sqlite3* Session::reader() {
  if (reader_ || readerFailed_)
    return reader_;
  sqlite3* db = nullptr;
  SessionError ignored;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Configured like the session's connection (the dialect's functions), then kept from writing.
  if (rc != SQLITE_OK || !configure(db, ignored) || registerRoutineStandIns(db) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    readerFailed_ = true;
    return nullptr;
  }
  reader_ = db;
  installWatch(reader_);
  return reader_;
}

sqlite3* Session::openQueryOnly(const std::string& path) {
  sqlite3* db = nullptr;
  SessionError ignored;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK || !configure(db, ignored) || registerRoutineStandIns(db) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

int Session::noteCommit(void* session) {
  Session* self = static_cast<Session*>(session);
  if (self->syncLevel_ >= 0)
    self->deferredCommits_ = true;
  return 0; // the commit goes on
}

void Session::noteRollback(void* session) {
  Session* self = static_cast<Session*>(session);
  if (self->rollingBack_)
    return;
  ++self->lostUnits_;
  self->lostReason_ = SessionError(); // a failed commit tells its reason once it returns
}

void Session::deferSync(bool on) {
  if (on == (syncLevel_ >= 0))
    return;
  if (on) {
    // The level in force (whatever the connection was opened with) comes back when deferring ends.
    sqlite3_stmt* stmt = nullptr;
    int level = 2;
    if (sqlite3_prepare_v2(db_, "PRAGMA synchronous", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      level = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    // In WAL mode a commit at NORMAL reaches the file system but is synced only by the next checkpoint.
    if (level > 1)
      sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    syncLevel_ = level;
    sqlite3_commit_hook(db_, &Session::noteCommit, this);
    return;
  }
  sqlite3_commit_hook(db_, nullptr, nullptr);
  std::string restore = "PRAGMA synchronous=" + std::to_string(syncLevel_);
  sqlite3_exec(db_, restore.c_str(), nullptr, nullptr, nullptr);
  syncLevel_ = -1;
}

void Session::syncDeferred() {
  if (!deferredCommits_)
    return;
  // A checkpoint syncs the log before it copies it into the database file, and the file after.
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  deferredCommits_ = false;
}

bool Session::exec(const char* sql, SessionError& error) {
  rollingBack_ = std::strncmp(sql, "ROLLBACK", 8) == 0;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  rollingBack_ = false;
  if (rc == SQLITE_OK)
    return true;
  error = {sqlstateFor(db_, rc, sqlite3_errmsg(db_)), failureText(db_, rc, sqlite3_errmsg(db_)), rc};
  return false;
}

bool Session::begin(SessionError& error) {
  if (inTransaction())
    return true;
  endReaderUnit();
  unitRead_ = false;
  return exec("BEGIN", error);
}

bool Session::beginWrite(SessionError& error) {
  if (sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_WRITE)
    return true;
  bool restarted = false;
  if (inTransaction() && (!releaseReadSnapshot(nullptr, false, restarted) || inTransaction()))
    return true;  // the unit could not start again: its statements take the lock as they write
  endReaderUnit();
  if (exec("BEGIN IMMEDIATE", error))
    return true;
  if ((error.native & 0xff) == SQLITE_BUSY)
    error.message = "another connection is changing the database and did not end its unit of work in time";
  return false;
}

bool Session::commit(SessionError& error) {
  endReaderUnit();
  unitRead_ = false;
  if (!inTransaction() || exec("COMMIT", error))
    return true;
  // A commit that fails for want of space (not for a busy file) leaves no unit open: SQLite rolled it back.
  if (!inTransaction())
    lostReason_ = error;
  return false;
}

bool Session::rollback(SessionError& error) {
  for (PendingCursor* cursor : std::set<PendingCursor*>(cursors_))
    cursor->close();
  endReaderUnit();
  unitRead_ = false;
  return !inTransaction() || exec("ROLLBACK", error);
}

void Session::joinReaderToUnit() {
  if (reader_ && inTransaction() && sqlite3_get_autocommit(reader_))
    sqlite3_exec(reader_, "BEGIN", nullptr, nullptr, nullptr);
}

void Session::endReaderUnit() {
  // The reader only reads: its cursors stay open across the end, as held cursors must.
  if (reader_ && !sqlite3_get_autocommit(reader_))
    sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
}

bool Session::drainBeforeWrite() {
  for (PendingCursor* cursor : std::set<PendingCursor*>(cursors_))
    if (cursor->seesLaterWrites() && !cursor->drain())
      return false;
  return true;
}

unsigned long busyTimeoutsWaitedOut() { return busyTimeouts.load(); }

void renewBusyWait() { tlBusyExpired = false; }

StatementScope::StatementScope() {
  if (tlStatementDepth++ == 0)
    tlBusyExpired = false;
}

StatementScope::~StatementScope() { --tlStatementDepth; }

void Session::neverWaitForLocks() {
  neverWaits_ = true;
  sqlite3_busy_handler(db_, nullptr, nullptr);
}

bool Session::waitForWriteLock(int count) {
  if (neverWaits_)
    return false;
  return waitForLock(reinterpret_cast<void*>(static_cast<intptr_t>(busyTimeoutMs_)), count) != 0;
}

bool Session::releaseReadSnapshot(PendingCursor* except, bool manualCommit, bool& restarted) {
  bool changed = false;
  restarted = false;
  // Restarting would quietly base the unit's writes on a state other than the one it read.
  if (readsOneState() && unitHasRead() && sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_WRITE)
    return false;
  for (PendingCursor* cursor : std::set<PendingCursor*>(cursors_)) {
    if (cursor != except && cursor->holdsSessionSnapshot()) {
      if (!cursor->drain())
        return false;
      changed = true;
    }
  }
  // A unit of work that has only read can end and start again: nothing is lost, and the new one reads
  // the latest committed state, so that SQLite lets it write.
  if (inTransaction() && sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_WRITE) {
    SessionError ignored;
    unitRead_ = false;
    if (!exec("ROLLBACK", ignored) || (manualCommit && !begin(ignored)))
      return false;
    changed = restarted = true;
  }
  return changed;
}

namespace {

// True when text opens with a five-character SQLSTATE and a colon ("22001: ...").
bool startsWithSqlstate(const char* text) {
  return std::strlen(text) >= 6 && text[5] == ':' &&
         std::all_of(text, text + 5, [](char c) { return std::isdigit((unsigned char)c) || std::isupper((unsigned char)c); });
}

// The dialect's unique index whose key SQLite names as "T.A, T.B" when two rows without NULLs in it
// collide: the first in the order SQLite checks a table's indexes, or "" when none. SQLite names such a
// failure by the key's columns, not by its index. A named primary key or unique constraint is such an
// index of its name; one SQLite keeps itself (made unnamed with its table) has no name to give.
std::string uniqueIndexOfKey(sqlite3* db, const std::string& key) {
  static const char query[] =
      "SELECT s.tbl_name, l.name FROM main.sqlite_schema s, pragma_index_list(s.name, 'main') l "
      "JOIN main.\"SYSORX.INDEXES\" m ON m.SQLINDEX = l.name "
      "WHERE s.type = 'table' AND l.\"unique\" ORDER BY s.name, l.seq";
  sqlite3_stmt* indexes = nullptr;
  sqlite3_stmt* columns = nullptr;
  std::string found;
  if (db == nullptr || sqlite3_prepare_v2(db, query, -1, &indexes, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_info(?1, 'main') ORDER BY seqno", -1, &columns,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(indexes);
    sqlite3_finalize(columns);
    return found;
  }
  while (found.empty() && sqlite3_step(indexes) == SQLITE_ROW) {
    const char* table = reinterpret_cast<const char*>(sqlite3_column_text(indexes, 0));
    const char* index = reinterpret_cast<const char*>(sqlite3_column_text(indexes, 1));
    if (!table || !index) continue;
    std::string named;
    sqlite3_bind_text(columns, 1, index, -1, SQLITE_TRANSIENT);
    while (sqlite3_step(columns) == SQLITE_ROW) {
      const char* column = reinterpret_cast<const char*>(sqlite3_column_text(columns, 0));
      named += (named.empty() ? "" : ", ") + std::string(table) + "." + (column ? column : "");
    }
    sqlite3_reset(columns);
    if (named == key) found = index;
  }
  sqlite3_finalize(indexes);
  sqlite3_finalize(columns);
  return found;
}

} // namespace

const char* raisedMessage(const char* message) {
  static const char checkFailed[] = "CHECK constraint failed: ";
  const size_t prefix = sizeof checkFailed - 1;
  if (!message || std::strncmp(message, checkFailed, prefix) != 0)
    return message;
  return startsWithSqlstate(message + prefix) ? message + prefix : message;
}

std::string sqlstateFor(int code, const char* message) {
  // A routine or trigger may raise its own SQLSTATE as "SQLSTATE xxxxx: text" or "xxxxx: text", and so
  // may a check constraint named "xxxxx: text".
  if (message) {
    message = raisedMessage(message);
    const char* state = std::strncmp(message, "SQLSTATE ", 9) == 0 ? message + 9 : message;
    if (startsWithSqlstate(state))
      return std::string(state, 5);
  }
  switch (code) {
  case SQLITE_BUSY_SNAPSHOT: return "40001";
  case SQLITE_CONSTRAINT_UNIQUE:
  case SQLITE_CONSTRAINT_PRIMARYKEY: return "23505";
  case SQLITE_CONSTRAINT_NOTNULL: return "23502";
  case SQLITE_CONSTRAINT_FOREIGNKEY: return "23503";
  case SQLITE_CONSTRAINT_CHECK: return "23513";
  case SQLITE_TOOBIG: return "22001";
  case SQLITE_MISMATCH: return "22005";
  case SQLITE_NOMEM: return "HY001";
  case SQLITE_INTERRUPT: return "HY008";
  case SQLITE_FULL: return "57011";
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB: return "58004";
  case SQLITE_READONLY: return "42501";
  default: break;
  }
  int primary = code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    return "57033";
  if (primary == SQLITE_CONSTRAINT)
    return "23000";
  // "table T has no column named C": an INSERT's column list names no column of its table.
  if (contains(message, "no such column") || contains(message, "has no column named"))
    return "42703";
  // An integer of ORDER BY that is no position of a result column (0, negative, past the last).
  if (contains(message, " ORDER BY term out of range"))
    return "42805";
  // A column name that more than one table of the FROM list has.
  if (contains(message, "ambiguous column name"))
    return "42702";
  // The parts of a compound query of different numbers of columns; names for the columns of a derived
  // table that has another number of them.
  if (contains(message, "do not have the same number of result columns"))
    return "42826";
  if (contains(message, "ORX.DERIVED.") && contains(message, " values for "))
    return "42811";
  // An INSERT of another number of values than it names columns.
  if (contains(message, " values for ") && contains(message, " columns"))
    return "42802";
  // A subquery of more columns than its place takes (or fewer, beside a row); rows of values of
  // different numbers of elements compared.
  if (contains(message, "sub-select returns"))
    return "42823";
  if (contains(message, "row value misused"))
    return "428C4";
  // An aggregate where no aggregate may stand (a WHERE, also of a subquery over the query around it).
  if (contains(message, "misuse of aggregate"))
    return "42903";
  // A NOT NULL column added to a table needs a default.
  if (contains(message, "Cannot add a NOT NULL column with default value NULL"))
    return "42601";
  // Rows of one VALUES of different numbers of values.
  if (contains(message, "all VALUES must have the same number of terms"))
    return "42826";
  // Views are read-only: no INSERT, UPDATE or DELETE reaches their tables.
  if (contains(message, "because it is a view"))
    return "42807";
  // A column added to a table with rows needs a default that is one value for all of them.
  if (contains(message, "Cannot add a column with non-constant default"))
    return "42894";
  // The limits of a statement: tables of one query, the items of a select list, the columns of a
  // table, the arguments of a function.
  if (contains(message, "tables in a join") || contains(message, "too many columns in result set"))
    return "54004";
  if (contains(message, "too many columns on"))
    return "54011";
  if (contains(message, "too many arguments on function"))
    return "54023";
  if (contains(message, "no such function") || contains(message, "wrong number of arguments to function"))
    return "42884";
  if (contains(message, "no such"))
    return "42704";
  if (contains(message, "already exists"))
    return "42710";
  if (contains(message, "syntax error") || contains(message, "incomplete input") || contains(message, "unrecognized token"))
    return "42601";
  if (tooComplex(message))
    return "54001";
  return primary == SQLITE_ERROR ? "42000" : "58004";
}

bool failedForMemory(sqlite3* db, int code) {
  const int primary = code & 0xff;
  if (primary == SQLITE_NOMEM || code == SQLITE_IOERR_NOMEM)
    return true;
  // The file layer tells a failed mmap() or a failed buffer of its own as an I/O error (or, opening,
  // as a file it cannot open); the system error it kept says which.
  return db != nullptr && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) &&
         sqlite3_system_errno(db) == ENOMEM;
}

bool failedForFileSize(sqlite3* db, int code) {
  // SQLite tells a full disk (ENOSPC) as SQLITE_FULL but a file that cannot grow past the process's
  // file-size limit or the file system's largest file (EFBIG) as a write that failed. It keeps the
  // system error of a write that failed within a statement, not of one in its commit; the failed
  // write's errno is then still there, as what SQLite did since (its rollback) did not fail. Only a
  // write or a file that grows sets EFBIG.
  return db != nullptr && (code & 0xff) == SQLITE_IOERR && (sqlite3_system_errno(db) == EFBIG || errno == EFBIG);
}

std::string sqlstateFor(sqlite3* db, int code, const char* message) {
  if (failedForMemory(db, code))
    return "HY001";
  return failedForFileSize(db, code) ? "57011" : sqlstateFor(code, message);
}

std::string failureText(sqlite3* db, int code, const std::string& text) {
  // A built-in function given a number of arguments it has no form for: named as the statement names
  // it, not by the store's name of its implementation.
  static const char wrongCount[] = "wrong number of arguments to function ";
  if (text.compare(0, sizeof wrongCount - 1, wrongCount) == 0) {
    std::string name = text.substr(sizeof wrongCount - 1);
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "()") == 0) name.resize(name.size() - 2);
    if (name.compare(0, 4, "ORX_") == 0) name.erase(0, 4);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "No function \"" + name + "\" takes this number of arguments";
  }
  // "2nd ORDER BY term out of range - should be between 1 and 1": told with the positions of the
  // result's columns an integer key may name.
  static const char outOfRange[] = " ORDER BY term out of range - should be between 1 and ";
  const size_t range = text.find(outOfRange);
  if (range != std::string::npos) {
    const size_t digits = text.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos)
      return "The integer of ORDER BY key " + text.substr(0, digits) + " names no column of the result (columns 1 to " +
             text.substr(range + sizeof outOfRange - 1) + ")";
  }
  static const char noFunction[] = "no such function: ";
  if (text.compare(0, sizeof noFunction - 1, noFunction) == 0)
    return "No function \"" + text.substr(sizeof noFunction - 1) + "\" exists";
  // "[table X has ]N values for M columns": the table may be an internal one the statement never named.
  const size_t valuesFor = text.find(" values for ");
  if (valuesFor != std::string::npos && text.find("ORX.DERIVED.") == std::string::npos &&
      text.size() > 8 && text.compare(text.size() - 8, 8, " columns") == 0) {
    const size_t count = text.find_last_of(' ', valuesFor - 1);
    const std::string values = text.substr(count == std::string::npos ? 0 : count + 1,
                                           valuesFor - (count == std::string::npos ? 0 : count + 1));
    const std::string columns = text.substr(valuesFor + 12, text.size() - 8 - valuesFor - 12);
    return "The number of values (" + values + ") is not the number of columns (" + columns + ")";
  }
  static const char subSelect[] = "sub-select returns ";
  if (text.compare(0, sizeof subSelect - 1, subSelect) == 0) {
    const size_t dash = text.find(" - expected ");
    if (dash != std::string::npos) {
      return "The subquery gives " + text.substr(sizeof subSelect - 1, dash - (sizeof subSelect - 1)) +
             " where " + text.substr(dash + 12) + " are expected";
    }
  }
  // An aggregate where none may stand (in WHERE, or within another aggregate): named as the statement
  // names it, not by the helper that computes it (the exact SUM and AVG of DECIMAL and integer values).
  static const char* const misusedAggregate[] = {"misuse of aggregate: ", "misuse of aggregate function "};
  for (const char* prefix : misusedAggregate) {
    const size_t length = std::strlen(prefix);
    if (text.compare(0, length, prefix) != 0) continue;
    std::string name = text.substr(length);
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "()") == 0) name.resize(name.size() - 2);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* helper : {"ORX_INTEGER_", "ORX_EXACT_", "ORX_"}) {
      if (name.compare(0, std::strlen(helper), helper) == 0) {
        name.erase(0, std::strlen(helper));
        break;
      }
    }
    return "The aggregate \"" + name + "\" stands where no aggregate may";
  }
  // A key that breaks a unique index only where NULLs count as equal breaks the store's second index of
  // it: told with the name of the index the user made.
  static const char uniqueIndex[] = "UNIQUE constraint failed: index '";
  if (text.compare(0, sizeof uniqueIndex - 1, uniqueIndex) == 0 && text.size() > sizeof uniqueIndex &&
      text.back() == '\'') {
    std::string stored;
    const std::string quoted = text.substr(sizeof uniqueIndex - 1, text.size() - sizeof uniqueIndex);
    for (size_t i = 0; i < quoted.size(); ++i) {
      stored += quoted[i];
      if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'') ++i;
    }
    const std::string helped = indexOfNullKeyIndex(stored);
    if (!helped.empty()) {
      std::string schema, name;
      orxNameOf(helped, schema, name);
      return "UNIQUE constraint failed: index \"" + schema + "." + name + "\" (NULLs in its key count as equal values)";
    }
  }
  // Keys without NULLs that break a unique index: told with the index's name beside its columns.
  static const char uniqueKey[] = "UNIQUE constraint failed: ";
  if ((code & 0xff) == SQLITE_CONSTRAINT && text.compare(0, sizeof uniqueKey - 1, uniqueKey) == 0 &&
      text.compare(0, sizeof uniqueIndex - 1, uniqueIndex) != 0) {
    const std::string key = text.substr(sizeof uniqueKey - 1);
    const std::string index = uniqueIndexOfKey(db, key);
    if (!index.empty()) {
      std::string schema, name;
      orxNameOf(index, schema, name);
      return "UNIQUE constraint failed: index \"" + schema + "." + name + "\" (" + key + ")";
    }
  }
  if (text == "row value misused")
    return "The operands of a comparison or a row of values have different numbers of elements";
  if (text == "Cannot add a NOT NULL column with default value NULL")
    return "A column added NOT NULL needs a default value";
  if (tooComplex(text.c_str()))
    return "The statement is too long or too complex (" + text + ")";
  if (failedForFileSize(db, code))
    return text + ": " + std::strerror(EFBIG);
  if ((code & 0xff) == SQLITE_NOMEM || !failedForMemory(db, code))
    return text;
  return std::string(sqlite3_errstr(SQLITE_NOMEM)) + " (" + text + ")";
}

} // namespace orx
