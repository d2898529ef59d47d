// The parse driver of a document context: it runs the hardened SAX2 reader over a document text and
// forwards each element event to the current element, which hands child tags on. The driver also
// holds the skip handler (unknown elements with their subtrees) and the named handler (children of
// text elements). After every parse the element parsed into is current again and the stacks are empty.
#pragma once

#include <deque>
#include <set>
#include <string>

#include <xercesc/sax2/DefaultHandler.hpp>

#include "xmldoc/element.h"
#include "xmldoc/hardened_xml.h"

//! Drops an unknown element with everything inside it, and remembers the first one it dropped in a
//! parse so that the document's users can warn about it (1184) once the parse is over.
class VEKXMLSkipElement : public VEKXMLElement {
public:
  //! A skip handler with no name and no return element.
  VEKXMLSkipElement();
  //! A skip handler holding one first name.
  explicit VEKXMLSkipElement(const VEKString& name);
  //! Pushes a name of a skipped element.
  void pushName(const VEKString& name);
  //! The name on top of the stack while an unknown element is open; otherwise the first unknown
  //! element skipped since the parse began (empty when none), which a parse of 0 leaves behind.
  VEKString getElementName() const override;
  //! Takes over the unknown tag name from ret, which becomes current again at its end.
  void begin(VEKXMLElement* ret, const VEKString& name);
  //! A tag nested in the skipped element: remembered and dropped.
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attrs) override;
  //! Pops one name; the return element becomes current when none is left.
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
  //! Empties the name stack and forgets the first skipped name: a parse begins.
  void reset();

private:
  VEKXMLElement* returnElement = nullptr;
  std::deque<VEKString> names;
  VEKString firstSkipped;
};

//! Absorbs a child element of a text element.
class VEKXMLNamedHandler : public VEKXMLElement {
public:
  //! A handler with an empty name and no return element.
  VEKXMLNamedHandler();
  //! The stored name.
  VEKString getElementName() const override;
  //! Takes over the child tag name from ret, which becomes current again at its end.
  void begin(VEKXMLElement* ret, const VEKString& name);
  //! A nested tag of the stored name is absorbed too; other names are ignored.
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attrs) override;
  //! Pops the handler; the return element becomes current.
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
  //! Sets the stored name.
  void setName(const VEKString& n) { name = n; }

private:
  VEKString name;
  VEKXMLElement* returnElement = nullptr;
};

//! The parse driver of one document context.
class VEKXMLParser : public xercesc::DefaultHandler {
public:
  //! An empty driver: no root, no current element, empty stacks.
  VEKXMLParser();
  //! Releases the handlers.
  ~VEKXMLParser() override;
  VEKXMLParser(const VEKXMLParser&) = delete;
  VEKXMLParser& operator=(const VEKXMLParser&) = delete;

  //! Root = current = e; the handlers take e's context; stacks emptied. -2 when e has no context.
  short setRootElement(VEKXMLElement* e);
  //! The root element (null and rc -2 when none).
  VEKXMLElement* getRootElement(short& rc) const;
  //! The current element (null and rc -2 when none).
  VEKXMLElement* getCurrentElement(short& rc) const;
  //! Makes e the element that receives the events.
  void setCurrentElement(VEKXMLElement* e) { current = e; }
  //! Pushes e on the handler stack; -2 without root or current element.
  short pushHandler(VEKXMLElement* e);
  //! Removes the top of the handler stack; -2 without root or current element.
  short popTopHandler();
  //! Removes e when it is the top of the stack: 1, else 0 with nothing changed.
  int popHandler(VEKXMLElement* e);
  //! Empties the handler stack, the kind set and the handler names; e becomes current.
  void restart(VEKXMLElement* e);

  //! 1 when a single child of that kind was seen by an open element.
  int kindSeen(int kind) const { return kinds.count(kind) ? 1 : 0; }
  //! Records a single child kind as seen.
  void addKind(int kind) { kinds.insert(kind); }
  //! Forgets a single child kind.
  void removeKind(int kind) { kinds.erase(kind); }
  //! The skip handler.
  VEKXMLSkipElement& getSkipHandler() { return skip; }
  //! The named handler.
  VEKXMLNamedHandler& getNamedHandler() { return named; }

  //! Parses a document text into the current element: 0, -2, -1 or 1.
  short parse(const VEKString& text);

  //! Forwards the start event to the current element.
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attrs) override;
  //! Forwards the end event to the current element.
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
  //! Forwards character data to the current element.
  void characters(const XMLCh* chars, const XMLSize_t length) override;
  //! A fatal error of the reader ends the parse.
  void fatalError(const xercesc::SAXParseException& e) override;

private:
  std::deque<VEKXMLElement*> handlers;
  std::set<int> kinds;
  VEKXMLElement* root = nullptr;
  VEKXMLElement* current = nullptr;
  VEKXMLSkipElement skip;
  VEKXMLNamedHandler named;
};

//! Character data of a text element, kept whole across the chunks the reader delivers.
class VEKXMLTextBuffer {
public:
  //! Appends exactly length code units of chars (which need not be terminated).
  void append(const XMLCh* chars, XMLSize_t length);
  //! The text collected so far, through the calling thread's default converter.
  VEKString text() const;
  //! Forgets the text.
  void clear() { units.clear(); }

private:
  std::u16string units;
};
