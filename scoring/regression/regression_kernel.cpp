// The logistic-regression kernel over the regression model.
#include "scoring/regression/regression_kernel.h"

#include "scoring/regression/regression_messages.h"

short vekRegClasOpen(VEKDMemData pmml, const char*, VEKLangContext* context, void** handle) {
  auto* h = new VEKRegressionScoringHandle();
  *handle = h;
  h->model = std::make_unique<VEKRegressionModel>();
  h->result.classId = nullptr;
  h->result.classIdSet = 0;
  h->result.confidence = -1.0;
  h->result.confidenceSet = 0;
  if (h->model->loadPMML(&pmml, context) < 0)
    return vekRegressionRaise(-2, 7506);
  if (!h->model->isLogisticRegression())
    return vekRegressionRaise(-2, 7512);
  h->model->getClassLabels(h->classLabels);
  return 0;
}

short vekRegClasFetch(void* handle, const char* row, const void** record) {
  auto* h = static_cast<VEKRegressionScoringHandle*>(handle);
  int classIndex = 0, classified = 0;
  double confidence = -1.0;
  const short rc = h->model->classify(row, classIndex, confidence, classified);
  if (rc < 0) {
    // An unreadable row has its message already; a model without tables is reported here.
    if (!h->model->regressionTables.empty())
      return rc;
    vekRegressionTrace(1, "error while classifying, exiting!");
    return vekRegressionRaise(-2, 7505);
  }
  if (classified)
    h->result.classId = const_cast<char*>(h->classLabels[static_cast<size_t>(classIndex)].c_str());
  h->result.classIdSet = classified;
  h->result.confidenceSet = classified;
  h->result.confidence = confidence;
  *record = &h->result;
  return 0;
}

short vekRegClasFree(void* handle) {
  delete static_cast<VEKRegressionScoringHandle*>(handle);
  return 0;
}

short vekRegClasReset(void* handle) {
  auto* h = static_cast<VEKRegressionScoringHandle*>(handle);
  if (!h || !h->model)
    return vekRegressionRaise(-2, 7505);
  return h->model->rewind();
}
