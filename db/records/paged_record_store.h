// Stores of records (the current values of a list of fields) in numbered slots: the plain store,
// the ring that keeps the most recent records, and an iterator over the occupied slots. The slots
// live in pages; one page is in memory, the others are spilled to a temporary file without a name,
// which ends with the store (and with the process, however it ends).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/array.h"

class VEKField;
class VEKDPagedRecordIterator;

class VEKDPagedRecordStore {
public:
  //! An empty store over the fields (not owned) with capacity slots; nothing allocated.
  VEKDPagedRecordStore(VEKArray<VEKField*>* fields, long capacity);
  VEKDPagedRecordStore(const VEKDPagedRecordStore&) = delete;
  VEKDPagedRecordStore& operator=(const VEKDPagedRecordStore&) = delete;
  //! Removes every spill file and closes an open page file (a failed close is raised).
  virtual ~VEKDPagedRecordStore();
  //! All slots free; 0.
  virtual short clear();
  //! 1 for capacity 0, or when the page buffer and the occupancy bits exist.
  virtual int isReady() const;
  //! 1 for an occupied slot within 0 .. capacity - 1.
  virtual int isOccupied(long slot) const;
  //! A new iterator over slots 0 .. capacity - 1 (the caller owns it).
  virtual VEKDPagedRecordIterator* newIterator();

  //! Lays the records out and allocates the first page: 0, or -2 with message 2201 when no page
  //! buffer can be had at any size.
  short init();
  //! Bytes allowed for the page buffer (0: no limit).
  void setMemoryLimitKB(long kb) { ivMemoryLimit = kb * 1024; }
  void setMemoryLimitMB(long mb) { ivMemoryLimit = mb * 1048576; }
  //! Writes the fields' current values into the slot and marks it occupied: 0, or the error of
  //! making its page current (then nothing is written).
  short put(long slot, VEKArray<VEKField*>* fields);
  //! Gives the slot's values back to the fields: 0, or the error of making its page current.
  short load(long slot, VEKArray<VEKField*>* fields);
  //! Copies the slot's record aside: 0 or the page error.
  short saveToScratch(long slot);
  //! Gives the record set aside back to the fields.
  void restoreScratch(VEKArray<VEKField*>* fields);

  long getCapacity() const { return ivCapacity; }
  long getRecordsPerPage() const { return ivRecordsPerPage; }
  long getRecordLength() const { return ivRecordLength; }
  //! Number of pages that have a spill file.
  long getSpilledPageCount() const;

protected:
  //! A page buffer of the given size, or null when it cannot be had (never throws).
  virtual char* newPageBuffer(long bytes);

  long ivCapacity;
  long ivRecordsPerPage = 0;

private:
  struct PageEntry {
    long first;
    long last;
    bool spilled = false; // written out to the store's spill file
  };

  void layout();
  short allocate();
  short makeCurrent(long slot);
  short writeOutCurrent();
  short loadPage(long page);
  short closePageFile();
  //! Positions the spill file at page: 0, or -2 with error 2195 stored.
  short seekPage(long page);
  short fileError();
  char* slotAddress(long slot) { return ivPageBuffer.get() + (slot - ivPageFirst) * ivRecordLength; }

  VEKArray<VEKField*>* ivFields;
  long ivFieldCount = 0;
  long ivRecordLength = 0;
  std::unique_ptr<char[]> ivPageBuffer;
  std::unique_ptr<char[]> ivScratchRecord;
  std::vector<uint32_t> ivOccupied;
  std::vector<PageEntry> ivPageTable;
  long ivPageFirst;
  long ivPageLast = -1;
  long ivPageBytes = 0;
  long ivMemoryLimit = 0;
  // The spill file of the store, page k at k page sizes; made at the first page written out, without
  // a name, so that nothing of it outlives the process.
  FILE* ivPageFile = nullptr;
  int ivDirty = 0;
  bool ivAllocated = false;
};

//! The store filled as a ring that keeps the most recent records.
class VEKDPagedRecordRing : public VEKDPagedRecordStore {
public:
  VEKDPagedRecordRing(VEKArray<VEKField*>* fields, long capacity)
      : VEKDPagedRecordStore(fields, capacity) {}
  //! All slots free, the ring empty; 0.
  short clear() override;
  //! An iterator over the filled slots from the oldest record.
  VEKDPagedRecordIterator* newIterator() override;
  //! -1 for capacity 0; the slot the next add fills.
  long nextPosition() const;
  //! Puts the fields' values into the next slot (replacing the oldest when full); the slot, or -1
  //! for capacity 0.
  long add(VEKArray<VEKField*>* fields);
  //! 1 when every slot is filled.
  int isFull() const { return ivFilled >= ivCapacity; }

private:
  long ivNext = 0;
  long ivFilled = 0;
};

//! Walks over the occupied slots of a store, wrapping from the last slot to 0.
class VEKDPagedRecordIterator {
public:
  //! Starts at slot start and visits count slots.
  VEKDPagedRecordIterator(VEKDPagedRecordStore* store, long start, long count)
      : ivStore(store), ivStart(start), ivCurrent(start), ivCount(count), ivLeft(count) {}
  //! Back to the start; 1.
  int start() {
    ivCurrent = ivStart;
    ivLeft = ivCount;
    return 1;
  }
  //! Loads the next occupied slot into the fields: 1, or 0 when no slot is left.
  int next(VEKArray<VEKField*>* fields);

private:
  VEKDPagedRecordStore* ivStore;
  long ivStart;
  long ivCurrent;
  long ivCount;
  long ivLeft;
};
