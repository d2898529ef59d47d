// The table of the level-wise search with one row per counting step: times, memory, itemset length,
// candidates, frequent and negative itemsets with their supports, and (VEKAPassHitStatistics) the
// hit ratio and transaction length of the hash-tree passes. Rows are printed to the trace as a
// fixed-width report (two header lines before row 0) when closed or at the end. Callers write the
// row arrays directly at currentRow, which is always below capacity.
#pragma once

#include <string>

//! Replace *array (oldLength entries) by a new array of newLength entries: the first
//! min(old, new) kept, the rest fill; a new length of 0 leaves no array.
void vekAResizeDoubles(double*& array, long oldLength, long newLength, double fill);
void vekAResizeLongs(long*& array, long oldLength, long newLength, long fill);
void vekAResizeBytes(unsigned char*& array, long oldLength, long newLength, unsigned char fill);

//! A time of day in seconds and microseconds.
struct VEKATimeOfDay {
  long seconds = 0;
  long microseconds = 0;
};
//! Fills record with the current time of day; 0.
int vekATimeOfDay(VEKATimeOfDay& record);
//! A processor-clock reading raised by 4294967.295 s (one wrap of a 32-bit millisecond counter,
//! as that counter wraps) until it is not below the previous row's reading.
double vekAUnwrapCpuSeconds(double seconds, double previous);

class VEKAPassStatistics {
public:
  //! 100 zeroed rows; row 0 has pass number 1 and length 0.
  explicit VEKAPassStatistics(unsigned char showNegative);
  virtual ~VEKAPassStatistics();
  VEKAPassStatistics(const VEKAPassStatistics&) = delete;
  VEKAPassStatistics& operator=(const VEKAPassStatistics&) = delete;

  //! Writes row (after the two header lines for row 0) to the trace.
  virtual void printRow(long row);
  //! Grows every row array to n entries (new ones 0); capacity is left to endPass.
  virtual void grow(long n);
  //! Prints every closed row not printed yet, in row order.
  virtual void printRemaining();

  //! Closes the current row: its times, printing when print is set, then the next row with length
  //! and pass number one above this row's.
  void endPass(bool print);
  //! For i from hi down to lo, row currentRow - (hi - i) takes entry i - 1 of each array (the
  //! negative arrays only when given).
  void recordLengths(long lo, long hi, const long* frequentCounts, const long* frequentSupports,
                     const long* candidateCounts, const long* candidateSupports,
                     const long* negativeCounts = nullptr, const long* negativeSupports = nullptr);
  //! Frequent over candidate itemsets of length, summed over rows currentRow down to 0; 0.0 when
  //! no candidate of that length was counted.
  double frequentRatio(long length) const;

  //! The row being filled.
  long currentRow = 0;
  //! Rows the arrays hold.
  long capacity = 100;
  //! Adds the negative columns.
  unsigned char showNegative;

  double* cpuSeconds = nullptr;
  double* realSeconds = nullptr;
  long* memoryBytes = nullptr;
  long* passNumber = nullptr;
  unsigned char* printed = nullptr;
  long* itemsetLength = nullptr;
  long* frequentCount = nullptr;
  long* candidateCount = nullptr;
  long* prunedCount = nullptr;
  long* frequentSupport = nullptr;
  long* candidateSupport = nullptr;
  long* negativeCount = nullptr;
  long* negativeSupport = nullptr;

protected:
  //! The header columns of the subclass at the end of each header line.
  virtual void appendHeaderTail(std::string& line1, std::string& line2) const;
  //! The columns of the subclass at the end of row i > 0.
  virtual void appendRowTail(std::string& line, long i) const;
  //! The transaction-length piece of row 0.
  virtual void appendRowZeroTail(std::string& line) const;

private:
  std::string rowText(long i) const;
  std::string rowZeroText() const;

  VEKATimeOfDay start;
  VEKATimeOfDay current;
  double startClock;
};

class VEKAPassHitStatistics : public VEKAPassStatistics {
public:
  //! The base table without negative columns; showTransLength adds the transaction-length column.
  explicit VEKAPassHitStatistics(unsigned char showTransLength);
  ~VEKAPassHitStatistics() override;

  void grow(long n) override;

  //! Transaction-length figure per row (printed when not 0.0).
  double* transLength = nullptr;
  //! Hit count per row, printed as hits / candidate support.
  long* hits = nullptr;
  //! Adds the transaction-length column.
  unsigned char showTransLength;

protected:
  void appendHeaderTail(std::string& line1, std::string& line2) const override;
  void appendRowTail(std::string& line, long i) const override;
  void appendRowZeroTail(std::string& line) const override;
};
