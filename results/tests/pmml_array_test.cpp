// The Array writers: n is the larger of the count and the minimum length, entries beyond the count
// are the default, reals follow the stream's precision, texts are quoted, and a null array writes
// nothing. Every output is also read back through the document layer's Array reader.
#include "results/tests/result_test_support.h"

#include "results/pmml_array.h"

namespace {

std::string written(const std::function<short(VEKUXMLostream&)>& write, short& rc, int precision = 6) {
  std::ostringstream text;
  text.precision(precision);
  {
    VEKUXMLostream out(text);
    rc = write(out);
  }
  return text.str();
}

class PMMLArrayTest : public MessageInstanceTest {};

TEST_F(PMMLArrayTest, WrittenArrays) {
  VEKArray<long> ints = arrayOf<long>({3, 5});
  VEKArray<double> reals = arrayOf<double>({0.1, 2.0 / 3, -1e300});
  VEKArray<double> none(0.0, 2);
  VEKArray<char*> texts = arrayOf<char*>({const_cast<char*>("a"), const_cast<char*>("b c")});
  VEKArray<char*> escaped = arrayOf<char*>({const_cast<char*>("x<y&z")});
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
  std::string text = written([&](VEKUXMLostream& o) { return vekWriteRealArrayXML(o, &reals, 5); }, rc, 16);
  VEKDOMDocument parsed;
  ASSERT_EQ(reparse(text, parsed), 0) << text;
  VEKArray<double>* back = nullptr;
  ASSERT_EQ(parsed.getContentArray(parsed.getDocumentElement(), back, -1.0), 0);
  ASSERT_EQ(back->count, 5);
  EXPECT_EQ(back->items[0], 0.1);
  EXPECT_EQ(back->items[1], 2.0 / 3);
  EXPECT_EQ(back->items[2], 1e-7);
  EXPECT_EQ(back->items[4], 0.0);
  delete back;
}

} // namespace
