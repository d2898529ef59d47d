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

//! The ordinals of a level's lists. Their total is known only as the lists are written, node by
//! node, so the room is mapped ahead as address space alone (the reservation): a page costs only
//! when first written, the ordinals never move, and nothing is set before it is written. Growing
//! past the reservation moves the mapping, not the ordinals. clear() keeps the pages written so
//! far: the buffer of one level's lists, once they are read, takes a later level's without
//! faulting those pages in again.
class VEKATidBuffer {
public:
  //! The address space reserved at once when a buffer is first given room: beyond any level's
  //! lists the bytes that steer them allow in practice.
  static constexpr size_t kReservation = size_t{16} << 30;

  VEKATidBuffer() = default;
  explicit VEKATidBuffer(size_t reservation) : reservation(reservation) {}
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
  //! Ordinals that fit before the mapping must grow.
  size_t capacity() const { return mapped / sizeof(uint32_t); }
  //! Bytes of the pages written so far (kept by clear).
  size_t touchedBytes() const { return touched; }
  uint32_t* data() { return block; }
  const uint32_t* data() const { return block; }
  uint32_t* begin() { return block; }
  uint32_t* end() { return block + count; }
  const uint32_t* begin() const { return block; }
  const uint32_t* end() const { return block + count; }
  uint32_t& operator[](size_t i) { return block[i]; }
  uint32_t operator[](size_t i) const { return block[i]; }

  //! Room for n ordinals in all, those written kept. Throws std::bad_alloc when the system gives
  //! no room.
  void reserve(size_t n) {
    if (n > capacity())
      grow(n);
  }
  //! n ordinals; those added are unset.
  void resize(size_t n) {
    reserve(n);
    note(n);
    count = n;
  }
  //! No ordinals; the pages stay for the next lists.
  void clear() { count = 0; }
  //! Unmaps everything.
  void release() noexcept;

  bool operator==(const VEKATidBuffer& other) const;

private:
  void grow(size_t n);
  void note(size_t n) {
    if (n * sizeof(uint32_t) > touched)
      touched = n * sizeof(uint32_t);
  }
  void take(VEKATidBuffer& other) noexcept {
    block = other.block;
    count = other.count;
    mapped = other.mapped;
    touched = other.touched;
    reservation = other.reservation;
    other.block = nullptr;
    other.count = 0;
    other.mapped = 0;
    other.touched = 0;
  }

  uint32_t* block = nullptr;
  size_t count = 0;
  // Bytes mapped, and of them those written at some time.
  size_t mapped = 0;
  size_t touched = 0;
  size_t reservation = kReservation;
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
  //! The ordinals count as written: their reservation is address space only.
  long bytes() const {
    return static_cast<long>(sizeof(*this) + items.capacity() * sizeof(int32_t) +
                             begins.capacity() * sizeof(uint64_t) + tids.size() * sizeof(uint32_t));
  }
};
