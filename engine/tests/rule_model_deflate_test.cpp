// A rule model built through CALL is stored byte for byte as zlib stores it when its text goes
// through the parallel compressor, on any number of threads and with chunks small enough that the
// text is parsed in hundreds of pieces joined together: the compression's tuning is set in the engine
// library the database loads.
#include <dlfcn.h>

#include <random>

#include "engine/tests/build_procedure_fixture.h"
#include "engine/tests/build_tasks.h"
#include "results/model/model_container.h"

namespace engine_test {
namespace {

class RuleModelDeflateTest : public BuildProcedureTest {
protected:
  void SetUp() override {
    BuildProcedureTest::SetUp();
    if (HasFatalFailure())
      return;
    // 400 baskets of 3 to 12 of 40 items, the low-numbered ones more often: a few thousand itemsets.
    std::mt19937 random(20261215);
    std::string insert;
    for (int t = 0; t < 400; ++t) {
      for (unsigned k = 3 + random() % 10, item = 0; k > 0 && item < 40; ++item) {
        if (random() % 4 != 0 && item > 8)
          continue;
        insert += (insert.empty() ? "" : ", ") + ("('" + std::to_string(1000 + t) + "', 'item" + std::to_string(item) + "')");
        --k;
      }
    }
    createBaskets(insert);
    // One table per build: the model's name, which its text holds, is its row's ID.
    for (const char* table : {"ZLIB", "THREADS1", "THREADS2", "THREADS3", "THREADS8"})
      run(("CREATE TABLE MINING." + std::string(table) + " (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)").c_str());
    engine = dlopen(VEK_ENGINE_LIBRARY_DIR "/vekengine.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine, nullptr) << dlerror();
    setTuning = reinterpret_cast<SetTuning>(dlsym(engine, "vek_setDeflateTuning"));
    ASSERT_NE(setTuning, nullptr) << dlerror();
  }

  void TearDown() override {
    if (setTuning != nullptr)
      setTuning(nullptr);
    if (engine != nullptr)
      dlclose(engine);
    BuildProcedureTest::TearDown();
  }

  void build(const std::string& table) {
    std::string task = ruleTask();
    const std::string settings = "minSupport=\"0.3\" minConfidence=\"0.5\" maxRuleLength=\"3\"";
    task.replace(task.find(settings), settings.size(), "minSupport=\"0.04\" minConfidence=\"0.6\" maxRuleLength=\"5\"");
    std::vector<CallArg> args{text(task), kNull, text("MINING." + table), text("MODEL"), text("ID"), text("rules")};
    ASSERT_EQ(call("DM_BUILDRULEMODEL", args), SQL_SUCCESS) << last.state << " " << last.text;
  }

  using SetTuning = void (*)(const VEKDeflateTuning*);
  void* engine = nullptr;
  SetTuning setTuning = nullptr;
};

TEST_F(RuleModelDeflateTest, TheModelIsStoredAsZlibStoresItOnAnyThreads) {
  VEKDeflateTuning zlibOnly;
  zlibOnly.parallelFrom = 0;
  setTuning(&zlibOnly);
  build("ZLIB");
  const struct {
    unsigned threads;
    size_t chunk;
    size_t overlap;
  } shapes[] = {{1, 2048, 64}, {2, 5000, 16}, {3, 20000, 3000}, {8, size_t(4) << 20, size_t(64) << 10}};
  for (const auto& shape : shapes) {
    VEKDeflateTuning tuning;
    tuning.parallelFrom = 1;
    tuning.threads = shape.threads;
    tuning.chunkBytes = shape.chunk;
    tuning.overlapBytes = shape.overlap;
    setTuning(&tuning);
    const std::string table = "THREADS" + std::to_string(shape.threads);
    build(table);
    // The same bytes but for the creation time (bytes 21 to 24).
    EXPECT_EQ(rows("SELECT COUNT(*) FROM MINING.ZLIB z, MINING." + table +
                   " p WHERE LENGTH(z.MODEL) = LENGTH(p.MODEL) AND SUBSTR(z.MODEL, 1, 20) = SUBSTR(p.MODEL, 1, 20) "
                   "AND SUBSTR(z.MODEL, 25) = SUBSTR(p.MODEL, 25)"),
              std::vector<std::string>{"1"})
        << table;
  }
  // The text is long enough to cross many chunks, and is stored compressed.
  const std::vector<std::string> length = rows("SELECT LENGTH(MODEL) FROM MINING.ZLIB");
  ASSERT_EQ(length.size(), 1u);
  EXPECT_GT(std::stol(length[0]), 20000);
  const std::string info = modelOf("MINING.THREADS8", "rules");
  EXPECT_NE(info.find("rules"), std::string::npos) << info;
}

} // namespace
} // namespace engine_test
