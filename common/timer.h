// Elapsed wall-clock time, and the answers of a parallel run for a system that always runs as one
// process (task 0 of 0 tasks on "localhost"). The timer reads a clock that never goes back, so an
// elapsed time is never negative. Nothing here ends the process: the code runs inside a database
// server, whose life is not ours to end.
#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <fstream>

//! The local time of t as the error log and the trace show it ("Dec 17, 2026, 1:05:09 AM") in buffer,
//! cut to size - 1 bytes; its length, 0 (an empty text) when the C library cannot break t down. Made
//! with the C library alone into the caller's buffer: a failed allocation is reported with it, when
//! neither the heap nor the Unicode library's caches can be relied on.
size_t vekLocalTimeText(std::time_t t, char* buffer, size_t size) noexcept;

class VEKTimer {
public:
  //! Starts the timer now.
  VEKTimer();
  //! Restarts the timer now.
  void reset();
  //! Seconds since the start, with millisecond resolution.
  double getElapsedTime() const;

  //! A clock: seconds from a fixed origin, never going back.
  using Clock = double (*)();
  //! Makes every timer read clock (null: the monotonic clock again). What a run decides from the
  //! time it took can then be checked without depending on the machine's speed or load.
  static void setClock(Clock clock);

private:
  static double now();
  static double monotonicNow();

  double startTime; // seconds, millisecond resolution
};

class VEKDMPI {
public:
  //! Marks the services initialised (the arguments are not used); 0.
  static int initialize(int argc, char** argv);
  //! The task id: always 0.
  static int myTaskId();
  //! myTaskId().
  static int myRank();
  //! 1 when myTaskId() is 0, which it always is.
  static int isMaster();
  //! The number of tasks: the class variable that nothing sets, 0.
  static int numberOfTasks();
  //! The host name: "localhost".
  static const char* myHostName();
  //! The processor name: empty.
  static const char* myProcessorName();
  //! Nothing to end; 0.
  static int finalize();
  //! Does not end the process; returns 2, the exit code a console program should end with.
  static int abort();
  //! The named file as a new input stream (delete with closeMasterStream); null, with message 2217
  //! raised, when it cannot be opened.
  static std::ifstream* openMasterStream(const char* path);
  //! Deletes a stream made by openMasterStream (null is allowed); 0.
  static int closeMasterStream(std::istream* stream);
  //! Nothing to copy in one process; 0.
  static int copyFile(const char* path);

  //! 1 once the services were initialised.
  static std::atomic<int> cvIsInitialized;
  //! The task id; nothing sets it.
  static int cvTaskId;
  //! The number of tasks; nothing sets it.
  static int cvNbTasks;
  //! Size of the processor-name buffer.
  static constexpr int ProcessorNameSize = 256;
  //! The processor name (always empty).
  static char cvProcessorName[ProcessorNameSize];
  //! Length of the processor name.
  static int cvProcessorNameLen;

private:
  static void initializeOnFirstUse();
};
