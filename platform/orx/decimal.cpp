// Exact decimal arithmetic on digit strings, and the SQLite collation, normalizing function and SUM
// aggregate built on it. Digit strings are short (DECIMAL has at most 31 digits; texts of doubles are
// bounded by the exponent limit), so plain schoolbook arithmetic is all that is needed.
#include "platform/orx/decimal.h"

#include "platform/orx/c_boundary.h"
#include "platform/orx/decimal_arithmetic.h"
#include "platform/orx/shortest_real.h"
#include "platform/orx/sql_functions.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace orx {
namespace {

// Widest exponent a number text may have: beyond every DOUBLE, so digit strings stay bounded.
constexpr long kMaxExponent = 400;
// A number whose first digit lies this many places or more after the point is below the smallest
// magnitude of every type (a DOUBLE's is about 4.9e-324, a DECIMAL's 1e-31): it reads as zero.
constexpr long kZeroDigits = 340;

// Only blanks may stand around a number in a text: a tab, a line end or any other character is no
// part of a number (22018).
bool isBlank(char c) { return c == ' '; }

std::string stripLeadingZeros(const std::string& digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// digits of value aligned to exponent (which is at most value.exponent).
std::string aligned(const Decimal& value, long exponent) {
  return value.digits + std::string(static_cast<size_t>(value.exponent - exponent), '0');
}

// Compares two digit strings without leading zeros as whole numbers.
int compareMagnitude(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string addMagnitudes(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  for (size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
    int d = carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) + (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    sum.insert(sum.begin(), static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  return sum;
}

// a - b for a >= b.
std::string subtractMagnitudes(const std::string& a, const std::string& b) {
  std::string difference;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0;
    difference.insert(difference.begin(), static_cast<char>('0' + (d + 10) % 10));
  }
  return stripLeadingZeros(difference);
}

Decimal fromInteger(sqlite3_int64 value) {
  Decimal d;
  std::string text = std::to_string(value);
  parseDecimal(text.data(), text.size(), d);
  return d;
}

void resultText(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// ---- SQL functions ---------------------------------------------------------------------------------

// Collation of DECIMAL columns: numbers by value; any other text after all numbers, by its bytes.
int collateDecimal(void*, int lengthA, const void* a, int lengthB, const void* b) {
  ScaledDecimal p, q;
  if (readPlainScaled(static_cast<const char*>(a), static_cast<size_t>(lengthA), p) &&
      readPlainScaled(static_cast<const char*>(b), static_cast<size_t>(lengthB), q)) {
    return compareScaled(p, q);
  }
  Decimal x, y;
  bool numberA = parseDecimal(static_cast<const char*>(a), static_cast<size_t>(lengthA), x);
  bool numberB = parseDecimal(static_cast<const char*>(b), static_cast<size_t>(lengthB), y);
  if (numberA && numberB) return compareDecimal(x, y);
  if (numberA != numberB) return numberA ? -1 : 1;
  int c = std::memcmp(a, b, static_cast<size_t>(lengthA < lengthB ? lengthA : lengthB));
  return c != 0 ? c : lengthA - lengthB;
}

// Collation of a DECIMAL compared with a double's shortest digits where the DECIMAL itself must stay as
// it is (the first argument of NULLIF): each number text as the double nearest it; any other text as
// ORX_DECIMAL orders it.
int collateNearestDouble(void* data, int lengthA, const void* a, int lengthB, const void* b) {
  double x = 0, y = 0;
  if (!readRealText(static_cast<const char*>(a), static_cast<size_t>(lengthA), x) &&
      !readRealText(static_cast<const char*>(b), static_cast<size_t>(lengthB), y)) {
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return collateDecimal(data, lengthA, a, lengthB, b);
}

// ORX_DECIMAL(value, precision, scale): the stored text of a DECIMAL(precision, scale) value. A double
// is taken as its shortest digits (a decimal literal reaches SQLite as a double: 0.3 stays 0.3), further
// fraction digits cut off toward zero.
void fnDecimal(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Decimal value;
  bool ok = false;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
      value = fromInteger(sqlite3_value_int64(argv[0]));
      ok = true;
      break;
    case SQLITE_FLOAT: ok = decimalFromDouble(sqlite3_value_double(argv[0]), value); break;
    case SQLITE_TEXT:
      ok = parseDecimal(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                        static_cast<size_t>(sqlite3_value_bytes(argv[0])), value);
      break;
    default: break;
  }
  if (!ok) return sqlite3_result_error(ctx, "22018: The value is not a valid decimal number", -1);
  std::string text, error;
  if (!decimalText(value, sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2]), text, error)) {
    return sqlite3_result_error(ctx, error.c_str(), -1);
  }
  resultText(ctx, text);
}

// The range of an integer type named by its first letter (SMALLINT, INTEGER, BIGINT).
void integerRange(char type, long long& low, long long& high) {
  low = type == 'S' ? -32768 : type == 'I' ? -2147483648LL : std::numeric_limits<long long>::min();
  high = type == 'S' ? 32767 : type == 'I' ? 2147483647LL : std::numeric_limits<long long>::max();
}

const char* typeName(char type) {
  switch (type) {
    case 'S': return "SMALLINT";
    case 'I': return "INTEGER";
    case 'B': return "BIGINT";
    case 'R': return "REAL";
    default: return "DOUBLE";
  }
}


// ORX_NUMBER(value, type): value as a column or cast of the numeric type named by the text type stores
// it. Text must be a number (readRealText); a double goes to an integer type cut toward zero; a value
// outside the type's range, infinity and NaN fail with 22003.
void fnNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* name = sqlite3_value_text(argv[1]);
  const char type = name && *name == 'F' ? 'D' : name ? static_cast<char>(*name) : 'D';
  const bool integer = isIntegerTypeCode(type);
  const char* failure = nullptr;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      long long whole = 0;
      double real = 0;
      if (storedNumber(type, sqlite3_value_type(argv[0]) == SQLITE_INTEGER, sqlite3_value_int64(argv[0]),
                       sqlite3_value_double(argv[0]), whole, real)) {
        return numberError(ctx, "22003", type, argv[0]);
      }
      return integer ? sqlite3_result_int64(ctx, whole) : sqlite3_result_double(ctx, real);
    }
    case SQLITE_TEXT: {
      long long whole = 0;
      double real = 0;
      failure = readTypedNumber(type, reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                static_cast<size_t>(sqlite3_value_bytes(argv[0])), whole, real);
      if (!failure) return integer ? sqlite3_result_int64(ctx, whole) : sqlite3_result_double(ctx, real);
      break;
    }
    default: failure = "22018"; break;
  }
  numberError(ctx, failure, type, argv[0]);
}

// SUM: whole numbers summed as 64-bit integers, decimal texts exactly (as scaled 128-bit integers while
// they fit, else as digit strings), anything with a double as double. AVG of DECIMAL values (ORX_AVG)
// sums the same way and counts.
struct SumState {
  enum Kind { None, Integer, Scaled, Exact, Real } kind = None;
  sqlite3_int64 integer = 0;
  ScaledDecimal scaled;
  Decimal exact;
  double real = 0;
  sqlite3_int64 count = 0;  // values summed (AVG)
  // Whole numbers only, whose running sum left 64 bits: summed on in 128 bits (no count of 64-bit values
  // below 2^63 leaves them), and only the total is held against the BIGINT range, in whatever order the
  // rows come (2^63 - 1, 1 and -1 sum to 2^63 - 1).
  bool wholeWidened = false;
  ArithmeticProgramPtr program;  // ORX_EXACT_SUM and ORX_EXACT_AVG: the expression summed, read once

  void toExact() {
    if (kind == Integer) exact = fromInteger(integer);
    if (kind == Scaled) {
      char text[kScaledTextBytes];
      parseDecimal(text, scaledText(scaled, text), exact);
    }
    kind = Exact;
  }
  void toReal() {
    if (kind == Integer) real = static_cast<double>(integer);
    if (kind == Scaled || kind == Exact) {
      if (kind == Scaled) toExact();
      real = std::strtod(formatDecimal(exact, exact.scale()).c_str(), nullptr);
    }
    kind = Real;
  }
  // The sum as the text of a decimal (kinds Scaled and Exact).
  std::string exactText() {
    if (kind == Scaled) {
      char text[kScaledTextBytes];
      return std::string(text, scaledText(scaled, text));
    }
    return formatDecimal(exact, exact.scale());
  }
};

SumState* sumState(sqlite3_context* ctx, bool create) {
  auto** slot = static_cast<SumState**>(sqlite3_aggregate_context(ctx, create ? sizeof(SumState*) : 0));
  if (!slot) {
    if (create) sqlite3_result_error_nomem(ctx);
    return nullptr;
  }
  if (!*slot && create) *slot = new SumState();
  return *slot;
}

// An exact value into an exact (or integer) sum; false when the sum is no longer a scaled value (it
// left kScaledDigits digits, and is now summed on digit strings).
bool addScaledValue(SumState& s, const ScaledDecimal& value) {
  if (s.kind != SumState::Scaled) {
    s.scaled.units = s.integer;
    s.scaled.scale = 0;
    s.kind = SumState::Scaled;
  }
  if (addScaled(s.scaled, value)) return true;
  s.toExact();
  return false;
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return;
  SumState* state = sumState(ctx, true);
  if (!state) return;
  SumState& s = *state;
  ++s.count;
  if (type != SQLITE_INTEGER) s.wholeWidened = false;
  ScaledDecimal fast;
  if (type == SQLITE_TEXT && (s.kind == SumState::None || s.kind == SumState::Integer || s.kind == SumState::Scaled) &&
      readPlainScaled(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                      static_cast<size_t>(sqlite3_value_bytes(argv[0])), fast)) {
    if (addScaledValue(s, fast)) return;
  } else if (type == SQLITE_INTEGER && s.kind == SumState::Scaled) {
    fast.units = sqlite3_value_int64(argv[0]);
    if (addScaled(s.scaled, fast)) return;
    s.toExact();
  }
  Decimal value;
  if (type == SQLITE_TEXT && s.kind != SumState::Real &&
      parseDecimal(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                   static_cast<size_t>(sqlite3_value_bytes(argv[0])), value)) {
    if (s.kind != SumState::Exact) s.toExact();
    s.exact = addDecimal(s.exact, value);
  } else if (type == SQLITE_INTEGER && (s.kind == SumState::Exact || s.kind == SumState::Scaled)) {
    if (s.kind != SumState::Exact) s.toExact();
    s.exact = addDecimal(s.exact, fromInteger(sqlite3_value_int64(argv[0])));
  } else if (type == SQLITE_INTEGER && s.kind != SumState::Real) {
    s.kind = SumState::Integer;
    const sqlite3_int64 value = sqlite3_value_int64(argv[0]);
    sqlite3_int64 sum = 0;
    if (!__builtin_add_overflow(s.integer, value, &sum)) {
      s.integer = sum;
      return;
    }
    s.scaled.units = static_cast<DecimalUnits>(s.integer) + value;
    s.scaled.scale = 0;
    s.kind = SumState::Scaled;
    s.wholeWidened = true;
  } else {
    if (s.kind != SumState::Real) s.toReal();
    s.real += sqlite3_value_double(argv[0]);
  }
}

// ORX_EXACT_SUM(program, values...) and ORX_EXACT_AVG: the SUM (AVG) of a DECIMAL expression, its
// program (as ORX_INTEGER_ARITHMETIC's) computed and summed in scaled integers, with no text per row.
// A row whose expression is NULL is left out, as SUM leaves out a NULL.
void exactSumStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SumState* state = sumState(ctx, true);
  if (!state) return;
  SumState& s = *state;
  if (!s.program) {
    if (argc < 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT ||
        !(s.program = readArithmeticProgram(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                            sqlite3_value_bytes(argv[0]), argc - 1))) {
      return sqlite3_result_error(ctx, "ORX_EXACT_SUM: a malformed program", -1);
    }
  }
  ScaledDecimal value;
  bool null = false;
  if (const char* failure = exactProgramValue(*s.program, argv + 1, value, null)) {
    return sqlite3_result_error(ctx, failure, -1);
  }
  if (null) return;
  ++s.count;
  if (s.kind != SumState::Exact && addScaledValue(s, value)) return;
  char text[kScaledTextBytes];
  Decimal d;
  parseDecimal(text, scaledText(value, text), d);
  s.exact = addDecimal(s.exact, d);
}

// The state of a finished aggregate, handed over (it goes whatever the result's text costs).
std::unique_ptr<SumState> finishedSum(sqlite3_context* ctx) {
  auto** slot = static_cast<SumState**>(sqlite3_aggregate_context(ctx, 0));
  SumState* s = slot ? *slot : nullptr;
  if (slot) *slot = nullptr;
  return std::unique_ptr<SumState>(s);
}

void sumFinal(sqlite3_context* ctx) {
  std::unique_ptr<SumState> s = finishedSum(ctx);
  if (!s) return sqlite3_result_null(ctx);
  if (s->wholeWidened) {
    const bool whole = s->kind == SumState::Scaled && s->scaled.scale == 0 &&
                       s->scaled.units >= static_cast<DecimalUnits>(INT64_MIN) &&
                       s->scaled.units <= static_cast<DecimalUnits>(INT64_MAX);
    if (!whole) return sqlite3_result_error(ctx, "22003: The sum is out of range", -1);
    return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(s->scaled.units));
  }
  switch (s->kind) {
    case SumState::Integer: sqlite3_result_int64(ctx, s->integer); break;
    case SumState::Scaled:
    case SumState::Exact: resultText(ctx, s->exactText()); break;
    case SumState::Real:
      // A sum beyond the doubles (an infinity, or a NaN once infinities of both signs met) is no value.
      if (!std::isfinite(s->real)) return sqlite3_result_error(ctx, "22003: The sum is out of range for type DOUBLE", -1);
      sqlite3_result_double(ctx, s->real);
      break;
    default: sqlite3_result_null(ctx); break;
  }
}

// Fraction digits of an exact average: a DECIMAL's most, 31, as far as they fit a scaled value beside
// its whole digits. The average's own type cuts it further to its scale (31 - p + s for DECIMAL(p,s)
// values), which a cut at more digits does not change.
constexpr long kAverageDigits = 31;

// ORX_AVG: the exact average of DECIMAL values, cut toward zero; of doubles a double.
void averageFinal(sqlite3_context* ctx) {
  std::unique_ptr<SumState> s = finishedSum(ctx);
  if (!s || s->count == 0) return sqlite3_result_null(ctx);
  if (s->kind == SumState::Real) {
    const double average = s->real / static_cast<double>(s->count);
    if (!std::isfinite(average)) return sqlite3_result_error(ctx, "22003: The sum is out of range for type DOUBLE", -1);
    return sqlite3_result_double(ctx, average);
  }
  if (s->kind == SumState::Integer) s->toExact();
  Decimal sum;
  const std::string text = s->exactText();
  parseDecimal(text.data(), text.size(), sum);
  const long fraction = kAverageDigits;
  std::string dividend = formatDecimal(sum, static_cast<int>(fraction));
  const bool negative = !dividend.empty() && dividend[0] == '-';
  std::string digits;
  for (char c : dividend) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // Long division by the count (below 2^63: a remainder times ten stays within 128 bits).
  __extension__ typedef unsigned __int128 Wide;
  const Wide divisor = static_cast<Wide>(s->count);
  Wide remainder = 0;
  std::string quotient;
  for (char c : digits) {
    remainder = remainder * 10 + static_cast<Wide>(c - '0');
    quotient += static_cast<char>('0' + static_cast<int>(remainder / divisor));
    remainder %= divisor;
  }
  Decimal average;
  parseDecimal(quotient.data(), quotient.size(), average);
  average.exponent -= fraction;
  average.negative = negative && !average.digits.empty();
  // As many fraction digits as a scaled value holds beside the average's whole digits.
  const long kept = std::max(0L, std::min(fraction, static_cast<long>(kScaledDigits) - average.integerDigits()));
  resultText(ctx, formatDecimal(average, static_cast<int>(kept)));
}

// ORX_INTEGER_AVG: the average of SMALLINT, INTEGER or BIGINT values in their integer type, cut toward
// zero (1 and 2 average 1, -1 and -2 average -1). The sum is kept in 128 bits, which no count of 64-bit
// values below 2^63 leaves, so that values near 2^63 average exactly. A value that is no integer (one an
// earlier release stored) turns the rest into a double sum, its average cut toward zero all the same.
// SQLite's aggregate context is aligned for 8 bytes only: the 128-bit sum is kept as its bytes.
__extension__ typedef __int128 WideSum;
struct IntegerAverageState {
  unsigned char sum[sizeof(WideSum)];
  double real;
  sqlite3_int64 count;
  bool inReal;
};

void integerAverageStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  auto* s = static_cast<IntegerAverageState*>(sqlite3_aggregate_context(ctx, sizeof(IntegerAverageState)));
  if (!s) return sqlite3_result_error_nomem(ctx);
  ++s->count;
  WideSum sum;
  std::memcpy(&sum, s->sum, sizeof sum);
  if (!s->inReal && sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
    sum += sqlite3_value_int64(argv[0]);
    std::memcpy(s->sum, &sum, sizeof sum);
    return;
  }
  if (!s->inReal) {
    s->real = static_cast<double>(sum);
    s->inReal = true;
  }
  s->real += sqlite3_value_double(argv[0]);
}

void integerAverageFinal(sqlite3_context* ctx) {
  auto* s = static_cast<IntegerAverageState*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->count == 0) return sqlite3_result_null(ctx);
  if (!s->inReal) {
    WideSum sum;
    std::memcpy(&sum, s->sum, sizeof sum);
    return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(sum / s->count));
  }
  const double average = std::trunc(s->real / static_cast<double>(s->count));
  // Within ±2^63: the doubles from -2^63 up to below 2^63.
  if (!(average >= -9223372036854775808.0 && average < 9223372036854775808.0)) {
    return sqlite3_result_error(ctx, "22003: The average is out of range for type BIGINT", -1);
  }
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(average));
}

}  // namespace

void numberError(sqlite3_context* ctx, const char* sqlstate, char type, sqlite3_value* value) {
  std::string message = std::string(sqlstate) + ": ";
  if (std::strcmp(sqlstate, "22018") == 0) {
    const unsigned char* text = sqlite3_value_type(value) == SQLITE_TEXT ? sqlite3_value_text(value) : nullptr;
    std::string shown = text ? std::string(reinterpret_cast<const char*>(text)).substr(0, 64) : "binary data";
    message += "The value \"" + shown + "\" is not a valid number for type " + typeName(type);
  } else {
    message += std::string("The value is out of range for type ") + typeName(type);
  }
  sqlite3_result_error(ctx, message.c_str(), -1);
}

bool parseDecimal(const char* text, size_t length, Decimal& out) { return readDecimalText(text, length, out) == nullptr; }

const char* readDecimalText(const char* text, size_t length, Decimal& out) {
  if (!text) return "22018";
  size_t i = 0;
  while (i < length && isBlank(text[i])) ++i;
  while (length > i && isBlank(text[length - 1])) --length;
  Decimal d;
  if (i < length && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  std::string digits;
  long fraction = 0;
  bool point = false;
  for (; i < length; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return "22018";
  long exponent = 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = i < length && text[i] == '-';
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == length) return "22018";
    // A negative exponent may run past the limit: the number is then below the smallest magnitude of
    // every type, and reads as zero (the nearest value each type holds).
    bool tiny = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (tiny) continue;
      exponent = exponent * 10 + (text[i] - '0');
      // Well formed, but beyond the range of every numeric type.
      if (exponent > kMaxExponent && !negative) {
        for (++i; i < length && text[i] >= '0' && text[i] <= '9';) ++i;
        return i == length ? "22003" : "22018";
      }
      if (exponent > 2 * kMaxExponent) tiny = true;
    }
    if (negative) exponent = -exponent;
    if (i == length && (tiny || static_cast<long>(digits.size()) - fraction + exponent <= -kZeroDigits)) {
      out = Decimal();
      return nullptr;
    }
    if (exponent < -kMaxExponent) return "22018";
  }
  // Any number of digits: a value too long for its type is refused where it is stored or compared.
  if (i != length) return "22018";
  d.exponent = exponent - fraction;
  d.digits = stripLeadingZeros(digits);
  if (d.digits.empty()) d.negative = false;
  out = d;
  return nullptr;
}

// Half a unit beyond REAL's largest value: a value of this magnitude or more rounds (to even, and the
// largest single is odd) to no single.
constexpr double kPastReal = 0x1.ffffffp+127;

const char* readRealText(const char* text, size_t length, double& out) {
  Decimal syntax;
  size_t begin = 0;
  while (begin < length && isBlank(text[begin])) ++begin;
  while (length > begin && isBlank(text[length - 1])) --length;
  const char* first = text + begin + (begin < length && text[begin] == '+' ? 1 : 0);
  const char* last = text + length;
  auto result = std::from_chars(first, last, out);
  const bool whole = result.ptr == last && first != last;
  // from_chars also reads "inf" and "nan", which are no numbers in SQL; the decimal reader knows only
  // digits, a point, a sign and an exponent.
  if (!parseDecimal(text + begin, length - begin, syntax)) {
    return whole && result.ec == std::errc::result_out_of_range ? "22003" : "22018";
  }
  if (result.ec == std::errc::result_out_of_range) {
    // A number too small for a double is zero; one too large is out of range.
    if (syntax.integerDigits() <= 0) {
      out = 0;
      return nullptr;
    }
    return "22003";
  }
  return result.ec == std::errc() && whole ? nullptr : "22018";
}

const char* readIntegerText(const char* text, size_t length, long long low, long long high, long long& out) {
  Decimal value;
  if (!parseDecimal(text, length, value)) {
    double ignored = 0;
    const char* failure = readRealText(text, length, ignored);
    return failure ? failure : "22018";
  }
  if (value.integerDigits() > 19) return "22003";
  std::string digits = formatDecimal(value, 0);
  long long v = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (result.ec != std::errc() || v < low || v > high) return "22003";
  out = v;
  return nullptr;
}

const char* readTypedNumber(char type, const char* text, size_t length, long long& integer, double& real) {
  if (isIntegerTypeCode(type)) {
    long long low = 0, high = 0;
    integerRange(type, low, high);
    return readIntegerText(text, length, low, high, integer);
  }
  const char* failure = readRealText(text, length, real);
  if (!failure && type == 'R') return readSingleText(text, length, real);
  return failure;
}

const char* storedNumber(char type, bool isWhole, long long whole, double real, long long& integer, double& outReal) {
  if (!isIntegerTypeCode(type)) {
    double v = isWhole ? static_cast<double>(whole) : real;
    // No ORX number is infinite or NaN: SQLite makes infinity of a literal or text beyond a double.
    if (!std::isfinite(v) || (type == 'R' && !withinReal(v))) return "22003";
    outReal = type == 'R' ? nearestReal(v) : v;
    return nullptr;
  }
  long long low = 0, high = 0;
  integerRange(type, low, high);
  if (isWhole) {
    if (whole < low || whole > high) return "22003";
    integer = whole;
    return nullptr;
  }
  return wholeOfDouble(real, low, high, integer);
}

const char* wholeOfDouble(double real, long long low, long long high, long long& out) {
  double cut = std::trunc(real);
  // 2^63 is the first double beyond a 64-bit integer; the bounds of smaller types are exact doubles.
  if (!std::isfinite(real) || !(cut >= static_cast<double>(low)) || cut >= 9223372036854775808.0 ||
      cut > static_cast<double>(high)) {
    return "22003";
  }
  out = static_cast<long long>(cut);
  // Below 2^53 the cut of the shortest digits is the cut of the value. -2^63 is a BIGINT whose shortest
  // digits (-9223372036854776000) are not: it stays itself.
  if (std::fabs(cut) < 9007199254740992.0 || cut == -9223372036854775808.0) return nullptr;
  // From 2^53 up every double is whole, and a DECIMAL takes its shortest digits, not its binary tail
  // (1.2915638270260502e17 is 129156382702605020, not 129156382702605024): an integer takes the same.
  char text[kShortestRealSize];
  const auto written = std::to_chars(text, text + sizeof text, std::fabs(cut), std::chars_format::scientific);
  unsigned long long digits = 0;
  int count = 0;
  const char* at = text;
  for (; at < written.ptr && *at != 'e'; ++at) {
    if (*at >= '0' && *at <= '9') {
      digits = digits * 10 + static_cast<unsigned>(*at - '0');
      ++count;
    }
  }
  int exponent = 0;
  if (at < written.ptr) std::from_chars(at + (at[1] == '+' ? 2 : 1), written.ptr, exponent);
  // Here 2^53 <= |cut| < 2^63: at most 17 digits, none after the point, a value below 2^64.
  for (int zeros = exponent - (count - 1); zeros > 0; --zeros) digits *= 10;
  if (cut < 0) {
    // The magnitude of low, as an unsigned number (2^63 for BIGINT's).
    const unsigned long long lowest = static_cast<unsigned long long>(-(low + 1)) + 1;
    if (digits > lowest) return "22003";
    out = static_cast<long long>(0 - digits);
  } else {
    if (digits > static_cast<unsigned long long>(high)) return "22003";
    out = static_cast<long long>(digits);
  }
  return nullptr;
}

bool withinReal(double value) { return std::fabs(value) < kPastReal; }

double nearestReal(double value) {
  // Between REAL's largest value and the halfway point to the next power of two a value rounds down to
  // the largest; a conversion of it is not defined in C++, so it is not left to the cast.
  if (std::fabs(value) > FLT_MAX) return std::copysign(static_cast<double>(FLT_MAX), value);
  return static_cast<double>(static_cast<float>(value)) + 0.0;
}

const char* readSingleText(const char* text, size_t length, double& out) {
  // The digits straight to the nearest single: through a double a value just beside a point halfway
  // between two singles would round twice (8388609.499999999999 to 8388609.5, then to 8388610).
  // from_chars reads the C locale's form whatever the process's locale is.
  size_t begin = 0;
  while (begin < length && isBlank(text[begin])) ++begin;
  while (length > begin && isBlank(text[length - 1])) --length;
  const char* first = text + begin + (begin < length && text[begin] == '+' ? 1 : 0);
  float single = 0;
  const auto result = std::from_chars(first, text + length, single);
  if (result.ec == std::errc::result_out_of_range) {
    double wide = 0;
    if (readRealText(text, length, wide) || std::fabs(wide) >= 1) return "22003";
    out = 0;  // below the smallest single: zero, never a negative zero
    return nullptr;
  }
  if (result.ec != std::errc() || result.ptr != text + length) return "22018";
  out = static_cast<double>(single) + 0.0;
  return nullptr;
}

bool decimalFromReal(double value, Decimal& out) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%.15g", value);
  return n > 0 && parseDecimal(text, static_cast<size_t>(n), out);
}

bool decimalFromDouble(double value, Decimal& out) {
  if (!std::isfinite(value)) return false;
  char text[kShortestRealSize];
  // From 2^53 up every double is a whole number, and the plain shortest text writes one of fewer than
  // 23 digits with all of its binary digits (129156382702605024 where 1.2915638270260502e17 is enough):
  // the scientific form has the shortest digits at every size.
  if (std::fabs(value) >= 9007199254740992.0) {
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    return parseDecimal(text, static_cast<size_t>(written.ptr - text), out);
  }
  return parseDecimal(text, shortestRealText(value, text), out);
}

int compareDecimal(const Decimal& a, const Decimal& b) {
  bool zeroA = a.digits.empty(), zeroB = b.digits.empty();
  if (zeroA || zeroB) {
    if (zeroA && zeroB) return 0;
    return zeroA ? (b.negative ? 1 : -1) : (a.negative ? -1 : 1);
  }
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  long exponent = a.exponent < b.exponent ? a.exponent : b.exponent;
  int magnitude = compareMagnitude(aligned(a, exponent), aligned(b, exponent));
  return a.negative ? -magnitude : magnitude;
}

Decimal addDecimal(const Decimal& a, const Decimal& b) {
  Decimal sum;
  sum.exponent = a.exponent < b.exponent ? a.exponent : b.exponent;
  std::string x = aligned(a, sum.exponent), y = aligned(b, sum.exponent);
  if (a.digits.empty() || b.digits.empty() || a.negative == b.negative) {
    sum.digits = stripLeadingZeros(addMagnitudes(x, y));
    sum.negative = a.digits.empty() ? b.negative : a.negative;
  } else if (compareMagnitude(x, y) >= 0) {
    sum.digits = subtractMagnitudes(x, y);
    sum.negative = a.negative;
  } else {
    sum.digits = subtractMagnitudes(y, x);
    sum.negative = b.negative;
  }
  if (sum.digits.empty()) sum.negative = false;
  return sum;
}

std::string formatDecimal(const Decimal& value, int scale) {
  // The digits of value × 10^scale, cut toward zero.
  std::string digits = value.digits;
  long shift = value.exponent + scale;
  if (shift >= 0) {
    if (!digits.empty()) digits += std::string(static_cast<size_t>(shift), '0');
  } else {
    size_t cut = static_cast<size_t>(-shift);
    digits = cut >= digits.size() ? std::string() : digits.substr(0, digits.size() - cut);
  }
  bool zero = stripLeadingZeros(digits).empty();
  if (digits.size() < static_cast<size_t>(scale) + 1) digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
  return (value.negative && !zero ? "-" : "") + digits;
}

bool decimalText(const Decimal& value, int precision, int scale, std::string& text, std::string& error) {
  text = formatDecimal(value, scale);
  size_t point = text.find('.');
  std::string whole = stripLeadingZeros(text.substr(text[0] == '-' ? 1 : 0, point == std::string::npos
                                                                                ? std::string::npos
                                                                                : point - (text[0] == '-' ? 1 : 0)));
  if (static_cast<long>(whole.size()) > precision - scale) {
    error = "22003: The value is out of range for DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    return false;
  }
  return true;
}

const char* belowEveryType(const char* text, size_t length) {
  Decimal value;
  if (!text || !parseDecimal(text, length, value) || !value.digits.empty()) return nullptr;
  bool negative = false;
  for (size_t i = 0; i < length && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '-') negative = true;
    if (text[i] >= '1' && text[i] <= '9') return negative ? "-1e-339" : "1e-339";
  }
  return nullptr;
}

bool needsExactLiteral(const std::string& literal) {
  if (literal.find_first_of("eE") != std::string::npos) return false;
  std::string digits;
  for (char c : literal) {
    if (c >= '0' && c <= '9') digits += c;
  }
  size_t significant = stripLeadingZeros(digits).size();
  if (literal.find('.') == std::string::npos) {
    // Whole numbers stay integers while they fit 64 bits.
    return significant > 18 && compareMagnitude(stripLeadingZeros(digits), "9223372036854775807") > 0;
  }
  return significant > 15;
}

int registerDecimalFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  // A join's Bloom filter hashes a text by its length, not by the collation the join compares with:
  // 5.00 and 5.0 (or a DECIMAL and an integer's digits) would be filtered out before their equality is
  // ever asked of the collation. The filter only saves lookups; without it a join finds every row its
  // collation matches, through the same indexes.
  constexpr int kBloomFilter = 0x00080000;
  sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kBloomFilter);
  int rc = sqlite3_create_collation_v2(db, "ORX_DECIMAL", SQLITE_UTF8, nullptr, guardedCollation<collateDecimal>, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_collation_v2(db, "ORX_NEAREST_DOUBLE", SQLITE_UTF8, nullptr,
                                     guardedCollation<collateNearestDouble>, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(db, "ORX_DECIMAL", 3, flags, nullptr, guardedFunction<fnDecimal>, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(db, "ORX_NUMBER", 2, flags, nullptr, guardedFunction<fnNumber>, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(db, "ORX_SUM", 1, flags, nullptr, nullptr, guardedFunction<sumStep>, guardedFinal<sumFinal>, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(db, "ORX_AVG", 1, flags, nullptr, nullptr, guardedFunction<sumStep>, guardedFinal<averageFinal>, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(db, "ORX_INTEGER_AVG", 1, flags, nullptr, nullptr, guardedFunction<integerAverageStep>, guardedFinal<integerAverageFinal>, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(db, "ORX_EXACT_SUM", -1, flags, nullptr, nullptr, guardedFunction<exactSumStep>, guardedFinal<sumFinal>, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(db, "ORX_EXACT_AVG", -1, flags, nullptr, nullptr, guardedFunction<exactSumStep>, guardedFinal<averageFinal>, nullptr);
  if (rc == SQLITE_OK) rc = registerDecimalArithmetic(db);
  return rc;
}

}  // namespace orx
