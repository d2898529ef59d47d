// The result functions and the XML functions through SQL, as registered by the script: one value of a
// result string per call, null for a null argument at any position, a missing element or a value that
// is not a number.
#include "scoring/tests/scoring_fixture.h"

namespace scoring_test {
namespace {

class ResultFunctionTest : public ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE RESULTS (S VARCHAR(1000))");
    run("INSERT INTO RESULTS VALUES ('<ClusID1>3</ClusID1><Score1>0.8125</Score1><ClusID2>1</ClusID2>"
        "<Score2>0.5</Score2><Conf>0.75</Conf><Q1>0.9</Q1><Qn ID=\"1\">0.5</Qn><Qn ID=\"30\">0.25</Qn>"
        "<Qn ID=\"3\">0.9</Qn><ClassId>yes</ClassId><Confidence>abc</Confidence><predVal>2.5</predVal>"
        "<loQLabel>1</loQLabel><hiQLabel>4</hiQLabel><RegionID>7</RegionID>')");
  }

  std::string value(const std::string& expression) {
    std::vector<std::string> v = column("SELECT " + expression + " FROM RESULTS");
    return v.size() == 1 ? v[0] : "(" + std::to_string(v.size()) + " rows: " + last.text + ")";
  }
};

TEST_F(ResultFunctionTest, EveryFunctionTakesItsValue) {
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"VEKMX.DM_getClusterID(S)", "3"},         {"VEKMX.DM_getScore(S)", "0.8125"},
      {"VEKMX.DM_getClusterID2(S)", "1"},        {"VEKMX.DM_getScore2(S)", "0.5"},
      {"VEKMX.DM_getClusConf(S)", "0.75"},       {"VEKMX.DM_getQuality(S)", "0.9"},
      {"VEKMX.DM_getQuality(S, 3)", "0.9"},      {"VEKMX.DM_getQuality(S, 30)", "0.25"},
      {"VEKMX.DM_getQuality(S, 2)", "-"},        {"VEKMX.DM_getPredClass(S)", "yes"},
      {"VEKMX.DM_getConfidence(S)", "-"},        {"VEKMX.DM_getPredValue(S)", "2.5"},
      {"VEKMX.DM_getLowerQuant(S)", "1"},        {"VEKMX.DM_getUpperQuant(S)", "4"},
      {"VEKMX.DM_getRegionId(S)", "7"},          {"VEKMX.DM_getXmlElement(S, 'Qn')", "<Qn ID=\"1\">"},
      {"VEKMX.DM_getXmlContent(S, 'Q1')", "0.9"}, {"VEKMX.DM_getXmlContent(S, 'Q')", "-"},
      // The string of a record without values holds no value.
      {"VEKMX.DM_getPredClass('')", "-"},        {"VEKMX.DM_getClusterID('')", "-"},
      // A null at each argument position.
      {"VEKMX.DM_getClusterID(CAST(NULL AS VARCHAR(10)))", "-"},
      {"VEKMX.DM_getPredClass(CAST(NULL AS VARCHAR(10)))", "-"},
      {"VEKMX.DM_getQuality(CAST(NULL AS VARCHAR(10)), 3)", "-"},
      {"VEKMX.DM_getQuality(S, CAST(NULL AS INTEGER))", "-"},
      {"VEKMX.DM_getXmlElement(CAST(NULL AS VARCHAR(10)), 'Q1')", "-"},
      {"VEKMX.DM_getXmlContent(S, CAST(NULL AS VARCHAR(10)))", "-"},
      {"VEKMX.DM_APPLDATA(CAST(NULL AS VARCHAR(10)), 'A', 'x')", "<row><column name=\"A\">x</column></row>"},
      {"VEKMX.DM_APPLDATA('A', CAST(NULL AS DOUBLE))", "<row><column name=\"A\" null=\"true\"/></row>"},
      {"VEKMX.DM_IMPAPPLDATA(CAST(NULL AS VARCHAR(10)))", "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(value(c.expression), c.value) << c.expression;
}

} // namespace
} // namespace scoring_test
