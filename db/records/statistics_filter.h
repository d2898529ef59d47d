// The statistics filter: reads through to its lower source and gathers the statistics of chosen
// fields on the way (counts, sums and extremes in the first pass, histograms in the second).
#pragma once

#include "fields/statistics_methods.h"
#include "db/records/input_filter.h"

class VEKInStatisticsFilter : public VEKInputFilter, public VEKStatisticsMethods {
public:
  //! Over the lower source (not owned unless set so afterwards); reserved has no effect.
  VEKInStatisticsFilter(VEKDataInput* lower, long reserved) : VEKInputFilter(lower, reserved) {}
  ~VEKInStatisticsFilter() override = default;

  //! Gathers for every continuous and discrete field unless initStatistics chose some; a new pass.
  short open() override;
  //! The lower source's record, counted in the statistics (skipped records are not counted).
  int getNextRecord() override;
  //! Ends the pass, then rewinds the lower source.
  short rewind() override;
  //! Ends the pass, then closes the lower source.
  void close() override;

  //! Gathers the statistics of the named fields (continuous and discrete ones).
  void initStatistics(const VEKArray<char*>& names);
};
