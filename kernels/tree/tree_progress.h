// How the tree kernel talks to the call's message facility while it runs: its trace lines (level 3,
// kernel component) and the status reports (phase, progress, level message) at which a cancel
// request from another connection is seen. A cancel, or a thread without a facility, ends the run.
#pragma once

#include "common/message.h"

//! Writes a kernel trace line at level 3 when the trace is that deep and the kernel is traced.
void vekTreeTrace(const char* text);

//! Takes the answer of a status update: 0 to go on; -2 when the thread has no message facility or a
//! cancel was requested (8667 is raised then, when a facility exists).
short vekTreeStatusAnswer(VEKCancelState answer);

//! The failure of a step of the growing: raises number (error, kernel component) unless the step
//! stopped for a cancel, whose message 8667 was raised already and stays the run's last word. -2.
short vekTreeStepFailed(long number);

//! A phase report (iteration 0, progress 0) through vekTreeStatusAnswer.
short vekTreeReportPhase(long phase);
//! A progress report through vekTreeStatusAnswer.
short vekTreeReportProgress(double progress);
//! Advances the progress by step through vekTreeStatusAnswer.
short vekTreeAdvanceProgress(double step);
//! The cheap status check of an inner loop (VEKMsg::pollStatus; progress negative keeps the stored
//! one) through vekTreeStatusAnswer.
short vekTreePoll(double progress);
