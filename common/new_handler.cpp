// The system's new-handler and its counted installation. The count and the handler found by the
// first guard are process-wide and change only under the process mutex, so guards that overlap in
// several threads restore the outside handler exactly once, when the last of them ends.
#include "common/new_handler.h"

#include "common/message.h"
#include "common/mutex.h"

namespace {

int cvGuardCount = 0;
std::new_handler cvOutsideHandler = nullptr;
thread_local unsigned long tvFailures = 0;  // allocations of this thread that met baseNewHandler

} // namespace

const char* VEKMemoryException::what() const noexcept { return "bad allocation"; }

VEKNewHandler::VEKNewHandler() : previousHandler(std::get_new_handler()), failuresBefore(tvFailures) {
  acquireSystemHandler();
}

bool VEKNewHandler::allocationFailed() const { return tvFailures != failuresBefore; }

VEKNewHandler::~VEKNewHandler() { releaseSystemHandler(); }

void VEKNewHandler::acquireSystemHandler() {
  VEKMutex lock;
  if (cvGuardCount++ == 0)
    cvOutsideHandler = std::set_new_handler(&VEKNewHandler::baseNewHandler);
}

void VEKNewHandler::releaseSystemHandler() {
  VEKMutex lock;
  if (cvGuardCount == 0)
    return;
  if (--cvGuardCount == 0) {
    std::set_new_handler(cvOutsideHandler);
    cvOutsideHandler = nullptr;
  }
}

void VEKNewHandler::baseNewHandler() {
  // The allocation is never retried: the failure unwinds to the entry point's guard.
  ++tvFailures;
  if (VEKMsg::instanceExists())
    VEKMsg::newHandlerExtended();
  throw VEKMemoryException();
}
