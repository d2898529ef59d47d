// Hooks a test program sets in the loaded engine library: the status hook, the timers' clock and the
// model compression's threads. The library holds its own copy of the message facility, the timer and
// the compression's tuning, so a hook set in the program itself would not reach a stored procedure's
// run. Only the test build of the library (vekengine.so in engine/testing/) carries them: the shipped
// library exports none, so no routine or caller can replace its clock or hold its runs.
#include "common/message.h"
#include "common/timer.h"
#include "engine/stp_frame.h"
#include "engine/stp_manager.h"
#include "kernels/tree/tree_teardown.h"
#include "results/model/model_container.h"

//! Makes every status update of the library's runs call hook first (null: none).
VEK_STP_EXPORT void vek_setStatusHook(VEKMsg::StatusHook hook) { VEKMsg::setStatusHook(hook); }

//! Makes every progress row the library's runs commit call hook just after it (null: none), so that a
//! test notes on its own clock when each row came.
VEK_STP_EXPORT void vek_setRowHook(VEKMsg::StatusHook hook) { VEKMsg::setRowHook(hook); }

//! Makes the end row of the library's calls, tried again after a refusal, call hook just before
//! (null: none), so that a test lets a lock go there.
VEK_STP_EXPORT void vek_setEndRowRetryHook(VEKMsg::StatusHook hook) { VEKMsg::setEndRowRetryHook(hook); }

//! Makes every timer of the library's runs read clock (null: the monotonic clock again), so that a
//! test decides when the runs' time-gated status checks and rows fall due.
VEK_STP_EXPORT void vek_setTimerClock(VEKTimer::Clock clock) { VEKTimer::setClock(clock); }

//! Makes every look for a cancel request amid a watched data read of the library's runs call hook
//! first (null: none), so that a test holds a run inside the statement that reads its data.
VEK_STP_EXPORT void vek_setReadWatchHook(VEKMsg::StatusHook hook) { VEKMsg::setReadWatchHook(hook); }

//! Makes every teardown of a tree beside its call run hook first on the teardown's thread (null: none),
//! and trees of nodes nodes or more go there (0: the default number), so that a test holds a teardown
//! and sees the call end without it.
VEK_STP_EXPORT void vek_setTreeTeardown(void (*hook)(), long nodes) {
  vekTreeSetTeardownHook(hook);
  vekTreeSetTeardownNodes(nodes);
}

//! Waits until no tree teardown of the library runs.
VEK_STP_EXPORT void vek_waitForTreeTeardown() { vekTreeWaitForTeardown(); }

//! The phase and progress of the calling thread's status record in the library (unchanged without a
//! message facility): a status hook asks it to know where the run stands.
VEK_STP_EXPORT void vek_getStatus(long* phase, double* progress) {
  long iteration = 0, quality = 0, message = 0;
  double value = 0;
  VEKMsg::getStatus(*phase, iteration, *progress, quality, value, message);
}

//! Makes the stored models the library writes from now on compress as tuning says (null: the default),
//! so that a test takes small models through the parallel compressor on any number of threads.
VEK_STP_EXPORT void vek_setDeflateTuning(const VEKDeflateTuning* tuning) {
  vekSetDeflateTuning(tuning != nullptr ? *tuning : VEKDeflateTuning());
}

//! Writes the calling thread's pending status as a row where the last second has room for it, so that a
//! hook on a run's thread leaves no status behind that a later row would show.
VEK_STP_EXPORT void vek_flushStatus() { VEKMsg::flushStatus(); }

//! Makes every run of the library that made its model call hook before anything of the model's write
//! (step 0) and once the model is stored, the database still held by the call (step 1); null: none.
//! Stored models of bytes or more count as large (negative: the default). A test holds a build where
//! its model is made and sees the row that a large model's write comes after, or holds it where it
//! keeps other connections from writing.
VEK_STP_EXPORT void vek_setModelWrite(void (*hook)(int), long bytes) {
  VEKStpManager::setModelWriteHook(hook);
  VEKStpManager::setLargeModelBytes(bytes);
}

//! Makes every cancel request of the library that finds its call running call hook before the request
//! is written (step 0) and once it is written, not yet committed (step 1); null: none. A test ends the
//! call in between, or looks at what other connections see of the request.
VEK_STP_EXPORT void vek_setCancelWriteHook(void (*hook)(int)) { VEKMsg::setCancelWriteHook(hook); }
