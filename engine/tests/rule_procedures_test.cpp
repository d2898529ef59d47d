// The rule build procedures through CALL on real database files: the model of a basket table in its
// DM_RULEMODEL row from the task as a large object and from a task table, the progress rows, and a task
// the association parameters refuse.
#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/build_tasks.h"
#include "engine/tests/model_document.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace engine_test {
namespace {

class RuleProcedureTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    createBaskets("('1', 'bread'), ('1', 'jam'), ('1', 'milk'), ('2', 'bread'), ('2', 'jam'), ('3', 'bread'), "
                  "('3', 'milk'), ('4', 'jam'), ('4', 'milk'), ('5', 'bread'), ('5', 'jam')");
    run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
    run("CREATE TABLE MINING.RULETASKS (ID VARCHAR(40) NOT NULL, TASK VEKMX.DM_RULEBLDTASK)");
    run(("INSERT INTO MINING.RULETASKS VALUES ('t1', '" + ruleTask() + "')").c_str());
  }
  std::vector<CallArg> target(const std::string& id) {
    return {text("MINING.RULEMODELS"), text("MODEL"), text("ID"), text(id)};
  }
  //! task with from replaced by to (which must be there).
  static std::string replaced(std::string task, const std::string& from, const std::string& to) {
    const size_t at = task.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
      task.replace(at, from.size(), to);
    return task;
  }
  //! Table MINING.BASKET of five baskets of A, B and C, and the rule task over it at 40 % support and 60 %
  //! confidence.
  std::string fiveBasketsTask() {
    run("CREATE TABLE MINING.BASKET (TID CHAR(4), ITEM VARCHAR(10))");
    run("INSERT INTO MINING.BASKET VALUES ('1', 'A'), ('1', 'B'), ('1', 'C'), ('2', 'A'), ('2', 'B'), ('3', 'A'), "
        "('3', 'C'), ('4', 'B'), ('4', 'C'), ('5', 'A'), ('5', 'B'), ('5', 'C')");
    return replaced(replaced(ruleTask(), "MINING.BASKETS", "MINING.BASKET"),
                    "minSupport=\"0.3\" minConfidence=\"0.5\" maxRuleLength=\"3\"",
                    "minSupport=\"40\" minConfidence=\"60\"");
  }
};

TEST_F(RuleProcedureTest, TheRulesOfTheBasketsGoIntoTheirRow) {
  std::vector<CallArg> args{text(ruleTask()), callIdArg(callIdOf(0x61))};
  for (const CallArg& a : target("basket1"))
    args.push_back(a);
  ASSERT_EQ(call("DM_BUILDRULEMODEL", args), SQL_SUCCESS) << last.state << " " << last.text;
  const std::string info = modelOf("MINING.RULEMODELS", "basket1");
  EXPECT_NE(info.find("basket1"), std::string::npos) << info;
  EXPECT_NE(info.find("rules"), std::string::npos) << info;
  EXPECT_GT(count(("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildRuleModel' AND CALLID = x'" +
                   hexOf(callIdOf(0x61)) + "'").c_str()),
            0);
  // Every row of the call, those of the model write and the end row too, names the call.
  EXPECT_EQ(rows("SELECT DISTINCT PROCNAME FROM U.PROGTAB"), std::vector<std::string>{"DM_buildRuleModel"});

  // The same task from the task table, with and without call id.
  std::vector<CallArg> fromTable{text("MINING.RULETASKS"), text("TASK"), text("ID"), text("t1")};
  std::vector<CallArg> withId = fromTable;
  withId.push_back(kNull);
  for (const CallArg& a : target("basket2")) {
    withId.push_back(a);
  }
  for (const CallArg& a : target("basket3"))
    fromTable.push_back(a);
  ASSERT_EQ(call("DM_BUILDRULEMODELTC", withId), SQL_SUCCESS) << last.state << " " << last.text;
  ASSERT_EQ(call("DM_BUILDRULEMODELCMD", fromTable), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_EQ(rows("SELECT ID FROM MINING.RULEMODELS WHERE MODEL IS NOT NULL ORDER BY ID"),
            (std::vector<std::string>{"basket1", "basket2", "basket3"}));
  EXPECT_GT(count("SELECT COUNT(*) FROM U.PROGTAB WHERE PROCNAME = 'DM_buildRuleModelCmd'"), 0);
}

// The five baskets of A, B and C at 40 % support and 60 % confidence through CALL: the model of 9 rules
// in row r1, a successful call, and the progress of the three kernel phases in order between the start
// and end rows, announced by the kernel information.
TEST_F(RuleProcedureTest, TheFiveBasketsOfThreeItemsGiveNineRulesThroughCall) {
  SteppedEngineClock clock; // every phase of the short build shows its rows
  ASSERT_TRUE(clock.ready()) << dlerror();
  run("CREATE TABLE MINING.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  const std::string task = fiveBasketsTask();
  std::vector<CallArg> args{text(task), kNull, text("MINING.MODELS"), text("MODEL"), text("ID"), text("r1")};
  ASSERT_EQ(call("DM_BUILDRULEMODEL", args), SQL_SUCCESS) << last.state << " " << last.text;
  const std::string info = modelOf("MINING.MODELS", "r1");
  EXPECT_NE(info.find("name: r1"), std::string::npos) << info;
  EXPECT_NE(info.find("rules: 9"), std::string::npos) << info;

  // Start, kernel information, the phases 8100, 8101, 8102 in order, end (the table has no index: it is
  // read in the order its rows were written).
  const std::vector<std::string> progress =
      rows("SELECT COALESCE(KERNELPHASEID, -1), COALESCE(MESSAGEID, -1) FROM U.PROGTAB");
  ASSERT_GE(progress.size(), 5u);
  std::vector<std::string> phases;
  for (const std::string& row : progress) {
    const std::string phase = row.substr(0, row.find('|'));
    if (phase != "-1" && (phases.empty() || phases.back() != phase))
      phases.push_back(phase);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"8100", "8101", "8102"}));
  const std::vector<std::string> infos = rows("SELECT KERNELINFO FROM U.PROGTAB WHERE KERNELINFO IS NOT NULL");
  ASSERT_EQ(infos.size(), 1u);
  const std::string& kernelInfo = infos[0];
  EXPECT_EQ(kernelInfo.rfind("<KernelInfo><KernelPhaseList size=\"3\"><KernelPhase id=\"8100\" sequence=\"1\">", 0), 0u)
      << kernelInfo;
  for (const char* part : {"<KernelPhase id=\"8101\" sequence=\"2\">", "<KernelPhase id=\"8102\" sequence=\"3\">",
                           "</KernelPhaseList><SubPhaseType id=\"0\">"})
    EXPECT_NE(kernelInfo.find(part), std::string::npos) << part << " in " << kernelInfo;
  EXPECT_NE(kernelInfo.find("<MaxExecTime supported=\"no\"/></KernelInfo>"), std::string::npos) << kernelInfo;
  EXPECT_EQ(progress.front(), "-1|-1");
  EXPECT_EQ(progress.back(), "-1|-1");
  const std::vector<std::string> hasInfo =
      rows("SELECT CASE WHEN KERNELINFO IS NULL THEN 0 ELSE 1 END FROM U.PROGTAB");
  EXPECT_EQ(hasInfo[1], "1");
}

// Training data read through a view gives the rules of its table: the view's columns have the types and
// lengths of its select list (the table's own, or those a CAST names), so the reader sizes its rows as
// for the table.
TEST_F(RuleProcedureTest, AViewOfTheBasketsGivesTheRulesOfTheTable) {
  run("CREATE TABLE MINING.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  const std::string task = fiveBasketsTask();
  run("CREATE VIEW MINING.BV AS SELECT * FROM MINING.BASKET");
  run("CREATE VIEW MINING.CV AS SELECT CAST(TID AS VARCHAR(10)) AS TID, CAST(ITEM AS VARCHAR(10)) AS ITEM "
      "FROM MINING.BASKET");
  for (const char* view : {"MINING.BV", "MINING.CV"}) {
    std::vector<CallArg> args{text(replaced(task, "MINING.BASKET\"", std::string(view) + "\"")), kNull,
                              text("MINING.MODELS"), text("MODEL"), text("ID"), text(view)};
    ASSERT_EQ(call("DM_BUILDRULEMODEL", args), SQL_SUCCESS) << view << ": " << last.state << " " << last.text;
    const std::string info = modelOf("MINING.MODELS", view);
    EXPECT_NE(info.find("rules: 9"), std::string::npos) << view << ": " << info;
  }
}

TEST_F(RuleProcedureTest, ATaskWithoutItemFieldFailsWithTheParametersMessage) {
  std::vector<CallArg> args{text(ruleTask("<FieldUsageEntry field=\"TID\" usageType=\"group\"/>")), kNull};
  for (const CallArg& a : target("r"))
    args.push_back(a);
  EXPECT_EQ(call("DM_BUILDRULEMODEL", args), SQL_ERROR);
  EXPECT_EQ(last.state, "38M01") << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM MINING.RULEMODELS"), 0);
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

// A memory budget that holds the pairs but not the triples of the five baskets: the kernel drops the
// itemsets of length 3 and says so (8012). The model is written, the CALL ends with the warning, and
// the call's rows in the error table keep it after the model write.
TEST_F(RuleProcedureTest, AResultCutForWantOfMemoryEndsTheCallWithTheWarningAndKeepsItsErrorRow) {
  run((std::string("CREATE TABLE U.ERRTAB (") + kErrorColumns + ")").c_str());
  std::string task = fiveBasketsTask();
  const auto replace = [&task](const std::string& from, const std::string& to) { task = replaced(task, from, to); };
  replace("<MiningSettings>", "<MiningSettings powerOptions=\"-buf 0.2\">");
  replace("<TaskControl progressTable=", "<TaskControl errorTable=\"U.ERRTAB\" progressTable=");
  const std::string id = callIdOf(0x71);
  std::vector<CallArg> args{text(task), callIdArg(id)};
  for (const CallArg& a : target("cut"))
    args.push_back(a);
  ASSERT_EQ(call("DM_BUILDRULEMODEL", args), SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  EXPECT_EQ(last.state, "01HM0");
  // The setting to raise comes first: the warning's text is longer than the message a caller gets.
  EXPECT_EQ(last.text.rfind("[ORX] -buf too small: W 8012: ", 0), 0u) << last.text;
  EXPECT_NE(modelOf("MINING.RULEMODELS", "cut").find("name: cut"), std::string::npos);
  EXPECT_EQ(count(("SELECT COUNT(*) FROM U.ERRTAB WHERE EXCID = 8012 AND SQLSTATE = '01HM0' AND CALLID = x'" +
                   hexOf(id) + "'").c_str()),
            1);
  // A later call with the same id starts with no rows of the earlier one.
  replace("<MiningSettings powerOptions=\"-buf 0.2\">", "<MiningSettings>");
  args[0] = text(task);
  ASSERT_EQ(call("DM_BUILDRULEMODEL", args), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM U.ERRTAB WHERE EXCID = 8012"), 0);
}

// The PMML of the model in row id of table, through the model tool.
std::string pmmlOfRow(const std::string& dir, const std::string& table, const std::string& id) {
  const std::string file = dir + "/" + id + ".pmml";
  const std::string command = std::string(VEKMODEL_PATH) + " pmml 'row:TESTDB/" + table + "/MODEL/ID/" + id + "' '" +
                              file + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(file.c_str());
  return text.str();
}

// The rules of a rule model's PMML as they read: the item names of body and head, each sorted.
std::vector<std::string> rulesAsRead(const std::string& pmml, std::vector<std::string>& itemNames) {
  std::map<std::string, std::string> items;
  for (size_t at = pmml.find("<Item "); at != std::string::npos; at = pmml.find("<Item ", at + 1)) {
    items[attributeOf(pmml, at, "id")] = attributeOf(pmml, at, "value");
    itemNames.push_back(attributeOf(pmml, at, "value"));
  }
  std::map<std::string, std::string> itemsets;
  for (size_t at = pmml.find("<Itemset "); at != std::string::npos; at = pmml.find("<Itemset ", at + 1)) {
    const size_t end = pmml.find("</Itemset>", at);
    std::vector<std::string> names;
    for (size_t ref = pmml.find("<ItemRef ", at); ref != std::string::npos && ref < end;
         ref = pmml.find("<ItemRef ", ref + 1))
      names.push_back(items[attributeOf(pmml, ref, "itemRef")]);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names)
      joined += n + ",";
    itemsets[attributeOf(pmml, at, "id")] = joined;
  }
  std::vector<std::string> rules;
  for (size_t at = pmml.find("<AssociationRule "); at != std::string::npos;
       at = pmml.find("<AssociationRule ", at + 1))
    rules.push_back("{" + itemsets[attributeOf(pmml, at, "antecedent")] + "} => {" +
                    itemsets[attributeOf(pmml, at, "consequent")] + "}");
  return rules;
}

// A taxonomy row that names a value as its own parent is no link, whatever the map's type: the model
// holds each item name once and no two of its rules read alike. The baskets hold bread, jam and milk.
TEST_F(RuleProcedureTest, AValueNamedAsItsOwnParentInATaxonomyIsNoLink) {
  struct Case {
    const char* what;
    const char* mapType;
    const char* rows;
    bool noCategory; // the taxonomy adds nothing: the build warns with 8111
    const char* parent; // a parent the model must hold once, or none
  };
  const Case cases[] = {
      {"non-recursive, bread under bread", "non-recursive", "('bread', 'bread'), ('jam', 'spread'), ('milk', 'dairy')",
       false, "spread"},
      {"non-recursive, only the self-parent", "non-recursive", "('bread', 'bread')", true, nullptr},
      {"recursive, bread under bread", "recursive", "('bread', 'bread'), ('jam', 'spread'), ('milk', 'dairy')", false,
       "spread"},
      {"non-recursive, a category under itself", "non-recursive",
       "('bread', 'food'), ('food', 'food'), ('jam', 'food')", false, "food"},
      // The self-parent row must not part a value from its real parent, before it or after it.
      {"recursive, bread under bakery and itself", "recursive",
       "('bread', 'bakery'), ('bread', 'bread'), ('milk', 'dairy'), ('jam', 'dairy')", false, "bakery"},
      {"recursive, bread under itself and bakery", "recursive",
       "('bread', 'bread'), ('bread', 'bakery'), ('milk', 'dairy'), ('jam', 'dairy')", false, "bakery"},
      {"non-recursive, bread under itself and bakery", "non-recursive",
       "('bread', 'bread'), ('bread', 'bakery'), ('milk', 'dairy'), ('jam', 'dairy')", false, "bakery"},
      {"recursive, a category under itself", "recursive", "('bread', 'food'), ('food', 'food'), ('jam', 'food')",
       false, "food"},
  };
  run("CREATE TABLE MINING.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = "MINING.GROUPS" + std::to_string(n);
    run(("CREATE TABLE " + table + " (CHILD VARCHAR(10), PARENT VARCHAR(10))").c_str());
    run(("INSERT INTO " + table + " VALUES " + c.rows).c_str());
    std::string task = replaced(ruleTask(), "<MiningField name=\"ITEM\" type=\"categorical\"/>",
                                "<MiningField name=\"ITEM\" type=\"categorical\"><CategoricalProperties "
                                "taxonomy=\"shop\"/></MiningField><Taxonomy name=\"shop\"><CategoryMap name=\"groups\" "
                                "tableName=\"" + table + "\" childCol=\"CHILD\" parentCol=\"PARENT\" mapType=\"" +
                                    c.mapType + "\"/></Taxonomy>");
    task = replaced(task, "minSupport=\"0.3\" minConfidence=\"0.5\"", "minSupport=\"10\" minConfidence=\"10\"");
    const std::string id = "m" + std::to_string(n++);
    std::vector<CallArg> args{text(task), kNull, text("MINING.MODELS"), text("MODEL"), text("ID"), text(id)};
    const SQLRETURN rc = call("DM_BUILDRULEMODEL", args);
    if (c.noCategory) {
      ASSERT_EQ(rc, SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
      EXPECT_NE(last.text.find("W 8111"), std::string::npos) << last.text;
    } else {
      ASSERT_EQ(rc, SQL_SUCCESS) << last.state << " " << last.text;
    }
    std::vector<std::string> names;
    const std::vector<std::string> rules = rulesAsRead(pmmlOfRow(dir, "MINING.MODELS", id), names);
    EXPECT_FALSE(rules.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), "bread"), 1);
    if (c.parent != nullptr) {
      EXPECT_EQ(std::count(names.begin(), names.end(), std::string(c.parent)), 1);
    }
    const std::set<std::string> distinctNames(names.begin(), names.end());
    EXPECT_EQ(distinctNames.size(), names.size());
    const std::set<std::string> distinctRules(rules.begin(), rules.end());
    EXPECT_EQ(distinctRules.size(), rules.size());
  }
}

} // namespace
} // namespace engine_test
