// Large blocks: storage of 1 MB and more mapped straight from the system, in whole large pages
// (2 MB), aligned to them and marked for large pages. Where the system gives large pages, one first
// touch then makes 2 MB usable instead of 4 KB, and first touches of fresh memory are what big
// working storage mostly costs. A fresh block reads as zero bytes, so an owner whose empty value is
// all zero bytes need not write it; a block grows by remapping its pages, not by copying them, so
// growing touches no page the block did not touch already. Where the system gives no large pages,
// the advice changes nothing.
//
// Failure is met as operator new meets it: the installed new-handler is called and the request
// tried again while there is one; without one, std::bad_alloc is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

//! The large page size: blocks are aligned to and rounded up to it.
constexpr size_t kVEKLargePage = size_t{2} << 20;
//! The least size taken as a large block; below it rounding up would waste more than it saves.
constexpr size_t kVEKLeastLarge = size_t{1} << 20;

//! Whether storage of this many bytes is taken as a large block.
inline bool vekIsLarge(size_t bytes) { return bytes >= kVEKLeastLarge; }

//! Asks for large pages over the whole large pages inside the block, where the system offers them on
//! request: a hint only, what the block holds is the same either way.
void vekAdviseLargePages(void* block, size_t bytes) noexcept;
//! A fresh block of at least `bytes` (at least kVEKLeastLarge) bytes, all zero.
void* vekLargeBlock(size_t bytes);
//! As vekLargeBlock, but null when the system has no such block, without calling the new-handler:
//! for owners that fall back to the ordinary heap.
void* vekTryLargeBlock(size_t bytes) noexcept;
//! The block grown from oldBytes to newBytes (both as given when it was had): its first oldBytes
//! kept, the rest zero. It may move; the old address is then no longer valid. On failure (after the
//! new-handler, as above) the old block is left as it was.
void* vekGrowLargeBlock(void* block, size_t oldBytes, size_t newBytes);
//! Gives the block of `bytes` bytes (as when it was had or last grown) back to the system.
void vekFreeLargeBlock(void* block, size_t bytes) noexcept;

//! Storage for n items of T: a large block when it comes to kVEKLeastLarge bytes or more, else the
//! ordinary heap; std::vector-compatible. Items a resize adds are value-initialised as usual.
template <class T> struct VEKLargeBlockAllocator {
  using value_type = T;
  VEKLargeBlockAllocator() = default;
  template <class U> VEKLargeBlockAllocator(const VEKLargeBlockAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T))
      throw std::bad_alloc();
    if (vekIsLarge(n * sizeof(T)))
      return static_cast<T*>(vekLargeBlock(n * sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (vekIsLarge(n * sizeof(T)))
      vekFreeLargeBlock(p, n * sizeof(T));
    else
      ::operator delete(p);
  }
  template <class U> bool operator==(const VEKLargeBlockAllocator<U>&) const noexcept { return true; }
  template <class U> bool operator!=(const VEKLargeBlockAllocator<U>&) const noexcept { return false; }
};
