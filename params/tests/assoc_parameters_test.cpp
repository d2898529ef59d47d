// Association parameters read from a market-basket task document against a real database: the
// document as written, and variants of it that each change one detail (a text replaced), with the
// status of reading and checking, the last message and what the getters, the ordered training
// data, the taxonomy paths and the name mappings give.
#include <gtest/gtest.h>

#include <functional>

#include "fields/numeric_field.h"
#include "db/records/orx_cursor.h"
#include "params/assoc_parameters.h"
#include "params/tests/params_fixture.h"

namespace {

using params_test::lastRaised;
using params_test::Raised;
using Params = VEKAssocSeqPatParameters;
using Strings = std::vector<std::string>;

// Gives each test a small shop database: baskets, two taxonomy tables and two name tables, one of
// each pair in schema SHOP so that qualified table names are covered too. A test builds parameters
// with make, which reads the document in the constructor, then calls checkParameters and compares
// the getters. valuesOf runs a pass over a source to show which rows really arrive.
class AssocParametersTest : public params_test::ParamsTest {
protected:
  void SetUp() override {
    ParamsTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be tested here
    // before the database is used.
    if (HasFatalFailure())
      return;
    // Inside a delimited SQL identifier a quote is written twice, so the column is really named
    // tx"id.
    run("CREATE TABLE BASKETS (\"tx\"\"id\" VARCHAR(10), ITEM VARCHAR(20), QTY INTEGER)");
    // The transactions are deliberately out of order (T2, T1, T3, T1, T2), so a sorted result can
    // only come from the cursor's ORDER BY.
    run("INSERT INTO BASKETS VALUES ('T2', 'bread', 1), ('T1', 'milk', 2), ('T3', 'milk', 1), ('T1', 'bread', 3),"
        " ('T2', 'beer', 1)");
    run("CREATE TABLE ITEMTAX (CHILD VARCHAR(20), PARENT VARCHAR(20))");
    run("INSERT INTO ITEMTAX VALUES ('milk', 'dairy'), ('bread', 'bakery'), ('beer', 'drinks')");
    run("CREATE TABLE SHOP.GROUPTAX (CHILD VARCHAR(20), PARENT VARCHAR(20))");
    run("INSERT INTO SHOP.GROUPTAX VALUES ('dairy', 'food'), ('bakery', 'food')");
    run("CREATE TABLE ITEMNAMES (CODE VARCHAR(20), LABEL VARCHAR(40))");
    run("INSERT INTO ITEMNAMES VALUES ('milk', 'Milk 1l'), ('bread', 'Bread 500g')");
    run("CREATE TABLE SHOP.GROUPNAMES (CODE VARCHAR(20), LABEL VARCHAR(40))");
    run("INSERT INTO SHOP.GROUPNAMES VALUES ('food', 'Food department')");
    // Starts each test without a message, since the tests compare the last one raised with an
    // exact expectation.
    VEKMsg::resetMessage();
  }

  // The constructor reports the reading status through rc. The object is returned even when
  // reading failed, so a test can still query it.
  std::unique_ptr<Params> make(const std::string& settings, short& rc) {
    return std::make_unique<Params>(rc, settings.c_str(), db.get());
  }

  //! The text values of one field of a source, in the order a pass delivers them.
  static Strings valuesOf(VEKDataInput* source, const VEKField* field) {
    // The field must belong to the source, because its value changes with each record fetched. A
    // null argument or a failed open gives an empty list, which then fails the caller's comparison
    // instead of crashing the test.
    Strings out;
    if (!source || !field || source->open() < 0)
      return out;
    while (source->getNextRecord())
      out.push_back(field->getValueText());
    source->close();
    // A message left by this pass must not be taken for one raised by the parameters.
    VEKMsg::resetMessage();
    return out;
  }
};

//! The name of a mapping: that of its record source.
std::string mappingName(const VEKDNameMapping* mapping) {
  // The mapping hands out its source and both fields through reference arguments; only the source
  // is needed for the name.
  VEKDataInput* source = nullptr;
  const VEKField* value = nullptr;
  const VEKField* label = nullptr;
  mapping->get(source, value, label);
  return VEKDataInput::getInputName(source) ? VEKDataInput::getInputName(source) : "";
}

//! The names of the mappings of a list.
Strings mappingNames(const VEKArray<const VEKDNameMapping*>* list) {
  // A null list gives the same result as an empty one, so tests that care about the difference
  // check the pointer themselves.
  Strings out;
  for (long i = 0; list && i < list->getCount(); ++i)
    out.push_back(mappingName(list->get(i)));
  return out;
}

// Copies a list of levels into a vector that gtest can compare and print; a null list gives an
// empty vector.
std::vector<long> levelsOf(const VEKArray<long>* list) {
  std::vector<long> out;
  for (long i = 0; list && i < list->getCount(); ++i)
    out.push_back(list->get(i));
  return out;
}

//! The item names of single-item conjunctions, in order.
Strings constraintItems(const VEKDItemConstraints& c) {
  // The conjunctions are flattened into one list, so {A}, {B} and a single {A, B} would look alike
  // here.
  Strings out;
  for (long i = 0; i < c.getConjunctions().getCount(); ++i)
    for (long j = 0; j < c.getConjunctions().get(i)->getCount(); ++j)
      out.push_back(c.getConjunctions().get(i)->get(j)->item);
  return out;
}

//! The base document with every text edit applied (each "from" must occur).
std::string edited(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  // Edits run in order, each on the first match in the text as changed so far. Listing the same
  // edit twice therefore changes two occurrences, and an edit can match text that an earlier one
  // inserted.
  for (const auto& e : edits) {
    size_t at = text.find(e.first);
    // A text that does not occur is recorded as a failure, as the variant would otherwise silently
    // test the unedited document.
    EXPECT_NE(at, std::string::npos) << e.first;
    if (at != std::string::npos)
      text.replace(at, e.first.size(), e.second);
  }
  return text;
}

// One row of the variant table: the edits to the base document and everything expected from
// reading and checking it.
struct VariantCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> edits;
  short readRc;
  // Rows whose reading fails carry 0 here, which is never compared.
  short checkRc; // only when reading succeeded
  Raised raised; // the last message of the whole run (0: none)
  // Extra checks on the getters, run after checkParameters whatever its status; rows without any
  // leave it out.
  std::function<void(Params&)> afterCheck = nullptr;
};

// These texts must match the fixture document character for character, since edited looks them up
// literally.
const std::string kGroupEntry = "<FieldUsageEntry field=\"tx\" usageType=\"group\"/>";
const std::string kItemEntry = "<FieldUsageEntry field=\"item\" usageType=\"item\"/>";
const std::string kQtyEntry = "<FieldUsageEntry field=\"qty\"/>";
// The leading space belongs to the text, so replacing it with nothing leaves a well-formed start
// tag.
const std::string kRuleAttributes = " maxRuleLength=\"4\" minConfidence=\"50\" minSupport=\"10.5\"";

// Reads the unchanged document and follows its settings through to the getters, the ordered rows,
// the taxonomy and the name mappings.
TEST_F(AssocParametersTest, BasketDocumentGivesFieldsOrderTaxonomyMappingsAndRules) {
  const std::string settings = params_test::fixture("assoc_baskets.xml");
  ASSERT_FALSE(settings.empty());
  // Starts at a value that is neither success nor the expected error, so the constructor has to
  // set it.
  short rc = 1;
  auto p = make(settings, rc);
  ASSERT_EQ(rc, 0) << lastRaised();
  EXPECT_EQ(p->checkParameters(), 0);
  EXPECT_EQ(lastRaised(), (Raised{}));

  EXPECT_EQ(p->seqPattern(), 0);
  EXPECT_EQ(p->getMiningClassType(), VEK_MC_ASSOCIATION_RULES);
  EXPECT_EQ(p->getResultType(), VEK_RT_ASSOCIATION_RULES);
  EXPECT_STREQ(p->getMiningSettings(), settings.c_str());
  EXPECT_STREQ(p->getOptions(), "-VEK_MAX_DISCR_COUNT 20");
  // The getters give database column names, here with a single quote character and without SQL
  // doubling. The document's own field names, tx and item, appear in the messages instead.
  EXPECT_STREQ(p->getTransactionIdField(), "tx\"id");
  EXPECT_STREQ(p->getItemIdField(), "ITEM");
  // Exact comparison works because 10.5 and 50 have exact binary representations.
  EXPECT_EQ(p->getMinSupport(), 10.5);
  EXPECT_EQ(p->getMinConfidence(), 50.0);
  EXPECT_EQ(p->getMaxRuleSize(), 4);

  // The training data arrive grouped by transaction, the quote of the column name doubled.
  auto* cursor = dynamic_cast<VEKORXDataCursorCS*>(p->getDataCursor());
  // The order clause is only available on the concrete cursor class; the cast gives null for a
  // source of another kind.
  ASSERT_NE(cursor, nullptr);
  EXPECT_STREQ(cursor->getOrderClause(), "ORDER BY \"tx\"\"id\"");
  EXPECT_EQ(valuesOf(cursor, cursor->findField("tx\"id")), (Strings{"T1", "T1", "T2", "T2", "T3"}));

  ASSERT_NE(p->getItemConstraints(), nullptr);
  // 1 stands for including constraints, which is what a document without a type attribute gets;
  // excluding ones give 0.
  EXPECT_EQ(p->getItemConstraints()->getType(), 1);
  // Item A is written more than once in the document but is expected only once.
  EXPECT_EQ(constraintItems(*p->getItemConstraints()), (Strings{"A", "B"}));

  // The result object exists before any training and already carries the settings text.
  ASSERT_NE(p->getResult(), nullptr);
  EXPECT_EQ(p->getResult()->getResultType(), VEK_RT_ASSOCIATION_RULES);
  EXPECT_STREQ(p->getResult()->getMiningSettings(), settings.c_str());

  // Two paths over real tables: item to group (level 0 to 1, not recursive), group to department
  // (level 1 to 2, in schema SHOP), whose parent values the group mapping describes.
  EXPECT_EQ(p->taxonomyPresent(), 1);
  const VEKArray<VEKDTaxonomyPath*>* paths = p->getTaxonomyPaths();
  ASSERT_NE(paths, nullptr);
  // Has to be fatal, because both paths are dereferenced next.
  ASSERT_EQ(paths->getCount(), 2);
  const VEKDTaxonomyPath& items = *paths->get(0);
  const VEKDTaxonomyPath& groups = *paths->get(1);
  EXPECT_STREQ(VEKDataInput::getInputName(items.getSource()), "itemGroups");
  EXPECT_STREQ(VEKDataInput::getInputName(groups.getSource()), "groupDepts");
  EXPECT_EQ(levelsOf(&items.getLevels()), (std::vector<long>{0, 1}));
  EXPECT_EQ(levelsOf(&groups.getLevels()), (std::vector<long>{1, 2}));
  EXPECT_EQ(items.isRecursive(), 0);
  EXPECT_EQ(groups.isRecursive(), 1);
  // The child column comes first in the path fields and the parent column second.
  ASSERT_EQ(items.getPathFields().getCount(), 2);
  EXPECT_STREQ(items.getPathFields().get(0)->getName(), "CHILD");
  EXPECT_STREQ(items.getPathFields().get(1)->getName(), "PARENT");
  EXPECT_EQ(valuesOf(items.getSource(), items.getPathFields().get(1)), (Strings{"dairy", "bakery", "drinks"}));
  EXPECT_EQ(valuesOf(groups.getSource(), groups.getPathFields().get(0)), (Strings{"dairy", "bakery"}));
  // A map without a nameMapping attribute leaves its parent field without a mapping.
  EXPECT_EQ(items.getPathFields().get(1)->getNameMapping(), nullptr);
  const VEKDNameMapping* groupNames = groups.getPathFields().get(1)->getNameMapping();
  ASSERT_NE(groupNames, nullptr);
  EXPECT_EQ(mappingName(groupNames), "groupNames");

  EXPECT_EQ(p->nameMappingsPresent(), 1);
  EXPECT_EQ(mappingNames(p->getNameMappings()), (Strings{"itemNames", "groupNames"}));
  // The levels run parallel to the mappings. itemNames describes the items themselves, level 0;
  // groupNames describes the parents of the map from level 1 to 2, so its level is 2.
  EXPECT_EQ(levelsOf(p->getNmpHierarchyLevels()), (std::vector<long>{0, 2}));
  // The list and the path field share one mapping object, not two copies.
  EXPECT_EQ(p->getNameMappings()->get(1), groupNames);
  VEKDataInput* names = nullptr;
  const VEKField* value = nullptr;
  const VEKField* label = nullptr;
  groupNames->get(names, value, label);
  // Reads the label column through the mapping's own source, which shows that it reaches the table
  // in schema SHOP.
  EXPECT_EQ(valuesOf(names, label), (Strings{"Food department"}));
}

// Runs the whole table of variants, each against a fresh parameter object.
TEST_F(AssocParametersTest, EachVariantGivesItsStatusMessageAndValues) {
  // Range errors surface only when checking: a support of 100.5 reads with 0, then checkParameters
  // gives -2 and message 2688 with "100.5", while exactly 100 passes. Structural errors such as a
  // missing name already fail reading with -2. Settings that are not applied, such as field
  // weights, read with 0 and make the check return 1 with a message.
  const VariantCase cases[] = {
      {"rule settings without attributes", {{kRuleAttributes, ""}}, 0, 0, {},
       [](Params& p) {
         // Missing attributes leave all three values at 0, and the check accepts that.
         EXPECT_EQ(p.getMinSupport(), 0.0);
         EXPECT_EQ(p.getMinConfidence(), 0.0);
         EXPECT_EQ(p.getMaxRuleSize(), 0);
       }},
      // Each is named by warning 1185 (the last one read here); an empty text counts as not given.
      {"malformed numbers keep the defaults",
       {{kRuleAttributes, " maxRuleLength=\"four\" minConfidence=\"\" minSupport=\"ten\""}}, 0, 0,
       {1185, {"RuleSettings", "minSupport", "ten"}},
       [](Params& p) {
         EXPECT_EQ(p.getMinSupport(), 0.0);
         EXPECT_EQ(p.getMinConfidence(), 0.0);
         EXPECT_EQ(p.getMaxRuleSize(), 0);
       }},
      {"support of exactly 100", {{"minSupport=\"10.5\"", "minSupport=\"100\""}}, 0, 0, {},
       [](Params& p) { EXPECT_EQ(p.getMinSupport(), 100.0); }},
      {"support above 100", {{"minSupport=\"10.5\"", "minSupport=\"100.5\""}}, 0, -2, {2688, {"100.5"}}},
      {"negative support", {{"minSupport=\"10.5\"", "minSupport=\"-0.5\""}}, 0, -2, {2688, {"-0.5"}}},
      {"confidence below 0", {{"minConfidence=\"50\"", "minConfidence=\"-1\""}}, 0, -2, {2689, {"-1"}}},
      {"confidence above 100", {{"minConfidence=\"50\"", "minConfidence=\"101\""}}, 0, -2, {2689, {"101"}}},
      {"negative rule length", {{"maxRuleLength=\"4\"", "maxRuleLength=\"-3\""}}, 0, -2, {2690, {"-3"}}},
      {"excluding constraints", {{"<ItemConstraints>", "<ItemConstraints type=\"excluding\">"}}, 0, 0, {},
       [](Params& p) {
         ASSERT_NE(p.getItemConstraints(), nullptr);
         // Only the type changes; the items themselves are read as before.
         EXPECT_EQ(p.getItemConstraints()->getType(), 0);
         EXPECT_EQ(constraintItems(*p.getItemConstraints()), (Strings{"A", "B"}));
       }},
      {"explicitly including constraints", {{"<ItemConstraints>", "<ItemConstraints type=\"including\">"}}, 0, 0, {},
       [](Params& p) { EXPECT_EQ(p.getItemConstraints()->getType(), 1); }},
      {"constraint type of other case", {{"<ItemConstraints>", "<ItemConstraints type=\"Including\">"}}, -2, 0,
       {2687, {}}},
      {"constraints without items",
       {{"<Item name=\"A\"/>", ""}, {"<Item name=\"B\"/>", ""}, {"<Item name=\"A\"/>", ""}}, -2, 0, {2687, {}}},
      {"an item without name", {{"<Item name=\"B\"/>", "<Item/>"}}, -2, 0, {2687, {}}},
      {"no constraints", {{"<ItemConstraints>", "<!--"}, {"</ItemConstraints>", "-->"}}, 0, 0, {},
       [](Params& p) { EXPECT_EQ(p.getItemConstraints(), nullptr); }},
      {"no rule settings", {{"<RuleSettings", "<!--RuleSettings"}, {"</RuleSettings>", "-->"}}, -2, 0, {2616, {}}},
      {"empty taxonomy name", {{"taxonomy=\"products\"", "taxonomy=\"\""}}, 0, 0, {},
       [](Params& p) {
         // An empty name counts as no taxonomy. groupNames is reached only through a taxonomy map,
         // so it leaves the mapping list as well.
         EXPECT_EQ(p.taxonomyPresent(), 0);
         EXPECT_EQ(p.getTaxonomyPaths(), nullptr);
         EXPECT_EQ(mappingNames(p.getNameMappings()), (Strings{"itemNames"}));
         EXPECT_EQ(levelsOf(p.getNmpHierarchyLevels()), (std::vector<long>{0}));
       }},
      {"item field without categorical properties",
       {{"<CategoricalProperties nameMapping=\"itemNames\" taxonomy=\"products\"/>", ""}}, 0, 0, {},
       [](Params& p) {
         EXPECT_EQ(p.taxonomyPresent(), 0);
         EXPECT_EQ(p.nameMappingsPresent(), 0);
         // The mapping list exists but is empty here, whereas the taxonomy paths are null when
         // there are none.
         ASSERT_NE(p.getNameMappings(), nullptr);
         EXPECT_EQ(p.getNameMappings()->getCount(), 0);
       }},
      {"no name mapping anywhere", {{"nameMapping=\"itemNames\" ", ""}, {" nameMapping=\"groupNames\"", ""}}, 0, 0, {},
       [](Params& p) {
         // The paths do not depend on mappings, so the taxonomy stays present.
         EXPECT_EQ(p.taxonomyPresent(), 1);
         EXPECT_EQ(p.nameMappingsPresent(), 0);
       }},
      {"a map names the item field's mapping", {{"nameMapping=\"groupNames\"", "nameMapping=\"itemNames\""}}, 0, 0,
       {},
       [](Params& p) {
         // A mapping used by both the item field and a map is listed once and keeps level 0 from
         // the item field.
         EXPECT_EQ(mappingNames(p.getNameMappings()), (Strings{"itemNames"}));
         EXPECT_EQ(levelsOf(p.getNmpHierarchyLevels()), (std::vector<long>{0}));
         // The map's parent field gets no mapping in that case, although the document names one
         // for it.
         EXPECT_EQ(p.getTaxonomyPaths()->get(1)->getPathFields().get(1)->getNameMapping(), nullptr);
       }},
      {"the first map has the mapping",
       {{" nameMapping=\"groupNames\"", ""}, {"mapType=\"non-recursive\"", "mapType=\"non-recursive\" nameMapping=\"groupNames\""},
        {"nameMapping=\"itemNames\" ", ""}},
       0, 0, {},
       [](Params& p) {
         // The edit that removes groupNames from its old place comes before the one that inserts
         // it, so it cannot match the inserted text.
         EXPECT_EQ(mappingNames(p.getNameMappings()), (Strings{"groupNames"}));
         // The first map leads from level 0 to 1, and the mapping describes its parents, hence
         // level 1.
         EXPECT_EQ(levelsOf(p.getNmpHierarchyLevels()), (std::vector<long>{1}));
         EXPECT_NE(p.getTaxonomyPaths()->get(0)->getPathFields().get(1)->getNameMapping(), nullptr);
       }},
      {"usage type active", {{kQtyEntry, "<FieldUsageEntry field=\"qty\" usageType=\"active\"/>"}}, -2, 0,
       {2647, {"active", "qty"}}},
      {"two group fields", {{kQtyEntry, "<FieldUsageEntry field=\"qty\" usageType=\"group\"/>"}}, -2, 0,
       {2680, {"tx", "qty"}}},
      {"two item fields", {{kQtyEntry, "<FieldUsageEntry field=\"qty\" usageType=\"item\"/>"}}, -2, 0,
       {2683, {"item", "qty"}}},
      {"numeric group field", {{kGroupEntry, "<FieldUsageEntry field=\"qty\" usageType=\"group\"/>"}}, -2, 0,
       {2681, {"qty"}}},
      {"numeric item field", {{kItemEntry, "<FieldUsageEntry field=\"qty\" usageType=\"item\"/>"}}, -2, 0,
       {2684, {"qty"}}},
      {"no group field", {{kGroupEntry, ""}}, -2, 0, {2682, {}}},
      {"no item field", {{kItemEntry, ""}}, -2, 0, {2685, {}}},
      {"unknown taxonomy", {{"taxonomy=\"products\"", "taxonomy=\"nosuch\""}}, -2, 0, {2686, {"nosuch", "item"}}},
      {"a taxonomy without name", {{"<Taxonomy name=\"seasons\">", "<Taxonomy>"}}, -2, 0, {2676, {}}},
      {"a taxonomy without maps",
       {{"taxonomy=\"products\"", "taxonomy=\"empty\""}, {"<Taxonomy name=\"seasons\">", "<Taxonomy name=\"empty\"/><Taxonomy name=\"seasons\">"}},
       -2, 0, {2676, {"empty"}}},
      {"a map without mapType", {{" mapType=\"non-recursive\"", ""}}, -2, 0, {2675, {"itemGroups"}}},
      {"a map without name", {{"name=\"itemGroups\" ", ""}}, -2, 0, {2675, {}}},
      {"a taxonomy table that does not exist", {{"tableName=\"ITEMTAX\"", "tableName=\"NOSUCH\""}}, -2, 0,
       {2677, {"itemGroups", ".NOSUCH", "CHILD", "PARENT"}}},
      {"a taxonomy column that does not exist", {{"childCol=\"CHILD\"", "childCol=\"KID\""}}, -2, 0,
       {2677, {"itemGroups", ".ITEMTAX", "KID", "PARENT"}}},
      {"two maps of one name", {{"name=\"groupDepts\"", "name=\"itemGroups\""}}, -2, 0, {2678, {"itemGroups"}}},
      {"a map names an unknown mapping", {{"nameMapping=\"groupNames\"", "nameMapping=\"nosuch\""}}, -2, 0,
       {2679, {"nosuch", "groupDepts"}}},
      {"field weights", {{kQtyEntry, "<FieldUsageEntry field=\"qty\" weight=\"2\"/>"}}, 0, 1, {2691, {}},
       [](Params& p) { EXPECT_EQ(p.getFieldWeights(), nullptr); }},
      {"an outlier treatment", {{kQtyEntry, "<FieldUsageEntry field=\"qty\" outlierTreatment=\"asMissing\"/>"}}, 0, 1,
       {2692, {}},
       [](Params& p) { EXPECT_EQ(p.getDataCursor()->findNumericField("QTY")->getOutlierTreatment(), 0); }},
  };
  const std::string base = params_test::fixture("assoc_baskets.xml");
  ASSERT_FALSE(base.empty());
  // The trace puts the variant's description into every failure message inside the loop.
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string settings = edited(base, c.edits);
    // Without this, a variant expecting no message would see that of the variant before it.
    VEKMsg::resetMessage();
    short rc = 1;
    auto p = make(settings, rc);
    EXPECT_EQ(rc, c.readRc);
    // Checked before looking at rc, because the class type and the settings text must be available
    // after a failed read too.
    EXPECT_EQ(p->getMiningClassType(), VEK_MC_ASSOCIATION_RULES);
    EXPECT_STREQ(p->getMiningSettings(), settings.c_str());
    // A document that could not be read is not checked.
    if (rc >= 0) {
      EXPECT_EQ(p->checkParameters(), c.checkRc);
      if (c.afterCheck)
        c.afterCheck(*p);
    }
    // Compared last, so it covers messages from both reading and checking.
    EXPECT_EQ(lastRaised(), c.raised);
  }
}

// A document whose group field name ends a statement or opens a comment when spliced into SQL
// still reads its rows in transaction order: the name only ever appears as a delimited identifier.
TEST_F(AssocParametersTest, GroupColumnNamesStayIdentifiers) {
  // The quoted name holds a statement end and a comment start, and the rows are inserted out of
  // order (b, a, b).
  run("CREATE TABLE ODD (\"t;x--\" VARCHAR(5), ITEM VARCHAR(5))");
  run("INSERT INTO ODD VALUES ('b', 'x'), ('a', 'y'), ('b', 'z')");
  // ODD has no QTY column, so the column, its mining field and its usage entry all have to leave
  // the document together.
  const std::string settings = edited(params_test::fixture("assoc_baskets.xml"),
                                      {{"tableName=\"BASKETS\"", "tableName=\"ODD\""},
                                       {"name=\"tx&quot;id\"", "name=\"t;x--\""},
                                       {"<Column name=\"QTY\" alias=\"qty\" sqlType=\"INTEGER\"/>", ""},
                                       {"<MiningField name=\"qty\" type=\"numerical\"/>", ""},
                                       {kQtyEntry, ""}});
  short rc = 1;
  auto p = make(settings, rc);
  ASSERT_EQ(rc, 0) << lastRaised();
  auto* cursor = dynamic_cast<VEKORXDataCursorCS*>(p->getDataCursor());
  ASSERT_NE(cursor, nullptr);
  // The delimiting quotes keep the semicolon and the dashes part of the name.
  EXPECT_STREQ(cursor->getOrderClause(), "ORDER BY \"t;x--\"");
  // The field is looked up by its bare name, and the sorted values show that the database accepted
  // the clause as a column.
  EXPECT_EQ(valuesOf(cursor, cursor->findField("t;x--")), (Strings{"a", "b", "b"}));
}

} // namespace
