// The clustering kernel's trace lines: texts and values written as one line for component 3 at the
// given level, built only when that level is traced.
#pragma once

#include <memory>
#include <sstream>

#include "common/component.h"
#include "common/trace.h"

//! Writes the pieces (texts and numbers, in the stream's default format) as one trace line.
template <class... Pieces>
void mdlTrace(int level, const Pieces&... pieces) {
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  if (!trace || trace->getTraceLevel() < level)
    return;
  std::ostringstream line;
  (line << ... << pieces);
  trace->trace(line, VEK_COMP_KERNEL, level);
}
