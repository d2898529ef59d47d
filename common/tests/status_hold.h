// Holds a run at its first status update until the test lets it go. What the run then sees at that
// update (a cancel request written meanwhile, for example) is fixed by the test, not by how fast
// the run got there on a machine that may be loaded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/message.h"

namespace test_support {

class FirstStatusHold {
public:
  //! Sets the hook of a copy of the message facility.
  using HookSetter = void (*)(VEKMsg::StatusHook);

  //! From now on the first status update that runs through setHook's copy of the message facility
  //! (the program's own by default; a loaded library has its own) waits until release().
  explicit FirstStatusHold(HookSetter setHook = &VEKMsg::setStatusHook) : setHook(setHook) {
    {
      std::lock_guard<std::mutex> lock(cvMutex);
      cvHeld = false;
      cvReleased = false;
    }
    setHook(&reached);
  }
  //! Lets the run go (when the test did not) and removes the hook.
  ~FirstStatusHold() {
    release();
    setHook(nullptr);
  }
  FirstStatusHold(const FirstStatusHold&) = delete;
  FirstStatusHold& operator=(const FirstStatusHold&) = delete;

  //! True once a run waits at its first status update; false when none got there within cap (a run
  //! that failed before reporting, not a slow one: the cap is far beyond any build of the tests).
  bool waitUntilHeld(std::chrono::seconds cap = std::chrono::seconds(300)) {
    std::unique_lock<std::mutex> lock(cvMutex);
    return cvChanged.wait_for(lock, cap, [] { return cvHeld; });
  }

  //! Lets the held run go on with its update; later updates are not held.
  void release() {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvReleased = true;
    cvChanged.notify_all();
  }

private:
  HookSetter setHook;

  static void reached() {
    std::unique_lock<std::mutex> lock(cvMutex);
    if (cvHeld)
      return; // only the first update is held
    cvHeld = true;
    cvChanged.notify_all();
    cvChanged.wait(lock, [] { return cvReleased; });
  }

  static inline std::mutex cvMutex;
  static inline std::condition_variable cvChanged;
  static inline bool cvHeld = false;
  static inline bool cvReleased = false;
};

} // namespace test_support
