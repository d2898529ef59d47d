// Itemset measures and marks, rule generation from the frequent-itemset tree, rule measures and
// rule pruning, with the normal-tail and bisection routines behind the support interval.
#include "kernels/assoc/rule_generation.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "common/hash_table.h"
#include "common/trace.h"
#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/item_constraints.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/kernel_utils.h"
#include "kernels/assoc/taxonomy.h"

namespace {

// Deletes every rule that doomed selects; returns how many.
template <class Doomed>
long pruneRules(VEKARuleList& rules, Doomed doomed) {
  long removed = 0;
  for (long i = 0; i < rules.rules->count; ++i) {
    const VEKARule* rule = rules.rules->get(i);
    if (rule != nullptr && doomed(*rule)) {
      rules.removeAt(i);
      ++removed;
    }
  }
  return removed;
}

// The rules of one itemset; probe is scratch room for the antecedents, filled in turn with every
// item but one (one probe serves a whole tree instead of an itemset made for each antecedent).
void generateItemsetRules(VEKARuleList& rules, const VEKAHashTree& tree, double minConfidence,
                          const VEKAItemset& source, VEKAItemset& probe) {
  const VEKAItemset* stored = tree.find(source);
  const long index = stored != nullptr ? stored->getIndex() : source.getIndex();
  const long n = source.length();
  // The antecedents of an ascending itemset without repeats are its items but one as they stand:
  // those are looked up in place; any other itemset goes through the sorted probe.
  const long* items = source.itemData();
  bool ascending = true;
  for (long i = 1; i < n && ascending; ++i)
    ascending = items[i - 1] < items[i];
  for (long k = 0; k < n; ++k) {
    const VEKAItemset* antecedent = nullptr;
    if (ascending) {
      antecedent = tree.findWithout(items, n, k);
    } else {
      probe.clearItems();
      for (long i = 0; i < n; ++i)
        if (i != k)
          probe.addItem(source.item(i));
      probe.sortItems();
      antecedent = tree.find(probe);
    }
    // An itemset that the exact recount removed leaves its supersets without this antecedent.
    if (antecedent == nullptr || antecedent->supportCount <= 0)
      continue;
    const double confidence =
        static_cast<double>(source.supportCount) / static_cast<double>(antecedent->supportCount);
    if (!vekAReaches(confidence, minConfidence))
      continue;
    const VEKAItemset* consequent = tree.findSingle(source.item(k));
    if (consequent == nullptr)
      continue;
    rules.append(new VEKARule(antecedent->getIndex(), consequent->getIndex(), index, source.supportCount,
                              confidence, -1.0, -1.0));
  }
}

// Every itemset of a tree copied once into flat records, in the tree's order, with a hash table
// over their items. Rule generation looks up the antecedent of every source and item: in the tree a
// lookup hashes its way down and then compares the itemsets of a leaf one by one, each an object
// with its item array somewhere else on the heap. Here a lookup hashes in constant time from the
// source's prefix and suffix hashes and compares one record. Where an itemset is stored twice the
// first in the tree's order is kept: that is the one a lookup in the tree finds (equal itemsets
// sit in the same node, in the order of the walk). The records and the table lie in an arena,
// whose large blocks are huge pages: faulting in tens of megabytes page by page cost as much as
// the lookups.
class FlatItemsets {
public:
  // Copies the tree; false (nothing kept) when an itemset is not ascending, holds an item outside
  // 0 .. 2^31 - 1 or is too long for a record: the tree is then searched as it stands.
  template <class Eligible>
  bool build(const VEKAHashTree& tree, Eligible eligible) {
    // The itemsets are listed from the tree's nodes first and then asked of the memory a few dozen
    // ahead, the object, its item array and the items in turn: read one after the other, every
    // itemset waited for three misses.
    const size_t total = static_cast<size_t>(tree.size() + tree.rootNode()->endHere.count);
    const VEKAItemset** order =
        static_cast<const VEKAItemset**>(arena.allocateBytes(std::max<size_t>(total, 1) * sizeof(VEKAItemset*)));
    size_t listed = 0;
    tree.forEachStored([&](const VEKAItemset* s) {
      if (listed < total)
        order[listed++] = s;
    });
    if (listed != total)
      return false;
    const auto object = [&](size_t i) { return reinterpret_cast<const char*>(order[i]); };
    for (size_t i = 0; i < total && i < 3 * kAhead; ++i) {
      __builtin_prefetch(object(i));
      __builtin_prefetch(object(i) + 64);
    }
    size_t count = 0;
    for (size_t i = 0; i < total; ++i) {
      if (i + 3 * kAhead < total) {
        __builtin_prefetch(object(i + 3 * kAhead));
        __builtin_prefetch(object(i + 3 * kAhead) + 64);
      }
      if (i + 2 * kAhead < total)
        __builtin_prefetch(order[i + 2 * kAhead]->items);
      if (i + kAhead < total)
        __builtin_prefetch(order[i + kAhead]->items->items);
      const VEKAItemset* s = order[i];
      const long n = s->length();
      const long* items = s->itemData();
      bool fits = n >= 0 && static_cast<size_t>(n) + kHeader <= kChunkWords;
      for (long j = 0; j < n && fits; ++j)
        fits = items[j] >= 0 && items[j] <= INT32_MAX && (j == 0 || items[j - 1] < items[j]);
      if (!fits)
        return false;
      uint32_t* record = append(kHeader + static_cast<size_t>(n));
      if (record == nullptr)
        return false;
      record[0] = static_cast<uint32_t>(n) | (eligible(*s) ? kEligible : 0u);
      const uint64_t support = static_cast<uint64_t>(s->supportCount);
      const uint64_t index = static_cast<uint64_t>(s->getIndex());
      record[1] = static_cast<uint32_t>(support);
      record[2] = static_cast<uint32_t>(support >> 32);
      record[3] = static_cast<uint32_t>(index);
      record[4] = static_cast<uint32_t>(index >> 32);
      for (long j = 0; j < n; ++j)
        record[kHeader + j] = static_cast<uint32_t>(items[j]);
      ++count;
    }
    // At most six entries in ten slots: a probe looks at a couple of slots on average.
    size_t slots = 16;
    while (slots * 6 < 10 * count)
      slots *= 2;
    table = static_cast<Slot*>(arena.allocateBytes(slots * sizeof(Slot)));
    std::fill(table, table + slots, Slot{0, kEmpty});
    mask = slots - 1;
    // The records go in by batches whose slots are asked of the memory first (see generate).
    std::vector<std::pair<uint64_t, uint32_t>> batch;
    const auto insert = [&]() {
      for (const auto& entry : batch)
        __builtin_prefetch(&table[entry.first & mask]);
      for (const auto& [key, at] : batch) {
        const uint32_t* items = word(at) + kHeader;
        size_t slot = key & mask;
        bool present = false;
        for (; table[slot].record != kEmpty; slot = (slot + 1) & mask)
          if (table[slot].tag == static_cast<uint32_t>(key >> 32) && same(table[slot].record, items, length(at))) {
            present = true;
            break;
          }
        // A later copy is never found; as a source its rules carry the number of the first one.
        if (present)
          std::copy(word(table[slot].record) + 3, word(table[slot].record) + 5, word(at) + 3);
        else
          table[slot] = Slot{static_cast<uint32_t>(key >> 32), at};
      }
      batch.clear();
    };
    forEachRecord([&](uint32_t at) {
      const uint32_t* items = word(at) + kHeader;
      uint64_t h = 0;
      for (long i = 0, n = length(at); i < n; ++i)
        h = h * kMultiplier + items[i] + 1;
      batch.emplace_back(finish(h, length(at)), at);
      if (batch.size() >= kBatch)
        insert();
    });
    insert();
    return true;
  }

  // The rules of every eligible record, in the order of the tree. The lookups go in batches of
  // some dozens of sources: every slot is asked of the memory first, then every record a slot
  // names, and only then are they compared, so that the misses of a batch overlap instead of
  // coming one after the other.
  void generate(VEKARuleList& rules, double minConfidence) {
    std::vector<uint64_t> prefix, suffix, powers;
    struct Probe {
      uint64_t key;
      uint32_t source;
      uint32_t skip;
    };
    std::vector<Probe> batch;
    const auto run = [&]() {
      for (const Probe& p : batch)
        __builtin_prefetch(&table[p.key & mask]);
      for (const Probe& p : batch)
        for (size_t slot = p.key & mask; table[slot].record != kEmpty; slot = (slot + 1) & mask)
          if (table[slot].tag == static_cast<uint32_t>(p.key >> 32)) {
            __builtin_prefetch(word(table[slot].record));
            break;
          }
      for (const Probe& p : batch) {
        const uint32_t* items = word(p.source) + kHeader;
        const long n = length(p.source);
        const uint32_t antecedent = find(p.key, items, n, p.skip);
        // An itemset that the exact recount removed leaves its supersets without this antecedent.
        if (antecedent == kEmpty || supportOf(antecedent) <= 0)
          continue;
        const long support = supportOf(p.source);
        const double confidence = static_cast<double>(support) / static_cast<double>(supportOf(antecedent));
        if (!vekAReaches(confidence, minConfidence))
          continue;
        const uint32_t consequent = find(finish(items[p.skip] + uint64_t{1}, 1), items + p.skip, 1, 1);
        if (consequent == kEmpty)
          continue;
        rules.append(new VEKARule(indexOf(antecedent), indexOf(consequent), indexOf(p.source), support, confidence,
                                  -1.0, -1.0));
      }
      batch.clear();
    };
    forEachRecord([&](uint32_t at) {
      const long n = length(at);
      if (n < 2 || (*word(at) & kEligible) == 0)
        return;
      const uint32_t* items = word(at) + kHeader;
      // prefix[j]: hash of the first j items; suffix[j]: of the items from j on, as the tail of an
      // itemset (each item weighted by the power of the items after it); powers[j] = multiplier^j.
      prefix.assign(static_cast<size_t>(n + 1), 0);
      suffix.assign(static_cast<size_t>(n + 1), 0);
      powers.assign(static_cast<size_t>(n + 1), 1);
      for (long j = 0; j < n; ++j) {
        prefix[j + 1] = prefix[j] * kMultiplier + items[j] + 1;
        powers[j + 1] = powers[j] * kMultiplier;
      }
      for (long j = n - 1; j >= 0; --j)
        suffix[j] = suffix[j + 1] + (items[j] + uint64_t{1}) * powers[n - 1 - j];
      for (long k = 0; k < n; ++k)
        batch.push_back(Probe{finish(prefix[k] * powers[n - 1 - k] + suffix[k + 1], n - 1), at,
                              static_cast<uint32_t>(k)});
      if (batch.size() >= kBatch)
        run();
    });
    run();
  }

private:
  struct Slot {
    uint32_t tag;    // high half of the key
    uint32_t record; // position of the record, kEmpty for a free slot
  };
  // A record: length (with the eligible bit), support (low, high), index (low, high), the items.
  // Records lie in chunks of kChunkWords words, none across two; a position is chunk x kChunkWords
  // + offset, and kSkip in a length word sends the walk on to the next chunk.
  static constexpr size_t kHeader = 5;
  static constexpr uint32_t kEligible = 0x80000000u;
  static constexpr uint32_t kSkip = 0x7fffffffu;
  static constexpr size_t kChunkShift = 20;
  static constexpr size_t kChunkWords = size_t{1} << kChunkShift;
  static constexpr uint32_t kEmpty = 0xffffffffu;
  static constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
  static constexpr size_t kBatch = 256;
  static constexpr size_t kAhead = 8;

  static uint64_t finish(uint64_t h, long n) {
    return vekMix64(h ^ static_cast<uint64_t>(n) * 0xc2b2ae3d27d4eb4full);
  }

  uint32_t* word(uint32_t at) const { return chunks[at >> kChunkShift] + (at & (kChunkWords - 1)); }
  // Room for a record of the given words at the end; null when positions run out.
  uint32_t* append(size_t words) {
    size_t offset = end & (kChunkWords - 1);
    if (chunks.empty() || offset + words > kChunkWords) {
      if (!chunks.empty() && offset < kChunkWords)
        chunks.back()[offset] = kSkip;
      end = chunks.size() << kChunkShift;
      if (end + kChunkWords > kEmpty)
        return nullptr;
      chunks.push_back(static_cast<uint32_t*>(arena.allocateBytes(kChunkWords * sizeof(uint32_t))));
      offset = 0;
    }
    uint32_t* record = chunks.back() + offset;
    end += words;
    return record;
  }
  template <class Visit>
  void forEachRecord(Visit visit) const {
    for (size_t at = 0; at < end;) {
      if (*word(static_cast<uint32_t>(at)) == kSkip) {
        at = ((at >> kChunkShift) + 1) << kChunkShift;
        continue;
      }
      visit(static_cast<uint32_t>(at));
      at += kHeader + length(static_cast<uint32_t>(at));
    }
  }
  long length(uint32_t at) const { return static_cast<long>(*word(at) & ~kEligible); }
  long supportOf(uint32_t at) const {
    const uint32_t* record = word(at);
    return static_cast<long>(static_cast<uint64_t>(record[1]) | static_cast<uint64_t>(record[2]) << 32);
  }
  long indexOf(uint32_t at) const {
    const uint32_t* record = word(at);
    return static_cast<long>(static_cast<uint64_t>(record[3]) | static_cast<uint64_t>(record[4]) << 32);
  }
  // Whether the record holds the n items without the one at skip (skip = n: all of them).
  bool sameWithout(uint32_t at, const uint32_t* items, long n, long skip) const {
    const long m = skip < n ? n - 1 : n;
    if (length(at) != m)
      return false;
    const uint32_t* have = word(at) + kHeader;
    for (long i = 0; i < m; ++i)
      if (have[i] != items[i < skip ? i : i + 1])
        return false;
    return true;
  }
  bool same(uint32_t at, const uint32_t* items, long n) const { return sameWithout(at, items, n, n); }
  uint32_t find(uint64_t key, const uint32_t* items, long n, long skip) const {
    for (size_t slot = key & mask; table[slot].record != kEmpty; slot = (slot + 1) & mask)
      if (table[slot].tag == static_cast<uint32_t>(key >> 32) && sameWithout(table[slot].record, items, n, skip))
        return table[slot].record;
    return kEmpty;
  }

  VEKACandidateArena arena;
  std::vector<uint32_t*> chunks;
  size_t end = 0;
  Slot* table = nullptr;
  size_t mask = 0;
};

} // namespace

bool vekAReaches(double value, double threshold) {
  return value >= threshold - 1e-9 * std::max(1.0, std::fabs(threshold));
}

double vekANormalDensity(double x) { return std::exp(-x * x / 2.0) * 0.3989422804; }

double vekANormalUpperTail(double z) {
  static const double points[][2] = {{0.1, 0.4602}, {0.2, 0.4207}, {0.3, 0.3821}, {0.5, 0.3085},
                                     {0.8, 0.2119}, {1.0, 0.1587}, {2.0, 0.0228}, {3.0, 0.0013}};
  double d = z - 0.002;
  double tail = 0.0;
  for (const auto& point : points)
    if (point[0] >= z) {
      d = point[0];
      tail = point[1];
      break;
    }
  return tail + (d - z) * 0.25 *
                    (vekANormalDensity(z) + 2.0 * vekANormalDensity((z + d) / 2.0) + vekANormalDensity(d));
}

void vekABisect(double (*f)(double), double target, double& lo, double& hi, double tol) {
  double width = hi - lo;
  const double fLo = f(lo);
  double fHi = f(hi);
  if ((fLo - target) * (fHi - target) > 0.0) {
    std::cerr << "Bad starting interval!  Exiting.\n" << fLo << "," << fHi << "\n";
    return;
  }
  while (width > tol) {
    const double middle = (lo + hi) * 0.5;
    const double fMiddle = f(middle);
    if ((fMiddle - target) * (fHi - target) > 0.0) {
      hi = middle;
      fHi = fMiddle;
      width = middle - lo;
    } else {
      lo = middle;
      width = hi - middle;
    }
  }
}

double vekANormalQuantile(double q) {
  double lo = 0.0, hi = 100.0;
  vekABisect(vekANormalUpperTail, q, lo, hi, 1e-6);
  return lo;
}

std::pair<double, double> vekAWilsonInterval(double a, double p, long n) {
  const double z = vekANormalQuantile(a * 0.5);
  const double z2n = z * z / static_cast<double>(n);
  const double A = 1.0 + z2n;
  const double B = -(z2n + 2.0 * p);
  const double centre = -B / (2.0 * A);
  const double half = std::sqrt(B * B - 4.0 * A * p * p) / (2.0 * A);
  return {centre - half, centre + half};
}

void vekASetItemsetMeasures(VEKALargeItemset& itemset, const VEKAItemStatistics& statistics, long units,
                            double confidenceLevel) {
  const double s = static_cast<double>(itemset.supportCount) / static_cast<double>(units);
  const double e = itemset.expectedFrequency(statistics);
  itemset.supportRatio = s / e;
  itemset.supportDifference = (s - e) * 100.0;
  std::pair<double, double> bounds{0.0, 0.0};
  if (confidenceLevel > 0.0)
    bounds = vekAWilsonInterval(1.0 - confidenceLevel, s, units);
  itemset.supportLowerBound = bounds.first;
  itemset.supportUpperBound = bounds.second;
}

bool vekAMarkUninteresting(VEKALargeItemset& itemset, double interest) {
  const double r = itemset.supportRatio;
  if (vekAReaches(r, interest) || vekAReaches(1.0 / interest, r))
    return true;
  itemset.supportRatio = -4.0;
  return false;
}

bool vekAMarkByPValue(VEKALargeItemset& itemset, double threshold) {
  if (itemset.supportRatio < 0.0 || itemset.length() < 2 || !(itemset.supportDifference < threshold))
    return false;
  itemset.supportRatio = -6.0;
  return true;
}

bool vekAMarkLowLift(VEKALargeItemset& itemset, double threshold) {
  if (itemset.supportRatio < 0.0 || vekAReaches(itemset.supportRatio, threshold))
    return false;
  itemset.supportRatio = -5.0;
  return true;
}

void vekAGenerateRules(const VEKAKernelParameters& parameters, const VEKAHashTree& tree,
                       const VEKATaxonomy* taxonomy, VEKARuleList& rules) {
  vekAGenerateRulesFromTree(rules, tree, taxonomy, parameters.minConfidence, parameters);
}

void vekAGenerateRulesFromTree(VEKARuleList& rules, const VEKAHashTree& tree, const VEKATaxonomy* taxonomy,
                               double minConfidence, const VEKAKernelParameters& parameters) {
  if (parameters.negativeBorder)
    return;
  const long mode = parameters.constraintMode;
  // General constraints are tested against the lists of every item with its ancestors, which must
  // cover every item of the tree (an item outside the taxonomy, or every item without one, is its
  // list's only entry).
  std::unique_ptr<VEKAFlatTaxonomy> flat;
  if (mode == 3) {
    long highestItem = 0;
    VEKAHashTreeIterator items(tree);
    for (const VEKAItemset* s = items.next(); s != nullptr; s = items.next())
      if (s->length() > 0)
        highestItem = std::max(highestItem, s->item(s->length() - 1));
    VEKAItemBitmap everything(highestItem + 1);
    for (long i = 0; i <= highestItem; ++i)
      everything.set(i);
    const VEKATaxonomy none;
    flat = std::make_unique<VEKAFlatTaxonomy>();
    flat->build(taxonomy != nullptr ? *taxonomy : none, &everything);
  }
  const auto eligible = [&](const VEKAItemset& source) {
    if (source.length() < 2 || source.secondMeasure() < 0.0)
      return false;
    if (mode == 3 && (parameters.constraintList == nullptr || !parameters.constraintList->matches(source, *flat)))
      return false;
    if (mode == 1 && (parameters.constraintItems == nullptr || !source.anyItemInMask(*parameters.constraintItems)))
      return false;
    return true;
  };
  // Rules change no itemset and nothing of the tree: the sources are visited in the tree's order
  // without a snapshot of it.
  FlatItemsets flatItemsets;
  if (flatItemsets.build(tree, eligible)) {
    flatItemsets.generate(rules, minConfidence);
    return;
  }
  VEKAItemset probe(2, 0);
  tree.forEachStored([&](const VEKAItemset* source) {
    if (eligible(*source))
      generateItemsetRules(rules, tree, minConfidence, *source, probe);
  });
}

void vekAGenerateItemsetRules(VEKARuleList& rules, const VEKAHashTree& tree, double minConfidence,
                              const VEKAItemset& source) {
  VEKAItemset probe(source.length(), 0);
  generateItemsetRules(rules, tree, minConfidence, source, probe);
}

void vekASetRuleMeasures(VEKARuleList& rules, const VEKAItemsetList& itemsets,
                         const VEKAItemStatistics& statistics) {
  const double transactions = static_cast<double>(statistics.transactionCount);
  for (long i = 0; i < rules.rules->count; ++i) {
    VEKARule* rule = rules.rules->get(i);
    if (rule == nullptr)
      continue;
    const VEKAItemset* consequent = itemsets.at(rule->consequent);
    if (consequent == nullptr)
      continue;
    const double b = static_cast<double>(consequent->supportCount) / transactions;
    rule->confidenceDifference = (rule->confidence - b) * 100.0;
    rule->lift = rule->confidence / b;
  }
}

long vekAPruneRulesByPValue(double threshold, VEKARuleList& rules, bool quiet) {
  const double limit = std::log(threshold);
  const long removed = pruneRules(rules, [limit](const VEKARule& r) { return r.confidenceDifference > limit; });
  if (!quiet)
    vekATraceLine("P-value measure pruned %ld rules.", removed);
  return removed;
}

long vekAPruneRulesByLift(double threshold, VEKARuleList& rules, bool quiet) {
  const long removed = pruneRules(rules, [threshold](const VEKARule& r) { return !vekAReaches(r.lift, threshold); });
  if (!quiet)
    vekATraceLine("Lift measure pruned %ld rules.", removed);
  return removed;
}
