// The document layer against the bare parser: a 10 MB PMML clustering model (data dictionary with
// category values, clusters with real centres of 16 significant digits, string Arrays of values) parsed through the layer with
// every Array read, against a plain Xerces DOM parse of the same bytes. Goal: at most 1.3 times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "results/model/dom_document.h"
#include "xmldoc/hardened_xml.h"

namespace {

// A clustering model as the system writes it: 1,000 fields (every fourth categorical, with its
// values), per categorical field a value-similarity matrix, and 550 clusters whose centres are Arrays of
// 1,000 reals with 16 significant digits; about 10 MB.
const std::string& pmmlDocument() {
  static const std::string text = [] {
    const int fields = 1000, clusters = 550;
    auto real = [](int i, int j) {
      char number[32];
      snprintf(number, sizeof number, "%.16g", 1000.0 * ((i * 37 + j * 11) % 1009) / 997.0);
      return std::string(number);
    };
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"2.0\">\n"
                    "  <Header copyright=\"Example\"><Application name=\"Example Miner\" version=\"4.1\"/></Header>\n"
                    "  <DataDictionary numberOfFields=\"1000\">\n";
    for (int f = 0; f < fields; ++f) {
      bool categorical = f % 4 == 0;
      t += "    <DataField name=\"FIELD" + std::to_string(f) + "\" optype=\"" +
           (categorical ? "categorical\">" : "continuous\"/>\n");
      if (categorical) {
        for (int v = 0; v < 5; ++v)
          t += "<Value value=\"value " + std::to_string(v) + "\"/>";
        t += "</DataField>\n";
      }
    }
    t += "  </DataDictionary>\n  <ClusteringModel modelName=\"Big\" functionName=\"clustering\" "
         "modelClass=\"distributionBased\" numberOfClusters=\"550\">\n";
    for (int f = 0; f < fields; f += 4) {
      t += "    <ClusteringField field=\"FIELD" + std::to_string(f) + "\" compareFunction=\"table\"><Comparisons>"
           "<Matrix kind=\"symmetric\" nbRows=\"5\" nbCols=\"5\">";
      for (int r = 0; r < 5; ++r) {
        t += "<Array n=\"" + std::to_string(r + 1) + "\" type=\"real\">";
        for (int c = 0; c < r; ++c)
          t += real(r, c) + " ";
        t += "1</Array>";
      }
      t += "</Matrix></Comparisons></ClusteringField>\n";
    }
    for (int c = 0; c < clusters; ++c) {
      t += "    <Cluster name=\"Cluster " + std::to_string(c) + "\" size=\"1234\">\n      <Array n=\"1000\" type=\"real\">";
      for (int f = 0; f < fields; ++f)
        t += real(c, f) + (f + 1 < fields ? " " : "");
      t += "</Array>\n      <Extension name=\"Values\"><Array n=\"4\" type=\"string\">\"value 0\" \"value 1\" b c</Array>"
           "</Extension>\n    </Cluster>\n";
    }
    t += "  </ClusteringModel>\n</PMML>\n";
    return t;
  }();
  return text;
}

// The document as the layer's input block, and the context the readers get.
VEKDMemData documentBlock() {
  const std::string& text = pmmlDocument();
  VEKDMemData block;
  block.data = const_cast<char*>(text.data());
  block.length = long(text.size());
  return block;
}

VEKLangContext benchContext() {
  VEKLangContext context;
  context.converter = &VEKString::getDefaultConverter();
  return context;
}

// A document parsed through the layer (an error in state when the parse fails).
VEKDOMDocument parsedDocument(benchmark::State& state) {
  VEKLangContext context = benchContext();
  VEKDOMDocument doc;
  if (VEKDOMDocument::parseDocument(documentBlock(), 0, &context, doc) != 0)
    state.SkipWithError("parse failed");
  return doc;
}

void BareXercesParse(benchmark::State& state) {
  vekXMLInitialize();
  const std::string& text = pmmlDocument();
  for (auto _ : state) {
    xercesc::XercesDOMParser parser;
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "bench", false);
    parser.parse(source);
    benchmark::DoNotOptimize(parser.getDocument());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pmmlDocument().size()));
}
BENCHMARK(BareXercesParse)->Unit(benchmark::kMillisecond);

// The parse alone, to tell the parser set-up's share from the readers'.
void LayerParseOnly(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(parsedDocument(state).getDocumentElement());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pmmlDocument().size()));
}
BENCHMARK(LayerParseOnly)->Unit(benchmark::kMillisecond);

// Reads one Array with the reader its type asks for; the number of entries.
long readArray(const VEKDOMDocument& doc, DOM_Node array) {
  VEKString type;
  doc.getAttributeValue(array, "type", type);
  long entries = 0;
  if (type == "string") {
    VEKArray<VEKString>* values = nullptr;
    doc.getContentArray(array, values, VEKString());
    entries = values ? values->count : 0;
    delete values;
  } else {
    VEKArray<double>* values = nullptr;
    doc.getContentArray(array, values, 0.0);
    entries = values ? values->count : 0;
    delete values;
  }
  return entries;
}

// Every element in document order through the layer's navigation, as the model readers walk.
long readEveryArray(const VEKDOMDocument& doc) {
  long entries = 0;
  DOM_Node node = doc.getDocumentElement();
  while (node) {
    if (doc.elementHasTagName(VEKDOMDocument::toElement(node), "Array"))
      entries += readArray(doc, node);
    DOM_Node next = nullptr;
    if (doc.getFirstElementChild(node, next) == 0) {
      node = next;
      continue;
    }
    while (node && doc.getNextElementSibling(node, next) < 0)
      node = doc.getParentElement(node, next) > 0 ? next : nullptr;
    node = node ? next : nullptr;
  }
  return entries;
}

void LayerParseAndReadArrays(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(readEveryArray(parsedDocument(state)));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pmmlDocument().size()));
}
BENCHMARK(LayerParseAndReadArrays)->Unit(benchmark::kMillisecond);

// The reading alone, over a document parsed once.
void ReadEveryArrayOnly(benchmark::State& state) {
  VEKDOMDocument doc = parsedDocument(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(readEveryArray(doc));
}
BENCHMARK(ReadEveryArrayOnly)->Unit(benchmark::kMillisecond);

// The same reading with the Arrays found through the tag-name list (the parser's own walk).
void LayerParseAndReadArraysByTagName(benchmark::State& state) {
  for (auto _ : state) {
    VEKDOMDocument doc = parsedDocument(state);
    DOM_NodeList arrays = nullptr;
    doc.getElementsByTagName(doc.getDocumentElement(), "Array", arrays);
    long entries = 0;
    const XMLSize_t count = arrays->getLength(); // a live list: its length walks the tree
    for (XMLSize_t i = 0; i < count; ++i)
      entries += readArray(doc, arrays->item(i));
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pmmlDocument().size()));
}
BENCHMARK(LayerParseAndReadArraysByTagName)->Unit(benchmark::kMillisecond);

} // namespace
