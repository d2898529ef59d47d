// The registration script on a real database: the mining value types it creates are those the engine's
// model writer and task reader require of model and task tables.
#include <memory>

#include "db/database_descr_cs.h"
#include "db/records/lob_handler.h"
#include "engine/tests/procedure_fixture.h"
#include "engine/tests/test_rule_task.h"

namespace engine_test {
namespace {

class ProcedureScriptTest : public ProcedureTest {};

TEST_F(ProcedureScriptTest, ModelAndTaskTablesOfTheScriptsTypes) {
  run("CREATE PROCEDURE VEKMX.BUILDRULES(IN TASK CLOB(1M), IN MTABLE VARCHAR(128), IN MCOL VARCHAR(128), "
      "IN IDCOL VARCHAR(128), IN ID VARCHAR(128)) LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO "
      "MODIFIES SQL DATA FENCED THREADSAFE EXTERNAL NAME 'vekenginetestprocs!vekenginetest_buildrules'");
  run("CREATE TABLE MINING.RULES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  run("CREATE TABLE MINING.TREES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
  const char* task = "<DataMining><MiningTask name=\"build\"/></DataMining>";
  run(("CALL VEKMX.BUILDRULES('" + std::string(task) + "', 'MINING.RULES', 'MODEL', 'ID', 'r1')").c_str());
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.RULES WHERE ID = 'r1' AND MODEL IS NOT NULL"), 1);
  // A rule model does not go into a column of another model type.
  EXPECT_EQ(exec(("CALL VEKMX.BUILDRULES('" + std::string(task) + "', 'MINING.TREES', 'MODEL', 'ID', 't1')").c_str()),
            SQL_ERROR);
  EXPECT_NE(last.text.find(" 2360: "), std::string::npos) << last.text;

  // A task table: the document is read through the type's XMLDATA.
  run("CREATE TABLE MINING.TASKS (ID VARCHAR(40) NOT NULL, TASK VEKMX.DM_RULEBLDTASK)");
  run(("INSERT INTO MINING.TASKS VALUES ('t1', '" + std::string(task) + "')").c_str());
  short rc = 0;
  VEKORXDatabaseDescrCS descr(rc, 0, VEKString("TESTDB"));
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(descr.DbConnect(), 1);
  VEKDBLobHandler handler(&descr);
  VEKDMemData data;
  ASSERT_EQ(handler.readLOBIntoBuffer("MINING.TASKS", "TASK", "ID", "t1", &data, 1), 0);
  EXPECT_EQ(std::string(data.data, static_cast<size_t>(data.length)), task);
  delete[] data.data;
  descr.DbTerminate();
}

} // namespace
} // namespace engine_test
