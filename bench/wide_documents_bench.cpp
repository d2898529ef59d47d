// Reading documents with many fields: a tree model's PMML (data dictionary, mining schema and a
// split on every field) and a task whose mining data and logical data specification hold a
// column and a mining field per attribute. Both must take time in proportion to the fields: the
// reported complexity is the fit over 2,500 to 40,000 fields.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/task_document.h"
#include "common/message.h"
#include "kernels/tree/tree_classifier.h"
#include "results/result.h"
#include "xmldoc/data_mining.h"

namespace {

// A balanced tree whose splits use every field once (the documents' depth stays logarithmic).
void split(std::string& out, long first, long end, const std::string& predicate) {
  out += "<Node score=\"c" + std::to_string(first % 2) + "\">" + predicate;
  if (end - first > 1) {
    const long middle = first + (end - first) / 2;
    const std::string field = "\"x" + std::to_string(middle) + "\"";
    split(out, first, middle, "<SimplePredicate field=" + field + " operator=\"lessThan\" value=\"5\"/>");
    split(out, middle, end, "<SimplePredicate field=" + field + " operator=\"greaterOrEqual\" value=\"5\"/>");
  }
  out += "</Node>";
}

std::string treeDocument(long fields) {
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><Header copyright=\"") +
                     VEKDResult::COPYRIGHT_NOTICE + "\"/><DataDictionary>";
  for (long f = 0; f < fields; ++f)
    text += "<DataField name=\"x" + std::to_string(f) + "\" optype=\"continuous\"/>";
  text += "<DataField name=\"class\" optype=\"categorical\"><Value value=\"c0\"/><Value value=\"c1\"/>"
          "</DataField></DataDictionary><TreeModel modelName=\"bench\" functionName=\"classification\">"
          "<MiningSchema>";
  for (long f = 0; f < fields; ++f)
    text += "<MiningField name=\"x" + std::to_string(f) + "\"/>";
  text += "<MiningField name=\"class\" usageType=\"predicted\"/></MiningSchema>";
  split(text, 0, fields, "<True/>");
  return text + "</TreeModel></PMML>";
}

void BM_ReadTreeModelWithManyFields(benchmark::State& state) {
  UConverter* converter = VEKString::createConverter(VEKString("UTF-8"));
  VEKLangContext context;
  context.converter = converter;
  const std::string text = treeDocument(state.range(0));
  for (auto _ : state) {
    VEKDOMDocument doc;
    VEKDMemData block;
    block.data = const_cast<char*>(text.data());
    block.length = static_cast<long>(text.size());
    VEKDOMDocument::parseDocument(block, 0, &context, doc);
    VEKDTreeGlobal global;
    VEKDTreeClassifier classifier(&global);
    int has = 1;
    if (classifier.readTreeXML(doc, has, 1) != 0)
      state.SkipWithError("the model could not be read");
  }
  VEKString::deleteConverter(converter);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadTreeModelWithManyFields)->RangeMultiplier(2)->Range(2500, 20000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_ReadTaskWithManyAttributes(benchmark::State& state) {
  VEKString::setDefaultConverter(VEKString("UTF-8"));
  const std::string text = taskDocument(state.range(0));
  const VEKString input(text.data(), static_cast<unsigned>(text.size()));
  for (auto _ : state) {
    VEKXMLDataMining doc;
    if (doc.parse(input) != 0)
      state.SkipWithError("parse failed");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadTaskWithManyAttributes)->RangeMultiplier(2)->Range(2500, 40000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace
