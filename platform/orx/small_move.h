// Moves of a few bytes without a library call: the per-row arguments of routines (names, numbers as
// text) are mostly shorter than 16 bytes, where a call costs more than the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orx {

// Moves the size (Word to 2 Word) bytes at in to out with two words, the second ending at size: both
// are read before either is written.
template <class Word> [[gnu::always_inline]] inline void moveTwoWords(char* out, const char* in, size_t size) {
  Word head, tail;
  std::memcpy(&head, in, sizeof head);
  std::memcpy(&tail, in + size - sizeof tail, sizeof tail);
  std::memcpy(out, &head, sizeof head);
  std::memcpy(out + size - sizeof tail, &tail, sizeof tail);
}

//! Moves size bytes from in to out, which may overlap: every byte is read before any is written.
[[gnu::always_inline]] inline void moveBytes(char* out, const char* in, size_t size) {
  if (size > 16)
    std::memmove(out, in, size);
  else if (size >= 8)
    moveTwoWords<uint64_t>(out, in, size);
  else if (size >= 4)
    moveTwoWords<uint32_t>(out, in, size);
  else if (size >= 2)
    moveTwoWords<uint16_t>(out, in, size);
  else if (size == 1)
    out[0] = in[0];
}

} // namespace orx
