// The parse driver and its two inner handlers. The reader is the hardened one: no DTD, no external
// entity or schema is ever loaded, so a document cannot make the process read files or fetch URLs; a
// DOCTYPE or nesting past the depth cap ends the parse as a document error.
#include "xmldoc/parser.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <new>

using namespace xercesc;

VEKXMLSkipElement::VEKXMLSkipElement() : VEKXMLElement(nullptr, VEK_XML_SKIPELEMENT) {}

VEKXMLSkipElement::VEKXMLSkipElement(const VEKString& name) : VEKXMLSkipElement() { pushName(name); }

void VEKXMLSkipElement::pushName(const VEKString& name) { names.push_back(name); }

VEKString VEKXMLSkipElement::getElementName() const { return names.empty() ? firstSkipped : names.back(); }

void VEKXMLSkipElement::begin(VEKXMLElement* ret, const VEKString& name) {
  returnElement = ret;
  if (firstSkipped.empty())
    firstSkipped = name;
  pushName(name);
  if (VEKXMLParser* p = parser()) {
    p->setCurrentElement(this);
    p->pushHandler(this);
  }
}

void VEKXMLSkipElement::startElement(const XMLCh*, const XMLCh*, const XMLCh* qname, const Attributes&) {
  pushName(vekXMLName(qname));
  if (VEKXMLParser* p = parser())
    p->pushHandler(this);
}

void VEKXMLSkipElement::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
  VEKXMLParser* p = parser();
  if (p)
    p->popHandler(this);
  if (!names.empty())
    names.pop_back();
  if (names.empty() && p && returnElement)
    p->setCurrentElement(returnElement);
}

void VEKXMLSkipElement::reset() {
  names.clear();
  firstSkipped = VEKString();
}

VEKXMLNamedHandler::VEKXMLNamedHandler() : VEKXMLElement(nullptr, VEK_XML_NAMEDHANDLER) {}

VEKString VEKXMLNamedHandler::getElementName() const { return name; }

void VEKXMLNamedHandler::begin(VEKXMLElement* ret, const VEKString& n) {
  returnElement = ret;
  name = n;
  if (VEKXMLParser* p = parser()) {
    p->setCurrentElement(this);
    p->pushHandler(this);
  }
}

void VEKXMLNamedHandler::startElement(const XMLCh*, const XMLCh*, const XMLCh* qname, const Attributes&) {
  VEKXMLParser* p = parser();
  if (p && vekXMLName(qname).compare(name) == 0) {
    p->setCurrentElement(this);
    p->pushHandler(this);
  }
}

void VEKXMLNamedHandler::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
  if (VEKXMLParser* p = parser()) {
    p->popHandler(this);
    if (returnElement)
      p->setCurrentElement(returnElement);
  }
}

VEKXMLParser::VEKXMLParser() = default;

// The handlers point at the context that holds this driver without holding it; they must not let
// go of it when they are destroyed with the driver.
VEKXMLParser::~VEKXMLParser() {
  skip.context = nullptr;
  named.context = nullptr;
}

short VEKXMLParser::setRootElement(VEKXMLElement* e) {
  if (!e || !e->getContext())
    return -2;
  root = e;
  skip.context = e->getContext();
  skip.parent = nullptr;
  named.context = e->getContext();
  named.parent = nullptr;
  restart(e);
  return 0;
}

VEKXMLElement* VEKXMLParser::getRootElement(short& rc) const {
  if (!root && rc >= -1)
    rc = -2;
  return root;
}

VEKXMLElement* VEKXMLParser::getCurrentElement(short& rc) const {
  if (!current && rc >= -1)
    rc = -2;
  return current;
}

short VEKXMLParser::pushHandler(VEKXMLElement* e) {
  if (!root || !current)
    return -2;
  handlers.push_back(e);
  return 0;
}

short VEKXMLParser::popTopHandler() {
  if (!root || !current)
    return -2;
  if (!handlers.empty())
    handlers.pop_back();
  return 0;
}

int VEKXMLParser::popHandler(VEKXMLElement* e) {
  if (handlers.empty() || handlers.back() != e)
    return 0;
  handlers.pop_back();
  return 1;
}

void VEKXMLParser::restart(VEKXMLElement* e) {
  kinds.clear();
  handlers.clear();
  current = e;
}

short VEKXMLParser::parse(const VEKString& text) {
  // Whatever this parse gives, a name skipped by an earlier one is no longer news.
  skip.reset();
  if (text.empty())
    return 0;
  if (!current)
    return -2;
  VEKXMLElement* start = current;
  short rc = 0;
  VEKXMLSAXReader reader(*this, this, nullptr, VEKXMLDoctype::Refuse);
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.c_str()), text.length(), "");
  // The reader reads the caller's text, which outlives the parse, instead of a copy of its own.
  source.setCopyBufToStream(false);
  VEKString encoding = VEKString::getConverterName(VEKString::getDefaultConverter());
  std::u16string encodingUnits(encoding.c_str(), encoding.c_str() + encoding.length());
  source.setEncoding(reinterpret_cast<const XMLCh*>(encodingUnits.c_str()));
  kinds.clear();
  named.setName(VEKString());
  handlers.clear();
  bool outOfMemory = false;
  try {
    reader.parse(source);
  } catch (const SAXException&) {
    rc = -1;
  } catch (const XMLException&) {
    rc = -1;
  } catch (const OutOfMemoryException&) {
    rc = -1;
    outOfMemory = true;
  }
  // A document refused by the hardening is not well-formed for its reader, however deep it got.
  if (current != start && reader.getRefusal() == VEKXMLRefusal::None)
    rc = 1;
  if (rc != 0) {
    handlers.clear();
    kinds.clear();
  }
  current = start;
  // The library's own exception of memory that ran out is told to the caller as any other, not as a
  // document that could not be parsed.
  if (outOfMemory)
    throw std::bad_alloc();
  return rc;
}

void VEKXMLParser::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                const Attributes& attrs) {
  if (current)
    current->startElement(uri, localname, qname, attrs);
}

void VEKXMLParser::endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) {
  if (current)
    current->endElement(uri, localname, qname);
}

void VEKXMLParser::characters(const XMLCh* chars, const XMLSize_t length) {
  if (current)
    current->characters(chars, length);
}

void VEKXMLParser::fatalError(const SAXParseException& e) { throw e; }

void VEKXMLTextBuffer::append(const XMLCh* chars, XMLSize_t length) {
  if (chars && length)
    units.append(reinterpret_cast<const char16_t*>(chars), length);
}

VEKString VEKXMLTextBuffer::text() const {
  if (units.empty())
    return VEKString();
  return VEKString(VEKUTF16ptr(reinterpret_cast<const UChar*>(units.data())), units.size(),
                   VEKString::getDefaultConverter());
}
