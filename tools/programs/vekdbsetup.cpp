// vekdbsetup enables a database: the schema VEKMX with the types, functions, methods and procedures of what is installed beside it.
#include <iostream>

#include "platform/orx/program_end.h"
#include "tools/tool_program.h"

namespace {

// A failure nothing reports otherwise (memory that runs out) ends with its line and the exit code of an
// error, -2 (254 in the shell).
constexpr orx::ProgramEnd kEnd{"vekdbsetup: cannot go on: there is not enough memory\n", "vekdbsetup: cannot go on: ", 254};

// Before the start-up of the libraries' static objects, so that a failure there ends as kEnd says.
__attribute__((constructor(101))) void handleTermination() { orx::endProgramOnTerminate(kEnd); }

int run(int argc, char** argv) { return vekRunToolProgram(vekEnableProgram(), argc, argv, std::cout, std::cerr); }

} // namespace

int main(int argc, char** argv) { return orx::runProgram(kEnd, run, argc, argv); }
