// vekdbremove disables a database: removes what vekdbsetup created.
#include <iostream>

#include "platform/orx/program_end.h"
#include "tools/tool_program.h"

namespace {

// A failure nothing reports otherwise (memory that runs out) ends with its line and the exit code of an
// error, -2 (254 in the shell).
constexpr orx::ProgramEnd kEnd{"vekdbremove: cannot go on: there is not enough memory\n", "vekdbremove: cannot go on: ", 254};

// Before the start-up of the libraries' static objects, so that a failure there ends as kEnd says.
__attribute__((constructor(101))) void handleTermination() { orx::endProgramOnTerminate(kEnd); }

int run(int argc, char** argv) { return vekRunToolProgram(vekDisableProgram(), argc, argv, std::cout, std::cerr); }

} // namespace

int main(int argc, char** argv) { return orx::runProgram(kEnd, run, argc, argv); }
