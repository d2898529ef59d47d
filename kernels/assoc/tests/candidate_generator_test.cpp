// The candidate generator: the three joins and their subset checks on small levels, and on random
// levels the complete candidate set, produced once, however many memory-limited batches it takes.
// The candidate arena: its candidates are what heap candidates of the same join are, frequent
// itemsets made from them keep their items once the arena is gone, and items that need more room
// move to the heap, and its blocks grow as the storage needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "kernels/assoc/candidate_arena.h"
#include "kernels/assoc/candidate_generator.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

using Items = std::vector<long>;

std::unique_ptr<VEKAHashTree> treeOf(const std::vector<Items>& itemsets) {
  std::unique_ptr<VEKAHashTree> tree(new VEKAHashTree(3, 4));
  for (const Items& items : itemsets)
    tree->insert(new VEKAItemset(static_cast<long>(items.size()), items.data(), 0));
  return tree;
}

std::unique_ptr<VEKAItemBitmap> maskOf(const Items& items, long n = 64) {
  std::unique_ptr<VEKAItemBitmap> mask(new VEKAItemBitmap(n));
  for (long x : items)
    mask->set(x);
  return mask;
}

// Every candidate in the order handed out (base items followed by the item, sorted).
std::vector<Items> drain(VEKACandidateGenerator& generator, VEKAStatusReporter& reporter) {
  std::vector<Items> out;
  const VEKAItemset* base = nullptr;
  long item = 0;
  while (generator.next(base, item, reporter)) {
    Items c = itemsOf(*base);
    c.push_back(item);
    std::sort(c.begin(), c.end());
    out.push_back(c);
  }
  return out;
}

struct GeneratorCase {
  const char* name;
  std::vector<Items> level;
  Items mask; // empty: no item mask
  std::vector<Items> expected;
  long pruned;
};

void PrintTo(const GeneratorCase& c, std::ostream* os) { *os << c.name; }

class CandidateGeneratorTest : public ::testing::TestWithParam<GeneratorCase> {};

// With a mask the candidates are filled into the tree the generator checks for duplicates.
TEST_P(CandidateGeneratorTest, HandsOutTheJoinedCandidatesWithTheirSubsetsPresent) {
  const GeneratorCase& c = GetParam();
  auto level = treeOf(c.level);
  auto mask = maskOf(c.mask);
  VEKAPassHitStatistics statistics(1);
  VEKAStatusReporter reporter;
  VEKAHashTree filled(3, 4);
  VEKACandidateGenerator generator(*level, *level, statistics, reporter,
                                   c.mask.empty() ? nullptr : mask.get(), &filled);
  EXPECT_FALSE(vekAFillCandidates(generator, filled, 1L << 30, reporter));
  std::vector<Items> got;
  VEKAHashTreeIterator it(filled);
  while (const VEKAItemset* s = it.next())
    got.push_back(itemsOf(*s));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(statistics.prunedCount[0], c.pruned);
}

INSTANTIATE_TEST_SUITE_P(
    Joins, CandidateGeneratorTest,
    ::testing::Values(
        // {1,2,4} and {1,3,4} lack {2,4} and {3,4}.
        GeneratorCase{"plain", {{1, 2}, {1, 3}, {1, 4}, {2, 3}}, {}, {{1, 2, 3}}, 2},
        GeneratorCase{"plainTriples",
                      {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}, {1, 2, 5}},
                      {},
                      {{1, 2, 3, 4}},
                      2},
        // {2,3} holds no selected item and is not required.
        GeneratorCase{"maskedPrefixJoin", {{1, 2}, {1, 3}}, {1}, {{1, 2, 3}}, 0},
        // (1,2) and (2,3) chain into (1,2,3); (1,3) is required only when it holds a selected item.
        GeneratorCase{"chainJoin", {{1, 2}, {2, 3}}, {2}, {{1, 2, 3}}, 0},
        GeneratorCase{"chainJoinPruned", {{1, 2}, {2, 3}}, {2, 3}, {}, 1},
        // (1,3) and (2,3) differ in their first item only: the suffix join finds (1,2,3).
        GeneratorCase{"suffixJoin", {{1, 3}, {2, 3}}, {3}, {{1, 2, 3}}, 0},
        // All three joins find {1,2,3}; it is handed out once and never counted as pruned.
        GeneratorCase{"duplicatesSkipped", {{1, 2}, {1, 3}, {2, 3}}, {1, 2, 3}, {{1, 2, 3}}, 0},
        // Triples with a selected item 4 in the middle: the suffix join of (1,4,5) and (2,4,5).
        GeneratorCase{"suffixJoinTriples",
                      {{1, 4, 5}, {2, 4, 5}, {1, 2, 4}},
                      {4},
                      {{1, 2, 4, 5}},
                      0}),
    [](const ::testing::TestParamInfo<GeneratorCase>& info) { return std::string(info.param.name); });

TEST(CandidateGenerator, SpanAndBaseFollowThePhases) {
  auto level = treeOf({{1, 2}, {2, 3}});
  auto mask = maskOf({2});
  VEKAPassHitStatistics statistics(1);
  VEKAStatusReporter reporter;
  reporter.lastProgress = 0.7;
  VEKACandidateGenerator masked(*level, *level, statistics, reporter, mask.get(), nullptr);
  EXPECT_DOUBLE_EQ(reporter.lastProgress, 0.0);
  EXPECT_DOUBLE_EQ(reporter.span, 0.3333);
  drain(masked, reporter);
  EXPECT_DOUBLE_EQ(reporter.base, 2 * 0.3333);

  VEKACandidateGenerator plain(*level, *level, statistics, reporter);
  EXPECT_DOUBLE_EQ(reporter.span, 1.0);
  VEKAHashTree none(3, 4);
  VEKACandidateGenerator empty(none, none, statistics, reporter, mask.get(), &none);
  EXPECT_TRUE(drain(empty, reporter).empty());
  EXPECT_EQ(plain.memorySize(), 68 + (32 + 4 * 2) + (32 + 4 * 2));
}

// All (k+1)-itemsets over items 1..n whose k-subsets are all in the level, or, with a mask, that
// hold a selected item and whose subsets with a selected item are all in the level.
std::set<Items> reference(const std::set<Items>& level, long k, long n, const std::set<long>& mask) {
  std::set<Items> out;
  auto selected = [&](const Items& s) {
    return mask.empty() || std::any_of(s.begin(), s.end(), [&](long x) { return mask.count(x) > 0; });
  };
  for (unsigned long bits = 0; bits < (1ul << n); ++bits) {
    Items c;
    for (long i = 0; i < n; ++i)
      if (bits >> i & 1)
        c.push_back(i + 1);
    if (static_cast<long>(c.size()) != k + 1 || !selected(c))
      continue;
    bool ok = true;
    for (size_t skip = 0; skip < c.size() && ok; ++skip) {
      Items s;
      for (size_t i = 0; i < c.size(); ++i)
        if (i != skip)
          s.push_back(c[i]);
      ok = !selected(s) || level.count(s) > 0;
    }
    if (ok)
      out.insert(c);
  }
  return out;
}

// Random levels, batches forced by a budget that holds a handful of candidates: every candidate
// comes exactly once (with a mask: once per batch; a later batch may repeat an earlier one).
TEST(CandidateGenerator, BatchesTogetherHandOutTheCompleteCandidateSet) {
  std::mt19937 random(7);
  const long n = 11;
  for (int round = 0; round < 40; ++round) {
    const long k = 2 + round % 3;
    const bool masked = round % 2 == 1;
    std::set<long> mask;
    if (masked)
      mask = {1 + static_cast<long>(random() % n), 1 + static_cast<long>(random() % n)};
    std::set<Items> level;
    for (unsigned long bits = 0; bits < (1ul << n); ++bits) {
      Items s;
      for (long i = 0; i < n; ++i)
        if (bits >> i & 1)
          s.push_back(i + 1);
      const bool hasSelected =
          std::any_of(s.begin(), s.end(), [&](long x) { return mask.count(x) > 0; });
      if (static_cast<long>(s.size()) == k && (!masked || hasSelected) && random() % 100 < 45)
        level.insert(s);
    }
    if (level.empty())
      continue;
    auto tree = treeOf(std::vector<Items>(level.begin(), level.end()));
    Items maskItems(mask.begin(), mask.end());
    auto bitmap = maskOf(maskItems);
    VEKAPassHitStatistics statistics(1);
    VEKAStatusReporter reporter;
    // Every other pair of rounds makes its candidates in an arena, released after each batch.
    VEKACandidateArena arena;
    const bool inArena = round % 4 >= 2;
    VEKAHashTree batch(4, 8);
    // Half the plain rounds join base by base, resumed across the batches.
    VEKACandidateGenerator generator(*tree, *tree, statistics, reporter, masked ? bitmap.get() : nullptr, &batch, 0,
                                     round % 8 < 4 ? n + 1 : 0);
    std::multiset<Items> all;
    bool full = true;
    long batches = 0;
    while (full) {
      full = vekAFillCandidates(generator, batch, batch.memory + 8192 + 200, reporter, inArena ? &arena : nullptr);
      std::set<Items> inBatch;
      VEKAHashTreeIterator it(batch);
      while (const VEKAItemset* s = it.next()) {
        EXPECT_TRUE(inBatch.insert(itemsOf(*s)).second) << "duplicate within a batch";
        all.insert(itemsOf(*s));
      }
      batch.reset();
      arena.release();
      ++batches;
    }
    const std::set<Items> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct, reference(level, k, n, mask)) << "round " << round;
    if (!masked) {
      EXPECT_EQ(all.size(), distinct.size()) << "round " << round;
    }
    if (distinct.size() > 10) {
      EXPECT_GT(batches, 1) << "round " << round;
    }
  }
}

TEST(CandidateArena, CandidatesAreThoseOfTheHeap) {
  VEKACandidateArena arena;
  // Prefixes from one item to more than an arena block holds, each joined with one item.
  for (const long n : {1L, 2L, 5L, 200000L}) {
    Items items(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i)
      items[static_cast<size_t>(i)] = 3 * i + 1;
    VEKAItemset prefix(n, items.data(), 17);
    prefix.lastCountedId = 9;
    std::unique_ptr<VEKAItemset> heap(new VEKAItemset(prefix, 2));
    std::unique_ptr<VEKAItemset> made(arena.newCandidate(prefix, 2));
    EXPECT_EQ(itemsOf(*made), itemsOf(*heap)) << n;
    EXPECT_EQ(made->memorySize(), heap->memorySize()) << n;
    EXPECT_EQ(made->supportCount, 0);
    EXPECT_EQ(made->lastCountedId, 0);
    EXPECT_EQ(made->item(n + 1), 0) << "reads beyond the items give the default";
  }
  EXPECT_GE(arena.blockCount(), 2);
  arena.release();
  EXPECT_EQ(arena.blockCount(), 0);
}

TEST(CandidateArena, FrequentItemsetsKeepTheirItemsAfterTheArena) {
  auto arena = std::make_unique<VEKACandidateArena>();
  const long pair[] = {4, 8};
  VEKAItemset prefix(2, pair, 0);
  std::unique_ptr<VEKALargeItemset> frequent;
  {
    VEKAHashTree tree(2, 4);
    for (long item = 9; item < 40; ++item) {
      VEKAItemset* candidate = arena->newCandidate(prefix, item);
      candidate->supportCount = item;
      tree.insert(candidate);
    }
    VEKAItemset* kept = tree.find(VEKAItemset(prefix, 20));
    ASSERT_NE(kept, nullptr);
    short status = 0;
    tree.remove(status, kept);
    ASSERT_EQ(status, 0);
    frequent.reset(new VEKALargeItemset(*kept, VEKATakeItems()));
    EXPECT_NE(kept->itemData(), frequent->itemData()) << "the arena's items are copied, not taken";
    delete kept;
  } // the tree deletes the other candidates
  arena.reset();
  EXPECT_EQ(itemsOf(*frequent), (Items{4, 8, 20}));
  EXPECT_EQ(frequent->supportCount, 20);
}

TEST(CandidateArena, ItemsThatNeedMoreRoomMoveToTheHeap) {
  VEKACandidateArena arena;
  const long one[] = {5};
  VEKAItemset prefix(1, one, 0);
  std::unique_ptr<VEKAItemset> candidate(arena.newCandidate(prefix, 7));
  candidate->reserve(6);
  for (long item = 8; item < 12; ++item)
    candidate->addItem(item);
  EXPECT_EQ(itemsOf(*candidate), (Items{5, 7, 8, 9, 10, 11}));
  // Now on the heap, the items may be taken over; the candidate itself stays the arena's.
  VEKALargeItemset taken(*candidate, VEKATakeItems());
  candidate.reset();
  arena.release();
  EXPECT_EQ(itemsOf(taken), (Items{5, 7, 8, 9, 10, 11}));
}

// Storage that no budget counts grows in few blocks: huge pages after a small first block, or one
// block made to the size expected.
TEST(CandidateArena, BlocksGrowAsTheirGrowthSays) {
  using Growth = VEKACandidateArena::Growth;
  struct Case {
    Growth growth;
    size_t expected;
    size_t pieces;
    long blocks;
  };
  constexpr size_t kPiece = 96;
  const Case cases[] = {
      {Growth::Doubling, 0, 20000, 10},             // 4K, 4K, 8K, ... 1M, then 2M
      {Growth::HugePagesSoon, 0, 100, 1},           // what a small level takes: the first 64K
      {Growth::HugePagesSoon, 0, 20000, 2},         // 64K, then 2M
      {Growth::HugePagesSoon, 0, 60000, 4},         // 64K, 2M, 2M, 4M
      {Growth::HugePagesSoon, 60000 * kPiece, 60000, 1},
      {Growth::HugePagesSoon, 100 * kPiece, 101, 2}, // more than expected goes on in the next block
  };
  for (const Case& c : cases) {
    VEKACandidateArena arena(c.growth);
    arena.expect(c.expected);
    for (size_t i = 0; i < c.pieces; ++i)
      static_cast<unsigned char*>(arena.allocateBytes(kPiece))[kPiece - 1] = 1;
    EXPECT_EQ(arena.blockCount(), c.blocks) << c.pieces << " pieces, " << c.expected << " expected";
    EXPECT_EQ(arena.bytesHeld() >= static_cast<long>(c.pieces * kPiece), true);
  }
}

} // namespace

// A sparse level: pairs over many items give candidates that mostly sit alone in leaves of their
// own, where the nodes and slot arrays take far more than the byte figure's 44-byte nodes and 4-byte
// slots. A batch ends when what it really takes (the tree's footprint and the arena's blocks or the
// heap candidates) fills the free bytes, however little the figure says; the batches together still
// hand out every candidate once.
TEST(CandidateGenerator, SparseBatchesFitTheirBytesInFact) {
  std::mt19937 random(11);
  std::set<Items> pairs;
  while (pairs.size() < 8000) {
    const long a = 1 + static_cast<long>(random() % 300);
    const long b = 1 + static_cast<long>(random() % 300);
    if (a != b)
      pairs.insert({std::min(a, b), std::max(a, b)});
  }
  const auto level = treeOf(std::vector<Items>(pairs.begin(), pairs.end()));
  const std::set<Items> expected = [&] {
    VEKAPassHitStatistics statistics(1);
    VEKAStatusReporter reporter;
    VEKACandidateGenerator generator(*level, *level, statistics, reporter);
    const std::vector<Items> all = drain(generator, reporter);
    return std::set<Items>(all.begin(), all.end());
  }();
  ASSERT_GT(expected.size(), 3000u);
  const long freeBytes = 400000;
  for (const bool inArena : {true, false}) {
    VEKAPassHitStatistics statistics(1);
    VEKAStatusReporter reporter;
    VEKACandidateArena arena;
    VEKAHashTree batch(6, 2048);
    VEKACandidateGenerator generator(*level, *level, statistics, reporter);
    std::set<Items> got;
    long batches = 0;
    for (bool full = true; full; ++batches) {
      long heapCandidates = 0;
      full = vekAFillCandidates(generator, batch, freeBytes, reporter, inArena ? &arena : nullptr);
      batch.forEachStored([&](VEKAItemset* c) {
        EXPECT_TRUE(got.insert(itemsOf(*c)).second) << "handed out twice";
        heapCandidates += VEKAHashTree::heapBytes(sizeof(VEKAItemset)) + VEKAHashTree::heapBytes(sizeof(VEKArray<long>)) +
                          VEKAHashTree::heapBytes(sizeof(long) * c->items->capacity);
      });
      const long real = batch.footprint + (inArena ? arena.bytesHeld() : heapCandidates);
      // The last insertion may overshoot by what it made: a candidate, a leaf and a child array.
      EXPECT_LE(real, freeBytes + 16384 + 512) << "batch " << batches;
      if (full) {
        EXPECT_GT(real, freeBytes - 8192 - 16384) << "batch " << batches << " ended early";
        EXPECT_LT(batch.memory, freeBytes / 2) << "the byte figure alone would not have ended it";
      }
      if (inArena)
        batch.disown(); // the arena's candidates go with its blocks
      batch.reset();
      arena.release();
    }
    EXPECT_GT(batches, 2) << inArena;
    EXPECT_EQ(expected, got) << inArena;
  }
}

// The subset checks answer alike from the index of the level, from the tree and base by base: the
// same random levels once with small items (indexed), once with every item moved beyond 32 bits
// (which no index takes, so the tree is searched) and once with the item table's size given (each
// base's candidates found at once from the level's runs) hand out the same candidates in the same
// order and prune as many, for lengths 2 to 5. (A mask reads items as they are, so moved items would change what it
// selects: the masked joins face the index in the tests above.)
TEST(CandidateGenerator, IndexedAndTreeSubsetChecksAgree) {
  std::mt19937 random(20261214);
  const long shift = 1L << 33;
  for (int round = 0; round < 24; ++round) {
    const long k = 2 + round % 4;
    const long range = 9 + round % 5;
    std::set<Items> level;
    for (int i = 0; i < 400; ++i) {
      std::set<long> s;
      while (static_cast<long>(s.size()) < k)
        s.insert(1 + static_cast<long>(random() % range));
      level.insert(Items(s.begin(), s.end()));
    }
    std::vector<Items> small(level.begin(), level.end());
    std::vector<Items> large = small;
    for (Items& s : large)
      for (long& x : s)
        x += shift;
    std::vector<Items> got[3];
    long pruned[3] = {0, 0, 0};
    for (int way = 0; way < 3; ++way) {
      const bool wide = way == 1;
      auto tree = treeOf(wide ? large : small);
      VEKAPassHitStatistics statistics(1);
      VEKAStatusReporter reporter;
      VEKACandidateGenerator generator(*tree, *tree, statistics, reporter, nullptr, nullptr, 0,
                                       way == 2 ? range + 1 : 0);
      got[way] = drain(generator, reporter);
      pruned[way] = statistics.prunedCount[0];
      if (wide)
        for (Items& s : got[way])
          for (long& x : s)
            x -= shift;
    }
    EXPECT_FALSE(got[0].empty()) << "round " << round;
    EXPECT_EQ(got[0], got[1]) << "round " << round;
    EXPECT_EQ(pruned[0], pruned[1]) << "round " << round;
    EXPECT_EQ(got[0], got[2]) << "round " << round;
    EXPECT_EQ(pruned[0], pruned[2]) << "round " << round;
  }
}
