// The sample filter over ten numbered records in every mode, with complement and pass-all,
// reproducible random samples, training and test blocks; and the statistics filter's two passes.
#include "db/records/sample_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "fields/field_statistics.h"
#include "common/tests/test_support.h"
#include "db/records/statistics_filter.h"
#include "db/records/tests/test_sources.h"

using namespace records_test;
using V = std::vector<double>;

// Runs a filter over a source of records numbered from 1, so the values that come back name the
// records chosen. The filter hands on its records in the lower source's own fields, which is why
// the tests read lower.x and not the filter.
class SampleFilterTest : public MessageInstanceTest {
protected:
  // The records one pass of a filter set up by `setup` over n numbered records returns.
  V pass(const std::function<void(VEKInSampleFilter&)>& setup, int n = 10) {
    VectorInput lower(numberedRows(n));
    VEKInSampleFilter filter(&lower, 0);
    setup(filter);
    EXPECT_EQ(0, filter.open());
    V out = readAll(filter, lower.x);
    EXPECT_EQ(VEK_END_OF_TABLE, filter.getState());
    // The record number counts the records handed out, not those read below: every third of ten
    // ends at 3, not 10.
    EXPECT_EQ(static_cast<long>(out.size()), filter.getRecordNumber());
    return out;
  }
};

TEST_F(SampleFilterTest, EveryModeOverTenRecords) {
  struct Case {
    const char* what;
    std::function<void(VEKInSampleFilter&)> setup;
    V expected;
  };
  // Every third takes the last of each group of three, so 3, 6, 9 and not 10. Take 2 skip 3 works
  // in cycles of five: 1 and 2, then 6 and 7. A random sample of 20 never has to replace a record,
  // so all ten come back in input order.
  const Case cases[] = {
      {"default: every record", [](VEKInSampleFilter&) {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"every third", [](VEKInSampleFilter& f) { f.setSystematicSample(3); }, {3, 6, 9}},
      {"take 2 skip 3", [](VEKInSampleFilter& f) { f.setBlockSample(2, 3); }, {1, 2, 6, 7}},
      {"first 3", [](VEKInSampleFilter& f) { f.setFirstRecords(3); }, {1, 2, 3}},
      {"last 4", [](VEKInSampleFilter& f) { f.setLastRecords(4); }, {7, 8, 9, 10}},
      {"range 3 to 5", [](VEKInSampleFilter& f) { f.setRecordRange(3, 5); }, {3, 4, 5}},
      {"first 2 and last 3", [](VEKInSampleFilter& f) { f.setFirstAndLastRecords(2, 3); }, {1, 2, 8, 9, 10}},
      {"complement of every third",
       [](VEKInSampleFilter& f) {
         f.setSystematicSample(3);
         f.setComplementBehavior(1);
       },
       {1, 2, 4, 5, 7, 8, 10}},
      {"complement of last 4",
       [](VEKInSampleFilter& f) {
         f.setLastRecords(4);
         f.toggleComplementBehavior();
       },
       {1, 2, 3, 4, 5, 6}},
      {"random sample larger than the input",
       [](VEKInSampleFilter& f) { f.setRandomSampleSize(20); },
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, pass(c.setup)) << c.what;
  EXPECT_EQ((V{4, 5}), pass([](VEKInSampleFilter& f) {
              f.setFirstRecords(3);
              f.setComplementBehavior(1);
            }, 5));
}

TEST_F(SampleFilterTest, ExpectedSizes) {
  VectorInput lower(numberedRows(10));
  VEKInSampleFilter f(&lower, 0);
  struct Case {
    std::function<void()> setup;
    long size;
    long complement;
  };
  // The sizes are worked out from the ten records below without a pass. Two full cycles of five
  // give 2 each, so 4; 30 first records are cut to 10. Sample and complement add up to 10 in each
  // case, also after rounding.
  const Case cases[] = {
      {[&] { f.setSystematicSample(3); }, 3, 7},
      {[&] { f.setBlockSample(2, 3); }, 4, 6},
      {[&] { f.setRandomSample(25.9f); }, 2, 8}, // 2.5 rounds down, 7.5 up
      {[&] { f.setFirstRecords(30); }, 10, 0},
      {[&] { f.setFirstAndLastRecords(2, 3); }, 5, 5},
  };
  for (const Case& c : cases) {
    c.setup();
    f.setComplementBehavior(0);
    EXPECT_EQ(c.size, f.getInputSize());
    f.setComplementBehavior(1);
    EXPECT_EQ(c.complement, f.getInputSize());
  }
  f.setPassAll(1);
  EXPECT_EQ(10, f.getInputSize());
  EXPECT_EQ(-2, f.setSystematicSample(0));
  // Pass-all reports 10 whatever the mode, and the complement of every record would be 0, so both
  // are switched off to see the mode that the refused call left.
  f.setPassAll(0);
  f.setComplementBehavior(0);
  EXPECT_EQ(10, f.getInputSize()) << "n below 1 became 1";
}

TEST_F(SampleFilterTest, PassAllMarksTheSample) {
  VectorInput lower(numberedRows(10));
  VEKInSampleFilter f(&lower, 0);
  f.setLastRecords(4);
  f.setPassAll(1);
  f.open();
  V values, inSample;
  // With a ring of four, record 5 pushes out record 1, which is then known to be outside the
  // sample; that 7 to 10 belong to it is known only at the end of the input.
  while (f.getNextRecord()) {
    values.push_back(lower.x.getValueReal());
    inSample.push_back(f.isInSample());
  }
  EXPECT_EQ((V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), values)
      << "records pushed out of the ring come first, the ring's records last";
  EXPECT_EQ((V{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}), inSample);
}

TEST_F(SampleFilterTest, RandomSamplesRepeatAfterRewindAndForTheSameSeed) {
  const std::function<void(VEKInSampleFilter&)> modes[] = {
      [](VEKInSampleFilter& f) { f.setRandomSample(25.9f); },
      [](VEKInSampleFilter& f) { f.setRandomSystematicSample(4); },
      [](VEKInSampleFilter& f) { f.setRandomSampleSize(7); },
  };
  for (const auto& mode : modes) {
    VectorInput lower(numberedRows(200));
    VEKInSampleFilter f(&lower, 0);
    mode(f);
    EXPECT_EQ(1, f.isRandom());
    f.setRandomSeed(42);
    f.open();
    const V first = readAll(f, lower.x);
    // rewind() must restart the random numbers along with the input; going on with the old
    // sequence would choose other records.
    ASSERT_EQ(0, f.rewind());
    EXPECT_EQ(first, readAll(f, lower.x)) << "the same sample after rewind";
    f.close();
    EXPECT_EQ(first, pass([&](VEKInSampleFilter& g) { mode(g); g.setRandomSeed(42); }, 200))
        << "the same sample for the same seed";
    EXPECT_FALSE(first.empty());
    // A reservoir replaces records in place, so its seven can come back out of order; the other
    // modes pass records on as they are read.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()) || first.size() == 7);
  }
  const V reservoir = pass([](VEKInSampleFilter& g) { g.setRandomSampleSize(7); g.setRandomSeed(1); }, 200);
  EXPECT_EQ(7u, reservoir.size());
  EXPECT_EQ(7, std::set<double>(reservoir.begin(), reservoir.end()).size());
}

TEST_F(SampleFilterTest, RandomPercentageKeepsItsShare) {
  const V sample = pass([](VEKInSampleFilter& f) {
    f.setRandomSample(25.9f);
    f.setRandomSeed(7);
  }, 10000);
  EXPECT_GT(sample.size(), 2300u) << "25.9 percent is taken as 25";
  EXPECT_LT(sample.size(), 2700u);
}

TEST_F(SampleFilterTest, FailedLowerSourceFailsTheFilter) {
  VectorInput lower(numberedRows(10));
  lower.failAfter = 4;
  VEKInSampleFilter f(&lower, 0);
  f.setSystematicSample(2);
  f.open();
  // The source breaks before record 6 arrives. What was already passed on stands, and the state
  // tells the failure from a normal end.
  EXPECT_EQ((V{2, 4}), readAll(f, lower.x));
  EXPECT_EQ(VEK_FAIL, f.getState());
}

TEST_F(SampleFilterTest, TrainingAndTestBlocks) {
  VectorInput lower(numberedRows(10));
  VEKInSampleFilter f(&lower, 0);
  EXPECT_EQ(-2, f.setTrainTestBlocks(0, 2));
  EXPECT_EQ(2043, VEKMsg::getLastMessageNumber());
  ASSERT_EQ(0, f.setTrainTestBlocks(3, 2));
  f.open();
  short rc = 0;
  V training;
  // Blocks of 3 and 2 make a cycle of five. The call steps over test records 4, 5, 9 and 10 by
  // itself and returns 0 with rc 0 at the end of the input.
  while (f.getNextTrainingRecord(rc)) {
    training.push_back(lower.x.getValueReal());
    EXPECT_EQ(1, f.isTrainingRecord());
  }
  EXPECT_EQ((V{1, 2, 3, 6, 7, 8}), training);
  EXPECT_EQ(0, rc);
  ASSERT_EQ(0, f.rewind());
  V test;
  while (f.getNextTestRecord(rc))
    test.push_back(lower.x.getValueReal());
  EXPECT_EQ((V{4, 5, 9, 10}), test);

  f.rewind();
  EXPECT_EQ(1, f.getNextTrainingRecord(rc));
  // Only one of the block's three training records has been read. The refusal returns 0 just as
  // the end of the input does, so only rc tells the two apart.
  EXPECT_EQ(0, f.getNextTestRecord(rc)) << "a test read within a training block";
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(2044, VEKMsg::getLastMessageNumber());
  f.rewind();
  // From the start this steps over 1 to 3 and returns 4; record 5 is still unread, so the training
  // read after it is refused.
  EXPECT_EQ(1, f.getNextTestRecord(rc));
  EXPECT_EQ(0, f.getNextTrainingRecord(rc)) << "a training read within a test block";
  EXPECT_EQ(2045, VEKMsg::getLastMessageNumber());
}

TEST_F(SampleFilterTest, StatesAndForwarding) {
  VectorInput lower(numberedRows(3));
  VEKInSampleFilter f(&lower, 0);
  EXPECT_EQ(VEK_CLOSED, f.getState());
  EXPECT_EQ(VEKDataInput::VEK_IT_FILTER, f.getInputType());
  f.open();
  EXPECT_EQ(VEK_OK, f.getState());
  EXPECT_EQ(1, f.skipRecord(2));
  EXPECT_EQ(1, f.skipRecord(0));
  EXPECT_EQ((V{3}), readAll(f, lower.x));
  EXPECT_EQ(VEK_END_OF_TABLE, f.getState());
  f.close();
  EXPECT_EQ(VEK_CLOSED, f.getState());
  EXPECT_EQ(VEK_CLOSED, lower.getState());
}

TEST_F(SampleFilterTest, StatisticsFilterTwoPasses) {
  std::vector<Row> rows;
  // The value i % 37 runs from 0 to 36 and reaches 36 at rows 36 and 73, so the maximum is met
  // although the first ten rows are skipped.
  for (int i = 0; i < 100; ++i)
    rows.push_back({static_cast<double>(i % 37), i % 3 ? "a" : "b"});
  VectorInput lower(rows);
  VEKInStatisticsFilter filter(&lower, 0);
  char x[] = "X", c[] = "C";
  VEKArray<char*> names(nullptr, 2);
  names.add(x);
  names.add(c);
  filter.initStatistics(names);

  ASSERT_EQ(0, filter.open());
  EXPECT_EQ(0, filter.statisticsAvailable()) << "no histogram limits before the first pass";
  EXPECT_EQ(1, filter.skipRecord(10));
  // This pass over the remaining 90 rows finds the limits. Statistics become available with the
  // rewind() after it, and a second full pass and close() come before they are asked for as final.
  while (filter.getNextRecord()) {
  }
  ASSERT_EQ(0, filter.rewind());
  EXPECT_EQ(1, filter.statisticsAvailable());
  ASSERT_NE(nullptr, lower.x.getContStatistics());
  EXPECT_EQ(90, lower.x.getContStatistics()->getValidCount()) << "skipped records are not counted";
  EXPECT_EQ(36.0, lower.x.getContStatistics()->getMaximum());
  ASSERT_NE(nullptr, lower.c.getDiscrStatistics());
  while (filter.getNextRecord()) {
  }
  filter.close();
  EXPECT_EQ(1, filter.statisticsFinal());
  EXPECT_EQ(VEK_CLOSED, lower.getState());
}
