// Attribute lists of the tree kernel, held in memory: one ListRecord per training record of one
// attribute, in a record block served by the kernel's pool. Lists of numeric attributes are sorted by
// value once; readers walk a list with an AttributeListIterator, which can drop records during the
// walk and squeezes the survivors together in place, so the list shrinks when the walk ends.
#pragma once

#include <cstdint>

#include "kernels/tree/list_record.h"
#include "kernels/tree/tree_array.h"
#include "kernels/tree/tree_kernel_global.h"

class AttributeList : public VEKDTreeArray<ListRecord> {
public:
  //! An empty list of capacity records taken from the pool, slot i holding record id i. status 0,
  //! or -2 when the block could not be had (the list is then empty with capacity 0).
  AttributeList(short& status, TreeKernelState& global, int32_t capacity, int32_t attributeIndex);
  //! Gives the whole block (capacity records) back to the pool.
  ~AttributeList() override;

  //! Appends a record, growing a full list first: 0, or the growth's status (count unchanged).
  short append(const ListRecord& record);
  //! Capacity doubled (at least 20, doubled again until needed records are free beyond count), the
  //! records copied into a new pool block, new slots holding fill, the old block released. 0, or
  //! the pool's status with nothing changed.
  short grow(const ListRecord& fill, int32_t needed);
  //! Sorts the records by value, ascending (not stable): 1 for an empty list, 0 after sorting, -2
  //! after message 8430 for a negative count.
  short sort();
  //! With 0 <= n < count drops the last n records and returns n; otherwise empties the list and
  //! returns the former count.
  int32_t truncate(int32_t n);

  //! The attribute whose values the list holds.
  int32_t getAttributeIndex() const { return attributeIndex; }
  //! The kernel state that pools the list's block.
  TreeKernelState& kernel() { return *global; }

private:
  TreeKernelState* global;
  int32_t attributeIndex;
};

//! A walk over a list, which may remove the records it delivered; the list is compacted as the walk
//! goes and shrinks to the surviving records when the walk reaches its end.
struct AttributeListIterator {
  //! A walk over the whole list as it is now.
  explicit AttributeListIterator(AttributeList& l)
      : position(0), end(l.count), writePosition(-1), removedCount(0), list(&l) {}

  //! The next record, or null at the end, where the list shrinks by the records removed and their
  //! slots go back to the pool. status is set to 0.
  ListRecord* next(short& status);
  //! Removes the record last delivered (nothing before the first).
  void removeCurrent();
  //! The record in slot position, or null at the end (also once the end moved back below it).
  ListRecord* current();

  //! Records delivered so far.
  int32_t position;
  //! Records to deliver.
  int32_t end;
  //! -1, or the slot that receives the next delivered record while removed ones are squeezed out.
  int32_t writePosition;
  //! Records removed since the walk began.
  int32_t removedCount;
  //! The list walked.
  AttributeList* list;
};

//! Empties target and appends records from the source walk until target holds its capacity or the
//! source ends. true when the source is exhausted, false when target filled up first. status 0, or
//! an append's failure (false).
bool fillList(short& status, AttributeListIterator& source, AttributeList& target);
