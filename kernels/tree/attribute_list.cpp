// Memory attribute lists: pool blocks, growth, the walk with in-place compaction, and the quicksort
// by value (median of three, insertion below 11 records).
#include "kernels/tree/attribute_list.h"

#include <algorithm>
#include <utility>

#include "common/message.h"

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
void quickSort(ListRecord* items, int32_t lo, int32_t hi) {
  while (hi - lo >= 10) {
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
      quickSort(items, lo, i - 1);
      lo = i + 1;
    } else {
      quickSort(items, i + 1, hi);
      hi = i - 1;
    }
  }
  insertionSort(items, lo, hi);
}

} // namespace

AttributeList::AttributeList(short& status, TreeKernelState& global, int32_t capacity, int32_t attributeIndex)
    : VEKDTreeArray<ListRecord>(ListRecord(), 0), global(&global), attributeIndex(attributeIndex) {
  items = global.allocateRecordBlock(status, capacity);
  if (status < 0)
    return;
  this->capacity = items ? capacity : 0;
  for (int32_t i = 0; i < this->capacity; ++i)
    items[i].recordId = i;
}

AttributeList::~AttributeList() {
  global->releaseRecordBlock(capacity, items);
  items = nullptr; // the block belongs to the pool, not to the array base
}

short AttributeList::append(const ListRecord& record) {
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
  quickSort(items, 0, count - 1);
  return 0;
}

int32_t AttributeList::truncate(int32_t n) {
  if (n >= 0 && n < count) {
    count -= n;
    return n;
  }
  const int32_t former = count;
  count = 0;
  return former;
}

ListRecord* AttributeListIterator::next(short& status) {
  status = 0;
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
  if (position == 0)
    return;
  writePosition = writePosition == -1 ? position - 1 : writePosition - 1;
  ++removedCount;
}

ListRecord* AttributeListIterator::current() { return position >= end ? nullptr : &list->items[position]; }

bool fillList(short& status, AttributeListIterator& source, AttributeList& target) {
  status = 0;
  target.count = 0;
  while (target.count < target.capacity) {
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
