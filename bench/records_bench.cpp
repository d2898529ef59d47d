// Record sources: the single-record feeder reading row documents of 10 columns (five numeric, five
// categorical, one of them null) into fields, as every scored row does; the look-aside spool
// written and replayed; the paged record store spilling under a memory limit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/data_source_input.h"
#include "db/records/lookaside_buffer.h"
#include "db/records/paged_record_store.h"
#include "db/records/row_document.h"
#include "db/records/single_record_feeder.h"

namespace {

struct FeederSetup {
  FeederSetup() {
    VEKArray<VEKField*> list(nullptr, 10);
    for (int i = 0; i < 5; ++i) {
      numeric.push_back(std::make_unique<VEKNumericField>(("NUM" + std::to_string(i)).c_str(), 10,
                                                          VEK_FT_CONTINUOUS));
      categorical.push_back(std::make_unique<VEKCategoricalField>(
          ("CAT" + std::to_string(i)).c_str(), 10, VEK_FT_CATEGORICAL));
      list.add(numeric.back().get());
      list.add(categorical.back().get());
    }
    feeder.setFields(&list);
    feeder.open();
  }
  std::vector<std::unique_ptr<VEKNumericField>> numeric;
  std::vector<std::unique_ptr<VEKCategoricalField>> categorical;
  VEKDSingleRecordFeeder feeder;
};

// Distinct rows in the fields' order, as the scoring calls build them.
std::vector<std::string> rows(int n) {
  std::vector<std::string> out;
  const char* cities[] = {"Berlin", "Paris", "Rome", "Oslo"};
  for (int r = 0; r < n; ++r) {
    std::string row = "<row>";
    for (int i = 0; i < 5; ++i) {
      row += "<column name=\"NUM" + std::to_string(i) + "\">" + std::to_string(r * 7 + i) + "." +
             std::to_string(i * 13 % 100) + "</column>";
      if (i == 4)
        row += "<column name=\"CAT4\" null=\"true\"/>";
      else
        row += "<column name=\"CAT" + std::to_string(i) + "\">" + cities[(r + i) % 4] + "</column>";
    }
    out.push_back(row + "</row>");
  }
  return out;
}

void BM_FeederRows(benchmark::State& state) {
  FeederSetup setup;
  const std::vector<std::string> input = rows(1024);
  size_t i = 0;
  for (auto _ : state) {
    short rc = setup.feeder.setRecordValues(input[i++ & 1023].c_str());
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(setup.feeder.getNextRecord());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeederRows);

}  // namespace

// ---- spools and stores ------------------------------------------------------------------------

namespace {

// A source of n records of one numeric field, as cheap as a source can be.
class CountingInput : public VEKDataSourceInput {
public:
  explicit CountingInput(long n) : n(n) {
    ivNumericFields.add(&x);
    ivFieldList.add(&x);
  }
  long getInputSize() override { return n; }
  VEKNumericField x{"X", 10, VEK_FT_CONTINUOUS};

protected:
  short open2() override {
    i = 0;
    ivState = VEK_OK;
    return 0;
  }
  int skipRecord2(long) override { return 0; }
  int getNextRecord2() override {
    if (i >= n) {
      ivState = VEK_END_OF_TABLE;
      return 0;
    }
    x.setValue(static_cast<double>(i++));
    return 1;
  }
  short rewind2() override {
    i = 0;
    ivState = VEK_OK;
    return 0;
  }
  void close2() override {}

private:
  long n;
  long i = 0;
};

// Spools 10,000,000 values in the first pass and replays them in the second.
void BM_SpoolAndReplay(benchmark::State& state) {
  const long n = 10000000;
  for (auto _ : state) {
    CountingInput lower(n);
    VEKLookasideBuffer lb(&lower, nullptr);
    VEKArray<VEKNumericField*> numeric(nullptr, 2);
    numeric.add(&lower.x);
    lb.setInputBufferFields(&numeric, nullptr);
    lb.open();
    double sum = 0;
    for (int pass = 0; pass < 2; ++pass) {
      while (lb.getNextRecord())
        sum += lower.x.getValueReal();
      lb.rewind();
    }
    lb.close();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["values/s"] =
      benchmark::Counter(2.0 * n * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpoolAndReplay)->Unit(benchmark::kMillisecond);

// Puts 1,000,000 records (a numeric and a categorical field) into a store limited to 1 MB of
// page buffer, so that most pages spill, then reads them all back.
void BM_PagedStoreSpilling(benchmark::State& state) {
  const long n = 1000000;
  VEKNumericField x("X", 10, VEK_FT_CONTINUOUS);
  VEKCategoricalField c("C", 10, VEK_FT_CATEGORICAL);
  VEKArray<VEKField*> fields(nullptr, 2);
  fields.add(&x);
  fields.add(&c);
  const char* texts[] = {"a", "b", "c", "d"};
  for (auto _ : state) {
    VEKDPagedRecordStore store(&fields, n);
    store.setMemoryLimitMB(1);
    store.init();
    for (long i = 0; i < n; ++i) {
      x.setValue(static_cast<double>(i));
      c.setValue(texts[i & 3]);
      store.put(i, &fields);
    }
    std::unique_ptr<VEKDPagedRecordIterator> it(store.newIterator());
    double sum = 0;
    while (it->next(&fields))
      sum += x.getValueReal();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["records/s"] =
      benchmark::Counter(2.0 * n * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PagedStoreSpilling)->Unit(benchmark::kMillisecond);

}  // namespace
