// Large blocks: fresh blocks read as zero and are aligned to the large page, growth keeps the
// contents whether the mapping is extended where it is or moved, and a failure goes through the
// new-handler as operator new's does.
#include "common/large_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool allZero(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0)
      return false;
  }
  return true;
}

// Fills the block with a pattern that tells every position apart.
void writePattern(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    p[i] = static_cast<unsigned char>(i * 131 + i / 4099);
}

bool holdsPattern(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != static_cast<unsigned char>(i * 131 + i / 4099))
      return false;
  }
  return true;
}

TEST(LargeBlock, FreshBlocksAreZeroAndAligned) {
  for (size_t bytes : {kVEKLeastLarge, kVEKLargePage, kVEKLargePage + 1, 5 * kVEKLargePage - 8}) {
    auto* block = static_cast<unsigned char*>(vekLargeBlock(bytes));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kVEKLargePage, 0u) << bytes;
    EXPECT_TRUE(allZero(block, bytes)) << bytes;
    writePattern(block, bytes);
    vekFreeLargeBlock(block, bytes);
  }
}

// Growth in place and growth that must move (a mapping of the test's own is put right behind the
// block, so it cannot be extended where it is): the contents stay, the new part is zero.
TEST(LargeBlock, GrowthKeepsTheContentsWhereverTheBlockGoes) {
  for (bool blocked : {false, true}) {
    const size_t first = kVEKLeastLarge + 12345;
    auto* block = static_cast<unsigned char*>(vekLargeBlock(first));
    writePattern(block, first);
    void* fence = nullptr;
    if (blocked) {
      fence = mmap(block + kVEKLargePage, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (fence == MAP_FAILED)
        fence = nullptr; // something of the process's is there already: the growth moves anyway
    }
    const size_t second = 3 * kVEKLargePage + 77;
    auto* grown = static_cast<unsigned char*>(vekGrowLargeBlock(block, first, second));
    if (fence) {
      EXPECT_NE(grown, block) << "a block that cannot be extended moves";
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % kVEKLargePage, 0u) << blocked;
    EXPECT_TRUE(holdsPattern(grown, first)) << blocked;
    EXPECT_TRUE(allZero(grown + first, second - first)) << blocked;
    EXPECT_EQ(vekGrowLargeBlock(grown, second, second - 50), grown) << "no growth within the same pages";
    vekFreeLargeBlock(grown, second);
    if (fence)
      munmap(fence, 4096);
  }
}

int handlerCalls = 0;
void throwingHandler() {
  ++handlerCalls;
  throw std::bad_alloc();
}

// A request the address space cannot hold fails; the new-handler is asked first, as by operator new.
TEST(LargeBlock, AFailureGoesThroughTheNewHandler) {
  const size_t impossible = SIZE_MAX / 4;
  std::new_handler saved = std::set_new_handler(nullptr);
  EXPECT_THROW(vekLargeBlock(impossible), std::bad_alloc);
  EXPECT_THROW(vekLargeBlock(SIZE_MAX - 1), std::bad_alloc);

  std::set_new_handler(&throwingHandler);
  handlerCalls = 0;
  EXPECT_THROW(vekLargeBlock(impossible), std::bad_alloc);
  EXPECT_EQ(handlerCalls, 1);
  void* block = vekLargeBlock(kVEKLeastLarge);
  static_cast<unsigned char*>(block)[100] = 9;
  handlerCalls = 0;
  EXPECT_THROW(vekGrowLargeBlock(block, kVEKLeastLarge, impossible), std::bad_alloc);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(static_cast<unsigned char*>(block)[100], 9) << "a failed growth leaves the block as it was";
  vekFreeLargeBlock(block, kVEKLeastLarge);
  std::set_new_handler(saved);
}

TEST(LargeBlock, AllocatorServesVectorsSmallAndLarge) {
  std::vector<uint32_t, VEKLargeBlockAllocator<uint32_t>> v(10, 7);
  v.resize(kVEKLeastLarge, 3); // a large block; value-initialised items set as asked
  EXPECT_EQ(v[9], 7u);
  EXPECT_EQ(v[10], 3u);
  EXPECT_EQ(v.back(), 3u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % kVEKLargePage, 0u);
  v.clear();
  v.shrink_to_fit(); // gives the large block back
  EXPECT_TRUE(v.empty());
}

} // namespace
