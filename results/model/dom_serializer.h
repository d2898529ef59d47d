// Writing a document tree back as XML text through the parser's formatter: the declaration (ended by
// CR LF), then every node with no indentation or line breaks of its own. Attribute values and text
// content are escaped so that the written text always parses back to the same tree; comments,
// processing instructions and CDATA sections are written as they stand.
#pragma once

#include <string>

#include <xercesc/framework/XMLFormatter.hpp>

#include "common/string.h"
#include "results/model/dom_document.h"

//! Collects the formatter's encoded bytes, every chunk whole (UTF-16 bytes include zeros).
class VEKDOMFormatTarget : public xercesc::XMLFormatTarget {
public:
  //! Appends count bytes.
  void writeChars(const XMLByte* const bytes, const XMLSize_t count,
                  xercesc::XMLFormatter* const formatter) override;
  //! The bytes written so far as a string (in the formatter's encoding).
  VEKString getString() const { return VEKString(text.data(), static_cast<unsigned>(text.size())); }
  //! The bytes written so far.
  const std::string& bytes() const { return text; }

private:
  std::string text;
};

//! Writes the XML declaration with the formatter's encoding name: 0.
short writeXMLDeclaration(xercesc::XMLFormatter& formatter);
//! Writes a node and everything below it: 0, or -2 when a node of a type without a written form
//! is met (the rest of its parent's children are skipped; open elements are still closed).
short writeNode(DOM_Node node, xercesc::XMLFormatter& formatter);
//! Writes the characters of s in the formatter's current escape mode; an empty s writes nothing.
xercesc::XMLFormatter& operator<<(xercesc::XMLFormatter& formatter, DOMString const& s);
