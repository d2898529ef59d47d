// The candidate hash tree when memory runs out: a tree that is deleted allocates nothing on the way,
// so a failed allocation cannot end the process from its destructor. Dropping its nodes had given
// each piece back to the lists for reuse, whose growth allocated: a rule build that ran out of
// memory there ended the database process.
#include "engine/tests/oom/allocation_failure.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <random>
#include <set>
#include <vector>

#include "kernels/assoc/hash_tree.h"

namespace {

void throwBadAlloc() { throw std::bad_alloc(); }

// A tree of itemsets of one to six items from a wide range, with leaves that split into interior
// nodes of several widths: pieces of many sizes.
void fillTree(VEKAHashTree& tree, unsigned seed) {
  std::mt19937 random(seed);
  std::set<std::vector<long>> seen;
  for (int i = 0; i < 3000; ++i) {
    std::set<long> items;
    const long length = 1 + static_cast<long>(random() % 6);
    while (static_cast<long>(items.size()) < length)
      items.insert(1 + static_cast<long>(random() % 400));
    std::vector<long> v(items.begin(), items.end());
    if (seen.insert(v).second)
      tree.insert(new VEKAItemset(static_cast<long>(v.size()), v.data(), 0));
  }
}

} // namespace

TEST(HashTreeOutOfMemoryTest, ADeletedTreeAllocatesNothing) {
  const long fanouts[] = {2, 16, 512};
  for (long fanout : fanouts)
    for (int wasReset = 0; wasReset < 2; ++wasReset) {
      SCOPED_TRACE("fanout " + std::to_string(fanout) + (wasReset ? ", reset and filled again" : ""));
      auto tree = std::make_unique<VEKAHashTree>(3, fanout);
      fillTree(*tree, static_cast<unsigned>(fanout));
      if (wasReset) {
        tree->reset();
        fillTree(*tree, static_cast<unsigned>(fanout) + 1);
      }
      std::set_new_handler(throwBadAlloc);
      engine_test::countEngineAllocations(0);
      tree.reset();
      EXPECT_EQ(engine_test::stopCountingEngineAllocations(), 0);
      std::set_new_handler(nullptr);
    }
}
