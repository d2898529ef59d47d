// The document layer's readers over fixture documents as other tools write them (UTF-8 with a
// DOCTYPE, ISO-8859-1, UTF-16BE whose declaration names another encoding) and over small documents
// that show one rule each: a table of (document, start node, call, expected status, expected output).
// Then the parse itself: encodings, recoverable and fatal errors, the building operations.
#include <functional>

#include "results/model/tests/dom_test_support.h"

#include "common/message.h"
#include "results/model/dom_parse.h"
#include "xmldoc/hardened_xml.h"

#include <xercesc/sax/SAXParseException.hpp>

namespace {

// A call on a node; fills the text of its output (outputs start as "untouched").
using Call = std::function<short(const VEKDOMDocument&, DOM_Node, std::string&)>;

// A null node becomes the text "null", so a table row can expect a failed navigation just as it
// expects an element name. Names of real nodes go through the document's own conversion.
std::string nodeName(const VEKDOMDocument& doc, DOM_Node node) {
  return node ? doc.DOMStringToVEKString(node->getNodeName()).c_str() : "null";
}

// The value starts at -999, which no row expects as a real result; if it is still there after the
// call, the reader wrote nothing and the text is "untouched". The returned closure keeps only the
// pointer to the name, so callers pass string literals.
Call attrLong(const char* name) {
  return [=](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    long v = -999;
    short rc = d.getAttributeValue(n, name, v);
    out = v == -999 ? "untouched" : std::to_string(v);
    return rc;
  };
}
// The start value, not the status, decides the text, because a failing reader may still have
// written: "2.5x" returns -2 and yet gives 2.5, while an empty value returns -2 and gives
// "untouched".
Call attrDouble(const char* name) {
  return [=](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    double v = -999;
    short rc = d.getAttributeValue(n, name, v);
    out = v == -999 ? "untouched" : realText(v);
    return rc;
  };
}
// Starting from "untouched" keeps two cases apart: an attribute with an empty value returns 0 and
// gives "", a missing one returns -2 and leaves the start text.
Call attrString(const char* name) {
  return [=](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    VEKString v("untouched");
    short rc = d.getAttributeValue(n, name, v);
    out = v.c_str();
    return rc;
  };
}
// The reader hands over a char array that the caller owns. Its text is copied to the output before
// delete[], and when no array came back the pointer is still null, which delete[] accepts.
Call attrCString(const char* name) {
  return [=](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    char* v = nullptr;
    short rc = d.getAttributeValue(n, name, v);
    out = v ? v : "untouched";
    delete[] v;
    return rc;
  };
}
// The caller owns the array that comes back. An element without attributes gives status 0 and "",
// whereas a text node gives -2 and the text "null" for the pointer that was never set.
Call attrValues() {
  return [](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    VEKArray<VEKString>* values = nullptr;
    short rc = d.getAttributeValues(n, values);
    out = joined(values);
    delete values;
    return rc;
  };
}
// One template serves long and double content; the type picks both the getContent overload and the
// formatting. As with attributes, -999 marks an output that was not written, so "4x" shows up as
// status -2 with the output 4.
template <class T>
Call content() {
  return [](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    T v = -999;
    short rc = d.getContent(n, v);
    out = v == -999 ? "untouched" : std::is_same_v<T, long> ? std::to_string(long(v)) : realText(v);
    return rc;
  };
}
// The content of an element is taken from its first child: blank text before a child element comes
// back as it stands, and an element without children fails and leaves "untouched".
Call contentString() {
  return [](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    VEKString v("untouched");
    short rc = d.getContent(n, v);
    out = v.c_str();
    return rc;
  };
}
// A navigation call from the node (with a name when one is given).
Call navigate(short (VEKDOMDocument::*step)(DOM_Node const&, DOM_Node&) const) {
  // The start node and the result are separate variables, so a step that clears or overwrites its
  // output before it has finished reading cannot disturb its own input.
  return [=](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    DOM_Node result = n; // must become null when nothing is found
    short rc = (d.*step)(n, result);
    out = nodeName(d, result);
    return rc;
  };
}
// The type of the member pointer chooses between the two overloads: steps that take a name land
// here. The literal is converted to a VEKString each time the call runs.
Call navigate(short (VEKDOMDocument::*step)(DOM_Node const&, VEKString const&, DOM_Node&) const,
              const char* name) {
  return [=](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    DOM_Node result = n;
    short rc = (d.*step)(n, name, result);
    out = nodeName(d, result);
    return rc;
  };
}
// The list pointer starts null, so "untouched" means that no list was given, as for a text node,
// and differs from "0", which would be an empty list.
Call countByTag(const char* name) {
  return [=](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    DOM_NodeList list = nullptr;
    short rc = d.getElementsByTagName(n, name, list);
    out = list ? std::to_string(list->getLength()) : "untouched";
    return rc;
  };
}
// T() passes an empty value of the element type (0.0, an empty VEKString or a null char*), which
// also lets one template reach the reader for each type. The array is joined into text first and
// released afterwards.
template <class T>
Call array() {
  return [](const VEKDOMDocument& d, DOM_Node n, std::string& out) {
    VEKArray<T>* values = nullptr;
    short rc = d.getContentArray(n, values, T());
    out = joined(values);
    deleteArray(values);
    return rc;
  };
}
// The start node is ignored and the status is a fixed 0, so in rows with this call only the output
// column checks anything.
Call encoding() {
  return [](const VEKDOMDocument& d, DOM_Node, std::string& out) {
    out = d.getEncoding().c_str();
    return short(0);
  };
}
// The first child node whatever its type (to start a call on a text node).
Call onFirstChildNode(Call call) {
  // Wraps another call and moves its start node. It suits elements whose first child is known: T
  // in kMixed begins with a line break, so its first child is a text node and not X. The wrapped
  // call is copied into the closure.
  return [=](const VEKDOMDocument& d, DOM_Node n, std::string& out) { return call(d, n->getFirstChild(), out); };
}

// One row of the tables. The row is complete in itself: the document, where to start, what to run
// and what must come out, so a new rule needs a new row and no new test body.
struct Case {
  const char* source; // a fixture file (*.xml) or the document text itself
  const char* tag;    // the start node: the index-th element of this tag
  // Counts from 0 in document order over the whole document, nested elements included: X[0] in
  // kMixed is the one inside T.
  int index;
  // Only a label for the printed row; the call that is made is the next field.
  const char* call;
  Call run;
  short status;
  // "untouched" here means that the reader must leave its output alone, which is checked as
  // strictly as a value.
  const char* output;
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay in the same one.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.source << " " << c.tag << "[" << c.index << "] " << c.call;
}

// Fixtures are read with a UTF-8 context, so every output below is UTF-8; the UTF-16BE fixture
// is read with the UTF-16BE flag although its declaration names UTF-8.
VEKLangContext contextFor(const std::string& source, UConverter* utf8) {
  // The search covers the whole source string, so a document given as text must not contain
  // "utf16be" unless it really is in that encoding.
  return langContext(utf8, source.find("utf16be") != std::string::npos ? 1 : 0);
}

// One attribute for each way a number can be written or broken: a fraction, trailing letters,
// trailing blanks, an empty value, an exponent. The rows below rely on these exact texts.
const char* const kAttrs = "<E a=\"12.5\" b=\"12abc\" c=\"12  \" d=\"2.5x\" e=\"\" f=\"7\" g=\"1e3\"/>";
const char* const kNamespaced = "<PMML xmlns=\"http://www.dmg.org/PMML-3_2\" "
                                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"3.2\">"
                                "<Header xsi:type=\"h\"/></PMML>";
// The whitespace and order matter: E starts with an element and only then has text, V ends in a
// blank, T starts with blank text, and X occurs three times, first inside T.
const char* const kMixed = "<R><E><C/>text</E><V>42 </V><W>4x</W><T>\n  <X/>\n</T><X/><X/></R>";

// Adds a row parameter to the common fixture, which supplies the converters and helpers. Both
// tables below instantiate this one class and so run the same test body.
class DocumentReaders : public DomTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DocumentReaders, StatusAndOutput) {
  const Case& c = GetParam();
  std::string source = c.source;
  // The length check comes first because size() - 4 is unsigned and would wrap round for a shorter
  // text, making compare throw.
  bool isFixture = source.size() > 4 && source.compare(source.size() - 4, 4, ".xml") == 0;
  std::string text = isFixture ? fixtureBytes(source) : source;
  ASSERT_FALSE(text.empty());
  VEKDOMDocument doc;
  // The parse must give exactly 0, and a failure ends the test here, since the start node and the
  // call need a complete tree.
  ASSERT_EQ(parse(text, contextFor(source, utf8), doc), 0);
  DOM_Node start = nthElement(doc, c.tag, c.index);
  ASSERT_NE(start, nullptr) << c.tag << "[" << c.index << "]";
  std::string output = "untouched";
  // The call has to run before the output is compared, as it fills it. Both checks are EXPECT, so
  // a wrong status does not hide a wrong output.
  EXPECT_EQ(c.run(doc, start, output), c.status);
  EXPECT_EQ(output, c.output);
}

using D = VEKDOMDocument;

// Finding a parent returns 1, where the other steps return 0 for a node found; a failure is -2 for
// both. The expected texts with umlauts are compared byte by byte with UTF-8 output, so this
// source has to stay UTF-8. GoogleTest numbers the rows by position, so a row put in the middle
// renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DocumentReaders,
    ::testing::Values(
        Case{"clustering_utf8.xml", "ClusteringModel", 0, "long", attrLong("numberOfClusters"), 0, "2"},
        Case{"clustering_utf8.xml", "ClusteringField", 0, "double", attrDouble("similarityScale"), 0, "12.5"},
        Case{"clustering_utf8.xml", "Value", 0, "string", attrString("value"), 0, "Köln"},
        Case{"clustering_utf8.xml", "Value", 2, "C string", attrCString("value"), 0, "São Paulo"},
        Case{"clustering_utf8.xml", "MiningField", 0, "missing", attrString("usageType"), -2, "untouched"},
        Case{"clustering_utf8.xml", "MiningField", 2, "all values", attrValues(), 0, "INCOME|supplementary"},
        Case{"clustering_utf8.xml", "Cluster", 1, "first child past a comment", navigate(&D::getFirstElementChild), 0, "Array"},
        Case{"clustering_utf8.xml", "Cluster", 0, "content is the blank text", contentString(), 0, "\n      "},
        Case{"clustering_utf8.xml", "ClusteringField", 0, "next sibling", navigate(&D::getNextElementSibling), 0, "ClusteringField"},
        Case{"clustering_utf8.xml", "ClusteringField", 1, "next named sibling", navigate(&D::getNextElementSiblingWithName, "Extension"), 0, "Extension"},
        Case{"clustering_utf8.xml", "Matrix", 0, "parent", navigate(&D::getParentElement), 1, "Comparisons"},
        Case{"clustering_utf8.xml", "PMML", 0, "parent of the root", navigate(&D::getParentElement), -2, "null"},
        Case{"clustering_utf8.xml", "ClusteringModel", 0, "descendants", countByTag("Array"), 0, "6"},
        Case{"clustering_utf8.xml", "Array", 3, "real Array", array<double>(), 0, "27.5|0|31000.75"},
        Case{"clustering_utf8.xml", "Array", 5, "string Array", array<VEKString>(), 0, "Köln|Berlin|São Paulo"},
        Case{"clustering_utf8.xml", "Array", 5, "C string Array", array<char*>(), 0, "Köln|Berlin|São Paulo"},
        Case{"clustering_utf8.xml", "Header", 0, "child not named", navigate(&D::getFirstElementChildNotNamed, "Application"), -2, "null"},
        Case{"clustering_utf8.xml", "PMML", 0, "child named", navigate(&D::getFirstElementChildWithName, "DataDictionary"), 0, "DataDictionary"},
        Case{"clustering_utf8.xml", "PMML", 0, "names are case-sensitive", navigate(&D::getFirstElementChildWithName, "datadictionary"), -2, "null"},
        Case{"clustering_utf8.xml", "PMML", 0, "declared encoding", encoding(), 0, "UTF-8"},
        Case{"tree_latin1.xml", "DataField", 0, "string", attrString("name"), 0, "Größe"},
        Case{"tree_latin1.xml", "Header", 0, "entity in a value", attrString("copyright"), 0, "(c) Müller & Söhne GmbH"},
        Case{"tree_latin1.xml", "SimplePredicate", 0, "double", attrDouble("value"), 0, "1.75"},
        Case{"tree_latin1.xml", "Node", 1, "parent", navigate(&D::getParentElement), 1, "Node"},
        Case{"tree_latin1.xml", "Node", 0, "first child", navigate(&D::getFirstElementChild), 0, "True"},
        Case{"tree_latin1.xml", "TreeModel", 0, "string", attrString("modelName"), 0, "Bäume"},
        Case{"tree_latin1.xml", "ScoreDistribution", 2, "last sibling", navigate(&D::getNextElementSibling), -2, "null"},
        Case{"tree_latin1.xml", "PMML", 0, "descendants", countByTag("ScoreDistribution"), 0, "3"},
        Case{"tree_latin1.xml", "PMML", 0, "declared encoding", encoding(), 0, "ISO-8859-1"},
        Case{"regression_utf16be.xml", "RegressionModel", 0, "string", attrString("modelName"), 0, "Linear Ω"},
        Case{"regression_utf16be.xml", "RegressionTable", 0, "double", attrDouble("intercept"), 0, "-0.5"},
        Case{"regression_utf16be.xml", "NumericPredictor", 0, "long", attrLong("exponent"), 0, "1"},
        Case{"regression_utf16be.xml", "NumericPredictor", 0, "long of a real", attrLong("coefficient"), -2, "untouched"},
        Case{"regression_utf16be.xml", "MiningField", 1, "string", attrString("usageType"), 0, "predicted"},
        Case{"regression_utf16be.xml", "PMML", 0, "declared, not used", encoding(), 0, "UTF-8"}));

// Attributes and content differ in what a failure leaves behind. A long attribute of "12abc"
// returns -2 and writes nothing, but long content of "4x" returns -2 and has written 4. Trailing
// blanks are accepted in both ("12  " gives 12, "42 " gives 42). Content whose first child is an
// element counts as read: status 0 with "" or 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, DocumentReaders,
    ::testing::Values(
        Case{kAttrs, "E", 0, "long of 12.5", attrLong("a"), -2, "untouched"},
        Case{kAttrs, "E", 0, "long of 12abc", attrLong("b"), -2, "untouched"},
        Case{kAttrs, "E", 0, "long of 12 and blanks", attrLong("c"), 0, "12"},
        Case{kAttrs, "E", 0, "long of 1e3", attrLong("g"), -2, "untouched"},
        Case{kAttrs, "E", 0, "double of 2.5x", attrDouble("d"), -2, "2.5"},
        Case{kAttrs, "E", 0, "long of an empty value", attrLong("e"), -2, "untouched"},
        Case{kAttrs, "E", 0, "double of an empty value", attrDouble("e"), -2, "untouched"},
        Case{kAttrs, "E", 0, "string of an empty value", attrString("e"), 0, ""},
        Case{kAttrs, "E", 0, "C string of an empty value", attrCString("e"), 0, ""},
        Case{kAttrs, "E", 0, "string of a missing attribute", attrString("z"), -2, "untouched"},
        Case{kAttrs, "E", 0, "double of a missing attribute", attrDouble("z"), -2, "untouched"},
        Case{kNamespaced, "PMML", 0, "names in a default namespace", navigate(&D::getFirstElementChildWithName, "Header"), 0, "Header"},
        Case{kNamespaced, "Header", 0, "prefixed attribute", attrString("xsi:type"), 0, "h"},
        Case{kMixed, "E", 0, "string content: child element", contentString(), 0, ""},
        Case{kMixed, "E", 0, "long content: child element", content<long>(), 0, "0"},
        Case{kMixed, "V", 0, "long content", content<long>(), 0, "42"},
        Case{kMixed, "W", 0, "long content that fails", content<long>(), -2, "4"},
        Case{kMixed, "W", 0, "real content that fails", content<double>(), -2, "4"},
        Case{kMixed, "C", 0, "content of a childless element", contentString(), -2, "untouched"},
        Case{kMixed, "T", 0, "sibling from a text node", onFirstChildNode(navigate(&D::getNextElementSibling)), -2, "null"},
        Case{kMixed, "T", 0, "first child from a text node", onFirstChildNode(navigate(&D::getFirstElementChild)), -2, "null"},
        Case{kMixed, "T", 0, "parent of a text node", onFirstChildNode(navigate(&D::getParentElement)), -2, "null"},
        Case{kMixed, "T", 0, "descendants of a text node", onFirstChildNode(countByTag("X")), -2, "untouched"},
        Case{kMixed, "R", 0, "attributes of none", attrValues(), 0, ""},
        Case{kMixed, "T", 0, "attributes of a text node", onFirstChildNode(attrValues()), -2, "null"}));

TEST_F(DomTest, ContextConverterGivesTheDocumentsCodePage) {
  VEKDOMDocument doc;
  // The same bytes as in the table rows, but with a Latin-1 converter in the context: the
  // converter sets the code page of the strings handed out, independently of the document's
  // encoding.
  ASSERT_EQ(parse(fixtureBytes("tree_latin1.xml"), langContext(latin1), doc), 0);
  VEKString name;
  ASSERT_EQ(doc.getAttributeValue(nthElement(doc, "DataField"), "name", name), 0);
  // The literal is split because a hex escape takes every hex digit that follows: "\xdfe" would be
  // read as one escape and not as the sharp s followed by "e".
  EXPECT_EQ(std::string(name.c_str()), "Gr\xf6\xdf" "e");
}

TEST_F(DomTest, UniqueElementReportsSeveralAndReturnsTheFirst) {
  VEKDOMDocument doc;
  parseUTF8(kMixed, doc);
  // kMixed holds three X elements. The reader reports this with message 2498 but still returns a
  // node, the first in document order.
  DOM_Element x = doc.getUniqueElementByTagName("X");
  EXPECT_EQ(x, nthElement(doc, "X", 0));
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2498);
  // Clears the 2498 from above; otherwise the later check that one match or no match does not
  // raise it would fail on the old message.
  VEKMsg::resetMessage();
  EXPECT_EQ(doc.getUniqueElementByTagName("V"), nthElement(doc, "V"));
  EXPECT_EQ(doc.getUniqueElementByTagName("Nothing"), nullptr);
  EXPECT_NE(VEKMsg::getLastMessageNumber(), 2498);
  EXPECT_EQ(doc.elementHasTagName(doc.getDocumentElement(), "R"), 1);
  EXPECT_EQ(doc.elementHasTagName(doc.getDocumentElement(), "r"), 0);
}

// Each replacement starts again from the front, so a backslash left before a quote is taken too.
TEST_F(DomTest, QuotesUnescaped) {
  VEKDOMDocument doc;
  // Without C++ escaping the input is a\"b\\"c". The first replacement gives a"b\\"c", the second
  // takes the backslash next to the quote and gives a"b\"c", and the third gives a"b"c". The last
  // quote had no backslash and stays.
  EXPECT_EQ(std::string(doc.unescapeQuotes("a\\\"b\\\\\"c\"").c_str()), "a\"b\"c\"");
}

// ---- parse ----------------------------------------------------------------------------------------

TEST_F(DomTest, EncodingsDetectedOrForced) {
  std::string latin1Text = fixtureBytes("tree_latin1.xml");
  std::string utf16 = fixtureBytes("regression_utf16be.xml");
  VEKDOMDocument doc;
  // The UTF-16BE bytes declare UTF-8: the bytes of the opening "<" decide, with or without a
  // byte-order mark, as they decided how the declaration itself was read.
  EXPECT_EQ(parse(utf16, langContext(utf8), doc), 0);
  EXPECT_EQ(doc.elementHasTagName(doc.getDocumentElement(), "PMML"), 1);
  std::string withMark = std::string("\xfe\xff", 2) + utf16;
  ASSERT_EQ(parse(withMark, langContext(utf8), doc), 0);
  // Little-endian with a mark, declaring a one-byte encoding.
  std::string little = "\xff\xfe";
  // Low byte first: the omega U+03A9 is written as a9 03. ISO-8859-1 has no omega, so getting it
  // back shows that the mark was followed and not the declaration.
  for (char16_t c : std::u16string(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A b=\"\u03a9\"/>")) {
    little += char(c & 0xff);
    little += char(c >> 8);
  }
  ASSERT_EQ(parse(little, langContext(utf8), doc), 0);
  VEKString omega;
  doc.getAttributeValue(doc.getDocumentElement(), "b", omega);
  EXPECT_EQ(std::string(omega.c_str()), "Ω");
  std::string marked = "\xfe\xff";
  std::u16string body = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><A b=\"\u03a9\"/>";
  // High byte first, so the omega becomes 03 a9. The declared name UTF-16 leaves the byte order
  // open, and the mark fe ff settles it.
  for (char16_t c : body) {
    marked += char(c >> 8);
    marked += char(c & 0xff);
  }
  ASSERT_EQ(parse(marked, langContext(utf8), doc), 0);
  VEKString b;
  doc.getAttributeValue(doc.getDocumentElement(), "b", b);
  EXPECT_EQ(std::string(b.c_str()), "Ω");
  // An encoding name overrides the declaration: Latin-1 bytes read as UTF-8 are malformed.
  EXPECT_EQ(parse(latin1Text, langContext(utf8, 0, "UTF-8"), doc), -2);
  // The same bytes with the matching name parse, which shows that the failure before came from the
  // forced encoding and not from the document.
  EXPECT_EQ(parse(latin1Text, langContext(utf8, 0, "ISO-8859-1"), doc), 0);
  EXPECT_EQ(std::string(doc.getEncoding().c_str()), "ISO-8859-1");
}

TEST_F(DomTest, WithoutDeclarationTheEncodingIsEmpty) {
  VEKDOMDocument doc;
  parseUTF8("<PMML version=\"2.0\"/>", doc);
  // The encoding is the declared one, so it stays empty here even though the text was read as
  // UTF-8.
  EXPECT_TRUE(doc.getEncoding().empty());
}

TEST_F(DomTest, FatalErrorLeavesTheOutputAsItWas) {
  VEKDOMDocument doc;
  // The document gets a tree first, so that the failed parses below have something they could
  // wrongly replace.
  parseUTF8("<Kept/>", doc);
  VEKMsg::resetMessage();
  EXPECT_EQ(parse("<PMML><Header></PMML>", langContext(utf8), doc), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2497);
  EXPECT_EQ(VEKMsg::getLastErrorType(), -2);
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg1().c_str()), "0"); // no system id
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg2().c_str()), "1"); // line
  EXPECT_EQ(nodeName(doc, doc.getDocumentElement()), "Kept");
  EXPECT_EQ(parse("", langContext(utf8), doc), -2);
  // No data at all, together with a null context, must end in the same status as the empty text,
  // and "Kept" must still be there after all three failures.
  VEKDMemData none;
  EXPECT_EQ(VEKDOMDocument::parseDocument(none, 0, nullptr, doc), -2);
  EXPECT_EQ(nodeName(doc, doc.getDocumentElement()), "Kept");
}

// The hardened parser does not validate, so documents give fatal errors only; the handler's
// recoverable path (status 1) is checked on the handler itself.
TEST_F(DomTest, ErrorHandlerReportsRecoverableErrorsAsWarnings) {
  vekXMLInitialize(); // the exceptions below need the XML library
  // The steps below share one handler, and its flags stay set, so the order runs from mild to
  // severe: each flag is checked as still 0 before the call that sets it.
  VEKDOMErrorHandler handler(langContext(utf8));
  VEKMsg::resetMessage();
  // The last four arguments are public id, system id, line and column. A plain warning sets only
  // its own flag: it does not count in getSawErrors and issues no message 2497.
  handler.warning(xercesc::SAXParseException(u"just a warning", nullptr, nullptr, 1, 1));
  EXPECT_EQ(handler.getSawWarning(), 1);
  EXPECT_EQ(handler.getSawErrors(), 0);
  EXPECT_NE(VEKMsg::getLastMessageNumber(), 2497);
  handler.error(xercesc::SAXParseException(u"element \u00e4 not declared", nullptr, nullptr, 3, 14));
  EXPECT_EQ(handler.getSawError(), 1);
  EXPECT_EQ(handler.getSawFatalError(), 0);
  // getSawErrors covers recoverable errors too: it is 1 here while the fatal flag is still 0.
  EXPECT_EQ(handler.getSawErrors(), 1);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2497);
  EXPECT_EQ(VEKMsg::getLastErrorType(), 1);
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg1().c_str()), "0"); // no system id
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg2().c_str()), "3");
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg3().c_str()), "14");
  // The text of the exception passes through the context's converter, so U+00E4 arrives as the two
  // UTF-8 bytes c3 a4.
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg4().c_str()), "element \xc3\xa4 not declared");
  handler.fatalError(xercesc::SAXParseException(u"broken", nullptr, u"model.pmml", 9, 2));
  EXPECT_EQ(handler.getSawFatalError(), 1);
  EXPECT_EQ(VEKMsg::getLastErrorType(), -2);
  // With a system id given, the first argument carries it in place of the "0" seen above.
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg1().c_str()), "model.pmml");
}

// A refusal of the hardening (here the depth cap) is a fatal error like any other.
TEST_F(DomTest, RefusalsAreFatalErrors) {
  std::string deep;
  for (int i = 0; i <= 1000; ++i)
    deep += "<a>";
  VEKDOMDocument doc;
  VEKMsg::resetMessage();
  EXPECT_EQ(parse(deep, langContext(utf8), doc), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2497);
  EXPECT_EQ(VEKMsg::getLastErrorType(), -2);
}

TEST_F(DomTest, WithoutMessageInstanceStatusesStillReturn) {
  // Undoes the fixture's set-up by hand, so the calls below run without it. The checks are all
  // EXPECT, because an ASSERT would return early and skip the SetUp at the end.
  TearDown();
  VEKDOMDocument doc;
  VEKLangContext context;
  EXPECT_EQ(VEKDOMDocument::parseDocument(memData("<A><B/><B/></A>"), 0, &context, doc), 0);
  // Two B elements would normally raise a message; here the first must still come back although
  // there is nowhere to report it.
  EXPECT_NE(doc.getUniqueElementByTagName("B"), nullptr);
  EXPECT_EQ(VEKDOMDocument::parseDocument(memData("<A>"), 0, &context, doc), -2);
  // GoogleTest calls TearDown once more after the body, so the state it expects has to be restored
  // first.
  SetUp();
}

// ---- building -------------------------------------------------------------------------------------

TEST_F(DomTest, BuildingOperations) {
  VEKLangContext context = langContext(utf8, 0, "UTF-8");
  VEKDOMDocument doc;
  ASSERT_EQ(VEKDOMDocument::createDocument("PMML", &context, doc), 0);
  EXPECT_EQ(std::string(doc.getEncoding().c_str()), "UTF-8");
  DOM_Node root = doc.getDocumentElement(), header = nullptr, model = nullptr, first = nullptr;
  ASSERT_EQ(nodeName(doc, root), "PMML");
  EXPECT_EQ(doc.appendChildElement(root, "ClusteringModel", model), 0);
  // The model was appended first and the header is put in front of it, so finding the header as
  // first child below proves the position and not just the insertion.
  EXPECT_EQ(doc.insertElementBefore(model, "Header", header), 0);
  EXPECT_EQ(doc.getFirstElementChild(root, first), 0);
  EXPECT_EQ(first, header);
  // The literal's type picks the overload: 3L is written as a long, 0.1 as a double.
  EXPECT_EQ(doc.setAttributeValue(model, "numberOfClusters", 3L), 0);
  EXPECT_EQ(doc.setAttributeValue(model, "x-quality", 0.1), 0);
  EXPECT_EQ(doc.setAttributeValue(model, "modelName", VEKString("Kunden")), 0);
  long clusters = 0;
  double quality = 0;
  EXPECT_EQ(doc.getAttributeValue(model, "numberOfClusters", clusters), 0);
  EXPECT_EQ(clusters, 3);
  EXPECT_EQ(doc.getAttributeValue(model, "x-quality", quality), 0);
  // The comparison is exact, so the text written for 0.1 must carry enough digits to read back as
  // the same double.
  EXPECT_EQ(quality, 0.1);
  EXPECT_EQ(doc.removeAttribute(model, "x-quality"), 0);
  EXPECT_EQ(doc.getAttributeValue(model, "x-quality", quality), -2);
  EXPECT_EQ(doc.removeElement(header), 0);
  EXPECT_EQ(doc.getFirstElementChild(root, first), 0);
  EXPECT_EQ(first, model);
  // Node checks: the root has no element parent, the document node takes no attribute.
  DOM_Node unused = nullptr;
  // The root's parent is the document node and not an element, so nothing can be inserted beside
  // it, and for the same reason it cannot be removed.
  EXPECT_EQ(doc.insertElementBefore(root, "X", unused), -2);
  EXPECT_EQ(doc.removeElement(root), -2);
  EXPECT_EQ(doc.setAttributeValue(doc.getDOMDocument().get(), "a", 1L), -2);
  // The parser's own refusals come back as 2497 with the exception's code.
  VEKMsg::resetMessage();
  // A document may have only one root element, so the DOM itself refuses a second one.
  EXPECT_EQ(doc.appendChildElement(doc.getDOMDocument().get(), "Second", unused), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2497);
  // The name starts with a digit and contains a blank, neither of which XML allows there.
  EXPECT_EQ(doc.appendChildElement(root, "1bad name", unused), -2);
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg2().c_str()), "5"); // invalid character
}

TEST_F(DomTest, CreatedWithoutContextTakesTheDefaultConvertersName) {
  VEKDOMDocument doc;
  ASSERT_EQ(VEKDOMDocument::createDocument("Root", nullptr, doc), 0);
  // With no context there is no encoding name to take, so the name of the default converter is
  // recorded instead of leaving it empty.
  EXPECT_EQ(doc.getEncoding(), VEKString::getConverterName(VEKString::getDefaultConverter()));
  EXPECT_EQ(nodeName(doc, doc.getDocumentElement()), "Root");
}

TEST_F(DomTest, CopiesShareTheTreeAndOutliveTheOriginal) {
  // A plain node pointer that does not keep its tree alive; it stays valid only as long as some
  // document holds the tree.
  DOM_Node kept = nullptr;
  VEKDOMDocument copy;
  {
    VEKDOMDocument doc;
    parseUTF8("<A><B n=\"1\"/></A>", doc);
    doc.getFirstElementChild(doc.getDocumentElement(), kept);
    // From here two documents share one tree. When doc goes out of scope at the end of the block,
    // the copy alone keeps the tree, and with it the node in kept.
    copy = doc;
  }
  long n = 0;
  // Reads through the copy from a node that was fetched through the original, which works only
  // because both refer to the same tree.
  EXPECT_EQ(copy.getAttributeValue(kept, "n", n), 0);
  EXPECT_EQ(n, 1);
}

} // namespace
