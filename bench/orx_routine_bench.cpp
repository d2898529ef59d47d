// Cost of calling an external scalar function from SQL: SELECT SUM(f(X)) over 1,000,000 rows with f an
// external routine of one DOUBLE argument (loaded from the test routine library, called through the
// host's call table) against the same computation registered natively with sqlite3_create_function,
// both stepped on one connection. The scratchpad runs count the routine's first calls per statement,
// which must be one whatever the FROM clause (plain scan, join, scalar subquery). ORX_BENCH_ROWS
// overrides the row count.
#include "platform/orx/catalog.h"
#include "platform/orx/connection.h"
#include "platform/orx/dialect.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

size_t rowCount() {
  const char* text = std::getenv("ORX_BENCH_ROWS");
  long n = text ? std::atol(text) : 0;
  return n > 0 ? static_cast<size_t>(n) : 1000000;
}

void nativeTwice(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) * 2);
}

// A database with table B.T (X DOUBLE) of rowCount() rows, B.M (ID, NAME), a model table B.MODELS of one
// 15 KB model and the routines registered.
class RoutineDatabase {
public:
  RoutineDatabase() {
    char pattern[] = "/tmp/orx_routine_bench_XXXXXX";
    if (!mkdtemp(pattern))
      std::abort();
    dir_ = pattern;
    setenv("ORX_ROUTINE_PATH", ORX_TEST_ROUTINE_DIR, 1);
    std::string path = dir_ + "/BENCH.db";
    orx::SessionError error;
    if (!orx::Session::create(path, error) || !(session_ = orx::Session::open(path, "BENCH", error)))
      fail(error.message);
    run("CREATE TABLE B.T (X DOUBLE)");
    run("CREATE TABLE B.M (ID INTEGER, NAME VARCHAR(20))");
    run("INSERT INTO B.M VALUES (1, 'model')");
    run("CREATE FUNCTION B.TWICE(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL NO SQL DETERMINISTIC "
        "NOT FENCED EXTERNAL NAME 'orxtestroutines!orxtest_twice'");
    run("CREATE FUNCTION B.TAG(CLOB(10K), VARCHAR(20), DOUBLE) RETURNS CLOB(10K) LANGUAGE C PARAMETER STYLE SQL "
        "NO SQL NOT FENCED CALLED ON NULL INPUT EXTERNAL NAME 'orxtestroutines!orxtest_tag'");
    run("CREATE FUNCTION B.COUNTER(VARCHAR(100), INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL NO SQL "
        "SCRATCHPAD 64 FINAL CALL NOT FENCED EXTERNAL NAME 'orxtestroutines!orxtest_count'");
    std::string fill = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                       std::to_string(rowCount()) + ") INSERT INTO " +
                       orx::quoteIdentifier(orx::sqliteName("B", "T")) + " SELECT i * 0.5 FROM c";
    if (sqlite3_exec(db(), fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      fail(sqlite3_errmsg(db()));
    sqlite3_create_function(db(), "NATIVE_TWICE", 1, SQLITE_UTF8, nullptr, nativeTwice, nullptr, nullptr);
    run("CREATE DISTINCT TYPE B.MDL AS BLOB(1M)");
    run("CREATE FUNCTION B.MODELSIZE(B.MDL) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL NO SQL "
        "NOT FENCED EXTERNAL NAME 'orxtestroutines!orxtest_model_size'");
    run("CREATE TABLE B.MODELS (ID INTEGER, MODEL B.MDL)");
    const std::string model(kModelBytes, 'm');
    std::string insert = "INSERT INTO " + orx::quoteIdentifier(orx::sqliteName("B", "MODELS")) + " VALUES (1, ?)";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db(), insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK ||
        sqlite3_bind_blob(stmt, 1, model.data(), static_cast<int>(model.size()), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(stmt) != SQLITE_DONE)
      fail(sqlite3_errmsg(db()));
    sqlite3_finalize(stmt);
  }
  //! The bytes of the stored model: as large as a stored tree.
  static constexpr size_t kModelBytes = 15000;
  ~RoutineDatabase() {
    session_.reset();
    std::string command = "rm -rf '" + dir_ + "'";
    (void)std::system(command.c_str());
  }

  sqlite3* db() const { return session_->db(); }

  //! The SQLite text of an ORX statement.
  std::string translated(const char* sql) {
    orx::Translation t = orx::translate(db(), orx::SessionInfo{session_->currentSchema()}, sql, -1);
    if (!t.ok)
      fail(t.message);
    return t.statements[t.mainIndex];
  }

  //! Runs a translated ORX statement to its end.
  void run(const char* sql) {
    orx::Translation t = orx::translate(db(), orx::SessionInfo{session_->currentSchema()}, sql, -1);
    if (!t.ok)
      fail(t.message);
    for (const std::string& s : t.statements)
      if (sqlite3_exec(db(), s.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db()));
  }

private:
  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "routine bench setup: %s\n", why.c_str());
    std::abort();
  }

  std::string dir_;
  std::shared_ptr<orx::Session> session_;
};

RoutineDatabase& database() {
  static RoutineDatabase db;
  return db;
}

// Steps the query to its one row; the first column as a double.
double scalar(sqlite3* db, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  if (sqlite3_step(stmt) != SQLITE_ROW) {
    std::fprintf(stderr, "routine bench: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
  double value = sqlite3_column_double(stmt, 0);
  sqlite3_reset(stmt);
  return value;
}

void runQuery(benchmark::State& state, const std::string& sql) {
  sqlite3* db = database().db();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    std::abort();
  for (auto _ : state)
    benchmark::DoNotOptimize(scalar(db, stmt));
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rowCount()));
}

void BM_NativeFunction(benchmark::State& state) {
  runQuery(state, "SELECT SUM(NATIVE_TWICE(X)) FROM " + orx::quoteIdentifier(orx::sqliteName("B", "T")));
}
BENCHMARK(BM_NativeFunction)->Unit(benchmark::kMillisecond);

void BM_ExternalFunction(benchmark::State& state) {
  runQuery(state, database().translated("SELECT SUM(B.TWICE(X)) FROM B.T"));
}
BENCHMARK(BM_ExternalFunction)->Unit(benchmark::kMillisecond);

// A row document of state.range(0) columns built by as many nested calls of a routine that adds one
// element per call (a text result passed on to the next call by value).
void BM_NestedDocumentCalls(benchmark::State& state) {
  std::string document = "''";
  for (int64_t i = 0; i < state.range(0); ++i)
    document = "B.TAG(" + document + ", 'c" + std::to_string(i) + "', X)";
  runQuery(state, database().translated(("SELECT SUM(LENGTH(" + document + ")) FROM B.T").c_str()));
  state.counters["calls_per_row"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_NestedDocumentCalls)->Arg(1)->Arg(9)->Arg(20)->Unit(benchmark::kMillisecond);

// A model taken by value from a one-row selection of a model table, as the apply functions take theirs:
// the per-row cost of reading the model and handing it to the routine.
void BM_ModelFromAModelTable(benchmark::State& state) {
  runQuery(state, database().translated("SELECT SUM(B.MODELSIZE(M.MODEL)) FROM B.T T, B.MODELS M WHERE M.ID = 1"));
}
BENCHMARK(BM_ModelFromAModelTable)->Unit(benchmark::kMillisecond);

// The scratchpad runs: the routine's counters give its first and final calls per statement.
void scratchpadRun(benchmark::State& state, const char* sql) {
  void* library = dlopen(ORX_TEST_ROUTINE_DIR "/orxtestroutines.so", RTLD_NOW);
  auto counters = reinterpret_cast<void (*)(long*, long*, long*)>(dlsym(library, "orxtest_counters"));
  auto reset = reinterpret_cast<void (*)()>(dlsym(library, "orxtest_reset"));
  reset();
  runQuery(state, database().translated(sql));
  long first = 0, normal = 0, final = 0;
  counters(&first, &normal, &final);
  double statements = static_cast<double>(state.iterations());
  state.counters["first_calls_per_statement"] = first / statements;
  state.counters["final_calls_per_statement"] = final / statements;
  state.counters["calls_per_statement"] = (first + normal) / statements;
  dlclose(library);
}

void BM_ScratchpadScan(benchmark::State& state) { scratchpadRun(state, "SELECT SUM(B.COUNTER('model', X)) FROM B.T"); }
BENCHMARK(BM_ScratchpadScan)->Unit(benchmark::kMillisecond);

void BM_ScratchpadJoin(benchmark::State& state) {
  scratchpadRun(state, "SELECT SUM(B.COUNTER(M.NAME, T.X)) FROM B.T T JOIN B.M M ON M.ID = 1");
}
BENCHMARK(BM_ScratchpadJoin)->Unit(benchmark::kMillisecond);

void BM_ScratchpadSubquery(benchmark::State& state) {
  scratchpadRun(state, "SELECT SUM(B.COUNTER((SELECT NAME FROM B.M WHERE ID = 1), T.X)) FROM B.T T");
}
BENCHMARK(BM_ScratchpadSubquery)->Unit(benchmark::kMillisecond);

} // namespace
