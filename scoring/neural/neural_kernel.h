// The neural classification kernel of the classification scoring library: a PMML NeuralNetwork model
// (result type 7) opened once per statement and applied to one row document at a time. The handle
// owns the network, the class labels (the texts the result's class id points into) and the result
// record every fetch hands out.
#pragma once

#include <memory>
#include <vector>

#include "common/mem_data.h"
#include "results/model/lang_context.h"
#include "scoring/kernel_table.h"
#include "scoring/neural/neural_network.h"

//! The kernel handle of one opened neural classification model.
struct VEKNeuralClasHandle {
  //! The loaded network.
  std::unique_ptr<VEKNeuralNetwork> network;
  //! The record every fetch fills; its class id points into classLabels.
  VEKModelPredictedClass result;
  //! The output categories in output-neuron order, fixed at open.
  std::vector<VEKString> classLabels;
};

//! Opens the model of pmml (UTF-16BE); the first row is not read. The handle is written at once, so
//! that a failed open leaves what was built for the framework to free. 0, or -2 after a message.
short vekNeuralClasOpen(VEKDMemData pmml, const char* firstRow, VEKLangContext* context,
                        VEKNeuralClasHandle** handle);
//! Scores one row: result receives the handle's record. 0, or -2 after 4483 (result untouched).
short vekNeuralClasFetch(VEKNeuralClasHandle* handle, const char* rowDocument, VEKModelPredictedClass** result);
//! Frees the handle and all it owns (null: nothing); 0.
short vekNeuralModelFree(VEKNeuralClasHandle* handle);
//! Rewinds the network's record feeder: its status, or -2 after 4471.
short vekNeuralClasReset(VEKNeuralClasHandle* handle);

// The same operations over the kernel table's untyped handles and records.
short vekNeuralClasOpenAny(VEKDMemData pmml, const char* firstRow, VEKLangContext* context, void** handle);
short vekNeuralClasFetchAny(void* handle, const char* rowDocument, const void** record);
short vekNeuralModelFreeAny(void* handle);
short vekNeuralClasResetAny(void* handle);

//! The kernel-table row of neural classification models.
inline constexpr VEKScoringKernel kVEKNeuralClassKernel = {VEK_RT_NEURAL_CLASSIFICATION, vekNeuralClasOpenAny,
                                                           vekNeuralClasFetchAny, vekNeuralModelFreeAny,
                                                           vekNeuralClasResetAny, VEK_RECORD_PREDICTED_CLASS};
