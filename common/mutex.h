// The one process-wide lock of the system and the thread ids that key every per-thread table
// (default converters and locales, message instances).
// Every VEKMutex object locks the same recursive mutex for its whole lifetime, whatever resource
// pointer it is given. A process-wide switch makes every thread report the fixed id 42, so that all
// threads share one set of per-thread objects.
#pragma once

#include <atomic>

class VEKMutex {
public:
  //! Locks the process-wide mutex (recursive for its owner) until destruction; resource is only kept.
  explicit VEKMutex(void* resource = nullptr);
  //! Releases the process-wide mutex.
  ~VEKMutex();
  VEKMutex(const VEKMutex&) = delete;
  //! Copies the resource pointer only; the lock stays with each object.
  VEKMutex& operator=(const VEKMutex& other);

  //! 42 in fixed-thread-id mode, else the operating system's id of the calling thread.
  static long getCurrentThreadID();
  //! The id under which SQL functions key their per-thread data: getCurrentThreadID().
  static long getUDFThreadID();
  //! Switches the process into fixed-thread-id mode for good.
  static void setFixedThreadID();

  //! The id every thread reports in fixed-thread-id mode.
  static constexpr long FIXED_THREAD_ID = 42;

private:
  static short initResource(void* resource);
  static short lockResource(void* resource);
  static short unlockResource(void* resource);

  void* resource;
  bool owned = false; // a failed wait must not be followed by a release
  //! 1 in fixed-thread-id mode, else 0; read by every thread, hence atomic.
  static std::atomic<int> cvFixedThreadID;
};
