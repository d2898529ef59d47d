// The item bit set, temporary file names, the string-array guard and the kernel's trace line.
#include "kernels/assoc/kernel_utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/component.h"
#include "common/file.h"
#include "common/trace.h"

VEKAItemBitmap::VEKAItemBitmap(long n) : bytes(nullptr), bitCount(n < 0 ? 0 : n) {
  // The extra byte covers a partial last byte, so 10 bits take 2 bytes, and zero bits still get
  // one.
  const long size = bitCount / 8 + 1;
  bytes = new unsigned char[size];
  std::memset(bytes, 0, size);
}

char* vekATempFileName(const char* directory) {
  return VEKUFile::newTempDirFileName(directory != nullptr ? directory : ".", "");
}

void VEKAStringArrayOwner::set(char** array, long length) {
  // Frees the held strings first, so array must not be the one already held.
  destroy();
  strings = array;
  count = length;
}

void VEKAStringArrayOwner::destroy() {
  if (strings == nullptr)
    return;
  // Entries not filled yet must be null, because every one of the count entries is passed to
  // delete[].
  for (long i = 0; i < count; ++i) {
    delete[] strings[i];
    strings[i] = nullptr;
  }
  delete[] strings;
  strings = nullptr;
  count = 0;
}

char** VEKAStringArrayOwner::release() {
  char** array = strings;
  // Once forgotten, the array is no longer freed by the destructor; the caller owns it.
  strings = nullptr;
  count = 0;
  return array;
}

void vekAKernelTrace(const char* text, int level) {
  if (std::shared_ptr<VEKTrace> trace = VEKTrace::activeFor(level, VEK_COMP_KERNEL))
    trace->trace(text, VEK_COMP_KERNEL, level);
}

void vekATraceLine(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Formatting happens before vekAKernelTrace checks the level, so its cost is paid even when
  // nothing is traced.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  vekAKernelTrace(line, VEKTRC_BASIC);
}
