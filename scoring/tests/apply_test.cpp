// The apply functions through SELECT statements on a database of the embedded ORX, with the test kernel
// in the kernel table: one open per statement, every row scored, everything freed by the final call,
// and each failure a null result with its SQLSTATE and message that leaves the next rows unharmed.
#include "scoring/tests/scoring_fixture.h"

#include <new>

namespace scoring_test {
namespace {

using Values = std::vector<std::string>;

class ApplyTest : public ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    model1 = treeModel("model one");
    model2 = treeModel("model two");
    ASSERT_FALSE(model1.empty());
    insertModel("MODELS", 1, model1);
    insertModel("MODELS", 2, model2);
    resetCalls();
  }

  static std::string row(const std::string& c, const std::string& extra = "") {
    return "<row><column name=\"C\">" + c + "</column>" + extra + "</row>";
  }

  std::string model1, model2;
};

TEST_F(ApplyTest, OneOpenPerStatementEveryRowScoredAndAllFreedAtTheEnd) {
  insertRows({{1, row("a")}, {1, row("b")}, {1, row("c")}, {1, row("d")}, {1, row("e")}});
  EXPECT_EQ(column(applyQuery()), (Values{"<ClassId>a</ClassId><Confidence>0.75</Confidence>",
                                          "<ClassId>b</ClassId><Confidence>0.75</Confidence>",
                                          "<ClassId>c</ClassId><Confidence>0.75</Confidence>",
                                          "<ClassId>d</ClassId><Confidence>0.75</Confidence>",
                                          "<ClassId>e</ClassId><Confidence>0.75</Confidence>"}));
  EXPECT_EQ(calls().opens, 1);
  EXPECT_EQ(calls().fetches, 5);
  EXPECT_EQ(calls().frees, 1);
  EXPECT_GT(calls().pmmlBytes, 0);
  // The result functions read the strings back.
  EXPECT_EQ(column(applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))")),
            (Values{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(column(applyQuery("VEKMX.DM_getConfidence(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"))[0], "0.75");
  EXPECT_EQ(calls().opens, calls().frees);
}

TEST_F(ApplyTest, ClusteringResultsThroughTheClusteringLibrary) {
  insertModel("CMODELS", 1, clusterModel("segments"));
  insertRows({{1, row("3")}, {1, row("7")}});
  std::string query = "SELECT VEKMX.DM_getClusterID(VEKMX.DM_applyClusModel(M.MODEL, R.DATA)) FROM ROWS R "
                      "LEFT JOIN CMODELS M ON M.ID = R.MODELID";
  EXPECT_EQ(column(query), (Values{"3", "7"}));
  query = "SELECT VEKMX.DM_getQuality(VEKMX.DM_applyClusModel(M.MODEL, R.DATA), 3) FROM ROWS R "
          "LEFT JOIN CMODELS M ON M.ID = R.MODELID";
  EXPECT_EQ(column(query), (Values{"0.9", "0.9"}));
  EXPECT_EQ(calls().opens, calls().frees);
}

// A query that groups or orders by a scoring expression holds the call twice (SQLite computes it per
// row for the sorter and again per group), as does a query that asks two things of one score: every
// call site of a statement scores with the model opened once, and each statement frees what it opened.
TEST_F(ApplyTest, TheCallSitesOfAStatementScoreWithTheModelOpenedOnce) {
  // Rows 4 and 7 have no document, row 6 no model: their scores are null.
  insertRows({{1, row("b")}, {1, row("a")}, {1, row("b")}, {1, "-"}, {1, row("c")}, {-1, row("a")}, {1, "-"},
              {1, row("a")}, {1, row("b")}});
  const std::string pred = "VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))";
  const std::string from = " FROM ROWS R LEFT JOIN MODELS M ON M.ID = R.MODELID";
  const std::string both = " FROM ROWS R, MODELS M, MODELS N WHERE M.ID = 1 AND N.ID = 2";
  struct Case {
    std::string query;
    Values values;
    int opens;
  } cases[] = {
      {"SELECT " + pred + from + " ORDER BY R.ID", {"b", "a", "b", "-", "c", "-", "-", "a", "b"}, 1},
      {"SELECT " + pred + " AS P" + from + " ORDER BY 1", {"-", "-", "-", "a", "a", "b", "b", "b", "c"}, 1},
      {"SELECT P || ' ' || N FROM (SELECT " + pred + " AS P, COUNT(*) AS N" + from + " GROUP BY 1) ORDER BY 1",
       {"-", "a 2", "b 3", "c 1"}, 1},
      {"SELECT " + pred + " AS P, COUNT(*)" + from + " GROUP BY 1 HAVING COUNT(*) > 1 ORDER BY 1", {"-", "a", "b"}, 1},
      {"SELECT " + pred + " || VEKMX.DM_getConfidence(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))" + from +
           " WHERE R.ID < 3 ORDER BY R.ID",
       {"b0.75", "a0.75"}, 1},
      // Two models in one statement: each is opened once, whichever call site scores with it.
      {"SELECT " + pred + " || VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(N.MODEL, R.DATA)) AS P" + both +
           " AND R.ID < 4 GROUP BY 1 ORDER BY 1",
       {"aa", "bb"}, 2},
  };
  for (const Case& c : cases) {
    resetCalls();
    EXPECT_EQ(column(c.query), c.values) << c.query << ": " << last.text;
    EXPECT_EQ(calls().opens, c.opens) << c.query;
    EXPECT_EQ(calls().frees, c.opens) << c.query;
  }
}

// A statement takes the model another statement of the thread still holds open; the model goes with
// the last of them, and each statement's first row is reported as a first row.
TEST_F(ApplyTest, AStatementTakesTheModelAnOpenStatementHolds) {
  insertRows({{1, row("a")}, {1, row("b")}, {1, row("c")}});
  SQLHSTMT open = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &open), SQL_SUCCESS);
  const std::string query = applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))");
  ASSERT_EQ(SQLExecDirect(open, orx_test::sql(query.c_str()), SQL_NTS), SQL_SUCCESS);
  char value[200];
  SQLINTEGER indicator = 0;
  SQLBindCol(open, 1, SQL_C_CHAR, value, sizeof value, &indicator);
  ASSERT_EQ(SQLFetch(open), SQL_SUCCESS);
  EXPECT_STREQ(value, "a");

  EXPECT_EQ(column(query + " WHERE R.ID > 1"), (Values{"b", "c"}));
  EXPECT_EQ(calls().opens, 1);
  EXPECT_EQ(calls().resets, 1);
  EXPECT_EQ(calls().frees, 0);
  ASSERT_EQ(SQLFetch(open), SQL_SUCCESS);
  EXPECT_STREQ(value, "b");
  SQLFreeStmt(open, SQL_DROP);
  EXPECT_EQ(calls().frees, 1);
  // Gone with both: the next statement opens the model again.
  EXPECT_EQ(column(query), (Values{"a", "b", "c"}));
  EXPECT_EQ(calls().opens, 2);
  EXPECT_EQ(calls().frees, 2);
}

TEST_F(ApplyTest, ARowWithAnotherModelFailsWith8916) {
  insertRows({{1, row("a")}, {1, row("b")}, {2, row("c")}, {1, row("d")}});
  SQLRETURN rc = 0;
  EXPECT_EQ(column(applyQuery(), &rc).size(), 2u);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find("8916"), std::string::npos) << last.text;
  EXPECT_EQ(calls().opens, calls().frees);
}

// The thread's message facility outlives a statement while another statement of the thread still runs:
// a row that failed in one statement must not fail the rows of the other.
TEST_F(ApplyTest, AFailedRowDoesNotFailTheRowsAfterIt) {
  insertRows({{1, row("a")}, {1, row("b")}, {1, row("c")}, {1, row("FAIL")}});
  SQLHSTMT open = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &open), SQL_SUCCESS);
  std::string query = applyQuery() + " WHERE R.ID <= 3";
  ASSERT_EQ(SQLExecDirect(open, orx_test::sql(query.c_str()), SQL_NTS), SQL_SUCCESS);
  char value[200];
  SQLINTEGER indicator = 0;
  SQLBindCol(open, 1, SQL_C_CHAR, value, sizeof value, &indicator);
  ASSERT_EQ(SQLFetch(open), SQL_SUCCESS);
  EXPECT_STREQ(value, "<ClassId>a</ClassId><Confidence>0.75</Confidence>");

  SQLRETURN rc = 0;
  EXPECT_EQ(column(applyQuery() + " WHERE R.ID = 4", &rc), Values{});
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "38M00");
  EXPECT_NE(last.text.find("8651"), std::string::npos) << last.text;

  // The open statement goes on scoring its rows; so does the next statement.
  ASSERT_EQ(SQLFetch(open), SQL_SUCCESS) << orx_test::firstDiag(nullptr, nullptr, open).text;
  EXPECT_STREQ(value, "<ClassId>b</ClassId><Confidence>0.75</Confidence>");
  ASSERT_EQ(SQLFetch(open), SQL_SUCCESS);
  EXPECT_STREQ(value, "<ClassId>c</ClassId><Confidence>0.75</Confidence>");
  EXPECT_EQ(SQLFetch(open), SQL_NO_DATA_FOUND);
  SQLFreeStmt(open, SQL_DROP);
  EXPECT_EQ(column(applyQuery() + " WHERE R.ID <= 2").size(), 2u);
  EXPECT_EQ(calls().opens, calls().frees);
}

TEST_F(ApplyTest, NullArgumentsGiveNullResultsOnEveryCallType) {
  // Row 1 (the first call) has no model, row 3 (a normal call) no document, row 5 neither; the final
  // call always passes nulls. Nothing is reported and the rows with values score.
  insertRows({{-1, row("a")}, {1, row("b")}, {1, "-"}, {1, row("d")}, {-1, "-"}});
  int warnings = 0;
  SQLRETURN rc = 0;
  EXPECT_EQ(column(applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"), &rc, &warnings),
            (Values{"-", "b", "-", "d", "-"}));
  EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(calls().opens, 1);
  EXPECT_EQ(calls().frees, 1);
}

TEST_F(ApplyTest, AFetchWarningIsReportedOncePerStatement) {
  insertRows({{1, row("a", "WARN")}, {1, row("b", "WARN")}, {1, row("c")}});
  int warnings = 0;
  SQLRETURN rc = 0;
  EXPECT_EQ(column(applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"), &rc, &warnings),
            (Values{"a", "b", "c"}));
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(last.state, "01HM0");
  EXPECT_NE(last.text.find("2503"), std::string::npos) << last.text;
}

TEST_F(ApplyTest, FailuresGiveTheirSqlstateAndMessage) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;
    const char* state;
    const char* number;
  } cases[] = {
      {"kernel open fails", {{1, row("a", "OPENFAIL")}}, "38M00", "8651"},
      {"not a row document", {{1, "just text"}}, "38M00", "8651"},
      {"result longer than its registered length", {{1, row("a", "LONG")}}, "38M01", "8919"},
      {"memory exhausted on the first row", {{1, row("a", "NOMEMORY")}}, "38M01", "8920"},
      {"memory exhausted on a later row", {{1, row("a")}, {1, row("b", "NOMEMORY")}}, "38M01", "8920"},
  };
  std::new_handler before = std::get_new_handler();
  for (const Case& c : cases) {
    run("DELETE FROM ROWS");
    insertRows(c.rows);
    SQLRETURN rc = 0;
    column(applyQuery(), &rc);
    EXPECT_EQ(rc, SQL_ERROR) << c.name;
    EXPECT_EQ(last.state, c.state) << c.name;
    EXPECT_NE(last.text.find(c.number), std::string::npos) << c.name << ": " << last.text;
  }
  EXPECT_EQ(std::get_new_handler(), before) << "every call puts back the new-handler it found";
  EXPECT_EQ(calls().opens, calls().frees);
}

TEST_F(ApplyTest, AnOpenWarningIsReportedAndTheRowsScore) {
  insertRows({{1, row("a", "OPENWARN")}, {1, row("b")}});
  int warnings = 0;
  EXPECT_EQ(column(applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"), nullptr, &warnings),
            (Values{"a", "b"}));
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(last.state, "01HM0");
}

TEST_F(ApplyTest, ModelsOfAnotherKindOrTooShortAreRefused) {
  // A clustering model given to the classification apply; a model value that ends inside its header
  // on the first row and on a later row.
  insertModel("MODELS", 3, clusterModel("segments"));
  insertModel("MODELS", 4, model1.substr(0, 20));
  struct Case {
    std::vector<std::pair<int, std::string>> rows;
    const char* number;
    size_t scored;
  } cases[] = {
      {{{3, row("a")}}, "8902", 0},
      {{{4, row("a")}}, "", 0},
      {{{1, row("a")}, {4, row("b")}}, "8916", 1},
  };
  for (const Case& c : cases) {
    run("DELETE FROM ROWS");
    insertRows(c.rows);
    SQLRETURN rc = 0;
    EXPECT_EQ(column(applyQuery(), &rc).size(), c.scored) << c.number;
    EXPECT_EQ(rc, SQL_ERROR) << c.number;
    EXPECT_EQ(last.state, "38M01") << c.number << ": " << last.text;
    EXPECT_NE(last.text.find(c.number), std::string::npos) << last.text;
  }
  EXPECT_EQ(calls().opens, calls().frees);
}

TEST_F(ApplyTest, TheLocatorFormsReadModelAndRowThroughLocators) {
  run("CREATE FUNCTION APPLYLOC(VEKMX.DM_CLASMODEL AS LOCATOR, VEKMX.DM_APPLICATIONDATA AS LOCATOR) "
      "RETURNS VARCHAR(32672) EXTERNAL NAME 'vekscoreclass!udf_applyClassifMdl' LANGUAGE C PARAMETER STYLE SQL "
      "NO SQL NOT DETERMINISTIC NOT FENCED CALLED ON NULL INPUT SCRATCHPAD 100 FINAL CALL DBINFO");
  insertRows({{1, row("a")}, {1, row("b")}, {2, row("c")}});
  SQLRETURN rc = 0;
  EXPECT_EQ(column(applyQuery("VEKMX.DM_getPredClass(APPLYLOC(M.MODEL, R.DATA))"), &rc), (Values{"a", "b"}));
  EXPECT_NE(last.text.find("8916"), std::string::npos) << last.text;
  // A locator function that fails: its message, and the next statement scores again.
  struct Case {
    orx::LocatorFunction function;
    int code;
    const char* number;
  } cases[] = {
      {orx::LocatorFunction::Length, -2, "8800"},  {orx::LocatorFunction::Length, -3, "8801"},
      {orx::LocatorFunction::Length, -4, "8806"},  {orx::LocatorFunction::Substr, -3, "8802"},
      {orx::LocatorFunction::Substr, -1, "8806"},  {orx::LocatorFunction::Substr, 17, "8806"},
  };
  for (const Case& c : cases) {
    orx::injectLocatorFailure(c.function, c.code);
    column(applyQuery("APPLYLOC(M.MODEL, R.DATA)"), &rc);
    orx::injectLocatorFailure(c.function, 0);
    EXPECT_EQ(rc, SQL_ERROR) << c.number;
    EXPECT_EQ(last.state, "38M01") << c.number;
    EXPECT_NE(last.text.find(c.number), std::string::npos) << c.number << ": " << last.text;
  }
  EXPECT_EQ(column(applyQuery("APPLYLOC(M.MODEL, R.DATA)") + " WHERE R.ID = 1").size(), 1u);
  EXPECT_EQ(calls().opens, calls().frees);
}

TEST_F(ApplyTest, TheAssociationLibraryRefusesToApplyAModel) {
  run("CREATE FUNCTION APPLYASSOC(VEKMX.DM_CLASMODEL, VEKMX.DM_APPLICATIONDATA) RETURNS VARCHAR(32672) "
      "EXTERNAL NAME 'vekscoreassoc!udf_applyClassifMdlF' LANGUAGE C PARAMETER STYLE SQL NO SQL NOT DETERMINISTIC "
      "CALLED ON NULL INPUT SCRATCHPAD 100 FINAL CALL DBINFO");
  insertRows({{1, row("a")}, {1, row("b")}});
  SQLRETURN rc = 0;
  EXPECT_TRUE(column(applyQuery("APPLYASSOC(M.MODEL, R.DATA)"), &rc).empty());
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find("8910"), std::string::npos) << last.text;
  EXPECT_EQ(calls().opens, 0);
}

} // namespace
} // namespace scoring_test
