// The tree kernel of the classification scoring library: a decision-tree model (result type 4) opened
// once per statement and applied to one row document at a time. The tree itself (reading the PMML,
// walking it for a record, the costs) is the tree classifier's; the kernel keeps its handle and hands
// out the predicted class record the framework serialises.
#pragma once

#include "common/mem_data.h"
#include "results/model/lang_context.h"
#include "scoring/kernel_table.h"

//! Opens the tree model of pmml (UTF-16BE); the row of the first call is not read. 0 and handle set,
//! or the negative status of the step that failed (nothing is left allocated).
short vekTreeClasOpen(VEKDMemData pmml, const char* row, VEKLangContext* context, void** handle);
//! Classifies one row: record receives the handle's VEKModelPredictedClass (owned by the handle,
//! overwritten by the next row). 0, 1 when the row was not classified (null class, confidence -1),
//! -2 after 8651 for a row document the feeder refuses.
short vekTreeClasFetch(void* handle, const char* row, const void** record);
//! Frees the handle and all it holds; 0.
short vekTreeClasFree(void* handle);
//! Rewinds the handle's row feeder; its status.
short vekTreeClasResetHandle(void* handle);

//! The kernel-table row of tree classification models.
inline constexpr VEKScoringKernel kVEKTreeClassKernel = {VEK_RT_TREE_CLASSIFICATION, vekTreeClasOpen, vekTreeClasFetch,
                                                         vekTreeClasFree, vekTreeClasResetHandle,
                                                         VEK_RECORD_PREDICTED_CLASS};
