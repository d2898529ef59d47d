// The clustering build procedures through CALL on real database files: the task as a large object and
// from a task table, with and without a call id; the model in its DM_CLUSTERINGMODEL row; the progress
// rows; failures as the CALL's SQLSTATE and message; a cancel from a second connection.
#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/build_tasks.h"

namespace engine_test {
namespace {

class ClusProcedureTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.CUSTOMERS (A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
    insertCustomers(40);
    run("CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
    run("CREATE TABLE MINING.TASKS (ID VARCHAR(40) NOT NULL, TASK VEKMX.DM_CLUSBLDTASK)");
    run(("INSERT INTO MINING.TASKS VALUES ('t1', '" + clusTask() + "')").c_str());
  }

  //! count customers of each of three groups, taking turns.
  void insertCustomers(int count) {
    std::string values;
    for (int i = 0; i < 3 * count; ++i) {
      const int g = i % 3;
      values += std::string(values.empty() ? "" : ", ") + "('a" + std::to_string(g) + "', 'b" + std::to_string(g) +
                "', " + std::to_string(100.0 * g + 0.1 * (i % 37)) + ")";
    }
    run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
  }

  std::vector<CallArg> target(const std::string& id) {
    return {text("MINING.CLUSMODELS"), text("MODEL"), text("ID"), text(id)};
  }
  SQLRETURN fromLob(const CallArg& task, const CallArg& callId, const std::string& id, SQLHDBC c = nullptr) {
    std::vector<CallArg> args{task, callId};
    for (const CallArg& a : target(id))
      args.push_back(a);
    return call("DM_BUILDCLUSMODEL", args, c);
  }
  SQLRETURN fromTable(const std::string& taskId, const CallArg* callId, const std::string& id) {
    std::vector<CallArg> args{text("MINING.TASKS"), text("TASK"), text("ID"), text(taskId)};
    if (callId != nullptr)
      args.push_back(*callId);
    for (const CallArg& a : target(id))
      args.push_back(a);
    return call(callId != nullptr ? "DM_BUILDCLUSMODELTC" : "DM_BUILDCLUSMODELCMD", args);
  }
};

TEST_F(ClusProcedureTest, TheTaskAsLargeObjectBuildsTheModelIntoItsRow) {
  SteppedEngineClock clock; // every phase of the short build shows its rows
  ASSERT_TRUE(clock.ready()) << dlerror();
  const std::string x = callIdOf(0x21);
  ASSERT_EQ(fromLob(text(clusTask()), callIdArg(x), "seg1"), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_EQ(rows("SELECT ID FROM MINING.CLUSMODELS WHERE MODEL IS NOT NULL"), std::vector<std::string>{"seg1"});
  const std::string info = modelOf("MINING.CLUSMODELS", "seg1");
  EXPECT_NE(info.find("clusters: 3"), std::string::npos) << info;
  // The row's id names the model.
  EXPECT_NE(info.find("seg1"), std::string::npos) << info;
  // The progress rows carry the call id and the call name.
  EXPECT_GT(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClusModel' AND KERNELPHASEID IS NOT "
                   "NULL AND CALLID = x'" + hexOf(x) + "'").c_str()),
            0);
  // Every phase of the clustering kernel and its quality measure are named in the rows.
  EXPECT_EQ(rows("SELECT DISTINCT KERNELPHASEID, KERNELPHASE FROM U.PROGTAB WHERE KERNELPHASEID IS NOT NULL "
                 "ORDER BY KERNELPHASEID"),
            (std::vector<std::string>{"3050|Setting up the clustering", "3051|Computing the statistics of the fields",
                                      "3052|Segmenting the data", "3054|Ending the clustering",
                                      "3056|Assigning the records to the clusters in the final pass"}));
  EXPECT_EQ(rows("SELECT DISTINCT QUALITYMEASURE FROM U.PROGTAB WHERE QUALITYID = 3060"),
            std::vector<std::string>{"Quality of the clustering model"});
  // A null call id is allowed.
  ASSERT_EQ(fromLob(text(clusTask()), kNull, "seg2"), SQL_SUCCESS) << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.CLUSMODELS"), 2);
}

TEST_F(ClusProcedureTest, TheTaskFromATableBuildsWithAndWithoutCallId) {
  const CallArg x = callIdArg(callIdOf(0x31));
  ASSERT_EQ(fromTable("t1", &x, "seg1"), SQL_SUCCESS) << last.state << " " << last.text;
  ASSERT_EQ(fromTable("t1", nullptr, "seg2"), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_EQ(rows("SELECT ID FROM MINING.CLUSMODELS WHERE MODEL IS NOT NULL ORDER BY ID"),
            (std::vector<std::string>{"seg1", "seg2"}));
  EXPECT_GT(count("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClusModelCmd' AND CALLID IS NULL"), 0);
  EXPECT_GT(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClusModel' AND CALLID = x'" +
                   hexOf(callIdOf(0x31)) + "'").c_str()),
            0);
}

TEST_F(ClusProcedureTest, FailuresComeBackAsTheCallsSqlstateAndMessage) {
  struct Case {
    const char* what;
    std::vector<CallArg> args;
    const char* procedure;
    long message;
  };
  const std::vector<Case> cases{
      {"a null model table", {text(clusTask()), kNull, kNull, text("MODEL"), text("ID"), text("m")},
       "DM_BUILDCLUSMODEL", 5400},
      {"a null task", {kNull, kNull, text("MINING.CLUSMODELS"), text("MODEL"), text("ID"), text("m")},
       "DM_BUILDCLUSMODEL", 5400},
      {"a task that does not parse",
       {text("<DataMining><MiningTask"), kNull, text("MINING.CLUSMODELS"), text("MODEL"), text("ID"), text("m")},
       "DM_BUILDCLUSMODEL", 1259},
      {"a null task id of the table form",
       {text("MINING.TASKS"), text("TASK"), text("ID"), kNull, text("MINING.CLUSMODELS"), text("MODEL"), text("ID"),
        text("m")},
       "DM_BUILDCLUSMODELCMD", 5400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.procedure, c.args), SQL_ERROR) << c.what;
    EXPECT_EQ(last.state, "38M01") << c.what;
    EXPECT_EQ(last.text, callMessage(fullMessage(c.message))) << c.what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.CLUSMODELS"), 0);
}

TEST_F(ClusProcedureTest, AMissingTaskRowOrTrainingTableFailsWithoutAModel) {
  // No task row: the reader's message.
  EXPECT_EQ(fromTable("nosuch", nullptr, "m"), SQL_ERROR);
  EXPECT_EQ(last.state, "38M01") << last.text;
  const CallArg x = callIdArg(callIdOf(0x41));
  EXPECT_EQ(fromTable("nosuch", &x, "m"), SQL_ERROR);
  EXPECT_EQ(last.state, "38M01") << last.text;
  // The training table does not exist: the parameters' message, not a crash.
  EXPECT_EQ(fromLob(text(clusTask("", "MINING.NOSUCH")), kNull, "m"), SQL_ERROR);
  EXPECT_FALSE(last.text.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.CLUSMODELS"), 0);
}

TEST_F(ClusProcedureTest, ACancelFromASecondConnectionStopsTheBuild) {
  const std::string x = callIdOf(0x51);
  ASSERT_EQ(cancelWhileRunning(x, [&](SQLHDBC c) { return fromLob(text(clusTask()), callIdArg(x), "seg1", c); }),
            SQL_ERROR);
  EXPECT_EQ(other.state, "38M00") << other.text;
  EXPECT_NE(other.text.find(" 3180"), std::string::npos) << other.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.CLUSMODELS"), 0);
}

} // namespace
} // namespace engine_test
