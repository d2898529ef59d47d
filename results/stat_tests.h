// The two statistical tests that a statistics result computes from its stored fields and
// partitions: the F test of two numeric fields' variances and the chi-square contingency test of
// one field against the partitions, each with its text form for reports. The probabilities come
// from the distribution functions of results/distributions.h.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "common/array.h"

//! The F test of the variances of two fields: the caller sets the names, counts and variances and
//! computes once.
class VEKDFTestResult {
public:
  //! All members zero.
  VEKDFTestResult() = default;
  VEKDFTestResult(const VEKDFTestResult&) = delete;
  VEKDFTestResult& operator=(const VEKDFTestResult&) = delete;
  //! Frees both names.
  ~VEKDFTestResult();

  //! Frees both names and sets every member to zero.
  void reset();
  //! Stores a copy of the name as field 1 or 2; any other which discards it.
  void setFieldName(int which, const char* name);
  //! Sets the number of valid values and the variance of field 1 or 2; other which is ignored.
  void setStatistics(int which, long count, double variance);
  //! The F statistic (larger variance over smaller) and its two-sided probability: 0, or the status
  //! of message 2172 (fewer than 2 values) or 2173 (variance 0) naming the field.
  short compute();

  //! The name of field 1 or 2 (null when none).
  const char* getFieldName(int which) const;
  double getVariance(int which) const;
  long getCount(int which) const;
  double getFStatistic() const { return ivFStatistic; }
  double getProbability() const { return ivProbability; }
  int isValid() const { return ivValid; }

  //! The eight report lines, or one line when the test is not valid.
  friend std::ostream& operator<<(std::ostream& out, const VEKDFTestResult& test);

private:
  char* ivName1 = nullptr;
  char* ivName2 = nullptr;
  double ivVariance1 = 0;
  double ivVariance2 = 0;
  long ivCount1 = 0;
  long ivCount2 = 0;
  double ivFStatistic = 0;
  double ivProbability = 0;
  int ivValid = 0;
};

//! The chi-square test of one field against the partitions: rows are partitions, columns the
//! field's values or histogram buckets. Reset before filling it again.
class VEKDChiSquareTestResult {
public:
  //! All members zero or null.
  VEKDChiSquareTestResult() = default;
  VEKDChiSquareTestResult(const VEKDChiSquareTestResult&) = delete;
  VEKDChiSquareTestResult& operator=(const VEKDChiSquareTestResult&) = delete;
  //! Frees the name, the labels and the arrays (never the borrowed count arrays).
  ~VEKDChiSquareTestResult();

  //! Frees the name and labels, empties every array and zeroes every number and flag.
  void reset();
  //! Stores a copy of the tested field's name.
  void setFieldName(const char* name);
  //! Takes the label (from new char[]) as the label of column index; a larger index leaves empty
  //! entries in between; a negative one stores nothing and frees the label.
  void setColumnLabel(long index, char* label, long capacity);
  //! Frees the current label array (not its labels) and takes the given one.
  void setColumnLabels(VEKArray<char*>* labels);
  //! Lends the counts (indexed by column) of row index and takes its label (from new char[]).
  void setRow(long index, const VEKArray<long>* counts, char* label, long capacity);
  //! setRow with counts that the test keeps until it is reset or destroyed (counts built for it).
  void setOwnedRow(long index, std::unique_ptr<VEKArray<long>> counts, char* label, long capacity);
  //! Computes statistic, degrees of freedom and probability: 0, or the status of message 2174
  //! (fewer than 2 rows), 2175 (fewer than 2 columns with counts) or 2176 (no probability).
  //! Row indexes that were given no counts are dropped first. resultName is for messages only.
  short compute(const char* resultName);

  const char* getFieldName() const { return ivFieldName; }
  double getStatistic() const { return ivStatistic; }
  double getProbability() const { return ivProbability; }
  long getBelow1Count() const { return ivBelow1; }
  long getBelow5Count() const { return ivBelow5; }
  long getDegreesOfFreedom() const { return ivDegreesOfFreedom; }
  long getGrandTotal() const { return ivGrandTotal; }
  int isReliable() const { return ivReliable; }
  int isValid() const { return ivValid; }
  //! Number of rows and of kept columns.
  long getRowCount() const { return ivRowLabels ? ivRowLabels->count : 0; }
  long getKeptColumnCount() const { return ivKeptColumns ? ivKeptColumns->count : 0; }

  //! The count of row i in the column that kept column j stands for; 0 without rows or kept columns.
  long getObserved(long i, long j) const;
  //! Row total x column total / grand total.
  double getExpected(long i, long j) const;
  //! The totals (0 when absent).
  long getRowTotal(long i) const;
  long getColumnTotal(long j) const;
  //! The labels (null when absent).
  const char* getRowLabel(long i) const;
  const char* getColumnLabel(long j) const;

  //! The report lines; the contingency table follows when reliable or some expected value is below 5
  //! (the stream's precision is then left at 15).
  friend std::ostream& operator<<(std::ostream& out, const VEKDChiSquareTestResult& test);

private:
  void dropRowsWithoutCounts();

  char* ivFieldName = nullptr;
  double ivStatistic = 0;
  double ivProbability = 0;
  long ivBelow1 = 0;
  long ivBelow5 = 0;
  VEKArray<char*>* ivRowLabels = nullptr;
  VEKArray<char*>* ivColumnLabels = nullptr;
  long ivDegreesOfFreedom = 0;
  VEKArray<const VEKArray<long>*>* ivRows = nullptr;
  VEKArray<long>* ivRowTotals = nullptr;
  VEKArray<long>* ivColumnTotals = nullptr;
  long ivGrandTotal = 0;
  VEKArray<long>* ivKeptColumns = nullptr;
  int ivReliable = 0;
  int ivValid = 0;
  std::vector<std::unique_ptr<VEKArray<long>>> ivOwnedRows;
};
