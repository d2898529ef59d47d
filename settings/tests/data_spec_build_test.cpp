// Logical data specifications built by the settings methods alone, handed to the build procedures: a
// classification task whose specification names a name mapping for a field, and a rule task whose
// item field has a taxonomy. Both build, and the name mapping and the taxonomy are read from their
// tables, whose table and column names need quoting (blanks, quotes, a semicolon, lower case).
#include "settings/tests/settings_fixture.h"

namespace settings_test {
namespace {

class DataSpecBuildTest : public SettingsTest {
protected:
  //! Builds the task in the first column of query with procedure into MODELS under id; "" when it
  //! built, else the SQLSTATE and the text.
  std::string build(const std::string &taskQuery, const char *procedure, const std::string &id) {
    Outcome task = query(taskQuery);
    if (!task.state.empty() || task.value.empty() || task.value == "-")
      return "task: " + task.state + " " + task.text;
    return callWithTask(std::string("CALL VEKMX.") + procedure + "(?, NULL, 'MINING.MODELS', 'MODEL', 'ID', " +
                            literal(id) + ")",
                        task.value);
  }
};

TEST_F(DataSpecBuildTest, AClassificationTaskWithANameMappingBuildsAModel) {
  run("CREATE TABLE MINING.BUY (AGE DOUBLE, COLOUR VARCHAR(20), CLASS VARCHAR(10))");
  std::string values;
  for (int i = 0; i < 60; ++i)
    values += std::string(i ? ", " : "") + "(" + std::to_string(20 + i) + ", '" + (i % 2 ? "red" : "blue") + "', '" +
              (i < 30 ? "no" : "yes") + "')";
  run(("INSERT INTO MINING.BUY VALUES " + values).c_str());
  run("CREATE TABLE MINING.\"colour \"\"names\"\"\" (\"code's\" VARCHAR(20), \"La bel\" VARCHAR(40))");
  run("INSERT INTO MINING.\"colour \"\"names\"\"\" VALUES ('red', 'Red colour'), ('blue', 'Blue colour')");
  run("CREATE TABLE MINING.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");

  const std::string data =
      "VEKMX.DM_MiningData()..DM_defMiningData('MINING.BUY')..DM_setColumns('<Column name=\"AGE\" "
      "sqlType=\"DOUBLE\"/><Column name=\"COLOUR\" sqlType=\"VARCHAR\"/><Column name=\"CLASS\" sqlType=\"VARCHAR\"/>')";
  const std::string spec =
      "VEKMX.DM_LogicalDataSpec()..DM_addDataSpecFld('AGE')..DM_setFieldType('AGE', 1)"
      "..DM_addDataSpecFld('COLOUR')..DM_addDataSpecFld('CLASS')"
      "..DM_addNmp('COLOURS', 'MINING.colour \"names\"', 'code''s', 'La bel')..DM_setFldNmp('COLOUR', 'COLOURS')";
  // The settings: the target and the tree, with the data specification taken in.
  run("CREATE TABLE W (SPEC VEKMX.DM_LOGICALDATASPEC, CSET VEKMX.DM_CLASSETTINGS, CTASK VEKMX.DM_CLASBLDTASK)");
  run(("INSERT INTO W (SPEC, CSET) VALUES (" + spec +
       ", '<DataMining><MiningSettings><FieldUsageEntry field=\"CLASS\" usageType=\"target\"/><ClasSettings>"
       "<TreeClasSettings/></ClasSettings></MiningSettings></DataMining>')")
          .c_str());
  run("UPDATE W SET CSET = CSET..DM_useDataSpec(SPEC)");
  run(("UPDATE W SET CTASK = VEKMX.DM_ClasBldTask()..DM_defClasTask(" + data +
       ", CAST(NULL AS VEKMX.DM_MININGDATA), CSET)")
          .c_str());
  ASSERT_EQ(build("SELECT CTASK..XMLDATA FROM W", "DM_BUILDCLASMODEL", "tree1"), "");
  EXPECT_EQ(query("SELECT COUNT(*) FROM MINING.MODELS WHERE ID = 'tree1' AND MODEL IS NOT NULL").value, "1");
  // The build reads the name mapping's table: without it the same task fails.
  run("DROP TABLE MINING.\"colour \"\"names\"\"\"");
  EXPECT_EQ(build("SELECT CTASK..XMLDATA FROM W", "DM_BUILDCLASMODEL", "tree2").rfind("38M01 [ORX] E 2601: ", 0), 0u);
}

TEST_F(DataSpecBuildTest, ARuleTaskWithATaxonomyBuildsAModel) {
  run("CREATE TABLE MINING.BASKETS (TID CHAR(4), ITEM VARCHAR(10))");
  run("INSERT INTO MINING.BASKETS VALUES ('1', 'bread'), ('1', 'jam'), ('1', 'milk'), ('2', 'bread'), "
      "('2', 'jam'), ('3', 'bread'), ('3', 'milk'), ('4', 'jam'), ('4', 'milk'), ('5', 'bread'), ('5', 'jam')");
  run("CREATE TABLE MINING.\"good's; list\" (\"child\" VARCHAR(10), \"Parent \"\"p\"\"\" VARCHAR(10))");
  run("INSERT INTO MINING.\"good's; list\" VALUES ('bread', 'food'), ('jam', 'food'), ('milk', 'drink')");
  run("CREATE TABLE MINING.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");

  const std::string data =
      "VEKMX.DM_MiningData()..DM_defMiningData('MINING.BASKETS')..DM_setColumns('<Column name=\"TID\" "
      "sqlType=\"CHAR\"/><Column name=\"ITEM\" sqlType=\"VARCHAR\"/>')";
  const std::string spec =
      "VEKMX.DM_LogicalDataSpec()..DM_addDataSpecFld('TID')..DM_addDataSpecFld('ITEM')"
      "..DM_addTax('GOODS', 'MINING.good''s; list', 'child', 'Parent \"p\"', CAST(NULL AS VARCHAR(128)), 0)"
      "..DM_setFldTax('ITEM', 'GOODS')";
  // The settings: transactions by TID, ITEM the item, with the data specification taken in.
  run("CREATE TABLE W (SPEC VEKMX.DM_LOGICALDATASPEC, RSET VEKMX.DM_RULESETTINGS, RTASK VEKMX.DM_RULEBLDTASK)");
  run(("INSERT INTO W (SPEC, RSET) VALUES (" + spec +
       ", '<DataMining><MiningSettings><FieldUsageEntry field=\"TID\" usageType=\"group\"/>"
       "<FieldUsageEntry field=\"ITEM\" usageType=\"item\"/><RuleSettings minSupport=\"40\" minConfidence=\"60\"/>"
       "</MiningSettings></DataMining>')")
          .c_str());
  run("UPDATE W SET RSET = RSET..DM_useDataSpec(SPEC)");
  run(("UPDATE W SET RTASK = VEKMX.DM_RuleBldTask()..DM_defRuleTask(" + data + ", RSET)").c_str());
  ASSERT_EQ(build("SELECT RTASK..XMLDATA FROM W", "DM_BUILDRULEMODEL", "rules1"), "");
  EXPECT_EQ(query("SELECT COUNT(*) FROM MINING.MODELS WHERE ID = 'rules1' AND MODEL IS NOT NULL").value, "1");
  // The build reads the taxonomy's table: without it the same task fails.
  run("DROP TABLE MINING.\"good's; list\"");
  EXPECT_EQ(build("SELECT RTASK..XMLDATA FROM W", "DM_BUILDRULEMODEL", "rules2").rfind("38M01 [ORX] E 2677: ", 0), 0u);
}

} // namespace
} // namespace settings_test
