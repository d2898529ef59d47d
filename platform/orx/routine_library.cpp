// Loading routine libraries with dlopen and resolving their entries with dlsym, each once per process.
// The library part of a name is a plain file name: anything that could lead elsewhere ('/', "..") is
// refused, so SQL text can only name libraries that the administrator placed on ORX_ROUTINE_PATH.
#include "platform/orx/routine_library.h"

#include "platform/orx/sqlcli.h"
#include "platform/orx/sqludf.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace orx {
namespace {

// Routine libraries call back into the program that loads them: the locator functions and the whole
// call-level interface (a procedure's own connection). Referencing them here links them into every
// program that can call routines, and the library's -rdynamic exports them to the loaded modules.
__attribute__((used)) void* const kExportedToRoutines[] = {
    reinterpret_cast<void*>(&SQLAllocEnv), reinterpret_cast<void*>(&SQLAllocConnect),
    reinterpret_cast<void*>(&SQLAllocHandle), reinterpret_cast<void*>(&SQLConnect),
    reinterpret_cast<void*>(&SQLSetConnectOption), reinterpret_cast<void*>(&SQLSetConnectAttr),
    reinterpret_cast<void*>(&SQLGetInfo), reinterpret_cast<void*>(&SQLTransact), reinterpret_cast<void*>(&SQLEndTran),
    reinterpret_cast<void*>(&SQLDisconnect), reinterpret_cast<void*>(&SQLFreeConnect),
    reinterpret_cast<void*>(&SQLFreeEnv), reinterpret_cast<void*>(&SQLFreeHandle),
    reinterpret_cast<void*>(&SQLAllocStmt), reinterpret_cast<void*>(&SQLFreeStmt),
    reinterpret_cast<void*>(&SQLCloseCursor), reinterpret_cast<void*>(&SQLSetStmtOption),
    reinterpret_cast<void*>(&SQLExecDirect), reinterpret_cast<void*>(&SQLPrepare),
    reinterpret_cast<void*>(&SQLExecute), reinterpret_cast<void*>(&SQLNumResultCols),
    reinterpret_cast<void*>(&SQLNumParams), reinterpret_cast<void*>(&SQLDescribeCol),
    reinterpret_cast<void*>(&SQLColAttributes), reinterpret_cast<void*>(&SQLBindCol),
    reinterpret_cast<void*>(&SQLBindFileToCol), reinterpret_cast<void*>(&SQLBindParameter),
    reinterpret_cast<void*>(&SQLBindFileToParam), reinterpret_cast<void*>(&SQLParamOptions),
    reinterpret_cast<void*>(&SQLParamData), reinterpret_cast<void*>(&SQLPutData),
    reinterpret_cast<void*>(&SQLGetData), reinterpret_cast<void*>(&SQLFetch),
    reinterpret_cast<void*>(&SQLExtendedFetch), reinterpret_cast<void*>(&SQLRowCount),
    reinterpret_cast<void*>(&SQLError), reinterpret_cast<void*>(&SQLGetDiagRec),
    reinterpret_cast<void*>(&sqludf_length), reinterpret_cast<void*>(&sqludf_substr),
    reinterpret_cast<void*>(&sqludf_create_locator), reinterpret_cast<void*>(&sqludf_append),
    reinterpret_cast<void*>(&sqludf_free_locator),
};

std::mutex libraryMutex;
std::map<std::string, void*>& loadedLibraries() {
  static std::map<std::string, void*> libraries;
  return libraries;
}
std::map<std::pair<std::string, std::string>, void*>& resolvedEntries() {
  static std::map<std::pair<std::string, std::string>, void*> entries;
  return entries;
}

bool plainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

bool validEntryName(const std::string& name) {
  if (name.empty())
    return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      return false;
  return true;
}

std::vector<std::string> routineDirectories() {
  std::vector<std::string> directories;
  const char* path = std::getenv("ORX_ROUTINE_PATH");
  std::string text = path ? path : "";
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos)
      end = text.size();
    std::string dir = text.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') // relative entries would mean the current directory
      directories.push_back(dir);
    start = end + 1;
  }
  return directories;
}

bool regularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool onNoExecFileSystem(const std::string& path) {
  struct statvfs info {};
  return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_NOEXEC) != 0;
}

// True when dlopen of path failed with text for want of memory. The loader keeps no errno: a segment
// of the library or of a library it needs that could not be mapped (an address-space limit) says
// "failed to map segment", which a file system mounted noexec says too; its own allocations say
// "cannot allocate memory", except for a full static TLS block, which more memory would not help.
bool loadFailedForMemory(const std::string& path, const char* text) {
  if (text == nullptr)
    return false;
  const std::string said = text;
  if (said.find("failed to map segment") != std::string::npos)
    return !onNoExecFileSystem(path);
  return strcasestr(text, "cannot allocate memory") != nullptr && said.find("static TLS") == std::string::npos;
}

// The loaded library (caller holds libraryMutex); null with error filled.
void* loadLibrary(const std::string& library, const std::string& entry, RoutineLoadError& error) {
  auto found = loadedLibraries().find(library);
  if (found != loadedLibraries().end())
    return found->second;
  std::string reason = "it is not in a directory of ORX_ROUTINE_PATH";
  for (const std::string& dir : routineDirectories()) {
    for (const std::string& candidate : {library, library + ".so", "lib" + library + ".so"}) {
      std::string path = dir + "/" + candidate;
      if (!regularFile(path))
        continue;
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) {
        loadedLibraries()[library] = handle;
        return handle;
      }
      const char* text = dlerror();
      if (loadFailedForMemory(path, text)) {
        // Not kept as failed: with memory again the next call loads it.
        error = {"HY001", "out of memory (the library \"" + library + "\" of routine entry \"" + entry +
                              "\" cannot be loaded: " + text + ")"};
        return nullptr;
      }
      reason = std::string("it cannot be loaded: ") + (text ? text : "unknown reason");
    }
  }
  error = {"42724", "The library \"" + library + "\" of routine entry \"" + entry + "\" is not available: " + reason};
  return nullptr;
}

} // namespace

void* resolveRoutineEntry(const std::string& externalName, RoutineLoadError& error) {
  size_t bang = externalName.find('!');
  std::string library = bang == std::string::npos ? externalName : externalName.substr(0, bang);
  std::string entry = bang == std::string::npos ? "" : externalName.substr(bang + 1);
  if (!plainFileName(library) || !validEntryName(entry)) {
    error = {"42724", "The external name \"" + externalName + "\" is not of the form library!entry with a plain "
                      "library file name"};
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(libraryMutex);
  auto key = std::make_pair(library, entry);
  auto known = resolvedEntries().find(key);
  if (known != resolvedEntries().end())
    return known->second;
  void* handle = loadLibrary(library, entry, error);
  if (!handle)
    return nullptr;
  dlerror();
  void* address = dlsym(handle, entry.c_str());
  if (!address) {
    error = {"42724", "The entry \"" + entry + "\" is not in the library \"" + library + "\""};
    return nullptr;
  }
  resolvedEntries()[key] = address;
  return address;
}

} // namespace orx
