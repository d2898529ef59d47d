// Number texts in the C form (always a '.' decimal point, whatever the runtime's or user's locale) for
// everything another program or a later run reads, checked parsing, width-limited formatting, and the
// scrambler of database passwords kept in text parameter files.
// Parsing never raises: a failure is reported through ok = 0 and the value the C routine gave.
// The C forms switch only the calling thread's locale, never the process-wide one; no function
// writes into the caller's text, even where a signature takes char*.
#pragma once

#include <locale.h>

//! Removes trailing blanks (byte 0x20 only) in place.
void vekRemoveTrailingBlanks(char* s);
//! Removes trailing blanks among the first n bytes; a NUL follows the last non-blank byte, so s
//! holds n + 1 bytes when its byte n - 1 may be other than a blank.
void vekRemoveTrailingBlanksN(char* s, unsigned n);
//! 1 for a null pointer, an empty text or white space only (0x20 or ICU white space, read through
//! the calling thread's default converter), else 0.
unsigned vekIsBlankString(const char* s);
//! A new NUL-terminated copy of s (free with delete[]); null for a null s.
char* vekNewStr(const char* s);
//! Checked integer parsing of the C form: ok = 1 when the text is a number equal to its int value,
//! with nothing but blanks after it; the int value (clamped, with ok = 0, beyond the int range) is
//! returned in every case.
long vekStringToInteger(const char* s, int& ok);
//! Checked parsing of a real in the calling thread's current numeric locale.
double vekStringToReal(const char* s, int& ok);
//! Checked parsing of the C form ('.' decimal point; a ',' before any '.' gives 0 and ok = 0).
double vekStringToRealC(char* s, int& ok);
//! Checked parsing that takes ',' or '.' as the decimal separator.
double vekStringToRealAnySep(char* s, int& ok);
//! The shortest adequate text of v within width characters, in the calling thread's current
//! locale (dst holds width + 1 bytes): 1, or 0 and an empty dst when no text fits.
int vekRealToString(double v, long precision, long width, char* dst);
//! vekRealToString in the C form: the decimal separator is always '.'.
int vekRealToStringC(double v, long precision, long width, char* dst);
//! The room a round-trip text needs: sign, 17 digits, point, exponent and the NUL.
constexpr int kVekRoundTripTextRoom = 32;
//! The C-form "%g" text of a finite v with the fewest significant digits, at least leastDigits
//! (1 to 17), that reads back as v itself: a number that leastDigits show keeps that text, any
//! other gets as many more digits as it needs (17 at most always do). dst holds
//! kVekRoundTripTextRoom bytes; returns the length written, 0 for a value that is not finite.
int vekRoundTripRealText(double v, int leastDigits, char* dst);
//! Number of maximal runs of characters that are not white space (C isspace); 0 for null.
unsigned vekCountWords(const char* s);

//! The scrambled text of a password: decimal numbers each followed by one blank (free with
//! delete[]); null for a null password or when no converter can be opened.
char* vekScramblePassword(const char* password);
//! The password restored from a scrambled text, in the code page of ICU's default converter (free
//! with delete[]); null when no converter can be opened.
char* vekUnscramblePassword(const char* text);
//! The keystream over n bytes, in place; applying it twice restores the bytes. The seed comes from
//! VEK_PASSWORD_KEY (a decimal unsigned 32-bit number) when that is set and valid.
void vekScrambleBytes(char* buffer, unsigned n);

//! While alive, the calling thread formats and parses numbers in the C form; the thread's previous
//! locale comes back at destruction. Other threads and the process-wide locale are not touched.
class VEKCNumericScope {
public:
  //! Switches the calling thread to the C locale.
  VEKCNumericScope();
  //! Restores the thread's previous locale.
  ~VEKCNumericScope();
  VEKCNumericScope(const VEKCNumericScope&) = delete;
  VEKCNumericScope& operator=(const VEKCNumericScope&) = delete;

private:
  locale_t previous;
};
