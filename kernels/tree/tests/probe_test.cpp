// Record-routing probes: sizes and slot layout of both kinds, refusals at their limits, the memory
// estimates and the choice between them, and a routing run in which every kind must give the same
// children as a plain set of the marked ids.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "kernels/tree/probe.h"

namespace {

TEST(BitProbe, SizesAndRange) {
  struct Case {
    int32_t N, bytes, count;
  };
  const Case cases[] = {{20, 3, 24}, {8, 2, 16}, {7, 1, 8}, {1, 1, 8}, {0, 0, 0}, {-5, 0, 0}};
  for (const Case& c : cases) {
    BitProbe p(c.N);
    EXPECT_EQ(p.byteCount(), c.bytes) << c.N;
    EXPECT_EQ(p.getCount(), c.count) << c.N;
    EXPECT_STREQ(p.name(), "BitProbe");
  }
  BitProbe p(20);
  EXPECT_EQ(p.test(20), -1);
  EXPECT_EQ(p.test(-1), -1);
  EXPECT_FALSE(p.insert(20, true)); // the bits past N in the last byte are not ids
  EXPECT_FALSE(p.insert(-1, true));
  EXPECT_EQ(p.test(19), 0);
  EXPECT_TRUE(p.insert(19, true));
  EXPECT_EQ(p.test(19), 1);
  EXPECT_EQ(p.test(18), 0);
  EXPECT_TRUE(p.insert(19, false));
  EXPECT_EQ(p.test(19), 0);
  p.insert(3, true);
  p.clear();
  EXPECT_EQ(p.test(3), 0);
  BitProbe none(0);
  EXPECT_FALSE(none.insert(0, true));
  EXPECT_EQ(none.test(0), -1);
  none.clear();
}

TEST(HashProbe, TableSizesAndSlotLayout) {
  struct Case {
    int32_t n, tableSize;
  };
  const Case cases[] = {{1, 2}, {3, 4}, {4, 8}, {5, 8}, {1666, 2048}, {0, 0}, {-3, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(HashProbe(c.n).getTableSize(), c.tableSize) << c.n;

  HashProbe p(3);
  EXPECT_TRUE(p.insert(3, true)); // 4 AND 3 = slot 0
  EXPECT_TRUE(p.insert(7, true)); // 8 AND 3 = slot 0 too: the next free slot
  EXPECT_EQ(p.slot(0), 4);
  EXPECT_EQ(p.slot(1), 8);
  EXPECT_EQ(p.test(7), 1);
  EXPECT_EQ(p.test(11), 0); // starts at slot 0, passes 4 and 8, stops at the empty slot 2
  EXPECT_TRUE(p.insert(5, false)); // a false flag stores nothing
  EXPECT_EQ(p.getCount(), 2);
  EXPECT_TRUE(p.insert(2, true)); // slot 3, then the probe is full
  EXPECT_FALSE(p.insert(0, true));
  EXPECT_EQ(p.getCount(), 3);
  EXPECT_FALSE(p.insert(-1, true));
  EXPECT_EQ(p.test(-1), 0);
  EXPECT_EQ(p.test(INT32_MAX), 0);
  p.clear();
  EXPECT_EQ(p.getCount(), 0);
  EXPECT_EQ(p.test(3), 0);
  EXPECT_TRUE(p.insert(3, true));
}

// A probe that wraps: ids whose start slot is the last one continue at slot 0, and a full table
// (every slot taken) still answers a test of a missing id.
TEST(HashProbe, WrapsAroundAndEndsOnAFullTable) {
  HashProbe p(1); // 2 slots, room for 1 id
  EXPECT_TRUE(p.insert(0, true)); // 1 AND 1: slot 1
  EXPECT_EQ(p.slot(1), 1);
  IndexProbe q(3); // 4 slots, room for 3 ids
  EXPECT_STREQ(q.name(), "IndexProbe");
  EXPECT_TRUE(q.insert(2, true));  // slot 3
  EXPECT_TRUE(q.insert(6, true));  // slot 3 taken: wraps to slot 0
  EXPECT_EQ(q.slot(0), 7);
  EXPECT_TRUE(q.insert(2, true));  // twice: two slots
  EXPECT_EQ(q.slot(1), 3);
  EXPECT_EQ(q.test(6), 1);
  EXPECT_EQ(q.test(10), 0);
}

TEST(HashProbe, WithoutTable) {
  std::unique_ptr<Probe> p(makeProbe(1000, 0));
  EXPECT_STREQ(p->name(), "HashProbe");
  EXPECT_EQ(static_cast<HashProbe*>(p.get())->getTableSize(), 0);
  EXPECT_FALSE(p->insert(4, true));
  EXPECT_TRUE(p->insert(4, false));
  EXPECT_EQ(p->test(4), 0);
  p->clear();
}

TEST(MakeProbe, ChoosesTheSmallerByMemory) {
  EXPECT_EQ(bitProbeMemory(1000000), 125021);
  EXPECT_EQ(hashProbeMemory(1666), 8212);
  EXPECT_EQ(bitProbeMemory(0), 0);
  EXPECT_EQ(hashProbeMemory(0), 0);
  EXPECT_EQ(hashProbeMemory(1), 28);
  EXPECT_EQ(hashProbeMemory(int64_t(1) << 31), 20 + (int64_t(4) << 32));
  struct Case {
    int32_t N, a;
    const char* kind;
    int32_t capacity;
  };
  const Case cases[] = {
      {1000000, 1000, "HashProbe", 1666},
      {1000000, 40000, "BitProbe", 1000000}, // 66,666 ids need 131,072 slots: 524,308 bytes
      {1000, 9, "HashProbe", 15},            // 16 slots: 84 bytes against 146
      {1000, 10, "BitProbe", 1000},          // 16 ids need 32 slots: 148 bytes against 146
      {0, 0, "BitProbe", 0},                 // nothing is smaller than nothing
      {1000, INT32_MAX, "BitProbe", 1000},   // the room for the ids is held in range
  };
  for (const Case& c : cases) {
    std::unique_ptr<Probe> p(makeProbe(c.N, c.a));
    EXPECT_STREQ(p->name(), c.kind) << c.N << " " << c.a;
    EXPECT_EQ(p->getCapacity(), c.capacity) << c.N << " " << c.a;
  }
  std::unique_ptr<Probe> chosen(makeProbe(1000000, 1000));
  ASSERT_STREQ(chosen->name(), "HashProbe");
  EXPECT_EQ(static_cast<HashProbe*>(chosen.get())->getTableSize(), 2048);
}

// A split routed through each kind: ids of one side inserted with a true flag, the other side with a
// false flag, then every record asked for its child, as a plain set of the marked ids answers.
TEST(ProbeRouting, EveryKindRoutesLikeASet) {
  std::mt19937 random(11);
  const int32_t records = 20000;
  for (int32_t marked : {0, 1, 150, 9000}) {
    std::set<int32_t> side;
    while (int32_t(side.size()) < marked)
      side.insert(int32_t(random() % records));
    std::unique_ptr<Probe> probes[] = {std::make_unique<BitProbe>(records), std::make_unique<HashProbe>(marked),
                                       std::make_unique<IndexProbe>(marked),
                                       std::unique_ptr<Probe>(makeProbe(records, marked))};
    for (auto& p : probes) {
      for (int32_t id = 0; id < records; ++id)
        ASSERT_TRUE(p->insert(id, side.count(id) > 0)) << p->name() << " " << id;
      for (int32_t id = records - 1; id >= 0; --id)
        ASSERT_EQ(p->test(id), side.count(id) ? 1 : 0) << p->name() << " " << marked << " " << id;
    }
  }
}

} // namespace
