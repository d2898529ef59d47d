// Routines over user types: methods of a structured type (one document attribute) invoked as
// expr..method(args), its constructor and attribute observer, and a distinct type with its cast functions.
#include "platform/orx/tests/routine_fixture.h"

namespace orx_test {
namespace {

using Values = std::vector<std::string>;

TEST_F(RoutineTest, MethodsOfAStructuredType) {
  run("CREATE TABLE TST.F (ID INTEGER, D TST.FIELDS)");
  run("INSERT INTO TST.F VALUES (1, '<Fields><Field name=\"a\"/></Fields>'), (2, NULL)");
  // Row 2 holds a null D, and the "-" expected for it stands for a null result: a method invoked
  // on a null subject yields null, not a count of 0.
  EXPECT_EQ(column("SELECT D..FIELDCOUNT() FROM TST.F ORDER BY ID"), (Values{"1", "-"}));
  // ADDFIELD returns a value of the type, so a further method can be chained to it: one stored
  // field plus 'b' makes 2. The single dot qualifies the column, the double dot invokes the
  // method.
  EXPECT_EQ(column("SELECT F.D..ADDFIELD('b')..FIELDCOUNT() FROM TST.F F WHERE ID = 1"), (Values{"2"}));
  // The observer reads the document of the value ADDFIELD returned. Just one "b" appears although
  // the query before also added one, since the stored row is not changed by a SELECT.
  EXPECT_EQ(column("SELECT D..ADDFIELD('b')..DOC FROM TST.F WHERE ID = 1"),
            (Values{"<Fields><Field name=\"a\"/><Field name=\"b\"/></Fields>"}));
  // The constructor starts from a value without fields, so two additions count 2.
  EXPECT_EQ(column("SELECT TST.FIELDS()..ADDFIELD('x')..ADDFIELD('y')..FIELDCOUNT() FROM TST.F WHERE ID = 1"),
            (Values{"2"}));
  EXPECT_EQ(column("SELECT (D)..FIELDCOUNT() + 1 FROM TST.F WHERE ID = 1"), (Values{"2"}));
  EXPECT_EQ(column("SELECT COUNT(*) FROM SYSCAT.FUNCTIONS WHERE METHOD = 'Y' AND SUBJECT_TYPENAME = 'FIELDS' "
                   "AND IMPLEMENTED = 'Y'"),
            (Values{"2"}));
  EXPECT_EQ(exec("SELECT D..NOSUCHMETHOD() FROM TST.F"), SQL_ERROR);
  EXPECT_EQ(last.state, "42884");
  // Without its body a declared method cannot run.
  run("ALTER TYPE TST.FIELDS ADD METHOD EMPTY() RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL");
  // EMPTY is declared, so it is found and the state is 42724, unlike the 42884 of a name the type
  // does not have.
  EXPECT_EQ(exec("SELECT D..EMPTY() FROM TST.F WHERE ID = 1"), SQL_ERROR);
  EXPECT_EQ(last.state, "42724");
}

TEST_F(RoutineTest, AMethodNameOfTwoTypesIsTheSubjectTypes) {
  run("CREATE TYPE TST.OTHER AS (DOC CLOB(1K)) METHOD FIELDCOUNT() RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL");
  // FIELDCOUNT of TST.OTHER is bound to a routine that measures the document instead of counting
  // fields, so each result shows which type's method ran.
  run("CREATE METHOD FIELDCOUNT FOR TST.OTHER EXTERNAL NAME 'orxtestroutines!orxtest_doc_length'");
  run("CREATE TABLE TST.O (ODOC TST.OTHER, FDOC TST.FIELDS)");
  const char* doc = "'<Fields><Field/><Field/><Field/></Fields>'";
  run((std::string("INSERT INTO TST.O VALUES (") + doc + ", " + doc + ")").c_str());
  // The text is 8 + 3 * 8 + 9 = 41 characters long. Just the first column of the row is compared
  // here; the second makes both methods run in one statement, and its value is checked by the next
  // query.
  EXPECT_EQ(column("SELECT ODOC..FIELDCOUNT(), FDOC..FIELDCOUNT() FROM TST.O"), (Values{"41"}));
  EXPECT_EQ(column("SELECT FDOC..FIELDCOUNT() FROM TST.O"), (Values{"3"}));
  // A newly constructed value has length 0, so the sum is 10.
  EXPECT_EQ(column("SELECT TST.OTHER()..FIELDCOUNT() + 10 FROM TST.O"), (Values{"10"}));
  EXPECT_EQ(column("SELECT TST.FIELDS()..ADDFIELD('a')..FIELDCOUNT() FROM TST.O"), (Values{"1"}));
}

TEST_F(RoutineTest, DistinctTypeWithItsCastFunctions) {
  run("CREATE TABLE TST.MODELS (ID INTEGER, M TST.MODEL)");
  run("INSERT INTO TST.MODELS VALUES (1, TST.MODEL(x'020304'))");
  // The expected number is the byte length plus the first byte shifted left by 16 bits: x'020304'
  // gives 3 + 2 * 65536 = 131075. A wrong length and wrong content would both show.
  EXPECT_EQ(column("SELECT TST.MODELSIZE(M) FROM TST.MODELS"), (Values{std::to_string(3 + (2 << 16))}));
  EXPECT_EQ(column("SELECT TST.MODELSIZE(TST.MODEL(x'01')) FROM TST.MODELS"), (Values{std::to_string(1 + (1 << 16))}));
  EXPECT_EQ(column("SELECT HEX(BLOB(M)) FROM TST.MODELS"), (Values{"020304"}));
  EXPECT_EQ(column("SELECT TST.MODELSIZE(CAST(x'0506' AS TST.MODEL)) FROM TST.MODELS"),
            (Values{std::to_string(2 + (5 << 16))}));
  // A function whose routine returns the source type of the distinct type it is declared to return.
  run("CREATE DISTINCT TYPE TST.DOC AS CLOB(1K)");
  // CAST FROM names what the routine itself returns, a CLOB(12), which then becomes a TST.DOC. The
  // query below casts it back with CLOB() to read it.
  run("CREATE FUNCTION TST.TODOC(CLOB(100)) RETURNS TST.DOC CAST FROM CLOB(12) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_bracket'");
  EXPECT_EQ(column("SELECT CLOB(TST.TODOC('doc')) FROM TST.MODELS"), (Values{"[doc]"}));
  // Re-running an install script: the errors it may ignore.
  EXPECT_EQ(exec("CREATE DISTINCT TYPE TST.DOC AS CLOB(1K)"), SQL_ERROR);
  EXPECT_EQ(last.state, "42710");
  // The name and the argument types already exist, which is enough for 42723; the different
  // external name does not make it another function.
  EXPECT_EQ(exec("CREATE FUNCTION TST.TODOC(CLOB(100)) RETURNS TST.DOC LANGUAGE C EXTERNAL NAME 'a!b'"), SQL_ERROR);
  EXPECT_EQ(last.state, "42723");
  EXPECT_EQ(exec("DROP FUNCTION TST.TODOC(INTEGER)"), SQL_ERROR);
  EXPECT_EQ(last.state, "42883");
  EXPECT_EQ(exec("DROP FUNCTION TST.NOSUCH"), SQL_ERROR);
  EXPECT_EQ(last.state, "42704");
  run("DROP FUNCTION TST.TODOC(CLOB(100))");
}

TEST_F(RoutineTest, OverloadedFunctionsAreChosenByTheirArguments) {
  run("CREATE FUNCTION TST.KIND(CLOB(10)) RETURNS CLOB(12) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_bracket'");
  run("CREATE FUNCTION TST.KIND(TST.MODEL) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_model_size'");
  run("CREATE FUNCTION TST.KIND(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_twice'");
  // The integer literal takes the DOUBLE form: 4 doubled is 8. The CLOB form would have given
  // "[4]".
  EXPECT_EQ(column("SELECT TST.KIND(4) FROM TST.T WHERE X = 1"), (Values{"8"}));
  EXPECT_EQ(column("SELECT TST.KIND('ab') FROM TST.T WHERE X = 1"), (Values{"[ab]"}));
  EXPECT_EQ(column("SELECT TST.KIND(TST.MODEL(x'01')) FROM TST.T WHERE X = 1"), (Values{std::to_string(1 + (1 << 16))}));
  // Of forms that declare different result types the call's type cannot be told before it runs: a
  // division by its value is refused by zero all the same, and divides as before otherwise.
  EXPECT_EQ(drain("SELECT 1 / (TST.KIND(4) - 8) FROM TST.T WHERE X = 1"), SQL_ERROR);
  EXPECT_EQ(last.state, "22012") << last.text;
  EXPECT_EQ(drain("SELECT TST.KIND(4) / 0 FROM TST.T WHERE X = 1"), SQL_ERROR);
  EXPECT_EQ(last.state, "22012") << last.text;
  EXPECT_EQ(column("SELECT TST.KIND(4) / 2 FROM TST.T WHERE X = 1"), (Values{"4"}));
}

TEST_F(RoutineTest, DroppingSpecificRoutinesMethodsAndTheSchema) {
  // RESTRICT refuses to drop a schema that still holds objects, so the test empties it step by
  // step first.
  EXPECT_EQ(exec("DROP SCHEMA TST RESTRICT"), SQL_ERROR);
  EXPECT_EQ(last.state, "42893");
  run("DROP TABLE TST.T");
  for (const char* statement :
       {"DROP SPECIFIC METHOD TST.NOSUCH", "ALTER TYPE TST.FIELDS DROP SPECIFIC METHOD NOSUCH"}) {
    EXPECT_EQ(exec(statement), SQL_ERROR) << statement;
    EXPECT_EQ(last.state, "42704") << statement;
  }
  // Name and type are joined into one column and split again at the first space, because both are
  // needed to build the two statements below.
  for (auto& row : column("SELECT SPECIFICNAME || ' ' || SUBJECT_TYPENAME FROM SYSCAT.FUNCTIONS WHERE "
                          "FUNCSCHEMA = 'TST' AND METHOD = 'Y'")) {
    std::string specific = row.substr(0, row.find(' ')), type = row.substr(row.find(' ') + 1);
    // The method's body is dropped first, then its declaration in the type.
    run(("DROP SPECIFIC METHOD TST." + specific).c_str());
    run(("ALTER TYPE TST." + type + " DROP SPECIFIC METHOD " + specific).c_str());
  }
  // SYSCAT.FUNCTIONS lists methods too, so this query without a METHOD filter relies on the loop
  // above having removed them.
  for (auto& specific : column("SELECT SPECIFICNAME FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'TST'"))
    run(("DROP SPECIFIC FUNCTION TST." + specific).c_str());
  for (auto& specific : column("SELECT SPECIFICNAME FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA = 'TST'"))
    run(("DROP SPECIFIC PROCEDURE TST." + specific).c_str());
  // The types go after the routines that take or return them.
  run("DROP TYPE TST.FIELDS");
  run("DROP TYPE TST.MODEL");
  EXPECT_EQ(count("SELECT COUNT(*) FROM SYSORX.ROUTINECALLS"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA = 'TST'"), 0);
  EXPECT_EQ(exec("DROP SCHEMA TST RESTRICT"), SQL_ERROR);
  EXPECT_EQ(last.state, "42704");  // nothing is left of the schema
}

TEST_F(RoutineTest, AColumnArgumentChoosesTheFormOfItsDeclaredType) {
  // A DOUBLE column, of a table of the FROM list or passed on by a derived table, chooses the DOUBLE
  // form as a number would; where its type cannot be told, and for other columns, the first form is
  // taken as before.
  run("CREATE FUNCTION TST.KIND(CLOB(10)) RETURNS CLOB(12) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_bracket'");
  // Created second, so that the CLOB form is the first one, taken when the argument's type does
  // not decide.
  run("CREATE FUNCTION TST.KIND(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_twice'");
  run("CREATE TABLE TST.N (ID INTEGER, D DOUBLE, C VARCHAR(10))");
  // D and C both read as 4, so the result alone tells the form: 8 is the DOUBLE one, "[4]" the
  // CLOB one.
  run("INSERT INTO TST.N VALUES (1, 4, '4')");
  struct Case {
    const char* query;
    const char* result;
  } cases[] = {
      {"SELECT TST.KIND(D) FROM TST.N", "8"},
      {"SELECT TST.KIND(N.D) FROM TST.N N, TST.T T WHERE T.X = 1", "8"},
      {"SELECT TST.KIND(Q.E) FROM (SELECT N.D AS E FROM TST.N N) Q", "8"},
      {"SELECT TST.KIND(E) FROM (SELECT N.D E FROM (SELECT * FROM TST.T) T, (SELECT ID, D FROM TST.N) N WHERE T.X = "
       "N.ID)",
       "8"},
      // Unqualified, D might be a column the '*' stands for.
      {"SELECT TST.KIND(E) FROM (SELECT D E FROM (SELECT * FROM TST.T) T, (SELECT ID, D FROM TST.N) N WHERE T.X = "
       "N.ID)",
       "[4]"},
      {"SELECT TST.KIND(C) FROM TST.N", "[4]"},
      {"SELECT TST.KIND(ID) FROM TST.N", "[1]"},
      {"SELECT TST.KIND(Q.D) FROM (SELECT D + 0 AS D FROM TST.N) Q", "[4]"},
      {"SELECT TST.KIND(Q.D) FROM (SELECT * FROM TST.N) Q", "[4]"},
      {"SELECT TST.KIND(Q.D) FROM (SELECT D FROM TST.N UNION ALL SELECT D FROM TST.N WHERE ID < 0) Q", "[4]"},
      {"SELECT TST.KIND(MAX(D)) FROM TST.N GROUP BY ID", "[4]"},
  };
  // A plain reference to D keeps its type through renaming and nested derived tables. An
  // expression, a '*', a UNION ALL or MAX loses it, and the INTEGER column ID gives "[1]" although
  // an integer literal would choose DOUBLE.
  for (const Case& c : cases)
    EXPECT_EQ(column(c.query), (Values{c.result})) << c.query << ": " << last.text;
}

} // namespace
} // namespace orx_test
