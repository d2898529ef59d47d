// Large blocks: aligned to and rounded up to the large page size, and marked for large pages
// (where the system does not give them, the advice changes nothing).
#include "kernels/assoc/tid_lists.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Below this a block takes plain pages: rounding it up would waste more than the faults cost.
constexpr size_t kLeastLarge = size_t{1} << 20;

void adviseLarge(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

} // namespace

void* vekALargeBlock(size_t bytes) {
  if (bytes < kLeastLarge) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr)
      throw std::bad_alloc();
    return block;
  }
  if (bytes > SIZE_MAX - kLargePage)
    throw std::bad_alloc();
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* block = std::aligned_alloc(kLargePage, rounded);
  if (block == nullptr)
    throw std::bad_alloc();
  adviseLarge(block, rounded);
  return block;
}

void vekAFreeLargeBlock(void* block) noexcept { std::free(block); }
