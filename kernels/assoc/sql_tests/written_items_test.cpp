// Item values that a rule model's document cannot hold as they are, built by CALL on a real
// database: a control no XML document may hold is written as '?' (warning 2226 naming the field, once
// per build). The build takes an item as the text written, so an item and a real text that read
// alike are one item, listed once and counted in every basket that holds either. A line feed, a tab
// and a carriage return are held as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/build_tasks.h"
#include "kernels/assoc/sql_tests/sql_literal.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using engine_test::CallArg;

using assoc_sql_test::literal;

size_t occurrences(const std::string& within, const std::string& text) {
  size_t n = 0;
  for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + text.size()))
    ++n;
  return n;
}

class RuleWrittenItemsTest : public scoring_test::WithScoringFunctions<engine_test::BuildProcedureTest> {
protected:
  void SetUp() override {
    WithScoringFunctions::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.BASKETS (TID CHAR(4), ITEM VARCHAR(10))");
    run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  }
};

TEST_F(RuleWrittenItemsTest, AnItemTheDocumentCannotHoldIsBuiltAsWritten) {
  const struct {
    const char* name;
    std::string first, second; // the item of the even and of the odd baskets
    std::string listed;        // the item as the document lists it
    bool warned;               // whether the build warns that it replaced a character
  } cases[] = {
      {"a bell and the real text it reads as", "ctl\x07x", "ctl?x", "ctl?x", true},
      {"controls at both ends", "\x01m\x1f", "\x01m\x1f", "?m?", true},
      {"a line feed is kept", "a\nb", "a\nb", "a&#10;b", false},
      {"a tab is kept", "t\tb", "t\tb", "t&#9;b", false},
      {"a carriage return is kept", "t\rb", "t\rb", "t&#13;b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM MINING.BASKETS");
    run("DELETE FROM MINING.RULEMODELS");
    // Ten baskets, each with bread and one of the two values.
    std::string values;
    for (int t = 0; t < 10; ++t) {
      const std::string tid = literal(std::to_string(t));
      values += std::string(values.empty() ? "" : ", ") + "(" + tid + ", 'bread'), (" + tid + ", " +
                literal(t % 2 == 0 ? c.first : c.second) + ")";
    }
    run(("INSERT INTO MINING.BASKETS VALUES " + values).c_str());
    const std::vector<CallArg> args{engine_test::text(engine_test::ruleTask()), engine_test::kNull,
                                    engine_test::text("MINING.RULEMODELS"), engine_test::text("MODEL"),
                                    engine_test::text("ID"), engine_test::text("r")};
    const SQLRETURN rc = call("DM_BUILDRULEMODEL", args);
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
    EXPECT_EQ(rc == SQL_SUCCESS_WITH_INFO && last.text.find("2226") != std::string::npos, c.warned) << last.text;

    const std::vector<std::string> pmml = rows("SELECT VEKMX.DM_expRuleModel(MODEL) FROM MINING.RULEMODELS");
    ASSERT_EQ(pmml.size(), 1u);
    EXPECT_EQ(occurrences(pmml[0], "<Item "), 2u) << pmml[0];
    EXPECT_EQ(occurrences(pmml[0], "<Item id=\"0\" value=\"" + c.listed + "\"") +
                  occurrences(pmml[0], "<Item id=\"1\" value=\"" + c.listed + "\""),
              1u)
        << pmml[0];
    // The item is in every basket: bread implies it always.
    EXPECT_EQ(occurrences(pmml[0], "support=\"1\" confidence=\"1\"/>"), 2u) << pmml[0];
  }
}

// A taxonomy's values are read as the data's items: a child with a control meets the item it reads
// as, and its parent with a control is listed as written.
TEST_F(RuleWrittenItemsTest, ATaxonomyValueIsReadAsTheItemsAre) {
  std::string values;
  for (int t = 0; t < 10; ++t) {
    const std::string tid = literal(std::to_string(t));
    values += std::string(values.empty() ? "" : ", ") + "(" + tid + ", 'bread'), (" + tid + ", " +
              literal(t % 2 == 0 ? "ctl\x07x" : "ctl?x") + ")";
  }
  run(("INSERT INTO MINING.BASKETS VALUES " + values).c_str());
  run("CREATE TABLE MINING.GROUPS (CHILD VARCHAR(10), PARENT VARCHAR(10))");
  run("INSERT INTO MINING.GROUPS VALUES ('ctl\x07x', 'grp\x01')");
  const std::string task = scoring_test::replaced(
      engine_test::ruleTask(), "<MiningField name=\"ITEM\" type=\"categorical\"/>",
      "<MiningField name=\"ITEM\" type=\"categorical\"><CategoricalProperties taxonomy=\"shop\"/></MiningField>"
      "<Taxonomy name=\"shop\"><CategoryMap name=\"groups\" tableName=\"MINING.GROUPS\" childCol=\"CHILD\" "
      "parentCol=\"PARENT\" mapType=\"non-recursive\"/></Taxonomy>");
  const std::vector<CallArg> args{engine_test::text(task), engine_test::kNull, engine_test::text("MINING.RULEMODELS"),
                                  engine_test::text("MODEL"), engine_test::text("ID"), engine_test::text("r")};
  const SQLRETURN rc = call("DM_BUILDRULEMODEL", args);
  ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  EXPECT_EQ(last.text.find("8111"), std::string::npos) << last.text;

  const std::vector<std::string> pmml = rows("SELECT VEKMX.DM_expRuleModel(MODEL) FROM MINING.RULEMODELS");
  ASSERT_EQ(pmml.size(), 1u);
  EXPECT_EQ(occurrences(pmml[0], "<Item "), 3u) << pmml[0];
  EXPECT_EQ(occurrences(pmml[0], "value=\"ctl?x\""), 1u) << pmml[0];
  EXPECT_EQ(occurrences(pmml[0], "value=\"grp?\""), 1u) << pmml[0];
}

} // namespace
