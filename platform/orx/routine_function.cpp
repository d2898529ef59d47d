// The SQLite side of external scalar functions: one call-site object per execution of each call site,
// created at its first row, called per row with first/normal call types, finished with the final call
// when SQLite drops the auxdata (the statement is reset or finalized, also after an early stop or an
// error). A null argument gives a null result without a call unless the routine is called on null input.
#include "platform/orx/routine_function.h"

#include "platform/orx/cli_handles.h"
#include "platform/orx/connection.h"
#include "platform/orx/routine_call.h"
#include "platform/orx/server_connection.h"

#include <memory>

namespace orx {

const char* const kRoutineFunction = "ORX_ROUTINE";

namespace {
thread_local RoutineWarnings* collector = nullptr;
}

RoutineWarnings::RoutineWarnings() : previous_(collector) { collector = this; }

RoutineWarnings::~RoutineWarnings() { collector = previous_; }

short RoutineWarnings::report(Handle& handle, short rc) {
  if (rc != SQL_SUCCESS || sqlstate_.empty())
    return rc;
  return handle.warn(sqlstate_, message_);
}

void RoutineWarnings::raise(const std::string& sqlstate, const std::string& message) {
  if (collector && collector->sqlstate_.empty()) {
    collector->sqlstate_ = sqlstate;
    collector->message_ = message;
  }
}

namespace {

constexpr int kHiddenArguments = 2;


[[gnu::cold, gnu::noinline]] void raise(sqlite3_context* ctx, const RoutineStatus& status) {
  std::string text = status.sqlstate + ": " + status.message;
  sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

std::string text(sqlite3_value* value) {
  const unsigned char* t = sqlite3_value_text(value);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// value of SQLite type `type` as a RoutineValue; real is its value when it is a real.
RoutineValue routineValue(sqlite3_value* value, int type, double real) {
  RoutineValue v;
  switch (type) {
  case SQLITE_INTEGER: v.type = RoutineValue::Integer; v.integer = sqlite3_value_int64(value); break;
  case SQLITE_FLOAT: v.type = RoutineValue::Real; v.real = real; break;
  case SQLITE_TEXT:
    v.type = RoutineValue::Text;
    v.data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    v.size = static_cast<size_t>(sqlite3_value_bytes(value));
    break;
  case SQLITE_BLOB:
    v.type = RoutineValue::Bytes;
    v.data = static_cast<const char*>(sqlite3_value_blob(value));
    v.size = static_cast<size_t>(sqlite3_value_bytes(value));
    break;
  default: break;
  }
  return v;
}

void resultValue(sqlite3_context* ctx, const RoutineValue& v) {
  switch (v.type) {
  case RoutineValue::Integer: sqlite3_result_int64(ctx, v.integer); break;
  case RoutineValue::Real: sqlite3_result_double(ctx, v.real); break;
  case RoutineValue::Text: sqlite3_result_text(ctx, v.data ? v.data : "", static_cast<int>(v.size), SQLITE_TRANSIENT); break;
  case RoutineValue::Bytes: sqlite3_result_blob(ctx, v.data ? v.data : "", static_cast<int>(v.size), SQLITE_TRANSIENT); break;
  default: sqlite3_result_null(ctx); break;
  }
}

// The state of one call site during one execution of its statement.
class CallSite {
public:
  explicit CallSite(Session* session) : session_(session) {}
  ~CallSite() { finish(); }

  RoutineInvocation invocation;

  //! Takes the shape of the call from the prepared invocation.
  void prepared() {
    argumentCount_ = invocation.definition().arguments.size();
    calledOnNull_ = invocation.definition().calledOnNull;
  }

  void call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (static_cast<size_t>(argc) != argumentCount_)
      return wrongArgumentCount(ctx, argc);
    warning_.sqlstate.clear();
    for (int i = 0; i < argc; ++i) {
      // The common cases go straight from the SQLite value into the routine's buffer.
      size_t index = static_cast<size_t>(i);
      int type = sqlite3_value_type(argv[i]);
      double real = 0;
      if (type == SQLITE_FLOAT) {
        real = sqlite3_value_double(argv[i]);
        if (invocation.setReal(index, real))
          continue;
      } else if (type == SQLITE_TEXT) {
        const char* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
        if (invocation.setText(index, data, static_cast<size_t>(sqlite3_value_bytes(argv[i]))))
          continue;
      }
      RoutineValue value = routineValue(argv[i], type, real);
      if (value.type == RoutineValue::Null && !calledOnNull_)
        return sqlite3_result_null(ctx);
      if (!invocation.setArgument(index, value, status_))
        return raise(ctx, status_);
    }
    bool ok;
    {
      ServerSessionScope server(session_);
      ok = invocation.call(called_ ? SQLUDF_NORMAL_CALL : SQLUDF_FIRST_CALL, status_, warning_);
    }
    called_ = true;
    if (ok && warning_.sqlstate.empty()) {  // a number goes straight from its buffer to SQLite
      double real = 0;
      int64_t integer = 0;
      int type = invocation.numberResult(real, integer);
      if (type == SQLITE_FLOAT)
        sqlite3_result_double(ctx, real);
      else if (type == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, integer);
      else if (type == SQLITE_NULL)
        sqlite3_result_null(ctx);
      if (type) {
        invocation.releaseCallLocators();
        return;
      }
    }
    RoutineValue result;
    if (ok)
      ok = invocation.output(-1, result, status_);
    if (ok && !warning_.sqlstate.empty())
      RoutineWarnings::raise(warning_.sqlstate, warning_.message);
    if (ok)
      resultValue(ctx, result);
    else
      raise(ctx, status_);
    invocation.releaseCallLocators();
  }

private:
  // The final call, once, when a first call was made; its outcome cannot reach the statement any more.
  void finish() {
    const RoutineDefinition& d = invocation.definition();
    if (!called_ || !d.finalCall)
      return;
    called_ = false;
    RoutineStatus ignored, warning;
    for (size_t i = 0; i < d.arguments.size(); ++i)
      invocation.setArgument(i, RoutineValue(), ignored);
    ServerSessionScope server(session_);
    invocation.call(SQLUDF_FINAL_CALL, ignored, warning);
    invocation.releaseCallLocators();
  }

  [[gnu::cold, gnu::noinline]] void wrongArgumentCount(sqlite3_context* ctx, int argc) {
    const RoutineDefinition& d = invocation.definition();
    raise(ctx, {"42884", "The routine \"" + d.qualifiedName() + "\" takes " + std::to_string(d.arguments.size()) +
                             " arguments, not " + std::to_string(argc)});
  }

  Session* session_;
  size_t argumentCount_ = 0;
  bool calledOnNull_ = false;
  bool called_ = false;
  RoutineStatus status_, warning_;  // kept between rows: no strings are made for a call that succeeds
};

void destroyCallSite(void* site) { delete static_cast<CallSite*>(site); }

void routineFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < kHiddenArguments) {
    sqlite3_result_error(ctx, "42884: the routine call lacks its call site", -1);
    return;
  }
  auto* site = static_cast<CallSite*>(sqlite3_get_auxdata(ctx, 0));
  if (!site) {
    auto* session = static_cast<Session*>(sqlite3_user_data(ctx));
    auto fresh = std::make_unique<CallSite>(session);
    RoutineDefinition definition;
    RoutineStatus status;
    if (!loadRoutineDefinition(sqlite3_context_db_handle(ctx), text(argv[0]), text(argv[1]), definition,
                               status.sqlstate, status.message) ||
        !fresh->invocation.prepare(definition, sqlite3_context_db_handle(ctx), session->user(), status)) {
      raise(ctx, status);
      return;
    }
    fresh->prepared();
    sqlite3_set_auxdata(ctx, 0, fresh.release(), destroyCallSite);
    site = static_cast<CallSite*>(sqlite3_get_auxdata(ctx, 0));
    if (!site) {
      sqlite3_result_error_nomem(ctx);
      return;
    }
  }
  site->call(ctx, argc - kHiddenArguments, argv + kHiddenArguments);
}

} // namespace

int registerRoutineFunction(Session& session) {
  return sqlite3_create_function_v2(session.db(), kRoutineFunction, -1, SQLITE_UTF8, &session, routineFunction, nullptr,
                                    nullptr, nullptr);
}

} // namespace orx
