// The input side of the association kernel on real association parameters: a task document over an
// ungrouped basket table (the parameters' ordered cursor groups it), a two-level taxonomy with a
// recursive department table, item constraints, and power options shared with the settings reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kernels/assoc/item_constraints.h"
#include "kernels/assoc/item_names.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/transaction_reader.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"
#include "params/assoc_parameters.h"

namespace {

// A rule task over BASKET (TID, ITEM); the taxonomy and the item constraints are spliced in.
std::string ruleTask(const std::string& options, const std::string& taxonomy, const std::string& constraints,
                     const std::string& ruleAttributes = "minSupport=\"40\" minConfidence=\"60\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         "  <MiningTask name=\"rules\" trainData=\"baskets\">\n"
         "    <MiningData name=\"baskets\" tableName=\"BASKET\">\n"
         "      <Column name=\"TID\" alias=\"TID\" sqlType=\"CHAR\"/>\n"
         "      <Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>\n"
         "    </MiningData>\n"
         "    <MiningSettings" + options + ">\n"
         "      <LogicalDataSpec>\n"
         "        <MiningField name=\"TID\" type=\"categorical\"/>\n"
         "        <MiningField name=\"ITEM\" type=\"categorical\">" +
         (taxonomy.empty() ? "" : "<CategoricalProperties taxonomy=\"shop\"/>") + "</MiningField>\n" + taxonomy +
         "      </LogicalDataSpec>\n"
         "      <FieldUsageEntry field=\"TID\" usageType=\"group\"/>\n"
         "      <FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>\n"
         "      <RuleSettings " + ruleAttributes + ">" + constraints + "</RuleSettings>\n"
         "    </MiningSettings>\n"
         "  </MiningTask>\n"
         "</DataMining>\n";
}

const std::string kTaxonomy =
    "        <Taxonomy name=\"shop\">\n"
    "          <CategoryMap name=\"groups\" tableName=\"GROUPS\" childCol=\"CHILD\" parentCol=\"PARENT\""
    " mapType=\"non-recursive\"/>\n"
    "          <CategoryMap name=\"depts\" tableName=\"DEPTS\" childCol=\"CHILD\" parentCol=\"PARENT\""
    " mapType=\"recursive\"/>\n"
    "        </Taxonomy>\n";

} // namespace

class AssocInputTest : public assoc_test::AssocOrxTest {
protected:
  void SetUp() override {
    AssocOrxTest::SetUp();
    if (HasFatalFailure())
      return;
    // The baskets of five transactions over A, B, C, with their rows interleaved.
    run("CREATE TABLE BASKET (TID CHAR(4), ITEM VARCHAR(10))");
    run("INSERT INTO BASKET VALUES ('5','A'), ('1','A'), ('3','A'), ('2','A'), ('4','B'), ('1','B'), ('5','B'),"
        " ('2','B'), ('3','C'), ('4','C'), ('1','C'), ('5','C')");
    // A and B are snacks, C is a drink; a recursive department table puts snacks and drinks under
    // food, and food and drinks under shop (a diamond above C).
    createTable("GROUPS", "CHILD", "PARENT", {{"A", "snacks"}, {"B", "snacks"}, {"C", "drinks"}, {"X", "toys"}});
    createTable("DEPTS", "CHILD", "PARENT", {{"snacks", "food"}, {"drinks", "food"}, {"food", "shop"}, {"drinks", "shop"}});
    VEKMsg::resetMessage();
  }

  std::unique_ptr<VEKAssocSeqPatParameters> parameters(const std::string& settings) {
    short rc = 1;
    auto p = std::make_unique<VEKAssocSeqPatParameters>(rc, settings.c_str(), db.get());
    EXPECT_EQ(0, rc);
    EXPECT_GE(p->checkParameters(), 0);
    return p;
  }
};

TEST_F(AssocInputTest, SettingsAndPowerOptionsOfTheDocument) {
  auto p = parameters(ruleTask(" powerOptions=\"-VEK_MAX_DISCR_COUNT 20 -exact -maxpasses 10\"", kTaxonomy,
                               "<ItemConstraints type=\"excluding\"><Item name=\"C\"/></ItemConstraints>",
                               "minSupport=\"40\" minConfidence=\"0\" maxRuleLength=\"3\""));
  VEKAKernelParameters a;
  VEKAKernelOptions b;
  ASSERT_EQ(0, vekAReadKernelSettings(a, b, *p));
  EXPECT_DOUBLE_EQ(0.4, a.minSupport);
  EXPECT_EQ(-2, a.minSupportCount);
  EXPECT_EQ(0.25, a.minConfidence);
  EXPECT_EQ(3, a.maxItemsetLength);
  EXPECT_EQ(10, a.maxPasses);
  EXPECT_EQ(1, a.exactCount);
  EXPECT_EQ(1, b.taxonomy);
  EXPECT_EQ(0, b.nameMapping);
  EXPECT_EQ(1, b.constraintsPresent);
  EXPECT_EQ(p->getItemConstraints(), b.itemConstraints);

  auto refused = parameters(ruleTask(" powerOptions=\"-sup 2 -Sup 3\"", "", ""));
  VEKAKernelParameters c;
  VEKAKernelOptions d;
  EXPECT_EQ(-2, vekAReadKernelSettings(c, d, *refused));
  EXPECT_EQ(8030, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("-Sup", VEKMsg::getLastMessageArg1().c_str());
}

TEST_F(AssocInputTest, TransactionsThroughTheOrderedCursor) {
  auto p = parameters(ruleTask("", "", ""));
  short status = 1;
  VEKATransactionReader reader(status, *p, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_EQ(0, status);
  VEKAItemStatistics s(status, *p, reader, 0, 0);
  ASSERT_EQ(0, status);
  EXPECT_EQ(5, s.transactionCount); // grouped although the rows are not
  EXPECT_EQ(3, reader.itemHash->dataItemCount);
  EXPECT_EQ(3, s.maxRawTransactionLength);
  EXPECT_DOUBLE_EQ(2.4, s.averageRawTransactionLength);
  EXPECT_EQ((std::vector<long>{0, 4, 4, 4}), s.itemCounts);

  // Every pass starts from the beginning again; the transactions come in the order of their ids.
  VEKATransactionCache cache(status, *p, reader, nullptr, 0, nullptr, 0, 0);
  char** keys = reader.itemHash->newNameTable();
  VEKAStringArrayOwner owner;
  owner.set(keys, reader.itemHash->itemCount + 1);
  std::vector<std::string> seen;
  for (VEKATransaction* t = cache.next(status); t != nullptr; t = cache.next(status)) {
    std::vector<std::string> values;
    for (long i = 0; i < t->length(); ++i)
      values.push_back(vekAValueTextOfKey(keys[t->item(i)]));
    std::sort(values.begin(), values.end());
    std::string text;
    for (const std::string& v : values)
      text += v;
    seen.push_back(text);
  }
  EXPECT_EQ((std::vector<std::string>{"ABC", "AB", "AC", "BC", "ABC"}), seen);
}

TEST_F(AssocInputTest, TaxonomyAndConstraintsOfTheDocument) {
  auto p = parameters(ruleTask("", kTaxonomy,
                               "<ItemConstraints><Item name=\"snacks\"/><Item name=\"shop\"/></ItemConstraints>"));
  short status = 1;
  VEKATransactionReader reader(status, *p, 1, 0, 0, nullptr, 0, nullptr);
  ASSERT_EQ(0, status);
  const VEKAItemHash& hash = *reader.itemHash;
  EXPECT_EQ(0, reader.itemLevel);
  EXPECT_EQ(3, hash.dataItemCount);
  EXPECT_EQ(4, hash.findItemNumber("1@snacks"));
  EXPECT_EQ(5, hash.findItemNumber("1@drinks"));
  EXPECT_EQ(6, hash.findItemNumber("2@food"));
  EXPECT_EQ(7, hash.findItemNumber("2@shop"));
  EXPECT_EQ(-1, hash.findItemNumber("1@toys")); // X is not in the data
  EXPECT_EQ(7, hash.itemCount);
  const VEKATaxonomy& t = *reader.getTaxonomy();
  EXPECT_EQ(4, t.maxDepth);
  VEKAFlatTaxonomy flat;
  flat.build(t, nullptr);
  // C: drinks under food and shop, food under shop: shop twice.
  const long c = hash.findItemNumber("0@C");
  EXPECT_EQ((std::vector<long>{7, 6, 7, 5, c}), std::vector<long>(flat.list(c), flat.list(c) + flat.length(c)));

  VEKAItemStatistics s(status, *p, reader, 0, 0);
  ASSERT_EQ(0, status);
  EXPECT_EQ((std::vector<long>{0, 4, 4, 4, 5, 4, 5, 5}), s.itemCounts); // A, B, C in any order
  EXPECT_EQ(3, s.maxRawTransactionLength);
  EXPECT_EQ(7, s.maxTransactionLength);

  VEKAMappedNumName names(status, 0, hash, p->getNameMappings(), p->getNmpHierarchyLevels(), 2, 0);
  std::unique_ptr<VEKAConstraintList> list(vekABuildConstraintList(*p->getItemConstraints(), nullptr, &names));
  EXPECT_TRUE(list->allSingleItems());
  VEKAItemConstraints allowed(*list, names.count + 1, &t);
  for (long i = 1; i <= 7; ++i)
    EXPECT_TRUE(allowed.items->test(i)) << i; // everything lies below the shop
  VEKAItemset drinkOnly(1, std::vector<long>{5}.data(), 0);
  EXPECT_TRUE(list->matches(drinkOnly, flat));
}

TEST_F(AssocInputTest, RecursiveCycleInTheDocumentsTaxonomy) {
  // shop stands under snacks: the snacks that A and B are in are the snacks under food, one category
  // whatever the table that names it, so the walk from A (the first item) meets snacks again.
  run("INSERT INTO DEPTS VALUES ('shop', 'snacks')");
  auto p = parameters(ruleTask("", kTaxonomy, ""));
  short status = 0;
  VEKATransactionReader reader(status, *p, 1, 0, 0, nullptr, 0, nullptr);
  EXPECT_EQ(-2, status);
  EXPECT_EQ(8109, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("\"A\" => \"snacks\" => \"food\" => \"shop\" => \"snacks\"",
               VEKMsg::getLastMessageArg1().c_str());
}
