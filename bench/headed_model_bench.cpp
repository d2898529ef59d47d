// Headed models: loading a pretty-printed 2 MB PMML document (encoding detection, conversion to
// UTF-16BE, compaction, header scan), and opening the stored form of it for its type and name
// (answered from the header) against opening it for its PMML version (inflating and scanning).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "common/message.h"
#include "results/model/headed_model.h"

namespace {

// A clustering model written with line breaks and indentation, as other tools write PMML.
std::string prettyDocument(size_t bytes) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"2.0\">\n  <DataDictionary>\n";
  for (int f = 0; f < 20; ++f)
    doc += "    <DataField name=\"F" + std::to_string(f) + "\" optype=\"continuous\"/>\n";
  // The model name has letters outside ASCII, so the conversion from UTF-8 also meets characters
  // of more than one byte.
  doc += "  </DataDictionary>\n  <ClusteringModel modelName=\"Größen\" modelClass=\"centerBased\" "
         "numberOfClusters=\"1000000\">\n    <MiningSchema>\n";
  for (int f = 0; f < 20; ++f)
    doc += "      <MiningField name=\"F" + std::to_string(f) + "\"/>\n";
  doc += "    </MiningSchema>\n";
  // The size is tested before a cluster is added, so the text ends a little above the size asked.
  // A cluster takes about 110 bytes, which makes some 19,000 of them for 2 MB.
  for (int c = 0; doc.size() < bytes; ++c)
    doc += "    <Cluster name=\"cluster " + std::to_string(c) +
           "\">\n      <Array n=\"4\" type=\"real\">0.25 1.5 2.125 3.0625</Array>\n    </Cluster>\n";
  return doc + "  </ClusteringModel>\n</PMML>\n";
}

std::unique_ptr<VEKHeadedModel> open(const std::string& bytes, int copy) {
  short rc = 0;
  VEKLocale english(new icu::Locale("en", "US"));
  return std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, "bench", english, "",
                                          reinterpret_cast<const signed char*>(bytes.data()),
                                          static_cast<long>(bytes.size()), copy);
}

// Holds the message system open for one benchmark. It is declared first there, so it is destroyed
// last, after the models made in the loop.
struct Messages {
  Messages() {
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, nullptr);
  }
  ~Messages() { VEKMsg::exit(); }
};

void BM_LoadPlainPMML(benchmark::State& state) {
  Messages messages;
  const std::string doc = prettyDocument(2u << 20);
  for (auto _ : state) {
    auto m = open(doc, 1);
    double version = 0;
    benchmark::DoNotOptimize(m->getPMMLVersion(version));
  }
  // The bytes counted are those of the UTF-8 input, not of the twice as wide UTF-16BE text made
  // from it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_LoadPlainPMML)->Unit(benchmark::kMillisecond);

std::string storedForm() {
  // The document is a temporary that is gone after this statement, while m is still used below.
  // This call passes copy as 1; the benchmarks that pass 0 keep their stored bytes alive through
  // the whole loop.
  auto m = open(prettyDocument(2u << 20), 1);
  VEKDMemData d;
  m->getHeadedModelInBuffer(d);
  // Built from pointer and length, because the stored form is binary and may contain zero bytes.
  // The bytes are copied out while m still exists.
  return std::string(d.data, static_cast<size_t>(d.length));
}

void BM_StoredTypeAndNameFromHeader(benchmark::State& state) {
  Messages messages;
  const std::string stored = storedForm();
  for (auto _ : state) {
    auto m = open(stored, 0);
    VEK_ResultType type = VEK_RT_NONE;
    VEKString name;
    int missing = 0;
    m->getType(type);
    benchmark::DoNotOptimize(m->getName(name, missing));
  }
}
BENCHMARK(BM_StoredTypeAndNameFromHeader)->Unit(benchmark::kMicrosecond);

// Opens the same stored bytes in the same way as the benchmark above and differs only in the
// question asked, so the gap between the two figures is the price of the version.
void BM_StoredVersionInflated(benchmark::State& state) {
  Messages messages;
  const std::string stored = storedForm();
  for (auto _ : state) {
    auto m = open(stored, 0);
    double version = 0;
    benchmark::DoNotOptimize(m->getPMMLVersion(version));
  }
}
BENCHMARK(BM_StoredVersionInflated)->Unit(benchmark::kMillisecond);

} // namespace
