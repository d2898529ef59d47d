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
#include "kernels/assoc/itemset_index.h"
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

// The rules of every eligible record of index, in the order of the tree. The lookups go in batches
// of some dozens of sources: every slot is asked of the memory first, then every record a slot
// names, and only then are they compared, so that the misses of a batch overlap instead of coming
// one after the other.
void generateIndexedRules(const VEKAItemsetIndex& index, VEKARuleList& rules, double minConfidence,
                          VEKARuleSourceHook hook, void* context) {
  constexpr size_t kBatch = 256;
  VEKAItemsetIndex::Keys keys;
  struct Probe {
    uint64_t key;
    uint32_t source;
    uint32_t skip;
  };
  std::vector<Probe> batch;
  // The consequents are the one-item itemsets, a few thousand asked for once per rule: each is
  // looked up once and then read from a table by item (items beyond its reach are looked up).
  constexpr uint32_t kUnknown = VEKAItemsetIndex::kEmpty - 1;
  constexpr uint32_t kSingleReach = uint32_t{1} << 20;
  std::vector<uint32_t> singles;
  const auto singleOf = [&](uint32_t item) {
    if (item >= kSingleReach)
      return index.find(VEKAItemsetIndex::singleKey(item), &item, 1, 1);
    if (item >= singles.size())
      singles.resize(static_cast<size_t>(item) + 1, kUnknown);
    uint32_t& known = singles[item];
    if (known == kUnknown)
      known = index.find(VEKAItemsetIndex::singleKey(item), &item, 1, 1);
    return known;
  };
  const auto run = [&]() {
    for (const Probe& p : batch)
      index.prefetchSlot(p.key);
    for (const Probe& p : batch)
      index.prefetchRecord(p.key);
    for (const Probe& p : batch) {
      const uint32_t* items = index.itemsAt(p.source);
      const long n = index.length(p.source);
      const uint32_t antecedent = index.find(p.key, items, n, p.skip);
      // An itemset that the exact recount removed leaves its supersets without this antecedent.
      if (antecedent == VEKAItemsetIndex::kEmpty || index.supportOf(antecedent) <= 0)
        continue;
      const long support = index.supportOf(p.source);
      const double confidence = static_cast<double>(support) / static_cast<double>(index.supportOf(antecedent));
      if (!vekAReaches(confidence, minConfidence))
        continue;
      const uint32_t consequent = singleOf(items[p.skip]);
      if (consequent == VEKAItemsetIndex::kEmpty)
        continue;
      rules.append(new VEKARule(index.indexOf(antecedent), index.indexOf(consequent), index.indexOf(p.source),
                                support, confidence, -1.0, -1.0));
    }
    batch.clear();
  };
  index.forEachRecord([&](uint32_t at) {
    const long n = index.length(at);
    if (n < 2 || !index.eligible(at))
      return;
    if (hook != nullptr)
      hook(context);
    keys.of(index.itemsAt(at), n);
    for (long k = 0; k < n; ++k)
      batch.push_back(Probe{keys.without(k), at, static_cast<uint32_t>(k)});
    if (batch.size() >= kBatch)
      run();
  });
  run();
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
                       const VEKATaxonomy* taxonomy, VEKARuleList& rules, const VEKAItemsetList* ordered,
                       VEKARuleSourceHook hook, void* context) {
  vekAGenerateRulesFromTree(rules, tree, taxonomy, parameters.minConfidence, parameters, ordered, hook, context);
}

void vekAGenerateRulesFromTree(VEKARuleList& rules, const VEKAHashTree& tree, const VEKATaxonomy* taxonomy,
                               double minConfidence, const VEKAKernelParameters& parameters,
                               const VEKAItemsetList* ordered, VEKARuleSourceHook hook, void* context) {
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
  VEKAItemsetIndex index;
  if (ordered != nullptr ? index.build(*ordered, eligible) : index.build(tree, eligible)) {
    generateIndexedRules(index, rules, minConfidence, hook, context);
    return;
  }
  VEKAItemset probe(2, 0);
  tree.forEachStored([&](const VEKAItemset* source) {
    if (!eligible(*source))
      return;
    if (hook != nullptr)
      hook(context);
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
