// The candidate generator: three resumable joins over sorted views of one level's itemsets, each
// followed by the subset check, and the filling of a candidate tree up to a memory limit.
#include "kernels/assoc/candidate_generator.h"

#include <algorithm>
#include <cstdint>

#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/projected_level.h"
#include "kernels/assoc/quick_sort.h"

VEKACandidateGenerator::VEKACandidateGenerator(const VEKAHashTree& listTree,
                                               const VEKAHashTree& checkTree,
                                               VEKAPassStatistics& statistics,
                                               VEKAStatusReporter& reporter,
                                               const VEKAItemBitmap* itemMask,
                                               const VEKAHashTree* filledTree, unsigned char selfJoin,
                                               long itemTableSize)
    : checkTree(checkTree), statistics(statistics), itemMask(itemMask),
      filledTree(itemMask != nullptr ? filledTree : nullptr), selfJoin(selfJoin),
      prefixList(listTree.toList()), inner(selfJoin ? -1 : 0), phase(itemMask != nullptr ? 0 : 2) {
  prefixList->ownsItemsets = 0;
  prefixList->sortByItems();
  // An empty list joins nothing: every phase finds its list exhausted.
  scratch.reset(prefixList->entryCount() > 0 ? new VEKAItemset(*prefixList->at(0))
                                             : new VEKAItemset(2, 0));
  joinLength = scratch->length();
  work.resize(joinLength + 1);
  if (itemMask != nullptr) {
    suffixList.reset(listTree.toList());
    suffixList->ownsItemsets = 0;
    suffixList->sort(vekACompareItemsetsFromSecond);
  }
  // A plain join of a level with itself: a base's candidates are its siblings after it whose joins
  // have every other subset in the level, the items that the runs of the base without one of its
  // items (each a run of the level sorted) share with its siblings. Found once per base, that
  // replaces a lookup per subset and candidate, which on dense data (many siblings per base, most
  // candidates kept) is most of the join's time.
  if (itemMask == nullptr && this->filledTree == nullptr && !selfJoin && &listTree == &checkTree &&
      itemTableSize > 0 && joinLength >= 2 && prefixList->entryCount() > 0) {
    joinedLevel = std::make_unique<VEKAProjectedLevel>(checkTree, itemTableSize);
    if (!joinedLevel->inItemOrder())
      joinedLevel.reset();
  }
  if (joinedLevel == nullptr)
    buildIndex();
  indexItems.resize(joinLength + 1);
  reporter.lastProgress = 0.0;
  reporter.span = itemMask == nullptr ? 1.0 : joinLength == 2 ? 0.3333 : 0.5;
}

VEKACandidateGenerator::~VEKACandidateGenerator() = default;

// Every candidate is checked against up to all but two of its subsets, and a dense level makes
// millions: looked up in the tree, each walked down to a leaf of dozens of itemsets. The index
// answers the same (the tree's itemsets as they stand) with a hash and one comparison; a tree it
// cannot take (items beyond 32 bits, unsorted itemsets) is searched as before.
void VEKACandidateGenerator::buildIndex() {
  indexBuilt = true;
  index = std::make_unique<VEKAItemsetIndex>();
  if (!index->build(checkTree))
    index.reset();
}

bool VEKACandidateGenerator::baseJoined(const VEKAItemset& p) {
  if (joinedLevel == nullptr)
    return false;
  if (outer == joinedBase)
    return true;
  // The sorted list and the joined level order the same itemsets alike: position outer of one is
  // position outer of the other. Checked base by base all the same, as the items are read here.
  if (!joinedLevel->holdsAt(outer, p.itemData(), p.length())) {
    joinedLevel.reset();
    joinedBase = -1;
    if (!indexBuilt)
      buildIndex();
    return false;
  }
  joinedLevel->candidatesOf(outer, baseCandidates);
  joinedBase = outer;
  baseCursor = 0;
  return true;
}

bool VEKACandidateGenerator::joinedHolds(long last) {
  const size_t n = baseCandidates.size();
  while (baseCursor < n && baseCandidates[baseCursor] < last)
    ++baseCursor;
  return baseCursor < n && baseCandidates[baseCursor] == last;
}

long VEKACandidateGenerator::memorySize() const {
  return 68 + prefixList->memorySize() + (suffixList ? suffixList->memorySize() : 0) +
         scratch->memorySize();
}

bool VEKACandidateGenerator::next(const VEKAItemset*& base, long& item, VEKAStatusReporter& reporter) {
  if (phase == 0) {
    if (nextSuffixJoin(base, item))
      return true;
    reporter.base = reporter.span;
    phase = joinLength == 2 ? 1 : 2;
    outer = prefixGroupStart = prefixGroupEnd = suffixGroupStart = suffixGroupEnd = 0;
  }
  if (phase == 1) {
    if (nextChainJoin(base, item))
      return true;
    reporter.base += reporter.span;
    phase = 2;
    outer = prefixGroupStart = prefixGroupEnd = suffixGroupStart = suffixGroupEnd = 0;
  }
  return nextPrefixJoin(base, item);
}

long VEKACandidateGenerator::findGroupEnd(const VEKAItemsetList& list, long start, long from, long to) {
  const VEKAItemset* first = list.at(start);
  long end = start + 1;
  for (; end < list.entryCount(); ++end) {
    const VEKAItemset* other = list.at(end);
    long i = from;
    while (i < to && other->item(i) == first->item(i))
      ++i;
    if (i < to)
      break;
  }
  return end;
}

// Phase 0: a = (a0, s...) and b = (b0, s...) give (a0, b0, s...); the subsets without a0 and b0 are
// a and b themselves, so the ones without the later items are checked, last first.
bool VEKACandidateGenerator::nextSuffixJoin(const VEKAItemset*& base, long& item) {
  const long m = joinLength;
  while (nextPair(*suffixList, 1, m, suffixGroupStart, suffixGroupEnd)) {
    const VEKAItemset* a = suffixList->at(outer);
    const VEKAItemset* b = suffixList->at(inner);
    const long a0 = a->item(0);
    if (filledTree != nullptr && filledTree->findWithFirst(a0, *b) != nullptr)
      continue;
    work[0] = a0;
    for (long i = 0; i < m; ++i)
      work[i + 1] = b->item(i);
    vekA::insertionSortRange(work.data(), 0, m, [](long x, long y) { return x - y; });
    keyed = false;
    if (pruned(m, 2, -1)) {
      countPruned();
      continue;
    }
    base = b;
    item = a0;
    return true;
  }
  return false;
}

// Phase 1 (pairs only): (e, f) and (f, j) give (e, f, j), which both other joins miss when (e, j) is
// not in the level (it lacks a selected item); (e, j) is the one subset left to check.
bool VEKACandidateGenerator::nextChainJoin(const VEKAItemset*& base, long& item) {
  const long suffixCount = suffixList->entryCount();
  for (;;) {
    if (outer >= prefixGroupEnd) {
      if (prefixGroupEnd >= prefixList->entryCount())
        return false;
      prefixGroupStart = prefixGroupEnd;
      prefixGroupEnd = findGroupEnd(*prefixList, prefixGroupStart, 0, 1);
      const long f = prefixList->at(prefixGroupStart)->item(0);
      if (suffixSearch >= suffixCount)
        suffixSearch = 0;
      while (suffixSearch < suffixCount && suffixList->at(suffixSearch)->item(1) < f)
        ++suffixSearch;
      suffixGroupStart = suffixSearch;
      while (suffixSearch < suffixCount && suffixList->at(suffixSearch)->item(1) == f)
        ++suffixSearch;
      suffixGroupEnd = suffixSearch;
      outer = suffixGroupStart < suffixGroupEnd ? prefixGroupStart : prefixGroupEnd;
      inner = suffixGroupStart - 1;
      continue;
    }
    if (++inner >= suffixGroupEnd) {
      ++outer;
      inner = suffixGroupStart - 1;
      continue;
    }
    const VEKAItemset* ef = suffixList->at(inner);
    const long j = prefixList->at(outer)->item(1);
    if (filledTree != nullptr && filledTree->findWithLast(*ef, j) != nullptr)
      continue;
    work[0] = ef->item(0);
    work[1] = ef->item(1);
    work[2] = j;
    keyed = false;
    if (missing(1)) {
      countPruned();
      continue;
    }
    base = ef;
    item = j;
    return true;
  }
}

// Phase 2: p and q agreeing on their first m - 1 items give p followed by q's last item; the
// subsets without p's and q's last items are p and q, so those without the earlier items are
// checked, first first.
bool VEKACandidateGenerator::nextPrefixJoin(const VEKAItemset*& base, long& item) {
  const long m = joinLength;
  while (nextPair(*prefixList, 0, m - 1, prefixGroupStart, prefixGroupEnd)) {
    const VEKAItemset* p = prefixList->at(outer);
    const long last = prefixList->at(inner)->item(m - 1);
    if (filledTree != nullptr && filledTree->findWithLast(*p, last) != nullptr)
      continue;
    if (baseJoined(*p)) {
      if (!joinedHolds(last)) {
        countPruned();
        continue;
      }
      base = p;
      item = last;
      return true;
    }
    for (long i = 0; i < m; ++i)
      work[i] = p->item(i);
    work[m] = last;
    vekA::insertionSortRange(work.data(), 0, m, [](long x, long y) { return x - y; });
    keyed = false;
    if (pruned(0, m - 2, 1)) {
      countPruned();
      continue;
    }
    base = p;
    item = last;
    return true;
  }
  return false;
}

bool VEKACandidateGenerator::nextPair(const VEKAItemsetList& list, long from, long to,
                                      long& groupStart, long& groupEnd) {
  for (;;) {
    if (outer >= groupEnd) {
      if (groupEnd >= list.entryCount())
        return false;
      groupStart = groupEnd;
      groupEnd = findGroupEnd(list, groupStart, from, to);
      outer = groupStart;
      inner = selfJoin ? groupStart - 1 : outer;
    } else if (++inner >= groupEnd) {
      ++outer;
      inner = selfJoin ? groupStart - 1 : outer;
    } else {
      return true;
    }
  }
}

bool VEKACandidateGenerator::pruned(long first, long last, long step) {
  if ((last - first) * step < 0)
    return false;
  for (long p = first;; p += step) {
    if (missing(p))
      return true;
    if (p == last)
      return false;
  }
}

bool VEKACandidateGenerator::missing(long skip) {
  const long* items = work.data();
  const long n = joinLength + 1;
  if (itemMask != nullptr) {
    bool masked = false;
    for (long i = 0; i < n && !masked; ++i)
      masked = i != skip && itemMask->test(items[i]);
    if (!masked)
      return false;
  }
  if (index != nullptr && !keyed) {
    indexable = true;
    for (long i = 0; i < n && indexable; ++i) {
      indexable = items[i] >= 0 && items[i] <= INT32_MAX;
      indexItems[i] = static_cast<uint32_t>(items[i]);
    }
    if (indexable)
      keys.of(indexItems.data(), n);
    keyed = true;
  }
  if (index != nullptr && indexable)
    return index->find(keys.without(skip), indexItems.data(), n, skip) == VEKAItemsetIndex::kEmpty;
  return checkTree.findWithout(items, n, skip) == nullptr;
}

void VEKACandidateGenerator::countPruned() { ++statistics.prunedCount[statistics.currentRow]; }

bool vekAFillCandidates(VEKACandidateGenerator& generator, VEKAHashTree& tree, long freeBytes,
                        VEKAStatusReporter& reporter, VEKACandidateArena* arena) {
  const VEKAItemset* base = nullptr;
  long item = 0;
  const long arenaStart = arena != nullptr ? arena->bytesHeld() : 0;
  long heapCandidates = 0;
  while (generator.next(base, item, reporter)) {
    VEKAItemset* candidate;
    if (arena != nullptr) {
      candidate = arena->newCandidate(*base, item);
    } else {
      candidate = new VEKAItemset(*base, item);
      heapCandidates += VEKAHashTree::heapBytes(sizeof(VEKAItemset)) + VEKAHashTree::heapBytes(sizeof(VEKArray<long>)) +
                        VEKAHashTree::heapBytes(sizeof(long) * static_cast<size_t>(candidate->items->capacity));
    }
    // The joins hand out ascending items but for the suffix join's first one: most need no sort.
    const long* made = candidate->itemData();
    bool ascending = true;
    for (long i = 1, n = candidate->length(); i < n && ascending; ++i)
      ascending = made[i - 1] < made[i];
    if (!ascending)
      candidate->sortRange(0, candidate->length() - 1);
    tree.insert(candidate);
    const long real = tree.footprint + (arena != nullptr ? arena->bytesHeld() - arenaStart : heapCandidates);
    if (freeBytes - std::max(tree.memory, real) <= 8192)
      return true;
  }
  return false;
}
