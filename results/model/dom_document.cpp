// The document wrapper's conversions, navigation, attribute and content readers and building
// operations. Names are compared exactly (case-sensitive, no namespaces). The parser returns an
// empty string for a missing attribute and for an empty one alike; the numeric readers treat both as
// absent, the string readers tell them apart through the attribute node.
#include "results/model/dom_document.h"

#include <algorithm>
#include <new>

#include <xercesc/util/XMLString.hpp>

#include "common/message.h"
#include "common/number_text.h"
#include "results/model/dom_number_text.h"
#include "xmldoc/hardened_xml.h"

using namespace xercesc;

namespace {

// Converts between the system's strings and the parser's UTF-16 strings, and walks, reads, edits
// and creates a Xerces tree on top of that. Names passed in go through VEKStringToDOMString and
// texts read come back through DOMStringToVEKString, both using the converter that converter()
// picks from the language context. Outcomes are mostly short status codes: a negative value means
// failure or nothing found, and results go into reference parameters. The editing methods catch
// DOMException and turn it into a message through reportDOMException. createDocument starts the
// XML library first, then builds a tree with these same methods.
bool isElement(DOM_Node const& node) {
  return node && node->getNodeType() == DOMNode::ELEMENT_NODE;
}

// False for the root element, because its parent is the document node. The methods guarded by this
// test therefore refuse to insert before the root or to remove it, and report no parent for it.
bool hasElementParent(DOM_Node const& node) {
  return isElement(node) && isElement(node->getParentNode());
}

// Names and numbers are ASCII almost always; in a code page that keeps ASCII bytes as they are they
// pass between the two string forms without a conversion.
bool keepsAscii(UConverter& c) {
  // In these three code pages a byte below 0x80 equals its code point, so text can be copied unit
  // by unit. Any other converter type takes the full conversion.
  UConverterType type = ucnv_getType(&c);
  return type == UCNV_UTF8 || type == UCNV_LATIN_1 || type == UCNV_US_ASCII;
}

} // namespace

// Takes ownership of the tree. A Xerces document must be freed with release() rather than a plain
// delete, hence the custom deleter; its null test covers a wrapper built without a document.
DOM_Document::DOM_Document(xercesc::DOMDocument* adopted)
    : tree(adopted, [](xercesc::DOMDocument* d) {
        if (d)
          d->release();
      }) {}

// The pattern is a backslash (U+005C) followed by a double quote, the two characters that
// unescapeQuotes searches for.
VEKDOMDocument::VEKDOMDocument()
    : escapedQuote(VEKUESCAPE("\\u005c\""), VEKString::getDefaultConverter()) {}

// The context is copied into the member, so the caller's object is not referred to later. A null
// context leaves langContext as default-constructed.
VEKDOMDocument::VEKDOMDocument(DOM_Document document, const VEKLangContext* context)
    : domDocument(std::move(document)),
      escapedQuote(VEKUESCAPE("\\u005c\""), VEKString::getDefaultConverter()) {
  if (context)
    langContext = *context;
}

UConverter& VEKDOMDocument::converter() const {
  return langContext.converter ? *langContext.converter : VEKString::getDefaultConverter();
}

DOM_Element VEKDOMDocument::getDocumentElement() const {
  return domDocument.isNull() ? nullptr : domDocument.get()->getDocumentElement();
}

// Pure ASCII text is widened byte by byte; an empty string passes that test too. One byte with the
// high bit set sends the whole string through the converter, and a failed conversion (null) gives
// an empty string.
DOMString VEKDOMDocument::VEKStringToDOMString(VEKString const& s) const {
  const char* bytes = s.c_str();
  unsigned n = s.length();
  if (keepsAscii(converter()) && std::all_of(bytes, bytes + n, [](char b) { return (b & 0x80) == 0; }))
    return DOMString(bytes, bytes + n);
  const UChar* units = s.asUTF16(converter());
  // The length is measured again because bytes and UTF-16 units differ: an umlaut is two bytes in
  // UTF-8 but one unit here.
  return units ? DOMString(units, VEKString::wcslen(units)) : DOMString();
}

VEKString VEKDOMDocument::DOMStringToVEKString(const XMLCh* s) const {
  return s ? DOMStringToVEKString(s, XMLString::stringLen(s)) : VEKString();
}

// Takes an explicit length; null or zero length gives an empty string.
VEKString VEKDOMDocument::DOMStringToVEKString(const XMLCh* s, size_t n) const {
  if (!s || n == 0)
    return VEKString();
  std::string ascii;
  // The code page is tested first because ASCII bytes are wrong elsewhere: in an EBCDIC page the
  // letter A is 0xC1, not 0x41. Text that vekDOMAsciiText declines falls through to the converter.
  if (keepsAscii(converter()) && vekDOMAsciiText(s, s + n, ascii))
    return VEKString(ascii.data(), static_cast<unsigned>(ascii.size()));
  return VEKString(VEKUTF16ptr(s), static_cast<unsigned>(n), converter());
}

// An unchecked downcast: the caller must already know that the node is an element or null.
DOM_Element VEKDOMDocument::toElement(DOM_Node const& node) {
  return static_cast<DOM_Element>(node);
}

VEKString VEKDOMDocument::unescapeQuotes(VEKString text) const {
  // Each replacement shortens the text by one character, so the loop ends. The search restarts
  // from the beginning, so a run of backslashes before a quote vanishes completely: two
  // backslashes and a quote become one backslash and a quote, then just the quote.
  for (unsigned at = text.find(escapedQuote); at != VEKString::npos; at = text.find(escapedQuote))
    text.replace(at, 2, VEKString("\""));
  return text;
}

// ---- navigation ---------------------------------------------------------------------------------

namespace {

// The first element from node on along the sibling chain whose name equals (or, with `differ`, differs
// from) name; any element when name is null.
DOM_Node elementFrom(DOM_Node node, const XMLCh* name, bool differ) {
  for (; node; node = node->getNextSibling()) {
    if (node->getNodeType() != DOMNode::ELEMENT_NODE)
      continue;
    // Comparing with differ flips the test. For name b, an element b gives true != false and is
    // returned when differ is false; an element c gives false != true and is returned when differ
    // is true.
    if (!name || XMLString::equals(node->getNodeName(), name) != differ)
      return node;
  }
  return nullptr;
}

// Writes out on failure too, so after a -2 from the child and sibling searches out is null and not
// a stale node.
short found(DOM_Node result, DOM_Node& out) {
  out = result;
  return result ? 0 : -2;
}

} // namespace

// Requires an element, so passing the document node gives -2 rather than the root.
short VEKDOMDocument::getFirstElementChild(DOM_Node const& node, DOM_Node& out) const {
  return found(isElement(node) ? elementFrom(node->getFirstChild(), nullptr, false) : nullptr, out);
}

// Unlike the unnamed search, this tests only that node is not null, so the document node can be
// passed to find the root by name.
short VEKDOMDocument::getFirstElementChildWithName(DOM_Node const& node, VEKString const& name,
                                                   DOM_Node& out) const {
  DOMString n = VEKStringToDOMString(name);
  return found(node ? elementFrom(node->getFirstChild(), n.c_str(), false) : nullptr, out);
}

short VEKDOMDocument::getFirstElementChildNotNamed(DOM_Node const& node, VEKString const& name,
                                                   DOM_Node& out) const {
  DOMString n = VEKStringToDOMString(name);
  return found(node ? elementFrom(node->getFirstChild(), n.c_str(), true) : nullptr, out);
}

short VEKDOMDocument::getNextElementSibling(DOM_Node const& node, DOM_Node& out) const {
  return found(isElement(node) ? elementFrom(node->getNextSibling(), nullptr, false) : nullptr, out);
}

// Starts after node, so node itself is not a candidate, and node may be of another type, such as a
// text.
short VEKDOMDocument::getNextElementSiblingWithName(DOM_Node const& node, VEKString const& name,
                                                    DOM_Node& out) const {
  DOMString n = VEKStringToDOMString(name);
  return found(node ? elementFrom(node->getNextSibling(), n.c_str(), false) : nullptr, out);
}

short VEKDOMDocument::getParentElement(DOM_Node const& node, DOM_Node& out) const {
  if (hasElementParent(node)) {
    out = node->getParentNode();
    // Success is 1 here, not 0 as in the other navigation methods; callers should test for a
    // negative result.
    return 1;
  }
  out = nullptr;
  return -2;
}

short VEKDOMDocument::getElementsByTagName(DOM_Node const& node, VEKString const& name,
                                           DOM_NodeList& out) const {
  if (!isElement(node))
    return -2;
  // Finds descendants at any depth, not only children. An empty list still returns 0, and out
  // stays untouched when node is not an element.
  out = toElement(node)->getElementsByTagName(VEKStringToDOMString(name).c_str());
  return 0;
}

DOM_Element VEKDOMDocument::getUniqueElementByTagName(VEKString const& name) const {
  if (domDocument.isNull())
    return nullptr;
  DOMNodeList* all = domDocument.get()->getElementsByTagName(VEKStringToDOMString(name).c_str());
  // item() walks only as far as asked; the length would walk the whole document.
  if (!all || !all->item(0))
    return nullptr;
  // A second match is reported with the name; if that call returns, the first match is still
  // handed back.
  if (all->item(1))
    VEKMsg::exception(-2, VEK_COMP_DACC, 2498, name.c_str());
  return toElement(all->item(0));
}

int VEKDOMDocument::elementHasTagName(DOM_Element element, VEKString const& name) const {
  return element && XMLString::equals(element->getTagName(), VEKStringToDOMString(name).c_str()) ? 1 : 0;
}

// ---- attribute and content readers --------------------------------------------------------------

namespace {

// The number of a parser text: read directly when it is ASCII, else through the system string.
// value is what the conversion gave, also when the text is no number.
template <class T>
bool textToNumber(const VEKDOMDocument& doc, const XMLCh* text, T& value) {
  // The direct reader has three outcomes: 1 is a number, another non-negative result is no number,
  // and a negative one means it could not decide, so the text is converted and read below.
  int read = vekDOMTextToNumber(text, text + XMLString::stringLen(text), value);
  if (read >= 0)
    return read == 1;
  int ok = 0;
  VEKString converted = doc.DOMStringToVEKString(text);
  if constexpr (std::is_same_v<T, long>)
    value = converted.asInteger(ok);
  else
    value = converted.asRealC(ok);
  return ok != 0;
}

} // namespace

// A missing attribute and an empty one are both absent for a numeric reader. A value that fails to
// convert leaves a whole-number output untouched and gives a real output the conversion's value.
#define VEK_NUMERIC_ATTRIBUTE_READER(Type, keepOnFailure)                                                \
  short VEKDOMDocument::getAttributeValue(DOM_Node const& node, VEKString const& name, Type& out) const { \
    if (!isElement(node))                                                                              \
      return -2;                                                                                       \
    const XMLCh* value = toElement(node)->getAttribute(VEKStringToDOMString(name).c_str());            \
    if (!value || !*value)                                                                             \
      return -2;                                                                                       \
    Type number = 0;                                                                                   \
    bool ok = textToNumber(*this, value, number);                                                      \
    if (ok || !(keepOnFailure))                                                                        \
      out = number;                                                                                    \
    return ok ? 0 : -2;                                                                                \
  }
// A text that is no number returns -2 just like a missing attribute, so the status alone does not
// separate the two.
VEK_NUMERIC_ATTRIBUTE_READER(long, true)
VEK_NUMERIC_ATTRIBUTE_READER(double, false)
#undef VEK_NUMERIC_ATTRIBUTE_READER

short VEKDOMDocument::getAttributeValue(DOM_Node const& node, VEKString const& name, VEKString& out) const {
  if (!isElement(node))
    return -2;
  // Asked by value, not through the attribute node: a compact tree makes no node for it.
  DOMString n = VEKStringToDOMString(name);
  // This test must come before reading, since getAttribute gives an empty string for a missing
  // attribute. An attribute present but empty returns 0 with an empty out; a missing one leaves
  // out unchanged.
  if (!toElement(node)->hasAttribute(n.c_str()))
    return -2;
  out = DOMStringToVEKString(toElement(node)->getAttribute(n.c_str()));
  return 0;
}

short VEKDOMDocument::getAttributeValue(DOM_Node const& node, VEKString const& name, char*& out) const {
  VEKString value;
  if (getAttributeValue(node, name, value) < 0)
    return -2;
  // value ends with this method, so out receives the result of vekNewStr and not a pointer into
  // value.
  out = vekNewStr(value.c_str());
  return 0;
}

short VEKDOMDocument::getAttributeValues(DOM_Node const& node, VEKArray<VEKString>*& out) const {
  if (!isElement(node)) {
    out = nullptr;
    return -2;
  }
  DOMNamedNodeMap* attributes = node->getAttributes();
  XMLSize_t n = attributes ? attributes->getLength() : 0;
  // The array is allocated here and not kept, so it belongs to the caller. It holds values without
  // names, in the order of the attribute map.
  out = new VEKArray<VEKString>(VEKString(), static_cast<long>(n));
  for (XMLSize_t i = 0; i < n; ++i)
    out->add(DOMStringToVEKString(attributes->item(i)->getNodeValue()));
  return 0;
}

// Looks at the first child only: for <a>1<b/>2</a> the text is 1. For <a><b/></a> it returns true
// with a null text, because an element has no node value; for <a/> it returns false.
bool VEKDOMDocument::firstChildText(DOM_Node const& node, const XMLCh*& text) const {
  if (!isElement(node) || !node->getFirstChild())
    return false;
  text = node->getFirstChild()->getNodeValue();
  return true;
}

// The first child's text converted as a whole; a child without a value (an element) reads as 0.
#define VEK_NUMERIC_CONTENT_READER(Type)                                                  \
  short VEKDOMDocument::getContent(DOM_Node const& node, Type& out) const {               \
    const XMLCh* text = nullptr;                                                          \
    if (!firstChildText(node, text))                                                      \
      return -2;                                                                          \
    if (!text || !*text) {                                                                \
      out = 0;                                                                            \
      return 0;                                                                           \
    }                                                                                     \
    return textToNumber(*this, text, out) ? 0 : -2;                                       \
  }
// So <a/> gives -2 while <a><b/></a> gives 0 and success. The conversion writes straight into out,
// so a text that is no number can change out here even for long, unlike the attribute reader.
VEK_NUMERIC_CONTENT_READER(long)
VEK_NUMERIC_CONTENT_READER(double)
#undef VEK_NUMERIC_CONTENT_READER

short VEKDOMDocument::getContent(DOM_Node const& node, VEKString& out) const {
  const XMLCh* text = nullptr;
  if (!firstChildText(node, text))
    return -2;
  // A first child without a value gives an empty string and success.
  out = DOMStringToVEKString(text);
  return 0;
}

// ---- building -------------------------------------------------------------------------------------

short VEKDOMDocument::reportDOMException(const DOMException& e) const {
  // Message and numeric code both go into the report, and its return value becomes the caller's
  // status. Creating an element named 1a, for instance, raises INVALID_CHARACTER_ERR, code 5.
  VEKString text = DOMStringToVEKString(e.getMessage());
  VEKString code = VEKString::fromInt(e.code);
  return VEKMsg::exception(-2, VEK_COMP_DACC, 2497, text.c_str(), code.c_str());
}

short VEKDOMDocument::appendChildElement(DOM_Node const& parent, VEKString const& name, DOM_Node& out) {
  if (!parent || (parent->getNodeType() != DOMNode::ELEMENT_NODE &&
                  parent->getNodeType() != DOMNode::DOCUMENT_NODE))
    return -2;
  // By the DOM standard getOwnerDocument() is null for a document node, so a document parent has
  // to serve as its own owner.
  xercesc::DOMDocument* owner = parent->getNodeType() == DOMNode::DOCUMENT_NODE
                                    ? static_cast<xercesc::DOMDocument*>(parent)
                                    : parent->getOwnerDocument();
  try {
    DOMElement* element = owner->createElement(VEKStringToDOMString(name).c_str());
    parent->appendChild(element);
    // Set only after the append succeeded, so an exception, such as one for a second root under
    // the document, leaves out unchanged.
    out = element;
    return 0;
  } catch (const DOMException& e) {
    return reportDOMException(e);
  }
}

short VEKDOMDocument::insertElementBefore(DOM_Node const& node, VEKString const& name, DOM_Node& out) {
  if (!hasElementParent(node))
    return -2;
  try {
    DOMElement* element = node->getOwnerDocument()->createElement(VEKStringToDOMString(name).c_str());
    node->getParentNode()->insertBefore(element, node);
    out = element;
    return 0;
  } catch (const DOMException& e) {
    return reportDOMException(e);
  }
}

short VEKDOMDocument::removeElement(DOM_Node const& node) {
  if (!hasElementParent(node))
    return -2;
  try {
    // The node stays owned by the document (callers may still hold it) and goes with the tree.
    node->getParentNode()->removeChild(node);
    return 0;
  } catch (const DOMException& e) {
    return reportDOMException(e);
  }
}

short VEKDOMDocument::setAttributeValue(DOM_Node const& node, VEKString const& name, VEKString const& value) {
  if (!isElement(node))
    return -2;
  try {
    // Creates the attribute or replaces its value. The long and double overloads format their
    // number and end up here.
    toElement(node)->setAttribute(VEKStringToDOMString(name).c_str(), VEKStringToDOMString(value).c_str());
    return 0;
  } catch (const DOMException& e) {
    return reportDOMException(e);
  }
}

short VEKDOMDocument::setAttributeValue(DOM_Node const& node, VEKString const& name, long value) {
  return setAttributeValue(node, name, VEKString::fromInt(value));
}

short VEKDOMDocument::setAttributeValue(DOM_Node const& node, VEKString const& name, double value) {
  int valid = 0;
  VEKString text = VEKString::fromRealC(value, valid, 15, 100);
  // A value that cannot be formatted is refused before the tree is touched, so an existing
  // attribute keeps its old value.
  if (!valid)
    return -2;
  return setAttributeValue(node, name, text);
}

short VEKDOMDocument::removeAttribute(DOM_Node const& node, VEKString const& name) {
  if (!isElement(node))
    return -2;
  try {
    // Removing an attribute that does not exist is no error in the DOM and also returns 0.
    toElement(node)->removeAttribute(VEKStringToDOMString(name).c_str());
    return 0;
  } catch (const DOMException& e) {
    return reportDOMException(e);
  }
}

// ---- create ---------------------------------------------------------------------------------------

short VEKDOMDocument::createDocument(VEKString const& rootName, const VEKLangContext* context,
                                     VEKDOMDocument& out) {
  try {
    // Must run before any other use of the library here, getImplementation() included.
    vekXMLInitialize();
  } catch (const XMLException& e) {
    VEKString text(VEKUTF16ptr(e.getMessage()), VEKString::getDefaultConverter());
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2496, text.c_str());
  } catch (const std::bad_alloc&) {
    return VEKMsg::exception(-2, VEK_COMP_DACC, 1003); // the XML library could not start
  }
  // Declared at this level because used may point to it until the method ends, including in the
  // catch block.
  VEKLangContext defaults;
  const VEKLangContext* used = context ? context : &defaults;
  VEKString encodingName = context ? context->encodingName
                                   : VEKString::getConverterName(VEKString::getDefaultConverter());
  try {
    DOMImplementation* implementation = DOMImplementation::getImplementation();
    // The new document starts empty, which is why appendChildElement accepts a document node as
    // parent. Wrapping it at once means it is released if a later step throws.
    VEKDOMDocument created(DOM_Document(implementation->createDocument()), used);
    DOM_Node root = nullptr;
    // A root that cannot be created is reported by the append; the document still exists.
    created.appendChildElement(created.getDOMDocument().get(), rootName, root);
    created.setEncoding(encodingName);
    // Assigned last, so a DOMException in the steps above leaves the caller's document as it was.
    out = created;
    return 0;
  } catch (const DOMException& e) {
    // A wrapper without a tree, made only so that the error text is converted with the chosen
    // context.
    VEKDOMDocument reporter(DOM_Document(), used);
    return reporter.reportDOMException(e);
  }
}
