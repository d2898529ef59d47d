// The hardened reader set-up, in both forms (SAX2 reader and DOM parser) fed the same documents: the
// depth cap at and past its value, DOCTYPEs refused or accepted without their external subset, and no
// file content ever reaching a handler or a tree through an entity.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PanicHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "xmldoc/hardened_xml.h"

using namespace xercesc;

// The two parsers of the tests; outside the anonymous namespace, since the fixture's base names it.
enum class Form { Sax, Dom };

namespace {

std::string narrow(const XMLCh* s) {
  std::string out;
  for (; s && *s; ++s)
    out += *s < 128 ? static_cast<char>(*s) : '?';
  return out;
}

// What one parse gave: whether it ended cleanly, the text and attribute values it delivered, the first
// fatal message and how often the error handler heard of it.
struct Outcome {
  bool ok = false;
  std::string content;
  std::string error;
  int handlerCalls = 0;
  VEKXMLRefusal refusal = VEKXMLRefusal::None;
};

// Collects content and errors; the error handler returns, as a handler that only counts errors does.
class Recorder : public DefaultHandler {
public:
  explicit Recorder(Outcome& o) : out(o) {}
  void startElement(const XMLCh*, const XMLCh*, const XMLCh*, const Attributes& attrs) override {
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
      out.content += narrow(attrs.getValue(i));
  }
  void characters(const XMLCh* chars, const XMLSize_t length) override {
    for (XMLSize_t i = 0; i < length; ++i)
      out.content += chars[i] < 128 ? static_cast<char>(chars[i]) : '?';
  }
  void fatalError(const SAXParseException& e) override {
    ++out.handlerCalls;
    if (out.error.empty())
      out.error = narrow(e.getMessage());
  }

private:
  Outcome& out;
};

// Runs one parse; an exception counts as a failed parse with its message.
template <class Parse>
void run(Outcome& out, Parse parse) {
  try {
    out.ok = parse() == 0;
  } catch (const SAXException& e) {
    if (out.error.empty())
      out.error = narrow(e.getMessage());
  } catch (const XMLException& e) {
    if (out.error.empty())
      out.error = narrow(e.getMessage());
  }
}

Outcome parse(Form form, const std::string& doc, VEKXMLDoctype doctype, bool withHandler = true) {
  Outcome out;
  Recorder recorder(out);
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(doc.data()), doc.size(), "test");
  if (form == Form::Sax) {
    VEKXMLSAXReader reader(recorder, withHandler ? &recorder : nullptr, nullptr, doctype);
    run(out, [&] {
      reader.parse(source);
      return reader.getErrorCount();
    });
    out.refusal = reader.getRefusal();
    return out;
  }
  std::unique_ptr<VEKXMLDOMParser> parser = vekXMLMakeDOMParser(doctype);
  if (withHandler)
    parser->setErrorHandler(&recorder);
  run(out, [&] {
    parser->parse(source);
    return parser->getErrorCount();
  });
  out.refusal = parser->getRefusal();
  if (DOMDocument* d = parser->getDocument()) {
    if (DOMElement* root = d->getDocumentElement()) {
      DOMNodeList* all = d->getElementsByTagName(reinterpret_cast<const XMLCh*>(u"*"));
      for (XMLSize_t i = 0; i < all->getLength(); ++i) {
        DOMNamedNodeMap* attrs = all->item(i)->getAttributes();
        for (XMLSize_t a = 0; attrs && a < attrs->getLength(); ++a)
          out.content += narrow(attrs->item(a)->getNodeValue());
      }
      out.content += narrow(root->getTextContent());
    }
  }
  return out;
}

std::string nested(int depth, const std::string& inner = "") {
  std::string doc;
  for (int i = 0; i < depth; ++i)
    doc += "<e>";
  doc += inner;
  for (int i = 0; i < depth; ++i)
    doc += "</e>";
  return doc;
}

// A file of its own with the given content, removed at the end of the test.
class PlantedFile {
public:
  explicit PlantedFile(const std::string& content) {
    char pattern[] = "/tmp/vek_hardened_XXXXXX";
    int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    path = pattern;
    std::ofstream(path) << content;
    if (fd >= 0)
      close(fd);
  }
  ~PlantedFile() { std::remove(path.c_str()); }
  std::string url() const { return "file://" + path; }
  std::string path;
};

} // namespace

// The input sources are library objects: the library starts before any of them is made.
class HardenedXmlTest : public ::testing::TestWithParam<Form> {
protected:
  void SetUp() override { vekXMLInitialize(); }
};

TEST_P(HardenedXmlTest, DepthIsCappedAtTheLimit) {
  const struct {
    std::string doc;
    bool ok;
  } cases[] = {
      {nested(VEK_XML_MAX_DEPTH, "x"), true},
      {nested(VEK_XML_MAX_DEPTH - 1, "<e/><e/><e a='1'/>"), true},  // empty elements at the cap
      {"<r>" + std::string(5000, ' ') + [] {
         std::string s;
         for (int i = 0; i < 3000; ++i)
           s += "<e/><f></f>";
         return s;
       }() + "</r>",
       true},  // many siblings never add up to depth
      {nested(VEK_XML_MAX_DEPTH + 1), false},
      {nested(VEK_XML_MAX_DEPTH, "<e/>"), false},  // one empty element past the cap
      {nested(200000), false},
  };
  for (const auto& c : cases) {
    for (bool withHandler : {true, false}) {
      Outcome o = parse(GetParam(), c.doc, VEKXMLDoctype::Refuse, withHandler);
      EXPECT_EQ(c.ok, o.ok) << c.doc.substr(0, 60) << " handler " << withHandler << ": " << o.error;
      if (!c.ok) {
        EXPECT_EQ("element nesting deeper than 1000 levels", o.error);
        EXPECT_EQ(VEKXMLRefusal::TooDeep, o.refusal);
        EXPECT_EQ(withHandler ? 1 : 0, o.handlerCalls);
      }
    }
  }
}

TEST_P(HardenedXmlTest, ReaderIsReusableAfterARefusedDocument) {
  Outcome out;
  Recorder recorder(out);
  const std::string deep = nested(VEK_XML_MAX_DEPTH + 1);
  const std::string atCap = nested(VEK_XML_MAX_DEPTH, "ok");
  MemBufInputSource refused(reinterpret_cast<const XMLByte*>(deep.data()), deep.size(), "deep");
  MemBufInputSource read(reinterpret_cast<const XMLByte*>(atCap.data()), atCap.size(), "cap");
  if (GetParam() == Form::Sax) {
    VEKXMLSAXReader reader(recorder, &recorder, nullptr);
    EXPECT_THROW(reader.parse(refused), SAXParseException);
    EXPECT_EQ(VEKXMLRefusal::TooDeep, reader.getRefusal());
    EXPECT_NO_THROW(reader.parse(read));
    EXPECT_EQ(0u, reader.getErrorCount());
    EXPECT_EQ(VEKXMLRefusal::None, reader.getRefusal());
  } else {
    std::unique_ptr<VEKXMLDOMParser> parser = vekXMLMakeDOMParser();
    EXPECT_THROW(parser->parse(refused), SAXParseException);
    EXPECT_EQ(VEKXMLRefusal::TooDeep, parser->getRefusal());
    EXPECT_NO_THROW(parser->parse(read));
    EXPECT_EQ(0u, parser->getErrorCount());
    EXPECT_EQ(VEKXMLRefusal::None, parser->getRefusal());
    EXPECT_EQ("ok", narrow(parser->getDocument()->getDocumentElement()->getTextContent()));
  }
}

TEST_P(HardenedXmlTest, DoctypeIsRefusedOrAcceptedWithoutItsExternalSubset) {
  PlantedFile dtd("<!ENTITY leak \"TOPSECRET\"><!ATTLIST PMML extra CDATA \"TOPSECRET\">");
  const std::string pmml2 =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE PMML PUBLIC \"pmml20.dtd\" \"http://www.dmg.org/v2-0/pmml_v2_0.dtd\">\n"
      "<PMML version=\"2.0\"><Header copyright=\"c\"/>text</PMML>";
  const std::string local =
      "<!DOCTYPE PMML SYSTEM \"" + dtd.url() + "\"><PMML version=\"2.0\"><Header copyright=\"c\"/>text</PMML>";
  const std::string internal = "<!DOCTYPE r [<!ENTITY a \"inner\">]><r>&a;</r>";
  for (const std::string& doc : {pmml2, local}) {
    Outcome refused = parse(GetParam(), doc, VEKXMLDoctype::Refuse);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ("document type declarations are not accepted", refused.error);
    EXPECT_EQ(VEKXMLRefusal::Doctype, refused.refusal);
    Outcome accepted = parse(GetParam(), doc, VEKXMLDoctype::AcceptWithoutExternal);
    EXPECT_TRUE(accepted.ok) << accepted.error;
    EXPECT_EQ("2.0ctext", accepted.content) << "no attribute default of the external subset";
  }
  Outcome inner = parse(GetParam(), internal, VEKXMLDoctype::AcceptWithoutExternal);
  EXPECT_TRUE(inner.ok) << inner.error;
  EXPECT_EQ("inner", inner.content);
  EXPECT_FALSE(parse(GetParam(), internal, VEKXMLDoctype::Refuse).ok);
}

TEST_P(HardenedXmlTest, NoFileEverReachesTheDocument) {
  PlantedFile secret("TOPSECRET");
  PlantedFile dtd("<!ENTITY leak \"TOPSECRET\">");
  const struct {
    std::string doc;
    bool refused;  // an external entity is referenced; else the reference is left undeclared
  } cases[] = {
      {"<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.url() + "\">]><r>&x;</r>", true},
      {"<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.path + "\">]><r>before &x; after</r>", true},
      {"<!DOCTYPE r [<!ENTITY x PUBLIC \"p\" \"" + secret.url() + "\">]><r><e>&x;</e></r>", true},
      {"<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtd.url() + "\"> %p;]><r>&leak;</r>", true},
      {"<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret.url() + "\"><!ENTITY y \"&x;\">]><r>&y;</r>", true},
      {"<!DOCTYPE r SYSTEM \"" + dtd.url() + "\"><r>&leak;</r>", false},
  };
  for (const auto& c : cases) {
    for (VEKXMLDoctype doctype : {VEKXMLDoctype::Refuse, VEKXMLDoctype::AcceptWithoutExternal}) {
      Outcome o = parse(GetParam(), c.doc, doctype);
      EXPECT_EQ(std::string::npos, o.content.find("TOPSECRET")) << c.doc;
      if (doctype == VEKXMLDoctype::Refuse) {
        EXPECT_EQ(VEKXMLRefusal::Doctype, o.refusal) << c.doc;
      } else if (c.refused) {
        EXPECT_FALSE(o.ok) << c.doc;
        EXPECT_EQ(VEKXMLRefusal::ExternalEntity, o.refusal) << c.doc;
        EXPECT_EQ("external entities are not resolved", o.error) << c.doc;
      }
    }
  }
}

TEST_P(HardenedXmlTest, EntityExpansionIsBounded) {
  std::string doc = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  std::string previous = "a";
  for (char level = 'b'; level <= 'f'; ++level) {
    doc += std::string("<!ENTITY ") + level + " \"";
    for (int i = 0; i < 10; ++i)
      doc += "&" + previous + ";";
    doc += "\">";
    previous = std::string(1, level);
  }
  doc += "]><r>&f;</r>";
  Outcome o = parse(GetParam(), doc, VEKXMLDoctype::AcceptWithoutExternal);
  EXPECT_FALSE(o.ok);
  EXPECT_LT(o.content.size(), 10000u);
}

INSTANTIATE_TEST_SUITE_P(BothForms, HardenedXmlTest, ::testing::Values(Form::Sax, Form::Dom),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           return info.param == Form::Sax ? std::string("Sax") : std::string("Dom");
                         });

namespace {

// The library's memory, failing its n-th allocation with the library's own out-of-memory exception,
// as its default manager fails when the system has no more.
class FailingXMLMemory : public MemoryManager {
public:
  long failAt = 0; // 0: none fails
  long count = 0;
  MemoryManager* getExceptionMemoryManager() override { return this; }
  void* allocate(XMLSize_t size) override {
    if (++count == failAt)
      throw OutOfMemoryException();
    void* p = ::operator new(size, std::nothrow);
    if (p == nullptr)
      throw OutOfMemoryException();
    return p;
  }
  void deallocate(void* p) override { ::operator delete(p); }
};

// Both readers read a small document: the library works.
bool readersWork() {
  for (Form form : {Form::Sax, Form::Dom}) {
    Outcome o = parse(form, "<r a='1'>text</r>", VEKXMLDoctype::Refuse);
    if (!o.ok || o.content != "1text")
      return false;
  }
  return true;
}

// In a process of its own (the library starts once per process): a start without the room it asks
// for is not begun and throws, twice; a later one with room succeeds, the readers work, and a panic of
// the library after the start throws. 0, or the code of the first fault.
int startWithoutRoomThenWithIt() {
  vekXMLSetStartConditions(nullptr, ~size_t{0} >> 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      vekXMLInitialize();
      return 2;
    } catch (const VEKXMLStartFailure&) {
    }
  }
  vekXMLSetStartConditions(nullptr);
  vekXMLInitialize();
  if (!readersWork())
    return 3;
  try {
    XMLPlatformUtils::panic(PanicHandler::Panic_MutexErr);
    return 4;
  } catch (const VEKXMLPanic&) {
  }
  return 0;
}

// In a process of its own per case: the start with its n-th allocation failing. 0 when it threw
// VEKXMLStartFailure, a second call threw it again without beginning the start anew, and a reader then
// fails with it (an out-of-memory exception) when made; 10 when no allocation failed and the readers work.
int startWithAFailedAllocation(long n) {
  static FailingXMLMemory memory;
  memory.failAt = n;
  vekXMLSetStartConditions(&memory);
  try {
    vekXMLInitialize();
    if (memory.count >= n)
      return 2;
    memory.failAt = 0;
    return readersWork() ? 10 : 3;
  } catch (const VEKXMLStartFailure&) {
  }
  const long made = memory.count;
  try {
    vekXMLInitialize();
    return 4;
  } catch (const VEKXMLStartFailure&) {
  }
  if (memory.count != made)
    return 5;
  // No other part of the library may be used before a reader is made (an input source with a name
  // would need the library's transcoder): the readers are where the failure shows.
  Outcome o;
  Recorder recorder(o);
  try {
    VEKXMLSAXReader reader(recorder, &recorder, nullptr);
    return 6;
  } catch (const std::bad_alloc&) {
  }
  try {
    vekXMLMakeDOMParser();
    return 7;
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

// The failure points tried: each of the first ones, then every 53rd (the start makes some thousands of
// allocations; a process per point), until a start succeeds. 0, or a description of the first fault.
std::string everyFailurePoint() {
  for (long n = 1; n < 1000000; n += n < 32 ? 1 : 53) {
    const pid_t child = ::fork();
    if (child == 0)
      ::_exit(startWithAFailedAllocation(n));
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
      return "no process for allocation " + std::to_string(n);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 10)
      return n > 32 ? "" : "the start succeeded with its allocation " + std::to_string(n) + " failing";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "allocation " + std::to_string(n) + " failing: " +
             (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                : "signal " + std::to_string(WTERMSIG(status)));
  }
  return "no start succeeded";
}

} // namespace

// A start of the library without the address space it asks for is not begun and can be tried again;
// the library's panics throw, where its own handler ends the process with exit(-1).
TEST(HardenedXmlStart, AStartWithoutRoomIsNotBegunAndALaterOneSucceeds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(startWithoutRoomThenWithIt()), ::testing::ExitedWithCode(0), "");
}

// A start that runs out of memory midway, at any of its allocations, throws an out-of-memory
// exception and never ends the process; it is not begun again (the library cannot undo a partial
// start), and the readers then fail with memory that ran out.
TEST(HardenedXmlStart, AStartThatFailsMidwayThrowsAtEveryFailurePoint) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string fault = everyFailurePoint();
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::exit(fault.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
