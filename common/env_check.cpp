// The environment report. Every problem becomes a line of the report; nothing here fails or raises.
// Secrets stay out of the report: a variable whose name suggests a password, key or token shows
// "********", and password keywords inside other values (connection strings) are masked too.
#include "common/env_check.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "common/file.h"
#include "common/mutex.h"
#include "common/trace.h"

namespace {

const char* const cvMask = "********";

// Atomic so that a callback can be swapped while other threads read it; null means none is set.
std::atomic<VEKAssertionCallback> cvAssertionCallback{nullptr};

// Matches anywhere in the upper-cased name, so it errs towards hiding: "db_pwd" becomes "DB_PWD"
// and matches "PWD", and "KEYBOARD" is masked too because it contains "KEY".
bool suggestsSecret(const std::string& name) {
  std::string upper;
  for (char c : name)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* word : {"PASSWORD", "PASSWD", "PWD", "SECRET", "TOKEN", "KEY", "CREDENTIAL"})
    if (upper.find(word) != std::string::npos)
      return true;
  return false;
}

// The name decides first; a value under a harmless name still passes through maskSecrets, which
// catches passwords embedded in it.
std::string shownValue(const std::string& name, const char* value) {
  return suggestsSecret(name) ? std::string(cvMask) : VEKTrace::maskSecrets(value);
}

// A copy of the environment, taken under the process mutex because another thread may change it.
std::vector<std::string> environmentCopy() {
  std::vector<std::string> entries;
  // Held only while copying, so the caller can format and print the entries without blocking other
  // threads.
  VEKMutex lock;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

// After a successful write test the file is already gone and this remove fails; restoring errno
// keeps that failure out of the next errno report.
void removeQuietly(const char* path) {
  int saved = errno;
  std::remove(path);
  errno = saved;
}

void tryWriteTemporaryFile(std::ostream& out) {
  char* name = VEKUFile::newTempFileName("vek");
  if (name == nullptr) {
    vekEnvReportErrno("tryWrite:create", out);
    out << "could not create a temporary file in '" << VEKUFile::getTempDirectory().c_str() << "'"
        << std::endl;
    return;
  }
  vekEnvTryWrite(name, 10000, out);
  removeQuietly(name); // the file was created for the test, also when writing it failed
  delete[] name;
}

} // namespace

// Prints nothing when errno is 0. Clearing it afterwards means each report covers only what
// happened since the previous one.
void vekEnvReportErrno(const char* label, std::ostream& out) {
  int number = errno;
  if (number != 0)
    out << (label != nullptr ? label : "") << " errno=" << number << ' '
        << std::generic_category().message(number) << std::endl;
  errno = 0;
}

// An unset variable prints NULL without quotes, which keeps it distinct from an empty one, shown
// as ''.
void vekEnvPrint(const char* name, std::ostream& out) {
  if (name == nullptr)
    return;
  const char* value = std::getenv(name);
  if (value != nullptr)
    out << name << " = '" << shownValue(name, value) << "'" << std::endl;
  else
    out << name << " = NULL" << std::endl;
}

// On 0 the file has been removed again; after a failed close it is left for the caller to remove.
int vekEnvTryWrite(const char* path, long count, std::ostream& out) {
  // Flushes out any older errno first, so that the open report below shows only what fopen set.
  vekEnvReportErrno("tryWrite", out);
  const char* shown = path != nullptr ? path : "";
  std::FILE* file = path != nullptr ? std::fopen(path, "wb") : nullptr;
  if (file == nullptr) {
    vekEnvReportErrno("tryWrite:open", out);
    out << "could not open temporary file '" << shown << "'" << std::endl;
    return -1;
  }
  static const std::string block(4096, 'X');
  // Writes whole blocks and then the rest: 10000 bytes go out as 4096, 4096 and 1808. A count of
  // zero or less writes nothing.
  for (long left = count; left > 0;) {
    size_t n = left < static_cast<long>(block.size()) ? static_cast<size_t>(left) : block.size();
    std::fwrite(block.data(), 1, n, file);
    left -= static_cast<long>(n);
  }
  if (std::fclose(file) == 0) {
    out << "successfully wrote " << count << " bytes to temporary file '" << shown << "'" << std::endl;
    std::remove(path);
    return 0;
  }
  vekEnvReportErrno("tryWrite:close", out);
  out << "could not write " << count << " bytes to temporary file '" << shown << "'" << std::endl;
  return -1;
}

void vekEnvListEnvironment(std::ostream& out) {
  out << "environment:" << std::endl;
  for (const std::string& entry : environmentCopy()) {
    size_t equals = entry.find('=');
    // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c"; without one,
    // npos makes the name the whole entry.
    std::string name = entry.substr(0, equals);
    if (equals == std::string::npos)
      out << name << std::endl;
    else
      out << name << '=' << shownValue(name, entry.c_str() + equals + 1) << std::endl;
  }
  out << "EOF" << std::endl;
}

void vekEnvCheck(std::ostream& out) {
  vekEnvReportErrno("Before EnvCheck", out);
  for (const char* name : {"HOSTNAME", "USERNAME", "VEK_BASE_DIR", "VEK_BIN_DIR", "PATH", "CLASSPATH",
                           "ORXINSTANCE", "TEMP"})
    vekEnvPrint(name, out);
  tryWriteTemporaryFile(out);
  if (const char* binDir = std::getenv("VEK_BIN_DIR"))
    VEKUFile::showAllPermissions(binDir, out);
  vekEnvListEnvironment(out);
}

// Returns the previous callback, so a caller can put it back later.
VEKAssertionCallback vekSetAssertionCallback(VEKAssertionCallback callback) {
  return cvAssertionCallback.exchange(callback);
}

// Covers both the C and the C++ streams, since they can buffer separately.
void vekFlushStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::cout.flush();
  std::cerr.flush();
}
