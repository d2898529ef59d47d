// The kernel entry and the model's settings from a parameter object (see demographic_kernel.h).
#include "kernels/demclus/demographic_kernel.h"

#include "common/message.h"
#include "common/new_handler.h"
#include "common/string.h"
#include "kernels/demclus/segmentation_model.h"
#include "params/clustering_parameters.h"
#include "results/model/headed_model.h"

// Carries one clustering run from a parameter object to a headed model. The settings taken from
// the parameters configure a segmentation model, which opens its first segment, makes its passes
// and writes into the result that the parameters hold; that same result is then wrapped for the
// caller. A single status links the steps: a negative value skips the remaining ones, while zero
// or a positive warning lets the run go on.
VEKSModelSettings vekModelSettingsOf(const VEKDemoClusteringParameters& p) {
  VEKSModelSettings s;
  s.input = p.getDataSourceInput();
  s.miningSettings = p.getMiningSettings();
  s.maxExecTime = p.getMaxExecTime();
  s.minPercentData = p.getMinPercentData();
  s.useMode = p.getUseMode();
  s.activeFields = p.getActiveFields();
  s.supplementaryFields = p.getSupplementaryFields();
  s.activeFieldsSetByUser = p.getActiveFieldsSetByUser();
  s.statisticsFields = p.getStatisticsFields();
  s.distanceUnits = p.getDistanceUnits();
  s.widthUnits = p.getWidthUnits();
  s.fieldWeights = p.getFieldWeights();
  s.weightingFlags = p.getWeightingFlags();
  s.simMatrixVmps = p.getSimMatrixVmps();
  s.result = p.getResult();
  s.maxClusters = p.getMaxNumberOfClusters();
  s.similarityThreshold = p.getSimilarityThreshold();
  return s;
}

short vekDemoClusteringKernel(VEKDemoClusteringParameters* parameters, VEKHeadedModel** model,
                              VEKCallType callType) {
  if (parameters == nullptr || model == nullptr)
    return -2;
  short status = 0;
  try {
    // The constructor reports through status, so it must be checked before the first segment is
    // created.
    VEKSSegmentationModel segmentation(status, vekModelSettingsOf(*parameters));
    if (status >= 0)
      status = segmentation.createFirstSegment();
    if (status >= 0)
      status = segmentation.doSegmentation();
    if (status >= 0)
      status = segmentation.writeResult();
    if (status >= 0) {
      VEKDClusteringResult* result = parameters->getResult();
      const char* name = result->getName();
      short rc = 0;
      // Writing the model's text shows rows and stops for a cancel (3180) like the passes.
      VEKModelWriteWatch watch([] {
        const VEKCancelState answer = VEKMsg::pollStatus(-1.0);
        return answer == VEK_CANCEL_REQUESTED ? VEKMsg::raiseStop(VEK_COMP_KERNEL, 3180) : short(0);
      });
      // The headed model stays in a local pointer until rc is known. A negative rc deletes it and
      // leaves the caller's pointer untouched; otherwise ownership passes to the caller. A result
      // without a name gets an empty one.
      auto* headed = new VEKHeadedModel(rc, callType, VEKString(name != nullptr ? name : ""),
                                        VEKString::getDefaultLocale(),
                                        VEKString::getConverterName(VEKString::getDefaultConverter()), result);
      if (rc < 0) {
        delete headed;
      } else {
        *model = headed;
      }
      status = rc;
    }
  } catch (VEKMemoryException&) {
    *model = nullptr;
    // The segmentation model is already destroyed by stack unwinding here. Other exception types
    // pass through without resetting the caller's pointer.
    throw;
  }
  // A read ended for a cancel request (a rewind, say) fails without a word of its own.
  if (status < 0)
    VEKMsg::stopForCancelledRead(VEK_COMP_KERNEL, 3180);
  return status;
}
