// Itemset lists (holes, compaction, sorting, indexes, dense renumbering) and the rule list.
#include "kernels/assoc/itemset_list.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernels/assoc/quick_sort.h"

// Keeps a growing array of itemset pointers in which null entries count as holes, and a similar
// array of rules. For itemsets, holeCount must match the nulls among the entries, because
// compaction derives the new count from it and both sorts rely on it to decide whether to compact
// first. Renumbering ends an itemset list's life: its entries move to a new array, after which
// only calls that test for a null array still work. The rule list has no hole counter and scans
// for nulls instead.
VEKAItemsetList::VEKAItemsetList(long initialCapacity)
    : itemsets(new VEKArray<VEKAItemset*>(nullptr, initialCapacity)) {}

VEKAItemsetList::~VEKAItemsetList() {
  if (itemsets == nullptr)
    return;
  if (ownsItemsets == 1)
    for (long i = 0; i < itemsets->count; ++i)
      delete itemsets->items[i];
  delete itemsets;
}

void VEKAItemsetList::append(VEKAItemset* itemset) {
  // setAt, not add: appending a null must not drop the holes already at the end.
  itemsets->setAt(itemsets->count, itemset);
  if (itemset == nullptr)
    ++holeCount;
}

// Closes the gaps in one pass, without a second array. With A, null, B, null, C and holeCount 2, w
// stops at 1, B and C move to 1 and 2, positions 3 and 4 become null and the count drops to 3.
void VEKAItemsetList::compact() {
  if (holeCount == 0 || itemsets == nullptr)
    return;
  VEKAItemset** a = itemsets->items;
  const long n = itemsets->count;
  long w = 0;
  while (w < n && a[w] != nullptr)
    ++w;
  for (long r = w + 1; r < n; ++r)
    if (a[r] != nullptr)
      a[w++] = a[r];
  for (long r = w; r < n; ++r)
    a[r] = nullptr;
  itemsets->count = static_cast<int32_t>(n - holeCount);
  holeCount = 0;
}

void VEKAItemsetList::sort(VEKAItemsetComparator cmp) {
  if (holeCount > 0)
    compact();
  vekA::quickSortRange(itemsets->items, 0, itemsets->count - 1, cmp);
}

// A level is sorted before every join, by the hundred thousand itemsets: compared through their
// objects and item arrays, every step of the sort waited for the memory. Here the length and the
// first seven items (when they fit in 16 bits each) make a key beside the pointer, which orders as
// the comparator does; only itemsets agreeing on all of it are compared in full.
void VEKAItemsetList::sortByItems() {
  if (holeCount > 0)
    compact();
  const long n = entryCount();
  VEKAItemset** a = itemsets->items;
  struct Keyed {
    uint64_t high, low;
    VEKAItemset* itemset;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) {
    VEKAItemset* s = a[i];
    const long length = s->length();
    const long* items = s->itemData();
    // Unused parts stay 0. Length 3 with items 2, 5, 9 gives high the parts 3, 2, 5, 9 and low 0;
    // the leading length keeps this apart from a longer itemset 2, 5, 9, 0.
    uint64_t parts[8] = {static_cast<uint64_t>(length)};
    bool fits = length >= 0 && length <= 0xffff;
    for (long j = 0; j < length && j < 7 && fits; ++j) {
      fits = items[j] >= 0 && items[j] <= 0xffff;
      parts[j + 1] = static_cast<uint64_t>(items[j]);
    }
    // The array is still untouched here, so one itemset that does not fit simply sends the whole
    // list through the comparator sort.
    if (!fits) {
      vekA::quickSortRange(a, 0, n - 1, vekACompareItemsets);
      return;
    }
    keyed.push_back(Keyed{parts[0] << 48 | parts[1] << 32 | parts[2] << 16 | parts[3],
                          parts[4] << 48 | parts[5] << 32 | parts[6] << 16 | parts[7], s});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
    if (x.high != y.high)
      return x.high < y.high;
    if (x.low != y.low)
      return x.low < y.low;
    return vekACompareItemsets(x.itemset, y.itemset) < 0;
  });
  for (long i = 0; i < n; ++i)
    a[i] = keyed[static_cast<size_t>(i)].itemset;
}

// Holes use up a number too, so an index equals the entry's position until a compaction or sort
// moves it.
void VEKAItemsetList::assignIndexes() {
  for (long i = 0; i < entryCount(); ++i)
    if (VEKAItemset* s = itemsets->items[i])
      s->setIndex(i);
}

long VEKAItemsetList::memorySize() const {
  if (itemsets == nullptr)
    return 32;
  long size = 32 + 4L * itemsets->capacity;
  if (ownsItemsets == 1)
    for (long i = 0; i < itemsets->count; ++i)
      if (const VEKAItemset* s = itemsets->items[i])
        size += s->memorySize();
  return size;
}

VEKArray<VEKAItemset*>* VEKAItemsetList::renumberItems(long itemCount, VEKArray<long>*& oldToNew,
                                                       long& newItemCount) {
  const long n = entryCount();
  // itemCount is only a starting size: a larger item number grows the table, and negative ones are
  // skipped.
  std::vector<char> used(itemCount < 2 ? 2 : itemCount, 0);
  for (long i = 0; i < n; ++i)
    if (const VEKAItemset* s = itemsets->items[i])
      for (long k = 0; k < s->length(); ++k) {
        const long x = s->item(k);
        if (x < 0)
          continue;
        if (x >= static_cast<long>(used.size()))
          used.resize(x + 1, 0);
        used[x] = 1;
      }

  auto map = std::make_unique<VEKArray<long>>(-1, itemCount);
  map->count = static_cast<int32_t>(itemCount < 0 ? 0 : itemCount);
  newItemCount = 0;
  // Items 2, 5 and 7 in use become 0, 1 and 2. Ascending order means that items sorted within an
  // itemset stay sorted.
  for (long x = 0; x < static_cast<long>(used.size()); ++x)
    if (used[x])
      map->setAt(x, newItemCount++);
  // The incoming pointer must be null or a heap-allocated map, since it is deleted here.
  if (oldToNew != map.get())
    delete oldToNew;
  oldToNew = map.release();

  auto renumbered = std::make_unique<VEKArray<VEKAItemset*>>(nullptr, n);
  for (long i = 0; i < n; ++i) {
    VEKAItemset* s = itemsets->items[i];
    itemsets->items[i] = nullptr;
    renumbered->setAt(i, s);
    if (s != nullptr)
      s->renumber(*oldToNew);
  }
  // Holes at the end stay counted, so every entry keeps its position.
  renumbered->count = static_cast<int32_t>(n);
  delete itemsets;
  itemsets = nullptr;
  holeCount = 0;
  return renumbered.release();
}

// ---- rules --------------------------------------------------------------------------------------

VEKARuleList::VEKARuleList(long initialCapacity) : rules(new VEKArray<VEKARule*>(nullptr, initialCapacity)) {}

VEKARuleList::~VEKARuleList() {
  if (rules == nullptr)
    return;
  for (long i = 0; i < rules->count; ++i)
    delete rules->items[i];
  delete rules;
}

// Other rules keep their positions, so a loop can remove while walking and compact once
// afterwards.
void VEKARuleList::removeAt(long i) {
  if (rules == nullptr || i < 0 || i >= rules->count)
    return;
  delete rules->items[i];
  rules->items[i] = nullptr;
}

void VEKARuleList::compact() {
  if (rules == nullptr)
    return;
  long w = 0;
  for (long r = 0; r < rules->count; ++r)
    if (rules->items[r] != nullptr)
      rules->items[w++] = rules->items[r];
  for (long r = w; r < rules->capacity; ++r)
    rules->items[r] = nullptr;
  rules->count = static_cast<int32_t>(w);
}

VEKArray<VEKARule*>* VEKARuleList::release() {
  VEKArray<VEKARule*>* released = rules;
  // The null stops the destructor from deleting rules the caller now owns; append must not follow.
  rules = nullptr;
  return released;
}
