// One open ORX database: the SQLite connection with WAL journal and busy timeout, the authorization
// id, and the units of work on it. Several connection handles may share one session (the server's own
// connection of a routine joins its caller's); statements register their open cursors here so that a
// unit of work can drain them into memory when SQLite would otherwise refuse a write. What each
// isolation level gives a unit of work, and what a query FOR UPDATE adds: README.md beside this file.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <set>
#include <string>

namespace orx {

//! A statement whose SQLite cursor is still stepping and holds a read snapshot.
class PendingCursor {
public:
  virtual ~PendingCursor() = default;
  //! Reads the remaining rows into memory and releases the SQLite statement.
  virtual bool drain() = 0;
  //! Closes the cursor without reading further.
  virtual void close() = 0;
  //! True while the cursor reads through the session's own SQLite connection and so keeps that
  //! connection's read snapshot (false for one that reads through the session's reader).
  virtual bool holdsSessionSnapshot() const { return true; }
  //! True while the rows still to come would show the session's own later writes, which the cursor must
  //! not: it is drained before the session writes.
  virtual bool seesLaterWrites() const { return false; }
};

//! Outcome of a session operation that can fail with an SQLSTATE.
struct SessionError {
  std::string sqlstate; //!< five characters
  std::string message;  //!< reason, for the diagnostic text
  int native = 0;       //!< SQLite result code, 0 for our own checks
};

//! A watch over the statements of a session while they run: SQLite's progress handler, on the running
//! statement's own thread, asks due() every kWatchSteps steps of the statement machine; once it answers
//! true and only queries are running on that connection, look() decides: nonzero ends the running
//! statement with SQLSTATE HY008. A statement that writes is never ended by it (its unit of work would go
//! with it).
struct StatementWatch {
  int (*due)(void* context) = nullptr;
  int (*look)(void* context) = nullptr;
  void* context = nullptr;
  const void* owner = nullptr; //!< the connection handle that set it: it goes when that handle disconnects
};

//! Path of database name: itself when it holds '/', else $ORX_DB_DIR (default ".") + "/" + name + ".db".
std::string databasePath(const std::string& name);
//! Upper-cased operating-system user name of the process.
std::string operatingSystemUser();

//! While one lives, a statement runs on this thread. The outermost one begins a new busy budget: once
//! a statement inside it (a step of a CALL) has waited out the busy timeout, the later ones of the same
//! outermost statement meet a locked database at once, so that a CALL waits one timeout in all.
//! How many waits for a locked database have lasted the whole busy timeout in this process (a
//! statement that then met the lock at once, its budget spent, is not counted).
unsigned long busyTimeoutsWaitedOut();
//! The statements that follow on this thread within the outermost one running now wait the whole busy
//! timeout again for a locked database.
void renewBusyWait();

class StatementScope {
public:
  StatementScope();
  ~StatementScope();
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;
};

class Session : public std::enable_shared_from_this<Session> {
public:
  //! Opens the existing database file at path for user; null with error filled on failure.
  static std::shared_ptr<Session> open(const std::string& path, const std::string& user, SessionError& error);
  //! Creates a new database file at path; false with error filled when it exists or fails.
  static bool create(const std::string& path, SessionError& error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  //! The SQLite connection.
  sqlite3* db() const { return db_; }
  //! The authorization id (upper case): the schema of unqualified names.
  const std::string& user() const { return user_; }
  //! The path of the database file.
  const std::string& path() const { return path_; }
  //! From now on a statement that meets the database locked by another connection fails at once: no
  //! wait, and no share of the running statement's busy budget spent.
  void neverWaitForLocks();
  //! The schema of unqualified names: the authorization id until SET SCHEMA changes it.
  const std::string& currentSchema() const { return schema_; }
  //! Changes the schema of unqualified names.
  void setCurrentSchema(const std::string& schema) { schema_ = schema; }
  //! True while a unit of work (SQLite transaction) is open.
  bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
  //! Opens a unit of work unless one is open (manual-commit mode before a statement).
  bool begin(SessionError& error);
  //! Makes sure the unit of work holds the database for writing (manual-commit mode, before a statement
  //! whose translation reads the catalog and then writes it): a unit that has only read starts again on
  //! the latest state. Waits as long as a busy database is waited for.
  bool beginWrite(SessionError& error);
  //! Commits the open unit of work; open cursors stay open.
  bool commit(SessionError& error);
  //! Rolls back the open unit of work; open cursors are closed.
  bool rollback(SessionError& error);
  //! Registers a cursor that holds a SQLite read snapshot.
  void addCursor(PendingCursor* cursor) { cursors_.insert(cursor); }
  //! Forgets a cursor (closed, drained or dropped).
  void removeCursor(PendingCursor* cursor) { cursors_.erase(cursor); }
  //! After SQLITE_BUSY or SQLITE_LOCKED on a statement: drains every other open cursor and, when the unit
  //! of work has not written yet, restarts it (restarted = true); true when a retry may now succeed.
  //! A unit that reads one state and has read is never restarted: what it read may be out of date.
  bool releaseReadSnapshot(PendingCursor* except, bool manualCommit, bool& restarted);
  //! One pause of the wait for another connection's write lock, where SQLite does not wait by itself (a
  //! unit of work that holds a read snapshot is refused the lock at once): count is the number of pauses
  //! so far in this wait (0 starts it). False once the busy timeout has passed.
  bool waitForWriteLock(int count);
  //! Before a statement that may write: drains the cursors that would see the write; false when one fails.
  bool drainBeforeWrite();
  //! On: the commits that follow are visible to other connections at once but are not synced to the disk
  //! each (the rows of progress and error tables); off: the sync level the session had comes back.
  void deferSync(bool on);
  //! Makes the commits done while syncs were deferred durable (a checkpoint syncs them); nothing when
  //! there were none.
  void syncDeferred();
  //! The connection for queries opened while the unit of work has neither read nor written: a second,
  //! query-only SQLite connection to the same file, so that the snapshot such a cursor keeps never stands
  //! in the way of the session's next write after another connection committed. Null when it cannot be
  //! opened (the caller reads through db() then).
  sqlite3* reader();
  //! Sets the watch over the statements of both connections of the session (due null: none).
  void setWatch(const StatementWatch& watch);
  //! The watch set, to be cleared by its owner.
  const StatementWatch& watch() const { return watch_; }
  //! Steps of the statement machine between two questions to the watch.
  static constexpr int kWatchSteps = 1000;
  //! Runs query (ORX SQL, a query) on a third, query-only connection to the same file that no statement
  //! of the session's holds: what a watch looks at while the session's connections are busy. Each run
  //! reads the latest committed state. value: the first column of the first row (0 without a row);
  //! false when the query cannot run.
  bool watchQuery(const char* query, long long& value);
  //! Within a unit of work, the reader keeps the snapshot of its first query until the unit ends, so
  //! that the unit's queries read one state as they would on the session's connection.
  void joinReaderToUnit();
  //! True while the open unit of work reads through the reader.
  bool readerInUnit() const { return reader_ && inTransaction() && !sqlite3_get_autocommit(reader_); }
  //! The isolation level of the session's units of work (the CLI's code: 1 uncommitted, 2 committed
  //! reads, 4 repeatable reads, 8 serializable); the connection that opened the session sets it.
  void setIsolation(long level) { isolation_ = level; }
  long isolation() const { return isolation_; }
  //! True at repeatable read and serializable: a unit of work reads one state of the database on the
  //! session's own connection, and a write after another connection changed that state is refused.
  bool readsOneState() const { return isolation_ >= 4; }
  //! A query of the open unit of work reads through the session's own connection.
  void noteUnitRead() {
    if (inTransaction())
      unitRead_ = true;
  }
  //! A new unit of work is about to begin (no unit is open): it has read nothing yet.
  void unitStarts() { unitRead_ = false; }
  //! True while the open unit of work has read through the session's own connection.
  bool unitHasRead() const { return unitRead_ && inTransaction(); }
  //! Units of work that SQLite rolled back on its own after an error, over the session's life: a commit
  //! that fails on a full disk takes its whole unit with it. A rollback asked for is not counted.
  unsigned long lostUnits() const { return lostUnits_; }
  //! Why the last lost unit was lost, when a failed commit said so (empty otherwise).
  const SessionError& lostUnitReason() const { return lostReason_; }

private:
  Session(sqlite3* db, const std::string& user, const std::string& path)
      : db_(db), user_(user), schema_(user), path_(path) {}
  bool exec(const char* sql, SessionError& error);
  static int noteCommit(void* session);
  static int onSteps(void* session);
  //! A query-only connection to path, configured like the session's; null when it cannot be opened.
  static sqlite3* openQueryOnly(const std::string& path);
  void installWatch(sqlite3* db);
  void closeWatcher();
  static void noteRollback(void* session);
  void endReaderUnit();

  sqlite3* db_;
  std::string user_;
  std::string schema_;
  std::string path_;
  sqlite3* reader_ = nullptr;
  sqlite3* watcher_ = nullptr;   //!< the connection of watchQuery, opened on first use
  bool watcherFailed_ = false;
  std::string watchText_;        //!< the ORX text of watchStmt_
  sqlite3_stmt* watchStmt_ = nullptr;
  sqlite3_stmt* watchVersionStmt_ = nullptr;  //!< reads the schema version on watcher_
  long long watchVersion_ = -1;  //!< the schema version watchStmt_ was translated at
  StatementWatch watch_;
  bool readerFailed_ = false;    //!< opening the reader failed once: not tried again
  std::set<PendingCursor*> cursors_;
  int syncLevel_ = -1;          //!< the level while syncs are deferred, -1 while they are not
  bool deferredCommits_ = false; //!< commits happened while syncs were deferred and are not synced yet
  bool rollingBack_ = false;     //!< a rollback asked for is running: the rollback hook does not count it
  int busyTimeoutMs_ = 10000;     //!< how long a write waits for another connection's write lock
  bool neverWaits_ = false;      //!< a locked database is met at once (neverWaitForLocks)
  long isolation_ = 2;           //!< committed reads until the connection asks for another level
  bool unitRead_ = false;        //!< a query of the open unit of work read through db_
  unsigned long lostUnits_ = 0;
  SessionError lostReason_;
};

//! The message itself, or for a failed check constraint named "xxxxx: text" that name.
const char* raisedMessage(const char* message);
//! SQLSTATE for a SQLite result code and message.
std::string sqlstateFor(int code, const char* message);
//! True when code, just returned by a call on db (null: a call without a connection), failed for want of
//! memory: SQLITE_NOMEM, or an I/O or open failure whose system error was ENOMEM (a mapping of the shared
//! memory or of the file, or a buffer of the file layer, that the process could not have).
bool failedForMemory(sqlite3* db, int code);
//! True when code, just returned by a call on db, is a write that failed because the file cannot grow
//! (EFBIG: the process's file-size limit or the file system's largest file).
bool failedForFileSize(sqlite3* db, int code);
//! sqlstateFor(), except that a failure for want of memory is HY001 whatever SQLite called it, and a
//! file that cannot grow is 57011, as a full disk is.
std::string sqlstateFor(sqlite3* db, int code, const char* message);
//! The text of a failure: SQLite's own; for a failure for want of memory that SQLite called something
//! else, "out of memory" with SQLite's words after it; for a file that cannot grow, SQLite's words
//! and the system's ("File too large").
std::string failureText(sqlite3* db, int code, const std::string& text);

} // namespace orx
