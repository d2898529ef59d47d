// Messages and trace lines of the regression classes.
#include "scoring/regression/regression_messages.h"

#include <memory>

#include "common/message.h"
#include "common/trace.h"

namespace {

// The trace writer when component 3 traces at level, else null.
std::shared_ptr<VEKTrace> kernelTrace(int level) {
  return VEKTrace::activeFor(level, VEK_COMP_KERNEL);
}

} // namespace

short vekRegressionRaise(short severity, long number, const char* a1, const char* a2) {
  if (!VEKMsg::instanceExists())
    return severity < 0 ? -2 : severity;
  return VEKMsg::exception(severity, VEK_COMP_KERNEL, number, a1, a2);
}

bool vekRegressionTracing(int level) { return kernelTrace(level) != nullptr; }

void vekRegressionTrace(int level, const std::string& text) {
  if (std::shared_ptr<VEKTrace> t = kernelTrace(level))
    t->trace(text.c_str(), VEK_COMP_KERNEL, level);
}
