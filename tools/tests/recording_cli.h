// A call-level port for the tests that must force what the database cannot produce on demand: it
// forwards every call to the embedded ORX, records the executed statement texts, and can make one
// statement fail with a chosen SQLSTATE, make the diagnostic read fail, or make the disconnect fail.
// Its state is process-wide (the port is a table of plain functions); reset() starts it afresh.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tools/cli_port.h"

namespace tools_test {

struct RecordingCli {
  //! Statement texts given to SQLExecDirect, in order.
  static std::vector<std::string>& executed() {
    static std::vector<std::string> texts;
    return texts;
  }
  //! 1-based number of the statement that fails with failState (0: none fails).
  static int& failAt() {
    static int n = 0;
    return n;
  }
  //! The SQLSTATE of the forced failure.
  static std::string& failState() {
    static std::string state;
    return state;
  }
  //! The diagnostic read answers SQL_ERROR.
  static bool& failDiagnostics() {
    static bool fail = false;
    return fail;
  }
  //! SQLDisconnect answers SQL_ERROR with failState (after disconnecting).
  static bool& failDisconnect() {
    static bool fail = false;
    return fail;
  }

  static void reset() {
    executed().clear();
    failAt() = 0;
    failState().clear();
    failDiagnostics() = false;
    failDisconnect() = false;
    forcedPending() = false;
  }

  //! The port: the embedded ORX with the faults above.
  static const VEKCliPort& port() {
    static VEKCliPort p = [] {
      VEKCliPort q = vekOrxCliPort();
      q.execDirect = execDirect;
      q.getDiagRec = getDiagRec;
      q.disconnect = disconnect;
      return q;
    }();
    return p;
  }

private:
  static bool& forcedPending() {
    static bool pending = false;
    return pending;
  }

  static SQLRETURN execDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    executed().emplace_back(reinterpret_cast<const char*>(text));
    if (failAt() == static_cast<int>(executed().size())) {
      forcedPending() = true;
      return SQL_ERROR;
    }
    return vekOrxCliPort().execDirect(stmt, text, length);
  }

  static SQLRETURN getDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                              SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT textMax, SQLSMALLINT* length) {
    if (failDiagnostics())
      return SQL_ERROR;
    if (forcedPending()) {
      forcedPending() = false;
      std::strcpy(reinterpret_cast<char*>(state), failState().c_str());
      *native = -601;
      std::string message = "[test] forced " + failState();
      std::strcpy(reinterpret_cast<char*>(text), message.c_str());
      *length = static_cast<SQLSMALLINT>(message.size());
      return SQL_SUCCESS;
    }
    return vekOrxCliPort().getDiagRec(type, handle, record, state, native, text, textMax, length);
  }

  static SQLRETURN disconnect(SQLHDBC hdbc) {
    SQLRETURN rc = vekOrxCliPort().disconnect(hdbc);
    if (!failDisconnect())
      return rc;
    forcedPending() = true;
    return SQL_ERROR;
  }
};

} // namespace tools_test
