// Neural classification scoring: a network of 20 continuous inputs, 10 hidden logistic neurons and 3
// output neurons, imported from its PMML text into a model table and applied in a SELECT to 1,000,000
// rows of 20 DOUBLE columns (NEURAL_SCORE_ROWS sets the count); every result row is fetched through the
// call-level interface, as a client reads it. The same network is also scored in process: rows given as
// row documents (record feeder, input activations, forward pass, class choice), and the forward pass
// alone on inputs set directly. Counters: rows per second and the peak resident size.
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
#include "scoring/neural/neural_network.h"

namespace {

// These sizes shape the PMML, the table and the row documents alike. The column ranges in
// scoringSelect are written out up to 14, so a larger kInputs lengthens just its last step, which
// now nests six calls for V15 to V20.
constexpr int kInputs = 20, kHidden = 10, kOutputs = 3;

// Read both when the table is filled and when the fetched rows are counted, so the setting has to
// stay the same for the whole run.
long rowCount() { return scoring_bench::rowsFrom("NEURAL_SCORE_ROWS", 1000000); }

[[noreturn]] void fail(const std::string& what) { scoring_bench::fail("neural_scoring_bench", what); }

// The network's PMML: inputs V1..V20 normalised from [0, 1], weights drawn from a fixed seed.
std::string networkPMML() {
  // The seed makes each call return the same text, so the SELECT and the in-process benchmarks
  // score one network. Values are drawn in output order, a neuron's bias before its weights;
  // reordering the draws gives another network.
  std::mt19937_64 random(64);
  std::uniform_real_distribution<double> weight(-1.0, 1.0);
  std::ostringstream out;
  // 17 significant digits are enough for a double to survive the trip through text unchanged.
  out.precision(17);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><DataDictionary>";
  for (int i = 1; i <= kInputs; ++i)
    out << "<DataField name=\"V" << i << "\" optype=\"continuous\"/>";
  out << "<DataField name=\"KIND\" optype=\"categorical\"><Value value=\"k0\"/><Value value=\"k1\"/>"
         "<Value value=\"k2\"/></DataField></DataDictionary>"
         "<NeuralNetwork functionName=\"classification\" activationFunction=\"logistic\"><MiningSchema>";
  for (int i = 1; i <= kInputs; ++i)
    out << "<MiningField name=\"V" << i << "\" outliers=\"asExtremeValues\" lowValue=\"0\" highValue=\"1\"/>";
  out << "<MiningField name=\"KIND\" usageType=\"predicted\"/></MiningSchema><NeuralInputs>";
  for (int i = 1; i <= kInputs; ++i)
    out << "<NeuralInput id=\"i" << i << "\"><DerivedField><NormContinuous field=\"V" << i
        << "\"><LinearNorm orig=\"0\" norm=\"0\"/><LinearNorm orig=\"1\" norm=\"1\"/></NormContinuous>"
           "</DerivedField></NeuralInput>";
  out << "</NeuralInputs><NeuralLayer>";
  for (int h = 1; h <= kHidden; ++h) {
    out << "<Neuron id=\"h" << h << "\" bias=\"" << weight(random) << "\">";
    // Each hidden neuron is connected to every input. Weights are stretched to [-3, 3), while
    // biases stay in [-1, 1).
    for (int i = 1; i <= kInputs; ++i)
      out << "<Con from=\"i" << i << "\" weight=\"" << 3 * weight(random) << "\"/>";
    out << "</Neuron>";
  }
  out << "</NeuralLayer><NeuralLayer>";
  for (int o = 0; o < kOutputs; ++o) {
    out << "<Neuron id=\"o" << o << "\" bias=\"" << weight(random) << "\">";
    for (int h = 1; h <= kHidden; ++h)
      out << "<Con from=\"h" << h << "\" weight=\"" << 3 * weight(random) << "\"/>";
    out << "</Neuron>";
  }
  out << "</NeuralLayer><NeuralOutputs>";
  // Output neuron oN stands for category kN, so the outputs cover the three KIND values declared
  // in the data dictionary.
  for (int o = 0; o < kOutputs; ++o)
    out << "<NeuralOutput outputNeuron=\"o" << o << "\"><DerivedField><NormDiscrete field=\"KIND\" value=\"k" << o
        << "\"/></DerivedField></NeuralOutput>";
  out << "</NeuralOutputs></NeuralNetwork></PMML>";
  return out.str();
}

// Row r's values, the same in the table and in process.
std::vector<double> rowValues(std::mt19937_64& random) {
  // The distribution is created anew for each row, so a row depends on the generator's state
  // alone. Callers that start from seed 1 and take one row at a time get the same sequence.
  std::uniform_real_distribution<double> value(0.0, 1.0);
  std::vector<double> v(kInputs);
  for (double& x : v)
    x = value(random);
  return v;
}

class NeuralDatabase : public scoring_bench::Database {
public:
  NeuralDatabase() : Database("neural_scoring_bench", "NEURALSCORE", VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR) {
    std::string columns = "(ID INTEGER";
    for (int i = 1; i <= kInputs; ++i)
      columns += ", V" + std::to_string(i) + " DOUBLE";
    exec("CREATE TABLE BENCH.NNSCORE " + columns + ")");
    writeRows();
    exec("CREATE TABLE BENCH.MODELS (ID INTEGER, MODEL VEKMX.DM_CLASMODEL)");
    std::string pmml = networkPMML();
    // The PMML is pasted into a single-quoted SQL literal without escaping. That works because
    // networkPMML quotes its attributes with double quotes and writes no apostrophe.
    exec("INSERT INTO BENCH.MODELS VALUES (1, VEKMX.DM_impClasModel('" + pmml + "'))");
  }

private:
  // The rows go straight into the database file in one transaction.
  void writeRows() {
    std::mt19937_64 random(1);
    insertRows("BENCH.NNSCORE", 1 + kInputs, rowCount(), [&random](sqlite3_stmt* insert, long r) {
      sqlite3_bind_int64(insert, 1, r);
      const std::vector<double> v = rowValues(random);
      // Parameters count from 1 and the first is the ID, so V1 (i = 0) binds to parameter 2 and
      // V20 to parameter 21.
      for (int i = 0; i < kInputs; ++i)
        sqlite3_bind_double(insert, i + 2, v[static_cast<size_t>(i)]);
    });
  }
};

// The table and model are built on the first call and kept for the life of the process, so
// repeated runs of the benchmark function don't load the rows again.
NeuralDatabase& database() {
  static NeuralDatabase instance;
  return instance;
}

double peakResidentMiB() { return static_cast<double>(scoring_bench::peakResidentKiB()) / 1024.0; }

// The row document is built in three steps of seven columns at most: the statement parser takes no
// deeper nesting of function calls.
std::string columnsFrom(int first, const char* table) {
  // Each name gets a leading comma so that the list can follow "AS D" directly: from 8 with table
  // R it gives ", R.V8, R.V9" and so on up to R.V20.
  std::string list;
  for (int i = first; i <= kInputs; ++i)
    list += std::string(", ") + table + ".V" + std::to_string(i);
  return list;
}
// Each pass wraps the document so far as the first argument of a new call, so the lowest column
// ends up innermost. D1.D with columns 8 to 9 becomes VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(D1.D,
// 'V8', D1.V8), 'V9', D1.V9).
std::string addColumns(std::string document, int first, int last, const char* table) {
  for (int i = first; i <= last; ++i)
    document = "VEKMX.DM_APPLDATA(" + document + ", 'V" + std::to_string(i) + "', " + table + ".V" + std::to_string(i) + ")";
  return document;
}
// The innermost SELECT builds D from V1 to V7 and passes V8 to V20 through; the next adds V8 to
// V14 and passes on the rest; the outer one adds V15 to V20 inside the apply call, again seven
// calls deep. The condition on M.ID keeps the cross join at one result per row.
std::string scoringSelect() {
  const std::string first = "SELECT " + addColumns("VEKMX.DM_APPLDATA('V1', R.V1)", 2, 7, "R") + " AS D" +
                            columnsFrom(8, "R") + " FROM BENCH.NNSCORE R";
  const std::string second =
      "SELECT " + addColumns("D1.D", 8, 14, "D1") + " AS D" + columnsFrom(15, "D1") + " FROM (" + first + ") D1";
  return "SELECT VEKMX.DM_applyClasModel(M.MODEL, " + addColumns("D2.D", 15, kInputs, "D2") + ") AS A FROM (" +
         second + ") D2, BENCH.MODELS M WHERE M.ID = 1";
}

void BM_NeuralScoringSelect(benchmark::State& state) {
  // Fetched before the timing loop, so building the database is not measured.
  NeuralDatabase& bench = database();
  const std::string query = "SELECT VEKMX.DM_getPredClass(S.A), VEKMX.DM_getConfidence(S.A) FROM (" + scoringSelect() + ") S";
  long scored = 0;
  for (auto _ : state) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(bench.dbc, &stmt);
    char label[64];
    double confidence = 0;
    SQLINTEGER labelInd = 0, confidenceInd = 0;
    // The bound variables are overwritten by each fetch and must stay in scope until the statement
    // is dropped.
    SQLBindCol(stmt, 1, SQL_C_CHAR, label, sizeof label, &labelInd);
    SQLBindCol(stmt, 2, SQL_C_DOUBLE, &confidence, sizeof confidence, &confidenceInd);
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
    // An error ends this loop just as the end of the data does; the row count check below is what
    // catches a result cut short.
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
      scored += labelInd > 0;
    SQLFreeStmt(stmt, SQL_DROP);
    if (scored != rowCount())
      fail("not every row was scored");
  }
  // The counter is multiplied by the iterations and divided by the time: two passes over 1,000,000
  // rows in 4 seconds give 500,000 rows/s.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MiB"] = peakResidentMiB();
}
// Wall-clock time also covers waiting and work outside the calling thread, which its CPU time
// would miss.
BENCHMARK(BM_NeuralScoringSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

// The network loaded in process, as the kernel holds it.
struct LoadedNetwork {
  VEKNeuralNetwork network;
  std::vector<VEKString> labels;
  LoadedNetwork() {
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, &english);
    std::string pmml = networkPMML();
    VEKDMemData text;
    // The text points into pmml without copying it, so pmml has to outlive the loadPMML call.
    text.data = &pmml[0];
    text.length = static_cast<long>(pmml.size());
    VEKLangContext context;
    if (network.loadPMML(text, &context) != 0)
      fail("the network does not load");
    // Fetched once here so that the timed loops can hand the labels to classify without asking for
    // them per row.
    labels = network.getClassLabels();
  }
};

// Row documents as the row-building functions write them (a cycle of 10,000 distinct rows).
std::vector<std::string> rowDocuments() {
  std::vector<std::string> documents;
  std::mt19937_64 random(1);
  for (int r = 0; r < 10000; ++r) {
    std::ostringstream out;
    // Values are rounded to 15 digits here, so they can differ in the last places from the doubles
    // that BM_NeuralForwardPass sets.
    out.precision(15);
    out << "<row>";
    const std::vector<double> v = rowValues(random);
    for (int i = 0; i < kInputs; ++i)
      out << "<column name=\"V" << i + 1 << "\">" << v[static_cast<size_t>(i)] << "</column>";
    out << "</row>";
    documents.push_back(out.str());
  }
  return documents;
}

void BM_NeuralScoringRowDocuments(benchmark::State& state) {
  LoadedNetwork loaded;
  const std::vector<std::string> documents = rowDocuments();
  VEKModelPredictedClass result;
  size_t r = 0;
  for (auto _ : state) {
    // This leaves the row's activations in the network, where classify picks them up, so the two
    // calls must stay in this order.
    loaded.network.computeActivations(documents[r].c_str());
    loaded.network.classify(result, loaded.labels);
    benchmark::DoNotOptimize(result.confidence);
    // Steps to the next document and returns to 0 after index 9999.
    r = r + 1 == documents.size() ? 0 : r + 1;
  }
  state.counters["rows/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NeuralScoringRowDocuments);

void BM_NeuralForwardPass(benchmark::State& state) {
  LoadedNetwork loaded;
  std::mt19937_64 random(1);
  std::vector<std::vector<double>> rows;
  for (int r = 0; r < 10000; ++r)
    rows.push_back(rowValues(random));
  // A reference, not a copy: the activations set in the loop must reach the network's own inputs.
  std::vector<VEKNeuralInput>& inputs = loaded.network.getInputs();
  VEKModelPredictedClass result;
  size_t r = 0;
  for (auto _ : state) {
    // Input i takes column i of the row, which relies on the inputs keeping their PMML order, V1
    // first, and on there being no more than the 20 values of a row.
    for (size_t i = 0; i < inputs.size(); ++i)
      inputs[i].setNumericActivation(rows[r][i]);
    loaded.network.computeLayers();
    loaded.network.classify(result, loaded.labels);
    benchmark::DoNotOptimize(result.confidence);
    r = r + 1 == rows.size() ? 0 : r + 1;
  }
  // One iteration scores one row, so the rate is simply iterations per second.
  state.counters["rows/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NeuralForwardPass);

} // namespace
