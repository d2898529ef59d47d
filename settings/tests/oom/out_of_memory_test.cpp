// Settings functions running out of memory, called in-process: every allocation a call makes under
// its new-handler is failed in turn, each in a process of its own. Each such call ends with an error and a null result and puts back
// the new-handler that was installed before it; where the failure reaches the call (most of them) it
// reports "38000" with the fixed text. Some lower layers turn a failed allocation into a message of
// their own (the status object's trace set-up), which the call reports as it reports any error. A
// failure inside the status object's destructor cannot be reported by anyone: it ends the process,
// and the test counts those. The run without a failure gives the call's normal result.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/orx/sqludf.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
void udf_setTreeClasPar(sqludf_lob*, const char*, double*, sqludf_lob*, int16_t*, int16_t*, int16_t*, int16_t*,
                        int16_t*, int16_t*, char*, char*, char*, char*, sqludf_dbinfo*);
void udf_addConstrItem(sqludf_lob*, const char*, sqludf_lob*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, char*,
                       char*, char*, char*, sqludf_dbinfo*);
void udf_setDClusFldPar(sqludf_lob*, const char*, const char*, const char*, sqludf_lob*, int16_t*, int16_t*, int16_t*,
                        int16_t*, int16_t*, int16_t*, int16_t*, char*, char*, char*, char*, sqludf_dbinfo*);
void udf_setExecTime(sqludf_lob*, int32_t*, sqludf_lob*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, char*,
                     char*, char*, char*, sqludf_dbinfo*);
void udf_defMiningData(sqludf_lob*, const char*, sqludf_lob*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, char*,
                       char*, char*, char*, sqludf_dbinfo*);
void udf_getErrorTab(sqludf_lob*, char*, int16_t*, int16_t*, int16_t*, char*, char*, char*, char*, sqludf_dbinfo*);
void udf_addTaxMap(sqludf_lob*, const char*, const char*, const char*, const char*, const char*, const int32_t*,
                   sqludf_lob*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*, int16_t*,
                   int16_t*, int16_t*, char*, char*, char*, char*, sqludf_dbinfo*);
}

namespace {

// The handler the test installs before each call; the call must put it back.
void testHandler() { throw std::bad_alloc(); }

std::atomic<bool> cvArmed{false};
std::atomic<long> cvCount{0};
std::atomic<long> cvFailAt{0};
std::atomic<bool> cvFailed{false};

// True when caller is code of this program (the settings functions and the rooms below them are linked
// in); the libraries it uses (the XML parser, ICU, the C++ runtime) are left alone.
bool fromProgram(void* caller) {
  static void* program = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&fromProgram), &info) != 0 ? info.dli_fbase : nullptr;
  }();
  Dl_info info{};
  return dladdr(caller, &info) != 0 && info.dli_fbase == program;
}

// True for the allocation to fail: the failAt-th one of this program's code made while armed under a
// handler other than the test's own, that is while a settings call's guard is installed.
bool failNow(void* caller) {
  if (!cvArmed.load() || std::get_new_handler() == &testHandler || std::get_new_handler() == nullptr ||
      !fromProgram(caller))
    return false;
  return ++cvCount == cvFailAt.load() && !cvFailed.exchange(true);
}

void* allocate(std::size_t size, void* caller) {
  bool fail = failNow(caller);
  for (;;) {
    void* p = fail ? nullptr : std::malloc(size != 0 ? size : 1);
    if (p != nullptr)
      return p;
    fail = false;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr)
      throw std::bad_alloc();
    handler();
  }
}

// Kept out of line: inlined into a delete, the free would meet the new of the same object and the
// compiler would take the pair (which these replacements make right) for a mismatch.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }

} // namespace

void* operator new(std::size_t size) { return allocate(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return allocate(size, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

//! A large object of capacity bytes holding text.
struct Lob {
  explicit Lob(const std::string& text, size_t capacity = 600000) : storage(sizeof(uint32_t) + capacity) {
    lob()->length = static_cast<uint32_t>(text.size());
    std::memcpy(lob()->data, text.data(), text.size());
  }
  //! A result: the byte count holds the capacity.
  static Lob result(size_t capacity) {
    Lob r("", capacity);
    r.lob()->length = static_cast<uint32_t>(capacity);
    return r;
  }
  sqludf_lob* lob() { return reinterpret_cast<sqludf_lob*>(storage.data()); }
  std::string text() { return std::string(lob()->data, lob()->length); }
  std::vector<char> storage;
};

//! The output of one call.
struct Out {
  char sqlstate[6] = "00000";
  char message[70] = "untouched";
  int16_t ind = 5, ind2 = 5;
  std::string value;
};

sqludf_dbinfo utf8Database() {
  sqludf_dbinfo info{};
  info.db_cdpg.sbcs = 1208;
  info.db_cdpg.composite = 1208;
  return info;
}

struct Entry {
  const char* name;
  std::function<void(Out&)> call;
  std::string expected;  //!< the result of the call without a failure
};

std::vector<Entry> entries() {
  return {
      // The algorithm settings classes: a tree parameter, an item constraint, a field's value weighting.
      {"udf_setTreeClasPar",
       [](Out& o) {
         Lob subject("<DataMining><MiningSettings/></DataMining>"), result(Lob::result(307200));
         double value = 7.9;
         int16_t si = 0, si2 = 0, ki = 0, vi = 0;
         sqludf_dbinfo db = utf8Database();
         udf_setTreeClasPar(subject.lob(), "MaxDth", &value, result.lob(), &si, &si2, &ki, &vi, &o.ind, &o.ind2,
                            o.sqlstate, const_cast<char*>("DM_setTreeClasPar"), nullptr, o.message, &db);
         if (o.ind == 0)
           o.value = result.text();
       },
       "<DataMining><MiningSettings><ClasSettings><TreeClasSettings maxTreeDepth=\"7\"></TreeClasSettings>"
       "</ClasSettings></MiningSettings></DataMining>"},
      {"udf_addConstrItem",
       [](Out& o) {
         Lob subject("<DataMining><MiningSettings/></DataMining>"), result(Lob::result(307200));
         int16_t si = 0, si2 = 0, ii = 0;
         sqludf_dbinfo db = utf8Database();
         udf_addConstrItem(subject.lob(), "milk", result.lob(), &si, &si2, &ii, &o.ind, &o.ind2, o.sqlstate,
                           const_cast<char*>("DM_addConstrItem"), nullptr, o.message, &db);
         if (o.ind == 0)
           o.value = result.text();
       },
       "<DataMining><MiningSettings><RuleSettings><ItemConstraints type=\"including\"><Item name=\"milk\"></Item>"
       "</ItemConstraints></RuleSettings></MiningSettings></DataMining>"},
      {"udf_setDClusFldPar",
       [](Out& o) {
         Lob subject("<DataMining><MiningSettings><LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"/>"
                     "</LogicalDataSpec></MiningSettings></DataMining>"),
             result(Lob::result(307200));
         int16_t si = 0, si2 = 0, fi = 0, pi = 0, vi = 0;
         sqludf_dbinfo db = utf8Database();
         udf_setDClusFldPar(subject.lob(), "A", "ValueWeighting", "prob", result.lob(), &si, &si2, &fi, &pi, &vi,
                            &o.ind, &o.ind2, o.sqlstate, const_cast<char*>("DM_setDClusFldPar"), nullptr, o.message,
                            &db);
         if (o.ind == 0)
           o.value = result.text();
       },
       "<DataMining><MiningSettings><LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"></MiningField>"
       "</LogicalDataSpec><FieldUsageEntry field=\"A\"><FieldUsageClus><FieldUsageDemClus valueWeighting=\"prob\">"
       "</FieldUsageDemClus></FieldUsageClus></FieldUsageEntry></MiningSettings></DataMining>"},
      {"udf_setExecTime",
       [](Out& o) {
         Lob subject("<DataMining><MiningSettings minPercentData=\"5\"/></DataMining>"), result(Lob::result(307200));
         int32_t value = 7;
         int16_t si = 0, si2 = 0, vi = 0;
         sqludf_dbinfo db = utf8Database();
         udf_setExecTime(subject.lob(), &value, result.lob(), &si, &si2, &vi, &o.ind, &o.ind2, o.sqlstate,
                         const_cast<char*>("DM_setExecTime"), nullptr, o.message, &db);
         if (o.ind == 0)
           o.value = result.text();
       },
       "<DataMining><MiningSettings desiredExecutionTime=\"7\" minPercentData=\"5\"></MiningSettings></DataMining>"},
      {"udf_defMiningData",
       [](Out& o) {
         Lob subject(""), result(Lob::result(153600));
         int16_t si = -1, si2 = -1, ti = 0;
         sqludf_dbinfo db = utf8Database();
         udf_defMiningData(subject.lob(), "T", result.lob(), &si, &si2, &ti, &o.ind, &o.ind2, o.sqlstate,
                           const_cast<char*>("DM_defMiningData"), nullptr, o.message, &db);
         if (o.ind == 0)
           o.value = result.text();
       },
       "<DataMining><MiningData tableName=\"T\"></MiningData></DataMining>"},
      {"udf_getErrorTab",
       [](Out& o) {
         Lob subject("<DataMining><MiningTask><TaskControl errorTable=\"E.T\"/></MiningTask></DataMining>");
         char result[128] = {0};
         int16_t si = 0, si2 = 0;
         o.ind2 = 0;
         sqludf_dbinfo db = utf8Database();
         udf_getErrorTab(subject.lob(), result, &si, &si2, &o.ind, o.sqlstate, const_cast<char*>("DM_getErrorTable"),
                         nullptr, o.message, &db);
         if (o.ind == 0)
           o.value = result;
       },
       "E.T"},
      // A change of a logical data specification that looks up a name mapping and a taxonomy.
      {"udf_addTaxMap",
       [](Out& o) {
         Lob subject("<DataMining><LogicalDataSpec><NameMapping name=\"N\" tableName=\"T\" valueCol=\"V\" "
                     "displayValueCol=\"D\"/><Taxonomy name=\"X\"><CategoryMap name=\"1\" tableName=\"H\" "
                     "childCol=\"C\" parentCol=\"P\" mapType=\"recursive\"/></Taxonomy></LogicalDataSpec></DataMining>");
         Lob result(Lob::result(204800));
         const int32_t type = 0;
         int16_t si = 0, si2 = 0, ai = 0;
         sqludf_dbinfo db = utf8Database();
         udf_addTaxMap(subject.lob(), "X", "H2", "C", "P", "N", &type, result.lob(), &si, &si2, &ai, &ai, &ai, &ai,
                       &ai, &ai, &o.ind, &o.ind2, o.sqlstate, const_cast<char*>("DM_addTaxMap"), nullptr, o.message,
                       &db);
         if (o.ind == 0)
           o.value = result.text();
       },
       "<DataMining><LogicalDataSpec><NameMapping displayValueCol=\"D\" name=\"N\" tableName=\"T\" valueCol=\"V\">"
       "</NameMapping><Taxonomy name=\"X\"><CategoryMap childCol=\"C\" mapType=\"recursive\" name=\"1\" "
       "parentCol=\"P\" tableName=\"H\"></CategoryMap><CategoryMap childCol=\"C\" mapType=\"non-recursive\" "
       "name=\"2\" nameMapping=\"N\" parentCol=\"P\" tableName=\"H2\"></CategoryMap></Taxonomy></LogicalDataSpec>"
       "</DataMining>"},
  };
}

// What one call with a failed allocation gave (the exit code of the process that made it).
enum Ending { kOutOfMemory = 1, kOtherError = 2, kCompleted = 3, kWrong = 4, kRecovered = 5 };

// Runs e with the failAt-th allocation failed (or none when the call makes fewer): how it ended.
int runFailing(const Entry& e, long failAt) {
  Out o;
  std::set_new_handler(&testHandler);
#if defined(__SANITIZE_ADDRESS__)
  // The value classes are not all safe against a failed allocation: what they had built when it
  // fails may leak. The leak checker ignores what a failing call allocates.
  __lsan_disable();
#endif
  cvCount = 0;
  cvFailAt = failAt;
  cvFailed = false;
  cvArmed = true;
  e.call(o);
  cvArmed = false;
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  auto wrong = [&](const char* what) {
    std::fprintf(stderr, "%s: %s; SQLSTATE %s, message %s, indicators %d %d, value %s\n", e.name, what, o.sqlstate,
                 o.message, o.ind, o.ind2, o.value.c_str());
    return kWrong;
  };
  if (std::get_new_handler() != &testHandler)
    return wrong("the handler was not put back");
  std::set_new_handler(nullptr);
  const std::string state = o.sqlstate;
  if (!cvFailed)
    return o.value == e.expected && state == "00000" && std::string(o.message) == "untouched"
               ? kCompleted
               : wrong("the call without a failure");
  // A layer that gets by without the memory (a trace line, a converter it can do without) may end the
  // call normally: then the result must be the right one.
  if (o.ind == 0 && state == "00000")
    return o.value == e.expected ? kRecovered : wrong("a call that got by");
  if (o.ind != -1 || (e.name != std::string("udf_getErrorTab") && o.ind2 != -1) || state.substr(0, 2) != "38")
    return wrong("a failed call");
  if (state != "38000")
    return kOtherError;
  return std::string(o.message) == "The system has an memory allocation error" ? kOutOfMemory
                                                                              : wrong("the out-of-memory text");
}

TEST(OutOfMemoryTest, EveryFailedAllocationGivesAnErrorAndANullResultAndRestoresTheHandler) {
  for (const Entry& e : entries()) {
    int outOfMemory = 0, aborted = 0;
    bool completed = false;
    for (long failAt = 1; failAt < 5000 && !completed; ++failAt) {
      // Each call runs in a process of its own: a failure inside a destructor ends that process.
      fflush(nullptr);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0)
        _exit(runFailing(e, failAt));
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      if (WIFSIGNALED(status)) {
        // The status object's destructor allocates for a trace line; a failure there cannot be
        // reported and ends the process. Counted, not hidden: see the count below.
        EXPECT_EQ(WTERMSIG(status), SIGABRT) << e.name << " failing at " << failAt;
        ++aborted;
        continue;
      }
      ASSERT_TRUE(WIFEXITED(status));
      const int ending = WEXITSTATUS(status);
      EXPECT_NE(ending, kWrong) << e.name << " failing at " << failAt;
      outOfMemory += ending == kOutOfMemory;
      completed = ending == kCompleted;
    }
    EXPECT_TRUE(completed) << e.name;
    EXPECT_GT(outOfMemory, 0) << e.name;
    // One destructor of a status object per value object: at most that many allocations end badly.
    EXPECT_LE(aborted, 2) << e.name;
  }
}

} // namespace
