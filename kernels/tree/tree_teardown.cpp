// The tree teardown beside the call; see tree_teardown.h.
#include "kernels/tree/tree_teardown.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "common/mutex.h"
#include "common/trace.h"

namespace {

std::atomic<VEKTreeTeardownHook> cvTeardownHook{nullptr};
constexpr long kDefaultTeardownNodes = 4096;
std::atomic<long> cvTeardownNodes{kDefaultTeardownNodes};

// The teardown thread and its queue. A call hands its tree over and returns at once, also while an
// earlier tree is still being deleted (two builds cancelled one after the other must both end at
// once); at most kMaxWaiting trees wait beside the one being deleted, so a process that cancels build
// after build holds a few trees at most. Made on first use, after the trace writer and the process
// mutex that node deletion uses: it is destroyed before them, and its destruction waits for the
// teardowns, when the process exits or the library is unloaded.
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
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return waiting.size() < kMaxWaiting; });
    waiting.emplace_back(object, destroy);
    if (running)
      return;
    // A worker that is not running has left its loop: joining it does not wait for a teardown.
    if (worker.joinable())
      worker.join();
    running = true;
    try {
      worker = std::thread([this] { run(); });
    } catch (...) {
      running = false;
      const std::deque<Item> items = std::move(waiting);
      waiting.clear();
      lock.unlock();
      for (const Item& item : items)
        item.second(item.first);
      changed.notify_all();
    }
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !running; });
    if (worker.joinable())
      worker.join();
  }

private:
  using Item = std::pair<void*, void (*)(void*)>;
  static constexpr size_t kMaxWaiting = 2;

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!waiting.empty()) {
      const Item item = waiting.front();
      waiting.pop_front();
      changed.notify_all();
      lock.unlock();
      if (const VEKTreeTeardownHook hook = cvTeardownHook)
        hook();
      item.second(item.first);
      lock.lock();
    }
    running = false;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Item> waiting;
  bool running = false;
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
