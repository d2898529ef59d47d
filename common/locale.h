// A user's locale for texts meant for people: an owned ICU locale and the one-byte decimal separator
// that number texts show in place of the point. Every thread has a default one, kept by VEKString
// (getDefaultLocale / setDefaultLocale).
#pragma once

#include <unicode/locid.h>

class VEKLocale {
public:
  //! The process's default ICU locale with the separator '.'.
  VEKLocale();
  //! Adopts l (a null l stands for the process's default locale) and reads its decimal separator.
  explicit VEKLocale(icu::Locale* l);
  //! A copy with its own ICU locale.
  VEKLocale(const VEKLocale& other);
  //! Copies the ICU locale into an owned one and the separator; assignment to itself changes nothing.
  VEKLocale& operator=(const VEKLocale& other);
  //! Deletes the owned ICU locale.
  ~VEKLocale();

  //! The ICU locale (case mapping rules, message bundle selection).
  const icu::Locale& getLocale() const { return *locale; }
  //! The locale's decimal separator when it is an ASCII character, else '.' (also for an empty
  //! symbol); 0 when ICU failed.
  char getDecimalSeparator() const { return decimalSeparator; }

private:
  static char readDecimalSeparator(const icu::Locale& l);

  icu::Locale* locale;
  char decimalSeparator;
};
