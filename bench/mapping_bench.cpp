// Value mappings: a mapping over 3 categorical argument fields of 1,000 values each, loaded from
// 100,000 rows, answering 1,000,000 lookups of argument tuples (one in ten with a value the table never held).
// Each lookup sets the three probe values, as a record read would, and asks for the mapped value.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fields/categorical_field.h"
#include "db/records/data_source_input.h"
#include "db/records/value_mapping.h"

namespace {

constexpr int kValues = 1000;
constexpr int kRows = 100000;
constexpr int kLookups = 1000000;

// A source of generated rows: A, B, C (the tuple) and V (its value).
class GeneratedInput : public VEKDataSourceInput {
public:
  GeneratedInput() {
    setName("PRICES");
    for (auto* f : {&a, &b, &c, &v}) {
      ivCategoricalFields.add(f);
      ivFieldList.add(f);
    }
    for (int i = 0; i < kValues; ++i)
      texts.push_back("value-" + std::to_string(i));
  }
  long getInputSize() override { return kRows; }
  VEKCategoricalField a{"A", 12, VEK_FT_CATEGORICAL}, b{"B", 12, VEK_FT_CATEGORICAL},
      c{"C", 12, VEK_FT_CATEGORICAL}, v{"V", 12, VEK_FT_CATEGORICAL};
  std::vector<std::string> texts;

  static int digitA(int row) { return row % kValues; }
  static int digitB(int row) { return (row * 7 + 3) % kValues; }
  static int digitC(int row) { return (row / kValues + row * 13) % kValues; }

protected:
  short open2() override {
    next = 0;
    ivState = VEK_OK;
    return 0;
  }
  int skipRecord2(long) override { return 0; }
  int getNextRecord2() override {
    if (next >= kRows) {
      ivState = VEK_END_OF_TABLE;
      return 0;
    }
    a.setValue(texts[digitA(next)].c_str());
    b.setValue(texts[digitB(next)].c_str());
    c.setValue(texts[digitC(next)].c_str());
    v.setValue(texts[next % 97].c_str());
    ++next;
    return 1;
  }
  short rewind2() override {
    next = 0;
    ivState = VEK_OK;
    return 0;
  }
  void close2() override {}

private:
  int next = 0;
};

void BM_ValueMappingLookup(benchmark::State& state) {
  auto* source = new GeneratedInput();
  const std::vector<std::string> texts = source->texts;
  VEKArray<VEKString> names(VEKString(), 3);
  for (const char* n : {"A", "B", "C"})
    names.add(VEKString(n));
  short rc = 0;
  VEKDValueMapping mapping(rc, source, &names, VEKString("V"));
  if (rc != 0 || mapping.initialize("bench") < 0) {
    state.SkipWithError("the mapping could not be built");
    return;
  }
  // The probe tuples: rows of the table, one in ten with a C value the table never held.
  std::mt19937 random(7);
  std::vector<const char*> probes;
  probes.reserve(3 * kLookups);
  for (int i = 0; i < kLookups; ++i) {
    const int row = static_cast<int>(random() % kRows);
    probes.push_back(texts[GeneratedInput::digitA(row)].c_str());
    probes.push_back(texts[GeneratedInput::digitB(row)].c_str());
    probes.push_back(i % 10 == 0 ? "never-seen" : texts[GeneratedInput::digitC(row)].c_str());
  }
  VEKCategoricalField pa("A", 12, VEK_FT_CATEGORICAL), pb("B", 12, VEK_FT_CATEGORICAL),
      pc("C", 12, VEK_FT_CATEGORICAL);
  VEKField* fields[] = {&pa, &pb, &pc};
  // Argument 0 only sets the probe values: the part of the time that is not the lookup.
  const bool lookUp = state.range(0) != 0;
  long found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kLookups; ++i) {
      pa.setValue(probes[3 * i]);
      pb.setValue(probes[3 * i + 1]);
      pc.setValue(probes[3 * i + 2]);
      const char* value = nullptr;
      if (lookUp)
        found += mapping.evalCurrentRecord(3, fields, value) >= 0;
      else
        benchmark::DoNotOptimize(fields[2]->getValueText());
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kLookups);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ValueMappingLookup)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
