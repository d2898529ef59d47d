// The one entry of the association kernel: from the association parameters of a rule build to a
// headed model holding the frequent itemsets and rules, with the kernel's progress rows on the way,
// and the derivation of the minimum support count the passes run with.
#pragma once

#include "common/call_type.h"

class VEKAItemStatistics;
class VEKAssocSeqPatParameters;
class VEKHeadedModel;
struct VEKAKernelParameters;

//! Builds the association model of parameters into parameters' association result and wraps it
//! into a new headed model in *model (the caller owns it). 0, or the negative status of the step
//! that failed after its message; *model is written only once the result is complete.
short vekAssocSeqPatKernel(VEKAssocSeqPatParameters* parameters, VEKHeadedModel** model, VEKCallType callType);

//! Completes the pair of minimum support count and fraction over the transactions (customers in
//! customer mode) of the statistics; both unset asks for a count derived from the item counts.
//! 0, or -2 after message 8036 when the count comes out below 1.
short vekADeriveMinSupport(VEKAKernelParameters& parameters, const VEKAItemStatistics& statistics);
