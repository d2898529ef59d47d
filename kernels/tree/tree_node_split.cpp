// TreeNodeSplit: construction from a candidate or from a model's test, and the split's code length.
#include "kernels/tree/tree_node_split.h"

#include <algorithm>
#include <cmath>

TreeNodeSplit::TreeNodeSplit(const VEKDTreeFeature& feature, float threshold, double measure)
    : VEKDTreeTestCondition(feature, threshold), measure(measure) {}

TreeNodeSplit::TreeNodeSplit(const VEKDTreeFeature& feature, const VEKDTreeSet& set, double measure)
    : VEKDTreeTestCondition(feature, set), measure(measure) {}

// The caller owns the returned split.
TreeNodeSplit* TreeNodeSplit::fromTest(const VEKDTreeTestCondition& test) {
  // A non-null set, not the feature's type, selects the categorical constructor; the threshold is
  // read only without one.
  if (test.set())
    return new TreeNodeSplit(test.feature(), *test.set(), 0.0);
  return new TreeNodeSplit(test.feature(), test.threshold(), 0.0);
}

double TreeNodeSplit::codeLength(const int32_t* setCounts, const TreeKernelState& kernel) const {
  // Returns before setCounts is read, so only categorical splits need an entry there.
  if (treeNumericType(ftrType()))
    return kernel.numericTestCost;
  // The floor decides for counts 0 to 2: ln 0 is minus infinity and ln 2 about 0.69, so both cost
  // 1.0; a count of 3 costs about 1.10.
  if (treeCategoricalType(ftrType()))
    return std::max(1.0, std::log(double(setCounts[ftrNum()])));
  return 0.0;
}
