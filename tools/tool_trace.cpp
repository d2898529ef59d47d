// Trace lines of the console programs over the process-wide trace writer.
#include "tools/tool_trace.h"

bool vekToolTraceActive(VEK_Component component, VEKTRCLVL level) {
  return VEKTrace::activeFor(level, component) != nullptr;
}

void vekToolTrace(VEK_Component component, VEKTRCLVL level, const VEKString& text) {
  if (std::shared_ptr<VEKTrace> trace = VEKTrace::activeFor(level, component))
    trace->trace(text.c_str(), component, level);
}
