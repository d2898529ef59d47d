// The F test and the chi-square contingency test: their computation from what the statistics
// result fills in, their messages and their report text.
#include "results/stat_tests.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "common/message.h"
#include "common/trace.h"
#include "results/distributions.h"

namespace {

// The copy comes from new char[], so its owner must release it with delete[]. A null text stays
// null rather than becoming an empty string, and the extra byte carries the terminating NUL along.
char* copyTestText(const char* text) {
  if (text == nullptr)
    return nullptr;
  size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

// Takes each label out of its slot and frees it, but leaves the array object itself alive; the
// destructor deletes that separately. The count of 0 makes a second call do nothing.
void freeLabels(VEKArray<char*>* labels) {
  if (labels == nullptr)
    return;
  for (long i = 0; i < labels->count; ++i)
    delete[] labels->setAt(i, nullptr);
  labels->count = 0;
}

// Empties an array as reset does: no items, every slot back to the default.
template <class T>
void empty(VEKArray<T>* array) {
  if (array == nullptr)
    return;
  // The slots are restored while count still tells how many are in use. For the row array this
  // only forgets the borrowed pointers and frees no counts.
  for (long i = 0; i < array->count; ++i)
    array->items[i] = array->defaultValue;
  array->count = 0;
}

// The pointer is taken by reference so that the member itself receives the new array. An array
// that exists is returned as it is, contents included, and capacity is then ignored.
template <class T>
VEKArray<T>* createWhenAbsent(VEKArray<T>*& array, T defaultValue, long capacity) {
  if (array == nullptr)
    array = new VEKArray<T>(defaultValue, capacity < 2 ? 2 : capacity);
  return array;
}

// Messages on the input of a test are raised only while tracing; without it they fail silently.
short failQuietly(long number, const char* a1, const char* a2 = nullptr, const char* a3 = nullptr) {
  // The silent path also returns -2, so a caller sees the failure even when no message is raised.
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  if (trace == nullptr || trace->getTraceLevel() <= 0)
    return -2;
  return VEKMsg::exception(-2, VEK_COMP_RESULT, number, a1, a2, a3);
}

// Streaming a null char pointer is undefined, so names and labels that may be absent pass through
// here first.
const char* orEmpty(const char* text) { return text ? text : ""; }

} // namespace

// ---- F test -----------------------------------------------------------------------------------

VEKDFTestResult::~VEKDFTestResult() { reset(); }

// The names are set to null after they are freed, so a repeated reset, or the destructor running
// it once more, deletes only null pointers.
void VEKDFTestResult::reset() {
  delete[] ivName1;
  delete[] ivName2;
  ivName1 = ivName2 = nullptr;
  ivVariance1 = ivVariance2 = 0;
  ivCount1 = ivCount2 = 0;
  ivFStatistic = ivProbability = 0;
  ivValid = 0;
}

void VEKDFTestResult::setFieldName(int which, const char* name) {
  char** slot = which == 1 ? &ivName1 : which == 2 ? &ivName2 : nullptr;
  if (slot == nullptr)
    return;
  delete[] *slot;
  *slot = copyTestText(name);
}

void VEKDFTestResult::setStatistics(int which, long count, double variance) {
  if (which == 1) {
    ivCount1 = count;
    ivVariance1 = variance;
  } else if (which == 2) {
    ivCount2 = count;
    ivVariance2 = variance;
  }
}

const char* VEKDFTestResult::getFieldName(int which) const {
  return which == 1 ? ivName1 : which == 2 ? ivName2 : nullptr;
}

double VEKDFTestResult::getVariance(int which) const {
  return which == 1 ? ivVariance1 : which == 2 ? ivVariance2 : 0;
}

long VEKDFTestResult::getCount(int which) const { return which == 1 ? ivCount1 : which == 2 ? ivCount2 : 0; }

// Counts are checked before variances, and field 1 before field 2, so just the first problem is
// reported. A failing check returns before the statistic, the probability or ivValid is written.
short VEKDFTestResult::compute() {
  if (ivCount1 < 2)
    return failQuietly(2172, orEmpty(ivName1));
  if (ivCount2 < 2)
    return failQuietly(2172, orEmpty(ivName2));
  if (ivVariance1 == 0)
    return failQuietly(2173, orEmpty(ivName1));
  if (ivVariance2 == 0)
    return failQuietly(2173, orEmpty(ivName2));
  ivFStatistic = ivVariance1 / ivVariance2;
  long numerator = ivCount1 - 1;
  long denominator = ivCount2 - 1;
  // The degrees of freedom must follow their variance. With variances 2 and 8 and counts 11 and
  // 21, the ratio 0.25 is turned into 8 / 2 = 4, and the degrees of freedom 10 and 20 become 20
  // and 10.
  if (ivFStatistic < 1) {
    ivFStatistic = ivVariance2 / ivVariance1;
    std::swap(numerator, denominator);
  }
  // Two-sided: twice the smaller tail. Larger over smaller is at least 1 but can lie below the
  // distribution's median (many numerator df, few denominator df); twice its upper tail would then
  // exceed 1.
  const double upper = 1 - vekFDistribution(ivFStatistic, static_cast<int>(numerator), static_cast<int>(denominator));
  // An upper tail of 0.03 gives 0.06. An upper tail of 0.7 gives 2 x 0.3 = 0.6, where doubling it
  // directly would give 1.4.
  ivProbability = 2 * std::min(upper, 1 - upper);
  ivValid = 1;
  return 0;
}

std::ostream& operator<<(std::ostream& out, const VEKDFTestResult& test) {
  if (!test.ivValid)
    return out << "The F-Test result is not valid." << '\n';
  // Repeats the choice made in compute from the variances, since the swap is not stored. Equal
  // variances keep field 1 as numerator in both places, and 3 minus the chosen number is the other
  // field.
  int numerator = test.ivVariance1 >= test.ivVariance2 ? 1 : 2;
  int denominator = 3 - numerator;
  out << "Numerator field:          " << orEmpty(test.getFieldName(numerator)) << '\n';
  out << "      Variance:           " << test.getVariance(numerator) << '\n';
  out << "      Degree of freedom:  " << test.getCount(numerator) - 1 << '\n';
  out << "Denominator field:        " << orEmpty(test.getFieldName(denominator)) << '\n';
  out << "      Variance:           " << test.getVariance(denominator) << '\n';
  out << "      Degree of freedom:  " << test.getCount(denominator) - 1 << '\n';
  out << "FStatistic:               " << test.ivFStatistic << '\n';
  out << "Probability > F:          " << test.ivProbability << '\n';
  return out;
}

// ---- chi-square test ----------------------------------------------------------------------------

VEKDChiSquareTestResult::~VEKDChiSquareTestResult() {
  // The labels are freed before the arrays that hold them. Deleting ivRows releases only the
  // pointers to the counts; counts handed over through setOwnedRow go with ivOwnedRows when the
  // members are destroyed.
  delete[] ivFieldName;
  freeLabels(ivRowLabels);
  freeLabels(ivColumnLabels);
  delete ivRowLabels;
  delete ivColumnLabels;
  delete ivRows;
  delete ivRowTotals;
  delete ivColumnTotals;
  delete ivKeptColumns;
}

void VEKDChiSquareTestResult::reset() {
  delete[] ivFieldName;
  ivFieldName = nullptr;
  freeLabels(ivRowLabels);
  freeLabels(ivColumnLabels);
  empty(ivRows);
  empty(ivRowTotals);
  empty(ivColumnTotals);
  empty(ivKeptColumns);
  // The owned counts are released only after ivRows has dropped its pointers to them. The arrays
  // stay allocated for the next filling.
  ivOwnedRows.clear();
  ivStatistic = ivProbability = 0;
  // compute adds to these counters and to the statistic without zeroing them, so a second
  // computation needs this reset first.
  ivBelow1 = ivBelow5 = 0;
  ivDegreesOfFreedom = 0;
  ivGrandTotal = 0;
  ivReliable = ivValid = 0;
}

void VEKDChiSquareTestResult::setFieldName(const char* name) {
  delete[] ivFieldName;
  ivFieldName = copyTestText(name);
}

void VEKDChiSquareTestResult::setColumnLabel(long index, char* label, long capacity) {
  createWhenAbsent(ivColumnLabels, static_cast<char*>(nullptr), capacity);
  if (index < 0) {
    delete[] label;
    return;
  }
  // setAt hands back the label it displaces, which is freed here; for a slot not used before that
  // is null, and delete[] ignores it.
  delete[] ivColumnLabels->setAt(index, label);
}

// The given array belongs to the test from here on: compute deletes it and puts an array of the
// kept labels in its place, so the caller must not hold on to the pointer.
void VEKDChiSquareTestResult::setColumnLabels(VEKArray<char*>* labels) {
  delete ivColumnLabels;
  ivColumnLabels = labels;
}

void VEKDChiSquareTestResult::setRow(long index, const VEKArray<long>* counts, char* label, long capacity) {
  createWhenAbsent(ivRows, static_cast<const VEKArray<long>*>(nullptr), capacity);
  createWhenAbsent(ivRowLabels, static_cast<char*>(nullptr), capacity);
  if (index < 0) {
    delete[] label;
    return;
  }
  // Only the pointer is stored. The counts must outlive compute as well, because getObserved and
  // the report read them again later.
  ivRows->setAt(index, counts);
  delete[] ivRowLabels->setAt(index, label);
}

void VEKDChiSquareTestResult::setOwnedRow(long index, std::unique_ptr<VEKArray<long>> counts, char* label,
                                          long capacity) {
  setRow(index, counts.get(), label, capacity);
  // Moving the unique_ptr does not move the array it points to, so the pointer that setRow has
  // just stored stays good. If the row is replaced later, the earlier counts remain here until
  // reset.
  ivOwnedRows.push_back(std::move(counts));
}

// A row index below the row count that was never given counts would be read as a row; such gaps
// are closed so that the rows given are consecutive, their labels moving with them.
void VEKDChiSquareTestResult::dropRowsWithoutCounts() {
  if (ivRowLabels == nullptr)
    return;
  // kept never runs ahead of i, so a row is written only to a slot already read. If rows 0 and 2
  // have counts and row 1 has none, row 2 moves to slot 1 and kept ends at 2.
  long kept = 0;
  long n = ivRowLabels->count;
  for (long i = 0; i < n; ++i) {
    const VEKArray<long>* counts = ivRows ? ivRows->get(i) : nullptr;
    char* label = ivRowLabels->items[i];
    // The slot is cleared before the label moves, so that no label is left in two slots and freed
    // twice.
    ivRowLabels->items[i] = nullptr;
    if (counts == nullptr) {
      delete[] label;
      continue;
    }
    ivRows->items[kept] = counts;
    ivRowLabels->items[kept] = label;
    ++kept;
  }
  for (long i = kept; ivRows && i < ivRows->count; ++i)
    ivRows->items[i] = nullptr;
  if (ivRows)
    ivRows->count = static_cast<int32_t>(kept);
  // Both counts end at the same value because getRowCount reads the label array, while compute
  // uses its result to index the rows.
  ivRowLabels->count = static_cast<int32_t>(kept);
}

// Works in two passes: the first sums the columns and drops the empty ones, the second compares
// each count with its expected value. ivValid is set only at the very end, so an early return
// after a reset leaves the result invalid.
short VEKDChiSquareTestResult::compute(const char* resultName) {
  ivReliable = 0;
  dropRowsWithoutCounts();
  const char* field = orEmpty(ivFieldName);
  const char* result = orEmpty(resultName);
  long n = getRowCount();
  if (n < 2)
    return failQuietly(2174, field, result, std::to_string(n).c_str());
  long columns = ivColumnLabels ? ivColumnLabels->count : 0;
  if (columns == 0)
    return failQuietly(2175, field, result, "0");
  createWhenAbsent(ivColumnTotals, 0L, columns);
  createWhenAbsent(ivRowTotals, 0L, n);
  createWhenAbsent(ivKeptColumns, -1L, columns);
  ivGrandTotal = 0;
  // Columns without any count are dropped, labels included; the kept labels close up in order.
  VEKArray<char*>* keptLabels = new VEKArray<char*>(nullptr, columns);
  long keptCount = 0;
  for (long j = 0; j < columns; ++j) {
    long sum = 0;
    for (long i = 0; i < n; ++i)
      sum += ivRows->get(i)->get(j);
    ivGrandTotal += sum;
    // Taking the label out of the old array passes its ownership either to keptLabels or to the
    // delete below. The old array can then be deleted without its labels.
    char* label = ivColumnLabels->setAt(j, nullptr);
    if (sum != 0) {
      // Totals keep the original column index, while labels take the closed-up one. Column sums
      // 10, 0 and 5 give totals at 0 and 2, kept columns {0, 2} and two labels at 0 and 1.
      ivColumnTotals->setAt(j, sum);
      ivKeptColumns->add(j);
      keptLabels->setAt(keptCount++, label);
    } else {
      delete[] label;
    }
  }
  keptLabels->count = static_cast<int32_t>(keptCount);
  delete ivColumnLabels;
  ivColumnLabels = keptLabels;
  // Four rows and three kept columns give 2 x 3 = 6. With a single kept column the value is 0 and
  // the check below ends the test.
  ivDegreesOfFreedom = (keptCount - 1) * (n - 1);
  if (keptCount < 2)
    return failQuietly(2175, field, result, std::to_string(keptCount).c_str());
  // This needs a second pass because an expected value depends on the grand total and on the
  // column totals, which are complete only now.
  for (long i = 0; i < n; ++i) {
    const VEKArray<long>* counts = ivRows->get(i);
    long rowTotal = 0;
    for (long j = 0; j < columns; ++j)
      rowTotal += counts->get(j);
    ivRowTotals->setAt(i, rowTotal);
    for (long j = 0; j < columns; ++j) {
      long columnTotal = ivColumnTotals->get(j);
      // A dropped column has total 0; using it would make the expected value 0 and divide by it.
      if (columnTotal <= 0)
        continue;
      // The cast makes the product a double before it can overflow a long or be truncated. Row
      // total 20, column total 15 and grand total 100 give 3; an observed 6 then adds 3 x 3 / 3 =
      // 3 to the statistic.
      double expected = static_cast<double>(rowTotal) * columnTotal / ivGrandTotal;
      // An expected value of 0.5 is counted in both counters, so ivBelow5 is at least ivBelow1.
      if (expected < 1)
        ++ivBelow1;
      if (expected < 5)
        ++ivBelow5;
      double difference = counts->get(j) - expected;
      ivStatistic += difference * difference / expected;
    }
  }
  int error = 0;
  ivProbability = 1 - vekChiSquareDistribution(ivStatistic, static_cast<int>(ivDegreesOfFreedom), &error);
  // Unlike the input checks, this message does not depend on the trace level.
  if (error != 0)
    return VEKMsg::exception(-2, VEK_COMP_RESULT, 2176, field, result);
  ivReliable = ivBelow1 == 0 ? 1 : 0;
  ivValid = 1;
  return 0;
}

long VEKDChiSquareTestResult::getObserved(long i, long j) const {
  if (ivRows == nullptr || ivKeptColumns == nullptr)
    return 0;
  const VEKArray<long>* counts = ivRows->get(i);
  // j counts kept columns, but the counts are indexed by original column. With kept columns {0,
  // 2}, j = 1 reads count 2.
  return counts ? counts->get(ivKeptColumns->get(j)) : 0;
}

double VEKDChiSquareTestResult::getExpected(long i, long j) const {
  // Derived anew from the totals with the formula of compute, so it is meaningful only once
  // compute has filled them.
  return static_cast<double>(getRowTotal(i)) * getColumnTotal(j) / ivGrandTotal;
}

long VEKDChiSquareTestResult::getRowTotal(long i) const { return ivRowTotals ? ivRowTotals->get(i) : 0; }

long VEKDChiSquareTestResult::getColumnTotal(long j) const {
  return ivColumnTotals && ivKeptColumns ? ivColumnTotals->get(ivKeptColumns->get(j)) : 0;
}

const char* VEKDChiSquareTestResult::getRowLabel(long i) const { return ivRowLabels ? ivRowLabels->get(i) : nullptr; }

const char* VEKDChiSquareTestResult::getColumnLabel(long j) const {
  // No mapping through ivKeptColumns is needed here, since compute has already closed the labels
  // up in kept order.
  return ivColumnLabels ? ivColumnLabels->get(j) : nullptr;
}

std::ostream& operator<<(std::ostream& out, const VEKDChiSquareTestResult& test) {
  out << "Field name:                " << orEmpty(test.ivFieldName) << '\n';
  out << "Is valid result:           " << test.ivValid << '\n';
  out << "Is reliable result:        " << test.ivReliable << '\n';
  out << "Degree of freedom:         " << test.ivDegreesOfFreedom << '\n';
  out << "Chi Square Stat:           " << test.ivStatistic << '\n';
  out << "Probability > C:           " << test.ivProbability << '\n';
  out << "Expected values  < 1:      " << test.ivBelow1 << '\n';
  out << "Expected values  < 5:      " << test.ivBelow5 << '\n';
  // Expected values below 1 also count as below 5, so a test that is unreliable because of them
  // still prints its table. One that failed before any expected value was computed stops here.
  if (test.ivReliable != 1 && test.ivBelow5 == 0)
    return out;
  out << "Contingency table with expected values: " << '\n';
  // Set only now, so the statistic and probability above are printed with the precision the caller
  // chose.
  out.precision(15);
  long columns = test.getKeptColumnCount();
  out << "     ";
  for (long j = 0; j < columns; ++j)
    out << orEmpty(test.getColumnLabel(j)) << "  ";
  out << ": " << '\n';
  for (long i = 0; i < test.getRowCount(); ++i) {
    out << orEmpty(test.getRowLabel(i)) << ": ";
    for (long j = 0; j < columns; ++j)
      out << test.getObserved(i, j) << "(" << test.getExpected(i, j) << ") ";
    out << ": " << test.getRowTotal(i) << '\n';
  }
  for (long j = 0; j < columns; ++j)
    out << "--------";
  out << '\n';
  for (long j = 0; j < columns; ++j)
    out << "  " << test.getColumnTotal(j) << "  ";
  out << ": " << test.ivGrandTotal << '\n';
  return out;
}
