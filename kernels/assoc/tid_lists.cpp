// Large blocks: aligned to and rounded up to the large page size, and marked for large pages
// (where the system does not give them, the advice changes nothing). The tid buffer maps its own
// address space the same way.
#include "kernels/assoc/tid_lists.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Below this a block takes plain pages: rounding it up would waste more than the faults cost.
constexpr size_t kLeastLarge = size_t{1} << 20;

size_t roundedUp(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

void adviseLarge(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

// Address space of bytes (a multiple of the large page) at a large page boundary, backed only
// where written; nullptr when the system gives none.
void* mapAligned(size_t bytes) {
  if (bytes > SIZE_MAX - kLargePage)
    return nullptr;
  void* raw = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (raw == MAP_FAILED)
    return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (at + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > at)
    munmap(raw, aligned - at);
  if (const size_t tail = kLargePage - (aligned - at); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  adviseLarge(reinterpret_cast<void*>(aligned), bytes);
  return reinterpret_cast<void*>(aligned);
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
  const size_t rounded = roundedUp(bytes);
  void* block = std::aligned_alloc(kLargePage, rounded);
  if (block == nullptr)
    throw std::bad_alloc();
  adviseLarge(block, rounded);
  return block;
}

void vekAFreeLargeBlock(void* block) noexcept { std::free(block); }

void VEKATidBuffer::grow(size_t n) {
  if (n > (SIZE_MAX - kLargePage) / sizeof(uint32_t))
    throw std::bad_alloc();
  const size_t bytes = roundedUp(n * sizeof(uint32_t));
  if (block == nullptr) {
    // The whole reservation at once, or (where the system refuses that much) what is asked.
    const size_t wanted = std::max(bytes, roundedUp(std::min(reservation, SIZE_MAX - kLargePage)));
    void* got = mapAligned(wanted);
    size_t gotBytes = wanted;
    if (got == nullptr && wanted > bytes) {
      got = mapAligned(bytes);
      gotBytes = bytes;
    }
    if (got == nullptr)
      throw std::bad_alloc();
    block = static_cast<uint32_t*>(got);
    mapped = gotBytes;
    return;
  }
  // Past the mapping: the system moves the pages to a larger one, the ordinals are not copied.
  const size_t wanted = mapped <= SIZE_MAX / 2 ? std::max(bytes, 2 * mapped) : bytes;
  void* got = mremap(block, mapped, wanted, MREMAP_MAYMOVE);
  size_t gotBytes = wanted;
  if (got == MAP_FAILED && wanted > bytes) {
    got = mremap(block, mapped, bytes, MREMAP_MAYMOVE);
    gotBytes = bytes;
  }
  if (got == MAP_FAILED)
    throw std::bad_alloc();
  adviseLarge(got, gotBytes);
  block = static_cast<uint32_t*>(got);
  mapped = gotBytes;
}

void VEKATidBuffer::release() noexcept {
  if (block != nullptr)
    munmap(block, mapped);
  block = nullptr;
  count = 0;
  mapped = 0;
  touched = 0;
}

bool VEKATidBuffer::operator==(const VEKATidBuffer& other) const {
  return count == other.count && std::equal(begin(), end(), other.begin());
}
