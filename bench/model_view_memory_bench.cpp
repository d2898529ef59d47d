// Peak memory of a grouped score whose model is reached through a view (beside columns it computes by
// functions, over a derived table), a derived table (of an expression, of *, of * over a view, of an expression over a
// view's or another derived table's, of a CASE on a comparison, also beside a null test after a BETWEEN or
// grouped by the score's call written again, of a simple CASE, also on the model), an expression that
// passes it on (in the statement or as a view's
// column: COALESCE, IFNULL, NULLIF, CASE, also on a condition in parentheses, under NOT or an IN list,
// a CAST to the model's type, also around a COALESCE, a null guard, a simple CASE whose operand is the
// model, also a view's), or beside its LENGTH, against the same
// score over the model table itself, at 1,000 and 10,000 rows: a tree of about 0.8 MB stored (a PMML
// tree of 11 MB imported by DM_impClasFile) in a table without a key, B.ROWS of row documents each
// different, and each statement in an orxsql process of its own, as a user runs it. Each form should
// stay as flat in rows as the plain form: the model reaches the call by row id, never row by row
// through the sorter of the GROUP BY (which once held a copy of the model per row through a view, a
// COALESCE or beside a LENGTH: 2.4 GB at 10,000 rows).
// Counters: the process's peak resident size, its growth from 1,000 rows (on the 10,000-row runs) and
// above the plain form's peak at the same rows; the time is the process's processor time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/orxsql_models.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "model_view_memory_bench: %s\n", what.c_str());
  std::abort();
}

constexpr long kRows = 10000;

orxsql_bench::Run orxsql(const std::vector<std::string>& arguments) {
  return orxsql_bench::orxsql(ORXSQL_PATH, arguments);
}

// The database VIEWDB in a temporary directory, made through orxsql: the engine's procedures and the
// scoring functions, the model table and views of it, the rows.
struct ViewDatabase {
  std::string dir;
  ViewDatabase() {
    char pattern[] = "/tmp/model_view_memory_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      fail("no database directory");
    dir = pattern;
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    setenv("ORX_ROUTINE_PATH", VEK_CLASS_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR ":" VEK_ENGINE_LIBRARY_DIR, 1);
    setenv("VEK_IMPORT_DIR", dir.c_str(), 1);
    std::string row;
    std::string pmml = orxsql_bench::treeModel(11u << 20, row);
    std::ofstream(dir + "/model.xml", std::ios::binary) << pmml;
    // Another model of the same size, for NULLIF of two models.
    const std::string name = "modelName=\"large tree\"";
    pmml.replace(pmml.find(name), name.size(), "modelName=\"other tree\"");
    std::ofstream(dir + "/other.xml", std::ios::binary) << pmml;
    {
      std::ofstream script(dir + "/rows.sql", std::ios::binary);
      for (long r = 1; r <= kRows; ++r) {
        std::string varied = "<row>";
        for (int f = 0; f < 20; ++f)
          varied += "<column name=\"X" + std::to_string(f) + "\">" +
                    orxsql_bench::number(0.4 + 0.0002 * static_cast<double>((r * 31 + f * 17) % 1000)) + "</column>";
        script << (r % 100 == 1 ? "INSERT INTO B.ROWS VALUES " : ", ") << "(" << r << ", '" << varied << "</row>')"
               << (r % 100 == 0 || r == kRows ? ";\n" : "");
      }
    }
    if (orxsql({"create", "VIEWDB"}).exitStatus != 0 ||
        orxsql({"VIEWDB", "-f", VEK_ENGINE_SQL_DIR "/procedures.sql"}).exitStatus != 0 ||
        orxsql({"VIEWDB", "-f", VEK_SCORING_SQL_DIR "/functions.sql"}).exitStatus != 0 ||
        orxsql({"VIEWDB", "CREATE TABLE B.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)",
                "CREATE TABLE B.ROWS (ID INTEGER, DATA VEKMX.DM_APPLICATIONDATA)",
                "CREATE VIEW B.V AS SELECT ID, MODEL FROM B.MODELS",
                "CREATE VIEW B.VV AS SELECT * FROM B.V WHERE ID = 'm'",
                "CREATE VIEW B.VC AS SELECT ID, COALESCE(MODEL, NULL) AS MODEL FROM B.MODELS",
                "CREATE VIEW B.VK AS SELECT ID, CASE WHEN ID <> 'n' THEN MODEL END AS MODEL FROM B.MODELS",
                "CREATE VIEW B.VVK AS SELECT * FROM B.VK WHERE ID = 'm'",
                "CREATE VIEW B.VCAST AS SELECT ID, CAST(MODEL AS VEKMX.DM_CLASMODEL) AS MODEL FROM B.MODELS",
                "CREATE VIEW B.VKEY AS SELECT ID || '' AS ID, MODEL FROM B.MODELS",
                "CREATE VIEW B.VSUM AS SELECT ID, CASE ID WHEN 'm' THEN 1 ELSE 2 END + 1 AS K, MODEL FROM B.MODELS",
                "CREATE VIEW B.VIF AS SELECT ID, IFNULL(MODEL, NULL) AS MODEL FROM B.MODELS",
                "CREATE VIEW B.VFN AS SELECT UPPER(ID) AS U, LENGTH(ID) + 1 AS L, ID, MODEL FROM B.MODELS",
                "CREATE VIEW B.VDT AS SELECT ID, MODEL FROM (SELECT ID, MODEL FROM B.MODELS) Q",
                "CREATE VIEW B.VQP AS SELECT ID, CASE WHEN (ID = 'm') THEN MODEL END AS MODEL FROM B.MODELS",
                "CREATE VIEW B.VQN AS SELECT ID, CASE WHEN NOT (MODEL IS NULL) THEN MODEL END AS MODEL FROM B.VIF",
                "CREATE VIEW B.VQIN AS SELECT ID, CASE WHEN ID IN ('m', 'x') THEN MODEL END AS MODEL FROM B.MODELS",
                "CREATE VIEW B.VQCAST AS SELECT ID, CASE WHEN CAST(ID AS CHAR(1)) = 'm' THEN MODEL END AS MODEL "
                "FROM B.MODELS",
                "CREATE VIEW B.VQFN AS SELECT ID, CASE WHEN (UPPER(ID) = 'M') THEN MODEL END AS MODEL FROM B.MODELS",
                "CREATE VIEW B.VSC AS SELECT ID, CASE MODEL WHEN X'00' THEN NULL ELSE MODEL END AS MODEL FROM B.MODELS",
                "INSERT INTO B.MODELS VALUES ('m', VEKMX.DM_impClasFile('model.xml'))",
                "INSERT INTO B.MODELS VALUES ('n', VEKMX.DM_impClasFile('other.xml'))"})
                .exitStatus != 0 ||
        orxsql({"VIEWDB", "-f", dir + "/rows.sql"}).exitStatus != 0)
      fail("the database cannot be made through orxsql");
  }
  ~ViewDatabase() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

ViewDatabase& database() {
  static ViewDatabase db;
  return db;
}

struct Form {
  const char* name;
  const char* model;   // the score's model argument
  const char* from;    // M, and any table beside it
  const char* length;  // a LENGTH beside the score, or null
  const char* also;    // a further condition, or null
  const char* group = nullptr;  // what the rows are grouped by, or null: by the score's position
};
const Form kForms[] = {
    {"plain", "M.MODEL", "B.MODELS M", nullptr, nullptr},
    {"view", "M.MODEL", "B.V M", nullptr, nullptr},
    {"view of a view", "M.MODEL", "B.VV M", nullptr, nullptr},
    {"COALESCE", "COALESCE(M.MODEL, M.MODEL)", "B.MODELS M", nullptr, nullptr},
    {"LENGTH beside", "M.MODEL", "B.MODELS M", "LENGTH(M.MODEL)", nullptr},
    {"derived table in a derived table", "M.MODEL", "(SELECT ID, MODEL FROM (SELECT ID, MODEL FROM B.MODELS) Q) M",
     nullptr, nullptr},
    {"derived table over a view", "M.MODEL", "(SELECT ID, MODEL FROM B.V) M", nullptr, nullptr},
    {"view of a COALESCE", "M.MODEL", "B.VC M", nullptr, nullptr},
    {"view of a CASE", "M.MODEL", "B.VK M", nullptr, nullptr},
    {"NULLIF of two models", "NULLIF(M.MODEL, N.MODEL)", "B.MODELS M, B.MODELS N", nullptr, "N.ID = 'n'"},
    {"LENGTH of a COALESCE beside", "M.MODEL", "B.MODELS M", "LENGTH(COALESCE(M.MODEL, M.MODEL))", nullptr},
    {"view of a view of a CASE", "M.MODEL", "B.VVK M", nullptr, nullptr},
    {"derived table over a view of a CASE", "M.MODEL", "(SELECT ID, MODEL FROM B.VK) M", nullptr, nullptr},
    {"CAST to the model's type", "CAST(M.MODEL AS VEKMX.DM_CLASMODEL)", "B.MODELS M", nullptr, nullptr},
    {"view of a CAST", "M.MODEL", "B.VCAST M", nullptr, nullptr},
    {"null guard", "CASE WHEN M.MODEL IS NULL THEN NULL ELSE M.MODEL END", "B.MODELS M", nullptr, nullptr},
    {"null guard by IS NOT NULL", "CASE WHEN M.MODEL IS NOT NULL THEN M.MODEL END", "B.MODELS M", nullptr, nullptr},
    {"view computing its key", "M.MODEL", "B.VKEY M", nullptr, nullptr},
    {"view computing a key by arithmetic", "M.MODEL", "B.VSUM M", nullptr, "M.K = 2"},
    {"CAST around a COALESCE", "CAST(COALESCE(M.MODEL, N.MODEL) AS VEKMX.DM_CLASMODEL)", "B.MODELS M, B.MODELS N",
     nullptr, "N.ID = 'n'"},
    {"LENGTH of a CAST around a COALESCE beside", "M.MODEL", "B.MODELS M",
     "LENGTH(CAST(COALESCE(M.MODEL, M.MODEL) AS VEKMX.DM_CLASMODEL))", nullptr},
    {"view of an IFNULL", "M.MODEL", "B.VIF M", nullptr, nullptr},
    {"view computing columns by functions", "M.MODEL", "B.VFN M", nullptr, "M.U = 'M' AND M.L = 2"},
    {"view over a derived table", "M.MODEL", "B.VDT M", nullptr, nullptr},
    {"derived table of a COALESCE", "M.X", "(SELECT ID, COALESCE(MODEL, NULL) AS X FROM B.MODELS) M", nullptr,
     nullptr},
    {"derived table of *", "M.MODEL", "(SELECT * FROM B.MODELS) M", nullptr, nullptr},
    {"view of a CASE on a condition in parentheses", "M.MODEL", "B.VQP M", nullptr, nullptr},
    {"view of a null guard under NOT", "M.MODEL", "B.VQN M", nullptr, nullptr},
    {"view of a CASE on an IN list", "M.MODEL", "B.VQIN M", nullptr, nullptr},
    {"view of a CASE on a CAST", "M.MODEL", "B.VQCAST M", nullptr, nullptr},
    {"view of a CASE on a function", "M.MODEL", "B.VQFN M", nullptr, nullptr},
    {"derived table of a null guard in parentheses", "M.X",
     "(SELECT ID, CASE WHEN (MODEL IS NULL) THEN NULL ELSE MODEL END AS X FROM B.MODELS) M", nullptr, nullptr},
    {"derived table of a null guard over a view's IFNULL", "M.X",
     "(SELECT ID, CASE WHEN MODEL IS NOT NULL THEN MODEL END AS X FROM B.VIF) M", nullptr, nullptr},
    {"derived table of a COALESCE over a derived table's NULLIF", "M.Y",
     "(SELECT ID, COALESCE(X, NULL) AS Y FROM (SELECT ID, NULLIF(MODEL, NULL) AS X FROM B.MODELS) Q) M", nullptr,
     nullptr},
    {"derived table of a CASE on a comparison", "M.X",
     "(SELECT ID, CASE WHEN ID = 'm' THEN MODEL END AS X FROM B.MODELS) M", nullptr, nullptr},
    {"derived table of a simple CASE", "M.X", "(SELECT ID, CASE ID WHEN 'm' THEN MODEL END AS X FROM B.MODELS) M",
     nullptr, nullptr},
    {"derived table of a CASE on a comparison and a null test", "M.X",
     "(SELECT ID, CASE WHEN ID = 'm' AND MODEL IS NOT NULL THEN MODEL END AS X FROM B.MODELS) M", nullptr, nullptr},
    {"derived table of a CASE on a null test or a comparison", "M.X",
     "(SELECT ID, CASE WHEN MODEL IS NULL OR ID <> 'm' THEN NULL ELSE MODEL END AS X FROM B.MODELS) M", nullptr,
     nullptr},
    {"derived table of a CASE on a BETWEEN and a null test", "M.X",
     "(SELECT ID, CASE WHEN ID BETWEEN 'l' AND 'n' AND MODEL IS NOT NULL THEN MODEL END AS X FROM B.MODELS) M",
     nullptr, nullptr},
    {"derived table of a CASE on a comparison, grouped by the score's call", "M.X",
     "(SELECT ID, CASE WHEN ID = 'm' THEN MODEL END AS X FROM B.MODELS) M", nullptr, nullptr,
     "VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.X, R.DATA))"},
    {"derived table of * over a view of a COALESCE", "M.MODEL", "(SELECT * FROM B.VC) M", nullptr, nullptr},
    {"simple CASE on the model", "CASE M.MODEL WHEN X'00' THEN NULL ELSE M.MODEL END", "B.MODELS M", nullptr,
     nullptr},
    {"derived table of a simple CASE on the model", "M.X",
     "(SELECT ID, CASE MODEL WHEN X'00' THEN NULL ELSE MODEL END AS X FROM B.MODELS) M", nullptr, nullptr},
    {"view of a simple CASE on the model", "M.MODEL", "B.VSC M", nullptr, nullptr},
};

// The predicted class counted per class over the first rows rows.
std::string statement(const Form& form, long rows) {
  return std::string("SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(") + form.model + ", R.DATA)) AS P, " +
         (form.length ? std::string(form.length) + " AS L, " : "") + "COUNT(*) FROM B.ROWS R, " + form.from +
         " WHERE M.ID = 'm' AND R.ID <= " + std::to_string(rows) + (form.also ? std::string(" AND ") + form.also : "") +
         (form.group ? std::string(" GROUP BY ") + form.group : form.length ? " GROUP BY 1, 2" : " GROUP BY 1");
}

void BM_GroupedScorePeak(benchmark::State& state) {
  const Form& form = kForms[state.range(0)];
  const long rows = state.range(1);
  database();
  orxsql_bench::Run run;
  for (auto _ : state) {
    run = orxsql({"VIEWDB", statement(form, rows)});
    if (run.exitStatus != 0)
      fail(std::string("the statement failed: ") + statement(form, rows));
    state.SetIterationTime(run.cpuSeconds);
  }
  state.SetLabel(form.name);
  state.counters["peak_MiB"] = run.peakMiB;
  // The forms run at 1,000 rows first, the plain form first at each count.
  static std::map<long, double> plainPeak, thousandPeak;
  if (state.range(0) == 0)
    plainPeak[rows] = run.peakMiB;
  if (rows == 1000)
    thousandPeak[state.range(0)] = run.peakMiB;
  else if (thousandPeak.count(state.range(0)))
    state.counters["growth_from_1000_MiB"] = run.peakMiB - thousandPeak[state.range(0)];
  if (plainPeak.count(rows))
    state.counters["above_plain_MiB"] = run.peakMiB - plainPeak[rows];
}

void formsAndRows(benchmark::internal::Benchmark* b) {
  b->ArgNames({"form", "rows"});
  for (long rows : {1000L, kRows})
    for (int form = 0; form < static_cast<int>(sizeof kForms / sizeof kForms[0]); ++form)
      b->Args({form, rows});
}
BENCHMARK(BM_GroupedScorePeak)->Apply(formsAndRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
