// Reading a large task document the way the document users do (repair check, parse): the time, and
// the memory the process adds while reading as a multiple of the document's size. The element tree
// should stay within a few bytes per document byte.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/basket_data.h"
#include "bench/task_document.h"
#include "common/message.h"
#include "xmldoc/data_mining.h"

namespace {

void BM_ReadLargeTask(benchmark::State& state) {
  VEKString::setDefaultConverter(VEKString("UTF-8"));
  const std::string text = taskDocument(state.range(0));
  long addedKilobytes = 0;
  for (auto _ : state) {
    // Freed heap goes back first, so the peak counts what this reading takes and nothing earlier.
    state.PauseTiming();
    malloc_trim(0);
    bench_baskets::resetPeak();
    const long before = bench_baskets::statusKilobytes("VmRSS:");
    state.ResumeTiming();
    {
      VEKXMLDataMining doc;
      const VEKString input = VEKString::linkBuffer(text.data(), static_cast<unsigned>(text.size()));
      if (vekXMLReadDocument(doc, input, nullptr) != 0)
        state.SkipWithError("the task could not be read");
      addedKilobytes = std::max(addedKilobytes, bench_baskets::statusKilobytes("VmHWM:") - before);
    }
  }
  state.counters["doc_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak_added_MB"] = static_cast<double>(addedKilobytes) * 1024 / 1e6;
  state.counters["peak_per_doc_byte"] = static_cast<double>(addedKilobytes) * 1024 / static_cast<double>(text.size());
  state.counters["peak_rss_MB"] = static_cast<double>(bench_baskets::statusKilobytes("VmHWM:")) * 1024 / 1e6;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadLargeTask)->RangeMultiplier(2)->Range(25000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
