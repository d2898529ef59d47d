// Candidate generation of one level: 20,000 frequent 3-itemsets over 120 items (drawn so that many
// share prefixes) joined into the candidates of length 4 with their subset checks, filled into a
// candidate tree in one batch and in batches of about 200 KB; and the same level under an item mask
// of 10 selected items, where the suffix joins run too and every candidate is looked up in the tree
// being filled. A dense level too, as attribute data with dominant values makes them: nine in ten
// of the 5-itemsets over 24 items, so that most bases have many siblings and most candidates keep
// every subset. The plain joins run with each candidate's subsets looked up one by one and with
// each base's candidates found at once (the item table's size given), side by side.
#include "kernels/assoc/candidate_generator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "kernels/assoc/kernel_settings.h"

namespace {

constexpr long kItems = 120;
constexpr long kLevel = 20000;

const VEKAHashTree& denseLevel() {
  static std::unique_ptr<VEKAHashTree> tree = [] {
    std::unique_ptr<VEKAHashTree> t(new VEKAHashTree(11, 256));
    std::mt19937_64 random(6);
    constexpr long kDenseItems = 24;
    for (unsigned long bits = 0; bits < (1ul << kDenseItems); ++bits) {
      if (__builtin_popcountl(bits) != 5 || random() % 10 == 0)
        continue;
      std::vector<long> items;
      for (long i = 0; i < kDenseItems; ++i)
        if (bits >> i & 1)
          items.push_back(i);
      t->insert(new VEKAItemset(5, items.data(), 0));
    }
    return t;
  }();
  return *tree;
}

const VEKAHashTree& level() {
  static std::unique_ptr<VEKAHashTree> tree = [] {
    std::unique_ptr<VEKAHashTree> t(new VEKAHashTree(11, 256));
    std::mt19937_64 random(5);
    std::set<std::vector<long>> seen;
    while (static_cast<long>(seen.size()) < kLevel) {
      // Skewed items: low numbers are frequent, so frequent triples share their prefixes.
      std::set<long> s;
      while (s.size() < 3) {
        const long a = 1 + static_cast<long>(random() % kItems);
        const long b = 1 + static_cast<long>(random() % kItems);
        s.insert(std::min(a, b));
      }
      std::vector<long> items(s.begin(), s.end());
      if (seen.insert(items).second)
        t->insert(new VEKAItemset(3, items.data(), 0));
    }
    return t;
  }();
  return *tree;
}

void generate(benchmark::State& state, const VEKAHashTree& tree, const VEKAItemBitmap* mask, long freeBytes,
              long itemTableSize = 0) {
  long candidates = 0;
  for (auto _ : state) {
    VEKAPassHitStatistics statistics(1);
    VEKAStatusReporter reporter;
    VEKAHashTree batch(6, 512);
    VEKACandidateGenerator generator(tree, tree, statistics, reporter, mask, &batch, 0, itemTableSize);
    bool full = true;
    while (full) {
      full = vekAFillCandidates(generator, batch, freeBytes, reporter);
      candidates += batch.size();
      batch.reset();
    }
  }
  state.counters["candidates/s"] = benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kIsRate);
}

void BM_PlainOneBatch(benchmark::State& state) { generate(state, level(), nullptr, 1L << 30); }
void BM_PlainOneBatchByBase(benchmark::State& state) { generate(state, level(), nullptr, 1L << 30, kItems + 1); }
void BM_PlainBatches(benchmark::State& state) { generate(state, level(), nullptr, 200000); }
void BM_PlainBatchesByBase(benchmark::State& state) { generate(state, level(), nullptr, 200000, kItems + 1); }
void BM_DenseOneBatch(benchmark::State& state) { generate(state, denseLevel(), nullptr, 1L << 30); }
void BM_DenseOneBatchByBase(benchmark::State& state) { generate(state, denseLevel(), nullptr, 1L << 30, 24); }
void BM_MaskedOneBatch(benchmark::State& state) {
  VEKAItemBitmap mask(kItems + 1);
  for (long x = 1; x <= 10; ++x)
    mask.set(x * 7);
  generate(state, level(), &mask, 1L << 30);
}

} // namespace

BENCHMARK(BM_PlainOneBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOneBatchByBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBatchesByBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseOneBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseOneBatchByBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskedOneBatch)->Unit(benchmark::kMillisecond);
