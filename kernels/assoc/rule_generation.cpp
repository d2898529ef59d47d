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

#include "common/trace.h"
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

// The itemsets of a tree by their items, for the lookups of rule generation: every frequent
// itemset asks for each of its items the itemset of the others, millions of lookups on dense data,
// and a walk down the tree costs a jump per level and a scan of a leaf. A slot holds a part of the
// itemset's hash next to its place in the list of the tree's itemsets, whose items and length are
// kept beside the list, so that a probe reads an itemset's items only where the hashes agree and
// nothing else of it. The hash is a sum over the items, so that the hash of an itemset without one
// item is one subtraction, and the slots of all of an itemset's antecedents are asked for before
// the first is read. The index answers only while no two itemsets have the same items (then it
// finds what the tree finds); otherwise the tree answers.
class RuleItemsetIndex {
public:
  //! Over the itemsets (kept by the caller), in their order.
  explicit RuleItemsetIndex(const std::vector<const VEKAItemset*>& list) : itemsets(list) {
    if (itemsets.size() >= size_t(UINT32_MAX) / 2)
      return;
    keys.reserve(itemsets.size());
    for (const VEKAItemset* s : itemsets)
      keys.push_back(Key{s->itemData(), s->length()});
    size_t slots = 16;
    while (slots < 2 * itemsets.size())
      slots *= 2;
    table.assign(slots, Slot{0, 0});
    mask = slots - 1;
    for (size_t i = 0; i < itemsets.size(); ++i) {
      const Key& key = keys[i];
      const uint64_t hash = setHash(key.items, key.length);
      if (find(key.items, key.length, hash) != nullptr) {
        table.clear();
        keys.clear();
        return;
      }
      size_t at = hash & mask;
      while (table[at].place != 0)
        at = (at + 1) & mask;
      table[at] = Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(i + 1)};
    }
  }

  //! False when two itemsets have the same items: the tree must answer.
  bool usable() const { return !table.empty(); }

  static uint64_t itemHash(long item) {
    // The finaliser of splitmix64: item numbers are small and dense, their hashes must not be.
    uint64_t z = static_cast<uint64_t>(item) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  static uint64_t setHash(const long* items, long n) {
    uint64_t h = static_cast<uint64_t>(n) * kLengthStep;
    for (long i = 0; i < n; ++i)
      h += itemHash(items[i]);
    return h;
  }
  //! The hash of the n items but the one at skip, from that of all n.
  static uint64_t hashWithout(const long* items, long skip, uint64_t hash) {
    return hash - itemHash(items[skip]) - kLengthStep;
  }
  //! Asks for the first slot of hash to be read.
  void prefetch(uint64_t hash) const { __builtin_prefetch(&table[hash & mask]); }
  //! Asks for the key of the first slot of hash to be read, and with step 2 for its items.
  void prefetchKey(uint64_t hash, int step) const {
    const Slot& slot = table[hash & mask];
    if (slot.place == 0)
      return;
    if (step == 1)
      __builtin_prefetch(&keys[slot.place - 1]);
    else
      __builtin_prefetch(keys[slot.place - 1].items);
  }

  //! The itemset of the n items in their order (hash: theirs).
  const VEKAItemset* find(const long* items, long n, uint64_t hash) const {
    return probe(hash, [&](const Key& key) { return key.length == n && same(key.items, items, n); });
  }
  //! The itemset of the n items but the one at skip (hashWithout: that of the n - 1).
  const VEKAItemset* findWithout(const long* items, long n, long skip, uint64_t hashWithout) const {
    return probe(hashWithout, [&](const Key& key) {
      return key.length == n - 1 && same(key.items, items, skip) &&
             same(key.items + skip, items + skip + 1, n - 1 - skip);
    });
  }

private:
  struct Slot {
    uint32_t check; // the hash's high half
    uint32_t place; // 1 + the itemset's place in the list; 0 for a free slot
  };
  struct Key {
    const long* items;
    long length;
  };
  static constexpr uint64_t kLengthStep = 0x2545F4914F6CDD1Dull;

  // Itemsets are a few items long: a loop costs less than a call to compare memory.
  static bool same(const long* a, const long* b, long n) {
    for (long i = 0; i < n; ++i)
      if (a[i] != b[i])
        return false;
    return true;
  }

  template <class Same>
  const VEKAItemset* probe(uint64_t hash, Same sameKey) const {
    const uint32_t check = static_cast<uint32_t>(hash >> 32);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = table[at];
      if (slot.place == 0)
        return nullptr;
      if (slot.check == check && sameKey(keys[slot.place - 1]))
        return itemsets[slot.place - 1];
    }
  }

  const std::vector<const VEKAItemset*>& itemsets;
  std::vector<Key> keys;
  std::vector<Slot> table;
  size_t mask = 0;
};

// The rules of one itemset; probe is scratch room for the antecedents, filled in turn with every
// item but one (one probe serves a whole tree instead of an itemset made for each antecedent).
// index, when given, answers the lookups of an ascending itemset in place of the tree; hashes is
// its scratch room.
void generateItemsetRules(VEKARuleList& rules, const VEKAHashTree& tree, double minConfidence,
                          const VEKAItemset& source, VEKAItemset& probe, const RuleItemsetIndex* index,
                          std::vector<uint64_t>& hashes) {
  const long n = source.length();
  // The antecedents of an ascending itemset without repeats are its items but one as they stand:
  // those are looked up in place; any other itemset goes through the sorted probe.
  const long* items = source.itemData();
  bool ascending = true;
  for (long i = 1; i < n && ascending; ++i)
    ascending = items[i - 1] < items[i];
  const bool indexed = ascending && index != nullptr;
  const VEKAItemset* stored = nullptr;
  if (indexed) {
    const uint64_t hash = RuleItemsetIndex::setHash(items, n);
    hashes.resize(static_cast<size_t>(n));
    // The reads of the lookups go out together, a step at a time, so that their waits overlap.
    index->prefetch(hash);
    for (long k = 0; k < n; ++k) {
      hashes[static_cast<size_t>(k)] = RuleItemsetIndex::hashWithout(items, k, hash);
      index->prefetch(hashes[static_cast<size_t>(k)]);
    }
    for (int step = 1; step <= 2; ++step)
      for (long k = 0; k < n; ++k)
        index->prefetchKey(hashes[static_cast<size_t>(k)], step);
    stored = index->find(items, n, hash);
  } else {
    stored = tree.find(source);
  }
  const long itemsetIndex = stored != nullptr ? stored->getIndex() : source.getIndex();
  for (long k = 0; k < n; ++k) {
    const VEKAItemset* antecedent = nullptr;
    if (indexed) {
      antecedent = index->findWithout(items, n, k, hashes[static_cast<size_t>(k)]);
    } else if (ascending) {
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
    rules.append(new VEKARule(antecedent->getIndex(), consequent->getIndex(), itemsetIndex, source.supportCount,
                              confidence, -1.0, -1.0));
  }
}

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
  VEKAItemset probe(2, 0);
  // One walk of the tree gives the sources in its order and the itemsets of the index.
  std::vector<const VEKAItemset*> sources;
  sources.reserve(static_cast<size_t>(std::max(tree.size(), 0L)));
  tree.forEachStored([&](const VEKAItemset* s) { sources.push_back(s); });
  const RuleItemsetIndex lookup(sources);
  const RuleItemsetIndex* index = lookup.usable() ? &lookup : nullptr;
  std::vector<uint64_t> hashes;
  for (size_t i = 0; i < sources.size(); ++i) {
    // The sources lie anywhere in memory: each one, its item array and its items are asked for
    // some sources ahead.
    if (i + 16 < sources.size())
      __builtin_prefetch(sources[i + 16]);
    if (i + 8 < sources.size())
      __builtin_prefetch(sources[i + 8]->items);
    if (i + 4 < sources.size())
      __builtin_prefetch(sources[i + 4]->itemData());
    const VEKAItemset* source = sources[i];
    if (source->length() < 2 || source->secondMeasure() < 0.0)
      continue;
    if (mode == 3 && (parameters.constraintList == nullptr || !parameters.constraintList->matches(*source, *flat)))
      continue;
    if (mode == 1 && (parameters.constraintItems == nullptr || !source->anyItemInMask(*parameters.constraintItems)))
      continue;
    generateItemsetRules(rules, tree, minConfidence, *source, probe, index, hashes);
  }
}

void vekAGenerateItemsetRules(VEKARuleList& rules, const VEKAHashTree& tree, double minConfidence,
                              const VEKAItemset& source) {
  VEKAItemset probe(source.length(), 0);
  std::vector<uint64_t> hashes;
  generateItemsetRules(rules, tree, minConfidence, source, probe, nullptr, hashes);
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
