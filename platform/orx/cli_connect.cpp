// Environments, connections, units of work and SQLGetInfo. A connection owns (or, as the server's own
// connection of a routine, shares) one session; its DBMS name and release are fixed at connect time,
// overridable per process by ORX_DBMS_NAME and ORX_DBMS_RELEASE.
#include "platform/orx/c_boundary.h"
#include "platform/orx/cli_handles.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/pending_writes.h"
#include "platform/orx/server_connection.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace orx;

namespace {

// Carries out the connection-level CLI calls on an application's handles and keeps each handle's
// settings in step with its database session. The exported functions look up the handle, reset it
// for the call and then act, partly through the helpers in this namespace. SQLConnect either opens
// a session or attaches to the one orxSetServerConnection published; later calls treat a non-null
// session as "connected". Autocommit and isolation can be set before connecting, since they are
// stored on the connection and applied by SQLConnect. Teardown runs in order: SQLDisconnect, then
// freeing the connection, then freeing the environment.
const char* const DEFAULT_DBMS_NAME = "ORX/LINUX";
const char* const DEFAULT_DBMS_RELEASE = "08.02.0000";

// A variable that is set but empty counts as unset, so the fallback is used for it too.
std::string environmentText(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? value : fallback;
}

// A name argument of SQLConnect; absent when null or empty.
bool nameArgument(SQLCHAR* text, SQLSMALLINT length, std::string& out) {
  long n = textLength(text, length);
  if (n <= 0)
    return false;
  // Only reached for a non-empty name; on a false return out keeps its old value, so callers pass
  // in an empty string.
  out.assign(reinterpret_cast<const char*>(text), n);
  return true;
}

std::string upperCased(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Joins the session published for the running routine instead of opening one. With
// serverManualCommit() false and no open transaction, autocommit becomes true; if either one
// holds, it becomes false and the routine's work stays in the caller's unit of work.
SQLRETURN attachToServer(Connection& dbc) {
  Session* caller = serverSession();
  if (!caller)
    return dbc.fail("08001", "no routine call is active on this thread: a database name is required");
  // Takes a share in the caller's session, so the session object lives at least as long as this
  // connection refers to it.
  dbc.session = caller->shared_from_this();
  dbc.attached = true;
  // A routine works inside its caller's unit of work; when the caller has none open (a function in an
  // autocommitted query), each of the routine's statements commits itself, so nothing is left pending.
  dbc.autocommit = !(serverManualCommit() || caller->inTransaction());
  return SQL_SUCCESS;
}

// Any completion other than SQL_COMMIT rolls back here, so callers must have rejected unknown
// codes first, as transact does.
SQLRETURN endUnitOfWork(Connection& dbc, SQLUSMALLINT completion) {
  if (!dbc.session)
    return dbc.fail("08003", "connection not open");
  SessionError error;
  bool ok = completion == SQL_COMMIT ? dbc.session->commit(error) : dbc.session->rollback(error);
  return ok ? SQL_SUCCESS : dbc.fail(error);
}

// A connection handle takes precedence: henv is looked at only when hdbc is null, and then every
// connected connection of that environment is ended in turn.
SQLRETURN transact(SQLHENV henv, SQLHDBC hdbc, SQLUSMALLINT completion) {
  if (hdbc) {
    Connection* dbc = startCall(findConnection(hdbc));
    if (!dbc)
      return SQL_INVALID_HANDLE;
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
      return dbc->fail("HY012", "invalid transaction operation code");
    return endUnitOfWork(*dbc, completion);
  }
  Environment* env = startCall(findEnvironment(henv));
  if (!env)
    return SQL_INVALID_HANDLE;
  if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
    return env->fail("HY012", "invalid transaction operation code");
  SQLRETURN result = SQL_SUCCESS;
  // There is no atomic commit across connections. A failure does not stop the loop, so the
  // remaining connections are still committed or rolled back, and SQL_ERROR can mean that some of
  // them succeeded.
  for (Connection* dbc : env->connections) {
    if (dbc->session && endUnitOfWork(*dbc, completion) != SQL_SUCCESS) {
      // The caller passed only the environment handle, so the failing connection's diagnostics are
      // copied there for it to find.
      env->diagnostics.insert(env->diagnostics.end(), dbc->diagnostics.begin(), dbc->diagnostics.end());
      result = SQL_ERROR;
    }
  }
  return result;
}

// Serves both the integer and the pointer form of the option call, which is why value is a
// uintptr_t. Values are checked before the connection's state, so a bad value is reported even on
// an attached connection.
SQLRETURN setConnectOption(Connection& dbc, SQLINTEGER option, uintptr_t value) {
  switch (option) {
  case SQL_AUTOCOMMIT:
    if (value != SQL_AUTOCOMMIT_OFF && value != SQL_AUTOCOMMIT_ON)
      return dbc.fail("HY024", "invalid autocommit value");
    // Holds what the application asked for, while dbc.autocommit holds what is in force; the two
    // can differ on an attached connection.
    dbc.autocommitOption = value == SQL_AUTOCOMMIT_ON;
    if (dbc.attached || !dbc.session)
      return SQL_SUCCESS; // the caller's unit of work decides, or the connect to come takes it up
    // A failed commit returns before dbc.autocommit changes, so the connection stays in manual
    // commit with the error reported.
    if (value == SQL_AUTOCOMMIT_ON && !dbc.autocommit && dbc.session) {
      SessionError error;
      if (!dbc.session->commit(error)) // switching on ends the open unit of work
        return dbc.fail(error);
    }
    dbc.autocommit = value == SQL_AUTOCOMMIT_ON;
    return SQL_SUCCESS;
  case SQL_TXN_ISOLATION:
    if (value != SQL_TXN_READ_UNCOMMITTED && value != SQL_TXN_READ_COMMITTED && value != SQL_TXN_REPEATABLE_READ &&
        value != SQL_TXN_SERIALIZABLE)
      return dbc.fail("HY024", "invalid isolation level");
    if (dbc.attached)
      return SQL_SUCCESS; // the caller's unit of work decides, as for autocommit
    // Kept on the connection as well as passed to the session, so a level chosen before SQLConnect
    // is applied when the session opens.
    dbc.isolation = static_cast<long>(value);
    if (dbc.session)
      dbc.session->setIsolation(dbc.isolation); // from the next unit of work on
    return SQL_SUCCESS;
  case SQL_CURSOR_HOLD:
    // The value is unsigned, so this one comparison leaves just 0 and 1.
    if (value > 1)
      return dbc.fail("HY024", "invalid cursor hold value");
    return SQL_SUCCESS; // open cursors always survive a commit
  case SQL_ATTR_ORX_DEFERRED_SYNC:
    if (value > 1)
      return dbc.fail("HY024", "invalid deferred sync value");
    // Unlike autocommit and isolation, this setting is not stored on the connection, so it needs
    // an open session to receive it.
    if (!dbc.session)
      return dbc.fail("08003", "connection not open");
    dbc.session->deferSync(value == 1);
    return SQL_SUCCESS;
  case SQL_ATTR_ORX_RENEW_BUSY_WAIT:
    if (value != 1)
      return dbc.fail("HY024", "invalid busy wait value");
    // Takes no connection or session, so this option also works before SQLConnect.
    renewBusyWait();
    return SQL_SUCCESS;
  default:
    return dbc.fail("HY092", "option type out of range: " + std::to_string(option));
  }
}

// An attached connection counts as open too, so SQLDisconnect has to come first in both cases.
SQLRETURN freeConnect(Connection* dbc) {
  if (dbc->session)
    return dbc->fail("HY010", "function sequence error: the connection is still open");
  deleteChild(dbc, dbc->env->connections);
  return SQL_SUCCESS;
}

SQLRETURN freeEnv(Environment* env) {
  if (!env->connections.empty())
    return env->fail("HY010", "function sequence error: connections are still allocated");
  // Unregistered before the delete, so the handle is no longer registered once its memory is gone.
  unregisterHandle(env);
  delete env;
  return SQL_SUCCESS;
}

} // namespace

extern "C" SQLRETURN SQLAllocEnv(SQLHENV* phenv) {
  return cliGuard(SQL_HANDLE_ENV, nullptr, [&]() -> SQLRETURN {
    // With no output pointer and no handle yet, there is nothing to attach a diagnostic to, so the
    // bare error code is all the caller gets.
    if (!phenv)
      return SQL_ERROR;
    auto* env = new Environment();
    registerHandle(env);
    *phenv = env;
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLAllocConnect(SQLHENV henv, SQLHDBC* phdbc) {
  return cliGuard(SQL_HANDLE_ENV, henv, [&]() -> SQLRETURN {
    Environment* env = startCall(findEnvironment(henv));
    if (!env)
      return SQL_INVALID_HANDLE;
    if (!phdbc)
      return env->fail("HY009", "invalid argument: null output handle pointer");
    return allocateChild(env, env->connections, phdbc);
  });
}

extern "C" SQLRETURN SQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE* output) {
  return cliGuard(handleType, input, [&]() -> SQLRETURN {
    // For an environment the input handle is ignored, as it has no parent.
    switch (handleType) {
    case SQL_HANDLE_ENV: return SQLAllocEnv(output);
    case SQL_HANDLE_DBC: return SQLAllocConnect(input, output);
    case SQL_HANDLE_STMT: return SQLAllocStmt(input, output);
    default: return SQL_INVALID_HANDLE;
    }
  });
}

extern "C" SQLRETURN SQLConnect(SQLHDBC hdbc, SQLCHAR* server, SQLSMALLINT serverLength, SQLCHAR* user,
                                SQLSMALLINT userLength, SQLCHAR* authentication, SQLSMALLINT authenticationLength) {
  return cliGuard(SQL_HANDLE_DBC, hdbc, [&]() -> SQLRETURN {
    Connection* dbc = startCall(findConnection(hdbc));
    if (!dbc)
      return SQL_INVALID_HANDLE;
    if (dbc->session)
      return dbc->fail("08002", "connection already open");
    std::string database, userId, password; // the password is only tested for presence, never kept
    bool hasServer = nameArgument(server, serverLength, database);
    bool hasUser = nameArgument(user, userLength, userId);
    bool hasPassword = nameArgument(authentication, authenticationLength, password);
    password.assign(password.size(), '\0');
    // Set before the two ways of connecting part, so attached and owned connections both have
    // them. SQLGetInfo reads these copies, so a later change of the variables does not affect an
    // open connection.
    dbc->dbmsName = environmentText("ORX_DBMS_NAME", DEFAULT_DBMS_NAME);
    dbc->dbmsRelease = environmentText("ORX_DBMS_RELEASE", DEFAULT_DBMS_RELEASE);
    // Attaching requires all three arguments to be absent. A user name without a database, for
    // example, fails with 08001 below rather than joining the caller's session.
    if (!hasServer && !hasUser && !hasPassword)
      return attachToServer(*dbc);
    if (!hasServer)
      return dbc->fail("08001", "no database name given");
    SessionError error;
    std::string authorization = hasUser ? upperCased(userId) : operatingSystemUser();
    // When opening fails the session stays null, so the same handle can be used for another
    // SQLConnect.
    dbc->session = Session::open(databasePath(database), authorization, error);
    if (!dbc->session)
      return dbc->fail(error);
    dbc->attached = false;
    dbc->autocommit = dbc->autocommitOption; // set before the connect, or on an earlier one of this handle
    dbc->session->setIsolation(dbc->isolation);
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLSetConnectOption(SQLHDBC hdbc, SQLUSMALLINT option, SQLUINTEGER value) {
  return cliGuard(SQL_HANDLE_DBC, hdbc, [&]() -> SQLRETURN {
    Connection* dbc = startCall(findConnection(hdbc));
    if (!dbc)
      return SQL_INVALID_HANDLE;
    return setConnectOption(*dbc, option, value);
  });
}

extern "C" SQLRETURN SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  return cliGuard(SQL_HANDLE_DBC, hdbc, [&]() -> SQLRETURN {
    Connection* dbc = startCall(findConnection(hdbc));
    if (!dbc)
      return SQL_INVALID_HANDLE;
    return setConnectOption(*dbc, attribute, reinterpret_cast<uintptr_t>(value));
  });
}

extern "C" SQLRETURN SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                                SQLSMALLINT* length) {
  return cliGuard(SQL_HANDLE_DBC, hdbc, [&]() -> SQLRETURN {
    Connection* dbc = startCall(findConnection(hdbc));
    if (!dbc)
      return SQL_INVALID_HANDLE;
    if (!dbc->session)
      return dbc->fail("08003", "connection not open");
    if (bufferLength < 0)
      return dbc->fail("HY090", "invalid buffer length");
    // Points at the string held by the connection or its session, so nothing is copied until
    // copyText fills the caller's buffer.
    const std::string* text = nullptr;
    switch (infoType) {
    case SQL_DBMS_NAME: text = &dbc->dbmsName; break;
    case SQL_DBMS_VER: text = &dbc->dbmsRelease; break;
    case SQL_USER_NAME: text = &dbc->session->user(); break;
    default: return dbc->fail("HY096", "information type out of range: " + std::to_string(infoType));
    }
    // The size in the warning includes the terminating null: "ORX/LINUX" has 9 characters, so it
    // reports 10 bytes.
    if (!copyText(*text, static_cast<SQLCHAR*>(value), bufferLength, length))
      return dbc->warn("01004", "data truncated: the information needs " + std::to_string(text->size() + 1) + " bytes");
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLTransact(SQLHENV henv, SQLHDBC hdbc, SQLUSMALLINT completion) {
  // Picks the handle by the same rule as transact, so the guard and the work refer to the same
  // one.
  return cliGuard(hdbc ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, hdbc ? hdbc : henv, [&]() -> SQLRETURN {
    return transact(henv, hdbc, completion);
  });
}

extern "C" SQLRETURN SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completion) {
  return cliGuard(handleType, handle, [&]() -> SQLRETURN {
    // A negative code would wrap in the unsigned type; 99 is neither commit nor rollback, so
    // transact answers HY012.
    SQLUSMALLINT code = completion < 0 ? 99 : static_cast<SQLUSMALLINT>(completion);
    // The null check matters because transact reads a null hdbc as a request for the whole
    // environment.
    if (handleType == SQL_HANDLE_DBC)
      return handle ? transact(nullptr, handle, code) : SQL_INVALID_HANDLE;
    if (handleType == SQL_HANDLE_ENV)
      return handle ? transact(handle, nullptr, code) : SQL_INVALID_HANDLE;
    return SQL_INVALID_HANDLE;
  });
}

extern "C" SQLRETURN SQLDisconnect(SQLHDBC hdbc) {
  return cliGuard(SQL_HANDLE_DBC, hdbc, [&]() -> SQLRETURN {
    Connection* dbc = startCall(findConnection(hdbc));
    if (!dbc)
      return SQL_INVALID_HANDLE;
    if (!dbc->session)
      return dbc->fail("08003", "connection not open");
    // Statements go while the session is still there. begin() is read afresh on each pass because
    // dropping a statement changes the container.
    while (!dbc->statements.empty())
      dropStatement(*dbc->statements.begin());
    // An attached connection leaves the transaction alone, since it belongs to the caller. A
    // failed rollback does not stop the disconnect, but if the transaction is still open
    // afterwards the pending writes are skipped.
    if (!dbc->attached && dbc->session->inTransaction()) {
      SessionError error;
      dbc->session->rollback(error); // uncommitted work ends with the connection
    }
    // Writes the process kept for this database are tried once more before its connection goes.
    if (!dbc->attached && !dbc->session->inTransaction())
      runPendingWrites(dbc->session->path());
    clearStatementWatchOf(dbc);
    // Gives up this connection's share only; a session attached from a caller lives on through the
    // caller's own. With the pointer null, the handle can be connected again or freed.
    dbc->session.reset();
    dbc->attached = false;
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLFreeConnect(SQLHDBC hdbc) {
  return cliGuard(SQL_HANDLE_DBC, hdbc, [&]() -> SQLRETURN {
    Connection* dbc = startCall(findConnection(hdbc));
    if (!dbc)
      return SQL_INVALID_HANDLE;
    return freeConnect(dbc);
  });
}

extern "C" SQLRETURN SQLFreeEnv(SQLHENV henv) {
  return cliGuard(SQL_HANDLE_ENV, henv, [&]() -> SQLRETURN {
    Environment* env = startCall(findEnvironment(henv));
    if (!env)
      return SQL_INVALID_HANDLE;
    return freeEnv(env);
  });
}

extern "C" SQLRETURN SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
  return cliGuard(handleType, handle, [&]() -> SQLRETURN {
    switch (handleType) {
    case SQL_HANDLE_ENV: return SQLFreeEnv(handle);
    case SQL_HANDLE_DBC: return SQLFreeConnect(handle);
    case SQL_HANDLE_STMT: return SQLFreeStmt(handle, SQL_DROP);
    default: return SQL_INVALID_HANDLE;
    }
  });
}

// Returns 0 on success and -1 on failure. It has no handle to carry diagnostics, so the error text
// goes to the caller's buffer, which is optional and receives an empty string on success.
extern "C" int orxCreateDatabase(const char* name, char* message, int messageSize) {
  try {
    SessionError error;
    bool ok = false;
    if (!name || !*name)
      error = {"HY009", "no database name given", 0};
    else
      ok = Session::create(databasePath(name), error);
    if (message && messageSize > 0)
      copyText(ok ? std::string() : error.message, reinterpret_cast<SQLCHAR*>(message), messageSize, nullptr);
    return ok ? 0 : -1;
  } catch (...) {
    if (message && messageSize > 0) {
      // Works on a literal, with no std::string to allocate, because memory may have run out.
      // strncpy adds no terminator when the text fills the space, so the next line does: with
      // messageSize 7 the caller gets "memory" and a null.
      std::strncpy(message, "memory allocation failure", static_cast<size_t>(messageSize) - 1);
      message[messageSize - 1] = 0;
    }
    return -1;
  }
}

// Publishes the caller's session for attachToServer, with a flag that is true when the caller
// commits manually. An unknown or unconnected handle publishes null, and a routine's connect
// without a database name then fails with 08001. Only a raw pointer is passed, so call
// orxClearServerConnection before the session goes.
extern "C" void orxSetServerConnection(SQLHDBC caller) {
  Connection* dbc = findConnection(caller);
  setServerSession(dbc && dbc->session ? dbc->session.get() : nullptr, dbc && !dbc->autocommit);
}

extern "C" void orxClearServerConnection(void) { setServerSession(nullptr, false); }
