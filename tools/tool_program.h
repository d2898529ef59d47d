// The run of one console program from its command line to its exit code: build the tool, parse the
// command line, connect, run the program's operation, disconnect, print the outcome or the errors.
// The three programs differ only in their parser, usage text, operation, outcome text and failure
// message, which they give as a VEKToolProgram.
#pragma once

#include <functional>
#include <ostream>

#include "tools/database_tool.h"

//! What one console program is made of.
struct VEKToolProgram {
  //! The program's command-line parser.
  short (VEKDatabaseTool::*parse)(int argc, const char* const* argv);
  //! The usage text printed for a refused command line.
  VEKString (VEKDatabaseTool::*usage)() const;
  //! The work between connect and disconnect.
  std::function<short(VEKDatabaseTool&)> operation;
  //! The outcome text after success.
  VEKString (VEKDatabaseTool::*result)() const;
  //! Raises the program's own failure message and gives the text; null when it has none.
  VEKString (VEKDatabaseTool::*failure)();
};

//! Runs program for the command line (argv[0] the name it was started under) and returns the exit
//! code: 99 for a refused command line, the negative status after a failure, 1 after warnings, else 0.
//! Progress and outcome go to out, usage, warnings and errors to err.
int vekRunToolProgram(const VEKToolProgram& program, int argc, const char* const* argv, std::ostream& out,
                      std::ostream& err, const VEKCliPort& cli = vekOrxCliPort());

//! vekdbsetup: enables the database for what is installed.
const VEKToolProgram& vekEnableProgram();
//! vekdbremove: removes what the database was enabled for.
const VEKToolProgram& vekDisableProgram();
//! vekdbstatus: reports what the database is enabled for and in which mode.
const VEKToolProgram& vekCheckProgram();
