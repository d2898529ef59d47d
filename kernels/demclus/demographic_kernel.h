// The entry of the demographic clustering kernel: a checked parameter object in, a headed
// clustering model out. The model of the run lives on the entry's stack; the clustering result it
// fills belongs to the parameter object.
#pragma once

#include "common/call_type.h"
#include "kernels/demclus/segmentation_model.h"

class VEKDemoClusteringParameters;
class VEKHeadedModel;

//! Builds a clustering model from the training data of the parameters (whose checkParameters
//! succeeded): 0 or a positive warning status with *model a new headed model the caller owns, or a
//! negative status with *model left as the caller set it (null after an out-of-memory exception,
//! which is thrown on). callType goes to the headed model unchanged.
//! The values of a parameter object that the model of a run reads (nothing is copied).
VEKSModelSettings vekModelSettingsOf(const VEKDemoClusteringParameters& parameters);

short vekDemoClusteringKernel(VEKDemoClusteringParameters* parameters, VEKHeadedModel** model,
                              VEKCallType callType);
