// The transactions that hold each itemset of one level: what a projected level hands to the next
// one, which then gets a candidate's support by intersecting the lists of the two itemsets it was
// joined from rather than by reading every transaction again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

//! Memory of a few megabytes and more, in blocks the kernel may back with large pages: filling
//! such a block page by page costs far more in faults than the writes themselves. Small requests
//! go to malloc.
void* vekALargeBlock(size_t bytes);
void vekAFreeLargeBlock(void* block) noexcept;

//! Elements a resize adds are left unset (every user writes them before reading): setting them
//! first would touch each fresh page twice as often, and the first touch is what costs.
template <class T> struct VEKALargeBlockAllocator {
  using value_type = T;
  VEKALargeBlockAllocator() = default;
  template <class U> VEKALargeBlockAllocator(const VEKALargeBlockAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(vekALargeBlock(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { vekAFreeLargeBlock(p); }
  template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
  template <class U, class... A> void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<A&&>(args)...);
  }
  template <class U> bool operator==(const VEKALargeBlockAllocator<U>&) const noexcept { return true; }
  template <class U> bool operator!=(const VEKALargeBlockAllocator<U>&) const noexcept { return false; }
};

template <class T> using VEKALargeVector = std::vector<T, VEKALargeBlockAllocator<T>>;

//! The ordinals of a level's lists: their total is known only as the lists are written, node by
//! node. Ordinals a resize adds are left unset (each is written before it is read), and growing
//! copies only the ordinals held, not the room beyond them. clear() keeps the block.
class VEKATidBuffer {
public:
  VEKATidBuffer() = default;
  VEKATidBuffer(VEKATidBuffer&& other) noexcept { take(other); }
  VEKATidBuffer& operator=(VEKATidBuffer&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  VEKATidBuffer(const VEKATidBuffer&) = delete;
  VEKATidBuffer& operator=(const VEKATidBuffer&) = delete;
  ~VEKATidBuffer() { release(); }

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  //! Ordinals that fit before the block must grow.
  size_t capacity() const { return room; }
  uint32_t* data() { return block; }
  const uint32_t* data() const { return block; }
  uint32_t* begin() { return block; }
  uint32_t* end() { return block + count; }
  const uint32_t* begin() const { return block; }
  const uint32_t* end() const { return block + count; }
  uint32_t& operator[](size_t i) { return block[i]; }
  uint32_t operator[](size_t i) const { return block[i]; }

  //! Room for n ordinals in all, those held kept.
  void reserve(size_t n) {
    if (n > room)
      grow(n);
  }
  //! n ordinals; those added are unset.
  void resize(size_t n) {
    reserve(n);
    count = n;
  }
  //! No ordinals; the block stays.
  void clear() { count = 0; }
  //! Frees the block.
  void release() noexcept;

  bool operator==(const VEKATidBuffer& other) const;

private:
  void grow(size_t n);
  void take(VEKATidBuffer& other) noexcept {
    block = other.block;
    count = other.count;
    room = other.room;
    other.block = nullptr;
    other.count = 0;
    other.room = 0;
  }

  uint32_t* block = nullptr;
  size_t count = 0;
  size_t room = 0;
};

struct VEKATidLists {
  //! Items per itemset.
  long length = 0;
  //! The transactions the scan delivered: the ordinals run from 0 to this.
  long transactions = 0;
  //! The itemsets, length items each, in ascending (lexicographic) item order.
  VEKALargeVector<int32_t> items;
  //! Per itemset where its ordinals begin in tids (one more entry: the end).
  VEKALargeVector<uint64_t> begins;
  //! The ordinals (in the scan's order) of the transactions that hold each itemset, ascending.
  VEKATidBuffer tids;

  long size() const { return begins.empty() ? 0 : static_cast<long>(begins.size()) - 1; }
  long bytes() const {
    return static_cast<long>(sizeof(*this) + items.capacity() * sizeof(int32_t) +
                             begins.capacity() * sizeof(uint64_t) + tids.capacity() * sizeof(uint32_t));
  }
};
