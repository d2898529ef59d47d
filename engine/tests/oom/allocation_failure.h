// Allocation failures on purpose: this test program replaces the global allocation functions (the
// engine library loaded into it uses them too) so that one chosen allocation made by code of the
// engine library under the out-of-memory guard of a call fails as on a full heap.
#pragma once

namespace engine_test {

//! From now on counts the allocations that code of the engine library makes while a new-handler is
//! installed, and makes the failAt-th of them fail once (0: none fails). Under the address sanitizer,
//! what is allocated until counting stops is not checked for leaks when one is to fail.
void countEngineAllocations(long failAt);
//! The same, counting only the allocations made on threads other than the calling one (the
//! threads the engine starts for a call).
void countEngineAllocationsOnOtherThreads(long failAt);
//! The allocations counted since countEngineAllocations; counting stops.
long stopCountingEngineAllocations();
//! Whether the chosen allocation has failed since countEngineAllocations.
bool engineAllocationFailed();
//! The bytes of the blocks allocated (by any code) while counting that are not freed yet.
long liveCountedBytes();

} // namespace engine_test
