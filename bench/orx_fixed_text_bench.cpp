// Cost of the order CHAR(n) and GRAPHIC(n) columns compare in (the RTRIM collation their columns name,
// blank-padded by the dialect's functions) next to SQLite's own RTRIM on the same rows: sorting a
// padded CHAR(20) column, grouping it, and range lookups through an index on it. Argument 0 runs on a
// plain connection (SQLite's RTRIM), 1 on one with the dialect's functions registered.
// ORX_BENCH_ROWS overrides the 200,000 rows.
#include "bench/orx_bench_database.h"
#include "platform/orx/sql_functions.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

size_t rowCount() { return orx_bench::rowCount(200000); }

// An in-memory table of CHAR(20) values as the dialect stores them (padded to 20 bytes), with an index.
sqlite3* fixedTextDatabase(bool dialect) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK || (dialect && orx::registerFunctions(db) != SQLITE_OK)) std::abort();
  sqlite3_exec(db, "CREATE TABLE T (C TEXT COLLATE RTRIM, K INTEGER); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?, ?)", -1, &insert, nullptr);
  for (size_t row = 0, n = rowCount(); row < n; ++row) {
    char text[32];
    // Values of several lengths, most sharing a long beginning, all padded to 20 bytes.
    std::snprintf(text, sizeof text, "%-20.*s", static_cast<int>(8 + row % 7),
                  (std::string("name-") + std::to_string(row * 7919 % 100003) + "xyzxyz").c_str());
    sqlite3_bind_text(insert, 1, text, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(row));
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT; CREATE INDEX TC ON T (C)", nullptr, nullptr, nullptr);
  return db;
}

// Steps sql to its end per iteration; the rows it gave.
void runQuery(benchmark::State& state, const char* sql) {
  sqlite3* db = fixedTextDatabase(state.range(0) != 0);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
  int64_t rows = 0;
  for (auto _ : state) {
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(rows);
}

void BM_SortFixedText(benchmark::State& state) { runQuery(state, "SELECT C, K FROM T NOT INDEXED ORDER BY C, K"); }
BENCHMARK(BM_SortFixedText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GroupFixedText(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM T NOT INDEXED GROUP BY C");
}
BENCHMARK(BM_GroupFixedText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IndexedRangesOfFixedText(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM (SELECT K AS J FROM T NOT INDEXED WHERE K % 50 = 0) CROSS JOIN T "
                  "ON C BETWEEN 'name-' || J AND 'name-' || J || 'z'");
}
BENCHMARK(BM_IndexedRangesOfFixedText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
