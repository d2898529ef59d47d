// The entry points of the tree kernel that the classification build and test tasks call: the build
// grows, prunes and evaluates a tree on the training data and returns it as a headed model (tested on
// the validation data when the settings name them, the test result carried in an Extension right
// before the training model's closing TreeModel tag); the test applies a stored tree model to test
// data and returns the test result as a headed model.
#pragma once

#include "common/call_type.h"

class TreeKernelGlobal;
class VEKDClassificationResult;
class VEKHeadedModel;
class VEKTreeClassifParameters;

//! Fills the run's global from the checked parameters and the power options: 0, or -2 when the
//! run is cancelled (8667) or a mode letter is wrong.
short modelingInit(VEKTreeClassifParameters& parameters, TreeKernelGlobal& global);

//! Builds a tree on the parameters' training data: 0 and a new model (owned by the caller), or a
//! negative status and null.
short vekTreeClassBuild(VEKTreeClassifParameters* parameters, VEKHeadedModel*& model, VEKCallType callType);

//! Tests the stored tree model input (left to the caller) on the parameters' data: 0 and a new
//! model holding the test result (owned by the caller), or a negative status and null.
short vekTreeClassTest(VEKTreeClassifParameters* parameters, VEKHeadedModel*& testModel, VEKCallType callType,
                       VEKHeadedModel* input);

//! Replaces training (a headed model the caller owns) by a new one whose PMML carries the TreeModel
//! of test inside an "<Extension>" just before the training "</TreeModel>". 0; the status of a
//! failed step (training unchanged, also when the new model cannot be made); or -2 after 8519 when
//! either document has no TreeModel.
//! Deletes the tree that a build or test run left in result once its model is made: a tree of
//! vekTreeTeardownNodes() nodes or more beside the call (which needs none of it), a smaller one at once.
void vekTreeReleaseResultTree(VEKDClassificationResult* result);

short vekTreeClassCombineTrainingAndTest(VEKHeadedModel* test, VEKHeadedModel*& training);
