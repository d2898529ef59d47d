// Cost of comparing a TIMESTAMP column, and a TIMESTAMP expression, with a text literal through the
// embedded ORX's call-level interface, next to the same scan comparing bytes in plain SQLite. The
// literal is written in a spelling other than the stored one, so it has to be read as a timestamp.
// ORX_BENCH_ROWS overrides the 200,000 rows.
#include "bench/orx_bench_database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

size_t rowCount() { return orx_bench::rowCount(200000); }

class DatetimeDatabase : public orx_bench::BenchDatabase {
 public:
  DatetimeDatabase() : BenchDatabase("orx_datetime_bench") {
    exec("CREATE TABLE BENCH.EVENTS (N INTEGER, TS TIMESTAMP)");
    if (sqlite3_open_v2(path().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open");
    sqlite3_busy_timeout(db_, 10000);
    // Rows in the stored form, spread over the days from 2024-02-01 to 2024-02-28.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO \"BENCH.EVENTS\" VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK) {
      fail(sqlite3_errmsg(db_));
    }
    for (size_t row = 0, n = rowCount(); row < n; ++row) {
      const size_t s = row / 28 * 7 % 86400;
      char stamp[40];
      std::snprintf(stamp, sizeof stamp, "2024-02-%02u-%02u.%02u.%02u.000000", static_cast<unsigned>(1 + row % 28),
                    static_cast<unsigned>(s / 3600), static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
      sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(row));
      sqlite3_bind_text(insert, 2, stamp, -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot fill the table");
  }
  ~DatetimeDatabase() { sqlite3_close(db_); }

  //! The count a query through the CLI gives.
  long count(const std::string& query) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(connection(), &stmt);
    SQLINTEGER value = -1, indicator = 0;
    if (SQLExecDirect(stmt, orx_bench::sqlText(query), SQL_NTS) != SQL_SUCCESS) fail(query.c_str());
    SQLBindCol(stmt, 1, SQL_C_LONG, &value, sizeof value, &indicator);
    SQLFetch(stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return value;
  }

  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

DatetimeDatabase& database() {
  static DatetimeDatabase instance;
  return instance;
}

void runQuery(benchmark::State& state, const char* query) {
  DatetimeDatabase& d = database();
  long rows = 0;
  for (auto _ : state) rows = d.count(query);
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowCount()));
}

void BM_ColumnWithLiteral(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM BENCH.EVENTS WHERE TS > '2024-02-14 10:30:00'");
}
BENCHMARK(BM_ColumnWithLiteral)->Unit(benchmark::kMillisecond);

void BM_ColumnBetweenLiterals(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM BENCH.EVENTS WHERE TS BETWEEN '2024-02-10' AND '2024-02-14 10:30:00'");
}
BENCHMARK(BM_ColumnBetweenLiterals)->Unit(benchmark::kMillisecond);

void BM_ExpressionWithLiteral(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM BENCH.EVENTS WHERE COALESCE(TS, TS) > '2024-02-14 10:30:00'");
}
BENCHMARK(BM_ExpressionWithLiteral)->Unit(benchmark::kMillisecond);

// The floor: the same scan in plain SQLite comparing bytes with the literal in the stored form.
void BM_SqliteBytes(benchmark::State& state) {
  DatetimeDatabase& d = database();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(d.db(),
                     "SELECT COUNT(*) FROM \"BENCH.EVENTS\" WHERE \"TS\" COLLATE BINARY > '2024-02-14-10.30.00.000000'",
                     -1, &stmt, nullptr);
  long rows = 0;
  for (auto _ : state) {
    if (sqlite3_step(stmt) == SQLITE_ROW) rows = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowCount()));
}
BENCHMARK(BM_SqliteBytes)->Unit(benchmark::kMillisecond);

}  // namespace
