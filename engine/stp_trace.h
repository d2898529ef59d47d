// Trace lines of the stored procedures and the objects behind them: component 12 (MODELING), written
// only when the trace level reaches the line's level and the component is active, so callers may build
// texts freely inside a vekStpTraceActive check.
#pragma once

#include "common/call_id.h"
#include "common/string.h"

//! True when a line of that level of component 12 would be written.
bool vekStpTraceActive(int level);
//! Writes one line of component 12 at that level (nothing when the trace is less detailed).
void vekStpTrace(int level, const VEKString& text);
//! The call id as 38 upper-case hexadecimal digits, or "NULL" for the null call id.
VEKString vekStpCallIdText(const VEKCallId& callId);
