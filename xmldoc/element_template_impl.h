// Definitions of VEKXMLElementT: the visitors that walk an element class's declared fields, and the
// accessor helpers. Included only by xmldoc/element_template.h.
#pragma once

// ---- visitors over the declared fields ----

// What a visitor does with the fields it has no use for: nothing. A visitor that handles some fields
// of a kind itself brings these in with a using declaration, so its own overloads win for the rest.
struct VEKXMLSkipFields {
  template <class A>
  void attr(const char*, int, const A&) {}
  template <class A>
  void attr(const char*, int, const VEKXMLEnumTexts&, const A&) {}
  template <class L>
  void child(const char*, int, const L&) {}
  template <class C>
  void content(int, const C&) {}
};

template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::ClearV {
  VEKXMLElementT* e;
  void attr(const char*, int, VEKXMLText& a) { a = VEKXMLText(); }
  template <int R, int RK>
  void attr(const char*, int, VEKXMLRegText<R, RK>& a) {
    e->releaseReferable(a.referable);
    e->releaseReference(a.reference);
    a.value = VEKString();
    a.has = 0;
  }
  void attr(const char*, int, const VEKXMLEnumTexts&, VEKXMLEnum& a) { a = VEKXMLEnum(); }
  void attr(const char*, int, const VEKXMLEnumTexts&, VEKXMLFixedEnum& a) {
    a.code = a.initial;
    a.has = 1;
  }
  void attr(const char*, int, VEKXMLReal& a) { a = VEKXMLReal(); }
  template <class C>
  void content(int, C& c) { c = C(); }
  void attr(const char*, int, VEKXMLInt& a) { a = VEKXMLInt(); }
  template <class T>
  void child(const char*, int, VEKXMLSingle<T>& s) {
    if (s.elem)
      s.elem->clear();
    s.has = 0;
  }
  template <class T>
  void child(const char*, int, VEKXMLList<T>& l) {
    e->resizeList(l, 1);
    l.items[0].clear();
    l.has = 0;
  }
};

template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::ReleaseV : VEKXMLSkipFields {
  VEKXMLElementT* e;
  using VEKXMLSkipFields::attr;
  template <int R, int RK>
  void attr(const char*, int, VEKXMLRegText<R, RK>& a) {
    e->releaseReferable(a.referable);
    e->releaseReference(a.reference);
  }
};

template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::CopyV {
  VEKXMLElementT* e;
  template <class A>
  void attr(const char*, int, A& dst, const A& src) { dst = src; }
  template <int R, int RK>
  void attr(const char*, int, VEKXMLRegText<R, RK>& dst, const VEKXMLRegText<R, RK>& src) {
    dst.value = src.value;
    dst.has = src.has;
    // Entries follow the attribute, not the source's context: a copy of a context-less element
    // that is put into a document registers what its attributes name.
    if constexpr (R != 0)
      if (dst.has)
        dst.referable = e->registerReferable(dst.value);
    if constexpr (RK >= 0)
      if (dst.has)
        dst.reference = e->registerReference(RK, dst.value);
  }
  void attr(const char*, int, const VEKXMLEnumTexts&, VEKXMLEnum& dst, const VEKXMLEnum& src) {
    dst = src;
  }
  template <class T>
  void child(const char*, int, VEKXMLSingle<T>& dst, const VEKXMLSingle<T>& src) {
    // A child never made is a default one: a made child becomes one again, none is made for it.
    if (src.elem)
      e->childOf(dst).assignInto(*src.elem, e->context, e);
    else if (dst.elem)
      dst.elem->assignInto(T(nullptr, e), e->context, e);
    dst.has = src.has;
  }
  template <class T>
  void child(const char*, int, VEKXMLList<T>& dst, const VEKXMLList<T>& src) {
    if (&dst == &src)
      return;
    e->resizeList(dst, src.items.size());
    for (size_t i = 0; i < src.items.size(); ++i)
      dst.items[i].assignInto(src.items[i], e->context, e);
    dst.has = src.has;
  }
  template <class C>
  void content(int, C& dst, const C& src) {
    dst.value = src.value;
    dst.has = src.has;
  }
};

// Takes the fields of a moved element over. Registry entries are kept and re-pointed, so a move
// neither grows nor reorders the registries; list vectors are swapped, so the entries stay in place
// and the moved-from list keeps the one default entry an absent list holds.
template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::MoveV {
  VEKXMLElementT* e;
  VEKXMLElement* from;
  template <class A>
  void attr(const char*, int, A& dst, A& src) { dst = src; }
  template <int R, int RK>
  void attr(const char*, int, VEKXMLRegText<R, RK>& dst, VEKXMLRegText<R, RK>& src) {
    dst.value = src.value;
    dst.has = src.has;
    take(dst.referable, src.referable);
    take(dst.reference, src.reference);
  }
  void attr(const char*, int, const VEKXMLEnumTexts&, VEKXMLEnum& dst, VEKXMLEnum& src) { dst = src; }
  void take(VEKXMLNoPosition&, VEKXMLNoPosition&) {}
  void take(VEKXMLPosition& dst, VEKXMLPosition& src) {
    dst = src;
    src.set = 0;
    if (dst.set)
      dst.it->second = e;
  }
  template <class T>
  void child(const char*, int, VEKXMLSingle<T>& dst, VEKXMLSingle<T>& src) {
    dst.elem.swap(src.elem);
    if (dst.elem)
      dst.elem->parent = e;
    if (src.elem)
      src.elem->parent = from;
    dst.has = src.has;
    src.has = 0;
  }
  template <class T>
  void child(const char*, int, VEKXMLList<T>& dst, VEKXMLList<T>& src) {
    dst.items.swap(src.items);
    dst.spare.swap(src.spare);
    adopt(dst, e);
    adopt(src, from);
    dst.has = src.has;
    src.has = 0;
  }
  template <class T>
  static void adopt(VEKXMLList<T>& l, VEKXMLElement* owner) {
    for (T& entry : l.items)
      entry.parent = owner;
    if (l.spare)
      l.spare->parent = owner;
  }
  template <class C>
  void content(int, C& dst, C& src) {
    dst.value = src.value;
    dst.has = src.has;
    std::swap(dst.received, src.received);
    dst.pending = src.pending;
    src.pending = 0;
  }
};

template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::WriteAttrsV : VEKXMLSkipFields {
  std::string& out;
  void open(const char* name) { out.append(" ").append(name).append("=\""); }
  void put(const char* name, const VEKString& v) {
    open(name);
    vekXMLWriteAttributeValue(out, v, std::string(D::tagName()) + " " + name);
    out.append("\"");
  }
  void attr(const char* name, int, const VEKXMLText& a) {
    if (a.has)
      put(name, a.value);
  }
  template <int R, int RK>
  void attr(const char* name, int, const VEKXMLRegText<R, RK>& a) {
    if (a.has)
      put(name, a.value);
  }
  void attr(const char* name, int, const VEKXMLEnumTexts& t, const VEKXMLEnum& a) {
    if (a.has)
      put(name, vekXMLEnumToString(t, a.code));
  }
  void attr(const char* name, int, const VEKXMLReal& a) {
    if (a.has)
      put(name, vekXMLRealText(a.value));
  }
  void attr(const char* name, int, const VEKXMLInt& a) {
    if (a.has)
      put(name, VEKString::fromInt(a.value));
  }
};

template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::WriteChildrenV : VEKXMLSkipFields {
  std::string& out;
  template <class T>
  void child(const char*, int, const VEKXMLSingle<T>& s) {
    if (s.has && s.elem)
      s.elem->writeXML(out);
  }
  template <class T>
  void child(const char*, int, const VEKXMLList<T>& l) {
    if (l.has)
      for (const T& entry : l.items)
        entry.writeXML(out);
  }
  template <class C>
  void content(int, const C& c) {
    if (c.has)
      vekXMLWriteContent(out, c, D::tagName());
  }
};

template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::ValidV {
  int r = 1;
  template <class A>
  void attr(const char*, int required, const A& a) {
    if (required && !a.has)
      r = 0;
  }
  void attr(const char* n, int required, const VEKXMLEnumTexts&, const VEKXMLEnum& a) {
    attr(n, required, a);
  }
  template <class T>
  void child(const char*, int required, VEKXMLSingle<T>& s) {
    if (required && !s.has)
      r = 0;
    if (s.has && s.elem)
      r &= s.elem->isValid();
  }
  template <class T>
  void child(const char*, int required, VEKXMLList<T>& l) {
    if (required && !l.has)
      r = 0;
    if (l.has)
      for (T& entry : l.items)
        r &= entry.isValid();
  }
  template <class C>
  void content(int required, const C& c) {
    if (required && !c.has)
      r = 0;
  }
};

// Gives one attribute of a start tag to the setter of the first declared attribute of its name.
template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::AttrV : VEKXMLSkipFields {
  VEKXMLElementT* e;
  const VEKString& name;
  const VEKString& value;
  bool done = false;
  bool mine(const char* n) { return !done && (done = (name == n)); }
  template <class A>
  void attr(const char* n, int, A& a) {
    if (mine(n))
      e->setText(a, value);
  }
  void attr(const char* n, int, const VEKXMLEnumTexts& t, VEKXMLEnum& a) {
    if (mine(n))
      e->setEnum(a, vekXMLEnumFromString(t, value), t);
  }
  void attr(const char* n, int, VEKXMLReal& a) {
    if (mine(n))
      number(n, a);
  }
  void attr(const char* n, int, VEKXMLInt& a) {
    if (mine(n))
      number(n, a);
  }
  // A text that is no number of the attribute's kind (a blank one too) leaves the attribute unset, as
  // the parameter readers ignore it, instead of holding what a conversion makes of it ("1e400" as 1,
  // "0x10" as 16).
  template <class A>
  void number(const char* n, A& a) {
    decltype(A::value) read = 0;
    if (vekXMLReadNumber(value, read))
      e->setNumber(a, read);
    else
      vekXMLReportBadNumber(D::tagName(), n, value);
  }
};

// Hands a child start tag to the first declared child of its name.
template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::ChildV : VEKXMLSkipFields {
  VEKXMLElementT* e;
  VEKXMLParser* p;
  const VEKString& name;
  const XMLCh* uri;
  const XMLCh* localname;
  const XMLCh* qname;
  const xercesc::Attributes& attrs;
  bool done = false;
  template <class T>
  void child(const char* n, int, VEKXMLSingle<T>& s) {
    if (done || !(name == n))
      return;
    done = true;
    T& child = e->childOf(s);
    s.has = 1;
    e->invalidate();
    p->setCurrentElement(&child);
    child.startElement(uri, localname, qname, attrs);
    p->pushHandler(&child);
    p->addKind(T::kKind);
  }
  template <class T>
  void child(const char* n, int, VEKXMLList<T>& l) {
    if (done || !(name == n))
      return;
    done = true;
    e->addEntry(l, T(nullptr, e));
    T& entry = l.items.back();
    p->setCurrentElement(&entry);
    entry.startElement(uri, localname, qname, attrs);
    p->pushHandler(&entry);
  }
};

template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::EndV : VEKXMLSkipFields {
  VEKXMLParser* p;
  using VEKXMLSkipFields::child;
  using VEKXMLSkipFields::content;
  template <class T>
  void child(const char*, int, const VEKXMLSingle<T>&) {
    p->removeKind(T::kKind);
  }
  // A number element without any text (<MatCell .../> or an empty pair of tags) holds no number, as
  // a blank one does not: it is named alike.
  void content(int, VEKXMLRealContent& c) {
    if (!c.seen)
      vekXMLReportBadNumber(D::tagName(), "content", VEKString());
  }
  // A list read is complete: much room left for growth is given back (the entries move, which is
  // cheap). Little room stays: giving it back holds the list twice for a moment, more than it saves.
  template <class T>
  void child(const char*, int, VEKXMLList<T>& l) {
    if (l.items.capacity() - l.items.size() > l.items.size() / 4)
      l.items.shrink_to_fit();
  }
};

// Collects one chunk of character data; the reader may split one text into several chunks.
template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::CharsV : VEKXMLSkipFields {
  const XMLCh* chars;
  XMLSize_t length;
  template <class C>
  void content(int, C& c) {
    c.received.append(chars, length);
    c.pending = 1;
  }
};

// Takes over the text collected since the start tag or the last child element.
template <class D, VEK_XMLElementKind K>
struct VEKXMLElementT<D, K>::CommitV : VEKXMLSkipFields {
  VEKXMLElementT* e;
  bool found = false;
  template <class C>
  void content(int, C& c) {
    found = true;
    if (!c.pending)
      return;
    if constexpr (std::is_same_v<C, VEKXMLRealContent>)
      c.seen = 1;
    // Text that is no number leaves the content unset and is named, as a number attribute is.
    if (!vekXMLTakeContent(c, c.received.text()))
      vekXMLReportBadNumber(D::tagName(), "content", c.received.text());
    c.received.clear();
    c.pending = 0;
    e->invalidate();
  }
};

// ---- standard members ----

template <class D, VEK_XMLElementKind K>
short VEKXMLElementT<D, K>::clear() {
  ClearV v{this};
  D::fields(v, self());
  invalidate();
  return 0;
}

template <class D, VEK_XMLElementKind K>
short VEKXMLElementT<D, K>::unregisterReferences() {
  ReleaseV v{{}, this};
  D::fields(v, self());
  return 0;
}

template <class D, VEK_XMLElementKind K>
void VEKXMLElementT<D, K>::writeXML(std::string& out) const {
  const char* name = D::tagName();
  out.append("<").append(name);
  WriteAttrsV a{{}, out};
  D::fields(a, self());
  out.append(">");
  WriteChildrenV c{{}, out};
  D::fields(c, self());
  out.append("</").append(name).append(">");
}

template <class D, VEK_XMLElementKind K>
short VEKXMLElementT<D, K>::toXML(VEKString& out) const {
  std::string text;
  writeXML(text);
  out += VEKString(text.data(), static_cast<unsigned>(text.size()));
  return 0;
}

template <class D, VEK_XMLElementKind K>
int VEKXMLElementT<D, K>::isValid() {
  if (validity != -1)
    return validity;
  ValidV v;
  D::fields(v, self());
  validity = v.r & (self().extraValidity() ? 1 : 0);
  return validity;
}

template <class D, VEK_XMLElementKind K>
void VEKXMLElementT<D, K>::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                        const xercesc::Attributes& attrs) {
  VEKXMLParser* p = parser();
  if (!p)
    return;
  VEKString name = vekXMLName(qname);
  if (name == D::tagName()) {
    if (p->kindSeen(K))
      failDuplicate(D::duplicateName());
    clear();
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
      VEKString attrName = vekXMLName(attrs.getQName(i));
      VEKString attrValue = vekXMLValue(attrs.getValue(i));
      AttrV v{{}, this, attrName, attrValue};
      D::fields(v, self());
    }
    return;
  }
  ChildV v{{}, this, p, name, uri, localname, qname, attrs};
  D::fields(v, self());
  if (v.done)
    return;
  // A child element inside a text element is absorbed; the text after it replaces the text before.
  if (commitContent())
    p->getNamedHandler().begin(this, name);
  else
    p->getSkipHandler().begin(this, name);
}

template <class D, VEK_XMLElementKind K>
bool VEKXMLElementT<D, K>::commitContent() {
  CommitV v{{}, this};
  D::fields(v, self());
  return v.found;
}

template <class D, VEK_XMLElementKind K>
void VEKXMLElementT<D, K>::characters(const XMLCh* chars, const XMLSize_t length) {
  CharsV v{{}, chars, length};
  D::fields(v, self());
}

template <class D, VEK_XMLElementKind K>
void VEKXMLElementT<D, K>::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
  VEKXMLParser* p = parser();
  if (!p)
    return;
  commitContent();
  EndV v{{}, p};
  D::fields(v, self());
  if (parent != this) {
    p->setCurrentElement(parent);
    p->popHandler(this);
  }
}

template <class D, VEK_XMLElementKind K>
void VEKXMLElementT<D, K>::assignInto(const D& s, VEKXMLContext* c, VEKXMLElement* p) {
  if (&s == this)
    return;
  parent = p ? p : this;
  unregisterReferences();
  if (c != context)
    ownsCtx = 0;
  holdContext(c);
  CopyV v{this};
  D::fields(v, self(), s);
  validity = s.validity;
  if (parent != this)
    parent->invalidate();
}

template <class D, VEK_XMLElementKind K>
void VEKXMLElementT<D, K>::moveInto(D& s, VEKXMLElement* p) noexcept {
  parent = p ? p : this;
  takeContextOf(s);
  MoveV v{this, &s};
  D::fields(v, self(), s);
  validity = s.validity;
  s.validity = -1;
}

template <class D, VEK_XMLElementKind K>
short VEKXMLElementT<D, K>::assignChecked(const D& s, VEKXMLContext* c, VEKXMLElement* p) {
  if (&s == this)
    return 0;
  VEKXMLElement* newParent = p ? p : this;
  int made = 0;
  if (!c) {
    if (newParent != this && newParent->context)
      c = newParent->context;
    else if (ownsCtx)
      c = context;
    else {
      c = new VEKXMLContext(this);
      made = 1;
    }
  }
  assignInto(s, c, newParent);
  if (made)
    ownsCtx = 1;
  return 0;
}

template <class D, VEK_XMLElementKind K>
void VEKXMLElementT<D, K>::assignOperator(const D& s) {
  if (&s == this)
    return;
  if (!context) {
    holdContext(new VEKXMLContext(this));
    ownsCtx = 1;
  }
  assignChecked(s, context, parent);
}

// ---- attribute helpers ----

template <class D, VEK_XMLElementKind K>
template <class A>
VEKString VEKXMLElementT<D, K>::getText(const A& a, short& rc) const {
  if (!a.has && rc >= -1)
    rc = -2;
  return vekXMLLoadText(a.value);
}

template <class D, VEK_XMLElementKind K>
short VEKXMLElementT<D, K>::setText(VEKXMLText& a, const VEKString& v) {
  a.value = vekXMLStoreText(v);
  a.has = 1;
  invalidate();
  return 0;
}

template <class D, VEK_XMLElementKind K>
template <int R, int RK>
short VEKXMLElementT<D, K>::setText(VEKXMLRegText<R, RK>& a, const VEKString& v) {
  releaseReferable(a.referable);
  releaseReference(a.reference);
  a.value = shareRegisteredName(vekXMLStoreText(v), RK);
  if constexpr (R != 0)
    a.referable = registerReferable(a.value);
  if constexpr (RK >= 0)
    a.reference = registerReference(RK, a.value);
  a.has = 1;
  invalidate();
  return 0;
}

template <class D, VEK_XMLElementKind K>
template <int R, int RK>
short VEKXMLElementT<D, K>::unsetText(VEKXMLRegText<R, RK>& a) {
  releaseReferable(a.referable);
  releaseReference(a.reference);
  a.value = VEKString();
  a.has = 0;
  invalidate();
  return 0;
}

// A reference mostly names what an element of the document made referable before it (a mining field
// the column of its alias, a field usage entry the mining field): the value then shares that
// element's text instead of holding one more copy of the same bytes.
template <class D, VEK_XMLElementKind K>
VEKString VEKXMLElementT<D, K>::shareRegisteredName(const VEKString& stored, int refKind) const {
  if (refKind < 0 || !context)
    return stored;
  auto it = context->referables.find(VEKXMLKey{refKind, stored});
  return it == context->referables.end() ? stored : it->first.name;
}

template <class D, VEK_XMLElementKind K>
int VEKXMLElementT<D, K>::getEnum(const VEKXMLEnum& a, short& rc) const {
  if (!a.has && rc >= -1)
    rc = -2;
  return a.code;
}

template <class D, VEK_XMLElementKind K>
short VEKXMLElementT<D, K>::setEnum(VEKXMLEnum& a, int code, const VEKXMLEnumTexts& table) {
  if (code < 0 || code >= table.count)
    return -2;
  a.code = code;
  a.has = 1;
  invalidate();
  return 0;
}

template <class D, VEK_XMLElementKind K>
template <class A>
decltype(A::value) VEKXMLElementT<D, K>::getNumber(const A& a, short& rc) const {
  if (!a.has && rc >= -1)
    rc = -2;
  return a.value;
}

template <class D, VEK_XMLElementKind K>
template <class A>
short VEKXMLElementT<D, K>::setNumber(A& a, decltype(A::value) v) {
  a.value = v;
  a.has = 1;
  invalidate();
  return 0;
}

template <class D, VEK_XMLElementKind K>
template <class A>
short VEKXMLElementT<D, K>::unsetAttribute(A& a) {
  a = A();
  invalidate();
  return 0;
}

// ---- single child helpers ----

template <class D, VEK_XMLElementKind K>
template <class T>
T& VEKXMLElementT<D, K>::childOf(VEKXMLSingle<T>& s) {
  if (!s.elem)
    s.elem.reset(new T(context, this));
  return *s.elem;
}

template <class D, VEK_XMLElementKind K>
template <class T>
T& VEKXMLElementT<D, K>::getChild(VEKXMLSingle<T>& s, short& rc) {
  if (!s.has && rc >= -1)
    rc = -2;
  return childOf(s);
}

template <class D, VEK_XMLElementKind K>
template <class T>
T& VEKXMLElementT<D, K>::editChild(VEKXMLSingle<T>& s) {
  s.has = 1;
  invalidate();
  return childOf(s);
}

template <class D, VEK_XMLElementKind K>
template <class T>
T& VEKXMLElementT<D, K>::setChild(VEKXMLSingle<T>& s, const T& src) {
  s.has = 1;
  T& child = childOf(s);
  child.assignInto(src, context, this);
  invalidate();
  return child;
}

template <class D, VEK_XMLElementKind K>
template <class T>
short VEKXMLElementT<D, K>::unsetChild(VEKXMLSingle<T>& s) {
  s.has = 0;
  if (s.elem)
    s.elem->clear();
  invalidate();
  return 0;
}

// ---- list helpers ----

template <class D, VEK_XMLElementKind K>
template <class T>
void VEKXMLElementT<D, K>::resizeList(VEKXMLList<T>& l, size_t n) {
  if (l.items.size() > n)
    l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(n), l.items.end());
  if (l.items.size() == n)
    return;
  const T* before = l.items.data();
  // Lists grow by half: a list of a large document holds less unused room, and moving costs little.
  if (n > l.items.capacity())
    l.items.reserve(std::max(n, l.items.size() + l.items.size() / 2));
  while (l.items.size() < n)
    l.items.emplace_back(nullptr, this);
  // Growing may have copied the entries to new places: the copies belong to this element again.
  if (l.items.data() != before)
    for (T& entry : l.items)
      entry.parent = this;
}

template <class D, VEK_XMLElementKind K>
template <class T>
std::vector<T>& VEKXMLElementT<D, K>::getList(VEKXMLList<T>& l, short& rc) {
  if (!l.has && rc >= -1)
    rc = -2;
  return l.items;
}

template <class D, VEK_XMLElementKind K>
template <class T>
T& VEKXMLElementT<D, K>::getEntry(VEKXMLList<T>& l, int i, short& rc) {
  if (l.has && i >= 0 && static_cast<size_t>(i) < l.items.size())
    return l.items[i];
  if (rc >= -1)
    rc = -2;
  if (!l.items.empty())
    return l.items[0];
  if (!l.spare)
    l.spare.reset(new T(nullptr, this));
  return *l.spare;
}

template <class D, VEK_XMLElementKind K>
template <class T>
short VEKXMLElementT<D, K>::addEntry(VEKXMLList<T>& l, const T& src) {
  if (l.has || l.items.empty()) {
    size_t n = l.items.size() + (l.has ? 1 : 0);
    resizeList(l, n ? n : 1);
  }
  l.has = 1;
  l.items.back().assignInto(src, context, this);
  invalidate();
  return 0;
}

template <class D, VEK_XMLElementKind K>
template <class T>
short VEKXMLElementT<D, K>::removeEntry(VEKXMLList<T>& l, int i) {
  if (!l.has || i < 0 || static_cast<size_t>(i) >= l.items.size())
    return -2;
  if (l.items.size() == 1) {
    l.items[0].assignInto(T(nullptr, this), l.items[0].context, this);
    l.has = 0;
  } else {
    for (size_t j = i; j + 1 < l.items.size(); ++j)
      l.items[j].assignInto(l.items[j + 1], context, this);
    l.items.pop_back();
  }
  invalidate();
  return 0;
}

template <class D, VEK_XMLElementKind K>
template <class T>
std::vector<T>& VEKXMLElementT<D, K>::editList(VEKXMLList<T>& l) {
  l.has = 1;
  invalidate();
  return l.items;
}

template <class D, VEK_XMLElementKind K>
template <class T>
void VEKXMLElementT<D, K>::setList(VEKXMLList<T>& l, const std::vector<T>& v) {
  l.has = 1;
  invalidate();
  if (&v == &l.items)
    return;
  resizeList(l, v.size());
  for (size_t i = 0; i < v.size(); ++i)
    l.items[i].assignInto(v[i], context, this);
}

template <class D, VEK_XMLElementKind K>
template <class T>
short VEKXMLElementT<D, K>::setEntry(VEKXMLList<T>& l, int i, const T& src) {
  if (!l.has || i < 0 || static_cast<size_t>(i) >= l.items.size())
    return -2;
  l.items[i].assignInto(src, context, this);
  invalidate();
  return 0;
}

template <class D, VEK_XMLElementKind K>
template <class T>
short VEKXMLElementT<D, K>::unsetList(VEKXMLList<T>& l) {
  resizeList(l, 1);
  l.has = 0;
  invalidate();
  return 0;
}
