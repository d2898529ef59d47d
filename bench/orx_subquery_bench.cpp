// Cost of a scalar subquery through the embedded ORX's call-level interface, which reads at most two
// rows of it to refuse a second one: a correlated subquery served by an index, once per row of a table
// of 50,000 rows, next to the join that gives the same sum; and one that counts, which is run as
// written. ORX_BENCH_ROWS overrides the 50,000 rows.
#include "bench/orx_bench_database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

size_t rowCount() { return orx_bench::rowCount(50000); }

class KeyedDatabase : public orx_bench::BenchDatabase {
 public:
  KeyedDatabase() : BenchDatabase("orx_subquery_bench") {
    exec("CREATE TABLE BENCH.P (K INTEGER NOT NULL, V DECIMAL(9,2))");
    exec("CREATE UNIQUE INDEX BENCH.PK ON BENCH.P (K)");
    exec("CREATE TABLE BENCH.Q (K INTEGER)");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open");
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* p = nullptr;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO \"BENCH.P\" VALUES (?, ?)", -1, &p, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO \"BENCH.Q\" VALUES (?)", -1, &q, nullptr) != SQLITE_OK) {
      fail(sqlite3_errmsg(db));
    }
    for (size_t row = 0, n = rowCount(); row < n; ++row) {
      char value[24];
      std::snprintf(value, sizeof value, "%zu.25", row % 1000);
      sqlite3_bind_int64(p, 1, static_cast<sqlite3_int64>(row));
      sqlite3_bind_text(p, 2, value, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(q, 1, static_cast<sqlite3_int64>(row * 7919 % n));
      sqlite3_step(p);
      sqlite3_reset(p);
      sqlite3_step(q);
      sqlite3_reset(q);
    }
    sqlite3_finalize(p);
    sqlite3_finalize(q);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot fill the tables");
    sqlite3_close(db);
  }
};

void runQuery(benchmark::State& state, const char* query) {
  static KeyedDatabase instance;
  std::string result;
  for (auto _ : state) result = instance.valueOf(query);
  state.SetLabel(result);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowCount()));
}

void BM_CorrelatedScalarSubquery(benchmark::State& state) {
  runQuery(state, "SELECT SUM((SELECT P.V FROM BENCH.P P WHERE P.K = Q.K)) FROM BENCH.Q Q");
}
BENCHMARK(BM_CorrelatedScalarSubquery)->Unit(benchmark::kMillisecond);

void BM_CorrelatedCountSubquery(benchmark::State& state) {
  runQuery(state, "SELECT SUM((SELECT COUNT(*) FROM BENCH.P P WHERE P.K = Q.K)) FROM BENCH.Q Q");
}
BENCHMARK(BM_CorrelatedCountSubquery)->Unit(benchmark::kMillisecond);

void BM_JoinOfTheSameRows(benchmark::State& state) {
  runQuery(state, "SELECT SUM(P.V) FROM BENCH.Q Q JOIN BENCH.P P ON P.K = Q.K");
}
BENCHMARK(BM_JoinOfTheSameRows)->Unit(benchmark::kMillisecond);

}  // namespace
