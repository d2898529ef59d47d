// C-text helpers: blank handling, copies, checked number parsing, width-limited number texts and the
// password scrambler. The C forms reach the C locale through a per-thread uselocale switch, so the
// process-wide locale (shared with the database server) is never changed; parsing works on the
// caller's text or on a private copy and never writes into the caller's bytes.
#include "common/number_text.h"

#include "common/string.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The C locale object is immutable once created, so one object serves every thread.
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// True when the text from p on is only characters that are 0x20 or ICU white space, read in the
// code page of the thread's default converter. A byte sequence that does not convert is no blank.
bool isWhiteSpaceText(const char* p) {
  const char* limit = p + std::strlen(p);
  UConverter& converter = VEKString::getDefaultConverter();
  ucnv_resetToUnicode(&converter);
  while (p < limit) {
    UErrorCode status = U_ZERO_ERROR;
    UChar32 c = ucnv_getNextUChar(&converter, &p, limit, &status);
    if (U_FAILURE(status) || (c != 0x20 && !u_isWhitespace(c)))
      return false;
  }
  return true;
}

// True when the text, after white space and a sign, starts as a decimal number does: a digit, or a
// point and a digit. strtod also reads "inf", "nan" and hexadecimal forms, which no text of ours
// and no data column means as a number.
bool startsDecimal(const char* s) {
  while (std::isspace(static_cast<unsigned char>(*s)))
    ++s;
  if (*s == '+' || *s == '-')
    ++s;
  if (*s == '.')
    ++s;
  if (!std::isdigit(static_cast<unsigned char>(*s)))
    return false;
  return !(s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
}

// strtod in the thread's current locale with the checks every parser shares: an overflow or an
// underflow to zero (the error number is cleared before and after), no decimal number at all, or a
// rest that is not blank gives ok = 0. A subnormal result is a number: the smallest normal real as
// the writers print it ("2.225073858507201e-308") lies just below the normal range. The value strtod
// gave is returned in every case, so that a caller that looks only at the value still finds an
// infinity or NaN outside every range it checks.
double checkedStrtod(const char* s, int& ok) {
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(s, &end);
  bool rangeError = errno == ERANGE && (value == 0 || !std::isfinite(value));
  bool failed = !startsDecimal(s) || (errno != 0 && errno != ERANGE) || rangeError || end == s;
  errno = 0;
  ok = !failed && vekIsBlankString(end) ? 1 : 0;
  return value;
}

// The common case of the C form without the runtime's parser: an optional minus, then a decimal number
// (digits, point, exponent) up to the end or to blanks, finite and in range. Only then is value set and
// true returned; any other text goes the way of strtod, which gives it the same outcome as always.
bool quickCForm(const char* s, double& value) {
  const char* p = s + (*s == '-' ? 1 : 0);
  if (!std::isdigit(static_cast<unsigned char>(*p)) && !(*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))))
    return false;
  const char* end = s + std::strlen(s);
  double read = 0;
  std::from_chars_result r = std::from_chars(s, end, read, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(read) || (r.ptr != end && !vekIsBlankString(r.ptr)))
    return false;
  value = read;
  return true;
}

// The int that atoi would give, read with strtol so that a text beyond the int range is defined:
// the value is clamped and inRange becomes false.
int clampedInt(const char* s, bool& inRange) {
  errno = 0;
  long value = std::strtol(s, nullptr, 10);
  inRange = errno == 0 && value >= INT_MIN && value <= INT_MAX;
  errno = 0;
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

// Room for any "%.*g" or "%.*f" text at a precision of at most 100: the longest, "%.100f" of
// -DBL_MAX, has 411 characters.
constexpr long kRealTextRoom = 512;
constexpr long kMaxRealPrecision = 100;

// Writes v with format at precision p into buffer; the length, or -1 when it does not fit.
long formatReal(char* buffer, const char* format, long p, double v) {
  int length = std::snprintf(buffer, kRealTextRoom, format, static_cast<int>(p), v);
  return length >= 0 && length < kRealTextRoom ? length : -1;
}

} // namespace

VEKCNumericScope::VEKCNumericScope() : previous(static_cast<locale_t>(0)) {
  if (locale_t c = cLocale())
    previous = uselocale(c);
}

VEKCNumericScope::~VEKCNumericScope() {
  if (previous != static_cast<locale_t>(0))
    uselocale(previous);
}

void vekRemoveTrailingBlanks(char* s) {
  if (s)
    vekRemoveTrailingBlanksN(s, static_cast<unsigned>(std::strlen(s)));
}

void vekRemoveTrailingBlanksN(char* s, unsigned n) {
  if (!s)
    return;
  while (n > 0 && s[n - 1] == ' ')
    --n;
  s[n] = '\0';
}

unsigned vekIsBlankString(const char* s) {
  if (!s)
    return 1;
  while (*s == ' ')
    ++s;
  return *s == '\0' || isWhiteSpaceText(s) ? 1 : 0;
}

char* vekNewStr(const char* s) {
  if (!s)
    return nullptr;
  size_t size = std::strlen(s) + 1;
  char* copy = new char[size];
  std::memcpy(copy, s, size);
  return copy;
}

long vekStringToInteger(const char* s, int& ok) {
  ok = 0;
  if (!s)
    return 0;
  VEKCNumericScope cForm;
  int realOk = 0;
  double real = checkedStrtod(s, realOk);
  bool inRange = false;
  int integer = clampedInt(s, inRange);
  ok = realOk && inRange && real == integer ? 1 : 0;
  return integer;
}

double vekStringToReal(const char* s, int& ok) {
  ok = 0;
  if (!s)
    return 0;
  return checkedStrtod(s, ok);
}

double vekStringToRealC(char* s, int& ok) {
  ok = 0;
  if (!s)
    return 0;
  const char* separator = std::strpbrk(s, ".,");
  if (separator && *separator == ',')
    return 0; // a decimal comma is never the C form, whatever the thread's locale
  double quick = 0;
  if (quickCForm(s, quick)) {
    ok = 1;
    return quick;
  }
  VEKCNumericScope cForm;
  return checkedStrtod(s, ok);
}

double vekStringToRealAnySep(char* s, int& ok) {
  ok = 0;
  if (!s)
    return 0;
  const char* separator = std::strpbrk(s, ".,");
  double quick = 0;
  if ((!separator || *separator == '.') && quickCForm(s, quick)) {
    ok = 1;
    return quick;
  }
  VEKCNumericScope cForm;
  if (!separator || *separator == '.')
    return checkedStrtod(s, ok);
  std::string copy(s); // the caller's text may be read-only: the point goes into a copy
  copy[separator - s] = '.';
  return checkedStrtod(copy.c_str(), ok);
}

int vekRealToString(double v, long precision, long width, char* dst) {
  if (!dst || width < 0)
    return 0; // no room even for the terminating NUL
  long p = precision >= kMaxRealPrecision ? kMaxRealPrecision : (precision < 0 ? 0 : precision);
  if (width < p)
    p = width;
  char general[kRealTextRoom];
  char fixed[kRealTextRoom];
  // The width counts the text exactly as the C runtime writes it, exponents included; glibc writes
  // at least two exponent digits ("1e-05"), the C-standard form every reader of our texts accepts.
  for (;;) {
    const char* text = general;
    long length = formatReal(general, "%.*g", p, v);
    if (length < 0 || length > width) {
      long fixedLength = formatReal(fixed, "%.*f", p, v);
      if (fixedLength >= 0 && (length < 0 || fixedLength < length)) {
        text = fixed;
        length = fixedLength;
      }
    }
    if (length >= 0 && length <= width) {
      std::memcpy(dst, text, static_cast<size_t>(length) + 1);
      return 1;
    }
    p -= length >= 0 && length < width + 3 ? 1 : 2;
    if (p <= 0) {
      dst[0] = '\0';
      return 0;
    }
  }
}

int vekRealToStringC(double v, long precision, long width, char* dst) {
  VEKCNumericScope cForm; // the text is written with '.' directly, so no separator needs replacing
  return vekRealToString(v, precision, width, dst);
}

int vekRoundTripRealText(double v, int leastDigits, char* dst) {
  if (!dst)
    return 0;
  dst[0] = '\0';
  if (!std::isfinite(v))
    return 0;
  // to_chars and from_chars use the C form whatever the locale; 17 significant digits read back
  // as the same double for every finite one.
  for (int digits = std::clamp(leastDigits, 1, 17);; ++digits) {
    const std::to_chars_result written =
        std::to_chars(dst, dst + kVekRoundTripTextRoom - 1, v, std::chars_format::general, digits);
    if (written.ec != std::errc())
      return 0;
    *written.ptr = '\0';
    double back = 0.0;
    const std::from_chars_result read = std::from_chars(dst, written.ptr, back);
    if (digits >= 17 || (read.ec == std::errc() && back == v && std::signbit(back) == std::signbit(v)))
      return static_cast<int>(written.ptr - dst);
  }
}

unsigned vekCountWords(const char* s) {
  if (!s)
    return 0;
  unsigned words = 0;
  bool inWord = false;
  for (; *s; ++s) {
    bool space = std::isspace(static_cast<unsigned char>(*s)) != 0;
    if (!space && !inWord)
      ++words;
    inWord = !space;
  }
  return words;
}

// ---------------------------------------------------------------------------------------------
// Password scrambler. Scrambling is NOT encryption: the keystream is reversible by anyone who has
// the seed, and the default seed ships with the system. It only keeps the database password in text
// parameter files from being read at a glance; protect those files with their permissions.

namespace {

// The seed when VEK_PASSWORD_KEY is unset or invalid. Texts scrambled under one seed can be read
// only under the same seed, so a site that sets the variable must set it for writers and readers.
constexpr uint32_t kDefaultPasswordSeed = 0x2F6B4C1Du;
constexpr uint32_t kKeyMultiplier = 1664525u;
constexpr uint32_t kKeyIncrement = 1013904223u;

// VEK_PASSWORD_KEY as a decimal unsigned 32-bit number (digits only), else the default seed.
uint32_t passwordSeed() {
  const char* text = std::getenv("VEK_PASSWORD_KEY");
  if (!text || !*text)
    return kDefaultPasswordSeed;
  uint64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9')
      return kDefaultPasswordSeed;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX)
      return kDefaultPasswordSeed;
  }
  return static_cast<uint32_t>(value);
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterHandle = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's default converter, opened for one call; null (with the message) when it cannot be opened.
ConverterHandle openDefaultConverter() {
  UErrorCode status = U_ZERO_ERROR;
  ConverterHandle converter(ucnv_open(nullptr, &status));
  if (U_FAILURE(status) || !converter) {
    std::fputs("Error: could not create converter\n", stderr);
    return nullptr;
  }
  return converter;
}

// A password longer than this is refused: its UTF-16 and number texts would exceed ICU's lengths.
constexpr size_t kMaxPasswordBytes = INT32_MAX / 16;

// The text in the converter's code page as UTF-16 big-endian bytes.
std::vector<char> toUtf16BigEndian(UConverter& converter, const char* text, int32_t length) {
  std::vector<UChar> units(static_cast<size_t>(length) + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t count = ucnv_toUChars(&converter, units.data(), length + 1, text, length, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) { // a code page that yields more units than bytes
    units.resize(static_cast<size_t>(count) + 1);
    status = U_ZERO_ERROR;
    count = ucnv_toUChars(&converter, units.data(), count + 1, text, length, &status);
  }
  if (U_FAILURE(status))
    count = 0;
  std::vector<char> bytes;
  bytes.reserve(2 * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<char>(units[i] >> 8));
    bytes.push_back(static_cast<char>(units[i] & 0xFF));
  }
  return bytes;
}

// Each byte as the decimal number of its value read as a signed 8-bit number and widened to an
// unsigned 16-bit one (0x80 gives 65408), each number followed by one blank.
char* numbersText(const std::vector<char>& bytes) {
  char* text = new char[6 * bytes.size() + 1]; // at most five digits and a blank per byte
  char* end = text;
  for (char byte : bytes) {
    auto value = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(byte)));
    end += std::sprintf(end, "%u ", static_cast<unsigned>(value));
  }
  *end = '\0';
  return text;
}

// The low 8 bits of every word of text read as a decimal number; a word that is no number gives 0.
std::vector<char> bytesOfNumbers(const char* text) {
  std::vector<char> bytes;
  bytes.reserve(vekCountWords(text));
  if (!text)
    return bytes;
  for (const char* p = text; *p;) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    bytes.push_back(static_cast<char>(std::strtoul(p, nullptr, 10) & 0xFF));
    while (*p && !std::isspace(static_cast<unsigned char>(*p)))
      ++p;
  }
  return bytes;
}

// UTF-16 big-endian bytes (an odd last byte is ignored) in the converter's code page, in a new
// NUL-terminated buffer. The room comes from the converter's own largest bytes per unit; a stateful
// converter that needs more gets the exact size it reports.
char* fromUtf16BigEndian(UConverter& converter, const std::vector<char>& bytes) {
  std::vector<UChar> units(bytes.size() / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<UChar>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                  static_cast<unsigned char>(bytes[2 * i + 1]));
  auto count = static_cast<int32_t>(units.size());
  int32_t room = count * ucnv_getMaxCharSize(&converter);
  char* text = new char[static_cast<size_t>(room) + 1];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_fromUChars(&converter, text, room, units.data(), count, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    delete[] text;
    room = length;
    text = new char[static_cast<size_t>(room) + 1];
    status = U_ZERO_ERROR;
    length = ucnv_fromUChars(&converter, text, room, units.data(), count, &status);
  }
  if (U_FAILURE(status) || length > room)
    length = 0;
  text[length] = '\0';
  return text;
}

} // namespace

void vekScrambleBytes(char* buffer, unsigned n) {
  if (!buffer)
    return;
  // The key depends only on the seed, the count and the position, never on the bytes, so a second
  // run over the result produces the same key bytes and restores the input.
  uint32_t key = passwordSeed();
  for (unsigned i = n; i-- > 0;) {
    key = key * kKeyMultiplier + kKeyIncrement + i;
    buffer[i] = static_cast<char>(buffer[i] ^ static_cast<char>(key >> 24));
  }
}

char* vekScramblePassword(const char* password) {
  ConverterHandle converter = openDefaultConverter();
  if (!converter || !password)
    return nullptr;
  size_t length = std::strlen(password);
  if (length > kMaxPasswordBytes)
    return nullptr;
  std::vector<char> bytes = toUtf16BigEndian(*converter, password, static_cast<int32_t>(length));
  converter.reset();
  vekScrambleBytes(bytes.data(), static_cast<unsigned>(bytes.size()));
  return numbersText(bytes);
}

char* vekUnscramblePassword(const char* text) {
  std::vector<char> bytes = bytesOfNumbers(text);
  if (bytes.size() > kMaxPasswordBytes)
    bytes.resize(kMaxPasswordBytes); // beyond any text the scrambler writes; keeps ICU lengths valid
  vekScrambleBytes(bytes.data(), static_cast<unsigned>(bytes.size()));
  ConverterHandle converter = openDefaultConverter();
  if (!converter)
    return nullptr;
  return fromUtf16BigEndian(*converter, bytes);
}
