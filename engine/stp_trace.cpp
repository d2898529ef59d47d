// Trace lines of component 12 through the process-wide trace writer.
#include "engine/stp_trace.h"

#include <cstdio>
#include <memory>

#include "common/component.h"
#include "common/trace.h"

// Gates and writes trace lines of one component: a missing trace instance counts as inactive, so
// vekStpTrace drops its line instead of dereferencing null.
bool vekStpTraceActive(int level) {
  std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
  return t && static_cast<int>(t->getTraceLevel()) >= level && t->isComponentActive(VEK_COMP_MODELING);
}

void vekStpTrace(int level, const VEKString& text) {
  if (!vekStpTraceActive(level))
    return;
  VEKTrace::getInstance()->trace(text.c_str(), VEK_COMP_MODELING, level);
}

VEKString vekStpCallIdText(const VEKCallId& callId) {
  const unsigned char* bytes = callId.getCallId();
  if (bytes == nullptr)
    return "NULL";
  char text[2 * VEKCallId::SIZE + 1];
  // Byte i lands at offset 2 * i, and each terminating zero is overwritten by the next pair: 0x0A
  // at index 1 puts "0A" at offsets 2 and 3.
  for (unsigned i = 0; i < VEKCallId::SIZE; ++i)
    std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
  return text;
}
