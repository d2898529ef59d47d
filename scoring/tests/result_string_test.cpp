// Result strings: what the writers make of the three records, and what the result functions' bodies
// and the XML readers take back out of a string, including strings no writer makes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/number_text.h"

#include "scoring/result_string.h"
#include "scoring/result_string_number.h"

namespace {

std::string owned(char* text) {
  std::unique_ptr<char[]> holder(text);
  return text;
}

TEST(ResultString, ClusteringRecordInElementOrder) {
  VEKModelAssignedCluster r;
  r.clusterId1 = 3, r.clusterId1Set = 1, r.score1 = 0.8125, r.score1Set = 1;
  r.clusterId2 = 1, r.clusterId2Set = 1, r.score2 = 0.5, r.score2Set = 1;
  r.confidence = 0.75, r.confidenceSet = 1, r.quality1 = 0.9, r.quality1Set = 1;
  r.qualities = {{3, 0.9}, {1, 0.5}};
  EXPECT_EQ(owned(vekModelAssignedClusterSerialize(&r)),
            "<ClusID1>3</ClusID1><Score1>0.8125</Score1><ClusID2>1</ClusID2><Score2>0.5</Score2><Conf>0.75</Conf>"
            "<Q1>0.9</Q1><Qn ID=\"1\">0.5</Qn><Qn ID=\"3\">0.9</Qn>");
}

// A record of many qualities makes a string longer than the room written on the stack, and a string
// written after a longer one into the same text is whole and no longer: every writer gives the same.
TEST(ResultString, LongAndShortStringsWrittenInTurnAreWhole) {
  VEKModelAssignedCluster many;
  many.clusterId1 = 1, many.clusterId1Set = 1, many.score1 = 1.0 / 3, many.score1Set = 1;
  std::string expected = "<ClusID1>1</ClusID1><Score1>0.3333333333333333</Score1>";
  for (long id = 1; id <= 16; ++id) {
    many.qualities[id] = -1.0 / static_cast<double>(id * 7);
    char text[64];
    std::snprintf(text, sizeof text, "<Qn ID=\"%ld\">%.16g</Qn>", id, many.qualities[id]);
    expected += text;
  }
  ASSERT_GT(expected.size(), 512u);
  VEKModelAssignedCluster few;
  few.clusterId1 = 2, few.clusterId1Set = 1, few.qualities = {{2, 0.5}};
  const std::string short_ = "<ClusID1>2</ClusID1><Qn ID=\"2\">0.5</Qn>";
  VEKResultNumberTexts texts;
  std::string cached, plain;
  for (int round = 0; round < 2; ++round) {
    vekModelAssignedClusterWrite(&many, cached, texts);
    vekModelAssignedClusterWrite(&many, plain);
    EXPECT_EQ(cached, expected);
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(owned(vekModelAssignedClusterSerialize(&many)), expected);
    vekModelAssignedClusterWrite(&few, cached, texts);
    vekModelAssignedClusterWrite(&few, plain);
    EXPECT_EQ(cached, short_);
    EXPECT_EQ(plain, short_);
  }
}

TEST(ResultString, ClusterIdsOfEveryRangeInFull) {
  VEKModelAssignedCluster r;
  r.clusterId1 = LONG_MIN, r.clusterId1Set = 1, r.clusterId2 = -1, r.clusterId2Set = 1;
  r.qualities = {{LONG_MAX, 1e-300}, {-7, -0.25}};
  EXPECT_EQ(owned(vekModelAssignedClusterSerialize(&r)),
            "<ClusID1>-9223372036854775808</ClusID1><ClusID2>-1</ClusID2><Qn ID=\"-7\">-0.25</Qn>"
            "<Qn ID=\"9223372036854775807\">1e-300</Qn>");
}

TEST(ResultString, NumberTextsGiveEveryValueItsOwnDigits) {
  // Many values share a slot of the table: each must come back as its own text, however often it
  // was replaced, including the zeros of both signs and values one unit apart.
  std::vector<double> values = {0.0, -0.0, 1.0 / 3, std::nextafter(1.0 / 3, 1.0), 0.1, 1e-300, -2.5e300,
                                std::nan(""), HUGE_VAL, 0.75f};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (int i = 0; i < 500; ++i)
    values.push_back(any(random));
  VEKResultNumberTexts texts;
  for (int pass = 0; pass < 3; ++pass) {
    for (double v : values) {
      VEKModelAssignedCluster r;
      r.score1 = v, r.score1Set = 1, r.confidence = values[static_cast<size_t>(pass)], r.confidenceSet = 1;
      r.qualities = {{1, v}};
      std::string cached, plain;
      vekModelAssignedClusterWrite(&r, cached, texts);
      vekModelAssignedClusterWrite(&r, plain);
      ASSERT_EQ(cached, plain) << v;
      VEKModelPredictedClass c;
      c.confidence = v, c.confidenceSet = 1;
      vekModelPredictedClassWrite(&c, cached, texts);
      vekModelPredictedClassWrite(&c, plain);
      ASSERT_EQ(cached, plain) << v;
      // With a class id too (also a null one), as every classified row has it.
      char label[] = "class A";
      c.classId = pass == 1 ? nullptr : label, c.classIdSet = 1;
      vekModelPredictedClassWrite(&c, cached, texts);
      vekModelPredictedClassWrite(&c, plain);
      ASSERT_EQ(cached, plain) << v;
      ASSERT_EQ(cached.compare(0, 9, "<ClassId>"), 0) << cached;
    }
  }
}

TEST(ResultString, OnlySetValuesAreWrittenWithSixteenDigits) {
  VEKModelPredictedClass c;
  EXPECT_EQ(owned(vekModelPredictedClassSerialize(&c)), "");
  EXPECT_EQ(owned(vekModelPredictedClassSerialize(nullptr)), "");
  c.confidence = 1.0 / 3, c.confidenceSet = 1;
  EXPECT_EQ(owned(vekModelPredictedClassSerialize(&c)), "<Confidence>0.3333333333333333</Confidence>");
  char label[] = "a<b";
  c.classId = label, c.classIdSet = 1, c.confidence = 0.1;
  EXPECT_EQ(owned(vekModelPredictedClassSerialize(&c)), "<ClassId>a<b</ClassId><Confidence>0.1</Confidence>");
  VEKModelPredictedValue v;
  v.predictedValue = 2.5, v.predictedValueSet = 1, v.regionId = 7, v.regionIdSet = 1;
  EXPECT_EQ(owned(vekModelPredictedValueSerialize(&v)), "<predVal>2.5</predVal><RegionID>7</RegionID>");
  char buffer[200];
  EXPECT_STREQ(vekModelPredictedValueSerializeInto(&v, buffer), "<predVal>2.5</predVal><RegionID>7</RegionID>");
  EXPECT_EQ(vekModelPredictedValueSerializeInto(&v, nullptr), nullptr);
}

TEST(ResultString, ElementsAreFoundByTheirWholeName) {
  const std::string text = "<Q10>1</Q10><Q1 x=\"y\">2</Q1><Qn ID=\"30\">0.3</Qn><Qn ID=\"3\">0.7</Qn><Conf/>";
  struct Case {
    const char* tag;
    const char* endTag;
    const char* element;  // start tag as written, null when missing
    const char* content;  // null when missing or empty
  } cases[] = {
      {"Q1", nullptr, "<Q1 x=\"y\">", "2"},
      {"Q10", nullptr, "<Q10>", "1"},
      {"Qn ID=\"3\"", "Qn", "<Qn ID=\"3\">", "0.7"},
      {"Conf", nullptr, "<Conf/>", nullptr},
      {"Q", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    long count = 0;
    const char* at = vekXmlFindElem(text.c_str(), static_cast<long>(text.size()), c.tag, count);
    EXPECT_EQ(at ? std::string(at, count) : "(none)", c.element ? c.element : "(none)") << c.tag;
    const char* content = vekXmlFindContent(text.c_str(), static_cast<long>(text.size()), c.tag, count, c.endTag);
    EXPECT_EQ(content ? std::string(content, count) : "(none)", c.content ? c.content : "(none)") << c.tag;
  }
  // The length bounds the search: the element past it is not found, a cut element runs to the end.
  long count = 0;
  EXPECT_EQ(vekXmlFindElem(text.c_str(), 5, "Q1", count), nullptr);
  const char* cut = vekXmlFindContent(text.c_str(), 7, "Q10", count);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(std::string(cut, count), "1<");
}

TEST(ResultString, ResultFunctionBodies) {
  short present = 0, absent = -1, out = 0;
  double d = 0;
  int32_t i = 0;
  const char* s = "<ClusID1>12</ClusID1><Confidence>abc</Confidence><Score1>0.5 </Score1><ClusID2>12abc</ClusID2>";
  long n = static_cast<long>(std::strlen(s));
  vekModelGenericResultElemInt("ClusID1", s, n, &i, &present, &out);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(out, 0);
  // A number that is followed by anything but white space is no number: null, for integers too.
  vekModelGenericResultElemInt("ClusID2", s, n, &i, &present, &out);
  EXPECT_EQ(out, -1);
  vekModelGenericResultElemDouble("Confidence", s, n, &d, &present, &out);
  EXPECT_EQ(out, -1);
  vekModelGenericResultElemDouble("Score1", s, n, &d, &present, &out);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(out, 0);
  vekModelGenericResultElemDouble("Score1", s, n, &d, &absent, &out);
  EXPECT_EQ(out, -1);
  vekModelGenericResultElemDouble("Score2", s, n, &d, &present, &out);
  EXPECT_EQ(out, -1);
  // A string result is cut to its capacity, never inside a UTF-8 character.
  const char* label = "<ClassId>ab\xC3\xA9</ClassId>";
  char value[8];
  vekModelGenericResultElemStr("ClassId", label, static_cast<long>(std::strlen(label)), value, 3, &present, &out);
  EXPECT_STREQ(value, "ab");
  EXPECT_EQ(out, 0);
  vekModelGenericResultElemStr("ClassId", label, static_cast<long>(std::strlen(label)), value, 4, &present, &out);
  EXPECT_STREQ(value, "ab\xC3\xA9");
  EXPECT_EQ(owned(vekModelGetResultElemStr("Nothing", label, 30)), "");
  // The content ends at the end tag only: a '<' that begins no end tag stays in the class.
  const char* written = "<ClassId>a<b</ClassId><Confidence>0.5</Confidence>";
  vekModelGenericResultElemStr("ClassId", written, static_cast<long>(std::strlen(written)), value, 7, &present, &out);
  EXPECT_STREQ(value, "a<b");
}

} // namespace

namespace {

// The writers' numbers are those of the system's C-form writer with 16 digits, for any double.
TEST(ResultString, NumbersAsTheCFormWriterWritesThem) {
  std::mt19937_64 random(7);
  std::vector<double> values = {0.0, -0.0, 0.1, 1.0 / 3, 1e21, 1e-7, 123456789012345678.0, 5e-324, -2.5e300, 0.8125};
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v))
      values.push_back(v);
    values.push_back(static_cast<double>(random() % 100000) / 1000);
  }
  for (double v : values) {
    VEKModelPredictedClass c;
    c.confidence = v, c.confidenceSet = 1;
    char expected[40];
    ASSERT_TRUE(vekRealToStringC(v, 16, 32, expected));
    ASSERT_EQ(owned(vekModelPredictedClassSerialize(&c)), std::string("<Confidence>") + expected + "</Confidence>");
  }
}

} // namespace

namespace {

std::string realText(double v) {
  char text[kVEKResultRealTextRoom];
  const size_t length = vekResultRealText(v, text);
  EXPECT_EQ(length, std::strlen(text)) << v;
  return text;
}

std::string printfText(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.16g", v);
  return text;
}

// The number writer against the C formatter at the edges of its arithmetic: exact ties at the 17th
// digit, values that round up to the next power of ten, the borders of the fixed and the exponent
// form, both ends of its reach and what lies beyond, and values of every decade in between.
TEST(ResultString, NumberTextsAreThoseOfTheCFormatter) {
  std::vector<double> values = {
      1234567890123456.5, 1234567890123457.5, 9007199254740993.0, 4503599627370495.5, 0.5, 1.0, 2.0, 10.0,
      9999999999999999.0, 99999999999999990.0, 0.99999999999999994, 9.999999999999999e-5, 0.0001, 1e-5,
      1e15, 1e16, 1e17, 1e-17, 1e-18, 1e34, 1e35, 1e38, 1e300, 2.2250738585072014e-308, 5e-324, 0.0, -0.0,
      HUGE_VAL, -HUGE_VAL, std::nan(""), 0.1, 0.3, 2.0 / 3, -1.0 / 3, 123.456, 1e21, 0.8125};
  for (int decade = -40; decade <= 40; ++decade) {
    const double power = std::pow(10.0, decade);
    double below = power, above = power;
    for (int step = 0; step < 3; ++step) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, HUGE_VAL);
      values.insert(values.end(), {below, above, -below, -above});
    }
    values.push_back(power);
    values.push_back(5 * power);
  }
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(unit(random));
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 200) - 100));
    // Halves of integers of 53 bits: ties of the last digit above 10^15.
    values.push_back(static_cast<double>(random() >> 11) + 0.5);
  }
  for (double v : values)
    ASSERT_EQ(realText(v), printfText(v)) << std::hexfloat << v;
}

// The result functions read a text up to its NUL without being told its length, and a value the
// writer's way quickly: both give what the general readers give, for whatever the text holds.
TEST(ResultString, ReadersToTheNulAndPlainNumbersAsTheGeneralReaders) {
  const char* contents[] = {"12", "-0", "007", "-123456789", "1234567890", "2147483648", "1e5", " 12", "12 ",
                            "+5", "0x10", "1e400", "-.5", ".5", "5.", "1e-320", "0.3333333333333333",
                            "-2.5e+300", "1,5", "inf", "nan", "-", ".", "12abc", "9.", "1.5e", "--1"};
  for (const char* content : contents) {
    const std::string text = std::string("<ClusID1>") + content + "</ClusID1><Q1>" + content + "</Q1>";
    const long length = static_cast<long>(text.size());
    std::string copy = content;
    int ok = 0;
    const double real = vekStringToRealC(&copy[0], ok);
    int notFound = 0, notFoundToNul = 0;
    const double read = vekModelGetResultElemDouble("Q1", text.c_str(), length, notFound);
    EXPECT_EQ(notFound, ok ? 0 : 1) << content;
    if (ok) {
      EXPECT_EQ(read, real) << content;
    }
    EXPECT_EQ(vekModelGetResultElemDouble("Q1", text.c_str(), kVEKTextToNul, notFoundToNul), read) << content;
    EXPECT_EQ(notFoundToNul, notFound) << content;
    const long integer = vekStringToInteger(content, ok);
    const long readInteger = vekModelGetResultElemInt("ClusID1", text.c_str(), length, notFound);
    EXPECT_EQ(notFound, ok ? 0 : 1) << content;
    if (ok) {
      EXPECT_EQ(readInteger, integer) << content;
    }
    EXPECT_EQ(vekModelGetResultElemInt("ClusID1", text.c_str(), kVEKTextToNul, notFoundToNul), readInteger);
    EXPECT_EQ(notFoundToNul, notFound) << content;
  }
  // Elements and contents found up to the NUL, including texts cut short of a '>' or an end tag.
  const std::string longTag(70, 'T'), longText = "<Q1>0</Q1><" + longTag + "1>x</" + longTag + "1><" + longTag + ">y</" +
                                                  longTag + ">";
  const char* texts[] = {"<Q10>1</Q10><Q1 x=\"y\">2</Q1><Qn ID=\"3\">0.7</Qn><Conf/>", "<Q1>0.5", "<Q1",
                         "<Q1>a<Q1>b</Q1>c</Q1>", "", "<Conf>", longText.c_str()};
  const char* tags[] = {"Q1", "Q10", "Conf", "Qn ID=\"3\"", longTag.c_str()};
  for (const char* text : texts)
    for (const char* tag : tags) {
      const long length = static_cast<long>(std::strlen(text));
      const char* endTag = tag[1] == 'n' ? "Qn" : nullptr;
      long count = 0, countToNul = 0;
      const char* element = vekXmlFindElem(text, length, tag, count);
      EXPECT_EQ(vekXmlFindElem(text, kVEKTextToNul, tag, countToNul), element) << text << tag;
      EXPECT_EQ(countToNul, count) << text << tag;
      const char* content = vekXmlFindContent(text, length, tag, count, endTag);
      EXPECT_EQ(vekXmlFindContent(text, kVEKTextToNul, tag, countToNul, endTag), content) << text << tag;
      EXPECT_EQ(countToNul, count) << text << tag;
    }
  // A tag longer than the start tags searched for on the stack is found by its whole name too.
  long count = 0;
  const char* content = vekXmlFindContent(longText.c_str(), kVEKTextToNul, longTag.c_str(), count);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(std::string(content, count), "y");
}

} // namespace
