// VEKDTreeArray<T>, the growable array of the tree code (attribute lists, node levels, sets of
// category indexes). Slots between the number of items and the capacity hold the default value.
// Indexing is checked against the capacity only: an index at or beyond it is reported on the
// standard error stream and yields the array's default-value field. An append to a full array
// doubles the capacity, to at least 20 slots.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <new>

template <class T>
class VEKDTreeArray {
public:
  //! Smallest capacity a growth gives.
  static constexpr int32_t minimumGrowth = 20;

  //! No items; capacity slots (no buffer for 0), each holding the default.
  VEKDTreeArray(T defaultValue, int32_t capacity)
      : count(0), capacity(capacity > 0 ? capacity : 0), items(nullptr), defaultValue(defaultValue) {
    if (this->capacity > 0) {
      items = new T[this->capacity];
      std::fill(items, items + this->capacity, defaultValue);
    }
  }
  //! Frees the buffer (not what pointer items point to).
  virtual ~VEKDTreeArray() { delete[] items; }
  VEKDTreeArray(const VEKDTreeArray&) = delete;
  VEKDTreeArray& operator=(const VEKDTreeArray&) = delete;

  //! The slot at index when it is below the capacity; else reports the misuse and returns the
  //! default-value field (a negative index too, so that no misuse reaches outside the buffer).
  virtual const T& operator[](int32_t index) const {
    if (index >= 0 && index < capacity)
      return items[index];
    std::cerr << "index of array out of range\n";
    return defaultValue;
  }
  //! The same for writing.
  virtual T& operator[](int32_t index) {
    if (index >= 0 && index < capacity)
      return items[index];
    std::cerr << "index of array out of range\n";
    return defaultValue;
  }

  //! Grows until at least freeWanted slots are free: twice the capacity but at least 20, doubled
  //! again while too small; new slots hold fill. 0, or -2 when no memory could be had.
  short grow(const T& fill, int32_t freeWanted) {
    int64_t newCapacity = std::max<int64_t>(int64_t(capacity) * 2, minimumGrowth);
    while (newCapacity - count < freeWanted)
      newCapacity *= 2;
    if (newCapacity > INT32_MAX)
      return -2;
    T* grown = new (std::nothrow) T[newCapacity];
    if (!grown)
      return -2;
    std::copy(items, items + count, grown);
    std::fill(grown + count, grown + newCapacity, fill);
    delete[] items;
    items = grown;
    capacity = static_cast<int32_t>(newCapacity);
    return 0;
  }
  //! Appends an item, growing a full array first: 0, or -2 when it could not grow.
  short append(const T& item) {
    if (count >= capacity && grow(defaultValue, 0) < 0)
      return -2;
    items[count++] = item;
    return 0;
  }

  //! Number of items.
  int32_t size() const { return count; }
  //! Number of slots.
  int32_t getCapacity() const { return capacity; }
  //! The default value.
  const T& getDefault() const { return defaultValue; }

  // The fields are open to the lists built on this array, which manage count themselves.
  //! Items in use (0 to count - 1).
  int32_t count;
  //! Slots allocated.
  int32_t capacity;
  //! The slots (null when the capacity is 0).
  T* items;
  //! Fills free slots; returned for an index out of range.
  T defaultValue;
};
