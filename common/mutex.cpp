// The process-wide recursive mutex and thread ids on Linux. The mutex is a function-local static, so
// its creation is thread-safe even when the first two VEKMutex objects are constructed at once.
#include "common/mutex.h"

#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::recursive_mutex& globalMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

} // namespace

std::atomic<int> VEKMutex::cvFixedThreadID{0};

VEKMutex::VEKMutex(void* resource) : resource(resource) {
  initResource(resource);
  owned = lockResource(resource) == 0;
}

VEKMutex::~VEKMutex() {
  if (owned)
    unlockResource(resource);
}

VEKMutex& VEKMutex::operator=(const VEKMutex& other) {
  resource = other.resource;
  return *this;
}

short VEKMutex::initResource(void*) {
  globalMutex(); // created once, on first use, under the C++ runtime's own guard
  return 0;
}

short VEKMutex::lockResource(void*) {
  try {
    globalMutex().lock();
  } catch (const std::system_error&) {
    return -2;
  }
  return 0;
}

short VEKMutex::unlockResource(void*) {
  globalMutex().unlock();
  return 0;
}

long VEKMutex::getCurrentThreadID() {
  if (cvFixedThreadID.load(std::memory_order_relaxed))
    return FIXED_THREAD_ID;
  // gettid() is a kernel thread id: unique among the live threads of the process.
  static thread_local long tid = static_cast<long>(::syscall(SYS_gettid));
  return tid;
}

long VEKMutex::getUDFThreadID() { return getCurrentThreadID(); }

void VEKMutex::setFixedThreadID() {
  cvFixedThreadID.store(1, std::memory_order_relaxed);
}
