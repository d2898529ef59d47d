// Parsing and writing back a logical data specification of 1,000 mining fields.
#include <string>

#include <benchmark/benchmark.h>

#include "xmldoc/logical_data_spec.h"

namespace {

// Odd fields become numerical and even ones categorical, so both property forms are exercised
// equally: of 1,000 fields, F0 is categorical and F1 numerical with bounds 0.5 and 1. The smallest
// odd index is 1, which keeps each upper bound above the lower.
std::string document(int fields) {
  std::string text = "<LogicalDataSpec name=\"bench\">";
  for (int i = 0; i < fields; ++i) {
    std::string n = std::to_string(i);
    if (i % 2)
      text += "<MiningField name=\"F" + n + "\" type=\"numerical\"><NumericalProperties lowerBound=\"0.5\" "
              "upperBound=\"" + n + "\"/></MiningField>";
    else
      text += "<MiningField name=\"F" + n + "\" type=\"categorical\"><CategoricalProperties "
              "nameMapping=\"nm\"/></MiningField>";
  }
  return text + "</LogicalDataSpec>";
}

void BM_ParseAndWriteLogicalDataSpec(benchmark::State& state) {
  VEKString::setDefaultConverter(VEKString("UTF-8"));
  // Built once outside the loop, so generating the text is not timed.
  std::string text = document(1000);
  VEKString input(text.data(), static_cast<unsigned>(text.size()));
  for (auto _ : state) {
    // A fresh object per pass keeps earlier parses from adding to this one; its construction and
    // destruction are timed too.
    VEKXMLLogicalDataSpec lds;
    if (lds.parse(input) != 0)
      state.SkipWithError("parse failed");
    VEKString out;
    lds.toXML(out);
    benchmark::DoNotOptimize(out.length());
  }
}
BENCHMARK(BM_ParseAndWriteLogicalDataSpec)->Unit(benchmark::kMillisecond);

}  // namespace
