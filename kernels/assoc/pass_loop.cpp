// The pass loop: first and second pass, the level loop with its candidate batches and merged
// passes, the memory-exhausted stop, and the extra subset counts of constrained runs. Everything the
// loop makes is held by owners of the loop object, so a cancel or failure at any report frees it.
#include "kernels/assoc/pass_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/component.h"
#include "common/message.h"
#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/candidate_groups.h"
#include "kernels/assoc/candidate_generator.h"
#include "kernels/assoc/counting_pass.h"
#include "kernels/assoc/item_constraints.h"
#include "kernels/assoc/item_names.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/pair_pass.h"
#include "kernels/assoc/projected_level.h"
#include "kernels/assoc/subset_supports.h"
#include "kernels/assoc/taxonomy_pruning.h"
#include "kernels/assoc/tid_lists.h"

namespace {

class PassLoop {
public:
  PassLoop(const VEKAPassData& data, VEKAKernelParameters& parameters, VEKALevelTrees& frequent,
           const VEKAItemStatistics& itemStatistics, VEKAPassHitStatistics& statistics,
           VEKAStatusReporter& reporter, VEKALevelTrees& negative)
      : data(data), feed(*data.feed), parameters(parameters), frequent(frequent),
        negative(negative), itemStatistics(itemStatistics), statistics(statistics),
        reporter(reporter), constrained(parameters.constraintMode == 1 || parameters.constraintMode == 3),
        negativeMode(parameters.negativeBorder != 0),
        longest(itemStatistics.maxTransactionLength),
        maxPasses(std::min(parameters.maxPasses, std::min(frequent.size(), negative.size()) - 2)) {}

  VEKAHashTree* run(short& status);

private:
  // Reports progress and checks for a cancel request (8114, status -2): true when cancelled.
  bool report(short& status, double progress) {
    reporter.report(progress);
    return vekACancelled(status, reporter);
  }
  bool stage(short& status, long message, double base, double span, double progress,
             double lastProgress) {
    return vekAReportStage(status, reporter, message, base, span, progress, lastProgress);
  }
  // The memory figure of the current row: used plus the candidate trees being filled.
  void writeMemory(long candidates) {
    statistics.memoryBytes[statistics.currentRow] = memory.used() + candidates;
  }
  VEKANegativeTest negativeTest() const {
    return negativeMode ? vekANegativeTest(frequent, itemStatistics, parameters.minSupportCount)
                        : VEKANegativeTest();
  }
  double quality(long k) const { return longest > 0 ? static_cast<double>(k) / longest : 0.0; }
  bool secondPass(short& status);
  void rebuildFilter(const VEKAHashTree& tree, bool always);
  // One level: the candidates of length k + 1 (and, merged, further lengths; k then names the last
  // level whose candidates were counted). False when memory ran out; status negative on a stop.
  bool level(short& status, long& k);
  bool groupedLevel(short& status, long k, bool& finished);
  int projectedLevel(short& status, long k, bool& finished);
  bool rowsMayPay(long candidates, long length) const;
  void mergedPass(short& status, long& k, VEKAHashTree& candidates, VEKACandidateArena& arena,
                  std::unique_ptr<VEKACandidateGenerator>& generator, double expectedMisses);
  void newLevelTrees(long length);
  VEKACandidateGenerator* newGenerator(const VEKAHashTree& list, const VEKAHashTree& check,
                                       const VEKAHashTree* filled);
  void countCandidates(short& status, VEKAHashTree& candidates, long candidateBytes);
  long columnReserve(long freeBytes) const;
  void memoryExhausted(short& status, long k);
  VEKAHashTree* extraItemsets(short& status);

  const VEKAPassData& data;
  VEKATransactionFeed& feed;
  VEKAKernelParameters& parameters;
  VEKALevelTrees& frequent;
  VEKALevelTrees& negative;
  const VEKAItemStatistics& itemStatistics;
  VEKAPassHitStatistics& statistics;
  VEKAStatusReporter& reporter;
  const bool constrained;
  const bool negativeMode;
  // The longest transaction: no itemset is longer.
  const long longest;
  // The maximum number of passes, and no more than the level arrays can hold.
  const long maxPasses;
  VEKAMemoryBudget memory;
  std::unique_ptr<VEKAItemBitmap> filter;
  std::unique_ptr<VEKAFlatTaxonomy> frequentTaxonomy;
  // The transactions of the frequent itemsets of the last level, when a projected level made them
  // and another level follows: they serve the next projected level alone.
  std::unique_ptr<VEKATidLists> tidLists;
};

VEKAHashTree* PassLoop::run(short& status) {
  status = 0;
  memory.budget = parameters.memoryBudget;
  memory.reserved = data.heldTransactionBytes;
  memory.itemStatistics = itemStatistics.memorySize;
  memory.itemHash = data.itemHashBytes;
  memory.itemNames = data.itemNamesBytes;
  memory.taxonomy = data.taxonomy != nullptr ? data.taxonomy->memorySize() : 0;
  const long n = itemStatistics.itemTableSize;

  reporter.iteration = 1;
  reporter.message = 8107;
  if (report(status, 0.0))
    return nullptr;
  frequent.set(1, vekAFirstPass(itemStatistics, statistics, parameters.minSupportCount,
                                parameters.constraintItems));
  memory.largeItemsets = frequent.get(1)->memory;
  writeMemory(0);
  statistics.endPass(true);
  if (frequent.get(1)->size() == 0 || maxPasses < 2)
    return nullptr;

  rebuildFilter(*frequent.get(1), false);
  if (data.taxonomy != nullptr) {
    frequentTaxonomy.reset(vekANewFlatTaxonomyOfTree(*data.taxonomy, *frequent.get(1), n));
    memory.frequentTaxonomy = frequentTaxonomy->memorySize();
  }

  reporter.iteration = 2;
  reporter.qualityValue = longest > 0 ? 1.0 / longest : 0.0;
  if (report(status, 0.0))
    return nullptr;
  if (!secondPass(status)) {
    if (status == kVEKAPairsOutgrowBudget) {
      status = 0;
      memoryExhausted(status, 1);
    }
    return nullptr;
  }
  VEKAHashTree& pairs = *frequent.get(2);
  if (data.taxonomy != nullptr) {
    vekADropItemWithAncestor(status, pairs, *data.taxonomy, &statistics);
    if (status >= 0 && parameters.noCommonAncestor != 0)
      vekADropCommonAncestorPairs(status, pairs, *data.taxonomy, n);
    if (status < 0)
      return nullptr;
  }
  memory.largeItemsets += pairs.memory;
  if (negativeMode)
    memory.largeItemsets += negative.get(2)->memory;
  writeMemory(0);
  statistics.endPass(true);
  rebuildFilter(pairs, true);

  long k = 2;
  while (k < maxPasses && k < longest && frequent.get(k) != nullptr &&
         frequent.get(k)->size() > 0) {
    const bool finished = level(status, k);
    if (status < 0)
      return nullptr;
    if (!finished) {
      memoryExhausted(status, k);
      if (status < 0)
        return nullptr;
      break;
    }
    ++k;
    reporter.iteration = k + 1;
    if (report(status, 0.0))
      return nullptr;
  }
  return extraItemsets(status);
}

// Pass 2 into frequent[2]: false on a stop (status negative).
bool PassLoop::secondPass(short& status) {
  // With the hash filter the item statistics only hold approximate pair counts, which cannot give
  // the frequent pairs; the pairs are counted here all the same.
  const long freeBytes = memory.freeBytes();
  VEKAHashTree* pairs;
  if (constrained) {
    pairs = vekASecondPassConstrained(status, feed, itemStatistics, statistics, reporter,
                                      parameters, freeBytes, frequentTaxonomy.get(), filter.get());
  } else {
    if (negativeMode)
      negative.set(2, vekANewLargeTree(itemStatistics));
    pairs = vekASecondPass(status, feed, itemStatistics, statistics, reporter, parameters,
                           freeBytes, negative.get(2), frequentTaxonomy.get(), filter.get());
  }
  if (pairs == nullptr) {
    if (status >= 0 && status != kVEKAPairsOutgrowBudget)
      status = -2;
    return false;
  }
  frequent.set(2, pairs);
  return true;
}

// The item filter drops items outside the frequent ones from the transactions when they make up a
// small enough share of the data; with a taxonomy the transactions need their ancestors, so none.
void PassLoop::rebuildFilter(const VEKAHashTree& tree, bool always) {
  if (parameters.itemFilterRatio == 0.0 || data.taxonomy != nullptr)
    return;
  if ((always && filter) || vekAItemCoverage(itemStatistics, tree) < parameters.itemFilterRatio)
    filter.reset(vekAItemMaskOfTree(itemStatistics.itemTableSize, tree));
}

void PassLoop::newLevelTrees(long length) {
  frequent.set(length, vekANewLargeTree(itemStatistics));
  if (negativeMode)
    negative.set(length, vekANewLargeTree(itemStatistics));
}

VEKACandidateGenerator* PassLoop::newGenerator(const VEKAHashTree& list, const VEKAHashTree& check,
                                               const VEKAHashTree* filled) {
  if (constrained)
    return new VEKACandidateGenerator(list, check, statistics, reporter, parameters.constraintItems,
                                      filled);
  return new VEKACandidateGenerator(list, check, statistics, reporter, nullptr, nullptr, 0,
                                    itemStatistics.itemTableSize);
}

// The room the candidates leave for counting by rows of transaction bits: the rows are small next to
// the candidates on the data where they pay (few transactions, many candidates), so a little of
// the budget is kept for them; per customer they are never used.
long PassLoop::columnReserve(long freeBytes) const {
  if (parameters.customerMode)
    return 0;
  const long bytes = vekAColumnCountBytes(itemStatistics);
  return bytes <= freeBytes / 16 ? bytes : 0;
}

// What the candidates of tree, made in arena, hold: their memory figure, or what they really take
// when that is more (the figure assumes 4-byte slots and small nodes, while sparse levels hold their
// candidates by the ten million in nodes of their own).
long candidateBytes(const VEKAHashTree& tree, const VEKACandidateArena& arena) {
  return std::max(tree.memory, tree.footprint + arena.bytesHeld());
}

// Counts the candidates, which hold candidateBytes, over the data between the reports 0.1 and 0.9.
void PassLoop::countCandidates(short& status, VEKAHashTree& candidates, long candidateBytes) {
  if (constrained && data.taxonomy != nullptr) {
    vekADropItemWithAncestor(status, candidates, *data.taxonomy, nullptr);
    if (status < 0)
      return;
  }
  if (stage(status, reporter.message, 0.1, 0.8, 0.1, 0.1))
    return;
  vekACountPass(status, feed, candidates, itemStatistics, statistics, reporter,
                parameters.customerMode, frequentTaxonomy.get(), filter.get(),
                memory.freeBytes() - candidateBytes);
  if (status < 0)
    return;
  stage(status, reporter.message, 0.9, 0.1, 0.9, 0.9);
}

bool PassLoop::level(short& status, long& k) {
  bool full = true;
  bool firstBatch = true;
  bool append = false;
  reporter.message = 8106;
  reporter.iteration = k + 1;
  reporter.base = 0.0;
  reporter.span = 1.0;
  reporter.qualityValue = quality(k);
  if (report(status, 0.0))
    return true;
  reporter.lastProgress = 0.0;
  if (data.taxonomy != nullptr) {
    vekAResetFlatTaxonomyOfTree(frequentTaxonomy, *data.taxonomy, *frequent.get(k),
                                itemStatistics.itemTableSize);
    memory.frequentTaxonomy = frequentTaxonomy->memorySize();
  }
  newLevelTrees(k + 1);
  bool groupedFinished = false;
  if (groupedLevel(status, k, groupedFinished))
    return groupedFinished;
  // A level the candidate tree counts makes no tid lists, nor uses the last level's.
  tidLists.reset();
  // Declared before the tree: the candidates it holds live in the arena.
  VEKACandidateArena arena;
  std::unique_ptr<VEKAHashTree> candidates(vekANewCandidateTree(itemStatistics, k + 1, 0));
  std::unique_ptr<VEKACandidateGenerator> generator(
      newGenerator(*frequent.get(k), *frequent.get(k), candidates.get()));
  memory.candidateGenerator = generator->memorySize();
  long previousFrequent = 0;
  long previousNegative = 0;

  for (;;) {
    const long freeBytes = memory.freeBytes();
    if (freeBytes <= parameters.memoryFloor)
      break;
    full = vekAFillCandidates(*generator, *candidates, freeBytes - columnReserve(freeBytes), reporter, &arena);
    writeMemory(candidates->memory);
    const long count = candidates->size();
    const long size = candidates->memory;
    const double expectedMisses = (1.0 - statistics.frequentRatio(k)) * count;
    reporter.message = 8106;
    if (report(status, 0.1))
      return true;
    if (firstBatch && parameters.mergeThreshold > 0 && !full && 1.5 * size < freeBytes - size &&
        count > 0 && expectedMisses < parameters.mergeThreshold) {
      mergedPass(status, k, *candidates, arena, generator, expectedMisses);
      full = false;
      break;
    }
    writeMemory(candidates->memory);
    if (count > 0) {
      reporter.message = 8107;
      countCandidates(status, *candidates, candidateBytes(*candidates, arena));
      if (status < 0)
        return true;
      VEKAHashTree& next = *frequent.get(k + 1);
      // Copied, not taken out: the batch is dropped whole right after.
      vekATakeFrequentLevels(*candidates, frequent, negativeMode ? &negative : nullptr, negativeTest(), statistics,
                             parameters.minSupportCount, k + 1, k + 1, append);
      append = true;
      const long negativeNow = negativeMode ? negative.get(k + 1)->memory : 0;
      memory.largeItemsets += next.memory - previousFrequent + negativeNow - previousNegative;
      previousFrequent = next.memory;
      previousNegative = negativeNow;
      if (stage(status, reporter.message, 0.0, 1.0, 1.0, 1.0))
        return true;
    }
    // The candidates live in the arena and hold nothing else: they go with its blocks, without a
    // call for each.
    candidates->disown();
    candidates->reset();
    arena.release();
    statistics.endPass(true);
    statistics.itemsetLength[statistics.currentRow] = full ? k + 1 : k + 2;
    if (!full)
      break;
    firstBatch = false;
  }
  generator.reset();
  memory.candidateGenerator = 0;
  return !full;
}

// One batch of the groups' fill over a level's candidates in the join's order, from candidate at
// (of base, the first whose candidates do not all lie before at), with room for slots groups left
// by the batches before (the array's capacity, which doubles): the candidates are added until the
// first that leaves 8,192 bytes or less of freeBytes, as VEKAGroupJoin::fill adds them and
// VEKACandidateGroups counts their bytes. The end of the batch, and whether it ended so (full).
struct GroupBatch {
  long end;
  bool full;
};
GroupBatch nextGroupBatch(const VEKAProjectedLevel& level, long length, long tableSize, long freeBytes, long at,
                          long& base, long& slots) {
  long held = 0;
  long groups = 0;
  for (; base < level.bases(); ++base) {
    const long remaining = level.firstCandidateOf(base + 1) - at;
    if (remaining <= 0)
      continue;
    if (++groups > slots)
      slots = slots == 0 ? 1 : 2 * slots;
    // slots is a power of two: the groups' bytes with slots groups have slots slots.
    const long before = VEKACandidateGroups::bytesFor(length, tableSize, held, slots);
    const long each = VEKACandidateGroups::bytesFor(length, tableSize, held + 1, slots) - before;
    const long over = freeBytes - 8192 - before;
    const long stop = over <= each ? 1 : (over + each - 1) / each;
    if (stop <= remaining)
      return {at + stop, true};
    held += remaining;
    at += remaining;
  }
  return {at, false};
}

// Whether counting by rows of transaction bits may cost less than walking the candidates: the
// estimate of the counting pass, without its room check.
bool PassLoop::rowsMayPay(long candidates, long length) const {
  const double transactions = static_cast<double>(itemStatistics.transactionCount);
  const double average = itemStatistics.averageTransactionLength;
  if (parameters.customerMode || transactions <= 0.0 || candidates <= 0)
    return false;
  const double words = std::floor((transactions + 63.0) / 64.0);
  const double k = static_cast<double>(length);
  const double subsets =
      average > k ? std::max(1.0, std::exp(std::lgamma(average + 1.0) - std::lgamma(k + 1.0) -
                                           std::lgamma(average - k + 1.0)))
                  : 1.0;
  const double n = static_cast<double>(candidates);
  return n * words * k + transactions * average < transactions * std::min(subsets, n);
}

// A level of plain candidates (no constraints, negative itemsets or customers) held as groups of
// last items by base rather than in a hash tree: a tenth of the bytes, so that a level of ten
// million candidates fits one batch, and counted by the groups' walk. The frequent ones reach the
// level tree in the order the tree's walk would give them, with the same figures. When the first
// batch shows a level the loop merges with the next ones, or one that rows of transaction bits
// count faster, nothing is kept (not even the pruned figure) and false hands the level to the
// tree; true otherwise, with finished set as level returns it.
bool PassLoop::groupedLevel(short& status, long k, bool& finished) {
  const long length = k + 1;
  if (constrained || negativeMode || parameters.customerMode || length > VEKACandidateGroups::kLongest)
    return false;
  // Rows of transaction bits pay for a range of candidate counts; where the level's own count lies
  // in it, the next one most likely does too (dense data), and the join would only be made to be
  // dropped.
  if (rowsMayPay(frequent.get(k)->size(), length))
    return false;
  if (data.projectedLevels) {
    const int projected = projectedLevel(status, k, finished);
    if (projected != 0)
      return projected > 0;
  }
  VEKAGroupJoin join(*frequent.get(k), itemStatistics.itemTableSize);
  if (!join.inItemOrder())
    return false;
  memory.candidateGenerator = join.memorySize();
  long leafSize, fanout;
  {
    const std::unique_ptr<VEKAHashTree> shape(vekANewCandidateTree(itemStatistics, length, 0));
    leafSize = shape->leafSize();
    fanout = shape->fanout();
  }
  const long firstRow = statistics.currentRow;
  const long prunedBefore = statistics.prunedCount[firstRow];
  VEKACandidateGroups groups(length, itemStatistics.itemTableSize);
  bool full = true;
  bool firstBatch = true;
  long previousFrequent = 0;
  long examined = 0;
  std::vector<long> items(static_cast<size_t>(length));
  finished = true;
  for (;;) {
    const long freeBytes = memory.freeBytes();
    if (freeBytes <= parameters.memoryFloor)
      break;
    groups.reserveFor(freeBytes);
    // Joining millions of candidates takes a second or more: a cancel request seen meanwhile ends
    // the run.
    full = join.fill(groups, freeBytes, statistics.prunedCount[statistics.currentRow],
                     [&] { return reporter.poll(-1.0) == 1; });
    if (vekACancelled(status, reporter))
      return true;
    const long count = groups.size();
    const double expectedMisses = (1.0 - statistics.frequentRatio(k)) * count;
    if (firstBatch && ((parameters.mergeThreshold > 0 && !full && count > 0 &&
                        expectedMisses < parameters.mergeThreshold) ||
                       rowsMayPay(count, length))) {
      statistics.prunedCount[firstRow] = prunedBefore;
      memory.candidateGenerator = 0;
      return false;
    }
    writeMemory(groups.bytes());
    reporter.message = 8106;
    if (report(status, 0.1))
      return true;
    if (count > 0) {
      reporter.message = 8107;
      if (stage(status, reporter.message, 0.1, 0.8, 0.1, 0.1))
        return true;
      groups.startCount();
      const double transactionLength =
          vekAScanTransactions(status, feed, frequentTaxonomy.get(), itemStatistics.itemTableSize, filter.get(),
                               reporter, itemStatistics.transactionCount,
                               [&](VEKATransaction& t) { groups.count(t); });
      if (status < 0)
        return true;
      examined += groups.reached();
      statistics.transLength[statistics.currentRow] = transactionLength;
      statistics.hits[statistics.currentRow] = examined;
      if (stage(status, reporter.message, 0.9, 0.1, 0.9, 0.9))
        return true;
      VEKAHashTree& next = *frequent.get(length);
      VEKALengthTally tally;
      tally.candidates = count;
      for (long i = 0; i < count; ++i)
        tally.candidateSupport += groups.support(i);
      // Ordering and taking millions of frequent itemsets take seconds: rows and a cancel request are
      // seen on the way, and after a request the rest is left for the stage below, which ends the run.
      VEKStatusPoll check;
      const auto order = groups.frequentInTreeOrder(parameters.minSupportCount, leafSize, fanout,
                                                    [&] { return reporter.poll(-1.0) == 1; });
      VEKAItemsetStoreHold store(order.size() * VEKALargeItemset::packedStoreBytes(length));
      for (const long i : order) {
        if (reporter.checkAmid(check))
          break;
        groups.itemsOf(i, items.data());
        std::unique_ptr<VEKALargeItemset> itemset(
            VEKALargeItemset::packed(length, items.data(), groups.support(i), store.get()));
        // Later batches never repeat a candidate; the tree's transfer checks all the same.
        if (!firstBatch && next.find(*itemset) != nullptr)
          continue;
        ++tally.frequent;
        tally.frequentSupport += itemset->supportCount;
        next.insert(itemset.release());
      }
      vekAAddToCurrentRow(statistics, tally);
      memory.largeItemsets += next.memory - previousFrequent;
      previousFrequent = next.memory;
      if (stage(status, reporter.message, 0.0, 1.0, 1.0, 1.0))
        return true;
    }
    groups.clear();
    statistics.endPass(true);
    statistics.itemsetLength[statistics.currentRow] = full ? k + 1 : k + 2;
    if (!full)
      break;
    firstBatch = false;
  }
  memory.candidateGenerator = 0;
  finished = !full;
  return true;
}

// The grouped level without its candidates held, where that changes nothing but the cost: when the
// level is neither merged nor left to rows of transaction bits (decided on the figures of the groups'
// first batch), and the transactions' items of some candidate fit the free bytes, the level is
// counted from them (VEKAProjectedLevel) in one scan, also where the groups would take a scan per
// batch; where the groups could run out of memory between their batches, they count it. 1: done, as
// groupedLevel returns true; -1: the level goes to the tree, as groupedLevel returns false; 0:
// nothing done, the groups take the level.
int PassLoop::projectedLevel(short& status, long k, bool& finished) {
  // Whichever way this level goes, the last level's tid lists go with it.
  std::unique_ptr<VEKATidLists> given(std::move(tidLists));
  const long length = k + 1;
  const long tableSize = itemStatistics.itemTableSize;
  const VEKAHashTree& level = *frequent.get(k);
  std::unique_ptr<VEKAProjectedLevel> projected(new VEKAProjectedLevel(level, tableSize));
  if (!projected->inItemOrder())
    return 0;
  // The free bytes the groups' first batch would see, beside their join.
  memory.candidateGenerator = VEKAGroupJoin::memorySizeOf(level.size());
  const long groupFree = memory.freeBytes();
  memory.candidateGenerator = 0;
  if (groupFree <= parameters.memoryFloor)
    return 0;
  projected->plan();
  const long count = projected->candidates();
  if (count >= VEKACandidateGroups::kMostCandidates)
    return 0;
  // The groups' first batch decides whether rows of transaction bits take the level; a merge follows
  // only a batch that holds every candidate.
  long firstBase = 0;
  long firstSlots = 0;
  const GroupBatch firstBatch = nextGroupBatch(*projected, length, tableSize, groupFree, 0, firstBase, firstSlots);
  const double expectedMisses = (1.0 - statistics.frequentRatio(k)) * count;
  if ((!firstBatch.full && parameters.mergeThreshold > 0 && count > 0 && expectedMisses < parameters.mergeThreshold) ||
      rowsMayPay(firstBatch.end, length))
    return -1;
  memory.candidateGenerator = projected->memorySize();
  const long freeBytes = memory.freeBytes();
  // Every transaction's items, with an end mark each: the most the store can take.
  const double transactions = static_cast<double>(itemStatistics.transactionCount);
  const double items = std::ceil(itemStatistics.averageTransactionLength * transactions) + transactions;
  long expected = 0;
  long limit = 0;
  long room = 0;
  if (count > 0) {
    room = freeBytes - parameters.memoryFloor - projected->bytesFor(0);
    limit = room > 0 ? room / (projected->bytesFor(1) - projected->bytesFor(0)) : 0;
    if (!(items <= static_cast<double>(limit))) {
      memory.candidateGenerator = 0;
      return 0;
    }
    expected = static_cast<long>(items);
  }
  const long row = statistics.currentRow;
  statistics.prunedCount[row] += projected->pruned();
  writeMemory(projected->bytesFor(expected));
  finished = true;
  reporter.message = 8106;
  if (report(status, 0.1))
    return 1;
  if (count > 0) {
    reporter.message = 8107;
    if (stage(status, reporter.message, 0.1, 0.8, 0.1, 0.1))
      return 1;
    // Tid lists cost their bytes beside what the level holds, and are not counted in the figures
    // that steer the passes (they would move the batches): they are made and used only while
    // they take no more than the kept transactions may take.
    const bool plain = data.verticalLevels && data.taxonomy == nullptr;
    const bool another = plain && length < maxPasses && length < longest;
    const bool vertical = plain && given && given->bytes() <= room && projected->matches(*given);
    // The count after the scan walks every candidate: it checks on the way, at the scan's end.
    VEKStatusPoll check(16);
    projected->setStopCheck([&] { return reporter.checkAmid(check); });
    double transactionLength = 0.0;
    bool counted = false;
    if (vertical) {
      // The scan still carries the progress, the cancel and the transaction length.
      long delivered = 0;
      transactionLength =
          vekAScanTransactions(status, feed, frequentTaxonomy.get(), tableSize, filter.get(), reporter,
                               itemStatistics.transactionCount, [&](VEKATransaction&) { ++delivered; });
      if (status < 0)
        return 1;
      // The lists number the transactions of an earlier scan: when the data give another number,
      // they cannot be trusted and the level is counted from its transactions.
      if (delivered == given->transactions) {
        if (another)
          projected->makeTidLists(room - given->bytes());
        projected->countVertical(parameters.minSupportCount, *given);
        counted = true;
        if (vekACancelled(status, reporter))
          return 1;
      }
    }
    given.reset();
    if (!counted) {
      projected->startStore(expected, limit);
      transactionLength =
          vekAScanTransactions(status, feed, frequentTaxonomy.get(), tableSize, filter.get(), reporter,
                               itemStatistics.transactionCount, [&](VEKATransaction& t) { projected->keep(t); });
      if (status < 0)
        return 1;
      if (projected->overflowed()) {
        // More items than the first pass saw: the groups count the level instead.
        statistics.prunedCount[row] -= projected->pruned();
        memory.candidateGenerator = 0;
        return 0;
      }
      if (another)
        projected->makeTidLists(room - (projected->bytesFor(projected->entries()) - projected->bytesFor(0)));
      projected->count(parameters.minSupportCount);
      if (vekACancelled(status, reporter))
        return 1;
    }
    if (projected->madeTidLists() && projected->frequentCount() > 0)
      tidLists.reset(new VEKATidLists(projected->takeTidLists()));
    statistics.transLength[row] = transactionLength;
    statistics.hits[row] = projected->examined();
    if (stage(status, reporter.message, 0.9, 0.1, 0.9, 0.9))
      return 1;
    VEKAHashTree& next = *frequent.get(length);
    VEKALengthTally tally;
    tally.candidates = count;
    tally.candidateSupport = projected->candidateSupport();
    const std::unique_ptr<VEKAHashTree> shape(vekANewCandidateTree(itemStatistics, length, 0));
    std::vector<long> itemsOf(static_cast<size_t>(length));
    // The level as the groups' batches give it: each batch's frequent itemsets in the order of a tree
    // of that batch alone, and a batch only while more than the memory floor is free, with the join
    // and the batches before in the figures. Without it, the level ends short (memory exhausted).
    const long joinBytes = VEKAGroupJoin::memorySizeOf(level.size());
    const long ownBytes = memory.candidateGenerator;
    long at = 0;
    long base = 0;
    long slots = 0;
    long previous = 0;
    bool full = true;
    for (;;) {
      memory.candidateGenerator = joinBytes;
      const long batchFree = memory.freeBytes();
      memory.candidateGenerator = ownBytes;
      if (batchFree <= parameters.memoryFloor)
        break;
      const GroupBatch batch = nextGroupBatch(*projected, length, tableSize, batchFree, at, base, slots);
      full = batch.full;
      if (batch.end > at) {
        const auto order = projected->frequentInTreeOrder(shape->leafSize(), shape->fanout(), at, batch.end,
                                                          [&] { return reporter.poll(-1.0) == 1; });
        // One piece each from a store: the level keeps them to the end of the run.
        VEKAItemsetStoreHold store(order.size() * VEKALargeItemset::packedStoreBytes(length));
        for (const long i : order) {
          if (reporter.checkAmid(check))
            break;
          projected->itemsOf(i, itemsOf.data());
          VEKALargeItemset* itemset = VEKALargeItemset::packed(length, itemsOf.data(), projected->support(i), store.get());
          ++tally.frequent;
          tally.frequentSupport += itemset->supportCount;
          next.insert(itemset);
        }
        memory.largeItemsets += next.memory - previous;
        previous = next.memory;
        at = batch.end;
      }
      // A cancel request seen while the batch was ordered or taken: the stage below ends the run.
      if (!full || reporter.cancelState == 1)
        break;
    }
    if (full) {
      finished = false;
      tidLists.reset();
    }
    vekAAddToCurrentRow(statistics, tally);
    if (stage(status, reporter.message, 0.0, 1.0, 1.0, 1.0))
      return 1;
  }
  statistics.endPass(true);
  statistics.itemsetLength[statistics.currentRow] = k + 2;
  memory.candidateGenerator = 0;
  return 1;
}

void PassLoop::mergedPass(short& status, long& k, VEKAHashTree& candidates, VEKACandidateArena& arena,
                          std::unique_ptr<VEKACandidateGenerator>& generator,
                          double expectedMisses) {
  const long firstLevel = k;
  std::unique_ptr<VEKAHashTree> further(vekANewMergeTree(itemStatistics));
  long load = static_cast<long>(candidates.size() * expectedMisses);
  long iteration = k + 1;
  long newest = candidates.memory;
  bool rowFull = false;
  while (k < maxPasses - 1 && k < longest - 1 && load < parameters.mergeThreshold &&
         1.5 * newest < memory.freeBytes() - candidates.memory) {
    statistics.endPass(false);
    --statistics.passNumber[statistics.currentRow];
    generator.reset();
    memory.candidateGenerator = 0;
    generator.reset(k == firstLevel ? newGenerator(candidates, candidates, further.get())
                                    : newGenerator(*further, candidates, further.get()));
    memory.candidateGenerator = generator->memorySize();
    further->reset();
    const long furtherBytes = memory.freeBytes() - candidateBytes(candidates, arena);
    rowFull = vekAFillCandidates(*generator, *further, furtherBytes - columnReserve(furtherBytes), reporter, &arena);
    writeMemory(further->memory + candidates.memory);
    if (rowFull)
      break;
    reporter.iteration = iteration + 1;
    reporter.qualityValue = quality(iteration);
    if (stage(status, reporter.message, 0.0, 1.0, 0.0, 0.0))
      return;
    newest = further->memory;
    load += static_cast<long>(further->size() * expectedMisses);
    ++k;
    ++iteration;
    newLevelTrees(k + 1);
    if (further->size() == 0)
      break;
    vekAInsertAll(candidates, *further);
    further->disown();
    if (k >= maxPasses - 1)
      break;
  }
  further.reset();
  reporter.message = 8106;
  countCandidates(status, candidates, candidateBytes(candidates, arena));
  if (status < 0)
    return;
  vekATakeFrequentLevels(candidates, frequent, negativeMode ? &negative : nullptr, negativeTest(),
                         statistics, parameters.minSupportCount, firstLevel + 1, k + 1, false);
  for (long length = firstLevel + 1; length <= k + 1; ++length) {
    memory.largeItemsets += frequent.get(length)->memory;
    if (negativeMode)
      memory.largeItemsets += negative.get(length)->memory;
  }
  if (stage(status, reporter.message, 0.0, 1.0, 1.0, 1.0))
    return;
  statistics.printRemaining();
  if (!rowFull) {
    statistics.endPass(true);
    statistics.itemsetLength[statistics.currentRow] = k + 2;
  }
}

// Level k could not be finished: its candidates' level goes, the warning records the length reached.
void PassLoop::memoryExhausted(short& status, long k) {
  frequent.set(k + 1, nullptr);
  parameters.maxItemsetLength = k;
  char text[32];
  std::snprintf(text, sizeof text, "%ld", k);
  if (VEKMsg::instanceExists())
    VEKMsg::getInstance().iexception(1, VEK_COMP_KERNEL, 8012, text);
  reporter.message = 8012;
  reporter.text = text;
  reporter.base = 0.0;
  reporter.span = 1.0;
  reporter.report(1.0);
  reporter.lastProgress = 1.0;
  reporter.text = nullptr;
  vekACancelled(status, reporter);
}

// The itemsets of mode 3 that the constraints reject go; with a minimum confidence, the subsets
// rule generation needs (modes 1 and 3) are counted into a tree of extra itemsets.
VEKAHashTree* PassLoop::extraItemsets(short& status) {
  const unsigned char perCustomer = parameters.customerMode;
  // The subsets come from every level, while the frequent-item taxonomy covers only the items of
  // the last one: seen through it, transactions would lose the other items and count the subsets
  // short (down to 0). All frequent items are those of the first level, before any pruning.
  if (data.taxonomy != nullptr && frequent.get(1) != nullptr &&
      (parameters.constraintMode == 1 || parameters.constraintMode == 3) && parameters.minConfidence > 0.0)
    vekAResetFlatTaxonomyOfTree(frequentTaxonomy, *data.taxonomy, *frequent.get(1), itemStatistics.itemTableSize);
  if (parameters.constraintMode == 3 && parameters.constraintList != nullptr) {
    vekAPruneByConstraints(status, frequent.byLength(), statistics.currentRow,
                           *parameters.constraintList, data.taxonomy);
    if (status < 0)
      return nullptr;
    if (parameters.minConfidence > 0.0)
      return vekASubsetSupports(status, feed, frequent, itemStatistics, statistics, reporter,
                                perCustomer, frequentTaxonomy.get(), filter.get());
  }
  if (parameters.constraintMode == 1 && parameters.minConfidence > 0.0 &&
      parameters.constraintItems != nullptr) {
    long highest = frequent.size() - 1;
    while (highest > 2 && frequent.get(highest) == nullptr)
      --highest;
    return vekARestSupports(status, feed, frequent, *parameters.constraintItems, itemStatistics,
                            statistics, reporter, perCustomer, frequentTaxonomy.get(),
                            filter.get(), highest);
  }
  return nullptr;
}

} // namespace

VEKAHashTree* vekARunPasses(short& status, const VEKAPassData& data,
                            VEKAKernelParameters& parameters, VEKALevelTrees& frequent,
                            const VEKAItemStatistics& itemStatistics,
                            VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                            VEKALevelTrees& negative) {
  PassLoop loop(data, parameters, frequent, itemStatistics, statistics, reporter, negative);
  return loop.run(status);
}

VEKAHashTree* vekARunPasses(short& status, const VEKATrainingData& data,
                            VEKATransactionReader& reader, VEKAKernelParameters& parameters,
                            VEKALevelTrees& frequent, const VEKAItemStatistics& itemStatistics,
                            VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                            const VEKANumName* itemNames, VEKALevelTrees& negative) {
  VEKACacheFeed feed(data, reader, parameters.customerMode);
  VEKAPassData passData;
  passData.feed = &feed;
  passData.taxonomy = reader.getTaxonomy();
  passData.itemHashBytes = reader.itemHash ? reader.itemHash->memorySize() : 0;
  passData.itemNamesBytes = itemNames != nullptr ? itemNames->memorySize() : 0;
  passData.heldTransactionBytes = reader.heldBytes();
  return vekARunPasses(status, passData, parameters, frequent, itemStatistics, statistics,
                       reporter, negative);
}
