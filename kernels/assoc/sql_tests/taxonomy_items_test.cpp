// Rule builds over a taxonomy by CALL on a real database, where the baskets hold values that the
// taxonomy also names as categories: such a value is one item, with the category's ancestors, counted
// in every basket that holds it or anything under it and listed once. Random taxonomies and baskets
// are checked against a count over the baskets extended by their ancestors, written here from the
// taxonomy's rows alone; models of data without such values keep their stored bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/build_tasks.h"
#include "engine/tests/model_document.h"
#include "kernels/assoc/sql_tests/sql_literal.h"
#include "kernels/assoc/tests/reference_cases.h"
#include "results/model/model_container.h"
#include "scoring/tests/scoring_fixture.h"

#include <zlib.h>

namespace taxonomy_items_test {
namespace {

using engine_test::attributeOf;
using engine_test::CallArg;
using Names = std::vector<std::string>; // sorted
using Link = std::pair<std::string, std::string>; // child, parent

using assoc_sql_test::literal;

std::string xmlText(const std::string& v) {
  std::string out;
  for (char ch : v)
    out += ch == '&' ? "&amp;" : ch == '<' ? "&lt;" : ch == '"' ? "&quot;" : std::string(1, ch);
  return out;
}

// What a rule model's document says: its items as listed, and its itemsets and rules by the values of
// their items with their support and confidence.
struct ModelText {
  Names listed;                                            // the value of every Item element
  std::map<Names, double> itemsets;                        // support
  std::map<std::pair<Names, std::string>, double> rules;   // (antecedent, consequent): support
  std::map<std::pair<Names, std::string>, double> confidences;
  std::vector<std::string> twice;                          // itemsets and rules read more than once
};

ModelText readModel(const std::string& pmml) {
  ModelText model;
  std::map<std::string, std::string> items;
  for (size_t at = pmml.find("<Item "); at != std::string::npos; at = pmml.find("<Item ", at + 1)) {
    items[attributeOf(pmml, at, "id")] = attributeOf(pmml, at, "value");
    model.listed.push_back(attributeOf(pmml, at, "value"));
  }
  std::map<std::string, Names> byId;
  for (size_t at = pmml.find("<Itemset "); at != std::string::npos; at = pmml.find("<Itemset ", at + 1)) {
    const size_t end = std::min(pmml.find("</Itemset>", at), pmml.find("<Itemset ", at + 1));
    Names names;
    for (size_t ref = pmml.find("<ItemRef ", at); ref != std::string::npos && ref < end;
         ref = pmml.find("<ItemRef ", ref + 1))
      names.push_back(items[attributeOf(pmml, ref, "itemRef")]);
    std::sort(names.begin(), names.end());
    byId[attributeOf(pmml, at, "id")] = names;
    if (!model.itemsets.emplace(names, std::stod(attributeOf(pmml, at, "support"))).second)
      model.twice.push_back(::testing::PrintToString(names));
  }
  for (size_t at = pmml.find("<AssociationRule "); at != std::string::npos;
       at = pmml.find("<AssociationRule ", at + 1)) {
    const Names& consequent = byId[attributeOf(pmml, at, "consequent")];
    const auto key = std::make_pair(byId[attributeOf(pmml, at, "antecedent")],
                                    consequent.size() == 1 ? consequent[0] : ::testing::PrintToString(consequent));
    if (!model.rules.emplace(key, std::stod(attributeOf(pmml, at, "support"))).second)
      model.twice.push_back(::testing::PrintToString(key));
    model.confidences[key] = std::stod(attributeOf(pmml, at, "confidence"));
  }
  return model;
}

// One category table of a taxonomy: its rows, and whether a value that stands as a parent in it is a
// category in every role (a recursive map) or its children lie one level below its parents.
struct CategoryMap {
  bool recursive = false;
  std::vector<Link> rows;
};

// The reference, by brute force: each basket extended by the ancestors of its values, every set of
// values that enough extended baskets hold and that pairs no value with one of its ancestors, and the
// rules of one consequent value from them.
struct Reference {
  long baskets = 0;
  std::map<Names, long> itemsets;                                     // count
  std::map<std::pair<Names, std::string>, std::pair<long, long>> rules; // count, antecedent count
};

// The parents of each value: a row links its child to its parent when the two differ and the child is
// a value of the data, or a child of a map above the data's level, or a value that another map names
// as a parent, or in a recursive map a value that the map names as a parent elsewhere. A value of the
// data and a category of the same text are one.
std::map<std::string, std::set<std::string>> parentsOf(const std::vector<CategoryMap>& maps,
                                                       const std::set<std::string>& data) {
  std::vector<std::set<std::string>> named(maps.size());
  for (size_t m = 0; m < maps.size(); ++m)
    for (const Link& row : maps[m].rows)
      if (row.first != row.second)
        named[m].insert(row.second);
  auto namedByAnother = [&](size_t m, const std::string& value) {
    for (size_t other = 0; other < maps.size(); ++other)
      if (other != m && named[other].count(value) > 0)
        return true;
    return false;
  };
  std::map<std::string, std::set<std::string>> parents;
  for (size_t m = 0; m < maps.size(); ++m)
    for (const Link& row : maps[m].rows)
      if (row.first != row.second &&
          (data.count(row.first) > 0 || m > 0 || namedByAnother(m, row.first) ||
           (maps[m].recursive && named[m].count(row.first) > 0)))
        parents[row.first].insert(row.second);
  return parents;
}

Reference bruteForce(const std::vector<std::vector<std::string>>& baskets, const std::vector<CategoryMap>& maps,
                     long minSupportPercent, long minConfidencePercent) {
  std::set<std::string> data;
  for (const auto& basket : baskets)
    data.insert(basket.begin(), basket.end());
  const auto parents = parentsOf(maps, data);
  std::function<void(const std::string&, std::set<std::string>&)> addAncestors =
      [&](const std::string& value, std::set<std::string>& into) {
        const auto found = parents.find(value);
        if (found == parents.end())
          return;
        for (const std::string& p : found->second)
          if (into.insert(p).second)
            addAncestors(p, into);
      };
  std::map<std::string, std::set<std::string>> ancestors;
  std::vector<std::set<std::string>> extended;
  for (const auto& basket : baskets) {
    std::set<std::string> all(basket.begin(), basket.end());
    for (const std::string& value : basket)
      addAncestors(value, all);
    extended.push_back(all);
    for (const std::string& value : all)
      addAncestors(value, ancestors[value]);
  }
  Reference r;
  r.baskets = static_cast<long>(baskets.size());
  auto frequent = [&](long count) { return count * 100 >= minSupportPercent * r.baskets; };
  std::map<std::string, long> single;
  for (const auto& basket : extended)
    for (const std::string& value : basket)
      ++single[value];
  std::map<Names, long> counts;
  for (const auto& basket : extended) {
    Names kept;
    for (const std::string& value : basket)
      if (frequent(single[value]))
        kept.push_back(value);
    for (uint32_t bits = 1; bits < (1u << kept.size()); ++bits) {
      Names subset;
      for (size_t k = 0; k < kept.size(); ++k)
        if (bits >> k & 1u)
          subset.push_back(kept[k]);
      ++counts[subset];
    }
  }
  for (const auto& [set, count] : counts) {
    bool related = false;
    for (const std::string& a : set)
      for (const std::string& b : set)
        related = related || ancestors[a].count(b) > 0;
    if (frequent(count) && !related)
      r.itemsets[set] = count;
  }
  for (const auto& [set, count] : r.itemsets) {
    if (set.size() < 2)
      continue;
    for (const std::string& consequent : set) {
      Names antecedent;
      for (const std::string& v : set)
        if (v != consequent)
          antecedent.push_back(v);
      const long before = r.itemsets.at(antecedent);
      if (count * 100 >= minConfidencePercent * before)
        r.rules[{antecedent, consequent}] = {count, before};
    }
  }
  return r;
}

bool near(double want, double have) { return std::fabs(want - have) <= 1e-5; }

class RuleTaxonomyItemsTest : public scoring_test::WithScoringFunctions<engine_test::BuildProcedureTest> {
protected:
  void SetUp() override {
    WithScoringFunctions::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  }

  //! A rule task over table (TID, ITEM) with the taxonomy of the category tables named, each with its
  //! map type, settings as the RuleSettings attributes and constraints as its content.
  static std::string task(const std::string& table, const std::vector<std::pair<std::string, bool>>& mapTables,
                          const std::string& settings, const std::string& options = "",
                          const std::string& constraints = "") {
    std::string taxonomy;
    for (size_t m = 0; m < mapTables.size(); ++m)
      taxonomy += "<CategoryMap name=\"level" + std::to_string(m) + "\" tableName=\"" + mapTables[m].first +
                  "\" childCol=\"CHILD\" parentCol=\"PARENT\" mapType=\"" +
                  (mapTables[m].second ? "recursive" : "non-recursive") + "\"/>";
    const bool withTaxonomy = !mapTables.empty();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
           "  <MiningTask name=\"rules\" trainData=\"basket\">\n"
           "    <MiningData name=\"basket\" tableName=\"" + table + "\">\n"
           "      <Column name=\"TID\" alias=\"TID\" sqlType=\"VARCHAR\"/>\n"
           "      <Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>\n"
           "    </MiningData>\n"
           "    <MiningSettings" + (options.empty() ? std::string() : " powerOptions=\"" + options + "\"") + ">\n"
           "      <LogicalDataSpec>\n"
           "        <MiningField name=\"TID\" type=\"categorical\"/>\n"
           "        <MiningField name=\"ITEM\" type=\"categorical\">" +
           (withTaxonomy ? "<CategoricalProperties taxonomy=\"shop\"/>" : "") + "</MiningField>\n" +
           (withTaxonomy ? "<Taxonomy name=\"shop\">" + taxonomy + "</Taxonomy>\n" : std::string()) +
           "      </LogicalDataSpec>\n"
           "      <FieldUsageEntry field=\"TID\" usageType=\"group\"/>\n"
           "      <FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>\n"
           "      <RuleSettings " + settings + ">" + constraints + "</RuleSettings>\n"
           "    </MiningSettings>\n"
           "  </MiningTask>\n"
           "</DataMining>\n";
  }

  //! Fills table (TID, ITEM) with the baskets, basket k under the id k.
  void loadBaskets(const std::string& table, const std::vector<std::vector<std::string>>& baskets) {
    run(("CREATE TABLE " + table + " (TID VARCHAR(20), ITEM VARCHAR(100))").c_str());
    std::string values;
    for (size_t k = 0; k < baskets.size(); ++k)
      for (const std::string& value : baskets[k])
        values += std::string(values.empty() ? "" : ", ") + "(" + literal(std::to_string(k)) + ", " + literal(value) + ")";
    if (!values.empty())
      run(("INSERT INTO " + table + " VALUES " + values).c_str());
  }

  //! Creates the category table of each map (name prefix plus its position) and gives their names.
  std::vector<std::pair<std::string, bool>> loadMaps(const std::string& prefix, const std::vector<CategoryMap>& maps) {
    std::vector<std::pair<std::string, bool>> tables;
    for (size_t m = 0; m < maps.size(); ++m) {
      const std::string table = prefix + std::to_string(m);
      run(("CREATE TABLE " + table + " (CHILD VARCHAR(100), PARENT VARCHAR(100))").c_str());
      std::string values;
      for (const Link& row : maps[m].rows)
        values += std::string(values.empty() ? "" : ", ") + "(" + literal(row.first) + ", " + literal(row.second) + ")";
      if (!values.empty())
        run(("INSERT INTO " + table + " VALUES " + values).c_str());
      tables.emplace_back(table, maps[m].recursive);
    }
    return tables;
  }

  //! Builds the model of task into the row id: the call's return code.
  SQLRETURN buildModel(const std::string& taskDocument, const std::string& id) {
    const std::vector<CallArg> args{engine_test::text(taskDocument), engine_test::kNull,
                                    engine_test::text("MINING.RULEMODELS"), engine_test::text("MODEL"),
                                    engine_test::text("ID"), engine_test::text(id)};
    return call("DM_BUILDRULEMODEL", args);
  }

  //! The document of the model in row id, as a user exports it.
  std::string documentOf(const std::string& id) {
    const std::vector<std::string> pmml =
        rows("SELECT VEKMX.DM_expRuleModel(MODEL) FROM MINING.RULEMODELS WHERE ID = " + literal(id));
    EXPECT_EQ(pmml.size(), 1u);
    return pmml.empty() ? std::string() : pmml[0];
  }

  //! Builds the baskets with the taxonomy of maps at the thresholds (percent) and compares the model
  //! with the brute force: every itemset and rule, its support and confidence, and each value listed once.
  void expectAsBruteForce(const std::string& name, const std::vector<std::vector<std::string>>& baskets,
                          const std::vector<CategoryMap>& maps, long minSupport, long minConfidence) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string basketTable = "MINING.B_" + upper, mapPrefix = "MINING.T_" + upper + "_";
    loadBaskets(basketTable, baskets);
    const auto tables = loadMaps(mapPrefix, maps);
    const SQLRETURN rc = buildModel(task(basketTable, tables, "minSupport=\"" + std::to_string(minSupport) +
                                                                  "\" minConfidence=\"" +
                                                                  std::to_string(minConfidence) + "\""),
                                    name);
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
    const ModelText model = readModel(documentOf(name));
    const Reference want = bruteForce(baskets, maps, minSupport, minConfidence);
    const double n = static_cast<double>(want.baskets);

    EXPECT_TRUE(model.twice.empty()) << ::testing::PrintToString(model.twice);
    std::map<std::string, int> listed;
    for (const std::string& value : model.listed)
      EXPECT_EQ(++listed[value], 1) << "listed twice: " << value;
    for (const auto& [set, count] : want.itemsets) {
      const auto have = model.itemsets.find(set);
      if (have == model.itemsets.end()) {
        ADD_FAILURE() << "itemset missing: " << ::testing::PrintToString(set) << " count " << count;
        continue;
      }
      EXPECT_TRUE(near(count / n, have->second))
          << ::testing::PrintToString(set) << " support " << have->second << " want " << count << "/" << n;
    }
    for (const auto& have : model.itemsets)
      EXPECT_EQ(want.itemsets.count(have.first), 1u) << "itemset not expected: " << ::testing::PrintToString(have.first);
    for (const auto& [rule, counts] : want.rules) {
      const auto have = model.rules.find(rule);
      if (have == model.rules.end()) {
        ADD_FAILURE() << "rule missing: " << ::testing::PrintToString(rule);
        continue;
      }
      EXPECT_TRUE(near(counts.first / n, have->second)) << ::testing::PrintToString(rule) << " support " << have->second;
      const double confidence = static_cast<double>(counts.first) / static_cast<double>(counts.second);
      EXPECT_TRUE(near(confidence, model.confidences.at(rule)))
          << ::testing::PrintToString(rule) << " confidence " << model.confidences.at(rule) << " want " << confidence;
    }
    for (const auto& have : model.rules) {
      EXPECT_EQ(want.rules.count(have.first), 1u) << "rule not expected: " << ::testing::PrintToString(have.first);
      EXPECT_EQ(std::count(have.first.first.begin(), have.first.first.end(), have.first.second), 0)
          << "a rule relates a value to itself: " << ::testing::PrintToString(have.first);
    }
  }
};

// The shapes a shop's category tables take where some sales are recorded at the category level.
TEST_F(RuleTaxonomyItemsTest, AValueOfTheBasketsThatIsAlsoACategoryIsOneItem) {
  const std::vector<std::vector<std::string>> milkBaskets = {{"milk"}, {"skim milk"}};
  const std::vector<std::vector<std::string>> breadBaskets = {
      {"milk", "bread"}, {"skim milk", "bread"}, {"skim milk"}, {"milk", "bread"}, {"bread"}, {"skim milk", "jam"}};
  const std::vector<std::vector<std::string>> cheeseBaskets = {{"kase"}, {"x"}};
  const struct {
    const char* name;
    const std::vector<std::vector<std::string>>& baskets;
    std::vector<CategoryMap> maps;
  } cases[] = {
      {"recursive", milkBaskets, {{true, {{"skim milk", "milk"}, {"milk", "dairy"}}}}},
      {"recursive_rows_reversed", milkBaskets, {{true, {{"milk", "dairy"}, {"skim milk", "milk"}}}}},
      {"one_level", breadBaskets, {{false, {{"skim milk", "milk"}}}}},
      {"one_level_with_the_values_parent", breadBaskets, {{false, {{"skim milk", "milk"}, {"milk", "dairy"}}}}},
      {"two_levels", breadBaskets, {{false, {{"skim milk", "milk"}, {"jam", "spreads"}}},
                                    {false, {{"milk", "dairy"}, {"spreads", "food"}, {"dairy", "food"}}}}},
      // A child of the first table that no basket holds and only the second table names as a
      // category: kase under cf under misc.
      {"child_named_above", cheeseBaskets,
       {{true, {{"cf", "misc"}}}, {true, {{"kase", "cf"}}}}},
      {"child_named_above_first_flat", cheeseBaskets,
       {{false, {{"cf", "misc"}}}, {true, {{"kase", "cf"}}}}},
      {"child_named_above_both_flat", cheeseBaskets,
       {{false, {{"cf", "misc"}}}, {false, {{"kase", "cf"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectAsBruteForce(c.name, c.baskets, c.maps, 10, 30);
  }
  // Every basket holds a dairy product, and the data's milk is counted with the skim milk under it.
  ModelText recursive = readModel(documentOf("recursive"));
  EXPECT_TRUE(near(recursive.itemsets[Names{"dairy"}], 1.0));
  EXPECT_TRUE(near(recursive.itemsets[Names{"milk"}], 1.0));
  ModelText oneLevel = readModel(documentOf("one_level"));
  EXPECT_TRUE(near(oneLevel.rules[{Names{"milk"}, "bread"}], 3.0 / 6.0));
  EXPECT_TRUE(near(oneLevel.confidences[{Names{"milk"}, "bread"}], 3.0 / 5.0));
  for (const char* name : {"child_named_above",
                           "child_named_above_first_flat",
                           "child_named_above_both_flat"}) {
    SCOPED_TRACE(name);
    ModelText cheese = readModel(documentOf(name));
    EXPECT_TRUE(near(cheese.itemsets[Names{"misc"}], 0.5));
    EXPECT_TRUE(near(cheese.itemsets[Names{"cf"}], 0.5));
  }
}

// A cycle the shared value closes through category tables that are not recursive is refused as a
// recursive table's cycle is: milk under skim milk and skim milk under milk, both sold.
TEST_F(RuleTaxonomyItemsTest, ACycleThroughAValueOfTheDataIsRefused) {
  loadBaskets("MINING.B_CYCLE", {{"milk", "bread"}, {"skim milk"}});
  const auto tables = loadMaps("MINING.T_CYCLE", {{false, {{"milk", "skim milk"}, {"skim milk", "milk"}}}});
  EXPECT_EQ(buildModel(task("MINING.B_CYCLE", tables, "minSupport=\"10\" minConfidence=\"10\""), "cycle"),
            SQL_ERROR);
  EXPECT_NE(last.text.find("8109"), std::string::npos) << last.text;
}

// Random taxonomies over twelve values in one to three maps, each one level above the last, recursive
// or not, with rows that only go up the order of the values (no cycle): diamonds, values the baskets
// hold that are also categories, categories no basket holds, rows whose child the data lacks, children
// of the first map that only a later map names as categories, self rows and a row in two maps. The
// baskets hold the lower values mostly.
TEST_F(RuleTaxonomyItemsTest, RandomTaxonomiesCountAsTheBasketsExtendedByTheirAncestors) {
  const int kRounds = 24;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::mt19937 random(static_cast<uint32_t>(1000 + round));
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const int valueCount = 12;
    std::vector<std::string> values;
    for (int v = 0; v < valueCount; ++v)
      values.push_back("v" + std::to_string(v));
    std::vector<std::vector<std::string>> baskets(static_cast<size_t>(20 + below(21)));
    for (auto& basket : baskets) {
      const int length = 1 + below(3);
      for (int k = 0; k < length; ++k) {
        const int v = below(4) == 0 ? below(valueCount) : below(valueCount / 2);
        if (std::find(basket.begin(), basket.end(), values[v]) == basket.end())
          basket.push_back(values[v]);
      }
    }
    const int mapCount = 1 + below(3);
    std::vector<CategoryMap> maps(static_cast<size_t>(mapCount));
    for (auto& map : maps)
      map.recursive = below(2) == 0;
    const int rowCount = 6 + below(10);
    for (int k = 0; k < rowCount; ++k) {
      const int child = below(valueCount - 1);
      const int parent = child + 1 + below(valueCount - 1 - child);
      maps[static_cast<size_t>(below(mapCount))].rows.emplace_back(values[child], values[parent]);
    }
    if (below(2) == 0) {
      // A diamond: x under y and z, both under w.
      const int x = below(valueCount - 3);
      const int y = x + 1 + below(valueCount - 3 - x);
      const int z = y + 1 + below(valueCount - 2 - y);
      const int w = z + 1 + below(valueCount - 1 - z);
      for (const Link& row : {Link{values[x], values[y]}, Link{values[x], values[z]}, Link{values[y], values[w]},
                              Link{values[z], values[w]}})
        maps[static_cast<size_t>(below(mapCount))].rows.push_back(row);
    }
    if (below(3) == 0) {
      const std::string& v = values[below(valueCount)];
      maps[static_cast<size_t>(below(mapCount))].rows.emplace_back(v, v);
    }
    if (!maps[0].rows.empty() && below(2) == 0)
      maps.back().rows.push_back(maps[0].rows[0]);
    if (mapCount > 1 && below(2) == 0) {
      // A child of the first map that the baskets rarely hold, named as a category only by a later
      // map above a value they mostly hold.
      const int c = valueCount / 2 + below(valueCount / 2 - 1);
      maps[0].rows.emplace_back(values[c], values[c + 1 + below(valueCount - 1 - c)]);
      maps[static_cast<size_t>(1 + below(mapCount - 1))].rows.emplace_back(values[below(valueCount / 2)],
                                                                            values[c]);
    }
    // A category table must hold rows.
    for (auto& map : maps)
      if (map.rows.empty()) {
        const int child = below(valueCount - 1);
        map.rows.emplace_back(values[child], values[child + 1 + below(valueCount - 1 - child)]);
      }
    expectAsBruteForce("r" + std::to_string(round), baskets, maps, 11, 37);
    if (HasFailure())
      break;
  }
}

// A fixture of a stored model: the basket rows ("\\N" stands for NULL), one category table, and the
// settings, options and item constraints of its task.
struct StoredCase {
  std::string name, settings, options, constraints;
  CategoryMap taxonomy;
  std::vector<Link> rows;
};

// The cases of the brute-force reference of the rule build, as fixtures of stored models.
std::vector<StoredCase> referenceCases() {
  std::vector<StoredCase> cases;
  for (const assoc_test::ReferenceCase& r : assoc_test::readCases()) {
    StoredCase c{r.name, r.settings, r.options, "", {r.recursive, r.taxonomy}, r.rows};
    if (!r.constraintKind.empty()) {
      c.constraints = "<ItemConstraints type=\"" + r.constraintKind + "\">";
      for (const std::string& item : r.constraintItems)
        c.constraints += "<Item name=\"" + xmlText(item) + "\"/>";
      c.constraints += "</ItemConstraints>";
    }
    cases.push_back(c);
  }
  return cases;
}

// FNV-1a over text, in hexadecimal.
std::string digestOf(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text)
    h = (h ^ c) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// A stored model given in hexadecimal as it compares with one stored before: its header without the
// creation time (the build's own) and the length of its compressed member, the text the member holds,
// and the member's check sum and length ("" when it cannot be read so). The compressed bytes themselves
// are the zlib's at hand.
std::string comparable(const std::string& hex) {
  std::string bytes;
  for (size_t k = 0; k + 1 < hex.size(); k += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
  using namespace VEKModelLayout;
  const std::string gzip(reinterpret_cast<const char*>(kGzipHeader), sizeof kGzipHeader);
  const size_t member = bytes.find(gzip);
  if (member == std::string::npos || member < kInnerSize || bytes.size() < member + kGzipFraming)
    return std::string();
  std::string out = bytes.substr(0, member);
  out.replace(kCreationTime, 4, 4, '-');
  out.replace(member - kInnerSize + kStoredLength, 4, 4, '-');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return std::string();
  z.next_in = reinterpret_cast<Bytef*>(&bytes[member + sizeof kGzipHeader]);
  z.avail_in = static_cast<uInt>(bytes.size() - member - sizeof kGzipHeader);
  char chunk[4096];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  const size_t rest = z.avail_in;
  inflateEnd(&z);
  if (rc != Z_STREAM_END)
    return std::string();
  return out + bytes.substr(bytes.size() - rest);
}

// The stored models of the reference cases, and of the procedure tests' baskets under the
// demonstration's goods table, keep the bytes they had before a value of the data could be a category
// (none of these holds such a value). The digests were taken from the models the build stored then.
TEST_F(RuleTaxonomyItemsTest, ModelsWithoutSuchValuesKeepTheirStoredBytes) {
  std::vector<StoredCase> cases = referenceCases();
  const std::vector<Link> shop = {{"1", "bread"}, {"1", "jam"}, {"1", "milk"}, {"2", "bread"}, {"2", "jam"},
                                  {"3", "bread"}, {"3", "milk"}, {"4", "jam"},  {"4", "milk"}, {"5", "bread"},
                                  {"5", "jam"}};
  const std::vector<Link> goods = {{"bread", "bakery"}, {"biscuits", "bakery"}, {"butter", "dairy"},
                                   {"milk", "dairy"},   {"jam", "spreads"},     {"coffee", "drinks"},
                                   {"tea", "drinks"},   {"sugar", "pantry"}};
  cases.push_back({"goods", "minSupport=\"10\" minConfidence=\"10\"", "", "", {false, goods}, shop});
  std::vector<Link> groups = goods;
  groups.insert(groups.end(), {{"bakery", "food"}, {"dairy", "food"}, {"spreads", "food"}, {"food", "food"}});
  cases.push_back({"goods in groups", "minSupport=\"10\" minConfidence=\"10\"", "", "", {true, groups}, shop});

  const std::map<std::string, std::string> stored = {
      {"small", "82abcf7c057ec615"},
      {"small at support 0 (automatic)", "583b29ee84ffcee3"},
      {"small at confidence 0", "d49bd2ebb5bf3230"},
      {"small at confidence 100", "a3c44a06a9d2bfd0"},
      {"small at support 100", "5130ce7a72a62221"},
      {"small with rules of two items", "ab03b87c712400de"},
      {"small with rules of three items", "8721e667b7b3936f"},
      {"small with itemsets of one item only", "afa4e78840e4ac6f"},
      {"small in customer mode", "cbd530256475e24e"},
      {"small with a support interval at 95 percent", "24727628563667b1"},
      {"small with a support interval at 99.9 percent", "fff908d999aec2c5"},
      {"small through the hash filter option", "36b427dffdf40ada"},
      {"small with the item filter always on", "69cdeeda4315502c"},
      {"small limited to the first 12 transactions", "88fe57ae4023cb48"},
      {"small in three passes at most", "1de9703395de0243"},
      {"small at a support count of 4", "3ec95e018fcda467"},
      {"small at automatic support from the options", "38e98054ed249463"},
      {"small with support and confidence from the options", "a68e448284859739"},
      {"small in a budget that ends at pairs", "519664714b11048b"},
      {"exact counts of whole transactions", "b97bcfc6080ad39b"},
      {"support and confidence exactly at the threshold", "ec015204906b6929"},
      {"confidence just above an exact ratio", "768ce9a4c774b034"},
      {"7 percent of 100 transactions", "e3fc5dbce95cd2c3"},
      {"interest 2 with ratios of exactly 0.5 and 2", "1cf549979c9651db"},
      {"lift 2.5 met exactly by an itemset", "e9c0466e21cfea89"},
      {"lift 1.5 met exactly by a rule", "f1bd6606bef33fad"},
      {"29 and 57 percent", "9281a83a7724ef3d"},
      {"medium", "d61ecdbc94ce2a42"},
      {"medium at a higher support", "90ece26c2ec704e6"},
      {"medium without merged passes", "67a76e313988070d"},
      {"medium with negative itemsets", "9e4fe5b6b93c9b9c"},
      {"one row", "b76ce8e8495ea82e"},
      {"items that avoid each other, negative itemsets", "853c396373706c14"},
      {"medium in a small memory budget", "a552121678c3be8c"},
      {"duplicate items within transactions", "666d11ac191aabfc"},
      {"transactions of one item", "7460d6a8f1bfbe8b"},
      {"very long transactions", "7032f725e6154a4b"},
      {"one transaction of 25 items, pairs", "d7d9024a28fc5b03"},
      {"item names beyond ASCII and markup", "a19fab88e9dcdcc6"},
      {"missing values", "af0a7fbc08f5a5fe"},
      {"including two items", "6dce51f9d00b4351"},
      {"excluding two items", "c4b890d6ee69e828"},
      {"including a name the data lacks", "bace2b570ec05d3f"},
      {"including names beyond ASCII", "7a9b25002dc4e611"},
      {"taxonomy of items under groups", "acac939a66334ebc"},
      {"taxonomy with an including group", "6b6b318b5324ffd3"},
      {"taxonomy without pairs of a common ancestor", "00658224294085b1"},
      {"taxonomy with an excluding group", "a1da445d8426c6d9"},
      {"recursive taxonomy of two levels", "d64c0c4af4befe07"},
      {"goods", "25cd8c98e00a52c6"},
      {"goods in groups", "741c3c7a24a01d67"},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const StoredCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::string table = "MINING.REF" + std::to_string(k), id = "ref" + std::to_string(k);
    run(("CREATE TABLE " + table + " (TID VARCHAR(20), ITEM VARCHAR(100))").c_str());
    for (size_t from = 0; from < c.rows.size(); from += 400) {
      std::string values;
      for (size_t r = from; r < c.rows.size() && r < from + 400; ++r) {
        auto sql = [](const std::string& v) { return v == "\\N" ? std::string("NULL") : literal(v); };
        values += std::string(values.empty() ? "" : ", ") + "(" + sql(c.rows[r].first) + ", " + sql(c.rows[r].second) + ")";
      }
      run(("INSERT INTO " + table + " VALUES " + values).c_str());
    }
    std::vector<std::pair<std::string, bool>> tables;
    if (!c.taxonomy.rows.empty())
      tables = loadMaps("MINING.REFTAX" + std::to_string(k) + "_", {c.taxonomy});
    const SQLRETURN rc = buildModel(task(table, tables, c.settings, c.options, c.constraints), id);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
    const std::vector<std::string> model = rows("SELECT HEX(MODEL) FROM MINING.RULEMODELS WHERE ID = " + literal(id));
    const std::string read = model.size() == 1 ? comparable(model[0]) : std::string();
    const std::string have = read.empty() ? "unreadable" : digestOf(read);
    const auto want = stored.find(c.name);
    EXPECT_TRUE(want != stored.end() && want->second == have) << "{\"" << c.name << "\", \"" << have << "\"},";
  }
}

} // namespace
} // namespace taxonomy_items_test
