// Tests of the XML writer: layout with held-back closing characters, escaping, CDATA sections with
// "]]>" inside, numbers in the C form, the declaration, the element stack checks and the flush at
// destruction.
#include "common/xml_ostream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

#include "common/message.h"
#include "common/string.h"

#include "test_support.h"

namespace {

// Sends std::cerr into a string for the lifetime of the object.
class CerrCapture {
public:
  // Swapping the buffers works in the initializer because captured is declared before old and so
  // already exists. In the other order std::cerr would be handed the buffer of an object not yet
  // constructed.
  CerrCapture() : old(std::cerr.rdbuf(captured.rdbuf())) {}
  // The body of a destructor runs before the members are destroyed, so std::cerr has its own
  // buffer back before captured goes away.
  ~CerrCapture() { std::cerr.rdbuf(old); }
  std::string text() const { return captured.str(); }

private:
  std::ostringstream captured;
  std::streambuf* old;
};

// A locale that writes numbers the way many user locales do: ',' decimal point, '.' grouping.
struct CommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3 asks for groups of three digits: 1234567 would come out as
  // 1.234.567 if the XML writer followed this locale.
  std::string do_grouping() const override { return "\3"; }
};

// What a writer produces for a sequence of calls, after the owner's final flushPendingStuff(0).
std::string written(const std::function<void(VEKUXMLostream&)>& calls) {
  std::ostringstream out;
  VEKUXMLostream xml(out);
  calls(xml);
  // The returned string is built before the destructor of xml runs, so the end held back by the
  // writer, such as the last '>' and its line end, must be flushed by hand. The stream is declared
  // first because the writer refers to it until its own destruction.
  xml.flushPendingStuff(0);
  return out.str();
}

} // namespace

// Nesting is shown by one blank per level. The end of a tag is held back until the next call tells
// what follows: ending an element straight after its start gives "/>", a child starts a new line,
// and text continues on the same one.
TEST(XMLostream, Layout) {
  const struct {
    const char* what;
    std::function<void(VEKUXMLostream&)> calls;
    const char* expected;
  } cases[] = {
      {"attribute and an empty child",
       [](VEKUXMLostream& x) {
         x.startElem("PMML");
         x.writeAttr("version", "2.0");
         x.startElem("Header");
         x.endElem("Header");
         x.endElem("PMML");
       },
       "<PMML version=\"2.0\">\n <Header/>\n</PMML>\n"},
      {"character data stays on the element's line",
       [](VEKUXMLostream& x) {
         x.startElem("a");
         x.startElem("b");
         x.writePCDATA("text");
         x.endElem("b");
         x.endElem("a");
       },
       "<a>\n <b>text</b>\n</a>\n"},
      {"nested children, closeElemEmpty called directly",
       [](VEKUXMLostream& x) {
         x.startElemPrettyCompact("a");
         x.startElemCompact("b");
         x.startElem("c");
         x.writeAttr("n", 3L);
         // The start tag of c is still open at this point, so it can be closed as "/>". The result
         // 1 says that this was done and that no separate end tag is needed.
         EXPECT_EQ(1, x.closeElemEmpty("c"));
         x.startElem("d");
         x.endElem("d");
         x.endElem("b");
         x.endElem("a");
       },
       "<a>\n <b>\n  <c n=\"3\"/>\n  <d/>\n </b>\n</a>\n"},
      {"mixed content: a child's held-back '>' comes before the text",
       [](VEKUXMLostream& x) {
         x.startElem("a");
         x.startElem("b");
         x.endElem("b");
         // The end of b is still held back here and must be written ahead of the text. As text
         // follows, no line end is added, neither after b nor before the end tag of a.
         x.writePCDATA("t");
         x.endElem("a");
       },
       "<a>\n <b/>t</a>\n"},
      {"processing instruction and qualified elements",
       [](VEKUXMLostream& x) {
         x.writePI("level", 5);
         x.startElemQualified("X", "Ext");
         x.startElem("e");
         x.endElem("e");
         x.endElemQualified("X", "Ext");
         // The two parts of a name are joined by a dot, but an empty or null second part writes
         // nothing at all: the expected output has no trace of this pair. Start and end must agree
         // on that, or the element stack would get out of step.
         x.startElemQualified("X", "");
         x.endElemQualified("X", nullptr);
       },
       "<?vek level=\"5\" ?>\n<X.Ext>\n <e/>\n</X.Ext>\n"},
      {"CDATA section with ]]> inside, also split over writes",
       [](VEKUXMLostream& x) {
         x.startElem("a");
         x.startCDATAsect();
         // "]]>" would end the section early, so the section is closed and reopened between "]]"
         // and ">": x]]>y becomes x]]]]><![CDATA[>y. The second sequence arrives in three writes,
         // so the brackets seen last have to be remembered from one write to the next.
         x.cdataStream() << "x]]>y<&" << "]" << "]" << ">z";
         x.endCDATAsect();
         x.endElem("a");
       },
       "<a>\n <![CDATA[x]]]]><![CDATA[>y<&]]]]><![CDATA[>z]]></a>\n"},
      {"CDATA brackets without '>' are left alone",
       [](VEKUXMLostream& x) {
         x.startElem("a");
         x.startCDATAsect();
         // These brackets directly precede the writer's own "]]>", but its '>' is no content and
         // must not cause a split.
         x.cdataStream() << "]]";
         x.endCDATAsect();
         x.endElem("a");
       },
       "<a>\n <![CDATA[]]]]></a>\n"},
      {"lines of markup go where a start tag would, and what follows is indented after them",
       [](VEKUXMLostream& x) {
         x.startElem("a");
         x.startElem("b");
         x.endElem("b");
         // The second argument is the length in bytes, 5 for the first line and 6 for the second.
         // The writer indents the first line; the second brings its own blank, so the caller must
         // know the depth.
         x.writeLines("<c/>\n <d/>\n", 11);
         x.startElem("e");
         x.endElem("e");
         x.endElem("a");
       },
       "<a>\n <b/>\n <c/>\n <d/>\n <e/>\n</a>\n"},
      {"lines of markup as the first content close the open start tag; the end tag follows them",
       [](VEKUXMLostream& x) {
         x.startElem("a");
         x.writeLines("<c/>\n", 5);
         x.endElem("a");
       },
       "<a>\n <c/>\n</a>\n"},
      {"no lines leave the element empty",
       [](VEKUXMLostream& x) {
         x.startElem("a");
         // An empty block must not close the start tag, otherwise the element could no longer end
         // as "/>".
         x.writeLines("", 0);
         x.endElem("a");
       },
       "<a/>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, written(c.calls));
  }
}

// Quotes, tabs and line feeds are escaped in attribute values but stay raw in text. In text a '>'
// is escaped just where it would complete "]]>", so the one after a single bracket remains.
// Existing references are not recognised: the '&' of "&amp;" is escaped again.
TEST(XMLostream, Escaping) {
  const struct {
    const char* input;
    const char* attribute;
    const char* text;
  } cases[] = {
      {"a\"b&c<d>e'f", "a&quot;b&amp;c&lt;d>e'f", "a\"b&amp;c&lt;d>e'f"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      {"x]]>y]>z", "x]]>y]>z", "x]]&gt;y]>z"},
      // Line ends and tabs written raw would come back from any reader as blanks (in a value) or
      // as a lone LF (a CR): a category value holding one would no longer match its own model.
      {"a\tb\nc\r\nd", "a&#9;b&#10;c&#13;&#10;d", "a\tb\nc&#13;\nd"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(std::string("<e v=\"") + c.attribute + "\"/>\n", written([&](VEKUXMLostream& x) {
                x.startElem("e");
                x.writeAttr("v", c.input);
                x.endElem("e");
              }));
    EXPECT_EQ(std::string("<e>") + c.text + "</e>\n", written([&](VEKUXMLostream& x) {
                x.startElem("e");
                // Even an empty text counts as content: it closes the start tag, so the last case
                // gives <e></e> and not <e/>.
                x.writePCDATA(c.input);
                x.endElem("e");
              }));
  }
  EXPECT_EQ("<e v=\"\"/>\n", written([](VEKUXMLostream& x) {
              x.startElem("e");
              x.writeAttr("v", static_cast<const char*>(nullptr));
              x.endElem("e");
            }));
}

// The precision counts significant digits and trailing zeros are dropped: 0.30000000000000004 with
// 16 digits is 0.3. The exponent form begins once the decimal exponent reaches the precision, so
// 1e16 with 16 digits is written 1e+16, while 1234.5 with 6 digits stays plain.
TEST(XMLostream, NumbersUseTheStreamPrecisionInTheCForm) {
  const struct {
    int precision;
    double value;
    const char* expected;
  } cases[] = {
      {6, 3.14159265358979, "3.14159"},
      {16, 3.14159265358979, "3.14159265358979"},
      {16, 0.1, "0.1"},
      {6, 1234567.5, "1.23457e+06"},
      {6, 1234.5, "1234.5"},
      {16, 1e-5, "1e-05"},
      {16, -2.5e-300, "-2.5e-300"},
      {16, 0.30000000000000004, "0.3"},
      {17, 0.1, "0.10000000000000001"},
      {16, 1e16, "1e+16"},
      {16, -0.0, "-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::ostringstream out;
    // The locale takes ownership of the facet, so it needs no delete. It is set on the stream to
    // prove that the writer takes the precision from there but not the number signs.
    out.imbue(std::locale(std::locale::classic(), new CommaNumbers));
    out.precision(c.precision);
    {
      VEKUXMLostream xml(out);
      xml.startElem("n");
      xml.writeAttr("r", c.value);
      xml.writeAttr("i", 1234567L);
      xml.writePCDATA(c.value);
      xml.writePCDATA(-42L);
      xml.endElem("n");
    }
    EXPECT_EQ(std::string("<n r=\"") + c.expected + "\" i=\"1234567\">" + c.expected + "-42</n>\n",
              out.str());
  }
}

TEST(XMLostream, NumbersFollowTheNotationSetOnTheStream) {
  const struct {
    std::ios_base::fmtflags flags;
    const char* expected;
  } cases[] = {
      {std::ios_base::fixed, "1234.50"},
      {std::ios_base::scientific, "1.23e+03"},
      {std::ios_base::scientific | std::ios_base::uppercase, "1.23E+03"},
      {std::ios_base::showpoint, "1.23e+03"},
      {std::ios_base::showpos, "+1.23e+03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::ostringstream out;
    // With fixed or scientific notation the precision counts the digits after the point, otherwise
    // the significant ones. So 2 gives 1234.50 and 1.23e+03, and 3 gives 1.23e+03 in the general
    // form.
    out.precision(c.flags & std::ios_base::floatfield ? 2 : 3);
    out.setf(c.flags);
    {
      VEKUXMLostream xml(out);
      xml.startElem("n");
      xml.writePCDATA(1234.5);
      xml.endElem("n");
    }
    EXPECT_EQ(std::string("<n>") + c.expected + "</n>\n", out.str());
  }
}

TEST(XMLostream, InfinitiesAndNaNTakeTheFormsOfXMLSchema) {
  // The sign of a NaN is dropped, as the schema's form has none, whereas that of an infinity is
  // kept.
  for (const auto& [value, expected] : {std::pair{HUGE_VAL, "INF"}, std::pair{-HUGE_VAL, "-INF"},
                                        std::pair{std::nan(""), "NaN"}, std::pair{-std::nan(""), "NaN"}}) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(std::string("<n r=\"") + expected + "\">" + expected + "</n>\n", written([&](VEKUXMLostream& x) {
                x.startElem("n");
                x.writeAttr("r", value);
                x.writePCDATA(value);
                x.endElem("n");
              }));
  }
}

// Controls other than tab, LF and CR may not appear in an XML document at all, not even as
// character references: they are written as '?', and the field of the value is named once.
class XMLostreamMessages : public MessageInstanceTest {};

TEST_F(XMLostreamMessages, ControlCharactersAreReplacedAndTheFieldNamedOnce) {
  VEKMsg::resetMessage();
  std::ostringstream out;
  {
    VEKUXMLostream x(out);
    x.startElem("DataField");
    x.writeAttr("name", "colour");
    x.startElem("Value");
    // The literal is split because a hex escape takes in all hex digits that follow: "\x01d" would
    // be a single character. The same goes for the 'b' of "blue" and of the text further down.
    x.writeAttr("value", "re\x01" "d\x1f");
    x.endElem("Value");
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2226);
    // The value belongs to the child element, yet the message names the enclosing DataField by its
    // name attribute. The second argument is the value after the replacement.
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "colour");
    EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "re?d?");
    // Clearing the message lets the next check tell a repeated report from a leftover: the second
    // bad value of the same field is still replaced but must leave the number at 0.
    VEKMsg::resetMessage();
    x.startElem("Value");
    x.writeAttr("value", "\x02" "blue");
    x.endElem("Value");
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0) << "once per field";
    x.endElem("DataField");
    x.startElem("SimplePredicate");
    // Here the field is named by an attribute of the same element, so it must be written before
    // the value. A new field is reported again. In its value \x7f stays, \x1b becomes '?' and the
    // tab becomes a reference.
    x.writeAttr("field", "shape");
    x.writeAttr("value", "\x7f\x1b" "round\ttab");
    x.endElem("SimplePredicate");
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "shape");
    VEKMsg::resetMessage();
    x.startElem("Extension");
    x.writePCDATA("a\x03" "b");
    x.startCDATAsect();
    // Replacement and the split of "]]>" must both work within one write. Text and CDATA section
    // belong to the same element, which the message names.
    x.cdataStream() << "c\x04" "]]>d";
    x.endCDATAsect();
    x.endElem("Extension");
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "Extension") << "no field named: the element";
    x.flushPendingStuff(0);
  }
  EXPECT_EQ(out.str(), "<DataField name=\"colour\">\n <Value value=\"re?d?\"/>\n <Value value=\"?blue\"/>\n"
                       "</DataField>\n<SimplePredicate field=\"shape\" value=\"\x7f?" "round&#9;tab\"/>\n"
                       "<Extension>a?b<![CDATA[c?]]]]><![CDATA[>d]]></Extension>\n");
}

TEST(XMLostream, DeclarationNamesTheThreadCodePage) {
  // The expected name is taken from the same default converter, not from a constant, as it depends
  // on where the test runs. The check for an empty name keeps the comparison from passing with no
  // encoding at all.
  std::string encoding = VEKString::getConverterName(VEKString::getDefaultConverter()).c_str();
  ASSERT_FALSE(encoding.empty());
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"" + encoding + "\" ?>\n<r/>\n",
            written([](VEKUXMLostream& x) {
              x.writeXMLdecl();
              x.startElem("r");
              x.endElem("r");
            }));
}

TEST(XMLostream, DestructorWritesWhatIsPending) {
  std::ostringstream out;
  {
    VEKUXMLostream xml(out);
    xml.startElem("a");
    xml.startElem("b");
    xml.endElem("b");
    xml.endElem("a");
    // All but the last '>' and line end has already reached the stream, as what follows the end
    // tag is not yet known. The destructor has to supply just these.
    EXPECT_EQ("<a>\n <b/>\n</a", out.str());
  }
  EXPECT_EQ("<a>\n <b/>\n</a>\n", out.str());
}

TEST(XMLostream, StackChecks) {
  {
    CerrCapture err;
    // The end tag is the one asked for; the open element is removed all the same.
    EXPECT_EQ("<a></b>\n", written([](VEKUXMLostream& x) {
                x.startElem("a");
                // The empty text closes the start tag first, so that the mismatched end tag is
                // written out in full.
                x.writePCDATA("");
                x.endElem("b");
              }));
    // The message gives the position in the stack, counted from 0, then the open name and the name
    // asked for.
    EXPECT_EQ("NestTable[0]=a!=b\n", err.text());
  }
  {
    CerrCapture err;
    EXPECT_EQ("</x>\n", written([](VEKUXMLostream& x) { x.endElem("x"); }));
    EXPECT_EQ("", err.text()); // an empty stack has nothing to check
  }
  // Exactly MaxDepth open elements are accepted without a message; one more sets the status to -2.
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    CerrCapture err;
    std::ostringstream out;
    VEKUXMLostream xml(out);
    const int depth = VEKUXMLostream::MaxDepth + extra;
    for (int i = 0; i < depth; ++i)
      xml.startElem(("e" + std::to_string(i)).c_str());
    for (int i = depth - 1; i >= 0; --i)
      xml.endElem(("e" + std::to_string(i)).c_str());
    xml.flushPendingStuff(0);
    EXPECT_EQ(extra ? -2 : 0, xml.getStatus());
    // 0 means that the output on std::cerr begins with the stack message, npos that there is none.
    EXPECT_EQ(extra ? 0 : std::string::npos, err.text().find("NestTable[")) << err.text();
    // Exceeding the depth is reported but does not stop the writing: the end tag of the outermost
    // element must still appear.
    EXPECT_NE(std::string::npos, out.str().find("</e0>\n"));
  }
}
