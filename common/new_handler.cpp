// The system's new-handler and its counted installation. The count of live guards is process-wide, so
// guards that overlap in several threads restore the outside handler exactly once, when the last of
// them ends. Only the first and the last guard change the installed handler, under a mutex of their
// own; every guard that starts or ends while another one lives (a nested guard, or the calls of
// statements running in other threads) only moves the count, without a lock, so concurrent per-row
// calls do not queue on one mutex, nor on the process mutex the message facility uses.
#include "common/new_handler.h"

#include "common/message.h"

#include <atomic>
#include <mutex>

namespace {

// The number of live guards. A positive count is only published once the handler is installed and
// drops to zero only under transitionLock(), before the outside handler is put back.
std::atomic<int> cvGuardCount{0};
std::new_handler cvOutsideHandler = nullptr;  // changed only under transitionLock()
thread_local unsigned long tvFailures = 0;    // allocations of this thread that met baseNewHandler

std::mutex& transitionLock() {
  static std::mutex mutex;
  return mutex;
}

// One more guard where some guard already lives; false when none does (the caller installs).
bool joinLiveGuards() {
  int count = cvGuardCount.load(std::memory_order_acquire);
  while (count > 0)
    if (cvGuardCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return true;
  return false;
}

// One guard less where it is not the last one; false when it is (the caller restores).
bool leaveLiveGuards() {
  int count = cvGuardCount.load(std::memory_order_acquire);
  while (count > 1)
    if (cvGuardCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return true;
  return false;
}

} // namespace

const char* VEKMemoryException::what() const noexcept { return "bad allocation"; }

VEKNewHandler::VEKNewHandler() : previousHandler(std::get_new_handler()), failuresBefore(tvFailures) {
  acquireSystemHandler();
}

bool VEKNewHandler::allocationFailed() const { return tvFailures != failuresBefore; }

VEKNewHandler::~VEKNewHandler() { releaseSystemHandler(); }

void VEKNewHandler::acquireSystemHandler() {
  if (joinLiveGuards())
    return;
  std::lock_guard<std::mutex> lock(transitionLock());
  if (cvGuardCount.load(std::memory_order_acquire) == 0)
    cvOutsideHandler = std::set_new_handler(&VEKNewHandler::baseNewHandler);
  // Under the lock the count cannot drop to zero, so this is the first guard or one more.
  cvGuardCount.fetch_add(1, std::memory_order_acq_rel);
}

void VEKNewHandler::releaseSystemHandler() {
  if (leaveLiveGuards())
    return;
  std::lock_guard<std::mutex> lock(transitionLock());
  int count = cvGuardCount.load(std::memory_order_acquire);
  // Another thread may have joined since the unlocked attempt: then this guard is not the last one.
  while (count > 0 && !cvGuardCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                          std::memory_order_acquire)) {
  }
  if (count == 1) {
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
