// Scoring in a SELECT when memory runs out: a failed allocation of vekscoreclass at any point of an
// apply (the first call that sets up the messages and opens the stored model, a later row) ends the
// statement with the out-of-memory message 8920 in SQLSTATE 38M01, whatever the code that met the
// failure made of it; neither the framework nor the stored tree leaves anything behind once the
// statement is dropped; and the next statement on the connection scores every row as before.
#include "engine/tests/oom/allocation_failure.h"
#include "scoring/tests/scoring_fixture.h"

#include <algorithm>
#include <functional>

namespace scoring_test {
namespace {

using Values = std::vector<std::string>;

class ScoringOutOfMemoryTest : public ScoringTest {
protected:
  //! Runs query with each chosen allocation of vekscoreclass failing in turn (every one of the first,
  //! then a spread over the rest): each run fails as out of memory and the next run gives expected.
  //! The blocks counted during a failing run are all freed once the next run is over.
  void failEachAllocation(const std::string& query, const Values& expected) {
    // What a statement leaves for the connection (its diagnostics) goes with the next statement, which
    // is not counted: once that ran, every block counted is freed.
    long before = engine_test::liveCountedBytes();
    engine_test::countEngineAllocations(0);
    EXPECT_EQ(column(query), expected);
    const long total = engine_test::stopCountingEngineAllocations();
    ASSERT_GT(total, 0) << "the allocations of vekscoreclass are not seen";
    EXPECT_EQ(column(query), expected);
    EXPECT_EQ(engine_test::liveCountedBytes(), before) << "a statement without a failure leaves nothing behind";

    // The first failure reports 8920 for the first time (what the message catalog keeps of it stays):
    // one run fails before memory is compared.
    engine_test::countEngineAllocations(1);
    column(query);
    engine_test::stopCountingEngineAllocations();
    last = orx_test::Diag{};
    std::vector<long> failAt;
    for (long n = 1; n <= total; n += n < 60 ? 1 : std::max<long>(1, total / 150))
      failAt.push_back(n);
    failAt.push_back(total);
    for (long n : failAt) {
      before = engine_test::liveCountedBytes();
      engine_test::countEngineAllocations(n);
      SQLRETURN rc = SQL_SUCCESS;
      Values values = column(query, &rc);
      engine_test::stopCountingEngineAllocations();
      ASSERT_TRUE(engine_test::engineAllocationFailed()) << "allocation " << n << " of " << total;
      // A failure in the final call, after the last row, cannot reach the statement: then every row
      // must have come out right.
      if (rc != SQL_ERROR) {
        EXPECT_EQ(rc, SQL_NO_DATA) << "allocation " << n;
        EXPECT_EQ(values, expected) << "allocation " << n;
      } else {
        EXPECT_EQ(last.state, "38M01") << "allocation " << n << ": " << last.text;
        EXPECT_NE(last.text.find("8920"), std::string::npos) << "allocation " << n << ": " << last.text;
      }
      // The rows and the diagnostic this test kept were counted too: they go before memory is compared.
      Values().swap(values);
      last = orx_test::Diag{};
      EXPECT_EQ(column(query), expected) << "after allocation " << n;
      // What the connection kept from the failure before may go with this run: less than before is
      // no leak.
      EXPECT_LE(engine_test::liveCountedBytes(), before) << "allocation " << n << " leaves memory behind";
    }
  }

  static std::string row(const std::string& c) { return "<row><column name=\"C\">" + c + "</column></row>"; }
};

TEST_F(ScoringOutOfMemoryTest, TheFrameworkFailsTheStatementFreesEverythingAndTheNextOneScores) {
  // The test kernel allocates nothing in the library: every allocation counted is the framework's or
  // the stored model's.
  insertModel("MODELS", 1, treeModel("risk"));
  insertRows({{1, row("a")}, {1, row("b")}, {1, row("c")}});
  const std::string query = applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))");
  const Values expected = column(query);  // what the library makes once per thread is made here
  ASSERT_EQ(expected, (Values{"a", "b", "c"}));
  failEachAllocation(query, expected);
  EXPECT_EQ(calls().opens, calls().frees);
}

TEST_F(ScoringOutOfMemoryTest, AStoredTreeFailsTheStatementFreesEverythingAndTheNextOneScores) {
  useOwnKernels();
  insertModel("MODELS", 1, treeModel("risk"));
  // Every field of the model, so that no row warns: the failure is the statement's one diagnostic.
  auto tree = [](int age, int children) {
    return "<row><column name=\"AGE\">" + std::to_string(age) + "</column><column name=\"INCOME\">1000</column>"
           "<column name=\"CHILDREN\">" + std::to_string(children) + "</column></row>";
  };
  insertRows({{1, tree(45, 0)}, {1, tree(20, 2)}, {1, tree(30, 1)}});
  const std::string query = applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))");
  const Values expected = column(query);
  ASSERT_EQ(expected.size(), 3u);
  // What the tree's own open (its fields, category tables, nodes and costs) had built when an
  // allocation fails is given back as well.
  failEachAllocation(query, expected);
}

} // namespace
} // namespace scoring_test
