// A cancel from a second connection during each phase of the three builds through CALL on a real
// database, and the progress rows of their long phases. The engine library's timers read a clock
// that moves a quarter second at every reading, so every cheap status check of a run is due and
// the rows between the kernels' own reports come at fixed points of the work, whatever the
// machine's speed; the run is held at a chosen status update while the cancel is written.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "engine/tests/clas_fixture.h"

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

  EngineHooks() {
    // The database loads the same library: dlopen gives this instance of it.
    library = dlopen(VEK_ENGINE_LIBRARY_DIR "/vekengine.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
      return;
    setHook = reinterpret_cast<SetHook>(dlsym(library, "vek_setStatusHook"));
    setClock = reinterpret_cast<SetClock>(dlsym(library, "vek_setTimerClock"));
    getStatus = reinterpret_cast<GetStatus>(dlsym(library, "vek_getStatus"));
    if (setClock != nullptr)
      setClock(&tick);
  }
  ~EngineHooks() {
    if (setHook != nullptr)
      setHook(nullptr);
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

// Holds a run until the test lets it go: at the first status update of a phase that shows progress
// within it (between 0 and 1), or, for a phase whose amount of work is not known, at its second
// update (the first after the phase's own report: a row amid its work).
class PhaseHold {
public:
  PhaseHold(EngineHooks& hooks, long phase, bool withProgress) {
    std::lock_guard<std::mutex> lock(cvMutex);
    cvHooks = &hooks;
    cvPhase = phase;
    cvWithProgress = withProgress;
    cvHeld = cvReleased = false;
    cvSeen = 0;
    hooks.setHook(&reached);
  }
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
    if (cvHeld || phase != cvPhase || (cvWithProgress ? !(progress > 0 && progress < 1) : ++cvSeen < 2))
      return;
    cvHeld = true;
    cvChanged.notify_all();
    cvChanged.wait(lock, [] { return cvReleased; });
  }

  static inline std::mutex cvMutex;
  static inline std::condition_variable cvChanged;
  static inline EngineHooks* cvHooks = nullptr;
  static inline long cvPhase = 0;
  static inline bool cvWithProgress = false;
  static inline int cvSeen = 0; // status updates in the phase so far
  static inline bool cvHeld = false;
  static inline bool cvReleased = false;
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
  }

  SQLRETURN build(const Build& b, const std::string& callId, SQLHDBC c = nullptr) {
    return call(b.procedure,
                {text(b.task()), callIdArg(callId), text(b.modelTable), text("MODEL"), text("ID"), text("m")}, c);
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
  };
  const Case cases[] = {
      {kTree, 8630, true},       {kTree, 8631, true},       // reading the data, growing a level of the tree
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
    PhaseHold hold(hooks, c.phase, c.withProgress);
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

} // namespace
} // namespace engine_test
