// Shared pieces of the tree model tests: a document parsed from text as the scoring path parses
// model texts, a small hand-built model (age < 30, then colour in {red, blue}; classes yes and no),
// the writer's output of one node or of a whole result as text, and the PMML of a headed model.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/tests/test_support.h"
#include "common/xml_ostream.h"
#include "kernels/tree/tree_classifier.h"
#include "results/classification_result.h"
#include "results/model/headed_model.h"

//! A parsed document with its UTF-8 converter; the converter lives as long as the document.
class ParsedDocument {
public:
  ParsedDocument() { context.converter = converter = VEKString::createConverter(VEKString("UTF-8")); }
  ~ParsedDocument() {
    doc = VEKDOMDocument();
    VEKString::deleteConverter(converter);
  }
  ParsedDocument(const ParsedDocument&) = delete;
  ParsedDocument& operator=(const ParsedDocument&) = delete;
  //! The parse status.
  short parse(const std::string& text) {
    VEKDMemData block;
    block.data = const_cast<char*>(text.data());
    block.length = static_cast<long>(text.size());
    return VEKDOMDocument::parseDocument(block, 0, &context, doc);
  }
  //! The memory block of a text (borrowed).
  static VEKDMemData block(const std::string& text) {
    VEKDMemData b;
    b.data = const_cast<char*>(text.data());
    b.length = static_cast<long>(text.size());
    return b;
  }

  UConverter* converter = nullptr;
  VEKLangContext context;
  VEKDOMDocument doc;
};

//! The text of a fixture file of the tree tests.
inline std::string treeFixture(const std::string& name) {
  std::ifstream in(std::string(VEK_TREE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

//! A model of three features (age numeric, colour categorical, class categorical yes/no) and the
//! tree: root age < 30 -> leaf yes; else colour in {red, blue} -> yes, otherwise no.
class SmallTree {
public:
  SmallTree() {
    classifier.features = new VEKDTreeFeatureArray(nullptr, 3);
    addFeature("age", 0);
    addFeature("colour", 1);
    addFeature("class", 2);
    for (const char* c : {"red", "blue", "green"})
      colour().categoryTable().convert(c, false);
    for (const char* c : {"yes", "no"})
      classFeature().categoryTable().convert(c, false);
    classifier.numberOfInputFeatures = 2;
    classifier.numberOfClasses = 2;
    global.classCount = 2;
    global.useMode = 0;

    root = newNode(nullptr);
    root->test = new VEKDTreeTestCondition(*(*classifier.features)[0], 30.0f);
    children(root);
    leaf(root->_children[0], 0, 30, 5);
    VEKDTreeNodeCl* inner = root->_children[1];
    int32_t members[] = {0, 1};
    inner->test = new VEKDTreeTestCondition(colour(), VEKDTreeSet(2, members));
    children(inner);
    leaf(inner->_children[0], 0, 31, 9);
    leaf(inner->_children[1], 1, 2, 23);
    inner->label = 1;
    setCounts(inner, 33, 32);
    root->label = 0;
    setCounts(root, 63, 37);
    classifier.root = root;
  }

  VEKDTreeCategFtr& colour() { return static_cast<VEKDTreeCategFtr&>(*(*classifier.features)[1]); }
  VEKDTreeCategFtr& classFeature() { return static_cast<VEKDTreeCategFtr&>(*(*classifier.features)[2]); }

  VEKDTreeNodeCl* newNode(VEKDTreeNodeCl* parent) {
    auto* n = new VEKDTreeNodeCl(2, 2, &global);
    n->parent = parent;
    n->depth = parent ? parent->depth + 1 : 0;
    return n;
  }
  void children(VEKDTreeNodeCl* n) {
    n->_numChildren = 2;
    n->_children = new VEKDTreeNodeCl*[2];
    n->_children[0] = newNode(n);
    n->_children[1] = newNode(n);
  }
  static void setCounts(VEKDTreeNodeCl* n, int32_t yes, int32_t no) {
    n->classCounts[0] = yes;
    n->classCounts[1] = no;
    n->recordCount = yes + no;
  }
  static void leaf(VEKDTreeNodeCl* n, float label, int32_t yes, int32_t no) {
    n->_numChildren = 0;
    n->label = label;
    setCounts(n, yes, no);
  }

  //! The text writeNodeXML gives for a node.
  std::string nodeXML(const VEKDTreeNodeCl& node, int isFirstChild, const char* id) {
    std::ostringstream text;
    {
      VEKUXMLostream out(text);
      EXPECT_GE(node.writeNodeXML(out, isFirstChild, 0, id, classifier), 0);
      out.flushPendingStuff(0);
    }
    return text.str();
  }

  VEKDTreeGlobal global;
  VEKDTreeClassifier classifier{&global};
  VEKDTreeNodeCl* root = nullptr;

private:
  void addFeature(const char* name, VEKFTRTYPE type) {
    auto f = vekTreeNewFeature(IString(VEKString(name)), type);
    if (type < 2) {
      f->setFeatureNumber(classifier.features->size());
      f->setSecondFeatureNumber(classifier.features->size());
    }
    classifier.features->append(f.release());
  }
};

//! A classification result's PMML document as text (precision 16, as stored models are written).
inline short resultXML(VEKDClassificationResult& result, std::string& text) {
  std::ostringstream out;
  out.precision(16);
  short rc;
  {
    VEKUXMLostream writer(out);
    rc = result.saveResultsXML(writer);
    writer.flushPendingStuff(0);
  }
  text = out.str();
  return rc;
}

//! A classification result loaded from a document text: the load status.
inline short loadResult(const std::string& text, VEKDClassificationResult& result) {
  // The model keeps its document, and the document its context: the converter stays for good.
  static UConverter* const converter = VEKString::createConverter(VEKString("UTF-8"));
  VEKLangContext context;
  context.converter = converter;
  return result.loadResults(ParsedDocument::block(text), &context);
}

//! The PMML of a headed model as text (ASCII documents: the low byte of each UTF-16BE unit).
inline std::string textOf(VEKHeadedModel& model) {
  VEKDMemData block;
  EXPECT_EQ(model.getPMMLUTF16BEInBuffer(block), 0);
  std::string text;
  for (long i = 1; i < block.length; i += 2)
    text.push_back(block.data[i]);
  return text;
}
