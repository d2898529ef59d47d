// Cost of deep nesting for the hardened readers: a document nested to the depth cap is read, and one
// nested 200,000 levels (1.4 MB) is refused after the cap instead of being read at a cost that grows
// with the square of its depth. Both forms (SAX2 through the document parser, DOM) are measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>

#include "xmldoc/hardened_xml.h"
#include "xmldoc/mining_data.h"

namespace {

std::string nested(int depth) {
  std::string doc = "<MiningData tableName=\"T\">";
  for (int i = 1; i < depth; ++i)
    doc += "<Deep>";
  for (int i = 1; i < depth; ++i)
    doc += "</Deep>";
  return doc + "</MiningData>";
}

void BM_DocumentParse(benchmark::State& state) {
  VEKString::setDefaultConverter(VEKString("UTF-8"));
  const std::string doc = nested(static_cast<int>(state.range(0)));
  const VEKString text(doc.data(), static_cast<unsigned>(doc.size()));
  for (auto _ : state) {
    VEKXMLMiningData md;
    benchmark::DoNotOptimize(md.parse(text));
  }
}
BENCHMARK(BM_DocumentParse)->Arg(VEK_XML_MAX_DEPTH)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_DOMParse(benchmark::State& state) {
  vekXMLInitialize();
  const std::string doc = nested(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<VEKXMLDOMParser> parser = vekXMLMakeDOMParser();
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(doc.data()), doc.size(), "bench");
    try {
      parser->parse(source);
    } catch (const xercesc::SAXException&) {
    }
    benchmark::DoNotOptimize(parser->getDocument());
  }
}
BENCHMARK(BM_DOMParse)->Arg(VEK_XML_MAX_DEPTH)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
