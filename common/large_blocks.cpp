// Large blocks are private anonymous mappings. To land on a large-page boundary a block maps one
// large page more than it needs and gives back the parts before and after the aligned range; a
// growth first tries to extend the mapping where it is and otherwise moves its pages (page tables
// only, no copying) into such an aligned range.
#include "common/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

size_t roundedUp(size_t bytes) {
  if (bytes < kVEKLeastLarge)
    bytes = kVEKLeastLarge;
  if (bytes > SIZE_MAX - kVEKLargePage)
    return 0;
  return (bytes + kVEKLargePage - 1) / kVEKLargePage * kVEKLargePage;
}

// An address range of `bytes` (a multiple of the large page) aligned to the large page and mapped
// with `access`, or null.
char* mapAligned(size_t bytes, int access) {
  const size_t spare = bytes + kVEKLargePage;
  void* mapped = mmap(nullptr, spare, access, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    return nullptr;
  char* start = static_cast<char*>(mapped);
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kVEKLargePage - 1) &
                                          ~(uintptr_t(kVEKLargePage) - 1));
  if (aligned > start)
    munmap(start, aligned - start);
  char* end = start + spare;
  if (end > aligned + bytes)
    munmap(aligned + bytes, end - (aligned + bytes));
  return aligned;
}

void* tryMap(size_t rounded) {
  char* block = mapAligned(rounded, PROT_READ | PROT_WRITE);
  if (block)
    vekAdviseLargePages(block, rounded);
  return block;
}

void* tryGrow(void* block, size_t oldRounded, size_t newRounded) {
  void* grown = mremap(block, oldRounded, newRounded, 0);
  if (grown == MAP_FAILED) {
    // an inaccessible range the pages are moved over
    char* aligned = mapAligned(newRounded, PROT_NONE);
    if (!aligned)
      return nullptr;
    grown = mremap(block, oldRounded, newRounded, MREMAP_MAYMOVE | MREMAP_FIXED, aligned);
    if (grown == MAP_FAILED) {
      munmap(aligned, newRounded);
      return nullptr;
    }
  }
  vekAdviseLargePages(grown, newRounded);
  return grown;
}

// Calls the installed new-handler, or throws std::bad_alloc when there is none.
void meetShortage() {
  std::new_handler handler = std::get_new_handler();
  if (!handler)
    throw std::bad_alloc();
  handler();
}

} // namespace

void* vekLargeBlock(size_t bytes) {
  const size_t rounded = roundedUp(bytes);
  if (rounded == 0)
    throw std::bad_alloc();
  for (;;) {
    if (void* block = tryMap(rounded))
      return block;
    meetShortage();
  }
}

void vekAdviseLargePages(void* block, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = kVEKLargePage;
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

void* vekTryLargeBlock(size_t bytes) noexcept {
  const size_t rounded = roundedUp(bytes);
  return rounded == 0 ? nullptr : tryMap(rounded);
}

void* vekGrowLargeBlock(void* block, size_t oldBytes, size_t newBytes) {
  const size_t oldRounded = roundedUp(oldBytes);
  const size_t newRounded = roundedUp(newBytes);
  if (newRounded == 0)
    throw std::bad_alloc();
  if (newRounded <= oldRounded)
    return block;
  for (;;) {
    if (void* grown = tryGrow(block, oldRounded, newRounded))
      return grown;
    meetShortage();
  }
}

void vekFreeLargeBlock(void* block, size_t bytes) noexcept {
  if (block)
    munmap(block, roundedUp(bytes));
}
