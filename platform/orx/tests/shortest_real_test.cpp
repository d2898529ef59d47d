// The shortest text of a double must be exactly what std::to_chars writes without a format: routines
// receive numbers for text parameters in that form, and models and stored results depend on it.
#include "platform/orx/shortest_real.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
      0.012345678901234567, -0.0012, 0.00012345678901234, 0.001, -0.0001234,
      // Seventeen digits behind up to three zeros after the point, and the first value past them.
      0.00012345678901234567, -0.00098765432109876543, 0.000012345678901234567,
      // A point after every count of whole digits; integers with up to five zeros and the first with six.
      1.5, 12.25, 123456.789, 1234567.5, 12345678.125, 123456789012345.6, 1234567890123456.8, 9e15 + 0.5,
      100.0, 4500000.0, 12300000.0, 120000000000000.0, 1000000000000000.0, -2e15};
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

// Values for which the product of the common path leaves the decision to the exact arithmetic or
// where it is tightest: every binary exponent of the fast path, integers and halves next to 2^53, exact
// binary fractions whose decimal digits end in a 5 (halfway between shorter candidates), values one
// step from a power of ten, and random doubles of several kinds. SHORTEST_REAL_CHECKS sets the count of
// the random rounds (default 20,000, each about 40 values) and SHORTEST_REAL_SEED the seed.
TEST(ShortestRealText, EveryExponentAndHardValuesAsTheLibraryWritesThem) {
  const char* countText = std::getenv("SHORTEST_REAL_CHECKS");
  const char* seedText = std::getenv("SHORTEST_REAL_SEED");
  const long rounds = countText && std::atol(countText) > 0 ? std::atol(countText) : 20000;
  std::mt19937_64 random(seedText ? std::strtoull(seedText, nullptr, 10) : 53);
  long wrong = 0, checked = 0;
  char own[orx::kShortestRealSize], library[64];
  auto check = [&](double v) {
    const size_t ownLength = orx::shortestRealText(v, own);
    const size_t libraryLength = static_cast<size_t>(std::to_chars(library, library + sizeof library, v).ptr - library);
    ++checked;
    if ((ownLength != libraryLength || std::memcmp(own, library, ownLength) != 0) && ++wrong <= 10)
      ADD_FAILURE() << "got " << std::string(own, ownLength) << ", the library writes "
                    << std::string(library, libraryLength);
  };
  auto fromBits = [](uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  // Every exponent with the smallest, the largest and a few random significands, both signs.
  for (uint64_t exponent = 0; exponent < 2047; ++exponent) {
    const uint64_t significands[] = {0, 1, 2, 3, (uint64_t(1) << 52) - 1, (uint64_t(1) << 52) - 2,
                                     random() >> 12, random() >> 12, random() >> 12, random() >> 12};
    for (uint64_t significand : significands) {
      check(fromBits(exponent << 52 | significand));
      check(fromBits(uint64_t(1) << 63 | exponent << 52 | significand));
    }
  }
  for (int k = 1; k <= 3000; ++k) {
    check(9007199254740992.0 - k);
    check(9007199254740992.0 + 2.0 * k);
    check(4503599627370496.0 - k + 0.5);
    check(2251799813685248.0 - k + 0.25);
  }
  for (int shift = 1; shift <= 1074; ++shift)
    for (uint64_t odd = 1; odd < 64; odd += 2)
      check(std::ldexp(static_cast<double>(odd), -shift));
  for (int ten = -330; ten <= 310; ++ten) {
    const double power = std::pow(10.0, ten);
    check(power);
    check(std::nextafter(power, 0.0));
    check(std::nextafter(power, std::numeric_limits<double>::infinity()));
  }
  std::uniform_real_distribution<double> unit(0, 1), amount(20000, 150000);
  for (long round = 0; round < rounds; ++round) {
    for (int i = 0; i < 8; ++i)
      check(fromBits(random()));
    for (int i = 0; i < 8; ++i)
      check(unit(random));
    for (int i = 0; i < 4; ++i)
      check(amount(random));
    for (int i = 0; i < 8; ++i)
      check(unit(random) * std::pow(10.0, static_cast<int>(random() % 40) - 20));
    // Decimals of up to 17 digits, which the shorter candidate of the common path usually finds.
    for (int i = 0; i < 8; ++i)
      check(static_cast<double>(random() % 100000000000000000ULL) / std::pow(10.0, static_cast<int>(random() % 30)));
    // A value next to a short decimal: one or two steps away.
    const double shortDecimal = static_cast<double>(random() % 1000000) / std::pow(10.0, static_cast<int>(random() % 12));
    check(std::nextafter(shortDecimal, 0.0));
    check(std::nextafter(std::nextafter(shortDecimal, 1e300), 1e300));
  }
  EXPECT_EQ(wrong, 0) << "of " << checked;
}

// The text SQL shows: shortestRealText's form, with the shortest digits also where that form writes a
// whole number with all its binary digits (Python's repr: 1.2915638270260502e+17; numpy.float32's for
// singles: 1.2345679e+08), laid out plainly where the plain form is not the longer.
TEST(ShortestRealText, ShownTextsHaveTheShortestDigitsOfWholeNumbersToo) {
  const struct {
    double value;
    const char* text;
  } doubles[] = {
      {1.2915638270260502e17, "129156382702605020"}, {-1.2915638270260502e17, "-129156382702605020"},
      {9223372036854774784.0, "9223372036854775000"}, {-9223372036854775808.0, "-9223372036854776000"},
      {1.2345678901234568e20, "123456789012345680000"}, {1.2345678901234568e22, "1.2345678901234568e+22"},
      {9007199254740994.0, "9007199254740994"}, {9007199254740992.0, "9007199254740992"}, {1e20, "1e+20"},
      {0.30000000000000004, "0.30000000000000004"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-0.0, "-0"}};
  for (const auto& d : doubles) {
    char text[orx::kShortestRealSize];
    EXPECT_EQ(std::string(text, orx::shownRealText(d.value, text)), d.text);
  }
  const struct {
    float value;
    const char* text;
  } singles[] = {{123456792.0f, "123456790"}, {2147483648.0f, "2147483600"}, {16777216.0f, "16777216"},
                 {16777218.0f, "16777218"}, {1e10f, "1e+10"}, {0.1f, "0.1"}, {3.4028235e38f, "3.4028235e+38"}};
  for (const auto& f : singles) {
    char text[orx::kShortestRealSize];
    EXPECT_EQ(std::string(text, orx::shownSingleText(f.value, text)), f.text);
  }
  // Every whole double of the plain form reads back as itself, as long as the library's text.
  std::mt19937_64 random(2053);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::ldexp(static_cast<double>(random() >> 11), 53 + static_cast<int>(random() % 22)) *
                     ((random() & 1) ? 1 : -1);
    char text[orx::kShortestRealSize];
    const size_t length = orx::shownRealText(v, text);
    ASSERT_EQ(std::strtod(std::string(text, length).c_str(), nullptr), v) << std::string(text, length);
    ASSERT_EQ(length, shortestLibraryText(v).size()) << std::string(text, length);
  }
}

} // namespace
