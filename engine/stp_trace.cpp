// Trace lines of component 12 through the process-wide trace writer.
#include "engine/stp_trace.h"

#include <memory>

#include "common/component.h"
#include "common/trace.h"

bool vekStpTraceActive(int level) {
  std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
  return t && static_cast<int>(t->getTraceLevel()) >= level && t->isComponentActive(VEK_COMP_MODELING);
}

void vekStpTrace(int level, const VEKString& text) {
  if (!vekStpTraceActive(level))
    return;
  VEKTrace::getInstance()->trace(text.c_str(), VEK_COMP_MODELING, level);
}
