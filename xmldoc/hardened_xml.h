// The one hardened XML parser set-up of the system: every reader of outside XML (the settings
// documents, models written by other tools) is built here, so that none of them can be made to read a
// file, fetch a URL, expand entities without bound or spend time quadratic in the nesting depth.
// Two forms: a SAX2 reader around the caller's handlers, and a DOM parser (XercesDOMParser).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax2/LexicalHandler.hpp>
#include <xercesc/framework/MemoryManager.hpp>

//! The deepest element nesting any parser of the system accepts: the root element is level 1, so a
//! document nesting exactly this many elements is read and one more level ends the parse as a fatal
//! error. No document of the system nests deeper than a few dozen levels; the cap stops the reader
//! before its per-element cost, which grows with the depth, turns a small text into minutes of work.
constexpr int VEK_XML_MAX_DEPTH = 1000;

//! The most entity expansions one document may cause (internal entities only; none are external).
constexpr unsigned VEK_XML_MAX_ENTITY_EXPANSIONS = 100;

//! The address space that must be free before the XML library's start begins: some times what the
//! start takes (well under 1 MB), so that it does not run short midway.
constexpr size_t VEK_XML_START_HEADROOM = size_t{2} << 20;

//! Starts the XML library once per process; later calls do nothing. Thread-safe. The readers below
//! call it themselves; call it before using any other part of the XML library directly. When the
//! address space of VEK_XML_START_HEADROOM is not free, nothing is started, VEKXMLStartFailure is
//! thrown, and a later call tries again. A start that fails midway all the same (the library could not
//! have the memory or a resource it needs) throws VEKXMLStartFailure too, but cannot be undone (the
//! library's own end fails on a partial start): the library stays unusable in this process, and every
//! later call throws VEKXMLStartFailure.
void vekXMLInitialize();

//! The XML library could not start. A std::bad_alloc, since what it lacks is memory or a resource
//! made of it: every reader reports it as memory that ran out.
class VEKXMLStartFailure : public std::bad_alloc {
public:
  const char* what() const noexcept override;
};

//! Where the XML library meets a failure it cannot go on from (its "panic": a transcoder, a message
//! set or a mutex that cannot be made), this is thrown instead of ending the process, so only the
//! operation that met it ends. what() names the library's reason.
class VEKXMLPanic : public std::runtime_error {
public:
  explicit VEKXMLPanic(const char* reason);
};

//! For tests of the start: the memory manager the library's next start hands to it (null, the
//! default: the library's own; it must outlive the library) and the headroom it asks for.
void vekXMLSetStartConditions(xercesc::MemoryManager* memory, size_t headroom = VEK_XML_START_HEADROOM);

//! What a document type declaration (<!DOCTYPE ...>) does to a parse.
enum class VEKXMLDoctype {
  //! A DOCTYPE ends the parse as a fatal error (the system's own documents never carry one).
  Refuse,
  //! A DOCTYPE is accepted (documents of other tools carry one that names a public DTD), but its
  //! external subset is never loaded. Internal-subset entities expand (within the expansion limit);
  //! a reference to an external entity still ends the parse as a fatal error.
  AcceptWithoutExternal,
};

//! Why the hardening ended a parse. Each has its message in the SAXParseException:
enum class VEKXMLRefusal {
  None,            //!< not refused (the parse may still have failed for an ordinary error)
  TooDeep,         //!< "element nesting deeper than 1000 levels" (VEK_XML_MAX_DEPTH exceeded)
  Doctype,         //!< "document type declarations are not accepted" (VEKXMLDoctype::Refuse)
  ExternalEntity,  //!< "external entities are not resolved" (external general or parameter entity)
};

//! How a refusal ends a parse, alike in both forms: the caller's error handler (when one is set)
//! receives a xercesc::SAXParseException through fatalError(), and parse() then throws that same
//! exception (also when the handler returned), with the line and column where it happened; the
//! parser's getRefusal() tells which check refused until the next document starts. Ordinary
//! well-formedness errors keep the library's own behaviour: with a handler that returns, parse()
//! returns and getErrorCount() is above zero; without one, parse() throws a SAXParseException.
//! Entity expansions past VEK_XML_MAX_ENTITY_EXPANSIONS are such a library error. So a caller that
//! catches xercesc::SAXException and xercesc::XMLException around parse() and looks at the error count
//! sees every failure.

//! A SAX2 reader over the caller's handlers, hardened: no external DTD, no default entity
//! resolution, no schema loading, no validation, namespaces on, entity expansions limited, external
//! entities never resolved (the reader owns the only entity resolver, which refuses them all), element
//! depth capped. The handlers receive the events exactly as from a plain SAX2 reader (the depth and
//! DOCTYPE checks sit in front of them). One reader may parse several documents in turn; it is not
//! shared between threads. The handlers must outlive the reader.
class VEKXMLSAXReader {
public:
  //! A reader delivering content events to content, errors to errors (may be null: fatal errors are
  //! then thrown) and lexical events (comments, CDATA, DTD bounds) to lexical (may be null).
  VEKXMLSAXReader(xercesc::ContentHandler& content, xercesc::ErrorHandler* errors,
                  xercesc::LexicalHandler* lexical, VEKXMLDoctype doctype = VEKXMLDoctype::Refuse);
  //! Releases the reader.
  ~VEKXMLSAXReader();
  VEKXMLSAXReader(const VEKXMLSAXReader&) = delete;
  VEKXMLSAXReader& operator=(const VEKXMLSAXReader&) = delete;

  //! Parses one document from source (e.g. a xercesc::MemBufInputSource); see the fatal errors above.
  void parse(const xercesc::InputSource& source);
  //! The number of errors the last parse reported through the error handler.
  XMLSize_t getErrorCount() const;
  //! From now on an element's namespace declarations (xmlns attributes) come among its attributes, in
  //! their place, as a DOM parser keeps them.
  void reportNamespaceDeclarations();
  //! Also delivers the library's own document events to handler (e.g. the XML declaration, which SAX2
  //! does not report); handler must outlive the reader. Only the content handler's events are checked.
  void installAdvancedHandler(xercesc::XMLDocumentHandler& handler);
  //! Which check refused the last document, None when none did.
  VEKXMLRefusal getRefusal() const;

private:
  class Impl;
  std::unique_ptr<Impl> impl;
};

//! A DOM parser hardened as VEKXMLSAXReader, with namespaces on, no validation, and entity references
//! expanded into their text (no entity reference nodes). Use it as any XercesDOMParser: set an error
//! handler if wanted, parse(), then getDocument() (owned by the parser) or adoptDocument(). Do not
//! change its entity, DTD, schema, validation or security settings. Refusals end a parse as described
//! above. Not shared between threads.
class VEKXMLDOMParser : public xercesc::XercesDOMParser {
public:
  //! A parser with the given DOCTYPE choice; starts the XML library when needed.
  explicit VEKXMLDOMParser(VEKXMLDoctype doctype = VEKXMLDoctype::Refuse);
  //! Releases the parser, its document (unless adopted) and its settings.
  ~VEKXMLDOMParser() override;
  VEKXMLDOMParser(const VEKXMLDOMParser&) = delete;
  VEKXMLDOMParser& operator=(const VEKXMLDOMParser&) = delete;

  //! Which check refused the last document, None when none did.
  VEKXMLRefusal getRefusal() const;

  //! The library's parse events, checked first (not for callers).
  void startDocument() override;
  void startElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId, const XMLCh* const prefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrs, const XMLSize_t count,
                    const bool isEmpty, const bool isRoot) override;
  void endElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId, const bool isRoot,
                  const XMLCh* const prefix) override;
  void doctypeDecl(const xercesc::DTDElementDecl& decl, const XMLCh* const publicId,
                   const XMLCh* const systemId, const bool hasIntSubset, const bool hasExtSubset) override;

private:
  class Checks;
  std::unique_ptr<Checks> checks;
};

//! A new hardened DOM parser (the same as constructing VEKXMLDOMParser).
std::unique_ptr<VEKXMLDOMParser> vekXMLMakeDOMParser(VEKXMLDoctype doctype = VEKXMLDoctype::Refuse);
