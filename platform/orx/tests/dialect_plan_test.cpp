// How the dialect leads SQLite's plan of a join with a small table of large values (a model table, its
// values several hundred bytes long or more): the table is read as it stands, never through an
// automatic index that would carry its values as key columns; the rows are those of any other plan.
// Tables that are not small, hold no large values or have indexes of their own, and views, are planned
// by SQLite alone. A derived table of routine results beside a model table streams its rows to the join
// instead of being written to a temporary table.
#include "platform/orx/dialect.h"
#include "platform/orx/tests/dialect_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orx::testing {
namespace {

class DialectPlanTest : public DialectDatabase {
protected:
  void countedRoutineOverData();
};

// The plan of sql's main statement, one line per step.
std::string queryPlanOf(sqlite3* db, const SessionInfo& session, const std::string& sql) {
  Translation t = translate(db, session, sql.c_str(), -1);
  EXPECT_TRUE(t.ok) << t.message;
  if (!t.ok) return "";
  std::string plan;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + t.statements[t.mainIndex]).c_str(), -1, &stmt, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  while (sqlite3_step(stmt) == SQLITE_ROW) plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))) + "\n";
  sqlite3_finalize(stmt);
  return plan;
}

// A model of bytes bytes whose bytes tell its number.
std::string modelOf(int number, size_t bytes) { return "x:" + std::string(bytes, static_cast<char>('A' + number)); }

TEST_F(DialectPlanTest, ASmallTableOfLargeValuesIsJoinedWithoutAnAutomaticIndex) {
  run("CREATE TABLE S.DATA (ID INTEGER, K INTEGER)");
  for (int i = 1; i <= 30; ++i) run("INSERT INTO S.DATA VALUES (" + std::to_string(i) + ", " + std::to_string(i % 3) + ")");
  struct Case {
    const char* what;
    int models;         // rows of the model table
    size_t bytes;       // of each model
    const char* index;  // created on the model table; null: none
    bool automatic;     // SQLite may read the model table through an automatic index
  } const cases[] = {
      {"one large model", 1, 15000, nullptr, false},
      {"two large models", 2, 2000, nullptr, false},
      {"models under a kilobyte", 2, 600, nullptr, false},
      {"small models", 2, 100, nullptr, true},
      {"more rows than a small table", 5, 2000, nullptr, true},
      {"a table with an index", 2, 2000, "CREATE INDEX S.MODELID ON S.MODELS (ID)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run("CREATE TABLE S.MODELS (ID INTEGER, MODEL BLOB(1M))");
    for (int m = 0; m < c.models; ++m) run("INSERT INTO S.MODELS VALUES (" + std::to_string(m) + ", ?)", {modelOf(m, c.bytes)});
    if (c.index) run(c.index);
    const std::string constant = "SELECT D.ID, LENGTH(M.MODEL), SUBSTR(M.MODEL, 1, 1) FROM S.DATA D, S.MODELS M "
                                 "WHERE M.ID = 1 ORDER BY D.ID";
    const std::string joined = "SELECT D.ID, LENGTH(M.MODEL), SUBSTR(M.MODEL, 1, 1) FROM S.DATA D, S.MODELS M "
                               "WHERE M.ID = D.K ORDER BY D.ID";
    for (const std::string& query : {constant, joined}) {
      Rows expected;
      for (int i = 1; i <= 30; ++i) {
        int model = query == constant ? 1 : i % 3;
        if (model < c.models)
          expected.push_back({std::to_string(i), std::to_string(c.bytes), std::string(1, static_cast<char>('A' + model))});
      }
      EXPECT_EQ(run(query), expected) << query;
      // Neither table is copied into an automatic index: not the model table, nor the other one.
      std::string plan = queryPlanOf(db_, session_, query);
      if (!c.automatic) {
        EXPECT_EQ(plan.find("AUTOMATIC"), std::string::npos) << query << "\n" << plan;
      }
    }
    if (c.automatic) {
      EXPECT_NE(queryPlanOf(db_, session_, constant).find("SEARCH M USING AUTOMATIC"), std::string::npos)
          << "the case does not show the automatic index it means to keep";
    }
    run("DROP TABLE S.MODELS");
  }
}

// With a derived table or a third table beside it, the model table is planned by SQLite alone: leading
// the plan there could make SQLite materialize the derived table or index a large table instead.
TEST_F(DialectPlanTest, AModelTableBesideADerivedTableOrTwoTablesIsLeftToSqlite) {
  run("CREATE TABLE S.DATA (ID INTEGER, K INTEGER)");
  run("CREATE TABLE S.OTHER (ID INTEGER)");
  for (int i = 1; i <= 30; ++i) run("INSERT INTO S.DATA VALUES (" + std::to_string(i) + ", " + std::to_string(i % 3) + ")");
  run("INSERT INTO S.OTHER VALUES (1)");
  run("CREATE TABLE S.MODELS (ID INTEGER, MODEL BLOB(1M))");
  run("INSERT INTO S.MODELS VALUES (1, ?)", {modelOf(1, 15000)});
  const std::string derived = "SELECT D.ID, LENGTH(M.MODEL) FROM (SELECT ID FROM S.DATA FETCH FIRST 30 ROWS ONLY) D, "
                              "S.MODELS M WHERE M.ID = 1";
  const std::string three = "SELECT D.ID, LENGTH(M.MODEL) FROM S.DATA D, S.OTHER O, S.MODELS M WHERE M.ID = O.ID";
  for (const std::string& query : {derived, three}) {
    Translation t = translate(db_, session_, query.c_str(), -1);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.statements[t.mainIndex].find("INDEXED"), std::string::npos) << t.statements[t.mainIndex];
    EXPECT_EQ(run(query).size(), 30u);
  }
}

// An equality of a DECIMAL column with an integer column leaves the table read inside a LEFT JOIN to an
// index, whichever side holds the DECIMAL: an automatic one, or the table's own index of the column
// (the right table of a RIGHT JOIN too). Never a scan of that table for every row of the other.
TEST_F(DialectPlanTest, ADecimalEqualToAnIntegerColumnIsSearchedInsideAnOuterJoin) {
  run("CREATE TABLE S.DEC (K INTEGER, D DECIMAL(15,2))");
  run("CREATE TABLE S.INTS (K INTEGER, SM SMALLINT, I INTEGER, B BIGINT)");
  for (int i = 1; i <= 30; ++i) {
    run("INSERT INTO S.DEC VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ".50)");
    run("INSERT INTO S.INTS VALUES (" + std::to_string(i) + ", 1, 2, 3)");
  }
  struct Case {
    const char* query;
    const char* searched;  // the inner table's step
  } const cases[] = {
      {"SELECT COUNT(*) FROM S.DEC X LEFT JOIN S.INTS Y ON X.D = Y.SM", "SEARCH Y"},
      {"SELECT COUNT(*) FROM S.DEC X LEFT JOIN S.INTS Y ON Y.I = X.D", "SEARCH Y"},
      {"SELECT COUNT(*) FROM S.DEC X LEFT OUTER JOIN S.INTS Y ON X.D = Y.B", "SEARCH Y"},
      {"SELECT COUNT(*) FROM S.INTS Y LEFT JOIN S.DEC X ON X.D = Y.I", "SEARCH X"},
  };
  for (const Case& c : cases) {
    const std::string plan = queryPlanOf(db_, session_, c.query);
    EXPECT_NE(plan.find(c.searched), std::string::npos) << c.query << "\n" << plan;
  }
  run("CREATE INDEX S.INTSI ON S.INTS (I)");
  const std::string right = "SELECT COUNT(*) FROM S.DEC X RIGHT JOIN S.INTS Y ON X.D = Y.I";
  const std::string plan = queryPlanOf(db_, session_, right);
  EXPECT_NE(plan.find("SEARCH Y USING INDEX"), std::string::npos) << right << "\n" << plan;
}

// A stand-in for the routine host: each call counted, the routine's last argument its result.
int routineCallCount = 0;
void countedRoutine(sqlite3_context* context, int count, sqlite3_value** values) {
  ++routineCallCount;
  sqlite3_result_value(context, values[count - 1]);
}

// The counted routine as S.F(INTEGER) and S.DATA of 30 rows: ID 1 to 30, K = ID % 3.
void DialectPlanTest::countedRoutineOverData() {
  ASSERT_EQ(sqlite3_create_function_v2(db_, "ORX_ROUTINE", -1, SQLITE_UTF8, nullptr, countedRoutine, nullptr, nullptr,
                                       nullptr),
            SQLITE_OK);
  run("CREATE FUNCTION S.F(INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL NO SQL EXTERNAL NAME 'lib!f'");
  run("CREATE TABLE S.DATA (ID INTEGER, K INTEGER)");
  for (int i = 1; i <= 30; ++i) run("INSERT INTO S.DATA VALUES (" + std::to_string(i) + ", " + std::to_string(i % 3) + ")");
}

// Row documents built by routines in a derived table and a model applied beside a model table: the
// derived table, joined by a comma or an inner join, streams its rows to the join instead of being
// written to a temporary table first, and each routine runs once per row although the outer query names
// its column twice, whichever of the two is written first. An outer
// join, or a model table SQLite would index on its own, leaves the plan to SQLite; the rows are the same
// whatever the plan.
TEST_F(DialectPlanTest, ADerivedTableOfRoutineResultsIsStreamedBesideAModelTable) {
  ASSERT_NO_FATAL_FAILURE(countedRoutineOverData());
  struct Case {
    const char* what;
    int models;
    size_t bytes;
    const char* index;  // created on the model table; null: none
    bool streamed;      // the derived table must be a co-routine
  } const cases[] = {
      {"one large model", 1, 15000, nullptr, true},
      {"models with an index", 3, 2000, "CREATE INDEX S.MODELID ON S.MODELS (ID)", true},
      {"more rows than a small table", 5, 2000, nullptr, false},
  };
  const std::string derived = "(SELECT S.F(ID) AS C, K FROM S.DATA) X";
  const std::string select = "SELECT X.C + 100 * X.C, SUBSTR(M.MODEL, 1, 1), LENGTH(M.MODEL) FROM ";
  struct Query {
    std::string sql;
    bool byKey;     // each row takes model K (of those there are); else model 0
    bool leftJoin;  // a row without its model is kept, with nulls
    bool streams;   // streamed when the model table allows it
  } const queries[] = {
      {select + derived + ", S.MODELS M WHERE M.ID = 0 ORDER BY 1", false, false, true},
      {select + derived + ", S.MODELS M WHERE M.ID = X.K ORDER BY 1", true, false, true},
      {select + derived + " JOIN S.MODELS M ON M.ID = X.K ORDER BY 1", true, false, true},
      {select + derived + " INNER JOIN S.MODELS M ON M.ID = 0 ORDER BY 1", false, false, true},
      {select + derived + " LEFT JOIN S.MODELS M ON M.ID = X.K ORDER BY 1", true, true, false},
      {select + "S.MODELS M, " + derived + " WHERE M.ID = 0 ORDER BY 1", false, false, true},
      {select + "S.MODELS M JOIN " + derived + " ON M.ID = X.K ORDER BY 1", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run("CREATE TABLE S.MODELS (ID INTEGER, MODEL BLOB(1M))");
    for (int m = 0; m < c.models; ++m) run("INSERT INTO S.MODELS VALUES (" + std::to_string(m) + ", ?)", {modelOf(m, c.bytes)});
    if (c.index) run(c.index);
    for (const Query& query : queries) {
      Rows expected;
      for (int i = 1; i <= 30; ++i) {
        const int model = query.byKey ? i % 3 : 0;
        if (model < c.models)
          expected.push_back({std::to_string(101 * i), std::string(1, static_cast<char>('A' + model)), std::to_string(c.bytes)});
        else if (query.leftJoin)
          expected.push_back({std::to_string(101 * i), "<null>", "<null>"});
      }
      routineCallCount = 0;
      EXPECT_EQ(run(query.sql), expected) << query.sql;
      EXPECT_EQ(routineCallCount, 30) << query.sql;
      const std::string plan = queryPlanOf(db_, session_, query.sql);
      if (c.streamed && query.streams) {
        EXPECT_NE(plan.find("CO-ROUTINE"), std::string::npos) << query.sql << "\n" << plan;
        EXPECT_EQ(plan.find("MATERIALIZE"), std::string::npos) << query.sql << "\n" << plan;
        EXPECT_EQ(plan.find("AUTOMATIC"), std::string::npos) << query.sql << "\n" << plan;
      } else {
        const Translation t = translate(db_, session_, query.sql.c_str(), -1);
        EXPECT_EQ(t.statements[t.mainIndex].find("CROSS"), std::string::npos) << t.statements[t.mainIndex];
      }
    }
    // A bare * takes the columns in the order of the list: the model table written first stays first.
    const std::string star = "SELECT * FROM S.MODELS M, " + derived + " WHERE M.ID = 0 ORDER BY X.C";
    const Rows rows = run(star);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"0", modelOf(0, c.bytes).substr(2), "1", "1"}));
    const Translation t = translate(db_, session_, star.c_str(), -1);
    EXPECT_EQ(t.statements[t.mainIndex].find("CROSS"), std::string::npos) << t.statements[t.mainIndex];
    run("DROP TABLE S.MODELS");
  }
}

// A derived table of routine results stays apart from the query around it, so that each routine runs once
// per row; a body SQLite takes no limit after (one ending in VALUES) is kept as written.
TEST_F(DialectPlanTest, ADerivedTableEndingInValuesIsKeptAsWritten) {
  ASSERT_EQ(sqlite3_create_function_v2(db_, "ORX_ROUTINE", -1, SQLITE_UTF8, nullptr, countedRoutine, nullptr, nullptr,
                                       nullptr),
            SQLITE_OK);
  run("CREATE FUNCTION S.F(INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL NO SQL EXTERNAL NAME 'lib!f'");
  run("CREATE TABLE S.DATA (ID INTEGER)");
  for (int i = 1; i <= 30; ++i) run("INSERT INTO S.DATA VALUES (" + std::to_string(i) + ")");
  routineCallCount = 0;
  const Rows rows = run("SELECT X.C FROM (SELECT S.F(ID) AS C FROM S.DATA WHERE ID <= 2 UNION ALL VALUES (7)) X ORDER BY 1");
  EXPECT_EQ(rows, (Rows{{"1"}, {"2"}, {"7"}}));
  EXPECT_EQ(routineCallCount, 2);
}

// A derived table of routine results that a query reads alone, naming each of its columns once and
// without conditions, merges into that query: its routines run once per row all the same, and their
// results are handed on instead of copied out of a co-routine (as a row document built in steps of
// nested tables). Any other use keeps the table apart, and each routine still runs once per row of it.
TEST_F(DialectPlanTest, ADerivedTableOfRoutineResultsReadOnceMergesIntoTheQueryAroundIt) {
  ASSERT_NO_FATAL_FAILURE(countedRoutineOverData());
  const std::string derived = "(SELECT S.F(ID) AS C, K FROM S.DATA) X";
  struct Case {
    std::string query;
    bool merged;
    int calls;
    size_t rows;
    std::string first;  // the first row's first value (rows ordered by it)
  } const cases[] = {
      {"SELECT S.F(X.C), X.K FROM " + derived, true, 60, 30, "1"},
      {"SELECT S.F(Y.C) FROM (SELECT S.F(X.C) AS C FROM " + derived + ") Y", true, 90, 30, "1"},
      {"SELECT X.C + X.C FROM " + derived, false, 30, 30, "2"},
      {"SELECT S.F(X.C) FROM " + derived + " WHERE X.K = 1", false, 40, 10, "1"},
      {"SELECT CASE WHEN X.K = 1 THEN X.C ELSE 0 END FROM " + derived, false, 30, 30, "0"},
      {"SELECT X.K = 1 AND X.C > 3 FROM " + derived, false, 30, 30, "0"},
      {"SELECT (SELECT MAX(X.C) FROM S.DATA D WHERE D.ID = 1) FROM " + derived, false, 30, 1, "30"},
      {"SELECT X.C FROM " + derived + ", S.DATA D WHERE D.ID = 1", false, 30, 30, "1"},
      {"SELECT X.C FROM " + derived + " JOIN S.DATA D ON D.ID = X.K", false, 30, 20, "1"},
      {"SELECT * FROM " + derived, false, 30, 30, "1"},
      {"SELECT X.C FROM (SELECT DISTINCT S.F(ID) AS C FROM S.DATA) X", false, 30, 30, "1"},
      {"SELECT X.C FROM (SELECT S.F(ID) AS C FROM S.DATA ORDER BY ID) X", false, 30, 30, "1"},
      {"SELECT X.C FROM (SELECT S.F(ID) AS C FROM S.DATA FETCH FIRST 30 ROWS ONLY) X", false, 30, 30, "1"},
      {"SELECT X.C FROM " + derived + " FETCH FIRST 30 ROWS ONLY", false, 30, 30, "1"},
      {"SELECT X.C FROM (SELECT S.F(ID) AS C FROM S.DATA UNION ALL SELECT 0 FROM S.DATA WHERE ID = 0) X", false, 30,
       30, "1"},
  };
  // A view's query may be merged into each query that names it: its derived tables stay apart.
  run("CREATE VIEW S.READ AS SELECT X.C AS D FROM " + derived);
  routineCallCount = 0;
  EXPECT_EQ(run("SELECT V.D + V.D FROM S.READ V").size(), 30u);
  EXPECT_EQ(routineCallCount, 30);
  for (const Case& c : cases) {
    const Translation t = translate(db_, session_, c.query.c_str(), -1);
    ASSERT_TRUE(t.ok) << c.query << ": " << t.message;
    const std::string& text = t.statements[t.mainIndex];
    EXPECT_EQ(text.find("OFFSET 0") == std::string::npos, c.merged) << c.query << "\n" << text;
    routineCallCount = 0;
    Rows rows = run(c.query);
    EXPECT_EQ(routineCallCount, c.calls) << c.query;
    ASSERT_EQ(rows.size(), c.rows) << c.query;
    std::sort(rows.begin(), rows.end(), [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
      return std::stol(a[0]) < std::stol(b[0]);
    });
    EXPECT_EQ(rows[0][0], c.first) << c.query;
  }
}

// A view is planned whenever it is used: its text carries no plan of the tables as they are when it is
// made.
TEST_F(DialectPlanTest, AViewOfASmallTableOfLargeValuesKeepsItsPlanOpen) {
  run("CREATE TABLE S.DATA (ID INTEGER)");
  run("CREATE TABLE S.MODELS (ID INTEGER, MODEL BLOB(1M))");
  run("INSERT INTO S.MODELS VALUES (1, ?)", {modelOf(1, 5000)});
  run("CREATE VIEW S.SCORED AS SELECT D.ID, M.MODEL FROM S.DATA D, S.MODELS M WHERE M.ID = 1");
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT sql FROM sqlite_master WHERE type = 'view'", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  std::string text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  EXPECT_NE(text.find("MODELS"), std::string::npos) << text;
  EXPECT_EQ(text.find("INDEXED"), std::string::npos) << text;
}

// A routine's large-object argument written as a column of a model table is read by the call itself
// (ORX_STORED_LOB): only where the name is a table of the SELECT's own FROM list, once, with rowids and
// the shape of a model table, the column is one of its columns and the parameter a large object by
// value, in any query, grouped or not. Everything else is written as before.
TEST_F(DialectPlanTest, AModelColumnAsALargeObjectArgumentIsReadByTheCall) {
  run("CREATE FUNCTION S.APPLY(BLOB(1M), INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL EXTERNAL NAME 'lib!f'");
  run("CREATE FUNCTION S.TEXTOF(VARCHAR(100), INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'lib!f'");
  run("CREATE FUNCTION S.LOCATED(BLOB(1M) AS LOCATOR, INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'lib!f'");
  run("CREATE DISTINCT TYPE S.MODELTYPE AS BLOB(1M)");
  run("CREATE FUNCTION S.TYPED(INTEGER, S.MODELTYPE) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'lib!f'");
  run("CREATE TABLE S.DATA (ID INTEGER, MODEL BLOB(1M))");
  for (int i = 1; i <= 10; ++i) run("INSERT INTO S.DATA VALUES (" + std::to_string(i) + ", X'00')");
  run("CREATE TABLE S.MODELS (ID INTEGER, MODEL BLOB(1M))");
  run("INSERT INTO S.MODELS VALUES (1, ?)", {modelOf(1, 5000)});
  // Nine models without a key: a model table however many rows it has.
  run("CREATE TABLE S.NINEMODELS (ID INTEGER, MODEL BLOB(1M))");
  for (int i = 1; i <= 9; ++i) run("INSERT INTO S.NINEMODELS VALUES (" + std::to_string(i) + ", ?)", {modelOf(i, 5000)});
  run("CREATE TABLE S.SHORTMODELS (ID INTEGER, MODEL BLOB(1M))");
  run("INSERT INTO S.SHORTMODELS VALUES (1, ?)", {modelOf(1, 900)});
  run("CREATE TABLE S.BYROWID (ROWID INTEGER, MODEL BLOB(1M))");
  run("INSERT INTO S.BYROWID VALUES (1, ?)", {modelOf(1, 5000)});
  run("CREATE TABLE S.NOROWID (ROWID INTEGER, _ROWID_ INTEGER, OID INTEGER, MODEL BLOB(1M))");
  run("INSERT INTO S.NOROWID VALUES (1, 2, 3, ?)", {modelOf(1, 5000)});
  exec("CREATE TABLE \"S.WITHOUT\" (ID INTEGER PRIMARY KEY, MODEL BLOB) WITHOUT ROWID");
  exec("INSERT INTO \"S.WITHOUT\" VALUES (1, zeroblob(5000))");
  run("CREATE VIEW S.MODELVIEW AS SELECT * FROM S.MODELS");
  run("CREATE TABLE S.INDEXED (ID INTEGER, MODEL BLOB(1M))");
  run("CREATE INDEX S.INDEXEDID ON S.INDEXED (ID)");
  const std::string data = " FROM S.DATA D, S.MODELS M";
  struct Case {
    std::string query;
    int readByTheCall;  // arguments read by the call
  } const cases[] = {
      {"SELECT S.APPLY(M.MODEL, D.ID)" + data, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID) + S.APPLY(M.MODEL, 2), S.TYPED(1, M.MODEL)" + data, 3},
      {"SELECT S.APPLY(I.MODEL, D.ID) FROM S.DATA D, S.INDEXED I", 1},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D LEFT JOIN S.MODELS AS M ON M.ID = D.ID", 1},
      {"SELECT S.APPLY(MODELS.MODEL, 1) FROM S.MODELS", 1},
      {"SELECT D.ID FROM S.DATA D WHERE D.ID IN (SELECT S.APPLY(M.MODEL, 1) FROM S.MODELS M)", 1},
      {"SELECT S.APPLY(B.MODEL, 1) FROM S.BYROWID B", 1},
      {"SELECT S.APPLY(N.MODEL, D.ID) AS P, COUNT(*) FROM S.DATA D, S.NINEMODELS N WHERE N.ID = 5 GROUP BY 1", 1},
      {"SELECT DISTINCT S.APPLY(N.MODEL, D.ID) FROM S.DATA D, S.NINEMODELS N ORDER BY 1", 1},
      {"SELECT S.APPLY(M.MODEL, 1), COUNT(*)" + data + " GROUP BY M.ID, 1", 1},
      {"SELECT S.APPLY(M.MODEL, D.ID) AS P, COUNT(*)" + data + " GROUP BY 1 HAVING COUNT(*) > 0", 1},
      // Not a column of a model table named once in the SELECT's own FROM list.
      {"SELECT S.APPLY(D.MODEL, D.ID)" + data, 0},
      {"SELECT S.APPLY(M.NOSUCH, D.ID)" + data, 0},
      {"SELECT S.APPLY(X.MODEL, D.ID)" + data, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.MODELS M, S.DATA M", 0},
      // A derived table of a model table's rows, with the column as it stands: read by the call.
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT MODEL FROM S.MODELS) M", 1},
      // So is a view of them, a derived table of such a derived table, and one of the view.
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.MODELVIEW M", 1},
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT MODEL FROM (SELECT ID, MODEL FROM S.MODELS) Q WHERE Q.ID > 0) M", 1},
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT MODEL FROM S.MODELVIEW) M", 1},
      {"SELECT S.APPLY(M.M, D.ID), COUNT(*) FROM S.DATA D, (SELECT X.ID, X.MODEL AS M FROM S.MODELS X WHERE X.ID = 1) M "
       "GROUP BY 1", 1},
      // Not rows of the table with the column as it stands, shown by a *, or written before the call.
      {"SELECT S.APPLY(M.MODEL, 1), M.* FROM (SELECT MODEL FROM S.MODELS) M", 0},
      {"SELECT *, S.APPLY(M.MODEL, 1) FROM (SELECT MODEL FROM S.MODELS) M", 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT DISTINCT MODEL FROM S.MODELS) M", 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT MODEL FROM S.MODELS GROUP BY MODEL) M", 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT MODEL || X'00' AS MODEL FROM S.MODELS) M", 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT MODEL FROM S.MODELS UNION ALL SELECT MODEL FROM S.MODELS) M", 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT MODEL FROM S.MODELS, S.DATA) M", 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM (SELECT MODEL FROM (SELECT DISTINCT MODEL FROM S.MODELS) Q) M", 0},
      {"SELECT COUNT(*) FROM (SELECT MODEL FROM S.MODELS) M GROUP BY S.APPLY(M.MODEL, 1)", 0},
      {"SELECT (SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D) FROM S.MODELS M", 0},
      {"SELECT S.APPLY(W.MODEL, 1) FROM S.WITHOUT W", 0},
      {"SELECT S.APPLY(N.MODEL, 1) FROM S.NOROWID N", 0},
      // A model shorter than a kilobyte lies in its table's page: SQLite hands it on as it stands.
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.SHORTMODELS M", 0},
      // Not the whole argument, or not a large object by value.
      {"SELECT S.APPLY(MODEL, D.ID) FROM S.DATA D, S.MODELS", 0},
      {"SELECT S.APPLY((M.MODEL), D.ID)" + data, 0},
      {"SELECT S.APPLY(M.MODEL || X'00', D.ID)" + data, 0},
      {"SELECT S.TEXTOF(M.MODEL, D.ID)" + data, 0},
      {"SELECT S.LOCATED(M.MODEL, D.ID)" + data, 0},
  };
  for (const Case& c : cases) {
    Translation t = translate(db_, session_, c.query.c_str(), -1);
    ASSERT_TRUE(t.ok) << c.query << ": " << t.message;
    const std::string& text = t.statements[t.mainIndex];
    int calls = 0;
    for (size_t at = text.find("ORX_STORED_LOB"); at != std::string::npos; at = text.find("ORX_STORED_LOB", at + 1))
      ++calls;
    EXPECT_EQ(calls, c.readByTheCall) << c.query << "\n" << text;
  }
  // The query of an INSERT reads the model as a query does, unless the INSERT writes the model table.
  const Case inserts[] = {
      {"INSERT INTO S.DATA SELECT S.APPLY(M.MODEL, 1), M.MODEL" + data, 1},
      {"INSERT INTO S.MODELS SELECT S.APPLY(M.MODEL, 1), M.MODEL" + data, 0},
  };
  for (const Case& c : inserts) {
    Translation insert = translate(db_, session_, c.query.c_str(), -1);
    ASSERT_TRUE(insert.ok) << insert.message;
    EXPECT_EQ(insert.statements[insert.mainIndex].find("ORX_STORED_LOB") != std::string::npos, c.readByTheCall == 1)
        << c.query;
  }
}

// The model column of a model table passed on unchanged to a routine's large-object argument (as an
// argument of COALESCE or VALUE, either of NULLIF, a result of a CASE, a CAST to a binary type), tested
// for null alone in a condition (as a value of its length), or measured by LENGTH (of such an
// expression too) is read by row id too (ORX_STORED_VALUE), and so is one shown by a view of the table's
// rows as they stand (of a view, renamed, with conditions), which the statement then reads as the query
// it stands for, handing on the row ids, and one a view's column passes on through such an expression.
// Anything that computes with the value, and a view that groups, removes duplicates, joins, computes or
// combines, is written as before; a view defined on such a view stays a view.
TEST_F(DialectPlanTest, AModelPassedOnUnchangedOrThroughAViewIsReadByRowId) {
  ASSERT_EQ(sqlite3_create_function_v2(db_, "ORX_ROUTINE", -1, SQLITE_UTF8, nullptr, countedRoutine, nullptr, nullptr,
                                       nullptr),
            SQLITE_OK);  // the statements are only prepared
  run("CREATE FUNCTION S.APPLY(BLOB(1M), INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL EXTERNAL NAME 'lib!f'");
  run("CREATE FUNCTION S.TEXTOF(VARCHAR(100), INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'lib!f'");
  run("CREATE DISTINCT TYPE S.MT AS BLOB(1M)");
  run("CREATE TABLE S.DATA (ID INTEGER, MODEL BLOB(1M))");
  run("INSERT INTO S.DATA VALUES (1, X'00')");
  run("CREATE TABLE S.MODELS (ID INTEGER, MODEL BLOB(1M))");
  run("INSERT INTO S.MODELS VALUES (1, ?)", {modelOf(1, 5000)});
  run("CREATE TABLE S.KINDS (ID INTEGER, NAME CHAR(4), AMOUNT DECIMAL(5, 2), DAY DATE, MODEL BLOB(1M))");
  run("INSERT INTO S.KINDS VALUES (10, 'm', 1.1, '2021-01-01', ?)", {modelOf(1, 5000)});
  run("CREATE VIEW S.V1 AS SELECT ID, MODEL FROM S.MODELS");
  run("CREATE VIEW S.V2 AS SELECT * FROM S.V1 WHERE ID > 0");
  run("CREATE VIEW S.V3 (K, M) AS SELECT X.ID, X.MODEL FROM S.V2 X");
  run("CREATE VIEW S.VD AS SELECT DISTINCT ID, MODEL FROM S.MODELS");
  run("CREATE VIEW S.VG AS SELECT ID, MAX(MODEL) AS MODEL FROM S.MODELS GROUP BY ID");
  run("CREATE VIEW S.VE AS SELECT ID, MODEL || X'00' AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VJ AS SELECT M.ID, M.MODEL FROM S.MODELS M, S.DATA D");
  run("CREATE VIEW S.VU AS SELECT ID, MODEL FROM S.MODELS UNION ALL SELECT ID, MODEL FROM S.MODELS");
  run("CREATE VIEW S.VDV AS SELECT ID, MODEL FROM S.VD");
  run("CREATE VIEW S.VC AS SELECT ID, COALESCE(MODEL, X'00') AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VK AS SELECT ID, CASE WHEN ID > 0 THEN V.MODEL END AS MODEL FROM S.V1 V");
  run("CREATE VIEW S.VVC AS SELECT * FROM S.VC WHERE ID > 0");
  run("CREATE VIEW S.VS AS SELECT ID, SUBSTR(MODEL, 1) AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VN AS SELECT ID, CASE WHEN MODEL IS NULL THEN X'00' ELSE MODEL END AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VCAST AS SELECT ID, CAST(MODEL AS S.MT) AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VKEY AS SELECT ID || '' AS K, MODEL FROM S.MODELS");
  run("CREATE VIEW S.VSUM AS SELECT ID + 1 AS K, MODEL FROM S.MODELS");
  run("CREATE VIEW S.VIF AS SELECT ID, IFNULL(MODEL, NULL) AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VUP AS SELECT UPPER(ID) AS U, ID, MODEL FROM S.MODELS");
  run("CREATE VIEW S.VLEN AS SELECT LENGTH(ID) + 1 AS L, MODEL FROM S.MODELS");
  run("CREATE VIEW S.VMAX AS SELECT MAX(ID) AS K, MODEL FROM S.MODELS GROUP BY MODEL");
  // Functions a view's text names quoted, or by the database's own names, or of several arguments.
  run("CREATE VIEW S.VTRIM AS SELECT ID, MODEL, TRIM(ID) AS T, REPLACE(ID, '1', '2') AS P, SUBSTRING(ID, 1, 1) AS S "
      "FROM S.MODELS");
  run("CREATE VIEW S.VNUM AS SELECT ID, MODEL, ROUND(ID, 0) AS R, CEILING(ID) AS C, FLOOR(ID) AS F, SIGN(ID) AS G, "
      "SQRT(ID) AS Q, POWER(ID, 2) AS W, LN(ID) AS L, EXP(ID) AS E, DEGREES(ID) AS D, PI() AS P FROM S.MODELS");
  run("CREATE VIEW S.VMAX2 AS SELECT ID, MODEL, MAX(ID, 2) AS A, MIN(ID, 2) AS B FROM S.MODELS");
  // Views whose model column passes on a column of a view that passes the model on itself.
  run("CREATE VIEW S.VCC AS SELECT ID, COALESCE(MODEL, NULL) AS MODEL FROM S.VC");
  run("CREATE VIEW S.VNIF AS SELECT ID, CASE WHEN MODEL IS NULL THEN NULL ELSE NULLIF(MODEL, X'00') END AS MODEL "
      "FROM S.VIF");
  run("CREATE VIEW S.VSIF AS SELECT ID, SUBSTR(MODEL, 1) AS MODEL FROM S.VIF");
  run("CREATE VIEW S.VNOW AS SELECT ID, MODEL, CURRENT TIMESTAMP AS T FROM S.MODELS");
  run("CREATE VIEW S.VAPPLY AS SELECT S.APPLY(MODEL, 1) AS A, ID, MODEL FROM S.MODELS");
  run("CREATE VIEW S.VDT AS SELECT ID, MODEL FROM (SELECT ID, MODEL FROM S.MODELS) Q");
  run("CREATE VIEW S.VDTC AS SELECT K, MODEL FROM (SELECT ID AS K, COALESCE(MODEL, NULL) AS MODEL FROM S.V1 "
      "WHERE ID > 0) Q WHERE K < 9");
  run("CREATE VIEW S.VDTG AS SELECT ID, MODEL FROM (SELECT ID, MODEL FROM S.MODELS GROUP BY ID, MODEL) Q");
  // Conditions in parentheses, under NOT, with an IN list; a subquery or the model in parentheses of
  // its own after such a word.
  run("CREATE VIEW S.VQP AS SELECT ID, CASE WHEN NOT (MODEL IS NULL) AND (ID IN (1, 2)) THEN MODEL END AS MODEL "
      "FROM S.MODELS");
  run("CREATE VIEW S.VQS AS SELECT ID, CASE WHEN ID IN (SELECT ID FROM S.DATA) THEN MODEL END AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VQX AS SELECT ID, CASE WHEN NOT (EXISTS (SELECT 1 FROM S.DATA)) THEN MODEL END AS MODEL "
      "FROM S.MODELS");
  run("CREATE VIEW S.VQM AS SELECT ID, CASE WHEN ID > 0 THEN (MODEL) END AS MODEL FROM S.MODELS");
  // CASTs and deterministic functions in its conditions; a model passed through a function, an aggregate
  // or a routine there.
  run("CREATE VIEW S.VQC AS SELECT ID, CASE WHEN CAST(ID AS CHAR(1)) = '1' OR (CAST(ID AS INTEGER) IN (1, 2)) "
      "OR CAST(ID AS DECIMAL(5, 2)) = 1.00 OR ID = CAST(1 AS INTEGER) THEN MODEL END AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VQF AS SELECT ID, CASE WHEN (UPPER(CHAR(ID)) = '1') AND ABS(ID) = 1 AND LENGTH(TRIM(CHAR(ID))) "
      "= 1 THEN MODEL END AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VQD AS SELECT ID, DATE('2020-01-31') + ID MONTHS AS NX, CASE WHEN DATE('2020-01-31') + ID DAYS > "
      "DATE('2020-02-01') THEN MODEL END AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VQL AS SELECT ID, CASE WHEN LENGTH(MODEL) > 0 THEN MODEL END AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VQU AS SELECT ID, COALESCE(SUBSTR(MODEL, 1), MODEL) AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VQR AS SELECT ID, CASE WHEN S.APPLY(X'00', ID) IS NULL THEN MODEL END AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VQG AS SELECT ID, CASE WHEN MAX(ID) > 0 THEN MODEL END AS MODEL FROM S.MODELS GROUP BY ID, MODEL");
  // Views whose simple CASE compares the model, or an IFNULL view's column that passes it on.
  run("CREATE VIEW S.VSC AS SELECT ID, CASE MODEL WHEN X'00' THEN NULL ELSE MODEL END AS MODEL FROM S.MODELS");
  run("CREATE VIEW S.VSCIF AS SELECT ID, COALESCE(CASE MODEL WHEN X'00' THEN X'01' END, MODEL) AS MODEL FROM S.VIF");
  run("CREATE VIEW S.VSCN AS SELECT ID, CASE MODEL WHEN X'00' THEN X'01' END AS MODEL FROM S.MODELS");
  const std::string data = " FROM S.DATA D, S.MODELS M";
  struct Case {
    std::string query;
    int arguments;  // read by row id as a routine's argument (ORX_STORED_LOB)
    int values;     // read by row id as a value (ORX_STORED_VALUE)
  } const cases[] = {
      // Views of the model table's rows.
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.V1 M", 1, 0},
      {"SELECT S.APPLY(M.M, D.ID) FROM S.DATA D, S.V3 M WHERE M.K = 1", 1, 0},
      {"SELECT COUNT(*) FROM S.DATA D JOIN S.V2 M ON M.ID = D.ID GROUP BY S.APPLY(M.MODEL, 1)", 1, 0},
      {"SELECT S.APPLY(COALESCE(M.MODEL, X'00'), D.ID) FROM S.DATA D, S.V2 M", 0, 1},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VD M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VG M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VE M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VJ M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VU M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VDV M", 0, 0},
      {"SELECT *, S.APPLY(M.MODEL, 1) FROM S.V1 M", 0, 0},
      {"SELECT M.*, S.APPLY(M.MODEL, 1) FROM S.V1 M", 0, 0},
      {"SELECT S.APPLY((M.MODEL), 1) FROM S.V1 M", 0, 0},
      // Expressions that pass the model on unchanged.
      {"SELECT S.APPLY(COALESCE(M.MODEL, X'00'), D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(VALUE(D.MODEL, M.MODEL), D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(NULLIF(M.MODEL, X'00'), D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(CASE WHEN D.ID > 1 THEN M.MODEL ELSE COALESCE(NULL, M.MODEL) END, D.ID)" + data, 0, 2},
      {"SELECT S.APPLY(CASE D.ID WHEN 1 THEN X'01' ELSE CASE WHEN D.ID = 2 THEN M.MODEL END END, D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(NULLIF(X'00', M.MODEL), D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(NULLIF(M.MODEL, N.MODEL), D.ID) FROM S.DATA D, S.MODELS M, S.MODELS N", 0, 2},
      // The operand of a simple CASE is compared only, and compares the same; the operand of a CASE
      // whose value is computed with is read as SQL does.
      {"SELECT S.APPLY(CASE M.MODEL WHEN X'00' THEN X'01' END, D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(CASE M.MODEL WHEN X'00' THEN NULL ELSE M.MODEL END, D.ID), COUNT(*)" + data + " GROUP BY 1", 0,
       2},
      {"SELECT LENGTH(CASE M.MODEL WHEN X'00' THEN NULL ELSE COALESCE(M.MODEL, X'01') END)" + data, 0, 2},
      {"SELECT S.APPLY(CASE M.MODEL WHEN X'00' THEN X'01' END || X'00', D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(CASE (M.MODEL) WHEN X'00' THEN X'01' END, D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(CASE M.MODEL || X'00' WHEN X'00' THEN X'01' END, D.ID)" + data, 0, 0},
      // Whatever the operand of the CASE whose result it is.
      {"SELECT S.APPLY(CASE ? WHEN 1 THEN M.MODEL END, D.ID), COUNT(*)" + data + " GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(CASE (SELECT MAX(ID) FROM S.DATA) WHEN 1 THEN M.MODEL ELSE M.MODEL END, D.ID)" + data, 0, 2},
      // A model only tested for null in a condition of its own: a value of the same length tests the same.
      {"SELECT S.APPLY(CASE WHEN M.MODEL IS NULL THEN X'01' END, D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(CASE WHEN M.MODEL IS NULL THEN NULL ELSE M.MODEL END, D.ID), COUNT(*)" + data + " GROUP BY 1",
       0, 2},
      {"SELECT S.APPLY(CASE WHEN D.ID > 0 AND NOT M.MODEL IS NOT NULL THEN X'01' ELSE M.MODEL END, D.ID)" + data, 0, 2},
      // Any other condition on it, or a null test of more than the model, reads the column.
      {"SELECT S.APPLY(CASE WHEN M.MODEL = X'00' THEN NULL ELSE M.MODEL END, D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(CASE WHEN X'00' BETWEEN X'00' AND M.MODEL IS NULL THEN X'01' END, D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(CASE WHEN M.MODEL IS NULL = 0 THEN X'01' END, D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(CASE WHEN M.MODEL IS NULL || X'00' THEN X'01' END, D.ID)" + data, 0, 0},
      // A CAST to a type stored as a binary value keeps the model as it is.
      {"SELECT S.APPLY(CAST(M.MODEL AS S.MT), D.ID), COUNT(*)" + data + " GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(COALESCE(CAST(M.MODEL AS BLOB(1M)), X'00'), D.ID)" + data, 0, 1},
      {"SELECT S.APPLY(CAST(M.MODEL || X'00' AS BLOB(1M)), D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(CAST(M.MODEL AS VARCHAR(100) FOR BIT DATA), D.ID)" + data, 0, 1},
      {"SELECT S.TEXTOF(CAST(M.MODEL AS CLOB(1M)), D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(COALESCE((M.MODEL), X'00'), D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(COALESCE(M.MODEL || X'00', X'00'), D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(HEX(M.MODEL), D.ID)" + data, 0, 0},
      {"SELECT S.TEXTOF(COALESCE(M.MODEL, X'00'), D.ID)" + data, 0, 0},
      {"SELECT COALESCE(M.MODEL, X'00') FROM S.MODELS M", 0, 0},
      // LENGTH of the model, wherever it stands.
      {"SELECT LENGTH(M.MODEL) FROM S.MODELS M", 0, 1},
      {"SELECT LENGTH(M.MODEL), COUNT(*) FROM S.DATA D, S.V2 M GROUP BY D.ID, 1", 0, 1},
      {"SELECT LENGTH(M.ID) FROM S.MODELS M", 0, 0},
      {"SELECT LENGTH(D.MODEL) FROM S.DATA D", 0, 0},
      {"SELECT LENGTH(M.MODEL || X'00') FROM S.MODELS M", 0, 0},
      {"SELECT LENGTH(COALESCE(M.MODEL, X'00')), COUNT(*) FROM S.DATA D, S.MODELS M GROUP BY 1", 0, 1},
      // A view whose column passes the model on: its expression written where the statement names it.
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VC M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VK M WHERE M.ID = 1", 0, 1},
      {"SELECT LENGTH(M.MODEL) FROM S.VK M", 0, 1},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VVC M", 0, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, (SELECT ID, MODEL FROM S.VK) M", 0, 1},
      {"SELECT S.APPLY(M.X, 1), COUNT(*) FROM (SELECT X FROM (SELECT MODEL AS X FROM S.VVC) Q) M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VS M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, 1) FROM S.VN M", 0, 2},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VCAST M GROUP BY 1", 0, 1},
      // A view's simple CASE on the model compares the model read by row id; one that passes no model on
      // stays a view.
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VSC M GROUP BY 1", 0, 2},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VSCIF M GROUP BY 1", 0, 2},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VSCN M GROUP BY 1", 0, 0},
      // A view of the model beside a column it computes.
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VKEY M WHERE M.K = '1' GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VSUM M WHERE M.K = 2 GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), M.U FROM S.DATA D, S.VUP M WHERE M.U = '1'", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VLEN M WHERE M.L = 2 GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VMAX M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VTRIM M WHERE M.T = '1' GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VNUM M WHERE M.R = 1 GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VMAX2 M WHERE M.A = 2 GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VNOW M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VCC M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VNIF M GROUP BY 1", 0, 2},
      {"SELECT S.APPLY(COALESCE(M.MODEL, X'01'), D.ID), COUNT(*) FROM S.DATA D, (SELECT ID, MODEL FROM S.VCC) M "
       "GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VSIF M", 0, 0},
      // A derived table's passing expression over a derived table of the model table's rows.
      {"SELECT S.APPLY(M.Y, D.ID), COUNT(*) FROM S.DATA D, (SELECT ID, NULLIF(MODEL, NULL) AS Y FROM (SELECT ID, "
       "MODEL FROM S.MODELS) Q) M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.Y, D.ID), COUNT(*) FROM S.DATA D, (SELECT ID, CASE WHEN ID IS NULL THEN NULL ELSE "
       "COALESCE(X, NULL) END AS Y FROM (SELECT ID, MODEL AS X FROM (SELECT * FROM S.MODELS) P) Q) M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.Y, D.ID) FROM S.DATA D, (SELECT COALESCE(X, NULL) AS Y FROM (SELECT ID, MODEL AS X FROM "
       "S.V1) Q) M", 0, 1},
      {"SELECT S.APPLY(M.Y, D.ID) FROM S.DATA D, (SELECT K, CASE WHEN X IS NULL OR K IS NULL THEN X'09' ELSE "
       "COALESCE(X, NULL) END AS Y FROM (SELECT ID AS K, MODEL AS X FROM S.V2) Q) M WHERE M.K = D.ID", 0, 2},
      {"SELECT S.APPLY(M.Y, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID > 0 THEN X END AS Y FROM (SELECT ID, MODEL AS X "
       "FROM S.MODELS) Q) M", 0, 1},
      {"SELECT S.APPLY(M.Y, D.ID) FROM S.DATA D, (SELECT COALESCE(X, CAST(CHAR(ID) AS BLOB)) AS Y FROM (SELECT ID, "
       "MODEL AS X FROM S.MODELS) Q) M", 0, 0},
      {"SELECT S.APPLY(M.Y, D.ID) FROM S.DATA D, (SELECT COALESCE(X, NULL) AS Y FROM (SELECT ID, SUBSTR(MODEL, 1) AS X "
       "FROM S.MODELS) Q) M", 0, 0},
      {"SELECT S.APPLY(M.Y, D.ID) FROM S.DATA D, (SELECT COALESCE(X, NULL) AS Y FROM (SELECT DISTINCT ID, MODEL AS X "
       "FROM S.MODELS) Q) M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, (SELECT ID, MODEL, TRIM(ID) AS T, ROUND(ID, 0) AS R, "
       "CEILING(ID) AS C, MAX(ID, 2) AS A FROM S.MODELS) M GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VAPPLY M", 0, 0},
      // A view's column written with IFNULL.
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VIF M GROUP BY 1", 0, 1},
      // A view whose FROM is a derived table.
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VDT M WHERE M.ID = 1 GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VDTC M WHERE M.K = 1 GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VDTG M", 0, 0},
      // A CASE on conditions in parentheses, under NOT or with an IN list passes the model on; a subquery
      // there, or the model in parentheses of its own, keeps the view as it is.
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VQP M GROUP BY 1", 0, 2},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VQS M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VQX M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VQM M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VQC M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VQF M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, S.VQD M WHERE M.NX > DATE('2020-01-31') GROUP BY 1", 0,
       1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN MODEL IS NULL THEN NULL ELSE MODEL END AS X "
       "FROM S.VQF) M", 0, 2},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VQL M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VQU M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VQR M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, S.VQG M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN NOT (MODEL IS NULL) THEN MODEL END AS X FROM "
       "S.MODELS) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN (ID > 0) THEN MODEL END AS X FROM S.MODELS) M",
       0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID IN (SELECT ID FROM S.DATA) THEN MODEL END AS X "
       "FROM S.MODELS) M", 0, 0},
      // A derived table's passing expression over a view's column, or over another derived table's.
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN MODEL IS NULL THEN NULL ELSE MODEL END AS X "
       "FROM S.VK) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT COALESCE(MODEL, NULL) AS X FROM S.VS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT COALESCE(MODEL, NULL) AS X FROM S.VQS) M", 0, 0},
      {"SELECT S.APPLY(M.Y, D.ID) FROM S.DATA D, (SELECT NULLIF(X, NULL) AS Y FROM (SELECT COALESCE(MODEL, NULL) AS X "
       "FROM S.MODELS) Q) M", 0, 1},
      // A CAST around another passing expression.
      {"SELECT S.APPLY(CAST(COALESCE(M.MODEL, N.MODEL) AS S.MT), D.ID), COUNT(*) FROM S.DATA D, S.MODELS M, "
       "S.MODELS N GROUP BY 1", 0, 2},
      {"SELECT LENGTH(CAST(COALESCE(M.MODEL, X'00') AS S.MT)), COUNT(*)" + data + " GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(CAST(CASE WHEN D.ID > 0 THEN CAST(M.MODEL AS BLOB(1M)) END AS S.MT), D.ID)" + data, 0, 1},
      {"SELECT S.TEXTOF(CAST(COALESCE(M.MODEL, X'00') AS VARCHAR(100)), D.ID)" + data, 0, 0},
      {"SELECT S.APPLY(CAST(SUBSTR(M.MODEL, 1) AS S.MT), D.ID)" + data, 0, 0},
      // A derived table whose column is an expression, or that selects *.
      {"SELECT S.APPLY(M.X, D.ID), COUNT(*) FROM S.DATA D, (SELECT ID, COALESCE(MODEL, NULL) AS X FROM S.MODELS) M "
       "GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, (SELECT * FROM S.MODELS) M GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT SUBSTR(MODEL, 1) AS X FROM S.MODELS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID > 0 THEN MODEL END AS X FROM S.MODELS) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT COALESCE(MODEL, ?) AS X FROM S.MODELS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT X FROM (SELECT COALESCE(MODEL, CAST(CHAR(ID) AS BLOB)) AS X "
       "FROM S.MODELS) Q) M", 0, 0},
      // * of a view: shows the row ids too, to a query that names its columns.
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, (SELECT * FROM S.V1) M", 1, 0},
      {"SELECT M.*, S.APPLY(M.MODEL, D.ID) FROM S.DATA D, (SELECT * FROM S.V1) M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, (SELECT *, ID AS K FROM S.V1) M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, (SELECT * FROM (SELECT ID, MODEL FROM S.MODELS) Q) M", 0, 0},
      // A derived table computing its other columns beside the model, by functions too; not by an
      // aggregate or a routine.
      {"SELECT S.APPLY(M.MODEL, D.ID), COUNT(*) FROM S.DATA D, (SELECT ID + 1 AS K, UPPER(ID) AS U, MODEL FROM "
       "S.MODELS) M WHERE M.K = 2 GROUP BY 1", 1, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, (SELECT COUNT(*) AS N, MODEL FROM S.MODELS GROUP BY MODEL) M", 0, 0},
      {"SELECT S.APPLY(M.MODEL, D.ID) FROM S.DATA D, (SELECT S.APPLY(MODEL, 1) AS A, MODEL FROM S.MODELS) M", 0, 0},
      // A derived table's CASE on conditions that compare, compute or name a marker: the derived table
      // computes each condition itself and hands on its outcome, the model is read by row id.
      {"SELECT S.APPLY(M.X, D.ID), COUNT(*) FROM S.DATA D, (SELECT ID, CASE WHEN NAME = 'm' THEN MODEL END AS X FROM "
       "S.KINDS) M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID), COUNT(*) FROM S.DATA D, (SELECT CASE WHEN ID = '10' THEN MODEL END AS X FROM "
       "S.KINDS) M GROUP BY 1 ORDER BY 1", 0, 1},
      {"SELECT DISTINCT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN UPPER(NAME) = 'M' THEN MODEL END AS X "
       "FROM S.KINDS) M", 0, 1},
      {"SELECT S.APPLY(M.X, ?), COUNT(*) FROM S.DATA D, (SELECT CASE WHEN ID > ? THEN MODEL END AS X FROM S.KINDS) M "
       "WHERE D.ID <> ? GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID IN (1, 10) THEN MODEL ELSE NULL END AS X FROM "
       "S.KINDS) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID BETWEEN 1 AND 10 AND NAME LIKE 'm%' THEN MODEL "
       "END AS X FROM S.KINDS) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN AMOUNT = 1.10 THEN MODEL WHEN DAY > '2020-01-01' "
       "THEN COALESCE(MODEL, X'00') END AS X FROM S.KINDS) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN CASE WHEN ID + 1 = 11 THEN 1 END = 1 THEN MODEL "
       "END AS X FROM S.KINDS) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN NAME = '/*ORX..W23<*/' OR NAME = "
       "'/*>ORX..W23*/' THEN MODEL END AS X FROM S.KINDS) M", 0, 1},
      // In a derived table, over a derived table or a view of the rows, over a view's passing column.
      {"SELECT S.APPLY(M.X, D.ID), COUNT(*) FROM S.DATA D, (SELECT X FROM (SELECT CASE WHEN NAME = 'm' THEN MODEL "
       "END AS X FROM S.KINDS) Q) M GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.Y, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID = 1 THEN COALESCE(X, NULL) END AS Y FROM "
       "(SELECT ID, CASE WHEN ID > 0 THEN MODEL END AS X FROM S.MODELS) Q) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID), COUNT(*) FROM S.DATA D, (SELECT CASE WHEN ID = 1 THEN MODEL END AS X FROM S.V2) M "
       "GROUP BY 1", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID = 1 THEN MODEL END AS X FROM S.VC) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID = 1 THEN MODEL END AS X FROM S.VK) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN UPPER(T) = '1' THEN MODEL END AS X FROM S.VTRIM) M",
       0, 1},
      // A simple CASE on an operand of the row alone: its comparisons are such conditions.
      {"SELECT S.APPLY(M.X, D.ID), COUNT(*) FROM S.DATA D, (SELECT ID, CASE ID WHEN 10 THEN MODEL END AS X FROM "
       "S.KINDS) M GROUP BY 1 ORDER BY 1", 0, 1},
      {"SELECT DISTINCT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE UPPER(NAME) WHEN 'M' THEN MODEL WHEN 'N' || "
       "'' THEN COALESCE(MODEL, X'00') ELSE NULL END AS X FROM S.KINDS) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE ID + 1 WHEN CASE NAME WHEN 'm' THEN 11 END THEN MODEL "
       "END AS X FROM S.KINDS) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT X FROM (SELECT CASE DAY WHEN '2021-01-01' THEN MODEL END "
       "AS X FROM S.KINDS) Q) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE ID WHEN 1 THEN MODEL END AS X FROM S.V2) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE ID WHEN ? THEN MODEL END AS X FROM S.KINDS) M", 0, 1},
      // A marker as the operand of a single WHEN is written once: the derived table computes its
      // comparison.
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE ? WHEN 10 THEN MODEL END AS X FROM S.KINDS) M", 0, 1},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE ? + ID WHEN 11 THEN COALESCE(MODEL, X'00') ELSE NULL END "
       "AS X FROM S.KINDS) M", 0, 1},
      // The model as the operand, compared with constants: each comparison reads it by row id, as the
      // value itself; over a view's or a derived table's column that passes it on, that column's
      // expression.
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE MODEL WHEN X'00' THEN NULL ELSE MODEL END AS X FROM "
       "S.KINDS) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID), COUNT(*) FROM S.DATA D, (SELECT CASE KINDS.MODEL WHEN X'00' THEN NULL WHEN X'61' "
       "THEN X'01' ELSE MODEL END AS X FROM S.KINDS) M GROUP BY 1", 0, 3},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE MODEL WHEN X'00' THEN NULL ELSE MODEL END AS X FROM "
       "S.VC) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE X WHEN X'00' THEN NULL ELSE X END AS X FROM (SELECT "
       "COALESCE(MODEL, NULL) AS X FROM S.MODELS) Q) M", 0, 2},
      // A simple CASE whose operand is a marker compared more than once, a subquery, the model compared
      // with a column or a passing expression of it, or whose value passes no model on stays as it is;
      // so does a searched CASE that compares the model.
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE ? WHEN 10 THEN MODEL WHEN 1 THEN NULL END AS X FROM "
       "S.KINDS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE (SELECT MAX(ID) FROM S.DATA) WHEN 1 THEN MODEL END AS "
       "X FROM S.KINDS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE MODEL WHEN CAST(NAME AS BLOB) THEN MODEL END AS X FROM "
       "S.KINDS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE COALESCE(MODEL, X'00') WHEN X'00' THEN MODEL END AS X "
       "FROM S.KINDS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE MODEL WHEN X'00' THEN X'01' END AS X FROM S.KINDS) M", 0,
       0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN MODEL = X'00' THEN NULL ELSE MODEL END AS X FROM "
       "S.KINDS) M", 0, 0},
      // A condition that names the model keeps the rule of a null test alone, the derived table
      // computing the rest of it; markers outside conditions stay as before.
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN LENGTH(MODEL) > 0 THEN MODEL END AS X FROM "
       "S.KINDS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID = 1 AND LENGTH(MODEL) > 0 THEN MODEL END AS X "
       "FROM S.KINDS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN MODEL IS NULL OR ID = 1 THEN NULL ELSE MODEL END AS "
       "X FROM S.KINDS) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID), COUNT(*) FROM S.DATA D, (SELECT ID, CASE WHEN NAME = 'm' AND MODEL IS NOT NULL THEN "
       "MODEL END AS X FROM S.KINDS) M GROUP BY 1", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN (ID = 10 OR NOT (MODEL IS NULL)) AND NOT AMOUNT "
       "BETWEEN 1 AND 2 THEN MODEL END AS X FROM S.KINDS) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID = 1 AND MODEL IS NOT NULL THEN MODEL END AS X "
       "FROM S.V2) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID = 1 OR MODEL IS NULL THEN COALESCE(MODEL, X'00') "
       "END AS X FROM (SELECT ID, MODEL FROM S.MODELS) Q) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID = 1 THEN MODEL WHEN MODEL IS NULL THEN X'00' "
       "END AS X FROM S.KINDS) M", 0, 2},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT CASE WHEN ID = ? THEN COALESCE(MODEL, ?) END AS X FROM "
       "S.KINDS) M", 0, 0},
      {"SELECT S.APPLY(M.X, D.ID) FROM S.DATA D, (SELECT ID + ? AS K, CASE WHEN ID = 1 THEN MODEL END AS X FROM "
       "S.KINDS) M", 0, 0},
  };
  const auto count = [](const std::string& text, const char* what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    Translation t = translate(db_, session_, c.query.c_str(), -1);
    ASSERT_TRUE(t.ok) << c.query << ": " << t.message;
    const std::string& text = t.statements[t.mainIndex];
    EXPECT_EQ(count(text, "ORX_STORED_LOB"), c.arguments) << c.query << "\n" << text;
    EXPECT_EQ(count(text, "ORX_STORED_VALUE"), c.values) << c.query << "\n" << text;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, text.c_str(), -1, &stmt, nullptr), SQLITE_OK) << text << ": " << sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
  }
  // The markers of a condition a derived table computes keep their values, and those around them theirs.
  run("INSERT INTO S.KINDS VALUES (2, 'n', 2.00, '2020-01-01', ?), (20, 'm', 1.00, '2020-01-01', ?)",
      {modelOf(2, 3000), modelOf(3, 4000)});
  const std::string marked = "SELECT K.ID, LENGTH({X}), K.ID + ? AS N FROM S.KINDS K, (SELECT ID, CASE WHEN ID > ? AND "
                             "NAME <> ? THEN MODEL END AS X FROM S.KINDS) M WHERE M.ID = K.ID AND K.ID < ? ORDER BY 1";
  const std::vector<std::string> markers = {"1", "5", "n", "15"};
  const Rows markedRows = {{"2", "<null>", "3"}, {"10", "5000", "11"}};
  for (const char* x : {"M.X", "(M.X)"}) {
    std::string query = marked;
    query.replace(query.find("{X}"), 3, x);
    const Translation t = translate(db_, session_, query.c_str(), -1);
    ASSERT_TRUE(t.ok) << t.message;
    EXPECT_EQ(count(t.statements[t.mainIndex], "ORX_STORED_VALUE"), std::string(x) == "M.X" ? 1 : 0) << query;
    EXPECT_EQ(run(query, markers), markedRows) << query;
  }
  // A view defined on a view keeps reading the view, whatever it stands for when the view is read.
  Translation view = translate(db_, session_, "CREATE VIEW S.VV AS SELECT S.APPLY(M.MODEL, 1) AS A FROM S.V1 M", -1);
  ASSERT_TRUE(view.ok) << view.message;
  for (const std::string& statement : view.statements) EXPECT_EQ(statement.find("ORX..ROWID"), std::string::npos);
  // A view's column without a name is named by its expression as written, read by row id or not.
  run("CREATE VIEW S.LM AS SELECT M.ID, LENGTH(M.MODEL), S.APPLY(COALESCE(M.MODEL, X'00'), 1) FROM S.MODELS M");
  run("CREATE VIEW S.LD AS SELECT M.ID, LENGTH(M.MODEL), S.APPLY(COALESCE(M.MODEL, X'00'), 1) FROM S.DATA M");
  const auto names = [this](const char* view) {
    std::string all;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info(?1)", -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, view, -1, SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) all += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + "|";
    sqlite3_finalize(stmt);
    return all;
  };
  EXPECT_EQ(names("S.LM"), names("S.LD"));
  EXPECT_EQ(names("S.LM").find("ORX_STORED"), std::string::npos) << names("S.LM");
  // LENGTH read by row id gives what SQLite's LENGTH gives: bytes of a binary value, characters of a
  // text, the digits of a number.
  run("INSERT INTO S.MODELS VALUES (2, NULL), (3, X''), (4, 'h\xC3\xA9llo'), (5, 42)");
  const Rows lengths = {{"1", "5000"}, {"2", "<null>"}, {"3", "0"}, {"4", "5"}, {"5", "2"}};
  EXPECT_EQ(run("SELECT M.ID, LENGTH(M.MODEL) FROM S.MODELS M ORDER BY 1"), lengths);
  EXPECT_EQ(run("SELECT M.ID, LENGTH(M.MODEL) FROM S.V2 M ORDER BY 1"), lengths);
}

}  // namespace
}  // namespace orx::testing
