// Test-only preload library: a file that fails to read part way. When ORX_TEST_FAILING_FILE names a
// file, every read(2) of that file from ORX_TEST_FAIL_AFTER bytes on fails with EIO, as a disk with a
// bad sector does; the bytes before that offset read as they are. Other files read as always.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  const char* failing = getenv("ORX_TEST_FAILING_FILE");
  const char* after = getenv("ORX_TEST_FAIL_AFTER");
  if (failing && after) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length > 0 && static_cast<size_t>(length) == strlen(failing) && memcmp(path, failing, length) == 0) {
      off_t at = lseek(fd, 0, SEEK_CUR);
      off_t limit = static_cast<off_t>(strtoll(after, nullptr, 10));
      if (at >= limit) {
        errno = EIO;
        return -1;
      }
      if (at + static_cast<off_t>(count) > limit)
        count = static_cast<size_t>(limit - at);
    }
  }
  return next(fd, buffer, count);
}
