// The element base and the document context: construction and ownership of contexts, the two
// registries, parse entry points and the duplicate-child failure.
#include "xmldoc/element.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <xercesc/sax/SAXException.hpp>

#include "common/component.h"
#include "common/trace.h"
#include "xmldoc/parser.h"

namespace {

// Implements what document elements have in common: holding a shared context, entering names in
// its registries and starting a parse. A root creates its context and other elements join an
// existing one; holdContext counts the holders and deletes the context after the last. Names and
// references go into two multimaps of that context, and hasDanglingReferences compares them by
// key. Parsing goes through the context's driver, so an element without a context can't parse. An
// element has to release its registry entries while it still holds the context they were made in.
const char* const kElementNames[] = {
    "XML_element",       "DataMining",          "Column",
    "MiningData",        "CategoryMap",         "Taxonomy",
    "CategoricalProperties", "NumericalProperties", "MiningField",
    "NameMapping",       "LogicalDataSpec",     "MiningCategories",
    "CategoryTable",     "MatCell",             "Matrix",
    "CategoryMatrix",    "Item",                "ItemConstraints",
    "RuleSettings",      "TreeClasSettings",    "ClasSettings",
    "DemClusSettings",   "ClusSettings",        "FieldUsageDemClus",
    "FieldUsageClus",    "FieldUsageEntry",     "MiningSettings",
    "TaskControl",       "MiningTask",          "ModelLocator",
    "ClasTestTask"};

}  // namespace

VEKXMLContext::VEKXMLContext(VEKXMLElement* owner) : owner(owner) {}

// Defined here, where the parser header is included: the context's header only forward declares
// VEKXMLParser, and deleting the owned parser needs the complete type.
VEKXMLContext::~VEKXMLContext() = default;

VEKXMLParser* VEKXMLContext::getParser() {
  if (!parser.get())
    parser.reset(new VEKXMLParser());
  return parser.get();
}

VEKXMLElement::VEKXMLElement(VEK_XMLElementKind kind)
    : kind(kind), ownsCtx(1), parent(this), context(nullptr) {
  // The context pointer starts as null, so this only counts the new context's first holder.
  holdContext(new VEKXMLContext(this));
}

// A null parent becomes the element itself, which is the end mark that invalidate and endElement
// test for.
VEKXMLElement::VEKXMLElement(VEKXMLContext* c, VEKXMLElement* parent, VEK_XMLElementKind kind)
    : kind(kind), ownsCtx(0), parent(parent ? parent : this), context(nullptr) {
  holdContext(c);
}

VEKXMLElement::VEKXMLElement(VEKXMLContext* context, VEK_XMLElementKind kind)
    : VEKXMLElement(context, nullptr, kind) {}

// Destructors of derived classes have already run by now, so they still found the context when
// releasing registry entries.
VEKXMLElement::~VEKXMLElement() { holdContext(nullptr); }

const char* VEKXMLElement::elementName(int kind) {
  // The name table is indexed by kind, so its order must follow the enumeration: kind 16 gives
  // "Item". A new kind needs its name at the same index and this bound moved along.
  if (kind >= 0 && kind <= VEK_XML_CLASTESTTASK)
    return kElementNames[kind];
  return kind == VEK_XML_SKIPELEMENT || kind == VEK_XML_NAMEDHANDLER ? "" : "unknown";
}

VEKString VEKXMLElement::getElementName() const { return elementName(kind); }

void VEKXMLElement::startElement(const XMLCh*, const XMLCh*, const XMLCh*, const xercesc::Attributes&) {}

void VEKXMLElement::characters(const XMLCh*, const XMLSize_t) {}

void VEKXMLElement::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
  // A root stays the current element at its end tag, as it has no one to hand back to.
  if (parent != this && parser())
    parser()->setCurrentElement(parent);
}

void VEKXMLElement::invalidate() {
  for (VEKXMLElement* e = this; e;) {
    e->validity = -1;
    // An element that is its own parent ends the walk; following parent blindly would loop there
    // for ever.
    e = e->parent == e ? nullptr : e->parent;
  }
}

void VEKXMLElement::moveToContext(VEKXMLContext* c) {
  // Moving to the context already held must not clear ownsCtx, so this test comes before the flag
  // is reset.
  if (c == context)
    return;
  ownsCtx = 0;
  holdContext(c);
}

// With a root and one copy sharing a context, holders is 2. When the root goes, owner becomes null
// and holders drops to 1, so the copy can still use the registries; when the copy goes too,
// holders reaches 0 and the context is deleted.
void VEKXMLElement::holdContext(VEKXMLContext* c) {
  if (c == context)
    return;
  if (c)
    ++c->holders;
  VEKXMLContext* old = context;
  context = c;
  if (!old)
    return;
  // Cleared even when other holders remain, because the context may outlive this element and would
  // keep a dangling owner.
  if (old->owner == this)
    old->owner = nullptr;
  if (--old->holders == 0)
    delete old;
}

void VEKXMLElement::takeContextOf(VEKXMLElement& s) noexcept {
  // Both elements hold the context from here on; only the ownership mark moves below, and s keeps
  // its hold until it lets go itself.
  holdContext(s.context);
  if (!s.ownsCtx)
    return;
  ownsCtx = 1;
  s.ownsCtx = 0;
  if (context && context->owner == &s)
    context->owner = this;
}

void VEKXMLElement::failDuplicate(const char* name) {
  std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
  if (t && t->getTraceLevel() > 2 && t->isComponentActive(VEK_COMP_MODELING)) {
    std::string line = std::string("parse error: element ") + name + " appears twice";
    t->trace(line.c_str(), VEK_COMP_MODELING, 3);
  }
  // Thrown whether or not the trace line was written, so control never comes back to the caller.
  throw xercesc::SAXException();
}

short VEKXMLElement::parse(const VEKString& text) {
  VEKXMLParser* p = parser();
  if (!p)
    return -2;
  short rc = 0;
  // The first parse installs this element as the driver's root; later ones restart the same
  // driver, as the context keeps only one.
  if (!p->getRootElement(rc))
    p->setRootElement(this);
  else
    p->restart(this);
  rc = p->parse(text);
  // A positive result counts as failure here too and empties the element.
  if (rc != 0)
    resetAfterFailedParse();
  return rc;
}

short VEKXMLElement::parseFile(const VEKString& path) {
  VEKXMLParser* p = parser();
  if (!p)
    return -2;
  // Binary mode hands the bytes to the parser as stored, without line end translation.
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in)
    return -2;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(VEKString(bytes.data(), static_cast<unsigned>(bytes.size())));
}

VEKXMLPosition VEKXMLElement::registerReferable(const VEKString& name) {
  VEKXMLPosition pos;
  if (context) {
    // Multimap iterators survive other insertions and erasures, so the position stays usable until
    // this very entry is erased.
    pos.it = context->referables.insert({VEKXMLKey{kind, name}, this});
    pos.set = 1;
  }
  return pos;
}

VEKXMLPosition VEKXMLElement::registerReference(int refKind, const VEKString& name) {
  VEKXMLPosition pos;
  if (context) {
    pos.it = context->references.insert({VEKXMLKey{refKind, name}, this});
    pos.set = 1;
  }
  return pos;
}

// The position must come from the registry of the context held now, since erasing through an
// iterator of another multimap is undefined. Clearing set makes a second release harmless.
void VEKXMLElement::releaseReferable(VEKXMLPosition& pos) {
  if (pos.set && context)
    context->referables.erase(pos.it);
  pos.set = 0;
}

void VEKXMLElement::releaseReference(VEKXMLPosition& pos) {
  if (pos.set && context)
    context->references.erase(pos.it);
  pos.set = 0;
}

namespace {

void eraseOwn(VEKXMLRegistry& r, const VEKXMLKey& key, const VEKXMLElement* owner) {
  auto range = r.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    // Other elements may have entries under the same key, so the element pointer decides. The loop
    // ends right after the erase, which invalidates the iterator.
    if (it->second == owner) {
      r.erase(it);
      return;
    }
  }
}

void dumpRegistry(std::ostream& out, const VEKXMLRegistry& r, const char* relation) {
  for (const auto& entry : r) {
    // The element behind an entry is called for its name, so entries must not outlive their
    // elements.
    out << "(ID=" << entry.first.kind << "=" << VEKXMLElement::elementName(entry.first.kind)
        << ", name=" << entry.first.name.c_str() << ") " << relation << " (ID="
        << entry.second->getElementName().c_str() << ", address="
        << static_cast<const void*>(entry.second) << ")" << std::endl;
  }
}

}  // namespace

void VEKXMLElement::unregisterReferable(const VEKString& name) {
  if (context)
    eraseOwn(context->referables, VEKXMLKey{kind, name}, this);
}

void VEKXMLElement::unregisterReference(int refKind, const VEKString& name) {
  if (context)
    eraseOwn(context->references, VEKXMLKey{refKind, name}, this);
}

int VEKXMLElement::isReferable(int refKind, const VEKString& name) const {
  return context && context->referables.count(VEKXMLKey{refKind, name}) ? 1 : 0;
}

int VEKXMLElement::hasDanglingReferences() const {
  if (!context)
    return 0;
  const VEKXMLRegistry& referables = context->referables;
  for (const auto& ref : context->references) {
    auto it = referables.lower_bound(ref.first);
    // lower_bound gives the first key not less than the reference. If only "a" and "c" are
    // registered for kind 16, a reference to "b" lands on "c"; "b" sorts before it, so the
    // reference dangles.
    if (it == referables.end() || ref.first < it->first)
      return 1;
  }
  return 0;
}

std::ostream& VEKXMLElement::dumpReferences(std::ostream& out) const {
  out << "---------- referable elements: ---------" << std::endl;
  // Without a context the headings still appear, with no entries and "no" for dangling references.
  if (context)
    dumpRegistry(out, context->referables, "pointing to");
  out << "---------- referring elements ----------" << std::endl;
  if (context)
    dumpRegistry(out, context->references, "generated by");
  out << "---------- dangling references: " << (hasDanglingReferences() ? "yes" : "no")
      << " ----------" << std::endl;
  return out;
}

VEKString vekXMLName(const XMLCh* text) {
  // Null and empty text both give an empty string, without asking for a converter.
  if (!text || !*text)
    return VEKString();
  // XMLCh and UChar both hold UTF-16 code units, so the text is reinterpreted in place rather than
  // copied.
  const UChar* u = reinterpret_cast<const UChar*>(text);
  return VEKString(VEKUTF16ptr(u), VEKString::wcslen(u), VEKString::getDefaultConverter());
}

VEKString vekXMLValue(const XMLCh* text) {
  VEKString received = vekXMLName(text);
  return VEKString(received.c_str(), received.length());
}
