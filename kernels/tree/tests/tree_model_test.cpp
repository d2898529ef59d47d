// The tree model and its nodes: counts of nodes and leaves, node errors, the marking of tested
// inputs, the test result with its error rate, the tree text file and the rule listing, and the
// descent of a record through the model's own tests.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kernels/tree/tests/tree_model_support.h"

namespace {

// Checks a decision tree and its classifier against fixed answers, using small trees and nodes
// whose counts can be worked out by hand. Tests that need a whole tree build their own SmallTree
// and then change its public fields, so an edit in one test does not reach another. The nodes and
// the classifier share one VEKDTreeGlobal: createTestResult puts the result there,
// updatePrediction fills it and calculateErrorRate turns it into errorRate, in that order. The
// last test goes the other way and derives the features from a data source and run parameters
// through readSettings.
class TreeModelTest : public MessageInstanceTest {};

// countLeaves counts a childless node as one leaf, while countNodes counts only nodes that have
// children, so a lone leaf gives 1 and 0. In SmallTree the root and the colour node are the two
// inner nodes above three leaves.
TEST_F(TreeModelTest, CountsNodesAndLeaves) {
  VEKDTreeGlobal global;
  VEKDTreeNodeCl leaf(2, 1, &global);
  leaf._numChildren = 0;
  EXPECT_EQ(leaf.countLeaves(), 1);
  EXPECT_EQ(leaf.countNodes(), 0);

  SmallTree t;
  EXPECT_EQ(t.root->countLeaves(), 3);
  EXPECT_EQ(t.root->countNodes(), 2);
  // Dropping both children turns the colour node itself into a leaf: leaves go from 3 to 3 - 2 + 1
  // = 2, and inner nodes from 2 to 1.
  t.root->_children[1]->deleteChildren();
  EXPECT_EQ(t.root->countLeaves(), 2);
  EXPECT_EQ(t.root->countNodes(), 1);
  EXPECT_EQ(t.root->_children[1]->_numChildren, 0);
}

// For a categorical class the error is the number of records outside the labelled class: 10 - 7 =
// 3 for label 0 and 10 - 3 = 7 for label 1.
TEST_F(TreeModelTest, NodeErrorOfEitherKindOfClass) {
  VEKDTreeGlobal categorical;
  VEKDTreeNodeCl a(2, 1, &categorical);
  a.recordCount = 10;
  a.classCounts[0] = 7;
  a.classCounts[1] = 3;
  EXPECT_EQ(static_cast<double>(a.nodeError()), 3.0);
  a.label = 1.0f;
  EXPECT_EQ(static_cast<double>(a.nodeError()), 7.0);

  VEKDTreeGlobal numeric;
  numeric.classification = 0;
  numeric.regression = 1;
  VEKDTreeNodeCl b(1, 1, &numeric);
  b.recordCount = 3;
  b.label = 2.0f;
  // The values 1, 2 and 3 have these sums. Their squared distances from the label 2 are 1, 0 and
  // 1, which gives the expected error of 2.
  b.sumOfValues = 6.0;
  b.sumOfSquares = 14.0;
  EXPECT_EQ(static_cast<double>(b.nodeError()), 2.0);
}

TEST_F(TreeModelTest, ActiveFlagsFollowTheTestsAboveThePrunedNodes) {
  SmallTree t;
  ASSERT_EQ(t.classifier.markActiveFields(), 0);
  EXPECT_EQ(t.classifier.activeFields[0], 1);
  EXPECT_EQ(t.classifier.activeFields[1], 1);
  EXPECT_EQ(t.classifier.activeFields[2], 0);

  // The colour test lies in a pruned subtree: it no longer counts, nor does anything below it.
  t.root->_children[1]->prunedByAlgorithm = 1;
  // The flags are not updated when a node is pruned; marking again must also clear old ones, so
  // colour drops from 1 to 0 while age stays set through the root's test.
  t.classifier.markActiveFields();
  EXPECT_EQ(t.classifier.activeFields[0], 1);
  EXPECT_EQ(t.classifier.activeFields[1], 0);

  t.root->prunedByAlgorithm = 1;
  t.classifier.markActiveFields();
  EXPECT_EQ(t.classifier.activeFields[0], 0);
}

TEST_F(TreeModelTest, TestResultAndErrorRate) {
  SmallTree t;
  ASSERT_EQ(t.classifier.createTestResult(), 0);
  VEKDClassificationResult* result = t.global.testResult;
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->getNumberOfLabels(), 2);
  EXPECT_STREQ(result->getLabels()->items[0], "yes");
  EXPECT_STREQ(result->getLabels()->items[1], "no");

  // The diagonal holds the hits, 8 + 9 = 17 of 20 predictions. The other 3 are errors, so the rate
  // is 15.0, a percentage and not a fraction.
  const long counts[2][2] = {{8, 2}, {1, 9}};
  for (long i = 0; i < 2; ++i)
    for (long j = 0; j < 2; ++j)
      for (long k = 0; k < counts[i][j]; ++k)
        ASSERT_EQ(result->updatePrediction(i, j), 0);
  t.classifier.calculateErrorRate();
  EXPECT_DOUBLE_EQ(t.global.errorRate, 15.0);
  EXPECT_DOUBLE_EQ(t.classifier.getErrorRate(), 15.0);

  // A second pass starts with a fresh result.
  t.classifier.createTestResult();
  EXPECT_NE(t.global.testResult, nullptr);
  EXPECT_EQ(t.global.testResult->getPredictions(0L), nullptr);

  // A numeric class has no test result, and its error rate stays.
  t.global.regression = 1;
  t.classifier.createTestResult();
  EXPECT_EQ(t.global.testResult, nullptr);
  EXPECT_EQ(t.classifier.calculateErrorRate(), 0);
  EXPECT_DOUBLE_EQ(t.global.errorRate, 15.0);
}

TEST_F(TreeModelTest, CommandLineMasksTheSixthArgument) {
  const char* args[] = {"a", "b", "c", "d", "e", "f", "g"};
  std::ostringstream out;
  // Only index 5 is masked, and the eight X do not follow the length of the argument. A blank
  // follows each argument, the last one too, hence the space before the line break.
  VEKDTreeClassifier::printCommandLine(7, const_cast<char**>(args), out);
  EXPECT_EQ(out.str(), "Command Line: a b c d e XXXXXXXX g \nProgram Version: March 1, 1998\n"
                       "Output File Version: 2.0\n\n");
}

TEST_F(TreeModelTest, RuleListingOfARootWithTwoLeaves) {
  SmallTree t;
  t.root->_children[1]->deleteChildren();
  t.root->_children[1]->deleteSolution();
  // Set after deleteSolution, so the expected "no" does not depend on what that call leaves in the
  // label.
  t.root->_children[1]->label = 1;
  std::ostringstream out;
  t.root->printRules(*t.classifier.features, out);
  EXPECT_EQ(out.str(), "\tIf ( age: < 30 )\n\tthen yes\n\n\tIf ( age: >= 30 )\n\tthen no\n\n");

  std::ostringstream deeper;
  SmallTree full;
  // Each leaf gives one rule, made of the conditions on its path joined by "and". A second child
  // states the negated test of its parent: "< 30" becomes ">= 30", and "in" becomes "not in".
  full.root->printRules(*full.classifier.features, deeper);
  EXPECT_EQ(deeper.str(), "\tIf ( age: < 30 )\n\tthen yes\n\n"
                          "\tIf ( age: >= 30 )\n\tand ( colour: in  [ red blue ] )\n\tthen yes\n\n"
                          "\tIf ( age: >= 30 )\n\tand ( colour: not in  [ red blue ] )\n\tthen no\n\n");

  // A root that is itself a leaf has no condition to print, so the listing shows just its label,
  // here index 0, looked up in the class feature of the list passed in.
  VEKDTreeGlobal global;
  VEKDTreeNodeCl lone(2, 2, &global);
  lone._numChildren = 0;
  std::ostringstream single;
  lone.printRules(*full.classifier.features, single);
  EXPECT_EQ(single.str(), "\tlabel = yes\n\n");
}

TEST_F(TreeModelTest, TreeTextFileListsFeaturesAndUnprunedNodes) {
  SmallTree t;
  t.global.fieldCount = 3;
  t.global.classLast = 1;
  // These two values supply the numbers after the type code in the age entry: 40 is the maximum,
  // 20 the minimum and 30 their mean.
  t.classifier.features->items[0]->updateStats(20.0f);
  t.classifier.features->items[0]->updateStats(40.0f);
  // The colour node was pruned into a leaf: it is listed, its children are not.
  t.root->_children[1]->prunedByAlgorithm = 1;
  t.root->_children[1]->_children[0]->prunedAway = 1;
  t.root->_children[1]->_children[1]->prunedAway = 1;
  const char* args[] = {"prog"};
  std::ostringstream out;
  t.classifier.printClassificationTree(1, const_cast<char**>(args), "Tree", out);
  // The error on a node line is points minus the count of the node's label: 100 - 63 = 37 at the
  // root and 65 - 32 = 33 at the colour node, whose label is no.
  EXPECT_EQ(out.str(), "\nTree\nCommand Line: prog \nProgram Version: March 1, 1998\nOutput File Version: 2.0\n\n"
                       "mode 0\nclasses 2 features 3\n"
                       "age\n0 40 20 30\n"
                       "colour\n1 3\nred\nblue\ngreen\n"
                       "class\n2 2\nyes\nno\n"
                       "\n"
                       "yes\npoints 100 error 37 distribution 63 37  children 2 test \nage\n < 30\n"
                       "yes\npoints 35 error 5 distribution 30 5  children 0 \n"
                       "no\npoints 65 error 33 distribution 33 32  children 2 test \ncolour\n in 2\nred\nblue\n");
}

TEST_F(TreeModelTest, RecordsFollowTheTests) {
  SmallTree t;
  struct Case {
    float age, colour;
    float label;
  };
  // Colours and labels are category indexes: 2 is green, label 0 is yes. Age 30 fails the strict
  // "< 30" and goes on to the colour test, while 29.9 passes and its green is not looked at.
  const Case cases[] = {{20, 2, 0}, {30, 0, 0}, {30, 1, 0}, {45, 2, 1}, {29.9f, 2, 0}};
  for (const Case& c : cases) {
    // Values stand in feature order; the last slot belongs to the class, which no test in this
    // tree reads.
    const float record[] = {c.age, c.colour, 0};
    EXPECT_EQ(t.root->route(record)->label, c.label) << c.age << " " << c.colour;
  }
}

} // namespace

// ---- features from the settings of a run ----------------------------------------------------------

#include "db/records/tests/test_sources.h"

namespace {

// The getters of the tree parameters, as the adapter reads them.
struct RunParameters {
  // The tests fill this struct by position, so reordering the members would change what their
  // initialisers mean. The pointers are borrowed from objects of the test.
  VEKDataSourceInput* training = nullptr;
  VEKDataSourceInput* validation = nullptr;
  VEKArray<char*>* inputs = nullptr;
  const char* classField = nullptr;
  int distributions = 0;
  int useMode = 0;
  VEKDResult* result = nullptr;
  VEKDataSourceInput* getDataCursor() const { return training; }
  VEKDataSourceInput* getValidationDataSourceInput() const { return validation; }
  const VEKArray<char*>* getInputFields() const { return inputs; }
  const char* getClassField() const { return classField; }
  int getProdDistributions() const { return distributions; }
  int getUseMode() const { return useMode; }
  VEKDResult* getResult() const { return result; }
};

TEST_F(TreeModelTest, FeaturesFromTheSettingsOfARun) {
  records_test::VectorInput training({{1.0, "a"}, {2.0, "b"}});
  VEKArray<char*> names(nullptr, 2);
  names.add(const_cast<char*>("C"));
  names.add(const_cast<char*>("X"));
  struct Case {
    const char* classField;
    int useMode;
    short rc;
    VEKFTRTYPE inputType, classType;
  };
  // Type codes: 0 and 1 are a numeric and a categorical input, 2 and 3 a categorical and a numeric
  // class. Taking C as the class leaves numeric X as input (0, 2); taking X leaves C (1, 3). Z is
  // no field of the source, and its types of -1 are not compared.
  const Case cases[] = {{"C", 0, 0, 0, 2}, {"X", 1, 0, 1, 3}, {"Z", 0, -2, -1, -1}};
  for (const Case& c : cases) {
    VEKMsg::resetMessage();
    RunParameters p{&training, nullptr, &names, c.classField, 1, c.useMode, nullptr};
    VEKDTreeParameterAdapter<RunParameters> view(p);
    // The global and the classifier reach the parameters through this view, so it is declared
    // first and destroyed last.
    VEKDTreeGlobal global;
    global.parameters = &view;
    VEKDTreeClassifier classifier(&global);
    EXPECT_EQ(classifier.readSettings(), c.rc) << c.classField;
    if (c.rc < 0) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8450);
      EXPECT_EQ(classifier.features, nullptr);
      continue;
    }
    ASSERT_EQ(classifier.features->size(), 2);
    EXPECT_EQ((*classifier.features)[0]->type(), c.inputType);
    EXPECT_EQ((*classifier.features)[0]->featureNumber(), 0);
    EXPECT_EQ((*classifier.features)[1]->type(), c.classType);
    EXPECT_STREQ((*classifier.features)[1]->name().c_str(), c.classField);
    // The names list holds both fields, yet the class field is not counted as an input and comes
    // after the inputs.
    EXPECT_EQ(classifier.numberOfInputFeatures, 1);
    EXPECT_EQ(global.classification, c.classType == 2 ? 1 : 0);
    EXPECT_EQ(global.regression, c.classType == 3 ? 1 : 0);
    EXPECT_EQ(global.testRun, c.useMode);
    EXPECT_EQ(global.settingsPending, 0);
    EXPECT_EQ(global.fieldList->items[1], global.classField);
  }
  // A source that cannot be opened gives its status.
  training.failOpen = true;
  RunParameters p{&training, nullptr, &names, "C", 1, 0, nullptr};
  VEKDTreeParameterAdapter<RunParameters> view(p);
  VEKDTreeGlobal global;
  global.parameters = &view;
  VEKDTreeClassifier classifier(&global);
  EXPECT_LT(classifier.readSettings(), 0);
}

} // namespace
