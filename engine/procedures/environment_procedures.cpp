// vek_spSetenv and vek_spGetenv: the SQL caller's view of the engine's configuration, the VEK_
// environment variables of the server process. A change is seen by every call that starts later, on
// every thread. Variables that name files or directories of the server process, or a limit its
// administrator sets, cannot be changed from SQL: they would let any caller point the server's writes
// and reads at a path of its choosing or lift a bound meant to protect the server. Values of variables
// that hold secrets are shown masked. Both procedures always return 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>

#include "common/component.h"
#include "common/env_check.h"
#include "common/mutex.h"
#include "engine/stp_frame.h"
#include "engine/stp_manager.h"

namespace {

constexpr VEK_Component kEnvironmentComponent = VEK_COMP_MODELING;
constexpr char kPrefix[] = "VEK_";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
// The result of vek_spGetenv holds at most this many bytes before its terminating zero byte.
constexpr size_t kVariablesRoom = 32672;

// Variables the administrator of the server sets: paths the server process writes to, reads files
// below or takes programs from, the bound on the size of one model's PMML, and the key under which
// stored passwords are scrambled (a caller who set it could read them, or make them unreadable).
constexpr const char* kAdministratorVariables[] = {"VEK_TRACEFILE", "VEK_MX_TRACEFILE", "VEK_MX_ERRORFILE",
                                                   "VEK_BIN_DIR",   "VEK_BASE_DIR",     "VEK_IMPORT_DIR",
                                                   "VEK_MAX_PMML_MIB", "VEK_PASSWORD_KEY"};

bool isAdministratorVariable(const char* name) {
  for (const char* path : kAdministratorVariables)
    if (std::strcmp(name, path) == 0)
      return true;
  return false;
}

// The frame and the manager without connection that both procedures share; body runs when the
// manager stands (its failure is reported as 1070).
template <class Body>
void runEnvironmentProcedure(const char* exportName, const char* callName, char* sqlState, char* msgText,
                             void* dbinfo, Body&& body) {
  VEKStpFrame frame(exportName, dbinfo, sqlState, msgText);
  frame.run([&] {
    short rc = 0;
    VEKStpManager manager(rc, VEK_CALLTYPE_ROUTINE, callName, VEKStpFrame::locale(), frame.codePage(), VEKCallId(),
                          sqlState, msgText, 0);
    if (rc < 0) {
      manager.raiseSQLError(rc, kEnvironmentComponent, 1070);
      return;
    }
    body(manager);
  });
  frame.leave(2);
}

// The entry as it is shown: secret values masked (the process's environment report decides which).
std::string shownEntry(const std::string& entry) {
  const size_t equals = entry.find('=');
  if (equals == std::string::npos)
    return entry;
  const std::string name = entry.substr(0, equals);
  std::ostringstream report;
  vekEnvPrint(name.c_str(), report);  // "NAME = 'value'" and a line end
  const std::string line = report.str();
  const size_t open = name.size() + 4;
  const size_t close = line.rfind('\'');
  if (line.compare(0, open, name + " = '") != 0 || close == std::string::npos || close < open)
    return entry;
  return name + "=" + line.substr(open, close - open);
}

} // namespace

//! (name, value): sets the VEK_ variable name to value, or removes it for a null or empty value.
VEK_STP_EXPORT int32_t vek_spSetenv(const char* name, const char* value, int16_t* indicators, char* sqlState, char*,
                                    char*, char* msgText, void* dbinfo) {
  runEnvironmentProcedure("vek_spSetenv", "DM_Setenv", sqlState, msgText, dbinfo, [&](VEKStpManager& manager) {
    if (indicators[0] < 0 || name == nullptr) {
      manager.raiseSQLError(-2, kEnvironmentComponent, 1074);
      return;
    }
    if (std::strncmp(name, kPrefix, kPrefixLength) != 0) {
      manager.raiseSQLError(-2, kEnvironmentComponent, 1075);
      return;
    }
    // A name with "=" would set another variable than the one it names.
    if (std::strchr(name, '=') != nullptr) {
      manager.raiseSQLError(-2, kEnvironmentComponent, 1078, name);
      return;
    }
    if (isAdministratorVariable(name)) {
      manager.raiseSQLError(-2, kEnvironmentComponent, 1077, name);
      return;
    }
    const bool present = indicators[1] >= 0 && value != nullptr && *value != '\0';
    VEKMutex lock;
    // The put operation removes a variable given as "NAME=" with nothing after it.
    if (present)
      setenv(name, value, 1);
    else
      unsetenv(name);
  });
  return 0;
}

//! (variables): every VEK_ variable as a line NAME=value, cut after 32,672 bytes.
VEK_STP_EXPORT int32_t vek_spGetenv(char* variables, int16_t* indicators, char* sqlState, char*, char*, char* msgText,
                                    void* dbinfo) {
  runEnvironmentProcedure("vek_spGetenv", "DM_Getenv", sqlState, msgText, dbinfo, [&](VEKStpManager& manager) {
    if (indicators[0] < 0 || variables == nullptr) {
      manager.raiseSQLError(-2, kEnvironmentComponent, 1074);
      return;
    }
    std::string text;
    {
      VEKMutex lock;
      for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp(*entry, kPrefix, kPrefixLength) == 0)
          text += shownEntry(*entry) + "\n";
    }
    if (text.size() > kVariablesRoom)
      text.resize(kVariablesRoom);
    std::memcpy(variables, text.c_str(), text.size() + 1);
  });
  return 0;
}
