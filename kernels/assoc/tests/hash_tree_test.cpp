// Tests of the candidate hash tree: exact counting against a brute-force counter for many fanouts and
// leaf sizes, the placement rules of insertion and splitting, the finds, removal with collapsing,
// the visit counter's wrap, ownership, snapshots, and the byte count and the heap footprint after
// every kind of change.
#include "kernels/assoc/hash_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "assoc_test_support.h"

namespace {

struct Shape {
  long nodes = 0, slots = 0, itemsetBytes = 0, itemsets = 0;
  // What the live nodes and their arrays take at the least: their pieces in the tree's blocks and
  // the end-here arrays on the heap.
  long liveBytes = 0;
};

// Walks the nodes, checks that every interior count is the number of itemsets below the node, and
// sums what the byte count is made of.
long survey(const VEKAHashTreeNode* node, Shape& shape) {
  ++shape.nodes;
  shape.slots += VEKAEndHereList::slotsFor(node->endHere.count);
  shape.liveBytes += static_cast<long>(sizeof(VEKAHashTreeNode));
  if (node->endHere.count >= 2)
    shape.liveBytes += VEKAHashTree::heapBytes(sizeof(void*) * VEKAEndHereList::slotsFor(node->endHere.count));
  if (node->leaf && node->entries != nullptr)
    shape.liveBytes += static_cast<long>((sizeof(void*) + sizeof(uint64_t)) * node->width);
  else if (!node->leaf)
    shape.liveBytes += static_cast<long>(sizeof(void*) * node->width);
  for (long i = 0; i < node->endHere.count; ++i)
    shape.itemsetBytes += node->endHere.at(i)->memorySize();
  shape.itemsets += node->endHere.count;
  if (node->leaf) {
    if (node->entries != nullptr)
      shape.slots += node->width;
    for (long i = 0; i < node->count; ++i)
      shape.itemsetBytes += node->entries[i]->memorySize();
    shape.itemsets += node->count;
    return node->count + node->endHere.count;
  }
  shape.slots += node->width;
  long below = 0;
  for (long i = 0; i < node->width; ++i)
    if (node->children[i] != nullptr)
      below += survey(node->children[i], shape);
  EXPECT_EQ(below, node->count) << "interior count";
  return below + node->endHere.count;
}

void expectConsistent(const VEKAHashTree& tree) {
  Shape shape;
  survey(tree.rootNode(), shape);
  EXPECT_EQ(32 + 256 + 44 * shape.nodes + 4 * shape.slots + shape.itemsetBytes, tree.memory);
  // The footprint holds the live pieces, and besides them only the pieces kept for reuse and the
  // rest of the blocks, which double: never more than twice the live bytes and a first block.
  EXPECT_LE(shape.liveBytes, tree.footprint);
  EXPECT_LE(tree.footprint, 2 * shape.liveBytes + 4096 + 2 * tree.memory);
}

VEKAItemset* newItemsetOf(const std::vector<long>& v) {
  return new VEKAItemset(static_cast<long>(v.size()), v.data(), 0);
}

std::vector<long> randomSortedSet(std::mt19937& random, long length, long itemRange) {
  std::set<long> s;
  while (static_cast<long>(s.size()) < length)
    s.insert(1 + static_cast<long>(random() % itemRange));
  return std::vector<long>(s.begin(), s.end());
}

// One random change of tree, whose itemsets stored lists: two times of three a new itemset of draw's
// items (none when such an itemset is stored already), else the removal of a stored one.
template <class Draw>
void insertOrRemove(std::mt19937& random, VEKAHashTree& tree, std::vector<VEKAItemset*>& stored,
                    std::set<std::vector<long>>& seen, Draw draw) {
  if (stored.empty() || random() % 3 != 0) {
    std::vector<long> v = draw();
    if (!seen.insert(v).second)
      return;
    stored.push_back(newItemsetOf(v));
    tree.insert(stored.back());
    return;
  }
  const size_t k = random() % stored.size();
  short status = 0;
  tree.remove(status, stored[k]);
  ASSERT_EQ(0, status);
  seen.erase(itemsOf(*stored[k]));
  delete stored[k];
  stored.erase(stored.begin() + static_cast<long>(k));
}

} // namespace

// Every candidate's support equals the number of transactions that contain it, for fanouts from 1
// to 512, leaf sizes from 1 to 40, candidates of mixed lengths (some sharing prefixes and some
// exhausted at interior nodes), with and without transaction marks.
TEST(HashTreeTest, CountingMatchesABruteForceCounter) {
  std::mt19937 random(2024);
  const long fanouts[] = {1, 2, 3, 8, 64, 100, 512};
  const long leafSizes[] = {1, 2, 5, 40};
  for (long fanout : fanouts)
    for (long leafSize : leafSizes)
      for (int marks = 0; marks < 2; ++marks) {
        SCOPED_TRACE("fanout " + std::to_string(fanout) + ", leaf size " + std::to_string(leafSize) +
                     (marks ? ", marks" : ""));
        const long itemRange = 20 + static_cast<long>(random() % 200);
        VEKAHashTree tree(leafSize, fanout);
        std::vector<VEKAItemset*> candidates;
        std::set<std::vector<long>> seen;
        for (int i = 0; i < 300; ++i) {
          std::vector<long> v = randomSortedSet(random, 1 + static_cast<long>(random() % 4), itemRange / 4 + 3);
          if (!seen.insert(v).second)
            continue;
          VEKAItemset* c = newItemsetOf(v);
          candidates.push_back(c);
          tree.insert(c);
        }
        expectConsistent(tree);
        std::vector<long> expected(candidates.size(), 0);
        VEKATransaction t(64);
        t.reserveMarks(itemRange + 1);
        for (int n = 0; n < 200; ++n) {
          const long range = itemRange / 4 + 3;
          std::vector<long> items = randomSortedSet(random, static_cast<long>(random() % 25) % range, range);
          fill(t, items);
          if (marks)
            t.setMarks();
          tree.countContained(t, 0);
          if (marks)
            t.clearMarks();
          for (size_t i = 0; i < candidates.size(); ++i)
            expected[i] += isSubset(itemsOf(*candidates[i]), items) ? 1 : 0;
        }
        for (size_t i = 0; i < candidates.size(); ++i)
          ASSERT_EQ(expected[i], candidates[i]->supportCount) << ::testing::PrintToString(itemsOf(*candidates[i]));
      }
}

// Removals move leaf entries and collapses rebuild leaves: what the walk keeps beside each entry
// must move with it. Items run past 64, so different items share a bit of the entries' signatures.
TEST(HashTreeTest, CountingStaysExactThroughRemovalsAndCollapses) {
  std::mt19937 random(77);
  for (long leafSize : {1L, 3L, 8L}) {
    SCOPED_TRACE("leaf size " + std::to_string(leafSize));
    VEKAHashTree tree(leafSize, 16);
    std::vector<VEKAItemset*> stored;
    std::set<std::vector<long>> seen;
    VEKATransaction t(64);
    // n of the items 1..12, each moved up by 0, 64 or 128.
    const auto spread = [&](long n) {
      std::set<long> items;
      for (long item : randomSortedSet(random, n, 12))
        items.insert(item + 64 * static_cast<long>(random() % 3));
      return std::vector<long>(items.begin(), items.end());
    };
    for (int step = 0; step < 400; ++step) {
      insertOrRemove(random, tree, stored, seen, [&] { return spread(1 + static_cast<long>(random() % 3)); });
      if (HasFatalFailure())
        return;
      const std::vector<long> items = spread(static_cast<long>(random() % 10));
      std::vector<long> before;
      for (VEKAItemset* s : stored)
        before.push_back(s->supportCount);
      fill(t, items);
      tree.countContained(t, 0);
      for (size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(before[i] + (isSubset(itemsOf(*stored[i]), items) ? 1 : 0), stored[i]->supportCount)
            << "step " << step << ": " << ::testing::PrintToString(itemsOf(*stored[i]));
    }
  }
}

TEST(HashTreeTest, EachContainedCandidateOnceWhateverTheFanout) {
  for (long fanout : {1L, 2L, 4L, 64L, 256L})
    for (long leafSize : {1L, 2L, 5L}) {
      SCOPED_TRACE("fanout " + std::to_string(fanout) + ", leaf size " + std::to_string(leafSize));
      VEKAHashTree tree(leafSize, fanout);
      std::vector<VEKAItemset*> c;
      for (auto v : std::vector<std::vector<long>>{{1, 2}, {1, 3}, {2, 3}, {1, 2, 3}, {1, 4}}) {
        c.push_back(newItemsetOf(v));
        tree.insert(c.back());
      }
      VEKATransaction t(8);
      fill(t, {1, 2, 3});
      tree.countContained(t, 0);
      EXPECT_EQ((std::vector<long>{1, 1, 1, 1, 0}),
                (std::vector<long>{c[0]->supportCount, c[1]->supportCount, c[2]->supportCount,
                                   c[3]->supportCount, c[4]->supportCount}));
      if (leafSize == 5) {
        EXPECT_EQ(5, tree.examined); // one root leaf: {1, 4} is examined but not counted
      }
    }
}

TEST(HashTreeTest, PerCustomerCountsOncePerCustomerNumber) {
  VEKAHashTree tree(2, 4);
  VEKAItemset* c = newItemsetOf({1, 2});
  VEKAItemset* d = newItemsetOf({3});
  tree.insert(c);
  tree.insert(d);
  VEKATransaction t(8);
  const struct {
    long customer;
    std::vector<long> items;
  } rows[] = {{1, {1, 2, 3}}, {1, {1, 2}}, {2, {1, 2}}, {2, {3}}, {3, {3}}};
  for (const auto& r : rows) {
    fill(t, r.items);
    t.lastCountedId = r.customer;
    tree.countContained(t, 1);
  }
  EXPECT_EQ(2, c->supportCount);
  EXPECT_EQ(3, d->supportCount);
  EXPECT_EQ(3, d->lastCountedId);
  fill(t, {1, 2});
  tree.countContained(t, 0); // without the flag every containing transaction counts
  tree.countContained(t, 0);
  EXPECT_EQ(4, c->supportCount);
}

TEST(HashTreeTest, VisitCounterWrapClearsTheMarks) {
  VEKAHashTree tree(1, 64);
  VEKAItemset* a = newItemsetOf({1, 2});
  VEKAItemset* b = newItemsetOf({3, 4});
  tree.insert(a);
  tree.insert(b); // the root splits: two children
  VEKATransaction t(8);
  fill(t, {1, 2, 3, 4});
  tree.visit = 0;
  tree.countContained(t, 0); // walk 1 marks every node with 1
  tree.visit = UINT32_MAX;
  tree.countContained(t, 0); // wraps to 0: marks cleared, walk 1 again
  EXPECT_EQ(1u, tree.visit);
  EXPECT_EQ(2, a->supportCount);
  EXPECT_EQ(2, b->supportCount);
}

TEST(HashTreeTest, NewTreeFanoutAndFirstSplit) {
  VEKAHashTree one(2, 1);
  EXPECT_EQ(1, one.fanout());
  EXPECT_EQ(332, one.memory);
  for (long x = 1; x <= 3; ++x)
    one.insert(newItemsetOf({x, x + 10}));
  EXPECT_FALSE(one.rootNode()->leaf);
  EXPECT_EQ(64, one.rootNode()->width);
  expectConsistent(one);

  VEKAHashTree wide(1, 1000); // F = 1024: 1024 slots at depth 0, 256 at depth 1, then never below 64
  EXPECT_EQ(1024, wide.fanout());
  wide.insert(newItemsetOf({1, 2, 3, 4}));
  wide.insert(newItemsetOf({1, 2, 3, 5}));
  const VEKAHashTreeNode* n = wide.rootNode();
  std::vector<long> widths;
  while (!n->leaf) {
    widths.push_back(n->width);
    n = n->children[widths.size()]; // the item at depth d is d + 1
  }
  EXPECT_EQ((std::vector<long>{1024, 256, 64, 64}), widths);
  expectConsistent(wide);
}

TEST(HashTreeTest, LeafSplitsCascadeWhenEntriesShareTheirFirstItem) {
  const long S = 4;
  VEKAHashTree tree(S, 8);
  for (long x = 0; x < S; ++x)
    tree.insert(newItemsetOf({5, 10 + x}));
  EXPECT_TRUE(tree.rootNode()->leaf);
  EXPECT_EQ(S, tree.rootNode()->count);
  tree.insert(newItemsetOf({5, 20}));
  const VEKAHashTreeNode* root = tree.rootNode();
  ASSERT_FALSE(root->leaf);
  EXPECT_EQ(S + 1, root->count);
  const VEKAHashTreeNode* child = root->children[5];
  ASSERT_NE(nullptr, child);
  EXPECT_FALSE(child->leaf); // received S entries, and the last one split it at depth 1
  EXPECT_EQ(S + 1, child->count);
  expectConsistent(tree);
  for (long x = 0; x < S; ++x) {
    std::unique_ptr<VEKAItemset> probe(newItemsetOf({5, 10 + x}));
    EXPECT_NE(nullptr, tree.find(*probe));
  }
}

TEST(HashTreeTest, ShorterItemsetEndsAtTheNodeOfItsLength) {
  VEKAHashTree tree(1, 64);
  tree.insert(newItemsetOf({1, 7, 9}));
  tree.insert(newItemsetOf({1, 8, 9})); // root and child of item 1 interior now
  VEKAItemset* pair = newItemsetOf({1, 2});
  VEKAItemset* triple = newItemsetOf({1, 2, 3});
  tree.insert(pair);
  tree.insert(triple);
  const VEKAHashTreeNode* depth2 = tree.rootNode()->children[1]->children[2];
  ASSERT_NE(nullptr, depth2);
  ASSERT_EQ(1, depth2->endHere.count);
  EXPECT_EQ(pair, depth2->endHere.at(0));
  EXPECT_EQ(triple, depth2->entries[0]);
  EXPECT_EQ(pair, tree.find(*pair));
  EXPECT_EQ(triple, tree.find(*triple));
  std::unique_ptr<VEKAItemset> absent(newItemsetOf({1, 2, 4}));
  EXPECT_EQ(nullptr, tree.find(*absent));
  expectConsistent(tree);
}

TEST(HashTreeTest, FindsWithAnExtraItemAndSingles) {
  for (long leafSize : {1L, 3L, 50L}) {
    SCOPED_TRACE("leaf size " + std::to_string(leafSize));
    VEKAHashTree tree(leafSize, 8);
    for (long x = 1; x <= 6; ++x)
      tree.insert(newItemsetOf({x}));
    for (auto v : std::vector<std::vector<long>>{{1, 2, 3}, {2, 3, 4}, {1, 2}, {2, 5}, {70, 71}})
      tree.insert(newItemsetOf(v));
    std::unique_ptr<VEKAItemset> p23(newItemsetOf({2, 3})), p12(newItemsetOf({1, 2})), p3(newItemsetOf({3}));
    ASSERT_NE(nullptr, tree.findWithFirst(1, *p23));
    EXPECT_EQ((std::vector<long>{1, 2, 3}), itemsOf(*tree.findWithFirst(1, *p23)));
    EXPECT_EQ(nullptr, tree.findWithFirst(5, *p23));
    ASSERT_NE(nullptr, tree.findWithLast(*p12, 3));
    EXPECT_EQ((std::vector<long>{1, 2, 3}), itemsOf(*tree.findWithLast(*p12, 3)));
    EXPECT_EQ(nullptr, tree.findWithLast(*p12, 4));
    EXPECT_EQ(nullptr, tree.findWithLast(*p3, 4));
    ASSERT_NE(nullptr, tree.findWithLast(*p23, 4));
    EXPECT_EQ((std::vector<long>{2, 3, 4}), itemsOf(*tree.findWithLast(*p23, 4)));
    for (long x = 1; x <= 6; ++x) {
      ASSERT_NE(nullptr, tree.findSingle(x)) << x;
      EXPECT_EQ((std::vector<long>{x}), itemsOf(*tree.findSingle(x)));
    }
    EXPECT_EQ(nullptr, tree.findSingle(7));
    EXPECT_EQ(nullptr, tree.findSingle(70));
    // Subsets found in place: every position left out in turn, with stored itemsets that share all
    // but the first, a middle or the last item with the one sought.
    const long items[] = {1, 2, 3, 4};
    const struct {
      long n, skip;
      std::vector<long> found; // empty: none stored
    } subsets[] = {{4, 0, {2, 3, 4}}, {4, 1, {}}, {4, 3, {1, 2, 3}}, {3, 0, {}},     {3, 1, {}},
                   {3, 2, {1, 2}},    {2, 0, {2}},  {2, 1, {1}}};
    for (const auto& c : subsets) {
      SCOPED_TRACE(std::to_string(c.n) + " items without position " + std::to_string(c.skip));
      const VEKAItemset* found = tree.findWithout(items, c.n, c.skip);
      if (c.found.empty())
        EXPECT_EQ(nullptr, found);
      else if (found == nullptr)
        ADD_FAILURE() << "not found";
      else
        EXPECT_EQ(c.found, itemsOf(*found));
    }
  }
}

TEST(HashTreeTest, RemovingTheLastItemsetOfALeafCollapsesItsParent) {
  const long S = 3;
  VEKAHashTree tree(S, 8);
  std::vector<VEKAItemset*> v;
  for (auto items : std::vector<std::vector<long>>{{1, 5}, {2, 6}, {3, 7}, {4, 8}}) {
    v.push_back(newItemsetOf(items));
    tree.insert(v.back());
  }
  ASSERT_FALSE(tree.rootNode()->leaf);
  const long before = tree.memory;
  short status = 1;
  tree.remove(status, v[3]); // the only itemset of its leaf: the leaf goes, the root (still 3) stays
  EXPECT_EQ(0, status);
  EXPECT_FALSE(tree.rootNode()->leaf);
  EXPECT_EQ(nullptr, tree.rootNode()->children[4]);
  EXPECT_EQ(before - v[3]->memorySize() - 44 - 4 * S, tree.memory);
  expectConsistent(tree);
  tree.remove(status, v[2]); // the root now holds 2 < S: it becomes a leaf of every remaining itemset
  EXPECT_EQ(0, status);
  ASSERT_TRUE(tree.rootNode()->leaf);
  EXPECT_EQ(2, tree.rootNode()->count);
  EXPECT_EQ(v[0], tree.rootNode()->entries[0]);
  EXPECT_EQ(v[1], tree.rootNode()->entries[1]);
  expectConsistent(tree);
  delete v[2];
  delete v[3];
}

TEST(HashTreeTest, CollapseGathersEndHereListsAndDeeperLevels) {
  VEKAHashTree tree(2, 4);
  std::vector<VEKAItemset*> v;
  for (auto items : std::vector<std::vector<long>>{{1}, {1, 2}, {1, 2, 3}, {1, 6, 7}, {5, 9}}) {
    v.push_back(newItemsetOf(items));
    tree.insert(v.back());
  }
  expectConsistent(tree);
  short status = 0;
  tree.remove(status, v[4]);
  tree.remove(status, v[3]);
  EXPECT_EQ(0, status);
  expectConsistent(tree);
  std::unique_ptr<VEKAItemsetList> all(tree.toList());
  all->ownsItemsets = 0;
  EXPECT_EQ(3, all->entryCount());
  for (long i = 0; i < 3; ++i)
    EXPECT_EQ(v[i], tree.find(*v[i]));
  delete v[3];
  delete v[4];
}

TEST_F(AssocMessageTest, RemovingAnAbsentItemsetChangesNothing) {
  VEKAHashTree tree(1, 4);
  for (auto items : std::vector<std::vector<long>>{{1, 2}, {1, 3}, {2, 4}})
    tree.insert(newItemsetOf(items));
  std::unique_ptr<VEKAItemset> absent(newItemsetOf({1, 4}));
  const long memory = tree.memory;
  short status = 0;
  tree.remove(status, absent.get());
  EXPECT_EQ(-2, status);
  EXPECT_EQ(8093, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(-2, VEKMsg::getLastErrorType());
  EXPECT_EQ(3, tree.size());
  EXPECT_EQ(memory, tree.memory);
  expectConsistent(tree);
  std::unique_ptr<VEKAItemset> noChild(newItemsetOf({3, 4}));
  tree.remove(status, noChild.get());
  EXPECT_EQ(-2, status);
  expectConsistent(tree);
}

TEST(HashTreeTest, ByteCountFollowsRandomInsertionsRemovalsAndResets) {
  std::mt19937 random(5);
  for (long leafSize : {1L, 2L, 7L}) {
    VEKAHashTree tree(leafSize, 16);
    std::vector<VEKAItemset*> stored;
    std::set<std::vector<long>> seen;
    for (int step = 0; step < 600; ++step) {
      insertOrRemove(random, tree, stored, seen, [&] { return randomSortedSet(random, static_cast<long>(random() % 4), 40); });
      if (HasFatalFailure())
        return;
      if (step % 50 == 0)
        expectConsistent(tree);
    }
    expectConsistent(tree);
    for (VEKAItemset* s : stored)
      ASSERT_EQ(s, tree.find(*s));
    tree.reset();
    EXPECT_EQ(332, tree.memory);
    EXPECT_EQ(static_cast<long>(VEKAHashTree::kCountedNodeBytes), tree.footprint) << "the blocks went with the nodes";
    EXPECT_EQ(0, tree.size());
  }
}

TEST(HashTreeTest, SnapshotsIteratorsAndOwnership) {
  VEKAHashTree tree(1, 4);
  std::vector<VEKAItemset*> v;
  for (auto items : std::vector<std::vector<long>>{{2, 1}, {1}, {}, {1, 2}, {3, 5}}) {
    std::vector<long> sorted = items;
    v.push_back(newItemsetOf(sorted));
  }
  v[0]->sortItems();
  for (VEKAItemset* s : v)
    tree.insert(s);
  {
    std::unique_ptr<VEKAItemsetList> list(tree.toList());
    list->ownsItemsets = 0;
    // Depth first: the root's end-here list ({}), then children in slot order.
    ASSERT_EQ(5, list->entryCount());
    EXPECT_EQ(v[2], list->at(0));
  }
  VEKAHashTreeIterator it(tree);
  std::vector<VEKAItemset*> seen;
  short status = 0;
  while (VEKAItemset* s = it.next()) {
    seen.push_back(s);
    if (s != v[2]) {
      tree.remove(status, s); // the one just returned may go
      ASSERT_EQ(0, status);
      delete s;
    }
  }
  EXPECT_EQ(5u, seen.size());
  EXPECT_EQ(0, tree.size());

  // A disowned tree leaves its itemsets to the list that took them.
  VEKAHashTree owner(2, 4);
  for (long x = 1; x <= 5; ++x)
    owner.insert(newItemsetOf({x, x + 1}));
  std::unique_ptr<VEKAItemsetList> taken(owner.toList());
  owner.disown();
  owner.reset();
  EXPECT_EQ(5, taken->entryCount());
  EXPECT_EQ(2, taken->at(4)->length());

  // Handing over makes the list of toList and disowns in one: the tree still finds the itemsets, the
  // list deletes them (the sanitizer build checks that nothing is deleted twice or left).
  auto handing = std::make_unique<VEKAHashTree>(2, 4);
  for (long x = 1; x <= 9; ++x)
    handing->insert(newItemsetOf({x % 4, x + 4}));
  handing->insert(newItemsetOf({}));
  std::unique_ptr<VEKAItemsetList> order(handing->toList());
  order->ownsItemsets = 0;
  std::unique_ptr<VEKAItemsetList> handed(handing->handOverList());
  ASSERT_EQ(order->entryCount(), handed->entryCount());
  for (long i = 0; i < order->entryCount(); ++i)
    EXPECT_EQ(order->at(i), handed->at(i));
  EXPECT_EQ(handed->at(3), handing->find(*handed->at(3)));
  handing.reset();
  EXPECT_EQ(10, handed->entryCount());
}

// Draining hands over every itemset in the walk's order, frees what the nodes hold on the heap (the
// sanitizer build checks) and leaves a tree that counts and takes insertions as a new one: with
// pieces in the blocks and pieces too large for them (wide leaves, a wide interior node), and
// end-here lists of several itemsets.
TEST(HashTreeTest, DrainHandsOverInWalkOrderAndEmptiesTheTree) {
  struct Case {
    long leafSize, fanout;
  };
  for (const Case c : {Case{1, 4}, Case{3, 64}, Case{5000, 4}, Case{2, 16384}}) {
    SCOPED_TRACE("leaf size " + std::to_string(c.leafSize) + ", fanout " + std::to_string(c.fanout));
    std::mt19937 random(20261214);
    VEKAHashTree tree(c.leafSize, c.fanout);
    const VEKAHashTree fresh(c.leafSize, c.fanout);
    for (long i = 0; i < 6000; ++i) {
      std::set<long> items;
      const long n = 1 + static_cast<long>(random() % 4);
      while (static_cast<long>(items.size()) < n)
        items.insert(static_cast<long>(random() % 40));
      tree.insert(newItemsetOf(std::vector<long>(items.begin(), items.end())));
    }
    std::vector<VEKAItemset*> walk, handed;
    tree.forEachStored([&](VEKAItemset* s) { walk.push_back(s); });
    tree.drain([&](VEKAItemset* s) { handed.push_back(s); });
    EXPECT_EQ(handed, walk);
    EXPECT_EQ(0, tree.size());
    EXPECT_EQ(fresh.memory, tree.memory);
    EXPECT_EQ(fresh.footprint, tree.footprint);
    // The tree owns them again and deletes them when it goes.
    for (VEKAItemset* s : handed)
      tree.insert(s);
    EXPECT_EQ(static_cast<long>(handed.size()), tree.size());
    expectConsistent(tree);
    for (VEKAItemset* s : handed) { // the same items, stored twice at times
      const VEKAItemset* found = tree.find(*s);
      ASSERT_TRUE(found != nullptr && found->equals(*s));
    }
  }
}

// Every find agrees with a set of the stored itemsets, over random levels of several lengths (some
// ending at interior nodes) whose items collide in their signature bits (items 64 apart), with
// probes that are stored, probes that differ from a stored itemset in one item of the same bits,
// and probes of other lengths; for leaf sizes and fanouts from the smallest to the kernel's.
TEST(HashTreeTest, FindsAgreeWithASetOverRandomLevels) {
  std::mt19937 random(20261214);
  for (long leafSize : {1L, 4L, 65L}) {
    for (long fanout : {1L, 8L, 128L}) {
      SCOPED_TRACE("leaf size " + std::to_string(leafSize) + ", fanout " + std::to_string(fanout));
      VEKAHashTree tree(leafSize, fanout);
      std::set<std::vector<long>> stored;
      for (int i = 0; i < 600; ++i) {
        const long length = 1 + static_cast<long>(random() % 5);
        std::vector<long> v = randomSortedSet(random, length, 200);
        if (stored.insert(v).second)
          tree.insert(newItemsetOf(v));
      }
      std::vector<std::vector<long>> probes(stored.begin(), stored.end());
      for (size_t i = 0, n = probes.size(); i < n; ++i) {
        std::vector<long> near = probes[i];
        const size_t at = random() % near.size();
        near[at] += near[at] + 64 <= 200 ? 64 : -64; // the same bits, another itemset (or a repeat)
        std::sort(near.begin(), near.end());
        if (std::adjacent_find(near.begin(), near.end()) == near.end() && near.front() >= 1)
          probes.push_back(near);
        probes.push_back(randomSortedSet(random, 1 + static_cast<long>(random() % 6), 200));
      }
      const auto expectFound = [&](const VEKAItemset* found, const std::vector<long>& want) {
        if (stored.count(want) == 0) {
          EXPECT_EQ(nullptr, found) << "an itemset not stored was found";
        } else if (found == nullptr) {
          ADD_FAILURE() << "a stored itemset was not found";
        } else {
          EXPECT_EQ(want, itemsOf(*found));
        }
      };
      for (const std::vector<long>& p : probes) {
        const long n = static_cast<long>(p.size());
        std::unique_ptr<VEKAItemset> probe(newItemsetOf(p));
        expectFound(tree.find(*probe), p);
        for (long skip = 0; skip < n; ++skip) {
          std::vector<long> without = p;
          without.erase(without.begin() + skip);
          if (!without.empty())
            expectFound(tree.findWithout(p.data(), n, skip), without);
        }
        if (n >= 2) {
          std::unique_ptr<VEKAItemset> rest(newItemsetOf(std::vector<long>(p.begin() + 1, p.end())));
          std::unique_ptr<VEKAItemset> head(newItemsetOf(std::vector<long>(p.begin(), p.end() - 1)));
          expectFound(tree.findWithFirst(p.front(), *rest), p);
          expectFound(tree.findWithLast(*head, p.back()), p);
        }
      }
    }
  }
}

namespace {

// The placement rules written out plainly: a leaf takes entries up to the leaf size, the next one
// turns it into an interior node of width max(64, fanout / 4^depth) whose children receive its
// entries again in their order, and an itemset exhausted at a node joins that node's end-here list.
struct ModelNode {
  bool leaf = true;
  long width = 0;
  std::vector<std::vector<long>> entries, endHere;
  std::vector<std::unique_ptr<ModelNode>> children;
};

void modelInsert(ModelNode& node, const std::vector<long>& v, long depth, long leafSize, long fanout) {
  if (depth == static_cast<long>(v.size())) {
    node.endHere.push_back(v);
    return;
  }
  if (node.leaf && static_cast<long>(node.entries.size()) < leafSize) {
    node.entries.push_back(v);
    return;
  }
  if (node.leaf) {
    const long quarter = 2 * depth < 62 ? fanout >> (2 * depth) : 0;
    node.leaf = false;
    node.width = std::max(quarter, 64L);
    node.children.resize(static_cast<size_t>(node.width));
    std::vector<std::vector<long>> moving;
    moving.swap(node.entries);
    for (const std::vector<long>& m : moving)
      modelInsert(node, m, depth, leafSize, fanout);
  }
  std::unique_ptr<ModelNode>& child = node.children[static_cast<size_t>(v[static_cast<size_t>(depth)] & (node.width - 1))];
  if (!child)
    child.reset(new ModelNode);
  modelInsert(*child, v, depth + 1, leafSize, fanout);
}

void modelWalk(const ModelNode& node, std::vector<std::vector<long>>& out) {
  out.insert(out.end(), node.endHere.begin(), node.endHere.end());
  out.insert(out.end(), node.entries.begin(), node.entries.end());
  for (const std::unique_ptr<ModelNode>& c : node.children)
    if (c)
      modelWalk(*c, out);
}

} // namespace

// Whatever the leaf size, fanout, lengths and sharing of paths, the tree walks its itemsets in the
// order the plain placement rules give, with the byte count of its shape, and finds every one; frequent
// itemsets made in one piece of a store behave as any other.
TEST(HashTreeTest, WalkOrderFollowsThePlacementRulesThroughSplits) {
  struct Case {
    long leafSize, fanout, minLength, maxLength, itemRange, itemsets;
    bool packed;
  };
  const Case cases[] = {{1, 1, 1, 3, 20, 300, false},    {2, 16, 2, 2, 200, 2000, true},
                        {5, 2048, 2, 4, 3000, 4000, true}, {7, 64, 1, 5, 70, 1500, false},
                        {3, 256, 3, 3, 130, 3000, true},   {40, 8, 2, 6, 50, 2500, false}};
  std::mt19937 random(19);
  for (const Case& c : cases) {
    VEKAHashTree tree(c.leafSize, c.fanout);
    ModelNode model;
    VEKAItemsetStoreHold store;
    std::set<std::vector<long>> seen;
    std::vector<VEKAItemset*> stored;
    while (static_cast<long>(stored.size()) < c.itemsets) {
      const long length = c.minLength + static_cast<long>(random() % static_cast<unsigned>(c.maxLength - c.minLength + 1));
      // Items drawn from a few multiples of 64 apart share their hashes below the root.
      std::vector<long> v = randomSortedSet(random, length, c.itemRange);
      if (!seen.insert(v).second)
        continue;
      VEKAItemset* s = c.packed ? VEKALargeItemset::packed(length, v.data(), 1, store.get()) : newItemsetOf(v);
      stored.push_back(s);
      tree.insert(s);
      modelInsert(model, v, 0, c.leafSize, tree.fanout());
    }
    std::vector<std::vector<long>> want, walked;
    modelWalk(model, want);
    tree.forEachStored([&](VEKAItemset* s) { walked.push_back(itemsOf(*s)); });
    EXPECT_EQ(want, walked) << "leaf size " << c.leafSize << ", fanout " << c.fanout;
    expectConsistent(tree);
    for (VEKAItemset* s : stored)
      ASSERT_EQ(s, tree.find(*s));
  }
}
