// Stepwise regression on 1,000,000 rows of 20 candidate variables: one accumulation pass, the
// correlations and forward selection by R square. Rows are generated on the fly (the engine keeps
// none), so the peak resident memory shows what the regression itself needs.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "stats/stepwise_regression.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kCandidates = 20;

//! A small deterministic generator: uniform doubles in [-1, 1).
struct Generator {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }
};

void BM_ForwardSelection(benchmark::State& state) {
  std::vector<double> row(kCandidates + 1);
  int selected = 0;
  for (auto _ : state) {
    Generator g;
    VEKStatStepwiseRegression r;
    if (r.init(kCandidates + 1) != 0) {
      state.SkipWithError("init failed");
      return;
    }
    for (int i = 0; i < kRows; ++i) {
      double y = 0.0;
      for (int j = 1; j <= kCandidates; ++j) {
        row[j] = g.next();
        // Half the candidates matter, with falling weights.
        if (j % 2)
          y += row[j] * (kCandidates - j + 1);
      }
      row[0] = y + 0.5 * g.next();
      r.addObservation(row.data());
    }
    if (r.computeCorrelation(1, 1) != 0 || r.run(1, 0.05, 0.10) != 0) {
      state.SkipWithError("selection failed");
      return;
    }
    selected = 0;
    for (int j = 1; j <= kCandidates; ++j)
      selected += r.activeFlags()[j];
    benchmark::DoNotOptimize(r.anova().squaredCor);
  }
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["selected"] = selected;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ForwardSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
