// Cost of scoring in SQL: SELECT SUM(LENGTH(DM_getPredClass(DM_applyClasModel(M.MODEL, R.DATA)))) over
// 1,000,000 rows, the apply running the framework with a kernel that does no work (put into the
// kernel table of vekscoreclass), against the same SELECT with a native SQLite function that returns a
// constant string; and the cost of building the row documents with DM_APPLDATA. Both libraries are
// loaded by the embedded ORX and registered by the installed scripts. SCORING_BENCH_ROWS overrides the
// row count.
#include "bench/installed_script.h"
#include "platform/orx/catalog.h"
#include "platform/orx/connection.h"
#include "platform/orx/dialect.h"
#include "results/model/headed_model.h"
#include "scoring/kernel_table.h"
#include "scoring/result_string.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Text that atol cannot read gives 0, so an unset, non-numeric, zero or negative setting falls
// back to 1,000,000. The variable is read again at each call: the fill and the per-row figures
// agree only while it stays unchanged.
size_t rowCount() {
  const char* text = std::getenv("SCORING_BENCH_ROWS");
  long n = text ? std::atol(text) : 0;
  return n > 0 ? static_cast<size_t>(n) : 1000000;
}

// The kernel that does no work: every row gets the same class.
char noClass[] = "a";
// The one record behind the whole kernel: noOpen hands out its address as the handle and noFetch
// as the result, so nothing is allocated and noFree has nothing to release.
VEKModelPredictedClass noRecord{noClass, 1, 0.5, 1};
short noOpen(VEKDMemData, const char*, VEKLangContext*, void** handle) {
  *handle = &noRecord;
  return 0;
}
short noFetch(void*, const char*, const void** record) {
  *record = &noRecord;
  return 0;
}
short noFree(void*) { return 0; }
// The record kind has to match the type of noRecord, because noFetch passes it on as an untyped
// pointer.
const VEKScoringKernel kNoWork = {VEK_RT_TREE_CLASSIFICATION, noOpen, noFetch, noFree, noFree,
                                  VEK_RECORD_PREDICTED_CLASS};

// Ignores its arguments and yields the same 48 characters for each row, so 1,000,000 rows sum to
// 48,000,000. The static array outlives the statement, which is what lets SQLITE_STATIC skip the
// copy.
void nativeConstant(sqlite3_context* ctx, int, sqlite3_value**) {
  static const char result[] = "<ClassId>a</ClassId><Confidence>0.5</Confidence>";
  sqlite3_result_text(ctx, result, sizeof result - 1, SQLITE_STATIC);
}

// A file that cannot be opened gives an empty string, not an error.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ScoringDatabase {
public:
  // The order matters: the routine path is set before the session opens, the scripts run before
  // the tables that use the VEKMX types, and the session exists before the native function is
  // registered on its connection.
  ScoringDatabase() {
    char pattern[] = "/tmp/scoring_bench_XXXXXX";
    // mkdtemp writes the final name over the X characters, hence a local array and not a pointer
    // to a literal.
    if (!mkdtemp(pattern))
      std::abort();
    dir_ = pattern;
    setenv("ORX_ROUTINE_PATH", VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR, 1);
    std::string path = dir_ + "/BENCH.db";
    orx::SessionError error;
    if (!orx::Session::create(path, error) || !(session_ = orx::Session::open(path, "BENCH", error)))
      fail(error.message);
    for (const char* script : {VEK_ENGINE_SQL_DIR "/procedures.sql", VEK_SCORING_SQL_DIR "/functions.sql"})
      forEachScriptStatement(script, [this](const std::string& statement) { run(statement); });
    run("CREATE TABLE B.M (ID INTEGER, MODEL VEKMX.DM_CLASMODEL)");
    run("CREATE TABLE B.R (ID INTEGER, X DOUBLE, Y VARCHAR(20), DATA VEKMX.DM_APPLICATIONDATA)");
    // Written in SQLite's own dialect and run untranslated, so the table needs its quoted SQLite
    // name. Row i = 8 gets X = 4.0, Y = 'city1' and a document whose X is 8, not the column's 4.0.
    std::string fill = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                       std::to_string(rowCount()) + ") INSERT INTO " + orx::quoteIdentifier(orx::sqliteName("B", "R")) +
                       " SELECT i, i * 0.5, 'city' || (i % 7), '<row><column name=\"C\">a</column>"
                       "<column name=\"X\">' || i || '</column></row>' FROM c";
    exec(fill);
    insertModel();
    sqlite3_create_function(db(), "NATIVE_CONSTANT", 2, SQLITE_UTF8, nullptr, nativeConstant, nullptr, nullptr);
    std::string module = std::string(VEK_SCORING_LIBRARY_DIR) + "/vekscoreclass.so";
    // Loading the same file again yields the copy already in the process, so the kernel lands in
    // the table that the SQL functions use. The handle stays open.
    library_ = dlopen(module.c_str(), RTLD_NOW);
    // The cast must repeat the exported signature exactly, since nothing checks it. A failed
    // dlopen also ends as a null pointer, caught by the test below.
    auto put = reinterpret_cast<int (*)(const VEKScoringKernel*, VEKScoringKernel*, VEKKernelRaise*)>(
        library_ ? dlsym(library_, "vekRegisterScoringKernel") : nullptr);
    if (put == nullptr || put(&kNoWork, nullptr, nullptr) != 0)
      fail("the kernel table of vekscoreclass cannot be reached");
  }
  ~ScoringDatabase() {
    // Released before the directory is deleted; left to the member's own destructor, the session
    // would still be held during the removal.
    session_.reset();
    std::string command = "rm -rf '" + dir_ + "'";
    (void)std::system(command.c_str());
  }

  sqlite3* db() const { return session_->db(); }

  // Gives back only the main statement of the translation, for callers that prepare it themselves;
  // run executes all of them.
  std::string translated(const std::string& sql) {
    orx::Translation t = orx::translate(db(), orx::SessionInfo{session_->currentSchema()}, sql.c_str(), -1);
    if (!t.ok)
      fail(t.message + ": " + sql);
    return t.statements[t.mainIndex];
  }

private:
  // One ORX statement can translate into several SQLite statements, executed here in order.
  void run(const std::string& sql) {
    orx::Translation t = orx::translate(db(), orx::SessionInfo{session_->currentSchema()}, sql.c_str(), -1);
    if (!t.ok)
      fail(t.message + ": " + sql);
    for (const std::string& s : t.statements)
      exec(s);
  }

  void exec(const std::string& sql) {
    if (sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      fail(std::string(sqlite3_errmsg(db())) + ": " + sql);
  }

  void insertModel() {
    std::string pmml = fileText(VEK_MODEL_FIXTURES "/tree_2_0_confusion.xml");
    short rc = 0;
    VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, VEKString("bench"), VEKString::getDefaultLocale(), VEKString(),
                         reinterpret_cast<const signed char*>(pmml.data()), static_cast<long>(pmml.size()), 1);
    VEKDMemData stored;
    if (rc < 0 || model.getHeadedModelInBuffer(stored) < 0)
      fail("the model cannot be made");
    sqlite3_stmt* stmt = nullptr;
    std::string insert = translated("INSERT INTO B.M VALUES (1, ?)");
    if (sqlite3_prepare_v2(db(), insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      fail(sqlite3_errmsg(db()));
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on the
    // model's buffer.
    sqlite3_bind_blob(stmt, 1, stored.data, static_cast<int>(stored.length), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_DONE)
      fail(sqlite3_errmsg(db()));
    sqlite3_finalize(stmt);
  }

  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "scoring bench setup: %s\n", why.c_str());
    std::abort();
  }

  std::string dir_;
  std::shared_ptr<orx::Session> session_;
  void* library_ = nullptr;
};

// Built on the first call and shared by the benchmarks, so the setup is paid once and outside the
// timed loops.
ScoringDatabase& database() {
  static ScoringDatabase db;
  return db;
}

void runQuery(benchmark::State& state, const std::string& sql) {
  sqlite3* db = database().db();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "scoring bench: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
  // The statement is prepared once, outside the timing. The aggregate returns a single row, so one
  // step scans the whole table, and the reset lets the next iteration start over.
  for (auto _ : state) {
    sqlite3_reset(stmt);
    if (sqlite3_step(stmt) != SQLITE_ROW) {
      std::fprintf(stderr, "scoring bench: %s\n", sqlite3_errmsg(db));
      std::abort();
    }
    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rowCount()));
  // The inverted rate is time divided by rows: an iteration of 0.5 s over 1,000,000 rows shows as
  // 5e-7 s.
  state.counters["time_per_row"] = benchmark::Counter(static_cast<double>(rowCount()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Joins the single row of B.M and passes the same two columns as the apply queries, so that the
// difference lies in the function called.
void BM_NativeConstant(benchmark::State& state) {
  runQuery(state, "SELECT SUM(LENGTH(NATIVE_CONSTANT(M.MODEL, R.DATA))) FROM " +
                      orx::quoteIdentifier(orx::sqliteName("B", "R")) + " R, " +
                      orx::quoteIdentifier(orx::sqliteName("B", "M")) + " M");
}
BENCHMARK(BM_NativeConstant)->Unit(benchmark::kMillisecond);

void BM_ApplyAndResultFunction(benchmark::State& state) {
  runQuery(state, database().translated("SELECT SUM(LENGTH(VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, "
                                        "R.DATA)))) FROM B.R R, B.M M"));
}
BENCHMARK(BM_ApplyAndResultFunction)->Unit(benchmark::kMillisecond);

// Leaves out DM_getPredClass; set against BM_ApplyAndResultFunction, it shows what the result
// function adds.
void BM_ApplyOnly(benchmark::State& state) {
  runQuery(state, database().translated("SELECT SUM(LENGTH(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))) FROM B.R R, "
                                        "B.M M"));
}
BENCHMARK(BM_ApplyOnly)->Unit(benchmark::kMillisecond);

// The inner call starts the document with X and the outer one adds Y. No model or kernel takes
// part.
void BM_RowDocumentTwoColumns(benchmark::State& state) {
  runQuery(state, database().translated("SELECT SUM(LENGTH(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', X), 'Y', Y))) "
                                        "FROM B.R"));
}
BENCHMARK(BM_RowDocumentTwoColumns)->Unit(benchmark::kMillisecond);

} // namespace
