// Trace lines of the neural classification code: every line goes to the kernel component at its level;
// a line is written when the trace level is at least that level and the kernel component is active.
#pragma once

#include <sstream>

//! True when a line of level would be written.
bool vekNeuralTraceActive(int level);
//! Writes one line of level.
void vekNeuralTrace(int level, const char* text);
//! Writes the text built in the stream as one line of level and empties the stream.
void vekNeuralTrace(int level, std::ostringstream& text);
