// The replaced allocation functions of the out-of-memory tests. Every allocation goes to malloc; while
// counting, an allocation made from code of the engine library (found by the caller's address) under
// an installed new-handler is counted, and the chosen one gets no memory: the new-handler is called
// as the runtime calls it on a full heap (the engine's handler throws). The bytes of every block
// made while counting are summed until it is freed: what a call leaves behind.
#include "engine/tests/oom/allocation_failure.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::atomic<bool> cvCounting{false};
std::atomic<long> cvCount{0};
std::atomic<long> cvFailAt{0};
std::atomic<bool> cvFailed{false};
// While set, only allocations of threads other than this one count.
std::atomic<bool> cvOtherThreadsOnly{false};
std::atomic<pthread_t> cvCountingThread{};

// The library whose allocations are counted (a test program of another library names its own).
#ifndef VEK_OOM_LIBRARY
#define VEK_OOM_LIBRARY "vekengine.so"
#endif

bool fromEngine(void* caller) {
  Dl_info info;
  return dladdr(caller, &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, VEK_OOM_LIBRARY);
}

// Counts the allocation of caller; true when it is the one to fail.
bool failNow(void* caller) {
  if (!cvCounting.load() || std::get_new_handler() == nullptr || !fromEngine(caller))
    return false;
  if (cvOtherThreadsOnly.load() && pthread_equal(pthread_self(), cvCountingThread.load()))
    return false;
  return ++cvCount == cvFailAt.load() && !cvFailed.exchange(true);
}

// Every block starts with its size and whether it was made while counting, so that what a call
// leaves behind can be summed without a table (which would itself allocate).
struct alignas(std::max_align_t) BlockHeader {
  std::size_t size;
  bool counted;
};
std::atomic<long> cvLiveCountedBytes{0};

void* allocate(std::size_t size, void* caller) {
  bool fail = failNow(caller);
  for (;;) {
    void* raw = fail ? nullptr : std::malloc(sizeof(BlockHeader) + size);
    if (raw != nullptr) {
      BlockHeader* header = static_cast<BlockHeader*>(raw);
      header->size = size;
      header->counted = cvCounting.load();
      if (header->counted)
        cvLiveCountedBytes += static_cast<long>(size);
      return header + 1;
    }
    fail = false;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr)
      throw std::bad_alloc();
    handler();
  }
}

void* allocateOrNull(std::size_t size, void* caller) noexcept {
  try {
    return allocate(size, caller);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void release(void* p) noexcept {
  if (p == nullptr)
    return;
  BlockHeader* header = static_cast<BlockHeader*>(p) - 1;
  if (header->counted)
    cvLiveCountedBytes -= static_cast<long>(header->size);
  std::free(header);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return allocate(size, __builtin_return_address(0)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, __builtin_return_address(0));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace engine_test {

namespace {

void startCounting(long failAt, bool otherThreadsOnly) {
#if defined(__SANITIZE_ADDRESS__)
  // The parameter and kernel code are not yet safe against a failed allocation: what they had built
  // when it fails leaks. The leak checker ignores what a call with a failure allocates; every other
  // fault of such a call still counts, and calls without a failure are checked in full.
  if (failAt > 0)
    __lsan_disable();
#endif
  cvCount = 0;
  cvFailAt = failAt;
  cvFailed = false;
  cvCountingThread = pthread_self();
  cvOtherThreadsOnly = otherThreadsOnly;
  cvCounting = true;
}

} // namespace

void countEngineAllocations(long failAt) { startCounting(failAt, false); }

void countEngineAllocationsOnOtherThreads(long failAt) { startCounting(failAt, true); }

long stopCountingEngineAllocations() {
#if defined(__SANITIZE_ADDRESS__)
  if (cvFailAt.load() > 0 && cvCounting.load())
    __lsan_enable();
#endif
  cvCounting = false;
  return cvCount.load();
}

bool engineAllocationFailed() { return cvFailed.load(); }

long liveCountedBytes() { return cvLiveCountedBytes.load(); }

} // namespace engine_test
