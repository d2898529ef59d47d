// The two structures on the hot path of every tree split, against the standard containers doing the
// same job. Category tables: 10,000,000 category values (1,000 distinct, drawn uniformly in a fixed
// order) turned into indexes, as the training read does, for two kinds of value texts: words that
// differ in their first letters (names of colours, towns, products) and codes with a common prefix
// that differ only in their last digits. Probes: a split over 10,000,000 records routed through
// each probe kind: every id of the split attribute's list marked with its side, then every id of
// another list (another order) asked for its child, through the base class as the classifier does.
#include "kernels/tree/category_table.h"
#include "kernels/tree/probe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int32_t kValues = 10000000;
constexpr int32_t kDistinct = 1000;
constexpr int32_t kRecords = 10000000;

// The 1,000 distinct values: kind 0 words of 4 to 12 random letters, kind 1 codes "PRD-000000" to
// "PRD-000999".
const std::vector<std::string>& distinctValues(int kind) {
  static std::vector<std::string> values[2];
  if (values[kind].empty()) {
    std::mt19937 random(5);
    while (int32_t(values[kind].size()) < kDistinct) {
      std::string v;
      if (kind == 0) {
        const int length = 4 + int(random() % 9);
        for (int i = 0; i < length; ++i)
          v += char('a' + random() % 26);
      } else {
        char code[16];
        std::snprintf(code, sizeof code, "PRD-%06d", int(values[kind].size()));
        v = code;
      }
      if (std::find(values[kind].begin(), values[kind].end(), v) == values[kind].end())
        values[kind].push_back(v);
    }
  }
  return values[kind];
}

// The order in which the values come: 10,000,000 draws of a value number.
const std::vector<uint16_t>& valueStream() {
  static const std::vector<uint16_t> stream = [] {
    std::vector<uint16_t> s(kValues);
    std::mt19937 random(9);
    for (auto& v : s)
      v = uint16_t(random() % kDistinct);
    return s;
  }();
  return stream;
}

void BM_CategoryTable_Convert(benchmark::State& state) {
  const auto& values = distinctValues(int(state.range(0)));
  const auto& stream = valueStream();
  for (auto _ : state) {
    VEKDTreeHashTable table;
    for (uint16_t v : stream)
      benchmark::DoNotOptimize(table.convert(values[v].c_str(), false));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kValues));
  state.SetLabel(state.range(0) == 0 ? "words" : "common-prefix codes");
}

void BM_StdUnorderedMap_Convert(benchmark::State& state) {
  const auto& values = distinctValues(int(state.range(0)));
  const auto& stream = valueStream();
  for (auto _ : state) {
    std::unordered_map<std::string, int32_t> map;
    for (uint16_t v : stream) {
      auto it = map.find(values[v]);
      if (it == map.end())
        it = map.emplace(values[v], int32_t(map.size())).first;
      benchmark::DoNotOptimize(it->second);
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kValues));
  state.SetLabel(state.range(0) == 0 ? "words" : "common-prefix codes");
}

BENCHMARK(BM_CategoryTable_Convert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_Convert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A split of the records: the ids in the split attribute's list order, the ids in another list's
// order, and which ids go to the probed side (state.range(0) per mille of them).
struct Split {
  std::vector<int32_t> splitOrder, otherOrder;
  std::vector<uint8_t> probed;
  int32_t probedCount = 0;
};

const Split& split(int32_t perMille) {
  static std::unique_ptr<Split> cached[1001];
  if (!cached[perMille]) {
    auto s = std::make_unique<Split>();
    std::mt19937 random(13);
    s->splitOrder.resize(kRecords);
    std::iota(s->splitOrder.begin(), s->splitOrder.end(), 0);
    std::shuffle(s->splitOrder.begin(), s->splitOrder.end(), random);
    s->otherOrder = s->splitOrder;
    std::shuffle(s->otherOrder.begin(), s->otherOrder.end(), random);
    s->probed.resize(kRecords);
    for (int32_t id = 0; id < kRecords; ++id) {
      s->probed[id] = random() % 1000 < uint32_t(perMille);
      s->probedCount += s->probed[id];
    }
    cached[perMille] = std::move(s);
  }
  return *cached[perMille];
}

// Marks and routes one split through a probe; the sum of the answers keeps the work alive. With P
// the base class every call is dispatched; with a final class the calls are inlined.
template <class P>
int64_t route(P& probe, const Split& s) {
  for (int32_t id : s.splitOrder)
    probe.insert(id, s.probed[id] != 0);
  int64_t child1 = 0;
  for (int32_t id : s.otherOrder)
    child1 += probe.test(id);
  return child1;
}

template <class MakeProbe>
void routeThrough(benchmark::State& state, MakeProbe make) {
  const Split& s = split(int32_t(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<Probe> probe(make(s));
    int64_t child1 = route<Probe>(*probe, s);
    if (child1 != s.probedCount)
      state.SkipWithError("wrong routing");
    benchmark::DoNotOptimize(child1);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRecords));
}

void BM_BitProbe_Route(benchmark::State& state) {
  routeThrough(state, [](const Split&) { return std::make_unique<BitProbe>(kRecords); });
}

// The same through the final class, as a caller that knows the kind of its probe would call it.
void BM_BitProbe_RouteDirect(benchmark::State& state) {
  const Split& s = split(int32_t(state.range(0)));
  for (auto _ : state) {
    BitProbe probe(kRecords);
    int64_t child1 = route(probe, s);
    if (child1 != s.probedCount)
      state.SkipWithError("wrong routing");
    benchmark::DoNotOptimize(child1);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRecords));
}

void BM_HashProbe_Route(benchmark::State& state) {
  routeThrough(state, [](const Split& s) { return std::make_unique<HashProbe>(int32_t(s.probedCount * 1.6666666666666667)); });
}

void BM_IndexProbe_Route(benchmark::State& state) {
  routeThrough(state, [](const Split& s) { return std::make_unique<IndexProbe>(int32_t(s.probedCount * 1.6666666666666667)); });
}

void BM_MakeProbe_Route(benchmark::State& state) {
  routeThrough(state, [](const Split& s) { return std::unique_ptr<Probe>(makeProbe(kRecords, s.probedCount)); });
}

void BM_StdVectorBool_Route(benchmark::State& state) {
  const Split& s = split(int32_t(state.range(0)));
  for (auto _ : state) {
    std::vector<bool> bits(kRecords);
    for (int32_t id : s.splitOrder)
      bits[id] = s.probed[id] != 0;
    int64_t child1 = 0;
    for (int32_t id : s.otherOrder)
      child1 += bits[id];
    if (child1 != s.probedCount)
      state.SkipWithError("wrong routing");
    benchmark::DoNotOptimize(child1);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRecords));
}

void BM_StdUnorderedSet_Route(benchmark::State& state) {
  const Split& s = split(int32_t(state.range(0)));
  for (auto _ : state) {
    std::unordered_set<int32_t> ids;
    ids.reserve(size_t(s.probedCount));
    for (int32_t id : s.splitOrder)
      if (s.probed[id])
        ids.insert(id);
    int64_t child1 = 0;
    for (int32_t id : s.otherOrder)
      child1 += ids.count(id);
    if (child1 != s.probedCount)
      state.SkipWithError("wrong routing");
    benchmark::DoNotOptimize(child1);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRecords));
}

// 1 % of the records on the probed side (where the choice takes a hash probe) and 50 % (a bit probe).
BENCHMARK(BM_BitProbe_Route)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitProbe_RouteDirect)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorBool_Route)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashProbe_Route)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexProbe_Route)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedSet_Route)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeProbe_Route)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
