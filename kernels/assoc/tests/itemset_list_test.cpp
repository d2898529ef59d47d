// Tests of the itemset list (holes, compaction, sorting, indexes, memory, dense renumbering) and the
// rule list (removal, compaction, hand-over), and of the rules' own storage.
#include "kernels/assoc/itemset_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "assoc_test_support.h"

namespace {

std::vector<std::vector<long>> contents(const VEKAItemsetList& list) {
  std::vector<std::vector<long>> out;
  for (long i = 0; i < list.entryCount(); ++i)
    out.push_back(list.at(i) != nullptr ? itemsOf(*list.at(i)) : std::vector<long>{-99});
  return out;
}

} // namespace

TEST(ItemsetListTest, HolesAreCompactedInOrderAndSortingCompactsFirst) {
  VEKAItemsetList list(0);
  list.append(newItemset({3, 4}));
  list.append(nullptr);
  list.append(newItemset({1, 9}));
  list.append(nullptr);
  list.append(nullptr);
  EXPECT_EQ(5, list.entryCount());
  EXPECT_EQ(3, list.holeCount);
  list.append(newItemset({2}));
  list.append(newItemset({1, 2}));
  EXPECT_EQ(4, list.liveCount());

  list.compact();
  EXPECT_EQ((std::vector<std::vector<long>>{{3, 4}, {1, 9}, {2}, {1, 2}}), contents(list));
  EXPECT_EQ(0, list.holeCount);
  EXPECT_EQ(nullptr, list.itemsets->items[4]); // slots past the count are cleared

  list.append(nullptr);
  list.sort(vekACompareItemsets);
  EXPECT_EQ((std::vector<std::vector<long>>{{2}, {1, 2}, {1, 9}, {3, 4}}), contents(list));
  list.sort(vekACompareItemsetsFromSecond);
  EXPECT_EQ((std::vector<std::vector<long>>{{2}, {1, 2}, {3, 4}, {1, 9}}), contents(list));
}

TEST(ItemsetListTest, SortsManyEntriesLikeAReference) {
  std::mt19937 random(11);
  VEKAItemsetList list(2);
  std::vector<std::vector<long>> expected;
  for (int i = 0; i < 500; ++i) {
    std::vector<long> v(1 + random() % 4);
    for (long& x : v)
      x = static_cast<long>(random() % 12);
    std::sort(v.begin(), v.end());
    list.append(new VEKAItemset(static_cast<long>(v.size()), v.data(), 0));
    expected.push_back(v);
  }
  // Shorter first, then lexicographic.
  std::sort(expected.begin(), expected.end(), [](const std::vector<long>& a, const std::vector<long>& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  list.sort(vekACompareItemsets);
  EXPECT_EQ(expected, contents(list));
}

TEST(ItemsetListTest, IndexesAndMemory) {
  VEKAItemsetList list(4);
  std::unique_ptr<VEKAItemset> s(newItemset({1, 2, 3}));
  list.append(new VEKALargeItemset(*s, 0, 0, 0, 0));
  list.append(nullptr);
  list.append(new VEKALargeItemset(*s, 0, 0, 0, 0));
  list.assignIndexes();
  EXPECT_EQ(0, list.at(0)->getIndex());
  EXPECT_EQ(2, list.at(2)->getIndex());
  const long itemset = 32 + 4 * 3 + 40;
  EXPECT_EQ(32 + 4 * 4 + 2 * itemset, list.memorySize());
  list.ownsItemsets = 0;
  EXPECT_EQ(32 + 4 * 4, list.memorySize());
  list.ownsItemsets = 1;
}

TEST(ItemsetListTest, RenumberingNumbersTheUsedItemsDensely) {
  VEKAItemsetList list(2);
  list.append(newItemset({3, 7}));
  list.append(newItemset({3, 12}));
  VEKArray<long>* map = new VEKArray<long>(0, 2); // replaced
  long newCount = 0;
  std::unique_ptr<VEKArray<VEKAItemset*>> itemsets(list.renumberItems(20, map, newCount));
  std::unique_ptr<VEKArray<long>> owned(map);
  EXPECT_EQ(3, newCount);
  ASSERT_EQ(20, map->count);
  for (long x = 0; x < 20; ++x)
    EXPECT_EQ(x == 3 ? 0 : x == 7 ? 1 : x == 12 ? 2 : -1, map->get(x)) << x;
  ASSERT_EQ(2, itemsets->count);
  EXPECT_EQ((std::vector<long>{0, 1}), itemsOf(*itemsets->get(0)));
  EXPECT_EQ((std::vector<long>{0, 2}), itemsOf(*itemsets->get(1)));
  EXPECT_EQ(nullptr, list.itemsets);
  for (long i = 0; i < itemsets->count; ++i)
    delete itemsets->get(i);

  // An item beyond itemCount extends the flags and the map.
  VEKAItemsetList beyond(2);
  beyond.append(newItemset({1, 30}));
  VEKArray<long>* map2 = nullptr;
  std::unique_ptr<VEKArray<VEKAItemset*>> moved(beyond.renumberItems(5, map2, newCount));
  std::unique_ptr<VEKArray<long>> owned2(map2);
  EXPECT_EQ(2, newCount);
  EXPECT_EQ(1, map2->get(30));
  EXPECT_EQ((std::vector<long>{0, 1}), itemsOf(*moved->get(0)));
  delete moved->get(0);

  // An itemset with more room than items is renumbered in its own array: what lies beyond its
  // items reads as -1, as from an array made for the new numbers.
  VEKAItemsetList roomy(2);
  VEKAItemset* wide = newItemset({4, 9});
  wide->reserve(6);
  roomy.append(wide);
  VEKArray<long>* map3 = nullptr;
  std::unique_ptr<VEKArray<VEKAItemset*>> renumbered(roomy.renumberItems(10, map3, newCount));
  std::unique_ptr<VEKArray<long>> owned3(map3);
  EXPECT_EQ((std::vector<long>{0, 1}), itemsOf(*renumbered->get(0)));
  EXPECT_EQ(-1, renumbered->get(0)->item(2));
  EXPECT_EQ(-1, renumbered->get(0)->item(5));
  delete renumbered->get(0);
}

TEST(RuleListTest, RemovalCompactionAndHandOver) {
  VEKARuleList rules(0);
  for (long i = 0; i < 5; ++i)
    rules.append(new VEKARule(i, i + 1, i + 2, 10 * i, 0.5, -1.0, -1.0));
  rules.removeAt(1);
  rules.removeAt(3);
  rules.removeAt(17); // nothing there
  rules.compact();
  ASSERT_EQ(3, rules.rules->count);
  EXPECT_EQ(0, rules.rules->get(0)->antecedent);
  EXPECT_EQ(2, rules.rules->get(1)->antecedent);
  EXPECT_EQ(4, rules.rules->get(2)->antecedent);
  EXPECT_EQ(nullptr, rules.rules->items[3]);
  EXPECT_EQ(-1.0, rules.rules->get(0)->lift);
  std::unique_ptr<VEKArray<VEKARule*>> released(rules.release());
  EXPECT_EQ(nullptr, rules.rules);
  for (long i = 0; i < released->count; ++i)
    delete released->get(i);
}

// Sorting by items orders as the comparator does: lengths up to twelve (itemsets agreeing on the
// first seven items and more), items at the ends of 16 bits, holes, and items beyond 16 bits or
// negative, which the keys cannot take.
// Rules cut from shared slabs each keep their own values, however many there are (several slabs),
// deleted in any order, on another thread than the one that made them, and with rules made on both
// threads in between; a rule handed to the result is deleted through its base class.
TEST(RuleListTest, RulesKeepTheirValuesWhereverTheyAreDeleted) {
  constexpr long kRules = 100000;
  std::vector<VEKARule*> made;
  for (long i = 0; i < kRules; ++i)
    made.push_back(new VEKARule(i, i + 1, i + 2, 3 * i, 1.0 / (i + 1), -1.0, static_cast<double>(i)));
  std::shuffle(made.begin(), made.end(), std::mt19937(7));
  const auto holds = [](const VEKARule& r) {
    const long i = r.antecedent;
    return r.consequent == i + 1 && r.ruleItemset == i + 2 && r.supportCount == 3 * i &&
           r.confidence == 1.0 / (i + 1) && r.lift == static_cast<double>(i);
  };
  std::vector<VEKARule*> other(made.begin(), made.begin() + kRules / 2);
  made.erase(made.begin(), made.begin() + kRules / 2);
  long wrongThere = 0;
  std::thread there([&] {
    for (VEKARule* r : other) {
      wrongThere += holds(*r) ? 0 : 1;
      delete r;
    }
    for (long i = 0; i < 1000; ++i) {
      std::unique_ptr<VEKARule> r(new VEKARule(i, i + 1, i + 2, 3 * i, 1.0 / (i + 1), -1.0, static_cast<double>(i)));
      wrongThere += holds(*r) ? 0 : 1;
    }
  });
  long wrongHere = 0;
  for (long i = 0; i < 1000; ++i) {
    std::unique_ptr<VEKARule> r(new VEKARule(i, i + 1, i + 2, 3 * i, 1.0 / (i + 1), -1.0, static_cast<double>(i)));
    wrongHere += holds(*r) ? 0 : 1;
  }
  there.join();
  for (VEKARule* r : made) {
    wrongHere += holds(*r) ? 0 : 1;
    delete static_cast<VEKDAssocRule*>(r);
  }
  EXPECT_EQ(wrongThere, 0);
  EXPECT_EQ(wrongHere, 0);
}

TEST(ItemsetListTest, SortingByItemsOrdersAsTheComparator) {
  std::mt19937 random(20261214);
  for (long odd : {0L, 65535L, 65536L, -3L, 1L << 40}) {
    SCOPED_TRACE("odd item " + std::to_string(odd));
    VEKAItemsetList byItems(2);
    VEKAItemsetList byComparator(2);
    for (int i = 0; i < 3000; ++i) {
      std::vector<long> v(1 + random() % 12);
      for (size_t j = 0; j < v.size(); ++j)
        v[j] = j < 8 && random() % 4 != 0 ? static_cast<long>(j) : static_cast<long>(random() % 5);
      if (i % 97 == 0)
        v.back() = odd;
      byItems.append(new VEKAItemset(static_cast<long>(v.size()), v.data(), 0));
      byComparator.append(new VEKAItemset(static_cast<long>(v.size()), v.data(), 0));
      if (i % 50 == 0) {
        byItems.append(nullptr);
        byComparator.append(nullptr);
      }
    }
    byItems.sortByItems();
    byComparator.sort(vekACompareItemsets);
    EXPECT_EQ(0, byItems.holeCount);
    EXPECT_EQ(contents(byComparator), contents(byItems));
  }
}
