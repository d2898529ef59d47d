// VEKString and VEKStringRep: sharing, copy on write, growth, byte comparison, and the character
// operations that edit the cached UTF-16 form and regenerate the bytes with the thread's default
// converter. Converters, per-thread defaults and the conversion steps live in code_page.cpp.
// A string over a linked (caller's) buffer is copied into an owned buffer before any change, so the
// caller's bytes are never written.
#include "common/string.h"

#include <cstring>
#include <istream>
#include <new>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

int VEKString::cvValid = 1;
VEKStringRep* VEKStringRep::cvEmpty = nullptr;

// ---------------------------------------------------------------------------------------------------
// VEKStringRep

// Length 0; the other fields get harmless values so that destroying such an object frees nothing.
VEKStringRep::VEKStringRep()
    : refCount(1), ownsBuffer(0), length(0), buffer(nullptr), cacheLength(0), cache(nullptr),
      cacheKind(VEK_CACHED_NONE), cacheCapacity(0) {}

VEKStringRep::VEKStringRep(unsigned n)
    : refCount(1), ownsBuffer(1), length(n), buffer(new char[capacity(n)]), cacheLength(0),
      cache(nullptr), cacheKind(VEK_CACHED_NONE), cacheCapacity(0) {
  buffer[n] = '\0';
}

VEKStringRep::VEKStringRep(unsigned n, char* data, unsigned cacheLength, char* cache,
                           VEKCachedStringRep kind, int owns)
    : refCount(1), ownsBuffer(owns), length(n), buffer(data), cacheLength(cacheLength), cache(cache),
      cacheKind(kind), cacheCapacity(cache ? capacity(cacheLength) : 0) {}

VEKStringRep::VEKStringRep(const VEKStringRep& r, int keepCache)
    : refCount(1), ownsBuffer(1), length(r.length), buffer(new char[capacity(r.length)]), cacheLength(0),
      cache(nullptr), cacheKind(VEK_CACHED_NONE), cacheCapacity(0) {
  std::memcpy(buffer, r.buffer, length);
  buffer[length] = '\0';
  if (!keepCache || r.cacheKind == VEK_CACHED_NONE || r.cache == nullptr)
    return;
  cacheLength = r.cacheLength;
  cacheKind = r.cacheKind;
  cacheCapacity = capacity(cacheLength);
  cache = new char[cacheCapacity];
  unsigned terminator = cacheKind == VEK_CACHED_UTF8 ? 1 : 2;
  std::memcpy(cache, r.cache, cacheLength + terminator);
}

VEKStringRep::~VEKStringRep() {
  if (ownsBuffer)
    delete[] buffer;
  delete[] cache;
}

// The shared empty representation is used by every thread at once: its count is never touched, and
// it stays above 1 so that every change of a string holding it goes to a private copy first.
void VEKStringRep::addRef() {
  if (this != cvEmpty)
    ++refCount;
}

void VEKStringRep::removeRef() {
  if (this != cvEmpty && --refCount <= 0)
    delete this;
}

unsigned VEKStringRep::capacity(unsigned n) { return capacity64(n); }

unsigned VEKStringRep::capacity64(uint64_t n) {
  if (n >= 0x80000000u) // the buffer size would not fit the 32-bit length
    throw std::bad_alloc();
  unsigned c = 16;
  while (c <= n)
    c <<= 1;
  return c;
}

VEKStringRep* VEKStringRep::emptyStringRep() {
  // A function-local static is created once even when two threads ask for it first at the same time.
  static VEKStringRep* empty = [] {
    VEKStringRep* r = new VEKStringRep(0u);
    r->refCount = 2;
    cvEmpty = r;
    return r;
  }();
  return empty;
}

void VEKStringRep::replace(unsigned pos, unsigned n, const char* src, unsigned srcOffset) {
  std::memmove(buffer + pos, src + srcOffset, n);
  cacheKind = VEK_CACHED_NONE;
}

void VEKStringRep::replace(unsigned pos, unsigned n, char c) {
  std::memset(buffer + pos, c, n);
  cacheKind = VEK_CACHED_NONE;
}

void VEKStringRep::moveBack(unsigned from, unsigned n, unsigned to) {
  for (unsigned i = n; i > 0; --i)
    buffer[to + i - 1] = buffer[from + i - 1];
  length += to - from;
  cacheKind = VEK_CACHED_NONE;
}

void VEKStringRep::moveFront(unsigned from, unsigned n, unsigned to) {
  for (unsigned i = 0; i < n; ++i)
    buffer[to + i] = buffer[from + i];
  length -= from - to;
  cacheKind = VEK_CACHED_NONE;
}

void VEKStringRep::moveFrontU(unsigned from, unsigned n, unsigned to) {
  UChar* units = reinterpret_cast<UChar*>(cache);
  for (unsigned i = 0; i < n; ++i)
    units[to + i] = units[from + i];
  cacheLength -= 2 * (from - to);
}

void VEKStringRep::resizeCache(unsigned n) {
  unsigned needed = capacity(n);
  if (cache != nullptr && cacheCapacity >= needed)
    return;
  delete[] cache;
  cache = new char[needed];
  cacheCapacity = needed;
}

int VEKStringRep::compare(const VEKStringRep& r) const {
  unsigned n = length < r.length ? length : r.length;
  for (unsigned i = 0; i < n; ++i) {
    signed char a = static_cast<signed char>(buffer[i]);
    signed char b = static_cast<signed char>(r.buffer[i]);
    if (a != b)
      return a < b ? -1 : 1;
  }
  if (length == r.length)
    return 0;
  return length < r.length ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------------
// Construction, assignment, appending

VEKString::VEKString() : rep(VEKStringRep::emptyStringRep()) {}

VEKString::VEKString(const char* s) : VEKString(s, s ? static_cast<unsigned>(std::strlen(s)) : 0u) {}

VEKString::VEKString(const char* s, unsigned n) {
  if (s == nullptr || n == 0) {
    rep = VEKStringRep::emptyStringRep();
    return;
  }
  rep = new VEKStringRep(n);
  std::memcpy(rep->buffer, s, n);
}

VEKString::VEKString(unsigned n, char c) {
  if (n == 0) {
    rep = VEKStringRep::emptyStringRep();
    return;
  }
  rep = new VEKStringRep(n);
  std::memset(rep->buffer, c, n);
}

VEKString::VEKString(const VEKString& s) : rep(s.rep) { rep->addRef(); }

VEKString::VEKString(const VEKString& s, unsigned pos, unsigned n) : rep(nullptr) {
  if (n == 0) {
    rep = VEKStringRep::emptyStringRep();
  } else if (pos == 0 && n == npos) {
    rep = s.rep;
    rep->addRef();
  } else {
    VEKString part = s.substr(pos, n);
    rep = part.rep;
    rep->addRef();
  }
}

VEKString::~VEKString() { rep->removeRef(); }

VEKString VEKString::linkBuffer(const char* p, unsigned n) {
  if (p == nullptr || n == 0)
    return VEKString();
  return VEKString(
      new VEKStringRep(n, const_cast<char*>(p), 0, nullptr, VEK_CACHED_NONE, 0));
}

VEKString VEKString::linkBuffer(const char* p) {
  return linkBuffer(p, p ? static_cast<unsigned>(std::strlen(p)) : 0u);
}

VEKString& VEKString::operator=(const VEKString& s) {
  if (s.rep == rep)
    return *this;
  s.rep->addRef();
  rep->removeRef();
  rep = s.rep;
  return *this;
}

VEKString& VEKString::operator=(char c) {
  VEKStringRep* r = new VEKStringRep(1u);
  r->buffer[0] = c;
  rep->removeRef();
  rep = r;
  return *this;
}

// The growth rule: an unshared owned buffer with room keeps the text in place, otherwise a new one of
// capacity(total) receives it. Returns where the n new bytes go; old receives a representation to
// release after they are written (null when none), so a source inside it stays readable meanwhile.
char* VEKString::growBy(unsigned n, VEKStringRep*& old) {
  unsigned oldLength = rep->length;
  uint64_t total = uint64_t(oldLength) + n;
  unsigned newCapacity = VEKStringRep::capacity64(total);
  old = nullptr;
  if (rep->refCount > 1 || capacity() < newCapacity) {
    VEKStringRep* r = new VEKStringRep(static_cast<unsigned>(total));
    std::memcpy(r->buffer, rep->buffer, oldLength);
    old = rep;
    rep = r;
  }
  rep->length = static_cast<unsigned>(total);
  rep->buffer[rep->length] = '\0';
  rep->cacheKind = VEK_CACHED_NONE;
  return rep->buffer + oldLength;
}

VEKString& VEKString::append(const VEKString& s) {
  unsigned n = s.rep->length;
  if (n == 0)
    return *this;
  const char* source = s.rep->buffer; // s may be this string
  VEKStringRep* old;
  std::memmove(growBy(n, old), source, n);
  if (old)
    old->removeRef();
  return *this;
}

VEKString& VEKString::operator+=(const VEKString& s) { return append(s); }

VEKString& VEKString::append(unsigned n, char c) {
  if (n == 0)
    return *this;
  VEKStringRep* old;
  std::memset(growBy(n, old), c, n);
  if (old)
    old->removeRef();
  return *this;
}

VEKString& VEKString::operator+=(char c) { return append(1, c); }

// ---------------------------------------------------------------------------------------------------
// Access and comparison

unsigned VEKString::length() const { return rep->length; }

const char* VEKString::c_str() const { return rep->buffer; }

const unsigned char* VEKString::asSQLCHAR() const {
  return reinterpret_cast<const unsigned char*>(rep->buffer);
}

char& VEKString::operator[](unsigned i) {
  makeRepWritable(1);
  rep->cacheKind = VEK_CACHED_NONE;
  return rep->buffer[i];
}

// A linked buffer offers exactly its length, so appending always moves the text into an owned one.
unsigned VEKString::capacity() const {
  return rep->ownsBuffer ? VEKStringRep::capacity(rep->length) : rep->length;
}

void VEKString::makeRepUnshared(int keepCache) {
  if (rep->refCount <= 1)
    return;
  VEKStringRep* r = new VEKStringRep(*rep, keepCache);
  rep->removeRef();
  rep = r;
}

// Before any change in place: a shared text or a caller's linked buffer becomes a private owned copy.
void VEKString::makeRepWritable(int keepCache) {
  if (rep->refCount <= 1 && rep->ownsBuffer)
    return;
  VEKStringRep* r = new VEKStringRep(*rep, keepCache);
  rep->removeRef();
  rep = r;
}

void VEKString::takeEmptyRep() {
  rep->removeRef();
  rep = VEKStringRep::emptyStringRep();
}

int VEKString::compare(const VEKString& s) const {
  if (s.rep == rep)
    return 0;
  return rep->compare(*s.rep);
}

int VEKString::icompare(const VEKString& s, VEKLocale& l) const {
  VEKString a(*this), b(s);
  a.toUpper(l);
  b.toUpper(l);
  return a.compare(b);
}

int VEKString::startsWith(const VEKString& p) const {
  if (length() < p.length())
    return 0;
  return std::strncmp(c_str(), p.c_str(), p.length()) == 0 ? 1 : 0;
}

bool operator==(const VEKString& s, const char* t) {
  size_t n = t ? std::strlen(t) : 0;
  return s.length() == n && std::memcmp(s.c_str(), t ? t : "", n) == 0;
}

bool operator!=(const VEKString& s, const char* t) { return !(s == t); }

VEKString operator+(const VEKString& a, const VEKString& b) {
  VEKString r(a);
  r.append(b);
  return r;
}

VEKString operator+(const VEKString& a, const char* b) { return a + VEKString(b); }

VEKString operator+(const char* a, const VEKString& b) { return VEKString(a) + b; }

// ---------------------------------------------------------------------------------------------------
// Search and change on UTF-16 units

unsigned VEKString::find(const VEKString& s, unsigned start) const {
  UConverter& c = getDefaultConverter();
  const UChar* needle = s.asUTF16(c);
  unsigned m = s.ulength();
  const UChar* text = asUTF16(c);
  unsigned n = ulength();
  if (m == 0 || start > n || m > n - start)
    return npos;
  for (unsigned i = start; i + m <= n; ++i) {
    if (std::memcmp(text + i, needle, m * sizeof(UChar)) == 0)
      return i;
  }
  return npos;
}

unsigned VEKString::find(char c, unsigned start) const { return find(VEKString(1, c), start); }

unsigned VEKString::occurrencesOf(const VEKString& s) const {
  unsigned count = 0;
  unsigned m = s.ulength();
  if (m == 0)
    return 0;
  for (unsigned p = find(s, 0); p != npos; p = find(s, p + m))
    ++count;
  return count;
}

VEKString VEKString::substr(unsigned pos, unsigned n) const {
  UConverter& c = getDefaultConverter();
  const UChar* units = asUTF16(c);
  unsigned total = ulength();
  if (pos >= total || n == 0)
    return VEKString();
  if (n > total - pos)
    n = total - pos;
  return VEKString(repFromUCS(units + pos, n, 0, &c, 0));
}

// Stores units as the UTF-16 cache of a private representation and regenerates the bytes from it.
// units must not point into this string's cache.
void VEKString::setUnits(const UChar* units, unsigned n) {
  uint64_t bytes = uint64_t(2) * n;
  VEKStringRep::capacity64(bytes); // refuses sizes beyond the 32-bit lengths before anything changes
  makeRepWritable(0);              // the old cached form is replaced anyway
  rep->resizeCache(static_cast<unsigned>(bytes));
  std::memcpy(rep->cache, units, n * sizeof(UChar));
  reinterpret_cast<UChar*>(rep->cache)[n] = 0;
  rep->cacheLength = 2 * n;
  rep->cacheKind = VEK_CACHED_UTF16LE;
  repFromCache(getDefaultConverter());
}

VEKString& VEKString::insert(unsigned pos, const VEKString& s) {
  return replace(pos, 0, s);
}

VEKString& VEKString::insert(unsigned pos, unsigned n, char c) {
  return replace(pos, 0, VEKString(n, c));
}

VEKString& VEKString::replace(unsigned pos, unsigned n, const VEKString& s) {
  if (s.empty() && n == 0)
    return *this;
  UConverter& c = getDefaultConverter();
  std::u16string arg(s.asUTF16(c), s.ulength()); // s may be this string itself
  std::u16string text(asUTF16(c), ulength());
  unsigned total = static_cast<unsigned>(text.size());
  if (pos > total)
    pos = total;
  if (n > total - pos)
    n = total - pos;
  text.replace(pos, n, arg);
  setUnits(text.data(), static_cast<unsigned>(text.size()));
  return *this;
}

VEKString& VEKString::change(const VEKString& from, const VEKString& to) {
  // Own handles: from or to may be this string, whose text changes below.
  VEKString f(from), t(to);
  unsigned fromUnits = f.ulength(), toUnits = t.ulength();
  for (unsigned p = find(f, 0); p != npos; p = find(f, p + toUnits))
    replace(p, fromUnits, t);
  return *this;
}

// ---------------------------------------------------------------------------------------------------
// Words, blanks, case and width

namespace {

bool isBlank(UChar32 c) { return c == 0x20 || u_isWhitespace(c); }

// The code point that starts at units[i]; len receives its number of units (1 or 2).
UChar32 codePointAt(const UChar* units, unsigned n, unsigned i, unsigned& len) {
  UChar u = units[i];
  if (U16_IS_LEAD(u) && i + 1 < n && U16_IS_TRAIL(units[i + 1])) {
    len = 2;
    return U16_GET_SUPPLEMENTARY(u, units[i + 1]);
  }
  len = 1;
  return u;
}

// The code point that ends at units[i - 1].
UChar32 codePointBefore(const UChar* units, unsigned i, unsigned& len) {
  UChar u = units[i - 1];
  if (U16_IS_TRAIL(u) && i >= 2 && U16_IS_LEAD(units[i - 2])) {
    len = 2;
    return U16_GET_SUPPLEMENTARY(units[i - 2], u);
  }
  len = 1;
  return u;
}

} // namespace

unsigned VEKString::blankUnitsAtStart(const UChar* units, unsigned n) const {
  unsigned i = 0, len = 1;
  while (i < n && isBlank(codePointAt(units, n, i, len)))
    i += len;
  return i;
}

unsigned VEKString::blankUnitsAtEnd(const UChar* units, unsigned n) const {
  unsigned i = n, len = 1;
  while (i > 0 && isBlank(codePointBefore(units, i, len)))
    i -= len;
  return n - i;
}

unsigned VEKString::numWords() const {
  const UChar* units = asUTF16(getDefaultConverter());
  unsigned n = ulength(), words = 0, len = 1;
  bool inWord = false;
  for (unsigned i = 0; i < n; i += len) {
    bool blank = isBlank(codePointAt(units, n, i, len));
    if (!blank && !inWord)
      ++words;
    inWord = !blank;
  }
  return words;
}

VEKString VEKString::word(unsigned wanted) const {
  if (wanted == 0)
    return VEKString();
  UConverter& c = getDefaultConverter();
  const UChar* units = asUTF16(c);
  unsigned n = ulength(), words = 0, len = 1;
  bool inWord = false;
  for (unsigned i = 0; i < n; i += len) {
    bool blank = isBlank(codePointAt(units, n, i, len));
    if (!blank && !inWord && ++words == wanted) {
      unsigned end = i;
      while (end < n && !isBlank(codePointAt(units, n, end, len)))
        end += len;
      return VEKString(repFromUCS(units + i, end - i, 0, &c, 0));
    }
    inWord = !blank;
  }
  return VEKString();
}

VEKString& VEKString::stripLeadingBlanks() { return stripBlankUnits(true); }

VEKString& VEKString::stripTrailingBlanks() { return stripBlankUnits(false); }

// Works on the UTF-16 cache and rebuilds the bytes from it; an all-blank text becomes the shared
// empty text.
VEKString& VEKString::stripBlankUnits(bool atStart) {
  if (length() == 0)
    return *this;
  UConverter& c = getDefaultConverter();
  const UChar* units = asUTF16(c);
  unsigned n = ulength();
  unsigned blanks = atStart ? blankUnitsAtStart(units, n) : blankUnitsAtEnd(units, n);
  if (blanks == 0)
    return *this;
  if (blanks == n) {
    takeEmptyRep();
    return *this;
  }
  makeRepWritable(1);
  unsigned kept = n - blanks;
  if (atStart) {
    rep->moveFrontU(blanks, kept + 1, 0); // the zero unit moves too
  } else {
    reinterpret_cast<UChar*>(rep->cache)[kept] = 0;
    rep->cacheLength = 2 * kept;
  }
  repFromCache(c);
  return *this;
}

VEKString& VEKString::stripBlanks() {
  stripLeadingBlanks();
  return stripTrailingBlanks();
}

VEKString& VEKString::toUpper(VEKLocale& l) {
  if (length() == 0)
    return *this;
  UConverter& c = getDefaultConverter();
  const UChar* units = asUTF16(c);
  unsigned n = ulength();
  // Full case mapping writes at most three units per unit (e.g. U+0390 gives three).
  std::vector<UChar> upper(uint64_t(3) * n + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), units,
                                 static_cast<int32_t>(n), l.getLocale().getName(), &status);
  if (U_FAILURE(status) || written < 0)
    return *this;
  setUnits(upper.data(), static_cast<unsigned>(written));
  return *this;
}

VEKString& VEKString::leftJustify(unsigned width, char fill) {
  if (length() > width) {
    makeRepWritable(1);
    UConverter& c = getDefaultConverter();
    asUTF16(c);
    unsigned maxCharSize = ucnv_getMaxCharSize(&c);
    if (maxCharSize == 0)
      maxCharSize = 1;
    unsigned units = rep->cacheLength / 2;
    unsigned cut = width < units ? width : units;
    for (;;) {
      UChar* cached = reinterpret_cast<UChar*>(rep->cache);
      if (cut > 0 && cut < units && U16_IS_LEAD(cached[cut - 1]) && U16_IS_TRAIL(cached[cut]))
        --cut; // never split a surrogate pair
      cached[cut] = 0;
      rep->cacheLength = 2 * cut;
      units = cut;
      repFromCache(c);
      if (rep->length <= width || cut == 0)
        break;
      // Dropping k units drops at most k * maxCharSize bytes, so no longer fitting cut is skipped.
      unsigned step = (rep->length - width + maxCharSize - 1) / maxCharSize;
      cut = cut > step ? cut - step : 0;
    }
  }
  if (length() < width)
    append(width - length(), fill);
  return *this;
}

// ---------------------------------------------------------------------------------------------------
// Word iterator

VEKString::WordIterator::WordIterator(const VEKString& s)
    : units(nullptr), count(0), converter(&getDefaultConverter()) {
  units = s.asUTF16(*converter);
  count = s.ulength();
  skipBlanks();
}

// Single units are tested, without pairing surrogates.
void VEKString::WordIterator::skipBlanks() {
  while (position < count && isBlank(units[position]))
    ++position;
}

VEKString VEKString::WordIterator::next() {
  if (position >= count)
    return VEKString();
  unsigned start = position;
  while (position < count && !isBlank(units[position]))
    ++position;
  VEKString w(repFromUCS(units + start, position - start, 0, converter, 0));
  skipBlanks();
  return w;
}

char* VEKString::WordIterator::nextAsNewStr() {
  VEKString w = next();
  char* text = new char[w.length() + 1];
  std::memcpy(text, w.c_str(), w.length());
  text[w.length()] = '\0';
  return text;
}

unsigned VEKString::WordIterator::reset() {
  position = 0;
  skipBlanks();
  return position;
}

// ---------------------------------------------------------------------------------------------------
// Streams

std::istream& operator>>(std::istream& in, VEKString& s) {
  s = VEKString();
  std::streamsize width = in.width();
  in.width(0);
  std::istream::sentry ok(in); // skips leading white space as the stream is set up to
  if (!ok)
    return in;
  std::string text;
  while (width <= 0 || static_cast<std::streamsize>(text.size()) < width - 1) {
    std::istream::int_type c = in.peek();
    if (c == std::istream::traits_type::eof() || std::isspace(static_cast<unsigned char>(c)))
      break;
    text.push_back(static_cast<char>(in.get()));
  }
  s = VEKString(text.data(), static_cast<unsigned>(text.size()));
  return in;
}

std::istream& getline(std::istream& in, VEKString& s, char delim) {
  s = VEKString();
  std::string text;
  std::getline(in, text, delim);
  s = VEKString(text.data(), static_cast<unsigned>(text.size()));
  return in;
}

// ---------------------------------------------------------------------------------------------------
// IString

IString IString::subString(unsigned pos) const { return substr(pos - 1, npos); }

IString IString::subString(unsigned pos, unsigned n, char fill) const {
  IString part = substr(pos - 1, n);
  unsigned units = part.ulength();
  if (n != npos && units < n)
    part.append(n - units, fill);
  return part;
}

IString IString::word(unsigned n) const { return VEKString::word(n); }

IString operator+(const IString& a, const IString& b) {
  return static_cast<const VEKString&>(a) + static_cast<const VEKString&>(b);
}
