// ListRecord, the 12-byte record of an attribute list: one training record's value of one attribute,
// the record's number and its class. The layout is the one written to attribute-list files, so its
// three fields keep their widths and order.
#pragma once

#include <cstdint>

struct ListRecord {
  //! The attribute's value; for a categorical attribute the category index as a float.
  float value = 0.0f;
  //! The record's number in the training data, 0-based in reading order (-1 in an unused slot).
  int32_t recordId = -1;
  //! The class index as a float (categorical class) or the target value (numeric class).
  float classValue = -1.0f;
};
static_assert(sizeof(ListRecord) == 12, "attribute-list records are 12 bytes");
