// VEKLocale: an owned ICU locale and the decimal separator read once from its number symbols.
#include "common/locale.h"

#include <unicode/dcfmtsym.h>

VEKLocale::VEKLocale() : locale(new icu::Locale()), decimalSeparator('.') {}

VEKLocale::VEKLocale(icu::Locale* l)
    : locale(l ? l : new icu::Locale()), decimalSeparator(readDecimalSeparator(*locale)) {}

VEKLocale::VEKLocale(const VEKLocale& other)
    : locale(new icu::Locale(*other.locale)), decimalSeparator(other.decimalSeparator) {}

VEKLocale& VEKLocale::operator=(const VEKLocale& other) {
  if (this == &other)
    return *this;
  icu::Locale* copy = new icu::Locale(*other.locale);
  delete locale;
  locale = copy;
  decimalSeparator = other.decimalSeparator;
  return *this;
}

VEKLocale::~VEKLocale() { delete locale; }

// Only the low 8 bits of the first unit are kept: number texts put one byte in place of the point.
// A separator outside ASCII (the Arabic one of U+066B, of Arabic, Persian or Urdu locales) has no such
// byte, and its low 8 bits would be a letter ("0k5"): those locales get the point, which is also their
// separator with the Latin digits that every number text of the system is written in.
char VEKLocale::readDecimalSeparator(const icu::Locale& l) {
  if (l.isBogus())
    return 0;
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(l, status);
  if (U_FAILURE(status))
    return 0;
  const icu::UnicodeString& separator =
      symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
  UChar unit = separator.isEmpty() ? 0xFFFF : separator.charAt(0);
  return unit > 0x7F ? '.' : static_cast<char>(unit);
}
