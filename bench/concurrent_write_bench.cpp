// What one write by another connection does to a build: a tree build through CALL over a table of
// range(0) rows, alone (BM_TreeBuildAlone) and with one row inserted by a second connection once the
// build has written its first progress rows (BM_TreeBuildWithOneOtherWrite). Wall time and the peak
// resident memory of the run (counter peak_MB, the high-water mark reset before each build). Both
// should be the same: a build must not pay for what other connections do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/engine_bench_setup.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

namespace {

// The high-water mark of the resident memory in MB, and its reset.
double peakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0)
      return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A database with the engine's script and range(0) rows of buyers, and two connections.
struct Database : BenchEngineConnections {
  long rows = 0;

  explicit Database(long n)
      : BenchEngineConnections("vek_write_bench_", "WRITEDB", VEK_ENGINE_LIBRARY_DIR, VEK_ENGINE_SQL_DIR), rows(n) {
    benchRun(build, "CREATE TABLE B.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    benchRun(build, "CREATE TABLE B.OTHER (X INTEGER)");
    for (long start = 0; start < n; start += 1000) {
      std::string values;
      for (long i = start; i < start + 1000 && i < n; ++i) {
        const long age = 18 + (i * 37) % 60;
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(age) + ", '" +
                  (i % 3 == 0 ? "red" : i % 3 == 1 ? "blue" : "green") + "', '" +
                  ((age < 40 && i % 3 != 2) != (i % 11 == 0) ? "yes" : "no") + "')";
      }
      benchRun(build, "INSERT INTO B.BUYERS VALUES " + values);
    }
  }
};

Database& database(long rows) {
  static Database* db = nullptr;
  if (db == nullptr || db->rows != rows) {
    delete db;
    db = new Database(rows);
  }
  return *db;
}

const std::string kCall = std::string("CALL VEKMX.DM_BUILDCLASMODEL('") + kBenchTreeTask + "', NULL, 'B.MODELS', 'MODEL', 'ID', 'm')";

void build(benchmark::State& state, bool otherWrites) {
  Database& db = database(state.range(0));
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    benchRun(db.build, "DELETE FROM B.PROGTAB");
    resetPeak();
    std::atomic<bool> done{false};
    std::thread writer;
    if (otherWrites)
      writer = std::thread([&] {
        // Once the build reads its data (its progress rows are there), one row goes in elsewhere.
        while (!done && benchCount(db.other, "SELECT COUNT(*) FROM B.PROGTAB") < 3)
          std::this_thread::yield();
        benchRun(db.other, "INSERT INTO B.OTHER VALUES (1)");
      });
    state.ResumeTiming();
    if (!benchRun(db.build, kCall))
      state.SkipWithError("the CALL failed");
    state.PauseTiming();
    done = true;
    if (writer.joinable())
      writer.join();
    peak = std::max(peak, peakMegabytes());
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
}

void BM_TreeBuildAlone(benchmark::State& state) { build(state, false); }
void BM_TreeBuildWithOneOtherWrite(benchmark::State& state) { build(state, true); }

// The same build with a call id over a progress table that holds range(1) rows of about three hundred
// earlier calls (the index of examples/tables.sql on it), while a second connection inserts a row
// every twenty milliseconds for as long as the build runs. The build must take the same time whatever the table
// holds; counter refused: the other connection's inserts that failed (none may).
void BM_TreeBuildOverOldProgressRows(benchmark::State& state) {
  Database& db = database(state.range(0));
  benchRun(db.build, "CREATE INDEX B.PROGTAB_CANCEL ON B.PROGTAB (CALLID, CANCELREQUEST)");
  benchRun(db.build, "DELETE FROM B.PROGTAB");
  const long old = state.range(1);
  for (long start = 0; start < old; start += 1000) {
    std::string values;
    for (long i = start; i < start + 1000 && i < old; ++i) {
      char id[39];
      std::snprintf(id, sizeof id, "%038lX", i / 1333 + 1);
      values += std::string(values.empty() ? "" : ", ") + "(x'" + id + "', 'DM_buildClasModel', 8631, " +
                std::to_string(i % 40) + ", 0.5, '2026-01-01-00.00.00.000000')";
    }
    benchRun(db.build, "INSERT INTO B.PROGTAB (CALLID, PROCNAME, KERNELPHASEID, ITERATIONNO, PROGRESS, TIMESTMP) "
                       "VALUES " + values);
  }
  const std::string call = std::string("CALL VEKMX.DM_BUILDCLASMODEL('") + kBenchTreeTask +
                           "', x'FEDCBA9876543210FEDCBA9876543210ABCDEF', 'B.MODELS', 'MODEL', 'ID', 'm')";
  long refused = 0, written = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
      // A row every twenty milliseconds, as a busy application writes: the writer is not measured.
      while (!done) {
        if (benchRun(db.other, "INSERT INTO B.OTHER VALUES (1)"))
          ++written;
        else
          ++refused;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    if (!benchRun(db.build, call))
      state.SkipWithError("the CALL failed");
    done = true;
    writer.join();
  }
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["other_writes"] = static_cast<double>(written);
}

} // namespace

BENCHMARK(BM_TreeBuildAlone)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TreeBuildWithOneOtherWrite)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TreeBuildOverOldProgressRows)->Args({200000, 0})->Args({200000, 400000})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);
