// Building and testing a tree on a table of a real database file through the tree parameters and the
// input cursor: a 200-row table with three inputs and two classes grows a tree that classifies its
// training rows without error and comes back as a headed TreeModel; validation data named by the
// settings are classified and carried inside the training model as well-formed PMML; a cancel from
// another connection ends the build with 8667 and no model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/tree/tests/tree_model_support.h"
#include "kernels/tree/tests/tree_run_support.h"
#include "kernels/tree/tree_entry.h"
#include "kernels/tree/tree_handle.h"
#include "results/model/lang_context.h"
#include "results/model/headed_model.h"

namespace {

using tree_run_test::BuyRow;
using tree_run_test::buyers;
using tree_run_test::buy3Settings;

} // namespace

class TreeBuildTest : public tree_run_test::TreeRunTest {
protected:
  void SetUp() override {
    TreeRunTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE BUY3 (AGE DOUBLE, COLOUR VARCHAR(20), INCOME DOUBLE, CLASS VARCHAR(10))");
    fill("BUY3", buyers(200, 0));
  }
  void fill(const std::string& table, const std::vector<BuyRow>& rows) { run(tree_run_test::buy3Insert(table, rows)); }
  // A model built on BUY3 with the default settings.
  std::unique_ptr<VEKHeadedModel> buildModel() {
    auto p = makeParameters(buy3Settings(false));
    VEKHeadedModel* built = nullptr;
    EXPECT_EQ(vekTreeClassBuild(p.get(), built, VEK_CALLTYPE_ROUTINE), 0) << VEKMsg::getLastMessageNumber();
    return std::unique_ptr<VEKHeadedModel>(built);
  }
  // The checked parameters of a test of the model on a table shaped like BUY3; the model's PMML
  // block and its context stay with the fixture.
  std::unique_ptr<VEKTreeClassifParameters> testParameters(VEKHeadedModel& model, const std::string& table) {
    EXPECT_EQ(model.getPMMLUTF16BEInBuffer(testPMML), 0);
    testContext.converter = model.getConverter();
    testContext.isUTF16BE = 1;
    short rc = 0;
    auto t = std::make_unique<VEKTreeClassifParameters>(rc, testSettings(table).c_str(), db.get(), &testPMML,
                                                        &testContext);
    EXPECT_EQ(rc, 0) << VEKMsg::getLastMessageNumber();
    EXPECT_GE(t->checkParameters(), 0);
    return t;
  }
  VEKDMemData testPMML;
  VEKLangContext testContext;
  // The settings of a test task on a table shaped like BUY3.
  static std::string testSettings(const std::string& table) {
    std::string text = buy3Settings(false);
    text.replace(text.find("<MiningTask name=\"build\" trainData=\"train\">"), 43, "<ClasTestTask name=\"test\">");
    text.replace(text.find("</MiningTask>"), 13, "</ClasTestTask>");
    text.replace(text.find("DM_Task"), 7, "DM_TestTask");
    text.replace(text.find("tableName=\"BUY3\""), 16, "tableName=\"" + table + "\"");
    // The test task has its data specification right under the task and no settings.
    text.erase(text.find("  <MiningSettings"), text.find("   <LogicalDataSpec>") - text.find("  <MiningSettings"));
    const size_t specEnd = text.find("</LogicalDataSpec>\n") + 19;
    text.erase(specEnd, text.find("</MiningSettings>\n") + 18 - specEnd);
    return text;
  }
  std::unique_ptr<VEKTreeClassifParameters> makeParameters(const std::string& text) {
    short rc = 0;
    auto p = std::make_unique<VEKTreeClassifParameters>(rc, text.c_str(), db.get(), nullptr, nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_GE(p->checkParameters(), 0);
    return p;
  }
};

namespace {

TEST_F(TreeBuildTest, BuildGrowsATreeThatClassifiesItsTrainingRowsWithoutError) {
  auto p = makeParameters(buy3Settings(false));
  VEKHeadedModel* model = nullptr;
  ASSERT_EQ(vekTreeClassBuild(p.get(), model, VEK_CALLTYPE_ROUTINE), 0) << VEKMsg::getLastMessageNumber();
  ASSERT_NE(model, nullptr);
  std::unique_ptr<VEKHeadedModel> owned(model);
  VEK_ResultType type = VEK_RT_NONE;
  EXPECT_EQ(model->getType(type), 0);
  EXPECT_EQ(type, VEK_RT_TREE_CLASSIFICATION);
  double rate = -1;
  int missing = 1;
  EXPECT_EQ(model->getErrorRate(rate, missing), 0);
  EXPECT_EQ(rate, 0.0);
  const std::string text = textOf(*model);
  EXPECT_NE(text.find("<TreeModel "), std::string::npos);
  EXPECT_NE(text.find("<SimplePredicate field=\"AGE\" operator=\"lessThan\""), std::string::npos) << text;
  EXPECT_NE(text.find("field=\"COLOUR\""), std::string::npos);
  // The noise is never tested.
  EXPECT_EQ(text.find("<SimplePredicate field=\"INCOME\""), std::string::npos);
  ParsedDocument doc;
  EXPECT_EQ(doc.parse(text), 0);
  // The parameter object and its result go after the model; nothing of the run is left behind.
  p.reset();
}

TEST_F(TreeBuildTest, ValidationDataAreClassifiedAndCarriedInsideTheTrainingModel) {
  run("CREATE TABLE VALID (AGE DOUBLE, COLOUR VARCHAR(20), INCOME DOUBLE, CLASS VARCHAR(10))");
  std::vector<BuyRow> rows = buyers(50, 5);
  rows[0].cls = rows[0].cls == "yes" ? "no" : "yes"; // one record the tree gets wrong
  fill("VALID", rows);
  auto p = makeParameters(buy3Settings(true));
  VEKHeadedModel* model = nullptr;
  ASSERT_EQ(vekTreeClassBuild(p.get(), model, VEK_CALLTYPE_ROUTINE), 0) << VEKMsg::getLastMessageNumber();
  ASSERT_NE(model, nullptr);
  std::unique_ptr<VEKHeadedModel> owned(model);
  const std::string text = textOf(*model);
  const size_t inner = text.find("<Extension><TreeModel ");
  ASSERT_NE(inner, std::string::npos) << text;
  EXPECT_NE(text.find("x-type=\"validation\"", inner), std::string::npos);
  EXPECT_EQ(text.find("</TreeModel></Extension></TreeModel>"), text.rfind("</TreeModel>") - 24);
  ParsedDocument doc;
  EXPECT_EQ(doc.parse(text), 0);
}

TEST_F(TreeBuildTest, ACancelFromAnotherConnectionEndsTheBuildWithoutAModel) {
  ASSERT_NO_FATAL_FAILURE(watchCall());
  auto p = makeParameters(buy3Settings(false));
  ASSERT_EQ(cancelFromAnotherConnection(), 0);
  VEKHeadedModel* model = reinterpret_cast<VEKHeadedModel*>(1);
  EXPECT_EQ(vekTreeClassBuild(p.get(), model, VEK_CALLTYPE_ROUTINE), -2);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8667);
  EXPECT_EQ(rowsOf("ERRTAB WHERE EXCID = 8667"), 1);
}

} // namespace

// A stored model tested through the test entry point: the test task names the model's fields by the
// aliases of its own data, so the written model must name its fields consistently, in the field list
// and in the predicates alike, or the test stops with 2666 (a field of the model not among the
// inputs) or 8450 (no class field).
TEST_F(TreeBuildTest, AStoredModelIsTestedOnNewRowsWithRightConfusionCounts) {
  auto p = makeParameters(buy3Settings(false));
  VEKHeadedModel* built = nullptr;
  ASSERT_EQ(vekTreeClassBuild(p.get(), built, VEK_CALLTYPE_ROUTINE), 0) << VEKMsg::getLastMessageNumber();
  std::unique_ptr<VEKHeadedModel> stored(built);
  run("CREATE TABLE TESTROWS (AGE DOUBLE, COLOUR VARCHAR(20), INCOME DOUBLE, CLASS VARCHAR(10))");
  std::vector<BuyRow> rows = buyers(40, 3);
  int yes = 0;
  for (const BuyRow& r : rows)
    yes += r.cls == "yes";
  rows[0].cls = rows[0].cls == "yes" ? "no" : "yes"; // one record the tree gets wrong
  const bool firstWasYes = rows[0].cls == "no";
  fill("TESTROWS", rows);

  auto t = testParameters(*stored, "TESTROWS");
  ASSERT_FALSE(HasFailure()) << textOf(*stored);
  VEKHeadedModel* tested = nullptr;
  ASSERT_EQ(vekTreeClassTest(t.get(), tested, VEK_CALLTYPE_ROUTINE, stored.get()), 0)
      << VEKMsg::getLastMessageNumber();
  std::unique_ptr<VEKHeadedModel> owned(tested);
  const std::string result = textOf(*tested);
  const size_t matrix = result.find("<X-ConfusionMatrix>");
  ASSERT_NE(matrix, std::string::npos) << result;
  // One row per actual class, one column per predicted class: all 40 rows counted, only the flipped
  // one off the diagonal, and the row totals are the classes' counts in the test rows.
  std::vector<std::vector<long>> cells;
  const size_t end = result.find("</X-ConfusionMatrix>", matrix);
  for (size_t at = result.find("<Array", matrix); at < end; at = result.find("<Array", at + 1)) {
    const size_t open = result.find('>', at) + 1;
    std::istringstream in(result.substr(open, result.find("</Array>", open) - open));
    cells.emplace_back();
    for (long v; in >> v;)
      cells.back().push_back(v);
  }
  ASSERT_EQ(cells.size(), 2u) << result;
  long total = 0, diagonal = 0;
  std::multiset<long> rowTotals;
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(cells[i].size(), 2u);
    rowTotals.insert(cells[i][0] + cells[i][1]);
    total += cells[i][0] + cells[i][1];
    diagonal += cells[i][i];
  }
  const int actualYes = yes + (firstWasYes ? -1 : 1);
  EXPECT_EQ(total, 40);
  EXPECT_EQ(diagonal, 39);
  EXPECT_EQ(rowTotals, (std::multiset<long>{actualYes, 40 - actualYes}));
}

// A stored model that is not one of the system's own version-2.0 documents, or whose tree does not
// read, fails the test run with the reader's message: no test model, the input model untouched.
// Field ranges and costs that are no numbers are read as what the conversion gives, and the test
// runs.
TEST_F(TreeBuildTest, ATestOfAStoredModelOfAnotherKindOrWithBadNumbers) {
  const std::unique_ptr<VEKHeadedModel> stored = buildModel();
  ASSERT_NE(stored, nullptr);
  const std::string original = textOf(*stored);
  struct Case {
    const char* what;
    const char* after; // where the search for the text to change starts
    const char* from;
    const char* to;
    short status;
    long message;
  };
  const Case cases[] = {
      {"another tool's header", "", "copyright=\"Copyright (C) Delvora", "copyright=\"Copyright (C) Another", -2, 8668},
      {"PMML 1.1", "", "<PMML version=\"2.0\"", "<PMML version=\"1.1\"", -2, 8669},
      {"a threshold that is no number", "", "operator=\"lessThan\" value=\"", "operator=\"lessThan\" value=\"x", -2, 8660},
      {"a test that is no threshold", "", "operator=\"lessThan\"", "operator=\"lessOrEqual\"", -2, 8660},
      {"a range that is no number", "<UnivariateStats field=\"AGE\"", " minimum=\"", " minimum=\"NaN\" x=\"", 0, 0},
      {"an infinite range", "<UnivariateStats field=\"AGE\"", " maximum=\"", " maximum=\"INF\" x=\"", 0, 0},
      {"an empty range", "<UnivariateStats field=\"INCOME\"", " minimum=\"", " minimum=\"1e300\" x=\"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = original;
    const size_t at = text.find(c.from, text.find(c.after));
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::strlen(c.from), c.to);
    short rc = 0;
    VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, VEKString("test"), VEKLocale(), VEKString("UTF-8"),
                         reinterpret_cast<const signed char*>(text.data()), static_cast<long>(text.size()),
                         VEKString("UTF-8"), 1);
    ASSERT_EQ(rc, 0);
    auto t = testParameters(model, "BUY3");
    ASSERT_FALSE(HasFailure());
    VEKMsg::resetMessage();
    VEKHeadedModel* tested = reinterpret_cast<VEKHeadedModel*>(&testPMML);
    EXPECT_EQ(vekTreeClassTest(t.get(), tested, VEK_CALLTYPE_ROUTINE, &model), c.status)
        << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessage().c_str();
    std::unique_ptr<VEKHeadedModel> owned(c.status == 0 ? tested : nullptr);
    if (c.status < 0) {
      EXPECT_EQ(tested, nullptr);
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << VEKMsg::getLastMessage().c_str();
    } else {
      EXPECT_NE(tested, nullptr);
    }
    EXPECT_EQ(textOf(model), text);
  }
}

// Test rows without a class value cannot be counted: the test fails with 8451 and makes no model.
TEST_F(TreeBuildTest, ATestOnRowsWithoutClassValuesFindsNoRecordToClassify) {
  const std::unique_ptr<VEKHeadedModel> stored = buildModel();
  ASSERT_NE(stored, nullptr);
  run("CREATE TABLE NOCLASS (AGE DOUBLE, COLOUR VARCHAR(20), INCOME DOUBLE, CLASS VARCHAR(10))");
  run("INSERT INTO NOCLASS VALUES (25, 'red', 1000, NULL), (70, 'green', 2000, NULL)");
  auto t = testParameters(*stored, "NOCLASS");
  ASSERT_FALSE(HasFailure());
  VEKMsg::resetMessage();
  VEKHeadedModel* tested = nullptr;
  EXPECT_EQ(vekTreeClassTest(t.get(), tested, VEK_CALLTYPE_ROUTINE, stored.get()), -2);
  EXPECT_EQ(tested, nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8451) << VEKMsg::getLastMessage().c_str();
}

// The model handle scores rows of a built model one at a time: young buyers of red say yes, old ones
// no, green never; a row the feeder cannot read fails with 8651 and leaves no prediction; reset and
// free work on an open handle.
TEST_F(TreeBuildTest, AModelHandleClassifiesOneRowAtATime) {
  auto p = makeParameters(buy3Settings(false));
  VEKHeadedModel* built = nullptr;
  ASSERT_EQ(vekTreeClassBuild(p.get(), built, VEK_CALLTYPE_ROUTINE), 0) << VEKMsg::getLastMessageNumber();
  std::unique_ptr<VEKHeadedModel> stored(built);
  VEKDMemData pmml;
  ASSERT_EQ(stored->getPMMLUTF16BEInBuffer(pmml), 0);
  VEKLangContext context;
  context.converter = stored->getConverter();
  context.isUTF16BE = 1;
  VEKTreeModelHandle* handle = nullptr;
  ASSERT_EQ(vekTreeModelOpen(pmml, &context, handle), 0) << VEKMsg::getLastMessageNumber();
  ASSERT_NE(handle, nullptr);
  struct Case {
    const char* age;
    const char* colour;
    const char* expected;
  };
  const Case cases[] = {{"25", "red", "yes"}, {"30", "blue", "yes"}, {"65", "red", "no"}, {"25", "green", "no"}};
  for (const Case& c : cases) {
    const std::string row = std::string("<row> <column name=\"AGE\">") + c.age + "</column> <column name=\"COLOUR\">" +
                            c.colour + "</column> </row>";
    VEKTreeRowResult* result = nullptr;
    ASSERT_EQ(vekTreeModelClassify(handle, row.c_str(), result), 0) << row;
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->predictedClass, nullptr);
    EXPECT_STREQ(result->predictedClass, c.expected) << row;
    EXPECT_GT(result->confidence, 0.0);
    EXPECT_LE(result->confidence, 1.0);
    EXPECT_EQ(result->hasScoreDistributions, 1);
  }
  VEKTreeRowResult* result = nullptr;
  VEKMsg::resetMessage();
  EXPECT_EQ(vekTreeModelClassify(handle, "<row> <column name=\"AGE\">", result), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8651);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->predictedClass, nullptr);
  EXPECT_EQ(result->confidence, -1.0);
  EXPECT_EQ(vekTreeClasReset(handle), 0);
  EXPECT_EQ(vekTreeModelClassify(handle, "<row> <column name=\"AGE\">22</column> <column name=\"COLOUR\">blue</column> </row>",
                                 result), 0);
  EXPECT_STREQ(result->predictedClass, "yes");
  EXPECT_EQ(vekTreeModelFree(handle), 0);
}

// A block that is not a document opens no handle.
TEST_F(TreeBuildTest, AModelHandleIsNotOpenedOnTextThatDoesNotParse) {
  const char bytes[] = {0, '<', 0, 'P', 0, 'M'};
  VEKDMemData pmml;
  pmml.data = const_cast<char*>(bytes);
  pmml.length = sizeof bytes;
  VEKLangContext context;
  context.isUTF16BE = 1;
  VEKTreeModelHandle* handle = reinterpret_cast<VEKTreeModelHandle*>(&pmml);
  EXPECT_EQ(vekTreeModelOpen(pmml, &context, handle), -2);
  EXPECT_EQ(handle, nullptr);
}
