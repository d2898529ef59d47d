// The end of a console program that cannot go on (see program_end.h).
#include "platform/orx/program_end.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include <cxxabi.h>
#include <unistd.h>

namespace orx {
namespace {

const ProgramEnd* gEnd = nullptr;

void writeAll(const char* text) noexcept {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(2, text, left);
    if (written <= 0)
      return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// end's line for a failure: memory, or another failure with what it says.
void say(const ProgramEnd& end, bool memory, const char* what) noexcept {
  if (memory) {
    writeAll(end.outOfMemory);
    return;
  }
  writeAll(end.otherFailure);
  writeAll(what != nullptr && *what != '\0' ? what : "an unexpected failure");
  writeAll("\n");
}

[[noreturn]] void cannotGoOn() {
  // No exception at all: the room for one could not be had.
  if (abi::__cxa_current_exception_type() == nullptr) {
    say(*gEnd, true, nullptr);
    ::_exit(gEnd->exitCode);
  }
  // Rethrowing the exception there is takes no memory of its own.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    say(*gEnd, true, nullptr);
  } catch (const std::exception& e) {
    say(*gEnd, false, e.what());
  } catch (...) {
    say(*gEnd, false, nullptr);
  }
  ::_exit(gEnd->exitCode);
}

} // namespace

void endProgramOnTerminate(const ProgramEnd& end) noexcept {
  gEnd = &end;
  std::set_terminate(cannotGoOn);
  // A write beyond the file-size limit (ulimit -f) would end the process by SIGXFSZ, with no message
  // and its temporary files left; ignored, the write fails with EFBIG and the program reports it.
  std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// False when something the program wrote on standard output did not reach it (a full disk, a file
// past the file-size limit, a closed output), which would otherwise cut the output short unnoticed.
bool outputWritten() noexcept {
  try {
    std::cout.flush();
  } catch (...) {
  }
  const bool written = !std::cout.bad();
  return std::fflush(stdout) == 0 && !std::ferror(stdout) && written;
}

} // namespace

int runProgram(const ProgramEnd& end, int (*run)(int, char**), int argc, char** argv) noexcept {
  try {
    const int code = run(argc, argv);
    if (outputWritten())
      return code;
    say(end, false, "its standard output cannot be written");
    return code != 0 ? code : end.exitCode;
  } catch (const std::bad_alloc&) {
    say(end, true, nullptr);
  } catch (const std::exception& e) {
    say(end, false, e.what());
  } catch (...) {
    say(end, false, nullptr);
  }
  return end.exitCode;
}

} // namespace orx
