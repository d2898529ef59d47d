// Tests of the PMML header scanner: the fixture documents (PMML 1.1 to 4.4 as other tools and this
// system write them) scanned into expected records, the rules for odd documents, documents that are
// not PMML, and documents that try to make the parser load a DTD or an external entity.
#include "results/model/pmml_header_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/message.h"
#include "results/model/pmml_header_scan.h"
#include "results/model/tests/model_test_support.h"

using namespace modeltest;

namespace {

// Stands for the version of a document that has no PMML root, has no version attribute, or has a
// version that is not a number. The status tells these cases apart: not_pmml.xml gives 0, the
// other two give -2 with messages 1824 and 1828.
constexpr double kNoVersion = VEK_PMML_VERSION_NOT_FOUND;

// One expected DataField. The expected fields stand in document order, because expectRecord
// compares them by position.
struct Field {
  const char* name;
  // The kinds seen in these tests are 0 categorical, 1 continuous, 2 numeric with discrete values
  // and 3 ordinal or without optype. Usage is 0 for an active or unmentioned field, -1 for a
  // supplementary one and -2 for a predicted or target one.
  int32_t kind, usage;
};

// The record expected of one document; null texts are texts not found.
struct Expected {
  const char* file;
  double version;
  // The type depends on more than the element name: a tree is 4, but 5 with x-type "validation"; a
  // neural network is 7 or 18 by its predicted field; a regression is 24, 30 or 31 for linear,
  // polynomial or logistic. 0 means that no model type was settled, which by itself is no error.
  int32_t type;
  const char* modelName;
  std::vector<Field> fields;
  const char* target;
  std::vector<const char*> clusters; // a null entry: a Cluster without name
  // -1 when not found, as with the rules and the confusion size. 0 is not used for "absent".
  int32_t numberOfClusters;
  const char* modelClass;
  int32_t rules;
  double costRate;
  // The edge length of the matrix, -1 without one. The cells follow row by row, so the 3 of
  // tree_2_0_confusion.xml goes with nine cells, the first row being 40, 10, 2.
  int32_t confusionSize;
  std::vector<int32_t> cells;
  const char* task;
  // 0 for a completed scan, -1 when the parser gave up, -2 when the document is well formed but
  // breaks a rule for PMML content. What was found before the failure stays in the record:
  // malformed.xml still yields version 2.0 and field a.
  int32_t status;
  // A parse failure raises no message here: the row with status -1 expects 0, while the rows with
  // -2 expect a number.
  long message; // the last message raised, 0 for none
};

// Keeps "not found" (null) apart from "found but empty", which a plain string comparison would
// blur. The label tells which text of the record differs.
void expectText(const std::unique_ptr<VEKString>& actual, const char* expected, const char* what) {
  if (expected == nullptr) {
    EXPECT_EQ(actual, nullptr) << what;
  } else {
    // Guards the dereference on the next line. A failed ASSERT leaves this helper only, so the
    // caller goes on with its remaining checks.
    ASSERT_NE(actual, nullptr) << what;
    EXPECT_STREQ(actual->c_str(), expected) << what;
  }
}

// Compares the record member by member, so that a failure names the member that differs. The size
// checks are ASSERTs because the loops behind them index both sides; when one fails, the rest of
// the record stays unchecked but the calling test continues.
void expectRecord(const VEKPMMLHeaderInfo& info, const Expected& e) {
  // Exact comparison of doubles: the scanned text must convert to the very value of the literal,
  // also for versions such as 3.2 that have no exact binary form.
  EXPECT_EQ(info.pmmlVersion, e.version);
  EXPECT_EQ(info.modelType, e.type);
  expectText(info.modelName, e.modelName, "model name");
  ASSERT_EQ(info.dataFields.size(), e.fields.size());
  for (size_t i = 0; i < e.fields.size(); ++i) {
    SCOPED_TRACE(e.fields[i].name);
    EXPECT_STREQ(info.dataFields[i].name.c_str(), e.fields[i].name);
    EXPECT_EQ(info.dataFields[i].fieldKind, e.fields[i].kind);
    EXPECT_EQ(info.dataFields[i].usage, e.fields[i].usage);
  }
  expectText(info.targetField, e.target, "target field");
  // The sizes count unnamed clusters too. The demographic clustering has three entries, the last
  // of them null, so a Cluster without name must keep its place in the list.
  ASSERT_EQ(info.clusterNames.size(), e.clusters.size());
  for (size_t i = 0; i < e.clusters.size(); ++i)
    expectText(info.clusterNames[i], e.clusters[i], "cluster name");
  EXPECT_EQ(info.numberOfClusters, e.numberOfClusters);
  expectText(info.clusteringModelClass, e.modelClass, "clustering model class");
  EXPECT_EQ(info.numberOfRules, e.rules);
  // Exact comparison works here because 0.1875 is 3/16, which binary floating point holds exactly,
  // as it does the -1.0 for "not found".
  EXPECT_EQ(info.costRate, e.costRate);
  EXPECT_EQ(info.confusionSize, e.confusionSize);
  EXPECT_EQ(info.confusionCells, e.cells);
  expectText(info.task, e.task, "task");
  EXPECT_EQ(info.status, e.status);
}

// The table behind several tests. Rows 0, 2 and 4 are also picked by index (the credit risk tree,
// the demographic clustering and the association rules), so new rows belong after them. The fuzz
// test draws from the whole table, so a change in its length alters the documents that test
// produces.
const std::vector<Expected>& fixtures() {
  // Built on the first call and kept until the program ends, so the references the tests take to
  // single rows stay valid.
  static const std::vector<Expected> all = {
      // file, version, type, model name, fields, target, clusters, number of clusters, class, rules,
      // cost rate, confusion size, cells, task, status, message
      {"tree_2_0_confusion.xml", 2.0, 4, "Credit risk tree",
       {{"AGE", 1, 0}, {"INCOME", 1, -1}, {"CHILDREN", 2, 0}, {"RISK", 0, -2}}, "RISK", {}, -1, nullptr, -1,
       0.1875, 3, {40, 10, 2, 5, 45, 1, 0, 3, 22},
       "<ClasSettings name=\"risk\"><ClasTarget name=\"RISK\"/></ClasSettings>", 0, 0},
      {"neural_3_2_classification.xml", 3.2, 7, "Iris MLP",
       {{"sepal_length", 1, 0}, {"sepal_width", 1, 0}, {"petal_length", 1, 0}, {"petal_width", 1, 0},
        {"species", 0, -2}},
       "species", {}, -1, nullptr, -1, -1.0, -1, {}, nullptr, 0, 0},
      {"clustering_2_0_demographic.xml", 2.0, 10, "Kunden Segmente",
       {{"AGE", 1, 0}, {"MARITAL", 0, 0}, {"NCARS", 2, -1}}, nullptr, {"Young singles", "Families", nullptr}, 3,
       "distributionBased", -1, -1.0, -1, {}, "<ClusSettings name=\"segments\" maxNumberOfClusters=\"9\"/>", 0, 0},
      {"clustering_4_1_center.xml", 4.1, 13, "KMeans_Model", {{"Sepal.Length", 1, 0}, {"Petal.Length", 1, 0}},
       nullptr, {"1", "2"}, 2, "centerBased", -1, -1.0, -1, {}, nullptr, 0, 0},
      {"association_2_0_rules.xml", 2.0, 1, "Baskets", {{"TRANSACTION", 0, 0}, {"ITEM", 0, 0}}, nullptr, {}, -1,
       nullptr, 2, -1.0, -1, {}, nullptr, 0, 0},
      {"association_1_1_stats.xml", 1.1, 1, nullptr, {{"transaction", 0, 0}, {"item", 0, 0}}, nullptr, {}, -1,
       nullptr, 2, -1.0, -1, {}, nullptr, 0, 0},
      {"regression_3_0_logistic.xml", 3.0, 31, "churn_logit",
       {{"tenure", 1, 0}, {"calls", 1, 0}, {"plan", 0, 0}, {"churn", 0, -2}}, "churn", {}, -1, nullptr, -1, -1.0, -1,
       {}, nullptr, 0, 0},
      {"regression_1_1_linear.xml", 1.1, 24, "House prices", {{"rooms", 1, 0}, {"area", 1, -1}, {"price", 1, -2}},
       "price", {}, -1, nullptr, -1, -1.0, -1, {}, nullptr, 0, 0},
      {"neural_4_4_regression.xml", 4.4, 18, "mpg_mlp",
       {{"mpg", 1, -2}, {"cylinders", 0, 0}, {"weight", 1, 0}, {"origin", 3, -1}}, "mpg", {}, -1, nullptr, -1, -1.0,
       -1, {}, nullptr, 0, 0},
      {"tree_3_2_foreign.xml", 3.2, 4, "Golf", {{"outlook", 0, 0}, {"humidity", 1, 0}, {"play", 0, -2}}, "play", {},
       -1, nullptr, -1, -1.0, -1, {}, nullptr, 0, 0},
      {"ensemble_4_2_forest.xml", 4.2, 5, "randomForest_Model",
       {{"Species", 0, -2}, {"Petal.Width", 1, 0}, {"Petal.Length", 1, 0}}, "Species", {}, -1, nullptr, -1, -1.0, -1,
       {}, nullptr, 0, 0},
      {"rbf_2_0_prediction.xml", 2.0, 16, "Prediction of Y", {{"X", 1, 0}, {"Y", 1, -2}}, "Y", {}, -1, nullptr, -1,
       -1.0, -1, {}, nullptr, 0, 0},
      {"svm_4_4_unread.xml", 4.4, 0, nullptr, {{"x1", 1, 0}, {"label", 0, -2}}, "label", {}, -1, nullptr, -1, -1.0,
       -1, {}, nullptr, 0, 0},
      {"association_2_1_baskets.xml", 2.1, 1, "K\xC3\xB6rbe", {{"Bon", 0, 0}, {"Artikel", 0, 0}}, nullptr, {}, -1,
       nullptr, 1, -1.0, -1, {}, nullptr, 0, 0},
      {"regression_3_1_linear.xml", 3.1, 24, "salary by education",
       {{"salary", 1, -2}, {"educ", 3, 0}, {"prevexp", 1, 0}}, "salary", {}, -1, nullptr, -1, -1.0, -1, {}, nullptr, 0,
       0},
      {"tree_4_0_weka.xml", 4.0, 4, "J48", {{"windy", 0, 0}, {"temperature", 1, 0}, {"play", 0, -2}}, "play", {}, -1,
       nullptr, -1, -1.0, -1, {}, nullptr, 0, 0},
      {"regression_4_3_logistic.xml", 4.3, 31, "Logistic_Regression_Model",
       {{"approved", 0, -2}, {"score", 1, 0}, {"branch", 0, 0}}, "approved", {}, -1, nullptr, -1, -1.0, -1, {},
       nullptr, 0, 0},
      // From PMML 3.0 on other tools leave out the target attribute, the model type or both: the
      // target is the predicted (or "target") MiningField, the type follows from the function and
      // the predictors.
      {"regression_4_2_linear_untyped.xml", 4.2, 24, "Linear Regression Learner",
       {{"sqft", 1, 0}, {"rooms", 1, 0}, {"district", 0, 0}, {"price", 1, -2}}, "price", {}, -1, nullptr, -1, -1.0,
       -1, {}, nullptr, 0, 0},
      {"regression_3_2_untargeted.xml", 3.2, 24, "Weekly sales", {{"sales", 1, -2}, {"advert", 1, 0}, {"season", 0, 0}},
       "sales", {}, -1, nullptr, -1, -1.0, -1, {}, nullptr, 0, 0},
      {"regression_4_4_logit_bare.xml", 4.4, 31, nullptr,
       {{"default", 0, -2}, {"debt_ratio", 1, 0}, {"late_payments", 1, 0}}, "default", {}, -1, nullptr, -1, -1.0, -1,
       {}, nullptr, 0, 0},
      {"regression_4_1_polynomial_bare.xml", 4.1, 30, "Linear_Regression_Model", {{"yield", 1, -2}, {"temp", 1, 0}},
       "yield", {}, -1, nullptr, -1, -1.0, -1, {}, nullptr, 0, 0},
      {"not_pmml.xml", kNoVersion, 0, nullptr, {}, nullptr, {}, -1, nullptr, -1, -1.0, -1, {}, nullptr, 0, 0},
      {"pmml_without_version.xml", kNoVersion, 0, nullptr, {{"a", 0, 0}}, nullptr, {}, -1, nullptr, -1, -1.0, -1, {},
       nullptr, -2, 1824},
      {"pmml_version_text.xml", kNoVersion, 0, nullptr, {}, nullptr, {}, -1, nullptr, -1, -1.0, -1, {}, nullptr, -2,
       1828},
      {"malformed.xml", 2.0, 0, nullptr, {{"a", 0, 0}}, nullptr, {}, -1, nullptr, -1, -1.0, -1, {}, nullptr, -1, 0},
  };
  return all;
}

// The two helpers share one route into the scanner. scan() takes a scanner the test owns, for
// tests that check the return code or reuse the scanner; scanned() builds one per text and hands
// it over, and the test then reads the outcome from info.status.
class PMMLHeaderScannerTest : public MessageInstanceTest {
protected:
  // Scans a document given as bytes; encoding null lets the parser detect it.
  short scan(VEKPMMLHeaderScanner& s, const std::string& bytes, const char* encoding = nullptr) {
    // The length travels with the pointer, so a zero byte inside a damaged document does not cut
    // it short.
    return vekScanPMMLHeader(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding);
  }
  // A scanner that has read the text.
  std::unique_ptr<VEKPMMLHeaderScanner> scanned(const std::string& text) {
    // Starts as a failure, so the check below also catches a constructor that never sets the code.
    short rc = -1;
    auto s = std::make_unique<VEKPMMLHeaderScanner>(rc, nullptr, nullptr);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(rc, 0);
    scan(*s, text);
    return s;
  }
};

// Runs the table with the encoding left to the parser, so the documents' own declarations count. A
// fresh scanner per row keeps one document from influencing the next; reuse has its own test.
TEST_F(PMMLHeaderScannerTest, FixtureDocumentsGiveTheirRecords) {
  for (const Expected& e : fixtures()) {
    SCOPED_TRACE(e.file);
    // The message number outlives a scan. The malformed.xml row expects 0 straight after a row
    // that expects 1828, so the number has to be cleared between rows.
    VEKMsg::resetMessage();
    std::string bytes = readBytes(fixture(e.file));
    // readBytes gives an empty string for a file it cannot open. Stopping here reports a missing
    // fixture as such and not as a wrong record.
    ASSERT_FALSE(bytes.empty());
    short rc = -1;
    VEKPMMLHeaderScanner s(rc, nullptr, nullptr);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(scan(s, bytes), e.status);
    expectRecord(s.info, e);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), e.message);
  }
}

// Stored PMML is UTF-16BE whatever its declaration names; the record is the same.
TEST_F(PMMLHeaderScannerTest, StoredTextIsReadAsUTF16BE) {
  for (const Expected& e : fixtures()) {
    // Rows that end with an error are left out, so 0 can be required of the others.
    if (e.status != 0)
      continue;
    SCOPED_TRACE(e.file);
    // The bytes are recoded but the XML declaration stays in the text, so it may now name an
    // encoding the bytes no longer have. A "<" is the two bytes 00 3C here.
    std::vector<uint8_t> units = utf16beOfDocument(readBytes(fixture(e.file)));
    short rc = -1;
    VEKPMMLHeaderScanner s(rc, nullptr, nullptr);
    // The explicit encoding has to win over the declaration inside the text. The size counts
    // bytes, two for each UTF-16 code unit.
    EXPECT_EQ(vekScanPMMLHeader(s, units.data(), units.size(), "UTF-16BE"), 0);
    expectRecord(s.info, e);
  }
}

// What a scoring function does with a stored model: inflate the member, scan the UTF-16BE text.
TEST_F(PMMLHeaderScannerTest, StoredModelsAreScannedAfterInflating) {
  // The tree row is the fullest one: it has a cost rate, a confusion matrix and a task, so losses
  // on the way through the container would show.
  const Expected& e = fixtures()[0];
  std::vector<uint8_t> text = utf16beOfDocument(readBytes(fixture(e.file)));
  VEKModelContainer writer(nullptr);
  // The writer's order matters: text and type go in first, then createHeadedModel() builds the
  // header and the stored member from them. storedModel() reads those results, so it comes last.
  ASSERT_EQ(writer.setPMMLText(text.data(), text.size()), 0);
  writer.setModelType(4);
  ASSERT_EQ(writer.createHeadedModel(), 0);
  std::vector<uint8_t> bytes = storedModel(writer);

  // A second container that shares nothing with the writer but the bytes, so whatever it delivers
  // has been through the stored form.
  VEKModelContainer reader(nullptr);
  // The header is read before the member is inflated, and only after inflating does getPMMLText()
  // deliver the text scanned below.
  ASSERT_EQ(reader.readHeader(bytes.data(), bytes.size(), &VEKString::getDefaultConverter(), 0), 0);
  ASSERT_EQ(reader.uncompressPMML(), 0);
  short rc = -1;
  VEKPMMLHeaderScanner s(rc, nullptr, nullptr);
  EXPECT_EQ(vekScanPMMLHeader(s, reader.getPMMLText(), static_cast<size_t>(reader.getPMMLLength()), "UTF-16BE"), 0);
  expectRecord(s.info, e);
  // The type is held twice, once in the container header (4, set above) and once derived from the
  // PMML. The two must agree.
  EXPECT_EQ(s.info.modelType, reader.getModelType());
}

// The order of the documents matters. The tree fills target, task, cost rate and confusion matrix,
// which the association model lacks, so its record matches only if the second parse starts from a
// cleared one.
TEST_F(PMMLHeaderScannerTest, OneScannerServesSeveralParses) {
  short rc = -1;
  VEKPMMLHeaderScanner s(rc, nullptr, nullptr);
  scan(s, readBytes(fixture("tree_2_0_confusion.xml")));
  scan(s, readBytes(fixture("association_2_0_rules.xml")));
  expectRecord(s.info, fixtures()[4]);
}

// Uses the clustering row because it holds a null cluster name between real texts and the end of
// the list, so the copy must cope with missing texts as well as with present ones.
TEST_F(PMMLHeaderScannerTest, AssignCopiesTheWholeRecord) {
  auto s = scanned(readBytes(fixture("clustering_2_0_demographic.xml")));
  VEKPMMLHeaderInfo copy;
  copy.assign(s->info);
  // Destroys the scanner and the source record before the comparison. A copy that merely pointed
  // at the source's texts would now refer to freed memory.
  s.reset(); // the copy owns its texts
  expectRecord(copy, fixtures()[2]);
  // This resets the record itself, unlike the line above that frees the scanner: it returns to the
  // "not found" values and stays usable.
  copy.reset();
  EXPECT_EQ(copy.pmmlVersion, kNoVersion);
  EXPECT_TRUE(copy.dataFields.empty());
  EXPECT_EQ(copy.clusterNames.size(), 0u);
}

// Eight fields, a to g and one without a name, each probing one rule. The last one has its Value
// inside an Extension, where it must not count as a value of the field.
TEST_F(PMMLHeaderScannerTest, FieldKindsFollowOptypeAndValues) {
  auto s = scanned(
      "<PMML version=\"2.0\"><DataDictionary>"
      "<DataField name=\"a\" optype=\"continuous\"><Value value=\"1\"/></DataField>"
      "<DataField name=\"b\" optype=\"continuous\"><Interval closure=\"openOpen\"/></DataField>"
      "<DataField name=\"c\" optype=\"Continuous\"><Value value=\"1\"/></DataField>"
      "<DataField name=\"d\" optype=\"categorical\" x-isNumeric=\"1\"/>"
      "<DataField name=\"e\" optype=\"categorical\" x-isNumeric=\"true\"/>"
      "<DataField name=\"f\" optype=\"ordinal\"/>"
      "<DataField name=\"g\"/>"
      "<DataField displayName=\"\" optype=\"continuous\"><Extension><Value value=\"1\"/></Extension></DataField>"
      "</DataDictionary></PMML>");
  // In order: continuous with a Value is 2, with an Interval 1; the spelling "Continuous" gives 1
  // in spite of its Value; categorical becomes 2 with x-isNumeric "1" but stays 0 with "true";
  // ordinal and a missing optype both give 3; the Value inside the Extension leaves 1.
  const int32_t kinds[] = {2, 1, 1, 2, 0, 3, 3, 1};
  ASSERT_EQ(s->info.dataFields.size(), 8u);
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(s->info.dataFields[i].fieldKind, kinds[i]) << i;
  EXPECT_EQ(s->info.dataFields[0].displayNameFlag, 0);
  EXPECT_EQ(s->info.dataFields[7].displayNameFlag, 1) << "an empty attribute is present";
  EXPECT_EQ(s->info.status, 0);
}

// The network element does not state its type, so it follows from the kind of the predicted
// fields: categorical gives 7, continuous 18. With both, the continuous field decides the type
// while the first predicted field stays the target, hence 18 with target "c".
TEST_F(PMMLHeaderScannerTest, NeuralNetworkTypeComesFromItsPredictedFields) {
  // One field for each kind the cases need. The name "missing" is left out on purpose: the last
  // case predicts a field the dictionary does not have.
  const std::string fields =
      "<DataDictionary><DataField name=\"c\" optype=\"categorical\"/><DataField name=\"n\" optype=\"continuous\"/>"
      "<DataField name=\"o\" optype=\"ordinal\"/></DataDictionary>";
  struct Case {
    const char* schema;
    int32_t type, status;
    // The target can be set although the type fails: the ordinal case ends with type 0 and status
    // -2 but still reports "o". For the unknown field there is no target either.
    const char* target;
  } cases[] = {
      {"<MiningField name=\"c\" usageType=\"predicted\"/>", 7, 0, "c"},
      {"<MiningField name=\"n\" usageType=\"predicted\"/>", 18, 0, "n"},
      {"<MiningField name=\"c\" usageType=\"predicted\"/><MiningField name=\"n\" usageType=\"predicted\"/>", 18, 0,
       "c"},
      {"<MiningField name=\"o\" usageType=\"predicted\"/>", 0, -2, "o"},
      {"<MiningField name=\"missing\" usageType=\"predicted\"/>", 0, -2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    VEKMsg::resetMessage();
    auto s = scanned("<PMML version=\"3.0\">" + fields + "<NeuralNetwork><MiningSchema>" + c.schema +
                     "</MiningSchema></NeuralNetwork></PMML>");
    EXPECT_EQ(s->info.modelType, c.type);
    EXPECT_EQ(s->info.status, c.status);
    expectText(s->info.targetField, c.target, "target");
    // Both failing cases raise the same message, the one for a model whose type cannot be
    // determined.
    if (c.status != 0) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), 1829);
    }
  }
}

// Small documents around one model element. They show that the PMML version changes what is
// required, that attribute values such as x-type are case-sensitive, that model elements inside an
// Extension do not count, and that an unknown clustering class is no error once an earlier element
// has given a type.
TEST_F(PMMLHeaderScannerTest, ModelElementRules) {
  const std::string fields = "<DataDictionary><DataField name=\"y\" optype=\"continuous\"/></DataDictionary>";
  struct Case {
    const char* model;
    // Decides the name of the target attribute: targetVariableName in 1.1, targetFieldName in 2.0.
    // The attribute of the other version counts as missing and gives 1824.
    const char* version;
    // Type and status are independent. The 3.0 regression without a predicted field keeps type 24
    // and still ends with -2, so a nonzero type does not mean that the scan succeeded.
    int32_t type, status;
    // 1824 reports a missing attribute and 1829 a type that cannot be determined. A
    // RegressionModel of version 2.0 without modelType falls under 1829, not 1824.
    long message;
    // The attribute named in the message; null leaves the argument unchecked.
    const char* argument;
  } cases[] = {
      {"<RegressionModel targetFieldName=\"y\"/>", "2.0", 0, -2, 1829, nullptr},
      {"<RegressionModel targetVariableName=\"y\" modelType=\"linearRegression\"/>", "2.0", 0, -2, 1824,
       "targetFieldName"},
      {"<RegressionModel targetFieldName=\"y\" modelType=\"linearRegression\"/>", "1.1", 0, -2, 1824,
       "targetVariableName"},
      {"<RegressionModel targetFieldName=\"y\" modelType=\"stepwisePolynomialRegression\"/>", "2.0", 30, 0, 0,
       nullptr},
      // Up to PMML 2.x both attributes are required, whatever the mining schema says.
      {"<RegressionModel modelType=\"linearRegression\"><MiningSchema><MiningField name=\"y\" "
       "usageType=\"predicted\"/></MiningSchema></RegressionModel>",
       "2.1", 0, -2, 1824, "targetFieldName"},
      // From 3.0 on a model without a predicted field still has no target; an unknown type is none.
      {"<RegressionModel><MiningSchema><MiningField name=\"y\"/></MiningSchema></RegressionModel>", "3.0", 24, -2,
       1824, "targetFieldName"},
      {"<RegressionModel targetFieldName=\"y\" modelType=\"ridgeRegression\"/>", "4.0", 0, -2, 1829, nullptr},
      {"<RegressionModel functionName=\"regression\"><RegressionTable intercept=\"1\"><PredictorTerm "
       "coefficient=\"2\"><FieldRef field=\"y\"/><FieldRef field=\"y\"/></PredictorTerm></RegressionTable>"
       "<MiningSchema><MiningField name=\"y\" usageType=\"target\"/></MiningSchema></RegressionModel>",
       "4.4", 30, 0, 0, nullptr},
      {"<ClusteringModel modelClass=\"kohonen\" numberOfClusters=\"4\"/>", "2.0", 0, -2, 1829, nullptr},
      {"<TreeModel/><ClusteringModel modelClass=\"kohonen\"/>", "2.0", 4, 0, 0, nullptr},
      {"<TreeModel x-type=\"validation\"/>", "2.0", 5, 0, 0, nullptr},
      {"<TreeModel x-type=\"Validation\"/>", "2.0", 4, 0, 0, nullptr},
      {"<Extension><TreeModel/></Extension>", "2.0", 0, 0, 0, nullptr},
      {"<NaiveBayesModel modelName=\"nb\"/>", "4.0", 0, 0, 0, nullptr},
      {"<pmml:TreeModel xmlns:pmml=\"urn:x\"/>", "4.0", 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    VEKMsg::resetMessage();
    // The dictionary always holds the continuous field y, so differences between the cases come
    // from the model element and the version.
    auto s = scanned(std::string("<PMML version=\"") + c.version + "\">" + fields + c.model + "</PMML>");
    EXPECT_EQ(s->info.modelType, c.type);
    EXPECT_EQ(s->info.status, c.status);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    if (c.argument != nullptr) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.argument);
    }
  }
}

// Other tools bind the PMML namespace to a prefix; elements of another namespace are no PMML
// elements, whatever their local name.
TEST_F(PMMLHeaderScannerTest, PrefixedElementsOfTheDocumentNamespace) {
  // Covers a prefix on the whole document, a mix of default namespace and prefix, and a foreign
  // namespace. What counts is the namespace a name is bound to, not the way it is written.
  struct Case {
    const char* document;
    double version;
    int32_t type;
    const char* name;
    // The second case has three Cluster elements but expects 2: the one named "x" sits in an
    // Extension and is skipped, with prefixes just as without.
    size_t fields, clusters;
    const char* target;
  } cases[] = {
      {"<p:PMML xmlns:p=\"http://www.dmg.org/PMML-4_4\" version=\"4.4\"><p:DataDictionary>"
       "<p:DataField name=\"a\" optype=\"continuous\"/><p:DataField name=\"c\" optype=\"categorical\"/>"
       "</p:DataDictionary><p:TreeModel modelName=\"t\"><p:MiningSchema><p:MiningField name=\"a\"/>"
       "<p:MiningField name=\"c\" usageType=\"target\"/></p:MiningSchema></p:TreeModel></p:PMML>",
       4.4, 4, "t", 2, 0, "c"},
      {"<pmml:PMML xmlns:pmml=\"http://www.dmg.org/PMML-3_2\" version=\"3.2\"><pmml:ClusteringModel "
       "modelName=\"k\" modelClass=\"centerBased\" numberOfClusters=\"2\"><pmml:Extension><pmml:Cluster "
       "name=\"x\"/></pmml:Extension><pmml:Cluster name=\"a\"/><pmml:Cluster name=\"b\"/>"
       "</pmml:ClusteringModel></pmml:PMML>",
       3.2, 13, "k", 0, 2, nullptr},
      // The default namespace and a prefix bound to the same name mix freely.
      {"<PMML xmlns=\"urn:pmml\" xmlns:q=\"urn:pmml\" version=\"4.0\"><q:TreeModel modelName=\"m\"/></PMML>", 4.0,
       4, "m", 0, 0, nullptr},
      // An element of another namespace is not the model element of the same local name.
      {"<PMML xmlns=\"urn:pmml\" version=\"4.0\"><o:TreeModel xmlns:o=\"urn:other\" modelName=\"o\"/></PMML>",
       4.0, 0, nullptr, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    auto s = scanned(c.document);
    EXPECT_EQ(s->info.status, 0);
    EXPECT_EQ(s->info.pmmlVersion, c.version);
    EXPECT_EQ(s->info.modelType, c.type);
    expectText(s->info.modelName, c.name, "model name");
    EXPECT_EQ(s->info.dataFields.size(), c.fields);
    EXPECT_EQ(s->info.clusterNames.size(), c.clusters);
    expectText(s->info.targetField, c.target, "target field");
  }
}

// Three model elements in one document let a single scan probe three numbers. "1e3" is refused as
// a count although it would do as a floating-point number.
TEST_F(PMMLHeaderScannerTest, NumbersThatAreNotNumbers) {
  auto s = scanned("<PMML version=\"2.0 \"><TreeModel x-costRate=\"abc\"/><ClusteringModel modelClass=\"centerBased\" "
                   "numberOfClusters=\"many\"/><AssociationModel numberOfRules=\"1e3\"/></PMML>");
  EXPECT_EQ(s->info.pmmlVersion, 2.0) << "trailing white space is allowed";
  EXPECT_EQ(s->info.costRate, -1.0);
  EXPECT_EQ(s->info.numberOfClusters, -1);
  EXPECT_EQ(s->info.numberOfRules, -1);
  // With several model elements, a later one with a known type replaces the type before it: tree,
  // then clustering, then association, which is 1.
  EXPECT_EQ(s->info.modelType, 1);
  EXPECT_EQ(s->info.status, 0) << "invalid counts are no errors";
}

// Shows how forgiving the matrix reader is. Words that are not integers are skipped, so "1 x 2"
// gives 1 and 2, and line breaks separate numbers like blanks.
TEST_F(PMMLHeaderScannerTest, ConfusionMatrixRules) {
  struct Case {
    const char* matrix;
    // Taken from attribute n, or from the count of numbers in an Array when n is absent: "7 8 9"
    // gives 3.
    int32_t size;
    // May hold fewer than size times size numbers: the second case has size 3 but six cells, the
    // third size 2 but one. Code that walks the matrix must go by the length of this vector.
    std::vector<int32_t> cells;
  } cases[] = {
      {"<Array n=\"2\" type=\"int\">1 x 2</Array><Array n=\"2\" type=\"int\">3 4</Array>", 2, {1, 2, 3, 4}},
      {"<Array type=\"int\">7 8 9</Array><Array type=\"int\">1 2 3</Array>", 3, {7, 8, 9, 1, 2, 3}},
      // A non-int Array ends the matrix; its own text is still read (1.5 is no integer).
      {"<Array n=\"2\" type=\"real\">1.5 2</Array><Array n=\"2\" type=\"int\">3 4</Array>", 2, {2}},
      {"<Array n=\"2\" type=\"INT\">5\n6</Array>", 2, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix);
    // The matrix is read although it stands inside an Extension, where a model element would be
    // ignored.
    auto s = scanned(std::string("<PMML version=\"2.0\"><TreeModel><Extension><X-ConfusionMatrix>") + c.matrix +
                     "</X-ConfusionMatrix></Extension></TreeModel></PMML>");
    EXPECT_EQ(s->info.confusionSize, c.size);
    EXPECT_EQ(s->info.confusionCells, c.cells);
  }
}

// A number must come out whole even when the parser hands the text over in several pieces, as it
// does around entity and character references.
TEST_F(PMMLHeaderScannerTest, TextInSeveralPiecesIsReadWhole) {
  // The references split the numbers in the middle: 50 and 52 are the codes of the digits 2 and 4,
  // so "1&#50;" is 12 and "3&#52;" is 34. Converting each piece on its own would give 1, 2, 3 and
  // 4.
  auto s = scanned("<PMML version=\"2.0\"><MiningBuildTask> a &amp; b </MiningBuildTask><TreeModel><Extension>"
                   "<X-ConfusionMatrix><Array n=\"2\" type=\"int\">1&#50; 3&#52;</Array></X-ConfusionMatrix>"
                   "</Extension></TreeModel></PMML>");
  // White space around the task text is removed, while the blanks inside it stay.
  expectText(s->info.task, "a & b", "task");
  EXPECT_EQ(s->info.confusionCells, (std::vector<int32_t>{12, 34}));
}

// Puts a MiningBuildTask on both sides of the model, and gives field c two MiningField entries, to
// show which of several entries wins: the first for the target, the last for the task.
TEST_F(PMMLHeaderScannerTest, MiningFieldRules) {
  auto s = scanned("<PMML version=\"2.0\"><MiningBuildTask>first</MiningBuildTask><DataDictionary>"
                   "<DataField name=\"a\" optype=\"categorical\"/><DataField name=\"b\" optype=\"categorical\"/>"
                   "<DataField name=\"c\" optype=\"categorical\"/></DataDictionary><TreeModel><MiningSchema>"
                   "<MiningField name=\"a\" usageType=\"predicted\"/><MiningField name=\"b\" usageType=\"target\"/>"
                   "<MiningField name=\"c\" usageType=\"supplementary\"/><MiningField name=\"c\" usageType=\"\"/>"
                   "<MiningField name=\"A\" usageType=\"active\"/></MiningSchema></TreeModel>"
                   "<MiningBuildTask>second</MiningBuildTask></PMML>");
  ASSERT_EQ(s->info.dataFields.size(), 3u);
  // Still -2 after the entry for "A" with usage "active": names are matched with regard to case,
  // so that entry does not reach field a.
  EXPECT_EQ(s->info.dataFields[0].usage, -2);
  EXPECT_EQ(s->info.dataFields[1].usage, -2);
  EXPECT_EQ(s->info.dataFields[2].usage, -1) << "an empty usage type changes nothing";
  expectText(s->info.targetField, "a", "the first predicted field is the target");
  expectText(s->info.task, "second", "a later task replaces an earlier one");
}

// Two fields named x make the lookup by name ambiguous; the one earlier in the document must win.
// The first x is continuous and the second categorical, which matters because a continuous field
// is recorded only at its end tag.
TEST_F(PMMLHeaderScannerTest, AMiningFieldMarksTheFirstDataFieldOfItsName) {
  const std::string first = "<PMML version=\"2.0\"><DataDictionary>"
                            "<DataField name=\"x\" optype=\"continuous\"/><DataField name=\"y\" optype=\"categorical\"/>"
                            "<DataField name=\"x\" optype=\"categorical\"/></DataDictionary><TreeModel><MiningSchema>"
                            "<MiningField name=\"x\" usageType=\"supplementary\"/>"
                            "<MiningField name=\"z\" usageType=\"predicted\"/></MiningSchema></TreeModel></PMML>";
  short rc = -1;
  // One scanner for both documents, since the second half checks that names of the first document
  // are forgotten.
  VEKPMMLHeaderScanner s(rc, nullptr, nullptr);
  scan(s, first);
  ASSERT_EQ(s.info.dataFields.size(), 3u);
  EXPECT_EQ(s.info.dataFields[0].usage, -1) << "a continuous field is added at its end tag, still the first";
  EXPECT_EQ(s.info.dataFields[2].usage, 0);
  EXPECT_EQ(s.info.targetField, nullptr) << "a MiningField of no DataField marks nothing";
  // A second document of the same scanner finds its own fields only.
  scan(s, "<PMML version=\"2.0\"><DataDictionary><DataField name=\"y\" optype=\"categorical\"/>"
          "</DataDictionary><TreeModel><MiningSchema><MiningField name=\"x\" usageType=\"predicted\"/>"
          "<MiningField name=\"y\" usageType=\"predicted\"/></MiningSchema></TreeModel></PMML>");
  ASSERT_EQ(s.info.dataFields.size(), 1u);
  EXPECT_EQ(s.info.dataFields[0].usage, -2);
  expectText(s.info.targetField, "y", "the predicted field of this document");
}

TEST_F(PMMLHeaderScannerTest, TracesWhatItFinds) {
  // Must come before the scanners are built, because they read the trace settings in their
  // constructor. Its destructor removes the settings again for the tests that follow.
  TraceCapture trace;
  // The returned scanner is dropped at once; what matters here is the trace it leaves in the file.
  scanned(readBytes(fixture("tree_2_0_confusion.xml")));
  scanned("<PMML version=\"3.0\"><NeuralNetwork/></PMML>");
  scanned(readBytes(fixture("malformed.xml")));
  // The first five lines come from the tree, the warning from the bare NeuralNetwork and the last
  // from malformed.xml. The version 2.0 is traced as "2", and the file name in the error is empty
  // because the document came from memory.
  for (const char* line : {"found tag PMML=2", "found model name=Credit risk tree", "found cost rate=0.1875",
                           "found confusion matrix", "found mining field name=RISK, usage type=-2",
                           "WARNING: found incomplete neural network model", "Fatal Error in file , line 5, char"}) {
    EXPECT_TRUE(trace.has(line)) << line;
  }
}

// Nothing at all is a parse failure, while well-formed XML of another kind scans with status 0. A
// caller that needs to know whether it has PMML must therefore look at the version as well as at
// the status.
TEST_F(PMMLHeaderScannerTest, EmptyOrMissingDocuments) {
  auto s = scanned("");
  EXPECT_EQ(s->info.status, -1);
  s = scanned("<?xml version=\"1.0\"?><root/>");
  EXPECT_EQ(s->info.status, 0);
  EXPECT_EQ(s->info.pmmlVersion, kNoVersion);
}

// Only a root element PMML makes a document PMML: one further in gives no version, no type and no
// field, and a document scanned before by the same scanner leaves nothing behind.
TEST_F(PMMLHeaderScannerTest, APMMLElementBelowTheRootMakesNoModel) {
  short rc = -1;
  VEKPMMLHeaderScanner s(rc, nullptr, nullptr);
  ASSERT_EQ(rc, 0);
  for (const char* document :
       {"<root><PMML version=\"2.0\"/></root>", "<html><body><PMML version=\"2.0\"/></body></html>",
        "<root>text <PMML version=\"2.0\"><DataDictionary><DataField name=\"a\" optype=\"categorical\"/>"
        "</DataDictionary></PMML><TreeModel modelName=\"t\"/></root>"}) {
    // Fills the record with a version, a type and a name before each odd document, so that the
    // checks below would notice values left over from it.
    EXPECT_EQ(scan(s, "<PMML version=\"3.0\"><TreeModel modelName=\"m\"/></PMML>"), 0);
    ASSERT_EQ(s.info.pmmlVersion, 3.0);
    EXPECT_EQ(scan(s, document), 0) << document;
    EXPECT_EQ(s.info.pmmlVersion, kNoVersion) << document;
    EXPECT_EQ(s.info.modelType, 0) << document;
    EXPECT_FALSE(s.info.modelName) << document;
    EXPECT_TRUE(s.info.dataFields.empty()) << document;
  }
  // The same scanner still accepts a real PMML root afterwards, here one written with a prefix.
  EXPECT_EQ(scan(s, "<p:PMML xmlns:p=\"http://www.dmg.org/PMML-4_4\" version=\"4.4\"/>"), 0);
  EXPECT_EQ(s.info.pmmlVersion, 4.4);
}

// A DOCTYPE is accepted, but neither the DTD it names nor any external entity is ever read: a DTD
// that would give TreeModel a default x-type, or an entity with a secret, leaves no trace.
TEST_F(PMMLHeaderScannerTest, DTDsAndExternalEntitiesAreNeverLoaded) {
  TempDir dir("vekscanxxe");
  ASSERT_FALSE(dir.path.empty());
  {
    // The inner block closes both streams, so their content has reached the files before the first
    // document is scanned.
    std::ofstream dtd(dir.file("pmml.dtd"));
    // The default x-type would turn the plain TreeModel from type 4 into 5, so a DTD that was read
    // shows in the record.
    dtd << "<!ATTLIST TreeModel x-type CDATA \"validation\">\n<!ENTITY inner \"from the DTD\">\n";
    std::ofstream secret(dir.file("secret.txt"));
    secret << "TOP-SECRET";
  }
  const std::string dtdUri = "file://" + dir.file("pmml.dtd");
  const std::string secretUri = "file://" + dir.file("secret.txt");
  const std::string documents[] = {
      "<!DOCTYPE PMML SYSTEM \"" + dtdUri + "\"><PMML version=\"2.0\"><TreeModel/></PMML>",
      "<!DOCTYPE PMML PUBLIC \"PMML 2.0\" \"" + dtdUri + "\"><PMML version=\"2.0\"><TreeModel/></PMML>",
      "<!DOCTYPE PMML [<!ENTITY % d SYSTEM \"" + dtdUri + "\"> %d;]><PMML version=\"2.0\"><TreeModel/></PMML>",
      "<!DOCTYPE PMML [<!ENTITY s SYSTEM \"" + secretUri +
          "\">]><PMML version=\"2.0\"><MiningBuildTask>&s;</MiningBuildTask><TreeModel/></PMML>",
      "<!DOCTYPE PMML SYSTEM \"" + dtdUri +
          "\"><PMML version=\"2.0\"><MiningBuildTask>&inner;</MiningBuildTask><TreeModel/></PMML>",
  };
  for (const std::string& doc : documents) {
    SCOPED_TRACE(doc);
    auto s = scanned(doc);
    // The status is left open in this loop, because an entity that stays unresolved may end the
    // parse. What is required is that nothing from the two files shows up.
    EXPECT_NE(s->info.modelType, 5) << "the DTD was read";
    // The task may be missing altogether, so it is tested before its text is searched.
    if (s->info.task) {
      EXPECT_EQ(std::string(s->info.task->c_str()).find("SECRET"), std::string::npos);
      EXPECT_EQ(std::string(s->info.task->c_str()).find("from the DTD"), std::string::npos);
    }
  }
  // The first two name a DTD that is not read: they scan completely.
  EXPECT_EQ(scanned(documents[0])->info.modelType, 4);
  EXPECT_EQ(scanned(documents[1])->info.status, 0);
}

// Each entity consists of ten references to the one before it, so the text grows tenfold per step
// while the document itself stays short: b is 10 times a, c is 100 times, and h is 10 to the 7th
// times.
TEST_F(PMMLHeaderScannerTest, EntityExpansionIsBounded) {
  std::string doc = "<!DOCTYPE PMML [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  // Starts at 1 because the first entity is declared above with literal text; each later one
  // refers back to names[i - 1].
  for (int i = 1; i < 8; ++i) {
    doc += std::string("<!ENTITY ") + names[i] + " \"";
    for (int k = 0; k < 10; ++k)
      doc += std::string("&") + names[i - 1] + ";";
    doc += "\">";
  }
  doc += "]><PMML version=\"2.0\"><MiningBuildTask>&h;</MiningBuildTask></PMML>";
  auto s = scanned(doc);
  // The refusal arrives as an ordinary parse failure, so callers need no separate handling for it.
  EXPECT_EQ(s->info.status, -1) << "ten million expansions are refused";
}

// Deterministic random damage of the fixture documents: whatever the parser makes of them, the scan
// ends with a status and a record whose arrays are consistent; nothing crashes or reads astray.
TEST_F(PMMLHeaderScannerTest, FuzzedDocumentsGiveAStatus) {
  // A fixed seed, and remainders in place of the library's distributions: the standard fixes the
  // sequence of mt19937 but not what the distributions make of it. The same iteration therefore
  // meets the same document on every platform.
  std::mt19937 random(4242);
  // Fragments of elements the scanner keeps state for, many of them only a start or an end tag, so
  // that nesting goes wrong in ways that random bytes seldom produce.
  const char* pieces[] = {"<Extension>", "</Extension>", "<DataField optype=\"continuous\">", "</DataField>",
                          "<X-ConfusionMatrix>", "<Array type=\"int\">", "</Array>", "<MiningBuildTask>",
                          "&amp;", "<Value/>", "<NeuralNetwork>", "<MiningField name=\"\" usageType=\"predicted\"/>"};
  short rc = -1;
  // Shared by all iterations, so a parse broken off halfway is followed by another on the same
  // object. To replay a failure, run from iteration 0, since earlier documents may matter.
  VEKPMMLHeaderScanner s(rc, nullptr, nullptr);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    const Expected& e = fixtures()[random() % fixtures().size()];
    std::string doc = readBytes(fixture(e.file));
    // One to three edits. An erase can empty the document, and the check for that keeps the
    // remainder below from dividing by zero.
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0 && !doc.empty(); --edits) {
      size_t at = random() % doc.size();
      switch (random() % 3) {
      case 0: doc[at] = static_cast<char>(random()); break;
      case 1: doc.insert(at, pieces[random() % (sizeof pieces / sizeof pieces[0])]); break;
      // Removes 0 to 39 bytes; erase stops at the end of the string when fewer are left.
      default: doc.erase(at, random() % 40); break;
      }
    }
    short status = scan(s, doc);
    // The iteration number identifies the failing document, as the sequence is reproducible.
    ASSERT_TRUE(status == 0 || status == -1 || status == -2) << iteration;
    // The returned code and the status kept in the record must agree, since the other tests rely
    // on either one.
    ASSERT_EQ(status, s.info.status);
  }
}

} // namespace
