// The buffer of a level's tid lists: the ordinals survive its growth past the address space first
// reserved, clear keeps the pages for the lists of a later level, and a projected level writes its
// lists into a buffer handed to it, growing it when the lists outgrow it.
#include "kernels/assoc/tid_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/itemset.h"
#include "kernels/assoc/projected_level.h"

namespace {

void fillOrdinals(VEKATidBuffer& buffer, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    buffer[i] = static_cast<uint32_t>(i * 7 + 1);
}

bool holdsOrdinals(const VEKATidBuffer& buffer, size_t to) {
  for (size_t i = 0; i < to; ++i)
    if (buffer[i] != static_cast<uint32_t>(i * 7 + 1))
      return false;
  return true;
}

TEST(TidBufferTest, GrowingPastTheReservationKeepsTheOrdinals) {
  // A reservation of one large page: a few million ordinals take the mapping past it twice.
  VEKATidBuffer buffer(4096);
  buffer.resize(1000);
  fillOrdinals(buffer, 0, 1000);
  const size_t first = buffer.capacity();
  ASSERT_GE(first, 1000u);
  for (const size_t n : {first + 1, 3 * first + 5}) {
    const size_t before = buffer.size();
    buffer.resize(n);
    ASSERT_GE(buffer.capacity(), n);
    ASSERT_TRUE(holdsOrdinals(buffer, before)) << n;
    fillOrdinals(buffer, before, n);
  }
  EXPECT_TRUE(holdsOrdinals(buffer, buffer.size()));
  // Shrinking and growing again within the mapping keeps what lies below.
  buffer.resize(10);
  buffer.resize(first);
  EXPECT_TRUE(holdsOrdinals(buffer, first));
}

TEST(TidBufferTest, ClearKeepsThePagesAndReleaseDropsThem) {
  VEKATidBuffer buffer(1 << 20);
  buffer.resize(5000);
  fillOrdinals(buffer, 0, 5000);
  const uint32_t* block = buffer.data();
  const size_t capacity = buffer.capacity();
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.data(), block);
  EXPECT_EQ(buffer.capacity(), capacity);
  EXPECT_EQ(buffer.touchedBytes(), 5000 * sizeof(uint32_t));
  // Moved on whole, pages and all.
  VEKATidBuffer moved(std::move(buffer));
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_EQ(moved.data(), block);
  EXPECT_EQ(moved.touchedBytes(), 5000 * sizeof(uint32_t));
  moved.release();
  EXPECT_EQ(moved.capacity(), 0u);
  EXPECT_EQ(moved.data(), nullptr);
  EXPECT_EQ(moved.touchedBytes(), 0u);
}

TEST(TidBufferTest, EqualOnTheOrdinalsAlone) {
  VEKATidBuffer a(1 << 20);
  VEKATidBuffer b;
  EXPECT_TRUE(a == b);
  a.resize(3);
  fillOrdinals(a, 0, 3);
  b.resize(3);
  fillOrdinals(b, 0, 3);
  EXPECT_TRUE(a == b);
  b[2] = 0;
  EXPECT_FALSE(a == b);
  b.resize(2);
  EXPECT_FALSE(a == b);
}

// A level of the pairs of three items, all of whose transactions hold the triple: its one list
// takes every ordinal.
struct TripleLevel {
  VEKAHashTree level{4, 8};
  TripleLevel() {
    for (const std::vector<long>& s : std::vector<std::vector<long>>{{1, 2}, {1, 3}, {2, 3}})
      level.insert(new VEKAItemset(2, s.data(), 0));
  }
  VEKATidLists count(long transactions, VEKATidBuffer* reused) {
    VEKAProjectedLevel projected(level, 8);
    projected.plan();
    projected.startStore(0, 4 * transactions + 16);
    VEKATransaction t(8);
    for (long i = 0; i < transactions; ++i) {
      t.clearItems();
      for (const long x : {1L, 2L, 3L, 5L})
        t.addItem(x);
      projected.keep(t);
    }
    projected.makeTidLists(1L << 40);
    if (reused != nullptr)
      projected.reuseTidBuffer(std::move(*reused));
    projected.count(1);
    EXPECT_TRUE(projected.madeTidLists());
    return projected.takeTidLists();
  }
};

TEST(TidBufferTest, LevelWritesItsListsIntoTheBufferHandedToIt) {
  TripleLevel triples;
  const auto everyOrdinal = [](const VEKATidLists& lists, long n) {
    if (lists.size() != 1 || lists.tids.size() != static_cast<size_t>(n))
      return false;
    for (long i = 0; i < n; ++i)
      if (lists.tids[static_cast<size_t>(i)] != static_cast<uint32_t>(i))
        return false;
    return true;
  };
  // Within the buffer: the lists take its block, the old ordinals overwritten.
  VEKATidBuffer reused(1 << 20);
  reused.resize(100);
  fillOrdinals(reused, 0, 100);
  const uint32_t* block = reused.data();
  VEKATidLists within = triples.count(60, &reused);
  EXPECT_TRUE(everyOrdinal(within, 60));
  EXPECT_EQ(within.tids.data(), block);
  // Past the buffer's mapping (one large page): it grows and the lists are whole.
  VEKATidBuffer small(4096);
  small.resize(1);
  const long many = static_cast<long>(small.capacity()) + 1000;
  VEKATidLists past = triples.count(many, &small);
  EXPECT_TRUE(everyOrdinal(past, many));
  EXPECT_GE(past.tids.capacity(), static_cast<size_t>(many));
}

} // namespace
