// Cost of exact DECIMAL arithmetic through the embedded ORX's call-level interface: an expression of
// DECIMAL columns in a condition, a SUM of a DECIMAL column and of a DECIMAL expression, each next to
// the same over DOUBLE columns holding the same values, and ROUND and TRUNCATE of each kind.
// ORX_BENCH_ROWS overrides the 1,000,000 rows.
// And equality joins of a DECIMAL column with an integer column (or a DECIMAL of another scale) of two
// tables of 20,000 rows without indexes, inner and LEFT, next to the same join of two integer columns.
#include "bench/orx_bench_database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <tuple>

namespace {

size_t rowCount() { return orx_bench::rowCount(1000000); }

class FaresDatabase : public orx_bench::BenchDatabase {
 public:
  FaresDatabase() : BenchDatabase("orx_decimal_bench") {
    exec("CREATE TABLE BENCH.FARES (FARE DECIMAL(9,2), TIP DECIMAL(9,2), FARE_D DOUBLE, TIP_D DOUBLE)");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open");
    sqlite3_busy_timeout(db, 10000);
    // The stored forms: DECIMAL values as their text with two fraction digits, DOUBLE values as doubles.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO \"BENCH.FARES\" VALUES (?, ?, ?, ?)", -1, &insert, nullptr) != SQLITE_OK) {
      fail(sqlite3_errmsg(db));
    }
    for (size_t row = 0, n = rowCount(); row < n; ++row) {
      const unsigned fare = static_cast<unsigned>(row * 7919 % 4000), tip = static_cast<unsigned>(row * 31 % 500);
      char fareText[16], tipText[16];
      std::snprintf(fareText, sizeof fareText, "%u.%02u", fare / 100, fare % 100);
      std::snprintf(tipText, sizeof tipText, "%u.%02u", tip / 100, tip % 100);
      sqlite3_bind_text(insert, 1, fareText, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, tipText, -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 3, fare / 100.0);
      sqlite3_bind_double(insert, 4, tip / 100.0);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot fill the table");
    sqlite3_close(db);
  }

};

FaresDatabase& database() {
  static FaresDatabase instance;
  return instance;
}

void runQuery(benchmark::State& state, const char* query) {
  FaresDatabase& d = database();
  std::string result;
  for (auto _ : state) result = d.valueOf(query);
  state.SetLabel(result);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rowCount()));
}

// Two tables of 20,000 rows each, no index: DECIMAL(15,2) values (whole ones and halves) and
// DECIMAL(12,3) ones, INTEGER, SMALLINT and another INTEGER column, values below 30,000 so that about a
// third of the rows meet.
constexpr size_t kJoinRows = 20000;

class JoinDatabase : public orx_bench::BenchDatabase {
 public:
  JoinDatabase() : BenchDatabase("orx_decimal_join_bench") {
    exec("CREATE TABLE BENCH.DJ (D DECIMAL(15,2), N INTEGER)");
    exec("CREATE TABLE BENCH.IJ (I INTEGER, S SMALLINT, E DECIMAL(12,3))");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open");
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* left = nullptr;
    sqlite3_stmt* right = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO \"BENCH.DJ\" VALUES (?, ?)", -1, &left, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO \"BENCH.IJ\" VALUES (?, ?, ?)", -1, &right, nullptr) != SQLITE_OK) {
      fail(sqlite3_errmsg(db));
    }
    for (size_t row = 0; row < kJoinRows; ++row) {
      const unsigned d = static_cast<unsigned>(row * 7919 % 30000), i = static_cast<unsigned>(row * 104729 % 30000);
      char decimal[24], scaled[24];
      std::snprintf(decimal, sizeof decimal, "%u.%s", d, row % 4 == 3 ? "50" : "00");
      std::snprintf(scaled, sizeof scaled, "%u.000", i);
      sqlite3_bind_text(left, 1, decimal, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(left, 2, d);
      sqlite3_bind_int64(right, 1, i);
      sqlite3_bind_int64(right, 2, i);
      sqlite3_bind_text(right, 3, scaled, -1, SQLITE_TRANSIENT);
      sqlite3_step(left);
      sqlite3_reset(left);
      sqlite3_step(right);
      sqlite3_reset(right);
    }
    sqlite3_finalize(left);
    sqlite3_finalize(right);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot fill the tables");
    sqlite3_close(db);
  }
};

void runJoin(benchmark::State& state, const char* query) {
  static JoinDatabase instance;
  std::string result;
  for (auto _ : state) result = instance.valueOf(query);
  state.SetLabel(result);
}

void BM_DecimalIntegerInnerJoin(benchmark::State& state) {
  runJoin(state, "SELECT COUNT(*) FROM BENCH.DJ A JOIN BENCH.IJ B ON A.D = B.I");
}
BENCHMARK(BM_DecimalIntegerInnerJoin)->Unit(benchmark::kMillisecond);

void BM_DecimalIntegerLeftJoin(benchmark::State& state) {
  runJoin(state, "SELECT COUNT(*) FROM BENCH.DJ A LEFT JOIN BENCH.IJ B ON A.D = B.I");
}
BENCHMARK(BM_DecimalIntegerLeftJoin)->Unit(benchmark::kMillisecond);

void BM_DecimalSmallintLeftJoin(benchmark::State& state) {
  runJoin(state, "SELECT COUNT(*) FROM BENCH.DJ A LEFT JOIN BENCH.IJ B ON B.S = A.D");
}
BENCHMARK(BM_DecimalSmallintLeftJoin)->Unit(benchmark::kMillisecond);

void BM_IntegerDecimalLeftJoin(benchmark::State& state) {
  runJoin(state, "SELECT COUNT(*) FROM BENCH.IJ B LEFT JOIN BENCH.DJ A ON A.D = B.I");
}
BENCHMARK(BM_IntegerDecimalLeftJoin)->Unit(benchmark::kMillisecond);

void BM_DecimalScalesLeftJoin(benchmark::State& state) {
  runJoin(state, "SELECT COUNT(*) FROM BENCH.DJ A LEFT JOIN BENCH.IJ B ON A.D = B.E");
}
BENCHMARK(BM_DecimalScalesLeftJoin)->Unit(benchmark::kMillisecond);

void BM_IntegerLeftJoin(benchmark::State& state) {
  runJoin(state, "SELECT COUNT(*) FROM BENCH.DJ A LEFT JOIN BENCH.IJ B ON A.N = B.I");
}
BENCHMARK(BM_IntegerLeftJoin)->Unit(benchmark::kMillisecond);

// An exact expression of DECIMAL columns compared with a constant, next to the same over doubles.
void BM_DecimalExpression(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM BENCH.FARES WHERE FARE + TIP * 2 > 20.2");
}
BENCHMARK(BM_DecimalExpression)->Unit(benchmark::kMillisecond);

void BM_DoubleExpression(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM BENCH.FARES WHERE FARE_D + TIP_D * 2 > 20.2");
}
BENCHMARK(BM_DoubleExpression)->Unit(benchmark::kMillisecond);

void BM_DecimalSum(benchmark::State& state) { runQuery(state, "SELECT SUM(FARE) FROM BENCH.FARES"); }
BENCHMARK(BM_DecimalSum)->Unit(benchmark::kMillisecond);

void BM_DoubleSum(benchmark::State& state) { runQuery(state, "SELECT SUM(FARE_D) FROM BENCH.FARES"); }
BENCHMARK(BM_DoubleSum)->Unit(benchmark::kMillisecond);

// A SUM of an exact expression: the arithmetic and the sum together.
void BM_DecimalExpressionSum(benchmark::State& state) { runQuery(state, "SELECT SUM(FARE + TIP) FROM BENCH.FARES"); }
BENCHMARK(BM_DecimalExpressionSum)->Unit(benchmark::kMillisecond);

void BM_DoubleExpressionSum(benchmark::State& state) {
  runQuery(state, "SELECT SUM(FARE_D + TIP_D) FROM BENCH.FARES");
}
BENCHMARK(BM_DoubleExpressionSum)->Unit(benchmark::kMillisecond);

// Decimal constants beside a column: a product, a SUM of an expression of constants, a condition.
void BM_DecimalConstantProductSum(benchmark::State& state) { runQuery(state, "SELECT SUM(FARE * 1.5) FROM BENCH.FARES"); }
BENCHMARK(BM_DecimalConstantProductSum)->Unit(benchmark::kMillisecond);

void BM_DoubleConstantProductSum(benchmark::State& state) {
  runQuery(state, "SELECT SUM(FARE_D * 1.5) FROM BENCH.FARES");
}
BENCHMARK(BM_DoubleConstantProductSum)->Unit(benchmark::kMillisecond);

void BM_DecimalConstantsSum(benchmark::State& state) {
  runQuery(state, "SELECT SUM(FARE * 1.5 + 0.25) FROM BENCH.FARES");
}
BENCHMARK(BM_DecimalConstantsSum)->Unit(benchmark::kMillisecond);

void BM_DoubleConstantsSum(benchmark::State& state) {
  runQuery(state, "SELECT SUM(FARE_D * 1.5 + 0.25) FROM BENCH.FARES");
}
BENCHMARK(BM_DoubleConstantsSum)->Unit(benchmark::kMillisecond);

void BM_DecimalConstantCondition(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM BENCH.FARES WHERE FARE + 0.1 > 20.2");
}
BENCHMARK(BM_DecimalConstantCondition)->Unit(benchmark::kMillisecond);

void BM_DoubleConstantCondition(benchmark::State& state) {
  runQuery(state, "SELECT COUNT(*) FROM BENCH.FARES WHERE FARE_D + 0.1 > 20.2");
}
BENCHMARK(BM_DoubleConstantCondition)->Unit(benchmark::kMillisecond);

// ROUND and TRUNCATE of a product: of DECIMALs on their digits, of doubles on the doubles' exact values.
void BM_DecimalRoundSum(benchmark::State& state) {
  runQuery(state, "SELECT SUM(ROUND(FARE * TIP, 1)) FROM BENCH.FARES");
}
BENCHMARK(BM_DecimalRoundSum)->Unit(benchmark::kMillisecond);

void BM_DoubleRoundSum(benchmark::State& state) {
  runQuery(state, "SELECT SUM(ROUND(FARE_D * TIP_D, 1)) FROM BENCH.FARES");
}
BENCHMARK(BM_DoubleRoundSum)->Unit(benchmark::kMillisecond);

void BM_DoubleTruncateSum(benchmark::State& state) {
  runQuery(state, "SELECT SUM(TRUNCATE(FARE_D * TIP_D, 1)) FROM BENCH.FARES");
}
BENCHMARK(BM_DoubleTruncateSum)->Unit(benchmark::kMillisecond);

// An equality join of two integer columns without indexes, 1,000,000 rows against 200,000, where about
// one row in twenty-five finds a partner: SQLite indexes the smaller table for the query and looks up
// each row of the larger one there. (A DECIMAL's text needs no other plan.)
class LargeJoinDatabase : public orx_bench::BenchDatabase {
 public:
  LargeJoinDatabase() : BenchDatabase("orx_large_join_bench") {
    exec("CREATE TABLE BENCH.BIG (K INTEGER, V INTEGER)");
    exec("CREATE TABLE BENCH.SMALL (K INTEGER, W INTEGER)");
    exec("CREATE TABLE BENCH.FEW (K INTEGER, W INTEGER)");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open");
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& [table, rows, step] : {std::tuple{"\"BENCH.BIG\"", 1000000u, 7919u},
                                            std::tuple{"\"BENCH.SMALL\"", 200000u, 104729u},
                                            std::tuple{"\"BENCH.FEW\"", 20000u, 104729u}}) {
      sqlite3_stmt* insert = nullptr;
      const std::string sql = std::string("INSERT INTO ") + table + " VALUES (?, ?)";
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
      for (unsigned row = 0; row < rows; ++row) {
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(row) * step % 5000000);
        sqlite3_bind_int64(insert, 2, row);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot fill the tables");
    sqlite3_close(db);
  }
};

void runLargeJoin(benchmark::State& state, const char* query) {
  static LargeJoinDatabase instance;
  std::string result;
  for (auto _ : state) result = instance.valueOf(query);
  state.SetLabel(result);
}

void BM_IntegerLargeJoin(benchmark::State& state) {
  runLargeJoin(state, "SELECT COUNT(*) FROM BENCH.BIG A JOIN BENCH.SMALL B ON A.K = B.K");
}
BENCHMARK(BM_IntegerLargeJoin)->Unit(benchmark::kMillisecond);

// The same against 20,000 rows: about one row in 250 finds a partner.
void BM_IntegerLargeJoinOfFew(benchmark::State& state) {
  runLargeJoin(state, "SELECT COUNT(*) FROM BENCH.BIG A JOIN BENCH.FEW B ON A.K = B.K");
}
BENCHMARK(BM_IntegerLargeJoinOfFew)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
