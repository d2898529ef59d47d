// Clustering builds by CALL on a real database, over the same values in different row orders:
// sorted rows (as a table read through an index gives them), reversed, shuffled, and with far values
// first or last. The numeric field's usage and histogram range must not depend on the order, the
// range must show the spread of the bulk of the values however far a few others lie, every number
// of the stored model must be finite, and each model must score rows by SELECT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scoring/demclus/tests/demclus_fixture.h"

namespace {

//! A clustering task over MINING.SERIES: numeric V and categorical C, at most five clusters.
std::string seriesTask() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         "  <MiningTask name=\"segment\" trainData=\"train\">\n"
         "    <MiningData name=\"train\" tableName=\"MINING.SERIES\">\n"
         "      <Column name=\"V\" alias=\"V\" sqlType=\"DOUBLE\"/>\n"
         "      <Column name=\"C\" alias=\"C\" sqlType=\"VARCHAR\"/>\n"
         "    </MiningData>\n"
         "    <MiningSettings>\n"
         "      <LogicalDataSpec>\n"
         "        <MiningField name=\"V\" type=\"numerical\"/>\n"
         "        <MiningField name=\"C\" type=\"categorical\"/>\n"
         "      </LogicalDataSpec>\n"
         "      <ClusSettings maxNumberOfClusters=\"5\"/>\n"
         "    </MiningSettings>\n"
         "  </MiningTask>\n"
         "</DataMining>\n";
}

std::string real(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

//! The value of attribute name in the first element that starts with start in text ("" if none).
std::string attribute(const std::string& text, const std::string& start, const std::string& name) {
  const size_t at = text.find(start);
  if (at == std::string::npos)
    return "";
  const size_t end = text.find('>', at);
  const size_t value = text.find(" " + name + "=\"", at);
  if (value == std::string::npos || value > end)
    return "";
  const size_t from = value + name.size() + 3;
  return text.substr(from, text.find('"', from) - from);
}

//! One set of values: the bulk, the far values, and how many rows hold each far value.
struct ValueSet {
  const char* what;
  std::vector<double> bulk;
  std::vector<double> far;
};

ValueSet evenBulk(const char* what, int n, std::vector<double> far) {
  ValueSet set{what, {}, std::move(far)};
  for (int i = 0; i < n; ++i)
    set.bulk.push_back(static_cast<double>(i));
  return set;
}

ValueSet offsetBulk(const char* what, int n, double offset, double step, std::vector<double> far) {
  ValueSet set{what, {}, std::move(far)};
  for (int i = 0; i < n; ++i)
    set.bulk.push_back(offset + step * i);
  return set;
}

//! 990 values in three groups far apart (0..200, 400..600, 800..1000), and the far values.
ValueSet groups(const char* what, std::vector<double> far) {
  ValueSet set{what, {}, std::move(far)};
  for (int i = 0; i < 990; ++i)
    set.bulk.push_back(400.0 * (i % 3) + 200.0 * (i / 3) / 329.0);
  return set;
}

//! The orders of the rows: every value once, the same values in each.
enum class Order { Ascending, Descending, Shuffled, FarFirst, FarLast };
const char* orderName(Order o) {
  static const char* const names[] = {"ascending", "descending", "shuffled", "far values first",
                                      "far values last"};
  return names[static_cast<int>(o)];
}

std::vector<double> inOrder(const ValueSet& set, Order order) {
  std::vector<double> bulk = set.bulk;
  std::vector<double> far = set.far;
  std::vector<double> all;
  switch (order) {
  case Order::Ascending:
  case Order::Descending:
    all = bulk;
    all.insert(all.end(), far.begin(), far.end());
    std::sort(all.begin(), all.end());
    if (order == Order::Descending)
      std::reverse(all.begin(), all.end());
    return all;
  case Order::Shuffled:
    all = bulk;
    all.insert(all.end(), far.begin(), far.end());
    std::shuffle(all.begin(), all.end(), std::mt19937(20261215));
    return all;
  case Order::FarFirst:
    all = far;
    all.insert(all.end(), bulk.begin(), bulk.end());
    return all;
  case Order::FarLast:
    all = bulk;
    all.insert(all.end(), far.begin(), far.end());
    return all;
  }
  return all;
}

//! What a build of one order gives: the usage and range of V, and the whole PMML text.
struct Built {
  std::string usage, low, high, pmml;
};

} // namespace

class ClusRowOrderTest : public demclus_scoring_test::DemoClusScoringTest {
protected:
  void SetUp() override {
    DemoClusScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.SERIES (SEQ INTEGER, V DOUBLE, C VARCHAR(8))");
  }

  //! The series table holds values in this order; C takes turns over three categories (or holds
  //! one for categories 1, and is then left out of the clustering as a field that never varies).
  void fill(const std::vector<double>& values, int categories = 3) {
    run("DELETE FROM MINING.SERIES");
    for (size_t at = 0; at < values.size(); at += 500) {
      std::string rows;
      for (size_t i = at; i < std::min(values.size(), at + 500); ++i)
        rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(i) + ", " + real(values[i]) +
                ", 'c" + std::to_string(i % categories) + "')";
      run(("INSERT INTO MINING.SERIES VALUES " + rows).c_str());
    }
  }

  //! The PMML of a stored model, as the model tool writes it from the model table's row.
  std::string pmmlOf(const std::string& id) {
    const std::string file = dir + "/" + id + ".pmml";
    const std::string command = std::string(VEKMODEL_PATH) + " pmml 'row:TESTDB/MINING.CLUSMODELS/MODEL/ID/" + id +
                                "' '" + file + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  //! Builds model id over the series table and scores its first rows with it.
  Built buildAndScore(const std::string& id) {
    buildTask(id, seriesTask());
    Built b;
    b.pmml = pmmlOf(id);
    b.usage = attribute(b.pmml, "<MiningField name=\"V\"", "usageType");
    if (b.usage.empty())
      b.usage = "active"; // the usage PMML gives a field that names none
    b.low = attribute(b.pmml, "<MiningField name=\"V\"", "lowValue");
    b.high = attribute(b.pmml, "<MiningField name=\"V\"", "highValue");
    const std::vector<std::string> scored =
        query("SELECT S.SEQ, VEKMX.DM_applyClusModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('V', S.V), "
              "'C', S.C)) FROM MINING.SERIES S, MINING.CLUSMODELS M WHERE M.ID = '" + id + "' AND S.SEQ < 5");
    EXPECT_EQ(scored.size(), 5u) << id;
    for (const std::string& row : scored)
      EXPECT_NE(row.find("<ClusID1>"), std::string::npos) << id << ": " << row;
    return b;
  }

  //! The rows of the series (those that meet the condition where on S, when one is given) as "V|result"
  //! of model id's apply.
  std::vector<std::string> scoredRows(const std::string& id, const std::string& where = "") {
    return query("SELECT S.V, VEKMX.DM_applyClusModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('V', S.V), "
                 "'C', S.C)) FROM MINING.SERIES S, MINING.CLUSMODELS M WHERE M.ID = '" + id + "'" +
                 (where.empty() ? "" : " AND " + where));
  }
  //! Expects every one of rows scored, but for unscoredExpected of them (scored by scoredRows).
  void expectScored(const std::vector<std::string>& rows, size_t count, long unscoredExpected = 0) {
    EXPECT_EQ(rows.size(), count);
    long unscored = 0;
    for (const std::string& row : rows)
      unscored += row.find("<ClusID1>") == std::string::npos ? 1 : 0;
    EXPECT_EQ(unscored, unscoredExpected) << (rows.empty() ? "" : rows.front());
  }

  //! Scores every row with model id and expects at least three clusters, each holding rows of one
  //! group mostly (the groups lie at 0, 2, 4 times unit apart, each within a fifth of unit).
  //! Only the rows that also meet the condition where (on S) are scored when one is given.
  void expectGroupsApart(const std::string& id, size_t rows, double unit, double offset = 0.0,
                         const std::string& where = "") {
    std::map<std::string, std::map<int, long>> byCluster;
    const std::vector<std::string> scored = scoredRows(id, where);
    ASSERT_EQ(scored.size(), rows);
    for (const std::string& row : scored) {
      const size_t bar = row.find('|');
      const int group = static_cast<int>((std::strtod(row.substr(0, bar).c_str(), nullptr) - offset) / unit + 0.5);
      const std::map<std::string, std::string> result = demclus_scoring_test::elements(row.substr(bar + 1));
      EXPECT_TRUE(result.count("ClusID1")) << row;
      if (result.count("ClusID1"))
        ++byCluster[result.at("ClusID1")][group];
    }
    long pure = 0;
    for (const auto& cluster : byCluster) {
      long most = 0;
      for (const auto& group : cluster.second)
        most = std::max(most, group.second);
      pure += most;
    }
    EXPECT_GE(byCluster.size(), 3u);
    EXPECT_GE(static_cast<double>(pure), 0.95 * static_cast<double>(rows));
  }
};

// The same values in every order give one usage and one range, the range holds nearly all of the
// bulk and spans no more than a few times its width (far values go to the outer buckets), and no
// number of the model is infinite or no number.
TEST_F(ClusRowOrderTest, FieldUsageAndRangeDoNotDependOnTheRowOrder) {
  const double top = DBL_MAX;
  const ValueSet sets[] = {
      evenBulk("3000 even values", 3000, {}),
      evenBulk("990 values and ten at +-1e200", 990, {1e200, 1e200, 1e200, 1e200, 1e200, -1e200, -1e200, -1e200,
                                                      -1e200, -1e200}),
      evenBulk("990 values and ten at the ends of the double range", 990,
               {top, top, top, top, top, -top, -top, -top, -top, -top}),
      // Values at both ends of the double range with one between: the buckets of the first layout
      // are as wide as that range, and a build used to walk them one by one for every value.
      evenBulk("990 values, +-1.797e308 and 1e300", 990, {top, -top, 1e300}),
      evenBulk("990 values and ten at +-1.797e308 and 1e300", 990,
               {top, top, top, -top, -top, -top, 1e300, 1e300, 1e300, 1e300}),
      // Outliers far apart on one side and the other: the bulk lies in a single first bucket
      // wherever the layout puts its limits.
      evenBulk("990 values, 5e307 and -1e200", 990, {5e307, -1e200}),
      offsetBulk("990 values 1e9 + 0..98.9 and +-1e200", 990, 1e9, 0.1,
                 {1e200, 1e200, 1e200, 1e200, 1e200, -1e200, -1e200, -1e200, -1e200, -1e200}),
      offsetBulk("990 values 1e9 + 0..98.9, 1e200 and -1e200", 990, 1e9, 0.1, {1e200, -1e200}),
      // Far values of one side, each far beyond the next: the bulk shares its first bucket with
      // the nearer ones, so each layout leaves the bulk in a bucket or two until the last is out.
      groups("990 values in three groups and 1e12, 1e9, 1e6", {1e12, 1e9, 1e6}),
      groups("990 values in three groups and 1e300, 1e200", {1e300, 1e200}),
      groups("990 values in three groups and 1e60, 1e40, 1e20", {1e60, 1e40, 1e20}),
      groups("990 values in three groups and 1e30, 1e20, 1e10, 1e5", {1e30, 1e20, 1e10, 1e5}),
      groups("990 values in three groups and ten spread log-evenly over 1e3 to 1e12",
             {1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12}),
  };
  const Order orders[] = {Order::Ascending, Order::Descending, Order::Shuffled, Order::FarFirst, Order::FarLast};
  int model = 0;
  for (const ValueSet& set : sets) {
    const double bulkLow = *std::min_element(set.bulk.begin(), set.bulk.end());
    const double bulkHigh = *std::max_element(set.bulk.begin(), set.bulk.end());
    std::vector<Built> builds;
    for (Order order : orders) {
      SCOPED_TRACE(std::string(set.what) + ", " + orderName(order));
      fill(inOrder(set, order));
      builds.push_back(buildAndScore("m" + std::to_string(++model)));
      const Built& b = builds.back();
      EXPECT_EQ(b.usage, "active");
      ASSERT_FALSE(b.low.empty()) << b.pmml.substr(0, 2000);
      const double low = std::stod(b.low), high = std::stod(b.high);
      long inside = 0;
      for (double v : set.bulk)
        inside += v >= low && v < high ? 1 : 0;
      EXPECT_GE(static_cast<double>(inside), 0.98 * static_cast<double>(set.bulk.size())) << low << " " << high;
      EXPECT_LE(high - low, 4 * (bulkHigh - bulkLow)) << low << " " << high;
      std::smatch notFinite;
      EXPECT_FALSE(std::regex_search(b.pmml, notFinite, std::regex("[\\s\">]-?(INF|NaN|inf|nan)[\\s\"<]")))
          << notFinite.str();
      EXPECT_EQ(b.usage, builds.front().usage);
      EXPECT_EQ(b.low, builds.front().low);
      EXPECT_EQ(b.high, builds.front().high);
    }
  }
}

// A long chain of far values, each far beyond the next, beside three groups in 0..1000: the buckets
// lie over the groups and the far values in the outer buckets in every order, also where the chain
// spans hundreds of decades (up to 1e297) or holds hundreds of values, and the groups end in clusters
// of their own, also with 1 % of the rows spread geometrically beyond them.
TEST_F(ClusRowOrderTest, AChainOfFarValuesLeavesTheGroupsApart) {
  auto groupsOf = [](const char* what, int n, std::vector<double> far) {
    ValueSet set{what, {}, std::move(far)};
    for (int i = 0; i < n; ++i)
      set.bulk.push_back(400.0 * (i % 3) + 200.0 * (i / 3) / (n / 3 - 1));
    return set;
  };
  std::vector<double> decades, eights300, eights50, sparse;
  for (int j = 1; j <= 66; ++j)
    decades.push_back(std::pow(10.0, 4.5 * j));
  for (int n = 1; n <= 300; ++n)
    eights300.push_back(1000.0 * std::pow(8.0, n));
  for (int n = 1; n <= 50; ++n)
    eights50.push_back(1000.0 * std::pow(8.0, n));
  // A million rows with 610 far values over 60 decades, scaled down: 0.06 % of the rows.
  for (int k = 1; k <= 12; ++k)
    sparse.push_back(1000.0 * std::pow(10.0, 5.0 * k));
  const ValueSet sets[] = {
      groupsOf("5000 values in three groups and 66 values 10^(4.5 j)", 5000, decades),
      groupsOf("30000 values in three groups and 300 values 1000 * 8^n", 30000, eights300),
      groupsOf("5000 values in three groups and 50 values 1000 * 8^n", 5000, eights50),
      groupsOf("20000 values in three groups and 12 values 1000 * 10^(5 k)", 20000, sparse),
  };
  const Order orders[] = {Order::Ascending, Order::Descending, Order::Shuffled, Order::FarFirst, Order::FarLast};
  int model = 0;
  for (const ValueSet& set : sets) {
    std::vector<Built> builds;
    for (Order order : orders) {
      SCOPED_TRACE(std::string(set.what) + ", " + orderName(order));
      fill(inOrder(set, order), 1);
      const std::string id = "f" + std::to_string(++model);
      builds.push_back(buildAndScore(id));
      const Built& b = builds.back();
      EXPECT_EQ(b.usage, "active");
      EXPECT_FALSE(b.low.empty()) << b.pmml.substr(0, 2000);
      if (b.low.empty())
        continue;
      const double low = std::stod(b.low), high = std::stod(b.high);
      EXPECT_LE(low, 10.0);
      EXPECT_GE(high, 990.0);
      EXPECT_LE(high - low, 4000.0);
      std::smatch notFinite;
      EXPECT_FALSE(std::regex_search(b.pmml, notFinite, std::regex("[\\s\">]-?(INF|NaN|inf|nan)[\\s\"<]")))
          << notFinite.str();
      EXPECT_EQ(b.low, builds.front().low);
      EXPECT_EQ(b.high, builds.front().high);
      expectGroupsApart(id, set.bulk.size(), 400.0, 0.0, "S.V < 2000");
    }
  }
}

// Far values that share the sign and binary exponent of the groups' values (1e9 + 1e5 beside groups
// within 1e9 + 0..100) lie in the bulk's own magnitudes: they stay apart from the groups however
// many of them each layout still leaves beside the bulk, in every order and mirrored to negative
// values, and the groups end in clusters of their own.
TEST_F(ClusRowOrderTest, FarValuesOfTheBulksMagnitudeLeaveTheGroupsApart) {
  struct Case {
    std::string what;
    int rows;
    double offset, gap; // groups of rows / 3 values at offset + g * gap + [0, gap / 2], g = 0..2
    std::vector<double> far; // added to offset
    std::vector<Order> orders;
  };
  const std::vector<Order> every = {Order::Ascending, Order::Descending, Order::Shuffled, Order::FarFirst,
                                    Order::FarLast};
  std::vector<Case> cases = {
      {"990 values in groups near 1e9 and 1e9 + 1e5, 1e9 + 1e7", 990, 1e9, 40.0, {1e5, 1e7}, every},
      {"990 values in groups near -1e9 and -1e9 - 1e5, -1e9 - 1e7", 990, -1e9 - 100.0, 40.0, {-1e5, -1e7}, every},
      {"990 values in groups near 1e15 and 1e15 +- 1e6, 1e9, 1e12", 990, 1e15, 400.0,
       {1e6, -1e6, 1e9, -1e9, 1e12, -1e12}, every},
  };
  for (int rows : {990, 3000, 10000})
    for (double a : {1e3, 1e4, 1e5})
      for (double b : {1e6, 1e7, 5e7})
        cases.push_back({std::to_string(rows) + " values in groups near 1e9 and 1e9 + " + real(a) + ", 1e9 + " +
                             real(b),
                         rows, 1e9, 40.0, {a, b}, {Order::Shuffled}});
  int model = 0;
  for (const Case& c : cases) {
    ValueSet set{"", {}, {}};
    const int perGroup = c.rows / 3;
    for (int i = 0; i < 3 * perGroup; ++i)
      set.bulk.push_back(c.offset + c.gap * (i % 3) + c.gap / 2.0 * (i / 3) / (perGroup - 1));
    for (double f : c.far)
      set.far.push_back(c.offset + f);
    for (Order order : c.orders) {
      SCOPED_TRACE(c.what + ", " + orderName(order));
      fill(inOrder(set, order), 1);
      const std::string id = "g" + std::to_string(++model);
      const Built b = buildAndScore(id);
      EXPECT_EQ(b.usage, "active");
      // Group g's values lie within a quarter gap of offset + g * gap + gap / 4.
      expectGroupsApart(id, set.bulk.size(), c.gap, c.offset + c.gap / 4.0,
                        "ABS(S.V - " + real(c.offset) + ") <= " + real(3.0 * c.gap));
    }
  }
}

// Bounds the user gives a numeric field, with values outside them treated as missing or set to the
// bound: a far value outside the bounds does not set the field's distance unit, so the groups within
// the bounds end in clusters of their own, and the model scores every row that holds a value.
TEST_F(ClusRowOrderTest, AFarValueOutsideTheUsersBoundsLeavesTheGroupsApart) {
  auto boundedTask = [](const std::string& treatment) {
    std::string task = seriesTask();
    const std::string field = "<MiningField name=\"V\" type=\"numerical\"/>";
    task.replace(task.find(field), field.size(),
                 "<MiningField name=\"V\" type=\"numerical\">"
                 "<NumericalProperties lowerBound=\"0\" upperBound=\"1000\"/></MiningField>");
    const std::string settings = "<ClusSettings";
    task.insert(task.find(settings),
                "<FieldUsageEntry field=\"V\" outlierTreatment=\"" + treatment + "\"/>\n      ");
    return task;
  };
  std::vector<double> bulk;
  for (int g = 0; g < 3; ++g)
    for (int k = 0; k < 1000; ++k)
      bulk.push_back(400.0 * g + k / 5.0);
  const Order orders[] = {Order::Shuffled, Order::FarFirst, Order::FarLast};
  int model = 0;
  for (const char* treatment : {"asMissing", "asExtreme"}) {
    for (double far : {1e12, 1e6}) {
      for (Order order : orders) {
        SCOPED_TRACE(std::string(treatment) + ", " + real(far) + ", " + orderName(order));
        const std::vector<double> values = inOrder(ValueSet{"", bulk, {far}}, order);
        fill(values, 1);
        const std::string id = "b" + std::to_string(++model);
        buildTask(id, boundedTask(treatment));
        // Treated as missing, the far value leaves its row without a value to score.
        expectScored(scoredRows(id), values.size(), treatment == std::string("asMissing") ? 1 : 0);
        expectGroupsApart(id, bulk.size(), 400.0, 0.0, "S.V <= 1000");
      }
    }
  }
}

// A field of few distinct values beside one far value: the far value does not set the field's
// distance unit, so the groups of values still end in clusters of their own, in every order.
TEST_F(ClusRowOrderTest, AFarValueBesideFewDistinctValuesLeavesTheGroupsApart) {
  struct Case {
    const char* what;
    std::vector<double> bulk;
    double far;
    double gap; // group g holds the values within gap / 4 of start + g * gap
    double start;
  };
  std::vector<Case> cases;
  {
    Case c{"900 rows 1000 + 4g + b and 2000", {}, 2000.0, 4.0, 1001.0};
    for (int i = 0; i < 900; ++i)
      c.bulk.push_back(1000.0 + 4.0 * (i % 3) + (i / 3) % 3);
    cases.push_back(c);
  }
  {
    Case c{"900 rows of 5 or 6 and 1e6", {}, 1e6, 1.0, 5.0};
    for (int i = 0; i < 900; ++i)
      c.bulk.push_back(5.0 + i % 2);
    cases.push_back(c);
  }
  const Order orders[] = {Order::Ascending, Order::Shuffled, Order::FarFirst};
  int model = 0;
  for (const Case& c : cases) {
    for (Order order : orders) {
      SCOPED_TRACE(std::string(c.what) + ", " + orderName(order));
      fill(inOrder(ValueSet{"", c.bulk, {c.far}}, order), 1);
      const std::string id = "d" + std::to_string(++model);
      const Built b = buildAndScore(id);
      EXPECT_EQ(b.usage, "active");
      const std::vector<std::string> scored =
          scoredRows(id, "S.V < " + real(c.far));
      ASSERT_EQ(scored.size(), c.bulk.size());
      // No cluster holds rows of two groups (a group may take more than one cluster).
      std::map<std::string, std::set<int>> groupsOf;
      std::set<int> groups;
      for (const std::string& row : scored) {
        const size_t bar = row.find('|');
        const double v = std::strtod(row.substr(0, bar).c_str(), nullptr);
        const int group = static_cast<int>(std::floor((v - c.start) / c.gap + 0.5));
        const std::map<std::string, std::string> result = demclus_scoring_test::elements(row.substr(bar + 1));
        groupsOf[result.count("ClusID1") ? result.at("ClusID1") : "-"].insert(group);
        groups.insert(group);
      }
      for (const auto& cluster : groupsOf)
        EXPECT_EQ(cluster.second.size(), 1u) << "cluster " << cluster.first;
      EXPECT_GE(groupsOf.size(), groups.size());
    }
  }
}

// Three groups of values far apart and one row of a tiny number: the model keeps the groups apart in
// every order, whatever the tiny number (the smallest negative double used to turn the similarities
// of the clusters into no number and put every row into one cluster), and stores finite numbers only.
TEST_F(ClusRowOrderTest, ATinyValueLeavesTheGroupsApart) {
  std::vector<double> groups;
  for (int i = 0; i < 990; ++i)
    groups.push_back(400.0 * (i % 3) + 200.0 * (i / 3) / 329.0);
  const double tiny[] = {-4.9406564584124654e-324, 4.9406564584124654e-324, -1e-310, 2.2e-308, -0.0};
  const Order orders[] = {Order::Ascending, Order::Descending, Order::Shuffled, Order::FarFirst, Order::FarLast};
  int model = 0;
  for (double t : tiny) {
    for (Order order : orders) {
      SCOPED_TRACE(real(t) + ", " + orderName(order));
      const std::vector<double> values = inOrder(ValueSet{"", groups, {t}}, order);
      fill(values, 1);
      const std::string id = "t" + std::to_string(++model);
      const Built b = buildAndScore(id);
      EXPECT_EQ(b.usage, "active");
      std::smatch notFinite;
      EXPECT_FALSE(std::regex_search(b.pmml, notFinite, std::regex("[\\s\">]-?(INF|NaN|inf|nan)[\\s\"<]")))
          << notFinite.str();
      // The tiny value's row belongs to the first group.
      expectGroupsApart(id, values.size(), 400.0);
    }
  }
}

// Three groups of values (around 1, 3 and 5 times a scale, or just those three values) stay an
// active field and three clusters whatever the scale: the spread of a field is judged against the
// size of its values, so groups near 1e-250, whose squares are below the smallest double, are no
// field that hardly varies, and groups near 1e200, whose squares pass the largest double, are no
// field whose values all look alike.
TEST_F(ClusRowOrderTest, GroupsStayApartAtAnyScale) {
  const double scales[] = {1e-250, 1e-300, 1e200, 1e300};
  const double spreads[] = {0.4, 0.0};
  const Order orders[] = {Order::Ascending, Order::Descending, Order::Shuffled};
  int model = 0;
  for (double scale : scales) {
    for (double spread : spreads) {
      std::vector<double> groups;
      for (int i = 0; i < 990; ++i)
        groups.push_back(scale * (1.0 + 2.0 * (i % 3) + spread * (i / 3) / 329.0));
      for (Order order : orders) {
        SCOPED_TRACE(real(scale) + " spread " + real(spread) + ", " + orderName(order));
        const std::vector<double> values = inOrder(ValueSet{"", groups, {}}, order);
        fill(values, 1);
        const std::string id = "s" + std::to_string(++model);
        const Built b = buildAndScore(id);
        EXPECT_EQ(b.usage, "active");
        std::smatch notFinite;
        EXPECT_FALSE(std::regex_search(b.pmml, notFinite, std::regex("[\\s\">]-?(INF|NaN|inf|nan)[\\s\"<]")))
            << notFinite.str();
        expectGroupsApart(id, values.size(), 2.0 * scale);
        // The deviation of a continuous field (spread values; three values stay a discrete field)
        // in the model is a number of the values' size (about 1.63 times the scale), also where its
        // square lies beyond the double range.
        if (spread > 0) {
          const std::string deviation = attribute(b.pmml, "<NumericInfo", "standardDeviation");
          ASSERT_FALSE(deviation.empty());
          EXPECT_GT(std::stod(deviation), 1.5 * scale);
          EXPECT_LT(std::stod(deviation), 1.8 * scale);
        }
      }
    }
  }
}

// Groups whose spread is tiny beside their offset (groups 400 apart near 1e15, 0.4 apart near 1e12,
// well within the digits of a double) stay apart: the buckets are as narrow as the spread asks.
TEST_F(ClusRowOrderTest, GroupsNearALargeOffsetStayApart) {
  const struct {
    double offset, gap;
  } cases[] = {{1e15, 400.0}, {1e12, 0.4}};
  int model = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(real(c.offset) + " + groups " + real(c.gap) + " apart");
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i)
      values.push_back(c.offset + c.gap * (i % 3) + c.gap / 200.0 * ((i / 3) % 100));
    fill(values, 1);
    const std::string id = "o" + std::to_string(++model);
    const Built b = buildAndScore(id);
    EXPECT_EQ(b.usage, "active");
    // Group g's values lie within a quarter gap of offset + g * gap + gap / 4.
    expectGroupsApart(id, values.size(), c.gap, c.offset + c.gap / 4.0);
  }
}

// A categorical field whose one value holds 99 % of the rows hardly varies whether that value comes
// first or after more rare values than the field's value table holds.
TEST_F(ClusRowOrderTest, ACategoricalFieldOfOneFrequentValueHardlyVariesInAnyOrder) {
  std::vector<std::string> rare, frequent(9899, "z");
  for (int i = 0; i < 101; ++i)
    rare.push_back("r" + std::to_string(i));
  const struct {
    const char* what;
    bool rareFirst;
  } orders[] = {{"rare values first", true}, {"the frequent value first", false}};
  int model = 0;
  for (const auto& order : orders) {
    SCOPED_TRACE(order.what);
    std::vector<std::string> texts = order.rareFirst ? rare : frequent;
    const std::vector<std::string>& rest = order.rareFirst ? frequent : rare;
    texts.insert(texts.end(), rest.begin(), rest.end());
    run("DELETE FROM MINING.SERIES");
    for (size_t at = 0; at < texts.size(); at += 500) {
      std::string rows;
      for (size_t i = at; i < std::min(texts.size(), at + 500); ++i)
        rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(i) + ", " + std::to_string(i % 997) +
                ", '" + texts[i] + "')";
      run(("INSERT INTO MINING.SERIES VALUES " + rows).c_str());
    }
    const std::string id = "c" + std::to_string(++model);
    buildTask(id, seriesTask());
    EXPECT_EQ(attribute(pmmlOf(id), "<MiningField name=\"C\"", "usageType"), "supplementary");
  }
}

// A numeric field of few values keeps them as a value list in the model, where a row's value is
// looked up by equality: every value must be written so it reads back as itself (values of 16 or
// 17 digits, a bulk near 1e15 or 9e18 whose values differ in the last digits, the ends of the
// double range), every row must then be scored, and no number of the model may read back infinite.
TEST_F(ClusRowOrderTest, EveryValueOfAValueListReadsBackAsItself) {
  struct Case {
    const char* what;
    std::vector<double> values;
  };
  std::vector<Case> cases;
  {
    Case c{"30 values of 16 and 17 digits", {}};
    std::mt19937_64 random(119);
    for (int i = 0; i < 30; ++i)
      c.values.push_back(std::uniform_real_distribution<double>(0.0, 1000.0)(random));
    c.values.push_back(929.1142500200692);
    cases.push_back(c);
  }
  {
    Case c{"51 values 1e15 + k/8, twenty rows each", {}};
    for (int i = 0; i < 51 * 20; ++i)
      c.values.push_back(1e15 + 0.125 * (i % 51));
    cases.push_back(c);
  }
  {
    Case c{"51 values 9e18 + 1024k (a BIGINT near its end), twenty rows each", {}};
    for (int i = 0; i < 51 * 20; ++i)
      c.values.push_back(9e18 + 1024.0 * (i % 51));
    cases.push_back(c);
  }
  {
    Case c{"60 values 0..59 and the two ends of the double range", {}};
    for (int i = 0; i < 600; ++i)
      c.values.push_back(static_cast<double>(i % 60));
    c.values.push_back(DBL_MAX);
    c.values.push_back(-DBL_MAX);
    cases.push_back(c);
  }
  const Order orders[] = {Order::Ascending, Order::Shuffled};
  int model = 0;
  for (const Case& c : cases) {
    for (Order order : orders) {
      SCOPED_TRACE(std::string(c.what) + ", " + orderName(order));
      const std::vector<double> values = inOrder(ValueSet{"", c.values, {}}, order);
      fill(values, 1);
      const std::string id = "v" + std::to_string(++model);
      buildTask(id, seriesTask());
      const std::string pmml = pmmlOf(id);
      // The value list holds each value once, as a text that reads back as that value.
      std::vector<double> listed;
      const size_t field = pmml.find("<DataField name=\"V\"");
      ASSERT_NE(field, std::string::npos) << pmml.substr(0, 2000);
      const std::string list = pmml.substr(field, pmml.find("</DataField>", field) - field);
      const std::regex value("<Value value=\"([^\"]*)\"");
      for (std::sregex_iterator at(list.begin(), list.end(), value), end; at != end; ++at)
        listed.push_back(std::strtod((*at)[1].str().c_str(), nullptr));
      std::vector<double> distinct = c.values;
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, distinct);
      // No number of the model reads back beyond the double range.
      const std::regex huge("[-+]?[0-9.]+[eE]\\+?30[0-9]");
      for (std::sregex_iterator at(pmml.begin(), pmml.end(), huge), end; at != end; ++at)
        EXPECT_TRUE(std::isfinite(std::strtod(at->str().c_str(), nullptr))) << at->str();
      expectScored(scoredRows(id), values.size());
    }
  }
}

// Values that push the histogram to the ends of the double range or below the normal doubles: a
// build that succeeds must store a model whose every interval is ordered and finite, so that SELECT
// scores every row with it (a field it cannot lay out is left out of the clustering instead).
TEST_F(ClusRowOrderTest, ABuildThatSucceedsGivesAModelThatScoresEveryRow) {
  struct Case {
    const char* what;
    std::vector<double> values;
    const char* usage; // of V in the model
  };
  const double top = DBL_MAX;
  auto bulkAnd = [](int n, int copies, std::vector<double> far) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i)
      values.push_back(static_cast<double>(i));
    for (int c = 0; c < copies; ++c)
      values.insert(values.end(), far.begin(), far.end());
    return values;
  };
  std::vector<Case> cases = {
      {"1000 values and 16 rows at each end of the double range (3 %)", bulkAnd(1000, 16, {top, -top}), "active"},
      {"1000 values and 25 rows at each end of the double range (4.8 %)", bulkAnd(1000, 25, {top, -top}), "active"},
      {"1000 values and 50 rows at each of +-1e308 (10 %)", bulkAnd(1000, 50, {1e308, -1e308}), "active"},
      // Clusters whose values all lie at an end of the double range: their centres are those ends.
      {"500 rows at each end of the double range", bulkAnd(0, 500, {top, -top}), "active"},
      {"300 rows each at -1.797e308, 0 and 1.797e308", bulkAnd(0, 300, {-top, 0.0, top}), "active"},
  };
  {
    // Too fine for any bucket or distance unit: the field is left out (C, which varies, stays).
    Case c{"1000 values k * 1e-312, all below the normal doubles", {}, "supplementary"};
    for (int k = 0; k < 1000; ++k)
      c.values.push_back(k * 1e-312);
    cases.push_back(c);
  }
  {
    // A bulk of such values beside a far one is as fine: no buckets are laid over it (buckets as
    // narrow as its spread gave a model that could not score).
    Case c{"1000 values k * 1e-312 and 1e300", {}, "supplementary"};
    for (int k = 0; k < 1000; ++k)
      c.values.push_back(k * 1e-312);
    c.values.push_back(1e300);
    cases.push_back(c);
  }
  const Order orders[] = {Order::Ascending, Order::Shuffled};
  int model = 0;
  for (const Case& c : cases) {
    for (Order order : orders) {
      SCOPED_TRACE(std::string(c.what) + ", " + orderName(order));
      const std::vector<double> values = inOrder(ValueSet{"", c.values, {}}, order);
      fill(values, c.usage == std::string("active") ? 1 : 3);
      const std::string id = "w" + std::to_string(++model);
      buildTask(id, seriesTask());
      const std::string pmml = pmmlOf(id);
      const std::string usage = attribute(pmml, "<MiningField name=\"V\"", "usageType");
      EXPECT_EQ(usage.empty() ? "active" : usage, c.usage);
      std::smatch notFinite;
      EXPECT_FALSE(std::regex_search(pmml, notFinite, std::regex("[\\s\">]-?(INF|NaN|inf|nan)[\\s\"<]")))
          << notFinite.str();
      // Every interval of the model runs from its left end up to its right end.
      const std::regex interval("<Interval[^>]*leftMargin=\"([^\"]*)\"[^>]*rightMargin=\"([^\"]*)\"");
      for (std::sregex_iterator at(pmml.begin(), pmml.end(), interval), end; at != end; ++at)
        EXPECT_LE(std::strtod((*at)[1].str().c_str(), nullptr), std::strtod((*at)[2].str().c_str(), nullptr))
            << at->str();
      expectScored(scoredRows(id), values.size());
    }
  }
}
