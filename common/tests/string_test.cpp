// Tests of VEKString: sharing and copy on write, buffer growth, byte comparison, and the character
// operations that count UTF-16 units on multi-byte text. Every test runs with UTF-8 as the thread's
// code page, whatever the process's locale.
#include "common/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds VEKString values from literal UTF-8 bytes, changes or queries them, and compares the
// outcome byte for byte, often from tables of cases. The converter is fixed before a test body
// runs, because unit counts, searches and cuts depend on how the bytes decode. The address from
// c_str() is the probe for sharing: equal addresses mean one text with several holders, a
// different one means that a holder has moved to its own buffer. The multi-byte tests use a text
// whose byte and unit positions differ, so mixing up the two gives wrong results.
class StringTest : public ::testing::Test {
protected:
  // A failed assertion here is fatal, so the test body does not run with another converter.
  void SetUp() override { ASSERT_EQ(VEKString::setDefaultConverter(VEKString("UTF-8")), 0); }
};

// The explicit length keeps embedded NUL bytes; building from the pointer alone would stop at the
// first one.
std::string bytes(const VEKString& s) { return std::string(s.c_str(), s.length()); }

// U+1D11E MUSICAL SYMBOL G CLEF: 4 UTF-8 bytes, 2 UTF-16 units.
const char* const kClef = "\xF0\x9D\x84\x9E";
// U+3000 IDEOGRAPHIC SPACE, a blank in 3 UTF-8 bytes.
const char* const kIdeographicSpace = "\xE3\x80\x80";

TEST_F(StringTest, EveryEmptyConstructionSharesTheEmptyText) {
  const char* empty = VEKString().c_str();
  const char data[] = "abc";
  // data is not empty, yet a length of 0 must lead to the shared text, even for the linked buffer,
  // which may not keep the address it was given.
  std::vector<VEKString> cases = {VEKString(nullptr), VEKString(""), VEKString(data, 0), VEKString(0, 'x'),
                                  VEKString::linkBuffer(data, 0)};
  for (const VEKString& s : cases) {
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.c_str(), empty);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.ulength(), 0u);
  }
}

TEST(StringRepTest, CapacityIsThePowerOfTwoAboveTheLength) {
  struct Case {
    // The capacity is strictly greater than n, which leaves room for the NUL: 15 bytes fit 16, but
    // 16 bytes need 32.
    unsigned n, capacity;
  } cases[] = {{0, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 64}, {1000, 1024}, {1024, 2048}};
  for (const Case& c : cases)
    EXPECT_EQ(VEKStringRep::capacity(c.n), c.capacity) << c.n;
  // The next power of two is 2^32, which a 32-bit unsigned cannot hold; the call has to throw
  // rather than wrap to 0.
  EXPECT_THROW(VEKStringRep::capacity(0x80000000u), std::bad_alloc);
}

TEST_F(StringTest, AppendingPastFifteenBytesMovesToANewBufferThenGrowsInPlace) {
  VEKString s(15, 'a');
  const char* sixteen = s.c_str();
  s += 'b'; // 16 bytes no longer fit a 16-byte buffer with its NUL
  const char* thirtyTwo = s.c_str();
  EXPECT_NE(thirtyTwo, sixteen);
  // Lengths 17 to 31 still fit 32 bytes with the NUL, so the address must not change; the 32nd
  // byte, added after the loop, no longer fits.
  while (s.length() < 31) {
    s += 'c';
    EXPECT_EQ(s.c_str(), thirtyTwo) << s.length();
  }
  s += 'd';
  EXPECT_NE(s.c_str(), thirtyTwo);
  EXPECT_EQ(bytes(s), std::string(15, 'a') + "b" + std::string(15, 'c') + "d");
}

TEST_F(StringTest, ChangingACopyLeavesTheOtherHoldersUnchanged) {
  VEKString original("hello");
  struct Case {
    const char* name;
    void (*change)(VEKString&);
    const char* expected;
  } cases[] = {
      {"append", [](VEKString& s) { s.append(" world"); }, "hello world"},
      {"append n", [](VEKString& s) { s.append(2, '!'); }, "hello!!"},
      {"assign char", [](VEKString& s) { s = 'x'; }, "x"},
      {"insert", [](VEKString& s) { s.insert(0, VEKString(">")); }, ">hello"},
      {"replace", [](VEKString& s) { s.replace(1, 3, VEKString("ipp")); }, "hippo"},
      {"leftJustify", [](VEKString& s) { s.leftJustify(3, ' '); }, "hel"},
      {"strip", [](VEKString& s) { s = VEKString(" a "); s.stripBlanks(); }, "a"},
  };
  for (const Case& c : cases) {
    VEKString copy(original);
    // A third holder that is left alone: it must still share the text with original afterwards,
    // which shows that only the changed copy was detached.
    VEKString other(original);
    EXPECT_EQ(copy.c_str(), original.c_str()) << c.name; // shared, not copied
    c.change(copy);
    EXPECT_EQ(bytes(copy), c.expected) << c.name;
    EXPECT_EQ(bytes(original), "hello") << c.name;
    EXPECT_EQ(other.c_str(), original.c_str()) << c.name;
  }
}

TEST_F(StringTest, EmbeddedNulBytesSurviveCopyOnWrite) {
  const char data[] = {'a', '\0', 'b'};
  VEKString s(data, 3);
  VEKString copy(s);
  copy += 'c';
  EXPECT_EQ(bytes(s), std::string(data, 3));
  EXPECT_EQ(bytes(copy), std::string(data, 3) + "c");
}

TEST_F(StringTest, SelfAppendDoublesTheText) {
  VEKString s("ab");
  // Source and target are one object, so growing the target must not lose the bytes still to be
  // read.
  s.append(s);
  s.append(s);
  EXPECT_EQ(bytes(s), "abababab");
}

TEST_F(StringTest, CompareReadsBytesAsSigned) {
  struct Case {
    const char *a, *b;
    // Byte 0xE9 is -23 as a signed char and so sorts before 'a' (97); read as unsigned it would be
    // 233 and the sign would flip. A text that is a prefix of the other comes first.
    int expected;
  } cases[] = {{"abc", "abd", -1}, {"ab", "abc", -1},  {"abc", "ab", 1}, {"\xE9t\xE9", "a", -1},
               {"a", "\xE9", 1},   {"same", "same", 0}, {"", "", 0},      {"", "a", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(VEKString(c.a).compare(VEKString(c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST_F(StringTest, EqualityWithCTextIsExactBytes) {
  VEKString s("Abc");
  EXPECT_TRUE(s == "Abc");
  EXPECT_FALSE(s == "abc");
  EXPECT_FALSE(s == "Abc ");
  EXPECT_TRUE(s != "Ab");
  EXPECT_TRUE(VEKString() == nullptr);
  EXPECT_TRUE(VEKString() == "");
  EXPECT_TRUE(s != nullptr);
}

TEST_F(StringTest, StartsWith) {
  VEKString s("prefix-rest");
  EXPECT_EQ(s.startsWith(VEKString("prefix")), 1);
  EXPECT_EQ(s.startsWith(VEKString("")), 1);
  EXPECT_EQ(s.startsWith(VEKString("rest")), 0);
  EXPECT_EQ(VEKString("pre").startsWith(VEKString("prefix")), 0);
}

TEST_F(StringTest, ConcatenationTreatsNullAsEmpty) {
  EXPECT_EQ(bytes(VEKString("a") + VEKString("b")), "ab");
  EXPECT_EQ(bytes(VEKString("a") + static_cast<const char*>(nullptr)), "a");
  EXPECT_EQ(bytes(static_cast<const char*>(nullptr) + VEKString("b")), "b");
  EXPECT_EQ(bytes("x" + VEKString("y") + "z"), "xyz");
}

// "hé𝄞llo wörld": positions count UTF-16 units, lengths count bytes.
class MultiByteTest : public StringTest {
protected:
  // Unit positions: h 0, é 1, the clef 2 and 3, llo 4 to 6, the space 7, w 8, ö 9, rld 10 to 12.
  // The member is built with the fixture object, before SetUp sets the converter.
  VEKString text{(std::string("h\xC3\xA9") + kClef + "llo w\xC3\xB6rld").c_str()};
};

TEST_F(MultiByteTest, LengthCountsBytesAndUlengthUnits) {
  EXPECT_EQ(text.length(), 17u);
  EXPECT_EQ(text.ulength(), 13u);
}

TEST_F(MultiByteTest, FindReturnsUnitIndexes) {
  struct Case {
    const char* needle;
    // The search includes start: "l" from 5 gives 5, from 6 it gives 11. An empty needle is not
    // found, nor is one sought from beyond the last unit.
    unsigned start, expected;
  } cases[] = {
      {"l", 0, 4},         {"l", 5, 5},        {"l", 6, 11},        {"w\xC3\xB6", 0, 8},
      {"\xC3\xB6", 0, 9},  {kClef, 0, 2},      {"", 0, VEKString::npos}, {"l", 14, VEKString::npos},
      {"x", 0, VEKString::npos}, {"d", 12, 12}, {"d", 13, VEKString::npos},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text.find(VEKString(c.needle), c.start), c.expected) << c.needle << "@" << c.start;
  EXPECT_EQ(text.find('o', 0), 6u);
  EXPECT_EQ(text.occurrencesOf(VEKString("l")), 3u);
  EXPECT_EQ(text.occurrencesOf(VEKString("")), 0u);
  // Matches do not overlap: after the one at 0 the search goes on at 2, so the count is 2, not 3.
  EXPECT_EQ(VEKString("aaaa").occurrencesOf(VEKString("aa")), 2u);
}

TEST_F(MultiByteTest, SubstrCutsAtUnitsNotBytes) {
  struct Case {
    // Both count units: (1, 3) takes é with 1 unit and the clef with 2, which makes 6 bytes.
    unsigned pos, n;
    std::string expected;
  } cases[] = {
      {0, 2, "h\xC3\xA9"},
      {1, 3, std::string("\xC3\xA9") + kClef},
      {8, VEKString::npos, "w\xC3\xB6rld"},
      {8, 100, "w\xC3\xB6rld"},
      {13, 5, ""},
      {99, 1, ""}, // beyond the end: empty rather than a crash
  };
  for (const Case& c : cases)
    EXPECT_EQ(bytes(text.substr(c.pos, c.n)), c.expected) << c.pos << "," << c.n;
  EXPECT_EQ(bytes(VEKString(text, 9, 3)), "\xC3\xB6rl");
  EXPECT_EQ(VEKString(text, 0, VEKString::npos).c_str(), text.c_str());
}

TEST_F(MultiByteTest, InsertAndReplacePinPositionsToTheText) {
  struct Case {
    // A position past the end is pulled back to the end, so (50, 3) appends the "!". A count that
    // is too large stops there too: (9, 50) replaces ö and the rld after it.
    unsigned pos, n;
    const char* with;
    std::string expected;
  } cases[] = {
      {1, 1, "e", std::string("he") + kClef + "llo w\xC3\xB6rld"},
      {2, 2, "", "h\xC3\xA9llo w\xC3\xB6rld"},
      {0, 0, "", std::string("h\xC3\xA9") + kClef + "llo w\xC3\xB6rld"},
      {50, 3, "!", std::string("h\xC3\xA9") + kClef + "llo w\xC3\xB6rld!"},
      {9, 50, "\xC3\xA4", std::string("h\xC3\xA9") + kClef + "llo w\xC3\xA4"},
  };
  for (const Case& c : cases) {
    VEKString s(text);
    s.replace(c.pos, c.n, VEKString(c.with));
    EXPECT_EQ(bytes(s), c.expected) << c.pos << "," << c.n;
  }
  VEKString s("ac");
  s.insert(1, VEKString("\xC3\xA9"));
  s.insert(99, 2, '.');
  // The literal is split because c is a hex digit and would otherwise become part of the \xA9
  // escape.
  EXPECT_EQ(bytes(s), "a\xC3\xA9" "c..");
  EXPECT_EQ(s.ulength(), 5u);
}

TEST_F(StringTest, ChangeNeverRescansInsertedText) {
  struct Case {
    // The scan goes on after the inserted text: "aaaa" becomes "aa", which is not replaced again,
    // and "x" to "ax" ends although the replacement contains the pattern. An empty pattern changes
    // nothing.
    const char *text, *from, *to, *expected;
  } cases[] = {
      {"aaaa", "aa", "a", "aa"},
      {"xx", "x", "ax", "axax"},
      {"abc", "", "z", "abc"},
      {"a-b-c", "-", "", "abc"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e\xCC\x81", "e\xCC\x81te\xCC\x81"},
  };
  for (const Case& c : cases) {
    VEKString s(c.text);
    s.change(VEKString(c.from), VEKString(c.to));
    EXPECT_EQ(bytes(s), c.expected) << c.text;
  }
  VEKString self("ab");
  // The pattern has to stay readable while its own text is being replaced.
  self.change(self, VEKString("abab")); // the pattern is the string being changed
  EXPECT_EQ(bytes(self), "abab");
}

TEST_F(StringTest, WordsAreRunsOfNonBlanks) {
  VEKString s((std::string("  a  bb ") + kIdeographicSpace + "\t" + kClef + "c\n").c_str());
  EXPECT_EQ(s.numWords(), 3u);
  struct Case {
    unsigned n;
    std::string expected;
  } cases[] = {{0, ""}, {1, "a"}, {2, "bb"}, {3, std::string(kClef) + "c"}, {4, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(bytes(s.word(c.n)), c.expected) << c.n;
  EXPECT_EQ(VEKString("  a  bb ").numWords(), 2u);
  EXPECT_EQ(VEKString().numWords(), 0u);
  EXPECT_EQ(VEKString(" \t ").numWords(), 0u);
}

TEST_F(StringTest, StripRemovesAllKindsOfBlanks) {
  struct Case {
    std::string text, leading, trailing, both;
  } cases[] = {
      {"  ab  ", "ab  ", "  ab", "ab"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"x", "x", "x", "x"},
      {std::string("\t") + kIdeographicSpace + "a" + kClef + " \t" + kIdeographicSpace,
       std::string("a") + kClef + " \t" + kIdeographicSpace, std::string("\t") + kIdeographicSpace + "a" + kClef,
       std::string("a") + kClef},
      {std::string(kClef) + " ", std::string(kClef) + " ", kClef, kClef},
  };
  for (const Case& c : cases) {
    VEKString leading(c.text.c_str()), trailing(c.text.c_str()), both(c.text.c_str());
    EXPECT_EQ(bytes(leading.stripLeadingBlanks()), c.leading) << c.text;
    EXPECT_EQ(bytes(trailing.stripTrailingBlanks()), c.trailing) << c.text;
    EXPECT_EQ(bytes(both.stripBlanks()), c.both) << c.text;
    // A unit count left over from before the strip would differ from that of a freshly built
    // string.
    EXPECT_EQ(both.ulength(), VEKString(c.both.c_str()).ulength()) << c.text;
  }
}

TEST_F(StringTest, StripOfOnlyBlanksGivesTheSharedEmptyText) {
  VEKString s(" \t ");
  s.stripLeadingBlanks();
  EXPECT_EQ(s.c_str(), VEKString().c_str());
}

TEST_F(StringTest, LeftJustifyNeverCutsACharacter) {
  struct Case {
    std::string text;
    // The width counts bytes. In ééé (6 bytes) with width 5, two characters take 4 bytes and the
    // third would end at 6, so one pad fills the fifth byte. With width 1 no character fits and
    // only the pad is left.
    unsigned width;
    std::string expected;
  } cases[] = {
      {"abc", 5, "abc**"},
      {"abcdefg", 5, "abcde"},
      {"abcde", 5, "abcde"},
      {"", 3, "***"},
      {"abc", 0, ""},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 5, "\xC3\xA9\xC3\xA9*"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 1, "*"},
      {std::string("a") + kClef + "b", 4, "a***"}, // the surrogate pair stays whole
      {std::string("a") + kClef + "b", 5, std::string("a") + kClef},
  };
  for (const Case& c : cases) {
    VEKString s(c.text.c_str());
    s.leftJustify(c.width, '*');
    EXPECT_EQ(bytes(s), c.expected) << c.text << "/" << c.width;
    EXPECT_EQ(s.length(), c.width);
  }
}

TEST_F(StringTest, LeftJustifyOfALongMultiByteTextCutsOnce) {
  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += "\xE2\x82\xAC"; // the euro sign, 3 bytes
  VEKString s(text.c_str());
  s.leftJustify(10000, '-');
  EXPECT_EQ(s.length(), 10000u);
  // 3333 whole characters take 9999 bytes, and one '-' fills the last byte.
  EXPECT_EQ(s.ulength(), 3333u + 1u);
  EXPECT_EQ(bytes(s).substr(0, 9999), text.substr(0, 9999));
}

TEST_F(StringTest, ToUpperUsesFullCaseMappingAndTheLocale) {
  VEKLocale german(new icu::Locale("de"));
  VEKLocale turkish(new icu::Locale("tr"));
  struct Case {
    const char* text;
    // The upper-case text can differ in length: ß becomes SS, and under the Turkish locale i
    // becomes İ (U+0130), 2 bytes from 1.
    VEKLocale* locale;
    const char* expected;
  } cases[] = {
      {"stra\xC3\x9F" "e", &german, "STRASSE"},
      {"i", &german, "I"},
      {"i", &turkish, "\xC4\xB0"},
      {"", &german, ""},
  };
  for (const Case& c : cases) {
    VEKString s(c.text);
    EXPECT_EQ(bytes(s.toUpper(*c.locale)), c.expected) << c.text;
  }
  VEKString a("Stra\xC3\x9F" "e"), b("STRASSE");
  EXPECT_EQ(a.icompare(b, german), 0);
  EXPECT_EQ(bytes(a), "Stra\xC3\x9F" "e");
  EXPECT_EQ(VEKString("abc").icompare(VEKString("ABD"), german), -1);
}

TEST_F(StringTest, LinkedBufferIsWrappedAndNeverWritten) {
  char buffer[] = "  linked  ";
  // The string points into buffer, so buffer has to outlive it; being declared first, it is
  // destroyed last.
  VEKString s = VEKString::linkBuffer(buffer, 10);
  EXPECT_EQ(s.c_str(), buffer);
  EXPECT_EQ(s.length(), 10u);
  VEKString stripped(s);
  stripped.stripBlanks();
  VEKString upper = VEKString::linkBuffer(buffer);
  VEKLocale root(new icu::Locale("en"));
  upper.toUpper(root);
  // Only the two blanks and "li" are linked. Writing the x in place would overwrite the n that
  // follows them in buffer.
  VEKString appended = VEKString::linkBuffer(buffer, 4);
  appended += 'x';
  EXPECT_STREQ(buffer, "  linked  ");
  EXPECT_EQ(bytes(stripped), "linked");
  EXPECT_EQ(bytes(upper), "  LINKED  ");
  EXPECT_EQ(bytes(appended), "  lix");
}

TEST_F(StringTest, IStringCountsFromOne) {
  IString s("abc");
  EXPECT_EQ(bytes(s.subString(2)), "bc");
  EXPECT_EQ(bytes(s.subString(2, 5, '.')), "bc...");
  EXPECT_EQ(bytes(s.subString(1, 2, '.')), "ab");
  EXPECT_EQ(bytes(s.subString(0, 2, '.')), ".."); // position 0 is outside: no crash
  EXPECT_EQ(bytes(IString(" x y ").word(2)), "y");
  EXPECT_EQ(bytes(IString("a") + IString("b")), "ab");
}

TEST_F(StringTest, StreamExtractionHonoursTheWidth) {
  std::istringstream in("  abcdef ghi\njkl");
  VEKString s("old");
  // As with a char array, a width of 4 leaves room for the NUL and takes 3 characters. It holds
  // for one extraction, so the next reads the rest of the word.
  in.width(4);
  in >> s;
  EXPECT_EQ(bytes(s), "abc");
  in >> s;
  EXPECT_EQ(bytes(s), "def");
  getline(in, s, '\n');
  EXPECT_EQ(bytes(s), " ghi");
  getline(in, s, '\n');
  EXPECT_EQ(bytes(s), "jkl");
  in >> s;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(s.length(), 0u);
}

TEST_F(StringTest, WordIteratorWalksTheWords) {
  VEKString s("  one two\tthree  ");
  VEKString::WordIterator it(s);
  EXPECT_EQ(bytes(it.next()), "one");
  char* second = it.nextAsNewStr();
  EXPECT_STREQ(second, "two");
  // The array comes from new[] and belongs to the caller, even when no word is left and it holds
  // only the NUL.
  delete[] second;
  EXPECT_EQ(bytes(it.next()), "three");
  EXPECT_EQ(it.next().length(), 0u);
  char* none = it.nextAsNewStr();
  EXPECT_STREQ(none, "");
  delete[] none;
  EXPECT_EQ(it.reset(), 2u);
  EXPECT_EQ(bytes(it.next()), "one");
}

TEST_F(StringTest, InvalidBytesAreSubstitutedNotFatal) {
  // In order: a lead byte with nothing after it, a lead byte followed by "(", bytes that never
  // occur in UTF-8, an encoded surrogate (U+D800), and the clef without its last byte.
  const char* cases[] = {"\xC3", "a\xC3\x28" "b", "\xFF\xFE\xFD", "\xED\xA0\x80", "\xF0\x9D\x84"};
  VEKLocale english(new icu::Locale("en"));
  for (const char* text : cases) {
    VEKString s(text);
    EXPECT_GT(s.ulength(), 0u) << text;
    // Only the second text holds a b, as its last unit, so the index is ulength() - 1 however many
    // units the broken bytes turn into.
    EXPECT_EQ(s.find(VEKString("b")), std::strchr(text, 'b') ? s.ulength() - 1 : VEKString::npos) << text;
    VEKString t(s);
    t.toUpper(english).stripBlanks().leftJustify(2, '*');
    EXPECT_EQ(t.length(), 2u);
    EXPECT_EQ(bytes(s), text); // reading never rewrites the bytes
  }
}

TEST_F(StringTest, HugeTextsKeepCountsConsistent) {
  std::string text;
  const unsigned n = 1u << 20;
  text.reserve(3 * n);
  for (unsigned i = 0; i < n; ++i)
    text += (i % 2) ? "a" : "\xC3\xA9";
  VEKString s(text.c_str());
  EXPECT_EQ(s.length(), 3 * n / 2);
  EXPECT_EQ(s.ulength(), n);
  EXPECT_EQ(s.find(VEKString("aa")), VEKString::npos);
  EXPECT_EQ(s.occurrencesOf(VEKString("\xC3\xA9" "a")), n / 2);
  VEKString part = s.substr(n - 2);
  EXPECT_EQ(bytes(part), "\xC3\xA9" "a");
  // The insertion point is a unit index: n/2 = 524288 lies at byte 786432, as the units before it
  // average 1.5 bytes.
  s.insert(n / 2, VEKString("|"));
  EXPECT_EQ(s.find(VEKString("|")), n / 2);
  EXPECT_EQ(s.length(), 3 * n / 2 + 1);
}

} // namespace
