// The entry points of the tree kernel that the classification build and test tasks call. This file
// holds the combination of a training model with the test result of its validation data: the test
// TreeModel goes, inside an Extension, right before the training model's closing TreeModel tag.
#pragma once

#include "common/call_type.h"

class VEKHeadedModel;

//! Replaces training (a headed model the caller owns) by a new one whose PMML carries the TreeModel
//! of test inside an "<Extension>" just before the training "</TreeModel>". 0; the status of a
//! failed step (training unchanged, also when the new model cannot be made); or -2 after 8519 when
//! either document has no TreeModel.
short vekTreeClassCombineTrainingAndTest(VEKHeadedModel* test, VEKHeadedModel*& training);
