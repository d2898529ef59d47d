// A prefix trie over candidates of one counting pass, walked by each transaction instead of the
// candidate hash tree. The hash tree sends a transaction down every path its items hash to and then
// tests each candidate of the leaves it reaches; on sparse data most of those tests fail, and each
// step is a jump through a tree of gigabytes. The trie only follows prefixes the transaction holds,
// over items renumbered densely (items in no candidate leave the transactions, and transactions
// shorter than the shortest candidate are skipped), and stops a path as soon as too few items are
// left to complete any candidate below it. The counts are those of the hash tree walk: each
// candidate at most once per transaction and, per customer, at most once per customer number. The
// trie only points at the candidates, which stay where they are, and is dropped after the scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/assoc/itemset.h"

class VEKACandidateTrie {
public:
  //! A trie for items 0 .. itemTableSize - 1; per customer a candidate counts once per customer
  //! number (its lastCountedId).
  VEKACandidateTrie(long itemTableSize, unsigned char perCustomer);
  VEKACandidateTrie(const VEKACandidateTrie&) = delete;
  VEKACandidateTrie& operator=(const VEKACandidateTrie&) = delete;

  //! Whether the trie can count c: not empty, strictly ascending, items inside the table.
  bool suits(const VEKAItemset& c) const;
  //! Bytes the trie holds whatever its candidates: the item maps.
  long fixedBytes() const;
  //! Bytes a trie node takes.
  long nodeBytes() const;
  //! How many leading candidates of the sorted range [begin, end) a trie of at most bytes (beyond
  //! the fixed bytes) holds.
  size_t fitting(VEKAItemset* const* begin, VEKAItemset* const* end, long bytes) const;
  //! Sorts candidates by their items, the order build needs.
  void sort(std::vector<VEKAItemset*>& candidates) const;
  //! Bytes sort takes per candidate beyond the list.
  static long sortBytes();
  //! Makes the trie of the candidates [begin, end) (sorted, every one suited, left in place until
  //! finish), dropping the previous one.
  void build(VEKAItemset* const* begin, VEKAItemset* const* end);
  //! Counts the candidates of the trie the transaction (items ascending) contains.
  void count(const VEKATransaction& transaction);
  //! Adds the counts (per customer also the last customer numbers) to the candidates.
  void finish();
  //! The trie nodes the walks reached since the trie was built: its figure of examined itemsets.
  long reachedNodes() const { return reached; }

private:
  // One depth of the trie: node i holds the dense item item[i]; its children are the nodes
  // first[i] .. first[i + 1] - 1 of the next depth, ascending by item (twice the same item for a
  // candidate stored twice); need[i] is the fewest items a transaction must still hold after this
  // one to complete a candidate through it (0: a candidate ends here; capped at 255, which only
  // weakens the cut). The counts and last customer numbers of the candidates ending at a node stay
  // with the node during the scan, next to the walk, and reach the candidates once at its end.
  struct Depth {
    std::vector<int32_t> item;
    std::vector<uint32_t> first;
    std::vector<uint8_t> need;
    std::vector<uint32_t> counts;
    std::vector<long> lastCustomer;
  };

  void walk(long depth, uint32_t begin, uint32_t end, long from);
  void reach(long depth, uint32_t node, long position);

  unsigned char perCustomer;
  // Bits of an item in a sort key: enough for every item number + 1, so that a shorter itemset
  // (zero bits after its items) sorts before the longer ones it begins.
  int keyBits;
  std::vector<Depth> depths;
  // The candidates of the trie and the node (at the depth of its length) each ends at.
  VEKAItemset* const* first = nullptr;
  std::vector<uint32_t> endNode;
  // Item number -> dense item (-1: in no candidate); dense item -> its first root node (-1: none).
  std::vector<int32_t> denseOf;
  std::vector<int32_t> rootOf;
  // The running transaction: its dense items, and per dense item its position + 1 (0: absent).
  std::vector<int32_t> items;
  std::vector<int32_t> positionOf;
  long length = 0;
  long shortest = 0;
  long customer = 0;
  long reached = 0;
};
