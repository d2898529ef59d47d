// The storage of the kernel's rules. A build can make millions of them, each once and all of them
// dropped together when the result goes; one heap block each cost an allocator call and, for the
// heap's fresh pages, a page fault per 4 KB. Rules are cut instead, in order, from slabs of one large
// page (2 MB, aligned to its size, so that a rule finds its slab from its own address). Each thread
// cuts from a slab of its own; a slab counts the rules in it still alive, plus one while its thread
// still cuts from it, and whoever brings the count to zero gives the slab back to the system. A rule
// may thus be deleted on any thread, and no slab outlives its rules; the slab a thread cuts from goes
// with its last rule.
#include <atomic>
#include <cstdint>
#include <new>

#include "common/large_blocks.h"
#include "kernels/assoc/itemset_list.h"

namespace {

constexpr size_t kSlabBytes = kVEKLargePage;

struct alignas(64) SlabHeader {
  std::atomic<long> references; // rules alive in the slab, plus one while a thread cuts from it
};

void dropReference(SlabHeader* slab) noexcept {
  if (slab->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    slab->~SlabHeader();
    vekFreeLargeBlock(slab, kSlabBytes);
  }
}

// The slab the calling thread cuts from, given up when the thread ends.
struct CuttingSlab {
  SlabHeader* slab = nullptr;
  size_t used = 0;
  ~CuttingSlab() {
    if (slab != nullptr)
      dropReference(slab);
  }
};

thread_local CuttingSlab cutting;

} // namespace

void* VEKARule::operator new(size_t bytes) {
  const size_t size = (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (size > kSlabBytes - sizeof(SlabHeader))
    throw std::bad_alloc();
  CuttingSlab& c = cutting;
  if (c.slab == nullptr || c.used + size > kSlabBytes) {
    // The new slab first: when none can be had, the one in use stays as it was.
    void* fresh = vekLargeBlock(kSlabBytes);
    if (c.slab != nullptr)
      dropReference(c.slab);
    c.slab = new (fresh) SlabHeader{};
    c.slab->references.store(1, std::memory_order_relaxed);
    c.used = sizeof(SlabHeader);
  }
  c.slab->references.fetch_add(1, std::memory_order_relaxed);
  void* rule = reinterpret_cast<char*>(c.slab) + c.used;
  c.used += size;
  return rule;
}

void VEKARule::operator delete(void* rule) noexcept {
  if (rule == nullptr)
    return;
  SlabHeader* slab = reinterpret_cast<SlabHeader*>(reinterpret_cast<uintptr_t>(rule) & ~(kSlabBytes - 1));
  CuttingSlab& c = cutting;
  if (slab != c.slab) {
    dropReference(slab);
    return;
  }
  // The last rule of the slab this thread cuts from: the slab goes too, so that a thread that made
  // rules once keeps no memory for them (only this thread adds rules to it, so none can come back).
  if (slab->references.fetch_sub(1, std::memory_order_acq_rel) == 2) {
    c.slab = nullptr;
    dropReference(slab);
  }
}
