// One segmentation pass of the clustering model over 100,000 records of 20 mixed fields (8
// categorical with 10 values, 6 discrete with 8 values, 6 continuous), drawn around 5 groups with
// 20 % noise, at most 10 clusters. Measures the segmentation (one pass and the final pass, no time
// limit) after the set-up; reports records per second per pass (items) and the process's peak
// memory. The goal: one pass in at most 1 s on one core. Argument 1 feeds the records with their
// numbers parsed beforehand (the model's own work); 0 parses every numeric cell on every read.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "kernels/demclus/tests/rows_input.h"

using namespace demclus_test;

namespace {

constexpr int kRecords = 100000, kCat = 8, kDisc = 6, kCont = 6, kGroups = 5;

struct Data {
  std::vector<Column> columns;
  Rows rows;
};

const Data& data() {
  static const Data d = [] {
    Data out;
    for (int f = 0; f < kCat; ++f)
      out.columns.push_back({"C" + std::to_string(f), VEK_FT_CATEGORICAL});
    for (int f = 0; f < kDisc; ++f)
      out.columns.push_back({"D" + std::to_string(f), VEK_FT_NUMERIC});
    for (int f = 0; f < kCont; ++f)
      out.columns.push_back({"X" + std::to_string(f), VEK_FT_NUMERIC});
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> spread(0.0, 3.0);
    for (int r = 0; r < kRecords; ++r) {
      const int g = r % kGroups;
      std::vector<std::string> row;
      for (int f = 0; f < kCat; ++f)
        row.push_back("c" + std::to_string(unit(random) < 0.2 ? static_cast<int>(unit(random) * 10) : (g + f) % 10));
      for (int f = 0; f < kDisc; ++f)
        row.push_back(std::to_string(1 + (unit(random) < 0.2 ? static_cast<int>(unit(random) * 8) : (g + f) % 8)));
      for (int f = 0; f < kCont; ++f)
        row.push_back(std::to_string(20.0 * ((g + f) % kGroups) + spread(random)));
      out.rows.push_back(std::move(row));
    }
    return out;
  }();
  return d;
}

//! The table source with its numbers parsed once: a read only hands values to the fields.
class ParsedInput : public records_test::TableInput {
public:
  ParsedInput(std::vector<records_test::Column> columns, std::vector<records_test::Cells> cells)
      : TableInput(std::move(columns), std::move(cells)) {
    for (const records_test::Cells& row : rows) {
      numbers.emplace_back();
      for (const auto& cell : row)
        numbers.back().push_back(cell ? std::strtod(cell->c_str(), nullptr) : 0.0);
    }
  }

protected:
  short open2() override {
    row = 0;
    return TableInput::open2();
  }
  short rewind2() override {
    row = 0;
    return TableInput::rewind2();
  }
  int getNextRecord2() override {
    if (row >= rows.size()) {
      ivState = VEK_END_OF_TABLE;
      return 0;
    }
    for (long i = 0; i < ivFieldList.count; ++i) {
      VEKField* f = ivFieldList.items[i];
      const auto& cell = rows[row][i];
      if (f->isNumericField())
        static_cast<VEKNumericField*>(f)->setValue(numbers[row][i]);
      else
        static_cast<VEKCategoricalField*>(f)->setValue(cell ? cell->c_str() : "");
      f->setValidity(cell ? 1 : 0);
    }
    ++row;
    return 1;
  }

private:
  std::vector<std::vector<double>> numbers;
  size_t row = 0;
};

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_SegmentationPass(benchmark::State& state) {
  const Data& d = data();
  long clusters = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto messaging = std::make_unique<Messaging>();
    auto run = std::make_unique<ModelRun>(d.columns, d.rows);
    std::unique_ptr<ParsedInput> parsed;
    if (state.range(0) == 1) {
      std::vector<records_test::Column> columns;
      for (size_t i = 0; i < d.columns.size(); ++i)
        columns.push_back({run->names[i].c_str(), d.columns[i].kind, 20});
      parsed = std::make_unique<ParsedInput>(columns, cellsOf(d.rows));
      run->settings.input = parsed.get();
    }
    if (run->setUp() < 0 || run->model->createFirstSegment() < 0) {
      state.SkipWithError("the set-up failed");
      return;
    }
    state.ResumeTiming();
    if (run->model->doSegmentation() < 0) {
      state.SkipWithError("the passes failed");
      return;
    }
    state.PauseTiming();
    clusters = static_cast<long>(run->model->getSegments().size());
    run.reset();
    parsed.reset();
    messaging.reset();
    state.ResumeTiming();
  }
  // Two passes over the records: the segmentation pass and the final pass.
  state.SetItemsProcessed(state.iterations() * 2 * kRecords);
  state.counters["clusters"] = static_cast<double>(clusters);
  state.counters["peak_MiB"] = static_cast<double>(peakKiB()) / 1024.0;
}
BENCHMARK(BM_SegmentationPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
