// Large objects between SQL and routines: by value (length word, capacity on entry for results) and by
// locator in both directions, every failure code of every locator function as the routine sees it, and
// the locator functions' own argument checks.
#include "platform/orx/lob_locators.h"
#include "platform/orx/tests/routine_fixture.h"

namespace orx_test {
namespace {

using Values = std::vector<std::string>;
using orx::LocatorFunction;

TEST_F(RoutineTest, LargeObjectsByValueInAndOut) {
  EXPECT_EQ(column("SELECT TST.BRACKET('abc') FROM TST.T WHERE X = 1"), (Values{"[abc]"}));
  EXPECT_EQ(column("SELECT TST.BRACKET('0123456789') FROM TST.T WHERE X = 1"), (Values{"[0123456789]"}));
  EXPECT_EQ(column("SELECT TST.BRACKET('') FROM TST.T WHERE X = 1"), (Values{"[]"}));
  // A value longer than the parameter's registered length never reaches the routine.
  std::string longText = "SELECT TST.BRACKET('" + std::string(101, 'a') + "') FROM TST.T";
  EXPECT_EQ(exec(longText.c_str()), SQL_ERROR);
  EXPECT_EQ(last.state, "22001");
}

TEST_F(RoutineTest, LargeObjectsByLocatorInAndOut) {
  EXPECT_EQ(column("SELECT TST.REVERSE(x'616263') FROM TST.T WHERE X = 1"), (Values{"cba"}));
  // A model-sized object bound as a parameter.
  run("CREATE TABLE TST.B (V BLOB(4M))");
  std::string big(3 * 1024 * 1024, 'a');
  big.back() = 'z';
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLINTEGER length = static_cast<SQLINTEGER>(big.size());
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, big.size(), 0, &big[0], length, &length),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sql("INSERT INTO TST.B VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(column("SELECT SUBSTR(TST.REVERSE(V), 1, 3) || LENGTH(TST.REVERSE(V)) FROM TST.B"),
            (Values{"zaa3145728"}));
}

TEST_F(RoutineTest, EveryLocatorFailureReachesTheRoutine) {
  struct Case {
    LocatorFunction function;
    const char* sqlstate;
    const char* name;
  } cases[] = {
      {LocatorFunction::Length, "38L01", "sqludf_length"},
      {LocatorFunction::Substr, "38L02", "sqludf_substr"},
      {LocatorFunction::CreateLocator, "38L03", "sqludf_create_locator"},
      {LocatorFunction::Append, "38L04", "sqludf_append"},
  };
  for (const Case& c : cases) {
    std::vector<int> codes = {-1, -2, -3, -4};
    if (c.function == LocatorFunction::Append)
      codes.push_back(-973);
    for (int code : codes) {
      orx::injectLocatorFailure(c.function, code);
      EXPECT_EQ(exec("SELECT TST.REVERSE(x'616263') FROM TST.T"), SQL_ERROR);
      orx::injectLocatorFailure(c.function, 0);
      std::string expected = std::string(c.name) + " " + std::to_string(code);
      EXPECT_EQ(last.state, c.sqlstate) << expected;
      EXPECT_NE(last.text.find(expected), std::string::npos) << last.text;
    }
  }
  // The routine frees its locator after a failed append: that can fail too.
  for (int code : {-1, -2, -3, -4}) {
    orx::injectLocatorFailure(LocatorFunction::Append, -973);
    orx::injectLocatorFailure(LocatorFunction::FreeLocator, code);
    EXPECT_EQ(exec("SELECT TST.REVERSE(x'616263') FROM TST.T"), SQL_ERROR);
    orx::injectLocatorFailure(LocatorFunction::Append, 0);
    orx::injectLocatorFailure(LocatorFunction::FreeLocator, 0);
    std::string expected = "sqludf_append -973 sqludf_free_locator " + std::to_string(code);
    EXPECT_NE(last.text.find(expected), std::string::npos) << last.text;
  }
  EXPECT_EQ(column("SELECT TST.REVERSE(x'6869') FROM TST.T WHERE X = 1"), (Values{"ih"}));
}

TEST(LocatorFunctions, CheckTheirArgumentsAndTheStoreInForce) {
  sqludf_locator locator = 1;
  int32_t length = 0;
  EXPECT_EQ(sqludf_length(&locator, &length), SQLUDF_NO_ROUTINE_CALL);
  EXPECT_EQ(sqludf_create_locator(SQLUDF_LOCATOR_CLOB, &locator), SQLUDF_NO_ROUTINE_CALL);
  orx::LocatorStore store;
  orx::LocatorScope scope(&store);
  EXPECT_EQ(sqludf_length(&locator, &length), SQLUDF_BAD_LOCATOR);
  EXPECT_EQ(sqludf_length(nullptr, &length), SQLUDF_BAD_ARGUMENT);
  EXPECT_EQ(sqludf_create_locator(400, &locator), SQLUDF_BAD_ARGUMENT);
  ASSERT_EQ(sqludf_create_locator(SQLUDF_LOCATOR_BLOB, &locator), SQLUDF_LOCATOR_OK);
  int32_t newLength = 0;
  const unsigned char bytes[] = "hello";
  EXPECT_EQ(sqludf_append(&locator, bytes, 5, &newLength), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(sqludf_append(&locator, bytes, 5, &newLength), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(newLength, 10);
  EXPECT_EQ(sqludf_append(&locator, nullptr, 3, &newLength), SQLUDF_BAD_ARGUMENT);
  EXPECT_EQ(sqludf_append(&locator, bytes, -1, &newLength), SQLUDF_BAD_ARGUMENT);
  unsigned char buffer[16] = {0};
  int32_t returned = 0;
  // A read past the end gives what there is.
  EXPECT_EQ(sqludf_substr(&locator, 8, 10, buffer, &returned), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(returned, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "llo");
  EXPECT_EQ(sqludf_substr(&locator, 11, 4, buffer, &returned), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(sqludf_substr(&locator, 0, 4, buffer, &returned), SQLUDF_BAD_ARGUMENT);
  EXPECT_EQ(sqludf_substr(&locator, 1, -1, buffer, &returned), SQLUDF_BAD_ARGUMENT);
  EXPECT_EQ(sqludf_length(&locator, &length), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(sqludf_free_locator(&locator), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(sqludf_free_locator(&locator), SQLUDF_BAD_LOCATOR);
  EXPECT_EQ(store.size(), 0u);
}

} // namespace
} // namespace orx_test
