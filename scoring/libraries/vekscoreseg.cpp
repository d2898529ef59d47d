// vekscoreseg: the clustering scoring library. Its apply serves clustering (and any) models; the
// demographic and neural clustering kernels become rows of its table as they are built.
#include "scoring/kernel_table.h"

namespace {

const VEK_MiningFunction kServed[] = {VEK_MF_ANY, VEK_MF_CLUSTERING};

const VEKScoringLibrary kLibrary = {"vekscoreseg", nullptr, 0, kServed, 2, 8901, VEK_RT_NONE, 0, false};

__attribute__((constructor)) void useLibrary() { vekSetScoringLibrary(&kLibrary); }

} // namespace
