// The storage of one level's candidate itemsets. A level makes its candidates by the million and
// drops them all together when a batch has been counted; made one heap allocation at a time (the
// itemset, its item array and the array's slots), they cost more in the allocator than in the
// search, and freeing them left the heap in pieces that every later large allocation had to
// gather again. Here each candidate is one piece of a large block, and releasing the arena gives
// every block back at once, so the frequent itemsets of the next level can use it. Hash trees keep
// their nodes in an arena of their own as well (raw pieces).
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "kernels/assoc/itemset.h"

class VEKACandidateArena {
public:
  //! How the blocks grow: doubling from a small first block (what the budgets count with), or a
  //! small first block and then blocks of huge pages at once (storage no budget counts).
  enum class Growth { Doubling, HugePagesSoon };

  VEKACandidateArena() = default;
  explicit VEKACandidateArena(Growth growth) : growth(growth) {}
  //! Frees every block (release()).
  ~VEKACandidateArena() { release(); }
  VEKACandidateArena(const VEKACandidateArena&) = delete;
  VEKACandidateArena& operator=(const VEKACandidateArena&) = delete;

  //! A candidate of prefix's items followed by item (not sorted), support 0, as
  //! VEKAItemset(prefix, item) makes it and with the same memory size. Deleting it runs its
  //! destructor only: the arena keeps the storage until release. Its item array is never taken
  //! over by another itemset, and it must not grow by addItem (reserve moves it to the heap).
  VEKAItemset* newCandidate(const VEKAItemset& prefix, long item);
  //! The first block, when none is made yet, takes bytes (at least): for storage whose size is
  //! known ahead, which then fills one block made to size.
  void expect(size_t bytes) { expected = bytes; }
  //! Raw storage of bytes, aligned for pointers and longs, held until release.
  void* allocateBytes(size_t bytes) { return allocate(bytes); }
  //! Frees every block. Every candidate made here must be deleted or no longer used.
  void release();
  //! Blocks held.
  long blockCount() const { return static_cast<long>(blocks.size()); }
  //! Bytes of the blocks up to the end of the last piece: what the candidates made here really take
  //! (the rest of the last block is not touched yet).
  long bytesHeld() const { return static_cast<long>(held - (lastSize - used)); }

  //! The size of the block made when one of bytes does not fit, held bytes being held.
  static size_t blockSize(size_t held, size_t bytes);
  //! The size of the block made when one of bytes does not fit, held bytes being held, under
  //! Growth::HugePagesSoon.
  static size_t hugePagesSoonBlockSize(size_t held, size_t bytes);
  //! bytes rounded up to the pieces' alignment.
  static size_t pieceBytes(size_t bytes);

private:
  void* allocate(size_t bytes);

  struct Block {
    unsigned char* start = nullptr;
    size_t size = 0;
    // Mapped in huge pages rather than taken from the heap.
    bool mapped = false;
  };
  std::vector<Block> blocks;
  Growth growth = Growth::Doubling;
  size_t expected = 0;
  // Bytes used of the last block (its size when none is left).
  size_t used = 0;
  size_t lastSize = 0;
  size_t held = 0;
};

//! The figures of an arena without its blocks: bytesHeld reads what an arena's would after the same
//! allocations.
class VEKAArenaFigure {
public:
  void allocate(size_t bytes) {
    bytes = VEKACandidateArena::pieceBytes(bytes);
    if (!started || lastSize - used < bytes) {
      const size_t size = VEKACandidateArena::blockSize(held, bytes);
      started = true;
      used = 0;
      lastSize = size;
      held += size;
    }
    used += bytes;
  }
  long bytesHeld() const { return static_cast<long>(held - (lastSize - used)); }
  void release() { *this = VEKAArenaFigure(); }

private:
  size_t used = 0;
  size_t lastSize = 0;
  size_t held = 0;
  bool started = false;
};

//! The storage of frequent itemsets made by the hundred thousand, as counted candidates turn into
//! the itemsets of a level: pieces of arena blocks rather than a heap allocation each. The itemsets
//! go on to the end of the run and on into the result, which deletes them one by one; the store
//! frees its blocks when the last itemset made in it has been deleted and its maker has let go of
//! it, so it needs no owner of its own. Until then an itemset deleted early keeps its piece.
class VEKAItemsetStore {
public:
  //! A new store, held by its maker (release() lets go), whose blocks grow as growth says; with
  //! expectedBytes, the first block holds that many.
  static VEKAItemsetStore* create(VEKACandidateArena::Growth growth = VEKACandidateArena::Growth::Doubling,
                                  size_t expectedBytes = 0) {
    auto* store = new VEKAItemsetStore(growth);
    store->arena.expect(expectedBytes);
    return store;
  }
  VEKAItemsetStore(const VEKAItemsetStore&) = delete;
  VEKAItemsetStore& operator=(const VEKAItemsetStore&) = delete;

  //! Raw storage for one itemset, held until that itemset lets go of it by release().
  void* allocate(size_t bytes) {
    void* piece = arena.allocateBytes(bytes);
    live.fetch_add(1, std::memory_order_relaxed);
    return piece;
  }
  //! Lets go of one itemset's piece or of the maker's hold; the last one frees the store.
  void release() {
    if (live.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
  //! Bytes of the blocks up to the end of the last piece.
  long bytesHeld() const { return arena.bytesHeld(); }

private:
  explicit VEKAItemsetStore(VEKACandidateArena::Growth growth) : arena(growth) {}
  ~VEKAItemsetStore() = default;

  VEKACandidateArena arena;
  // The itemsets made here and not yet deleted, plus one while the maker holds the store.
  std::atomic<long> live{1};
};

//! A maker's hold on a store, made at the first itemset asked for; the hold goes when this does, and
//! the itemsets made keep the store from then on.
class VEKAItemsetStoreHold {
public:
  VEKAItemsetStoreHold() = default;
  //! A level's store fills megabytes, and blocks doubling from a few kilobytes on the heap fault
  //! the first megabyte in page by page before the huge pages begin: where the bytes are known
  //! ahead, one block is made to size; where not, huge pages come soon.
  explicit VEKAItemsetStoreHold(size_t expectedBytes)
      : growth(VEKACandidateArena::Growth::HugePagesSoon), expectedBytes(expectedBytes) {}
  VEKAItemsetStoreHold(const VEKAItemsetStoreHold&) = delete;
  VEKAItemsetStoreHold& operator=(const VEKAItemsetStoreHold&) = delete;
  ~VEKAItemsetStoreHold() {
    if (store != nullptr)
      store->release();
  }
  //! The store, made on the first call.
  VEKAItemsetStore* get() {
    if (store == nullptr)
      store = VEKAItemsetStore::create(growth, expectedBytes);
    return store;
  }

private:
  VEKAItemsetStore* store = nullptr;
  VEKACandidateArena::Growth growth = VEKACandidateArena::Growth::Doubling;
  size_t expectedBytes = 0;
};
