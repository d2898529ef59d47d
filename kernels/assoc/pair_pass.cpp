// The triangular pair count of the second pass, in its plain and its constrained layout. One driver
// makes the row batches, scans and takes the pairs; the layout decides which items number the rows
// and columns and where a pair is counted. Counters are 32-bit, as the memory figures count them.
#include "kernels/assoc/pair_pass.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "common/component.h"
#include "common/message.h"
#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/counting_pass.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/level_trees.h"

namespace {

using Counter = int32_t;

// Counters zeroed or taken between two status checks: well under a millisecond of either.
constexpr uint32_t kCellsPerCheck = 1u << 16;

// Dense numbers of the items that take part and the arithmetic of the rows. Plain layout: rows
// 1 .. m, row u holds m + 1 - u counters, the pair of dense u < v at index v - u. Constrained
// layout: rows 0 .. s - 1 for the selected numbers u = 1 .. s, each with o + s - u counters, first
// one per other item (other number w at w - 1), then one per later selected item (v at o + v - u - 1).
class PairLayout {
public:
  PairLayout(const VEKAItemStatistics& itemStatistics, const VEKAKernelParameters& parameters,
             bool constrained)
      : constrained(constrained), selectedOf(itemStatistics.itemTableSize, 0),
        otherOf(constrained ? itemStatistics.itemTableSize : 0, 0), selectedBack(1, 0),
        otherBack(1, 0) {
    const VEKAItemBitmap* items = parameters.constraintItems;
    for (long i = 1; i < itemStatistics.itemTableSize; ++i) {
      if (itemStatistics.itemCounts[i] < parameters.minSupportCount)
        continue;
      const bool marked = items != nullptr && items->test(i);
      if (!constrained && parameters.constraintMode == 2 && marked)
        continue;
      if (!constrained || marked) {
        selectedOf[i] = static_cast<long>(selectedBack.size());
        selectedBack.push_back(i);
      } else {
        otherOf[i] = static_cast<long>(otherBack.size());
        otherBack.push_back(i);
      }
    }
    s = static_cast<long>(selectedBack.size()) - 1;
    o = static_cast<long>(otherBack.size()) - 1;
    rowBegin = constrained ? 0 : 1;
    rowEnd = constrained ? s : s + 1;
  }

  // The bytes of the maps and the row-pointer arrays (the customer mode doubles the latter).
  long fixedBytes(long n, long frequentItems, int arrays) const {
    return constrained ? 8 * n + 4 * s + 4 * o + arrays * 4 * s
                       : 4 * n + 4 * frequentItems + arrays * 4 * (s + 1);
  }
  long rowLength(long r) const { return constrained ? o + s - (r + 1) : s + 1 - r; }
  long rowItem(long r) const { return selectedBack[constrained ? r + 1 : r]; }
  // The second item of the pair at column c of row r (0 for the unused column 0 of the plain rows).
  long columnItem(long r, long c) const {
    if (!constrained)
      return c == 0 ? 0 : selectedBack[r + c];
    return c < o ? otherBack[c + 1] : selectedBack[c - o + r + 2];
  }
  long selected(long item) const {
    return item >= 0 && item < static_cast<long>(selectedOf.size()) ? selectedOf[item] : 0;
  }
  long other(long item) const {
    return item >= 0 && item < static_cast<long>(otherOf.size()) ? otherOf[item] : 0;
  }

  bool constrained;
  long s = 0, o = 0;
  long rowBegin = 0, rowEnd = 0;

private:
  std::vector<long> selectedOf, otherOf, selectedBack, otherBack;
};

// The rows of one batch (and their customer rows).
struct PairRows {
  std::vector<std::unique_ptr<Counter[]>> counts, customers;
  long first = 0, end = 0;

  void count(long r, long index, long customer) {
    if (!customers.empty()) {
      Counter& last = customers[r][index];
      if (last == static_cast<Counter>(customer))
        return;
      last = static_cast<Counter>(customer);
    }
    ++counts[r][index];
  }
};

// Adds one transaction (items ascending) to the rows of the batch. In the plain layout the
// transaction's dense numbers are looked up once into dense (scratch), not once per pair.
void countTransaction(const PairLayout& layout, PairRows& rows, const VEKATransaction& t,
                      std::vector<long>& dense) {
  const long n = t.length();
  const long* items = t.itemData();
  const long customer = t.lastCountedId;
  if (!layout.constrained) {
    dense.clear();
    for (long p = 0; p < n; ++p)
      if (const long u = layout.selected(items[p]))
        dense.push_back(u);
    const long m = static_cast<long>(dense.size());
    const long* d = dense.data();
    for (long i = 0; i + 1 < m; ++i) {
      const long u = d[i];
      if (u < rows.first || u >= rows.end)
        continue;
      if (rows.customers.empty()) {
        Counter* row = rows.counts[u].get();
        for (long j = i + 1; j < m; ++j)
          ++row[d[j] - u];
      } else {
        for (long j = i + 1; j < m; ++j)
          rows.count(u, d[j] - u, customer);
      }
    }
    return;
  }
  for (long p = 0; p < n; ++p) {
    const long u = layout.selected(items[p]);
    const long r = u - 1;
    if (u == 0 || r < rows.first || r >= rows.end)
      continue;
    for (long q = 0; q < n; ++q) {
      const long v = layout.selected(items[q]);
      if (v > u)
        rows.count(r, layout.o + v - u - 1, customer);
      else if (v == 0)
        if (const long w = layout.other(items[q]))
          rows.count(r, w - 1, customer);
    }
  }
}

// The bytes the trees of the pass hold: the frequent pairs and, in negative mode, the negative ones.
long treeBytes(const VEKAHashTree& result, const VEKAHashTree* negative) {
  return result.memory + (negative != nullptr ? negative->memory : 0);
}

// Moves the pairs of the batch's rows that reach the minimum into result (the others, in negative
// mode, into negative when their expected count exceeds theirs by the minimum) and frees the rows.
// The trees and the rows not yet taken share freeBytes: false as soon as they hold more, since the
// pairs then outgrow the budget however the rows are batched (one insertion, with the leaf split it
// may cause, is the most they go over).
// Over many frequent items the triangle holds hundreds of millions of counters: progress moves
// from 0.9 towards 1 as the rows are taken, and a cancel request found on the way stops the taking
// (true, with the reporter's cancel state set).
bool takePairs(const PairLayout& layout, PairRows& rows, VEKAHashTree& result,
               VEKAHashTree* negative, const VEKAItemStatistics& itemStatistics,
               VEKAPassStatistics& statistics, long minSupportCount, long freeBytes,
               VEKAStatusReporter& reporter) {
  const long counterBytes = rows.customers.empty() ? 4 : 8;
  long heldRows = 0;
  for (long r = rows.first; r < rows.end; ++r)
    heldRows += counterBytes * layout.rowLength(r);
  // The pairs stay to the end of the run: one piece each from a store, whose size is not known
  // ahead.
  VEKAItemsetStoreHold store(0);
  // The batch's figures are summed here and added once: through the statistics' arrays every cell
  // of the triangle would read and write them in memory.
  VEKALengthTally tally;
  struct AddTally {
    VEKAPassStatistics& statistics;
    const VEKALengthTally& tally;
    ~AddTally() { vekAAddToCurrentRow(statistics, tally); }
  } addTally{statistics, tally};
  VEKStatusPoll check(kCellsPerCheck);
  const double perRow = rows.end > rows.first ? 0.09 / static_cast<double>(rows.end - rows.first) : 0.0;
  for (long r = rows.first; r < rows.end; ++r) {
    const long a = layout.rowItem(r);
    const Counter* counts = rows.counts[r].get();
    for (long c = layout.constrained ? 0 : 1; c < layout.rowLength(r); ++c) {
      if (reporter.checkAmid(check, 0.9 + perRow * static_cast<double>(r - rows.first)))
        return true;
      const long b = layout.columnItem(r, c);
      const long count = counts[c];
      const long pair[2] = {a < b ? a : b, a < b ? b : a};
      ++tally.candidates;
      tally.candidateSupport += count;
      VEKAHashTree* into = nullptr;
      if (count >= minSupportCount) {
        into = &result;
        ++tally.frequent;
        tally.frequentSupport += count;
      } else if (negative != nullptr && itemStatistics.supportBase > 0) {
        const int64_t expected = static_cast<int64_t>(itemStatistics.itemCounts[a]) *
                                 itemStatistics.itemCounts[b] / itemStatistics.supportBase;
        if (expected - count >= minSupportCount) {
          into = negative;
          ++tally.negative;
          tally.negativeSupport += count;
        }
      }
      if (into == nullptr)
        continue;
      into->insert(VEKALargeItemset::packed(2, pair, count, store.get()));
      if (treeBytes(result, negative) + heldRows > freeBytes)
        return false;
    }
    rows.counts[r].reset();
    if (!rows.customers.empty())
      rows.customers[r].reset();
    heldRows -= counterBytes * layout.rowLength(r);
  }
  return true;
}

VEKAHashTree* runPairPass(short& status, VEKATransactionFeed& feed,
                          const VEKAItemStatistics& itemStatistics,
                          VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                          const VEKAKernelParameters& parameters, long freeBytes,
                          VEKAHashTree* negativeTree, const VEKAFlatTaxonomy* taxonomy,
                          const VEKAItemBitmap* itemFilter, bool constrained) {
  status = 0;
  if (vekAReportStage(status, reporter, 8106, 0.0, reporter.span, 0.0, 0.0))
    return nullptr;
  const PairLayout layout(itemStatistics, parameters, constrained);
  const bool perCustomer = parameters.customerMode != 0;
  freeBytes -= layout.fixedBytes(itemStatistics.itemTableSize, itemStatistics.frequentItemCount,
                                 perCustomer ? 2 : 1);
  PairRows rows;
  rows.counts.resize(layout.rowEnd > 0 ? layout.rowEnd : 0);
  if (perCustomer)
    rows.customers.resize(rows.counts.size());
  std::unique_ptr<VEKAHashTree> result(vekANewLargeTree(itemStatistics));

  for (long first = layout.rowBegin; first < layout.rowEnd; first = rows.end) {
    if (first != layout.rowBegin) {
      statistics.endPass(true);
      statistics.itemsetLength[statistics.currentRow] = 2;
    }
    long remaining = freeBytes - treeBytes(*result, negativeTree);
    rows.first = rows.end = first;
    // A batch of rows may be gigabytes of counters to zero: the check comes every few rows.
    VEKStatusPoll check(kCellsPerCheck / 4096);
    for (; remaining > 0 && rows.end < layout.rowEnd; ++rows.end) {
      if (reporter.checkAmid(check))
        break;
      const long length = layout.rowLength(rows.end);
      rows.counts[rows.end].reset(new Counter[length]());
      if (perCustomer) {
        rows.customers[rows.end].reset(new Counter[length]);
        std::fill_n(rows.customers[rows.end].get(), length, Counter{-1});
      }
      remaining -= (perCustomer ? 8 : 4) * length;
    }
    if (vekACancelled(status, reporter))
      return nullptr;
    if (rows.end == first) {
      if (VEKMsg::instanceExists())
        VEKMsg::getInstance().iexception(-2, VEK_COMP_KERNEL, 8010);
      status = -2;
      return nullptr;
    }
    if (vekAReportStage(status, reporter, 8106, 0.1, 0.8, 0.1, 0.1))
      return nullptr;
    std::vector<long> dense;
    const double length = vekAScanTransactions(
        status, feed, taxonomy, 0, itemFilter, reporter, itemStatistics.transactionCount,
        [&](VEKATransaction& t) { countTransaction(layout, rows, t, dense); });
    if (status < 0)
      return nullptr;
    statistics.transLength[statistics.currentRow] = length;
    if (vekAReportStage(status, reporter, 8107, 0.9, 0.1, 0.9, 0.9))
      return nullptr;
    if (!takePairs(layout, rows, *result, negativeTree, itemStatistics, statistics,
                   parameters.minSupportCount, freeBytes, reporter)) {
      status = kVEKAPairsOutgrowBudget;
      return nullptr;
    }
    if (vekACancelled(status, reporter))
      return nullptr;
  }
  if (vekAReportStage(status, reporter, 8107, 0.0, 1.0, 1.0, 0.0))
    return nullptr;
  return result.release();
}

} // namespace

VEKAHashTree* vekASecondPass(short& status, VEKATransactionFeed& feed,
                             const VEKAItemStatistics& itemStatistics,
                             VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                             const VEKAKernelParameters& parameters, long freeBytes,
                             VEKAHashTree* negativeTree, const VEKAFlatTaxonomy* taxonomy,
                             const VEKAItemBitmap* itemFilter) {
  return runPairPass(status, feed, itemStatistics, statistics, reporter, parameters, freeBytes,
                     parameters.negativeBorder ? negativeTree : nullptr, taxonomy, itemFilter,
                     false);
}

VEKAHashTree* vekASecondPassConstrained(short& status, VEKATransactionFeed& feed,
                                        const VEKAItemStatistics& itemStatistics,
                                        VEKAPassHitStatistics& statistics,
                                        VEKAStatusReporter& reporter,
                                        const VEKAKernelParameters& parameters, long freeBytes,
                                        const VEKAFlatTaxonomy* taxonomy,
                                        const VEKAItemBitmap* itemFilter) {
  return runPairPass(status, feed, itemStatistics, statistics, reporter, parameters, freeBytes,
                     nullptr, taxonomy, itemFilter, true);
}
