// The end of a traced call when memory runs out: the stored-procedure manager ends its connection in
// its destructor, and each step of that writes a trace line. With tracing on, each allocation of the
// teardown fails in turn: a line that cannot be made is left out, the process goes on, and the call
// ends as it does without a failure.
#include <cstdlib>
#include <new>
#include <string>

#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/oom/allocation_failure.h"

namespace engine_test {
namespace {

class TracedTeardownTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    setenv("VEK_MX_TRACEFILE", (dir + "/trace.log").c_str(), 1);
    setenv("VEK_MX_TRACELEVEL", "ALL", 1);
  }
  void TearDown() override {
    unsetenv("VEK_MX_TRACELEVEL");
    unsetenv("VEK_MX_TRACEFILE");
    BuildProcedureTest::TearDown();
  }
};

TEST_F(TracedTeardownTest, EveryFailedAllocationOfATracedTeardownLeavesTheProcessRunning) {
  // The cancel procedure connects, writes one row and ends its connection; it finds a running call
  // of its call id (a start row without an end row) each time.
  const std::string callId = callIdOf(0x31);
  const std::string requested = "SELECT COUNT(*) FROM U.PROGTAB WHERE CANCELREQUEST = 1";
  const auto cancel = [&] {
    run(("DELETE FROM U.PROGTAB WHERE CALLID = x'" + hexOf(callId) + "'").c_str());
    run(("INSERT INTO U.PROGTAB (CALLID, PROCNAME, TIMESTMP) VALUES (x'" + hexOf(callId) +
         "', 'DM_buildClasModel', CURRENT TIMESTAMP)").c_str());
    return call("DM_CANCELTASK", {text("U.PROGTAB"), callIdArg(callId)});
  };
  ASSERT_EQ(cancel(), SQL_SUCCESS) << last.text; // the first call makes what later calls reuse
  countEngineAllocations(0);
  ASSERT_EQ(cancel(), SQL_SUCCESS) << last.text;
  const long total = stopCountingEngineAllocations();

  // The teardown comes last, after the row is written: walking back from the call's last allocation,
  // every failure up to the first one that fails the call lies in it or after it, and the call has
  // done its work by then.
  long teardown = 0;
  for (long failAt = total; failAt >= 1; --failAt) {
    countEngineAllocations(failAt);
    const SQLRETURN rc = cancel();
    stopCountingEngineAllocations();
    ASSERT_TRUE(engineAllocationFailed()) << failAt << " of " << total;
    EXPECT_EQ(std::get_new_handler(), nullptr) << failAt;
    if (rc != SQL_SUCCESS) {
      EXPECT_EQ(rc, SQL_ERROR) << failAt << " of " << total;
      EXPECT_EQ(last.state, "38M01") << failAt << " of " << total << ": " << last.text;
      break;
    }
    EXPECT_EQ(count(requested.c_str()), 1) << failAt << " of " << total;
    ++teardown;
  }
  EXPECT_GT(teardown, 0) << total;
  ASSERT_EQ(cancel(), SQL_SUCCESS) << last.text;
  EXPECT_EQ(count(requested.c_str()), 1);
}

} // namespace
} // namespace engine_test
