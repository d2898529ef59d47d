// Result-type sniffing: the kind table, the texts that are and are not recognised, the stream form
// (it consumes what it looked at), a buffer without terminating NUL, and the check-section reader.
#include "results/tests/result_test_support.h"

#include <cstring>

#include "results/res_type_check.h"

namespace {

TEST(ResTypeCheck, KindsOfResultTypes) {
  // The index is the result type and the entry its kind: type 10 gives 2, type 24 gives 8. Types
  // 0, 30 and 31 have no kind and give 0, like the values outside the table below.
  const long kinds[32] = {0, 9, 1, 1, 4, 4, 4, 5, 5, 5, 2, 2, 2, 3, 3, 3,
                          6, 6, 7, 7, 1, 1, 1, 1, 8, 1, 1, 1, 1, 1, 0, 0};
  for (long type = 0; type < 32; ++type)
    EXPECT_EQ(VEKDResTypeCheck::kindOfResultType(type), kinds[type]) << type;
  EXPECT_EQ(VEKDResTypeCheck::kindOfResultType(-1), 0);
  EXPECT_EQ(VEKDResTypeCheck::kindOfResultType(1000), 0);
}

TEST(ResTypeCheck, RecognisedTexts) {
  struct Case {
    const char* text;
    long kind;
  };
  // Leading blanks and line breaks are skipped, but a byte order mark is not. Keywords must match
  // in case, and the STAT header must be complete. A type number that is missing, negative or too
  // large gives kind 0.
  const Case cases[] = {
      {" \n\t VEK-RESULT-TYPE       10\n", 2},
      {"VEK-RESULT-TYPE 24", 8},
      {"STAT Statistic result,string,STAT Linear regression result\n1 2 3", 8},
      {"STAT Statistic result,string,STAT Linear regression", 0},
      {"VEK-RESULT-TYPE 30", 0},
      {"VEK-RESULT-TYPE -1", 0},
      {"VEK-RESULT-TYPE +1", 9},
      {"VEK-RESULT-TYPE", 0},
      {"VEK-RESULT-TYPE 99999999999999999999999", 0},
      {"   <?xml version=\"1.0\"?><PMML/>", 10},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", 0},
      {"vek-result-type 10", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    // Length -1 means that the text ends at its NUL. Both ways of giving the length must lead to
    // the same kind.
    EXPECT_EQ(VEKDResTypeCheck(c.text, -1).kind, c.kind) << c.text;
    EXPECT_EQ(VEKDResTypeCheck(c.text, static_cast<long>(std::strlen(c.text))).kind, c.kind) << c.text;
  }
  EXPECT_EQ(VEKDResTypeCheck(nullptr, 10).kind, 0);
}

TEST(ResTypeCheck, LengthBoundsEveryComparison) {
  // A buffer without NUL: only the given characters are looked at.
  const char bytes[] = {'<', '?', 'x', 'm', 'l'};
  EXPECT_EQ(VEKDResTypeCheck(bytes, 5).kind, 10);
  EXPECT_EQ(VEKDResTypeCheck(bytes, 4).kind, 0);
  // The prefix and its blank take 16 characters, so length 18 ends after "10". Reading on would
  // give type 100, which has kind 0, and the check would fail.
  const char typed[] = {'V', 'E', 'K', '-', 'R', 'E', 'S', 'U', 'L', 'T', '-', 'T', 'Y', 'P', 'E', ' ', '1', '0', '0'};
  EXPECT_EQ(VEKDResTypeCheck(typed, 18).kind, 2); // "10", the third digit is outside
}

TEST(ResTypeCheck, StreamReadsAtMost999Characters) {
  std::string text = "VEK-RESULT-TYPE 13" + std::string(2000, ' ') + "tail";
  std::istringstream in(text);
  EXPECT_EQ(VEKDResTypeCheck(in).kind, 3);
  // The stream is left behind the characters looked at. A caller that wants to read the result
  // from its start has to go back first.
  EXPECT_EQ(in.tellg(), std::streampos(999));

  std::istringstream shortText("VEK-RESULT-TYPE 4");
  EXPECT_EQ(VEKDResTypeCheck(shortText).kind, 4);

  // The NUL ends the text after the two blanks, so the type behind it is not seen.
  std::string withNul = std::string("  ") + '\0' + "VEK-RESULT-TYPE 4";
  std::istringstream nul(withNul);
  EXPECT_EQ(VEKDResTypeCheck(nul).kind, 0);
}

class CheckSectionTest : public MessageInstanceTest {};

TEST_F(CheckSectionTest, TextOfTheFirstSection) {
  struct Case {
    const char* document;
    const char* expected; // null: no text
  };
  // The first section in document order counts, even if it is the root element, and blank text
  // before the CDATA is skipped. An empty section gives null, the same as no section.
  const Case cases[] = {
      {"<PMML><Extension><X-VEKCheckSection><![CDATA[a<b\nc]]></X-VEKCheckSection></Extension>"
       "<Extension><X-VEKCheckSection><![CDATA[second]]></X-VEKCheckSection></Extension></PMML>",
       "a<b\nc"},
      {"<PMML><Extension><X-VEKCheckSection>\n  <![CDATA[after blank]]></X-VEKCheckSection></Extension></PMML>",
       "after blank"},
      {"<PMML><Extension><X-VEKCheckSection/></Extension></PMML>", nullptr},
      {"<PMML><Header/></PMML>", nullptr},
      {"<X-VEKCheckSection><![CDATA[root]]></X-VEKCheckSection>", "root"},
  };
  for (const Case& c : cases) {
    VEKDOMDocument parsed;
    ASSERT_EQ(reparse(c.document, parsed), 0) << c.document;
    char* text = vekGetCheckSectionText(parsed);
    if (c.expected)
      EXPECT_STREQ(text, c.expected) << c.document;
    else
      EXPECT_EQ(text, nullptr) << c.document;
    // The text belongs to the caller and is an array. Deleting null does nothing, so the cases
    // without text need no branch.
    delete[] text;
  }
}

} // namespace
