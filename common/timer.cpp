// The timer and the single-process task services. The task services hold constants only; the one
// flag they change is atomic, so any thread may ask them at any time.
#include "common/timer.h"

#include <cstdio>
#include <ctime>

#include "common/component.h"
#include "common/message.h"

// ---- timer ------------------------------------------------------------------------------------

VEKTimer::VEKTimer() : startTime(now()) {}

void VEKTimer::reset() { startTime = now(); }

double VEKTimer::getElapsedTime() const { return now() - startTime; }

namespace {
// Null, the initial value, selects the monotonic clock. One slot serves every timer.
std::atomic<VEKTimer::Clock> cvClock{nullptr};
} // namespace

// A timer already running keeps the start it read from the previous clock, so call reset() on it
// after a switch between clocks of different origins.
void VEKTimer::setClock(Clock clock) { cvClock = clock; }

size_t vekLocalTimeText(std::time_t t, char* buffer, size_t size) noexcept {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (buffer == nullptr || size == 0)
    return 0;
  // Every later failure can now return 0 with an empty, terminated text in the buffer.
  buffer[0] = '\0';
  std::tm local{};
  // The month is checked because it indexes kMonths below.
  if (localtime_r(&t, &local) == nullptr || local.tm_mon < 0 || local.tm_mon > 11)
    return 0;
  // Hours 0 and 12 both show as 12: 0 gives 12 AM, 12 gives 12 PM, 13 gives 1 PM.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  const int n = std::snprintf(buffer, size, "%s %d, %d, %d:%02d:%02d %s", kMonths[local.tm_mon], local.tm_mday,
                              local.tm_year + 1900, hour12, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // snprintf returns the length it wanted to write, so a text that was cut reports size - 1, the
  // bytes really there.
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

double VEKTimer::now() {
  // Read once: a setClock(nullptr) in another thread between the test and the call must not lead
  // to a call through null.
  const Clock clock = cvClock;
  return clock != nullptr ? clock() : monotonicNow();
}

double VEKTimer::monotonicNow() {
  // A monotonic clock: a clock adjustment during a run must not make elapsed times negative.
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The division drops the rest: 1999999 ns counts as 1 ms.
  long milliseconds = t.tv_nsec / 1000000;
  return static_cast<double>(t.tv_sec) + milliseconds * 0.001;
}

// ---- task services ----------------------------------------------------------------------------

std::atomic<int> VEKDMPI::cvIsInitialized{0};
int VEKDMPI::cvTaskId = 0;
int VEKDMPI::cvNbTasks = 0;
char VEKDMPI::cvProcessorName[VEKDMPI::ProcessorNameSize] = {};
int VEKDMPI::cvProcessorNameLen = 0;

int VEKDMPI::initialize(int, char**) {
  // The processor name stays empty and its length 0 from static initialisation on.
  cvIsInitialized = 1;
  return 0;
}

void VEKDMPI::initializeOnFirstUse() {
  // Two threads may both find the flag 0; each then stores the same 1, so no lock is needed.
  if (!cvIsInitialized)
    initialize(0, nullptr);
}

int VEKDMPI::myTaskId() {
  initializeOnFirstUse();
  return cvTaskId;
}

int VEKDMPI::myRank() { return myTaskId(); }

int VEKDMPI::isMaster() { return myTaskId() == 0 ? 1 : 0; }

int VEKDMPI::numberOfTasks() {
  initializeOnFirstUse();
  return cvNbTasks;
}

const char* VEKDMPI::myHostName() { return "localhost"; }

const char* VEKDMPI::myProcessorName() {
  initializeOnFirstUse();
  return cvProcessorName;
}

int VEKDMPI::finalize() { return 0; }

int VEKDMPI::abort() { return 2; }

std::ifstream* VEKDMPI::openMasterStream(const char* path) {
  std::ifstream* stream = new std::ifstream();
  // A null path leaves the stream closed and so ends in the same message as a file that cannot be
  // opened.
  if (path != nullptr)
    stream->open(path);
  if (stream->is_open())
    return stream;
  VEKMsg::exception(-2, VEK_COMP_DACC, 2217, path, myHostName());
  delete stream;
  return nullptr;
}

int VEKDMPI::closeMasterStream(std::istream* stream) {
  // The stream's virtual destructor also closes the file, although the pointer is to the base
  // class.
  delete stream;
  return 0;
}

int VEKDMPI::copyFile(const char*) { return 0; }
