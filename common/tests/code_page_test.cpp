// Tests of code pages, converters and locales: converters by number and name, per-thread default
// converters and locales, conversion from and to other code pages (substitution, failures, unknown
// code pages), the cached UTF-16/UTF-8 forms, and fixed-thread-id mode (in a child process, since it
// cannot be switched off again).
#include "common/code_page.h"
#include "common/mutex.h"
#include "common/string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Uses the stored length rather than stopping at a zero byte, so results are compared byte for
// byte.
std::string bytes(const VEKString& s) { return std::string(s.c_str(), s.length()); }

// Returns ICU's own name for the converter, which may differ from the name it was opened with; a
// null converter gives an empty name.
std::string icuName(UConverter* c) {
  UErrorCode status = U_ZERO_ERROR;
  return c ? ucnv_getName(c, &status) : "";
}

// Runs f in a new thread, which starts with no registered converter or locale.
template <class F> void inFreshThread(F f) { std::thread(f).join(); }

// UTF-8 as the calling thread's code page; a second converter for the other side of a conversion.
class CodePageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
    // converters.
    ASSERT_EQ(VEKString::setDefaultConverter(1208), 0);
    cp1252 = VEKString::createConverter(1252);
    ASSERT_NE(cp1252, nullptr);
  }
  void TearDown() override { VEKString::deleteConverter(cp1252); }
  // Opened anew for each test, so a callback set on it in one test does not reach the next.
  UConverter* cp1252 = nullptr;
};

TEST(ConverterTest, CodePageNumbersOpenTheSystemsChoiceOfTable) {
  struct Case {
    int ccsid;
    // Only a part of the name is compared, since ICU's full names carry a suffix, as in
    // "ibm-33722_P120-1999".
    const char* icuNamePart; // null: must not open
  } cases[] = {
      {1252, "ibm-5348"}, // "cp1252"
      {1250, "ibm-5346"},  {1258, "ibm-5354"}, {942, "ibm-942"}, {943, "ibm-943"},
      {949, "ibm-949"},    {1363, "ibm-1363"}, {954, "ibm-33722"}, {1208, "UTF-8"},
      {37, "ibm-37"},      {99999, nullptr},   {-1, nullptr},      {1259, nullptr},
  };
  for (const Case& c : cases) {
    UConverter* cv = VEKString::createConverter(c.ccsid);
    if (c.icuNamePart == nullptr) {
      EXPECT_EQ(cv, nullptr) << c.ccsid;
      // There is no converter to name or to delete in this case.
      continue;
    }
    ASSERT_NE(cv, nullptr) << c.ccsid;
    EXPECT_NE(icuName(cv).find(c.icuNamePart), std::string::npos) << c.ccsid << ": " << icuName(cv);
    VEKString::deleteConverter(cv);
  }
  UConverter* platform = VEKString::createConverter(0);
  ASSERT_NE(platform, nullptr);
  UConverter* byName = VEKString::createConverter(VEKString(""));
  ASSERT_NE(byName, nullptr);
  // The two calls open separate converters with different addresses, so their names are compared.
  EXPECT_EQ(icuName(platform), icuName(byName));
  VEKString::deleteConverter(platform);
  VEKString::deleteConverter(byName);
}

TEST(ConverterTest, NamesAndUnknownNames) {
  struct Case {
    const char* name;
    // The reported name need not be the one asked for: "cp1252" comes back as "windows-1252",
    // while "ibm-33722" comes back as ICU's full name.
    const char* standardName; // null: must not open
  } cases[] = {{"cp1252", "windows-1252"}, {"UTF-8", "UTF-8"}, {"ibm-33722", "ibm-33722_P120-1999"},
               {"no-such-code-page", nullptr}, {"\xFF\xFE", nullptr}};
  for (const Case& c : cases) {
    UConverter* cv = VEKString::createConverter(VEKString(c.name));
    if (c.standardName == nullptr) {
      EXPECT_EQ(cv, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(cv, nullptr) << c.name;
    EXPECT_EQ(bytes(VEKString::getConverterName(*cv)), c.standardName) << c.name;
    VEKString::deleteConverter(cv);
  }
}

TEST(ConverterTest, UnknownCodePagesLeaveTheRegistryUnchanged) {
  inFreshThread([] {
    ASSERT_EQ(VEKString::setDefaultConverter(1252), 0);
    // The address is kept because the failed calls below must leave the very same object
    // registered, not an equal one.
    UConverter* before = &VEKString::getDefaultConverter();
    EXPECT_EQ(VEKString::setDefaultConverter(99999), -2);
    EXPECT_EQ(VEKString::setDefaultConverter(VEKString("no-such-code-page")), -2);
    // The cast picks the overload that takes a converter; a plain nullptr would not say which one
    // is meant.
    VEKString::setDefaultConverter(static_cast<UConverter*>(nullptr));
    EXPECT_EQ(&VEKString::getDefaultConverter(), before);
  });
}

TEST(ConverterTest, RegisteringTheSameConverterAgainKeepsIt) {
  inFreshThread([] {
    // The test does not delete c, because registering it hands it over.
    UConverter* c = VEKString::createConverter(1252);
    VEKString::setDefaultConverter(c);
    VEKString::setDefaultConverter(c); // must not close it
    EXPECT_EQ(&VEKString::getDefaultConverter(), c);
    // Converting a text proves that the converter is still open: 0xE9 is one character in cp1252.
    EXPECT_EQ(VEKString("\xE9").ulength(), 1u);
  });
}

TEST(ConverterTest, AFailedDefaultConverterIsReplacedByAUsableOne) {
  // Without a converter to work with, the function opens a UTF-8 one, which the caller then has to
  // close.
  UConverter* fallback = vekUsableConverter(nullptr);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(icuName(fallback), "UTF-8");
  // A usable converter is returned as it is, so there is still just one to close.
  EXPECT_EQ(vekUsableConverter(fallback), fallback);
  vekCloseConverter(fallback);
  EXPECT_EQ(vekCloseConverter(nullptr), 0);
}

TEST(ConverterTest, TemporaryReplacementHandsThePreviousConverterBack) {
  inFreshThread([] {
    short rc = 0;
    // No converter yet: the new one is registered and nothing is handed back.
    EXPECT_EQ(VEKString::temporarilyReplaceDefaultConverter(rc, 1208), nullptr);
    // A null result with -2 occurs both here, where the new converter is in place, and for the
    // unknown code page below, where nothing has changed. It says that there is no previous
    // converter to restore.
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(icuName(&VEKString::getDefaultConverter()), "UTF-8");

    // The previous converter is not closed by the replacement. It passes to the caller, who can go
    // on using it or register it again.
    UConverter* previous = VEKString::temporarilyReplaceDefaultConverter(rc, 1252);
    EXPECT_EQ(rc, 0);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(icuName(previous), "UTF-8");
    EXPECT_EQ(VEKString("\xC3\xA9").ulength(), 2u); // read as cp1252
    // Puts the old converter back, after which the same two bytes count as one character again.
    VEKString::setDefaultConverter(previous);
    EXPECT_EQ(&VEKString::getDefaultConverter(), previous);
    EXPECT_EQ(VEKString("\xC3\xA9").ulength(), 1u);

    EXPECT_EQ(VEKString::temporarilyReplaceDefaultConverter(rc, 99999), nullptr);
    EXPECT_EQ(rc, -2);
    // The failed replacement has left the registered converter in place, so there is nothing to
    // undo.
    EXPECT_EQ(&VEKString::getDefaultConverter(), previous);
  });
}

TEST_F(CodePageTest, FromCodepageReadsTheBytesInTheGivenCodePage) {
  struct Case {
    const char* input;
    const char* codePage; // by name
    const char* expected; // UTF-8
    // Tells whether the conversion could be carried out, not whether each byte was valid:
    // substituted input still gives 1, a code page that cannot be opened gives 0.
    int valid;
  } cases[] = {
      {"\xE9t\xE9", "cp1252", "\xC3\xA9t\xC3\xA9", 1},
      {"\x80", "cp1252", "\xE2\x82\xAC", 1},
      {"\xC6\xFC\xCB\xDC", "ibm-33722", "\xE6\x97\xA5\xE6\x9C\xAC", 1}, // EUC-JP
      {"\xC3\xA9", "UTF-8", "\xC3\xA9", 1},
      {"\xC3\x28", "UTF-8", "\xEF\xBF\xBD(", 1}, // invalid input is substituted, not an error
      {"", "cp1252", "", 1},
      {"abc", "no-such-code-page", "", 0},
  };
  for (const Case& c : cases) {
    // Neither 0 nor 1, so a call that does not set the flag is noticed.
    int valid = -1;
    // The result is in the thread's default code page, UTF-8 here: the single byte 0xE9 becomes
    // 0xC3 0xA9.
    VEKString s = VEKString::fromCodepage(c.input, valid, VEKString(c.codePage));
    EXPECT_EQ(bytes(s), c.expected) << c.input << " in " << c.codePage;
    EXPECT_EQ(valid, c.valid) << c.input << " in " << c.codePage;
  }
  int valid = -1;
  // A null input counts as an empty text and is valid.
  EXPECT_EQ(VEKString::fromCodepage(nullptr, valid, *cp1252).length(), 0u);
  EXPECT_EQ(valid, 1);
  UConverter* eucJp = VEKString::createConverter(954);
  VEKString japanese = VEKString::fromCodepage("\xC6\xFC\xCB\xDC", valid, *eucJp);
  // Four EUC-JP bytes make two characters, so the length in units differs from the length in
  // bytes.
  EXPECT_EQ(japanese.ulength(), 2u);
  VEKString::deleteConverter(eucJp);
}

TEST_F(CodePageTest, ToCodepageLeavesTheSourceUnchanged) {
  struct Case {
    const char* text; // UTF-8
    int ccsid;
    // In the code page of ccsid: the same Japanese character becomes 0x1A where it is missing and
    // the two bytes 0x93 0xFA in 943.
    std::string expected;
    int valid;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9", 1252, "\xE9t\xE9", 1},
      {"\xE2\x82\xAC", 1252, "\x80", 1},
      {"\xE6\x97\xA5", 1252, "\x1A", 1}, // missing from the code page: substitution, no error
      {"\xE6\x97\xA5\xE6\x9C\xAC", 954, "\xC6\xFC\xCB\xDC", 1},
      {"a\xE6\x97\xA5", 943, "a\x93\xFA", 1},
      {"abc", 37, "\x81\x82\x83", 1},
      {"", 1252, "", 1},
  };
  for (const Case& c : cases) {
    UConverter* target = VEKString::createConverter(c.ccsid);
    ASSERT_NE(target, nullptr) << c.ccsid;
    VEKString source(c.text);
    source.ulength(); // a cached form must not leak into the result
    int valid = -1;
    VEKString converted = source.toCodepage(valid, *target);
    EXPECT_EQ(bytes(converted), c.expected) << c.text << " to " << c.ccsid;
    EXPECT_EQ(valid, c.valid);
    // The conversion returns a new string; the source must keep its UTF-8 bytes.
    EXPECT_EQ(bytes(source), c.text);
    VEKString::deleteConverter(target);
  }
  int valid = -1;
  // An unknown name yields an empty text with the flag at 0. The flag is needed to tell this from
  // an empty source, which gives 1.
  EXPECT_EQ(VEKString("abc").toCodepage(valid, VEKString("no-such-code-page")).length(), 0u);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(bytes(VEKString("\xC3\xA9").toCodepage(valid, VEKString("cp1252"))), "\xE9");
  EXPECT_EQ(valid, 1);
}

TEST_F(CodePageTest, AConversionFailureIsReportedAsInvalidWithoutCrashing) {
  // With the stop callback, ICU reports a character missing from the target code page as an error.
  UErrorCode status = U_ZERO_ERROR;
  // By default the missing character would be replaced and the call would succeed, so the callback
  // is needed to reach the error path.
  ucnv_setFromUCallBack(cp1252, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  // The literal is split because c and d are hexadecimal digits and would otherwise be taken into
  // the escape \xA5.
  VEKString source("ab\xE6\x97\xA5" "cd");
  int valid = 1;
  // Capturing starts before the conversion, so that the text it writes to stderr can be checked
  // below.
  testing::internal::CaptureStderr();
  VEKString converted = source.toCodepage(valid, *cp1252);
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(bytes(converted), "ab"); // what was converted before the error
  EXPECT_NE(message.find("could not convert UCS-2 bytes: "), std::string::npos);
  EXPECT_EQ(bytes(source), "ab\xE6\x97\xA5" "cd");
}

TEST_F(CodePageTest, Utf16FormIsSwappedInPlaceForBigEndian) {
  VEKString s("ab");
  const UChar* little = s.asUTF16(VEKString::getDefaultConverter());
  EXPECT_EQ(little[0], u'a');
  // Both calls return the same buffer with its bytes swapped in place. The earlier pointer stays
  // valid but now reads 0x6100 where it read 0x0061, so units fetched in one byte order must be
  // used before the other is asked for.
  const UChar* big = s.asUTF16BE(VEKString::getDefaultConverter());
  EXPECT_EQ(big, little);
  EXPECT_EQ(little[0], 0x6100);
  // The terminating zero looks the same in both byte orders.
  EXPECT_EQ(little[2], 0);
  // Asking for little-endian swaps the same buffer back.
  EXPECT_EQ(s.asUTF16LE(VEKString::getDefaultConverter())[1], u'b');
  EXPECT_EQ(s.ulength(), 2u);
}

TEST_F(CodePageTest, Utf8FormIsTheBytesForAUtf8Converter) {
  VEKString utf8("\xC3\xA9");
  // For a UTF-8 converter nothing is converted: the result points to the string's own bytes.
  EXPECT_EQ(utf8.asUTF8(VEKString::getDefaultConverter()), utf8.c_str());
  // The calling thread waits in join meanwhile, so cp1252 is used by one thread at a time.
  inFreshThread([this] {
    VEKString::setDefaultConverter(1252);
    VEKString latin("\xE9t\xE9");
    const char* form = latin.asUTF8(*cp1252);
    EXPECT_STREQ(form, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(latin.ulength(), 3u); // back from the UTF-8 form to UTF-16
    // Positions count characters, not UTF-8 bytes: "t" is at 1, although it is the third byte of
    // the UTF-8 form.
    EXPECT_EQ(latin.find(VEKString("t")), 1u);
    EXPECT_EQ(bytes(latin), "\xE9t\xE9");
  });
}

TEST_F(CodePageTest, ConstructionFromUnicodeForms) {
  // The closing 0 is needed by the constructors that are given no length.
  const UChar units[] = {u'\u00E9', u't', u'\u20AC', 0};
  EXPECT_EQ(bytes(VEKString(VEKUTF16ptr(units), *cp1252)), "\xE9t\x80");
  // The length counts UTF-16 units, so 2 takes the first two and leaves out the euro sign.
  EXPECT_EQ(bytes(VEKString(VEKUTF16LEptr(units), 2, *cp1252)), "\xE9t");
  EXPECT_EQ(bytes(VEKString(VEKUTF16ptr(units), VEKString::getDefaultConverter())),
            "\xC3\xA9t\xE2\x82\xAC");
  const UChar bigEndian[] = {0xE900, 0x7400, 0};
  EXPECT_EQ(bytes(VEKString(VEKUTF16BEptr(bigEndian), *cp1252)), "\xE9t");
  EXPECT_EQ(bigEndian[0], 0xE900); // the caller's units are not swapped

  // Three units of two bytes and two bytes for a terminator. It comes from new char[] because the
  // string takes it over.
  char* adopted = new char[3 * 2 + 2];
  std::memcpy(adopted, bigEndian, 4);
  // Adds 'A' with its high byte first. The size is given as 2 because the first byte is zero.
  std::memcpy(adopted + 4, "\x00\x41", 2);
  // The last argument 1 hands the array over to the string, so the test does not delete it.
  VEKString owner(VEKUTF16BEptr(reinterpret_cast<UChar*>(adopted)), 3, *cp1252, 1);
  EXPECT_EQ(bytes(owner), "\xE9t" "A");
  owner.insert(1, VEKString(40, 'x')); // grows past the adopted buffer's size
  EXPECT_EQ(owner.ulength(), 43u);

  EXPECT_EQ(bytes(VEKString(VEKUTF8ptr("\xC3\xA9t\xE2\x82\xAC"), *cp1252)), "\xE9t\x80");
  // For UTF-8 the length counts bytes: 2 covers just the first character.
  EXPECT_EQ(bytes(VEKString(VEKUTF8ptr("\xC3\xA9t"), 2, VEKString::getDefaultConverter())), "\xC3\xA9");
  // Hexadecimal digits may be in either case. An escape with fewer than four digits and a lone
  // backslash at the end stay as they are.
  VEKUESCAPE escaped("\\u00e9t\\u20AC \\u12 \\");
  EXPECT_EQ(bytes(VEKString(escaped, *cp1252)), "\xE9t\x80 \\u12 \\");
  EXPECT_EQ(VEKString::wcslen(escaped.getUTF16()), 10u);
  EXPECT_EQ(bytes(VEKString::fromUnicodeChar(0x20AC, *cp1252)), "\x80");
  EXPECT_EQ(bytes(VEKString::fromUnicodeChar(0x20AC, VEKString::getDefaultConverter())), "\xE2\x82\xAC");
  // Null pointers are accepted and give an empty string.
  EXPECT_EQ(VEKString(VEKUTF16ptr(nullptr), *cp1252).length(), 0u);
  EXPECT_EQ(VEKString(VEKUTF8ptr(nullptr), *cp1252).length(), 0u);
}

TEST(PrimitiveTest, EmptySourcesConvertNothing) {
  UConverter* utf8 = VEKString::createConverter(1208);
  const char* source = "x";
  // The source pointer is valid but its length is 0, so the call has to succeed without moving
  // out.
  unsigned sourceLength = 0, room = 4;
  char target[4] = {1, 1, 1, 1};
  char* out = target;
  EXPECT_EQ(vekConvertToUCS2(utf8, source, sourceLength, out, room, 0), 0);
  EXPECT_EQ(out, target);
  char units[] = {'a', 0, 'b', 0};
  char* in = units;
  sourceLength = 4;
  // Pointers and counts are updated by the call: the 4 source bytes are used up, and 2 of the 4
  // bytes of room remain after "ab".
  EXPECT_EQ(vekConvertFromUCS2(utf8, in, sourceLength, out, room, 0), 0);
  EXPECT_EQ(std::string(target, 2), "ab");
  EXPECT_EQ(room, 2u);
  EXPECT_EQ(sourceLength, 0u);
  char swapped[] = {'a', 'b', 'c'};
  // Bytes are swapped in pairs; with an odd length the last one stays in place.
  vekSwapBytes(swapped, 3);
  EXPECT_EQ(std::string(swapped, 3), "bac");
  VEKString::deleteConverter(utf8);
}

TEST(LocaleTest, DefaultLocalesPerThread) {
  inFreshThread([] {
    struct Case {
      const char *language, *country;
      char separator;
    } cases[] = {{"de", "", ','}, {"en", "US", '.'}, {"fr", "FR", ','}, {"de", "CH", '.'},
                 // The Arabic separator U+066B is no single byte: the point, not its low byte 'k'.
                 {"ar", "EG", '.'}, {"fa", "IR", '.'}};
    for (const Case& c : cases) {
      ASSERT_EQ(VEKString::setDefaultLocale(VEKString(c.language), VEKString(c.country)), 0);
      // Fetched again after each change, so the separator and the locale checked are those just
      // set.
      VEKLocale& l = VEKString::getDefaultLocale();
      EXPECT_EQ(l.getDecimalSeparator(), c.separator) << c.language << "_" << c.country;
      EXPECT_STREQ(l.getLocale().getLanguage(), c.language);
      EXPECT_STREQ(l.getLocale().getCountry(), c.country);
    }
  });
  VEKLocale german(new icu::Locale("de"));
  // The copy must hold a locale of its own, since both objects are destroyed at the end of the
  // test.
  VEKLocale copy(german);
  VEKLocale assigned;
  EXPECT_EQ(assigned.getDecimalSeparator(), '.');
  assigned = copy;
  // Assigning an object to itself must not free the locale it is about to copy.
  assigned = assigned;
  EXPECT_EQ(assigned.getDecimalSeparator(), ',');
  EXPECT_STREQ(assigned.getLocale().getLanguage(), "de");
}

// The same two bytes read as cp1252 (two characters) and as UTF-8 (one character).
unsigned unitsOfTheSameBytes() { return VEKString("\xC3\xA9").ulength(); }

TEST(ThreadTest, EachThreadConvertsWithItsOwnDefault) {
  unsigned latin = 0, unicode = 0;
  std::thread a([&] {
    VEKString::setDefaultConverter(1252);
    for (int i = 0; i < 200; ++i)
      latin = unitsOfTheSameBytes();
  });
  std::thread b([&] {
    VEKString::setDefaultConverter(VEKString("UTF-8"));
    for (int i = 0; i < 200; ++i)
      unicode = unitsOfTheSameBytes();
  });
  a.join();
  b.join();
  // Read only after both joins, so the counters need no lock.
  EXPECT_EQ(latin, 2u);
  EXPECT_EQ(unicode, 1u);
}

TEST(ThreadTest, ManyThreadsRegisterAtOnce) {
  std::vector<std::thread> threads;
  // Atomic because all the threads may count up at the same time.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([t, &wrong] {
      // Odd threads use cp1252 and a German locale, even ones UTF-8 and an English one, so a
      // mix-up shows in the length or in the separator.
      VEKString::setDefaultConverter(t % 2 ? 1252 : 1208);
      VEKString::setDefaultLocale(VEKString(t % 2 ? "de" : "en"), VEKString(""));
      for (int i = 0; i < 100; ++i) {
        VEKString s("x\xC3\xA9 y");
        s.insert(0, VEKString("\xC3\xA9")).stripBlanks();
        // The string is now C3 A9 x C3 A9 blank y. In cp1252 that is 7 characters, in UTF-8 it is
        // 5; the blank inside is not stripped.
        if (s.ulength() != (t % 2 ? 7u : 5u) || VEKString::getDefaultLocale().getDecimalSeparator() != (t % 2 ? ',' : '.'))
          ++wrong;
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Fixed-thread-id mode cannot be switched off, so it runs in a child process of its own.
void fixedThreadIdsShareOneConverter() {
  // Set before the first converter is registered, so that the registration already falls under the
  // shared id.
  VEKMutex::setFixedThreadID();
  if (VEKString::setDefaultConverter(1252) != 0)
    std::exit(2);
  UConverter* seen[2] = {nullptr, nullptr};
  unsigned units[2] = {0, 0};
  // Each thread is joined before the next starts, so the shared converter is not used by two at
  // once.
  std::thread a([&] { seen[0] = &VEKString::getDefaultConverter(); units[0] = unitsOfTheSameBytes(); });
  a.join();
  std::thread b([&] { seen[1] = &VEKString::getDefaultConverter(); units[1] = unitsOfTheSameBytes(); });
  b.join();
  bool shared = seen[0] == seen[1] && seen[0] == &VEKString::getDefaultConverter();
  // Exit code 0 means success and 1 a wrong result, while 2 above marks a failed preparation.
  std::exit(shared && units[0] == 2 && units[1] == 2 ? 0 : 1);
}

TEST(ThreadDeathTest, FixedThreadIdsShareOneConverter) {
  // In this style the child runs the test program afresh, so it does not inherit converters or
  // threads from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fixedThreadIdsShareOneConverter(), ::testing::ExitedWithCode(0), "");
}

// A thread that looked its converter up before takes the one another thread of the same id set after.
void aConverterSetElsewhereIsSeenAtOnce() {
  VEKMutex::setFixedThreadID();
  // The conversion makes this thread use its converter before the other one replaces it, which is
  // the situation under test.
  if (VEKString::setDefaultConverter(1252) != 0 || unitsOfTheSameBytes() != 2)
    std::exit(2);
  UConverter* set = nullptr;
  std::thread other([&] {
    VEKString::setDefaultConverter(1208);
    // Keeps the address of the new converter, to be compared after the join with what the first
    // thread finds.
    set = &VEKString::getDefaultConverter();
  });
  other.join();
  // Both must hold: the same converter object, and the two bytes now read as one UTF-8 character
  // instead of two.
  std::exit(&VEKString::getDefaultConverter() == set && unitsOfTheSameBytes() == 1 ? 0 : 1);
}

TEST(ThreadDeathTest, AConverterSetElsewhereIsSeenAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(aConverterSetElsewhereIsSeenAtOnce(), ::testing::ExitedWithCode(0), "");
}

} // namespace
