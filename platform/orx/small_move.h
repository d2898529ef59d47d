// Moves of a few bytes without a library call: the per-row arguments of routines (names, numbers as
// text) are mostly shorter than 16 bytes, where a call costs more than the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orx {

//! Moves size bytes from in to out, which may overlap: every byte is read before any is written.
inline void moveBytes(char* out, const char* in, size_t size) {
  auto both = [out, in, size](auto word) {  // two words that cover the bytes, the second ending at size
    constexpr size_t width = sizeof word;
    decltype(word) tail;
    std::memcpy(&word, in, width);
    std::memcpy(&tail, in + size - width, width);
    std::memcpy(out, &word, width);
    std::memcpy(out + size - width, &tail, width);
  };
  if (size > 16)
    std::memmove(out, in, size);
  else if (size >= 8)
    both(uint64_t());
  else if (size >= 4)
    both(uint32_t());
  else if (size >= 2)
    both(uint16_t());
  else if (size == 1)
    out[0] = in[0];
}

} // namespace orx
