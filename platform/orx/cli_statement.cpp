// Statement handles: translation of a text into SQLite statements (compiled once, reused by every
// SQLExecute), execution with parameter arrays and data at execution, and the unit-of-work rules.
// An execution that runs more than one SQLite statement is wrapped in a savepoint: all or nothing.
#include "platform/orx/c_boundary.h"
#include "platform/orx/catalog.h"
#include "platform/orx/cli_handles.h"
#include "platform/orx/dialect.h"
#include "platform/orx/procedure_call.h"
#include "platform/orx/routine_function.h"

#include <cctype>
#include <cstring>
#include <strings.h>

using namespace orx;

namespace {

const char* const SAVEPOINT = "SAVEPOINT orx_statement";
const char* const RELEASE = "RELEASE orx_statement";
const char* const ROLLBACK_TO = "ROLLBACK TO orx_statement";

bool startsWithKeyword(const std::string& text, const char* keyword) {
  size_t at = 0;
  while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '('))
    ++at;
  size_t n = std::strlen(keyword);
  return text.size() >= at + n && strncasecmp(text.c_str() + at, keyword, n) == 0 &&
         (text.size() == at + n || !std::isalnum(static_cast<unsigned char>(text[at + n])));
}

// The text after leading blanks, parentheses and comments: where the statement's first keyword stands.
std::string statementStart(const char* text, size_t length) {
  size_t at = 0;
  while (at < length) {
    if (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '(') {
      ++at;
    } else if (at + 1 < length && text[at] == '-' && text[at + 1] == '-') {
      while (at < length && text[at] != '\n')
        ++at;
    } else if (at + 1 < length && text[at] == '/' && text[at + 1] == '*') {
      const char* end = static_cast<const char*>(memmem(text + at + 2, length - at - 2, "*/", 2));
      at = end ? static_cast<size_t>(end - text) + 2 : length;
    } else {
      break;
    }
  }
  return std::string(text + at, length - at < 16 ? length - at : 16);
}

} // namespace

namespace orx {

bool compileStatement(Statement& stmt, size_t index) {
  if (stmt.compiled[index])
    return true;
  sqlite3* db = stmt.session().db();
  const std::string& text = stmt.sql[index];
  int rc = sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &stmt.compiled[index], nullptr);
  if (rc != SQLITE_OK) {
    stmt.failSqlite(db, rc);
    sqlite3_finalize(stmt.compiled[index]);
    stmt.compiled[index] = nullptr;
    return false;
  }
  return true;
}

} // namespace orx

namespace {

bool compile(Statement& stmt, size_t index) { return compileStatement(stmt, index); }

// A schema version no database has: a statement translated "at" it is translated again.
constexpr long long kNeverTranslated = -2;

long long readVersion(sqlite3_stmt* query) {
  long long at = -1;
  if (query && sqlite3_step(query) == SQLITE_ROW)
    at = sqlite3_column_int64(query, 0);
  sqlite3_reset(query); // in autocommit mode this also ends the read it began
  return at;
}

// The schema version the statement's next execution sees (any connection's committed change of the
// schema raises it, as does the session's own); -1 where it cannot be read. Read once per execution,
// through a query kept with the statement.
long long schemaVersion(Statement& stmt) {
  const char* const pragma = "PRAGMA main.schema_version";
  Session& session = stmt.session();
  sqlite3* db = session.db();
  // A unit of work begun but not yet reading has no snapshot: a read on its own connection would take
  // one there and so decide where its first query reads. The reader, between units, sees the committed
  // state that snapshot would.
  if (!sqlite3_get_autocommit(db) && sqlite3_txn_state(db, nullptr) == SQLITE_TXN_NONE) {
    sqlite3* reader = session.reader();
    if (reader && sqlite3_txn_state(reader, nullptr) == SQLITE_TXN_NONE) {
      sqlite3_stmt* query = nullptr;
      long long at = sqlite3_prepare_v2(reader, pragma, -1, &query, nullptr) == SQLITE_OK ? readVersion(query) : -1;
      sqlite3_finalize(query);
      return at;
    }
  }
  if (!stmt.versionQuery && sqlite3_prepare_v2(db, pragma, -1, &stmt.versionQuery, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt.versionQuery);
    stmt.versionQuery = nullptr;
  }
  return readVersion(stmt.versionQuery);
}

// Translates and compiles a text; schema, when given, is the current schema its names are read in.
SQLRETURN prepareText(Statement& stmt, SQLCHAR* text, SQLINTEGER length, const std::string* schema = nullptr) {
  long n = textLength(text, length);
  if (!text)
    return stmt.fail("HY009", "invalid argument: no statement text");
  if (n < 0)
    return stmt.fail("HY090", "invalid string or buffer length: " + std::to_string(length));
  stmt.clearStatements();
  stmt.rowCount = -1;
  // A statement that changes the catalog reads it while it is translated (does the object exist?) and
  // writes it when it runs: in a unit of work both happen under the write lock, so that another
  // connection's change committed in between cannot turn the answer stale.
  std::string start = statementStart(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
  SessionError lockError;
  if (!stmt.dbc->autocommit &&
      (startsWithKeyword(start, "CREATE") || startsWithKeyword(start, "DROP") || startsWithKeyword(start, "ALTER")) &&
      !stmt.session().beginWrite(lockError))
    return stmt.fail(lockError);
  SessionInfo info{schema ? *schema : stmt.session().currentSchema()};
  const long long translatedAt = schemaVersion(stmt);
  Translation translation = translate(stmt.session().db(), info, reinterpret_cast<const char*>(text), n);
  if (!translation.ok)
    return stmt.fail(translation.sqlstate, translation.message);
  if (!translation.statements.empty() && translation.mainIndex >= translation.statements.size())
    return stmt.fail("HY000", "statement translation without a main statement");
  stmt.newSchema = translation.newCurrentSchema;
  stmt.updateAgain = std::move(translation.updateAgain);
  stmt.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
  stmt.translatedIn = info.currentSchema;
  stmt.translatedAt = translatedAt;
  stmt.call = translation.call;
  stmt.sql = std::move(translation.statements);
  stmt.compiled.assign(stmt.sql.size(), nullptr);
  stmt.mainIndex = translation.mainIndex;
  stmt.isQuery = translation.isQuery && !stmt.sql.empty();
  stmt.writeIntent = stmt.isQuery && translation.writeIntent;
  stmt.parameterCount = translation.parameterCount;
  stmt.markerPadding = std::move(translation.markerPadding);
  stmt.paddedValues.assign(stmt.markerPadding.size(), std::string());
  stmt.markerNumber = std::move(translation.markerNumber);
  stmt.markerLongest = std::move(translation.markerLongest);
  stmt.markerDatetime = std::move(translation.markerDatetime);
  // Only INSERT, UPDATE and DELETE count rows: DDL that the dialect writes as metadata inserts does not.
  stmt.countsRows = !stmt.sql.empty() && !stmt.isQuery &&
                    (startsWithKeyword(start, "INSERT") || startsWithKeyword(start, "UPDATE") ||
                     startsWithKeyword(start, "DELETE"));
  stmt.countsNoRows = !stmt.sql.empty() && !stmt.isQuery &&
                      (startsWithKeyword(stmt.sql[stmt.mainIndex], "UPDATE") ||
                       startsWithKeyword(stmt.sql[stmt.mainIndex], "DELETE"));
  // Later statements may name objects that earlier ones create: those compile when they run.
  for (size_t i = 0; i < stmt.sql.size(); ++i) {
    if (!compile(stmt, i)) {
      if (i == 0) {
        stmt.clearStatements();
        return SQL_ERROR;
      }
      stmt.clearDiagnostics();
      break;
    }
  }
  stmt.prepared = true;
  return SQL_SUCCESS;
}

bool execSql(Statement& stmt, const char* sql) {
  int rc = sqlite3_exec(stmt.session().db(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK)
    stmt.failSqlite(stmt.session().db(), rc);
  return rc == SQLITE_OK;
}

// Steps once; on a lock conflict caused by this session's own read snapshot, releases it and retries.
int firstStep(Statement& stmt, sqlite3_stmt* target, bool savepoint) {
  int rc = sqlite3_step(target);
  int primary = rc & 0xff;
  if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
    return rc;
  // A statement refused at its lock step stays active and keeps the snapshot: reset it first.
  sqlite3_reset(target);
  bool restarted = false;
  Session& session = stmt.session();
  if (session.readsOneState() && session.unitHasRead() && sqlite3_txn_state(session.db(), nullptr) == SQLITE_TXN_READ) {
    // A unit that reads one state and has read keeps its snapshot: SQLite refuses it the write lock at
    // once instead of waiting. It waits here as a write of any other unit would: when the other
    // connection rolls back, the write goes ahead; when it commits, the snapshot is out of date and the
    // write is refused with SQLITE_BUSY_SNAPSHOT (40001).
    for (int count = 0; rc == SQLITE_BUSY && session.waitForWriteLock(count); ++count) {
      rc = sqlite3_step(target);
      if ((rc & 0xff) == SQLITE_BUSY)
        sqlite3_reset(target);
    }
    return rc;
  }
  if (!session.releaseReadSnapshot(&stmt, !stmt.dbc->autocommit, restarted))
    return rc;
  // A restarted unit of work lost the savepoint; it held nothing yet (the first write is this one).
  if (restarted && savepoint && sqlite3_exec(stmt.session().db(), SAVEPOINT, nullptr, nullptr, nullptr) != SQLITE_OK)
    return rc;
  return sqlite3_step(target);
}

// A query opened while the unit of work has neither read nor written sees just the committed state,
// which the session's reader sees as well: read there, its cursor's snapshot does not keep the session
// from writing once another connection has committed (SQLite refuses a write on an outdated snapshot,
// and the cursor would have to be read into memory first). A unit of work that has read or written keeps
// its queries on its own connection and so its snapshot and its own changes; one whose queries began
// on the reader keeps reading there (the translator's catalog reads do not move it) until it writes. A query that
// calls a routine (or reads a view that does) does not compile on the reader (registerRoutineStandIns) and stays there too.
bool readsThroughReader(Statement& stmt) {
  Session& session = stmt.session();
  // A unit of work that reads one state reads it where it writes: SQLite then refuses its first write
  // when another connection has changed the state since.
  if (session.readsOneState() && session.inTransaction())
    return false;
  int state = sqlite3_txn_state(session.db(), nullptr);
  if (state == SQLITE_TXN_WRITE || (state == SQLITE_TXN_READ && !session.readerInUnit()))
    return false;
  sqlite3* reader = session.reader();
  if (!reader)
    return false;
  // A cursor of an earlier unit still open on the reader keeps it on the state that unit saw: a query
  // of a new unit reads the latest committed state on the session's own connection instead (a build
  // that reads its training data looks for a cancel request written meanwhile).
  if (!session.readerInUnit() && sqlite3_txn_state(reader, nullptr) != SQLITE_TXN_NONE)
    return false;
  if (stmt.readerStmt) {
    session.joinReaderToUnit();
    return true;
  }
  const std::string& text = stmt.sql[stmt.mainIndex];
  if (sqlite3_prepare_v2(reader, text.c_str(), static_cast<int>(text.size()), &stmt.readerStmt, nullptr) == SQLITE_OK &&
      stmt.readerStmt) {
    session.joinReaderToUnit();
    return true;
  }
  sqlite3_finalize(stmt.readerStmt);
  stmt.readerStmt = nullptr;
  return false;
}

// A query FOR UPDATE in an open unit of work takes the session's write lock before it reads, waiting
// for another connection's write unit like any write: it then reads the latest committed state, and no
// other connection can change that state before the unit ends, so the unit's check and its write are
// one step. The lock is taken by a write that changes nothing.
bool takeWriteLock(Statement& stmt, bool savepoint) {
  Session& session = stmt.session();
  sqlite3* db = session.db();
  if (!session.inTransaction() || sqlite3_txn_state(db, nullptr) == SQLITE_TXN_WRITE)
    return true;
  sqlite3_stmt* lock = nullptr;
  int rc = sqlite3_prepare_v2(db, "DELETE FROM main.\"SYSORX.TABLES\" WHERE 0", -1, &lock, nullptr);
  if (rc == SQLITE_OK)
    rc = firstStep(stmt, lock, savepoint);
  if (rc != SQLITE_DONE)
    stmt.failSqlite(db, rc);
  sqlite3_finalize(lock);
  return rc == SQLITE_DONE;
}

// ---- reading a table that already lies in the order asked for ------------------------------------
// "SELECT c1, c2, ... FROM t ORDER BY k" over a table that SQLite scans whole and then sorts returns the
// rows of the scan ordered by k, rows of equal keys in the order the scan met them (the sorter keeps the
// order in which rows reach it). When the scan meets the keys in that order already (integers that
// never fall), the same query without its ORDER BY returns exactly these rows in exactly this order,
// and the sort is saved: a table written in the order it is read by is read twice (once for its keys)
// instead of being sorted. The query names columns only, so reading it twice calls no function twice.
// Every other query runs as it is.

// One token of the query shape: an identifier (quoted or not; its name in name) or a punctuation mark.
struct ShapeToken {
  bool identifier = false;
  bool quoted = false;
  char mark = 0;
  std::string name;
  size_t start = 0; // where it begins in the text
  size_t end = 0;   // where it ends
};

// The tokens of sql, or false for a text with anything but identifiers, blanks, commas and dots.
bool shapeTokens(const std::string& sql, std::vector<ShapeToken>& tokens) {
  for (size_t at = 0; at < sql.size();) {
    const unsigned char c = static_cast<unsigned char>(sql[at]);
    ShapeToken token;
    token.start = at;
    if (std::isspace(c)) {
      ++at;
      continue;
    }
    if (c == ',' || c == '.') {
      token.mark = static_cast<char>(c);
      ++at;
    } else if (c == '"') {
      token.identifier = token.quoted = true;
      for (++at;; ++at) {
        if (at >= sql.size())
          return false;
        if (sql[at] == '"') {
          if (at + 1 < sql.size() && sql[at + 1] == '"')
            ++at;
          else
            break;
        }
        token.name += sql[at];
      }
      ++at;
      if (token.name.empty())
        return false;
    } else if (std::isalpha(c) || c == '_') {
      token.identifier = true;
      while (at < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[at])) || sql[at] == '_'))
        token.name += sql[at++];
    } else {
      return false;
    }
    token.end = at;
    tokens.push_back(std::move(token));
  }
  return true;
}

bool isKeyword(const ShapeToken& token, const char* word) {
  return token.identifier && !token.quoted && strcasecmp(token.name.c_str(), word) == 0;
}

// The parts of "SELECT c1, ... FROM [s.]t [[AS] a] ORDER BY k [ASC]" that reading it in table order needs.
struct OrderedScan {
  std::string key;                //!< k
  std::string table;              //!< t
  std::string scanned;            //!< the name the scan goes by: a, or t
  std::vector<std::string> items; //!< c1, ... as written
  std::string from;               //!< " FROM [s.]t [[AS] a]" as written
};

// For "SELECT c1, ... FROM [s.]t [[AS] a] ORDER BY k [ASC]": the text up to ORDER BY, with its parts in
// shape; empty for any other text.
std::string withoutOrderBy(const std::string& sql, OrderedScan& shape) {
  std::vector<ShapeToken> tokens;
  if (!shapeTokens(sql, tokens) || tokens.size() < 7 || !isKeyword(tokens[0], "SELECT"))
    return std::string();
  shape.items.clear();
  size_t at = 1;
  for (;; at += 2) {
    if (at + 1 >= tokens.size() || !tokens[at].identifier || isKeyword(tokens[at], "FROM"))
      return std::string();
    shape.items.push_back(sql.substr(tokens[at].start, tokens[at].end - tokens[at].start));
    if (tokens[at + 1].mark != ',')
      break;
  }
  if (!isKeyword(tokens[++at], "FROM"))
    return std::string();
  const size_t from = tokens[at].start;
  std::string& table = shape.table;
  std::string& scanned = shape.scanned;
  ++at;
  if (at + 2 < tokens.size() && tokens[at].identifier && tokens[at + 1].mark == '.')
    at += 2;
  if (at >= tokens.size() || !tokens[at].identifier || isKeyword(tokens[at], "ORDER"))
    return std::string();
  table = scanned = tokens[at].name;
  ++at;
  if (at < tokens.size() && isKeyword(tokens[at], "AS"))
    ++at;
  if (at < tokens.size() && tokens[at].identifier && !isKeyword(tokens[at], "ORDER"))
    scanned = tokens[at++].name;
  if (at + 2 >= tokens.size() || !isKeyword(tokens[at], "ORDER") || !isKeyword(tokens[at + 1], "BY") ||
      !tokens[at + 2].identifier)
    return std::string();
  shape.key = tokens[at + 2].name;
  const size_t end = at + 3 + (at + 3 < tokens.size() && isKeyword(tokens[at + 3], "ASC") ? 1 : 0);
  if (end != tokens.size())
    return std::string();
  size_t order = tokens[at].start;
  while (order > 0 && std::isspace(static_cast<unsigned char>(sql[order - 1])))
    --order;
  shape.from = " " + sql.substr(from, order - from);
  return sql.substr(0, order);
}

// The detail texts of the query plan of sql on db, in order; false when there is none.
bool planOf(sqlite3* db, const std::string& sql, std::vector<std::string>& details) {
  details.clear();
  const std::string explain = "EXPLAIN QUERY PLAN " + sql;
  sqlite3_stmt* plan = nullptr;
  if (sqlite3_prepare_v2(db, explain.c_str(), static_cast<int>(explain.size()), &plan, nullptr) != SQLITE_OK || !plan) {
    sqlite3_finalize(plan);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(plan)) == SQLITE_ROW) {
    const unsigned char* detail = sqlite3_column_text(plan, 3);
    details.emplace_back(detail ? reinterpret_cast<const char*>(detail) : "");
  }
  sqlite3_finalize(plan);
  return rc == SQLITE_DONE;
}

// The result column of the scan that the ORDER BY names, when the table is a table (not a view), the
// sorted query a plain scan of it (under the name scanned) followed by the sort, and the scan that hands
// the rows over (scanText) the same plain scan; -1 otherwise.
int orderKeyColumn(Statement& stmt, sqlite3* db, const std::string& scanText, const OrderedScan& shape) {
  if (sqlite3_table_column_metadata(db, nullptr, shape.table.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr) != SQLITE_OK)
    return -1;
  std::vector<std::string> sorted, plain;
  if (!planOf(db, stmt.sql[stmt.mainIndex], sorted) || !planOf(db, scanText, plain))
    return -1;
  const std::string scan = "SCAN " + shape.scanned;
  if (plain.size() != 1 || plain[0] != scan || sorted.size() != 2 || sorted[0] != scan ||
      sorted[1] != "USE TEMP B-TREE FOR ORDER BY")
    return -1;
  // ORDER BY names a result column by its name; a name that two columns share is left to the sorter.
  int found = -1;
  for (int i = 0; i < sqlite3_column_count(stmt.inOrderStmt); ++i) {
    const char* name = sqlite3_column_name(stmt.inOrderStmt, i);
    if (name && sqlite3_stricmp(name, shape.key.c_str()) == 0) {
      if (found >= 0)
        return -1;
      found = i;
    }
  }
  return static_cast<size_t>(found) < shape.items.size() ? found : -1;
}

// The keys the check has met so far.
struct KeyOrder {
  bool seen = false;
  sqlite3_int64 last = 0;
};

const char* const kKeyOrderPointer = "orx_key_order";

// ORX_KEY_FALLS(order, k): 1 at the first key k that is not an integer or falls below the one before,
// where the check's scan stops; 0 for a key in order. Without the check's pointer (any other caller) 1.
void keyFalls(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* order = static_cast<KeyOrder*>(boundPointer(context, argv[0], kKeyOrderPointer));
  if (!order) {
    sqlite3_result_int(context, 1);
    return;
  }
  const bool integer = sqlite3_value_type(argv[1]) == SQLITE_INTEGER;
  const sqlite3_int64 k = sqlite3_value_int64(argv[1]);
  const bool falls = !integer || (order->seen && k < order->last);
  order->seen = true;
  order->last = k;
  sqlite3_result_int(context, falls ? 1 : 0);
}

// True when check (the scan "SELECT 1 FROM t WHERE ORX_KEY_FALLS(?1, k)") meets integer keys that never
// fall: it returns no row then. SQLite runs the whole check in one step, reading the key column alone.
bool keysAscend(sqlite3_stmt* check, int& rc) {
  KeyOrder order;
  sqlite3_reset(check);
  rc = SQLITE_OK;
  if (sqlite3_bind_pointer(check, 1, &order, kKeyOrderPointer, nullptr) != SQLITE_OK)
    return false;
  rc = sqlite3_step(check);
  sqlite3_reset(check);
  sqlite3_bind_null(check, 1);
  return rc == SQLITE_DONE;
}

// Opens the cursor of the main query on db through its copy without ORDER BY, standing on the first row,
// when that gives the same rows in the same order; false (nothing open) otherwise. The copy filters
// its rows with ORX_TAKE_ROW(statement, c1, ...), which passes every row except while a row set is
// being filled (cli_fetch.cpp): then the scan hands the rows over itself and stops once the set is full.
// stopped: SQLITE_INTERRUPT when the connection's watch ended the scan or its check (the query must then
// end as interrupted, not run again sorted).
bool openInScanOrder(Statement& stmt, sqlite3* db, int& stopped) {
  stmt.inOrder = false;
  stopped = SQLITE_OK;
  if (stmt.parameterCount != 0)
    return false;
  OrderedScan shape;
  const std::string unordered = withoutOrderBy(stmt.sql[stmt.mainIndex], shape);
  if (unordered.empty())
    return false;
  std::string columns;
  for (const std::string& item : shape.items)
    columns += ", " + item;
  const std::string scanText = unordered + " WHERE ORX_TAKE_ROW(?1" + columns + ")";
  if (stmt.inOrderStmt && sqlite3_db_handle(stmt.inOrderStmt) != db) {
    sqlite3_finalize(stmt.inOrderStmt);
    sqlite3_finalize(stmt.inOrderCheck);
    stmt.inOrderStmt = stmt.inOrderCheck = nullptr;
  }
  if (!stmt.inOrderStmt) {
    if (sqlite3_prepare_v2(db, scanText.c_str(), static_cast<int>(scanText.size()), &stmt.inOrderStmt, nullptr) !=
            SQLITE_OK ||
        !stmt.inOrderStmt || sqlite3_bind_pointer(stmt.inOrderStmt, 1, &stmt, kRowSetPointer, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt.inOrderStmt);
      stmt.inOrderStmt = nullptr;
      return false;
    }
  }
  const int keyColumn = orderKeyColumn(stmt, db, scanText, shape);
  if (keyColumn < 0)
    return false;
  const std::string checkText = "SELECT 1" + shape.from + " WHERE ORX_KEY_FALLS(?1, " + shape.items[keyColumn] + ")";
  if (stmt.inOrderCheck && checkText != sqlite3_sql(stmt.inOrderCheck)) {
    sqlite3_finalize(stmt.inOrderCheck);
    stmt.inOrderCheck = nullptr;
  }
  if (!stmt.inOrderCheck &&
      (sqlite3_prepare_v2(db, checkText.c_str(), static_cast<int>(checkText.size()), &stmt.inOrderCheck, nullptr) !=
           SQLITE_OK ||
       !stmt.inOrderCheck)) {
    sqlite3_finalize(stmt.inOrderCheck);
    stmt.inOrderCheck = nullptr;
    return false;
  }
  std::vector<std::string> checkPlan;
  if (!planOf(db, checkText, checkPlan) || checkPlan.size() != 1 || checkPlan[0] != "SCAN " + shape.scanned)
    return false;
  sqlite3_stmt* scan = stmt.inOrderStmt;
  sqlite3_reset(scan);
  // The first step holds the snapshot that the check reads as well. A schema change since the plans
  // were looked at recompiles the statement on that step: the query then runs as it is.
  const int prepares = sqlite3_stmt_status(scan, SQLITE_STMTSTATUS_REPREPARE, 0);
  int rc = sqlite3_step(scan);
  int checked = SQLITE_OK;
  if (rc != SQLITE_ROW || prepares != sqlite3_stmt_status(scan, SQLITE_STMTSTATUS_REPREPARE, 0) ||
      !keysAscend(stmt.inOrderCheck, checked)) {
    if (rc == SQLITE_INTERRUPT || checked == SQLITE_INTERRUPT)
      stopped = SQLITE_INTERRUPT;
    sqlite3_reset(scan);
    return false;
  }
  stmt.inOrder = true;
  stmt.stepping = stmt.peeked = true;
  stmt.session().addCursor(&stmt);
  stmt.cursorOpen = true;
  return true;
}

// What became of an UPDATE made again in its second way.
enum class Again { NotTried, Failed, Done };

// A searched UPDATE refused by a unique key as SQLite wrote its rows one by one (SQLite has undone it)
// is made in steps that meet no conflict on the way: the new rows, computed from the rows as they were
// before the statement, go to a temporary table; the old rows are deleted and the new ones inserted with
// their row ids, so that only keys the final rows share are a conflict (23505, nothing changed). The
// failed statement's bound markers move to the query that computes the new rows. NotTried: the second
// way does not apply (the failure stands); Failed: its failure is recorded; Done: changed counts the rows.
Again updateAgain(Statement& stmt, sqlite3_stmt* failed, long long& changed) {
  const Translation::UpdateAgain& again = stmt.updateAgain;
  sqlite3* db = stmt.session().db();
  // The table's columns in order, and whether an INTEGER key is the row id.
  std::vector<std::string> columns;
  std::vector<std::string> keys;
  sqlite3_stmt* info = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info(?1)", -1, &info, nullptr) != SQLITE_OK) {
    sqlite3_finalize(info);
    return Again::NotTried;
  }
  sqlite3_bind_text(info, 1, again.tableName.c_str(), static_cast<int>(again.tableName.size()), SQLITE_TRANSIENT);
  bool integerKey = false;
  while (sqlite3_step(info) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
    const char* type = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
    columns.emplace_back(name ? name : "");
    if (sqlite3_column_int(info, 2) > 0) {
      keys.push_back(columns.back());
      integerKey = type && sqlite3_stricmp(type, "INTEGER") == 0;
    }
  }
  sqlite3_finalize(info);
  if (columns.empty())
    return Again::NotTried;
  // A table whose one INTEGER key column is the row id: the key's new value is the row's new row id.
  const bool keyIsRowid = keys.size() == 1 && integerKey;
  // A name of the row id that is no column's name.
  std::string rowid;
  for (const char* word : {"rowid", "_rowid_", "oid"}) {
    if (rowid.empty() && std::none_of(columns.begin(), columns.end(),
                                      [&](const std::string& c) { return sqlite3_stricmp(c.c_str(), word) == 0; }))
      rowid = word;
  }
  if (rowid.empty())
    return Again::NotTried;
  for (const std::string& column : again.columns) {
    if (std::none_of(columns.begin(), columns.end(),
                     [&](const std::string& c) { return sqlite3_stricmp(c.c_str(), column.c_str()) == 0; }))
      return Again::NotTried;
  }
  // Each column's value among the temporary table's columns: "0" the row id, then the assigned values,
  // then the old values of the columns not assigned, which the query of the new rows adds to its list.
  const size_t assigned = again.columns.size();
  std::string select = "SELECT " + rowid + again.values;
  std::string insertColumns = keyIsRowid ? "" : rowid;
  std::string insertValues = keyIsRowid ? "" : "\"0\"";
  std::string newRowid = "\"0\"";
  size_t width = 1 + assigned;
  for (const std::string& column : columns) {
    size_t source = 0;
    for (size_t i = 0; i < assigned; ++i) {
      if (sqlite3_stricmp(again.columns[i].c_str(), column.c_str()) == 0)
        source = 1 + i;
    }
    if (source == 0) {
      source = width++;
      select += ", " + quoteIdentifier(column);
    }
    const std::string value = quoteIdentifier(std::to_string(source));
    if (keyIsRowid && column == keys[0])
      newRowid = value;
    insertColumns += std::string(insertColumns.empty() ? "" : ", ") + quoteIdentifier(column);
    insertValues += std::string(insertValues.empty() ? "" : ", ") + value;
  }
  select += again.from;
  // A routine that a value calls may run an UPDATE of its own on this connection: each level has its own
  // temporary table and savepoint.
  static thread_local int depth = 0;
  struct Level {
    Level() { ++depth; }
    ~Level() { --depth; }
  } const level;
  const std::string suffix = std::to_string(depth) + "\"";
  const std::string rows = "temp.\"ORX..UPDATED ROWS " + suffix;
  const std::string savepoint = "\"ORX..UPDATE AGAIN " + suffix;
  std::string create = "CREATE TEMP TABLE " + rows + " (\"0\" INTEGER PRIMARY KEY";
  for (size_t c = 1; c < width; ++c)
    create += ", " + quoteIdentifier(std::to_string(c));
  create += ")";
  if (sqlite3_exec(db, ("SAVEPOINT " + savepoint).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return Again::NotTried;
  const auto undo = [&] {
    sqlite3_exec(db, ("ROLLBACK TO " + savepoint).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, ("RELEASE " + savepoint).c_str(), nullptr, nullptr, nullptr);
  };
  // The new rows: prepared before anything is written, so that a query SQLite does not take leaves the
  // first failure standing.
  const std::string compute = "INSERT INTO " + rows + " " + select;
  sqlite3_stmt* computeStmt = nullptr;
  if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, compute.c_str(), static_cast<int>(compute.size()), &computeStmt, nullptr) != SQLITE_OK ||
      sqlite3_bind_parameter_count(computeStmt) != sqlite3_bind_parameter_count(failed) ||
      sqlite3_transfer_bindings(failed, computeStmt) != SQLITE_OK) {
    sqlite3_finalize(computeStmt);
    undo();
    return Again::NotTried;
  }
  int rc = sqlite3_step(computeStmt);
  while (rc == SQLITE_ROW)
    rc = sqlite3_step(computeStmt);
  const long long count = sqlite3_changes64(db);
  sqlite3_finalize(computeStmt);  // keeps a failure's message on the connection
  std::vector<std::string> steps;
  steps.push_back("DELETE FROM " + again.table + " WHERE " + rowid + " IN (SELECT \"0\" FROM " + rows + ")");
  steps.push_back("INSERT INTO " + again.table + " (" + insertColumns + ") SELECT " + insertValues + " FROM " + rows +
                  " ORDER BY \"0\"");
  // The table's update trigger brings these columns to their stored form, as after the UPDATE itself.
  if (!again.normalized.empty()) {
    std::string set;
    for (const std::string& column : again.normalized)
      set += std::string(set.empty() ? "" : ", ") + quoteIdentifier(column) + " = " + quoteIdentifier(column);
    steps.push_back("UPDATE " + again.table + " SET " + set + " WHERE " + rowid + " IN (SELECT " + newRowid +
                    " FROM " + rows + ")");
  }
  steps.push_back("DROP TABLE " + rows);
  for (size_t i = 0; rc == SQLITE_DONE && i < steps.size(); ++i)
    rc = sqlite3_exec(db, steps[i].c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? SQLITE_DONE
                                                                                      : sqlite3_extended_errcode(db);
  if (rc != SQLITE_DONE) {
    stmt.failSqlite(db, rc);
    undo();
    return Again::Failed;
  }
  if (sqlite3_exec(db, ("RELEASE " + savepoint).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    stmt.failSqlite(db, sqlite3_extended_errcode(db));
    undo();
    return Again::Failed;
  }
  changed = count;
  return Again::Done;
}

// Runs SQLite statement index for parameter row `row`; the main statement of a query stays open.
bool runOne(Statement& stmt, size_t index, size_t row, bool savepoint) {
  if (!compile(stmt, index))
    return false;
  sqlite3_stmt* target = stmt.compiled[index];
  sqlite3* db = stmt.session().db();
  bool main = index == stmt.mainIndex;
  if (main && stmt.isQuery) {
    if (stmt.writeIntent && !takeWriteLock(stmt, savepoint))
      return false;
    stmt.onReader = readsThroughReader(stmt);
    if (stmt.onReader) {
      target = stmt.readerStmt;
      db = sqlite3_db_handle(target);
    } else {
      stmt.session().noteUnitRead();
    }
    int stopped = SQLITE_OK;
    if (openInScanOrder(stmt, db, stopped))
      return true;
    if (stopped == SQLITE_INTERRUPT) {
      stmt.failSqlite(db, SQLITE_INTERRUPT);
      return false;
    }
  }
  sqlite3_reset(target);
  // A scan in table order on this connection reads its remaining rows before a write could reach them.
  if (!sqlite3_stmt_readonly(target) && !stmt.session().drainBeforeWrite()) {
    stmt.fail("HY000", "an open cursor could not read its remaining rows before the write");
    return false;
  }
  // Every marker is bound anew for each row.
  if (main && !bindParameterRow(stmt, target, row))
    return false;
  const unsigned long routinesBefore = routineCallsOnThread();
  int rc = firstStep(stmt, target, savepoint);
  if (main && stmt.isQuery) {
    if (rc == SQLITE_ROW) {
      stmt.stepping = stmt.peeked = true;
      stmt.session().addCursor(&stmt);
    } else if (rc != SQLITE_DONE) {
      stmt.failSqlite(db, rc);
      sqlite3_reset(target);
      return false;
    } else {
      sqlite3_reset(target);
    }
    stmt.cursorOpen = true;
    return true;
  }
  while (rc == SQLITE_ROW)
    rc = sqlite3_step(target);
  long long changed = -1;
  if (rc != SQLITE_DONE) {
    const int conflict = sqlite3_extended_errcode(db);
    const size_t diagnostics = stmt.diagnostics.size();
    stmt.failSqlite(db, rc);
    sqlite3_reset(target);
    // A routine the statement called would run again for the rows it reached: it may act outside the
    // database or count its calls, so such a statement keeps the conflict SQLite met row by row.
    if (!main || stmt.updateAgain.values.empty() ||
        (conflict != SQLITE_CONSTRAINT_UNIQUE && conflict != SQLITE_CONSTRAINT_PRIMARYKEY) ||
        routineCallsOnThread() != routinesBefore)
      return false;
    // The statement's own failure stands only when the second way is not tried.
    std::vector<Diagnostic> failure(stmt.diagnostics.begin() + static_cast<std::ptrdiff_t>(diagnostics),
                                    stmt.diagnostics.end());
    stmt.diagnostics.resize(diagnostics);
    const Again outcome = updateAgain(stmt, target, changed);
    if (outcome == Again::NotTried)
      stmt.diagnostics.insert(stmt.diagnostics.end(), failure.begin(), failure.end());
    if (outcome != Again::Done)
      return false;
  }
  if (main && stmt.countsRows)
    stmt.rowCount += changed >= 0 ? changed : sqlite3_changes(db);
  sqlite3_reset(target);
  return true;
}

// Executes all statements for all parameter rows, after every data-at-execution value has arrived.
SQLRETURN run(Statement& stmt) {
  const StatementScope scope;
  // A statement that finds no unit of work open begins one (its own, or the caller's first).
  if (!stmt.session().inTransaction())
    stmt.session().unitStarts();
  if (stmt.call)
    return executeCall(stmt);
  SessionError error;
  if (!stmt.dbc->autocommit && !stmt.session().begin(error))
    return stmt.fail(error);
  size_t rows = stmt.isQuery ? 1 : stmt.paramsetSize;
  bool savepoint = rows * stmt.sql.size() > 1;
  if (savepoint && !execSql(stmt, SAVEPOINT))
    return SQL_ERROR;
  stmt.rowCount = stmt.countsRows ? 0 : -1;
  for (size_t row = 0; row < rows; ++row) {
    if (stmt.currentParamRow)
      *stmt.currentParamRow = static_cast<SQLUINTEGER>(row + 1);
    for (size_t i = 0; i < stmt.sql.size(); ++i) {
      if (!runOne(stmt, i, row, savepoint)) {
        stmt.close();
        if (savepoint) {
          sqlite3_exec(stmt.session().db(), ROLLBACK_TO, nullptr, nullptr, nullptr);
          sqlite3_exec(stmt.session().db(), RELEASE, nullptr, nullptr, nullptr);
        }
        if (!stmt.isQuery)
          stmt.rowCount = -1;
        return SQL_ERROR;
      }
    }
  }
  if (savepoint && !execSql(stmt, RELEASE)) {
    stmt.close();
    return SQL_ERROR;
  }
  if (!stmt.newSchema.empty())
    stmt.session().setCurrentSchema(stmt.newSchema);
  return stmt.countsNoRows && stmt.rowCount == 0 ? SQL_NO_DATA_FOUND : SQL_SUCCESS;
}

SQLRETURN execute(Statement& stmt) {
  if (!stmt.prepared)
    return stmt.fail("HY010", "function sequence error: no statement prepared");
  stmt.close();
  if (SQLRETURN current = translateIfSchemaChanged(stmt); current != SQL_SUCCESS)
    return current;
  for (int i = 0; i < stmt.parameterCount; ++i)
    if (static_cast<size_t>(i) >= stmt.params.size() || !stmt.params[i].bound)
      return stmt.fail("07002", "parameter marker " + std::to_string(i + 1) + " is not bound");
  bool pending = false;
  for (ParamBinding& p : stmt.params) {
    p.atExecution = isDataAtExecution(p);
    p.direct = bindsDirectly(p);
    p.received = p.nullReceived = false;
    p.pieces.clear();
    pending = pending || p.atExecution;
  }
  if (!pending) {
    RoutineWarnings warnings;
    return warnings.report(stmt, run(stmt));
  }
  if (stmt.paramsetSize > 1)
    return stmt.fail("HYC00", "data at execution with parameter arrays is not supported");
  stmt.needData = true;
  stmt.currentDataParam = -1;
  return SQL_NEED_DATA;
}

} // namespace

namespace orx {

SQLRETURN translateIfSchemaChanged(Statement& stmt) {
  // The translation wrote the catalog's types into the statements (a DECIMAL column's scale decides its
  // exact arithmetic, a view is written out as its query): after any connection changed the schema, the
  // statement is what the same text translated now gives (a dropped object an error, a redefined one its
  // new form). Its names keep the meaning they had when it was prepared: the current schema of then.
  if (stmt.cursorOpen || schemaVersion(stmt) == stmt.translatedAt)
    return SQL_SUCCESS;
  const std::string text = stmt.text;
  const std::string schema = stmt.translatedIn;
  SQLRETURN prepared = prepareText(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                   static_cast<SQLINTEGER>(text.size()), &schema);
  if (prepared != SQL_SUCCESS) {
    // The statement stays prepared from its text: the next use translates it again (an object dropped
    // meanwhile may be back by then).
    stmt.prepared = true;
    stmt.text = text;
    stmt.translatedIn = schema;
    stmt.translatedAt = kNeverTranslated;
  }
  return prepared;
}

void* boundPointer(sqlite3_context* context, sqlite3_value* argument, const char* type) {
  // SQLite keeps the note for a parameter argument until the statement is reset, when a new pointer
  // may be bound; asking the value itself compares the type's text for every row.
  if (void* kept = sqlite3_get_auxdata(context, 0))
    return kept;
  void* pointer = sqlite3_value_pointer(argument, type);
  if (pointer)
    sqlite3_set_auxdata(context, 0, pointer, nullptr);
  return pointer;
}

int registerScanFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
  int rc = sqlite3_create_function_v2(db, "ORX_KEY_FALLS", 2, flags, nullptr, guardedFunction<keyFalls>, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "ORX_TAKE_ROW", -1, flags, nullptr, guardedFunction<takeRow>, nullptr, nullptr, nullptr);
  return rc;
}

} // namespace orx

extern "C" SQLRETURN SQLAllocStmt(SQLHDBC hdbc, SQLHSTMT* phstmt) {
  return cliGuard(SQL_HANDLE_DBC, hdbc, [&]() -> SQLRETURN {
    Connection* dbc = startCall(findConnection(hdbc));
    if (!dbc)
      return SQL_INVALID_HANDLE;
    if (!phstmt)
      return dbc->fail("HY009", "invalid argument: null output handle pointer");
    if (!dbc->session)
      return dbc->fail("08003", "connection not open");
    return allocateChild(dbc, dbc->statements, phstmt);
  });
}

extern "C" SQLRETURN SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT option) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    Statement* stmt = startCall(findStatement(hstmt));
    if (!stmt)
      return SQL_INVALID_HANDLE;
    switch (option) {
    case SQL_CLOSE:
      stmt->close();
      stmt->needData = false;
      return SQL_SUCCESS;
    case SQL_DROP: dropStatement(stmt); return SQL_SUCCESS;
    case SQL_UNBIND: stmt->columns.clear(); return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
      if (stmt->needData)
        return stmt->fail("HY010", "function sequence error: data at execution is pending");
      stmt->params.clear();
      return SQL_SUCCESS;
    default: return stmt->fail("HY092", "option type out of range: " + std::to_string(option));
    }
  });
}

extern "C" SQLRETURN SQLCloseCursor(SQLHSTMT hstmt) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (!stmt->cursorOpen)
      return stmt->fail("24000", "invalid cursor state: no cursor is open");
    stmt->close();
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLSetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT option, SQLUINTEGER value) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    switch (option) {
    case SQL_ROWSET_SIZE:
      if (value == 0)
        return stmt->fail("HY024", "invalid attribute value: row-set size 0");
      stmt->rowsetSize = value;
      return SQL_SUCCESS;
    case SQL_BIND_TYPE: stmt->bindType = value; return SQL_SUCCESS;
    case SQL_CURSOR_HOLD:
      if (value > 1)
        return stmt->fail("HY024", "invalid cursor hold value");
      stmt->cursorHold = value;
      return SQL_SUCCESS;
    default: return stmt->fail("HY092", "option type out of range: " + std::to_string(option));
    }
  });
}

extern "C" SQLRETURN SQLPrepare(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER length) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    return prepareText(*stmt, text, length);
  });
}

extern "C" SQLRETURN SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER length) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    rc = prepareText(*stmt, text, length);
    return rc == SQL_SUCCESS ? execute(*stmt) : rc;
  });
}

extern "C" SQLRETURN SQLExecute(SQLHSTMT hstmt) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    return execute(*stmt);
  });
}

extern "C" SQLRETURN SQLParamData(SQLHSTMT hstmt, SQLPOINTER* token) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    Statement* stmt = startCall(findStatement(hstmt));
    if (!stmt)
      return SQL_INVALID_HANDLE;
    if (!stmt->needData)
      return stmt->fail("HY010", "function sequence error: no data at execution is pending");
    if (stmt->currentDataParam >= 0)
      stmt->params[stmt->currentDataParam].received = true;
    for (size_t i = stmt->currentDataParam + 1; i < stmt->params.size(); ++i) {
      if (stmt->params[i].atExecution) {
        stmt->currentDataParam = static_cast<int>(i);
        if (token)
          *token = stmt->params[i].value;
        return SQL_NEED_DATA;
      }
    }
    stmt->needData = false;
    stmt->currentDataParam = -1;
    return run(*stmt);
  });
}

extern "C" SQLRETURN SQLRowCount(SQLHSTMT hstmt, SQLINTEGER* rows) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (!rows)
      return stmt->fail("HY009", "invalid argument: null row count pointer");
    *rows = stmt->rowCount;
    return SQL_SUCCESS;
  });
}
