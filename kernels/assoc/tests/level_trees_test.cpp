// The transfers of counted candidates into the level trees: what moves, what stays, the duplicate
// check of later batches, negative itemsets, the figures per row, and the item mask of a tree.
#include "kernels/assoc/level_trees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

using Items = std::vector<long>;

struct Counted {
  Items items;
  long support;
};

std::unique_ptr<VEKAHashTree> countedTree(const std::vector<Counted>& itemsets) {
  std::unique_ptr<VEKAHashTree> tree(new VEKAHashTree(2, 4));
  for (const Counted& c : itemsets)
    tree->insert(new VEKAItemset(static_cast<long>(c.items.size()), c.items.data(), c.support));
  return tree;
}

std::vector<Counted> contents(const VEKAHashTree* tree) {
  std::vector<Counted> out;
  if (tree == nullptr)
    return out;
  VEKAHashTreeIterator it(*tree);
  while (const VEKAItemset* s = it.next())
    out.push_back({itemsOf(*s), s->supportCount});
  std::sort(out.begin(), out.end(), [](const Counted& a, const Counted& b) { return a.items < b.items; });
  return out;
}

bool operator==(const Counted& a, const Counted& b) { return a.items == b.items && a.support == b.support; }

TEST(TakeFrequent, MovesTheFrequentCandidatesAsFrequentItemsets) {
  auto candidates = countedTree({{{1, 2, 3}, 5}, {{1, 2, 4}, 1}, {{2, 3, 4}, 2}});
  VEKAHashTree frequent(2, 4);
  VEKAPassHitStatistics statistics(1);
  short status = 1;
  vekATakeFrequent(status, *candidates, frequent, statistics, 2, false);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(contents(&frequent), (std::vector<Counted>{{{1, 2, 3}, 5}, {{2, 3, 4}, 2}}));
  EXPECT_EQ(contents(candidates.get()), (std::vector<Counted>{{{1, 2, 4}, 1}}));
  VEKAHashTreeIterator it(frequent);
  EXPECT_NE(dynamic_cast<VEKALargeItemset*>(it.next()), nullptr);
  EXPECT_EQ(statistics.candidateCount[0], 3);
  EXPECT_EQ(statistics.candidateSupport[0], 8);
  EXPECT_EQ(statistics.frequentCount[0], 2);
  EXPECT_EQ(statistics.frequentSupport[0], 7);

  // A later batch that repeats an itemset already taken adds no second copy.
  auto again = countedTree({{{1, 2, 3}, 5}, {{1, 3, 4}, 3}});
  vekATakeFrequent(status, *again, frequent, statistics, 2, true);
  EXPECT_EQ(contents(&frequent),
            (std::vector<Counted>{{{1, 2, 3}, 5}, {{1, 3, 4}, 3}, {{2, 3, 4}, 2}}));
  EXPECT_EQ(statistics.frequentCount[0], 3);
}

TEST(TakeFrequentLevels, SortsLengthsIntoTheirTreesAndRows) {
  auto candidates = countedTree({{{1, 2, 3}, 4}, {{1, 2, 4}, 1}, {{1, 2, 3, 4}, 3}, {{1, 2, 3, 5}, 1}});
  VEKALevelTrees frequent(8), negative(8);
  for (long k = 3; k <= 4; ++k) {
    frequent.set(k, new VEKAHashTree(2, 4));
    negative.set(k, new VEKAHashTree(2, 4));
  }
  VEKAPassHitStatistics statistics(1);
  statistics.endPass(false);
  statistics.endPass(false); // rows 1 (length 3) and 2 (length 4, current)
  // Negative: the infrequent candidates that hold item 5.
  VEKANegativeTest holds5 = [](const VEKAItemset& s) { return s.item(s.length() - 1) == 5; };
  vekATakeFrequentLevels(*candidates, frequent, &negative, holds5, statistics, 2, 3, 4, false);
  EXPECT_EQ(contents(frequent.get(3)), (std::vector<Counted>{{{1, 2, 3}, 4}}));
  EXPECT_EQ(contents(frequent.get(4)), (std::vector<Counted>{{{1, 2, 3, 4}, 3}}));
  EXPECT_EQ(contents(negative.get(4)), (std::vector<Counted>{{{1, 2, 3, 5}, 1}}));
  EXPECT_TRUE(contents(negative.get(3)).empty());
  // Copies: the candidate tree keeps everything.
  EXPECT_EQ(contents(candidates.get()).size(), 4u);
  EXPECT_EQ(statistics.candidateCount[1], 2);
  EXPECT_EQ(statistics.candidateSupport[1], 5);
  EXPECT_EQ(statistics.frequentCount[1], 1);
  EXPECT_EQ(statistics.candidateCount[2], 2);
  EXPECT_EQ(statistics.frequentSupport[2], 3);
  EXPECT_EQ(statistics.negativeCount[2], 1);
  EXPECT_EQ(statistics.negativeSupport[2], 1);
}

// The message instance and its timers are made on a clock that moves a second at every reading: every
// look for a row is due for one.
class TakeFrequentLevelsProgress : public MessageInstanceTest {
protected:
  SteppingClock<1000> clock;
};

// Sorting a level of many candidates takes seconds on a large run: it writes the rows that are due on
// the way.
TEST_F(TakeFrequentLevelsProgress, ALargeLevelWritesRowsOnTheWay) {
  std::vector<Counted> many;
  for (long a = 1; a <= 60; ++a)
    for (long b = a + 1; b <= 60; ++b)
      for (long c = b + 1; c <= 60 && many.size() < 20000; ++c)
        many.push_back({{a, b, c}, c % 3});
  auto candidates = countedTree(many);
  VEKALevelTrees frequent(8);
  frequent.set(3, new VEKAHashTree(2, 4));
  VEKAPassHitStatistics statistics(1);
  statistics.endPass(false);
  char pattern[] = "/tmp/veklevelsXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/progress.txt";
  ASSERT_EQ(0, VEKMsg::initStatus(file.c_str(), 0, nullptr, 0));
  vekATakeFrequentLevels(*candidates, frequent, nullptr, VEKANegativeTest(), statistics, 2, 3, 3, false);
  long lines = 0;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    ++lines;
  std::remove(file.c_str());
  rmdir(pattern);
  // A row is 15 lines; 20,000 candidates are looked at every 4,096.
  EXPECT_GE(lines / 15, 4) << lines;
  EXPECT_EQ(statistics.candidateCount[1], 20000);
}

TEST(LevelTrees, OwnsAndReplacesTrees) {
  VEKALevelTrees levels(3);
  VEKAHashTree* tree = new VEKAHashTree(2, 4);
  levels.set(1, tree);
  levels.set(1, tree); // the same tree stays
  EXPECT_EQ(levels.get(1), tree);
  levels.set(1, new VEKAHashTree(2, 4)); // the old one is deleted (the sanitizer build checks)
  levels.set(7, new VEKAHashTree(2, 4)); // outside: deleted
  EXPECT_EQ(levels.get(7), nullptr);
  levels.set(1, nullptr);
  EXPECT_EQ(levels.get(1), nullptr);
}

TEST(ItemMaskOfTree, SetsTheItemsOfEveryItemset) {
  auto tree = countedTree({{{1, 4}, 0}, {{4, 9}, 0}, {{12}, 0}});
  std::unique_ptr<VEKAItemBitmap> mask(vekAItemMaskOfTree(10, *tree));
  std::vector<long> set;
  for (long i = 0; i < 12; ++i)
    if (mask->test(i))
      set.push_back(i);
  EXPECT_EQ(set, (std::vector<long>{1, 4, 9})); // 12 lies beyond the 10 bits
}

TEST(InsertAll, SharesTheItemsetsOfTheSource) {
  auto source = countedTree({{{1, 2}, 1}, {{2, 3}, 2}});
  VEKAHashTree target(2, 4);
  target.insert(newItemset({5, 6}));
  vekAInsertAll(target, *source);
  source->disown();
  EXPECT_EQ(target.size(), 3);
  EXPECT_NE(target.find(*std::unique_ptr<VEKAItemset>(newItemset({2, 3}))), nullptr);
}

} // namespace
