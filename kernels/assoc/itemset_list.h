// The lists of a pass: the itemsets of one length (candidates or frequent itemsets), with holes
// where entries were taken out, and the generated rules until they are handed to the association
// result. Both lists own their entries unless told otherwise.
#pragma once

#include "kernels/assoc/itemset.h"

//! The kernel's rule record: an association rule with its confidence difference and lift.
class VEKARule : public VEKDAssocRule {
public:
  VEKARule(long antecedent, long consequent, long itemsetIndex, long supportCount, double confidence,
           double confidenceDifference, double lift)
      : VEKDAssocRule(antecedent, consequent, itemsetIndex, supportCount, confidence),
        confidenceDifference(confidenceDifference), lift(lift) {}

  //! (confidence - consequent support fraction) x 100; -1.0 until measured.
  double confidenceDifference = -1.0;
  //! confidence / consequent support fraction; -1.0 until measured.
  double lift = -1.0;

  //! Rules come by the million and go together: they are cut from slabs of large pages instead of
  //! one heap block each (see rule_slabs.cpp).
  static void* operator new(size_t bytes);
  static void operator delete(void* rule) noexcept;
};

//! A comparator of itemsets: negative, zero or positive.
using VEKAItemsetComparator = long (*)(const VEKAItemset*, const VEKAItemset*);

class VEKAItemsetList {
public:
  //! Empty, room for max(initialCapacity, 2), owning.
  explicit VEKAItemsetList(long initialCapacity);
  //! Deletes the non-null entries when owning, then the entry array.
  virtual ~VEKAItemsetList();
  VEKAItemsetList(const VEKAItemsetList&) = delete;
  VEKAItemsetList& operator=(const VEKAItemsetList&) = delete;

  //! Adds an entry at the end; null adds a hole.
  void append(VEKAItemset* itemset);
  //! Removes the holes; live entries keep their order.
  void compact();
  //! Compacts when there are holes, then sorts every entry with cmp.
  void sort(VEKAItemsetComparator cmp);
  //! As sort(vekACompareItemsets), except that entries of equal items may stand in another order.
  void sortByItems();
  //! setIndex(i) on every non-null entry i.
  void assignIndexes();
  //! 32 + 4 per entry slot, plus the entries' sizes when owning.
  long memorySize() const;
  //! Numbers the items that occur in some itemset densely from 0 (ascending old number), rewrites
  //! every itemset with the new numbers and hands over the entry array (the list keeps none).
  //! oldToNew receives a new map (a previous one is deleted), newItemCount the numbers given.
  VEKArray<VEKAItemset*>* renumberItems(long itemCount, VEKArray<long>*& oldToNew, long& newItemCount);

  //! Entries in use.
  long entryCount() const { return itemsets != nullptr ? itemsets->count : 0; }
  //! Live entries: entries minus holes.
  long liveCount() const { return entryCount() - holeCount; }
  //! The entry at i (null for a hole or outside the entries).
  VEKAItemset* at(long i) const { return itemsets != nullptr ? itemsets->get(i) : nullptr; }

  //! Number of null entries among the entries.
  long holeCount = 0;
  //! The entries; null after renumberItems.
  VEKArray<VEKAItemset*>* itemsets;
  //! 1: the list deletes its itemsets; 0 for a view onto itemsets owned elsewhere.
  long ownsItemsets = 1;
};

class VEKARuleList {
public:
  //! Empty, room for max(initialCapacity, 2).
  explicit VEKARuleList(long initialCapacity);
  //! Deletes every rule and the array (nothing after release).
  virtual ~VEKARuleList();
  VEKARuleList(const VEKARuleList&) = delete;
  VEKARuleList& operator=(const VEKARuleList&) = delete;

  //! Appends a rule (taking ownership).
  void append(VEKARule* rule) { rules->add(rule); }
  //! Deletes the rule at i and leaves a null entry.
  void removeAt(long i);
  //! Moves the rules down over the null entries, keeping their order.
  void compact();
  //! Hands over the rule array with its rules; the list keeps none.
  VEKArray<VEKARule*>* release();

  //! The rules; null after release.
  VEKArray<VEKARule*>* rules;
};
