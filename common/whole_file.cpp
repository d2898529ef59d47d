// Whole files read and written at once (see whole_file.h).
#include "common/whole_file.h"

#include "common/file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

bool vekReadRegularFile(const char* path, std::string& bytes) {
  bytes.clear();
  if (!path) {
    errno = ENOENT;
    return false;
  }
  // Opened without waiting (a pipe would block here), then looked at: only a regular file is read.
  const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat s;
  if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Read at the size the file has, so a large file is not copied while its buffer grows; what a file
  // that grew meanwhile holds beyond it is appended.
  bytes.resize(static_cast<size_t>(s.st_size));
  size_t have = 0;
  char more[4096];
  for (;;) {
    const bool sized = have < bytes.size();
    const ssize_t got = sized ? ::read(fd, &bytes[have], bytes.size() - have) : ::read(fd, more, sizeof more);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      bytes.clear();
      return false;
    }
    if (got == 0)
      break;
    if (!sized)
      bytes.append(more, static_cast<size_t>(got));
    have += static_cast<size_t>(got);
  }
  bytes.resize(have);
  return true;
}

void (*vekReplaceFileBeforeName)() = nullptr;
void (*vekReplaceFileBeforeRename)(const char* temporary) = nullptr;
void (*vekReplaceFileAfterCheck)(const char* temporary) = nullptr;

int vekReplaceFile(const char* path, const void* const* pieces, const size_t* sizes, int count) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  struct stat s;
  const bool replacing = ::lstat(path, &s) == 0;
  if (replacing && !S_ISREG(s.st_mode)) {
    errno = EEXIST;
    return -1;
  }
  // The new file is made without a name where the file system allows, and named only once written,
  // right before the rename: a process killed meanwhile (a SIGTERM, kill -9, the memory killer)
  // leaves nothing in the output's folder. Its name, there or where the file system has no such
  // files, is a short fixed form and random letters in path's folder, taken only when nothing has it
  // (O_EXCL, linkat: a link planted under a name that could be guessed is passed by, never written
  // through). It is not made from path's own name, so an output whose name is as long as a name may
  // be can still be written.
  const char* slash = std::strrchr(path, '/');
  const std::string folder(path, slash ? static_cast<size_t>(slash - path) + 1 : 0);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto newName = [&folder](int attempt) {
    unsigned char random[8];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      const unsigned long long mixed = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                                       static_cast<unsigned long long>(::clock()) ^
                                       static_cast<unsigned long long>(attempt) << 48;
      std::memcpy(random, &mixed, sizeof random);
    }
    std::string name = folder + ".vektmp";
    for (unsigned char r : random)
      name += kLetters[r % (sizeof kLetters - 1)];
    return name;
  };
  // Mode 0666 less the umask, as any new file of the user's; a file that replaces one takes its mode
  // below, before anything is written into it.
  int fd = VEKUFile::openUnnamed(folder.empty() ? std::string("./") : folder, O_WRONLY | O_NOCTTY, 0666);
  const bool unnamed = fd >= 0;
  if (!unnamed && !VEKUFile::noUnnamedFiles(errno))
    return -1;
  std::string temp;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = newName(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return -1;
  }
  if (fd < 0)
    return -1;
  // A file replaced keeps who may read it: its owner and group where this process may give them (the
  // owner only root may give, the group a member of it; a user who may not keeps the file as their
  // own, which changes no one else's access), then its permission bits, after the owner, since a new
  // owner clears the set-id bits. Any other failure fails the write.
  int error = 0;
  if (replacing) {
    struct stat made;
    if (::fstat(fd, &made) != 0)
      error = errno;
    else if ((made.st_uid != s.st_uid || made.st_gid != s.st_gid) && ::fchown(fd, s.st_uid, s.st_gid) != 0 &&
             (errno != EPERM || (made.st_gid != s.st_gid && ::fchown(fd, static_cast<uid_t>(-1), s.st_gid) != 0 &&
                                 errno != EPERM)))
      error = errno;
    if (error == 0 && ::fchmod(fd, s.st_mode & 07777) != 0)
      error = errno;
  }
  bool written = error == 0;
  for (int i = 0; written && i < count; ++i) {
    const char* at = static_cast<const char*>(pieces[i]);
    size_t left = sizes[i];
    while (written && left > 0) {
      const ssize_t n = ::write(fd, at, left);
      if (n < 0 && errno == EINTR)
        continue;
      written = n > 0;
      if (written) {
        at += n;
        left -= static_cast<size_t>(n);
      }
    }
  }
  if (error == 0 && !written)
    error = errno != 0 ? errno : EIO;
  // Which file was written, to tell it by before the rename: in a folder others may write, the name
  // could since refer to another (a link to a file of theirs, say), and that would be put in place.
  struct stat mine;
  if (error == 0 && ::fstat(fd, &mine) != 0)
    error = errno;
  if (error == 0 && unnamed && vekReplaceFileBeforeName != nullptr)
    vekReplaceFileBeforeName();
  for (int attempt = 0; error == 0 && unnamed && temp.empty() && attempt < 100; ++attempt) {
    std::string name = newName(attempt);
    if (VEKUFile::nameUnnamed(fd, name) == 0)
      temp = std::move(name);
    else if (errno != EEXIST)
      error = errno;
  }
  if (error == 0 && temp.empty())
    error = EEXIST;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && vekReplaceFileBeforeRename != nullptr)
    vekReplaceFileBeforeRename(temp.c_str());
  if (error == 0) {
    struct stat named;
    if (::lstat(temp.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_dev != mine.st_dev ||
        named.st_ino != mine.st_ino) {
      errno = EEXIST;
      return -3;
    }
  }
  if (error == 0 && vekReplaceFileAfterCheck != nullptr)
    vekReplaceFileAfterCheck(temp.c_str());
  if (error == 0 && ::rename(temp.c_str(), path) != 0)
    error = errno;
  if (error != 0) {
    if (!temp.empty())
      ::unlink(temp.c_str());
    errno = error;
    return -2;
  }
  // The name can still change hands between the check and the rename, and the rename then puts
  // whatever was put there in path's place: the output is only what was asked for when path is now the
  // file written. What path holds otherwise is not this call's, and is left alone.
  struct stat placed;
  if (::lstat(path, &placed) != 0 || !S_ISREG(placed.st_mode) || placed.st_dev != mine.st_dev ||
      placed.st_ino != mine.st_ino) {
    errno = EEXIST;
    return -4;
  }
  return 0;
}
