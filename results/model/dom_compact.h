// The compact, read-only document tree of the models that are only read (opens and imports): it
// implements the parser library's own abstract DOM interfaces, so every reader walks it as it walks
// the library's tree, but it keeps all nodes and strings in one arena owned by the document, names
// interned, values stored once and whitespace-only texts shared. It takes a fraction of the library
// tree's memory (which spends several hundred bytes on a short element with two attributes). What
// the readers call returns what the library's tree would; every change of the tree (except renaming
// a node) and the other extras throw a DOMException NOT_SUPPORTED_ERR. release() of the document
// frees the whole tree.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/InputSource.hpp>

#include "xmldoc/hardened_xml.h"

//! Parses source with the hardened SAX2 reader (the DOCTYPE choice as given) into a new compact tree
//! (the caller releases it). Errors go to errors as with the DOM parser; the reader's exceptions pass
//! through. Null when the parse ended without a root element.
xercesc::DOMDocument* vekCompactParse(const xercesc::InputSource& source, xercesc::ErrorHandler& errors,
                                      VEKXMLDoctype doctype);

//! True for a tree made by vekCompactParse.
bool vekIsCompactTree(const xercesc::DOMDocument* document);
