// Tests of the item constraints: lists built from the settings' constraints (names found in the name
// table or as item keys), the decisions of including and excluding lists on itemsets, the first
// pass's item bitmap through a taxonomy from a real table, and the pruning of frequent itemsets.
#include "kernels/assoc/item_constraints.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/item_hash.h"
#include "kernels/assoc/item_names.h"
#include "kernels/assoc/taxonomy.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

using assoc_test::AssocOrxTest;
using assoc_test::PathList;

namespace {

// Constraints in the text form of the settings: sign, then conjunctions of item names.
std::unique_ptr<VEKDItemConstraints> constraintsOf(const char* sign,
                                                   const std::vector<std::vector<std::string>>& conjunctions) {
  // For "+" and {{"fruit", "bread"}, {"kiwi"}} the text is "+", "2", "conjunctions 2", "equal
  // fruit", "equal bread", "conjunctions 1", "equal kiwi", one per line. Both counts come from the
  // vectors, so they agree with the lines that follow them.
  std::string text = std::string(sign) + "\n" + std::to_string(conjunctions.size()) + "\n";
  for (const auto& c : conjunctions) {
    text += "conjunctions " + std::to_string(c.size()) + "\n";
    for (const std::string& item : c)
      text += "equal " + item + "\n";
  }
  VEKBuffer::clearAuxBuffer();
  std::istringstream in(text);
  short rc = 0;
  auto constraints = std::make_unique<VEKDItemConstraints>(rc, in);
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns void.
  // After a failure the constraints are still returned, and the message shows the text that was
  // read.
  EXPECT_EQ(0, rc) << text;
  return constraints;
}

// Flattens the list in its own order, so the borders between conjunctions are lost. A name that
// was not found shows up as -1 in its place.
std::vector<long> numbersOf(const VEKAConstraintList& list) {
  std::vector<long> out;
  for (const VEKAConstraintSet& s : list.sets)
    for (const VEKAConstraintItem& i : s.items)
      out.push_back(i.itemNumber);
  return out;
}

// The numbers come out ascending, so tests can compare them with a sorted literal.
std::vector<long> bitsOf(const VEKAItemBitmap& bits) {
  std::vector<long> out;
  for (long i = 0; i < bits.bitCount; ++i)
    if (bits.test(i))
      out.push_back(i);
  return out;
}

} // namespace

// apple 1, pear 2, bread 3 (data), fruit 4, bakery 5 (products), food 6 (category).
class ItemConstraintsTest : public AssocOrxTest {
protected:
  void SetUp() override {
    AssocOrxTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before the tables are used.
    if (HasFatalFailure())
      return;
    // Numbers follow the order of first insertion, so the three data items must go in before the
    // taxonomy adds the parents as 4 to 6. Reordering these keys or the table rows shifts the
    // literal item numbers used in the tests.
    for (const char* key : {"0@apple", "0@pear", "0@bread"})
      hash.getItemNumber(key);
    PathList list({pathOf("PRODUCTS", 0, 0, {{"apple", "fruit"}, {"pear", "fruit"}, {"bread", "bakery"}}),
                   pathOf("CATEGORIES", 1, 0, {{"fruit", "food"}, {"bakery", "food"}})});
    // Starts at 1 so that the check for 0 passes only if the build has set it. This local hides
    // the fixture's status.
    short status = 1;
    taxonomy.build(hash, 0, status, &list.paths);
    ASSERT_EQ(0, status);
    ASSERT_EQ(6, hash.itemCount);
    flat.build(taxonomy, nullptr);
  }

  // The parsed constraints and the name table end with this call; the caller owns the returned
  // list and may change its flags.
  std::unique_ptr<VEKAConstraintList> listOf(const char* sign, const std::vector<std::vector<std::string>>& c) {
    VEKAMappedNumName names(status, 0, hash, nullptr, nullptr, 0, 0);
    return std::unique_ptr<VEKAConstraintList>(vekABuildConstraintList(*constraintsOf(sign, c), nullptr, &names));
  }

  VEKAItemHash hash{16384, 0.6};
  VEKATaxonomy taxonomy;
  VEKAFlatTaxonomy flat;
  // Starts at 0 for each test, since gtest creates a new fixture object per test.
  short status = 0;
};

TEST_F(ItemConstraintsTest, NamesAreFoundInTheNameTableOrAsKeys) {
  auto constraints = constraintsOf("+", {{"fruit", "bread"}, {"kiwi"}, {"0@apple"}});
  VEKAMappedNumName names(status, 0, hash, nullptr, nullptr, 0, 0);
  std::unique_ptr<VEKAConstraintList> byName(vekABuildConstraintList(*constraints, nullptr, &names));
  // The name table holds value texts without the level prefix, so fruit and bread are found, while
  // "0@apple" fails just as the unknown kiwi does.
  EXPECT_EQ((std::vector<long>{4, 3, -1, -1}), numbersOf(*byName));
  EXPECT_EQ(0, byName->negate);
  EXPECT_FALSE(byName->allSingleItems());
  EXPECT_EQ(0, byName->sets[0].items[0].withAncestors);
  EXPECT_EQ(1, byName->sets[0].items[0].withDescendants);

  std::unique_ptr<VEKAConstraintList> byKey(vekABuildConstraintList(*constraints, &hash, nullptr));
  // Looked up as item keys, the outcome is reversed: only "0@apple" carries a prefix and is found
  // as item 1.
  EXPECT_EQ((std::vector<long>{-1, -1, -1, 1}), numbersOf(*byKey));

  std::unique_ptr<VEKAConstraintList> excluding(
      vekABuildConstraintList(*constraintsOf("-", {{"fruit"}, {"bread"}}), nullptr, &names));
  EXPECT_EQ(1, excluding->negate);
  EXPECT_TRUE(excluding->allSingleItems());
}

// A list holds when at least one conjunction finds all its items in the itemset, and "-" reverses
// the answer. With {apple, bread} or {pear}, itemset {1, 2} fails the first for lack of 3 but
// satisfies the second through 2.
TEST_F(ItemConstraintsTest, DecisionsOnItemsets) {
  struct Case {
    const char* sign;
    std::vector<std::vector<std::string>> constraints;
    std::vector<long> itemset;
    bool accepted;
  } cases[] = {
      // Including a category accepts itemsets with an item below it, and the category itself.
      {"+", {{"fruit"}}, {1, 3}, true},
      {"+", {{"fruit"}}, {4}, true},
      {"+", {{"fruit"}}, {3, 5}, false},
      {"+", {{"food"}}, {3}, true},
      // A conjunction needs all its items; the alternatives need one conjunction.
      {"+", {{"apple", "bread"}}, {1, 3}, true},
      {"+", {{"apple", "bread"}}, {1, 2}, false},
      {"+", {{"apple", "bread"}, {"pear"}}, {1, 2}, true},
      {"-", {{"apple", "bread"}}, {1, 3}, false},
      {"-", {{"apple", "bread"}}, {1}, true},
      {"-", {{"fruit"}}, {2, 3}, false},
      // An unknown name never matches.
      {"+", {{"kiwi"}}, {1, 2, 3}, false},
      {"+", {{"kiwi", "apple"}}, {1}, false},
      {"-", {{"kiwi"}}, {1}, true},
      // No conjunction at all.
      {"+", {}, {1}, false},
      {"-", {}, {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sign) + " " + std::to_string(c.constraints.size()) + " sets, itemset of " +
                 std::to_string(c.itemset.size()));
    std::unique_ptr<VEKAConstraintList> list = listOf(c.sign, c.constraints);
    VEKAItemset itemset(static_cast<long>(c.itemset.size()), c.itemset.data(), 0);
    EXPECT_EQ(c.accepted, list->matches(itemset, flat));
  }
  // Without conjunctions there is none with several items, so the answer is true.
  EXPECT_TRUE(listOf("+", {})->allSingleItems());
}

TEST_F(ItemConstraintsTest, FlagsOfAConstraintItem) {
  VEKAItemset pear(1, std::vector<long>{2}.data(), 0);
  VEKAItemset food(1, std::vector<long>{6}.data(), 0);
  VEKAConstraintItem fruit;
  fruit.itemNumber = 4;
  EXPECT_TRUE(fruit.matches(pear, flat)); // descendants only (the default)
  EXPECT_FALSE(fruit.matches(food, flat));
  fruit.withDescendants = 0;
  fruit.withAncestors = 1;
  EXPECT_FALSE(fruit.matches(pear, flat));
  // The ancestor flag looks upward: food 6 lies above fruit 4, so an itemset holding only food now
  // matches, while pear below no longer does.
  EXPECT_TRUE(fruit.matches(food, flat));
  fruit.withAncestors = 0;
  EXPECT_FALSE(fruit.matches(pear, flat)); // the item itself only
  VEKAItemset withFruit(1, std::vector<long>{4}.data(), 0);
  EXPECT_TRUE(fruit.matches(withFruit, flat));
}

TEST_F(ItemConstraintsTest, ItemBitmapOfTheFirstPass) {
  std::unique_ptr<VEKAConstraintList> list = listOf("+", {{"fruit"}, {"kiwi"}});
  VEKAItemConstraints below(*list, 7 + 1, &taxonomy);
  // Fruit sets its own bit and those of apple and pear below it. Kiwi has number -1 and sets none.
  EXPECT_EQ((std::vector<long>{1, 2, 4}), bitsOf(*below.items));

  // Without a taxonomy only the named items; with the ancestor flag the ancestors join.
  VEKAItemConstraints plain(*list, 8, nullptr);
  EXPECT_EQ((std::vector<long>{4}), bitsOf(*plain.items));
  // The flag changes stay in the list and add up, so the order of these steps matters: first both
  // directions, then upward only.
  list->sets[0].items[0].withAncestors = 1;
  VEKAItemConstraints both(*list, 8, &taxonomy);
  EXPECT_EQ((std::vector<long>{1, 2, 4, 6}), bitsOf(*both.items));
  list->sets[0].items[0].withDescendants = 0;
  VEKAItemConstraints up(*list, 8, &taxonomy);
  EXPECT_EQ((std::vector<long>{4, 6}), bitsOf(*up.items));

  std::unique_ptr<VEKAConstraintList> everything = listOf("+", {{"food"}});
  VEKAItemConstraints all(*everything, 8, &taxonomy);
  EXPECT_FALSE(all.items->test(0)); // item 0 is never an item
  // Food reaches down two levels, through fruit and bakery to the data items.
  EXPECT_EQ((std::vector<long>{1, 2, 3, 4, 5, 6}), bitsOf(*all.items));
}

namespace {

// Frequent itemsets by length (index = length) in hash trees owned here.
struct Levels {
  VEKArray<VEKAHashTree*> trees{nullptr, 4};
  explicit Levels(const std::vector<std::vector<std::vector<long>>>& byLength) {
    // Fills index 0 so that a tree's index equals the length of its itemsets.
    trees.add(nullptr);
    for (const auto& sets : byLength) {
      auto* tree = new VEKAHashTree(5, 8);
      for (const auto& s : sets)
        tree->insert(new VEKAItemset(static_cast<long>(s.size()), s.data(), 1));
      trees.add(tree);
    }
  }
  ~Levels() {
    for (long i = 0; i < trees.getCount(); ++i)
      delete trees.get(i);
  }
  std::vector<std::vector<long>> left(long k) const {
    std::vector<std::vector<long>> out;
    VEKAHashTreeIterator it(*trees.get(k));
    for (VEKAItemset* s = it.next(); s != nullptr; s = it.next())
      out.push_back(itemsOf(*s));
    // Sorted so that the expected values do not depend on the order in which the hash tree is
    // walked.
    std::sort(out.begin(), out.end());
    return out;
  }
};

} // namespace

// Both fruit and bakery are required, so no single item is enough. {2, 5} stays through pear and
// bakery itself, {3, 5} has no fruit, and {3, 6} fails because food is above fruit and ancestors
// do not count by default. Level 1 ends up empty, yet the longer levels are still pruned: only a
// level that is empty beforehand stops the pass.
TEST_F(ItemConstraintsTest, PruningRemovesRejectedItemsets) {
  Levels levels({{{1}, {2}, {3}, {4}, {5}, {6}}, {{1, 3}, {2, 5}, {3, 5}, {3, 6}}, {{1, 3, 5}}});
  std::unique_ptr<VEKAConstraintList> list = listOf("+", {{"fruit", "bakery"}});
  vekAPruneByConstraints(status, levels.trees, 3, *list, &taxonomy);
  EXPECT_EQ(0, status);
  EXPECT_EQ((std::vector<std::vector<long>>{}), levels.left(1));
  EXPECT_EQ((std::vector<std::vector<long>>{{1, 3}, {2, 5}}), levels.left(2));
  EXPECT_EQ((std::vector<std::vector<long>>{{1, 3, 5}}), levels.left(3));
}

TEST_F(ItemConstraintsTest, PruningStopsAtTheFirstEmptyLevel) {
  Levels levels({{{1}, {3}}, {}, {{1, 2, 3}}});
  std::unique_ptr<VEKAConstraintList> list = listOf("-", {{"apple"}});
  vekAPruneByConstraints(status, levels.trees, 3, *list, &taxonomy);
  EXPECT_EQ((std::vector<std::vector<long>>{{3}}), levels.left(1));
  // {1, 2, 3} contains apple and would be rejected if it were tested, so its survival shows that
  // level 3 was not reached.
  EXPECT_EQ(1u, levels.left(3).size()); // beyond the empty level: untouched
}

// An item numbered -1 matches nothing, so its conjunction can never hold, and there is no
// alternative to accept {1} or {1, 3}. The trees themselves remain, with size 0.
TEST_F(ItemConstraintsTest, UnknownNameInTheOnlyConjunctionRemovesEverything) {
  Levels levels({{{1}, {3}}, {{1, 3}}});
  std::unique_ptr<VEKAConstraintList> list = listOf("+", {{"kiwi", "apple"}});
  vekAPruneByConstraints(status, levels.trees, 2, *list, &taxonomy);
  EXPECT_EQ(0, levels.trees.get(1)->size());
  EXPECT_EQ(0, levels.trees.get(2)->size());
}

TEST_F(ItemConstraintsTest, PruningWithoutTaxonomyTestsTheItemsThemselves) {
  // No taxonomy in use: every item is its own only list entry, also beyond any taxonomy entry.
  Levels levels({{{1}, {2}, {9}}, {{1, 9}, {2, 9}}});
  // Built by hand with the default sign, which includes. Items 9 and 2 are both required, so {1,
  // 9} goes and {2, 9} stays, although the constraint names them in the other order.
  VEKAConstraintList list;
  list.sets.resize(1);
  list.sets[0].items.resize(2);
  list.sets[0].items[0].itemNumber = 9;
  list.sets[0].items[1].itemNumber = 2;
  vekAPruneByConstraints(status, levels.trees, 2, list, nullptr);
  EXPECT_EQ(0, status);
  EXPECT_EQ((std::vector<std::vector<long>>{{2, 9}}), levels.left(2));
  EXPECT_EQ(0, levels.trees.get(1)->size());
}
