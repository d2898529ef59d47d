// Number texts: checked parsing, width-limited formatting, the C form under a thread locale with a
// decimal comma, the number members of VEKString, and the password scrambler.
#include "common/number_text.h"
#include "common/string.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct CText {
  explicit CText(char* text) : text(text) {}
  ~CText() { delete[] text; }
  char* text;
};

// ------------------------------------------------------------------------------------------------
// Blank handling, copies, words

TEST(NumberTextBlanks, RemoveTrailingBlanksTouchesOnlyByte0x20) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"ab  ", "ab"}, {"   ", ""}, {"", ""}, {"a\t ", "a\t"}, {" a b", " a b"}};
  for (const Case& c : cases) {
    std::string buffer(c.in);
    vekRemoveTrailingBlanks(buffer.data());
    EXPECT_STREQ(buffer.c_str(), c.out) << '"' << c.in << '"';
  }
  vekRemoveTrailingBlanks(nullptr);
}

TEST(NumberTextBlanks, RemoveTrailingBlanksNLooksAtTheFirstNBytesOnly) {
  char buffer[] = "ab  cd";
  vekRemoveTrailingBlanksN(buffer, 4);
  EXPECT_STREQ(buffer, "ab");
  char blanks[] = "   x";
  vekRemoveTrailingBlanksN(blanks, 3);
  EXPECT_STREQ(blanks, "");
  char field[] = "abc";
  vekRemoveTrailingBlanksN(field, 3); // NUL goes to byte n
  EXPECT_STREQ(field, "abc");
  vekRemoveTrailingBlanksN(nullptr, 5);
}

TEST(NumberTextBlanks, IsBlankStringTakesIcuWhiteSpace) {
  struct Case {
    const char* text;
    unsigned blank;
  } cases[] = {
      {"", 1},        {"   ", 1}, {" \t\r\n\v\f", 1},
      {"\x1c\x1f", 1}, // ICU white space that C isspace does not know
      {" x ", 0},     {"x", 0},  {"  .", 0},
  };
  EXPECT_EQ(vekIsBlankString(nullptr), 1u);
  for (const Case& c : cases)
    EXPECT_EQ(vekIsBlankString(c.text), c.blank) << '"' << c.text << '"';
}

// Runs a check with the thread's default converter replaced by the one of ccsid, then puts the
// thread's own converter back.
template <class Check>
void withThreadConverter(int ccsid, Check check) {
  VEKString::getDefaultConverter(); // make sure the thread has a converter to put back
  short rc = 0;
  UConverter* previous = VEKString::temporarilyReplaceDefaultConverter(rc, ccsid);
  ASSERT_EQ(rc, 0);
  check();
  VEKString::setDefaultConverter(previous);
}

TEST(NumberTextBlanks, IsBlankStringReadsThroughTheThreadConverter) {
  withThreadConverter(1208, [] { // UTF-8
    EXPECT_EQ(vekIsBlankString(" \xE3\x80\x80 \xE2\x80\xA8"), 1u); // ideographic space, line separator
    EXPECT_EQ(vekIsBlankString("\xC2\xA0"), 0u);                     // no-break space is no blank
    EXPECT_EQ(vekIsBlankString("\xE3\x80"), 0u);                     // a cut character is no blank
    int ok = -1;
    EXPECT_EQ(vekStringToInteger("12\xE3\x80\x80", ok), 12);
    EXPECT_EQ(ok, 1);
  });
  withThreadConverter(819, [] { // ISO-8859-1: byte 0xA0 is a no-break space, 0xE3 a letter
    EXPECT_EQ(vekIsBlankString(" \xA0"), 0u);
    EXPECT_EQ(vekIsBlankString("\xE3\x80\x80"), 0u);
  });
}

TEST(NumberTextBlanks, NewStrCopiesAndKeepsNull) {
  EXPECT_EQ(vekNewStr(nullptr), nullptr);
  const char* source = "copy me";
  CText copy(vekNewStr(source));
  ASSERT_NE(copy.text, nullptr);
  EXPECT_NE(copy.text, source);
  EXPECT_STREQ(copy.text, source);
  CText empty(vekNewStr(""));
  EXPECT_STREQ(empty.text, "");
}

TEST(NumberTextBlanks, CountWordsUsesCWhiteSpace) {
  struct Case {
    const char* text;
    unsigned words;
  } cases[] = {{"", 0}, {"   ", 0}, {"a", 1}, {" a  b\tc\n", 3}, {"12 34 ", 2}, {"a\x1c" "b", 1}};
  EXPECT_EQ(vekCountWords(nullptr), 0u);
  for (const Case& c : cases)
    EXPECT_EQ(vekCountWords(c.text), c.words) << '"' << c.text << '"';
}

// ------------------------------------------------------------------------------------------------
// Checked parsing

struct IntegerCase {
  const char* text;
  long value;
  int ok;
};

class NumberTextInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(NumberTextInteger, ParsesTheIntValueAndChecksIt) {
  const IntegerCase& c = GetParam();
  int ok = -1;
  EXPECT_EQ(vekStringToInteger(c.text, ok), c.value);
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(errno, 0); // the error number is cleared again
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextInteger,
    ::testing::Values(IntegerCase{"12", 12, 1}, IntegerCase{"12 ", 12, 1}, IntegerCase{"12\t ", 12, 1},
                      IntegerCase{"  -7", -7, 1}, IntegerCase{"+8", 8, 1}, IntegerCase{"12.0", 12, 1},
                      IntegerCase{"12.5", 12, 0}, IntegerCase{"1e3", 1, 0}, IntegerCase{"12x", 12, 0},
                      IntegerCase{"12,0", 12, 0}, IntegerCase{"0x10", 0, 0}, IntegerCase{"abc", 0, 0},
                      IntegerCase{"", 0, 0}, IntegerCase{"   ", 0, 0},
                      IntegerCase{"2147483647", INT_MAX, 1}, IntegerCase{"-2147483648", INT_MIN, 1},
                      IntegerCase{"2147483648", INT_MAX, 0}, IntegerCase{"-3000000000", INT_MIN, 0},
                      IntegerCase{"99999999999999999999", INT_MAX, 0}, IntegerCase{"1e400", 1, 0}));

TEST(NumberTextInteger, NullGivesZeroAndNotOk) {
  int ok = 1;
  EXPECT_EQ(vekStringToInteger(nullptr, ok), 0);
  EXPECT_EQ(ok, 0);
}

struct RealCase {
  const char* text;
  double cValue; // vekStringToRealC (and vekStringToReal in the C locale)
  int cOk;
  double anyValue; // vekStringToRealAnySep
  int anyOk;
};

class NumberTextReal : public ::testing::TestWithParam<RealCase> {};

// The texts are string literals in read-only memory: a parser that wrote into them would crash.
TEST_P(NumberTextReal, ParsesTheCFormAndEitherSeparator) {
  const RealCase& c = GetParam();
  char* text = const_cast<char*>(c.text);
  int ok = -1;
  EXPECT_EQ(vekStringToRealC(text, ok), c.cValue);
  EXPECT_EQ(ok, c.cOk);
  ok = -1;
  EXPECT_EQ(vekStringToRealAnySep(text, ok), c.anyValue);
  EXPECT_EQ(ok, c.anyOk);
  EXPECT_EQ(errno, 0);
}

const double kHuge = HUGE_VAL;

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextReal,
    ::testing::Values(RealCase{"1.5", 1.5, 1, 1.5, 1}, RealCase{"1,5", 0, 0, 1.5, 1},
                      RealCase{"1.5 \t", 1.5, 1, 1.5, 1}, RealCase{"1,5 ", 0, 0, 1.5, 1},
                      RealCase{"-2.5e-3", -2.5e-3, 1, -2.5e-3, 1}, RealCase{"1e5", 1e5, 1, 1e5, 1},
                      RealCase{"1.5x", 1.5, 0, 1.5, 0}, RealCase{"1.5,3", 1.5, 0, 1.5, 0},
                      RealCase{"1,5.3", 0, 0, 1.5, 0}, RealCase{"", 0, 0, 0, 0}, RealCase{"  ", 0, 0, 0, 0},
                      RealCase{"x", 0, 0, 0, 0}, RealCase{"1e999", kHuge, 0, kHuge, 0},
                      RealCase{"-1e999", -kHuge, 0, -kHuge, 0}, RealCase{"1e-0005", 1e-5, 1, 1e-5, 1},
                      // strtod's other forms are no numbers in a data text or a setting.
                      RealCase{"inf", kHuge, 0, kHuge, 0}, RealCase{" -INF", -kHuge, 0, -kHuge, 0},
                      RealCase{"0x10", 16, 0, 16, 0}, RealCase{"-0X1p3", -8, 0, -8, 0},
                      RealCase{"infinity", kHuge, 0, kHuge, 0},
                      RealCase{".5", 0.5, 1, 0.5, 1}, RealCase{"0.5", 0.5, 1, 0.5, 1}, RealCase{".", 0, 0, 0, 0},
                      // Subnormal results are numbers (the first is the smallest normal real as the
                      // writers print it, just below the normal range); an underflow to zero is not.
                      RealCase{"2.225073858507201e-308", 2.225073858507201e-308, 1, 2.225073858507201e-308, 1},
                      RealCase{"-4.9e-324", -4.9e-324, 1, -4.9e-324, 1}, RealCase{"1e-400", 0, 0, 0, 0}));

TEST(NumberTextReal, NaNIsNoNumberButKeepsItsValue) {
  for (const char* text : {"nan", "+NaN", " -nan(0x1)"}) {
    SCOPED_TRACE(text);
    int ok = -1;
    EXPECT_TRUE(std::isnan(vekStringToRealC(const_cast<char*>(text), ok))) << "a range check still refuses it";
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(std::isnan(vekStringToRealAnySep(const_cast<char*>(text), ok)));
    EXPECT_EQ(ok, 0);
  }
}

TEST(NumberTextReal, NullGivesZeroAndNotOk) {
  int ok = 1;
  EXPECT_EQ(vekStringToRealC(nullptr, ok), 0);
  EXPECT_EQ(ok, 0);
  ok = 1;
  EXPECT_EQ(vekStringToRealAnySep(nullptr, ok), 0);
  EXPECT_EQ(ok, 0);
  ok = 1;
  EXPECT_EQ(vekStringToReal(nullptr, ok), 0);
  EXPECT_EQ(ok, 0);
}

TEST(NumberTextReal, RuntimeLocaleParserChecksTheRest) {
  int ok = -1;
  EXPECT_EQ(vekStringToReal("2.25 ", ok), 2.25);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(vekStringToReal("2.25;", ok), 2.25);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(vekStringToReal("1e-400", ok), 0.0); // underflow is a range error
  EXPECT_EQ(ok, 0);
}

// ------------------------------------------------------------------------------------------------
// Width-limited formatting

struct FormatCase {
  double value;
  long precision;
  long width;
  const char* text;
  int result;
};

class NumberTextFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberTextFormat, WritesTheShortestTextThatFits) {
  const FormatCase& c = GetParam();
  // Guard bytes after the width + 1 bytes the caller provides must stay untouched.
  std::vector<char> buffer(static_cast<size_t>(c.width) + 1 + 8, '#');
  EXPECT_EQ(vekRealToStringC(c.value, c.precision, c.width, buffer.data()), c.result);
  EXPECT_STREQ(buffer.data(), c.text);
  for (size_t i = static_cast<size_t>(c.width) + 1; i < buffer.size(); ++i)
    ASSERT_EQ(buffer[i], '#') << "written past the width at " << i;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextFormat,
    ::testing::Values(FormatCase{3.14159, 15, 5, "3.142", 1}, FormatCase{3.14159, 15, 100, "3.14159", 1},
                      FormatCase{0.1, 15, 100, "0.1", 1}, FormatCase{1.0 / 3, 15, 100, "0.333333333333333", 1},
                      FormatCase{120, 15, 100, "120", 1}, FormatCase{-2.5, 15, 100, "-2.5", 1},
                      FormatCase{1e-5, 15, 100, "1e-05", 1}, FormatCase{1e300, 15, 100, "1e+300", 1},
                      FormatCase{123456789, 15, 5, "1e+08", 1}, // precision falls by 2 while far off
                      FormatCase{12, 1, 4, "12.0", 1},          // the fixed form when it is shorter
                      FormatCase{1e-5, 15, 4, "0.00", 1},       // the fixed form at precision 2
                      FormatCase{123456789, 15, 4, "", 0},      // nothing fits
                      FormatCase{3.14159, 15, 0, "", 0}, FormatCase{0.5, 0, 5, "0.5", 1},
                      FormatCase{kNaN, 15, 100, "nan", 1}, FormatCase{kInf, 15, 100, "inf", 1},
                      FormatCase{-kInf, 15, 100, "-inf", 1}, FormatCase{kNaN, 15, 2, "", 0},
                      FormatCase{-DBL_MAX, 15, 1000, "-1.79769313486232e+308", 1}));

TEST(NumberTextFormat, PrecisionAbove100CountsAs100) {
  const double tiny = 4.9406564584124654e-324; // hundreds of significant digits
  char at150[201], at100[201], at99[201];
  ASSERT_EQ(vekRealToStringC(tiny, 150, 200, at150), 1);
  ASSERT_EQ(vekRealToStringC(tiny, 100, 200, at100), 1);
  ASSERT_EQ(vekRealToStringC(tiny, 99, 200, at99), 1);
  EXPECT_STREQ(at150, at100);
  EXPECT_STRNE(at100, at99);
  EXPECT_EQ(std::strlen(at100), 106u); // 100 digits, the point and "e-324"
}

TEST(NumberTextFormat, BadArgumentsDoNotWrite) {
  EXPECT_EQ(vekRealToString(1.5, 15, 10, nullptr), 0);
  char untouched[4] = "abc";
  EXPECT_EQ(vekRealToString(1.5, 15, -1, untouched), 0);
  EXPECT_STREQ(untouched, "abc");
}

// ------------------------------------------------------------------------------------------------
// The C form while the thread runs under a locale with a decimal comma

class NumberTextCommaLocale : public ::testing::Test {
protected:
  void SetUp() override { VEK_REQUIRE_COMMA_LOCALE(comma); }
  CommaLocaleScope comma;
};

TEST_F(NumberTextCommaLocale, CFormsKeepThePointAndRuntimeFormsFollowTheLocale) {
  int ok = -1;
  EXPECT_EQ(vekStringToRealC(const_cast<char*>("1.5"), ok), 1.5);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(vekStringToRealC(const_cast<char*>("1,5"), ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(vekStringToRealAnySep(const_cast<char*>("1,5"), ok), 1.5);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(vekStringToInteger("12.0", ok), 12);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(vekStringToReal("1,5", ok), 1.5);
  EXPECT_EQ(ok, 1);

  char text[101];
  ASSERT_EQ(vekRealToStringC(0.5, 15, 100, text), 1);
  EXPECT_STREQ(text, "0.5");
  ASSERT_EQ(vekRealToString(0.5, 15, 100, text), 1);
  EXPECT_STREQ(text, "0,5");
  EXPECT_EQ(VEKString::fromRealCDecimal(0.5, 2), "0.50");
  VEKLocale pointLocale(new icu::Locale("en", "US"));
  EXPECT_EQ(VEKString::fromRealNLSDecimal(0.5, pointLocale, 2), "0,50"); // written by the runtime
  EXPECT_EQ(VEKString("1.5").asRealC(ok), 1.5);
  EXPECT_EQ(ok, 1);
  // The thread's own locale is back after each C-form call.
  EXPECT_STREQ(localeconv()->decimal_point, ",");
}

// ------------------------------------------------------------------------------------------------
// Number members of VEKString

TEST(NumberTextStringMembers, IntegerTexts) {
  EXPECT_EQ(VEKString::fromInt(-1234567890123L), "-1234567890123");
  EXPECT_EQ(VEKString::fromSmallInt(-32768), "-32768");
  EXPECT_EQ(VEKString::fromNumber(ULONG_MAX), "18446744073709551615");
}

TEST(NumberTextStringMembers, RealTextsInTheCFormAndWithALocaleSeparator) {
  VEKLocale german(new icu::Locale("de", "DE"));
  ASSERT_EQ(german.getDecimalSeparator(), ',');
  int valid = -1;
  EXPECT_EQ(VEKString::fromRealC(0.5, valid), "0.5");
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(VEKString::fromRealNLS(0.5, valid, german), "0,5");
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(VEKString::fromRealC(1.0 / 3, valid, 15, UINT_MAX), "0.333333333333333");
  EXPECT_EQ(valid, 1);
  VEKString none = VEKString::fromRealC(123456789, valid, 15, 4);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(none.length(), 0u);
  EXPECT_EQ(VEKString::fromRealNLS(123456789, valid, german, 15, 4).length(), 0u);
  EXPECT_EQ(valid, 0);
  VEKString::fromRealC(123456789, VEKString::cvValid, 15, 4);
  EXPECT_EQ(VEKString::cvValid, 1); // the shared "no flag wanted" variable is not written

  EXPECT_EQ(VEKString::fromRealCDecimal(2.5, 3), "2.500");
  EXPECT_EQ(VEKString::fromRealCDecimal(-0.125, 0), "-0");
  EXPECT_EQ(VEKString::fromRealCDecimal(1e300, 0).length(), 301u);
  EXPECT_EQ(VEKString::fromRealCDecimal(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
  EXPECT_EQ(VEKString::fromRealNLSDecimal(0.25, german, 2), "0,25");
  EXPECT_LT(VEKString::fromRealCDecimal(1.5, UINT_MAX).length(), 2000u); // bounded, no crash
}

struct UnsignedCase {
  const char* text;
  unsigned long value;
  int ok;
};

TEST(NumberTextStringMembers, AsNumberWantsDigitsOnlyToTheEnd) {
  const UnsignedCase cases[] = {{"12", 12, 1}, {"12 ", 12, 0}, {"", 0, 0}, {"abc", 0, 0}, {" 7", 7, 1},
                                {"007", 7, 1}, {"1.5", 1, 0}, {"18446744073709551615", ULONG_MAX, 1},
                                // beyond the type or below zero: not the number the text says
                                {"18446744073709551616", ULONG_MAX, 0}, {"99999999999999999999999", ULONG_MAX, 0},
                                {"-1", ULONG_MAX, 0}, {" -0", 0, 0}};
  for (const UnsignedCase& c : cases) {
    int ok = -1;
    EXPECT_EQ(VEKString(c.text).asNumber(ok), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
  }
}

TEST(NumberTextStringMembers, ParsingMembers) {
  VEKLocale german(new icu::Locale("de", "DE"));
  int ok = -1;
  EXPECT_EQ(VEKString("12.0").asInteger(ok), 12);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(VEKString("70000").asSmallInt(ok), static_cast<short>(70000)); // cut, no range check
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(VEKString("2.5 ").asRealC(ok), 2.5);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(VEKString("2,5").asDoubleC(ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(VEKString("2,5").asRealNLS(ok, german), 2.5);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(VEKString("2,5").asDoubleNLS(ok, german), 2.5); // the thread runs in the C locale here
  EXPECT_EQ(ok, 1);
}

// A string over a caller's buffer need not be terminated: parsing stops at its length.
TEST(NumberTextStringMembers, ParsingRespectsTheLengthOfALinkedBuffer) {
  const char digits[] = {'1', '2', '3', '4'};
  VEKString linked = VEKString::linkBuffer(digits, 2);
  int ok = -1;
  EXPECT_EQ(linked.asInteger(ok), 12);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(linked.asNumber(ok), 12u);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(linked.asRealC(ok), 12.0);
  EXPECT_EQ(ok, 1);
}

// ------------------------------------------------------------------------------------------------
// Password scrambler

// ICU's default converter, which the scrambler opens, is UTF-8 on this platform (the library is built
// with a fixed UTF-8 default), so ASCII passwords stand for a single-byte code page.
// VEK_PASSWORD_KEY is cleared for each test and restored afterwards.
class NumberTextScrambler : public ::testing::Test {
protected:
  void SetUp() override {
    const char* key = std::getenv("VEK_PASSWORD_KEY");
    hadKey = key != nullptr;
    if (hadKey)
      savedKey = key;
    unsetenv("VEK_PASSWORD_KEY");
  }
  void TearDown() override {
    if (hadKey)
      setenv("VEK_PASSWORD_KEY", savedKey.c_str(), 1);
    else
      unsetenv("VEK_PASSWORD_KEY");
  }
  static std::string scramble(const char* password) {
    CText text(vekScramblePassword(password));
    return text.text ? text.text : "<null>";
  }
  static std::string unscramble(const std::string& text) {
    CText password(vekUnscramblePassword(text.c_str()));
    return password.text ? password.text : "<null>";
  }
  // True when text is decimal numbers, each followed by exactly one blank.
  static bool isNumberList(const std::string& text) {
    bool inNumber = false;
    for (char c : text) {
      if (c >= '0' && c <= '9')
        inNumber = true;
      else if (c == ' ' && inNumber)
        inNumber = false;
      else
        return false;
    }
    return !inNumber;
  }
  std::string savedKey;
  bool hadKey = false;
};

TEST_F(NumberTextScrambler, SingleByteCharactersGiveTwoSigned16BitNumbersEach) {
  std::string text = scramble("secret");
  EXPECT_TRUE(isNumberList(text)) << text;
  EXPECT_EQ(vekCountWords(text.c_str()), 12u);
  for (const char* p = text.c_str(); *p;) {
    char* end = nullptr;
    unsigned long value = std::strtoul(p, &end, 10);
    EXPECT_TRUE(value <= 127 || (value >= 65408 && value <= 65535)) << value; // signed bytes
    p = end + 1;
  }
  EXPECT_EQ(unscramble(text), "secret");
}

TEST_F(NumberTextScrambler, RoundTripsNonAsciiPasswords) {
  for (const char* password : {"s3cr3t!", "p\xC3\xA4sswort \xE2\x82\xAC", "\xF0\x9F\x94\x91key", ""}) {
    std::string text = scramble(password);
    EXPECT_TRUE(isNumberList(text)) << text;
    EXPECT_EQ(unscramble(text), password);
  }
  EXPECT_EQ(vekCountWords(scramble("\xF0\x9F\x94\x91").c_str()), 4u); // one surrogate pair
}

// Stored texts must stay readable by later versions: the default keystream is pinned here.
TEST_F(NumberTextScrambler, DefaultKeystreamIsStable) {
  EXPECT_EQ(scramble("ab"), "65427 8 102 65462 ");
  EXPECT_EQ(unscramble("65427 8 102 65462 "), "ab");
}

TEST_F(NumberTextScrambler, PasswordKeySettingChangesTheText) {
  std::string byDefault = scramble("database password");
  setenv("VEK_PASSWORD_KEY", "123456789", 1);
  std::string byKey = scramble("database password");
  EXPECT_NE(byKey, byDefault);
  EXPECT_EQ(unscramble(byKey), "database password");
  unsetenv("VEK_PASSWORD_KEY");
  EXPECT_NE(unscramble(byKey), "database password");
  for (const char* invalid : {"", "12x", "-5", "4294967296", " 7"}) {
    setenv("VEK_PASSWORD_KEY", invalid, 1);
    EXPECT_EQ(scramble("database password"), byDefault) << '"' << invalid << '"';
  }
  setenv("VEK_PASSWORD_KEY", "4294967295", 1);
  EXPECT_NE(scramble("database password"), byDefault);
}

TEST_F(NumberTextScrambler, MalformedTextsGiveAResultWithoutCrashing) {
  EXPECT_EQ(vekScramblePassword(nullptr), nullptr);
  for (const char* text : {"", "   ", "abc def", "65 ", "1 2 3", "99999999999999999999 -1 12x", "\t7\n8\n"}) {
    CText password(vekUnscramblePassword(text));
    EXPECT_NE(password.text, nullptr) << '"' << text << '"';
  }
  CText fromNull(vekUnscramblePassword(nullptr));
  ASSERT_NE(fromNull.text, nullptr);
  EXPECT_STREQ(fromNull.text, "");
}

TEST_F(NumberTextScrambler, ScrambleBytesTwiceRestores) {
  char bytes[] = "\x00\x01\x7F\x80\xFFplain";
  char original[sizeof bytes];
  std::memcpy(original, bytes, sizeof bytes);
  vekScrambleBytes(bytes, sizeof bytes);
  EXPECT_NE(std::memcmp(bytes, original, sizeof bytes), 0);
  vekScrambleBytes(bytes, sizeof bytes);
  EXPECT_EQ(std::memcmp(bytes, original, sizeof bytes), 0);
  vekScrambleBytes(nullptr, 5);
}

} // namespace

// A round-trip text reads back as the same double, keeps the text of the least digits where that
// one does, and the largest double is written so it reads back finite.
TEST(NumberTextRoundTrip, TextsReadBackAsTheSameDouble) {
  struct Case {
    double value;
    int leastDigits;
    const char* text;
  } const cases[] = {
      {0.1, 15, "0.1"},
      {1234.5, 15, "1234.5"},
      {929.1142500200692, 15, "929.1142500200692"},
      {1e15 + 0.125, 15, "1000000000000000.1"},
      {0.1 + 0.2, 15, "0.30000000000000004"},
      {DBL_MAX, 15, "1.7976931348623157e+308"},
      {-DBL_MAX, 16, "-1.7976931348623157e+308"},
      {DBL_MIN, 15, "2.2250738585072014e-308"},
      {4.9406564584124654e-324, 15, "4.94065645841247e-324"},
      {-0.0, 15, "-0"},
      {100000.0, 15, "100000"},
      {9e18 + 1024.0, 15, "9.000000000000001e+18"},
  };
  for (const Case& c : cases) {
    char text[kVekRoundTripTextRoom];
    const int n = vekRoundTripRealText(c.value, c.leastDigits, text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(std::strtod(text, nullptr), c.value) << text;
  }
  char text[kVekRoundTripTextRoom];
  EXPECT_EQ(vekRoundTripRealText(HUGE_VAL, 15, text), 0);
  EXPECT_EQ(vekRoundTripRealText(std::nan(""), 15, text), 0);
}
