// Category texts that a tree model's document cannot hold as they are, built by CALL and applied by
// SELECT on a real database: a control no XML document may hold and a line feed are written as '?'
// (with warning 2226 naming the field), in an input field and in the class alike. The build takes a
// value as the text written, so a value and a real text that read alike are one category, listed
// once; a row's value is read by the same replacement, so every row lands where the build put it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/tests/build_procedure_fixture.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using engine_test::CallArg;

//! A tree task over MINING.CT predicting c from v.
std::string treeTask() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"build\" trainData=\"train\">"
         "<MiningData name=\"train\" tableName=\"MINING.CT\"><Column name=\"V\" alias=\"v\" sqlType=\"VARCHAR\"/>"
         "<Column name=\"C\" alias=\"c\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
         "<MiningField name=\"v\" type=\"categorical\"/><MiningField name=\"c\" type=\"categorical\"/>"
         "</LogicalDataSpec><FieldUsageEntry field=\"c\" usageType=\"target\"/>"
         "<ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings></MiningTask></DataMining>";
}

//! text as an SQL literal.
std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

//! How often text occurs in within.
size_t occurrences(const std::string& within, const std::string& text) {
  size_t n = 0;
  for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + text.size()))
    ++n;
  return n;
}

//! The DataField element of field in a document.
std::string dataField(const std::string& pmml, const std::string& field) {
  const size_t at = pmml.find("<DataField name=\"" + field + "\"");
  if (at == std::string::npos)
    return "";
  return pmml.substr(at, pmml.find("</DataField>", at) - at);
}

class TreeWrittenValuesTest : public scoring_test::WithScoringFunctions<engine_test::BuildProcedureTest> {
protected:
  void SetUp() override {
    WithScoringFunctions::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.CT (G INTEGER, V VARCHAR(20), C VARCHAR(20))");
    run("CREATE TABLE MINING.TREES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
  }

  //! 90 rows in three groups: v and c of group 1 take turns between first and second, the other
  //! groups have v "a<g>" and c "k<g>".
  void fill(const std::string& first, const std::string& second) {
    run("DELETE FROM MINING.CT");
    std::string values;
    for (int i = 0; i < 90; ++i) {
      const int g = i % 3;
      const std::string own = (i / 3) % 2 == 0 ? first : second;
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(g) + ", " +
                literal(g == 1 ? own : "a" + std::to_string(g)) + ", " +
                literal(g == 1 ? own : "k" + std::to_string(g)) + ")";
    }
    run(("INSERT INTO MINING.CT VALUES " + values).c_str());
  }

  //! Builds the tree id; the build's message.
  std::string build(const std::string& id) {
    const std::vector<CallArg> args{engine_test::text(treeTask()), engine_test::kNull,
                                    engine_test::text("MINING.TREES"), engine_test::text("MODEL"),
                                    engine_test::text("ID"), engine_test::text(id)};
    const SQLRETURN rc = call("DM_BUILDCLASMODEL", args);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
    return rc == SQL_SUCCESS_WITH_INFO ? last.text : std::string();
  }

  std::string exported(const std::string& id) {
    const std::vector<std::string> pmml =
        rows("SELECT VEKMX.DM_expClasModel(MODEL) FROM MINING.TREES WHERE ID = '" + id + "'");
    return pmml.empty() ? std::string() : pmml[0];
  }

  //! The group and predicted class ("g|class") of each row of MINING.CT by tree id, its value of V
  //! read from the SQL expression v. The rows name no class: each warns that it gives fewer columns
  //! than the model has.
  std::vector<std::string> predicted(const std::string& id, const std::string& v = "C.V") {
    const std::string query = "SELECT C.G, VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(T.MODEL, "
                              "VEKMX.DM_APPLDATA('V', " + v + "))) FROM MINING.CT C, "
                              "MINING.TREES T WHERE T.ID = '" + id + "' ORDER BY 1";
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const SQLRETURN rc = SQLExecDirect(stmt, orx_test::sql(query.c_str()), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        << query << ": " << orx_test::firstDiag(nullptr, nullptr, stmt).text;
    std::vector<std::string> out;
    char group[16], predictedClass[64];
    for (SQLRETURN r = SQLFetch(stmt); r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; r = SQLFetch(stmt)) {
      SQLINTEGER length = 0;
      SQLGetData(stmt, 1, SQL_C_CHAR, group, sizeof group, &length);
      SQLGetData(stmt, 2, SQL_C_CHAR, predictedClass, sizeof predictedClass, &length);
      out.push_back(std::string(group) + "|" + (length == SQL_NULL_DATA ? "-" : predictedClass));
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }
};

TEST_F(TreeWrittenValuesTest, AValueTheDocumentCannotHoldIsBuiltAndScoredAsWritten) {
  const struct {
    const char* name;
    std::string first, second; // group 1's two values of v and c, taking turns
    std::string listed;        // the value as the document lists it
    std::string read;          // the value as it reads back from the document
    bool warned;               // whether the build warns that it replaced a character
  } cases[] = {
      {"a bell and the real text it reads as", "ctl\x07x", "ctl?x", "ctl?x", "ctl?x", true},
      {"a line feed", "line\nfeed", "line\nfeed", "line?feed", "line?feed", true},
      {"a line feed and the real text it reads as", "a\nb", "a?b", "a?b", "a?b", true},
      {"a carriage return and a line feed", "cr\r\n", "cr\r\n", "cr&#13;?", "cr\r?", true},
      {"controls at both ends", "\x01m\x1f", "\x01m\x1f", "?m?", "?m?", true},
      {"a tab is kept", "t\tb", "t\tb", "t&#9;b", "t\tb", false},
      {"a carriage return is kept", "t\rb", "t\rb", "t&#13;b", "t\rb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM MINING.TREES");
    fill(c.first, c.second);
    const std::string message = build("t");
    EXPECT_EQ(message.find("2226") != std::string::npos, c.warned) << message;

    // Input and class list the value once, beside the two others.
    const std::string pmml = exported("t");
    for (const char* field : {"V", "C"}) {
      const std::string values = dataField(pmml, field);
      EXPECT_EQ(occurrences(values, "<Value "), 3u) << field << ": " << values;
      EXPECT_EQ(occurrences(values, "<Value value=\"" + c.listed + "\""), 1u) << field << ": " << values;
    }

    // Every row of group 1 is predicted the class it was built with, as is a row holding the text
    // as the document reads back; the other groups keep theirs.
    for (const std::string& v : {std::string("C.V"), "CASE WHEN C.G = 1 THEN " + literal(c.read) + " ELSE C.V END"}) {
      const std::vector<std::string> classes = predicted("t", v);
      ASSERT_EQ(classes.size(), 90u) << v;
      for (const std::string& row : classes) {
        const std::string group = row.substr(0, row.find('|'));
        const std::string expected = group == "1" ? c.read : "k" + group;
        EXPECT_EQ(row.substr(row.find('|') + 1), expected) << v;
      }
    }
  }
}

// A document of another tool may hold a line feed in a value (as a character reference): a row
// holding that value meets it as it is, also where a control of the row reads as a '?' the value
// holds, and one holding the text with '?' for the line feed is a value the tree does not know.
TEST_F(TreeWrittenValuesTest, ALineFeedOfAnImportedDocumentsValueIsKept) {
  // The last group's value is the one the tree tests for.
  std::string values;
  for (int i = 0; i < 90; ++i) {
    const int g = i % 3;
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(g) + ", " +
              literal(g == 2 ? "line\nfeed?" : "a" + std::to_string(g)) + ", 'k" + std::to_string(g) + "')";
  }
  run(("INSERT INTO MINING.CT VALUES " + values).c_str());
  build("t");
  std::string pmml = exported("t");
  // The input's value and the tests on it hold the line feed again.
  const size_t v = pmml.find("<DataField name=\"V\"");
  ASSERT_NE(v, std::string::npos) << pmml;
  const std::string listed = "<Value value=\"line?feed?\"";
  const size_t value = pmml.find(listed, v);
  ASSERT_NE(value, std::string::npos) << pmml;
  pmml.replace(value, listed.size(), "<Value value=\"line&#10;feed?\"");
  const std::string test = "field=\"V\" operator=\"equal\" value=\"line?feed?\"";
  size_t tests = 0;
  for (size_t at = pmml.find(test); at != std::string::npos; at = pmml.find(test, at), ++tests)
    pmml.replace(at, test.size(), "field=\"V\" operator=\"equal\" value=\"line&#10;feed?\"");
  ASSERT_GE(tests, 1u) << pmml;
  run(("INSERT INTO MINING.TREES VALUES ('foreign', VEKMX.DM_impClasModel(" + literal(pmml) + "))").c_str());

  for (const std::string& read : {std::string("C.V"), std::string("CASE WHEN C.G = 2 THEN 'line\nfeed\x07' ELSE C.V END")}) {
    const std::vector<std::string> foreign = predicted("foreign", read);
    ASSERT_EQ(foreign.size(), 90u);
    for (const std::string& row : foreign)
      EXPECT_EQ(row.substr(row.find('|') + 1), "k" + row.substr(0, row.find('|'))) << read;
  }
  const std::vector<std::string> standIn = predicted("foreign", "CASE WHEN C.G = 2 THEN 'line?feed?' ELSE C.V END");
  ASSERT_EQ(standIn.size(), 90u);
  for (const std::string& row : standIn) {
    if (row.substr(0, row.find('|')) == "2") {
      EXPECT_NE(row.substr(row.find('|') + 1), "k2");
    }
  }
}

} // namespace
