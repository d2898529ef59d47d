// Value conversions of the call-level interface. See cli_convert.h.
#include "platform/orx/cli_convert.h"

#include "platform/orx/decimal.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/temporal.h"

#include <charconv>
#include <cmath>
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

// The value as a real number; false when it is text that is not a number or binary data.
Outcome asReal(const Value& value, double& out) {
  switch (value.type) {
  case SQLITE_INTEGER: out = static_cast<double>(value.integer); return Outcome::Ok;
  case SQLITE_FLOAT: out = value.real; return Outcome::Ok;
  case SQLITE_TEXT: return parseReal(std::string(value.data()), out) ? Outcome::Ok : Outcome::BadValue;
  default: return Outcome::BadValue;
  }
}

// The value as an integer within [low, high]; fractions are cut toward zero.
Outcome asInteger(const Value& value, int64_t low, int64_t high, int64_t& out) {
  if (value.type == SQLITE_INTEGER) {
    out = value.integer;
  } else if (value.type == SQLITE_TEXT && parseInteger(std::string(value.data()), out)) {
  } else {
    double real = 0;
    Outcome outcome = asReal(value, real);
    if (outcome != Outcome::Ok)
      return outcome;
    if (!std::isfinite(real) || real < static_cast<double>(low) - 1 || real > static_cast<double>(high) + 1)
      return Outcome::OutOfRange;
    out = static_cast<int64_t>(real);
  }
  return out < low || out > high ? Outcome::OutOfRange : Outcome::Ok;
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
  case Outcome::OutOfRange: return "22003";
  case Outcome::BadValue: return "22005";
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
  default: return false;
  }
}

bool knownParameterCType(SQLSMALLINT cType) { return knownCType(cType) || fixedSize(cType) > 0; }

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
                   SQLINTEGER* indicator, size_t& offset) {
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
  // The C types only a marker takes (knownParameterCType) receive no value here.
  size_t size = fixedSize(cType);
  if (size == 0 || !knownCType(cType))
    return Outcome::Unsupported;
  Outcome outcome = Outcome::Ok;
  int64_t integer = 0;
  double real = 0;
  TIMESTAMP_STRUCT stamp{};
  TemporalFields fields;
  switch (cType) {
  case SQL_C_LONG: outcome = asInteger(value, INT32_MIN, INT32_MAX, integer); break;
  case SQL_C_SHORT: outcome = asInteger(value, INT16_MIN, INT16_MAX, integer); break;
  case SQL_C_DOUBLE:
  case SQL_C_FLOAT: outcome = asReal(value, real); break;
  case SQL_C_TIMESTAMP:
    outcome = value.type == SQLITE_TEXT && parseTimestamp(std::string(value.data()), stamp) ? Outcome::Ok : Outcome::BadDatetime;
    break;
  case SQL_C_DATE:
  case SQL_C_TIME: {
    const bool read = value.type == SQLITE_TEXT && !parseTemporal(value.data().data(), value.data().size(), fields);
    outcome = read && (cType == SQL_C_DATE ? fields.hasDate : fields.hasTime) ? Outcome::Ok : Outcome::BadDatetime;
    break;
  }
  }
  if (outcome == Outcome::Ok && cType == SQL_C_FLOAT && std::isfinite(real)) {
    // Digits go to the single nearest them, not through the double nearest them.
    const std::string_view text = value.type == SQLITE_TEXT ? value.data() : std::string_view();
    const char* failure = value.type == SQLITE_TEXT ? readSingleText(text.data(), text.size(), real)
                          : withinReal(real)         ? nullptr
                                                     : "22003";
    if (failure)
      outcome = std::strcmp(failure, "22003") == 0 ? Outcome::OutOfRange : Outcome::BadValue;
    else
      real = nearestReal(real);
  }
  if (outcome != Outcome::Ok || !buffer)
    return outcome;
  switch (cType) {
  case SQL_C_LONG: { SQLINTEGER v = static_cast<SQLINTEGER>(integer); std::memcpy(buffer, &v, size); break; }
  case SQL_C_SHORT: { SQLSMALLINT v = static_cast<SQLSMALLINT>(integer); std::memcpy(buffer, &v, size); break; }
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
  if (indicator)
    *indicator = static_cast<SQLINTEGER>(size);
  offset = 1;
  return Outcome::Ok;
}

} // namespace orx
