// External scalar functions called from SQL: per-row calls, null input, the scratchpad of each call site
// across the rows of one execution (also when the model argument comes from a join or a subquery), the
// first/normal/final call types, the final call on early stop and on error, SQLSTATEs and exceptions
// from routines, results longer than registered, missing libraries and entries, two threads at once.
#include "platform/orx/tests/routine_fixture.h"


namespace orx_test {
namespace {

using Values = std::vector<std::string>;

TEST_F(RoutineTest, ScalarFunctionRunsPerRowAndNullInputGivesNullWithoutACall) {
  run("CREATE TABLE TST.D (V DOUBLE)");
  run("INSERT INTO TST.D VALUES (1.5), (NULL), (-2)");
  EXPECT_EQ(column("SELECT TST.TWICE(V) FROM TST.D ORDER BY V"), (Values{"-", "-4", "3"}));
  EXPECT_EQ(column("SELECT SUM(TST.TWICE(X)) FROM TST.T"), (Values{"30"}));
  // Unqualified names find the routine through the current schema.
  run("SET SCHEMA TST");
  EXPECT_EQ(column("SELECT TWICE(2) FROM T WHERE X = 1"), (Values{"4"}));
}

TEST_F(RoutineTest, ARoutineNamedLikeABuiltInFunctionIsCalledOnlyByItsQualifiedName) {
  // The built-in functions come first in the function path: registering TST.ABS (doubling) or TST.UPPER
  // changes no unqualified call, in the current schema or any other; SYSIBM names the built-in.
  run("CREATE FUNCTION TST.ABS(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL NO SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_twice'");
  run("CREATE FUNCTION TST.UPPER(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL NO SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_twice'");
  run("CREATE TABLE TST.N (F DOUBLE, I INTEGER, D DECIMAL(5, 3))");
  run("INSERT INTO TST.N VALUES (-1.5, -100, -1.1)");
  struct Case {
    const char* query;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT ABS(F) FROM TST.N", "1.5"},
      {"SELECT ABS(I) FROM TST.N", "100"},
      {"SELECT ABS(D) FROM TST.N", "1.100"},
      {"SELECT ABS(-2.5E0) FROM TST.N", "2.5"},
      {"SELECT COUNT(*) FROM TST.N WHERE ABS(F) = 1.5", "1"},
      {"SELECT UPPER('ab') FROM TST.N", "AB"},
      {"SELECT TST.ABS(F) FROM TST.N", "-3"},
      {"SELECT TST.UPPER(2) FROM TST.N", "4"},
      {"SELECT SYSIBM.ABS(F) FROM TST.N", "1.5"},
      {"SELECT SYSIBM.ABS(D) FROM TST.N", "1.100"},
      {"SELECT SYSIBM.CEILING(F) FROM TST.N", "-1"},
      {"SELECT \"ABS\"(F) FROM TST.N", "1.5"},
      {"SELECT SYSIBM.\"ABS\"(I) FROM TST.N", "100"},
  };
  for (int schema = 0; schema < 2; ++schema) {
    if (schema == 1) run("SET SCHEMA TST");
    for (const Case& c : cases) EXPECT_EQ(column(c.query), (Values{c.expected})) << c.query << " in schema " << schema;
  }
  run("CREATE VIEW TST.V AS SELECT ABS(F) AS A, TST.ABS(F) AS B FROM TST.N");
  EXPECT_EQ(column("SELECT A FROM TST.V"), (Values{"1.5"}));
  EXPECT_EQ(column("SELECT B FROM TST.V"), (Values{"-3"}));
  // The built-in's rules too, however it is named: a marker alone is no number of ABS, ROUND, CEILING,
  // FLOOR or SIGN (TST.ABS's DOUBLE parameter does not give it a type). A name quoted in upper case is
  // the same name, and a marker in brackets still a marker alone.
  for (int schema = 0; schema < 2; ++schema) {
    for (const char* name : {"ABS(?)", "ROUND(?, 1)", "CEILING(?)", "FLOOR(?)", "SIGN(?)", "\"ABS\"(?)",
                             "ABS((?))", "ABS(((?)))", "ROUND((?), 1)", "FLOOR((?))", "SIGN( ( ? ) )",
                             "\"CEILING\"((?))"}) {
      for (const std::string qualifier : {"", "SYSIBM.", "\"SYSIBM\"."}) {
        const std::string text = "SELECT " + qualifier + name + " FROM TST.N";
        EXPECT_EQ(exec(text.c_str()), SQL_ERROR) << text << " in schema " << schema;
        EXPECT_EQ(last.state, "42610") << text << " in schema " << schema << ": " << last.text;
      }
    }
    run(schema == 0 ? "SET SCHEMA TST" : "SET SCHEMA ROOT");
  }
}

TEST_F(RoutineTest, ScratchpadLivesForOneExecutionOfEachCallSite) {
  EXPECT_EQ(column("SELECT TST.COUNTER('m', X) FROM TST.T"), (Values{"1", "2", "3", "4", "5"}));
  CallCounts c = counts();
  EXPECT_EQ(c.first, 1);
  EXPECT_EQ(c.normal, 4);
  EXPECT_EQ(c.final, 1);
  // Two call sites in one statement: a scratchpad each.
  resetCounts();
  EXPECT_EQ(column("SELECT TST.COUNTER('a', X) + 10 * TST.COUNTER('b', X) FROM TST.T"),
            (Values{"11", "22", "33", "44", "55"}));
  EXPECT_EQ(counts().first, 2);
  EXPECT_EQ(counts().final, 2);
}

TEST_F(RoutineTest, ScratchpadSurvivesModelArgumentsFromJoinsAndSubqueries) {
  run("CREATE TABLE TST.M (ID INTEGER, NAME VARCHAR(20))");
  run("INSERT INTO TST.M VALUES (0, 'even'), (1, 'odd')");
  const char* const queries[] = {
      "SELECT TST.COUNTER(M.NAME, T.X) FROM TST.T T JOIN TST.M M ON M.ID = T.X - 2 * (T.X / 2) ORDER BY T.X",
      "SELECT TST.COUNTER((SELECT NAME FROM TST.M WHERE ID = T.X - 2 * (T.X / 2)), T.X) FROM TST.T T ORDER BY T.X",
      "SELECT C FROM (SELECT TST.COUNTER(M.NAME, T.X) AS C FROM TST.M M, TST.T T WHERE M.ID = 1) S",
  };
  for (const char* query : queries) {
    resetCounts();
    Values values = column(query);
    EXPECT_EQ(values.size(), query == queries[2] ? 5u : 5u) << query;
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(values[i], std::to_string(i + 1)) << query;
    EXPECT_EQ(counts().first, 1) << query;
    EXPECT_EQ(counts().final, 1) << query;
  }
}

TEST_F(RoutineTest, ARoutineColumnOfADerivedTableRunsOncePerRowHoweverOftenTheOuterQueryNamesIt) {
  // With and without a row limit of the derived table's own; the outer query names the column twice.
  const char* const queries[] = {
      "SELECT 100 * C + C FROM (SELECT TST.COUNTER('m', X) AS C FROM TST.T) S ORDER BY C",
      "SELECT 100 * C + C FROM (SELECT TST.COUNTER('m', X) AS C FROM TST.T FETCH FIRST 5 ROWS ONLY) S ORDER BY C",
  };
  for (const char* query : queries) {
    resetCounts();
    EXPECT_EQ(column(query), (Values{"101", "202", "303", "404", "505"})) << query;
    EXPECT_EQ(counts().first, 1) << query;
    EXPECT_EQ(counts().normal, 4) << query;
  }
}

// An UPDATE whose keys shift past each other is made again once SQLite met a conflict on the way; one
// that called a routine is not, as that would run the routine again for the rows already reached: the
// conflict stands (23505, nothing changed) and the call site ran once.
TEST_F(RoutineTest, AnUpdateThatCalledARoutineIsNotMadeAgainPastAKeyConflict) {
  run("CREATE TABLE TST.K (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)");
  struct Case {
    const char* update;
    const char* state;
    const char* rows;  // ID:N of the rows after it, in ID order
  } const cases[] = {
      {"UPDATE TST.K SET ID = ID + 1, N = TST.COUNTER('m', ID)", "23505", "1:0 2:0 3:0"},
      {"UPDATE TST.K SET ID = ID + 1 WHERE TST.COUNTER('m', ID) > 0", "23505", "1:0 2:0 3:0"},
      {"UPDATE TST.K SET ID = ID + 1, N = (SELECT TST.COUNTER('m', 1) FROM TST.T WHERE X = 1)", "23505",
       "1:0 2:0 3:0"},
      // No conflict on the way: the routine runs once for each row.
      {"UPDATE TST.K SET ID = ID + 10, N = TST.COUNTER('m', ID)", "", "11:1 12:2 13:3"},
      // No routine: the keys are checked once the rows are written.
      {"UPDATE TST.K SET ID = ID + 1", "", "2:0 3:0 4:0"},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM TST.K");
    run("INSERT INTO TST.K VALUES (1, 0), (2, 0), (3, 0)");
    resetCounts();
    const SQLRETURN rc = exec(c.update);
    EXPECT_EQ(rc == SQL_SUCCESS ? "" : last.state, c.state) << c.update << ": " << last.text;
    EXPECT_LE(counts().first, 1) << c.update;
    std::string rows;
    for (const std::string& row : column("SELECT ID || ':' || N FROM TST.K ORDER BY ID"))
      rows += (rows.empty() ? "" : " ") + row;
    EXPECT_EQ(rows, c.rows) << c.update;
  }
}

TEST_F(RoutineTest, OpenStatementsFetchedInTurnKeepACallSiteEach) {
  // More open statements than the call sites a connection finds again without a search, their rows
  // fetched in turn: each statement's call site counts its own rows.
  resetCounts();
  constexpr int kStatements = 20;
  SQLHSTMT stmts[kStatements] = {};
  char values[kStatements][16] = {};
  SQLINTEGER indicators[kStatements] = {};
  for (int i = 0; i < kStatements; ++i) {
    ASSERT_EQ(SQLAllocStmt(dbc, &stmts[i]), SQL_SUCCESS);
    SQLBindCol(stmts[i], 1, SQL_C_CHAR, values[i], sizeof values[i], &indicators[i]);
    ASSERT_EQ(SQLExecDirect(stmts[i], sql("SELECT TST.COUNTER('m', X) FROM TST.T"), SQL_NTS), SQL_SUCCESS);
  }
  for (int row = 1; row <= 5; ++row)
    for (int i = 0; i < kStatements; ++i) {
      ASSERT_EQ(SQLFetch(stmts[i]), SQL_SUCCESS) << i;
      EXPECT_EQ(std::string(values[i]), std::to_string(row)) << i;
    }
  for (SQLHSTMT stmt : stmts) {
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
    SQLFreeStmt(stmt, SQL_DROP);
  }
  EXPECT_EQ(counts().first, kStatements);
  EXPECT_EQ(counts().final, kStatements);
}

TEST_F(RoutineTest, EachExecutionOfAPreparedStatementStartsAFreshScratchpad) {
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sql("SELECT TST.COUNTER('m', X) FROM TST.T"), SQL_NTS), SQL_SUCCESS);
  SQLINTEGER value = 0, indicator = 0;
  SQLBindCol(stmt, 1, SQL_C_LONG, &value, sizeof value, &indicator);
  for (int execution = 1; execution <= 2; ++execution) {
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
    int rows = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS)
      EXPECT_EQ(value, ++rows);
    EXPECT_EQ(rows, 5);
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(counts().first, execution);
    EXPECT_EQ(counts().final, execution);
  }
  SQLFreeStmt(stmt, SQL_DROP);
}

TEST_F(RoutineTest, FinalCallOnEarlyStopAndOnError) {
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT TST.COUNTER('m', X) FROM TST.T"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(counts().final, 0);
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_EQ(counts().final, 1);
  SQLFreeStmt(stmt, SQL_DROP);

  resetCounts();
  run("INSERT INTO TST.T VALUES (-1)");
  EXPECT_EQ(drain("SELECT TST.COUNTER('m', X) FROM TST.T"), SQL_ERROR);
  EXPECT_EQ(last.state, "38T01");
  EXPECT_NE(last.text.find("negative input -1"), std::string::npos) << last.text;
  EXPECT_EQ(counts().first, 1);
  EXPECT_EQ(counts().final, 1);
}

TEST_F(RoutineTest, RoutineFailuresBecomeStatementErrorsAndKeepTheCallersData) {
  struct Case {
    const char* statement;
    const char* sqlstate;
    const char* inMessage;
  } cases[] = {
      {"SELECT TST.BOOM(X) FROM TST.T", "38503", "the routine gave up"},
      {"SELECT TST.TOOLONG(X) FROM TST.T", "22001", "5 bytes"},
      {"SELECT TST.BRACKET('0123456789a') FROM TST.T", "22001", "12 bytes"},
      {"SELECT TST.NOLIB(X) FROM TST.T", "42724", "\"nosuchlibrary\" of routine entry \"orxtest_twice\""},
      {"SELECT TST.NOENTRY(X) FROM TST.T", "42724", "\"no_such_entry\" is not in the library \"orxtestroutines\""},
      {"SELECT TST.ELSEWHERE(X) FROM TST.T", "42724", "plain library file name"},
      {"INSERT INTO TST.T SELECT TST.BOOM(X) FROM TST.T", "38503", "the routine gave up"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exec(c.statement), SQL_ERROR) << c.statement;
    EXPECT_EQ(last.state, c.sqlstate) << c.statement << ": " << last.text;
    EXPECT_NE(last.text.find(c.inMessage), std::string::npos) << c.statement << ": " << last.text;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM TST.T"), 5);
}

TEST_F(RoutineTest, AWarningOfARoutineLeavesItsResult) {
  run("INSERT INTO TST.T VALUES (0)");
  EXPECT_EQ(drain("SELECT TST.COUNTER('m', X) FROM TST.T WHERE X = 0"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(last.state, "01T01");
  EXPECT_NE(last.text.find("zero input"), std::string::npos) << last.text;
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sql("SELECT TST.COUNTER('m', X) FROM TST.T WHERE X = 0"), SQL_NTS),
            SQL_SUCCESS_WITH_INFO);
  SQLINTEGER value = 0, indicator = 0;
  SQLBindCol(stmt, 1, SQL_C_LONG, &value, sizeof value, &indicator);
  EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(value, 1);  // the warning's row keeps its result
  SQLFreeStmt(stmt, SQL_DROP);
}

TEST_F(RoutineTest, AFunctionWritesThroughTheCallersConnection) {
  run("CREATE TABLE CALLLOG (TOTAL INTEGER)");
  // An autocommitted query: each of the routine's inserts commits, another connection sees them all.
  EXPECT_EQ(column("SELECT TST.LOG(X) FROM TST.T"), (Values{"0", "0", "0", "0", "0"}));
  SQLHDBC other = connect();
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), 5);
  // In a unit of work: the routine's inserts are the caller's, and go with its rollback.
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  run("INSERT INTO TST.T VALUES (6)");
  EXPECT_EQ(column("SELECT TST.LOG(X) FROM TST.T WHERE X = 6"), (Values{"0"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG"), 6);
  ASSERT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CALLLOG", other), 5);
}

TEST_F(RoutineTest, DatabaseInformationGivesTheUtf8CodePage) {
  EXPECT_EQ(column("SELECT TST.CODEPAGE() FROM TST.T WHERE X = 1"), (Values{"1208"}));
}

TEST_F(RoutineTest, RegistrationsShowInTheCatalog) {
  EXPECT_EQ(column("SELECT SCRATCHPAD || FINAL_CALL || NULL_CALL || FENCED FROM SYSCAT.FUNCTIONS WHERE "
                   "FUNCSCHEMA = 'TST' AND FUNCNAME = 'COUNTER'"),
            (Values{"64YYN"}));
  EXPECT_EQ(column("SELECT SPECIFICNAME FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA = 'TST' AND ROUTINENAME = 'COUNTER'"),
            (Values{"TST_COUNTER"}));
  EXPECT_EQ(column("SELECT AS_LOCATOR FROM SYSCAT.FUNCPARMS WHERE FUNCSCHEMA = 'TST' AND FUNCNAME = 'REVERSE' "
                   "ORDER BY ROWTYPE"),
            (Values{"Y", "Y"}));
  EXPECT_EQ(column("SELECT DBINFO || PARAMETER_STYLE FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA = 'TST'"),
            (Values{"YINDICATOR_ARRAY"}));
  EXPECT_EQ(column("SELECT PARM_MODE FROM SYSCAT.PROCPARMS WHERE PROCSCHEMA = 'TST' ORDER BY ORDINAL"),
            (Values{"IN", "IN", "OUT", "INOUT", "OUT"}));
  run("DROP SPECIFIC FUNCTION TST.TST_COUNTER");
  EXPECT_EQ(count("SELECT COUNT(*) FROM SYSORX.ROUTINECALLS WHERE SPECIFICNAME = 'TST_COUNTER'"), 0);
  EXPECT_EQ(exec("SELECT TST.COUNTER('m', X) FROM TST.T"), SQL_ERROR);
}

// A view whose column calls a function lists its columns in the catalog, with the function's declared
// result type, though the catalog is read on a connection that never calls routines; the view itself
// still computes (on the session's own connection), in autocommit mode and in an open unit of work.
TEST_F(RoutineTest, AViewThatCallsAFunctionListsItsColumnsInTheCatalog) {
  run("CREATE FUNCTION TST.TWICED(DOUBLE) RETURNS DECIMAL(9,2) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_twice'");
  run("CREATE FUNCTION TST.ASVARC(VARCHAR(40)) RETURNS VARCHAR(40) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_echo'");
  run("CREATE TABLE TST.U (F DOUBLE, N INTEGER)");
  run("INSERT INTO TST.U VALUES (0.6175, 600)");
  run("CREATE VIEW TST.FV AS SELECT TST.TWICED(F) AS A, TST.ASVARC('x' || N) AS B, N FROM TST.U");
  run("CREATE VIEW TST.FVV AS SELECT A + 1 AS C FROM TST.FV");
  for (const bool unit : {false, true}) {
    SCOPED_TRACE(unit ? "in a unit of work" : "in autocommit mode");
    if (unit) {
      ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    }
    EXPECT_EQ(column("SELECT COLNAME || ' ' || TYPENAME || ' ' || LENGTH || ' ' || SCALE FROM SYSCAT.COLUMNS "
                     "WHERE TABSCHEMA = 'TST' AND TABNAME = 'FV' ORDER BY COLNO"),
              (Values{"A DECIMAL 9 2", "B VARCHAR 40 0", "N INTEGER 4 0"}));
    EXPECT_EQ(column("SELECT COLNAME || ' ' || TYPENAME || ' ' || LENGTH || ' ' || SCALE FROM SYSCAT.COLUMNS "
                     "WHERE TABSCHEMA = 'TST' AND TABNAME = 'FVV'"),
              (Values{"C DECIMAL 14 2"}));
    EXPECT_EQ(column("SELECT COLCOUNT FROM SYSCAT.TABLES WHERE TABSCHEMA = 'TST' AND TABNAME = 'FV'"), (Values{"3"}));
    EXPECT_EQ(column("SELECT A || ' ' || B FROM TST.FV"), (Values{"1.23 x600"}));
    EXPECT_EQ(column("SELECT C FROM TST.FVV"), (Values{"2.23"}));
    if (unit) {
      EXPECT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
      ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
    }
  }
}

TEST_F(RoutineTest, CallsNestedThroughTheirFirstArgumentWorkAtAnyDepth) {
  // A row document built one column per call, as deep as a wide table needs; one column is null on
  // one row. The SQL parser alone could not take a hundred nested calls.
  for (int depth : {1, 2, 20, 50, 100}) {
    std::string document = "''";
    for (int i = 0; i < depth; ++i) {
      std::string value = i == depth / 2 ? "CASE WHEN X = 2 THEN NULL ELSE X END" : "X";
      document = "TST.TAG(" + document + ", 'c" + std::to_string(i) + "', " + value + ")";
    }
    Values expected;
    for (int x = 1; x <= 5; ++x) {
      std::string row;
      for (int i = 0; i < depth; ++i) {
        std::string tag = "c" + std::to_string(i);
        row += i == depth / 2 && x == 2 ? "<" + tag + "/>" : "<" + tag + ">" + std::to_string(x) + "</" + tag + ">";
      }
      expected.push_back(row);
    }
    std::string query = "SELECT " + document + " FROM TST.T ORDER BY X";
    EXPECT_EQ(column(query.c_str()), expected) << depth;
  }
  std::string twice = "X";
  for (int i = 0; i < 100; ++i)
    twice = "TST.TWICE(" + twice + ")";
  std::string query = "SELECT COUNT(*) FROM TST.T WHERE " + twice + " = X * 1.2676506002282294E30";
  EXPECT_EQ(count(query.c_str()), 5);
}

// A query or an expression and the values of its rows.
struct RowsCase {
  const char* text;
  Values values;
};

TEST_F(RoutineTest, NestedCallsGiveWhatEachCallGivesOnItsOwn) {
  const RowsCase cases[] = {
      {"TST.TWICE(TST.TWICE(X))", {"4", "8", "12", "16", "20"}},
      {"TST.TWICE(TST.TWICE(X) + 1)", {"6", "10", "14", "18", "22"}},
      {"TST.TWICE(1 + TST.TWICE(X))", {"6", "10", "14", "18", "22"}},
      {"TST.TWICE((TST.TWICE(X)))", {"4", "8", "12", "16", "20"}},
      {"TST.TWICE(TST.TWICE(TST.TWICE(X)) - TST.TWICE(X))", {"4", "8", "12", "16", "20"}},
      // Null input: no call of the routine, a null result, and on to the next call.
      {"TST.TWICE(TST.TWICE(CASE WHEN X = 2 THEN NULL ELSE X END))", {"4", "-", "12", "16", "20"}},
      {"TST.TAG(TST.TAG(CAST(NULL AS CLOB(1K)), 'a', TST.TWICE(X)), 'b', NULL)",
       {"<a>2</a><b/>", "<a>4</a><b/>", "<a>6</a><b/>", "<a>8</a><b/>", "<a>10</a><b/>"}},
      // A number result passed on to a text parameter, as its text.
      {"TST.COUNTER(TST.TWICE(X), X)", {"1", "2", "3", "4", "5"}},
      {"TST.BRACKET(TST.BRACKET(TST.BRACKET(TST.BRACKET('abc'))))", Values(5, "[[[[abc]]]]")},
      {"TST.BRACKET(TST.BRACKET(CASE WHEN X = 2 THEN NULL ELSE 'a' END))", {"[[a]]", "-", "[[a]]", "[[a]]", "[[a]]"}},
  };
  for (const RowsCase& c : cases) {
    std::string query = std::string("SELECT ") + c.text + " FROM TST.T ORDER BY X";
    EXPECT_EQ(column(query.c_str()), c.values) << c.text;
  }
  // The fifth bracket makes 13 bytes of a 12-byte result: the error of that call ends the statement.
  EXPECT_EQ(exec("SELECT TST.BRACKET(TST.BRACKET(TST.BRACKET(TST.BRACKET(TST.BRACKET('abc'))))) FROM TST.T"),
            SQL_ERROR);
  EXPECT_EQ(last.state, "22001") << last.text;
  EXPECT_NE(last.text.find("12 bytes"), std::string::npos) << last.text;
  // A result longer than the next routine's parameter is refused as any other too long value.
  const std::string name = "'abcdefghijklmnopqrs'";
  const std::string tooLong = "SELECT TST.BRACKET(TST.TAG(TST.TAG(TST.TAG('', " + name + ", X), " + name + ", X), " + name +
                              ", X)) FROM TST.T";
  EXPECT_EQ(exec(tooLong.c_str()), SQL_ERROR);
  EXPECT_EQ(last.state, "22001") << last.text;
  EXPECT_NE(last.text.find("longer than the 100 bytes"), std::string::npos) << last.text;
}

TEST_F(RoutineTest, EachOfNestedCallsKeepsItsScratchpadWarningsAndErrors) {
  // Two call sites: first, normal and final calls of their own, whatever one passes to the other.
  EXPECT_EQ(column("SELECT TST.COUNTER(TST.COUNTER('m', X), X) FROM TST.T"), (Values{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(counts().first, 2);
  EXPECT_EQ(counts().normal, 8);
  EXPECT_EQ(counts().final, 2);
  // The inner call's warning and error reach the statement.
  run("INSERT INTO TST.T VALUES (0)");
  EXPECT_EQ(drain("SELECT TST.COUNTER(TST.COUNTER('m', X), 1) FROM TST.T WHERE X = 0"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(last.state, "01T01");
  run("INSERT INTO TST.T VALUES (-1)");
  resetCounts();
  EXPECT_EQ(drain("SELECT TST.COUNTER(TST.COUNTER('m', X), 1) FROM TST.T WHERE X <> 0"), SQL_ERROR);
  EXPECT_EQ(last.state, "38T01");
  EXPECT_EQ(counts().first, 2);
  EXPECT_EQ(counts().final, 2);
}

TEST_F(RoutineTest, TextResultsKeepTheirValueWhileSqliteHoldsThem) {
  // Each row's result is a buffer of its own: values SQLite keeps across rows (sorting, aggregates,
  // the row fetched) never change when the routine writes the next one.
  const RowsCase cases[] = {
      {"SELECT TST.LABEL(X) FROM TST.T ORDER BY TST.LABEL(6 - X)", {"row5", "row4", "row3", "row2", "row1"}},
      {"SELECT MAX(TST.LABEL(X)) || MIN(TST.LABEL(X)) FROM TST.T", {"row5row1"}},
      {"SELECT TST.LABEL(X) || TST.LABEL(X + 10) FROM TST.T WHERE X < 3 ORDER BY X", {"row1row11", "row2row12"}},
      {"SELECT L FROM (SELECT TST.LABEL(X) AS L FROM TST.T) S WHERE L > 'row3'", {"row4", "row5"}},
      // Large objects by value alike, also the last result of a chain of calls.
      {"SELECT TST.TAG('', 'v', X) FROM TST.T ORDER BY TST.TAG('', 'w', 6 - X)",
       {"<v>5</v>", "<v>4</v>", "<v>3</v>", "<v>2</v>", "<v>1</v>"}},
      {"SELECT MAX(TST.TAG('', 'v', X)) || MIN(TST.TAG('', 'v', X)) FROM TST.T", {"<v>5</v><v>1</v>"}},
      {"SELECT TST.TAG(TST.TAG('', 'a', X), 'b', X) || TST.TAG('', 'c', X) FROM TST.T WHERE X < 3 ORDER BY X",
       {"<a>1</a><b>1</b><c>1</c>", "<a>2</a><b>2</b><c>2</c>"}},
      {"SELECT L || TST.BRACKET(L) FROM (SELECT TST.TAG('', 'v', X) AS L FROM TST.T) S WHERE L > '<v>3</v>' ORDER BY L",
       {"<v>4</v>[<v>4</v>]", "<v>5</v>[<v>5</v>]"}},
      {"SELECT MAX(TST.TAG(TST.TAG('', 'a', X), 'b', 1)) FROM TST.T", {"<a>5</a><b>1</b>"}},
  };
  for (const RowsCase& c : cases)
    EXPECT_EQ(column(c.text), c.values) << c.text;
}

TEST_F(RoutineTest, TwoThreadsCallRoutinesOnTwoConnections) {
  for (const Values& values : onTwoThreads("SELECT TST.COUNTER('m', X) + TST.TWICE(X) FROM TST.T", 50)) {
    ASSERT_EQ(values.size(), 250u);
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(values[i], std::to_string(3 * (i % 5 + 1))) << i;
  }
  EXPECT_EQ(counts().first, 100);
  EXPECT_EQ(counts().final, 100);
}

TEST_F(RoutineTest, ARoutineThatIsNotThreadsafeNeverRunsTwiceAtOnce) {
  for (const Values& values : onTwoThreads("SELECT TST.EXCLUSIVE(X) FROM TST.T", 40)) {
    ASSERT_EQ(values.size(), 200u);
    for (size_t i = 0; i < values.size(); ++i)
      ASSERT_EQ(values[i], std::to_string(i % 5 + 1)) << i;
  }
}


// A function lives in catalog rows only: a statement prepared with it is translated again when it is
// dropped or created again with another result type, here or by another connection, and computes as
// the same text prepared then does (0.6175 * 2 as a double, cut to the declared scale: Python's decimal).
TEST_F(RoutineTest, APreparedStatementFollowsAFunctionCreatedAgainWithAnotherResultType) {
  const auto create = [](const char* type) {
    return std::string("CREATE FUNCTION TST.TWICED(DOUBLE) RETURNS ") + type +
           " LANGUAGE C PARAMETER STYLE SQL EXTERNAL NAME 'orxtestroutines!orxtest_twice'";
  };
  run(create("DECIMAL(9,2)").c_str());
  run("CREATE TABLE TST.U (F DOUBLE)");
  run("INSERT INTO TST.U VALUES (0.6175)");
  SQLHDBC other = connect();
  const char* const text = "SELECT TST.TWICED(F) * 1 FROM TST.U";
  SQLHSTMT prepared = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &prepared), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(prepared, sql(text), SQL_NTS), SQL_SUCCESS);
  // The first value of the executed statement, or its SQLSTATE.
  const auto first = [](SQLHSTMT stmt, SQLRETURN rc) {
    char value[64] = "";
    SQLINTEGER length = 0;
    if (rc == SQL_SUCCESS && (rc = SQLFetch(stmt)) == SQL_SUCCESS)
      rc = SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
    const std::string got = rc == SQL_SUCCESS ? value : firstDiag(nullptr, nullptr, stmt).state;
    SQLFreeStmt(stmt, SQL_CLOSE);
    return got;
  };
  const std::string drop = "DROP FUNCTION TST.TWICED";
  struct Change {
    const char* what;
    std::vector<std::string> statements;
    SQLHDBC on;
    const char* expected;
  } const changes[] = {
      {"as prepared", {}, dbc, "1.23"},
      {"created again by another connection", {drop, create("DECIMAL(9,4)")}, other, "1.2350"},
      {"created again here", {drop, create("DECIMAL(12,3)")}, dbc, "1.235"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    for (const std::string& statement : change.statements)
      run(statement.c_str(), change.on);
    EXPECT_EQ(first(prepared, SQLExecute(prepared)), change.expected);
    SQLHSTMT fresh = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &fresh), SQL_SUCCESS);
    EXPECT_EQ(first(fresh, SQLExecDirect(fresh, sql(text), SQL_NTS)), change.expected);
    SQLFreeStmt(fresh, SQL_DROP);
  }
  // Dropped: the execution fails as the same text prepared then does.
  run(drop.c_str(), other);
  SQLHSTMT fresh = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &fresh), SQL_SUCCESS);
  const std::string refused = first(fresh, SQLExecDirect(fresh, sql(text), SQL_NTS));
  SQLFreeStmt(fresh, SQL_DROP);
  EXPECT_EQ(refused.size(), 5u) << refused;
  EXPECT_EQ(first(prepared, SQLExecute(prepared)), refused);
  SQLFreeStmt(prepared, SQL_DROP);
}

// A function's result is of the type its registration declares, and expressions around it compute by
// that type: a DECIMAL exactly (the routine's value cut to the declared scale), a date, time or
// timestamp by datetime arithmetic, a text beside a number read as a number. Each case runs in several
// places a value or a condition stands. Expected values from Python's decimal and datetime (the
// difference of timestamps field by field, as the dialect defines it).
TEST_F(RoutineTest, ExpressionsAroundAFunctionComputeByItsDeclaredResultType) {
  run("CREATE FUNCTION TST.TWICED(DOUBLE) RETURNS DECIMAL(9,2) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_twice'");
  for (const char* type : {"TIMESTAMP", "DATE", "VARCHAR(40)"}) {
    const std::string name = std::string(type).substr(0, 4);
    run(("CREATE FUNCTION TST.AS" + name + "(VARCHAR(40)) RETURNS " + type +
         " LANGUAGE C PARAMETER STYLE SQL EXTERNAL NAME 'orxtestroutines!orxtest_echo'")
            .c_str());
  }
  run("CREATE TABLE TST.U (D DECIMAL(16,3), F DOUBLE, TS TIMESTAMP, N INTEGER)");
  run("INSERT INTO TST.U VALUES (1.000, 0.6175, '2024-01-01-10.30.00', 600)");
  // The first value of the last statement's first row ("<null>", "<none>"), or the first SQLSTATE.
  const auto outcome = [&](const std::vector<std::string>& statements) {
    std::string result = "<none>";
    for (const std::string& text : statements) {
      SQLHSTMT stmt = nullptr;
      EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
      SQLRETURN rc = SQLExecDirect(stmt, sql(text.c_str()), SQL_NTS);
      result = "<none>";
      char value[256] = {0};
      SQLINTEGER indicator = 0;
      SQLSMALLINT columns = 0;
      if (rc == SQL_SUCCESS && SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns > 0 &&
          SQLBindCol(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator) == SQL_SUCCESS) {
        rc = SQLFetch(stmt);
        if (rc == SQL_SUCCESS) result = indicator == SQL_NULL_DATA ? "<null>" : value;
        if (rc == SQL_NO_DATA_FOUND) rc = SQL_SUCCESS;
      }
      const bool failed = rc != SQL_SUCCESS && rc != SQL_NO_DATA_FOUND;
      if (failed) result = firstDiag(nullptr, nullptr, stmt).state;
      SQLFreeStmt(stmt, SQL_DROP);
      if (failed) break;
    }
    return result;
  };
  struct Case {
    const char* expression;
    const char* type;      // of the result; null: a condition
    const char* expected;  // the value, the rows a condition holds for, or the SQLSTATE
  };
  const Case cases[] = {
      {"TST.TWICED(F) + D", "DECIMAL(17,3)", "2.230"},
      {"TST.TWICED(F) * D", "DECIMAL(25,5)", "1.23000"},
      {"TST.TWICED(1.1) + 0.1", "DECIMAL(10,2)", "2.30"},
      {"-TST.TWICED(F) / 3", "DECIMAL(31,24)", "-0.410000000000000000000000"},
      {"TST.ASTIME('2024-03-01 00:00:00') - TS", "DECIMAL(20,6)", "130133000.000000"},
      {"TS - TST.ASTIME('2023-01-01 00:00:00')", "DECIMAL(20,6)", "10000103000.000000"},
      {"TST.ASTIME('2024-02-29 23:00:00') + 1 HOUR", "TIMESTAMP", "2024-03-01-00.00.00.000000"},
      {"TST.ASDATE('2024-01-31') + 1 MONTH", "DATE", "2024-02-29"},
      {"TS + TST.TWICED(1.5) DAYS", "TIMESTAMP", "2024-01-04-10.30.00.000000"},
      {"TST.ASTIME('2024-01-01 10:30:00') + 1", "TIMESTAMP", "42816"},
      {"TST.TWICED(F) + D = 2.23", nullptr, "1"},
      {"TST.TWICED(F) = '1.23'", nullptr, "1"},
      {"TST.ASVARC('600.0') = N * 1", nullptr, "1"},
      {"TST.ASVARC('abc') = N * 1", nullptr, "22018"},
      {"TST.ASTIME('2024-01-01 10:30:00') = TS", nullptr, "1"},
      {"TST.ASTIME('2024-01-01 10:30:00') = '2024-01-01-10.30.00'", nullptr, "1"},
      {"TST.ASTIME('2024-01-01 10:30:00') > 5", nullptr, "42818"},
  };
  for (const Case& c : cases) {
    const std::string e = c.expression;
    const std::string copy = "CREATE TABLE TST.W (X " + std::string(c.type ? c.type : "INTEGER") + ")";
    std::vector<std::pair<const char*, std::vector<std::string>>> places;
    if (c.type) {
      places = {{"select list", {"SELECT " + e + " FROM TST.U"}},
                {"insert select", {copy, "INSERT INTO TST.W SELECT " + e + " FROM TST.U", "SELECT X FROM TST.W"}},
                {"update", {copy, "INSERT INTO TST.W VALUES (NULL)",
                            "UPDATE TST.W SET X = (SELECT " + e + " FROM TST.U)", "SELECT X FROM TST.W"}},
                {"view", {"CREATE VIEW TST.V AS SELECT " + e + " AS X FROM TST.U", "SELECT X FROM TST.V"}}};
    } else {
      places = {{"where", {"SELECT COUNT(*) FROM TST.U WHERE " + e}},
                {"case", {"SELECT COUNT(CASE WHEN " + e + " THEN 1 END) FROM TST.U"}},
                {"update", {copy, "INSERT INTO TST.W VALUES (0)",
                            "UPDATE TST.W SET X = 1 WHERE EXISTS (SELECT 1 FROM TST.U WHERE " + e + ")",
                            "SELECT COUNT(*) FROM TST.W WHERE X = 1"}},
                {"view", {"CREATE VIEW TST.V AS SELECT 1 AS X FROM TST.U WHERE " + e, "SELECT COUNT(*) FROM TST.V"}}};
    }
    for (const auto& [place, statements] : places) {
      EXPECT_EQ(outcome(statements), c.expected) << e << " in the " << place;
      exec("DROP TABLE TST.W");
      exec("DROP VIEW TST.V");
    }
  }
}

} // namespace
} // namespace orx_test
