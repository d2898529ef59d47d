// Misclassification costs of a tree run; see tree_costs.h.
#include "kernels/tree/tree_costs.h"

#include <cmath>
#include <cstdlib>

#include "fields/field.h"
#include "db/records/value_mapping.h"

// Adjusts the two cost matrices held by the global, whose cells are indexed by actual class first
// and predicted class second. Skewing multiplies existing costs, while the weight mapping
// overwrites single cells, so the order in which they run affects the outcome. Normalising works
// on one matrix and rescales it as a whole, keeping the ratios between its cells.
void vekTreeSkewCosts(VEKDTreeGlobal& tree, const int32_t* counts, int32_t classes) {
  if (!tree.classification || !std::getenv("VEK_SKEWED_DATA") || !tree.costMatrix || !tree.statedCostMatrix)
    return;
  tree.costsGiven = 1;
  tree.nonUnitCosts = 1;
  for (int32_t i = 0; i < classes; ++i)
    for (int32_t j = i + 1; j < classes; ++j) {
      if (counts[j] <= 0)
        continue;
      // Counts 100 and 400 give r = 0.25, so the cost falls when the later class is the more
      // frequent.
      const double r = static_cast<double>(counts[i]) / counts[j];
      tree.costMatrix->val(j, i) *= r;
      tree.statedCostMatrix->val(j, i) = r * tree.costMatrix->val(j, i);
    }
}

short vekTreeCostsFromWeights(VEKDTreeGlobal& tree, const VEKDValueMapping& weights, VEKDTreeHashTable& classes,
                              int32_t classCount) {
  tree.costsGiven = 1;
  VEKDataInput* source = nullptr;
  const VEKArray<VEKField*>* arguments = nullptr;
  const VEKField* value = nullptr;
  weights.get(source, arguments, value);
  if (!source || !arguments || arguments->count < 2 || !value)
    return -2;
  const short rc = source->open();
  if (rc < 0)
    return rc;
  while (source->getNextRecord()) {
    const char* actual = nullptr;
    const char* predicted = nullptr;
    double weight = 0.0;
    if (!arguments->items[0]->getValueText(actual) || !actual || !arguments->items[1]->getValueText(predicted) ||
        !predicted || !value->getValueReal(weight))
      continue;
    // A class the table does not hold is looked up, not added: it gives an index beyond the classes.
    const int32_t first = classes.convert(actual, true);
    const int32_t second = classes.convert(predicted, true);
    // Rows naming the same class twice are skipped too, so the diagonal keeps its values.
    if (first < 0 || second < 0 || first >= classCount || second >= classCount || first == second ||
        !tree.costMatrix || !tree.statedCostMatrix)
      continue;
    tree.costMatrix->val(first, second) = weight;
    tree.statedCostMatrix->val(first, second) = weight;
    if (weight != 1.0)
      tree.nonUnitCosts = 1;
  }
  source->close();
  return rc;
}

void vekTreeNormalizeCostMatrix(VEKDTreeMatrix& costs) {
  double product = 1.0;
  int32_t k = 0;
  for (int32_t i = 0; i < costs.rows(); ++i)
    for (int32_t j = 0; j < costs.columns(); ++j)
      if (i != j && costs.val(i, j) > 0) {
        product *= costs.val(i, j);
        ++k;
      }
  // A product that underflows to 0 also ends here, with the matrix unchanged.
  if (!(product > 0) || k == 0)
    return;
  // Off-diagonal costs 2 and 8 give product 16, k = 2 and g = 4; they become 0.5 and 2, whose
  // product is 1.
  const double g = std::pow(product, 1.0 / k);
  if (1.0 / g == 1.0)
    return;
  for (int32_t i = 0; i < costs.rows(); ++i)
    for (int32_t j = 0; j < costs.columns(); ++j)
      costs.val(i, j) *= 1.0 / g;
}
