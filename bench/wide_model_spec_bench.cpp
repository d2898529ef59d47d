// Models of many fields: the logical data specification of a stored tree of 5,000 to 50,000 DataFields
// (what DM_getClasMdlSpec returns: the stored form opened, its header read, the data specification built),
// and `vekmodel info` of the same tree as a PMML file, the program run as a user runs it. Both should
// grow linearly with the fields: twice the fields, about twice the time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "common/message.h"
#include "results/model/headed_model.h"

namespace {

// A tree of fields DataFields, each active, continuous and categorical in turn, and a class.
std::string wideTree(int fields) {
  std::string dictionary, schema;
  for (int f = 0; f < fields; ++f) {
    const std::string name = "F" + std::to_string(f);
    dictionary += "<DataField name=\"" + name + "\" optype=\"" + (f % 2 ? "categorical" : "continuous") + "\"/>\n";
    schema += "<MiningField name=\"" + name + "\"/>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"2.0\"><DataDictionary>\n" + dictionary +
         "<DataField name=\"RISK\" optype=\"categorical\"><Value value=\"good\"/><Value value=\"bad\"/></DataField>"
         "</DataDictionary>\n<TreeModel modelName=\"wide\" functionName=\"classification\"><MiningSchema>\n" +
         schema + "<MiningField name=\"RISK\" usageType=\"predicted\"/></MiningSchema><Node score=\"good\" "
         "recordCount=\"10\"><True/><Node score=\"good\" recordCount=\"6\"><SimplePredicate field=\"F0\" "
         "operator=\"lessThan\" value=\"1\"/></Node><Node score=\"bad\" recordCount=\"4\"><SimplePredicate "
         "field=\"F0\" operator=\"greaterOrEqual\" value=\"1\"/></Node></Node></TreeModel></PMML>\n";
}

std::unique_ptr<VEKHeadedModel> open(const std::string& bytes, int copy) {
  short rc = 0;
  VEKLocale english(new icu::Locale("en", "US"));
  return std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, "bench", english, "",
                                          reinterpret_cast<const signed char*>(bytes.data()),
                                          static_cast<long>(bytes.size()), copy);
}

struct Messages {
  Messages() {
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, nullptr);
  }
  ~Messages() { VEKMsg::exit(); }
};

void BM_StoredModelDataSpec(benchmark::State& state) {
  Messages messages;
  std::string stored;
  {
    auto m = open(wideTree(static_cast<int>(state.range(0))), 1);
    VEKDMemData d;
    if (m->getHeadedModelInBuffer(d) < 0) {
      state.SkipWithError("the model cannot be stored");
      return;
    }
    stored.assign(d.data, static_cast<size_t>(d.length));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    auto m = open(stored, 0);
    VEKString spec;
    if (m->getLogicalDataSpec(spec) < 0) {
      state.SkipWithError("no data specification");
      return;
    }
    bytes = spec.length();
  }
  state.counters["fields"] = static_cast<double>(state.range(0));
  state.counters["spec_KiB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_StoredModelDataSpec)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_VekmodelInfo(benchmark::State& state) {
  char pattern[] = "/tmp/wide_model_spec_bench_XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string dir = pattern, file = dir + "/wide.pmml";
  std::ofstream(file, std::ios::binary) << wideTree(static_cast<int>(state.range(0)));
  const std::string command = std::string(VEKMODEL_PATH) + " info '" + file + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("vekmodel info failed");
      break;
    }
  }
  std::remove(file.c_str());
  rmdir(dir.c_str());
  state.counters["fields"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_VekmodelInfo)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
