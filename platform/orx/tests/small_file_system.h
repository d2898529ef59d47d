// A small, real file system for the tests of what happens when a disk fills up: a tmpfs of a chosen
// size, mounted in a mount namespace of the test's own (unshared by the calling thread), so that
// nothing outside the test ever sees it. It needs the right to mount (root, or CAP_SYS_ADMIN); without
// it the test says so and is skipped.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace orx_test {

class SmallFileSystem {
public:
  SmallFileSystem() = default;
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() { unmount(); }

  //! Unmounts the tmpfs (everything on it is gone).
  void unmount() {
    if (!path_.empty())
      umount2(path_.c_str(), MNT_DETACH);
    path_.clear();
  }

  //! Mounts a tmpfs of `bytes` on the existing empty directory mountPoint; false (why filled) when this
  //! process may not mount one.
  bool mount(const std::string& mountPoint, size_t bytes, std::string& why) {
    const std::string options = "size=" + std::to_string(bytes);
    if (unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why = std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
      return false;
    }
    path_ = mountPoint;
    return true;
  }

  //! The mounted directory.
  const std::string& path() const { return path_; }

  //! Writes a file that takes every free byte but leaveFree: afterwards no file there can grow by more.
  bool fill(size_t leaveFree = 0) {
    int fd = ::open(fillerPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    std::vector<char> block(4096, 'x');
    off_t size = 0;
    ssize_t n;
    while ((n = ::write(fd, block.data(), block.size())) > 0)
      size += n;
    bool full = errno == ENOSPC;
    // The last bytes of a page may still fit.
    while ((n = ::write(fd, block.data(), 1)) > 0)
      size += n;
    const off_t kept = static_cast<off_t>(leaveFree);
    if (kept > 0)
      full = full && ::ftruncate(fd, size > kept ? size - kept : 0) == 0;
    ::close(fd);
    return full;
  }

  //! Removes the file of fill(): the space is free again.
  void drain() { ::unlink(fillerPath().c_str()); }

  //! The file fill() writes (removing it frees the space).
  std::string fillerPath() const { return path_ + "/filler"; }

private:

  std::string path_;
};

} // namespace orx_test
