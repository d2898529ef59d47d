// Exact DECIMAL arithmetic on scaled 128-bit integers. Operands are read from the stored text of DECIMAL
// values (or from integers) without allocating; each result is cut to its type's scale toward zero and
// refused (22003) beyond its precision, as the server computes it.
#include "platform/orx/decimal_arithmetic.h"

#include "platform/orx/c_boundary.h"
#include "platform/orx/decimal.h"
#include "platform/orx/shortest_real.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace orx {
namespace {

__extension__ typedef unsigned __int128 Magnitude;

// 10^0 ... 10^38: every power a 128-bit integer holds.
constexpr int kPowers = 39;
struct Powers {
  DecimalUnits value[kPowers];
  constexpr Powers() : value() {
    DecimalUnits p = 1;
    for (int i = 0; i < kPowers; ++i) {
      value[i] = p;
      if (i + 1 < kPowers) p *= 10;
    }
  }
};
constexpr Powers kPow10;

Magnitude magnitudeOf(DecimalUnits v) { return v < 0 ? -static_cast<Magnitude>(v) : static_cast<Magnitude>(v); }

bool fits(DecimalUnits units, int digits) {
  return digits >= kPowers - 1 || magnitudeOf(units) < static_cast<Magnitude>(kPow10.value[digits]);
}

std::string digitsOf(Magnitude m) {
  char buffer[kPowers + 2];
  size_t n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m);
  std::string digits(n, '0');
  for (size_t i = 0; i < n; ++i) digits[i] = buffer[n - 1 - i];
  return digits;
}

// units at scale from, brought to scale to (cut toward zero when to is smaller); false when it overflows.
bool rescale(DecimalUnits units, int from, int to, DecimalUnits& out) {
  if (to == from) {  // the common case of operands of one scale: no 128-bit multiplication
    out = units;
    return true;
  }
  if (to > from) {
    if (units == 0) {
      out = 0;
      return true;
    }
    const int k = to - from;
    return k < kPowers && !__builtin_mul_overflow(units, kPow10.value[k], &out);
  }
  const int k = from - to;
  out = k >= kPowers ? 0 : units / kPow10.value[k];
  return true;
}

const char* outOfRange(int precision, int scale) {
  thread_local char message[96];
  std::snprintf(message, sizeof message, "22003: The result is out of range for type DECIMAL(%d,%d)", precision,
                scale);
  return message;
}

// Digits without leading zeros (a magnitude) as the units of a value with at most precision digits.
bool unitsOfDigits(const std::string& digits, bool negative, int precision, DecimalUnits& out) {
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    out = 0;
    return true;
  }
  if (digits.size() - first > static_cast<size_t>(precision)) return false;
  Magnitude m = 0;
  for (size_t i = first; i < digits.size(); ++i) m = m * 10 + static_cast<Magnitude>(digits[i] - '0');
  out = negative ? -static_cast<DecimalUnits>(m) : static_cast<DecimalUnits>(m);
  return true;
}

std::string multiplyDigits(const std::string& a, const std::string& b) {
  std::string product(a.size() + b.size(), '0');
  for (size_t i = a.size(); i-- > 0;) {
    int carry = 0;
    for (size_t j = b.size(); j-- > 0;) {
      const int d = (product[i + j + 1] - '0') + (a[i] - '0') * (b[j] - '0') + carry;
      product[i + j + 1] = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    product[i] = static_cast<char>(product[i] + carry);
  }
  return product;
}

// The digits of dividend / divisor, cut toward zero; divisor below 10^37, so that a remainder times ten
// stays within 128 bits.
std::string divideDigits(const std::string& dividend, Magnitude divisor) {
  std::string quotient;
  quotient.reserve(dividend.size());
  Magnitude remainder = 0;
  for (char c : dividend) {
    remainder = remainder * 10 + static_cast<Magnitude>(c - '0');
    quotient += static_cast<char>('0' + static_cast<int>(remainder / divisor));
    remainder %= divisor;
  }
  return quotient;
}

// A Decimal (parsed text) as scaled units; false when it has more digits than a scaled value holds.
bool scaledFromDecimal(const Decimal& d, ScaledDecimal& out) {
  // Fraction digits beyond every DECIMAL's scale are cut: they never reach a result's scale.
  std::string digits = d.digits;
  long exponent = d.exponent;
  if (exponent < -kScaledDigits) {
    const size_t cut = static_cast<size_t>(-kScaledDigits - exponent);
    digits = cut >= digits.size() ? std::string() : digits.substr(0, digits.size() - cut);
    exponent = -kScaledDigits;
  }
  if (exponent > 0) {
    if (!digits.empty()) digits.append(static_cast<size_t>(exponent), '0');
    exponent = 0;
  }
  DecimalUnits units = 0;
  if (!unitsOfDigits(digits, d.negative, kScaledDigits, units)) return false;
  out.units = units;
  out.scale = static_cast<int>(-exponent);
  return true;
}

// A text read as a number in mode 0 (beside a double) or 2 (beside an integer): an integer or a double.
// False with a message when it is no number or one out of range.
struct ReadNumber {
  bool integer = false;
  long long whole = 0;
  double real = 0;
};
bool readTextNumber(sqlite3_value* value, const char* text, size_t length, int mode, ReadNumber& out,
                    std::string& message) {
  Decimal digits;
  if (!text || !parseDecimal(text, length, digits)) {
    std::string shown = text ? std::string(text, length).substr(0, 64) : "binary data";
    message = "22018: The value \"" + shown + "\" used as a number is not a valid number";
    return false;
  }
  if (const char* tiny = mode == 2 ? belowEveryType(text, length) : nullptr) {
    // Beside an integer a value below every type's smallest magnitude lies between 0 and ±1.
    out.real = tiny[0] == '-' ? -0.5 : 0.5;
    return true;
  }
  ScaledDecimal scaled;
  if (mode == 2 && !scaledFromValue(value, scaled) && scaled.scale > 0) {
    // Beside an integer, a value with a fraction compares with every integer as any number between its
    // two neighbouring integers does: the one halfway, which a double holds exactly below 2^52.
    DecimalUnits whole = scaled.units < 0 ? -1 : 0, rest = scaled.units;
    if (scaled.scale < kPowers) {
      whole = scaled.units / kPow10.value[scaled.scale];
      rest = scaled.units % kPow10.value[scaled.scale];
      if (rest < 0) --whole;
    }
    constexpr DecimalUnits kExactDoubles = DecimalUnits(1) << 52;
    if (rest != 0 && whole > -kExactDoubles && whole < kExactDoubles) {
      out.real = static_cast<double>(whole) + 0.5;
      return true;
    }
  }
  if (digits.exponent >= 0 && digits.integerDigits() <= 19) {
    const std::string whole = formatDecimal(digits, 0);
    long long v = 0;
    auto read = std::from_chars(whole.data(), whole.data() + whole.size(), v);
    if (read.ec == std::errc() && read.ptr == whole.data() + whole.size()) {
      out.integer = true;
      out.whole = v;
      return true;
    }
  }
  if (const char* failure = readRealText(text, length, out.real)) {
    message = std::string(failure) + ": The value used as a number is out of range";
    return false;
  }
  // A value below the BIGINT range that rounds to -2^63 would equal the smallest BIGINT: the next double
  // below it compares with every integer as the value does. (Above the range the nearest double is 2^63
  // or more, already above every BIGINT.)
  constexpr double kLowestBigint = -9223372036854775808.0;
  if (out.real == kLowestBigint && digits.negative) {
    static const Decimal lowest = [] {
      Decimal d;
      parseDecimal("-9223372036854775808", 20, d);
      return d;
    }();
    if (compareDecimal(digits, lowest) < 0) out.real = std::nextafter(kLowestBigint, -HUGE_VAL);
  }
  return true;
}

// ORX_AS_NUMBER(value, exact): see registerDecimalArithmetic.
void fnAsNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_FLOAT && sqlite3_value_int(argv[1]) == 3) {
    char digits[kShortestRealSize];
    const size_t size = shownRealText(sqlite3_value_double(argv[0]), digits);
    return sqlite3_result_text(ctx, digits, static_cast<int>(size), SQLITE_TRANSIENT);
  }
  if (type == SQLITE_NULL || type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    return sqlite3_result_value(ctx, argv[0]);
  }
  const char* text = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(argv[0])) : nullptr;
  const size_t length = text ? static_cast<size_t>(sqlite3_value_bytes(argv[0])) : 0;
  const int mode = sqlite3_value_int(argv[1]);
  if (mode == 4 || mode == 5) {
    // A text where a DOUBLE (4) or REAL (5) is computed: the number a column of that type stores of it.
    const char typeCode = mode == 5 ? 'R' : 'D';
    long long ignored = 0;
    double real = 0;
    const char* failure = text ? readTypedNumber(typeCode, text, length, ignored, real) : "22018";
    if (!failure) return sqlite3_result_double(ctx, real);
    return numberError(ctx, failure, typeCode, argv[0]);
  }
  std::string message;
  if (mode == 1 || mode == 3) {
    Decimal digits;
    if (text && parseDecimal(text, length, digits)) {
      // Compared by its digits, but a number beyond every numeric type (a double's range) is refused
      // beside a DECIMAL as it is beside any other number.
      double ignored = 0;
      if (digits.integerDigits() > 308 && readRealText(text, length, ignored)) {
        return sqlite3_result_error(ctx, "22003: The value used as a number is out of range", -1);
      }
      // One below every type's smallest magnitude is compared by its value, not as the 0 it is read as.
      if (const char* tiny = belowEveryType(text, length)) return sqlite3_result_text(ctx, tiny, -1, SQLITE_STATIC);
      return sqlite3_result_value(ctx, argv[0]);
    }
  }
  ReadNumber number;
  if (!readTextNumber(argv[0], text, length, mode == 2 ? 2 : 0, number, message)) {
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  if (number.integer) return sqlite3_result_int64(ctx, number.whole);
  sqlite3_result_double(ctx, number.real);
}

// True when an integer and a double are the same number (exactly, as SQLite compares them).
bool sameNumber(long long whole, double real) {
  if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) return false;
  if (real != std::trunc(real)) return false;
  return static_cast<long long>(real) == whole;
}

// ORX_NULLIF_NUMBER(a, b, mode): see registerDecimalArithmetic.
void fnNullifNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
  ReadNumber a;
  if (type == SQLITE_INTEGER) {
    a.integer = true;
    a.whole = sqlite3_value_int64(argv[0]);
  } else if (type == SQLITE_FLOAT) {
    a.real = sqlite3_value_double(argv[0]);
  } else {
    const char* text = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(argv[0])) : nullptr;
    const size_t length = text ? static_cast<size_t>(sqlite3_value_bytes(argv[0])) : 0;
    std::string message;
    if (!readTextNumber(argv[0], text, length, sqlite3_value_int(argv[2]) == 2 ? 2 : 0, a, message)) {
      return sqlite3_result_error(ctx, message.c_str(), -1);
    }
  }
  // Mode 4: an integer beside a REAL or DOUBLE, both compared as doubles.
  const bool doubles = sqlite3_value_int(argv[2]) == 4;
  const auto asDouble = [&] { return a.integer ? static_cast<double>(a.whole) : a.real; };
  bool equal = false;
  switch (sqlite3_value_type(argv[1])) {
  case SQLITE_INTEGER: {
    const long long b = sqlite3_value_int64(argv[1]);
    equal = doubles ? asDouble() == static_cast<double>(b) : a.integer ? a.whole == b : sameNumber(b, a.real);
    break;
  }
  case SQLITE_FLOAT: {
    const double b = sqlite3_value_double(argv[1]);
    equal = doubles ? asDouble() == b : a.integer ? sameNumber(a.whole, b) : a.real == b;
    break;
  }
  default: break;  // NULL equals nothing; a number is never equal to a text or binary value
  }
  if (equal) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, argv[0]);
}

// The value a number no integer column holds stands for in ORX_INTEGER_KEY: a double of its value where
// its significant digits (at most 15) give one that no integer equals, else an empty binary value, which
// equals no number at all.
void nonIntegerKey(sqlite3_context* ctx, const char* text, size_t length, bool fewDigits) {
  double real = 0;
  if (fewDigits && !readRealText(text, length, real)) return sqlite3_result_double(ctx, real);
  sqlite3_result_zeroblob(ctx, 0);
}

// ORX_INTEGER_KEY(value): see registerDecimalArithmetic.
void fnIntegerKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const size_t length = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
  if (!text) return sqlite3_result_null(ctx);
  ScaledDecimal scaled;
  if (readPlainScaled(text, length, scaled)) {
    const DecimalUnits power = kPow10.value[scaled.scale];
    if (scaled.units % power == 0) {
      const DecimalUnits whole = scaled.units / power;
      if (whole >= std::numeric_limits<long long>::min() && whole <= std::numeric_limits<long long>::max()) {
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole));
      }
    }
    Magnitude significant = magnitudeOf(scaled.units);
    while (significant != 0 && significant % 10 == 0) significant /= 10;
    return nonIntegerKey(ctx, text, length, significant < static_cast<Magnitude>(kPow10.value[15]));
  }
  // Any other form (an exponent, more digits than a scaled value holds), exactly on its digits.
  Decimal value;
  if (!parseDecimal(text, length, value)) return nonIntegerKey(ctx, text, length, false);
  const size_t zeros = value.digits.size() - std::min(value.digits.size(), value.digits.find_last_not_of('0') + 1);
  const std::string digits = value.digits.substr(0, value.digits.size() - zeros);
  const long exponent = value.exponent + static_cast<long>(zeros);
  if (digits.empty()) return sqlite3_result_int64(ctx, 0);
  if (exponent >= 0 && static_cast<long>(digits.size()) + exponent <= 19) {
    const std::string whole = (value.negative ? "-" : "") + digits + std::string(static_cast<size_t>(exponent), '0');
    long long v = 0;
    const auto read = std::from_chars(whole.data(), whole.data() + whole.size(), v);
    if (read.ec == std::errc() && read.ptr == whole.data() + whole.size()) return sqlite3_result_int64(ctx, v);
  }
  nonIntegerKey(ctx, text, length, digits.size() <= 15);
}

}  // namespace

bool readPlainScaled(const char* text, size_t length, ScaledDecimal& out) {
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  while (length > i && text[length - 1] == ' ') --length;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (length - i <= 19) {
    // At most 19 digits: the value of nearly every column, read in 64 bits.
    unsigned long long v = 0;
    int scale = 0;
    bool point = false, any = false;
    for (; i < length; ++i) {
      const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
      if (d <= 9) {
        v = v * 10 + d;
        scale += point;
        any = true;
      } else if (text[i] == '.' && !point) {
        point = true;
      } else {
        return false;
      }
    }
    if (!any) return false;
    out.units = negative ? -static_cast<DecimalUnits>(v) : static_cast<DecimalUnits>(v);
    out.scale = scale;
    return true;
  }
  // The first 19 digits in 64 bits, the rest in 128.
  unsigned long long low = 0;
  Magnitude m = 0;
  int digits = 0, scale = 0, counted = 0;
  bool point = false, any = false;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (point) ++scale;
      if (digits || c != '0') {
        if (++digits > kScaledDigits) return false;
      }
      if (counted < 19) {
        low = low * 10 + static_cast<unsigned>(c - '0');
        ++counted;
      } else {
        if (counted == 19) m = low;
        m = m * 10 + static_cast<Magnitude>(c - '0');
        ++counted;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!any) return false;
  if (counted <= 19) m = low;
  out.units = negative ? -static_cast<DecimalUnits>(m) : static_cast<DecimalUnits>(m);
  out.scale = scale;
  return true;
}

const char* scaledFromValue(sqlite3_value* value, ScaledDecimal& out) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      out.units = sqlite3_value_int64(value);
      out.scale = 0;
      return nullptr;
    case SQLITE_FLOAT: {
      const double real = sqlite3_value_double(value);
      Decimal d;
      if (!std::isfinite(real)) return "22003";
      if (!decimalFromReal(real, d)) return "22018";
      return scaledFromDecimal(d, out) ? nullptr : "22003";
    }
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      const size_t length = static_cast<size_t>(sqlite3_value_bytes(value));
      if (readPlainScaled(text, length, out)) return nullptr;
      Decimal d;
      if (!parseDecimal(text, length, d)) return "22018";
      return scaledFromDecimal(d, out) ? nullptr : "22003";
    }
    default: return "22018";
  }
}

const char* scaledOperation(char op, const ScaledDecimal& a, const ScaledDecimal& b, int precision, int scale,
                            ScaledDecimal& r) {
  r.scale = scale;
  DecimalUnits units = 0;
  switch (op) {
    case '+':
    case '-': {
      const int s = a.scale > b.scale ? a.scale : b.scale;
      DecimalUnits x = 0, y = 0, sum = 0;
      // An operand that leaves 128 bits at the common scale is far beyond every DECIMAL's precision.
      if (!rescale(a.units, a.scale, s, x) || !rescale(b.units, b.scale, s, y) ||
          __builtin_add_overflow(x, op == '-' ? -y : y, &sum) || !rescale(sum, s, scale, units)) {
        return outOfRange(precision, scale);
      }
      break;
    }
    case '*': {
      const int s = a.scale + b.scale;
      DecimalUnits product = 0;
      if (!__builtin_mul_overflow(a.units, b.units, &product)) {
        if (!rescale(product, s, scale, units)) return outOfRange(precision, scale);
        break;
      }
      std::string digits = multiplyDigits(digitsOf(magnitudeOf(a.units)), digitsOf(magnitudeOf(b.units)));
      if (s > scale) digits.resize(digits.size() - std::min(digits.size(), static_cast<size_t>(s - scale)));
      else digits.append(static_cast<size_t>(scale - s), '0');
      if (!unitsOfDigits(digits, (a.units < 0) != (b.units < 0), precision, units)) {
        return outOfRange(precision, scale);
      }
      break;
    }
    case '/': {
      if (b.units == 0) return kDivisionByZero;
      // a / b at scale: a × 10^k / b with k = scale - a.scale + b.scale.
      const int k = scale - a.scale + b.scale;
      if (k < 0) {
        DecimalUnits divisor = 0;
        units = rescale(b.units, 0, -k, divisor) ? a.units / divisor : 0;
        break;
      }
      DecimalUnits dividend = 0;
      if (rescale(a.units, 0, k, dividend)) {
        units = dividend / b.units;
        break;
      }
      std::string digits = digitsOf(magnitudeOf(a.units));
      digits.append(static_cast<size_t>(k), '0');
      if (!unitsOfDigits(divideDigits(digits, magnitudeOf(b.units)), (a.units < 0) != (b.units < 0), precision,
                         units)) {
        return outOfRange(precision, scale);
      }
      break;
    }
    case 'n':
    case 'c':
      if (!rescale(op == 'n' ? -b.units : b.units, b.scale, scale, units)) return outOfRange(precision, scale);
      break;
    default: return "ORX_INTEGER_ARITHMETIC: a malformed program";
  }
  if (!fits(units, precision)) return outOfRange(precision, scale);
  r.units = units;
  return nullptr;
}

size_t scaledText(const ScaledDecimal& value, char* buffer) {
  char digits[kPowers + 1];
  size_t n = 0;
  Magnitude m = magnitudeOf(value.units);
  // Digits by 128-bit division only while the value needs more than 64 bits.
  while (m > static_cast<Magnitude>(~0ULL)) {
    digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  }
  unsigned long long low = static_cast<unsigned long long>(m);
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(low % 10));
    low /= 10;
  } while (low);
  const size_t scale = static_cast<size_t>(value.scale > 0 ? value.scale : 0);
  while (n < scale + 1 && n < sizeof digits) digits[n++] = '0';
  size_t length = 0;
  if (value.units < 0) buffer[length++] = '-';
  for (size_t i = n; i-- > 0;) {
    buffer[length++] = digits[i];
    if (i == scale && scale > 0) buffer[length++] = '.';
  }
  buffer[length] = '\0';
  return length;
}

int compareScaled(const ScaledDecimal& a, const ScaledDecimal& b) {
  if ((a.units < 0) != (b.units < 0)) return a.units < 0 ? -1 : 1;
  const int s = a.scale > b.scale ? a.scale : b.scale;
  DecimalUnits x = 0, y = 0;
  const bool xFits = rescale(a.units, a.scale, s, x), yFits = rescale(b.units, b.scale, s, y);
  // Brought to the larger scale, the value that leaves 128 bits is the larger in magnitude.
  if (!xFits || !yFits) {
    if (xFits == yFits) return 0;  // cannot happen: one of them keeps its scale
    const int larger = xFits ? -1 : 1;
    return a.units < 0 ? -larger : larger;
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

bool addScaled(ScaledDecimal& a, const ScaledDecimal& b) {
  const int s = a.scale > b.scale ? a.scale : b.scale;
  DecimalUnits x = 0, y = 0, sum = 0;
  if (!rescale(a.units, a.scale, s, x) || !rescale(b.units, b.scale, s, y) || __builtin_add_overflow(x, y, &sum) ||
      !fits(sum, kScaledDigits)) {
    return false;
  }
  a.units = sum;
  a.scale = s;
  return true;
}

int registerDecimalArithmetic(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc = sqlite3_create_function_v2(db, "ORX_AS_NUMBER", 2, flags, nullptr, guardedFunction<fnAsNumber>, nullptr,
                                      nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "ORX_NULLIF_NUMBER", 3, flags, nullptr, guardedFunction<fnNullifNumber>,
                                    nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "ORX_INTEGER_KEY", 1, flags, nullptr, guardedFunction<fnIntegerKey>, nullptr,
                                    nullptr, nullptr);
  }
  return rc;
}

}  // namespace orx
