// The base of every document element: a SAX2 event handler that knows its kind, its parent and the
// document context it lives in, plus that context with its registries of referable names and of
// references. Invariants: parent is never null for element classes (a root is its own parent); a
// context lives as long as one element holds it; registry names are stored escaped texts.
#pragma once

#include <map>
#include <ostream>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include "common/string.h"

//! The element kinds; kind n is the element class n of the document subsystems.
enum VEK_XMLElementKind {
  VEK_XML_ELEMENT = 0,                //!< "XML_element", the base (no document element)
  VEK_XML_DATAMINING = 1,             //!< "DataMining"
  VEK_XML_COLUMN = 2,                 //!< "Column"
  VEK_XML_MININGDATA = 3,             //!< "MiningData"
  VEK_XML_CATEGORYMAP = 4,            //!< "CategoryMap"
  VEK_XML_TAXONOMY = 5,               //!< "Taxonomy"
  VEK_XML_CATEGORICALPROPERTIES = 6,  //!< "CategoricalProperties"
  VEK_XML_NUMERICALPROPERTIES = 7,    //!< "NumericalProperties"
  VEK_XML_MININGFIELD = 8,            //!< "MiningField"
  VEK_XML_NAMEMAPPING = 9,            //!< "NameMapping"
  VEK_XML_LOGICALDATASPEC = 10,       //!< "LogicalDataSpec"
  VEK_XML_MININGCATEGORIES = 11,      //!< "MiningCategories"
  VEK_XML_CATEGORYTABLE = 12,         //!< "CategoryTable"
  VEK_XML_MATCELL = 13,               //!< "MatCell"
  VEK_XML_MATRIX = 14,                //!< "Matrix"
  VEK_XML_CATEGORYMATRIX = 15,        //!< "CategoryMatrix"
  VEK_XML_ITEM = 16,                  //!< "Item"
  VEK_XML_ITEMCONSTRAINTS = 17,       //!< "ItemConstraints"
  VEK_XML_RULESETTINGS = 18,          //!< "RuleSettings"
  VEK_XML_TREECLASSETTINGS = 19,      //!< "TreeClasSettings"
  VEK_XML_CLASSETTINGS = 20,          //!< "ClasSettings"
  VEK_XML_DEMCLUSSETTINGS = 21,       //!< "DemClusSettings"
  VEK_XML_CLUSSETTINGS = 22,          //!< "ClusSettings"
  VEK_XML_FIELDUSAGEDEMCLUS = 23,     //!< "FieldUsageDemClus"
  VEK_XML_FIELDUSAGECLUS = 24,        //!< "FieldUsageClus"
  VEK_XML_FIELDUSAGEENTRY = 25,       //!< "FieldUsageEntry"
  VEK_XML_MININGSETTINGS = 26,        //!< "MiningSettings"
  VEK_XML_TASKCONTROL = 27,           //!< "TaskControl"
  VEK_XML_MININGTASK = 28,            //!< "MiningTask"
  VEK_XML_MODELLOCATOR = 29,          //!< "ModelLocator"
  VEK_XML_CLASTESTTASK = 30,          //!< "ClasTestTask"
  VEK_XML_SKIPELEMENT = 31,           //!< the skip handler inside the parse driver
  VEK_XML_NAMEDHANDLER = 32           //!< the named handler inside the parse driver
};

class VEKXMLElement;
class VEKXMLParser;
template <class, VEK_XMLElementKind>
class VEKXMLElementT;

//! A holder of one owned object pointer.
template <class T>
class VEKOwnedPtr {
public:
  VEKOwnedPtr() = default;
  VEKOwnedPtr(const VEKOwnedPtr&) = delete;
  VEKOwnedPtr& operator=(const VEKOwnedPtr&) = delete;
  //! Deletes the object held.
  ~VEKOwnedPtr() { delete p; }
  //! Deletes the object held when it differs from q, then holds q.
  void reset(T* q) {
    if (p != q)
      delete p;
    p = q;
  }
  //! The object held (null when none).
  T* get() const { return p; }

private:
  T* p = nullptr;
};

//! A registry key: the kind of the element and its stored (escaped) name.
struct VEKXMLKey {
  int kind;        //!< the element kind
  VEKString name;  //!< the stored, escaped name
  //! Orders by kind, then by the name's bytes.
  bool operator<(const VEKXMLKey& o) const {
    return kind != o.kind ? kind < o.kind : name.compare(o.name) < 0;
  }
};

//! A registry: keys to the elements that made the entries (several entries per key allowed).
using VEKXMLRegistry = std::multimap<VEKXMLKey, VEKXMLElement*>;

//! A registry position: one entry of a registry, or empty.
struct VEKXMLPosition {
  VEKXMLRegistry::iterator it;  //!< the entry (meaningful only when set)
  int set = 0;                  //!< 1 when the position names an entry
};

//! The place of a registry entry an attribute never makes (it takes no room next to a flag).
struct VEKXMLNoPosition {};

//! The context of one document tree. Every element whose context it is holds it, and the last holder
//! to let go deletes it: a copy taken out of a document shares the document's context and may outlive
//! the document's root, and its destructor still has to release its registry entries there. The
//! element that created it is its owner (ownsContext) until it lets go. The handlers inside the parse
//! driver point at the context without holding it, as the context holds the driver.
class VEKXMLContext {
public:
  //! A context owned by owner, without parser and with empty registries.
  explicit VEKXMLContext(VEKXMLElement* owner);
  VEKXMLContext(const VEKXMLContext&) = delete;
  VEKXMLContext& operator=(const VEKXMLContext&) = delete;
  //! Frees the registries and the parser.
  ~VEKXMLContext();
  //! The document's parse driver, made on first call.
  VEKXMLParser* getParser();
  //! The element that created the context, null once that element has let go of it.
  VEKXMLElement* getOwner() const { return owner; }

  //! Names by which elements can be referred to.
  VEKXMLRegistry referables;
  //! Names by which elements refer to others.
  VEKXMLRegistry references;

private:
  friend class VEKXMLElement;
  VEKXMLElement* owner;
  VEKOwnedPtr<VEKXMLParser> parser;
  int holders = 0;  // the elements holding the context
};

//! The base of every element class and of the two handlers inside the parse driver. It receives the
//! three events the driver forwards and is no SAX handler itself: a document holds one element per
//! tag, and the handler interfaces would add five more table pointers to each.
class VEKXMLElement {
public:
  //! A root element of that kind with a new context of its own; its own parent.
  explicit VEKXMLElement(VEK_XMLElementKind kind);
  //! An element inside context (may be null) under parent (null: itself).
  VEKXMLElement(VEKXMLContext* context, VEKXMLElement* parent, VEK_XMLElementKind kind);
  //! An element inside context that is its own parent.
  VEKXMLElement(VEKXMLContext* context, VEK_XMLElementKind kind);
  VEKXMLElement(const VEKXMLElement&) = delete;
  VEKXMLElement& operator=(const VEKXMLElement&) = delete;
  //! Lets go of the context (deleted when this element was its last holder).
  virtual ~VEKXMLElement();

  //! The element name of this element's kind ("unknown" outside 0 to 32).
  virtual VEKString getElementName() const;
  //! The element name of a kind ("unknown" outside 0 to 30; empty for 31 and 32).
  static const char* elementName(int kind);
  //! Start event forwarded by the parse driver; the base ignores it.
  virtual void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                            const xercesc::Attributes& attrs);
  //! Base end event: makes the parent current when the element is not its own parent.
  virtual void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname);
  //! Character data forwarded by the parse driver; the base ignores it.
  virtual void characters(const XMLCh* chars, const XMLSize_t length);

  //! Parses a document text into this element: 0, -2 (no context or parser state), -1, 1.
  short parse(const VEKString& text);
  //! The same for the whole content of a file; -2 when it cannot be opened.
  short parseFile(const VEKString& path);

  //! Enters (own kind, name) -> this element into the referable registry (empty without context).
  VEKXMLPosition registerReferable(const VEKString& name);
  //! Enters (kind, name) -> this element into the reference registry (empty without context).
  VEKXMLPosition registerReference(int kind, const VEKString& name);
  //! Erases the referable entry at pos (when set) and empties pos.
  void releaseReferable(VEKXMLPosition& pos);
  //! Erases the reference entry at pos (when set) and empties pos.
  void releaseReference(VEKXMLPosition& pos);
  //! Nothing to erase for an entry never made.
  void releaseReferable(VEKXMLNoPosition&) {}
  //! Nothing to erase for an entry never made.
  void releaseReference(VEKXMLNoPosition&) {}
  //! Erases the first referable entry (own kind, name) made by this element.
  void unregisterReferable(const VEKString& name);
  //! Erases the first reference entry (kind, name) made by this element.
  void unregisterReference(int kind, const VEKString& name);
  //! 1 when the context's referable registry holds (kind, name) (name as stored, escaped).
  int isReferable(int kind, const VEKString& name) const;
  //! 1 when some reference of the context has no referable entry of the same key.
  int hasDanglingReferences() const;
  //! Writes both registries and the dangling state to out.
  std::ostream& dumpReferences(std::ostream& out) const;

  //! The element kind.
  VEK_XMLElementKind getKind() const { return kind; }
  //! The context (null when the element is not part of a document).
  VEKXMLContext* getContext() const { return context; }
  //! The parent (the element itself for a root).
  VEKXMLElement* getParent() const { return parent; }
  //! 1 when this element created its context.
  int ownsContext() const { return ownsCtx; }

protected:
  //! Marks this element's and every ancestor's validity as not computed.
  void invalidate();
  //! Brings the element back to its empty state after a failed parse.
  virtual void resetAfterFailedParse() {}
  //! Replaces the context by c (may be null); the context left is deleted when no one holds it.
  void moveToContext(VEKXMLContext* c);
  //! Holds c (may be null) as the context and lets go of the one before, deleting it after its
  //! last holder; leaves ownsCtx as it is.
  void holdContext(VEKXMLContext* c);
  //! Holds s's context in s's place: when s created it, this element becomes its owner instead.
  void takeContextOf(VEKXMLElement& s) noexcept;
  //! The parse driver of the context (null without context).
  VEKXMLParser* parser() const { return context ? context->getParser() : nullptr; }
  //! Writes the duplicate-child trace line for name and throws the parse exception.
  static void failDuplicate(const char* name);

  // The two flags share a word with the kind: a large document holds many elements.
  VEK_XMLElementKind kind;   //!< fixed at construction
  signed char ownsCtx;       //!< 1 while this element holds the context it created
  signed char validity = -1; //!< -1 not computed, else the last result of isValid
  VEKXMLElement* parent;     //!< the holder, or the element itself
  VEKXMLContext* context;    //!< the document context, may be null; set through holdContext

  friend class VEKXMLParser;
  template <class, VEK_XMLElementKind>
  friend class VEKXMLElementT;
  friend class VEKXMLSkipElement;
  friend class VEKXMLNamedHandler;
};

//! A name from a SAX event, converted through the calling thread's default converter.
VEKString vekXMLName(const XMLCh* text);
//! An attribute value from a SAX event, as vekXMLName gives it but holding its bytes alone: the
//! elements keep the value, and the UTF-16 form it came in would more than double its size.
VEKString vekXMLValue(const XMLCh* text);
