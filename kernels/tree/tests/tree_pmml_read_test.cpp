// Reading TreeModel documents: the system's own documents come back with their features, category
// order, ranges, costs and tests (a pruned subtree as a leaf); documents of other tools in the
// shapes their exporters write keep their predicates, which route records with three-valued logic;
// every fault of a document gives its message, and none makes the reader write outside the model.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "kernels/tree/tests/tree_model_support.h"
#include "kernels/tree/tree_dom.h"

namespace {

// A model read from a document, with its own global and the document kept alive.
struct ReadModel {
  ParsedDocument parsed;
  VEKDTreeGlobal global;
  VEKDTreeClassifier classifier{&global};
  int hasScoreDistributions = 1;
  short parseStatus = 0;

  short read(const std::string& text, int readFields = 1) {
    parseStatus = parsed.parse(text);
    if (parseStatus < 0)
      return parseStatus;
    return classifier.readTreeXML(parsed.doc, hasScoreDistributions, readFields);
  }
  std::string featureName(int i) const { return (*classifier.features)[i]->name().c_str(); }
  std::string category(int feature, int index) const {
    const char* t = classifier.getCategoryTable(feature)->lookup(index);
    return t ? t : "(none)";
  }
};

// A record of texts by field name; an absent field is a missing value.
struct Record {
  std::map<std::u16string, std::string> values;
  int operator()(DOM_Node p) {
    auto* e = static_cast<xercesc::DOMElement*>(p);
    auto it = values.find(e->getAttribute(u"field"));
    if (it == values.end())
      return vekPredicateUnknown;
    if (vekTreeIsSetPredicate(p, 2)) {
      // The Array's blank-separated words, quotes taken off.
      const std::u16string a16 = e->getElementsByTagName(u"Array")->item(0)->getTextContent();
      std::istringstream words(std::string(a16.begin(), a16.end()));
      bool member = false;
      for (std::string w; words >> w;)
        member = member || (w.size() >= 2 && w.front() == '"' ? w.substr(1, w.size() - 2) : w) == it->second;
      return member == (std::u16string(e->getAttribute(u"booleanOperator")) == u"isIn");
    }
    const std::u16string v16 = e->getAttribute(u"value");
    const std::string value(v16.begin(), v16.end());
    char* end1 = nullptr;
    char* end2 = nullptr;
    const double a = std::strtod(it->second.c_str(), &end1);
    const double b = std::strtod(value.c_str(), &end2);
    const bool numeric = *end1 == 0 && *end2 == 0 && !value.empty();
    const int cmp = numeric ? (a < b ? -1 : a > b ? 1 : 0) : it->second.compare(value);
    switch (relMapping(e->getAttribute(u"operator"))) {
    case relEqual: return cmp == 0;
    case relNotEqual: return cmp != 0;
    case relLessThan: return cmp < 0;
    case relLessOrEqual: return cmp <= 0;
    case relGreaterThan: return cmp > 0;
    case relGreaterOrEqual: return cmp >= 0;
    default: return vekPredicateUnknown;
    }
  }
};

class TreeReadTest : public MessageInstanceTest {};

TEST_F(TreeReadTest, OwnDocumentComesBackWithFeaturesCategoriesRangesCostsAndTests) {
  ReadModel m;
  ASSERT_EQ(m.read(treeFixture("own_tree.xml")), 0);
  EXPECT_EQ(m.classifier.foreignPMML, 0);
  EXPECT_EQ(m.classifier.pmmlVersion, 2);
  ASSERT_EQ(m.classifier.features->size(), 3);
  EXPECT_EQ(m.featureName(0), "age");
  EXPECT_EQ(m.featureName(1), "colour");
  EXPECT_EQ(m.featureName(2), "class");
  EXPECT_EQ(m.classifier.numberOfInputFeatures, 2);
  EXPECT_EQ(m.classifier.numberOfClasses, 2);
  EXPECT_EQ(m.global.classCount, 2);
  // The category order is that of the Value elements.
  EXPECT_EQ(m.category(1, 0), "red");
  EXPECT_EQ(m.category(1, 2), "green");
  EXPECT_EQ(m.category(2, 1), "no");
  EXPECT_EQ((*m.classifier.features)[0]->mmin(), 18.0);
  EXPECT_EQ((*m.classifier.features)[0]->mmax(), 70.0);
  EXPECT_EQ(m.global.distributions, 1);
  EXPECT_EQ(m.global.costsGiven, 1);
  EXPECT_EQ(m.global.statedCostMatrix->val(0, 1), 2.0);
  EXPECT_EQ(m.global.costMatrix->val(1, 0), 5.0);
  EXPECT_EQ(m.global.costMatrix->val(1, 1), 0.0);

  const VEKDTreeNodeCl& root = *m.classifier.root;
  ASSERT_NE(root.test, nullptr);
  EXPECT_EQ(root.test->ftrNum(), 0);
  EXPECT_EQ(root.test->threshold(), 30.0f);
  // Counts come from x-recordCount because costs were given; the pruned node is a leaf.
  EXPECT_EQ(root.secondClassCounts[0], 63);
  EXPECT_EQ(root.secondClassCounts[1], 37);
  EXPECT_EQ(root.classCounts[0], 0);
  EXPECT_EQ(root._children[1]->_numChildren, 0);
  EXPECT_EQ(root._children[1]->_children, nullptr);
  EXPECT_EQ(root._children[1]->label, 1.0f);
  EXPECT_EQ(m.hasScoreDistributions, 1);
  EXPECT_EQ(root.countLeaves(), 2);
}

TEST_F(TreeReadTest, FieldsOfTheRunOrFromTheDocument) {
  std::string own = treeFixture("own_tree.xml");
  std::string ownOld = own;
  ownOld.replace(ownOld.find("version=\"2.0\""), 13, "version=\"1.1\"");
  struct Case {
    const char* name;
    std::string text;
    long message;
  };
  const Case cases[] = {{"foreign", treeFixture("other_pmml44_multiway.xml"), 8668},
                        {"own PMML 1.1", ownOld, 8669}};
  for (const Case& c : cases) {
    VEKMsg::resetMessage();
    ReadModel m;
    EXPECT_EQ(m.read(c.text, 0), -2) << c.name;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << c.name;
    EXPECT_EQ(m.classifier.root, nullptr) << c.name;
  }
}

TEST_F(TreeReadTest, VersionCodes) {
  const std::pair<const char*, int> cases[] = {{"1.1", 1}, {"1.10", 2}, {"1.1 ", 2}, {"2.1", 2}, {"4.4", 2}};
  for (const auto& [version, code] : cases) {
    std::string text = treeFixture("other_pmml11_cascade.xml");
    text.replace(text.find("\"1.1\""), 5, std::string("\"") + version + "\"");
    ReadModel m;
    m.read(text);
    EXPECT_EQ(m.classifier.pmmlVersion, code) << version;
    EXPECT_EQ(m.global.pmmlReaderWord, code) << version;
  }
}

TEST_F(TreeReadTest, OtherToolsMultiwaySplitBecomesAChain) {
  ReadModel m;
  ASSERT_EQ(m.read(treeFixture("other_pmml44_multiway.xml")), 0);
  EXPECT_EQ(m.classifier.foreignPMML, 1);
  // The inputs in MiningField order (tenure has no usageType: active), the class last.
  ASSERT_EQ(m.classifier.features->size(), 4);
  EXPECT_EQ(m.featureName(2), "tenure");
  EXPECT_EQ(m.featureName(3), "churn");
  EXPECT_EQ(m.classifier.numberOfClasses, 2);
  EXPECT_EQ(m.category(3, 0), "stay");
  // Category values come from the predicates, not from the DataDictionary.
  EXPECT_EQ(m.category(0, 0), "north");
  EXPECT_EQ(m.category(0, 1), "south");
  EXPECT_EQ(m.classifier.getCategoryTable(0)->size(), 2);

  const VEKDTreeNodeCl& root = *m.classifier.root;
  EXPECT_EQ(root.countLeaves(), 4);
  EXPECT_EQ(root.countNodes(), 3);
  // Continuation nodes stand for their Node: a row that ends at one ends at the Node, with the
  // Node's score and counts.
  const VEKDTreeNodeCl& chain = *root._children[1];
  EXPECT_EQ(chain.secondClassCounts[0], 300);
  EXPECT_EQ(chain._children[1]->secondClassCounts[1], 100);
  EXPECT_EQ(m.category(3, static_cast<int>(chain._children[1]->label)), "stay");

  struct Case {
    std::map<std::u16string, std::string> values;
    std::string score;
  };
  const Case cases[] = {
      {{{u"region", "north"}, {u"income", "1"}}, "stay"},
      {{{u"region", "south"}}, "leave"},
      {{{u"region", "east"}, {u"income", "60000"}}, "stay"},
      // None of the first three predicates holds: the fourth child (True) takes the record.
      {{{u"region", "east"}, {u"income", "1000"}}, "leave"},
      // A missing region ends the way at the root, and so does a missing income after two false
      // predicates.
      {{{u"income", "1000"}}, "stay"},
      {{{u"region", "east"}}, "stay"},
  };
  for (const Case& c : cases) {
    Record record{c.values};
    const VEKDTreeNodeCl* leaf = root.routeByPredicates(m.classifier.pmmlVersion, record);
    EXPECT_EQ(m.category(3, static_cast<int>(leaf->label)), c.score);
  }
}

TEST_F(TreeReadTest, PrefixedNamespaceSurrogatesAndSetPredicates) {
  ReadModel m;
  ASSERT_EQ(m.read(treeFixture("other_pmml32_surrogate.xml")), 0);
  EXPECT_EQ(m.classifier.foreignPMML, 1);
  EXPECT_EQ(m.hasScoreDistributions, 0);
  // Class values from the scores: ja, nein; a node without ScoreDistribution counts its score once.
  EXPECT_EQ(m.category(2, 0), "ja");
  EXPECT_EQ(m.category(2, 1), "nein");
  EXPECT_EQ(m.classifier.root->secondClassCounts[0], 1);
  EXPECT_EQ(m.classifier.root->secondClassCounts[1], 0);
  const VEKDTreeNodeCl& root = *m.classifier.root;
  struct Case {
    std::map<std::u16string, std::string> values;
    std::string score;
  };
  // The surrogate: temperature decides when known; otherwise the set predicate, and without the
  // weather the False at the end.
  const Case cases[] = {{{{u"temperatur", "30"}}, "nein"},
                        {{{u"temperatur", "20"}, {u"wetter", "sonnig"}}, "ja"},
                        {{{u"wetter", "sonnig"}}, "nein"},
                        {{{u"wetter", "regen"}}, "ja"},
                        {{}, "ja"}};
  for (const Case& c : cases) {
    Record record{c.values};
    EXPECT_EQ(m.category(2, static_cast<int>(root.routeByPredicates(2, record)->label)), c.score);
  }
}

TEST_F(TreeReadTest, PMML11CascadeOfAnotherTool) {
  ReadModel m;
  ASSERT_EQ(m.read(treeFixture("other_pmml11_cascade.xml")), 0);
  EXPECT_EQ(m.classifier.pmmlVersion, 1);
  Record young{{{u"AGE", "20"}}};
  Record old{{{u"AGE", "60"}}};
  Record unknown{};
  const VEKDTreeNodeCl& root = *m.classifier.root;
  EXPECT_EQ(m.category(1, static_cast<int>(root.routeByPredicates(1, young)->label)), "high");
  // The cascade falls back on True when the age is missing.
  EXPECT_EQ(m.category(1, static_cast<int>(root.routeByPredicates(1, unknown)->label)), "high");
  EXPECT_EQ(m.category(1, static_cast<int>(root.routeByPredicates(1, old)->label)), "low");
}

TEST_F(TreeReadTest, ThreeValuedCompoundPredicates) {
  // T true, F false, U unknown (a field the record lacks), S a SimpleSetPredicate of a field the
  // record lacks (unknown too).
  const std::map<char, std::string> parts = {
      {'T', "<True/>"},
      {'F', "<False/>"},
      {'U', "<SimplePredicate field=\"none\" operator=\"equal\" value=\"1\"/>"},
      {'S', "<SimpleSetPredicate field=\"x\" booleanOperator=\"isIn\"><Array n=\"1\">1</Array></SimpleSetPredicate>"}};
  struct Case {
    const char* op;
    const char* children;
    int result;
  };
  const Case cases[] = {{"or", "FT", 1},        {"or", "FU", 2},        {"or", "FF", 0},   {"or", "", 0},
                        {"and", "TT", 1},       {"and", "TU", 2},       {"and", "UF", 0},  {"xor", "TT", 0},
                        {"xor", "TF", 1},       {"xor", "TU", 2},       {"surrogate", "UF", 0},
                        {"surrogate", "UT", 1}, {"surrogate", "UU", 2}, {"surrogate", "", 2},
                        {"nand", "FT", 1},      {"nand", "FU", 2},      {"or", "S", 2},    {"and", "TS", 2}};
  for (const Case& c : cases) {
    std::string text = std::string("<CompoundPredicate booleanOperator=\"") + c.op + "\">";
    for (const char* p = c.children; *p; ++p)
      text += parts.at(*p);
    text += "</CompoundPredicate>";
    ParsedDocument d;
    ASSERT_EQ(d.parse(text), 0);
    Record record{};
    EXPECT_EQ(vekTreeEvaluatePredicate(d.doc.getDocumentElement(), 2, record), c.result) << c.op << " " << c.children;
  }
  // In PMML 1.1 the surrogate operator is "cascade", and "surrogate" reads as "or".
  ParsedDocument d;
  ASSERT_EQ(d.parse("<CompoundPredicate booleanOperator=\"surrogate\"><Predicate field=\"a\"/><True/></CompoundPredicate>"), 0);
  Record record{};
  EXPECT_EQ(vekTreeEvaluatePredicate(d.doc.getDocumentElement(), 1, record), 1);
  // In PMML 2 "Predicate" is no simple predicate: a known false, which the surrogate returns.
  EXPECT_EQ(vekTreeEvaluatePredicate(d.doc.getDocumentElement(), 2, record), 0);
}

TEST_F(TreeReadTest, TrueAndFalseOfAForeignFirstChild) {
  std::string text = treeFixture("other_pmml11_cascade.xml");
  for (const auto& [predicate, score] : {std::pair<const char*, const char*>{"<True/>", "high"}, {"<False/>", "low"}}) {
    std::string t = text;
    const size_t from = t.find("<CompoundPredicate");
    t.replace(from, t.find("</CompoundPredicate>") + 20 - from, predicate);
    ReadModel m;
    ASSERT_EQ(m.read(t), 0) << predicate;
    Record record{{{u"AGE", "20"}}};
    EXPECT_EQ(m.category(1, static_cast<int>(m.classifier.root->routeByPredicates(1, record)->label)), score);
  }
}

TEST_F(TreeReadTest, RelationsAndFeatureNames) {
  const std::pair<const char16_t*, relationType> cases[] = {
      {u"equal", relEqual},          {u"notEqual", relNotEqual},        {u"lessThan", relLessThan},
      {u"lessOrEqual", relLessOrEqual}, {u"greaterThan", relGreaterThan}, {u"greaterOrEqual", relGreaterOrEqual},
      {u"Equal", relUnknown},        {u"isMissing", relUnknown},        {u"", relUnknown}};
  for (const auto& [text, code] : cases)
    EXPECT_EQ(relMapping(DOMString(text)), code);

  FeatureDOMList names(2, DOMString());
  names.add(u"a");
  names.add(u"b");
  names.add(u"c");
  EXPECT_EQ(names.getIndex(DOMString(u"c")), 2);
  EXPECT_EQ(names.getIndex(DOMString(u"a")), 0);
  EXPECT_EQ(names.getIndex(DOMString(u"a")), 0);
  EXPECT_EQ(names.getIndex(DOMString(u"d")), -1);
  EXPECT_EQ(names.getIndex(DOMString(u"b")), 1);
}

// ---- faults -----------------------------------------------------------------------------------

struct Fault {
  const char* name;
  const char* from;
  const char* to;
  long message;
  const char* fixture = "own_tree.xml";
};

TEST_F(TreeReadTest, FaultsGiveTheirMessages) {
  const Fault faults[] = {
      {"no predicted field", "usageType=\"predicted\" name=\"class\"", "name=\"class\"", 8659},
      {"two predicted fields", "usageType=\"active\" name=\"colour\"", "usageType=\"predicted\" name=\"colour\"", 8652},
      {"unknown optype", "name=\"age\" optype=\"continuous\"", "name=\"age\" optype=\"numeric\"", 8657},
      {"mining field without data field", "usageType=\"active\" name=\"age\"", "usageType=\"active\" name=\"ages\"", 8664},
      {"node without score", "<Node score=\"yes\" recordCount=\"35\">", "<Node recordCount=\"35\">", 8660},
      {"one child", "<Node score=\"no\" x-prunedByAlgorithm=\"yes\" recordCount=\"65\">",
       "<Extension><Node score=\"no\" recordCount=\"65\">", 8660},
      {"score no class value", "<Node score=\"yes\" recordCount=\"35\">", "<Node score=\"maybe\" recordCount=\"35\">",
       8660},
      {"no TreeModel", "TreeModel", "TreeModels", 8670},
      {"no Node", "Node", "Nodes", 8670},
      {"foreign predicate field unknown", "field=\"income\" operator", "field=\"salary\" operator", 8665,
       "other_pmml44_multiway.xml"},
  };
  for (const Fault& f : faults) {
    std::string text = treeFixture(f.fixture);
    const size_t at = text.find(f.from);
    ASSERT_NE(at, std::string::npos) << f.name;
    text.replace(at, std::strlen(f.from), f.to);
    // Element names change in their start and end tags alike.
    if (std::strcmp(f.from, "TreeModel") == 0 || std::strcmp(f.from, "Node") == 0)
      for (size_t p = text.find(f.from, at + std::strlen(f.to)); p != std::string::npos;
           p = text.find(f.from, p + std::strlen(f.to)))
        text.replace(p, std::strlen(f.from), f.to);
    if (std::strcmp(f.name, "one child") == 0)
      text.replace(text.find("</Node>\n  </Node>\n </TreeModel>"), 7, "</Node></Extension>");
    VEKMsg::resetMessage();
    ReadModel m;
    EXPECT_EQ(m.read(text), -2) << f.name;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), f.message) << f.name;
  }
}

// The node's own message comes before 8660: read one decision of a model directly.
TEST_F(TreeReadTest, PredicateFaultsOfOwnDocuments) {
  const Fault faults[] = {
      {"field not in model", "field=\"age\" operator=\"lessThan\"", "field=\"height\" operator=\"lessThan\"", 8405},
      {"compound and", "booleanOperator=\"or\"", "booleanOperator=\"and\"", 8644},
      {"no predicate", "<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"30\"/>", "<True/>", 8645},
      {"two numeric predicates", "<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"30\"/>",
       "<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"30\"/><SimplePredicate field=\"age\"/>", 8646},
      {"numeric operator", "operator=\"lessThan\" value=\"30\"", "operator=\"lessOrEqual\" value=\"30\"", 8647},
      {"numeric value", "operator=\"lessThan\" value=\"30\"", "operator=\"lessThan\" value=\"thirty\"", 8648},
      {"mixed fields", "field=\"colour\" operator=\"equal\" value=\"blue\"", "field=\"age\" operator=\"equal\" value=\"blue\"",
       8649},
      {"categorical operator", "field=\"colour\" operator=\"equal\" value=\"blue\"",
       "field=\"colour\" operator=\"notEqual\" value=\"blue\"", 8650},
  };
  for (const Fault& f : faults) {
    std::string text = treeFixture(f.fixture);
    // The pruned colour decision becomes part of the tree: its Extension goes.
    text.replace(text.find("<Extension name=\"prunedNodes\">"), 30, "");
    text.replace(text.find("</Extension>\n   </Node>"), 12, "");
    const size_t at = text.find(f.from);
    ASSERT_NE(at, std::string::npos) << f.name;
    text.replace(at, std::strlen(f.from), f.to);
    ReadModel m;
    ASSERT_GE(m.parsed.parse(text), 0) << f.name;
    // Fields, categories and costs first, as readTreeXML reads them; then the first node element
    // that states the faulty decision.
    VEKMsg::resetMessage();
    int has = 1;
    m.classifier.readTreeXML(m.parsed.doc, has, 1);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8660) << f.name;
    DOM_Node rootElement = vekTreeFirstChildElement(
        vekTreeFirstChildElement(m.parsed.doc.getDocumentElement(), u"TreeModel"), u"Node");
    DOM_Node stating = vekTreeFirstChildElement(rootElement, u"Node");
    if (std::string(f.from).find("colour") != std::string::npos || std::strcmp(f.name, "compound and") == 0)
      stating = vekTreeFirstChildElement(vekTreeNextSiblingOfOwnName(stating), u"Node");
    VEKDTreeNodeCl parent(2, 2, &m.global);
    VEKMsg::resetMessage();
    EXPECT_EQ(parent.readPredicateXML(stating, *m.classifier.features, m.parsed.doc), -2) << f.name;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), f.message) << f.name;
  }
}

TEST_F(TreeReadTest, HostileCountsAndCostsStayInsideTheModel) {
  std::string text = treeFixture("own_tree.xml");
  // A ScoreDistribution of an unknown class is skipped; a cost matrix larger than the classes is
  // cut to them.
  text.replace(text.find("<ScoreDistribution recordCount=\"-74\""), 0,
               "<ScoreDistribution recordCount=\"5\" x-recordCount=\"5\" value=\"maybe\"/>");
  text.replace(text.find("<Array type=\"real\" n=\"2\"> 5 0</Array>"), 0,
               "<Array type=\"real\" n=\"3\"> 7 8 9 10</Array><Array>x</Array>");
  ReadModel m;
  ASSERT_EQ(m.read(text), 0);
  EXPECT_EQ(m.classifier.root->secondClassCounts[0], 63);
  EXPECT_EQ(m.global.costMatrix->val(1, 0), 7.0);
  EXPECT_EQ(m.global.costMatrix->val(1, 1), 0.0);
}

TEST_F(TreeReadTest, UnitCostsReadTheirPlainCounts) {
  std::string text = treeFixture("own_tree.xml");
  for (size_t at; (at = text.find(" x-recordCount=\"")) != std::string::npos;)
    text.erase(at, text.find('"', at + 16) + 1 - at);
  // Costs of 1.0 leave the counts themselves in recordCount.
  for (size_t at; (at = text.find("recordCount=\"-")) != std::string::npos;)
    text.erase(at + 13, 1);
  ReadModel m;
  ASSERT_EQ(m.read(text), 0);
  EXPECT_EQ(m.global.costsGiven, 1);
  EXPECT_EQ(m.classifier.root->secondClassCounts[0], 74);
  EXPECT_EQ(m.classifier.root->_children[0]->secondClassCounts[1], 150);
  // Where a count is no number of records, the document is refused.
  text.replace(text.find("recordCount=\"74\""), 16, "recordCount=\"-74\"");
  ReadModel negative;
  EXPECT_EQ(negative.read(text), -2);
}

TEST_F(TreeReadTest, DecisionChainsBeyondTheDepthLimitAreRefused) {
  // The parser stops deep nesting; a Node of very many children makes a long chain instead.
  std::string text = treeFixture("other_pmml11_cascade.xml");
  std::string wide = "<Node score=\"low\"><True/>";
  for (int i = 0; i < VEKDTreeNodeCl::maxDepth + 5; ++i)
    wide += "<Node score=\"high\"><True/></Node>";
  wide += "</Node>";
  const size_t from = text.find("<Node score=\"low\">");
  text.replace(from, text.find("</TreeModel>") - from, wide);
  VEKMsg::resetMessage();
  ReadModel m;
  EXPECT_EQ(m.read(text), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8660);
}

} // namespace
