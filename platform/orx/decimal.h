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
//! A double as the 15 significant digits it holds exactly (what SQLite keeps when it makes text of one).
bool decimalFromReal(double value, Decimal& out);
//! -1, 0 or 1 as a is less than, equal to or greater than b.
int compareDecimal(const Decimal& a, const Decimal& b);
//! The exact sum a + b (its exponent the smaller of the two).
Decimal addDecimal(const Decimal& a, const Decimal& b);
//! The text of value with exactly scale fraction digits; further digits are cut off (toward zero).
std::string formatDecimal(const Decimal& value, int scale);
//! Text of a DECIMAL(precision, scale) value: false with a "xxxxx: text" error when it does not fit.
bool decimalText(const Decimal& value, int precision, int scale, std::string& text, std::string& error);
//! True for a numeric literal the dialect must keep as written because a double cannot hold it exactly
//! (a fraction or an integer beyond 64 bits, with more than 15 significant digits).
bool needsExactLiteral(const std::string& literal);

//! Registers the ORX_DECIMAL collation and function and the exact SUM aggregate (ORX_SUM) on db.
int registerDecimalFunctions(sqlite3* db);

}  // namespace orx
