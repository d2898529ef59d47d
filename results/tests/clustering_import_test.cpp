// Tests of the PMML import into results: the kernel-like clustering result exported as a stored
// model and imported again, documents of other tools (default namespace, prefixed, with extensions
// and elements this system does not know) from the fixture directory, the errors and warnings of
// the common sections and of the ClusteringModel on small documents, and random damage to valid
// documents, which must load or fail with a status but never crash.
#include <cstdio>
#include <random>
#include <regex>

#include "results/model/headed_model.h"
#include "results/pmml_import.h"
#include "results/similarity_matrix.h"
#include "results/tests/clustering_test_support.h"

namespace {

// The block borrows the bytes of the text and must not be used after the string is gone. The
// const_cast is needed only because the data member is not const.
VEKDMemData blockOf(const std::string& text) {
  VEKDMemData block;
  block.data = const_cast<char*>(text.data());
  block.length = static_cast<long>(text.size());
  return block;
}

// Uses a context with nothing set, for documents held as ordinary bytes; UTF-16BE text needs
// isUTF16BE and is loaded by the tests directly. The status is 0 for success, 1 for success with
// warnings and negative for refusal.
short load(VEKDClusteringResult& result, const std::string& text) {
  VEKLangContext context;
  return result.loadResults(blockOf(text), &context);
}

std::string foreignDocument(const char* name) { return readFile(std::string(VEK_RESULTS_FIXTURES) + "/" + name); }

std::vector<std::string> names(const VEKArray<VEKField*>* fields) {
  std::vector<std::string> out;
  for (int32_t i = 0; fields && i < fields->count; ++i)
    out.emplace_back(fields->items[i]->getName());
  return out;
}

// A separate overload is needed because arrays of VEKNumericField* and of VEKField* are unrelated
// types, even though the elements are related.
std::vector<std::string> names(const VEKArray<VEKNumericField*>* fields) {
  std::vector<std::string> out;
  for (int32_t i = 0; fields && i < fields->count; ++i)
    out.emplace_back(fields->items[i]->getName());
  return out;
}

std::vector<std::string> clusterNames(const VEKArray<VEKDCluster*>* clusters) {
  std::vector<std::string> out;
  for (int32_t i = 0; clusters && i < clusters->count; ++i)
    out.emplace_back(clusters->items[i]->getName() ? clusters->items[i]->getName() : "<none>");
  return out;
}

// New C texts handed out with their array, freed together.
struct OwnedTextsForTest {
  VEKArray<char*>* texts;
  // Frees the texts and the array, so a copy of this struct would free them twice. Keep it as one
  // local object around the returned pointer.
  ~OwnedTextsForTest() {
    for (int32_t i = 0; texts && i < texts->count; ++i)
      delete[] texts->items[i];
    delete texts;
  }
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    for (int32_t i = 0; texts && i < texts->count; ++i)
      out.emplace_back(texts->items[i]);
    return out;
  }
};

template <class T>
std::vector<T> items(const VEKArray<T>* a) {
  // Null and empty arrays both give an empty vector. Tests that care about the difference compare
  // the pointer with nullptr.
  return a ? std::vector<T>(a->items, a->items + a->count) : std::vector<T>();
}

// A small foreign ClusteringModel document; each part can be replaced by a case.
struct SmallDocument {
  // Unchanged, the parts give a model with one categorical field A with the values a and b, two
  // continuous fields B and C, and one cluster. Cases change a part before text() joins them, so
  // each document differs from the loadable one only where the case says so.
  std::string pmml = "<PMML version=\"4.1\" xmlns=\"http://www.dmg.org/PMML-4_1\">";
  std::string header = "<Header copyright=\"x\"><Application name=\"Tool\" version=\"2\"/></Header>";
  std::string dictionary = "<DataField name=\"A\" optype=\"categorical\"><Value value=\"a\"/><Value value=\"b\"/>"
                           "</DataField><DataField name=\"B\" optype=\"continuous\"/>"
                           "<DataField name=\"C\" optype=\"continuous\"/>";
  std::string afterDictionary;
  std::string modelTag = "ClusteringModel";
  // numberOfClusters has to agree with the Cluster elements in clusters. A case that changes one
  // must change the other, or the import refuses the document for the count.
  std::string model = "modelClass=\"distributionBased\" functionName=\"clustering\" numberOfClusters=\"1\"";
  // False leaves the MiningSchema element out altogether; an empty schema string would still write
  // an empty element, which is a different case.
  bool withSchema = true;
  std::string schema = "<MiningField name=\"A\"/><MiningField name=\"B\"/><MiningField name=\"C\"/>";
  // Empty by default, so the document has no ModelStats. As its Application is not one of this
  // system's, that alone draws a warning.
  std::string stats;
  std::string measure = "<ComparisonMeasure kind=\"similarity\"><cityBlock/></ComparisonMeasure>";
  std::string fields = "<ClusteringField field=\"A\"/><ClusteringField field=\"B\"/><ClusteringField field=\"C\"/>";
  std::string clusters = "<Cluster name=\"c\"/>";

  std::string text() const {
    return pmml + header + "<DataDictionary>" + dictionary + "</DataDictionary>" + afterDictionary +
           "<" + modelTag + " " + model + ">" + (withSchema ? "<MiningSchema>" + schema + "</MiningSchema>" : "") +
           stats + measure + fields + clusters + "</" + modelTag + "></PMML>";
  }
};

class ClusteringImportTest : public MessageInstanceTest {
protected:
  ClusteringFixture fixture;

  // The document written by the fixture's result, with a comparison matrix for COLOR.
  std::string exported(VEKDClusteringResult& result, VEKSValueSimilarityMatrix& colors) {
    // Fills the result in place and returns its document; some callers want only the filling.
    fixture.fill(result);
    colors.setValue(1, 0, 0.5);
    result.comparisonMatrices = std::make_unique<VEKArray<VEKSimilarityMatrix*>>(nullptr, 2);
    // The result gets the address of the caller's matrix, so colors must stay alive as long as the
    // result is written. It goes to position 0, that of COLOR, and SIZE gets none.
    result.comparisonMatrices->add(&colors);
    short rc = 0;
    std::string text = writtenDocument(result, rc);
    EXPECT_EQ(rc, 0);
    return text;
  }
};

// ---- round trip -----------------------------------------------------------------------------------

TEST_F(ClusteringImportTest, StoredModelReadsBackAndWritesTheSameDocument) {
  short rc = 0;
  VEKDClusteringResult original(rc, "clusters", "r.txt");
  VEKSValueSimilarityMatrix colors(3);
  const std::string document = exported(original, colors);

  // The way scoring gets the model: the stored model hands out its text as UTF-16BE.
  VEKLocale english(new icu::Locale("en", "US"));
  // The stored model is built from the result object itself, so this test covers the writer, the
  // conversion to UTF-16BE and the reader in one go.
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &original);
  ASSERT_EQ(rc, 0);
  VEKDMemData text;
  ASSERT_EQ(model.getPMMLUTF16BEInBuffer(text), 0);
  VEKLangContext context;
  // Tells the reader how the bytes of the block are encoded. Without it they would be taken for
  // ordinary text with a zero byte beside each Latin letter.
  context.isUTF16BE = 1;
  VEKDClusteringResult loaded;
  ASSERT_EQ(loaded.loadResults(text, &context), 0) << VEKMsg::getLastMessage().c_str();

  EXPECT_EQ(loaded.getResultType(), VEK_RT_DEMOGRAPHIC_CLUSTERING);
  EXPECT_STREQ(loaded.getName(), "clusters");
  EXPECT_DOUBLE_EQ(loaded.getApplicationVersion(), 8.1);
  EXPECT_DOUBLE_EQ(loaded.quality, 0.375);
  EXPECT_EQ(names(loaded.getCategoricalFields()), (std::vector<std::string>{"COLOR", "SIZE"}));
  EXPECT_EQ(names(loaded.getNumericFields()), (std::vector<std::string>{"AGE"}));
  EXPECT_EQ(items(loaded.getCategoricalIndicators()), (std::vector<long>{0, 0}));
  EXPECT_EQ(items(loaded.getNumericIndicators()), (std::vector<long>{-1}));
  const VEKField& color = *loaded.getCategoricalFields()->items[0];
  EXPECT_EQ(color.getFieldType(), VEK_FT_CATEGORICAL);
  const VEKDiscreteStatistics& colorStats = *color.getDiscrStatistics();
  EXPECT_EQ(items(colorStats.getFrequencies()), (std::vector<long>{5, 3, 2}));
  // The total holds more than the listed values: 5 + 3 + 2 = 10 for the values and 1 out of range
  // leave 1 of the 12 that is in neither group.
  EXPECT_EQ(colorStats.getTotalFrequency(), 12);
  EXPECT_EQ(colorStats.getOutOfRangeFrequency(), 1);
  EXPECT_EQ(loaded.getCategoricalFields()->items[1]->getFieldType(), VEK_FT_DISCRETE_NUMERIC);
  const VEKContinuousStatistics& age = *loaded.getNumericFields()->items[0]->getContStatistics();
  EXPECT_EQ(items(age.getLimits()), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(age.getTotalFrequency(), 8);
  EXPECT_EQ(age.getValidCount(), 6);
  EXPECT_DOUBLE_EQ(age.getMean(), 22.5);

  EXPECT_EQ(clusterNames(loaded.getClusters()), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(clusterNames(loaded.getFinalPassClusters()), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_DOUBLE_EQ(loaded.getClusters()->items[2]->quality, 0.5);
  EXPECT_EQ(items(loaded.getClusters()->items[0]->getDiscrFieldCondorcetValues()),
            (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(loaded.getClusters()->items[1]->getFrequency(), 1);
  EXPECT_EQ(loaded.getFinalPassClusters()->items[2]->getFrequency(), 2);
  EXPECT_EQ(items(loaded.getDiscrFieldWeights()), (std::vector<double>{1.0, 2.5}));
  // A list may be shorter than the two categorical fields: here and in the distance units only the
  // first one has an entry, while both have a weight.
  EXPECT_EQ(items(loaded.getDiscrValueWeightingTypes()), (std::vector<VEK_WeightingType>{VEK_WT_PROB}));
  EXPECT_EQ(items(loaded.getDiscrFieldDistanceUnits()), (std::vector<double>{0.5}));
  EXPECT_EQ(items(loaded.getDiscrFieldCondorcetValues()), (std::vector<double>{0.125, 0.625}));
  ASSERT_NE(loaded.comparisonMatrices, nullptr);
  ASSERT_NE(loaded.comparisonMatrices->get(0), nullptr);
  // The value was set at (1,0) and is read at (0,1), so the matrix must come back symmetric. The
  // diagonal cell (2,2) was never set by the test and reads 1, a value being fully similar to
  // itself.
  EXPECT_DOUBLE_EQ(loaded.comparisonMatrices->get(0)->cell(0, 1), 0.5);
  EXPECT_DOUBLE_EQ(loaded.comparisonMatrices->get(0)->cell(2, 2), 1.0);
  // The document holds the cluster similarities, but the import leaves them out. That is why their
  // Extension is removed from the expected text further down.
  EXPECT_EQ(loaded.getClusterSimilarities().getNbRows(), 0);

  // A second import into the same result replaces the first (its clusters were freed with it).
  ASSERT_EQ(loaded.loadResults(text, &context), 0);
  // Three clusters, not six: the second import has to clear the first one's contents before it
  // adds its own.
  EXPECT_EQ(loaded.getClusters()->count, 3);
  EXPECT_EQ(items(loaded.getDiscrFieldWeights()), (std::vector<double>{1.0, 2.5}));

  // Written again, the document is the original without what the import does not read: the cluster
  // similarities and the cluster centres.
  std::string expected = std::regex_replace(document, std::regex("  <Extension name=\"Matrix\">[\\s\\S]*?</Extension>\n"), "");
  // The pattern takes the line break before and after the Array, so one break is put back to keep
  // the neighbouring lines apart.
  expected = std::regex_replace(expected, std::regex("\n   <Array n=\"2\" type=\"real\">[^<]*</Array>\n"), "\n");
  std::string again = writtenDocument(loaded, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(again, expected);
}

// A decimal-comma locale of the thread and of the process's C++ streams changes nothing: the stored
// model made from a result holds the same text, and it reads back to the same result.
TEST_F(ClusteringImportTest, StoredModelIsTheSameUnderACommaLocale) {
  // Returns its texts through references because the ASSERT macros of GoogleTest need a function
  // that returns void. A failed ASSERT leaves only the lambda, not the test.
  auto storedText = [&](std::string& pmml, std::string& again) {
    short rc = 0;
    VEKDClusteringResult original(rc, "clusters", "r.txt");
    VEKSValueSimilarityMatrix colors(3);
    exported(original, colors);
    VEKLocale english(new icu::Locale("en", "US"));
    VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &original);
    ASSERT_EQ(rc, 0);
    VEKDMemData text;
    ASSERT_EQ(model.getPMMLUTF16BEInBuffer(text), 0);
    // Copied with its length, since UTF-16BE text is full of zero bytes and would otherwise end at
    // the first one. The copy also outlives the model, which ends with the lambda.
    pmml.assign(text.data, static_cast<size_t>(text.length));
    double version = 0;
    EXPECT_EQ(model.getPMMLVersion(version), 0);
    EXPECT_EQ(version, 2.0);
    VEKLangContext context;
    context.isUTF16BE = 1;
    VEKDClusteringResult loaded;
    ASSERT_EQ(loaded.loadResults(text, &context), 0) << VEKMsg::getLastMessage().c_str();
    // A number is checked as well as the text: 22.5 read under a decimal comma would typically
    // stop at the point and give 22.
    EXPECT_DOUBLE_EQ(loaded.getNumericFields()->items[0]->getContStatistics()->getMean(), 22.5);
    EXPECT_EQ(items(loaded.getDiscrFieldWeights()), (std::vector<double>{1.0, 2.5}));
    again = writtenDocument(loaded, rc);
  };
  std::string plain, plainAgain;
  // The reference texts are made first, before any locale is changed.
  storedText(plain, plainAgain);
  CommaLocaleScope comma;
  VEK_REQUIRE_COMMA_LOCALE(comma);
  std::locale previous;
  bool global = false;
  try {
    // Constructing a named std::locale throws when the system does not have it. global records
    // whether the switch took place, so that the old locale is put back only after a real change.
    previous = std::locale::global(std::locale("de_DE.utf8"));
    global = true;
  } catch (const std::runtime_error&) {
    // the thread's C locale alone is then tested
  }
  std::string commaText, commaAgain;
  storedText(commaText, commaAgain);
  // Restored before the comparisons, because the global locale belongs to the whole process and
  // would carry over into later tests.
  if (global)
    std::locale::global(previous);
  EXPECT_EQ(commaText, plain);
  EXPECT_EQ(commaAgain, plainAgain);
}

// Weights and qualities belong to the active fields: an inactive first field takes no position. Both
// kinds of clustering model write and read them alike.
TEST_F(ClusteringImportTest, FieldAttributesLandAtActivePositions) {
  for (VEK_ResultType type : {VEK_RT_DEMOGRAPHIC_CLUSTERING, VEK_RT_NEURAL_CLUSTERING}) {
    SCOPED_TRACE(type);
    short rc = 0;
    VEKDClusteringResult original(rc, "weights", "r.txt");
    original.setResultType(type);
    // The first categorical field is inactive with -1, the second active with 0. Weight lists have
    // entries for active fields only, so the single weight 3.0 at position 0 belongs to the second
    // field.
    VEKArray<long> categoricalIndicators = arrayOf<long>({-1, 0});
    VEKArray<long> numericIndicators = arrayOf<long>({0});
    GoldenFields fields;
    ASSERT_EQ(fields.initialize(original, &categoricalIndicators, &numericIndicators), 0);
    // The constructor attaches the cluster to the result passed to it, so no pointer is kept here.
    // The model needs at least one cluster to be importable.
    new VEKDCluster(rc, "only", &original, VEK_CU_MODEL);
    VEKArray<double> weights = arrayOf<double>({3.0});
    original.setDiscrFieldWeights(&weights);
    VEKArray<double> ageWeights = arrayOf<double>({0.5});
    original.setContFieldWeights(&ageWeights);
    VEKArray<VEK_WeightingType> types = arrayOf<VEK_WeightingType>({VEK_WT_COMP_INFO});
    original.setDiscrValueWeightingTypes(&types);
    const std::string document = writtenDocument(original, rc);
    ASSERT_EQ(rc, 0);

    VEKDClusteringResult loaded;
    EXPECT_EQ(load(loaded, document), 0) << VEKMsg::getLastMessage().c_str();
    EXPECT_EQ(loaded.getResultType(), type);
    EXPECT_EQ(items(loaded.getDiscrFieldWeights()), (std::vector<double>{3.0}));
    EXPECT_EQ(items(loaded.getContFieldWeights()), (std::vector<double>{0.5}));
    EXPECT_EQ(items(loaded.getDiscrValueWeightingTypes()), (std::vector<VEK_WeightingType>{VEK_WT_COMP_INFO}));
    // Comparing whole documents catches a weight that moved to another field even if the lists
    // themselves look right.
    EXPECT_EQ(writtenDocument(loaded, rc), document);
  }
}

// A centre-based model compares categories by equality and numbers by their difference, so its own
// document reads back without a warning about the compare functions.
TEST_F(ClusteringImportTest, CenterBasedCompareFunctionsSuitTheirFields) {
  short rc = 0;
  VEKDClusteringResult original(rc, "centres", "r.txt");
  // The result type decides the model class that is written, and with it the compare functions
  // checked below.
  original.setResultType(VEK_RT_NEURAL_CLUSTERING);
  GoldenFields fields;
  ASSERT_EQ(fields.initialize(original), 0);
  new VEKDCluster(rc, "only", &original, VEK_CU_MODEL);
  const std::string document = writtenDocument(original, rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(document.find("field=\"COLOR\" compareFunction=\"delta\""), std::string::npos) << document;
  // SIZE is kept among the categorical fields, yet it is discrete numeric, so it is compared by
  // difference like a number.
  EXPECT_NE(document.find("field=\"SIZE\" compareFunction=\"absDiff\""), std::string::npos) << document;

  // Puts a known message in place first. If 2507 is the last message afterwards, it can only have
  // come from the load.
  VEKMsg::exception(1, VEK_COMP_MODELING, 2701);
  VEKDClusteringResult loaded;
  EXPECT_EQ(load(loaded, document), 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_NE(VEKMsg::getLastMessageNumber(), 2507);
}

// ---- documents of other tools ---------------------------------------------------------------------

TEST_F(ClusteringImportTest, CenterBasedModelOfAnotherToolLoads) {
  VEKDClusteringResult loaded;
  // Warnings only: no ModelStats, clusters without Partition, a DataField Interval that is no cycle.
  EXPECT_EQ(load(loaded, foreignDocument("kmeans_pmml44.pmml")), 1) << VEKMsg::getLastMessage().c_str();
  // The kind of result follows from the document's model class: centre-based models become neural
  // clustering.
  EXPECT_EQ(loaded.getResultType(), VEK_RT_NEURAL_CLUSTERING);
  EXPECT_STREQ(loaded.getName(), "customer_kmeans");
  EXPECT_DOUBLE_EQ(loaded.getApplicationVersion(), 8.0);
  // The schema keeps four of the five DataFields in its own order.
  EXPECT_EQ(names(loaded.getCategoricalFields()), (std::vector<std::string>{"REGION", "segment"}));
  EXPECT_EQ(names(loaded.getNumericFields()), (std::vector<std::string>{"INCOME", "AGE"}));
  EXPECT_EQ(items(loaded.getNumericIndicators()), (std::vector<long>{0, 0}));
  // Indicators run parallel to the field lists: REGION is active with 0 and segment is not, with
  // -1.
  EXPECT_EQ(items(loaded.getCategoricalIndicators()), (std::vector<long>{0, -1}));
  const VEKNumericField& income = *loaded.getNumericFields()->items[0];
  EXPECT_EQ(income.getOutlierTreatment(), VEKNumericField::OUTLIER_AS_EXTREME);
  EXPECT_DOUBLE_EQ(income.getHighestLimit(), 250000);
  const VEKNumericField& age = *loaded.getNumericFields()->items[1];
  EXPECT_STREQ(age.getAlias(), "Age in years");
  const char* replacement = nullptr;
  // The return value 1 says that a replacement is defined; the text itself comes back through the
  // reference.
  EXPECT_EQ(age.getReplacementOfMissingValues(replacement), 1);
  EXPECT_STREQ(replacement, "41");
  // Values marked missing are not values of the field.
  EXPECT_EQ(loaded.getCategoricalFields()->items[0]->getNbValues(), 2);
  EXPECT_EQ(items(loaded.getContFieldWeights()), (std::vector<double>{2.0}));
  EXPECT_EQ(items(loaded.getDiscrFieldWeights()), (std::vector<double>{0.5}));
  // The entry of AGE has to be at position 1, so INCOME needs one before it even though its value
  // is only -1.
  EXPECT_EQ(items(loaded.getContFieldDistanceUnits()), (std::vector<double>{-1.0, 10.0}));
  EXPECT_STREQ(loaded.defaultCompareFunction->c_str(), "absDiff");
  EXPECT_EQ(clusterNames(loaded.getClusters()), (std::vector<std::string>{"low", "middle", "<none>"}));
  EXPECT_EQ(loaded.getFinalPassClusters(), nullptr);
  EXPECT_EQ(loaded.getClusters()->items[0]->getCenterVector(), nullptr);
}

TEST_F(ClusteringImportTest, PrefixedDistributionModelOfAnotherToolLoadsWithoutTwins) {
  VEKDClusteringResult loaded;
  short rc = load(loaded, foreignDocument("demographic_pmml21_prefixed.pmml"));
  // Warnings are allowed here; only a refusal would fail the test.
  EXPECT_GE(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(loaded.getResultType(), VEK_RT_DEMOGRAPHIC_CLUSTERING);
  EXPECT_DOUBLE_EQ(loaded.getApplicationVersion(), 8.0);
  EXPECT_EQ(names(loaded.getCategoricalFields()), (std::vector<std::string>{"GENDER", "CARS"}));
  VEKField& gender = *loaded.getCategoricalFields()->items[0];
  // The two escaped bytes are the letter a with diaeresis in UTF-8, written out so that the test
  // does not depend on the encoding of the source file.
  EXPECT_STREQ(gender.getDescriptionOfIndex(1), "m\xc3\xa4nnlich");
  // The two Arrays give frequencies by value, whatever order the values come in.
  EXPECT_EQ(items(gender.getDiscrStatistics()->getFrequencies()), (std::vector<long>{5, 4}));
  EXPECT_EQ(loaded.getCategoricalFields()->items[1]->getFieldType(), VEK_FT_CATEGORICAL);
  const VEKNumericField& spend = *loaded.getNumericFields()->items[0];
  EXPECT_EQ(spend.getOutlierTreatment(), VEKNumericField::OUTLIER_AS_MISSING);
  // Two limits make three buckets: below 50, from 50 to 80, and above. Index 2, used for the young
  // cluster at the end, is therefore the last one.
  EXPECT_EQ(items(spend.getContStatistics()->getLimits()), (std::vector<double>{50, 80}));
  EXPECT_DOUBLE_EQ(spend.getContStatistics()->getMean(), 75);
  EXPECT_EQ(items(loaded.getDiscrFieldWeights()), (std::vector<double>{1.0, 0.5}));
  EXPECT_EQ(items(loaded.getContFieldDistanceUnits()), (std::vector<double>{12.5}));
  // The nested Cluster of another tool's Extension is no twin; the second cluster takes its
  // Partition's name.
  EXPECT_EQ(clusterNames(loaded.getClusters()), (std::vector<std::string>{"young", "old"}));
  EXPECT_EQ(loaded.getFinalPassClusters(), nullptr);
  EXPECT_DOUBLE_EQ(loaded.getClusters()->items[0]->quality, 0.7);
  const VEKDCluster& young = *loaded.getClusters()->items[0];
  EXPECT_EQ(young.getFrequency(), 6);
  EXPECT_EQ(items(young.getDiscreteStatistics()->items[0]->getFrequencies()), (std::vector<long>{2, 3}));
  EXPECT_EQ(young.getContinuousStatistics()->items[0]->getFrequency(2), 1);
}

TEST_F(ClusteringImportTest, UnnamedClustersAreNumberedAndACountOtherThanTheClustersIsRefused) {
  VEKDClusteringResult loaded;
  // numberOfClusters says 2 of three Cluster elements: a stored model would answer 2 clusters and
  // assign rows to three.
  EXPECT_EQ(load(loaded, foreignDocument("kmeans_pmml30_unnamed.pmml")), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 1827);
  SmallDocument d;
  // Gives statistics for all three fields. For B and C the two half-open intervals meet at 1,
  // which makes one limit and two buckets.
  d.stats = "<ModelStats><UnivariateStats field=\"A\"><DiscrStats><Array type=\"int\">1 2</Array></DiscrStats>"
            "</UnivariateStats><UnivariateStats field=\"B\"><ContStats><Interval closure=\"openOpen\" "
            "rightMargin=\"1\"/><Interval closure=\"closedOpen\" leftMargin=\"1\"/></ContStats></UnivariateStats>"
            "<UnivariateStats field=\"C\"><ContStats><Interval closure=\"openOpen\" rightMargin=\"1\"/>"
            "<Interval closure=\"closedOpen\" leftMargin=\"1\"/></ContStats></UnivariateStats></ModelStats>";
  d.clusters = "<Cluster><Partition><PartitionFieldStats field=\"A\"><Array type=\"int\">1 0</Array>"
               "</PartitionFieldStats></Partition></Cluster><Cluster><Partition name=\"p\"/></Cluster>";
  // Set to 2 to match the two Cluster elements; the default of 1 would be refused just like the
  // first document.
  d.model = "modelClass=\"distributionBased\" functionName=\"clustering\" numberOfClusters=\"2\"";
  VEKDClusteringResult numbered;
  EXPECT_GE(load(numbered, d.text()), 0) << VEKMsg::getLastMessage().c_str();
  // The first cluster has a name neither on itself nor on its Partition and gets its index, 0. The
  // second has none of its own and takes p from its Partition.
  EXPECT_EQ(clusterNames(numbered.getClusters()), (std::vector<std::string>{"0", "p"}));
}

// The Header tells the system's own documents from those of other tools: only its own carry the
// mining settings, twins and per-field qualities that the system reads.
TEST_F(ClusteringImportTest, HeaderDecidesWhatIsRead) {
  struct Case {
    const char* application;
    const char* pmmlVersion;
    const char* settings;   // expected mining settings; null: none read
    double applicationVersion;
    long twins;
  };
  // The application name must match exactly: one trailing blank makes the document foreign. A
  // foreign document gets version 8.0 although its Header says 7.5. The 1.1 document counts as the
  // system's own and keeps its twin, but its settings are not read.
  const Case cases[] = {
      {"Zel ORX Delvora", "2.0", "<settings/>", 7.5, 1},
      {"Zel Delvora Scoring", "3.0", "<settings/>", 7.5, 1},
      {"Zel ORX Delvora", "1.1", nullptr, 7.5, 1},
      {"Zel ORX Delvora ", "2.0", nullptr, 8.0, 0},
      {"Other Miner", "2.0", nullptr, 8.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.application) + " " + c.pmmlVersion);
    SmallDocument d;
    d.pmml = std::string("<PMML version=\"") + c.pmmlVersion + "\">";
    d.header = std::string("<Header><Application name=\"") + c.application +
               "\" version=\"7.5\"/></Header><MiningBuildTask><Extension>&lt;settings/&gt;</Extension></MiningBuildTask>";
    // PMML before 2.0 has no functionName.
    d.model = "modelClass=\"distributionBased\" numberOfClusters=\"1\"";
    // The cluster carries all that is told apart: a quality attribute that is read in every case,
    // and a nested twin and an array of field qualities that are read only from the system's own
    // documents.
    d.clusters = "<Cluster name=\"c\" x-quality=\"0.25\"><Extension name=\"Cluster\"><Cluster/></Extension>"
                 "<Extension name=\"X-FieldQuality\"><X-FieldQuality><Array type=\"real\">0.5 0.75 1</Array>"
                 "</X-FieldQuality></Extension></Cluster>";
    VEKDClusteringResult result;
    short rc = load(result, d.text());
    // Compared as text, which orders these versions correctly because the part before the point
    // has one digit. A version such as 10.0 would sort before 2.0.
    if (std::string(c.pmmlVersion) >= "2.0") {
      EXPECT_EQ(rc, -2); // functionName is required from PMML 2.0 on
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2531);
      d.model += " functionName=\"clustering\"";
      // The same result object is loaded again after the refusal, so this also shows that a failed
      // import leaves it usable.
      rc = load(result, d.text());
    }
    ASSERT_GE(rc, 0) << VEKMsg::getLastMessage().c_str();
    if (c.settings)
      EXPECT_STREQ(result.getMiningSettings(), c.settings);
    else
      EXPECT_EQ(result.getMiningSettings(), nullptr);
    EXPECT_DOUBLE_EQ(result.getApplicationVersion(), c.applicationVersion);
    // Without twins the array is null rather than empty, and it is counted as 0 here.
    EXPECT_EQ(result.getFinalPassClusters() ? result.getFinalPassClusters()->count : 0, c.twins);
    const VEKDCluster& cluster = *result.getClusters()->items[0];
    EXPECT_DOUBLE_EQ(cluster.quality, 0.25);
    // One categorical field: the first quality is its own, the others belong to the numeric fields.
    EXPECT_EQ(items(cluster.getDiscrFieldCondorcetValues()), c.twins ? std::vector<double>{0.5} : std::vector<double>{});
    EXPECT_EQ(items(cluster.getContFieldCondorcetValues()), c.twins ? (std::vector<double>{0.75, 1}) : std::vector<double>{});
  }
}

// ---- common sections ------------------------------------------------------------------------------

TEST_F(ClusteringImportTest, CommonSectionsEdgeCases) {
  struct Case {
    const char* name;
    std::string dictionary;
    std::string schema;
    std::string stats;
    std::function<void(VEKDClusteringResult&)> check;
  };
  const std::string abc = "<DataField name=\"A\" optype=\"categorical\"/><DataField name=\"B\" optype=\"continuous\"/>"
                          "<DataField name=\"C\" optype=\"continuous\"/>";
  // Wraps the given intervals into statistics for field B, with a count of 1 in each of four
  // buckets.
  auto intervals = [](const char* margins) {
    return std::string("<ModelStats><UnivariateStats field=\"B\"><ContStats>") + margins +
           "<Array type=\"int\">1 1 1 1</Array></ContStats></UnivariateStats></ModelStats>";
  };
  const Case cases[] = {
      {"two of three fields kept", abc, "<MiningField name=\"C\"/><MiningField name=\"A\" usageType=\"predicted\"/>", "",
       [](VEKDClusteringResult& r) {
         // The schema decides which fields stay: B is not named in it and is dropped. The kept
         // fields are then split by kind, so C coming before A in the schema does not show in the
         // lists.
         EXPECT_EQ(names(r.getCategoricalFields()), (std::vector<std::string>{"A"}));
         EXPECT_EQ(names(r.getNumericFields()), (std::vector<std::string>{"C"}));
         // A predicted field is marked -2, unlike the -1 of a field that is merely inactive.
         EXPECT_EQ(items(r.getCategoricalIndicators()), (std::vector<long>{-2}));
       }},
      {"intervals make bucket limits", abc, "<MiningField name=\"B\"/>",
       intervals("<Interval closure=\"openOpen\" rightMargin=\"10\"/><Interval closure=\"closedOpen\" leftMargin=\"10\" "
                 "rightMargin=\"20\"/><Interval closure=\"closedOpen\" leftMargin=\"20\" rightMargin=\"30\"/>"
                 "<Interval closure=\"closedOpen\" leftMargin=\"30\"/>"),
       [](VEKDClusteringResult& r) {
         const VEKContinuousStatistics* s = r.getNumericFields()->items[0]->getContStatistics();
         // Four intervals that join without a gap give three limits. The open ends below 10 and
         // above 30 add none, so index 3 is the bucket from 30 upwards.
         EXPECT_EQ(items(s->getLimits()), (std::vector<double>{10, 20, 30}));
         EXPECT_EQ(s->getTotalFrequency(), 4);
         EXPECT_EQ(s->getFrequency(3), 1);
       }},
      {"a gap between intervals drops the limits", abc, "<MiningField name=\"B\"/>",
       intervals("<Interval closure=\"closedOpen\" leftMargin=\"10\" rightMargin=\"20\"/>"
                 "<Interval closure=\"closedOpen\" leftMargin=\"21\" rightMargin=\"30\"/>"),
       [](VEKDClusteringResult& r) {
         // The first interval ends at 20 and the next begins at 21, so no single limit can stand
         // for both. The limits are dropped with a message, but the import goes on.
         EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2540);
         EXPECT_EQ(r.getNumericFields()->items[0]->getContStatistics()->getLimits(), nullptr);
       }},
      {"values all missing come from the statistics",
       "<DataField name=\"A\" optype=\"categorical\"><Value value=\"?\" property=\"missing\"/></DataField>",
       "<MiningField name=\"A\"/>",
       "<ModelStats><UnivariateStats field=\"A\"><Counts totalFreq=\"9\"/><DiscrStats>"
       "<Array type=\"string\">x \"?\" y</Array><Array type=\"int\">4 3 2</Array></DiscrStats></UnivariateStats></ModelStats>",
       [](VEKDClusteringResult& r) {
         // The dictionary has only the missing value "?", so the values are taken from the
         // statistics, again without the one marked missing. The returned array and its texts
         // belong to the caller.
         OwnedTextsForTest values{r.getCategoricalFields()->items[0]->getAllValues()};
         EXPECT_EQ(values.strings(), (std::vector<std::string>{"x", "y"}));
       }},
      {"x-isNumeric makes a discrete numeric field",
       "<DataField name=\"N\" optype=\"categorical\" x-isNumeric=\"1\"><Value value=\"1\"/><Value value=\"2\"/>"
       "<Value value=\"3\"/></DataField>",
       "<MiningField name=\"N\"/>", "",
       [](VEKDClusteringResult& r) {
         VEKField* n = r.getCategoricalFields()->items[0];
         EXPECT_EQ(n->getFieldType(), VEK_FT_DISCRETE_NUMERIC);
         // getAllRealValues returns a new array, which the unique_ptr frees.
         std::unique_ptr<VEKArray<double>> reals(n->getAllRealValues());
         EXPECT_EQ(items(reals.get()), (std::vector<double>{1, 2, 3}));
       }},
      {"UnivariateStats without field take the schema's position", abc,
       "<MiningField name=\"A\"/><MiningField name=\"B\"/><MiningField name=\"C\"/>",
       "<ModelStats><UnivariateStats field=\"A\"/><UnivariateStats field=\"B\"/><UnivariateStats><Counts "
       "totalFreq=\"7\"/></UnivariateStats></ModelStats>",
       [](VEKDClusteringResult& r) {
         // The third element names no field and takes the third place of the schema, C. Among the
         // numeric fields C comes second, hence index 1.
         EXPECT_EQ(r.getNumericFields()->items[1]->getContStatistics()->getTotalFrequency(), 7);
       }},
      {"a cyclic continuous field takes its Interval as cycle",
       "<DataField name=\"H\" optype=\"continuous\" isCyclic=\"1\"><Interval closure=\"closedOpen\" leftMargin=\"0\" "
       "rightMargin=\"24\"/></DataField>",
       "<MiningField name=\"H\"/>", "",
       [](VEKDClusteringResult& r) {
         // The cycle is the width of the interval, 24 - 0 = 24, and begins at its left margin.
         // Without isCyclic an Interval would not be read this way.
         EXPECT_DOUBLE_EQ(r.getNumericFields()->items[0]->getCycleLength(), 24);
         EXPECT_DOUBLE_EQ(r.getNumericFields()->items[0]->getCycleBegin(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The model element has a made-up name on purpose: the common sections are found whatever kind
    // of model holds them.
    std::string text = "<PMML version=\"3.2\"><Header/><DataDictionary>" + c.dictionary +
                       "</DataDictionary><TestModel><MiningSchema>" + c.schema + "</MiningSchema>" + c.stats +
                       "</TestModel></PMML>";
    VEKDOMDocument doc;
    ASSERT_EQ(reparse(text, doc), 0);
    VEKDClusteringResult result;
    EXPECT_GE(result.readDataDictionaryMiningSchemaModelStats(doc), 0) << VEKMsg::getLastMessage().c_str();
    c.check(result);
  }
  // A UnivariateStats without field past the last kept field belongs to none.
  VEKDOMDocument doc;
  ASSERT_EQ(reparse("<PMML><Header/><DataDictionary>" + abc + "</DataDictionary><TestModel><MiningSchema>"
                    "<MiningField name=\"A\"/><MiningField name=\"B\"/></MiningSchema><ModelStats><UnivariateStats/>"
                    "<UnivariateStats/><UnivariateStats/></ModelStats></TestModel></PMML>",
                    doc),
            0);
  VEKDClusteringResult result;
  // The schema keeps two fields, at positions 0 and 1. The third unnamed element would need
  // position 2, which is also the argument of the message.
  EXPECT_EQ(result.readDataDictionaryMiningSchemaModelStats(doc), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2541);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "2");
}

// A model without ModelStats: this system leaves the section out of a tree that keeps no field
// statistics, so its own documents read without a warning; another application's draw warning 2530.
TEST_F(ClusteringImportTest, AMissingModelStatsIsAWarningOnlyInAnotherApplicationsDocument) {
  struct Case {
    const char* application;
    long warning; // the last message afterwards, 0 for none
  } const cases[] = {{"Zel ORX Delvora", 0}, {"Zel Delvora Scoring", 0}, {"Example Workbench", 2530}, {nullptr, 2530}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application ? c.application : "no application");
    // A null application gives a Header without an Application element, which is treated like
    // another tool's document.
    const std::string header =
        c.application ? std::string("<Header><Application name=\"") + c.application + "\" version=\"8.1\"/></Header>"
                      : std::string("<Header/>");
    VEKDOMDocument doc;
    ASSERT_EQ(reparse("<PMML version=\"2.0\">" + header +
                          "<DataDictionary><DataField name=\"A\" optype=\"continuous\"/></DataDictionary><TreeModel>"
                          "<MiningSchema><MiningField name=\"A\"/></MiningSchema><Node/></TreeModel></PMML>",
                      doc),
              0);
    // The check below expects 0 for no message, so what earlier rounds raised has to be cleared
    // first.
    VEKMsg::resetMessage();
    VEKDClusteringResult result;
    // The status allows a warning, and the message number tells which documents raised one.
    EXPECT_GE(result.readDataDictionaryMiningSchemaModelStats(doc), 0) << VEKMsg::getLastMessage().c_str();
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.warning) << VEKMsg::getLastMessage().c_str();
  }
}

// ---- errors and warnings ----------------------------------------------------------------------------

TEST_F(ClusteringImportTest, DocumentsThatCannotBeReadGiveTheirMessages) {
  struct Case {
    const char* name;
    // Changes one part of a fresh SmallDocument, so cases do not influence each other.
    std::function<void(SmallDocument&)> change;
    short status;
    long message;
    const char* argument;
  };
  // Each case breaks a single rule, and the argument shows which element, attribute or value the
  // message is about. A null argument means it is not compared. The duplicate and unknown field
  // cases append to the schema or dictionary, so the valid entries before them are still read
  // first.
  const Case cases[] = {
      {"no Header", [](SmallDocument& d) { d.header.clear(); }, -2, 2530, "Header"},
      {"no ClusteringModel", [](SmallDocument& d) { d.modelTag = "TreeModel"; }, -2, 2530, "ClusteringModel"},
      {"no model class", [](SmallDocument& d) { d.model = "functionName=\"clustering\" numberOfClusters=\"1\""; }, -2, 2531,
       "modelClass"},
      {"numberOfClusters no number", [](SmallDocument& d) { d.model = "modelClass=\"centerBased\" functionName=\"clustering\" numberOfClusters=\"x\""; }, -2, 2537,
       "x"},
      {"not a clustering function",
       [](SmallDocument& d) { d.model = "modelClass=\"centerBased\" functionName=\"regression\" numberOfClusters=\"1\""; },
       -2, 2537, "regression"},
      {"no MiningSchema", [](SmallDocument& d) { d.withSchema = false; }, -2, 2530, "MiningSchema"},
      {"MiningField of an unknown field", [](SmallDocument& d) { d.schema += "<MiningField name=\"Z\"/>"; }, -2, 2534, "Z"},
      {"MiningField named twice", [](SmallDocument& d) { d.schema += "<MiningField name=\"A\"/>"; }, -2, 2535, "A"},
      {"DataField without optype", [](SmallDocument& d) { d.dictionary += "<DataField name=\"D\"/>"; }, -2, 2310, "D"},
      {"unknown optype", [](SmallDocument& d) { d.dictionary += "<DataField name=\"D\" optype=\"fuzzy\"/>"; }, -2, 2508,
       "fuzzy"},
      {"derived fields", [](SmallDocument& d) {
         d.afterDictionary = "<TransformationDictionary><DerivedField name=\"E\"/></TransformationDictionary>";
       }, -2, 2550, nullptr},
      {"no ComparisonMeasure", [](SmallDocument& d) { d.measure.clear(); }, -2, 2530, "ComparisonMeasure"},
      {"ComparisonMeasure without kind", [](SmallDocument& d) { d.measure = "<ComparisonMeasure><cityBlock/></ComparisonMeasure>"; },
       -2, 2531, "kind"},
      {"ClusteringField without field", [](SmallDocument& d) { d.fields += "<ClusteringField/>"; }, -2, 2531, "field"},
      {"a demographic model needs a ClusteringField per active field",
       [](SmallDocument& d) { d.fields = "<ClusteringField field=\"A\"/><ClusteringField field=\"Z\"/><ClusteringField field=\"B\"/>"; },
       -2, 2534, "Z"},
      {"no Cluster", [](SmallDocument& d) { d.clusters.clear(); }, -2, 2530, "Cluster"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDocument d;
    c.change(d);
    // Without this a case could pass on the message of the one before it.
    VEKMsg::resetMessage();
    VEKDClusteringResult result;
    short rc = load(result, d.text());
    EXPECT_EQ(rc, c.status);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    if (c.argument) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.argument);
    }
  }
}

TEST_F(ClusteringImportTest, WarningsLeaveTheModelUsable) {
  struct Case {
    const char* name;
    std::function<void(SmallDocument&)> change;
    long message;
  };
  const Case cases[] = {
      {"ordinal read as categorical",
       [](SmallDocument& d) { d.dictionary = "<DataField name=\"A\" optype=\"ordinal\"><Value value=\"lo\"/><Value value=\"hi\"/></DataField>" + d.dictionary.substr(d.dictionary.find("<DataField name=\"B\"")); },
       2701},
      {"a compare function that does not suit the field",
       [](SmallDocument& d) { d.fields.replace(d.fields.find("\"A\""), 3, "\"A\" compareFunction=\"gaussSim\""); }, 2507},
      {"a comparison table for a field without values",
       [](SmallDocument& d) {
         // Replaces A by a field without values. A comparison table has a row and column for each
         // value, so there is nothing it could be laid over.
         d.dictionary.replace(0, d.dictionary.find("<DataField name=\"B\""), "<DataField name=\"A\" optype=\"categorical\"/>");
         // The text after "A" is still the closing of the old element. Ending with <X lets that
         // rest close a filler element, so the document stays well formed: the field with its
         // table, then an empty X.
         d.fields.replace(d.fields.find("\"A\""), 3,
                          "\"A\" compareFunction=\"table\"><Comparisons><Matrix nbRows=\"2\" nbCols=\"2\"/></Comparisons>"
                          "</ClusteringField><X");
       },
       2543},
      {"a measure that does not suit the class", [](SmallDocument& d) { d.measure = "<ComparisonMeasure kind=\"distance\"><euclidean/></ComparisonMeasure>"; }, 2506},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDocument d;
    // A Partition and statistics are supplied so that the document lacks neither and only the
    // change of the case stands out.
    d.clusters = "<Cluster name=\"c\"><Partition name=\"c\"/></Cluster>";
    d.stats = "<ModelStats><UnivariateStats field=\"A\"/><UnivariateStats field=\"B\"/><UnivariateStats field=\"C\"/></ModelStats>";
    c.change(d);
    VEKDOMDocument doc;
    ASSERT_EQ(reparse(d.text(), doc), 0) << d.text();
    // The message is looked for right after the section that raises it.
    VEKDClusteringResult result;
    // The sections are read one by one from here, so the steps a full import would do must be made
    // by hand and in its order: clear the result, then the dictionary, then the schema that refers
    // to its fields, then the model's own parts.
    result.resetForPMML();
    DOM_Node model = vekPMMLChild(doc, doc.getDocumentElement(), "ClusteringModel");
    ASSERT_EQ(result.readDataDictionaryXML(doc, doc.getUniqueElementByTagName("DataDictionary")), 0);
    // This message comes from the dictionary, so the case ends here, before later sections could
    // raise another one.
    if (c.message == 2701) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2701);
      EXPECT_EQ(result.getCategoricalFields()->items[0]->getFieldType(), VEK_FT_CATEGORICAL);
      continue;
    }
    // The model class is not read in this sequence, yet the readers below depend on it. The type
    // set here is the one that fits the distributionBased class of the document.
    result.setResultType(VEK_RT_DEMOGRAPHIC_CLUSTERING);
    ASSERT_EQ(result.readMiningSchemaXML(doc, vekPMMLChild(doc, model, "MiningSchema")), 0);
    // 2506 is raised while reading the measure and returned as warning status 1. The other two
    // come from the clustering fields, which report only through the message and return 0.
    short rc = c.message == 2506 ? result.readComparisonMeasure(doc, model) : result.readClusteringFields(doc, model);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    if (c.message == 2506)
      EXPECT_EQ(rc, 1);
    else
      EXPECT_EQ(rc, 0);
    // Holds for the table case too: a table that cannot be used must not leave a matrix behind.
    EXPECT_EQ(result.comparisonMatrices, nullptr);
  }
}

// ---- damaged documents ------------------------------------------------------------------------------

// Random damage to valid documents: bytes changed, spans cut out or repeated, tags renamed and
// numbers replaced by extreme ones. Every document loads or fails with a status.
TEST_F(ClusteringImportTest, DamagedDocumentsNeverCrash) {
  short rc = 0;
  VEKDClusteringResult original(rc, "clusters", "r.txt");
  VEKSValueSimilarityMatrix colors(3);
  const std::vector<std::string> seeds = {exported(original, colors), foreignDocument("kmeans_pmml44.pmml"),
                                          foreignDocument("demographic_pmml21_prefixed.pmml"),
                                          foreignDocument("kmeans_pmml30_unnamed.pmml")};
  const char* tags[] = {"Cluster", "Partition", "Array", "Matrix", "MatCell", "Interval", "Value", "Extension",
                        "ClusteringField", "MiningField", "UnivariateStats", "PartitionFieldStats", "X-FieldQuality"};
  const char* numbers[] = {"-1", "0", "1e308", "-1e308", "nan", "2147483648", "99999999999999999999", "1e-320", ""};
  // A fixed seed repeats the same damage in each run, so a failing round can be reproduced. The
  // generator's sequence is set by the C++ standard, and taking remainders instead of using a
  // distribution keeps it the same across libraries.
  std::mt19937 random(20261212);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    // The four seeds take turns, so each is damaged in 750 of the 3000 rounds.
    std::string text = seeds[round % seeds.size()];
    const int changes = 1 + static_cast<int>(random() % 4);
    // A cut can empty the text, and the remainder by a size of 0 below would then be undefined.
    for (int k = 0; k < changes && !text.empty(); ++k) {
      size_t at = random() % text.size();
      size_t span = 1 + random() % 40;
      switch (random() % 6) {
      case 0:
        text[at] = static_cast<char>(random() % 128);
        break;
      case 1:
        // The span may reach past the end; erase stops there by itself, and so does substr in the
        // next case.
        text.erase(at, span);
        break;
      case 2:
        text.insert(at, text.substr(at, span));
        break;
      case 3: {
        // Replaces what lies between two neighbouring quotes. If at falls inside a value, the
        // first quote found is its closing one, and the text between two attributes is replaced
        // instead.
        size_t quote = text.find('"', at);
        size_t end = quote == std::string::npos ? quote : text.find('"', quote + 1);
        if (end != std::string::npos)
          text.replace(quote + 1, end - quote - 1, numbers[random() % (sizeof numbers / sizeof *numbers)]);
        break;
      }
      // Covers two of the six outcomes, so tags are renamed twice as often as any other change is
      // made.
      default: {
        size_t open = text.find('<', at);
        size_t close = open == std::string::npos ? open : text.find_first_of(" />", open + 1);
        // Only opening tags are renamed; closing tags, declarations and comments are left alone.
        // An element with content then no longer matches its closing tag, while an empty element
        // stays well formed under its new name.
        if (close != std::string::npos && text[open + 1] != '/' && text[open + 1] != '?' && text[open + 1] != '!')
          text.replace(open + 1, close - open - 1, tags[random() % (sizeof tags / sizeof *tags)]);
        break;
      }
      }
    }
    VEKDClusteringResult result;
    short status = load(result, text);
    // Warnings count as loaded, since only a negative status is a refusal.
    ++(status >= 0 ? loaded : refused);
    if (status >= 0) {
      // A loaded model can be written again.
      std::string again = writtenDocument(result, rc);
      // Writing may fail with a status, but success together with an empty document is an error.
      EXPECT_FALSE(again.empty() && rc >= 0);
    }
  }
  // Both ways are taken often.
  EXPECT_GT(loaded, 300);
  EXPECT_GT(refused, 300);

  // Damage to the tree itself reaches the readers with documents that always parse: elements
  // removed, repeated, moved and renamed, attributes removed or set to extreme values.
  loaded = refused = 0;
  for (int round = 0; round < 3000; ++round) {
    VEKDOMDocument doc;
    // Parsed anew in each round, because the changes below are made in the tree itself.
    ASSERT_EQ(reparse(seeds[round % seeds.size()], doc), 0);
    xercesc::DOMDocument* tree = doc.getDOMDocument().get();
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < changes; ++k) {
      // Collected again before every change, since the one before may have removed, moved or
      // replaced nodes.
      std::vector<DOM_Node> all = vekPMMLDescendants(doc, doc.getDocumentElement(), "*");
      if (all.empty())
        break;
      DOM_Node node = all[random() % all.size()];
      DOM_Node other = all[random() % all.size()];
      DOM_Element element = VEKDOMDocument::toElement(node);
      xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
      // The attribute map can be null. The count is also tested before each remainder by it below.
      const XMLSize_t attributeCount = attributes ? attributes->getLength() : 0;
      switch (random() % 6) {
      case 0:
        node->getParentNode()->removeChild(node);
        break;
      case 1:
        node->getParentNode()->insertBefore(node->cloneNode(true), node);
        break;
      case 2: {
        // Walks from the target up to the root. If node is met on the way, it is the target or
        // contains it, and DOM refuses to put a node inside itself.
        bool inside = false;
        for (DOM_Node p = other; p && !inside; p = p->getParentNode())
          inside = p == node;
        if (!inside)
          other->appendChild(node);
        break;
      }
      case 3:
        // The namespace is kept, so the readers still recognise the element under its new name.
        // The returned node is not needed, as the list is built again for the next change.
        tree->renameNode(node, node->getNamespaceURI(),
                         doc.VEKStringToDOMString(tags[random() % (sizeof tags / sizeof *tags)]).c_str());
        break;
      case 4:
        if (attributeCount > 0)
          element->removeAttributeNode(
              static_cast<xercesc::DOMAttr*>(attributes->item(random() % attributeCount)));
        break;
      default:
        if (attributeCount > 0)
          attributes->item(random() % attributeCount)
              ->setNodeValue(doc.VEKStringToDOMString(numbers[random() % (sizeof numbers / sizeof *numbers)]).c_str());
        break;
      }
    }
    VEKDClusteringResult result;
    // Takes the parsed tree directly, so the damage meets the section readers and not the XML
    // parser.
    short status = result.loadResults(doc);
    ++(status >= 0 ? loaded : refused);
    // Written only to run the writer on whatever was accepted; its text is not compared.
    if (status >= 0)
      writtenDocument(result, rc);
  }
  EXPECT_GT(loaded, 300);
  EXPECT_GT(refused, 300);
}

} // namespace
