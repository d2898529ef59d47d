// The tree model handle on models that other tools write: documents in the namespaces of other
// PMML versions, with header and node extensions, output fields, model explanations and other
// elements the reader does not know, class fields marked "predicted" or "target", inputs without a
// usage type, and numbers written as reals. Each opens, and each row is classified to the leaf's
// class with the leaf's share of that class as the confidence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message.h"
#include "kernels/tree/tests/tree_model_support.h"
#include "kernels/tree/tree_handle.h"

namespace {

struct Column {
  const char* name;
  const char* value;
};

struct HandleRowCase {
  std::vector<Column> columns;
  const char* expected;
  double confidence;
};

struct ModelCase {
  const char* fixture;
  std::vector<HandleRowCase> rows;
};

std::string rowDocument(const std::vector<Column>& columns) {
  std::string row = "<row>";
  for (const Column& c : columns)
    row += std::string(" <column name=\"") + c.name + "\">" + c.value + "</column>";
  return row + " </row>";
}

const std::vector<ModelCase> models = {
    // A binary tree of a statistics package: PMML 4.2, class field "predicted".
    {"other_pmml42_binary_tree.xml",
     {{{{"Petal.Length", "1.4"}, {"Petal.Width", "0.2"}}, "setosa", 1.0},
      {{{"Petal.Length", "2.45"}, {"Petal.Width", "1.0"}}, "versicolor", 49.0 / 54},
      {{{"Petal.Length", "4.5"}, {"Petal.Width", "1.74"}}, "versicolor", 49.0 / 54},
      {{{"Petal.Length", "5.1"}, {"Petal.Width", "1.75"}}, "virginica", 45.0 / 46},
      {{{"Petal.Width", "2.3"}, {"Petal.Length", "6.0"}}, "virginica", 45.0 / 46}}},
    // A tree of a Python exporter: PMML 4.3, class field "target", integer class values, counts
    // written as reals, a last child that is always true.
    {"other_pmml43_target.xml",
     {{{{"income", "12000"}, {"region", "west"}}, "0", 36.0 / 40},
      {{{"income", "30000.5"}, {"region", "east"}}, "0", 36.0 / 40},
      {{{"income", "30001"}, {"region", "west"}}, "1", 45.0 / 50},
      {{{"income", "80000"}, {"region", "east"}}, "0", 6.0 / 10}}},
};

class TreeHandleForeign : public MessageInstanceTest {};

TEST_F(TreeHandleForeign, ModelsOfOtherToolsClassifyRowsToTheirLeaves) {
  for (const ModelCase& model : models) {
    SCOPED_TRACE(model.fixture);
    const std::string text = treeFixture(model.fixture);
    ASSERT_FALSE(text.empty());
    ParsedDocument parsed; // only its converter and context
    VEKTreeModelHandle* handle = nullptr;
    VEKMsg::resetMessage();
    ASSERT_EQ(vekTreeModelOpen(ParsedDocument::block(text), &parsed.context, handle), 0)
        << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessage().c_str();
    ASSERT_NE(handle, nullptr);
    for (const HandleRowCase& row : model.rows) {
      const std::string document = rowDocument(row.columns);
      SCOPED_TRACE(document);
      VEKTreeRowResult* result = nullptr;
      ASSERT_EQ(vekTreeModelClassify(handle, document.c_str(), result), 0) << VEKMsg::getLastMessageNumber();
      ASSERT_NE(result, nullptr);
      ASSERT_NE(result->predictedClass, nullptr);
      EXPECT_STREQ(result->predictedClass, row.expected);
      EXPECT_NEAR(result->confidence, row.confidence, 1e-9);
    }
    EXPECT_EQ(vekTreeModelFree(handle), 0);
  }
}

} // namespace
