// Logistic-regression scoring end to end through SQL: 1,000,000 rows of the synthetic people table
// (function F2, table BENCH.REGSCORE; REGRESSION_SCORE_ROWS sets the count) scored by a logistic model
// of 3 regression tables of 10 predictors each (7 numeric, 3 categorical), imported from its PMML text
// and stored in a model table. The query builds each row's document of the 10 columns with the
// row-building functions, applies the stored model and asks for the class and the confidence; every
// result row is fetched through the call-level interface. Counters: rows per second and the peak
// resident size. A second benchmark scores the same kind of row documents with the kernel alone (open
// once, fetch per row), which tells the kernel's share of the end-to-end time.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unicode/locid.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/scoring_bench_database.h"
#include "bench/synthetic_classification.h"
#include "common/message.h"
#include "platform/orx/orx_admin.h"
#include "scoring/regression/regression_kernel.h"

namespace {

long rowCount() { return scoring_bench::rowsFrom("REGRESSION_SCORE_ROWS", 1000000); }

using scoring_bench::diagnostic;

[[noreturn]] void fail(const std::string& what) { scoring_bench::fail("regression_scoring_bench", what); }

const char* const kNumeric[] = {"SALARY", "COMMISSION", "AGE", "ELEVEL", "HVALUE", "HYEARS", "LOAN"};
const char* const kCategorical[] = {"CAR", "ZIPCODE", "CLASS"};

// Three tables (good, fair, poor) over the same 10 fields with coefficients of the size of the values.
std::string modelText() {
  const double scale[] = {1e-5, 1e-5, 0.02, 0.1, 2e-6, 0.03, 1e-6};
  std::string text = "<PMML version=\"2.0\"><DataDictionary>";
  for (const char* name : kNumeric)
    text += std::string("<DataField name=\"") + name + "\" optype=\"continuous\"/>";
  for (const char* name : kCategorical)
    text += std::string("<DataField name=\"") + name + "\" optype=\"categorical\"/>";
  text += "<DataField name=\"RATING\" optype=\"categorical\"/></DataDictionary>"
          "<RegressionModel modelName=\"rating\" modelType=\"logisticRegression\" targetFieldName=\"RATING\">";
  const char* categories[] = {"good", "fair", "poor"};
  for (int t = 0; t < 3; ++t) {
    text += "<RegressionTable intercept=\"" + std::to_string(0.5 - 0.2 * t) + "\" targetCategory=\"" +
            categories[t] + "\">";
    for (int p = 0; p < 7; ++p)
      text += std::string("<NumericPredictor name=\"") + kNumeric[p] + "\" exponent=\"1\" coefficient=\"" +
              std::to_string(scale[p] * (t == 1 ? -1.0 : 1.0 - 0.45 * t)) + "\" mean=\"1\"/>";
    for (int v = 1; v <= 9; ++v)
      text += "<CategoricalPredictor name=\"CAR\" value=\"" + std::to_string(v) + "\" coefficient=\"" +
              std::to_string(0.05 * ((v + t) % 5)) + "\"/>";
    for (int v = 0; v <= 8; ++v)
      text += "<CategoricalPredictor name=\"ZIPCODE\" value=\"" + std::to_string(v) + "\" coefficient=\"" +
              std::to_string(-0.03 * ((v * (t + 1)) % 4)) + "\"/>";
    text += std::string("<CategoricalPredictor name=\"CLASS\" value=\"A\" coefficient=\"") + (t == 0 ? "0.4" : "-0.2") +
            "\"/></RegressionTable>";
  }
  return text + "</RegressionModel></PMML>";
}

class ScoringDatabase : public scoring_bench::Database {
public:
  ScoringDatabase() : Database("regression_scoring_bench", "REGSCORE", VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR) {
    if (!synthetic::writeTable(dbc, path, "BENCH", "REGSCORE", rowCount(), 2, 2))
      fail("cannot write the table");
    exec("CREATE TABLE BENCH.MODELS (ID INTEGER, MODEL VEKMX.DM_CLASMODEL)");
    exec("INSERT INTO BENCH.MODELS VALUES (1, VEKMX.DM_impClasModel('" + modelText() + "'))");
  }
};

ScoringDatabase& database() {
  static ScoringDatabase instance;
  return instance;
}

using scoring_bench::peakResidentKiB;

// The row document of the 10 predictor columns, built in SQL.
std::string rowDocument() {
  std::string document = std::string("VEKMX.DM_APPLDATA('") + kNumeric[0] + "', R." + kNumeric[0] + ")";
  for (int c = 1; c < 7; ++c)
    document = "VEKMX.DM_APPLDATA(" + document + ", '" + kNumeric[c] + "', R." + kNumeric[c] + ")";
  for (const char* name : kCategorical)
    document = "VEKMX.DM_APPLDATA(" + document + ", '" + name + "', R." + name + ")";
  return document;
}

void BM_RegressionScoringSelect(benchmark::State& state) {
  ScoringDatabase& bench = database();
  const std::string query = "SELECT VEKMX.DM_getPredClass(S.A), VEKMX.DM_getConfidence(S.A) FROM (SELECT "
                            "VEKMX.DM_applyClasModel(M.MODEL, " + rowDocument() +
                            ") AS A FROM BENCH.REGSCORE R, BENCH.MODELS M WHERE M.ID = 1) S";
  long scored = 0, good = 0;
  for (auto _ : state) {
    scored = bench.fetchClasses(query, 'g', good);
    if (scored != rowCount())
      fail("not every row was scored: " + std::to_string(scored));
  }
  state.SetItemsProcessed(state.iterations() * rowCount());
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["good_share"] = static_cast<double>(good) / static_cast<double>(scored);
  state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_RegressionScoringSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

// The row document of a person as the row-building functions write it.
std::string personDocument(const synthetic::Person& p, bool groupA) {
  const double numbers[] = {p.salary, p.commission, p.age, double(p.elevel), p.hvalue, double(p.hyears), p.loan};
  std::string row = "<row>";
  char text[64];
  for (int c = 0; c < 7; ++c) {
    std::snprintf(text, sizeof text, "%.15g", numbers[c]);
    row += std::string("<column name=\"") + kNumeric[c] + "\">" + text + "</column>";
  }
  row += "<column name=\"CAR\">" + std::to_string(p.car) + "</column><column name=\"ZIPCODE\">" +
         std::to_string(p.zipcode) + "</column><column name=\"CLASS\">" + (groupA ? "A" : "B") + "</column>";
  return row + "</row>";
}

void BM_RegressionKernelFetch(benchmark::State& state) {
  std::vector<std::string> rows;
  std::mt19937_64 random(2);
  for (int r = 0; r < 10000; ++r) {
    const synthetic::Person p = synthetic::draw(random);
    rows.push_back(personDocument(p, synthetic::groupA(p, 2)));
  }
  std::string utf16;
  for (char c : modelText()) {
    utf16.push_back('\0');
    utf16.push_back(c);
  }
  VEKDMemData pmml;
  pmml.data = &utf16[0];
  pmml.length = static_cast<long>(utf16.size());
  VEKLangContext context;
  context.converter = VEKString::createConverter(VEKString("UTF-8"));
  context.isUTF16BE = 1;
  void* handle = nullptr;
  if (vekRegClasOpen(pmml, "<row/>", &context, &handle) != 0)
    fail("the kernel cannot open the model");
  size_t next = 0;
  for (auto _ : state) {
    const void* record = nullptr;
    if (vekRegClasFetch(handle, rows[next].c_str(), &record) != 0)
      fail("a row was not scored");
    benchmark::DoNotOptimize(record);
    next = next + 1 < rows.size() ? next + 1 : 0;
  }
  vekRegClasFree(handle);
  VEKString::deleteConverter(context.converter);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RegressionKernelFetch);

} // namespace
