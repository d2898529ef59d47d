// Waiting for another thread of the test to block: a test that holds a lock deliberately lets it go
// once the threads that contend for it wait for it, so that what they then do is decided by the lock,
// not by how fast each got there.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

//! The kernel's id of the calling thread.
inline pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

//! The scheduler state of thread tid of this process ('R', 'S', ...), or 0 when it is gone.
inline char threadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : 0;
}

//! Returns once the thread whose id tid receives (0 until it runs) sleeps, waiting for a lock, or is
//! gone, or done is set.
inline void waitUntilAsleep(const std::atomic<pid_t>& tid, const std::atomic<bool>& done) {
  while (!done && (tid == 0 || threadState(tid) != 'S'))
    std::this_thread::yield();
}

//! Runs work(0) ... work(n - 1) on n threads of their own, calls release() once each of them sleeps
//! (waits for the lock the test holds) or is done, and returns when all are done.
template <class Work, class Release> void contendThenRelease(int n, Work work, Release release) {
  std::unique_ptr<std::atomic<pid_t>[]> tids(new std::atomic<pid_t>[static_cast<size_t>(n)]);
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[static_cast<size_t>(n)]);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    tids[i] = 0;
    done[i] = false;
  }
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      tids[i] = currentThreadId();
      work(i);
      done[i] = true;
    });
  for (int i = 0; i < n; ++i)
    waitUntilAsleep(tids[i], done[i]);
  release();
  for (std::thread& t : threads)
    t.join();
}

} // namespace test_support
