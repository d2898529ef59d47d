// The taxonomy prunings of itemset trees over a small store taxonomy read from real tables: an item
// with its own ancestor, and pairs whose items share an ancestor (the marks of one pair must not
// carry over to the next).
#include "kernels/assoc/taxonomy_pruning.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "kernels/assoc/item_hash.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

using Items = std::vector<long>;

// apple 1, pear 2, bread 3; fruit 4, bakery 5, sweets 6 above them; food 7, snacks 8 on top.
class TaxonomyPruningTest : public assoc_test::AssocOrxTest {
protected:
  void SetUp() override {
    AssocOrxTest::SetUp();
    for (const char* v : {"apple", "pear", "bread"})
      hash.getItemNumber((std::string("0@") + v).c_str());
    assoc_test::PathList list(
        {pathOf("PRODUCTS", 0, 0, {{"apple", "fruit"}, {"pear", "fruit"}, {"bread", "bakery"}, {"apple", "sweets"}}),
         pathOf("CATEGORIES", 1, 0, {{"fruit", "food"}, {"bakery", "food"}, {"sweets", "snacks"}})});
    short status = 1;
    taxonomy.build(hash, 0, status, &list.paths);
    ASSERT_EQ(0, status);
    ASSERT_EQ(8, hash.itemCount);
  }

  // A tree holding the itemsets in this order (support = 10 + position).
  static std::unique_ptr<VEKAHashTree> treeOf(const std::vector<Items>& itemsets) {
    std::unique_ptr<VEKAHashTree> tree(new VEKAHashTree(8, 4));
    long support = 10;
    for (const Items& s : itemsets)
      tree->insert(new VEKALargeItemset(static_cast<long>(s.size()), s.data(), support++));
    return tree;
  }
  static std::vector<Items> contents(const VEKAHashTree& tree) {
    std::vector<Items> out;
    VEKAHashTreeIterator it(tree);
    while (const VEKAItemset* s = it.next())
      out.push_back(itemsOf(*s));
    std::sort(out.begin(), out.end());
    return out;
  }

  VEKAItemHash hash{16384, 0.6};
  VEKATaxonomy taxonomy;
};

TEST_F(TaxonomyPruningTest, ItemsetsWithAnItemAndItsAncestorAreDropped) {
  // apple with fruit, pear with food, apple and bread with food; the others hold no such pair.
  auto tree = treeOf({{1, 4}, {1, 2}, {2, 7}, {3, 6}, {1, 3, 7}, {4, 6}});
  VEKAPassHitStatistics statistics(1);
  statistics.frequentCount[0] = 6;
  statistics.frequentSupport[0] = 75;
  short status = 1;
  vekADropItemWithAncestor(status, *tree, taxonomy, &statistics);
  EXPECT_EQ(0, status);
  EXPECT_EQ(contents(*tree), (std::vector<Items>{{1, 2}, {3, 6}, {4, 6}}));
  EXPECT_EQ(3, statistics.prunedCount[0]);
  EXPECT_EQ(3, statistics.frequentCount[0]);
  EXPECT_EQ(75 - 10 - 12 - 14, statistics.frequentSupport[0]);

  // Without statistics (the candidates of constrained runs) nothing is counted.
  auto candidates = treeOf({{2, 4}, {2, 3}});
  vekADropItemWithAncestor(status, *candidates, taxonomy, nullptr);
  EXPECT_EQ(contents(*candidates), (std::vector<Items>{{2, 3}}));
}

TEST_F(TaxonomyPruningTest, PairsWithACommonAncestorAreDropped) {
  // apple and bread share food; fruit and sweets share nothing, although apple (seen first) has
  // both food and snacks above it; pear and bread share food; bread and sweets share nothing.
  auto tree = treeOf({{1, 3}, {4, 6}, {2, 3}, {3, 6}});
  short status = 1;
  EXPECT_EQ(2, vekADropCommonAncestorPairs(status, *tree, taxonomy, 9));
  EXPECT_EQ(0, status);
  EXPECT_EQ(contents(*tree), (std::vector<Items>{{3, 6}, {4, 6}}));
}

} // namespace
