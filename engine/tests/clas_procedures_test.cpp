// The classification build and test procedures through CALL on real database files: the tree of a
// buyer table built into its DM_CLASMODEL row from the task as a large object and from a task table,
// with and without a call id; its progress rows; failures as the CALL's SQLSTATE and message; a cancel
// from a second connection; the stored tree tested over rows of known classes, its confusion counts
// read back from the DM_CLASTESTRESULT row.
#include "engine/tests/clas_fixture.h"

namespace engine_test {
namespace {

// The build runs twice, first with call id 0x71 onward and then with a null one, and is judged
// from three sides: the row left in MINING.TREES, the description that modelOf gives of the stored
// model, and the rows the build wrote to U.PROGTAB.
TEST_F(ClasProcedureTest, TheTaskAsLargeObjectBuildsTheTreeIntoItsRow) {
  SteppedEngineClock clock; // every phase of the short build shows its rows
  ASSERT_TRUE(clock.ready()) << dlerror();
  const std::string x = callIdOf(0x71);
  // The fixture creates MINING.TREES without rows, so the row tree1 found below was inserted by
  // the call itself. Nothing has to prepare the target row first.
  ASSERT_EQ(buildFromLob(text(treeTask()), callIdArg(x), "tree1"), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_EQ(last.state, "");
  EXPECT_EQ(rows("SELECT ID FROM MINING.TREES WHERE MODEL IS NOT NULL"), std::vector<std::string>{"tree1"});
  // A tree named after its row that predicts the class from the age: one split, two leaves.
  const std::string info = modelOf("MINING.TREES", "tree1");
  // The expected values follow from the fixture's 60 buyers: ages 20 to 49 say no and 50 to 79 say
  // yes, so a single split on the age separates them without error. That makes one root and two
  // leaves, three nodes in all. The target is shown by its column name CLASS, not by the alias
  // class that the task uses.
  for (const char* line : {"type: 4 (tree classification)\n", "name: tree1\n", "target: CLASS\n", "error rate: 0\n",
                           "class field: CLASS\n", "classes: 2\n",
                           "nodes: 3\n", "leaves: 2\n"})
    EXPECT_NE(info.find(line), std::string::npos) << line << " in\n" << info;
  // The progress rows carry the call id, the call name and the texts of the tree kernel's phases.
  EXPECT_EQ(rows("SELECT DISTINCT KERNELPHASEID, KERNELPHASE FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClasModel' "
                 "AND KERNELPHASEID IN (8630, 8631) AND CALLID = x'" + hexOf(x) + "' ORDER BY KERNELPHASEID"),
            (std::vector<std::string>{"8630|Initializing the tree build", "8631|Growing the tree"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM U.PROGTAB WHERE KERNELPHASE = 'Unknown Kernel Phase'"), 0);
  // A null call id is allowed.
  ASSERT_EQ(buildFromLob(text(treeTask()), kNull, "tree2"), SQL_SUCCESS) << last.state << " " << last.text;
  // The call id column is what tells the two builds apart here: both report under the same
  // PROCNAME, and the rows of the first one carry x.
  EXPECT_GT(count("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClasModel' AND CALLID IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES WHERE MODEL IS NOT NULL"), 2);
}

// Both forms read the task from the row t1 that the fixture stored in MINING.CLASTASKS. They
// differ in the arguments and in the name they report progress under, so each build gets its own
// target row and its own progress query.
TEST_F(ClasProcedureTest, TheTaskFromATableBuildsWithAndWithoutCallId) {
  const std::string x = callIdOf(0x81);
  const std::vector<CallArg> taskRow{text("MINING.CLASTASKS"), text("TASK"), text("ID"), text("t1")};
  std::vector<CallArg> withId = taskRow;
  // The call id stands between the four arguments of the task row and the four of the target row,
  // which gives this form nine arguments. The form called next has no place for a call id and
  // takes eight.
  withId.push_back(callIdArg(x));
  ASSERT_EQ(call("DM_BUILDCLASMODELTC", withTarget(withId, target("tree1"))), SQL_SUCCESS)
      << last.state << " " << last.text;
  ASSERT_EQ(call("DM_BUILDCLASMODELCMD", withTarget(taskRow, target("tree2"))), SQL_SUCCESS)
      << last.state << " " << last.text;
  EXPECT_EQ(rows("SELECT ID FROM MINING.TREES WHERE MODEL IS NOT NULL ORDER BY ID"),
            (std::vector<std::string>{"tree1", "tree2"}));
  EXPECT_NE(modelOf("MINING.TREES", "tree2").find("leaves: 2\n"), std::string::npos);
  // This form reports under DM_buildClasModel, the same name as the form that takes the task as a
  // large object, while the other one has the name DM_buildClasModelCmd. Changing either name in
  // the procedures breaks these queries.
  EXPECT_GT(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClasModel' AND CALLID = x'" + hexOf(x) +
                   "'").c_str()),
            0);
  EXPECT_GT(count("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildClasModelCmd' AND CALLID IS NULL"), 0);
}

// Each case spoils one part of an otherwise usable call: a null argument, a broken document, a
// missing row, a missing table or a missing target field. All must end with SQLSTATE 38M01, and
// together they must leave MINING.TREES empty.
TEST_F(ClasProcedureTest, BuildFailuresComeBackAsTheCallsSqlstateAndMessage) {
  struct Case {
    const char* what;
    const char* procedure;
    std::vector<CallArg> args;
    std::string message; // empty: any message of the reading or checking parts
  };
  // Kept as a list so that a case can take single arguments from it: the second case uses the
  // first three and puts a null in place of the id.
  const std::vector<CallArg> lost = target("lost");
  const std::vector<Case> cases{
      {"a null model table", "DM_BUILDCLASMODEL",
       {text(treeTask()), kNull, kNull, text("MODEL"), text("ID"), text("lost")}, fullMessage(5400)},
      {"a null task and id", "DM_BUILDCLASMODEL", withTarget({kNull, kNull}, {lost[0], lost[1], lost[2], kNull}),
       fullMessage(5400)},
      {"a task that does not parse", "DM_BUILDCLASMODEL", withTarget({text("<DataMining><MiningTask"), kNull}, lost),
       fullMessage(1259)},
      {"a null task table of the table form", "DM_BUILDCLASMODELTC",
       withTarget({kNull, text("TASK"), text("ID"), text("t1"), kNull}, lost), fullMessage(5400)},
      {"a missing task row", "DM_BUILDCLASMODELCMD",
       withTarget({text("MINING.CLASTASKS"), text("TASK"), text("ID"), text("nosuch")}, lost),
       fullMessage(2355, "nosuch", "MINING.CLASTASKS", "TASK")},
      {"a missing training table", "DM_BUILDCLASMODEL", withTarget({text(treeTask("MINING.NOSUCH")), kNull}, lost),
       ""},
      {"a task without target field", "DM_BUILDCLASMODEL", withTarget({text(treeTask("MINING.BUY", "")), kNull}, lost),
       ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.procedure, c.args), SQL_ERROR) << c.what;
    EXPECT_EQ(last.state, "38M01") << c.what << ": " << last.text;
    if (!c.message.empty()) {
      EXPECT_EQ(last.text, callMessage(c.message)) << c.what;
    } else {
      // For the cases without a fixed message it is enough that the text carries the product's
      // mark followed by the severity E. The wording may then change without touching this test.
      EXPECT_NE(last.text.find("[ORX] E "), std::string::npos) << c.what << ": " << last.text;
    }
  }
  // All rows are counted, not just those with a model, so a row inserted before the failure and
  // left with a null model would be noticed too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES"), 0);
}

// Growth limits given as texts that are no number of their kind keep their default: the model is
// stored and the call ends with the warning naming the attribute. A number outside its range is
// refused with its own message, and no model is stored.
TEST_F(ClasProcedureTest, TreeLimitsThatAreNoNumbersAreNamedAndOnesOutOfRangeRefused) {
  // Builds the whole warning although the diagnostic carries just its first 70 characters, so the
  // end of this sentence takes no part in the comparison below.
  const auto noNumber = [](const std::string& attribute, const std::string& value) {
    return "W 1185: The attribute " + attribute + " of the element TreeClasSettings holds " + value +
           ", which is not a finite number of the kind the attribute takes; the attribute is ignored.";
  };
  // The first four values fail as numbers: 1e400 is beyond the largest double (about 1.8e308), nan
  // is not finite, 0x10 is hexadecimal, and 4.9e-324 lies at the very bottom of the double range.
  // The last two are proper numbers outside their limits, which is an error and not a warning.
  const struct {
    const char* limits;
    SQLRETURN rc;
    std::string message;
  } cases[] = {
      {"maxTreeDepth=\"1e400\"", SQL_SUCCESS_WITH_INFO, noNumber("maxTreeDepth", "1e400")},
      {"maxPurity=\"nan\"", SQL_SUCCESS_WITH_INFO, noNumber("maxPurity", "nan")},
      {"minRecords=\"0x10\"", SQL_SUCCESS_WITH_INFO, noNumber("minRecords", "0x10")},
      {"minRecords=\"4.9e-324\"", SQL_SUCCESS_WITH_INFO, noNumber("minRecords", "4.9e-324")},
      {"maxPurity=\"150\"", SQL_ERROR, "E 2670: The maximum purity 150 is not between 0 and 100."},
      {"maxTreeDepth=\"-1\"", SQL_ERROR, "E 2669: The maximum tree depth -1 is negative."},
  };
  // Counts the models stored so far and also gives the next row its name. The four accepted cases
  // fill tree1 to tree4; both refused ones then try tree5, because the count stays at 4.
  int stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limits);
    const std::string id = "tree" + std::to_string(stored + 1);
    std::string task = treeTask();
    // 19 is the length of the empty settings element being replaced. If treeTask ever writes that
    // element differently, find returns npos and replace throws, so the test cannot quietly run
    // with the default limits.
    task.replace(task.find("<TreeClasSettings/>"), 19, std::string("<TreeClasSettings ") + c.limits + "/>");
    // The return code is compared exactly: a build that ignored the attribute but returned plain
    // SQL_SUCCESS, without the warning, would fail here.
    EXPECT_EQ(buildFromLob(text(task), kNull, id), c.rc) << last.state << " " << last.text;
    // The call's diagnostic carries the first 70 characters of the message.
    EXPECT_EQ(last.text, callMessage(c.message)) << last.text;
    if (c.rc == SQL_ERROR)
      continue;
    ++stored;
    // The default tree: one split on the age, two leaves.
    EXPECT_NE(modelOf("MINING.TREES", id).find("leaves: 2\n"), std::string::npos);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES WHERE MODEL IS NOT NULL"), stored);
}

TEST_F(ClasProcedureTest, ACancelFromASecondConnectionStopsTheTreeBuild) {
  const std::string x = callIdOf(0x91);
  // The build has to run on the connection handed to the function, not on the fixture's own, since
  // the cancel request comes from a different connection while the build is under way.
  ASSERT_EQ(cancelWhileRunning(
                x, [&](SQLHDBC c) { return buildFromLob(text(treeTask()), callIdArg(x), "big", c); }),
            SQL_ERROR);
  // The build's diagnostic is read from other, not from last. A cancelled build has SQLSTATE
  // 38M00, which lets a caller tell it from the failures above with 38M01.
  EXPECT_EQ(other.state, "38M00") << other.text;
  EXPECT_NE(other.text.find(" 8667"), std::string::npos) << other.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TREES"), 0);
  // The build took the request: its row now says so.
  EXPECT_EQ(rows("SELECT PROCNAME, CANCELREQUEST FROM U.PROGTAB WHERE CANCELREQUEST IS NOT NULL AND CALLID = x'" +
                 hexOf(x) + "'"),
            std::vector<std::string>{"DM_cancelTask|0"});
}

// Five procedures test the same tree over the same rows and must agree on the confusion counts.
// Two receive the test data and the model's row as arguments; the other three receive a test task,
// whose model locator already names tree1, so no model row is passed to them.
TEST_F(ClasProcedureTest, TheStoredTreeIsTestedOverRowsOfKnownClass) {
  buildTree();
  addTestTables();
  const std::vector<CallArg> taskRow = row("MINING.TESTTASKS", "TASK", "t1");
  const std::vector<CallArg> taskRowWithId = withTarget(taskRow, {callIdArg(callIdOf(0xA1))});
  // Argument order matters here: the row holding the data's description comes first, then the
  // model's row, and the result row is added last in the loop.
  const std::vector<CallArg> dataRow = withTarget(row("MINING.DATADOCS", "DATA", "buytest"), treeRow());
  const std::vector<CallArg> data = withTarget({text(testData())}, treeRow());
  struct Case {
    const char* procedure;
    const char* callName; // of the progress rows; null: the data's description names no progress table
    std::vector<CallArg> first;
  };
  const std::vector<Case> cases{
      {"DM_TESTCLASMODELD", nullptr, data},
      {"DM_TESTCLASMODELCMDD", nullptr, dataRow},
      {"DM_TESTCLASMODEL", "DM_testClasModelT", {text(testTask()), kNull}},
      {"DM_TESTCLASMODELTC", "DM_testClasModelT", taskRowWithId},
      {"DM_TESTCLASMODELCMDT", "DM_testClasModelCmdT", taskRow},
  };
  // Rows are actual classes, columns predicted ones, both in the model's class order (no, yes).
  long expected[2][2] = {};
  // Counts by the rule the tree should have learned, with age 50 as the border. Of the seven no
  // rows, 57 and 72 fall on the yes side; of the five yes rows, 38 falls on the no side. The
  // matrix is therefore {5, 2} and {1, 4}, twelve rows in all.
  for (const TestRow& r : kTestRows)
    ++expected[std::string(r.cls) == "yes"][r.age >= 50];
  const std::vector<std::vector<long>> matrix{{expected[0][0], expected[0][1]}, {expected[1][0], expected[1][1]}};
  for (const Case& c : cases) {
    // The procedure's name serves as the result's id, so the five results do not collide in
    // MINING.TESTS. The stored result is expected to bear that same name.
    const std::string id = c.procedure;
    ASSERT_EQ(call(c.procedure, withTarget(c.first, target(id, "MINING.TESTS", "RESULT"))), SQL_SUCCESS)
        << c.procedure << ": " << last.state << " " << last.text;
    EXPECT_EQ(last.state, "") << c.procedure;
    const std::string info = modelOf("MINING.TESTS", id, "RESULT");
    EXPECT_NE(info.find("type: 5 (tree classification test)\n"), std::string::npos) << c.procedure << "\n" << info;
    EXPECT_NE(info.find("name: " + id + "\n"), std::string::npos) << c.procedure << "\n" << info;
    EXPECT_EQ(confusionOf(id), matrix) << c.procedure;
    if (c.callName != nullptr) {
      EXPECT_GT(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = '" + std::string(c.callName) + "'").c_str()),
                0)
          << c.procedure;
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TESTS WHERE RESULT IS NOT NULL"), 5);
}

// A numeric class column declared categorical in the build is the class field of the test too.
TEST_F(ClasProcedureTest, ANumericClassColumnDeclaredCategoricalIsTested) {
  // The classes are 0 for ages 20 to 49 and 1 for 50 to 79. The colour is the same in all rows, so
  // the age is the one column that can separate them.
  run("CREATE TABLE MINING.CODED (AGE DOUBLE, COLOUR VARCHAR(20), CLASS INTEGER)");
  std::string values;
  for (int i = 0; i < 60; ++i)
    values += std::string(i ? ", " : "") + "(" + std::to_string(20 + i) + ", 'red', " + (i < 30 ? "0" : "1") + ")";
  run(("INSERT INTO MINING.CODED VALUES " + values).c_str());
  std::string task = treeTask("MINING.CODED");
  const std::string varchar = "name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"";
  const std::string integer = "name=\"CLASS\" alias=\"class\" sqlType=\"INTEGER\"";
  // Changes just the SQL type of the column; the task's mining field for class stays categorical.
  // The same two texts serve for the test data below, because both documents take their columns
  // from kBuyColumns.
  task.replace(task.find(varchar), varchar.size(), integer);
  ASSERT_EQ(buildFromLob(text(task), kNull, "tree1"), SQL_SUCCESS) << last.state << " " << last.text;
  std::string data = testData("MINING.CODED");
  data.replace(data.find(varchar), varchar.size(), integer);
  ASSERT_EQ(call("DM_TESTCLASMODELD", withTarget(withTarget({text(data)}, treeRow()), target("t", "MINING.TESTS",
                                                                                              "RESULT"))),
            SQL_SUCCESS)
      << last.state << " " << last.text;
  // The tree is tested on its own training rows, 30 of each class, so a clean split puts all
  // counts on the diagonal.
  EXPECT_EQ(confusionOf("t"), (std::vector<std::vector<long>>{{30, 0}, {0, 30}}));
}

TEST_F(ClasProcedureTest, ATestOfAMissingModelOrOfDataWithoutColumnsFails) {
  // The model to test is not there: 1800 with its row, and no result.
  EXPECT_EQ(call("DM_TESTCLASMODELD", {text(testData("MINING.BUY")), text("MINING.TREES"), text("MODEL"), text("ID"),
                                       text("nosuch"), text("MINING.TESTS"), text("RESULT"), text("ID"),
                                       text("lost")}),
            SQL_ERROR);
  EXPECT_NE(last.text.find("1800"), std::string::npos) << last.text;
  // Mining data without a column: 1076 before any task is made.
  EXPECT_EQ(call("DM_TESTCLASMODELD", {text("<DataMining><MiningData tableName=\"MINING.BUY\"/></DataMining>"),
                                       text("MINING.TREES"), text("MODEL"), text("ID"), text("buyers"),
                                       text("MINING.TESTS"), text("RESULT"), text("ID"), text("lost")}),
            SQL_ERROR);
  // MINING.TREES has no row buyers either. Getting 1076 and not 1800 shows that the columns are
  // checked before the model is looked up.
  EXPECT_EQ(last.text, callMessage(fullMessage(1076)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TESTS"), 0);
}

// Positions count the parameters of the CALL from 1. In the second case, for instance, the call id
// is 2, the model table 3 and the row's id 6. A null call id is traced like the others but does
// not stop the call.
TEST_F(ClasProcedureTest, NullParametersAreTracedAndOnlyTheCallIdMayBeNull) {
  struct Case {
    const char* procedure;
    std::vector<CallArg> args;
    std::vector<int> nulls;               // positions traced as null
    std::vector<const char*> traced;      // argument lines that must be in the trace
    bool runs;                            // the call goes on (only the call id is null)
  };
  const std::vector<CallArg> taskRow{text("MINING.CLASTASKS"), text("TASK"), text("ID"), text("t1")};
  const std::vector<Case> cases{
      {"DM_BUILDCLASMODEL", withTarget({text(treeTask()), kNull}, target("a")), {2}, {"CallId      : NULL"}, true},
      {"DM_BUILDCLASMODEL",
       {text(treeTask()), kNull, kNull, text("MODEL"), text("ID"), kNull},
       {2, 3, 6},
       {"TableName   : NULL", "Col.Name    : MODEL", "Id          : NULL", "Task->Length: "},
       false},
      {"DM_BUILDCLASMODELTC", withTarget({taskRow[0], taskRow[1], taskRow[2], taskRow[3], kNull}, target("c")), {5},
       {"TaskId       : t1", "Id       : c"}, true},
      {"DM_BUILDCLASMODELCMD", withTarget({taskRow[0], kNull, taskRow[2], taskRow[3]}, target("d")), {2},
       {"TaskColName  : NULL", "TableName: MINING.TREES"}, false},
      {"DM_TESTCLASMODELD",
       {kNull, text("MINING.TREES"), text("MODEL"), text("ID"), kNull, text("MINING.TESTS"), text("RESULT"),
        text("ID"), text("e")},
       {1, 5},
       {"MinDat->data  : NULL", "InputId       : NULL", "TableName     : MINING.TESTS"},
       false},
      {"DM_TESTCLASMODELCMDD",
       {text("MINING.DATADOCS"), text("DATA"), text("ID"), text("buytest"), text("MINING.TREES"), text("MODEL"),
        kNull, text("tree1"), text("MINING.TESTS"), text("RESULT"), text("ID"), text("f")},
       {7},
       {"InputIdColName: NULL", "TaskTable    : MINING.DATADOCS"},
       false},
  };
  for (const Case& c : cases) {
    // traceOf hands back the trace text, so the call's return code leaves the lambda through this
    // variable. It starts as SQL_ERROR, so a call that never ran cannot pass for a success.
    SQLRETURN rc = SQL_ERROR;
    const std::string trace = traceOf("4", [&] { rc = call(c.procedure, c.args); });
    // The line break after the number belongs to the search: without it, a search for parameter 1
    // would also match 10, 11 or 12.
    for (int position : c.nulls)
      EXPECT_NE(trace.find("Null value found at parameter " + std::to_string(position) + "\n"), std::string::npos)
          << c.procedure << " " << position << "\n" << trace;
    for (const char* line : c.traced)
      EXPECT_NE(trace.find(line), std::string::npos) << c.procedure << ": " << line << "\n" << trace;
    if (c.runs) {
      EXPECT_EQ(rc, SQL_SUCCESS) << c.procedure << ": " << last.text;
      EXPECT_NE(trace.find("The new task object was created successfully."), std::string::npos) << c.procedure;
    } else {
      // Refused once, before any task is made.
      EXPECT_EQ(rc, SQL_ERROR) << c.procedure;
      EXPECT_EQ(last.state, "38M01") << c.procedure;
      EXPECT_EQ(last.text, callMessage(fullMessage(5400))) << c.procedure;
      // Neither a task object nor the reading of a large object may appear in the trace, which
      // shows that the nulls are refused before that work begins.
      EXPECT_EQ(trace.find("task object"), std::string::npos) << c.procedure << "\n" << trace;
      EXPECT_EQ(trace.find("readLOBIntoBuffer"), std::string::npos) << c.procedure << "\n" << trace;
    }
  }
  // Just the two cases with a null call id alone reach the table; b is no case here, and the
  // refused ones leave no row.
  EXPECT_EQ(rows("SELECT ID FROM MINING.TREES ORDER BY ID"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TESTS"), 0);
}

TEST_F(ClasProcedureTest, TestProceduresSayTheyLeaveOnlyAtTheHighestTraceLevel) {
  // All arguments that locate the task are null, so each call is refused early and no tree or test
  // result is needed. The return codes are ignored because the trace alone is examined.
  const auto calls = [&] {
    call("DM_BUILDCLASMODELCMD", withTarget({kNull, kNull, kNull, kNull}, target("x")));
    call("DM_TESTCLASMODELCMDT", withTarget({kNull, kNull, kNull, kNull}, target("x")));
    call("DM_TESTCLASMODELTC", withTarget({kNull, kNull, kNull, kNull, kNull}, target("x")));
  };
  const std::string basic = traceOf("2", calls);
  EXPECT_NE(basic.find("Leaving vek_spbuildClasModelT\n"), std::string::npos) << basic;
  // The shortened name covers both test procedures at once, whichever name they leave under.
  EXPECT_EQ(basic.find("Leaving vek_sptest"), std::string::npos) << basic;
  EXPECT_EQ(basic.find("Null value found"), std::string::npos) << basic;
  const std::string all = traceOf("4", calls);
  // The texts must match the trace letter by letter, including the spelling Precedure. The form
  // without a call id announces itself as vek_sptestClasModelCmdT but leaves as
  // vek_sptestClasModelT, so entry and exit lines do not pair up by name.
  for (const char* line : {"Stored Precedure: vek_spbuildClasModelT(locator without callid)\n",
                           "Leaving vek_spbuildClasModelT\n",
                           "Stored Precedure: vek_sptestClasModelCmdT(locator without callid)\n",
                           "Leaving vek_sptestClasModelT\n", "Leaving vek_sptestClasModelTC\n"})
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
}

TEST_F(ClasProcedureTest, TestTaskAndDataRowFailuresReachTheCaller) {
  // A real tree1 is stored first, so that the cases which name it fail for their own reason and
  // not for want of a model.
  buildTree();
  // Creates the table directly because addTestTables would create the same one; the two cannot be
  // used together in a test.
  run("CREATE TABLE MINING.DATADOCS (ID VARCHAR(40) NOT NULL, DATA VEKMX.DM_MININGDATA)");
  run("INSERT INTO MINING.DATADOCS VALUES ('empty', '<DataMining><MiningData tableName=\"MINING.BUY\"/></DataMining>')");
  std::string noLocator = testTask();
  // Cuts from the start of the locator up to the start of the task control, which follows it
  // directly in the document, and so leaves the rest well formed.
  noLocator.erase(noLocator.find("<ModelLocator"), noLocator.find("<TaskControl") - noLocator.find("<ModelLocator"));
  // Without test data the task has no specification to run with: refused as a task that does not parse.
  std::string noData = testTask();
  noData.erase(noData.find("<MiningData"), noData.find("<ModelLocator") - noData.find("<MiningData"));
  std::string otherRow = testTask();
  // 10 is the length of the text id="tree1", quotes included. MINING.TREES holds no row tree9, so
  // the locator is valid but leads nowhere.
  otherRow.replace(otherRow.find("id=\"tree1\""), 10, "id=\"tree9\"");
  const std::vector<CallArg> tree = treeRow();
  const std::vector<CallArg> results = target("lost", "MINING.TESTS", "RESULT");
  struct Case {
    const char* what;
    const char* procedure;
    std::vector<CallArg> args;
    std::string message;
  };
  // The last case looks for its task row in MINING.DATADOCS, since this test makes no table of
  // test tasks. The absent id alone decides the outcome, and the message names the id, table and
  // column that were asked for.
  const std::vector<Case> cases{
      {"a test task without model locator", "DM_TESTCLASMODEL", withTarget({text(noLocator), kNull}, results),
       fullMessage(1263)},
      {"a test task without test data", "DM_TESTCLASMODEL", withTarget({text(noData), kNull}, results),
       fullMessage(1259)},
      {"a locator of a missing row", "DM_TESTCLASMODEL", withTarget({text(otherRow), kNull}, results),
       fullMessage(1800, "MINING.TREES", "MODEL", "ID", "tree9")},
      {"a missing data row", "DM_TESTCLASMODELCMDD",
       withTarget(withTarget({text("MINING.DATADOCS"), text("DATA"), text("ID"), text("nosuch")}, tree), results),
       fullMessage(2355, "nosuch", "MINING.DATADOCS", "DATA")},
      {"a data row without columns", "DM_TESTCLASMODELCMDD",
       withTarget(withTarget({text("MINING.DATADOCS"), text("DATA"), text("ID"), text("empty")}, tree), results),
       fullMessage(1076)},
      {"a missing task row", "DM_TESTCLASMODELCMDT",
       withTarget({text("MINING.DATADOCS"), text("DATA"), text("ID"), text("nosuch")}, results),
       fullMessage(2355, "nosuch", "MINING.DATADOCS", "DATA")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.procedure, c.args), SQL_ERROR) << c.what;
    EXPECT_EQ(last.state, "38M01") << c.what;
    EXPECT_EQ(last.text, callMessage(c.message)) << c.what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TESTS"), 0);
}

} // namespace
} // namespace engine_test
