// The tree teardown beside the call; see tree_teardown.h.
#include "kernels/tree/tree_teardown.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "common/mutex.h"
#include "common/trace.h"

namespace {

std::atomic<VEKTreeTeardownHook> cvTeardownHook{nullptr};
constexpr long kDefaultTeardownNodes = 4096;
std::atomic<long> cvTeardownNodes{kDefaultTeardownNodes};

// The one teardown thread. Made on first use, after the trace writer and the process mutex that node
// deletion uses: it is destroyed before them, and its destruction waits for the teardown, when the
// process exits or the library is unloaded.
class Teardowns {
public:
  Teardowns() {
    VEKTrace::getInstance();
    VEKMutex touch;
  }
  ~Teardowns() { wait(); }
  Teardowns(const Teardowns&) = delete;
  Teardowns& operator=(const Teardowns&) = delete;

  void start(void* object, void (*destroy)(void*)) {
    std::lock_guard<std::mutex> lock(mutex);
    if (worker.joinable())
      worker.join();
    try {
      worker = std::thread([object, destroy] {
        if (const VEKTreeTeardownHook hook = cvTeardownHook)
          hook();
        destroy(object);
      });
    } catch (...) {
      destroy(object);
    }
  }
  void wait() {
    std::lock_guard<std::mutex> lock(mutex);
    if (worker.joinable())
      worker.join();
  }

private:
  std::mutex mutex;
  std::thread worker;
};

Teardowns& teardowns() {
  static Teardowns instance;
  return instance;
}

} // namespace

void vekTreeTearDownLater(void* object, void (*destroy)(void*)) {
  if (object == nullptr)
    return;
  if (VEKMutex::getCurrentThreadID() == VEKMutex::FIXED_THREAD_ID) {
    destroy(object);
    return;
  }
  teardowns().start(object, destroy);
}

long vekTreeTeardownNodes() { return cvTeardownNodes; }

void vekTreeSetTeardownNodes(long nodes) { cvTeardownNodes = nodes > 0 ? nodes : kDefaultTeardownNodes; }

void vekTreeWaitForTeardown() { teardowns().wait(); }

void vekTreeSetTeardownHook(VEKTreeTeardownHook hook) { cvTeardownHook = hook; }
