// The DOM steps of the tree model's PMML reader and the category values a table takes from a
// document, on a small TreeModel as PMML writers lay it out (nested Nodes, predicates and score
// distributions, white space between elements).
#include <gtest/gtest.h>

#include <string>

#include "common/tests/test_support.h"
#include "kernels/tree/category_table.h"
#include "kernels/tree/tree_dom.h"

namespace {

const char* const treeDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<PMML version="2.0">
  <TreeModel modelName="m" functionName="classification">
    <Node score="yes" recordCount="40">
      <True/>
      <Node score="no" recordCount="9">
        <SimplePredicate field="colour" operator="equal" value="red"/>
        <ScoreDistribution value="no" recordCount="9"/>
      </Node>
      <!-- a comment between the children -->
      <Node score="yes" recordCount="31">
        <SimplePredicate field="colour" operator="equal" value="bl&#xe9;u"/>
        <ScoreDistribution value="yes" recordCount="31"/>
        <ScoreDistribution value="maybe" recordCount="0"/>
      </Node>
      <Node score="" recordCount="0"/>
    </Node>
  </TreeModel>
</PMML>)";

class TreeDom : public MessageInstanceTest {
protected:
  void SetUp() override {
    MessageInstanceTest::SetUp();
    utf8 = VEKString::createConverter(VEKString("UTF-8"));
    context.converter = utf8;
    VEKDMemData block;
    block.data = const_cast<char*>(treeDocument);
    block.length = static_cast<long>(std::string(treeDocument).size());
    ASSERT_EQ(VEKDOMDocument::parseDocument(block, 0, &context, doc), 0);
  }
  void TearDown() override {
    doc = VEKDOMDocument();
    VEKString::deleteConverter(utf8);
    MessageInstanceTest::TearDown();
  }
  std::string attribute(DOM_Node node, const char16_t* name) {
    return vekTreeDomToString(vekTreeElementAttribute(node, name), doc).c_str();
  }

  UConverter* utf8 = nullptr;
  VEKLangContext context;
  VEKDOMDocument doc;
};

TEST_F(TreeDom, WalksNestedNodes) {
  DOM_Node model = vekTreeFirstChildElement(doc.getDocumentElement(), u"TreeModel");
  ASSERT_NE(model, nullptr);
  DOM_Node root = vekTreeFirstChildElement(model, u"Node");
  EXPECT_EQ(attribute(root, u"recordCount"), "40");
  DOM_Node first = vekTreeFirstChildOfOwnName(root);
  EXPECT_EQ(attribute(first, u"score"), "no");
  DOM_Node second = vekTreeNextSiblingOfOwnName(first); // past the comment and white space
  EXPECT_EQ(attribute(second, u"score"), "yes");
  DOM_Node third = vekTreeNextSiblingOfOwnName(second);
  EXPECT_EQ(attribute(third, u"recordCount"), "0");
  EXPECT_EQ(vekTreeNextSiblingOfOwnName(third), nullptr);
  EXPECT_EQ(vekTreeFirstChildOfOwnName(first), nullptr); // a leaf
  DOM_Node predicate = vekTreeFirstChildElement(second, u"SimplePredicate");
  EXPECT_EQ(attribute(predicate, u"value"), "bl\xc3\xa9u");
  EXPECT_EQ(attribute(predicate, u"absent"), "");
  EXPECT_EQ(vekTreeFirstChildElement(second, u"Missing"), nullptr);
}

TEST_F(TreeDom, StepsFromNodesThatAreNoElements) {
  DOM_Node model = vekTreeFirstChildElement(doc.getDocumentElement(), u"TreeModel");
  DOM_Node text = model->getFirstChild(); // the white space before the root Node
  ASSERT_EQ(text->getNodeType(), xercesc::DOMNode::TEXT_NODE);
  EXPECT_EQ(vekTreeFirstChildElement(text, u"Node"), nullptr);
  EXPECT_EQ(vekTreeFirstChildOfOwnName(text), nullptr);
  EXPECT_EQ(vekTreeNextSiblingOfOwnName(text), nullptr);
  EXPECT_TRUE(vekTreeElementAttribute(text, u"score").empty());
  EXPECT_EQ(vekTreeFirstChildElement(nullptr, u"Node"), nullptr);
  EXPECT_TRUE(vekTreeElementAttribute(nullptr, u"score").empty());
}

TEST_F(TreeDom, StringsPassThroughTheDocumentsConverter) {
  IString text("gr\xc3\xbcn");
  DOMString dom = vekTreeStringToDom(text, doc);
  EXPECT_EQ(dom, u"gr\u00fcn");
  EXPECT_STREQ(vekTreeDomToString(dom, doc).c_str(), text.c_str());
}

// Class values come from every Node's score, then every ScoreDistribution's value, in document
// order; empty values are skipped and known ones keep their index.
TEST_F(TreeDom, CategoryTableTakesAttributeValuesInDocumentOrder) {
  VEKDTreeHashTable classes;
  classes.addAttrValues(doc, u"Node", u"score");
  classes.addAttrValues(doc, u"ScoreDistribution", u"value");
  EXPECT_EQ(classes.size(), 3);
  EXPECT_EQ(classes.lookup("yes"), 0);
  EXPECT_EQ(classes.lookup("no"), 1);
  EXPECT_EQ(classes.lookup("maybe"), 2);
  VEKDTreeHashTable colours;
  colours.addAttrValues(doc, u"SimplePredicate", u"value");
  EXPECT_EQ(colours.lookup("bl\xc3\xa9u"), 1);
  VEKDTreeHashTable none;
  none.addAttrValues(VEKDOMDocument(), u"Node", u"score"); // a document without a tree
  EXPECT_EQ(none.size(), 0);
}

} // namespace
