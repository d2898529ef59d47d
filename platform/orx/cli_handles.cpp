// The handle registry, diagnostics recording, and the cursor side of a statement handle (draining the
// remaining rows into memory, closing). The registry is process-wide and guarded by one mutex.
#include "platform/orx/cli_handles.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace orx {

namespace {

// Function-local statics are built at first use, so a handle can be registered even while other
// static objects are still being constructed.
std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<const void*, Handle*>& registry() {
  static std::unordered_map<const void*, Handle*> handles;
  return handles;
}

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string boundedText(const std::string& text, size_t max) {
  if (text.size() <= max)
    return text;
  size_t end = max;
  // text[end] is the first byte cut off; a continuation byte there means the cut falls inside a
  // character. With max 4, "abc€" (3 + 3 bytes) steps back from 4 to 3 and gives "abc".
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

} // namespace

// The key is the address of the Handle part, while allocateChild hands out the address of the
// whole object. Lookups match only while the two are equal, so Handle has to stay the first base
// of every handle type.
void registerHandle(Handle* handle) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry()[handle] = handle;
}

void unregisterHandle(Handle* handle) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry().erase(handle);
}

Handle* findHandle(SQLHANDLE handle, HandleKind kind) {
  if (!handle)
    return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex());
  auto found = registry().find(handle);
  if (found == registry().end() || found->second->kind != kind)
    return nullptr;
  return found->second;
}

SQLRETURN Handle::fail(const std::string& sqlstate, const std::string& text, SQLINTEGER native, SQLRETURN rc) {
  Diagnostic record;
  record.sqlstate = sqlstate.size() == 5 ? sqlstate : "HY000";
  record.native = native;
  // The prefix counts towards the limit, which leaves 1017 bytes for the text itself.
  record.text = boundedText("[ORX] " + text, MAX_DIAGNOSTIC_TEXT);
  diagnostics.push_back(std::move(record));
  return rc;
}

SQLRETURN Handle::failSqlite(sqlite3* db, int rc) {
  const char* message = raisedMessage(sqlite3_errmsg(db));
  std::string text = message && *message ? message : sqlite3_errstr(rc);
  if (rc == SQLITE_BUSY_SNAPSHOT)
    text = "another connection changed the database after this unit of work read it: roll the unit back "
           "and run it again";
  std::string sqlstate = sqlstateFor(db, rc, message);
  text = failureText(db, rc, text);
  // Five characters plus ": " make the 7 compared: with state 23505, "23505: duplicate key"
  // becomes "duplicate key".
  if (text.compare(0, 7, sqlstate + ": ") == 0) // a raised SQLSTATE is the diagnostic's, not its text's
    text.erase(0, 7);
  return fail(sqlstate, text, rc);
}

void readValue(sqlite3_value* column, Value& value, bool borrow) {
  value.type = sqlite3_value_type(column);
  value.borrowed = nullptr;
  value.borrowedSize = 0;
  switch (value.type) {
  case SQLITE_INTEGER: value.integer = sqlite3_value_int64(column); break;
  case SQLITE_FLOAT: value.real = sqlite3_value_double(column); break;
  case SQLITE_TEXT:
  case SQLITE_BLOB: {
    const void* data = value.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(column))
                                                 : sqlite3_value_blob(column);
    // The size is asked for after the text or blob call, because that call may convert the value
    // and so change its byte count.
    int size = sqlite3_value_bytes(column);
    if (data && size > 0 && borrow) {
      value.borrowed = static_cast<const char*>(data);
      value.borrowedSize = static_cast<size_t>(size);
      value.bytes.clear();
    } else if (data && size > 0)
      value.bytes.assign(static_cast<const char*>(data), size);
    else
      value.bytes.clear();
    return;
  }
  default: break;
  }
  // Rows are reused between fetches, so the bytes of an earlier text value must not linger behind
  // a number or a null.
  value.bytes.clear();
}

void readRow(sqlite3_stmt* stmt, Row& row, bool borrow) {
  int count = sqlite3_column_count(stmt);
  row.resize(count);
  // One locked column access per value; the value calls need no lock of their own.
  for (int i = 0; i < count; ++i)
    readValue(sqlite3_column_value(stmt, i), row[i], borrow);
}

Row readRow(sqlite3_stmt* stmt) {
  Row row;
  readRow(stmt, row);
  return row;
}

Statement::~Statement() {
  close();
  clearStatements();
}

bool Statement::drain() {
  if (!stepping)
    return true;
  sqlite3_stmt* main = cursorStatement();
  for (Value& value : current) // the fetched row outlives the statement's reset
    value.own();
  // A peeked row has to be stored before the next step passes it. With row 1 fetched and row 2
  // peeked, buffered receives 2 here and 3 onwards from the loop.
  if (peeked)
    buffered.push_back(readRow(main));
  int rc;
  while ((rc = sqlite3_step(main)) == SQLITE_ROW)
    buffered.push_back(readRow(main));
  sqlite3_reset(main);
  stepping = peeked = false;
  dbc->session->removeCursor(this);
  // A step that fails gives false, yet the rows read before it stay in buffered and cursorOpen is
  // unchanged.
  return rc == SQLITE_DONE;
}

void Statement::close() {
  // cursorStatement chooses by inOrder and onReader, so the reset comes before those flags are
  // cleared.
  if (stepping && mainIndex < compiled.size() && cursorStatement())
    sqlite3_reset(cursorStatement());
  if (stepping && dbc->session)
    dbc->session->removeCursor(this);
  stepping = peeked = onReader = inOrder = false;
  buffered.clear();
  cursorOpen = false;
  hasCurrent = false;
  current.clear();
}

void Statement::clearStatements() {
  // Closing needs the compiled statements, so it precedes finalizing them. Entries never compiled
  // are null, which sqlite3_finalize ignores. The application's text and the column and marker
  // bindings are kept.
  close();
  for (sqlite3_stmt* stmt : compiled)
    sqlite3_finalize(stmt);
  sqlite3_finalize(readerStmt);
  readerStmt = nullptr;
  sqlite3_finalize(inOrderStmt);
  sqlite3_finalize(inOrderCheck);
  inOrderStmt = inOrderCheck = nullptr;
  sqlite3_finalize(versionQuery);
  versionQuery = nullptr;
  compiled.clear();
  sql.clear();
  resultColumns = {};
  resultColumnsRead = false;
  realColumns.clear();
  numericColumns.clear();
  columnKinds.clear();
  defaultCTypes.clear();
  prepared = false;
  call.reset();
  isQuery = false;
  needData = false;
}

void dropStatement(Statement* stmt) { deleteChild(stmt, stmt->dbc->statements); }

Statement* usableStatement(SQLHSTMT hstmt, SQLRETURN& rc) {
  Statement* stmt = startCall(findStatement(hstmt));
  // Set even when a statement is returned, so rc means something only together with a null result.
  rc = SQL_INVALID_HANDLE;
  if (!stmt)
    return nullptr;
  if (stmt->needData) {
    rc = stmt->fail("HY010", "function sequence error: data at execution is pending");
    return nullptr;
  }
  return stmt;
}

std::string FileArguments::terminatedFileName() const {
  const char* name = reinterpret_cast<const char*>(fileName);
  // fileName must not be null; a name that fills its whole array needs no terminator.
  return std::string(name, strnlen(name, maxFileNameLength > 0 ? maxFileNameLength : 4096));
}

long textLength(const SQLCHAR* text, long length) {
  if (!text)
    return -1;
  if (length == SQL_NTS)
    return static_cast<long>(std::strlen(reinterpret_cast<const char*>(text)));
  return length >= 0 ? length : -1;
}

bool copyText(const std::string& text, SQLCHAR* buffer, long bufferLength, SQLSMALLINT* length) {
  // The full length is reported even on truncation, capped at what SQLSMALLINT holds: 40000 bytes
  // report 32767.
  if (length)
    *length = static_cast<SQLSMALLINT>(text.size() > 32767 ? 32767 : text.size());
  if (!buffer)
    return true; // the caller asked for the length only
  if (bufferLength <= 0)
    return text.empty();
  // One byte is kept for the terminator: "hello" fits a buffer of 6, while a buffer of 5 receives
  // "hell" and the result is false.
  size_t n = text.size() < static_cast<size_t>(bufferLength) ? text.size() : static_cast<size_t>(bufferLength - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n == text.size();
}

} // namespace orx
