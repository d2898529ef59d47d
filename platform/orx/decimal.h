// Exact decimal numbers of the embedded ORX. DECIMAL(p,s) values are stored as their decimal text with
// exactly s fraction digits ("1200.50"), compared by the ORX_DECIMAL collation, normalized on every write
// by ORX_DECIMAL(value, p, s) and summed exactly by SUM; nothing passes through a double on the way.
#pragma once

#include <sqlite3.h>

#include <string>

namespace orx {

//! A decimal number: digits × 10^exponent. Trailing zeros are kept, so the scale written survives.
struct Decimal {
  bool negative = false;  //!< sign (never set for zero)
  std::string digits;     //!< decimal digits without leading zeros; empty for zero
  long exponent = 0;      //!< power of ten of the last digit

  //! Number of fraction digits (0 for whole numbers).
  int scale() const { return exponent < 0 ? static_cast<int>(-exponent) : 0; }
  //! Number of digits before the decimal point.
  long integerDigits() const { return static_cast<long>(digits.size()) + exponent; }
};

//! Parses a number text ("-12.50", " +3 ", ".5", "1.0e+20"); false when it is no number or its exponent
//! lies beyond what any DECIMAL or DOUBLE value needs.
bool parseDecimal(const char* text, size_t length, Decimal& out);
//! The same, null on success, else the SQLSTATE: "22018" for text that is no number, "22003" for a
//! number whose exponent lies beyond every numeric type.
const char* readDecimalText(const char* text, size_t length, Decimal& out);
//! A double as the 15 significant digits it holds exactly (what SQLite keeps when it makes text of one).
bool decimalFromReal(double value, Decimal& out);
//! A double as the shortest digits that read back as the same double (17 significant at most): what a
//! DOUBLE or REAL value is when a DECIMAL takes it (a CAST, an assignment, a bound double).
bool decimalFromDouble(double value, Decimal& out);
//! -1, 0 or 1 as a is less than, equal to or greater than b.
int compareDecimal(const Decimal& a, const Decimal& b);
//! The exact sum a + b (its exponent the smaller of the two).
Decimal addDecimal(const Decimal& a, const Decimal& b);
//! The text of value with exactly scale fraction digits; further digits are cut off (toward zero).
std::string formatDecimal(const Decimal& value, int scale);
//! Text of a DECIMAL(precision, scale) value: false with a "xxxxx: text" error when it does not fit.
bool decimalText(const Decimal& value, int precision, int scale, std::string& text, std::string& error);
//! A number text whose magnitude lies below every numeric type's smallest (parseDecimal reads it as 0,
//! "1e-400"): "1e-339" or "-1e-339", which no type's value lies between either and 0, so that it compares
//! with every DECIMAL and integer as its own value does. Null for any other text.
const char* belowEveryType(const char* text, size_t length);
//! True for a numeric literal the dialect must keep as written because a double cannot hold it exactly
//! (a fraction or an integer beyond 64 bits, with more than 15 significant digits).
bool needsExactLiteral(const std::string& literal);

//! Reads a number text the way ORX casts text to DOUBLE: blanks around an integer, decimal or exponent
//! form; no hexadecimal, no "inf" or "nan". Returns null on success, else the SQLSTATE: "22018" for text
//! that is no number, "22003" for a number beyond a double.
const char* readRealText(const char* text, size_t length, double& out);
//! The same for integer types: the fraction is cut toward zero ("12.9" gives 12, "1e3" 1000), "22003"
//! when the value lies outside [low, high].
const char* readIntegerText(const char* text, size_t length, long long low, long long high, long long& out);
//! Text read as a value of the numeric type a letter names ('S' SMALLINT, 'I' INTEGER, 'B' BIGINT, 'R'
//! REAL, 'D' DOUBLE): integer types give integer, the others real. Null on success, else the SQLSTATE.
const char* readTypedNumber(char type, const char* text, size_t length, long long& integer, double& real);
//! Fails the call with sqlstate ("22018" or "22003") for value given where a number of the type a letter
//! names is read.
void numberError(sqlite3_context* ctx, const char* sqlstate, char type, sqlite3_value* value);
//! A number SQLite holds (an integer when isWhole, else the double real) as a column of the numeric type
//! a letter names stores it: integer types give integer (a double cut toward zero), the others real.
//! Null on success, else "22003" for a value beyond the type (infinity and NaN included).
const char* storedNumber(char type, bool isWhole, long long whole, double real, long long& integer, double& outReal);
//! A double cut toward zero to a whole number within [low, high], as a DECIMAL takes it: from 2^53 up
//! the number its shortest digits name (1.2915638270260502e17 is 129156382702605020), except -2^63,
//! which is itself. Null on success, else "22003" (infinity and NaN too).
const char* wholeOfDouble(double real, long long low, long long high, long long& out);
//! True when a double rounds to a single (REAL) value: its magnitude lies below the point halfway
//! between REAL's largest value and the next power of two (3.4028235e38 is REAL's largest value).
bool withinReal(double value);
//! A double within REAL (withinReal) as a REAL holds it: the nearest single precision value, 0
//! included, never a negative zero.
double nearestReal(double value);
//! Text (a number as readRealText reads it) as a REAL holds it: the single nearest its digits, not the
//! single nearest the double nearest them. Null on success, else "22003" beyond REAL or "22018".
const char* readSingleText(const char* text, size_t length, double& out);
//! True for the letters of integer types.
inline bool isIntegerTypeCode(char type) { return type == 'S' || type == 'I' || type == 'B'; }

//! Registers the ORX_DECIMAL collation and function the exact SUM aggregate (ORX_SUM) and
//! ORX_NUMBER(value, type), the value of a SMALLINT, INTEGER, BIGINT, REAL or DOUBLE column or cast, on db.
int registerDecimalFunctions(sqlite3* db);

}  // namespace orx
