// The growable array: reads outside the items give the default, the capacity doubles from at least
// 2, setAt/insertAt/remove keep the slots beyond count at the default, copies, find and append; the
// same for arrays large enough to live in large blocks.
#include "common/array.h"
#include "common/string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The items of an array of longs as a vector, for comparing whole contents at once.
std::vector<long> itemsOf(const VEKArray<long>& a) {
  std::vector<long> items;
  for (long i = 0; i < a.count; ++i)
    items.push_back(a.get(i));
  return items;
}

// Every slot from count to capacity - 1 holds the default (the invariant new slots rely on).
template <class T>
void expectDefaultsBeyondCount(const VEKArray<T>& a) {
  for (long i = a.count; i < a.capacity; ++i)
    EXPECT_EQ(a.items[i], a.defaultValue) << "slot " << i;
}

VEKArray<long> arrayOf(std::initializer_list<long> items, long defaultItem = 0, long capacity = 2) {
  VEKArray<long> a(defaultItem, capacity);
  for (long v : items)
    a.add(v);
  return a;
}

TEST(ArrayConstruction, CapacityIsAtLeastTwoAndEverySlotHoldsTheDefault) {
  struct Case {
    long requested;
    long capacity;
  } cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {5, 5}};
  for (const Case& c : cases) {
    VEKArray<double> a(-1.5, c.requested);
    EXPECT_EQ(a.count, 0) << c.requested;
    EXPECT_EQ(a.capacity, c.capacity) << c.requested;
    expectDefaultsBeyondCount(a);
  }
}

TEST(ArrayRead, OutsideTheItemsGivesTheDefault) {
  VEKArray<double> empty(0.0, 0);
  EXPECT_EQ(empty.get(5), 0.0);

  VEKArray<long> a = arrayOf({10, 20}, -7);
  for (long i : {-1L, 2L, 3L, 1000L})
    EXPECT_EQ(a.get(i), -7) << i;
  EXPECT_EQ(a.get(1), 20);
  EXPECT_EQ(*a.at(0), 10);
  EXPECT_EQ(a.at(2), &a.defaultValue);
  EXPECT_EQ(a.at(-1), &a.defaultValue);
}

TEST(ArraySetAt, ReplacesOrExtendsAndIgnoresNegativeIndexes) {
  VEKArray<long> a(0, 4);
  a.add(1);
  a.add(2);
  a.add(3);
  ASSERT_EQ(a.capacity, 4);

  EXPECT_EQ(a.setAt(1, 22), 2); // replacing gives the previous item
  EXPECT_EQ(a.setAt(10, 99), 0); // beyond: the default
  EXPECT_EQ(a.capacity, 16);     // 4 doubled until it holds 11
  EXPECT_EQ(a.count, 11);
  EXPECT_EQ(itemsOf(a), (std::vector<long>{1, 22, 3, 0, 0, 0, 0, 0, 0, 0, 99}));
  expectDefaultsBeyondCount(a);

  EXPECT_EQ(a.setAt(-1, 5), 0);
  EXPECT_EQ(a.count, 11);
  EXPECT_EQ(a.setAt(11, 7), 0); // exactly at count appends
  EXPECT_EQ(a.count, 12);
}

TEST(ArrayInsertAt, ArgumentsAreIndexThenItem) {
  struct Case {
    std::vector<long> before;
    long index;
    long item;
    std::vector<long> after;
  } cases[] = {
      {{1, 2, 3}, 1, 9, {1, 9, 2, 3}},
      {{1, 2, 3}, 0, 9, {9, 1, 2, 3}},
      {{1, 2, 3}, 3, 9, {1, 2, 3, 9}},
      {{1, 2, 3}, 5, 9, {1, 2, 3, 0, 0, 9}}, // the slots between keep the default
      {{1, 2, 3}, -1, 9, {1, 2, 3}},
      {{}, 0, 9, {9}},
  };
  for (const Case& c : cases) {
    VEKArray<long> a(0, 2);
    for (long v : c.before)
      a.add(v);
    a.insertAt(c.index, c.item);
    EXPECT_EQ(itemsOf(a), c.after) << "insert at " << c.index;
    expectDefaultsBeyondCount(a);
  }
}

TEST(ArrayInsertAt, PointerItemsGoWhereTheIndexSays) {
  int x = 0, y = 0, z = 0;
  VEKArray<int*> a(nullptr, 0);
  a.add(&x);
  a.add(&z);
  a.insertAt(1, &y);
  ASSERT_EQ(a.count, 3);
  EXPECT_EQ(a.get(0), &x);
  EXPECT_EQ(a.get(1), &y);
  EXPECT_EQ(a.get(2), &z);
}

TEST(ArrayGrowth, CapacityDoublesFromItsPresentValue) {
  VEKArray<long> a(0, 3);
  std::vector<long> capacities;
  for (long i = 0; i < 13; ++i) {
    a.add(i);
    capacities.push_back(a.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<long>{3, 3, 3, 6, 6, 6, 12, 12, 12, 12, 12, 12, 24}));
  a.extend(20); // room for count + 20 = 33
  EXPECT_EQ(a.capacity, 48);
  EXPECT_EQ(a.count, 13);
  a.extend(-4);
  EXPECT_EQ(a.capacity, 48);
  expectDefaultsBeyondCount(a);
}

// Pointer lists drop null entries that end up last when their last entry is removed; arrays of
// values (counts, reals) keep their default-valued items, which are data.
TEST(ArrayRemove, TrailingDefaultsAreDroppedOnlyFromPointerLists) {
  int a = 1, b = 2;
  struct Case {
    long index;
    std::vector<int*> after;
  } pointerCases[] = {
      {3, {&a}},                    // the last entry: the nulls before it go as well
      {0, {nullptr, nullptr, &b}},  // not the last: only that entry goes
      {4, {&a, nullptr, nullptr, &b}},
      {-1, {&a, nullptr, nullptr, &b}},
  };
  for (const Case& c : pointerCases) {
    VEKArray<int*> list(nullptr, 2);
    for (int* p : {&a, static_cast<int*>(nullptr), static_cast<int*>(nullptr), &b})
      list.add(p);
    list.remove(c.index);
    std::vector<int*> items(list.items, list.items + list.count);
    EXPECT_EQ(items, c.after) << "remove " << c.index;
    expectDefaultsBeyondCount(list);
  }

  struct ValueCase {
    long index;
    long removed;
    std::vector<long> after;
  } valueCases[] = {
      {3, 7, {5, 0, 0}}, // counts keep their zeros
      {0, 5, {0, 0, 7}},
      {1, 0, {5, 0, 7}},
      {9, 0, {5, 0, 0, 7}},
  };
  for (const ValueCase& c : valueCases) {
    VEKArray<long> counts = arrayOf({5, 0, 0, 7});
    EXPECT_EQ(counts.remove(c.index), c.removed) << "remove " << c.index;
    EXPECT_EQ(itemsOf(counts), c.after) << "remove " << c.index;
    expectDefaultsBeyondCount(counts);
  }
}

TEST(ArrayCopy, CapacityIsTheCountAndItemsAreIndependent) {
  VEKArray<long> source = arrayOf({4, 5, 6}, -1, 16);
  VEKArray<long> copy(source);
  EXPECT_EQ(copy.count, 3);
  EXPECT_EQ(copy.capacity, 3);
  EXPECT_EQ(copy.defaultValue, -1);
  EXPECT_EQ(itemsOf(copy), itemsOf(source));
  copy.setAt(0, 40);
  copy.add(7); // grows the copy from 3 to 6
  EXPECT_EQ(copy.capacity, 6);
  EXPECT_EQ(source.get(0), 4);
  EXPECT_EQ(source.count, 3);
  expectDefaultsBeyondCount(copy);

  VEKArray<long> empty(9, 8);
  VEKArray<long> emptyCopy(empty);
  EXPECT_EQ(emptyCopy.capacity, 2);
  EXPECT_EQ(emptyCopy.get(0), 9);

  VEKArray<long> assigned(0, 2);
  assigned = source;
  EXPECT_EQ(itemsOf(assigned), itemsOf(source));
  assigned = assigned;
  EXPECT_EQ(itemsOf(assigned), itemsOf(source));
}

TEST(ArrayCopy, StringItemsShareTheirText) {
  VEKArray<VEKString> names(VEKString("?"), 2);
  names.add(VEKString("alpha"));
  names.add(VEKString("beta"));
  VEKArray<VEKString> copy(names);
  EXPECT_EQ(copy.get(1).c_str(), names.get(1).c_str()); // the same text, not a copy of it
  EXPECT_STREQ(copy.get(7).c_str(), "?");
  copy.setAt(0, VEKString("gamma"));
  EXPECT_STREQ(names.get(0).c_str(), "alpha");
}

TEST(ArrayStrings, SlotsBeyondCountHoldTheDefaultString) {
  VEKArray<VEKString> a(VEKString("none"), 0);
  a.setAt(4, VEKString("e"));
  EXPECT_EQ(a.count, 5);
  for (long i : {0L, 3L, 5L, -1L})
    EXPECT_STREQ(a.get(i).c_str(), "none") << i;
  a.insertAt(0, VEKString("first"));
  EXPECT_STREQ(a.get(5).c_str(), "e");
  EXPECT_EQ(a.find(VEKString("e")), 5); // compared by their bytes
  EXPECT_EQ(a.find(VEKString("none")), 1);
  EXPECT_STREQ(a.remove(5).c_str(), "e");
  EXPECT_EQ(a.count, 5); // default-valued strings stay
}

TEST(ArrayFind, FirstEqualItemOrMinusOne) {
  VEKArray<long> a = arrayOf({3, 8, 3, 0});
  struct Case {
    long value;
    long index;
  } cases[] = {{3, 0}, {8, 1}, {0, 3}, {4, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(a.find(c.value), c.index) << c.value;
  VEKArray<long> empty(0, 2);
  EXPECT_EQ(empty.find(0), -1); // the default slots are not items
}

TEST(ArrayAppend, CopiesTheOtherItemsAfterOwnOnes) {
  VEKArray<long> a = arrayOf({1, 2});
  VEKArray<long> b = arrayOf({3, 4, 5});
  a.append(&b);
  EXPECT_EQ(itemsOf(a), (std::vector<long>{1, 2, 3, 4, 5}));
  a.append(nullptr);
  EXPECT_EQ(a.count, 5);
  a.append(&a); // itself: its items at the time of the call
  EXPECT_EQ(itemsOf(a), (std::vector<long>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
  expectDefaultsBeyondCount(a);
}

TEST(ArrayLimits, AnIndexBeyondAnyCapacityIsAnOutOfMemoryError) {
  VEKArray<long> a(0, 2);
  EXPECT_THROW(a.setAt(long(INT32_MAX) + 1, 1), VEKMemoryException);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.capacity, 2);
}

// Arrays of plain values of a megabyte or more live in large blocks; they must behave exactly as
// the small ones: the same capacities, every new slot at the default (also where the default is not
// zero bytes, so a fresh block does not hold it already), the items kept across growth.
TEST(ArrayLarge, GrowthKeepsItemsAndFillsNewSlotsWithTheDefault) {
  const long slotsOfAMegabyte = long(kVEKLeastLarge / sizeof(long));
  for (long defaultItem : {0L, -1L}) {
    VEKArray<long> a(defaultItem, 3);
    std::vector<long> capacities;
    for (long i = 0; i < 3 * slotsOfAMegabyte; ++i) {
      a.add(i * 7);
      if (capacities.empty() || capacities.back() != a.capacity)
        capacities.push_back(a.capacity);
    }
    std::vector<long> expected{3};
    while (expected.back() < 3 * slotsOfAMegabyte)
      expected.push_back(2 * expected.back());
    EXPECT_EQ(capacities, expected) << defaultItem;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.items) % kVEKLargePage, 0u) << "a large block";
    a.setAt(long(a.capacity) * 2 + 5, 1); // several doublings at once, the pages moved or extended
    long wrong = 0;
    for (long i = 0; i < 3 * slotsOfAMegabyte; ++i)
      wrong += a.items[i] != i * 7;
    EXPECT_EQ(wrong, 0) << defaultItem;
    for (long i = 3 * slotsOfAMegabyte; i < a.count - 1; ++i)
      wrong += a.items[i] != defaultItem;
    EXPECT_EQ(wrong, 0) << "the slots skipped over, default " << defaultItem;
    EXPECT_EQ(a.get(a.count - 1), 1);
    EXPECT_EQ(a.get(a.count), defaultItem);
    expectDefaultsBeyondCount(a);
    EXPECT_EQ(a.remove(a.count - 1), 1);
    EXPECT_EQ(a.items[a.count], defaultItem);
  }
}

TEST(ArrayLarge, ALargeFirstCapacityHoldsTheDefaultEverywhere) {
  const long slots = long(kVEKLeastLarge / sizeof(double)) + 3;
  for (double defaultItem : {0.0, -0.0, 2.5}) {
    VEKArray<double> a(defaultItem, slots);
    EXPECT_EQ(a.capacity, slots);
    long wrong = 0;
    for (long i = 0; i < slots; ++i)
      wrong += std::memcmp(&a.items[i], &defaultItem, sizeof(double)) != 0; // -0.0 is not 0.0's bytes
    EXPECT_EQ(wrong, 0) << defaultItem;
  }
  int target = 0;
  VEKArray<int*> pointers(nullptr, slots);
  pointers.setAt(slots - 1, &target);
  EXPECT_EQ(pointers.count, slots);
  EXPECT_EQ(pointers.get(slots - 2), nullptr);
  EXPECT_EQ(pointers.remove(slots - 1), &target);
  EXPECT_EQ(pointers.count, 0) << "the null entries before the last one go with it";
}

// A copy's block follows its own capacity (the source's count): copies and assignments between
// large and small arrays each give back the block they hold with the storage it came from.
TEST(ArrayLarge, CopiesAndAssignmentsBetweenLargeAndSmallArrays) {
  const long large = long(kVEKLeastLarge / sizeof(long)) * 2;
  VEKArray<long> big(-3, 2);
  for (long i = 0; i < large; ++i)
    big.add(i);
  VEKArray<long> small = arrayOf({1, 2, 3}, -3);

  VEKArray<long> copy(big);
  EXPECT_EQ(copy.capacity, large);
  EXPECT_EQ(itemsOf(copy), itemsOf(big));
  EXPECT_NE(copy.items, big.items);
  copy.add(99); // grows a large block whose capacity was not a doubling
  EXPECT_EQ(copy.capacity, 2 * large);
  EXPECT_EQ(copy.get(large), 99);
  EXPECT_EQ(copy.get(large + 1), -3);
  expectDefaultsBeyondCount(copy);

  VEKArray<long> assigned = arrayOf({5}, 0);
  assigned = big; // small takes a large block
  EXPECT_EQ(itemsOf(assigned), itemsOf(big));
  assigned = small; // and gives it back
  EXPECT_EQ(itemsOf(assigned), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(assigned.get(3), -3);
  copy = big; // large to large
  EXPECT_EQ(copy.count, large);
  EXPECT_EQ(copy.get(large), -3);
}

} // namespace
