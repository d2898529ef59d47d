// vekscoreassoc: the association-rule library. It carries the framework's entries but no kernel: its
// apply opens and scores nothing and answers null.
#include "scoring/kernel_table.h"

namespace {

const VEKScoringLibrary kLibrary = {"vekscoreassoc", nullptr, 0, nullptr, 0, 8910, VEK_RT_NONE, 0, true};

__attribute__((constructor)) void useLibrary() { vekSetScoringLibrary(&kLibrary); }

} // namespace
