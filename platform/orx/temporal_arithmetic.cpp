// Arithmetic of dates, times and timestamps: labeled durations added to and subtracted from them,
// decimal durations (yyyymmdd, hhmmss, yyyymmddhhmmss.zzzzzz) likewise, and the difference of two
// values of one type as such a decimal duration, computed field by field with borrows. The translator
// decides which operations are allowed and writes each as ORX_DATETIME_ARITHMETIC(program, a, b).
#include "platform/orx/temporal.h"

#include "platform/orx/c_boundary.h"
#include "platform/orx/decimal.h"
#include "platform/orx/sql_functions.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace orx {
namespace {
// Its own namespace: the files of the library are compiled together, and these names are common.
namespace datetime_arithmetic {

constexpr long long kMicrosPerDay = 86400LL * 1000000;
// A labeled duration's number is a DECIMAL(15,0), its fraction cut off, and of SECONDS a DECIMAL(27,12):
// a larger whole part is beyond it.
constexpr long long kLargestDurationNumber = 999999999999999LL;
// More days than lie between the first and the last day a date can hold.
constexpr long long kMostDays = 3660000;

bool leapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(long long y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// A date with the time of day in microseconds (a TIME keeps 24.00.00 as 86400 s).
struct Moment {
  long long year = 1;
  int month = 1, day = 1;
  long long micros = 0;
};

// The failure of an operation: null, or the SQLSTATE and text of the statement error.
using Failure = const char*;
constexpr Failure kOverflow = "22008: The result of datetime arithmetic is out of the range of its type";

void civilFromDays(long long days, Moment& m) {
  // Inverse of daysSinceEpoch (0001-01-01 is day 1).
  const long long z = days - 719163 + 719468;  // days since 0000-03-01
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  m.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  m.year = yoe + era * 400 + (m.month <= 2);
}

Failure addMonths(Moment& m, long long months) {
  if (months > 12 * 10000 || months < -12 * 10000) return kOverflow;
  long long total = m.year * 12 + (m.month - 1) + months;
  if (total < 12 || total >= 12 * 10000) return kOverflow;
  m.year = total / 12;
  m.month = static_cast<int>(total % 12) + 1;
  // The end-of-month rule: a day the month does not have becomes its last.
  if (m.day > monthLength(m.year, m.month)) m.day = monthLength(m.year, m.month);
  return nullptr;
}

Failure addDays(Moment& m, long long days) {
  if (days > kMostDays || days < -kMostDays) return kOverflow;
  const long long n = daysSinceEpoch(static_cast<int>(m.year), m.month, m.day) + days;
  civilFromDays(n, m);
  return m.year < 1 || m.year > 9999 ? kOverflow : nullptr;
}

// Microseconds added to a timestamp, carried into its days.
Failure addMicros(Moment& m, long long days, long long micros) {
  long long total = m.micros + micros;
  long long carry = total / kMicrosPerDay;
  total %= kMicrosPerDay;
  if (total < 0) {
    total += kMicrosPerDay;
    --carry;
  }
  m.micros = total;
  return days + carry == 0 ? nullptr : addDays(m, days + carry);
}

// A timestamp moved by count units ('y' years ... 'u' microseconds); a DATE moves by its own units only.
Failure moveTimestamp(Moment& m, char unit, long long count) {
  switch (unit) {
    case 'y': return count > 10000 || count < -10000 ? kOverflow : addMonths(m, count * 12);
    case 'm': return addMonths(m, count);
    case 'd': return addDays(m, count);
    case 'h': return addMicros(m, count / 24, (count % 24) * 3600LL * 1000000);
    case 'n': return addMicros(m, count / 1440, (count % 1440) * 60LL * 1000000);
    case 's': return addMicros(m, count / 86400, (count % 86400) * 1000000LL);
    default: return addMicros(m, count / kMicrosPerDay, count % kMicrosPerDay);
  }
}

// A time of day moved by count hours, minutes or seconds: whole days fall away.
void moveTime(Moment& m, char unit, long long count) {
  const long long seconds = unit == 'h' ? (count % 24) * 3600 : unit == 'n' ? (count % 1440) * 60 : count % 86400;
  long long s = (m.micros / 1000000 + seconds) % 86400;
  if (s < 0) s += 86400;
  m.micros = s * 1000000;
}

// The fields of a decimal duration of kind '8' (yyyymmdd), '6' (hhmmss) or '2' (yyyymmddhhmmss.zzzzzz),
// each with the duration's sign: years, months, days, hours, minutes, seconds, microseconds.
struct DurationFields {
  long long f[7] = {0, 0, 0, 0, 0, 0, 0};
};

bool decimalOf(sqlite3_value* v, Decimal& d) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      const std::string text = std::to_string(sqlite3_value_int64(v));
      return parseDecimal(text.data(), text.size(), d);
    }
    // A double (a DOUBLE column, a bound double) as a DECIMAL takes it: its shortest digits, so that
    // 999999999999999.5 keeps its 15 whole digits and is cut, as its text and the literal are.
    case SQLITE_FLOAT: return decimalFromDouble(sqlite3_value_double(v), d);
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return text && parseDecimal(text, static_cast<size_t>(sqlite3_value_bytes(v)), d);
    }
    default: return false;
  }
}

// The integer part and the first six fraction digits of d; false when the integer part has more than
// digits digits.
bool splitDecimal(const Decimal& d, long digits, long long& whole, long long& micros) {
  if (d.integerDigits() > digits) return false;
  whole = 0;
  micros = 0;
  for (long i = 0; i < static_cast<long>(d.digits.size()); ++i) {
    const long power = static_cast<long>(d.digits.size()) - 1 - i + d.exponent;  // of this digit
    const int digit = d.digits[static_cast<size_t>(i)] - '0';
    if (power >= 0) {
      long long p = 1;
      for (long k = 0; k < power; ++k) p *= 10;
      whole += digit * p;
    } else if (power >= -6) {
      long long p = 1;
      for (long k = 0; k < 6 + power; ++k) p *= 10;
      micros += digit * p;
    }
  }
  if (d.negative) whole = -whole, micros = -micros;
  return true;
}

Failure readDuration(sqlite3_value* v, char kind, DurationFields& out) {
  Decimal d;
  if (!decimalOf(v, d)) return "22018: A duration is no number";
  long long whole = 0, micros = 0;
  if (!splitDecimal(d, kind == '2' ? 14 : kind == '8' ? 8 : 6, whole, micros)) {
    return "22003: A duration is beyond its precision";
  }
  long long* f = out.f;
  if (kind == '6') {
    f[3] = whole / 10000, f[4] = whole / 100 % 100, f[5] = whole % 100;
    return nullptr;
  }
  const long long date = kind == '2' ? whole / 1000000 : whole;
  f[0] = date / 10000, f[1] = date / 100 % 100, f[2] = date % 100;
  if (kind == '2') {
    const long long time = whole % 1000000;
    f[3] = time / 10000, f[4] = time / 100 % 100, f[5] = time % 100, f[6] = micros;
  }
  return nullptr;
}

// The number of a labeled duration: its whole part, and the first six digits of its fraction in
// micros (which the caller drops for every unit but SECONDS of a timestamp).
Failure readCount(sqlite3_value* v, long long& count, long long& micros) {
  micros = 0;
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    count = sqlite3_value_int64(v);
  } else {
    Decimal d;
    if (!decimalOf(v, d)) return "22018: The number of a labeled duration is no number";
    if (!splitDecimal(d, 15, count, micros)) return "22003: The number of a labeled duration is beyond DECIMAL(15,0)";
  }
  if (count > kLargestDurationNumber || count < -kLargestDurationNumber) {
    return "22003: The number of a labeled duration is beyond DECIMAL(15,0)";
  }
  return nullptr;
}

Failure readMoment(sqlite3_value* v, char kind, Moment& m) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return "22007: A datetime operand is no datetime value";
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  if (!text) throw std::bad_alloc();
  const size_t length = static_cast<size_t>(sqlite3_value_bytes(v));
  std::string stored;
  if (const char* failure = readTemporalText(kind, text, length, stored)) {
    return failure[4] == '8' ? "22008: A datetime operand is out of range" : "22007: A datetime operand is no datetime value";
  }
  TemporalFields f;
  parseTemporal(stored.data(), stored.size(), f);
  m.year = f.year;
  m.month = f.month;
  m.day = f.day;
  m.micros = ((f.hour * 60LL + f.minute) * 60 + f.second) * 1000000 + f.micros;
  return nullptr;
}

std::string momentText(char kind, const Moment& m) {
  char buffer[64];
  const long long s = m.micros / 1000000;
  if (kind == 'D') {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", m.year, m.month, m.day);
  } else if (kind == 'T') {
    std::snprintf(buffer, sizeof buffer, "%02lld.%02lld.%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d-%02lld.%02lld.%02lld.%06lld", m.year, m.month, m.day,
                  s / 3600, s / 60 % 60, s % 60, m.micros % 1000000);
  }
  return buffer;
}

// a - b of two values of one type, field by field: a field of b larger than a's borrows from the next
// larger field (a day from the days of b's month). a is not earlier than b.
std::string difference(char kind, Moment a, Moment b) {
  long long f[7] = {0, 0, 0, 0, 0, 0, 0};  // years ... microseconds of the result
  long long bu = b.micros % 1000000, bs = b.micros / 1000000 % 60, bn = b.micros / 60000000 % 60,
            bh = b.micros / 3600000000LL;
  const long long au = a.micros % 1000000, as = a.micros / 1000000 % 60, an = a.micros / 60000000 % 60,
                  ah = a.micros / 3600000000LL;
  long long bd = b.day, bm = b.month, by = b.year;
  if (kind != 'D') {
    if (kind == 'S') {
      f[6] = au - bu;
      if (f[6] < 0) f[6] += 1000000, ++bs;
    }
    f[5] = as - bs;
    if (f[5] < 0) f[5] += 60, ++bn;
    f[4] = an - bn;
    if (f[4] < 0) f[4] += 60, ++bh;
    f[3] = ah - bh;
    if (kind == 'S' && f[3] < 0) f[3] += 24, ++bd;
  }
  if (kind != 'T') {
    f[2] = a.day - bd;
    if (f[2] < 0) f[2] += monthLength(b.year, b.month), ++bm;
    f[1] = a.month - bm;
    if (f[1] < 0) f[1] += 12, ++by;
    f[0] = a.year - by;
  }
  char buffer[64];
  if (kind == 'D') std::snprintf(buffer, sizeof buffer, "%lld", (f[0] * 100 + f[1]) * 100 + f[2]);
  else if (kind == 'T') std::snprintf(buffer, sizeof buffer, "%lld", (f[3] * 100 + f[4]) * 100 + f[5]);
  else {
    const long long date = (f[0] * 100 + f[1]) * 100 + f[2];
    const long long time = (f[3] * 100 + f[4]) * 100 + f[5];
    if (date) std::snprintf(buffer, sizeof buffer, "%lld%06lld.%06lld", date, time, f[6]);
    else std::snprintf(buffer, sizeof buffer, "%lld.%06lld", time, f[6]);
  }
  return buffer;
}

bool earlier(const Moment& a, const Moment& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  if (a.day != b.day) return a.day < b.day;
  return a.micros < b.micros;
}

bool isDatetimeKind(char c) { return c == 'D' || c == 'T' || c == 'S'; }

// ORX_DATETIME_ARITHMETIC(program, a, b). The program is three letters: a's kind, the operator (+ or
// -), b's kind. Kinds: 'D' DATE, 'T' TIME, 'S' TIMESTAMP (a text in any spelling of the type); 'y' 'm'
// 'd' 'h' 'n' 's' 'u' the number of a labeled duration of years ... microseconds; '8' a date
// duration, '6' a time duration, '2' a timestamp duration.
void fnDatetimeArithmetic(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* program = sqlite3_value_text(argv[0]);
  if (!program || std::strlen(reinterpret_cast<const char*>(program)) != 3) {
    return sqlite3_result_error(ctx, "ORX_DATETIME_ARITHMETIC: a malformed program", -1);
  }
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
    return sqlite3_result_null(ctx);
  }
  char ka = static_cast<char>(program[0]), kb = static_cast<char>(program[2]);
  const bool subtract = program[1] == '-';
  sqlite3_value* a = argv[1];
  sqlite3_value* b = argv[2];
  if (isDatetimeKind(ka) && isDatetimeKind(kb)) {
    Moment x, y;
    Failure failure = readMoment(a, ka, x);
    if (!failure) failure = readMoment(b, kb, y);
    if (failure) return sqlite3_result_error(ctx, failure, -1);
    const bool negative = earlier(x, y);
    std::string text = negative ? "-" + difference(ka, y, x) : difference(ka, x, y);
    if (text == "-0" || text == "-0.000000") text.erase(0, 1);
    return sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  if (!isDatetimeKind(ka)) {  // a duration before the datetime it is added to
    std::swap(ka, kb);
    std::swap(a, b);
  }
  Moment m;
  Failure failure = readMoment(a, ka, m);
  if (failure) return sqlite3_result_error(ctx, failure, -1);
  const int sign = subtract ? -1 : 1;
  const auto move = [&](char unit, long long count) -> Failure {
    if (ka == 'T') {
      moveTime(m, unit, count);
      return nullptr;
    }
    return moveTimestamp(m, unit, count);
  };
  if (kb == '8' || kb == '6' || kb == '2') {
    DurationFields d;
    failure = readDuration(b, kb, d);
    static const char kUnits[] = {'y', 'm', 'd', 'h', 'n', 's', 'u'};
    // A value moved forward (a positive duration added, a negative one subtracted) moves from the years
    // down; moved back, from the smallest field up: a negative duration added is its absolute value
    // subtracted.
    bool negative = false;
    for (long long field : d.f) negative = negative || field < 0;
    const bool back = subtract != negative;
    for (int k = 0; k < 7 && !failure; ++k) {
      const int i = back ? 6 - k : k;
      if (d.f[i]) failure = move(kUnits[i], sign * d.f[i]);
    }
  } else {
    long long count = 0, micros = 0;
    failure = readCount(b, count, micros);
    if (!failure) failure = move(kb, sign * count);
    // Seconds keep their fraction, to the microsecond a timestamp holds; the number of any other unit
    // is a whole number, and a time has no fraction of a second.
    if (!failure && kb == 's' && ka == 'S' && micros != 0) failure = move('u', sign * micros);
  }
  if (failure) return sqlite3_result_error(ctx, failure, -1);
  // 24.00.00 is never the result of time arithmetic, even of a duration of nothing.
  if (ka == 'T') moveTime(m, 's', 0);
  const std::string text = momentText(ka, m);
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace datetime_arithmetic
}  // namespace

int registerTemporalArithmetic(sqlite3* db) {
  return sqlite3_create_function_v2(db, "ORX_DATETIME_ARITHMETIC", 3, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC,
                                    nullptr, guardedFunction<datetime_arithmetic::fnDatetimeArithmetic>, nullptr,
                                    nullptr, nullptr);
}

}  // namespace orx
