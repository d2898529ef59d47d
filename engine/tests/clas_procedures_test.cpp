// The classification test procedures through CALL on real database files: tests with the test data's
// mining-data document whose input model row is missing or whose data have no column.
#include "engine/tests/build_procedure_fixture.h"

namespace engine_test {
namespace {

const char kTreeTask[] =
    "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"build\" trainData=\"train\">"
    "<MiningData name=\"train\" tableName=\"MINING.BUY\"><Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
    "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"age\" type=\"numerical\"/><MiningField name=\"colour\" type=\"categorical\"/>"
    "<MiningField name=\"class\" type=\"categorical\"/></LogicalDataSpec>"
    "<FieldUsageEntry field=\"class\" usageType=\"target\"/><ClasSettings><TreeClasSettings/></ClasSettings>"
    "</MiningSettings><TaskControl progressTable=\"U.PROGTAB\"/></MiningTask></DataMining>";

const char kTestData[] =
    "<DataMining><MiningData tableName=\"MINING.BUY\"><Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
    "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/></MiningData></DataMining>";

class ClasProcedureTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.BUY (AGE DOUBLE, COLOUR VARCHAR(20), CLASS VARCHAR(10))");
    std::string values;
    for (int i = 0; i < 60; ++i)
      values += std::string(i ? ", " : "") + "(" + std::to_string(20 + i) + ", '" + (i % 2 ? "red" : "blue") +
                "', '" + (i < 30 ? "no" : "yes") + "')";
    run(("INSERT INTO MINING.BUY VALUES " + values).c_str());
    run("CREATE TABLE MINING.TREES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    run("CREATE TABLE MINING.TESTS (ID VARCHAR(40) NOT NULL, RESULT VEKMX.DM_CLASTESTRESULT)");
  }
};

TEST_F(ClasProcedureTest, ATestOfAMissingModelOrOfDataWithoutColumnsFails) {
  // The model to test is not there: 1800 with its row, and no result.
  EXPECT_EQ(call("DM_TESTCLASMODELD", {text(kTestData), text("MINING.TREES"), text("MODEL"), text("ID"),
                                       text("nosuch"), text("MINING.TESTS"), text("RESULT"), text("ID"),
                                       text("lost")}),
            SQL_ERROR);
  EXPECT_NE(last.text.find("1800"), std::string::npos) << last.text;
  // Mining data without a column: 1076 before any task is made.
  EXPECT_EQ(call("DM_TESTCLASMODELD", {text("<DataMining><MiningData tableName=\"MINING.BUY\"/></DataMining>"),
                                       text("MINING.TREES"), text("MODEL"), text("ID"), text("buyers"),
                                       text("MINING.TESTS"), text("RESULT"), text("ID"), text("lost")}),
            SQL_ERROR);
  EXPECT_EQ(last.text, callMessage(fullMessage(1076)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.TESTS"), 0);
}

} // namespace
} // namespace engine_test
