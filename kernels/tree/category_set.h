// VEKDTreeSet, the unordered set of category indexes that a categorical split sends to the first
// child: a VEKDTreeArray<int> whose free slots hold the smallest int32. Membership is a linear search;
// sets are small (at most the number of categories of one feature).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kernels/tree/tree_array.h"

class VEKDTreeSet : public VEKDTreeArray<int> {
public:
  //! The value of a free slot.
  static constexpr int freeSlot = INT32_MIN;

  //! An empty set of capacity 20.
  VEKDTreeSet();
  //! An empty set of that capacity.
  explicit VEKDTreeSet(int32_t capacity);
  //! A set of capacity n holding the n values in order.
  VEKDTreeSet(int32_t n, const int32_t* values);

  //! Removes and returns the last item (its slot is freed).
  int32_t removeLast();
  //! Whether the value is among the items.
  bool present(int32_t value) const;
  //! Same number of items, and every item of this set occurs in the other (duplicates are not
  //! counted: [1 2 2] equals [2 1 3]).
  bool operator==(const VEKDTreeSet* other) const;
  //! A new set of capacity = number of items holding the same items in the same order.
  VEKDTreeSet* copy() const;
  //! " [", " " and the item for each item, " ]".
  void print(std::ostream& out) const;
  //! Reads whitespace-separated integers into positions 0 to capacity - 1, each counted as an item:
  //! 0, or -2 on a read failure (the stream is then bad; the items read so far stay).
  short read(std::istream& in);
};
