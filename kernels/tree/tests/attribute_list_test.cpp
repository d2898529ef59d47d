// Memory attribute lists: growth steps, the record-block pool (reuse, splitting, merging of
// neighbours, the memory it charges), the walk that removes records in place, the quicksort with its
// insertion-sort threshold, truncation and filling one list from another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/tests/test_support.h"
#include "kernels/tree/attribute_list.h"

namespace {

std::vector<int32_t> idsOf(const AttributeList& list) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < list.count; ++i)
    ids.push_back(list.items[i].recordId);
  return ids;
}

void appendValues(AttributeList& list, const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(list.append({values[i], int32_t(i), float(i % 2)}), 0);
}

TEST(AttributeList, NewListChargesThePool) {
  TreeKernelState kernel;
  short status = -1;
  AttributeList list(status, kernel, 4, 7);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 4);
  EXPECT_EQ(list.getAttributeIndex(), 7);
  EXPECT_EQ(kernel.memoryInUse, 4 * 12);
  AttributeList empty(status, kernel, 0, 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(empty.capacity, 0);
  EXPECT_EQ(empty.append({1.0f, 0, 0.0f}), 0); // grows to 20
  EXPECT_EQ(empty.capacity, 20);
}

TEST(AttributeList, GrowthDoublesFromTwentyAndKeepsTheRecords) {
  TreeKernelState kernel;
  short status;
  AttributeList list(status, kernel, 5, 0);
  std::vector<float> values;
  for (int i = 0; i < 21; ++i)
    values.push_back(float(100 - i));
  for (int i = 0; i < 21; ++i) {
    ASSERT_EQ(list.append({values[size_t(i)], i, 0.0f}), 0);
    const int32_t expected = i < 5 ? 5 : i < 20 ? 20 : 40; // the 6th append makes 20, the 21st 40
    EXPECT_EQ(list.capacity, expected) << "after append " << i + 1;
  }
  for (int i = 0; i < 21; ++i)
    EXPECT_EQ(list.items[i].value, values[size_t(i)]);

  AttributeList full(status, kernel, 20, 1);
  for (int i = 0; i < 20; ++i)
    full.append({0.0f, i, 0.0f});
  const ListRecord fill{9.0f, -5, 3.0f};
  EXPECT_EQ(full.grow(fill, 50), 0);
  EXPECT_EQ(full.capacity, 80);
  EXPECT_EQ(full.count, 20);
  EXPECT_EQ(full.items[79].recordId, -5);
}

TEST(RecordBlockPool, ReusesSplitsAndMergesFreeBlocks) {
  TreeKernelState kernel;
  short status;
  ListRecord* a = kernel.allocateRecordBlock(status, 30);
  EXPECT_EQ(kernel.memoryInUse, 360);
  kernel.releaseRecordBlock(30, a);
  EXPECT_EQ(kernel.memoryInUse, 360); // release keeps the charge
  ListRecord* b = kernel.allocateRecordBlock(status, 10); // the front of the larger free block
  EXPECT_EQ(b, a);
  ASSERT_EQ(kernel.freeBlockCount(), 1);
  EXPECT_EQ(kernel.freeBlockStart(0), a + 10);
  EXPECT_EQ(kernel.freeBlockRecords(0), 20);
  ListRecord* c = kernel.allocateRecordBlock(status, 20); // exact fit
  EXPECT_EQ(c, a + 10);
  EXPECT_EQ(kernel.freeBlockCount(), 0);
  EXPECT_EQ(kernel.allocatedBlockCount(), 1);

  // Three neighbours released in any order become one block.
  const int orders[][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
  for (const auto& order : orders) {
    ListRecord* whole = kernel.allocateRecordBlock(status, 9);
    ListRecord* parts[3] = {whole, whole + 3, whole + 6};
    for (int k : order)
      kernel.releaseRecordBlock(3, parts[k]);
    ASSERT_EQ(kernel.freeBlockCount(), 1);
    EXPECT_EQ(kernel.freeBlockStart(0), whole);
    EXPECT_EQ(kernel.freeBlockRecords(0), 9);
    EXPECT_EQ(kernel.allocateRecordBlock(status, 9), whole);
  }
  kernel.releaseRecordBlock(0, a);
  kernel.releaseRecordBlock(5, nullptr);
  EXPECT_EQ(kernel.freeBlockCount(), 0);
  kernel.freeRecordBlocks();
  EXPECT_EQ(kernel.memoryInUse, 0);
  EXPECT_EQ(kernel.allocatedBlockCount(), 0);
}

TEST(RecordBlockPool, BlocksOfTwoAllocationsAreNeverMerged) {
  TreeKernelState kernel;
  short status;
  ListRecord* a = kernel.allocateRecordBlock(status, 4);
  ListRecord* b = kernel.allocateRecordBlock(status, 4);
  kernel.releaseRecordBlock(4, a);
  kernel.releaseRecordBlock(4, b);
  EXPECT_EQ(kernel.freeBlockCount(), 2);
  ListRecord* eight = kernel.allocateRecordBlock(status, 8); // a new allocation, whatever the addresses
  EXPECT_NE(eight, a);
  EXPECT_NE(eight, b);
  EXPECT_EQ(kernel.freeBlockCount(), 2);
  EXPECT_EQ(kernel.allocatedBlockCount(), 3);
}

class AttributeListMessageTest : public MessageInstanceTest {};

TEST_F(AttributeListMessageTest, NewBlockBeyondTheRelaxedLimitRaises8505AndGoesOn) {
  TreeKernelState kernel;
  kernel.memoryLimit = 100;
  short status;
  AttributeList small(status, kernel, 10, 0); // 120 bytes <= 100 x 1.2
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
  AttributeList large(status, kernel, 10, 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(large.capacity, 10);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8505);
  EXPECT_EQ(VEKMsg::getLastErrorType(), 1);
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "240");
}

TEST_F(AttributeListMessageTest, SortResults) {
  TreeKernelState kernel;
  short status;
  AttributeList list(status, kernel, 3, 0);
  EXPECT_EQ(list.sort(), 1);
  list.count = -1;
  EXPECT_EQ(list.sort(), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8430);
  list.count = 0;
}

TEST(AttributeList, WalkRemovesRecordsInPlaceAndShrinks) {
  TreeKernelState kernel;
  short status;
  AttributeList list(status, kernel, 6, 0);
  appendValues(list, {10, 11, 12, 13, 14, 15});
  AttributeListIterator it(list);
  EXPECT_EQ(it.current(), &list.items[0]);
  it.removeCurrent(); // nothing delivered yet: no effect
  std::vector<float> seen;
  while (ListRecord* r = it.next(status)) {
    seen.push_back(r->value);
    if (r->recordId == 2 || r->recordId == 3)
      it.removeCurrent();
  }
  EXPECT_EQ(seen, (std::vector<float>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(idsOf(list), (std::vector<int32_t>{0, 1, 4, 5}));
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.capacity, 4);
  EXPECT_EQ(it.end, 4);
  EXPECT_EQ(it.current(), nullptr);
  ASSERT_EQ(kernel.freeBlockCount(), 1);
  EXPECT_EQ(kernel.freeBlockStart(0), list.items + 4);
  EXPECT_EQ(kernel.freeBlockRecords(0), 2);

  // A second walk without removals changes nothing.
  AttributeListIterator again(list);
  int n = 0;
  while (again.next(status))
    ++n;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(list.capacity, 4);
}

TEST(AttributeList, ShrinkingAListWithFreeSlotsKeepsItsBlockWhole) {
  TreeKernelState kernel;
  short status;
  AttributeList list(status, kernel, 20, 0);
  appendValues(list, {1, 2, 3, 4, 5, 6});
  AttributeListIterator it(list);
  while (ListRecord* r = it.next(status))
    if (r->recordId < 2)
      it.removeCurrent();
  EXPECT_EQ(idsOf(list), (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(list.capacity, 18);
  // The slots given back must lie outside what the list still owns: another list gets them and
  // the first list fills all its capacity without touching them.
  AttributeList other(status, kernel, 2, 1);
  EXPECT_GE(other.items, list.items + list.capacity);
  other.append({-1.0f, 99, 0.0f});
  other.append({-2.0f, 98, 0.0f});
  for (int i = 0; i < 14; ++i)
    list.append({100.0f + i, 10 + i, 0.0f});
  EXPECT_EQ(list.capacity, 18);
  EXPECT_EQ(other.items[0].recordId, 99);
  EXPECT_EQ(other.items[1].recordId, 98);
}

TEST(AttributeList, SortBelowElevenRecordsIsStableAboveItPartitionsOnce) {
  TreeKernelState kernel;
  short status;
  AttributeList ten(status, kernel, 10, 0);
  appendValues(ten, std::vector<float>(10, 1.0f));
  EXPECT_EQ(ten.sort(), 0);
  EXPECT_EQ(idsOf(ten), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // Eleven equal values: the pivot (record 5) is parked at slot 9, the scans swap every pair they
  // meet, and the pivot lands in slot 5; the two halves are then sorted by insertion.
  AttributeList eleven(status, kernel, 11, 0);
  appendValues(eleven, std::vector<float>(11, 1.0f));
  EXPECT_EQ(eleven.sort(), 0);
  EXPECT_EQ(idsOf(eleven), (std::vector<int32_t>{0, 8, 7, 6, 9, 5, 3, 2, 1, 4, 10}));
}

TEST(AttributeList, SortOrdersAnyInputByValue) {
  TreeKernelState kernel;
  std::mt19937 random(7);
  // 4097 records and more go through the radix sort.
  const std::vector<int32_t> sizes = {1, 2, 9, 11, 12, 50, 1000, 4097, 20000};
  const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, 1e-40f, -1e-40f, 3.4e38f, -3.4e38f};
  std::uniform_real_distribution<float> anyFloat(-1e6f, 1e6f);
  for (int32_t n : sizes) {
    for (int shape = 0; shape < 5; ++shape) {
      std::vector<float> values(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        switch (shape) {
        case 0: values[size_t(i)] = float(random() % 1000) - 500.0f; break;
        case 1: values[size_t(i)] = float(i); break;             // already sorted
        case 2: values[size_t(i)] = float(n - i); break;         // reversed
        case 3: values[size_t(i)] = float(random() % 3) * 3e9f; break; // few values, beyond int range
        default: // fractions of both signs, zeros of both signs, infinities, denormals
          values[size_t(i)] = i % 5 == 0 ? specials[random() % 8] : anyFloat(random);
        }
      }
      short status;
      AttributeList list(status, kernel, n, 0);
      appendValues(list, values);
      ASSERT_EQ(list.sort(), 0);
      std::vector<float> sorted;
      std::vector<int32_t> ids;
      for (int32_t i = 0; i < n; ++i) {
        sorted.push_back(list.items[i].value);
        ids.push_back(list.items[i].recordId);
        EXPECT_EQ(list.items[i].value, values[size_t(list.items[i].recordId)]); // records move whole
      }
      std::sort(values.begin(), values.end());
      ASSERT_EQ(sorted.size(), values.size());
      for (size_t i = 0; i < sorted.size(); ++i)
        ASSERT_TRUE(sorted[i] == values[i]) << n << " " << shape << " " << i; // -0.0 equals 0.0
      std::sort(ids.begin(), ids.end());
      for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(ids[size_t(i)], i);
    }
  }
  // NaN compares equal to everything: the sort ends and keeps every record, in both sorts.
  for (int32_t n : {30, 5000}) {
    short status;
    AttributeList withNaN(status, kernel, n, 0);
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
      values.push_back(i % 7 == 0 ? std::nanf("") : float(n - i));
    appendValues(withNaN, values);
    EXPECT_EQ(withNaN.sort(), 0);
    EXPECT_EQ(withNaN.count, n);
  }
}

// The radix sort's second block comes from the pool and stays there as a free block for the lists
// that follow; with no room for it under the memory limit the list is sorted in place all the same.
TEST(AttributeList, LargeListSortsThroughAPoolBlockOnlyWithinTheMemoryLimit) {
  const int32_t n = 5000;
  std::vector<float> values;
  for (int32_t i = 0; i < n; ++i)
    values.push_back(float((i * 7919) % n) - 2500.5f);
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room);
    TreeKernelState kernel;
    kernel.memoryLimit = room ? 2 * n * 12 : n * 12 + 100;
    short status;
    AttributeList list(status, kernel, n, 0);
    appendValues(list, values);
    ASSERT_EQ(list.sort(), 0);
    for (int32_t i = 1; i < n; ++i)
      ASSERT_LE(list.items[i - 1].value, list.items[i].value) << i;
    EXPECT_EQ(kernel.freeBlockCount(), room ? 1 : 0);
    if (room) {
      EXPECT_EQ(kernel.freeBlockRecords(0), n);
    }
    EXPECT_EQ(kernel.memoryInUse, (room ? 2 : 1) * int64_t(n) * 12);
  }
}

TEST(AttributeList, TruncateDropsTheTailOrEmpties) {
  TreeKernelState kernel;
  short status;
  AttributeList list(status, kernel, 5, 0);
  appendValues(list, {1, 2, 3, 4, 5});
  EXPECT_EQ(list.truncate(2), 2);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.truncate(3), 3); // n = count empties
  EXPECT_EQ(list.count, 0);
  appendValues(list, {1, 2});
  EXPECT_EQ(list.truncate(-1), 2);
  EXPECT_EQ(list.count, 0);
}

TEST(AttributeList, FillListTakesUntilTheTargetIsFull) {
  TreeKernelState kernel;
  short status;
  AttributeList source(status, kernel, 5, 0);
  appendValues(source, {1, 2, 3, 4, 5});
  AttributeList target(status, kernel, 2, 1);
  AttributeListIterator it(source);
  std::vector<std::vector<int32_t>> batches;
  std::vector<bool> exhausted;
  for (int round = 0; round < 3; ++round) {
    exhausted.push_back(fillList(status, it, target));
    EXPECT_EQ(status, 0);
    batches.push_back(idsOf(target));
  }
  EXPECT_EQ(batches, (std::vector<std::vector<int32_t>>{{0, 1}, {2, 3}, {4}}));
  EXPECT_EQ(exhausted, (std::vector<bool>{false, false, true}));
  AttributeListIterator it2(source);
  AttributeList exact(status, kernel, 5, 2);
  EXPECT_TRUE(fillList(status, it2, exact)); // the last record taken ends the source
  EXPECT_EQ(exact.count, 5);
}

} // namespace
