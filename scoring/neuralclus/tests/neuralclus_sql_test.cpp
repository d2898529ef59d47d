// Centre-based clustering models in the database: a ClusteringModel imported by the clustering import
// function into a model column and applied in a SELECT over a table of rows, both the two-cluster example
// and a fixture whose every row is checked against the independent computation of distance_check.py.
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scoring/neuralclus/tests/neuralclus_test_support.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using neuralclus_test::close;
using neuralclus_test::Model;

// The content of every element of a result string, by tag ("Qn" entries by "Qn<id>").
std::map<std::string, std::string> elements(const std::string& s) {
  // The string must be flat: an element's content runs to the next "</", so an inner element would
  // be swallowed by the outer one. If a tag occurs twice, the later content wins.
  std::map<std::string, std::string> out;
  for (size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at)) {
    // Inside the loop this name hides the close() that compares two numbers.
    const size_t close = s.find('>', at);
    std::string tag = s.substr(at + 1, close - at - 1);
    const size_t end = s.find("</", close);
    // The prefix has 7 characters and the closing quote is one more, hence the 8: the 9 characters
    // of Qn ID="2" leave the single character 2, and the key becomes Qn2.
    if (tag.rfind("Qn ID=\"", 0) == 0)
      tag = "Qn" + tag.substr(7, tag.size() - 8);
    out[tag] = s.substr(close + 1, end - close - 1);
    at = s.find('>', end) + 1;
  }
  return out;
}

// Each test starts with a table for its models, fills it through import() and picks a model by its
// ID in the WHERE clause of the query that applies it.
class NeuralClusSqlTest : public scoring_test::ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before a statement is run on the connection.
    if (HasFatalFailure())
      return;
    run("CREATE TABLE CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
  }

  //! Imports the PMML text as model id.
  void import(const std::string& id, std::string pmml) {
    // The document is bound as a CLOB parameter, not written into the statement. The text is taken
    // by value because binding needs a writable buffer, and both the buffer and length must stay
    // alive until SQLExecDirect, which is when the bound data is read.
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER length = static_cast<SQLINTEGER>(pmml.size());
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, pmml.size(), 0, &pmml[0], length,
                               &length),
              SQL_SUCCESS);
    // The id goes into the statement as a literal, so it must not contain an apostrophe.
    const std::string insert = "INSERT INTO CLUSMODELS VALUES ('" + id + "', VEKMX.DM_impClusModel(?))";
    ASSERT_EQ(SQLExecDirect(stmt, orx_test::sql(insert.c_str()), SQL_NTS), SQL_SUCCESS)
        << orx_test::firstDiag(nullptr, nullptr, stmt).text;
    SQLFreeStmt(stmt, SQL_DROP);
  }
};

// The first row repeats the example of the scoring tests, this time through SQL. The second, X 10
// and C a, has the activations (1, 1, 0, 0), which is the second centre itself, so its best
// cluster is 2.
TEST_F(NeuralClusSqlTest, TheTwoClusterExampleIsAppliedInASelect) {
  import("example", Model().text());
  run("CREATE TABLE POINTS (ID INTEGER, X DOUBLE, C VARCHAR(10))");
  run("INSERT INTO POINTS VALUES (1, 5, 'b'), (2, 10, 'a')");
  // The calls of DM_APPLDATA are nested: the inner one starts the row's document with X, the outer
  // one adds C to it.
  const std::vector<std::string> rows = column(
      "SELECT VEKMX.DM_applyClusModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', P.X), 'C', P.C)) "
      "FROM POINTS P, CLUSMODELS M WHERE M.ID = 'example' ORDER BY P.ID");
  ASSERT_EQ(rows.size(), 2u);
  const double e1 = std::sqrt(0.5), N = std::sqrt(3.0);
  const std::map<std::string, std::string> first = elements(rows[0]);
  EXPECT_EQ(first.at("ClusID1"), "1") << rows[0];
  EXPECT_EQ(first.at("ClusID2"), "2");
  // 0.5 and 2.25 are exact in binary and short in decimal, so they are compared for equality. The
  // values derived from roots pass through text and are compared with close().
  EXPECT_EQ(std::stod(first.at("Score1")), 0.5);
  EXPECT_EQ(std::stod(first.at("Score2")), 2.25);
  EXPECT_TRUE(close(std::stod(first.at("Q1")), 1.0 - e1 / N)) << rows[0];
  EXPECT_TRUE(close(std::stod(first.at("Conf")), (1.5 - e1) / N)) << rows[0];
  EXPECT_TRUE(close(std::stod(first.at("Qn2")), 1.0 - 1.5 / N)) << rows[0];
  EXPECT_EQ(elements(rows[1]).at("ClusID1"), "2") << rows[1];
  // The result functions read the same string.
  EXPECT_EQ(column("SELECT VEKMX.DM_getClusterID(VEKMX.DM_applyClusModel(M.MODEL, "
                  "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', P.X), 'C', P.C))) FROM POINTS P, CLUSMODELS M "
                  "WHERE M.ID = 'example' ORDER BY P.ID"),
            (std::vector<std::string>{"1", "2"}));
}

TEST_F(NeuralClusSqlTest, ANumberThatIsNoFiniteNumberOrACentreOfTheWrongLengthRefusesTheModelAtImport) {
  using neuralclus_test::replaced;
  // Each edit spoils one thing in an otherwise valid default model, so the refusal can be traced
  // to that change.
  struct Case {
    const char* what;
    std::function<void(Model&)> edit;
    const char* message;  // the message number and the text it shows
    const char* shown;
  };
  // The cases fall under three messages: 2537 for a value that cannot be read or is out of range,
  // 4475 for a centre whose entries do not match its count or the model, and 1827 for a valid
  // numberOfClusters that differs from the clusters present. 1e400 is refused because it overflows
  // a double.
  const Case cases[] = {
      {"a centre NaN", [](Model& m) { m.clusters = cluster("first", "0.5 0 0.5 0.5") + cluster("second", "1 NaN 0 0"); },
       "2537", "NaN"},
      {"a centre inf", [](Model& m) { m.clusters = cluster("first", "0.5 0 0.5 0.5") + cluster("second", "1 inf 0 0"); },
       "2537", "inf"},
      {"a centre -INF", [](Model& m) { m.clusters = cluster("first", "-INF 0 0.5 0.5") + cluster("second", "1 1 0 0"); },
       "2537", "-INF"},
      {"a centre abc", [](Model& m) { m.clusters = cluster("first", "0.5 abc 0.5 0.5") + cluster("second", "1 1 0 0"); },
       "2537", "abc"},
      {"a centre 1e400", [](Model& m) { m.clusters = cluster("first", "0.5 0 1e400 0.5") + cluster("second", "1 1 0 0"); },
       "2537", "1e400"},
      {"a centre quoted empty",
       [](Model& m) { m.clusters = cluster("first", "0.5 0 \"\" 0.5") + cluster("second", "1 1 0 0"); }, "2537",
       "\"\""},
      {"an empty centre", [&](Model& m) { m.clusters = replaced(m.clusters, "1 1 0 0", ""); }, "4475", "cluster centre"},
      {"a centre short of an entry", [&](Model& m) { m.clusters = replaced(m.clusters, "1 1 0 0", "1 1 0"); }, "4475",
       "cluster centre"},
      {"a count that is no number", [&](Model& m) { m.clusters = replaced(m.clusters, "n=\"4\"", "n=\"four\""); },
       "2537", "four"},
      {"a count that differs from the entries",
       [&](Model& m) { m.clusters = replaced(m.clusters, "n=\"4\"", "n=\"5\""); }, "4475", "cluster centre"},
      {"fieldWeight NaN",
       [](Model& m) { m.clusteringFields = replaced(m.clusteringFields, "field=\"X\"", "field=\"X\" fieldWeight=\"NaN\""); },
       "2537", "NaN"},
      {"fieldWeight 1e400",
       [](Model& m) { m.clusteringFields = replaced(m.clusteringFields, "field=\"X\"", "field=\"X\" fieldWeight=\"1e400\""); },
       "2537", "1e400"},
      {"fieldWeight abc",
       [](Model& m) { m.clusteringFields = replaced(m.clusteringFields, "field=\"C\"", "field=\"C\" fieldWeight=\"abc\""); },
       "2537", "abc"},
      {"fieldWeight 0",
       [](Model& m) { m.clusteringFields = replaced(m.clusteringFields, "field=\"X\"", "field=\"X\" fieldWeight=\"0\""); },
       "2537", "fieldWeight"},
      {"fieldWeight -1",
       [](Model& m) { m.clusteringFields = replaced(m.clusteringFields, "field=\"X\"", "field=\"X\" fieldWeight=\"-1\""); },
       "2537", "-1"},
      {"similarityScale INF",
       [](Model& m) {
         // The attribute is added behind the field name, so the rest of the ClusteringField stays
         // as it was.
         m.clusteringFields = replaced(m.clusteringFields, "field=\"X\"", "field=\"X\" similarityScale=\"INF\"");
       },
       "2537", "INF"},
      {"similarityScale empty",
       [](Model& m) { m.clusteringFields = replaced(m.clusteringFields, "field=\"X\"", "field=\"X\" similarityScale=\"\""); },
       "2537", "\"\""},
      // The number of clusters is the number of Cluster elements.
      {"numberOfClusters 0", [](Model& m) { m.numberOfClusters = "0"; }, "2537", "0"},
      {"numberOfClusters -1", [](Model& m) { m.numberOfClusters = "-1"; }, "2537", "-1"},
      {"numberOfClusters 1e-400", [](Model& m) { m.numberOfClusters = "1e-400"; }, "2537", "1e-400"},
      {"numberOfClusters 1.5", [](Model& m) { m.numberOfClusters = "1.5"; }, "2537", "1.5"},
      {"numberOfClusters 3 of 2 clusters", [](Model& m) { m.numberOfClusters = "3"; }, "1827", "number of clusters"},
      {"numberOfClusters 1 of 2 clusters", [](Model& m) { m.numberOfClusters = "1"; }, "1827", "number of clusters"},
      {"a LinearNorm orig 1e400",
       [](Model& m) { m.centerFields = replaced(m.centerFields, "orig=\"10\"", "orig=\"1e400\""); }, "2537", "1e400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    c.edit(model);
    // This starts as success, so the check below passes only if column() reports the error through
    // the pointer.
    SQLRETURN rc = SQL_SUCCESS;
    // The import runs inside a plain VALUES, so no table is involved. The document can stand
    // between apostrophes because it uses only double quotes itself.
    column("VALUES VEKMX.DM_getNOClusters(VEKMX.DM_impClusModel('" + model.text() + "'))", &rc);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_NE(last.text.find(std::string("E ") + c.message), std::string::npos) << last.state << " " << last.text;
    // The message must also show the offending text or name the part concerned; the number alone
    // would not tell these cases apart.
    EXPECT_NE(last.text.find(c.shown), std::string::npos) << last.text;
  }
}

// All three cases give message 4470, and they differ only in the name it carries.
TEST_F(NeuralClusSqlTest, AModelLackingARequiredElementIsRefusedWithItsNameAndTheModelsKind) {
  struct Case {
    const char* what;
    std::function<void(Model&)> edit;
    const char* missing;
  };
  // Renaming the tag leaves the section's content in place under an unknown name, whereas clearing
  // the schema leaves an empty MiningSchema without the fields it needs.
  const Case cases[] = {
      {"no CenterFields", [](Model& m) { m.centerTag = "Centres"; }, "CenterFields"},
      {"a LinearNorm without norm",
       [](Model& m) { m.centerFields = neuralclus_test::replaced(m.centerFields, " norm=\"1\"", ""); }, "norm"},
      {"no MiningField", [](Model& m) { m.schema.clear(); }, "MiningField"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    c.edit(model);
    SQLRETURN rc = SQL_SUCCESS;
    column("VALUES VEKMX.DM_getNOClusters(VEKMX.DM_impClusModel('" + model.text() + "'))", &rc);
    EXPECT_EQ(rc, SQL_ERROR);
    // The message's text may be cut after 70 characters: its start must say what is wrong.
    const size_t at = last.text.find("E 4470: ");
    // This has to be an ASSERT: substr with npos as its start would throw.
    ASSERT_NE(at, std::string::npos) << last.text;
    // The 70 characters are counted from the E of the message, so its letter and number use up 8
    // of them.
    const std::string head = last.text.substr(at, 70);
    EXPECT_NE(head.find(c.missing), std::string::npos) << head;
    EXPECT_NE(head.find("clustering model"), std::string::npos) << head;
    // A clustering model must not be reported under the other kind's name.
    EXPECT_EQ(head.find("neural network"), std::string::npos) << head;
  }
}

TEST_F(NeuralClusSqlTest, CentresAreTheTextContentOfTheirArraysAcrossCommentsAndCdataSections) {
  // The same centres as the plain model's, (0.5, 0, 0.5, 0.5) and (1, 1, 0, 0), written in pieces.
  struct Case {
    const char* what;
    const char* first;
    const char* second;
  };
  // Comments and processing instructions add nothing to the text, not even a separator: 0<!-- half
  // -->.5 is read as 0.5, and in the first case it is the newline that separates 1 from 0. An
  // entry of 1e-400 counts as 0 here, although numberOfClusters refuses the same text.
  const Case cases[] = {
      {"a comment between entries", "0.5 0 <!-- the categories -->0.5 0.5", "1 1<!-- c -->\n0 0"},
      {"CDATA sections", "<![CDATA[0.5 0]]> 0.5 0.5", "1 <![CDATA[1 0]]> 0"},
      {"an entry too small for a double", "0.5 1e-400 0.5 0.5", "1 1 0 -1e-400"},
      {"a number made of pieces", "0.<![CDATA[5]]> 0 0.5 0<!-- half -->.5", "1 1 0 <?note zero?>0"},
  };
  run("CREATE TABLE POINTS (ID INTEGER, X DOUBLE, C VARCHAR(10))");
  // The rows also cover the far end and a missing value. X 0 with C c has the activations (0, 0,
  // 0, 1), at a squared distance of 0.75 from the first centre and 3 from the second; row 4 has no
  // category at all.
  run("INSERT INTO POINTS VALUES (1, 5, 'b'), (2, 10, 'a'), (3, 0, 'c'), (4, 7.5, NULL)");
  import("plain", Model().text());
  // The whole result strings are returned, so the comparison below covers each score, quality and
  // confidence as printed.
  auto applied = [&](const std::string& id) {
    return column("SELECT VEKMX.DM_applyClusModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', P.X), 'C', P.C)) "
                  "FROM POINTS P, CLUSMODELS M WHERE M.ID = '" + id + "' ORDER BY P.ID");
  };
  const std::vector<std::string> plain = applied("plain");
  // Without this check two failed queries could both return nothing and compare as equal.
  ASSERT_EQ(plain.size(), 4u) << last.text;
  EXPECT_EQ(elements(plain[0]).at("ClusID1"), "1");
  EXPECT_EQ(elements(plain[1]).at("ClusID1"), "2");
  // The counter gives each variant its own id, pieces1 to pieces4, so that each SELECT meets
  // exactly one model.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    model.clusters = cluster("first", c.first) + cluster("second", c.second);
    const std::string id = "pieces" + std::to_string(++n);
    import(id, model.text());
    EXPECT_EQ(applied(id), plain) << last.text;
  }
}

TEST_F(NeuralClusSqlTest, EveryRowOfATableMatchesTheIndependentComputation) {
  import("mixed", neuralclus_test::fixture("mixed_squared_2_0.xml"));
  run("CREATE TABLE CUSTOMERS (ID INTEGER, X DOUBLE, COLOR VARCHAR(10), Y DOUBLE, SIZE VARCHAR(10), "
      "FLAG VARCHAR(10))");
  // The fixture's rows (distance_rows.txt) as table rows: an absent column is null.
  std::vector<std::map<std::string, double>> expected;
  // Ids count from 0 in the order of the matching lines, because the expected file numbers the
  // rows of a fixture the same way; ORDER BY C.ID then lines up both sides.
  int id = 0;
  for (const std::string& line : readLines(std::string(VEK_NEURALCLUS_TEST_DIR) + "/distance_rows.txt")) {
    // The trailing space belongs to the prefix: it ends the file name.
    if (line.rfind("mixed_squared_2_0.xml ", 0) != 0)
      continue;
    std::string values = std::to_string(id++);
    // Within this loop the name hides the fixture's column() function.
    for (const char* column : {"X", "COLOR", "Y", "SIZE", "FLAG"}) {
      const std::string open = std::string("<column name=\"") + column + "\">";
      // For an absent column this is npos and the value cut out below has no meaning; the last
      // line of the loop then writes NULL instead.
      const size_t at = line.find(open);
      // X and Y are DOUBLE columns and take bare numbers, the other three are VARCHAR and need
      // quotes.
      const std::string quote = std::string(column) != "X" && std::string(column) != "Y" ? "'" : "";
      const size_t from = at + open.size();
      const std::string value = quote + line.substr(from, line.find('<', from) - from) + quote;
      values += ", " + (at == std::string::npos ? "NULL" : value);
    }
    run(("INSERT INTO CUSTOMERS VALUES (" + values + ")").c_str());
  }
  for (const std::string& line : readLines(std::string(VEK_NEURALCLUS_TEST_DIR) + "/distance_expected.txt")) {
    std::istringstream in(line);
    std::string file, key, value;
    size_t row = 0;
    in >> file >> row >> key >> value;
    if (file != "mixed_squared_2_0.xml")
      continue;
    // Growing to the highest row seen keeps the entries already read, so the lines of the file may
    // come in any order.
    expected.resize(std::max(expected.size(), row + 1));
    expected[row][key] = std::stod(value);
  }
  // The two files must describe the same number of rows; otherwise the expectations would be
  // compared with the wrong results or run out.
  ASSERT_EQ(expected.size(), static_cast<size_t>(id));
  const std::vector<std::string> rows =
      column("SELECT VEKMX.DM_applyClusModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA("
            "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', C.X), 'COLOR', C.COLOR), 'Y', C.Y), 'SIZE', C.SIZE), "
            "'FLAG', C.FLAG)) FROM CUSTOMERS C, CLUSMODELS M WHERE M.ID = 'mixed' ORDER BY C.ID");
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(rows[r]);
    const std::map<std::string, std::string> got = elements(rows[r]);
    const std::map<std::string, double>& e = expected[r];
    // All expected values are stored as doubles, the ids too, so these are turned back into
    // integers.
    EXPECT_EQ(std::stol(got.at("ClusID1")), static_cast<long>(e.at("=id1")));
    EXPECT_EQ(std::stol(got.at("ClusID2")), static_cast<long>(e.at("=id2")));
    for (const auto& [tag, key] : {std::pair{"Score1", "=score1"}, std::pair{"Score2", "=score2"},
                                   std::pair{"Q1", "=q1"}, std::pair{"Conf", "=conf"}})
      EXPECT_TRUE(close(std::stod(got.at(tag)), e.at(key))) << tag << " expected " << e.at(key);
    // The quality of the second cluster has no tag of its own, so it is looked up by id: with
    // ClusID2 equal to 3 the key is Qn3.
    EXPECT_TRUE(close(std::stod(got.at("Qn" + got.at("ClusID2"))), e.at("=q2")));
  }
  // The same results when the document is built in steps over nested derived tables beside the model
  // table, as a query over many columns must: each row's document reaches the model whole and alone.
  const std::string inner = "SELECT C.ID, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', C.X), 'COLOR', C.COLOR) AS D, C.Y, "
                            "C.SIZE, C.FLAG FROM CUSTOMERS C";
  // Each level adds fields to the document D of the level below and passes on the columns still to
  // come: first X and COLOR, here Y and SIZE, last FLAG. That is the order of the single
  // expression above.
  const std::string middle = "SELECT D1.ID, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(D1.D, 'Y', D1.Y), 'SIZE', D1.SIZE) AS D, "
                             "D1.FLAG FROM (" + inner + ") D1";
  // The ordering is done outside, on the ID carried through all levels, because a derived table
  // guarantees no order. The strings must equal the earlier ones exactly.
  EXPECT_EQ(column("SELECT S.A FROM (SELECT D2.ID, VEKMX.DM_applyClusModel(M.MODEL, VEKMX.DM_APPLDATA(D2.D, 'FLAG', "
                   "D2.FLAG)) AS A FROM (" + middle + ") D2, CLUSMODELS M WHERE M.ID = 'mixed') S ORDER BY S.ID"),
            rows);
}

} // namespace
