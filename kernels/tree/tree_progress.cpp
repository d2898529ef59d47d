// The kernel's trace lines and status reports; see tree_progress.h.
#include "kernels/tree/tree_progress.h"

#include <memory>

#include "common/trace.h"
#include "kernels/tree/tree_kernel_global.h"

namespace {
constexpr long kTreeCancelMessage = 8667;
}

void vekTreeTrace(const char* text) {
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  if (trace && trace->getTraceLevel() > 2 && trace->isComponentActive(VEK_COMP_KERNEL))
    trace->trace(text, VEK_COMP_KERNEL, 3);
}

short vekTreeStatusAnswer(VEKCancelState answer) {
  // Without a facility the update could not have been written: the run cannot be watched or
  // cancelled, so it stops without a message (there is nowhere to put one).
  if (!VEKMsg::instanceExists())
    return -2;
  // A stop for a row the call lost is no cancel: that row's message fails the call.
  if (answer == VEK_CANCEL_REQUESTED)
    return VEKMsg::raiseStop(VEK_COMP_KERNEL, kTreeCancelMessage);
  return 0;
}

short vekTreeStepFailed(long number) {
  if (VEKMsg::instanceExists() && VEKMsg::getLastMessageNumber() == kTreeCancelMessage)
    return -2;
  // Stopped for a row the call lost: the step did not fail on its own, and that row's message is the
  // call's.
  if (VEKMsg::stoppedForLostRow())
    return -2;
  if (VEKMsg::stopForCancelledRead(VEK_COMP_KERNEL, kTreeCancelMessage) < 0)
    return -2;
  // Memory ran out in the step: that is the call's message, not the step that could not go on.
  if (VEKMsg::instanceExists() && VEKMsg::getLastErrorType() < 0 &&
      VEKMsg::getLastMessageNumber() == TreeKernelState::outOfMemoryMessage)
    return -2;
  return VEKMsg::exception(-2, VEK_COMP_KERNEL, number);
}

bool vekTreeCancelled() {
  return VEKMsg::instanceExists() &&
         (VEKMsg::getLastMessageNumber() == kTreeCancelMessage || VEKMsg::readCancelled());
}

short vekTreeReportPhase(long phase) { return vekTreeStatusAnswer(VEKMsg::updateStatusPhase(phase, 0, 0.0)); }

short vekTreeReportProgress(double progress) {
  return vekTreeStatusAnswer(VEKMsg::updateStatusProgress(progress));
}

short vekTreeAdvanceProgress(double step) { return vekTreeStatusAnswer(VEKMsg::incrementStatusProgress(step)); }

short vekTreePoll(double progress) { return vekTreeStatusAnswer(VEKMsg::pollStatus(progress)); }
