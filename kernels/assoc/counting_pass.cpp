// Tree sizing, the first and the counting passes, the item filter's coverage and the negative test.
#include "kernels/assoc/counting_pass.h"

#include <algorithm>
#include <vector>

#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"

VEKAHashTree* vekANewMergeTree(const VEKAItemStatistics& s) {
  return new VEKAHashTree(5 + static_cast<long>(s.averageTransactionLength / 4),
                          std::min(2 * s.frequentItemCount, 2048L));
}

VEKAHashTree* vekANewCandidateTree(const VEKAItemStatistics& s, long k, unsigned char perCustomer) {
  const double length = perCustomer ? s.averageTransactionLength * s.averageTransactionsPerCustomer / (2.0 * k)
                                    : s.averageTransactionLength / k;
  return new VEKAHashTree(5 + static_cast<long>(length), std::min(2 * s.frequentItemCount, 2048L));
}

VEKAHashTree* vekANewLargeTree(const VEKAItemStatistics& s) {
  return new VEKAHashTree(5 + static_cast<long>(2 * s.averageTransactionLength),
                          std::min(s.frequentItemCount, 1024L));
}

double vekAItemCoverage(const VEKAItemStatistics& s, const VEKAHashTree& tree) {
  const long n = s.itemTableSize;
  std::unique_ptr<VEKAItemBitmap> mask(vekAItemMaskOfTree(n, tree));
  const std::vector<long>& counts = s.customerMode ? s.itemTransactionCounts : s.itemCounts;
  double sum = 0.0;
  for (long i = 0; i < n && i < static_cast<long>(counts.size()); ++i)
    if (mask->test(i))
      sum += static_cast<double>(counts[i]);
  if (s.transactionCount <= 0 || s.averageTransactionLength <= 0.0)
    return 0.0;
  return sum / static_cast<double>(s.transactionCount) / s.averageTransactionLength;
}

VEKAHashTree* vekAFirstPass(const VEKAItemStatistics& s, VEKAPassHitStatistics& statistics,
                            long minSupportCount, const VEKAItemBitmap*) {
  std::unique_ptr<VEKAHashTree> tree(vekANewLargeTree(s));
  const long row = statistics.currentRow;
  for (long i = 1; i < s.itemTableSize; ++i) {
    const long count = s.itemCounts[i];
    statistics.candidateSupport[row] += count;
    if (count < minSupportCount)
      continue;
    tree->insert(new VEKALargeItemset(1, &i, count));
    statistics.frequentSupport[row] += count;
  }
  statistics.frequentCount[row] += tree->size();
  statistics.transLength[row] = s.averageTransactionLength;
  return tree.release();
}

void vekACountPass(short& status, VEKATransactionFeed& feed, VEKAHashTree& tree,
                   const VEKAItemStatistics& s, VEKAPassHitStatistics& statistics,
                   VEKAStatusReporter& reporter, unsigned char perCustomer,
                   const VEKAFlatTaxonomy* taxonomy, const VEKAItemBitmap* itemFilter) {
  const double length = vekAScanTransactions(
      status, feed, taxonomy, s.itemTableSize, itemFilter, reporter, s.transactionCount,
      [&](VEKATransaction& t) { tree.countContained(t, perCustomer); });
  if (status < 0)
    return;
  statistics.transLength[statistics.currentRow] = length;
  statistics.hits[statistics.currentRow] = tree.examined;
}

VEKANegativeTest vekANegativeTest(const VEKALevelTrees& frequent, const VEKAItemStatistics& s,
                                  long minSupportCount) {
  return [&frequent, &s, minSupportCount](const VEKAItemset& c) {
    long least = 0, greatest = 0;
    c.splitCountRange(frequent.byLength(), s, least, greatest, nullptr);
    return greatest - c.supportCount >= minSupportCount;
  };
}

