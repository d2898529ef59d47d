// Value conversions of the call-level interface. See cli_convert.h.
#include "platform/orx/cli_convert.h"

#include "platform/orx/decimal.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/sql_functions.h"
#include "platform/orx/temporal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace orx {

namespace {

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos)
    return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::string realText(double value) {
  char buffer[kShortestRealSize];
  return std::string(buffer, shownRealText(value, buffer));
}

// The outcome of a number text that failed to read with the SQLSTATE failure: beyond the type or no number.
Outcome textFailure(const char* failure) {
  return std::strcmp(failure, "22003") == 0 ? Outcome::OutOfRange : Outcome::NotANumber;
}

// The value as a real number: text that is no number and binary data are none, a text beyond a double
// is out of its range.
Outcome asReal(const Value& value, double& out) {
  switch (value.type) {
  case SQLITE_INTEGER: out = static_cast<double>(value.integer); return Outcome::Ok;
  case SQLITE_FLOAT: out = value.real; return Outcome::Ok;
  case SQLITE_TEXT: {
    const std::string_view text = value.data();
    const char* failure = readRealText(text.data(), text.size(), out);
    return failure ? textFailure(failure) : Outcome::Ok;
  }
  default: return Outcome::NotANumber;
  }
}

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 WideMagnitude;

// A number value read as a whole number, cut toward zero, and whether a nonzero fraction went.
struct Whole {
  Wide value = 0;
  bool fractionCut = false;
};

// The value as a number with its exact digits: an integer's, a double's shortest, a text's as written.
Outcome decimalOf(const Value& value, Decimal& out) {
  switch (value.type) {
  case SQLITE_INTEGER: {
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, value.integer);
    return parseDecimal(text, static_cast<size_t>(written.ptr - text), out) ? Outcome::Ok : Outcome::NotANumber;
  }
  case SQLITE_FLOAT:
    if (!std::isfinite(value.real))
      return Outcome::OutOfRange;
    return decimalFromDouble(value.real, out) ? Outcome::Ok : Outcome::OutOfRange;
  case SQLITE_TEXT: {
    const std::string_view text = value.data();
    const char* failure = readDecimalText(text.data(), text.size(), out);
    return failure ? textFailure(failure) : Outcome::Ok;
  }
  default: return Outcome::NotANumber;
  }
}

// The value as a whole number: one reading per source type, whatever the width and sign of the C
// integer it goes into. Beyond 30 digits it is beyond every C integer (OutOfRange).
Outcome wholeOf(const Value& value, Whole& out) {
  if (value.type == SQLITE_INTEGER) {
    out.value = value.integer;
    return Outcome::Ok;
  }
  if (value.type == SQLITE_FLOAT) {
    if (!std::isfinite(value.real))
      return Outcome::OutOfRange;
    const double cut = std::trunc(value.real);
    if (std::fabs(cut) >= 0x1p100)
      return Outcome::OutOfRange;
    out.value = static_cast<Wide>(cut);
    out.fractionCut = cut != value.real;
    return Outcome::Ok;
  }
  Decimal d;
  const Outcome read = decimalOf(value, d);
  if (read != Outcome::Ok)
    return read;
  const long whole = d.digits.empty() ? 0 : d.integerDigits();
  if (whole > 30)
    return Outcome::OutOfRange;
  Wide magnitude = 0;
  for (long i = 0; i < whole; ++i)
    magnitude = magnitude * 10 + (static_cast<size_t>(i) < d.digits.size() ? d.digits[i] - '0' : 0);
  for (size_t i = whole > 0 ? static_cast<size_t>(whole) : 0; i < d.digits.size(); ++i)
    out.fractionCut = out.fractionCut || d.digits[i] != '0';
  out.value = d.negative ? -magnitude : magnitude;
  return Outcome::Ok;
}

// The value as an integer within [low, high]; a fraction is cut toward zero (FractionCut).
Outcome asInteger(const Value& value, Wide low, Wide high, Wide& out) {
  Whole whole;
  const Outcome read = wholeOf(value, whole);
  if (read != Outcome::Ok)
    return read;
  if (whole.value < low || whole.value > high)
    return Outcome::OutOfRange;
  out = whole.value;
  return whole.fractionCut ? Outcome::FractionCut : Outcome::Ok;
}

// The value as a numeric structure of shape's scale (the value's own with no precision): its
// magnitude cut toward zero to that scale; OutOfRange beyond 16 bytes or beyond shape's precision.
Outcome asNumeric(const Value& value, NumericShape shape, SQL_NUMERIC_STRUCT& out) {
  Decimal d;
  const Outcome read = decimalOf(value, d);
  if (read != Outcome::Ok)
    return read;
  // A value's own scale goes no further than the 38 digits a structure's magnitude holds about: a
  // double's tiny fraction (1e-300) is cut there like any other fraction.
  const int scale = shape.precision > 0 ? shape.scale : std::min(d.scale(), 38);
  const long shift = d.exponent + scale;  // power of ten of the last digit in units of the scale
  const long kept = shift >= 0 ? static_cast<long>(d.digits.size()) : static_cast<long>(d.digits.size()) + shift;
  constexpr WideMagnitude kMax = ~static_cast<WideMagnitude>(0);
  WideMagnitude magnitude = 0;
  bool fractionCut = false;
  int digitCount = 0;
  for (long i = 0; i < static_cast<long>(d.digits.size()); ++i) {
    const unsigned digit = static_cast<unsigned>(d.digits[static_cast<size_t>(i)] - '0');
    if (i >= kept) {
      fractionCut = fractionCut || digit != 0;
      continue;
    }
    if (magnitude > (kMax - digit) / 10)
      return Outcome::OutOfRange;
    magnitude = magnitude * 10 + digit;
  }
  for (long i = 0; magnitude != 0 && i < shift; ++i) {
    if (magnitude > kMax / 10)
      return Outcome::OutOfRange;
    magnitude *= 10;
  }
  for (WideMagnitude rest = magnitude; rest != 0; rest /= 10)
    ++digitCount;
  if (shape.precision > 0 && digitCount > shape.precision)
    return Outcome::OutOfRange;
  out.precision = static_cast<SQLCHAR>(shape.precision > 0 ? shape.precision : std::max({digitCount, scale, 1}));
  out.scale = static_cast<SQLSCHAR>(scale);
  out.sign = d.negative && magnitude != 0 ? 0 : 1;
  for (size_t i = 0; i < SQL_MAX_NUMERIC_LEN; ++i, magnitude >>= 8)
    out.val[i] = static_cast<SQLCHAR>(magnitude & 0xFF);
  return fractionCut ? Outcome::FractionCut : Outcome::Ok;
}

// The range of an integer C type, false for another type.
bool integerRange(SQLSMALLINT cType, Wide& low, Wide& high) {
  switch (cType) {
  case SQL_C_TINYINT:
  case SQL_C_STINYINT: low = INT8_MIN, high = INT8_MAX; return true;
  case SQL_C_UTINYINT: low = 0, high = UINT8_MAX; return true;
  case SQL_C_BIT: low = 0, high = 1; return true;
  case SQL_C_SHORT:
  case SQL_C_SSHORT: low = INT16_MIN, high = INT16_MAX; return true;
  case SQL_C_USHORT: low = 0, high = UINT16_MAX; return true;
  case SQL_C_LONG:
  case SQL_C_SLONG: low = INT32_MIN, high = INT32_MAX; return true;
  case SQL_C_ULONG: low = 0, high = UINT32_MAX; return true;
  case SQL_C_SBIGINT: low = INT64_MIN, high = INT64_MAX; return true;
  case SQL_C_UBIGINT: low = 0, high = UINT64_MAX; return true;
  default: return false;
  }
}

// Writes the low size bytes of an integer in the machine's order: its C type's representation.
void writeInteger(Wide integer, size_t size, void* buffer) {
  switch (size) {
  case 1: { const uint8_t v = static_cast<uint8_t>(integer); std::memcpy(buffer, &v, size); break; }
  case 2: { const uint16_t v = static_cast<uint16_t>(integer); std::memcpy(buffer, &v, size); break; }
  case 4: { const uint32_t v = static_cast<uint32_t>(integer); std::memcpy(buffer, &v, size); break; }
  default: { const uint64_t v = static_cast<uint64_t>(integer); std::memcpy(buffer, &v, size); break; }
  }
}

// Character or binary data from offset on, cut to the buffer; binary needs no terminator.
Outcome writeBytes(std::string_view data, bool terminate, void* buffer, SQLINTEGER bufferLength,
                   SQLINTEGER* indicator, size_t& offset) {
  size_t remaining = offset < data.size() ? data.size() - offset : 0;
  if (indicator)
    *indicator = static_cast<SQLINTEGER>(remaining);
  if (!buffer || bufferLength <= 0)
    return remaining == 0 ? Outcome::Ok : Outcome::Truncated;
  size_t room = static_cast<size_t>(bufferLength) - (terminate ? 1 : 0);
  size_t n = remaining < room ? remaining : room;
  if (n > 0)
    std::memcpy(buffer, data.data() + offset, n);
  if (terminate)
    static_cast<char*>(buffer)[n] = 0;
  offset += n;
  return n < remaining ? Outcome::Truncated : Outcome::Ok;
}

// A number as character data, written into room: the text valueText gives, without building a string.
std::string_view numberText(const Value& value, char (&room)[64]) {
  if (value.type != SQLITE_INTEGER) {
    char text[kShortestRealSize];
    const size_t length = shownRealText(value.real, text);
    std::memcpy(room, text, length);
    return std::string_view(room, length);
  }
  auto result = std::to_chars(room, room + sizeof room, value.integer);
  return std::string_view(room, static_cast<size_t>(result.ptr - room));
}

bool digits(const std::string& text, size_t at, size_t count, int& out) {
  if (at + count > text.size())
    return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

} // namespace

const char* outcomeSqlstate(Outcome outcome) {
  switch (outcome) {
  case Outcome::Truncated: return "01004";
  case Outcome::FractionCut: return "01S07";
  case Outcome::OutOfRange: return "22003";
  case Outcome::NotANumber: return "22018";
  case Outcome::BadDatetime: return "22007";
  case Outcome::Unsupported: return "HYC00";
  default: return "00000";
  }
}

size_t fixedSize(SQLSMALLINT cType) {
  switch (cType) {
  case SQL_C_LONG: return sizeof(SQLINTEGER);
  case SQL_C_SHORT: return sizeof(SQLSMALLINT);
  case SQL_C_FLOAT: return sizeof(SQLREAL);
  case SQL_C_DOUBLE: return sizeof(SQLDOUBLE);
  case SQL_C_DATE: return sizeof(DATE_STRUCT);
  case SQL_C_TIME: return sizeof(TIME_STRUCT);
  case SQL_C_TIMESTAMP: return sizeof(TIMESTAMP_STRUCT);
  case SQL_C_TYPE_DATE: return sizeof(DATE_STRUCT);
  case SQL_C_TYPE_TIME: return sizeof(TIME_STRUCT);
  case SQL_C_TYPE_TIMESTAMP: return sizeof(TIMESTAMP_STRUCT);
  case SQL_C_TINYINT:
  case SQL_C_STINYINT:
  case SQL_C_UTINYINT:
  case SQL_C_BIT: return 1;
  case SQL_C_SSHORT:
  case SQL_C_USHORT: return 2;
  case SQL_C_SLONG:
  case SQL_C_ULONG: return 4;
  case SQL_C_SBIGINT:
  case SQL_C_UBIGINT: return 8;
  case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
  default: return 0;
  }
}

bool knownCType(SQLSMALLINT cType) {
  switch (cType) {
  case SQL_C_CHAR: case SQL_C_BINARY: case SQL_C_LONG: case SQL_C_SHORT: case SQL_C_FLOAT: case SQL_C_DOUBLE:
  case SQL_C_DATE: case SQL_C_TIME: case SQL_C_TIMESTAMP:
    return true;
  default: return fixedSize(cType) > 0;
  }
}

bool knownParameterCType(SQLSMALLINT cType) { return knownCType(cType); }

SQLSMALLINT defaultCType(SQLSMALLINT sqlType) {
  switch (sqlType) {
  case SQL_SMALLINT: return SQL_C_SHORT;
  case SQL_INTEGER: return SQL_C_LONG;
  case SQL_BIGINT: return SQL_C_SBIGINT;
  case SQL_REAL: return SQL_C_FLOAT;
  case SQL_FLOAT:
  case SQL_DOUBLE: return SQL_C_DOUBLE;
  case SQL_DATE: return SQL_C_DATE;
  case SQL_TIME: return SQL_C_TIME;
  case SQL_TIMESTAMP: return SQL_C_TIMESTAMP;
  case SQL_BINARY:
  case SQL_VARBINARY:
  case SQL_LONGVARBINARY:
  case SQL_BLOB: return SQL_C_BINARY;
  default: return SQL_C_CHAR;
  }
}

std::string valueText(const Value& value) {
  static const char hex[] = "0123456789ABCDEF";
  switch (value.type) {
  case SQLITE_INTEGER: return std::to_string(value.integer);
  case SQLITE_FLOAT: return realText(value.real);
  case SQLITE_BLOB: {
    std::string text;
    for (unsigned char byte : value.data()) {
      text += hex[byte >> 4];
      text += hex[byte & 15];
    }
    return text;
  }
  default: return std::string(value.data());
  }
}

// The whole of text (blanks around it and one leading '+' allowed) as a number of type T, read in the C
// convention whatever the locale.
namespace {
template <class T> bool parseNumber(const std::string& text, T& out) {
  // Only blanks may stand around a number.
  const size_t first = text.find_first_not_of(' ');
  const std::string t = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') + 1 - first);
  const char* begin = t.c_str() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
  const char* end = t.c_str() + t.size();
  if (begin == end)
    return false;
  auto result = std::from_chars(begin, end, out);
  return result.ec == std::errc() && result.ptr == end;
}
} // namespace

bool parseReal(const std::string& text, double& out) { return !readRealText(text.data(), text.size(), out); }

bool parseInteger(const std::string& text, int64_t& out) { return parseNumber(text, out); }

bool parseTimestamp(const std::string& raw, TIMESTAMP_STRUCT& out) {
  std::string text = trimmed(raw);
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day))
    return false;
  long fraction = 0;
  if (text.size() > 10) {
    char timeSep = text[13];
    if ((text[10] != '-' && text[10] != ' ' && text[10] != 'T') || text.size() < 19 || !digits(text, 11, 2, hour) ||
        (timeSep != '.' && timeSep != ':') || text[16] != timeSep || !digits(text, 14, 2, minute) ||
        !digits(text, 17, 2, second))
      return false;
    if (text.size() > 19) {
      if (text[19] != '.' || text.size() == 20 || text.size() > 29)
        return false;
      int digit;
      long scale = 100000000;
      for (size_t i = 20; i < text.size(); ++i, scale /= 10) {
        if (!digits(text, i, 1, digit))
          return false;
        fraction += digit * scale;
      }
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 60)
    return false;
  if (hour == 24) {
    // The next day's midnight, as the column and the DATE and TIME of the text have it.
    TemporalFields next;
    if (parseTemporal(text.data(), text.size(), next) || !next.hasDate) return false;
    year = next.year, month = next.month, day = next.day, hour = next.hour;
  }
  out = TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                         static_cast<SQLUSMALLINT>(day), static_cast<SQLUSMALLINT>(hour),
                         static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second),
                         static_cast<SQLUINTEGER>(fraction)};
  return true;
}

Outcome writeValue(const Value& value, SQLSMALLINT cType, void* buffer, SQLINTEGER bufferLength,
                   SQLINTEGER* indicator, size_t& offset, NumericShape shape) {
  if (value.type == SQLITE_NULL) {
    if (indicator)
      *indicator = SQL_NULL_DATA;
    return Outcome::Ok;
  }
  if (cType == SQL_C_CHAR || cType == SQL_C_BINARY) {
    // Text, and binary data as binary, go as they are; numbers are written into a local buffer; only
    // binary data as character data (hex) needs a string of its own.
    const bool terminate = cType == SQL_C_CHAR;
    if (value.type == SQLITE_TEXT || (value.type == SQLITE_BLOB && !terminate))
      return writeBytes(value.data(), terminate, buffer, bufferLength, indicator, offset);
    if (value.type == SQLITE_INTEGER || value.type == SQLITE_FLOAT) {
      char room[64];
      return writeBytes(numberText(value, room), terminate, buffer, bufferLength, indicator, offset);
    }
    return writeBytes(valueText(value), terminate, buffer, bufferLength, indicator, offset);
  }
  const size_t size = fixedSize(cType);
  if (size == 0 || !knownCType(cType))
    return Outcome::Unsupported;
  // The structures under their newer codes are the same structures.
  const SQLSMALLINT kind = cType == SQL_C_TYPE_DATE        ? SQL_C_DATE
                           : cType == SQL_C_TYPE_TIME      ? SQL_C_TIME
                           : cType == SQL_C_TYPE_TIMESTAMP ? SQL_C_TIMESTAMP
                                                           : cType;
  Outcome outcome = Outcome::Ok;
  Wide integer = 0, low = 0, high = 0;
  double real = 0;
  TIMESTAMP_STRUCT stamp{};
  SQL_NUMERIC_STRUCT numeric{};
  TemporalFields fields;
  const bool isInteger = integerRange(kind, low, high);
  if (isInteger) {
    outcome = asInteger(value, low, high, integer);
    // int and short have always taken a fraction cut off without a word.
    if ((kind == SQL_C_LONG || kind == SQL_C_SHORT) && outcome == Outcome::FractionCut)
      outcome = Outcome::Ok;
  }
  switch (kind) {
  case SQL_C_DOUBLE:
  case SQL_C_FLOAT: outcome = asReal(value, real); break;
  case SQL_C_NUMERIC: outcome = asNumeric(value, shape, numeric); break;
  case SQL_C_TIMESTAMP:
    outcome = value.type == SQLITE_TEXT && parseTimestamp(std::string(value.data()), stamp) ? Outcome::Ok : Outcome::BadDatetime;
    // A time is that time of today, with no fraction of a second (24.00.00 tomorrow's midnight).
    if (outcome == Outcome::BadDatetime && value.type == SQLITE_TEXT &&
        !parseTemporal(value.data().data(), value.data().size(), fields) && fields.hasTime && !fields.hasDate) {
      int year = 0, month = 0, day = 0;
      currentLocalDate(year, month, day);
      char today[40];
      std::snprintf(today, sizeof today, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, fields.hour,
                    fields.minute, fields.second);
      outcome = parseTimestamp(today, stamp) ? Outcome::Ok : Outcome::BadDatetime;
    }
    break;
  case SQL_C_DATE:
  case SQL_C_TIME: {
    const bool read = value.type == SQLITE_TEXT && !parseTemporal(value.data().data(), value.data().size(), fields);
    outcome = read && (kind == SQL_C_DATE ? fields.hasDate : fields.hasTime) ? Outcome::Ok : Outcome::BadDatetime;
    // A timestamp gives a date its day and a time its time of day; what it has beyond them is cut off.
    if (outcome == Outcome::Ok && fields.hasDate && fields.hasTime &&
        (kind == SQL_C_DATE ? fields.hour != 0 || fields.minute != 0 || fields.second != 0 || fields.micros != 0
                            : fields.micros != 0))
      outcome = Outcome::FractionCut;
    break;
  }
  default: break;
  }
  if (outcome == Outcome::Ok && cType == SQL_C_FLOAT && std::isfinite(real)) {
    // Digits go to the single nearest them, not through the double nearest them.
    const std::string_view text = value.type == SQLITE_TEXT ? value.data() : std::string_view();
    const char* failure = value.type == SQLITE_TEXT ? readSingleText(text.data(), text.size(), real)
                          : withinReal(real)         ? nullptr
                                                     : "22003";
    if (failure)
      outcome = textFailure(failure);
    else
      real = nearestReal(real);
  }
  if ((outcome != Outcome::Ok && outcome != Outcome::FractionCut) || !buffer)
    return outcome;
  switch (kind) {
  case SQL_C_NUMERIC: std::memcpy(buffer, &numeric, size); break;
  case SQL_C_DOUBLE: std::memcpy(buffer, &real, size); break;
  case SQL_C_FLOAT: { SQLREAL v = static_cast<SQLREAL>(real); std::memcpy(buffer, &v, size); break; }
  case SQL_C_TIMESTAMP: std::memcpy(buffer, &stamp, size); break;
  case SQL_C_DATE: {
    DATE_STRUCT d{static_cast<SQLSMALLINT>(fields.year), static_cast<SQLUSMALLINT>(fields.month),
                  static_cast<SQLUSMALLINT>(fields.day)};
    std::memcpy(buffer, &d, size);
    break;
  }
  case SQL_C_TIME: {
    TIME_STRUCT t{static_cast<SQLUSMALLINT>(fields.hour), static_cast<SQLUSMALLINT>(fields.minute),
                  static_cast<SQLUSMALLINT>(fields.second)};
    std::memcpy(buffer, &t, size);
    break;
  }
  }
  if (isInteger)
    writeInteger(integer, size, buffer);
  if (indicator)
    *indicator = static_cast<SQLINTEGER>(size);
  offset = 1;
  return outcome;
}

} // namespace orx
