// The one wrapper through which every reader walks a parsed XML document as a tree (PMML models,
// settings documents of the mining parameters): the hardened parse with its encoding choice and
// status, conversions between system strings and the parser's UTF-16 strings through the context's
// converter, and the small navigation, attribute, content, Array and building operations. Readers
// return 0 when they found what was asked for and -2 when they did not; outputs stay untouched where
// the operation says so. Nodes and node lists stay valid while any copy of the wrapper (or another
// handle of its tree) is alive.
#pragma once

#include <memory>
#include <string>

#include <xercesc/dom/DOM.hpp>

#include "common/array.h"
#include "common/string.h"
#include "results/model/lang_context.h"
#include "common/mem_data.h"

//! A node of a document tree; valid while a handle of its tree lives. Null: no node.
using DOM_Node = xercesc::DOMNode*;
//! An element node.
using DOM_Element = xercesc::DOMElement*;
//! A list of nodes owned by its tree.
using DOM_NodeList = xercesc::DOMNodeList*;
//! The parser's UTF-16 text.
using DOMString = std::u16string;

//! A shared handle of a document tree: the tree is released with its last handle.
class DOM_Document {
public:
  //! No tree.
  DOM_Document() = default;
  //! Takes over a tree (released with the last handle).
  explicit DOM_Document(xercesc::DOMDocument* adopted);
  //! The tree; null when there is none.
  xercesc::DOMDocument* get() const { return tree.get(); }
  //! True when there is no tree.
  bool isNull() const { return !tree; }

private:
  std::shared_ptr<xercesc::DOMDocument> tree;
};

class VEKDOMDocument {
public:
  //! A wrapper without a tree and with an empty context (an output of the static operations).
  VEKDOMDocument();
  //! Shares the tree and copies the context (required, not null); encoding empty.
  VEKDOMDocument(DOM_Document document, const VEKLangContext* context);

  // ---- parse and create ---------------------------------------------------------------------
  //! Parses the buffer: 0, 1 with recoverable errors (message 2497 as a warning), -2 on failure
  //! (out unchanged). validate is not used: validation would need the DTD, which is never loaded.
  static short parseDocument(VEKDMemData const& buffer, int validate, const VEKLangContext* context,
                             VEKDOMDocument& out);
  //! parseDocument for a document that is only read (a model's open or import): the same checks,
  //! results and messages, into a compact tree that takes a fraction of the memory. Its nodes answer
  //! every reader as the parser's tree does; changing it (the building operations below) fails with
  //! a DOM exception, reported as message 2497.
  static short parseDocumentReadOnly(VEKDMemData const& buffer, const VEKLangContext* context,
                                     VEKDOMDocument& out);
  //! A new document with a root element of that name: 0, or -2.
  static short createDocument(VEKString const& rootName, const VEKLangContext* context,
                              VEKDOMDocument& out);
  //! parseDocument, then the tree written as UTF-16BE into a new block (delete[] text.data): the
  //! status of the writing, -2 when the parse failed (nothing produced).
  static short parseDocumentToUTF16BE(VEKDMemData const& buffer, int validate,
                                      const VEKLangContext* context, VEKDMemData& text,
                                      VEKDOMDocument& out);

  // ---- accessors and conversions ------------------------------------------------------------
  //! The tree handle.
  DOM_Document const& getDOMDocument() const { return domDocument; }
  //! The root element; null when there is no tree.
  DOM_Element getDocumentElement() const;
  //! The declared encoding (after a parse) or the encoding chosen at creation.
  VEKString const& getEncoding() const { return encoding; }
  //! Replaces the encoding field.
  void setEncoding(VEKString const& e) { encoding = e; }
  //! The context kept by the document.
  VEKLangContext const& getLangContext() const { return langContext; }
  //! The UTF-16 form of s under the document's converter.
  DOMString VEKStringToDOMString(VEKString const& s) const;
  //! The system string of UTF-16 text under the document's converter; null gives the empty string.
  VEKString DOMStringToVEKString(const XMLCh* s) const;
  //! The system string of n UTF-16 units.
  VEKString DOMStringToVEKString(const XMLCh* s, size_t n) const;
  //! The node viewed as an element (no check).
  static DOM_Element toElement(DOM_Node const& node);
  //! The text with every backslash-quote pair replaced by one double quote.
  VEKString unescapeQuotes(VEKString text) const;

  // ---- navigation (out is null whenever the result is -2) -----------------------------------
  //! The first child element of an element node.
  short getFirstElementChild(DOM_Node const& node, DOM_Node& out) const;
  //! The first child element with that node name.
  short getFirstElementChildWithName(DOM_Node const& node, VEKString const& name, DOM_Node& out) const;
  //! The first child element whose node name differs from name.
  short getFirstElementChildNotNamed(DOM_Node const& node, VEKString const& name, DOM_Node& out) const;
  //! The nearest later sibling element of an element node.
  short getNextElementSibling(DOM_Node const& node, DOM_Node& out) const;
  //! The nearest later sibling element with that node name.
  short getNextElementSiblingWithName(DOM_Node const& node, VEKString const& name, DOM_Node& out) const;
  //! The parent element of an element: 1 (not 0) when found, else -2.
  short getParentElement(DOM_Node const& node, DOM_Node& out) const;
  //! All descendant elements of that tag name in document order: 0; -2 (out untouched) for a
  //! node that is no element.
  short getElementsByTagName(DOM_Node const& node, VEKString const& name, DOM_NodeList& out) const;
  //! The first element of that tag name in the document, or null; several: message 2498.
  DOM_Element getUniqueElementByTagName(VEKString const& name) const;
  //! 1 when the element's tag name equals name, else 0.
  int elementHasTagName(DOM_Element element, VEKString const& name) const;

  // ---- attribute and content readers --------------------------------------------------------
  //! A whole number from a non-empty attribute value; out untouched on -2.
  short getAttributeValue(DOM_Node const& node, VEKString const& name, long& out) const;
  //! A C-form real from a non-empty attribute value; a value that fails leaves its conversion.
  short getAttributeValue(DOM_Node const& node, VEKString const& name, double& out) const;
  //! The value of an existing attribute (possibly empty).
  short getAttributeValue(DOM_Node const& node, VEKString const& name, VEKString& out) const;
  //! A new copy (delete[]) of an existing attribute's value in the document's code page.
  short getAttributeValue(DOM_Node const& node, VEKString const& name, char*& out) const;
  //! A new array (caller deletes) of all attribute values in the order of the attribute map.
  short getAttributeValues(DOM_Node const& node, VEKArray<VEKString>*& out) const;
  //! The first child's value as a whole number (an empty value reads as 0).
  short getContent(DOM_Node const& node, long& out) const;
  //! The first child's value as a C-form real (an empty value reads as 0).
  short getContent(DOM_Node const& node, double& out) const;
  //! The first child's value (empty for a child without a value).
  short getContent(DOM_Node const& node, VEKString& out) const;

  // ---- Array and Matrix readers (new arrays are owned by the caller) -------------------------
  //! An Array of whole numbers.
  short getContentArray(DOM_Node const& node, VEKArray<long>*& out, long defaultValue) const;
  //! An Array of C-form reals.
  short getContentArray(DOM_Node const& node, VEKArray<double>*& out, double defaultValue) const;
  //! An Array of strings (entries may be quoted).
  short getContentArray(DOM_Node const& node, VEKArray<VEKString>*& out, VEKString defaultValue) const;
  //! An Array of new C texts (delete[] each) in the document's code page.
  short getContentArray(DOM_Node const& node, VEKArray<char*>*& out, char* defaultValue) const;
  //! Reads a Matrix element into an existing matrix (its readMatrixXML).
  template <class M>
  short getContentMatrix(DOM_Node const& node, M*& matrix) const {
    return matrix ? matrix->readMatrixXML(*this, node) : -2;
  }

  // ---- building and changing (0, -2 on a failed node check or a DOM exception) ---------------
  //! Appends a new element to an element or the document node.
  short appendChildElement(DOM_Node const& parent, VEKString const& name, DOM_Node& out);
  //! Inserts a new element into node's parent element just before node.
  short insertElementBefore(DOM_Node const& node, VEKString const& name, DOM_Node& out);
  //! Removes an element from its parent element.
  short removeElement(DOM_Node const& node);
  //! Sets an attribute of an element.
  short setAttributeValue(DOM_Node const& node, VEKString const& name, VEKString const& value);
  //! Sets an attribute to the decimal text of value.
  short setAttributeValue(DOM_Node const& node, VEKString const& name, long value);
  //! Sets an attribute to the C-form text of value (15 digits); -2 when it cannot be formatted.
  short setAttributeValue(DOM_Node const& node, VEKString const& name, double value);
  //! Removes an attribute of an element.
  short removeAttribute(DOM_Node const& node, VEKString const& name);

  // ---- writing --------------------------------------------------------------------------------
  //! The whole document as text in the converter's encoding: 0, or -2 (out left empty).
  short serialize(VEKString& out, UConverter& converter) const;

private:
  // The parse of both tree forms.
  static short parseInto(VEKDMemData const& buffer, const VEKLangContext* context, bool compact,
                         VEKDOMDocument& out);
  UConverter& converter() const;
  // The value of an element's first child (false when the node is no element or has no child).
  bool firstChildText(DOM_Node const& node, const XMLCh*& text) const;
  // Reports a DOM exception (2497) and returns the facility's status.
  short reportDOMException(const xercesc::DOMException& e) const;
  template <class T, class Fill>
  short readArray(DOM_Node const& node, VEKArray<T>*& out, T defaultValue, Fill fill) const;
  // The "n" of an Array (-1 when unknown) and its content without surrounding blanks: 1 for n 0
  // (content not read), 0 with a non-empty content, -2 when there is none.
  // A content split into several nodes is joined into joined, which then holds it.
  short arrayContent(DOM_Node const& node, long& n, const XMLCh*& begin, const XMLCh*& end,
                     std::u16string& joined) const;

  DOM_Document domDocument;
  VEKLangContext langContext;
  VEKString encoding;
  VEKString escapedQuote;
};
