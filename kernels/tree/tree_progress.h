// How the tree kernel talks to the call's message facility while it runs: its trace lines (level 3,
// kernel component) and the status reports (phase, progress, level message) at which a cancel
// request from another connection is seen. A cancel, or a thread without a facility, ends the run.
#pragma once

#include <cstdint>

#include "common/message.h"

//! Writes a kernel trace line at level 3 when the trace is that deep and the kernel is traced.
void vekTreeTrace(const char* text);

//! Takes the answer of a status update: 0 to go on; -2 when the thread has no message facility or a
//! cancel was requested (8667 is raised then, when a facility exists), or the call lost a row of its
//! tables (nothing raised: that row's message fails the call).
short vekTreeStatusAnswer(VEKCancelState answer);

//! The failure of a step of the growing: raises number (error, kernel component) unless the step
//! stopped for a cancel, whose message 8667 was raised already and stays the run's last word, or for
//! a row the call lost, or because memory ran out (its message 1003 stays the run's). -2.
short vekTreeStepFailed(long number);

//! True when the run stopped for a cancel request: its cancel message is the last one, or a read of
//! its data was ended for the request. What only builds a result is not done then.
bool vekTreeCancelled();

//! A phase report (iteration 0, progress 0) through vekTreeStatusAnswer.
short vekTreeReportPhase(long phase);
//! A progress report through vekTreeStatusAnswer.
short vekTreeReportProgress(double progress);
//! Advances the progress by step through vekTreeStatusAnswer.
short vekTreeAdvanceProgress(double step);
//! The cheap status check of an inner loop (VEKMsg::pollStatus; progress negative keeps the stored
//! one) through vekTreeStatusAnswer.
short vekTreePoll(double progress);

//! The status check of the work on whole lists (sorting, copying, merging), made every so many
//! records moved or compared, so that a cancel stops the work on a large list as soon as any other
//! work (a sort of millions of records takes seconds on a loaded machine). Without a message
//! facility the work goes on: it is not a run of its own.
class VEKTreeWorkPoll {
public:
  //! Counts n records of work: false once a check said stop (its status is then kept).
  bool add(int64_t n) {
    work += n;
    if (work < kRecordsPerCheck)
      return status >= 0;
    work = 0;
    if (status >= 0 && VEKMsg::instanceExists())
      status = vekTreePoll(-1.0);
    return status >= 0;
  }
  short result() const { return status; }

private:
  static constexpr int64_t kRecordsPerCheck = 1 << 16;
  int64_t work = 0;
  short status = 0;
};
