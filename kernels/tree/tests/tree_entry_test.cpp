// The entry points of the tree kernel: a training model combined with the test result of its
// validation data keeps a well-formed document with the test TreeModel in an Extension right before
// the training model's end tag; documents without a TreeModel leave the training model as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/call_type.h"
#include "kernels/tree/tests/tree_model_support.h"
#include "kernels/tree/tree_entry.h"
#include "results/model/headed_model.h"

namespace {

// Reads the fixture in binary mode, so the bytes reach the parser unconverted. A file that cannot
// be opened gives an empty string and no error here; the tests notice it only when they search the
// text.
std::string fixtureText(const char* name) {
  std::ifstream in(std::string(VEK_TREE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The caller owns the returned model. A bad rc is only recorded by EXPECT_EQ, so the pointer comes
// back even then. The length is passed explicitly, taken from text.size().
VEKHeadedModel* modelOf(const std::string& text, const char* callName = "build") {
  VEKLocale english(new icu::Locale("en", "US"));
  short rc = 0;
  auto* model = new VEKHeadedModel(rc, VEK_CALLTYPE_ROUTINE, callName, english, "",
                                   reinterpret_cast<const signed char*>(text.data()),
                                   static_cast<long>(text.size()), VEKString("UTF-8"), 1);
  EXPECT_EQ(rc, 0);
  return model;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

class CombineTest : public MessageInstanceTest {};

TEST_F(CombineTest, TestTreeModelGoesIntoAnExtensionBeforeTheTrainingEndTag) {
  const std::string training = fixtureText("own_tree.xml");
  ASSERT_NE(training.find("</TreeModel>"), std::string::npos);
  std::string test = training;
  // 18 is the length of modelName="buyers". The new name lets the assertions below tell the inner
  // TreeModel from the training one.
  test.replace(test.find("modelName=\"buyers\""), 18, "modelName=\"tested\" x-type=\"validation\"");
  std::unique_ptr<VEKHeadedModel> testModel(modelOf(test, "test"));
  // Held as a raw pointer because the call takes it by reference and replaces it on success;
  // ownership moves to a unique_ptr only afterwards.
  VEKHeadedModel* trainingModel = modelOf(training);
  const VEKHeadedModel* before = trainingModel;

  ASSERT_EQ(vekTreeClassCombineTrainingAndTest(testModel.get(), trainingModel), 0);
  ASSERT_NE(trainingModel, nullptr);
  std::unique_ptr<VEKHeadedModel> combined(trainingModel);
  EXPECT_NE(combined.get(), before);
  EXPECT_STREQ(combined->getCallName().c_str(), "build");

  const std::string text = textOf(*combined);
  // Two TreeModels, one document: the test document's own PMML end tag did not come along.
  EXPECT_EQ(occurrences(text, "<TreeModel "), 2u);
  EXPECT_EQ(occurrences(text, "</PMML>"), 1u);
  const size_t inner = text.find("<TreeModel modelName=\"tested\"");
  ASSERT_NE(inner, std::string::npos);
  // "<Extension>" has 11 characters, so a start at inner - 11 means nothing stands between it and
  // the test TreeModel.
  EXPECT_EQ(text.rfind("<Extension>", inner), inner - 11);
  // "</TreeModel>" and "</Extension>" have 12 characters each, so the training model's end tag
  // begins 24 after the start of the searched text. Comparing with rfind also proves that this end
  // tag is the last one in the document.
  EXPECT_EQ(text.find("</TreeModel></Extension></TreeModel>"), text.rfind("</TreeModel>") - 24);
  ParsedDocument doc;
  EXPECT_EQ(doc.parse(text), 0);
}

TEST_F(CombineTest, DocumentsWithoutTreeModelFailAndKeepTheTrainingModel) {
  const std::string tree = fixtureText("own_tree.xml");
  std::string bare = tree;
  // Both tags are renamed alike, so the document stays well-formed and lacks only an element named
  // TreeModel.
  bare.replace(bare.find("<TreeModel "), 11, "<TreeModels ");
  bare.replace(bare.find("</TreeModel>"), 12, "</TreeModels>");
  const struct {
    const char* name;
    std::string test;
    std::string training;
  } cases[] = {
      {"test has no TreeModel", bare, tree},
      {"training has no TreeModel", tree, bare},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the number the previous case left, which would otherwise satisfy the check for 8519.
    VEKMsg::resetMessage();
    std::unique_ptr<VEKHeadedModel> testModel(modelOf(c.test, "test"));
    VEKHeadedModel* trainingModel = modelOf(c.training);
    const VEKHeadedModel* before = trainingModel;
    EXPECT_EQ(vekTreeClassCombineTrainingAndTest(testModel.get(), trainingModel), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8519);
    // The unchanged pointer is what makes the delete below free the model that modelOf returned.
    ASSERT_EQ(trainingModel, before);
    EXPECT_EQ(textOf(*trainingModel).find("<Extension><TreeModel"), std::string::npos);
    delete trainingModel;
  }
}

} // namespace
