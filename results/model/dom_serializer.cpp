// The node writer of the document layer and the two operations that use it: serialize into a string
// in a converter's encoding, and parse-then-write as UTF-16BE. The writer walks the tree with an
// explicit stack, so a deeply nested tree built by a program cannot exhaust the call stack.
#include "results/model/dom_serializer.h"

#include <cstdio>
#include <vector>

#include <xercesc/util/XMLString.hpp>

#include "common/message.h"

using namespace xercesc;

void VEKDOMFormatTarget::writeChars(const XMLByte* const bytes, const XMLSize_t count, XMLFormatter* const) {
  text.append(reinterpret_cast<const char*>(bytes), count);
}

XMLFormatter& operator<<(XMLFormatter& formatter, DOMString const& s) {
  if (!s.empty())
    formatter.formatBuf(s.c_str(), s.size());
  return formatter;
}

namespace {

// Writes a parser string (null or empty: nothing) with the given escaping.
void put(XMLFormatter& f, const XMLCh* s, XMLFormatter::EscapeFlags escapes = XMLFormatter::NoEscapes) {
  if (s && *s)
    f.formatBuf(s, XMLString::stringLen(s), escapes);
}

bool present(const XMLCh* s) {
  return s && *s;
}

// The external identifiers of a document type or entity: ' PUBLIC "p" "s"' or ' SYSTEM "s"' (a
// SYSTEM keyword after a public id would not parse back).
void putExternalId(XMLFormatter& f, const XMLCh* publicId, const XMLCh* systemId) {
  if (present(publicId)) {
    put(f, u" PUBLIC \"");
    put(f, publicId);
    put(f, u"\"");
  } else if (present(systemId)) {
    put(f, u" SYSTEM");
  }
  if (present(systemId)) {
    put(f, u" \"");
    put(f, systemId);
    put(f, u"\"");
  }
}

// A container being written: its node and the next child to write.
struct Frame {
  DOM_Node node;
  DOM_Node next;
};

// Writes a leaf node whole, or the start of a container (pushed with its first child); 0 or -2.
short openNode(DOM_Node node, XMLFormatter& f, std::vector<Frame>& stack) {
  switch (node->getNodeType()) {
  case DOMNode::ELEMENT_NODE: {
    put(f, u"<");
    put(f, node->getNodeName());
    DOMNamedNodeMap* attributes = node->getAttributes();
    for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
      DOMNode* a = attributes->item(i);
      put(f, u" ");
      put(f, a->getNodeName());
      put(f, u"=\"");
      put(f, a->getNodeValue(), XMLFormatter::AttrEscapes);
      put(f, u"\"");
    }
    if (node->getFirstChild()) {
      put(f, u">");
      stack.push_back(Frame{node, node->getFirstChild()});
    } else {
      put(f, u"/>");
    }
    return 0;
  }
  case DOMNode::TEXT_NODE:
    put(f, node->getNodeValue(), XMLFormatter::CharEscapes);
    return 0;
  case DOMNode::CDATA_SECTION_NODE:
    put(f, u"<![CDATA[");
    put(f, node->getNodeValue());
    put(f, u"]]>");
    return 0;
  case DOMNode::ENTITY_REFERENCE_NODE:
    put(f, u"&");
    put(f, node->getNodeName());
    put(f, u";");
    return 0;
  case DOMNode::ENTITY_NODE: {
    DOMEntity* entity = static_cast<DOMEntity*>(node);
    put(f, u"<!ENTITY ");
    put(f, node->getNodeName());
    putExternalId(f, entity->getPublicId(), entity->getSystemId());
    if (present(entity->getNotationName())) {
      put(f, u" NDATA ");
      put(f, entity->getNotationName());
    }
    put(f, u">\r\n");
    return 0;
  }
  case DOMNode::PROCESSING_INSTRUCTION_NODE:
    put(f, u"<?");
    put(f, node->getNodeName());
    if (present(node->getNodeValue())) {
      put(f, u" ");
      put(f, node->getNodeValue());
    }
    put(f, u"?>");
    return 0;
  case DOMNode::COMMENT_NODE:
    put(f, u"<!--");
    put(f, node->getNodeValue());
    put(f, u"-->");
    return 0;
  case DOMNode::DOCUMENT_NODE:
    if (node->getFirstChild())
      stack.push_back(Frame{node, node->getFirstChild()});
    return 0;
  case DOMNode::DOCUMENT_TYPE_NODE: {
    DOMDocumentType* type = static_cast<DOMDocumentType*>(node);
    put(f, u"<!DOCTYPE ");
    put(f, node->getNodeName());
    putExternalId(f, type->getPublicId(), type->getSystemId());
    if (present(type->getInternalSubset())) {
      put(f, u"[");
      put(f, type->getInternalSubset());
      put(f, u"]");
    }
    put(f, u">\r");
    return 0;
  }
  default:
    std::printf("Unrecognized node type = %d\n", static_cast<int>(node->getNodeType()));
    return -2;
  }
}

} // namespace

short writeXMLDeclaration(XMLFormatter& formatter) {
  put(formatter, u"<?xml version=\"1.0\" encoding=\"");
  put(formatter, formatter.getEncodingName());
  put(formatter, u"\"?>\r\n");
  return 0;
}

short writeNode(DOM_Node node, XMLFormatter& formatter) {
  if (!node)
    return -2;
  std::vector<Frame> stack;
  short status = openNode(node, formatter, stack);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (status < 0 || !top.next) {
      // Done, or a child failed: the rest is skipped, the element still closed, the status kept.
      if (top.node->getNodeType() == DOMNode::ELEMENT_NODE) {
        put(formatter, u"</");
        put(formatter, top.node->getNodeName());
        put(formatter, u">");
      }
      stack.pop_back();
      continue;
    }
    DOM_Node child = top.next;
    top.next = child->getNextSibling();
    status = openNode(child, formatter, stack);
  }
  return status;
}

namespace {

// Writes declaration and tree with a formatter for the encoding into target: 0 or -2 (2497 for a
// formatter or transcoder exception).
short writeDocument(const VEKDOMDocument& document, const XMLCh* encodingName, VEKDOMFormatTarget& target) {
  try {
    XMLFormatter formatter(encodingName, &target, XMLFormatter::NoEscapes, XMLFormatter::UnRep_CharRef);
    short status = writeXMLDeclaration(formatter);
    if (status >= 0)
      status = writeNode(document.getDOMDocument().get(), formatter);
    return status;
  } catch (const XMLException& e) {
    VEKString text = document.DOMStringToVEKString(e.getMessage());
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2497, text.c_str());
  }
}

} // namespace

short VEKDOMDocument::serialize(VEKString& out, UConverter& converter) const {
  VEKDOMFormatTarget target;
  DOMString encodingName = VEKStringToDOMString(VEKString::getConverterName(converter));
  out = VEKString();
  short status = writeDocument(*this, encodingName.c_str(), target);
  if (status >= 0)
    out = target.getString();
  return status < 0 ? -2 : status;
}

short VEKDOMDocument::parseDocumentToUTF16BE(VEKDMemData const& buffer, int validate,
                                             const VEKLangContext* context, VEKDMemData& text,
                                             VEKDOMDocument& out) {
  VEKDOMDocument parsed;
  if (parseDocument(buffer, validate, context, parsed) < 0)
    return -2;
  VEKDOMFormatTarget target;
  short status = writeDocument(parsed, u"UTF-16BE", target);
  size_t n = status < 0 ? 0 : target.bytes().size();
  text.data = new char[n + 2];
  std::copy(target.bytes().data(), target.bytes().data() + n, text.data);
  text.data[n] = text.data[n + 1] = 0; // a zero unit after the text
  text.length = static_cast<long>(n);
  text.flag = buffer.flag;
  if (status >= 0)
    out = parsed;
  return status < 0 ? -2 : status;
}
