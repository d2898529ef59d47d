// Compact candidates: what they accept, their counts against a brute-force count, and the order of
// the frequent ones against the walk of a real candidate hash tree filled with the same candidates
// in the same order, over tree shapes whose leaves end at every depth.
#include "kernels/assoc/candidate_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "kernels/assoc/candidate_generator.h"
#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

using GroupItems = std::vector<long>;

TEST(CandidateGroupsTest, HoldsOnlyAscendingCandidatesInItemOrder) {
  std::unique_ptr<VEKAItemset> ab(newItemset({1, 4})), ac(newItemset({1, 6})), down(newItemset({5, 2})),
      one(newItemset({3}));
  VEKACandidateGroups groups(3, 10);
  EXPECT_TRUE(groups.suits(*ab, 5));
  EXPECT_FALSE(groups.suits(*ab, 4)) << "not above the base";
  EXPECT_FALSE(groups.suits(*ab, 10)) << "outside the table";
  EXPECT_FALSE(groups.suits(*down, 7)) << "base not ascending";
  EXPECT_FALSE(groups.suits(*one, 7)) << "base of another length";
  groups.add(ab.get(), 5);
  EXPECT_FALSE(groups.suits(*ab, 5)) << "the same candidate again";
  EXPECT_TRUE(groups.suits(*ab, 8));
  groups.add(ac.get(), 7);
  EXPECT_FALSE(groups.suits(*ab, 9)) << "an earlier base after a later one";
  EXPECT_EQ(groups.size(), 2);
  long items[3];
  groups.itemsOf(1, items);
  EXPECT_EQ(GroupItems(items, items + 3), (GroupItems{1, 6, 7}));
  groups.clear();
  EXPECT_EQ(groups.size(), 0);
  EXPECT_TRUE(groups.suits(*ab, 5));
}

struct ShapeCase {
  const char* name;
  long length;
  long items;     // item numbers 0 .. items - 1
  long bases;     // bases drawn
  long lastShare; // percent of the items above a base that extend it
  long leafSize;
  long fanout;
  long minSupport;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class CandidateGroupsShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CandidateGroupsShapeTest, CountsAndTreeOrderMatchTheHashTree) {
  const ShapeCase& c = GetParam();
  std::mt19937 random(7);
  // Distinct ascending bases in item order, each with some of the items above its last.
  std::set<GroupItems> drawn;
  while (static_cast<long>(drawn.size()) < c.bases) {
    std::set<long> base;
    while (static_cast<long>(base.size()) < c.length - 1)
      base.insert(static_cast<long>(random() % static_cast<unsigned>(c.items - 1)));
    drawn.insert(GroupItems(base.begin(), base.end()));
  }
  std::vector<std::unique_ptr<VEKAItemset>> bases;
  VEKACandidateGroups groups(c.length, c.items);
  VEKAHashTree tree(c.leafSize, c.fanout);
  std::vector<GroupItems> candidates;
  for (const GroupItems& b : drawn) {
    bases.emplace_back(new VEKAItemset(static_cast<long>(b.size()), b.data(), 0));
    for (long item = b.back() + 1; item < c.items; ++item) {
      if (static_cast<long>(random() % 100) >= c.lastShare)
        continue;
      ASSERT_TRUE(groups.suits(*bases.back(), item));
      groups.add(bases.back().get(), item);
      GroupItems all = b;
      all.push_back(item);
      candidates.push_back(all);
      tree.insert(new VEKAItemset(c.length, all.data(), 0));
    }
  }
  ASSERT_GT(groups.size(), 0);

  // Transactions of a few to many items; some unsorted with an item twice, as a taxonomy makes them.
  groups.startCount();
  std::vector<long> want(candidates.size(), 0);
  for (int t = 0; t < 400; ++t) {
    std::set<long> chosen;
    const long n = 1 + static_cast<long>(random() % static_cast<unsigned>(std::min(c.items, 3 * c.length + 12)));
    while (static_cast<long>(chosen.size()) < n)
      chosen.insert(static_cast<long>(random() % static_cast<unsigned>(c.items)));
    const GroupItems sorted(chosen.begin(), chosen.end());
    GroupItems given = sorted;
    if (t % 5 == 0 && given.size() > 1) {
      std::reverse(given.begin(), given.end());
      given.push_back(given.front());
    }
    VEKATransaction transaction(static_cast<long>(given.size()) + 1);
    fill(transaction, given);
    groups.count(transaction);
    for (size_t i = 0; i < candidates.size(); ++i)
      want[i] += isSubset(candidates[i], sorted) ? 1 : 0;
  }
  for (size_t i = 0; i < candidates.size(); ++i)
    ASSERT_EQ(groups.support(static_cast<long>(i)), want[i]) << c.name << " candidate " << i;
  EXPECT_GT(groups.reached(), 0);

  // The tree's walk, its itemsets given the same supports, keeping those that reach the minimum.
  std::vector<GroupItems> walked;
  tree.forEachStored([&](VEKAItemset* s) {
    const GroupItems items = itemsOf(*s);
    const size_t at = static_cast<size_t>(std::lower_bound(candidates.begin(), candidates.end(), items) - candidates.begin());
    if (want[at] >= c.minSupport)
      walked.push_back(items);
  });
  std::vector<GroupItems> ordered;
  for (const long i : groups.frequentInTreeOrder(c.minSupport, tree.leafSize(), tree.fanout())) {
    GroupItems items(static_cast<size_t>(c.length));
    groups.itemsOf(i, items.data());
    ordered.push_back(items);
  }
  EXPECT_EQ(ordered, walked) << c.name << ": " << candidates.size() << " candidates";
}

// The widths are max(64, fanout / 4^depth): items beyond 64 (or 512 below a root of 2048) share
// paths, so that runs of one path mix bases and leaves end at every depth down to the end-here
// lists at the candidates' length.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CandidateGroupsShapeTest,
    ::testing::Values(ShapeCase{"rootLeaf", 3, 30, 3, 20, 50, 8, 0},
                      ShapeCase{"leafOfOneEveryItemset", 3, 200, 300, 10, 1, 1, 0},
                      ShapeCase{"smallLeavesSharedPaths", 3, 300, 400, 15, 3, 16, 1},
                      ShapeCase{"wideRootNarrowBelow", 3, 1500, 600, 2, 4, 2048, 0},
                      ShapeCase{"fourItems", 4, 150, 500, 10, 2, 256, 1},
                      ShapeCase{"fiveItemsDeepLeaves", 5, 100, 600, 15, 1, 64, 0},
                      ShapeCase{"twoItems", 2, 400, 200, 10, 3, 512, 1},
                      ShapeCase{"manyFrequent", 3, 40, 200, 60, 6, 32, 2},
                      // The hashes of a path fill 63 bits, and then more than a word.
                      ShapeCase{"nineItemsPathInOneWord", 9, 3000, 300, 4, 2, 2048, 0},
                      ShapeCase{"tenItemsPathBeyondAWord", 10, 3000, 300, 4, 2, 2048, 0}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// The join gives the candidates of the generator's prefix join in its order, with its pruned figure,
// whether it fills everything at once or stops every few candidates; a level that is not ascending
// and distinct is refused.
// Ordering millions of candidates takes a second: asked between the pieces of its sort, a stop leaves
// the order empty at once; a check that never stops changes nothing in the order.
TEST(CandidateGroupsTest, TreeOrderStopsBetweenThePiecesOfItsSort) {
  std::vector<int32_t> baseItems;
  std::vector<uint32_t> begins;
  std::vector<VEKAGroupedCandidate> chosen;
  uint32_t candidate = 0;
  for (int32_t a = 0; a < 300; ++a)
    for (int32_t b = a + 1; b < 300; b += 4) {
      const uint32_t group = static_cast<uint32_t>(begins.size());
      begins.push_back(candidate);
      baseItems.push_back(a);
      baseItems.push_back(b);
      for (int32_t c = b + 1; c < 300; c += 2)
        chosen.push_back({group, candidate++, c});
    }
  begins.push_back(candidate);
  std::vector<const int32_t*> bases;
  for (size_t g = 0; g + 1 < begins.size(); ++g)
    bases.push_back(baseItems.data() + 2 * g);
  const std::vector<uint32_t> plain = vekATreeOrder(chosen, 3, bases, begins, 8, 64);
  ASSERT_EQ(plain.size(), chosen.size());
  long asked = 0;
  EXPECT_EQ(plain, vekATreeOrder(chosen, 3, bases, begins, 8, 64, [&] { return ++asked < 0; }));
  EXPECT_GT(asked, 3) << "the sort of " << chosen.size() << " candidates asks between its pieces";
  asked = 0;
  EXPECT_TRUE(vekATreeOrder(chosen, 3, bases, begins, 8, 64, [&] { return ++asked == 3; }).empty());
  EXPECT_EQ(asked, 3);
}

// Joining a level of millions of candidates takes a second or more: a stop asked every few bases ends
// the fill where it stands, with the candidates made so far; a check that never stops changes nothing.
TEST(CandidateGroupsTest, JoinStopsWhenAsked) {
  // Every pair of 200 items, joined into every triple.
  VEKAHashTree level(4, 8);
  for (long a = 0; a < 200; ++a)
    for (long b = a + 1; b < 200; ++b) {
      const long items[] = {a, b};
      level.insert(new VEKAItemset(2, items, 0));
    }
  const auto fill = [&](const std::function<bool()>& stopped, long& made) {
    VEKAGroupJoin join(level, 200);
    VEKACandidateGroups groups(3, 200);
    long pruned = 0;
    const bool more = join.fill(groups, 1L << 30, pruned, stopped);
    made = groups.size();
    return more;
  };
  long all = 0, never = 0, stopped = 0;
  EXPECT_FALSE(fill({}, all));
  long asked = 0;
  EXPECT_FALSE(fill([&] { return ++asked < 0; }, never));
  EXPECT_EQ(never, all);
  EXPECT_GT(asked, 1);
  asked = 0;
  EXPECT_TRUE(fill([&] { return ++asked == 1; }, stopped));
  EXPECT_EQ(asked, 1);
  EXPECT_LT(stopped, all / 10);
}

TEST(CandidateGroupsTest, JoinMakesTheGeneratorsCandidatesInItsOrder) {
  std::mt19937 random(11);
  for (long k : {2L, 3L, 4L}) {
    for (long room : {1L << 30, 8192L + 9 * 14 + 200}) {
      // A level of random k-itemsets over 14 items, denser for longer ones so that they join.
      VEKAHashTree level(4, 8);
      std::set<GroupItems> drawn;
      for (int i = 0; i < 60 * k; ++i) {
        std::set<long> s;
        while (static_cast<long>(s.size()) < k)
          s.insert(static_cast<long>(random() % 14));
        drawn.insert(GroupItems(s.begin(), s.end()));
      }
      for (const GroupItems& s : drawn)
        level.insert(new VEKAItemset(k, s.data(), 0));

      VEKAPassHitStatistics statistics(1);
      VEKAStatusReporter reporter;
      VEKACandidateGenerator generator(level, level, statistics, reporter);
      std::vector<GroupItems> want;
      const VEKAItemset* base = nullptr;
      long item = 0;
      while (generator.next(base, item, reporter)) {
        GroupItems c = itemsOf(*base);
        c.push_back(item);
        want.push_back(c);
      }

      VEKAGroupJoin join(level, 14);
      ASSERT_TRUE(join.inItemOrder());
      VEKACandidateGroups groups(k + 1, 14);
      std::vector<GroupItems> got;
      long pruned = 0;
      bool more = true;
      int batches = 0;
      for (; more && batches < 10000; ++batches) {
        groups.clear();
        more = join.fill(groups, room, pruned);
        for (long i = 0; i < groups.size(); ++i) {
          GroupItems c(static_cast<size_t>(k + 1));
          groups.itemsOf(i, c.data());
          got.push_back(c);
        }
      }
      EXPECT_FALSE(more);
      if (room < 10000 && !want.empty()) {
        EXPECT_GT(batches, 1) << "k " << k;
      }
      EXPECT_EQ(got, want) << "k " << k << " room " << room;
      EXPECT_EQ(pruned, statistics.prunedCount[0]) << "k " << k << " room " << room;
    }
  }
  VEKAHashTree unordered(4, 8), mixed(4, 8), twice(4, 8), plain(4, 8);
  unordered.insert(newItemset({3, 1}));
  mixed.insert(newItemset({1, 2}));
  mixed.insert(newItemset({1, 2, 3}));
  twice.insert(newItemset({1, 2}));
  twice.insert(newItemset({1, 2}));
  plain.insert(newItemset({1, 2}));
  plain.insert(newItemset({1, 5}));
  EXPECT_FALSE(VEKAGroupJoin(unordered, 10).inItemOrder());
  EXPECT_FALSE(VEKAGroupJoin(mixed, 10).inItemOrder());
  EXPECT_FALSE(VEKAGroupJoin(twice, 10).inItemOrder());
  EXPECT_TRUE(VEKAGroupJoin(plain, 10).inItemOrder());
  EXPECT_FALSE(VEKAGroupJoin(plain, 5).inItemOrder()) << "items outside the table";
}

} // namespace
