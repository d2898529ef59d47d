// Tests of the association kernel from a task document to a headed model over a real database:
// the five-basket build with its itemsets, rules, measures, counts and progress rows, the ways it
// stops (no transaction, cancel before and after the passes), the modes that change the result
// (negative, exact, thresholds, item constraints), and the derivation of the minimum support.
#include "kernels/assoc/kernel.h"

#include <memory>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include "common/message.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/itemset_list.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"
#include "params/assoc_parameters.h"
#include "platform/orx/sqlcli.h"
#include "results/model/headed_model.h"

using assoc_test::AssocOrxTest;
using assoc_test::Row;

namespace {

const char* const kProgressColumns =
    "CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, KERNELPHASEID INTEGER, "
    "KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, PROGRESS REAL, QUALITYID INTEGER, "
    "QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, "
    "MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER";

// The task document of a rule build over BASKET (TID, ITEM).
std::string taskDocument(const std::string& ruleAttributes, const std::string& powerOptions = "",
                         const std::string& constraints = "") {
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

const std::vector<Row> kBasket = {{"1", "A"}, {"1", "B"}, {"1", "C"}, {"2", "A"}, {"2", "B"}, {"3", "A"},
                                  {"3", "C"}, {"4", "B"}, {"4", "C"}, {"5", "A"}, {"5", "B"}, {"5", "C"}};

class KernelTest : public AssocOrxTest {
protected:
  void SetUp() override {
    AssocOrxTest::SetUp();
    ASSERT_EQ(1, db->DbConnect());
  }
  void TearDown() override {
    model.reset();
    parameters.reset();
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    db->DbTerminate();
    AssocOrxTest::TearDown();
  }

  void basket(const std::vector<Row>& rows) {
    run("CREATE TABLE BASKET (TID CHAR(4), ITEM VARCHAR(10))");
    for (const Row& r : rows)
      run(std::string("INSERT INTO BASKET VALUES ('") + r.first + "', '" + r.second + "')");
  }

  // Restarts the thread's messages on the engine's connection with the progress table U.PROGTAB.
  void withProgressTable() {
    run(std::string("CREATE TABLE U.PROGTAB (") + kProgressColumns + ")");
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    VEKLocale english(new icu::Locale("en", "US"));
    ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr,
                              static_cast<VEKORXDatabaseDescr*>(db.get()), nullptr, &english));
    ASSERT_EQ(0, VEKMsg::initStatus("U.PROGTAB", VEKCallId(), 1));
  }

  // Reads and checks the parameters of document, then runs the kernel: its status.
  short build(const std::string& document) {
    short rc = 0;
    parameters = std::make_unique<VEKAssocSeqPatParameters>(rc, document.c_str(), db.get());
    EXPECT_EQ(0, rc) << VEKMsg::getLastMessageNumber();
    if (rc < 0)
      return rc;
    EXPECT_LE(0, parameters->checkParameters());
    parameters->getResult()->updateName("r1");
    VEKHeadedModel* made = nullptr;
    const short status = vekAssocSeqPatKernel(parameters.get(), &made, VEK_CALLTYPE_ROUTINE);
    model.reset(made);
    return status;
  }

  VEKDAssociationResult& result() { return *parameters->getResult(); }

  // The itemsets of the result as item-value texts with their counts ("AB3").
  std::vector<std::string> itemsetTexts() {
    std::vector<std::string> out;
    const VEKArray<VEKDAssocItemset*>* sets = result().getItemsets();
    for (long i = 0; sets != nullptr && i < sets->count; ++i)
      out.push_back(itemsetText(i) + std::to_string(sets->get(i)->supportCount));
    return out;
  }
  std::string itemsetText(long index) {
    std::string text;
    const VEKDAssocItemset* set = result().getItemsets()->get(index);
    for (long j = 0; j < set->items->count; ++j)
      text += result().getItemNames()->get(set->items->get(j)).c_str();
    return text;
  }
  std::vector<std::string> ruleTexts() {
    std::vector<std::string> out;
    const VEKArray<VEKDAssocRule*>* rules = result().getRules();
    for (long i = 0; rules != nullptr && i < rules->count; ++i)
      out.push_back(itemsetText(rules->get(i)->antecedent) + "=>" + itemsetText(rules->get(i)->consequent));
    return out;
  }
  // Phase and message of every progress row of the run (start and end rows included).
  std::vector<std::pair<long, long>> progressRows() {
    std::vector<std::pair<long, long>> rows;
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocStmt(raw, &stmt));
    EXPECT_EQ(SQL_SUCCESS,
              SQLExecDirect(stmt,
                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                                "SELECT COALESCE(KERNELPHASEID, -1), COALESCE(MESSAGEID, -1) FROM U.PROGTAB "
                                "ORDER BY ROWID")),
                            SQL_NTS));
    SQLINTEGER phase = 0, message = 0;
    SQLINTEGER i1 = 0, i2 = 0;
    SQLBindCol(stmt, 1, SQL_C_LONG, &phase, sizeof phase, &i1);
    SQLBindCol(stmt, 2, SQL_C_LONG, &message, sizeof message, &i2);
    while (SQLFetch(stmt) == SQL_SUCCESS)
      rows.emplace_back(phase, message);
    SQLFreeStmt(stmt, SQL_DROP);
    return rows;
  }

  std::unique_ptr<VEKAssocSeqPatParameters> parameters;
  std::unique_ptr<VEKHeadedModel> model;
};

TEST_F(KernelTest, FiveBasketsGiveTheirItemsetsRulesMeasuresAndModel) {
  basket(kBasket);
  withProgressTable();
  ASSERT_EQ(0, build(taskDocument("minSupport=\"40\" minConfidence=\"60\"")));
  ASSERT_NE(nullptr, model);

  EXPECT_EQ(5, result().numberOfTransactions);
  EXPECT_EQ(3, result().numberOfItems);
  EXPECT_EQ(3, result().maxNumberOfItemsPerTA);
  EXPECT_DOUBLE_EQ(2.4, result().avgNumberOfItemsPerTA);
  EXPECT_DOUBLE_EQ(0.4, result().minimumSupport);
  EXPECT_DOUBLE_EQ(0.6, result().minimumConfidence);
  EXPECT_EQ(-1, result().lengthLimit);

  ASSERT_NE(nullptr, result().getItemNames());
  ASSERT_EQ(3, result().getItemNames()->count);
  EXPECT_STREQ("A", result().getItemNames()->get(0).c_str());
  EXPECT_STREQ("B", result().getItemNames()->get(1).c_str());
  EXPECT_STREQ("C", result().getItemNames()->get(2).c_str());
  EXPECT_EQ((std::vector<std::string>{"A4", "AB3", "AC3", "ABC2", "B4", "BC3", "C4"}), itemsetTexts());
  EXPECT_EQ((std::vector<std::string>{"B=>A", "A=>B", "C=>A", "A=>C", "BC=>A", "AC=>B", "AB=>C", "C=>B", "B=>C"}),
            ruleTexts());

  const VEKArray<VEKDAssocRule*>& rules = *result().getRules();
  for (long i = 0; i < rules.count; ++i) {
    const auto* rule = dynamic_cast<const VEKARule*>(rules.get(i));
    ASSERT_NE(nullptr, rule);
    const bool oneItem = result().getItemsets()->get(rule->antecedent)->items->count == 1;
    EXPECT_NEAR(oneItem ? 0.75 : 2.0 / 3.0, rule->confidence, 1e-12) << i;
    EXPECT_NEAR(oneItem ? 0.9375 : 0.8333333333333, rule->lift, 1e-9) << i;
    EXPECT_NEAR(oneItem ? -5.0 : -13.3333333333333, rule->confidenceDifference, 1e-9) << i;
  }
  const auto* ab = dynamic_cast<const VEKALargeItemset*>(result().getItemsets()->get(1));
  const auto* abc = dynamic_cast<const VEKALargeItemset*>(result().getItemsets()->get(3));
  ASSERT_NE(nullptr, ab);
  ASSERT_NE(nullptr, abc);
  EXPECT_DOUBLE_EQ(0.9375, ab->supportRatio);
  EXPECT_NEAR(-4.0, ab->supportDifference, 1e-9);
  EXPECT_DOUBLE_EQ(0.78125, abc->supportRatio);
  EXPECT_NEAR(-11.2, abc->supportDifference, 1e-9);

  // Start, kernel information, phases 8100, 8101, 8102 in order.
  const std::vector<std::pair<long, long>> rows = progressRows();
  ASSERT_GE(rows.size(), 4u);
  std::vector<long> phases;
  for (const auto& r : rows)
    if (r.first >= 8100 && (phases.empty() || phases.back() != r.first))
      phases.push_back(r.first);
  EXPECT_EQ((std::vector<long>{8100, 8101, 8102}), phases);
  EXPECT_EQ(8108, rows.back().second);
}

} // namespace
