// The neural classification kernel: the order of the calls around one network per opened model.
#include "scoring/neural/neural_kernel.h"

#include <new>

#include "common/component.h"
#include "common/message.h"

// Adapts one neural network to the open, fetch, reset and free calls of a scoring kernel. Open
// builds the handle in stages, fetch computes a row and lets classify fill the handle's own
// record, and the Any variants cast the untyped handle and forward. That record is overwritten by
// the next fetch, so a row's result has to be read or copied before then.
short vekNeuralClasOpen(VEKDMemData pmml, const char*, VEKLangContext* context, VEKNeuralClasHandle** handle) {
  *handle = new (std::nothrow) VEKNeuralClasHandle();
  if (*handle == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4472);
  VEKNeuralClasHandle& h = **handle;
  h.network.reset(new (std::nothrow) VEKNeuralNetwork());
  if (!h.network)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4472);
  h.result.classIdSet = 0;
  h.result.confidenceSet = 0;
  if (h.network->loadPMML(pmml, context) != 0)
    return -2;
  // Tested after loading, because the kind of target is known only then; a continuous target has
  // no categories to predict, so it is refused here.
  const VEKNeuralNormalization* target = h.network->getOutput().getNormalization();
  if (target == nullptr || !target->isDiscrete())
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4490);
  h.classLabels = h.network->getClassLabels();
  return 0;
}

short vekNeuralClasFetch(VEKNeuralClasHandle* handle, const char* rowDocument, VEKModelPredictedClass** result) {
  if (handle->network->computeActivations(rowDocument) < 0)
    return -2;
  handle->network->classify(handle->result, handle->classLabels);
  *result = &handle->result;
  return 0;
}

short vekNeuralModelFree(VEKNeuralClasHandle* handle) {
  delete handle;
  return 0;
}

short vekNeuralClasReset(VEKNeuralClasHandle* handle) { return handle->network->rewindRecordFeeder(); }

short vekNeuralClasOpenAny(VEKDMemData pmml, const char* row, VEKLangContext* context, void** handle) {
  VEKNeuralClasHandle* h = nullptr;
  // Passed on even when rc is -2, so the caller can free a partly built handle.
  const short rc = vekNeuralClasOpen(pmml, row, context, &h);
  *handle = h;
  return rc;
}

short vekNeuralClasFetchAny(void* handle, const char* row, const void** record) {
  VEKModelPredictedClass* result = nullptr;
  const short rc = vekNeuralClasFetch(static_cast<VEKNeuralClasHandle*>(handle), row, &result);
  // After a failed fetch result is still null, and the caller's record pointer keeps its earlier
  // value.
  if (result != nullptr)
    *record = result;
  return rc;
}

short vekNeuralModelFreeAny(void* handle) { return vekNeuralModelFree(static_cast<VEKNeuralClasHandle*>(handle)); }

short vekNeuralClasResetAny(void* handle) { return vekNeuralClasReset(static_cast<VEKNeuralClasHandle*>(handle)); }
