// The call-level functions through which the console programs reach the database, as one table of
// function pointers. The programs use the embedded ORX's own functions (vekOrxCliPort); a test swaps in
// a table that forwards to them and forces a given outcome where the database cannot produce it.
#pragma once

#include "platform/orx/sqlcli.h"

//! The call-level functions the console programs call, with the standard signatures.
struct VEKCliPort {
  SQLRETURN (*allocHandle)(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE* output);
  SQLRETURN (*freeHandle)(SQLSMALLINT handleType, SQLHANDLE handle);
  SQLRETURN (*connect)(SQLHDBC hdbc, SQLCHAR* server, SQLSMALLINT serverLength, SQLCHAR* user,
                       SQLSMALLINT userLength, SQLCHAR* authentication, SQLSMALLINT authenticationLength);
  SQLRETURN (*setConnectAttr)(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
  SQLRETURN (*getInfo)(SQLHDBC hdbc, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                       SQLSMALLINT* length);
  SQLRETURN (*disconnect)(SQLHDBC hdbc);
  SQLRETURN (*endTran)(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completion);
  SQLRETURN (*getDiagRec)(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* sqlstate,
                          SQLINTEGER* nativeError, SQLCHAR* text, SQLSMALLINT textMax,
                          SQLSMALLINT* textLength);
  SQLRETURN (*execDirect)(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER length);
  SQLRETURN (*fetch)(SQLHSTMT hstmt);
  SQLRETURN (*getData)(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value,
                       SQLINTEGER bufferLength, SQLINTEGER* indicator);
  SQLRETURN (*bindCol)(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value,
                       SQLINTEGER bufferLength, SQLINTEGER* indicator);
};

//! The embedded ORX's call-level functions.
const VEKCliPort& vekOrxCliPort();
