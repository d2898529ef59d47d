// A build's model reaches its row whatever diagnostic tables its task names, and a CALL whose model did
// not reach the database ends with an error: the tree, clustering and rule builds through real CALLs
// on real database files, with each form of the TaskControl, and a tree build on a nearly full disk.
#include "engine/tests/build_tasks.h"
#include "engine/tests/clas_fixture.h"
#include "platform/orx/tests/small_disk_database.h"

#include <functional>

namespace engine_test {
namespace {

//! The forms of a task's TaskControl: none, either diagnostic table alone, both.
struct ControlForm {
  const char* what;
  const char* element;
};
const ControlForm kControlForms[] = {
    {"no TaskControl", ""},
    {"error table only", "<TaskControl errorTable=\"U.ERRTAB\"/>"},
    {"progress table only", "<TaskControl progressTable=\"U.PROGTAB\"/>"},
    {"both tables", "<TaskControl errorTable=\"U.ERRTAB\" progressTable=\"U.PROGTAB\"/>"},
};

//! task (whose TaskControl names the progress table alone) with the TaskControl element given.
std::string withControl(std::string task, const std::string& element) {
  const std::string progressOnly = "<TaskControl progressTable=\"U.PROGTAB\"/>";
  const size_t at = task.find(progressOnly);
  EXPECT_NE(at, std::string::npos) << task;
  if (at != std::string::npos)
    task.replace(at, progressOnly.size(), element);
  return task;
}

class BuildCommitTest : public ClasProcedureTest {
protected:
  void SetUp() override {
    ClasProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    run((std::string("CREATE TABLE U.ERRTAB (") + kErrorColumns + ")").c_str());
    run("CREATE TABLE MINING.CUSTOMERS (A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
    std::string values;
    for (int i = 0; i < 90; ++i)
      values += std::string(i ? ", " : "") + "('a" + std::to_string(i % 3) + "', 'b" + std::to_string(i % 3) + "', " +
                std::to_string(100 * (i % 3) + i % 7) + ")";
    run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
    run("CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
    run("CREATE TABLE MINING.CLUSTASKS (ID VARCHAR(40) NOT NULL, TASK VEKMX.DM_CLUSBLDTASK)");
    createBaskets("('1', 'bread'), ('1', 'jam'), ('2', 'bread'), ('2', 'jam'), ('3', 'bread'), ('3', 'milk'), "
                  "('4', 'jam'), ('4', 'milk')");
    run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  }
};

// The three builds, each the way a user calls it: the tree with the task as a large object, the
// clustering with the task read from a task table (no call id), the rules as a large object.
TEST_F(BuildCommitTest, TheModelIsStoredWhateverDiagnosticTablesTheTaskNames) {
  struct Build {
    const char* what;
    const char* modelTable;
    std::string task;
    std::function<SQLRETURN(const std::string& task, const std::string& id)> call;
  } builds[] = {
      {"tree", "MINING.TREES", treeTask(),
       [&](const std::string& task, const std::string& id) {
         return call("DM_BUILDCLASMODEL", withTarget({text(task), callIdArg(callIdOf(0x31))}, target(id)));
       }},
      {"clustering", "MINING.CLUSMODELS", clusTask(),
       [&](const std::string& task, const std::string& id) {
         run(("INSERT INTO MINING.CLUSTASKS VALUES ('" + id + "', '" + task + "')").c_str());
         return call("DM_BUILDCLUSMODELCMD", withTarget(row("MINING.CLUSTASKS", "TASK", id),
                                                        row("MINING.CLUSMODELS", "MODEL", id)));
       }},
      {"rules", "MINING.RULEMODELS", ruleTask(),
       [&](const std::string& task, const std::string& id) {
         return call("DM_BUILDRULEMODEL",
                     withTarget({text(task), callIdArg(callIdOf(0x51))}, row("MINING.RULEMODELS", "MODEL", id)));
       }},
  };
  for (const Build& build : builds) {
    int n = 0;
    for (const ControlForm& form : kControlForms) {
      // A new row, and a row that is there already without a model.
      const std::string fresh = std::string(build.what) + std::to_string(++n), existing = fresh + "x";
      run(("INSERT INTO " + std::string(build.modelTable) + " (ID) VALUES ('" + existing + "')").c_str());
      for (const std::string& id : {fresh, existing}) {
        const std::string what = std::string(build.what) + ", " + form.what + ", row " + id;
        EXPECT_EQ(build.call(withControl(build.task, form.element), id), SQL_SUCCESS)
            << what << ": " << last.state << " " << last.text;
        // Read by another process: the model is committed, not only written.
        EXPECT_NE(modelOf(build.modelTable, id).find("name: " + id + "\n"), std::string::npos) << what;
        const std::string rowsOfId = "SELECT COUNT(*) FROM " + std::string(build.modelTable) + " WHERE ID = '" + id + "'";
        EXPECT_EQ(count(rowsOfId.c_str()), 1) << what;
      }
    }
  }
}

// The database on a real, small file system with little room left: the tree build, naming both
// diagnostic tables, either stores its new model and succeeds, or ends with an error SQLSTATE and
// leaves the old model whole, however much of its diagnostics the tables could keep.
class FullDiskBuildTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    std::string why;
    const auto started = small.start(dir, 8 << 20, env, 2, why);
    if (started == orx_test::SmallDiskDatabase::CannotMount)
      GTEST_SKIP() << why;
    ASSERT_EQ(started, orx_test::SmallDiskDatabase::Ready) << why;
    full = small.connection(0);
    watcher = small.connection(1);
    for (const std::string& statement : scriptStatements(VEK_ENGINE_SQL_DIR "/procedures.sql"))
      run(statement.c_str(), full);
    run((std::string("CREATE TABLE U.PROGTAB (") + kProgressColumns + ")").c_str(), full);
    run((std::string("CREATE TABLE U.ERRTAB (") + kErrorColumns + ")").c_str(), full);
    run("CREATE TABLE MINING.BUY (AGE DOUBLE, COLOUR VARCHAR(20), CLASS VARCHAR(10))", full);
    std::string values;
    for (int i = 0; i < 600; ++i)
      values += std::string(i ? ", " : "") + "(" + std::to_string(20 + i % 60) + ", '" +
                (i % 3 == 0 ? "red" : i % 3 == 1 ? "blue" : "green") + "', '" + (i % 60 < 30 ? "no" : "yes") + "')";
    run(("INSERT INTO MINING.BUY VALUES " + values).c_str(), full);
    run("CREATE TABLE MINING.TREES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)", full);
  }

  void TearDown() override {
    small.close();
    BuildProcedureTest::TearDown();
  }

  //! The tree build into row tree1 on the small disk, with the task given; its diagnostic in last.
  SQLRETURN buildTree(const std::string& task) {
    const std::vector<CallArg> args{text(task),   callIdArg(callIdOf(0x41)), text("MINING.TREES"),
                                    text("MODEL"), text("ID"),                text("tree1")};
    const SQLRETURN rc = call("DM_BUILDCLASMODEL", args, full);
    last = other;
    return rc;
  }

  //! The bytes of the model in row tree1, as another connection reads them.
  std::string storedTree() { return blob("SELECT MODEL FROM MINING.TREES WHERE ID = 'tree1'", watcher); }

  orx_test::SmallDiskDatabase small;
  orx_test::SmallFileSystem& disk = small.disk;
  SQLHDBC full = nullptr, watcher = nullptr; //!< the connection that builds, the one that looks
};

TEST_F(FullDiskBuildTest, ABuildWhoseModelDidNotReachTheDiskEndsWithAnError) {
  ASSERT_EQ(buildTree(withControl(treeTask(), "")), SQL_SUCCESS) << last.state << " " << last.text;
  // Each build predicts the other field than the stored tree does (the colour, then the class once a
  // tree of the colour is stored): a model it stores differs from the old one.
  const std::string control = "<TaskControl errorTable=\"U.ERRTAB\" progressTable=\"U.PROGTAB\"/>";
  const std::string byColour =
      withControl(treeTask("MINING.BUY", "<FieldUsageEntry field=\"colour\" usageType=\"target\"/>"), control);
  const std::string byClass = withControl(treeTask(), control);
  bool storedByColour = false;
  bool failed = false;
  for (size_t freeKiB : {0, 16, 48, 96, 192, 384, 768, 3072}) {
    const std::string old = storedTree();
    ASSERT_NE(old, "<none>");
    ASSERT_TRUE(disk.fill(freeKiB << 10)) << freeKiB;
    const std::string& task = storedByColour ? byClass : byColour;
    const SQLRETURN rc = buildTree(task);
    if (rc == SQL_SUCCESS)
      storedByColour = !storedByColour;
    const orx_test::Diag result = last;
    disk.drain();
    const std::string now = storedTree();
    if (rc == SQL_SUCCESS) {
      EXPECT_NE(now, old) << freeKiB << " KiB free: success without the new model";
    } else {
      failed = true;
      EXPECT_EQ(rc, SQL_ERROR) << freeKiB << " KiB free: " << result.state << " " << result.text;
      EXPECT_FALSE(result.state.empty() || result.state.compare(0, 2, "01") == 0)
          << freeKiB << " KiB free: " << rc << " " << result.state << " " << result.text;
      EXPECT_EQ(now, old) << freeKiB << " KiB free: the old model did not stay whole";
    }
  }
  EXPECT_TRUE(failed) << "no build ran out of room";
  // With room again the build stores its model.
  const std::string old = storedTree();
  ASSERT_EQ(buildTree(storedByColour ? byClass : byColour), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_NE(storedTree(), old);
}

} // namespace
} // namespace engine_test
