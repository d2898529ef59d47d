// Which fields a clustering build by CALL keeps active: a field whose rows nearly all hold one value
// becomes supplementary with a warning, and a field whose rows spread over many values stays active
// however many values there are and however evenly they are used.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "scoring/demclus/tests/demclus_fixture.h"

namespace field_usage_test {

//! One column of the usage table: its name, SQL type, the value of row r as SQL, and whether a
//! build keeps it active.
struct UsageColumn {
  std::string name;
  bool numeric;
  std::function<std::string(int)> value;
  bool active;
};

constexpr int kUsageRows = 10000;

//! The usage attribute of a MiningField of text ("active" when it names none), "" when absent.
std::string usageOf(const std::string& pmml, const std::string& field) {
  const size_t at = pmml.find("<MiningField name=\"" + field + "\"");
  if (at == std::string::npos)
    return "";
  const size_t end = pmml.find('>', at);
  const size_t usage = pmml.find(" usageType=\"", at);
  if (usage == std::string::npos || usage > end)
    return "active";
  return pmml.substr(usage + 12, pmml.find('"', usage + 12) - usage - 12);
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

//! Evenly used values: row r holds value r mod k, as a text ('v..') or as an integer.
UsageColumn evenly(int k, bool numeric) {
  const std::string name = (numeric ? "N" : "K") + std::to_string(k);
  if (numeric)
    return {name, true, [k](int r) { return std::to_string(r % k); }, true};
  return {name, false, [k](int r) { return quoted("v" + std::to_string(r % k)); }, true};
}

//! One value in all rows but every hundredth (in rows of share percent of each hundred), which
//! holds another, or many others (one per row) when spread is set.
UsageColumn mostlyOne(const std::string& name, bool numeric, int share, bool spread, bool active) {
  return {name, numeric,
          [numeric, share, spread](int r) {
            const int other = r % 100 < share ? (spread ? 2 + r : 1) : 0;
            return numeric ? std::to_string(other * 7) : quoted("v" + std::to_string(other));
          },
          active};
}

} // namespace field_usage_test

class ClusFieldUsageTest : public demclus_scoring_test::DemoClusScoringTest {
protected:
  //! Creates and fills MINING.USAGE with the columns, and builds model id over all of them.
  std::string buildOver(const std::vector<field_usage_test::UsageColumn>& columns, const std::string& id) {
    std::string create = "CREATE TABLE MINING.USAGE (SEQ INTEGER";
    std::string dataColumns, fields;
    for (const auto& c : columns) {
      create += ", " + c.name + (c.numeric ? " INTEGER" : " VARCHAR(12)");
      dataColumns += "      <Column name=\"" + c.name + "\" alias=\"" + c.name + "\" sqlType=\"" +
                     (c.numeric ? "INTEGER" : "VARCHAR") + "\"/>\n";
      fields += "        <MiningField name=\"" + c.name + "\" type=\"" + (c.numeric ? "numerical" : "categorical") +
                "\"/>\n";
    }
    run((create + ")").c_str());
    for (int at = 0; at < field_usage_test::kUsageRows; at += 500) {
      std::string rows;
      for (int r = at; r < at + 500 && r < field_usage_test::kUsageRows; ++r) {
        rows += std::string(rows.empty() ? "(" : ", (") + std::to_string(r);
        for (const auto& c : columns)
          rows += ", " + c.value(r);
        rows += ")";
      }
      run(("INSERT INTO MINING.USAGE VALUES " + rows).c_str());
    }
    buildTask(id, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
                  "  <MiningTask name=\"segment\" trainData=\"train\">\n"
                  "    <MiningData name=\"train\" tableName=\"MINING.USAGE\">\n" +
                      dataColumns +
                      "    </MiningData>\n"
                      "    <MiningSettings>\n"
                      "      <LogicalDataSpec>\n" +
                      fields +
                      "      </LogicalDataSpec>\n"
                      "      <ClusSettings maxNumberOfClusters=\"5\"/>\n"
                      "    </MiningSettings>\n"
                      "  </MiningTask>\n"
                      "</DataMining>\n");
    const std::string file = dir + "/" + id + ".pmml";
    const std::string command = std::string(VEKMODEL_PATH) + " pmml 'row:TESTDB/MINING.CLUSMODELS/MODEL/ID/" + id +
                                "' '" + file + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Fields of 2 to 10,000 evenly used values, as texts and as integers (continuous from 101 values on),
// stay active; fields whose rows nearly all (99 %) hold one value become supplementary, whether the
// other rows hold one other value or many; 3 % or 10 % of other rows keep a field active.
TEST_F(ClusFieldUsageTest, OnlyFieldsThatHardlyVaryBecomeSupplementary) {
  using field_usage_test::evenly;
  using field_usage_test::mostlyOne;
  std::vector<field_usage_test::UsageColumn> columns;
  for (int k : {2, 3, 10, 49, 50, 51, 60, 62, 100, 101, 1000, 10000}) {
    columns.push_back(evenly(k, false));
    columns.push_back(evenly(k, true));
  }
  for (bool numeric : {false, true}) {
    const std::string kind = numeric ? "N" : "K";
    columns.push_back(mostlyOne(kind + "ONE99", numeric, 1, false, false));
    columns.push_back(mostlyOne(kind + "MANY99", numeric, 1, true, false));
    columns.push_back(mostlyOne(kind + "ONE97", numeric, 3, false, true));
    columns.push_back(mostlyOne(kind + "MANY90", numeric, 10, true, true));
  }
  const std::string pmml = buildOver(columns, "usage");
  ASSERT_FALSE(pmml.empty());
  for (const auto& c : columns)
    EXPECT_EQ(field_usage_test::usageOf(pmml, c.name), c.active ? "active" : "supplementary") << c.name;
}

// The case of a user: age in whole years, an amount and a state of 60 evenly used values; all three
// stay active.
TEST_F(ClusFieldUsageTest, AgeSpendAndStateStayActive) {
  const std::vector<field_usage_test::UsageColumn> columns = {
      {"AGE", true, [](int r) { return std::to_string(18 + (r * 7919) % 62); }, true},
      {"SPEND", true, [](int r) { return std::to_string((r * 104729) % 5000); }, true},
      {"STATE", false, [](int r) { return field_usage_test::quoted("s" + std::to_string((r * 31) % 60)); }, true},
  };
  const std::string pmml = buildOver(columns, "people");
  ASSERT_FALSE(pmml.empty());
  for (const auto& c : columns)
    EXPECT_EQ(field_usage_test::usageOf(pmml, c.name), "active") << c.name;
}
