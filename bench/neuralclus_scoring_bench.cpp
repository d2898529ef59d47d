// Centre-based neural clustering scoring: a model of 10 fields (8 continuous, 2 categorical of four
// categories: 16 input neurons) and 20 cluster centres, imported from its PMML text into a model table
// with the clustering import function and applied in a SELECT to 1,000,000 rows (NEURALCLUS_SCORE_ROWS
// sets the count); every result row is fetched through the call-level interface, as a client reads
// it. The same model is also scored in process: through the kernel on row documents (record feeder,
// input activations, distances, cluster choice), and the distances and choice alone on activations set
// directly, and the result texts of scored rows alone. Counters: rows per second and the peak resident
// size.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <unicode/locid.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/scoring_bench_database.h"
#include "common/message.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "scoring/neuralclus/kohonen_scoring.h"
#include "scoring/neuralclus/neuralclus_kernel.h"

namespace {

constexpr int kContinuous = 8, kCategorical = 2, kFields = kContinuous + kCategorical, kCategories = 4,
              kClusters = 20;
constexpr int kNeurons = kContinuous + kCategorical * kCategories;

long rowCount() { return scoring_bench::rowsFrom("NEURALCLUS_SCORE_ROWS", 1000000); }

[[noreturn]] void fail(const std::string& what) { scoring_bench::fail("neuralclus_scoring_bench", what); }

std::string fieldName(int f) { return "V" + std::to_string(f + 1); }

// The model's PMML: continuous fields V1..V8 normalised from [0, 1], categorical V9 and V10 of the
// values c0..c3, centres drawn from a fixed seed.
std::string modelPMML() {
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> coordinate(0.0, 1.0);
  std::ostringstream out;
  out.precision(17);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><DataDictionary>";
  for (int f = 0; f < kFields; ++f) {
    if (f < kContinuous) {
      out << "<DataField name=\"" << fieldName(f) << "\" optype=\"continuous\"/>";
      continue;
    }
    out << "<DataField name=\"" << fieldName(f) << "\" optype=\"categorical\">";
    for (int c = 0; c < kCategories; ++c)
      out << "<Value value=\"c" << c << "\"/>";
    out << "</DataField>";
  }
  out << "</DataDictionary><ClusteringModel modelName=\"bench\" modelClass=\"centerBased\" numberOfClusters=\""
      << kClusters << "\"><MiningSchema>";
  for (int f = 0; f < kFields; ++f)
    out << "<MiningField name=\"" << fieldName(f) << "\""
        << (f < kContinuous ? " outliers=\"asExtremeValues\" lowValue=\"0\" highValue=\"1\"" : "") << "/>";
  out << "</MiningSchema><ComparisonMeasure kind=\"distance\"><squaredEuclidean/></ComparisonMeasure><CenterFields>";
  for (int f = 0; f < kFields; ++f) {
    if (f < kContinuous) {
      out << "<DerivedField><NormContinuous field=\"" << fieldName(f) << "\"><LinearNorm orig=\"0\" norm=\"0\"/>"
          << "<LinearNorm orig=\"1\" norm=\"1\"/></NormContinuous></DerivedField>";
      continue;
    }
    for (int c = 0; c < kCategories; ++c)
      out << "<DerivedField><NormDiscrete field=\"" << fieldName(f) << "\" value=\"c" << c << "\"/></DerivedField>";
  }
  out << "</CenterFields>";
  for (int f = 0; f < kFields; ++f)
    out << "<ClusteringField field=\"" << fieldName(f) << "\" compareFunction=\"absDiff\"/>";
  for (int k = 0; k < kClusters; ++k) {
    out << "<Cluster name=\"cluster " << k + 1 << "\"><Array n=\"" << kNeurons << "\" type=\"real\">";
    for (int n = 0; n < kNeurons; ++n)
      out << (n ? " " : "") << coordinate(random);
    out << "</Array></Cluster>";
  }
  out << "</ClusteringModel></PMML>";
  return out.str();
}

// One row's values: the continuous ones, then the category index of each categorical field.
struct RowValues {
  std::vector<double> continuous;
  std::vector<int> categories;
};
RowValues rowValues(std::mt19937_64& random) {
  std::uniform_real_distribution<double> value(0.0, 1.0);
  std::uniform_int_distribution<int> category(0, kCategories - 1);
  RowValues v;
  for (int f = 0; f < kContinuous; ++f)
    v.continuous.push_back(value(random));
  for (int f = 0; f < kCategorical; ++f)
    v.categories.push_back(category(random));
  return v;
}

class ClusDatabase : public scoring_bench::Database {
public:
  ClusDatabase() : Database("neuralclus_scoring_bench", "CLUSSCORE", VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR) {
    std::string columns = "(ID INTEGER";
    for (int f = 0; f < kFields; ++f)
      columns += ", " + fieldName(f) + (f < kContinuous ? " DOUBLE" : " VARCHAR(8)");
    exec("CREATE TABLE BENCH.CLUSSCORE " + columns + ")");
    writeRows();
    exec("CREATE TABLE BENCH.MODELS (ID INTEGER, MODEL VEKMX.DM_CLUSTERINGMODEL)");
    exec("INSERT INTO BENCH.MODELS VALUES (1, VEKMX.DM_impClusModel('" + modelPMML() + "'))");
  }

private:
  // The rows go straight into the database file in one transaction.
  void writeRows() {
    std::mt19937_64 random(1);
    insertRows("BENCH.CLUSSCORE", 1 + kFields, rowCount(), [&random](sqlite3_stmt* insert, long r) {
      sqlite3_bind_int64(insert, 1, r);
      const RowValues v = rowValues(random);
      for (int f = 0; f < kContinuous; ++f)
        sqlite3_bind_double(insert, f + 2, v.continuous[static_cast<size_t>(f)]);
      for (int f = 0; f < kCategorical; ++f) {
        const std::string category = "c" + std::to_string(v.categories[static_cast<size_t>(f)]);
        sqlite3_bind_text(insert, kContinuous + f + 2, category.c_str(), -1, SQLITE_TRANSIENT);
      }
    });
  }
};

ClusDatabase& database() {
  static ClusDatabase instance;
  return instance;
}

double peakResidentMiB() { return static_cast<double>(scoring_bench::peakResidentKiB()) / 1024.0; }

// The row document is built in two steps of seven columns at most: the statement parser takes no
// deeper nesting of function calls.
std::string addColumns(std::string document, int first, int last, const char* table) {
  for (int f = first; f <= last; ++f)
    document = "VEKMX.DM_APPLDATA(" + document + ", '" + fieldName(f) + "', " + table + "." + fieldName(f) + ")";
  return document;
}
std::string scoringSelect() {
  std::string rest;
  for (int f = 7; f < kFields; ++f)
    rest += ", R." + fieldName(f);
  const std::string first =
      "SELECT " + addColumns("VEKMX.DM_APPLDATA('V1', R.V1)", 1, 6, "R") + " AS D" + rest + " FROM BENCH.CLUSSCORE R";
  return "SELECT VEKMX.DM_applyClusModel(M.MODEL, " + addColumns("D1.D", 7, kFields - 1, "D1") + ") AS A FROM (" +
         first + ") D1, BENCH.MODELS M WHERE M.ID = 1";
}

void BM_NeuralClusScoringSelect(benchmark::State& state) {
  ClusDatabase& bench = database();
  const std::string query =
      "SELECT VEKMX.DM_getClusterID(S.A), VEKMX.DM_getQuality(S.A) FROM (" + scoringSelect() + ") S";
  long scored = 0;
  for (auto _ : state) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(bench.dbc, &stmt);
    SQLINTEGER cluster = 0, clusterInd = 0, qualityInd = 0;
    double quality = 0;
    SQLBindCol(stmt, 1, SQL_C_LONG, &cluster, sizeof cluster, &clusterInd);
    SQLBindCol(stmt, 2, SQL_C_DOUBLE, &quality, sizeof quality, &qualityInd);
    const SQLRETURN executed =
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS);
    if (executed != SQL_SUCCESS && executed != SQL_SUCCESS_WITH_INFO) {
      SQLCHAR text[512] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      SQLError(nullptr, nullptr, stmt, nullptr, &native, text, sizeof text, &length);
      fail("the scoring query failed: " + std::string(reinterpret_cast<char*>(text)));
    }
    scored = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
      scored += clusterInd >= 0 && cluster >= 1;
    SQLFreeStmt(stmt, SQL_DROP);
    if (scored != rowCount())
      fail("not every row was scored");
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_NeuralClusScoringSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model opened in process, as the apply opens it.
struct OpenedModel {
  VEKNeuralClusHandle* handle = nullptr;
  OpenedModel() {
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, &english);
    std::string pmml = modelPMML();
    VEKDMemData text;
    text.data = &pmml[0];
    text.length = static_cast<long>(pmml.size());
    VEKLangContext context;
    if (vekNeuralClusOpen(text, nullptr, &context, &handle) != 0)
      fail("the model does not load");
  }
  ~OpenedModel() { vekNeuralModelFree(handle); }
};

// Row documents as the row-building functions write them (a cycle of 10,000 distinct rows).
std::vector<std::string> rowDocuments() {
  std::vector<std::string> documents;
  std::mt19937_64 random(1);
  for (int r = 0; r < 10000; ++r) {
    std::ostringstream out;
    out.precision(15);
    out << "<row>";
    const RowValues v = rowValues(random);
    for (int f = 0; f < kContinuous; ++f)
      out << "<column name=\"" << fieldName(f) << "\">" << v.continuous[static_cast<size_t>(f)] << "</column>";
    for (int f = 0; f < kCategorical; ++f)
      out << "<column name=\"" << fieldName(kContinuous + f) << "\">c" << v.categories[static_cast<size_t>(f)]
          << "</column>";
    out << "</row>";
    documents.push_back(out.str());
  }
  return documents;
}

void BM_NeuralClusKernelRowDocuments(benchmark::State& state) {
  OpenedModel opened;
  const std::vector<std::string> documents = rowDocuments();
  VEKModelAssignedCluster* result = nullptr;
  size_t r = 0;
  for (auto _ : state) {
    if (vekNeuralClusFetch(opened.handle, documents[r].c_str(), &result) != 0)
      fail("a row is refused");
    benchmark::DoNotOptimize(result->confidence);
    r = r + 1 == documents.size() ? 0 : r + 1;
  }
  state.counters["rows/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NeuralClusKernelRowDocuments);

// The result texts alone: the records of the scored row documents written as the apply writes them,
// with the texts of recent numbers kept.
void BM_NeuralClusResultText(benchmark::State& state) {
  OpenedModel opened;
  std::vector<VEKModelAssignedCluster> records;
  for (const std::string& document : rowDocuments()) {
    VEKModelAssignedCluster* result = nullptr;
    if (vekNeuralClusFetch(opened.handle, document.c_str(), &result) != 0)
      fail("a row is refused");
    records.push_back(*result);
  }
  VEKResultNumberTexts texts;
  std::string text;
  size_t r = 0;
  for (auto _ : state) {
    vekModelAssignedClusterWrite(&records[r], text, texts);
    benchmark::DoNotOptimize(text.data());
    r = r + 1 == records.size() ? 0 : r + 1;
  }
  state.counters["rows/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NeuralClusResultText);

// The distances and the choice alone: the model's clusters compared with activations set directly.
void BM_NeuralClusDistancesAndChoice(benchmark::State& state) {
  OpenedModel opened;
  const VEKKohonenNetwork& network = *opened.handle->network;
  std::vector<double> activations(static_cast<size_t>(network.getNeuronCount()));
  std::vector<VEKKohonenCluster> clusters = network.getClusters();
  for (VEKKohonenCluster& c : clusters)
    for (size_t k = 0; k < c.sources.size(); ++k)
      c.sources[k] = &activations[k];
  std::mt19937_64 random(1);
  std::vector<std::vector<double>> rows;
  for (int r = 0; r < 10000; ++r) {
    const RowValues v = rowValues(random);
    std::vector<double> a(v.continuous);
    for (int f = 0; f < kCategorical; ++f)
      for (int c = 0; c < kCategories; ++c)
        a.push_back(c == v.categories[static_cast<size_t>(f)] ? 1.0 : 0.0);
    rows.push_back(a);
  }
  const double N = network.computeNormalizer();
  const VEKKohonenDistancePass distances(clusters);
  VEKModelAssignedCluster result;
  size_t r = 0;
  for (auto _ : state) {
    activations = rows[r];
    distances.run();
    vekKohonenAssign(clusters, 1, N, result);
    benchmark::DoNotOptimize(result.confidence);
    r = r + 1 == rows.size() ? 0 : r + 1;
  }
  state.counters["rows/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NeuralClusDistancesAndChoice);

} // namespace
