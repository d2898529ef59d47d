// Large objects through locators: models, rows and documents reach a scoring function as large objects,
// by value or through locators, and a model exported by locator leaves through one. A failed locator
// function leaves an SQLSTATE and a message text in the call's output arguments.
#pragma once

#include "platform/orx/sqludf.h"

// Large objects: 0, or -2 with the failure reported to sqlstate and message. The buffers are new[]
// and belong to the caller.
//! The whole object: a zero-filled buffer of length + 1 bytes.
short VEKGetLobFromLocator(const sqludf_locator* locator, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                           const char* routineName, char*& buffer, long& length);
//! The first n bytes: a zero-filled buffer of n + 1 bytes (fewer bytes when the object is shorter).
short VEKGetSubstrFromLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                              const sqludf_dbinfo* dbinfo, const char* routineName, long n, char*& buffer,
                              long& length);
//! A new empty object of type (404 BLOB, 408 CLOB).
short VEKCreateLocator(int type, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName,
                       sqludf_locator& locator);
//! Appends length bytes in one call.
short VEKAppendLocator(sqludf_locator* locator, const char* bytes, long length, char* sqlstate, char* message,
                       const sqludf_dbinfo* dbinfo, const char* routineName, long& newLength);
//! Frees the object.
short VEKFreeLocator(sqludf_locator* locator, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* routineName);
