// TreeNodeSplit, the split a node holds while the tree grows: a test condition (numeric threshold or
// set of categories) with the measure of the candidate that produced it. It routes a value to child
// 0 or child 1 and gives its cost in the description length of the tree.
#pragma once

#include <cstdint>

#include "kernels/tree/test_condition.h"
#include "kernels/tree/tree_kernel_global.h"

//! Whether a feature type holds numbers (a numeric field or a numeric class).
inline bool treeNumericType(VEKFTRTYPE type) { return type == 0 || type == 3; }
//! Whether a feature type holds category indexes (a categorical field or a categorical class).
inline bool treeCategoricalType(VEKFTRTYPE type) { return type == 1 || type == 2; }
//! The category index a list value stands for (truncated toward zero); -1 for a value that is no
//! int32 (NaN, or beyond the range), so that it never meets a category.
inline int32_t treeCategoryIndex(float value) {
  return value > -2147483649.0f && value < 2147483648.0f ? static_cast<int32_t>(value) : -1;
}

//! Whether a test sends a value to child 0: a numeric value below the threshold or not comparable
//! with it, a categorical value whose category is in the set; any other feature type goes to child 1.
inline bool treeTestSendsToFirst(const VEKDTreeTestCondition& test, float value) {
  if (treeNumericType(test.ftrType()))
    return !(value >= test.threshold());
  if (treeCategoricalType(test.ftrType()))
    return test.inSet(treeCategoryIndex(value));
  return false;
}

class TreeNodeSplit : public VEKDTreeTestCondition {
public:
  //! A numeric split: values below the threshold go to child 0.
  TreeNodeSplit(const VEKDTreeFeature& feature, float threshold, double measure);
  //! A categorical split on a copy of the set: values whose category is in it go to child 0.
  TreeNodeSplit(const VEKDTreeFeature& feature, const VEKDTreeSet& set, double measure);
  //! A new split with the feature and threshold or set of a model's test; measure 0.
  static TreeNodeSplit* fromTest(const VEKDTreeTestCondition& test);

  //! true (child 0) or false (child 1), as treeTestSendsToFirst.
  bool routeValue(float value) const { return treeTestSendsToFirst(*this, value); }
  //! routeValue of the split feature's value in a record's values (indexed by feature number).
  bool routeRecord(const float* values) const { return routeValue(values[ftrNum()]); }
  //! Cost in the description length of the tree: the kernel's numeric test cost for a numeric
  //! split; ln of the number of categorical splits on the attribute (setCounts, by feature number)
  //! but at least 1.0 for a categorical one; 0.0 otherwise.
  double codeLength(const int32_t* setCounts, const TreeKernelState& kernel) const;

  //! The candidate's measure (larger is better).
  double measure;
};
