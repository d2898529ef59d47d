// Memory attribute lists: pool blocks, growth, the walk with in-place compaction, and the sort by
// value: a radix sort for large lists, else the quicksort (median of three, insertion below 11
// records).
#include "kernels/tree/attribute_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/message.h"
#include "kernels/tree/external_sort.h"
#include "kernels/tree/tree_progress.h"

namespace {

// -1, 0 or 1 by value; a NaN compares equal to everything.
inline int compareValues(const ListRecord& x, const ListRecord& y) {
  if (x.value < y.value)
    return -1;
  if (x.value > y.value)
    return 1;
  return 0;
}

// Insertion sort of [lo, hi]: equal values keep their order.
void insertionSort(ListRecord* items, int32_t lo, int32_t hi) {
  for (int32_t i = lo + 1; i <= hi; ++i) {
    const ListRecord lifted = items[i];
    int32_t j = i;
    for (; j > lo && compareValues(items[j - 1], lifted) > 0; --j)
      items[j] = items[j - 1];
    items[j] = lifted;
  }
}

// Quicksort of [lo, hi]. The smaller side is sorted by recursion and the larger one by the loop, so
// the stack stays logarithmic; the sides are disjoint, so the order of sorting them changes nothing.
void quickSort(ListRecord* items, int32_t lo, int32_t hi, VEKTreeWorkPoll& poll) {
  while (hi - lo >= 10) {
    if (!poll.add(hi - lo))
      return;
    const int32_t mid = lo + (hi - lo) / 2;
    if (compareValues(items[lo], items[mid]) > 0)
      std::swap(items[lo], items[mid]);
    if (compareValues(items[lo], items[hi]) > 0)
      std::swap(items[lo], items[hi]);
    if (compareValues(items[mid], items[hi]) > 0)
      std::swap(items[mid], items[hi]);
    const ListRecord pivot = items[mid];
    std::swap(items[mid], items[hi - 1]);
    // items[lo] <= pivot and items[hi - 1] is the pivot: both scans stop inside [lo, hi - 1].
    int32_t i = lo, j = hi - 1;
    for (;;) {
      while (compareValues(items[++i], pivot) < 0) {
      }
      while (j > lo && compareValues(items[--j], pivot) > 0) {
      }
      if (i >= j)
        break;
      std::swap(items[i], items[j]);
    }
    std::swap(items[i], items[hi - 1]);
    if (i - lo < hi - i) {
      quickSort(items, lo, i - 1, poll);
      lo = i + 1;
    } else {
      quickSort(items, i + 1, hi, poll);
      hi = i - 1;
    }
  }
  insertionSort(items, lo, hi);
}

// Lists of at least this many records are sorted by radix when the memory limit leaves room for a
// second block: three linear passes instead of n log n comparisons and swaps of whole records.
constexpr int32_t radixSortRecords = 4096;

// The value's bits turned so that their unsigned order is the order of the values: negative values
// have every bit inverted, the others their sign bit set. -0.0 comes right before +0.0 and NaNs
// after the infinities, so no input can unsettle the sort.
inline uint32_t orderedBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Stable least-significant-digit radix sort of n records by value, through scratch (n records), in
// three passes of 11, 11 and 10 bits; a pass whose digit is the same in every record is skipped.
// Records of equal value keep their order, where the quicksort leaves them in partition order:
// nothing reads that order, split search looks only at where the value changes.
void radixSort(ListRecord* items, ListRecord* scratch, int32_t n, VEKTreeWorkPoll& poll) {
  constexpr int passes = 3;
  constexpr int shifts[passes] = {0, 11, 22};
  constexpr uint32_t digits = 2048;
  constexpr int32_t stride = 1 << 14;
  std::vector<uint32_t> counts(passes * digits, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (i % stride == 0 && !poll.add(stride))
      return;
    const uint32_t key = orderedBits(items[i].value);
    for (int p = 0; p < passes; ++p)
      ++counts[p * digits + ((key >> shifts[p]) & (digits - 1))];
  }
  ListRecord* from = items;
  ListRecord* to = scratch;
  for (int p = 0; p < passes; ++p) {
    uint32_t* offsets = &counts[p * digits];
    const uint32_t first = offsets[(orderedBits(items[0].value) >> shifts[p]) & (digits - 1)];
    if (first == static_cast<uint32_t>(n))
      continue;
    uint32_t sum = 0;
    for (uint32_t d = 0; d < digits; ++d) {
      const uint32_t c = offsets[d];
      offsets[d] = sum;
      sum += c;
    }
    for (int32_t i = 0; i < n; ++i) {
      if (i % stride == 0 && !poll.add(stride))
        return;
      to[offsets[(orderedBits(from[i].value) >> shifts[p]) & (digits - 1)]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != items)
    std::memcpy(items, from, static_cast<size_t>(n) * sizeof(ListRecord));
}

} // namespace

AttributeList::AttributeList(short& status, TreeKernelState& global, int32_t capacity, int32_t attributeIndex,
                             bool onDisk)
    : VEKDTreeArray<ListRecord>(ListRecord(), 0), global(&global), attributeIndex(attributeIndex), onDisk(onDisk) {
  if (onDisk) {
    this->capacity = capacity;
    status = openNewFile(false);
    return;
  }
  items = global.allocateRecordBlock(status, capacity);
  if (status < 0)
    return;
  this->capacity = items ? capacity : 0;
}

AttributeList::~AttributeList() {
  if (onDisk) {
    removeFile();
    if (fileName)
      global->chargeMemory(-2 * int64_t(nameBytes));
    return;
  }
  global->releaseRecordBlock(capacity, items);
  items = nullptr; // the block belongs to the pool, not to the array base
}

short AttributeList::appendSlowly(const ListRecord& record) {
  if (onDisk) {
    if (reading && file) {
      std::fseek(file, long(count) * TreeKernelState::recordBytes, SEEK_SET);
      reading = false;
    }
    const short status = writeRecord(file, record);
    if (status == 0)
      ++count;
    return status;
  }
  if (count == capacity) {
    const short status = grow(defaultValue, 0);
    if (status < 0)
      return status;
  }
  items[count++] = record;
  return 0;
}

short AttributeList::grow(const ListRecord& fill, int32_t needed) {
  int64_t newCapacity = std::max<int64_t>(int64_t(capacity) * 2, minimumGrowth);
  while (newCapacity - count < needed)
    newCapacity *= 2;
  if (newCapacity > INT32_MAX)
    return global->reportMemoryExceeded();
  if (onDisk) {
    capacity = static_cast<int32_t>(newCapacity);
    return 0;
  }
  short status = 0;
  ListRecord* block = global->allocateRecordBlock(status, static_cast<int32_t>(newCapacity));
  if (status < 0)
    return status;
  std::copy(items, items + capacity, block);
  std::fill(block + capacity, block + newCapacity, fill);
  global->releaseRecordBlock(capacity, items);
  items = block;
  capacity = static_cast<int32_t>(newCapacity);
  return 0;
}

short AttributeList::sort() {
  if (count < 0) {
    VEKMsg::exception(-2, VEK_COMP_KERNEL, 8430, "");
    return -2;
  }
  if (count == 0)
    return 1;
  if (onDisk)
    return ExternalListSorter(*this).sort();
  // The second block comes from the pool and goes back to it, where the first lists of the
  // growing take it up again.
  const int64_t scratchBytes = int64_t(count) * TreeKernelState::recordBytes;
  if (count >= radixSortRecords && global->memoryInUse + scratchBytes <= global->memoryLimit) {
    short status = 0;
    ListRecord* scratch = global->allocateRecordBlock(status, count);
    if (status < 0)
      return status;
    VEKTreeWorkPoll poll;
    radixSort(items, scratch, count, poll);
    global->releaseRecordBlock(count, scratch);
    return poll.result();
  }
  VEKTreeWorkPoll poll;
  quickSort(items, 0, count - 1, poll);
  return poll.result();
}

int32_t AttributeList::truncate(int32_t n) {
  int32_t dropped;
  if (n >= 0 && n < count) {
    count -= n;
    dropped = n;
  } else {
    dropped = count;
    count = 0;
  }
  if (onDisk && file) {
    std::fseek(file, long(count) * TreeKernelState::recordBytes, SEEK_SET);
    reading = false;
  }
  return dropped;
}

ListRecord* AttributeListIterator::next(short& status) {
  status = 0;
  if (list->onDisk)
    return list->nextFromDisk(*this, status);
  if (position < end) {
    ListRecord* record = &list->items[position++];
    if (writePosition != -1)
      list->items[writePosition++] = *record;
    return record;
  }
  if (removedCount > 0) {
    end -= removedCount;
    list->count -= removedCount;
    // The slots given back are the last ones of the list's block, so that the list keeps one
    // contiguous block of its new capacity even when its capacity exceeds its count.
    list->capacity -= removedCount;
    list->kernel().releaseRecordBlock(removedCount, list->items + list->capacity);
  }
  writePosition = -1;
  removedCount = 0;
  return nullptr;
}

void AttributeListIterator::removeCurrent() {
  if (position == 0 || list->onDisk)
    return;
  writePosition = writePosition == -1 ? position - 1 : writePosition - 1;
  ++removedCount;
}

ListRecord* AttributeListIterator::current() {
  if (position >= end)
    return nullptr;
  return list->onDisk ? &list->readRecord : &list->items[position];
}

bool fillList(short& status, AttributeListIterator& source, AttributeList& target) {
  status = 0;
  target.count = 0;
  VEKTreeWorkPoll poll;
  while (target.count < target.capacity) {
    if (!poll.add(1)) {
      status = poll.result();
      return false;
    }
    const ListRecord* record = source.next(status);
    if (status < 0)
      return false;
    if (!record)
      return true;
    status = target.append(*record);
    if (status < 0)
      return false;
  }
  return source.position == source.end;
}
