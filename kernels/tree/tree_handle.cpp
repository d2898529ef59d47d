// The tree model handle: opening a stored model for scoring one row at a time, classifying rows,
// rewinding and freeing. The handle holds the classifier, one field per model feature, the single-
// record feeder over those fields, the row result, its own kernel global and, for a tree of another
// tool (whose nodes route rows through their predicate elements), the parsed document.
#include "kernels/tree/tree_handle.h"

#include <memory>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/single_record_feeder.h"
#include "kernels/tree/sprint_classifier.h"
#include "kernels/tree/tree_progress.h"
#include "results/model/dom_document.h"
#include "results/model/lang_context.h"

struct VEKTreeModelHandle {
  std::unique_ptr<SPRINTClassifier> classifier;
  std::unique_ptr<VEKArray<VEKField*>> fields;
  std::unique_ptr<VEKDSingleRecordFeeder> feeder;
  VEKTreeRowResult rowResult;
  // The classifier's answer for the current row; rowResult's class text points into it, and its
  // storage serves every row of the handle.
  TreeRecordResult record;
  std::unique_ptr<VEKDOMDocument> document;
  std::unique_ptr<TreeKernelGlobal> global;

  // The classifier goes first: its nodes report their sizes to the global while they are deleted.
  ~VEKTreeModelHandle() {
    classifier.reset();
    document.reset();
    feeder.reset();
    for (long i = 0; fields && i < fields->getCount(); ++i)
      delete fields->get(i);
    fields.reset();
    global.reset();
  }
};

short vekTreeModelOpen(const VEKDMemData& pmml, const VEKLangContext* context, VEKTreeModelHandle*& handle) {
  handle = nullptr;
  auto h = std::make_unique<VEKTreeModelHandle>();
  h->global = std::make_unique<TreeKernelGlobal>();
  h->global->scoring = 1;
  h->global->confidence = 1;
  h->global->unknownCategory = 1;
  h->document = std::make_unique<VEKDOMDocument>();
  short rc = 0;
  h->classifier = std::make_unique<SPRINTClassifier>(rc, h->global.get());
  if (rc < 0)
    return rc;
  if (VEKDOMDocument::parseDocumentReadOnly(pmml, context, *h->document) < 0)
    return -2;
  if ((rc = h->classifier->readTreeXML(*h->document, h->rowResult.hasScoreDistributions, 1)) < 0)
    return rc;
  // Only the trees of other tools route rows through their predicate elements; the system's own
  // trees keep their tests, and the document (larger than the model) goes now, before the tree
  // is copied for scoring.
  if (!h->classifier->foreignPMML)
    h->document.reset();
  h->global->numbersInDouble = h->classifier->foreignPMML ? 1 : 0;
  h->classifier->normalizeCostMatrix();
  if ((rc = h->classifier->prepareTree4Classify()) < 0)
    return rc;
  const VEKDTreeFeatureArray* features = h->classifier->features;
  // The class feature comes after the inputs and is no field of a row to be scored: a row document
  // names the inputs only, and the feeder would take a missing class column for a short row.
  int32_t n = features ? features->size() : 0;
  if (h->classifier->numberOfInputFeatures >= 0 && h->classifier->numberOfInputFeatures < n)
    n = h->classifier->numberOfInputFeatures;
  h->fields = std::make_unique<VEKArray<VEKField*>>(nullptr, n > 2 ? n : 2);
  for (int32_t i = 0; i < n; ++i) {
    const VEKDTreeFeature* feature = (*features)[i];
    const char* name = feature->name().c_str();
    // Types 1 and 2 are the categorical input and class; 0 and 3 the numeric ones.
    const bool categorical = feature->type() == 1 || feature->type() == 2;
    if (categorical)
      h->fields->add(new VEKCategoricalField(name, 0, VEK_FT_CATEGORICAL));
    else
      h->fields->add(new VEKNumericField(name, 0, VEK_FT_CONTINUOUS));
  }
  h->feeder = std::make_unique<VEKDSingleRecordFeeder>();
  if ((rc = h->feeder->setFields(h->fields.get())) < 0)
    return rc;
  h->feeder->allValuesAreValid(0);
  handle = h.release();
  return 0;
}

short vekTreeModelClassify(VEKTreeModelHandle* handle, const char* row, VEKTreeRowResult*& result) {
  result = handle ? &handle->rowResult : nullptr;
  if (!handle)
    return -2;
  VEKTreeRowResult& out = handle->rowResult;
  out.predictedClass = nullptr;
  out.confidence = -1.0;
  if (handle->feeder->setRecordValues(row) == -2)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 8651);
  TreeRecordResult& record = handle->record;
  record.confidence = 0.0;
  record.predictsValue = false;
  const short rc = handle->classifier->classifyRecord(*handle->fields, record, handle->document.get());
  if (rc == 0) {
    out.predictedClass = record.predictedClass.data();
    out.confidence = record.confidence;
    out.predictsValue = record.predictsValue ? 1 : 0;
  }
  return rc;
}

short vekTreeModelFree(VEKTreeModelHandle* handle) {
  delete handle;
  return 0;
}

short vekTreeClasReset(VEKTreeModelHandle* handle) { return handle ? handle->feeder->rewind() : -2; }
