// Routines over user types: methods of a structured type (one document attribute) invoked as
// expr..method(args), its constructor and attribute observer, and a distinct type with its cast functions.
#include "platform/orx/tests/routine_fixture.h"

namespace orx_test {
namespace {

using Values = std::vector<std::string>;

TEST_F(RoutineTest, MethodsOfAStructuredType) {
  run("CREATE TABLE TST.F (ID INTEGER, D TST.FIELDS)");
  run("INSERT INTO TST.F VALUES (1, '<Fields><Field name=\"a\"/></Fields>'), (2, NULL)");
  EXPECT_EQ(column("SELECT D..FIELDCOUNT() FROM TST.F ORDER BY ID"), (Values{"1", "-"}));
  EXPECT_EQ(column("SELECT F.D..ADDFIELD('b')..FIELDCOUNT() FROM TST.F F WHERE ID = 1"), (Values{"2"}));
  EXPECT_EQ(column("SELECT D..ADDFIELD('b')..DOC FROM TST.F WHERE ID = 1"),
            (Values{"<Fields><Field name=\"a\"/><Field name=\"b\"/></Fields>"}));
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
  EXPECT_EQ(exec("SELECT D..EMPTY() FROM TST.F WHERE ID = 1"), SQL_ERROR);
  EXPECT_EQ(last.state, "42724");
}

TEST_F(RoutineTest, DistinctTypeWithItsCastFunctions) {
  run("CREATE TABLE TST.MODELS (ID INTEGER, M TST.MODEL)");
  run("INSERT INTO TST.MODELS VALUES (1, TST.MODEL(x'020304'))");
  EXPECT_EQ(column("SELECT TST.MODELSIZE(M) FROM TST.MODELS"), (Values{std::to_string(3 + (2 << 16))}));
  EXPECT_EQ(column("SELECT TST.MODELSIZE(TST.MODEL(x'01')) FROM TST.MODELS"), (Values{std::to_string(1 + (1 << 16))}));
  EXPECT_EQ(column("SELECT HEX(BLOB(M)) FROM TST.MODELS"), (Values{"020304"}));
}

} // namespace
} // namespace orx_test
