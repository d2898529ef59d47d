// The DOM walking functions of the tree model's PMML reader: conversions between the parser's
// strings and the system's through the document, and the child, same-name sibling and attribute
// steps over elements. A step that finds nothing, or starts from a node that is no element, gives a
// null node (or an empty string for an attribute).
#pragma once

#include "common/string.h"
#include "results/model/dom_document.h"

//! The text through the document's converter.
IString vekTreeDomToString(const DOMString& text, const VEKDOMDocument& document);
//! The parser's form of the text through the document's converter.
DOMString vekTreeStringToDom(const IString& text, const VEKDOMDocument& document);
//! The first child element of that name.
DOM_Node vekTreeFirstChildElement(DOM_Node node, const DOMString& name);
//! The first child element named like the node itself (a Node inside a Node).
DOM_Node vekTreeFirstChildOfOwnName(DOM_Node node);
//! The next following sibling element named like the node.
DOM_Node vekTreeNextSiblingOfOwnName(DOM_Node node);
//! The attribute's value; empty for an absent attribute or a node that is no element.
DOMString vekTreeElementAttribute(DOM_Node node, const DOMString& name);
