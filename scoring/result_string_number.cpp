// "%.16g" by integer arithmetic (see result_string_number.h). A normal double is m * 2^e with m below
// 2^53; its sixteen significant digits are m * 2^e * 10^(15 - E) rounded to an integer, E being the
// decimal exponent of the value. Where 10^(15 - E) is a whole number that product is m * 5^k shifted
// by e + k bits, which fits in 128 bits for k up to 32; above 10^16 it is m * 2^e divided by 10^j,
// j up to 19. Either way the quotient and its remainder are exact, so the rounding (half to even on an
// exact tie, as the C formatter rounds) is exact too. Anything else goes to the standard formatter.
#include "scoring/result_string_number.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 NumberTextWide;

constexpr char kNumberTextPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kNumberTextTens[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull};

// The largest k with 5^k * 2^53 below 2^128.
constexpr int kNumberTextMaxFives = 32;

struct NumberTextFives {
  NumberTextWide power[kNumberTextMaxFives + 1];
  constexpr NumberTextFives() : power() {
    NumberTextWide p = 1;
    for (int k = 0; k <= kNumberTextMaxFives; ++k) {
      power[k] = p;
      p *= 5;
    }
  }
};
constexpr NumberTextFives kNumberTextFives{};

// The eight decimal digits of v (below 10^8), leading zeros included, as the bytes of one word, the
// first digit in its lowest byte: the two halves of four digits are split into pairs and the pairs
// into digits in all lanes at once (the quotients by 100 and 10 as multiplications that are exact for
// these ranges; checked for every v below 10^8).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first digit is the lowest byte");
inline __attribute__((always_inline)) uint64_t eightDigits(uint32_t v) {
  const uint64_t halves = (v / 10000) | (uint64_t{v % 10000} << 32);
  const uint64_t hundreds = ((halves * 10486) >> 20) & ((uint64_t{0x7f} << 32) | 0x7f);
  const uint64_t pairs = ((halves - 100 * hundreds) << 16) + hundreds;
  uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000full;
  tens += (pairs - 10 * tens) << 8;
  return tens;
}

// m * 2^e * 10^(15 - E) rounded to the nearest integer into digits; tenToSixteen tells whether the
// value before rounding reached 10^16 (E was one too small). False when out of this method's reach.
inline __attribute__((always_inline)) bool scaledDigits(uint64_t m, int e, int E, uint64_t& digits,
                                                       bool& tenToSixteen) {
  const int k = 15 - E;
  NumberTextWide quotient = 0;
  bool up = false;
  if (k >= 0) {
    if (k > kNumberTextMaxFives)
      return false;
    const NumberTextWide product = static_cast<NumberTextWide>(m) * kNumberTextFives.power[k];
    const int shift = e + k;
    if (shift >= 0) {
      if (shift > 60)
        return false;
      quotient = product << shift;
    } else {
      const int s = -shift;
      if (s > 126)
        return false;
      quotient = product >> s;
      const NumberTextWide rest = product - (quotient << s);
      const NumberTextWide half = static_cast<NumberTextWide>(1) << (s - 1);
      up = rest > half || (rest == half && (quotient & 1) != 0);
    }
  } else {
    const int j = -k;
    if (j > 19 || e < 0 || e > 74)
      return false;
    const uint64_t divisor = kNumberTextTens[j];
    const NumberTextWide value = static_cast<NumberTextWide>(m) << e;
    quotient = value / divisor;
    const uint64_t rest = static_cast<uint64_t>(value - quotient * divisor);
    up = rest > divisor - rest || (rest == divisor - rest && (quotient & 1) != 0);
  }
  tenToSixteen = quotient >= kNumberTextTens[16];
  digits = static_cast<uint64_t>(quotient) + (up ? 1 : 0);
  return true;
}

// The "%.16g" text of a normal double within reach into text; 0 when v is not one.
size_t fastText(double v, char* text) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff)
    return 0;  // zeros, subnormals, infinities and NaNs
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int e = biased - 1075;
  // floor(log10 2^(biased - 1023)): E itself or one below it.
  int E = ((biased - 1023) * 78913) >> 18;
  uint64_t n = 0;
  bool over = false;
  if (!scaledDigits(m, e, E, n, over))
    return 0;
  if (over && !scaledDigits(m, e, ++E, n, over))
    return 0;
  if (n == kNumberTextTens[16]) {  // rounded up to the next power of ten
    n = kNumberTextTens[15];
    ++E;
  }
  // The trailing zero digits are the zero bytes at the top of the words; n has 16 digits, so its
  // first word is never 0.
  const uint64_t first = eightDigits(static_cast<uint32_t>(n / 100000000));
  const uint64_t last = eightDigits(static_cast<uint32_t>(n % 100000000));
  const int count = last != 0 ? 16 - __builtin_clzll(last) / 8 : 8 - __builtin_clzll(first) / 8;
  // The digits are copied in blocks of sixteen bytes whatever their count: the bytes past the digits
  // are overwritten by what follows them or lie past the text's end, within its room.
  char digits[32] = {};
  const uint64_t first8 = first + 0x3030303030303030ull, last8 = last + 0x3030303030303030ull;
  std::memcpy(digits, &first8, 8);
  std::memcpy(digits + 8, &last8, 8);
  char* p = text;
  if (bits >> 63)
    *p++ = '-';
  if (E < -4 || E >= 16) {
    *p++ = digits[0];
    if (count > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, 16);
      p += count - 1;
    }
    *p++ = 'e';
    *p++ = E < 0 ? '-' : '+';
    int x = E < 0 ? -E : E;
    if (x >= 100) {
      *p++ = static_cast<char>('0' + x / 100);
      x %= 100;
    }
    std::memcpy(p, kNumberTextPairs + 2 * x, 2);
    p += 2;
  } else if (E >= 0) {
    const int whole = E + 1;
    std::memcpy(p, digits, 16);
    p += whole;
    if (count > whole) {
      *p++ = '.';
      std::memcpy(p, digits + whole, 16);
      p += count - whole;
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int zeros = -E - 1; zeros > 0; --zeros)
      *p++ = '0';
    std::memcpy(p, digits, 16);
    p += count;
  }
  *p = 0;
  return static_cast<size_t>(p - text);
}

} // namespace

size_t vekResultRealText(double v, char* text) {
  const size_t length = fastText(v, text);
  if (length != 0)
    return length;
  std::to_chars_result r = std::to_chars(text, text + kVEKResultRealTextRoom - 1, v, std::chars_format::general, 16);
  if (r.ec != std::errc())
    r.ptr = text;
  *r.ptr = 0;
  return static_cast<size_t>(r.ptr - text);
}
