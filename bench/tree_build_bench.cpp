// Building a tree on the classic synthetic classification data (function F2, 1,000,000 rows, set by
// TREE_BENCH_ROWS) stored in a table of an embedded-ORX database file, read through the tree
// parameters and the input cursor as a build reads it: the reading into attribute lists alone, and
// the whole build through its entry point. Counters: rows per second, the kernel's bytes per row of
// the lists, the growth of the peak resident size per row, the training error. TREE_BENCH_KEEP names
// a directory that keeps the database file (TREEBENCH.db, tables BENCH.F2TRAIN and BENCH.F2TEST) for
// the comparison script tree_compare.py. The built tree classifies the 100,000 rows of BENCH.F2TEST
// (drawn with another seed) through the test entry point, and its accuracy there is a counter too;
// TREE_BENCH_PMML names a file that receives the built model's PMML (to compare trees of two builds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unicode/locid.h>

#include "bench/synthetic_classification.h"
#include "common/message.h"
#include "db/database_descr_cs.h"
#include "kernels/tree/training_lists.h"
#include "kernels/tree/tree_entry.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"
#include "kernels/tree/tree_classifier.h"
#include "params/tree_classif_parameters.h"
#include "platform/orx/orx_admin.h"

namespace {

long rowCount() {
  const char* text = std::getenv("TREE_BENCH_ROWS");
  const long n = text ? std::atol(text) : 0;
  return n > 0 ? n : 1000000;
}

std::string settings(const std::string& table, bool test = false) { return synthetic::taskText(table, test); }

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

// The share of the test rows that model classifies right: the diagonal of the confusion matrix the
// test task returns over all its cells.
double testAccuracy(TreeBenchDatabase& bench, VEKHeadedModel& model) {
  VEKDMemData pmml;
  if (model.getPMMLUTF16BEInBuffer(pmml) < 0)
    TreeBenchDatabase::fail("the model has no PMML");
  VEKLangContext context;
  context.converter = model.getConverter();
  context.isUTF16BE = 1;
  short rc = 0;
  const std::string text = settings("BENCH.F2TEST", true);
  VEKTreeClassifParameters parameters(rc, text.c_str(), bench.descriptor.get(), &pmml, &context);
  if (rc < 0 || parameters.checkParameters() < 0)
    TreeBenchDatabase::fail("the test settings were refused");
  VEKHeadedModel* tested = nullptr;
  if (vekTreeClassTest(&parameters, tested, VEK_CALLTYPE_ROUTINE, &model) < 0 || !tested)
    TreeBenchDatabase::fail("the test failed");
  const std::string result = pmmlText(*tested);
  delete tested;
  const size_t matrix = result.find("<X-ConfusionMatrix>");
  const size_t end = result.find("</X-ConfusionMatrix>", matrix);
  double total = 0, diagonal = 0;
  size_t row = 0;
  for (size_t at = result.find("<Array", matrix); matrix != std::string::npos && at < end;
       at = result.find("<Array", at + 1), ++row) {
    const size_t open = result.find('>', at) + 1;
    std::istringstream in(result.substr(open, result.find("</Array>", open) - open));
    size_t column = 0;
    for (double cell; in >> cell; ++column) {
      total += cell;
      diagonal += column == row ? cell : 0;
    }
  }
  return total > 0 ? diagonal / total : -1;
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

// The whole build through its entry point: reading, growing, pruning, classifying the training rows
// and making the headed model. The last model built is tested afterwards, outside the timing.
void BM_TreeBuildF2(benchmark::State& state) {
  TreeBenchDatabase& bench = database();
  const std::string text = settings("BENCH.F2TRAIN");
  const long residentBefore = peakResidentKiB();
  double errorRate = -1;
  std::unique_ptr<VEKHeadedModel> last;
  for (auto _ : state) {
    short rc = 0;
    VEKTreeClassifParameters parameters(rc, text.c_str(), bench.descriptor.get(), nullptr, nullptr);
    if (rc < 0 || parameters.checkParameters() < 0)
      TreeBenchDatabase::fail("the settings were refused");
    VEKHeadedModel* model = nullptr;
    if (vekTreeClassBuild(&parameters, model, VEK_CALLTYPE_ROUTINE) < 0 || !model)
      TreeBenchDatabase::fail("the build failed");
    int missing = 1;
    model->getErrorRate(errorRate, missing);
    last.reset(model);
  }
  const long residentAfter = peakResidentKiB();
  const double accuracy = testAccuracy(bench, *last);
  if (const char* file = std::getenv("TREE_BENCH_PMML")) {
    const std::string text = pmmlText(*last);
    if (FILE* out = std::fopen(file, "w")) {
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
  }
  const double rows = static_cast<double>(rowCount());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rowCount()));
  state.counters["rows/s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["training_error_percent"] = errorRate;
  state.counters["accuracy"] = accuracy;
  state.counters["peak_rss_growth_bytes/row"] =
      static_cast<double>(residentAfter - residentBefore) * 1024.0 / rows;
}
BENCHMARK(BM_TreeBuildF2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
