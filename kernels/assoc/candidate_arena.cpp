// Candidate itemsets in arena blocks: the itemset, its item array and the array's slots in one
// piece of a block.
#include "kernels/assoc/candidate_arena.h"

#include <cstring>
#include <new>

namespace {

constexpr size_t kArenaBlockBytes = size_t{1} << 20;

constexpr size_t roundUp(size_t n) { return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }

// A candidate whose item array and slots lie in the arena after it. Should the items ever need more
// room, reserve moves them to a heap array of their own, which the itemset then frees as any other.
class ArenaCandidate final : public VEKAItemset {
public:
  explicit ArenaCandidate(VEKArray<long>* arenaArray) : VEKAItemset(arenaArray, VEKATakeItems()), arenaItems(arenaArray) {}
  ~ArenaCandidate() override {
    if (items == arenaItems)
      items = nullptr; // the arena's: not for the base class to delete
  }
  // The storage belongs to the arena.
  static void operator delete(void*) noexcept {}

protected:
  bool ownsItemArray() const override { return items != arenaItems; }

private:
  VEKArray<long>* arenaItems;
};

} // namespace

VEKAItemset* VEKACandidateArena::newCandidate(const VEKAItemset& prefix, long item) {
  const long n = prefix.length();
  const int32_t capacity = static_cast<int32_t>(n + 1 < 2 ? 2 : n + 1);
  const size_t head = roundUp(sizeof(ArenaCandidate));
  const size_t arrayHead = roundUp(sizeof(VEKArray<long>));
  unsigned char* piece = static_cast<unsigned char*>(allocate(head + arrayHead + sizeof(long) * capacity));
  long* slots = reinterpret_cast<long*>(piece + head + arrayHead);
  auto* array = ::new (piece + head) VEKArray<long>(0, slots, capacity);
  std::memcpy(slots, prefix.itemData(), sizeof(long) * n);
  slots[n] = item;
  array->count = static_cast<int32_t>(n + 1);
  return ::new (piece) ArenaCandidate(array);
}

void* VEKACandidateArena::allocate(size_t bytes) {
  bytes = roundUp(bytes);
  if (blocks.empty() || lastSize - used < bytes) {
    const size_t size = bytes > kArenaBlockBytes ? bytes : kArenaBlockBytes;
    used = lastSize = 0;
    blocks.push_back(nullptr); // room first: a failing allocation then leaves nothing unowned
    blocks.back() = static_cast<unsigned char*>(::operator new(size));
    lastSize = size;
  }
  void* piece = blocks.back() + used;
  used += bytes;
  return piece;
}

void VEKACandidateArena::release() {
  for (unsigned char* block : blocks)
    ::operator delete(block);
  blocks.clear();
  used = 0;
  lastSize = 0;
}
