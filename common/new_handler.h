// The out-of-memory guard of one external call. While at least one guard lives (in any thread), the
// system's new-handler is installed; it reports message 1003 through the calling thread's message
// facility when there is one and throws VEKMemoryException. Guards are counted process-wide,
// so overlapping guards (nested or in several threads) put back the handler that was
// installed before the first of them once the last one ends.
#pragma once

#include <new>

//! The exception thrown when an allocation fails under the system's new-handler.
class VEKMemoryException : public std::bad_alloc {
public:
  //! An exception whose what() is "bad allocation".
  VEKMemoryException() noexcept = default;
  //! Copies the base part.
  VEKMemoryException(const VEKMemoryException& other) noexcept = default;
  //! Copies the base part.
  VEKMemoryException& operator=(const VEKMemoryException& other) noexcept = default;
  //! Destroys the base part.
  ~VEKMemoryException() override = default;
  //! "bad allocation".
  const char* what() const noexcept override;
};

//! Installs the system's new-handler for its lifetime (construct it first in an entry point).
class VEKNewHandler {
public:
  //! Installs baseNewHandler (when no other guard has) and keeps the handler it found.
  VEKNewHandler();
  //! Ends this guard; the last guard to end re-installs the handler found by the first one.
  ~VEKNewHandler();
  VEKNewHandler(const VEKNewHandler&) = delete;
  VEKNewHandler& operator=(const VEKNewHandler&) = delete;

  //! Whether an allocation of this thread failed under the system's new-handler since this guard was
  //! built (also when the code that met the failure reported something else or carried on).
  bool allocationFailed() const;

  //! Counts one more user of the system's new-handler, installing it for the first user.
  static void acquireSystemHandler();
  //! Counts one user less; the last one re-installs the handler found by the first one.
  static void releaseSystemHandler();

private:
  // The runtime calls this when an allocation fails; it never returns.
  [[noreturn]] static void baseNewHandler();

  // The handler that was installed when this guard was built (baseNewHandler for an inner guard).
  std::new_handler previousHandler;
  // The failed allocations of this thread when this guard was built.
  unsigned long failuresBefore;
};
