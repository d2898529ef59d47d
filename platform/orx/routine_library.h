// Routine libraries: the code behind EXTERNAL NAME 'library!entry'. A library is searched only in the
// directories of ORX_ROUTINE_PATH (absolute directories; never the current directory, never a path
// written in SQL), loaded once per process and never unloaded; an entry is looked up on first use.
#pragma once

#include <string>

namespace orx {

//! Why an entry could not be resolved.
struct RoutineLoadError {
  std::string sqlstate;  //!< five characters
  std::string message;   //!< names the library and the entry
};

//! The address of entry `library!entry`; null with error filled when the name is malformed, the library
//! is not found or cannot be loaded, or the entry is missing (42724), or when the library cannot be
//! loaded for want of memory (HY001; a later call tries again). Safe to call from any thread.
void* resolveRoutineEntry(const std::string& externalName, RoutineLoadError& error);

} // namespace orx
