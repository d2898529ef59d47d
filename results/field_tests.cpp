// F tests that a statistics result computes over its own stored fields: the test list (numeric
// fields, then categorical-array entries of numeric kind), the iteration over every unordered pair
// of it with a cursor kept in the result, and the test of two fields by name.
#include <cstring>

#include "common/message.h"
#include "common/numeric_field.h"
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
