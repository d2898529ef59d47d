// Tree sizing, the first and the counting passes, the item filter's coverage and the negative test.
#include "kernels/assoc/counting_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/message.h"
#include "kernels/assoc/candidate_trie.h"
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

// The word loops of counting by rows. A word's bits are counted by the processor's own
// instruction where it has one (chosen once when the library loads); the library's fallback
// costs several times as much, and counting is mostly that.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VEK_COLUMN_WORDS __attribute__((target_clones("popcnt", "default")))
#else
#define VEK_COLUMN_WORDS
#endif

VEK_COLUMN_WORDS long columnBits(const uint64_t* a, long words) {
  long n = 0;
  for (long w = 0; w < words; ++w)
    n += __builtin_popcountll(a[w]);
  return n;
}

VEK_COLUMN_WORDS long columnCommonBits(const uint64_t* a, const uint64_t* b, long words) {
  long n = 0;
  for (long w = 0; w < words; ++w)
    n += __builtin_popcountll(a[w] & b[w]);
  return n;
}

#undef VEK_COLUMN_WORDS

void columnAnd(uint64_t* to, const uint64_t* a, const uint64_t* b, long words) {
  for (long w = 0; w < words; ++w)
    to[w] = a[w] & b[w];
}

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
    // Without empty candidates (they sit at the root's end) the rows cost at least a word operation
    // per word and candidate, and a walk visits at most every subset of an average transaction:
    // when even that is cheaper, the candidates need not be looked at.
    const double mostSubsets = subsets(s.averageTransactionLength, s.averageTransactionLength / 2.0);
    if (tree.rootNode()->endHere.count == 0 &&
        !(static_cast<double>(n) * static_cast<double>(words) <
          static_cast<double>(transactions) * std::min(mostSubsets, static_cast<double>(n))))
      return false;
    rowOf.assign(static_cast<size_t>(s.itemTableSize), -1);
    listCandidates(freeBytes);
    long rows = 0;
    double lengths = 0.0;
    bool inTable = true;
    visitCandidates([&](VEKAItemset* c) {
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
      longest = std::max(longest, c->length());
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
      order = std::vector<VEKAItemset*>();
      return false;
    }
    bits.assign(static_cast<size_t>(words * rows), 0);
    // The rows common to a candidate's leading items are kept by depth for the next candidates
    // that start with the same items, as far as the rest of the room holds them.
    const double room = static_cast<double>(freeBytes) - bytes;
    const double perLevel = 8.0 * static_cast<double>(words);
    keptLevels = std::max(0L, std::min(longest - 2, static_cast<long>(std::min(room / perLevel, 1e6))));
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

  // Adds every candidate's count; the number of candidates examined. Stopped (the rest left
  // uncounted) once a cancel request was found on the way: the kernel's next look ends the run.
  long count() {
    scratch.assign(static_cast<size_t>(words), 0);
    levels.assign(static_cast<size_t>(words * keptLevels), 0);
    held.clear();
    long examined = 0;
    // Adding up a dense level's counts takes seconds: rows and a cancel request are seen on the way,
    // and after a request the walk only runs out (it cannot break off).
    VEKStatusPoll check(256);
    visitCandidates([&](VEKAItemset* c) {
      if (stopped || (check.due() && (stopped = VEKMsg::pollStatusKeepingCancel())))
        return;
      ++examined;
      const long n = c->length();
      if (n == 0) {
        c->supportCount += position;
        return;
      }
      const long* items = c->itemData();
      c->supportCount += n == 1 ? columnBits(row(items[0]), words)
                                : columnCommonBits(leadingRows(items, n - 1), row(items[n - 1]), words);
    });
    return examined;
  }

  // A cancel request was found while the counts were added up.
  bool stopped = false;

private:
  // The candidates lie wherever the generator made them, and the tree's order jumps between them:
  // read one after the other, each costs a miss or two, which on dense data is most of the work
  // besides the rows. Listed once (the nodes only, where the list fits a small share of the room),
  // they are asked of the memory a little ahead of their turn.
  void listCandidates(long freeBytes) {
    const long n = tree.size() + tree.rootNode()->endHere.count;
    if (n < kAhead || static_cast<double>(n) * sizeof(VEKAItemset*) > freeBytes / 8.0)
      return;
    order.reserve(static_cast<size_t>(n));
    tree.forEachStored([&](VEKAItemset* c) { order.push_back(c); });
  }

  // Calls f on every candidate in the order of forEachStored.
  template <class F>
  void visitCandidates(const F& f) {
    if (order.empty()) {
      tree.forEachStored(f);
      return;
    }
    const size_t n = order.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + 2 * kAhead < n) {
        const char* object = reinterpret_cast<const char*>(order[i + 2 * kAhead]);
        __builtin_prefetch(object);
        __builtin_prefetch(object + 64);
      }
      f(order[i]);
    }
  }

  static constexpr long kAhead = 8;

  const uint64_t* row(long item) const { return &bits[static_cast<size_t>(rowOf[item] * words)]; }
  uint64_t* level(long j) { return &levels[static_cast<size_t>((j - 1) * words)]; }

  // The bits common to the rows of the first m items (m >= 1). Level j holds those of the items
  // held[0 .. j] while held has more than j entries; the levels of the leading items a candidate
  // shares with the one before are taken as they stand.
  const uint64_t* leadingRows(const long* items, long m) {
    long d = 0;
    const long same = std::min(m, static_cast<long>(held.size()));
    while (d < same && held[static_cast<size_t>(d)] == items[d])
      ++d;
    held.resize(static_cast<size_t>(d));
    if (d == 0) {
      held.push_back(items[0]);
      d = 1;
    }
    const uint64_t* common = d == 1 ? row(items[0]) : level(d - 1);
    for (long j = d; j < m; ++j) {
      uint64_t* to = scratch.data();
      if (j <= keptLevels) {
        to = level(j);
        held.push_back(items[j]);
      }
      columnAnd(to, common, row(items[j]), words);
      common = to;
    }
    return common;
  }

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
  long longest = 0;
  long keptLevels = 0;
  std::vector<int32_t> rowOf;
  std::vector<uint64_t> bits;
  std::vector<uint64_t> levels;
  std::vector<uint64_t> scratch;
  std::vector<long> held;
  std::vector<VEKAItemset*> order;
};

} // namespace

namespace {

// Counting by tries (VEKACandidateTrie) within freeBytes: the candidates go in groups of subtrees
// of the root whose list fits beside its sorting keys or a trie of about the group's size; a group
// whose trie does not fit at once is counted in several scans, each over the next candidates (in
// item order) that fit. Progress moves over the reporter's range by the share of candidates
// counted. A candidate that does not suit a trie (the kernel makes none) sends the pass back to
// the tree walk when it is met in the first group, before anything is counted; met later, it is
// tested against every transaction of its group's first scan as the walk would test it.
class TrieCount {
public:
  TrieCount(VEKAHashTree& tree, const VEKAItemStatistics& s, unsigned char perCustomer)
      : tree(tree), trie(s.itemTableSize, perCustomer), perCustomer(perCustomer) {}

  // The groups; false when the tree has no candidates or a group cannot be listed in the room.
  bool plan(long freeBytes) {
    const VEKAHashTreeNode* root = tree.rootNode();
    total = root->count + root->endHere.count;
    const long room = freeBytes - trie.fixedBytes();
    // The list and, while it is sorted, its keys; then the list and the tries.
    const long listBytes = static_cast<long>(sizeof(VEKAItemset*));
    listRoom = room / (listBytes + std::max(VEKACandidateTrie::sortBytes(), trie.nodeBytes() * 5 / 4));
    trieRoom = room - listRoom * listBytes;
    if (total == 0 || listRoom <= 0 || trieRoom <= 0)
      return false;
    if (root->leaf || root->endHere.count > 0) {
      groups.push_back({0, 0});
      return total <= listRoom;
    }
    for (long slot = 0; slot < root->width;) {
      long end = slot;
      long size = 0;
      for (; end < root->width; ++end) {
        const long more = below(root->children[end]);
        if (size + more > listRoom && end > slot)
          break;
        size += more;
      }
      if (size > listRoom)
        return false;
      groups.push_back({slot, end});
      slot = end;
    }
    return true;
  }

  // Counts every group; false, with nothing counted, when the first group holds a candidate that
  // does not suit a trie.
  template <class Scan>
  bool run(short& status, VEKAStatusReporter& reporter, const Scan& scan) {
    const double base = reporter.base;
    const double span = reporter.span;
    const VEKAHashTreeNode* root = tree.rootNode();
    std::vector<VEKAItemset*> list;
    std::vector<VEKAItemset*> odd;
    long counted = 0;
    for (const Group& g : groups) {
      list.clear();
      const auto add = [&](VEKAItemset* c) {
        (trie.suits(*c) && trie.nodeBytes() * c->length() <= trieRoom ? list : odd).push_back(c);
      };
      if (g.end == 0)
        tree.forEachStored(add);
      for (long slot = g.begin; slot < g.end; ++slot)
        if (root->children[slot] != nullptr)
          VEKAHashTree::forEachBelow(root->children[slot], add);
      if (&g == &groups.front() && !odd.empty())
        return false;
      trie.sort(list);
      for (size_t at = 0; at < list.size() || !odd.empty();) {
        const size_t n = trie.fitting(list.data() + at, list.data() + list.size(), trieRoom);
        trie.build(list.data() + at, list.data() + at + n);
        const long share = static_cast<long>(n + odd.size());
        reporter.base = base + span * static_cast<double>(counted) / static_cast<double>(total);
        reporter.span = span * static_cast<double>(share) / static_cast<double>(total);
        // The trie reads the items alone; the marks of the containment test serve odd candidates.
        scan(!odd.empty(), [&](VEKATransaction& t) {
          trie.count(t);
          for (VEKAItemset* c : odd)
            countOdd(*c, t);
        });
        if (status < 0)
          return true;
        trie.finish();
        examined += trie.reachedNodes();
        odd.clear();
        counted += share;
        at += n;
      }
    }
    reporter.base = base;
    reporter.span = span;
    // The scans' steps fall short of the range's end by their rounding; one scan would reach it.
    if (reporter.lastProgress < base + span) {
      reporter.report(base + span);
      reporter.lastProgress = base + span;
      vekACancelled(status, reporter);
    }
    return true;
  }

  long examined = 0;

private:
  struct Group {
    long begin, end;
  };

  static long below(const VEKAHashTreeNode* node) {
    return node == nullptr ? 0 : node->count + node->endHere.count;
  }

  // The walk's test of one candidate: contained, and per customer not yet counted for it.
  void countOdd(VEKAItemset& c, const VEKATransaction& t) {
    ++examined;
    if (!t.contains(c))
      return;
    if (perCustomer) {
      if (c.lastCountedId == t.lastCountedId)
        return;
      c.lastCountedId = t.lastCountedId;
    }
    ++c.supportCount;
  }

  VEKAHashTree& tree;
  VEKACandidateTrie trie;
  const unsigned char perCustomer;
  std::vector<Group> groups;
  long total = 0;
  long listRoom = 0;
  long trieRoom = 0;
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
  TrieCount tries(tree, s, perCustomer);
  const bool byColumns = !perCustomer && columns.prepare(s, freeBytes);
  const bool planned = !byColumns && freeBytes > 0 && tries.plan(freeBytes);
  double length = 0.0;
  const auto scan = [&](bool marks, const std::function<void(VEKATransaction&)>& visit) {
    length = vekAScanTransactions(status, feed, taxonomy, marks ? s.itemTableSize : 0, itemFilter, reporter,
                                  s.transactionCount, visit);
  };
  const bool byTries = planned && tries.run(status, reporter, scan);
  if (byColumns)
    scan(false, [&](VEKATransaction& t) { columns.add(t); });
  else if (!byTries)
    scan(true, [&](VEKATransaction& t) { tree.countContained(t, perCustomer); });
  if (status < 0)
    return;
  if (byColumns) {
    tree.examined += columns.count();
    // Counts left half added up make no level: the kernel's look takes the kept request now.
    if (columns.stopped) {
      reporter.poll(-1.0);
      vekACancelled(status, reporter);
      return;
    }
  } else if (byTries)
    tree.examined += tries.examined;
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

