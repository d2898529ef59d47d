// VEKDClassificationResult as the classification parameters need it: the result object that a
// classification run fills, created by the parameter object and owned by it, and the reader of the
// model sections a test run starts from. The tree kernel's counts, labels and model are added to this
// class where it is defined for the kernel; the parameters use only what is declared here.
#pragma once

#include "results/descr_stats_result.h"

class VEKDClassificationResult : public VEKDBasicDescrStatsResult {
public:
  //! An empty result.
  VEKDClassificationResult() = default;
  //! Reading a whole model is the kernel's part: -2 here.
  short loadResults(VEKDMemData, const VEKLangContext*) override { return -2; }
  //! Sets the kind of result (tree classification model or test result).
  void setResultType(VEK_ResultType type) { ivResultType = type; }
};
