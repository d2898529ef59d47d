// Demographic clustering applied in SELECT: models built by CALL on a table of customers in well
// separated groups, applied to the same rows by the clustering library's demographic kernel; the
// cluster attribute functions on the stored models; models of another kind and rows without values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/build_procedure_fixture.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using engine_test::CallArg;
using engine_test::text;

//! A clustering task over MINING.CUSTOMERS (categorical a and b, numeric x); settings go into its
//! ClusSettings element.
std::string clusTask(const std::string& settings = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         "  <MiningTask name=\"segment\" trainData=\"train\">\n"
         "    <MiningData name=\"train\" tableName=\"MINING.CUSTOMERS\">\n"
         "      <Column name=\"A\" alias=\"a\" sqlType=\"VARCHAR\"/>\n"
         "      <Column name=\"B\" alias=\"b\" sqlType=\"VARCHAR\"/>\n"
         "      <Column name=\"X\" alias=\"x\" sqlType=\"DOUBLE\"/>\n"
         "    </MiningData>\n"
         "    <MiningSettings>\n"
         "      <LogicalDataSpec>\n"
         "        <MiningField name=\"a\" type=\"categorical\"/>\n"
         "        <MiningField name=\"b\" type=\"categorical\"/>\n"
         "        <MiningField name=\"x\" type=\"numerical\"/>\n"
         "      </LogicalDataSpec>\n"
         "      <ClusSettings " + settings + "/>\n"
         "    </MiningSettings>\n"
         "  </MiningTask>\n"
         "</DataMining>\n";
}

// The row document of a customer, as an apply reads it.
const char kRow[] =
    "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('a', C.A), 'b', C.B), 'x', C.X)";

//! One row of an apply: the group of the customer and the values of the result string.
struct Applied {
  int group = 0;
  std::string result;
  std::map<std::string, std::string> values;  // ClusID1, Score1, ClusID2, Score2, Conf, Q1
  bool has(const char* tag) const { return values.count(tag) > 0; }
  double real(const char* tag) const { return std::stod(values.at(tag)); }
};

//! The content of every element of a result string, by tag ("Qn" entries by "Qn<id>").
std::map<std::string, std::string> elements(const std::string& s) {
  std::map<std::string, std::string> out;
  for (size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at)) {
    const size_t close = s.find('>', at);
    std::string tag = s.substr(at + 1, close - at - 1);
    const size_t end = s.find("</", close);
    std::string value = s.substr(close + 1, end - close - 1);
    if (tag.rfind("Qn ID=\"", 0) == 0)
      tag = "Qn" + tag.substr(7, tag.size() - 8);
    out[tag] = value;
    at = s.find('>', end) + 1;
  }
  return out;
}

class DemoClusScoringTest : public scoring_test::WithScoringFunctions<engine_test::BuildProcedureTest> {
protected:
  void SetUp() override {
    WithScoringFunctions::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.CUSTOMERS (G INTEGER, A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
    run("CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
  }

  //! count customers of each of groups groups, taking turns: a, b and x all tell the group.
  void insertCustomers(int count, int groups = 3) {
    std::string values;
    for (int i = 0; i < groups * count; ++i) {
      const int g = i % groups;
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(g) + ", 'a" + std::to_string(g) +
                "', 'b" + std::to_string(g) + "', " + std::to_string(100.0 * g + (i % 37)) + ")";
    }
    run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
  }

  void build(const std::string& id, const std::string& settings = "") {
    std::vector<CallArg> args{text(clusTask(settings)), engine_test::kNull, text("MINING.CLUSMODELS"), text("MODEL"),
                              text("ID"), text(id)};
    // Warnings (a field that hardly varies, a record without values) leave a model.
    const SQLRETURN rc = call("DM_BUILDCLUSMODEL", args);
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  }

  //! Rows of a query as rows() gives them; a warning of the query (the first row's document naming
  //! columns the model does not use) is allowed.
  std::vector<std::string> query(const std::string& text) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const SQLRETURN rc = SQLExecDirect(stmt, orx_test::sql(text.c_str()), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        << text << ": " << orx_test::firstDiag(nullptr, nullptr, stmt).text;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<std::string> out;
    std::vector<char> value(1 << 20);
    for (SQLRETURN r = SQLFetch(stmt); r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; r = SQLFetch(stmt)) {
      std::string row;
      for (SQLUSMALLINT i = 1; i <= columns; ++i) {
        SQLINTEGER length = 0;
        SQLGetData(stmt, i, SQL_C_CHAR, value.data(), static_cast<SQLINTEGER>(value.size()), &length);
        row += (i > 1 ? "|" : "") + (length == SQL_NULL_DATA ? std::string("-") : std::string(value.data()));
      }
      out.push_back(row);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  //! Every customer's group and result string of applying model id, in the table's order.
  std::vector<Applied> apply(const std::string& id, const std::string& where = "") {
    std::vector<Applied> out;
    for (const std::string& row :
         query("SELECT C.G, VEKMX.DM_applyClusModel(M.MODEL, " + std::string(kRow) +
              ") FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M WHERE M.ID = '" + id + "'" + where)) {
      Applied a;
      const size_t bar = row.find('|');
      a.group = std::stoi(row.substr(0, bar));
      a.result = row.substr(bar + 1);
      a.values = elements(a.result);
      out.push_back(a);
    }
    return out;
  }
};

TEST_F(DemoClusScoringTest, EveryCustomerOfAGroupGoesToItsGroupsCluster) {
  insertCustomers(40);
  build("seg");
  const std::vector<Applied> applied = apply("seg");
  ASSERT_EQ(applied.size(), 120u) << last.state << " " << last.text;
  std::map<int, std::set<std::string>> clustersOfGroup;
  for (const Applied& a : applied) {
    ASSERT_TRUE(a.has("ClusID1") && a.has("Score1") && a.has("ClusID2") && a.has("Score2") && a.has("Conf"))
        << a.result;
    clustersOfGroup[a.group].insert(a.values.at("ClusID1"));
    // The confidence is how far the best score leads the second one.
    EXPECT_NEAR(a.real("Conf"), 0.5 + a.real("Score1") - a.real("Score2"), 1e-12) << a.result;
    EXPECT_GT(a.real("Score1"), a.real("Score2")) << a.result;
    // The quality in the best cluster is reported twice: alone and among the clusters' qualities.
    ASSERT_TRUE(a.has("Q1")) << a.result;
    EXPECT_EQ(a.values.at("Q1"), a.values.at("Qn" + a.values.at("ClusID1"))) << a.result;
  }
  std::set<std::string> distinct;
  for (const auto& [group, clusters] : clustersOfGroup) {
    EXPECT_EQ(clusters.size(), 1u) << "group " << group;
    distinct.insert(*clusters.begin());
  }
  EXPECT_EQ(distinct.size(), 3u);
  // The result functions read the same string.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM (SELECT VEKMX.DM_getClusterID(VEKMX.DM_applyClusModel(M.MODEL, " +
                 std::string(kRow) + ")) AS ID FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M) WHERE ID IS NULL"),
            std::vector<std::string>{"0"});
}

TEST_F(DemoClusScoringTest, TheClusterAttributesOfABuiltModel) {
  insertCustomers(20);
  build("seg");
  const std::string model = "(SELECT MODEL FROM MINING.CLUSMODELS WHERE ID = 'seg')";
  EXPECT_EQ(rows("SELECT VEKMX.DM_getNOClusters(" + model + ")"), std::vector<std::string>{"3"});
  EXPECT_EQ(rows("SELECT VEKMX.DM_getClusMdlName(" + model + ")"), std::vector<std::string>{"seg"});
  EXPECT_EQ(rows("SELECT VEKMX.DM_getModelKind(" + model + ")"), std::vector<std::string>{"10"});
  EXPECT_EQ(rows("SELECT VEKMX.DM_getClusterModelType(" + model + ")"),
            std::vector<std::string>{"distributionBased"});
  // Clusters are named by their ids; a null id names none (and is no failure).
  EXPECT_EQ(rows("SELECT VEKMX.DM_getClusMdlName(" + model + ", 2), VEKMX.DM_getClusMdlName(" + model +
                 ", CAST(NULL AS INTEGER))"),
            std::vector<std::string>{"2|-"});
  // The exported PMML imports again as a model that scores alike.
  run("INSERT INTO MINING.CLUSMODELS SELECT 'again', VEKMX.DM_impClusModel(VEKMX.DM_expClusModel(MODEL)) "
      "FROM MINING.CLUSMODELS WHERE ID = 'seg'");
  const std::vector<Applied> first = apply("seg"), second = apply("again");
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(first[i].result, second[i].result);
}

TEST_F(DemoClusScoringTest, AOneClusterModelHasNoSecondClusterAndOneQuality) {
  insertCustomers(20);
  build("one", "maxNumberOfClusters=\"1\"");
  const std::vector<Applied> applied = apply("one");
  ASSERT_EQ(applied.size(), 60u) << last.state << " " << last.text;
  for (const Applied& a : applied) {
    EXPECT_EQ(a.values.count("ClusID1"), 1u) << a.result;
    EXPECT_FALSE(a.has("ClusID2") || a.has("Score2") || a.has("Conf")) << a.result;
    EXPECT_EQ(a.values.count("Qn1"), 1u) << a.result;
  }
}

TEST_F(DemoClusScoringTest, ARowWithoutValuesGoesToNoCluster) {
  insertCustomers(10);
  run("INSERT INTO MINING.CUSTOMERS VALUES (9, NULL, NULL, NULL)");
  build("seg");
  const std::vector<Applied> applied = apply("seg", " AND C.G = 9");
  ASSERT_EQ(applied.size(), 1u) << last.state << " " << last.text;
  EXPECT_EQ(applied[0].result, "");
  // Nor does a row of no known column.
  EXPECT_EQ(query("SELECT VEKMX.DM_applyClusModel(MODEL, VEKMX.DM_APPLDATA('other', 'v')) FROM MINING.CLUSMODELS"),
            std::vector<std::string>{""});
}

TEST_F(DemoClusScoringTest, TwoClustersThatAgreeWithARowAlikeMakeTheLaterOneBest) {
  insertCustomers(20);
  build("seg");
  // The PMML with its first cluster repeated at the end: the two agree with every row alike.
  std::string pmml = query("SELECT VEKMX.DM_expClusModel(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'seg'").at(0);
  const size_t first = pmml.find("<Cluster name=\"1\"");
  const size_t second = pmml.find("<Cluster name=\"2\"");
  const size_t end = pmml.find("</ClusteringModel>");
  ASSERT_TRUE(first != std::string::npos && second != std::string::npos && end != std::string::npos);
  pmml.insert(end, pmml.substr(first, second - first));
  const size_t count = pmml.find("numberOfClusters=\"3\"");
  ASSERT_NE(count, std::string::npos) << pmml.substr(0, 2000);
  pmml.replace(count, std::strlen("numberOfClusters=\"3\""), "numberOfClusters=\"4\"");
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLINTEGER length = static_cast<SQLINTEGER>(pmml.size());
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, pmml.size(), 0, &pmml[0], length, &length),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt,
                          orx_test::sql("INSERT INTO MINING.CLUSMODELS VALUES ('twin', VEKMX.DM_impClusModel(?))"),
                          SQL_NTS),
            SQL_SUCCESS)
      << orx_test::firstDiag(nullptr, nullptr, stmt).text;
  SQLFreeStmt(stmt, SQL_DROP);
  const std::vector<Applied> original = apply("seg"), twin = apply("twin");
  ASSERT_EQ(original.size(), twin.size());
  for (size_t i = 0; i < twin.size(); ++i) {
    if (original[i].values.at("ClusID1") != "1")
      continue;
    EXPECT_EQ(twin[i].values.at("ClusID1"), "4") << twin[i].result;
    EXPECT_EQ(twin[i].values.at("ClusID2"), "1") << twin[i].result;
    EXPECT_EQ(twin[i].values.at("Conf"), "0.5") << twin[i].result;
  }
}

TEST_F(DemoClusScoringTest, AModelOfAnotherKindIsRefusedOnTheFirstRow) {
  insertCustomers(2);
  const std::string tree = scoring_test::treeModel("tree");
  ASSERT_FALSE(tree.empty());
  std::string hex;
  for (unsigned char c : tree) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  run(("INSERT INTO MINING.CLUSMODELS VALUES ('tree', x'" + hex + "')").c_str());
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLRETURN rc = SQLExecDirect(stmt,
                               orx_test::sql(("SELECT VEKMX.DM_applyClusModel(M.MODEL, " + std::string(kRow) +
                                              ") FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M")
                                                 .c_str()),
                               SQL_NTS);
  if (rc == SQL_SUCCESS)
    rc = SQLFetch(stmt);
  EXPECT_EQ(rc, SQL_ERROR);
  const orx_test::Diag diag = orx_test::firstDiag(nullptr, nullptr, stmt);
  EXPECT_EQ(diag.state, "38M01") << diag.text;
  EXPECT_NE(diag.text.find("8901"), std::string::npos) << diag.text;
  SQLFreeStmt(stmt, SQL_DROP);
}

} // namespace
