// The candidate trie: built from candidates sorted by their items, one array set per depth, and
// walked depth first by each transaction.
#include "kernels/assoc/candidate_trie.h"

#include <algorithm>

namespace {

// A node's children tried one by one against the transaction's positions while they are at most
// this many times the items left; beyond it the items left are searched among the children.
constexpr long kChildScanRatio = 4;

bool itemsBefore(const VEKAItemset* a, const VEKAItemset* b) {
  return std::lexicographical_compare(a->itemData(), a->itemData() + a->length(), b->itemData(),
                                      b->itemData() + b->length());
}

// The depth at which b needs a node of its own after a (sorted): the items they share, one less
// for an equal candidate, which gets a last node beside a's.
long firstNewDepth(const VEKAItemset* a, const VEKAItemset* b) {
  const long n = std::min(a->length(), b->length());
  long i = 0;
  while (i < n && a->item(i) == b->item(i))
    ++i;
  return i == b->length() ? i - 1 : i;
}

} // namespace

VEKACandidateTrie::VEKACandidateTrie(long itemTableSize, unsigned char perCustomer)
    : perCustomer(perCustomer), keyBits(1), denseOf(static_cast<size_t>(std::max(itemTableSize, 0L)), -1) {
  while (keyBits < 32 && (uint64_t{1} << keyBits) <= static_cast<uint64_t>(std::max(itemTableSize, 0L)))
    ++keyBits;
}

bool VEKACandidateTrie::suits(const VEKAItemset& c) const {
  const long n = c.length();
  const long* x = c.itemData();
  if (n == 0 || x[0] < 0 || x[n - 1] >= static_cast<long>(denseOf.size()))
    return false;
  for (long i = 1; i < n; ++i)
    if (x[i - 1] >= x[i])
      return false;
  return true;
}

long VEKACandidateTrie::fixedBytes() const { return 12 * static_cast<long>(denseOf.size()); }

long VEKACandidateTrie::nodeBytes() const {
  // Item, first child, need and count (and per customer the last customer), and the end node of a
  // candidate (at most one per node).
  return static_cast<long>(sizeof(int32_t) + sizeof(uint32_t) + sizeof(uint8_t) + 2 * sizeof(uint32_t) +
                           (perCustomer ? sizeof(long) : 0));
}

size_t VEKACandidateTrie::fitting(VEKAItemset* const* begin, VEKAItemset* const* end, long bytes) const {
  long used = 0;
  for (VEKAItemset* const* c = begin; c < end; ++c) {
    const long from = c == begin ? 0 : firstNewDepth(c[-1], *c);
    used += nodeBytes() * ((*c)->length() - from);
    if (used > bytes)
      return static_cast<size_t>(c - begin);
  }
  return static_cast<size_t>(end - begin);
}

// The candidates are sorted by a key of their leading items packed into 64 bits, which compares
// without reaching into the itemsets; only equal keys (the same leading items) compare the items.
void VEKACandidateTrie::sort(std::vector<VEKAItemset*>& candidates) const {
  struct Keyed {
    uint64_t key;
    VEKAItemset* candidate;
  };
  std::vector<Keyed> keyed(candidates.size());
  const bool fits = (uint64_t{1} << keyBits) > static_cast<uint64_t>(denseOf.size());
  const long packed = fits ? 64 / keyBits : 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const VEKAItemset* c = candidates[i];
    uint64_t key = 0;
    for (long d = 0, n = std::min(c->length(), packed); d < n; ++d)
      key |= static_cast<uint64_t>(c->item(d) + 1) << (64 - keyBits * (d + 1));
    keyed[i] = {key, candidates[i]};
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : itemsBefore(a.candidate, b.candidate);
  });
  for (size_t i = 0; i < candidates.size(); ++i)
    candidates[i] = keyed[i].candidate;
}

long VEKACandidateTrie::sortBytes() { return static_cast<long>(sizeof(uint64_t) + sizeof(VEKAItemset*)); }

void VEKACandidateTrie::build(VEKAItemset* const* begin, VEKAItemset* const* end) {
  depths.clear();
  first = begin;
  endNode.assign(static_cast<size_t>(end - begin), 0);
  reached = 0;
  std::fill(denseOf.begin(), denseOf.end(), -1);
  long longest = 0;
  shortest = 0;
  for (VEKAItemset* const* c = begin; c < end; ++c) {
    longest = std::max(longest, (*c)->length());
    shortest = c == begin ? (*c)->length() : std::min(shortest, (*c)->length());
    for (long i = 0; i < (*c)->length(); ++i)
      denseOf[static_cast<size_t>((*c)->item(i))] = 0;
  }
  // Dense items in item order, so that the candidates stay sorted under them.
  int32_t dense = 0;
  for (int32_t& d : denseOf)
    if (d == 0)
      d = dense++;

  // Nodes per depth first, so that every array is made to size.
  std::vector<size_t> sizes(static_cast<size_t>(longest), 0);
  for (VEKAItemset* const* c = begin; c < end; ++c)
    for (long d = c == begin ? 0 : firstNewDepth(c[-1], *c); d < (*c)->length(); ++d)
      ++sizes[static_cast<size_t>(d)];
  depths.resize(static_cast<size_t>(longest));
  for (size_t d = 0; d < depths.size(); ++d) {
    depths[d].item.reserve(sizes[d]);
    depths[d].first.reserve(sizes[d] + 1);
    depths[d].need.reserve(sizes[d]);
    depths[d].counts.assign(sizes[d], 0);
    if (perCustomer)
      depths[d].lastCustomer.assign(sizes[d], 0);
  }
  // A node is made before its children, so the next depth's size at that moment is where they start.
  std::vector<uint32_t> path(static_cast<size_t>(longest), 0);
  for (VEKAItemset* const* c = begin; c < end; ++c) {
    const long n = (*c)->length();
    const long from = c == begin ? 0 : firstNewDepth(c[-1], *c);
    for (long d = 0; d < n; ++d) {
      Depth& level = depths[static_cast<size_t>(d)];
      const uint8_t need = static_cast<uint8_t>(std::min(n - d - 1, 255L));
      if (d < from) {
        uint8_t& have = level.need[path[static_cast<size_t>(d)]];
        have = std::min(have, need);
        continue;
      }
      path[static_cast<size_t>(d)] = static_cast<uint32_t>(level.item.size());
      level.item.push_back(denseOf[static_cast<size_t>((*c)->item(d))]);
      level.need.push_back(need);
      level.first.push_back(d + 1 < longest ? static_cast<uint32_t>(depths[static_cast<size_t>(d + 1)].item.size()) : 0);
    }
    const uint32_t last = path[static_cast<size_t>(n - 1)];
    endNode[static_cast<size_t>(c - begin)] = last;
    if (perCustomer)
      depths[static_cast<size_t>(n - 1)].lastCustomer[last] = (*c)->lastCountedId;
  }
  for (size_t d = 0; d < depths.size(); ++d)
    depths[d].first.push_back(d + 1 < depths.size() ? static_cast<uint32_t>(depths[d + 1].item.size()) : 0);
  rootOf.assign(static_cast<size_t>(dense), -1);
  if (!depths.empty()) {
    const std::vector<int32_t>& roots = depths[0].item;
    for (size_t i = roots.size(); i-- > 0;)
      rootOf[static_cast<size_t>(roots[i])] = static_cast<int32_t>(i);
  }
  positionOf.assign(static_cast<size_t>(dense), 0);
}

void VEKACandidateTrie::count(const VEKATransaction& transaction) {
  if (depths.empty())
    return;
  const long n = transaction.length();
  const long* x = transaction.itemData();
  vekACountedItems(x, n, [this](long item) {
    return item < 0 || item >= static_cast<long>(denseOf.size()) ? -1 : denseOf[static_cast<size_t>(item)];
  }, items);
  length = static_cast<long>(items.size());
  if (length < shortest)
    return;
  customer = transaction.lastCountedId;
  for (long q = 0; q < length; ++q)
    positionOf[static_cast<size_t>(items[static_cast<size_t>(q)])] = static_cast<int32_t>(q + 1);
  const std::vector<int32_t>& roots = depths[0].item;
  for (long q = 0; q + shortest <= length; ++q) {
    const int32_t want = items[static_cast<size_t>(q)];
    // Roots of one item follow each other (more than one only for a one-item candidate stored twice).
    for (int32_t root = rootOf[static_cast<size_t>(want)];
         root >= 0 && static_cast<size_t>(root) < roots.size() && roots[static_cast<size_t>(root)] == want; ++root)
      reach(0, static_cast<uint32_t>(root), q);
  }
  for (long q = 0; q < length; ++q)
    positionOf[static_cast<size_t>(items[static_cast<size_t>(q)])] = 0;
}

// The transaction holds node's item at position: count the candidate ending here, go on below.
inline void VEKACandidateTrie::reach(long depth, uint32_t node, long position) {
  Depth& level = depths[static_cast<size_t>(depth)];
  const long left = length - position - 1;
  const uint8_t need = level.need[node];
  if (need > left)
    return;
  ++reached;
  if (need == 0) {
    if (!perCustomer) {
      ++level.counts[node];
    } else if (level.lastCustomer[node] != customer) {
      level.lastCustomer[node] = customer;
      ++level.counts[node];
    }
  }
  const uint32_t begin = level.first[node];
  const uint32_t end = level.first[node + 1];
  if (begin < end && left > 0)
    walk(depth + 1, begin, end, position + 1);
}

// The children begin .. end - 1 at depth that the transaction holds from position from on.
void VEKACandidateTrie::walk(long depth, uint32_t begin, uint32_t end, long from) {
  const int32_t* item = depths[static_cast<size_t>(depth)].item.data();
  if (static_cast<long>(end - begin) <= kChildScanRatio * (length - from)) {
    for (uint32_t i = begin; i < end; ++i) {
      const long position = positionOf[static_cast<size_t>(item[i])] - 1;
      if (position >= from)
        reach(depth, i, position);
    }
    return;
  }
  const int32_t* low = item + begin;
  const int32_t* high = item + end;
  for (long q = from; q < length && low < high; ++q) {
    const int32_t want = items[static_cast<size_t>(q)];
    low = std::lower_bound(low, high, want);
    for (; low < high && *low == want; ++low)
      reach(depth, static_cast<uint32_t>(low - item), q);
  }
}

void VEKACandidateTrie::finish() {
  for (size_t j = 0; j < endNode.size(); ++j) {
    VEKAItemset* c = first[j];
    const Depth& level = depths[static_cast<size_t>(c->length() - 1)];
    c->supportCount += level.counts[endNode[j]];
    if (perCustomer)
      c->lastCountedId = level.lastCustomer[endNode[j]];
  }
}
