// Tests of the taxonomy graph and the flat taxonomy, built from child/parent tables of a real ORX
// database: a product and a category table above the data items, a recursive department table
// with a diamond, cycles (recursive and through levels that lead back), tables that cannot be read,
// the statistics report and the flat lists with and without an inclusion bitmap.
#include "kernels/assoc/taxonomy.h"

#include <memory>
#include <string>
#include <vector>

#include "kernels/assoc/item_hash.h"
#include "kernels/assoc/kernel_utils.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

using assoc_test::AssocOrxTest;
using assoc_test::PathList;

namespace {

std::vector<long> parentsOf(const VEKATaxonomy& t, long item) {
  const VEKATaxonomyEntry* e = t.entry(item);
  return e == nullptr ? std::vector<long>{} : std::vector<long>(e->parents(), e->parents() + e->parentCount);
}

std::vector<long> flatOf(const VEKAFlatTaxonomy& f, long item) {
  const long* l = f.list(item);
  return l == nullptr ? std::vector<long>{} : std::vector<long>(l, l + f.length(item));
}

// A hash holding the data items as keys of level 0.
void enterItems(VEKAItemHash& hash, std::initializer_list<const char*> values) {
  for (const char* v : values)
    hash.getItemNumber((std::string("0@") + v).c_str());
}

} // namespace

class TaxonomyTest : public AssocOrxTest {
protected:
  // Products above the data items, categories above the products.
  void buildStore(VEKAItemHash& hash, VEKATaxonomy& taxonomy) {
    enterItems(hash, {"apple", "pear", "bread"});
    PathList list({pathOf("PRODUCTS", 0, 0,
                          {{"apple", "fruit"},
                           {"pear", "fruit"},
                           {"kiwi", "exotic"}, // kiwi is not in the data: exotic is not made
                           {"apple", "fruit"}, // the same link again
                           {"bread", "bakery"},
                           {"pear", nullptr},
                           {"", "fruit"},
                           {"apple", "sweets"}}),
                   pathOf("CATEGORIES", 1, 0, {{"fruit", "food"}, {"bakery", "food"}, {"sweets", "snacks"}})});
    short status = 1;
    taxonomy.build(hash, 0, status, &list.paths);
    ASSERT_EQ(0, status);
  }
};

TEST_F(TaxonomyTest, ProductAndCategoryTablesAboveTheData) {
  VEKAItemHash hash(16384, 0.6);
  VEKATaxonomy t;
  buildStore(hash, t);
  // apple 1, pear 2, bread 3, then the categories in the order the rows name them.
  EXPECT_EQ(4, hash.findItemNumber("1@fruit"));
  EXPECT_EQ(5, hash.findItemNumber("1@bakery"));
  EXPECT_EQ(6, hash.findItemNumber("1@sweets"));
  EXPECT_EQ(7, hash.findItemNumber("2@food"));
  EXPECT_EQ(8, hash.findItemNumber("2@snacks"));
  EXPECT_EQ(8, hash.itemCount);
  EXPECT_EQ(-1, hash.findItemNumber("1@exotic"));

  EXPECT_EQ((std::vector<long>{4, 6}), parentsOf(t, 1));
  EXPECT_EQ((std::vector<long>{4}), parentsOf(t, 2));
  EXPECT_EQ((std::vector<long>{5}), parentsOf(t, 3));
  EXPECT_EQ((std::vector<long>{7}), parentsOf(t, 4));
  EXPECT_EQ(std::vector<long>{}, parentsOf(t, 7));
  EXPECT_EQ(2, t.entry(4)->childCount);
  EXPECT_EQ(3, t.entry(1)->depth);
  EXPECT_EQ(1, t.entry(8)->depth);

  EXPECT_EQ(8, t.highestEntry);
  EXPECT_EQ(3, t.leafCount);
  EXPECT_EQ(5, t.interiorCount);
  EXPECT_EQ(2, t.rootCount);
  EXPECT_EQ(7, t.totalChildren);
  EXPECT_EQ(2, t.mostChildren);
  EXPECT_EQ(2, t.mostParents);
  EXPECT_EQ(3, t.maxDepth);
  EXPECT_EQ((std::vector<long>{0, 2, 3, 3}), t.depthHistogram);
  // 64 + 4 x 16384 slots + 8 entries of 16 + apple's parent array of 2 + 4 x the depth.
  EXPECT_EQ(64 + 65536 + 128 + 8 + 12, t.memorySize());

  EXPECT_TRUE(t.isAncestor(1, 7));
  EXPECT_TRUE(t.isAncestor(1, 8));
  EXPECT_TRUE(t.isAncestor(2, 4));
  EXPECT_FALSE(t.isAncestor(3, 4));
  EXPECT_FALSE(t.isAncestor(7, 1));
  EXPECT_FALSE(t.isAncestor(1, 1));
  EXPECT_FALSE(t.isAncestor(1, 99));
}

TEST_F(TaxonomyTest, ReportLines) {
  VEKAItemHash hash(16384, 0.6);
  VEKATaxonomy t;
  buildStore(hash, t);
  KernelTraceCapture capture(VEKTRC_BASIC, true);
  t.writeReport();
  EXPECT_EQ((std::vector<std::string>{"Taxonomy Information:", "Number of leaves = 3",
                                      "Number of interior nodes = 5", "Avg. #children per interior node = 1.400000",
                                      "Max. number of parents = 2", "Max. number of children = 2",
                                      "Maximum depth = 3", "Number at depth : ", "Depth: 1 -> elements: 2 )",
                                      "Depth: 2 -> elements: 3 )", "Depth: 3 -> elements: 3 )"}),
            capture.lines());
}

TEST_F(TaxonomyTest, TaxonomyWithoutLinksReportsZeros) {
  VEKAItemHash hash(16384, 0.6);
  enterItems(hash, {"apple"});
  PathList list({pathOf("PRODUCTS", 0, 0, {{"kiwi", "fruit"}})});
  VEKATaxonomy t;
  short status = 1;
  t.build(hash, 0, status, &list.paths);
  ASSERT_EQ(0, status);
  EXPECT_EQ(1, hash.itemCount); // nothing added
  KernelTraceCapture capture(VEKTRC_BASIC, true);
  t.writeReport();
  const std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(8u, lines.size()); // no depth line
  EXPECT_EQ("Number of leaves = 0", lines[1]);
  EXPECT_EQ("Number of interior nodes = 0", lines[2]);
  EXPECT_NE(std::string::npos, lines[3].find("nan")); // 0 / 0
  EXPECT_EQ("Maximum depth = 0", lines[6]);

  VEKAFlatTaxonomy flat;
  flat.build(t, nullptr);
  EXPECT_EQ(1, flat.count);
  EXPECT_EQ(std::vector<long>{0}, flatOf(flat, 0));
}

TEST_F(TaxonomyTest, FlatListsWithAndWithoutInclusion) {
  VEKAItemHash hash(16384, 0.6);
  VEKATaxonomy t;
  buildStore(hash, t);
  VEKAFlatTaxonomy all;
  all.build(t, nullptr);
  EXPECT_EQ(9, all.count);
  EXPECT_EQ((std::vector<long>{7, 4, 8, 6, 1}), flatOf(all, 1));
  EXPECT_EQ((std::vector<long>{7, 4, 2}), flatOf(all, 2));
  EXPECT_EQ((std::vector<long>{7, 5, 3}), flatOf(all, 3));
  EXPECT_EQ((std::vector<long>{8}), flatOf(all, 8));
  EXPECT_EQ(12 + 6 * 9 + 4 * (1 + 5 + 3 + 3 + 2 + 2 + 2 + 1 + 1), all.memorySize());

  // Leaving out fruit (4) keeps its ancestors in the lists below it; leaving out sweets (6) and
  // snacks (8) leaves sweets with nothing.
  VEKAItemBitmap included(12);
  for (long i = 0; i < 12; ++i)
    if (i != 4 && i != 6 && i != 8)
      included.set(i);
  VEKAFlatTaxonomy some;
  some.build(t, &included);
  EXPECT_EQ(12, some.count); // the bitmap is wider than the taxonomy
  EXPECT_EQ((std::vector<long>{7}), flatOf(some, 4));
  EXPECT_EQ(std::vector<long>{}, flatOf(some, 6));
  EXPECT_EQ(std::vector<long>{}, flatOf(some, 8));
  EXPECT_EQ((std::vector<long>{7, 1}), flatOf(some, 1));
  EXPECT_EQ((std::vector<long>{7, 2}), flatOf(some, 2));
  EXPECT_EQ(std::vector<long>{11}, flatOf(some, 11));
  EXPECT_EQ(std::vector<long>{}, flatOf(some, 12));
}

TEST_F(TaxonomyTest, RecursiveTableWithADiamond) {
  VEKAItemHash hash(16384, 0.6);
  enterItems(hash, {"D"});
  // D under B and C, both under A; B and C stand as children and parents.
  PathList list({pathOf("DEPTS", 0, 1, {{"D", "B"}, {"D", "C"}, {"B", "A"}, {"C", "A"}, {"A", "A"}})});
  VEKATaxonomy t;
  short status = 1;
  t.build(hash, 0, status, &list.paths);
  ASSERT_EQ(0, status);
  EXPECT_EQ(2, hash.findItemNumber("1@B"));
  EXPECT_EQ(3, hash.findItemNumber("1@C"));
  EXPECT_EQ(4, hash.findItemNumber("1@A"));
  EXPECT_EQ(-1, hash.findItemNumber("0@B")); // one number in both roles
  EXPECT_EQ(4, hash.itemCount);
  EXPECT_EQ(std::vector<long>{}, parentsOf(t, 4)); // the row of A under itself adds nothing
  EXPECT_EQ(3, t.maxDepth);
  EXPECT_EQ(2, t.entry(4)->childCount);

  VEKAFlatTaxonomy flat;
  flat.build(t, nullptr);
  EXPECT_EQ((std::vector<long>{4, 2, 4, 3, 1}), flatOf(flat, 1)); // A twice
  VEKAItemBitmap withoutB(5);
  for (long i : {1, 3, 4})
    withoutB.set(i);
  flat.build(t, &withoutB);
  EXPECT_EQ((std::vector<long>{4, 4, 3, 1}), flatOf(flat, 1));
}

// A category whose value the data holds is that item of the data, with the category's parents; a
// value named at two levels is one category. Values that differ keep their levels.
TEST_F(TaxonomyTest, ACategoryOfAValueOfTheDataIsThatItem) {
  struct Case {
    const char* name;
    std::vector<assoc_test::Row> rows, upper; // the data's level, one level up (none when empty)
    bool recursive;
    // key, item number (-1: no such key); the data's milk, skim and cream are 1, 2 and 3
    std::vector<std::pair<const char*, long>> numbers;
    std::vector<std::pair<long, std::vector<long>>> parents;
  };
  const Case cases[] = {
      {"recursive", {{"skim", "milk"}, {"milk", "dairy"}}, {}, true,
       {{"0@milk", 1}, {"0@skim", 2}, {"1@milk", -1}, {"1@dairy", 4}}, {{2, {1}}, {1, {4}}}},
      {"recursive, rows reversed", {{"milk", "dairy"}, {"skim", "milk"}}, {}, true,
       {{"1@milk", -1}, {"1@dairy", 4}}, {{2, {1}}, {1, {4}}}},
      {"one level", {{"skim", "milk"}, {"milk", "dairy"}}, {}, false,
       {{"1@milk", -1}, {"1@dairy", 4}}, {{2, {1}}, {1, {4}}}},
      {"two levels", {{"skim", "milk"}, {"cream", "dairy"}}, {{"dairy", "milk"}, {"milk", "food"}}, false,
       {{"1@dairy", 4}, {"2@milk", -1}, {"2@food", 5}}, {{2, {1}}, {3, {4}}, {4, {1}}, {1, {5}}}},
      {"a category at two levels", {{"cream", "dairy"}}, {{"dairy", "food"}, {"cheese", "dairy"}}, false,
       {{"1@dairy", 4}, {"2@food", 5}, {"1@cheese", 6}, {"2@dairy", -1}}, {{3, {4}}, {4, {5}}, {6, {4}}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VEKAItemHash hash(16384, 0.6);
    enterItems(hash, {"milk", "skim", "cream"});
    const std::string suffix = std::to_string(n++);
    VEKDTaxonomyPath* lower = pathOf("DATA_LEVEL" + suffix, 0, c.recursive ? 1 : 0, c.rows);
    std::unique_ptr<PathList> list(c.upper.empty() ? new PathList{lower}
                                                   : new PathList{lower, pathOf("UPPER_LEVEL" + suffix, 1, 0, c.upper)});
    VEKATaxonomy t;
    short status = 1;
    t.build(hash, 0, status, &list->paths);
    ASSERT_EQ(0, status);
    for (const auto& [key, number] : c.numbers)
      EXPECT_EQ(number, hash.findItemNumber(key)) << key;
    for (const auto& [item, parents] : c.parents)
      EXPECT_EQ(parents, parentsOf(t, item)) << item;
  }
}

TEST_F(TaxonomyTest, CyclesAreRefusedWithTheirPath) {
  struct Case {
    const char* name;
    std::vector<assoc_test::Row> rows;
    const char* text;
  } cases[] = {
      {"PAIR", {{"B", "A"}, {"A", "B"}}, "\"B\" => \"A\" => \"B\""},
      {"ENTERED", {{"apple", "B"}, {"B", "A"}, {"A", "B"}}, "\"apple\" => \"B\" => \"A\" => \"B\""},
      {"RING", {{"C", "A"}, {"A", "B"}, {"B", "C"}, {"apple", "A"}},
       "\"apple\" => \"A\" => \"B\" => \"C\" => \"A\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VEKMsg::resetMessage();
    VEKAItemHash hash(16384, 0.6);
    enterItems(hash, {"apple"});
    PathList list({pathOf(c.name, 0, 1, c.rows)});
    VEKATaxonomy t;
    short status = 0;
    t.build(hash, 0, status, &list.paths);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(8109, VEKMsg::getLastMessageNumber());
    EXPECT_EQ(std::string(c.text), std::string(VEKMsg::getLastMessageArg1().c_str()));
  }
}

TEST_F(TaxonomyTest, LevelsThatLeadBackEndWithoutHanging) {
  // A non-recursive path from level 1 to level 1: the walk would return to level 1 for ever, and
  // its links X -> Y -> X close a cycle that no depth can be given to.
  VEKAItemHash hash(16384, 0.6);
  enterItems(hash, {"apple"});
  createTable("LOOP", "CHILD", "PARENT", {{"X", "Y"}, {"Y", "X"}});
  PathList list({pathOf("PRODUCTS", 0, 0, {{"apple", "X"}}), path("LOOP", 1, 1, 0)});
  VEKATaxonomy t;
  short status = 0;
  t.build(hash, 0, status, &list.paths);
  EXPECT_EQ(-2, status);
  EXPECT_EQ(8109, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("\"apple\" => \"X\" => \"Y\" => \"X\"", VEKMsg::getLastMessageArg1().c_str());

  // Levels 0 -> 1 -> 0 without a cycle in the links: read once each, built normally.
  VEKAItemHash second(16384, 0.6);
  enterItems(second, {"apple"});
  createTable("BACK", "CHILD", "PARENT", {{"fruit", "apple"}});
  PathList back({path("PRODUCTS", 0, 1, 0), path("BACK", 1, 0, 0)});
  VEKATaxonomy u;
  u.build(second, 0, status, &back.paths);
  EXPECT_EQ(0, status);
  EXPECT_EQ((std::vector<long>{2}), parentsOf(u, 1));
}

TEST_F(TaxonomyTest, LongRecursiveChain) {
  // 3000 departments in one line: the cycle check and the ancestor test walk it without recursion.
  std::string values;
  for (int i = 1; i < 3000; ++i)
    values += std::string(i > 1 ? "," : "") + "('d" + std::to_string(i) + "','d" + std::to_string(i + 1) + "')";
  createTable("CHAIN", "CHILD", "PARENT", {{"leaf", "d1"}});
  run("INSERT INTO CHAIN VALUES " + values);
  VEKAItemHash hash(16384, 0.6);
  enterItems(hash, {"leaf"});
  PathList list({path("CHAIN", 0, 1, 1)});
  VEKATaxonomy t;
  short status = 1;
  t.build(hash, 0, status, &list.paths);
  ASSERT_EQ(0, status);
  EXPECT_EQ(3001, t.maxDepth);
  EXPECT_TRUE(t.isAncestor(1, hash.findItemNumber("1@d3000")));
  VEKAFlatTaxonomy flat;
  flat.build(t, nullptr);
  EXPECT_EQ(3001, flat.length(1));
}

TEST_F(TaxonomyTest, TablesThatCannotBeRead) {
  // Not read to its end: a condition that fails on a row after the first fetches succeeded.
  std::string many;
  for (int i = 0; i < 5000; ++i)
    many += std::string(i > 0 ? "," : "") + "('apple','fruit')";
  for (long recursive : {0L, 1L}) {
    SCOPED_TRACE(recursive);
    VEKMsg::resetMessage();
    const std::string table = "BROKEN" + std::to_string(recursive);
    createTable(table, "CHILD", "PARENT", {{"pear", "fruit"}});
    run("INSERT INTO " + table + " VALUES " + many + ",('bad','fruit')");
    VEKAItemHash hash(16384, 0.6);
    enterItems(hash, {"apple", "pear"});
    PathList list({path(table, 0, 1, recursive)});
    auto* source = static_cast<VEKORXDataCursorCS*>(list.paths.get(0)->getSource());
    ASSERT_EQ(0, source->setWhereClause("CAST(CASE WHEN CHILD = 'bad' THEN 'x' ELSE '1' END AS INTEGER) = 1"));
    VEKATaxonomy t;
    short status = 0;
    t.build(hash, 0, status, &list.paths);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(8075, VEKMsg::getLastMessageNumber());
  }

  // A table that is gone: -2 without a message of the kernel.
  VEKMsg::resetMessage();
  createTable("GONE", "CHILD", "PARENT", {{"apple", "fruit"}});
  VEKAItemHash hash(16384, 0.6);
  enterItems(hash, {"apple"});
  PathList list({path("GONE", 0, 1, 0)});
  run("DROP TABLE GONE");
  VEKMsg::resetMessage();
  VEKATaxonomy t;
  short status = 0;
  t.build(hash, 0, status, &list.paths);
  EXPECT_EQ(-2, status);
  EXPECT_NE(8075, VEKMsg::getLastMessageNumber());
}
