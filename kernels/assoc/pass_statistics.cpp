// Pass statistics: row bookkeeping, the ratio the pass loop reads back, and the fixed-width report.
#include "kernels/assoc/pass_statistics.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

#include "common/trace.h"
#include "kernels/assoc/kernel_utils.h"

namespace {

constexpr double kMiB = 9.5367431640625e-07; // 2^-20
// Added for each wrap of the 32-bit millisecond counter that clockSeconds reads.
constexpr double kCpuWrapSeconds = 4294967.295;

// Replaces the array with one of newLength elements. With oldLength 4 and newLength 8, elements 0
// to 3 are copied and 4 to 7 get fill; a shorter newLength drops the tail, and zero or less leaves
// a null pointer. The old block goes through delete[], so it must come from new[] or be null.
template <class T>
void resize(T*& array, long oldLength, long newLength, T fill) {
  T* resized = newLength > 0 ? new T[newLength] : nullptr;
  for (long i = 0; i < newLength; ++i)
    resized[i] = array != nullptr && i < oldLength ? array[i] : fill;
  delete[] array;
  array = resized;
}

// The C library clock as a 32-bit millisecond counter, in seconds.
double clockSeconds() {
  // The division gives clock ticks per millisecond, 1000 where CLOCKS_PER_SEC is 1000000. The cast
  // keeps the low 32 bits, so the value starts again from zero after about 49.7 days of CPU time.
  const uint32_t ms = static_cast<uint32_t>(std::clock() / (CLOCKS_PER_SEC / 1000));
  return ms * 0.001;
}

// Formats into a fixed buffer, so a piece longer than 127 characters is cut; the line itself may
// grow to any length.
void appendf(std::string& line, const char* format, ...) {
  char piece[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  line += piece;
}

} // namespace

void vekAResizeDoubles(double*& array, long oldLength, long newLength, double fill) {
  resize(array, oldLength, newLength, fill);
}
void vekAResizeLongs(long*& array, long oldLength, long newLength, long fill) {
  resize(array, oldLength, newLength, fill);
}
void vekAResizeBytes(unsigned char*& array, long oldLength, long newLength, unsigned char fill) {
  resize(array, oldLength, newLength, fill);
}

int vekATimeOfDay(VEKATimeOfDay& record) {
  timeval now;
  gettimeofday(&now, nullptr);
  record.seconds = now.tv_sec;
  record.microseconds = now.tv_usec;
  return 0;
}

// Adds whole counter periods until the time is no longer below the previous one. A previous value
// that already holds a wrap works too: with 8.0 after 4294972.295, one addition gives 4294975.295,
// and the loop stops.
double vekAUnwrapCpuSeconds(double seconds, double previous) {
  while (seconds < previous)
    seconds += kCpuWrapSeconds;
  return seconds;
}

// ---- rows ---------------------------------------------------------------------------------------

VEKAPassStatistics::VEKAPassStatistics(unsigned char showNegative) : showNegative(showNegative) {
  vekATimeOfDay(start);
  current = start;
  startClock = clockSeconds();
  VEKAPassStatistics::grow(capacity);
  // The seed for numbering: endPass derives each later pass number from the row before it.
  passNumber[0] = 1;
}

VEKAPassStatistics::~VEKAPassStatistics() {
  delete[] cpuSeconds;
  delete[] realSeconds;
  delete[] memoryBytes;
  delete[] passNumber;
  delete[] printed;
  delete[] itemsetLength;
  delete[] frequentCount;
  delete[] candidateCount;
  delete[] prunedCount;
  delete[] frequentSupport;
  delete[] candidateSupport;
  delete[] negativeCount;
  delete[] negativeSupport;
}

// Called with the present capacity from the constructor (arrays absent: all made and zeroed).
void VEKAPassStatistics::grow(long n) {
  // Must be read before the first resize, because cpuSeconds is non-null from then on and would no
  // longer tell first creation from growth.
  const long old = cpuSeconds != nullptr ? capacity : 0;
  vekAResizeDoubles(cpuSeconds, old, n, 0.0);
  vekAResizeDoubles(realSeconds, old, n, 0.0);
  vekAResizeBytes(printed, old, n, 0);
  for (long** a : {&memoryBytes, &passNumber, &itemsetLength, &frequentCount, &candidateCount, &prunedCount,
                   &frequentSupport, &candidateSupport, &negativeCount, &negativeSupport})
    vekAResizeLongs(*a, old, n, 0);
}

// Closes the current row and opens the next. Times are stored as totals since construction, not
// per pass; rowText takes the differences when it prints.
void VEKAPassStatistics::endPass(bool print) {
  const long r = currentRow;
  cpuSeconds[r] = clockSeconds() - startClock;
  // Compares with the already unwrapped time of the previous row, so the stored CPU times never
  // decrease from one row to the next.
  if (r > 0)
    cpuSeconds[r] = vekAUnwrapCpuSeconds(cpuSeconds[r], cpuSeconds[r - 1]);
  vekATimeOfDay(current);
  // The microsecond difference may be negative, and the whole seconds make up for it: from 10 s
  // 900000 us to 12 s 100000 us gives -0.8 + 2 = 1.2 seconds.
  realSeconds[r] = (current.microseconds * 0.001 - start.microseconds * 0.001) * 0.001 +
                   static_cast<double>(current.seconds - start.seconds);
  if (print) {
    printRow(r);
    printed[r] = 1;
  }
  currentRow = r + 1;
  // Growing as soon as the rows are used up keeps currentRow a valid index for the writes below.
  // The capacity changes only after grow, which reads it as the old length.
  if (currentRow == capacity) {
    grow(2 * capacity);
    capacity *= 2;
  }
  itemsetLength[currentRow] = itemsetLength[r] + 1;
  passNumber[currentRow] = passNumber[r] + 1;
}

// Spreads the figures of a pass that counted several lengths over the latest rows, with hi in
// currentRow. For lo 2, hi 4 and currentRow 5, lengths 4, 3 and 2 go to rows 5, 4 and 3. The input
// arrays hold length i at index i - 1, and the negative arrays may be null. Since endPass moves
// currentRow, call this before it to fill the row being closed.
void VEKAPassStatistics::recordLengths(long lo, long hi, const long* frequentCounts,
                                       const long* frequentSupports, const long* candidateCounts,
                                       const long* candidateSupports, const long* negativeCounts,
                                       const long* negativeSupports) {
  for (long i = hi; i >= lo; --i) {
    const long row = currentRow - (hi - i);
    if (row < 0)
      break;
    frequentCount[row] = frequentCounts[i - 1];
    frequentSupport[row] = frequentSupports[i - 1];
    candidateCount[row] = candidateCounts[i - 1];
    candidateSupport[row] = candidateSupports[i - 1];
    if (negativeCounts != nullptr)
      negativeCount[row] = negativeCounts[i - 1];
    if (negativeSupports != nullptr)
      negativeSupport[row] = negativeSupports[i - 1];
  }
}

// Sums over all rows of the length, the open one included, before dividing: rows with 30 of 100
// and 20 of 100 frequent give 0.25. Without candidates the result is 0.0.
double VEKAPassStatistics::frequentRatio(long length) const {
  long frequent = 0;
  long candidates = 0;
  for (long r = currentRow; r >= 0; --r)
    if (itemsetLength[r] == length) {
      frequent += frequentCount[r];
      candidates += candidateCount[r];
    }
  return candidates == 0 ? 0.0 : static_cast<double>(frequent) / static_cast<double>(candidates);
}

// Stops before currentRow, which is still open and has no times yet. The printed flags keep a row
// that endPass already reported from appearing twice.
void VEKAPassStatistics::printRemaining() {
  for (long r = 0; r < currentRow; ++r)
    if (!printed[r]) {
      printRow(r);
      printed[r] = 1;
    }
}

// ---- the report ---------------------------------------------------------------------------------

void VEKAPassStatistics::printRow(long row) {
  if (row == 0) {
    std::string line1 = "Pass  CPU    Real   Memory        #Freq ";
    std::string line2 = "Num.  Time   Time    Used   Len  Itemset  ";
    if (showNegative) {
      line1 += "#Negative";
      line2 += "Itemset  ";
    }
    line1 += "  #Cand    #Cand     Freq     ";
    line2 += "Itemset   Pruned   Support  ";
    if (showNegative) {
      line1 += "Negative  ";
      line2 += " Support  ";
    }
    line1 += " Cand  ";
    line2 += " Support";
    appendHeaderTail(line1, line2);
    vekAKernelTrace(line1.c_str(), VEKTRC_BASIC);
    vekAKernelTrace(line2.c_str(), VEKTRC_BASIC);
  }
  // Row 0 has its own formatter because rowText reads row i - 1.
  vekAKernelTrace((row == 0 ? rowZeroText() : rowText(row)).c_str(), VEKTRC_BASIC);
}

std::string VEKAPassStatistics::rowZeroText() const {
  std::string line;
  appendf(line, "%2d  %6.2f %6.2f", static_cast<int>(passNumber[0]), cpuSeconds[0], realSeconds[0]);
  if (memoryBytes[0] != 0)
    appendf(line, "%8.2f ", memoryBytes[0] * kMiB);
  else
    line += "        ";
  appendf(line, "%4d  %7ld", static_cast<int>(itemsetLength[0]), frequentCount[0]);
  if (showNegative)
    line += "          ";
  appendf(line, "                   %8ld  ", frequentSupport[0]);
  if (showNegative)
    line += "          ";
  appendf(line, "%8ld", candidateSupport[0]);
  appendRowZeroTail(line);
  return line;
}

std::string VEKAPassStatistics::rowText(long i) const {
  std::string line;
  // A dot marks a row that shares its pass number with the row above.
  if (passNumber[i] == passNumber[i - 1])
    line += " .  ";
  else
    appendf(line, "%2d  ", static_cast<int>(passNumber[i]));
  appendf(line, "%6.2f %6.2f", cpuSeconds[i] - cpuSeconds[i - 1], realSeconds[i] - realSeconds[i - 1]);
  if (memoryBytes[i] != 0)
    appendf(line, "%8.2f ", memoryBytes[i] * kMiB);
  else
    line += "         ";
  // Length 0 prints as a star, and a length repeated from the row above as a dot.
  if (itemsetLength[i] == 0)
    line += "  *";
  else if (itemsetLength[i] == itemsetLength[i - 1])
    line += "   .";
  else
    appendf(line, "%4d", static_cast<int>(itemsetLength[i]));
  appendf(line, "  %7ld  ", frequentCount[i]);
  if (showNegative)
    appendf(line, "%7ld ", negativeCount[i]);
  appendf(line, "%7ld  ", candidateCount[i]);
  // A pruned count of zero is still printed when the row has candidates; the column is blank only
  // when both are zero.
  if (candidateCount[i] == 0 && prunedCount[i] == 0)
    line += "        ";
  else
    appendf(line, "%7ld ", prunedCount[i]);
  if (candidateSupport[i] != 0) {
    appendf(line, "%8ld  ", frequentSupport[i]);
    if (showNegative)
      appendf(line, "%8ld  ", negativeSupport[i]);
    appendf(line, "%8ld  ", candidateSupport[i]);
  } else {
    line += "                    ";
  }
  appendRowTail(line, i);
  return line;
}

void VEKAPassStatistics::appendHeaderTail(std::string&, std::string&) const {}

void VEKAPassStatistics::appendRowTail(std::string&, long) const {}

void VEKAPassStatistics::appendRowZeroTail(std::string& line) const { line += "s               "; }

// ---- hit statistics -----------------------------------------------------------------------------

VEKAPassHitStatistics::VEKAPassHitStatistics(unsigned char showTransLength)
    : VEKAPassStatistics(0), showTransLength(showTransLength) {
  // The base constructor has made only its own arrays, so these two are created here with the
  // capacity it set.
  vekAResizeDoubles(transLength, 0, capacity, 0.0);
  vekAResizeLongs(hits, 0, capacity, 0);
}

VEKAPassHitStatistics::~VEKAPassHitStatistics() {
  delete[] transLength;
  delete[] hits;
}

void VEKAPassHitStatistics::grow(long n) {
  VEKAPassStatistics::grow(n);
  // The base grow leaves capacity unchanged, so it is still the old length here.
  vekAResizeDoubles(transLength, capacity, n, 0.0);
  vekAResizeLongs(hits, capacity, n, 0);
}

void VEKAPassHitStatistics::appendHeaderTail(std::string& line1, std::string& line2) const {
  line1 += "    Hit  ";
  line2 += "   Ratio ";
  if (showTransLength) {
    line1 += "  Trans ";
    line2 += "   Len ";
  }
}

void VEKAPassHitStatistics::appendRowTail(std::string& line, long i) const {
  // Hits per unit of candidate support: 150 hits over a support of 100 print as 1.50. The test
  // also prevents a division by zero.
  if (hits[i] != 0 && candidateSupport[i] != 0)
    appendf(line, "%8.2f ", static_cast<double>(hits[i]) / static_cast<double>(candidateSupport[i]));
  else
    line += "         ";
  if (showTransLength) {
    if (transLength[i] != 0.0)
      appendf(line, "%7.2f", transLength[i]);
    else
      line += "       ";
  }
}

void VEKAPassHitStatistics::appendRowZeroTail(std::string& line) const {
  // The transaction length replaces the base tail rather than following it.
  if (showTransLength && transLength[0] != 0.0)
    appendf(line, "           %7.2f", transLength[0]);
  else
    VEKAPassStatistics::appendRowZeroTail(line);
}
