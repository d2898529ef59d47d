// Compact candidates: the groups by base, the trie of the bases, the counting walk and the order of
// the candidate hash tree.
#include "kernels/assoc/candidate_groups.h"

#include <algorithm>
#include <iterator>

#include "kernels/assoc/hash_tree.h"

namespace {

// A node's children tried one by one against the transaction's positions while they are at most
// this many times the items left; beyond it the items left are searched among the children.
constexpr long kGroupScanRatio = 4;
// Bytes a candidate may take beyond its last item and count: its share of its group's bit set.
constexpr long kBitBytes = 4;
// Bytes of a word of a group's bit set with its count of the items before.
constexpr long kWordBytes = static_cast<long>(sizeof(uint64_t) + sizeof(uint32_t));

} // namespace

VEKACandidateGroups::VEKACandidateGroups(long length, long itemTableSize)
    : candidateLength(length < 2 ? 2 : length), itemTableSize(itemTableSize < 0 ? 0 : itemTableSize),
      rootOf(static_cast<size_t>(this->itemTableSize), -1), positionOf(static_cast<size_t>(this->itemTableSize), 0),
      used(static_cast<size_t>(this->itemTableSize), 0) {}

bool VEKACandidateGroups::suits(const VEKAItemset& base, long item) const {
  const long n = candidateLength - 1;
  if (item < 0 || item >= itemTableSize || base.length() != n || size() >= kMostCandidates)
    return false;
  if (!groups.empty() && groups.back().base == &base)
    return item > last.back();
  const long* x = base.itemData();
  if (x[0] < 0 || x[n - 1] >= item)
    return false;
  for (long i = 1; i < n; ++i)
    if (x[i - 1] >= x[i])
      return false;
  if (groups.empty())
    return true;
  // A new base comes after the one before in item order.
  const long* before = groups.back().base->itemData();
  return std::lexicographical_compare(before, before + n, x, x + n);
}

void VEKACandidateGroups::reserveFor(long bytes) {
  const long perCandidate = static_cast<long>(sizeof(int32_t) + sizeof(uint32_t)) + kBitBytes;
  const long n = std::min(bytes / perCandidate + 1, kMostCandidates);
  if (n > static_cast<long>(last.capacity()))
    last.reserve(static_cast<size_t>(n));
}

void VEKACandidateGroups::clear() {
  groups.clear();
  last.clear();
  counts.clear();
  for (Depth& d : depths) {
    d.item.clear();
    d.first.clear();
  }
}

namespace {

long groupBytes(long candidateLength, long itemTableSize, long candidates, long groupSlots, long groupSize,
                long bitsSize) {
  const long perCandidate = static_cast<long>(sizeof(int32_t) + sizeof(uint32_t)) + kBitBytes;
  const long perGroup = groupSize + bitsSize + (candidateLength - 1) * static_cast<long>(sizeof(int32_t) + sizeof(uint32_t));
  const long maps = itemTableSize * static_cast<long>(2 * sizeof(int32_t) + 1);
  return perCandidate * candidates + perGroup * groupSlots + maps;
}

} // namespace

long VEKACandidateGroups::bytes() const {
  return groupBytes(candidateLength, itemTableSize, size(), static_cast<long>(groups.capacity()),
                    static_cast<long>(sizeof(Group)), static_cast<long>(sizeof(GroupBits)));
}

long VEKACandidateGroups::bytesFor(long length, long itemTableSize, long candidates, long groups) {
  // The groups are appended one by one to an array that doubles when full.
  long slots = 0;
  if (groups > 0)
    for (slots = 1; slots < groups; slots *= 2) {
    }
  return groupBytes(length < 2 ? 2 : length, itemTableSize < 0 ? 0 : itemTableSize, candidates, slots,
                    static_cast<long>(sizeof(Group)), static_cast<long>(sizeof(GroupBits)));
}

long VEKACandidateGroups::groupOf(long candidate) const {
  const auto after = std::upper_bound(groups.begin(), groups.end(), static_cast<uint32_t>(candidate),
                                      [](uint32_t c, const Group& g) { return c < g.begin; });
  return static_cast<long>(after - groups.begin()) - 1;
}

void VEKACandidateGroups::itemsOf(long i, long* out) const {
  const Group& g = groups[static_cast<size_t>(groupOf(i))];
  const long n = candidateLength - 1;
  std::copy(g.base->itemData(), g.base->itemData() + n, out);
  out[n] = last[static_cast<size_t>(i)];
}

// ---- counting -----------------------------------------------------------------------------------

void VEKACandidateGroups::startCount() {
  const long n = candidateLength - 1;
  depths.resize(static_cast<size_t>(n));
  for (Depth& d : depths) {
    d.item.clear();
    d.first.clear();
  }
  std::fill(rootOf.begin(), rootOf.end(), -1);
  std::fill(used.begin(), used.end(), 0);
  for (int32_t item : last)
    used[static_cast<size_t>(item)] = 1;
  // The bases come in item order and differ: a base needs nodes from the first item where it
  // differs from the one before; its last node is its group.
  const long* before = nullptr;
  for (const Group& g : groups) {
    const long* x = g.base->itemData();
    long from = 0;
    while (before != nullptr && from < n && before[from] == x[from])
      ++from;
    for (long d = from; d < n; ++d) {
      Depth& level = depths[static_cast<size_t>(d)];
      level.item.push_back(static_cast<int32_t>(x[d]));
      level.first.push_back(d + 1 < n ? static_cast<uint32_t>(depths[static_cast<size_t>(d + 1)].item.size()) : g.begin);
      used[static_cast<size_t>(x[d])] = 1;
    }
    before = x;
  }
  for (long d = 0; d < n; ++d)
    depths[static_cast<size_t>(d)].first.push_back(
        d + 1 < n ? static_cast<uint32_t>(depths[static_cast<size_t>(d + 1)].item.size()) : static_cast<uint32_t>(last.size()));
  const std::vector<int32_t>& roots = depths[0].item;
  for (size_t i = 0; i < roots.size(); ++i)
    rootOf[static_cast<size_t>(roots[i])] = static_cast<int32_t>(i);
  counts.assign(last.size(), 0);
  reachedCount = 0;
  groupBits.assign(groups.size(), GroupBits{0, 0, 0});
  bits.clear();
  wordBase.clear();
  for (size_t g = 0; g < groups.size(); ++g) {
    const uint32_t begin = groups[g].begin;
    const uint32_t end = g + 1 < groups.size() ? groups[g + 1].begin : static_cast<uint32_t>(last.size());
    const long lowest = last[begin];
    const long words = (last[end - 1] - lowest) / 64 + 1;
    if (kWordBytes * words > kBitBytes * static_cast<long>(end - begin))
      continue;
    groupBits[g] = {static_cast<uint32_t>(bits.size()), static_cast<uint32_t>(words), static_cast<int32_t>(lowest)};
    const size_t at = bits.size();
    bits.resize(at + static_cast<size_t>(words), 0);
    for (uint32_t i = begin; i < end; ++i) {
      const long offset = last[i] - lowest;
      bits[at + static_cast<size_t>(offset / 64)] |= uint64_t{1} << (offset % 64);
    }
    uint32_t before = 0;
    for (long w = 0; w < words; ++w) {
      wordBase.push_back(before);
      before += static_cast<uint32_t>(__builtin_popcountll(bits[at + static_cast<size_t>(w)]));
    }
  }
}

void VEKACandidateGroups::count(const VEKATransaction& transaction) {
  if (groups.empty())
    return;
  const long n = transaction.length();
  const long* x = transaction.itemData();
  vekACountedItems(x, n, [this](long item) {
    return item < 0 || item >= itemTableSize || !used[static_cast<size_t>(item)] ? -1 : static_cast<int32_t>(item);
  }, items);
  transactionLength = static_cast<long>(items.size());
  if (transactionLength < candidateLength)
    return;
  for (long q = 0; q < transactionLength; ++q)
    positionOf[static_cast<size_t>(items[static_cast<size_t>(q)])] = static_cast<int32_t>(q + 1);
  const Depth& roots = depths[0];
  for (long q = 0; q + candidateLength <= transactionLength; ++q) {
    const int32_t root = rootOf[static_cast<size_t>(items[static_cast<size_t>(q)])];
    if (root < 0)
      continue;
    ++reachedCount;
    const uint32_t r = static_cast<uint32_t>(root);
    if (candidateLength == 2)
      reachGroup(r, q + 1);
    else
      walk(1, roots.first[r], roots.first[r + 1], q + 1);
  }
  for (long q = 0; q < transactionLength; ++q)
    positionOf[static_cast<size_t>(items[static_cast<size_t>(q)])] = 0;
}

// The nodes begin .. end - 1 at depth (candidateLength - 1: the candidates' last items) that the
// transaction holds from position from on: a candidate counts, a base node goes on to its
// children while enough items are left.
void VEKACandidateGroups::walk(long depth, uint32_t begin, uint32_t end, long from) {
  const bool candidates = depth == candidateLength - 1;
  const int32_t* item = candidates ? last.data() : depths[static_cast<size_t>(depth)].item.data();
  // Items a transaction must hold after a node of this depth.
  const long need = candidateLength - 1 - depth;
  const auto hit = [&](uint32_t node, long position) {
    ++reachedCount;
    if (candidates) {
      ++counts[node];
      return;
    }
    if (transactionLength - position - 1 < need)
      return;
    if (depth == candidateLength - 2) {
      reachGroup(node, position + 1);
      return;
    }
    const Depth& level = depths[static_cast<size_t>(depth)];
    walk(depth + 1, level.first[node], level.first[node + 1], position + 1);
  };
  if (static_cast<long>(end - begin) <= kGroupScanRatio * (transactionLength - from)) {
    for (uint32_t i = begin; i < end; ++i) {
      const long position = positionOf[static_cast<size_t>(item[i])] - 1;
      if (position >= from)
        hit(i, position);
    }
    return;
  }
  const int32_t* low = item + begin;
  const int32_t* high = item + end;
  for (long q = from; q + need < transactionLength && low < high; ++q) {
    const int32_t want = items[static_cast<size_t>(q)];
    low = std::lower_bound(low, high, want);
    if (low < high && *low == want) {
      hit(static_cast<uint32_t>(low - item), q);
      ++low;
    }
  }
}

// The candidates of group that the transaction holds from position from on.
void VEKACandidateGroups::reachGroup(uint32_t group, long from) {
  const GroupBits& set = groupBits[group];
  if (set.words == 0) {
    const Depth& level = depths[static_cast<size_t>(candidateLength - 2)];
    walk(candidateLength - 1, level.first[group], level.first[group + 1], from);
    return;
  }
  const uint64_t* word = bits.data() + set.at;
  const uint32_t* base = wordBase.data() + set.at;
  const long span = 64 * static_cast<long>(set.words);
  const uint32_t first = groups[group].begin;
  for (long q = from; q < transactionLength; ++q) {
    const long offset = items[static_cast<size_t>(q)] - set.lowest;
    if (offset < 0)
      continue;
    if (offset >= span)
      break;
    const uint64_t w = word[offset / 64];
    const uint64_t bit = uint64_t{1} << (offset % 64);
    if ((w & bit) == 0)
      continue;
    ++reachedCount;
    ++counts[first + base[offset / 64] + static_cast<uint32_t>(__builtin_popcountll(w & (bit - 1)))];
  }
}

// ---- the order of the hash tree -----------------------------------------------------------------

// The tree sends an itemset at depth d to child (item d & (width - 1)), the width of an interior
// node of depth d being max(64, fanout / 4^d); a leaf splits when one itemset more than the leaf
// size reaches it, and at the candidates' length they end in the node's end-here list in the
// order they came. A candidate thus sits in the leaf at the first depth where the candidates of
// its path number no more than the leaf size (at the candidates' length at the latest), and the
// walk visits leaves in the order of their paths and the candidates of a leaf in the order added.
// Below the candidates' length the path is that of the base, so the leaf depths follow from the
// group sizes.
std::vector<long> VEKACandidateGroups::frequentInTreeOrder(long minSupport, long leafSize, long fanout,
                                                           const std::function<bool()>& stopped) const {
  // Tens of millions of candidates take a second to go through here: a stop is looked for on the way.
  VEKAStopLook look(stopped);
  size_t frequentCount = 0;
  for (size_t i = 0; i < last.size(); ++i) {
    if (look.after())
      return {};
    frequentCount += static_cast<long>(counts[i]) >= minSupport ? 1 : 0;
  }
  std::vector<VEKAGroupedCandidate> chosen;
  chosen.reserve(frequentCount);
  for (size_t g = 0; g < groups.size(); ++g) {
    const uint32_t end = g + 1 < groups.size() ? groups[g + 1].begin : static_cast<uint32_t>(last.size());
    if (look.after(end - groups[g].begin + 1))
      return {};
    for (uint32_t i = groups[g].begin; i < end; ++i)
      if (static_cast<long>(counts[i]) >= minSupport)
        chosen.push_back({static_cast<uint32_t>(g), i, last[i]});
  }
  const long n = candidateLength - 1;
  std::vector<int32_t> baseItems(groups.size() * static_cast<size_t>(n));
  std::vector<const int32_t*> bases(groups.size());
  std::vector<uint32_t> begins(groups.size() + 1, static_cast<uint32_t>(last.size()));
  for (size_t g = 0; g < groups.size(); ++g) {
    if (look.after(static_cast<uint32_t>(n)))
      return {};
    int32_t* to = baseItems.data() + g * static_cast<size_t>(n);
    std::copy(groups[g].base->itemData(), groups[g].base->itemData() + n, to);
    bases[g] = to;
    begins[g] = groups[g].begin;
  }
  const std::vector<uint32_t> walk = vekATreeOrder(chosen, candidateLength, bases, begins, leafSize, fanout, stopped);
  std::vector<long> order(walk.size());
  for (size_t i = 0; i < walk.size(); ++i)
    order[i] = chosen[walk[i]].candidate;
  return order;
}

namespace {

// The hash at depth d of a tree of the given fanout is item & masks[d]; each depth's hashes fit in
// bits[d] bits.
struct TreeHashes {
  std::vector<long> masks;
  std::vector<int> bits;
  int total = 0;
  TreeHashes(long length, long fanout) : masks(static_cast<size_t>(length)), bits(static_cast<size_t>(length)) {
    for (long d = 0; d < length; ++d) {
      const long shift = 2 * d;
      const long quarter = shift < 62 ? fanout >> shift : 0;
      const long mask = std::max(quarter, 64L) - 1;
      masks[static_cast<size_t>(d)] = mask;
      int b = 0;
      while (b < 63 && (mask >> b) != 0)
        ++b;
      bits[static_cast<size_t>(d)] = b;
      total += b;
    }
  }
};

// Sorts v by less as std::sort does, in pieces of a few tens of milliseconds merged pair by pair,
// asking stopped (when given) before each: false, v in some order, once it answered true.
template <class T, class Less>
bool sortStopping(std::vector<T>& v, const Less& less, const std::function<bool()>& stopped) {
  if (!stopped) {
    std::sort(v.begin(), v.end(), less);
    return true;
  }
  const size_t piece = size_t{1} << 18;
  const auto at = [&v](size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(std::min(i, v.size())); };
  for (size_t from = 0; from < v.size(); from += piece) {
    if (stopped())
      return false;
    std::sort(at(from), at(from + piece), less);
  }
  for (size_t width = piece; width < v.size(); width *= 2)
    for (size_t from = 0; from + width < v.size(); from += 2 * width) {
      if (stopped())
        return false;
      std::inplace_merge(at(from), at(from + width), at(from + 2 * width), less);
    }
  return true;
}

} // namespace

// The order sorts on the hashes of the path down to the candidate's leaf. Leaf depths agree along a
// path: candidates whose paths agree down to the shallower of their leaves lie in one node, so the
// same leaf. Where every depth's hash fits one 64-bit word, a candidate's key is its path's hashes
// down to its leaf (zero below) followed by its place in the order added: keys are distinct and
// order candidates exactly as the comparison of path hashes and then places does, and comparing
// words is many times cheaper than walking the hashes of two paths at each comparison of the sort.
std::vector<uint32_t> vekATreeOrder(const std::vector<VEKAGroupedCandidate>& chosen, long length,
                                    const std::vector<const int32_t*>& bases, const std::vector<uint32_t>& begins,
                                    long leafSize, long fanout, const std::function<bool()>& stopped) {
  std::vector<uint32_t> order(chosen.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<uint32_t>(i);
  const size_t groupCount = bases.size();
  if (groupCount == 0 || static_cast<long>(begins[groupCount]) <= leafSize || length < 1)
    return order;
  // Every step below goes through millions of groups or candidates: a stop is looked for on the way.
  VEKAStopLook look(stopped);
  const long n = length - 1;
  const TreeHashes hashes(length, fanout);
  const std::vector<long>& masks = hashes.masks;
  const auto baseHash = [&](uint32_t g, long d) { return bases[g][d] & masks[static_cast<size_t>(d)]; };
  const bool packed = hashes.total <= 64;
  // Bit position below the hash of depth d in a packed key (hashes of depth 0 highest).
  std::vector<int> below(static_cast<size_t>(length) + 1, 0);
  for (long d = length - 1; d >= 0; --d)
    below[static_cast<size_t>(d)] = below[static_cast<size_t>(d) + 1] + hashes.bits[static_cast<size_t>(d)];
  const auto shiftOf = [&](long d) { return below[static_cast<size_t>(d)] - hashes.bits[static_cast<size_t>(d)]; };
  // The bases' paths, packed where they fit.
  std::vector<uint64_t> baseKey(packed ? groupCount : 0, 0);
  for (size_t g = 0; g < baseKey.size(); ++g) {
    if (look.after(static_cast<uint32_t>(n)))
      return {};
    uint64_t key = 0;
    for (long d = 0; d < n; ++d)
      key |= static_cast<uint64_t>(baseHash(static_cast<uint32_t>(g), d)) << shiftOf(d);
    baseKey[g] = key;
  }
  // Groups by their path; then, depth by depth, the runs of one path give each group the first
  // depth whose node is a leaf.
  std::vector<uint32_t> byPath(groupCount);
  for (size_t g = 0; g < groupCount; ++g)
    byPath[g] = static_cast<uint32_t>(g);
  if (packed) {
    if (!sortStopping(byPath, [&](uint32_t a, uint32_t b) {
          return baseKey[a] != baseKey[b] ? baseKey[a] < baseKey[b] : a < b;
        }, stopped))
      return {};
  } else {
    if (!sortStopping(byPath, [&](uint32_t a, uint32_t b) {
          for (long d = 0; d < n; ++d) {
            const long ha = baseHash(a, d), hb = baseHash(b, d);
            if (ha != hb)
              return ha < hb;
          }
          return a < b;
        }, stopped))
      return {};
  }
  // Whether groups a and b share the hashes of depths 0 .. d - 1.
  const auto samePath = [&](uint32_t a, uint32_t b, long d) {
    if (packed) {
      const int shift = below[static_cast<size_t>(d)];
      return shift >= 64 || (baseKey[a] >> shift) == (baseKey[b] >> shift);
    }
    long same = 0;
    while (same < d && baseHash(a, same) == baseHash(b, same))
      ++same;
    return same == d;
  };
  const auto groupSize = [&](uint32_t g) { return static_cast<long>(begins[g + 1] - begins[g]); };
  std::vector<uint8_t> leafDepth(groupCount, 0);
  for (long d = 1; d <= n; ++d) {
    for (size_t start = 0; start < byPath.size();) {
      size_t end = start + 1;
      long candidates = groupSize(byPath[start]);
      for (; end < byPath.size() && samePath(byPath[end], byPath[start], d); ++end)
        candidates += groupSize(byPath[end]);
      if (look.after(static_cast<uint32_t>(std::min<size_t>(end - start, UINT32_MAX))))
        return {};
      if (candidates <= leafSize)
        for (size_t i = start; i < end; ++i)
          if (leafDepth[byPath[i]] == 0)
            leafDepth[byPath[i]] = static_cast<uint8_t>(std::min(d, 255L));
      start = end;
    }
  }
  // Unset: the candidates end at their length, below the bases' path.
  const auto depthOf = [&](uint32_t g) { return leafDepth[g] != 0 ? static_cast<long>(leafDepth[g]) : length; };
  if (packed) {
    struct Keyed {
      uint64_t key;
      uint32_t candidate;
      uint32_t at;
    };
    // Filled as made, not cleared first: clearing hundreds of megabytes would be a stretch of its own.
    std::vector<Keyed> keyed;
    keyed.reserve(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (look.after())
        return {};
      const VEKAGroupedCandidate& c = chosen[i];
      const long depth = depthOf(c.group);
      uint64_t key = baseKey[c.group];
      if (depth <= n) {
        const int shift = below[static_cast<size_t>(depth)];
        key = shift >= 64 ? 0 : (key >> shift) << shift;
      } else {
        key |= static_cast<uint64_t>(c.last & masks[static_cast<size_t>(n)]) << shiftOf(n);
      }
      keyed.push_back({key, c.candidate, static_cast<uint32_t>(i)});
    }
    const auto less = [](const Keyed& a, const Keyed& b) {
      return a.key != b.key ? a.key < b.key : a.candidate < b.candidate;
    };
    if (!sortStopping(keyed, less, stopped))
      return {};
    for (size_t i = 0; i < keyed.size(); ++i)
      order[i] = keyed[i].at;
    return order;
  }
  const auto less = [&](uint32_t x, uint32_t y) {
    const VEKAGroupedCandidate& a = chosen[x];
    const VEKAGroupedCandidate& b = chosen[y];
    const long shared = std::min(depthOf(a.group), depthOf(b.group));
    for (long d = 0; d < shared; ++d) {
      const long ha = d < n ? baseHash(a.group, d) : a.last & masks[static_cast<size_t>(d)];
      const long hb = d < n ? baseHash(b.group, d) : b.last & masks[static_cast<size_t>(d)];
      if (ha != hb)
        return ha < hb;
    }
    return a.candidate < b.candidate;
  };
  if (!sortStopping(order, less, stopped))
    return {};
  return order;
}

// ---- the join ----------------------------------------------------------------------------------

VEKAGroupJoin::VEKAGroupJoin(const VEKAHashTree& level, long itemTableSize) {
  list.reserve(static_cast<size_t>(std::max(level.size(), 0L)));
  level.forEachStored([&](const VEKAItemset* s) { list.push_back(s); });
  k = list.empty() ? 0 : list.front()->length();
  for (const VEKAItemset* s : list) {
    const long* x = s->itemData();
    if (s->length() != k || k < 2 || x[0] < 0 || x[k - 1] >= itemTableSize) {
      ordered = false;
      break;
    }
    for (long i = 1; i < k && ordered; ++i)
      ordered = x[i - 1] < x[i];
  }
  if (!ordered)
    return;
  const auto before = [this](const VEKAItemset* a, const VEKAItemset* b) {
    return std::lexicographical_compare(a->itemData(), a->itemData() + k, b->itemData(), b->itemData() + k);
  };
  std::sort(list.begin(), list.end(), before);
  for (size_t i = 1; i < list.size() && ordered; ++i)
    ordered = before(list[i - 1], list[i]);
  without.resize(static_cast<size_t>(std::max(k - 1, 0L)));
  lastItems.reserve(list.size());
  for (const VEKAItemset* s : list)
    lastItems.push_back(static_cast<int32_t>(s->itemData()[k - 1]));
}

long VEKAGroupJoin::memorySize() const {
  return static_cast<long>(sizeof(*this) + sizeof(const VEKAItemset*) * list.capacity() +
                           sizeof(int32_t) * (lastItems.capacity() + kept.capacity() + common.capacity()));
}

long VEKAGroupJoin::memorySizeOf(long itemsets) {
  return static_cast<long>(sizeof(VEKAGroupJoin)) +
         static_cast<long>(sizeof(const VEKAItemset*) + sizeof(int32_t)) * std::max(itemsets, 0L);
}

std::pair<const int32_t*, const int32_t*> VEKAGroupJoin::lastItemsAfter(const long* prefix, long above) const {
  const long n = k - 1;
  const auto low = std::lower_bound(list.begin(), list.end(), prefix, [n](const VEKAItemset* s, const long* p) {
    return std::lexicographical_compare(s->itemData(), s->itemData() + n, p, p + n);
  });
  auto high = low;
  while (high != list.end() && std::equal(prefix, prefix + n, (*high)->itemData()))
    ++high;
  const int32_t* first = lastItems.data() + (low - list.begin());
  const int32_t* end = lastItems.data() + (high - list.begin());
  return {std::upper_bound(first, end, static_cast<int32_t>(above)), end};
}

void VEKAGroupJoin::join(long& pruned) {
  kept.clear();
  keptAt = 0;
  const long n = k - 1;
  const long* p = list[next]->itemData();
  if (next >= runEnd) {
    runEnd = next + 1;
    while (runEnd < list.size() && std::equal(p, p + n, list[runEnd]->itemData()))
      ++runEnd;
  }
  kept.assign(lastItems.begin() + static_cast<long>(next) + 1, lastItems.begin() + static_cast<long>(runEnd));
  const size_t joined = kept.size();
  // The subsets without item d of the base, d < k - 1, in the generator's order.
  for (long d = 0; d < n && !kept.empty(); ++d) {
    for (long i = 0, o = 0; i < k; ++i)
      if (i != d)
        without[static_cast<size_t>(o++)] = p[i];
    const auto run = lastItemsAfter(without.data(), p[n]);
    common.clear();
    std::set_intersection(kept.begin(), kept.end(), run.first, run.second, std::back_inserter(common));
    kept.swap(common);
  }
  pruned += static_cast<long>(joined - kept.size());
}

bool VEKAGroupJoin::fill(VEKACandidateGroups& groups, long freeBytes, long& pruned,
                         const std::function<bool()>& stopped) {
  if (!ordered)
    return false;
  for (long joined = 0;; ++joined) {
    if (stopped && joined % 64 == 63 && stopped())
      return true;
    for (; keptAt < kept.size(); ++keptAt) {
      groups.add(list[next - 1], kept[keptAt]);
      if (freeBytes - groups.bytes() <= 8192 || groups.size() >= VEKACandidateGroups::kMostCandidates) {
        ++keptAt;
        return true;
      }
    }
    if (next >= list.size())
      return false;
    join(pruned);
    ++next;
  }
}
