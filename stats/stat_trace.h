// Trace lines of the statistics engine's input and result side: "<source>: <text>" on the
// statistics component at the basic level, written only when tracing goes beyond the minimum.
#pragma once

#include <memory>
#include <string>

#include "common/component.h"
#include "common/trace.h"

//! 1 when the statistics component traces at level or above.
inline bool vekStatTracing(int level = VEKTRC_BASIC) {
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  return trace && trace->getTraceLevel() >= level && trace->isComponentActive(VEK_COMP_STAT);
}

//! Writes "<source>: <text>" when the trace level is above the minimum and STAT is active.
inline void vekStatTrace(const char* source, const std::string& text) {
  if (!vekStatTracing(VEKTRC_MINIMUM + 1))
    return;
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  const std::string line = std::string(source) + ": " + text;
  trace->trace(line.c_str(), VEK_COMP_STAT, VEKTRC_BASIC);
}

//! A real with 15 significant digits.
std::string vekStatRealText(double v);
