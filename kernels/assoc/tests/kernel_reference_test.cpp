// The rule build against brute-force references: generated basket tables (thresholds met exactly,
// automatic support, length limits, duplicates, one-item and very long transactions, missing
// values, names beyond ASCII, item constraints, a taxonomy) run from a task document to the
// association result, and every itemset and rule with its counts and measures compared with what
// data/make_reference.py worked out by counting each transaction's subsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/message.h"
#include "kernels/assoc/itemset.h"
#include "kernels/assoc/itemset_list.h"
#include "kernels/assoc/kernel.h"
#include "kernels/assoc/tests/kernel_build_fixture.h"
#include "kernels/assoc/tests/reference_cases.h"
#include "params/assoc_parameters.h"
#include "results/model/headed_model.h"

namespace {

using assoc_test::Measures;
using assoc_test::Names;
using assoc_test::readCases;
using assoc_test::ReferenceCase;

// The two-character text \N marks a missing value and becomes an unquoted NULL, so it cannot be
// stored as ordinary text. Any other value is put in single quotes with each apostrophe doubled,
// as SQL requires: O'Neil gives 'O''Neil', and an empty value gives '', which is not NULL here.
std::string sqlText(const std::string& v) {
  if (v == "\\N")
    return "NULL";
  std::string out = "'";
  for (char ch : v)
    out += ch == '\'' ? std::string("''") : std::string(1, ch);
  return out + "'";
}

// Works one character at a time, so the ampersand that starts a replacement is not escaped again.
// It covers what would break an attribute value in double quotes, the only place document() uses
// it; an apostrophe or a greater-than sign may stand there as it is.
std::string xmlText(const std::string& v) {
  std::string out;
  for (char ch : v)
    out += ch == '&' ? "&amp;" : ch == '<' ? "&lt;" : ch == '"' ? "&quot;" : std::string(1, ch);
  return out;
}

// The tolerance is absolute up to 1 and relative beyond: a wanted 0.25 allows a gap of 1e-9, a
// wanted 2000 one of 2e-6. A NaN on either side compares false and so counts as a mismatch.
bool near(double want, double have) { return std::fabs(want - have) <= 1e-9 * std::max(1.0, std::fabs(want)); }

// A case goes through load(), document(), the inherited build() and compare(), in that order. The
// helpers take the case as an argument and do not call GetParam(), which lets KernelOutcomeTest
// reuse them from TEST_F tests that have no parameter.
class KernelReferenceTest : public assoc_test::KernelBuildTest,
                            public ::testing::WithParamInterface<ReferenceCase> {
protected:
  void load(const ReferenceCase& c) {
    run("CREATE TABLE BASKET (TID VARCHAR(20), ITEM VARCHAR(100))");
    // Rows go in as multi-row inserts of at most 400, so 950 rows make statements of 400, 400 and
    // 150. Without rows no insert runs and the table stays empty.
    for (size_t from = 0; from < c.rows.size(); from += 400) {
      std::string insert = "INSERT INTO BASKET VALUES ";
      for (size_t k = from; k < c.rows.size() && k < from + 400; ++k)
        insert += (k > from ? ", (" : "(") + sqlText(c.rows[k].first) + ", " + sqlText(c.rows[k].second) + ")";
      run(insert);
    }
    // document() tests the same condition before it names ITEMTAX, so the table and the reference
    // to it exist together or not at all. Change both or neither.
    if (!c.taxonomy.empty()) {
      run("CREATE TABLE ITEMTAX (CHILD VARCHAR(100), PARENT VARCHAR(100))");
      for (const auto& link : c.taxonomy)
        run("INSERT INTO ITEMTAX VALUES (" + sqlText(link.first) + ", " + sqlText(link.second) + ")");
    }
  }

  // Only the constraint items are escaped. The settings are pasted in as ready-made attributes and
  // the options as the inside of a quoted attribute, so a case must supply text that is already
  // valid there; a double quote within the options would end the attribute early.
  std::string document(const ReferenceCase& c) {
    std::string constraints;
    // The kind decides whether the element is written; items given without a kind are ignored.
    if (!c.constraintKind.empty()) {
      constraints = "<ItemConstraints type=\"" + c.constraintKind + "\">";
      for (const std::string& item : c.constraintItems)
        constraints += "<Item name=\"" + xmlText(item) + "\"/>";
      constraints += "</ItemConstraints>";
    }
    const bool taxonomy = !c.taxonomy.empty();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
           "  <MiningTask name=\"rules\" trainData=\"basket\">\n"
           "    <MiningData name=\"basket\" tableName=\"BASKET\">\n"
           "      <Column name=\"TID\" alias=\"TID\" sqlType=\"VARCHAR\"/>\n"
           "      <Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>\n"
           "    </MiningData>\n"
           "    <MiningSettings" +
           (c.options.empty() ? std::string() : " powerOptions=\"" + c.options + "\"") +
           ">\n"
           "      <LogicalDataSpec>\n"
           "        <MiningField name=\"TID\" type=\"categorical\"/>\n"
           "        <MiningField name=\"ITEM\" type=\"categorical\">" +
           (taxonomy ? "<CategoricalProperties taxonomy=\"shop\"/>" : "") + "</MiningField>\n" +
           (taxonomy ? "<Taxonomy name=\"shop\"><CategoryMap name=\"groups\" tableName=\"ITEMTAX\" childCol=\"CHILD\""
                       " parentCol=\"PARENT\" mapType=\"" +
                           std::string(c.recursive ? "recursive" : "non-recursive") + "\"/></Taxonomy>\n"
                     : std::string()) +
           "      </LogicalDataSpec>\n"
           "      <FieldUsageEntry field=\"TID\" usageType=\"group\"/>\n"
           "      <FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>\n"
           "      <RuleSettings " +
           c.settings + ">" + constraints +
           "</RuleSettings>\n"
           "    </MiningSettings>\n"
           "  </MiningTask>\n"
           "</DataMining>\n";
  }

  // The items of a set are indexes into the result's item names. Sorting the names makes the key
  // independent of how the kernel numbered the items, which the reference does not know. It reads
  // the result held by parameters, so build() must have run.
  Names namesOf(const VEKDAssocItemset& set) {
    Names out;
    const VEKArray<VEKString>& names = *parameters->getResult()->getItemNames();
    for (long j = 0; j < set.items->count; ++j)
      out.push_back(names.get(set.items->get(j)).c_str());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Turns the result into maps keyed by names and checks them against the reference in both
  // directions. A failing ASSERT leaves only this function, not the calling test, so code added
  // after a call to it would still run.
  void compare(const ReferenceCase& c) {
    VEKDAssociationResult& r = *parameters->getResult();
    EXPECT_EQ(c.transactions, r.numberOfTransactions);
    EXPECT_EQ(c.items, r.numberOfItems);
    EXPECT_EQ(c.maxLength, r.maxNumberOfItemsPerTA);
    EXPECT_TRUE(near(c.averageLength, r.avgNumberOfItemsPerTA)) << r.avgNumberOfItemsPerTA;
    EXPECT_TRUE(near(c.minSupport, r.minimumSupport)) << r.minimumSupport;
    EXPECT_TRUE(near(c.minConfidence, r.minimumConfidence)) << r.minimumConfidence;
    EXPECT_EQ(c.limit, r.lengthLimit);

    // Itemsets: the same sets with the same counts and measures.
    std::map<Names, Measures> sets;
    const VEKArray<VEKDAssocItemset*>* itemsets = r.getItemsets();
    ASSERT_NE(nullptr, itemsets);
    for (long i = 0; i < itemsets->count; ++i) {
      // The result's list is typed by the base class, while the measures compared below are read
      // from the derived one.
      const auto* set = dynamic_cast<const VEKALargeItemset*>(itemsets->get(i));
      ASSERT_NE(nullptr, set);
      // Rules refer to itemsets by their position in this list, so the stored index has to agree
      // with the position.
      EXPECT_EQ(i, set->getIndex());
      const Names key = namesOf(*set);
      // Has to come before the assignment below, which would silently overwrite the first of two
      // equal sets.
      EXPECT_EQ(0u, sets.count(key)) << "twice: " << ::testing::PrintToString(key);
      // The order fixes the meaning of the generic fields: first is the ratio, second the
      // difference, third and fourth the lower and upper bound. The comparisons below depend on
      // it.
      sets[key] = {set->supportCount, set->supportRatio, set->supportDifference, set->supportLowerBound,
                   set->supportUpperBound};
    }
    for (const auto& want : c.itemsets) {
      auto have = sets.find(want.first);
      if (have == sets.end()) {
        // Records the failure and goes on, so one run reports every missing itemset and the end
        // iterator is never dereferenced.
        ADD_FAILURE() << "itemset missing: " << ::testing::PrintToString(want.first);
        continue;
      }
      EXPECT_EQ(want.second.count, have->second.count) << ::testing::PrintToString(want.first);
      EXPECT_TRUE(near(want.second.first, have->second.first))
          << ::testing::PrintToString(want.first) << " ratio " << have->second.first << " want " << want.second.first;
      EXPECT_TRUE(near(want.second.second, have->second.second))
          << ::testing::PrintToString(want.first) << " difference " << have->second.second;
      EXPECT_TRUE(near(want.second.third, have->second.third) && near(want.second.fourth, have->second.fourth))
          << ::testing::PrintToString(want.first) << " interval " << have->second.third << " "
          << have->second.fourth;
    }
    // The loop above finds only what is missing; this one finds what is too much.
    for (const auto& have : sets)
      EXPECT_EQ(1u, c.itemsets.count(have.first)) << "itemset not expected: " << ::testing::PrintToString(have.first);

    // Rules: the same rules with their measures, each pointing at its own itemsets, in the order of
    // their itemsets and, within one itemset, of their consequent items.
    std::map<Names, Measures> rules;
    const VEKArray<VEKDAssocRule*>* list = r.getRules();
    ASSERT_NE(nullptr, list);
    // -1 lies below every valid index, so the first rule passes the order checks.
    long lastItemset = -1, lastConsequent = -1;
    for (long i = 0; i < list->count; ++i) {
      const auto* rule = dynamic_cast<const VEKARule*>(list->get(i));
      ASSERT_NE(nullptr, rule);
      const VEKDAssocItemset& antecedent = *itemsets->get(rule->antecedent);
      const VEKDAssocItemset& consequent = *itemsets->get(rule->consequent);
      const VEKDAssocItemset& whole = *itemsets->get(rule->ruleItemset);
      // Fatal, because the code below takes the first name and the first item of the consequent as
      // the whole of it.
      ASSERT_EQ(1, consequent.items->count);
      Names key = namesOf(antecedent);
      Names all = key;
      all.push_back(namesOf(consequent)[0]);
      std::sort(all.begin(), all.end());
      // Antecedent and consequent together must give exactly the rule's itemset. An item on both
      // sides would appear twice in the joined names and fail here too.
      EXPECT_EQ(all, namesOf(whole));
      EXPECT_EQ(whole.supportCount, rule->supportCount);
      // With the consequent in front and the sorted antecedent after it, rules from one itemset
      // keep different keys: A and B giving C is {C, A, B}, A and C giving B is {B, A, C}. The
      // joined list was copied from the key earlier, so it is not affected.
      key.insert(key.begin(), namesOf(consequent)[0]);
      EXPECT_EQ(0u, rules.count(key)) << "twice: " << ::testing::PrintToString(key);
      // Rules fill three measures, confidence, lift and confidence difference, so the comparison
      // below leaves the fourth field alone.
      rules[key] = {rule->supportCount, rule->confidence, rule->lift, rule->confidenceDifference};
      // Equal neighbours are allowed here since one itemset can yield several rules; within such a
      // run the consequent item must strictly rise, for example 0, 1, 2 for the three rules of
      // items 0, 1 and 2.
      EXPECT_LE(lastItemset, rule->ruleItemset);
      if (lastItemset == rule->ruleItemset) {
        EXPECT_LT(lastConsequent, consequent.items->get(0));
      }
      lastItemset = rule->ruleItemset;
      lastConsequent = consequent.items->get(0);
    }
    for (const auto& want : c.rules) {
      auto have = rules.find(want.first);
      if (have == rules.end()) {
        ADD_FAILURE() << "rule missing (consequent first): " << ::testing::PrintToString(want.first);
        continue;
      }
      EXPECT_EQ(want.second.count, have->second.count);
      EXPECT_TRUE(near(want.second.first, have->second.first)) << ::testing::PrintToString(want.first);
      EXPECT_TRUE(near(want.second.second, have->second.second)) << ::testing::PrintToString(want.first);
      EXPECT_TRUE(near(want.second.third, have->second.third)) << ::testing::PrintToString(want.first);
    }
    for (const auto& have : rules)
      EXPECT_EQ(1u, c.rules.count(have.first)) << "rule not expected: " << ::testing::PrintToString(have.first);
    // A build that finds no rules still succeeds, but has to say so. This looks at the last
    // message, so nothing that issues messages may be put between the build and this check.
    if (c.rules.empty()) {
      EXPECT_EQ(8113, VEKMsg::getLastMessageNumber());
    }
  }
};

// The tables must be filled before the build, as the document only names them. The model is merely
// checked to exist; the itemsets and rules are compared through the result that the parameters
// hold.
TEST_P(KernelReferenceTest, EveryItemsetAndRuleAsCountedByBruteForce) {
  const ReferenceCase& c = GetParam();
  load(c);
  ASSERT_EQ(0, build(document(c))) << VEKMsg::getLastMessageNumber();
  ASSERT_NE(nullptr, model);
  compare(c);
}

// One test per case, named after it.
INSTANTIATE_TEST_SUITE_P(Baskets, KernelReferenceTest, ::testing::ValuesIn(readCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs distinct names, so two cases that differ only in replaced
                           // characters would collide.
                           std::string name;
                           // The cast matters for names beyond ASCII: isalnum is undefined for a
                           // negative char.
                           for (char ch : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

} // namespace

namespace {

// The ways a build ends through the kernel entry: refused with its message and no model, or
// finished with a warning and a model.
class KernelOutcomeTest : public KernelReferenceTest {};

TEST_F(KernelOutcomeTest, MessagesStatusesAndModels) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string settings, options;
    std::vector<std::pair<std::string, std::string>> taxonomy;
    short status;
    long message; // -1: a success whose last message is not of the kernel
    short severity;
    const char* text;
  };
  // Five transactions: each item is in four of them, each pair in three, and all three items
  // together in two (1 and 5).
  const std::vector<std::pair<std::string, std::string>> basket = {
      {"1", "A"}, {"1", "B"}, {"1", "C"}, {"2", "A"}, {"2", "B"}, {"3", "A"},
      {"3", "C"}, {"4", "B"}, {"4", "C"}, {"5", "A"}, {"5", "B"}, {"5", "C"}};
  // The triple's support of 2/5 meets the 40 percent exactly. Confidences are 3/4 from one item to
  // another and 2/3 from a pair to the third, so all nine rules with a single consequent pass 60
  // percent.
  const std::string usual = "minSupport=\"40\" minConfidence=\"60\"";
  // Two baskets of the same 300 items: every one of the 44,850 pairs is frequent, 3.5 MB of
  // pairs against 180 KB of pair counts.
  std::vector<std::pair<std::string, std::string>> widePair;
  for (const char* id : {"1", "2"})
    for (int i = 0; i < 300; ++i)
      widePair.emplace_back(id, "I" + std::to_string(i));
  // Refusals pair status -2 with severity -2, warnings status 0 with severity 1. The last column
  // is the first argument of the message, such as the offending option or the path of the cycle.
  const Case cases[] = {
      {"rows without items", {{"1", "\\N"}, {"2", ""}}, usual, "", {}, -2, 8110, -2, ""},
      {"a negative confidence option", basket, usual, "-conf -50", {}, -2, 8037, -2, ""},
      {"an option value that is no number", basket, usual, "-merge abc", {}, -2, 8030, -2, "-merge abc"},
      {"an option without its value", basket, usual, "-sup", {}, -2, 8030, -2, "-sup "},
      {"a budget without room for one row of pair counts", basket, usual, "-buf 0.1", {}, -2, 8010, -2, ""},
      {"a taxonomy cycle", basket, usual, "", {{"A", "B"}, {"B", "A"}}, -2, 8109, -2, "\"A\" => \"B\" => \"A\""},
      {"a budget that ends at pairs", basket, usual, "-buf 0.2", {}, 0, 8012, 1, "2"},
      {"a budget the frequent pairs outgrow", widePair, usual, "-buf 1", {}, 0, 8012, 1, "1"},
      {"a taxonomy that adds no category", basket, usual, "", {{"Z", "G"}}, 0, 8111, 1, ""},
      {"passes and rule length beyond any transaction", basket, usual + " maxRuleLength=\"2000000000\"",
       "-maxpasses 2147483647", {}, 0, -1, 0, ""},
      {"a support fraction beyond every count", basket, usual, "-sup 1e300", {}, 0, 8113, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // GoogleTest calls these once around the whole test, so the loop repeats them to give each
    // case its own database; otherwise the second case would try to create BASKET again. The pairs
    // stay balanced: the first TearDown() ends the framework's SetUp(), and the framework's
    // TearDown() ends the last one here.
    TearDown();
    SetUp();
    ReferenceCase data;
    data.rows = c.rows;
    data.settings = c.settings;
    data.options = c.options;
    data.taxonomy = c.taxonomy;
    // Has an effect only in cases with a taxonomy, since document() writes the map type nowhere
    // else.
    data.recursive = true;
    load(data);
    // Comes after the loading, so that the message read below belongs to the build.
    VEKMsg::resetMessage();
    // build() itself expects reading and checking the parameters to succeed, so a refusal listed
    // above has to come from the kernel call.
    EXPECT_EQ(c.status, build(document(data)));
    if (c.message >= 0) {
      EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
      EXPECT_EQ(c.severity, VEKMsg::getLastErrorType());
      EXPECT_STREQ(c.text, VEKMsg::getLastMessageArg1().c_str());
    }
    // A model exists exactly when the status is 0, warnings included.
    EXPECT_EQ(c.status == 0, model != nullptr);
    if (c.status < 0) {
      // A refused build must not leave partial itemsets or rules in the result either.
      EXPECT_EQ(nullptr, parameters->getResult()->getItemsets());
      EXPECT_EQ(nullptr, parameters->getResult()->getRules());
    }
  }
}

} // namespace

namespace {

// Display names from a name-mapping table: the result keeps the values and shows the mapped names
// (the first description of a value wins, trailing blanks go, an empty one falls back to the
// value); constraints name items by what is shown; "-itemid" puts the item key before the name.
TEST_F(KernelOutcomeTest, NameMappingsGiveTheShownNamesAndTheConstraintsUseThem) {
  struct Case {
    const char* what;
    std::string options, constraint;
    Names shown, rules;
  };
  // Rules are written with the stored values, not the shown names. Including Banana drops the two
  // of the nine rules without B, A=>C and C=>A. The constraint B matches no shown name and leaves
  // no rules. With item keys, C stays bare because its description is empty.
  const Case cases[] = {
      {"mapped names", "", "", {"Äpfel", "Banana", "C"}, {"A=>B", "A=>C", "AB=>C", "AC=>B", "B=>A", "B=>C", "BC=>A", "C=>A", "C=>B"}},
      {"a constraint on a shown name", "", "Banana", {"Äpfel", "Banana", "C"},
       {"A=>B", "AB=>C", "AC=>B", "B=>A", "B=>C", "BC=>A", "C=>B"}},
      {"a constraint on a value that is shown otherwise", "", "B", {"Äpfel", "Banana", "C"}, {}},
      {"item keys before the names", "-itemid", "", {"-1@A Äpfel", "-1@B Banana", "C"}, {"A=>B", "A=>C", "AB=>C", "AC=>B", "B=>A", "B=>C", "BC=>A", "C=>A", "C=>B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ReferenceCase data;
    data.rows = {{"1", "A"}, {"1", "B"}, {"1", "C"}, {"2", "A"}, {"2", "B"}, {"3", "A"},
                 {"3", "C"}, {"4", "B"}, {"4", "C"}, {"5", "A"}, {"5", "B"}, {"5", "C"}};
    data.settings = "minSupport=\"40\" minConfidence=\"60\"";
    data.options = c.options;
    if (!c.constraint.empty()) {
      data.constraintKind = "including";
      data.constraintItems = {c.constraint};
    }
    load(data);
    run("CREATE TABLE ITEMNAMES (CODE VARCHAR(10), LABEL VARCHAR(40))");
    // Z is in no basket and the last row has no value to map, so neither may show up among the
    // names.
    run("INSERT INTO ITEMNAMES VALUES ('A', 'Äpfel'), ('B', 'Banana   '), ('C', ''), ('A', 'Apple'), "
        "('Z', 'Zebra'), (NULL, 'nothing')");
    std::string text = document(data);
    const std::string field = "<MiningField name=\"ITEM\" type=\"categorical\">";
    // The search text must match what document() writes character for character; if it is not
    // found, replace() throws. It also counts on the case having no taxonomy, for which document()
    // would put in a CategoricalProperties element of its own.
    text.replace(text.find(field), field.size(),
                 field + "<CategoricalProperties nameMapping=\"itemNames\"/>");
    const std::string end = "      </LogicalDataSpec>";
    // Placed just before the closing tag, so the mapping lies inside the data specification; its
    // name has to equal the one the field refers to.
    text.insert(text.find(end),
                "<NameMapping name=\"itemNames\" tableName=\"ITEMNAMES\" valueCol=\"CODE\" displayValueCol=\"LABEL\"/>\n");
    ASSERT_EQ(0, build(text)) << VEKMsg::getLastMessageNumber();
    const VEKDAssociationResult& r = *parameters->getResult();
    Names values, shown;
    // A list that is null leaves the names empty, and the comparison below then fails instead of
    // the loop crashing.
    for (long i = 0; r.getItemNames() != nullptr && i < r.getItemNames()->count; ++i)
      values.push_back(r.getItemNames()->get(i).c_str());
    for (long i = 0; r.getMappedItemNames() != nullptr && i < r.getMappedItemNames()->count; ++i)
      shown.push_back(r.getMappedItemNames()->get(i).c_str());
    // Compared in index order without sorting, because the rule texts below use these positions to
    // look up values.
    EXPECT_EQ((Names{"A", "B", "C"}), values);
    EXPECT_EQ(c.shown, shown);
    Names rules;
    for (long i = 0; i < r.getRules()->count; ++i) {
      const VEKDAssocRule& rule = *r.getRules()->get(i);
      std::string antecedent;
      const VEKArray<long>& items = *r.getItemsets()->get(rule.antecedent)->items;
      for (long j = 0; j < items.count; ++j)
        antecedent += values[items.get(j)];
      rules.push_back(antecedent + "=>" + values[r.getItemsets()->get(rule.consequent)->items->get(0)]);
    }
    // The result is ordered by itemset, the expected lists by text. The equals sign sorts before
    // letters, so A=>C comes before AB=>C.
    std::sort(rules.begin(), rules.end());
    EXPECT_EQ(c.rules, rules);
  }
}

} // namespace
