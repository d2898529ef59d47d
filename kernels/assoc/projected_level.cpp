// A plain level counted from the kept transactions: the flat level and its prefix index, the join
// base by base, the store and the counting along the level's prefix trie.
#include "kernels/assoc/projected_level.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "common/hash_table.h"
#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/itemset_index.h"

namespace {

// Positions in the store are 32-bit.
constexpr long kMostEntries = 0xfffffff0L;
// The bytes of a node's pair counters are at most those of this many 32-bit counters (a megabyte).
constexpr long kMostPairCells = 1L << 18;
// How many transactions ahead of the one being copied are fetched.
constexpr uint32_t kAhead = 8;
// The most ordinals an end mark (-1 - ordinal) holds; past it no tid lists are made.
constexpr long kMostOrdinal = 0x7ffffffeL;

// The set bits of a word (without the processor's own count, which the build does not assume).
inline long bitCount(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<long>((x * 0x0101010101010101ull) >> 56);
}

// Sorts keys of the given number of significant bits, a digit of 11 bits per pass.
void radixSort(std::vector<uint64_t>& keys, int keyBits) {
  constexpr int kDigit = 11;
  constexpr size_t kBuckets = size_t{1} << kDigit;
  std::vector<uint64_t> other(keys.size());
  std::vector<size_t> counts(kBuckets);
  for (int shift = 0; shift < keyBits; shift += kDigit) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const uint64_t key : keys)
      ++counts[(key >> shift) & (kBuckets - 1)];
    size_t sum = 0;
    for (size_t& c : counts) {
      const size_t here = c;
      c = sum;
      sum += here;
    }
    for (const uint64_t key : keys)
      other[counts[(key >> shift) & (kBuckets - 1)]++] = key;
    keys.swap(other);
  }
}

} // namespace

VEKAProjectedLevel::VEKAProjectedLevel(const VEKAHashTree& level, long itemTableSize, long mostRowBytes)
    : itemTableSize(itemTableSize < 0 ? 0 : itemTableSize) {
  // Bits enough for any item of the table.
  int bits = 1;
  while (bits < 62 && (1L << bits) < this->itemTableSize)
    ++bits;
  // The itemsets are read once, straight from the tree: a level whose itemsets fit 64 bits is
  // copied as numbers, whose order is the itemsets' order, and sorted as such; any other keeps
  // the itemsets and compares their items.
  bool packed = false;
  bool valid = true;
  long found = 0;
  std::vector<uint64_t> keys;
  std::vector<const VEKAItemset*> list;
  level.forEachStored([&](const VEKAItemset* s) {
    ++found;
    if (!valid)
      return;
    if (found == 1) {
      k = s->length();
      packed = k >= 2 && k * bits <= 64;
      if (packed)
        keys.reserve(static_cast<size_t>(std::max(level.size(), 0L)));
      else
        list.reserve(static_cast<size_t>(std::max(level.size(), 0L)));
    }
    const long* x = s->itemData();
    if (k < 2 || s->length() != k || x[0] < 0 || x[k - 1] >= this->itemTableSize) {
      valid = false;
      return;
    }
    uint64_t key = static_cast<uint64_t>(x[0]);
    for (long i = 1; i < k; ++i) {
      if (x[i - 1] >= x[i]) {
        valid = false;
        return;
      }
      key = key << bits | static_cast<uint64_t>(x[i]);
    }
    if (packed)
      keys.push_back(key);
    else
      list.push_back(s);
  });
  // Room for every run's begin in 32 bits, with the store's positions.
  if (k < 2 || found >= kMostEntries / k || !valid) {
    ordered = false;
    return;
  }
  if (!(packed ? copyPacked(keys, bits) : copySorted(list))) {
    ordered = false;
    flat = std::vector<int32_t>();
    lastItems = std::vector<int32_t>();
    return;
  }
  const size_t n = lastItems.size();
  const size_t width = static_cast<size_t>(k);
  // The runs of a common first k - 1 items.
  runBegin.resize(n);
  runEnd.resize(n);
  std::vector<uint32_t> runs;
  for (size_t i = 0; i < n;) {
    size_t end = i + 1;
    while (end < n && std::equal(&flat[i * width], &flat[i * width] + (width - 1), &flat[end * width]))
      ++end;
    for (size_t j = i; j < end; ++j) {
      runBegin[j] = static_cast<uint32_t>(i);
      runEnd[j] = static_cast<uint32_t>(end);
    }
    runs.push_back(static_cast<uint32_t>(i));
    i = end;
  }
  if (k == 2) {
    itemRunBegin.assign(static_cast<size_t>(this->itemTableSize), 0);
    itemRunEnd.assign(static_cast<size_t>(this->itemTableSize), 0);
    for (const uint32_t r : runs) {
      itemRunBegin[static_cast<size_t>(flat[r * width])] = r;
      itemRunEnd[static_cast<size_t>(flat[r * width])] = runEnd[r];
    }
    buildRows(runs, mostRowBytes);
  } else {
    size_t size = 16;
    while (size < 2 * runs.size())
      size *= 2;
    slots.assign(size, 0);
    slotMask = size - 1;
    for (const uint32_t r : runs) {
      uint64_t at = VEKAItemsetIndex::keyOf(&flat[r * width], k - 1) & slotMask;
      while (slots[at] != 0)
        at = (at + 1) & slotMask;
      slots[at] = r + 1;
    }
  }
  // The rows join without marks.
  if (rows.empty())
    siblingMark.assign(static_cast<size_t>(this->itemTableSize), 0);
  without.resize(width);
}

bool VEKAProjectedLevel::copyPacked(std::vector<uint64_t>& keys, int bits) {
  radixSort(keys, static_cast<int>(k) * bits);
  for (size_t i = 1; i < keys.size(); ++i)
    if (keys[i - 1] == keys[i])
      return false;
  const size_t n = keys.size();
  const size_t width = static_cast<size_t>(k);
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  flat.resize(n * width);
  lastItems.resize(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t key = keys[i];
    lastItems[i] = static_cast<int32_t>(key & mask);
    for (size_t d = width; d-- > 0; key >>= bits)
      flat[i * width + d] = static_cast<int32_t>(key & mask);
  }
  keys = std::vector<uint64_t>();
  return true;
}

bool VEKAProjectedLevel::copySorted(std::vector<const VEKAItemset*>& list) {
  const auto before = [this](const VEKAItemset* a, const VEKAItemset* b) {
    return std::lexicographical_compare(a->itemData(), a->itemData() + k, b->itemData(), b->itemData() + k);
  };
  std::sort(list.begin(), list.end(), before);
  for (size_t i = 1; i < list.size(); ++i)
    if (!before(list[i - 1], list[i]))
      return false;
  const size_t n = list.size();
  const size_t width = static_cast<size_t>(k);
  flat.resize(n * width);
  lastItems.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const long* x = list[i]->itemData();
    for (size_t d = 0; d < width; ++d)
      flat[i * width + d] = static_cast<int32_t>(x[d]);
    lastItems[i] = static_cast<int32_t>(x[k - 1]);
  }
  list = std::vector<const VEKAItemset*>();
  return true;
}

// The candidates of a pair (a, x) are the items y with (a, y) and (x, y) in the level: the items
// the rows of a and x both hold (those of x's row lie above x).
void VEKAProjectedLevel::buildRows(const std::vector<uint32_t>& runs, long mostRowBytes) {
  rowWords = static_cast<size_t>((itemTableSize + 63) / 64);
  if (runs.empty() || static_cast<double>(runs.size()) * static_cast<double>(rowWords) * 8.0 >
                          static_cast<double>(mostRowBytes))
    return;
  rows.assign(runs.size() * rowWords, 0);
  itemRow.assign(static_cast<size_t>(itemTableSize), kNoRow);
  rowEnd.resize(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    const uint32_t begin = runs[r];
    const uint32_t end = runEnd[begin];
    itemRow[static_cast<size_t>(flat[begin * 2])] = static_cast<uint32_t>(r);
    uint64_t* row = rows.data() + r * rowWords;
    for (uint32_t j = begin; j < end; ++j) {
      const uint32_t y = static_cast<uint32_t>(lastItems[j]);
      row[y >> 6] |= uint64_t{1} << (y & 63);
    }
    rowEnd[r] = (static_cast<uint32_t>(lastItems[end - 1]) >> 6) + 1;
  }
}

long VEKAProjectedLevel::memorySize() const {
  const long words = static_cast<long>(flat.capacity() + lastItems.capacity() + runBegin.capacity() + runEnd.capacity() +
                                       itemRunBegin.capacity() + itemRunEnd.capacity() + slots.capacity() +
                                       siblingMark.capacity() + begins.capacity() + itemRow.capacity() +
                                       rowEnd.capacity());
  return static_cast<long>(sizeof(*this)) + 4 * words + 8 * static_cast<long>(rows.capacity()) +
         static_cast<long>(used.capacity());
}

bool VEKAProjectedLevel::runOf(const int32_t* prefix, uint64_t key, uint32_t& begin, uint32_t& end) const {
  if (k == 2) {
    begin = itemRunBegin[static_cast<size_t>(prefix[0])];
    end = itemRunEnd[static_cast<size_t>(prefix[0])];
    return begin < end;
  }
  const size_t width = static_cast<size_t>(k);
  for (uint64_t at = key & slotMask; slots[at] != 0; at = (at + 1) & slotMask) {
    const uint32_t r = slots[at] - 1;
    if (std::equal(prefix, prefix + (k - 1), &flat[r * width])) {
      begin = r;
      end = runEnd[r];
      return true;
    }
  }
  return false;
}

template <class F>
void VEKAProjectedLevel::forCommonOfRows(size_t i, const F& f) const {
  const size_t x = static_cast<size_t>(flat[2 * i + 1]);
  const uint32_t rowX = itemRow[x];
  if (rowX == kNoRow)
    return;
  const uint32_t rowA = itemRow[static_cast<size_t>(flat[2 * i])];
  const uint64_t* a = rows.data() + rowA * rowWords;
  const uint64_t* b = rows.data() + rowX * rowWords;
  const size_t to = std::min(rowEnd[rowA], rowEnd[rowX]);
  for (size_t w = x >> 6; w < to; ++w) {
    const uint64_t common = a[w] & b[w];
    if (common != 0)
      f(w, common);
  }
}

// The candidates of base p are the items c above its last such that p with c has every subset of
// k items in the level: p without its last item followed by c (a sibling of p, marked) and p
// without item d followed by c for every d < k - 1 (runs of the level), in ascending order.
long VEKAProjectedLevel::join(size_t i, std::vector<int32_t>& out) {
  out.clear();
  const uint32_t begin = runBegin[i];
  const uint32_t end = runEnd[i];
  const long joined = static_cast<long>(end - i - 1);
  if (joined == 0)
    return 0;
  if (!rows.empty()) {
    // Counted first, then written in place: no check for room per candidate.
    long n = 0;
    forCommonOfRows(i, [&n](size_t, uint64_t bits) { n += bitCount(bits); });
    out.resize(static_cast<size_t>(n));
    int32_t* to = out.data();
    forCommonOfRows(i, [&to](size_t w, uint64_t bits) {
      const int32_t first = static_cast<int32_t>(w * 64);
      do {
        *to++ = first + __builtin_ctzll(bits);
        bits &= bits - 1;
      } while (bits != 0);
    });
    return joined;
  }
  const size_t width = static_cast<size_t>(k);
  const int32_t* p = &flat[i * width];
  const uint32_t mark = begin + 1;
  // The bases of a run come one after the other: its siblings are marked at the first.
  if (markedRun != mark) {
    for (uint32_t j = begin; j < end; ++j)
      siblingMark[static_cast<size_t>(lastItems[j])] = mark;
    markedRun = mark;
  }
  uint32_t low, high;
  // The keys of p without each of its items at once (a slot's key is that of its run's prefix).
  if (k > 2)
    keys.of(reinterpret_cast<const uint32_t*>(p), k);
  // Without the first item: the items after p's last, so a marked one is a sibling after p.
  if (!runOf(p + 1, k > 2 ? keys.without(0) : 0, low, high))
    return joined;
  for (uint32_t j = low; j < high; ++j)
    if (siblingMark[static_cast<size_t>(lastItems[j])] == mark)
      out.push_back(lastItems[j]);
  for (long d = 1; d + 1 < k && !out.empty(); ++d) {
    for (long x = 0, o = 0; x < k; ++x)
      if (x != d)
        without[static_cast<size_t>(o++)] = p[x];
    if (!runOf(without.data(), keys.without(d), low, high)) {
      out.clear();
      break;
    }
    common.clear();
    std::set_intersection(out.begin(), out.end(), lastItems.begin() + low, lastItems.begin() + high,
                          std::back_inserter(common));
    out.swap(common);
  }
  return joined;
}

void VEKAProjectedLevel::plan() {
  const size_t n = lastItems.size();
  begins.assign(n + 1, 0);
  used.assign(static_cast<size_t>(itemTableSize), 0);
  groupCount = 0;
  prunedCount = 0;
  std::fill(siblingMark.begin(), siblingMark.end(), 0);
  markedRun = 0;
  long total = 0;
  const size_t width = static_cast<size_t>(k);
  if (!rows.empty()) {
    // Only the number of each base's candidates and the items they hold: no list of them.
    std::vector<uint64_t> usedRow(rowWords, 0);
    for (size_t i = 0; i < n; ++i) {
      begins[i] = static_cast<uint32_t>(std::min(total, static_cast<long>(UINT32_MAX)));
      const long joined = static_cast<long>(runEnd[i] - i - 1);
      if (joined == 0)
        continue;
      long held = 0;
      forCommonOfRows(i, [&](size_t w, uint64_t bits) {
        held += bitCount(bits);
        usedRow[w] |= bits;
      });
      prunedCount += joined - held;
      if (held == 0)
        continue;
      ++groupCount;
      total += held;
      used[static_cast<size_t>(flat[2 * i])] = 1;
      used[static_cast<size_t>(flat[2 * i + 1])] = 1;
    }
    for (size_t w = 0; w < rowWords; ++w)
      for (uint64_t bits = usedRow[w]; bits != 0; bits &= bits - 1)
        used[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))] = 1;
    begins[n] = static_cast<uint32_t>(std::min(total, static_cast<long>(UINT32_MAX)));
    plannedTotal = total;
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    begins[i] = static_cast<uint32_t>(std::min(total, static_cast<long>(UINT32_MAX)));
    const long joined = join(i, kept);
    prunedCount += joined - static_cast<long>(kept.size());
    if (kept.empty())
      continue;
    ++groupCount;
    total += static_cast<long>(kept.size());
    for (size_t d = 0; d < width; ++d)
      used[static_cast<size_t>(flat[i * width + d])] = 1;
    for (const int32_t c : kept)
      used[static_cast<size_t>(c)] = 1;
  }
  begins[n] = static_cast<uint32_t>(std::min(total, static_cast<long>(UINT32_MAX)));
  plannedTotal = total;
}

long VEKAProjectedLevel::bytesFor(long entries) const {
  // The store, the positions of the roots, one root's copy of its transactions with their
  // positions, those of one node's children per depth below, the item maps of the counting and
  // the pair counters at their largest.
  return 4 * (k + 3) * entries + 12 * itemTableSize + 4 * kMostPairCells;
}

void VEKAProjectedLevel::startStore(long expected, long limit) {
  storeLimit = std::min(limit, kMostEntries);
  overflow = false;
  seen = 0;
  longest = 0;
  store.clear();
  store.reserve(static_cast<size_t>(std::max(0L, std::min(expected, storeLimit))));
}

void VEKAProjectedLevel::keep(const VEKATransaction& transaction) {
  const long ordinal = seen++;
  if (overflow)
    return;
  vekACountedItems(transaction.itemData(), transaction.length(), [this](long item) {
    return item < 0 || item >= itemTableSize || !used[static_cast<size_t>(item)] ? -1 : static_cast<int32_t>(item);
  }, scratch);
  if (static_cast<long>(scratch.size()) <= k)
    return;
  longest = std::max(longest, scratch.size());
  if (static_cast<long>(store.size() + scratch.size() + 1) > storeLimit) {
    overflow = true;
    store = VEKALargeVector<int32_t>();
    return;
  }
  store.insert(store.end(), scratch.begin(), scratch.end());
  store.push_back(static_cast<int32_t>(-1 - std::min(ordinal, kMostOrdinal)));
}

// ---- counting -----------------------------------------------------------------------------------

void VEKAProjectedLevel::makeTidLists(long bytes) {
  tidsWanted = true;
  tidBytes = bytes;
}

void VEKAProjectedLevel::startCount(long minSupport) {
  minimum = minSupport;
  supportSum = 0;
  examinedCount = 0;
  frequent.clear();
  std::fill(siblingMark.begin(), siblingMark.end(), 0);
  markedRun = 0;
  tidsMade = tidsWanted;
  tidsWanted = false;
  madeTids.clear();
}

bool VEKAProjectedLevel::roomForTids(size_t more) {
  if (!tidsMade)
    return false;
  // What takeTidLists hands over: the ordinals, and per itemset its items and where it begins.
  const double bytes = static_cast<double>(sizeof(VEKATidLists)) + 8.0 +
                       4.0 * static_cast<double>(madeTids.size() + more) +
                       static_cast<double>(4 * (k + 1) + 8) * static_cast<double>(frequent.size());
  if (bytes <= static_cast<double>(tidBytes))
    return true;
  tidsMade = false;
  madeTids = VEKALargeVector<uint32_t>();
  tidRoom = 0;
  return false;
}

// The lists count the room a block doubled as they grow would have (as a vector grows), whatever
// block they are written into: the figures that steer the levels do not depend on it.
void VEKAProjectedLevel::resizeTids(size_t n) {
  if (n > tidRoom)
    tidRoom = std::max(n, 2 * madeTids.size());
  madeTids.resize(n);
}

void VEKAProjectedLevel::count(long minSupport) {
  startCount(minSupport);
  tidTransactions = seen;
  if (seen > kMostOrdinal + 1)
    tidsMade = false;
  childOf.assign(static_cast<size_t>(itemTableSize), -1);
  candidateSlot.assign(static_cast<size_t>(itemTableSize), 0);
  buffers.resize(static_cast<size_t>(k));
  childLists.resize(static_cast<size_t>(k));
  const size_t n = lastItems.size();
  const size_t width = static_cast<size_t>(k);
  // The roots: the first items of the itemsets with candidates, and where they occur, in one sweep
  // of the store.
  struct Range {
    uint32_t low, high;
  };
  std::vector<Range> roots;
  for (size_t i = 0; i < n;) {
    size_t end = i + 1;
    while (end < n && flat[end * width] == flat[i * width])
      ++end;
    if (begins[end] > begins[i]) {
      childOf[static_cast<size_t>(flat[i * width])] = static_cast<int32_t>(roots.size());
      roots.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(end)});
    }
    i = end;
  }
  std::vector<uint32_t> offsets(roots.size() + 1, 0);
  for (const int32_t x : store)
    if (x >= 0 && childOf[static_cast<size_t>(x)] >= 0)
      ++offsets[static_cast<size_t>(childOf[static_cast<size_t>(x)]) + 1];
  for (size_t r = 0; r < roots.size(); ++r)
    offsets[r + 1] += offsets[r];
  VEKALargeVector<uint32_t>& at = buffers[0];
  at.resize(offsets.back());
  {
    std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
    for (size_t q = 0; q < store.size(); ++q) {
      const int32_t x = store[q];
      if (x >= 0 && childOf[static_cast<size_t>(x)] >= 0)
        at[fill[static_cast<size_t>(childOf[static_cast<size_t>(x)])]++] = static_cast<uint32_t>(q);
    }
  }
  for (const Range& r : roots)
    childOf[static_cast<size_t>(flat[r.low * width])] = -1;
  // Each root's transactions are copied together (the root's item, the items after it and the end
  // mark) before its trie is followed: the walk below then reads a few kilobytes over and over
  // rather than jumping through the whole store for every prefix.
  // Only the items of the root's itemsets can follow it in a candidate (each candidate's last item
  // ends one of them too): the copy keeps those alone.
  std::vector<uint32_t> relevant(static_cast<size_t>(itemTableSize), 0);
  for (size_t r = 0; r < roots.size() && !stopNow(); ++r) {
    const uint32_t stamp = static_cast<uint32_t>(r + 1);
    for (size_t i = roots[r].low; i < roots[r].high; ++i)
      for (size_t d = 1; d < width; ++d)
        relevant[static_cast<size_t>(flat[i * width + d])] = stamp;
    rootData.clear();
    rootAt.clear();
    for (uint32_t e = offsets[r]; e < offsets[r + 1]; ++e) {
      if ((e & 4095) == 0 && stopNow())
        break;
      // The transactions lie apart in the store: the ones a few steps ahead are fetched early.
      if (e + kAhead < offsets[r + 1])
        __builtin_prefetch(store.data() + at[e + kAhead]);
      // Room for the longest transaction and its end mark, then each item written and kept or
      // not without a branch.
      const size_t start = rootData.size();
      rootData.resize(start + longest + 1);
      int32_t* const out = rootData.data() + start;
      const int32_t* from = store.data() + at[e];
      out[0] = *from;
      size_t held = 1;
      const int32_t* q = from + 1;
      for (; *q >= 0; ++q) {
        out[held] = *q;
        held += relevant[static_cast<size_t>(*q)] == stamp ? 1 : 0;
      }
      // A candidate needs k items after its first.
      if (static_cast<long>(held) - 1 < k) {
        rootData.resize(start);
        continue;
      }
      // The end mark, with the transaction's ordinal.
      out[held++] = *q;
      rootData.resize(start + held);
      rootAt.push_back(static_cast<uint32_t>(start));
    }
    data = rootData.data();
    descend(1, roots[r].low, roots[r].high, rootAt.data(), rootAt.size());
  }
  data = nullptr;
  rootData = VEKALargeVector<int32_t>();
  rootAt = std::vector<uint32_t>();
  store = VEKALargeVector<int32_t>();
  buffers = std::vector<VEKALargeVector<uint32_t>>();
  childLists = std::vector<std::vector<Child>>();
  pairCounts = VEKALargeVector<uint32_t>();
  pairCounts16 = VEKALargeVector<uint16_t>();
  present = std::vector<uint32_t>();
}

// The node of the itemsets low .. high - 1, which share their first depth items, occurring at the
// n positions at (of its last item): each child (the next item) gets the positions where it
// follows in those transactions; a base counts its candidates.
void VEKAProjectedLevel::descend(long depth, uint32_t low, uint32_t high, const uint32_t* at, size_t n) {
  if (stopNow())
    return;
  examinedCount += static_cast<long>(n);
  if (depth == k) {
    countBase(low, at, n);
    return;
  }
  if (depth == k - 1 && countPairs(low, high, at, n))
    return;
  const size_t width = static_cast<size_t>(k);
  // The children and their fill positions live per depth: a node's stay while its children's
  // nodes, one depth further, are walked.
  std::vector<Child>& children = childLists[static_cast<size_t>(depth)];
  children.clear();
  for (uint32_t i = low; i < high;) {
    uint32_t end = i + 1;
    while (end < high && flat[end * width + static_cast<size_t>(depth)] == flat[i * width + static_cast<size_t>(depth)])
      ++end;
    if (begins[end] > begins[i]) {
      childOf[static_cast<size_t>(flat[i * width + static_cast<size_t>(depth)])] = static_cast<int32_t>(children.size());
      children.push_back({i, end, 0, 0, 0});
    }
    i = end;
  }
  if (children.empty())
    return;
  for (size_t e = 0; e < n; ++e)
    for (const int32_t* q = data + at[e] + 1; *q >= 0; ++q) {
      const int32_t c = childOf[static_cast<size_t>(*q)];
      if (c >= 0)
        ++children[static_cast<size_t>(c)].size;
    }
  uint32_t total = 0;
  for (Child& c : children) {
    c.from = total;
    c.fill = total;
    total += c.size;
  }
  VEKALargeVector<uint32_t>& buffer = buffers[static_cast<size_t>(depth)];
  buffer.resize(total);
  for (size_t e = 0; e < n; ++e)
    for (const int32_t* q = data + at[e] + 1; *q >= 0; ++q) {
      const int32_t c = childOf[static_cast<size_t>(*q)];
      if (c >= 0)
        buffer[children[static_cast<size_t>(c)].fill++] = static_cast<uint32_t>(q - data);
    }
  for (const Child& c : children)
    childOf[static_cast<size_t>(flat[c.low * width + static_cast<size_t>(depth)])] = -1;
  for (const Child& c : children)
    if (c.size > 0)
      descend(depth + 1, c.low, c.high, buffer.data() + c.from, c.size);
}

// The bases low .. high - 1 below one node, whose candidates' last items are the bases' own last
// items (a candidate's subset without its base's last item is a sibling base): every pair of them
// in the node's transactions is counted at once in a triangle of counters (a base's row holds the
// bases after it), which spares sorting the positions out by base and walking each base's
// transactions again. Counts below the top bit of a 16-bit counter take 16 bits: half the cells
// to clear and to read, and nodes of more bases fit the counters' bytes.
bool VEKAProjectedLevel::countPairs(uint32_t low, uint32_t high, const uint32_t* at, size_t n) {
  const size_t m = high - low;
  const size_t cells = m * (m - 1) / 2;
  if (n < 0x8000u) {
    if (cells * sizeof(uint16_t) > 4 * static_cast<size_t>(kMostPairCells))
      return false;
    countPairsAs<uint16_t>(pairCounts16, low, high, at, n);
  } else {
    if (cells * sizeof(uint32_t) > 4 * static_cast<size_t>(kMostPairCells))
      return false;
    countPairsAs<uint32_t>(pairCounts, low, high, at, n);
  }
  return true;
}

template <class Counter>
void VEKAProjectedLevel::countPairsAs(VEKALargeVector<Counter>& counts, uint32_t low, uint32_t high, const uint32_t* at,
                                      size_t n) {
  const size_t m = high - low;
  // Row x holds the cells of (x, y) for y > x: cell (x, y) is rowBase[x] + y (mod 2^32).
  rowBase.resize(m);
  for (size_t x = 0, start = 0; x < m; start += m - 1 - x, ++x)
    rowBase[x] = static_cast<uint32_t>(start - x - 1);
  for (uint32_t i = low; i < high; ++i)
    childOf[static_cast<size_t>(lastItems[i])] = static_cast<int32_t>(i - low);
  // Room for the largest triangle at once: the counters never move to fresh memory as the nodes
  // grow.
  if (counts.capacity() == 0)
    counts.reserve(4 * static_cast<size_t>(kMostPairCells) / sizeof(Counter));
  counts.resize(m * (m - 1) / 2);
  std::fill(counts.begin(), counts.end(), Counter{0});
  Counter* square = counts.data();
  const uint32_t* base = rowBase.data();
  // A node counted here rather than base by base gives the figure the walk down to its bases
  // would: each occurrence of a base with candidates counts as examined.
  const bool examineBases = static_cast<long>(m) * static_cast<long>(m) > kMostPairCells;
  if (examineBases) {
    rowHasCells.resize(m);
    for (size_t x = 0; x < m; ++x)
      rowHasCells[x] = begins[low + x + 1] > begins[low + x] ? 1 : 0;
  }
  long basesSeen = 0;
  pairItems.resize(m);
  uint32_t* items = pairItems.data();
  const int32_t* child = childOf.data();
  for (size_t e = 0; e < n; ++e) {
    size_t held = 0;
    for (const int32_t* q = data + at[e] + 1; *q >= 0; ++q) {
      const int32_t c = child[*q];
      if (c >= 0)
        items[held++] = static_cast<uint32_t>(c);
    }
    if (examineBases)
      for (size_t x = 0; x < held; ++x)
        basesSeen += rowHasCells[items[x]];
    for (size_t x = 0; x + 1 < held; ++x) {
      const uint32_t row = base[items[x]];
      for (size_t y = x + 1; y < held; ++y)
        ++square[static_cast<uint32_t>(row + items[y])];
    }
  }
  examinedCount += basesSeen;
  const size_t firstFrequent = frequent.size();
  long sum = 0;
  for (uint32_t i = low; i < high; ++i) {
    if (begins[i + 1] == begins[i])
      continue;
    const uint32_t row = base[i - low];
    if (!rows.empty()) {
      // The candidates straight from the rows, in the join's order: no list of them is written.
      uint32_t j = begins[i];
      forCommonOfRows(i, [&](size_t w, uint64_t bits) {
        const int32_t first = static_cast<int32_t>(w * 64);
        do {
          const int32_t last = first + __builtin_ctzll(bits);
          const uint32_t c = square[static_cast<uint32_t>(row + static_cast<uint32_t>(child[last]))];
          sum += c;
          if (static_cast<long>(c) >= minimum)
            frequent.push_back({i, j, last, c});
          ++j;
          bits &= bits - 1;
        } while (bits != 0);
      });
      continue;
    }
    join(i, kept);
    for (size_t j = 0; j < kept.size(); ++j) {
      const uint32_t c = square[static_cast<uint32_t>(row + static_cast<uint32_t>(child[kept[j]]))];
      sum += c;
      if (static_cast<long>(c) >= minimum)
        frequent.push_back({i, begins[i] + static_cast<uint32_t>(j), kept[j], c});
    }
  }
  supportSum += sum;
  examinedCount += sum;
  if (tidsMade && frequent.size() > firstFrequent)
    pairTids(square, low, m, firstFrequent, at, n);
  for (uint32_t i = low; i < high; ++i)
    childOf[static_cast<size_t>(lastItems[i])] = -1;
}

// The ordinals of the node's frequent cells, from a second sweep of its transactions: a cell is a
// base's row and a child's column, and a transaction holds it when both are in it. The frequent
// cells are few: per item of a transaction the sweep looks either at its row's frequent cells
// (is the column's child in the transaction?) or at the transaction's later items (is the cell
// frequent? the triangle, its counts read, marks the frequent cells with their place in the row:
// the counts are below the top bit, and a row has fewer cells than that bit's value), whichever
// are fewer.
template <class Counter>
void VEKAProjectedLevel::pairTids(Counter* square, uint32_t low, size_t m, size_t firstFrequent, const uint32_t* at,
                                  size_t n) {
  size_t more = 0;
  for (size_t f = firstFrequent; f < frequent.size(); ++f)
    more += frequent[f].count;
  if (!roomForTids(more))
    return;
  constexpr Counter kFrequentCell = static_cast<Counter>(Counter{1} << (8 * sizeof(Counter) - 1));
  // The node's frequent entries come by base (row), then by child (column), ascending.
  const size_t cells = frequent.size() - firstFrequent;
  rowFirst.assign(m + 1, 0);
  cellChild.resize(cells);
  cellFill.resize(cells);
  size_t fill = madeTids.size();
  for (size_t f = firstFrequent; f < frequent.size(); ++f) {
    const Frequent& entry = frequent[f];
    const size_t x = entry.base - low;
    ++rowFirst[x + 1];
    cellChild[f - firstFrequent] = static_cast<uint32_t>(childOf[static_cast<size_t>(entry.last)]);
    cellFill[f - firstFrequent] = fill;
    fill += entry.count;
  }
  for (size_t x = 0; x < m; ++x)
    rowFirst[x + 1] += rowFirst[x];
  const uint32_t* base = rowBase.data();
  for (size_t cell = 0; cell < cells; ++cell) {
    const size_t x = frequent[firstFrequent + cell].base - low;
    square[static_cast<uint32_t>(base[x] + cellChild[cell])] =
        static_cast<Counter>(kFrequentCell | static_cast<Counter>(cell - rowFirst[x]));
  }
  resizeTids(fill);
  present.assign(m, 0);
  // Per child whether its row has a frequent cell; one transaction's children, and the places
  // among them of those with such a row (made without a branch: most rows have none).
  rowHasCells.resize(m);
  for (size_t x = 0; x < m; ++x)
    rowHasCells[x] = rowFirst[x + 1] > rowFirst[x] ? 1 : 0;
  pairItems.resize(m);
  withCells.resize(m);
  uint32_t* out = madeTids.data();
  uint32_t* presentAt = present.data();
  const uint32_t* first = rowFirst.data();
  const uint32_t* childAt = cellChild.data();
  size_t* fillAt = cellFill.data();
  const int32_t* child = childOf.data();
  const unsigned char* hasCells = rowHasCells.data();
  uint32_t* items = pairItems.data();
  uint32_t* places = withCells.data();
  for (size_t e = 0; e < n; ++e) {
    const uint32_t stamp = static_cast<uint32_t>(e + 1);
    uint32_t held = 0;
    uint32_t rows = 0;
    const int32_t* q = data + at[e] + 1;
    for (; *q >= 0; ++q) {
      const int32_t c = child[*q];
      if (c >= 0) {
        items[held] = static_cast<uint32_t>(c);
        presentAt[c] = stamp;
        places[rows] = held;
        rows += hasCells[c];
        ++held;
      }
    }
    if (held < 2 || rows == 0)
      continue;
    const uint32_t ordinal = static_cast<uint32_t>(-1 - *q);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t i = places[r];
      const uint32_t x = items[i];
      const uint32_t from = first[x];
      const uint32_t to = first[x + 1];
      if (to - from <= held - i - 1) {
        for (uint32_t cell = from; cell < to; ++cell)
          if (presentAt[childAt[cell]] == stamp)
            out[fillAt[cell]++] = ordinal;
      } else {
        const uint32_t row = base[x];
        for (uint32_t j = i + 1; j < held; ++j) {
          const Counter v = square[static_cast<uint32_t>(row + items[j])];
          if (v & kFrequentCell)
            out[fillAt[from + static_cast<uint32_t>(v & static_cast<Counter>(~kFrequentCell))]++] = ordinal;
        }
      }
    }
  }
}

void VEKAProjectedLevel::countBase(uint32_t base, const uint32_t* at, size_t n) {
  join(base, kept);
  const size_t m = kept.size();
  for (size_t j = 0; j < m; ++j)
    candidateSlot[static_cast<size_t>(kept[j])] = static_cast<uint32_t>(j + 1);
  counters.assign(m + 1, 0);
  for (size_t e = 0; e < n; ++e)
    for (const int32_t* q = data + at[e] + 1; *q >= 0; ++q)
      ++counters[candidateSlot[static_cast<size_t>(*q)]];
  const size_t firstFrequent = frequent.size();
  size_t more = 0;
  for (size_t j = 0; j < m; ++j) {
    const uint32_t c = counters[j + 1];
    supportSum += c;
    examinedCount += c;
    if (static_cast<long>(c) >= minimum) {
      frequent.push_back({base, begins[base] + static_cast<uint32_t>(j), kept[j], c});
      more += c;
    }
  }
  if (tidsMade && frequent.size() > firstFrequent && roomForTids(more)) {
    // A second sweep puts each transaction's ordinal into the lists of its frequent candidates.
    cellFill.assign(m + 1, SIZE_MAX);
    size_t fill = madeTids.size();
    for (size_t f = firstFrequent; f < frequent.size(); ++f) {
      cellFill[candidateSlot[static_cast<size_t>(frequent[f].last)]] = fill;
      fill += frequent[f].count;
    }
    resizeTids(fill);
    for (size_t e = 0; e < n; ++e) {
      const int32_t* end = data + at[e] + 1;
      while (*end >= 0)
        ++end;
      const uint32_t ordinal = static_cast<uint32_t>(-1 - *end);
      for (const int32_t* q = data + at[e] + 1; q < end; ++q) {
        size_t& to = cellFill[candidateSlot[static_cast<size_t>(*q)]];
        if (to != SIZE_MAX)
          madeTids[to++] = ordinal;
      }
    }
  }
  for (size_t j = 0; j < m; ++j)
    candidateSlot[static_cast<size_t>(kept[j])] = 0;
}

// ---- vertical counting --------------------------------------------------------------------------

bool VEKAProjectedLevel::matches(const VEKATidLists& given) const {
  const size_t n = lastItems.size();
  return given.length == k && !given.begins.empty() && static_cast<size_t>(given.size()) == n && given.items.size() == flat.size() &&
         std::equal(flat.begin(), flat.end(), given.items.begin()) && given.begins.back() == given.tids.size();
}

void VEKAProjectedLevel::countVertical(long minSupport, const VEKATidLists& given) {
  startCount(minSupport);
  tidTransactions = given.transactions;
  const size_t n = lastItems.size();
  marks.assign(static_cast<size_t>((given.transactions + 63) / 64), 0);
  if (tidsMade) {
    // The lists are written into one block sized ahead, never moved: a candidate's list is no
    // longer than its base's, a base's lists together no longer than those of its siblings after
    // it, and one candidate writes at most its sibling's list before its count is known.
    double most = 0.0;
    uint64_t longestList = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t length = given.begins[i + 1] - given.begins[i];
      longestList = std::max(longestList, length);
      if (begins[i + 1] == begins[i])
        continue;
      const double candidates = static_cast<double>(begins[i + 1] - begins[i]);
      most += std::min(candidates * static_cast<double>(length),
                       static_cast<double>(given.begins[runEnd[i]] - given.begins[i + 1]));
    }
    most += static_cast<double>(longestList);
    // No more than the lists may take: past that none are made.
    most = std::min(most, static_cast<double>(tidBytes) / 4.0);
    // Where the system gives no such block, the lists grow as they are written.
    if (most > static_cast<double>(madeTids.capacity())) {
      try {
        madeTids.reserve(static_cast<size_t>(most));
      } catch (const std::bad_alloc&) {
      }
    }
  }
  for (size_t i = 0; i < n && !stopNow(); ++i) {
    if (begins[i + 1] == begins[i])
      continue;
    join(i, kept);
    const uint32_t* p = given.tids.data() + given.begins[i];
    const uint32_t* pEnd = given.tids.data() + given.begins[i + 1];
    for (const uint32_t* t = p; t < pEnd; ++t)
      marks[*t >> 6] |= uint64_t{1} << (*t & 63);
    examinedCount += pEnd - p;
    // The candidates' last items are those of siblings after the base, ascending.
    size_t sibling = i + 1;
    for (size_t j = 0; j < kept.size(); ++j) {
      while (lastItems[sibling] != kept[j])
        ++sibling;
      const uint32_t* q = given.tids.data() + given.begins[sibling];
      const uint32_t* qEnd = given.tids.data() + given.begins[sibling + 1];
      examinedCount += qEnd - q;
      uint32_t c = 0;
      if (tidsMade && roomForTids(static_cast<size_t>(qEnd - q))) {
        // The common ordinals are written on as they come and taken back when not frequent.
        const size_t start = madeTids.size();
        resizeTids(start + static_cast<size_t>(qEnd - q));
        uint32_t* out = madeTids.data() + start;
        for (const uint32_t* t = q; t < qEnd; ++t) {
          out[c] = *t;
          c += static_cast<uint32_t>((marks[*t >> 6] >> (*t & 63)) & 1);
        }
        resizeTids(static_cast<long>(c) >= minimum ? start + c : start);
      } else {
        for (const uint32_t* t = q; t < qEnd; ++t)
          c += static_cast<uint32_t>((marks[*t >> 6] >> (*t & 63)) & 1);
      }
      supportSum += c;
      if (static_cast<long>(c) >= minimum)
        frequent.push_back({static_cast<uint32_t>(i), begins[i] + static_cast<uint32_t>(j), kept[j], c});
    }
    for (const uint32_t* t = p; t < pEnd; ++t)
      marks[*t >> 6] = 0;
  }
  marks = std::vector<uint64_t>();
}

VEKATidLists VEKAProjectedLevel::takeTidLists() {
  VEKATidLists out;
  if (!tidsMade)
    return out;
  tidsMade = false;
  const size_t width = static_cast<size_t>(k);
  out.length = k + 1;
  out.transactions = tidTransactions;
  // Written in place: the blocks are sized once, as they were reserved.
  out.items.resize(frequent.size() * (width + 1));
  out.begins.resize(frequent.size() + 1);
  int32_t* items = out.items.data();
  uint64_t* begin = out.begins.data();
  uint64_t at = 0;
  for (const Frequent& f : frequent) {
    const int32_t* base = &flat[static_cast<size_t>(f.base) * width];
    items = std::copy(base, base + width, items);
    *items++ = f.last;
    *begin++ = at;
    at += f.count;
  }
  *begin = at;
  out.tids = std::move(madeTids);
  out.countedRoom = tidRoom;
  madeTids = VEKALargeVector<uint32_t>();
  tidRoom = 0;
  return out;
}

std::vector<long> VEKAProjectedLevel::frequentInTreeOrder(long leafSize, long fanout) const {
  return frequentInTreeOrder(leafSize, fanout, 0, plannedTotal);
}

std::vector<long> VEKAProjectedLevel::frequentInTreeOrder(long leafSize, long fanout, long first, long end,
                                                          const std::function<bool()>& stopped) const {
  const size_t n = lastItems.size();
  const size_t width = static_cast<size_t>(k);
  const uint32_t low = static_cast<uint32_t>(std::max(first, 0L));
  const uint32_t high = static_cast<uint32_t>(std::min(std::max(end, first), plannedTotal));
  // Millions of bases and candidates take a second to go through here: a stop is looked for on the way.
  VEKAStopLook look(stopped);
  // The groups of the range: the bases with candidates in it, the first and last maybe in part;
  // candidates numbered from the range's first.
  std::vector<const int32_t*> bases;
  std::vector<uint32_t> groupBegins;
  std::vector<uint32_t> groupOf(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (look.after())
      return {};
    const uint32_t from = std::max(begins[i], low);
    const uint32_t to = std::min(begins[i + 1], high);
    if (to > from) {
      groupOf[i] = static_cast<uint32_t>(bases.size());
      bases.push_back(&flat[i * width]);
      groupBegins.push_back(from - low);
    }
  }
  groupBegins.push_back(high - low);
  std::vector<VEKAGroupedCandidate> chosen;
  std::vector<uint32_t> chosenAt;
  const bool all = low == 0 && high == static_cast<uint32_t>(plannedTotal);
  // Reserved exactly: a vector of millions that grows by copying is a stretch without a look.
  size_t inRange = all ? frequent.size() : 0;
  for (size_t i = 0; !all && i < frequent.size(); ++i) {
    if (look.after())
      return {};
    inRange += frequent[i].candidate >= low && frequent[i].candidate < high ? 1 : 0;
  }
  chosen.reserve(inRange);
  chosenAt.reserve(all ? 0 : inRange);
  for (size_t i = 0; i < frequent.size(); ++i) {
    if (look.after())
      return {};
    const Frequent& f = frequent[i];
    if (f.candidate < low || f.candidate >= high)
      continue;
    chosen.push_back({groupOf[f.base], f.candidate - low, f.last});
    if (!all)
      chosenAt.push_back(static_cast<uint32_t>(i));
  }
  const std::vector<uint32_t> walk =
      vekATreeOrder(chosen, k + 1, bases, groupBegins, leafSize, fanout, stopped);
  std::vector<long> order(walk.size());
  for (size_t i = 0; i < walk.size(); ++i)
    order[i] = static_cast<long>(all ? walk[i] : chosenAt[walk[i]]);
  return order;
}

bool VEKAProjectedLevel::holdsAt(long i, const long* items, long n) const {
  if (n != k || i < 0 || static_cast<size_t>(i) >= lastItems.size())
    return false;
  const int32_t* have = &flat[static_cast<size_t>(i) * static_cast<size_t>(k)];
  for (long d = 0; d < k; ++d)
    if (have[d] != items[d])
      return false;
  return true;
}

void VEKAProjectedLevel::itemsOf(long i, long* items) const {
  const Frequent& f = frequent[static_cast<size_t>(i)];
  const int32_t* base = &flat[static_cast<size_t>(f.base) * static_cast<size_t>(k)];
  for (long d = 0; d < k; ++d)
    items[d] = base[d];
  items[k] = f.last;
}
