// The task methods through SQL: error and progress tables of build and test tasks, the definitions of
// the build tasks and of the test task and their readers, and a clustering task built by settings
// methods alone that the clustering build procedure turns into a model.
#include "settings/tests/settings_fixture.h"

namespace settings_test {
namespace {

// Mining data over MINING.CUSTOMERS (categorical A and B, numeric X), and settings that use the
// logical data specification generated from its columns.
const std::string kData =
    "VEKMX.DM_MiningData()..DM_defMiningData('MINING.CUSTOMERS')..DM_setColumns('<Column name=\"A\" "
    "sqlType=\"VARCHAR\"/><Column name=\"B\" sqlType=\"VARCHAR\"/><Column name=\"X\" sqlType=\"DOUBLE\"/>')";
const std::string kSettings = "VEKMX.DM_ClusSettings()..DM_useDataSpec(" + kData + "..DM_genDataSpec())";
const std::string kTrainData = "<MiningData name=\"trainData\" tableName=\"MINING.CUSTOMERS\">"
                               "<Column alias=\"A\" name=\"A\" sqlType=\"VARCHAR\"></Column>"
                               "<Column alias=\"B\" name=\"B\" sqlType=\"VARCHAR\"></Column>"
                               "<Column alias=\"X\" name=\"X\" sqlType=\"DOUBLE\"></Column></MiningData>";
const std::string kTaskSpec = "<LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"></MiningField>"
                          "<MiningField name=\"B\" type=\"categorical\"></MiningField>"
                          "<MiningField name=\"X\" type=\"numerical\"></MiningField></LogicalDataSpec>";
const std::string kClusTask = "<DataMining><MiningTask trainData=\"trainData\">" + kTrainData + "<MiningSettings>" +
                              kTaskSpec + "<ClusSettings></ClusSettings></MiningSettings></MiningTask></DataMining>";

class TaskTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    if (HasFatalFailure())
      return;
    // Rows: 1 null, 2 unreadable, 3 a task defined by the methods, 4 a task with an error table and
    // without settings (a test task: without model locator), 5 a task whose training data are missing.
    run("CREATE TABLE CT (ID INTEGER, CTASK VEKMX.DM_CLUSBLDTASK)");
    run("INSERT INTO CT VALUES (1, NULL), (2, 'not <xml'), "
        "(4, '<DataMining><MiningTask><TaskControl errorTable=\"E\"/></MiningTask></DataMining>'), "
        "(5, '<DataMining><MiningTask trainData=\"gone\"/></DataMining>')");
    run(("INSERT INTO CT VALUES (3, VEKMX.DM_ClusBldTask()..DM_defClusTask(" + kData + ", " + kSettings + "))").c_str());
    run("CREATE TABLE TT (ID INTEGER, TTASK VEKMX.DM_CLASTESTTASK)");
    run("INSERT INTO TT VALUES (1, NULL), (2, 'not <xml'), (4, '<DataMining><ClasTestTask><MiningData tableName=\"T\">"
        "<Column name=\"A\"/></MiningData><TaskControl errorTable=\"E\"/></ClasTestTask></DataMining>')");
    run(("INSERT INTO TT VALUES (3, VEKMX.DM_ClasTestTask()..DM_defClasTestTask(" + kData +
         ", 'M.MODELS', 'MODEL', 'ID', 'k1'))")
            .c_str());
  }
};

TEST_F(TaskTest, ErrorAndProgressTablesAreSetReadAndRemoved) {
  const std::string n127(127, 't'), n128(128, 'u');
  const std::vector<Case> cases{
      {3, "$..DM_setErrorTable('U.ERR')..DM_getErrorTable()", "U.ERR", "", ""},
      {3, "$..DM_setProgressTable('U.PROG')..DM_getProgressTable()", "U.PROG", "", ""},
      {3, "$..DM_setErrorTable('U.ERR')..DM_setProgressTable('U.PROG')..DM_getErrorTable()", "U.ERR", "", ""},
      // Quotes and markup come back as they were given.
      {3, "$..DM_setErrorTable('\"a\"<b>&''')..DM_getErrorTable()", "\"a\"<b>&'", "", ""},
      {3, "$..DM_setErrorTable('')..DM_getErrorTable()", "", "", ""},
      // A null name removes the table.
      {4, "$..DM_getErrorTable()", "E", "", ""},
      {4, "$..DM_setErrorTable(CAST(NULL AS VARCHAR(10)))..DM_getErrorTable()", "-", "", ""},
      {3, "$..DM_setProgressTable('P')..DM_setProgressTable(CAST(NULL AS VARCHAR(10)))..DM_getProgressTable()", "-",
       "", ""},
      // Names up to 127 bytes are returned.
      {3, "$..DM_setErrorTable(" + literal(n127) + ")..DM_getErrorTable()", n127, "", ""},
      {3, "$..DM_setErrorTable(" + literal(n128) + ")..DM_getErrorTable()", "", "38M01",
       reported(5003, "128", "128")},
      {2, "$..DM_setErrorTable('E')", "", "38M01", reported(1180)},
      {2, "$..DM_getProgressTable()", "", "38M01", reported(1180)},
  };
  check(cases, "CT", "CTASK");
  check(cases, "TT", "TTASK");
  // A null subject is the empty default document of its class: a build task without task control, a
  // test task without test data.
  check({{1, "$..DM_setErrorTable('U.ERR')..DM_getErrorTable()", "U.ERR", "", ""},
         {1, "$..DM_getErrorTable()", "", "38M01", reported(1250, "getErrorTable")},
         {1, "$..DM_getProgressTable()", "", "38M01", reported(1250, "getProgressTable")}},
        "CT", "CTASK");
  check({{1, "$..DM_setErrorTable('U.ERR')..DM_getErrorTable()", "U.ERR", "", ""},
         {1, "$..DM_getErrorTable()", "", "38M01", reported(1250, "getErrorTable")}},
        "TT", "TTASK");
}

TEST_F(TaskTest, ABuildTaskIsDefinedFromDataAndSettingsAndReadBack) {
  const std::string minData = "VEKMX.DM_ClusSettings()..DM_setMinData(50)..DM_useDataSpec(" + kData +
                              "..DM_genDataSpec())";
  check({
            // The same task whatever the subject.
            {1, "$..DM_defClusTask(" + kData + ", " + kSettings + ")", kClusTask, "", ""},
            {2, "$..DM_defClusTask(" + kData + ", " + kSettings + ")", kClusTask, "", ""},
            {3, "$..DM_defClusTask(" + kData + ", " + kSettings + ")", kClusTask, "", ""},
            {3, "$..DM_defClusTask(CAST(NULL AS VEKMX.DM_MININGDATA), " + kSettings + ")", "", "38M01",
             reported(1261)},
            {3, "$..DM_defClusTask(" + kData + ", CAST(NULL AS VEKMX.DM_CLUSSETTINGS))", "", "38M01",
             reported(1264)},
            // A warning comes with the task.
            {3, "LENGTH($..DM_defClusTask(" + kData + ", " + minData + ")..XMLDATA) > 0", "1", "01HM0",
             reported(1251).replace(0, 1, "W")},
            {3, "$..DM_getTrainData()", kTrainData, "", ""},
            {3, "$..DM_getClusSettings()", "<MiningSettings>" + kTaskSpec + "<ClusSettings></ClusSettings></MiningSettings>",
             "", ""},
            {3, "$..DM_getClusSettings()..DM_getDataSpec()", kTaskSpec, "", ""},
            // A task without settings or without the data it names reads as null.
            {4, "$..DM_getClusSettings()", "-", "", ""},
            {1, "$..DM_getClusSettings()", "-", "", ""},
            {5, "$..DM_getTrainData()", "-", "", ""},
            {4, "$..DM_getTrainData()", "", "38M01", reported(1261)},
            {2, "$..DM_getTrainData()", "", "38M01", reported(1180)},
        },
        "CT", "CTASK");
}

TEST_F(TaskTest, ClassificationAndRuleTasksAreDefinedFromTheirSettingsAndReadBack) {
  // Settings with the usage types the tasks need: a target, or an item and a group.
  const std::string usage = "<MiningSettings>" + kTaskSpec;
  run("CREATE TABLE ST (ID INTEGER, CLAS VEKMX.DM_CLASSETTINGS, RULE VEKMX.DM_RULESETTINGS)");
  run(("INSERT INTO ST VALUES (1, '<DataMining>" + usage +
       "<FieldUsageEntry field=\"A\" usageType=\"target\"/><ClasSettings/></MiningSettings></DataMining>', "
       "'<DataMining>" + usage + "<FieldUsageEntry field=\"A\" usageType=\"group\"/>"
       "<FieldUsageEntry field=\"B\" usageType=\"item\"/><RuleSettings/></MiningSettings></DataMining>')")
          .c_str());
  run(("INSERT INTO ST VALUES (2, VEKMX.DM_ClasSettings()..DM_useDataSpec(" + kData +
       "..DM_genDataSpec()), VEKMX.DM_RuleSettings()..DM_useDataSpec(" + kData + "..DM_genDataSpec()))")
          .c_str());
  const std::string clas = "VEKMX.DM_ClasBldTask()..DM_defClasTask(" + kData + ", CAST(NULL AS VEKMX.DM_MININGDATA), CLAS)";
  const std::string rule = "VEKMX.DM_RuleBldTask()..DM_defRuleTask(" + kData + ", RULE)";
  check({
            {1, clas + "..DM_getTrainData()", kTrainData, "", ""},
            // Without validation data the task names none, which its reader refuses.
            {1, clas + "..DM_getValidData()", "", "38M01", reported(1262)},
            {1, clas + "..DM_getClasSettings()..DM_getDataSpec()", kTaskSpec, "", ""},
            {1, "VEKMX.DM_ClasBldTask()..DM_defClasTask(" + kData + ", " + kData + ", CLAS)..DM_getValidData()",
             "<MiningData name=\"validData\"" + kTrainData.substr(28), "", ""},
            {2, clas, "", "38M01", reported(1257)},
            {1, rule + "..DM_getTrainData()", kTrainData, "", ""},
            {1, rule + "..DM_getRuleSettings()..DM_getDataSpec()", kTaskSpec, "", ""},
            {2, rule, "", "38M01", reported(1255)},
        },
        "ST", "");
}

TEST_F(TaskTest, ATestTaskNamesItsDataAndTheRowOfItsModel) {
  const std::string k127(127, 'k'), k128(128, 'l');
  const std::string define = "$..DM_defClasTestTask(" + kData + ", ";
  check({
            {3, "$..DM_getMdlTable()", "M.MODELS", "", ""},
            {3, "$..DM_getMdlColumn()", "MODEL", "", ""},
            {3, "$..DM_getMdlIdColumn()", "ID", "", ""},
            {3, "$..DM_getMdlId()", "k1", "", ""},
            {3, "$..DM_getTestData()", "<MiningData tableName=\"MINING.CUSTOMERS\">" + kTrainData.substr(58), "", ""},
            // The same task on any subject; texts with quotes and markup come back unchanged.
            {2, define + "'a\"<b>&''', 'C', 'I', 'k1')..DM_getMdlTable()", "a\"<b>&'", "", ""},
            {1, define + "'T', 'C', 'I', " + literal(k127) + ")..DM_getMdlId()", k127, "", ""},
            {1, define + "'T', 'C', 'I', " + literal(k128) + ")..DM_getMdlId()", "", "38M01",
             reported(5003, "128", "128")},
            // Any null argument refuses the definition.
            {3, "$..DM_defClasTestTask(CAST(NULL AS VEKMX.DM_MININGDATA), 'T', 'C', 'I', 'k')", "", "38M01",
             reported(1280)},
            {3, define + "CAST(NULL AS VARCHAR(10)), 'C', 'I', 'k')", "", "38M01", reported(1280)},
            {3, define + "'T', CAST(NULL AS VARCHAR(10)), 'I', 'k')", "", "38M01", reported(1280)},
            {3, define + "'T', 'C', CAST(NULL AS VARCHAR(10)), 'k')", "", "38M01", reported(1280)},
            {3, define + "'T', 'C', 'I', CAST(NULL AS VARCHAR(10)))", "", "38M01", reported(1280)},
            {3, "$..DM_defClasTestTask(VEKMX.DM_MiningData(), 'T', 'C', 'I', 'k')", "", "38M01", reported(1262)},
            // A task without a model locator gives empty texts, not null.
            {4, "$..DM_getMdlTable()", "", "", ""},
            {4, "$..DM_getMdlId()", "", "", ""},
            // The empty default task (a null subject, or the constructor's value) has neither: its parts
            // read as empty, its test data as null.
            {1, "$..DM_getMdlTable()", "", "", ""},
            {1, "$..DM_getTestData()", "-", "", ""},
            {0, "VEKMX.DM_ClasTestTask()..DM_getMdlTable()", "", "", ""},
            {0, "VEKMX.DM_ClasTestTask()..DM_getMdlId()", "", "", ""},
            {2, "$..DM_getMdlTable()", "", "38M01", reported(1180)},
        },
        "TT", "TTASK");
  // Test data that cannot be read.
  run("CREATE TABLE BAD (BMD VEKMX.DM_MININGDATA)");
  run("INSERT INTO BAD VALUES ('not <xml')");
  check({{3, "$..DM_defClasTestTask(BMD, 'T', 'C', 'I', 'k')", "", "38M01", reported(1266)}}, "TT, BAD", "TTASK");
}

TEST_F(TaskTest, AClusteringTaskBuiltBySettingsMethodsBuildsAModel) {
  createCustomers();
  run(("INSERT INTO CT VALUES (10, VEKMX.DM_ClusBldTask()..DM_defClusTask(" + kData +
       ", VEKMX.DM_ClusSettings()..DM_setExecTime(10)..DM_useDataSpec(" + kData + "..DM_genDataSpec())))")
          .c_str());
  Outcome task = query("SELECT CTASK..XMLDATA FROM CT WHERE ID = 10");
  ASSERT_EQ(task.state, "") << task.text;

  ASSERT_EQ(callWithTask("CALL VEKMX.DM_BUILDCLUSMODEL(?, NULL, 'MINING.CLUSMODELS', 'MODEL', 'ID', 'seg1')", task.value),
            "");
  EXPECT_EQ(query("SELECT COUNT(*) FROM MINING.CLUSMODELS WHERE ID = 'seg1' AND MODEL IS NOT NULL").value, "1");
}

} // namespace
} // namespace settings_test
