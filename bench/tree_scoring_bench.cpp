// Tree scoring end to end through SQL: 1,000,000 rows of the synthetic classification data (function F2,
// table BENCH.F2SCORE; TREE_SCORE_ROWS sets the count) scored by a tree built on another 1,000,000 rows
// (BENCH.F2TRAIN, another seed) and stored in a model table. The query builds each row's document with
// the row-building functions, applies the stored tree and asks for the class and the confidence; every
// result row is fetched through the call-level interface, as a client reads it. Counters: rows per
// second and the peak resident size. TREE_SCORE_TRAIN_ROWS sets the training rows (for profiling). TREE_SCORE_KEEP names a directory that keeps the database file
// (TREESCORE.db) for tree_scoring_compare.py, which scores the same rows outside the database.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unicode/locid.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "bench/scoring_bench_database.h"
#include "bench/synthetic_classification.h"
#include "common/message.h"
#include "db/database_descr_cs.h"
#include "kernels/tree/tree_entry.h"
#include "params/tree_classif_parameters.h"
#include "platform/orx/orx_admin.h"
#include "results/model/headed_model.h"

namespace {

using scoring_bench::diagnostic;
using scoring_bench::peakResidentKiB;
using scoring_bench::rowsFrom;

[[noreturn]] void fail(const std::string& what) { scoring_bench::fail("tree_scoring_bench", what); }

long rowCount() { return rowsFrom("TREE_SCORE_ROWS"); }

class ScoringDatabase : public scoring_bench::Database {
public:
  ScoringDatabase()
      : Database("tree_scoring_bench", "TREESCORE", VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR,
                 std::getenv("TREE_SCORE_KEEP")) {
    if (!synthetic::writeTable(dbc, path, "BENCH", "F2TRAIN", rowsFrom("TREE_SCORE_TRAIN_ROWS"), 2, 1) ||
        !synthetic::writeTable(dbc, path, "BENCH", "F2SCORE", rowCount(), 2, 2))
      fail("cannot write the tables");
    storeTree();
  }

private:
  // Builds the tree on the training rows and stores it in BENCH.MODELS row 1.
  void storeTree() {
    short rc = 0;
    VEKORXDatabaseDescrCS descriptor(rc, 0, VEKString("TREESCORE"));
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
    exec("CREATE TABLE BENCH.MODELS (ID INTEGER, MODEL VEKMX.DM_CLASMODEL)");
    exec("INSERT INTO BENCH.MODELS VALUES (1, ?)", stored.data, static_cast<SQLINTEGER>(stored.length));
  }
};

ScoringDatabase& database() {
  static ScoringDatabase instance;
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

void BM_TreeScoringSelect(benchmark::State& state) {
  ScoringDatabase& bench = database();
  const std::string query = "SELECT VEKMX.DM_getPredClass(S.A), VEKMX.DM_getConfidence(S.A) FROM (SELECT "
                            "VEKMX.DM_applyClasModel(M.MODEL, " + rowDocument() +
                            ") AS A FROM BENCH.F2SCORE R, BENCH.MODELS M WHERE M.ID = 1) S";
  long scored = 0, classA = 0;
  for (auto _ : state) {
    // A column the tree does not use is a warning of the first row, as a user who passes every column sees.
    scored = bench.fetchClasses(query, 'A', classA);
    if (scored != rowCount())
      fail("not every row was scored");
  }
  state.SetItemsProcessed(state.iterations() * rowCount());
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["class_A_share"] = static_cast<double>(classA) / static_cast<double>(scored);
  state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_TreeScoringSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The scored rows of query: its rows, or with counted the sum of its second column (a count per group).
long scoredRows(const std::string& query, bool counted) {
  ScoringDatabase& bench = database();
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

// The predicted class of every row as one expression: alone (plain), grouped by it with a count per
// class, and ordered by it. Grouping and ordering should cost about what the plain query costs.
void classQuery(benchmark::State& state, const char* tail, bool counted) {
  const std::string query = "SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, " + rowDocument() +
                            ")) AS P" + (counted ? ", COUNT(*)" : "") +
                            " FROM BENCH.F2SCORE R, BENCH.MODELS M WHERE M.ID = 1" + tail;
  database();
  for (auto _ : state)
    if (scoredRows(query, counted) != rowCount())
      fail("not every row was scored");
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TreeClassPlain(benchmark::State& state) { classQuery(state, "", false); }
void BM_TreeClassGrouped(benchmark::State& state) { classQuery(state, " GROUP BY 1", true); }
void BM_TreeClassOrdered(benchmark::State& state) { classQuery(state, " ORDER BY 1", false); }
BENCHMARK(BM_TreeClassPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeClassGrouped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeClassOrdered)->Unit(benchmark::kMillisecond)->UseRealTime();
