// The Array readers of the document layer. An Array's entries are the white-space separated words of
// its text content; "n", when given, must match their number. Numbers are read in the C form
// straight from the parser's UTF-16 text (no intermediate strings: models carry long Arrays). In
// string Arrays an entry may be enclosed in double quotes, and a backslash before a double quote
// stands for the quote, inside and outside quotes.
#include "results/model/dom_document.h"

#include <unicode/uchar.h>

#include "common/message.h"
#include "common/number_text.h"
#include "results/model/dom_number_text.h"

using namespace xercesc;

namespace {

bool isBlank(XMLCh c) {
  return c < 0x80 ? (c == 0x20 || (c >= 0x09 && c <= 0x0d)) : u_isWhitespace(c) != 0;
}

const XMLCh* skipBlanks(const XMLCh* p, const XMLCh* end) {
  while (p < end && isBlank(*p))
    ++p;
  return p;
}

const XMLCh* trimEnd(const XMLCh* begin, const XMLCh* end) {
  while (end > begin && isBlank(end[-1]))
    --end;
  return end;
}

// Calls take(wordBegin, wordEnd) for every word of [p, end); stops with false when take does.
template <class Take>
bool forEachWord(const XMLCh* p, const XMLCh* end, Take take) {
  for (p = skipBlanks(p, end); p < end; p = skipBlanks(p, end)) {
    const XMLCh* word = p;
    while (p < end && !isBlank(*p))
      ++p;
    if (!take(word, p))
      return false;
  }
  return true;
}

void releaseEntries(VEKArray<char*>* array) {
  for (int32_t i = 0; i < array->count; ++i)
    delete[] array->items[i];
}
void releaseEntries(void*) {}

template <class T>
short dropArray(VEKArray<T>*& out) {
  releaseEntries(out);
  delete out;
  out = nullptr;
  return -2;
}

// Capacity of a new Array: n when known, but never more slots than the text can hold entries
// (a document cannot make the reader allocate what its content does not fill).
long arrayCapacity(long n, const XMLCh* begin, const XMLCh* end) {
  long most = static_cast<long>((end - begin) / 2 + 1);
  return n > most ? most : n;
}

// Position of the first double quote at or after from that does not follow a backslash.
size_t unescapedQuote(const std::u16string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == u'"' && (i == 0 || s[i - 1] != u'\\'))
      return i;
  }
  return std::u16string::npos;
}

// Every backslash-quote pair becomes one double quote, in one pass from the left.
std::u16string unescaped(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\\' && i + 1 < s.size() && s[i + 1] == u'"')
      ++i;
    out += s[i];
  }
  return out;
}

std::u16string trimmed(const std::u16string& s) {
  const XMLCh* begin = skipBlanks(s.data(), s.data() + s.size());
  return std::u16string(begin, trimEnd(begin, s.data() + s.size()));
}

bool isText(const DOMNode* node) {
  return node->getNodeType() == DOMNode::TEXT_NODE || node->getNodeType() == DOMNode::CDATA_SECTION_NODE;
}

// The text of every text and CDATA child of node, in document order, appended to out; false for an
// element child, which has no place in an Array.
bool appendTextContent(const DOMNode* node, std::u16string& out) {
  for (const DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
    if (child->getNodeType() == DOMNode::ELEMENT_NODE)
      return false;
    if (!isText(child))
      continue;
    if (const XMLCh* value = child->getNodeValue())
      out.append(value, XMLString::stringLen(value));
  }
  return true;
}

} // namespace

short VEKDOMDocument::arrayContent(DOM_Node const& node, long& n, const XMLCh*& begin, const XMLCh*& end,
                                   std::u16string& joined) const {
  if (!node || node->getNodeType() != DOMNode::ELEMENT_NODE)
    return -2;
  // "n" as getAttributeValue reads a whole number (the name needs no conversion here).
  const XMLCh* count = toElement(node)->getAttribute(u"n");
  n = -1;
  if (count && *count && vekDOMTextToNumber(count, count + XMLString::stringLen(count), n) != 1)
    n = -1; // a count beyond ASCII is no number either
  if (n == 0)
    return 1;
  const DOMNode* first = node->getFirstChild();
  if (!first)
    return -2;
  const XMLCh* text = nullptr;
  const XMLCh* textEnd = nullptr;
  if (!first->getNextSibling() && isText(first)) {
    // The common case: the content is one text node, read where it lies.
    text = first->getNodeValue();
    textEnd = text + XMLString::stringLen(text);
  } else {
    // Comments, processing instructions and CDATA sections split the text: the entries are those of
    // the element's text content, its text and CDATA sections joined in document order.
    joined.clear();
    if (!appendTextContent(node, joined))
      return -2;
    text = joined.data();
    textEnd = text + joined.size();
  }
  begin = skipBlanks(text, textEnd);
  end = trimEnd(begin, textEnd);
  return begin == end ? -2 : 0;
}

namespace {

// How filling an array from an Array's text ended.
enum class Filled {
  Read,     // every entry read
  Malformed, // a word that is no entry of the type: no array is left
  Unclosed, // an opening quote without its closing one: the entries read so far stay
};

template <class T>
Filled fillNumbers(const XMLCh* begin, const XMLCh* end, VEKArray<T>& out) {
  bool read = forEachWord(begin, end, [&](const XMLCh* b, const XMLCh* e) {
    T value;
    if (vekDOMTextToNumber(b, e, value) != 1) // a word beyond ASCII is no number either
      return false;
    out.add(value);
    return true;
  });
  return read ? Filled::Read : Filled::Malformed;
}

// Words and quoted entries; make turns units into an entry.
template <class T, class Make>
Filled fillStrings(const VEKDOMDocument& doc, const XMLCh* begin, const XMLCh* end, VEKArray<T>& out, Make make) {
  auto addWords = [&](const std::u16string& text) {
    forEachWord(text.data(), text.data() + text.size(), [&](const XMLCh* b, const XMLCh* e) {
      out.add(make(b, static_cast<size_t>(e - b)));
      return true;
    });
  };
  std::u16string rest(begin, end);
  for (size_t open = unescapedQuote(rest, 0); open != std::u16string::npos; open = unescapedQuote(rest, 0)) {
    size_t close = unescapedQuote(rest, open + 1);
    if (close == std::u16string::npos) {
      VEKString remaining = doc.DOMStringToVEKString(rest.data(), rest.size());
      VEKMsg::exception(-2, VEK_COMP_DACC, 2497, remaining.c_str());
      return Filled::Unclosed;
    }
    // Words before the quote; one written right against the quote keeps all its characters.
    addWords(unescaped(trimmed(rest.substr(0, open))));
    std::u16string entry = unescaped(rest.substr(open + 1, close - open - 1));
    out.add(make(entry.data(), entry.size()));
    rest = trimmed(rest.substr(close + 1));
  }
  addWords(unescaped(rest));
  return Filled::Read;
}

} // namespace

// The steps every Array reader shares: "n" 0 gives an empty array whatever the content, a missing
// or blank content gives -2 with out untouched, then fill reads the entries and the count is checked.
template <class T, class Fill>
short VEKDOMDocument::readArray(DOM_Node const& node, VEKArray<T>*& out, T defaultValue, Fill fill) const {
  long n = -1;
  const XMLCh *begin = nullptr, *end = nullptr;
  std::u16string joined;  // the content when it is split into several nodes
  short rc = arrayContent(node, n, begin, end, joined);
  if (rc != 0) {
    if (rc > 0)
      out = new VEKArray<T>(defaultValue, 2);
    return rc > 0 ? 0 : rc;
  }
  out = new VEKArray<T>(defaultValue, arrayCapacity(n, begin, end));
  Filled filled = fill(begin, end, *out);
  if (filled == Filled::Unclosed)
    return -2;
  if (filled == Filled::Malformed || (n >= 0 && out->count != n))
    return dropArray(out);
  return 0;
}

short VEKDOMDocument::getContentArray(DOM_Node const& node, VEKArray<long>*& out, long defaultValue) const {
  return readArray(node, out, defaultValue, fillNumbers<long>);
}

short VEKDOMDocument::getContentArray(DOM_Node const& node, VEKArray<double>*& out,
                                      double defaultValue) const {
  return readArray(node, out, defaultValue, fillNumbers<double>);
}

short VEKDOMDocument::getContentArray(DOM_Node const& node, VEKArray<VEKString>*& out,
                                      VEKString defaultValue) const {
  auto make = [this](const XMLCh* p, size_t n) { return DOMStringToVEKString(p, n); };
  return readArray(node, out, defaultValue, [&](const XMLCh* b, const XMLCh* e, VEKArray<VEKString>& a) {
    return fillStrings(*this, b, e, a, make);
  });
}

short VEKDOMDocument::getContentArray(DOM_Node const& node, VEKArray<char*>*& out, char* defaultValue) const {
  auto make = [this](const XMLCh* p, size_t n) { return vekNewStr(DOMStringToVEKString(p, n).c_str()); };
  return readArray(node, out, defaultValue, [&](const XMLCh* b, const XMLCh* e, VEKArray<char*>& a) {
    return fillStrings(*this, b, e, a, make);
  });
}
