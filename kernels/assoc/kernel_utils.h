// Small helpers of the association kernel: the item bit set of the constraint and candidate masks,
// the temporary file names of the transaction cache, the guard of C-string arrays under
// construction, and the one way the kernel writes its own trace lines.
#pragma once

#include <cstdint>

//! A bit per item number: bit i is bit (i AND 7) of byte i / 8.
class VEKAItemBitmap {
public:
  //! n bits, all clear (n / 8 + 1 bytes).
  explicit VEKAItemBitmap(long n);
  ~VEKAItemBitmap() { delete[] bytes; }
  VEKAItemBitmap(const VEKAItemBitmap&) = delete;
  VEKAItemBitmap& operator=(const VEKAItemBitmap&) = delete;

  //! Sets bit i; nothing outside 0 to n - 1.
  void set(long i) {
    if (i >= 0 && i < bitCount)
      bytes[i >> 3] = static_cast<unsigned char>(bytes[i >> 3] | (1u << (i & 7)));
  }
  //! Bit i; clear outside 0 to n - 1.
  bool test(long i) const { return i >= 0 && i < bitCount && (bytes[i >> 3] >> (i & 7)) & 1u; }

  //! The packed bits.
  unsigned char* bytes;
  //! Number of bits.
  long bitCount;
};

//! A new unique temporary file name in directory ("." for null), created empty and exclusively so
//! that no other process can take the name; the caller frees it with delete[]. Null when no file
//! can be created there.
char* vekATempFileName(const char* directory);

//! Holds an array of C strings (each freed with delete[]) while it is built, so that an exception
//! part-way frees what was made.
class VEKAStringArrayOwner {
public:
  VEKAStringArrayOwner() = default;
  ~VEKAStringArrayOwner() { destroy(); }
  VEKAStringArrayOwner(const VEKAStringArrayOwner&) = delete;
  VEKAStringArrayOwner& operator=(const VEKAStringArrayOwner&) = delete;

  //! Takes the array of length strings (a held array is destroyed first).
  void set(char** array, long length);
  //! Frees every non-null string and the array; nothing without an array.
  void destroy();
  //! Returns the array and forgets it.
  char** release();

private:
  char** strings = nullptr;
  long count = 0;
};

//! Writes text to the trace as a line of the kernel component at level, when the trace level and
//! the kernel component let it through.
void vekAKernelTrace(const char* text, int level);
//! A kernel trace line at the basic level, formatted as printf does (cut at 255 bytes).
void vekATraceLine(const char* format, ...);
