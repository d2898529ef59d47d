// Tree scoring in SELECT: a tree built by CALL on a real table, stored in its model table and applied
// to the rows of another table by the classification library's tree kernel; the predictions agree with
// the stored model's own classifier and with the test procedure's confusion counts. Also the tree
// kernel on a stored PMML tree without score distributions, and rows the kernel cannot read.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <map>
#include <string>
#include <vector>

#include "engine/tests/clas_fixture.h"
#include "kernels/tree/tree_handle.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"
#include "scoring/tests/scoring_fixture.h"
#include "scoring/tree/tests/opened_tree.h"

namespace {

using engine_test::ClasProcedureTest;
using engine_test::kTestRows;
using engine_test::TestRow;

// The buyers' tree built by CALL, with the scoring functions installed beside the procedures.
using TreeScoringOnTablesTest = scoring_test::WithScoringFunctions<ClasProcedureTest>;

TEST_F(TreeScoringOnTablesTest, ATreeBuiltByCallScoresTheRowsOfAnotherTableInASelect) {
  buildTree();
  std::vector<std::string> scored = rows(
      "SELECT T.AGE, T.CLASS, VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, "
      "VEKMX.DM_APPLDATA('AGE', T.AGE))), "
      "VEKMX.DM_getConfidence(VEKMX.DM_applyClasModel(M.MODEL, "
      "VEKMX.DM_APPLDATA('AGE', T.AGE))) "
      "FROM MINING.BUYTEST T, MINING.TREES M WHERE M.ID = 'tree1'");
  ASSERT_EQ(scored.size(), std::size(kTestRows)) << last.state << " " << last.text;

  // The stored model's own classifier over the same rows.
  std::vector<std::string> blob = rows("SELECT HEX(MODEL) FROM MINING.TREES WHERE ID = 'tree1'");
  ASSERT_EQ(blob.size(), 1u);
  std::string bytes;
  for (size_t i = 0; i + 1 < blob[0].size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(blob[0].substr(i, 2), nullptr, 16)));
  const tree_test::OpenedTree tree(bytes);
  ASSERT_EQ(tree.status(), 0);

  // Rows are actual classes, columns predicted ones (no, yes), as the test procedure counts them.
  std::map<std::pair<std::string, std::string>, long> counts;
  for (size_t i = 0; i < scored.size(); ++i) {
    std::vector<std::string> cells;
    std::stringstream line(scored[i]);
    for (std::string cell; std::getline(line, cell, '|');)
      cells.push_back(cell);
    ASSERT_EQ(cells.size(), 4u) << scored[i];
    const std::string row = "<row><column name=\"AGE\">" + cells[0] + "</column></row>";
    VEKTreeRowResult* own = nullptr;
    ASSERT_EQ(vekTreeModelClassify(tree.handle(), row.c_str(), own), 0) << row;
    EXPECT_EQ(cells[2], own->predictedClass) << scored[i];
    EXPECT_DOUBLE_EQ(std::stod(cells[3]), static_cast<double>(static_cast<float>(own->confidence))) << scored[i];
    ++counts[{cells[1], cells[2]}];
  }

  addTestTables();
  ASSERT_EQ(call("DM_TESTCLASMODELD", withTarget(withTarget({engine_test::text(engine_test::testData())}, treeRow()),
                                                 target("test1", "MINING.TESTS", "RESULT"))),
            SQL_SUCCESS)
      << last.state << " " << last.text;
  const std::vector<std::vector<long>> confusion = confusionOf("test1");
  ASSERT_EQ(confusion.size(), 2u);
  const char* classes[] = {"no", "yes"};
  for (int actual = 0; actual < 2; ++actual)
    for (int predicted = 0; predicted < 2; ++predicted)
      EXPECT_EQ((counts[{classes[actual], classes[predicted]}]), confusion[actual][predicted])
          << classes[actual] << " predicted as " << classes[predicted];
}

// Category values longer than the tree keeps (1998 bytes): the build says so with warning 8457
// naming the field, cuts them at a character's start, and scoring cuts a row's value the same way,
// so every row of the training table meets the category it was trained into. Likewise a value with
// a control, which the model document holds as '?'. The class follows the
// colour only; the ages tell nothing.
TEST_F(TreeScoringOnTablesTest, LongCategoryValuesAreCutAlikeInTheBuildAndInScoringWithAWarning) {
  std::string umlauts;
  for (int i = 0; i < 1500; ++i)
    umlauts += "\xC3\xA4";
  const struct {
    const char* name;
    std::string yes;  // the colour of the buyers
    std::string no;   // the colour of the others
    const char* warning;  // the build's warning, if any
  } cases[] = {
      {"short values", "red", "blue", nullptr},
      {"exactly 1998 bytes", std::string(1998, 'y'), std::string(1998, 'n'), nullptr},
      {"cut within an umlaut", "x" + umlauts, "blue", "W 8457: The field colour"},
      {"cut between umlauts", umlauts + "y", "blue", "W 8457: The field colour"},
      {"differing before the cut", "y" + umlauts, "n" + umlauts, "W 8457: The field colour"},
      // The document holds a control as '?' (W 2226); a row's value is read the same way.
      {"a control", "ctl\x07x", "blue", "W 2226"},
      {"a control and another value's stand-in", "ctl\x07x", "ctl?y", "W 2226"},
  };
  run("CREATE TABLE MINING.LONGBUY (AGE DOUBLE, COLOUR VARCHAR(8000), CLASS VARCHAR(10))");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM MINING.LONGBUY");
    run("DELETE FROM MINING.TREES");
    std::string values;
    for (int i = 0; i < 40; ++i)
      values += std::string(i ? ", " : "") + "(" + std::to_string(20 + (i * 7) % 40) + ", '" + (i % 2 ? c.yes : c.no) +
                "', '" + (i % 2 ? "yes" : "no") + "')";
    run(("INSERT INTO MINING.LONGBUY VALUES " + values).c_str());
    const SQLRETURN built = buildFromLob(engine_test::text(engine_test::treeTask("MINING.LONGBUY")), engine_test::kNull, "long");
    ASSERT_TRUE(built == SQL_SUCCESS || built == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
    EXPECT_EQ(built, c.warning ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << last.state << " " << last.text;
    if (c.warning) {
      EXPECT_NE(last.text.find(c.warning), std::string::npos) << last.text;
    }
    const std::vector<std::string> scored =
        rows("SELECT T.CLASS, VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, "
             "VEKMX.DM_APPLDATA('COLOUR', T.COLOUR))) FROM MINING.LONGBUY T, MINING.TREES M WHERE M.ID = 'long'");
    ASSERT_EQ(scored.size(), 40u) << last.state << " " << last.text;
    for (const std::string& row : scored) {
      const size_t bar = row.find('|');
      EXPECT_EQ(row.substr(0, bar), row.substr(bar + 1)) << row;
    }
  }
}

// The tree kernel through the classification library, on stored PMML trees.
class TreeKernelTest : public scoring_test::ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    // The library's own tree kernel, not the test kernel the fixture puts in.
    useOwnKernels();
  }
};

TEST_F(TreeKernelTest, ATreeWithoutScoreDistributionsGivesClassesWithoutConfidence) {
  insertModel("MODELS", 1, scoring_test::treeModel("risk"));
  insertRows({{1, "<row><column name=\"AGE\">45</column></row>"},
              {1, "<row><column name=\"AGE\">20</column></row>"},
              {1, "no row document"},
              {1, "<row><column name=\"AGE\">30</column></row>"}});
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<std::string> results = column(scoring_test::applyQuery(), &rc);
  // The third row is refused (8651) and the next one scores as before.
  ASSERT_EQ(results.size(), 2u) << last.state << " " << last.text;
  EXPECT_EQ(results[0], "<ClassId>good</ClassId>");
  EXPECT_EQ(results[1], "<ClassId>bad</ClassId>");
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_NE(last.text.find("8651"), std::string::npos) << last.state << " " << last.text;
  run("DELETE FROM ROWS WHERE ID = 3");
  results = column(scoring_test::applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"));
  EXPECT_EQ(results, (std::vector<std::string>{"good", "bad", "good"}));
  results = column(scoring_test::applyQuery("VEKMX.DM_getConfidence(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"));
  EXPECT_EQ(results, (std::vector<std::string>{"-", "-", "-"}));
}

namespace {

// A PMML 2.0 tree as another tool writes it: binary splits on sets of a categorical field (quoted
// and unquoted values, one the data dictionary does not list) and on a set of numbers, with the
// complement of each set as the other child.
std::string setsTree() {
  return R"(<?xml version="1.0"?>
<PMML version="2.0">
 <Header copyright="Copyright (c) another tool" description="tree"/>
 <DataDictionary numberOfFields="3">
  <DataField name="REGION" optype="categorical"><Value value="north"/><Value value="south"/><Value value="east west"/></DataField>
  <DataField name="CHILDREN" optype="continuous"/>
  <DataField name="RISK" optype="categorical"><Value value="low"/><Value value="high"/></DataField>
 </DataDictionary>
 <TreeModel modelName="sets" functionName="classification">
  <MiningSchema><MiningField name="REGION"/><MiningField name="CHILDREN"/><MiningField name="RISK" usageType="predicted"/></MiningSchema>
  <Node score="low" recordCount="100"><True/>
   <ScoreDistribution value="low" recordCount="60"/><ScoreDistribution value="high" recordCount="40"/>
   <Node score="high" recordCount="40">
    <SimpleSetPredicate field="REGION" booleanOperator="isIn"><Array n="3" type="string">"east west" north "far"</Array></SimpleSetPredicate>
    <ScoreDistribution value="low" recordCount="10"/><ScoreDistribution value="high" recordCount="30"/>
    <Node score="low" recordCount="10">
     <SimpleSetPredicate field="CHILDREN" booleanOperator="isIn"><Array n="2" type="int">0 4</Array></SimpleSetPredicate>
     <ScoreDistribution value="low" recordCount="8"/><ScoreDistribution value="high" recordCount="2"/>
    </Node>
    <Node score="high" recordCount="30">
     <SimpleSetPredicate field="CHILDREN" booleanOperator="isNotIn"><Array n="2" type="int">0 4</Array></SimpleSetPredicate>
     <ScoreDistribution value="low" recordCount="2"/><ScoreDistribution value="high" recordCount="28"/>
    </Node>
   </Node>
   <Node score="low" recordCount="60">
    <SimpleSetPredicate field="REGION" booleanOperator="isNotIn"><Array n="3" type="string">"east west" north "far"</Array></SimpleSetPredicate>
    <ScoreDistribution value="low" recordCount="50"/><ScoreDistribution value="high" recordCount="10"/>
   </Node>
  </Node>
 </TreeModel>
</PMML>)";
}

// The same tree as a tool that writes namespaces, a DOCTYPE, comments, processing instructions,
// CDATA and character references writes it: the parse must give the readers the same model.
std::string decoratedSetsTree() {
  std::string tree = setsTree();
  std::string out;
  for (size_t i = 0; i < tree.size(); ++i) {
    out += tree[i];
    if (tree[i] == '<' && i + 1 < tree.size() && tree[i + 1] != '?' && tree[i + 1] != '!')
      out += tree[i + 1] == '/' ? (++i, "/p:") : "p:";
  }
  auto replace = [&out](const std::string& from, const std::string& to) {
    const size_t at = out.find(from);
    if (at != std::string::npos)
      out.replace(at, from.size(), to);
  };
  replace("<p:PMML version=\"2.0\">", "<!DOCTYPE p:PMML PUBLIC \"PMML 2.0\" \"http://www.dmg.org/v2-0/pmml_v2_0.dtd\">\n"
          "<!-- exported -->\n<?tool run=\"1\"?>\n<p:PMML xmlns:p=\"http://www.dmg.org/PMML-2_0\" version=\"2.0\">");
  replace("<p:Header copyright=\"Copyright (c) another tool\" description=\"tree\"/>",
          "<p:Header copyright=\"Copyright (c) another tool\" description=\"tree\"><!-- header -->"
          "<p:Annotation><![CDATA[<not a node/>]]></p:Annotation></p:Header>");
  replace("<p:Value value=\"east west\"/>", "<p:Value value=\"east&#32;west\"/>");
  replace("\"east west\" north \"far\"", "&quot;east west&quot; north&#x20;\"far\"");
  return out;
}

} // namespace

TEST_F(TreeKernelTest, AnotherToolsTreeThatSplitsBySetsScoresByThem) {
  // Expected classes by PMML's definition: isIn holds when the row's value is one of the Array's
  // values, isNotIn when it is none of them.
  run("CREATE TABLE PEOPLE (ID INTEGER, REGION VARCHAR(20), CHILDREN DOUBLE)");
  run("INSERT INTO PEOPLE VALUES (1, 'north', 0), (2, 'north', 2), (3, 'east west', 4), (4, 'south', 0), "
      "(5, 'far', 3), (6, NULL, 1), (7, 'north', NULL)");
  for (const std::string& tree : {setsTree(), decoratedSetsTree()}) {
    SCOPED_TRACE(tree);
    run("DELETE FROM MODELS");
    run(("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasModel('" + tree + "'))").c_str());
    const std::string apply = "VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('REGION', "
                              "P.REGION), 'CHILDREN', P.CHILDREN))";
    const std::vector<std::string> scored = column("SELECT VEKMX.DM_getPredClass(" + apply + ") || ' ' || "
                                                   "VEKMX.DM_getConfidence(" + apply + ") FROM PEOPLE P, MODELS M "
                                                   "ORDER BY P.ID");
    // The confidence is the share of the class in the leaf's counts (held in single precision); a
    // missing value leaves the decision to the node reached so far.
    const std::pair<const char*, double> expected[] = {{"low", 8.0 / 10},  {"high", 28.0 / 30}, {"low", 8.0 / 10},
                                                       {"low", 50.0 / 60}, {"high", 28.0 / 30}, {"low", 60.0 / 100},
                                                       {"high", 30.0 / 40}};
    ASSERT_EQ(scored.size(), std::size(expected)) << last.state << " " << last.text;
    for (size_t i = 0; i < scored.size(); ++i) {
      const size_t blank = scored[i].find(' ');
      EXPECT_EQ(scored[i].substr(0, blank), expected[i].first) << i;
      EXPECT_FLOAT_EQ(static_cast<float>(std::stod(scored[i].substr(blank + 1))), static_cast<float>(expected[i].second))
          << i << " " << scored[i];
    }
  }
}

TEST_F(TreeKernelTest, AClusteringModelThroughTheClassificationApplyIsRefused) {
  insertModel("MODELS", 1, scoring_test::clusterModel("segments"));
  insertRows({{1, "<row><column name=\"AGE\">45</column></row>"}});
  SQLRETURN rc = SQL_SUCCESS;
  column(scoring_test::applyQuery(), &rc);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find("8902"), std::string::npos) << last.text;
}

// The sets tree with its classes swapped: every row that one scores low the other scores high.
std::string swappedSetsTree() {
  std::string tree = setsTree();
  for (size_t at = 0; (at = tree.find("score=\"", at)) != std::string::npos;) {
    at += 7;
    const bool low = tree.compare(at, 3, "low") == 0;
    tree.replace(at, low ? 3 : 4, low ? "high" : "low");
  }
  return tree;
}

// A statement prepared once and executed again after another connection replaced the model its rows
// are scored with (an UPDATE committed in between) scores with the new model, whether it reads the model
// from the table, through a view, through a COALESCE or through both, through a CAST to the model's type or a
// null guard, through a view over a derived table or a derived table of an expression or of *, grouped or row
// by row; in
// autocommit mode also when a cursor of the statement is still open as the other connection commits.
// A unit of work of the preparing connection reads one state from its first query on (at the default
// isolation, committed reads, as at every level): an execution in a unit that began before the other
// connection's commit scores with the model that unit saw, and the first execution after the unit ends
// with the new one.
TEST_F(TreeKernelTest, APreparedScoreAfterAnotherConnectionReplacedTheModelScoresWithTheNewModel) {
  run("CREATE TABLE PEOPLE (ID INTEGER, REGION VARCHAR(20), CHILDREN DOUBLE)");
  run("INSERT INTO PEOPLE VALUES (1, 'north', 0), (2, 'north', 2), (3, 'east west', 4), (4, 'south', 0), "
      "(5, 'far', 3), (6, NULL, 1), (7, 'north', NULL)");
  run("CREATE VIEW MODELVIEW AS SELECT ID, MODEL FROM MODELS");
  run("CREATE VIEW MODELVIEW2 AS SELECT * FROM MODELVIEW WHERE ID > 0");
  run("CREATE VIEW MODELVIEW3 AS SELECT UPPER('m' || ID) AS U, ID, IFNULL(MODEL, NULL) AS MODEL FROM (SELECT ID, "
      "MODEL FROM MODELS) Q");
  run(("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasModel('" + setsTree() + "'))").c_str());
  run(("INSERT INTO MODELS VALUES (2, VEKMX.DM_impClasModel('" + swappedSetsTree() + "'))").c_str());
  const std::string data = "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('REGION', P.REGION), 'CHILDREN', P.CHILDREN)";
  // By the tree's definition (see AnotherToolsTreeThatSplitsBySetsScoresByThem); the swapped tree the other way.
  const std::vector<std::string> first = {"low", "high", "low", "low", "high", "low", "high"};
  const std::vector<std::string> swapped = {"high", "low", "high", "high", "low", "high", "low"};
  const std::vector<std::string> firstCounts = {"high 3", "low 4"}, swappedCounts = {"high 4", "low 3"};
  struct Form {
    const char* what;
    std::string query;
    bool grouped;
  } const forms[] = {
      {"the table", "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + data +
                        ")) FROM PEOPLE P, MODELS M WHERE M.ID = 1 ORDER BY P.ID", false},
      {"a view", "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + data +
                     ")) FROM PEOPLE P, MODELVIEW M WHERE M.ID = 1 ORDER BY P.ID", false},
      {"a COALESCE", "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(COALESCE(M.MODEL, M.MODEL), " + data +
                         ")) FROM PEOPLE P, MODELS M WHERE M.ID = 1 ORDER BY P.ID", false},
      {"a COALESCE through a view of a view", "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(COALESCE(M.MODEL, "
                                               "X'00'), " + data + ")) FROM PEOPLE P, MODELVIEW2 M WHERE M.ID = 1 "
                                               "ORDER BY P.ID", false},
      {"a CAST to the model's type", "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(CAST(M.MODEL AS "
                                     "VEKMX.DM_CLASMODEL), " + data + ")) FROM PEOPLE P, MODELS M WHERE M.ID = 1 "
                                     "ORDER BY P.ID", false},
      {"a null guard", "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(CASE WHEN M.MODEL IS NULL THEN NULL "
                       "ELSE M.MODEL END, " + data + ")) FROM PEOPLE P, MODELS M WHERE M.ID = 1 ORDER BY P.ID", false},
      {"a view, grouped", "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + data +
                              ")) || ' ' || COUNT(*) FROM PEOPLE P, MODELVIEW M WHERE M.ID = 1 GROUP BY "
                              "VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + data + ")) ORDER BY 1", true},
      {"a CAST around a COALESCE of two models",
       "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(CAST(COALESCE(M.MODEL, N.MODEL) AS VEKMX.DM_CLASMODEL), " +
           data + ")) FROM PEOPLE P, MODELS M, MODELS N WHERE M.ID = 1 AND N.ID = 2 ORDER BY P.ID",
       false},
      {"a view of an IFNULL over a derived table, beside a column a function computes, grouped",
       "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + data +
           ")) || ' ' || COUNT(*) FROM PEOPLE P, MODELVIEW3 M WHERE M.U = 'M1' GROUP BY "
           "VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + data + ")) ORDER BY 1",
       true},
      {"a derived table of a COALESCE, grouped",
       "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.X, " + data +
           ")) || ' ' || COUNT(*) FROM PEOPLE P, (SELECT ID, COALESCE(MODEL, NULL) AS X FROM MODELS) M WHERE M.ID = 1 "
           "GROUP BY VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.X, " + data + ")) ORDER BY 1",
       true},
      {"a derived table of *", "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + data +
                                   ")) FROM PEOPLE P, (SELECT * FROM MODELS) M WHERE M.ID = 1 ORDER BY P.ID",
       false},
  };
  SQLHDBC other = connect();
  enum class Mode { Autocommit, UnitPerExecution, UnitLeftOpen };
  for (const Mode mode : {Mode::Autocommit, Mode::UnitPerExecution, Mode::UnitLeftOpen}) {
    SCOPED_TRACE(mode == Mode::Autocommit ? "autocommit" : mode == Mode::UnitPerExecution ? "a unit per execution"
                                                                                          : "a unit left open");
    const bool autocommit = mode == Mode::Autocommit;
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    for (const Form& form : forms) {
      SCOPED_TRACE(form.what);
      run(("UPDATE MODELS SET MODEL = VEKMX.DM_impClasModel('" + setsTree() + "') WHERE ID = 1").c_str());
      if (!autocommit) {
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
      }
      SQLHSTMT stmt = nullptr;
      ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
      ASSERT_EQ(SQLPrepare(stmt, orx_test::sql(form.query.c_str()), SQL_NTS), SQL_SUCCESS)
          << orx_test::firstDiag(nullptr, nullptr, stmt).text;
      const auto executed = [&]() {
        std::vector<std::string> values;
        SQLRETURN rc = SQLExecute(stmt);
        EXPECT_EQ(rc, SQL_SUCCESS) << orx_test::firstDiag(nullptr, nullptr, stmt).text;
        char value[256];
        SQLINTEGER indicator = 0;
        SQLBindCol(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
        while (rc == SQL_SUCCESS && (rc = SQLFetch(stmt)) == SQL_SUCCESS)
          values.push_back(indicator == SQL_NULL_DATA ? "-" : value);
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << orx_test::firstDiag(nullptr, nullptr, stmt).text;
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
        if (mode == Mode::UnitPerExecution) {
          EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
        }
        return values;
      };
      // Each replacement committed by the other connection before the next execution.
      const struct {
        const char* model;  // by the id of the model row copied into row 1
        const std::vector<std::string>& rows;
        const std::vector<std::string>& counts;
      } steps[] = {{nullptr, first, firstCounts}, {"2", swapped, swappedCounts}, {"2", swapped, swappedCounts},
                   {"1", first, firstCounts}, {"2", swapped, swappedCounts}};
      const std::vector<std::string>* seen = nullptr;  // by the open unit
      for (const auto& step : steps) {
        SCOPED_TRACE(step.model ? step.model : "as stored");
        const std::vector<std::string>& expected = form.grouped ? step.counts : step.rows;
        if (step.model) {
          // Row 2 keeps the swapped tree; the first tree is imported again to go back to it.
          const std::string replacement = std::string(step.model) == "2"
                                              ? "(SELECT MODEL FROM MODELS WHERE ID = 2)"
                                              : "VEKMX.DM_impClasModel('" + setsTree() + "')";
          run(("UPDATE MODELS SET MODEL = " + replacement + " WHERE ID = 1").c_str(), other);
        }
        if (mode == Mode::UnitLeftOpen && seen) {
          EXPECT_EQ(executed(), *seen);
          EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
        }
        EXPECT_EQ(executed(), expected);
        seen = &expected;
        if (autocommit) {
          EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS);
          EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        }
      }
      SQLFreeStmt(stmt, SQL_DROP);
      if (!autocommit) {
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
      }
    }
  }
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

} // namespace
