// Views that call routines: the catalog lists each routine a view calls in SYSCAT.VIEWDEP, and a
// routine that a view calls can be neither dropped nor stripped of its implementation while the view
// exists (SQLSTATE 42893, naming the view); dropping the view frees it.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/orx/tests/routine_fixture.h"

namespace orx_test {
namespace {

using Values = std::vector<std::string>;

class ViewDependencyTest : public RoutineTest {
protected:
  //! The name of each routine the view calls, sorted, as the dependency view lists it.
  Values calledBy(const std::string& view) {
    return column(("SELECT d.VIEWSCHEMA || '.' || d.VIEWNAME || ' ' || d.BTYPE || ' ' || d.BSCHEMA || '.' || "
                   "f.FUNCNAME FROM SYSCAT.VIEWDEP d JOIN SYSCAT.FUNCTIONS f ON f.FUNCSCHEMA = d.BSCHEMA AND "
                   "f.SPECIFICNAME = d.BNAME WHERE d.VIEWNAME = '" + view + "' ORDER BY f.FUNCNAME")
                      .c_str());
  }
  //! Runs a statement that must be refused because a view depends on a routine.
  void expectRefused(const std::string& statement, const std::string& view) {
    EXPECT_EQ(exec(statement.c_str()), SQL_ERROR) << statement;
    EXPECT_EQ(last.state, "42893") << statement << ": " << last.text;
    EXPECT_NE(last.text.find("\"" + view + "\""), std::string::npos) << statement << ": " << last.text;
  }
};

TEST_F(ViewDependencyTest, AFunctionAViewCallsStaysUntilTheViewIsDropped) {
  // Calls in the select list and in a subquery, one routine twice, and a literal that reads like a
  // call site, which is no call.
  run("CREATE VIEW TST.V AS SELECT TST.TWICE(X) AS A, TST.COUNTER('c', X) AS B, TST.TWICE(X + 1) AS C, "
      "'ORX_ROUTINE (''TST'', ''TST_COUNTER'')' AS D FROM TST.T WHERE X IN (SELECT TST.TWICE(X) FROM TST.T)");
  run("CREATE VIEW TST.PLAIN AS SELECT X FROM TST.T");
  EXPECT_EQ(calledBy("V"), (Values{"TST.V F TST.COUNTER", "TST.V F TST.TWICE"}));
  EXPECT_EQ(calledBy("PLAIN"), Values{});

  for (const char* drop : {"DROP FUNCTION TST.TWICE", "DROP FUNCTION TST.TWICE(DOUBLE)",
                           "DROP SPECIFIC FUNCTION TST.TST_COUNTER"})
    expectRefused(drop, "TST.V");
  EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'TST' AND FUNCNAME IN "
                  "('TWICE', 'COUNTER')"),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TST.V"), 2);

  run("DROP VIEW TST.V");
  EXPECT_EQ(calledBy("V"), Values{});
  run("DROP FUNCTION TST.TWICE");
  run("DROP SPECIFIC FUNCTION TST.TST_COUNTER");
}

TEST_F(ViewDependencyTest, EveryRoutineOfNestedCallsIsHeld) {
  // Calls nested through their first argument run as one chain; each routine in it, and one called
  // inside an argument of a step, is held by the view.
  run("CREATE VIEW TST.NESTED AS SELECT TST.BRACKET(TST.TAG(TST.TAG(CAST(NULL AS CLOB(1K)), 'a', TST.TWICE(X)), "
      "'b, (c)', 2)) AS L FROM TST.T");
  EXPECT_EQ(calledBy("NESTED"), (Values{"TST.NESTED F TST.BRACKET", "TST.NESTED F TST.TAG", "TST.NESTED F TST.TWICE"}));
  expectRefused("DROP FUNCTION TST.BRACKET", "TST.NESTED");
  expectRefused("DROP FUNCTION TST.TAG", "TST.NESTED");
  run("DROP VIEW TST.NESTED");
  EXPECT_EQ(calledBy("NESTED"), Values{});
}

TEST_F(ViewDependencyTest, AMethodAViewCallsKeepsItsImplementation) {
  run("CREATE TABLE TST.F (ID INTEGER, D TST.FIELDS)");
  run("CREATE VIEW TST.W AS SELECT ID, D..ADDFIELD('b')..FIELDCOUNT() AS N FROM TST.F");
  EXPECT_EQ(calledBy("W"), (Values{"TST.W F TST.ADDFIELD", "TST.W F TST.FIELDCOUNT"}));
  const std::string specific =
      column("SELECT SPECIFICNAME FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'TST' AND FUNCNAME = 'FIELDCOUNT'").at(0);
  expectRefused("DROP SPECIFIC METHOD TST." + specific, "TST.W");
  expectRefused("ALTER TYPE TST.FIELDS DROP METHOD FIELDCOUNT", "TST.W");
  EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.FUNCTIONS WHERE FUNCNAME = 'FIELDCOUNT' AND IMPLEMENTED = 'Y'"), 1);

  run("DROP VIEW TST.W");
  run(("DROP SPECIFIC METHOD TST." + specific).c_str());
  run("ALTER TYPE TST.FIELDS DROP METHOD FIELDCOUNT");
}

TEST_F(ViewDependencyTest, OnlyViewsThatExistHoldTheirRoutines) {
  // A view created in a unit of work that is rolled back leaves no dependency behind.
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  run("CREATE VIEW TST.GONE AS SELECT TST.TWICE(X) AS A FROM TST.T");
  EXPECT_EQ(calledBy("GONE"), Values{"TST.GONE F TST.TWICE"});
  ASSERT_EQ(SQLTransact(env, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
  EXPECT_EQ(calledBy("GONE"), Values{});

  // A view dropped with plain SQLite frees its routine as well.
  run("CREATE VIEW TST.V AS SELECT TST.TWICE(X) AS A FROM TST.T");
  EXPECT_EQ(calledBy("V"), Values{"TST.V F TST.TWICE"});
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/TESTDB.db").c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, "DROP VIEW \"TST.V\"", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  sqlite3_close(raw);
  EXPECT_EQ(calledBy("V"), Values{});
  run("DROP FUNCTION TST.TWICE");
}

} // namespace
} // namespace orx_test
