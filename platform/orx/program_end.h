// The end of a console program that cannot go on. An exception nothing caught would end the process
// with an abort: with too little memory the libraries' start-up (before main) or the throwing of an
// exception (when not even the exception's room can be had) ends in std::terminate, and an exception
// that leaves main does too. These end the program with a line on standard error and its exit code.
#pragma once

namespace orx {

//! What a program says and returns when it cannot go on. Its texts are static.
struct ProgramEnd {
  //! The line for memory that ran out, with its line break.
  const char* outOfMemory;
  //! The start of the line for any other failure; what the failure says (or "an unexpected failure")
  //! and a line break follow.
  const char* otherFailure;
  //! The exit code of either.
  int exitCode;
};

//! From now on std::terminate writes end's line on standard error and ends the process with end's exit
//! code (no stream, no allocation, no handler of exit run). A write beyond the file-size limit fails
//! (EFBIG) where it would end the process by a signal. end must outlive the process's end; install it
//! from a constructor that runs before the start-up of the program's parts (priority 101).
void endProgramOnTerminate(const ProgramEnd& end) noexcept;

//! run(argc, argv) and what it returns; an exception that leaves it ends the run as end says (the
//! line, then end's exit code). Standard output that could not all be written (a full disk, a file
//! past the file-size limit) is told by end's line for another failure, and a run that returned 0
//! then ends with end's exit code.
int runProgram(const ProgramEnd& end, int (*run)(int, char**), int argc, char** argv) noexcept;

} // namespace orx
