// The numeric split search of one attribute for one node: 1,000,000 records of a sorted attribute
// list fed to a histogram evaluator, which offers every threshold between consecutive distinct
// values to the node. Arguments: the number of classes (2 or 10) and the number of distinct values
// (0: every value distinct, the worst case, where each record makes a candidate; else that many).
// Classes depend on the value with noise, so the best split improves now and then along the sweep.
#include "kernels/tree/attribute_list.h"
#include "kernels/tree/split_evaluation.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t kRecords = 1000000;

class BenchNode : public SplitSearchNode {
public:
  BenchNode(TreeKernelState& kernel, std::vector<int32_t> counts)
      : SplitSearchNode(kernel, static_cast<int32_t>(counts.size()), false), counts(std::move(counts)) {}
  const int32_t* nodeClassCounts() const override { return counts.data(); }
  int32_t nodeRecordCount() const override { return kRecords; }
  double nodeClassSum() const override { return 0.0; }
  double nodeClassSquareSum() const override { return 0.0; }
  int32_t parentRecordCount() const override { return -1; }

private:
  std::vector<int32_t> counts;
};

void BM_NumericSplitSearch(benchmark::State& state) {
  const int32_t classes = static_cast<int32_t>(state.range(0));
  const int32_t distinct = static_cast<int32_t>(state.range(1));
  TreeKernelState kernel;
  short status;
  AttributeList list(status, kernel, kRecords, 0);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(0.0f, 1000.0f);
  std::vector<int32_t> counts(static_cast<size_t>(classes), 0);
  for (int32_t i = 0; i < kRecords; ++i) {
    const float value = distinct ? float(random() % uint32_t(distinct)) : uniform(random);
    int32_t cls = static_cast<int32_t>(value / 1000.0f * classes);
    if (random() % 4 == 0)
      cls = static_cast<int32_t>(random() % uint32_t(classes));
    cls = std::min(cls, classes - 1);
    ++counts[size_t(cls)];
    list.append({value, i, float(cls)});
  }
  list.sort();
  auto feature = vekTreeNewFeature(IString("x"), 0);
  feature->setFeatureNumber(0);
  feature->setSecondFeatureNumber(0);

  for (auto _ : state) {
    BenchNode node(kernel, counts);
    HistogramEvaluator evaluator(node);
    evaluator.beginAttribute(*feature);
    const ListRecord* records = list.items;
    for (int32_t i = 0; i < list.count; ++i)
      evaluator.addRecord(*feature, records[i].value, records[i].classValue, kernel);
    evaluator.endAttribute(*feature);
    benchmark::DoNotOptimize(node.getSplit());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_NumericSplitSearch)
    ->ArgNames({"classes", "distinct"})
    ->Args({2, 0})
    ->Args({10, 0})
    ->Args({2, 1000})
    ->Args({10, 1000})
    ->Unit(benchmark::kMillisecond);

} // namespace
