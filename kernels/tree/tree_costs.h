// The misclassification costs of a tree run beyond the defaults: costs raised for classes that are
// rare at the root (VEK_SKEWED_DATA), costs taken from an error-weight value mapping, and the
// normalisation that makes the geometric mean of the positive off-diagonal costs 1.
#pragma once

#include <cstdint>

#include "kernels/tree/category_table.h"
#include "kernels/tree/tree_global.h"
#include "kernels/tree/tree_matrix.h"

class VEKDValueMapping;

//! When VEK_SKEWED_DATA is set: for every pair of classes i < j with counts[j] > 0, cost (j, i)
//! grows by r = counts[i] / counts[j] and the stated cost (j, i) becomes r times the new cost; the
//! costs-given and non-unit-costs flags are set. Nothing otherwise, or for a numeric class.
void vekTreeSkewCosts(VEKDTreeGlobal& tree, const int32_t* counts, int32_t classes);

//! Reads (actual class, predicted class, weight) rows of weights: two different known classes get
//! the weight as cost and as stated cost. Sets costs given, and non-unit costs for a weight other
//! than 1.0. The opening status of the mapping's source (negative: nothing read).
short vekTreeCostsFromWeights(VEKDTreeGlobal& tree, const VEKDValueMapping& weights, VEKDTreeHashTable& classes,
                              int32_t classCount);

//! Divides every cell by the geometric mean of the positive off-diagonal cells (when that mean is
//! positive and not 1).
void vekTreeNormalizeCostMatrix(VEKDTreeMatrix& costs);
