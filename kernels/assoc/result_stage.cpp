// Gathering of the frequent itemsets into one measured tree, the exact-mode recount, and the rule
// stage that turns the tree into the result's itemset list and rule list.
#include "kernels/assoc/result_stage.h"

#include <algorithm>
#include <memory>

#include "common/message.h"
#include "common/trace.h"
#include "kernels/assoc/counting_pass.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/kernel_utils.h"
#include "kernels/assoc/level_trees.h"
#include "kernels/assoc/pass_loop.h"
#include "kernels/assoc/pass_statistics.h"
#include "kernels/assoc/rule_generation.h"
#include "kernels/assoc/transaction_feed.h"

namespace {

// The marks of the thresholds, in the order interest, p-value, lift, each counted when it marked.
struct MarkTally {
  long interest = 0, pValue = 0, lift = 0;

  void apply(VEKALargeItemset& itemset, const VEKAKernelOptions& options) {
    if (options.interest != 1.0 && !vekAMarkUninteresting(itemset, options.interest))
      ++interest;
    if (options.pValue != 0.0 && vekAMarkByPValue(itemset, options.pValue))
      ++pValue;
    if (options.lift > 0.0 && vekAMarkLowLift(itemset, options.lift))
      ++lift;
  }
};

// Takes every itemset that doomed selects out of tree and deletes it; status -2 when a removal
// fails. Returns the number left.
template <class Doomed>
long removeWhere(short& status, VEKAHashTree& tree, Doomed doomed) {
  VEKAHashTreeIterator walk(tree);
  for (VEKAItemset* s = walk.next(); s != nullptr; s = walk.next()) {
    if (!doomed(*s))
      continue;
    tree.remove(status, s);
    if (status < 0)
      return tree.size();
    delete s;
  }
  return tree.size();
}

} // namespace

namespace {

// After the passes a cancel request found by the last report or check raises note 8115, once.
void noteLateCancel(VEKAStatusReporter& reporter) {
  if (reporter.cancelState == 1 && reporter.cancelNoted == 0) {
    // A stop for a row the call lost is no request: that row's message fails the call.
    if (VEKMsg::instanceExists() && !VEKMsg::stoppedForLostRowAlone())
      VEKMsg::getInstance().iexception(0, VEK_COMP_KERNEL, 8115);
    reporter.cancelNoted = 1;
  }
}

// The cheap status check once per rule source: a row every few seconds of a long rule stage, and
// a cancel request found on the way is noted at once (the check takes it off the table).
void checkAmidRules(void* context) {
  auto& reporter = *static_cast<VEKAStatusReporter*>(context);
  if (!reporter.statusPoll.due() || !VEKMsg::instanceExists())
    return;
  reporter.poll(-1.0);
  noteLateCancel(reporter);
}

} // namespace

void vekAReportAfterPasses(VEKAStatusReporter& reporter, double progress) {
  reporter.report(progress);
  noteLateCancel(reporter);
}

VEKAHashTree* vekACollectLargeItemsets(VEKATransactionReader& reader, VEKAKernelParameters& parameters,
                                       const VEKAKernelOptions& options, const VEKAItemStatistics& itemStatistics,
                                       VEKAPassHitStatistics& passStatistics, VEKAStatusReporter& reporter,
                                       const VEKANumName* itemNames, long& largeCount, short& status,
                                       const VEKATrainingData& data) {
  status = 0;
  // No level goes beyond the longest transaction: a pass limit of two billion (or a rule length
  // as large in the settings) must not ask for gigabytes of empty entries.
  const long levels = std::min(parameters.maxPasses, itemStatistics.maxTransactionLength) + 10;
  VEKALevelTrees large(levels);
  VEKALevelTrees negative(levels);
  std::unique_ptr<VEKAHashTree> extra(vekARunPasses(status, data, reader, parameters, large, itemStatistics,
                                                    passStatistics, reporter, itemNames, negative));
  if (status < 0)
    return nullptr;

  std::unique_ptr<VEKAHashTree> all(vekANewMergeTree(itemStatistics));
  largeCount = 0;
  const long units = parameters.customerMode ? itemStatistics.customerCount : itemStatistics.transactionCount;
  const bool selectsItems = parameters.constraintMode == 1 || parameters.constraintMode == 3;
  MarkTally tally;
  auto measure = [&](VEKALargeItemset& s) {
    vekASetItemsetMeasures(s, itemStatistics, units, options.confidenceLevel);
  };

  // Each level's itemsets are measured and marked as they move into the one tree, in the level
  // tree's order; the emptied level tree is then deleted. The itemsets lie where their level made
  // them and the tree's order jumps between them: each is asked of the memory a few places before
  // its turn.
  const auto moveLevel = [&](VEKALevelTrees& levels, long k, const auto& mark) {
    constexpr size_t kAhead = 16;
    VEKAItemset* ahead[kAhead];
    size_t met = 0;
    const auto place = [&](VEKAItemset* s) {
      mark(*static_cast<VEKALargeItemset*>(s));
      all->insert(s);
    };
    levels.get(k)->drain([&](VEKAItemset* s) {
      const char* object = reinterpret_cast<const char*>(s);
      __builtin_prefetch(object);
      __builtin_prefetch(object + 64);
      __builtin_prefetch(object + 128);
      if (met >= kAhead)
        place(ahead[met % kAhead]);
      ahead[met % kAhead] = s;
      ++met;
    });
    for (size_t j = met > kAhead ? met - kAhead : 0; j < met; ++j)
      place(ahead[j % kAhead]);
    levels.set(k, nullptr);
  };
  // One-item itemsets outside the selected items take no part in rules; the selected ones only
  // face the interest test.
  if (large.get(1) != nullptr)
    moveLevel(large, 1, [&](VEKALargeItemset& s) {
      if (!selectsItems) {
        measure(s);
        tally.apply(s, options);
        ++largeCount;
      } else if (parameters.constraintItems != nullptr && parameters.constraintItems->test(s.item(0))) {
        measure(s);
        if (options.interest != 1.0 && !vekAMarkUninteresting(s, options.interest))
          ++tally.interest;
      } else {
        s.supportRatio = -1.0;
      }
    });
  for (long k = 2; k < large.size() && large.get(k) != nullptr; ++k)
    moveLevel(large, k, [&](VEKALargeItemset& s) {
      measure(s);
      tally.apply(s, options);
      ++largeCount;
    });
  if (options.interest != 1.0)
    vekATraceLine("Interest measure: %f pruned %ld rules.", options.interest, tally.interest);
  if (options.pValue != 0.0)
    vekATraceLine("P-value measure: %f pruned %ld rules.", options.pValue, tally.pValue);
  if (options.lift > 0.0)
    vekATraceLine("Lift measure pruned %ld sets.", tally.lift);

  if (parameters.negativeBorder)
    for (long k = 2; k < negative.size() && negative.get(k) != nullptr; ++k)
      moveLevel(negative, k, [](VEKALargeItemset& s) { s.supportRatio = -2.0; });
  if (extra != nullptr)
    extra->drain([&](VEKAItemset* s) {
      static_cast<VEKALargeItemset*>(s)->supportRatio = -3.0;
      all->insert(s);
    });

  if (parameters.exactCount) {
    reporter.phase = 8102;
    reporter.message = 8105;
    reporter.report(0.0);
    if (vekACancelled(status, reporter))
      return nullptr;
    vekACountExactItemsets(status, data, reader, parameters, *all);
    if (status < 0)
      return nullptr;
    removeWhere(status, *all, [](const VEKAItemset& s) { return s.secondMeasure() < 0.0; });
    if (status < 0)
      return nullptr;
  }
  return all.release();
}

void vekACountExactItemsets(short& status, const VEKATrainingData& data, VEKATransactionReader& reader,
                            const VEKAKernelParameters& parameters, VEKAHashTree& tree) {
  status = 0;
  VEKATransactionCache cache(status, data, reader, nullptr, 0, nullptr, 0, 0);
  if (status < 0)
    return;
  {
    VEKAHashTreeIterator walk(tree);
    for (VEKAItemset* s = walk.next(); s != nullptr; s = walk.next())
      s->supportCount = 0;
  }
  for (VEKATransaction* t = cache.next(status); t != nullptr; t = cache.next(status))
    if (VEKAItemset* same = tree.find(*t))
      ++same->supportCount;
  if (status < 0)
    return;
  const long minimum = parameters.minSupportCount;
  const long left = removeWhere(status, tree, [minimum](const VEKAItemset& s) { return s.supportCount < minimum; });
  vekATraceLine("Number of Exact Large Itemsets = %ld", left);
}

short vekAMineRules(VEKARuleList& rules, VEKATransactionReader& reader, VEKAKernelParameters& parameters,
                    VEKAKernelOptions& options, const VEKAItemStatistics& itemStatistics,
                    VEKAPassHitStatistics& passStatistics, VEKAStatusReporter& reporter,
                    const VEKATrainingData& data, const VEKANumName* itemNames, VEKAHashTree*& tree,
                    VEKAItemsetList*& list, long& largeCount) {
  short status = 0;
  VEKAHashTree* gathered = vekACollectLargeItemsets(reader, parameters, options, itemStatistics, passStatistics,
                                                    reporter, itemNames, largeCount, status, data);
  if (gathered != tree) {
    delete tree;
    tree = gathered;
  }
  if (status < 0)
    return status;

  reporter.phase = 8102;
  reporter.message = 8105;
  vekAReportAfterPasses(reporter, 0.0);
  double progress = 0.0;
  VEKAItemsetList* made = nullptr;
  if (tree->size() == 0) {
    made = new VEKAItemsetList(0);
  } else {
    made = tree->handOverList();
    made->assignIndexes();
  }
  if (made != list) {
    delete list;
    list = made;
  }

  if (tree->size() > 0) {
    // Rule generation reads no interest value, so every level would only repeat the same rules:
    // the levels are traced and the rules made once.
    for (long i = 0; options.interestLevels != nullptr && i < options.interestLevelCount; ++i) {
      options.interest = options.interestLevels[i];
      vekATraceLine("Interest Level[%ld] = %f", i, options.interest);
    }
    vekAGenerateRules(parameters, *tree, reader.getTaxonomy(), rules, list, &checkAmidRules, &reporter);
    vekAReportAfterPasses(reporter, 0.2);
    vekASetRuleMeasures(rules, *list, itemStatistics);
    vekAReportAfterPasses(reporter, 0.4);
    if (options.pValue != 0.0)
      vekAPruneRulesByPValue(options.pValue, rules, false);
    vekAReportAfterPasses(reporter, 0.6);
    progress = 0.6;
    if (options.lift > 0.0)
      vekAPruneRulesByLift(options.lift, rules, false);
  }
  vekAReportAfterPasses(reporter, progress + 0.2);
  rules.compact();
  return 0;
}
