// vekscoreassoc: the association-rule library. It carries the framework's entries but no kernel: its
// apply refuses every model with the library's message, so an apply on a rule model fails instead of
// answering null as if a row had been scored.
#include "scoring/kernel_table.h"

namespace {

const VEKScoringLibrary kLibrary = {"vekscoreassoc", nullptr, 0, nullptr, 0, 8910, VEK_RT_NONE, 0, false};

__attribute__((constructor)) void useLibrary() { vekSetScoringLibrary(&kLibrary); }

} // namespace
