// Collecting and counting the subsets that constrained rule generation needs. A subset enters the
// result once, and only when no frequent level already holds it.
#include "kernels/assoc/subset_supports.h"

#include <cstdint>
#include <functional>
#include <memory>

#include "kernels/assoc/counting_pass.h"
#include "kernels/assoc/kernel_settings.h"

namespace {

// Adds the itemset of subset's items to result unless result or the level of its length holds it.
void addSubset(VEKAHashTree& result, const VEKALevelTrees& frequent, const VEKAItemset& subset) {
  // The subset's length picks the one level that could hold it. A missing level is null and holds
  // nothing, so the subset then counts as not frequent.
  const VEKAHashTree* level = frequent.get(subset.length());
  // Different itemsets share subsets: {1,2} comes from both {1,2,3} and {1,2,4}, and the lookup in
  // result lets only the first one in.
  if (result.find(subset) != nullptr || (level != nullptr && level->find(subset) != nullptr))
    return;
  result.insert(new VEKALargeItemset(subset.length(), subset.itemData(), 0));
}

// Calls add for every itemset of the levels from first on, up to last and the first missing or
// empty level.
void forEachItemset(const VEKALevelTrees& frequent, long first, long last,
                    const std::function<void(const VEKAItemset&)>& add) {
  for (long k = first; k <= last; ++k) {
    const VEKAHashTree* level = frequent.get(k);
    if (level == nullptr || level->size() == 0)
      return;
    VEKAHashTreeIterator iterator(*level);
    while (const VEKAItemset* itemset = iterator.next())
      add(*itemset);
  }
}

// The reports around the count and the count itself; the result or null.
VEKAHashTree* countSubsets(short& status, std::unique_ptr<VEKAHashTree> result,
                           VEKATransactionFeed& feed, const VEKAItemStatistics& itemStatistics,
                           VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                           unsigned char perCustomer, const VEKAFlatTaxonomy* taxonomy,
                           const VEKAItemBitmap* itemFilter) {
  // An early return here destroys the collected tree with its unique_ptr, so the caller gets null
  // and has nothing to free.
  if (vekAReportStage(status, reporter, 8106, 0.1, 0.8, 0.1, 0.1))
    return nullptr;
  vekACountPass(status, feed, *result, itemStatistics, statistics, reporter, perCustomer, taxonomy,
                itemFilter);
  // A negative status from the pass is tested first, so after a failed count neither closing
  // report is made.
  if (status < 0 || vekAReportStage(status, reporter, 8107, 0.9, 0.1, 0.9, 0.0) ||
      vekAReportStage(status, reporter, 8107, 0.0, 1.0, 1.0, 0.0))
    return nullptr;
  // From here the caller owns the tree.
  return result.release();
}

} // namespace

VEKAHashTree* vekASubsetSupports(short& status, VEKATransactionFeed& feed,
                                 const VEKALevelTrees& frequent,
                                 const VEKAItemStatistics& itemStatistics,
                                 VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                                 unsigned char perCustomer, const VEKAFlatTaxonomy* taxonomy,
                                 const VEKAItemBitmap* itemFilter) {
  // Cleared first because countSubsets takes a negative status as a failure of this call.
  status = 0;
  std::unique_ptr<VEKAHashTree> result(vekANewMergeTree(itemStatistics));
  if (vekAReportStage(status, reporter, 8106, reporter.base, reporter.span, 0.0,
                      reporter.lastProgress))
    return nullptr;
  // One scratch itemset serves both walks, so it must be cleared before each subset is put
  // together.
  VEKAItemset subset(2, 0);
  // A pair's only non-empty proper subsets are its two items: {4,9} gives {4} and {9}.
  forEachItemset(frequent, 2, 2, [&](const VEKAItemset& pair) {
    for (long i = 0; i < pair.length(); ++i) {
      subset.clearItems();
      subset.addItem(pair.item(i));
      addSubset(*result, frequent, subset);
    }
  });
  forEachItemset(frequent, 3, statistics.currentRow, [&](const VEKAItemset& itemset) {
    const long k = itemset.length();
    // Leaves only this itemset out; the walk goes on with the next. The limit also keeps the shift
    // below inside 64 bits.
    if (k > 62)
      return;
    // Each mask stands for one subset. For k = 3 full is 7, and bits runs from 1 to 6: the empty
    // set (0) and the whole itemset (7) are left out.
    const uint64_t full = (uint64_t{1} << k) - 1;
    for (uint64_t bits = 1; bits < full; ++bits) {
      subset.clearItems();
      // Bit i selects item i, so bits = 5 on {2,5,8} gives {2,8}, with the items in their original
      // order.
      for (long i = 0; i < k; ++i)
        if ((bits >> i) & 1u)
          subset.addItem(itemset.item(i));
      addSubset(*result, frequent, subset);
    }
  });
  return countSubsets(status, std::move(result), feed, itemStatistics, statistics, reporter,
                      perCustomer, taxonomy, itemFilter);
}

// Unlike vekASubsetSupports, this takes at most one subset from each itemset, so no masks are
// enumerated and no length limit is needed.
VEKAHashTree* vekARestSupports(short& status, VEKATransactionFeed& feed,
                               const VEKALevelTrees& frequent, const VEKAItemBitmap& constraintItems,
                               const VEKAItemStatistics& itemStatistics,
                               VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                               unsigned char perCustomer, const VEKAFlatTaxonomy* taxonomy,
                               const VEKAItemBitmap* itemFilter, long lastLevel) {
  status = 0;
  std::unique_ptr<VEKAHashTree> result(vekANewMergeTree(itemStatistics));
  if (vekAReportStage(status, reporter, 8106, reporter.base, reporter.span, 0.0,
                      reporter.lastProgress))
    return nullptr;
  VEKAItemset rest(2, 0);
  forEachItemset(frequent, 3, lastLevel, [&](const VEKAItemset& itemset) {
    rest.clearItems();
    long selected = 0;
    for (long i = 0; i < itemset.length(); ++i) {
      if (constraintItems.test(itemset.item(i)))
        ++selected;
      else
        rest.addItem(itemset.item(i));
    }
    // With one selected item, say 5 in {2,5,8}, the rest {2,8} is offered. With none, rest is the
    // whole itemset, which addSubset finds in its own level and drops. Starting at length 3 leaves
    // at least two items in rest.
    if (selected <= 1)
      addSubset(*result, frequent, rest);
  });
  // The count runs even when nothing was collected, so an empty tree is a possible result,
  // distinct from null.
  return countSubsets(status, std::move(result), feed, itemStatistics, statistics, reporter,
                      perCustomer, taxonomy, itemFilter);
}
