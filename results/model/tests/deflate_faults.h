// Failures a test makes the compressor's threads meet: the n-th time the compressor comes to a step,
// the step throws what the test chose (memory that ran out, or a thread the system would not start).
// The compressor calls a plain function, so the plan is kept here; it is made before the compressor
// that meets it, and the steps are counted whether a failure is planned or not.
#pragma once

#include <atomic>
#include <new>
#include <string>
#include <system_error>

#include "results/model/deflate_parallel.h"
#include "results/model/model_container.h"

namespace deflate_faults {

//! What a step throws.
enum class Failure { Memory, NoThread };

struct Plan {
  VEKDeflateStep step = VEKDeflateStep::Work;
  int at = 0; // the call of the step that fails; 0: none
  Failure failure = Failure::Memory;
};

inline std::atomic<int> seen[3];
inline Plan planned;

inline std::atomic<int>& countOf(VEKDeflateStep step) { return seen[static_cast<int>(step)]; }

//! The fault function the compressor is given.
inline void inject(VEKDeflateStep step) {
  const int n = ++countOf(step);
  if (step != planned.step || n != planned.at)
    return;
  if (planned.failure == Failure::Memory)
    throw std::bad_alloc();
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
}

//! Plans the next failure and starts counting the steps afresh.
inline void plan(const Plan& next) {
  planned = next;
  for (std::atomic<int>& count : seen)
    count = 0;
}

//! How often the compressor came to step since the plan was made.
inline int steps(VEKDeflateStep step) { return countOf(step).load(); }

//! The plan in words, for a test's messages.
inline std::string describe(const Plan& p) {
  static const char* const names[] = {"starting thread", "batch", "work"};
  return std::string(names[static_cast<int>(p.step)]) + " " + std::to_string(p.at) +
         (p.failure == Failure::Memory ? " out of memory" : " without a thread");
}

//! While it lives, the model deflaters made take every text through the compressor's threads, in
//! chunks of chunkBytes, meeting the failures planned here.
class TuningWithFaults {
public:
  TuningWithFaults(unsigned threads, size_t chunkBytes, size_t overlapBytes) {
    VEKDeflateTuning tuning;
    tuning.parallelFrom = 1;
    tuning.threads = threads;
    tuning.chunkBytes = chunkBytes;
    tuning.overlapBytes = overlapBytes;
    tuning.fault = inject;
    before = vekSetDeflateTuning(tuning);
  }
  ~TuningWithFaults() { vekSetDeflateTuning(before); }
  TuningWithFaults(const TuningWithFaults&) = delete;
  TuningWithFaults& operator=(const TuningWithFaults&) = delete;

private:
  VEKDeflateTuning before;
};

} // namespace deflate_faults
