// The logistic-regression kernel over the regression model.
#include "scoring/regression/regression_kernel.h"

#include "scoring/regression/regression_messages.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/message.h"

short vekRegClasOpen(VEKDMemData pmml, const char*, VEKLangContext* context, void** handle) {
  auto* h = new VEKRegressionScoringHandle();
  *handle = h;
  h->model = std::make_unique<VEKRegressionModel>();
  h->result.classId = nullptr;
  h->result.classIdSet = 0;
  h->result.confidence = -1.0;
  h->result.confidenceSet = 0;
  // The reader names the cause in its own message. An SQL message shows only its first 70
  // characters, so 7506 carries that message first rather than hiding it behind its own text.
  const bool messages = VEKMsg::instanceExists();
  const VEKString before = messages ? VEKMsg::getLastMessage() : VEKString();
  if (h->model->loadPMML(&pmml, context) < 0) {
    VEKString cause = messages ? VEKMsg::getLastMessage() : VEKString();
    if (cause == before)
      cause = VEKString();
    // Its text without the letter and number ("E 7500: "), which would take room from the cause.
    std::string text(cause.c_str(), cause.length());
    const size_t colon = text.find(": ");
    if (colon != std::string::npos && colon >= 3 && std::isupper(static_cast<unsigned char>(text[0])) &&
        text[1] == ' ' && std::all_of(text.begin() + 2, text.begin() + static_cast<std::ptrdiff_t>(colon),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
      text.erase(0, colon + 2);
    return vekRegressionRaise(-2, 7506, text.c_str());
  }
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
