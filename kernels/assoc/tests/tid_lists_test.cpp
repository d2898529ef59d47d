// The buffer of a level's tid lists: the ordinals survive its growth, clear keeps its block, and
// its capacity (which the lists' bytes count) steps as a vector's would.
#include "kernels/assoc/tid_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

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

// Small blocks and large ones (a megabyte and more), grown by little and by much, shrunk and
// grown again: the capacity of a vector given the same resizes, and the ordinals held kept.
TEST(TidBufferTest, GrowsAsAVectorKeepingTheOrdinals) {
  VEKATidBuffer buffer;
  std::vector<uint32_t> vector;
  for (const size_t n : {size_t{1000}, size_t{1001}, size_t{400}, size_t{3000}, size_t{300000}, size_t{10},
                         size_t{700000}, size_t{2000000}}) {
    const size_t before = std::min(buffer.size(), n);
    buffer.resize(n);
    vector.resize(n);
    ASSERT_EQ(buffer.size(), n);
    EXPECT_EQ(buffer.capacity(), vector.capacity()) << n;
    ASSERT_TRUE(holdsOrdinals(buffer, before)) << n;
    fillOrdinals(buffer, before, n);
  }
  EXPECT_TRUE(holdsOrdinals(buffer, buffer.size()));
}

TEST(TidBufferTest, ClearKeepsTheBlockAndReleaseFreesIt) {
  VEKATidBuffer buffer;
  buffer.resize(5000);
  fillOrdinals(buffer, 0, 5000);
  const uint32_t* block = buffer.data();
  const size_t capacity = buffer.capacity();
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.data(), block);
  EXPECT_EQ(buffer.capacity(), capacity);
  buffer.resize(5000);
  EXPECT_TRUE(holdsOrdinals(buffer, 5000));
  // Moved on whole.
  VEKATidBuffer moved(std::move(buffer));
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_EQ(moved.data(), block);
  EXPECT_TRUE(holdsOrdinals(moved, 5000));
  moved.release();
  EXPECT_EQ(moved.capacity(), 0u);
  EXPECT_EQ(moved.data(), nullptr);
}

TEST(TidBufferTest, EqualOnTheOrdinalsAlone) {
  VEKATidBuffer a;
  VEKATidBuffer b;
  EXPECT_TRUE(a == b);
  a.resize(300);
  fillOrdinals(a, 0, 3);
  a.resize(3);
  b.resize(3);
  fillOrdinals(b, 0, 3);
  EXPECT_TRUE(a == b);
  b[2] = 0;
  EXPECT_FALSE(a == b);
  b.resize(2);
  EXPECT_FALSE(a == b);
}

} // namespace
