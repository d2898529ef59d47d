// The two function libraries of the computed fields and the once-per-process look for a
// user-function program.
#include "db/records/computed_function.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "common/file.h"
#include "common/message.h"
#include "common/trace.h"
#include "db/records/named_registry.h"

namespace {

// Keeps one registry of function declarations per result type and fills each with its built-ins on
// demand. A lookup first runs the once-only declaring step for its library, which also triggers
// the process-wide look for a user program, and only then searches by name. Constructing a
// declaration is what registers it, and destroying it withdraws it. Failures are raised as
// messages whose code is handed back to the caller.
constexpr long kMsgNegativeCount = 2164;
constexpr long kMsgNoTypes = 2165;
constexpr long kMsgDeclared = 2166;
constexpr long kMsgNoName = 2167;
constexpr long kMsgNoExchangeFile = 2205;
constexpr long kMsgNoProgram = 2206;
constexpr long kMsgProgramNotRun = 2207;

// Never destroyed, like the predicate registry.
VEKNamedRegistry<VEKComputedFunction>& library(VEK_FunctionResult result) {
  // Both registries come into being on the first call, whichever result is asked for.
  static auto* text = new VEKNamedRegistry<VEKComputedFunction>(100, 0.6);
  static auto* real = new VEKNamedRegistry<VEKComputedFunction>(100, 0.6);
  return result == VEK_FR_REAL ? *real : *text;
}

// The list without its null entries.
void dropNullEntries(VEKExtendedFieldTypes* types) {
  // Runs from the end so that a removal cannot shift an entry still to be visited.
  for (long i = types->getCount() - 1; i >= 0; --i)
    if (types->get(i) == nullptr)
      types->remove(i);
}

}  // namespace

// The type list is taken over before any check, so the destructor frees it after a refusal too. A
// negative reserved value is stored as 0.
VEKComputedFunction::VEKComputedFunction(short& rc, VEK_FunctionResult result, const char* name,
                                         VEKComputedFunctionPtr function,
                                         VEKExtendedFieldTypes* types, long count, long local,
                                         long reserved)
    : ivTypes(types), ivCount(count), ivLocal(local), ivReserved(reserved < 0 ? 0 : reserved),
      ivFunction(function), ivResult(result) {
  // Checked first because the later messages quote the name.
  if (name == nullptr || *name == '\0') {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoName);
    return;
  }
  if (count < 0) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNegativeCount, name);
    return;
  }
  if (types == nullptr) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoTypes, name);
    return;
  }
  dropNullEntries(types);
  ivName = name;
  if (library(result).add(ivName.c_str(), this) < 0) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgDeclared, name);
    return;
  }
  ivDeclared = true;
  rc = 0;
}

VEKComputedFunction::~VEKComputedFunction() {
  // A refused declaration was never added, so it has nothing to withdraw.
  if (ivDeclared)
    library(ivResult).forget(this);
  vekDeleteExtendedFieldTypes(ivTypes);
}

const VEKComputedFunction* VEKComputedFunction::get(VEK_FunctionResult result, const char* name) {
  // The built-ins register through the constructor, which does not call this lookup; doing so
  // would re-enter the running call_once.
  if (result == VEK_FR_REAL)
    vekDeclareRealFunctions();
  else
    vekDeclareTextFunctions();
  return name != nullptr ? library(result).get(name) : nullptr;
}

void vekDeclareRealFunctions() {
  static std::once_flag declared;
  std::call_once(declared, vekDeclareBuiltInRealFunctions);
  vekLoadUserFunctions();
}

void vekDeclareTextFunctions() {
  static std::once_flag declared;
  std::call_once(declared, vekDeclareBuiltInTextFunctions);
  vekLoadUserFunctions();
}

short vekLoadUserFunctions() {
  // Shared by both libraries: if the real one is filled first, filling the text one only reads the
  // stored result.
  static std::once_flag lookedFor;
  static short result = 1;
  std::call_once(lookedFor, [] {
    std::unique_ptr<char[]> path(VEKUFile::concatPathFileName(std::getenv("VEK_BIN_DIR"), "UserFunc.exe"));
    if (path && VEKUFile::exists(path.get()))
      result = vekLoadUserFunctionProgram(path.get(), nullptr);
  });
  return result;
}

short vekLoadUserFunctionProgram(const char* path, const char* arguments) {
  if (path == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoProgram);
  // Building a std::string from a null pointer is undefined, hence the empty text.
  const char* args = arguments != nullptr ? arguments : "";
  if (std::shared_ptr<VEKTrace> trace = VEKTrace::activeFor(VEKTRC_BASIC, VEK_COMP_DACC)) {
    const std::string line = std::string("dataIO/vekdfdcl: load user-exe '") + path + "' '" + args + "'";
    trace->trace(line.c_str(), VEK_COMP_DACC, VEKTRC_BASIC);
  }
  return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgProgramNotRun, path, args, "-1", "");
}

short vekUserFunctionExchangeFile(int flag, char** name) {
  // Cleared before anything can fail, so an error return leaves the caller with null.
  if (name != nullptr)
    *name = nullptr;
  if (flag == 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNoExchangeFile);
  std::unique_ptr<char[]> file(VEKUFile::newTempFileName("vek"));
  if (!file)
    return VEKMsg::exception(-2, VEK_COMP_DACC, VEKUError::errorId(), VEKUError::errorArg1(),
                             VEKUError::errorArg2(), VEKUError::errorArg3());
  const short rc = static_cast<short>(VEKUFile::atexitRemove(file.get()));
  if (rc < 0) {
    // Not registered, so nothing would remove it: leave no file behind.
    std::remove(file.get());
    return rc;
  }
  // Ownership of the name passes to the caller; with a null name, the string is freed here while
  // the file stays.
  if (name != nullptr)
    *name = file.release();
  return rc;
}
