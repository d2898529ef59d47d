// Trace lines of the console programs: written only when the trace level reaches the line's level and
// the line's component is active, so callers build texts only inside a vekToolTraceActive check.
#pragma once

#include "common/component.h"
#include "common/string.h"
#include "common/trace.h"

//! True when a line of component at level would be written.
bool vekToolTraceActive(VEK_Component component, VEKTRCLVL level);
//! Writes text as one line of component at level when that line is active.
void vekToolTrace(VEK_Component component, VEKTRCLVL level, const VEKString& text);
