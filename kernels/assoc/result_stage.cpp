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

// Calls visit on every itemset of tree (the tree's order); the level trees hold frequent itemsets
// only. visit changes the itemsets, never the tree: no snapshot of the tree is needed.
template <class Visit>
void forEachLarge(const VEKAHashTree& tree, Visit visit) {
  tree.forEachStored([&](VEKAItemset* s) { visit(*static_cast<VEKALargeItemset*>(s)); });
}

// Moves every itemset of source into target (source is emptied of ownership and deleted).
void moveAll(VEKAHashTree& target, std::unique_ptr<VEKAHashTree> source) {
  vekAInsertAll(target, *source);
  source->disown();
}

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

void vekAReportAfterPasses(VEKAStatusReporter& reporter, double progress) {
  reporter.report(progress);
  if (reporter.cancelState == 1 && reporter.cancelNoted == 0) {
    if (VEKMsg::instanceExists())
      VEKMsg::getInstance().iexception(0, VEK_COMP_KERNEL, 8115);
    reporter.cancelNoted = 1;
  }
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

  // One-item itemsets outside the selected items take no part in rules; the selected ones only
  // face the interest test.
  if (VEKAHashTree* items = large.get(1)) {
    forEachLarge(*items, [&](VEKALargeItemset& s) {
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
    vekAInsertAll(*all, *items);
    items->disown();
    large.set(1, nullptr);
  }
  for (long k = 2; k < large.size() && large.get(k) != nullptr; ++k) {
    forEachLarge(*large.get(k), [&](VEKALargeItemset& s) {
      measure(s);
      tally.apply(s, options);
      ++largeCount;
    });
    vekAInsertAll(*all, *large.get(k));
    large.get(k)->disown();
    large.set(k, nullptr);
  }
  if (options.interest != 1.0)
    vekATraceLine("Interest measure: %f pruned %ld rules.", options.interest, tally.interest);
  if (options.pValue != 0.0)
    vekATraceLine("P-value measure: %f pruned %ld rules.", options.pValue, tally.pValue);
  if (options.lift > 0.0)
    vekATraceLine("Lift measure pruned %ld sets.", tally.lift);

  if (parameters.negativeBorder)
    for (long k = 2; k < negative.size() && negative.get(k) != nullptr; ++k) {
      forEachLarge(*negative.get(k), [](VEKALargeItemset& s) { s.supportRatio = -2.0; });
      vekAInsertAll(*all, *negative.get(k));
      negative.get(k)->disown();
      negative.set(k, nullptr);
    }
  if (extra != nullptr) {
    forEachLarge(*extra, [](VEKALargeItemset& s) { s.supportRatio = -3.0; });
    moveAll(*all, std::move(extra));
  }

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
    made = tree->toList();
    tree->disown();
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
    vekAGenerateRules(parameters, *tree, reader.getTaxonomy(), rules);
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
