// The value types every pass of the association kernel works on: the itemset (ascending, duplicate
// free item numbers with a support count), the transaction (an itemset with a per-item mark buffer
// for containment tests in O(candidate length)) and the frequent itemset with its four measures.
// Items are the numbers of the item hash; an itemset never holds names. Memory sizes are the
// kernel's own estimates (4-byte slots), which its memory budgets are calibrated to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/array.h"
#include "kernels/assoc/kernel_utils.h"
#include "results/association_result.h"

class VEKAHashTree;
class VEKAItemsetStore;

//! Selects the constructors that take another itemset's items over instead of copying them.
struct VEKATakeItems {};

class VEKAItemset : public VEKDAssocItemset {
public:
  //! No items, room for max(capacity, 2); the given support.
  VEKAItemset(long capacity, long support);
  //! A copy of the count items (room for max(count, 2)); the given support.
  VEKAItemset(long count, const long* itemValues, long support);
  //! A copy of the items (room for exactly their count, at least 2), support and last counted id.
  VEKAItemset(const VEKAItemset& other);
  //! The prefix's items followed by item (not sorted); support 0.
  VEKAItemset(const VEKAItemset& prefix, long item);
  VEKAItemset& operator=(const VEKAItemset&) = delete;
  ~VEKAItemset() override = default;

  // ---- virtual operations, in the order the kernel's subclasses override them ----------------
  //! Makes room for n items when n exceeds the count (capacity max(n, 2)) in a new heap array of the
  //! itemset's own; the items stay.
  virtual void reserve(long n);
  //! Same length and the same item at every position.
  virtual bool equals(const VEKAItemset& other) const;
  //! Every item of candidate occurs here (both ascending; an empty candidate is contained).
  virtual bool contains(const VEKAItemset& candidate) const;
  //! Sorts ascending and removes duplicates.
  virtual void sortItems();
  //! The first measure of a frequent itemset; 0.0 here.
  virtual double firstMeasure() const { return 0.0; }
  //! The second measure (a negative value marks an itemset out of rule generation); 0.0 here.
  virtual double secondMeasure() const { return 0.0; }
  //! Estimated bytes held: 32 + 4 per item slot.
  virtual long memorySize() const;
  //! Position in the final itemset list; -1 here.
  virtual long getIndex() const { return -1; }
  //! Stores the position in the final itemset list; nothing here.
  virtual void setIndex(long) {}

  //! Number of items.
  long length() const { return items->count; }
  //! The item at position i; 0 (the array's default) outside the items.
  long item(long i) const { return items->get(i); }
  //! The item storage (length() entries, ascending once sorted).
  const long* itemData() const { return items->items; }
  //! Appends an item at the end, growing the item array as needed (no sorting).
  void addItem(long value) { items->add(value); }
  //! Forgets every item (the room stays).
  void clearItems() { items->count = 0; }

  //! The pieces of sortItems: sort a range (inclusive), insertion-sort a range, swap two items,
  //! and drop neighbours equal to their predecessor.
  void sortRange(long lo, long hi);
  void insertionSortRange(long lo, long hi);
  void swapItems(long i, long j);
  void removeDuplicates();

  //! Rewrites every item x as oldToNew.get(x), in place where the item array is the itemset's own
  //! (its default and free slots then -1), else into a new array of the itemset's own with default -1.
  void renumber(const VEKArray<long>& oldToNew);

  //! True when this itemset is item followed by other's items.
  bool equalsPrepended(long item, const VEKAItemset& other) const;
  //! True when this itemset is other's items followed by item.
  bool equalsAppended(const VEKAItemset& other, long item) const;
  //! True when the bit of some item is set in mask; items outside the mask count as clear.
  bool anyItemInMask(const VEKAItemBitmap& mask) const;

  //! Product over the items of (transactions with the item) / (transactions), from first-pass item
  //! statistics that offer itemCounts (indexed by item number, itemTableSize entries) and
  //! transactionCount; 1.0 for an empty itemset. Items beyond the table count 0.
  template <class ItemStatistics>
  double expectedFrequency(const ItemStatistics& statistics) const;
  //! Over every split of the items into two non-empty parts A and B (each split once), the least and
  //! greatest support(A) x support(B) / N, N the transactions of the statistics. Supports come from
  //! the tree of the part's length in treesByLength (index = length), else from fallbackTree; a split
  //! with a part found in neither is left out. Fewer than 2 items: N and 0. Defined in hash_tree.h.
  template <class ItemStatistics>
  void splitCountRange(const VEKArray<VEKAHashTree*>& treesByLength, const ItemStatistics& statistics,
                       long& minCount, long& maxCount, VEKAHashTree* fallbackTree) const;

  //! In a candidate: the customer number of the last transaction that counted it; in a
  //! transaction: its customer number.
  long lastCountedId = 0;

protected:
  //! from's items (taken over when they fill the room of a copy and from owns them, from then
  //! holding none) and support.
  VEKAItemset(VEKAItemset& from, VEKATakeItems);
  //! Over itemArray, which the subclass keeps and frees as it sees fit; support 0.
  VEKAItemset(VEKArray<long>* itemArray, VEKATakeItems) { items = itemArray; }
  //! Whether the item array is this itemset's own heap array, one that another itemset may take.
  virtual bool ownsItemArray() const { return true; }
  //! Whether renumber may rewrite the item array in place: it is the itemset's own, on the heap or
  //! not.
  virtual bool rewritesItemsInPlace() const { return ownsItemArray(); }
  //! An empty item array of room max(capacity, 2) and default 0.
  static VEKArray<long>* newItemArray(long capacity);
};

//! One transaction of the input: items plus a byte per item number that is 1 while the item belongs
//! to the current transaction. Only the bytes of the transaction's own items are ever written.
class VEKATransaction : public VEKAItemset {
public:
  //! Room for capacity items, no mark buffer, marks not valid, time 0.
  explicit VEKATransaction(long capacity);
  ~VEKATransaction() override;

  //! Mark test while the marks are valid (the bytes of the candidate's items, last to first),
  //! else the merge test.
  bool contains(const VEKAItemset& candidate) const final {
    if (!marksValid)
      return VEKAItemset::contains(candidate);
    const long* want = candidate.itemData();
    for (long k = candidate.length() - 1; k >= 0; --k)
      if (want[k] < 0 || want[k] >= marksLength || !marks[want[k]])
        return false;
    return true;
  }
  //! That of an itemset + the mark buffer + 16.
  long memorySize() const override;

  //! Grows the mark buffer to n bytes (new bytes 0) when it is shorter.
  void reserveMarks(long n);
  //! Marks the items and makes the marks valid. When an item lies beyond the buffer (an item that
  //! appeared after the buffer was sized) nothing is marked and the merge test stays in use.
  void setMarks();
  //! Clears the bytes of the items and makes the marks invalid.
  void clearMarks();

  //! Time of the transaction (date column or running number); 0 when made.
  long time = 0;
  //! One byte per item number.
  unsigned char* marks = nullptr;
  //! Length of the mark buffer in bytes.
  long marksLength = 0;
  //! 1 between setMarks and clearMarks.
  unsigned char marksValid = 0;
};

//! A frequent itemset with the measures of the final result.
class VEKALargeItemset : public VEKAItemset {
public:
  //! A copy of itemset with the four measures in field order; levelSum 0.
  VEKALargeItemset(const VEKAItemset& itemset, double supportDifference, double supportRatio,
                   double supportLowerBound, double supportUpperBound);
  //! As the itemset constructor of the same arguments, every measure 0.0.
  VEKALargeItemset(long count, const long* itemValues, long support);
  //! As the constructor above given from's items and support, the items taken over from from when
  //! they sit in exactly the room that one would make (from is then left without items and may only
  //! be deleted), else copied.
  VEKALargeItemset(VEKAItemset& from, VEKATakeItems);
  //! As new VEKALargeItemset(count, itemValues, support), with the same room and memory size, in
  //! one piece instead of three heap blocks: the itemset, its item array and the array's slots, the
  //! piece taken from store (which it then holds until deleted) or without one from the heap. A run
  //! keeps its frequent itemsets by the hundred thousand until the end, and making and freeing each
  //! as three heap blocks, on pages faulted in one by one, cost more than finding them. Deleted like
  //! any other; its item array is never taken over by another itemset and must not be replaced
  //! through setItems.
  static VEKALargeItemset* packed(long count, const long* itemValues, long support,
                                  VEKAItemsetStore* store = nullptr);
  //! The bytes a packed itemset of count items takes from a store.
  static size_t packedStoreBytes(long count);
  ~VEKALargeItemset() override;
  //! Itemsets made by new come from the heap as any other object; the class's own delete below
  //! gives them back there.
  static void* operator new(size_t bytes);
  //! Gives an itemset's storage back where it came from: its piece to its store, else the heap.
  static void operator delete(void* object) noexcept;

  double firstMeasure() const override { return supportDifference; }
  double secondMeasure() const override { return supportRatio; }
  long memorySize() const override { return VEKAItemset::memorySize() + 40; }
  long getIndex() const override { return index; }
  void setIndex(long i) override { index = i; }

  //! (support fraction - expected fraction) x 100.
  double supportDifference = 0.0;
  //! support fraction / expected fraction, or a negative mark that keeps the itemset out of rules.
  double supportRatio = 0.0;
  //! Bounds of the confidence interval of the support fraction (0 without a confidence level).
  double supportLowerBound = 0.0;
  double supportUpperBound = 0.0;
  //! Sum of the taxonomy levels of the items; 0.
  long levelSum = 0;
  //! Position in the final itemset list once assigned; -1 before.
  long index = -1;

protected:
  bool ownsItemArray() const override { return !holdsPackedItems(); }
  bool rewritesItemsInPlace() const override { return true; }

private:
  VEKALargeItemset(VEKArray<long>* array, long support);
  // The item array of a packed itemset, right behind the object in its block.
  VEKArray<long>* packedArray() {
    return reinterpret_cast<VEKArray<long>*>(reinterpret_cast<unsigned char*>(this) + sizeof(VEKALargeItemset));
  }
  bool holdsPackedItems() const { return packedItems && items == const_cast<VEKALargeItemset*>(this)->packedArray(); }

  bool packedItems = false;
  // The piece is a store's, which the word before the itemset names.
  bool inStore = false;
};

//! Length difference, else the difference at the first differing position; 0 for equal itemsets.
long vekACompareItemsets(const VEKAItemset* a, const VEKAItemset* b);
//! Length difference, else the first difference among positions 1.., else that at position 0.
long vekACompareItemsetsFromSecond(const VEKAItemset* a, const VEKAItemset* b);
//! A new itemset of every item except the one at position, sorted; support 0.
VEKAItemset* vekAItemsetWithout(const VEKAItemset& itemset, long position);

template <class ItemStatistics>
double VEKAItemset::expectedFrequency(const ItemStatistics& statistics) const {
  double product = 1.0;
  const double transactions = static_cast<double>(statistics.transactionCount);
  for (long i = 0; i < length(); ++i) {
    const long x = item(i);
    const double count =
        x >= 0 && x < statistics.itemTableSize ? static_cast<double>(statistics.itemCounts[x]) : 0.0;
    product *= count / transactions;
  }
  return product;
}

//! The n items at x as the numbers a counting structure gives them, ascending and without repeats:
//! numberOf(item) is an item's number, negative for an item the structure does not count.
template <class NumberOf> void vekACountedItems(const long* x, long n, NumberOf numberOf, std::vector<int32_t>& items) {
  items.clear();
  bool ascending = true;
  for (long i = 0; i < n; ++i) {
    const int32_t number = numberOf(x[i]);
    if (number < 0)
      continue;
    ascending = ascending && (items.empty() || items.back() < number);
    items.push_back(number);
  }
  if (!ascending) {
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
  }
}
