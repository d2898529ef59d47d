// ORX scalar functions over SQLite values. NULL in gives NULL out; a text that is no datetime is an error
// of the statement (the function sets an error, SQLite stops the statement).
#include "platform/orx/sql_functions.h"

#include "platform/orx/c_boundary.h"
#include "platform/orx/cli_handles.h"
#include "platform/orx/decimal.h"
#include "platform/orx/decimal_arithmetic.h"
#include "platform/orx/dialect.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/temporal.h"

#include <dlfcn.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <vector>

namespace orx {
namespace {

bool valueDateTime(sqlite3_context* ctx, sqlite3_value* arg, DateTimeValue& v) {
  // Binary data (a value bound as binary) spells no datetime, whatever text its bytes would read as.
  if (sqlite3_value_type(arg) == SQLITE_BLOB) {
    sqlite3_result_error(ctx, "22007: Binary data is not a date, a time or a timestamp", -1);
    return false;
  }
  const unsigned char* text = sqlite3_value_text(arg);
  std::string s(text ? reinterpret_cast<const char*>(text) : "");
  while (!s.empty() && s.back() == ' ') s.pop_back();
  TemporalFields f;
  const char* failure = parseTemporal(s.data(), s.size(), f);
  if (!failure && parseDateTime(s, v)) return true;
  const std::string message = std::string(failure ? failure : "22007") + ": The value \"" + s.substr(0, 64) +
                              "\" is not a valid date, time or timestamp";
  sqlite3_result_error(ctx, message.c_str(), -1);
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

timespec realtime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

std::atomic<RealtimeClock> realtimeClock{realtime};

// The local date and time of the instant ts.
DateTimeValue localTime(const timespec& ts) {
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

// CURRENT DATE, CURRENT TIME and CURRENT TIMESTAMP have one value per execution of a statement: every
// reference and every row of it sees the same instant, and the next execution reads the clock again.
// SQLite reports the start of each execution to the connection's trace callback, which begins a new
// instant; the clock is read when an execution first asks for it. Each place a statement names a
// register (the dialect writes it with a constant argument) keeps the instant it took as auxiliary
// data, which SQLite drops when the execution ends: a statement stepped in turn with others on its
// connection keeps its own instant.
struct StatementClock {
  bool read = false;
  DateTimeValue instant;
};

int onStatementStart(unsigned, void* clock, void*, void* sql) {
  // A trigger's program reports its start too ("-- TRIGGER name"): it runs within its statement.
  const char* text = static_cast<const char*>(sql);
  if (!text || std::strncmp(text, "-- ", 3) != 0) static_cast<StatementClock*>(clock)->read = false;
  return 0;
}

const DateTimeValue& executionInstant(sqlite3_context* ctx, int argc) {
  auto* clock = static_cast<std::shared_ptr<StatementClock>*>(sqlite3_user_data(ctx))->get();
  if (argc > 0) {
    if (auto* kept = static_cast<DateTimeValue*>(sqlite3_get_auxdata(ctx, 0))) return *kept;
  }
  if (!clock->read) {
    clock->instant = localTime(realtimeClock.load()());
    clock->read = true;
  }
  if (argc > 0) {
    sqlite3_set_auxdata(ctx, 0, new DateTimeValue(clock->instant), [](void* v) { delete static_cast<DateTimeValue*>(v); });
  }
  return clock->instant;
}

void fnCurrentTimestamp(sqlite3_context* ctx, int argc, sqlite3_value**) {
  const DateTimeValue& v = executionInstant(ctx, argc);
  functionResultText(ctx, formatTimestamp(v.year, v.month, v.day, v.hour, v.minute, v.second, v.nanos));
}
void fnCurrentDate(sqlite3_context* ctx, int argc, sqlite3_value**) {
  functionResultText(ctx, formatDate(executionInstant(ctx, argc)));
}
void fnCurrentTime(sqlite3_context* ctx, int argc, sqlite3_value**) {
  functionResultText(ctx, formatTime(executionInstant(ctx, argc)));
}

// The special registers on db, with the clock of its statements: written by the dialect with one
// constant argument, by the DEFAULTs of tables with none.
int registerSpecialRegisters(sqlite3* db) {
  const auto clock = std::make_shared<StatementClock>();
  static const struct {
    const char* name;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  } kRegisters[] = {{"ORX_CURRENT_TIMESTAMP", guardedFunction<fnCurrentTimestamp>},
                    {"ORX_CURRENT_DATE", guardedFunction<fnCurrentDate>},
                    {"ORX_CURRENT_TIME", guardedFunction<fnCurrentTime>}};
  for (const auto& r : kRegisters) {
    for (int argc = 0; argc <= 1; ++argc) {
      int rc = sqlite3_create_function_v2(db, r.name, argc, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                          new std::shared_ptr<StatementClock>(clock), r.fn, nullptr, nullptr,
                                          [](void* p) { delete static_cast<std::shared_ptr<StatementClock>*>(p); });
      if (rc != SQLITE_OK) return rc;
    }
  }
  return sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatementStart, clock.get());
}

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

// A datetime (or its text) of which a part was asked that it has not: YEAR of a time, HOUR or
// MICROSECOND of a date.
void missingPart(sqlite3_context* ctx, sqlite3_value* arg, const char* wanted) {
  const unsigned char* text = sqlite3_value_text(arg);
  const std::string shown = std::string(text ? reinterpret_cast<const char*>(text) : "").substr(0, 64);
  const std::string message = "22007: The value \"" + shown + "\" is not a valid " + wanted;
  sqlite3_result_error(ctx, message.c_str(), -1);
}

// HOUR, MINUTE and SECOND: the part of a time or a timestamp, or of a text of one.
template <int DateTimeValue::*field>
void fnTimePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  if (!v.hasTime) return missingPart(ctx, argv[0], "time or timestamp");
  sqlite3_result_int(ctx, v.*field);
}

// YEAR, MONTH and DAY: the part of a date or a timestamp, or of a text of one.
template <int DateTimeValue::*field>
void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  if (!v.hasDate) return missingPart(ctx, argv[0], "date or timestamp");
  sqlite3_result_int(ctx, v.*field);
}

// MICROSECOND: the fraction of the second of a timestamp, or of a text of one, in microseconds.
void fnMicrosecond(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  DateTimeValue v;
  if (!valueDateTime(ctx, argv[0], v)) return;
  if (!v.hasDate || !v.hasTime) return missingPart(ctx, argv[0], "timestamp");
  sqlite3_result_int(ctx, static_cast<int>(v.nanos / 1000));
}

// TIMESTAMP, DATE and TIME: the value in the stored form of their type, as a CAST gives it.
template <char kind>
void fnTemporal(sqlite3_context* ctx, int, sqlite3_value** argv) {
  temporalResult(ctx, argv[0], kind);
}

// DATE of a number n is the date n - 1 days after 0001-01-01 (DATE(1) is 0001-01-01, DATE(3652059)
// 9999-12-31), its fraction cut off; of anything else the date it reads as.
void fnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return temporalResult(ctx, argv[0], 'D');
  constexpr long long kLastDay = 3652059;  // 9999-12-31
  const double real = sqlite3_value_double(argv[0]);
  const bool inRange = type == SQLITE_FLOAT
                           ? real >= 1 && real < kLastDay + 1
                           : sqlite3_value_int64(argv[0]) >= 1 && sqlite3_value_int64(argv[0]) <= kLastDay;
  if (!inRange) {
    char shown[kShortestRealSize];
    if (type == SQLITE_FLOAT) shown[shownRealText(real, shown)] = 0;
    else std::snprintf(shown, sizeof shown, "%lld", static_cast<long long>(sqlite3_value_int64(argv[0])));
    const std::string message = std::string("22008: The number ") + shown +
                                " is out of range for a date: DATE takes a number of days from 1 to 3652059";
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  const long long n = type == SQLITE_FLOAT ? static_cast<long long>(real) : sqlite3_value_int64(argv[0]);
  // The civil date of day n, counted so that 0001-01-01 is day 1 (0000-03-01 starts the count below).
  const long long z = n + 305;
  const long long era = z / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2);
  char text[64];  // room for any fields, so nothing is cut
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", year, month, day);
  sqlite3_result_text(ctx, text, -1, SQLITE_TRANSIENT);
}

// TIMESTAMP(date, time): the timestamp of a date (or a text of one) at a time of day (or a text of
// one), its fraction of a second 0; 24.00.00 is the next day's midnight.
void fnTimestampOfDateAndTime(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::string parts[2];
  for (int k = 0; k < 2; ++k) {
    if (sqlite3_value_type(argv[k]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  }
  for (int k = 0; k < 2; ++k) {
    const char kind = k == 0 ? 'D' : 'T';
    if (sqlite3_value_type(argv[k]) != SQLITE_TEXT) {
      const std::string message = std::string("22007: The ") + (k == 0 ? "first" : "second") +
                                  " argument of TIMESTAMP is no " + (k == 0 ? "date" : "time") +
                                  ": a date and a time of day, or texts of them, are required";
      return sqlite3_result_error(ctx, message.c_str(), -1);
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[k]));
    if (!text) return sqlite3_result_error_nomem(ctx);
    const size_t length = static_cast<size_t>(sqlite3_value_bytes(argv[k]));
    if (const char* failure = readTemporalText(kind, text, length, parts[k])) {
      const std::string message =
          std::string(failure) + ": " + temporalFailureText(failure, shownTemporalText(text, length), kind);
      return sqlite3_result_error(ctx, message.c_str(), -1);
    }
  }
  const std::string joined = parts[0] + "-" + parts[1];
  std::string stored;
  if (const char* failure = readTemporalText('S', joined.data(), joined.size(), stored)) {
    const std::string message =
        std::string(failure) + ": " + temporalFailureText(failure, shownTemporalText(joined.data(), joined.size()), 'S');
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  sqlite3_result_text(ctx, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
}

// FLOAT and DOUBLE: the value as a DOUBLE. A text is read as a number with blanks around it allowed:
// 22018 when it is none, 22003 beyond a double's range (SQLite would make infinity of it).
// A binary string has no cast to a number (42846).
void fnFloat(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ORX_NULL_GUARD
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
      const size_t length = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
      double real = 0;
      const char* failure = text ? readRealText(text, length, real) : "22018";
      if (!failure) return sqlite3_result_double(ctx, real);
      const std::string shown = text ? std::string(text, length).substr(0, 64) : "";
      const std::string message =
          std::string(failure) + ": The value \"" + shown + "\" is " +
          (std::strcmp(failure, "22003") == 0 ? "out of range for type DOUBLE" : "not a valid number for type DOUBLE");
      return sqlite3_result_error(ctx, message.c_str(), -1);
    }
    default: return sqlite3_result_error(ctx, "42846: A binary string cannot be cast to type DOUBLE", -1);
  }
}

// A numeric argument of ABS, ROUND, CEILING, FLOOR, SIGN, MOD and DIGITS: an integer, a DECIMAL read
// from its text (every digit of it, whatever its scale) or a double. A text that is no number gives
// failure (its SQLSTATE).
struct NumberArgument {
  enum Kind { Null, Integer, Exact, Real } kind = Null;
  sqlite3_int64 i = 0;
  ScaledDecimal exact;
  double d = 0;
  const char* failure = nullptr;
};

NumberArgument numberArgument(sqlite3_value* v) {
  NumberArgument a;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER:
      a.kind = NumberArgument::Integer;
      a.i = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      a.kind = NumberArgument::Real;
      a.d = sqlite3_value_double(v);
      break;
    case SQLITE_TEXT:
      a.failure = scaledFromValue(v, a.exact);
      if (!a.failure) a.kind = NumberArgument::Exact;
      break;
    default: a.failure = "22018"; break;
  }
  return a;
}

// The error of an argument that is no number (or one of too many digits), for function name.
void numberArgumentError(sqlite3_context* ctx, const NumberArgument& a, const char* name) {
  const std::string message = std::strcmp(a.failure, "22018") == 0
                                  ? std::string("22018: ") + name + " needs a number"
                                  : std::string("22003: The argument of ") + name + " is out of range";
  sqlite3_result_error(ctx, message.c_str(), -1);
}

void exactResult(sqlite3_context* ctx, const ScaledDecimal& value) {
  char text[kScaledTextBytes];
  const size_t length = scaledText(value, text);
  sqlite3_result_text(ctx, text, static_cast<int>(length), SQLITE_TRANSIENT);
}

// A double result; a zero is +0, never printed as -0.
void realResult(sqlite3_context* ctx, double value) { sqlite3_result_double(ctx, value == 0 ? 0.0 : value); }

const char* kBigintOutOfRange = "22003: The result is out of range for type BIGINT";

// 10^k for 0 <= k <= 38.
DecimalUnits powerOfTen(int k) {
  DecimalUnits p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

// units rounded to a multiple of 10^k, half away from zero; |units| below 10^37, so the result fits.
DecimalUnits roundUnits(DecimalUnits units, int k, bool cut = false) {
  if (k <= 0) return units;
  if (k > 38) return 0;
  const DecimalUnits p = powerOfTen(k);
  DecimalUnits q = units / p;
  const DecimalUnits r = units % p;
  if (!cut && (r < 0 ? -r : r) * 2 >= p) q += units < 0 ? -1 : 1;
  return q * p;
}

// units at scale cut to a whole number toward +infinity (up) or -infinity.
DecimalUnits wholeUnits(DecimalUnits units, int scale, bool up) {
  if (scale <= 0) return units;
  if (scale > 38) return units > 0 ? (up ? 1 : 0) : units < 0 ? (up ? 0 : -1) : 0;
  const DecimalUnits p = powerOfTen(scale);
  DecimalUnits q = units / p;
  const DecimalUnits r = units % p;
  if (up && r > 0) ++q;
  if (!up && r < 0) --q;
  return q;
}

__extension__ typedef unsigned __int128 WideUnits;

// The double nearest q × 10^exponent. Where q and 10^|exponent| are both doubles exactly, their
// quotient or product is rounded once, to the nearest double; else the decimal text is read.
double nearestScaled(WideUnits q, int exponent) {
  static const double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (q <= (WideUnits(1) << 53) && exponent >= -22 && exponent <= 22) {
    const double d = static_cast<double>(static_cast<uint64_t>(q));
    return exponent < 0 ? d / kExactTens[-exponent] : d * kExactTens[exponent];
  }
  char digits[48];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(q % 10));
    q /= 10;
  } while (q != 0);
  char text[64];
  size_t length = 0;
  while (n > 0) text[length++] = digits[--n];
  std::snprintf(text + length, sizeof text - length, "e%d", exponent);
  return std::strtod(text, nullptr);
}

// A double rounded to places decimal places (negative: to tens, hundreds, ...), half away from zero,
// decided on the double's exact value; the double nearest the rounded number.
double roundReal(double value, long places, bool cut = false) {
  if (!std::isfinite(value) || value == 0 || places > 400) return value;
  // Its magnitude is m × 2^e exactly, m below 2^53. To at most 27 places, m × 5^places fits 116 bits,
  // and the magnitude × 10^places is that shifted by e + places: the bits shifted out decide the
  // rounding (the highest of them is a half). To tens, hundreds, ... of a magnitude below 2^64, its
  // whole part alone decides it, the unit being even.
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  if (places >= 0 && places <= 27) {
    int binary = 0;
    const uint64_t m = static_cast<uint64_t>(std::ldexp(std::frexp(magnitude, &binary), 53));
    const long e = binary - 53;
    if (e + places >= 0) return value;
    const long shift = -(e + places);
    // The magnitude × 10^places is below a half.
    if (shift >= 117) return 0;
    WideUnits n = m;
    for (long i = 0; i < places; ++i) n *= 5;
    WideUnits q = n >> shift;
    if (!cut && ((n >> (shift - 1)) & 1) != 0) ++q;
    const double r = nearestScaled(q, -static_cast<int>(places));
    return negative ? -r : r;
  }
  if (places < 0 && places >= -19 && magnitude < 0x1p64) {
    uint64_t unit = 1;
    for (long i = 0; i < -places; ++i) unit *= 10;
    const uint64_t whole = static_cast<uint64_t>(magnitude);
    uint64_t q = whole / unit;
    if (!cut && whole % unit >= unit / 2) ++q;
    const double r = nearestScaled(q, -static_cast<int>(places));
    return negative ? -r : r;
  }
  // The exact binary value in decimal: at most 767 significant digits.
  char text[1100];
  const int n = std::snprintf(text, sizeof text, "%.800e", value);
  Decimal d;
  if (n <= 0 || static_cast<size_t>(n) >= sizeof text || !parseDecimal(text, static_cast<size_t>(n), d)) return value;
  if (d.exponent >= -places) return value;
  const size_t drop = static_cast<size_t>(-places - d.exponent);
  const char first = drop <= d.digits.size() ? d.digits[d.digits.size() - drop] : '0';
  Decimal kept;
  kept.negative = d.negative;
  kept.digits = drop < d.digits.size() ? d.digits.substr(0, d.digits.size() - drop) : std::string();
  kept.exponent = -places;
  if (!cut && first >= '5') {
    Decimal unit;
    unit.negative = d.negative;
    unit.digits = "1";
    unit.exponent = -places;
    kept = addDecimal(kept, unit);
  }
  if (kept.digits.empty()) return 0;
  const std::string rounded = formatDecimal(kept, places > 0 ? static_cast<int>(places) : 0);
  return std::strtod(rounded.c_str(), nullptr);
}

// ABS: the magnitude in the argument's type; the magnitude of the smallest BIGINT is beyond every
// BIGINT (22003). A DECIMAL keeps its digits: its sign goes, nothing passes through a double.
void fnAbs(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const NumberArgument a = numberArgument(argv[0]);
  if (a.failure) return numberArgumentError(ctx, a, "ABS");
  switch (a.kind) {
    case NumberArgument::Integer:
      if (a.i == std::numeric_limits<sqlite3_int64>::min()) return sqlite3_result_error(ctx, kBigintOutOfRange, -1);
      return sqlite3_result_int64(ctx, a.i < 0 ? -a.i : a.i);
    case NumberArgument::Exact: return exactResult(ctx, {a.exact.units < 0 ? -a.exact.units : a.exact.units, a.exact.scale});
    case NumberArgument::Real: return realResult(ctx, std::fabs(a.d));
    default: return sqlite3_result_null(ctx);
  }
}

// The places argument of ROUND and TRUNCATE: its whole part, bounded to what any value can use. False
// when the call's result is already given: an error for an argument that is no number, NULL for NULL.
bool placesArgument(sqlite3_context* ctx, sqlite3_value* value, const char* function, long& places) {
  const NumberArgument p = numberArgument(value);
  if (p.failure) {
    numberArgumentError(ctx, p, function);
    return false;
  }
  if (p.kind == NumberArgument::Null) {
    sqlite3_result_null(ctx);
    return false;
  }
  double whole = p.kind == NumberArgument::Integer ? static_cast<double>(p.i)
                 : p.kind == NumberArgument::Real ? std::trunc(p.d)
                                                  : static_cast<double>(wholeUnits(p.exact.units, p.exact.scale, p.exact.units < 0));
  places = static_cast<long>(std::max(-400.0, std::min(400.0, whole)));
  return true;
}

// ROUND(n [, places]): n rounded to places decimal places (0 when not given; negative rounds to tens,
// hundreds, ...), half away from zero, in n's type: an integer exactly (22003 beyond a BIGINT), a
// DECIMAL on its digits with its scale, a double on its exact value.
void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  long places = 0;
  if (argc > 1 && !placesArgument(ctx, argv[1], "ROUND", places)) return;
  const NumberArgument a = numberArgument(argv[0]);
  if (a.failure) return numberArgumentError(ctx, a, "ROUND");
  switch (a.kind) {
    case NumberArgument::Integer: {
      const DecimalUnits r = roundUnits(a.i, places < 0 ? static_cast<int>(std::min(-places, 39L)) : 0);
      if (r < std::numeric_limits<sqlite3_int64>::min() || r > std::numeric_limits<sqlite3_int64>::max()) {
        return sqlite3_result_error(ctx, kBigintOutOfRange, -1);
      }
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
    }
    case NumberArgument::Exact: {
      const long k = a.exact.scale - places;
      return exactResult(ctx, {roundUnits(a.exact.units, static_cast<int>(std::min(k, 39L))), a.exact.scale});
    }
    case NumberArgument::Real: {
      // Rounded up beyond the largest double (ROUND(1.7976931348623157E308, -308)).
      const double r = roundReal(a.d, places);
      if (!std::isfinite(r)) return sqlite3_result_error(ctx, "22003: The result is out of range for type DOUBLE", -1);
      return realResult(ctx, r);
    }
    default: return sqlite3_result_null(ctx);
  }
}

// TRUNCATE(n [, places]) (TRUNC alike): n cut toward zero to places decimal places (0 when not given;
// negative cuts to tens, hundreds, ...), in n's type: an integer and a DECIMAL exactly (the DECIMAL
// keeps its scale), a double on its exact value.
void fnTruncate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  long places = 0;
  if (argc > 1 && !placesArgument(ctx, argv[1], "TRUNCATE", places)) return;
  const NumberArgument a = numberArgument(argv[0]);
  if (a.failure) return numberArgumentError(ctx, a, "TRUNCATE");
  switch (a.kind) {
    case NumberArgument::Integer:
      return sqlite3_result_int64(
          ctx, static_cast<sqlite3_int64>(roundUnits(a.i, places < 0 ? static_cast<int>(std::min(-places, 39L)) : 0, true)));
    case NumberArgument::Exact: {
      const long k = a.exact.scale - places;
      return exactResult(ctx, {roundUnits(a.exact.units, static_cast<int>(std::min(k, 39L)), true), a.exact.scale});
    }
    case NumberArgument::Real: return realResult(ctx, roundReal(a.d, places, true));
    default: return sqlite3_result_null(ctx);
  }
}

// ORX_SCALAR_ROWS(n): true for the n rows (at most two counted) of a scalar subquery when they are
// fewer than two; more are an error, as the dialect reads a scalar subquery of one row or none.
void fnScalarRows(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_int64(argv[0]) > 1) {
    return sqlite3_result_error(ctx, "21000: The result of a scalar subquery has more than one row", -1);
  }
  sqlite3_result_int(ctx, 1);
}

// ORX_SORTED(): NULL, a sort key SQLite cannot take for sorted already (it is not deterministic), so
// that a query sorts and computes the keys of its ORDER BY for every row.
void fnSorted(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

// ORX_ONE_ROW: a table of one row whose one column is hidden (a '*' does not show it), read before the
// table of a query whose ORDER BY must be computed: a query of two tables is planned as a join, which
// sorts by a key it cannot tell sorted (ORX_SORTED), where a query of one table picking its row by a
// key is taken for sorted whatever its keys are.
struct OneRowCursor {
  sqlite3_vtab_cursor base{};
  bool done = false;
};

int oneRowConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
  int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(\"ORX..ONE\" HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
  auto* t = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (!t) return SQLITE_NOMEM;
  *t = sqlite3_vtab{};
  *table = t;
  return SQLITE_OK;
}

int oneRowDisconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

int oneRowBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 1;
  info->estimatedRows = 1;
  info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  return SQLITE_OK;
}

int oneRowOpen(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
  auto* c = static_cast<OneRowCursor*>(sqlite3_malloc(sizeof(OneRowCursor)));
  if (!c) return SQLITE_NOMEM;
  *c = OneRowCursor{};
  *cursor = &c->base;
  return SQLITE_OK;
}

int oneRowClose(sqlite3_vtab_cursor* cursor) {
  sqlite3_free(cursor);
  return SQLITE_OK;
}

int oneRowFilter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
  reinterpret_cast<OneRowCursor*>(cursor)->done = false;
  return SQLITE_OK;
}

int oneRowNext(sqlite3_vtab_cursor* cursor) {
  reinterpret_cast<OneRowCursor*>(cursor)->done = true;
  return SQLITE_OK;
}

int oneRowEof(sqlite3_vtab_cursor* cursor) { return reinterpret_cast<OneRowCursor*>(cursor)->done ? 1 : 0; }

int oneRowColumn(sqlite3_vtab_cursor*, sqlite3_context* ctx, int) {
  sqlite3_result_null(ctx);
  return SQLITE_OK;
}

int oneRowRowid(sqlite3_vtab_cursor*, sqlite3_int64* rowid) {
  *rowid = 1;
  return SQLITE_OK;
}

const sqlite3_module kOneRowModule = {
    0,        nullptr,       oneRowConnect, oneRowBestIndex, oneRowDisconnect, nullptr,      oneRowOpen,
    oneRowClose, oneRowFilter, oneRowNext,  oneRowEof,       oneRowColumn,     oneRowRowid, nullptr,
    nullptr,  nullptr,       nullptr,       nullptr,         nullptr,          nullptr,      nullptr,
    nullptr,  nullptr,       nullptr};

// CEILING and FLOOR: the smallest whole number not below n, the largest not above it; a DECIMAL's on
// its digits (scale 0), a double's as a double.
template <bool up>
void fnWhole(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const NumberArgument a = numberArgument(argv[0]);
  if (a.failure) return numberArgumentError(ctx, a, up ? "CEILING" : "FLOOR");
  switch (a.kind) {
    case NumberArgument::Integer: return sqlite3_result_int64(ctx, a.i);
    case NumberArgument::Exact: return exactResult(ctx, {wholeUnits(a.exact.units, a.exact.scale, up), 0});
    case NumberArgument::Real: return realResult(ctx, up ? std::ceil(a.d) : std::floor(a.d));
    default: return sqlite3_result_null(ctx);
  }
}

// SIGN: -1, 0 or 1 in n's type.
void fnSign(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const NumberArgument a = numberArgument(argv[0]);
  if (a.failure) return numberArgumentError(ctx, a, "SIGN");
  switch (a.kind) {
    case NumberArgument::Integer: return sqlite3_result_int(ctx, (a.i > 0) - (a.i < 0));
    case NumberArgument::Exact: return exactResult(ctx, {(a.exact.units > 0) - (a.exact.units < 0), 0});
    case NumberArgument::Real: return realResult(ctx, a.d > 0 ? 1.0 : a.d < 0 ? -1.0 : 0.0);
    default: return sqlite3_result_null(ctx);
  }
}

// ICU's case mapping, loaded when a text first needs it: linked in, its 30 MB of data would be mapped
// by every program of the library at start, also by those that never change a letter's case.
#define ORX_ICU_NAME_TEXT(x) #x
#define ORX_ICU_NAME(x) ORX_ICU_NAME_TEXT(x)  // the versioned name ICU's header gives the function
#define ORX_ICU_LIBRARY_TEXT(v) "libicuuc.so." #v
#define ORX_ICU_LIBRARY(v) ORX_ICU_LIBRARY_TEXT(v)
struct CaseMapping {
  decltype(&ucasemap_utf8ToUpper) toUpper = nullptr;
  decltype(&ucasemap_utf8ToLower) toLower = nullptr;
  UCaseMap* map = nullptr;  // the root locale's: no language's special rules
};

// The loaded mapping, or null with why not in failure. A failure (memory that ran out) is tried again
// at the next call.
const CaseMapping* caseMapping(std::string& failure) {
  static std::mutex guard;
  static CaseMapping mapping;
  std::lock_guard<std::mutex> lock(guard);
  if (mapping.map) return &mapping;
  void* library = dlopen(ORX_ICU_LIBRARY(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = dlerror();
    failure = reason ? reason : "cannot load " ORX_ICU_LIBRARY(U_ICU_VERSION_MAJOR_NUM);
    return nullptr;
  }
  auto open = reinterpret_cast<decltype(&ucasemap_open)>(dlsym(library, ORX_ICU_NAME(ucasemap_open)));
  mapping.toUpper = reinterpret_cast<decltype(&ucasemap_utf8ToUpper)>(dlsym(library, ORX_ICU_NAME(ucasemap_utf8ToUpper)));
  mapping.toLower = reinterpret_cast<decltype(&ucasemap_utf8ToLower)>(dlsym(library, ORX_ICU_NAME(ucasemap_utf8ToLower)));
  if (!open || !mapping.toUpper || !mapping.toLower) {
    failure = "the case mapping functions are missing from " ORX_ICU_LIBRARY(U_ICU_VERSION_MAJOR_NUM);
    return nullptr;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = open("", 0, &status);
  if (U_FAILURE(status) || !map) {
    failure = std::string("the case mapping cannot be opened: ") + std::to_string(static_cast<int>(status));
    return nullptr;
  }
  mapping.map = map;  // the library stays loaded for the process: the map lives in it
  return &mapping;
}

// UPPER and LOWER (UCASE, LCASE): every letter that has a case mapped by Unicode's full mapping in the
// root locale (no language's special rules): 'é' becomes 'É', 'ß' 'SS'. A binary string has no
// characters: its ASCII letters change, as they always did, and the bytes come back a binary string,
// which a column that takes none refuses as it refuses the argument.
template <bool upper>
void fnCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
  const char* text = type == SQLITE_BLOB ? static_cast<const char*>(sqlite3_value_blob(argv[0]))
                                         : reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int bytes = sqlite3_value_bytes(argv[0]);
  if (!text && bytes > 0) return sqlite3_result_error_nomem(ctx);
  if (bytes == 0 && type == SQLITE_BLOB) return sqlite3_result_zeroblob(ctx, 0);
  if (bytes == 0) return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  const bool ascii = std::all_of(text, text + bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string out;
  if (type == SQLITE_BLOB || ascii) {
    out.assign(text, static_cast<size_t>(bytes));
    for (char& c : out) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    std::string failure;
    const CaseMapping* mapping = caseMapping(failure);
    if (!mapping) return sqlite3_result_error(ctx, ("58004: Letters cannot be case mapped: " + failure).c_str(), -1);
    // A first try the size of the text; a mapping that grows it is done again at the size it needs.
    out.resize(static_cast<size_t>(bytes));
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      const int32_t capacity = static_cast<int32_t>(std::min<size_t>(out.size(), std::numeric_limits<int32_t>::max()));
      const int32_t length = (upper ? mapping->toUpper : mapping->toLower)(mapping->map, out.data(), capacity, text,
                                                                           bytes, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        out.resize(static_cast<size_t>(length));
        continue;
      }
      if (status == U_MEMORY_ALLOCATION_ERROR) return sqlite3_result_error_nomem(ctx);
      if (U_FAILURE(status)) return sqlite3_result_error(ctx, "22021: The character string cannot be case mapped", -1);
      out.resize(static_cast<size_t>(length));
      break;
    }
  }
  if (type == SQLITE_BLOB) return sqlite3_result_blob64(ctx, out.data(), out.size(), SQLITE_TRANSIENT);
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The bytes of a string function's argument: a binary string's own, anything else's text. Null for
// NULL, and when memory runs out (with the error given).
const char* stringBytes(sqlite3_context* ctx, sqlite3_value* value, size_t& bytes) {
  const int type = sqlite3_value_type(value);
  bytes = 0;
  if (type == SQLITE_NULL) return nullptr;
  const char* text = type == SQLITE_BLOB ? static_cast<const char*>(sqlite3_value_blob(value))
                                         : reinterpret_cast<const char*>(sqlite3_value_text(value));
  bytes = static_cast<size_t>(sqlite3_value_bytes(value));
  if (!text && bytes > 0) {
    sqlite3_result_error_nomem(ctx);
    return nullptr;
  }
  return text ? text : "";
}

// A string function's result: a binary string when its argument was one (a string function of a binary
// string is a binary string, which a column that takes none refuses), else a text.
void stringResult(sqlite3_context* ctx, sqlite3_value* argument, const char* bytes, size_t size) {
  if (sqlite3_value_type(argument) == SQLITE_BLOB) return sqlite3_result_blob64(ctx, bytes, size, SQLITE_TRANSIENT);
  sqlite3_result_text64(ctx, bytes, size, SQLITE_TRANSIENT, SQLITE_UTF8);
}

// TRIM, LTRIM and RTRIM: the string without its leading and trailing, leading, or trailing blanks.
template <bool leading, bool trailing>
void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc == 2 && sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  size_t bytes = 0;
  const char* text = stringBytes(ctx, argv[0], bytes);
  if (!text) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) sqlite3_result_null(ctx);
    return;
  }
  // The characters to take off the ends: blanks, or each character of the second argument (a character
  // of a text is its UTF-8 sequence, a byte of a binary string).
  // A set given as a constant is split once per statement, not for every row (kept as the argument's
  // auxiliary data, which the store drops when the argument changes).
  using CharacterSet = std::vector<std::string>;
  static const CharacterSet kBlank{" "};
  const CharacterSet* given = argc == 2 ? static_cast<const CharacterSet*>(sqlite3_get_auxdata(ctx, 1)) : nullptr;
  if (argc == 2 && !given) {
    size_t setBytes = 0;
    const char* chars = stringBytes(ctx, argv[1], setBytes);
    if (!chars) return;
    const bool binary = sqlite3_value_type(argv[1]) == SQLITE_BLOB;
    auto split = std::make_unique<CharacterSet>();
    for (size_t i = 0; i < setBytes;) {
      size_t n = 1;
      while (!binary && i + n < setBytes && (static_cast<unsigned char>(chars[i + n]) & 0xC0) == 0x80) ++n;
      split->emplace_back(chars + i, n);
      i += n;
    }
    // The store owns it from here on, for this call at least; it drops it at once only when memory runs out.
    sqlite3_set_auxdata(ctx, 1, split.release(), [](void* p) { delete static_cast<CharacterSet*>(p); });
    given = static_cast<const CharacterSet*>(sqlite3_get_auxdata(ctx, 1));
    if (!given) return sqlite3_result_error_nomem(ctx);
  }
  const CharacterSet& set = argc == 2 ? *given : kBlank;
  const auto atStart = [&](size_t begin, size_t end) -> size_t {
    for (const std::string& c : set) {
      if (end - begin >= c.size() && std::memcmp(text + begin, c.data(), c.size()) == 0) return c.size();
    }
    return 0;
  };
  const auto atEnd = [&](size_t begin, size_t end) -> size_t {
    for (const std::string& c : set) {
      if (end - begin >= c.size() && std::memcmp(text + end - c.size(), c.data(), c.size()) == 0) return c.size();
    }
    return 0;
  };
  size_t begin = 0, end = bytes;
  for (size_t n; leading && (n = atStart(begin, end)) > 0;) begin += n;
  for (size_t n; trailing && (n = atEnd(begin, end)) > 0;) end -= n;
  stringResult(ctx, argv[0], text + begin, end - begin);
}

// REPLACE(s, from, to): s with each occurrence of from, left to right, replaced by to; s as it is when
// from is empty. NULL when any argument is.
void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  }
  size_t sizes[3];
  std::string parts[3];
  for (int i = 0; i < 3; ++i) {
    const char* bytes = stringBytes(ctx, argv[i], sizes[i]);
    if (!bytes) return;
    parts[i].assign(bytes, sizes[i]);
  }
  const std::string& from = parts[1];
  std::string out;
  if (from.empty()) {
    out = parts[0];
  } else {
    for (size_t at = 0;;) {
      const size_t found = parts[0].find(from, at);
      out.append(parts[0], at, found == std::string::npos ? std::string::npos : found - at);
      if (found == std::string::npos) break;
      out += parts[2];
      at = found + from.size();
    }
  }
  stringResult(ctx, argv[0], out.data(), out.size());
}

// SUBSTR(s, start[, length]) and SUBSTRING: the characters of s (the bytes of a binary string) from
// position start, 1 being the first, never counted from the end or backwards. For SUBSTR the substring
// must lie within s: a start before the first position or past the one after the last, a negative
// length, or one that runs past the end is a substring error (22011). SUBSTRING takes the positions
// start .. start + length - 1 that lie within s (a negative length is refused by both). A CHAR(n) value
// is given padded to n.
void substring(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool clip) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  }
  const bool binary = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
  const unsigned char* data = binary ? static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]))
                                     : sqlite3_value_text(argv[0]);
  const int bytes = sqlite3_value_bytes(argv[0]);
  if (!data && bytes > 0) return sqlite3_result_error_nomem(ctx);
  // Byte offset of each character's start (a UTF-8 continuation byte starts none).
  auto isStart = [&](int b) { return binary || (data[b] & 0xC0) != 0x80; };
  long long start = sqlite3_value_int64(argv[1]);
  long long length = 0;
  for (int b = 0; b < bytes; ++b) length += isStart(b);
  // Without a length the substring runs to the end.
  long long count = argc > 2 ? sqlite3_value_int64(argv[2]) : std::max(0LL, length + 1 - start);
  if (clip && count >= 0) {
    // The last position asked for, kept within the 64 bits of the arguments.
    const long long last = argc > 2 ? (start > 0 && count > LLONG_MAX - start ? LLONG_MAX : start + count - 1) : length;
    start = std::clamp(start, 1LL, length + 1);
    count = std::max(0LL, std::min(last, length) - start + 1);
  }
  if (start < 1 || start > length + 1 || count < 0 || count > length + 1 - start) {
    const std::string message = "22011: A substring from position " + std::to_string(start) +
                                (argc > 2 ? " for " + std::to_string(count) : std::string()) +
                                " does not lie within a string of length " + std::to_string(length);
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  int from = 0;
  for (long long seen = 0; from < bytes; ++from) {
    if (isStart(from) && ++seen == start) break;
  }
  int to = from;
  for (long long taken = 0; to < bytes; ++to) {
    if (isStart(to) && taken++ == count) break;
  }
  if (binary) return sqlite3_result_blob(ctx, data + from, to - from, SQLITE_TRANSIENT);
  sqlite3_result_text(ctx, reinterpret_cast<const char*>(data) + from, to - from, SQLITE_TRANSIENT);
}

void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) { substring(ctx, argc, argv, false); }
void fnSubstring(sqlite3_context* ctx, int argc, sqlite3_value** argv) { substring(ctx, argc, argv, true); }

// MOD(a, b): the remainder of a / b with the sign of a. Of integers exact at any size; of DECIMALs (or
// a DECIMAL and an integer) exact on their digits, at the larger scale of the two; with a double
// operand as fmod. A remainder by zero is refused (22012), as a division by zero is.
void fnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  NumberArgument a = numberArgument(argv[0]), b = numberArgument(argv[1]);
  if (a.failure || b.failure) return numberArgumentError(ctx, a.failure ? a : b, "MOD");
  if (a.kind == NumberArgument::Null || b.kind == NumberArgument::Null) return sqlite3_result_null(ctx);
  if (a.kind == NumberArgument::Integer && b.kind == NumberArgument::Integer) {
    if (b.i == 0) return sqlite3_result_error(ctx, kDivisionByZero, -1);
    return sqlite3_result_int64(ctx, b.i == -1 ? 0 : a.i % b.i);
  }
  if (a.kind == NumberArgument::Real || b.kind == NumberArgument::Real) {
    const auto real = [](const NumberArgument& v) {
      if (v.kind == NumberArgument::Real) return v.d;
      if (v.kind == NumberArgument::Integer) return static_cast<double>(v.i);
      char text[kScaledTextBytes];
      scaledText(v.exact, text);
      return std::strtod(text, nullptr);
    };
    const double x = real(a), y = real(b);
    if (y == 0) return sqlite3_result_error(ctx, kDivisionByZero, -1);
    return realResult(ctx, std::fmod(x, y));
  }
  const ScaledDecimal x = a.kind == NumberArgument::Integer ? ScaledDecimal{a.i, 0} : a.exact;
  const ScaledDecimal y = b.kind == NumberArgument::Integer ? ScaledDecimal{b.i, 0} : b.exact;
  if (y.units == 0) return sqlite3_result_error(ctx, kDivisionByZero, -1);
  // Both at the larger scale s: the remainder of x × 10^(s - x.scale) by y × 10^(s - y.scale), each
  // step below |divisor| × 10 (within 128 bits), so that neither operand needs to be widened whole.
  const int s = std::max(x.scale, y.scale);
  DecimalUnits divisor = y.units;
  bool divisorBeyond = false;  // y at scale s leaves 128 bits: far beyond |x|, the remainder is x
  for (int k = y.scale; k < s && !divisorBeyond; ++k) divisorBeyond = __builtin_mul_overflow(divisor, 10, &divisor);
  if (divisorBeyond) return exactResult(ctx, x);
  DecimalUnits r = x.units % divisor;
  for (int k = x.scale; k < s; ++k) r = (r * 10) % divisor;
  exactResult(ctx, {r, s});
}

// INTEGER: the value as an INTEGER, a fraction cut toward zero; 22003 beyond the INTEGER range, 22018
// for a text that is no number, 42846 for a binary string. A DECIMAL is cut on its digits, never through a double.
void fnInteger(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
    return sqlite3_result_error(ctx, "42846: A binary string cannot be cast to type INTEGER", -1);
  }
  const NumberArgument a = numberArgument(argv[0]);
  if (a.failure) return numberArgumentError(ctx, a, "INTEGER");
  DecimalUnits whole = 0;
  switch (a.kind) {
    case NumberArgument::Integer: whole = a.i; break;
    case NumberArgument::Exact: whole = wholeUnits(a.exact.units, a.exact.scale, a.exact.units < 0); break;
    case NumberArgument::Real:
      if (!(std::fabs(a.d) < 4294967296.0)) return sqlite3_result_error(ctx, "22003: The value is out of range for type INTEGER", -1);
      whole = static_cast<DecimalUnits>(std::trunc(a.d));
      break;
    default: return sqlite3_result_null(ctx);
  }
  if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) {
    return sqlite3_result_error(ctx, "22003: The value is out of range for type INTEGER", -1);
  }
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole));
}

// DIGITS(n [, precision, scale]): the absolute value's digits without sign or point, as many as the
// argument's type has (SMALLINT 5, INTEGER 10, BIGINT 19, DECIMAL(p,s) p; the dialect passes them).
// Without them: 10 digits for an integer that fits, else 19; a DECIMAL text its own digits, at least 10.
void fnDigits(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const NumberArgument a = numberArgument(argv[0]);
  if (a.failure) return numberArgumentError(ctx, a, "DIGITS");
  ScaledDecimal value;
  switch (a.kind) {
    case NumberArgument::Integer: value = {a.i, 0}; break;
    case NumberArgument::Exact: value = a.exact; break;
    case NumberArgument::Real:
      if (!(std::fabs(a.d) < 1e19)) return sqlite3_result_error(ctx, "22003: The argument of DIGITS is out of range", -1);
      value = {static_cast<DecimalUnits>(std::trunc(a.d)), 0};
      break;
    default: return sqlite3_result_null(ctx);
  }
  int precision = 0;
  if (argc == 3) {
    precision = sqlite3_value_int(argv[1]);
    const int scale = sqlite3_value_int(argv[2]);
    if (scale < value.scale) {
      value.units = scale - value.scale < -38 ? 0 : value.units / powerOfTen(value.scale - scale);
    } else if (scale > value.scale) {
      if (scale - value.scale > 38 ||
          __builtin_mul_overflow(value.units, powerOfTen(scale - value.scale), &value.units)) {
        return sqlite3_result_error(ctx, "22003: The argument of DIGITS is out of range", -1);
      }
    }
    value.scale = scale;
  }
  char text[kScaledTextBytes];
  ScaledDecimal magnitude{value.units < 0 ? -value.units : value.units, 0};
  const size_t length = scaledText(magnitude, text);
  if (argc != 3) {
    const bool small = value.scale == 0 && magnitude.units < 10000000000LL;
    precision = std::max<int>(static_cast<int>(length), small ? 10 : value.scale == 0 ? 19 : 10);
  }
  const size_t digits = magnitude.units == 0 ? 0 : length;
  if (precision < 1 || precision > 64 || digits > static_cast<size_t>(precision)) {
    return sqlite3_result_error(ctx, "22003: The argument of DIGITS is out of range", -1);
  }
  std::string result(static_cast<size_t>(precision) - digits, '0');
  result.append(text, digits);
  functionResultText(ctx, result);
}

// Arithmetic of two integer operands, written by the dialect where both are integers: the exact result,
// refused (22003) beyond the range of its type (INTEGER, or BIGINT when either operand is one), where
// SQLite would go on in floating point. Division by zero is refused (22012) where SQLite gives NULL. An
// operand that is no integer after all (a value an earlier release stored) is computed as SQLite would.
struct CheckedOperation {
  const char* name;
  char op;    // '+', '-', '*', '/'
  char type;  // 'S' SMALLINT (the ABS of one), 'I' INTEGER, 'B' BIGINT
};

const CheckedOperation kCheckedOperations[] = {
    {"ORX_INTEGER_ADD", '+', 'I'}, {"ORX_INTEGER_SUB", '-', 'I'}, {"ORX_INTEGER_MUL", '*', 'I'},
    {"ORX_INTEGER_DIV", '/', 'I'}, {"ORX_BIGINT_ADD", '+', 'B'},  {"ORX_BIGINT_SUB", '-', 'B'},
    {"ORX_BIGINT_MUL", '*', 'B'},  {"ORX_BIGINT_DIV", '/', 'B'},  {"ORX_SMALLINT_ADD", '+', 'S'},
};

// A value of checked arithmetic: NULL, an integer, a number SQLite computes in floating point, or an
// exact decimal (a DECIMAL result, or a number text read as it is written: a DECIMAL as it is stored,
// not the double SQLite would read of it).
struct ArithmeticValue {
  enum Kind { Null, Integer, Real, Exact } kind = Null;
  sqlite3_int64 i = 0;
  double d = 0;
  ScaledDecimal exact;
  const char* textFailure = nullptr;  // a text that is no number (or too long): its SQLSTATE
};

ArithmeticValue arithmeticValue(sqlite3_value* v) {
  ArithmeticValue a;
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return a;
  if (type == SQLITE_TEXT) {
    a.textFailure = scaledFromValue(v, a.exact);
    if (!a.textFailure) {
      a.kind = ArithmeticValue::Exact;
      if (a.exact.scale == 0 && a.exact.units >= std::numeric_limits<sqlite3_int64>::min() &&
          a.exact.units <= std::numeric_limits<sqlite3_int64>::max()) {
        a.kind = ArithmeticValue::Integer;
        a.i = static_cast<sqlite3_int64>(a.exact.units);
      }
      return a;
    }
  }
  if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) {
    a.kind = ArithmeticValue::Integer;
    a.i = sqlite3_value_int64(v);
  } else {
    a.kind = ArithmeticValue::Real;
    a.d = sqlite3_value_double(v);
  }
  return a;
}

// An operand of a DECIMAL operation as an exact value; the message of its failure, or nullptr.
const char* exactOperand(const ArithmeticValue& v, ScaledDecimal& out) {
  if (v.textFailure) {
    return std::strcmp(v.textFailure, "22018") == 0 ? "22018: A DECIMAL operand is not a valid number"
                                                    : "22003: A DECIMAL operand is out of range";
  }
  if (v.kind == ArithmeticValue::Exact) {
    out = v.exact;
  } else if (v.kind == ArithmeticValue::Integer) {
    out.units = v.i;
    out.scale = 0;
  } else {
    // A double as the 15 digits it holds, as a DECIMAL column takes it.
    Decimal d;
    if (!std::isfinite(v.d) || !decimalFromReal(v.d, d)) return "22003: A DECIMAL operand is out of range";
    const std::string exact = formatDecimal(d, d.scale());
    if (!readPlainScaled(exact.data(), exact.size(), out)) return "22003: A DECIMAL operand is out of range";
  }
  return nullptr;
}

// a op b in DECIMAL(precision, scale) into r.
const char* decimalStep(const ArithmeticValue& a, const ArithmeticValue& b, char op, int precision, int scale,
                        ArithmeticValue& r) {
  r = ArithmeticValue();
  if (a.kind == ArithmeticValue::Null || b.kind == ArithmeticValue::Null) return nullptr;
  ScaledDecimal x, y;
  if (const char* failure = exactOperand(a, x)) return failure;
  if (const char* failure = exactOperand(b, y)) return failure;
  if (const char* failure = scaledOperation(op, x, y, precision, scale, r.exact)) return failure;
  r.kind = ArithmeticValue::Exact;
  return nullptr;
}

// a op b of an integer operation where a value with a fraction was bound to its marker: computed exactly,
// as DECIMAL operands of their digits are (an integer operand as the DECIMAL its type widens to), and
// given as a number. A result of more digits than a double holds would change on the way: refused.
const char* fractionStep(const ArithmeticValue& a, const ArithmeticValue& b, char op, char type, ArithmeticValue& r) {
  ScaledDecimal x, y;
  if (const char* failure = exactOperand(a, x)) return failure;
  if (const char* failure = exactOperand(b, y)) return failure;
  const auto precisionOf = [type](const ArithmeticValue& v, const ScaledDecimal& d) {
    if (v.kind == ArithmeticValue::Integer) return type == 'S' ? 5 : type == 'I' ? 11 : 19;
    char text[kScaledTextBytes];
    const size_t length = scaledText(d, text);
    return std::max(1, static_cast<int>(std::count_if(text, text + length, [](char c) { return c >= '0' && c <= '9'; })));
  };
  const int scale = op == '*' ? std::min(31, x.scale + y.scale)
                    : op == '/' ? std::max(0, 31 - precisionOf(a, x) + x.scale - y.scale)
                                : std::max(x.scale, y.scale);
  ScaledDecimal exact;
  if (const char* failure = scaledOperation(op, x, y, 31, scale, exact)) return failure;
  char text[kScaledTextBytes];
  const size_t length = scaledText(exact, text);
  // Its significant digits: from the first digit but zero to the last digit but zero.
  std::string digits;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  }
  const size_t first = digits.find_first_not_of('0'), last = digits.find_last_not_of('0');
  if (first != std::string::npos && last - first + 1 > 15) {
    thread_local char message[256];
    std::snprintf(message, sizeof message,
                  "22003: The exact result %s has more digits than the value of a parameter marker with a fraction "
                  "beside an integer keeps; cast the marker to a DECIMAL",
                  text);
    return message;
  }
  r.kind = ArithmeticValue::Real;
  r.d = std::strtod(text, nullptr);
  return nullptr;
}

// The double of an operand computed in floating point.
double realOf(const ArithmeticValue& v) {
  if (v.kind == ArithmeticValue::Integer) return static_cast<double>(v.i);
  if (v.kind != ArithmeticValue::Exact) return v.d;
  char text[kScaledTextBytes];
  scaledText(v.exact, text);
  return std::strtod(text, nullptr);
}

// A floating-point result that is infinite or no number is the value of no SQL type.
const char* const kRealOutOfRange = "22003: The result of a floating-point operation is out of range for type DOUBLE";

// a / b of a division that is no integer or DECIMAL operation: type 'F' with a REAL or DOUBLE operand,
// in floating point; 'N' of operands whose types the dialect cannot tell, as SQLite divides them (two
// integers in 64 bits, anything else in floating point). Either refuses a zero divisor (22012) where
// SQLite gives NULL, and a quotient beyond the doubles (22003) where SQLite gives an infinity.
const char* divisionStep(const ArithmeticValue& a, const ArithmeticValue& b, char type, ArithmeticValue& r) {
  // A text that is no number, which SQLite would read as 0 (or its leading digits).
  if ((a.textFailure && std::strcmp(a.textFailure, "22018") == 0) ||
      (b.textFailure && std::strcmp(b.textFailure, "22018") == 0)) {
    return "22018: An operand of a division is not a valid number";
  }
  if (type == 'N' && a.kind == ArithmeticValue::Integer && b.kind == ArithmeticValue::Integer) {
    if (b.i == 0) return kDivisionByZero;
    if (a.i != std::numeric_limits<sqlite3_int64>::min() || b.i != -1) {
      r.kind = ArithmeticValue::Integer;
      r.i = a.i / b.i;
      return nullptr;
    }
  }
  const double y = realOf(b);
  if (y == 0) return kDivisionByZero;
  r.kind = ArithmeticValue::Real;
  r.d = realOf(a) / y;
  return std::isfinite(r.d) ? nullptr : kRealOutOfRange;
}

// a op b (+ - * /) of type 'F', with a REAL or DOUBLE operand, in floating point; 'c' only checks b.
// A result that overflows, or is no number, is refused (22003).
const char* realStep(const ArithmeticValue& a, const ArithmeticValue& b, char op, ArithmeticValue& r) {
  if (op == '/') return divisionStep(a, b, 'F', r);
  const double y = realOf(b);
  r.kind = ArithmeticValue::Real;
  if (op == 'c') {
    r.d = y;
  } else {
    const double x = realOf(a);
    r.d = op == '+' ? x + y : op == '-' ? x - y : op == 'n' ? -y : x * y;
  }
  return std::isfinite(r.d) ? nullptr : kRealOutOfRange;
}

// a op b in type 'S', 'I' or 'B' (or a division of type 'F' or 'N') into r; the message of its failure,
// or nullptr.
const char* arithmeticStep(const ArithmeticValue& a, const ArithmeticValue& b, char op, char type,
                           ArithmeticValue& r) {
  r = ArithmeticValue();
  if (a.kind == ArithmeticValue::Null || b.kind == ArithmeticValue::Null) return nullptr;
  if (type == 'F') return realStep(a, b, op, r);
  if (type == 'N') return divisionStep(a, b, type, r);
  if (a.kind != ArithmeticValue::Integer || b.kind != ArithmeticValue::Integer) {
    if (a.kind != ArithmeticValue::Real && b.kind != ArithmeticValue::Real) return fractionStep(a, b, op, type, r);
    const double x = realOf(a);
    const double y = realOf(b);
    if (op == '/' && y == 0) return kDivisionByZero;
    r.kind = ArithmeticValue::Real;
    r.d = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
    return nullptr;
  }
  sqlite3_int64 v = 0;
  bool overflow = false;
  if (op == '+') {
    overflow = __builtin_add_overflow(a.i, b.i, &v);
  } else if (op == '-') {
    overflow = __builtin_sub_overflow(a.i, b.i, &v);
  } else if (op == '*') {
    overflow = __builtin_mul_overflow(a.i, b.i, &v);
  } else {
    if (b.i == 0) return kDivisionByZero;
    overflow = a.i == std::numeric_limits<sqlite3_int64>::min() && b.i == -1;
    if (!overflow) v = a.i / b.i;
  }
  if (type == 'I' && (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())) overflow = true;
  if (type == 'S' && (v < std::numeric_limits<short>::min() || v > std::numeric_limits<short>::max())) overflow = true;
  if (overflow) {
    return type == 'S'   ? "22003: The result is out of range for type SMALLINT"
           : type == 'I' ? "22003: The result is out of range for type INTEGER"
                         : "22003: The result is out of range for type BIGINT";
  }
  r.kind = ArithmeticValue::Integer;
  r.i = v;
  return nullptr;
}

void arithmeticResult(sqlite3_context* ctx, const ArithmeticValue& r) {
  if (r.kind == ArithmeticValue::Exact) {
    char text[kScaledTextBytes];
    const size_t length = scaledText(r.exact, text);
    return sqlite3_result_text(ctx, text, static_cast<int>(length), SQLITE_TRANSIENT);
  }
  if (r.kind == ArithmeticValue::Integer) sqlite3_result_int64(ctx, r.i);
  else if (r.kind == ArithmeticValue::Real) sqlite3_result_double(ctx, r.d);
  else sqlite3_result_null(ctx);
}

void fnIntegerOperation(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* operation = static_cast<const CheckedOperation*>(sqlite3_user_data(ctx));
  ArithmeticValue r;
  if (const char* failure =
          arithmeticStep(arithmeticValue(argv[0]), arithmeticValue(argv[1]), operation->op, operation->type, r)) {
    return sqlite3_result_error(ctx, failure, -1);
  }
  arithmeticResult(ctx, r);
}

// 0 + a for the unary steps.
ArithmeticValue zeroValue() {
  ArithmeticValue zero;
  zero.kind = ArithmeticValue::Integer;
  return zero;
}

// 0 + a in the integer type (S, I or B): a whole number beyond 64 bits (the ABS of the smallest
// BIGINT) is beyond each of them.
const char* integerCheck(const ArithmeticValue& a, char type, ArithmeticValue& r) {
  if (a.kind == ArithmeticValue::Exact && a.exact.scale == 0) {
    return type == 'S'   ? "22003: The result is out of range for type SMALLINT"
           : type == 'I' ? "22003: The result is out of range for type INTEGER"
                         : kBigintOutOfRange;
  }
  return arithmeticStep(zeroValue(), a, '+', type, r);
}

// A DECIMAL type as a program writes it: "D" and two digits each of its precision and scale ("D0902").
bool decimalTypeCode(const char* code, int& precision, int& scale) {
  if (code[0] != 'D') return false;
  for (int k = 1; k <= 4; ++k) {
    if (code[k] < '0' || code[k] > '9') return false;
  }
  if (code[5] != '\0') return false;
  precision = (code[1] - '0') * 10 + (code[2] - '0');
  scale = (code[3] - '0') * 10 + (code[4] - '0');
  return precision >= 1 && precision <= 31 && scale <= precision;
}

// ABS(a, type): ABS of a, checked in the integer type (S, I or B) as 0 + ABS(a) is. Its result is
// read as a value of ABS's result is read by a check around it: a DECIMAL's digits, a double, an
// integer. Of a DECIMAL type ("D0902") the result is converted to it, as a DECIMAL operation converts.
void fnCheckedAbs(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const char* type = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  int precision = 0, scale = 0;
  const bool decimal = type && decimalTypeCode(type, precision, scale);
  if (!decimal && (!type || type[0] == '\0' || type[1] != '\0' || !std::strchr("SIB", type[0]))) {
    // Only a call the translator writes gives the type: any other is ABS with two arguments.
    return sqlite3_result_error(ctx, "42884: No function \"ABS\" takes this number of arguments", -1);
  }
  const NumberArgument a = numberArgument(argv[0]);
  if (a.failure) return numberArgumentError(ctx, a, "ABS");
  ArithmeticValue magnitude;
  switch (a.kind) {
    case NumberArgument::Integer:
      if (a.i == std::numeric_limits<sqlite3_int64>::min()) return sqlite3_result_error(ctx, kBigintOutOfRange, -1);
      magnitude.kind = ArithmeticValue::Integer;
      magnitude.i = a.i < 0 ? -a.i : a.i;
      break;
    case NumberArgument::Exact: {
      // As its text is read back: an integer where it is a whole number of 64 bits.
      char text[kScaledTextBytes];
      const size_t length = scaledText({a.exact.units < 0 ? -a.exact.units : a.exact.units, a.exact.scale}, text);
      ScaledDecimal read;
      if (!readPlainScaled(text, length, read)) return sqlite3_result_error(ctx, "22003: The result is out of range", -1);
      magnitude.kind = ArithmeticValue::Exact;
      magnitude.exact = read;
      if (read.scale == 0 && read.units >= std::numeric_limits<sqlite3_int64>::min() &&
          read.units <= std::numeric_limits<sqlite3_int64>::max()) {
        magnitude.kind = ArithmeticValue::Integer;
        magnitude.i = static_cast<sqlite3_int64>(read.units);
      }
      break;
    }
    case NumberArgument::Real:
      magnitude.kind = ArithmeticValue::Real;
      magnitude.d = a.d == 0 ? 0.0 : std::fabs(a.d);
      break;
    default: break;
  }
  if (decimal) {
    // As a DECIMAL operation reads the magnitude and converts it (ORX_INTEGER_ARITHMETIC's "vcD").
    if (magnitude.kind == ArithmeticValue::Null) return sqlite3_result_null(ctx);
    ScaledDecimal value, converted;
    const char* failure = exactOperand(magnitude, value);
    if (!failure) failure = scaledOperation('c', ScaledDecimal{}, value, precision, scale, converted);
    if (failure) return sqlite3_result_error(ctx, failure, -1);
    return exactResult(ctx, converted);
  }
  ArithmeticValue r;
  if (const char* failure = integerCheck(magnitude, type[0], r)) return sqlite3_result_error(ctx, failure, -1);
  arithmeticResult(ctx, r);
}

// a relation b ('<', '>', '=', '!' not equal, 'l' at most, 'g' at least) as 1 or 0, by value; NULL
// beside a NULL.
const char* comparisonStep(const ArithmeticValue& a, const ArithmeticValue& b, char relation, ArithmeticValue& r) {
  r = ArithmeticValue();
  if (a.kind == ArithmeticValue::Null || b.kind == ArithmeticValue::Null) return nullptr;
  ScaledDecimal x, y;
  if (const char* failure = exactOperand(a, x)) return failure;
  if (const char* failure = exactOperand(b, y)) return failure;
  const int c = compareScaled(x, y);
  r.kind = ArithmeticValue::Integer;
  r.i = relation == '<' ? c < 0 : relation == '>' ? c > 0 : relation == '=' ? c == 0 : relation == '!' ? c != 0
        : relation == 'l' ? c <= 0 : c >= 0;
  return nullptr;
}

}  // namespace

// One step of a program: 'v' takes the next value; '?' compares the last two by its relation (type);
// else the operation and its type (with a DECIMAL's precision and scale).
struct ProgramStep {
  char step;
  char type;
  unsigned char precision, scale;
};

// A value of an exact program, read as a DECIMAL operation reads its operand: a failure (a text that is
// no number) counts only where no NULL stands beside it.
struct ExactSlot {
  ScaledDecimal value;
  const char* failure = nullptr;
  bool null = false;
};

struct ArithmeticProgram {
  std::vector<ProgramStep> steps;
  int values = 0;
  //! Every operation exact (DECIMAL or a comparison): run on scaled values alone, with no text between
  //! its steps.
  bool exact = false;
  //! Ends in a comparison: its result is 1, 0 or NULL.
  bool truth = false;
  //! Every operation in floating point ('F'): run on doubles alone while every value is a number.
  bool real = false;
  //! Room for the values of an exact run (as deep as the program's stack gets).
  std::vector<ExactSlot> stack;
  //! Per value: a constant ("k") as an exact run read it the first time.
  std::vector<std::optional<ExactSlot>> constants;
};

void ProgramDeleter::operator()(ArithmeticProgram* program) const noexcept { delete program; }

ArithmeticProgramPtr readArithmeticProgram(const char* program, int length, int values) {
  ArithmeticProgramPtr read(new ArithmeticProgram());
  std::vector<ProgramStep>& steps = read->steps;
  int depth = 0, deepest = 0, taken = 0;
  bool exact = true, real = true;
  for (int p = 0; p < length; ++p) {
    const char step = program[p];
    if (step == 'v' || step == 'k') {
      if (++taken > values) return nullptr;
      deepest = std::max(deepest, ++depth);
      steps.push_back({step, 0, 0, 0});
      continue;
    }
    if (p + 1 >= length) return nullptr;
    const char type = program[++p];
    if (step == '?') {
      if (depth < 2 || std::strchr("<>=!lg", type) == nullptr || type == '\0') return nullptr;
      --depth;
      steps.push_back({step, type, 0, 0});
      continue;
    }
    const bool unary = step == 'n' || step == 'c';
    int precision = 0, scale = 0;
    if (type == 'D') {
      if (p + 4 >= length) return nullptr;
      const auto digit = [&](int k) { return program[p + k] >= '0' && program[p + k] <= '9' ? program[p + k] - '0' : -100; };
      precision = digit(1) * 10 + digit(2);
      scale = digit(3) * 10 + digit(4);
      p += 4;
    }
    if (depth < (unary ? 1 : 2) || step == '\0' || type == '\0' || std::strchr("+-*/nc", step) == nullptr ||
        std::strchr("SIBDFN", type) == nullptr || (type == 'N' && step != '/') ||
        (type == 'D' && (precision < 1 || precision > 31 || scale < 0 || scale > precision))) {
      return nullptr;
    }
    if (!unary) --depth;
    exact = exact && type == 'D';
    real = real && type == 'F';
    steps.push_back({step, type, static_cast<unsigned char>(precision), static_cast<unsigned char>(scale)});
  }
  if (depth != 1 || taken != values) return nullptr;
  read->values = values;
  read->exact = exact && steps.size() > 1;
  read->truth = steps.back().step == '?';
  read->real = real && steps.size() > 1;
  read->stack.resize(static_cast<size_t>(deepest));
  read->constants.resize(static_cast<size_t>(values));
  return read;
}

namespace {

// A value as a DECIMAL operation takes it: stored DECIMAL texts and integers read directly, anything
// else as arithmeticValue and exactOperand read it.
void exactSlot(sqlite3_value* v, ExactSlot& slot) {
  slot.failure = nullptr;
  slot.null = false;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: slot.null = true; return;
    case SQLITE_INTEGER:
      slot.value.units = sqlite3_value_int64(v);
      slot.value.scale = 0;
      return;
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      if (text && readPlainScaled(text, static_cast<size_t>(sqlite3_value_bytes(v)), slot.value)) return;
      break;
    }
    default: break;
  }
  slot.failure = exactOperand(arithmeticValue(v), slot.value);
}

// An exact program over values: its result in result (null, or a value; 1 or 0 when it ends in a
// comparison). The message of its failure, or nullptr.
const char* runExact(ArithmeticProgram& program, sqlite3_value** values, ExactSlot& result) {
  ExactSlot* stack = program.stack.data();
  size_t top = 0;
  int next = 0;
  ExactSlot zero;
  for (const ProgramStep& s : program.steps) {
    if (s.step == 'k') {
      std::optional<ExactSlot>& constant = program.constants[static_cast<size_t>(next)];
      if (!constant) exactSlot(values[next], constant.emplace());
      stack[top++] = *constant;
      ++next;
      continue;
    }
    if (s.step == 'v') {
      exactSlot(values[next++], stack[top++]);
      continue;
    }
    const bool unary = s.step == 'n' || s.step == 'c';
    const ExactSlot& a = unary ? zero : stack[top - 2];
    const ExactSlot& b = stack[top - 1];
    ExactSlot r;
    if (a.null || b.null) {
      r.null = true;
    } else if (a.failure || b.failure) {
      return a.failure ? a.failure : b.failure;
    } else if (s.step == '?') {
      const int c = compareScaled(a.value, b.value);
      const char relation = s.type;
      r.value.units = relation == '<' ? c < 0 : relation == '>' ? c > 0 : relation == '=' ? c == 0
                      : relation == '!' ? c != 0 : relation == 'l' ? c <= 0 : c >= 0;
      r.value.scale = 0;
    } else if (const char* failure = scaledOperation(s.step, a.value, b.value, s.precision, s.scale, r.value)) {
      return failure;
    }
    top -= unary ? 1 : 2;
    stack[top++] = r;
  }
  result = stack[0];
  return nullptr;
}

void deleteValue(void* value) { delete static_cast<ArithmeticValue*>(value); }

// Any program over values into result. With cache, the values that are texts or doubles are kept read
// from call to call where SQLite keeps them (those of constants: a decimal constant is read once per
// statement); first: the first call, which offers them.
const char* runProgram(const ArithmeticProgram& program, sqlite3_value** values, sqlite3_context* cache, bool first,
                       ArithmeticValue& result) {
  if (cache && first) {
    for (int k = 0; k < program.values; ++k) {
      const int type = sqlite3_value_type(values[k]);
      if (type == SQLITE_TEXT || type == SQLITE_FLOAT) {
        sqlite3_set_auxdata(cache, k + 1, new ArithmeticValue(arithmeticValue(values[k])), deleteValue);
      }
    }
  }
  // Kept from call to call: a program runs once per row, and never inside itself (its arguments are
  // computed before it is called).
  thread_local std::vector<ArithmeticValue> stack;
  stack.clear();
  int next = 0;
  for (const ProgramStep& s : program.steps) {
    if (s.step == 'v' || s.step == 'k') {
      const auto* constant = cache ? static_cast<const ArithmeticValue*>(sqlite3_get_auxdata(cache, next + 1)) : nullptr;
      stack.push_back(constant ? *constant : arithmeticValue(values[next]));
      ++next;
      continue;
    }
    const bool unary = s.step == 'n' || s.step == 'c';
    const ArithmeticValue zero = zeroValue();
    const ArithmeticValue& b = stack.back();
    const ArithmeticValue& a = unary ? zero : stack[stack.size() - 2];
    ArithmeticValue r;
    const char* failure =
        s.step == 'c' && s.type != 'D' && s.type != 'F' ? integerCheck(b, s.type, r)
        : s.step == '?' ? comparisonStep(a, b, s.type, r)
        : s.type == 'D' ? decimalStep(a, b, s.step, s.precision, s.scale, r)
        : s.type == 'F' ? (a.kind == ArithmeticValue::Null || b.kind == ArithmeticValue::Null
                               ? nullptr
                               : realStep(a, b, s.step, r))
                        : arithmeticStep(a, b, s.step == 'n' ? '-' : s.step == 'c' ? '+' : s.step, s.type, r);
    if (failure) return failure;
    stack.pop_back();
    if (!unary) stack.pop_back();
    stack.push_back(r);
  }
  result = stack.back();
  return nullptr;
}

void deleteProgram(void* program) { delete static_cast<ArithmeticProgram*>(program); }

// A program of floating-point operations alone over values that are all NULL or numbers (a text, which
// may be a DECIMAL's digits, goes the general way): on doubles, with no value read into anything else.
// False when it cannot run so; else failure is the message of its failure, or nullptr.
bool runReal(const ArithmeticProgram& program, sqlite3_value** values, sqlite3_context* ctx, const char*& failure) {
  struct Slot {
    double d;
    bool null;
  };
  // As deep as the program's stack gets, which is at most its values: on the machine's stack while the
  // dialect's calls (of at most 100 values) fit.
  constexpr size_t kLocal = 128;
  Slot local[kLocal];
  std::vector<Slot> wide;
  Slot* stack = local;
  if (static_cast<size_t>(program.values) >= kLocal) {
    wide.resize(static_cast<size_t>(program.values) + 1);
    stack = wide.data();
  }
  size_t top = 0;
  int next = 0;
  failure = nullptr;
  for (const ProgramStep& s : program.steps) {
    if (s.step == 'v' || s.step == 'k') {
      sqlite3_value* v = values[next++];
      switch (sqlite3_value_type(v)) {
        case SQLITE_FLOAT: stack[top++] = {sqlite3_value_double(v), false}; break;
        case SQLITE_INTEGER: stack[top++] = {static_cast<double>(sqlite3_value_int64(v)), false}; break;
        case SQLITE_NULL: stack[top++] = {0.0, true}; break;
        default: return false;
      }
      continue;
    }
    const bool unary = s.step == 'n' || s.step == 'c';
    const Slot b = stack[top - 1];
    const Slot a = unary ? Slot{0.0, false} : stack[top - 2];
    top -= unary ? 1 : 2;
    Slot r{0.0, a.null || b.null};
    if (!r.null) {
      switch (s.step) {
        case '+': r.d = a.d + b.d; break;
        case '-': r.d = a.d - b.d; break;
        case '*': r.d = a.d * b.d; break;
        case '/':
          if (b.d == 0) {
            failure = kDivisionByZero;
            return true;
          }
          r.d = a.d / b.d;
          break;
        case 'n': r.d = -b.d; break;
        default: r.d = b.d; break;
      }
      if (!std::isfinite(r.d)) {
        failure = kRealOutOfRange;
        return true;
      }
    }
    stack[top++] = r;
  }
  if (stack[0].null) sqlite3_result_null(ctx);
  else sqlite3_result_double(ctx, stack[0].d);
  return true;
}

// ORX_INTEGER_ARITHMETIC(program, values...): a whole expression of checked operations in one call, so
// that its text nests no deeper than the expression as written. The program is postfix: "v" takes the
// next value, "k" the next value that is a constant (the same for every row: read once); an operator (+ - * /) followed by its type (S, I, B) combines the last two; "n" with a
// type negates the last (0 - a), "c" with a type checks it (0 + a). The type D, followed by two digits
// of precision and two of scale, is DECIMAL(p,s): "vv+D1103" adds exactly into DECIMAL(11,3). "?" and
// a relation (< > = ! l g: less, greater, equal, not equal, at most, at least) compares the last two by
// value, giving 1, 0 or NULL: "vv+D1103v?>" is a + b > c. The type F computes in floating point and
// refuses a result beyond the doubles ("vk*F" is a * 10 of a DOUBLE; "cF" checks a value); "/N" divides as
// SQLite divides values of types not told. Both refuse a zero divisor. The program, a constant, is read
// once per statement; one of DECIMAL operations and comparisons alone runs on scaled values throughout,
// one of F operations alone on doubles while its values are numbers.
void fnIntegerArithmetic(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    return sqlite3_result_error(ctx, "ORX_INTEGER_ARITHMETIC needs its program", -1);
  }
  auto* program = static_cast<ArithmeticProgram*>(sqlite3_get_auxdata(ctx, 0));
  ArithmeticProgramPtr read;
  if (!program) {
    read = readArithmeticProgram(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                 sqlite3_value_bytes(argv[0]), argc - 1);
    if (!read) return sqlite3_result_error(ctx, "ORX_INTEGER_ARITHMETIC: a malformed program", -1);
    program = read.get();
  }
  const char* realFailure = nullptr;
  if (program->real && runReal(*program, argv + 1, ctx, realFailure)) {
    if (realFailure) return sqlite3_result_error(ctx, realFailure, -1);
  } else if (program->exact) {
    ExactSlot r;
    if (const char* failure = runExact(*program, argv + 1, r)) return sqlite3_result_error(ctx, failure, -1);
    if (r.null) {
      sqlite3_result_null(ctx);
    } else if (program->truth) {
      sqlite3_result_int(ctx, r.value.units != 0);
    } else {
      char text[kScaledTextBytes];
      const size_t length = scaledText(r.value, text);
      sqlite3_result_text(ctx, text, static_cast<int>(length), SQLITE_TRANSIENT);
    }
  } else {
    ArithmeticValue r;
    if (const char* failure = runProgram(*program, argv + 1, ctx, read != nullptr, r)) {
      return sqlite3_result_error(ctx, failure, -1);
    }
    arithmeticResult(ctx, r);
  }
  // Kept for the next rows once this one is done: SQLite may drop it at once when memory is short.
  if (read) sqlite3_set_auxdata(ctx, 0, read.release(), deleteProgram);
}

}  // namespace

const char* exactProgramValue(ArithmeticProgram& program, sqlite3_value** values, ScaledDecimal& out, bool& null) {
  null = false;
  if (program.exact) {
    ExactSlot r;
    if (const char* failure = runExact(program, values, r)) return failure;
    null = r.null;
    out = r.value;
    return nullptr;
  }
  ArithmeticValue r;
  if (const char* failure = runProgram(program, values, nullptr, false, r)) return failure;
  if (r.kind == ArithmeticValue::Null) {
    null = true;
    return nullptr;
  }
  return exactOperand(r, out);
}

bool isUtf8(const char* text, size_t bytes) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = at + bytes;
  while (at < end) {
    const unsigned char c = *at;
    if (c < 0x80) {
      ++at;
      continue;
    }
    size_t more;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the first
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      low = c == 0xE0 ? 0xA0 : 0x80;
      high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      low = c == 0xF0 ? 0x90 : 0x80;
      high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - at) <= more || at[1] < low || at[1] > high) return false;
    for (size_t i = 2; i <= more; ++i) {
      if ((at[i] & 0xC0) != 0x80) return false;
    }
    at += more + 1;
  }
  return true;
}

const char* assignedText(const char* text, size_t bytes, long long limit, bool graphic, size_t& kept) {
  kept = bytes;
  if (!isUtf8(text, bytes)) return "22021";
  if (limit <= 0 || static_cast<unsigned long long>(limit) >= bytes) return nullptr;
  // Where the column's length ends: after limit bytes, or after limit characters of a graphic column.
  size_t end = static_cast<size_t>(limit);
  if (graphic) {
    long long characters = 0;
    for (end = 0; end < bytes; ++end) {
      if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == limit) break;
    }
  }
  if (std::all_of(text + end, text + bytes, [](char c) { return c == ' '; })) kept = end;
  return nullptr;
}

namespace {

// A double as the text it is shown as: the shortest digits that read back as the same double
// (0.30000000000000004, 1e+20), where SQLite would write 15 digits (0.3, 1.0e+20).
void resultRealText(sqlite3_context* ctx, double real) {
  char text[kShortestRealSize];
  sqlite3_result_text(ctx, text, static_cast<int>(shownRealText(real, text)), SQLITE_TRANSIENT);
}

// ORX_TEXT(value): a value made a character string, as CAST(value AS TEXT) makes it, except that a
// double is the text it is shown as and a binary string keeps its bytes (as a CAST to VARCHAR keeps
// them, so that a column taking no binary string refuses it); the form of a value cast to a character type. ORX_TEXT(value, 0)
// makes a double its text and gives anything else back as it is (the column's affinity makes an
// integer a text, and keeps binary data): the form of a value written to a VARCHAR or CLOB column.
// ORX_TEXT(value, 0, n, graphic) is that form for a column of length n (0: none; characters when graphic
// is 1): a text that is no UTF-8 is refused (22021), one longer than n only by trailing blanks cut to n.
void fnText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_FLOAT) return resultRealText(ctx, sqlite3_value_double(argv[0]));
  if (argc > 3 && type == SQLITE_TEXT) {
    const char* text = static_cast<const char*>(sqlite3_value_blob(argv[0]));
    const size_t bytes = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    if (!text && bytes > 0) return sqlite3_result_error_nomem(ctx);
    size_t kept = bytes;
    if (assignedText(text ? text : "", bytes, sqlite3_value_int64(argv[2]), sqlite3_value_int(argv[3]) == 1, kept)) {
      return sqlite3_result_error(ctx, "22021: A character is not in the coded character set: the text is no UTF-8", -1);
    }
    if (kept < bytes) return sqlite3_result_text64(ctx, text, kept, SQLITE_TRANSIENT, SQLITE_UTF8);
    return sqlite3_result_value(ctx, argv[0]);
  }
  if (argc > 1) return sqlite3_result_value(ctx, argv[0]);
  switch (type) {
  case SQLITE_TEXT:
  case SQLITE_BLOB:  // a binary string keeps its bytes: a column that takes none refuses it
  case SQLITE_NULL: return sqlite3_result_value(ctx, argv[0]);
  default: {
    const unsigned char* text = sqlite3_value_text(argv[0]);
    if (!text) return sqlite3_result_error_nomem(ctx);
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(text), sqlite3_value_bytes(argv[0]), SQLITE_TRANSIENT);
  }
  }
}

// ORX_NOT_BINARY(value, refusal): value, written to a column that takes no binary string (a character,
// graphic, numeric or datetime column), as it is; a binary string fails the statement with refusal
// ("42821: ..."). SQLite would keep its bytes in the column, whatever the column's type.
void fnNotBinary(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) return sqlite3_result_value(ctx, argv[0]);
  const unsigned char* refusal = sqlite3_value_text(argv[1]);
  if (!refusal) return sqlite3_result_error_nomem(ctx);
  sqlite3_result_error(ctx, reinterpret_cast<const char*>(refusal), -1);
}

// ORX_LIKE_BYTES(value): a binary string as a text SQLite's LIKE matches byte by byte: each byte one
// character, the bytes x'25' and x'5F' the wildcards '%' and '_', every other byte b the character
// U+0100 + b (no byte is then a letter with a case, nor a NUL that would end the text). The operands
// and escape of a LIKE all read alike, so a byte matches only itself. NULL stays NULL.
void fnLikeBytes(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
  const auto n = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
  if (!bytes && n) return sqlite3_result_error_nomem(ctx);
  auto* text = static_cast<char*>(sqlite3_malloc64(2 * static_cast<sqlite3_uint64>(n) + 1));
  if (!text) return sqlite3_result_error_nomem(ctx);
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned b = bytes[i];
    if (b == '%' || b == '_') {
      text[out++] = static_cast<char>(b);
      continue;
    }
    const unsigned c = 0x100 + b;
    text[out++] = static_cast<char>(0xC0 | (c >> 6));
    text[out++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  sqlite3_result_text64(ctx, text, out, sqlite3_free, SQLITE_UTF8);
}

// ORX_REAL_TEXT(value): a REAL value as the text it is shown as, the shortest digits that read back
// as the same single (0.1, where its double's text is 0.100000001490116). Anything else, a double no
// single holds (kept from an earlier release) too, comes back as it is.
void fnRealText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
  const double real = sqlite3_value_double(argv[0]);
  const float single = static_cast<float>(real);
  if (!std::isfinite(real) || static_cast<double>(single) != real) return sqlite3_result_value(ctx, argv[0]);
  char text[kShortestRealSize];
  sqlite3_result_text(ctx, text, static_cast<int>(shownSingleText(single, text)), SQLITE_TRANSIENT);
}

// ORX_PAD(value, n): a character value blank-padded to n bytes (fixed-length character columns keep
// their values padded); ORX_PAD(value, n, 1) pads to n characters, as a GRAPHIC(n) value is.
// ORX_PAD(value, n, graphic, 1) is a value assigned to the column: a text that is no UTF-8 is refused
// (22021), one longer than n only by trailing blanks is cut to n. A number is padded as the text a character column stores for it (a double as the text it is shown as); NULL, bit data
// and texts of n bytes or more come back as they are. Called for every CHAR value written, so short
// values are padded on the stack and copied once, into the result SQLite keeps.
void fnPad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL || type == SQLITE_BLOB) return sqlite3_result_value(ctx, argv[0]);
  char real[kShortestRealSize];
  // A text is read as bytes: SQLite would otherwise copy a bound text to terminate it.
  const char* text = reinterpret_cast<const char*>(type == SQLITE_TEXT ? sqlite3_value_blob(argv[0])
                                                                       : sqlite3_value_text(argv[0]));
  size_t bytes = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
  if (type == SQLITE_FLOAT) {
    bytes = shownRealText(sqlite3_value_double(argv[0]), real);
    text = real;
  }
  if (!text && bytes > 0) return sqlite3_result_error_nomem(ctx);
  if (!text) text = "";
  sqlite3_int64 length = sqlite3_value_int64(argv[1]);
  if (argc > 3 && type == SQLITE_TEXT &&
      assignedText(text, bytes, length, sqlite3_value_int(argv[2]) == 1, bytes)) {
    return sqlite3_result_error(ctx, "22021: A character is not in the coded character set: the text is no UTF-8", -1);
  }
  if (length > 32767) return sqlite3_result_text64(ctx, text, bytes, SQLITE_TRANSIENT, SQLITE_UTF8);
  if (argc > 2 && sqlite3_value_int(argv[2]) == 1) {
    // Characters: the bytes that begin none (UTF-8 continuation bytes) are not counted.
    sqlite3_int64 characters = 0;
    for (size_t i = 0; i < bytes; ++i) characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    length = static_cast<sqlite3_int64>(bytes) + std::max<sqlite3_int64>(0, length - characters);
  }
  if (length <= static_cast<sqlite3_int64>(bytes)) {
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

// ORX_CUT(value, n[, 1]): a value cast to a character type of length n. A text longer than that is cut
// to n bytes (n characters with the 1, as a graphic type counts), never inside a character; a number
// whose text does not fit is refused (22001), as cutting would change its value. NULL and bit data come
// back as they are, a number as its text (a double as the text it is shown as).
void fnCut(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL || type == SQLITE_BLOB) return sqlite3_result_value(ctx, argv[0]);
  const sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
  const bool characters = argc > 2 && sqlite3_value_int(argv[2]) == 1;
  char real[kShortestRealSize];
  const char* text = nullptr;
  size_t bytes = 0;
  if (type == SQLITE_FLOAT) {
    bytes = shownRealText(sqlite3_value_double(argv[0]), real);
    text = real;
  } else {
    text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    bytes = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    if (!text && bytes > 0) return sqlite3_result_error_nomem(ctx);
    if (!text) text = "";
  }
  // Where the first n bytes or characters end, never inside a character.
  size_t end = 0;
  sqlite3_int64 counted = 0;
  while (end < bytes) {
    size_t next = end + 1;
    while (next < bytes && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    counted += characters ? 1 : static_cast<sqlite3_int64>(next - end);
    if (counted > limit) break;
    end = next;
  }
  if (end < bytes && type != SQLITE_TEXT) {
    return sqlite3_result_error(ctx, "22001: The number's text is too long for the character type it is cast to",
                                -1);
  }
  sqlite3_result_text64(ctx, text, end, SQLITE_TRANSIENT, SQLITE_UTF8);
}

// ORX_FITS(value, n): a number or datetime cast to a character type of length n, given back as it is
// when its text (a double's as it is shown) has no more than n characters; refused otherwise (22001),
// as cutting it would change its value. Its text is ASCII: bytes are characters.
// ORX_FITS(value, n, graphic): a value bound to a marker in a column of a character type of length n
// (bytes; characters when graphic is 1), taken as a column of that type takes it: a text longer only
// by trailing blanks is cut to n, one longer otherwise refused (22001), as is a number whose text is.
void fnFits(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL || type == SQLITE_BLOB) return sqlite3_result_value(ctx, argv[0]);
  if (argc > 2 && type == SQLITE_TEXT) {
    const char* text = reinterpret_cast<const char*>(sqlite3_value_blob(argv[0]));
    const size_t bytes = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    if (!text && bytes > 0) return sqlite3_result_error_nomem(ctx);
    const sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
    const bool characters = sqlite3_value_int(argv[2]) == 1;
    // Where the first n bytes or characters end, never inside a character.
    size_t end = 0;
    sqlite3_int64 counted = 0;
    while (end < bytes) {
      size_t next = end + 1;
      if (characters) {
        while (next < bytes && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      }
      counted += characters ? 1 : static_cast<sqlite3_int64>(next - end);
      if (counted > limit) break;
      end = next;
    }
    if (end == bytes) return sqlite3_result_value(ctx, argv[0]);
    for (size_t i = end; i < bytes; ++i) {
      if (text[i] != ' ') {
        const std::string message = "22001: The value bound to a parameter marker is longer than its column's " +
                                    std::to_string(limit) + (characters ? " characters" : " bytes");
        return sqlite3_result_error(ctx, message.c_str(), -1);
      }
    }
    return sqlite3_result_text64(ctx, text, end, SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  sqlite3_int64 bytes = 0;
  if (type == SQLITE_FLOAT) {
    char real[kShortestRealSize];
    bytes = static_cast<sqlite3_int64>(shownRealText(sqlite3_value_double(argv[0]), real));
  } else {
    if (!sqlite3_value_text(argv[0])) return sqlite3_result_error_nomem(ctx);
    bytes = sqlite3_value_bytes(argv[0]);
  }
  if (bytes > sqlite3_value_int64(argv[1])) {
    return sqlite3_result_error(ctx,
                                argc > 2 ? "22001: The text of the number bound to a parameter marker is longer than "
                                           "its column's length"
                                         : "22001: The value's text is too long for the character type it is cast to",
                                -1);
  }
  sqlite3_result_value(ctx, argv[0]);
}

// ORX_WITHIN(value, n, graphic): a concatenation with a parameter marker, typed as the longest string of
// its type (n bytes, or n characters when graphic is 1), given back as it is when it holds no more;
// refused otherwise (22001), as a value of its described type could not be longer.
void fnWithin(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  const unsigned char* text = sqlite3_value_text(argv[0]);
  if (!text) return sqlite3_result_error_nomem(ctx);
  const sqlite3_int64 bytes = sqlite3_value_bytes(argv[0]);
  const sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
  const bool characters = sqlite3_value_int(argv[2]) == 1;
  sqlite3_int64 length = bytes;
  if (characters) {
    length = 0;
    for (sqlite3_int64 i = 0; i < bytes; ++i) {
      if ((text[i] & 0xC0) != 0x80) ++length;
    }
  }
  if (length > limit) {
    const std::string message = "22001: The concatenation is longer than its type's " + std::to_string(limit) +
                                (characters ? " characters" : " bytes");
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  sqlite3_result_value(ctx, argv[0]);
}

// A single-node database: every row lives on node 0.
void fnNodeNumber(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }

// The floating-point functions that can leave the doubles or their arguments' domain. The arguments are
// read as SQLite's own mathematical functions read them (a number, or a text that is one; anything
// else gives NULL), and the result is theirs, except that an argument outside the function's domain
// (SQRT of a negative number, LN or LOG10 of one at most 0, ACOS or ASIN beyond [-1, 1], ATANH at ±1
// or beyond, POWER of a negative number to a fraction or of 0 to a negative power) and a result
// beyond the doubles are refused (22003), where SQLite gives NULL or an infinity.
enum class RealFunction { Sqrt, Ln, Log10, Exp, Acos, Asin, Atanh, Sinh, Cosh, Degrees, Power };

template <RealFunction F>
void fnRealFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  double x[2] = {0, 0};
  for (int k = 0; k < argc && k < 2; ++k) {
    const int type = sqlite3_value_numeric_type(argv[k]);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return sqlite3_result_null(ctx);
    x[k] = sqlite3_value_double(argv[k]);
  }
  const char* name = "";
  bool outside = false;
  double r = 0;
  switch (F) {
    case RealFunction::Sqrt: name = "SQRT"; outside = x[0] < 0; r = std::sqrt(x[0]); break;
    case RealFunction::Ln: name = "LN"; outside = x[0] <= 0; r = std::log(x[0]); break;
    case RealFunction::Log10: name = "LOG10"; outside = x[0] <= 0; r = std::log10(x[0]); break;
    case RealFunction::Exp: name = "EXP"; r = std::exp(x[0]); break;
    case RealFunction::Acos: name = "ACOS"; outside = std::fabs(x[0]) > 1; r = std::acos(x[0]); break;
    case RealFunction::Asin: name = "ASIN"; outside = std::fabs(x[0]) > 1; r = std::asin(x[0]); break;
    case RealFunction::Atanh: name = "ATANH"; outside = std::fabs(x[0]) >= 1; r = std::atanh(x[0]); break;
    case RealFunction::Sinh: name = "SINH"; r = std::sinh(x[0]); break;
    case RealFunction::Cosh: name = "COSH"; r = std::cosh(x[0]); break;
    case RealFunction::Degrees: name = "DEGREES"; r = x[0] * (180.0 / M_PI); break;
    case RealFunction::Power:
      name = "POWER";
      outside = (x[0] < 0 && std::trunc(x[1]) != x[1]) || (x[0] == 0 && x[1] < 0);
      r = std::pow(x[0], x[1]);
      break;
  }
  if (!outside && std::isfinite(r)) return sqlite3_result_double(ctx, r);
  const std::string message = outside ? std::string("22003: An argument of ") + name + " is outside the function's domain"
                                      : std::string("22003: The result of ") + name + " is out of range for type DOUBLE";
  sqlite3_result_error(ctx, message.c_str(), -1);
}

// HEX: the hex digits of a string's bytes, NULL of NULL (SQLite's hex() gives '' for NULL).
void fnHex(sqlite3_context* ctx, int, sqlite3_value** argv) {
  size_t bytes = 0;
  const char* data = stringBytes(ctx, argv[0], bytes);
  if (!data) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) sqlite3_result_null(ctx);
    return;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(2 * bytes, '0');
  for (size_t i = 0; i < bytes; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    out[2 * i] = kDigits[byte >> 4];
    out[2 * i + 1] = kDigits[byte & 0x0F];
  }
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

struct FunctionEntry {
  const char* orxName;  // null: internal, no ORX statement can name it
  const char* sqliteName;
  int argc;
  bool deterministic;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

const FunctionEntry kFunctions[] = {
    // Registered by registerSpecialRegisters.
    {"CURRENT TIMESTAMP", "ORX_CURRENT_TIMESTAMP", 0, false, nullptr},
    {"CURRENT DATE", "ORX_CURRENT_DATE", 0, false, nullptr},
    {"CURRENT TIME", "ORX_CURRENT_TIME", 0, false, nullptr},
    {"DAYS", "ORX_DAYS", 1, true, fnDays},
    {"MIDNIGHT_SECONDS", "ORX_MIDNIGHT_SECONDS", 1, true, fnMidnightSeconds},
    {"HOUR", "ORX_HOUR", 1, true, fnTimePart<&DateTimeValue::hour>},
    {"MINUTE", "ORX_MINUTE", 1, true, fnTimePart<&DateTimeValue::minute>},
    {"SECOND", "ORX_SECOND", 1, true, fnTimePart<&DateTimeValue::second>},
    {"YEAR", "ORX_YEAR", 1, true, fnDatePart<&DateTimeValue::year>},
    {"MONTH", "ORX_MONTH", 1, true, fnDatePart<&DateTimeValue::month>},
    {"DAY", "ORX_DAY", 1, true, fnDatePart<&DateTimeValue::day>},
    {"MICROSECOND", "ORX_MICROSECOND", 1, true, fnMicrosecond},
    {"TIMESTAMP", "ORX_TIMESTAMP", 1, true, fnTemporal<'S'>},
    {"TIMESTAMP", "ORX_TIMESTAMP", 2, true, fnTimestampOfDateAndTime},
    {"DATE", "ORX_DATE", 1, true, fnDate},
    {"TIME", "ORX_TIME", 1, true, fnTemporal<'T'>},
    {"FLOAT", "ORX_FLOAT", 1, true, fnFloat},
    {"DOUBLE", "ORX_FLOAT", 1, true, fnFloat},
    {"INTEGER", "ORX_INTEGER", 1, true, fnInteger},
    {"INT", "ORX_INTEGER", 1, true, fnInteger},
    {"CHAR", "ORX_CHAR", 1, true, fnText},  // CHAR(x) is x made a character string
    {nullptr, "ORX_REAL_TEXT", 1, true, fnRealText},
    {nullptr, "ORX_LIKE_BYTES", 1, true, fnLikeBytes},  // internal: an operand of a LIKE of binary strings
    {nullptr, "ORX_TEXT", 1, true, fnText},  // internal: a value made a character string
    {nullptr, "ORX_TEXT", 2, true, fnText},
    {nullptr, "ORX_NOT_BINARY", 2, true, fnNotBinary},  // internal: a column's value that is no binary string
    {nullptr, "ORX_TEXT", 4, true, fnText},  // internal: a value assigned to a VARCHAR column
    {"DIGITS", "ORX_DIGITS", 1, true, fnDigits},
    {nullptr, "ORX_DIGITS", 3, true, fnDigits},  // with the precision and scale of the argument's type
    {"NODENUMBER", "ORX_NODENUMBER", 1, true, fnNodeNumber},
    {"ABS", "ORX_ABS", 1, true, fnAbs},
    {nullptr, "ORX_ABS", 2, true, fnCheckedAbs},  // internal: ABS checked in an integer type
    {"SQRT", "ORX_SQRT", 1, true, fnRealFunction<RealFunction::Sqrt>},
    // LOG is the natural logarithm, where SQLite's log of one argument is the common one.
    {"LN", "ORX_LN", 1, true, fnRealFunction<RealFunction::Ln>},
    {"LOG", "ORX_LN", 1, true, fnRealFunction<RealFunction::Ln>},
    {"LOG10", "ORX_LOG10", 1, true, fnRealFunction<RealFunction::Log10>},
    {"EXP", "ORX_EXP", 1, true, fnRealFunction<RealFunction::Exp>},
    {"ACOS", "ORX_ACOS", 1, true, fnRealFunction<RealFunction::Acos>},
    {"ASIN", "ORX_ASIN", 1, true, fnRealFunction<RealFunction::Asin>},
    {"ATANH", "ORX_ATANH", 1, true, fnRealFunction<RealFunction::Atanh>},
    {"SINH", "ORX_SINH", 1, true, fnRealFunction<RealFunction::Sinh>},
    {"COSH", "ORX_COSH", 1, true, fnRealFunction<RealFunction::Cosh>},
    {"DEGREES", "ORX_DEGREES", 1, true, fnRealFunction<RealFunction::Degrees>},
    {"POWER", "ORX_POWER", 2, true, fnRealFunction<RealFunction::Power>},
    {"MOD", "ORX_MOD", 2, true, fnMod},
    {"ROUND", "ORX_ROUND", 1, true, fnRound},
    {"ROUND", "ORX_ROUND", 2, true, fnRound},
    {"TRUNCATE", "ORX_TRUNCATE", 1, true, fnTruncate},
    {"TRUNCATE", "ORX_TRUNCATE", 2, true, fnTruncate},
    {"TRUNC", "ORX_TRUNCATE", 1, true, fnTruncate},
    {"TRUNC", "ORX_TRUNCATE", 2, true, fnTruncate},
    {"CEILING", "ORX_CEILING", 1, true, fnWhole<true>},
    {"CEIL", "ORX_CEILING", 1, true, fnWhole<true>},
    {"FLOOR", "ORX_FLOOR", 1, true, fnWhole<false>},
    {"SIGN", "ORX_SIGN", 1, true, fnSign},
    {"TRIM", "ORX_TRIM", 1, true, fnTrim<true, true>},
    {"LTRIM", "ORX_LTRIM", 1, true, fnTrim<true, false>},
    {"RTRIM", "ORX_RTRIM", 1, true, fnTrim<false, true>},
    {"TRIM", "ORX_TRIM", 2, true, fnTrim<true, true>},
    {"LTRIM", "ORX_LTRIM", 2, true, fnTrim<true, false>},
    {"RTRIM", "ORX_RTRIM", 2, true, fnTrim<false, true>},
    {"REPLACE", "ORX_REPLACE", 3, true, fnReplace},
    {"UPPER", "ORX_UPPER", 1, true, fnCase<true>},
    {"UCASE", "ORX_UPPER", 1, true, fnCase<true>},
    {"LOWER", "ORX_LOWER", 1, true, fnCase<false>},
    {"LCASE", "ORX_LOWER", 1, true, fnCase<false>},
    {"SUBSTR", "ORX_SUBSTR", 2, true, fnSubstr},
    {"SUBSTR", "ORX_SUBSTR", 3, true, fnSubstr},
    {"SUBSTRING", "ORX_SUBSTRING", 2, true, fnSubstring},
    {"SUBSTRING", "ORX_SUBSTRING", 3, true, fnSubstring},
    {"HEX", "ORX_HEX", 1, true, fnHex},
    {nullptr, "ORX_SCALAR_ROWS", 1, true, fnScalarRows},  // internal: a scalar subquery's count of rows
    {nullptr, "ORX_SORTED", 0, false, fnSorted},  // internal: an ORDER BY's keys are computed for every row
    {nullptr, "ORX_CUT", 2, true, fnCut},  // internal: a value cast to a character type of a length
    {nullptr, "ORX_CUT", 3, true, fnCut},
    {nullptr, "ORX_FITS", 2, true, fnFits},  // internal: a number or datetime's text fits a cast's length
    {nullptr, "ORX_FITS", 3, true, fnFits},  // internal: a marker's value fits its column's length
    {nullptr, "ORX_WITHIN", 3, true, fnWithin},  // internal: a marker's concatenation within its type
    {nullptr, "ORX_PAD", 2, true, fnPad},  // internal: the dialect's padding of fixed-length values
    {nullptr, "ORX_PAD", 3, true, fnPad},
    {nullptr, "ORX_PAD", 4, true, fnPad},  // internal: a value assigned to a CHAR or GRAPHIC column
};

// SQLite's own functions that ORX statements use under the same meaning.
const std::map<std::string, const char*>& builtinFunctions() {
  static const std::map<std::string, const char*> names = {
      {"COUNT", "count"}, {"SUM", "ORX_SUM"},       {"AVG", "avg"},           {"MIN", "min"},
      {"MAX", "max"},       {"COALESCE", "coalesce"}, {"VALUE", "coalesce"},
      {"NULLIF", "nullif"}, {"LENGTH", "length"}};
  return names;
}

}  // namespace

bool parseDateTime(const std::string& text, DateTimeValue& v) {
  v = DateTimeValue();
  TemporalFields f;
  if (parseTemporal(text.data(), text.size(), f)) return false;
  v.year = f.year;
  v.month = f.month;
  v.day = f.day;
  v.hour = f.hour;
  v.minute = f.minute;
  v.second = f.second;
  v.nanos = f.micros * 1000;
  v.hasDate = f.hasDate;
  v.hasTime = f.hasTime;
  return true;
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

namespace {

// The order of CHAR(n) and GRAPHIC(n) values and of every value compared as one (the RTRIM collation
// their columns and the translated comparisons name): the shorter is taken as padded with blanks to the
// longer's length, so 'ab' equals 'ab  ', is greater than 'ab\t' (a tab is below the blank) and less
// than 'ab\x7f'. SQLite's own RTRIM cuts the blanks off and takes the shorter as the smaller whatever
// the longer goes on with. Bytes compare as unsigned, so UTF-8 text orders by its code points.
int collateBlankPadded(void*, int lengthA, const void* a, int lengthB, const void* b) noexcept {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  const int common = std::min(lengthA, lengthB);
  if (common > 0) {
    if (const int order = std::memcmp(x, y, static_cast<size_t>(common)); order != 0) return order;
  }
  const unsigned char* rest = lengthA > lengthB ? x : y;
  const int longer = std::max(lengthA, lengthB);
  const int sign = lengthA > lengthB ? 1 : -1;
  for (int i = common; i < longer; ++i) {
    if (rest[i] != ' ') return rest[i] > ' ' ? sign : -sign;
  }
  return 0;
}

}  // namespace

int registerFunctions(sqlite3* db) {
  // Takes the place of SQLite's RTRIM, which stored tables' CHAR(n) and GRAPHIC(n) columns name: their
  // indexes, comparisons, ORDER BY, GROUP BY and DISTINCT all follow the blank-padded order.
  if (int rc = sqlite3_create_collation_v2(db, "RTRIM", SQLITE_UTF8, nullptr, collateBlankPadded, nullptr);
      rc != SQLITE_OK) {
    return rc;
  }
  // LIKE compares characters exactly, as = does: SQLite's own LIKE would match 'ABC' to 'ab%'.
  if (int rc = sqlite3_exec(db, "PRAGMA case_sensitive_like=1", nullptr, nullptr, nullptr); rc != SQLITE_OK) return rc;
  if (int rc = registerSpecialRegisters(db); rc != SQLITE_OK) return rc;
  for (const FunctionEntry& f : kFunctions) {
    if (!f.fn) continue;
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    int rc = createGuardedFunction(db, f.sqliteName, f.argc, flags, f.fn);
    if (rc != SQLITE_OK) return rc;
  }
  for (const CheckedOperation& operation : kCheckedOperations) {
    int rc = sqlite3_create_function_v2(db, operation.name, 2, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC,
                                        const_cast<CheckedOperation*>(&operation), guardedFunction<fnIntegerOperation>, nullptr,
                                        nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  if (int rc = createGuardedFunction(db, "ORX_INTEGER_ARITHMETIC", -1,
                                     SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC, fnIntegerArithmetic);
      rc != SQLITE_OK) {
    return rc;
  }
  int rc = sqlite3_create_module_v2(db, "ORX_ONE_ROW", &kOneRowModule, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = registerDecimalFunctions(db);
  if (rc == SQLITE_OK) rc = registerTemporalFunctions(db);
  return rc == SQLITE_OK ? registerScanFunctions(db) : rc;
}

void setRealtimeClock(RealtimeClock clock) { realtimeClock.store(clock ? clock : realtime); }

void currentLocalDate(int& year, int& month, int& day) {
  const DateTimeValue now = localTime(realtimeClock.load()());
  year = now.year, month = now.month, day = now.day;
}

std::string formatTimestamp(int year, int month, int day, int hour, int minute, int second, long fractionNanos) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d.%02d.%02d.%06ld", year, month, day, hour, minute, second,
                fractionNanos / 1000);
  return buf;
}

}  // namespace orx
