// Candidate itemsets in arena blocks: the itemset, its item array and the array's slots in one
// piece of a block.
#include "kernels/assoc/candidate_arena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/large_blocks.h"

namespace {

constexpr size_t kArenaBlockBytes = size_t{1} << 25;
constexpr size_t kFirstBlockBytes = size_t{1} << 12;
constexpr size_t kHugePageBytes = size_t{1} << 21;

// Pieces are aligned for the itemset, its array and the items, nothing wider: a level holds its
// candidates by the ten million, and every byte of padding is ten megabytes.
constexpr size_t kPieceAlign = alignof(void*) > alignof(long) ? alignof(void*) : alignof(long);

constexpr size_t roundUp(size_t n) { return (n + kPieceAlign - 1) & ~(kPieceAlign - 1); }

// A candidate whose item array and slots lie in the arena right after it. Should the items ever
// need more room, reserve moves them to a heap array of their own, which the itemset then frees as
// any other. The array in the piece is found from the itemset's own address, so the candidate
// needs no field to remember it.
class ArenaCandidate final : public VEKAItemset {
public:
  explicit ArenaCandidate(VEKArray<long>* arenaArray) : VEKAItemset(arenaArray, VEKATakeItems()) {}
  ~ArenaCandidate() override {
    if (!ownsItemArray())
      items = nullptr; // the arena's: not for the base class to delete
  }
  // The storage belongs to the arena.
  static void operator delete(void*) noexcept {}

  static constexpr size_t head() { return roundUp(sizeof(ArenaCandidate)); }

protected:
  bool ownsItemArray() const override {
    return reinterpret_cast<const unsigned char*>(items) != reinterpret_cast<const unsigned char*>(this) + head();
  }
};

} // namespace

VEKAItemset* VEKACandidateArena::newCandidate(const VEKAItemset& prefix, long item) {
  const long n = prefix.length();
  const int32_t capacity = static_cast<int32_t>(n + 1 < 2 ? 2 : n + 1);
  const size_t head = ArenaCandidate::head();
  const size_t arrayHead = roundUp(sizeof(VEKArray<long>));
  static_assert(alignof(ArenaCandidate) <= kPieceAlign && alignof(VEKArray<long>) <= kPieceAlign,
                "arena pieces must suit the candidate and its array");
  unsigned char* piece = static_cast<unsigned char*>(allocate(head + arrayHead + sizeof(long) * capacity));
  long* slots = reinterpret_cast<long*>(piece + head + arrayHead);
  auto* array = ::new (piece + head) VEKArray<long>(0, slots, capacity);
  std::memcpy(slots, prefix.itemData(), sizeof(long) * n);
  slots[n] = item;
  array->count = static_cast<int32_t>(n + 1);
  return ::new (piece) ArenaCandidate(array);
}

size_t VEKACandidateArena::pieceBytes(size_t bytes) { return roundUp(bytes); }

// Blocks double from a small first one: under a small budget the arena's bytes count for what they
// are, and a megabyte for the first few candidates would end their batch at once.
size_t VEKACandidateArena::blockSize(size_t held, size_t bytes) {
  const size_t size = held < kFirstBlockBytes ? kFirstBlockBytes : held < kArenaBlockBytes ? held : kArenaBlockBytes;
  return size < bytes ? bytes : size;
}

// A first block of a few pages (a small run touches no more), then whole huge pages, about as many
// as are held so far.
size_t VEKACandidateArena::hugePagesSoonBlockSize(size_t held, size_t bytes) {
  constexpr size_t kSmallFirstBlockBytes = size_t{1} << 16;
  const size_t wholePages = held & ~(kHugePageBytes - 1);
  const size_t size = held == 0                      ? kSmallFirstBlockBytes
                      : wholePages < kHugePageBytes  ? kHugePageBytes
                      : wholePages < kArenaBlockBytes ? wholePages
                                                     : kArenaBlockBytes;
  return size < bytes ? bytes : size;
}

void* VEKACandidateArena::allocate(size_t bytes) {
  bytes = roundUp(bytes);
  if (blocks.empty() || lastSize - used < bytes) {
    size_t size = growth == Growth::Doubling ? blockSize(held, bytes) : hugePagesSoonBlockSize(held, bytes);
    if (blocks.empty() && expected > 0)
      size = std::max(roundUp(expected), bytes);
    used = lastSize = 0;
    blocks.push_back(Block()); // room first: a failing allocation then leaves nothing unowned
    Block& block = blocks.back();
    // Blocks of a huge page and more come as large blocks: a level fills a gigabyte with candidates
    // in one go, and faulting that in 4 KB pages took longer than making the candidates.
    block.start = size >= kHugePageBytes ? static_cast<unsigned char*>(vekTryLargeBlock(size)) : nullptr;
    block.mapped = block.start != nullptr;
    if (!block.mapped)
      block.start = static_cast<unsigned char*>(::operator new(size));
    block.size = size;
    lastSize = size;
    held += size;
  }
  void* piece = blocks.back().start + used;
  used += bytes;
  return piece;
}

void VEKACandidateArena::release() {
  for (const Block& block : blocks)
    if (block.mapped)
      vekFreeLargeBlock(block.start, block.size);
    else
      ::operator delete(block.start);
  blocks.clear();
  held = 0;
  used = 0;
  lastSize = 0;
}
