// Code pages under VEKString: the conversion primitives, converters by code-page number or name, the
// per-thread default converters and locales, the steps between a string's bytes and its cached UTF-16
// and UTF-8 forms, whole-text conversion from and to other code pages, and the clean-up at exit.
// Both registries are guarded by the process lock (VEKMutex); a registered converter is used only by its
// own thread (all threads share one in fixed-thread-id mode). The UTF-8 converter is kept per thread,
// since an ICU converter holds conversion state.
#include "common/code_page.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <unicode/uclean.h>

#include "common/message.h"
#include "common/mutex.h"
#include "common/string.h"

// ---------------------------------------------------------------------------------------------------
// Primitives

int vekConvertToUCS2(UConverter* converter, const char*& source, unsigned& sourceLength, char*& target,
                     unsigned& targetRoom, int swap) {
  // An empty source succeeds before the converter is looked at, so it returns 0 even with a null
  // converter and leaves target and room as they were.
  if (sourceLength == 0)
    return 0;
  if (converter == nullptr)
    return -1;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter); // a failed earlier call may have left state behind
  UChar* out = reinterpret_cast<UChar*>(target);
  UChar* outStart = out;
  const char* in = source;
  // The source goes in whole with the flush flag set, so a multi-byte character cut off at its end
  // is dealt with in this call and not held over for a next one. Room is given in bytes but ICU
  // counts units: 7 bytes allow 3 units.
  ucnv_toUnicode(converter, &out, outStart + targetRoom / 2, &in, source + sourceLength, nullptr, true,
                 &status);
  unsigned written = static_cast<unsigned>(out - outStart) * 2;
  if (swap)
    vekSwapBytes(target, written);
  // The four reference arguments advance by what was consumed and written, on failure too. A
  // caller that gets -1 can therefore still use the part converted so far: 3 units written move
  // target on by 6 bytes.
  sourceLength -= static_cast<unsigned>(in - source);
  source = in;
  target += written;
  targetRoom -= written;
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "could not convert to UCS-2 bytes: %d \n", static_cast<int>(status));
    return -1;
  }
  return 0;
}

int vekConvertFromUCS2(UConverter* converter, char*& source, unsigned& sourceLength, char*& target,
                       unsigned& targetRoom, int swap) {
  if (sourceLength == 0)
    return 0;
  if (converter == nullptr)
    return -1;
  // The swap happens in the caller's own buffer and is not undone, so the source must be writable
  // and is left in the other byte order.
  if (swap)
    vekSwapBytes(source, sourceLength);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(converter);
  const UChar* in = reinterpret_cast<const UChar*>(source);
  const UChar* inStart = in;
  char* out = target;
  ucnv_fromUnicode(converter, &out, target + targetRoom, &in, inStart + sourceLength / 2, nullptr, true,
                   &status);
  unsigned consumed = static_cast<unsigned>(in - inStart) * 2;
  // As in the other direction, the positions are moved on before the status is tested, so the
  // caller learns how far a failed conversion came.
  source += consumed;
  sourceLength -= consumed;
  targetRoom -= static_cast<unsigned>(out - target);
  target = out;
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "could not convert UCS-2 bytes: \n");
    return -1;
  }
  return 0;
}

void vekSwapBytes(char* buffer, unsigned n) {
  // The bound i + 1 < n leaves an odd last byte alone: with n = 5 the bytes 0/1 and 2/3 change
  // places and byte 4 stays.
  for (unsigned i = 0; i + 1 < n; i += 2) {
    char b = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = b;
  }
}

UConverter* vekOpenDefaultConverter() {
  UErrorCode status = U_ZERO_ERROR;
  // A null name asks ICU for its own default converter.
  UConverter* c = ucnv_open(nullptr, &status);
  if (U_FAILURE(status)) {
    ucnv_close(c);
    return nullptr;
  }
  return c;
}

// Returns c itself when it is usable, else a newly opened fallback. The test at the top of the
// loop also ends the second round when UTF-8 was opened in the first; ASCII is tried only after
// UTF-8 failed, and null comes back when neither opens.
UConverter* vekUsableConverter(UConverter* c) {
  for (const char* name : {"UTF-8", "US-ASCII"}) {
    if (c != nullptr)
      return c;
    UErrorCode status = U_ZERO_ERROR;
    c = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
      ucnv_close(c);
      c = nullptr;
    }
  }
  return c;
}

int vekCloseConverter(UConverter* c) {
  if (c != nullptr)
    ucnv_close(c);
  return 0;
}

// Gives the length at which a text may be cut to at most limit bytes. In UTF-8 it steps back over
// continuation bytes (10xxxxxx) so that no character is split: for 61 C3 A9 with limit 2, text[2]
// = A9 is a continuation byte, so the end moves to 1 and the two-byte character is dropped whole.
size_t vekCutEnd(const char* text, size_t size, size_t limit, bool utf8) {
  size_t end = limit < size ? limit : size;
  if (end < size && utf8)
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
  return end;
}

// ---------------------------------------------------------------------------------------------------
// Registries

std::map<long, UConverter*>* VEKString::cvThread2Converter = nullptr;
std::map<long, VEKLocale*>* VEKString::cvThread2Locale = nullptr;
VEKString::SingletonCleanup VEKString::cvCleanup;

namespace {

// The per-thread UTF-8 converter, closed when its thread ends.
struct UTF8ConverterHolder {
  UConverter* converter = nullptr;
  ~UTF8ConverterHolder() {
    vekCloseConverter(converter);
    converter = nullptr;
  }
};

thread_local UTF8ConverterHolder tlsUTF8;

// Opens the converter on the thread's first use and keeps it in the holder. A failure is not
// remembered, so the next call tries again.
UConverter* threadUTF8Converter() {
  if (tlsUTF8.converter == nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_openCCSID(1208, UCNV_IBM, &status);
    if (U_FAILURE(status)) {
      ucnv_close(c);
      return nullptr;
    }
    tlsUTF8.converter = c;
  }
  return tlsUTF8.converter;
}

// What the UTF-16 accessors return for the shared empty representation: a text of just the zero
// unit, the same in either byte order.
const UChar kNoUnits[1] = {0};

} // namespace

// Null has two meanings here: no UTF-8 converter can be opened, or c is one already. Callers treat
// both alike and use the bytes unconverted. With a null c only the first can occur.
UConverter* VEKString::getUTF8Converter(UConverter* c) {
  UConverter* utf8 = threadUTF8Converter();
  if (utf8 == nullptr)
    return nullptr;
  if (c != nullptr) {
    UErrorCode s1 = U_ZERO_ERROR, s2 = U_ZERO_ERROR;
    const char* name = ucnv_getName(c, &s1);
    const char* utf8Name = ucnv_getName(utf8, &s2);
    if (U_SUCCESS(s1) && U_SUCCESS(s2) && std::strcmp(name, utf8Name) == 0)
      return nullptr; // c converts UTF-8 itself
  }
  return utf8;
}

namespace {

// Counts the changes of converters already registered (set, replaced, all closed). A thread keeps the
// answer of its last lookup with the count it was found under and takes it again, without the process
// lock, while the count is unchanged: the text paths ask for the default converter per value.
std::atomic<unsigned long> converterChanges{0};

struct KnownConverter {
  unsigned long changes = 0;
  long threadId = 0;
  UConverter* converter = nullptr;
};
thread_local KnownConverter knownConverter;

} // namespace

UConverter& VEKString::getDefaultConverter() {
  const long id = VEKMutex::getCurrentThreadID();
  KnownConverter& known = knownConverter;
  // The kept answer counts only for the id and the change count it was found under. If it was
  // stored at count 4 and any thread replaces a registered converter, the count is 5 and the next
  // call goes through the registry again.
  if (known.converter != nullptr && known.threadId == id &&
      known.changes == converterChanges.load(std::memory_order_acquire))
    return *known.converter;
  VEKMutex lock;
  if (cvThread2Converter == nullptr)
    cvThread2Converter = new std::map<long, UConverter*>();
  auto it = cvThread2Converter->find(id);
  UConverter* c = nullptr;
  if (it != cvThread2Converter->end()) {
    c = it->second;
  } else {
    // A default converter that ICU cannot open is never registered: UTF-8 (or ASCII) takes its place.
    c = vekUsableConverter(vekOpenDefaultConverter());
    if (c == nullptr)
      throw std::runtime_error("no ICU converter can be opened");
    (*cvThread2Converter)[id] = c;
  }
  // The count is raised only under the process lock, which is still held here, so a relaxed load
  // gives the count that belongs to the converter just found.
  known = KnownConverter{converterChanges.load(std::memory_order_relaxed), id, c};
  return *c;
}

// The registry takes c over and closes it when it is replaced or at exit, so the caller must not
// close it. A reference got earlier from getDefaultConverter for this id ends here, since the old
// converter is closed.
void VEKString::setDefaultConverter(UConverter* c) {
  if (c == nullptr)
    return;
  VEKMutex lock;
  if (cvThread2Converter == nullptr)
    cvThread2Converter = new std::map<long, UConverter*>();
  UConverter*& slot = (*cvThread2Converter)[VEKMutex::getCurrentThreadID()];
  // Setting the registered converter again must change nothing: going on would close c and then
  // keep the closed converter in the slot.
  if (slot == c)
    return;
  // Raised before the old converter is closed, so that answers kept by getDefaultConverter no
  // longer match. A new slot is null, which vekCloseConverter accepts.
  converterChanges.fetch_add(1, std::memory_order_acq_rel);
  vekCloseConverter(slot);
  slot = c;
}

short VEKString::setDefaultConverter(int ccsid) {
  UConverter* c = createConverter(ccsid);
  // When no converter can be opened for the number, -2 is returned and the previous default stays
  // in force.
  if (c == nullptr)
    return -2;
  setDefaultConverter(c);
  return 0;
}

short VEKString::setDefaultConverter(const VEKString& name) {
  UConverter* c = createConverter(name);
  if (c == nullptr)
    return -2;
  setDefaultConverter(c);
  return 0;
}

// Unlike setDefaultConverter, this does not close the replaced converter but hands it to the
// caller. Passing it to setDefaultConverter later restores it and closes the temporary one.
UConverter* VEKString::temporarilyReplaceDefaultConverter(short& rc, int ccsid) {
  rc = -2;
  UConverter* c = createConverter(ccsid);
  if (c == nullptr)
    return nullptr;
  VEKMutex lock;
  if (cvThread2Converter == nullptr)
    cvThread2Converter = new std::map<long, UConverter*>();
  long id = VEKMutex::getCurrentThreadID();
  auto it = cvThread2Converter->find(id);
  if (it == cvThread2Converter->end()) {
    (*cvThread2Converter)[id] = c;
    // The thread had no converter registered, so there is none to give back: the new one stays
    // registered, and the result is null with rc still -2. The change count need not rise, as no
    // registered entry was replaced.
    return nullptr;
  }
  UConverter* previous = it->second;
  converterChanges.fetch_add(1, std::memory_order_acq_rel);
  it->second = c;
  rc = 0;
  return previous;
}

namespace {

// Only real failures count: ICU also reports warnings through the status, and a converter opened
// with a warning is kept.
UConverter* openChecked(UConverter* c, UErrorCode status) {
  if (U_FAILURE(status)) {
    ucnv_close(c);
    return nullptr;
  }
  return c;
}

} // namespace

// Opens a converter that the caller owns, or returns null. The number selects how ICU is asked: 0
// gives ICU's default, 1252 becomes the name "cp1252", 943 becomes "ibm-943_VSUB_VPUA", 954 is
// opened as CCSID 33722, and the rest go to ICU as IBM CCSIDs unchanged.
UConverter* VEKString::createConverter(int ccsid) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = nullptr;
  std::string number = std::to_string(ccsid);
  if (ccsid == 0)
    c = ucnv_open(nullptr, &status);
  else if (ccsid >= 1250 && ccsid <= 1258) // the Windows code pages
    c = ucnv_open(("cp" + number).c_str(), &status);
  else if (ccsid == 942 || ccsid == 943 || ccsid == 949 || ccsid == 1363)
    c = ucnv_open(("ibm-" + number + "_VSUB_VPUA").c_str(), &status);
  else if (ccsid == 954)
    c = ucnv_openCCSID(33722, UCNV_IBM, &status);
  else
    c = ucnv_openCCSID(ccsid, UCNV_IBM, &status);
  return openChecked(c, status);
}

UConverter* VEKString::createConverter(const VEKString& name) {
  UErrorCode status = U_ZERO_ERROR;
  // An empty name is turned into null, which opens ICU's default converter and is not an error.
  UConverter* c = ucnv_open(name.empty() ? nullptr : name.c_str(), &status);
  return openChecked(c, status);
}

void VEKString::deleteConverter(UConverter* c) { vekCloseConverter(c); }

VEKString VEKString::getConverterName(UConverter& c) {
  UErrorCode status = U_ZERO_ERROR;
  const char* name = ucnv_getName(&c, &status);
  if (U_FAILURE(status) || name == nullptr)
    return VEKString();
  // The MIME name is preferred, then the IANA name; ICU's own name is the last resort when neither
  // standard lists the converter.
  for (const char* standard : {"MIME", "IANA"}) {
    UErrorCode s = U_ZERO_ERROR;
    const char* standardName = ucnv_getStandardName(name, standard, &s);
    if (U_SUCCESS(s) && standardName != nullptr)
      return VEKString(standardName);
  }
  return VEKString(name);
}

VEKLocale& VEKString::getDefaultLocale() {
  VEKMutex lock;
  if (cvThread2Locale == nullptr)
    cvThread2Locale = new std::map<long, VEKLocale*>();
  long id = VEKMutex::getCurrentThreadID();
  auto it = cvThread2Locale->find(id);
  if (it != cvThread2Locale->end())
    return *it->second;
  // First use for this id: the entry starts from ICU's default locale and stays registered until
  // setDefaultLocale replaces it or the exit clean-up deletes it.
  VEKLocale* l = new VEKLocale(new icu::Locale(icu::Locale::getDefault()));
  (*cvThread2Locale)[id] = l;
  return *l;
}

VEKLocale* VEKString::createLocale(const VEKString& language, const VEKString& country) {
  icu::Locale* l = country.empty() ? new icu::Locale(language.c_str())
                                   : new icu::Locale(language.c_str(), country.c_str());
  VEKLocale* result = new VEKLocale(l);
  // A locale without a decimal separator is taken as unusable. The caller gets null, which
  // setDefaultLocale turns into -2, leaving the registered locale as it was.
  if (result->getDecimalSeparator() == 0) {
    delete result;
    return nullptr;
  }
  return result;
}

void VEKString::setDefaultLocale(VEKLocale* l) {
  if (l == nullptr)
    return;
  VEKMutex lock;
  if (cvThread2Locale == nullptr)
    cvThread2Locale = new std::map<long, VEKLocale*>();
  VEKLocale*& slot = (*cvThread2Locale)[VEKMutex::getCurrentThreadID()];
  if (slot == l)
    return;
  // The registry owns its locales, so a reference got earlier from getDefaultLocale for this id
  // dangles after this. The test for the same pointer above keeps l itself from being deleted.
  delete slot;
  slot = l;
}

short VEKString::setDefaultLocale(const VEKString& language, const VEKString& country) {
  VEKLocale* l = createLocale(language, country);
  if (l == nullptr)
    return -2;
  setDefaultLocale(l);
  return 0;
}

VEKString::SingletonCleanup::SingletonCleanup() {
  // Creating the process lock now makes it outlive this object at exit.
  VEKMutex touch;
}

VEKString::SingletonCleanup::~SingletonCleanup() {
  // The message instances hold ICU resource bundles: they must be closed before u_cleanup() below,
  // whichever of the two objects the exit runs first (closing them again later finds nothing).
  VEKMsg::cleanUpMap();
  VEKMutex lock;
  // Makes the answers kept by getDefaultConverter stale before their converters are closed; a
  // later lookup then goes to the registry, whose pointer is null by that time.
  converterChanges.fetch_add(1, std::memory_order_acq_rel);
  if (cvThread2Converter != nullptr) {
    for (auto& entry : *cvThread2Converter)
      vekCloseConverter(entry.second);
    delete cvThread2Converter;
    cvThread2Converter = nullptr;
  }
  if (cvThread2Locale != nullptr) {
    for (auto& entry : *cvThread2Locale)
      delete entry.second;
    delete cvThread2Locale;
    cvThread2Locale = nullptr;
  }
  // Must come last: ICU requires its converters, locales and other objects to be closed before
  // u_cleanup.
  u_cleanup();
}

// ---------------------------------------------------------------------------------------------------
// Conversion steps between the bytes and the cached forms

void VEKString::repCacheUCS(UConverter* c) const {
  // The string is const, but the representation behind it gains the cache. On return the cache may
  // be in either byte order, since an existing big-endian one is kept: callers that need a certain
  // order must test cacheKind.
  VEKStringRep* r = rep;
  if (r->cacheKind == VEK_CACHED_UTF16LE || r->cacheKind == VEK_CACHED_UTF16BE)
    return;
  // A UTF-8 cache is turned back into UTF-16 from itself, without c. If no UTF-8 converter can be
  // had, the code falls through and decodes the string's own bytes.
  if (r->cacheKind == VEK_CACHED_UTF8 && getUTF8Converter(nullptr) != nullptr) {
    repUTF8_2UCS();
    return;
  }
  // Room for one two-byte unit per source byte, so 100 bytes ask for 200. The product is formed in
  // 64 bits, because doubling a large length would wrap in 32.
  uint64_t bytes = uint64_t(2) * r->length;
  VEKStringRep::capacity64(bytes);
  r->resizeCache(static_cast<unsigned>(bytes));
  const char* source = r->buffer;
  unsigned sourceLength = r->length;
  char* target = r->cache;
  unsigned room = r->cacheCapacity - 2; // the zero unit follows
  vekConvertToUCS2(c, source, sourceLength, target, room, 0);
  r->cacheLength = static_cast<unsigned>(target - r->cache);
  r->cache[r->cacheLength] = r->cache[r->cacheLength + 1] = 0;
  r->cacheKind = VEK_CACHED_UTF16LE;
}

void VEKString::repUTF8_2UCS() const {
  VEKStringRep* r = rep;
  // n UTF-8 bytes give at most n units, and two more bytes hold the zero unit: 10 cached bytes ask
  // for 22.
  unsigned size = VEKStringRep::capacity64(uint64_t(2) * r->cacheLength + 2); // >= 2n + 3
  char* units = new char[size];
  const char* source = r->cache;
  unsigned sourceLength = r->cacheLength;
  char* target = units;
  unsigned room = size - 2;
  vekConvertToUCS2(getUTF8Converter(nullptr), source, sourceLength, target, room, 0);
  unsigned written = static_cast<unsigned>(target - units);
  units[written] = units[written + 1] = 0;
  // The old cache is the source of the conversion, so it can be freed only now.
  delete[] r->cache;
  r->cache = units;
  r->cacheCapacity = size;
  r->cacheLength = written;
  r->cacheKind = VEK_CACHED_UTF16LE;
}

void VEKString::repUCS2UTF8() const {
  VEKStringRep* r = rep;
  UConverter* utf8 = getUTF8Converter(nullptr);
  // Leaves the UTF-16 cache in place; asUTF8 looks at cacheKind afterwards to notice this.
  if (utf8 == nullptr)
    return;
  // A UTF-16 unit gives at most 3 UTF-8 bytes, i.e. 1.5 bytes per cached byte.
  unsigned size = VEKStringRep::capacity64(uint64_t(2) * r->cacheLength);
  char* bytes = new char[size];
  char* source = r->cache;
  unsigned sourceLength = r->cacheLength;
  char* target = bytes;
  unsigned room = size - 1;
  // A big-endian cache is swapped in place by this call. That does no harm, as the block is freed
  // right after.
  vekConvertFromUCS2(utf8, source, sourceLength, target, room, r->cacheKind == VEK_CACHED_UTF16BE);
  unsigned written = static_cast<unsigned>(target - bytes);
  bytes[written] = '\0';
  delete[] r->cache;
  r->cache = bytes;
  r->cacheCapacity = size;
  r->cacheLength = written;
  r->cacheKind = VEK_CACHED_UTF8;
}

void VEKString::repCacheUTF8(UConverter* c) const {
  // The way to UTF-8 leads through UTF-16 in each case; asUTF8 therefore calls this only when no
  // UTF-8 cache is there yet.
  repCacheUCS(c);
  repUCS2UTF8();
}

// The bytes are written without the zero unit and terminated afterwards, so that converters whose
// NUL takes several bytes do not change the length.
int VEKString::repFromCache(UConverter& c) const {
  // Rewrites the string's bytes in the code page of c from the cache, which must already be
  // UTF-16: the unit count is taken as half of cacheLength, which would be wrong for a UTF-8
  // cache.
  VEKStringRep* r = rep;
  if (r->cacheKind == VEK_CACHED_UTF16BE) {
    vekSwapBytes(r->cache, r->cacheLength);
    r->cacheKind = VEK_CACHED_UTF16LE;
  }
  unsigned units = r->cacheLength / 2;
  unsigned room = VEKStringRep::capacity64(uint64_t(ucnv_getMaxCharSize(&c)) * (uint64_t(units) + 1));
  // The size of an owned buffer is not stored but worked out again from the length; for a buffer
  // that is not owned only the text's own bytes count.
  unsigned present = r->ownsBuffer ? VEKStringRep::capacity(r->length) : r->length;
  if (present < room) {
    char* buffer = new char[room];
    // The old bytes need not be copied over, as the new text comes from the cache alone. A buffer
    // that is not owned is left to its owner.
    if (r->ownsBuffer)
      delete[] r->buffer;
    r->buffer = buffer;
    r->ownsBuffer = 1;
  } else {
    room = present;
  }
  char* source = r->cache;
  unsigned sourceLength = 2 * units;
  char* target = r->buffer;
  unsigned targetRoom = room - 1;
  int rc = vekConvertFromUCS2(&c, source, sourceLength, target, targetRoom, 0);
  r->length = static_cast<unsigned>(target - r->buffer);
  r->buffer[r->length] = '\0';
  // Turns the primitive's 0 or -1 into the valid flag of the callers, 1 or 0.
  return rc == 0 ? 1 : 0;
}

VEKStringRep* VEKString::repFromUCS(const UChar* units, unsigned n, int swap, UConverter* c, int adopt) {
  uint64_t bytes = uint64_t(2) * n;
  unsigned size = VEKStringRep::capacity64(uint64_t(ucnv_getMaxCharSize(c)) * (uint64_t(n) + 1));
  char* cache;
  unsigned cacheCapacity;
  // Both blocks are held until the representation owns them: memory may run out on the way.
  std::unique_ptr<char[]> ownedCache;
  if (adopt) {
    // An adopted block must come from new char[], since it is released with delete[] as char, and
    // must hold 2n + 2 bytes, because the zero unit is written behind the text. The caller gives
    // it up.
    cache = reinterpret_cast<char*>(const_cast<UChar*>(units));
    cacheCapacity = static_cast<unsigned>(bytes + 2);
    ownedCache.reset(cache);
  } else {
    cacheCapacity = VEKStringRep::capacity64(bytes);
    ownedCache.reset(new char[cacheCapacity]);
    cache = ownedCache.get();
    std::memcpy(cache, units, bytes);
  }
  // Brings big-endian units into the order recorded below as VEK_CACHED_UTF16LE. Without adopt
  // this touches only the copy, not the caller's units.
  if (swap)
    vekSwapBytes(cache, static_cast<unsigned>(bytes));
  cache[bytes] = cache[bytes + 1] = 0;
  std::unique_ptr<char[]> ownedBuffer(new char[size]);
  char* buffer = ownedBuffer.get();
  char* source = cache;
  unsigned sourceLength = static_cast<unsigned>(bytes);
  char* target = buffer;
  unsigned room = size - 1;
  vekConvertFromUCS2(c, source, sourceLength, target, room, 0);
  unsigned written = static_cast<unsigned>(target - buffer);
  buffer[written] = '\0';
  // The length passed on ends at the first NUL among the converted bytes, so the units 'A', 0, 'B'
  // give a text of length 1.
  VEKStringRep* r = new VEKStringRep(static_cast<unsigned>(strnlen(buffer, written)), buffer, 0, nullptr,
                                     VEK_CACHED_UTF16LE, 1);
  // Ownership is let go only once the representation exists; if its allocation throws, the two
  // holders free both blocks.
  ownedBuffer.release();
  ownedCache.release();
  r->cache = cache;
  r->cacheLength = static_cast<unsigned>(bytes);
  r->cacheCapacity = cacheCapacity;
  return r;
}

// Converts twice, from UTF-8 to UTF-16 and from there to the code page of c, and keeps the UTF-16
// step as the cache, so a later asUTF16 needs no conversion.
VEKStringRep* VEKString::repFromUTF8(const char* bytes, unsigned n, UConverter* c) {
  unsigned cacheCapacity = VEKStringRep::capacity64(uint64_t(2) * n); // n bytes give at most n units
  char* cache = new char[cacheCapacity];
  const char* source = bytes;
  unsigned sourceLength = n;
  char* target = cache;
  unsigned room = cacheCapacity - 2;
  vekConvertToUCS2(getUTF8Converter(nullptr), source, sourceLength, target, room, 0);
  unsigned cacheLength = static_cast<unsigned>(target - cache);
  cache[cacheLength] = cache[cacheLength + 1] = 0;
  // The buffer is sized by the units really produced, not by n: the three bytes E2 82 AC give one
  // unit, so room is asked for 1 + 1 characters and not for 3 + 1.
  unsigned units = cacheLength / 2;
  unsigned size = VEKStringRep::capacity64(uint64_t(ucnv_getMaxCharSize(c)) * (uint64_t(units) + 1));
  char* buffer = new char[size];
  char* unitSource = cache;
  unsigned unitLength = cacheLength;
  char* out = buffer;
  unsigned outRoom = size - 1;
  vekConvertFromUCS2(c, unitSource, unitLength, out, outRoom, 0);
  unsigned written = static_cast<unsigned>(out - buffer);
  buffer[written] = '\0';
  VEKStringRep* r = new VEKStringRep(static_cast<unsigned>(strnlen(buffer, written)), buffer, 0, nullptr,
                                     VEK_CACHED_UTF16LE, 1);
  r->cache = cache;
  r->cacheLength = cacheLength;
  r->cacheCapacity = cacheCapacity;
  return r;
}

// ---------------------------------------------------------------------------------------------------
// Accessors of the cached forms. The shared empty representation never gets a cache: every thread
// reads it at once.

const UChar* VEKString::asUTF16(UConverter& c) const {
  if (rep == VEKStringRep::cvEmpty)
    return kNoUnits;
  repCacheUCS(&c);
  if (rep->cacheKind == VEK_CACHED_UTF16BE) {
    vekSwapBytes(rep->cache, rep->cacheLength);
    rep->cacheKind = VEK_CACHED_UTF16LE;
  }
  // The pointer leads into the cache. A later asUTF8 on this string replaces the block and
  // asUTF16BE swaps it in place, so the units must be used or copied before such a call.
  return reinterpret_cast<const UChar*>(rep->cache);
}

const UChar* VEKString::asUTF16LE(UConverter& c) const { return asUTF16(c); }

const UChar* VEKString::asUTF16BE(UConverter& c) const {
  if (rep == VEKStringRep::cvEmpty)
    return kNoUnits;
  repCacheUCS(&c);
  // Only one byte order is cached at a time; changing it is a swap in place, without a new
  // conversion.
  if (rep->cacheKind == VEK_CACHED_UTF16LE) {
    vekSwapBytes(rep->cache, rep->cacheLength);
    rep->cacheKind = VEK_CACHED_UTF16BE;
  }
  return reinterpret_cast<const UChar*>(rep->cache);
}

const char* VEKString::asUTF8(UConverter& c) const {
  // When c is a UTF-8 converter the string's own bytes are the answer already, and no cache is
  // built.
  if (rep == VEKStringRep::cvEmpty || getUTF8Converter(&c) == nullptr)
    return rep->buffer;
  if (rep->cacheKind != VEK_CACHED_UTF8)
    repCacheUTF8(&c);
  // If the cache could not be brought to UTF-8, the string's bytes are returned unconverted.
  return rep->cacheKind == VEK_CACHED_UTF8 ? rep->cache : rep->buffer;
}

unsigned VEKString::ulength() const {
  if (rep == VEKStringRep::cvEmpty)
    return 0;
  // A UTF-8 cache will not do, because its cacheLength counts UTF-8 bytes; it is turned into
  // UTF-16 first, which ends pointers returned by asUTF8. Either byte order gives the same count.
  // A character outside the basic plane counts as 2.
  if (rep->cacheKind != VEK_CACHED_UTF16LE && rep->cacheKind != VEK_CACHED_UTF16BE)
    asUTF16(getDefaultConverter());
  return rep->cacheLength / 2;
}

// ---------------------------------------------------------------------------------------------------
// Construction from UTF-8, UTF-16 and escape texts

VEKString::VEKString(const VEKUTF8ptr& u, unsigned n, UConverter& c) {
  if (u.p == nullptr || n == 0) {
    rep = VEKStringRep::emptyStringRep();
  } else if (getUTF8Converter(&c) == nullptr) { // c converts UTF-8: the bytes are already right
    rep = new VEKStringRep(n);
    std::memcpy(rep->buffer, u.p, n);
  } else {
    rep = repFromUTF8(u.p, n, &c);
  }
}

VEKString::VEKString(const VEKUTF8ptr& u, UConverter& c)
    : VEKString(u, u.p ? static_cast<unsigned>(std::strlen(u.p)) : 0u, c) {}

VEKString::VEKString(const VEKUTF16ptr& u, unsigned n, UConverter& c)
    : rep(u.p == nullptr || n == 0 ? VEKStringRep::emptyStringRep() : repFromUCS(u.p, n, 0, &c, 0)) {}

VEKString::VEKString(const VEKUTF16ptr& u, UConverter& c) : VEKString(u, wcslen(u.p), c) {}

VEKString::VEKString(const VEKUTF16LEptr& u, unsigned n, UConverter& c)
    : VEKString(VEKUTF16ptr(u.p), n, c) {}

VEKString::VEKString(const VEKUTF16LEptr& u, UConverter& c) : VEKString(VEKUTF16ptr(u.p), c) {}

VEKString::VEKString(const VEKUTF16BEptr& u, unsigned n, UConverter& c, int adopt) {
  if (u.p == nullptr || n == 0) {
    if (adopt) // the caller handed the buffer over
      delete[] reinterpret_cast<const char*>(u.p);
    rep = VEKStringRep::emptyStringRep();
    return;
  }
  // The units are swapped to little-endian on the way in; with adopt this happens in the caller's
  // block, which then becomes the cache.
  rep = repFromUCS(u.p, n, 1, &c, adopt);
}

VEKString::VEKString(const VEKUTF16BEptr& u, UConverter& c) {
  unsigned n = 0;
  if (u.p != nullptr)
    while (u.p[n] != 0) // a zero unit reads the same in either byte order
      ++n;
  rep = n == 0 ? VEKStringRep::emptyStringRep() : repFromUCS(u.p, n, 1, &c, 0);
}

VEKString::VEKString(const VEKUESCAPE& e, UConverter& c) {
  const UChar* units = e.getUTF16();
  unsigned n = wcslen(units);
  // The decoded units belong to e, so they are copied and not adopted.
  rep = n == 0 ? VEKStringRep::emptyStringRep() : repFromUCS(units, n, 0, &c, 0);
}

VEKString VEKString::fromUnicodeChar(unsigned short u, UConverter& c) {
  UChar unit = static_cast<UChar>(u);
  return VEKString(repFromUCS(&unit, 1, 0, &c, 0));
}

unsigned VEKString::wcslen(const UChar* p) {
  unsigned n = 0;
  if (p != nullptr)
    while (p[n] != 0)
      ++n;
  return n;
}

VEKUESCAPE::~VEKUESCAPE() { delete[] decoded; }

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

// Decodes on the first call and keeps the result. The array belongs to this object, so the pointer
// is good only as long as the object lives.
const UChar* VEKUESCAPE::getUTF16() const {
  if (decoded != nullptr)
    return decoded;
  size_t n = text ? std::strlen(text) : 0;
  // One unit per input byte plus the zero unit is enough, as an escape shrinks six bytes to one
  // unit.
  decoded = new UChar[n + 1];
  size_t out = 0;
  for (size_t i = 0; i < n;) {
    // i + 5 < n demands that all six characters of an escape lie within the text. One that is cut
    // short or has a wrong digit is copied as plain characters, starting with its backslash.
    if (text[i] == '\\' && i + 5 < n && text[i + 1] == 'u') {
      int d[4];
      for (int k = 0; k < 4; ++k)
        d[k] = hexValue(text[i + 2 + k]);
      if (d[0] >= 0 && d[1] >= 0 && d[2] >= 0 && d[3] >= 0) {
        decoded[out++] = static_cast<UChar>((d[0] << 12) | (d[1] << 8) | (d[2] << 4) | d[3]);
        i += 6;
        continue;
      }
    }
    // Other bytes become the unit of the same value. The cast through unsigned char avoids sign
    // extension: E9 gives 0x00E9 and not 0xFFE9 where char is signed.
    decoded[out++] = static_cast<UChar>(static_cast<unsigned char>(text[i]));
    ++i;
  }
  decoded[out] = 0;
  return decoded;
}

// ---------------------------------------------------------------------------------------------------
// Whole-text conversion

VEKString VEKString::fromCodepage(const char* bytes, int& valid, UConverter& c) {
  valid = 1;
  // The string first holds the foreign bytes as they are. They are decoded with c into the cache,
  // and repFromCache then rewrites the bytes in the default code page, while the cache stays valid
  // for the same text.
  VEKString s(bytes);
  if (s.empty())
    return s;
  s.repCacheUCS(&c); // s owns its only copy of the bytes: the cache is private to it
  valid = s.repFromCache(getDefaultConverter());
  return s;
}

VEKString VEKString::fromCodepage(const char* bytes, int& valid, const VEKString& name) {
  UConverter* c = createConverter(name);
  if (c == nullptr) {
    // A name that ICU cannot open gives an empty text with valid 0, which tells it from an empty
    // input with valid 1.
    valid = 0;
    return VEKString();
  }
  VEKString s = fromCodepage(bytes, valid, *c);
  vekCloseConverter(c);
  return s;
}

VEKString VEKString::toCodepage(int& valid, UConverter& c) const {
  valid = 1;
  if (empty())
    return VEKString();
  // Works on a representation of its own, because repFromCache overwrites the bytes and this
  // string must keep its text.
  VEKString copy(new VEKStringRep(*rep, 1));
  copy.asUTF16(getDefaultConverter());
  valid = copy.repFromCache(c);
  // The bytes are now in the code page of c, and the cache is marked as absent. A later asUTF16 on
  // the result decodes them afresh, so it must be given a converter for that code page and not the
  // default one.
  copy.rep->cacheKind = VEK_CACHED_NONE;
  return copy;
}

VEKString VEKString::toCodepage(int& valid, const VEKString& name) const {
  UConverter* c = createConverter(name);
  if (c == nullptr) {
    valid = 0;
    return VEKString();
  }
  VEKString s = toCodepage(valid, *c);
  // The converter was opened for this one call; the result keeps no reference to it.
  vekCloseConverter(c);
  return s;
}
