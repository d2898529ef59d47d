// The system's new-handler and its counted installation. The count of live guards is process-wide, so
// guards that overlap in several threads restore the outside handler exactly once, when the last of
// them ends. The count and a busy mark share one atomic word: the first guard marks the word busy while
// it installs the handler, the last while it puts the outside one back; every other guard only moves
// the count with one exchange. No mutex is taken, so a per-row call pays a single atomic operation at
// its start and its end, and concurrent calls never queue on a lock.
#include "common/new_handler.h"

#include "common/message.h"

#include <atomic>
#include <thread>

namespace {

// The number of live guards, or kHandlerBusy while the handler is being changed (no guard counts
// then: the one changing it is the first to arrive or the last to leave).
constexpr int kHandlerBusy = -1;
std::atomic<int> cvGuardCount{0};
std::new_handler cvOutsideHandler = nullptr;  // changed only by the guard that holds the busy mark
thread_local unsigned long tvFailures = 0;    // allocations of this thread that met baseNewHandler

// Waits for the guard that changes the handler; it holds the mark for one exchange of the handler.
int settledCount() {
  int count = cvGuardCount.load(std::memory_order_acquire);
  while (count == kHandlerBusy) {
    std::this_thread::yield();
    count = cvGuardCount.load(std::memory_order_acquire);
  }
  return count;
}

} // namespace

const char* VEKMemoryException::what() const noexcept { return "bad allocation"; }

VEKNewHandler::VEKNewHandler() : previousHandler(std::get_new_handler()), failuresBefore(tvFailures) {
  acquireSystemHandler();
}

bool VEKNewHandler::allocationFailed() const { return tvFailures != failuresBefore; }

VEKNewHandler::~VEKNewHandler() { releaseSystemHandler(); }

void VEKNewHandler::acquireSystemHandler() {
  for (;;) {
    int count = settledCount();
    if (count > 0) {
      if (cvGuardCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        return;
      continue;
    }
    if (cvGuardCount.compare_exchange_weak(count, kHandlerBusy, std::memory_order_acq_rel, std::memory_order_acquire)) {
      cvOutsideHandler = std::set_new_handler(&VEKNewHandler::baseNewHandler);
      cvGuardCount.store(1, std::memory_order_release);
      return;
    }
  }
}

void VEKNewHandler::releaseSystemHandler() {
  for (;;) {
    int count = settledCount();
    if (count > 1) {
      if (cvGuardCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire))
        return;
      continue;
    }
    if (count < 1)
      return; // no guard counted: nothing to end
    if (cvGuardCount.compare_exchange_weak(count, kHandlerBusy, std::memory_order_acq_rel, std::memory_order_acquire)) {
      std::set_new_handler(cvOutsideHandler);
      cvOutsideHandler = nullptr;
      cvGuardCount.store(0, std::memory_order_release);
      return;
    }
  }
}

void VEKNewHandler::baseNewHandler() {
  // The allocation is never retried: the failure unwinds to the entry point's guard.
  ++tvFailures;
  if (VEKMsg::instanceExists())
    VEKMsg::newHandlerExtended();
  throw VEKMemoryException();
}
