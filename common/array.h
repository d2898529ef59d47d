// The growable array of the system. Items 0 to count - 1 are in use; every slot from count up to
// capacity - 1 holds the default value, which is also what every read outside the items returns.
// The capacity is at least 2 and only grows, by doubling. An array owns its slot block but never what
// pointer or C-text items point to; VEKString items share their text with the copies they came from.
// The fields are public because callers read the count and may raise it up to the capacity to get
// that many default items.
// Arrays of plain values (pointers, numbers: nothing to do to copy or destroy one) whose slots come
// to a megabyte or more live in a large block (common/large_blocks.h): fresh memory is first touched
// in large pages, a growth moves the pages instead of copying them, and where the default is all
// zero bytes the new slots already hold it, so they are not written (and touched) before use.
// Which storage a block is follows from its capacity alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/large_blocks.h"
#include "common/new_handler.h"

template <class T>
class VEKArray {
public:
  //! Number of items in use (indexes 0 to count - 1); at most capacity.
  int32_t count;
  //! Number of slots allocated; at least 2.
  int32_t capacity;
  //! The slots; every slot at or beyond count holds the default value.
  T* items;
  //! Returned for reads outside the items and written into every new slot.
  T defaultValue;

  //! An empty array of max(initialCapacity, 2) slots, each holding defaultItem.
  VEKArray(T defaultItem, long initialCapacity);
  //! An empty array over blockCapacity (at least 2) slots of a block its caller owns, each set to
  //! defaultItem: storage made many at a time and freed together. Such an array is neither grown
  //! nor destroyed (both would free the block); its owner drops it with the block.
  VEKArray(T defaultItem, T* block, int32_t blockCapacity)
      : count(0), capacity(blockCapacity), items(block), defaultValue(defaultItem) {
    fillDefaults(0, capacity);
  }
  //! The source's items and default, with capacity = the source's count (at least 2).
  VEKArray(const VEKArray& other);
  //! Becomes a copy of other as the copy constructor makes it.
  VEKArray& operator=(const VEKArray& other);
  //! Frees the slot block (not what pointer items point to).
  ~VEKArray() { freeSlots(items, capacity); }

  //! Number of items in use.
  long getCount() const { return count; }
  //! The item at i, or the default value when i is outside 0 to count - 1.
  T get(long i) const { return inRange(i) ? items[i] : defaultValue; }
  //! The address of the item at i, or of the default value when i is outside the items.
  T* at(long i) { return inRange(i) ? &items[i] : &defaultValue; }
  //! Replaces item i (returning the previous one) or, for i >= count, sets it and makes count
  //! i + 1 (returning the default); a negative i changes nothing and returns the default.
  T setAt(long i, T v);
  //! Puts v at i, moving the items from i on up by one; a negative i changes nothing.
  void insertAt(long i, T v);
  //! Appends v after the last item.
  void add(T v) { insertAt(count, v); }
  //! Removes and returns item i, moving the later items down; outside the items: the default.
  T remove(long i);
  //! Makes room for n more items (capacity growth only).
  void extend(long n);
  //! Appends a copy of other's items; a null other changes nothing.
  void append(const VEKArray* other);
  //! The index of the first item equal to v, or -1 when there is none.
  long find(const T& v) const;

private:
  // Removing the last item of an array of pointers also drops the null (default) entries that are
  // then left at its end, so the count stays one past the last entry in use. Arrays of values
  // (counts, reals, texts as strings) keep their default-valued items: those are data.
  static constexpr bool dropsTrailingDefaults = std::is_pointer<T>::value;

  static constexpr bool mayBeLarge = std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value;

  bool inRange(long i) const { return i >= 0 && i < count; }
  void reserve(long needed);
  void fillDefaults(long from, long to);
  // Whether a block of this many slots is a large block.
  static bool isLarge(long slots) { return mayBeLarge && vekIsLarge(static_cast<size_t>(slots) * sizeof(T)); }
  static T* newSlots(long slots);
  static void freeSlots(T* block, long slots) noexcept;
  // Whether the default is all zero bytes, as every fresh slot of a large block is already.
  bool defaultIsZero() const;
  // Sets slots from to to - 1, never written, of a block of `to` slots to the default.
  void fillFresh(long from, long to) {
    if (!isLarge(to) || !defaultIsZero())
      fillDefaults(from, to);
  }
};

template <class T>
VEKArray<T>::VEKArray(T defaultItem, long initialCapacity)
    : count(0), capacity(2), items(nullptr), defaultValue(defaultItem) {
  if (initialCapacity > INT32_MAX)
    throw VEKMemoryException(); // no 32-bit capacity can hold it: as if memory were short
  if (initialCapacity > 2)
    capacity = static_cast<int32_t>(initialCapacity);
  items = newSlots(capacity);
  fillFresh(0, capacity);
}

template <class T>
VEKArray<T>::VEKArray(const VEKArray& other)
    : count(other.count), capacity(other.count < 2 ? 2 : other.count), items(nullptr),
      defaultValue(other.defaultValue) {
  if (count < 0)
    count = 0; // a caller may have written a negative count: no items then
  items = newSlots(capacity);
  for (int32_t i = 0; i < count; ++i)
    items[i] = other.items[i];
  fillFresh(count, capacity);
}

template <class T>
VEKArray<T>& VEKArray<T>::operator=(const VEKArray& other) {
  if (this == &other)
    return *this;
  VEKArray copy(other);
  T* block = items;
  int32_t blockCapacity = capacity;
  items = copy.items;
  capacity = copy.capacity;
  copy.items = block; // the copy frees this array's old block
  copy.capacity = blockCapacity;
  count = copy.count;
  defaultValue = copy.defaultValue;
  return *this;
}

template <class T>
void VEKArray<T>::fillDefaults(long from, long to) {
  for (long i = from; i < to; ++i)
    items[i] = defaultValue;
}

template <class T>
T* VEKArray<T>::newSlots(long slots) {
  if (isLarge(slots))
    return static_cast<T*>(vekLargeBlock(static_cast<size_t>(slots) * sizeof(T)));
  return new T[slots];
}

template <class T>
void VEKArray<T>::freeSlots(T* block, long slots) noexcept {
  if (isLarge(slots))
    vekFreeLargeBlock(block, static_cast<size_t>(slots) * sizeof(T));
  else
    delete[] block;
}

template <class T>
bool VEKArray<T>::defaultIsZero() const {
  if constexpr (mayBeLarge) {
    const unsigned char zero[sizeof(T)] = {};
    return std::memcmp(&defaultValue, zero, sizeof(T)) == 0;
  } else {
    return false;
  }
}

// The capacity doubles from its present value until it holds `needed` slots; the old slots are
// copied into the new block (a large block keeps them where they are, its pages moved if need be)
// and the new slots receive the default.
template <class T>
void VEKArray<T>::reserve(long needed) {
  if (needed <= capacity)
    return;
  if (needed > INT32_MAX)
    throw VEKMemoryException(); // an index no 32-bit count can reach: as if memory were short
  long grown = capacity;
  while (grown < needed)
    grown *= 2;
  if (grown > INT32_MAX)
    grown = INT32_MAX;
  const long old = capacity;
  if (isLarge(old)) {
    items = static_cast<T*>(vekGrowLargeBlock(items, static_cast<size_t>(old) * sizeof(T),
                                              static_cast<size_t>(grown) * sizeof(T)));
  } else {
    T* block = newSlots(grown);
    for (long i = 0; i < old; ++i)
      block[i] = items[i];
    delete[] items;
    items = block;
  }
  capacity = static_cast<int32_t>(grown);
  fillFresh(old, grown);
}

template <class T>
T VEKArray<T>::setAt(long i, T v) {
  if (i < 0)
    return defaultValue;
  if (i < count) {
    T previous = items[i];
    items[i] = v;
    return previous;
  }
  reserve(i + 1);
  items[i] = v;
  count = static_cast<int32_t>(i + 1);
  return defaultValue;
}

template <class T>
void VEKArray<T>::insertAt(long i, T v) {
  if (i < 0)
    return;
  if (i >= count) {
    reserve(i + 1);
    items[i] = v;
    count = static_cast<int32_t>(i + 1);
    return;
  }
  reserve(long(count) + 1);
  for (long k = count; k > i; --k)
    items[k] = items[k - 1];
  items[i] = v;
  ++count;
}

template <class T>
T VEKArray<T>::remove(long i) {
  if (!inRange(i))
    return defaultValue;
  T removed = items[i];
  for (long k = i; k + 1 < count; ++k)
    items[k] = items[k + 1];
  items[--count] = defaultValue;
  if constexpr (dropsTrailingDefaults) {
    if (i != count)
      return removed; // not the last item
    while (count > 0 && items[count - 1] == defaultValue)
      --count; // these slots hold the default already
  }
  return removed;
}

template <class T>
void VEKArray<T>::extend(long n) {
  if (n > 0)
    reserve(long(count) + n);
}

template <class T>
void VEKArray<T>::append(const VEKArray* other) {
  if (!other || other->count <= 0)
    return;
  long n = other->count; // read before growing: other may be this array
  reserve(long(count) + n);
  for (long k = 0; k < n; ++k)
    items[count + k] = other->items[k];
  count = static_cast<int32_t>(count + n);
}

template <class T>
long VEKArray<T>::find(const T& v) const {
  for (int32_t i = 0; i < count; ++i) {
    if (items[i] == v)
      return i;
  }
  return -1;
}
