// Attribute lists of the tree kernel, held in memory: one ListRecord per training record of one
// attribute, in a record block served by the kernel's pool. Lists of numeric attributes are sorted by
// value once; readers walk a list with an AttributeListIterator, which can drop records during the
// walk and squeezes the survivors together in place, so the list shrinks when the walk ends. A list
// can also live in a temporary file of the run's working directory (a disk list), written and read
// one record at a time and sorted by the external merge sort (external_sort.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "kernels/tree/list_record.h"
#include "kernels/tree/tree_array.h"
#include "kernels/tree/tree_kernel_global.h"

struct AttributeListIterator;

class AttributeList final : public VEKDTreeArray<ListRecord> {
public:
  //! An empty list of capacity records taken from the pool (slots beyond count are never read and
  //! hold whatever the block held: numbering them cost a pass over every list of every level). status 0,
  //! or -2 when the block could not be had (the list is then empty with capacity 0). With onDisk the
  //! list is a new, empty temporary file "SLIQ..." of the working directory instead (capacity is
  //! then the number of records expected), registered for removal at the end of the process; status
  //! -2 after 8511 or 8512 when it cannot be made.
  AttributeList(short& status, TreeKernelState& global, int32_t capacity, int32_t attributeIndex,
                bool onDisk = false);
  //! Gives the whole block (capacity records) back to the pool; a disk list closes and deletes its
  //! file.
  ~AttributeList() override;

  //! Appends a record, growing a full memory list first: 0, or the growth's status (count
  //! unchanged); a disk list writes the three fields (-2 after 8503, count unchanged).
  short append(const ListRecord& record) {
    // A memory list with room, the case of every list the build reads and splits, stays inline.
    if (!onDisk && count < capacity) {
      items[count++] = record;
      return 0;
    }
    return appendSlowly(record);
  }
  //! Capacity doubled (at least 20, doubled again until needed records are free beyond count), the
  //! records copied into a new pool block, new slots holding fill, the old block released. 0, or
  //! the pool's status with nothing changed.
  short grow(const ListRecord& fill, int32_t needed);
  //! Sorts the records by value, ascending (records of equal value in no promised order; a large
  //! list is sorted by a stable radix sort through a second pool block when the memory limit has
  //! room for it, any other by the quicksort): 1 for an empty list, 0 after sorting, -2 when that
  //! block cannot be had (8505), -2 after message 8430 for a negative count. A disk list is sorted
  //! by the external merge sort into a new file (-2 after its message). A sort looks for a cancel
  //! every so many records: -2 after 8667 when one came (the list is then left unsorted).
  short sort();
  //! With 0 <= n < count drops the last n records and returns n; otherwise empties the list and
  //! returns the former count. A disk list's next append overwrites the dropped records.
  int32_t truncate(int32_t n);

  //! A new disk list (same attribute index, capacity count) holding this list's records in order.
  //! Null when it cannot be made (status -2); a copy whose writing failed is returned with status -2.
  AttributeList* copyToDiskList(short& status);
  //! Writes every record of a memory list to file in order, three fields each, and empties the list:
  //! 0, or the first failed write's status (-2 after 8503, count unchanged).
  short writeAllRecords(FILE* file);
  //! Writes length bytes as one item: 0, or -2 after 8503 with the list's file name.
  short writeField(FILE* file, const void* data, size_t length);

  //! The list lives in a temporary file.
  bool isOnDisk() const { return onDisk; }
  //! The name the temporary file was made with, for messages: no name in the directory leads to the
  //! file (empty for a memory list).
  const char* getFileName() const { return fileName ? fileName.get() : ""; }
  //! The open temporary file (null for a memory list).
  FILE* getFile() const { return file; }

  //! The attribute whose values the list holds.
  int32_t getAttributeIndex() const { return attributeIndex; }
  //! The kernel state that pools the list's block.
  TreeKernelState& kernel() { return *global; }

  //! Bytes of each of a disk list's two name buffers, charged to the memory in use.
  static constexpr int32_t nameBytes = 2000;

private:
  friend struct AttributeListIterator;
  friend class ExternalListSorter;

  // append of a full memory list or of a disk list.
  short appendSlowly(const ListRecord& record);
  // Makes a new "SLIQ" file without a name in the working directory as the list's file; merging
  // tells the messages apart (8511 "4" instead of 8511 "1"). 0 or -2.
  short openNewFile(bool merging);
  // Closes the list's file, which ends it.
  void removeFile();
  // Writes the three fields of a record to file: 0 or -2 after 8503.
  short writeRecord(FILE* file, const ListRecord& record);
  // The next record of a disk walk (see AttributeListIterator::next).
  ListRecord* nextFromDisk(AttributeListIterator& walk, short& status);
  // Makes everything written reach the file and positions it at record at for reading: 0 or -2
  // after 8503.
  short positionForReading(int32_t at);

  TreeKernelState* global;
  int32_t attributeIndex;
  bool onDisk = false;
  // The file's name, and a second buffer of the same size that is charged but not used.
  std::unique_ptr<char[]> fileName, spareName;
  FILE* file = nullptr;
  // The record last read from the file; disk walks return its address.
  ListRecord readRecord;
  // The file was read since it was last positioned for writing: appends go to the list's end first.
  bool reading = false;
};

//! A walk over a list, which may remove the records it delivered; the list is compacted as the walk
//! goes and shrinks to the surviving records when the walk reaches its end.
struct AttributeListIterator {
  //! A walk over the whole list as it is now.
  explicit AttributeListIterator(AttributeList& l)
      : position(0), end(l.count), writePosition(-1), removedCount(0), list(&l) {}

  //! The next record, or null at the end, where the list shrinks by the records removed and their
  //! slots go back to the pool. status is set to 0. On a disk list the file is read from its start
  //! (after a check that everything written reached it, 8503) up to count records; a record cut
  //! short raises 8509 and gives status -2. Removals leave a disk list unchanged.
  ListRecord* next(short& status);
  //! Moves the walk so that the next record delivered is record at (0 <= at <= end): 0, or -2
  //! after 8503 when what was written to a disk list cannot reach its file.
  short moveTo(int32_t at);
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
