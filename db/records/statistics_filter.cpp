// The statistics filter's passes: open starts one, every record read counts, rewind and close end
// one (the statistics part decides whether another pass is needed).
#include "db/records/statistics_filter.h"

#include <memory>

short VEKInStatisticsFilter::open() {
  if (!ivFieldsSet) {
    // Held until both are made: a failed allocation for the second must not lose the first.
    std::unique_ptr<VEKArray<VEKNumericField*>> continuous(getAllContinuousFields());
    std::unique_ptr<VEKArray<VEKField*>> discrete(getAllDiscreteFields());
    setFields(continuous.release(), discrete.release());
  }
  startPass();
  return VEKInputFilter::open();
}

int VEKInStatisticsFilter::getNextRecord() {
  const int rc = VEKInputFilter::getNextRecord();
  if (rc)
    updatePass();
  return rc;
}

short VEKInStatisticsFilter::rewind() {
  endPass();
  return VEKInputFilter::rewind();
}

void VEKInStatisticsFilter::close() {
  endPass();
  VEKInputFilter::close();
}

void VEKInStatisticsFilter::initStatistics(const VEKArray<char*>& names) {
  ivEnabled = 1;
  setFields(getContinuousFields(names), getDiscreteFields(names));
}
