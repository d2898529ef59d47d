// The candidate hash tree: interior nodes hash the item at their depth into a power-of-two array of
// children, leaves hold up to leaf-size itemsets and split when one more arrives, and an itemset that
// is exhausted at a node sits in that node's end-here list. The counting walk adds one to the support
// of every stored itemset a transaction contains, entering each node at most once per transaction
// (visit marks instead of clearing). Invariants: an interior node's count is the number of itemsets
// stored below it (not its own end-here list); memory always equals 32 + 256 (auxiliary buffer)
// + 44 per node + 4 per allocated slot + the stored itemsets' memory sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/itemset.h"
#include "kernels/assoc/itemset_list.h"

//! The itemsets whose length equals the depth of their node. One itemset is stored without an
//! array; arrays hold the smallest even number of slots not below the count.
class VEKAEndHereList {
public:
  VEKAEndHereList() = default;
  VEKAEndHereList(const VEKAEndHereList&) = delete;
  VEKAEndHereList& operator=(const VEKAEndHereList&) = delete;

  //! The itemset at i (0 <= i < count).
  VEKAItemset* at(long i) const { return count == 1 ? single : array[i]; }
  //! Appends; memory grows by the array slots made.
  void append(VEKAItemset* itemset, long& memory);
  //! Takes out the entry at i, moving the later ones down; memory shrinks by the slots freed.
  void removeAt(long i, long& memory);
  //! Forgets every itemset (not deleted) and frees the array; memory shrinks by its slots.
  void clear(long& memory);
  //! Array slots in use for count entries.
  static long slotsFor(long n) { return n < 2 ? 0 : (n + 1) & ~1L; }

private:
  union {
    VEKAItemset* single = nullptr;
    VEKAItemset** array;
  };

public:
  //! Number of itemsets.
  int32_t count = 0;
  //! 1: destroying the list deletes its itemsets.
  unsigned char owns = 1;
};

//! A node of the tree: a leaf with entry slots, or an interior node with child slots. A sparse level
//! makes its nodes by the million, each on fresh memory, so a node is kept to 48 bytes.
struct VEKAHashTreeNode {
  //! 1 leaf, 0 interior.
  unsigned char leaf = 1;
  //! 1: freeing the node deletes its entries.
  unsigned char owns = 1;
  //! Value of the tree's visit counter when a walk last entered the node.
  uint32_t visitMark = 0;
  //! Leaf: entry slots (the leaf size); interior: fanout (a power of two).
  long width = 0;
  //! Leaf: entries; interior: itemsets stored below, not counting the own end-here list.
  long count = 0;
  union {
    //! Leaf: entry slots (made at the first entry), followed in the same piece by a signature per
    //! slot.
    VEKAItemset** entries = nullptr;
    //! Interior: children (null where none).
    VEKAHashTreeNode** children;
  };
  //! The itemsets exhausted at this node.
  VEKAEndHereList endHere;

  //! Leaf with entry slots: for each entry the bits (item mod 64) of its items, made and kept with
  //! the entries; a transaction can only contain an entry whose bits it has all, which the walk
  //! tests without touching the itemset.
  uint64_t* signatures() const { return reinterpret_cast<uint64_t*>(entries + width); }
};

class VEKAHashTree {
public:
  //! An empty root leaf; the fanout is the smallest power of two not below fanoutHint (1 for hints
  //! of 1 or less).
  VEKAHashTree(long leafSize, long fanoutHint);
  //! Frees every node and, where still owned, every stored itemset.
  ~VEKAHashTree();
  VEKAHashTree(const VEKAHashTree&) = delete;
  VEKAHashTree& operator=(const VEKAHashTree&) = delete;

  //! Frees every node (and owned itemset) and starts over with an empty root leaf; leaf size,
  //! fanout, visit counter and examined count stay.
  void reset();
  //! Stores the itemset (the tree takes ownership); duplicates are not detected.
  void insert(VEKAItemset* itemset);
  //! The stored itemset equal to probe, or null.
  VEKAItemset* find(const VEKAItemset& probe) const;
  //! The stored itemset equal to item followed by probe's items, or null.
  VEKAItemset* findWithFirst(long item, const VEKAItemset& probe) const;
  //! The stored itemset equal to probe's items followed by item, or null.
  VEKAItemset* findWithLast(const VEKAItemset& probe, long item) const;
  //! The stored one-item itemset of item, or null.
  VEKAItemset* findSingle(long item) const;
  //! The stored itemset equal to the n items without the one at position skip, or null: a subset
  //! looked up without building it.
  VEKAItemset* findWithout(const long* items, long n, long skip) const;
  //! Takes the stored itemset equal to itemset out without deleting it: status 0, or -2 with message
  //! 8093 when none is stored (the tree is then unchanged).
  void remove(short& status, const VEKAItemset* itemset);
  //! Adds one to the support of every stored itemset that the transaction contains; with
  //! perCustomer, at most once per customer number (the itemsets' lastCountedId).
  void countContained(const VEKATransaction& transaction, unsigned char perCustomer);
  //! Stops every node and end-here list from deleting its itemsets when freed.
  void disown();
  //! Hands every stored itemset to f (which takes it over) in the order of forEachStored and leaves
  //! the tree as reset() does, in one walk: moving a whole tree into another otherwise walks it to
  //! copy, again to disown and a third time to free its nodes, which go with the blocks anyway.
  template <class F>
  void drain(const F& f);
  //! A new list of every stored itemset, depth first (end-here lists before entries or children);
  //! the list owns them unless the caller clears ownsItemsets.
  VEKAItemsetList* toList() const;
  //! toList followed by disown, in one walk: the list owns the itemsets, the tree keeps them.
  VEKAItemsetList* handOverList();
  //! Calls f on every stored itemset, the root's end-here list included, in the order of toList,
  //! without making a list.
  template <class F>
  void forEachStored(const F& f) const {
    forEachBelow(root, f);
  }
  //! As forEachStored for the itemsets of node and the nodes below it.
  template <class F>
  static void forEachBelow(const VEKAHashTreeNode* node, const F& f);

  //! Number of stored itemsets (end-here list of the root not included).
  long size() const { return root->count; }
  //! The root node.
  const VEKAHashTreeNode* rootNode() const { return root; }
  //! Most entries per leaf.
  long leafSize() const { return leafCapacity; }
  //! The fanout F.
  long fanout() const { return fanoutValue; }
  //! What an allocation of n bytes takes from the heap: a word of header, 16-byte granules, 32 at least.
  static long heapBytes(size_t n) {
    const long chunk = static_cast<long>((n + 8 + 15) & ~size_t{15});
    return chunk < 32 ? 32 : chunk;
  }

  //! Bytes held (see the invariant above).
  long memory = 0;
  //! Bytes the tree's own storage takes (its node blocks, pieces kept for reuse included, and the
  //! end-here arrays on the heap with the allocator's overhead), the itemsets not included, with
  //! every node counted at kCountedNodeBytes: nodes take less since, and the budgets decide as they
  //! did with the bytes that were calibrated (the figure never falls short of the storage). The
  //! memory figure above assumes 4-byte slots and 44-byte nodes; budgets that must hold in fact
  //! read this one.
  long footprint = 0;
  //! What a node counts for in the footprint.
  static constexpr size_t kCountedNodeBytes = 96;
  //! Visit counter of the counting walks; all bits set when made.
  uint32_t visit = UINT32_MAX;
  //! Running number of itemsets examined by counting walks.
  long examined = 0;

private:
  // While the whole tree goes: pieces are not kept for reuse or counted, the blocks go after.
  bool dropping = false;
  VEKAHashTreeNode* newLeaf();
  void freeNode(VEKAHashTreeNode* node, bool deleteItemsets);
  // Nodes, entry slots and child arrays come from blocks of the tree's own (huge pages once they
  // are large) and go back to lists by size for reuse; the blocks go all at once when the tree is
  // reset or deleted. A sparse level makes its nodes by the million, and taking each from the heap
  // and faulting its pages in one by one cost more than the search.
  void* take(size_t bytes, size_t counted);
  void* take(size_t bytes) { return take(bytes, bytes); }
  void give(void* piece, size_t bytes, size_t counted);
  void give(void* piece, size_t bytes) { give(piece, bytes, bytes); }
  void countTaken(size_t counted);
  void countGiven(size_t counted);
  void allocateLeafSlots(VEKAHashTreeNode* node, long slots);
  void freeLeafSlots(VEKAHashTreeNode* node);
  void dropStorage();
  //! Frees every node below and with root, and then the blocks: nothing goes back to the lists for
  //! reuse, so nothing is allocated (a destructor must not fail).
  void dropAll(VEKAHashTreeNode* root);
  VEKAHashTreeNode* childFor(VEKAHashTreeNode* node, long item);
  void insertAt(VEKAHashTreeNode* node, VEKAItemset* itemset, long depth);
  void split(VEKAHashTreeNode* node, long depth);
  void collapse(VEKAHashTreeNode* node);
  void clearMarks(VEKAHashTreeNode* node);
  void walk(VEKAHashTreeNode* node, long position);
  void countOne(VEKAItemset* candidate);
  void disownNode(VEKAHashTreeNode* node);
  template <class F>
  void drainBelow(VEKAHashTreeNode* node, const F& f);
  void restart();
  void releasePieces(VEKAHashTreeNode* node);
  template <class ItemAt, class Matches>
  VEKAItemset* findPath(long length, ItemAt itemAt, uint64_t signature, Matches matches) const;

  VEKAHashTreeNode* root = nullptr;
  long leafCapacity;
  long fanoutValue;
  // Kept (and counted) for the memory budgets calibrated with it; nothing reads it.
  VEKAItemset* auxiliary[64] = {};
  long auxiliaryCapacity = 64;
  // The transaction of the running walk.
  const VEKATransaction* walkTransaction = nullptr;
  const long* walkItems = nullptr;
  long walkLength = 0;
  unsigned char walkPerCustomer = 0;
  uint64_t walkSignature = 0;
  // The interior nodes on the way to the itemset being removed.
  std::vector<VEKAHashTreeNode*> removalPath;
  VEKACandidateArena storage;
  // Free pieces by size in 8-byte steps, each list linked through the pieces' first word.
  std::vector<void*> freePieces;
  // The footprint's side: the blocks as pieces of the counted sizes would fill them, and the number
  // of counted pieces kept for reuse by size in 8-byte steps.
  VEKAArenaFigure figure;
  std::vector<long> countedFree;
};

template <class F>
void VEKAHashTree::forEachBelow(const VEKAHashTreeNode* node, const F& f) {
  for (long i = 0; i < node->endHere.count; ++i)
    f(node->endHere.at(i));
  if (node->leaf) {
    for (long i = 0; node->entries != nullptr && i < node->count; ++i)
      f(node->entries[i]);
    return;
  }
  for (long i = 0; i < node->width; ++i)
    if (node->children[i] != nullptr)
      forEachBelow(node->children[i], f);
}

template <class F>
void VEKAHashTree::drainBelow(VEKAHashTreeNode* node, const F& f) {
  for (long i = 0; i < node->endHere.count; ++i)
    f(node->endHere.at(i));
  if (node->leaf) {
    for (long i = 0; node->entries != nullptr && i < node->count; ++i)
      f(node->entries[i]);
  } else {
    for (long i = 0; i < node->width; ++i)
      if (node->children[i] != nullptr)
        drainBelow(node->children[i], f);
  }
  releasePieces(node);
}

template <class F>
void VEKAHashTree::drain(const F& f) {
  drainBelow(root, f);
  restart();
}

//! Walks a snapshot of a tree taken when it is made: later insertions and removals (also of the
//! itemset just returned) do not change what it returns.
class VEKAHashTreeIterator {
public:
  explicit VEKAHashTreeIterator(const VEKAHashTree& tree);
  //! Deletes the snapshot, never the itemsets.
  ~VEKAHashTreeIterator() { delete snapshot; }
  VEKAHashTreeIterator(const VEKAHashTreeIterator&) = delete;
  VEKAHashTreeIterator& operator=(const VEKAHashTreeIterator&) = delete;

  //! The next itemset, or null after the last.
  VEKAItemset* next();

private:
  VEKAItemsetList* snapshot;
  long position = 0;
};

template <class ItemStatistics>
void VEKAItemset::splitCountRange(const VEKArray<VEKAHashTree*>& treesByLength,
                                  const ItemStatistics& statistics, long& minCount, long& maxCount,
                                  VEKAHashTree* fallbackTree) const {
  const long n = length();
  const long transactions = statistics.transactionCount;
  minCount = transactions;
  maxCount = 0;
  // 2^(n-1) - 1 splits: beyond 62 items the count no longer fits a mask (and could never be
  // enumerated); such itemsets are left with the no-split answer.
  if (n < 2 || n > 62 || transactions <= 0)
    return;
  VEKAItemset a(n, 0), b(n, 0);
  const uint64_t splits = (uint64_t{1} << (n - 1)) - 1;
  for (uint64_t mask = 1; mask <= splits; ++mask) {
    a.clearItems();
    b.clearItems();
    for (long k = 0; k < n; ++k)
      ((mask >> k) & 1u ? a : b).addItem(item(k));
    long supports[2];
    const VEKAItemset* parts[2] = {&a, &b};
    bool known = true;
    for (int p = 0; p < 2 && known; ++p) {
      VEKAHashTree* tree = treesByLength.get(parts[p]->length());
      const VEKAItemset* found = tree != nullptr ? tree->find(*parts[p]) : nullptr;
      if (found == nullptr && fallbackTree != nullptr)
        found = fallbackTree->find(*parts[p]);
      known = found != nullptr;
      if (known)
        supports[p] = found->supportCount;
    }
    if (!known)
      continue;
    const long c = supports[0] * supports[1] / transactions;
    if (c < minCount)
      minCount = c;
    if (c > maxCount)
      maxCount = c;
  }
}
