// Large blocks: aligned to and rounded up to the large page size, and marked for large pages
// (where the system does not give them, the advice changes nothing).
#include "kernels/assoc/tid_lists.h"

#include <sys/mman.h>

#include <algorithm>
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

void VEKATidBuffer::grow(size_t n) {
  if (n > (SIZE_MAX / 2) / sizeof(uint32_t))
    throw std::bad_alloc();
  // Twice the ordinals held, as a vector grows: the capacity (which the lists' bytes count) steps
  // as a vector's would.
  const size_t wanted = std::max(n, 2 * count);
  uint32_t* got = static_cast<uint32_t*>(vekALargeBlock(wanted * sizeof(uint32_t)));
  if (block != nullptr) {
    std::copy(block, block + count, got);
    vekAFreeLargeBlock(block);
  }
  block = got;
  room = wanted;
}

void VEKATidBuffer::release() noexcept {
  if (block != nullptr)
    vekAFreeLargeBlock(block);
  block = nullptr;
  count = 0;
  room = 0;
}

bool VEKATidBuffer::operator==(const VEKATidBuffer& other) const {
  return count == other.count && std::equal(begin(), end(), other.begin());
}
