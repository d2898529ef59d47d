// The candidate generator of the level-wise passes: it joins the itemsets of one length into the
// candidates of the next and drops those with a missing subset. It is resumable: the pass loop fills
// a candidate tree until memory is short, counts it, empties it and asks for more, and each call of
// next() continues after the pair handed out last. With an item mask (constrained runs, whose levels
// only hold itemsets with a selected item) two more joins find the candidates the prefix join misses,
// and the tree being filled is consulted to skip what an earlier join already produced.
#pragma once

#include <memory>
#include <vector>

#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/itemset_index.h"
#include "kernels/assoc/kernel_utils.h"
#include "kernels/assoc/pass_statistics.h"

struct VEKAStatusReporter;
class VEKACandidateArena;
class VEKAProjectedLevel;

class VEKACandidateGenerator {
public:
  //! Joins the itemsets of listTree (all of one length m; none gives no candidate) into candidates of length
  //! m + 1 whose subsets are looked up in checkTree. With itemMask, only subsets holding a masked
  //! item are required, the suffix joins run first and pairs already in filledTree are skipped.
  //! Sets the reporter's last progress to 0 and its span (1.0; with a mask 0.3333 for m = 2, else
  //! 0.5). The trees must outlive the generator and stay unchanged, except filledTree. With the
  //! size of the item table (items 0 .. itemTableSize - 1), a plain join of one tree with itself
  //! checks its candidates base by base rather than each subset of each candidate on its own: the
  //! same candidates, in the same order, with the same pruned figure.
  VEKACandidateGenerator(const VEKAHashTree& listTree, const VEKAHashTree& checkTree,
                         VEKAPassStatistics& statistics, VEKAStatusReporter& reporter,
                         const VEKAItemBitmap* itemMask = nullptr,
                         const VEKAHashTree* filledTree = nullptr, unsigned char selfJoin = 0,
                         long itemTableSize = 0);
  //! Deletes the views and the scratch, never the itemsets.
  virtual ~VEKACandidateGenerator();
  VEKACandidateGenerator(const VEKACandidateGenerator&) = delete;
  VEKACandidateGenerator& operator=(const VEKACandidateGenerator&) = delete;

  //! The next candidate as base itemset plus one item; false once every join is exhausted.
  virtual bool next(const VEKAItemset*& base, long& item, VEKAStatusReporter& reporter);
  //! 68 + the memory of both views and of the scratch.
  long memorySize() const;

private:
  // The phases: 0 joins itemsets that differ only in their first item, 1 (m = 2) chains (e, f)
  // with (f, j), 2 is the join on the first m - 1 items; without a mask only phase 2 runs.
  bool nextSuffixJoin(const VEKAItemset*& base, long& item);
  bool nextChainJoin(const VEKAItemset*& base, long& item);
  bool nextPrefixJoin(const VEKAItemset*& base, long& item);
  // Moves outer and inner to the next pair of entries of one group of list (inner after outer, or
  // from the group's start with the self-join flag); groups are runs of entries agreeing at
  // positions [from, to). False once the list is exhausted.
  bool nextPair(const VEKAItemsetList& list, long from, long to, long& groupStart, long& groupEnd);
  // True when the candidate in work lacks a required subset: the subsets without position p, for p
  // from first to last in steps of step (both included), are looked up in this order.
  bool pruned(long first, long last, long step);
  // True when the subset of work without position skip is required and missing from the check tree.
  bool missing(long skip);
  // Whether the candidates of base p, at outer, are known from the level joined base by base (made
  // when outer changes); false when the level is not joined so, or p is not its itemset at outer
  // (the candidates are then checked one by one from here on).
  bool baseJoined(const VEKAItemset& p);
  // Whether last is one of the joined base's candidates (asked in ascending order per base).
  bool joinedHolds(long last);
  // The index of the check tree, made when first needed.
  void buildIndex();
  // Counts a candidate rejected by a subset check.
  void countPruned();
  // The end of the group of list that starts at start: entries agreeing with it at positions
  // [from, to).
  static long findGroupEnd(const VEKAItemsetList& list, long start, long from, long to);

  const VEKAHashTree& checkTree;
  VEKAPassStatistics& statistics;
  const VEKAItemBitmap* itemMask;
  const VEKAHashTree* filledTree;
  unsigned char selfJoin;
  std::unique_ptr<VEKAItemsetList> prefixList;
  std::unique_ptr<VEKAItemsetList> suffixList;
  std::unique_ptr<VEKAItemset> scratch;
  long joinLength;
  long prefixGroupStart = 0, prefixGroupEnd = 0;
  long suffixGroupStart = 0, suffixGroupEnd = 0;
  long outer = 0;
  long inner;
  long phase = 0;
  // Phase 1: where the search of the suffix list for the next run starts.
  long suffixSearch = 0;
  // The items of the candidate being checked (m + 1).
  std::vector<long> work;
  // The check tree's itemsets for the subset checks (null: the tree is searched instead), and the
  // candidate's items as the index takes them with their keys, made at the candidate's first check.
  std::unique_ptr<VEKAItemsetIndex> index;
  std::vector<uint32_t> indexItems;
  VEKAItemsetIndex::Keys keys;
  bool keyed = false;
  bool indexable = false;
  // The level joined base by base (null: each candidate's subsets are looked up), the base whose
  // candidates baseCandidates holds (-1: none) and how far they were read.
  std::unique_ptr<VEKAProjectedLevel> joinedLevel;
  long joinedBase = -1;
  std::vector<int32_t> baseCandidates;
  size_t baseCursor = 0;
  bool indexBuilt = false;
};

//! Inserts candidates of generator into tree until the generator is exhausted (false) or an
//! insertion leaves free bytes minus the tree's memory at 8192 or less (true: memory full). The
//! tree's memory is here the larger of its memory figure and what it and the candidates made in this
//! call really take (the tree's footprint, the arena's growth or the candidates' heap pieces), so
//! that a batch never exceeds free bytes in fact. With an arena the candidates are made there, else
//! each on the heap.
bool vekAFillCandidates(VEKACandidateGenerator& generator, VEKAHashTree& tree, long freeBytes,
                        VEKAStatusReporter& reporter, VEKACandidateArena* arena = nullptr);
