// Escaping, unescaping, the stored form of attribute texts and the repair of attribute values.
#include "xmldoc/escape.h"
#include "xmldoc/column.h"
#include "common/call_id.h"
#include "common/call_type.h"
#include "common/message.h"
#include "xmldoc/data_mining.h"
#include "xmldoc/tests/test_support.h"

namespace {

struct TextCase {
  const char* in;
  const char* out;
};

}  // namespace

TEST_F(XmlDocTest, EscapeTable) {
  const TextCase cases[] = {
      {"<>&'\"", "&lt;&gt;&amp;&apos;&quot;"},
      {"&lt;&gt;&amp;&apos;&quot;", "&lt;&gt;&amp;&apos;&quot;"},  // entities already present are kept
      {"a&b", "a&amp;b"},
      {"x&lt", "x&amp;lt"},     // among the last three characters: always replaced
      {"&lt;", "&lt;"},
      {"&lt", "&amp;lt"},
      {"plain", "plain"},
      {"", ""},
      {"\xC3\xA4<\xC3\xB6", "\xC3\xA4&lt;\xC3\xB6"},  // non-ASCII text around a delimiter
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.out, str(vekXMLEscape(c.in))) << c.in;
    EXPECT_EQ(c.out, str(vekXMLEscape(vekXMLEscape(c.in)))) << "escaping twice: " << c.in;
  }
}

TEST_F(XmlDocTest, UnescapeTable) {
  const TextCase cases[] = {
      {"&amp;lt;", "<"},
      {"&quot;&apos;&lt;&gt;&amp;", "\"'<>&"},
      {"a&b", "a&b"},
      {"&unknown;", "&unknown;"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(c.out, str(vekXMLUnescape(c.in))) << c.in;
}

TEST_F(XmlDocTest, CheckAttributeValuesRepairsStartTagValuesOnly) {
  const struct {
    const char* in;
    const char* out;
    short rc;
  } cases[] = {
      {"<Column alias=\"A&B<C\" name=\"x\"/>", "<Column alias=\"A&amp;B&lt;C\" name=\"x\"/>", 0},
      {"<a b=\"x\" c=\"y/>", "<a b=\"x\" c=\"y/>", -2},
      {"<a b=\"x>y\"/>", "<a b=\"x&gt;y\"/>", 0},
      {"<a b=\"&amp;&lt;&gt;&apos;&quot;\"/>", "<a b=\"&amp;&lt;&gt;&apos;&quot;\"/>", 0},
      {"<a b=\"&quo\"/>", "<a b=\"&amp;quo\"/>", 0},
      // Character references stay references; anything that merely looks like one is repaired.
      {"<a b=\"Caf&#233; &#xE9;&#Xe9;\"/>", "<a b=\"Caf&#233; &#xE9;&amp;#Xe9;\"/>", 0},
      {"<a b=\"&#; &#x; &#12 &#1a; &#xG;\"/>", "<a b=\"&amp;#; &amp;#x; &amp;#12 &amp;#1a; &amp;#xG;\"/>", 0},
      // A quote in text content pairs with nothing: text and the following tag stay as they are.
      {"<M>x \"y</M><C t=\"T&U\"/>", "<M>x \"y</M><C t=\"T&amp;U\"/>", 0},
      {"<M>a & b \" c</M>", "<M>a & b \" c</M>", 0},
      {"<a b='x&y\"z'/>", "<a b='x&y\"z'/>", 0},
      {"<!-- \" --><a b=\"1&2\"/>", "<!-- \" --><a b=\"1&amp;2\"/>", 0},
      {"<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?><a/>", 0},
      // Repairs made before a value whose closing quote is missing stay.
      {"<a b=\"1&2\"/><c d=\"x/>", "<a b=\"1&amp;2\"/><c d=\"x/>", -2},
      {"<a b=\"Z\u00fcrich & \u6771\u4eac\"/>", "<a b=\"Z\u00fcrich &amp; \u6771\u4eac\"/>", 0},
  };
  for (const auto& c : cases) {
    VEKString text(c.in);
    EXPECT_EQ(c.rc, vekXMLCheckAttributeValues(text)) << c.in;
    EXPECT_EQ(c.out, str(text)) << c.in;
  }
}

TEST_F(XmlDocTest, StoredTextsSurviveSetAndGet) {
  const char* values[] = {"A&B", "A&amp;B", "&lt;", "<>\"'&", "a&quot;b", "plain", ""};
  for (const char* value : values) {
    VEKXMLColumn c;
    c.setAlias(value);
    short rc = 0;
    EXPECT_EQ(value, str(c.getAlias(rc))) << value;
    EXPECT_EQ(0, rc);
  }
  VEKXMLColumn c;
  c.setName("A&B");
  VEKString out;
  c.toXML(out);
  EXPECT_EQ("<Column name=\"A&amp;B\"></Column>", str(out));
}

// A column named with a control character (tables may have such names) is written with '?' in its
// place, so that the document parses again, and the change is reported with what was written.
TEST_F(XmlDocTest, ControlCharactersAreWrittenSoThatTheDocumentParses) {
  VEKMsg::init(VEK_CALLTYPE_CONSOLE, "escape", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
               &VEKString::getDefaultConverter(), nullptr);
  VEKMsg::resetMessage();
  VEKXMLColumn c;
  c.setName("A\x01" "B\tC");
  c.setAlias("col");
  VEKString column;
  c.toXML(column);
  EXPECT_EQ("<Column alias=\"col\" name=\"A?B&#9;C\"></Column>", str(column));
  EXPECT_EQ(2226, VEKMsg::getLastMessageNumber());
  EXPECT_EQ("Column name", str(VEKMsg::getLastMessageArg1()));
  EXPECT_EQ("A?B&#9;C", str(VEKMsg::getLastMessageArg2()));
  VEKXMLDataMining doc;
  EXPECT_EQ(0, vekXMLReadDocument(doc, VEKString(("<DataMining><MiningData tableName=\"T\">" + str(column) +
                                                  "</MiningData></DataMining>").c_str()),
                                  nullptr));
  VEKMsg::exit();
}

TEST_F(XmlDocTest, DifferentNamesNeverShareAStoredForm) {
  EXPECT_NE(str(vekXMLStoreText("A&amp;B")), str(vekXMLStoreText("A&B")));
  EXPECT_EQ("A&amp;amp;B", str(vekXMLStoreText("A&amp;B")));
  EXPECT_EQ("A&amp;B", str(vekXMLLoadText("A&amp;amp;B")));
}
