// The numbers of a clustering document imported by SQL: every number attribute and every entry of
// an Array is read by one rule, whether the apply uses it at once, late or not at all. A text that
// is no decimal number and a number that is not finite are refused at import with E 2537 naming the
// text, so that no stored model fails or scores nothing in every statement that applies it; a
// number too small for a double is 0, and the largest double as 16 digits write it is the largest
// double.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "scoring/demclus/tests/demclus_fixture.h"

namespace {

using demclus_scoring_test::Applied;
using demclus_scoring_test::DemoClusScoringTest;

class DocumentNumbersTest : public DemoClusScoringTest {
protected:
  //! A model built on 600 customers in three groups with distinct values of x, more than a numeric
  //! field keeps as discrete values, so that x has buckets (Interval elements): its document.
  std::string builtDocument() {
    std::string values;
    for (int i = 0; i < 600; ++i)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(i % 3) + ", 'a" +
                std::to_string(i % 3) + "', 'b" + std::to_string(i % 3) + "', " +
                std::to_string(30.0 * (i % 3) + 0.01 * i) + ")";
    run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
    build("seg");
    return query("SELECT VEKMX.DM_expClusModel(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'seg'").at(0);
  }

  //! Imports text into row id of MINING.CLUSMODELS: the statement's return code (last: its diagnostic).
  SQLRETURN import(const std::string& id, std::string text) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER length = static_cast<SQLINTEGER>(text.size());
    EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, text.size(), 0, &text[0], length,
                               &length),
              SQL_SUCCESS);
    const std::string insert = "INSERT INTO MINING.CLUSMODELS VALUES ('" + id + "', VEKMX.DM_impClusModel(?))";
    const SQLRETURN rc = SQLExecDirect(stmt, orx_test::sql(insert.c_str()), SQL_NTS);
    last = orx_test::firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }
};

//! text with the value of attribute name in the first element that starts with element (or the
//! first element that follows it) written as value ("" when there is no such attribute).
std::string withAttribute(std::string text, const std::string& element, const std::string& name,
                          const std::string& value) {
  const size_t at = text.find(element);
  if (at == std::string::npos)
    return "";
  const size_t end = text.find('>', at + element.size());
  const size_t attribute = text.find(" " + name + "=\"", at);
  if (attribute == std::string::npos || attribute > end)
    return "";
  const size_t begin = attribute + name.size() + 3;
  return text.replace(begin, text.find('"', begin) - begin, value);
}

//! text with the attribute name="value" added to the first element that starts with element.
std::string withNewAttribute(std::string text, const std::string& element, const std::string& name,
                             const std::string& value) {
  const size_t at = text.find(element);
  if (at == std::string::npos)
    return "";
  return text.insert(at + element.size(), " " + name + "=\"" + value + "\"");
}

//! text with the first from after the first element that starts with element written as to.
std::string withContent(std::string text, const std::string& element, const std::string& from, const std::string& to) {
  const size_t at = text.find(element);
  const size_t found = at == std::string::npos ? at : text.find(from, at);
  if (found == std::string::npos)
    return "";
  return text.replace(found, from.size(), to);
}

TEST_F(DocumentNumbersTest, ANumberThatIsNoFiniteNumberIsRefusedAtImport) {
  const std::string pmml = builtDocument();
  // The first Interval of a histogram that has a left margin.
  const std::string margined = "<Interval closure=\"closedOpen\" leftMargin=";
  const struct {
    const char* what;
    std::string text;
    const char* shown;  // the text the message names
    const char* message = "2537";
  } cases[] = {
      // Numbers of the clustering fields and clusters, which the apply reads late or not at all.
      {"similarityScale NaN", withAttribute(pmml, "<ClusteringField field=\"X\"", "similarityScale", "NaN"), "NaN"},
      {"similarityScale 1e400", withAttribute(pmml, "<ClusteringField field=\"X\"", "similarityScale", "1e400"),
       "1e400"},
      {"similarityScale 0x10", withAttribute(pmml, "<ClusteringField field=\"X\"", "similarityScale", "0x10"),
       "0x10"},
      {"fieldWeight INF", withNewAttribute(pmml, "<ClusteringField field=\"A\"", "fieldWeight", "INF"), "INF"},
      {"fieldWeight empty", withNewAttribute(pmml, "<ClusteringField field=\"A\"", "fieldWeight", ""), "fieldWeight"},
      // A weight that is a number but no weight: no row would join a cluster.
      {"fieldWeight -3", withNewAttribute(pmml, "<ClusteringField field=\"A\"", "fieldWeight", "-3"), "-3"},
      {"fieldWeight 0", withNewAttribute(pmml, "<ClusteringField field=\"A\"", "fieldWeight", "0"), "fieldWeight"},
      {"field quality 12abc", withAttribute(pmml, "<ClusteringField field=\"A\"", "x-quality", "12abc"), "12abc"},
      {"model quality -inf", withAttribute(pmml, "<ClusteringModel ", "x-quality", "-inf"), "-inf"},
      {"cluster quality NaN", withAttribute(pmml, "<Cluster name=", "x-quality", "NaN"), "NaN"},
      {"numberOfClusters 2.5", withAttribute(pmml, "<ClusteringModel ", "numberOfClusters", "2.5"), "2.5"},
      // The number of clusters is the number of Cluster elements.
      {"numberOfClusters 0", withAttribute(pmml, "<ClusteringModel ", "numberOfClusters", "0"), "0"},
      {"numberOfClusters -1", withAttribute(pmml, "<ClusteringModel ", "numberOfClusters", "-1"), "-1"},
      {"numberOfClusters 1e-400", withAttribute(pmml, "<ClusteringModel ", "numberOfClusters", "1e-400"), "1e-400"},
      {"numberOfClusters 2, fewer than the clusters", withAttribute(pmml, "<ClusteringModel ", "numberOfClusters", "2"),
       "number of clusters", "1827"},
      {"numberOfClusters 100, more than the clusters", withAttribute(pmml, "<ClusteringModel ", "numberOfClusters", "100"),
       "number of clusters", "1827"},
      // Numbers of the statistics.
      {"leftMargin 1e400", withAttribute(pmml, margined, "leftMargin", "1e400"), "1e400"},
      {"rightMargin NaN", withAttribute(pmml, "<Interval closure=\"openOpen\"", "rightMargin", "NaN"), "NaN"},
      {"minimum 1.5.2", withAttribute(pmml, "<NumericInfo ", "minimum", "1.5.2"), "1.5.2"},
      {"mean NaN", withAttribute(pmml, "<NumericInfo ", "mean", "NaN"), "NaN"},
      {"standardDeviation INF", withAttribute(pmml, "<NumericInfo ", "standardDeviation", "INF"), "INF"},
      {"median --3", withNewAttribute(pmml, "<NumericInfo", "median", "--3"), "--3"},
      {"totalValuesSum 1e999", withAttribute(pmml, "<ContStats ", "totalValuesSum", "1e999"), "1e999"},
      {"totalFreq 2.5", withAttribute(pmml, "<Counts ", "totalFreq", "2.5"), "2.5"},
      {"missingFreq of a cluster abc", withAttribute(pmml, "<PartitionFieldStats field=\"A\"><Counts ", "missingFreq",
                                                     "abc"),
       "abc"},
      // The values a continuous field's dictionary entry lists.
      {"a value NaN", withContent(pmml, "<DataField name=\"X\"", "/>", "><Value value=\"NaN\"/></DataField>"),
       "NaN"},
      {"a value -INF among numbers",
       withContent(pmml, "<DataField name=\"X\"", "/>",
                   "><Value value=\"1\"/><Value value=\"-INF\"/><Value value=\"3\"/></DataField>"),
       "-INF"},
      {"lowValue NaN", withAttribute(pmml, "<MiningField name=\"X\"", "lowValue", "NaN"), "NaN"},
      {"partition size 1e3x", withAttribute(pmml, "<Partition ", "size", "1e3x"), "1e3x"},
      {"partition size -1", withAttribute(pmml, "<Partition ", "size", "-1"), "-1"},
      {"partition size empty", withAttribute(pmml, "<Partition ", "size", ""), "\"\" is not valid for size"},
      // Counts of the wrong number, and an Array count n that is no count or differs from the entries.
      {"a cluster's counts one short", withContent(pmml, "<PartitionFieldStats field=\"A\">", "> 200 0 0<", "> 200 0<"),
       "2 entries where 3", "2542"},
      {"a cluster's counts one short with their n",
       withContent(withContent(pmml, "<PartitionFieldStats field=\"A\">", "> 200 0 0<", "> 200 0<"),
                   "<PartitionFieldStats field=\"A\">", "n=\"3\"", "n=\"2\""),
       "2 entries where 3", "2542"},
      {"an Array n abc", withContent(pmml, "<PartitionFieldStats field=\"A\">", "n=\"3\"", "n=\"abc\""), "abc"},
      {"an Array n -3", withContent(pmml, "<PartitionFieldStats field=\"A\">", "n=\"3\"", "n=\"-3\""), "-3"},
      {"an Array n 5 of 3 entries", withContent(pmml, "<PartitionFieldStats field=\"A\">", "n=\"3\"", "n=\"5\""),
       "where 5", "2542"},
      {"numberOfFields abc", withAttribute(pmml, "<DataDictionary ", "numberOfFields", "abc"), "abc"},
      {"numberOfFields 2 of 3 fields", withAttribute(pmml, "<DataDictionary ", "numberOfFields", "2"), "where 2",
       "2542"},
      // Numbers of the centres, which a demographic model does not use.
      {"centre norm INF", withAttribute(pmml, "<LinearNorm ", "norm", "INF"), "INF"},
      // Entries of Arrays.
      {"a cluster's frequency NaN", withContent(pmml, "<PartitionFieldStats field=\"A\">", " 200 0 0", " NaN 0 0"),
       "NaN"},
      {"a frequency 2.5", withContent(pmml, "<UnivariateStats field=\"B\">", " 200 200 200", " 200 2.5 200"), "2.5"},
      {"a bucket sum INF", withContent(pmml, "<UnivariateStats field=\"X\">", " 597.0000000000001 ", " INF "), "INF"},
      {"a field quality 1e400", withContent(pmml, "<X-FieldQuality>", " 1 1 ", " 1e400 1 "), "1e400"},
      {"a centre abc", withContent(pmml, "<Array n=\"7\"", " 2.985 ", " abc "), "abc"},
      {"an entry named with its element", withContent(pmml, "<PartitionFieldStats field=\"A\">", " 200 0 0", " x 0 0"),
       "Array of PartitionFieldStats A"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.text.empty());
    EXPECT_EQ(import("bad" + std::to_string(++n), c.text), SQL_ERROR);
    EXPECT_NE(last.text.find(std::string("E ") + c.message), std::string::npos) << last.state << " " << last.text;
    EXPECT_NE(last.text.find(c.shown), std::string::npos) << last.text;
  }
  EXPECT_EQ(query("SELECT COUNT(*) FROM MINING.CLUSMODELS"), std::vector<std::string>{"1"});
}

TEST_F(DocumentNumbersTest, NumbersTooSmallOrAtTheEndOfTheRangeImportAndScore) {
  const std::string pmml = builtDocument();
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      // A margin of 0 as a number too small for a double: the buckets still join.
      {"leftMargin 1e-400", withAttribute(pmml, "<Interval closure=\"closedOpen\" leftMargin=\"0\"", "leftMargin",
                                         "1e-400")},
      {"mean 1e-400", withAttribute(pmml, "<NumericInfo ", "mean", "1e-400")},
      {"fieldWeight 2.5", withNewAttribute(pmml, "<ClusteringField field=\"A\"", "fieldWeight", "2.5")},
      {"model quality 1e-400", withAttribute(pmml, "<ClusteringModel ", "x-quality", "1e-400")},
      {"cluster quality a denormal", withAttribute(pmml, "<Cluster name=", "x-quality", "4.9e-324")},
      {"squares the largest double as 16 digits", withAttribute(pmml, "<ContStats ", "totalSquaresSum",
                                                                 "1.797693134862316e+308")},
      {"counts as reals with a plus sign and blanks", withAttribute(pmml, "<Counts ", "invalidFreq", " +0.0 ")},
      {"frequencies as reals", withContent(pmml, "<PartitionFieldStats field=\"A\">", " 200 0 0", " 200.0 0 0")},
      {"a bucket sum 1e-400", withContent(pmml, "<UnivariateStats field=\"X\">", "type=\"real\"> 0 ",
                                          "type=\"real\"> 1e-400 ")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.text.empty());
    const std::string id = "ok" + std::to_string(++n);
    ASSERT_NE(import(id, c.text), SQL_ERROR) << last.state << " " << last.text;
    // Every customer of a group goes to one cluster of its own.
    std::map<int, std::set<std::string>> clustersOfGroup;
    for (const Applied& a : apply(id))
      clustersOfGroup[a.group].insert(a.has("ClusID1") ? a.values.at("ClusID1") : "-");
    EXPECT_EQ(clustersOfGroup.size(), 3u);
    std::set<std::string> distinct;
    for (const auto& [group, clusters] : clustersOfGroup) {
      EXPECT_EQ(clusters.size(), 1u) << "group " << group;
      distinct.insert(*clusters.begin());
    }
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_EQ(distinct.count("-"), 0u);
  }
}

} // namespace
