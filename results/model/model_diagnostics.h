// Trace lines and messages of the stored-model room. Every line is written under component 12
// (MODELING) with the level as its severity, and only when the trace level reaches that level and
// the component is enabled. Messages are raised with severity -2 and component 12, through the
// owning call's status object when there is one, else through the thread's message instance when
// the thread has one; without either the error stays a silent -2.
#pragma once

#include <string>

class VEKDMBase;

//! 1 when a line of this level would be written for component 12.
bool vekModelTraceActive(int level);
//! Writes one trace line for component 12 at this level (nothing when the level is not active).
void vekModelTrace(int level, const std::string& text);
//! Raises message number with up to two arguments; always returns -2.
short vekModelRaise(const VEKDMBase* status, long number, const char* a1 = nullptr, const char* a2 = nullptr);
