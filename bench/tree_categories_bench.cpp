// Building a tree on one categorical input of many distinct values: 250,000 rows (TREE_CATEGORIES_ROWS)
// of an embedded-ORX database table, the input drawn from k categories (the argument), the class (A, B
// or C) set by the category and changed at random in one row of five. Every node searches subsets of
// the categories its rows hold, so the cost of a build should follow those, not the k of the whole
// field. TREE_CATEGORIES_PMML names a directory that receives each built model's PMML as k<k>.pmml (to
// compare the trees of two builds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>

#include <sqlite3.h>
#include <unicode/locid.h>

#include "common/message.h"
#include "db/database_descr_cs.h"
#include "kernels/tree/tree_entry.h"
#include "params/tree_classif_parameters.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "results/model/headed_model.h"

namespace {

long rowCount() {
  const char* text = std::getenv("TREE_CATEGORIES_ROWS");
  const long n = text ? std::atol(text) : 0;
  return n > 0 ? n : 250000;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "tree_categories_bench: %s\n", what);
  std::abort();
}

// The database of the process; each k gets its own table, written on first use.
class CategoriesDatabase {
public:
  CategoriesDatabase() {
    char pattern[] = "/tmp/tree_categories_XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "";
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    path = dir + "/TREECATS.db";
    char message[256];
    if (dir.empty() || orxCreateDatabase("TREECATS", message, sizeof message) != 0)
      fail("cannot create the database");
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, &english);
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    if (SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TREECATS")), SQL_NTS, nullptr, 0, nullptr,
                   0) != SQL_SUCCESS)
      fail("cannot connect");
  }
  ~CategoriesDatabase() {
    descriptor.reset();
    orxClearServerConnection();
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    for (const char* suffix : {"", "-wal", "-shm"})
      std::remove((path + suffix).c_str());
    std::remove(dir.c_str());
  }

  // The table of k categories, BENCH.K<k>, made when first asked for.
  std::string table(long k) {
    const std::string name = "K" + std::to_string(k);
    if (made.insert(k).second) {
      if (!write(name, k))
        fail("cannot write the table");
      descriptor.reset();
    }
    if (!descriptor) {
      short rc = 0;
      descriptor = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, VEKString("TREECATS"));
      if (rc < 0)
        fail("cannot describe the database");
    }
    return "BENCH." + name;
  }

  std::unique_ptr<VEKORXDatabaseDescrCS> descriptor;

private:
  bool write(const std::string& name, long k) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    const std::string create = "CREATE TABLE BENCH." + name + " (ITEM VARCHAR(20), CLASS VARCHAR(1))";
    const SQLRETURN created =
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(create.c_str())), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    if (created != SQL_SUCCESS)
      return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      return false;
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    const std::string text = "INSERT INTO \"BENCH." + name + "\" VALUES (?, ?)";
    bool ok = sqlite3_prepare_v2(db, text.c_str(), -1, &insert, nullptr) == SQLITE_OK;
    std::mt19937_64 random(static_cast<uint64_t>(k));
    const char* classes[] = {"A", "B", "C"};
    for (long r = 0; ok && r < rowCount(); ++r) {
      // Every category is drawn at least once while rows last; the class follows the category.
      const uint64_t category = r < k ? static_cast<uint64_t>(r) : random() % static_cast<uint64_t>(k);
      const uint64_t noise = random() % 5;
      const uint64_t cls = noise == 0 ? random() % 3 : (category * 2654435761u >> 7) % 3;
      const std::string item = "I" + std::to_string(category);
      sqlite3_bind_text(insert, 1, item.c_str(), static_cast<int>(item.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, classes[cls], 1, SQLITE_STATIC);
      ok = sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
  }

  std::string dir, path;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  std::set<long> made;
};

CategoriesDatabase& database() {
  static CategoriesDatabase instance;
  return instance;
}

std::string taskText(const std::string& table) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DataMining type=\"DM_Task\" version=\"8.1\">"
         "<MiningTask name=\"build\" trainData=\"train\"><MiningData name=\"train\" tableName=\"" +
         table +
         "\"><Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>"
         "<Column name=\"CLASS\" alias=\"CLASS\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings>"
         "<LogicalDataSpec><MiningField name=\"ITEM\" type=\"categorical\"/>"
         "<MiningField name=\"CLASS\" type=\"categorical\"/></LogicalDataSpec>"
         "<FieldUsageEntry field=\"CLASS\" usageType=\"target\"/>"
         "<ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings></MiningTask></DataMining>";
}

// The PMML of a model as text (ASCII: the low byte of each UTF-16BE unit).
std::string pmmlText(VEKHeadedModel& model) {
  VEKDMemData block;
  std::string text;
  if (model.getPMMLUTF16BEInBuffer(block) < 0)
    return text;
  for (long i = 1; i < block.length; i += 2)
    text.push_back(block.data[i]);
  return text;
}

// The whole build through its entry point: reading, growing, pruning and making the headed model.
void BM_TreeBuildManyCategories(benchmark::State& state) {
  const long k = static_cast<long>(state.range(0));
  CategoriesDatabase& bench = database();
  const std::string text = taskText(bench.table(k));
  double errorRate = -1;
  std::unique_ptr<VEKHeadedModel> last;
  for (auto _ : state) {
    short rc = 0;
    VEKTreeClassifParameters parameters(rc, text.c_str(), bench.descriptor.get(), nullptr, nullptr);
    if (rc < 0 || parameters.checkParameters() < 0)
      fail("the settings were refused");
    VEKHeadedModel* model = nullptr;
    if (vekTreeClassBuild(&parameters, model, VEK_CALLTYPE_ROUTINE) < 0 || !model)
      fail("the build failed");
    int missing = 1;
    model->getErrorRate(errorRate, missing);
    last.reset(model);
  }
  if (const char* dir = std::getenv("TREE_CATEGORIES_PMML")) {
    const std::string pmml = pmmlText(*last);
    const std::string file = std::string(dir) + "/k" + std::to_string(k) + ".pmml";
    if (FILE* out = std::fopen(file.c_str(), "w")) {
      std::fwrite(pmml.data(), 1, pmml.size(), out);
      std::fclose(out);
    }
  }
  state.counters["training_error_percent"] = errorRate;
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TreeBuildManyCategories)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(150000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
