// Trace lines and messages of the stored-model room (component 12).
#include "results/model/model_diagnostics.h"

#include <memory>

#include "common/component.h"
#include "common/dm_base.h"
#include "common/message.h"
#include "common/trace.h"

// Puts the modelling component's number on trace lines and messages; the writer repeats the
// activity test itself, so calling vekModelTraceActive first only saves building the text.
bool vekModelTraceActive(int level) {
  return VEKTrace::activeFor(level, VEK_COMP_MODELING) != nullptr;
}

void vekModelTrace(int level, const std::string& text) {
  if (std::shared_ptr<VEKTrace> t = VEKTrace::activeFor(level, VEK_COMP_MODELING))
    t->trace(text.c_str(), VEK_COMP_MODELING, level);
}

short vekModelRaise(const VEKDMBase* status, long number, const char* a1, const char* a2) {
  // The branches are exclusive: a status object takes the message even when the thread has its own
  // instance.
  if (status != nullptr)
    status->exception(-2, VEK_COMP_MODELING, number, a1, a2);
  else if (VEKMsg::instanceExists())
    VEKMsg::exception(-2, VEK_COMP_MODELING, number, a1, a2);
  return -2;
}
