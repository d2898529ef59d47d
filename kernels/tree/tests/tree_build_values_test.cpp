// Trees built on tables whose values sit at the edges of what a column holds: numbers at and beyond
// the single-precision range, category texts with markup characters, quotes, blanks and non-ASCII
// letters, very long texts. The stored model opens through the model handle and sends rows of
// those values to the classes the tree learned, and its PMML loads back into a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kernels/tree/tests/tree_model_support.h"
#include "kernels/tree/tests/tree_run_support.h"
#include "kernels/tree/tree_entry.h"
#include "kernels/tree/tree_handle.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"

namespace {

using tree_run_test::BuyRow;

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default: out += c;
    }
  }
  return out;
}

std::string sqlQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

class TreeBuildValuesTest : public tree_run_test::TreeRunTest {
protected:
  // Fills BUY with each row repeated, builds and stores the model, and opens it in a handle.
  void buildAndOpen(const std::vector<BuyRow>& rows, int repeat) {
    run("DROP TABLE BUY");
    run("CREATE TABLE BUY (AGE DOUBLE, COLOUR VARCHAR(400), CLASS VARCHAR(10))");
    std::string text = "INSERT INTO BUY VALUES ";
    bool first = true;
    for (int r = 0; r < repeat; ++r)
      for (const BuyRow& row : rows) {
        text += (first ? "(" : ", (") + (row.age.empty() ? std::string("NULL") : row.age) + ", " +
                (row.colour.empty() ? std::string("NULL") : sqlQuoted(row.colour)) + ", " + sqlQuoted(row.cls) + ")";
        first = false;
      }
    run(text);
    ASSERT_FALSE(HasFailure());
    short rc = 0;
    parameters = std::make_unique<VEKTreeClassifParameters>(rc, tree_run_test::buySettings().c_str(), db.get(),
                                                            nullptr, nullptr);
    ASSERT_EQ(rc, 0);
    ASSERT_GE(parameters->checkParameters(), 0);
    VEKHeadedModel* built = nullptr;
    ASSERT_EQ(vekTreeClassBuild(parameters.get(), built, VEK_CALLTYPE_ROUTINE), 0)
        << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessage().c_str();
    stored.reset(built);
    modelText = textOf(*stored);
    ASSERT_EQ(stored->getPMMLUTF16BEInBuffer(pmml), 0);
    context.converter = stored->getConverter();
    context.isUTF16BE = 1;
    ASSERT_EQ(vekTreeModelOpen(pmml, &context, handle), 0)
        << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessage().c_str() << "\n" << modelText;
  }

  void TearDown() override {
    vekTreeModelFree(handle);
    stored.reset();
    TreeRunTest::TearDown();
  }

  void expectClass(const std::string& age, const std::string& colour, const char* expected) {
    std::string row = "<row>";
    if (!age.empty())
      row += "<column name=\"AGE\">" + age + "</column>";
    if (!colour.empty())
      row += "<column name=\"COLOUR\">" + xmlEscaped(colour) + "</column>";
    row += "</row>";
    SCOPED_TRACE(row);
    VEKTreeRowResult* result = nullptr;
    ASSERT_EQ(vekTreeModelClassify(handle, row.c_str(), result), 0) << VEKMsg::getLastMessageNumber();
    ASSERT_NE(result->predictedClass, nullptr);
    EXPECT_STREQ(result->predictedClass, expected);
    EXPECT_EQ(result->confidence, 1.0);
  }

  // The stored PMML loads back into a classification result.
  void expectResultLoads() {
    VEKDClassificationResult back;
    EXPECT_GE(back.loadResults(pmml, &context), 0) << VEKMsg::getLastMessageNumber() << "\n" << modelText;
  }

  std::unique_ptr<VEKHeadedModel> stored;
  VEKLangContext context;
  std::string modelText;
  VEKDMemData pmml;
  VEKTreeModelHandle* handle = nullptr;
};

TEST_F(TreeBuildValuesTest, NumbersAtTheLimitsOfSinglePrecision) {
  // The class follows the age alone; the thresholds fall between neighbours far apart.
  buildAndOpen({{"-1e30", "red", "low"}, {"-3.4e38", "red", "low"}, {"1e-30", "red", "mid"}, {"2e30", "red", "high"},
                {"3.4e38", "red", "high"}},
               6);
  ASSERT_FALSE(HasFatalFailure());
  expectClass("-5e37", "red", "low");
  expectClass("0", "red", "mid");
  expectClass("1e20", "red", "mid");
  expectClass("3e38", "red", "high");
  expectResultLoads();
}

TEST_F(TreeBuildValuesTest, CategoryTextsWithMarkupQuotesBlanksAndOtherLetters) {
  const std::string markup = "a<b>&\"c'", accented = "Zürich café", blank = " two  words ";
  const std::string longText(300, 'x');
  buildAndOpen({{"1", markup, "yes"}, {"1", accented, "no"}, {"1", blank, "yes"}, {"1", longText, "no"},
                {"1", "\"\"", "no"}},
               6);
  ASSERT_FALSE(HasFatalFailure());
  expectClass("1", markup, "yes");
  expectClass("1", accented, "no");
  expectClass("1", blank, "yes");
  expectClass("1", longText, "no");
  expectResultLoads();
}

// Classes that alternate along a numeric field make every split cut off one row: the chain of
// splits stops where a model can still be written and read back, instead of failing the build.
TEST_F(TreeBuildValuesTest, AChainOfSplitsStopsAtTheDepthAModelCanBeStoredAt) {
  std::vector<BuyRow> rows;
  for (int i = 0; i < 2400; ++i)
    rows.push_back({std::to_string(i), "red", i % 2 ? "odd" : "even"});
  buildAndOpen(rows, 1);
  ASSERT_FALSE(HasFatalFailure());
  int depth = 0, deepest = 0;
  for (size_t at = 0; (at = modelText.find("Node", at)) != std::string::npos; at += 4) {
    if (modelText.compare(at - 1, 6, "<Node ") == 0)
      deepest = std::max(deepest, ++depth);
    else if (modelText.compare(at - 2, 7, "</Node>") == 0)
      --depth;
  }
  EXPECT_GT(deepest, 900);
  EXPECT_LT(deepest, VEKDTreeNodeCl::maxDepth);
  VEKTreeRowResult* result = nullptr;
  ASSERT_EQ(vekTreeModelClassify(handle, "<row><column name=\"AGE\">2399</column></row>", result), 0);
  EXPECT_NE(result->predictedClass, nullptr);
  expectResultLoads();
}

} // namespace
