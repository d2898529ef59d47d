// The candidates of one level held compactly for a counting pass: the join makes them as a
// frequent itemset (the base) followed by one more item, in ascending order of their items, so a
// candidate is stored as its last item in the group of its base, and its count beside it; eight
// bytes a candidate (twelve at most with the bit sets of dense groups) instead of an itemset in a
// hash tree. The bases form a prefix trie whose
// last depth is the groups. A transaction is counted by walking the bases it holds and, at each,
// the group's last items against the rest of the transaction, so a level of ten million
// candidates is counted in one pass over the data and without jumps through gigabytes.
//
// The frequent ones are then handed out in the order a walk of the candidate hash tree would have
// visited them (the order the level trees and the model keep): that order follows from the tree's
// leaf size and fanout and the number of candidates on each path, which depend on the bases only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <functional>
#include <vector>

#include "common/message.h"
#include "kernels/assoc/itemset.h"

class VEKAHashTree;

class VEKACandidateGroups {
public:
  //! Candidates of length (2 or more) over items 0 .. itemTableSize - 1.
  VEKACandidateGroups(long length, long itemTableSize);
  VEKACandidateGroups(const VEKACandidateGroups&) = delete;
  VEKACandidateGroups& operator=(const VEKACandidateGroups&) = delete;

  //! The longest candidates held.
  static constexpr long kLongest = 60;
  //! The most candidates held at once.
  static constexpr long kMostCandidates = 0x7fffffffL;

  //! Whether base (length - 1 items) followed by item can be held: items ascending inside the
  //! table, and the candidate after the last one held in item order.
  bool suits(const VEKAItemset& base, long item) const;
  //! Holds the candidate base followed by item (suits must hold); base must stay unchanged while
  //! the candidates are held.
  void add(const VEKAItemset* base, long item) {
    if (groups.empty() || groups.back().base != base)
      groups.push_back({base, static_cast<uint32_t>(last.size())});
    last.push_back(static_cast<int32_t>(item));
  }
  //! Room for the candidates a batch of at most bytes can hold, taken before the first add so that
  //! the arrays never move (pages not yet written take no memory).
  void reserveFor(long bytes);
  //! Forgets every candidate (the room stays).
  void clear();

  //! Number of candidates held.
  long size() const { return static_cast<long>(last.size()); }
  //! Bytes the candidates and their counting take: per candidate its last item, its count and at
  //! most four bytes of its group's bit set, per group its base and trie nodes, and the item maps.
  long bytes() const;
  //! What bytes() gives once candidates in groups groups are added to a new instance of length over
  //! itemTableSize items: the figure the first batch of a level is held to.
  static long bytesFor(long length, long itemTableSize, long candidates, long groups);
  //! Candidate length.
  long length() const { return candidateLength; }

  //! Makes the trie of the bases and zeroes the counts: the step before the transactions.
  void startCount();
  //! Adds one to the count of every candidate the transaction contains.
  void count(const VEKATransaction& transaction);
  //! Trie nodes and candidates the walks reached since startCount: the examined figure.
  long reached() const { return reachedCount; }
  //! The count of candidate i (0 <= i < size, in the order added).
  long support(long i) const { return counts[static_cast<size_t>(i)]; }
  //! The items of candidate i into items (length entries).
  void itemsOf(long i, long* items) const;

  //! The candidates with at least minSupport, in the order the walk of a candidate hash tree of
  //! leafSize and fanout, filled with every held candidate in the order added, visits them.
  std::vector<long> frequentInTreeOrder(long minSupport, long leafSize, long fanout,
                                        const std::function<bool()>& stopped = {}) const;

private:
  struct Group {
    const VEKAItemset* base;
    // The first candidate of the group.
    uint32_t begin;
  };
  // One depth of the base trie: node i holds item[i], its children the nodes first[i] ..
  // first[i + 1] - 1 of the next depth (at the depth of the groups: their candidates).
  struct Depth {
    std::vector<int32_t> item;
    std::vector<uint32_t> first;
  };

  // Where a group's bit set lies: words words from at in bits and wordBase, for the items lowest
  // onwards (no words: the group is searched in its last items).
  struct GroupBits {
    uint32_t at;
    uint32_t words;
    int32_t lowest;
  };

  long groupOf(long candidate) const;
  void walk(long depth, uint32_t begin, uint32_t end, long from);
  void reachGroup(uint32_t group, long from);

  const long candidateLength;
  const long itemTableSize;
  std::vector<Group> groups;
  std::vector<int32_t> last;
  std::vector<uint32_t> counts;
  std::vector<Depth> depths;
  // The groups whose items are dense enough have a bit per item from their lowest to their highest
  // and, per word, the number of items in the words before it: a transaction's items are then
  // tested in one step each instead of being searched for.
  std::vector<GroupBits> groupBits;
  std::vector<uint64_t> bits;
  std::vector<uint32_t> wordBase;
  // Item -> its root node (-1: none); item -> position + 1 in the running transaction (0: absent);
  // 1 for the items of some candidate.
  std::vector<int32_t> rootOf;
  std::vector<int32_t> positionOf;
  std::vector<unsigned char> used;
  // The running transaction's items of some candidate, ascending.
  std::vector<int32_t> items;
  long transactionLength = 0;
  long reachedCount = 0;
};

//! A stop question asked once every so many units of a long loop (when one is given), so that a loop
//! over millions of candidates sees a cancel within a millisecond or so of work: once it answered true,
//! every later call does.
class VEKAStopLook {
public:
  explicit VEKAStopLook(const std::function<bool()>& stopped) : stopped(stopped) {}
  //! Counts units of work done: true once the question, asked when enough units were done, said stop.
  bool after(uint32_t units = 1) {
    if (!said && stopped && every.due(units))
      said = stopped();
    return said;
  }

private:
  const std::function<bool()>& stopped;
  VEKStatusPoll every{uint32_t{1} << 16};
  bool said = false;
};

//! A candidate chosen for the order of the tree: its group, its place in the order added and its
//! last item.
struct VEKAGroupedCandidate {
  uint32_t group;
  uint32_t candidate;
  int32_t last;
};

//! The positions in chosen (given in the order added) in the order the walk of a candidate hash
//! tree of leafSize and fanout visits them, the tree filled with every candidate of the groups in
//! the order added: group g has the length - 1 base items at bases[g] and the candidates begins[g]
//! .. begins[g + 1] - 1 (begins has one entry more, the total). Millions of candidates take a second
//! to order: stopped, when given, is asked between pieces of the work, and once it answers true the
//! order is left empty (the run stops and drops the level).
std::vector<uint32_t> vekATreeOrder(const std::vector<VEKAGroupedCandidate>& chosen, long length,
                                    const std::vector<const int32_t*>& bases, const std::vector<uint32_t>& begins,
                                    long leafSize, long fanout, const std::function<bool()>& stopped = {});

//! The join of one level's itemsets (length k >= 2) into the candidates of the next, in the order
//! and with the subset check of the candidate generator's prefix join, made a base at a time: the
//! candidates of base p are the items above its last that follow p's first k - 1 items in the
//! level (its siblings) and also follow each set of k - 1 items of p without one of its first k - 1
//! items, so sorted runs of the level are intersected instead of every candidate's subsets being
//! looked up.
class VEKAGroupJoin {
public:
  //! Over the itemsets of level, which must stay unchanged while the join is used.
  VEKAGroupJoin(const VEKAHashTree& level, long itemTableSize);
  VEKAGroupJoin(const VEKAGroupJoin&) = delete;
  VEKAGroupJoin& operator=(const VEKAGroupJoin&) = delete;

  //! Whether the level's itemsets are distinct, of one length of two or more, ascending and of items
  //! inside the table: what the join and the groups need.
  bool inItemOrder() const { return ordered; }
  //! Bytes the join holds: the sorted list of the level and the item runs of one base.
  long memorySize() const;
  //! What memorySize gives before the first fill for a level of itemsets itemsets in item order.
  static long memorySizeOf(long itemsets);
  //! Adds the next candidates to groups until every one is made (false) or an addition leaves free
  //! bytes minus the groups' bytes at 8192 or less (true: memory full); pruned grows by the joined
  //! pairs that a missing subset rules out. Joining millions takes a second or more: stopped, when
  //! given, is asked every few bases, and once it answers true the fill ends there (true: the run
  //! stops and drops the groups).
  bool fill(VEKACandidateGroups& groups, long freeBytes, long& pruned, const std::function<bool()>& stopped = {});

private:
  // The range of lastItems of the level's itemsets that begin with the k - 1 items of prefix and end
  // above above.
  std::pair<const int32_t*, const int32_t*> lastItemsAfter(const long* prefix, long above) const;
  // Computes the candidates of the base at next into kept.
  void join(long& pruned);

  std::vector<const VEKAItemset*> list;
  // The last item of each itemset of the list.
  std::vector<int32_t> lastItems;
  long k = 0;
  bool ordered = true;
  // The next base, and the end of the run of itemsets sharing its first k - 1 items.
  size_t next = 0;
  size_t runEnd = 0;
  // The candidates of the base before next not yet added.
  std::vector<int32_t> kept;
  size_t keptAt = 0;
  std::vector<int32_t> common;
  std::vector<long> without;
};
