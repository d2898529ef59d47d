// Sorting one attribute list of random values: in memory (quicksort) against on disk (external merge
// sort into a new file, runs sized by the memory left below the kernel's limit). Arguments: records,
// and the memory limit in MiB for the disk sort (the default 128 MiB makes one run for these sizes,
// smaller limits make several runs and a merge).
#include "kernels/tree/attribute_list.h"
#include "kernels/tree/tree_kernel_global.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<float> randomValues(int32_t n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1e6f, 1e6f);
  std::vector<float> values(static_cast<size_t>(n));
  for (float& v : values)
    v = value(random);
  return values;
}

void sortList(benchmark::State& state, bool onDisk) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<float> values = randomValues(n);
  for (auto _ : state) {
    state.PauseTiming();
    TreeKernelGlobal kernel;
    short status = 0;
    AttributeList list(status, kernel, n, 0, onDisk);
    for (int32_t i = 0; i < n; ++i)
      list.append({values[size_t(i)], i, float(i % 2)});
    if (onDisk)
      kernel.memoryLimit = static_cast<int32_t>(state.range(1)) << 20;
    state.ResumeTiming();
    if (list.sort() < 0)
      state.SkipWithError("sort failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_SortListInMemory(benchmark::State& state) { sortList(state, false); }
void BM_SortListOnDisk(benchmark::State& state) { sortList(state, true); }

BENCHMARK(BM_SortListInMemory)->Args({1000000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortListOnDisk)->Args({1000000, 128})->Args({1000000, 2})->Unit(benchmark::kMillisecond);

} // namespace
