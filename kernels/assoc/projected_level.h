// A plain level counted without holding its candidates. The level's itemsets are copied into one
// flat sorted array whose runs of a common (k - 1)-item prefix are found in one step, and the
// candidate generator's join (the same candidates in the same order, the same subset check and
// pruned figure) is made base by base over it: once to learn how many candidates each base has,
// which decides how the level goes, and once more while counting. A level of pairs also keeps, when
// they are small, a row of bits per run (the last items of its pairs): a base's candidates are then
// the bits its two items' rows share, found a word at a time. The counting pass keeps the
// transactions' items that some candidate holds in memory; the candidates of each base are then
// counted at once from the transactions that hold the base (found by following the level's
// itemsets as a prefix trie, each node keeping where its prefix occurs), with a counter per
// candidate instead of a walk through millions of stored candidates per transaction.
// The count can also list, per frequent candidate, the transactions that hold it (their ordinals
// in the scan): the next level, whose itemsets those are, then counts its candidates by
// intersecting two such lists each, without keeping any transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "kernels/assoc/candidate_groups.h"
#include "kernels/assoc/itemset.h"
#include "kernels/assoc/itemset_index.h"
#include "kernels/assoc/tid_lists.h"

class VEKAHashTree;

class VEKAProjectedLevel {
public:
  //! Most bytes of the bit rows a level of pairs is joined with (beyond them, its runs are scanned).
  static constexpr long kMostRowBytes = 4L << 20;

  //! Over the itemsets of level (length k >= 2), which must stay unchanged while this is used. A
  //! level of pairs whose rows of items take at most mostRowBytes is joined through them.
  VEKAProjectedLevel(const VEKAHashTree& level, long itemTableSize, long mostRowBytes = kMostRowBytes);
  VEKAProjectedLevel(const VEKAProjectedLevel&) = delete;
  VEKAProjectedLevel& operator=(const VEKAProjectedLevel&) = delete;

  //! Whether the level's itemsets are distinct, of one length of two or more, ascending and of items
  //! inside the table: what the join needs.
  bool inItemOrder() const { return ordered; }
  //! Bytes held: the level's copy and index, the join's marks and the candidate counts per base.
  long memorySize() const;

  //! The join without keeping the candidates: per base its number of candidates, the items some
  //! candidate holds and the pruned figure (joined pairs that a missing subset rules out).
  void plan();
  //! After plan: the candidates, the bases with at least one (the groups) and the pruned figure.
  long candidates() const { return plannedTotal; }
  long groups() const { return groupCount; }
  //! After plan: the level's itemsets (the bases, in item order), and the first candidate of base
  //! i in the join's order (of i = bases(), the total).
  long bases() const { return static_cast<long>(lastItems.size()); }
  long firstCandidateOf(long i) const { return static_cast<long>(begins[static_cast<size_t>(i)]); }
  long pruned() const { return prunedCount; }

  //! Bytes the kept transactions and the counting take when the transactions keep entries items
  //! (with one end mark per transaction): the ceiling the store is held to.
  long bytesFor(long entries) const;
  //! Starts keeping transactions: at most limit entries (items and end marks), room made for
  //! expected of them.
  void startStore(long expected, long limit);
  //! Keeps the transaction's items that some candidate holds, when there are enough of them to hold
  //! a candidate; past the limit nothing more is kept and overflowed turns true.
  void keep(const VEKATransaction& transaction);
  bool overflowed() const { return overflow; }
  //! Entries kept.
  long entries() const { return static_cast<long>(store.size()); }
  //! Transactions keep() was given since startStore, kept or not: the ordinals of the tid lists.
  long transactionsSeen() const { return seen; }

  //! Asks the next count for the tid lists of the frequent candidates while they take at most
  //! bytes (as VEKATidLists::bytes counts them); past that it makes none.
  void makeTidLists(long bytes);
  //! Whether given lists exactly this level's itemsets, in this level's order.
  bool matches(const VEKATidLists& given) const;
  //! count without kept transactions, from given (which matches): a candidate's support is the
  //! size of the intersection of the lists of its base and of the sibling joined to it. The same
  //! sums, frequent candidates and order as count gives; examined counts the ordinals read.
  void countVertical(long minSupport, const VEKATidLists& given);
  //! Whether the last count made the tid lists (asked for, and within their bytes).
  bool madeTidLists() const { return tidsMade; }
  //! The tid lists of the frequent candidates, in their order, taken out (empty when not made).
  VEKATidLists takeTidLists();

  //! Counts every candidate over the kept transactions: the frequent ones (at least minSupport)
  //! are kept with their counts; the sum of all counts and the examined figure (prefix occurrences
  //! followed and candidate occurrences found) are set. The kept transactions go afterwards.
  void count(long minSupport);
  //! The check that count and countVertical call at every base and node of their walk (a level of
  //! millions of candidates takes seconds): true stops the count there, short, and the level is
  //! not to be used.
  void setStopCheck(std::function<bool()> check) { stopCheck = std::move(check); }
  long candidateSupport() const { return supportSum; }
  long examined() const { return examinedCount; }

  //! The frequent candidates in the order the walk of a candidate hash tree of leafSize and fanout,
  //! filled with every candidate in the join's order, visits them: indexes for itemsOf/support.
  std::vector<long> frequentInTreeOrder(long leafSize, long fanout) const;
  //! The same for a tree filled with the candidates first .. end - 1 of the join's order alone:
  //! the frequent ones among them; empty once stopped (when given) answered true (as vekATreeOrder).
  std::vector<long> frequentInTreeOrder(long leafSize, long fanout, long first, long end,
                                        const std::function<bool()>& stopped = {}) const;
  //! The items (k + 1) of frequent candidate i into items.
  void itemsOf(long i, long* items) const;
  long support(long i) const { return frequent[static_cast<size_t>(i)].count; }
  //! Number of frequent candidates.
  long frequentCount() const { return static_cast<long>(frequent.size()); }

  //! The candidates of the level's itemset i (in item order) without counting them: the last items
  //! of its siblings after it whose joins with it have every subset in the level, ascending.
  void candidatesOf(long i, std::vector<int32_t>& out) { join(static_cast<size_t>(i), out); }
  //! Whether the level's itemset i (in item order) is the n items given.
  bool holdsAt(long i, const long* items, long n) const;

private:
  // Whether the stop check asks to stop (once it did, always).
  bool stopNow() {
    if (!stopSeen && stopCheck && stopCheck())
      stopSeen = true;
    return stopSeen;
  }
  std::function<bool()> stopCheck;
  bool stopSeen = false;
  // The candidates of base i, ascending, into out; returns the number of siblings joined.
  long join(size_t i, std::vector<int32_t>& out);
  // The itemsets [begin, end) whose first k - 1 items are those at prefix, whose key is key (as
  // VEKAItemsetIndex keys k - 1 items; unused for k = 2); false when none.
  bool runOf(const int32_t* prefix, uint64_t key, uint32_t& begin, uint32_t& end) const;
  // The sorted copy from keys of k items packed bits apiece (false: two itemsets alike).
  bool copyPacked(std::vector<uint64_t>& keys, int bits);
  // The sorted copy from the itemsets themselves (false: two alike).
  bool copySorted(std::vector<const VEKAItemset*>& list);
  // The rows of a level of pairs, when they fit mostRowBytes.
  void buildRows(const std::vector<uint32_t>& runs, long mostRowBytes);
  // A pair's candidates: the items both rows of its items hold, passed to f a word at a time
  // (word index, its bits; words without any skipped).
  template <class F>
  void forCommonOfRows(size_t i, const F& f) const;
  void descend(long depth, uint32_t low, uint32_t high, const uint32_t* at, size_t n);
  void countBase(uint32_t base, const uint32_t* at, size_t n);
  // The bases of a node counted in pairs; false (nothing done) when their counters take too much.
  bool countPairs(uint32_t low, uint32_t high, const uint32_t* at, size_t n);
  template <class Counter>
  void countPairsAs(VEKALargeVector<Counter>& counts, uint32_t low, uint32_t high, const uint32_t* at, size_t n);
  template <class Counter>
  void pairTids(Counter* square, uint32_t low, size_t m, size_t firstFrequent, const uint32_t* at, size_t n);
  void startCount(long minSupport);
  // Room in the made tid lists for more ordinals: false (and none made any more) past their bytes.
  bool roomForTids(size_t more);
  // The made lists' ordinals resized to n.
  void resizeTids(size_t n);

  long k = 0;
  const long itemTableSize;
  bool ordered = true;
  // The level sorted: k items per itemset, and the last items alone.
  std::vector<int32_t> flat;
  std::vector<int32_t> lastItems;
  // Per itemset, the begin and end of its run of a common first k - 1 items.
  std::vector<uint32_t> runBegin;
  std::vector<uint32_t> runEnd;
  // k = 2: per item its run (begin, end; equal when none); k > 2: open addressing over the runs'
  // prefixes, run begin + 1 per slot (0 empty).
  std::vector<uint32_t> itemRunBegin;
  std::vector<uint32_t> itemRunEnd;
  std::vector<uint32_t> slots;
  uint64_t slotMask = 0;
  // k = 2, when they fit: per run a row of bits, one per item of the table, set for its last items;
  // per item the row of its run (kNoRow: none) and per row the words up to its last set bit.
  static constexpr uint32_t kNoRow = UINT32_MAX;
  std::vector<uint64_t> rows;
  std::vector<uint32_t> itemRow;
  std::vector<uint32_t> rowEnd;
  size_t rowWords = 0;
  // Per item: the run begin + 1 of the run whose siblings are marked.
  std::vector<uint32_t> siblingMark;
  uint32_t markedRun = 0;
  std::vector<int32_t> common;
  std::vector<int32_t> without;
  VEKAItemsetIndex::Keys keys;

  // Per itemset, the first of its candidates in the join's order (one more entry: the total).
  std::vector<uint32_t> begins;
  long plannedTotal = 0;
  long groupCount = 0;
  long prunedCount = 0;
  // 1 for the items of some candidate.
  std::vector<unsigned char> used;

  // The kept transactions: their items ascending, each followed by its end mark, -1 - its ordinal.
  VEKALargeVector<int32_t> store;
  std::vector<int32_t> scratch;
  long storeLimit = 0;
  bool overflow = false;
  long seen = 0;
  // Items of the longest transaction kept.
  size_t longest = 0;

  // Counting: per depth the positions of the children's prefixes; item -> child (-1: none) while
  // a node's positions are split; item -> slot of a base's candidate (0: none).
  std::vector<VEKALargeVector<uint32_t>> buffers;
  // The running root's transactions (as the store holds them, each from the root's item on), the
  // positions of its item in them, and the data the walk reads (the copy).
  VEKALargeVector<int32_t> rootData;
  std::vector<uint32_t> rootAt;
  const int32_t* data = nullptr;
  struct Child {
    // The itemsets of the child, and where its positions go.
    uint32_t low, high;
    uint32_t from, size, fill;
  };
  std::vector<std::vector<Child>> childLists;
  std::vector<int32_t> childOf;
  std::vector<uint32_t> candidateSlot;
  std::vector<uint32_t> counters;
  // The triangle of the pairs of one node's bases (in 32 or 16 bits), where each base's row
  // begins, and one transaction's bases.
  VEKALargeVector<uint32_t> pairCounts;
  VEKALargeVector<uint16_t> pairCounts16;
  std::vector<uint32_t> rowBase;
  std::vector<uint32_t> pairItems;
  std::vector<int32_t> kept;
  long minimum = 0;
  long supportSum = 0;
  long examinedCount = 0;

  struct Frequent {
    uint32_t base;
    uint32_t candidate;
    int32_t last;
    uint32_t count;
  };
  std::vector<Frequent> frequent;

  // The tid lists being made: the frequent candidates' ordinals in their order, each as long as
  // its count.
  bool tidsWanted = false;
  bool tidsMade = false;
  long tidBytes = 0;
  long tidTransactions = 0;
  VEKALargeVector<uint32_t> madeTids;
  // The room the lists count for the ordinals (see resizeTids).
  size_t tidRoom = 0;
  // A node's frequent cells by row (their child and next ordinal's place), and per child the
  // transaction it was last seen in.
  std::vector<uint32_t> rowFirst;
  std::vector<uint32_t> cellChild;
  std::vector<size_t> cellFill;
  std::vector<uint32_t> present;
  std::vector<unsigned char> rowHasCells;
  std::vector<uint32_t> withCells;
  // One bit per transaction: those of the base being intersected.
  std::vector<uint64_t> marks;
};
