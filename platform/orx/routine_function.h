// External scalar functions and methods inside SQL: the dialect writes every call of a registered
// routine as ORX_ROUTINE('schema', 'specific', arguments...). The two leading constants are the call
// site's hidden arguments: SQLite keeps per-call-site state only as auxdata on a constant argument, so
// the call site's state (loaded routine, buffers, scratchpad, locators) hangs there for one execution of
// the statement, and its destructor (statement reset or finalize) makes the final call.
#pragma once

#include <sqlite3.h>

#include <string>

namespace orx {

class Session;

//! Name of the SQLite function that calls registered routines.
extern const char* const kRoutineFunction;
//! Name of the SQLite function that calls a chain of registered routines, each result the first argument
//! of the next: ORX_ROUTINES('schema', 'specific', own argument count, own arguments..., ...).
extern const char* const kRoutineChainFunction;

struct Handle;

//! Collects the class-01 SQLSTATEs routines raise on this thread while it lives (one CLI call that steps
//! a statement) and reports the first as a warning of the handle.
class RoutineWarnings {
public:
  RoutineWarnings();
  ~RoutineWarnings();
  RoutineWarnings(const RoutineWarnings&) = delete;
  RoutineWarnings& operator=(const RoutineWarnings&) = delete;
  //! rc, or SQL_SUCCESS_WITH_INFO with the first warning added to handle when rc is SQL_SUCCESS.
  short report(Handle& handle, short rc);
  //! Records a warning of a routine call on this thread (kept only while a collector lives).
  static void raise(const std::string& sqlstate, const std::string& message);

private:
  RoutineWarnings* previous_;
  std::string sqlstate_, message_;
};

//! The calls of registered routines made on this thread so far: a statement that must not run a routine
//! twice for a row compares it before and after it runs.
unsigned long routineCallsOnThread();

//! Registers the routine function on session's connection.
int registerRoutineFunction(Session& session);

//! On a connection that never calls routines (the session's reader): functions of the names the
//! dialect writes routine calls and model reads with, which fail if they are ever called, and an
//! authorizer that keeps every statement naming them from compiling there, so that such a statement
//! runs on the session's own connection. The catalog, reading the columns of a view, compiles the view
//! there all the same (see RoutineStandInsAllowed), and lists a view that calls a routine.
int registerRoutineStandIns(sqlite3* db);

//! While one lives on a thread, statements compiled there may name the stand-ins: the catalog's
//! check that a view compiles, which never runs the view.
class RoutineStandInsAllowed {
public:
  RoutineStandInsAllowed();
  ~RoutineStandInsAllowed();
  RoutineStandInsAllowed(const RoutineStandInsAllowed&) = delete;
  RoutineStandInsAllowed& operator=(const RoutineStandInsAllowed&) = delete;

private:
  bool previous_;
};

} // namespace orx
