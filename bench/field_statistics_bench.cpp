// Counting speed of the field statistics: 10,000,000 numeric values into continuous statistics with
// a dense (20 buckets) and a sparse (width-only) histogram, and 10,000,000 value indexes of 1,000
// distinct values into discrete statistics. Values come from a fixed pseudo-random sequence
// generated before timing; the counters report values per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fields/field_statistics.h"

namespace {

constexpr long kValues = 10000000;

std::vector<double> numericValues() {
  std::vector<double> values(kValues);
  uint64_t x = 88172645463325252ULL;
  for (double& v : values) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    v = static_cast<double>(x % 1000000) / 10000.0; // 0 to 100
  }
  return values;
}

std::vector<long> valueIndexes() {
  std::vector<long> indexes(kValues);
  uint64_t x = 2463534242ULL;
  for (long& i : indexes) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    i = static_cast<long>(x % 1000);
  }
  return indexes;
}

void BM_ContinuousDenseHistogram(benchmark::State& state) {
  const std::vector<double> values = numericValues();
  for (auto _ : state) {
    VEKContinuousStatistics s(20, 0.0, 0.0, 100.0, VEK_WIDTH_ABSOLUTE);
    for (double v : values)
      s.update(v, 1, 1);
    s.completeStatistics();
    benchmark::DoNotOptimize(s.getFrequency(5));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ContinuousDenseHistogram)->Unit(benchmark::kMillisecond);

void BM_ContinuousSparseHistogram(benchmark::State& state) {
  const std::vector<double> values = numericValues();
  for (auto _ : state) {
    VEKContinuousStatistics s(0, 0.5, 0.0, 0.0, VEK_WIDTH_ABSOLUTE); // 200 buckets met
    for (double v : values)
      s.update(v, 1, 1);
    s.completeStatistics();
    benchmark::DoNotOptimize(s.getFrequency(5));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ContinuousSparseHistogram)->Unit(benchmark::kMillisecond);

void BM_DiscreteThousandValues(benchmark::State& state) {
  const std::vector<long> indexes = valueIndexes();
  for (auto _ : state) {
    VEKDiscreteStatistics s;
    for (long i : indexes)
      s.update(i, 1, 1);
    s.setComplete(1);
    benchmark::DoNotOptimize(s.getSumOfFrequencies());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DiscreteThousandValues)->Unit(benchmark::kMillisecond);

} // namespace
