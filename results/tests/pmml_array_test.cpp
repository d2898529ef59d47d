// The Array writers: n is the larger of the count and the minimum length, entries beyond the count
// are the default, reals follow the stream's precision, texts are quoted, and a null array writes
// nothing. Every output is also read back through the document layer's Array reader.
#include "results/tests/result_test_support.h"

#include "results/pmml_array.h"

#include <cmath>
#include <limits>

namespace {

// Runs one writer on a fresh stream and returns its text; the writer's status goes to rc. The
// precision has to be set on the underlying stream, since the reals follow it.
std::string written(const std::function<short(VEKUXMLostream&)>& write, short& rc, int precision = 6) {
  std::ostringstream text;
  text.precision(precision);
  {
    // The inner block ends the XML stream before the text is taken, so nothing it might still hold
    // back is missed.
    VEKUXMLostream out(text);
    rc = write(out);
  }
  return text.str();
}

class PMMLArrayTest : public MessageInstanceTest {};

TEST_F(PMMLArrayTest, WrittenArrays) {
  VEKArray<long> ints = arrayOf<long>({3, 5});
  VEKArray<double> reals = arrayOf<double>({0.1, 2.0 / 3, -1e300});
  // Room for two values but a count of 0: n follows the count, and the element closes itself.
  VEKArray<double> none(0.0, 2);
  VEKArray<char*> texts = arrayOf<char*>({const_cast<char*>("a"), const_cast<char*>("b c")});
  VEKArray<char*> escaped = arrayOf<char*>({const_cast<char*>("x<y&z")});
  // The lambdas refer to the local arrays, so the cases can run only inside this test. A minimum
  // of 4 pads the two integers with two zeros, while -1 is below the count and leaves n at 2.
  struct Case {
    std::function<short(VEKUXMLostream&)> write;
    int precision;
    const char* expected;
  };
  const Case cases[] = {
      {[&](VEKUXMLostream& o) { return vekWriteIntArrayXML(o, &ints, 4); }, 6,
       "<Array n=\"4\" type=\"int\"> 3 5 0 0</Array>\n"},
      {[&](VEKUXMLostream& o) { return vekWriteIntArrayXML(o, &ints, -1); }, 6,
       "<Array n=\"2\" type=\"int\"> 3 5</Array>\n"},
      {[&](VEKUXMLostream& o) { return vekWriteStringArrayXML(o, &texts, 0); }, 6,
       "<Array n=\"2\" type=\"string\"> \"a\" \"b c\"</Array>\n"},
      {[&](VEKUXMLostream& o) { return vekWriteStringArrayXML(o, &escaped, 0); }, 6,
       "<Array n=\"1\" type=\"string\"> \"x&lt;y&amp;z\"</Array>\n"},
      {[&](VEKUXMLostream& o) { return vekWriteRealArrayXML(o, &none, 0); }, 6, "<Array n=\"0\" type=\"real\"/>\n"},
      {[&](VEKUXMLostream& o) { return vekWriteRealArrayXML(o, &reals, 0); }, 6,
       "<Array n=\"3\" type=\"real\"> 0.1 0.666667 -1e+300</Array>\n"},
      {[&](VEKUXMLostream& o) { return vekWriteRealArrayXML(o, &reals, 0); }, 16,
       "<Array n=\"3\" type=\"real\"> 0.1 0.6666666666666666 -1e+300</Array>\n"},
  };
  for (const Case& c : cases) {
    short rc = 1;
    EXPECT_EQ(written(c.write, rc, c.precision), c.expected);
    EXPECT_EQ(rc, 0);
  }
}

// The minimum length of 3 does not help a null array: no padded element is written, and the status
// is -2.
TEST_F(PMMLArrayTest, NullArraysWriteNothing) {
  short rc = 0;
  EXPECT_EQ(written([](VEKUXMLostream& o) { return vekWriteIntArrayXML(o, nullptr, 3); }, rc), "");
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(written([](VEKUXMLostream& o) { return vekWriteRealArrayXML(o, nullptr, 3); }, rc), "");
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(written([](VEKUXMLostream& o) { return vekWriteStringArrayXML(o, nullptr, 3); }, rc), "");
  EXPECT_EQ(rc, -2);
}

TEST_F(PMMLArrayTest, ReaderGetsTheValuesBack) {
  VEKArray<double> reals = arrayOf<double>({0.1, 2.0 / 3, 1e-7});
  short rc = 1;
  // Three values with a minimum of 5 give n = 5 and two padding zeros. Sixteen digits bring these
  // three values back exactly, though a double in general may need 17.
  std::string text = written([&](VEKUXMLostream& o) { return vekWriteRealArrayXML(o, &reals, 5); }, rc, 16);
  VEKDOMDocument parsed;
  ASSERT_EQ(reparse(text, parsed), 0) << text;
  VEKArray<double>* back = nullptr;
  // The reader's own default is -1.0, so a 0 in the last item must come from the padding in the
  // text. The array is handed over to the caller, who deletes it.
  ASSERT_EQ(parsed.getContentArray(parsed.getDocumentElement(), back, -1.0), 0);
  ASSERT_EQ(back->count, 5);
  EXPECT_EQ(back->items[0], 0.1);
  EXPECT_EQ(back->items[1], 2.0 / 3);
  EXPECT_EQ(back->items[2], 1e-7);
  EXPECT_EQ(back->items[4], 0.0);
  delete back;
}

// Texts as category values come: blanks, quotes, markup characters, empty; reals at their limits.
TEST_F(PMMLArrayTest, TextsAndRealsAtTheirLimitsComeBackAsWritten) {
  const std::vector<std::string> values = {"12\" pizza", "a b", "", "\"", "say \"hi\" twice", "<&>", "x"};
  // The array holds pointers into the strings of values, which must stay unchanged until the text
  // is written.
  VEKArray<char*> texts(nullptr, 8);
  for (const std::string& v : values)
    texts.add(const_cast<char*>(v.c_str()));
  short rc = 1;
  std::string text = written([&](VEKUXMLostream& o) { return vekWriteStringArrayXML(o, &texts, 0); }, rc);
  // A quote inside a text gets a backslash, because a bare one would end the entry early. Markup
  // characters are escaped separately as entities, so the reader has two layers to undo.
  EXPECT_NE(text.find("\"12\\\" pizza\""), std::string::npos) << text;
  VEKDOMDocument parsed;
  ASSERT_EQ(reparse(text, parsed), 0) << text;
  VEKArray<VEKString>* back = nullptr;
  ASSERT_EQ(parsed.getContentArray(parsed.getDocumentElement(), back, VEKString()), 0) << text;
  // The empty string counts as an entry of its own; losing it would shift the texts after it.
  ASSERT_EQ(back->count, static_cast<int32_t>(values.size())) << text;
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_STREQ(back->items[i].c_str(), values[i].c_str()) << i;
  delete back;

  // The largest double needs 17 digits: rounded to 16 it becomes 1.797693134862316e+308, which is
  // beyond the range. Its exact return therefore asks more than the plain stream precision gives.
  const double limits[] = {1e-300, -0.0, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), 0.1};
  VEKArray<double> reals(0.0, 8);
  for (double v : limits)
    reals.add(v);
  text = written([&](VEKUXMLostream& o) { return vekWriteRealArrayXML(o, &reals, 0); }, rc, 16);
  // Infinities and NaN are spelled as in XML Schema, not as the C++ streams print them (inf, nan).
  EXPECT_NE(text.find(" 1e-300 -0 INF -INF NaN "), std::string::npos) << text;
  VEKDOMDocument parsedReals;
  ASSERT_EQ(reparse(text, parsedReals), 0) << text;
  VEKArray<double>* realsBack = nullptr;
  ASSERT_EQ(parsedReals.getContentArray(parsedReals.getDocumentElement(), realsBack, 0.0), 0) << text;
  ASSERT_EQ(realsBack->count, 8) << text;
  for (int i = 0; i < 8; ++i) {
    // NaN is unequal to itself and needs isnan, while -0.0 equals 0.0, so the lost sign of a zero
    // would show only through signbit.
    if (std::isnan(limits[i])) {
      EXPECT_TRUE(std::isnan(realsBack->items[i])) << text;
    } else {
      EXPECT_EQ(realsBack->items[i], limits[i]) << i << " " << text;
      EXPECT_EQ(std::signbit(realsBack->items[i]), std::signbit(limits[i])) << i;
    }
  }
  delete realsBack;
}

} // namespace
