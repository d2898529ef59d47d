// The objects behind the call-level-interface handles and the registry of live handles. A handle value
// is the address of its object, but it is only ever dereferenced after the registry has confirmed that
// it is live and of the expected kind, so freed, foreign or null handles give -2 and never a crash.
#pragma once

#include "platform/orx/connection.h"
#include "platform/orx/dialect.h"
#include "platform/orx/sqlcli.h"

#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orx {

//! One diagnostic record of a handle.
struct Diagnostic {
  std::string sqlstate; //!< five characters
  SQLINTEGER native = 0; //!< SQLite result code, or 0
  std::string text;      //!< at most MAX_TEXT bytes
};

//! Longest diagnostic text kept: fits the 1024-byte buffers of the callers with its terminator.
constexpr size_t MAX_DIAGNOSTIC_TEXT = 1023;

enum class HandleKind { Environment = SQL_HANDLE_ENV, Connection = SQL_HANDLE_DBC, Statement = SQL_HANDLE_STMT };

//! Common part of every handle object: its kind and pending diagnostics.
struct Handle {
  explicit Handle(HandleKind k) : kind(k) {}
  virtual ~Handle() = default;
  //! Drops the diagnostics of the previous call.
  void clearDiagnostics() { diagnostics.clear(); }
  //! Adds a diagnostic; returns the result code to hand back.
  SQLRETURN fail(const std::string& sqlstate, const std::string& text, SQLINTEGER native = 0, SQLRETURN rc = SQL_ERROR);
  //! Adds a warning and returns 1.
  SQLRETURN warn(const std::string& sqlstate, const std::string& text) { return fail(sqlstate, text, 0, SQL_SUCCESS_WITH_INFO); }
  //! Adds the diagnostic of a session error.
  SQLRETURN fail(const SessionError& error) { return fail(error.sqlstate, error.message, error.native); }
  //! Adds the diagnostic of the last SQLite error of db.
  SQLRETURN failSqlite(sqlite3* db, int rc);

  HandleKind kind;                      //!< what the object is
  std::vector<Diagnostic> diagnostics;  //!< pending diagnostics, oldest first
};

struct Connection;
struct Statement;

struct Environment : Handle {
  Environment() : Handle(HandleKind::Environment) {}
  std::set<Connection*> connections; //!< live connection handles of this environment
};

struct Connection : Handle {
  explicit Connection(Environment* e) : Handle(HandleKind::Connection), env(e) {}
  Environment* env;                   //!< owning environment
  std::shared_ptr<Session> session;   //!< null while not connected
  bool attached = false;              //!< joined the caller's session (server's own connection)
  bool autocommit = true;             //!< each statement commits itself
  bool autocommitOption = true;       //!< as the application last set it: taken up again by every connect
  long isolation = SQL_TXN_READ_COMMITTED; //!< option 108: the level of the session's units of work
  std::string dbmsName;               //!< SQLGetInfo 17
  std::string dbmsRelease;            //!< SQLGetInfo 18
  std::set<Statement*> statements;    //!< live statement handles
};

//! A value of a result row or a parameter, as SQLite holds it.
struct Value {
  int type = SQLITE_NULL; //!< SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
  int64_t integer = 0;    //!< for SQLITE_INTEGER
  double real = 0;        //!< for SQLITE_FLOAT
  std::string bytes;      //!< for SQLITE_TEXT and SQLITE_BLOB, unless borrowed
  //! A large text or binary value left where the stepping SQLite statement holds it: valid until
  //! that statement steps, resets or is finalized (see own()).
  const char* borrowed = nullptr;
  size_t borrowedSize = 0;

  //! The bytes of a text or binary value, wherever they are held.
  std::string_view data() const { return borrowed ? std::string_view(borrowed, borrowedSize) : std::string_view(bytes); }
  //! Copies a borrowed value into bytes, before the statement that holds it moves on.
  void own() {
    if (borrowed)
      bytes.assign(borrowed, borrowedSize);
    borrowed = nullptr;
    borrowedSize = 0;
  }
};
using Row = std::vector<Value>;

//! The caller's file-name arguments of SQLBindFileToCol and SQLBindFileToParam, read at each execution.
struct FileArguments {
  SQLCHAR* fileName = nullptr;
  SQLSMALLINT* fileNameLength = nullptr;
  SQLUINTEGER* fileOptions = nullptr;
  SQLSMALLINT maxFileNameLength = 0;

  //! Keeps the file-name arguments of a bind call.
  void bindFile(SQLCHAR* name, SQLSMALLINT* nameLength, SQLUINTEGER* options, SQLSMALLINT maxNameLength) {
    fileName = name;
    fileNameLength = nameLength;
    fileOptions = options;
    maxFileNameLength = maxNameLength;
  }
  //! The file name up to its terminator, at most maxFileNameLength bytes (4096 when that is not positive).
  std::string terminatedFileName() const;
};

//! The digits of the integer a character column was given last: rows of a table read in key order
//! repeat their key, whose digits are then copied instead of written anew.
struct LastDigits {
  int64_t integer = 0;
  unsigned char size = 0; //!< 0 while there is none
  char text[23];
};

//! A result column bound with SQLBindCol or SQLBindFileToCol.
struct ColumnBinding : FileArguments {
  SQLSMALLINT cType = 0;
  SQLPOINTER value = nullptr;
  SQLINTEGER bufferLength = 0;
  SQLINTEGER* indicator = nullptr;
  bool toFile = false;
  SQLINTEGER* stringLength = nullptr;
  mutable LastDigits lastDigits;
};

//! The bytes of a data-at-execution value, collected from SQLPutData pieces. Growth is geometric and
//! uses realloc, which moves large blocks by remapping their pages rather than copying them; the
//! whole block is then handed to SQLite, which frees it, so the value is never copied again.
class PieceBuffer {
public:
  PieceBuffer() = default;
  PieceBuffer(PieceBuffer&& other) noexcept { *this = std::move(other); }
  PieceBuffer& operator=(PieceBuffer&& other) noexcept;
  PieceBuffer(const PieceBuffer&) = delete;
  PieceBuffer& operator=(const PieceBuffer&) = delete;
  ~PieceBuffer() { clear(); }

  //! Appends n bytes; false when the memory cannot be had (the bytes so far are kept).
  bool append(const char* piece, size_t n);
  //! Keeps the first n bytes (n at most size()).
  void shrink(size_t n) { size_ = n < size_ ? n : size_; }
  //! Frees the bytes.
  void clear();
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  //! Hands the block over to the caller, who frees it with std::free; the buffer is empty after.
  char* release();

private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

//! A parameter marker bound with SQLBindParameter or SQLBindFileToParam.
struct ParamBinding : FileArguments {
  bool bound = false;
  SQLSMALLINT ioType = SQL_PARAM_INPUT;  //!< input, output or both (output only for CALL)
  SQLSMALLINT cType = 0;
  SQLSMALLINT sqlType = 0;
  SQLUINTEGER columnSize = 0;     //!< precision of a DECIMAL marker (a numeric structure written into it)
  SQLSMALLINT decimalDigits = 0;  //!< scale of a DECIMAL marker
  SQLPOINTER value = nullptr;
  SQLINTEGER bufferLength = 0;
  SQLINTEGER* indicator = nullptr;
  bool fromFile = false;
  //! Set at each execution: the value reaches SQLite as the caller's array holds it (bindsDirectly).
  bool direct = false;
  // data at execution: the pieces sent with SQLPutData
  bool atExecution = false;
  bool received = false;
  bool nullReceived = false;
  PieceBuffer pieces;
};

//! Where a bound character column puts the rows of a row set: row r's value at value + r x stride,
//! its indicator (when bound) at indicator + r x indicatorStride bytes.
struct CharacterTarget {
  char* value = nullptr;
  SQLINTEGER* indicator = nullptr;
  size_t stride = 0;
  size_t indicatorStride = 0;
  SQLINTEGER bufferLength = 0;
  size_t column = 0;             //!< index of the column (from 0)
  LastDigits* last = nullptr;    //!< the column's last integer digits
};

//! A row set that the scan of a cursor reading in table order fills itself (see SQLExtendedFetch).
struct RowSetFill {
  SQLUSMALLINT* rowStatus = nullptr; //!< the caller's row status array, or null
  SQLUINTEGER fetched = 0;           //!< rows of the set delivered so far
  bool warned = false;               //!< a row was delivered with a warning or an error
  //! When every column the scan hands over is bound as character data: the bound ones' targets,
  //! worked out once for the set (null otherwise: every row goes the general way).
  const std::vector<CharacterTarget>* characters = nullptr;
  bool planned = false; //!< characters was worked out
};

//! The type of the statement pointer bound to ORX_TAKE_ROW's first argument.
constexpr const char* kRowSetPointer = "orx_row_set";

struct Statement : Handle, PendingCursor {
  explicit Statement(Connection* c) : Handle(HandleKind::Statement), dbc(c) {}
  ~Statement() override;
  bool drain() override;
  void close() override;
  bool holdsSessionSnapshot() const override { return !onReader; }
  //! A cursor that scans its table unsorted on the session's connection would meet rows the session
  //! writes to it (a sorted one took in its rows when it opened).
  bool seesLaterWrites() const override { return inOrder && stepping && !onReader; }
  //! The SQLite statement the open cursor steps: the main statement, or its copy on the session's reader.
  sqlite3_stmt* cursorStatement() const { return inOrder ? inOrderStmt : onReader ? readerStmt : compiled[mainIndex]; }

  //! Finalizes the SQLite statements of the current text.
  void clearStatements();
  //! Closes the cursor and forgets the current row.
  void closeCursor() { close(); }
  //! The session of the connection.
  Session& session() const { return *dbc->session; }

  Connection* dbc; //!< owning connection
  // translated text
  bool prepared = false;                  //!< a text was translated and may be executed
  std::vector<std::string> sql;           //!< the SQLite statements, in order
  //! The translation bakes in the catalog (objects named, column and view column types, which decide
  //! the exact arithmetic): the text as the application gave it, the schema it was translated in and
  //! the schema version it was translated at. It is translated again when that version has changed.
  std::string text;
  std::string translatedIn;
  long long translatedAt = -1;
  sqlite3_stmt* versionQuery = nullptr;   //!< reads the schema version (kept with the translation)
  std::vector<sqlite3_stmt*> compiled;    //!< compiled forms (null until compiled)
  size_t mainIndex = 0;                   //!< statement with the markers and the result rows
  bool isQuery = false;                   //!< main statement returns rows
  bool writeIntent = false;               //!< a query FOR UPDATE: it reads under the write lock
  bool countsRows = false;                //!< INSERT, UPDATE or DELETE: SQLRowCount counts changed rows
  bool countsNoRows = false;              //!< searched UPDATE or DELETE: 100 when no row changed
  int parameterCount = 0;                 //!< number of markers
  std::vector<long long> markerPadding;   //!< per marker: CHAR length its values are padded to (0: none)
  std::vector<char> markerNumber;         //!< per marker: numeric column type text is read as (0: none)
  std::vector<char> markerLongest;        //!< per marker: 'C' at most 32672 bytes, 'G' 16336 characters
  std::vector<char> markerDatetime;       //!< per marker: 1 when read as a date, time or timestamp
  std::vector<std::string> paddedValues;  //!< per marker: the padded value of the row being bound
  std::string newSchema;                  //!< SET SCHEMA: current schema once the statement ran
  Translation::UpdateAgain updateAgain;   //!< a searched UPDATE's second way past a unique key's conflict
  //! The query's result columns as the dialect reads them (resultColumns), read when a column that is
  //! no table's column or has a name SQLite renumbered is first described; empty until then.
  ResultColumns resultColumns;
  bool resultColumnsRead = false;
  //! Per result column: 1 when it is described REAL, 0 when not, -1 until first asked (describedReal).
  std::vector<signed char> realColumns;
  //! Per result column: its DECIMAL precision and scale for a numeric structure ({0, 0}: none, the
  //! value's own digits; {-1, 0} until first asked).
  std::vector<std::pair<int, int>> numericColumns;
  //! Per result column: the kind of value its described type holds (columnKind), -1 until first asked.
  std::vector<signed char> columnKinds;
  //! Per result column: the C type SQL_C_DEFAULT stands for (defaultCType of its described type), 0
  //! until first asked.
  std::vector<SQLSMALLINT> defaultCTypes;
  std::shared_ptr<const CallStatement> call; //!< CALL: the procedure run instead of the SQLite statements
  // cursor
  bool cursorOpen = false;                //!< rows may be fetched
  bool stepping = false;                  //!< the SQLite main statement is still stepping
  bool peeked = false;                    //!< the SQLite main statement stands on an unread row
  std::deque<Row> buffered;               //!< rows drained from SQLite, not yet fetched
  sqlite3_stmt* readerStmt = nullptr;     //!< the main query compiled on the session's reader (null until used)
  bool onReader = false;                  //!< the open cursor reads through readerStmt
  // reading a table that already lies in the order asked for (see cli_statement.cpp)
  sqlite3_stmt* inOrderStmt = nullptr;    //!< the main query without its ORDER BY (null until used)
  sqlite3_stmt* inOrderCheck = nullptr;   //!< a second copy of it that reads the keys ahead
  bool inOrder = false;                   //!< the open cursor reads through inOrderStmt
  RowSetFill* filling = nullptr;          //!< the row set inOrderStmt's scan is filling (null outside a fetch)
  std::vector<CharacterTarget> characterTargets; //!< room for the targets of a fill (RowSetFill::characters)
  Row current;                            //!< the row of the last fetch
  bool hasCurrent = false;                //!< current holds a fetched row
  std::vector<size_t> getDataOffset;      //!< bytes of each column already returned by SQLGetData
  std::vector<bool> getDataDone;          //!< the column's value was returned completely
  SQLINTEGER rowCount = -1;               //!< SQLRowCount
  // options
  SQLUINTEGER rowsetSize = 1;             //!< statement option 9
  SQLUINTEGER bindType = 0;               //!< statement option 5: 0 column-wise, else row length
  SQLUINTEGER cursorHold = 1;             //!< statement option 1250 (cursors always survive commit)
  // bindings
  std::vector<ColumnBinding> columns;     //!< index 0 = column 1
  std::vector<ParamBinding> params;       //!< index 0 = marker 1
  SQLUINTEGER paramsetSize = 1;           //!< SQLParamOptions rows
  SQLUINTEGER* currentParamRow = nullptr; //!< SQLParamOptions current-row pointer
  // data at execution
  bool needData = false;                  //!< between SQLExecute 99 and the final SQLParamData
  int currentDataParam = -1;              //!< marker (index) receiving SQLPutData pieces
};

//! Registers a new handle object.
void registerHandle(Handle* handle);
//! Removes a handle from the registry (before deleting it).
void unregisterHandle(Handle* handle);
//! Translates the statement's text again when the schema changed since its translation (by this or
//! another connection), as SQLite prepares its own statements again; SQL_SUCCESS when it is current.
//! A translation that fails leaves the statement prepared from its text, to be tried at the next use.
SQLRETURN translateIfSchemaChanged(Statement& stmt);
//! The live handle object of that kind at address handle, or null.
Handle* findHandle(SQLHANDLE handle, HandleKind kind);
//! Typed lookups; null for a handle that is not live or of another kind.
inline Environment* findEnvironment(SQLHANDLE h) { return static_cast<Environment*>(findHandle(h, HandleKind::Environment)); }
inline Connection* findConnection(SQLHANDLE h) { return static_cast<Connection*>(findHandle(h, HandleKind::Connection)); }
//! Clears the statement watch of the connection's session when this connection set it (statement_watch.cpp).
void clearStatementWatchOf(Connection* dbc);
inline Statement* findStatement(SQLHANDLE h) { return static_cast<Statement*>(findHandle(h, HandleKind::Statement)); }

//! Starts an interface call on a looked-up handle: drops the diagnostics of the previous call. Null stays null.
template <class H> H* startCall(H* handle) {
  if (handle)
    handle->clearDiagnostics();
  return handle;
}
//! The statement of a call that may run now, diagnostics cleared; null with rc set (-2, or -1 with HY010
//! while data at execution is pending).
Statement* usableStatement(SQLHSTMT hstmt, SQLRETURN& rc);
//! The binding of column or marker number (from 1) reset to unbound, growing bindings to it; null for 0.
template <class Binding> Binding* freshBinding(std::vector<Binding>& bindings, SQLUSMALLINT number) {
  if (number == 0)
    return nullptr;
  if (bindings.size() < number)
    bindings.resize(number);
  bindings[number - 1] = Binding();
  return &bindings[number - 1];
}

//! Creates a handle object owned by parent: registered, listed in owned and handed out through *out.
template <class Child, class Parent> SQLRETURN allocateChild(Parent* parent, std::set<Child*>& owned, SQLHANDLE* out) {
  auto* child = new Child(parent);
  registerHandle(child);
  owned.insert(child);
  *out = child;
  return SQL_SUCCESS;
}
//! Deletes a handle object that owned lists: no handle value leads to it afterwards.
template <class Child> void deleteChild(Child* child, std::set<Child*>& owned) {
  unregisterHandle(child);
  owned.erase(child);
  delete child;
}

//! Frees a statement handle and its SQLite statements.
void dropStatement(Statement* stmt);
//! Length of a text argument: length itself, or up to the terminator for -3; -1 when invalid.
long textLength(const SQLCHAR* text, long length);
//! Copies text into a caller buffer of bufferLength bytes with a terminator; *length = full length.
//! Returns false when it was truncated.
bool copyText(const std::string& text, SQLCHAR* buffer, long bufferLength, SQLSMALLINT* length);

} // namespace orx

namespace orx {
//! The current row of a stepping SQLite statement.
Row readRow(sqlite3_stmt* stmt);
//! Reads the current row into row, reusing its storage (the per-row path of a fetch). With borrow, text
//! and binary values stay where SQLite holds them (Value::borrowed) until the statement steps, resets or
//! is finalized: a fetch copies them into the bound buffers at once, and whoever moves the statement on
//! while the row is still wanted (draining, closing) owns or drops it first.
void readRow(sqlite3_stmt* stmt, Row& row, bool borrow = false);
//! Reads one value as readRow does.
void readValue(sqlite3_value* column, Value& value, bool borrow);
//! ORX_TAKE_ROW(statement, c1, ...): while the statement fills a row set, delivers the row c1, ... into
//! it and is 1 once the set is full (0 before); 1 for every row outside a fill and for other callers.
void takeRow(sqlite3_context* context, int argc, sqlite3_value** argv);
//! The pointer of type bound to the first argument of the function running in context, or null.
void* boundPointer(sqlite3_context* context, sqlite3_value* argument, const char* type);
//! Registers ORX_TAKE_ROW and the in-order read's key check ORX_KEY_FALLS on db.
int registerScanFunctions(sqlite3* db);
} // namespace orx

namespace orx {
//! Binds parameter row `row` of the statement's markers to target; false with a diagnostic on stmt.
bool bindParameterRow(Statement& stmt, sqlite3_stmt* target, size_t row);
//! The value of marker index (0-based) in parameter row `row`, converted to its SQL type; false with a
//! diagnostic on stmt. With borrow, a text or binary value may be left in the caller's buffer.
bool parameterValue(Statement& stmt, size_t index, size_t row, Value& value, bool borrow = false);
//! True when marker index is a data-at-execution marker for the current parameter values.
bool isDataAtExecution(const ParamBinding& param);
//! True when the marker's C type is what its SQL type stores (text for a character marker, a double for a
//! floating-point one, a long for an integer one): its values need no conversion.
bool bindsDirectly(const ParamBinding& param);
//! Compiles SQLite statement index of the current text unless done; false with a diagnostic.
bool compileStatement(Statement& stmt, size_t index);
} // namespace orx
