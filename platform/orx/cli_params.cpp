// Parameter markers: binding buffers, files and data-at-execution pieces, parameter arrays, and the
// conversion of each bound C value into the SQLite value of the marker's SQL type. Arrays are
// column-wise: element r of a marker sits at value + r * element size, its indicator at indicator[r].
#include "platform/orx/cli_convert.h"
#include "platform/orx/c_boundary.h"
#include "platform/orx/cli_handles.h"
#include "platform/orx/decimal.h"
#include "platform/orx/dialect.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/sql_functions.h"
#include "platform/orx/temporal.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

using namespace orx;

namespace {

enum class SqlFamily { Character, Binary, Integer, Real, Decimal, Unknown };

SqlFamily familyOf(SQLSMALLINT sqlType) {
  switch (sqlType) {
  case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_CLOB: case SQL_GRAPHIC: case SQL_VARGRAPHIC:
  case SQL_LONGVARGRAPHIC: case SQL_DBCLOB: case SQL_DATE: case SQL_TIME: case SQL_TIMESTAMP:
    return SqlFamily::Character;
  case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: case SQL_BLOB: return SqlFamily::Binary;
  case SQL_INTEGER: case SQL_SMALLINT: case SQL_BIGINT: return SqlFamily::Integer;
  case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return SqlFamily::Real;
  case SQL_DECIMAL: case SQL_NUMERIC: return SqlFamily::Decimal;
  default: return SqlFamily::Unknown;
  }
}

struct BindError {
  std::string sqlstate;
  std::string message;
};

const BindError kDefaultParameter{"07S01", "invalid use of default parameter: a marker takes no column default"};

// The exact decimal text of a numeric structure: its 16-byte magnitude (least significant byte first)
// as digits, the point placed by the scale (a negative scale appends zeros), a minus for sign 0 unless
// the value is zero.
std::string numericStructText(const SQL_NUMERIC_STRUCT& n) {
  unsigned char magnitude[SQL_MAX_NUMERIC_LEN];
  std::memcpy(magnitude, n.val, sizeof magnitude);
  std::string digits;
  for (bool zero = false; !zero;) {
    // One long division of the magnitude by ten, from its most significant byte down.
    unsigned remainder = 0;
    zero = true;
    for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i) {
      unsigned current = remainder * 256 + magnitude[i];
      magnitude[i] = static_cast<unsigned char>(current / 10);
      remainder = current % 10;
      zero = zero && magnitude[i] == 0;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
  }
  const int scale = n.scale;
  if (scale < 0 && digits != "0")
    digits.append(static_cast<size_t>(-scale), '0');
  else if (scale > 0) {
    if (digits.size() <= static_cast<size_t>(scale))
      digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
  }
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return n.sign == 0 && !zero ? "-" + digits : digits;
}

// The C value of type T at data, wherever it is aligned.
template <class T> T readRaw(const char* data) {
  T v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// The raw C value of one marker and row, as an integer, real or byte string (text or binary); a byte
// string is left where the caller's buffer holds it (borrowed).
bool readCValue(const ParamBinding& p, size_t row, Value& out, BindError& error) {
  size_t element = fixedSize(p.cType);
  if (element == 0)
    element = p.bufferLength > 0 ? static_cast<size_t>(p.bufferLength) : 0;
  const char* data = static_cast<const char*>(p.value) + row * element;
  SQLINTEGER indicator = p.indicator ? p.indicator[row]
                                     : (p.cType == SQL_C_CHAR ? SQL_NTS : p.cType == SQL_C_BINARY ? p.bufferLength : 0);
  if (indicator == SQL_NULL_DATA) {
    out.type = SQLITE_NULL;
    return true;
  }
  if (indicator == SQL_DEFAULT_PARAM) {
    error = kDefaultParameter;
    return false;
  }
  if (!p.value) {
    error = {"HY009", "invalid argument: no value buffer bound"};
    return false;
  }
  switch (p.cType) {
  case SQL_C_CHAR:
  case SQL_C_BINARY: {
    size_t length;
    if (indicator == SQL_NTS && p.cType == SQL_C_CHAR)
      length = p.bufferLength > 0 ? strnlen(data, p.bufferLength) : std::strlen(data);
    else if (indicator >= 0)
      length = p.bufferLength > 0 && indicator > p.bufferLength ? p.bufferLength : indicator;
    else {
      error = {"HY090", "invalid string or buffer length: " + std::to_string(indicator)};
      return false;
    }
    out.type = p.cType == SQL_C_CHAR ? SQLITE_TEXT : SQLITE_BLOB;
    out.borrowed = data;
    out.borrowedSize = length;
    return true;
  }
  case SQL_C_LONG:
  case SQL_C_SLONG: out.type = SQLITE_INTEGER; out.integer = readRaw<int32_t>(data); return true;
  case SQL_C_SHORT:
  case SQL_C_SSHORT: out.type = SQLITE_INTEGER; out.integer = readRaw<int16_t>(data); return true;
  case SQL_C_TINYINT:
  case SQL_C_STINYINT: out.type = SQLITE_INTEGER; out.integer = readRaw<int8_t>(data); return true;
  case SQL_C_UTINYINT: out.type = SQLITE_INTEGER; out.integer = readRaw<uint8_t>(data); return true;
  case SQL_C_USHORT: out.type = SQLITE_INTEGER; out.integer = readRaw<uint16_t>(data); return true;
  case SQL_C_ULONG: out.type = SQLITE_INTEGER; out.integer = readRaw<uint32_t>(data); return true;
  case SQL_C_SBIGINT: out.type = SQLITE_INTEGER; out.integer = readRaw<int64_t>(data); return true;
  case SQL_C_UBIGINT: {
    // Beyond a 64-bit signed integer the value goes as its digits, which every SQL type reads as the
    // same literal: no integer column holds it, a decimal or floating one does.
    const uint64_t v = readRaw<uint64_t>(data);
    if (v <= static_cast<uint64_t>(INT64_MAX)) {
      out.type = SQLITE_INTEGER;
      out.integer = static_cast<int64_t>(v);
    } else {
      out.type = SQLITE_TEXT;
      out.bytes = std::to_string(v);
    }
    return true;
  }
  case SQL_C_BIT: {
    const uint8_t v = readRaw<uint8_t>(data);
    if (v > 1) {
      error = {"22003", "numeric value out of range: " + std::to_string(v) + " for a bit (0 or 1)"};
      return false;
    }
    out.type = SQLITE_INTEGER;
    out.integer = v;
    return true;
  }
  case SQL_C_NUMERIC: {
    // Its exact digits, read by the marker's SQL type as a literal of them is.
    SQL_NUMERIC_STRUCT n;
    std::memcpy(&n, data, sizeof n);
    out.type = SQLITE_TEXT;
    out.bytes = numericStructText(n);
    return true;
  }
  case SQL_C_DOUBLE:
  case SQL_C_FLOAT: {
    double v;
    if (p.cType == SQL_C_DOUBLE) {
      std::memcpy(&v, data, sizeof v);
    } else {
      SQLREAL f;
      std::memcpy(&f, data, sizeof f);
      v = f;
    }
    // No value of any SQL type is infinite or NaN: one beyond every range, whatever the marker's type.
    if (!std::isfinite(v)) {
      error = {"22003", std::string("numeric value out of range: ") + (std::isnan(v) ? "NaN" : v > 0 ? "inf" : "-inf")};
      return false;
    }
    if (p.cType == SQL_C_FLOAT && familyOf(p.sqlType) == SqlFamily::Character) {
      // A float as a character type is the shortest text of its single, not of the double it widens to.
      char text[kShortestRealSize];
      out.type = SQLITE_TEXT;
      out.bytes.assign(text, shownSingleText(static_cast<float>(v), text));
      return true;
    }
    out.type = SQLITE_FLOAT;
    out.real = v;
    return true;
  }
  case SQL_C_DATE:
  case SQL_C_TIME:
  case SQL_C_TIMESTAMP:
  case SQL_C_TYPE_DATE:
  case SQL_C_TYPE_TIME:
  case SQL_C_TYPE_TIMESTAMP: {
    // A structure goes as the stored text of its type; one that is no real date or time is refused
    // here, as the same text would be by the column. A datetime is no number, whatever it is bound as.
    const SqlFamily family = familyOf(p.sqlType);
    if (family == SqlFamily::Integer || family == SqlFamily::Real || family == SqlFamily::Decimal) {
      error = {"07006", "restricted data type attribute violation: a datetime for a numeric marker"};
      return false;
    }
    char text[96];
    char kind = 'S';
    if (p.cType == SQL_C_DATE || p.cType == SQL_C_TYPE_DATE) {
      DATE_STRUCT d;
      std::memcpy(&d, data, sizeof d);
      std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
      kind = 'D';
    } else if (p.cType == SQL_C_TIME || p.cType == SQL_C_TYPE_TIME) {
      TIME_STRUCT t;
      std::memcpy(&t, data, sizeof t);
      std::snprintf(text, sizeof text, "%02u.%02u.%02u", t.hour, t.minute, t.second);
      kind = 'T';
    } else {
      TIMESTAMP_STRUCT t;
      std::memcpy(&t, data, sizeof t);
      std::snprintf(text, sizeof text, "%04d-%02u-%02u-%02u.%02u.%02u.%09lu", t.year, t.month, t.day, t.hour,
                    t.minute, t.second, static_cast<unsigned long>(t.fraction));
      if (t.fraction > 999999999) {  // nanoseconds: a tenth digit is no fraction of the second
        error = {"22008", std::string("invalid datetime structure: ") + text};
        return false;
      }
    }
    out.type = SQLITE_TEXT;
    if (const char* failure = readTemporalText(kind, text, std::strlen(text), out.bytes)) {
      error = {failure, std::string("invalid datetime structure: ") + text};
      return false;
    }
    return true;
  }
  default:
    error = {"HY003", "invalid application buffer type: " + std::to_string(p.cType)};
    return false;
  }
}

bool readFile(const ParamBinding& p, Value& out, BindError& error) {
  if (p.indicator && *p.indicator == SQL_NULL_DATA) {
    out.type = SQLITE_NULL;
    return true;
  }
  if (p.indicator && *p.indicator == SQL_DEFAULT_PARAM) {
    error = kDefaultParameter;
    return false;
  }
  // Unlike a column file, a parameter file with a negative length other than SQL_NTS has no name.
  long nameLength = p.fileNameLength && *p.fileNameLength != SQL_NTS ? *p.fileNameLength : SQL_NTS;
  std::string name;
  if (nameLength == SQL_NTS)
    name = p.terminatedFileName();
  else if (nameLength >= 0)
    name.assign(reinterpret_cast<const char*>(p.fileName), nameLength);
  std::ifstream in(name, std::ios::binary);
  if (name.empty() || !in) {
    error = {"428A1", "cannot read the parameter file \"" + name + "\""};
    return false;
  }
  // A file bound as a character type holds text (a CLOB's, a VARCHAR's), as the same bytes bound as
  // characters would be; bound as a binary type, bytes.
  out.type = familyOf(p.sqlType) == SqlFamily::Character ? SQLITE_TEXT : SQLITE_BLOB;
  out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The error of text that did not read as a number (sqlstate from readTypedNumber).
BindError numberError(const char* sqlstate, const std::string& text) {
  if (std::strcmp(sqlstate, "22003") == 0)
    return {"22003", "numeric value out of range: \"" + text.substr(0, 64) + "\""};
  return {"22018", "invalid character value for cast: \"" + text.substr(0, 64) + "\""};
}

// A value bound to a marker that stands for a numeric column (type: its numberTypeCode), as the column
// stores the same literal: text read as a number of that type, a number of any C type converted to it
// (a fraction cut toward zero for an integer column), 22003 beyond the type's range.
bool numberForColumn(Value& value, char type, BindError& error) {
  if (value.type == SQLITE_BLOB) {
    error = {"42821", "a binary string cannot be assigned to a numeric column"};
    return false;
  }
  long long integer = 0;
  double real = 0;
  if (value.type == SQLITE_INTEGER || value.type == SQLITE_FLOAT) {
    if (storedNumber(type, value.type == SQLITE_INTEGER, value.integer, value.real, integer, real)) {
      error = numberError("22003", valueText(value));
      return false;
    }
  } else if (value.type == SQLITE_TEXT) {
    std::string_view text = value.data();
    if (const char* failure = readTypedNumber(type, text.data(), text.size(), integer, real)) {
      error = numberError(failure, std::string(text));
      return false;
    }
  } else {
    return true;
  }
  value = isIntegerTypeCode(type) ? Value{SQLITE_INTEGER, integer, 0, {}} : Value{SQLITE_FLOAT, 0, real, {}};
  return true;
}

bool isDatetimeSqlType(SQLSMALLINT sqlType) {
  return sqlType == SQL_DATE || sqlType == SQL_TIME || sqlType == SQL_TIMESTAMP;
}
// Binary data spells no date, time or timestamp, whatever text its bytes would read as: for a marker of
// such an SQL type, or one the statement reads as such, it is a conversion the interface does not make.
const BindError kBinaryForDatetimeMarker{"07006", "restricted data type attribute violation: binary data for a "
                                                  "date, time or timestamp marker"};

// The C value converted to the family of the marker's SQL type.
bool convertToSqlType(Value& value, SQLSMALLINT sqlType, BindError& error) {
  if (value.type == SQLITE_NULL)
    return true;
  SqlFamily family = familyOf(sqlType);
  bool isBytes = value.type == SQLITE_TEXT || value.type == SQLITE_BLOB;
  switch (family) {
  case SqlFamily::Character:
    if (value.type == SQLITE_BLOB && isDatetimeSqlType(sqlType)) {
      error = kBinaryForDatetimeMarker;
      return false;
    }
    if (!isBytes) {
      value.bytes = valueText(value);
      value.type = SQLITE_TEXT;
    }
    return true; // binary C data for a character column keeps its bytes (FOR BIT DATA)
  case SqlFamily::Binary:
    if (!isBytes) {
      error = {"07006", "restricted data type attribute violation: a number for a binary marker"};
      return false;
    }
    value.type = SQLITE_BLOB;
    return true;
  case SqlFamily::Integer:
  case SqlFamily::Real:
  case SqlFamily::Decimal: {
    value.own();
    if (value.type == SQLITE_BLOB) {
      error = {"07006", "restricted data type attribute violation: binary data for a numeric marker"};
      return false;
    }
    Decimal exact;
    if (value.type == SQLITE_TEXT) {
      int64_t integer;
      const char* failure = nullptr;
      if (family == SqlFamily::Integer) {
        long long whole = 0;
        double ignored = 0;
        failure = readTypedNumber('B', value.bytes.data(), value.bytes.size(), whole, ignored);
        if (!failure)
          value = Value{SQLITE_INTEGER, whole, 0, {}};
      } else if (family == SqlFamily::Decimal && parseInteger(value.bytes, integer)) {
        value = Value{SQLITE_INTEGER, integer, 0, {}};
      } else if (family == SqlFamily::Decimal && parseDecimal(value.bytes.data(), value.bytes.size(), exact)) {
        // Decimal text stays text, every digit of it: a double would round what DECIMAL columns keep.
        value = Value{SQLITE_TEXT, 0, 0, formatDecimal(exact, exact.scale())};
      } else {
        // Text for a REAL marker goes straight to the nearest single: through a double first, digits
        // just beside a point halfway between two singles would round twice.
        double real = 0;
        long long ignored = 0;
        failure = sqlType == SQL_REAL ? readTypedNumber('R', value.bytes.data(), value.bytes.size(), ignored, real)
                                      : readRealText(value.bytes.data(), value.bytes.size(), real);
        if (!failure)
          value = Value{SQLITE_FLOAT, 0, real, {}};
      }
      if (failure) {
        error = numberError(failure, value.bytes);
        return false;
      }
    }
    // A double for a decimal marker means its shortest digits (17 at most), not its binary tail.
    if (family == SqlFamily::Decimal && value.type == SQLITE_FLOAT && decimalFromDouble(value.real, exact))
      value = Value{SQLITE_TEXT, 0, 0, formatDecimal(exact, exact.scale())};
    if (family == SqlFamily::Integer && value.type == SQLITE_FLOAT) {
      // Cut toward zero as a column of the type takes it; -2^63 is a 64-bit integer, 2^63 the first
      // double beyond one.
      long long cut = 0;
      if (wholeOfDouble(value.real, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
                        cut)) {
        error = {"22003", "numeric value out of range"};
        return false;
      }
      value = Value{SQLITE_INTEGER, static_cast<int64_t>(cut), 0, {}};
    }
    // A double bound as SQL type REAL is a REAL, as its text would be: the nearest single, 22003 beyond.
    if (sqlType == SQL_REAL && value.type == SQLITE_FLOAT) {
      long long ignored = 0;
      if (const char* failure = storedNumber('R', false, 0, value.real, ignored, value.real)) {
        error = numberError(failure, valueText(value));
        return false;
      }
    }
    if (family == SqlFamily::Real && value.type == SQLITE_INTEGER)
      value = Value{SQLITE_FLOAT, 0, static_cast<double>(value.integer), {}};
    return true;
  }
  default:
    error = {"HY004", "invalid SQL data type: " + std::to_string(sqlType)};
    return false;
  }
}

// Binds value; a borrowed text or binary value is bound where it stands, anything else copied.
int bindValue(sqlite3_stmt* target, int index, const Value& value) {
  std::string_view bytes = value.data();
  sqlite3_destructor_type keep = value.borrowed ? SQLITE_STATIC : SQLITE_TRANSIENT;
  switch (value.type) {
  case SQLITE_INTEGER: return sqlite3_bind_int64(target, index, value.integer);
  case SQLITE_FLOAT: return sqlite3_bind_double(target, index, value.real);
  case SQLITE_TEXT: return sqlite3_bind_text64(target, index, bytes.data(), bytes.size(), keep, SQLITE_UTF8);
  case SQLITE_BLOB:
    if (bytes.empty())
      return sqlite3_bind_zeroblob(target, index, 0); // a zero-length value, not a null one
    return sqlite3_bind_blob64(target, index, bytes.data(), bytes.size(), keep);
  default: return sqlite3_bind_null(target, index);
  }
}

// Whether a marker's padding width is that of a character column (fixed or varying length): such a
// column takes no binary string (its FOR BIT DATA form does, whose markers are not padded).
bool forCharacterColumn(long long width) { return width > 0 || width == kMarkerText; }
const BindError kBinaryForCharacterColumn{"42821", "a binary string cannot be assigned to a character column"};

const BindError kNoUtf8{"22021", "character not in the coded character set: the text is no UTF-8"};

// A text for a CHAR column of width bytes, as ORX_PAD assigns it: false for text that is no UTF-8; the
// blanks beyond the width of a text longer than it only by trailing blanks cut.
bool fixedText(Value& value, long long width) {
  const std::string_view text = value.data();
  size_t kept = text.size();
  if (assignedText(text.data(), text.size(), width, false, kept)) return false;
  if (kept == text.size()) return true;
  if (value.borrowed) value.borrowedSize = kept;
  else value.bytes.resize(kept);
  return true;
}

// The value a CHAR column of `width` stores, as the dialect's ORX_PAD makes it: a number as the text
// it is shown as (a double's shortest digits that read back as it), a shorter text blank-padded (in
// `padded`, which the value then borrows); NULL, bit data and texts of the column's length or longer
// as they are. For a character column of no fixed length (width kMarkerText) only a double is made its
// text, which SQLite would write with 15 digits. A marker beside a character string (kMarkerBesideText)
// is one too: an integer is made its text as well, which a computed string (no column's affinity to
// turn the integer into text) would otherwise never equal. A value bound as SQL type REAL (single) is a
// REAL: the shortest text of its single.
void padForCharColumn(Value& value, long long width, bool single, std::string& padded) {
  if (width > 32767)
    return;
  char number[kShortestRealSize];
  if (width == kMarkerText || width == kMarkerBesideText) {
    const bool integer = width == kMarkerBesideText && value.type == SQLITE_INTEGER;
    if (!integer && (value.type != SQLITE_FLOAT || std::isnan(value.real)))
      return;
    width = 0;
  }
  std::string_view text;
  if (value.type == SQLITE_INTEGER || (value.type == SQLITE_FLOAT && !std::isnan(value.real))) {
    size_t length;
    if (value.type == SQLITE_INTEGER) {
      sqlite3_snprintf(sizeof number, number, "%lld", static_cast<long long>(value.integer));
      length = std::strlen(number);
    } else if (single && std::isfinite(static_cast<float>(value.real))) {
      length = shownSingleText(static_cast<float>(value.real), number);
    } else {
      length = shownRealText(value.real, number);
    }
    text = std::string_view(number, length);
  } else if (value.type == SQLITE_TEXT && static_cast<long long>(value.data().size()) < width) {
    text = value.data();
  } else {
    return;
  }
  // The buffer keeps its size from row to row: only the bytes are written.
  padded.resize(std::max(text.size(), static_cast<size_t>(width)));
  std::memcpy(&padded[0], text.data(), text.size());
  std::memset(&padded[text.size()], ' ', padded.size() - text.size());
  value.type = SQLITE_TEXT;
  value.borrowed = padded.data();
  value.borrowedSize = padded.size();
}

// False, with the error as the diagnostic of marker index.
// Whether a text is longer than the string a marker is typed as (markerLongest): 'C' a VARCHAR(32672)
// holds that many bytes, 'G' a VARGRAPHIC(16336) that many characters.
bool longerThanMarker(std::string_view text, char longest) {
  if (longest == 'C')
    return text.size() > 32672;
  if (longest != 'G' || text.size() <= 16336)
    return false;
  size_t characters = 0;
  for (unsigned char c : text)
    characters += (c & 0xC0) != 0x80;
  return characters > 16336;
}
const BindError kLongerThanMarker{"22001", "string data right truncation: the text is longer than the string "
                                           "its marker is typed as"};

bool failParameter(Statement& stmt, size_t index, const BindError& error) {
  stmt.fail(error.sqlstate, error.message + " (parameter " + std::to_string(index + 1) + ")");
  return false;
}

// True when a value for a marker of that SQL type keeps its bytes as sent (no conversion).
bool bindsBytes(SQLSMALLINT sqlType) {
  SqlFamily family = familyOf(sqlType);
  return family == SqlFamily::Character || family == SqlFamily::Binary;
}

// Binds the collected pieces to marker index without copying them: SQLite takes the block over.
int bindPieces(sqlite3_stmt* target, int index, PieceBuffer& pieces, bool text) {
  sqlite3_uint64 size = pieces.size();
  char* block = pieces.release();
  if (text)
    return sqlite3_bind_text64(target, index, block, size, std::free, SQLITE_UTF8);
  return sqlite3_bind_blob64(target, index, block, size, std::free);
}

} // namespace

namespace orx {

PieceBuffer& PieceBuffer::operator=(PieceBuffer&& other) noexcept {
  if (this != &other) {
    clear();
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  return *this;
}

bool PieceBuffer::append(const char* piece, size_t n) {
  if (n == 0)
    return true;
  if (n > capacity_ - size_) {
    size_t wanted = size_ + n;
    if (wanted < size_)
      return false;
    size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity < wanted)
      capacity = capacity > SIZE_MAX / 2 ? wanted : capacity * 2;
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (!grown)
      return false;
    data_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, piece, n);
  size_ += n;
  return true;
}

void PieceBuffer::clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

char* PieceBuffer::release() {
  char* block = data_;
  data_ = nullptr;
  size_ = capacity_ = 0;
  return block;
}

bool isDataAtExecution(const ParamBinding& param) {
  if (!param.bound || param.fromFile || !param.indicator || param.ioType == SQL_PARAM_OUTPUT)
    return false;
  SQLINTEGER indicator = *param.indicator;
  return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

bool bindsDirectly(const ParamBinding& param) {
  if (!param.bound || param.ioType == SQL_PARAM_OUTPUT || param.fromFile || param.atExecution)
    return false;
  SqlFamily family = familyOf(param.sqlType);
  return (param.cType == SQL_C_CHAR && family == SqlFamily::Character) ||
         (param.cType == SQL_C_DOUBLE && family == SqlFamily::Real && param.sqlType != SQL_REAL) ||
         (param.cType == SQL_C_LONG && family == SqlFamily::Integer);
}

bool parameterValue(Statement& stmt, size_t index, size_t row, Value& value, bool borrow) {
  const ParamBinding& p = stmt.params[index];
  BindError error;
  bool ok;
  if (p.ioType == SQL_PARAM_OUTPUT) {
    value.type = SQLITE_NULL; // the buffer of an output-only marker holds nothing yet
    ok = true;
  } else if (p.fromFile)
    ok = readFile(p, value, error);
  else if (p.atExecution) {
    value.type = p.nullReceived ? SQLITE_NULL : (p.cType == SQL_C_CHAR ? SQLITE_TEXT : SQLITE_BLOB);
    value.bytes.assign(p.pieces.data() ? p.pieces.data() : "", p.pieces.size());
    ok = true;
  } else
    ok = readCValue(p, row, value, error);
  if (ok && !p.direct)
    ok = convertToSqlType(value, p.sqlType, error);
  if (!borrow)
    value.own();
  return ok || failParameter(stmt, index, error);
}

bool bindParameterRow(Statement& stmt, sqlite3_stmt* target, size_t row) {
  int markers = sqlite3_bind_parameter_count(target);
  Value value; // one for all markers: its buffer is kept from marker to marker
  for (int i = 0; i < markers; ++i) {
    if (static_cast<size_t>(i) >= stmt.params.size() || !stmt.params[i].bound) {
      stmt.fail("07002", "parameter marker " + std::to_string(i + 1) + " is not bound");
      return false;
    }
    value.type = SQLITE_NULL;
    value.borrowed = nullptr;
    value.bytes.clear();
    const ParamBinding& p = stmt.params[i];
    const char number = static_cast<size_t>(i) < stmt.markerNumber.size() ? stmt.markerNumber[i] : 0;
    const char longest = static_cast<size_t>(i) < stmt.markerLongest.size() ? stmt.markerLongest[i] : 0;
    const bool datetime = static_cast<size_t>(i) < stmt.markerDatetime.size() && stmt.markerDatetime[i];
    if (p.atExecution && !p.nullReceived && p.ioType != SQL_PARAM_OUTPUT && p.pieces.size() > 0 &&
        bindsBytes(p.sqlType) && !number) {
      // The collected block goes to SQLite as it is, which frees it; a marker is bound once per
      // execution and every execution collects its pieces anew.
      bool text = p.cType == SQL_C_CHAR && familyOf(p.sqlType) == SqlFamily::Character;
      PieceBuffer& pieces = stmt.params[i].pieces;
      long long width = static_cast<size_t>(i) < stmt.markerPadding.size() ? stmt.markerPadding[i] : 0;
      if (!text && forCharacterColumn(width))
        return failParameter(stmt, static_cast<size_t>(i), kBinaryForCharacterColumn);
      if (!text && (datetime || isDatetimeSqlType(p.sqlType)))
        return failParameter(stmt, static_cast<size_t>(i), kBinaryForDatetimeMarker);
      size_t kept = pieces.size();
      if (text && width > 0 && assignedText(pieces.data() ? pieces.data() : "", pieces.size(), width, false, kept))
        return failParameter(stmt, static_cast<size_t>(i), kNoUtf8);
      pieces.shrink(kept);
      if (text && longest &&
          longerThanMarker(std::string_view(pieces.data() ? pieces.data() : "", pieces.size()), longest))
        return failParameter(stmt, static_cast<size_t>(i), kLongerThanMarker);
      if (text && width <= 32767 && static_cast<long long>(pieces.size()) < width &&
          !pieces.append(std::string(static_cast<size_t>(width) - pieces.size(), ' ').data(),
                         static_cast<size_t>(width) - pieces.size())) {
        stmt.fail("HY001", "memory allocation failure");
        return false;
      }
      int rc = bindPieces(target, i + 1, pieces, text);
      if (rc != SQLITE_OK) {
        stmt.failSqlite(stmt.session().db(), rc);
        return false;
      }
      continue;
    }
    // A statement that is no query runs to its end within the execution, while the caller's buffers
    // must stay as they are: its text and binary values are bound without a copy.
    if (p.direct && !stmt.isQuery) {
      BindError error;
      if (!readCValue(p, row, value, error))
        return failParameter(stmt, static_cast<size_t>(i), error);
    } else if (!parameterValue(stmt, static_cast<size_t>(i), row, value, !stmt.isQuery)) {
      return false;
    }
    const long long width = static_cast<size_t>(i) < stmt.markerPadding.size() ? stmt.markerPadding[i] : 0;
    // A binary string is no character string: a character column does not take one (its FOR BIT DATA
    // form does, whose markers are not padded).
    if (value.type == SQLITE_BLOB && forCharacterColumn(width))
      return failParameter(stmt, static_cast<size_t>(i), kBinaryForCharacterColumn);
    if (value.type == SQLITE_BLOB && datetime)
      return failParameter(stmt, static_cast<size_t>(i), kBinaryForDatetimeMarker);
    if (width > 0 && value.type == SQLITE_TEXT && !fixedText(value, width))
      return failParameter(stmt, static_cast<size_t>(i), kNoUtf8);
    if (width != 0)
      padForCharColumn(value, width, p.sqlType == SQL_REAL, stmt.paddedValues[i]);
    if (longest && value.type == SQLITE_TEXT && longerThanMarker(value.data(), longest))
      return failParameter(stmt, static_cast<size_t>(i), kLongerThanMarker);
    BindError error;
    if (number && !numberForColumn(value, number, error))
      return failParameter(stmt, static_cast<size_t>(i), error);
    int rc = bindValue(target, i + 1, value);
    if (rc != SQLITE_OK) {
      stmt.failSqlite(stmt.session().db(), rc);
      return false;
    }
  }
  return true;
}

} // namespace orx

namespace {

// The fresh binding of marker ipar; null with 07009 when there is no such marker. Binding before the
// text is prepared is allowed; once it is, the marker must exist.
ParamBinding* markerSlot(Statement& stmt, SQLUSMALLINT ipar, SQLRETURN& rc) {
  if (ipar == 0 || (stmt.prepared && ipar > stmt.parameterCount)) {
    rc = stmt.fail("07009", "invalid parameter number " + std::to_string(ipar));
    return nullptr;
  }
  return freshBinding(stmt.params, ipar);
}

} // namespace

extern "C" SQLRETURN SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT ioType, SQLSMALLINT cType,
                                      SQLSMALLINT sqlType, SQLUINTEGER columnSize, SQLSMALLINT decimalDigits, SQLPOINTER value,
                                      SQLINTEGER bufferLength, SQLINTEGER* indicator) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (ioType != SQL_PARAM_INPUT && ioType != SQL_PARAM_OUTPUT && ioType != SQL_PARAM_INPUT_OUTPUT)
      return stmt->fail("HY105", "invalid parameter type: " + std::to_string(ioType));
    if (familyOf(sqlType) == SqlFamily::Unknown)
      return stmt->fail("HY004", "invalid SQL data type: " + std::to_string(sqlType));
    if (cType == SQL_C_DEFAULT)
      cType = defaultCType(sqlType);
    if (!knownParameterCType(cType))
      return stmt->fail("HY003", "invalid application buffer type: " + std::to_string(cType));
    if (bufferLength < 0)
      return stmt->fail("HY090", "invalid buffer length");
    ParamBinding* slot = markerSlot(*stmt, ipar, rc);
    if (!slot)
      return rc;
    slot->bound = true;
    slot->ioType = ioType;
    slot->cType = cType;
    slot->sqlType = sqlType;
    slot->columnSize = columnSize;
    slot->decimalDigits = decimalDigits;
    slot->value = value;
    slot->bufferLength = bufferLength;
    slot->indicator = indicator;
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLBindFileToParam(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT sqlType, SQLCHAR* fileName,
                                        SQLSMALLINT* fileNameLength, SQLUINTEGER* fileOptions,
                                        SQLSMALLINT maxFileNameLength, SQLINTEGER* indicator) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (!fileName)
      return stmt->fail("HY009", "invalid argument: no file name");
    if (fileOptions && *fileOptions != SQL_FILE_READ)
      return stmt->fail("HY024", "invalid file option: a parameter file is read");
    if (familyOf(sqlType) != SqlFamily::Binary && familyOf(sqlType) != SqlFamily::Character)
      return stmt->fail("HY004", "invalid SQL data type for a file: " + std::to_string(sqlType));
    ParamBinding* slot = markerSlot(*stmt, ipar, rc);
    if (!slot)
      return rc;
    slot->bound = true;
    slot->fromFile = true;
    slot->cType = SQL_C_BINARY;
    slot->sqlType = sqlType;
    slot->bindFile(fileName, fileNameLength, fileOptions, maxFileNameLength);
    slot->indicator = indicator;
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLParamOptions(SQLHSTMT hstmt, SQLUINTEGER rows, SQLUINTEGER* currentRow) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (rows == 0)
      return stmt->fail("HY107", "row value out of range: 0 parameter rows");
    stmt->paramsetSize = rows;
    stmt->currentParamRow = currentRow;
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLPutData(SQLHSTMT hstmt, SQLPOINTER data, SQLINTEGER length) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    Statement* stmt = startCall(findStatement(hstmt));
    if (!stmt)
      return SQL_INVALID_HANDLE;
    if (!stmt->needData || stmt->currentDataParam < 0)
      return stmt->fail("HY010", "function sequence error: no data-at-execution marker is current");
    ParamBinding& p = stmt->params[stmt->currentDataParam];
    if (length == SQL_NULL_DATA) {
      p.nullReceived = true;
      return SQL_SUCCESS;
    }
    if (length == SQL_NTS)
      length = data ? static_cast<SQLINTEGER>(std::strlen(static_cast<const char*>(data))) : 0;
    if (length < 0)
      return stmt->fail("HY090", "invalid string or buffer length: " + std::to_string(length));
    if (length > 0 && !data)
      return stmt->fail("HY009", "invalid argument: no data");
    if (!p.pieces.append(static_cast<const char*>(data), static_cast<size_t>(length)))
      return stmt->fail("HY001", "memory allocation failure: the value has " + std::to_string(p.pieces.size()) + " bytes");
    return SQL_SUCCESS;
  });
}

extern "C" SQLRETURN SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT* count) {
  return cliGuard(SQL_HANDLE_STMT, hstmt, [&]() -> SQLRETURN {
    SQLRETURN rc;
    Statement* stmt = usableStatement(hstmt, rc);
    if (!stmt)
      return rc;
    if (!count)
      return stmt->fail("HY009", "invalid argument: null count pointer");
    if (!stmt->prepared)
      return stmt->fail("HY010", "function sequence error: no statement prepared");
    *count = static_cast<SQLSMALLINT>(stmt->parameterCount);
    return SQL_SUCCESS;
  });
}
