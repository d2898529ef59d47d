// The compact tree: its arena, interned names, node classes over the library's DOM interfaces, node
// lists, and the SAX2 handlers that build it. A node holds only its links, its interned name and its
// value; an element's attributes are one contiguous array of names and values, whose attribute nodes
// and map are made only for a reader that asks for them. Text delivered in pieces is joined into one
// node, as the library's DOM parser does (character and entity references included); whitespace-only
// texts share one copy per distinct text.
#include "results/model/dom_compact.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax2/LexicalHandler.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

using namespace xercesc;

namespace {

// Ends a DOM call that this tree does not offer with NOT_SUPPORTED_ERR. Because it is marked
// noreturn, overrides that return a value can have this call as their whole body.
[[noreturn]] void unsupported() {
  throw DOMException(DOMException::NOT_SUPPORTED_ERR, 0, XMLPlatformUtils::fgMemoryManager);
}

// Bump allocation in large blocks (large enough that the C library maps them and gives them back
// at release); nothing is freed before the whole arena goes.
class Arena {
public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // Releases raw blocks without running a destructor for what was built in them, so a type placed
  // here must own nothing itself. That is why NodeList, which holds a string, lives on the heap in
  // Document::lists.
  ~Arena() {
    for (char* block : blocks)
      ::operator delete(block);
  }
  void* take(size_t n, size_t align) {
    // Bytes to skip to reach the alignment: with align 8, an address ending 4 past a multiple
    // gives (8 - 4) % 8 = 4, and an aligned one gives (8 - 0) % 8 = 0.
    size_t pad = (align - reinterpret_cast<uintptr_t>(at) % align) % align;
    // The first call comes here too, since left starts at 0. What remained of the previous block
    // is abandoned, as a request is not split over two blocks.
    if (n + pad > left) {
      // A request larger than kBlock gets a block of exactly its own size, which leaves 0 bytes,
      // so the next request opens a new block.
      size_t size = std::max(n, kBlock);
      blocks.reserve(blocks.size() + 1); // a failure here or below leaves nothing unowned
      // The room reserved above means push_back cannot throw once operator new has succeeded. If
      // either allocation throws, at and left still describe the old block.
      blocks.push_back(static_cast<char*>(::operator new(size)));
      at = blocks.back();
      left = size;
      // A fresh block from operator new already has the default new alignment, so the padding
      // worked out for the old position no longer applies.
      pad = 0;
    }
    void* p = at + pad;
    at += n + pad;
    left -= n + pad;
    return p;
  }
  template <class T, class... A>
  T* make(A&&... args) {
    // Builds the object in arena memory. Its destructor is not run, and its address stays fixed
    // for the arena's life, which the links between nodes rely on.
    return new (take(sizeof(T), alignof(T))) T(std::forward<A>(args)...);
  }
  // Copies n units and adds a terminating zero, so the source needs none and may be a slice of a
  // longer text.
  const XMLCh* copy(const XMLCh* s, size_t n) {
    XMLCh* d = static_cast<XMLCh*>(take((n + 1) * sizeof(XMLCh), alignof(XMLCh)));
    // memcpy must not be given a null pointer even for 0 bytes, so an empty text skips it and
    // becomes just the terminator.
    if (n)
      std::memcpy(d, s, n * sizeof(XMLCh));
    d[n] = 0;
    return d;
  }

private:
  static constexpr size_t kBlock = 256 * 1024;
  std::vector<char*> blocks;
  char* at = nullptr;
  size_t left = 0;
};

// An interned qualified name with its parts; prefix and uri null when absent.
struct QName {
  const XMLCh* qname;
  // Points into qname just after its colon, or is qname itself when there is no colon, so it needs
  // no copy of its own.
  const XMLCh* local;
  // A separate copy, because inside qname the prefix is followed by a colon and not by a
  // terminating zero.
  const XMLCh* prefix;
  const XMLCh* uri;
};

class Document;
class Element;

// The nearest document above a node (through the owner element of an attribute).
Document* documentOf(const DOMNode* node);

// What every node does alike; D supplies its links, name and value (hiding the defaults here).
template <class I, class D>
class NodeImpl : public I {
public:
  // Defaults a node class hides.
  DOMNode* parentLink() const { return nullptr; }
  // These hooks are not virtual: the overrides below reach them through self(), so a method of the
  // same name in D is chosen at compile time. name() and kType have no default here, and D must
  // supply them.
  DOMNode* nextLink() const { return nullptr; }
  DOMNode* firstLink() const { return nullptr; }
  const QName* qualified() const { return nullptr; }
  const XMLCh* value() const { return nullptr; }
  DOMNamedNodeMap* attributeMap() const { return nullptr; }
  XMLSize_t attributeCount() const { return 0; }

  const XMLCh* getNodeName() const override { return self().name(); }
  const XMLCh* getNodeValue() const override { return self().value(); }
  DOMNode::NodeType getNodeType() const override { return D::kType; }
  DOMNode* getParentNode() const override { return self().parentLink(); }
  DOMNodeList* getChildNodes() const override;
  DOMNode* getFirstChild() const override { return self().firstLink(); }
  // The tail is not stored in a node, so this walks the whole child chain and costs time in
  // proportion to its length.
  DOMNode* getLastChild() const override {
    DOMNode* n = getFirstChild();
    while (n && n->getNextSibling())
      n = n->getNextSibling();
    return n;
  }
  // There is no back link either: the search starts at the parent's first child and stops at this
  // node. Nodes without a parent link, such as attributes and the document, get null.
  DOMNode* getPreviousSibling() const override {
    DOMNode* parent = getParentNode();
    DOMNode* previous = nullptr;
    for (DOMNode* n = parent ? parent->getFirstChild() : nullptr; n && n != this; n = n->getNextSibling())
      previous = n;
    return previous;
  }
  DOMNode* getNextSibling() const override { return self().nextLink(); }
  DOMNamedNodeMap* getAttributes() const override { return self().attributeMap(); }
  DOMDocument* getOwnerDocument() const override;
  DOMNode* cloneNode(bool) const override { unsupported(); }
  DOMNode* insertBefore(DOMNode*, DOMNode*) override { unsupported(); }
  DOMNode* replaceChild(DOMNode*, DOMNode*) override { unsupported(); }
  DOMNode* removeChild(DOMNode*) override { unsupported(); }
  DOMNode* appendChild(DOMNode*) override { unsupported(); }
  bool hasChildNodes() const override { return getFirstChild() != nullptr; }
  void setNodeValue(const XMLCh*) override { unsupported(); }
  void normalize() override { unsupported(); }
  bool isSupported(const XMLCh*, const XMLCh*) const override { return false; }
  // Node classes without a qualified name, such as texts and comments, answer null here and in the
  // two methods below.
  const XMLCh* getNamespaceURI() const override { return self().qualified() ? self().qualified()->uri : nullptr; }
  const XMLCh* getPrefix() const override { return self().qualified() ? self().qualified()->prefix : nullptr; }
  const XMLCh* getLocalName() const override { return self().qualified() ? self().qualified()->local : nullptr; }
  void setPrefix(const XMLCh*) override { unsupported(); }
  bool hasAttributes() const override { return self().attributeCount() > 0; }
  bool isSameNode(const DOMNode* other) const override { return other == this; }
  bool isEqualNode(const DOMNode*) const override { unsupported(); }
  void* setUserData(const XMLCh*, void*, DOMUserDataHandler*) override { unsupported(); }
  void* getUserData(const XMLCh*) const override { return nullptr; }
  const XMLCh* getBaseURI() const override { return nullptr; }
  short compareDocumentPosition(const DOMNode*) const override { unsupported(); }
  const XMLCh* getTextContent() const override { unsupported(); }
  void setTextContent(const XMLCh*) override { unsupported(); }
  const XMLCh* lookupPrefix(const XMLCh*) const override { unsupported(); }
  bool isDefaultNamespace(const XMLCh*) const override { unsupported(); }
  const XMLCh* lookupNamespaceURI(const XMLCh*) const override { unsupported(); }
  void* getFeature(const XMLCh*, const XMLCh*) const override { return nullptr; }
  // Nodes go with their document only.
  void release() override { unsupported(); }

protected:
  // The cast holds because a node class passes itself as D, directly or through CharacterImpl; a
  // class that named another as D would break it.
  const D& self() const { return static_cast<const D&>(*this); }
};

// A node that sits in a child chain: its parent and next sibling.
struct Links {
  DOMNode* parent = nullptr;
  DOMNode* next = nullptr;
};

// An attribute as stored: its name and value. The attribute nodes are made only when a reader asks
// for one (most readers take the values alone).
struct Slot {
  const QName* qname;
  // Zero-terminated text in the arena, possibly shared with other attributes and text nodes, so it
  // must not be changed in place.
  const XMLCh* value;
};

// A view of one slot of its element: name and value are read through the slot at each call, so a
// rename shows both here and in the element's own lookups.
class Attr final : public NodeImpl<DOMAttr, Attr> {
public:
  static constexpr DOMNode::NodeType kType = DOMNode::ATTRIBUTE_NODE;
  Attr(Element* owner, Slot* slot) : owner(owner), slot(slot) {}

  const XMLCh* name() const { return slot->qname->qname; }
  const XMLCh* value() const { return slot->value; }
  const QName* qualified() const { return slot->qname; }
  DOMElement* ownerElement() const;

  const XMLCh* getName() const override { return slot->qname->qname; }
  // Stays true whether the value was written in the document or came from elsewhere: a slot keeps
  // no record of that.
  bool getSpecified() const override { return true; }
  const XMLCh* getValue() const override { return slot->value; }
  void setValue(const XMLCh*) override { unsupported(); }
  DOMElement* getOwnerElement() const override { return ownerElement(); }
  bool isId() const override { return false; }
  const DOMTypeInfo* getSchemaTypeInfo() const override { unsupported(); }

  Element* owner;
  Slot* slot;
};

// An element's attribute map, made with its attribute nodes the first time a reader asks for either;
// the elements without attributes of a document share one without an element.
class AttrMap final : public DOMNamedNodeMap {
public:
  // Both pointers are null in the map shared by elements without attributes. getLength() is then
  // 0, so item() does not touch nodes.
  AttrMap(Element* element, Attr* nodes) : element(element), nodes(nodes) {}
  DOMNode* setNamedItem(DOMNode*) override { unsupported(); }
  DOMNode* item(XMLSize_t index) const override;
  DOMNode* getNamedItem(const XMLCh* name) const override;
  XMLSize_t getLength() const override;
  DOMNode* removeNamedItem(const XMLCh*) override { unsupported(); }
  DOMNode* getNamedItemNS(const XMLCh* uri, const XMLCh* local) const override;
  DOMNode* setNamedItemNS(DOMNode*) override { unsupported(); }
  DOMNode* removeNamedItemNS(const XMLCh*, const XMLCh*) override { unsupported(); }

  Element* element;
  Attr* nodes;
};

class Element final : public NodeImpl<DOMElement, Element> {
public:
  static constexpr DOMNode::NodeType kType = DOMNode::ELEMENT_NODE;
  Element(DOMNode* parent, const QName* name) : links{parent, nullptr}, qname(name) {}

  const XMLCh* name() const { return qname->qname; }
  const QName* qualified() const { return qname; }
  DOMNode* parentLink() const { return links.parent; }
  DOMNode* nextLink() const { return links.next; }
  DOMNode* firstLink() const { return first; }
  DOMNamedNodeMap* attributeMap() const { return map(); }
  XMLSize_t attributeCount() const { return count; }

  // Not found. As the largest index it fails the i < count test in node(), so the result of a find
  // can be handed straight to node() and gives null.
  static constexpr XMLSize_t kNone = ~XMLSize_t(0);
  // The slots are sorted by name when built, but renameNode changes a name in place without
  // sorting again, so the search has to be linear. With count 0 the slots are not read, as the
  // memory there belongs to something else.
  XMLSize_t find(const XMLCh* name) const {
    for (XMLSize_t i = 0; i < count; ++i)
      if (XMLString::equals(slots()[i].qname->qname, name))
        return i;
    return kNone;
  }
  // Intern stores an empty namespace as null, so an empty uri is made null here to ask for names
  // without a namespace.
  XMLSize_t findNS(const XMLCh* uri, const XMLCh* local) const {
    if (uri && !*uri)
      uri = nullptr;
    for (XMLSize_t i = 0; i < count; ++i)
      if (XMLString::equals(slots()[i].qname->local, local) && XMLString::equals(slots()[i].qname->uri, uri))
        return i;
    return kNone;
  }
  AttrMap* map() const;
  // The index test comes first, so map() is reached only by an element that has attributes. The
  // first call then makes the nodes of all its attributes.
  Attr* node(XMLSize_t i) const { return i < count ? &map()->nodes[i] : nullptr; }

  // DOMElement
  const XMLCh* getTagName() const override { return qname->qname; }
  // Reads the slot directly and makes no attribute node. A missing attribute gives the empty
  // string, the same as one with an empty value; hasAttribute tells the two apart.
  const XMLCh* getAttribute(const XMLCh* name) const override {
    XMLSize_t i = find(name);
    return i != kNone ? slots()[i].value : XMLUni::fgZeroLenString;
  }
  DOMAttr* getAttributeNode(const XMLCh* name) const override { return node(find(name)); }
  DOMNodeList* getElementsByTagName(const XMLCh* name) const override;
  void setAttribute(const XMLCh*, const XMLCh*) override { unsupported(); }
  DOMAttr* setAttributeNode(DOMAttr*) override { unsupported(); }
  DOMAttr* removeAttributeNode(DOMAttr*) override { unsupported(); }
  void removeAttribute(const XMLCh*) override { unsupported(); }
  const XMLCh* getAttributeNS(const XMLCh* uri, const XMLCh* local) const override {
    XMLSize_t i = findNS(uri, local);
    return i != kNone ? slots()[i].value : XMLUni::fgZeroLenString;
  }
  void setAttributeNS(const XMLCh*, const XMLCh*, const XMLCh*) override { unsupported(); }
  void removeAttributeNS(const XMLCh*, const XMLCh*) override { unsupported(); }
  DOMAttr* getAttributeNodeNS(const XMLCh* uri, const XMLCh* local) const override {
    return node(findNS(uri, local));
  }
  DOMAttr* setAttributeNodeNS(DOMAttr*) override { unsupported(); }
  DOMNodeList* getElementsByTagNameNS(const XMLCh*, const XMLCh*) const override { unsupported(); }
  bool hasAttribute(const XMLCh* name) const override { return find(name) != kNone; }
  bool hasAttributeNS(const XMLCh* uri, const XMLCh* local) const override { return findNS(uri, local) != kNone; }
  void setIdAttribute(const XMLCh*, bool) override { unsupported(); }
  void setIdAttributeNS(const XMLCh*, const XMLCh*, bool) override { unsupported(); }
  void setIdAttributeNode(const DOMAttr*, bool) override { unsupported(); }
  const DOMTypeInfo* getSchemaTypeInfo() const override { unsupported(); }
  DOMElement* getFirstElementChild() const override { return elementFrom(first); }
  DOMElement* getLastElementChild() const override {
    DOMElement* last = nullptr;
    for (DOMElement* e = getFirstElementChild(); e; e = e->getNextElementSibling())
      last = e;
    return last;
  }
  // Each step back is itself a walk from the parent's first child, so going backwards through many
  // siblings costs far more than going forwards.
  DOMElement* getPreviousElementSibling() const override {
    DOMNode* n = getPreviousSibling();
    while (n && n->getNodeType() != DOMNode::ELEMENT_NODE)
      n = n->getPreviousSibling();
    return static_cast<DOMElement*>(n);
  }
  DOMElement* getNextElementSibling() const override { return elementFrom(links.next); }
  XMLSize_t getChildElementCount() const override {
    XMLSize_t n = 0;
    for (DOMElement* e = getFirstElementChild(); e; e = e->getNextElementSibling())
      ++n;
    return n;
  }

  // Returns n itself when it is an element, otherwise the next sibling that is one, or null at the
  // end of the chain. A null n is allowed.
  static DOMElement* elementFrom(DOMNode* n) {
    while (n && n->getNodeType() != DOMNode::ELEMENT_NODE)
      n = n->getNextSibling();
    return static_cast<DOMElement*>(n);
  }

  // The attributes follow the element in the arena, after a word that keeps their map once made
  // (so that an element pays for neither a pointer to them nor the map when it has none).
  Slot* slots() const;

  Links links;
  // The builder keeps the address of this link while the element is open and has no child yet, and
  // writes the first child through it.
  DOMNode* first = nullptr;
  const QName* qname;
  // Also tells whether a header and slots follow in memory: with 0 there are none, and neither
  // slots() nor the word before them may be read.
  uint32_t count = 0;
};

// The word between an element and its attributes.
struct SlotHeader {
  // Null until Element::map() makes the map. Arena memory is not cleared, so the builder sets this
  // itself.
  AttrMap* map;
};

Slot* Element::slots() const {
  // The layout is Element, SlotHeader, Slot 0, Slot 1 and so on: the first + 1 steps over the
  // element, the second over the header. It depends on the class being final and on the size and
  // alignment asserted in Builder::startElement.
  return reinterpret_cast<Slot*>(reinterpret_cast<SlotHeader*>(const_cast<Element*>(this) + 1) + 1);
}

DOMNode* AttrMap::item(XMLSize_t index) const { return index < getLength() ? &nodes[index] : nullptr; }
// Goes through the element, so the map and the element's getAttributeNode hand out the same node
// for a name.
DOMNode* AttrMap::getNamedItem(const XMLCh* name) const {
  return element ? element->getAttributeNode(name) : nullptr;
}
XMLSize_t AttrMap::getLength() const { return element ? element->count : 0; }
DOMNode* AttrMap::getNamedItemNS(const XMLCh* uri, const XMLCh* local) const {
  return element ? element->getAttributeNodeNS(uri, local) : nullptr;
}

DOMElement* Attr::ownerElement() const { return owner; }

// The character data nodes: a value in a child chain.
template <class I, class D>
class CharacterImpl : public NodeImpl<I, D> {
public:
  CharacterImpl(DOMNode* parent, const XMLCh* value) : links{parent, nullptr}, text(value) {}
  const XMLCh* value() const { return text; }
  DOMNode* parentLink() const { return links.parent; }
  DOMNode* nextLink() const { return links.next; }

  const XMLCh* getData() const override { return text; }
  // The length is not stored but counted up to the terminating zero at each call, so a loop should
  // not ask for it on every turn.
  XMLSize_t getLength() const override { return XMLString::stringLen(text); }
  const XMLCh* substringData(XMLSize_t, XMLSize_t) const override { unsupported(); }
  void appendData(const XMLCh*) override { unsupported(); }
  void insertData(XMLSize_t, const XMLCh*) override { unsupported(); }
  void deleteData(XMLSize_t, XMLSize_t) override { unsupported(); }
  void replaceData(XMLSize_t, XMLSize_t, const XMLCh*) override { unsupported(); }
  void setData(const XMLCh*) override { unsupported(); }

  Links links;
  // May be the shared copy of a blank or recently seen text, so several nodes can point at the
  // same units.
  const XMLCh* text;
};

class Comment final : public CharacterImpl<DOMComment, Comment> {
public:
  static constexpr DOMNode::NodeType kType = DOMNode::COMMENT_NODE;
  using CharacterImpl::CharacterImpl;
  const XMLCh* name() const { return u"#comment"; }
};

template <class I, DOMNode::NodeType T>
class TextImpl final : public CharacterImpl<I, TextImpl<I, T>> {
public:
  static constexpr DOMNode::NodeType kType = T;
  using CharacterImpl<I, TextImpl<I, T>>::CharacterImpl;
  const XMLCh* name() const { return T == DOMNode::TEXT_NODE ? u"#text" : u"#cdata-section"; }

  DOMText* splitText(XMLSize_t) override { unsupported(); }
  // Stays false even for whitespace the parser reports as ignorable, since the builder takes that
  // in as ordinary characters.
  bool getIsElementContentWhitespace() const override { return false; }
  const XMLCh* getWholeText() const override { unsupported(); }
  DOMText* replaceWholeText(const XMLCh*) override { unsupported(); }
  bool isIgnorableWhitespace() const override { return false; }
};
using Text = TextImpl<DOMText, DOMNode::TEXT_NODE>;
using CData = TextImpl<DOMCDATASection, DOMNode::CDATA_SECTION_NODE>;

// A processing instruction answers its target as node name and its data as node value. The builder
// stores an empty string when there is no data, so data is not null.
class Instruction final : public NodeImpl<DOMProcessingInstruction, Instruction> {
public:
  static constexpr DOMNode::NodeType kType = DOMNode::PROCESSING_INSTRUCTION_NODE;
  Instruction(DOMNode* parent, const XMLCh* target, const XMLCh* data)
      : links{parent, nullptr}, target(target), data(data) {}
  const XMLCh* name() const { return target; }
  const XMLCh* value() const { return data; }
  DOMNode* parentLink() const { return links.parent; }
  DOMNode* nextLink() const { return links.next; }

  const XMLCh* getTarget() const override { return target; }
  const XMLCh* getData() const override { return data; }
  void setData(const XMLCh*) override { unsupported(); }

  Links links;
  const XMLCh* target;
  const XMLCh* data;
};

// The DOCTYPE: its name and external identifiers (the internal subset is not kept: no reader needs it).
class DocType final : public NodeImpl<DOMDocumentType, DocType> {
public:
  static constexpr DOMNode::NodeType kType = DOMNode::DOCUMENT_TYPE_NODE;
  // The identifiers stay null when the DOCTYPE gives none, because Document::copy passes null
  // through.
  DocType(DOMNode* parent, const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId)
      : links{parent, nullptr}, typeName(name), publicId(publicId), systemId(systemId) {}
  const XMLCh* name() const { return typeName; }
  DOMNode* parentLink() const { return links.parent; }
  DOMNode* nextLink() const { return links.next; }

  const XMLCh* getName() const override { return typeName; }
  DOMNamedNodeMap* getEntities() const override { return nullptr; }
  DOMNamedNodeMap* getNotations() const override { return nullptr; }
  const XMLCh* getPublicId() const override { return publicId; }
  const XMLCh* getSystemId() const override { return systemId; }
  const XMLCh* getInternalSubset() const override { return nullptr; }

  Links links;
  const XMLCh* typeName;
  const XMLCh* publicId;
  const XMLCh* systemId;
};

// The elements of a tag name below a node in document order ("*": all), or a node's children. item()
// walks on from the last item asked for, so one pass in order stays linear.
class NodeList final : public DOMNodeList {
public:
  // A child list comes without a name, so its tag is empty and unused. The initialiser of all
  // reads tag, so tag must stay declared before it.
  NodeList(const DOMNode* root, const XMLCh* name, bool children, const unsigned long& renames)
      : root(root), tag(name ? name : u""), children(children), all(tag == u"*"), renames(renames),
        seen(renames) {}

  DOMNode* item(XMLSize_t index) const override {
    forgetAfterRename();
    // The cursor only moves forward. With at 3 (index 2 current), item(2) returns at once, item(4)
    // takes two steps, and item(1) starts over and takes two. The largest index wraps to 0 here
    // and gives null.
    if (at == 0 || index + 1 < at) {
      at = 0;
      current = nullptr;
    }
    while (at < index + 1) {
      // Past the end the cursor stays on the last node found, so asking one index too far, as many
      // loops do, does not lose the place.
      DOMNode* n = after(current);
      if (!n)
        return nullptr;
      current = n;
      ++at;
    }
    return current;
  }
  // Counts with a walk of its own and leaves item()'s cursor alone. The count is kept until a
  // rename, the one change the tree allows.
  XMLSize_t getLength() const override {
    forgetAfterRename();
    if (length == kUnknown) {
      length = 0;
      for (DOMNode* n = after(nullptr); n; n = after(n))
        ++length;
    }
    return length;
  }

private:
  static constexpr XMLSize_t kUnknown = ~XMLSize_t(0);

  // A renamed element may join or leave the list: what was walked before is walked again.
  void forgetAfterRename() const {
    // Comparing counters spares the document from having to notify its lists: each finds out at
    // its next use.
    if (seen != renames) {
      seen = renames;
      at = 0;
      current = nullptr;
      length = kUnknown;
    }
  }
  // The next node in the list after n (null: the first).
  DOMNode* after(DOMNode* n) const {
    // A child list holds nodes of every type. The walk below keeps elements only, and compares the
    // full name with its prefix, not the local name.
    if (children)
      return n ? n->getNextSibling() : root->getFirstChild();
    // The walk starts from root but tests only what comes after it, so root is not a member of its
    // own list.
    for (n = following(n ? n : root); n; n = following(n))
      if (n->getNodeType() == DOMNode::ELEMENT_NODE && (all || XMLString::equals(n->getNodeName(), tag.c_str())))
        return n;
    return nullptr;
  }
  // The node after n in document order within root's descendants.
  DOMNode* following(const DOMNode* n) const {
    // Children come before siblings. With root holding a and c, and b inside a, the order is a, b,
    // c: from b the loop climbs to a and finds c. From c it climbs to root and stops, so it does
    // not run into root's own siblings.
    if (DOMNode* child = n->getFirstChild())
      return child;
    for (; n && n != root; n = n->getParentNode())
      if (DOMNode* sibling = n->getNextSibling())
        return sibling;
    return nullptr;
  }

  const DOMNode* root;
  std::u16string tag;
  bool children;
  bool all;
  mutable XMLSize_t at = 0; // index + 1 of current; 0: none
  mutable DOMNode* current = nullptr;
  mutable XMLSize_t length = kUnknown;
  // A reference into the document, which also owns this list, so it stays valid as long as the
  // list does.
  const unsigned long& renames; // the document's count of renamed nodes
  mutable unsigned long seen;
};

// Owns the arena, the shared names and texts, and the node lists. Getters that look constant, such
// as getChildNodes and getAttributes, can write to these caches, so two threads must not use one
// document at once without a lock, even for reading.
class Document final : public NodeImpl<DOMDocument, Document> {
public:
  static constexpr DOMNode::NodeType kType = DOMNode::DOCUMENT_NODE;
  const XMLCh* name() const { return u"#document"; }
  DOMNode* firstLink() const { return first; }

  // ---- building ----
  const QName* intern(const XMLCh* qname, const XMLCh* uri) {
    // A null and an empty namespace must give the same key, and so the same QName.
    if (uri && !*uri)
      uri = nullptr;
    // The zero keeps name and namespace apart, as a name cannot contain one: without it "a" with
    // "bc" and "ab" with "c" would share the key "abc".
    key.assign(qname);
    key.push_back(0);
    if (uri)
      key.append(uri);
    auto found = names.find(key);
    if (found != names.end())
      return found->second;
    const XMLCh* q = arena.copy(qname, XMLString::stringLen(qname));
    // For "v:a" the colon is at 1, giving prefix "v" and local "a"; without a colon find returns
    // null, the prefix is null and the local name is the whole name.
    const XMLCh* colon = std::char_traits<XMLCh>::find(q, XMLString::stringLen(q), u':');
    const XMLCh* prefix = colon ? arena.copy(q, colon - q) : nullptr;
    // A namespace declaration, "xmlns:v" or plain "xmlns", that arrives without a namespace gets
    // the one reserved for such attributes.
    if (!uri && prefix && XMLString::equals(prefix, XMLUni::fgXMLNSString))
      uri = XMLUni::fgXMLNSURIName;
    else if (!uri && !prefix && XMLString::equals(q, XMLUni::fgXMLNSString))
      uri = XMLUni::fgXMLNSURIName;
    QName* n = arena.make<QName>(QName{q, colon ? colon + 1 : q, prefix,
                                       uri ? arena.copy(uri, XMLString::stringLen(uri)) : nullptr});
    // The key still holds the namespace as it was passed in, before the xmlns rule above, so the
    // next call with the same arguments finds this entry.
    names.emplace(key, n);
    return n;
  }
  // A copy of a text; whitespace-only texts are kept once each.
  const XMLCh* text(const XMLCh* s, size_t n) {
    // An empty text counts as blank and is shared too. A blank text longer than kLongestShared is
    // copied each time, which bounds the size of the keys.
    bool blank = n <= kLongestShared && std::all_of(s, s + n, [](XMLCh c) {
                   return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
                 });
    if (!blank)
      return n <= kLongestRecent ? recentCopy(s, n) : arena.copy(s, n);
    key.assign(s, n);
    auto found = blanks.find(key);
    if (found != blanks.end())
      return found->second;
    const XMLCh* copy = arena.copy(s, n);
    blanks.emplace(key, copy);
    return copy;
  }
  // A short value (a field name, an operator, a category) recurs on most lines of a large model; a
  // fixed table of the recent ones, one per hash slot, lets the repeats share a copy without a table
  // that grows with the model's distinct values (mostly numbers seen once).
  const XMLCh* recentCopy(const XMLCh* s, size_t n) {
    // The hash only picks the slot; unsigned arithmetic wraps, which is harmless here.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
      h = (h ^ s[i]) * 16777619u;
    Recent& r = recent[h % kRecent];
    // Length and units are both compared, so two values that fall in the same slot are not mixed
    // up; a collision costs just another copy.
    if (r.value && r.length == n && std::equal(s, s + n, r.value))
      return r.value;
    const XMLCh* copy = arena.copy(s, n);
    // The newcomer replaces the older value in the table only. The older copy stays in the arena,
    // where nodes may still point at it.
    r = Recent{copy, static_cast<uint32_t>(n)};
    return copy;
  }
  const XMLCh* copy(const XMLCh* s) { return s ? arena.copy(s, XMLString::stringLen(s)) : nullptr; }
  NodeList* list(const DOMNode* root, const XMLCh* name, bool children) {
    // Asking again for the same root, kind and name returns the same list, so its cursor and
    // length carry over, and callers share them. If making the list throws, the null entry left
    // behind is filled by the next call.
    auto& slot = lists[std::make_tuple(root, children, std::u16string(name ? name : u""))];
    if (!slot)
      slot = std::make_unique<NodeList>(root, name, children, renames);
    return slot.get();
  }

  // Declared before the tables and lists that point into it, so it is destroyed after them.
  Arena arena;
  DOMNode* first = nullptr;
  // The first element started, which is the document element; null until then.
  DOMElement* root = nullptr;
  DOMDocumentType* doctype = nullptr;
  const XMLCh* xmlEncoding = nullptr;
  const XMLCh* inputEncoding = nullptr;
  const XMLCh* xmlVersion = nullptr;
  bool standalone = false;
  // Counts successful renames. Each NodeList compares it with the value it last saw to know when
  // its cached position is stale.
  unsigned long renames = 0;
  AttrMap noAttributes{nullptr, nullptr};

  // ---- DOMDocument ----
  DOMRange* createRange() override { unsupported(); }
  DOMNodeIterator* createNodeIterator(DOMNode*, DOMNodeFilter::ShowType, DOMNodeFilter*, bool) override {
    unsupported();
  }
  DOMTreeWalker* createTreeWalker(DOMNode*, DOMNodeFilter::ShowType, DOMNodeFilter*, bool) override {
    unsupported();
  }
  DOMXPathExpression* createExpression(const XMLCh*, const DOMXPathNSResolver*) override { unsupported(); }
  DOMXPathNSResolver* createNSResolver(const DOMNode*) override { unsupported(); }
  DOMXPathResult* evaluate(const XMLCh*, const DOMNode*, const DOMXPathNSResolver*, DOMXPathResult::ResultType,
                           DOMXPathResult*) override {
    unsupported();
  }
  DOMElement* createElement(const XMLCh*) override { unsupported(); }
  DOMDocumentFragment* createDocumentFragment() override { unsupported(); }
  DOMText* createTextNode(const XMLCh*) override { unsupported(); }
  DOMComment* createComment(const XMLCh*) override { unsupported(); }
  DOMCDATASection* createCDATASection(const XMLCh*) override { unsupported(); }
  DOMProcessingInstruction* createProcessingInstruction(const XMLCh*, const XMLCh*) override { unsupported(); }
  DOMAttr* createAttribute(const XMLCh*) override { unsupported(); }
  DOMEntityReference* createEntityReference(const XMLCh*) override { unsupported(); }
  DOMDocumentType* getDoctype() const override { return doctype; }
  DOMImplementation* getImplementation() const override { return nullptr; }
  DOMElement* getDocumentElement() const override { return root; }
  DOMNodeList* getElementsByTagName(const XMLCh* name) const override {
    // The list is cached in the document, so this const method has to cast the const away.
    return const_cast<Document*>(this)->list(this, name, false);
  }
  DOMNode* importNode(const DOMNode*, bool) override { unsupported(); }
  DOMElement* createElementNS(const XMLCh*, const XMLCh*) override { unsupported(); }
  DOMAttr* createAttributeNS(const XMLCh*, const XMLCh*) override { unsupported(); }
  DOMNodeList* getElementsByTagNameNS(const XMLCh*, const XMLCh*) const override { unsupported(); }
  DOMElement* getElementById(const XMLCh*) const override { return nullptr; }
  const XMLCh* getInputEncoding() const override { return inputEncoding; }
  const XMLCh* getXmlEncoding() const override { return xmlEncoding; }
  bool getXmlStandalone() const override { return standalone; }
  void setXmlStandalone(bool) override { unsupported(); }
  const XMLCh* getXmlVersion() const override { return xmlVersion; }
  void setXmlVersion(const XMLCh*) override { unsupported(); }
  const XMLCh* getDocumentURI() const override { return nullptr; }
  void setDocumentURI(const XMLCh*) override { unsupported(); }
  bool getStrictErrorChecking() const override { return true; }
  void setStrictErrorChecking(bool) override { unsupported(); }
  // The one change a compact tree takes: a new name for an element or attribute of this document
  // (the readers drop a prefix that names the document's own namespace).
  DOMNode* renameNode(DOMNode* n, const XMLCh* uri, const XMLCh* qualifiedName) override {
    // A null node, a node of another tree and a null or empty name are all refused with the same
    // error, before anything changes.
    if (!n || documentOf(n) != this || !qualifiedName || !*qualifiedName)
      throw DOMException(DOMException::WRONG_DOCUMENT_ERR, 0, XMLPlatformUtils::fgMemoryManager);
    // The node is pointed at another interned QName; the old one is not edited, since other nodes
    // share it. The node stays where it is, so pointers to it hold. If intern throws, neither the
    // name nor the counter has changed.
    if (n->getNodeType() == DOMNode::ELEMENT_NODE)
      static_cast<Element*>(static_cast<DOMElement*>(n))->qname = intern(qualifiedName, uri);
    else if (n->getNodeType() == DOMNode::ATTRIBUTE_NODE)
      static_cast<Attr*>(static_cast<DOMAttr*>(n))->slot->qname = intern(qualifiedName, uri);
    else
      unsupported();
    ++renames;
    return n;
  }
  DOMNode* adoptNode(DOMNode*) override { unsupported(); }
  void normalizeDocument() override { unsupported(); }
  DOMConfiguration* getDOMConfig() const override { return nullptr; }
  DOMEntity* createEntity(const XMLCh*) override { unsupported(); }
  DOMDocumentType* createDocumentType(const XMLCh*) override { unsupported(); }
  DOMNotation* createNotation(const XMLCh*) override { unsupported(); }
  DOMElement* createElementNS(const XMLCh*, const XMLCh*, const XMLFileLoc, const XMLFileLoc) override {
    unsupported();
  }
  // Frees the whole tree at once. Nodes, strings, attribute maps and lists taken from it are
  // invalid afterwards.
  void release() override { delete this; }

private:
  static constexpr size_t kLongestShared = 256;
  static constexpr size_t kLongestRecent = 32;
  static constexpr size_t kRecent = 4096;
  struct Recent {
    const XMLCh* value = nullptr;
    uint32_t length = 0;
  };
  std::vector<Recent> recent = std::vector<Recent>(kRecent);
  // Scratch for the lookups in intern() and text(), kept to reuse its memory. Both overwrite it,
  // so its content must not be relied on across a call to either.
  std::u16string key;
  std::unordered_map<std::u16string, const QName*> names;
  std::unordered_map<std::u16string, const XMLCh*> blanks;
  // Each list is held by pointer, so the address given to a caller stays the same while the map
  // grows.
  std::map<std::tuple<const DOMNode*, bool, std::u16string>, std::unique_ptr<NodeList>> lists;
};

Document* documentOf(const DOMNode* node) {
  // An attribute has no parent link, so the climb starts from its element.
  if (node && node->getNodeType() == DOMNode::ATTRIBUTE_NODE)
    node = static_cast<const DOMAttr*>(node)->getOwnerElement();
  // No node stores its document, which saves a pointer per node; the price is a climb as long as
  // the node is deep.
  while (node && node->getParentNode())
    node = node->getParentNode();
  if (!node || node->getNodeType() != DOMNode::DOCUMENT_NODE)
    return nullptr;
  // Any document at the top of this chain is a Document, since these nodes are created only by
  // Builder. The cast goes down one class at a time.
  return const_cast<Document*>(static_cast<const Document*>(static_cast<const DOMDocument*>(node)));
}

AttrMap* Element::map() const {
  Document* doc = documentOf(this);
  // Must come before the header is read, because an element without attributes has none.
  if (count == 0)
    return &doc->noAttributes;
  AttrMap*& made = (reinterpret_cast<SlotHeader*>(slots()) - 1)->map;
  if (!made) {
    // One contiguous array in slot order, so that node i belongs to slot i and AttrMap::item can
    // index it.
    Attr* nodes = static_cast<Attr*>(doc->arena.take(count * sizeof(Attr), alignof(Attr)));
    for (XMLSize_t i = 0; i < count; ++i)
      new (&nodes[i]) Attr(const_cast<Element*>(this), &slots()[i]);
    // The header is set last. If an allocation above throws, it stays null and the next call
    // starts again.
    made = doc->arena.make<AttrMap>(const_cast<Element*>(this), nodes);
  }
  return made;
}

template <class I, class D>
DOMDocument* NodeImpl<I, D>::getOwnerDocument() const {
  // The DOM standard gives a document no owner document, so it answers null for itself.
  return D::kType == DOMNode::DOCUMENT_NODE ? nullptr : documentOf(this);
}

template <class I, class D>
DOMNodeList* NodeImpl<I, D>::getChildNodes() const {
  // This template is compiled for every node class, even where the first branch is not taken, so
  // the cast goes by way of DOMNode to be valid for all of them.
  Document* doc = D::kType == DOMNode::DOCUMENT_NODE
                      ? const_cast<Document*>(static_cast<const Document*>(static_cast<const DOMNode*>(this)))
                      : documentOf(this);
  return doc ? doc->list(this, nullptr, true) : nullptr;
}

DOMNodeList* Element::getElementsByTagName(const XMLCh* name) const {
  Document* doc = documentOf(this);
  return doc ? doc->list(this, name, false) : nullptr;
}

class Builder;

// The library's own events for what SAX2 reports differently: the XML declaration (not reported),
// and the comments and processing instructions of the document (SAX2 mixes in those of the internal
// subset, and without one never ends the DTD).
class Declaration final : public XMLDocumentHandler {
public:
  // Only stores the reference. Builder passes itself here while still under construction, so
  // nothing may be called on it yet.
  explicit Declaration(Builder& builder) : builder(builder) {}
  void docCharacters(const XMLCh* const, const XMLSize_t, const bool) override {}
  void docComment(const XMLCh* const text) override;
  void docPI(const XMLCh* const target, const XMLCh* const data) override;
  void endDocument() override {}
  void endElement(const XMLElementDecl&, const unsigned int, const bool, const XMLCh* const) override {}
  void endEntityReference(const XMLEntityDecl&) override {}
  void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}
  void resetDocument() override {}
  void startDocument() override {}
  void startElement(const XMLElementDecl&, const unsigned int, const XMLCh* const, const RefVectorOf<XMLAttr>&,
                    const XMLSize_t, const bool, const bool) override {}
  void startEntityReference(const XMLEntityDecl&) override {}
  void XMLDecl(const XMLCh* const version, const XMLCh* const encoding, const XMLCh* const standalone,
               const XMLCh* const actualEncoding) override;

private:
  Builder& builder;
};

// Builds the tree from the reader's events: children are chained through the tail slot of the open
// container (its first-child link, then each new child's next link).
class Builder final : public ContentHandler, public LexicalHandler {
public:
  // When a constructor throws, its class's destructor does not run, so the document has to be
  // released here if the first container cannot be stored.
  Builder() : document(new Document), extras(*this) {
    try {
      containers.push_back({document, &document->first});
    } catch (...) {
      document->release();
      throw;
    }
  }
  // Reached with a document still held when parsing threw or take() was not called; the partial
  // tree goes with it.
  ~Builder() override {
    if (document)
      document->release();
  }

  Declaration& declarations() { return extras; }
  // Hands the tree to the caller, who must release it. Clearing the member first keeps the
  // destructor from releasing it again. A document without a root element is released here and
  // gives null.
  DOMDocument* take() {
    Document* done = document;
    document = nullptr;
    if (!done->root) {
      done->release();
      return nullptr;
    }
    return done;
  }

  // ---- ContentHandler ----
  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    // The document itself is the first container, so more than one means an element is open. Line
    // breaks between the prolog and the root element therefore make no node.
    if (containers.size() > 1)
      pending.append(chars, length);
  }
  void endDocument() override {}
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    // Must precede the pop, or the last text of the closing element would be added to its parent.
    flush();
    if (containers.size() > 1)
      containers.pop_back();
  }
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override { characters(chars, length); }
  // Left empty because instruction() receives the same events through Declaration; handling both
  // would add each one twice.
  void processingInstruction(const XMLCh* const, const XMLCh* const) override {}
  void instruction(const XMLCh* target, const XMLCh* data) {
    flush();
    Instruction* pi =
        document->arena.make<Instruction>(parent(), document->copy(target), document->copy(data ? data : u""));
    append(pi, &pi->links.next);
  }
  void setDocumentLocator(const Locator* const) override {}
  void startDocument() override {}
  void startElement(const XMLCh* const uri, const XMLCh* const, const XMLCh* const qname,
                    const Attributes& attrs) override {
    // Text gathered so far stands before this element, so it has to be chained to the parent
    // first.
    flush();
    const XMLSize_t n = attrs.getLength();
    static_assert(sizeof(Element) % alignof(SlotHeader) == 0 && alignof(SlotHeader) == alignof(Slot));
    // One allocation for the element and what follows it: with 3 attributes an Element, one
    // SlotHeader and 3 Slots, with none just the Element.
    void* at = document->arena.take(sizeof(Element) + (n ? sizeof(SlotHeader) + n * sizeof(Slot) : 0),
                                    alignof(Element));
    Element* element = new (at) Element(parent(), document->intern(qname, uri));
    if (n) {
      // The parser's tree keeps an element's attributes ordered by name (UTF-16 units), and so do we.
      order.resize(n);
      // The reader's Attributes cannot be reordered, so a list of indices is sorted instead. For
      // b, a, c the order becomes 1, 0, 2.
      for (XMLSize_t i = 0; i < n; ++i)
        order[i] = i;
      std::sort(order.begin(), order.end(), [&attrs](XMLSize_t x, XMLSize_t y) {
        return XMLString::compareString(attrs.getQName(x), attrs.getQName(y)) < 0;
      });
      reinterpret_cast<SlotHeader*>(element + 1)->map = nullptr;
      for (XMLSize_t i = 0; i < n; ++i) {
        const XMLCh* value = attrs.getValue(order[i]);
        // The names and values belong to the parser and are copied, or matched to an existing
        // copy, while the event lasts.
        element->slots()[i] = Slot{document->intern(attrs.getQName(order[i]), attrs.getURI(order[i])),
                                   document->text(value, XMLString::stringLen(value))};
      }
      // Set once every slot is filled, so the element does not claim a slot that still holds raw
      // memory.
      element->count = static_cast<uint32_t>(n);
    }
    // The element is chained after its attributes are complete. If a step above throws, the tree
    // does not contain the half-built element.
    append(element, &element->links.next);
    if (!document->root)
      document->root = element;
    // From here on children go to this element: the first is written to its first link, until
    // endElement pops the entry.
    containers.push_back({element, &element->first});
  }
  void startPrefixMapping(const XMLCh* const, const XMLCh* const) override {}
  void endPrefixMapping(const XMLCh* const) override {}
  void skippedEntity(const XMLCh* const) override {}

  // ---- LexicalHandler ----
  void comment(const XMLCh* const, const XMLSize_t) override {}
  void documentComment(const XMLCh* text) {
    flush();
    Comment* c = document->arena.make<Comment>(parent(), document->copy(text));
    append(c, &c->links.next);
  }
  void declaration(const XMLCh* version, const XMLCh* encoding, const XMLCh* standalone, const XMLCh* actual) {
    // Parts missing from the declaration arrive as null and stay null. Without an XML declaration
    // these fields keep their defaults.
    document->xmlVersion = document->copy(version);
    document->xmlEncoding = document->copy(encoding);
    document->inputEncoding = document->copy(actual);
    document->standalone = XMLString::equals(XMLUni::fgYesString, standalone);
  }
  void endCDATA() override {
    // Makes a node of its own even when the section is empty. pending holds just the section's
    // text, because startCDATA flushed what came before.
    CData* c = document->arena.make<CData>(parent(), document->arena.copy(pending.data(), pending.size()));
    append(c, &c->links.next);
    pending.clear();
    inCData = false;
  }
  void endDTD() override {}
  void endEntity(const XMLCh* const) override {}
  void startCDATA() override {
    // Has to run before inCData is set, since flush does nothing while it is; the earlier text
    // would otherwise end up in the CDATA node.
    flush();
    inCData = true;
  }
  void startDTD(const XMLCh* const name, const XMLCh* const publicId, const XMLCh* const systemId) override {
    // The parent is the document itself, as a DOCTYPE can only stand before the root element.
    DocType* type = document->arena.make<DocType>(document, document->copy(name), document->copy(publicId),
                                                  document->copy(systemId));
    append(type, &type->links.next);
    document->doctype = type;
  }
  void startEntity(const XMLCh* const) override {}

private:
  struct Container {
    DOMNode* node;
    // Address of the link the next child is written to. For an opened element e it is e's first
    // link; after text t is added, t's next link; a following child is then stored there. Adding a
    // child thus takes no walk, but nodes must not move.
    DOMNode** tail;
  };

  DOMNode* parent() const { return containers.back().node; }
  // Chains a new child of the open container; next is its own next link.
  void append(DOMNode* child, DOMNode** next) {
    *containers.back().tail = child;
    containers.back().tail = next;
  }
  // The text gathered since the last node becomes one text node.
  void flush() {
    // The inCData test keeps a section's text from becoming a plain text node; endCDATA collects
    // it.
    if (pending.empty() || inCData)
      return;
    Text* t = document->arena.make<Text>(parent(), document->text(pending.data(), pending.size()));
    append(t, &t->links.next);
    pending.clear();
    // clear() keeps the buffer for the next text, but after a very long one (over 65,536 units)
    // swapping with an empty string gives the memory back.
    if (pending.capacity() > 64 * 1024)
      std::u16string().swap(pending);
  }

  // Owned until take() passes it on; null afterwards.
  Document* document;
  Declaration extras;
  std::vector<Container> containers;
  std::u16string pending;
  // Kept between elements to reuse its memory; startElement sets its size and content anew for
  // each element with attributes.
  std::vector<XMLSize_t> order;
  bool inCData = false;
};

void Declaration::docComment(const XMLCh* const text) { builder.documentComment(text); }
void Declaration::docPI(const XMLCh* const target, const XMLCh* const data) { builder.instruction(target, data); }
void Declaration::XMLDecl(const XMLCh* const version, const XMLCh* const encoding, const XMLCh* const standalone,
                          const XMLCh* const actualEncoding) {
  builder.declaration(version, encoding, standalone, actualEncoding);
}

} // namespace

DOMDocument* vekCompactParse(const InputSource& source, ErrorHandler& errors, VEKXMLDoctype doctype) {
  // Declared before the reader, which refers to it, and so destroyed after it. If parse throws,
  // its destructor releases the partial tree.
  Builder builder;
  VEKXMLSAXReader reader(builder, &errors, &builder, doctype);
  reader.reportNamespaceDeclarations();
  // Both settings must be made before parse: without this handler the tree would have no XML
  // declaration, comments or processing instructions.
  reader.installAdvancedHandler(builder.declarations());
  reader.parse(source);
  // The caller owns the result and frees it with release(); null means that no root element was
  // read.
  return builder.take();
}

bool vekIsCompactTree(const DOMDocument* document) {
  // A null document gives false, as dynamic_cast of null is null. Document is local to this
  // source, so other code needs this function to tell the two kinds of tree apart.
  return dynamic_cast<const Document*>(document) != nullptr;
}
