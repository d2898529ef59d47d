// Record sources: the single-record feeder reading row documents of 10 columns (five numeric, five
// categorical, one of them null) into fields, as every scored row does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "common/categorical_field.h"
#include "common/numeric_field.h"
#include "db/records/row_document.h"
#include "db/records/single_record_feeder.h"

namespace {

struct FeederSetup {
  FeederSetup() {
    VEKArray<VEKField*> list(nullptr, 10);
    for (int i = 0; i < 5; ++i) {
      numeric.push_back(std::make_unique<VEKNumericField>(("NUM" + std::to_string(i)).c_str(), 10,
                                                          VEK_FT_CONTINUOUS));
      categorical.push_back(std::make_unique<VEKCategoricalField>(
          ("CAT" + std::to_string(i)).c_str(), 10, VEK_FT_CATEGORICAL));
      list.add(numeric.back().get());
      list.add(categorical.back().get());
    }
    feeder.setFields(&list);
    feeder.open();
  }
  std::vector<std::unique_ptr<VEKNumericField>> numeric;
  std::vector<std::unique_ptr<VEKCategoricalField>> categorical;
  VEKDSingleRecordFeeder feeder;
};

// Distinct rows in the fields' order, as the scoring calls build them.
std::vector<std::string> rows(int n) {
  std::vector<std::string> out;
  const char* cities[] = {"Berlin", "Paris", "Rome", "Oslo"};
  for (int r = 0; r < n; ++r) {
    std::string row = "<row>";
    for (int i = 0; i < 5; ++i) {
      row += "<column name=\"NUM" + std::to_string(i) + "\">" + std::to_string(r * 7 + i) + "." +
             std::to_string(i * 13 % 100) + "</column>";
      if (i == 4)
        row += "<column name=\"CAT4\" null=\"true\"/>";
      else
        row += "<column name=\"CAT" + std::to_string(i) + "\">" + cities[(r + i) % 4] + "</column>";
    }
    out.push_back(row + "</row>");
  }
  return out;
}

void BM_FeederRows(benchmark::State& state) {
  FeederSetup setup;
  const std::vector<std::string> input = rows(1024);
  size_t i = 0;
  for (auto _ : state) {
    short rc = setup.feeder.setRecordValues(input[i++ & 1023].c_str());
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(setup.feeder.getNextRecord());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeederRows);

}  // namespace
