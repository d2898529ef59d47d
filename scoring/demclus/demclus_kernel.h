// The demographic kernel of the clustering scoring library: a demographic clustering model (result
// type 10) rebuilt once per statement from its stored result and applied to one row document at a
// time. Each row gets its best and second-best cluster with their scores, the confidence of the
// choice and the row's quality in each cluster.
#pragma once

#include "common/mem_data.h"
#include "results/model/lang_context.h"
#include "scoring/kernel_table.h"

class VEKDSingleRecordFeeder;
class VEKSSegmentationModel;
struct VEKModelAssignedCluster;

//! The value of a score or confidence that is not set (the smallest normal double).
constexpr double kVEKNoClusterValue = 2.2250738585072014e-308;

//! Opens the demographic model of pmml (UTF-16BE); the row of the first call is not read. handle is
//! cleared first and set only on success; the merged status of the steps.
short vekDemoClusOpen(VEKDMemData pmml, const char* row, VEKLangContext* context, void** handle);
//! Scores one row: record receives the handle's VEKModelAssignedCluster (overwritten by the next
//! row). The feeder's negative status (no record then), else the merged status.
short vekDemoClusFetch(void* handle, const char* row, const void** record);
//! Frees the handle and all it holds: 0, -2 for a null handle.
short vekDemoClusFree(void* handle);
//! Rewinds the handle's row feeder: its status (-2 for a null handle).
short vekDemoClusReset(void* handle);

//! Fills record from the model's last comparison (processOneRecord, mode 1, on the row in its fields)
//! and the segments' reference scores: -2 without a record, else 0.
short vekDemoClusScoreRecord(VEKSSegmentationModel& model, VEKModelAssignedCluster* record);

//! Makes the model's active fields the feeder's, in the order categorical, discrete numeric,
//! continuous: the feeder's status.
short vekDemoClusFeedFields(const VEKSSegmentationModel& model, VEKDSingleRecordFeeder& feeder);

//! Converts an old demographic clustering result file into a PMML file: the merged status.
short vekDemoClusConvertV6(const char* oldFile, const char* newFile);

//! The kernel-table row of demographic clustering models.
inline constexpr VEKScoringKernel kVEKDemoClusKernel = {VEK_RT_DEMOGRAPHIC_CLUSTERING, vekDemoClusOpen,
                                                        vekDemoClusFetch, vekDemoClusFree, vekDemoClusReset,
                                                        VEK_RECORD_ASSIGNED_CLUSTER};
