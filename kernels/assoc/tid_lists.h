// The transactions that hold each itemset of one level: what a projected level hands to the next
// one, which then gets a candidate's support by intersecting the lists of the two itemsets it was
// joined from rather than by reading every transaction again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "common/large_blocks.h"

//! Storage of a megabyte and more from large blocks (common/large_blocks.h), smaller from the heap.
//! Elements a resize adds are left unset (every user writes them before reading): setting them
//! first would touch each fresh page twice as often, and the first touch is what costs.
template <class T> struct VEKALargeBlockAllocator : VEKLargeBlockAllocator<T> {
  VEKALargeBlockAllocator() = default;
  template <class U> VEKALargeBlockAllocator(const VEKALargeBlockAllocator<U>&) noexcept {}
  template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
  template <class U, class... A> void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<A&&>(args)...);
  }
};

template <class T> using VEKALargeVector = std::vector<T, VEKALargeBlockAllocator<T>>;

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
  VEKALargeVector<uint32_t> tids;
  //! The room counted for the ordinals: what a block doubled as the lists were written would
  //! hold, whichever block they were written into.
  size_t countedRoom = 0;

  long size() const { return begins.empty() ? 0 : static_cast<long>(begins.size()) - 1; }
  long bytes() const {
    return static_cast<long>(sizeof(*this) + items.capacity() * sizeof(int32_t) +
                             begins.capacity() * sizeof(uint64_t) + countedRoom * sizeof(uint32_t));
  }
};
