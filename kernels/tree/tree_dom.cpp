// DOM walking steps of the tree model's PMML reader.
#include "kernels/tree/tree_dom.h"

#include <xercesc/util/XMLString.hpp>

namespace {

// Gives the PMML reader null-tolerant steps through a DOM tree. The public functions first check
// that the start node is an element, then scan a sibling chain through firstNamedFrom, which
// passes over text and comment nodes. Null results can therefore be fed straight into the next
// step.
bool isElement(DOM_Node node) {
  return node && node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE;
}

bool hasName(DOM_Node node, const XMLCh* name) {
  return isElement(node) && xercesc::XMLString::equals(node->getNodeName(), name);
}

// The first element at or after node among its siblings whose name is name.
DOM_Node firstNamedFrom(DOM_Node node, const XMLCh* name) {
  for (; node; node = node->getNextSibling())
    if (hasName(node, name))
      return node;
  return nullptr;
}

} // namespace

IString vekTreeDomToString(const DOMString& text, const VEKDOMDocument& document) {
  return IString(document.DOMStringToVEKString(text.c_str(), text.size()));
}

DOMString vekTreeStringToDom(const IString& text, const VEKDOMDocument& document) {
  return document.VEKStringToDOMString(text);
}

DOM_Node vekTreeFirstChildElement(DOM_Node node, const DOMString& name) {
  if (!isElement(node))
    return nullptr;
  return firstNamedFrom(node->getFirstChild(), name.c_str());
}

DOM_Node vekTreeFirstChildOfOwnName(DOM_Node node) {
  if (!isElement(node))
    return nullptr;
  // The scan covers direct children only; deeper elements of that name are reached by calling this
  // again on the result.
  return firstNamedFrom(node->getFirstChild(), node->getNodeName());
}

DOM_Node vekTreeNextSiblingOfOwnName(DOM_Node node) {
  if (!isElement(node))
    return nullptr;
  // Starting at the next sibling keeps the node from finding itself, so a loop over same-named
  // siblings advances and ends with null.
  return firstNamedFrom(node->getNextSibling(), node->getNodeName());
}

DOMString vekTreeElementAttribute(DOM_Node node, const DOMString& name) {
  if (!isElement(node))
    return DOMString();
  const XMLCh* value = static_cast<xercesc::DOMElement*>(node)->getAttribute(name.c_str());
  return value ? DOMString(value) : DOMString();
}
