// The one string type of the system. A VEKString holds bytes in the code page of the calling thread's
// default converter and shares them between copies through a reference-counted VEKStringRep (copy on
// write). Character operations (find, substr, insert, replace, words, blanks, case, justification)
// work on a cached UTF-16 form and count UTF-16 code units; length() counts bytes.
// Buffers have power-of-two sizes from 16 bytes; the one shared empty representation is never freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>

#include <unicode/ucnv.h>

#include "common/locale.h"

//! What the cache of a representation holds now.
enum VEKCachedStringRep {
  VEK_CACHED_NONE = 0,    //!< nothing valid (the buffer may still be allocated and is reused)
  VEK_CACHED_UTF8 = 1,    //!< UTF-8, NUL-terminated
  VEK_CACHED_UTF16BE = 3, //!< UTF-16 big-endian, followed by a zero unit
  VEK_CACHED_UTF16LE = 4  //!< UTF-16 in the machine's (little-endian) order, followed by a zero unit
};

//! Caller's UTF-8 bytes; selects the UTF-8 constructors of VEKString.
struct VEKUTF8ptr {
  //! The UTF-8 bytes.
  const char* p;
  //! Wraps p.
  explicit VEKUTF8ptr(const char* bytes) : p(bytes) {}
};
//! Caller's UTF-16 units in the machine's order; selects the UTF-16 constructors.
struct VEKUTF16ptr {
  //! The units.
  const UChar* p;
  //! Wraps p.
  explicit VEKUTF16ptr(const UChar* units) : p(units) {}
};
//! Caller's UTF-16 little-endian units.
struct VEKUTF16LEptr {
  //! The units.
  const UChar* p;
  //! Wraps p.
  explicit VEKUTF16LEptr(const UChar* units) : p(units) {}
};
//! Caller's UTF-16 big-endian units.
struct VEKUTF16BEptr {
  //! The units (for adoption: a buffer from new char[] with 2 spare bytes after the units).
  const UChar* p;
  //! Wraps p.
  explicit VEKUTF16BEptr(const UChar* units) : p(units) {}
};

//! A byte text in which a backslash, the letter u and four hex digits stand for one UTF-16 unit.
class VEKUESCAPE {
public:
  //! Wraps text (not copied; must outlive the wrapper).
  explicit VEKUESCAPE(const char* text) : text(text) {}
  //! Frees the decoded units.
  ~VEKUESCAPE();
  VEKUESCAPE(const VEKUESCAPE&) = delete;
  VEKUESCAPE& operator=(const VEKUESCAPE&) = delete;
  //! The decoded units, zero-terminated, built on first use and kept in the wrapper.
  const UChar* getUTF16() const;

private:
  const char* text;
  mutable UChar* decoded = nullptr;
};

//! The shared, reference-counted text of VEKString with its cached second form.
class VEKStringRep {
public:
  //! Length 0, no buffer, no cache.
  VEKStringRep();
  //! Count 1, an owned buffer of capacity(n) bytes with a NUL at n, no cache.
  explicit VEKStringRep(unsigned n);
  //! Count 1, the fields as given; a cache buffer must have capacity(cacheLength) bytes.
  VEKStringRep(unsigned n, char* data, unsigned cacheLength, char* cache, VEKCachedStringRep kind, int owns);
  //! The private clone used by copy on write: an owned copy of the bytes, the cache only on request.
  VEKStringRep(const VEKStringRep& r, int keepCache);
  VEKStringRep(const VEKStringRep&) = delete;
  // A field-by-field copy would leave two owners of one buffer.
  VEKStringRep& operator=(const VEKStringRep&) = delete;
  //! Frees the owned buffer and the cache.
  ~VEKStringRep();

  //! One more holder.
  void addRef();
  //! One holder less; deletes this representation at 0.
  void removeRef();

  //! Smallest power of two that is at least 16 and greater than n (std::bad_alloc beyond 2^31 bytes).
  static unsigned capacity(unsigned n);
  //! capacity() for sizes computed in 64 bits.
  static unsigned capacity64(uint64_t n);
  //! The shared empty representation, created on first use and never freed.
  static VEKStringRep* emptyStringRep();

  //! Copies src[srcOffset .. srcOffset + n) to buffer[pos ..); length unchanged; cache invalid.
  void replace(unsigned pos, unsigned n, const char* src, unsigned srcOffset);
  //! Writes n copies of c at pos; cache invalid.
  void replace(unsigned pos, unsigned n, char c);
  //! Moves n bytes from `from` to `to` (to > from), last byte first; length += to - from.
  void moveBack(unsigned from, unsigned n, unsigned to);
  //! Moves n bytes from `from` to `to` (to < from), first byte first; length -= from - to.
  void moveFront(unsigned from, unsigned n, unsigned to);
  //! Moves n cached UTF-16 units from `from` to `to` (to < from); cache length shrinks accordingly.
  void moveFrontU(unsigned from, unsigned n, unsigned to);
  //! Makes the cache buffer hold at least capacity(n) bytes (content not kept when it is replaced).
  void resizeCache(unsigned n);
  //! Byte comparison with bytes read as signed 8-bit values: -1, 0 or 1.
  int compare(const VEKStringRep& r) const;

private:
  friend class VEKString;
  static VEKStringRep* cvEmpty;

  int refCount;
  int ownsBuffer;
  unsigned length;
  char* buffer;
  unsigned cacheLength;
  char* cache;
  VEKCachedStringRep cacheKind;
  // Bytes allocated for the cache: an adopted caller's buffer is smaller than capacity(cacheLength).
  unsigned cacheCapacity;
};

class VEKString {
public:
  //! Result of a search that finds nothing; as a count, "up to the end".
  static constexpr unsigned npos = 0xFFFFFFFFu;
  //! Validity out-argument for callers of the number formatting members that want no flag.
  static int cvValid;

  //! The empty string.
  VEKString();
  //! An owned copy of the C text; null or empty gives the empty string.
  VEKString(const char* s);
  //! The empty string (a literal null would otherwise be ambiguous).
  VEKString(std::nullptr_t) : VEKString() {}
  //! An owned copy of exactly n bytes (NUL bytes inside are kept).
  VEKString(const char* s, unsigned n);
  //! n copies of c.
  VEKString(unsigned n, char c);
  //! Shares s's text.
  VEKString(const VEKString& s);
  //! substr(pos, n) of s; shares s for pos 0 and n npos.
  VEKString(const VEKString& s, unsigned pos, unsigned n);
  //! The text of n UTF-8 bytes in c's code page (copied unchanged when c converts UTF-8).
  VEKString(const VEKUTF8ptr& u, unsigned n, UConverter& c);
  //! The text of the NUL-terminated UTF-8 bytes in c's code page.
  VEKString(const VEKUTF8ptr& u, UConverter& c);
  //! The text of n UTF-16 units in c's code page; the units become the UTF-16 cache.
  VEKString(const VEKUTF16ptr& u, unsigned n, UConverter& c);
  //! The text of the zero-terminated UTF-16 units in c's code page.
  VEKString(const VEKUTF16ptr& u, UConverter& c);
  //! The text of n UTF-16 little-endian units in c's code page.
  VEKString(const VEKUTF16LEptr& u, unsigned n, UConverter& c);
  //! The text of the zero-terminated UTF-16 little-endian units in c's code page.
  VEKString(const VEKUTF16LEptr& u, UConverter& c);
  //! The text of n UTF-16 big-endian units; adopt = 1 takes the caller's buffer (from new char[]).
  VEKString(const VEKUTF16BEptr& u, unsigned n, UConverter& c, int adopt);
  //! The text of the zero-terminated UTF-16 big-endian units in c's code page.
  VEKString(const VEKUTF16BEptr& u, UConverter& c);
  //! The decoded text of an escape text in c's code page.
  VEKString(const VEKUESCAPE& e, UConverter& c);
  //! Releases the text.
  ~VEKString();

  //! A string over the caller's n bytes without copying them (copied before any change).
  static VEKString linkBuffer(const char* p, unsigned n);
  //! linkBuffer(p, strlen(p)).
  static VEKString linkBuffer(const char* p);
  //! The one UTF-16 unit u as a string in c's code page.
  static VEKString fromUnicodeChar(unsigned short u, UConverter& c);

  //! Shares s's text.
  VEKString& operator=(const VEKString& s);
  //! The one byte c.
  VEKString& operator=(char c);
  //! Appends s's bytes.
  VEKString& append(const VEKString& s);
  //! Appends s's bytes.
  VEKString& operator+=(const VEKString& s);
  //! Appends n copies of c.
  VEKString& append(unsigned n, char c);
  //! Appends c.
  VEKString& operator+=(char c);

  //! Byte length.
  unsigned length() const;
  //! Byte length.
  unsigned size() const { return length(); }
  //! 1 when the byte length is 0, else 0.
  int empty() const { return length() == 0; }
  //! The bytes (NUL-terminated unless made by linkBuffer over unterminated bytes).
  const char* c_str() const;
  //! c_str().
  operator const char*() const { return c_str(); }
  //! c_str() typed for the database interface.
  const unsigned char* asSQLCHAR() const;
  //! Number of UTF-16 units (builds the UTF-16 form with the default converter when needed).
  unsigned ulength() const;
  //! The UTF-16 little-endian form, zero-terminated (built with c when not cached).
  const UChar* asUTF16(UConverter& c) const;
  //! asUTF16(c).
  const UChar* asUTF16LE(UConverter& c) const;
  //! The UTF-16 big-endian form; swaps the cached form in place.
  const UChar* asUTF16BE(UConverter& c) const;
  //! The bytes when c converts UTF-8, else the UTF-8 form.
  const char* asUTF8(UConverter& c) const;

  //! -1, 0 or 1 by bytes read as signed 8-bit values, then by length.
  int compare(const VEKString& s) const;
  //! compare() of the texts upper-cased with l.
  int icompare(const VEKString& s, VEKLocale& l) const;
  //! 1 when the first p.length() bytes equal p's, else 0.
  int startsWith(const VEKString& p) const;

  //! Unit index of the first occurrence of s at or after start, else npos.
  unsigned find(const VEKString& s, unsigned start = 0) const;
  //! find() of the one-byte text c.
  unsigned find(char c, unsigned start = 0) const;
  //! Number of non-overlapping occurrences of s (0 for an empty s).
  unsigned occurrencesOf(const VEKString& s) const;
  //! The n units from pos (n cut to the end) as a new string.
  VEKString substr(unsigned pos, unsigned n = npos) const;
  //! Inserts s before unit pos (pos beyond the end appends).
  VEKString& insert(unsigned pos, const VEKString& s);
  //! Inserts n copies of c before unit pos.
  VEKString& insert(unsigned pos, unsigned n, char c);
  //! Replaces n units from pos by s (pos and n cut to the end).
  VEKString& replace(unsigned pos, unsigned n, const VEKString& s);
  //! Replaces every occurrence of from by to, left to right, never searching inserted text.
  VEKString& change(const VEKString& from, const VEKString& to);

  //! Number of maximal runs of non-blank characters.
  unsigned numWords() const;
  //! The n-th word counted from 1; empty when there is none.
  VEKString word(unsigned n) const;
  //! Removes leading blanks (U+0020 and ICU white space).
  VEKString& stripLeadingBlanks();
  //! Removes trailing blanks.
  VEKString& stripTrailingBlanks();
  //! Removes leading and trailing blanks.
  VEKString& stripBlanks();
  //! Full Unicode upper-casing with l's rules (the text may grow).
  VEKString& toUpper(VEKLocale& l);
  //! Exactly width bytes: cut at a character boundary, then padded with fill.
  VEKString& leftJustify(unsigned width, char fill = ' ');

  //! Walks the words of one string, which must stay alive and unchanged meanwhile.
  class WordIterator {
  public:
    //! Starts past the leading blanks of s, with the default converter.
    explicit WordIterator(const VEKString& s);
    //! The next word in the converter's code page; the empty string when none is left.
    VEKString next();
    //! The next word as a new C text (free with delete[]); a new empty text when none is left.
    char* nextAsNewStr();
    //! Back to the first word; returns the position.
    unsigned reset();

  private:
    void skipBlanks();
    unsigned position = 0;
    const UChar* units;
    unsigned count;
    UConverter* converter;
  };

  //! The calling thread's default converter (opened on its first call).
  static UConverter& getDefaultConverter();
  //! Registers c as the thread's converter (the registry owns it; the previous one is closed).
  static void setDefaultConverter(UConverter* c);
  //! Registers createConverter(ccsid): 0, or -2 when it cannot be opened.
  static short setDefaultConverter(int ccsid);
  //! Registers createConverter(name): 0, or -2 when it cannot be opened.
  static short setDefaultConverter(const VEKString& name);
  //! Registers a converter for ccsid and hands back the previous one (rc 0); null and rc -2 when
  //! there was none or the new one cannot be opened.
  static UConverter* temporarilyReplaceDefaultConverter(short& rc, int ccsid);
  //! A new converter for a code-page number (the caller owns it); null when ICU cannot open it.
  static UConverter* createConverter(int ccsid);
  //! A new converter by name (empty: ICU's default); null when ICU cannot open it.
  static UConverter* createConverter(const VEKString& name);
  //! Closes c.
  static void deleteConverter(UConverter* c);
  //! c's MIME name, else its IANA name, else ICU's name; empty when ICU cannot name c.
  static VEKString getConverterName(UConverter& c);

  //! The calling thread's default locale (ICU's default on its first call).
  static VEKLocale& getDefaultLocale();
  //! Registers the locale of language and (when not empty) country: 0, or -2 when ICU fails.
  static short setDefaultLocale(const VEKString& language, const VEKString& country);

  //! The NUL-terminated bytes read in c's code page, as a string in the default code page.
  static VEKString fromCodepage(const char* bytes, int& valid, UConverter& c);
  //! fromCodepage() with a converter opened by name; valid 0 and empty when it cannot be opened.
  static VEKString fromCodepage(const char* bytes, int& valid, const VEKString& name);
  //! A new string with this text in c's code page (no cached form); this string is unchanged.
  VEKString toCodepage(int& valid, UConverter& c) const;
  //! toCodepage() with a converter opened by name; valid 0 and empty when it cannot be opened.
  VEKString toCodepage(int& valid, const VEKString& name) const;
  //! Number of units before the first zero unit.
  static unsigned wcslen(const UChar* p);

  //! Decimal text of v.
  static VEKString fromInt(long v);
  //! Decimal text of v.
  static VEKString fromSmallInt(short v);
  //! Decimal text of v.
  static VEKString fromNumber(unsigned long v);
  //! C-form text of v ('.' point) within width characters; valid = 0 when none fits.
  static VEKString fromRealC(double v, int& valid, unsigned precision = 15, unsigned width = 100);
  //! Text of v with l's decimal separator within width characters; valid = 0 when none fits.
  static VEKString fromRealNLS(double v, int& valid, VEKLocale& l, unsigned precision = 15,
                               unsigned width = 100);
  //! C-form text of v with precision digits after the point.
  static VEKString fromRealCDecimal(double v, unsigned precision);
  //! Text of v with precision digits after l's decimal separator.
  static VEKString fromRealNLSDecimal(double v, VEKLocale& l, unsigned precision);
  //! Checked integer parsing (ok = 1 on success).
  long asInteger(int& ok) const;
  //! Checked 16-bit integer parsing.
  short asSmallInt(int& ok) const;
  //! Checked unsigned parsing.
  unsigned long asNumber(int& ok) const;
  //! Checked parsing of the C form.
  double asRealC(int& ok) const;
  //! Checked parsing of the C form.
  double asDoubleC(int& ok) const;
  //! Checked parsing with l's decimal separator.
  double asRealNLS(int& ok, VEKLocale& l) const;
  //! Checked parsing with l's decimal separator.
  double asDoubleNLS(int& ok, VEKLocale& l) const;

  //! Frees every registered converter and locale at process exit, then ICU's own data.
  class SingletonCleanup {
  public:
    //! Makes sure the process lock outlives this object.
    SingletonCleanup();
    //! Runs the clean-up once.
    ~SingletonCleanup();
  };

private:
  explicit VEKString(VEKStringRep* r) : rep(r) {}

  const char* operator[](unsigned i) const { return rep->buffer + i; }
  char& operator[](unsigned i);
  unsigned capacity() const;
  char* growBy(unsigned n, VEKStringRep*& old);
  void makeRepUnshared(int keepCache);
  void makeRepWritable(int keepCache);
  void takeEmptyRep();
  void setUnits(const UChar* units, unsigned n);
  unsigned blankUnitsAtStart(const UChar* units, unsigned n) const;
  unsigned blankUnitsAtEnd(const UChar* units, unsigned n) const;
  // Removes the blanks at the start (atStart) or at the end; both strip functions use it.
  VEKString& stripBlankUnits(bool atStart);

  // Conversion steps between the bytes and the cached forms.
  void repCacheUCS(UConverter* c) const;
  void repUTF8_2UCS() const;
  void repUCS2UTF8() const;
  void repCacheUTF8(UConverter* c) const;
  int repFromCache(UConverter& c) const;
  static VEKStringRep* repFromUCS(const UChar* units, unsigned n, int swap, UConverter* c, int adopt);
  static VEKStringRep* repFromUTF8(const char* bytes, unsigned n, UConverter* c);
  static UConverter* getUTF8Converter(UConverter* c);
  static VEKLocale* createLocale(const VEKString& language, const VEKString& country);
  static void setDefaultLocale(VEKLocale* l);

  static std::map<long, UConverter*>* cvThread2Converter;
  static std::map<long, VEKLocale*>* cvThread2Locale;
  static SingletonCleanup cvCleanup;

  VEKStringRep* rep;
};

//! Same bytes as t (a null t counts as empty).
bool operator==(const VEKString& s, const char* t);
//! Not the same bytes as t.
bool operator!=(const VEKString& s, const char* t);
//! a followed by b.
VEKString operator+(const VEKString& a, const VEKString& b);
//! a followed by b (null counts as empty).
VEKString operator+(const VEKString& a, const char* b);
//! a followed by b (null counts as empty).
VEKString operator+(const char* a, const VEKString& b);
//! Reads one white-space delimited word into s (at most width - 1 characters when a width is set).
std::istream& operator>>(std::istream& in, VEKString& s);
//! Reads up to delim (dropped) or the end of the stream into s.
std::istream& getline(std::istream& in, VEKString& s, char delim = '\n');

//! The same string under the name used by the tree-model and DOM code, with 1-based positions.
class IString : public VEKString {
public:
  using VEKString::VEKString;
  //! The empty string.
  IString() = default;
  //! Shares s's text.
  IString(const VEKString& s) : VEKString(s) {}
  //! The text from 1-based pos to the end.
  IString subString(unsigned pos) const;
  //! n units from 1-based pos, padded with fill to n units.
  IString subString(unsigned pos, unsigned n, char fill = ' ') const;
  //! The n-th word counted from 1.
  IString word(unsigned n) const;
};

//! a followed by b.
IString operator+(const IString& a, const IString& b);
