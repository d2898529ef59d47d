// The shared settings and state of a tree run: construction with its defaults and the release of
// what the global owns.
#include "kernels/tree/tree_global.h"

#include "results/classification_result.h"

VEKDTreeGlobal::VEKDTreeGlobal() = default;

VEKDTreeGlobal::~VEKDTreeGlobal() {
  delete costMatrix;
  delete statedCostMatrix;
  delete testResult;
}

void VEKDTreeGlobal::setTestResult(VEKDClassificationResult* result) {
  if (result != testResult)
    delete testResult;
  testResult = result;
}

void VEKDTreeGlobal::setCostMatrices(VEKDTreeMatrix* costs, VEKDTreeMatrix* statedCosts) {
  if (costs != costMatrix)
    delete costMatrix;
  if (statedCosts != statedCostMatrix)
    delete statedCostMatrix;
  costMatrix = costs;
  statedCostMatrix = statedCosts;
}
