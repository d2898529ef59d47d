// The one mechanism shared by every element class. A class declares its attributes, children and text
// content once, in document order, in a static fields() function; copying, assignment, clear, writing,
// the completeness check, the registry entries and the SAX start, end and character events are all
// derived from that declaration here. Invariants: every mutation resets the validity cache of the
// element and of its ancestors; a list vector is never empty while the list is absent; list entries
// have the owner as parent and live in the owner's context.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <xercesc/sax2/Attributes.hpp>

#include "xmldoc/element.h"
#include "xmldoc/escape.h"
#include "xmldoc/number_attribute.h"
#include "xmldoc/parser.h"

//! Whether an attribute, child or list is needed for completeness.
enum VEKXMLRequired { VEKXML_OPTIONAL = 0, VEKXML_REQUIRED = 1 };

//! The texts of an enumerated attribute; the code is the index.
struct VEKXMLEnumTexts {
  const char* const* texts;  //!< the enumeration texts
  int count;                 //!< their number
};

//! The code of text in the table (exact comparison), -1 for any other text.
int vekXMLEnumFromString(const VEKXMLEnumTexts& table, const VEKString& text);
//! The text of a code, empty for a code outside the table.
VEKString vekXMLEnumToString(const VEKXMLEnumTexts& table, int code);

//! A text attribute, held in its stored (escaped) form.
struct VEKXMLText {
  VEKString value;  //!< the stored text
  int has = 0;      //!< 1 when set
};

//! A text attribute with registry entries: referable under the owner's kind when Referable is 1, and
//! a reference to RefKind when that is not -1.
//! Only the entries the attribute can make take room; the flag sits between them so that a missing
//! one shares its word.
template <int Referable, int RefKind>
struct VEKXMLRegText {
  VEKString value;  //!< the stored text, also the registry name
  std::conditional_t<Referable != 0, VEKXMLPosition, VEKXMLNoPosition> referable;  //!< the referable entry, when made
  int has = 0;      //!< 1 when set
  std::conditional_t<(RefKind >= 0), VEKXMLPosition, VEKXMLNoPosition> reference;  //!< the reference entry, when made
};

//! An enumerated attribute, held as its code.
struct VEKXMLEnum {
  int code = 0;  //!< the code, 0 while not set
  int has = 0;   //!< 1 when set
};

//! An enumerated attribute that is always present: it starts at, and is cleared back to, its
//! initial code, and it is always written.
struct VEKXMLFixedEnum : VEKXMLEnum {
  //! Present with the initial code.
  explicit VEKXMLFixedEnum(int initial) : VEKXMLEnum{initial, 1}, initial(initial) {}
  int initial;  //!< the code after construction and clear
};

//! A number attribute.
struct VEKXMLReal {
  double value = 0;  //!< the number, 0 while not set
  int has = 0;       //!< 1 when set
};

//! A 32-bit integer attribute.
struct VEKXMLInt {
  int value = 0;  //!< the number, 0 while not set
  int has = 0;    //!< 1 when set
};

//! The text content of an element, held as received (entities resolved). Written escaped after one
//! blank, which the reader takes off again, so the text survives any number of round trips.
struct VEKXMLTextContent {
  VEKString value;              //!< the text
  int has = 0;                  //!< 1 once a text was received or set
  VEKXMLTextBuffer received;    //!< chunks of the text being parsed
  int pending = 0;              //!< 1 while received holds text not yet taken over
};

//! A number as the text content of an element: written after one blank with 15 digits.
struct VEKXMLRealContent {
  double value = 0;             //!< the number
  int has = 0;                  //!< 1 once a text was received or a value set
  VEKXMLTextBuffer received;    //!< chunks of the text being parsed
  int pending = 0;              //!< 1 while received holds text not yet taken over
  int seen = 0;                 //!< 1 once the parse met text in the element (an empty one is named)
};

//! Takes over a received text: one leading blank (the writer's separator) is dropped; true.
bool vekXMLTakeContent(VEKXMLTextContent& c, const VEKString& text);
//! Takes over a received text as a number, read as number attributes are (vekXMLReadNumber): false,
//! and the content left as it was, for a text that is no finite number.
bool vekXMLTakeContent(VEKXMLRealContent& c, const VEKString& text);
//! Appends the content as written: one blank and the escaped text (controls no XML document may
//! hold as '?', reported with warning 2226 naming the element owner).
void vekXMLWriteContent(std::string& out, const VEKXMLTextContent& c, const char* owner = nullptr);
//! Appends the content as written: one blank and the number with 15 significant digits.
void vekXMLWriteContent(std::string& out, const VEKXMLRealContent& c, const char* owner = nullptr);
//! A real as a document writes it: 15 significant digits in the C form, an infinity or NaN in XML
//! Schema's forms ("INF", "-INF", "NaN").
VEKString vekXMLRealText(double value);
//! Appends a stored attribute text as written between its quotes: tabs and line ends as character
//! references, which a reader would otherwise turn into blanks; controls no XML document may hold as
//! '?', reported with warning 2226 naming owner (the element and attribute).
void vekXMLWriteAttributeValue(std::string& out, const VEKString& stored, const std::string& owner = "");

//! A single child. The child is made inside its owner's context on first use: most children are
//! absent from most documents, and an element of a large list would otherwise carry all of them.
//! Once made it keeps its place, present or not, and goes along when its owner moves.
template <class T>
struct VEKXMLSingle {
  //! An absent child, not made yet; it will be made inside the owner's context under the owner.
  VEKXMLSingle(VEKXMLContext*, VEKXMLElement*) {}
  VEKXMLSingle(const VEKXMLSingle&) = delete;
  VEKXMLSingle& operator=(const VEKXMLSingle&) = delete;
  std::unique_ptr<T> elem;  //!< the child, null until first used; never null while present
  int has = 0;              //!< 1 when present
};

//! A list child: the entries by value; one default entry while the list is absent.
template <class T>
struct VEKXMLList {
  //! An absent list holding one default entry (no context, owner as parent).
  explicit VEKXMLList(VEKXMLElement* owner) { items.emplace_back(nullptr, owner); }
  VEKXMLList(const VEKXMLList&) = delete;
  VEKXMLList& operator=(const VEKXMLList&) = delete;
  std::vector<T> items;     //!< the entries
  int has = 0;              //!< 1 when present
  std::unique_ptr<T> spare; //!< handed out for a bad index of a present, empty list
};

//! The common implementation of element class D of kind K.
template <class D, VEK_XMLElementKind K>
class VEKXMLElementT : public VEKXMLElement {
public:
  //! The element kind of the class.
  static constexpr VEK_XMLElementKind kKind = K;

  //! Releases registry entries, resets attributes, children and lists, validity -1; 0.
  short clear();
  //! Appends the element as text; 0.
  short toXML(VEKString& out) const;
  //! Appends the element as bytes (the form children are written in).
  void writeXML(std::string& out) const;
  //! The cached completeness check: 1 or 0.
  int isValid();
  //! The start event: own tag, a known child, or an unknown element to skip.
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attrs) override;
  //! The end event: forgets the single-child kinds, hands back to the parent.
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
  //! Releases every registry position the element holds; 0.
  short unregisterReferences();
  //! The name written in the duplicate-child trace line.
  static const char* duplicateName() { return elementName(K); }
  //! The tag of the element in documents.
  static const char* tagName() { return elementName(K); }
  //! Character data: collected by an element with text content, ignored by all others.
  void characters(const XMLCh* chars, const XMLSize_t length) override;
  //! Completeness rules beyond required members and valid children (1 when none).
  int extraValidity() const { return 1; }

protected:
  //! A root element with a new context of its own.
  VEKXMLElementT() : VEKXMLElement(K) {}
  //! An element inside c (may be null) under p (null: itself).
  VEKXMLElementT(VEKXMLContext* c, VEKXMLElement* p) : VEKXMLElement(c, p, K) {}

  //! Makes this element a copy of s inside c (may be null) under p (null: itself).
  void assignInto(const D& s, VEKXMLContext* c, VEKXMLElement* p);
  //! Takes over the content of s, a new element built in s's context, under p (null: itself): the
  //! registry entries of s and of its children name the new places, its list entries stay where they
  //! are and only change their parent, and s is left empty with absent lists.
  void moveInto(D& s, VEKXMLElement* p) noexcept;
  //! Assignment with the context rules of assign: a null c means the parent's context or a new one.
  short assignChecked(const D& s, VEKXMLContext* c, VEKXMLElement* p);
  //! operator=: a context-less element first gets a context of its own.
  void assignOperator(const D& s);
  //! Clears the tree after a failed parse.
  void resetAfterFailedParse() override { clear(); }

  //! The unescaped value of a text attribute; rc -2 when not set.
  template <class A>
  VEKString getText(const A& a, short& rc) const;
  //! Stores the escaped text; 0.
  short setText(VEKXMLText& a, const VEKString& v);
  //! Stores the escaped text and renews its registry entries; 0.
  template <int R, int RK>
  short setText(VEKXMLRegText<R, RK>& a, const VEKString& v);
  //! Empties a text attribute; 0.
  short unsetText(VEKXMLText& a) { return unsetAttribute(a); }
  //! Empties a text attribute and releases its registry entries; 0.
  template <int R, int RK>
  short unsetText(VEKXMLRegText<R, RK>& a);
  //! The code; rc -2 when not set.
  int getEnum(const VEKXMLEnum& a, short& rc) const;
  //! Stores a code of the table; -2 for any other code.
  short setEnum(VEKXMLEnum& a, int code, const VEKXMLEnumTexts& table);
  //! Back to code 0, not set; 0.
  short unsetEnum(VEKXMLEnum& a) { return unsetAttribute(a); }
  //! The number of a VEKXMLReal or VEKXMLInt attribute; rc -2 when not set.
  template <class A>
  decltype(A::value) getNumber(const A& a, short& rc) const;
  //! Stores the number; 0.
  template <class A>
  short setNumber(A& a, decltype(A::value) v);
  //! Back to a default-made attribute (a text, code or number), not set; 0.
  template <class A>
  short unsetAttribute(A& a);

  //! The embedded child; rc -2 when absent.
  template <class T>
  T& getChild(VEKXMLSingle<T>& s, short& rc);
  //! Marks the child present and returns it for change.
  template <class T>
  T& editChild(VEKXMLSingle<T>& s);
  //! Marks the child present and makes it a copy of src.
  template <class T>
  T& setChild(VEKXMLSingle<T>& s, const T& src);
  //! Marks the child absent and clears it; 0.
  template <class T>
  short unsetChild(VEKXMLSingle<T>& s);

  //! The vector; rc -2 when the list is absent.
  template <class T>
  std::vector<T>& getList(VEKXMLList<T>& l, short& rc);
  //! Entry i; rc -2 and the first entry for an absent list or a bad index.
  template <class T>
  T& getEntry(VEKXMLList<T>& l, int i, short& rc);
  //! Appends a copy of src (the default entry is used first); 0.
  template <class T>
  short addEntry(VEKXMLList<T>& l, const T& src);
  //! Removes entry i; -2 for an absent list or a bad index.
  template <class T>
  short removeEntry(VEKXMLList<T>& l, int i);
  //! Marks the list present and returns the vector for change.
  template <class T>
  std::vector<T>& editList(VEKXMLList<T>& l);
  //! Makes the list a present copy of v.
  template <class T>
  void setList(VEKXMLList<T>& l, const std::vector<T>& v);
  //! Entry i becomes a copy of src; -2 for an absent list or a bad index.
  template <class T>
  short setEntry(VEKXMLList<T>& l, int i, const T& src);
  //! Cuts the list to its first entry and marks it absent; 0.
  template <class T>
  short unsetList(VEKXMLList<T>& l);

private:
  template <class, VEK_XMLElementKind>
  friend class VEKXMLElementT;
  struct ClearV;
  struct ReleaseV;
  struct CopyV;
  struct WriteAttrsV;
  struct WriteChildrenV;
  struct ValidV;
  struct AttrV;
  struct ChildV;
  struct EndV;
  struct CharsV;
  struct CommitV;
  struct MoveV;

  //! Takes over the text received so far; true when the class has text content.
  bool commitContent();
  D& self() { return static_cast<D&>(*this); }
  const D& self() const { return static_cast<const D&>(*this); }
  template <class T>
  void resizeList(VEKXMLList<T>& l, size_t n);
  //! stored, or the equal name of a referable entry of kind refKind (-1: none) sharing its bytes.
  VEKString shareRegisteredName(const VEKString& stored, int refKind) const;
  //! The child of s, made inside this element's context under this element when not made yet.
  template <class T>
  T& childOf(VEKXMLSingle<T>& s);
};

#include "xmldoc/element_template_impl.h"

//! The standard members of an element class (constructors, copies, the move, assignment, destructor);
//! clear, toXML, isValid and the two events come from VEKXMLElementT.
#define VEKXML_STANDARD_MEMBERS(Class)                                                        \
public:                                                                                       \
  Class() : VEKXMLElementT() {}                                                               \
  Class(VEKXMLContext* c, VEKXMLElement* p) : VEKXMLElementT(c, p) {}                         \
  Class(const Class& s) : VEKXMLElementT(s.getContext(), nullptr) {                           \
    assignInto(s, s.getContext(), this);                                                      \
  }                                                                                           \
  Class(const Class& s, VEKXMLContext* c, VEKXMLElement* p) : VEKXMLElementT(c, p) {           \
    assignInto(s, c, p);                                                                      \
  }                                                                                           \
  /* A list grows by moving its entries: nothing is copied and no registry entry is made twice. */ \
  Class(Class&& s) noexcept : VEKXMLElementT(s.getContext(), nullptr) {                       \
    moveInto(s, s.getParent() == &s ? nullptr : s.getParent());                               \
  }                                                                                           \
  Class& operator=(const Class& s) {                                                          \
    assignOperator(s);                                                                        \
    return *this;                                                                             \
  }                                                                                           \
  short assign(const Class& s, VEKXMLContext* c, VEKXMLElement* p) { return assignChecked(s, c, p); } \
  ~Class() override { unregisterReferences(); }

//! The accessors of a text attribute: getX, setX, hasX.
#define VEKXML_TEXT(X, member)                                                        \
  VEKString get##X(short& rc) const { return getText(member, rc); }                   \
  short set##X(const VEKString& v) { return setText(member, v); }                     \
  int has##X() const { return member.has; }

//! The accessors of an optional text attribute: getX, setX, hasX, unsetX.
#define VEKXML_OPTIONAL_TEXT(X, member)                                               \
  VEKXML_TEXT(X, member)                                                              \
  short unset##X() { return unsetText(member); }

//! The accessors of an enumerated attribute: getX, setX, hasX.
#define VEKXML_ENUM(X, member, table)                                                 \
  int get##X(short& rc) const { return getEnum(member, rc); }                         \
  short set##X(int code) { return setEnum(member, code, table); }                     \
  int has##X() const { return member.has; }

//! The accessors of a number attribute: getX, setX, hasX, unsetX.
#define VEKXML_REAL(X, member)                                                        \
  double get##X(short& rc) const { return getNumber(member, rc); }                    \
  short set##X(double v) { return setNumber(member, v); }                             \
  int has##X() const { return member.has; }                                           \
  short unset##X() { return unsetAttribute(member); }

//! The accessors of a 32-bit integer attribute: getX, setX, hasX, unsetX.
#define VEKXML_INT(X, member)                                                         \
  int get##X(short& rc) const { return getNumber(member, rc); }                       \
  short set##X(int v) { return setNumber(member, v); }                                \
  int has##X() const { return member.has; }                                           \
  short unset##X() { return unsetAttribute(member); }

//! The accessors of the text content: getX, editX, setX, hasX.
#define VEKXML_CONTENT(X, T, member)                                                  \
  T get##X(short& rc) const {                                                         \
    if (!member.has && rc >= -1)                                                      \
      rc = -2;                                                                        \
    return member.value;                                                              \
  }                                                                                   \
  T& edit##X() {                                                                      \
    member.has = 1;                                                                   \
    invalidate();                                                                     \
    return member.value;                                                              \
  }                                                                                   \
  void set##X(const T& v) {                                                           \
    member.value = v;                                                                 \
    member.has = 1;                                                                   \
    invalidate();                                                                     \
  }                                                                                   \
  int has##X() const { return member.has; }

//! The accessors of a single child that only clear removes: getC, editC, setC, hasC.
#define VEKXML_REQUIRED_SINGLE(C, T, member)                                          \
  T& get##C(short& rc) { return getChild(member, rc); }                               \
  T& edit##C() { return editChild(member); }                                          \
  T& set##C(const T& src) { return setChild(member, src); }                           \
  int has##C() const { return member.has; }

//! The accessors of a single child: getC, editC, setC, hasC, unsetC.
#define VEKXML_SINGLE(C, T, member)                                                   \
  VEKXML_REQUIRED_SINGLE(C, T, member)                                                \
  short unset##C() { return unsetChild(member); }

//! The accessors of a list child: getCList, getC, addC, removeC, editCList, setCList, setC,
//! hasCList, unsetCList.
#define VEKXML_LIST(C, T, member)                                                     \
  std::vector<T>& get##C##List(short& rc) { return getList(member, rc); }             \
  T& get##C(int i, short& rc) { return getEntry(member, i, rc); }                     \
  short add##C(const T& src) { return addEntry(member, src); }                        \
  short remove##C(int i) { return removeEntry(member, i); }                           \
  std::vector<T>& edit##C##List() { return editList(member); }                        \
  void set##C##List(const std::vector<T>& v) { setList(member, v); }                  \
  short set##C(int i, const T& src) { return setEntry(member, i, src); }              \
  int has##C##List() const { return member.has; }                                     \
  short unset##C##List() { return unsetList(member); }
