// The look-aside buffer over a source of numbered rows: spooling in the first pass, replay in later
// ones (missing values included), the updatable spool rewritten in place, skipping while spooling,
// sources of unknown size and empty ones, and the spool files: made in the given directory, gone
// after close and after errors; an unusable directory and a full disk are errors with messages.
#include "db/records/lookaside_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

#include "common/tests/test_support.h"
#include "db/records/tests/test_sources.h"

using namespace records_test;
using V = std::vector<double>;

namespace {

// The rows 1 .. n, the third one with a missing X.
std::vector<Row> rowsWithAMissingValue(int n) {
  // The tests rely on numberedRows giving X = 1, 2, 3 and so on with C texts "v1", "v2", "v3".
  std::vector<Row> rows = numberedRows(n);
  // With fewer than three rows nothing is changed, since index 2 would lie past the end of the
  // vector.
  if (n >= 3)
    rows[2].x = std::nan("");
  return rows;
}

// Delivers the same rows as VectorInput but reports -1 as its size, so the buffer can't know
// before the first pass how many records it will spool.
class UnknownSizeInput : public VectorInput {
public:
  using VectorInput::VectorInput;
  long getInputSize() override { return -1; }
};

} // namespace

// Fixture whose helpers read values from the fields of the lower source, not from the buffer: in
// later passes the buffer puts the spooled values back into those same field objects. spoolXC
// passes on the buffer's code: 0 when the fields are set, 1 when the source size is unknown, -2 on
// an error.
class LookasideTest : public MessageInstanceTest {
protected:
  // Spools X and C of the lower source.
  short spoolXC(VEKLookasideBuffer& lb, VectorInput& lower) {
    // Both lists end with this function while the buffer is used long after it; only the fields
    // they point to, members of lower, live on.
    VEKArray<VEKNumericField*> numeric(nullptr, 2);
    VEKArray<VEKCategoricalField*> categorical(nullptr, 2);
    numeric.add(&lower.x);
    categorical.add(&lower.c);
    return lb.setInputBufferFields(&numeric, &categorical);
  }
  // The X values of one pass (-1 for a missing one) and the C texts.
  V readPass(VEKDataInput& in, VectorInput& lower, std::vector<std::string>* texts = nullptr) {
    V out;
    while (in.getNextRecord()) {
      // -1 marks a missing value here, so test rows read through this helper must not hold a real
      // -1.
      out.push_back(lower.x.isValidValue() ? lower.x.getValueReal() : -1);
      if (texts)
        texts->push_back(lower.c.getValueText() ? lower.c.getValueText() : "");
    }
    return out;
  }

  // A fixture member is destroyed after the locals of the test body, so the directory outlasts the
  // buffers that spool into it.
  TempDir dir{"vek_lb_"};
};

TEST_F(LookasideTest, SpoolFileInTheDirectoryAndFieldsSetOnce) {
  VectorInput lower(rowsWithAMissingValue(5));
  VEKLookasideBuffer lb(&lower, dir.path.c_str());
  ASSERT_EQ(0, spoolXC(lb, lower));
  // The spool shows up among the open files but not in the directory listing, which is why the two
  // checks differ.
  EXPECT_TRUE(dir.files().empty()) << "the spool file has no name";
  ASSERT_EQ(1u, dir.openFiles().size());
  EXPECT_EQ(-2, spoolXC(lb, lower)) << "the input fields are set once";
  EXPECT_EQ(2333, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(VEK_FAIL, lb.getState()) << "an error code stays";
}

TEST_F(LookasideTest, ThreePasses) {
  VectorInput lower(rowsWithAMissingValue(5));
  VEKLookasideBuffer lb(&lower, dir.path.c_str());
  // The updatable field belongs to the test, not to the lower source; its value goes to the spool
  // only through writeRecordToUpdatableBuffer.
  VEKNumericField u("U", 10, VEK_FT_CONTINUOUS);
  VEKArray<VEKNumericField*> updatable(nullptr, 2);
  updatable.add(&u);
  ASSERT_EQ(0, spoolXC(lb, lower));
  ASSERT_EQ(0, lb.setUpdatableBufferFields(&updatable, nullptr));

  ASSERT_EQ(0, lb.open());
  V first;
  while (lb.getNextRecord()) {
    first.push_back(lower.x.isValidValue() ? lower.x.getValueReal() : -1);
    // Gives 10, 20, -10, 40, 50: the third row is missing, read as -1, and so stores -10.
    u.setValue(first.back() * 10);
    ASSERT_EQ(0, lb.writeRecordToUpdatableBuffer());
  }
  EXPECT_EQ((V{1, 2, -1, 4, 5}), first);
  ASSERT_EQ(0, lb.rewind());
  // 99 and "changed" occur in none of the expected lists, so a second pass that went back to the
  // lower source would show at once.
  for (Row& r : lower.rows)
    r = {99, "changed"}; // the lower source is not read again

  std::vector<std::string> texts;
  V second, updates;
  while (lb.getNextRecord()) {
    second.push_back(lower.x.isValidValue() ? lower.x.getValueReal() : -1);
    texts.push_back(lower.c.getValueText());
    updates.push_back(u.getValueReal());
    // The old value is taken first and value + 1 then written over the same record: this pass
    // still sees 10, the next one 11.
    u.setValue(u.getValueReal() + 1);
    ASSERT_EQ(0, lb.writeRecordToUpdatableBuffer());
  }
  EXPECT_EQ(first, second) << "the missing value is replayed as missing";
  EXPECT_EQ((std::vector<std::string>{"v1", "v2", "v3", "v4", "v5"}), texts);
  EXPECT_EQ((V{10, 20, -10, 40, 50}), updates);
  EXPECT_EQ(VEK_END_OF_TABLE, lb.getState());
  EXPECT_EQ(5, lb.getRecordNumber());

  ASSERT_EQ(0, lb.rewind());
  V third;
  while (lb.getNextRecord())
    third.push_back(u.getValueReal());
  EXPECT_EQ((V{11, 21, -9, 41, 51}), third) << "updates of pass 2 are read in pass 3";
  // Two files are open: the spool of the input fields and that of the updatable field.
  EXPECT_EQ(2u, dir.openFiles().size());
  lb.close();
  EXPECT_TRUE(dir.openFiles().empty());
  EXPECT_EQ(VEK_CLOSED, lower.getState());
}

TEST_F(LookasideTest, SkippingWhileSpoolingStillSpools) {
  VectorInput lower(numberedRows(5));
  VEKLookasideBuffer lb(&lower, dir.path.c_str());
  spoolXC(lb, lower);
  lb.open();
  // Returns 1 as three rows could be skipped. They must reach the spool all the same, or the pass
  // after the rewind would begin at 4.
  EXPECT_EQ(1, lb.skipRecord(3));
  EXPECT_EQ((V{4, 5}), readPass(lb, lower));
  lb.rewind();
  EXPECT_EQ((V{1, 2, 3, 4, 5}), readPass(lb, lower));
  lb.rewind();
  EXPECT_EQ(1, lb.skipRecord(2));
  // Two of five records are gone, so only three remain for the seven asked. The failed skip
  // returns 0 and leaves the buffer at the end of the table.
  EXPECT_EQ(0, lb.skipRecord(7)) << "the spool ends first";
  EXPECT_EQ(VEK_END_OF_TABLE, lb.getState());

  VectorInput partial(numberedRows(4));
  VEKLookasideBuffer early(&partial, dir.path.c_str());
  spoolXC(early, partial);
  early.open();
  // Only row 1 of 4 is read before the rewind, which therefore has to fetch and spool rows 2 to 4
  // itself before replay can start.
  early.getNextRecord();
  early.rewind();
  EXPECT_EQ((V{1, 2, 3, 4}), readPass(early, partial)) << "rewind spools what was not read";
}

TEST_F(LookasideTest, SourcesOfUnknownSizeAndEmptySources) {
  UnknownSizeInput lower(numberedRows(6));
  VEKLookasideBuffer lb(&lower, dir.path.c_str());
  // 1 is a warning and not a failure: the spooling is set up, but making the file waits for open.
  EXPECT_EQ(1, spoolXC(lb, lower));
  EXPECT_EQ(2336, VEKMsg::getLastMessageNumber());
  EXPECT_TRUE(dir.openFiles().empty()) << "the file is made at open";
  lb.open();
  EXPECT_EQ(1u, dir.openFiles().size());
  EXPECT_EQ(6u, readPass(lb, lower).size());
  lb.rewind();
  EXPECT_EQ(6, lb.getInputSize()) << "the number spooled";

  VectorInput empty(std::vector<Row>{});
  VEKLookasideBuffer none(&empty, dir.path.c_str());
  spoolXC(none, empty);
  none.open();
  EXPECT_EQ(0, none.getNextRecord());
  none.rewind();
  // The rewind takes the state from the end of the table back to VEK_OK even though there is
  // nothing to replay; the next read sets the end state again.
  EXPECT_EQ(VEK_OK, none.getState());
  EXPECT_EQ(0, none.getNextRecord());
  EXPECT_EQ(VEK_END_OF_TABLE, none.getState());
  EXPECT_EQ(0, none.getInputSize());
}

TEST_F(LookasideTest, WithoutSpoolsRecordsPassThrough) {
  VectorInput lower(numberedRows(3));
  VEKLookasideBuffer lb(&lower, dir.path.c_str());
  lb.open();
  EXPECT_EQ((V{1, 2, 3}), readPass(lb, lower));
  EXPECT_EQ(0, lb.rewind());
  // No fields were given for spooling, so the rewind goes to the lower source and its rows are
  // read a second time.
  EXPECT_EQ((V{1, 2, 3}), readPass(lb, lower));
  // The record number starts again with the rewind: 3 after two passes of three rows, not 6.
  EXPECT_EQ(3, lb.getRecordNumber());

  spoolXC(lb, lower);
  lb.rewind();
  EXPECT_EQ(0, lb.useBuffer(1));
  lb.getNextRecord();
  EXPECT_EQ(0, lb.useBuffer(0));
  EXPECT_TRUE(dir.openFiles().empty()) << "useBuffer(0) deletes the spools";
}

TEST_F(LookasideTest, UnusableDirectoryIsAnError) {
  VectorInput lower(numberedRows(3));
  // Nothing makes the subdirectory "missing", so the spool can't be created. With a source of
  // known size this already shows when the fields are set, before any open.
  VEKLookasideBuffer lb(&lower, (dir.path + "/missing").c_str());
  EXPECT_EQ(-2, spoolXC(lb, lower));
  EXPECT_EQ(2338, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(VEK_FAIL, lb.getState());
  EXPECT_EQ(0, lb.getNextRecord());
}

TEST_F(LookasideTest, FullDiskFailsTheFilterAndLeavesNoFile) {
  // 20,000 rows pass the 65,536 bytes allowed below as soon as a row takes four bytes in the
  // spool.
  std::vector<Row> rows = numberedRows(20000);
  VectorInput lower(rows);
  VEKLookasideBuffer lb(&lower, dir.path.c_str());
  ASSERT_EQ(0, spoolXC(lb, lower));
  // A file size limit makes writes fail as on a full disk (the signal it raises is ignored).
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process. It has to be ignored before the limit is lowered so that
  // the write returns an error instead.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit goes down. The hard limit stays, so the old value can be set again without
  // special rights.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  lb.open();
  while (lb.getNextRecord()) {
  }
  // The code is kept and checked later: the limit holds for the whole process, and so also for
  // output the test framework writes to files, until it is restored below.
  const short rc = lb.rewind();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(2348, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(VEK_FAIL, lb.getState());
  // The status is a set of bits; the mask picks the write bit whatever else is set.
  EXPECT_EQ(VEKLookasideBuffer::VEK_LB_WRITE, lb.getStatus() & VEKLookasideBuffer::VEK_LB_WRITE);
  lb.close();
  EXPECT_TRUE(dir.openFiles().empty());
}
