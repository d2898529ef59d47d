// The database half of the message facility: checking the error and progress tables, deleting a
// call's old rows, writing error rows and the five kinds of progress rows, and the cancel protocol
// (running check, cancel row, consuming a request). Every statement text is fixed; values travel as
// bound parameters, names as delimited identifiers and a call id only as hex digits of its bytes,
// so nothing from a document or a message can change what a statement does. Every successful row
// is committed at once (commit(1)) so that the cancel procedure's connection sees it; the commits of
// these rows are not synced one by one (the embedded ORX syncs them at the end of the call).
#include "common/message.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/database_descr.h"
#include "common/database_lock.h"
#include "common/error_map.h"
#include "common/message_internal.h"
#include "common/number_text.h"
#include "platform/orx/orx_admin.h"

// Why the rows are committed on the call's own connection: progress rows and the reset of a cancel
// request must be visible to the cancel procedure's connection while the call runs, and the database
// takes one writer at a time, so an autonomous INSERT would wait for the caller's own open unit of
// work, held by the same thread. Only while that connection is inside a long read does a row go
// through a connection beside it (writeStatusRowBeside), one that never waits: a locked database
// leaves that row out.

const VEKMsg::VEKColumnDefinition VEKMsg::cvEmtColumnDef[] = {
    {"CALLID", "CHAR", 19, SQL_C_BINARY, SQL_BINARY},
    {"RC", "CHAR", 1, SQL_C_CHAR, SQL_CHAR},
    {"SQLSTATE", "CHAR", 5, SQL_C_CHAR, SQL_CHAR},
    {"EXCID", "INTEGER", 0, SQL_C_LONG, SQL_INTEGER},
    {"PROCNAME", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"COMPNAME", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"TIMESTMP", "TIMESTMP", 10, SQL_C_TIMESTAMP, SQL_TIMESTAMP},
    {"MESSAGE", "VARCHAR", 1000, SQL_C_CHAR, SQL_VARCHAR},
};
const int VEKMsg::cvEmtColumnDefCount = 8;

const VEKMsg::VEKColumnDefinition VEKMsg::cvOptEmtColumnDef[] = {
    {"PARG1", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR}, {"PARG2", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"PARG3", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR}, {"PARG4", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"PARG5", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR}, {"PARG6", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
};
const int VEKMsg::cvOptEmtColumnDefCount = 6;

const VEKMsg::VEKColumnDefinition VEKMsg::cvPitColumnDef[] = {
    {"CALLID", "CHAR", 19, SQL_C_BINARY, SQL_BINARY},
    {"PROCNAME", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"KERNELPHASEID", "INTEGER", 0, SQL_C_LONG, SQL_INTEGER},
    {"KERNELPHASE", "VARCHAR", 500, SQL_C_CHAR, SQL_VARCHAR},
    {"KERNELINFO", "CLOB", 32768, SQL_C_CHAR, SQL_CLOB},
    {"ITERATIONNO", "INTEGER", 0, SQL_C_LONG, SQL_INTEGER},
    {"PROGRESS", "REAL", 0, SQL_C_DOUBLE, SQL_REAL},
    {"QUALITYID", "INTEGER", 0, SQL_C_LONG, SQL_INTEGER},
    {"QUALITYMEASURE", "VARCHAR", 500, SQL_C_CHAR, SQL_VARCHAR},
    {"QUALITYVALUE", "REAL", 0, SQL_C_DOUBLE, SQL_REAL},
    {"TIMESTMP", "TIMESTMP", 10, SQL_C_TIMESTAMP, SQL_TIMESTAMP},
    {"MESSAGEID", "INTEGER", 0, SQL_C_LONG, SQL_INTEGER},
    {"MESSAGE", "VARCHAR", 1000, SQL_C_CHAR, SQL_VARCHAR},
    {"CANCELREQUEST", "INTEGER", 0, SQL_C_LONG, SQL_INTEGER},
};
const int VEKMsg::cvPitColumnDefCount = 14;

const VEKMsg::VEKColumnDefinition VEKMsg::cvOptPitColumnDef[] = {
    {"PARG1", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR}, {"PARG2", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"PARG3", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR}, {"PARG4", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"PARG5", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR}, {"PARG6", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"PARG7", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR}, {"PARG8", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
    {"PARG9", "VARCHAR", 100, SQL_C_CHAR, SQL_VARCHAR},
};
const int VEKMsg::cvOptPitColumnDefCount = 9;

namespace {

const int cvNameSlot = 129; // bytes per column name in the catalog's name list

bool traceOn(int level) { return vekMsgTraceActive(VEK_COMP_DACC, level); }

void traceLine(const VEKString& text, int level) {
  if (traceOn(level))
    vekMsgTrace(text, VEK_COMP_DACC, level);
}

VEKString handleText(const void* handle) {
  return VEKString(std::to_string(reinterpret_cast<uintptr_t>(handle)).c_str());
}

// A statement handle that is dropped when it goes out of scope, unless a check already freed it.
class Statement {
public:
  Statement() = default;
  ~Statement() { drop(); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT* out() { return &handle; }
  SQLHSTMT get() const { return handle; }
  void forget() { handle = nullptr; }
  void drop() {
    if (handle != nullptr)
      SQLFreeStmt(handle, SQL_DROP);
    handle = nullptr;
  }

private:
  SQLHSTMT handle = nullptr;
};

// Statement results that count as done: success and success with information (a driver warning
// must not lose a row or stop cancel detection); noRow also accepts "no row matched".
bool succeeded(SQLRETURN rc, bool noRowIsFine = false) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || (noRowIsFine && rc == SQL_NO_DATA);
}

} // namespace

// The values of one INSERT: one slot per column in column order, NULL until set. The slots stay in
// place while they are bound.
struct VEKMsg::BoundRow {
  struct Slot {
    const VEKColumnDefinition* column = nullptr;
    std::string bytes;
    SQLINTEGER integer = 0;
    SQLDOUBLE real = 0;
    TIMESTAMP_STRUCT stamp{};
    SQLINTEGER indicator = SQL_NULL_DATA;
  };

  BoundRow(const VEKColumnDefinition* required, int requiredCount, const VEKColumnDefinition* optional,
           int optionalCount) {
    for (int i = 0; i < requiredCount; ++i)
      slots.push_back(slotFor(required[i]));
    for (int i = 0; i < optionalCount; ++i)
      slots.push_back(slotFor(optional[i]));
  }
  static Slot slotFor(const VEKColumnDefinition& column) {
    Slot s;
    s.column = &column;
    return s;
  }
  Slot* find(const char* name) {
    for (Slot& s : slots)
      if (std::strcmp(s.column->name, name) == 0)
        return &s;
    return nullptr; // an optional column that is not used
  }
  void setText(const char* name, const VEKString& text) {
    if (Slot* s = find(name)) {
      s->bytes.assign(text.c_str(), text.length());
      s->indicator = SQL_NTS;
    }
  }
  void setCallId(const VEKCallId& id) {
    Slot* s = find("CALLID");
    if (s != nullptr && id.getCallId() != nullptr) {
      s->bytes.assign(reinterpret_cast<const char*>(id.getCallId()), 19);
      s->indicator = 19;
    }
  }
  void setInteger(const char* name, long value) {
    if (Slot* s = find(name)) {
      s->integer = static_cast<SQLINTEGER>(value);
      s->indicator = 0;
    }
  }
  void setReal(const char* name, double value) {
    if (Slot* s = find(name)) {
      s->real = value;
      s->indicator = 0;
    }
  }
  void setStamp(const TIMESTAMP_STRUCT& stamp) {
    if (Slot* s = find("TIMESTMP")) {
      s->stamp = stamp;
      s->indicator = 0;
    }
  }
  // The buffer of a slot and its length as bound: the column's length (plus the terminator for
  // texts), or the text's own when a longer document is written to a longer column.
  void* buffer(Slot& s, SQLINTEGER& length) {
    length = static_cast<SQLINTEGER>(s.column->length);
    switch (s.column->cType) {
    case SQL_C_CHAR:
      length = static_cast<SQLINTEGER>(std::max<size_t>(s.bytes.size(), s.column->length) + 1);
      return &s.bytes[0];
    case SQL_C_BINARY:
      return &s.bytes[0];
    case SQL_C_LONG:
      return &s.integer;
    case SQL_C_DOUBLE:
      return &s.real;
    default:
      return &s.stamp;
    }
  }

  std::vector<Slot> slots;
};

// ---------------------------------------------------------------------------------------------------
// The owner of a call's progress rows

namespace {

// A call's start row names the process that runs the call. A process killed before it wrote the end
// row leaves the start row alone: a later reader on the same machine sees that the process is gone
// (or that the machine started again since) and does not count the call as running. Nothing here
// is kept between calls: each answer reads the system's files afresh.
constexpr char kOwnerPrefix[] = "Running in process ";

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The start time of process pid in clock ticks since boot (field 22 of its stat line); empty when
// there is no such process.
std::string processStart(long pid) {
  const std::string line = firstLine("/proc/" + std::to_string(pid) + "/stat");
  const size_t name = line.rfind(')'); // the command name may hold spaces and parentheses
  if (name == std::string::npos)
    return std::string();
  size_t at = name + 1;
  for (int field = 3; field <= 22; ++field) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos)
      return std::string();
    const size_t end = line.find(' ', at);
    if (field == 22)
      return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
  }
  return std::string();
}

std::string hostName() {
  char name[256] = {0};
  return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

std::string bootId() { return firstLine("/proc/sys/kernel/random/boot_id"); }

std::string ownerText() {
  const long pid = static_cast<long>(getpid());
  return kOwnerPrefix + std::to_string(pid) + " started " + processStart(pid) + " on host " + hostName() +
         " boot " + bootId();
}

// True when text names a process of this machine that is gone. Another machine's process, or a text
// that names none, cannot be judged here: it counts as running.
bool ownerGone(const std::string& text) {
  if (text.compare(0, sizeof kOwnerPrefix - 1, kOwnerPrefix) != 0)
    return false;
  const size_t started = text.find(" started ");
  const size_t host = text.find(" on host ");
  const size_t boot = text.rfind(" boot ");
  if (started == std::string::npos || host == std::string::npos || boot == std::string::npos || started > host ||
      host > boot)
    return false;
  const std::string pid = text.substr(sizeof kOwnerPrefix - 1, started - (sizeof kOwnerPrefix - 1));
  const std::string start = text.substr(started + 9, host - started - 9);
  if (text.substr(host + 9, boot - host - 9) != hostName() || start.empty())
    return false;
  const std::string thisBoot = bootId();
  if (thisBoot.empty())
    return false; // no system files to ask
  if (text.substr(boot + 6) != thisBoot)
    return true; // the machine started again since
  char* end = nullptr;
  const long number = std::strtol(pid.c_str(), &end, 10);
  return end == pid.c_str() || *end != 0 || processStart(number) != start;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Statement checks

namespace {
constexpr long kDatabaseDiagnostic = 2303; // raised by the connection with (SQLSTATE, text)
} // namespace

void VEKMsg::keepDatabaseReason(short raised) {
  databaseReason = raised != 0 && lastNumber == kDatabaseDiagnostic
                       ? igetMessage(kDatabaseDiagnostic, VEKString(), lastArgs[0].c_str(), lastArgs[1].c_str())
                       : VEKString();
}

int VEKMsg::checkAllocHandle(short rc, const char* statement) {
  if (succeeded(rc))
    return 1;
  VEKORXDatabaseDescr* db = databaseDescr();
  keepDatabaseReason(db->getSqlErrorMsg());
  traceLine(VEKString("Allocation of ") + statement + " statement handle failed (sqlrc = " +
                VEKString::fromInt(rc) + ", hdbc = " + handleText(db->getHdbc()) + ")",
            1);
  return 0;
}

int VEKMsg::checkStatement(short rc, void* hstmt, const VEKString& what) {
  if (succeeded(rc))
    return 1;
  keepDatabaseReason(databaseDescr()->getSqlErrorMsg(hstmt));
  SQLFreeStmt(hstmt, SQL_DROP);
  traceLine(what + " failed (sqlrc = " + VEKString::fromInt(rc) + ", hstmt = " + handleText(hstmt) + ")", 1);
  return 0;
}

int VEKMsg::checkPrepare(short rc, void* hstmt, const char* statement) {
  return checkStatement(rc, hstmt, VEKString("Preparation of ") + statement + " statement");
}

int VEKMsg::checkExecute(short rc, void* hstmt, const char* statement) {
  return checkStatement(rc, hstmt, VEKString("Execution of ") + statement + " statement");
}

int VEKMsg::checkBindParameter(short rc, void* hstmt, int parameter, const char* statement) {
  return checkStatement(rc, hstmt, VEKString("Binding of parameter ") + VEKString::fromInt(parameter) + " to " +
                                       statement + " statement");
}

namespace {

// The rows of the error and progress tables are committed at once, so that other connections see them
// while the call runs, but they need not reach the disk one by one: the embedded ORX syncs them once,
// at the end of the call. A database without the option refuses it, which changes nothing.
class DeferredSync {
public:
  explicit DeferredSync(VEKORXDatabaseDescr* db) : hdbc(db->getHdbc()) {
    SQLSetConnectOption(hdbc, SQL_ATTR_ORX_DEFERRED_SYNC, 1);
  }
  ~DeferredSync() { SQLSetConnectOption(hdbc, SQL_ATTR_ORX_DEFERRED_SYNC, 0); }
  DeferredSync(const DeferredSync&) = delete;
  DeferredSync& operator=(const DeferredSync&) = delete;

private:
  SQLHDBC hdbc;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Table checks

VEKORXDatabaseDescr* VEKMsg::databaseDescr() const { return static_cast<VEKORXDatabaseDescr*>(database); }

VEKString VEKMsg::checkColumns(const char* names, int count, const VEKColumnDefinition* columns,
                               int columnCount) {
  VEKString missing;
  for (int c = 0; c < columnCount; ++c) {
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
      found = std::strncmp(names + static_cast<size_t>(i) * cvNameSlot, columns[c].name, cvNameSlot) == 0;
    if (!found)
      missing += VEKString(" ") + columns[c].name;
  }
  return missing;
}

// " NAME (TYPE LENGTH)" for every column whose catalog type differs or whose length is too short; a
// column the catalog cannot describe is not accepted either.
VEKString VEKMsg::rejectedColumns(VEKORXTableDescr& table, const VEKColumnDefinition* columns, int columnCount) {
  VEKString rejected;
  for (int c = 0; c < columnCount; ++c) {
    VEKString type;
    long length = 0;
    if (table.addColumn(columns[c].name) != 0) {
      type = table.getLastColumnTypeName();
      length = table.getLastColumnLength();
    }
    if (type != columns[c].typeName || length < columns[c].length)
      rejected += VEKString(" ") + columns[c].name + " (" + type + " " + VEKString::fromInt(length) + ")";
  }
  return rejected;
}

long VEKMsg::checkTable(int errorTable, VEKString& first, VEKString& second) {
  VEKORXTableDescr*& descr = errorTable ? errorTableDescr : progressTableDescr;
  const VEKColumnDefinition* required = errorTable ? cvEmtColumnDef : cvPitColumnDef;
  int requiredCount = errorTable ? cvEmtColumnDefCount : cvPitColumnDefCount;
  const VEKColumnDefinition* optional = errorTable ? cvOptEmtColumnDef : cvOptPitColumnDef;
  int optionalCount = errorTable ? cvOptEmtColumnDefCount : cvOptPitColumnDefCount;
  int& optionalFlag = errorTable ? optionalErrorColumns : optionalProgressColumns;
  long base = errorTable ? 2750 : 2760;

  optionalFlag = 0;
  if (descr == nullptr)
    descr = databaseDescr()->newTableDescr();
  if (descr == nullptr)
    return base;
  VEKString schema, table;
  vekSplitQualifiedName(errorTable ? errorTableName : progressTableName, schema, table);
  if (schema.empty()) {
    descr->setSchema(nullptr);
    descr->getCurrentUser();
  } else {
    descr->setSchema(vekNewStr(schema.c_str()));
  }
  descr->setTable(vekNewStr(table.c_str()));
  schema = descr->getSchema() != nullptr ? VEKString(descr->getSchema()) : VEKString();
  traceLine(VEKString("Checking Table: Schema: ") + schema + " Table: " + table, 3);
  first = schema;
  second = table;

  // The table exists when the catalog lists a column of it: one count answers both questions.
  int count = 0;
  if (descr->getSchema() == nullptr || descr->getNumberOfColumns(count) == 0 || count == 0)
    return base;
  if (count < 0)
    return base + 1;
  std::vector<char> names(static_cast<size_t>(count) * cvNameSlot, 0);
  if (descr->getAllColumnNames(names.data(), count) == 0)
    return base + 2;
  for (int i = 0; i < count; ++i)
    names[static_cast<size_t>(i + 1) * cvNameSlot - 1] = 0; // every slot terminated
  if (traceOn(4))
    for (int i = 0; i < count; ++i)
      traceLine(VEKString("Col. found: ") + &names[static_cast<size_t>(i) * cvNameSlot], 4);

  VEKString missing = checkColumns(names.data(), count, required, requiredCount);
  if (!missing.empty()) {
    first = missing;
    return base + 3;
  }
  if (descr->initColumns(count) == 0)
    return base + 4;
  VEKString rejected = rejectedColumns(*descr, required, requiredCount);
  if (!rejected.empty()) {
    first = rejected;
    return base + 4;
  }
  missing = checkColumns(names.data(), count, optional, optionalCount);
  if (!missing.empty())
    traceLine(VEKString("Optional Columns not found: ") + missing, 4);
  else
    optionalFlag = rejectedColumns(*descr, optional, optionalCount).empty() ? 1 : 0;
  return 0;
}

VEKString VEKMsg::callIdCondition() const {
  const unsigned char* bytes = callId.getCallId();
  if (bytes == nullptr)
    return VEKString("CALLID IS NULL");
  char hex[2 * 19 + 1];
  for (int i = 0; i < 19; ++i)
    std::snprintf(hex + 2 * i, 3, "%02X", bytes[i]);
  return VEKString("CALLID = x'") + hex + "'";
}

long VEKMsg::deleteOldRecords(int errorTable, VEKString& first, VEKString& second) {
  VEKORXTableDescr* descr = errorTable ? errorTableDescr : progressTableDescr;
  long failure = errorTable ? 2755 : 2765;
  traceLine("Deleting old records from error/progress table", 4);
  first = descr != nullptr && descr->getTable() != nullptr ? VEKString(descr->getTable()) : VEKString();
  second = VEKString();
  if (descr == nullptr)
    return failure;
  databaseReason = VEKString();
  // The database's reason goes with the failure: a database that stays locked by another process
  // must not read like a fault of the table.
  const auto failed = [&] {
    second = databaseReason;
    return failure;
  };
  // Rows without call id belong to every caller without one: deleting them would take other calls'
  // diagnostics, so only a call with an id clears its old rows.
  unsigned char* id = const_cast<unsigned char*>(callId.getCallId());
  if (id == nullptr)
    return 0;
  char* text = nullptr;
  if (descr->buildDeleteStmt(&text, "CALLID = ?") == 0 || text == nullptr)
    return failed();
  std::string statement(text);
  delete[] text;
  VEKORXDatabaseDescr* db = databaseDescr();
  DeferredSync deferred(db);
  Statement stmt;
  if (!checkAllocHandle(SQLAllocHandle(SQL_HANDLE_STMT, db->getHdbc(), stmt.out()), "DELETE"))
    return failed();
  SQLCHAR* sql = reinterpret_cast<SQLCHAR*>(&statement[0]);
  SQLINTEGER indicator = 19;
  bool ok = checkPrepare(SQLPrepare(stmt.get(), sql, SQL_NTS), stmt.get(), "DELETE") &&
            checkBindParameter(SQLBindParameter(stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 19, 0,
                                                id, 19, &indicator),
                               stmt.get(), 1, "DELETE");
  if (ok) {
    SQLRETURN rc = SQLExecute(stmt.get());
    ok = succeeded(rc, true) || checkExecute(rc, stmt.get(), "DELETE");
  }
  if (!ok) {
    stmt.forget(); // the failed check freed it
    return failed();
  }
  stmt.drop();
  return db->commit(1) != 0 ? 0 : failed();
}

// ---------------------------------------------------------------------------------------------------
// Writing rows

VEKString VEKMsg::constructInsert(int errorTable) {
  VEKORXTableDescr* descr = errorTable ? errorTableDescr : progressTableDescr;
  const VEKColumnDefinition* required = errorTable ? cvEmtColumnDef : cvPitColumnDef;
  int requiredCount = errorTable ? cvEmtColumnDefCount : cvPitColumnDefCount;
  const VEKColumnDefinition* optional = errorTable ? cvOptEmtColumnDef : cvOptPitColumnDef;
  int optionalCount = (errorTable ? optionalErrorColumns : optionalProgressColumns)
                          ? (errorTable ? cvOptEmtColumnDefCount : cvOptPitColumnDefCount)
                          : 0;
  VEKString text("INSERT INTO ");
  if (descr->getSchema() != nullptr)
    text += vekQuoteIdentifier(descr->getSchema()) + "." + vekQuoteIdentifier(descr->getTable()) + " ";
  else
    text += vekQuoteIdentifier(descr->getTable()) + " ";
  text += " (";
  for (int i = 0; i < requiredCount; ++i)
    text += VEKString(i > 0 ? ", " : "") + required[i].name;
  for (int i = 0; i < optionalCount; ++i)
    text += VEKString(", ") + optional[i].name;
  text += ") VALUES (";
  for (int i = 0; i < requiredCount; ++i)
    text += i > 0 ? ", ?" : "?";
  for (int i = 0; i < optionalCount; ++i)
    text += ", ?";
  text += ")";
  return text;
}

short VEKMsg::bindRow(void* stmt, BoundRow& row, long& column) {
  for (size_t i = 0; i < row.slots.size(); ++i) {
    BoundRow::Slot& s = row.slots[i];
    SQLINTEGER bufferLength = 0;
    void* buffer = row.buffer(s, bufferLength);
    column = static_cast<long>(i + 1);
    SQLRETURN rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, s.column->cType,
                                    s.column->sqlType, static_cast<SQLUINTEGER>(s.column->length), 0, buffer,
                                    bufferLength, &s.indicator);
    if (!succeeded(rc))
      return rc;
  }
  return SQL_SUCCESS;
}

short VEKMsg::writeTableRow(int errorTable, BoundRow& row, bool commitRow) {
  lastRowStale = lastRowLocked = false;
  VEKString statement = constructInsert(errorTable);
  traceLine(VEKString("Insert Stmt: ") + statement, 4);
  VEKORXDatabaseDescr* db = databaseDescr();
  // The connection keeps the INSERT prepared: a call writes many rows to the same table.
  short raised = 0;
  SQLHSTMT stmt = db->preparedStatement(std::string(statement.c_str(), statement.length()), raised);
  if (stmt == nullptr) {
    keepDatabaseReason(raised);
    traceLine(VEKString("Preparation of INSERT statement failed (hdbc = ") + handleText(db->getHdbc()) + ")", 1);
    return -2;
  }
  // A failed statement is not kept: the next row prepares afresh.
  const auto failed = [&](SQLRETURN rc, const VEKString& what) {
    // Read before the report takes the statement's diagnostic: the end of a call asks for it, when no
    // instance takes the report any more.
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (succeeded(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, nullptr, 0, &length))) {
      lastRowStale = std::strcmp(reinterpret_cast<const char*>(state), "40001") == 0;
      lastRowLocked = std::strcmp(reinterpret_cast<const char*>(state), "57033") == 0;
    }
    keepDatabaseReason(db->getSqlErrorMsg(stmt));
    traceLine(what + " failed (sqlrc = " + VEKString::fromInt(rc) + ", hstmt = " + handleText(stmt) + ")", 1);
    db->discardStatement(stmt);
    return static_cast<short>(-2);
  };
  long column = 0;
  SQLRETURN rc = bindRow(stmt, row, column);
  if (!succeeded(rc))
    return failed(rc, VEKString("Binding of parameter ") + VEKString::fromInt(column) + " to INSERT statement");
  rc = SQLExecute(stmt);
  if (!succeeded(rc))
    return failed(rc, "Execution of INSERT statement");
  // The row's buffers go out of scope with the row: nothing stays bound to them.
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  if (!commitRow)
    return 0;
  return db->commit(1) != 0 ? 0 : -2;
}

namespace {

// The local time of a row: the C library's, which neither allocates nor keeps caches that a heap
// short of memory could leave half made.
TIMESTAMP_STRUCT stampOf(std::time_t when) {
  TIMESTAMP_STRUCT t{};
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr)
    return t;
  t.year = static_cast<SQLSMALLINT>(local.tm_year + 1900);
  t.month = static_cast<SQLUSMALLINT>(local.tm_mon + 1);
  t.day = static_cast<SQLUSMALLINT>(local.tm_mday);
  t.hour = static_cast<SQLUSMALLINT>(local.tm_hour);
  t.minute = static_cast<SQLUSMALLINT>(local.tm_min);
  t.second = static_cast<SQLUSMALLINT>(local.tm_sec);
  return t;
}

} // namespace

short VEKMsg::writeErrorTable(short sev, VEK_Component component, long number, const char* a1,
                              const char* a2, const char* a3, const char* a4, const char* a5,
                              const char* a6, const VEKString* fullText) {
  traceLine(VEKString("[Start] Writing record to error table (excId = ") + VEKString::fromInt(number) + ")", 4);
  UConverter& c = converter != nullptr ? *converter : VEKString::getDefaultConverter();
  BoundRow row(cvEmtColumnDef, cvEmtColumnDefCount, cvOptEmtColumnDef,
               optionalErrorColumns ? cvOptEmtColumnDefCount : 0);
  VEKString code("00000");
  VEKErrorMap::getExternalError(callType, number, sev, code);
  row.setCallId(callId);
  row.setText("RC", severity(sev));
  row.setText("SQLSTATE", code);
  row.setInteger("EXCID", number);
  row.setText("PROCNAME", vekCutToBytes(callName, 100, c));
  row.setText("COMPNAME", componentName(component));
  row.setStamp(stampOf(stampTime != 0 ? stampTime : std::time(nullptr)));
  row.setText("MESSAGE",
              vekCutToBytes(fullText != nullptr ? *fullText : igetFullMessage(number, sev, a1, a2, a3, a4, a5, a6),
                            1000, c));
  const char* const args[6] = {a1, a2, a3, a4, a5, a6};
  for (int i = 0; i < 6; ++i)
    if (args[i] != nullptr)
      row.setText(cvOptEmtColumnDef[i].name, vekCutToBytes(args[i], 100, c));
  DeferredSync deferred(databaseDescr());
  short rc = writeTableRow(1, row, true);
  if (rc == 0)
    traceLine("[End  ] Writing record to error table", 4);
  else
    vekNoteLostRow(errorTableName.c_str());
  return rc;
}

void VEKMsg::fillRowHead(BoundRow& row) {
  UConverter& c = converter != nullptr ? *converter : VEKString::getDefaultConverter();
  row.setCallId(callId);
  VEKString procName = vekCutToBytes(callName, 100, c);
  row.setText("PROCNAME", procName);
  traceLine(VEKString("PROCNAME: ") + procName, 4);
  row.setStamp(stampOf(stampTime != 0 ? stampTime : std::time(nullptr)));
}

void VEKMsg::fillStatusRow(BoundRow& row) {
  UConverter& c = converter != nullptr ? *converter : VEKString::getDefaultConverter();
  ProgressRowValues v = iprogressRowValues();
  if (!v.phaseIdIsNull)
    row.setInteger("KERNELPHASEID", v.phaseId);
  row.setText("KERNELPHASE", v.phaseText);
  row.setInteger("ITERATIONNO", v.iteration);
  row.setReal("PROGRESS", v.progress);
  row.setInteger("QUALITYID", v.qualityId);
  row.setText("QUALITYMEASURE", v.qualityText);
  row.setReal("QUALITYVALUE", v.qualityValue);
  row.setInteger("MESSAGEID", v.messageId);
  row.setText("MESSAGE", v.messageText);
  if (traceOn(4)) {
    traceLine(VEKString("KERNELPHASEID: ") + VEKString::fromInt(v.phaseId), 4);
    traceLine(VEKString("KERNELPHASE: ") + v.phaseText, 4);
    traceLine(VEKString("ITERATION: ") + VEKString::fromInt(v.iteration), 4);
    traceLine(VEKString("PROGRESS: ") + std::to_string(v.progress).c_str(), 4);
    traceLine(VEKString("QUALITYID: ") + VEKString::fromInt(v.qualityId), 4);
    traceLine(VEKString("QUALITYMEASURE: ") + v.qualityText, 4);
    traceLine(VEKString("QUALITYVALUE: ") + std::to_string(v.qualityValue).c_str(), 4);
    traceLine(VEKString("MESSAGEID: ") + VEKString::fromInt(v.messageId), 4);
    traceLine(VEKString("MESSAGE: ") + v.messageText, 4);
  }
  for (int i = 0; i < 9; ++i) {
    if (statusTexts[i] != nullptr)
      row.setText(cvOptPitColumnDef[i].name, vekCutToBytes(statusTexts[i], 100, c));
    traceLine(VEKString("PARAMETER ") + VEKString::fromInt(i + 1) + ": " +
                  (statusTexts[i] != nullptr ? statusTexts[i] : "NULL"),
              4);
  }
}

short VEKMsg::writeProgressTable(VEKStatusType kind, VEKCancelState& state) {
  state = VEK_CANCEL_NONE;
  traceLine(VEKString("[Start] Writing record to progress table (type = ") + VEKString::fromInt(kind) + ")", 4);
  if (kind < VEK_STATUS_PROGRESS || kind > VEK_STATUS_CANCEL || progressTableDescr == nullptr)
    return -2;
  setCurrentTime();
  BoundRow row(cvPitColumnDef, cvPitColumnDefCount, cvOptPitColumnDef,
               optionalProgressColumns ? cvOptPitColumnDefCount : 0);
  fillRowHead(row);
  if (kind == VEK_STATUS_PROGRESS) {
    fillStatusRow(row);
  } else if (kind == VEK_STATUS_KERNELINFO) {
    char* document = nullptr;
    if (kernelInfoAsXML(&document) != 0 || document == nullptr)
      return -2;
    row.setText("KERNELINFO", document);
    traceLine(VEKString("KERNELINFO: ") + document, 4);
    delete[] document;
  } else if (kind == VEK_STATUS_CANCEL) {
    row.setInteger("CANCELREQUEST", 1);
  } else if (kind == VEK_STATUS_START) {
    row.setText("MESSAGE", VEKString(ownerText().c_str()));
  }
  // The row and the reset of a cancel request it answers are committed together, once.
  VEKORXDatabaseDescr* db = databaseDescr();
  DeferredSync deferred(db);
  const bool noneLost = !vekCallLostARow();
  // A cancel row is committed by its writer once it has looked whether the call still runs.
  short rc = writeTableRow(0, row, false);
  // A row of the call's own that is not there: the call must not end as if its table held it (a cancel
  // row belongs to the call that asks, which learns of its failure at once). The database's message on
  // this row's failure may have lost its error row already: this row was lost first.
  const auto lost = [&] {
    if (kind != VEK_STATUS_CANCEL)
      vekNoteLostRow(progressTableName.c_str(), noneLost);
    return static_cast<short>(-2);
  };
  if (rc != 0)
    return lost();
  traceLine("[End  ] Writing record to progress table", 4);
  if (kind == VEK_STATUS_CANCEL)
    return 0;
  const VEKCancelState found = checkAndResetCancelRequest();
  // Rolled back, the row is not there and a request found stays in the table; it is answered all the
  // same, since the call's lost row must not lose the call's cancel too.
  state = found;
  if (db->commit(1) == 0)
    return lost();
  noteRow();
  if (kind == VEK_STATUS_PROGRESS) {
    rowPhase = phaseId;
    rowProgress = progress;
  }
  return 0;
}

void VEKMsg::writeStatusRowBeside() {
  // The call's connection is inside a statement: the row goes through a connection of its own, which
  // never waits for a lock. The call's own unit of work, when it holds the database for writing, makes
  // the row fail at once; any failure only leaves this row out, and the next is tried a pacing
  // interval later. The kernel's own rows keep their pacing: a look's row only adds to them.
  sinceRowBeside.reset();
  if (progressTableDescr == nullptr || watchWriterFailed)
    return;
  traceLine("[Start] Writing record to progress table beside a running read", 4);
  if (watchWriter == nullptr && orxOpenWatchWriter(databaseDescr()->getHdbc(), &watchWriter) != 0) {
    watchWriter = nullptr;
    watchWriterFailed = true;
    traceLine("No connection beside the call's to write progress rows through", 1);
    return;
  }
  setCurrentTime();
  BoundRow row(cvPitColumnDef, cvPitColumnDefCount, cvOptPitColumnDef,
               optionalProgressColumns ? cvOptPitColumnDefCount : 0);
  fillRowHead(row);
  fillStatusRow(row);
  const VEKString statement = constructInsert(0);
  std::string text(statement.c_str(), statement.length());
  Statement stmt;
  long column = 0;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, watchWriter, stmt.out());
  if (succeeded(rc))
    rc = SQLPrepare(stmt.get(), reinterpret_cast<SQLCHAR*>(&text[0]), SQL_NTS);
  if (succeeded(rc))
    rc = bindRow(stmt.get(), row, column);
  if (succeeded(rc))
    rc = SQLExecute(stmt.get());
  if (!succeeded(rc)) {
    traceLine(VEKString("Progress record beside a running read left out (sqlrc = ") + VEKString::fromInt(rc) + ")",
              3);
    return;
  }
  statusPending = false;
  noteRow();
  rowPhase = phaseId;
  rowProgress = progress;
  traceLine("[End  ] Writing record to progress table beside a running read", 4);
}

void VEKMsg::closeWatchWriter() {
  if (watchWriter != nullptr)
    orxCloseWatchWriter(watchWriter);
  watchWriter = nullptr;
  watchWriterFailed = false;
}

// ---------------------------------------------------------------------------------------------------
// Cancel protocol

VEKString VEKMsg::qualifiedProgressTable() const {
  const char* schema = progressTableDescr->getSchema();
  VEKString table = vekQuoteIdentifier(progressTableDescr->getTable() != nullptr ? progressTableDescr->getTable() : "");
  return schema != nullptr ? vekQuoteIdentifier(schema) + "." + table : table;
}

int VEKMsg::itaskIsRunning() {
  if (progressTableDescr == nullptr || database == nullptr)
    return 0;
  // With one such row (the start row; an ended call has its end row too), its MESSAGE names the owner.
  VEKString statement = VEKString("SELECT COUNT(*), MAX(MESSAGE) FROM ") + qualifiedProgressTable() +
                        " WHERE KERNELINFO IS NULL AND" + " CANCELREQUEST IS NULL AND" +
                        " KERNELPHASE IS NULL AND " + callIdCondition();
  traceLine(VEKString("Check for running task: ") + statement, 4);
  Statement stmt;
  if (!checkAllocHandle(SQLAllocHandle(SQL_HANDLE_STMT, databaseDescr()->getHdbc(), stmt.out()), "SELECT"))
    return 0;
  std::string text(statement.c_str(), statement.length());
  SQLINTEGER count = 0;
  SQLINTEGER indicator = 0;
  char owner[1001] = {0};
  SQLINTEGER ownerIndicator = 0;
  if (!checkExecute(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(&text[0]), SQL_NTS), stmt.get(), "SELECT") ||
      !checkExecute(SQLBindCol(stmt.get(), 1, SQL_C_LONG, &count, 0, &indicator), stmt.get(),
                    "Binding Column on SELECT") ||
      !checkExecute(SQLBindCol(stmt.get(), 2, SQL_C_CHAR, owner, sizeof owner, &ownerIndicator), stmt.get(),
                    "Binding Column on SELECT") ||
      !checkExecute(SQLFetch(stmt.get()), stmt.get(), "Fetching Result on SELECT")) {
    stmt.forget();
    return 0;
  }
  stmt.drop();
  traceLine(VEKString("No. of records found: ") + VEKString::fromInt(count), 3);
  if (count != 1)
    return 0;
  if (ownerIndicator != SQL_NULL_DATA && ownerGone(owner)) {
    traceLine(VEKString("The call's process is gone: ") + owner, 3);
    return 0;
  }
  return 1;
}

bool VEKMsg::cancelRequestPending(const VEKString& table) {
  // Only a read: most looks find nothing, and a read neither waits for nor holds the write lock, so
  // other connections write on while a build looks ten times a second. With the index of the
  // progress table on the call id, its cost does not grow with the rows of earlier calls.
  VEKString statement = VEKString("SELECT COUNT(*) FROM ") + table +
                        " WHERE (CANCELREQUEST > 0 AND " + callIdCondition() + ")";
  VEKORXDatabaseDescr* db = databaseDescr();
  short raised = 0;
  SQLHSTMT stmt = db->preparedStatement(std::string(statement.c_str(), statement.length()), raised);
  if (stmt == nullptr) {
    keepDatabaseReason(raised);
    traceLine("Preparation of SELECT statement failed", 1);
    return false;
  }
  SQLINTEGER count = 0;
  SQLINTEGER indicator = 0;
  SQLRETURN rc = SQLExecute(stmt);
  if (succeeded(rc))
    rc = SQLBindCol(stmt, 1, SQL_C_LONG, &count, 0, &indicator);
  if (succeeded(rc))
    rc = SQLFetch(stmt);
  if (!succeeded(rc)) {
    keepDatabaseReason(db->getSqlErrorMsg(stmt));
    traceLine(VEKString("Execution of SELECT statement failed (sqlrc = ") + VEKString::fromInt(rc) +
                  ", hstmt = " + handleText(stmt) + ")",
              1);
    db->discardStatement(stmt);
    return false;
  }
  SQLFreeStmt(stmt, SQL_UNBIND);
  SQLFreeStmt(stmt, SQL_CLOSE);
  const bool found = indicator != SQL_NULL_DATA && count > 0;
  if (found)
    requestFound = true;
  return found;
}

VEKCancelState VEKMsg::checkAndResetCancelRequest() {
  traceLine("[Start] Checking for CancelRequest", 3);
  if (!cancelRequestPending(qualifiedProgressTable())) {
    traceLine("[End  ] Checking for CancelRequest", 3);
    return VEK_CANCEL_NONE;
  }
  // From here the request is found: a reset that fails (another connection holds the database) leaves
  // it in the table, and the run stops all the same.
  VEKString statement = VEKString("UPDATE ") + qualifiedProgressTable() +
                        " SET CANCELREQUEST = 0 WHERE (CANCELREQUEST > 0 AND " + callIdCondition() + ")";
  VEKORXDatabaseDescr* db = databaseDescr();
  // The text is the same for every request of a call: the connection keeps it prepared.
  short raised = 0;
  SQLHSTMT stmt = db->preparedStatement(std::string(statement.c_str(), statement.length()), raised);
  if (stmt == nullptr) {
    keepDatabaseReason(raised);
    traceLine("Preparation of UPDATE statement failed", 1);
    return VEK_CANCEL_REQUESTED;
  }
  SQLRETURN rc = SQLExecute(stmt);
  if (!succeeded(rc, true)) {
    keepDatabaseReason(db->getSqlErrorMsg(stmt));
    traceLine(VEKString("Execution of UPDATE statement failed (sqlrc = ") + VEKString::fromInt(rc) +
                  ", hstmt = " + handleText(stmt) + ")",
              1);
    db->discardStatement(stmt);
    return VEK_CANCEL_REQUESTED;
  }
  VEKCancelState state = VEK_CANCEL_NONE;
  SQLINTEGER changed = 0;
  if (rc != SQL_NO_DATA && succeeded(SQLRowCount(stmt, &changed)) && changed >= 1) {
    state = VEK_CANCEL_REQUESTED;
    traceLine(VEKString("CancelRequest found (") + VEKString::fromInt(changed) + " row updated)", 3);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  traceLine("[End  ] Checking for CancelRequest", 3);
  return state;
}

VEKCancelState VEKMsg::lookForCancelRequest() {
  VEKORXDatabaseDescr* db = databaseDescr();
  DeferredSync deferred(db);
  const VEKCancelState found = checkAndResetCancelRequest();
  // Committed even when nothing was found: the look's read ends with it, so that it keeps no
  // snapshot of the table; a reset request is seen once. A commit that fails leaves the request in the
  // table, but the request found is answered: the run stops.
  db->commit(1);
  return found;
}

bool VEKMsg::callCancelRequested() {
  VEKMsg* m = findInstance();
  if (m == nullptr)
    return false;
  if (m->requestFound || m->cancelSeen || m->pendingCancel || m->readInterrupted)
    return true;
  if (m->database == nullptr || m->databaseDescr()->getHdbc() == nullptr)
    return false;
  if (m->progressTableDescr != nullptr)
    return m->cancelRequestPending(m->qualifiedProgressTable());
  return !m->lostProgressTable.empty() && m->cancelRequestPending(m->lostProgressTable);
}

bool VEKMsg::stoppedForLostRow() {
  VEKMsg* m = findInstance();
  return m != nullptr && m->lostRowStop;
}

bool VEKMsg::stoppedForLostRowAlone() {
  // Asked once, where the run stops: the look into the table (the request may have come after the
  // row was lost) is a read, which the lock that cost the row does not block.
  return stoppedForLostRow() && !callCancelRequested();
}

short VEKMsg::raiseStop(VEK_Component component, long number) {
  if (stoppedForLostRowAlone())
    return -2;
  return exception(-2, component, number);
}

short VEKMsg::iwriteCancelRequest() {
  if (progressTableDescr == nullptr || itaskIsRunning() != 1)
    return -2;
  vekMsgAtCancelWrite(0);
  VEKCancelState ignored = VEK_CANCEL_NONE;
  if (writeProgressTable(VEK_STATUS_CANCEL, ignored) != 0)
    return -2;
  vekMsgAtCancelWrite(1);
  // The row may have waited for the call itself, which holds the database for writing while it stores
  // its model: a call that ended meanwhile never reads the request. Looked at again before the row is
  // committed: the uncommitted row holds the database, so no other unit of work can end the call in
  // between, and no connection ever sees a request that no call will read.
  const bool running = itaskIsRunning() == 1;
  if (!running) {
    traceLine("The call ended before its cancel request was written: the request is taken back", 3);
    dropCancelRequests();
  }
  // A commit that fails has rolled the row back and raised the database's message.
  VEKORXDatabaseDescr* db = databaseDescr();
  DeferredSync deferred(db);
  if (db->commit(1) == 0 || !running)
    return -2;
  return 0;
}

bool VEKMsg::dropCancelRequests() {
  VEKString statement = VEKString("DELETE FROM ") + qualifiedProgressTable() + " WHERE (CANCELREQUEST > 0 AND " +
                        callIdCondition() + ")";
  Statement stmt;
  if (!checkAllocHandle(SQLAllocHandle(SQL_HANDLE_STMT, databaseDescr()->getHdbc(), stmt.out()), "DELETE"))
    return false;
  std::string text(statement.c_str(), statement.length());
  const SQLRETURN rc = SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(&text[0]), SQL_NTS);
  if (!succeeded(rc, true) && !checkExecute(rc, stmt.get(), "DELETE")) {
    stmt.forget(); // the failed check freed it
    return false;
  }
  stmt.drop();
  return true;
}

void VEKMsg::dropProgressTable() {
  setReadWatch(false);
  closeWatchWriter();
  delete progressTableDescr;
  progressTableDescr = nullptr;
  delete endRowTableDescr;
  endRowTableDescr = nullptr;
  optionalProgressColumns = 0;
}

void VEKMsg::keepProgressTableForEnd() {
  setReadWatch(false);
  closeWatchWriter();
  delete endRowTableDescr;
  endRowTableDescr = progressTableDescr;
  progressTableDescr = nullptr;
}

void VEKMsg::writeEndRows() {
  const bool owed = owner && startRowWritten;
  startRowWritten = false;
  // A table given up after a lost row still takes the end row: a call whose start row stands there
  // would otherwise count as running for good.
  const bool lostBefore = progressTableDescr == nullptr;
  if (owed && lostBefore) {
    progressTableDescr = endRowTableDescr;
    endRowTableDescr = nullptr;
  }
  delete endRowTableDescr;
  endRowTableDescr = nullptr;
  if (!owed || progressTableDescr == nullptr)
    return;
  // The end row needs memory; where the call's guard finds none it throws, which the end of a call
  // cannot pass on: the row is then missing, as after any failed write, and the rest is freed.
  try {
    VEKCancelState ignored = VEK_CANCEL_NONE;
    // The last status goes in before the end row, also when a burst of updates left it without one,
    // where the last second has room for both or it shows where a cancel stopped the call; else the
    // end row, the call's last word, comes without it.
    if (!lostBefore && statusPending && roomForLastStatus())
      writeProgressTable(VEK_STATUS_PROGRESS, ignored);
    short rc = writeProgressTable(VEK_STATUS_END, ignored);
    if (rc != 0 && (lastRowStale || lastRowLocked)) {
      // The unit of work read a state that another connection changed since, or another connection's
      // unit held the database (after one wait of the whole busy timeout, a call's later statements
      // meet the lock at once): the unit can write nothing more. It holds nothing of the call worth
      // keeping (the call committed the caller's work with its start row, and a unit refused a write
      // holds no write of its own, so no model), so it goes, and the end row with its own, which
      // waits for the lock the whole busy timeout again; only when that runs out too is the row lost.
      rollBackCallUnit();
      if (VEKORXDatabaseDescr* db = databaseDescr(); db != nullptr && db->getHdbc() != nullptr)
        SQLSetConnectOption(db->getHdbc(), SQL_ATTR_ORX_RENEW_BUSY_WAIT, 1);
      if (const StatusHook hook = endRowRetryHook())
        hook();
      rc = writeProgressTable(VEK_STATUS_END, ignored);
    }
    if (rc != 0)
      keepEndRowPending();
    // A table given up after a lost row was reported then: it is not reported twice.
    if (rc != 0 && !lostBefore)
      iexception(-2, VEK_COMP_DACC, 2756, progressTableName.c_str());
  } catch (...) {
  }
}

std::string VEKMsg::pendingEndKey() const {
  const VEKString key = qualifiedProgressTable() + " " + callIdCondition();
  return std::string(key.c_str(), key.length());
}

void VEKMsg::forgetPendingEndRow() {
  VEKORXDatabaseDescr* db = databaseDescr();
  if (db != nullptr && db->getHdbc() != nullptr && progressTableDescr != nullptr)
    orxKeepPendingWrite(db->getHdbc(), pendingEndKey().c_str(), nullptr, 0);
}

void VEKMsg::keepEndRowPending() {
  VEKORXDatabaseDescr* db = databaseDescr();
  if (db == nullptr || db->getHdbc() == nullptr || progressTableDescr == nullptr)
    return;
  // The row as the call would have written it, its time the call's end, in literals: the process
  // writes it later through a connection of its own, where nothing of this call is bound any more.
  // The call name is the routine's own; its quotes are doubled all the same.
  UConverter& c = converter != nullptr ? *converter : VEKString::getDefaultConverter();
  const VEKString name = vekCutToBytes(callName, 100, c);
  std::string quotedName;
  for (size_t i = 0; i < name.length(); ++i) {
    quotedName += name.c_str()[i];
    if (name.c_str()[i] == '\'')
      quotedName += '\'';
  }
  const TIMESTAMP_STRUCT t = stampOf(stampTime != 0 ? stampTime : std::time(nullptr));
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02u %02u:%02u:%02u", static_cast<int>(t.year), t.month, t.day,
                t.hour, t.minute, t.second);
  const VEKString condition = callIdCondition();
  const std::string callIdValue =
      callId.getCallId() == nullptr ? std::string("NULL") : std::string(condition.c_str() + 9, condition.length() - 9);
  const VEKString table = qualifiedProgressTable();
  const std::string insert = "INSERT INTO " + std::string(table.c_str(), table.length()) +
                             " (CALLID, PROCNAME, TIMESTMP) VALUES (" + callIdValue + ", '" + quotedName +
                             "', TIMESTAMP('" + stamp + "'))";
  // As at a normal end, the requests the call never read are answered by its end.
  const std::string reset = "UPDATE " + std::string(table.c_str(), table.length()) +
                            " SET CANCELREQUEST = 0 WHERE (CANCELREQUEST > 0 AND " +
                            std::string(condition.c_str(), condition.length()) + ")";
  const char* const statements[] = {insert.c_str(), reset.c_str()};
  const bool kept = orxKeepPendingWrite(db->getHdbc(), pendingEndKey().c_str(), statements, 2) == 0;
  traceLine(kept ? "The end row is kept for the process's next chance to write it"
                 : "The end row could not be kept for later",
            3);
}

void VEKMsg::rollBackCallUnit() {
  VEKORXDatabaseDescr* db = databaseDescr();
  if (db == nullptr || db->getHdbc() == nullptr)
    return;
  // Through the connection itself: the description leaves a routine's rollback to its caller.
  const SQLRETURN rc = SQLTransact(SQL_NULL_HENV, db->getHdbc(), SQL_ROLLBACK);
  traceLine(succeeded(rc) ? "The call's unit of work, refused as stale, was rolled back"
                          : "The call's unit of work, refused as stale, could not be rolled back",
            3);
}
