// A tree build past its memory limit ("-buf") goes on: the limit is told once per build, as a warning
// row of the error table, however often the build finds it exceeded. A build that succeeds leaves no
// error row; a cancelled one leaves the cancel as its only error.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/tests/clas_fixture.h"

namespace engine_test {
namespace {

class TreeMemoryLimitTest : public ClasProcedureTest {
protected:
  void SetUp() override {
    ClasProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    // Two thousand buyers more, whose class the age decides only in part: the tree grows several
    // levels, and each level is a check of the memory.
    std::string values;
    for (int i = 0; i < 2000; ++i) {
      const int age = 20 + (i * 7) % 60;
      const bool yes = (age >= 50) != ((i * 7919) % 100 < 15);
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(age) + ", 'c" + std::to_string(i % 5) +
                "', '" + (yes ? "yes" : "no") + "')";
    }
    run(("INSERT INTO MINING.BUY VALUES " + values).c_str());
    run((std::string("CREATE TABLE U.ERRTAB (") + kErrorColumns + ")").c_str());
  }

  //! The tree task with power options and its messages written to U.ERRTAB.
  static std::string limitedTask(const std::string& options) {
    std::string task = treeTask();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"<MiningSettings>",
                                                                      "<MiningSettings powerOptions=\"" + options + "\">"},
                                   {"<TaskControl ", "<TaskControl errorTable=\"U.ERRTAB\" "}})
      task.replace(task.find(from), from.size(), to);
    return task;
  }

  //! RC and EXCID ("W 8505") of the call's rows in the error table, in the order they were written.
  std::vector<std::string> messages(const std::string& callId) {
    std::vector<std::string> out;
    for (const std::string& r : rows("SELECT RC, EXCID FROM U.ERRTAB WHERE CALLID = x'" + hexOf(callId) + "'"))
      out.push_back(r.substr(0, 1) + " " + r.substr(2));
    return out;
  }
};

TEST_F(TreeMemoryLimitTest, ABuildPastItsLimitWarnsOnceAndStoresTheTree) {
  struct Case {
    const char* options;
    size_t limitRows;  // rows of 8505
  } const cases[] = {
      {"", 0},
      // A limit of nothing: every check of the build finds it exceeded.
      {"-buf 0", 1},
      {"-buf 0 -onDisk", 1},
      {"-buf 0 -depthFirst", 1},
  };
  unsigned char id = 0x30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string x = callIdOf(++id);
    const std::string model = "limited" + std::to_string(id);
    const SQLRETURN rc = buildFromLob(text(limitedTask(c.options)), callIdArg(x), model);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
    size_t limitRows = 0;
    for (const std::string& row : messages(x)) {
      EXPECT_NE(row[0], 'E') << row;  // no error row
      if (row.substr(2) == "8505") {
        EXPECT_EQ(row, "W 8505");
        ++limitRows;
      }
    }
    EXPECT_EQ(limitRows, c.limitRows);
    EXPECT_EQ(count(("SELECT COUNT(*) FROM MINING.TREES WHERE MODEL IS NOT NULL AND ID = '" + model + "'").c_str()), 1);
  }
}

// Holds a run of the loaded engine library at its first status update amid the growing of the tree
// (phase 8631) past the first level, when the memory has been checked after a level, until released.
// The library's timers read a clock that moves a quarter second at every reading, so that every status
// check of the run is due whatever the machine's speed.
class GrowingHold {
public:
  GrowingHold() {
    library = dlopen(VEK_ENGINE_LIBRARY_DIR "/vekengine.so", RTLD_NOW | RTLD_LOCAL);
    setHook = library ? reinterpret_cast<void (*)(VEKMsg::StatusHook)>(dlsym(library, "vek_setStatusHook")) : nullptr;
    getStatus = library ? reinterpret_cast<void (*)(long*, double*)>(dlsym(library, "vek_getStatus")) : nullptr;
    setClock = library ? reinterpret_cast<void (*)(double (*)())>(dlsym(library, "vek_setTimerClock")) : nullptr;
    if (setClock)
      setClock(&tick);
    std::lock_guard<std::mutex> lock(cvMutex);
    cvHeld = cvReleased = false;
    cvGetStatus = getStatus;
    if (setHook && getStatus)
      setHook(&reached);
  }
  ~GrowingHold() {
    release();
    if (setHook)
      setHook(nullptr);
    if (setClock)
      setClock(nullptr);
    if (library)
      dlclose(library);
  }
  GrowingHold(const GrowingHold&) = delete;
  GrowingHold& operator=(const GrowingHold&) = delete;
  bool ready() const { return setHook && getStatus && setClock; }
  template <class Done> bool waitUntilHeld(Done&& done) {
    std::unique_lock<std::mutex> lock(cvMutex);
    while (!cvHeld && !done())
      cvChanged.wait_for(lock, std::chrono::milliseconds(100));
    return cvHeld;
  }
  void release() {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvReleased = true;
    cvChanged.notify_all();
  }

private:
  static void reached() {
    long phase = 0;
    double progress = 0;
    cvGetStatus(&phase, &progress);
    std::unique_lock<std::mutex> lock(cvMutex);
    if (cvHeld || phase != 8631 || progress <= 0 || progress >= 1)
      return;
    cvHeld = true;
    cvChanged.notify_all();
    cvChanged.wait(lock, [] { return cvReleased; });
  }
  void* library = nullptr;
  void (*setHook)(VEKMsg::StatusHook) = nullptr;
  void (*getStatus)(long*, double*) = nullptr;
  void (*setClock)(double (*)()) = nullptr;
  static double tick() { return 1000.0 + 0.25 * static_cast<double>(++cvTicks); }
  static inline std::atomic<long> cvTicks{0};
  static inline std::mutex cvMutex;
  static inline std::condition_variable cvChanged;
  static inline bool cvHeld = false, cvReleased = false;
  static inline void (*cvGetStatus)(long*, double*) = nullptr;
};

TEST_F(TreeMemoryLimitTest, ACancelledBuildPastItsLimitLeavesOnlyTheCancelAsAnError) {
  GrowingHold hold;
  ASSERT_TRUE(hold.ready()) << dlerror();
  const std::string x = callIdOf(0x60);
  SQLHDBC building = connect();
  std::atomic<bool> ended{false};
  std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
    const SQLRETURN rc = buildFromLob(text(limitedTask("-buf 0")), callIdArg(x), "cancelled", building);
    ended = true;
    return rc;
  });
  ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << "never amid the growing";
  EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << last.text;
  hold.release();
  EXPECT_EQ(running.get(), SQL_ERROR);
  EXPECT_NE(other.text.find(" 8667"), std::string::npos) << other.text;
  const std::vector<std::string> noted = messages(x);
  ASSERT_FALSE(noted.empty());
  EXPECT_EQ(noted.back(), "E 8667");
  size_t limitRows = 0;
  for (size_t i = 0; i + 1 < noted.size(); ++i) {
    EXPECT_NE(noted[i][0], 'E') << noted[i];
    limitRows += noted[i].substr(2) == "8505";
  }
  // The limit was exceeded before the growing began: told once.
  EXPECT_EQ(limitRows, 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES"), 0);
}

}  // namespace
}  // namespace engine_test
