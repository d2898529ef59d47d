// Tests of loading a headed model: the compaction of the kept text, the encoding matrix (given,
// declared, byte-order mark, none, a declaration that lies, unreadable text), the thread's default
// converter left alone, text outside the call's code page surviving, copy 0 against copy 1, and the
// same kept text whichever way the bytes were converted; the converting sink of written text.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "results/model/model_container.h"
#include "results/model/tests/deflate_faults.h"
#include "results/model/tests/deflate_test_texts.h"
#include "results/model/tests/headed_model_test_support.h"

using namespace headedtest;
using namespace modeltest;

namespace {

std::string compact(const std::u16string& in) {
  std::u16string out(in.size(), u'\0');
  out.resize(vekCompactPMMLUnits(in.data(), in.size(), &out[0]));
  std::string utf8;
  icu::UnicodeString(reinterpret_cast<const UChar*>(out.data()), static_cast<int32_t>(out.size())).toUTF8String(utf8);
  return utf8;
}

// The model keeps the UTF-8 document as compacted UTF-16BE text, closed by a zero unit.
void expectKeptText(VEKHeadedModel& model, const std::string& utf8) {
  std::u16string units = icu::UnicodeString::fromUTF8(utf8).getTerminatedBuffer();
  std::string expected;
  for (size_t i = 0, n = vekCompactPMMLUnits(units.data(), units.size(), &units[0]); i < n; ++i) {
    expected += static_cast<char>(units[i] >> 8);
    expected += static_cast<char>(units[i] & 0xFF);
  }
  VEKDMemData text;
  ASSERT_EQ(model.getPMMLUTF16BEInBuffer(text), 0);
  EXPECT_EQ(std::string(text.data, static_cast<size_t>(text.length)), expected);
  EXPECT_EQ(text.data[text.length], 0);
  EXPECT_EQ(text.data[text.length + 1], 0);
}

TEST(PMMLCompaction, LineStructureBetweenElementsDisappears) {
  struct Case {
    std::u16string in;
    const char* out;
  } cases[] = {
      {u"<a>\n  <b>x\n  y</b>\n</a>", "<a><b>x y</b></a>"},   // the four-line document
      {u"<a>\r\n\t<b/>\r\n</a>\r\n", "<a><b/></a>"},          // CR LF, tabs, final break dropped
      {u"<a>x\ry</a>", "<a>x\ry</a>"},                          // a lone CR is text
      {u"  <a>x  \n  y</a>", "  <a>x y</a>"},                    // leading blanks stay, blanks before a break go
      {u"<a>x\n\n   \n  y</a>", "<a>x y</a>"},                  // blank lines are one break
      {u"<a>x\n  \u2039y</a>", "<a>x\u2039y</a>"},              // a look-alike of '<' takes no space
      {u"<a>x  </a>", "<a>x  </a>"},                            // text after the last break stays as it is
      {u"", ""},
  };
  for (const Case& c : cases) {
    std::string expected = c.out;
    EXPECT_EQ(compact(c.in), expected);
  }
}

// The one-pass compaction of ASCII pieces writes what the unit compaction writes in byte order,
// wherever the text is cut into pieces: a CR LF, a run of blanks and breaks or the '<' after them
// may straddle a cut.
TEST(PMMLCompaction, ASCIIPiecesCompactAsOneText) {
  const std::string texts[] = {
      "<a>\n  <b>x\n  y</b>\n</a>", "<a>\r\n\t<b/>\r\n</a>\r\n", "<a>x\ry</a>", "  <a>x  \n  y</a>",
      "<a>x\n\n   \n  y</a>",    "<a>x\n \r\n \ry</a>",       "x \n\r",      "x\n \r",
      "\r",                     "\n\n",                          "",             "a\t\n\t<b>\n </b>  \n",
      // Lines longer than the sixteen bytes checked at once, breaks at either end of such a block.
      "<Itemset id=\"1\" support=\"0.5\" numberOfItems=\"2\">\n   <ItemRef itemRef=\"3\"/>\n   <ItemRef "
      "itemRef=\"44\"/>\r\n  </Itemset>\n",
      "0123456789abcde\r0123456789abcdef\n0123456789abcdefg\r\n0123456789abcdef0123456789abcdef  \n x"};
  for (const std::string& text : texts) {
    std::u16string units(text.begin(), text.end());
    const size_t n = vekCompactPMMLUnits(units.data(), units.size(), &units[0]);
    std::string expected;
    for (size_t i = 0; i < n; ++i) {
      expected += static_cast<char>(units[i] >> 8);
      expected += static_cast<char>(units[i] & 0xFF);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      const std::vector<VEKTextSpan> spans = {{bytes, cut}, {bytes + cut, text.size() - cut}};
      std::string got(2 * text.size(), '\0');
      got.resize(2 * vekCompactASCIIToUTF16BE(spans, reinterpret_cast<uint8_t*>(&got[0])));
      EXPECT_EQ(expected, got) << "cut at " << cut << " of " << ::testing::PrintToString(text);
    }
  }
}

// What the sink must hand on for bytes read by converter: the whole text converted in one piece, a
// byte-order mark at its start dropped, compacted, in byte order.
std::string convertedWhole(UConverter* converter, const std::string& bytes) {
  std::u16string units(2 * bytes.size() + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter);
  int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(&units[0]), static_cast<int32_t>(units.size()),
                            bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  EXPECT_FALSE(U_FAILURE(status));
  const size_t first = n > 0 && units[0] == 0xFEFF ? 1 : 0;
  const size_t kept = vekCompactPMMLUnits(units.data() + first, static_cast<size_t>(n) - first, &units[0]);
  std::string out;
  for (size_t i = 0; i < kept; ++i) {
    out += static_cast<char>(units[i] >> 8);
    out += static_cast<char>(units[i] & 0xFF);
  }
  return out;
}

// The converting sink hands on what converting and compacting the whole text writes, however small
// its stages: a multi-byte character, a CR LF, a run of blanks that a break takes back (longer than
// a stage), or the tag after a break may straddle a stage end; ASCII first and other text later
// switch it to the converter midway; a converter other than UTF-8 reads every byte.
TEST(PMMLTextSink, HandsOnTheWholeTextConvertedAndCompacted) {
  const std::string blanks(300, ' ');
  const std::string texts[] = {
      "<a>\n  <b>x\n  y</b>\n</a>\n",
      "<a>\r\n\t<b/>\r\n</a>\r\n",
      "<a>x\ry</a>\r",
      "<a>x" + blanks + "\n" + blanks + "y" + blanks + "</a>",
      "<a v=\"\xC3\xA4\xC3\xB6\">\n  \xC3\xBC  \n  <b/>\n</a>",
      "<a>\n   \xE2\x80\xB9" "b>\n \xE2\x80\xB9</a>", // a look-alike of '<' after a break
      "\xEF\xBB\xBF<a>\n <b/></a>",                 // byte-order mark
      "<a>x\xC3</a>\n<b>\xE2\x82</b>\xC3",          // cut characters, the last at the very end
      std::string(200, 'a') + "\n  <b>\xF0\x9F\x98\x80</b>\n",
      "",
  };
  for (const char* encoding : {"UTF-8", "ISO-8859-1"}) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding, &status);
    ASSERT_FALSE(U_FAILURE(status));
    for (const std::string& text : texts) {
      const std::string expected = convertedWhole(converter, text);
      for (size_t stage : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), VEKPMMLTextSink::kStageBytes}) {
        std::string got;
        VEKPMMLTextSink sink(
            converter, 1 << 20, [&got](const uint8_t* b, size_t n) { got.append(reinterpret_cast<const char*>(b), n); },
            stage);
        std::ostream out(&sink);
        // Single characters and longer writes take different ways into the stage.
        out << text.substr(0, text.size() / 3);
        for (char c : text.substr(text.size() / 3, 5))
          out.put(c);
        out << text.substr(std::min(text.size(), text.size() / 3 + 5));
        sink.finish();
        EXPECT_EQ(sink.writtenBytes(), text.size());
        EXPECT_EQ(sink.conversionError(), U_ZERO_ERROR);
        EXPECT_EQ(got, expected) << encoding << ", stage " << stage << ": " << ::testing::PrintToString(text);
      }
    }
    ucnv_close(converter);
  }
}

// The check for bytes that are not ASCII finds one byte with its high bit wherever it lies: in a
// whole block of the check, at either end of one, or in what follows the last.
TEST(PMMLTextSink, AnyHighBitFindsOneByteAnywhere) {
  for (size_t length : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(700)}) {
    std::vector<uint8_t> bytes(length, 'a');
    EXPECT_FALSE(vekAnyHighBit(bytes.data(), length)) << length;
    for (size_t at = 0; at < length; ++at) {
      bytes[at] = 0x80;
      EXPECT_TRUE(vekAnyHighBit(bytes.data(), length)) << length << " " << at;
      bytes[at] = 0x7F;
    }
    EXPECT_FALSE(vekAnyHighBit(bytes.data(), length)) << length;
  }
}

// Bytes beyond the limit are counted, not converted: the caller refuses the text by its length.
TEST(PMMLTextSink, CountsButStopsConvertingBeyondItsLimit) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("UTF-8", &status);
  size_t handed = 0;
  VEKPMMLTextSink sink(converter, 100, [&handed](const uint8_t*, size_t n) { handed += n; }, 16);
  std::ostream out(&sink);
  out << std::string(1000, 'x');
  sink.finish();
  EXPECT_EQ(sink.writtenBytes(), 1000u);
  EXPECT_LE(handed, 2u * 100);
  ucnv_close(converter);
}

// A text that cannot be passed on whole ends where passing it on failed, whether the failure comes
// from a stage written by a long write, by single characters or by the finish: the stream written to
// only sees its bad bit, so the sink keeps the exception for the caller and passes on nothing after it.
TEST(PMMLTextSink, KeepsTheFailureThatEndsTheText) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("UTF-8", &status);
  const std::string text = std::string(1000, 'x') + "<a>\n  <b/></a>";
  const auto write = [&text](std::ostream& out, bool singleCharacters) {
    if (!singleCharacters) {
      out << text;
      return;
    }
    for (char c : text)
      out.put(c);
  };
  int pieces = 0;
  size_t whole = 0;
  {
    VEKPMMLTextSink sink(
        converter, 1 << 20,
        [&](const uint8_t*, size_t n) {
          ++pieces;
          whole += n;
        },
        16);
    std::ostream out(&sink);
    write(out, false);
    write(out, false);
    sink.finish();
  }
  ASSERT_GT(pieces, 3);
  for (bool singleCharacters : {false, true}) {
    for (int failAt : {1, 3, pieces}) { // the last piece is passed on by the finish
      int seen = 0;
      size_t handed = 0;
      VEKPMMLTextSink sink(
          converter, 1 << 20,
          [&](const uint8_t*, size_t n) {
            if (++seen == failAt)
              throw std::bad_alloc();
            handed += n;
          },
          16);
      std::ostream out(&sink);
      write(out, singleCharacters);
      write(out, singleCharacters);
      EXPECT_EQ(out.bad(), failAt < pieces);
      sink.finish();
      EXPECT_EQ(seen, failAt) << "nothing is passed on after the failure";
      EXPECT_LT(handed, whole);
      ASSERT_TRUE(sink.writeFailure()) << failAt;
      EXPECT_THROW(std::rethrow_exception(sink.writeFailure()), std::bad_alloc);
    }
  }
  ucnv_close(converter);
}

// The same with the model's deflater behind the sink, whose compressor threads run out of memory:
// the text ends there, the failure is kept, and the deflater makes no member of the part it had.
TEST(PMMLTextSink, KeepsTheFailureOfTheCompressorThreads) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("UTF-8", &status);
  const deflate_faults::TuningWithFaults tuning(3, 40000, 1000);
  // Memory a worker cannot have is met with fewer threads (the text is compressed all the same); memory
  // that runs out in a batch is the sink's failure.
  for (VEKDeflateStep step : {VEKDeflateStep::Work, VEKDeflateStep::Batch}) {
    const bool fails = step == VEKDeflateStep::Batch;
    deflate_faults::plan({step, 2, deflate_faults::Failure::Memory});
    VEKPMMLDeflater deflater(64);
    VEKPMMLTextSink sink(converter, size_t(1) << 30,
                         [&deflater](const uint8_t* bytes, size_t n) { deflater.feed(bytes, n); });
    std::ostream out(&sink);
    for (int id = 0; id < 20000; ++id)
      out << "<Itemset id=\"" << id << "\" support=\"0." << id * 7919 % 100000 << "\"><ItemRef itemRef=\""
          << id % 119 << "\"/></Itemset>\n";
    sink.finish();
    if (!fails) {
      EXPECT_FALSE(out.bad());
      EXPECT_FALSE(sink.writeFailure());
      EXPECT_EQ(deflater.finish(), Z_OK);
      continue;
    }
    EXPECT_TRUE(out.bad());
    ASSERT_TRUE(sink.writeFailure());
    EXPECT_THROW(std::rethrow_exception(sink.writeFailure()), std::bad_alloc);
    EXPECT_EQ(deflater.finish(), Z_MEM_ERROR);
  }
  ucnv_close(converter);
}

TEST(DeclaredEncoding, FoundInEveryByteFamily) {
  const std::string decl = "<?xml version=\"1.0\" encoding='ISO-8859-1'?><a/>";
  EXPECT_STREQ(vekDeclaredEncoding(reinterpret_cast<const uint8_t*>(decl.data()), decl.size()).c_str(), "ISO-8859-1");
  for (const char* enc : {"UTF-16BE", "UTF-16LE", "UTF-16"}) {
    std::string bytes = encode("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", enc);
    EXPECT_STREQ(vekDeclaredEncoding(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).c_str(), "UTF-16")
        << enc;
  }
  for (const char* none : {"<a encoding=\"x\"/>", "<?xml version=\"1.0\"?><a encoding=\"x\"/>", "<?xml encoding=\"x",
                           "\xEF\xBB\xBF<?xml version=\"1.0\"?>"}) {
    EXPECT_TRUE(vekDeclaredEncoding(reinterpret_cast<const uint8_t*>(none), std::strlen(none)).empty()) << none;
  }
}

class PMMLLoaderTest : public MessageInstanceTest {};

const char* const kDoc = "<PMML version=\"2.0\">\n  <DataDictionary>\n    <DataField name=\"Größe\" optype=\"continuous\"/>\n"
                         "  </DataDictionary>\n  <ClusteringModel modelName=\"Straße €\" modelClass=\"centerBased\" "
                         "numberOfClusters=\"1\">\n    <MiningSchema><MiningField name=\"Größe\"/></MiningSchema>\n"
                         "    <Cluster name=\"c\"/>\n  </ClusteringModel>\n</PMML>\n";

// What the model reads from kDoc in some encoding: its name, or "<rc>" of a failed load.
std::string nameAfterLoad(const std::string& bytes, const char* encoding) {
  short rc = 0;
  auto m = fromBytes(rc, bytes, encoding);
  if (rc < 0)
    return "<" + std::to_string(rc) + ">";
  VEKString name;
  int missing = 1;
  if (m->getName(name, missing) < 0 || missing)
    return "<no name>";
  return name.c_str();
}

TEST_F(PMMLLoaderTest, EncodingMatrix) {
  const std::string doc = kDoc;
  const std::string latinDoc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
                               std::string(kDoc).replace(doc.find(" €"), std::strlen(" €"), "");
  struct Case {
    const char* what;
    std::string bytes;
    const char* encoding;
    const char* name;
  } cases[] = {
      {"UTF-8 without declaration", doc, nullptr, "Straße €"},
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doc, nullptr, "Straße €"},
      {"ISO-8859-1 declared", encode(latinDoc, "ISO-8859-1"), nullptr, "Straße"},
      {"ISO-8859-1 given, no declaration", encode(doc.substr(0), "ISO-8859-15"), "ISO-8859-15", "Straße €"},
      {"UTF-16 with byte-order mark, declared",
       encode("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doc, "UTF-16"), nullptr, "Straße €"},
      {"UTF-16 with byte-order mark, no declaration", encode(doc, "UTF-16"), nullptr, "Straße €"},
      {"UTF-16BE given", encode(doc, "UTF-16BE"), "UTF-16BE", "Straße €"},
      {"System given", doc, "system", "Straße €"},
      {"code-page number given", doc, "1208", "Straße €"},
      // A declaration that lies: the bytes are UTF-8, the declaration names ISO-8859-1; loaded as declared.
      {"declaration lies", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + doc, nullptr, "StraÃ\u009Fe â\u0082¬"},
      // Declarations that name the wrong family: the byte-order mark, or the bytes of the "<" that
      // opens the document, decide, as they decided how the declaration itself was read.
      {"UTF-8 bytes declared UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doc, nullptr, "Straße €"},
      {"UTF-16 declared UTF-8", encode("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doc, "UTF-16"), nullptr,
       "Straße €"},
      {"UTF-16LE with byte-order mark declared ISO-8859-1",
       "\xFF\xFE" + encode("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + doc, "UTF-16LE"), nullptr, "Straße €"},
      {"UTF-16LE with byte-order mark declared UTF-16BE",
       "\xFF\xFE" + encode("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>" + doc, "UTF-16LE"), nullptr, "Straße €"},
      {"UTF-16LE without byte-order mark declared UTF-16",
       encode("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doc, "UTF-16LE"), nullptr, "Straße €"},
      {"UTF-16LE without byte-order mark or declaration", encode(doc, "UTF-16LE"), nullptr, "Straße €"},
      {"UTF-16BE without byte-order mark declared UTF-8",
       encode("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doc, "UTF-16BE"), nullptr, "Straße €"},
      {"UTF-8 with byte-order mark declared ISO-8859-1",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + doc, nullptr, "Straße €"},
      // Bytes that are not UTF-8, with nothing to say otherwise: the parser refuses them.
      {"ISO-8859-1 undeclared", encode(latinDoc.substr(latinDoc.find("?>") + 2), "ISO-8859-1"), nullptr, "<-2>"},
      {"unknown encoding given", doc, "no-such-encoding", "<-2>"},
      {"not XML", "just text", nullptr, "<-2>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nameAfterLoad(c.bytes, c.encoding), std::string(c.name)) << c.what;
}

TEST_F(PMMLLoaderTest, KeptTextIsTheSameWhicheverWayItWasRead) {
  // ASCII read as UTF-8 skips the converter and keeps its block; the other readings convert. A
  // lightly indented document keeps the block it was widened in, a deeply indented one (compaction
  // frees most of the block) is copied into its own: every way gives the same bytes.
  const std::string light = "<PMML version=\"2.0\">\n <AssociationModel modelName=\"r\">\n  <Item id=\"0\" "
                            "value=\"a\"/>\n </AssociationModel>\n</PMML>\n";
  const std::string deep = "<PMML version=\"2.0\">\n" + std::string(200, ' ') + "<AssociationModel modelName=\"r\">" +
                           "\r\n" + std::string(300, '\t') + "</AssociationModel>\n</PMML>";
  struct Case {
    const char* what;
    const std::string* doc;
    std::string bytes;
    const char* encoding;
  } cases[] = {
      {"light, UTF-8", &light, light, nullptr},
      {"light, UTF-8 given", &light, light, "UTF-8"},
      {"light, UTF-8 with byte-order mark", &light, "\xEF\xBB\xBF" + light, nullptr},
      {"light, ISO-8859-1 given", &light, light, "ISO-8859-1"},
      {"light, UTF-16 with byte-order mark", &light, encode(light, "UTF-16"), nullptr},
      {"deep, UTF-8", &deep, deep, nullptr},
      {"deep, ISO-8859-1 given", &deep, deep, "ISO-8859-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    short rc = 0;
    auto m = fromBytes(rc, c.bytes, c.encoding);
    ASSERT_EQ(rc, 0);
    expectKeptText(*m, *c.doc);
  }
}

TEST_F(PMMLLoaderTest, OneNonASCIIByteAnywhereSendsUTF8TextThroughTheConverter) {
  // Plain ASCII is widened byte for byte; a single multi-byte character, wherever it stands (in a
  // whole block of the scan or in its tail), must still be decoded as UTF-8.
  for (size_t pad = 0; pad < 70; ++pad) {
    const std::string doc = "<PMML version=\"2.0\"><AssociationModel modelName=\"" + std::string(pad, 'x') +
                            "caf\xC3\xA9\"></AssociationModel></PMML>";
    SCOPED_TRACE(pad);
    short rc = 0;
    auto m = fromBytes(rc, doc);
    ASSERT_EQ(rc, 0);
    expectKeptText(*m, doc);
  }
}

TEST_F(PMMLLoaderTest, DeclaredEncodingIsTracedAndTheTextScannedAgain) {
  TraceCapture trace;
  const std::string latin = encode("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PMML version=\"2.0\">"
                                   "<TreeModel modelName=\"Bäume\"/></PMML>", "ISO-8859-1");
  short rc = 0;
  auto m = fromBytes(rc, latin);
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(trace.has("Found encoding string in document header ISO-8859-1"));
  VEK_ResultType type = VEK_RT_NONE;
  EXPECT_EQ(m->getType(type), 0);
  EXPECT_EQ(type, VEK_RT_TREE_CLASSIFICATION);
  EXPECT_EQ(textUTF8(*m).find("Bäume") != std::string::npos, true);
}

TEST_F(PMMLLoaderTest, UnreadableDocumentGivesItsMessageAndStaysUsable) {
  short rc = 0;
  auto m = fromBytes(rc, "<PMML version=\"2.0\"><unclosed></PMML>");
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(lastMessage(*m), 1830);
  // The message says where and why the parser stopped.
  const std::string message = m->getErrorMsg().c_str();
  EXPECT_NE(message.find("line 1, column "), std::string::npos) << message;
  EXPECT_NE(message.find("unclosed"), std::string::npos) << message;
  // The getters report what the scan found: nothing.
  VEKString name;
  int missing = 0;
  EXPECT_EQ(m->getName(name, missing), 0);
  EXPECT_EQ(missing, 1);
  EXPECT_LT(m->copyHeadedModelIntoFile("/nonexistent/x"), 0);
}

TEST_F(PMMLLoaderTest, TheThreadDefaultConverterIsNotChangedByAModel) {
  UErrorCode e = U_ZERO_ERROR;
  std::string before = ucnv_getName(&VEKString::getDefaultConverter(), &e);
  {
    short rc = 0;
    auto m = fromBytes(rc, encode(kDoc, "UTF-16BE"), "UTF-16BE");
    ASSERT_EQ(rc, 0);
    auto s = fromBytes(rc, kDoc, "System");
    ASSERT_EQ(rc, 0);
  }
  EXPECT_EQ(before, ucnv_getName(&VEKString::getDefaultConverter(), &e));
}

TEST_F(PMMLLoaderTest, TextOutsideTheCallsCodePageSurvivesTheCodePageBuffer) {
  // The call's status object makes the call's code page the thread's; the test puts it back.
  UErrorCode e = U_ZERO_ERROR;
  struct Restore {
    std::string name;
    ~Restore() { VEKString::setDefaultConverter(VEKString(name.c_str())); }
  } restore{ucnv_getName(&VEKString::getDefaultConverter(), &e)};
  short rc = 0;
  // The call works in ISO-8859-1, which has no euro sign.
  auto m = fromBytes(rc, kDoc, "UTF-8", 1, "ISO-8859-1");
  ASSERT_EQ(rc, 0);
  VEKDMemData encoded;
  ASSERT_EQ(m->getPMMLInBuffer(encoded), 0);
  EXPECT_EQ(std::string(encoded.data, encoded.length).find("\xE2\x82\xAC"), std::string::npos);
  EXPECT_NE(textUTF8(*m).find("Straße €"), std::string::npos);
  // and the stored model made afterwards still holds it
  short rc2 = 0;
  auto back = fromBytes(rc2, storedBytes(*m));
  ASSERT_EQ(rc2, 0);
  EXPECT_NE(textUTF8(*back).find("Straße €"), std::string::npos);
}

TEST_F(PMMLLoaderTest, CopyZeroBorrowsTheBytesAndCopyOneOwnsThem) {
  short rc = 0;
  auto source = fromBytes(rc, kDoc);
  ASSERT_EQ(rc, 0);
  const std::string stored = storedBytes(*source);
  ASSERT_FALSE(stored.empty());

  // copy 1: the caller frees its bytes at once (the sanitizer sees any later use).
  std::vector<char>* bytes = new std::vector<char>(stored.begin(), stored.end());
  short rc1 = 0;
  VEKLocale english(new icu::Locale("en", "US"));
  VEKHeadedModel owned(rc1, VEK_CALLTYPE_ROUTINE, "proc", english, "",
                       reinterpret_cast<const signed char*>(bytes->data()), static_cast<long>(bytes->size()), 1);
  delete bytes;
  ASSERT_EQ(rc1, 0);
  EXPECT_NE(textUTF8(owned).find("Straße €"), std::string::npos);
  EXPECT_EQ(storedBytes(owned), stored);

  // copy 0: the model hands out the caller's own bytes.
  short rc0 = 0;
  VEKHeadedModel borrowed(rc0, VEK_CALLTYPE_ROUTINE, "proc", english, "",
                          reinterpret_cast<const signed char*>(stored.data()), static_cast<long>(stored.size()), 0);
  ASSERT_EQ(rc0, 0);
  VEKDMemData d;
  ASSERT_EQ(borrowed.getHeadedModelInBuffer(d), 0);
  EXPECT_EQ(d.data, stored.data());
  EXPECT_NE(textUTF8(borrowed).find("Straße €"), std::string::npos);
}

TEST_F(PMMLLoaderTest, FilesOfEveryKindLoadAndAMissingFileGives1801) {
  short rc = 0;
  auto m = fromFile(rc, fixture("association_2_1_baskets.xml")); // ISO-8859-1, declared
  ASSERT_EQ(rc, 0);
  VEKString name;
  int missing = 1;
  EXPECT_EQ(m->getName(name, missing), 0);
  EXPECT_STREQ(name.c_str(), "Körbe");
  auto none = fromFile(rc, "/nonexistent/model.pmml");
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(lastMessage(*none), 1801);
}

// Deterministic random damage of plain documents in every byte family (marks, declarations that
// name another family, odd lengths, cut units): each load ends with a status, and a model that
// loaded answers its getters and hands out its texts.
TEST_F(PMMLLoaderTest, DamagedDocumentsOfEveryFamilyLoadOrFail) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  const std::vector<std::string> seeds = {
      kDoc,
      "\xEF\xBB\xBF" + std::string(kDoc),
      encode(decl + kDoc, "UTF-16BE"),
      "\xFF\xFE" + encode(decl + kDoc, "UTF-16LE"),
      encode(decl + kDoc, "UTF-16LE"),
      encode("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>" + std::string(kDoc), "ISO-8859-15"),
  };
  const char* pieces[] = {"\xFE\xFF", "\xFF\xFE", "\xEF\xBB", "<?xml version='1.0' encoding='UTF-16'?>",
                          "encoding=\"", "?>", "<", "\x00", "\x00<", "<\x00", "&#0;", "]]>"};
  std::mt19937 random(31337);
  for (int round = 0; round < 400; ++round) {
    std::string doc = seeds[random() % seeds.size()];
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      size_t at = doc.empty() ? 0 : random() % doc.size();
      switch (random() % 4) {
      case 0: if (!doc.empty()) doc[at] = static_cast<char>(random()); break;
      case 1: { const char* p = pieces[random() % (sizeof pieces / sizeof pieces[0])];
                doc.insert(at, std::string(p, p[0] == 0 ? 1 : std::strlen(p))); } break;
      case 2: doc.erase(at, random() % 7); break;
      default: doc.resize(at); break;
      }
    }
    SCOPED_TRACE(round);
    short rc = 0;
    auto m = fromBytes(rc, doc);
    ASSERT_NE(m, nullptr);
    if (rc < 0)
      continue;
    VEK_ResultType type = VEK_RT_NONE;
    VEKString text;
    int missing = 0;
    m->getType(type);
    m->getName(text, missing);
    m->getLogicalDataSpec(text);
    VEKDMemData buffer;
    m->getPMMLInBuffer(buffer);
    m->getHeadedModelInBuffer(buffer);
  }
}

} // namespace
