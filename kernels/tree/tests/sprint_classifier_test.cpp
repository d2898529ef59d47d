// The SPRINT classifier on tables of a real database file: every list storage and growing order
// (lists on disk, a memory limit of 0, lists per node on disk, unified evaluation, depth-first
// growing and their combinations) grows the tree of the in-memory build on three data sets; list
// files live only in the working directory and are gone after a build, a failed build and a
// cancel; a full disk fails the build; lists on disk raise the open-file limit; the probe takes the
// smaller side; the shared list sets are
// made only for lists on disk without "-multiple"; a list that ends early stops the build with 8416;
// unified evaluation stops at the growth depth; a cancel stops the sort of a disk list in every stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/synthetic_classification.h"
#include "common/tests/test_support.h"
#include "common/timer.h"
#include "kernels/tree/sprint_classifier.h"
#include "kernels/tree/split_evaluation.h"
#include "kernels/tree/tests/disk_list_support.h"
#include "kernels/tree/tests/tree_model_support.h"
#include "kernels/tree/tests/tree_run_support.h"
#include "kernels/tree/tree_entry.h"
#include "results/model/headed_model.h"
#include "kernels/tree/tree_node_split.h"

namespace {

using tree_run_test::BuyRow;

// A column of a test table; the last column of a table is its class.
struct Column {
  const char* name;
  const char* sqlType;
  bool categorical;
};

// The settings of a build on table with columns and power options.
std::string tableSettings(const std::string& table, const std::vector<Column>& columns, const std::string& options) {
  std::string data, fields;
  for (const Column& c : columns) {
    data += std::string("<Column name=\"") + c.name + "\" alias=\"" + c.name + "\" sqlType=\"" + c.sqlType + "\"/>";
    fields += std::string("<MiningField name=\"") + c.name + "\" type=\"" +
              (c.categorical ? "categorical" : "numerical") + "\"/>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DataMining type=\"DM_Task\" version=\"8.1\">"
         "<MiningTask name=\"build\" trainData=\"train\"><MiningData name=\"train\" tableName=\"" + table + "\">" +
         data + "</MiningData><MiningSettings powerOptions=\"" + options + "\"><LogicalDataSpec>" + fields +
         "</LogicalDataSpec><FieldUsageEntry field=\"" + columns.back().name +
         "\" usageType=\"target\"/><ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings></MiningTask>"
         "</DataMining>";
}

// The tree of a model's PMML: its nodes with their predicates, scores and counts, without the field
// distributions of the nodes (left out when memory is short) and without the model statistics.
std::string treeOf(const std::string& pmml) {
  const size_t root = pmml.find("<Node ");
  if (root == std::string::npos)
    return std::string();
  std::string tree = pmml.substr(root);
  for (size_t at = tree.find("<Extension>"); at != std::string::npos; at = tree.find("<Extension>", at))
    tree.erase(at, tree.find("</Extension>", at) + 12 - at);
  return tree;
}

// A SPRINT classifier whose tests look inside: a hook once the lists are ready, and every trial
// split with the probe's answer for every record id.
class WatchedSprint : public SPRINTClassifier {
public:
  using SPRINTClassifier::SPRINTClassifier;

  struct Trial {
    int32_t left, records;
    std::vector<int> marks; // the probe's answer per record id
  };
  std::function<void(WatchedSprint&)> afterInitialize;
  std::vector<Trial> trials;

  //! The root's list of an attribute.
  AttributeList* rootList(int32_t attribute) {
    return static_cast<SPRINTEvaluator*>(trainingRoot->evaluator)->nodeLists[size_t(attribute)];
  }

protected:
  short initializeLists() override {
    const short rc = SPRINTClassifier::initializeLists();
    if (afterInitialize)
      afterInitialize(*this);
    return rc;
  }
  short trialSplit(TreeNode* node, Probe*& probe) override {
    const int32_t left = static_cast<SPRINTEvaluator*>(node->evaluator)->bestLeftCount;
    const short rc = SPRINTClassifier::trialSplit(node, probe);
    if (rc == 0) {
      Trial trial{left, node->recordCount, {}};
      for (int32_t id = 0; id < kernelGlobal->recordCount; ++id)
        trial.marks.push_back(probe->test(id));
      trials.push_back(trial);
    }
    return rc;
  }
};

class SprintTest : public tree_run_test::TreeRunTest {
protected:
  void SetUp() override {
    TreeRunTest::SetUp();
    ASSERT_FALSE(space.path.empty());
  }
  void TearDown() override {
    classifier.reset();
    global.reset();
    runView.reset();
    runParameters.reset();
    TreeRunTest::TearDown();
  }

  // The power options with the list files sent to the test's own directory.
  std::string inSpace(const std::string& options) const { return options + " -space " + space.path; }

  // The PMML of a build with settings, empty when the build fails (its status in status).
  std::string build(const std::string& settings, short* status = nullptr) {
    short rc = 0;
    VEKTreeClassifParameters parameters(rc, settings.c_str(), db.get(), nullptr, nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_GE(parameters.checkParameters(), 0);
    VEKHeadedModel* model = nullptr;
    rc = vekTreeClassBuild(&parameters, model, VEK_CALLTYPE_ROUTINE);
    if (status)
      *status = rc;
    std::unique_ptr<VEKHeadedModel> owned(model);
    return rc >= 0 && model ? textOf(*model) : std::string();
  }

  // A watched classifier of a run on BUY with options, set up as the build entry point sets it up.
  // charged: bytes in use before the classifier is made (the lists go to disk when their estimate
  // exceeds what is left).
  WatchedSprint& classifierFor(const std::string& options, int64_t charged = 0) {
    classifier.reset(); // before the global it reports to
    short rc = 0;
    const std::string settings = tree_run_test::buySettings(inSpace(options));
    runParameters = std::make_unique<VEKTreeClassifParameters>(rc, settings.c_str(), db.get(), nullptr, nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_GE(runParameters->checkParameters(), 0);
    runView = std::make_unique<VEKDTreeParameterAdapter<VEKTreeClassifParameters>>(*runParameters);
    global = std::make_unique<TreeKernelGlobal>();
    global->parameters = runView.get();
    EXPECT_EQ(modelingInit(*runParameters, *global), 0);
    global->chargeMemory(charged);
    classifier = std::make_unique<WatchedSprint>(rc, global.get());
    EXPECT_EQ(rc, 0);
    return *classifier;
  }

  // Initialize and build of the classifier: the first failure or 0.
  short grow(WatchedSprint& c) {
    short rc = c.initialize();
    return rc < 0 ? rc : c.build();
  }

  // BUY with ages 0 to n - 1 in reading order, class yes below the age cut.
  void fillAges(int n, int cut) {
    std::vector<BuyRow> rows;
    for (int i = 0; i < n; ++i)
      rows.push_back({std::to_string(i), i % 2 ? "red" : "blue", i < cut ? "yes" : "no"});
    insert(rows);
  }

  TempDir space{"sprint_lists"};
  std::unique_ptr<VEKTreeClassifParameters> runParameters;
  std::unique_ptr<VEKDTreeParameterAdapter<VEKTreeClassifParameters>> runView;
  std::unique_ptr<TreeKernelGlobal> global;
  std::unique_ptr<WatchedSprint> classifier;
};

// Every list storage and growing order divides the same records in the same order, so each grows
// the in-memory build's tree: on the 200 buyers, on a few thousand people of the synthetic data
// (numbers and categories, two groups) and on flats with missing numbers and categories and three
// classes.
TEST_F(SprintTest, EveryListVariantGrowsTheTreeOfTheInMemoryBuild) {
  run("CREATE TABLE BUY3 (AGE DOUBLE, COLOUR VARCHAR(20), INCOME DOUBLE, CLASS VARCHAR(10))");
  run(tree_run_test::buy3Insert("BUY3", tree_run_test::buyers(200, 0)));
  ASSERT_TRUE(synthetic::writeTable(raw, dir + "/TESTDB.db", "T", "F2", 3000, 2, 5));
  run("CREATE TABLE FLAT (AREA DOUBLE, CITY VARCHAR(10), ROOMS INTEGER, PRICE VARCHAR(10))");
  std::string flats = "INSERT INTO FLAT VALUES ";
  const char* cities[] = {"'north'", "'south'", "'east'", "NULL"};
  for (int i = 0; i < 600; ++i) {
    const int rooms = 1 + i % 5, area = 20 + (i * 37) % 100, city = (i * 7) % 4;
    const int price = 100 * rooms + (city == 0 ? 300 : city == 1 ? 100 : 0) + (area > 70 ? 200 : 0) + (i * 13) % 150;
    flats += (i ? ", (" : "(") + (i % 11 == 0 ? std::string("NULL") : std::to_string(area)) + ", " + cities[city] +
             ", " + std::to_string(rooms) + (price > 600 ? ", 'dear')" : price > 350 ? ", 'fair')" : ", 'cheap')");
  }
  run(flats);

  const std::vector<Column> people = {{"SALARY", "DOUBLE", false},  {"COMMISSION", "DOUBLE", false},
                                      {"AGE", "DOUBLE", false},     {"ELEVEL", "INTEGER", false},
                                      {"CAR", "INTEGER", true},     {"ZIPCODE", "INTEGER", true},
                                      {"HVALUE", "DOUBLE", false},  {"HYEARS", "INTEGER", false},
                                      {"LOAN", "DOUBLE", false},    {"CLASS", "VARCHAR", true}};
  const std::vector<Column> flat = {
      {"AREA", "DOUBLE", false}, {"CITY", "VARCHAR", true}, {"ROOMS", "INTEGER", false}, {"PRICE", "VARCHAR", true}};
  struct DataSet {
    const char* name;
    std::function<std::string(const std::string&)> settings;
  } sets[] = {
      {"buyers", [](const std::string& o) { return tree_run_test::buy3Settings(false, o); }},
      {"people", [&](const std::string& o) { return tableSettings("T.F2", people, o); }},
      {"flats", [&](const std::string& o) { return tableSettings("FLAT", flat, o); }},
  };
  const char* variants[] = {"-onDisk",
                            "-buf 0",
                            "-multiple",
                            "-onDisk -multiple",
                            "-unified",
                            "-onDisk -unified",
                            "-onDisk -multiple -unified",
                            "-depthFirst",
                            "-onDisk -depthFirst",
                            "-onDisk -multiple -depthFirst",
                            "-unified -depthFirst",
                            "-onDisk -unified -depthFirst",
                            "-buf 0 -unified"};
  for (const DataSet& set : sets) {
    SCOPED_TRACE(set.name);
    const std::string expected = treeOf(build(set.settings("")));
    ASSERT_NE(expected, "") << VEKMsg::getLastMessageNumber();
    ASSERT_NE(expected.find("<Node "), expected.rfind("<Node ")); // more than a root
    for (const char* variant : variants) {
      SCOPED_TRACE(variant);
      short rc = 0;
      EXPECT_EQ(treeOf(build(set.settings(inSpace(variant)), &rc)), expected);
      EXPECT_EQ(rc, 0) << VEKMsg::getLastMessageNumber();
      EXPECT_TRUE(space.openFiles().empty());
    }
  }
}

// List files are made only in the working directory, and none is left after a failed build or
// after a cancel from another connection while the lists exist. A clock that moves a second at every
// reading makes every status check of the build look for the request, whatever the machine's speed.
TEST_F(SprintTest, ListFilesGoAfterAFailedBuildAndAfterACancel) {
  SteppingClock<1000> clock;
  insert({{"20", "red", "yes"}, {"30", "blue", "yes"}, {"40", "red", "yes"}});
  short rc = 0;
  EXPECT_EQ(build(tree_run_test::buySettings(inSpace("-onDisk")), &rc), "");
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8452); // one class only: found once the lists are read
  EXPECT_TRUE(space.openFiles().empty());

  exec("DELETE FROM BUY");
  fillAges(100, 30);
  ASSERT_NO_FATAL_FAILURE(watchCall());
  WatchedSprint& c = classifierFor("-onDisk");
  std::vector<std::string> during;
  c.afterInitialize = [&](WatchedSprint&) { during = space.openFiles(); };
  ASSERT_EQ(c.initialize(), 0);
  ASSERT_EQ(cancelFromAnotherConnection(), 0);
  EXPECT_EQ(c.build(), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8667);
  EXPECT_FALSE(space.openFiles().empty());
  classifier.reset();
  EXPECT_TRUE(space.openFiles().empty());
}

// The status rows of the sort test: a clock that moves five seconds at every reading makes every
// look at the status write a row (and read the cancel request); the hook runs before each row.
double steppedNow = 0;
double steppingClock() { return steppedNow += 5.0; }
std::function<void()> beforeStatusRow;
void statusRowHook() {
  if (beforeStatusRow)
    beforeStatusRow();
}

// A cancel that comes while a disk list is sorted outside memory ends the sort with the cancel
// alone (no 8508 after it), whether it comes while the runs are made, while they are merged into
// the list's new file, or while a list that fitted one run is written back; nothing of the sort is
// left once the list goes. The request is written from another connection at the first status row
// of the stage (the list has its new file once merging has begun).
TEST_F(SprintTest, ACancelStopsTheSortOfADiskListInEveryStage) {
  const struct {
    const char* stage;
    int32_t records;
    int32_t freeRecords;
    bool merging;
  } cases[] = {
      {"runs being made", 300000, 20000, false},
      {"runs being merged", 300000, 20000, true},
      {"one run written back", 200000, 250000, true},
  };
  VEKTimer::setClock(steppingClock);
  VEKMsg::setStatusHook(statusRowHook);
  struct Restore {
    ~Restore() {
      beforeStatusRow = nullptr;
      VEKMsg::setStatusHook(nullptr);
      VEKTimer::setClock(nullptr);
    }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    ASSERT_NO_FATAL_FAILURE(watchCall());
    TreeKernelGlobal kernel;
    kernel.spaceDirectory = space.path.c_str();
    {
      short status = -1;
      AttributeList list(status, kernel, c.records, 0, true);
      ASSERT_EQ(status, 0);
      std::mt19937 random(7);
      for (int32_t i = 0; i < c.records; ++i)
        ASSERT_EQ(list.append({float(random() % 100000), i, 0.0f}), 0);
      kernel.memoryLimit = int32_t(kernel.memoryInUse) + int32_t(TreeKernelState::recordBytes) * c.freeRecords;
      // The runs are read from the list's whole file; once merging has begun the list has a new file,
      // shorter until the merge ends.
      const long whole = long(c.records) * long(TreeKernelState::recordBytes);
      short requested = 1;
      beforeStatusRow = [&] {
        if (requested == 1 && (fileBytes(list) != whole) == c.merging)
          requested = cancelFromAnotherConnection();
      };
      EXPECT_EQ(list.sort(), -2);
      beforeStatusRow = nullptr;
      EXPECT_EQ(requested, 0);
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8667);
      EXPECT_EQ(rowsOf("ERRTAB"), 1);
      EXPECT_EQ(rowsOf("ERRTAB WHERE EXCID = 8667"), 1);
    }
    EXPECT_TRUE(space.openFiles().empty());
    run("DROP TABLE ERRTAB");
    run("DROP TABLE PROGTAB");
  }
}

// Writes fail as on a full disk once the file size limit is reached: the build fails with the
// list's message and leaves neither a model nor a file. The child reports through its exit code.
TEST_F(SprintTest, AFullDiskFailsTheBuild) {
  fillAges(3000, 1000);
  const std::string settings = tree_run_test::buySettings(inSpace("-onDisk"));
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20000, 20000}; // a list of 3000 records takes 36,000 bytes
    setrlimit(RLIMIT_FSIZE, &limit);
    short rc = 0;
    const std::string model = build(settings, &rc);
    const long message = VEKMsg::getLastMessageNumber();
    _exit(rc != -2 ? 10 : !model.empty() ? 11 : message != 8503 && message != 8508 ? 12 : !space.openFiles().empty() ? 13 : 0);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

// Lists on disk keep files open: the soft limit of open files goes up to 2048, never above the hard
// limit, and only for lists on disk. The child reports through its exit code.
TEST_F(SprintTest, ListsOnDiskRaiseTheOpenFileLimit) {
  fillAges(100, 30);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    rlimit start{};
    getrlimit(RLIMIT_NOFILE, &start);
    const rlim_t hard = start.rlim_max, low = std::min<rlim_t>(hard, 1000);
    struct Case {
      const char* options;
      rlim_t hard, expected;
    } cases[] = {{"", hard, 256}, {"-onDisk", hard, std::min<rlim_t>(hard, 2048)}, {"-onDisk", low, low}};
    int code = 0; // the hard limit only goes down, as an unprivileged process may lower it
    for (const Case& k : cases) {
      rlimit files{256, k.hard};
      if (setrlimit(RLIMIT_NOFILE, &files) != 0)
        _exit(20);
      classifierFor(k.options);
      getrlimit(RLIMIT_NOFILE, &files);
      if (!code && (files.rlim_cur != k.expected || files.rlim_max != k.hard))
        code = int(&k - cases) + 1;
    }
    classifier.reset();
    _exit(code);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

// Only the smaller child's records are marked in the probe: child 0 of a 30 / 70 split, child 1 of
// a 50 / 50 split.
TEST_F(SprintTest, TheProbeMarksTheSmallerSide) {
  for (const int cut : {30, 50}) {
    SCOPED_TRACE(cut);
    exec("DELETE FROM BUY");
    fillAges(100, cut);
    for (const char* options : {"", "-onDisk"}) {
      WatchedSprint& c = classifierFor(options);
      ASSERT_EQ(grow(c), 0) << VEKMsg::getLastMessageNumber();
      ASSERT_FALSE(c.trials.empty());
      const WatchedSprint::Trial& root = c.trials.front();
      EXPECT_EQ(root.left, cut);
      EXPECT_EQ(root.records, 100);
      for (int id = 0; id < 100; ++id)
        EXPECT_EQ(root.marks[size_t(id)], cut == 30 ? id < 30 : id >= 50) << id;
    }
  }
}

// The shared list sets exist only for lists on disk ("-onDisk", a limit of 0, or an estimate over
// the memory left) without "-multiple": three more lists per attribute beside the root's, each a
// file of the working directory.
TEST_F(SprintTest, SharedListSetsOnlyForListsOnDiskWithoutMultiple) {
  fillAges(100, 30);
  // 100 records of two attributes are estimated at 12 x 4 x 100 bytes.
  const int64_t littleLeft = TreeKernelState::defaultMemoryLimit - 4000;
  struct Case {
    const char* options;
    int64_t charged;
    bool shared;
    size_t files; // two attributes
  } cases[] = {{"", 0, false, 0},       {"-multiple", 0, false, 0},         {"-onDisk", 0, true, 8},
               {"-buf 0", 0, true, 8},  {"-onDisk -multiple", 0, false, 2}, {"", littleLeft, true, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    SCOPED_TRACE(k.charged);
    WatchedSprint& c = classifierFor(k.options, k.charged);
    bool shared = !k.shared;
    size_t files = 99;
    c.afterInitialize = [&](WatchedSprint& w) {
      shared = w.sharedListsMade();
      files = space.openFiles().size();
    };
    ASSERT_EQ(grow(c), 0) << VEKMsg::getLastMessageNumber();
    EXPECT_EQ(shared, k.shared);
    EXPECT_EQ(c.keepsListsPerNode(), !k.shared);
    EXPECT_EQ(files, k.files);
    EXPECT_FALSE(c.sharedListsMade()); // gone once grown
    EXPECT_TRUE(space.openFiles().empty());
  }
}

// A list that delivers fewer records than its node holds stops the build with 8416.
TEST_F(SprintTest, AListEndingEarlyStopsTheBuild) {
  fillAges(100, 30);
  for (const char* options : {"", "-onDisk", "-onDisk -depthFirst"}) {
    SCOPED_TRACE(options);
    WatchedSprint& c = classifierFor(options);
    // A file cut short at a record boundary, or a memory list that lost its last records.
    c.afterInitialize = [](WatchedSprint& w) {
      AttributeList* list = w.rootList(1);
      short status = 0;
      AttributeListIterator(*list).next(status); // a walk makes every record written reach the file
      if (list->isOnDisk())
        ASSERT_EQ(cutFile(*list, 97 * 12), 0);
      else
        list->truncate(3);
    };
    VEKMsg::resetMessage();
    EXPECT_EQ(grow(c), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8416);
    EXPECT_EQ(std::string(VEKMsg::getLastMessageArg1().c_str()), "core initialization of SPRINTClassifier");
  }
}

// In unified mode the children's counts come from their parent's best split and only children to
// be split get an evaluator; at the growth depth unified evaluation stops for the rest of the build.
TEST_F(SprintTest, UnifiedEvaluationStopsAtTheGrowthDepth) {
  fillAges(100, 30);
  WatchedSprint& c = classifierFor("-unified");
  ASSERT_EQ(c.initialize(), 0);
  for (const int depth : {0, 2}) {
    SCOPED_TRACE(depth);
    global->growthDepth = INT32_MAX;
    TreeNode node(2, 2, global.get());
    for (int i = 0; i < 10; ++i)
      node.addClassValue(i < 6 ? 0.0f : 1.0f);
    node.depth = depth;
    node.setSplit(new TreeNodeSplit(*(*c.features)[0], 4.5f, 1.0));
    ASSERT_EQ(node.createChildren(), 0);
    auto* evaluator = new SPRINTEvaluator(node);
    evaluator->bestLeftCount = 4;
    evaluator->bestLeftClassCounts.reset(new int32_t[2]{4, 0});
    node.evaluator = evaluator;
    global->growthDepth = 3;
    short status = 0;
    const int32_t given = c.initChildren(status, &node);
    EXPECT_EQ(status, 0);
    TreeNode* zero = node._childrenT[0];
    TreeNode* one = node._childrenT[1];
    if (depth == 0) {
      EXPECT_TRUE(c.isUnified());
      EXPECT_EQ(given, 1); // child 0 is pure: a leaf without evaluator
      EXPECT_EQ(zero->recordCount, 4);
      EXPECT_EQ(one->recordCount, 6);
      EXPECT_EQ(one->classCounts[0], 2);
      EXPECT_EQ(one->classCounts[1], 4);
      EXPECT_EQ(zero->evaluator, nullptr);
      EXPECT_NE(one->evaluator, nullptr);
    } else {
      EXPECT_FALSE(c.isUnified());
      EXPECT_EQ(given, 2);
      EXPECT_EQ(zero->recordCount, 0); // counted while the records are divided
      EXPECT_EQ(one->recordCount, 0);
    }
  }
}

} // namespace
