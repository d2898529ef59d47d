// Building a tree on the classic synthetic classification data (function F2, 1,000,000 rows, set by
// TREE_BENCH_ROWS) stored in a table of an embedded-ORX database file, read through the tree
// parameters and the input cursor as a build reads it. Counters: rows per second and the kernel's
// bytes per training row. TREE_BENCH_KEEP names a directory that keeps the database file
// (TREEBENCH.db, tables BENCH.F2TRAIN and BENCH.F2TEST) for the comparison script tree_compare.py.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unicode/locid.h>

#include "bench/synthetic_classification.h"
#include "common/message.h"
#include "db/database_descr_cs.h"
#include "kernels/tree/training_lists.h"
#include "kernels/tree/tree_classifier.h"
#include "params/tree_classif_parameters.h"
#include "platform/orx/orx_admin.h"

namespace {

long rowCount() {
  const char* text = std::getenv("TREE_BENCH_ROWS");
  const long n = text ? std::atol(text) : 0;
  return n > 0 ? n : 1000000;
}

// The settings of a build on a table of people: car and zip code categorical, the rest numbers.
std::string settings(const std::string& table) {
  std::string columns, fields;
  const char* names[] = {"SALARY", "COMMISSION", "AGE", "ELEVEL", "CAR", "ZIPCODE", "HVALUE", "HYEARS", "LOAN", "CLASS"};
  for (int c = 0; c < 10; ++c) {
    const bool categorical = c == 4 || c == 5 || c == 9;
    columns += std::string("<Column name=\"") + names[c] + "\" alias=\"" + names[c] + "\" sqlType=\"" +
               (c == 9 ? "VARCHAR" : c == 3 || c == 4 || c == 5 || c == 7 ? "INTEGER" : "DOUBLE") + "\"/>";
    fields += std::string("<MiningField name=\"") + names[c] + "\" type=\"" +
              (categorical ? "categorical" : "numerical") + "\"/>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DataMining type=\"DM_Task\" version=\"8.1\">"
         "<MiningTask name=\"build\" trainData=\"train\"><MiningData name=\"train\" tableName=\"" + table + "\">" +
         columns + "</MiningData><MiningSettings><LogicalDataSpec>" + fields +
         "</LogicalDataSpec><FieldUsageEntry field=\"CLASS\" usageType=\"target\"/>"
         "<ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings></MiningTask></DataMining>";
}

// The benchmark database with its training and test tables, made once per process.
class TreeBenchDatabase {
public:
  TreeBenchDatabase() {
    const char* keep = std::getenv("TREE_BENCH_KEEP");
    char pattern[] = "/tmp/tree_bench_XXXXXX";
    dir = keep ? keep : (mkdtemp(pattern) ? pattern : "");
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    path = dir + "/TREEBENCH.db";
    std::remove(path.c_str());
    char message[256];
    if (dir.empty() || orxCreateDatabase("TREEBENCH", message, sizeof message) != 0)
      fail("cannot create the database");
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, &english);
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    if (SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TREEBENCH")), SQL_NTS, nullptr, 0, nullptr,
                   0) != SQL_SUCCESS)
      fail("cannot connect");
    if (!synthetic::writeTable(dbc, path, "BENCH", "F2TRAIN", rowCount(), 2, 1) ||
        !synthetic::writeTable(dbc, path, "BENCH", "F2TEST", 100000, 2, 2))
      fail("cannot write the tables");
    short rc = 0;
    descriptor = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, VEKString("TREEBENCH"));
    if (rc < 0)
      fail("cannot describe the database");
  }
  ~TreeBenchDatabase() {
    descriptor.reset();
    orxClearServerConnection();
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    if (!std::getenv("TREE_BENCH_KEEP")) {
      for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
      std::remove(dir.c_str());
    }
  }
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "tree_build_bench: %s\n", what);
    std::abort();
  }

  std::string dir, path;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  std::unique_ptr<VEKORXDatabaseDescrCS> descriptor;
};

TreeBenchDatabase& database() {
  static TreeBenchDatabase instance;
  return instance;
}

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Reading the training rows into attribute lists through the parameters and the cursor: the part of
// the build before the tree grows.
void BM_TreeReadListsF2(benchmark::State& state) {
  TreeBenchDatabase& bench = database();
  const std::string text = settings("BENCH.F2TRAIN");
  int64_t charged = 0;
  const long residentBefore = peakResidentKiB();
  for (auto _ : state) {
    short rc = 0;
    VEKTreeClassifParameters parameters(rc, text.c_str(), bench.descriptor.get(), nullptr, nullptr);
    if (rc < 0 || parameters.checkParameters() < 0)
      TreeBenchDatabase::fail("the settings were refused");
    VEKDTreeParameterAdapter<VEKTreeClassifParameters> view(parameters);
    VEKDTreeGlobal tree;
    tree.parameters = &view;
    TreeKernelState kernel;
    kernel.memoryLimit = INT32_MAX;
    VEKDTreeClassifier model(&tree);
    if (model.readSettings() < 0)
      TreeBenchDatabase::fail("the settings could not be read");
    tree.recordCount = static_cast<int32_t>(tree.dataInput->getInputSize());
    AttributeList** lists = nullptr;
    int32_t count = 0;
    if (TrainingListReader(tree, kernel, *model.features).createLists(1.0f, lists, count) < 0)
      TreeBenchDatabase::fail("the lists could not be filled");
    charged = kernel.memoryInUse;
    for (int32_t i = 0; i < count; ++i)
      delete lists[i];
    delete[] lists;
    tree.dataInput->close();
  }
  const double rows = static_cast<double>(rowCount());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rowCount()));
  state.counters["rows/s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["kernel_bytes/row"] = static_cast<double>(charged) / rows;
  state.counters["peak_rss_growth_bytes/row"] =
      static_cast<double>(peakResidentKiB() - residentBefore) * 1024.0 / rows;
}
BENCHMARK(BM_TreeReadListsF2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
