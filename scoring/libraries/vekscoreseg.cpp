// vekscoreseg: the clustering scoring library. Its apply serves clustering (and any) models through
// the demographic and the neural clustering kernels,
// and its file imports convert old demographic clustering result files.
#include "scoring/demclus/demclus_kernel.h"
#include "scoring/kernel_table.h"
#include "scoring/model_io.h"
#include "scoring/neural/neural_v6_convert.h"
#include "scoring/neuralclus/neuralclus_kernel.h"

namespace {

const VEK_MiningFunction kServed[] = {VEK_MF_ANY, VEK_MF_CLUSTERING};

constexpr VEKScoringKernel kKernels[] = {kVEKDemoClusKernel, kVEKNeuralClusKernel};

const VEKScoringLibrary kLibrary = {"vekscoreseg", kKernels, 2, kServed, 2, 8901, VEK_RT_NONE, 0, false};

// The kind of an old demographic clustering result file.
constexpr long kOldDemographicClustering = 2;
// The kind of an old neural clustering result file (a result text and a saved Kohonen agent).
constexpr long kOldNeuralClustering = 3;

__attribute__((constructor)) void useLibrary() {
  vekSetScoringLibrary(&kLibrary);
  vekRegisterOldResultConverter("vekscoreseg", kOldDemographicClustering, vekDemoClusConvertV6);
  vekRegisterOldResultConverter("vekscoreseg", kOldNeuralClustering, vekNeuralClusConvertV6);
}

} // namespace
