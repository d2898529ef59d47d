// Messages and trace lines of the regression classes: messages on the kernel component, the trace
// lines on the same component, written only when the trace level and component ask for them.
#pragma once

#include <string>

//! Raises a message on component 3: the raise's status, or (without a message facility on the thread)
//! -2 for an error and the severity for anything else.
short vekRegressionRaise(short severity, long number, const char* a1 = nullptr, const char* a2 = nullptr);
//! True when a trace line of that level on component 3 would be written.
bool vekRegressionTracing(int level);
//! Writes a trace line on component 3 when vekRegressionTracing(level).
void vekRegressionTrace(int level, const std::string& text);
