// The kernel component's trace for the neural classification code.
#include "scoring/neural/neural_trace.h"

#include "common/component.h"
#include "common/trace.h"

// Each call looks the trace up afresh by level and kernel component, and the shared pointer keeps
// it alive through the write.
bool vekNeuralTraceActive(int level) { return VEKTrace::activeFor(level, VEK_COMP_KERNEL) != nullptr; }

void vekNeuralTrace(int level, const char* text) {
  if (std::shared_ptr<VEKTrace> trace = VEKTrace::activeFor(level, VEK_COMP_KERNEL))
    trace->trace(text, VEK_COMP_KERNEL, level);
}

void vekNeuralTrace(int level, std::ostringstream& text) {
  vekNeuralTrace(level, text.str().c_str());
  // Precision and other format settings stay.
  text.str(std::string());
}
