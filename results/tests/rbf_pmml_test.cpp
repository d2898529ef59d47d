// Tests of the RBFModel document: the document written from a result read from its text against a
// golden file, read back through a stored model as scoring reads it, the Region attributes by
// kind and name, documents of other writers with missing or odd parts, the quantile regions, and
// damaged documents, which must give messages and never crash.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include <unistd.h>

#include "results/model/headed_model.h"
#include "results/pmml_array.h"
#include "results/tests/prediction_test_support.h"

namespace {

// The raw documents come from golden(), from writtenDocument() or from edits of the two. The
// helpers below turn them into a result and make both sides easy to compare.
class RBFModelTest : public MessageInstanceTest {
protected:
  // The fixture's fields are used by reference in the results a test creates. As a member it is
  // destroyed after the test's local results, so those pointers stay valid throughout.
  PredictionFixture fixture;

  //! The result of the golden text, as a stored result file gives it.
  static std::unique_ptr<VEKDPredictionResult> readGoldenText() {
    // The constructor cannot return a status, so it reports through rc. The result gets the name
    // "rbf" afterwards, and that is the name the written document must carry and the reader must
    // bring back.
    short rc = 0;
    std::istringstream in(golden("prediction_result.txt"));
    auto result = std::make_unique<VEKDPredictionResult>(rc, in, "r.txt");
    EXPECT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
    result->updateName("rbf");
    return result;
  }
  //! Reads a document (in the system's code page) into the result: the reader's status.
  static short load(VEKDPredictionResult& result, const std::string& document) {
    // The block only borrows the bytes of the document, so the string has to live until
    // loadResults returns. A temporary passed as the argument does. The length counts the
    // characters without the terminating NUL.
    VEKDMemData block;
    block.data = const_cast<char*>(document.data());
    block.length = static_cast<long>(document.size());
    VEKLangContext context;
    return result.loadResults(block, &context);
  }
  // The cast result is dereferenced at once. The index must lie below getPartitionCount() and the
  // partition there must be a VEKDRegion.
  static const VEKDRegion& region(const VEKDPredictionResult& result, long i) {
    return *dynamic_cast<const VEKDRegion*>(result.getPartitions()->get(i));
  }
  // A null array gives an empty vector, so this helper cannot tell a missing array from an empty
  // one. Where the difference matters, a test must look at the pointer or its count itself.
  template <class T>
  static std::vector<T> items(const VEKArray<T>* a) {
    return a ? std::vector<T>(a->items, a->items + a->count) : std::vector<T>();
  }
  //! The golden document with one text replaced.
  static std::string goldenWith(const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. If the text is not found, the expectation fails and
    // the golden text comes back unchanged, so that replace() is not called with npos, which would
    // throw.
    std::string text = golden("rbf_model.pmml");
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  }
};

TEST_F(RBFModelTest, DocumentFromTextMatchesGoldenAndReadsBackFromStoredModel) {
  std::unique_ptr<VEKDPredictionResult> result = readGoldenText();
  short rc = 0;
  const std::string document = writtenDocument(*result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  // With VEK_WRITE_GOLDEN set to a directory, the new document is also stored there. The
  // comparison below still runs against the golden file as golden() finds it.
  if (const char* out = std::getenv("VEK_WRITE_GOLDEN"))
    std::ofstream(std::string(out) + "/rbf_model.pmml", std::ios::binary) << document;
  EXPECT_EQ(document, golden("rbf_model.pmml"));

  // The way scoring gets the model: the stored model hands out its text as UTF-16BE.
  VEKLocale english(new icu::Locale("en", "US"));
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", result.get());
  ASSERT_EQ(rc, 0);
  VEK_ResultType type = VEK_RT_NONE;
  EXPECT_EQ(model.getType(type), 0);
  EXPECT_EQ(type, VEK_RT_RBF_PREDICTION);
  double version = 0;
  EXPECT_EQ(model.getPMMLVersion(version), 0);
  EXPECT_DOUBLE_EQ(version, 2.0);
  VEKDMemData text;
  ASSERT_EQ(model.getPMMLUTF16BEInBuffer(text), 0);
  VEKLangContext context;
  // The flag belongs to the text from getPMMLUTF16BEInBuffer. The load() helper leaves it alone
  // because its documents are in the system's code page.
  context.isUTF16BE = 1;
  VEKDPredictionResult loaded(rc, "before", "x.txt", 9);
  // The name "before", the figure 8.0 and the count 3 are planted so that the checks below show
  // loading replaces old content. In an untouched result a skipped reset could go unnoticed.
  loaded.modelFigures[2] = 8.0;
  loaded.auxCount1 = 3;
  // A status above 0 is accepted as well. Only a negative one means that the document was refused.
  ASSERT_GE(loaded.loadResults(text, &context), 0) << VEKMsg::getLastMessage().c_str();

  EXPECT_EQ(loaded.modelCode, 2);
  for (double figure : loaded.modelFigures)
    EXPECT_EQ(figure, -1.0);
  EXPECT_EQ(loaded.auxCount1, 0);
  EXPECT_DOUBLE_EQ(loaded.getApplicationVersion(), 6.1);
  EXPECT_EQ(loaded.getResultType(), VEK_RT_RBF_PREDICTION);
  EXPECT_STREQ(loaded.getName(), "rbf");
  EXPECT_EQ(loaded.meanPredictedValue, 2.75);
  ASSERT_TRUE(loaded.categoricalPredictedValues);
  EXPECT_EQ(*loaded.categoricalPredictedValues, (std::vector<std::string>{"red", "green"}));
  EXPECT_EQ(loaded.predictedValueCount, 2);
  // Active fields are numbered: AGE first (numeric), then SIZE; COLOR stays predicted.
  EXPECT_EQ(items(loaded.getNumericIndicators()), (std::vector<long>{0}));
  EXPECT_EQ(items(loaded.getCategoricalIndicators()), (std::vector<long>{-2, 1}));
  // The quantile region "10" is no Region of the document.
  ASSERT_EQ(loaded.getPartitionCount(), 3);
  const long kinds[] = {VEK_RK_BRANCH, VEK_RK_CONSTANT, VEK_RK_LEAF};
  for (long i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const VEKDRegion& r = region(loaded, i);
    EXPECT_STREQ(r.getName(), region(*result, i).getName());
    EXPECT_EQ(r.kind, kinds[i]);
    EXPECT_EQ(r.parentName, region(*result, i).parentName);
    EXPECT_EQ(r.weight, region(*result, i).weight);
    EXPECT_EQ(r.getFrequency(), region(*result, i).getFrequency());
    // The error figures do not come back from a Region element and read as 0 here. For quantile
    // regions they travel in an RBFErrors element, tested further down.
    EXPECT_EQ(r.rootMeanSquaredError, 0.0);
  }
  // The doubles are compared exactly, so the text must hold enough digits to restore the same
  // value.
  EXPECT_EQ(items(region(loaded, 0).centers.get()), items(region(*result, 0).centers.get()));
  // This looks at the array itself: after loading it must exist with no items, not be a null
  // pointer.
  EXPECT_EQ(region(loaded, 0).coVariances->count, 0);
}

// In these rows the position follows the name: "1" gives 0, the even numbers 2 and 10 give 1, the
// odd numbers 3 and -3 give 2. The name "x7", which does not start with a number, gives 1 like an
// even one.
TEST_F(RBFModelTest, RegionAttributesFollowKindAndName) {
  short rc = 0;
  VEKDPredictionResult result(rc, "rbf", "r.txt", 2);
  ASSERT_EQ(fixture.fields.initialize(result), 0);
  struct Case {
    const char* name;
    long kind;
    const char* attributes;
  } cases[] = {
      {"1", 0, "name=\"1\" parentName=\"\" position=\"0\" type=\"BRANCH\" weight=\"1\" isConstant=\"0\""},
      {"2", 1, "position=\"1\" type=\"BRANCH\""},
      {"3", 2, "position=\"2\" type=\"CONSTANT\" weight=\"1\" isConstant=\"1\""},
      {"10", 3, "position=\"1\" type=\"LEAF\""},
      {"-3", 5, "position=\"2\" weight=\"1\" isConstant=\"0\""},
      {"x7", 6, "position=\"1\" weight"},
  };
  for (const Case& c : cases) {
    // No pointer is kept because the constructor enters the region in the result it is given. The
    // document written below lists these regions without a further call.
    new VEKDRegion(rc, c.name, &result, c.kind);
    ASSERT_EQ(rc, 0);
  }
  new VEKDRegion(rc, "11", &result, VEK_RK_QUANTILE);
  const std::string document = writtenDocument(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  // Only the first row spells out name and parentName. Each row's text is therefore taken from
  // "position" on, and the search text supplies the part before it.
  for (const Case& c : cases)
    EXPECT_NE(document.find(std::string("<Region name=\"") + c.name + "\" parentName=\"\" " +
                            fromTag(c.attributes, "position")),
              std::string::npos)
        << c.name << "\n" << document;
  // One constant region is enough for this flag; here it is region "3" with kind 2.
  EXPECT_NE(document.find("hasConstantRegions=\"1\""), std::string::npos);
  EXPECT_EQ(document.find("name=\"11\""), std::string::npos);
  // A region without arrays writes empty ones; no categorical predicted field, no values.
  EXPECT_NE(document.find("<Centers>\n    <Array n=\"0\" type=\"real\"/>"), std::string::npos) << document;
  // The fields were initialized without indicators, so COLOR is not marked as predicted and has no
  // values to list.
  EXPECT_EQ(document.find("categoricalPredictedValues"), std::string::npos);

  VEKDPredictionResult loaded;
  EXPECT_EQ(load(loaded, document), 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(loaded.predictedValueCount, 0);
  EXPECT_FALSE(loaded.categoricalPredictedValues);
  ASSERT_EQ(loaded.getPartitionCount(), 6);
  // Kinds 0 and 1 are both written as BRANCH, so both come back as VEK_RK_BRANCH. Kinds 5 and 6
  // are written without a type and come back as 0. The quantile region "11" is not written, which
  // leaves 6 of the 7 regions.
  const long kinds[] = {VEK_RK_BRANCH, VEK_RK_BRANCH, VEK_RK_CONSTANT, VEK_RK_LEAF, 0, 0};
  for (long i = 0; i < 6; ++i)
    EXPECT_EQ(region(loaded, i).kind, kinds[i]) << i;
}

TEST_F(RBFModelTest, PredictedValuesBeyondTheCategoriesAreCut) {
  short rc = 0;
  VEKDPredictionResult result(rc, "rbf", "r.txt", 2);
  fixture.fill(result);
  // Five values are asked for but COLOR has three categories, so the array must say n="3". The
  // values do not follow the fixture's rows, which use red, blue and then green.
  result.predictedValueCount = 5;
  const std::string document = writtenDocument(result, rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(document.find("<Array n=\"3\" type=\"string\"> \"red\" \"green\" \"blue\"</Array>"), std::string::npos)
      << fromTag(document, "<categoricalPredictedValues");
}

TEST_F(RBFModelTest, DocumentsWithMissingOrOddPartsAreReported) {
  std::string noRegion = golden("rbf_model.pmml");
  // The element names are changed to "Xegion" in start and end tags alike, so the document stays
  // well-formed and only the Region elements are gone. Two characters are replaced in "<Region "
  // and three in "</Region>". Each replacement destroys its match, which ends the search loop.
  for (const char* tag : {"<Region ", "</Region>"})
    for (size_t at; (at = noRegion.find(tag)) != std::string::npos;)
      noRegion.replace(at, 2 + (tag[1] == '/'), tag[1] == '/' ? "</X" : "<X");
  std::string bare = golden("rbf_model.pmml");
  const size_t first = bare.find("<Region ");
  // The whole start tag up to its ">" shrinks to "<Region", which drops the attributes of the
  // first region and leaves its content in place.
  bare.replace(first, bare.find('>', first) - first, "<Region");
  std::string noCenters = goldenWith("<Centers>", "<Middle>");
  // The end tag is renamed along with the start tag. Otherwise the case would test a parse error
  // and not a missing element.
  noCenters.replace(noCenters.find("</Centers>"), 10, "</Middle>");
  // A negative status must match exactly, while 0 stands for any status that is not negative.
  // Message 0 means that the message is not checked. The region count shows what stays in the
  // result after a failure: without the second weight, the first region is still there.
  struct Case {
    const char* label;
    std::string document;
    short status;
    long message;
    long regions;
  } cases[] = {
      {"no weight on the second region", goldenWith("weight=\"0.25\"", ""), -2, 2531, 1},
      {"no Region", noRegion, -2, 2530, 0},
      {"Region without attributes", bare, -2, 2531, 0},
      {"no Centers", noCenters, -2, 2530, 0},
      {"unknown type", goldenWith("type=\"LEAF\"", "type=\"TWIG\""), 0, 0, 3},
      {"second RBFModel", goldenWith("</RBFModel>", "</RBFModel><RBFModel/>"), 0, 2498, 3},
      {"not a document", "<PMML", -2, 2497, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The last message outlives a single load, so without the reset a number from the case before
    // could satisfy the check.
    VEKMsg::resetMessage();
    VEKDPredictionResult result;
    short rc = load(result, c.document);
    if (c.status < 0)
      EXPECT_EQ(rc, c.status);
    else
      EXPECT_GE(rc, 0) << VEKMsg::getLastMessage().c_str();
    if (c.message) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << VEKMsg::getLastMessage().c_str();
    }
    EXPECT_EQ(result.getPartitionCount(), c.regions);
  }
}

TEST_F(RBFModelTest, QuantileRegionsWriteAndReadBack) {
  short rc = 0;
  VEKDPredictionResult result(rc, "rbf", "r.txt", 2);
  fixture.fill(result);
  std::ostringstream text;
  text.precision(16);
  {
    // The writer lives in a scope of its own, so it is gone before the text is taken from the
    // stream.
    VEKUXMLostream out(text);
    out.startElem("Quantiles");
    out.startElem("QuantileLabels");
    vekWriteRealArrayXML(out, result.quantileLabels.get(), 0);
    out.endElem("QuantileLabels");
    out.startElem("QuantileValues");
    vekWriteRealArrayXML(out, result.quantileValues.get(), 0);
    out.endElem("QuantileValues");
    EXPECT_EQ(result.writeQuantileRegions(out), 0);
    out.endElem("Quantiles");
  }
  const std::string quantiles = text.str();
  EXPECT_NE(quantiles.find("<QuantileRegion name=\"10\">"), std::string::npos) << quantiles;
  EXPECT_NE(quantiles.find("<RBFErrors rootMeanSquaredError=\"3.25\" averageError=\"3.125\" maxError=\"5\" "
                           "normalizedError=\"0.1875\"/>"),
            std::string::npos)
      << quantiles;

  // The quantiles travel inside a model document; its common sections give the fields.
  std::string document = writtenDocument(result, rc);
  // The inserted part starts at QuantileLabels and so lacks the start tag of Quantiles. The next
  // line removes the end tag left over, 12 characters, to make the document well-formed again.
  document.replace(document.find("</RBFModel>"), 0, fromTag(quantiles, "<QuantileLabels"));
  document.replace(document.rfind("</Quantiles>"), 12, "");
  VEKDPredictionResult loaded;
  ASSERT_GE(load(loaded, document), 0) << VEKMsg::getLastMessage().c_str();
  VEKDOMDocument parsed;
  ASSERT_EQ(reparse(document, parsed), 0);
  // The fields must already be known from load(). The quantiles are then read in a second step
  // from a separately parsed document.
  ASSERT_EQ(loaded.readQuantiles(parsed), 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(items(loaded.quantileLabels.get()), (std::vector<double>{0.25, 0.5, 0.75}));
  // The array is handed over to the caller, hence the unique_ptr.
  std::unique_ptr<VEKArray<VEKDRegion*>> regions(loaded.getQuantileRegions());
  ASSERT_EQ(regions->count, 1);
  const VEKDRegion& q = *regions->items[0];
  EXPECT_STREQ(q.getName(), "10");
  EXPECT_EQ(q.maxError, 5.0);
  EXPECT_EQ(q.normalizedError, 0.1875);
  // Only the last of the fixture's five rows goes to region index 3, so its count is 1.
  EXPECT_EQ(q.getFrequency(), 1);

  // No labels: nothing is read; errors without a figure are refused.
  VEKDPredictionResult none;
  VEKDOMDocument plain;
  ASSERT_EQ(reparse(writtenDocument(result, rc), plain), 0);
  EXPECT_EQ(none.readQuantiles(plain), 0);
  std::string noFigure = document;
  // The 13 characters are the attribute with its leading blank. The number 2531 is also the one
  // reported for a Region without its weight.
  noFigure.replace(noFigure.find(" maxError=\"5\""), 13, "");
  VEKDOMDocument damaged;
  ASSERT_EQ(reparse(noFigure, damaged), 0);
  EXPECT_EQ(loaded.readQuantiles(damaged), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2531);
}

TEST_F(RBFModelTest, FileFormWritesTheSameDocument) {
  std::unique_ptr<VEKDPredictionResult> result = readGoldenText();
  // The process id keeps test runs that share a temporary directory from overwriting each other's
  // file.
  const std::string file = ::testing::TempDir() + "rbf_" + std::to_string(::getpid()) + ".pmml";
  EXPECT_EQ(result->saveResultsXML(file.c_str()), 0);
  EXPECT_EQ(readFile(file), golden("rbf_model.pmml"));
  std::remove(file.c_str());
  EXPECT_EQ(result->saveResultsXML("/nonexistent-dir/rbf.pmml"), -2);
}

// Cut and scrambled documents end in a status, never in a crash.
TEST_F(RBFModelTest, DamagedDocumentsNeverCrash) {
  const std::string valid = golden("rbf_model.pmml");
  // The first cut is 0, so an empty document must be refused too.
  for (size_t cut = 0; cut < valid.size(); cut += 97) {
    VEKDPredictionResult result;
    EXPECT_LT(load(result, valid.substr(0, cut)), 0) << cut;
  }
  // The fixed seed makes the damage the same on each run, because the standard defines the output
  // of mt19937. A round that fails can thus be repeated.
  std::mt19937 random(4711);
  // Markup characters, quotes, digits, signs and letters make the damage hit tags and attributes
  // as well as numbers.
  const std::string noise = "0-9 <>\"=/.xAe";
  for (int round = 0; round < 150; ++round) {
    std::string damaged = valid;
    for (int k = 0; k < 3; ++k)
      damaged[random() % damaged.size()] = noise[random() % noise.size()];
    VEKDPredictionResult result;
    // The status is not checked, since three changed characters may still leave a readable
    // document. The load just has to return.
    load(result, damaged);
  }
  // The true count comes first as a control, followed by one far beyond the two items present and
  // a negative one.
  const std::string huge[] = {"n=\"2\"", "n=\"999999999999\"", "n=\"-5\""};
  for (const std::string& n : huge) {
    VEKDPredictionResult result;
    load(result, goldenWith("n=\"2\" type=\"real\"", n + " type=\"real\""));
  }
}

}  // namespace
