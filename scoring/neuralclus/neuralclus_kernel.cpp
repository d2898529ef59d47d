// The neural clustering kernel: the order of the calls around one network per opened model.
#include "scoring/neuralclus/neuralclus_kernel.h"

#include <new>

#include "common/component.h"
#include "common/message.h"

// Puts one network and one result record into a heap handle and passes each kernel call on to
// them. Open builds both and loads the model, fetch turns a row into activations and then assigns
// clusters from them into the handle's record, and rewind and free go to the network. The Any
// functions cast the kernel table's untyped handles and records and call the typed ones. A fetch
// needs an opened handle, and it overwrites the record that the fetch before it handed out.
short vekNeuralClusOpen(VEKDMemData pmml, const char*, VEKLangContext* context, VEKNeuralClusHandle** handle) {
  *handle = new (std::nothrow) VEKNeuralClusHandle();
  if (*handle == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4472);
  VEKNeuralClusHandle& h = **handle;
  h.network.reset(new (std::nothrow) VEKKohonenNetwork());
  if (!h.network)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4472);
  VEKModelAssignedCluster& r = h.result;
  r.clusterId1Set = r.score1Set = r.clusterId2Set = r.score2Set = r.confidenceSet = r.quality1Set = 0;
  r.qualities.clear();
  return h.network->loadPMML(pmml, context) == 0 ? 0 : -2;
}

short vekNeuralClusFetch(VEKNeuralClusHandle* handle, const char* rowDocument, VEKModelAssignedCluster** result) {
  // The activations are computed before the record is touched, so a refused row leaves the last
  // good row's clusters in it.
  if (handle == nullptr || !handle->network || handle->network->computeActivations(rowDocument) < 0)
    return -2;
  handle->network->assignCluster(handle->result);
  *result = &handle->result;
  return 0;
}

short vekNeuralModelFree(VEKNeuralClusHandle* handle) {
  if (handle != nullptr && handle->network)
    handle->network->clear();
  delete handle;
  return 0;
}

short vekNeuralClusRewind(VEKNeuralClusHandle* handle) {
  if (handle == nullptr || !handle->network)
    return -2;
  return handle->network->rewindRecordFeeder();
}

short vekNeuralClusOpenAny(VEKDMemData pmml, const char* row, VEKLangContext* context, void** handle) {
  VEKNeuralClusHandle* h = nullptr;
  const short rc = vekNeuralClusOpen(pmml, row, context, &h);
  *handle = h;
  return rc;
}

short vekNeuralClusFetchAny(void* handle, const char* row, const void** record) {
  VEKModelAssignedCluster* result = nullptr;
  const short rc = vekNeuralClusFetch(static_cast<VEKNeuralClusHandle*>(handle), row, &result);
  // After a refused row result is still null, and the caller's record pointer keeps its value.
  if (result != nullptr)
    *record = result;
  return rc;
}

short vekNeuralClusFreeAny(void* handle) { return vekNeuralModelFree(static_cast<VEKNeuralClusHandle*>(handle)); }

short vekNeuralClusRewindAny(void* handle) {
  return vekNeuralClusRewind(static_cast<VEKNeuralClusHandle*>(handle));
}
