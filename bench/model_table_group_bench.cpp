// A score grouped, ordered or made distinct over a model table of nine trees, against the plain SELECT
// of the same rows: 10,000 rows of the synthetic classification data (function F2, MODEL_GROUP_ROWS sets
// the count) scored by one of nine copies of a large tree built on other rows (MODEL_GROUP_TRAIN_ROWS,
// 200,000 by default, labelled by fine bands of salary and loan), stored in a table without a key (BENCH.MODELS, as a user creates one) and in one with a
// unique index on the ID (BENCH.KEYED). Every form should cost about what the plain query costs: the
// model reaches the call by reference whatever plan SQLite picks, never row by row through a sorter.
// Counters: rows per second, and the stored model's size. MODEL_GROUP_KEEP names a directory that keeps
// the database file (GROUPBENCH.db) for measuring the same statements through orxsql.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/scoring_bench_database.h"
#include "bench/synthetic_classification.h"
#include "db/database_descr_cs.h"
#include "kernels/tree/tree_entry.h"
#include "params/tree_classif_parameters.h"
#include "results/model/headed_model.h"

namespace {

using scoring_bench::diagnostic;
using scoring_bench::rowsFrom;

[[noreturn]] void fail(const std::string& what) { scoring_bench::fail("model_table_group_bench", what); }

long rowCount() { return rowsFrom("MODEL_GROUP_ROWS", 10000); }

class GroupDatabase : public scoring_bench::Database {
public:
  GroupDatabase()
      : Database("model_table_group_bench", "GROUPBENCH", VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR,
                 std::getenv("MODEL_GROUP_KEEP")) {
    if (!synthetic::writeTable(dbc, path, "BENCH", "F2TRAIN", rowsFrom("MODEL_GROUP_TRAIN_ROWS", 200000), 2, 1) ||
        !synthetic::writeTable(dbc, path, "BENCH", "F2SCORE", rowCount(), 2, 2))
      fail("cannot write the tables");
    relabel();
    storeTrees();
  }
  long modelBytes = 0;

private:
  // A class of fine bands of two attributes across each other, so that the tree grows thousands of
  // nodes (a model of hundreds of kilobytes stored, megabytes of PMML) that no pruning takes away.
  void relabel() {
    sqlite3* db = nullptr;
    const bool ok =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
        sqlite3_exec(db, "UPDATE \"BENCH.F2TRAIN\" SET CLASS = CASE WHEN (CAST(SALARY / 250 AS INTEGER) + "
                         "CAST(LOAN / 5000 AS INTEGER)) % 2 = 0 THEN 'A' ELSE 'B' END", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok)
      fail("cannot label the training rows");
  }

  // Builds the tree on the training rows and stores it nine times in each model table.
  void storeTrees() {
    short rc = 0;
    VEKORXDatabaseDescrCS descriptor(rc, 0, VEKString("GROUPBENCH"));
    if (rc < 0)
      fail("cannot describe the database");
    VEKTreeClassifParameters parameters(rc, synthetic::taskText("BENCH.F2TRAIN").c_str(), &descriptor, nullptr,
                                        nullptr);
    if (rc < 0 || parameters.checkParameters() < 0)
      fail("the settings were refused");
    VEKHeadedModel* model = nullptr;
    if (vekTreeClassBuild(&parameters, model, VEK_CALLTYPE_ROUTINE) < 0 || !model)
      fail("the build failed");
    std::unique_ptr<VEKHeadedModel> owned(model);
    VEKDMemData stored;
    if (model->getHeadedModelInBuffer(stored) < 0)
      fail("the model cannot be stored");
    modelBytes = stored.length;
    exec("CREATE TABLE BENCH.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    exec("CREATE TABLE BENCH.KEYED (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    exec("CREATE UNIQUE INDEX BENCH.KEYEDID ON BENCH.KEYED (ID)");
    for (const char* table : {"BENCH.MODELS", "BENCH.KEYED"})
      for (int id = 1; id <= 9; ++id)
        exec(std::string("INSERT INTO ") + table + " VALUES ('tree" + std::to_string(id) + "', ?)", stored.data,
             static_cast<SQLINTEGER>(stored.length));
  }
};

GroupDatabase& database() {
  static GroupDatabase instance;
  return instance;
}

// The row document of a person, built in SQL from the row's columns.
std::string rowDocument() {
  const char* names[] = {"SALARY", "COMMISSION", "AGE", "ELEVEL", "CAR", "ZIPCODE", "HVALUE", "HYEARS", "LOAN"};
  std::string document = std::string("VEKMX.DM_APPLDATA('") + names[0] + "', R." + names[0] + ")";
  for (int c = 1; c < 9; ++c)
    document = "VEKMX.DM_APPLDATA(" + document + ", '" + names[c] + "', R." + names[c] + ")";
  return document;
}

// The rows scored by query: its rows, or with counted the sum of its second column (a count per group).
long scoredRows(const std::string& query, bool counted) {
  GroupDatabase& bench = database();
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(bench.dbc, &stmt);
  char cls[64];
  SQLINTEGER count = 0, clsInd = 0, countInd = 0;
  SQLBindCol(stmt, 1, SQL_C_CHAR, cls, sizeof cls, &clsInd);
  if (counted)
    SQLBindCol(stmt, 2, SQL_C_LONG, &count, sizeof count, &countInd);
  const SQLRETURN executed = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS);
  if (executed != SQL_SUCCESS && executed != SQL_SUCCESS_WITH_INFO)
    fail("the scoring query failed: " + diagnostic(stmt));
  long rows = 0;
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
    rows += counted ? count : 1;
  SQLFreeStmt(stmt, SQL_DROP);
  return rows;
}

enum Form { kPlain, kGrouped, kOrdered, kDistinct };

// The predicted class of every row with tree5 of table: alone, grouped with a count per class, ordered,
// or distinct.
void classQuery(benchmark::State& state, const char* table, Form form) {
  const std::string score =
      "VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + rowDocument() + ")) AS P";
  const std::string from = std::string(" FROM BENCH.F2SCORE R, ") + table + " M WHERE M.ID = 'tree5'";
  std::string query;
  switch (form) {
    case kPlain: query = "SELECT " + score + from; break;
    case kGrouped: query = "SELECT " + score + ", COUNT(*)" + from + " GROUP BY 1"; break;
    case kOrdered: query = "SELECT " + score + from + " ORDER BY 1"; break;
    case kDistinct: query = "SELECT DISTINCT " + score + from; break;
  }
  GroupDatabase& bench = database();
  for (auto _ : state) {
    const long rows = scoredRows(query, form == kGrouped);
    if (form == kDistinct ? rows < 1 : rows != rowCount())
      fail("not every row was scored");
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["model_KiB"] = static_cast<double>(bench.modelBytes) / 1024.0;
}

void BM_NoKeyPlain(benchmark::State& state) { classQuery(state, "BENCH.MODELS", kPlain); }
void BM_NoKeyGrouped(benchmark::State& state) { classQuery(state, "BENCH.MODELS", kGrouped); }
void BM_NoKeyOrdered(benchmark::State& state) { classQuery(state, "BENCH.MODELS", kOrdered); }
void BM_NoKeyDistinct(benchmark::State& state) { classQuery(state, "BENCH.MODELS", kDistinct); }
void BM_KeyedPlain(benchmark::State& state) { classQuery(state, "BENCH.KEYED", kPlain); }
void BM_KeyedGrouped(benchmark::State& state) { classQuery(state, "BENCH.KEYED", kGrouped); }
BENCHMARK(BM_NoKeyPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoKeyGrouped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoKeyOrdered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoKeyDistinct)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyedPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyedGrouped)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
