// Where SQLite's C code or a C caller enters our C++ code: nothing thrown may go on through C frames
// (it would end the process). A failed allocation ends the one call with HY001; anything else thrown
// ends it with 58004. Every function, aggregate and collation registered with SQLite and every entry
// of the call-level interface runs its body through one of these guards.
#pragma once

#include "platform/orx/sqlcli.h"

#include <sqlite3.h>

#include <new>

namespace orx {

//! The error of a SQL function that met a failed allocation: its SQLSTATE leads the text.
extern const char* const kFunctionOutOfMemory;

//! Ends the function call of ctx with the error of what it threw (memory: a failed allocation).
void functionThrew(sqlite3_context* ctx, bool memory) noexcept;

//! A scalar function or aggregate step run so that nothing it throws reaches SQLite.
template <void (*F)(sqlite3_context*, int, sqlite3_value**)>
void guardedFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
  try {
    F(ctx, argc, argv);
  } catch (const std::bad_alloc&) {
    functionThrew(ctx, true);
  } catch (...) {
    functionThrew(ctx, false);
  }
}

//! An aggregate's final step run so that nothing it throws reaches SQLite.
template <void (*F)(sqlite3_context*)> void guardedFinal(sqlite3_context* ctx) noexcept {
  try {
    F(ctx);
  } catch (const std::bad_alloc&) {
    functionThrew(ctx, true);
  } catch (...) {
    functionThrew(ctx, false);
  }
}

//! A collation run so that nothing it throws reaches SQLite: one that cannot compare (memory ran out)
//! orders the texts by their bytes, the only answer it can give.
int bytewiseOrder(int lengthA, const void* a, int lengthB, const void* b) noexcept;
template <int (*F)(void*, int, const void*, int, const void*)>
int guardedCollation(void* data, int lengthA, const void* a, int lengthB, const void* b) noexcept {
  try {
    return F(data, lengthA, a, lengthB, b);
  } catch (...) {
    return bytewiseOrder(lengthA, a, lengthB, b);
  }
}

//! sqlite3_create_function_v2 of a scalar function known only at run time (a table of them), guarded as
//! guardedFunction is; the function takes no user data.
int createGuardedFunction(sqlite3* db, const char* name, int argc, int flags,
                          void (*function)(sqlite3_context*, int, sqlite3_value**));

//! Ends a call-level-interface call whose body threw: a diagnostic on the handle when it is live
//! (HY001 for a failed allocation, else 58004) and SQL_ERROR.
SQLRETURN cliThrew(SQLSMALLINT handleType, SQLHANDLE handle, bool memory) noexcept;

//! Runs the body of a call-level-interface function on handle (of handleType): what it throws ends the
//! call as cliThrew says instead of leaving through the caller's C frames.
template <class Body> SQLRETURN cliGuard(SQLSMALLINT handleType, SQLHANDLE handle, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return cliThrew(handleType, handle, true);
  } catch (...) {
    return cliThrew(handleType, handle, false);
  }
}

} // namespace orx
