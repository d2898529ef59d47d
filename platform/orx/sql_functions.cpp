// ORX scalar functions over SQLite values. NULL in gives NULL out; a text that is no datetime is an error
// of the statement (the function sets an error, SQLite stops the statement).
#include "platform/orx/sql_functions.h"

#include "platform/orx/c_boundary.h"
#include "platform/orx/cli_handles.h"
#include "platform/orx/decimal.h"
#include "platform/orx/dialect.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace orx {
namespace {

// Reads exactly n digits at text[pos].
bool dateDigits(const std::string& text, size_t& pos, size_t n, int& out) {
  if (pos + n > text.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool parseTime(const std::string& text, size_t& pos, DateTimeValue& v) {
  int h = 0, m = 0, s = 0;
  if (!dateDigits(text, pos, 2, h)) return false;
  char sep = pos < text.size() ? text[pos] : 0;
  if (sep != '.' && sep != ':') return false;
  ++pos;
  if (!dateDigits(text, pos, 2, m) || pos >= text.size() || text[pos] != sep) return false;
  ++pos;
  if (!dateDigits(text, pos, 2, s)) return false;
  if (h > 24 || m > 59 || s > 59) return false;
  v.hour = h;
  v.minute = m;
  v.second = s;
  v.hasTime = true;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    long scale = 100000000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (scale > 0) v.nanos += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
  }
  return true;
}

bool validDate(int y, int m, int d) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

bool valueDateTime(sqlite3_context* ctx, sqlite3_value* arg, DateTimeValue& v) {
  const unsigned char* text = sqlite3_value_text(arg);
  std::string s(text ? reinterpret_cast<const char*>(text) : "");
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (parseDateTime(s, v)) return true;
  sqlite3_result_error(ctx, "invalid datetime value", -1);
  return false;
}

std::string formatDate(const DateTimeValue& v) {
  char buf[48];  // room for any int fields, so no truncation is possible
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year, v.month, v.day);
  return buf;
}

std::string formatTime(const DateTimeValue& v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", v.hour, v.minute, v.second);
  return buf;
}

void functionResultText(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

DateTimeValue now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  DateTimeValue v;
  v.year = local.tm_year + 1900;
  v.month = local.tm_mon + 1;
  v.day = local.tm_mday;
  v.hour = local.tm_hour;
  v.minute = local.tm_min;
  v.second = local.tm_sec;
  v.nanos = ts.tv_nsec;
  v.hasDate = v.hasTime = true;
  return v;
}

// The functions. Each checks NULL first: ORX functions are null-preserving.
#define ORX_NULL_GUARD                                   \
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {      \
    sqlite3_result_null(ctx);                            \
    return;                                              \
  }

void fnCurrentTimestamp(sqlite3_context* ctx, int, sqlite3_value**) {
  DateTimeValue v = now();
  functionResultText(ctx, formatTimestamp(v.year, v.month, v.day, v.hour, v.minute, v.second, v.nanos));
}
void fnCurrentDate(sqlite3_context* ctx, int, sqlite3_value**) { functionResultText(ctx, formatDate(now())); }
void fnCurrentTime(sqlite3_context* ctx, int, sqlite3_value**) { functionResultText(ctx, formatTime(now())); }

void fnDays(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  if (!v.hasDate) return sqlite3_result_error(ctx, "DAYS needs a date", -1);
  sqlite3_result_int64(ctx, daysSinceEpoch(v.year, v.month, v.day));
}

void fnMidnightSeconds(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  sqlite3_result_int(ctx, v.hour * 3600 + v.minute * 60 + v.second);
}

template <int DateTimeValue::*field>
void fnTimePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  sqlite3_result_int(ctx, v.*field);
}

void fnTimestamp(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  if (!v.hasDate) return sqlite3_result_error(ctx, "TIMESTAMP needs a date", -1);
  functionResultText(ctx, formatTimestamp(v.year, v.month, v.day, v.hour, v.minute, v.second, v.nanos));
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  if (!v.hasDate) return sqlite3_result_error(ctx, "DATE needs a date", -1);
  functionResultText(ctx, formatDate(v));
}

void fnTime(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  functionResultText(ctx, formatTime(v));
}

void fnFloat(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  int type = sqlite3_value_numeric_type(argv[0]);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
    return sqlite3_result_error(ctx, "FLOAT needs a number", -1);
  }
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
}

void fnInteger(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  int type = sqlite3_value_numeric_type(argv[0]);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
    return sqlite3_result_error(ctx, "INTEGER needs a number", -1);
  }
  double d = sqlite3_value_double(argv[0]);
  if (type == SQLITE_INTEGER) return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
  if (!(std::fabs(d) < 9.2e18)) return sqlite3_result_error(ctx, "numeric value out of range", -1);
  sqlite3_result_int64(ctx, static_cast<long long>(d));
}

void fnChar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  const unsigned char* text = sqlite3_value_text(argv[0]);
  sqlite3_result_text(ctx, reinterpret_cast<const char*>(text), sqlite3_value_bytes(argv[0]),
                      SQLITE_TRANSIENT);
}

// DIGITS: the absolute value as a digit string of the integer's precision (10, or 19 for big values).
void fnDigits(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  int type = sqlite3_value_numeric_type(argv[0]);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
    return sqlite3_result_error(ctx, "DIGITS needs a number", -1);
  }
  long double magnitude = type == SQLITE_INTEGER ? std::fabs(static_cast<long double>(sqlite3_value_int64(argv[0])))
                                                 : std::fabs(static_cast<long double>(sqlite3_value_double(argv[0])));
  if (magnitude >= 1e19L) return sqlite3_result_error(ctx, "numeric value out of range", -1);
  unsigned long long n = static_cast<unsigned long long>(magnitude);
  char buf[32];
  std::snprintf(buf, sizeof buf, n < 10000000000ULL ? "%010llu" : "%019llu", n);
  functionResultText(ctx, buf);
}

// ORX_PAD(value, n): a character value blank-padded to n bytes (fixed-length character columns keep
// their values padded). A number is padded as the text a character column stores for it; NULL, bit data
// and texts of n bytes or more come back as they are. Called for every CHAR value written, so short
// values are padded on the stack and copied once, into the result SQLite keeps.
void fnPad(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL || type == SQLITE_BLOB) return sqlite3_result_value(ctx, argv[0]);
  // A text is read as bytes: SQLite would otherwise copy a bound text to terminate it.
  const char* text = reinterpret_cast<const char*>(type == SQLITE_TEXT ? sqlite3_value_blob(argv[0])
                                                                       : sqlite3_value_text(argv[0]));
  size_t bytes = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
  if (!text && bytes > 0) return sqlite3_result_error_nomem(ctx);
  if (!text) text = "";
  sqlite3_int64 length = sqlite3_value_int64(argv[1]);
  if (length <= static_cast<sqlite3_int64>(bytes) || length > 32767) {
    return sqlite3_result_text64(ctx, text, bytes, SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  char small[256];
  std::string large;
  char* padded = small;
  if (length > static_cast<sqlite3_int64>(sizeof small)) {
    large.resize(static_cast<size_t>(length));
    padded = &large[0];
  }
  std::memcpy(padded, text, bytes);
  std::memset(padded + bytes, ' ', static_cast<size_t>(length) - bytes);
  sqlite3_result_text64(ctx, padded, static_cast<sqlite3_uint64>(length), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A single-node database: every row lives on node 0.
void fnNodeNumber(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }

struct FunctionEntry {
  const char* orxName;  // null: internal, no ORX statement can name it
  const char* sqliteName;
  int argc;
  bool deterministic;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

const FunctionEntry kFunctions[] = {
    {"CURRENT TIMESTAMP", "ORX_CURRENT_TIMESTAMP", 0, false, fnCurrentTimestamp},
    {"CURRENT DATE", "ORX_CURRENT_DATE", 0, false, fnCurrentDate},
    {"CURRENT TIME", "ORX_CURRENT_TIME", 0, false, fnCurrentTime},
    {"DAYS", "ORX_DAYS", 1, true, fnDays},
    {"MIDNIGHT_SECONDS", "ORX_MIDNIGHT_SECONDS", 1, true, fnMidnightSeconds},
    {"HOUR", "ORX_HOUR", 1, true, fnTimePart<&DateTimeValue::hour>},
    {"MINUTE", "ORX_MINUTE", 1, true, fnTimePart<&DateTimeValue::minute>},
    {"SECOND", "ORX_SECOND", 1, true, fnTimePart<&DateTimeValue::second>},
    {"TIMESTAMP", "ORX_TIMESTAMP", 1, true, fnTimestamp},
    {"DATE", "ORX_DATE", 1, true, fnDate},
    {"TIME", "ORX_TIME", 1, true, fnTime},
    {"FLOAT", "ORX_FLOAT", 1, true, fnFloat},
    {"DOUBLE", "ORX_FLOAT", 1, true, fnFloat},
    {"INTEGER", "ORX_INTEGER", 1, true, fnInteger},
    {"INT", "ORX_INTEGER", 1, true, fnInteger},
    {"CHAR", "ORX_CHAR", 1, true, fnChar},
    {"DIGITS", "ORX_DIGITS", 1, true, fnDigits},
    {"NODENUMBER", "ORX_NODENUMBER", 1, true, fnNodeNumber},
    {nullptr, "ORX_PAD", 2, true, fnPad},  // internal: the dialect's padding of fixed-length values
};

// SQLite's own functions that ORX statements use under the same meaning.
const std::map<std::string, const char*>& builtinFunctions() {
  static const std::map<std::string, const char*> names = {
      {"COUNT", "count"}, {"SUM", "ORX_SUM"},       {"AVG", "avg"},           {"MIN", "min"},
      {"MAX", "max"},     {"ABS", "abs"},       {"COALESCE", "coalesce"}, {"VALUE", "coalesce"},
      {"NULLIF", "nullif"}, {"UPPER", "upper"}, {"UCASE", "upper"},       {"LOWER", "lower"},
      {"LCASE", "lower"}, {"SUBSTR", "substr"}, {"LENGTH", "length"},     {"RTRIM", "rtrim"},
      {"LTRIM", "ltrim"}, {"HEX", "hex"}};
  return names;
}

}  // namespace

bool parseDateTime(const std::string& text, DateTimeValue& v) {
  v = DateTimeValue();
  size_t pos = 0;
  if (text.size() >= 10 && text[4] == '-') {
    if (!dateDigits(text, pos, 4, v.year) || text[pos++] != '-' || !dateDigits(text, pos, 2, v.month) ||
        pos >= text.size() || text[pos++] != '-' || !dateDigits(text, pos, 2, v.day)) {
      return false;
    }
    if (!validDate(v.year, v.month, v.day)) return false;
    v.hasDate = true;
    if (pos == text.size()) return true;
    char sep = text[pos++];
    if (sep != '-' && sep != ' ' && sep != 'T') return false;
  }
  return parseTime(text, pos, v) && pos == text.size();
}

long long daysSinceEpoch(int y, int m, int d) {
  // Days from civil date, shifted so that 0001-01-01 is day 1.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long long days = era * 146097 + doe - 719468;  // days since 1970-01-01
  return days + 719162 + 1;                       // 0001-01-01 is 719162 days before 1970-01-01
}

const char* sqliteFunctionName(const std::string& orxName) {
  for (const FunctionEntry& f : kFunctions) {
    if (f.orxName && orxName == f.orxName) return f.sqliteName;
  }
  auto it = builtinFunctions().find(orxName);
  return it == builtinFunctions().end() ? nullptr : it->second;
}

int registerFunctions(sqlite3* db) {
  for (const FunctionEntry& f : kFunctions) {
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    int rc = createGuardedFunction(db, f.sqliteName, f.argc, flags, f.fn);
    if (rc != SQLITE_OK) return rc;
  }
  const int rc = registerDecimalFunctions(db);
  return rc == SQLITE_OK ? registerScanFunctions(db) : rc;
}

std::string formatTimestamp(int year, int month, int day, int hour, int minute, int second, long fractionNanos) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d.%02d.%02d.%06ld", year, month, day, hour, minute, second,
                fractionNanos / 1000);
  return buf;
}

}  // namespace orx
