// Diagnostics: SQLError hands out (and removes) the first pending record of the most specific handle
// given; SQLGetDiagRec reads a record by number. Texts are kept below 1024 bytes so that the callers'
// 1024- and 1025-byte buffers always hold them whole.
#include "platform/orx/c_boundary.h"
#include "platform/orx/cli_handles.h"

#include <cstring>

using namespace orx;

namespace {

// The handle SQLError reports on: the statement when given, else the connection, else the environment.
// Null when the most specific handle given is not live.
Handle* errorHandle(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt) {
  if (hstmt)
    return findStatement(hstmt);
  if (hdbc)
    return findConnection(hdbc);
  return findEnvironment(henv);
}

SQLRETURN writeRecord(const Diagnostic& record, SQLCHAR* sqlstate, SQLINTEGER* nativeError, SQLCHAR* text,
                      SQLSMALLINT textMax, SQLSMALLINT* textLength) {
  if (sqlstate) {
    std::memcpy(sqlstate, record.sqlstate.data(), 5);
    sqlstate[5] = 0;
  }
  if (nativeError)
    *nativeError = record.native;
  return copyText(record.text, text, textMax, textLength) ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

} // namespace

extern "C" SQLRETURN SQLError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLCHAR* sqlstate, SQLINTEGER* nativeError,
                              SQLCHAR* text, SQLSMALLINT textMax, SQLSMALLINT* textLength) {
  return cliGuard(hstmt ? SQL_HANDLE_STMT : hdbc ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, hstmt ? hstmt : hdbc ? hdbc : henv, [&]() -> SQLRETURN {
    Handle* handle = errorHandle(henv, hdbc, hstmt);
    if (!handle)
      return SQL_INVALID_HANDLE;
    if (handle->diagnostics.empty())
      return SQL_NO_DATA_FOUND;
    Diagnostic record = handle->diagnostics.front();
    handle->diagnostics.erase(handle->diagnostics.begin());
    return writeRecord(record, sqlstate, nativeError, text, textMax, textLength);
  });
}

extern "C" SQLRETURN SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* sqlstate,
                                   SQLINTEGER* nativeError, SQLCHAR* text, SQLSMALLINT textMax,
                                   SQLSMALLINT* textLength) {
  return cliGuard(handleType, handle, [&]() -> SQLRETURN {
    if (handleType < SQL_HANDLE_ENV || handleType > SQL_HANDLE_STMT)
      return SQL_INVALID_HANDLE;
    Handle* found = findHandle(handle, static_cast<HandleKind>(handleType));
    if (!found)
      return SQL_INVALID_HANDLE;
    if (record < 1 || textMax < 0)
      return SQL_ERROR;
    if (static_cast<size_t>(record) > found->diagnostics.size())
      return SQL_NO_DATA_FOUND;
    return writeRecord(found->diagnostics[record - 1], sqlstate, nativeError, text, textMax, textLength);
  });
}
