// The kernel component's trace for the neural classification code.
#include "scoring/neural/neural_trace.h"

#include "common/component.h"
#include "common/trace.h"

bool vekNeuralTraceActive(int level) {
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  return trace && trace->getTraceLevel() >= level && trace->isComponentActive(VEK_COMP_KERNEL);
}

void vekNeuralTrace(int level, const char* text) {
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  if (trace && trace->getTraceLevel() >= level && trace->isComponentActive(VEK_COMP_KERNEL))
    trace->trace(text, VEK_COMP_KERNEL, level);
}

void vekNeuralTrace(int level, std::ostringstream& text) {
  vekNeuralTrace(level, text.str().c_str());
  text.str(std::string());
}
