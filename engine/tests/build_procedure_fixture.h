// Fixture of the build and test procedure tests: the registered procedures on a fresh database, a
// progress table, CALL statements with bound parameters (texts, call ids and nulls) on any
// connection, a build cancelled from a second connection, the model tool's view of a stored model
// row, and the trace of calls.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/status_hold.h"
#include "engine/tests/procedure_fixture.h"
#include "results/tests/model_tool_support.h"

namespace engine_test {

//! One bound parameter of a CALL: a text, 19 call-id bytes, or null.
struct CallArg {
  std::optional<std::string> value;
  bool binary = false;
};
inline CallArg text(const std::string& value) { return {value, false}; }
inline CallArg callIdArg(const std::string& bytes) { return {bytes, true}; }
inline const CallArg kNull{std::nullopt, false};

//! A call id of 19 bytes from first on.
inline std::string callIdOf(unsigned char first) {
  std::string id;
  for (unsigned char b = first; id.size() < 19; ++b)
    id += static_cast<char>(b);
  return id;
}

//! Bytes as upper-case hexadecimal digits.
inline std::string hexOf(const std::string& bytes) {
  std::ostringstream out;
  for (unsigned char b : bytes)
    out << "0123456789ABCDEF"[b >> 4] << "0123456789ABCDEF"[b & 15];
  return out.str();
}

inline const char kProgressColumns[] =
    "CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, KERNELPHASEID INTEGER, "
    "KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, PROGRESS REAL, QUALITYID INTEGER, "
    "QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, "
    "MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER, PARG1 VARCHAR(100), PARG2 VARCHAR(100), "
    "PARG3 VARCHAR(100), PARG4 VARCHAR(100), PARG5 VARCHAR(100), PARG6 VARCHAR(100), PARG7 VARCHAR(100), "
    "PARG8 VARCHAR(100), PARG9 VARCHAR(100)";

//! The columns of an error table.
inline const char kErrorColumns[] =
    "CALLID CHAR(19) FOR BIT DATA, RC CHAR(1) NOT NULL, SQLSTATE CHAR(5) NOT NULL, EXCID INTEGER NOT NULL, "
    "PROCNAME VARCHAR(100) NOT NULL, COMPNAME VARCHAR(100) NOT NULL, TIMESTMP TIMESTAMP NOT NULL, "
    "MESSAGE VARCHAR(1000) NOT NULL";

//! While it lives, the timers of the engine library that the database loads read a clock that moves a
//! second at every reading: every status update of a short build has room for its progress row, as
//! those of a long build would, whatever the machine's speed.
class SteppedEngineClock {
public:
  SteppedEngineClock() {
    library = dlopen(VEK_ENGINE_LIBRARY_DIR "/vekengine.so", RTLD_NOW | RTLD_LOCAL);
    setClock = library != nullptr ? reinterpret_cast<SetClock>(dlsym(library, "vek_setTimerClock")) : nullptr;
    if (setClock != nullptr)
      setClock(&reading);
  }
  ~SteppedEngineClock() {
    if (setClock != nullptr)
      setClock(nullptr);
    if (library != nullptr)
      dlclose(library);
  }
  SteppedEngineClock(const SteppedEngineClock&) = delete;
  SteppedEngineClock& operator=(const SteppedEngineClock&) = delete;
  bool ready() const { return setClock != nullptr; }

private:
  using SetClock = void (*)(double (*)());
  static double reading() {
    static std::atomic<long> readings{0};
    return static_cast<double>(++readings);
  }
  void* library = nullptr;
  SetClock setClock = nullptr;
};

class BuildProcedureTest : public ProcedureTest {
protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    run((std::string("CREATE TABLE U.PROGTAB (") + kProgressColumns + ")").c_str());
  }

  //! The basket table the rule builds read, with its rows ("('1', 'bread'), ...").
  void createBaskets(const std::string& rows) {
    run("CREATE TABLE MINING.BASKETS (TID CHAR(4), ITEM VARCHAR(10))");
    run(("INSERT INTO MINING.BASKETS VALUES " + rows).c_str());
  }

  //! CALL procedure with the arguments bound in order, on connection c (null: the fixture's); the
  //! diagnostic goes to last (the fixture's connection) or other.
  SQLRETURN call(const std::string& procedure, const std::vector<CallArg>& args, SQLHDBC c = nullptr) {
    std::string statement = "CALL VEKMX." + procedure + "(";
    for (size_t i = 0; i < args.size(); ++i)
      statement += i == 0 ? "?" : ", ?";
    statement += ")";
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(c ? c : dbc, &stmt), SQL_SUCCESS);
    std::vector<std::string> values(args.size());
    std::vector<SQLINTEGER> indicators(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      values[i] = args[i].value.value_or("");
      indicators[i] = !args[i].value ? SQL_NULL_DATA
                      : args[i].binary ? static_cast<SQLINTEGER>(values[i].size())
                                       : SQL_NTS;
      const SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
      if (args[i].binary)
        SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 19, 0, values[i].data(), 19,
                         &indicators[i]);
      else
        SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                         std::max<size_t>(values[i].size(), 1), 0, values[i].data(), 0, &indicators[i]);
    }
    const SQLRETURN rc = SQLExecDirect(stmt, orx_test::sql(statement.c_str()), SQL_NTS);
    orx_test::Diag d = orx_test::firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    (c == nullptr || c == dbc ? last : other) = d;
    return rc;
  }

  //! Runs build (a CALL on the connection it is given) on a second connection and thread, holds it at
  //! its first progress report, cancels it from the fixture's connection meanwhile and lets it go on;
  //! the build's result (its diagnostic in other).
  template <class Build> SQLRETURN cancelWhileRunning(const std::string& callId, Build&& build) {
    // The procedures run in the engine library the database loads, on the library's own message
    // facility: the hook goes there. Loading it here gives the database the same instance.
    void* engine = dlopen(VEK_ENGINE_LIBRARY_DIR "/vekengine.so", RTLD_NOW | RTLD_LOCAL);
    const auto setHook =
        engine ? reinterpret_cast<test_support::FirstStatusHold::HookSetter>(dlsym(engine, "vek_setStatusHook"))
               : nullptr;
    if (setHook == nullptr) {
      ADD_FAILURE() << "the engine library has no status hook: " << dlerror();
      if (engine)
        dlclose(engine);
      return SQL_ERROR;
    }
    const SQLRETURN rc = cancelWhileHeld(callId, std::forward<Build>(build), setHook);
    dlclose(engine);
    return rc;
  }

  template <class Build>
  SQLRETURN cancelWhileHeld(const std::string& callId, Build&& build,
                            test_support::FirstStatusHold::HookSetter setHook) {
    test_support::FirstStatusHold hold(setHook);
    SQLHDBC building = connect();
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] { return build(building); });
    EXPECT_TRUE(hold.waitUntilHeld()) << "the build never reported progress";
    EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(callId)}), SQL_SUCCESS) << last.text;
    hold.release();
    return running.get();
  }

  //! What the model tool shows of the model in the row of table whose ID is id.
  std::string modelOf(const std::string& table, const std::string& id, const std::string& column = "MODEL") {
    return modelInfo("row:TESTDB/" + table + "/" + column + "/ID/" + id);
  }

  //! The trace of the calls that calls makes, with the trace level of the engine's calls at level. The
  //! trace file stays open between calls, so only what was added to it counts. The diagnostic of the
  //! last call is kept.
  template <class Calls> std::string traceOf(const char* level, Calls&& calls) {
    const std::string file = dir + "/trace.log";
    std::ifstream before(file, std::ios::ate);
    const std::streamoff start = before ? static_cast<std::streamoff>(before.tellg()) : 0;
    setenv("VEK_MX_TRACEFILE", file.c_str(), 1);
    setenv("VEK_MX_TRACELEVEL", level, 1);
    calls();
    const orx_test::Diag kept = last;
    // The writer is buffered and kept while the settings stay; a call with other settings closes it.
    setenv("VEK_MX_TRACELEVEL", "NONE", 1);
    call("DM_BUILDCLASMODEL", std::vector<CallArg>(6, kNull));
    unsetenv("VEK_MX_TRACELEVEL");
    unsetenv("VEK_MX_TRACEFILE");
    last = kept;
    std::ifstream in(file);
    in.seekg(start);
    std::stringstream trace;
    trace << in.rdbuf();
    return trace.str();
  }

  orx_test::Diag other;
};

} // namespace engine_test
