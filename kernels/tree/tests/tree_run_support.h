// Shared pieces of the tests that run the tree kernel on a real database file: a fresh ORX database
// with a table BUY (AGE DOUBLE, COLOUR VARCHAR, CLASS VARCHAR) filled by the test, the settings of a
// build on it, and a run set up from them as the kernel sets it up: the parameter object, its view,
// the tree global and kernel state, and the classifier whose features come from the settings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/records/tests/orx_fixture.h"
#include "kernels/tree/tree_classifier.h"
#include "kernels/tree/tree_kernel_global.h"
#include "params/tree_classif_parameters.h"

namespace tree_run_test {

//! A row of BUY; an empty text is NULL.
struct BuyRow {
  std::string age, colour, cls;
};

//! The settings of a build on BUY (age numerical, colour and class categorical, class the target).
inline std::string buySettings(const std::string& powerOptions = std::string(), const std::string& table = "BUY") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         " <MiningTask name=\"build\" trainData=\"train\">\n"
         "  <MiningData name=\"train\" tableName=\"" + table + "\">\n"
         "   <Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>\n"
         "   <Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>\n"
         "   <Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/>\n"
         "  </MiningData>\n"
         "  <MiningSettings powerOptions=\"" + powerOptions + "\">\n"
         "   <LogicalDataSpec>\n"
         "    <MiningField name=\"age\" type=\"numerical\"/>\n"
         "    <MiningField name=\"colour\" type=\"categorical\"/>\n"
         "    <MiningField name=\"class\" type=\"categorical\"/>\n"
         "   </LogicalDataSpec>\n"
         "   <FieldUsageEntry field=\"class\" usageType=\"target\"/>\n"
         "   <ClasSettings><TreeClasSettings/></ClasSettings>\n"
         "  </MiningSettings>\n"
         " </MiningTask>\n"
         "</DataMining>\n";
}

class TreeRunTest : public records_test::OrxTest {
protected:
  void SetUp() override {
    OrxTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE BUY (AGE DOUBLE, COLOUR VARCHAR(20), CLASS VARCHAR(10))");
    VEKMsg::resetMessage();
  }
  void TearDown() override {
    model.reset();
    tree.reset();
    view.reset();
    parameters.reset();
    OrxTest::TearDown();
  }

  //! Appends rows to BUY in one statement.
  void insert(const std::vector<BuyRow>& rows) {
    if (rows.empty())
      return;
    auto literal = [](const std::string& v, bool number) {
      return v.empty() ? std::string("NULL") : number ? v : "'" + v + "'";
    };
    std::string text = "INSERT INTO BUY VALUES ";
    for (size_t i = 0; i < rows.size(); ++i)
      text += (i ? ", (" : "(") + literal(rows[i].age, true) + ", " + literal(rows[i].colour, false) + ", " +
              literal(rows[i].cls, false) + ")";
    run(text);
  }

  //! Makes the parameter object and the classifier, reads the settings as a build does: the
  //! features and the field list are there, the data input open, the record count known.
  void setUpRun(const std::string& settings = buySettings()) {
    short rc = 0;
    parameters = std::make_unique<VEKTreeClassifParameters>(rc, settings.c_str(), db.get(), nullptr, nullptr);
    ASSERT_EQ(rc, 0);
    ASSERT_GE(parameters->checkParameters(), 0);
    view = std::make_unique<VEKDTreeParameterAdapter<VEKTreeClassifParameters>>(*parameters);
    tree = std::make_unique<VEKDTreeGlobal>();
    tree->parameters = view.get();
    model = std::make_unique<VEKDTreeClassifier>(tree.get());
    ASSERT_EQ(model->readSettings(), 0) << VEKMsg::getLastMessageNumber();
    tree->recordCount = static_cast<int32_t>(tree->dataInput->getInputSize());
  }

  std::unique_ptr<VEKTreeClassifParameters> parameters;
  std::unique_ptr<VEKDTreeParameterView> view;
  std::unique_ptr<VEKDTreeGlobal> tree;
  TreeKernelState kernel;
  std::unique_ptr<VEKDTreeClassifier> model;
};

} // namespace tree_run_test
