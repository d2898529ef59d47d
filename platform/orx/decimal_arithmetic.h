// Exact arithmetic of DECIMAL values as scaled 128-bit integers: the operations the dialect writes for
// DECIMAL operands (with integers beside them), each giving the precision and scale of its result type.
// A DECIMAL has at most 31 digits, so its values and every exact sum of them fit; a product or quotient
// whose intermediate digits do not is worked out on digit strings, never through a double.
#pragma once

#include <sqlite3.h>

#include <cstddef>

namespace orx {

__extension__ typedef __int128 DecimalUnits;

//! A decimal value: units / 10^scale, with at most kScaledDigits digits in units.
struct ScaledDecimal {
  DecimalUnits units = 0;
  int scale = 0;
};

//! The most digits a scaled value holds (every DECIMAL value, and room for exact sums of them).
constexpr int kScaledDigits = 37;
//! Room for the text of any scaled value (sign, digits, point, terminator).
constexpr size_t kScaledTextBytes = 48;

//! Reads a number text in plain form ("-12.50", " 3 ", ".5"); false for any other form (an exponent, no
//! digits, more than kScaledDigits digits). Allocates nothing: the fast path of every reader below.
bool readPlainScaled(const char* text, size_t length, ScaledDecimal& out);
//! Reads any value SQLite hands a DECIMAL operation: an integer, a double (as the 15 digits it holds),
//! a number text in any form. Null on success, else the SQLSTATE: "22018" no number, "22003" too many
//! digits. value must not be NULL.
const char* scaledFromValue(sqlite3_value* value, ScaledDecimal& out);
//! a op b into r, r in DECIMAL(precision, scale), further fraction digits cut off toward zero. op is
//! '+', '-', '*', '/', 'n' (the negation of b) or 'c' (b as it is). Null on success, else the error
//! message ("22003: ..." when r lies beyond the precision, kDivisionByZero for a zero divisor).
const char* scaledOperation(char op, const ScaledDecimal& a, const ScaledDecimal& b, int precision, int scale,
                            ScaledDecimal& r);
//! The message every division (and MOD) by zero is refused with, whatever its operands' types.
inline constexpr const char* kDivisionByZero = "22012: A division by zero was attempted";
//! The text of value with its scale's fraction digits into buffer (kScaledTextBytes); its length.
size_t scaledText(const ScaledDecimal& value, char* buffer);
//! -1, 0 or 1 as a is less than, equal to or greater than b.
int compareScaled(const ScaledDecimal& a, const ScaledDecimal& b);
//! The sum a + b into a; false when it leaves kScaledDigits digits (a unchanged then).
bool addScaled(ScaledDecimal& a, const ScaledDecimal& b);

//! Registers ORX_AS_NUMBER(value, exact): a text compared with a number read as a number (22018 when it is
//! none); exact 1 keeps its digits as they are written (beside a DECIMAL), 0 gives an integer or a double,
//! 2 (beside an integer) gives a value with a fraction as the number halfway between its neighbouring
//! integers, which compares with every integer as the value itself does; 3 (a double beside a DECIMAL)
//! gives a double as the shortest digits that read back as it, a text as exact 1 does; 4 and 5 (a parameter
//! marker computed with a DOUBLE or a REAL) give a text as the double a column of that type stores of it, a
//! number as it is. And ORX_INTEGER_KEY(decimal): the
//! value an integer column holds where it equals the DECIMAL (its text, or the integer or double a DECIMAL
//! column of an earlier release kept): the integer when the value is whole and within 64 bits, else a value
//! no integer equals; NULL for NULL. And ORX_NULLIF_NUMBER(a, b, mode): NULL where a, read as
//! ORX_AS_NUMBER(a, mode) reads it, equals the number b, else a as it is; mode 4 compares an integer a
//! with b as the doubles nearest them.
int registerDecimalArithmetic(sqlite3* db);

}  // namespace orx
