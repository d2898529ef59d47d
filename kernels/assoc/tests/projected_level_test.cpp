// A level counted from its kept transactions against the grouped candidates it stands in for: the
// same candidates (count, groups, pruned figure), counts equal to a brute-force count, and the
// frequent ones with their supports in the same order, over random data of several shapes; the
// store's limit; and the figures the groups' first batch is decided on. The transaction lists a
// count hands to the next level, and that level counted from them against the count from its kept
// transactions.
#include "kernels/assoc/projected_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernels/assoc/candidate_generator.h"
#include "kernels/assoc/candidate_groups.h"
#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/tests/assoc_test_support.h"
#include "kernels/assoc/tid_lists.h"

namespace {

using Items = std::vector<long>;

struct DataCase {
  const char* name;
  long k;           // the level's length
  long items;       // item numbers 0 .. items - 1
  long transactions;
  long shortest;    // items drawn per transaction
  long longest;
  long levelSupport; // support of the level's itemsets
  long minSupport;   // support of the frequent candidates
  long leafSize;
  long fanout;
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// Transactions over a skewed item distribution; a share of them empty, unsorted or with an item
// twice, as the feed may give them.
std::vector<Items> drawTransactions(const DataCase& c, std::mt19937& random) {
  std::vector<Items> out;
  for (long t = 0; t < c.transactions; ++t) {
    Items given;
    if (t % 17 != 3) {
      const long n = c.shortest + static_cast<long>(random() % static_cast<unsigned>(c.longest - c.shortest + 1));
      for (long i = 0; i < n; ++i) {
        const long a = static_cast<long>(random() % static_cast<unsigned>(c.items));
        const long b = static_cast<long>(random() % static_cast<unsigned>(c.items));
        given.push_back(std::min(a, b));
      }
    }
    if (t % 3 == 0)
      std::sort(given.begin(), given.end());
    out.push_back(given);
  }
  return out;
}

Items sortedDistinct(Items items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  return items;
}

// Every itemset of length k with at least minimum support, by brute force over the subsets.
std::map<Items, long> frequentOfLength(const std::vector<Items>& transactions, long k, long minimum) {
  std::map<Items, long> counts;
  for (const Items& given : transactions) {
    const Items t = sortedDistinct(given);
    const long n = static_cast<long>(t.size());
    if (n < k)
      continue;
    std::vector<long> at(static_cast<size_t>(k));
    for (long i = 0; i < k; ++i)
      at[static_cast<size_t>(i)] = i;
    for (;;) {
      Items s;
      for (long i : at)
        s.push_back(t[static_cast<size_t>(i)]);
      ++counts[s];
      long i = k - 1;
      while (i >= 0 && at[static_cast<size_t>(i)] == n - k + i)
        --i;
      if (i < 0)
        break;
      ++at[static_cast<size_t>(i)];
      for (long j = i + 1; j < k; ++j)
        at[static_cast<size_t>(j)] = at[static_cast<size_t>(j - 1)] + 1;
    }
  }
  std::map<Items, long> out;
  for (const auto& [s, count] : counts)
    if (count >= minimum)
      out[s] = count;
  return out;
}

void fillTransaction(VEKATransaction& transaction, const Items& items) {
  transaction.clearItems();
  for (long x : items)
    transaction.addItem(x);
}

// Keeps every transaction in a store sized exactly for them.
void keepAll(VEKAProjectedLevel& projected, const std::vector<Items>& transactions) {
  long entries = 0;
  for (const Items& t : transactions)
    entries += static_cast<long>(t.size()) + 1;
  projected.startStore(entries, entries);
  VEKATransaction transaction(8);
  for (const Items& t : transactions) {
    fillTransaction(transaction, t);
    projected.keep(transaction);
  }
}

class ProjectedLevelShapeTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(ProjectedLevelShapeTest, GivesTheGroupsCandidatesCountsAndOrder) {
  const DataCase& c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.k * 1000 + c.items));
  const std::vector<Items> transactions = drawTransactions(c, random);
  const std::map<Items, long> levelItemsets = frequentOfLength(transactions, c.k, c.levelSupport);
  ASSERT_FALSE(levelItemsets.empty()) << c.name;
  VEKAHashTree level(3, 16);
  for (const auto& [s, count] : levelItemsets)
    level.insert(new VEKAItemset(c.k, s.data(), count));
  // Inserted in a shuffled order, so that the copy must sort them.
  VEKAHashTree shuffledLevel(2, 8);
  {
    std::vector<Items> order;
    for (const auto& entry : levelItemsets)
      order.push_back(entry.first);
    std::shuffle(order.begin(), order.end(), random);
    for (const Items& s : order)
      shuffledLevel.insert(new VEKAItemset(c.k, s.data(), 0));
  }

  // The grouped candidates as the groups' path makes and counts them.
  VEKAGroupJoin join(level, c.items);
  ASSERT_TRUE(join.inItemOrder());
  VEKACandidateGroups groups(c.k + 1, c.items);
  long groupsPruned = 0;
  ASSERT_FALSE(join.fill(groups, 1L << 40, groupsPruned));
  groups.startCount();
  std::vector<Items> sortedTransactions;
  for (const Items& t : transactions)
    sortedTransactions.push_back(sortedDistinct(t));
  std::vector<std::unique_ptr<VEKATransaction>> kept;
  for (const Items& t : transactions) {
    kept.emplace_back(new VEKATransaction(static_cast<long>(t.size()) + 1));
    fillTransaction(*kept.back(), t);
    groups.count(*kept.back());
  }
  long groupsSupport = 0;
  long groupCount = 0;
  for (long i = 0; i < groups.size(); ++i) {
    groupsSupport += groups.support(i);
    Items items(static_cast<size_t>(c.k + 1));
    groups.itemsOf(i, items.data());
    // Brute force: the transactions that hold the candidate.
    long want = 0;
    for (const Items& t : sortedTransactions)
      want += isSubset(items, t) ? 1 : 0;
    ASSERT_EQ(groups.support(i), want) << c.name << " candidate " << i;
  }
  {
    // Groups: candidates whose first k items differ from the one before.
    Items before;
    for (long i = 0; i < groups.size(); ++i) {
      Items items(static_cast<size_t>(c.k + 1));
      groups.itemsOf(i, items.data());
      items.pop_back();
      groupCount += items != before ? 1 : 0;
      before = items;
    }
  }
  std::vector<std::pair<Items, long>> want;
  for (const long i : groups.frequentInTreeOrder(c.minSupport, c.leafSize, c.fanout)) {
    Items items(static_cast<size_t>(c.k + 1));
    groups.itemsOf(i, items.data());
    want.emplace_back(items, groups.support(i));
  }

  for (const VEKAHashTree* source : {&level, &shuffledLevel}) {
    VEKAProjectedLevel projected(*source, c.items);
    ASSERT_TRUE(projected.inItemOrder());
    projected.plan();
    EXPECT_EQ(projected.candidates(), groups.size()) << c.name;
    EXPECT_EQ(projected.groups(), groupCount) << c.name;
    EXPECT_EQ(projected.pruned(), groupsPruned) << c.name;
    long entries = 0;
    for (const Items& t : transactions)
      entries += static_cast<long>(t.size()) + 1;
    projected.startStore(entries / 2, entries);
    for (const auto& t : kept)
      projected.keep(*t);
    ASSERT_FALSE(projected.overflowed());
    projected.count(c.minSupport);
    EXPECT_EQ(projected.candidateSupport(), groupsSupport) << c.name;
    EXPECT_GT(projected.examined(), 0) << c.name;
    std::vector<std::pair<Items, long>> got;
    for (const long i : projected.frequentInTreeOrder(c.leafSize, c.fanout)) {
      Items items(static_cast<size_t>(c.k + 1));
      projected.itemsOf(i, items.data());
      got.emplace_back(items, projected.support(i));
    }
    EXPECT_EQ(got, want) << c.name << ": " << groups.size() << " candidates";
  }

  // The groups' batches (about three, the first and last base of each maybe in part): the frequent
  // candidates of each batch in the order of a tree of that batch alone, as the groups give them.
  VEKAProjectedLevel projected(level, c.items);
  projected.plan();
  long entries = 0;
  for (const Items& t : transactions)
    entries += static_cast<long>(t.size()) + 1;
  projected.startStore(entries, entries);
  for (const auto& t : kept)
    projected.keep(*t);
  projected.count(c.minSupport);
  VEKAGroupJoin batchJoin(level, c.items);
  VEKACandidateGroups batch(c.k + 1, c.items);
  const long fixedBytes = VEKACandidateGroups::bytesFor(c.k + 1, c.items, 0, 0);
  const long batchBytes = fixedBytes + (groups.bytes() - fixedBytes) / 3 + 8192;
  long first = 0;
  long batches = 0;
  bool full = true;
  while (full) {
    batch.clear();
    long pruned = 0;
    full = batchJoin.fill(batch, batchBytes, pruned);
    batch.startCount();
    for (const auto& t : kept)
      batch.count(*t);
    std::vector<std::pair<Items, long>> wantBatch;
    for (const long i : batch.frequentInTreeOrder(c.minSupport, c.leafSize, c.fanout)) {
      Items items(static_cast<size_t>(c.k + 1));
      batch.itemsOf(i, items.data());
      wantBatch.emplace_back(items, batch.support(i));
    }
    std::vector<std::pair<Items, long>> gotBatch;
    for (const long i : projected.frequentInTreeOrder(c.leafSize, c.fanout, first, first + batch.size())) {
      Items items(static_cast<size_t>(c.k + 1));
      projected.itemsOf(i, items.data());
      gotBatch.emplace_back(items, projected.support(i));
    }
    EXPECT_EQ(gotBatch, wantBatch) << c.name << ": batch " << batches << " from candidate " << first;
    first += batch.size();
    ++batches;
  }
  EXPECT_EQ(first, groups.size()) << c.name;
  EXPECT_GE(batches, groups.size() > 100 ? 3 : 1) << c.name;
}

// The ordinals of the transactions (every one given, kept or not) that hold items.
std::vector<uint32_t> holders(const std::vector<Items>& sortedTransactions, const Items& items) {
  std::vector<uint32_t> out;
  for (size_t t = 0; t < sortedTransactions.size(); ++t)
    if (isSubset(items, sortedTransactions[t]))
      out.push_back(static_cast<uint32_t>(t));
  return out;
}

// What one count of a level gives: the figures, the frequent candidates in the count's order and
// in the tree's order, and the tid lists when made.
struct Counted {
  long candidates = 0;
  long support = 0;
  std::vector<std::pair<Items, long>> frequent;
  std::vector<std::pair<Items, long>> inTreeOrder;
  bool made = false;
  VEKATidLists lists;
};

// Counts level (of candidates of length items) from the transactions kept (given is null) or from given's lists, making the tid
// lists within tidBytes.
Counted countLevel(const VEKAHashTree& level, long length, const DataCase& c,
                   const std::vector<std::unique_ptr<VEKATransaction>>& transactions, const VEKATidLists* given,
                   long tidBytes) {
  Counted out;
  VEKAProjectedLevel projected(level, c.items);
  EXPECT_TRUE(projected.inItemOrder());
  projected.plan();
  out.candidates = projected.candidates();
  projected.makeTidLists(tidBytes);
  if (given != nullptr) {
    EXPECT_TRUE(projected.matches(*given));
    projected.countVertical(c.minSupport, *given);
  } else {
    projected.startStore(0, 1L << 40);
    for (const auto& t : transactions)
      projected.keep(*t);
    EXPECT_EQ(projected.transactionsSeen(), static_cast<long>(transactions.size()));
    projected.count(c.minSupport);
  }
  out.support = projected.candidateSupport();
  for (long i = 0; i < projected.frequentCount(); ++i) {
    Items items(static_cast<size_t>(length));
    projected.itemsOf(i, items.data());
    out.frequent.emplace_back(items, projected.support(i));
  }
  for (const long i : projected.frequentInTreeOrder(c.leafSize, c.fanout))
    out.inTreeOrder.push_back(out.frequent[static_cast<size_t>(i)]);
  out.made = projected.madeTidLists();
  out.lists = projected.takeTidLists();
  EXPECT_FALSE(projected.madeTidLists());
  return out;
}

// Level after level, each counted from the tid lists of the one before gives what the count from
// the kept transactions gives: the same figures, frequent candidates (in the count's and in the
// tree's order) and tid lists, which list exactly the transactions holding each itemset. Tid lists
// that would take more than their bytes are not made, and the counts stay the same.
TEST_P(ProjectedLevelShapeTest, VerticalLevelsGiveTheHorizontalCounts) {
  const DataCase& c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.k * 1000 + c.items));
  const std::vector<Items> transactions = drawTransactions(c, random);
  std::vector<Items> sortedTransactions;
  std::vector<std::unique_ptr<VEKATransaction>> kept;
  for (const Items& t : transactions) {
    sortedTransactions.push_back(sortedDistinct(t));
    kept.emplace_back(new VEKATransaction(static_cast<long>(t.size()) + 1));
    fillTransaction(*kept.back(), t);
  }
  std::unique_ptr<VEKAHashTree> level(new VEKAHashTree(3, 16));
  for (const auto& [s, count] : frequentOfLength(transactions, c.k, c.levelSupport))
    level->insert(new VEKAItemset(c.k, s.data(), count));
  Counted before = countLevel(*level, c.k + 1, c, kept, nullptr, 1L << 40);
  long levels = 0;
  // A few levels, and no more of the largest ones than the first: they take long to count.
  for (long length = c.k + 1; !before.frequent.empty() && levels < 3 && (levels == 0 || before.frequent.size() < 20000);
       ++length, ++levels) {
    ASSERT_TRUE(before.made) << c.name << " length " << length;
    const VEKATidLists& lists = before.lists;
    ASSERT_EQ(lists.length, length);
    ASSERT_EQ(lists.transactions, static_cast<long>(transactions.size()));
    ASSERT_EQ(lists.size(), static_cast<long>(before.frequent.size()));
    // Every itemset's items; the transactions of at most a thousand of them or so by brute force.
    const size_t step = before.frequent.size() / 1000 + 1;
    for (size_t i = 0; i < before.frequent.size(); ++i) {
      const Items& items = before.frequent[i].first;
      ASSERT_TRUE(std::equal(items.begin(), items.end(), lists.items.begin() + static_cast<long>(i) * length))
          << c.name << " itemset " << i;
      if (i > 0) {
        ASSERT_LT(before.frequent[i - 1].first, items) << c.name << ": lexicographic order";
      }
      ASSERT_EQ(lists.begins[i + 1] - lists.begins[i], static_cast<uint64_t>(before.frequent[i].second));
      if (i % step != 0)
        continue;
      const std::vector<uint32_t> got(lists.tids.begin() + static_cast<long>(lists.begins[i]),
                                      lists.tids.begin() + static_cast<long>(lists.begins[i + 1]));
      ASSERT_EQ(got, holders(sortedTransactions, items)) << c.name << " itemset " << i;
    }
    // The next level: the frequent candidates, inserted as the pass loop inserts them.
    level.reset(new VEKAHashTree(3, 16));
    for (const auto& [items, support] : before.inTreeOrder)
      level->insert(new VEKAItemset(length, items.data(), support));
    const Counted horizontal = countLevel(*level, length + 1, c, kept, nullptr, 1L << 40);
    Counted vertical = countLevel(*level, length + 1, c, kept, &lists, 1L << 40);
    EXPECT_EQ(vertical.candidates, horizontal.candidates) << c.name << " length " << length;
    EXPECT_EQ(vertical.support, horizontal.support) << c.name << " length " << length;
    EXPECT_EQ(vertical.frequent, horizontal.frequent) << c.name << " length " << length;
    EXPECT_EQ(vertical.inTreeOrder, horizontal.inTreeOrder) << c.name << " length " << length;
    EXPECT_EQ(vertical.made, horizontal.made) << c.name << " length " << length;
    EXPECT_EQ(vertical.lists.items, horizontal.lists.items) << c.name << " length " << length;
    EXPECT_EQ(vertical.lists.begins, horizontal.lists.begins) << c.name << " length " << length;
    EXPECT_EQ(vertical.lists.tids, horizontal.lists.tids) << c.name << " length " << length;
    // The room the lists count: the block a count from the transactions grows is the one counted;
    // a vertical count writes into a block sized ahead but counts the room a grown one would
    // have, which holds every ordinal written, the taken-back ones too.
    EXPECT_EQ(horizontal.lists.countedRoom, horizontal.lists.tids.capacity()) << c.name << " length " << length;
    EXPECT_GE(vertical.lists.countedRoom, vertical.lists.tids.size()) << c.name << " length " << length;
    if (!horizontal.lists.tids.empty()) {
      // Half the bytes the lists take: none made either way, the same counts.
      const long half = horizontal.lists.bytes() / 2;
      for (const VEKATidLists* from : {static_cast<const VEKATidLists*>(nullptr), &lists}) {
        const Counted withoutRoom = countLevel(*level, length + 1, c, kept, from, half);
        EXPECT_FALSE(withoutRoom.made) << c.name << " length " << length;
        EXPECT_TRUE(withoutRoom.lists.tids.empty() && withoutRoom.lists.begins.empty()) << c.name;
        EXPECT_EQ(withoutRoom.frequent, horizontal.frequent) << c.name << " length " << length;
        EXPECT_EQ(withoutRoom.support, horizontal.support) << c.name << " length " << length;
      }
    }
    before = std::move(vertical);
  }
  EXPECT_GT(levels, 0) << c.name << ": no level after the first";
}

// Long and short transactions, dense and sparse levels, and tree shapes whose leaves end at
// different depths (a root leaf, leaves of one itemset, wide roots).
INSTANTIATE_TEST_SUITE_P(
    Shapes, ProjectedLevelShapeTest,
    ::testing::Values(DataCase{"pairsShortTransactions", 2, 60, 400, 2, 8, 3, 2, 4, 64},
                      DataCase{"pairsLongTransactions", 2, 150, 120, 20, 40, 2, 2, 1, 2048},
                      DataCase{"pairsRootLeaf", 2, 30, 60, 2, 6, 2, 1, 100000, 8},
                      DataCase{"triples", 3, 40, 300, 4, 14, 3, 2, 3, 256},
                      DataCase{"triplesWideItems", 3, 300, 300, 10, 25, 2, 2, 2, 1024},
                      DataCase{"fourItems", 4, 25, 200, 6, 14, 3, 2, 1, 64},
                      DataCase{"fiveItems", 5, 20, 200, 8, 15, 4, 3, 2, 128},
                      DataCase{"sixItems", 6, 16, 150, 9, 14, 5, 4, 1, 16}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// A node with more bases below it than its pair counters may take: its bases are counted one by
// one from the positions sorted out by base; with fewer, in 16-bit counters, though more than a
// square of 32-bit ones would hold. Either way the same counts, lists and examined figure (the
// walk down to the bases counts each occurrence of a base with candidates).
TEST(ProjectedLevelTest, NodeOfManyBasesCountsAsTheWalkToItsBases) {
  for (const long items : {1400L, 700L}) {
    SCOPED_TRACE(items);
    VEKAHashTree level(8, 64);
    std::vector<Items> candidates;
    for (long x = 1; x + 1 < items; ++x) {
      level.insert(new VEKAItemset(2, Items{0, x}.data(), 0));
      if (x % 2 == 1) {
        level.insert(new VEKAItemset(2, Items{x, x + 1}.data(), 0));
        candidates.push_back({0, x, x + 1});
      }
    }
    level.insert(new VEKAItemset(2, Items{0, items - 1}.data(), 0));
    VEKAProjectedLevel projected(level, items);
    ASSERT_TRUE(projected.inItemOrder());
    projected.plan();
    ASSERT_EQ(projected.candidates(), static_cast<long>(candidates.size()));
    std::mt19937 random(3);
    std::vector<Items> transactions;
    for (int t = 0; t < 300; ++t) {
      std::set<long> chosen{0};
      while (chosen.size() < 40)
        chosen.insert(static_cast<long>(random() % static_cast<unsigned>(items)));
      // Runs of neighbours, so that the candidates occur.
      for (long x = 1 + t % 7; x + 1 < items; x += 97) {
        chosen.insert(x);
        chosen.insert(x + 1);
      }
      transactions.emplace_back(chosen.begin(), chosen.end());
    }
    keepAll(projected, transactions);
    projected.makeTidLists(1L << 40);
    projected.count(3);
    std::vector<std::pair<Items, long>> want;
    long sum = 0;
    for (const Items& c : candidates) {
      long count = 0;
      for (const Items& t : transactions)
        count += isSubset(c, t) ? 1 : 0;
      sum += count;
      if (count >= 3)
        want.emplace_back(c, count);
    }
    ASSERT_FALSE(want.empty());
    std::vector<std::pair<Items, long>> got;
    // A root leaf: the tree's order is the join's.
    for (const long i : projected.frequentInTreeOrder(1L << 20, 64)) {
      Items c(3);
      projected.itemsOf(i, c.data());
      got.emplace_back(c, projected.support(i));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(projected.candidateSupport(), sum);
    // Every transaction holds the root 0; the bases with candidates are those of an odd item.
    long examined = static_cast<long>(transactions.size()) + sum;
    for (const Items& t : transactions)
      for (const long x : t)
        examined += x % 2 == 1 && x + 2 < items ? 1 : 0;
    EXPECT_EQ(projected.examined(), examined);
    // The tid lists of the frequent candidates, in the join's order.
    ASSERT_TRUE(projected.madeTidLists());
    const VEKATidLists lists = projected.takeTidLists();
    ASSERT_EQ(lists.size(), static_cast<long>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
      const std::vector<uint32_t> tids(lists.tids.begin() + static_cast<long>(lists.begins[i]),
                                       lists.tids.begin() + static_cast<long>(lists.begins[i + 1]));
      EXPECT_EQ(tids, holders(transactions, want[i].first)) << "candidate " << i;
    }
  }
}

// A node of more transactions than a 16-bit counter's lower half counts in 32 bits: the counts
// and lists of every triple of four items over random transactions, against a brute-force count.
TEST(ProjectedLevelTest, NodeOfManyTransactionsCountsIn32Bits) {
  VEKAHashTree level(4, 8);
  for (long a = 0; a < 4; ++a)
    for (long b = a + 1; b < 4; ++b)
      level.insert(new VEKAItemset(2, Items{a, b}.data(), 0));
  std::mt19937 random(11);
  std::vector<Items> transactions;
  for (int t = 0; t < 40000; ++t) {
    Items items{0};
    for (long x = 1; x < 4; ++x)
      if (random() % 8 != 0)
        items.push_back(x);
    transactions.push_back(items);
  }
  VEKAProjectedLevel projected(level, 4);
  projected.plan();
  projected.startStore(0, 1L << 30);
  VEKATransaction transaction(8);
  for (const Items& t : transactions) {
    fillTransaction(transaction, t);
    projected.keep(transaction);
  }
  projected.makeTidLists(1L << 40);
  projected.count(1);
  // The root 0 is followed by two of the others in some 38,000 transactions.
  const std::vector<Items> triples{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  ASSERT_EQ(projected.frequentCount(), 4);
  ASSERT_TRUE(projected.madeTidLists());
  const VEKATidLists lists = projected.takeTidLists();
  for (long i = 0; i < 4; ++i) {
    Items c(3);
    projected.itemsOf(i, c.data());
    ASSERT_EQ(c, triples[static_cast<size_t>(i)]);
    const std::vector<uint32_t> want = holders(transactions, c);
    EXPECT_EQ(projected.support(i), static_cast<long>(want.size())) << i;
    const std::vector<uint32_t> tids(lists.tids.begin() + static_cast<long>(lists.begins[static_cast<size_t>(i)]),
                                     lists.tids.begin() + static_cast<long>(lists.begins[static_cast<size_t>(i) + 1]));
    EXPECT_EQ(tids, want) << i;
  }
}

// Tid lists hand over only to the level of exactly their itemsets: one itemset more, less or
// other, or itemsets of another length, and the level is not counted from them.
TEST(ProjectedLevelTest, TidListsMatchOnlyTheirOwnLevel) {
  VEKAHashTree level(4, 8);
  for (const Items& s : std::vector<Items>{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}})
    level.insert(new VEKAItemset(2, s.data(), 0));
  const std::vector<Items> transactions{{1, 2, 3, 4}, {1, 2, 3}, {}, {1, 2, 4}, {2, 3, 4}, {1, 3, 4, 5}};
  VEKAProjectedLevel projected(level, 8);
  projected.plan();
  projected.startStore(0, 1000);
  VEKATransaction t(10);
  for (const Items& items : transactions) {
    fillTransaction(t, items);
    projected.keep(t);
  }
  projected.makeTidLists(1L << 20);
  projected.count(2);
  ASSERT_EQ(projected.frequentCount(), 4); // every triple of 1 .. 4
  const VEKATidLists lists = projected.takeTidLists();
  EXPECT_EQ(lists.transactions, 6);
  EXPECT_EQ(std::vector<uint32_t>(lists.tids.begin(), lists.tids.end()), (std::vector<uint32_t>{0, 1, 0, 3, 0, 5, 0, 4}));
  const auto matches = [&](const std::vector<Items>& itemsets) {
    VEKAHashTree next(4, 8);
    for (const Items& s : itemsets)
      next.insert(new VEKAItemset(static_cast<long>(s.size()), s.data(), 0));
    return VEKAProjectedLevel(next, 8).matches(lists);
  };
  EXPECT_TRUE(matches({{2, 3, 4}, {1, 2, 3}, {1, 3, 4}, {1, 2, 4}}));
  EXPECT_FALSE(matches({{1, 2, 3}, {1, 2, 4}, {1, 3, 4}}));
  EXPECT_FALSE(matches({{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}, {2, 3, 5}}));
  EXPECT_FALSE(matches({{1, 2, 3}, {1, 2, 4}, {1, 3, 5}, {2, 3, 4}}));
  EXPECT_FALSE(matches({{1, 2}, {1, 3}, {1, 4}, {2, 3}}));
}

// Past its limit the store keeps nothing more and says so; a transaction too short to hold a
// candidate is not kept at all.
TEST(ProjectedLevelTest, StoreStopsAtItsLimit) {
  VEKAHashTree level(4, 8);
  for (const Items& s : std::vector<Items>{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {3, 4}})
    level.insert(new VEKAItemset(2, s.data(), 0));
  VEKAProjectedLevel projected(level, 8);
  ASSERT_TRUE(projected.inItemOrder());
  projected.plan();
  EXPECT_EQ(projected.candidates(), 2); // {1,2,3} and {1,3,4}
  EXPECT_EQ(projected.groups(), 2);
  EXPECT_EQ(projected.pruned(), 1);     // {1,2,4}: {2,4} is missing
  VEKATransaction t(10);
  projected.startStore(0, 9);
  fillTransaction(t, {1, 2, 5, 6}); // only items 1 and 2 of a candidate: not kept
  projected.keep(t);
  EXPECT_EQ(projected.entries(), 0);
  fillTransaction(t, {1, 2, 3, 4});
  projected.keep(t);
  EXPECT_EQ(projected.entries(), 5);
  EXPECT_FALSE(projected.overflowed());
  projected.keep(t);
  EXPECT_TRUE(projected.overflowed());
}

// A level out of item order or of items outside the table is refused, as the groups refuse it.
TEST(ProjectedLevelTest, RefusesWhatTheGroupsRefuse) {
  VEKAHashTree outside(4, 8);
  for (const Items& s : std::vector<Items>{{1, 2}, {1, 9}})
    outside.insert(new VEKAItemset(2, s.data(), 0));
  EXPECT_FALSE(VEKAProjectedLevel(outside, 9).inItemOrder());
  EXPECT_TRUE(VEKAProjectedLevel(outside, 10).inItemOrder());
  VEKAHashTree down(4, 8);
  for (const Items& s : std::vector<Items>{{1, 2}, {3, 2}})
    down.insert(new VEKAItemset(2, s.data(), 0));
  EXPECT_FALSE(VEKAProjectedLevel(down, 10).inItemOrder());
  VEKAHashTree single(4, 8);
  single.insert(new VEKAItemset(1, Items{3}.data(), 0));
  EXPECT_FALSE(VEKAProjectedLevel(single, 10).inItemOrder());
}

// The figures a level's way is decided on without holding its candidates: the groups' bytes once
// their candidates are added, and the join's bytes before its first fill.
TEST(ProjectedLevelTest, FiguresOfTheGroupsWithoutThem) {
  std::mt19937 random(5);
  for (long length : {2L, 3L, 5L}) {
    std::vector<std::unique_ptr<VEKAItemset>> bases;
    VEKACandidateGroups groups(length, 700);
    long groupCount = 0;
    for (long b = 0; b < 300; ++b) {
      Items base;
      for (long d = 0; d < length - 1; ++d)
        base.push_back(b * 2 + d);
      bases.emplace_back(new VEKAItemset(length - 1, base.data(), 0));
      const long extra = static_cast<long>(random() % 4);
      for (long e = 0; e < extra; ++e)
        groups.add(bases.back().get(), base.back() + 1 + e);
      groupCount += extra > 0 ? 1 : 0;
      ASSERT_EQ(VEKACandidateGroups::bytesFor(length, 700, groups.size(), groupCount), groups.bytes())
          << "length " << length << " base " << b;
    }
  }
  for (long n : {1L, 7L, 100L}) {
    VEKAHashTree level(4, 8);
    for (long i = 0; i < n; ++i)
      level.insert(new VEKAItemset(2, Items{i, i + 1}.data(), 0));
    VEKAGroupJoin join(level, 200);
    ASSERT_TRUE(join.inItemOrder());
    EXPECT_EQ(VEKAGroupJoin::memorySizeOf(n), join.memorySize());
  }
}

// What a level gives once planned and counted: its figures and the frequent candidates with their
// supports in the tree's order.
struct Outcome {
  long candidates, groups, pruned, candidateSupport;
  std::vector<std::pair<Items, long>> frequent;
  bool operator==(const Outcome& o) const {
    return candidates == o.candidates && groups == o.groups && pruned == o.pruned &&
           candidateSupport == o.candidateSupport && frequent == o.frequent;
  }
};

Outcome planAndCount(VEKAProjectedLevel& projected, long k, const std::vector<Items>& transactions,
                     long minSupport) {
  Outcome out{};
  projected.plan();
  out.candidates = projected.candidates();
  out.groups = projected.groups();
  out.pruned = projected.pruned();
  keepAll(projected, transactions);
  EXPECT_FALSE(projected.overflowed());
  projected.count(minSupport);
  out.candidateSupport = projected.candidateSupport();
  for (const long i : projected.frequentInTreeOrder(3, 16)) {
    Items items(static_cast<size_t>(k + 1));
    projected.itemsOf(i, items.data());
    out.frequent.emplace_back(items, projected.support(i));
  }
  return out;
}

// A level of pairs is joined through rows of its items' bits when they fit the bound, through its
// runs otherwise: both give the candidates a brute force finds (the triples whose three pairs are
// in the level), the bases that have some, the joined pairs pruned, and the same counts in the
// same order. Tables of one word, one word and a bit, and wide ones with the items spread out.
TEST(ProjectedLevelJoinTest, RowsAndRunsJoinPairsAlike) {
  struct Shape {
    long tableSize;
    long items;  // drawn items, spread evenly over the table
    long pairs;  // pairs drawn (some twice)
  };
  std::mt19937 random(11);
  for (const Shape& shape : {Shape{64, 64, 900}, Shape{65, 65, 900}, Shape{130, 40, 300}, Shape{1000, 150, 2500},
                             Shape{5000, 300, 1200}, Shape{3, 3, 3}}) {
    const long step = shape.tableSize / shape.items;
    const auto item = [&] { return static_cast<long>(random() % static_cast<unsigned>(shape.items)) * step; };
    std::set<Items> pairs;
    for (long p = 0; p < shape.pairs; ++p) {
      const long a = item(), b = item();
      if (a != b)
        pairs.insert({std::min(a, b), std::max(a, b)});
    }
    // The highest item of the table in a pair, so that a row's last word is full.
    pairs.insert({0, shape.tableSize - 1});
    VEKAHashTree level(3, 8);
    for (const Items& s : pairs)
      level.insert(new VEKAItemset(2, s.data(), 0));
    long candidates = 0, joined = 0;
    std::set<Items> bases;
    std::map<long, long> runLength;
    for (const Items& s : pairs)
      ++runLength[s[0]];
    for (const auto& [first, n] : runLength)
      joined += n * (n - 1) / 2;
    for (const Items& ab : pairs)
      for (auto ac = pairs.upper_bound(ab); ac != pairs.end() && (*ac)[0] == ab[0]; ++ac)
        if (pairs.count({ab[1], (*ac)[1]}) > 0) {
          ++candidates;
          bases.insert(ab);
        }
    std::vector<Items> transactions;
    for (long t = 0; t < 200; ++t) {
      std::set<long> chosen;
      const long n = 2 + static_cast<long>(random() % 12);
      while (static_cast<long>(chosen.size()) < std::min(n, shape.items))
        chosen.insert(item());
      transactions.emplace_back(chosen.begin(), chosen.end());
    }
    const std::map<Items, long> triples = frequentOfLength(transactions, 3, 1);
    long support = 0;
    std::map<Items, long> frequent;
    for (const auto& [s, count] : triples)
      if (pairs.count({s[0], s[1]}) && pairs.count({s[0], s[2]}) && pairs.count({s[1], s[2]})) {
        support += count;
        if (count >= 2)
          frequent[s] = count;
      }
    std::vector<Outcome> outcomes;
    for (const long mostRowBytes : {0L, VEKAProjectedLevel::kMostRowBytes}) {
      VEKAProjectedLevel projected(level, shape.tableSize, mostRowBytes);
      ASSERT_TRUE(projected.inItemOrder());
      outcomes.push_back(planAndCount(projected, 2, transactions, 2));
      const Outcome& got = outcomes.back();
      const std::string name = "table " + std::to_string(shape.tableSize) + ", row bytes " + std::to_string(mostRowBytes);
      EXPECT_EQ(got.candidates, candidates) << name;
      EXPECT_EQ(got.groups, static_cast<long>(bases.size())) << name;
      EXPECT_EQ(got.pruned, joined - candidates) << name;
      EXPECT_EQ(got.candidateSupport, support) << name;
      const std::map<Items, long> gotFrequent(got.frequent.begin(), got.frequent.end());
      EXPECT_EQ(gotFrequent, frequent) << name;
    }
    EXPECT_TRUE(outcomes[0] == outcomes[1]) << "table " << shape.tableSize;
  }
}

// A level whose itemsets take more than 64 bits together is copied from the itemsets themselves
// rather than as numbers: the same outcome as over a small table; either way two alike itemsets
// are refused.
TEST(ProjectedLevelJoinTest, WideItemsetsCopiedAlike) {
  struct Shape {
    long k;
    long wideTable;  // k items of this table's bits overflow 64
  };
  for (const Shape& shape : {Shape{4, (1L << 16) + 1}, Shape{5, 1L << 13}}) {
    DataCase c{"wide", shape.k, 16, 200, shape.k + 2, shape.k + 8, 3, 2, 3, 16};
    std::mt19937 random(static_cast<unsigned>(shape.k));
    const std::vector<Items> transactions = drawTransactions(c, random);
    const std::map<Items, long> levelItemsets = frequentOfLength(transactions, c.k, c.levelSupport);
    ASSERT_FALSE(levelItemsets.empty());
    std::vector<Items> order;
    for (const auto& entry : levelItemsets)
      order.push_back(entry.first);
    std::shuffle(order.begin(), order.end(), random);
    VEKAHashTree level(2, 8);
    for (const Items& s : order)
      level.insert(new VEKAItemset(c.k, s.data(), 0));
    VEKAProjectedLevel narrow(level, c.items);
    VEKAProjectedLevel wide(level, shape.wideTable);
    ASSERT_TRUE(narrow.inItemOrder());
    ASSERT_TRUE(wide.inItemOrder());
    const Outcome want = planAndCount(narrow, c.k, transactions, c.minSupport);
    EXPECT_GT(want.candidates, 0) << "k " << shape.k;
    EXPECT_TRUE(planAndCount(wide, c.k, transactions, c.minSupport) == want) << "k " << shape.k;
    level.insert(new VEKAItemset(c.k, order[order.size() / 2].data(), 0));
    EXPECT_FALSE(VEKAProjectedLevel(level, c.items).inItemOrder()) << "k " << shape.k;
    EXPECT_FALSE(VEKAProjectedLevel(level, shape.wideTable).inItemOrder()) << "k " << shape.k;
  }
}

// Putting a level of millions of frequent candidates in tree order takes a second or more before and
// apart from its sort: the groups and the projected level look for a stop at least once for every
// 65,536 candidates in each of their passes over them (gathering the frequent ones, keying them), and
// a stop at any of those looks leaves the order empty. Over the triples of 160 items, every one
// frequent in the one transaction that holds them all.
TEST(ProjectedLevelJoinTest, TreeOrderLooksForAStopThroughoutItsPreparation) {
  const long items = 160;
  VEKAHashTree level(4, 8);
  for (long a = 0; a < items; ++a)
    for (long b = a + 1; b < items; ++b) {
      const long pair[] = {a, b};
      level.insert(new VEKAItemset(2, pair, 0));
    }
  Items everything;
  for (long i = 0; i < items; ++i)
    everything.push_back(i);
  VEKATransaction transaction(items + 1);
  fillTransaction(transaction, everything);

  VEKAGroupJoin join(level, items);
  VEKACandidateGroups groups(3, items);
  long pruned = 0;
  ASSERT_FALSE(join.fill(groups, 1L << 40, pruned));
  groups.startCount();
  groups.count(transaction);
  VEKAProjectedLevel projected(level, items);
  projected.plan();
  keepAll(projected, {everything});
  projected.count(1);
  const long candidates = groups.size();
  ASSERT_EQ(candidates, items * (items - 1) * (items - 2) / 6);

  using Order = std::function<std::vector<long>(const std::function<bool()>&)>;
  const struct {
    const char* name;
    Order order;
  } ways[] = {
      {"groups", [&](const std::function<bool()>& stopped) { return groups.frequentInTreeOrder(1, 8, 64, stopped); }},
      {"projected",
       [&](const std::function<bool()>& stopped) { return projected.frequentInTreeOrder(8, 64, 0, candidates, stopped); }},
  };
  for (const auto& way : ways) {
    long asked = 0;
    const std::vector<long> all = way.order([&] { return ++asked < 0; });
    EXPECT_EQ(static_cast<long>(all.size()), candidates) << way.name;
    EXPECT_GE(asked, 2 * candidates / 65536) << way.name << ": looks while going through " << candidates;
    for (const long at : {1L, 2L, asked / 3, asked / 2, asked - 1}) {
      long seen = 0;
      EXPECT_TRUE(way.order([&] { return ++seen == at; }).empty()) << way.name << ": stop at look " << at;
      EXPECT_EQ(seen, at) << way.name;
    }
  }
}

} // namespace
