// The guards of the C entries (see c_boundary.h).
#include "platform/orx/c_boundary.h"

#include "platform/orx/cli_handles.h"

#include <cstring>
#include <memory>

namespace orx {

const char* const kFunctionOutOfMemory = "HY001: memory is exhausted";

void functionThrew(sqlite3_context* ctx, bool memory) noexcept {
  // The texts are constants: reporting the failure needs no memory of ours (SQLite copies the text,
  // and when even that fails it reports its own out-of-memory error).
  sqlite3_result_error(ctx, memory ? kFunctionOutOfMemory : "58004: the function ended with an exception", -1);
}

int bytewiseOrder(int lengthA, const void* a, int lengthB, const void* b) noexcept {
  int c = std::memcmp(a, b, static_cast<size_t>(lengthA < lengthB ? lengthA : lengthB));
  return c != 0 ? c : lengthA - lengthB;
}

namespace {

struct GuardedFunction {
  void (*function)(sqlite3_context*, int, sqlite3_value**);
};

void callGuarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
  try {
    static_cast<GuardedFunction*>(sqlite3_user_data(ctx))->function(ctx, argc, argv);
  } catch (const std::bad_alloc&) {
    functionThrew(ctx, true);
  } catch (...) {
    functionThrew(ctx, false);
  }
}

void dropGuarded(void* data) { delete static_cast<GuardedFunction*>(data); }

} // namespace

int createGuardedFunction(sqlite3* db, const char* name, int argc, int flags,
                          void (*function)(sqlite3_context*, int, sqlite3_value**)) {
  auto* data = new (std::nothrow) GuardedFunction{function};
  if (data == nullptr)
    return SQLITE_NOMEM;
  // SQLite drops the data itself when the registration fails.
  return sqlite3_create_function_v2(db, name, argc, flags, data, callGuarded, nullptr, nullptr, dropGuarded);
}

SQLRETURN cliThrew(SQLSMALLINT handleType, SQLHANDLE handle, bool memory) noexcept {
  Handle* live = nullptr;
  if (handle != nullptr && (handleType == SQL_HANDLE_ENV || handleType == SQL_HANDLE_DBC || handleType == SQL_HANDLE_STMT))
    live = findHandle(handle, static_cast<HandleKind>(handleType));
  if (live == nullptr)
    return SQL_ERROR;
  try {
    live->fail(memory ? "HY001" : "58004",
               memory ? "memory allocation failure" : "the call ended with an internal exception");
  } catch (...) {
    // Not even the diagnostic could be made: the return code is all the caller gets.
  }
  return SQL_ERROR;
}

} // namespace orx
