// The steps of a build task's run after the task document is parsed: messaging and progress, then the
// parameter object and the kernel, with the trace lines of each step.
#include "engine/build_task.h"

#include "common/dm_base.h"
#include "common/message.h"
#include "engine/stp_trace.h"
#include "results/result.h"

namespace {

// "The error was rc = " and the status, with or without a line end.
void traceError(short rc, bool lineEnd) {
  if (vekStpTraceActive(3))
    vekStpTrace(3, VEKString("The error was rc = ") + VEKString::fromInt(rc) + (lineEnd ? "\n" : ""));
}

// Failure trace of a step: its text and the status.
short failed(const char* text, short rc, bool lineEnd) {
  vekStpTrace(3, text);
  traceError(rc, lineEnd);
  return rc;
}

} // namespace

short vekStartTaskMessaging(VEKDMBase& task) {
  short rc = task.init();
  if (rc < 0)
    return failed("could not initialize the error object...", rc, true);
  rc = task.initStatus(1);
  if (rc < 0)
    return failed("could not initialize the progress indicator...", rc, true);
  vekStpTrace(4, "error and progress was initialized successfully...");
  return rc;
}

short vekRunParametersAndKernel(VEKDMBase& task, const VEKBuildTaskTexts& texts, VEKBuildRun& run,
                                const VEKString& taskText, const VEKORXDatabaseDescrCS* db,
                                const VEKString& modelName, VEKHeadedModel** model) {
  vekStpTrace(4, texts.creating);
  short rc = run.create(taskText.c_str(), db);
  task.synchronizeWithKernelError();
  if (rc < 0) {
    run.release();
    return failed("could not create a new parameter object\n", rc, true);
  }
  vekStpTrace(4, texts.created);
  vekStpTrace(4, texts.checking);
  rc = run.check();
  task.synchronizeWithKernelError();
  if (rc < 0) {
    run.release();
    return failed("parameter object is not consistent\n", rc, false);
  }
  vekStpTrace(4, "the parameters are consistent and correct...");
  if (VEKDResult* result = run.result())
    result->updateName(modelName.c_str());
  vekStpTrace(4, texts.calling);
  rc = run.kernel(model, task.getCallType());
  if (rc >= 0)
    VEKMsg::flushStatus();
  task.synchronizeWithKernelError();
  if (rc < 0)
    failed("The mining run was not successful...", rc, false);
  else
    vekStpTrace(3, "The mining run completed successfully...");
  run.release();
  return rc;
}
