// A rule model whose text is compressed on threads of its own when memory runs out on one of them,
// through CALL on real database files: the call ends with the out-of-memory message in SQLSTATE
// 38M01, the model the target row held before stays byte for byte, the process goes on, and the next
// build stores its model. Every basket holds the same 14 items, so that every one of their 16,383
// itemsets is frequent and every rule holds: a text of tens of megabytes, which the compressor takes
// in batches on a thread of its own, whatever number of processors the machine gives it.
#include <new>
#include <string>

#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/build_tasks.h"
#include "engine/tests/oom/allocation_failure.h"
#include "results/model/usable_processors.h"

namespace engine_test {
namespace {

class RuleModelOutOfMemoryTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    std::string insert;
    for (int t = 0; t < 20; ++t)
      for (int item = 0; item < 14; ++item)
        insert += (insert.empty() ? "" : ", ") + ("('" + std::to_string(1000 + t) + "', 'item" + std::to_string(item) + "')");
    createBaskets(insert);
    run("CREATE TABLE MINING.RULES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
  }

  SQLRETURN build() {
    std::string task = ruleTask();
    const std::string settings = "minSupport=\"0.3\" minConfidence=\"0.5\" maxRuleLength=\"3\"";
    task.replace(task.find(settings), settings.size(), "minSupport=\"0.5\" minConfidence=\"0.5\" maxRuleLength=\"14\"");
    return call("DM_BUILDRULEMODEL", {text(task), kNull, text("MINING.RULES"), text("MODEL"), text("ID"), text("r")});
  }

  std::string storedModel() {
    const std::vector<std::string> model = rows("SELECT HEX(MODEL) FROM MINING.RULES WHERE ID = 'r'");
    return model.size() == 1 ? model[0] : std::string();
  }
};

// Memory a worker of the compressor cannot have is met with fewer threads (the build stores its model);
// memory the compressor cannot do without fails the call with 1003 and keeps the model before.
TEST_F(RuleModelOutOfMemoryTest, AFailureOnACompressorThreadIsMetWithFewerThreadsOrKeepsTheModelBefore) {
  ASSERT_EQ(build(), SQL_SUCCESS) << last.text;
  // The allocations of a build on threads other than the call's: the compressor's.
  countEngineAllocationsOnOtherThreads(0);
  ASSERT_EQ(build(), SQL_SUCCESS) << last.text;
  const long total = stopCountingEngineAllocations();
  if (total == 0 && vekUsableProcessors() < 2)
    GTEST_SKIP() << "on one processor the text is compressed on the call's thread";
  ASSERT_GT(total, 0) << "the text was not compressed on threads of its own";
  std::string before = storedModel();
  ASSERT_GT(before.size(), 2000u);
  // The first allocation on another thread is the batch's; which of the later ones a run comes to
  // depends on how the threads share the work, so a later one may not be met.
  for (long failAt : {1L, total / 4, total / 2}) {
    countEngineAllocationsOnOtherThreads(failAt);
    const SQLRETURN rc = build();
    stopCountingEngineAllocations();
    if (!engineAllocationFailed()) {
      ASSERT_GT(failAt, 1) << "the batch on a thread of its own made no allocation";
      EXPECT_EQ(rc, SQL_SUCCESS) << last.text;
      continue;
    }
    EXPECT_EQ(std::get_new_handler(), nullptr);
    if (rc == SQL_SUCCESS) {
      before = storedModel();
      EXPECT_GT(before.size(), 2000u) << failAt;
      continue;
    }
    EXPECT_EQ(rc, SQL_ERROR) << failAt;
    EXPECT_EQ(last.state, "38M01") << failAt << ": " << last.text;
    EXPECT_NE(last.text.find("1003"), std::string::npos) << failAt << ": " << last.text;
    EXPECT_EQ(storedModel(), before) << failAt;
    EXPECT_EQ(std::get_new_handler(), nullptr);
  }
  // The process goes on: the next build stores its model.
  EXPECT_EQ(build(), SQL_SUCCESS) << last.text;
}

} // namespace
} // namespace engine_test
