// Trace lines of the console programs over the process-wide trace writer.
#include "tools/tool_trace.h"

bool vekToolTraceActive(VEK_Component component, VEKTRCLVL level) {
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  return trace != nullptr && trace->getTraceLevel() >= level && trace->isComponentActive(component);
}

void vekToolTrace(VEK_Component component, VEKTRCLVL level, const VEKString& text) {
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  if (trace != nullptr && trace->getTraceLevel() >= level && trace->isComponentActive(component))
    trace->trace(text.c_str(), component, level);
}
