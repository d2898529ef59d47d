// Reading and storing datetime values: one parser for every spelling taken, one stored form per type.
#include "platform/orx/temporal.h"

#include "platform/orx/c_boundary.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace orx {
namespace {

using Fields = TemporalFields;

bool digitsAt(const char* text, size_t length, size_t pos, size_t n, int& out) {
  if (pos + n > length) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

bool validDate(int y, int m, int d) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

// A time of day that exists: the hour 24 only as 24.00.00.
bool timeFieldsValid(const Fields& f) {
  return f.hour <= 24 && f.minute <= 59 && f.second <= 59 &&
         (f.hour < 24 || (f.minute == 0 && f.second == 0 && f.micros == 0));
}

// The fields of text; null or the SQLSTATE of readTemporalText.
const char* parseFields(const char* text, size_t length, Fields& f) {
  size_t begin = 0;
  while (begin < length && text[begin] == ' ') ++begin;
  while (length > begin && text[length - 1] == ' ') --length;
  text += begin;
  length -= begin;
  size_t pos = 0;
  if (length >= 10 && text[4] == '-') {
    if (!digitsAt(text, length, 0, 4, f.year) || !digitsAt(text, length, 5, 2, f.month) || text[7] != '-' ||
        !digitsAt(text, length, 8, 2, f.day)) {
      return "22007";
    }
    f.hasDate = true;
    pos = 10;
    if (pos < length) {
      if (text[pos] != '-' && text[pos] != ' ' && text[pos] != 'T') return "22007";
      ++pos;
      if (pos == length) return "22007";
    }
  }
  if (pos < length) {
    int h = 0, m = 0, s = 0;
    if (!digitsAt(text, length, pos, 2, h) || pos + 2 >= length) return "22007";
    const char separator = text[pos + 2];
    if ((separator != '.' && separator != ':') || !digitsAt(text, length, pos + 3, 2, m) || pos + 5 >= length ||
        text[pos + 5] != separator || !digitsAt(text, length, pos + 6, 2, s)) {
      return "22007";
    }
    pos += 8;
    f.hour = h;
    f.minute = m;
    f.second = s;
    f.hasTime = true;
    if (pos < length) {
      if (text[pos] != '.' || pos + 1 == length || length - pos - 1 > 12) return "22007";
      long scale = 100000;
      for (++pos; pos < length; ++pos, scale /= 10) {
        if (text[pos] < '0' || text[pos] > '9') return "22007";
        f.micros += (text[pos] - '0') * scale;
      }
    }
  }
  if (!f.hasDate && !f.hasTime) return "22007";
  if (f.hasDate && !validDate(f.year, f.month, f.day)) return "22008";
  if (f.hasTime && !timeFieldsValid(f)) return "22008";
  if (f.hasDate && f.hour == 24) {
    // 24.00.00 of a day is the midnight that starts the next one: a timestamp written so is that
    // midnight wherever it is read (its date, its time of day, a comparison). A time alone keeps it.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    f.hour = 0;
    if (++f.day > kDays[f.month - 1] || !validDate(f.year, f.month, f.day)) {
      f.day = 1;
      if (++f.month > 12) {
        f.month = 1;
        if (++f.year > 9999) return "22008";
      }
    }
  }
  return nullptr;
}

std::string storedForm(char kind, const Fields& f) {
  char buffer[48];  // room for any int fields, so nothing is cut
  if (kind == 'D') {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", f.year, f.month, f.day);
  } else if (kind == 'T') {
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d", f.hour, f.minute, f.second);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d-%02d.%02d.%02d.%06ld", f.year, f.month, f.day, f.hour,
                  f.minute, f.second, f.micros);
  }
  return buffer;
}

const char* temporalTypeName(char kind) { return kind == 'D' ? "DATE" : kind == 'T' ? "TIME" : "TIMESTAMP"; }

// ORX_DATETIME(value, kind): value in the stored form of the datetime type kind names.
void fnDatetime(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* name = sqlite3_value_text(argv[1]);
  temporalResult(ctx, argv[0], name && (*name == 'D' || *name == 'T') ? static_cast<char>(*name) : 'S');
}

// ORX_DATETIME_DIGITS(value, kind, fraction): the digits of a DATE (yyyymmdd), TIME (hhmmss) or
// TIMESTAMP (yyyymmddhhmmss, with fraction 1 followed by ".nnnnnn") as a text a number is read from;
// NULL stays NULL, a value that is no datetime of the kind fails as ORX_DATETIME does.
void fnDatetimeDigits(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* name = sqlite3_value_text(argv[1]);
  const char kind = name && (*name == 'D' || *name == 'T') ? static_cast<char>(*name) : 'S';
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return temporalResult(ctx, argv[0], kind);
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (!text) return sqlite3_result_error_nomem(ctx);
  const size_t length = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
  std::string stored;
  if (const char* failure = readTemporalText(kind, text, length, stored)) {
    const std::string message =
        std::string(failure) + ": " + temporalFailureText(failure, shownTemporalText(text, length), kind);
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  // The stored form's digits: "yyyy-mm-dd", "hh.mm.ss", "yyyy-mm-dd-hh.mm.ss.ffffff".
  const bool fraction = sqlite3_value_int(argv[2]) != 0;
  std::string digits;
  const size_t whole = kind == 'S' ? 19 : stored.size();
  for (size_t i = 0; i < whole && i < stored.size(); ++i) {
    if (stored[i] >= '0' && stored[i] <= '9') digits += stored[i];
  }
  if (kind == 'S' && fraction && stored.size() > 19) digits += stored.substr(19);
  sqlite3_result_text(ctx, digits.data(), static_cast<int>(digits.size()), SQLITE_TRANSIENT);
}

// The fields of a text in one of the stored forms (fixed positions, no blanks) that is a real value;
// false for any other text, which parseFields reads.
bool storedFields(const char* x, size_t n, Fields& f) {
  const auto digits = [x](size_t at, size_t count, int& out) {
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (x[i] < '0' || x[i] > '9') return false;
      out = out * 10 + (x[i] - '0');
    }
    return true;
  };
  size_t time = 0;
  if (n == 10 || n == 26) {
    if (x[4] != '-' || x[7] != '-' || !digits(0, 4, f.year) || !digits(5, 2, f.month) || !digits(8, 2, f.day) ||
        !validDate(f.year, f.month, f.day)) {
      return false;
    }
    f.hasDate = true;
    if (n == 10) return true;
    if (x[10] != '-' || x[19] != '.') return false;
    time = 11;
  } else if (n != 8) {
    return false;
  }
  int micros = 0;
  if (x[time + 2] != '.' || x[time + 5] != '.' || !digits(time, 2, f.hour) || !digits(time + 3, 2, f.minute) ||
      !digits(time + 6, 2, f.second) || (n == 26 && !digits(20, 6, micros))) {
    return false;
  }
  f.micros = micros;
  f.hasTime = true;
  return timeFieldsValid(f);
}

// Collation of datetime columns: texts that read as datetimes by their value (a date alone is
// midnight), in time order; any other text after them, by its bytes. Two values in the stored form of
// one type (the values of a column, a literal converted when its statement was prepared) compare as
// their bytes do: their fields stand at the same places with the same number of digits.
int collateDatetime(void*, int lengthA, const void* a, int lengthB, const void* b) {
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  if (lengthA == lengthB && std::memcmp(x, y, static_cast<size_t>(lengthA)) == 0) return 0;
  Fields fx, fy;
  bool okX = storedFields(x, static_cast<size_t>(lengthA), fx);
  bool okY = okX && storedFields(y, static_cast<size_t>(lengthB), fy);
  if (okY && lengthA == lengthB) return std::memcmp(x, y, static_cast<size_t>(lengthA)) < 0 ? -1 : 1;
  if (!okX) fx = Fields(), okX = !parseFields(x, static_cast<size_t>(lengthA), fx);
  if (!okY) fy = Fields(), okY = !parseFields(y, static_cast<size_t>(lengthB), fy);
  if (okX && okY) {
    const long long kx[] = {fx.year, fx.month, fx.day, fx.hour, fx.minute, fx.second, fx.micros};
    const long long ky[] = {fy.year, fy.month, fy.day, fy.hour, fy.minute, fy.second, fy.micros};
    for (size_t i = 0; i < 7; ++i) {
      if (kx[i] != ky[i]) return kx[i] < ky[i] ? -1 : 1;
    }
    return 0;
  }
  if (okX != okY) return okX ? -1 : 1;
  const int c = std::memcmp(x, y, static_cast<size_t>(lengthA < lengthB ? lengthA : lengthB));
  return c != 0 ? c : lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
}

}  // namespace

const char* parseTemporal(const char* text, size_t length, TemporalFields& fields) {
  fields = TemporalFields();
  return parseFields(text, length, fields);
}

void temporalResult(sqlite3_context* ctx, sqlite3_value* value, char kind) {
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string stored;
  const char* failure = "22007";
  std::string shown;
  if (type == SQLITE_TEXT) {
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) return sqlite3_result_error_nomem(ctx);
    const size_t length = static_cast<size_t>(sqlite3_value_bytes(value));
    failure = readTemporalText(kind, text, length, stored);
    shown = shownTemporalText(text, length);
  } else {
    // A number or binary data is no spelling of a datetime at all. A bound value is known only here, so
    // the number is shown: the statement alone does not tell which value was refused.
    std::string what = "Binary data";
    if (type != SQLITE_BLOB) {
      const unsigned char* digits = sqlite3_value_text(value);
      if (!digits) return sqlite3_result_error_nomem(ctx);
      what = "A number (" + std::string(reinterpret_cast<const char*>(digits)).substr(0, 64) + ")";
    }
    const std::string message = "22007: " + what + " is not a value of type " + temporalTypeName(kind);
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  if (!failure) {
    return sqlite3_result_text(ctx, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
  }
  const std::string message = std::string(failure) + ": " + temporalFailureText(failure, shown, kind);
  sqlite3_result_error(ctx, message.c_str(), -1);
}

std::string temporalFailureText(const char* failure, const std::string& shown, char kind) {
  const bool range = std::strcmp(failure, "22008") == 0;
  return (range ? "The datetime value " : "The value ") + shown +
         (range ? " is out of range for type " : " is not a valid string for type ") + temporalTypeName(kind);
}

std::string shownTemporalText(const char* text, size_t length) {
  return "\"" + std::string(text, length < 64 ? length : 64) + "\"";
}

char temporalTypeCode(const std::string& builtinName) {
  if (builtinName == "DATE") return 'D';
  if (builtinName == "TIME") return 'T';
  if (builtinName == "TIMESTAMP") return 'S';
  return 0;
}

const char* readTemporalText(char kind, const char* text, size_t length, std::string& stored) {
  Fields f;
  if (const char* failure = parseFields(text, length, f)) return failure;
  if ((kind == 'D' || kind == 'S') && !f.hasDate) return "22007";
  if (kind == 'T' && !f.hasTime) return "22007";
  stored = storedForm(kind, f);
  return nullptr;
}

int registerTemporalFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function_v2(db, "ORX_DATETIME", 2, flags, nullptr, guardedFunction<fnDatetime>, nullptr,
                                      nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_collation_v2(db, "ORX_DATETIME", SQLITE_UTF8, nullptr, guardedCollation<collateDatetime>,
                                     nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "ORX_DATETIME_DIGITS", 3, flags, nullptr, guardedFunction<fnDatetimeDigits>,
                                    nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = registerTemporalArithmetic(db);
  return rc;
}

}  // namespace orx
