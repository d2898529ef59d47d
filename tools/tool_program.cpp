// The common main of the console programs (see tool_program.h).
#include "tools/tool_program.h"

#include <cstring>
#include <memory>

#include "common/component.h"
#include "common/new_handler.h"

// Takes one console program through its whole run, with a single status deciding how far it gets:
// once it is negative, the remaining steps are skipped and the error texts go to err in place of
// the outcome on out. Help requests and refused command lines return before any connection is
// made. The accessors at the end supply the member pointers and operation for each program, built
// once on first use and valid until the process ends.
int vekRunToolProgram(const VEKToolProgram& program, int argc, const char* const* argv, std::ostream& out,
                      std::ostream& err, const VEKCliPort& cli) {
  short status = 0;
  auto tool = std::make_unique<VEKDatabaseTool>(status, argc > 0 ? argv[0] : "", cli);
  tool->setConsoleStreams(out, err);

  // Asked for, the usage is the answer, on standard output with success. The programs take no other
  // word written as an option: one is refused wherever it stands, never read as a database's name.
  if (status >= 0 && argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    out << ((*tool).*program.usage)().c_str() << "\n";
    out.flush();
    return 0;
  }
  bool optionWord = false;
  for (int i = 1; i < argc; ++i)
    optionWord = optionWord || argv[i][0] == '-';
  // An option word is refused without calling the parser. With "TESTDB -h" argc is 3, so this is a
  // refusal and not a help request.
  if (status >= 0 && (optionWord || ((*tool).*program.parse)(argc, argv) < 0)) {
    err << ((*tool).*program.usage)().c_str() << "\n";
    return VEKDatabaseTool::USAGE_EXIT_CODE;
  }

  if (status >= 0) {
    try {
      status = tool->connect();
      if (status >= 0)
        status = program.operation(*tool);
      // After a failed operation the disconnect is skipped, so its status cannot replace the
      // operation's.
      if (status >= 0)
        status = tool->disconnect();
    } catch (const VEKMemoryException&) {
      // Only the memory exception is turned into a status; other exceptions pass to the caller.
      status = -2;
      tool->exception(-2, VEK_COMP_MODELING, 8920);
    }
  }

  int exitCode = tool->getExitCode(status);
  if (status < 0) {
    // The tool's message is printed before the failure member is called, because that member
    // raises a message of its own.
    err << "\n" << tool->getErrorMsg().c_str() << "\n";
    if (program.failure != nullptr)
      err << "\n" << ((*tool).*program.failure)().c_str() << "\n";
  } else {
    out << ((*tool).*program.result)().c_str() << "\n";
  }
  out.flush();
  err.flush();
  return exitCode;
}

const VEKToolProgram& vekEnableProgram() {
  static const VEKToolProgram program{&VEKDatabaseTool::parseEnableArgs, &VEKDatabaseTool::getEnableUsage,
                                      [](VEKDatabaseTool& tool) { return tool.enableDatabase(); },
                                      &VEKDatabaseTool::getEnableResult, &VEKDatabaseTool::getEnableFailure};
  return program;
}

const VEKToolProgram& vekDisableProgram() {
  static const VEKToolProgram program{&VEKDatabaseTool::parseDisableArgs, &VEKDatabaseTool::getDisableUsage,
                                      [](VEKDatabaseTool& tool) { return tool.disableDatabase(); },
                                      &VEKDatabaseTool::getDisableResult, &VEKDatabaseTool::getDisableFailure};
  return program;
}

// Without a failure member, an error prints just the tool's own message.
const VEKToolProgram& vekCheckProgram() {
  static const VEKToolProgram program{&VEKDatabaseTool::parseCheckArgs, &VEKDatabaseTool::getCheckUsage,
                                      [](VEKDatabaseTool& tool) { return tool.inspectDatabase(0); },
                                      &VEKDatabaseTool::getCheckResult, nullptr};
  return program;
}
