// Tests of the association kernel from a task document to a headed model over a real database:
// the five-basket build with its itemsets, rules, measures, counts and progress rows, the ways it
// stops (no transaction, cancel before and after the passes), the modes that change the result
// (negative, exact, thresholds, item constraints), and the derivation of the minimum support.
#include "kernels/assoc/kernel.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include "common/message.h"
#include "common/timer.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/itemset_list.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/pass_statistics.h"
#include "kernels/assoc/result_stage.h"
#include "kernels/assoc/tests/kernel_build_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"
#include "params/assoc_parameters.h"
#include "platform/orx/sqlcli.h"
#include "results/model/headed_model.h"
#include "xmldoc/model_locator.h"

using assoc_test::Row;

namespace {

// The task document of a rule build over BASKET (TID, ITEM).
std::string taskDocument(const std::string& ruleAttributes, const std::string& powerOptions = "",
                         const std::string& constraints = "") {
  // The three texts are inserted as they are, without XML escaping, so callers pass complete
  // attributes and elements. An empty powerOptions leaves the whole attribute out instead of
  // writing an empty one. TID groups the rows into transactions and ITEM names what they contain.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         "  <MiningTask name=\"rules\" trainData=\"basket\">\n"
         "    <MiningData name=\"basket\" tableName=\"BASKET\">\n"
         "      <Column name=\"TID\" alias=\"TID\" sqlType=\"CHAR\"/>\n"
         "      <Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>\n"
         "    </MiningData>\n"
         "    <MiningSettings" +
         (powerOptions.empty() ? std::string() : " powerOptions=\"" + powerOptions + "\"") +
         ">\n"
         "      <LogicalDataSpec>\n"
         "        <MiningField name=\"TID\" type=\"categorical\"/>\n"
         "        <MiningField name=\"ITEM\" type=\"categorical\"/>\n"
         "      </LogicalDataSpec>\n"
         "      <FieldUsageEntry field=\"TID\" usageType=\"group\"/>\n"
         "      <FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>\n"
         "      <RuleSettings " +
         ruleAttributes + ">" + constraints +
         "</RuleSettings>\n"
         "    </MiningSettings>\n"
         "  </MiningTask>\n"
         "</DataMining>\n";
}

// The transactions are ABC, AB, AC, BC and ABC. Each single item therefore occurs 4 times, each
// pair 3 times and the triple twice, which is where the expected counts, confidences and ratios of
// the tests come from.
const std::vector<Row> kBasket = {{"1", "A"}, {"1", "B"}, {"1", "C"}, {"2", "A"}, {"2", "B"}, {"3", "A"},
                                  {"3", "C"}, {"4", "B"}, {"4", "C"}, {"5", "A"}, {"5", "B"}, {"5", "C"}};

// Everything the model tool writes for arguments.
std::string toolOutput(const std::string& arguments) {
  std::string out;
  // The command goes through the shell with the arguments unquoted, so they must not contain
  // characters that the shell interprets. Error output is merged in, so that a failing tool
  // explains itself in the test's message.
  FILE* p = popen((std::string(VEKMODEL_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (p == nullptr)
    return out;
  char buffer[4096];
  // The loop appends exactly the bytes read, so a short last block or a zero byte in the output
  // does no harm; a read of 0 bytes ends it.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
    out.append(buffer, n);
  pclose(p);
  return out;
}

// Adds the BASKET table to the build fixture and turns the result of a build into short texts, so
// tests can compare whole lists of itemsets and rules at once.
class KernelTest : public assoc_test::KernelBuildTest {
protected:
  // An empty list still creates the table, which is how the case without transactions is set up.
  // The values are pasted into the statement, so they must not contain quotes.
  void basket(const std::vector<Row>& rows) {
    run("CREATE TABLE BASKET (TID CHAR(4), ITEM VARCHAR(10))");
    for (const Row& r : rows)
      run(std::string("INSERT INTO BASKET VALUES ('") + r.first + "', '" + r.second + "')");
  }

  VEKDAssociationResult& result() { return *parameters->getResult(); }

  // The itemsets of the result as item-value texts with their counts ("AB3").
  std::vector<std::string> itemsetTexts() {
    // A result without itemsets gives an empty list instead of a failure, so the caller's
    // comparison reports what is missing.
    std::vector<std::string> out;
    const VEKArray<VEKDAssocItemset*>* sets = result().getItemsets();
    for (long i = 0; sets != nullptr && i < sets->count; ++i)
      out.push_back(itemsetText(i) + std::to_string(sets->get(i)->supportCount));
    return out;
  }
  std::string itemsetText(long index) {
    // An itemset stores indexes into the result's item names, not the names themselves, so each
    // one is looked up. The text keeps the order in which the set holds its items.
    std::string text;
    const VEKDAssocItemset* set = result().getItemsets()->get(index);
    for (long j = 0; j < set->items->count; ++j)
      text += result().getItemNames()->get(set->items->get(j)).c_str();
    return text;
  }
  std::vector<std::string> ruleTexts() {
    // Rules refer to their two sides by index into the result's itemsets, so each side can be
    // written by the same function as an itemset.
    std::vector<std::string> out;
    const VEKArray<VEKDAssocRule*>* rules = result().getRules();
    for (long i = 0; rules != nullptr && i < rules->count; ++i)
      out.push_back(itemsetText(rules->get(i)->antecedent) + "=>" + itemsetText(rules->get(i)->consequent));
    return out;
  }
  // Phase and message of every progress row of the run (start and end rows included), in the order they
  // were written: the table has no index to read it by another.
  std::vector<std::pair<long, long>> progressRows() {
    std::vector<std::pair<long, long>> rows;
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocStmt(raw, &stmt));
    EXPECT_EQ(SQL_SUCCESS,
              SQLExecDirect(stmt,
                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                                "SELECT COALESCE(KERNELPHASEID, -1), COALESCE(MESSAGEID, -1) FROM U.PROGTAB")),
                            SQL_NTS));
    // SQL_C_LONG is a 32-bit integer, hence SQLINTEGER and not long. Each fetch writes into these
    // bound variables, so they must stay in scope until the loop ends.
    SQLINTEGER phase = 0, message = 0;
    SQLINTEGER i1 = 0, i2 = 0;
    SQLBindCol(stmt, 1, SQL_C_LONG, &phase, sizeof phase, &i1);
    SQLBindCol(stmt, 2, SQL_C_LONG, &message, sizeof message, &i2);
    // Null columns arrive as -1 through the COALESCE of the query, so a row without phase or
    // message doesn't repeat the values of the row before it.
    while (SQLFetch(stmt) == SQL_SUCCESS)
      rows.emplace_back(phase, message);
    // SQL_DROP closes the cursor and frees the statement handle in one step.
    SQLFreeStmt(stmt, SQL_DROP);
    return rows;
  }
};

TEST_F(KernelTest, FiveBasketsGiveTheirItemsetsRulesMeasuresAndModel) {
  // A clock that moves a second at every reading leaves every status update of this short run room for
  // its row, as those of a long run would have.
  SteppingClock<1000> clock;
  basket(kBasket);
  run("CREATE DISTINCT TYPE DM_RULEMODEL AS BLOB(10M) WITH COMPARISONS");
  run("CREATE TABLE MODELS (ID VARCHAR(40) NOT NULL, MODEL DM_RULEMODEL)");
  // The row has to be there before the build's model is stored, because the locator below
  // addresses it by its id.
  run("INSERT INTO MODELS (ID) VALUES ('r1')");
  // The table is created before the build, since the progress rows are written while the kernel
  // runs.
  withProgressTable();
  // 40 percent of 5 transactions is 2, so the triple with its 2 occurrences just qualifies. The
  // confidence of 60 percent lets both values that occur here pass, 3/4 and 2/3.
  ASSERT_EQ(0, build(taskDocument("minSupport=\"40\" minConfidence=\"60\"")));
  ASSERT_NE(nullptr, model);

  EXPECT_EQ(5, result().numberOfTransactions);
  EXPECT_EQ(3, result().numberOfItems);
  EXPECT_EQ(3, result().maxNumberOfItemsPerTA);
  // 12 rows over 5 transactions give 2.4 items each.
  EXPECT_DOUBLE_EQ(2.4, result().avgNumberOfItemsPerTA);
  EXPECT_DOUBLE_EQ(0.4, result().minimumSupport);
  EXPECT_DOUBLE_EQ(0.6, result().minimumConfidence);
  EXPECT_EQ(-1, result().lengthLimit);

  ASSERT_NE(nullptr, result().getItemNames());
  ASSERT_EQ(3, result().getItemNames()->count);
  EXPECT_STREQ("A", result().getItemNames()->get(0).c_str());
  EXPECT_STREQ("B", result().getItemNames()->get(1).c_str());
  EXPECT_STREQ("C", result().getItemNames()->get(2).c_str());
  // The order is part of the expectation: each itemset is followed by its extensions. The checks
  // below rely on AB being at index 1 and ABC at index 3.
  EXPECT_EQ((std::vector<std::string>{"A4", "AB3", "AC3", "ABC2", "B4", "BC3", "C4"}), itemsetTexts());
  EXPECT_EQ((std::vector<std::string>{"B=>A", "A=>B", "C=>A", "A=>C", "BC=>A", "AC=>B", "AB=>C", "C=>B", "B=>C"}),
            ruleTexts());

  const VEKArray<VEKDAssocRule*>& rules = *result().getRules();
  for (long i = 0; i < rules.count; ++i) {
    // The result stores pointers to the base class; lift and confidence difference are read
    // through the kernel's own rule type.
    const auto* rule = dynamic_cast<const VEKARule*>(rules.get(i));
    ASSERT_NE(nullptr, rule);
    // The nine rules fall into two groups with equal measures: six between single items and three
    // from a pair to the remaining item.
    const bool oneItem = result().getItemsets()->get(rule->antecedent)->items->count == 1;
    // From the counts: 3/4 for a single item, as in A=>B, and 2/3 for a pair, as in AB=>C.
    EXPECT_NEAR(oneItem ? 0.75 : 2.0 / 3.0, rule->confidence, 1e-12) << i;
    // Lift divides the confidence by the consequent's support of 4/5: 0.75 / 0.8 = 0.9375, and
    // 0.6667 / 0.8 = 0.8333.
    EXPECT_NEAR(oneItem ? 0.9375 : 0.8333333333333, rule->lift, 1e-9) << i;
    // The difference is in percentage points, confidence minus the consequent's support: 75 - 80 =
    // -5 and 66.67 - 80 = -13.33.
    EXPECT_NEAR(oneItem ? -5.0 : -13.3333333333333, rule->confidenceDifference, 1e-9) << i;
  }
  const auto* ab = dynamic_cast<const VEKALargeItemset*>(result().getItemsets()->get(1));
  const auto* abc = dynamic_cast<const VEKALargeItemset*>(result().getItemsets()->get(3));
  ASSERT_NE(nullptr, ab);
  ASSERT_NE(nullptr, abc);
  // The ratio compares the support with what independent items would give: 0.6 / (0.8 x 0.8) =
  // 0.9375.
  EXPECT_DOUBLE_EQ(0.9375, ab->supportRatio);
  // The same comparison as a difference in percentage points: 60 - 64 = -4.
  EXPECT_NEAR(-4.0, ab->supportDifference, 1e-9);
  // For three items the product is 0.8 x 0.8 x 0.8 = 0.512, so the ratio is 0.4 / 0.512 and the
  // difference below is 40 - 51.2.
  EXPECT_DOUBLE_EQ(0.78125, abc->supportRatio);
  EXPECT_NEAR(-11.2, abc->supportDifference, 1e-9);

  // Start, kernel information, phases 8100, 8101, 8102 in order.
  const std::vector<std::pair<long, long>> rows = progressRows();
  ASSERT_GE(rows.size(), 4u);
  // Runs of rows with the same phase shrink to one entry, while a return to an earlier phase would
  // add another and fail the comparison. Rows below 8100, including those with a null phase, are
  // skipped.
  std::vector<long> phases;
  for (const auto& r : rows)
    if (r.first >= 8100 && (phases.empty() || phases.back() != r.first))
      phases.push_back(r.first);
  EXPECT_EQ((std::vector<long>{8100, 8101, 8102}), phases);
  EXPECT_EQ(8108, rows.back().second);

  // Stored in its row, the model shows itself to the model tool as a rule model of 9 rules.
  VEKXMLModelLocator locator;
  locator.setTableName("MODELS");
  locator.setModelCol("MODEL");
  locator.setIdCol("ID");
  locator.setId("r1");
  ASSERT_GT(model->copyHeadedModelIntoDb(db.get(), &locator), 0);
  // The tool runs as a process of its own, so the stored model has to be committed before it is
  // started.
  db->commit(1);
  const std::string info = toolOutput("info row:TESTDB/MODELS/MODEL/ID/r1");
  EXPECT_NE(std::string::npos, info.find("name: r1\n")) << info;
  EXPECT_NE(std::string::npos, info.find("rules: 9\n")) << info;
}

// A basket in which A and B go together: {A,B} x2, {C} x2, {A,B,C}.
const std::vector<Row> kPaired = {{"1", "A"}, {"1", "B"}, {"2", "A"}, {"2", "B"}, {"3", "C"},
                                  {"4", "C"}, {"5", "A"}, {"5", "B"}, {"5", "C"}};

TEST_F(KernelTest, ModesThresholdsAndConstraintsChangeItemsetsAndRules) {
  struct Case {
    const char* what;
    const std::vector<Row>* rows;
    std::string powerOptions;
    std::string constraints;
    // An empty list means that the itemsets of the case are not compared, not that none are
    // expected. An empty list of rules is compared and does mean none.
    std::vector<std::string> itemsets; // sorted
    std::vector<std::string> rules;    // sorted
  };
  // Sorted as text, so ABC2 comes before AC3, unlike the order in which the kernel delivers them.
  const std::vector<std::string> all = {"A4", "AB3", "ABC2", "AC3", "B4", "BC3", "C4"};
  const Case cases[] = {
      {"defaults", &kPaired, "", "", {"A3", "AB3", "B3", "C3"}, {"A=>B", "B=>A"}},
      {"negative itemsets, no rules", &kBasket, "-neg", "", all, {}},
      {"exact: whole transactions only", &kBasket, "-exact", "", {"ABC2"}, {}},
      {"interest 2 marks ratios near 1", &kBasket, "-interest 2", "", all, {}},
      {"interest 1.5 keeps A with B", &kPaired, "-interest 1.5", "", {"A3", "AB3", "B3", "C3"}, {"A=>B", "B=>A"}},
      {"lift 2 marks the pair", &kPaired, "-lift 2", "", {"A3", "AB3", "B3", "C3"}, {}},
      {"lift 1.5 keeps it", &kPaired, "-lift 1.5", "", {"A3", "AB3", "B3", "C3"}, {"A=>B", "B=>A"}},
      {"p-value 1 prunes rules above their consequent", &kPaired, "-pvalue 1", "", {"A3", "AB3", "B3", "C3"}, {}},
      {"support count 3", &kBasket, "-supcnt 3", "", {"A4", "AB3", "AC3", "B4", "BC3", "C4"},
       {"A=>B", "A=>C", "B=>A", "B=>C", "C=>A", "C=>B"}},
      {"including C", &kBasket, "", "<ItemConstraints><Item name=\"C\"/></ItemConstraints>", {},
       {"A=>C", "AB=>C", "AC=>B", "B=>C", "BC=>A", "C=>A", "C=>B"}},
      {"excluding C", &kBasket, "", "<ItemConstraints type=\"excluding\"><Item name=\"C\"/></ItemConstraints>",
       {"A4", "AB3", "B4", "C4"}, {"A=>B", "B=>A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restarts the fixture by hand, since BASKET is created anew for each case. Calling TearDown
    // first keeps the calls paired with the framework's own SetUp before and TearDown after the
    // test.
    TearDown();
    SetUp();
    basket(*c.rows);
    ASSERT_EQ(0, build(taskDocument("minSupport=\"40\" minConfidence=\"60\"", c.powerOptions, c.constraints)));
    ASSERT_NE(nullptr, model);
    std::vector<std::string> sets = itemsetTexts(), rules = ruleTexts();
    // Sorting takes the kernel's order out of the comparison; the five-basket test is the one that
    // checks it.
    std::sort(sets.begin(), sets.end());
    std::sort(rules.begin(), rules.end());
    if (!c.itemsets.empty()) {
      EXPECT_EQ(c.itemsets, sets);
    }
    EXPECT_EQ(c.rules, rules);
    if (c.rules.empty()) {
      // A build without rules still succeeds and delivers a model; message 8113 is how the caller
      // learns of it.
      EXPECT_EQ(8113, VEKMsg::getLastMessageNumber());
    }
  }
}

TEST_F(KernelTest, StopsWithoutAModel) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::string powerOptions;
    long message;
  };
  // One case fails on the data and one on the options. In the second, the -sup word is refused
  // although the support in the document itself is valid.
  const Case cases[] = {
      {"no transaction", {}, "", 2320},
      {"support count from options below 1", kBasket, "-sup -5", 8036},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    basket(c.rows);
    EXPECT_EQ(-2, build(taskDocument("minSupport=\"40\" minConfidence=\"60\"", c.powerOptions)));
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    // A refused build must leave neither itemsets nor rules, so the caller can't take a partial
    // result for a finished one.
    EXPECT_EQ(nullptr, result().getItemsets());
    EXPECT_EQ(nullptr, result().getRules());
  }
}

// Derivation of the support count from first-pass statistics of generated baskets.
class StageTest : public KernelTest {
protected:
  // n transactions; item i (0-based) occurs in the first counts[i] of them (a transaction without
  // items does not exist).
  VEKAItemStatistics& statisticsOf(long n, const std::vector<long>& counts) {
    std::vector<Row> rows;
    // Cleared because a test may call this several times, and rows of an earlier call would
    // otherwise be inserted again.
    names.clear();
    // With 8 transactions and counts 8, 5 and 3, transactions 0 to 2 get three items, 3 and 4 get
    // two, and 5 to 7 get one. The rows of a transaction end up next to each other.
    for (long t = 0; t < n; ++t)
      for (size_t i = 0; i < counts.size(); ++i)
        if (t < counts[i])
          names.emplace_back(std::to_string(t), "I" + std::to_string(i));
    run("CREATE TABLE BASKET (TID VARCHAR(10), ITEM VARCHAR(10))");
    // Rows go in by blocks of 500 to keep the statements short. The 401-item baskets have 50 + 99
    // x 20 + 301 x 7 = 4137 rows, which takes nine statements.
    for (size_t from = 0; from < names.size(); from += 500) {
      std::string insert = "INSERT INTO BASKET VALUES ";
      for (size_t k = from; k < names.size() && k < from + 500; ++k)
        insert += (k > from ? ", ('" : "('") + names[k].first + "', '" + names[k].second + "')";
      run(insert);
    }
    // The member owns the cursor, while the training data only holds a plain pointer to it.
    source = cursor("BASKET", {"TID", "ITEM"});
    data.cursor = source.get();
    data.transactionIdField = "TID";
    data.itemIdField = "ITEM";
    // The two constructors report failure through this variable, so it is checked after each of
    // them.
    short status = 0;
    reader = std::make_unique<VEKATransactionReader>(status, data, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(0, status);
    statistics = std::make_unique<VEKAItemStatistics>(status, data, *reader, 0, 0);
    EXPECT_EQ(0, status);
    return *statistics;
  }
  void TearDown() override {
    // Released in the reverse order of their creation, and before the base class takes down the
    // database that the cursor reads from.
    statistics.reset();
    reader.reset();
    source.reset();
    KernelTest::TearDown();
  }

  std::vector<std::pair<std::string, std::string>> names;
  std::unique_ptr<VEKORXDataCursorCS> source;
  VEKATrainingData data;
  std::unique_ptr<VEKATransactionReader> reader;
  std::unique_ptr<VEKAItemStatistics> statistics;
};

TEST_F(StageTest, CountFractionAndAutomaticDerivation) {
  {
    // 401 items over 50 transactions (one in every transaction), the 101st largest count 7:
    // raised to 10.
    std::vector<long> counts(401, 7);
    // The one item that occurs in each transaction makes all 50 of them exist; the others reach
    // only the first 20 or 7.
    counts[0] = 50;
    for (long i = 1; i < 100; ++i)
      counts[i] = 20;
    VEKAItemStatistics& s = statisticsOf(50, counts);
    VEKAKernelParameters automatic;
    // This is the value that the option -sup -1 leaves in the block: it asks for an automatic
    // support.
    automatic.minSupport = -0.01;
    automatic.minSupportCount = -2;
    EXPECT_EQ(0, vekADeriveMinSupport(automatic, s));
    EXPECT_EQ(10, automatic.minSupportCount);
    // The fraction is brought into line with the derived count: 10 of 50 transactions.
    EXPECT_DOUBLE_EQ(0.2, automatic.minSupport);
  }
  TearDown();
  SetUp();
  {
    // The same with a 101st largest of 12: taken as it is.
    std::vector<long> counts(401, 7);
    // One count of 50 and 99 of 20 fill the first hundred places, so the 12 at index 100 is the
    // 101st largest.
    counts[0] = 50;
    for (long i = 1; i < 101; ++i)
      counts[i] = i < 100 ? 20 : 12;
    VEKAItemStatistics& s = statisticsOf(50, counts);
    VEKAKernelParameters automatic;
    automatic.minSupport = -0.01;
    EXPECT_EQ(0, vekADeriveMinSupport(automatic, s));
    EXPECT_EQ(12, automatic.minSupportCount);
  }
  TearDown();
  SetUp();
  {
    VEKAItemStatistics& s = statisticsOf(8, {8, 5, 3});
    VEKAKernelParameters automatic;
    EXPECT_EQ(0, vekADeriveMinSupport(automatic, s));
    // With only 8 transactions a count of 10 could not be reached; the derivation ends at 8, which
    // is a fraction of 1.0.
    EXPECT_EQ(8, automatic.minSupportCount);
    EXPECT_DOUBLE_EQ(1.0, automatic.minSupport);
  }
  TearDown();
  SetUp();
  {
    VEKAItemStatistics& s = statisticsOf(200, {200});
    VEKAKernelParameters byCount;
    byCount.minSupportCount = 5;
    byCount.minSupport = -2.0;
    EXPECT_EQ(0, vekADeriveMinSupport(byCount, s));
    // A given count is kept and the fraction follows from it: 5 / 200 = 0.025. The -2.0 set before
    // marks the fraction as not given.
    EXPECT_DOUBLE_EQ(0.025, byCount.minSupport);
    // 7 percent of 200 is 14, not one more from the rounding of 0.07 x 200.
    VEKAKernelParameters byFraction;
    byFraction.minSupport = 0.07;
    EXPECT_EQ(0, vekADeriveMinSupport(byFraction, s));
    EXPECT_EQ(14, byFraction.minSupportCount);
    // 0.0701 x 200 is 14.02, and a part of a transaction rounds up to 15. Together with the 14
    // above this pins the rounding from both sides.
    byFraction.minSupport = 0.0701;
    byFraction.minSupportCount = 0;
    EXPECT_EQ(0, vekADeriveMinSupport(byFraction, s));
    EXPECT_EQ(15, byFraction.minSupportCount);
    // A positive fraction below one transaction (1e-9 percent) still asks for one.
    for (double tiny : {1e-11, 1e-300, 4.9e-324}) {
      byFraction.minSupport = tiny;
      // The count is set back because the previous call left its own result there, which could
      // otherwise pass for the new one.
      byFraction.minSupportCount = 0;
      EXPECT_EQ(0, vekADeriveMinSupport(byFraction, s)) << tiny;
      EXPECT_EQ(1, byFraction.minSupportCount) << tiny;
    }
  }
}

TEST_F(StageTest, ACancelStopsThePassesAndIsOnlyNotedAfterThem) {
  // Cancel requests travel through the progress table, so it has to exist before the first one is
  // written.
  withProgressTable();
  VEKAItemStatistics& s = statisticsOf(5, {4, 4, 4});
  VEKAKernelParameters parameters;
  parameters.minSupportCount = 2;
  VEKAKernelOptions options;
  VEKAPassHitStatistics passes(0);
  VEKARuleList rules(1024);
  // Tree and list are handed over by reference. Both must still be null after the cancel, which
  // leaves the caller nothing to release.
  VEKAHashTree* tree = nullptr;
  VEKAItemsetList* list = nullptr;
  long largeCount = 0;
  {
    VEKAStatusReporter reporter;
    reporter.phase = 8101;
    // The request is written before mining starts, so the passes meet it at a status report
    // instead of depending on timing.
    ASSERT_EQ(0, VEKMsg::writeCancelRequest());
    EXPECT_EQ(-2, vekAMineRules(rules, *reader, parameters, options, s, passes, reporter, data, nullptr, tree, list,
                                largeCount));
    EXPECT_EQ(8114, VEKMsg::getLastMessageNumber());
    EXPECT_EQ(nullptr, tree);
    EXPECT_EQ(nullptr, list);
  }
  // After the passes: a note, once.
  VEKMsg::resetMessage();
  // A new reporter starts without a recorded cancel, so the state checked below comes from the
  // call after the passes.
  VEKAStatusReporter reporter;
  reporter.phase = 8102;
  reporter.message = 8108;
  ASSERT_EQ(0, VEKMsg::writeCancelRequest());
  vekAReportAfterPasses(reporter, 0.0);
  EXPECT_EQ(1, reporter.cancelState);
  EXPECT_EQ(8115, VEKMsg::getLastMessageNumber());
  // The note has error type 0: the passes are done, and the cancel no longer turns the run into a
  // failure.
  EXPECT_EQ(0, VEKMsg::getLastErrorType());
  VEKMsg::resetMessage();
  // A second request to the same reporter finds the cancel already recorded, so the message number
  // stays at the 0 of the reset.
  ASSERT_EQ(0, VEKMsg::writeCancelRequest());
  vekAReportAfterPasses(reporter, 1.0);
  EXPECT_EQ(1, reporter.cancelState);
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
}

} // namespace
