// vekscoreclass: the classification scoring library. Its apply serves classification (and any)
// models; the tree, neural and logistic-regression kernels become rows of its table as they are built.
#include <iterator>

#include "scoring/kernel_table.h"
#include "scoring/tree/tree_kernel.h"
#include "scoring/neural/neural_kernel.h"
#include "scoring/regression/regression_kernel.h"

namespace {

const VEK_MiningFunction kServed[] = {VEK_MF_ANY, VEK_MF_CLASSIFICATION};

constexpr VEKScoringKernel kKernels[] = {kVEKTreeClassKernel, kVEKNeuralClassKernel, kVEKRegressionClassKernel};

const VEKScoringLibrary kLibrary = {"vekscoreclass", kKernels, static_cast<int>(std::size(kKernels)), kServed, 2,
                                    8902, VEK_RT_TREE_CLASSIFICATION_TEST, 8909, false};

__attribute__((constructor)) void useLibrary() { vekSetScoringLibrary(&kLibrary); }

} // namespace
