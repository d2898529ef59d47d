// A cancel from a second connection during each phase of the three builds through CALL on a real
// database, and the progress rows of their long phases. The engine library's timers read a clock
// that moves a quarter second at every reading, so every cheap status check of a run is due and
// the rows between the kernels' own reports come at fixed points of the work, whatever the
// machine's speed; the run is held at a chosen status update while the cancel is written.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "engine/tests/clas_fixture.h"
#include "results/model/model_container.h"

namespace engine_test {
namespace {

// The hooks of the loaded engine library that place a run on the test's clock and hold it.
struct EngineHooks {
  using SetHook = void (*)(VEKMsg::StatusHook);
  using SetClock = void (*)(double (*)());
  using GetStatus = void (*)(long*, double*);
  void* library = nullptr;
  SetHook setHook = nullptr;
  SetClock setClock = nullptr;
  GetStatus getStatus = nullptr;
  SetHook setReadWatchHook = nullptr;
  void (*setTreeTeardown)(void (*)(), long) = nullptr;
  void (*waitForTreeTeardown)() = nullptr;

  EngineHooks() {
    // The database loads the same library: dlopen gives this instance of it.
    library = dlopen(VEK_ENGINE_LIBRARY_DIR "/vekengine.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
      return;
    setHook = reinterpret_cast<SetHook>(dlsym(library, "vek_setStatusHook"));
    setClock = reinterpret_cast<SetClock>(dlsym(library, "vek_setTimerClock"));
    getStatus = reinterpret_cast<GetStatus>(dlsym(library, "vek_getStatus"));
    setReadWatchHook = reinterpret_cast<SetHook>(dlsym(library, "vek_setReadWatchHook"));
    setTreeTeardown = reinterpret_cast<void (*)(void (*)(), long)>(dlsym(library, "vek_setTreeTeardown"));
    waitForTreeTeardown = reinterpret_cast<void (*)()>(dlsym(library, "vek_waitForTreeTeardown"));
    if (setClock != nullptr)
      setClock(&tick);
  }
  ~EngineHooks() {
    if (setHook != nullptr)
      setHook(nullptr);
    if (setReadWatchHook != nullptr)
      setReadWatchHook(nullptr);
    if (setTreeTeardown != nullptr)
      setTreeTeardown(nullptr, 0);
    if (setClock != nullptr)
      setClock(nullptr);
    if (library != nullptr)
      dlclose(library);
  }
  EngineHooks(const EngineHooks&) = delete;
  EngineHooks& operator=(const EngineHooks&) = delete;
  bool ready() const { return setHook != nullptr && setClock != nullptr && getStatus != nullptr; }

  static double tick() { return 1000.0 + 0.25 * static_cast<double>(++cvTicks); }
  static inline std::atomic<long> cvTicks{0};
};

// Holds a run until the test lets it go: at the nth status update that matches (phase and progress),
// or for a phase: at the first update that shows progress within it (above after and below 1), or,
// for a phase whose amount of work is not known, at its second update (the first after the phase's
// own report: a row amid its work).
class PhaseHold {
public:
  using Match = std::function<bool(long phase, double progress)>;
  PhaseHold(EngineHooks& hooks, Match match, int nth) {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvHooks = &hooks;
    cvMatch = std::move(match);
    cvNth = nth;
    cvHeld = cvReleased = false;
    cvSeen = 0;
    hooks.setHook(&reached);
  }
  PhaseHold(EngineHooks& hooks, long phase, bool withProgress, double after = 0.0)
      : PhaseHold(hooks,
                  [=](long p, double progress) {
                    return p == phase && (!withProgress || (progress > after && progress < 1));
                  },
                  withProgress ? 1 : 2) {}
  ~PhaseHold() {
    release();
    cvHooks->setHook(nullptr);
  }
  PhaseHold(const PhaseHold&) = delete;
  PhaseHold& operator=(const PhaseHold&) = delete;

  //! True once the run waits in the phase; false when it ended without getting there (the cap is far
  //! beyond any build of these tests).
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
    cvHooks->getStatus(&phase, &progress);
    std::unique_lock<std::mutex> lock(cvMutex);
    if (cvHeld || !cvMatch(phase, progress) || ++cvSeen < cvNth)
      return;
    cvHeld = true;
    cvChanged.notify_all();
    cvChanged.wait(lock, [] { return cvReleased; });
  }

  static inline std::mutex cvMutex;
  static inline std::condition_variable cvChanged;
  static inline EngineHooks* cvHooks = nullptr;
  static inline Match cvMatch;
  static inline int cvNth = 1;
  static inline int cvSeen = 0; // matching status updates so far
  static inline bool cvHeld = false;
  static inline bool cvReleased = false;
};

// The meeting point of a held run and its test: the run waits in hold() until the test releases it;
// a hold met again after the first passes at once.
class HoldGate {
public:
  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    held = released = false;
  }
  void hold() {
    std::unique_lock<std::mutex> lock(mutex);
    if (held)
      return;
    held = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
  }
  //! True once the run waits at the gate; false when it ended without getting there.
  template <class Done> bool waitUntilHeld(Done&& done) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!held && !done())
      changed.wait_for(lock, std::chrono::milliseconds(100));
    return held;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }

private:
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
};

// Holds a run at its first look for a cancel request amid a statement that reads its data (the
// database's watch over a running read) until the test lets it go.
class ReadHold {
public:
  explicit ReadHold(EngineHooks& hooks) : hooks(hooks) {
    cvGate.reset();
    hooks.setReadWatchHook(&reached);
  }
  ~ReadHold() {
    release();
    hooks.setReadWatchHook(nullptr);
  }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;
  template <class Done> bool waitUntilHeld(Done&& done) { return cvGate.waitUntilHeld(done); }
  void release() { cvGate.release(); }

private:
  static void reached() { cvGate.hold(); }

  EngineHooks& hooks;
  static inline HoldGate cvGate;
};

// Holds the teardown of a tree that runs beside its call until the test lets it go; a teardown on the
// building thread itself (the call waiting for it) is only noted, never held.
class TeardownHold {
public:
  explicit TeardownHold(EngineHooks& hooks, long nodes) : hooks(hooks) {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvHeld = cvReleased = cvOnCallThread = false;
    // A thread of an earlier test may have had the id a new thread gets.
    cvCallThread = std::thread::id();
    hooks.setTreeTeardown(&reached, nodes);
  }
  ~TeardownHold() {
    release();
    hooks.waitForTreeTeardown();
    hooks.setTreeTeardown(nullptr, 0);
  }
  TeardownHold(const TeardownHold&) = delete;
  TeardownHold& operator=(const TeardownHold&) = delete;
  //! The thread of the call whose teardown is watched.
  void callOn(std::thread::id id) {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvCallThread = id;
  }
  //! Waits until the teardown began: true when it is held on a thread of its own, false when it ran
  //! on the call's thread.
  bool waitUntilBegun() {
    std::unique_lock<std::mutex> lock(cvMutex);
    // The cap only ends a test whose run never began a teardown, which fails it.
    cvChanged.wait_for(lock, std::chrono::minutes(5), [] { return cvHeld || cvOnCallThread; });
    return cvHeld;
  }
  bool onCallThread() {
    std::lock_guard<std::mutex> lock(cvMutex);
    return cvOnCallThread;
  }
  void release() {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvReleased = true;
    cvChanged.notify_all();
  }

private:
  static void reached() {
    std::unique_lock<std::mutex> lock(cvMutex);
    if (std::this_thread::get_id() == cvCallThread) {
      cvOnCallThread = true;
      cvChanged.notify_all();
      return;
    }
    cvHeld = true;
    cvChanged.notify_all();
    cvChanged.wait(lock, [] { return cvReleased; });
  }

  EngineHooks& hooks;
  static inline std::mutex cvMutex;
  static inline std::condition_variable cvChanged;
  static inline std::thread::id cvCallThread;
  static inline bool cvHeld = false;
  static inline bool cvReleased = false;
  static inline bool cvOnCallThread = false;
};

//! A clustering task over MINING.BUY (age and colour).
std::string clusteringTask() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"segment\" trainData=\"train\">"
         "<MiningData name=\"train\" tableName=\"MINING.BUY\">" + std::string(kBuyColumns) + "</MiningData>"
         "<MiningSettings><LogicalDataSpec><MiningField name=\"age\" type=\"numerical\"/>"
         "<MiningField name=\"colour\" type=\"categorical\"/></LogicalDataSpec><ClusSettings/></MiningSettings>"
         "<TaskControl progressTable=\"U.PROGTAB\"/></MiningTask></DataMining>";
}

//! A rule task over MINING.BASKETS (TID, ITEM).
std::string basketTask() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"rules\" trainData=\"basket\">"
         "<MiningData name=\"basket\" tableName=\"MINING.BASKETS\"><Column name=\"TID\" alias=\"TID\" "
         "sqlType=\"INTEGER\"/><Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/></MiningData>"
         "<MiningSettings><LogicalDataSpec><MiningField name=\"TID\" type=\"categorical\"/>"
         "<MiningField name=\"ITEM\" type=\"categorical\"/></LogicalDataSpec>"
         "<FieldUsageEntry field=\"TID\" usageType=\"group\"/><FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>"
         "<RuleSettings minSupport=\"5\" minConfidence=\"50\" maxRuleLength=\"3\"/></MiningSettings>"
         "<TaskControl progressTable=\"U.PROGTAB\"/></MiningTask></DataMining>";
}

// One build: its procedure, task, model table and the message with which a cancel ends it.
struct Build {
  const char* what;
  const char* procedure;
  std::string (*task)();
  const char* modelTable;
  const char* cancelMessage;
};

std::string buyTree() { return treeTask(); }
std::string storesTree() { return treeTask("MINING.STORES"); }

const Build kTree{"tree", "DM_BUILDCLASMODEL", &buyTree, "MINING.TREES", " 8667"};
// Few records of a thousand colours: the root's level reads its lists without a check, and the
// first row amid the growing comes from the search over the colours' subsets.
const Build kManyCategories{"tree of many categories", "DM_BUILDCLASMODEL", &storesTree, "MINING.TREES", " 8667"};
const Build kClustering{"clustering", "DM_BUILDCLUSMODEL", &clusteringTask, "MINING.CLUSMODELS", " 3180"};
const Build kRules{"rules", "DM_BUILDRULEMODEL", &basketTask, "MINING.RULEMODELS", " 8114"};

class CancelPhasesTest : public ClasProcedureTest {
protected:
  void SetUp() override {
    ClasProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    // Twenty thousand buyers more, whose class the age decides only in part: the tree grows several
    // levels, each reading every list of its nodes.
    for (int block = 0; block < 20; ++block) {
      std::string values;
      for (int i = block * 1000; i < (block + 1) * 1000; ++i) {
        const int age = 20 + (i * 7) % 60;
        const bool yes = (age >= 50) != ((i * 7919) % 100 < 15);
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(age) + ", '" +
                  "c" + std::to_string(i % 5) + "', '" + (yes ? "yes" : "no") + "')";
      }
      run(("INSERT INTO MINING.BUY VALUES " + values).c_str());
    }
    // Three thousand baskets of three items from twenty.
    run("CREATE TABLE MINING.BASKETS (TID INTEGER, ITEM VARCHAR(10))");
    for (int block = 0; block < 3; ++block) {
      std::string values;
      for (int t = block * 1000; t < (block + 1) * 1000; ++t)
        for (int k : {t % 7, 7 + t % 5, 12 + t % 8})
          values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(t) + ", 'i" + std::to_string(k) +
                    "')";
      run(("INSERT INTO MINING.BASKETS VALUES " + values).c_str());
    }
    // Two thousand buyers of one age in a thousand colours, the two of a colour mostly of one class.
    run("CREATE TABLE MINING.STORES (AGE DOUBLE, COLOUR VARCHAR(10), CLASS VARCHAR(10))");
    for (int block = 0; block < 2; ++block) {
      std::string values;
      for (int k = 0; k < 1000; ++k) {
        const bool yes = ((k * 7919) % 100 < 45) != (block == 1 && k % 3 == 0);
        values += std::string(values.empty() ? "" : ", ") + "(30, 's" + std::to_string(k) + "', '" +
                  (yes ? "yes" : "no") + "')";
      }
      run(("INSERT INTO MINING.STORES VALUES " + values).c_str());
    }
    run("CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
    run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
    run((std::string("CREATE TABLE U.ERRTAB (") + kErrorColumns + ")").c_str());
  }

  //! Runs build b with call id callId; its messages go to U.ERRTAB too.
  SQLRETURN build(const Build& b, const std::string& callId, SQLHDBC c = nullptr) {
    std::string task = b.task();
    const std::string control = "<TaskControl progressTable=\"U.PROGTAB\"/>";
    task.replace(task.find(control), control.size(),
                 "<TaskControl errorTable=\"U.ERRTAB\" progressTable=\"U.PROGTAB\"/>");
    return call(b.procedure,
                {text(task), callIdArg(callId), text(b.modelTable), text("MODEL"), text("ID"), text("m")}, c);
  }

  //! RC and EXCID ("E 8667") of the call's rows in the error table, in the order they were written.
  std::vector<std::string> messages(const std::string& callId) {
    std::vector<std::string> out;
    for (const std::string& r : rows("SELECT RC, EXCID FROM U.ERRTAB WHERE CALLID = x'" + hexOf(callId) + "'"))
      out.push_back(r.substr(0, 1) + " " + r.substr(2));
    return out;
  }

  //! KERNELPHASEID and PROGRESS of the call's progress rows in the order they were written.
  std::vector<std::pair<long, double>> progressRows(const std::string& callId) {
    std::vector<std::pair<long, double>> out;
    for (const std::string& r : rows("SELECT KERNELPHASEID, PROGRESS FROM U.PROGTAB WHERE KERNELPHASEID IS NOT NULL "
                                     "AND CALLID = x'" + hexOf(callId) + "'")) {
      const size_t bar = r.find('|');
      out.emplace_back(std::stol(r.substr(0, bar)), std::stod(r.substr(bar + 1)));
    }
    return out;
  }
};

TEST_F(CancelPhasesTest, ACancelInsideAnyPhaseStopsTheBuildWithItsCancelMessage) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  struct Case {
    const Build& build;
    long phase;
    bool withProgress; // the phase's amount of work is known: held where its progress is between 0 and 1
    double after = 0.0; // held only above this progress
  };
  const Case cases[] = {
      {kTree, 8630, true},       {kTree, 8631, true},       // reading the data, growing a level of the tree
      {kTree, 8631, true, 0.5},                             // dividing a level's lists between the children
      {kManyCategories, 8631, false},                       // the subset search of a categorical attribute
      {kClustering, 3051, false}, {kClustering, 3052, true}, // statistics, passes
      {kClustering, 3056, true},                            // final pass
      {kRules, 8100, false},      {kRules, 8101, true},      // reading the items, the counting passes
  };
  unsigned char id = 0x20;
  for (const Case& c : cases) {
    const std::string x = callIdOf(++id);
    const std::string where = std::string(c.build.what) + " in phase " + std::to_string(c.phase);
    SQLHDBC building = connect();
    std::atomic<bool> ended{false};
    PhaseHold hold(hooks, c.phase, c.withProgress, c.after);
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
      const SQLRETURN rc = build(c.build, x, building);
      ended = true;
      return rc;
    });
    ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << where << ": never inside the phase";
    EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << where << ": " << last.text;
    hold.release();
    EXPECT_EQ(running.get(), SQL_ERROR) << where;
    EXPECT_EQ(other.state, "38M00") << where << ": " << other.text;
    EXPECT_NE(other.text.find(c.build.cancelMessage), std::string::npos) << where << ": " << other.text;
    // The cancel is the run's last message and its only error: nothing blames the stop on a failed step.
    const std::vector<std::string> noted = messages(x);
    ASSERT_FALSE(noted.empty()) << where;
    EXPECT_EQ(noted.back(), "E" + std::string(c.build.cancelMessage)) << where;
    for (size_t i = 0; i + 1 < noted.size(); ++i)
      EXPECT_NE(noted[i][0], 'E') << where << ": " << noted[i];
    // It stopped where it was held: the last row is of that phase, not yet done.
    const auto written = progressRows(x);
    ASSERT_FALSE(written.empty()) << where;
    EXPECT_EQ(written.back().first, c.phase) << where;
    EXPECT_LT(written.back().second, 1.0) << where;
    EXPECT_EQ(count((std::string("SELECT COUNT(*) FROM ") + c.build.modelTable).c_str()), 0) << where;
  }
}

// Once the frequent itemsets are found a cancel no longer stops a rule build: it is noted, and the
// model is stored. Sixty baskets of the same twenty items give six thousand rule sources, so that
// the rule making itself writes rows (and sees the cancel) before its first report.
TEST_F(CancelPhasesTest, ACancelAmidTheRuleMakingIsNotedAndTheModelIsStored) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  run("CREATE TABLE MINING.DENSE (TID INTEGER, ITEM VARCHAR(10))");
  std::string values;
  for (int t = 0; t < 60; ++t)
    for (int k = 0; k < 20; ++k)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(t) + ", 'i" + std::to_string(k) + "')";
  run(("INSERT INTO MINING.DENSE VALUES " + values).c_str());
  std::string task = basketTask();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"MINING.BASKETS", "MINING.DENSE"},
                                 {"maxRuleLength=\"3\"", "maxRuleLength=\"4\""}})
    task.replace(task.find(from), from.size(), to);

  const std::string x = callIdOf(0x50);
  SQLHDBC building = connect();
  std::atomic<bool> ended{false};
  PhaseHold hold(hooks, 8102, false);
  std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
    const SQLRETURN rc = call("DM_BUILDRULEMODEL", {text(task), callIdArg(x), text("MINING.RULEMODELS"), text("MODEL"),
                                                    text("ID"), text("m")}, building);
    ended = true;
    return rc;
  });
  ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << "never amid the rule making";
  EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << last.text;
  hold.release();
  const SQLRETURN built = running.get();
  EXPECT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << other.state << " " << other.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.RULEMODELS"), 1);
  // Rows of the rule making came between the phase's own row and its first report (0.2).
  long beforeReport = 0;
  for (const auto& row : progressRows(x)) {
    if (row.first != 8102)
      continue;
    if (row.second > 0.0)
      break;
    ++beforeReport;
  }
  EXPECT_GE(beforeReport, 2);
}

TEST_F(CancelPhasesTest, LongPhasesShowTheirProgressMovingAndEndDone) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  struct Case {
    const Build& build;
    long phase; // a phase whose work is known and which ends with a row of its own
  };
  const Case cases[] = {{kTree, 8631}, {kTree, 8633}, {kClustering, 3052}, {kRules, 8101}};
  unsigned char id = 0x60;
  for (const Case& c : cases) {
    const std::string x = callIdOf(++id);
    const std::string where = std::string(c.build.what) + " in phase " + std::to_string(c.phase);
    const SQLRETURN built = build(c.build, x);
    ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << where << ": " << last.state << " "
                                                                        << last.text;
    std::vector<double> progress;
    for (const auto& row : progressRows(x))
      if (row.first == c.phase)
        progress.push_back(row.second);
    ASSERT_FALSE(progress.empty()) << where;
    EXPECT_EQ(progress.back(), 1.0) << where; // a finished phase shows it
    if (c.phase == 8633)
      continue; // pruning does not show its way
    std::vector<double> inside;
    for (double p : progress)
      if (p > 0 && p < 1 && (inside.empty() || inside.back() != p))
        inside.push_back(p);
    EXPECT_GE(inside.size(), 3u) << where << ": PROGRESS moves within the phase";
  }
}

// While a tree grows, ITERATIONNO is the depth of the level at work and PROGRESS the share of its
// records read and placed: rows of one level never go back, each level below the root opens with the
// row of message 8632 that counts the levels grown, the last row shows them all grown, and levels
// below the root show work within them.
TEST_F(CancelPhasesTest, TheRowsOfAGrowingTreeShowItsLevelAndTheLevelsShareDone) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  const std::string x = callIdOf(0x70);
  const SQLRETURN built = build(kTree, x);
  ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  struct Row {
    long level;
    double progress;
    long message;
    std::string grown;
  };
  std::vector<Row> growing;
  for (const std::string& r : rows("SELECT ITERATIONNO, PROGRESS, COALESCE(MESSAGEID, 0), COALESCE(PARG1, '') "
                                   "FROM U.PROGTAB WHERE KERNELPHASEID = 8631 AND CALLID = x'" + hexOf(x) + "'")) {
    std::vector<std::string> cells;
    for (size_t from = 0;;) {
      const size_t bar = r.find('|', from);
      cells.push_back(r.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos)
        break;
      from = bar + 1;
    }
    ASSERT_EQ(cells.size(), 4u) << r;
    growing.push_back({std::stol(cells[0]), std::stod(cells[1]), std::stol(cells[2]), cells[3]});
  }
  ASSERT_GE(growing.size(), 3u);
  bool workBelowTheRoot = false;
  for (size_t i = 1; i < growing.size(); ++i) {
    const Row& before = growing[i - 1];
    const Row& row = growing[i];
    ASSERT_GE(row.level, before.level) << "row " << i;
    if (row.level == before.level) {
      EXPECT_GE(row.progress, before.progress) << "row " << i;
    }
    if (row.level > 0 && row.progress == 0.0) {
      EXPECT_EQ(row.grown, std::to_string(row.level)) << "row " << i << ": opens the level after those grown";
    }
    workBelowTheRoot = workBelowTheRoot || (row.level > 0 && row.progress > 0 && row.progress < 1);
  }
  EXPECT_TRUE(workBelowTheRoot);
  EXPECT_GE(growing.back().level, 2);
  EXPECT_EQ(growing.back().progress, 1.0);
  EXPECT_EQ(growing.back().message, 8632);
  EXPECT_EQ(growing.back().grown, std::to_string(growing.back().level + 1));
}

// A rule build whose passes each write a row per step of their progress writes its rows at most every
// two seconds between the rows of its phases and levels: with a clock that moves ten milliseconds at
// every reading (the build lasts seconds on it, so a few rows a second leave each phase its rows), the
// counting passes over three thousand baskets write far fewer rows than their steps.
TEST_F(CancelPhasesTest, RuleCountingPassesWriteARowAtMostEveryTwoSeconds) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  hooks.setClock(+[] { return 1000.0 + 0.01 * static_cast<double>(++EngineHooks::cvTicks); });
  const std::string x = callIdOf(0x71);
  const SQLRETURN built = build(kRules, x);
  ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  std::vector<double> counting;
  for (const auto& row : progressRows(x))
    if (row.first == 8101)
      counting.push_back(row.second);
  ASSERT_FALSE(counting.empty());
  EXPECT_EQ(counting.back(), 1.0);
  // A row per step of progress would be a hundred per pass; a row per level and per two seconds is a
  // few.
  EXPECT_LE(counting.size(), 12u);
}

// Six hundred frequent items: the pair counts of the second pass are a triangle of 180,000 counters,
// whose taking (the frequent pairs into the level) made no status check of its own. Over millions
// of counters that took seconds without a row, and a cancel waited for its end. With a clock that
// makes every check due for a row, the taking shows rows of its own (progress between the scan's 0.9
// and the pass's end), and a cancel found there stops the build with its cancel message alone.
TEST_F(CancelPhasesTest, TakingThePairsOfManyItemsShowsRowsAndStopsOnACancel) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  hooks.setClock(+[] { return 1000.0 + 1.1 * static_cast<double>(++EngineHooks::cvTicks); });
  run("CREATE TABLE MINING.WIDE (TID INTEGER, ITEM VARCHAR(10))");
  for (int block = 0; block < 10; ++block) {
    std::string values;
    for (int t = block * 100; t < (block + 1) * 100; ++t)
      for (int k = 0; k < 20; ++k)
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(t) + ", 'i" +
                  std::to_string((t * 37 + k * 30) % 600) + "')";
    run(("INSERT INTO MINING.WIDE VALUES " + values).c_str());
  }
  std::string task = basketTask();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"MINING.BASKETS", "MINING.WIDE"},
                                 {"minSupport=\"5\"", "minSupport=\"1\""},
                                 {"maxRuleLength=\"3\"", "maxRuleLength=\"2\""},
                                 {"<TaskControl ", "<TaskControl errorTable=\"U.ERRTAB\" "}})
    task.replace(task.find(from), from.size(), to);
  const auto rowsOfTheTaking = [&](const std::string& x) {
    long n = 0;
    for (const auto& [phase, progress] : progressRows(x))
      n += phase == 8101 && progress > 0.9 && progress < 1.0 ? 1 : 0;
    return n;
  };
  const auto buildWide = [&](const std::string& x, SQLHDBC c) {
    return call("DM_BUILDRULEMODEL",
                {text(task), callIdArg(x), text("MINING.RULEMODELS"), text("MODEL"), text("ID"), text("m")}, c);
  };

  const std::string whole = callIdOf(0x72);
  const SQLRETURN built = buildWide(whole, nullptr);
  ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  EXPECT_GE(rowsOfTheTaking(whole), 1);

  const std::string x = callIdOf(0x73);
  SQLHDBC building = connect();
  std::atomic<bool> ended{false};
  PhaseHold hold(hooks, [](long phase, double progress) { return phase == 8101 && progress > 0.9 && progress < 1; },
                 1);
  std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
    const SQLRETURN rc = buildWide(x, building);
    ended = true;
    return rc;
  });
  ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << "never amid the taking of the pairs";
  EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << last.text;
  hold.release();
  EXPECT_EQ(running.get(), SQL_ERROR);
  EXPECT_NE(other.text.find(" 8114"), std::string::npos) << other.text;
  // The cancel is the run's last message and its only error.
  const std::vector<std::string> noted = messages(x);
  ASSERT_FALSE(noted.empty());
  EXPECT_EQ(noted.back(), "E 8114");
  for (size_t i = 0; i + 1 < noted.size(); ++i)
    EXPECT_NE(noted[i][0], 'E') << noted[i];
  // The last status row shows where it stopped: amid the taking, not at a later stopping point.
  const auto status = progressRows(x);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back().first, 8101);
  EXPECT_GT(status.back().second, 0.9);
  EXPECT_LT(status.back().second, 1.0);
}

// A cancel that arrives while a build's data read runs (the sorted read of a rule build before its
// first row, the read of a tree's or a clustering's records) ends that read at once: the build stops
// with its cancel message alone, and nothing blames the stop on the database.
TEST_F(CancelPhasesTest, ACancelAmidARunningReadEndsTheReadAndTheBuild) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  ASSERT_NE(hooks.setReadWatchHook, nullptr) << dlerror();
  unsigned char id = 0x80;
  for (const Build* b : {&kRules, &kTree, &kClustering}) {
    const std::string x = callIdOf(++id);
    SQLHDBC building = connect();
    std::atomic<bool> ended{false};
    ReadHold hold(hooks);
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
      const SQLRETURN rc = build(*b, x, building);
      ended = true;
      return rc;
    });
    ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << b->what << ": never inside a read";
    EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << b->what << ": " << last.text;
    hold.release();
    EXPECT_EQ(running.get(), SQL_ERROR) << b->what;
    EXPECT_EQ(other.state, "38M00") << b->what << ": " << other.text;
    EXPECT_NE(other.text.find(b->cancelMessage), std::string::npos) << b->what << ": " << other.text;
    const std::vector<std::string> noted = messages(x);
    ASSERT_FALSE(noted.empty()) << b->what;
    EXPECT_EQ(noted.back(), "E" + std::string(b->cancelMessage)) << b->what;
    for (size_t i = 0; i + 1 < noted.size(); ++i)
      EXPECT_NE(noted[i][0], 'E') << b->what << ": " << noted[i];
    EXPECT_EQ(count((std::string("SELECT COUNT(*) FROM ") + b->modelTable).c_str()), 0) << b->what;
    // The request was taken: no cancel request of the call is left over.
    EXPECT_EQ(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST > 0 AND CALLID = x'" + hexOf(x) + "'").c_str()),
              0)
        << b->what;
    // The call shows as ended: its end row follows its start row.
    EXPECT_EQ(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE KERNELPHASE IS NULL AND KERNELINFO IS NULL AND "
                     "CANCELREQUEST IS NULL AND CALLID = x'" + hexOf(x) + "'").c_str()),
              2)
        << b->what << ": a start row and an end row";
  }
}

// The phases that read and classify a tree's records write a row when one is due, not one per
// percent: with a clock that moves ten milliseconds at every reading, a hundred rows of a phase would
// be a row per percent.
TEST_F(CancelPhasesTest, TreeReadingAndClassifyingWriteAFewRowsNotOnePerPercent) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  hooks.setClock(+[] { return 1000.0 + 0.01 * static_cast<double>(++EngineHooks::cvTicks); });
  const std::string x = callIdOf(0x90);
  const SQLRETURN built = build(kTree, x);
  ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  for (long phase : {8630L, 8634L}) {
    std::vector<double> written;
    for (const auto& row : progressRows(x))
      if (row.first == phase)
        written.push_back(row.second);
    ASSERT_FALSE(written.empty()) << phase;
    EXPECT_EQ(written.back(), 1.0) << phase;
    EXPECT_LE(written.size(), 12u) << phase;
  }
}

// Writing a model's text shows rows (those of the phase the kernel ended with) and, for a tree, stops
// for a cancel: the run is held at the second row that shows the tree's last phase done, which only
// the writing of the model writes.
TEST_F(CancelPhasesTest, ACancelWhileATreeIsWrittenStopsItAndRulesShowRowsWhileWritten) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  {
    const std::string x = callIdOf(0x91);
    SQLHDBC building = connect();
    std::atomic<bool> ended{false};
    PhaseHold hold(hooks, [](long phase, double progress) { return phase == 8634 && progress == 1.0; }, 2);
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
      const SQLRETURN rc = build(kTree, x, building);
      ended = true;
      return rc;
    });
    ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << "no row while the tree was written";
    EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << last.text;
    hold.release();
    EXPECT_EQ(running.get(), SQL_ERROR);
    EXPECT_NE(other.text.find(kTree.cancelMessage), std::string::npos) << other.text;
    const std::vector<std::string> noted = messages(x);
    ASSERT_FALSE(noted.empty());
    EXPECT_EQ(noted.back(), "E" + std::string(kTree.cancelMessage));
    for (size_t i = 0; i + 1 < noted.size(); ++i)
      EXPECT_NE(noted[i][0], 'E') << noted[i];
    EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES"), 0);
  }
  // The rules of sixty dense baskets make a text of many pieces: rows of the finished rule making
  // come while it is written.
  run("CREATE TABLE MINING.DENSE (TID INTEGER, ITEM VARCHAR(10))");
  std::string values;
  for (int t = 0; t < 60; ++t)
    for (int k = 0; k < 20; ++k)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(t) + ", 'i" + std::to_string(k) + "')";
  run(("INSERT INTO MINING.DENSE VALUES " + values).c_str());
  std::string task = basketTask();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"MINING.BASKETS", "MINING.DENSE"},
                                 {"maxRuleLength=\"3\"", "maxRuleLength=\"4\""}})
    task.replace(task.find(from), from.size(), to);
  const std::string x = callIdOf(0x92);
  const SQLRETURN built = call("DM_BUILDRULEMODEL", {text(task), callIdArg(x), text("MINING.RULEMODELS"), text("MODEL"),
                                                     text("ID"), text("m")});
  ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  long done = 0;
  for (const auto& row : progressRows(x))
    done += row.first == 8102 && row.second == 1.0 ? 1 : 0;
  EXPECT_GE(done, 2) << "the rule making's last report and rows while its model was written";
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

// A cancelled tree build and a build whose tree is large end without waiting for their tree to be
// deleted: the teardown runs on a thread of its own, held here until both calls have ended (a deep
// tree of a large build takes a second and more to delete on a busy machine).
TEST_F(CancelPhasesTest, ATreeBuildEndsWithoutWaitingForItsTreeToBeDeleted) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  ASSERT_NE(hooks.setTreeTeardown, nullptr) << dlerror();
  ASSERT_NE(hooks.waitForTreeTeardown, nullptr) << dlerror();
  for (const bool cancelled : {true, false}) {
    const std::string where = cancelled ? "cancelled" : "built";
    const std::string x = callIdOf(cancelled ? 0xA0 : 0xA1);
    run("DELETE FROM MINING.TREES");
    // Every tree counts as large: the build's small tree goes beside its call too.
    TeardownHold teardown(hooks, 1);
    SQLHDBC building = connect();
    std::atomic<bool> ended{false};
    std::unique_ptr<PhaseHold> hold;
    if (cancelled)
      hold = std::make_unique<PhaseHold>(hooks, 8631, true, 0.5);
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
      teardown.callOn(std::this_thread::get_id());
      const SQLRETURN rc = build(kTree, x, building);
      ended = true;
      return rc;
    });
    if (cancelled) {
      ASSERT_TRUE(hold->waitUntilHeld([&] { return ended.load(); })) << "never amid the growing";
      EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << last.text;
      hold->release();
    }
    const SQLRETURN rc = running.get();
    // The call has ended, and its tree's teardown is held on another thread: the call did not wait for it.
    EXPECT_TRUE(teardown.waitUntilBegun()) << where;
    EXPECT_FALSE(teardown.onCallThread()) << where;
    if (cancelled) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_NE(other.text.find(kTree.cancelMessage), std::string::npos) << other.text;
      const std::vector<std::string> noted = messages(x);
      ASSERT_FALSE(noted.empty());
      EXPECT_EQ(noted.back(), "E" + std::string(kTree.cancelMessage));
      EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES"), 0);
    } else {
      EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << other.state << " " << other.text;
      EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES"), 1);
    }
  }
  // A later build runs and stores its model once the teardowns are done.
  run("DELETE FROM MINING.TREES");
  const SQLRETURN again = build(kTree, callIdOf(0xA2));
  EXPECT_TRUE(again == SQL_SUCCESS || again == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES"), 1);
}

// Two tree builds cancelled one after the other both end at once: the second hands its tree over
// while the first one's is still being deleted (held here), rather than waiting for it.
TEST_F(CancelPhasesTest, ACancelledTreeBuildDoesNotWaitForTheTeardownBeforeIt) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  ASSERT_NE(hooks.setTreeTeardown, nullptr) << dlerror();
  TeardownHold teardown(hooks, 1);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::string x = callIdOf(0xA8 + k);
    SQLHDBC building = connect();
    std::atomic<bool> ended{false};
    PhaseHold hold(hooks, 8631, true, 0.5);
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
      const SQLRETURN rc = build(kTree, x, building);
      ended = true;
      return rc;
    });
    ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << "never amid the growing";
    EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << last.text;
    hold.release();
    // The first teardown stays held: a call that waited for it would never end. The cap only ends
    // such a call (releasing the teardown), which fails the test.
    if (running.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      teardown.release();
      running.wait();
      FAIL() << "the cancelled call waited for the teardown of the tree before it";
    }
    EXPECT_EQ(running.get(), SQL_ERROR);
    EXPECT_NE(other.text.find(kTree.cancelMessage), std::string::npos) << other.text;
    EXPECT_TRUE(teardown.waitUntilBegun());
  }
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

// Holds a run at the looks for a cancel request amid a running read that it makes in one phase, until
// the test lets each go: the test sees what was committed between two looks while the read runs.
class LookHold {
public:
  LookHold(EngineHooks& hooks, long phase) : hooks(hooks) {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvHooks = &hooks;
    cvPhase = phase;
    cvLooks = 0;
    cvReleasedThrough = 0;
    hooks.setReadWatchHook(&reached);
  }
  ~LookHold() {
    releaseThrough(1L << 40);
    hooks.setReadWatchHook(nullptr);
  }
  LookHold(const LookHold&) = delete;
  LookHold& operator=(const LookHold&) = delete;
  //! True once the run waits at its look number n (from 1) of the phase; false when it ended before.
  template <class Done> bool waitUntilHeldAt(long n, Done&& done) {
    std::unique_lock<std::mutex> lock(cvMutex);
    while (cvLooks < n && !done())
      cvChanged.wait_for(lock, std::chrono::milliseconds(100));
    return cvLooks >= n;
  }
  //! The progress of the status record at the look held last.
  double progressHeld() {
    std::lock_guard<std::mutex> lock(cvMutex);
    return cvProgress;
  }
  //! Lets the looks up to number n go on.
  void releaseThrough(long n) {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvReleasedThrough = n;
    cvChanged.notify_all();
  }

private:
  static void reached() {
    long phase = 0;
    double progress = 0;
    cvHooks->getStatus(&phase, &progress);
    std::unique_lock<std::mutex> lock(cvMutex);
    if (phase != cvPhase)
      return;
    cvProgress = progress;
    const long look = ++cvLooks;
    cvChanged.notify_all();
    cvChanged.wait(lock, [look] { return cvReleasedThrough >= look; });
  }

  EngineHooks& hooks;
  static inline std::mutex cvMutex;
  static inline std::condition_variable cvChanged;
  static inline EngineHooks* cvHooks = nullptr;
  static inline long cvPhase = 0;
  static inline double cvProgress = 0;
  static inline long cvLooks = 0;
  static inline long cvReleasedThrough = 0;
};

// The sorted read with which a rule build reads its items is one statement on the call's connection:
// rows that show it running are written beside it and committed, so another connection sees them
// while the read is held, with the status the kernel set (its phase and progress).
TEST_F(CancelPhasesTest, ARuleBuildsFirstReadShowsRowsWhileItRuns) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  ASSERT_NE(hooks.setReadWatchHook, nullptr) << dlerror();
  const std::string x = callIdOf(0xB0);
  const std::string ofCall = " AND CALLID = x'" + hexOf(x) + "'";
  const std::string readRows = "SELECT COUNT(*) FROM U.PROGTAB WHERE KERNELPHASEID = 8100" + ofCall;
  SQLHDBC building = connect();
  std::atomic<bool> ended{false};
  LookHold hold(hooks, 8100);
  std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
    const SQLRETURN rc = build(kRules, x, building);
    ended = true;
    return rc;
  });
  ASSERT_TRUE(hold.waitUntilHeldAt(1, [&] { return ended.load(); })) << "never inside the read";
  const long before = count(readRows.c_str());
  // Two looks go on (the clock moves a quarter second at every reading: a row is due at once).
  hold.releaseThrough(2);
  ASSERT_TRUE(hold.waitUntilHeldAt(3, [&] { return ended.load(); })) << "the read ended before its third look";
  const double progress = hold.progressHeld();
  EXPECT_GT(count(readRows.c_str()), before) << "a row committed while the read runs";
  const std::vector<std::string> written =
      rows("SELECT PROGRESS, TIMESTMP FROM U.PROGTAB WHERE KERNELPHASEID = 8100" + ofCall);
  ASSERT_FALSE(written.empty());
  const std::string& newest = written.back();
  EXPECT_EQ(std::stod(newest.substr(0, newest.find('|'))), progress) << newest;
  EXPECT_NE(newest.substr(newest.find('|') + 1), "-") << "a time stamp";
  hold.releaseThrough(1L << 40);
  const SQLRETURN built = running.get();
  EXPECT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << other.state << " " << other.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.RULEMODELS"), 1);
}

// Notes, on the test's clock, when each progress row of the building thread came: the clock gives each
// thread the time it read last, and a row is committed on the thread that read the time of its row.
class RowTimes {
public:
  explicit RowTimes(EngineHooks& hooks) : hooks(hooks) {
    setRowHook = reinterpret_cast<EngineHooks::SetHook>(dlsym(hooks.library, "vek_setRowHook"));
    if (setRowHook != nullptr)
      setRowHook(&noted);
  }
  ~RowTimes() {
    if (setRowHook != nullptr)
      setRowHook(nullptr);
    hooks.setClock(&EngineHooks::tick);
  }
  RowTimes(const RowTimes&) = delete;
  RowTimes& operator=(const RowTimes&) = delete;
  bool ready() const { return setRowHook != nullptr; }

  //! Every reading moves the clock by step seconds.
  void startClock(double step) {
    cvStep = step;
    hooks.setClock(&reading);
  }
  //! Forgets the rows noted so far and notes those of thread only.
  void follow(std::thread::id thread) {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvThread = thread;
    cvTimes.clear();
  }
  std::vector<double> times() {
    std::lock_guard<std::mutex> lock(cvMutex);
    return cvTimes;
  }

private:
  static double reading() {
    tlLast = 1000.0 + cvStep.load() * static_cast<double>(++EngineHooks::cvTicks);
    return tlLast;
  }
  static void noted() {
    std::lock_guard<std::mutex> lock(cvMutex);
    if (std::this_thread::get_id() == cvThread)
      cvTimes.push_back(tlLast);
  }

  EngineHooks& hooks;
  EngineHooks::SetHook setRowHook = nullptr;
  static inline std::atomic<double> cvStep{0.25};
  static inline thread_local double tlLast = 0;
  static inline std::mutex cvMutex;
  static inline std::thread::id cvThread;
  static inline std::vector<double> cvTimes;
};

// However fast phases, levels and passes end and begin, no second of a build holds more than four of its
// progress rows, its start, kernel-information and end rows included, and a row comes at least every
// two seconds; the last status row shows the finished build, or the phase where a cancel stopped it.
// On a clock that moves a tenth of a microsecond at every reading a whole build is one second; on the
// others it lasts seconds, with phases that begin and end within one.
TEST_F(CancelPhasesTest, NoSecondOfABuildHoldsMoreThanFourRows) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  RowTimes rowTimes(hooks);
  ASSERT_TRUE(rowTimes.ready()) << dlerror();
  struct Case {
    const Build& build;
    long cancelIn; // the phase at whose first update a cancel is written (0: none)
    double step;   // seconds the clock moves at every reading
  };
  const Case cases[] = {
      {kRules, 0, 1e-7},  {kTree, 0, 1e-7},  {kClustering, 0, 1e-7}, {kRules, 8101, 1e-7}, {kTree, 8631, 1e-7},
      {kRules, 0, 1e-2},  {kTree, 0, 1e-3},  {kClustering, 0, 2e-5}, {kRules, 8101, 1e-2}, {kTree, 8631, 1e-3},
      {kClustering, 0, 2e-4},
  };
  unsigned char id = 0xB8;
  for (const Case& c : cases) {
    const std::string x = callIdOf(++id);
    const std::string ofCall = " AND CALLID = x'" + hexOf(x) + "'";
    const std::string where =
        std::string(c.build.what) + (c.cancelIn != 0 ? " cancelled" : "") + ", step " + std::to_string(c.step);
    SQLHDBC building = connect();
    std::atomic<bool> ended{false};
    std::unique_ptr<PhaseHold> hold;
    if (c.cancelIn != 0)
      hold = std::make_unique<PhaseHold>(hooks, [phase = c.cancelIn](long p, double) { return p == phase; }, 1);
    rowTimes.startClock(c.step);
    std::promise<void> following;
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
      rowTimes.follow(std::this_thread::get_id());
      following.set_value();
      const SQLRETURN rc = build(c.build, x, building);
      ended = true;
      return rc;
    });
    following.get_future().wait();
    if (hold != nullptr) {
      ASSERT_TRUE(hold->waitUntilHeld([&] { return ended.load(); })) << where << ": never in the phase";
      EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << where << ": " << last.text;
      hold->release();
    }
    const SQLRETURN built = running.get();
    if (c.cancelIn != 0) {
      EXPECT_EQ(built, SQL_ERROR) << where;
      EXPECT_NE(other.text.find(c.build.cancelMessage), std::string::npos) << where << ": " << other.text;
    } else {
      ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << where << ": " << other.state << " "
                                                                          << other.text;
    }
    // Every row of the call but the cancel request was noted, in the order written.
    const std::vector<double> times = rowTimes.times();
    EXPECT_EQ(static_cast<long>(times.size()),
              count(("SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NULL" + ofCall).c_str()))
        << where;
    ASSERT_GE(times.size(), 3u) << where;
    for (size_t i = 0; i + 4 < times.size(); ++i)
      EXPECT_GE(times[i + 4] - times[i], 1.0) << where << ": rows " << i << " to " << i + 4 << " within a second";
    for (size_t i = 0; i + 1 < times.size(); ++i)
      EXPECT_LE(times[i + 1] - times[i], 2.0) << where << ": no row between rows " << i << " and " << i + 1;
    const std::vector<std::string> status =
        rows("SELECT KERNELPHASEID, PROGRESS FROM U.PROGTAB WHERE KERNELPHASE IS NOT NULL" + ofCall);
    ASSERT_FALSE(status.empty()) << where;
    const std::string& lastRow = status.back();
    if (c.cancelIn != 0) {
      EXPECT_EQ(lastRow.substr(0, lastRow.find('|')), std::to_string(c.cancelIn)) << where << ": " << lastRow;
    } else {
      EXPECT_EQ(std::stod(lastRow.substr(lastRow.find('|') + 1)), 1.0) << where << ": " << lastRow;
    }
    EXPECT_EQ(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE KERNELPHASE IS NULL AND KERNELINFO IS NULL AND "
                     "CANCELREQUEST IS NULL" + ofCall).c_str()),
              2)
        << where << ": a start row and an end row";
  }
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

// Holds the compressor's batch in the background at its start until the test lets it go: the writing
// of the model then waits for it, as it waits on a busy machine for threads far behind its text.
class CompressionHold {
public:
  CompressionHold() { cvGate.reset(); }
  ~CompressionHold() { release(); }
  CompressionHold(const CompressionHold&) = delete;
  CompressionHold& operator=(const CompressionHold&) = delete;
  static void reached(VEKDeflateStep step) {
    if (step == VEKDeflateStep::Batch)
      cvGate.hold();
  }
  template <class Done> bool waitUntilHeld(Done&& done) { return cvGate.waitUntilHeld(done); }
  void release() { cvGate.release(); }

private:
  static inline HoldGate cvGate;
};

// A cancel while the model's text waits for the compressor's threads is taken while they still work:
// the build stops with its cancel message alone and stores no model.
TEST_F(CancelPhasesTest, ACancelWhileTheModelWaitsForItsCompressionStopsTheTreeBuild) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  using SetTuning = void (*)(const VEKDeflateTuning*);
  const auto setTuning = reinterpret_cast<SetTuning>(dlsym(hooks.library, "vek_setDeflateTuning"));
  ASSERT_NE(setTuning, nullptr) << dlerror();
  // Small chunks on two threads: the model's text goes through batches in the background.
  VEKDeflateTuning tuning;
  tuning.parallelFrom = 1;
  tuning.threads = 2;
  tuning.chunkBytes = 1024;
  tuning.overlapBytes = 16;
  tuning.fault = &CompressionHold::reached;
  setTuning(&tuning);
  struct Untune {
    SetTuning set;
    ~Untune() { set(nullptr); }
  } untune{setTuning};

  const std::string x = callIdOf(0xB0);
  const std::string requested =
      "SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST > 0 AND CALLID = x'" + hexOf(x) + "'";
  SQLHDBC building = connect();
  std::atomic<bool> ended{false};
  CompressionHold hold;
  std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
    const SQLRETURN rc = build(kTree, x, building);
    ended = true;
    return rc;
  });
  ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << "the model's text never reached the threads";
  EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << last.text;
  // The request is taken while the compression is still held. The cap only ends a run that never
  // looks for it, which fails the test.
  bool taken = false;
  for (const auto cap = std::chrono::steady_clock::now() + std::chrono::minutes(1);
       !(taken = count(requested.c_str()) == 0) && std::chrono::steady_clock::now() < cap;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(taken) << "the cancel waited for the compression";
  hold.release();
  EXPECT_EQ(running.get(), SQL_ERROR);
  EXPECT_EQ(other.state, "38M00") << other.text;
  EXPECT_NE(other.text.find(kTree.cancelMessage), std::string::npos) << other.text;
  const std::vector<std::string> noted = messages(x);
  ASSERT_FALSE(noted.empty());
  EXPECT_EQ(noted.back(), "E" + std::string(kTree.cancelMessage));
  for (size_t i = 0; i + 1 < noted.size(); ++i)
    EXPECT_NE(noted[i][0], 'E') << noted[i];
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES"), 0);
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

// Holds a run where its model is made, before anything of the model's write, until the test lets it go;
// models of bytes or more count as large (negative: the library's own bound).
class ModelWriteHold {
public:
  ModelWriteHold(EngineHooks& hooks, long bytes, int step = 0)
      : set(reinterpret_cast<void (*)(void (*)(int), long)>(dlsym(hooks.library, "vek_setModelWrite"))) {
    cvFlush = reinterpret_cast<void (*)()>(dlsym(hooks.library, "vek_flushStatus"));
    cvStep = step;
    cvGate.reset();
    if (set != nullptr)
      set(&reached, bytes);
  }
  ~ModelWriteHold() {
    release();
    if (set != nullptr)
      set(nullptr, -1);
  }
  ModelWriteHold(const ModelWriteHold&) = delete;
  ModelWriteHold& operator=(const ModelWriteHold&) = delete;
  bool ready() const { return set != nullptr && cvFlush != nullptr; }
  //! Lets the build go when the test ends early: the build's thread is joined after it.
  struct LetGo {
    ModelWriteHold& hold;
    ~LetGo() { hold.release(); }
  };
  template <class Done> bool waitUntilHeld(Done&& done) { return cvGate.waitUntilHeld(done); }
  void release() { cvGate.release(); }

  //! The engine's test clock: a tenth of a millisecond at every reading (a row is due now and then),
  //! and the seconds the test adds.
  static double clock() { return 1000.0 + 1e-4 * static_cast<double>(++cvTicks) + cvAdded.load(); }
  static void addSeconds(double seconds) { cvAdded = cvAdded.load() + seconds; }

private:
  // Where the model is made, held as long as a build on a busy machine takes to write a large model:
  // the rows of the last second leave room for another. A status that waited for room shows first,
  // so that the rows after the hold are those of the model's write.
  static void reached(int step) {
    if (step != cvStep)
      return;
    if (step == 0) {
      addSeconds(10.0);
      cvFlush();
    }
    cvGate.hold();
  }
  static inline int cvStep = 0;
  static inline void (*cvFlush)() = nullptr;
  static inline std::atomic<double> cvAdded{0};
  static inline std::atomic<long> cvTicks{0};
  void (*set)(void (*)(int), long) = nullptr;
  static inline HoldGate cvGate;
};

// The INSERT that stores a model holds the database for writing until the call ends, so no row can
// show the call while it runs: a large model is written right after a row that shows where the call
// stands, a small one without it. A cancel request that row reads is answered as one read after the
// write: the rule build notes 8115, and every build stores its model.
TEST_F(CancelPhasesTest, ALargeModelIsWrittenRightAfterARowThatShowsTheCall) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  hooks.setClock(&ModelWriteHold::clock);
  struct Case {
    const Build& build;
    bool large;
    bool cancel; // a cancel request is written while the build is held where its model is made
  };
  const Case cases[] = {
      {kRules, true, false}, {kRules, false, false}, {kTree, true, false},
      {kTree, false, false}, {kClustering, true, false}, {kRules, true, true},
      {kTree, true, true},
  };
  unsigned char id = 0xD0;
  for (const Case& c : cases) {
    const std::string x = callIdOf(++id);
    const std::string where = std::string(c.build.what) + (c.large ? ", large" : ", small") +
                              (c.cancel ? ", cancelled at the write" : "");
    const std::string ownRows =
        "SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST IS NULL AND CALLID = x'" + hexOf(x) + "'";
    run((std::string("DELETE FROM ") + c.build.modelTable).c_str());
    ModelWriteHold hold(hooks, c.large ? 0 : -1);
    ASSERT_TRUE(hold.ready()) << dlerror();
    SQLHDBC building = connect();
    std::atomic<bool> ended{false};
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
      const SQLRETURN rc = build(c.build, x, building);
      ended = true;
      return rc;
    });
    const ModelWriteHold::LetGo letGo{hold};
    ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << where << ": no model was made";
    const long before = count(ownRows.c_str());
    const auto shown = progressRows(x);
    ASSERT_FALSE(shown.empty()) << where;
    if (c.cancel) {
      EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS) << where << ": " << last.text;
    }
    hold.release();
    const SQLRETURN built = running.get();
    ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << where << ": " << other.state << " "
                                                                        << other.text;
    EXPECT_EQ(count((std::string("SELECT COUNT(*) FROM ") + c.build.modelTable).c_str()), 1) << where;
    // After the hold: the row before a large model's write, then the end row.
    EXPECT_EQ(count(ownRows.c_str()) - before, c.large ? 2 : 1) << where;
    const auto written = progressRows(x);
    ASSERT_EQ(written.size(), shown.size() + (c.large ? 1 : 0)) << where;
    EXPECT_EQ(written.back(), shown.back()) << where << ": the row shows the status the build ended with";
    const std::vector<std::string> noted = messages(x);
    const bool notedAfterPasses = std::find(noted.begin(), noted.end(), "I 8115") != noted.end();
    EXPECT_EQ(notedAfterPasses, c.cancel && &c.build == &kRules) << where;
    for (const std::string& m : noted)
      EXPECT_NE(m[0], 'E') << where << ": " << m;
  }
}

// A cancel request is committed only once DM_CANCELTASK has looked again whether its call runs; until
// then no other connection sees it. A call may end while the request waits for the model's write (the
// call holds the database to store it): DM_CANCELTASK takes back a request that no call can read any
// more, so that none stands unread after the end row, and the build ends as it would have without it.
// A call that runs on finds the request committed.
TEST_F(CancelPhasesTest, ACancelRequestShowsOnlyOnceItsCallIsKnownToRun) {
  EngineHooks hooks;
  ASSERT_TRUE(hooks.ready()) << dlerror();
  hooks.setClock(&ModelWriteHold::clock);
  using SetStepHook = void (*)(void (*)(int));
  const auto setCancelWriteHook = reinterpret_cast<SetStepHook>(dlsym(hooks.library, "vek_setCancelWriteHook"));
  ASSERT_NE(setCancelWriteHook, nullptr) << dlerror();
  struct Unset {
    SetStepHook set;
    ~Unset() { set(nullptr); }
  } unset{setCancelWriteHook};
  struct Case {
    const char* what;
    bool endsFirst; // held with its model stored, let go when the request has seen it running
  };
  const Case cases[] = {{"a call that ends while the request waits", true}, {"a call that runs on", false}};
  // What the hook needs: it runs inside DM_CANCELTASK, on the test's connection.
  static std::function<long()> lookFromAnotherConnection;
  static ModelWriteHold* held = nullptr;
  static bool endsFirst = false;
  static SQLHDBC watcher = nullptr;
  static std::string requests;
  static long seenBeforeCommit = -1;
  watcher = connect();
  lookFromAnotherConnection = [this] { return count(requests.c_str(), watcher); };
  setCancelWriteHook([](int step) {
    if (step == 0 && endsFirst)
      held->release();
    if (step == 1)
      seenBeforeCommit = lookFromAnotherConnection();
  });
  unsigned char id = 0xE0;
  for (const Case& c : cases) {
    const std::string x = callIdOf(++id);
    // Requests not yet read: one the call reads is reset to 0.
    requests = "SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST > 0 AND CALLID = x'" + hexOf(x) + "'";
    endsFirst = c.endsFirst;
    seenBeforeCommit = -1;
    run("DELETE FROM MINING.RULEMODELS");
    // The running call writes the row before a large model's write, which reads the request.
    ModelWriteHold hold(hooks, c.endsFirst ? -1 : 0, c.endsFirst ? 1 : 0);
    ASSERT_TRUE(hold.ready()) << dlerror();
    held = &hold;
    SQLHDBC building = connect();
    std::atomic<bool> ended{false};
    std::future<SQLRETURN> running = std::async(std::launch::async, [&] {
      const SQLRETURN rc = build(kRules, x, building);
      ended = true;
      return rc;
    });
    const ModelWriteHold::LetGo letGo{hold};
    ASSERT_TRUE(hold.waitUntilHeld([&] { return ended.load(); })) << c.what << ": the model was never made";
    EXPECT_EQ(call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(x)}), SQL_SUCCESS)
        << c.what << ": " << last.state << " " << last.text;
    EXPECT_EQ(seenBeforeCommit, 0) << c.what << ": the request showed before DM_CANCELTASK knew its call runs";
    // A call that ends may still write its last status row (committing its model) before its end row:
    // a request that comes in between is read by the end row. So only the held call's request is sure
    // to stand now.
    if (!c.endsFirst) {
      EXPECT_EQ(count(requests.c_str(), watcher), 1) << c.what << ": the request once DM_CANCELTASK returned";
    }
    hold.release();
    const SQLRETURN built = running.get();
    ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << c.what << ": " << other.state << " "
                                                                        << other.text;
    EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.RULEMODELS"), 1) << c.what;
    if (c.endsFirst) {
      EXPECT_EQ(count(requests.c_str()), 0) << c.what << ": a request no call reads after the end row";
    }
    const std::vector<std::string> noted = messages(x);
    EXPECT_EQ(std::find(noted.begin(), noted.end(), "I 8115") != noted.end(), !c.endsFirst)
        << c.what << ": the call read the request, or never saw it";
  }
}

} // namespace
} // namespace engine_test
