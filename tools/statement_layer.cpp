// The tool's reach into the database over the call-level interface: one connection with automatic
// commit off, one statement handle per statement, count queries, one commit or rollback per operation.
// checkCliResult is the one place where a return code becomes a status: every failing call is
// reported there once, as message 2303 on the status object or, for an ignorable SQLSTATE, as a
// warning on the error stream.
#include <cstring>
#include <ostream>

#include "common/component.h"
#include "tools/database_tool.h"
#include "tools/tool_trace.h"

namespace {

// Executed statements of the process; the progress dots follow it across operations.
int32_t statementCounter = 0;

// SQLSTATEs of objects that exist already or do not exist: scripts may run over a database that
// has (or lacks) some of their objects.
const char* const ignorableStates[] = {"42710", "42S01", "42S11", "42704", "42S02", "42883", "42628", "42723"};

bool isSuccess(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

SQLCHAR* sqlText(const VEKString& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

void traceCli(const VEKString& text) {
  if (vekToolTraceActive(VEK_COMP_ORXCLI, VEKTRC_BASIC))
    vekToolTrace(VEK_COMP_ORXCLI, VEKTRC_BASIC, text);
}

} // namespace

void VEKDatabaseTool::resetStatementCounter() { statementCounter = 0; }

short VEKDatabaseTool::checkCliResult(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, int ignorable,
                                      const VEKString* statement) {
  if (isSuccess(rc))
    return 0;
  traceCli(VEKString("SQLRC=") + VEKString::fromInt(rc));

  SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {0};
  SQLINTEGER nativeError = 0;
  SQLCHAR text[1025] = {0};
  SQLSMALLINT textLength = 0;
  SQLRETURN diagRc = cli.getDiagRec(handleType, handle, 1, state, &nativeError, text, sizeof text, &textLength);
  if (diagRc != SQL_SUCCESS) {
    *err << "Can not access ORX diagnostic information for SQLRC " << static_cast<int16_t>(rc) << "\n";
    return -2;
  }
  const char* stateText = reinterpret_cast<const char*>(state);
  const char* serverText = reinterpret_cast<const char*>(text);
  if (ignorable)
    for (const char* ignorableState : ignorableStates)
      if (std::strncmp(stateText, ignorableState, SQL_SQLSTATE_SIZE) == 0) {
        *err << "\n" << serverText;
        ivWarnings = 1;
        return 0;
      }
  exception(-2, VEK_COMP_MODELING, 2303, stateText, serverText);
  if (statement != nullptr)
    *err << "\n" << statement->c_str() << "\n";
  return -2;
}

short VEKDatabaseTool::connect() {
  short status = allocHandles();
  if (status >= 0)
    status = connectDatabase();
  return status;
}

short VEKDatabaseTool::disconnect() {
  short status = disconnectDatabase();
  if (status >= 0)
    status = freeHandles();
  *out << "\n";
  out->flush();
  return status;
}

short VEKDatabaseTool::allocHandles() {
  (void)cli.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &ivEnvHandle);
  SQLRETURN rc = cli.allocHandle(SQL_HANDLE_DBC, ivEnvHandle, &ivConnHandle);
  return checkCliResult(rc, SQL_HANDLE_ENV, ivEnvHandle, 0, nullptr);
}

short VEKDatabaseTool::freeHandles() {
  if (ivConnHandle != nullptr) {
    (void)cli.freeHandle(SQL_HANDLE_DBC, ivConnHandle);
    ivConnHandle = nullptr;
  }
  if (ivEnvHandle != nullptr) {
    (void)cli.freeHandle(SQL_HANDLE_ENV, ivEnvHandle);
    ivEnvHandle = nullptr;
  }
  return 0;
}

short VEKDatabaseTool::connectDatabase() {
  SQLRETURN rc = cli.connect(ivConnHandle, sqlText(ivDatabaseName), SQL_NTS, sqlText(ivUserId), SQL_NTS,
                             sqlText(ivPassword), SQL_NTS);
  short status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  if (status < 0)
    return status;
  ivConnected = 1;

  rc = cli.setConnectAttr(ivConnHandle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                          SQL_NTS);
  status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  if (status < 0)
    return status;

  char version[255] = {0};
  SQLSMALLINT length = 0;
  rc = cli.getInfo(ivConnHandle, SQL_DBMS_VER, version, sizeof version, &length);
  version[sizeof version - 1] = '\0';
  int ok = 0;
  // "08.01.0000" gives 8.01: the number at the start of the text, in the C form.
  ivORXVersion = VEKString(version).asRealC(ok);
  if (vekToolTraceActive(VEK_COMP_MODELING, VEKTRC_BASIC))
    vekToolTrace(VEK_COMP_MODELING, VEKTRC_BASIC,
                 VEKString("ivORXVersion: ") + VEKString::fromRealC(ivORXVersion, VEKString::cvValid));
  return checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
}

short VEKDatabaseTool::disconnectDatabase() {
  if (!ivConnected)
    return 0;
  ivConnected = 0;
  return checkCliResult(cli.disconnect(ivConnHandle), SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
}

short VEKDatabaseTool::commit() {
  SQLRETURN rc = cli.endTran(SQL_HANDLE_DBC, ivConnHandle, SQL_COMMIT);
  traceCli(VEKString("COMMIT sqlrc:") + VEKString::fromInt(rc));
  return checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
}

short VEKDatabaseTool::rollback() {
  SQLRETURN rc = cli.endTran(SQL_HANDLE_DBC, ivConnHandle, SQL_ROLLBACK);
  traceCli(VEKString("ROLLBACK sqlrc:") + VEKString::fromInt(rc));
  return checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
}

int32_t VEKDatabaseTool::countQuery(const VEKString& query, short& status) {
  status = 0;
  SQLHSTMT statement = nullptr;
  SQLINTEGER value = 0;
  SQLRETURN rc = cli.allocHandle(SQL_HANDLE_STMT, ivConnHandle, &statement);
  status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  if (status >= 0) {
    traceCli(query);
    rc = cli.execDirect(statement, sqlText(query), SQL_NTS);
    status = checkCliResult(rc, SQL_HANDLE_STMT, statement, 0, nullptr);
  }
  if (status >= 0) {
    rc = cli.fetch(statement);
    status = checkCliResult(rc, SQL_HANDLE_STMT, statement, 0, nullptr);
  }
  if (status >= 0) {
    SQLINTEGER indicator = 0;
    rc = cli.getData(statement, 1, SQL_C_LONG, &value, sizeof value, &indicator);
    traceCli(VEKString("SQLRC=") + VEKString::fromInt(rc) + " VALUE=" + VEKString::fromInt(value));
    status = checkCliResult(rc, SQL_HANDLE_STMT, statement, 0, nullptr);
  }
  if (statement != nullptr) {
    rc = cli.freeHandle(SQL_HANDLE_STMT, statement);
    if (status >= 0)
      status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  }
  // A value that was not read is 0, also when the failure came after a partial read.
  return status >= 0 ? value : 0;
}

short VEKDatabaseTool::executeStatement(const VEKString& text, int ignorable) {
  SQLHSTMT statement = nullptr;
  SQLRETURN rc = cli.allocHandle(SQL_HANDLE_STMT, ivConnHandle, &statement);
  short status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  if (status >= 0) {
    traceCli(text);
    rc = cli.execDirect(statement, sqlText(text), SQL_NTS);
    status = checkCliResult(rc, SQL_HANDLE_STMT, statement, ignorable, &text);
    // Dots after statements 1 to 10, then after every tenth, failed ones included.
    int32_t n = statementCounter++;
    if (n < 10 || (n + 1) % 10 == 0) {
      *out << ".";
      out->flush();
    }
  }
  if (statement != nullptr) {
    rc = cli.freeHandle(SQL_HANDLE_STMT, statement);
    if (status >= 0)
      return checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  }
  return status;
}
