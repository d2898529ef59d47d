// Tests of the pass statistics: row bookkeeping and growth, the ratio the pass loop reads, the
// fixed-width report (header lines, row 0, continued passes, empty support columns, negative and
// transaction-length columns) as the trace receives it, and when nothing is written.
#include "kernels/assoc/pass_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assoc_test_support.h"

namespace {

// One closed row: the values the passes write, then fixed times instead of the clocks'.
struct ClosedRow {
  // The cpu and real values are running readings, not durations: the report prints the difference
  // from the row before. Readings of 0.5 and then 1.5 come out as 0.50 and 1.00.
  long pass, length, memory, frequent, candidates, pruned, frequentSupport, candidateSupport, hits;
  double cpu, real, transLength;
  // Defaults let a test without negative columns leave these two out of its initializer lists.
  long negative = 0, negativeSupport = 0;
};

void closeRows(VEKAPassHitStatistics& s, const std::vector<ClosedRow>& rows) {
  for (const ClosedRow& r : rows) {
    // The index is saved because endPass moves currentRow on, and the times below still belong to
    // the row just closed.
    const long i = s.currentRow;
    s.passNumber[i] = r.pass;
    s.itemsetLength[i] = r.length;
    s.memoryBytes[i] = r.memory;
    s.frequentCount[i] = r.frequent;
    s.candidateCount[i] = r.candidates;
    s.prunedCount[i] = r.pruned;
    s.frequentSupport[i] = r.frequentSupport;
    s.candidateSupport[i] = r.candidateSupport;
    s.negativeCount[i] = r.negative;
    s.negativeSupport[i] = r.negativeSupport;
    s.hits[i] = r.hits;
    s.transLength[i] = r.transLength;
    s.endPass(false);
    // These must follow endPass, which stores its own clock readings in the row and would
    // overwrite anything set earlier.
    s.cpuSeconds[i] = r.cpu;
    s.realSeconds[i] = r.real;
  }
}

} // namespace

TEST(PassStatisticsTest, ReportWithTransactionLengths) {
  KernelTraceCapture trace(VEKTRC_BASIC, true);
  // The argument 1 turns on the Trans Len column; with 0 the header and the rows end at the hit
  // ratio.
  VEKAPassHitStatistics s(1);
  // Memory is printed in units of 1048576 bytes, so 2621440 gives 2.50, and 0 leaves the column
  // blank. The hit ratio is hits over candidate support, 500 / 200 = 2.50, and stays blank when
  // either is 0. A repeated pass number or length prints as a dot, and length 0 as a star.
  closeRows(s, {
                   {1, 1, 1048576, 12, 0, 0, 340, 400, 0, 0.5, 0.75, 3.5},
                   {2, 2, 0, 5, 40, 3, 60, 200, 500, 1.5, 2.0, 4.25},
                   {2, 0, 2621440, 0, 0, 0, 0, 0, 7, 1.75, 2.5, 0.0}, // same pass, no candidates
                   {3, 3, 0, 1, 0, 2, 9, 9, 0, 1.75, 2.5, 0.0},
                   {4, 3, 0, 0, 10, 0, 0, 0, 0, 1.75, 2.5, 0.0},
               });
  s.printRemaining();
  const std::vector<std::string> expected = {
      "Pass  CPU    Real   Memory        #Freq   #Cand    #Cand     Freq      Cand      Hit    Trans ",
      "Num.  Time   Time    Used   Len  Itemset  Itemset   Pruned   Support   Support   Ratio    Len ",
      " 1    0.50   0.75    1.00    1       12                        340       400              3.50",
      " 2    1.00   1.25            2        5       40        3       60       200      2.50    4.25",
      " .    0.25   0.50    2.50   *        0        0                                              ",
      " 3    0.00   0.00            3        1        0        2        9         9                  ",
      " 4    0.00   0.00            .        0       10        0                                     ",
  };
  EXPECT_EQ(expected, trace.lines());
  EXPECT_EQ(94u, expected[0].size());
  EXPECT_EQ(94u, expected[1].size());
  s.printRemaining(); // everything is printed already
  EXPECT_EQ(expected.size(), trace.lines().size());
}

TEST(PassStatisticsTest, ReportWithNegativeColumns) {
  KernelTraceCapture trace(VEKTRC_BASIC, true);
  VEKAPassHitStatistics s(0);
  // Set before anything is printed, since the header lines depend on it as well as the rows.
  s.showNegative = 1;
  // Row 0 is given 7 and 70 as its negative figures, yet the report leaves those columns blank
  // there; row 1 shows its 4 and 33.
  closeRows(s, {{1, 1, 0, 3, 0, 0, 30, 50, 0, 0.0, 0.0, 2.0, 7, 70},
                {2, 2, 0, 2, 6, 0, 20, 53, 106, 0.0, 0.0, 1.0, 4, 33}});
  s.printRemaining();
  EXPECT_EQ((std::vector<std::string>{
                "Pass  CPU    Real   Memory        #Freq #Negative  #Cand    #Cand     Freq     Negative   Cand      Hit  ",
                "Num.  Time   Time    Used   Len  Itemset  Itemset  Itemset   Pruned   Support   Support   Support   Ratio ",
                " 1    0.00   0.00           1        3                                   30                  50s               ",
                " 2    0.00   0.00            2        2        4       6        0       20        33        53      2.00 ",
            }),
            trace.lines());
}

TEST(PassStatisticsTest, PrintingAtTheEndOfARowAndQuietTraces) {
  // The first setting fails on the level, the second on the flag, and only the third lets lines
  // through.
  for (const auto& setting : {std::make_pair(VEKTRC_MINIMUM, true), std::make_pair(VEKTRC_BASIC, false),
                              std::make_pair(VEKTRC_BASIC, true)}) {
    KernelTraceCapture trace(setting.first, setting.second);
    VEKAPassHitStatistics s(0);
    s.endPass(true);
    s.endPass(true);
    // A row counts as printed even when the trace takes nothing, so a later print won't go back to
    // it.
    EXPECT_EQ(1, s.printed[0]);
    EXPECT_EQ(1, s.printed[1]);
    const bool shown = setting.first >= VEKTRC_BASIC && setting.second;
    // Two header lines, written once with the first row, plus one line for each of the two rows.
    EXPECT_EQ(shown ? 4u : 0u, trace.lines().size());
  }
}

TEST(PassStatisticsTest, RowsGrowAndCarryPassAndLength) {
  VEKAPassHitStatistics s(0);
  EXPECT_EQ(100, s.capacity);
  EXPECT_EQ(1, s.passNumber[0]);
  EXPECT_EQ(0, s.itemsetLength[0]);
  for (long i = 0; i < 100; ++i) {
    s.frequentCount[s.currentRow] = i;
    s.hits[s.currentRow] = 2 * i;
    s.endPass(false);
  }
  // Closing row 99 already grows the arrays, because the next row is opened at once and needs
  // index 100.
  EXPECT_EQ(200, s.capacity);
  EXPECT_EQ(100, s.currentRow);
  // Each new row starts from the one before with pass and length both one higher: row 0 holds 1
  // and 0, so row 100 holds 101 and 100.
  EXPECT_EQ(101, s.passNumber[100]);
  EXPECT_EQ(100, s.itemsetLength[100]);
  EXPECT_EQ(0, s.frequentCount[100]);
  for (long i = 0; i < 100; ++i) {
    ASSERT_EQ(i, s.frequentCount[i]);
    ASSERT_EQ(2 * i, s.hits[i]);
    // Readings never fall from row to row; row 0 has no predecessor and is compared with itself.
    ASSERT_LE(s.cpuSeconds[i > 0 ? i - 1 : 0], s.cpuSeconds[i]);
  }
  // The last row of the grown arrays, not yet opened, must already be zero.
  EXPECT_EQ(0, s.hits[199]);
  EXPECT_EQ(0.0, s.transLength[199]);
}

TEST(PassStatisticsTest, RecordLengthsAndFrequentRatio) {
  VEKAPassHitStatistics s(0);
  s.endPass(false);
  s.endPass(false); // rows 0 and 1 closed, row 2 open
  const long frequent[] = {10, 5}, frequentSupport[] = {100, 50}, candidates[] = {40, 20},
             candidateSupport[] = {400, 200}, negatives[] = {1, 2};
  // Element 0 of each array goes to row 1 and element 1 to row 2. The null array leaves its column
  // at 0.
  s.recordLengths(1, 2, frequent, frequentSupport, candidates, candidateSupport, negatives, nullptr);
  EXPECT_EQ(10, s.frequentCount[1]);
  EXPECT_EQ(5, s.frequentCount[2]);
  EXPECT_EQ(400, s.candidateSupport[1]);
  EXPECT_EQ(2, s.negativeCount[2]);
  EXPECT_EQ(0, s.negativeSupport[2]);
  s.itemsetLength[1] = 3;
  s.itemsetLength[2] = 3;
  // Either row gives 0.25 (10 / 40 and 5 / 20), as do both summed, 15 / 60.
  EXPECT_DOUBLE_EQ(0.25, s.frequentRatio(3));
  // No row has length 7, so the ratio is 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(0.0, s.frequentRatio(7));
}

TEST(PassStatisticsTest, CpuReadingBelowThePreviousIsRaisedByWholeWraps) {
  EXPECT_DOUBLE_EQ(5.0, vekAUnwrapCpuSeconds(5.0, 4.0));
  EXPECT_DOUBLE_EQ(4294967.295 + 1.0, vekAUnwrapCpuSeconds(1.0, 4294960.0));
  // One wrap gives 4294968.295, still below the previous 4294969.295, so a second is added.
  EXPECT_DOUBLE_EQ(2 * 4294967.295 + 1.0, vekAUnwrapCpuSeconds(1.0, 4294967.295 + 2.0));
}

TEST(PassStatisticsTest, ResizersKeepTheFrontAndFillTheRest) {
  long* a = new long[3]{1, 2, 3};
  // The arguments are the old size, the new size and the filler. The pointer itself is replaced,
  // so copies of it taken earlier must not be used.
  vekAResizeLongs(a, 3, 5, -7);
  EXPECT_EQ((std::vector<long>{1, 2, 3, -7, -7}), std::vector<long>(a, a + 5));
  vekAResizeLongs(a, 5, 2, 0);
  EXPECT_EQ((std::vector<long>{1, 2}), std::vector<long>(a, a + 2));
  // Size 0 leaves a null pointer, so the test has nothing to delete.
  vekAResizeLongs(a, 2, 0, 0);
  EXPECT_EQ(nullptr, a);
}
