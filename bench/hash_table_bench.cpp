// The value-to-index table against std::unordered_map on the same keys: inserting (with the next
// index as the value) and looking up 1,000,000 distinct texts and 1,000,000 distinct reals. Keys
// come in a fixed shuffled order; the texts are identifiers with a common prefix, the reals
// half-units, the kind of values a field of a table holds.
#include "common/hash_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr long kValues = 1000000;
// First constructor argument of the tables that take doubles; the text benchmarks use the
// constructor without it.
const char* const kRealTag = "use hashtable of VEKREAL";

// The keys are built on the first call and kept for the rest of the process, so the text
// benchmarks share one vector in one order. Each of them calls this before its timed loop, which
// keeps the building and shuffling out of the figures.
const std::vector<std::string>& textKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    k.reserve(kValues);
    // Counting from 1000000 keeps the number at seven digits, CUSTOMER-1000000 to
    // CUSTOMER-1999999, so all keys are distinct and 16 characters long.
    for (long i = 0; i < kValues; ++i)
      k.push_back("CUSTOMER-" + std::to_string(1000000 + i));
    // The constant seed repeats the same order in every run with the same standard library, so
    // figures of different runs stay comparable.
    std::shuffle(k.begin(), k.end(), std::mt19937_64(42));
    return k;
  }();
  return keys;
}

const std::vector<double>& realKeys() {
  static const std::vector<double> keys = [] {
    std::vector<double> k;
    k.reserve(kValues);
    // The keys run from -1000.0 to 498999.5 in steps of 0.5. Halves of this size are exact in a
    // double, so no two keys round to the same value and a lookup compares equal to the key
    // inserted.
    for (long i = 0; i < kValues; ++i)
      k.push_back(i * 0.5 - 1000.0);
    std::shuffle(k.begin(), k.end(), std::mt19937_64(7));
    return k;
  }();
  return keys;
}

// Each iteration fills a new table, so making and destroying it is part of the time.
void BM_VEKHashTable_InsertTexts(benchmark::State& state) {
  const auto& keys = textKeys();
  for (auto _ : state) {
    VEKHashTable table(10, 0.6);
    for (const std::string& k : keys)
      benchmark::DoNotOptimize(table.convert(k.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// The value is the map's size before the insertion, so the first key gets 0 and the second 1.
// Unlike the table, which is handed a character pointer, emplace receives a std::string and the
// map stores its own copy.
void BM_StdUnorderedMap_InsertTexts(benchmark::State& state) {
  const auto& keys = textKeys();
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    for (const std::string& k : keys)
      benchmark::DoNotOptimize(map.emplace(k, int(map.size())).first->second);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// The table is filled before the timed loop and then asked for the same keys in the order they
// were inserted, so this measures hits only.
void BM_VEKHashTable_LookupTexts(benchmark::State& state) {
  const auto& keys = textKeys();
  VEKHashTable table(10, 0.6);
  for (const std::string& k : keys)
    table.convert(k.c_str());
  for (auto _ : state) {
    for (const std::string& k : keys)
      benchmark::DoNotOptimize(table.lookup(k.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// The result of find is dereferenced without a test against end(), which holds only because every
// key looked up was inserted above from the same vector.
void BM_StdUnorderedMap_LookupTexts(benchmark::State& state) {
  const auto& keys = textKeys();
  std::unordered_map<std::string, int> map;
  for (const std::string& k : keys)
    map.emplace(k, int(map.size()));
  for (auto _ : state) {
    for (const std::string& k : keys)
      benchmark::DoNotOptimize(map.find(k)->second);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_VEKHashTable_InsertReals(benchmark::State& state) {
  const auto& keys = realKeys();
  for (auto _ : state) {
    VEKHashTable table(kRealTag, 10, 0.6);
    for (double k : keys)
      benchmark::DoNotOptimize(table.convert(k));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_StdUnorderedMap_InsertReals(benchmark::State& state) {
  const auto& keys = realKeys();
  for (auto _ : state) {
    std::unordered_map<double, int> map;
    for (double k : keys)
      benchmark::DoNotOptimize(map.emplace(k, int(map.size())).first->second);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_VEKHashTable_LookupReals(benchmark::State& state) {
  const auto& keys = realKeys();
  VEKHashTable table(kRealTag, 10, 0.6);
  for (double k : keys)
    table.convert(k);
  for (auto _ : state) {
    for (double k : keys)
      benchmark::DoNotOptimize(table.lookup(k));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// As with the texts, find is not tested against end(): the keys must stay the very vector the map
// was filled from.
void BM_StdUnorderedMap_LookupReals(benchmark::State& state) {
  const auto& keys = realKeys();
  std::unordered_map<double, int> map;
  for (double k : keys)
    map.emplace(k, int(map.size()));
  for (auto _ : state) {
    for (double k : keys)
      benchmark::DoNotOptimize(map.find(k)->second);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

} // namespace

// Each table benchmark is registered just before its std::unordered_map counterpart, so that the
// two figures to compare stand next to each other in the report.
BENCHMARK(BM_VEKHashTable_InsertTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_InsertTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VEKHashTable_LookupTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_LookupTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VEKHashTable_InsertReals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_InsertReals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VEKHashTable_LookupReals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_LookupReals)->Unit(benchmark::kMillisecond);
