// Stored models: compressing and restoring a 10 MB PMML text (UTF-16BE, as stored models keep it),
// and the header scan of such a document against a bare SAX2 parse with an empty handler.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "results/model/model_container.h"
#include "results/model/pmml_header_scan.h"
#include "xmldoc/hardened_xml.h"

namespace {

// 10,485,760 bytes, which is 5,242,880 characters of two bytes each.
constexpr size_t kTextBytes = 10u << 20; // of UTF-16BE text

// A tree classification model as the system writes it, grown until its text has the size asked.
std::string treeDocument(size_t utf16Bytes) {
  // The declaration already names UTF-16BE although the string is built in ASCII; it becomes true
  // once utf16be has widened the text. The 21 fields are F0 to F19 and CLASS.
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><PMML version=\"2.0\"><Header copyright=\"Zel ORX "
      "Delvora\"><Application name=\"Zel ORX Delvora\" version=\"8.1\"/></Header><DataDictionary "
      "numberOfFields=\"21\">";
  for (int f = 0; f < 20; ++f)
    doc += "<DataField name=\"F" + std::to_string(f) + "\" optype=\"continuous\"/>";
  // The two arrays of two counts are the four confusion cells that BM_ScanPMMLHeader checks for.
  doc += "<DataField name=\"CLASS\" optype=\"categorical\"><Value value=\"yes\"/><Value value=\"no\"/></DataField>"
         "</DataDictionary><TreeModel modelName=\"bench\" x-costRate=\"0.125\"><Extension><X-ConfusionMatrix>"
         "<Array n=\"2\" type=\"int\">400 100</Array><Array n=\"2\" type=\"int\">50 450</Array>"
         "</X-ConfusionMatrix></Extension><MiningSchema>";
  for (int f = 0; f < 20; ++f)
    doc += "<MiningField name=\"F" + std::to_string(f) + "\" usageType=\"active\"/>";
  doc += "<MiningField name=\"CLASS\" usageType=\"predicted\"/></MiningSchema><Node score=\"yes\"><True/>";
  const std::string end = "</Node></TreeModel></PMML>";
  uint32_t seed = 12345;
  // The closing tags are counted in before they are appended, and the sum is doubled because each
  // ASCII character becomes two bytes. The loop stops at the first node that reaches the size, so
  // the text is less than one node too long.
  for (int node = 0; (doc.size() + end.size()) * 2 < utf16Bytes; ++node) {
    // A linear congruential generator whose unsigned arithmetic wraps at 2^32. The constant start
    // value makes the document the same in every run.
    seed = seed * 1103515245u + 12345u;
    // The first node has seed 3554416254: shifted by 8 and reduced it gives 84438, shifted by 3
    // and reduced it gives 31, so the value is "84438.31". The part after the point is not padded
    // with zeros.
    std::string value = std::to_string((seed >> 8) % 100000) + "." + std::to_string((seed >> 3) % 1000);
    doc += "<Node score=\"" + std::string(node % 3 ? "yes" : "no") + "\" recordCount=\"" +
           std::to_string(seed % 5000) + "\"><SimplePredicate field=\"F" + std::to_string(node % 20) +
           "\" operator=\"lessOrEqual\" value=\"" + value + "\"/><ScoreDistribution value=\"yes\" recordCount=\"" +
           std::to_string(seed % 977) + "\"/><ScoreDistribution value=\"no\" recordCount=\"" +
           std::to_string(seed % 613) + "\"/></Node>";
  }
  return doc + end;
}

// Puts a zero high byte before each character, so '<' becomes 00 3C. This is right for ASCII only:
// a letter that takes several bytes in UTF-8 would come out as several wrong characters, so
// treeDocument must stay free of them.
std::vector<uint8_t> utf16be(const std::string& ascii) {
  std::vector<uint8_t> out;
  out.reserve(ascii.size() * 2);
  for (char c : ascii) {
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

const std::vector<uint8_t>& text() {
  static const std::vector<uint8_t> t = utf16be(treeDocument(kTextBytes));
  return t;
}

// Runs step (true on success) once per iteration and counts the text's bytes as processed.
template <class Step>
void perText(benchmark::State& state, const char* failure, Step step) {
  // Fetched before the loop, so that building the text on the first call is not timed.
  const std::vector<uint8_t>& t = text();
  for (auto _ : state)
    if (!step(t))
      state.SkipWithError(failure);
  // The uncompressed size is counted for every step, including the decompression, whose input is
  // the smaller stored form. The rates of all four benchmarks thus refer to the same bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

void BM_CompressPMML(benchmark::State& state) {
  perText(state, "compression failed", [](const std::vector<uint8_t>& t) {
    VEKModelContainer c(nullptr);
    c.setPMMLText(t.data(), t.size());
    return c.createHeadedModel() == 0;
  });
}
BENCHMARK(BM_CompressPMML)->Unit(benchmark::kMillisecond);

void BM_UncompressPMML(benchmark::State& state) {
  const std::vector<uint8_t>& t = text();
  VEKModelContainer source(nullptr);
  source.setPMMLText(t.data(), t.size());
  source.createHeadedModel();
  // Header and compressed text are read as one run of bytes starting at getHeader(), so the
  // container has to keep them side by side, header first.
  std::vector<uint8_t> stored(source.getHeader(), source.getHeader() + source.getHeaderLength() + source.getStoredLength());
  // The text passed in is ignored; the step works on the stored bytes, and each iteration restores
  // them into a new container. The header is read first, and uncompressPMML runs only if that
  // succeeded.
  perText(state, "decompression failed", [&stored](const std::vector<uint8_t>&) {
    VEKModelContainer c(nullptr);
    return c.readHeader(stored.data(), stored.size(), nullptr, 0) == 0 && c.uncompressPMML() == 0;
  });
}
BENCHMARK(BM_UncompressPMML)->Unit(benchmark::kMillisecond);

// A new scanner is made for each iteration, so the four cells checked at the end come from that
// scan alone.
void BM_ScanPMMLHeader(benchmark::State& state) {
  perText(state, "scan failed", [](const std::vector<uint8_t>& t) {
    short rc = 0;
    VEKPMMLHeaderScanner scanner(rc, nullptr, nullptr);
    return vekScanPMMLHeader(scanner, t.data(), t.size(), "UTF-16BE") == 0 && scanner.info.confusionCells.size() == 4;
  });
}
BENCHMARK(BM_ScanPMMLHeader)->Unit(benchmark::kMillisecond);

// The yardstick: the library's own SAX2 reader with default settings and a handler that does nothing.
void BM_BareSAX2Parse(benchmark::State& state) {
  // Xerces has to be initialized before its objects are created, so this call stays ahead of the
  // handler and the readers.
  vekXMLInitialize();
  xercesc::DefaultHandler empty;
  perText(state, "parse failed", [&empty](const std::vector<uint8_t>& t) {
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setContentHandler(&empty);
    reader->setErrorHandler(&empty);
    // The last argument, false, leaves the buffer with its owner. The bytes belong to the shared
    // text, which later iterations and benchmarks still read.
    xercesc::MemBufInputSource source(t.data(), t.size(), "", false);
    source.setEncoding(u"UTF-16BE");
    reader->parse(source);
    return reader->getErrorCount() == 0;
  });
}
BENCHMARK(BM_BareSAX2Parse)->Unit(benchmark::kMillisecond);

} // namespace
