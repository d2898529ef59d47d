// The block-wise text buffer of the PMML a result writes.
#include "results/model/pmml_text_buffer.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

void vekAdviseLargePages(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = uintptr_t{1} << 21;
  const uintptr_t first = reinterpret_cast<uintptr_t>(block);
  const uintptr_t start = (first + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (first + bytes) & ~(kLargePage - 1);
  if (end > start)
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

std::vector<VEKTextSpan> VEKPMMLTextBuffer::spans() const {
  std::vector<VEKTextSpan> out;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const bool last = i + 1 == blocks.size();
    out.push_back({reinterpret_cast<const uint8_t*>(blocks[i].get()),
                   last ? static_cast<size_t>(pptr() - pbase()) : kBlockBytes});
  }
  return out;
}

VEKPMMLTextBuffer::int_type VEKPMMLTextBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  // A failed allocation throws, as the string of a string stream would. The block is not cleared:
  // only what is written is ever read.
  blocks.emplace_back(new char[kBlockBytes]);
  char* block = blocks.back().get();
  vekAdviseLargePages(block, kBlockBytes);
  setp(block, block + kBlockBytes);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}
