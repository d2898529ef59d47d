// vekscoreclass: the classification scoring library. Its apply serves classification (and any)
// models; the tree, neural and logistic-regression kernels become rows of its table as they are built.
#include <iterator>

#include "scoring/kernel_table.h"
#include "scoring/model_io.h"
#include "scoring/tree/tree_kernel.h"
#include "scoring/neural/neural_kernel.h"
#include "scoring/neural/neural_v6_convert.h"
#include "scoring/regression/regression_kernel.h"
#include "scoring/tree/v6_tree_convert.h"

namespace {

const VEK_MiningFunction kServed[] = {VEK_MF_ANY, VEK_MF_CLASSIFICATION};

constexpr VEKScoringKernel kKernels[] = {kVEKTreeClassKernel, kVEKNeuralClassKernel, kVEKRegressionClassKernel};

const VEKScoringLibrary kLibrary = {"vekscoreclass", kKernels, static_cast<int>(std::size(kKernels)), kServed, 2,
                                    8902, VEK_RT_TREE_CLASSIFICATION_TEST, 8909, false};

__attribute__((constructor)) void useLibrary() { vekSetScoringLibrary(&kLibrary); }

// The kind of an old tree result file ("VEK-RESULT-TYPE" 4 to 6), which the file imports convert.
constexpr long kOldTreeResult = 4;
// The kind of an old neural classification file (a result text and a saved back-propagation agent).
constexpr long kOldNeuralClassification = 5;

__attribute__((constructor)) void useConverters() {
  vekRegisterOldResultConverter("vekscoreclass", kOldTreeResult, vekTreeClassConvertV6XML);
  vekRegisterOldResultConverter("vekscoreclass", kOldNeuralClassification, vekNeuralClasConvertV6);
}

} // namespace
