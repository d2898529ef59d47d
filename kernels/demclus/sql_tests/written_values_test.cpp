// Categorical values that a clustering model's document cannot hold as they are, built by CALL and
// applied by SELECT on a real database: a control no XML document may hold and a line feed are
// written as '?' (with warning 2226 naming the field). The build counts a value as the text written,
// so a value and a real text that read alike then are one category, listed once; a row's value is
// read by the same replacement, so every row scores where the build put it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "scoring/demclus/tests/demclus_fixture.h"

namespace {

using demclus_scoring_test::Applied;
using demclus_scoring_test::clusTask;
using demclus_scoring_test::DemoClusScoringTest;
using engine_test::CallArg;

//! How often text occurs in within.
size_t occurrences(const std::string& within, const std::string& text) {
  size_t n = 0;
  for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + text.size()))
    ++n;
  return n;
}

//! The value of A of row i of a case: group 1 takes turns between the case's two values.
std::string valueOf(int i, const std::string& first, const std::string& second) {
  const int g = i % 3;
  if (g != 1)
    return "a" + std::to_string(g);
  return (i / 3) % 2 == 0 ? first : second;
}

class WrittenValuesTest : public DemoClusScoringTest {};

TEST_F(WrittenValuesTest, AValueTheDocumentCannotHoldIsBuiltAndScoredAsWritten) {
  const struct {
    const char* name;
    std::string first, second;  // group 1's two values of a, taking turns
    std::string listed;         // group 1's value of a as the document lists it
    std::string standIn;        // a row's value that is the listed text
    bool warned;                // whether the build warns that it replaced a character
  } cases[] = {
      {"a bell and the real text it reads as", "ctl\x07x", "ctl?x", "ctl?x", "ctl?x", true},
      {"a line feed", "line\nfeed", "line\nfeed", "line?feed", "line?feed", true},
      {"a line feed and the real text it reads as", "a\nb", "a?b", "a?b", "a?b", true},
      {"controls at both ends and a line feed", "\x01" "m\n", "?m?", "?m?", "?m?", true},
      {"a tab is kept", "t\tb", "t\tb", "t&#9;b", "t\tb", false},
      {"a carriage return is kept", "t\rb", "t\rb", "t&#13;b", "t\rb", false},
      // A value of white space other than spaces only is a value of its own, to the apply too.
      {"spaces alone, which the build reads as the empty text", "  ", "   ", "", "", false},
      {"a tab alone", "\t", "\t", "&#9;", "\t", false},
      {"two tabs", "\t\t", "\t\t", "&#9;&#9;", "\t\t", false},
      {"a carriage return alone", "\r", "\r", "&#13;", "\r", false},
      {"a line feed alone", "\n", "\n", "?", "?", true},
      {"a vertical tab after a space", " \x0b", " \x0b", " ?", " ?", true},
      {"a form feed alone", "\x0c", "\x0c", "?", "?", true},
      {"a separator control alone", "\x1c", "\x1f", "?", "?", true},
      {"a line separator alone", "\xe2\x80\xa8", "\xe2\x80\xa8", "\xe2\x80\xa8", "\xe2\x80\xa8", false},
      {"an ideographic space alone", "\xe3\x80\x80", "\xe3\x80\x80", "\xe3\x80\x80", "\xe3\x80\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM MINING.CUSTOMERS");
    run("DELETE FROM MINING.CLUSMODELS");
    std::string values;
    for (int i = 0; i < 120; ++i) {
      // The group shows in a only, so its value decides the cluster.
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(i % 3) + ", '" +
                valueOf(i, c.first, c.second) + "', 'b" + std::to_string(i % 3) + "', " + std::to_string(i % 37) + ")";
    }
    run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
    const std::vector<CallArg> args{engine_test::text(clusTask()), engine_test::kNull,
                                    engine_test::text("MINING.CLUSMODELS"), engine_test::text("MODEL"),
                                    engine_test::text("ID"), engine_test::text("seg")};
    const SQLRETURN rc = call("DM_BUILDCLUSMODEL", args);
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
    EXPECT_EQ(last.text.find("2226") != std::string::npos, c.warned) << last.text;

    // The document lists each text of a once, and counts all of group 1's rows under it.
    const std::string pmml = query("SELECT VEKMX.DM_expClusModel(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'seg'").at(0);
    const size_t a = pmml.find("<DataField name=\"A\"");
    ASSERT_NE(a, std::string::npos);
    const std::string dataField = pmml.substr(a, pmml.find("</DataField>", a) - a);
    EXPECT_EQ(occurrences(dataField, "<Value "), 3u) << dataField;
    EXPECT_EQ(occurrences(dataField, "<Value value=\"" + c.listed + "\"/>"), 1u) << dataField;
    const size_t stats = pmml.find("<UnivariateStats field=\"A\"");
    ASSERT_NE(stats, std::string::npos);
    EXPECT_NE(pmml.find("> 40 40 40</Array>", stats), std::string::npos) << pmml.substr(stats, 200);

    // Each row of group 1 scores as the same row with the text as written would, and group 1 in
    // one cluster of its own.
    const std::vector<Applied> own = apply("seg");
    ASSERT_EQ(own.size(), 120u) << last.state << " " << last.text;
    const std::string row = "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('a', CASE WHEN C.G = 1 THEN '" +
                            c.standIn + "' ELSE C.A END), 'b', C.B), 'x', C.X)";
    const std::vector<Applied> written = apply("seg", "", row.c_str());
    ASSERT_EQ(written.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i)
      EXPECT_EQ(own[i].result, written[i].result) << i;
    // A value the build knows is no unknown value to the apply: group 1's rows score otherwise
    // with a value no row had.
    const std::string unknown = "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('a', CASE WHEN C.G = 1 THEN "
                                "'zzz' ELSE C.A END), 'b', C.B), 'x', C.X)";
    const std::vector<Applied> other = apply("seg", " AND C.G = 1", unknown.c_str());
    size_t same = 0, groupOne = 0;
    for (const Applied& applied : own) {
      if (applied.group != 1)
        continue;
      ASSERT_LT(groupOne, other.size());
      same += applied.result == other[groupOne++].result ? 1 : 0;
    }
    EXPECT_EQ(groupOne, other.size());
    EXPECT_EQ(same, 0u);
    std::map<int, std::set<std::string>> clustersOfGroup;
    for (const Applied& applied : own)
      clustersOfGroup[applied.group].insert(applied.has("ClusID1") ? applied.values.at("ClusID1") : "-");
    std::set<std::string> distinct;
    for (const auto& [group, clusters] : clustersOfGroup) {
      EXPECT_EQ(clusters.size(), 1u) << "group " << group;
      distinct.insert(*clusters.begin());
    }
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_EQ(distinct.count("-"), 0u);
  }
}

// A document of another tool may hold a line feed in a value (as a character reference): a row
// holding that value meets it as it is, and one holding the text with '?' does not.
TEST_F(WrittenValuesTest, ALineFeedOfAnImportedDocumentsValueIsKept) {
  std::string values;
  for (int i = 0; i < 120; ++i)
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(i % 3) + ", '" +
              valueOf(i, "line\nfeed", "line\nfeed") + "', 'b" + std::to_string(i % 3) + "', " +
              std::to_string(i % 37) + ")";
  run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
  build("seg");
  std::string pmml = query("SELECT VEKMX.DM_expClusModel(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'seg'").at(0);
  const size_t at = pmml.find("<Value value=\"line?feed\"/>");
  ASSERT_NE(at, std::string::npos);
  pmml.replace(at, 26, "<Value value=\"line&#10;feed\"/>");
  for (size_t q = pmml.find('\''); q != std::string::npos; q = pmml.find('\'', q + 2))
    pmml.insert(q, "'");
  run(("INSERT INTO MINING.CLUSMODELS VALUES ('foreign', VEKMX.DM_impClusModel('" + pmml + "'))").c_str());
  // Each row scores with the imported document as with the built model, where the rows' value is
  // one of the values the model knows.
  const std::vector<Applied> built = apply("seg");
  const std::vector<Applied> foreign = apply("foreign");
  ASSERT_EQ(built.size(), 120u);
  ASSERT_EQ(foreign.size(), built.size());
  for (size_t i = 0; i < built.size(); ++i)
    EXPECT_EQ(foreign[i].result, built[i].result) << i;
  // The text with '?' is no value of the imported document: its rows score differently.
  const std::string row = "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('a', CASE WHEN C.G = 1 THEN "
                          "'line?feed' ELSE C.A END), 'b', C.B), 'x', C.X)";
  const std::vector<Applied> standIn = apply("foreign", " AND C.G = 1", row.c_str());
  ASSERT_FALSE(standIn.empty());
  EXPECT_NE(standIn.front().result, built[1].result);
}

} // namespace
