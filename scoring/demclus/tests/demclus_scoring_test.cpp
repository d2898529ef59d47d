// Demographic clustering applied in SELECT: models built by CALL on a table of customers in well
// separated groups, applied to the same rows by the clustering library's demographic kernel; the
// cluster attribute functions on the stored models; models of another kind and rows without values.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scoring/demclus/tests/demclus_fixture.h"

namespace {

using demclus_scoring_test::Applied;
using demclus_scoring_test::DemoClusScoringTest;
using demclus_scoring_test::kRow;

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

// A numeric column with values near the ends of the double range (its variance overflows): the
// histogram of the field keeps as few buckets as the bucket rules give sensible data, so the model
// stays small and every row is applied.
TEST_F(DemoClusScoringTest, ValuesNearTheEndsOfTheDoubleRangeKeepTheModelSmall) {
  // 600 customers with distinct values (more than a numeric field keeps as discrete values), and
  // three beyond every sensible range.
  std::string values = "(0, 'a0', 'b0', 1e200), (1, 'a1', 'b1', -1e200), (2, 'a2', 'b2', 1e200)";
  for (int i = 0; i < 600; ++i)
    values += ", (" + std::to_string(i % 3) + ", 'a" + std::to_string(i % 3) + "', 'b" + std::to_string(i % 3) +
              "', " + std::to_string(30.0 * (i % 3) + 0.01 * i) + ")";
  run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
  build("wide");
  const demclus_scoring_test::StoredPmml stored(storedModel("wide"));
  // "<Interval" in UTF-16BE: one per bucket of every continuous field, for the model and each cluster.
  std::string pattern;
  for (char c : std::string("<Interval"))
    pattern += std::string(1, '\0') + c;
  const std::string pmml(stored.pmml.data, static_cast<size_t>(stored.pmml.length));
  size_t intervals = 0;
  for (size_t at = pmml.find(pattern); at != std::string::npos; at = pmml.find(pattern, at + 1))
    ++intervals;
  EXPECT_GT(intervals, 0u);
  EXPECT_LE(intervals, 10u * 502u);
  const std::vector<Applied> applied = apply("wide");
  ASSERT_EQ(applied.size(), 603u) << last.state << " " << last.text;
  for (const Applied& a : applied)
    EXPECT_TRUE(a.has("ClusID1")) << a.result;
}

// A categorical value holding a control no XML document may hold is written to the model with each
// control as '?'; the apply reads a row's value by the same replacement, so a row holding the value
// scores as the model knows it: exactly as a row holding the written stand-in.
TEST_F(DemoClusScoringTest, AValueWithControlsScoresAsTheModelWroteIt) {
  const struct {
    const char* name;
    std::string value;     // group 1's value of a
    std::string standIn;   // the value as the model writes it
  } cases[] = {
      {"a bell", "ctl\x07x", "ctl?x"},
      {"controls at both ends", "\x01" "mid\x1f", "?mid?"},
      {"a tab is kept", "t\tb", "t\tb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM MINING.CUSTOMERS");
    run("DELETE FROM MINING.CLUSMODELS");
    std::string values;
    for (int i = 0; i < 120; ++i) {
      const int g = i % 3;
      // The group shows in a only, so the value decides the cluster.
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(g) + ", '" +
                (g == 1 ? c.value : "a" + std::to_string(g)) + "', 'b', " + std::to_string(i % 37) + ")";
    }
    run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
    build("seg");
    const std::vector<Applied> own = apply("seg");
    const std::string standIn = "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('a', CASE WHEN C.G = 1 THEN '" +
                                c.standIn + "' ELSE C.A END), 'b', C.B), 'x', C.X)";
    const std::vector<Applied> written = apply("seg", "", standIn.c_str());
    ASSERT_EQ(own.size(), 120u) << last.state << " " << last.text;
    ASSERT_EQ(written.size(), own.size());
    std::set<std::string> clusters;
    for (size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(own[i].result, written[i].result) << i;
      if (own[i].group == 1 && own[i].has("ClusID1"))
        clusters.insert(own[i].values.at("ClusID1"));
    }
    EXPECT_EQ(clusters.size(), 1u);
  }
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
  const std::string spec = query("SELECT VEKMX.DM_getClusMdlSpec(" + model + ")").at(0);
  EXPECT_NE(spec.find("<MiningField name=\"a\" type=\"categorical\">"), std::string::npos) << spec;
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
  // An empty result, and no warning either (rows() stops at a row that warns).
  EXPECT_EQ(rows("SELECT C.G, VEKMX.DM_applyClusModel(M.MODEL, " + std::string(kRow) +
                 ") FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M WHERE C.G = 9"),
            std::vector<std::string>{"9|"});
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
  // A tree has no clusters to count: null, and no failure.
  EXPECT_EQ(rows("SELECT VEKMX.DM_getNOClusters(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'tree'"),
            std::vector<std::string>{"-"});
}

} // namespace

namespace {

// Stored models of older versions or without distance units are applied by their own rules and say so
// once, on the first row.
TEST_F(DemoClusScoringTest, OlderStoredModelsAreAppliedWithAWarning) {
  insertCustomers(20);
  build("seg");
  const std::string pmml = query("SELECT VEKMX.DM_expClusModel(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'seg'").at(0);
  ASSERT_NE(pmml.find("similarityScale=\""), std::string::npos) << pmml.substr(pmml.find("<ClusteringField"), 600);
  struct Case {
    const char* what;
    std::string from, to;
    const char* warning;
  };
  const Case cases[] = {
      {"a model of version 6.1 counts numeric outliers as missing", "name=\"Zel ORX Delvora\" version=\"8.1\"",
       "name=\"Zel ORX Delvora\" version=\"6.1\"", "3149"},
      {"a model without distance units derives them", "similarityScale=\"", "x-unused=\"", "3148"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string changed = pmml;
    for (size_t at = changed.find(c.from); at != std::string::npos; at = changed.find(c.from, at + c.to.size()))
      changed.replace(at, c.from.size(), c.to);
    const std::string id = "old" + std::to_string(++n);
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER length = static_cast<SQLINTEGER>(changed.size());
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, changed.size(), 0, &changed[0], length,
                               &length),
              SQL_SUCCESS);
    const std::string insert = "INSERT INTO MINING.CLUSMODELS VALUES ('" + id + "', VEKMX.DM_impClusModel(?))";
    ASSERT_EQ(SQLExecDirect(stmt, orx_test::sql(insert.c_str()), SQL_NTS), SQL_SUCCESS) << c.what;
    SQLFreeStmt(stmt, SQL_DROP);
    // The warning of the first row, and every customer of a group still in one cluster of its own.
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const std::string select = "SELECT C.G, VEKMX.DM_getClusterID(VEKMX.DM_applyClusModel(M.MODEL, " +
                               std::string(kRow) + ")) FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M WHERE M.ID = '" +
                               id + "'";
    SQLRETURN rc = SQLExecDirect(stmt, orx_test::sql(select.c_str()), SQL_NTS);
    std::string warnings;
    std::map<std::string, std::set<std::string>> clustersOfGroup;
    while (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
      if (rc == SQL_SUCCESS_WITH_INFO)
        warnings += orx_test::firstDiag(nullptr, nullptr, stmt).text + "\n";
      rc = SQLFetch(stmt);
      if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        char group[16] = {0}, cluster[16] = {0};
        SQLINTEGER ind = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, group, sizeof group, &ind);
        SQLGetData(stmt, 2, SQL_C_CHAR, cluster, sizeof cluster, &ind);
        clustersOfGroup[group].insert(ind < 0 ? "-" : cluster);
      }
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << c.what << ": " << orx_test::firstDiag(nullptr, nullptr, stmt).text;
    SQLFreeStmt(stmt, SQL_DROP);
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ": " << warnings;
    EXPECT_EQ(clustersOfGroup.size(), 3u) << c.what;
    for (const auto& [group, clusters] : clustersOfGroup)
      EXPECT_EQ(clusters.size(), 1u) << c.what << ", group " << group;
  }
}

// A document that every apply refuses is refused at import, with the message the apply would give:
// the import makes every check the apply makes.
TEST_F(DemoClusScoringTest, ADocumentEveryApplyRefusesIsRefusedAtImportWithTheApplysMessage) {
  // Customers with distinct values of x, more than a numeric field keeps as discrete values: x has
  // buckets (Interval elements).
  std::string values;
  for (int i = 0; i < 600; ++i)
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(i % 3) + ", 'a" + std::to_string(i % 3) +
              "', 'b" + std::to_string(i % 3) + "', " + std::to_string(30.0 * (i % 3) + 0.01 * i) + ")";
  run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
  build("seg");
  const std::string pmml = query("SELECT VEKMX.DM_expClusModel(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'seg'").at(0);
  // The text with the first element that starts with open (up to and with close) written twice.
  auto doubled = [](std::string text, const std::string& open, const std::string& close) {
    const size_t at = text.find(open);
    if (at == std::string::npos)
      return std::string();
    const size_t end = text.find(close, at) + close.size();
    return text.insert(end, text.substr(at, end - at));
  };
  // The text with the value of the first attribute that follows after written as value.
  auto attribute = [](std::string text, const std::string& after, const std::string& value) {
    const size_t at = text.find(after);
    if (at == std::string::npos)
      return std::string();
    const size_t begin = at + after.size();
    return text.replace(begin, text.find('"', begin) - begin, value);
  };
  const struct {
    const char* what;
    std::string text;
    const char* number;  // the message both give
  } cases[] = {
      {"a bucket written twice", doubled(pmml, "<Interval ", "/>"), "2540"},
      {"counts of a cluster beyond its total", attribute(pmml, "<PartitionFieldStats field=\"A\"><Counts totalFreq=\"", "1"), "2083"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.text.empty());
    std::string literal = c.text;
    for (size_t at = literal.find('\''); at != std::string::npos; at = literal.find('\'', at + 2))
      literal.insert(at, "'");
    // The same text stored without the import's checks: every apply refuses it.
    std::string hex;
    for (unsigned char ch : scoring_test::storedModelOf(c.text)) {
      static const char digits[] = "0123456789ABCDEF";
      hex += digits[ch >> 4];
      hex += digits[ch & 15];
    }
    ASSERT_FALSE(hex.empty());
    run(("INSERT INTO MINING.CLUSMODELS VALUES ('stored', X'" + hex + "')").c_str());
    EXPECT_EQ(exec(("SELECT VEKMX.DM_applyClusModel(M.MODEL, " + std::string(kRow) +
                    ") FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M WHERE M.ID = 'stored'")
                       .c_str()),
              SQL_ERROR);
    const std::string applied = last.text;
    EXPECT_NE(applied.find(c.number), std::string::npos) << last.state << " " << applied;
    run("DELETE FROM MINING.CLUSMODELS WHERE ID = 'stored'");
    EXPECT_EQ(exec(("INSERT INTO MINING.CLUSMODELS VALUES ('bad', VEKMX.DM_impClusModel('" + literal + "'))").c_str()),
              SQL_ERROR);
    EXPECT_NE(last.text.find(c.number), std::string::npos) << last.state << " " << last.text;
  }
}

TEST_F(DemoClusScoringTest, AModelThatCannotAssignAnyRowIsRefusedAtImportAndAtOpen) {
  insertCustomers(20);
  build("seg");
  const std::string pmml = query("SELECT VEKMX.DM_expClusModel(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'seg'").at(0);
  // The text without every element (or attribute) that starts with open and ends with close.
  auto without = [](std::string text, const std::string& open, const std::string& close) {
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at))
      text.erase(at, text.find(close, at + open.size()) + close.size() - at);
    return text;
  };
  // The clusters keep their names and number, but no statistics that a row could agree with.
  const std::pair<const char*, std::string> damaged[] = {{"no partitions", without(pmml, "<Partition ", "</Partition>")},
                                                         {"no arrays", without(pmml, "<Array ", "</Array>")}};
  for (const auto& [what, text] : damaged) {
    SCOPED_TRACE(what);
    std::string literal = text;
    for (size_t at = literal.find('\''); at != std::string::npos; at = literal.find('\'', at + 2))
      literal.insert(at, "'");
    EXPECT_EQ(exec(("INSERT INTO MINING.CLUSMODELS VALUES ('bad', VEKMX.DM_impClusModel('" + literal + "'))").c_str()),
              SQL_ERROR);
    EXPECT_NE(last.text.find("3112"), std::string::npos) << last.state << " " << last.text;
    // A stored model of the same text (one stored before imports checked it) is refused when an apply
    // opens it.
    std::string hex;
    for (unsigned char c : scoring_test::storedModelOf(text)) {
      static const char digits[] = "0123456789ABCDEF";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    ASSERT_FALSE(hex.empty());
    run(("INSERT INTO MINING.CLUSMODELS VALUES ('stored', X'" + hex + "')").c_str());
    EXPECT_EQ(exec(("SELECT VEKMX.DM_applyClusModel(M.MODEL, " + std::string(kRow) +
                    ") FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M WHERE M.ID = 'stored'")
                       .c_str()),
              SQL_ERROR);
    EXPECT_NE(last.text.find("3112"), std::string::npos) << last.state << " " << last.text;
    run("DELETE FROM MINING.CLUSMODELS WHERE ID = 'stored'");
  }
  // Without the fields' display names the model scores rows that name the fields themselves.
  const std::string plain = without(pmml, " displayName=\"", "\"");
  run(("INSERT INTO MINING.CLUSMODELS VALUES ('plain', VEKMX.DM_impClusModel('" + plain + "'))").c_str());
  const std::vector<Applied> applied =
      apply("plain", " AND C.G = 1", "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('A', C.A), 'B', C.B), 'X', C.X)");
  ASSERT_FALSE(applied.empty());
  for (const Applied& a : applied)
    EXPECT_TRUE(a.has("ClusID1")) << a.result;
}

} // namespace

