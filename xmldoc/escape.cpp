// Escaping, unescaping and attribute-value repair, done on the UTF-16 form of the text so that the
// delimiters are found in any code page; a text with nothing to change is returned as it is.
#include "xmldoc/escape.h"

#include <string>

#include <unicode/ucnv.h>

namespace {

const char16_t* const kEntities[] = {u"&amp;", u"&lt;", u"&gt;", u"&apos;", u"&quot;"};
const char16_t kEntityChars[] = {u'&', u'<', u'>', u'\'', u'"'};

// The UTF-16 form of s, converted here rather than through the string's cache: a cache would stay
// with the text (a whole document, or a value an element keeps) and more than double its size.
std::u16string units(const VEKString& s) {
  if (s.empty())
    return std::u16string();
  UConverter* converter = &VEKString::getDefaultConverter();
  const int32_t n = static_cast<int32_t>(s.length());
  // One unit per byte is enough in the usual code pages; a text that needs more is measured first.
  std::u16string out(static_cast<size_t>(n), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(&out[0]), n, s.c_str(), n, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(&out[0]), length, s.c_str(), n, &status);
  }
  out.resize(U_FAILURE(status) ? 0 : static_cast<size_t>(length));
  return out;
}

// A string of the units' text holding its bytes alone (see units).
VEKString fromUnits(const std::u16string& u) {
  if (u.empty())
    return VEKString();
  VEKString converted(VEKUTF16ptr(reinterpret_cast<const UChar*>(u.data())), u.size(),
                      VEKString::getDefaultConverter());
  return VEKString(converted.c_str(), converted.length());
}

// The index of the entity (of the first `count` in kEntities) that begins at i, or -1.
int entityAt(const std::u16string& t, size_t i, int count) {
  for (int e = 0; e < count; ++e) {
    std::u16string_view ent(kEntities[e]);
    if (t.compare(i, ent.size(), ent) == 0)
      return e;
  }
  return -1;
}

const char16_t* entityOf(char16_t c) {
  for (int e = 0; e < 5; ++e)
    if (kEntityChars[e] == c)
      return kEntities[e];
  return nullptr;
}

bool hasAny(const std::u16string& t, const char16_t* chars) {
  return t.find_first_of(chars) != std::u16string::npos;
}

// Replaces every occurrence of `from` by `to` in one left-to-right pass.
void replaceAll(std::u16string& t, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  size_t pos = 0;
  for (size_t hit; (hit = t.find(from, pos)) != std::u16string::npos; pos = hit + from.size())
    out.append(t, pos, hit - pos).append(to);
  if (pos == 0)
    return;
  out.append(t, pos, std::u16string::npos);
  t.swap(out);
}

// True when a character reference ("&#233;", "&#xE9;") begins at i. Tools that write documents in
// ASCII write every other character that way; a repaired reference would reach the value as its
// literal text instead of the character.
bool characterReferenceAt(const std::u16string& t, size_t i) {
  size_t p = i + 1;
  if (p >= t.size() || t[p] != u'#')
    return false;
  const bool hex = ++p < t.size() && (t[p] == u'x');
  if (hex)
    ++p;
  const size_t digits = p;
  while (p < t.size() && ((t[p] >= u'0' && t[p] <= u'9') ||
                          (hex && ((t[p] >= u'a' && t[p] <= u'f') || (t[p] >= u'A' && t[p] <= u'F')))))
    ++p;
  return p > digits && p < t.size() && t[p] == u';';
}

// Repairs one double-quoted value: ampersands beginning neither one of the first `keep` entities nor
// a character reference, and every < and >. Returns true when something changed.
bool repairValue(std::u16string& value, int keep) {
  std::u16string out;
  bool changed = false;
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    if (c == u'&' && entityAt(value, i, keep) < 0 && !characterReferenceAt(value, i)) {
      out += u"&amp;";
      changed = true;
    } else if (c == u'<' || c == u'>') {
      out += c == u'<' ? u"&lt;" : u"&gt;";
      changed = true;
    } else {
      out += c;
    }
  }
  if (changed)
    value.swap(out);
  return changed;
}

// The position behind the end of the markup that begins with "<" at i and is no start tag
// (comment, CDATA section, processing instruction, declaration, end tag).
size_t skipOtherMarkup(const std::u16string& t, size_t i) {
  const char16_t* end = u">";
  if (t.compare(i, 4, u"<!--") == 0)
    end = u"-->";
  else if (t.compare(i, 9, u"<![CDATA[") == 0)
    end = u"]]>";
  else if (t.compare(i, 2, u"<?") == 0)
    end = u"?>";
  size_t hit = t.find(end, i + 1);
  return hit == std::u16string::npos ? t.size() : hit + std::u16string_view(end).size();
}

bool isStartTag(const std::u16string& t, size_t i) {
  if (i + 1 >= t.size())
    return false;
  char16_t c = t[i + 1];
  return c != u'/' && c != u'!' && c != u'?';
}

// Walks one start tag from i ("<"), repairing its double-quoted values into out. Returns the
// position behind the tag, or npos when a value's closing quote is missing.
template <class Out>
size_t repairStartTag(const std::u16string& t, size_t i, Out& out, bool& changed) {
  for (; i < t.size(); ++i) {
    char16_t c = t[i];
    if (c == u'>') {
      out += c;
      return i + 1;
    }
    if (c != u'"' && c != u'\'') {
      out += c;
      continue;
    }
    size_t close = t.find(c, i + 1);
    if (close == std::u16string::npos) {
      out.append(t, i, std::u16string::npos);
      return std::u16string::npos;
    }
    std::u16string value = t.substr(i + 1, close - i - 1);
    if (c == u'"' && repairValue(value, 5))
      changed = true;
    out.append(1, c).append(value).append(1, c);
    i = close;
  }
  return i;
}

// Stands in for the repaired text when a pass only finds out whether anything changes.
struct NoOutput {
  NoOutput& append(const std::u16string&, size_t, size_t) { return *this; }
  NoOutput& append(size_t, char16_t) { return *this; }
  NoOutput& append(const std::u16string&) { return *this; }
  NoOutput& operator+=(char16_t) { return *this; }
};

// Repairs every start tag of t into out: 0, or -2 at a value whose closing quote is missing.
template <class Out>
short repairAttributeValues(const std::u16string& t, Out& out, bool& changed) {
  size_t i = 0;
  while (i < t.size()) {
    size_t lt = t.find(u'<', i);
    out.append(t, i, lt == std::u16string::npos ? std::u16string::npos : lt - i);
    if (lt == std::u16string::npos)
      break;
    if (isStartTag(t, lt)) {
      i = repairStartTag(t, lt, out, changed);
      if (i == std::u16string::npos)
        return -2;
    } else {
      i = skipOtherMarkup(t, lt);
      out.append(t, lt, i - lt);
    }
  }
  return 0;
}

// Writes each markup character of text as its entity. With keepEntities an "&" that already starts
// one of the five entities stays as it is, so text escaped before is not escaped twice.
VEKString escapeMarkup(const VEKString& text, bool keepEntities) {
  std::u16string t = units(text);
  if (!hasAny(t, u"&<>'\""))
    return text;
  std::u16string out;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    if (keepEntities && c == u'&' && entityAt(t, i, 5) >= 0)
      out += c;
    else if (const char16_t* e = entityOf(c))
      out += e;
    else
      out += c;
  }
  return fromUnits(out);
}

}  // namespace

VEKString vekXMLEscape(const VEKString& text) { return escapeMarkup(text, true); }

VEKString vekXMLUnescape(const VEKString& text) {
  std::u16string t = units(text);
  if (!hasAny(t, u"&"))
    return text;
  replaceAll(t, u"&amp;", u"&");
  replaceAll(t, u"&quot;", u"\"");
  replaceAll(t, u"&apos;", u"'");
  replaceAll(t, u"&lt;", u"<");
  replaceAll(t, u"&gt;", u">");
  return fromUnits(t);
}

short vekXMLCheckAttributeValues(VEKString& text) {
  std::u16string t = units(text);
  if (!hasAny(t, u"\""))
    return 0;
  // Most documents need no repair: a first pass only looks, and the repaired copy is made only when
  // something changes, so a large document is not held twice more while it is read.
  NoOutput look;
  bool changed = false;
  short rc = repairAttributeValues(t, look, changed);
  if (changed) {
    std::u16string out;
    out.reserve(t.size() + t.size() / 8);
    repairAttributeValues(t, out, changed);
    t.clear();
    t.shrink_to_fit();
    text = fromUnits(out);
  }
  return rc;
}

VEKString vekXMLStoreText(const VEKString& text) { return escapeMarkup(text, false); }

VEKString vekXMLLoadText(const VEKString& stored) {
  std::u16string t = units(stored);
  if (!hasAny(t, u"&"))
    return stored;
  std::u16string out;
  for (size_t i = 0; i < t.size(); ++i) {
    int e = t[i] == u'&' ? entityAt(t, i, 5) : -1;
    if (e < 0) {
      out += t[i];
      continue;
    }
    out += kEntityChars[e];
    i += std::u16string_view(kEntities[e]).size() - 1;
  }
  return fromUnits(out);
}
