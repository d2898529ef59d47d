// The parse of the document layer (both trees) against hostile and oversized input: external entities and
// document types naming files are never read, entity expansion is bounded, and a document of 100 MB
// or one nested 100,000 deep gives an error or a result, never a crash. Documents are generated here.
#include "results/model/tests/dom_test_support.h"

#include <fstream>

#include "common/message.h"

namespace {

const char* const kMarker = "PLANTED-SECRET-7f3a";

class DomHardening : public DomTest {
protected:
  void SetUp() override {
    DomTest::SetUp();
    ASSERT_FALSE(dir.path.empty());
    std::ofstream(dir.file("secret.txt")) << kMarker;
    std::ofstream(dir.file("model.dtd")) << "<!ENTITY secret SYSTEM \"file://" << dir.file("secret.txt")
                                         << "\">\n<!ENTITY greeting \"" << kMarker << "\">\n";
  }
  // Parses text into both trees (the parser's and the compact one), alike; whatever the status, the
  // planted text never reaches either tree.
  short parseWithoutLeak(const std::string& text) {
    VEKDOMDocument doc, compact;
    VEKLangContext context = langContext(utf8);
    short status = parse(text, context, doc);
    EXPECT_EQ(VEKDOMDocument::parseDocumentReadOnly(memData(text), &context, compact), status);
    for (const VEKDOMDocument* tree : {&doc, &compact}) {
      if (status < 0 || tree->getDOMDocument().isNull())
        continue;
      VEKString written;
      EXPECT_EQ(tree->serialize(written, *utf8), 0);
      EXPECT_EQ(std::string(written.c_str()).find(kMarker), std::string::npos) << written.c_str();
    }
    return status;
  }

  TempDir dir{"vekdom"};
};

TEST_F(DomHardening, ExternalEntitiesAreNeverRead) {
  std::string file = "file://" + dir.file("secret.txt");
  parseWithoutLeak("<!DOCTYPE PMML [<!ENTITY x SYSTEM \"" + file + "\">]><PMML>&x;</PMML>");
  parseWithoutLeak("<!DOCTYPE PMML [<!ENTITY x SYSTEM \"" + file + "\">]><PMML a=\"&x;\"/>");
  parseWithoutLeak("<!DOCTYPE PMML [<!ENTITY % p SYSTEM \"" + file + "\"> %p;]><PMML/>");
}

TEST_F(DomHardening, DocumentTypesAreNeverLoaded) {
  std::string dtd = "file://" + dir.file("model.dtd");
  // The declarations of the named file are not known: its entities stay undefined.
  short status = parseWithoutLeak("<!DOCTYPE PMML SYSTEM \"" + dtd + "\"><PMML>&greeting;&secret;</PMML>");
  EXPECT_TRUE(status == 0 || status == -2) << status;
  // PMML as tools write it names a public DTD: accepted without fetching it.
  EXPECT_EQ(parseWithoutLeak("<!DOCTYPE PMML PUBLIC \"PMML 2.0\" \"http://127.0.0.1:9/pmml.dtd\">"
                             "<PMML version=\"2.0\"/>"),
            0);
  EXPECT_EQ(parseWithoutLeak("<!DOCTYPE PMML SYSTEM \"" + dtd + "\"><PMML version=\"2.0\"/>"), 0);
}

TEST_F(DomHardening, EntityExpansionIsBounded) {
  std::string text = "<!DOCTYPE PMML [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
  std::string previous = "a";
  for (char level = 'b'; level <= 'k'; ++level) {
    text += std::string("<!ENTITY ") + level + " \"";
    for (int i = 0; i < 10; ++i)
      text += "&" + previous + ";";
    text += "\">";
    previous = std::string(1, level);
  }
  text += "]><PMML>&k;</PMML>"; // 40 * 10^10 characters if expanded
  VEKDOMDocument doc;
  EXPECT_EQ(parse(text, langContext(utf8), doc), -2);
  EXPECT_EQ(VEKDOMDocument::parseDocumentReadOnly(memData(text), nullptr, doc), -2);
}

TEST_F(DomHardening, DeepNestingGivesAnErrorOrAResult) {
  const int depth = 100000;
  std::string text;
  text.reserve(size_t(depth) * 7 + 16);
  for (int i = 0; i < depth; ++i)
    text += "<a>";
  for (int i = 0; i < depth; ++i)
    text += "</a>";
  VEKDOMDocument doc;
  short status = parse(text, langContext(utf8), doc);
  EXPECT_TRUE(status == 0 || status == -2) << status;
  if (status == 0) {
    VEKString written;
    EXPECT_EQ(doc.serialize(written, *utf8), 0);
  }
  EXPECT_EQ(VEKDOMDocument::parseDocumentReadOnly(memData(text), nullptr, doc), status);
}

// 100 MB of clusters with their centres: parsed (or refused) and, when parsed, every centre readable.
TEST_F(DomHardening, HundredMegabytesGiveAnErrorOrAResult) {
  std::string cluster = "<Cluster name=\"c\"><Array n=\"100\" type=\"real\">";
  for (int i = 0; i < 100; ++i)
    cluster += "0.123456 ";
  cluster += "</Array></Cluster>\n";
  const size_t target = size_t(100) << 20;
  const size_t count = target / cluster.size() + 1;
  std::string text = "<PMML version=\"2.0\"><ClusteringModel>";
  text.reserve(count * cluster.size() + 64);
  for (size_t i = 0; i < count; ++i)
    text += cluster;
  text += "</ClusteringModel></PMML>";
  ASSERT_GE(text.size(), target);
  VEKDOMDocument doc;
  short status = parse(text, langContext(utf8), doc);
  text = std::string(); // the document no longer needs its bytes
  EXPECT_TRUE(status == 0 || status == -2) << status;
  if (status == 0) {
    DOM_NodeList arrays = nullptr;
    ASSERT_EQ(doc.getElementsByTagName(doc.getDocumentElement(), "Array", arrays), 0);
    ASSERT_EQ(arrays->getLength(), count);
    VEKArray<double>* last = nullptr;
    EXPECT_EQ(doc.getContentArray(arrays->item(count - 1), last, 0.0), 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->count, 100);
    delete last;
  }
}

} // namespace
