// Fixture of the classification procedure tests: a buyer table whose class the age decides, test rows
// of known class, the tables of trees, test results and tasks, the tree and test task documents over
// them, and the confusion counts of a stored test result.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/build_procedure_fixture.h"

namespace engine_test {

//! The columns of the buyer tables as a mining-data description, and the fields they give.
const char kBuyColumns[] = "<Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
                           "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>"
                           "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/>";

//! A tree task over table (AGE, COLOUR, CLASS) predicting the class; progress goes to U.PROGTAB.
inline std::string treeTask(const std::string& table = "MINING.BUY",
                     const std::string& usage = "<FieldUsageEntry field=\"class\" usageType=\"target\"/>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"build\" trainData=\"train\">"
         "<MiningData name=\"train\" tableName=\"" + table + "\">" + kBuyColumns + "</MiningData>"
         "<MiningSettings><LogicalDataSpec><MiningField name=\"age\" type=\"numerical\"/>"
         "<MiningField name=\"colour\" type=\"categorical\"/><MiningField name=\"class\" type=\"categorical\"/>"
         "</LogicalDataSpec>" + usage + "<ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings>"
         "<TaskControl progressTable=\"U.PROGTAB\"/></MiningTask></DataMining>";
}

//! The test data as a mining-data document.
inline std::string testData(const std::string& table = "MINING.BUYTEST") {
  return "<DataMining type=\"DM_MiningData\"><MiningData tableName=\"" + table + "\">" + kBuyColumns +
         "</MiningData></DataMining>";
}

//! A test task over the test data that names the stored tree tree1 as the model to test.
inline std::string testTask() {
  return "<DataMining type=\"DM_TestTask\"><ClasTestTask name=\"test\"><MiningData tableName=\"MINING.BUYTEST\">" +
         std::string(kBuyColumns) +
         "</MiningData><ModelLocator tableName=\"MINING.TREES\" modelCol=\"MODEL\" idCol=\"ID\" id=\"tree1\"/>"
         "<TaskControl progressTable=\"U.PROGTAB\"/></ClasTestTask></DataMining>";
}

//! A test row: its age and its actual class (the tree of the buyers says "no" below 50, "yes" above).
struct TestRow {
  int age;
  const char* cls;
};
const TestRow kTestRows[] = {{22, "no"},  {27, "no"},  {33, "no"},  {41, "no"},  {46, "no"},  {57, "no"},
                             {72, "no"},  {38, "yes"}, {55, "yes"}, {61, "yes"}, {68, "yes"}, {77, "yes"}};

class ClasProcedureTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    // Buyers of 20 to 79 years: below 50 they say no, from 50 on yes; the colour tells nothing.
    run("CREATE TABLE MINING.BUY (AGE DOUBLE, COLOUR VARCHAR(20), CLASS VARCHAR(10))");
    std::string values;
    for (int i = 0; i < 60; ++i)
      values += std::string(i ? ", " : "") + "(" + std::to_string(20 + i) + ", '" + (i % 2 ? "red" : "blue") +
                "', '" + (i < 30 ? "no" : "yes") + "')";
    run(("INSERT INTO MINING.BUY VALUES " + values).c_str());
    run("CREATE TABLE MINING.BUYTEST (AGE DOUBLE, COLOUR VARCHAR(20), CLASS VARCHAR(10))");
    values.clear();
    for (const TestRow& r : kTestRows)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(r.age) + ", 'red', '" + r.cls + "')";
    run(("INSERT INTO MINING.BUYTEST VALUES " + values).c_str());
    run("CREATE TABLE MINING.TREES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    run("CREATE TABLE MINING.TESTS (ID VARCHAR(40) NOT NULL, RESULT VEKMX.DM_CLASTESTRESULT)");
    run("CREATE TABLE MINING.CLASTASKS (ID VARCHAR(40) NOT NULL, TASK VEKMX.DM_CLASBLDTASK)");
    run(("INSERT INTO MINING.CLASTASKS VALUES ('t1', '" + treeTask() + "')").c_str());
  }

  std::vector<CallArg> target(const std::string& id, const std::string& table = "MINING.TREES",
                              const std::string& column = "MODEL") {
    return {text(table), text(column), text("ID"), text(id)};
  }
  //! The arguments of a procedure: first, then the target row's.
  std::vector<CallArg> withTarget(std::vector<CallArg> first, const std::vector<CallArg>& row) {
    first.insert(first.end(), row.begin(), row.end());
    return first;
  }
  //! The row of table whose ID is id, with its column.
  std::vector<CallArg> row(const std::string& table, const std::string& column, const std::string& id) {
    return {text(table), text(column), text("ID"), text(id)};
  }
  //! The row of the tree tree1.
  std::vector<CallArg> treeRow() { return row("MINING.TREES", "MODEL", "tree1"); }
  //! The test data's description in the row buytest of MINING.DATADOCS, the test task in the row t1
  //! of MINING.TESTTASKS.
  void addTestTables() {
    run("CREATE TABLE MINING.DATADOCS (ID VARCHAR(40) NOT NULL, DATA VEKMX.DM_MININGDATA)");
    run(("INSERT INTO MINING.DATADOCS VALUES ('buytest', '" + testData() + "')").c_str());
    run("CREATE TABLE MINING.TESTTASKS (ID VARCHAR(40) NOT NULL, TASK VEKMX.DM_CLASTESTTASK)");
    run(("INSERT INTO MINING.TESTTASKS VALUES ('t1', '" + testTask() + "')").c_str());
  }
  SQLRETURN buildFromLob(const CallArg& task, const CallArg& callId, const std::string& id, SQLHDBC c = nullptr) {
    return call("DM_BUILDCLASMODEL", withTarget({task, callId}, target(id)), c);
  }
  //! Builds the tree tree1 from the buyers.
  void buildTree() {
    ASSERT_EQ(buildFromLob(text(treeTask()), kNull, "tree1"), SQL_SUCCESS) << last.state << " " << last.text;
  }

  //! The confusion counts of the test result in row id of MINING.TESTS, row by row.
  std::vector<std::vector<long>> confusionOf(const std::string& id) {
    const std::string file = dir + "/" + id + ".pmml";
    const std::string command = std::string(VEKMODEL_PATH) + " pmml 'row:TESTDB/MINING.TESTS/RESULT/ID/" + id +
                                "' '" + file + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file);
    std::stringstream pmml;
    pmml << in.rdbuf();
    const std::string result = pmml.str();
    std::vector<std::vector<long>> cells;
    const size_t matrix = result.find("<X-ConfusionMatrix>");
    EXPECT_NE(matrix, std::string::npos) << result;
    const size_t end = result.find("</X-ConfusionMatrix>", matrix);
    for (size_t at = result.find("<Array", matrix); matrix != std::string::npos && at < end;
         at = result.find("<Array", at + 1)) {
      const size_t open = result.find('>', at) + 1;
      std::istringstream row(result.substr(open, result.find("</Array>", open) - open));
      cells.emplace_back();
      for (long v; row >> v;)
        cells.back().push_back(v);
    }
    return cells;
  }
};

} // namespace engine_test
