// The SQLite side of external scalar functions: one call-site object per execution of each call site,
// created at its first row, called per row with first/normal call types, finished with the final call
// when SQLite drops the auxdata (the statement is reset or finalized, also after an early stop or an
// error). A null argument gives a null result without a call unless the routine is called on null input.
#include "platform/orx/routine_function.h"

#include "platform/appdata/row_columns_run.h"
#include "platform/orx/c_boundary.h"
#include "platform/orx/cli_handles.h"
#include "platform/orx/connection.h"
#include "platform/orx/routine_call.h"
#include "platform/orx/routine_library.h"
#include "platform/orx/routine_stored_lob.h"
#include "platform/orx/server_connection.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace orx {

const char* const kRoutineFunction = "ORX_ROUTINE";
const char* const kRoutineChainFunction = "ORX_ROUTINES";

namespace {
thread_local RoutineWarnings* collector = nullptr;
thread_local unsigned long routineCalls = 0;
}

unsigned long routineCallsOnThread() { return routineCalls; }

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

// Whether db keeps its texts in UTF-8 (a database file made elsewhere may keep them in UTF-16).
bool databaseIsUtf8(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  bool utf8 = false;
  if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(stmt, 0);
    utf8 = name && std::string(reinterpret_cast<const char*>(name)) == "UTF-8";
  }
  sqlite3_finalize(stmt);
  return utf8;
}

// The bytes SQLite gives for a value of size bytes: SQLite may have to make them (a terminated copy of a
// text, a conversion), and gives none when it finds no memory for them. That failure is the statement's
// (HY001 through the function's guard), never an argument read from address null.
[[gnu::always_inline]] inline const char* madeBytes(const void* data, size_t size) {
  if (data == nullptr && size > 0)
    throw std::bad_alloc();
  return static_cast<const char*>(data);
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
    v.data = madeBytes(v.data, v.size);
    break;
  case SQLITE_BLOB:
    v.type = RoutineValue::Bytes;
    v.data = static_cast<const char*>(sqlite3_value_blob(value));
    v.size = static_cast<size_t>(sqlite3_value_bytes(value));
    v.data = madeBytes(v.data, v.size);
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
  // What every call reads comes first, next to the invocation's own hot state.
  Session* session_;
  size_t argumentCount_ = 0;
  bool calledOnNull_ = false;
  bool called_ = false;
  bool utf8_ = true;
  RoutineStatus warning_;  // kept between rows: no strings are made for a call that succeeds

public:
  explicit CallSite(Session* session) : session_(session) {}
  // SQLite drops the call site (and makes this destructor run) from its C code: the final call's
  // failure, a failed allocation too, stays here.
  ~CallSite() {
    try {
      finish();
    } catch (...) {
    }
  }

  RoutineInvocation invocation;

  //! Loads and prepares the routine schema.specific; false with the error raised on ctx.
  bool prepare(sqlite3_context* ctx, const std::string& schema, const std::string& specific) {
    RoutineDefinition definition;
    RoutineStatus status;
    if (!loadRoutineDefinition(sqlite3_context_db_handle(ctx), schema, specific, definition, status.sqlstate,
                               status.message) ||
        !invocation.prepare(definition, sqlite3_context_db_handle(ctx), session_->user(), status)) {
      raise(ctx, status);
      return false;
    }
    argumentCount_ = invocation.definition().arguments.size();
    calledOnNull_ = invocation.definition().calledOnNull;
    utf8_ = databaseIsUtf8(sqlite3_context_db_handle(ctx));
    return true;
  }

  size_t argumentCount() const { return argumentCount_; }

  //! Whether an argument was set: Null when it is null and the routine is not called on null input
  //! (the result is null without a call), Error with status().
  enum class Bound { Set, Null, Error };

  //! Sets argument index from a SQLite value: the common cases go straight into the routine's buffer.
  [[gnu::always_inline]] Bound bind(size_t index, sqlite3_value* argument) {
    int type = sqlite3_value_type(argument);
    double real = 0;
    if (type == SQLITE_FLOAT) {
      real = sqlite3_value_double(argument);
      if (invocation.setReal(index, real))
        return Bound::Set;
    } else if (type == SQLITE_INTEGER) {
      if (invocation.setInteger(index, sqlite3_value_int64(argument)))
        return Bound::Set;
    } else if (type == SQLITE_TEXT) {
      // In a UTF-8 database, the text's bytes as they lie: the routine's buffer gets a NUL of its own, so
      // SQLite need neither check for one nor make a terminated copy of a text it holds without one (a
      // part of a text, the result of a chain). A database in UTF-16 has its texts converted.
      const char* data = utf8_ ? static_cast<const char*>(sqlite3_value_blob(argument))
                               : reinterpret_cast<const char*>(sqlite3_value_text(argument));
      size_t size = static_cast<size_t>(sqlite3_value_bytes(argument));
      data = madeBytes(data, size);
      if (invocation.setText(index, data, size) || invocation.setBytes(index, data, size))
        return Bound::Set;
    } else if (type == SQLITE_BLOB) {
      const void* blob = sqlite3_value_blob(argument);
      const size_t size = static_cast<size_t>(sqlite3_value_bytes(argument));
      const char* data = madeBytes(blob, size);
      if (invocation.setBytes(index, data, size))
        return Bound::Set;
    } else if (const StoredLob* stored = storedLob(argument)) {
      // A large object read from its table row: the routine reads it where it was read.
      if (invocation.passLob(index, stored->lob, stored->size))
        return Bound::Set;
      RoutineValue value;
      value.type = stored->text ? RoutineValue::Text : RoutineValue::Bytes;
      value.data = stored->data();
      value.size = stored->size;
      return bind(index, value);
    }
    return bind(index, routineValue(argument, type, real));
  }

  //! The bytes of a text or binary value as SQLite holds them (valid during the call), when bind would
  //! set them, as they are, as argument index, an input large object by value: for a callee that reads
  //! them where they lie instead of from the argument's buffer. False when bind is needed.
  bool lendBytes(size_t index, sqlite3_value* argument, const char*& data, size_t& size) {
    const int type = sqlite3_value_type(argument);
    if (type != SQLITE_BLOB && (type != SQLITE_TEXT || !utf8_))
      return false;
    const void* blob = sqlite3_value_blob(argument);
    const size_t n = static_cast<size_t>(sqlite3_value_bytes(argument));
    const char* bytes = madeBytes(blob, n);
    if (!invocation.takesBytes(index, n))
      return false;
    data = bytes != nullptr ? bytes : "";
    size = n;
    return true;
  }

  //! Sets argument index from a value.
  Bound bind(size_t index, const RoutineValue& value) {
    if (value.type == RoutineValue::Null && !calledOnNull_)
      return Bound::Null;
    return invocation.setArgument(index, value, status_) ? Bound::Set : Bound::Error;
  }

  //! Calls the routine with the arguments set; false with status().
  [[gnu::always_inline]] bool invoke() {
    ServerSessionScope server(session_);
    return invokeInSession();
  }

  //! invoke() for a caller that has made the session the server's own already.
  [[gnu::always_inline]] bool invokeInSession() {
    warning_.sqlstate.clear();
    bool ok = invocation.call(called_ ? SQLUDF_NORMAL_CALL : SQLUDF_FIRST_CALL, status_, warning_);
    called_ = true;
    return ok;
  }

  //! The result of the call just made (valid until the next call), its warning raised; false with status().
  bool result(RoutineValue& value) {
    if (!invocation.output(-1, value, status_))
      return false;
    if (!warning_.sqlstate.empty())
      RoutineWarnings::raise(warning_.sqlstate, warning_.message);
    return true;
  }

  const RoutineStatus& status() const { return status_; }

  //! Whether the routine is called on null input.
  bool calledOnNull() const { return calledOnNull_; }

  //! Counts a call of the routine made as part of a run (see Chain): the calls after it are normal ones.
  void calledInRun() {
    warning_.sqlstate.clear();
    called_ = true;
  }
  //! The next call's type, for a call made as part of a run.
  sqludf_call_type nextCallType() const { return called_ ? SQLUDF_NORMAL_CALL : SQLUDF_FIRST_CALL; }
  //! The outcome of this routine's call in a run that wrote sqlstate and message: false with status().
  [[gnu::cold, gnu::noinline]] bool endRunCall(const char* sqlstate, const char* message) {
    return invocation.endCall(sqlstate, message, status_, warning_);
  }
  //! The outcome of this routine's call in a run that ended with an exception: status() set.
  [[gnu::cold, gnu::noinline]] void endRunCallThrown(const char* what, bool memory) {
    invocation.endCallThrown(what, status_, memory);
  }

  void call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (static_cast<size_t>(argc) != argumentCount_)
      return wrongArgumentCount(ctx, static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
      Bound bound = bind(static_cast<size_t>(i), argv[i]);
      if (bound == Bound::Null)
        return sqlite3_result_null(ctx);
      if (bound == Bound::Error)
        return raise(ctx, status_);
    }
    bool ok = invoke();
    if (ok && warning_.sqlstate.empty()) {  // a number goes straight from its buffer to SQLite
      double real = 0;
      int64_t integer = 0;
      int type = invocation.numberResult(real, integer);
      if (type == SQLITE_FLOAT && !std::isfinite(real))
        outOfRange(ctx);
      else if (type == SQLITE_FLOAT)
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
    RoutineValue value;
    if (ok && result(value)) {
      if (value.type == RoutineValue::Real && !std::isfinite(value.real))
        outOfRange(ctx);
      else if (!invocation.lendResult(value, ctx))
        resultValue(ctx, value);
    } else
      raise(ctx, status_);
    invocation.releaseCallLocators();
  }

  // A floating-point result is a number: an infinity or NaN a routine gives is out of range, as that of
  // any other operation on doubles.
  [[gnu::cold, gnu::noinline]] void outOfRange(sqlite3_context* ctx) {
    raise(ctx, {"22003", "The result of the routine \"" + invocation.definition().qualifiedName() +
                             "\" is out of range for type DOUBLE"});
  }

  [[gnu::cold, gnu::noinline]] void wrongArgumentCount(sqlite3_context* ctx, size_t count) {
    const RoutineDefinition& d = invocation.definition();
    raise(ctx, {"42884", "The routine \"" + d.qualifiedName() + "\" takes " + std::to_string(d.arguments.size()) +
                             " arguments, not " + std::to_string(count)});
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

  RoutineStatus status_;
};

// What each registration of the two functions carries: the session, and the states of the call sites
// called lately by their context, found again without a search of the statement's auxdata (a list of
// every call site's). SQLite keeps one context per call site for the statement's life and drops a
// state (its destructor below) before the context, so an entry is either the context's state or gone.
struct RoutineFunctionData {
  explicit RoutineFunctionData(Session* s) : session(s) {}
  struct Entry {
    sqlite3_context* ctx = nullptr;
    void* state = nullptr;
  };
  static constexpr size_t kEntries = 16;
  Session* session;
  Entry entries[kEntries];
  Entry& entry(sqlite3_context* ctx) { return entries[(reinterpret_cast<uintptr_t>(ctx) >> 4) % kEntries]; }
};

Session* sessionOf(sqlite3_context* ctx) { return static_cast<RoutineFunctionData*>(sqlite3_user_data(ctx))->session; }

// A call site's state as auxdata: it takes its entry back when SQLite drops it.
template <class State> struct CallSiteHolder {
  RoutineFunctionData* data;
  sqlite3_context* ctx;
  std::unique_ptr<State> state;
  ~CallSiteHolder() {
    RoutineFunctionData::Entry& e = data->entry(ctx);
    if (e.ctx == ctx)
      e = RoutineFunctionData::Entry();
  }
};

// The state of ctx's call site, kept as auxdata on its first (constant) argument: made by make on the
// first row (null, with the error raised on ctx, when it cannot be); null when there is none.
template <class State, class Make> State* callSiteState(sqlite3_context* ctx, Make make) {
  auto* data = static_cast<RoutineFunctionData*>(sqlite3_user_data(ctx));
  RoutineFunctionData::Entry& e = data->entry(ctx);
  if (e.ctx == ctx)
    return static_cast<State*>(e.state);
  auto* holder = static_cast<CallSiteHolder<State>*>(sqlite3_get_auxdata(ctx, 0));
  if (!holder) {
    std::unique_ptr<State> fresh = make();
    if (!fresh)
      return nullptr;
    sqlite3_set_auxdata(ctx, 0, new CallSiteHolder<State>{data, ctx, std::move(fresh)},
                        [](void* h) { delete static_cast<CallSiteHolder<State>*>(h); });
    holder = static_cast<CallSiteHolder<State>*>(sqlite3_get_auxdata(ctx, 0));
    if (!holder) {
      sqlite3_result_error_nomem(ctx);
      return nullptr;
    }
  }
  e = {ctx, holder->state.get()};
  return holder->state.get();
}

void routineFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  ++routineCalls;
  if (argc < kHiddenArguments) {
    sqlite3_result_error(ctx, "42884: the routine call lacks its call site", -1);
    return;
  }
  CallSite* site = callSiteState<CallSite>(ctx, [&] {
    auto fresh = std::make_unique<CallSite>(sessionOf(ctx));
    return fresh->prepare(ctx, text(argv[0]), text(argv[1])) ? std::move(fresh) : nullptr;
  });
  if (site)
    site->call(ctx, argc - kHiddenArguments, argv + kHiddenArguments);
}

// The entries of the library of a routine that take a run of its calls in one (see
// platform/appdata/row_columns_run.h), found once per library: null when it offers none.
struct RunEntries {
  VEKRowColumnKindFunction kind = nullptr;
  VEKRowColumnsFunction columns = nullptr;
};

RunEntries runEntries(const std::string& externalName) {
  static std::mutex mutex;
  static std::map<std::string, RunEntries> known;  // by library
  const std::string library = externalName.substr(0, externalName.find('!'));
  std::lock_guard<std::mutex> lock(mutex);
  auto found = known.find(library);
  if (found != known.end())
    return found->second;
  RunEntries entries;
  RoutineLoadError ignored;
  entries.kind = reinterpret_cast<VEKRowColumnKindFunction>(
      resolveRoutineEntry(library + "!" + kVEKRowColumnKindEntry, ignored));
  entries.columns =
      reinterpret_cast<VEKRowColumnsFunction>(resolveRoutineEntry(library + "!" + kVEKRowColumnsEntry, ignored));
  if (!entries.kind || !entries.columns)
    entries = RunEntries();
  known[library] = entries;
  return entries;
}

// Routine calls nested through their first argument, f(g(a), b), as one SQLite call: each step is a
// call site of its own (scratchpad, first and final calls), called in turn with the result of the step
// before it as its first argument, as SQLite would have passed it (a NaN arrives as null). Only the
// last result goes back to SQLite.
//
// Consecutive steps that build a row document column by column are a run: their library takes all
// of them in one call, which neither writes out nor compares the documents between them. Each step's
// arguments are set in its own buffers as for its single call, and a run stops where a step's
// arguments cannot be set, so that the outcome is that of the single calls, failure for failure.
class Chain {
public:
  struct Run;
  struct Step {
    std::unique_ptr<CallSite> site;
    size_t firstArgument = 0;  // into argv: the step's own arguments
    size_t arguments = 0;
    Run* run = nullptr;  // the run this step starts, if any
    uint32_t setOnce = 0;  // of a run's first step: its own arguments (bit i: the i-th) set once for all
  };
  // The bytes of a value read where SQLite holds them.
  struct Lent {
    const char* data = nullptr;
    size_t size = 0;
  };
  struct Run {
    size_t first = 0, last = 0;  // steps
    bool startsDocument = false; // the first step starts a new document from its name and value
    VEKRowColumnsFunction columns = nullptr;
    std::vector<VEKRowColumnStep> steps;  // one per step, first to last
    std::vector<uint8_t> constant;  // per step: its name (1) and value (2) are set once for all
    int learned = 0;                // calls seen of those that tell the constants (two)
  };

  //! Reads the steps ('schema', 'specific', count, arguments...) and prepares them; false with the
  //! error raised on ctx.
  bool prepare(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Session* session = sessionOf(ctx);
    size_t count = static_cast<size_t>(argc);
    for (size_t at = 0; at < count;) {
      sqlite3_value* own = at + 2 < count ? argv[at + 2] : nullptr;
      int64_t arguments = own && sqlite3_value_type(own) == SQLITE_INTEGER ? sqlite3_value_int64(own) : -1;
      if (arguments < 0 || static_cast<uint64_t>(arguments) > count - at - 3) {
        sqlite3_result_error(ctx, "42884: the chain of routine calls is malformed", -1);
        return false;
      }
      Step step{std::make_unique<CallSite>(session), at + 3, static_cast<size_t>(arguments)};
      if (!step.site->prepare(ctx, text(argv[at]), text(argv[at + 1])))
        return false;
      size_t expected = step.arguments + (steps_.empty() ? 0 : 1);
      if (step.site->argumentCount() != expected) {
        step.site->wrongArgumentCount(ctx, expected);
        return false;
      }
      at = step.firstArgument + step.arguments;
      steps_.push_back(std::move(step));
    }
    if (steps_.empty()) {
      sqlite3_result_error(ctx, "42884: the chain of routine calls is malformed", -1);
      return false;
    }
    findRuns();
    return true;
  }

  void call(sqlite3_context* ctx, sqlite3_value** argv) {
    ServerSessionScope server(sessionOf(ctx));  // every step's session
    RoutineValue carried;
    CallSite* previous = nullptr;  // the step whose result is carried
    for (size_t s = 0; s < steps_.size(); ++s) {
      Step& step = steps_[s];
      CallSite& site = *step.site;
      CallSite::Bound bound = CallSite::Bound::Set;
      size_t index = 0;
      if (s != 0) {
        if (!previous || !site.invocation.passResult(index, previous->invocation, carried.size))
          bound = site.bind(index, carried);
        ++index;
        if (previous)
          previous->invocation.releaseCallLocators();
        previous = nullptr;
      }
      // The document a run starts from, when it comes from SQLite: its entry reads it where it lies.
      Lent lent;
      size_t from = 0;
      if (s == 0 && step.run && !step.run->startsDocument && step.arguments > 0 &&
          site.lendBytes(0, argv[step.firstArgument], lent.data, lent.size))
        from = 1;
      for (size_t i = from; i < step.arguments && bound == CallSite::Bound::Set; ++i)
        if (!(step.setOnce >> i & 1))
          bound = site.bind(index + i, argv[step.firstArgument + i]);
      if (bound == CallSite::Bound::Error)
        return failed(ctx, site);
      if (bound == CallSite::Bound::Null) {
        carried = RoutineValue();
        continue;
      }
      if (step.run) {
        size_t last = 0;
        if (!callRun(ctx, *step.run, argv, from ? &lent : nullptr, last))
          return;
        s = last;
        previous = steps_[last].site.get();
        if (!previous->result(carried))
          return failed(ctx, *previous);
        continue;
      }
      if (!site.invokeInSession() || !site.result(carried))
        return failed(ctx, site);
      if (carried.type == RoutineValue::Real && std::isnan(carried.real))
        carried = RoutineValue();
      previous = &site;
    }
    if (!previous || !previous->invocation.lendResult(carried, ctx))
      resultValue(ctx, carried);
    if (previous)
      previous->invocation.releaseCallLocators();
  }

private:
  [[gnu::cold, gnu::noinline]] static void failed(sqlite3_context* ctx, CallSite& site) {
    raise(ctx, site.status());
    site.invocation.releaseCallLocators();
  }

  // The steps of run, its first one's arguments set (but for its document when lent gives it): sets the
  // arguments of the others up to the first that cannot be set, then calls the steps before that one in
  // one. last is the last step called; false with the error raised on ctx (of the first step that
  // failed, or the arguments not set).
  bool callRun(sqlite3_context* ctx, Run& run, sqlite3_value** argv, const Lent* lent, size_t& last) {
    size_t end = run.first + 1;  // behind the steps whose arguments are set
    CallSite* unset = nullptr;
    for (; end <= run.last; ++end) {
      // Its own arguments are a name and a value (never Null: each step is called on null input); a
      // constant one stays set as the first calls set it.
      CallSite& site = *steps_[end].site;
      sqlite3_value* const* own = argv + steps_[end].firstArgument;
      const uint8_t constant = run.constant[end - run.first];
      if ((!(constant & 1) && site.bind(1, own[0]) != CallSite::Bound::Set) ||
          (!(constant & 2) && site.bind(2, own[1]) != CallSite::Bound::Set)) {
        unset = &site;
        break;
      }
    }
    last = end - 1;
    CallSite& head = *steps_[run.first].site;
    CallSite& tail = *steps_[last].site;
    RoutineInvocation& result = tail.invocation;
    result.beginCall(tail.nextCallType());
    static const int16_t kNull = -1, kSet = 0;
    const char* document = nullptr;
    size_t length = 0;
    const int16_t* documentInd = &kNull;
    if (lent) {
      document = lent->data;
      length = lent->size;
      documentInd = &kSet;
    } else if (!run.startsDocument) {
      const auto* lob = static_cast<const sqludf_lob*>(head.invocation.argumentBuffer(0));
      document = lob->data;
      length = lob->length;
      documentInd = head.invocation.argumentIndicator(0);
    }
    size_t failedAt = 0;
    try {
      run.columns(document, length, documentInd, run.steps.data(), end - run.first,
                  reinterpret_cast<sqludf_lob*>(result.resultBuffer()), result.resultIndicator(),
                  result.sqlstateBuffer(), result.messageBuffer(), &failedAt);
    } catch (const std::bad_alloc&) {
      return runFailed(ctx, run, failedAt, nullptr, true);
    } catch (const std::exception& e) {
      return runFailed(ctx, run, failedAt, e.what());
    } catch (...) {
      return runFailed(ctx, run, failedAt, nullptr);
    }
    if (std::memcmp(result.sqlstateBuffer(), "00000", 5) != 0) {
      CallSite& site = *steps_[run.first + failedAt].site;
      markCalled(run.first, run.first + failedAt);
      if (!site.endRunCall(result.sqlstateBuffer(), result.messageBuffer())) {
        failed(ctx, site);
        return false;
      }
    } else {
      markCalled(run.first, last);
    }
    if (unset) {
      failed(ctx, *unset);
      return false;
    }
    if (run.learned < 2)
      learnConstants(ctx, run);
    return true;
  }

  // Which own arguments of the steps after a run's first are constants of the statement, learnt from
  // the first two calls that set them all: SQLite keeps the auxiliary data of an argument from call to
  // call only while the argument's value stays the same (it keeps it for constants, of which it tells
  // only the first 32 arguments), so an argument marked at the first call and still marked at the
  // second is set once for all. The run's entry only reads the buffers it is handed.
  // The first step's own name and value (its last two own arguments, after its document when it takes
  // one from outside the chain) are found the same way.
  [[gnu::cold, gnu::noinline]] void learnConstants(sqlite3_context* ctx, Run& run) {
    static char marker;
    for (size_t s = run.first; s <= run.last; ++s)
      for (size_t own = 0; own < 2; ++own) {
        Step& step = steps_[s];
        const size_t position = s == run.first ? step.arguments - 2 + own : own;  // among its own arguments
        const size_t argument = step.firstArgument + position;
        if (argument >= 32)
          continue;
        if (run.learned == 0) {
          sqlite3_set_auxdata(ctx, static_cast<int>(argument), &marker, nullptr);
          continue;
        }
        if (sqlite3_get_auxdata(ctx, static_cast<int>(argument)) != &marker)
          continue;
        if (s == run.first)
          step.setOnce |= 1u << position;
        else
          run.constant[s - run.first] |= static_cast<uint8_t>(1u << own);
        if (own == 0)  // the run's entry may keep what it learns of a name that no call sets again
          run.steps[s - run.first].constantName = 1;
      }
    ++run.learned;
  }

  void markCalled(size_t first, size_t last) {
    for (size_t s = first; s <= last; ++s)
      steps_[s].site->calledInRun();
  }

  [[gnu::cold, gnu::noinline]] bool runFailed(sqlite3_context* ctx, Run& run, size_t failedAt, const char* what,
                                              bool memory = false) {
    CallSite& site = *steps_[run.first + failedAt].site;
    markCalled(run.first, run.first + failedAt);
    site.endRunCallThrown(what, memory);
    failed(ctx, site);
    return false;
  }

  // The kVEKRowColumn* kind of step s when it may be a step of a run (with the entry that takes the
  // run), else 0.
  uint32_t runKind(size_t s, VEKRowColumnsFunction& columns) const {
    const CallSite& site = *steps_[s].site;
    const RoutineInvocation& call = site.invocation;
    if (!call.plainFunction() || !site.calledOnNull() || !call.lobResult() || call.registeredLength(-1) <= 0 ||
        call.registeredLength(-1) > UINT32_MAX)
      return 0;
    RunEntries entries = runEntries(call.definition().externalName);
    if (!entries.kind)
      return 0;
    const uint32_t kind = entries.kind(call.entry());
    if (!(kind & kVEKRowColumnByValue))
      return 0;
    // The arguments as the entry reads them: a document by value (when it takes one), the name as
    // text, the value as a DOUBLE or as text.
    const bool document = kind & kVEKRowColumnDocument;
    const size_t name = document ? 1 : 0;
    if (site.argumentCount() != name + 2 || (document && !call.lobArgument(0)) || !call.textArgument(name) ||
        !((kind & kVEKRowColumnText) ? call.textArgument(name + 1) : call.doubleArgument(name + 1)))
      return 0;
    // A step other than the first takes the document of the one before it.
    if (s != 0 && !document)
      return 0;
    columns = entries.columns;
    return kind;
  }

  // Whether step s takes the result of step s - 1, both steps of a run, as it stands.
  bool takesResultWhole(size_t s) const {
    const long long length = steps_[s].site->invocation.registeredLength(0);
    return length <= 0 || length >= steps_[s - 1].site->invocation.registeredLength(-1);
  }

  void findRuns() {
    if (steps_.size() < 2)
      return;
    std::vector<uint32_t> kinds(steps_.size());
    std::vector<VEKRowColumnsFunction> entries(steps_.size());
    for (size_t s = 0; s < steps_.size(); ++s)
      kinds[s] = runKind(s, entries[s]);
    for (size_t s = 0; s < steps_.size();) {
      size_t last = s;
      while (kinds[s] && last + 1 < steps_.size() && kinds[last + 1] && entries[last + 1] == entries[s] &&
             (kinds[last + 1] & kVEKRowColumnDocument) && takesResultWhole(last + 1))
        ++last;
      if (last > s) {
        auto run = std::make_unique<Run>();
        run->first = s;
        run->last = last;
        run->startsDocument = !(kinds[s] & kVEKRowColumnDocument);
        run->columns = entries[s];
        for (size_t t = s; t <= last; ++t) {
          const RoutineInvocation& call = steps_[t].site->invocation;
          const size_t name = (kinds[t] & kVEKRowColumnDocument) ? 1 : 0;
          VEKRowColumnStep column{};
          column.name = static_cast<const char*>(call.argumentBuffer(name));
          column.value = call.argumentBuffer(name + 1);
          column.nameInd = call.argumentIndicator(name);
          column.valueInd = call.argumentIndicator(name + 1);
          column.capacity = static_cast<uint32_t>(call.registeredLength(-1));
          column.text = (kinds[t] & kVEKRowColumnText) ? 1 : 0;
          run->steps.push_back(column);
        }
        run->constant.assign(run->steps.size(), 0);
        steps_[s].run = run.get();
        runs_.push_back(std::move(run));
      }
      s = last + 1;
    }
  }

  std::vector<Step> steps_;
  std::vector<std::unique_ptr<Run>> runs_;
};

void routineChain(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  ++routineCalls;
  Chain* chain = callSiteState<Chain>(ctx, [&] {
    auto fresh = std::make_unique<Chain>();
    return fresh->prepare(ctx, argc, argv) ? std::move(fresh) : nullptr;
  });
  if (chain)
    chain->call(ctx, argv);
}

} // namespace

namespace {

thread_local bool standInsAllowed = false;

const char* const kStandIns[] = {kRoutineFunction, kRoutineChainFunction, kStoredLobFunction, kStoredValueFunction};

void standIn(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_error(ctx, "58004: a routine is called on the session's own connection only", -1);
}

int denyStandIns(void*, int action, const char*, const char* function, const char*, const char*) {
  if (action != SQLITE_FUNCTION || !function || standInsAllowed)
    return SQLITE_OK;
  for (const char* name : kStandIns) {
    if (sqlite3_stricmp(function, name) == 0)
      return SQLITE_DENY;
  }
  return SQLITE_OK;
}

} // namespace

int registerRoutineStandIns(sqlite3* db) {
  for (const char* name : kStandIns) {
    if (int rc = sqlite3_create_function_v2(db, name, -1, SQLITE_UTF8, nullptr, standIn, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
      return rc;
  }
  return sqlite3_set_authorizer(db, denyStandIns, nullptr);
}

RoutineStandInsAllowed::RoutineStandInsAllowed() : previous_(standInsAllowed) { standInsAllowed = true; }
RoutineStandInsAllowed::~RoutineStandInsAllowed() { standInsAllowed = previous_; }

int registerRoutineFunction(Session& session) {
  const auto dropData = [](void* data) { delete static_cast<RoutineFunctionData*>(data); };
  int rc = sqlite3_create_function_v2(session.db(), kRoutineFunction, -1, SQLITE_UTF8,
                                      new RoutineFunctionData(&session), guardedFunction<routineFunction>, nullptr, nullptr,
                                      dropData);
  if (rc == SQLITE_OK)
    rc = registerStoredLobFunction(session.db());
  if (rc != SQLITE_OK)
    return rc;
  return sqlite3_create_function_v2(session.db(), kRoutineChainFunction, -1, SQLITE_UTF8,
                                    new RoutineFunctionData(&session), guardedFunction<routineChain>, nullptr, nullptr,
                                    dropData);
}

} // namespace orx
