// Running a CALL: IN and INOUT values from literals and bound markers, the procedure called with the
// caller's session as the server's own connection, OUT and INOUT values written into the bound
// buffers. The call is one statement: a failing procedure leaves nothing of what it changed.
#include "platform/orx/procedure_call.h"

#include "platform/orx/cli_convert.h"
#include "platform/orx/cli_handles.h"
#include "platform/orx/routine_call.h"
#include "platform/orx/pending_writes.h"
#include "platform/orx/server_connection.h"

#include <cstdlib>
#include <cstring>

namespace orx {
namespace {

// Literal and marker values in the routine's terms; value keeps the bytes alive.
bool argumentValue(Statement& stmt, const CallArgument& argument, Value& value, RoutineValue& out) {
  out = RoutineValue();
  switch (argument.kind) {
  case CallArgument::Null: return true;
  case CallArgument::Text:
    value.bytes = argument.text;
    out.type = RoutineValue::Text;
    break;
  case CallArgument::Bytes:
    value.bytes = argument.text;
    out.type = RoutineValue::Bytes;
    break;
  case CallArgument::Number: {
    int64_t integer;
    if (parseInteger(argument.text, integer)) {
      out.type = RoutineValue::Integer;
      out.integer = integer;
    } else {
      out.type = RoutineValue::Real;
      // A literal beyond a double is out of range, not zero.
      if (!parseReal(argument.text, out.real)) {
        stmt.fail("22003", "The number " + argument.text.substr(0, 64) + " is out of range");
        return false;
      }
    }
    return true;
  }
  case CallArgument::Marker:
    if (!parameterValue(stmt, static_cast<size_t>(argument.marker), 0, value))
      return false;
    switch (value.type) {
    case SQLITE_INTEGER: out.type = RoutineValue::Integer; out.integer = value.integer; return true;
    case SQLITE_FLOAT: out.type = RoutineValue::Real; out.real = value.real; return true;
    case SQLITE_TEXT: out.type = RoutineValue::Text; break;
    case SQLITE_BLOB: out.type = RoutineValue::Bytes; break;
    default: return true;
    }
    break;
  }
  out.data = value.bytes.data();
  out.size = value.bytes.size();
  return true;
}

Value sqlValue(const RoutineValue& v) {
  Value value;
  switch (v.type) {
  case RoutineValue::Integer: value.type = SQLITE_INTEGER; value.integer = v.integer; break;
  case RoutineValue::Real: value.type = SQLITE_FLOAT; value.real = v.real; break;
  case RoutineValue::Text: value.type = SQLITE_TEXT; value.bytes.assign(v.data, v.size); break;
  case RoutineValue::Bytes: value.type = SQLITE_BLOB; value.bytes.assign(v.data, v.size); break;
  default: break;
  }
  return value;
}

// Writes the OUT and INOUT values into the buffers of their output markers.
SQLRETURN writeOutputs(Statement& stmt, const CallStatement& call, RoutineInvocation& invocation) {
  SQLRETURN rc = SQL_SUCCESS;
  const RoutineDefinition& d = invocation.definition();
  for (size_t i = 0; i < call.arguments.size(); ++i) {
    const CallArgument& argument = call.arguments[i];
    if (d.arguments[i].mode == 'I' || argument.kind != CallArgument::Marker)
      continue;
    ParamBinding& p = stmt.params[static_cast<size_t>(argument.marker)];
    if (p.ioType == SQL_PARAM_INPUT)
      continue;
    RoutineValue out;
    RoutineStatus status;
    if (!invocation.output(static_cast<long>(i), out, status))
      return stmt.fail(status.sqlstate, status.message);
    size_t offset = 0;
    // A numeric structure takes the precision and scale of a marker bound as DECIMAL, when they are
    // those of a DECIMAL; else the value's own.
    const bool decimal = (p.sqlType == SQL_DECIMAL || p.sqlType == SQL_NUMERIC) && p.columnSize > 0 &&
                         p.columnSize <= 38 && p.decimalDigits >= 0 &&
                         static_cast<SQLUINTEGER>(p.decimalDigits) <= p.columnSize;
    const NumericShape shape = decimal ? NumericShape{static_cast<int>(p.columnSize), p.decimalDigits} : NumericShape{};
    Outcome outcome = writeValue(sqlValue(out), p.cType, p.value, p.bufferLength, p.indicator, offset, shape);
    if (outcome == Outcome::Truncated || outcome == Outcome::FractionCut)
      rc = stmt.warn(outcomeSqlstate(outcome), "parameter " + std::to_string(argument.marker + 1) + " was truncated");
    else if (outcome != Outcome::Ok)
      return stmt.fail(outcomeSqlstate(outcome), "parameter " + std::to_string(argument.marker + 1) +
                                                     " cannot take the value of " + d.arguments[i].name);
  }
  return rc;
}

bool execCall(Statement& stmt, const char* sql) {
  return sqlite3_exec(stmt.session().db(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool noSuchSavepoint(sqlite3* db, int rc) {
  return rc == SQLITE_ERROR && std::strstr(sqlite3_errmsg(db), "no such savepoint");
}

// Undoes what the call changed since its savepoint. A procedure that committed through its own
// connection took the savepoint with it: what it wrote since is the open unit of work, which then goes
// as a whole (in manual-commit mode too: the caller's own work went with that commit).
// An autocommitted call made inside another routine's call finds that call's unit still open after
// its release: the unit goes as a whole, through the rollback SQLite counts as one nobody asked for,
// so that the enclosing call fails instead of ending as a success without its earlier writes.
void undoCall(Statement& stmt) {
  Session& session = stmt.session();
  sqlite3* db = session.db();
  SessionError ignored;
  int rc = sqlite3_exec(db, "ROLLBACK TO orx_call", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    execCall(stmt, "RELEASE orx_call");
  if (rc == SQLITE_OK && stmt.dbc->autocommit && session.inTransaction())
    execCall(stmt, "ROLLBACK");
  else if (rc == SQLITE_OK ? stmt.dbc->autocommit : noSuchSavepoint(db, rc))
    session.rollback(ignored);
}

// Ends the call's savepoint. In autocommit mode this is the commit: when it fails (a full disk) the call
// fails, and nothing of what the procedure did stays, neither in the file nor in an open unit of work.
// A release that finds no savepoint proves nothing: the procedure committed through its own connection,
// and what it wrote after that is still open (in autocommit mode it is committed here). A unit of work
// that SQLite rolled back during the call (one of the procedure's commits failed) lost part of the
// call's work, whatever the procedure says: the call fails with that commit's reason.
bool releaseCall(Statement& stmt, unsigned long lostBefore) {
  Session& session = stmt.session();
  sqlite3* db = session.db();
  if (session.lostUnits() != lostBefore) {
    SessionError lost = session.lostUnitReason();
    if (lost.sqlstate.empty())
      lost = {"40506", "the unit of work of the call was rolled back after an error: its changes are lost", 0};
    stmt.fail(lost);
    undoCall(stmt);
    return false;
  }
  int rc = sqlite3_exec(db, "RELEASE orx_call", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    return true;
  if (noSuchSavepoint(db, rc)) {
    if (!stmt.dbc->autocommit || !session.inTransaction())
      return true;
    SessionError error;
    if (session.commit(error))
      return true;
    stmt.fail(error);
    undoCall(stmt);
    return false;
  }
  stmt.failSqlite(db, rc);
  undoCall(stmt);
  return false;
}

} // namespace

SQLRETURN executeCall(Statement& stmt) {
  const CallStatement& call = *stmt.call;
  Session& session = stmt.session();
  stmt.rowCount = -1;
  // The process's writes kept from an earlier call (its end row) go first, where they can make no unit
  // of this session stale: outside any unit of work of it.
  if (!session.inTransaction())
    runPendingWrites(session.path());
  RoutineDefinition definition;
  RoutineStatus status, warning;
  if (!loadRoutineDefinition(session.db(), call.schema, call.specific, definition, status.sqlstate, status.message))
    return stmt.fail(status.sqlstate, status.message);
  RoutineInvocation invocation;
  if (!invocation.prepare(definition, session.db(), session.user(), status))
    return stmt.fail(status.sqlstate, status.message);
  for (size_t i = 0; i < call.arguments.size(); ++i) {
    Value held;
    RoutineValue value;
    if (definition.arguments[i].mode != 'O' && !argumentValue(stmt, call.arguments[i], held, value))
      return SQL_ERROR;
    if (!invocation.setArgument(i, value, status))
      return stmt.fail(status.sqlstate, status.message);
  }
  SessionError error;
  if (!stmt.dbc->autocommit && !session.begin(error))
    return stmt.fail(error);
  if (!execCall(stmt, "SAVEPOINT orx_call"))
    return stmt.failSqlite(session.db(), sqlite3_errcode(session.db()));
  const unsigned long lostBefore = session.lostUnits();
  // Progress and error rows the procedure committed without a sync each are synced once, at its end.
  struct SyncAtEnd {
    Session& session;
    ~SyncAtEnd() { session.syncDeferred(); }
  } syncAtEnd{session};
  bool ok;
  {
    ServerSessionScope server(&session);
    ok = invocation.call(SQLUDF_NORMAL_CALL, status, warning);
  }
  // The procedure may have ended the unit of work itself (a commit through its own connection).
  if (!ok) {
    undoCall(stmt);
    invocation.releaseCallLocators();
    return stmt.fail(status.sqlstate, status.message);
  }
  bool released = false;
  try {
    if (!releaseCall(stmt, lostBefore)) {
      invocation.releaseCallLocators();
      return SQL_ERROR;
    }
    released = true;
    SQLRETURN rc = writeOutputs(stmt, call, invocation);
    invocation.releaseCallLocators();
    if (rc == SQL_SUCCESS && !warning.sqlstate.empty())
      rc = stmt.warn(warning.sqlstate, warning.message);
    return rc;
  } catch (...) {
    // Memory ran out while the call ended: what it changed goes unless its release was done (the
    // caller then learns of the failure of writing its outputs).
    if (!released)
      undoCall(stmt);
    invocation.releaseCallLocators();
    throw;
  }
}

} // namespace orx
