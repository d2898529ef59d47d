// The external merge sort of disk attribute lists: many runs under a tiny memory limit, a list that
// fits one run, equal and very large values, no memory free below the limit, and the files left
// behind (only the list's own).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernels/tree/external_sort.h"
#include "kernels/tree/tests/disk_list_support.h"

namespace {

class ExternalSortTest : public DiskListTest {
protected:
  std::vector<ListRecord> readAll(AttributeList& list) {
    short status = 0;
    std::vector<ListRecord> records = ::readAll(list, status);
    EXPECT_EQ(status, 0);
    return records;
  }

  // Sorted by value, and the same records (by id) as before.
  static void expectSortedPermutation(const std::vector<ListRecord>& before, const std::vector<ListRecord>& after) {
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 1; i < after.size(); ++i)
      ASSERT_LE(after[i - 1].value, after[i].value) << "at " << i;
    std::vector<bool> seen(before.size(), false);
    for (const ListRecord& r : after) {
      ASSERT_GE(r.recordId, 0);
      ASSERT_LT(size_t(r.recordId), before.size());
      ASSERT_FALSE(seen[size_t(r.recordId)]);
      seen[size_t(r.recordId)] = true;
      EXPECT_EQ(before[size_t(r.recordId)].value, r.value);
      EXPECT_EQ(before[size_t(r.recordId)].classValue, r.classValue);
    }
  }

};

TEST_F(ExternalSortTest, RandomRecordsUnderATinyMemoryLimit) {
  struct Case {
    int32_t records;
    int32_t freeRecords; // room below the limit when the sort starts
    int32_t runs;
    bool wideValues; // values around and above 2^31, many equal
  } cases[] = {
      {100000, 3000, 34, false},
      {5000, 5000, 1, false},  // fits one run: no run files
      {5000, 1200, 5, true},
      {1, 1, 1, false},
      {7, 1, 7, true},         // one record per run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    short status;
    {
      AttributeList list(status, kernel, c.records, 4, true);
      ASSERT_EQ(status, 0);
      std::mt19937 random(unsigned(c.records));
      std::vector<ListRecord> before;
      for (int32_t i = 0; i < c.records; ++i) {
        const float value = c.wideValues ? 2147483648.0f * float(random() % 5) - 64.0f
                                         : std::uniform_real_distribution<float>(-1e6f, 1e6f)(random);
        before.push_back({value, i, float(random() % 3)});
        ASSERT_EQ(list.append(before.back()), 0);
      }
      kernel.memoryLimit = int32_t(kernel.memoryInUse) + 12 * c.freeRecords;
      ExternalListSorter sorter(list);
      ASSERT_EQ(sorter.sort(), 0);
      EXPECT_EQ(sorter.runCount, c.runs);
      EXPECT_EQ(list.count, c.records);
      expectSortedPermutation(before, readAll(list));
      EXPECT_EQ(dir.openFiles().size(), 1u); // the runs are gone, the list has its new file
      EXPECT_EQ(kernel.allocatedBlockCount(), 0); // pooled blocks freed after the merge
    }
    EXPECT_TRUE(dir.openFiles().empty());
    kernel.memoryLimit = TreeKernelState::defaultMemoryLimit;
  }
}

TEST_F(ExternalSortTest, SortThroughTheList) {
  short status;
  AttributeList list(status, kernel, 3, 0, true);
  EXPECT_EQ(list.sort(), 1); // empty
  for (float v : {3.0f, 1.0f, 2.0f})
    ASSERT_EQ(list.append({v, int32_t(v), 0.0f}), 0);
  EXPECT_EQ(list.sort(), 0);
  const std::vector<ListRecord> after = readAll(list);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].recordId, 1);
  EXPECT_EQ(after[2].recordId, 3);
}

// A memory limit of 0 puts the lists of a build on disk; the sort must still sort them, in runs of
// its own small size (several runs here), without losing or inventing a record.
TEST_F(ExternalSortTest, NoFreeMemorySortsInSmallRuns) {
  short status;
  const int32_t n = 40000;
  AttributeList list(status, kernel, n, 0, true);
  std::vector<ListRecord> before;
  std::mt19937 random(11);
  for (int32_t i = 0; i < n; ++i) {
    before.push_back({float(random() % 1000), i, 0.0f});
    ASSERT_EQ(list.append(before.back()), 0);
  }
  kernel.memoryLimit = 0;
  ExternalListSorter sorter(list);
  ASSERT_EQ(sorter.sort(), 0);
  EXPECT_EQ(sorter.runCount, 3);
  expectSortedPermutation(before, readAll(list));
  EXPECT_EQ(dir.openFiles().size(), 1u);
}

TEST_F(ExternalSortTest, EqualValuesOfTwoRunsComeInRunOrder) {
  short status;
  AttributeList list(status, kernel, 4, 0, true);
  // Runs of two records: {5 (id 0), 9 (id 1)} and {5 (id 2), 1 (id 3)} sorted to {1, 5}.
  for (ListRecord r : {ListRecord{5.0f, 0, 0.0f}, ListRecord{9.0f, 1, 0.0f}, ListRecord{5.0f, 2, 0.0f},
                       ListRecord{1.0f, 3, 0.0f}})
    ASSERT_EQ(list.append(r), 0);
  kernel.memoryLimit = int32_t(kernel.memoryInUse) + 24;
  ASSERT_EQ(list.sort(), 0);
  const std::vector<ListRecord> after = readAll(list);
  ASSERT_EQ(after.size(), 4u);
  const int32_t ids[] = {3, 0, 2, 1};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(after[i].recordId, ids[i]) << i;
}

} // namespace
