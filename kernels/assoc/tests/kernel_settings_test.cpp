// Tests of the kernel's parameter and option blocks: settings taken over and refused, every power
// option word with its checks (a table of option texts and the blocks or the message they give),
// splitting the options text, the trace lines of the settings, and the status reporter.
#include "kernels/assoc/kernel_settings.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "db/records/taxonomy.h"
#include "kernels/assoc/tests/assoc_test_support.h"

namespace {

// Pairs the two blocks that one read fills. Tests declare a new pair for each read, so what one
// options text leaves behind can't reach the next check.
struct Blocks {
  VEKAKernelParameters parameters;
  VEKAKernelOptions options;
};

// Reads settings with the given options text (null: none) into fresh blocks.
short readWith(Blocks& blocks, const char* options, double support = 5.0, double confidence = 60.0,
               long maxRuleSize = 0) {
  // The fields not assigned below, such as the presence flags and the item constraints, keep what
  // the settings start with. Tests that need them fill the settings themselves.
  VEKAKernelSettings settings;
  settings.minSupport = support;
  settings.minConfidence = confidence;
  settings.maxRuleSize = maxRuleSize;
  settings.options = options;
  // The status is 0 when settings and options were applied and -2 when either was refused; the
  // tests compare against these two values.
  return vekAReadKernelSettings(blocks.parameters, blocks.options, settings);
}

// Every number of both blocks, for comparing whole blocks.
std::vector<double> fieldsOf(const Blocks& b) {
  // A field left out here goes unnoticed by the test that compares whole blocks, so a new number
  // in either block belongs in this list. The two paths enter only as set or not set, and of the
  // interest levels only their count, so blocks differing in path text or level values compare
  // equal.
  const VEKAKernelParameters& p = b.parameters;
  const VEKAKernelOptions& o = b.options;
  return {double(p.negativeBorder), double(p.minSupportCount), p.minSupport, p.minConfidence,
          double(p.customerMode), double(p.exactCount), double(p.constraintMode),
          double(p.noCommonAncestor), double(p.memoryBudget), double(p.memoryFloor),
          double(p.skipSecondPass), p.itemFilterRatio, double(p.maxPasses), double(p.maxItemsetLength),
          double(p.mergeThreshold), double(p.pairFilterSize), double(o.nameMapping), double(o.taxonomy),
          double(o.constraintsPresent), double(o.itemsPath != nullptr), double(o.workDirectory != nullptr),
          double(o.showItemIds), o.pValue, o.lift, o.confidenceLevel, o.interest,
          double(o.interestLevelCount), double(o.demoLimit), double(o.dateFormat)};
}

using KernelSettingsTest = AssocMessageTest;

} // namespace

// Zero means automatic support and the default confidence; a positive percentage whose hundredth is
// below every double still asks for the least support and confidence there is, never for zero.
TEST_F(KernelSettingsTest, TheSmallestPositivePercentagesStayPositive) {
  // Dividing this value by 100 in double arithmetic rounds to 0, and 0 has a meaning of its own in
  // both settings. That makes it the hardest case for the conversion from percent to fraction.
  const double tiny = std::numeric_limits<double>::denorm_min();  // 4.9e-324
  Blocks b;
  ASSERT_EQ(0, readWith(b, nullptr, tiny, tiny));
  EXPECT_GT(b.parameters.minSupport, 0.0);
  EXPECT_GT(b.parameters.minConfidence, 0.0);
  // The upper bound tells a tiny confidence from the default: 0.25 would also pass the test for
  // being positive.
  EXPECT_LT(b.parameters.minConfidence, 1e-300);
  Blocks zero;
  ASSERT_EQ(0, readWith(zero, nullptr, 0.0, 0.0));
  // Zero is treated differently in the two settings: the support stays 0.0 here, while the
  // confidence is replaced by 0.25.
  EXPECT_EQ(0.0, zero.parameters.minSupport);
  EXPECT_EQ(0.25, zero.parameters.minConfidence);
}

TEST_F(KernelSettingsTest, SettingsAreTakenOverAsFractions) {
  Blocks b;
  ASSERT_EQ(0, readWith(b, nullptr, 5.0, 0.0));
  // Settings arrive as percentages and are kept as fractions, so 5.0 becomes 0.05.
  EXPECT_DOUBLE_EQ(0.05, b.parameters.minSupport);
  // The count holds -2 while the support is given as a fraction. The -supcnt word replaces it and
  // puts -2.0 into the fraction instead.
  EXPECT_EQ(-2, b.parameters.minSupportCount);
  EXPECT_EQ(0.25, b.parameters.minConfidence); // 0 percent asks for the default
  // A maximum rule size of 0 in the settings means no limit, which the block expresses as -1.
  EXPECT_EQ(-1, b.parameters.maxItemsetLength);
  EXPECT_EQ(250, b.parameters.maxPasses);
  // This is 128 x 1048576 bytes. The -buf word counts in the same unit: 0.5 gives 524288 in the
  // table of accepted words.
  EXPECT_EQ(134217728, b.parameters.memoryBudget);
  EXPECT_EQ(0, b.options.taxonomy);

  Blocks limited;
  ASSERT_EQ(0, readWith(limited, "-maxpasses 10", 5.0, 60.0, 4));
  EXPECT_EQ(4, limited.parameters.maxItemsetLength);
  EXPECT_EQ(10, limited.parameters.maxPasses); // the option overrides the settings
}

TEST_F(KernelSettingsTest, SettingsOutsideTheUnitRangeAreRefused) {
  struct Case {
    // Support and confidence are given in percent, but the text expected in the message is the
    // fraction: 150 is reported as 1.5 and -10 as -0.1.
    double support, confidence;
    long message;
    const char* text;
  } cases[] = {
      {5.0, 150.0, 8029, "1.5"},
      {5.0, -10.0, 8029, "-0.1"},
      {150.0, 60.0, 8028, "1.5"},
      {-1.0, 60.0, 8028, "-0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Without the reset, the number left by the previous case could satisfy the check, since
    // neighbouring cases expect the same message.
    VEKMsg::resetMessage();
    Blocks b;
    // The options text is valid by itself, so the refusal can only come from the settings. It also
    // gives the last check of the loop something to look for: -neg would have set negativeBorder
    // to 1.
    EXPECT_EQ(-2, readWith(b, "-neg", c.support, c.confidence));
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    EXPECT_EQ(std::string(c.text), std::string(VEKMsg::getLastMessageArg1().c_str()));
    EXPECT_EQ(0, b.parameters.negativeBorder); // nothing of the options was applied
  }
}

TEST_F(KernelSettingsTest, PresenceFlagsAndConstraints) {
  VEKArray<VEKString> names(VEKString(""), 1);
  names.add(VEKString("A"));
  VEKDItemConstraints constraints(1, &names);
  VEKAKernelSettings settings;
  settings.minSupport = 10;
  // The flags say that a taxonomy and name mappings exist without any options text. The words -tax
  // and -names set the same two fields of the options block.
  settings.taxonomyPresent = 1;
  settings.nameMappingsPresent = 1;
  settings.itemConstraints = &constraints;
  Blocks b;
  ASSERT_EQ(0, vekAReadKernelSettings(b.parameters, b.options, settings));
  EXPECT_EQ(1, b.options.taxonomy);
  EXPECT_EQ(1, b.options.nameMapping);
  EXPECT_EQ(1, b.options.constraintsPresent);
  // Comparing addresses shows that the options refer to the caller's object and not to a copy, so
  // the constraints have to live as long as the options are used.
  EXPECT_EQ(&constraints, b.options.itemConstraints);
}

// Option texts that are accepted, with what they leave in the blocks.
TEST_F(KernelSettingsTest, AcceptedOptionWords) {
  using Check = std::function<void(const Blocks&)>;
  // Each case is one options text read into new blocks with 5 percent support and 60 percent
  // confidence; its check looks at the fields that the words should have changed.
  struct Case {
    const char* options;
    Check check;
  } cases[] = {
      {"-sup 2 -supcnt 40", [](const Blocks& b) {
         // Count and fraction exclude each other and the later word wins: -supcnt stores 40 and
         // overwrites the 0.02 of -sup with -2.0.
         EXPECT_EQ(40, b.parameters.minSupportCount);
         EXPECT_EQ(-2.0, b.parameters.minSupport);
       }},
      {"-supcnt 40 -sup 2", [](const Blocks& b) {
         // In the opposite order -sup takes the count back to -2, so the 40 is gone.
         EXPECT_EQ(-2, b.parameters.minSupportCount);
         EXPECT_DOUBLE_EQ(0.02, b.parameters.minSupport);
       }},
      {"-sup -1", [](const Blocks& b) { EXPECT_EQ(-0.01, b.parameters.minSupport); }},
      {"-sup 150", [](const Blocks& b) { EXPECT_DOUBLE_EQ(1.5, b.parameters.minSupport); }},
      {"-supcnt -1", [](const Blocks& b) { EXPECT_EQ(-1, b.parameters.minSupportCount); }},
      {"-conf -100", [](const Blocks& b) { EXPECT_EQ(-1.0, b.parameters.minConfidence); }},
      {"-conf -200", [](const Blocks& b) { EXPECT_EQ(-2.0, b.parameters.minConfidence); }},
      {"-conf 0", [](const Blocks& b) { EXPECT_EQ(0.25, b.parameters.minConfidence); }},
      {"-conf 80", [](const Blocks& b) { EXPECT_DOUBLE_EQ(0.8, b.parameters.minConfidence); }},
      {"-demo 0 -demo 20", [](const Blocks& b) { EXPECT_EQ(20, b.options.demoLimit); }},
      {"-dateFormat yymmdd", [](const Blocks& b) { EXPECT_EQ(VEKA_DATE_YYMMDD, b.options.dateFormat); }},
      {"-dateFormat yyddd -dateFormat simpleInteger",
       [](const Blocks& b) { EXPECT_EQ(VEKA_DATE_SIMPLE_INTEGER, b.options.dateFormat); }},
      {"-dateFormat yyddd -dateFormat none", [](const Blocks& b) { EXPECT_EQ(VEKA_DATE_NONE, b.options.dateFormat); }},
      {"-buf 0.5", [](const Blocks& b) { EXPECT_EQ(524288, b.parameters.memoryBudget); }},
      {"-buf 1e300", [](const Blocks& b) { EXPECT_GT(b.parameters.memoryBudget, 0); }},
      {"-hashfilter 2", [](const Blocks& b) {
         // The value counts in thousands, so 2 gives 2000, and a filter of nonzero size also
         // switches on skipSecondPass.
         EXPECT_EQ(2000, b.parameters.pairFilterSize);
         EXPECT_EQ(1, b.parameters.skipSecondPass);
       }},
      {"-hashfilter 0", [](const Blocks& b) {
         // Size 0 switches both off together; the two fields have to stay in step.
         EXPECT_EQ(0, b.parameters.pairFilterSize);
         EXPECT_EQ(0, b.parameters.skipSecondPass);
       }},
      {"-interests 2 1.5 3", [](const Blocks& b) {
         // The first number says how many levels follow, here 2, and the next two are the levels.
         // The assertion on the count leaves the lambda before the levels are indexed if it fails.
         ASSERT_EQ(2, b.options.interestLevelCount);
         EXPECT_EQ(1.5, b.options.interestLevels[0]);
         EXPECT_EQ(3.0, b.options.interestLevels[1]);
       }},
      {"-interests 0 -exact", [](const Blocks& b) {
         // With a count of 0 no level is consumed, so the next word must be read as an option:
         // exactCount proves that -exact was not swallowed.
         EXPECT_EQ(0, b.options.interestLevelCount);
         EXPECT_EQ(1, b.parameters.exactCount);
       }},
      {"-conf_level 95 -pvalue 0 -lift 1.2 -interest 2", [](const Blocks& b) {
         // Of these four values only the confidence level is a percentage, 95 becoming 0.95; the
         // others are stored as written. A p-value of exactly 0 is still accepted.
         EXPECT_DOUBLE_EQ(0.95, b.options.confidenceLevel);
         EXPECT_EQ(0.0, b.options.pValue);
         EXPECT_EQ(1.2, b.options.lift);
         EXPECT_EQ(2.0, b.options.interest);
       }},
      {"-cust -neg -noanc -itemid -exact", [](const Blocks& b) {
         EXPECT_EQ(1, b.parameters.customerMode);
         EXPECT_EQ(1, b.parameters.negativeBorder);
         // This flag is set to -1, unlike the others of this case, which are set to 1.
         EXPECT_EQ(-1, b.parameters.noCommonAncestor);
         EXPECT_EQ(1, b.options.showItemIds);
         EXPECT_EQ(1, b.parameters.exactCount);
       }},
      {"-seq", [](const Blocks& b) { EXPECT_EQ(1, b.parameters.customerMode); }},
      {"-maxseq", [](const Blocks& b) { EXPECT_EQ(1, b.parameters.customerMode); }},
      {"-filter 0.5 -merge 7 -maxpasses 3", [](const Blocks& b) {
         EXPECT_EQ(0.5, b.parameters.itemFilterRatio);
         EXPECT_EQ(7, b.parameters.mergeThreshold);
         EXPECT_EQ(3, b.parameters.maxPasses);
       }},
      {"-items /tmp/items.txt -space /tmp/work -names n.txt -tax t.txt", [](const Blocks& b) {
         EXPECT_STREQ("/tmp/items.txt", b.options.itemsPath.get());
         EXPECT_STREQ("/tmp/work", b.options.workDirectory.get());
         // For these two words the test looks at the presence flags, whereas -items and -space
         // must keep their path texts.
         EXPECT_EQ(1, b.options.nameMapping);
         EXPECT_EQ(1, b.options.taxonomy);
       }},
      // Words that are read and checked but change nothing.
      {"-par x -orx a b -data d -out o -convert c -mingap 1 -maxgap 2 -slide 0 -freq 3 -timer 4 "
       "-time -stdout -lit -nogrp -prgrp -trace -stat -rulekind -multi -newResultFormat",
       [](const Blocks& b) {
         // A read without options gives the blocks to compare with. It uses the same default
         // support and confidence as the read under test, so a difference can only come from the
         // words.
         Blocks plain;
         ASSERT_EQ(0, readWith(plain, nullptr));
         EXPECT_EQ(fieldsOf(plain), fieldsOf(b));
       }},
      {" \t \n\t ", [](const Blocks& b) { EXPECT_EQ(-2, b.parameters.minSupportCount); }},
      // Words of the settings' own reader in the same text.
      {"-VEK_MAX_DISCR_COUNT 20 -VEK_WORKING_DIRECTORY /w -exact",
       [](const Blocks& b) { EXPECT_EQ(1, b.parameters.exactCount); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Blocks b;
    // A refused text ends the whole test here, because the check would otherwise look at blocks
    // that were not filled as the case describes.
    ASSERT_EQ(0, readWith(b, c.options));
    c.check(b);
  }
}

// Option texts that are refused, with the message and its text.
TEST_F(KernelSettingsTest, RefusedOptionWords) {
  // The text is the first argument of the message. For a value that can't be read it is the option
  // with its values up to the bad one, as in -interests 2 1.5 x. In most cases with a missing
  // value it ends in a blank, as in -merge. The range messages carry an empty text.
  struct Case {
    const char* options;
    long message;
    const char* text;
  } cases[] = {
      {"-Sup 5", 8030, "-Sup"},
      {"-VEK_WORKING_DIRECTORY", 8030, "-VEK_WORKING_DIRECTORY "},
      {"-exact bogus", 8030, "bogus"},
      {"-merge abc", 8030, "-merge abc"},
      {"-merge", 8030, "-merge "},
      {"-merge 2.5", 8030, "-merge 2.5"},
      {"-sup 1,5", 8030, "-sup 1,5"},
      {"-space", 8030, "-space "},
      {"-dateFormat", 8030, "-dateFormat "},
      {"-orx a", 8030, "-orx a"},
      {"-interests 2 1.5 x", 8030, "-interests 2 1.5 x"},
      {"-interests 2 1.5", 8030, "-interests 2 1.5 "},
      {"-interests two", 8030, "-interests two"},
      {"-interests -1", 8030, "-interests -1"},
      // Not a number, or no finite one: a threshold of NaN would pass or fail every test silently.
      {"-lift nan", 8030, "-lift nan"},
      {"-interest NaN", 8030, "-interest NaN"},
      {"-sup inf", 8030, "-sup inf"},
      {"-conf -infinity", 8030, "-conf -infinity"},
      {"-buf nan", 8030, "-buf nan"},
      {"-filter 1e999", 8030, "-filter 1e999"},
      {"-interests 2 1.5 nan", 8030, "-interests 2 1.5 nan"},
      {"-sup -5", 8036, ""},
      {"-supcnt -3", 8036, ""},
      {"-conf -50", 8037, ""},
      {"-conf_level 0", 8022, ""},
      {"-pvalue -0.1", 8020, ""},
      {"-lift 0", 8021, ""},
      {"-demo 10 -demo 20", 8051, ""},
      {"-demo 10 -demo abc", 8051, ""}, // refused before the value is read
      {"-dateFormat ddmmyy", 8094, ""},
      {"-mingap 0", 8034, ""},
      {"-maxgap 0", 8033, ""},
      {"-slide -1", 8035, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Many neighbouring cases share message 8030, so a number left over from the case before would
    // hide a refusal that came without a message.
    VEKMsg::resetMessage();
    Blocks b;
    EXPECT_EQ(-2, readWith(b, c.options));
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    EXPECT_EQ(VEK_COMP_KERNEL, VEKMsg::getLastComponent());
    EXPECT_EQ(std::string(c.text), std::string(VEKMsg::getLastMessageArg1().c_str()));
  }
}

// This suite runs without the message fixture used above, so the status alone has to carry the
// refusal.
TEST(KernelOptionsTest, RefusalWithoutMessageInstanceStillFails) {
  Blocks b;
  EXPECT_EQ(-2, readWith(b, "-lift -1"));
}

TEST(KernelOptionsTest, TokenizingKeepsEveryWord) {
  // The tokenizer takes a writable buffer, which is why the tests pass the address of a string's
  // first character and not a literal.
  std::string blanks = " \t\n  \t";
  char** argv = nullptr;
  // Slot 0 of the vector is reserved and null, words start at slot 1, and the returned count
  // includes slot 0. A text of blanks alone therefore gives 1, with the closing null in slot 1.
  EXPECT_EQ(1, vekATokenizeOptions(&blanks[0], argv));
  EXPECT_EQ(nullptr, argv[0]);
  EXPECT_EQ(nullptr, argv[1]);
  // The caller owns the vector and releases it as an array. It has to go before argv is handed to
  // the next call, which puts a new vector there.
  delete[] argv;

  // 100 words outgrow the first vector of 64 entries.
  std::string text;
  // Blank and tab take turns as separators: words 0, 3, 6 and so on follow a tab, the others a
  // blank.
  for (int i = 0; i < 100; ++i)
    text += (i % 3 == 0 ? "\t" : " ") + std::to_string(i);
  // 100 words and the reserved slot make 101; the closing null is in slot 101, so the vector needs
  // 102 entries.
  EXPECT_EQ(101, vekATokenizeOptions(&text[0], argv));
  EXPECT_EQ(nullptr, argv[0]);
  for (int i = 0; i < 100; ++i)
    EXPECT_STREQ(std::to_string(i).c_str(), argv[i + 1]);
  EXPECT_EQ(nullptr, argv[101]);
  delete[] argv;

  // Exactly 63 words: the closing null is the one that needs the larger vector.
  std::string full;
  for (int i = 0; i < 63; ++i)
    full += "w ";
  // 63 words and the reserved slot fill entries 0 to 63, which leaves the null for entry 64.
  EXPECT_EQ(64, vekATokenizeOptions(&full[0], argv));
  EXPECT_EQ(nullptr, argv[64]);
  delete[] argv;
}

TEST(KernelOptionsTest, TraceLinesOfTheSettings) {
  // The capture has to exist before the first read. It collects the lines of both reads, which are
  // compared as one list at the end.
  KernelTraceCapture capture(VEKTRC_BASIC, true);
  Blocks b;
  // The confidence of 0 is traced as 0.25, so the lines show the values after conversion and
  // defaulting, not the percentages passed in.
  ASSERT_EQ(0, readWith(b, "-exact", 5.0, 0.0, 4));
  Blocks none;
  ASSERT_EQ(0, readWith(none, nullptr, 40.0, 60.0, 0));
  // Each read writes seven lines in a fixed order: support, confidence, length, taxonomy, name
  // mapping, item constraint and power options.
  const std::vector<std::string> expected = {
      "Minimum support (between 0 and 1) = 0.05",
      "Minimum confidence (between 0 and 1) = 0.25",
      "MaxItemsetLength = 4",
      "Taxonomy **not** present",
      "Name mapping **not** present",
      "Item constraint **not** present",
      "Power options present: -exact",
      "Minimum support (between 0 and 1) = 0.4",
      "Minimum confidence (between 0 and 1) = 0.6",
      "MaxItemsetLength **not** set",
      "Taxonomy **not** present",
      "Name mapping **not** present",
      "Item constraint **not** present",
      "No power options present",
  };
  EXPECT_EQ(expected, capture.lines());
}

TEST(KernelOptionsTest, StatusReporterWithoutMessageInstanceAsksToStop) {
  VEKAStatusReporter reporter;
  // Without a message instance the reporter answers 1, the same answer that stands for a cancel,
  // and records it in cancelState.
  EXPECT_EQ(1, reporter.report(0.5));
  EXPECT_EQ(1, reporter.cancelState);
}

TEST_F(KernelSettingsTest, StatusReporterWritesThroughTheMessageInstance) {
  VEKAStatusReporter reporter;
  reporter.phase = 8100;
  reporter.message = 8103;
  EXPECT_EQ(0, reporter.report(0.1));
  // Start values differ from the expected ones, for example -1 against iteration 0, so a status
  // call that fills nothing fails the checks.
  long phase = 0, iteration = -1, qualityId = -1, message = 0;
  double progress = 0.0, quality = -1.0;
  VEKMsg::getStatus(phase, iteration, progress, qualityId, quality, message);
  EXPECT_EQ(8100, phase);
  EXPECT_EQ(0, iteration);
  EXPECT_DOUBLE_EQ(0.1, progress);
  EXPECT_EQ(8103, message);
}

// Options texts as users and tools may mistype them: option words and values drawn at random (a
// fixed seed), including hostile values. Every text is either applied or refused with one of the
// parser's own messages; nothing crashes and no refusal comes without a message.
TEST_F(KernelSettingsTest, RandomOptionTextsAreAppliedOrRefusedWithTheirMessage) {
  // Real option words are mixed with near misses: a lone dash, a double dash, a missing dash and
  // the wrong case.
  const char* const words[] = {"-par", "-orx", "-data", "-out", "-names", "-tax", "-items", "-space", "-sup",
                               "-supcnt", "-conf", "-conf_level", "-pvalue", "-lift", "-interest", "-interests",
                               "-cust", "-seq", "-exact", "-neg", "-noanc", "-itemid", "-filter", "-merge",
                               "-maxpasses", "-buf", "-hashfilter", "-demo", "-dateFormat", "-mingap", "-maxgap",
                               "-slide", "-freq", "-time", "-trace", "-VEK_MAX_DISCR_COUNT",
                               "-VEK_WORKING_DIRECTORY", "-", "--sup", "sup", "-SUP"};
  // The values sit at the edges of number parsing: the limits of 32-bit integers, a number too
  // long for 64 bits, nan and inf, a decimal comma, hexadecimal and a leading plus. Others are
  // plain text, among them printf conversions that must not be interpreted when a message quotes
  // them.
  const char* const values[] = {"0", "1", "-1", "2", "2.5", "-100", "-200", "100", "150", "1e308", "-1e308",
                                "2147483647", "-2147483648", "99999999999999999999", "nan", "inf", "0x10",
                                "1,5", "", "abc", "yymmdd", "yyddd", "simpleInteger", "none", "%s%n%d",
                                "Äpfel", "\"quoted\"", "/tmp", "0.0000001", "+3", " 7"};
  std::mt19937 random(8030);
  // These are the eleven message numbers expected by the table of refused words. A new refusal
  // message in the parser has to be added here as well.
  const std::set<long> messages = {8020, 8021, 8022, 8030, 8033, 8034, 8035, 8036, 8037, 8051, 8094};
  for (int run = 0; run < 3000; ++run) {
    std::string text;
    // A text has 0 to 5 option words, each followed by 0 to 2 values, so missing and surplus
    // values both occur.
    const int count = static_cast<int>(random() % 6);
    for (int w = 0; w < count; ++w) {
      text += words[random() % (sizeof words / sizeof *words)];
      for (int v = static_cast<int>(random() % 3); v > 0; --v)
        text += std::string(random() % 4 == 0 ? "\t" : " ") + values[random() % (sizeof values / sizeof *values)];
      text += " ";
    }
    // The drawn text is attached to each failure of this run, so it can be copied into one of the
    // tables above.
    SCOPED_TRACE(text);
    VEKMsg::resetMessage();
    Blocks b;
    const short status = readWith(b, text.c_str());
    if (status == 0) {
      // An applied text must not leave nan or an infinity in the thresholds, even though the value
      // list contains both and numbers near the largest double.
      EXPECT_TRUE(std::isfinite(b.parameters.minSupport));
      EXPECT_TRUE(std::isfinite(b.parameters.minConfidence));
      EXPECT_GE(b.options.interestLevelCount, 0);
    } else {
      EXPECT_EQ(-2, status);
      // After the reset a refusal without a message would leave a number outside the set, so this
      // check also finds silent refusals.
      EXPECT_EQ(1u, messages.count(VEKMsg::getLastMessageNumber())) << VEKMsg::getLastMessageNumber();
    }
  }
}
