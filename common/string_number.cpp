// The number members of VEKString: decimal and width-limited real texts in the C form or with a
// locale's decimal separator, and checked parsing of a string's bytes. The C forms switch only the
// calling thread's locale (VEKCNumericScope); the NLS forms take the separator from a VEKLocale.
#include "common/string.h"

#include "common/number_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Longer than any text vekRealToString can produce (at most 411 characters at precision 100), so a
// wider limit changes no result and the buffer stays bounded whatever width the caller gives.
constexpr unsigned kMaxRealTextWidth = 511;

// Every double's exact value ends within 1074 digits after the point, so a higher precision would
// only add zeros; it is cut here so that no precision can demand an unbounded text.
constexpr unsigned kMaxDecimalPrecision = 1100;

// cvValid is shared by every thread that wants no flag; it is left alone so that those callers do
// not race on it.
void setValid(int& valid, int value) {
  if (&valid != &VEKString::cvValid)
    valid = value;
}

void replaceByte(std::string& text, char from, char to) {
  for (char& c : text)
    if (c == from)
      c = to;
}

// The width-limited C-form text of v; empty with valid = 0 when none fits.
std::string realTextC(double v, int& valid, unsigned precision, unsigned width) {
  char buffer[kMaxRealTextWidth + 1];
  unsigned limit = width < kMaxRealTextWidth ? width : kMaxRealTextWidth;
  int fits = vekRealToStringC(v, static_cast<long>(precision), static_cast<long>(limit), buffer);
  setValid(valid, fits ? 1 : 0);
  return fits ? std::string(buffer) : std::string();
}

// v written with "%.*f" in the calling thread's current locale.
std::string fixedText(double v, unsigned precision) {
  int p = static_cast<int>(precision < kMaxDecimalPrecision ? precision : kMaxDecimalPrecision);
  int length = std::snprintf(nullptr, 0, "%.*f", p, v);
  if (length < 0)
    return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), "%.*f", p, v);
  text.resize(static_cast<size_t>(length));
  return text;
}

VEKString toString(const std::string& text) {
  return VEKString(text.data(), static_cast<unsigned>(text.size()));
}

} // namespace

VEKString VEKString::fromInt(long v) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld", v);
  return VEKString(text);
}

VEKString VEKString::fromSmallInt(short v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", v);
  return VEKString(text);
}

VEKString VEKString::fromNumber(unsigned long v) {
  char text[32];
  std::snprintf(text, sizeof text, "%lu", v);
  return VEKString(text);
}

VEKString VEKString::fromRealC(double v, int& valid, unsigned precision, unsigned width) {
  return toString(realTextC(v, valid, precision, width));
}

VEKString VEKString::fromRealNLS(double v, int& valid, VEKLocale& l, unsigned precision, unsigned width) {
  std::string text = realTextC(v, valid, precision, width);
  replaceByte(text, '.', l.getDecimalSeparator());
  return toString(text);
}

VEKString VEKString::fromRealCDecimal(double v, unsigned precision) {
  VEKCNumericScope cForm;
  return toString(fixedText(v, precision));
}

VEKString VEKString::fromRealNLSDecimal(double v, VEKLocale& l, unsigned precision) {
  std::string text = fixedText(v, precision);
  replaceByte(text, '.', l.getDecimalSeparator());
  return toString(text);
}

// The parsers read a private, NUL-terminated copy of the bytes: a string made over a caller's
// buffer need not be terminated, and the C parsers must not see past its length.

long VEKString::asInteger(int& ok) const {
  std::string text(c_str(), length());
  return vekStringToInteger(text.c_str(), ok);
}

short VEKString::asSmallInt(int& ok) const {
  return static_cast<short>(asInteger(ok));
}

unsigned long VEKString::asNumber(int& ok) const {
  ok = 0;
  if (length() == 0)
    return 0;
  std::string text(c_str(), length());
  char* end = nullptr;
  errno = 0;
  unsigned long value = std::strtoul(text.c_str(), &end, 10);
  // A number beyond the type (strtoul gives its largest value) or a negative one (strtoul wraps it
  // around) is not the number the text says.
  const bool range = errno == ERANGE;
  errno = 0;
  const size_t sign = text.find_first_not_of(" \t\n\v\f\r");
  const bool negative = sign != std::string::npos && text[sign] == '-';
  ok = end == text.c_str() + text.size() && !range && !negative ? 1 : 0; // anything after the digits, a blank too, fails
  return value;
}

double VEKString::asRealC(int& ok) const {
  std::string text(c_str(), length());
  return vekStringToRealC(&text[0], ok);
}

double VEKString::asDoubleC(int& ok) const {
  return asRealC(ok);
}

double VEKString::asRealNLS(int& ok, VEKLocale& l) const {
  std::string text(c_str(), length());
  replaceByte(text, l.getDecimalSeparator(), '.');
  return vekStringToRealC(&text[0], ok);
}

double VEKString::asDoubleNLS(int& ok, VEKLocale& l) const {
  std::string text(c_str(), length());
  replaceByte(text, l.getDecimalSeparator(), '.');
  return vekStringToReal(text.c_str(), ok);
}
