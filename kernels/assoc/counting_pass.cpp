// Tree sizing, the first and the counting passes, the item filter's coverage and the negative test.
#include "kernels/assoc/counting_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

namespace {

// Supports counted column-wise: one row of bits per item that a candidate holds, a bit per
// transaction, and a candidate's support the number of transactions whose bits all its items
// have. Walking the tree costs, per transaction, about one visit for every candidate the
// transaction contains; on dense data a transaction contains a large share of all candidates
// (every subset of thirty items of one length, say), while the rows cost the same whatever the
// density. Per customer a candidate counts when one transaction of the customer holds all its
// items, which rows of transactions cannot tell apart from items spread over several of them:
// there the tree counts.
class ColumnCount {
public:
  explicit ColumnCount(VEKAHashTree& tree) : tree(tree) {}

  // Takes rows for the items of the candidates when they fit in freeBytes and cost less than
  // the walks would; false (nothing held) otherwise.
  bool prepare(const VEKAItemStatistics& s, long freeBytes) {
    const long n = tree.size();
    const long transactions = s.transactionCount;
    if (n <= 0 || transactions <= 0 || freeBytes <= 0 || s.itemTableSize <= 0)
      return false;
    words = (transactions + 63) / 64;
    rowOf.assign(static_cast<size_t>(s.itemTableSize), -1);
    long rows = 0;
    double lengths = 0.0;
    bool inTable = true;
    visit(tree.rootNode(), [&](VEKAItemset* c) {
      const long* items = c->itemData();
      for (long i = 0, m = c->length(); i < m; ++i) {
        if (items[i] < 0 || items[i] >= s.itemTableSize) {
          inTable = false;
          continue;
        }
        if (rowOf[items[i]] < 0)
          rowOf[items[i]] = static_cast<int32_t>(rows++);
      }
      lengths += static_cast<double>(c->length());
    });
    // The walks visit at most the subsets of a transaction of the candidates' length, and no more
    // than there are candidates; the rows cost a word operation per word and item, plus setting
    // the bits.
    const double k = lengths / static_cast<double>(n);
    const double perTransaction = std::min(subsets(s.averageTransactionLength, k), static_cast<double>(n));
    const double walks = static_cast<double>(transactions) * perTransaction;
    const double columns = static_cast<double>(n) * static_cast<double>(words) * k +
                           static_cast<double>(transactions) * s.averageTransactionLength;
    const double bytes = 8.0 * static_cast<double>(words) * static_cast<double>(rows) + 4.0 * s.itemTableSize;
    if (!inTable || bytes > static_cast<double>(freeBytes) || !(columns < walks)) {
      rowOf = std::vector<int32_t>();
      return false;
    }
    bits.assign(static_cast<size_t>(words * rows), 0);
    return true;
  }

  // Sets the transaction's bit in the rows of its items.
  void add(const VEKATransaction& t) {
    if (position >= words * 64)
      grow();
    const long* items = t.itemData();
    const uint64_t bit = uint64_t{1} << (position % 64);
    const long word = position / 64;
    for (long i = 0, n = t.length(); i < n; ++i) {
      const long item = items[i];
      if (item >= 0 && item < static_cast<long>(rowOf.size()) && rowOf[item] >= 0)
        bits[static_cast<size_t>(rowOf[item] * words + word)] |= bit;
    }
    ++position;
  }

  // Adds every candidate's count; the number of candidates examined.
  long count() {
    std::vector<uint64_t> common(static_cast<size_t>(words));
    long examined = 0;
    visit(tree.rootNode(), [&](VEKAItemset* c) {
      ++examined;
      const long n = c->length();
      if (n == 0) {
        c->supportCount += position;
        return;
      }
      const long* items = c->itemData();
      const uint64_t* first = row(items[0]);
      std::copy(first, first + words, common.begin());
      for (long i = 1; i + 1 < n; ++i) {
        const uint64_t* r = row(items[i]);
        for (long w = 0; w < words; ++w)
          common[w] &= r[w];
      }
      const uint64_t* last = row(items[n - 1]);
      long support = 0;
      if (n == 1)
        for (long w = 0; w < words; ++w)
          support += __builtin_popcountll(last[w]);
      else
        for (long w = 0; w < words; ++w)
          support += __builtin_popcountll(common[w] & last[w]);
      c->supportCount += support;
    });
    return examined;
  }

private:
  // Calls f for every candidate below node.
  template <class F>
  static void visit(const VEKAHashTreeNode* node, const F& f) {
    for (long i = 0; i < node->endHere.count; ++i)
      f(node->endHere.at(i));
    if (node->leaf) {
      for (long i = 0; node->entries != nullptr && i < node->count; ++i)
        f(node->entries[i]);
      return;
    }
    for (long i = 0; i < node->width; ++i)
      if (node->children[i] != nullptr)
        visit(node->children[i], f);
  }

  const uint64_t* row(long item) const { return &bits[static_cast<size_t>(rowOf[item] * words)]; }

  // More transactions than the statistics counted: every row doubles.
  void grow() {
    const long rows = words > 0 ? static_cast<long>(bits.size()) / words : 0;
    const long wider = std::max(1L, 2 * words);
    std::vector<uint64_t> more(static_cast<size_t>(wider * rows), 0);
    for (long r = 0; r < rows; ++r)
      std::copy(bits.begin() + r * words, bits.begin() + (r + 1) * words, more.begin() + r * wider);
    bits.swap(more);
    words = wider;
  }

  // The number of subsets of k items out of length (as real numbers; at least 1).
  static double subsets(double length, double k) {
    if (!(length > k) || k <= 0.0)
      return 1.0;
    return std::max(1.0, std::exp(std::lgamma(length + 1.0) - std::lgamma(k + 1.0) - std::lgamma(length - k + 1.0)));
  }

  VEKAHashTree& tree;
  long words = 0;
  long position = 0;
  std::vector<int32_t> rowOf;
  std::vector<uint64_t> bits;
};

} // namespace

long vekAColumnCountBytes(const VEKAItemStatistics& s) {
  const long words = (std::max(s.transactionCount, 0L) + 63) / 64;
  return 8 * words * std::max(s.frequentItemCount, 0L) + 4 * std::max(s.itemTableSize, 0L);
}

void vekACountPass(short& status, VEKATransactionFeed& feed, VEKAHashTree& tree,
                   const VEKAItemStatistics& s, VEKAPassHitStatistics& statistics,
                   VEKAStatusReporter& reporter, unsigned char perCustomer,
                   const VEKAFlatTaxonomy* taxonomy, const VEKAItemBitmap* itemFilter,
                   long freeBytes) {
  ColumnCount columns(tree);
  const bool byColumns = !perCustomer && columns.prepare(s, freeBytes);
  const double length = vekAScanTransactions(
      status, feed, taxonomy, s.itemTableSize, itemFilter, reporter, s.transactionCount,
      [&](VEKATransaction& t) {
        if (byColumns)
          columns.add(t);
        else
          tree.countContained(t, perCustomer);
      });
  if (status < 0)
    return;
  if (byColumns)
    tree.examined += columns.count();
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

