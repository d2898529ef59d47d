// The six statistics arrays a segment is made from (continuous, discrete-numeric and categorical
// active fields, then the same for supplementary fields), with empty statistics standing in for a
// field that has none, so that every field keeps its position. The statistics are borrowed.
#pragma once

#include <memory>
#include <vector>

#include "kernels/demclus/segment.h"

class VEKSStatisticsSet {
public:
  VEKSSegment::ContinuousStats cont{nullptr, 2}, suppCont{nullptr, 2};
  VEKSSegment::DiscreteStats disc{nullptr, 2}, cat{nullptr, 2}, suppDisc{nullptr, 2}, suppCat{nullptr, 2};

  //! Appends s, or empty statistics when s is null.
  void add(VEKSSegment::ContinuousStats& into, VEKContinuousStatistics* s) {
    if (s == nullptr) {
      emptyCont.push_back(std::make_unique<VEKContinuousStatistics>(10, 0.0, 0.0, 0.0, VEK_WIDTH_ABSOLUTE));
      s = emptyCont.back().get();
    }
    into.add(s);
  }
  void add(VEKSSegment::DiscreteStats& into, VEKDiscreteStatistics* s) {
    if (s == nullptr) {
      emptyDisc.push_back(std::make_unique<VEKDiscreteStatistics>());
      s = emptyDisc.back().get();
    }
    into.add(s);
  }
  //! A new segment holding copies of the statistics.
  VEKSSegment* newSegment(short& rc, const VEKSSegment::NumericFields* discFields,
                          const VEKSSegment::NumericFields* suppDiscFields, const VEKArray<double>* contUnits,
                          const VEKArray<double>* discUnits, VEKSModelContext* model) const {
    return new VEKSSegment(rc, &cont, &disc, &cat, &suppCont, &suppDisc, &suppCat, discFields, suppDiscFields,
                           contUnits, discUnits, model);
  }

private:
  std::vector<std::unique_ptr<VEKContinuousStatistics>> emptyCont;
  std::vector<std::unique_ptr<VEKDiscreteStatistics>> emptyDisc;
};
