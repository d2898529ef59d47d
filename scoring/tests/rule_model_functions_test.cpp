// The rule library in SQL: a rule model built by CALL is described and exported by the rule-model
// functions with the figures of the stored model itself; old association rule result files are
// converted on import (their temporary file gone afterwards, also when the conversion fails), other
// old kinds and models of other families are refused, and PMML versions outside 1.1 to 2.0 too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/test_rule_task.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using engine_test::CallArg;
using engine_test::kNull;
using engine_test::text;

//! The bytes of a hexadecimal text.
std::string bytesOfHex(const std::string& hex) {
  std::string bytes;
  // Each pair of digits becomes one byte, so "4A6F" gives the two bytes 0x4A and 0x6F. An odd last
  // digit is dropped by the loop bound, and std::stoi throws when a pair does not start with a
  // hexadecimal digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

using scoring_test::filesIn;

using RuleModelOnTablesTest = scoring_test::WithScoringFunctions<engine_test::BuildProcedureTest>;

// Five baskets of A, B and C at 40 % support and 60 % confidence: nine rules.
TEST_F(RuleModelOnTablesTest, ARuleModelBuiltByCallIsDescribedAndExportedWithItsOwnFigures) {
  run("CREATE TABLE MINING.BASKET (TID CHAR(4), ITEM VARCHAR(10))");
  // Each item is in four baskets, each pair in three and the triple in two (2 of 5 = 40 %, just
  // enough). The six rules between single items have confidence 3/4 = 75 %, and the three from a
  // pair to the third item 2/3 = 67 %. A rule from one item to the other two reaches 2/4 = 50 %
  // and falls out, which leaves nine.
  run("INSERT INTO MINING.BASKET VALUES ('1', 'A'), ('1', 'B'), ('1', 'C'), ('2', 'A'), ('2', 'B'), ('3', 'A'), "
      "('3', 'C'), ('4', 'B'), ('4', 'C'), ('5', 'A'), ('5', 'B'), ('5', 'C')");
  run("CREATE TABLE MINING.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  const std::string task =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DataMining type=\"DM_Task\" version=\"8.1\">\n"
      "<MiningTask name=\"rules\" trainData=\"basket\"><MiningData name=\"basket\" tableName=\"MINING.BASKET\">"
      "<Column name=\"TID\" alias=\"TID\" sqlType=\"CHAR\"/><Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>"
      "</MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"TID\" type=\"categorical\"/>"
      "<MiningField name=\"ITEM\" type=\"categorical\"/></LogicalDataSpec>"
      "<FieldUsageEntry field=\"TID\" usageType=\"group\"/><FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>"
      "<RuleSettings minSupport=\"40\" minConfidence=\"60\"/></MiningSettings></MiningTask></DataMining>\n";
  std::vector<CallArg> args{text(task), kNull, text("MINING.MODELS"), text("MODEL"), text("ID"), text("r1")};
  ASSERT_EQ(call("DM_BUILDRULEMODEL", args), SQL_SUCCESS) << last.state << " " << last.text;

  // The PMML is selected last because the columns of a row come back joined by '|': the split
  // below takes the first two bars and leaves a bar inside the document alone.
  const std::vector<std::string> described = rows(
      "SELECT VEKMX.DM_noRules(MODEL), VEKMX.DM_getRuleMdlName(MODEL), VEKMX.DM_expRuleModel(MODEL) "
      "FROM MINING.MODELS WHERE ID = 'r1'");
  ASSERT_EQ(described.size(), 1u) << last.state << " " << last.text;
  const std::string& row = described[0];
  const size_t first = row.find('|'), second = row.find('|', first + 1);
  // This covers a missing first bar too: first + 1 then wraps to 0, and the second search finds
  // nothing either.
  ASSERT_NE(second, std::string::npos) << row;

  // The stored model's own figures.
  const std::vector<std::string> blob = rows("SELECT HEX(MODEL) FROM MINING.MODELS WHERE ID = 'r1'");
  ASSERT_EQ(blob.size(), 1u);
  // HEX carries the binary model through a text result, where zero bytes would otherwise end the
  // value early.
  const std::string bytes = bytesOfHex(blob[0]);
  short rc = 0;
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, VEKString("test"), VEKString::getDefaultLocale(), VEKString(),
                       reinterpret_cast<const signed char*>(bytes.data()), static_cast<long>(bytes.size()), 1);
  ASSERT_GE(rc, 0);
  long rules = 0;
  int missing = 0;
  ASSERT_GE(model.getNumberOfAssocRules(rules, missing), 0);
  // The count is pinned to the nine worked out from the baskets; comparing SQL with the stored
  // model alone would also pass if both were equally wrong.
  EXPECT_EQ(rules, 9);
  VEKString name;
  ASSERT_GE(model.getName(name, missing), 0);
  VEKDMemData pmml;
  ASSERT_GE(model.getPMMLInBuffer(pmml), 0);

  EXPECT_EQ(row.substr(0, first), std::to_string(rules));
  EXPECT_EQ(row.substr(first + 1, second - first - 1), name.c_str());
  // The buffer is compared by its stated length, so no terminating zero is assumed.
  EXPECT_EQ(row.substr(second + 1), std::string(pmml.data, static_cast<size_t>(pmml.length)));
  EXPECT_NE(row.find("<AssociationModel"), std::string::npos);
}

class RuleModelFunctionsTest : public scoring_test::OldFileImportTest {
protected:
  void SetUp() override {
    OldFileImportTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // table would be created on a database that may not be there.
    if (HasFatalFailure())
      return;
    run("CREATE TABLE RMODELS (ID INTEGER, MODEL VEKMX.DM_RULEMODEL)");
  }
};

// An old result of three items, four itemsets and three rules, the last of which names an unknown item.
std::string oldRules(const std::string& rules, int ruleCount) {
  // The count and the rule lines are independent, and the rules are appended as they are, without
  // a final line end. That lets a caller state more rules than follow or break off in the last
  // line.
  return "VEK-RESULT-TYPE 1\nAssociation rules\n\n\nNumber of Transactions : 1000\nNumber of Items : 3 (3)\n"
         "Maximum : 3, Average : 2.5\n\nMinimum : 100 = 10.0 %\nMinimum : 25.0 %\n\n---- Itemsets ----\n"
         "4\nNo Support\n1 50.0 0.0 1.0 [bread]\n2 40.0 0.0 1.0 [milk]\n3 30.0 0.0 1.0 [jam]\n"
         "4 20.0 0.0 1.0 [milk] [bread]\n---- Rules ----\n" +
         std::to_string(ruleCount) + "\nNo Support Confidence\n" + rules;
}
// Confidence is the rule's support over that of its body: 20/50 = 40 % for bread and 20/40 = 50 %
// for milk. The third body, tea, is in none of the four itemsets, so that rule cannot be resolved.
const char* const kRules = "1 20.0 40.0 1.0 1.0 A [bread]  ==> [milk]\n"
                           "2 20.0 50.0 1.0 1.0 A [milk]  ==> [bread]\n"
                           "3 20.0 50.0 1.0 1.0 A [tea]  ==> [bread]\n";

TEST_F(RuleModelFunctionsTest, AnOldRuleResultIsConvertedOnImportAndItsTemporaryFileRemoved) {
  write("old.txt", oldRules(kRules, 3));
  // The rule left out is reported as a warning.
  EXPECT_EQ(exec("INSERT INTO RMODELS VALUES (1, VEKMX.DM_impRuleFile('old.txt'))"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(last.state, "01HM0");
  EXPECT_NE(last.text.find("8120"), std::string::npos) << last.text;
  EXPECT_TRUE(filesIn(temporaryDir).empty());
  // Three rules are stated and the one with tea is left out.
  EXPECT_EQ(value("SELECT VEKMX.DM_noRules(MODEL) FROM RMODELS WHERE ID = 1"), "2");
  // The model is named after the imported file with its directory, not after the temporary file of
  // the conversion.
  EXPECT_EQ(value("SELECT VEKMX.DM_getRuleMdlName(MODEL) FROM RMODELS WHERE ID = 1"), importDir + "/old.txt");
  const std::string pmml = value("SELECT VEKMX.DM_expRuleModel(MODEL) FROM RMODELS WHERE ID = 1");
  EXPECT_NE(pmml.find("numberOfTransactions=\"1000\""), std::string::npos) << pmml;
  // Jam occurs in no rule, yet it stays in the item list of the converted model.
  EXPECT_NE(pmml.find("<Item id=\"2\" value=\"jam\"/>"), std::string::npos) << pmml;
  // An encoding given for an old file is ignored, with a warning.
  int warnings = 0;
  EXPECT_EQ(value("VALUES VEKMX.DM_noRules(VEKMX.DM_impRuleFile('old.txt', 'UTF-8'))", &warnings), "2");
  EXPECT_GT(warnings, 0);
  EXPECT_TRUE(filesIn(temporaryDir).empty());
  // A null model gives null.
  EXPECT_EQ(value("VALUES VEKMX.DM_noRules(VEKMX.DM_impRuleFile(CAST(NULL AS VARCHAR(10))))"), "-");
}

// The rule library has no kernel: an apply on a rule model is refused with its message, never
// answered with a null as if the row had been scored.
TEST_F(RuleModelFunctionsTest, AnApplyOnARuleModelFailsWithTheRuleLibrarysMessage) {
  // The entry point of the rule library is registered under a name of the test's own, taking a
  // rule model, so that the apply can be reached from SQL.
  run("CREATE FUNCTION APPLYRULES(VEKMX.DM_RULEMODEL, VEKMX.DM_APPLICATIONDATA) RETURNS VARCHAR(32672) "
      "EXTERNAL NAME 'vekscoreassoc!udf_applyClassifMdlF' LANGUAGE C PARAMETER STYLE SQL NO SQL NOT DETERMINISTIC "
      "CALLED ON NULL INPUT SCRATCHPAD 100 FINAL CALL DBINFO");
  write("old.txt", oldRules(kRules, 3));
  ASSERT_EQ(exec("INSERT INTO RMODELS VALUES (1, VEKMX.DM_impRuleFile('old.txt'))"), SQL_SUCCESS_WITH_INFO);
  // The pair holds the model id, while row ids are counted from 1; this row therefore joins model
  // 1 inserted above.
  insertRows({{1, "<row><column name=\"ITEM\">bread</column></row>"}});
  SQLRETURN rc = SQL_SUCCESS;
  // A null result would come back as "-", so an empty list shows that no row was delivered before
  // the error.
  EXPECT_TRUE(column("SELECT APPLYRULES(M.MODEL, R.DATA) FROM ROWS R, RMODELS M WHERE M.ID = R.MODELID", &rc).empty());
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find("8910"), std::string::npos) << last.text;
}

TEST_F(RuleModelFunctionsTest, HostileOldFilesFailWithTheirMessageAndLeaveNoFileBehind) {
  // The messages separate three stages: 8117 for a broken rule section, 8116 for a bad header and
  // 8910 for a result of another family. The count of 2000000000 is followed by three rules, and
  // the unfinished last line is a complete rule but for its line end.
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"a failure in the middle of the rules", oldRules("1 20.0 40.0 1.0 1.0 A [bread]  ==> [milk]\n2 garbage\n", 3),
       "8117"},
      {"counts past the data", oldRules(kRules, 2000000000), "8117"},
      {"a last line without end", oldRules("1 20.0 40.0 1.0 1.0 A [bread]  ==> [milk]", 1), "8117"},
      {"bracket nesting", oldRules(std::string(3000, '[') + "\n", 1), "8117"},
      {"a header without transactions", "VEK-RESULT-TYPE 1\n\n\n\nNumber of Transactions : 0\n", "8116"},
      {"an old clustering result", "VEK-RESULT-TYPE 10\nclusters 2\n", "8910"},
  };
  for (const auto& c : cases) {
    write("bad.txt", c.text);
    EXPECT_EQ(value("VALUES VEKMX.DM_noRules(VEKMX.DM_impRuleFile('bad.txt'))"), "ERROR") << c.what;
    EXPECT_NE(last.text.find(c.message), std::string::npos) << c.what << ": " << last.text;
    // The directory is looked at after each case, so a file left behind is reported with the case
    // that left it.
    EXPECT_TRUE(filesIn(temporaryDir).empty()) << c.what;
  }
}

TEST_F(RuleModelFunctionsTest, PmmlVersionsAndModelsOfOtherFamilies) {
  const std::string pmml = VEKTestRuleTask::rulesPMML("bask");
  // One version lies just above the accepted range and one just below; the last field is the form
  // in which the message shows it, with two decimals.
  const struct {
    const char* from;
    const char* to;
    const char* text;
  } versions[] = {{"version=\"2.0\"", "version=\"2.1\"", "2.10"}, {"version=\"2.0\"", "version=\"1.0\"", "1.00"}};
  for (const auto& v : versions) {
    std::string changed = pmml;
    // The PMML must contain the searched version text, as replace throws when find returns npos.
    // The first occurrence alone is changed.
    changed.replace(changed.find(v.from), std::strlen(v.from), v.to);
    EXPECT_EQ(value("VALUES VEKMX.DM_noRules(VEKMX.DM_impRuleModel('" + changed + "'))"), "ERROR") << v.to;
    EXPECT_NE(last.text.find("8911"), std::string::npos) << last.text;
    EXPECT_NE(last.text.find(v.text), std::string::npos) << last.text;
  }
  // The unchanged text is accepted, which shows that the refusals above come from the version
  // alone. It is placed in an SQL literal, so it must hold no single quote.
  EXPECT_EQ(value("VALUES VEKMX.DM_noRules(VEKMX.DM_impRuleModel('" + pmml + "'))"), "1") << last.text;
  EXPECT_EQ(value("VALUES VEKMX.DM_getRuleMdlName(VEKMX.DM_impRuleModel('" + pmml + "'))"), "bask") << last.text;
  // A classification model is not imported as a rule model; stored as one all the same, it has no rules.
  write("tree.xml", scoring_test::fileText(std::string(VEK_MODEL_FIXTURES) + "/tree_2_0_confusion.xml"));
  EXPECT_EQ(value("VALUES VEKMX.DM_noRules(VEKMX.DM_impRuleFile('tree.xml'))"), "ERROR");
  EXPECT_NE(last.text.find("8910"), std::string::npos) << last.text;
  // The bytes are bound directly as a blob, which goes round the family check of the import
  // functions.
  insertModel("RMODELS", 2, scoring_test::treeModel("tree"));
  EXPECT_EQ(value("SELECT VEKMX.DM_noRules(MODEL) FROM RMODELS WHERE ID = 2"), "-") << last.text;
  // The name can be read whatever the family of the model, unlike the rule count, which is null
  // here.
  EXPECT_EQ(value("SELECT VEKMX.DM_getRuleMdlName(MODEL) FROM RMODELS WHERE ID = 2"), "tree") << last.text;
}

// The exported function is called directly, without the database, so the test supplies the
// arguments, indicators and message buffer itself. Both kinds of old file must get the same
// message, although the import by value converts the first.
TEST_F(RuleModelFunctionsTest, TheLocatorImportRefusesEveryOldFile) {
  void* library = dlopen(VEK_SCORING_LIBRARY_DIR "/vekscoreassoc.so", RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  using Import = void (*)(char*, sqludf_locator*, short*, short*, char*, char*, char*, char*, sqludf_dbinfo*);
  // dlsym returns an untyped pointer, so the compiler cannot check the signature; the Import type
  // has to be kept in step with the function by hand.
  auto import = reinterpret_cast<Import>(dlsym(library, "udf_impRuleFile"));
  ASSERT_NE(import, nullptr);
  write("old.txt", oldRules(kRules, 3));
  write("clus.txt", "VEK-RESULT-TYPE 10\nclusters 2\n");
  for (const char* file : {"old.txt", "clus.txt"}) {
    std::string name = file;
    sqludf_locator result = 0;
    short fileInd = 0, resultInd = 0;
    // Five characters of state and a terminating zero; the zeroed message buffer can be read as a
    // string even if nothing is written to it.
    char sqlstate[6] = {0}, message[70] = {0};
    sqludf_dbinfo dbinfo{};
    import(&name[0], &result, &fileInd, &resultInd, sqlstate, nullptr, nullptr, message, &dbinfo);
    // An indicator of -1 marks the result as null, so the locator must not be used.
    EXPECT_EQ(resultInd, -1) << file;
    EXPECT_NE(std::string(message).find("8807"), std::string::npos) << file << ": " << message;
  }
  EXPECT_TRUE(filesIn(temporaryDir).empty());
  // The library is closed last because the function pointer is invalid once it is unloaded.
  dlclose(library);
}

} // namespace
