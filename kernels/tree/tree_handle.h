// The tree model handle: a stored tree model kept open to classify one row at a time. Open parses
// the model's PMML and prepares its tree, classify reads a row document into the model's fields and
// descends the tree, reset rewinds the row feeder, free releases everything.
#pragma once

#include <cstdint>

struct VEKDMemData;
struct VEKLangContext;
struct VEKTreeModelHandle;

//! What classifying one row hands out (owned by the handle, valid until the next row or free).
struct VEKTreeRowResult {
  //! The predicted class text (the predicted value's text for a tree with a numeric class); null
  //! when the row was not classified.
  char* predictedClass = nullptr;
  //! Always 1: one row per result.
  int32_t rowCount = 1;
  //! The confidence of the prediction; -1.0 until a row sets it.
  double confidence = -1.0;
  //! 1 unless a node of a model with a categorical class carries no score distribution.
  int32_t hasScoreDistributions = 1;
  //! 1 when the row's answer is a predicted value (numeric class), which has no confidence.
  int32_t predictsValue = 0;
};

//! Opens the tree model of a PMML block (UTF-16BE) read with context: 0 and a new handle, or a
//! negative status (-2 for a block that does not parse) and null.
short vekTreeModelOpen(const VEKDMemData& pmml, const VEKLangContext* context, VEKTreeModelHandle*& handle);

//! Classifies one row document with the handle's model; result points to the handle's row result.
//! The classifier's status (0, 1 when the row was not classified), or -2 after 8651 for a row
//! that cannot be read.
short vekTreeModelClassify(VEKTreeModelHandle* handle, const char* row, VEKTreeRowResult*& result);

//! Frees the handle and everything it holds (null is allowed); 0.
short vekTreeModelFree(VEKTreeModelHandle* handle);

//! Rewinds the handle's row feeder (the next row's warnings are reported again); its status.
short vekTreeClasReset(VEKTreeModelHandle* handle);
