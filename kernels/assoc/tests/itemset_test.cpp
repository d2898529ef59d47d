// Tests of itemsets, transactions and frequent itemsets: containment by merge and by marks, the
// sort with its cut-over to insertion sort, comparators, subsets without one item, memory sizes,
// expected frequencies and the split-count range over stored supports.
#include "kernels/assoc/itemset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "assoc_test_support.h"
#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/hash_tree.h"

namespace {

// First-pass statistics as the kernel's item statistics offer them.
struct Statistics {
  long transactionCount;
  long itemTableSize;
  std::vector<long> itemCounts;
};

} // namespace

TEST(ItemsetTest, ContainmentByMergeAndByMarksAgree) {
  struct Case {
    std::vector<long> have, want;
    bool contained;
  };
  const Case cases[] = {
      {{1, 2, 3, 5}, {2, 5}, true},
      {{1, 2, 3, 5}, {}, true},
      {{}, {}, true},
      {{1, 2, 3, 5}, {4}, false},
      {{1, 2}, {1, 2, 3}, false},
      {{1, 2, 3, 5}, {5, 2}, false}, // the merge test looks in order only
      {{1, 2, 3, 5}, {1, 2, 3, 5}, true},
      {{2, 4}, {1}, false},
      {{2, 4}, {6}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.have) + " >= " + ::testing::PrintToString(c.want));
    std::unique_ptr<VEKAItemset> have(new VEKAItemset(static_cast<long>(c.have.size()), c.have.data(), 0));
    std::unique_ptr<VEKAItemset> want(new VEKAItemset(static_cast<long>(c.want.size()), c.want.data(), 0));
    EXPECT_EQ(c.contained, have->contains(*want));

    VEKATransaction t(64);
    t.reserveMarks(10);
    fill(t, c.have);
    t.setMarks();
    ASSERT_EQ(1, t.marksValid);
    const bool orderFree = std::is_sorted(c.want.begin(), c.want.end()) ? c.contained : true;
    EXPECT_EQ(orderFree, t.contains(*want)); // marks do not care about order
    t.clearMarks();
    EXPECT_EQ(0, t.marksValid);
    EXPECT_EQ(c.contained, t.contains(*want));
    EXPECT_EQ(std::vector<unsigned char>(10, 0), std::vector<unsigned char>(t.marks, t.marks + 10));
  }
}

TEST(ItemsetTest, TransactionWithAnItemBeyondItsMarksFallsBackToTheMergeTest) {
  VEKATransaction t(4);
  t.reserveMarks(5);
  fill(t, {1, 3, 7});
  t.setMarks();
  EXPECT_EQ(0, t.marksValid);
  std::unique_ptr<VEKAItemset> candidate(newItemset({3, 7}));
  EXPECT_TRUE(t.contains(*candidate));
  t.clearMarks();
  EXPECT_EQ(std::vector<unsigned char>(5, 0), std::vector<unsigned char>(t.marks, t.marks + 5));
  t.reserveMarks(8); // growing keeps the old bytes and zeroes the new ones
  EXPECT_EQ(8, t.marksLength);
  fill(t, {1, 3, 7});
  t.setMarks();
  EXPECT_EQ(1, t.marksValid);
  EXPECT_TRUE(t.contains(*candidate));
}

TEST(ItemsetTest, SortRemovesDuplicatesAndMatchesAReferenceAtEverySize) {
  std::unique_ptr<VEKAItemset> s(newItemset({5, 3, 5, 1, 3}));
  s->sortItems();
  EXPECT_EQ((std::vector<long>{1, 3, 5}), itemsOf(*s));
  EXPECT_EQ(0, s->item(3)); // slots past the count read the default

  std::mt19937 random(7);
  for (long n = 0; n <= 60; ++n)
    for (int round = 0; round < 20; ++round) {
      std::vector<long> v(n);
      for (long& x : v)
        x = static_cast<long>(random() % (round % 2 ? 8 : 1000)); // many or few duplicates
      if (round == 2)
        std::sort(v.begin(), v.end());
      if (round == 3)
        std::sort(v.rbegin(), v.rend());
      VEKAItemset sorted(n, v.data(), 0);
      sorted.sortItems();
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      ASSERT_EQ(v, itemsOf(sorted)) << "n = " << n << ", round " << round;
    }
}

TEST(ItemsetTest, Comparators) {
  struct Case {
    std::vector<long> a, b;
    int sign, signFromSecond;
  };
  const Case cases[] = {
      {{1, 9}, {2}, 1, 1},        {{2}, {1, 9}, -1, -1},     {{1, 9}, {1, 7}, 1, 1},
      {{1, 7}, {1, 7}, 0, 0},     {{2, 7}, {1, 7}, 1, 1},    {{2, 7}, {1, 8}, 1, -1},
      {{1, 2, 3}, {1, 3, 2}, -1, -1}, {{}, {}, 0, 0},
  };
  auto sign = [](long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (const Case& c : cases) {
    VEKAItemset a(static_cast<long>(c.a.size()), c.a.data(), 0), b(static_cast<long>(c.b.size()), c.b.data(), 0);
    EXPECT_EQ(c.sign, sign(vekACompareItemsets(&a, &b))) << ::testing::PrintToString(c.a);
    EXPECT_EQ(c.signFromSecond, sign(vekACompareItemsetsFromSecond(&a, &b))) << ::testing::PrintToString(c.a);
  }
}

TEST(ItemsetTest, ConstructorsExtensionsAndSubsets) {
  std::unique_ptr<VEKAItemset> base(newItemset({2, 4, 9}));
  base->supportCount = 5;
  base->lastCountedId = 3;
  VEKAItemset copy(*base);
  EXPECT_EQ(itemsOf(*base), itemsOf(copy));
  EXPECT_EQ(5, copy.supportCount);
  EXPECT_EQ(3, copy.lastCountedId);
  EXPECT_EQ(3, copy.items->capacity);

  VEKAItemset extended(*base, 1); // not sorted
  EXPECT_EQ((std::vector<long>{2, 4, 9, 1}), itemsOf(extended));
  EXPECT_EQ(0, extended.supportCount);

  std::unique_ptr<VEKAItemset> without(vekAItemsetWithout(*base, 1));
  EXPECT_EQ((std::vector<long>{2, 9}), itemsOf(*without));
  std::unique_ptr<VEKAItemset> probe(newItemset({4, 9}));
  EXPECT_TRUE(base->equalsPrepended(2, *probe));
  EXPECT_FALSE(base->equalsPrepended(3, *probe));
  std::unique_ptr<VEKAItemset> prefix(newItemset({2, 4}));
  EXPECT_TRUE(base->equalsAppended(*prefix, 9));
  EXPECT_FALSE(base->equalsAppended(*prefix, 8));
  EXPECT_FALSE(base->equalsAppended(*base, 9)); // one item more than the probe, no other length

  VEKAItemBitmap mask(16);
  EXPECT_FALSE(base->anyItemInMask(mask));
  mask.set(9);
  EXPECT_TRUE(base->anyItemInMask(mask));
  EXPECT_FALSE(VEKAItemset(0, 0).anyItemInMask(mask));
}

TEST(ItemsetTest, MemorySizesCountCapacity) {
  VEKAItemset small(1, 0);
  EXPECT_EQ(32 + 4 * 2, small.memorySize());
  VEKAItemset room(10, 0);
  EXPECT_EQ(32 + 4 * 10, room.memorySize());
  room.reserve(3); // compared with the item count (0), not the room: a new array of 3
  EXPECT_EQ(32 + 4 * 3, room.memorySize());
  VEKATransaction t(64);
  t.reserveMarks(100);
  EXPECT_EQ(32 + 4 * 64 + 100 + 16, t.memorySize());
  std::unique_ptr<VEKAItemset> s(newItemset({1, 2, 3}));
  VEKALargeItemset large(*s, 1.0, 2.0, 3.0, 4.0);
  EXPECT_EQ(32 + 4 * 3 + 40, large.memorySize());
  EXPECT_EQ(1.0, large.firstMeasure());
  EXPECT_EQ(2.0, large.secondMeasure());
  EXPECT_EQ(-1, s->getIndex());
  large.setIndex(7);
  EXPECT_EQ(7, large.getIndex());
}

TEST(ItemsetTest, ExpectedFrequencyIsTheProductOfItemFrequencies) {
  const Statistics stats{10, 4, {0, 5, 2, 10}};
  EXPECT_DOUBLE_EQ(1.0, VEKAItemset(0, 0).expectedFrequency(stats));
  std::unique_ptr<VEKAItemset> s(newItemset({1, 2, 3}));
  EXPECT_DOUBLE_EQ(0.5 * 0.2 * 1.0, s->expectedFrequency(stats));
  std::unique_ptr<VEKAItemset> beyond(newItemset({1, 9}));
  EXPECT_DOUBLE_EQ(0.0, beyond->expectedFrequency(stats));
}

TEST(ItemsetTest, SplitCountRangeLooksAtEverySplitOnce) {
  const Statistics stats{100, 10, {}};
  VEKArray<VEKAHashTree*> trees(nullptr, 4);
  VEKAHashTree ones(4, 8), twos(4, 8);
  trees.setAt(1, &ones);
  trees.setAt(2, &twos);
  const long singles[][2] = {{1, 50}, {2, 40}, {3, 30}};
  for (const auto& s : singles) {
    VEKAItemset* x = newItemset({s[0]});
    x->supportCount = s[1];
    ones.insert(x);
  }
  const std::pair<std::vector<long>, long> pairs[] = {{{2, 3}, 20}, {{1, 3}, 25}, {{1, 2}, 10}};
  for (const auto& p : pairs) {
    VEKAItemset* x = new VEKAItemset(2, p.first.data(), 0);
    x->supportCount = p.second;
    twos.insert(x);
  }
  std::unique_ptr<VEKAItemset> triple(newItemset({1, 2, 3}));
  long lo = 0, hi = 0;
  triple->splitCountRange(trees, stats, lo, hi, nullptr);
  // {1}|{2,3}: 50*20/100 = 10; {2}|{1,3}: 40*25/100 = 10; {1,2}|{3}: 10*30/100 = 3
  EXPECT_EQ(3, lo);
  EXPECT_EQ(10, hi);

  std::unique_ptr<VEKAItemset> single(newItemset({1}));
  single->splitCountRange(trees, stats, lo, hi, nullptr);
  EXPECT_EQ(100, lo);
  EXPECT_EQ(0, hi);

  // Pairs only in the fallback tree; a split with a part found nowhere is left out.
  VEKArray<VEKAHashTree*> onlyOnes(nullptr, 2);
  onlyOnes.setAt(1, &ones);
  triple->splitCountRange(onlyOnes, stats, lo, hi, &twos);
  EXPECT_EQ(3, lo);
  EXPECT_EQ(10, hi);
  std::unique_ptr<VEKAItemset> unknown(newItemset({1, 2, 4}));
  unknown->splitCountRange(trees, stats, lo, hi, nullptr); // every split has an unknown part
  EXPECT_EQ(100, lo);
  EXPECT_EQ(0, hi);
}

// A packed frequent itemset is one heap block, and behaves as one made the ordinary way: the same
// items, room and memory size, renumbered in place, never giving its items away, grown onto the
// heap, and deleted through any base (the sanitizer build checks the blocks).
TEST(ItemsetTest, PackedFrequentItemsetsBehaveAsOrdinaryOnes) {
  for (const std::vector<long>& items : std::vector<std::vector<long>>{{}, {7}, {1, 5}, {2, 4, 9, 11, 30}}) {
    SCOPED_TRACE(std::to_string(items.size()) + " items");
    const long n = static_cast<long>(items.size());
    VEKALargeItemset ordinary(n, items.data(), 6);
    std::unique_ptr<VEKALargeItemset> packed(VEKALargeItemset::packed(n, items.data(), 6));
    EXPECT_EQ(items, itemsOf(*packed));
    EXPECT_EQ(6, packed->supportCount);
    EXPECT_EQ(ordinary.items->capacity, packed->items->capacity);
    EXPECT_EQ(ordinary.memorySize(), packed->memorySize());
    EXPECT_EQ(0, packed->item(n)); // the default beyond the items
    EXPECT_EQ(-1, packed->getIndex());

    // Renumbered in place as an ordinary one: the default and the free slots become -1.
    VEKArray<long> oldToNew(-1, 40);
    for (long x = 0; x < 40; ++x)
      oldToNew.setAt(x, 100 + x);
    const VEKArray<long>* before = packed->items;
    packed->renumber(oldToNew);
    ordinary.renumber(oldToNew);
    EXPECT_EQ(before, packed->items);
    EXPECT_EQ(itemsOf(ordinary), itemsOf(*packed));
    EXPECT_EQ(-1, packed->item(n));

    // Taking the items of a packed itemset copies them: it keeps its own.
    VEKALargeItemset taker(*packed, VEKATakeItems());
    EXPECT_EQ(itemsOf(ordinary), itemsOf(taker));
    EXPECT_EQ(before, packed->items);
    EXPECT_NE(before, taker.items);

    // Growing moves the items to a heap array of its own, freed with the itemset.
    packed->reserve(n + 3);
    EXPECT_NE(before, packed->items);
    EXPECT_EQ(itemsOf(ordinary), itemsOf(*packed));
    packed->addItem(999);
    EXPECT_EQ(n + 1, packed->length());
  }
}

// Itemsets from a store, from the heap and made by new are deleted through their base in any
// order, before and after the maker lets go of the store; the store goes with the last of them (the
// sanitizer build reports a store or block left behind, or freed while in use).
TEST(ItemsetTest, StoredItemsetsFreeTheirStoreWithTheLastOne) {
  const long items[] = {3, 8, 13, 21, 34, 55, 89};
  for (bool makerLast : {false, true}) {
    SCOPED_TRACE(makerLast ? "maker lets go last" : "maker lets go first");
    VEKAItemsetStore* store = VEKAItemsetStore::create();
    std::vector<VEKDAssocItemset*> made;
    for (long i = 0; i < 3000; ++i) {
      const long n = i % 8;
      if (i % 5 == 0)
        made.push_back(new VEKALargeItemset(n, items, i));
      else
        made.push_back(VEKALargeItemset::packed(n, items, i, i % 5 == 1 ? nullptr : store));
    }
    EXPECT_GT(store->bytesHeld(), 0);
    std::mt19937 random(7);
    std::shuffle(made.begin(), made.end(), random);
    for (size_t i = 0; i < made.size(); ++i) {
      const auto* s = static_cast<const VEKALargeItemset*>(made[i]);
      ASSERT_EQ(std::vector<long>(items, items + s->supportCount % 8), itemsOf(*s));
    }
    if (!makerLast)
      store->release();
    for (VEKDAssocItemset* s : made)
      delete s;
    if (makerLast)
      store->release();
  }
}
