// The compact read-only tree against the parser's own tree: every XML document of the source tree
// (the models and settings of every kind the tests use) and documents with the constructs other tools
// write (comments, processing instructions, CDATA, character and entity references, namespaces and
// prefixes, a DOCTYPE, whitespace and mixed content) parse to trees that answer every reader alike,
// node by node; hostile documents fail alike; and a compact tree refuses changes with an error.
#include "results/model/tests/dom_test_support.h"

#include <unicode/ustring.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "common/message.h"
#include "results/model/dom_compact.h"

using namespace xercesc;

namespace {

std::string show(const XMLCh* s) {
  if (!s)
    return "(null)";
  std::string out;
  for (; *s; ++s)
    out += *s < 128 ? static_cast<char>(*s) : '?';
  return "\"" + out + "\"";
}

// The first difference between what two nodes tell a reader about themselves, or "".
std::string nodeDifference(const DOMNode* a, const DOMNode* b) {
  auto text = [](const char* what, const XMLCh* x, const XMLCh* y) {
    return XMLString::equals(x, y) && (x == nullptr) == (y == nullptr)
               ? std::string()
               : std::string(what) + " " + show(x) + " vs " + show(y);
  };
  if (a->getNodeType() != b->getNodeType())
    return "type " + std::to_string(a->getNodeType()) + " vs " + std::to_string(b->getNodeType());
  std::string d = text("name", a->getNodeName(), b->getNodeName());
  if (d.empty())
    d = text("value", a->getNodeValue(), b->getNodeValue());
  if (d.empty())
    d = text("namespace", a->getNamespaceURI(), b->getNamespaceURI());
  if (d.empty())
    d = text("prefix", a->getPrefix(), b->getPrefix());
  if (d.empty())
    d = text("local name", a->getLocalName(), b->getLocalName());
  if (!d.empty() || a->getNodeType() != DOMNode::ELEMENT_NODE)
    return d;
  const auto* ea = static_cast<const DOMElement*>(a);
  const auto* eb = static_cast<const DOMElement*>(b);
  DOMNamedNodeMap* ma = a->getAttributes();
  DOMNamedNodeMap* mb = b->getAttributes();
  if (ma->getLength() != mb->getLength())
    return "attribute count " + std::to_string(ma->getLength()) + " vs " + std::to_string(mb->getLength());
  if (a->hasAttributes() != b->hasAttributes())
    return "hasAttributes";
  for (XMLSize_t i = 0; i < ma->getLength() && d.empty(); ++i) {
    d = nodeDifference(ma->item(i), mb->item(i));
    const XMLCh* name = ma->item(i)->getNodeName();
    if (d.empty())
      d = text("attribute", ea->getAttribute(name), eb->getAttribute(name));
    if (d.empty() && (eb->hasAttribute(name) != true || mb->getNamedItem(name) != eb->getAttributeNode(name) ||
                      static_cast<DOMAttr*>(mb->item(i))->getOwnerElement() != eb))
      d = "attribute lookup";
  }
  if (d.empty())
    d = text("missing attribute", ea->getAttribute(u"noSuchName"), eb->getAttribute(u"noSuchName"));
  if (d.empty() && (eb->hasAttribute(u"noSuchName") || eb->getAttributeNode(u"noSuchName")))
    d = "missing attribute found";
  return d;
}

// The names of the elements in a node list, joined.
std::string listNames(DOMNodeList* list) {
  std::string names;
  for (XMLSize_t i = 0; DOMNode* n = list->item(i); ++i)
    names += show(n->getNodeName()) + " ";
  return names + "#" + std::to_string(list->getLength());
}

// Walks both trees side by side: the first difference with its path, or "".
std::string treeDifference(DOMDocument* parsed, DOMDocument* compact) {
  if (!XMLString::equals(parsed->getXmlEncoding(), compact->getXmlEncoding()))
    return "encoding " + show(parsed->getXmlEncoding()) + " vs " + show(compact->getXmlEncoding());
  DOMDocumentType* ta = parsed->getDoctype();
  DOMDocumentType* tb = compact->getDoctype();
  if ((ta == nullptr) != (tb == nullptr))
    return "doctype";
  if (ta && (!XMLString::equals(ta->getName(), tb->getName()) ||
             !XMLString::equals(ta->getPublicId(), tb->getPublicId()) ||
             !XMLString::equals(ta->getSystemId(), tb->getSystemId())))
    return "doctype ids " + show(ta->getPublicId()) + show(ta->getSystemId()) + " vs " + show(tb->getPublicId()) +
           show(tb->getSystemId());
  std::set<std::u16string> tags;
  std::vector<std::pair<DOMNode*, DOMNode*>> pending{{parsed, compact}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    std::string d = nodeDifference(a, b);
    if (d.empty() && (a->getParentNode() == nullptr) != (b->getParentNode() == nullptr))
      d = "parent";
    if (d.empty() && a->getParentNode() && nodeDifference(a->getParentNode(), b->getParentNode()) != "")
      d = "parent differs";
    if (!d.empty())
      return d + " at " + show(a->getNodeName()) + " below " +
             show(a->getParentNode() ? a->getParentNode()->getNodeName() : nullptr);
    if (a->getNodeType() == DOMNode::ELEMENT_NODE)
      tags.insert(a->getNodeName());
    DOMNode* ca = a->getFirstChild();
    DOMNode* cb = b->getFirstChild();
    for (; ca && cb; ca = ca->getNextSibling(), cb = cb->getNextSibling())
      pending.emplace_back(ca, cb);
    if (ca || cb)
      return "child count at " + show(a->getNodeName()) + ": extra " + show((ca ? ca : cb)->getNodeName()) +
             (ca ? " in the parser's tree" : " in the compact tree");
  }
  // The lists the readers take: every tag name and "*", below the document and below its root.
  tags.insert(u"*");
  tags.insert(u"noSuchName");
  for (const std::u16string& tag : tags) {
    std::string la = listNames(parsed->getElementsByTagName(tag.c_str()));
    std::string lb = listNames(compact->getElementsByTagName(tag.c_str()));
    if (la != lb)
      return "document list " + show(tag.c_str()) + ": " + la + " vs " + lb;
    la = listNames(parsed->getDocumentElement()->getElementsByTagName(tag.c_str()));
    lb = listNames(compact->getDocumentElement()->getElementsByTagName(tag.c_str()));
    if (la != lb)
      return "root list " + show(tag.c_str()) + ": " + la + " vs " + lb;
  }
  return "";
}

class DomCompact : public DomTest {
protected:
  // Parses text both ways with the context: the statuses must agree, and so must the trees.
  void expectAlike(const std::string& text, const VEKLangContext& context, const std::string& label) {
    VEKDOMDocument parsed, compact;
    short a = VEKDOMDocument::parseDocument(memData(text), 0, &context, parsed);
    short b = VEKDOMDocument::parseDocumentReadOnly(memData(text), &context, compact);
    ASSERT_EQ(a, b) << label;
    if (a < 0)
      return;
    ASSERT_TRUE(vekIsCompactTree(compact.getDOMDocument().get())) << label;
    ASSERT_FALSE(vekIsCompactTree(parsed.getDOMDocument().get())) << label;
    EXPECT_EQ(std::string(parsed.getEncoding().c_str()), compact.getEncoding().c_str()) << label;
    EXPECT_EQ(treeDifference(parsed.getDOMDocument().get(), compact.getDOMDocument().get()), "") << label;
  }
};

// Every XML document of the source tree (models of every kind, settings, tasks, data documents).
TEST_F(DomCompact, EveryDocumentOfTheSourceTreeReadsAlike) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(VEK_DOM_FIXTURES) / ".." / ".." / ".." / "..";
  int seen = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().filename().string();
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".xml" && ext != ".pmml"))
      continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    expectAlike(text, langContext(utf8), it->path().string());
    ++seen;
  }
  EXPECT_GT(seen, 50);
}

// The constructs of documents written by other tools and by hand.
TEST_F(DomCompact, ConstructsOfOtherToolsReadAlike) {
  const char* const documents[] = {
      // XML declaration, DOCTYPE with public and system ids, comments and PIs around the root
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<!DOCTYPE PMML PUBLIC \"PMML 2.0\" \"http://www.dmg.org/v2-0/pmml_v2_0.dtd\">\n"
      "<!-- written by a tool -->\n<?tool option=\"1\"?>\n"
      "<PMML version=\"2.0\">\n  <Header copyright=\"x\"/>\n</PMML>\n<!-- after -->\n",
      // an internal subset: entities, an attribute default, a comment and a PI inside it
      "<!DOCTYPE PMML [\n<!ENTITY co \"Company &amp; Co\">\n<!ATTLIST Header version CDATA \"9\">\n"
      "<!-- in the subset --><?inside data?>\n]>\n"
      "<PMML><Header copyright=\"&co;\">&co; text&#x41;&#66;&lt;&gt;&amp;&quot;&apos;</Header></PMML>",
      // a SYSTEM id only
      "<!DOCTYPE PMML SYSTEM \"pmml.dtd\"><PMML/>",
      // CDATA: alone, empty, between texts, with markup inside
      "<PMML><A><![CDATA[x < y & z]]></A><B>a<![CDATA[]]>b<![CDATA[c]]>d</B><C><![CDATA[<E/>]]></C></PMML>",
      // mixed content and whitespace of every kind
      "<PMML>\n\t<A> lead <B>in</B> tail \r\n</A>\r\n  <C>   </C><D/>  \t\n<E>\n</E></PMML>",
      // a default namespace, prefixes, the same local name in two namespaces, xml:lang
      "<PMML xmlns=\"http://www.dmg.org/PMML-4_1\" xmlns:x=\"urn:ext\" version=\"4.1\">"
      "<x:Extension x:name=\"a\" name=\"b\" xml:lang=\"en\"><x:Node/><Node/></x:Extension>"
      "<p:Header xmlns:p=\"http://www.dmg.org/PMML-4_1\" p:copyright=\"c\"/></PMML>",
      // an element of no namespace inside a default one, and a prefixed root
      "<m:PMML xmlns:m=\"urn:m\"><Inner xmlns=\"\"><Deep a=\"1\"/></Inner><m:Inner/></m:PMML>",
      // attribute values with references, tabs and newlines (normalised by the parser)
      "<PMML a=\"&lt;&amp;&#9;x\" b=\"line\nbreak\" c='single \"quoted\"' d=\"\"/>",
      // processing instructions without data, comments with markup, text beyond ASCII
      "<PMML><?empty?><!--<A/>--><T>\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80</T></PMML>",
      // Arrays as the readers take them
      "<PMML><Array n=\"3\" type=\"string\">\"a b\" c \"d\\\"e\"</Array><Array type=\"real\">1 2.5 -3e2</Array></PMML>",
  };
  for (const char* text : documents)
    expectAlike(text, langContext(utf8), text);
  // The same documents in UTF-16BE as the stored models hand them to the readers.
  for (const char* text : documents) {
    std::string utf8Text(text);
    std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    if (utf8Text.rfind(prolog, 0) == 0)
      utf8Text = utf8Text.substr(prolog.size());
    UErrorCode status = U_ZERO_ERROR;
    std::u16string units(utf8Text.size() * 2 + 2, u'\0');
    int32_t n = 0;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &n, utf8Text.data(),
                  static_cast<int32_t>(utf8Text.size()), &status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::string bytes;
    for (int32_t i = 0; i < n; ++i) {
      bytes += static_cast<char>(units[i] >> 8);
      bytes += static_cast<char>(units[i] & 0xff);
    }
    expectAlike(bytes, langContext(utf8, 1), "UTF-16BE " + utf8Text);
  }
}

// Hostile and broken documents: both parses fail (or succeed) alike, and nothing outside is read.
TEST_F(DomCompact, HostileAndBrokenDocumentsFailAlike) {
  std::string deep;
  for (int i = 0; i < VEK_XML_MAX_DEPTH + 1; ++i)
    deep += "<a>";
  std::string bomb;
  bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><r>&d;</r>";
  const std::string documents[] = {
      "<!DOCTYPE PMML [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><PMML>&x;</PMML>",
      "<!DOCTYPE PMML SYSTEM \"file:///etc/passwd\"><PMML/>",
      "<!DOCTYPE PMML [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><PMML/>",
      bomb,
      deep,
      "<PMML><A></PMML>",
      "<PMML a=\"1\" a=\"2\"/>",
      "",
      "   ",
      "<?xml version=\"1.0\"?>",
      "<PMML>&undefined;</PMML>",
      "<PMML/><Second/>",
      "<PMML xmlns:p=\"urn:p\"><q:A/></PMML>",
  };
  for (const std::string& text : documents)
    expectAlike(text, langContext(utf8), text.substr(0, 80));
  // The nesting cap is the last depth read.
  std::string atCap;
  for (int i = 0; i < VEK_XML_MAX_DEPTH; ++i)
    atCap += "<a>";
  for (int i = 0; i < VEK_XML_MAX_DEPTH; ++i)
    atCap += "</a>";
  VEKDOMDocument doc;
  EXPECT_EQ(VEKDOMDocument::parseDocumentReadOnly(memData(atCap), nullptr, doc), 0);
}

// A compact tree is only read: every change is refused with an error (message 2497), never a crash;
// renaming (the readers' dropping of their own namespace prefix) is the one change it takes.
TEST_F(DomCompact, ChangesAreRefusedWithAnError) {
  VEKDOMDocument doc;
  ASSERT_EQ(VEKDOMDocument::parseDocumentReadOnly(
                memData("<p:PMML xmlns:p=\"urn:p\"><p:A x=\"1\"/><B/></p:PMML>"), nullptr, doc),
            0);
  DOM_Element root = doc.getDocumentElement();
  DOM_Node a = nullptr, added = nullptr;
  ASSERT_EQ(doc.getFirstElementChild(root, a), 0);
  EXPECT_EQ(doc.appendChildElement(root, "C", added), -2);
  EXPECT_EQ(doc.insertElementBefore(a, "C", added), -2);
  EXPECT_EQ(doc.removeElement(a), -2);
  EXPECT_EQ(doc.setAttributeValue(a, "x", VEKString("2")), -2);
  EXPECT_EQ(doc.removeAttribute(a, "x"), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2497);
  long x = 0;
  EXPECT_EQ(doc.getAttributeValue(a, "x", x), 0);
  EXPECT_EQ(x, 1);
  xercesc::DOMDocument* tree = doc.getDOMDocument().get();
  EXPECT_THROW(tree->createElement(u"C"), DOMException);
  EXPECT_THROW(root->setAttribute(u"y", u"2"), DOMException);
  EXPECT_THROW(a->getAttributes()->removeNamedItem(u"x"), DOMException);
  // The prefix of the document's own namespace dropped, as the PMML readers do.
  EXPECT_EQ(tree->renameNode(a, a->getNamespaceURI(), a->getLocalName()), a);
  EXPECT_TRUE(XMLString::equals(a->getNodeName(), u"A"));
  EXPECT_TRUE(XMLString::equals(a->getNamespaceURI(), u"urn:p"));
  EXPECT_EQ(a->getPrefix(), nullptr);
  EXPECT_EQ(doc.getUniqueElementByTagName("A"), a);
  // A list walked before a rename is walked again after it.
  DOMNodeList* named = tree->getElementsByTagName(u"B");
  ASSERT_EQ(named->getLength(), 1u);
  tree->renameNode(a, nullptr, u"B");
  EXPECT_EQ(named->getLength(), 2u);
  EXPECT_EQ(named->item(0), a);
}

} // namespace
