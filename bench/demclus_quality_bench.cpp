// How well the segmentation model recovers known groups: 5 groups over 20 categorical fields of 5
// values each, every value replaced by a random one with 10 % (or 30 %) probability, 5,000 records
// in random order. Reports the purity of the clusters (the share of records in the majority group of their
// cluster; the goal is at least 0.95), the number of clusters and the passes, without and with a
// time limit that allows several passes.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernels/demclus/tests/rows_input.h"

using namespace demclus_test;

namespace {

constexpr int kGroups = 5, kFields = 20, kValues = 5, kRecords = 5000;

struct Groups {
  std::vector<Column> columns;
  Rows rows;
  std::vector<int> group;
};

Groups noisyGroups(double noise, unsigned seed) {
  Groups g;
  for (int f = 0; f < kFields; ++f)
    g.columns.push_back({"F" + std::to_string(f), VEK_FT_CATEGORICAL});
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> anyValue(0, kValues - 1), anyGroup(0, kGroups - 1);
  for (int r = 0; r < kRecords; ++r) {
    const int group = anyGroup(random);
    std::vector<std::string> row;
    for (int f = 0; f < kFields; ++f) {
      // The group's own value of a field differs from every other group's.
      const int value = unit(random) < noise ? anyValue(random) : (group + f) % kValues;
      row.push_back("v" + std::to_string(value));
    }
    g.rows.push_back(row);
    g.group.push_back(group);
  }
  return g;
}

// Re-assigns every record as the final pass did (the best segment by score) and measures purity.
double purity(const Groups& g, VEKSSegmentationModel& model, ModelRun& run) {
  std::map<std::pair<long, int>, long> counts;
  run.input.open(); // the run closed it
  for (size_t r = 0; r < g.rows.size(); ++r) {
    if (!run.input.getNextRecord())
      break;
    long best = -1;
    double bestScore = 0.0;
    for (size_t s = 0; s < model.getSegments().size(); ++s) {
      double score = 0, similarity = 0;
      int any = 0;
      VEKSSegment::NumericFields none(nullptr, 2);
      VEKSSegment::CategoricalFields fields(nullptr, 2);
      for (long i = 0; i < run.activeNames.count; ++i)
        fields.add(run.input.findCategoricalField(run.activeNames.items[i]));
      model.getSegments()[s]->recordSimilarity81(&none, &none, &fields, score, similarity, any);
      if (best < 0 || score >= bestScore) {
        best = static_cast<long>(s);
        bestScore = score;
      }
    }
    ++counts[{best, g.group[r]}];
  }
  std::map<long, long> majority;
  for (const auto& [key, n] : counts)
    majority[key.first] = std::max(majority[key.first], n);
  long kept = 0;
  for (const auto& [segment, n] : majority)
    kept += n;
  return static_cast<double>(kept) / static_cast<double>(g.rows.size());
}

void BM_PurityOfNoisyGroups(benchmark::State& state) {
  const long minutes = state.range(0);
  const Groups g = noisyGroups(state.range(1) / 100.0, 7);
  double p = 0.0, clusters = 0.0, passes = 0.0;
  for (auto _ : state) {
    Messaging messaging;
    ModelRun run(g.columns, g.rows);
    run.settings.maxExecTime = minutes;
    if (run.build() < 0) {
      state.SkipWithError("the run failed");
      return;
    }
    p = purity(g, *run.model, run);
    clusters = static_cast<double>(run.model->getSegments().size());
    passes = static_cast<double>(run.result.getNbOfPasses());
  }
  state.counters["purity"] = p;
  state.counters["clusters"] = clusters;
  state.counters["passes"] = passes;
}
// Arguments: the time limit in minutes (0: none) and the noise in percent.
BENCHMARK(BM_PurityOfNoisyGroups)
    ->Args({0, 10})
    ->Args({10, 10})
    ->Args({0, 30})
    ->Args({10, 30})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
