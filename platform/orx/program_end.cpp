// The end of a console program that cannot go on (see program_end.h).
#include "platform/orx/program_end.h"

#include <cstdlib>
#include <cstring>
#include <exception>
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
}

int runProgram(const ProgramEnd& end, int (*run)(int, char**), int argc, char** argv) noexcept {
  try {
    return run(argc, argv);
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
