// Tree builds through CALL into contested model ids: range(0) connections, each on its own thread, build
// the same ten new ids of B.MODELS at once (range(0) builds per id), some with a PRIMARY KEY on ID
// (range(1) = 1). Every id must end with exactly one row and no build may fail: counters extra_rows
// (rows beyond one per id), missing_ids and failed_calls, all 0, beside the wall time of a round.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "bench/engine_bench_setup.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

namespace {

constexpr int kIds = 10;

// The engine database with 2,000 buyers, the model tables (one with a key) and up to eight builders.
struct Database : BenchEngineConnections {
  std::vector<SQLHDBC> builders;

  Database() : BenchEngineConnections("vek_contest_bench_", "CONTESTDB", VEK_ENGINE_LIBRARY_DIR, VEK_ENGINE_SQL_DIR) {
    benchRun(build, "CREATE TABLE B.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    benchRun(build, "CREATE TABLE B.KEYED (ID VARCHAR(40) NOT NULL PRIMARY KEY, MODEL VEKMX.DM_CLASMODEL)");
    std::string values;
    for (long i = 0; i < 2000; ++i) {
      const long age = 18 + (i * 37) % 60;
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(age) + ", '" +
                (i % 3 == 0 ? "red" : i % 3 == 1 ? "blue" : "green") + "', '" +
                ((age < 40 && i % 3 != 2) != (i % 11 == 0) ? "yes" : "no") + "')";
    }
    benchRun(build, "INSERT INTO B.BUYERS VALUES " + values);
    for (int i = 0; i < 8; ++i)
      builders.push_back(benchConnect(env, "CONTESTDB"));
  }
  ~Database() {
    for (SQLHDBC c : builders) {
      SQLDisconnect(c);
      SQLFreeConnect(c);
    }
  }
};

Database& database() {
  static Database db;
  return db;
}

void BM_ContestedModelIds(benchmark::State& state) {
  Database& db = database();
  const int builders = static_cast<int>(state.range(0));
  const std::string table = state.range(1) != 0 ? "B.KEYED" : "B.MODELS";
  long extra = 0, missing = 0, failed = 0, rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    benchRun(db.build, "DELETE FROM " + table);
    benchRun(db.build, "DELETE FROM B.PROGTAB");
    std::vector<long> failures(static_cast<size_t>(builders), 0);
    state.ResumeTiming();
    std::vector<std::thread> threads;
    for (int b = 0; b < builders; ++b)
      threads.emplace_back([&, b] {
        for (int id = 0; id < kIds; ++id) {
          const std::string call = std::string("CALL VEKMX.DM_BUILDCLASMODEL('") + kBenchTreeTask + "', NULL, '" +
                                   table + "', 'MODEL', 'ID', 'c" + std::to_string(id) + "')";
          if (!benchRun(db.builders[static_cast<size_t>(b)], call))
            ++failures[static_cast<size_t>(b)];
        }
      });
    for (std::thread& t : threads)
      t.join();
    state.PauseTiming();
    for (long f : failures)
      failed += f;
    extra += benchCount(db.build, "SELECT COUNT(*) - COUNT(DISTINCT ID) FROM " + table);
    missing += kIds - benchCount(db.build, "SELECT COUNT(DISTINCT ID) FROM " + table + " WHERE LENGTH(MODEL) > 0");
    ++rounds;
    state.ResumeTiming();
  }
  state.counters["builds_per_id"] = builders;
  state.counters["extra_rows"] = static_cast<double>(extra);
  state.counters["missing_ids"] = static_cast<double>(missing);
  state.counters["failed_calls"] = static_cast<double>(failed);
  state.counters["rounds"] = static_cast<double>(rounds);
}

} // namespace

BENCHMARK(BM_ContestedModelIds)
    ->ArgsProduct({{2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
