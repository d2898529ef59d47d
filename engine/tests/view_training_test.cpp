// Training data prepared in views through CALL on real database files: each build kind (tree,
// clustering, rules) trains from a view of computed columns and from a view over a casting view, and
// gives the model the same values give from a table; a tree over a TIMESTAMP column gives the same model
// whichever spellings the column's rows were inserted in; a row of a view that fails late in the read
// fails the build with the database's SQLSTATE.
#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/build_tasks.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace engine_test {
namespace {

class ViewTrainingTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.MODELS (ID VARCHAR(40) NOT NULL, CLAS VEKMX.DM_CLASMODEL, "
        "CLUS VEKMX.DM_CLUSTERINGMODEL, RULES VEKMX.DM_RULEMODEL)");
  }

  //! The PMML of the model in column of the row id of MINING.MODELS, without what names the model,
  //! its training table or the time it was made.
  std::string pmmlOf(const std::string& column, const std::string& id) {
    const std::string file = dir + "/" + id + ".pmml";
    const std::string command = std::string(VEKMODEL_PATH) + " pmml 'row:TESTDB/MINING.MODELS/" + column + "/ID/" +
                                id + "' '" + file + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file);
    std::stringstream pmml;
    pmml << in.rdbuf();
    std::remove(file.c_str());
    std::string text = pmml.str();
    EXPECT_FALSE(text.empty()) << id;
    text = std::regex_replace(text, std::regex("modelName=\"[^\"]*\""), "");
    text = std::regex_replace(text, std::regex("<Timestamp>[^<]*</Timestamp>"), "");
    text = std::regex_replace(text, std::regex("MINING\\.[A-Z0-9_]+"), "TABLE");
    return text;
  }

  //! Builds with procedure the task over each table into rows named after the tables, and expects
  //! the models of all of them to be the one of the first.
  void expectSameModels(const std::string& procedure, const std::string& column,
                        const std::function<std::string(const std::string&)>& taskOver,
                        const std::vector<std::string>& tables) {
    std::string first;
    for (const std::string& table : tables) {
      // A warning about the data (a field that hardly varies) comes with every source alike.
      const SQLRETURN rc = call(procedure, {text(taskOver(table)), kNull, text("MINING.MODELS"), text(column),
                                            text("ID"), text(table)});
      ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << table << ": " << last.state << " " << last.text;
      const std::string pmml = pmmlOf(column, table);
      if (first.empty())
        first = pmml;
      else
        EXPECT_EQ(pmml, first) << table << " gives another model than " << tables[0];
    }
  }
};

//! A tree task over table's columns (XML) and fields, predicting CLASS.
std::string treeTaskOver(const std::string& table, const std::string& columns, const std::string& fields) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"build\" trainData=\"train\">"
         "<MiningData name=\"train\" tableName=\"" + table + "\">" + columns + "</MiningData>"
         "<MiningSettings><LogicalDataSpec>" + fields + "</LogicalDataSpec>"
         "<FieldUsageEntry field=\"class\" usageType=\"target\"/><ClasSettings><TreeClasSettings/></ClasSettings>"
         "</MiningSettings><TaskControl progressTable=\"U.PROGTAB\"/></MiningTask></DataMining>";
}

const char kBuyColumns[] = "<Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
                           "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>"
                           "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/>";
const char kBuyFields[] = "<MiningField name=\"age\" type=\"numerical\"/>"
                          "<MiningField name=\"colour\" type=\"categorical\"/>"
                          "<MiningField name=\"class\" type=\"categorical\"/>";

TEST_F(ViewTrainingTest, ATreeFromViewsIsTheTreeOfTheTable) {
  // Buyers of 20 to 79 years; below 50 they say no, from 50 on yes; the colour tells little.
  run("CREATE TABLE MINING.BUY (AGE DOUBLE, COLOUR VARCHAR(20), CLASS VARCHAR(10))");
  run("CREATE TABLE MINING.RAW (H INTEGER, COL VARCHAR(20), CLS CHAR(10))");
  for (int i = 0; i < 60; ++i) {
    const std::string colour = i % 3 ? "red" : "blue";
    const std::string cls = i < 30 ? "no" : "yes";
    run(("INSERT INTO MINING.BUY VALUES (" + std::to_string(20 + i) + ", '" + colour + "', '" + cls + "')").c_str());
    run(("INSERT INTO MINING.RAW VALUES (" + std::to_string(10 + i) + ", '" + colour + "', '" + cls + "')").c_str());
  }
  run("CREATE VIEW MINING.COMPUTED AS SELECT H + 10.0E0 AS AGE, COL || '' AS COLOUR, RTRIM(CLS) AS CLASS "
      "FROM MINING.RAW");
  run("CREATE VIEW MINING.CASTING AS SELECT CAST(H + 10 AS DOUBLE) AS AGE, CAST(COL AS VARCHAR(20)) AS COLOUR, "
      "CAST(RTRIM(CLS) AS VARCHAR(10)) AS CLASS FROM MINING.RAW");
  run("CREATE VIEW MINING.OVERCAST AS SELECT AGE, COLOUR, CLASS FROM MINING.CASTING");
  expectSameModels("DM_BUILDCLASMODEL", "CLAS",
                   [](const std::string& t) { return treeTaskOver(t, kBuyColumns, kBuyFields); },
                   {"MINING.BUY", "MINING.COMPUTED", "MINING.OVERCAST"});
}

TEST_F(ViewTrainingTest, AClusteringFromViewsIsTheClusteringOfTheTable) {
  run("CREATE TABLE MINING.CUSTOMERS (A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
  run("CREATE TABLE MINING.RAW (AU VARCHAR(10), B VARCHAR(10), X2 DOUBLE)");
  for (int i = 0; i < 90; ++i) {
    const int g = i % 3;
    const double x = 100.0 * g + 0.25 * (i % 37);
    run(("INSERT INTO MINING.CUSTOMERS VALUES ('a" + std::to_string(g) + "', 'b" + std::to_string(g) + "', " +
         std::to_string(x) + ")").c_str());
    run(("INSERT INTO MINING.RAW VALUES ('A" + std::to_string(g) + "', 'b" + std::to_string(g) + "', " +
         std::to_string(2 * x) + ")").c_str());
  }
  run("CREATE VIEW MINING.COMPUTED AS SELECT LOWER(AU) AS A, COALESCE(B, 'none') AS B, X2 / 2 AS X FROM MINING.RAW");
  run("CREATE VIEW MINING.CASTING AS SELECT CAST(LOWER(AU) AS VARCHAR(10)) AS A, CAST(B AS VARCHAR(10)) AS B, "
      "CAST(X2 / 2 AS DOUBLE) AS X FROM MINING.RAW");
  run("CREATE VIEW MINING.OVERCAST AS SELECT * FROM MINING.CASTING");
  expectSameModels("DM_BUILDCLUSMODEL", "CLUS", [](const std::string& t) { return clusTask("", t); },
                   {"MINING.CUSTOMERS", "MINING.COMPUTED", "MINING.OVERCAST"});
}

TEST_F(ViewTrainingTest, RulesFromViewsAreTheRulesOfTheTable) {
  createBaskets("('1', 'bread'), ('1', 'jam'), ('1', 'milk'), ('2', 'bread'), ('2', 'jam'), ('3', 'bread'), "
                "('3', 'milk'), ('4', 'jam'), ('4', 'milk'), ('5', 'bread'), ('5', 'jam')");
  run("CREATE TABLE MINING.RAW (T INTEGER, ITEMU VARCHAR(10))");
  run("INSERT INTO MINING.RAW VALUES (1, 'BREAD'), (1, 'JAM'), (1, 'MILK'), (2, 'BREAD'), (2, 'JAM'), (3, 'BREAD'), "
      "(3, 'MILK'), (4, 'JAM'), (4, 'MILK'), (5, 'BREAD'), (5, 'JAM')");
  run("CREATE VIEW MINING.COMPUTED AS SELECT CAST(T AS CHAR(4)) AS TID, LOWER(ITEMU) AS ITEM FROM MINING.RAW");
  run("CREATE VIEW MINING.CASTING AS SELECT CAST(T AS CHAR(4)) AS TID, CAST(LOWER(ITEMU) AS VARCHAR(10)) AS ITEM "
      "FROM MINING.RAW");
  run("CREATE VIEW MINING.OVERCAST AS SELECT TID, ITEM FROM MINING.CASTING");
  const auto task = [](const std::string& t) {
    std::string text = ruleTask();
    text.replace(text.find("MINING.BASKETS"), 14, t);
    return text;
  };
  expectSameModels("DM_BUILDRULEMODEL", "RULES", task, {"MINING.BASKETS", "MINING.COMPUTED", "MINING.OVERCAST"});
}

TEST_F(ViewTrainingTest, ATreeOverTimestampsInMixedSpellingsIsTheTreeOfOneSpelling) {
  // The class is "yes" exactly at the later of two instants; the age tells nothing.
  const char* const early[] = {"2024-02-29-09.00.00.000000", "2024-02-29 09:00:00", "2024-02-29T09:00:00",
                               "2024-02-29-09.00.00"};
  const char* const late[] = {"2024-02-29-10.30.00.000000", "2024-02-29 10:30:00.000", "2024-02-29T10:30:00",
                              "2024-02-29 10.30.00"};
  run("CREATE TABLE MINING.ONESPELLING (AGE DOUBLE, STAMP TIMESTAMP, CLASS VARCHAR(10))");
  run("CREATE TABLE MINING.MIXED (AGE DOUBLE, STAMP TIMESTAMP, CLASS VARCHAR(10))");
  for (int i = 0; i < 40; ++i) {
    const bool yes = i % 2 == 1;
    const std::string age = std::to_string(20 + i % 7);
    const std::string cls = yes ? "yes" : "no";
    run(("INSERT INTO MINING.ONESPELLING VALUES (" + age + ", '" + (yes ? late[0] : early[0]) + "', '" + cls + "')")
            .c_str());
    run(("INSERT INTO MINING.MIXED VALUES (" + age + ", '" + (yes ? late[i % 4] : early[i % 4]) + "', '" + cls +
         "')").c_str());
  }
  const std::string columns = "<Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
                              "<Column name=\"STAMP\" alias=\"stamp\" sqlType=\"TIMESTAMP\"/>"
                              "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/>";
  const std::string fields = "<MiningField name=\"age\" type=\"numerical\"/>"
                             "<MiningField name=\"stamp\" type=\"categorical\"/>"
                             "<MiningField name=\"class\" type=\"categorical\"/>";
  expectSameModels("DM_BUILDCLASMODEL", "CLAS",
                   [&](const std::string& t) { return treeTaskOver(t, columns, fields); },
                   {"MINING.ONESPELLING", "MINING.MIXED"});
  EXPECT_EQ(rows("SELECT COUNT(DISTINCT STAMP) FROM MINING.MIXED"), std::vector<std::string>{"2"});
}

TEST_F(ViewTrainingTest, ARowOfAViewThatFailsLateFailsTheBuildWithTheDatabasesSqlstate) {
  // More rows than one fetch of the read brings: the failing row comes in a later fetch than the
  // first, or in the first one.
  const int n = 5000;
  run("CREATE TABLE MINING.MANY (ID INTEGER, A DECIMAL(9,2), C CHAR(4))");
  std::string values;
  for (int i = 1; i <= n; ++i) {
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(i) + ", " + std::to_string(i % 97) +
              ".25, 'c" + std::to_string(i % 3) + "')";
    if (i % 500 == 0) {
      run(("INSERT INTO MINING.MANY VALUES " + values).c_str());
      values.clear();
    }
  }
  struct Case {
    const char* spend; // the view's SPEND at the failing row ID = ?
    int row;
    const char* state;
    const char* procedure;
  };
  const Case cases[] = {
      {"A / 0", 1, "22012", "DM_BUILDCLUSMODEL"},
      {"A / 0", n, "22012", "DM_BUILDCLUSMODEL"},
      {"CAST(C AS INTEGER)", n - 1, "22018", "DM_BUILDCLUSMODEL"},
      {"A / 0", n, "22012", "DM_BUILDCLASMODEL"},
  };
  int id = 0;
  for (const Case& c : cases) {
    const std::string view = "MINING.FAILS" + std::to_string(++id);
    run(("CREATE VIEW " + view + " AS SELECT ID, CASE WHEN ID = " + std::to_string(c.row) + " THEN " + c.spend +
         " ELSE A END AS SPEND, C AS CAT FROM MINING.MANY")
            .c_str());
    const std::string columns = "<Column name=\"SPEND\" alias=\"spend\" sqlType=\"DECIMAL\"/>"
                                "<Column name=\"CAT\" alias=\"class\" sqlType=\"CHAR\"/>";
    const std::string fields = "<MiningField name=\"spend\" type=\"numerical\"/>"
                               "<MiningField name=\"class\" type=\"categorical\"/>";
    const bool tree = std::string(c.procedure) == "DM_BUILDCLASMODEL";
    std::string task = treeTaskOver(view, columns, fields);
    if (!tree) {
      const std::string usage = "<FieldUsageEntry field=\"class\" usageType=\"target\"/>"
                                "<ClasSettings><TreeClasSettings/></ClasSettings>";
      task.replace(task.find(usage), usage.size(), "<ClusSettings maxNumberOfClusters=\"3\"/>");
    }
    const std::string what = std::string(c.procedure) + " " + c.spend + " at row " + std::to_string(c.row);
    EXPECT_EQ(call(c.procedure, {text(task), kNull, text("MINING.MODELS"), text(tree ? "CLAS" : "CLUS"), text("ID"),
                                 text(view)}),
              SQL_ERROR)
        << what;
    EXPECT_EQ(last.state, "38M01") << what << ": " << last.text;
    const std::string named = "[ORX] E 2303: The database reported an error (SQLSTATE " + std::string(c.state) + ")";
    EXPECT_EQ(last.text.substr(0, named.size()), named) << what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.MODELS"), 0);
}

} // namespace
} // namespace engine_test
