// Parsing and writing documents: golden round trips, unknown and duplicate elements, malformed and
// hostile input, deep nesting, files, and character data in several chunks.
#include <cstdio>
#include <fstream>
#include <string>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/message.h"
#include "xmldoc/clas_settings.h"
#include "xmldoc/logical_data_spec.h"
#include "xmldoc/mining_categories.h"
#include "xmldoc/mining_data.h"
#include "xmldoc/tests/test_support.h"

namespace {

// Already in written form, with attributes in output order and separate end tags, so that one text
// serves as both input and expected output.
const char* const kLds =
    "<LogicalDataSpec name=\"lds\">"
    "<NameMapping displayValueCol=\"D\" name=\"nm\" tableName=\"S.NM\" valueCol=\"V\"></NameMapping>"
    "<Taxonomy name=\"tx\"><CategoryMap childCol=\"C\" mapType=\"recursive\" name=\"m\" nameMapping=\"nm\" "
    "parentCol=\"P\" tableName=\"S.TX\"></CategoryMap></Taxonomy>"
    "<MiningField name=\"AGE\" type=\"numerical\"><NumericalProperties lowerBound=\"0.1\" "
    "upperBound=\"120\"></NumericalProperties></MiningField>"
    "<MiningField name=\"CLS\" type=\"categorical\"><CategoricalProperties nameMapping=\"nm\" "
    "taxonomy=\"tx\"></CategoricalProperties></MiningField>"
    "</LogicalDataSpec>";

}  // namespace

TEST_F(XmlDocTest, GoldenRoundTrips) {
  // Attributes come out in a fixed order whatever the input order. The third case drops sqlType
  // because "char" is not accepted, although "INTEGER" is in the first; the fourth drops an
  // unknown attribute and an unknown element with its content.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<MiningData whereClause=\"A &lt; 3\" tableName=\"S.T\" name=\"d1\"><Column sqlType=\"INTEGER\" "
       "name=\"AGE\" alias=\"AGE\"/><Column alias=\"CLS\" name=\"CLASS\"/></MiningData>",
       "<MiningData name=\"d1\" tableName=\"S.T\" whereClause=\"A &lt; 3\"><Column alias=\"AGE\" "
       "name=\"AGE\" sqlType=\"INTEGER\"></Column><Column alias=\"CLS\" name=\"CLASS\"></Column></MiningData>"},
      {"<MiningData/>", "<MiningData></MiningData>"},
      {"<MiningData tableName=\"T\"><Column alias=\"a\" name=\"n\" sqlType=\"char\"/></MiningData>",
       "<MiningData tableName=\"T\"><Column alias=\"a\" name=\"n\"></Column></MiningData>"},
      {"<MiningData tableName=\"T\" unknown=\"1\"><Unknown><Unknown/></Unknown><Column alias=\"a\" name=\"n\"/>"
       "</MiningData>",
       "<MiningData tableName=\"T\"><Column alias=\"a\" name=\"n\"></Column></MiningData>"},
  };
  for (const auto& c : cases) {
    VEKXMLMiningData md;
    EXPECT_EQ(0, md.parse(c.in)) << c.in;
    EXPECT_EQ(c.out, written(md)) << c.in;
    // A fresh object reads the first output, so nothing left from the first read can hide a loss.
    // The text must come back unchanged.
    VEKXMLMiningData again;
    EXPECT_EQ(0, again.parse(c.out));
    EXPECT_EQ(c.out, written(again)) << "second round: " << c.out;
  }
}

TEST_F(XmlDocTest, LogicalDataSpecRoundTrip) {
  VEKXMLLogicalDataSpec lds;
  ASSERT_EQ(0, lds.parse(kLds));
  EXPECT_EQ(kLds, written(lds));
  // Completeness does not depend on references: the specification is valid although the next check
  // finds some that do not resolve.
  EXPECT_EQ(1, lds.isValid());
  // The column aliases live in another document: the field names dangle here, the rest resolves.
  EXPECT_EQ(1, lds.hasDanglingReferences());
  EXPECT_EQ(1, lds.isReferable(VEK_XML_TAXONOMY, "tx"));
  EXPECT_EQ(1, lds.isReferable(VEK_XML_NAMEMAPPING, "nm"));
  EXPECT_EQ(1, lds.isReferable(VEK_XML_MININGFIELD, "AGE"));
}

TEST_F(XmlDocTest, ChildrenAreWrittenGroupedByList) {
  VEKXMLLogicalDataSpec lds;
  // The name mapping stands between the two fields but is written before both, while the fields
  // keep their own order. The type "Numerical" is lost because the values are case-sensitive.
  ASSERT_EQ(0, lds.parse("<LogicalDataSpec><MiningField name=\"a\" type=\"categorical\"/><NameMapping name=\"n\"/>"
                         "<MiningField name=\"b\" type=\"Numerical\"/></LogicalDataSpec>"));
  EXPECT_EQ("<LogicalDataSpec><NameMapping name=\"n\"></NameMapping><MiningField name=\"a\" type=\"categorical\">"
            "</MiningField><MiningField name=\"b\"></MiningField></LogicalDataSpec>",
            written(lds));
}

TEST_F(XmlDocTest, NumbersAreWrittenWithFifteenDigits) {
  VEKXMLNumericalProperties p;
  // One third has no exact decimal form, so the text holds a rounded value. Reading it back gives
  // a slightly different number.
  p.setLowerBound(1.0 / 3);
  EXPECT_EQ("<NumericalProperties lowerBound=\"0.333333333333333\"></NumericalProperties>", written(p));
  VEKXMLNumericalProperties q;
  // A text that is no number does not fail the parse: the lower bound stays unset and the upper
  // bound is still read.
  ASSERT_EQ(0, q.parse("<NumericalProperties lowerBound=\"abc\" upperBound=\"1e-3\"/>"));
  EXPECT_EQ("<NumericalProperties upperBound=\"0.001\"></NumericalProperties>", written(q));
}

// A number attribute takes a plain finite number of its kind; any other text leaves it unset and is
// named by warning 1185, so that no document is read as holding a value nobody wrote ("1e400" as 1,
// "0x10" as 16), a blank one too.
TEST_F(XmlDocTest, NumberAttributesTakeOnlyPlainNumbersAndNameTheOthers) {
  // The message area has to exist before the warnings can be asked for; the exit at the end of the
  // test pairs with this call.
  VEKMsg::init(VEK_CALLTYPE_CONSOLE, "numbers", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
               &VEKString::getDefaultConverter(), nullptr);
  // Each text is tried as an integer and as a real. 2147483647 is the largest 32-bit value, so one
  // more is refused as a depth but taken as a purity. " 12.0 " is a whole number and accepted for
  // both, while "1e2" is refused as an integer although its value is whole. 4.9e-324 is still
  // representable, but 1e-400 would become zero and is refused.
  const struct {
    const char* text;
    const char* depth;  // the written maxTreeDepth (32-bit), empty when unset
    const char* purity; // the written maxPurity (real), empty when unset
  } cases[] = {
      {"7", "7", "7"},
      {" 12.0 ", "12", "12"},
      {"-3", "-3", "-3"},
      {"2147483647", "2147483647", "2147483647"},
      {"1e2", "", "100"},
      {"9.5", "", "9.5"},
      {"4.9e-324", "", "4.94065645841247e-324"},
      {"2147483648", "", "2147483648"},
      {"nan", "", ""},
      {"NaN", "", ""},
      {"inf", "", ""},
      {"-INF", "", ""},
      {"0x10", "", ""},
      {"1e400", "", ""},
      {"1e-400", "", ""},
      {"0,5", "", ""},
      {"ten", "", ""},
      {"5 apples", "", ""},
      {"", "", ""},
      {"   ", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    // One attribute per document, so that the last message can belong only to the attribute being
    // tried.
    for (const char* attribute : {"maxTreeDepth", "maxPurity"}) {
      const bool real = std::string(attribute) == "maxPurity";
      const std::string expected = real ? c.purity : c.depth;
      // Without the reset, a warning from the round before could pass for one raised by this text,
      // or spoil the check that there is none.
      VEKMsg::resetMessage();
      VEKXMLTreeClasSettings t;
      ASSERT_EQ(0, t.parse(text(std::string("<TreeClasSettings ") + attribute + "=\"" + c.text + "\"/>")));
      EXPECT_EQ(expected.empty() ? "<TreeClasSettings></TreeClasSettings>"
                                 : std::string("<TreeClasSettings ") + attribute + "=\"" + expected +
                                       "\"></TreeClasSettings>",
                written(t));
      // An accepted text must raise no message at all, so the number stays 0 after the reset.
      if (!expected.empty()) {
        EXPECT_EQ(0, VEKMsg::getLastMessageNumber()) << attribute;
        continue;
      }
      // This is a warning only: the parse above returned 0 although the value was dropped.
      EXPECT_EQ(1185, VEKMsg::getLastMessageNumber()) << attribute;
      EXPECT_EQ("TreeClasSettings", str(VEKMsg::getLastMessageArg1()));
      EXPECT_EQ(attribute, str(VEKMsg::getLastMessageArg2()));
      // The third argument is the text exactly as given, including a blank or empty one, so that
      // the user can find it in the document.
      EXPECT_EQ(c.text, str(VEKMsg::getLastMessageArg3()));
    }
  }
  VEKMsg::exit();
}

TEST_F(XmlDocTest, AttributeValuesWithQuotesAndEntities) {
  VEKXMLColumn c;
  // Only one level of escaping is undone: an escaped ampersand followed by "lt;" becomes an
  // ampersand with those letters, not a less-than sign. Decoding twice would change the value.
  ASSERT_EQ(0, c.parse("<Column alias='say \"hi\"' name=\"a&amp;lt;b &#60; &apos;\"/>"));
  short rc = 0;
  EXPECT_EQ("say \"hi\"", str(c.getAlias(rc)));
  EXPECT_EQ("a&lt;b < '", str(c.getName(rc)));
  EXPECT_EQ(0, rc);
  std::string out = written(c);
  // The writer picks its own form: values stand in double quotes, and the less-than sign given as
  // a number comes out as a named entity.
  EXPECT_EQ("<Column alias=\"say &quot;hi&quot;\" name=\"a&amp;lt;b &lt; &apos;\"></Column>", out);
  VEKXMLColumn again;
  ASSERT_EQ(0, again.parse(out.c_str()));
  EXPECT_EQ(out, written(again));
}

// Tabs and line ends reach a value only as references; written raw, the next reader would turn them
// into blanks and the value (a table or column name, a category) would change on every round.
TEST_F(XmlDocTest, TabsAndLineEndsInValuesSurviveRoundTrips) {
  VEKXMLColumn c;
  ASSERT_EQ(0, c.parse("<Column name=\"x&#9;y&#10;z&#13;\"/>"));
  short rc = 0;
  EXPECT_EQ("x\ty\nz\r", str(c.getName(rc)));
  const std::string out = written(c);
  EXPECT_EQ("<Column name=\"x&#9;y&#10;z&#13;\"></Column>", out);
  VEKXMLColumn again;
  ASSERT_EQ(0, again.parse(out.c_str()));
  EXPECT_EQ("x\ty\nz\r", str(again.getName(rc)));
  VEKXMLColumn set;
  // Here the value comes from a setter, not from a parse, so the escaping must happen on writing.
  // The carriage return and line feed become two separate references.
  set.setAlias("a\tb\nc\r\nd");
  EXPECT_EQ("<Column alias=\"a&#9;b&#10;c&#13;&#10;d\"></Column>", written(set));
  VEKXMLMiningCategories m;
  // In element content a raw line feed survives reading and is written raw. A raw carriage return
  // would be read back as a line feed, so it is written as a reference.
  ASSERT_EQ(0, m.parse("<MiningCategories>\"a&#13;b\"\n\"c\"</MiningCategories>"));
  EXPECT_EQ("<MiningCategories> \"a&#13;b\"\n\"c\"</MiningCategories>", written(m));
}

TEST_F(XmlDocTest, DuplicateSingleChildFailsWhileTheChildIsCurrent) {
  VEKXMLLogicalDataSpec lds;
  // Status 1, as the fault lies inside a child of the root; the limit of one counts per mining
  // field, not per document.
  EXPECT_EQ(1, lds.parse("<LogicalDataSpec><MiningField name=\"a\" type=\"numerical\"><NumericalProperties/>"
                         "<NumericalProperties/></MiningField></LogicalDataSpec>"));
  // One per field is fine.
  EXPECT_EQ(0, lds.parse("<LogicalDataSpec><MiningField name=\"a\"><NumericalProperties/></MiningField>"
                         "<MiningField name=\"b\"><NumericalProperties/></MiningField></LogicalDataSpec>"));
  short rc = 0;
  // The same object was parsed before and failed. Exactly two fields, not three, show that the
  // field from the failed read is gone.
  EXPECT_EQ(2u, lds.getMiningFieldList(rc).size());
  EXPECT_EQ(0, rc);
}

TEST_F(XmlDocTest, BadInputGivesAStatusAndLeavesNothingBehind) {
  // The status tells where the fault was met: 1 while a child element was current, -1 at the level
  // of the root or when there is no root at all.
  const struct {
    const char* text;
    short rc;
  } cases[] = {
      {"<MiningData tableName=\"T\"><Column alias=\"a\" name=\"n\">", 1},       // ends inside a child
      {"<MiningData tableName=\"T\"><Column alias=\"a\"></Colum></MiningData>", 1},
      {"<MiningData tableName=\"T\" a=\"1\" a=\"2\"/>", -1},
      {"not xml at all", -1},
      {"<MiningData tableName=\"T\"></MiningData><MiningData/>", -1},
  };
  for (const auto& c : cases) {
    VEKXMLMiningData md;
    EXPECT_EQ(c.rc, md.parse(c.text)) << c.text;
    // In the cases with a well-formed root tag the table name had already been read, so an empty
    // element shows that the tree was cleared after the fault.
    EXPECT_EQ("<MiningData></MiningData>", written(md)) << c.text;
    EXPECT_EQ(0, md.hasDanglingReferences());
    // The first two cases got as far as a column with alias "a"; its key must leave the registry
    // along with the column.
    EXPECT_EQ(0, md.isReferable(VEK_XML_COLUMN, "a"));
    // The document stays usable.
    EXPECT_EQ(0, md.parse("<MiningData tableName=\"T\"/>"));
    EXPECT_EQ("<MiningData tableName=\"T\"></MiningData>", written(md));
  }
}

TEST_F(XmlDocTest, DocumentTypesAndExternalEntitiesAreRefused) {
  const char* secret = "/tmp/vek_xmldoc_secret.txt";
  {
    // The file must really exist, or the first document could fail just because there is nothing
    // to open.
    std::ofstream f(secret);
    f << "TOPSECRET";
  }
  // The third document expands to only 8 times 10 characters, so it is refused for its document
  // type and not for its size. The last has no document type and fails on an entity that was not
  // declared.
  const std::string docs[] = {
      std::string("<!DOCTYPE MiningData [<!ENTITY x SYSTEM \"file://") + secret +
          "\">]><MiningData tableName=\"&x;\"/>",
      std::string("<!DOCTYPE MiningData SYSTEM \"file://") + secret + "\"><MiningData tableName=\"T\"/>",
      "<!DOCTYPE MiningData [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<MiningData tableName=\"&b;\"/>",
      "<MiningData tableName=\"&undeclared;\"/>",
  };
  for (const std::string& doc : docs) {
    VEKXMLMiningData md;
    EXPECT_EQ(-1, md.parse(doc.c_str())) << doc;
    EXPECT_EQ("<MiningData></MiningData>", written(md));
    EXPECT_EQ(std::string::npos, written(md).find("TOPSECRET"));
  }
  std::remove(secret);
}

TEST_F(XmlDocTest, NestingUpToTheCapIsSkippedAndDeeperIsRefused) {
  const struct {
    int inner;  // levels of unknown elements inside the root
    // The root counts as a level. With the cap less one inside it, the total equals the cap and is
    // read; one more is refused.
    short rc;
  } cases[] = {{VEK_XML_MAX_DEPTH - 1, 0}, {VEK_XML_MAX_DEPTH, -1}, {200000, -1}};
  for (const auto& c : cases) {
    std::string doc = "<MiningData tableName=\"T\">";
    for (int i = 0; i < c.inner; ++i)
      doc += "<Deep>";
    for (int i = 0; i < c.inner; ++i)
      doc += "</Deep>";
    // The column follows the skipped elements, so finding it in the output proves that skipping
    // stops at the right end tag.
    doc += "<Column alias=\"a\" name=\"n\"/></MiningData>";
    VEKXMLMiningData md;
    EXPECT_EQ(c.rc, md.parse(VEKString(doc.data(), doc.size()))) << c.inner;
    EXPECT_EQ(c.rc == 0 ? "<MiningData tableName=\"T\"><Column alias=\"a\" name=\"n\"></Column></MiningData>"
                        : "<MiningData></MiningData>",
              written(md))
        << c.inner;
  }
}

TEST_F(XmlDocTest, SkipHandlerNamesTheFirstUnknownElementOfTheLastParse) {
  const struct {
    const char* text;
    const char* skipped;
  } parses[] = {
      {"<MiningData tableName=\"T\"><Other/></MiningData>", "Other"},
      {"<MiningData><Columm a=\"1\"><In/></Columm><Column alias=\"a\"/><Later/></MiningData>", "Columm"},
      {"<MiningData tableName=\"T\"/>", ""},  // the next parse starts afresh
      {"<MiningData><Other/></MiningData>", "Other"},
      {"", ""},
  };
  // One object serves all rows, so a name left over from an earlier parse would show up in the
  // third and fifth rows, which expect none. In the second row neither the nested nor the later
  // unknown element replaces the first.
  VEKXMLMiningData md;
  for (const auto& p : parses) {
    EXPECT_EQ(0, md.parse(p.text)) << p.text;
    EXPECT_EQ(p.skipped, str(md.getContext()->getParser()->getSkipHandler().getElementName())) << p.text;
  }
}

TEST_F(XmlDocTest, EmptyTextLeavesTheTree) {
  VEKXMLMiningData md;
  ASSERT_EQ(0, md.parse("<MiningData tableName=\"T\"/>"));
  // Empty text gives status 0 and changes nothing, unlike a failed parse, which clears the tree.
  // It cannot be used to empty a document.
  EXPECT_EQ(0, md.parse(""));
  EXPECT_EQ("<MiningData tableName=\"T\"></MiningData>", written(md));
}

TEST_F(XmlDocTest, ParseFileReadsTheWholeFile) {
  const char* path = "/tmp/vek_xmldoc_parsefile.xml";
  {
    // Binary mode writes the line ends exactly as given, so the mix of both kinds reaches the
    // reader.
    std::ofstream f(path, std::ios::binary);
    f << "<MiningData\ntableName=\"T\"><Column\r\nalias=\"a\" name=\"n\"/>\n</MiningData>\n";
  }
  VEKXMLMiningData md;
  EXPECT_EQ(0, md.parseFile(path));
  EXPECT_EQ("<MiningData tableName=\"T\"><Column alias=\"a\" name=\"n\"></Column></MiningData>", written(md));
  std::remove(path);
  // A file that cannot be opened gives -2, which keeps it apart from the statuses 1 and -1 for
  // faulty content.
  EXPECT_EQ(-2, md.parseFile(path));
}

TEST_F(XmlDocTest, DocumentIsReadInTheThreadsCodePage) {
  ASSERT_EQ(0, VEKString::setDefaultConverter(VEKString("ISO-8859-1")));
  VEKXMLMiningData md;
  // The declaration claims UTF-8; the bytes are Latin-1 and are read as such.
  EXPECT_EQ(0, md.parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><MiningData tableName=\"\xE4\"/>"));
  EXPECT_EQ("<MiningData tableName=\"\xE4\"></MiningData>", written(md));
}

namespace {

// A text element as the settings documents have them: its content arrives in several chunks.
class TextHolder : public VEKXMLElementT<TextHolder, VEK_XML_MININGCATEGORIES> {
  VEKXML_STANDARD_MEMBERS(TextHolder)
  template <class V, class... S>
  static void fields(V&, S&...) {}
  // Called once per chunk, so it must append; assigning would keep only the last piece. The length
  // counts XMLCh units, not bytes.
  void characters(const XMLCh* chars, const XMLSize_t length) override {
    ++chunks;
    buffer.append(chars, length);
  }
  VEKXMLTextBuffer buffer;
  int chunks = 0;
};

}  // namespace

TEST_F(XmlDocTest, TextInSeveralChunksIsKeptWhole) {
  TextHolder t;
  ASSERT_EQ(0, t.parse("<MiningCategories>\"a\" &amp; \"b&lt;c\" \xC3\xA4&#x1F600;z</MiningCategories>"));
  // The references in the text break it up. With a single chunk the check below would say nothing
  // about joining.
  EXPECT_GT(t.chunks, 1);
  // The character given by number lies beyond 16 bits, so it takes two XMLCh units in the buffer
  // and four bytes in UTF-8. It must come out as one character.
  EXPECT_EQ("\"a\" & \"b<c\" \xC3\xA4\xF0\x9F\x98\x80z", str(t.buffer.text()));
}
