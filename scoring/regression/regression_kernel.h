// The logistic-regression kernel of the classification scoring library (result type 31): the model
// is read from the stored PMML once per statement and classifies one row document at a time. Linear
// and stepwise polynomial regression models are not classification models and are refused at open.
#pragma once

#include <memory>
#include <vector>

#include "common/mem_data.h"
#include "common/string.h"
#include "results/model/lang_context.h"
#include "scoring/kernel_table.h"
#include "scoring/regression/regression_model.h"
#include "scoring/result_string.h"

//! The kernel handle: the model, the record of the last row and the class label of every table.
struct VEKRegressionScoringHandle {
  std::unique_ptr<VEKRegressionModel> model;
  VEKModelPredictedClass result;
  std::vector<VEKString> classLabels;  //!< result.classId points into these
};

//! Reads the model of pmml (UTF-16BE); the first row is not read. handle receives the kernel handle
//! before anything can fail (the framework frees it). 0, or the status of 7506 (unreadable model) or
//! 7512 (not a logistic regression).
short vekRegClasOpen(VEKDMemData pmml, const char* row, VEKLangContext* context, void** handle);
//! Classifies a row: record receives the handle's record (classId and confidence unset when no table
//! has a value for the row). -2 for a row document that cannot be read (7504) or a model without
//! tables (7505).
short vekRegClasFetch(void* handle, const char* row, const void** record);
//! Frees the handle and all it holds (null allowed); 0.
short vekRegClasFree(void* handle);
//! Rewinds the model's row reading: 0, or the status of 7505 (also before the first row).
short vekRegClasReset(void* handle);

//! The kernel-table row of logistic-regression classification models.
inline constexpr VEKScoringKernel kVEKRegressionClassKernel = {VEK_RT_LOGISTIC_REGRESSION, vekRegClasOpen,
                                                               vekRegClasFetch, vekRegClasFree, vekRegClasReset,
                                                               VEK_RECORD_PREDICTED_CLASS};
