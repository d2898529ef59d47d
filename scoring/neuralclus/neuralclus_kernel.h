// The neural clustering kernel of the clustering scoring library: a centre-based neural clustering
// model (result type 13) opened once per statement and applied to one row document at a time. The
// handle owns the network and the result record every fetch hands out.
#pragma once

#include <memory>

#include "common/mem_data.h"
#include "results/model/lang_context.h"
#include "scoring/kernel_table.h"
#include "scoring/neuralclus/kohonen_network.h"
#include "scoring/result_string.h"

//! The kernel handle of one opened neural clustering model.
struct VEKNeuralClusHandle {
  //! The loaded network; null when it could not be created.
  std::unique_ptr<VEKKohonenNetwork> network;
  //! The record every fetch fills.
  VEKModelAssignedCluster result;
};

//! Opens the model of pmml (UTF-16BE); the first row is not read. The handle is written at once, so
//! that a failed open leaves what was built for the framework to free. 0, or -2 after a message.
short vekNeuralClusOpen(VEKDMemData pmml, const char* firstRow, VEKLangContext* context,
                        VEKNeuralClusHandle** handle);
//! Scores one row: result receives the handle's record. 0, or -2 after 4483 (result untouched).
short vekNeuralClusFetch(VEKNeuralClusHandle* handle, const char* rowDocument, VEKModelAssignedCluster** result);
//! Frees the handle and all it owns (null: nothing); 0. The classification kernel frees its own
//! handle type through the same name; the handle's type tells them apart.
short vekNeuralModelFree(VEKNeuralClusHandle* handle);
//! Rewinds the network's record feeder: its status, or -2 after 4471.
short vekNeuralClusRewind(VEKNeuralClusHandle* handle);

// The same operations over the kernel table's untyped handles and records.
short vekNeuralClusOpenAny(VEKDMemData pmml, const char* firstRow, VEKLangContext* context, void** handle);
short vekNeuralClusFetchAny(void* handle, const char* rowDocument, const void** record);
short vekNeuralClusFreeAny(void* handle);
short vekNeuralClusRewindAny(void* handle);

//! The kernel-table row of centre-based neural clustering models.
inline constexpr VEKScoringKernel kVEKNeuralClusKernel = {VEK_RT_NEURAL_CLUSTERING, vekNeuralClusOpenAny,
                                                          vekNeuralClusFetchAny, vekNeuralClusFreeAny,
                                                          vekNeuralClusRewindAny, VEK_RECORD_ASSIGNED_CLUSTER};
