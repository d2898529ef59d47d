// The shortest text of a double must be exactly what std::to_chars writes without a format: routines
// receive numbers for text parameters in that form, and models and stored results depend on it.
#include "platform/orx/shortest_real.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string shortestLibraryText(double v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string shortestOwnText(double v) {
  char text[orx::kShortestRealSize];
  return std::string(text, orx::shortestRealText(v, text));
}

TEST(ShortestRealText, EdgeValuesAsTheLibraryWritesThem) {
  const double max = std::numeric_limits<double>::max();
  const double cases[] = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 5e-324, 2.2250738585072014e-308, max, -max,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
      // Where the fixed and the scientific forms change places.
      1e-5, 1e-4, 0.001, 0.00012, 1.5e-5, 123e-7, 1e4, 1e5, 1e6, 1e15, 1e16, 1e17, 1e22, 1e23, 120000.0, 1200000.0,
      123456789012.0, 12345678901234500.0,
      // The largest integers of the fast path and the first beyond it; powers of two (a narrower interval below).
      9007199254740991.0, 9007199254740992.0, 9007199254740993.0, 4503599627370496.0, 4503599627370497.0,
      0.5, 0.25, 0.125, 1024.0, std::ldexp(1.0, -1022), std::ldexp(1.0, -20), std::ldexp(1.0, 52),
      // Values whose shortest digits end in a tie or need all seventeen.
      37403.963721629267, 5e-1, 9.5, 0.30000000000000004, 1.7976931348623157e308 / 3, 123.456, -98765.4321,
      // Every digit at every place of the groups of eight written together; zeros inside and at the ends.
      1234567890123456.0, 9876543210987654.0, 0.12345678901234568, -0.98765432109876543, 100000000.0,
      199999999.0, 109090909.0, 1000000000000001.0, 0.10000000000000002, -7.0000000000000009e-10,
      // Zeros between the point and the digits, up to the most the fixed form has.
      0.012345678901234567, -0.0012, 0.00012345678901234, 0.001, -0.0001234};
  for (double v : cases)
    EXPECT_EQ(shortestOwnText(v), shortestLibraryText(v)) << "value " << shortestLibraryText(v);
}

// Random values of several kinds: any bit pattern, uniform amounts like a DOUBLE column's, short
// decimals, integers, values next to powers of ten and powers of two.
TEST(ShortestRealText, RandomValuesAsTheLibraryWritesThem) {
  std::mt19937_64 random(20261213);
  std::uniform_real_distribution<double> unit(-1, 1), amount(20000, 150000);
  long wrong = 0;
  auto check = [&](double v) {
    std::string got = shortestOwnText(v), want = shortestLibraryText(v);
    if (got != want && ++wrong <= 10)
      ADD_FAILURE() << "got " << got << ", the library writes " << want;
  };
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    check(any);
    check(unit(random) * std::pow(10.0, static_cast<int>(random() % 80) - 60));
    check(amount(random));
    check(static_cast<double>(static_cast<int64_t>(random() % 20000000)) / std::pow(10.0, static_cast<int>(random() % 12)));
    check(static_cast<double>(random() >> (random() % 64)));
    double ten = std::pow(10.0, static_cast<int>(random() % 40) - 20);
    check(std::nextafter(ten, (random() & 1) ? 0.0 : 1e300));
    check(std::ldexp(1.0, static_cast<int>(random() % 2100) - 1074));
  }
  EXPECT_EQ(wrong, 0);
}

} // namespace
