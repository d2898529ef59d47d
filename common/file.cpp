// Files, temporary files and the clean-up at the end of the process on Linux.
// The registry of files to remove is read without a lock by the exit functions and by the signal
// handler: entries are written before the count is raised, grown tables are published before use and
// superseded ones are never freed. The signal handler does only async-signal-safe work (unlink,
// write, sigaction, raise) and never touches the host's C streams.
#include "common/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/mutex.h"

extern char** environ;

namespace {

constexpr int kFirstTableSize = 100;
constexpr int kTempNameSpare = 15;
constexpr size_t kMaxTempDirLength = 1000;

std::string errnoText(int error) {
  char text[256];
  // The GNU strerror_r returns its text, which need not be the given buffer.
  const char* s = strerror_r(error, text, sizeof text);
  return s ? s : "";
}

std::string kilobytes(size_t bytes) {
  char text[64];
  snprintf(text, sizeof text, "%8g", static_cast<double>(bytes) / 1024.0);
  return text;
}

// Stores e1 with the error number and its text when the C library set errno, else e2 without texts.
int storeErrno(int e1, int e2, const char* first = nullptr) {
  int error = errno;
  if (error == 0) {
    VEKUError::error(-2, e2);
    return -2;
  }
  std::string number = std::to_string(error);
  std::string text = errnoText(error);
  if (first)
    VEKUError::error(-2, e1, first, number.c_str(), text.c_str());
  else
    VEKUError::error(-2, e1, number.c_str(), text.c_str());
  return -2;
}

// Reports a short read or write: e1 with the two amounts and the error text, e2 with the amounts only.
void storeShortTransfer(int e1, int e2, size_t done, size_t wanted) {
  int error = errno;
  std::string a = kilobytes(done), b = kilobytes(wanted);
  if (error != 0)
    VEKUError::error(-2, e1, a.c_str(), b.c_str(), errnoText(error).c_str());
  else
    VEKUError::error(-2, e2, a.c_str(), b.c_str());
}

// VEK_DEBUG without getenv, which is not async-signal-safe.
bool debugSetSignalSafe() {
  static const char kName[] = "VEK_DEBUG=";
  for (char** e = environ; e && *e; ++e)
    if (strncmp(*e, kName, sizeof kName - 1) == 0)
      return true;
  return false;
}

void writeSignalSafe(const char* text) {
  size_t n = strlen(text);
  while (n > 0) {
    ssize_t w = ::write(STDERR_FILENO, text, n);
    if (w <= 0)
      return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

// Counts the line feeds in the first `limit` characters read by next(); stops early at the end.
template <typename Next> long countLineFeeds(long limit, Next next) {
  long lines = 0;
  for (long i = 0; i < limit; ++i) {
    int c = next();
    if (c == EOF)
      break;
    if (c == '\n')
      ++lines;
  }
  return lines;
}

// The line feeds before pos, read from the start of stream; its state is cleared afterwards and
// its position is left for the caller to set.
long lineFeedsBefore(std::istream& stream, std::streampos pos) {
  stream.seekg(0);
  long lines = countLineFeeds(static_cast<long>(pos), [&stream] { return stream.get(); });
  stream.clear();
  return lines;
}

// Skips `line` line feeds; false when the input ends before.
template <typename Next> bool skipLines(long line, Next next) {
  for (long found = 0; found < line;) {
    int c = next();
    if (c == EOF)
      return false;
    if (c == '\n')
      ++found;
  }
  return true;
}

// Grows a new[] buffer to twice its size, keeping `used` bytes; null (old buffer freed) when out of memory.
char* doubleBuffer(char* old, size_t& size, size_t used) {
  char* grown = new (std::nothrow) char[size * 2];
  if (grown)
    memcpy(grown, old, used);
  delete[] old;
  size *= 2;
  return grown;
}

// Tables replaced by a larger one stay allocated (a signal handler may be reading them) and listed
// here, so that they remain reachable. Doubling from 100 entries never needs more than 32 slots.
VEKUFile::FileNameReg* supersededTables[32];
int nbSupersededTables = 0;

struct FileErrorRecord {
  int id = 0;
  std::string args[4];
  bool present[4] = {false, false, false, false};
};

// Per thread: the texts handed out stay valid while other threads record errors of their own.
thread_local FileErrorRecord tlFileError;

const char* fileErrorArg(int i) { return tlFileError.present[i] ? tlFileError.args[i].c_str() : nullptr; }

} // namespace

// ---- paths and names ---------------------------------------------------------------------------

char* VEKUFile::concatPathFileName(const char* dir, const char* file) {
  size_t d = dir ? strlen(dir) : 0, f = file ? strlen(file) : 0;
  size_t size = d + 1 + f + 1;
  char* buffer = new (std::nothrow) char[size];
  return buffer ? concatPathFileName(dir, file, buffer, size) : nullptr;
}

char* VEKUFile::concatPathFileName(const char* dir, const char* file, char* buffer, size_t bufferSize) {
  if (!buffer)
    return nullptr;
  std::string path = dir ? dir : "";
  if (!path.empty() && path.back() != '/')
    path += '/';
  path += file ? file : "";
  if (path.size() + 1 > bufferSize)
    return nullptr;
  memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

int VEKUFile::basenameIndex(const char* path) {
  if (!path)
    return 0;
  long last = static_cast<long>(strlen(path)) - 2; // a trailing separator starts no component
  for (long i = last; i >= 0; --i)
    if (path[i] == '/')
      return static_cast<int>(i + 1);
  return 0;
}

char* VEKUFile::dirname(char* path) {
  if (!path || !*path) // an empty text has no room for "."; it stays empty
    return path;
  int b = basenameIndex(path);
  if (b < 1)
    strcpy(path, ".");
  else if (b == 1)
    path[1] = '\0';
  else
    path[b - 1] = '\0';
  return path;
}

char* VEKUFile::makeTaskFileName(const char* name, int task) {
  if (!name)
    return nullptr;
  size_t size = strlen(name) + 14; // ".I", up to 11 characters of an int and the terminator
  char* buffer = new (std::nothrow) char[size];
  return buffer ? makeTaskFileName(name, task, buffer, size) : nullptr;
}

char* VEKUFile::makeTaskFileName(const char* name, int task, char* buffer, size_t bufferSize) {
  if (!name || !buffer)
    return nullptr;
  std::string n = name;
  std::string suffix = ".I" + std::to_string(task);
  bool quoted = n.size() >= 4 && n.compare(0, 3, "//'") == 0 && n.back() == '\'';
  if (quoted)
    n.insert(n.size() - 1, suffix);
  else
    n += suffix;
  if (n.size() + 1 > bufferSize)
    return nullptr;
  memcpy(buffer, n.c_str(), n.size() + 1);
  return buffer;
}

VEKString VEKUFile::getTempDirectory() {
  const char* t = getenv("TMPDIR");
  std::string dir = (t && *t && strlen(t) < kMaxTempDirLength) ? t : "/tmp";
  if (dir.back() != '/')
    dir += '/';
  return VEKString(dir.c_str());
}

VEKString VEKUFile::getPrivateTempDirectory(int& usable) {
  const VEKString dir = getTempDirectory() + "vek-" + VEKString::fromInt(static_cast<long>(::geteuid()));
  // lstat: a link in its place is refused, not followed. In a directory with the sticky bit nobody else
  // can rename or remove the directory once it is found to be ours.
  struct stat s;
  usable = (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && ::lstat(dir.c_str(), &s) == 0 &&
           S_ISDIR(s.st_mode) && s.st_uid == ::geteuid() && (s.st_mode & 077) == 0;
  return dir;
}

char* VEKUFile::newTempDirFileName(const char* dir, const char* prefix) {
  errno = 0;
  std::string path = (dir && *dir) ? dir : getTempDirectory().c_str();
  if (path.back() != '/')
    path += '/';
  path += prefix ? prefix : "";
  path += "XXXXXX";
  std::string buffer = path;
  // Created exclusively with mode 0600, so nobody can slip a link or a file of their own in between.
  int fd = mkstemp(&buffer[0]);
  if (fd < 0) {
    storeErrno(2202, 2203);
    return nullptr;
  }
  ::close(fd);
  char* name = new (std::nothrow) char[buffer.size() + 1 + kTempNameSpare];
  if (!name) {
    ::unlink(buffer.c_str());
    storeErrno(2202, 2203);
    return nullptr;
  }
  memcpy(name, buffer.c_str(), buffer.size() + 1);
  return name;
}

char* VEKUFile::newTempFileName(const char* prefix) { return newTempDirFileName(nullptr, prefix); }

namespace {
// A directory given with a closing slash, for messages: without it, unless it is the root.
std::string directoryOf(const std::string& withSlash) {
  return withSlash.size() > 1 ? withSlash.substr(0, withSlash.size() - 1) : withSlash;
}
} // namespace

FILE* VEKUFile::newUnnamedTempFile(const char* dir, const char* prefix, std::string& name) {
  errno = 0;
  std::string path = (dir && *dir) ? dir : getTempDirectory().c_str();
  if (path.back() != '/')
    path += '/';
  // Without a name from the start, the file cannot be left behind even by a process killed at once.
  int fd = openUnnamed(path, O_RDWR, 0600);
  if (fd >= 0) {
    name = path + (prefix ? prefix : "") + " (unnamed)";
  } else {
    // File systems without unnamed files: an exclusive name, gone again before anything is written.
    name = path + (prefix ? prefix : "") + "XXXXXX";
    fd = ::mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) {
      storeErrno(2202, 2203);
      name = directoryOf(path); // the directory that refused it, for the caller's message
      return nullptr;
    }
    ::unlink(name.c_str());
  }
  FILE* file = ::fdopen(fd, "w+b");
  if (!file) {
    storeErrno(2202, 2203);
    ::close(fd);
    name = directoryOf(path);
  }
  return file;
}

int VEKUFile::openUnnamed(const std::string& folder, int flags, unsigned mode) {
  return ::open(folder.c_str(), O_TMPFILE | O_CLOEXEC | flags, static_cast<mode_t>(mode));
}

bool VEKUFile::noUnnamedFiles(int error) {
  // EOPNOTSUPP: the file system has none; EISDIR and EINVAL: a kernel that does not know the flag
  // takes the folder for a file to open.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int VEKUFile::nameUnnamed(int fd, const std::string& path) {
  // Through the process's own link to the descriptor: naming it by the descriptor alone
  // (AT_EMPTY_PATH) needs a privilege a user does not have.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

// ---- file attributes ---------------------------------------------------------------------------

int VEKUFile::exists(const char* path) {
  struct stat s;
  return path && ::lstat(path, &s) == 0 ? 1 : 0;
}

int VEKUFile::isDirectory(const char* path) {
  struct stat s;
  return path && ::stat(path, &s) == 0 && S_ISDIR(s.st_mode) ? 1 : 0;
}

int VEKUFile::isWritableFile(const char* path) {
  if (!path || !*path)
    return 0;
  int fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd >= 0) { // created only for the test: leave nothing behind
    ::close(fd);
    ::unlink(path);
    return 1;
  }
  if (errno != EEXIST)
    return 0;
  fd = ::open(path, O_RDWR | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return 0;
  ::close(fd);
  return 1;
}

int VEKUFile::isWritableDir(const char* path) {
  return isDirectory(path) && ::access(path, W_OK | X_OK) == 0 ? 1 : 0;
}

long VEKUFile::getFileSize(const char* path) {
  if (!path)
    return -2;
  int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return -2;
  struct stat s;
  long size = ::fstat(fd, &s) == 0 ? static_cast<long>(s.st_size) : -2;
  ::close(fd);
  return size;
}

FILE* VEKUFile::openAppendLog(const char* path, int& created) {
  created = 0;
  if (!path || !*path) {
    errno = ENOENT;
    return nullptr;
  }
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path, flags | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    created = 1;
  } else {
    if (errno != EEXIST)
      return nullptr;
    fd = ::open(path, flags | O_NONBLOCK); // a link at path fails here (O_NOFOLLOW)
    if (fd < 0)
      return nullptr;
    struct stat s;
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_uid != ::geteuid()) {
      ::close(fd);
      errno = EACCES;
      return nullptr;
    }
    ::fcntl(fd, F_SETFL, O_APPEND); // drop O_NONBLOCK
  }
  FILE* f = ::fdopen(fd, "a");
  if (!f)
    ::close(fd);
  return f;
}

FILE* VEKUFile::openForWriting(const char* path, int exclusive) {
  if (!path) {
    errno = ENOENT;
    return nullptr;
  }
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (exclusive ? O_EXCL : O_NONBLOCK);
  const int fd = ::open(path, flags, 0600);
  if (fd < 0)
    return nullptr;
  if (!exclusive) {
    // An existing file is emptied only when it is the caller's own plain file with no other name: a
    // hard link would carry the truncation to a file elsewhere, a device or pipe is no file to rewrite.
    struct stat s;
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_nlink != 1 || s.st_uid != ::geteuid() ||
        ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      errno = EACCES;
      return nullptr;
    }
    ::fcntl(fd, F_SETFL, 0); // drop O_NONBLOCK
  }
  FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr)
    ::close(fd);
  return f;
}

void VEKUFile::showPermissions(const char*, std::ostream&) {}

void VEKUFile::showAllPermissions(const char* path, std::ostream& out) {
  if (!path)
    return;
  std::string p = path;
  for (size_t i = p.size(); i > 0; i = p.rfind('/', i - 1)) {
    showPermissions(p.substr(0, i).c_str(), out);
    if (p.rfind('/', i - 1) == std::string::npos)
      break;
  }
  if (p[0] == '/')
    showPermissions("/", out);
}

// ---- fixed-record files ------------------------------------------------------------------------

FILE* VEKUFile::fopenFixRec(const char* path, const char* mode, long, long) {
  errno = 0;
  FILE* f = (path && mode) ? fopen(path, mode) : nullptr;
  if (!f)
    storeErrno(2191, 2192, path ? path : "");
  return f;
}

int VEKUFile::fcloseFixRec(FILE* file) {
  errno = 0;
  if (!file || fclose(file) != 0)
    return storeErrno(2193, 2194);
  return 0;
}

int VEKUFile::closeFileFixRec(FILE* file) { return fcloseFixRec(file); }

int VEKUFile::fflushFixRec(FILE* file) {
  errno = 0;
  if (!file || fflush(file) != 0)
    return storeErrno(2193, 2194);
  return 0;
}

int VEKUFile::rewindFixRec(FILE* file) {
  errno = 0;
  if (!file || fseek(file, 0L, SEEK_SET) != 0) {
    int error = errno;
    VEKUError::error(-2, 2195, std::to_string(error).c_str(), errnoText(error).c_str());
    return -2;
  }
  clearerr(file);
  return 0;
}

size_t VEKUFile::fwriteFixRecN(const void* data, size_t recordLength, size_t count, FILE* file) {
  errno = 0;
  size_t written = (file && data) ? fwrite(data, recordLength, count, file) : 0;
  if (written < count)
    storeShortTransfer(2197, 2198, written * recordLength, count * recordLength);
  return written;
}

size_t VEKUFile::freadFixRecN(void* buffer, size_t recordLength, size_t count, FILE* file) {
  errno = 0;
  size_t read = (file && buffer) ? fread(buffer, recordLength, count, file) : 0;
  if (read < count)
    storeShortTransfer(2199, 2200, read * recordLength, count * recordLength);
  return read;
}

int VEKUFile::fseekFixRec(FILE* file, long recordLength, long index, int origin) {
  return file ? fseek(file, recordLength * index, origin) : -1;
}

int VEKUFile::tfseekfixrec(FILE* file, long offset, int origin, long) {
  return file ? fseek(file, offset, origin) : -1;
}

long VEKUFile::ftellFixRec(FILE* file) { return file ? ftell(file) : -1; }

long VEKUFile::countRecordsFixRec(FILE* file, long recordLength) {
  if (!file || recordLength <= 0 || fseek(file, 0L, SEEK_END) != 0)
    return -1;
  long size = ftell(file);
  rewind(file);
  return size < 0 ? -1 : size / recordLength;
}

// ---- lines -------------------------------------------------------------------------------------

int VEKUFile::fscanLine(FILE* file, char* buffer, int max) {
  if (!file || !buffer || max <= 0)
    return -1;
  int n = 0;
  for (;;) {
    int c = getc(file);
    if (c == EOF || c == '\n')
      break;
    if (n == max) { // the line goes on: leave the rest unread
      ungetc(c, file);
      buffer[n] = '\0';
      return -1;
    }
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  return n;
}

char* VEKUFile::getnewLines(std::istream& stream, long n) {
  size_t size = 100, used = 0;
  char* buffer = new (std::nothrow) char[size];
  long lines = 0;
  while (buffer && lines < n) {
    int c = stream.get();
    if (c == EOF)
      break;
    if (used + 1 == size) // keep room for the terminator
      buffer = doubleBuffer(buffer, size, used);
    if (!buffer)
      return nullptr;
    buffer[used++] = static_cast<char>(c);
    if (c == '\n')
      ++lines;
  }
  if (buffer)
    buffer[used] = '\0';
  return buffer;
}

char* VEKUFile::getnewUntilEOF(std::istream& stream) {
  size_t size = 2;
  std::streampos here = stream.tellg();
  if (here != std::streampos(-1) && stream.seekg(0, std::ios::end)) {
    std::streamoff rest = stream.tellg() - here;
    size += rest > 0 ? static_cast<size_t>(rest) : 0;
    stream.seekg(here);
  }
  stream.clear();
  size_t used = 0;
  char* buffer = new (std::nothrow) char[size];
  while (buffer) {
    int c = stream.get();
    if (c == EOF)
      break;
    if (used + 1 == size)
      buffer = doubleBuffer(buffer, size, used);
    if (buffer)
      buffer[used++] = static_cast<char>(c);
  }
  if (buffer)
    buffer[used] = '\0';
  return buffer;
}

int VEKUFile::fseekLine(FILE* file, long line) {
  if (line < 0)
    return 1;
  if (!file)
    return -2;
  rewind(file);
  return skipLines(line, [file] { return getc(file); }) ? 0 : -2;
}

long VEKUFile::ftellLine(FILE* file) {
  if (!file)
    return 0;
  long here = ftell(file);
  rewind(file);
  long lines = countLineFeeds(here, [file] { return getc(file); });
  fseek(file, here, SEEK_SET);
  return lines;
}

int VEKUFile::seekgLine(std::istream& stream, long line) {
  if (line < 0)
    return 1;
  stream.clear();
  stream.seekg(0);
  return skipLines(line, [&stream] { return stream.get(); }) ? 0 : -2;
}

int VEKUFile::seekpLine(std::iostream& stream, long line) {
  int rc = seekgLine(stream, line);
  if (rc == 0)
    stream.seekp(stream.tellg()); // the writing side follows the reading side
  return rc;
}

long VEKUFile::tellgLine(std::istream& stream) {
  std::streampos here = stream.tellg();
  if (here == std::streampos(-1))
    return 0;
  long lines = lineFeedsBefore(stream, here);
  stream.seekg(here);
  return lines;
}

long VEKUFile::tellpLine(std::iostream& stream) {
  std::streampos write = stream.tellp();
  std::streampos read = stream.tellg();
  if (write == std::streampos(-1))
    return 0;
  long lines = lineFeedsBefore(stream, write);
  stream.seekg(read);
  stream.seekp(write);
  return lines;
}

// ---- registry of files removed at the end of the process --------------------------------------

std::atomic<VEKUFile::FileNameReg*> VEKUFile::registeredFileNames{nullptr};
std::atomic<int> VEKUFile::nbRegisteredNames{0};
int VEKUFile::nbAllocatedNames = 0;

int VEKUFile::atTheEndRemove(const char* path) { return registerName(path, 1); }

int VEKUFile::atNormalExitRemove(const char* path) { return registerName(path, 0); }

int VEKUFile::atexitRemove(const char* path) { return registerName(path, 0); }

int VEKUFile::onTriggerRemove(const char* name, int flag) {
  return flag == 1 ? atTheEndRemove(name) : atNormalExitRemove(name);
}

int VEKUFile::registerName(const char* path, int flag) {
  if (!path)
    return 1;
  VEKMutex guard;
  int n = nbRegisteredNames.load();
  if (nbAllocatedNames == 0) {
    FileNameReg* table = new (std::nothrow) FileNameReg[kFirstTableSize];
    if (!table)
      return -2;
    registeredFileNames.store(table);
    nbAllocatedNames = kFirstTableSize;
    // Registered last, run first: the files of the end signals go before all the others.
    VEKUProcess::atNormalExit(removeAllAtExit);
    VEKUProcess::atNormalExit(removeSignalFilesAtExit);
    VEKUProcess::atEndSignal(removeOnSignal);
  } else if (n == nbAllocatedNames) {
    FileNameReg* grown = new (std::nothrow) FileNameReg[2 * static_cast<size_t>(nbAllocatedNames)];
    if (!grown)
      return -2;
    FileNameReg* old = registeredFileNames.load();
    memcpy(grown, old, sizeof(FileNameReg) * static_cast<size_t>(n));
    registeredFileNames.store(grown);
    supersededTables[nbSupersededTables++] = old;
    nbAllocatedNames *= 2;
  }
  char* copy = new (std::nothrow) char[strlen(path) + 1];
  if (!copy)
    return -2;
  strcpy(copy, path);
  registeredFileNames.load()[n] = FileNameReg{copy, flag};
  nbRegisteredNames.store(n + 1);
  return 0;
}

void VEKUFile::removeRegisteredFiles(int onSignal) {
  if (getenv("VEK_DEBUG")) {
    fprintf(stderr, "%s is set, no tmp-file removed\n", "VEK_DEBUG");
    return;
  }
  // Writers still holding a registered file get their data out; the host's streams stay open.
  fflush(nullptr);
  removeRegistered(onSignal);
}

void VEKUFile::removeRegistered(int onSignal) {
  FileNameReg* table = registeredFileNames.load();
  for (int i = nbRegisteredNames.load() - 1; i >= 0; --i)
    if (!onSignal || table[i].flag == 1)
      ::unlink(table[i].name);
}

void VEKUFile::removeOnSignal(int) {
  if (debugSetSignalSafe()) {
    writeSignalSafe("VEK_DEBUG is set, no tmp-file removed\n");
    return;
  }
  removeRegistered(1);
}

void VEKUFile::removeAllAtExit() { removeRegisteredFiles(0); }

void VEKUFile::removeSignalFilesAtExit() { removeRegisteredFiles(1); }

// ---- VEKUError ---------------------------------------------------------------------------------

short VEKUError::error(short severity, int number, const char* a1, const char* a2, const char* a3,
                       const char* a4) {
  const char* texts[4] = {a1, a2, a3, a4};
  tlFileError.id = number;
  for (int i = 0; i < 4; ++i) {
    tlFileError.present[i] = texts[i] != nullptr;
    tlFileError.args[i] = texts[i] ? texts[i] : "";
  }
  return severity;
}

int VEKUError::errorId() { return tlFileError.id; }
const char* VEKUError::errorArg1() { return fileErrorArg(0); }
const char* VEKUError::errorArg2() { return fileErrorArg(1); }
const char* VEKUError::errorArg3() { return fileErrorArg(2); }
const char* VEKUError::errorArg4() { return fileErrorArg(3); }

// ---- VEKUProcess -------------------------------------------------------------------------------

const int VEKUProcess::endSignals[5] = {SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT};
VEKUProcess::SigStack VEKUProcess::sigStacks[VEKUProcess::nbSignals];

namespace {

// atSignal for each end signal in order, with either kind of handler: 1, or the first negative
// result (the signals after it are left as they are).
template <class Handler>
int atEveryEndSignal(Handler handler) {
  for (int signal : VEKUProcess::endSignals) {
    int rc = VEKUProcess::atSignal(signal, handler);
    if (rc < 0)
      return rc;
  }
  return 1;
}

} // namespace

int VEKUProcess::atNormalExit(VoidHandler function) {
  return function && std::atexit(function) == 0 ? 0 : -2;
}

int VEKUProcess::atTheEnd(VoidHandler function) {
  int rc = atNormalExit(function);
  return rc < 0 ? rc : atEndSignal(function);
}

int VEKUProcess::atSignal(int signal, SignalHandler handler) {
  return handler ? push(signal, handler, nullptr) : -2;
}

int VEKUProcess::atSignal(int signal, VoidHandler handler) {
  return handler ? push(signal, nullptr, handler) : -2;
}

int VEKUProcess::push(int signal, SignalHandler withSignal, VoidHandler withoutArgs) {
  if (signal < 1 || signal >= nbSignals)
    return -2;
  VEKMutex guard;
  SigStack& s = sigStacks[signal];
  int n = s.used.load();
  if (n >= stackMax)
    return -2;
  if (!s.installed) {
    struct sigaction action;
    defSignalStruct(action, handleSignal);
    if (sigaction(signal, &action, &s.previous) != 0)
      return -2;
    s.installed = 1;
  }
  s.withSignal[n] = withSignal;
  s.withoutArgs[n] = withoutArgs;
  s.used.store(n + 1); // the slot is complete before the handler can see it
  return 0;
}

int VEKUProcess::atEndSignal(SignalHandler handler) { return atEveryEndSignal(handler); }

int VEKUProcess::atEndSignal(VoidHandler handler) { return atEveryEndSignal(handler); }

void VEKUProcess::defSignalStruct(struct sigaction& action, SignalHandler handler) {
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
}

void VEKUProcess::handleSignal(int signal) {
  if (signal < 1 || signal >= nbSignals)
    return;
  int savedErrno = errno;
  SigStack& s = sigStacks[signal];
  sigaction(signal, &s.previous, nullptr); // the handler before ours takes the raised signal
  s.installed = 0;
  s.inHandler = 1;
  for (int i = s.used.load() - 1; i >= 0; --i) {
    if (s.withSignal[i])
      s.withSignal[i](signal);
    else if (s.withoutArgs[i])
      s.withoutArgs[i]();
  }
  s.inHandler = 0;
  errno = savedErrno;
  raise(signal);
}
