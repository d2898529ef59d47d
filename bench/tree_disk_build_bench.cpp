// Building a tree with its attribute lists on disk against the same build in memory, on the
// synthetic classification data (function F2) through the build entry point. The disk build reads
// TREE_DISK_ROWS rows (5,000,000 by default), the memory build TREE_MEMORY_ROWS (1,000,000); both
// tables live in a database file kept under TREE_DISK_DIR (/tmp/tree_disk_build by default) and made
// only when missing, since writing millions of rows takes longer than a build. Run each benchmark in
// a process of its own (--benchmark_filter): the peak resident size counter is the process's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unicode/locid.h>

#include "bench/synthetic_classification.h"
#include "common/message.h"
#include "db/database_descr_cs.h"
#include "kernels/tree/tree_entry.h"
#include "params/tree_classif_parameters.h"
#include "platform/orx/orx_admin.h"
#include "results/model/headed_model.h"

namespace {

long rowsFrom(const char* variable, long fallback) {
  const char* text = std::getenv(variable);
  const long n = text ? std::atol(text) : 0;
  return n > 0 ? n : fallback;
}

// A build on BENCH.<table>: the nine attributes of a person (car and zip code categorical), the
// group as the class; lists written into directory.
std::string buildSettings(const std::string& table, const std::string& options) {
  static const char* const names[] = {"SALARY", "COMMISSION", "AGE",    "ELEVEL", "CAR",
                                      "ZIPCODE", "HVALUE",     "HYEARS", "LOAN",   "CLASS"};
  std::string columns, fields;
  for (int c = 0; c < 10; ++c) {
    const bool whole = c == 3 || c == 4 || c == 5 || c == 7;
    columns += "<Column name=\"" + std::string(names[c]) + "\" alias=\"" + names[c] + "\" sqlType=\"" +
               (c == 9 ? "VARCHAR" : whole ? "INTEGER" : "DOUBLE") + "\"/>";
    fields += "<MiningField name=\"" + std::string(names[c]) + "\" type=\"" +
              (c == 4 || c == 5 || c == 9 ? "categorical" : "numerical") + "\"/>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DataMining type=\"DM_Task\" version=\"8.1\">"
         "<MiningTask name=\"build\" trainData=\"train\"><MiningData name=\"train\" tableName=\"BENCH." +
         table + "\">" + columns + "</MiningData><MiningSettings powerOptions=\"" + options +
         "\"><LogicalDataSpec>" + fields +
         "</LogicalDataSpec><FieldUsageEntry field=\"CLASS\" usageType=\"target\"/>"
         "<ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings></MiningTask></DataMining>";
}

// The kept database: made with both tables on first use, reused afterwards.
class DiskBenchDatabase {
public:
  DiskBenchDatabase() {
    const char* kept = std::getenv("TREE_DISK_DIR");
    dir = kept ? kept : "/tmp/tree_disk_build";
    mkdir(dir.c_str(), 0700);
    listDir = dir + "/lists";
    mkdir(listDir.c_str(), 0700);
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    const std::string path = dir + "/TREEDISK.db";
    const std::string done = dir + "/TREEDISK.ready";
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, &english);
    struct stat seen{};
    if (stat(done.c_str(), &seen) != 0) {
      std::remove(path.c_str());
      char message[256];
      if (orxCreateDatabase("TREEDISK", message, sizeof message) != 0)
        fail("cannot create the database");
      SQLHENV env = nullptr;
      SQLHDBC dbc = nullptr;
      SQLAllocEnv(&env);
      SQLAllocConnect(env, &dbc);
      if (SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TREEDISK")), SQL_NTS, nullptr, 0, nullptr,
                     0) != SQL_SUCCESS ||
          !synthetic::writeTable(dbc, path, "BENCH", "F2DISK", rowsFrom("TREE_DISK_ROWS", 5000000), 2, 1) ||
          !synthetic::writeTable(dbc, path, "BENCH", "F2MEMORY", rowsFrom("TREE_MEMORY_ROWS", 1000000), 2, 1))
        fail("cannot write the tables");
      SQLDisconnect(dbc);
      SQLFreeConnect(dbc);
      SQLFreeEnv(env);
      orxClearServerConnection();
      if (FILE* marker = std::fopen(done.c_str(), "w"))
        std::fclose(marker);
    }
    short rc = 0;
    descriptor = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, VEKString("TREEDISK"));
    if (rc < 0)
      fail("cannot describe the database");
  }
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "tree_disk_build_bench: %s\n", what);
    std::abort();
  }

  std::string dir, listDir;
  std::unique_ptr<VEKORXDatabaseDescrCS> descriptor;
};

DiskBenchDatabase& database() {
  static DiskBenchDatabase instance;
  return instance;
}

// One whole build of table with options per iteration; rows of the table for the rate.
void buildTree(benchmark::State& state, const char* table, const std::string& options, long rows) {
  DiskBenchDatabase& bench = database();
  const std::string text = buildSettings(table, options);
  double errorRate = -1;
  for (auto _ : state) {
    short rc = 0;
    VEKTreeClassifParameters parameters(rc, text.c_str(), bench.descriptor.get(), nullptr, nullptr);
    if (rc < 0 || parameters.checkParameters() < 0)
      DiskBenchDatabase::fail("the settings were refused");
    VEKHeadedModel* model = nullptr;
    if (vekTreeClassBuild(&parameters, model, VEK_CALLTYPE_ROUTINE) < 0 || !model)
      DiskBenchDatabase::fail("the build failed");
    int missing = 1;
    model->getErrorRate(errorRate, missing);
    delete model;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
  state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["training_error_percent"] = errorRate;
  state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_TreeBuildListsOnDiskF2(benchmark::State& state) {
  buildTree(state, "F2DISK", "-onDisk -space " + database().listDir, rowsFrom("TREE_DISK_ROWS", 5000000));
}
BENCHMARK(BM_TreeBuildListsOnDiskF2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_TreeBuildListsInMemoryF2(benchmark::State& state) {
  buildTree(state, "F2MEMORY", "-buf 2047", rowsFrom("TREE_MEMORY_ROWS", 1000000));
}
BENCHMARK(BM_TreeBuildListsInMemoryF2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
