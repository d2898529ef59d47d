// The paged record store and ring: slots, the ring's order, spilling under a memory limit, page
// buffers that halve when memory is short, 2201 when none can be had, and the spill files.
#include "db/records/paged_record_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"

// A numeric field N and a categorical field C as one record.
class StoreTest : public MessageInstanceTest {
protected:
  void SetUp() override {
    MessageInstanceTest::SetUp();
    fields.add(&n);
    fields.add(&c);
  }
  // Both fields carry the same number, so either one tells which record was loaded: 84.0 gives N =
  // 84 and C = "c84".
  void set(double v) {
    n.setValue(v);
    c.setValue(("c" + std::to_string(static_cast<long>(v))).c_str());
  }
  // The N values an iterator yields (-1 for a missing one).
  std::vector<double> walk(VEKDPagedRecordIterator* it) {
    // Takes ownership of the iterator, so callers can pass the result of newIterator() directly.
    // Each next() writes its record into the fixture's fields, so a walk overwrites what set()
    // left there.
    std::unique_ptr<VEKDPagedRecordIterator> owned(it);
    std::vector<double> out;
    while (it->next(&fields))
      out.push_back(n.isValidValue() ? n.getValueReal() : -1);
    return out;
  }

  VEKNumericField n{"N", 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField c{"C", 10, VEK_FT_CATEGORICAL};
  VEKArray<VEKField*> fields{nullptr, 2};
};

namespace {

// A store whose page buffers cannot be larger than a given size.
class ScarceStore : public VEKDPagedRecordStore {
public:
  ScarceStore(VEKArray<VEKField*>* fields, long capacity, long maxBytes)
      : VEKDPagedRecordStore(fields, capacity), maxBytes(maxBytes) {}

protected:
  char* newPageBuffer(long bytes) override {
    // A refused size returns null, as a failed allocation would, which makes init() try again with
    // half as many records.
    return bytes <= maxBytes ? VEKDPagedRecordStore::newPageBuffer(bytes) : nullptr;
  }

private:
  long maxBytes;
};

}  // namespace

TEST_F(StoreTest, RingKeepsTheMostRecentRecords) {
  VEKDPagedRecordRing ring(&fields, 3);
  ASSERT_EQ(0, ring.init());
  // Slots are filled round robin: 1, 2, 3 go to slots 0, 1, 2, then 4 replaces 1 and 5 replaces 2.
  // Slot 2 keeps 3, now the oldest, which is where a walk has to start.
  for (int v = 1; v <= 5; ++v) {
    set(v);
    ring.add(&fields);
  }
  const double inSlot[] = {4, 5, 3};
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_EQ(0, ring.load(slot, &fields));
    EXPECT_EQ(inSlot[slot], n.getValueReal());
    EXPECT_STREQ(("c" + std::to_string(static_cast<long>(inSlot[slot]))).c_str(), c.getValueText());
  }
  EXPECT_EQ((std::vector<double>{3, 4, 5}), walk(ring.newIterator())) << "oldest first";

  VEKDPagedRecordRing partial(&fields, 5);
  partial.init();
  set(1);
  partial.add(&fields);
  set(2);
  partial.add(&fields);
  EXPECT_EQ(2, partial.nextPosition());
  EXPECT_EQ((std::vector<double>{1, 2}), walk(partial.newIterator()));
  partial.clear();
  EXPECT_EQ((std::vector<double>{}), walk(partial.newIterator()));
}

TEST_F(StoreTest, SlotsAndMissingValues) {
  VEKDPagedRecordStore store(&fields, 4);
  ASSERT_EQ(0, store.init());
  EXPECT_EQ(12, store.getRecordLength());
  n.setValidity(0);
  c.setValue(nullptr);
  EXPECT_EQ(0, store.put(2, &fields));
  set(9);
  // Slot 0 is filled after slot 2, yet the walk below gives 9 before the missing value: it follows
  // slot order, not the order of the puts.
  EXPECT_EQ(0, store.put(0, &fields));
  EXPECT_EQ(0, store.isOccupied(-1));
  EXPECT_EQ(0, store.isOccupied(4));
  EXPECT_EQ(0, store.isOccupied(1));
  EXPECT_EQ(1, store.isOccupied(2));
  store.load(2, &fields);
  EXPECT_FALSE(n.isValidValue()) << "a missing value stays missing";
  EXPECT_FALSE(c.isValidValue());
  EXPECT_EQ((std::vector<double>{9, -1}), walk(store.newIterator()));

  set(5);
  // The scratch copy holds 9 before slot 0 gets 5 and the fields get 1, so reading 9 back shows
  // that it depends on neither.
  store.saveToScratch(0);
  store.put(0, &fields);
  set(1);
  store.restoreScratch(&fields);
  EXPECT_EQ(9.0, n.getValueReal());
  EXPECT_EQ(-2, store.put(4, &fields));

  VEKDPagedRecordStore empty(&fields, 0);
  EXPECT_EQ(0, empty.init());
  EXPECT_EQ(1, empty.isReady());
  EXPECT_EQ(-2, empty.put(0, &fields));
  EXPECT_EQ((std::vector<double>{}), walk(empty.newIterator()));
}

TEST_F(StoreTest, SpillsUnderAMemoryLimitAndRemovesItsFiles) {
  TempDir dir("vek_store_");
  EnvGuard tmp("TMPDIR", dir.path.c_str());
  {
    VEKDPagedRecordStore store(&fields, 1000);
    store.setMemoryLimitKB(1); // 1024 bytes: 85 records of 12 bytes a page
    ASSERT_EQ(0, store.init());
    EXPECT_EQ(85, store.getRecordsPerPage());
    // Only even slots are filled, so the walk must step over the gaps. 1000 slots at 85 a page
    // make 12 pages, of which 11 are spilled.
    for (int i = 0; i < 1000; i += 2) {
      set(i);
      ASSERT_EQ(0, store.put(i, &fields));
    }
    EXPECT_EQ(11, store.getSpilledPageCount()) << "every page but the last was written out";
    EXPECT_TRUE(dir.files().empty()) << "the spill file has no name";
    EXPECT_EQ(1u, dir.openFiles().size());
    std::vector<double> expected;
    for (int i = 0; i < 1000; i += 2)
      expected.push_back(i);
    EXPECT_EQ(expected, walk(store.newIterator()));
    // Slot 84 is the last of the first page, which holds slots 0 to 84 and has to come back from
    // the spill file.
    store.load(84, &fields);
    EXPECT_STREQ("c84", c.getValueText());
  }
  EXPECT_TRUE(dir.openFiles().empty()) << "the spill file goes with the store";
}

TEST_F(StoreTest, PageBuffersHalveWhenMemoryIsShort) {
  // The page sizes tried are 12000, 6000, 3000 and 1500 bytes; only the last is within the limit
  // of 2000, so 1000 records need 8 pages of 125.
  ScarceStore store(&fields, 1000, 2000);
  ASSERT_EQ(0, store.init());
  EXPECT_EQ(125, store.getRecordsPerPage()) << "1000, 500, 250 records of 12 bytes do not fit";
  for (int i = 0; i < 1000; ++i) {
    set(i);
    ASSERT_EQ(0, store.put(i, &fields));
  }
  EXPECT_EQ(999.0, (store.load(999, &fields), n.getValueReal()));
  EXPECT_EQ(0.0, (store.load(0, &fields), n.getValueReal()));
}

TEST_F(StoreTest, NoPageBufferAtAnySize) {
  ScarceStore store(&fields, 100000, 0);
  EXPECT_EQ(-2, store.init());
  EXPECT_EQ(2201, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, store.isReady());
  EXPECT_EQ(-2, store.put(0, &fields));
  EXPECT_EQ(0, store.isOccupied(0));
}

TEST_F(StoreTest, UnwritableTemporaryDirectoryIsAnError) {
  TempDir dir("vek_store_");
  EnvGuard tmp("TMPDIR", (dir.path + "/missing").c_str());
  VEKDPagedRecordStore store(&fields, 100);
  store.setMemoryLimitKB(1);
  // init() succeeds although the directory does not exist, because nothing is written until a page
  // has to be spilled.
  ASSERT_EQ(0, store.init());
  short rc = 0;
  // Records 0 to 84 fill the one page the limit allows; record 85 forces it out, and that put
  // fails. The loop stops there, so rc and the last message belong to this failure.
  for (int i = 0; i < 100 && rc == 0; ++i)
    rc = store.put(i, &fields);
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(2202, VEKMsg::getLastMessageNumber());
}
