// The classification procedures when memory runs out, through CALL on real database files: a failed
// allocation in the engine library at any point of a call ends the call with the out-of-memory
// message in SQLSTATE 38M01, names the procedure in the trace, writes no model row, and leaves
// nothing behind that a later call would meet. Each test runs in a process of its own (as CTest runs
// them): a call that a failed allocation ends while the message facility of its thread is being set up
// leaves that facility counted with the call's connection, which a later call of the thread meets.
#include <algorithm>
#include <new>

#include "engine/tests/clas_fixture.h"
#include "engine/tests/oom/allocation_failure.h"

namespace engine_test {
namespace {

class OutOfMemoryTest : public ClasProcedureTest {
protected:
  //! CALL procedure with the failAt-th allocation of the engine failing; true when it failed.
  bool callFailingAt(long failAt, const std::string& procedure, const std::vector<CallArg>& args,
                     SQLRETURN& rc) {
    countEngineAllocations(failAt);
    rc = call(procedure, args);
    stopCountingEngineAllocations();
    return engineAllocationFailed();
  }
  //! The allocations of the engine in one CALL of procedure.
  long allocationsOf(const std::string& procedure, const std::vector<CallArg>& args) {
    countEngineAllocations(0);
    EXPECT_EQ(call(procedure, args), SQL_SUCCESS) << procedure << ": " << last.text;
    return stopCountingEngineAllocations();
  }
  //! The arguments of a test of tree1 over the test rows into the row id of MINING.TESTS.
  std::vector<CallArg> testArgs(const std::string& id) {
    return withTarget(withTarget({text(testData())}, treeRow()), target(id, "MINING.TESTS", "RESULT"));
  }
  //! CALL procedure, a test into the row 'lost' of MINING.TESTS, with the failAt-th of total
  //! allocations failing: the call fails in 38M01 and says that memory ran out (1003) or, where the
  //! failure hit a model block, that the model's memory ran out (1802 in the trace, then 1800, the
  //! model that cannot be read). It may also end as a call without failure: where the failure hit
  //! what the call can do without (a trace line), or where this call made fewer allocations than
  //! the counted one (a kernel looks for a cancel request at timed intervals, so the number of
  //! allocations depends on the machine's speed). No 'lost' row stays.
  void expectTestSaysOutOfMemory(long failAt, long total, const std::string& procedure,
                                 const std::vector<CallArg>& args) {
    SQLRETURN rc = SQL_SUCCESS;
    bool failed = false;
    const std::string trace = traceOf("2", [&] { failed = callFailingAt(failAt, procedure, args, rc); });
    const std::string where =
        procedure + " " + std::to_string(failAt) + " of " + std::to_string(total) + ": " + last.text;
    EXPECT_EQ(std::get_new_handler(), nullptr) << where;
    if (!failed || rc == SQL_SUCCESS) {
      EXPECT_EQ(rc, SQL_SUCCESS) << where;
      run("DELETE FROM MINING.TESTS WHERE ID = 'lost'");
      return;
    }
    EXPECT_EQ(rc, SQL_ERROR) << where;
    EXPECT_EQ(last.state, "38M01") << where;
    const bool outOfMemory = last.text.rfind("[ORX] E 1003: ", 0) == 0;
    const bool modelTooLarge = last.text.rfind("[ORX] E 1800: ", 0) == 0 && trace.find(" 1802") != std::string::npos;
    EXPECT_TRUE(outOfMemory || modelTooLarge) << where << "\n" << trace;
    EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TESTS WHERE ID = 'lost'"), 0) << where;
  }
};

TEST_F(OutOfMemoryTest, EveryClassificationProcedureReportsTheFailureAndNamesItself) {
  buildTree();
  addTestTables();
  const std::vector<CallArg> tree = treeRow();
  const std::vector<CallArg> buildTask = row("MINING.CLASTASKS", "TASK", "t1");
  const std::vector<CallArg> testTaskRow = row("MINING.TESTTASKS", "TASK", "t1");
  const std::vector<CallArg> dataRow = row("MINING.DATADOCS", "DATA", "buytest");
  struct Case {
    const char* procedure;
    std::vector<CallArg> first; // the arguments before the target row
    bool test;                  // the target is a test result
    const char* line;
  };
  const std::vector<Case> cases{
      {"DM_BUILDCLASMODEL", {text(treeTask()), kNull}, false, "vek_spbuildClasModel"},
      {"DM_BUILDCLASMODELTC", withTarget(buildTask, {kNull}), false, "vek_spbuildClasModelTC"},
      {"DM_BUILDCLASMODELCMD", buildTask, false, "vek_spbuildClasModelT"},
      {"DM_TESTCLASMODEL", {text(testTask()), kNull}, true, "vek_sptestClasModel"},
      {"DM_TESTCLASMODELTC", withTarget(testTaskRow, {kNull}), true, "vek_stestClasModelTC"},
      {"DM_TESTCLASMODELCMDT", testTaskRow, true, "vek_sptestClasModelT"},
      {"DM_TESTCLASMODELD", withTarget({text(testData())}, tree), true, "vek_sptestClasInputModel"},
      {"DM_TESTCLASMODELCMDD", withTarget(dataRow, tree), true, "vek_sptestClasInputModelT"},
  };
  for (const Case& c : cases) {
    const auto args = [&](const std::string& id) {
      return withTarget(c.first, c.test ? target(id, "MINING.TESTS", "RESULT") : target(id));
    };
    // An allocation half way through the call fails, or a later one that fails in the call's own
    // work: a failure in a trace line, which is best effort, lets the call end normally, and one in
    // setting up a message facility of the thread is reported without the facility (S 1003); then the
    // allocation a hundredth of the call later is tried.
    const long total = allocationsOf(c.procedure, args(std::string("all") + c.procedure));
    SQLRETURN rc = SQL_SUCCESS;
    bool failed = false;
    std::string trace;
    for (long failAt = total / 2; failAt < total; failAt += std::max(1L, total / 100)) {
      trace = traceOf("2", [&] { failed = callFailingAt(failAt, c.procedure, args("lost"), rc); });
      if (!failed)
        break;
      if (rc == SQL_SUCCESS) {
        run(c.test ? "DELETE FROM MINING.TESTS WHERE ID = 'lost'" : "DELETE FROM MINING.TREES WHERE ID = 'lost'");
        continue;
      }
      if (last.text.rfind("[ORX] S 1003: ", 0) != 0)
        break;
    }
    ASSERT_TRUE(failed) << c.procedure;
    EXPECT_EQ(rc, SQL_ERROR) << c.procedure;
    EXPECT_EQ(last.state, "38M01") << c.procedure;
    // The message's number; its text may be the facility's fallback when the failure hit the catalog.
    EXPECT_EQ(last.text.rfind("[ORX] E 1003: ", 0), 0u) << c.procedure << ": " << last.text;
    EXPECT_NE(trace.find(std::string("Memory exception in ") + c.line + "\n"), std::string::npos)
        << c.procedure << "\n" << trace;
    // The call's guard is gone with it.
    EXPECT_EQ(std::get_new_handler(), nullptr) << c.procedure;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES WHERE ID = 'lost'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TESTS WHERE ID = 'lost'"), 0);
}

// A failure at points spread over a build and a test of the tree, up to where the model is written
// and the call's objects go.
TEST_F(OutOfMemoryTest, AFailureAnywhereInACallLeavesNoModelAndTheNextCallWorks) {
  constexpr long kPoints = 12;
  buildTree();
  const auto buildArgs = [this](const std::string& id) {
    return withTarget({text(treeTask()), kNull}, target(id));
  };
  for (int kind = 0; kind < 2; ++kind) {
    const std::string procedure = kind == 0 ? "DM_BUILDCLASMODEL" : "DM_TESTCLASMODELD";
    const std::string table = kind == 0 ? "MINING.TREES" : "MINING.TESTS";
    const auto argsOf = [&](const std::string& id) { return kind == 0 ? buildArgs(id) : testArgs(id); };
    const long total = allocationsOf(procedure, argsOf("counted"));
    ASSERT_GT(total, kPoints) << procedure;
    for (long point = 0; point < kPoints; ++point) {
      // The last tenths of the allocations are those of the call's last progress rows, which the
      // message facility writes as the call ends, best effort.
      const long failAt = 1 + point * (total * 8 / 10) / (kPoints - 1);
      const std::string id = "m" + std::to_string(failAt);
      SQLRETURN rc = SQL_SUCCESS;
      ASSERT_TRUE(callFailingAt(failAt, procedure, argsOf(id), rc)) << procedure << " " << failAt << " of " << total;
      EXPECT_EQ(rc, SQL_ERROR) << procedure << " " << failAt << " of " << total;
      EXPECT_EQ(last.state, "38M01") << procedure << " " << failAt << ": " << last.text;
      EXPECT_EQ(count(("SELECT COUNT(*) FROM " + table + " WHERE ID = '" + id + "'").c_str()), 0)
          << procedure << " " << failAt;
      EXPECT_EQ(std::get_new_handler(), nullptr);
    }
    ASSERT_EQ(call(procedure, argsOf("after")), SQL_SUCCESS) << procedure << ": " << last.text;
  }
}

// A test of a stored tree from a data document fails at each allocation of its first third, where it
// makes the document, the task and the model's objects and sets up their messages and traces: the
// call says that memory ran out, or, where the failure hit a model block, that the model's memory
// ran out (1802, and then the model that cannot be read). An object that could not make its status
// object had read as a document that does not parse or a model that cannot be read.
TEST_F(OutOfMemoryTest, ATestCallThatRunsOutOfMemoryWhileItMakesItsObjectsSaysSo) {
  buildTree();
  const long total = allocationsOf("DM_TESTCLASMODELD", testArgs("counted"));
  for (long failAt = 1; failAt <= total / 3; ++failAt)
    expectTestSaysOutOfMemory(failAt, total, "DM_TESTCLASMODELD", testArgs("lost"));
}

// A test task with a progress table, failing at three hundred points spread over its call, one call
// after another in one process: each failure says that memory ran out and the process goes on. A
// failure while the message facility was handed from one status object to the next had left the
// facility with the call's progress row but without its connection, and the row written at its end
// then ended the process; one while a connection was ended from a destructor did so too.
TEST_F(OutOfMemoryTest, ATestTaskWithAProgressTableThatRunsOutOfMemoryAnywhereSaysSo) {
  buildTree();
  addTestTables();
  const auto args = [&](const std::string& id) {
    return withTarget({text(testTask()), kNull}, target(id, "MINING.TESTS", "RESULT"));
  };
  const long total = allocationsOf("DM_TESTCLASMODEL", args("counted"));
  for (long failAt = 1; failAt <= total; failAt += std::max(1L, total / 300))
    expectTestSaysOutOfMemory(failAt, total, "DM_TESTCLASMODEL", args("lost"));
  ASSERT_EQ(call("DM_TESTCLASMODEL", args("after")), SQL_SUCCESS) << last.text;
}

// What a call that a failed allocation ends had built is freed: after a failure at points spread
// over a build and a test of the tree, no more memory stays allocated than after a call without one.
// Each point fails twice and the second call is measured: the first may grow what the process keeps
// for good (a text buffer of the message facility), a leak repeats.
TEST_F(OutOfMemoryTest, AFailedCallFreesWhatItBuilt) {
  constexpr long kPoints = 30;
  buildTree();
  for (int kind = 0; kind < 2; ++kind) {
    const std::string procedure = kind == 0 ? "DM_BUILDCLASMODEL" : "DM_TESTCLASMODELD";
    const auto argsOf = [&](const std::string& id) {
      return kind == 0 ? withTarget({text(treeTask()), kNull}, target(id)) : testArgs(id);
    };
    const long total = allocationsOf(procedure, argsOf("first"));
    long before = liveCountedBytes();
    allocationsOf(procedure, argsOf("kept"));
    const long kept = liveCountedBytes() - before;
    for (long point = 0; point < kPoints; ++point) {
      const long failAt = 1 + point * (total - 1) / (kPoints - 1);
      const std::string id = "m" + std::to_string(failAt);
      SQLRETURN rc = SQL_SUCCESS;
      // A kernel looks for a cancel request and writes its progress rows at timed intervals, so a call
      // may make fewer allocations than the counted one: a point it never reached measures nothing.
      if (!callFailingAt(failAt, procedure, argsOf(id), rc))
        continue;
      before = liveCountedBytes();
      if (!callFailingAt(failAt, procedure, argsOf(id), rc))
        continue;
      EXPECT_LE(liveCountedBytes() - before, kept)
          << procedure << " failing at " << failAt << " of " << total << ": " << last.state << " " << last.text;
    }
  }
}

// The describe, cancel and environment procedures with one allocation failing at each point of a
// call: the call either reports the failure (38M01, 1003) and changes nothing, or, where the failure
// hit something the call can do without, ends exactly as a call without failure.
TEST_F(OutOfMemoryTest, ThePeripheralProceduresReportTheFailureOrEndAsWithoutIt) {
  const std::string callId = callIdOf(0x30);
  const std::string cancelRows = "SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST = 1";
  std::string document, expected;
  const auto describe = [&](long failAt) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::vector<char> result(153601);
    SQLINTEGER indicator = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 153600, 0, result.data(),
                     static_cast<SQLINTEGER>(result.size()), &indicator);
    countEngineAllocations(failAt);
    const SQLRETURN rc = SQLExecDirect(stmt, orx_test::sql("CALL VEKMX.DM_GETMININGDATA('MINING.BUY', ?)"), SQL_NTS);
    const long allocations = stopCountingEngineAllocations();
    last = orx_test::firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    document = rc == SQL_SUCCESS && indicator != SQL_NULL_DATA ? std::string(result.data()) : "<null>";
    return failAt == 0 ? allocations : rc;
  };
  struct Case {
    const char* procedure;
    std::vector<CallArg> args;
  };
  const std::vector<Case> cases{
      {"DM_GETMININGDATA", {}},
      {"DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(callId)}},
      {"DM_SETENV", {text("VEK_OOM_PROBE"), text("after")}},
      {"DM_GETENV", {text("")}},
  };
  for (const Case& c : cases) {
    const bool isDescribe = c.args.empty();
    // The cancel finds one running call of its call id: a start row without an end row.
    const auto reset = [&] {
      run(("DELETE FROM U.PROGTAB WHERE CALLID = x'" + hexOf(callId) + "'").c_str());
      run(("INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP) VALUES (x'" + hexOf(callId) +
           "', 'DM_buildClasModel', CURRENT TIMESTAMP)").c_str());
      setenv("VEK_OOM_PROBE", "before", 1);
    };
    // The first call of a process makes what later calls reuse: the count is that of a later call,
    // so that every point up to the last one lies inside the calls that fail.
    reset();
    if (isDescribe)
      describe(0);
    else
      allocationsOf(c.procedure, c.args);
    reset();
    const long total = isDescribe ? describe(0) : allocationsOf(c.procedure, c.args);
    expected = document;
    ASSERT_GT(total, 0) << c.procedure;
    // Every allocation up to the last one, the status object's destruction included: these calls
    // are short, and a failure met at one point only (a table description that could not be made)
    // had read as a missing progress table.
    for (long failAt = 1; failAt <= total; ++failAt) {
      reset();
      SQLRETURN rc = SQL_SUCCESS;
      bool failed = true;
      if (isDescribe) {
        rc = static_cast<SQLRETURN>(describe(failAt));
        failed = engineAllocationFailed();
      } else {
        failed = callFailingAt(failAt, c.procedure, c.args, rc);
      }
      ASSERT_TRUE(failed) << c.procedure << " " << failAt << " of " << total;
      EXPECT_EQ(std::get_new_handler(), nullptr) << c.procedure;
      const std::string where = std::string(c.procedure) + " " + std::to_string(failAt) + " of " +
                                std::to_string(total) + ": " + last.state + " " + last.text;
      if (rc == SQL_SUCCESS) {
        if (isDescribe) {
          EXPECT_EQ(document, expected) << where;
        }
        EXPECT_EQ(count(cancelRows.c_str()), std::string(c.procedure) == "DM_CANCELTASK" ? 1 : 0) << where;
        EXPECT_STREQ(getenv("VEK_OOM_PROBE"), std::string(c.procedure) == "DM_SETENV" ? "after" : "before") << where;
        continue;
      }
      EXPECT_EQ(rc, SQL_ERROR) << where;
      EXPECT_EQ(last.state, "38M01") << where;
      EXPECT_EQ(last.text.rfind("[ORX] E 1003: ", 0), 0u) << where;
      EXPECT_STREQ(getenv("VEK_OOM_PROBE"), "before") << where;
    }
  }
  unsetenv("VEK_OOM_PROBE");
}

// The rule build at points spread over its call: each failure is reported and leaves no model row, or
// ends in the model of a call without failure.
TEST_F(OutOfMemoryTest, ARuleBuildThatRunsOutOfMemoryLeavesNoModel) {
  constexpr long kPoints = 12;
  run("CREATE TABLE MINING.RULES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  // Each age of the buyers is a transaction of one colour.
  const std::string task =
      "<DataMining><MiningTask trainData=\"d\"><MiningData name=\"d\" tableName=\"MINING.BUY\">"
      "<Column name=\"COLOUR\" alias=\"COLOUR\" sqlType=\"VARCHAR\"/><Column name=\"CLASS\" alias=\"CLASS\" "
      "sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"COLOUR\" "
      "type=\"categorical\"/><MiningField name=\"CLASS\" type=\"categorical\"/></LogicalDataSpec>"
      "<FieldUsageEntry field=\"CLASS\" usageType=\"group\"/><FieldUsageEntry field=\"COLOUR\" usageType=\"item\"/>"
      "<RuleSettings minSupport=\"1\" minConfidence=\"10\"/></MiningSettings>"
      "<TaskControl progressTable=\"U.PROGTAB\"/></MiningTask></DataMining>";
  const auto args = [&](const std::string& id) {
    return std::vector<CallArg>{text(task), kNull, text("MINING.RULES"), text("MODEL"), text("ID"), text(id)};
  };
  const long total = allocationsOf("DM_BUILDRULEMODEL", args("counted"));
  ASSERT_GT(total, kPoints);
  // What the model tool shows of a model, but for its name.
  const auto shown = [this](const std::string& id) {
    const std::string info = modelOf("MINING.RULES", id);
    return info.substr(info.find('\n') == std::string::npos ? 0 : info.find("\nPMML"));
  };
  const std::string model = shown("counted");
  ASSERT_NE(model.find("rules: "), std::string::npos) << model;
  for (long point = 0; point < kPoints; ++point) {
    const long failAt = 1 + point * (total * 9 / 10) / (kPoints - 1);
    const std::string id = "m" + std::to_string(failAt);
    SQLRETURN rc = SQL_SUCCESS;
    const bool failed = callFailingAt(failAt, "DM_BUILDRULEMODEL", args(id), rc);
    // The kernel may do without what it failed to get (the transactions it keeps in memory), and a
    // call makes fewer allocations than the counted one where it writes fewer progress rows (they
    // are timed, so a loaded machine changes their number): then the call ends as one without
    // failure, with the same model.
    if (!failed || rc == SQL_SUCCESS) {
      EXPECT_EQ(rc, SQL_SUCCESS) << failAt << " of " << total << ": " << last.text;
      EXPECT_EQ(shown(id), model) << failAt << " of " << total;
      continue;
    }
    EXPECT_EQ(rc, SQL_ERROR) << failAt << " of " << total;
    EXPECT_EQ(last.state, "38M01") << failAt << ": " << last.text;
    EXPECT_EQ(count(("SELECT COUNT(*) FROM MINING.RULES WHERE ID = '" + id + "'").c_str()), 0) << failAt;
    EXPECT_EQ(std::get_new_handler(), nullptr);
  }
  ASSERT_EQ(call("DM_BUILDRULEMODEL", args("after")), SQL_SUCCESS) << last.text;
}

} // namespace
} // namespace engine_test
