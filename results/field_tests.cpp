// F tests that a statistics result computes over its own stored fields: the test list (numeric
// fields, then categorical-array entries of numeric kind), the iteration over every unordered pair
// of it with a cursor kept in the result, and the test of two fields by name.
#include <cstring>
#include <memory>
#include <string>

#include "common/message.h"
#include "fields/field_statistics.h"
#include "fields/numeric_field.h"
#include "results/descr_stats_result.h"
#include "results/stat_tests.h"

namespace {

bool isNumericKind(const VEKField* field) {
  if (field == nullptr)
    return false;
  VEK_FieldType type = field->getFieldType();
  return type == VEK_FT_CONTINUOUS || type == VEK_FT_DISCRETE_NUMERIC || type == VEK_FT_NUMERIC;
}

} // namespace

void VEKDBasicDescrStatsResult::updateCounters() {
  const auto* numeric = getNumericFields();
  const auto* categorical = getCategoricalFields();
  if (ivNumericFieldCount == -1)
    ivNumericFieldCount = numeric ? numeric->count : 0;
  if (ivCategoricalFieldCount == -1)
    ivCategoricalFieldCount = categorical ? categorical->count : 0;
  if (ivPartitionCount == -1)
    ivPartitionCount = getPartitionCount();
}

// The field at a position of the test list (numeric fields, then the categorical array); null
// where the position holds no field of numeric kind.
const VEKNumericField* VEKDBasicDescrStatsResult::fTestField(long position) const {
  if (position < ivNumericFieldCount)
    return getNumericFields() ? getNumericFields()->get(position) : nullptr;
  const VEKField* field = getCategoricalFields() ? getCategoricalFields()->get(position - ivNumericFieldCount) : nullptr;
  return isNumericKind(field) ? dynamic_cast<const VEKNumericField*>(field) : nullptr;
}

long VEKDBasicDescrStatsResult::getNumberOfFTests() {
  updateCounters();
  long usable = ivNumericFieldCount;
  for (long i = 0; i < ivCategoricalFieldCount; ++i)
    if (fTestField(ivNumericFieldCount + i) != nullptr)
      ++usable;
  return usable * (usable - 1) / 2;
}

int VEKDBasicDescrStatsResult::getFirstFTest(short& rc, VEKDFTestResult& test) {
  updateCounters();
  ivPairCursorFirst = -1;
  ivPairCursorSecond = ivNumericFieldCount + ivCategoricalFieldCount;
  return getNextFTest(rc, test);
}

int VEKDBasicDescrStatsResult::getNextFTest(short& rc, VEKDFTestResult& test) {
  const long end = ivNumericFieldCount + ivCategoricalFieldCount;
  for (;;) {
    if (ivPairCursorSecond >= end) {
      ivPairCursorFirst = ivPairCursorFirst + 1;
      ivPairCursorSecond = ivPairCursorFirst;
    }
    while (ivPairCursorFirst < end && fTestField(ivPairCursorFirst) == nullptr)
      ivPairCursorSecond = ++ivPairCursorFirst;
    if (ivPairCursorFirst >= end)
      return 0;
    do
      ++ivPairCursorSecond;
    while (ivPairCursorSecond < end && fTestField(ivPairCursorSecond) == nullptr);
    if (ivPairCursorSecond < end)
      break;
  }
  rc = computeFTest(fTestField(ivPairCursorFirst)->getName(), fTestField(ivPairCursorSecond)->getName(), test);
  return 1;
}

short VEKDBasicDescrStatsResult::computeFTest(const char* name1, const char* name2, VEKDFTestResult& test) {
  test.reset();
  if (name1 == nullptr || name2 == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_RESULT, 2170);
  const VEKNumericField* first = nullptr;
  const VEKNumericField* second = nullptr;
  auto consider = [&](const VEKNumericField* field) {
    if (field == nullptr)
      return;
    if (first == nullptr && std::strcmp(field->getName(), name1) == 0)
      first = field;
    if (second == nullptr && std::strcmp(field->getName(), name2) == 0)
      second = field;
  };
  const auto* numeric = getNumericFields();
  for (long i = 0; numeric && i < numeric->count && !(first && second); ++i)
    consider(numeric->get(i));
  const auto* categorical = getCategoricalFields();
  for (long i = 0; categorical && i < categorical->count && !(first && second); ++i)
    if (isNumericKind(categorical->get(i)))
      consider(dynamic_cast<const VEKNumericField*>(categorical->get(i)));
  const char* resultName = getName() ? getName() : "";
  if (first == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_RESULT, 2171, name1, resultName);
  if (second == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_RESULT, 2171, name2, resultName);
  test.setFieldName(1, name1);
  test.setFieldName(2, name2);
  const VEKNumericField* fields[] = {first, second};
  for (int which = 1; which <= 2; ++which) {
    long count = 0;
    double mean = 0, variance = 0, minimum = 0, maximum = 0;
    fields[which - 1]->numericStats(count, mean, variance, minimum, maximum);
    test.setStatistics(which, count, variance);
  }
  return test.compute();
}

long VEKDBasicDescrStatsResult::getNumberOfContingencyTables() {
  updateCounters();
  return ivPartitionCount >= 2 ? ivNumericFieldCount + ivCategoricalFieldCount : 0;
}

int VEKDBasicDescrStatsResult::getFirstContingencyTable(short& rc, VEKDChiSquareTestResult& table) {
  updateCounters();
  ivFieldCursor = -1;
  return ivPartitionCount >= 2 ? getNextContingencyTable(rc, table) : 0;
}

int VEKDBasicDescrStatsResult::getNextContingencyTable(short& rc, VEKDChiSquareTestResult& table) {
  if (ivPartitionCount < 2)
    return 0;
  ++ivFieldCursor;
  if (ivFieldCursor >= ivNumericFieldCount + ivCategoricalFieldCount)
    return 0;
  const VEKField* field = ivFieldCursor < ivNumericFieldCount
                              ? static_cast<const VEKField*>(getNumericFields()->get(ivFieldCursor))
                              : getCategoricalFields()->get(ivFieldCursor - ivNumericFieldCount);
  rc = computeContingencyTable(field ? field->getName() : nullptr, table);
  return 1;
}

namespace {

char* partitionLabel(const VEKDBasicPartition* partition, long index) {
  std::string label = partition->getName() ? partition->getName() : std::to_string(index);
  char* copy = new char[label.size() + 1];
  std::memcpy(copy, label.c_str(), label.size() + 1);
  return copy;
}

} // namespace

// Rows are the partitions whose statistics of the field hold counts, given consecutive indexes so
// that partitions without counts leave no gaps; columns are the field's values or histogram buckets.
short VEKDBasicDescrStatsResult::computeContingencyTable(const char* fieldName, VEKDChiSquareTestResult& table) {
  if (fieldName == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_RESULT, 2170);
  long numericIndex = indexOfField(getNumericFields(), fieldName);
  long categoricalIndex = numericIndex < 0 ? indexOfField(getCategoricalFields(), fieldName) : -1;
  const char* resultName = getName() ? getName() : "";
  if (numericIndex < 0 && categoricalIndex < 0)
    return VEKMsg::exception(-2, VEK_COMP_RESULT, 2118, fieldName, resultName);
  table.reset();
  table.setFieldName(fieldName);
  long partitions = getPartitionCount();
  long rows = 0;
  if (numericIndex >= 0) {
    const VEKContinuousStatistics* statistics = getNumericFields()->get(numericIndex)->getContStatistics();
    // Bucket indexes 0 to n + 1: the outer two hold the values below and above the histogram.
    long m = statistics && statistics->getSumOfFrequencies(0) > 0 ? statistics->getNumberOfBuckets() + 2 : 0;
    for (long i = 0; i < m; ++i) {
      char* label = nullptr;
      if (statistics->getBucketLabel(i, label) && label)
        table.setColumnLabel(i, label, m);
    }
    for (long p = 0; p < partitions && m > 0; ++p) {
      const VEKDBasicPartition* partition = getPartitions()->get(p);
      const auto* all = partition ? partition->getContinuousStatistics() : nullptr;
      const VEKContinuousStatistics* own = all ? all->get(numericIndex) : nullptr;
      if (own == nullptr || own->getSumOfFrequencies(0) <= 0)
        continue;
      auto counts = std::make_unique<VEKArray<long>>(0L, m);
      for (long i = 0; i < m; ++i)
        counts->add(own->getFrequency(i));
      table.setOwnedRow(rows++, std::move(counts), partitionLabel(partition, p), partitions);
    }
  } else {
    const VEKField* field = getCategoricalFields()->get(categoricalIndex);
    const VEKDiscreteStatistics* statistics = field->getDiscrStatistics();
    const VEKArray<long>* frequencies = statistics ? statistics->getFrequencies() : nullptr;
    if (frequencies && frequencies->count > 0)
      table.setColumnLabels(field->getValueTexts());
    for (long p = 0; p < partitions; ++p) {
      const VEKDBasicPartition* partition = getPartitions()->get(p);
      const auto* all = partition ? partition->getDiscreteStatistics() : nullptr;
      const VEKDiscreteStatistics* own = all ? all->get(categoricalIndex) : nullptr;
      const VEKArray<long>* counts = own ? own->getFrequencies() : nullptr;
      if (counts == nullptr || counts->count == 0 || own->getSumOfFrequencies() <= 0)
        continue;
      table.setRow(rows++, counts, partitionLabel(partition, p), partitions);
    }
  }
  return table.compute(resultName);
}
