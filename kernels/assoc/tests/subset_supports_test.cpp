// The extra subsets of constrained rule generation: which subsets general and single-item
// constraints collect from the frequent levels, and their supports from one counting scan.
#include "kernels/assoc/subset_supports.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/tests/assoc_pass_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

using namespace assoc_test;

// Copies a tree into a map from itemset to support count. The map orders its keys, so comparisons
// do not depend on the order in which the iterator meets the itemsets. A null tree gives an empty
// map, which fails a comparison with expected contents instead of crashing the test.
std::map<Items, long> contentsOf(const VEKAHashTree* tree) {
  std::map<Items, long> out;
  if (tree == nullptr)
    return out;
  VEKAHashTreeIterator it(*tree);
  while (const VEKAItemset* s = it.next())
    out[itemsOf(*s)] = s->supportCount;
  return out;
}

class SubsetSupportsTest : public PassFixture {
protected:
  // Puts the itemsets into the level trees of their lengths.
  static void setLevels(Run& run, const std::vector<Items>& itemsets) {
    // Each itemset goes to the level of its own length: {1, 2} to level 2, {1, 2, 3} to level 3. A
    // level gets its tree with the first itemset of that length, and lengths that do not occur are
    // left untouched.
    for (const Items& s : itemsets) {
      const long k = static_cast<long>(s.size());
      if (run.frequent.get(k) == nullptr)
        run.frequent.set(k, new VEKAHashTree(5, 4));
      // The support of 1 is the same for every itemset, whatever the baskets hold; the expected
      // supports come from counted() instead.
      run.frequent.get(k)->insert(new VEKALargeItemset(k, s.data(), 1));
    }
  }
  // Supports of the itemsets in the baskets.
  static std::map<Items, long> counted(const Baskets& baskets, const std::vector<Items>& itemsets) {
    const auto all = supports(baskets, 8);
    std::map<Items, long> out;
    // An itemset missing from the map is expected with support 0; at() alone would throw for it.
    for (const Items& s : itemsets)
      out[s] = all.count(s) ? all.at(s) : 0;
    return out;
  }
};

// Single items 1 to 5 occur in 3, 3, 5, 3 and 2 baskets; {1, 2} occurs in 2, {1, 3} and {2, 3} in
// 3 each.
const Baskets kBaskets = {{1, 2, 3}, {1, 3}, {2, 3, 4}, {1, 2, 3, 4, 5}, {3, 4, 5}};

TEST_F(SubsetSupportsTest, GeneralConstraintsCollectEveryProperSubsetNotFrequent) {
  Run run(*this, kBaskets, 1);
  setLevels(run, {{1, 2}, {1, 2, 3}});
  run.statistics.currentRow = 3;
  std::unique_ptr<VEKAHashTree> extra(vekASubsetSupports(run.status, run.feed, run.frequent,
                                                         *run.itemStatistics, run.statistics,
                                                         run.reporter, 0, nullptr, nullptr));
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(run.status, 0);
  // {1, 2, 3} has six non-empty proper subsets; {1, 2} is missing here because level 2 already
  // holds it.
  EXPECT_EQ(contentsOf(extra.get()), counted(kBaskets, {{1}, {2}, {3}, {1, 3}, {2, 3}}));
  // Single items and pairs are counted together, so the feed is opened once and not once per
  // length.
  EXPECT_EQ(run.feed.opens, 1);
  EXPECT_DOUBLE_EQ(run.reporter.lastProgress, 0.0);
}

TEST_F(SubsetSupportsTest, GeneralConstraintsWithPairsOnlyCollectTheirItems) {
  Run run(*this, kBaskets, 1);
  setLevels(run, {{1, 2}, {3, 4}});
  run.statistics.currentRow = 3;
  std::unique_ptr<VEKAHashTree> extra(vekASubsetSupports(run.status, run.feed, run.frequent,
                                                         *run.itemStatistics, run.statistics,
                                                         run.reporter, 0, nullptr, nullptr));
  // Item 5 is in two baskets but in neither pair, so it is not collected.
  EXPECT_EQ(contentsOf(extra.get()), counted(kBaskets, {{1}, {2}, {3}, {4}}));
}

TEST_F(SubsetSupportsTest, SingleItemConstraintsCollectTheUnselectedRest) {
  Run run(*this, kBaskets, 1);
  // {1,2,3} gives {1,2}; {1,3,4,5} holds two selected items and gives nothing; {2,4,5} and
  // {2,3,5} give {2,5}, which is frequent already.
  setLevels(run, {{2, 5}, {1, 2, 3}, {2, 4, 5}, {2, 3, 5}, {1, 3, 4, 5}});
  VEKAItemBitmap selected(8);
  selected.set(3);
  selected.set(4);
  std::unique_ptr<VEKAHashTree> extra(vekARestSupports(run.status, run.feed, run.frequent, selected,
                                                       *run.itemStatistics, run.statistics,
                                                       run.reporter, 0, nullptr, nullptr, 4));
  // {2, 5} holds no selected item and adds nothing itself. {1, 2} has support 2, from the first
  // and fourth baskets.
  EXPECT_EQ(contentsOf(extra.get()), counted(kBaskets, {{1, 2}}));
}

TEST_F(SubsetSupportsTest, CancelAtTheFirstReportDeletesTheTree) {
  Run run(*this, kBaskets, 1);
  setLevels(run, {{1, 2}, {1, 2, 3}});
  run.statistics.currentRow = 3;
  VEKMsg::exit(); // without a message instance every report answers stop
  std::unique_ptr<VEKAHashTree> extra(vekASubsetSupports(run.status, run.feed, run.frequent,
                                                         *run.itemStatistics, run.statistics,
                                                         run.reporter, 0, nullptr, nullptr));
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(run.status, -2);
  // The stop takes effect before the counting scan, so the feed was never opened.
  EXPECT_EQ(run.feed.opens, 0);
}

} // namespace
