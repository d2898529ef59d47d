// The hardened XML set-up: the library settings every reader gets, the checks that sit in front of the
// caller's handlers (element depth, DOCTYPE), the resolver that refuses every external entity, and the
// process-wide start of the library. Both forms share one guard, so they fail in one way.
#include "xmldoc/hardened_xml.h"

#include <sys/mman.h>

#include <mutex>
#include <string>

#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PanicHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

using namespace xercesc;

namespace {

// The library's own handler of a panic prints a line and ends the process with exit(-1); its panics
// come where a resource cannot be had (at its start: memory, mostly). This one throws, and the library
// allows a handler to throw instead of returning: the operation that met the panic ends, the process
// goes on.
class ThrowingPanicHandler : public PanicHandler {
public:
  void panic(const PanicReasons reason) override { throw VEKXMLPanic(getPanicReasonString(reason)); }
};

ThrowingPanicHandler gPanicHandler;

// Terminates the library once at unload when this process started it.
struct XMLLibrary {
  bool started = false;
  ~XMLLibrary() {
    if (started) {
      try {
        XMLPlatformUtils::Terminate();
      } catch (...) {
        // The process ends anyway: what the library could not release goes with it.
      }
    }
  }
};

XMLLibrary gLibrary;
std::once_flag gStartOnce;
MemoryManager* gStartMemory = nullptr;
size_t gStartHeadroom = VEK_XML_START_HEADROOM;
bool gStartBroken = false; // a start failed midway: the library cannot be started again

const XMLCh* xml(const char16_t* text) { return reinterpret_cast<const XMLCh*>(text); }

const std::u16string& tooDeepMessage() {
  static const std::u16string message = [] {
    std::string ascii = "element nesting deeper than " + std::to_string(VEK_XML_MAX_DEPTH) + " levels";
    return std::u16string(ascii.begin(), ascii.end());
  }();
  return message;
}

// The depth count and DOCTYPE choice of one reader, and the one way the hardening ends a parse. The
// owner keeps locator and errors current (the position for the message, the caller's error handler).
class Guard {
public:
  explicit Guard(VEKXMLDoctype d) : doctype(d) {}

  //! A new document starts: nothing is open, nothing refused.
  void restart() {
    depth = 0;
    refusal = VEKXMLRefusal::None;
  }
  //! An element opens; past the cap the parse ends before the reader goes one level deeper.
  void enterElement() {
    if (++depth > VEK_XML_MAX_DEPTH)
      fail(VEKXMLRefusal::TooDeep, xml(tooDeepMessage().c_str()));
  }
  //! An element closes.
  void leaveElement() {
    if (depth > 0)
      --depth;
  }
  //! The document carries a DOCTYPE.
  void doctypeDeclared() {
    if (doctype == VEKXMLDoctype::Refuse)
      fail(VEKXMLRefusal::Doctype, xml(u"document type declarations are not accepted"));
  }
  //! Records why, reports message as a fatal error to the error handler, then ends the parse with it.
  [[noreturn]] void fail(VEKXMLRefusal why, const XMLCh* message) {
    refusal = why;
    SAXParseException e = locator ? SAXParseException(message, *locator)
                                  : SAXParseException(message, nullptr, nullptr, 0, 0);
    if (errors)
      errors->fatalError(e);
    throw e;
  }

  const Locator* locator = nullptr;
  ErrorHandler* errors = nullptr;
  int depth = 0;
  VEKXMLRefusal refusal = VEKXMLRefusal::None;

private:
  VEKXMLDoctype doctype;
};

// The only entity resolver of a hardened reader: nothing outside the document is ever read.
class RefusingResolver : public EntityResolver {
public:
  explicit RefusingResolver(Guard& g) : guard(g) {}
  InputSource* resolveEntity(const XMLCh*, const XMLCh*) override {
    guard.fail(VEKXMLRefusal::ExternalEntity, xml(u"external entities are not resolved"));
  }

private:
  Guard& guard;
};

}  // namespace

const char* VEKXMLStartFailure::what() const noexcept {
  return "the XML library could not start: there is not enough memory";
}

VEKXMLPanic::VEKXMLPanic(const char* reason) : std::runtime_error(std::string("the XML library failed: ") + reason) {}

void vekXMLSetStartConditions(MemoryManager* memory, size_t headroom) {
  gStartMemory = memory;
  gStartHeadroom = headroom;
}

namespace {

// Whether bytes of address space can be mapped now (they are let go at once): an address-space limit
// (ulimit -v) is what makes allocations fail in practice.
bool addressSpaceFree(size_t bytes) {
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED)
    return false;
  ::munmap(block, bytes);
  return true;
}

} // namespace

// A start that throws leaves the once flag unset, so the next call comes here again. The library
// counts its starts before it does anything else, and its end, the only way to undo that count, fails
// on whatever a partial start left (every failure point of the start was tried): so a start is begun
// only with room for all of it, and one that fails midway all the same is never begun again.
void vekXMLInitialize() {
  std::call_once(gStartOnce, [] {
    if (gStartBroken || !addressSpaceFree(gStartHeadroom))
      throw VEKXMLStartFailure();
    try {
      XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale, nullptr, &gPanicHandler, gStartMemory);
    } catch (...) {
      gStartBroken = true;
      throw VEKXMLStartFailure();
    }
    gLibrary.started = true;
  });
}

// Sits between the library's reader and the caller's handlers: every event is passed on unchanged after
// the guard has seen it.
class VEKXMLSAXReader::Impl : public ContentHandler, public LexicalHandler {
public:
  Impl(ContentHandler& c, ErrorHandler* e, LexicalHandler* l, VEKXMLDoctype doctype)
      : content(c), lexical(l), guard(doctype), resolver(guard) {
    guard.errors = e;
    vekXMLInitialize();
    reader.reset(XMLReaderFactory::createXMLReader());
    reader->setContentHandler(this);
    reader->setErrorHandler(e);
    reader->setLexicalHandler(this);
    reader->setEntityResolver(&resolver);
    reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setFeature(XMLUni::fgXercesLoadSchema, false);
    reader->setFeature(XMLUni::fgXercesSchema, false);
    security.setEntityExpansionLimit(VEK_XML_MAX_ENTITY_EXPANSIONS);
    reader->setProperty(XMLUni::fgXercesSecurityManager, &security);
  }

  void setDocumentLocator(const Locator* const l) override {
    guard.locator = l;
    content.setDocumentLocator(l);
  }
  void startDocument() override {
    guard.restart();
    content.startDocument();
  }
  void endDocument() override { content.endDocument(); }
  void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                    const Attributes& attrs) override {
    guard.enterElement();
    content.startElement(uri, localname, qname, attrs);
  }
  void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override {
    guard.leaveElement();
    content.endElement(uri, localname, qname);
  }
  void characters(const XMLCh* const chars, const XMLSize_t length) override { content.characters(chars, length); }
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override {
    content.ignorableWhitespace(chars, length);
  }
  void processingInstruction(const XMLCh* const target, const XMLCh* const data) override {
    content.processingInstruction(target, data);
  }
  void startPrefixMapping(const XMLCh* const prefix, const XMLCh* const uri) override {
    content.startPrefixMapping(prefix, uri);
  }
  void endPrefixMapping(const XMLCh* const prefix) override { content.endPrefixMapping(prefix); }
  void skippedEntity(const XMLCh* const name) override { content.skippedEntity(name); }

  void startDTD(const XMLCh* const name, const XMLCh* const publicId, const XMLCh* const systemId) override {
    guard.doctypeDeclared();
    if (lexical)
      lexical->startDTD(name, publicId, systemId);
  }
  void endDTD() override {
    if (lexical)
      lexical->endDTD();
  }
  void comment(const XMLCh* const chars, const XMLSize_t length) override {
    if (lexical)
      lexical->comment(chars, length);
  }
  void startCDATA() override {
    if (lexical)
      lexical->startCDATA();
  }
  void endCDATA() override {
    if (lexical)
      lexical->endCDATA();
  }
  void startEntity(const XMLCh* const name) override {
    if (lexical)
      lexical->startEntity(name);
  }
  void endEntity(const XMLCh* const name) override {
    if (lexical)
      lexical->endEntity(name);
  }

  ContentHandler& content;
  LexicalHandler* lexical;
  Guard guard;
  RefusingResolver resolver;
  SecurityManager security;
  std::unique_ptr<SAX2XMLReader> reader;
};

VEKXMLSAXReader::VEKXMLSAXReader(ContentHandler& content, ErrorHandler* errors, LexicalHandler* lexical,
                                 VEKXMLDoctype doctype)
    : impl(std::make_unique<Impl>(content, errors, lexical, doctype)) {}

VEKXMLSAXReader::~VEKXMLSAXReader() = default;

void VEKXMLSAXReader::parse(const InputSource& source) {
  impl->guard.restart();
  impl->reader->parse(source);
}

XMLSize_t VEKXMLSAXReader::getErrorCount() const { return impl->reader->getErrorCount(); }

void VEKXMLSAXReader::reportNamespaceDeclarations() {
  impl->reader->setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, true);
}

void VEKXMLSAXReader::installAdvancedHandler(XMLDocumentHandler& handler) {
  impl->reader->installAdvDocHandler(&handler);
}

VEKXMLRefusal VEKXMLSAXReader::getRefusal() const { return impl->guard.refusal; }

// The DOM parser's own part of the hardening.
class VEKXMLDOMParser::Checks {
public:
  explicit Checks(VEKXMLDoctype doctype) : guard(doctype), resolver(guard) {}
  Guard guard;
  RefusingResolver resolver;
  SecurityManager security;
};

// The library must run before the base class is built: its memory manager is the base's argument.
static MemoryManager* startedLibrary() {
  vekXMLInitialize();
  return XMLPlatformUtils::fgMemoryManager;
}

VEKXMLDOMParser::VEKXMLDOMParser(VEKXMLDoctype doctype)
    : XercesDOMParser(nullptr, startedLibrary()), checks(std::make_unique<Checks>(doctype)) {
  setValidationScheme(Val_Never);
  setDoNamespaces(true);
  setDoSchema(false);
  setLoadSchema(false);
  setLoadExternalDTD(false);
  setDisableDefaultEntityResolution(true);
  setCreateEntityReferenceNodes(false);
  setEntityResolver(&checks->resolver);
  checks->security.setEntityExpansionLimit(VEK_XML_MAX_ENTITY_EXPANSIONS);
  setSecurityManager(&checks->security);
}

VEKXMLDOMParser::~VEKXMLDOMParser() = default;

VEKXMLRefusal VEKXMLDOMParser::getRefusal() const { return checks->guard.refusal; }

void VEKXMLDOMParser::startDocument() {
  checks->guard.restart();
  checks->guard.locator = getScanner()->getLocator();
  checks->guard.errors = getErrorHandler();
  XercesDOMParser::startDocument();
}

// An empty element's end may or may not come back through endElement(); the depth stays right either way.
void VEKXMLDOMParser::startElement(const XMLElementDecl& decl, const unsigned int urlId, const XMLCh* const prefix,
                                   const RefVectorOf<XMLAttr>& attrs, const XMLSize_t count, const bool isEmpty,
                                   const bool isRoot) {
  Guard& guard = checks->guard;
  guard.enterElement();
  const int open = guard.depth;
  XercesDOMParser::startElement(decl, urlId, prefix, attrs, count, isEmpty, isRoot);
  if (isEmpty && guard.depth == open)
    guard.leaveElement();
}

void VEKXMLDOMParser::endElement(const XMLElementDecl& decl, const unsigned int urlId, const bool isRoot,
                                 const XMLCh* const prefix) {
  checks->guard.leaveElement();
  XercesDOMParser::endElement(decl, urlId, isRoot, prefix);
}

void VEKXMLDOMParser::doctypeDecl(const DTDElementDecl& decl, const XMLCh* const publicId,
                                  const XMLCh* const systemId, const bool hasIntSubset, const bool hasExtSubset) {
  checks->guard.doctypeDeclared();
  XercesDOMParser::doctypeDecl(decl, publicId, systemId, hasIntSubset, hasExtSubset);
}

std::unique_ptr<VEKXMLDOMParser> vekXMLMakeDOMParser(VEKXMLDoctype doctype) {
  return std::make_unique<VEKXMLDOMParser>(doctype);
}
