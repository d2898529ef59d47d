// The document serializer's exact output: the declaration line, every node kind, escaping of
// attribute values and text, characters the target encoding cannot hold, UTF-16BE output kept whole,
// and round trips of the fixture documents.
#include "results/model/tests/dom_test_support.h"

#include "common/message.h"
#include "results/model/dom_serializer.h"

namespace {

// The text starts as "not written", so a serialize call that leaves its output alone shows up as a
// mismatch instead of passing as empty text. A wrong status is reported without stopping, and the
// text is still returned for comparison.
std::string serialized(const VEKDOMDocument& doc, UConverter* converter, short expected = 0) {
  VEKString out("not written");
  EXPECT_EQ(doc.serialize(out, *converter), expected);
  return std::string(out.c_str(), out.length());
}

TEST_F(DomTest, EmptyRootInASingleByteCodePage) {
  VEKDOMDocument doc;
  VEKLangContext context = langContext(utf8);
  ASSERT_EQ(VEKDOMDocument::createDocument("PMML", &context, doc), 0);
  // The document is created with a UTF-8 context, yet the declaration names ISO-8859-1: the
  // encoding comes from the converter given to serialize.
  EXPECT_EQ(serialized(doc, latin1), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<PMML/>");
}

TEST_F(DomTest, EveryNodeKindWrittenExactly) {
  VEKDOMDocument doc;
  parseUTF8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE PMML SYSTEM \"pmml.dtd\">\n"
            "<!-- written by a tool -->\n"
            "<PMML version=\"2.0\">"
            "<?tool  data?><?empty?>"
            "<Header copyright=\"A &amp; B &quot;q&quot; &lt;x&gt;\" empty=\"\">"
            "Text &amp; &lt;/Header&gt; \"quoted\"</Header>"
            "<![CDATA[a < b && c]]>\n  <Extension/>\n</PMML>\n",
            doc);
  // The writing is not byte for byte the source. The declaration ends in CR LF, the document type
  // in a lone CR, and the line breaks between top-level nodes are gone, while white space inside
  // the root stays. The two blanks after the target "tool" become one. A ">" is escaped in text
  // but left bare in an attribute value, and quotes are escaped only in the attribute.
  EXPECT_EQ(serialized(doc, utf8),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<!DOCTYPE PMML SYSTEM \"pmml.dtd\">\r"
            "<!-- written by a tool -->"
            "<PMML version=\"2.0\">"
            "<?tool data?><?empty?>"
            "<Header copyright=\"A &amp; B &quot;q&quot; &lt;x>\" empty=\"\">"
            "Text &amp; &lt;/Header&gt; \"quoted\"</Header>"
            "<![CDATA[a < b && c]]>\n  <Extension/>\n</PMML>");
}

TEST_F(DomTest, UnrepresentableCharactersBecomeReferences) {
  VEKDOMDocument doc;
  parseUTF8("<A b=\"\xce\xa9 \xc3\xa4\">\xce\xa9 \xc3\xa4</A>", doc);
  // U+03A9 has no ISO-8859-1 byte and becomes a hexadecimal reference; U+00E4 has one, so its two
  // UTF-8 bytes c3 a4 become the single byte e4. Attribute values and text are treated alike.
  EXPECT_EQ(serialized(doc, latin1),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<A b=\"&#x3A9; \xe4\">&#x3A9; \xe4</A>");
}

TEST_F(DomTest, NodeWithoutWrittenFormGivesMinusTwo) {
  VEKDOMDocument doc;
  parseUTF8("<A b=\"1\"/>", doc);
  VEKDOMFormatTarget target;
  xercesc::XMLFormatter formatter(u"UTF-8", &target, xercesc::XMLFormatter::NoEscapes,
                                  xercesc::XMLFormatter::UnRep_CharRef);
  testing::internal::CaptureStdout();
  // An attribute is a node of type 2 in the DOM, which writeNode does not write by itself: it
  // prints the type, gives -2 and leaves the target empty.
  short status = writeNode(doc.getDocumentElement()->getAttributeNode(u"b"), formatter);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unrecognized node type = 2\n");
  EXPECT_EQ(status, -2);
  EXPECT_EQ(target.bytes(), "");
  // A null DOMString adds nothing to the output, so only the "x" arrives.
  formatter << DOMString(u"x") << DOMString();
  EXPECT_EQ(target.bytes(), "x");
}

TEST_F(DomTest, UTF16BEOutputIsKeptWhole) {
  std::string text = fixtureBytes("clustering_utf8.xml");
  VEKDMemData block = memData(text);
  block.flag = 7;
  VEKDMemData utf16;
  VEKDOMDocument doc;
  VEKLangContext context = langContext(utf8);
  ASSERT_EQ(VEKDOMDocument::parseDocumentToUTF16BE(block, 0, &context, utf16, doc), 0);
  ASSERT_NE(utf16.data, nullptr);
  EXPECT_EQ(utf16.length % 2, 0);
  EXPECT_EQ(utf16.flag, 7);
  EXPECT_NE(doc.getDocumentElement(), nullptr);
  // The same text as the UTF-8 writing, apart from the encoding name.
  VEKString back(VEKUTF16BEptr(reinterpret_cast<const UChar*>(utf16.data)), unsigned(utf16.length / 2), *utf8, 0);
  // Only the first "UTF-8", the one in the declaration, is exchanged before comparing.
  std::string expected = serialized(doc, utf8);
  expected.replace(expected.find("UTF-8"), 5, "UTF-16BE");
  EXPECT_EQ(std::string(back.c_str(), back.length()), expected);
  // The caller owns the UTF-16BE block and frees it as an array.
  delete[] utf16.data;
  // A failed parse produces nothing.
  VEKDMemData untouched;
  EXPECT_EQ(VEKDOMDocument::parseDocumentToUTF16BE(memData("<A>"), 0, &context, untouched, doc), -2);
  EXPECT_EQ(untouched.data, nullptr);
}

// Written text parses back into a tree that is written the same way (a public document type too).
TEST_F(DomTest, FixturesRoundTrip) {
  for (const char* name : {"clustering_utf8.xml", "tree_latin1.xml", "regression_utf16be.xml"}) {
    VEKDOMDocument doc, again;
    std::string source = name;
    // Only the fixture with "utf16be" in its name is parsed with the UTF-16BE flag; the second
    // parse reads the UTF-8 writing and needs none.
    ASSERT_EQ(parse(fixtureBytes(name), langContext(utf8, source.find("utf16be") != std::string::npos), doc), 0);
    std::string first = serialized(doc, utf8);
    ASSERT_EQ(parse(first, langContext(utf8), again), 0) << name;
    EXPECT_EQ(serialized(again, utf8), first) << name;
  }
}

// A tree far deeper than any parser would accept, built by a program, is written without recursion.
TEST_F(DomTest, DeepBuiltTreeIsWritten) {
  VEKDOMDocument doc;
  VEKLangContext context = langContext(utf8, 0, "UTF-8");
  ASSERT_EQ(VEKDOMDocument::createDocument("D", &context, doc), 0);
  DOM_Node node = doc.getDocumentElement();
  const int depth = 200000;
  // Each new element is handed back in node and becomes the next parent, giving a single chain.
  for (int i = 0; i < depth; ++i)
    ASSERT_EQ(doc.appendChildElement(node, "D", node), 0);
  std::string text = serialized(doc, utf8);
  std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  // With 200,000 elements below the root, 200,000 outer pairs take 7 bytes each and the innermost
  // 4: 1,400,004 bytes after the declaration.
  EXPECT_EQ(text.size(), declaration.size() + 7 * size_t(depth) + 4); // <D>...</D> around <D/>
}

} // namespace
