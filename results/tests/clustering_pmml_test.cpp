// Tests of the ClusteringModel document: the golden document of the kernel-like result, read by the
// header scanner with the right kind and clusters, and the Matrix encodings of the similarity
// matrix by storage kind.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <tuple>

#include "results/model/pmml_header_scan.h"
#include "results/similarity_matrix.h"
#include "results/tests/clustering_test_support.h"

namespace {

// Each test gets its own fixture, as the framework builds a new test object per TEST_F. The tests
// take one path: fill or initialize a result from the fixture, alter what is under test, then
// write the document and check its text, or check that writing was refused. The matrix encoding
// test is the exception: it writes similarity matrices directly and uses no fixture.
class ClusteringPMMLTest : public MessageInstanceTest {
protected:
  ClusteringFixture fixture;
};

TEST_F(ClusteringPMMLTest, DocumentMatchesGoldenAndIsScanned) {
  short rc = 0;
  VEKDClusteringResult result(rc, "clusters", "r.txt");
  fixture.fill(result);
  // The array below takes the address of this local matrix, so it has to stay in scope until the
  // document is written. Only cell (1, 0) is set; the matrix goes through the document in whatever
  // encoding its storage selects.
  VEKSValueSimilarityMatrix colors(3);
  colors.setValue(1, 0, 0.5);
  result.comparisonMatrices = std::make_unique<VEKArray<VEKSimilarityMatrix*>>(nullptr, 2);
  result.comparisonMatrices->add(&colors);
  std::string document = writtenDocument(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  // With the variable set to a directory, the output is saved before the comparison, so a golden
  // document can be regenerated even while the old one differs. Binary mode keeps line ends byte
  // for byte as written.
  if (const char* out = std::getenv("VEK_WRITE_GOLDEN"))
    std::ofstream(std::string(out) + "/clustering_model.pmml", std::ios::binary) << document;
  EXPECT_EQ(document, golden("clustering_model.pmml"));
  VEKDOMDocument parsed;
  // Parsing the whole document is a check separate from the golden text: it shows that the written
  // XML can be read back.
  EXPECT_EQ(reparse(document, parsed), 0);

  auto scanner = std::make_unique<VEKPMMLHeaderScanner>(rc, nullptr, nullptr);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(vekScanPMMLHeader(*scanner, reinterpret_cast<const uint8_t*>(document.data()), document.size(), nullptr), 0);
  EXPECT_EQ(scanner->info.modelType, VEK_RT_DEMOGRAPHIC_CLUSTERING);
  EXPECT_EQ(scanner->info.numberOfClusters, 3);
  // ASSERT rather than EXPECT, because the next line dereferences the pointer and a null would
  // crash the test instead of failing it.
  ASSERT_NE(scanner->info.clusteringModelClass, nullptr);
  EXPECT_STREQ(scanner->info.clusteringModelClass->c_str(), "distributionBased");
  ASSERT_NE(scanner->info.modelName, nullptr);
  EXPECT_STREQ(scanner->info.modelName->c_str(), "clusters");
}

TEST_F(ClusteringPMMLTest, EmptyResultWritesNoClusters) {
  short rc = 0;
  VEKDClusteringResult result(rc, "none", "r.txt");
  // The result type drives the model class and the measure: this one gives centerBased with
  // squaredEuclidean, whereas the scanned golden document is distributionBased.
  result.setResultType(VEK_RT_NEURAL_CLUSTERING);
  ASSERT_EQ(fixture.fields.initialize(result), 0);
  std::string document = writtenDocument(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_NE(document.find("numberOfClusters=\"0\""), std::string::npos);
  EXPECT_NE(document.find("modelClass=\"centerBased\""), std::string::npos);
  EXPECT_NE(document.find("<squaredEuclidean/>"), std::string::npos);
  // The space after the name matters: without it the search would also match the ClusteringModel
  // and ClusteringField elements.
  EXPECT_EQ(document.find("<Cluster "), std::string::npos);
  EXPECT_EQ(document.find("x-quality"), std::string::npos);
}

// Weights belong to the active fields: with the first field inactive, the second field gets the
// first weight, weighting type and quality.
TEST_F(ClusteringPMMLTest, FieldAttributesFollowTheActiveFields) {
  short rc = 0;
  VEKDClusteringResult result(rc, "weights", "r.txt");
  result.setResultType(VEK_RT_DEMOGRAPHIC_CLUSTERING);
  // One entry per categorical field: -1 makes COLOR inactive, and 0 makes SIZE the active field
  // with index 0. The arrays below therefore hold one entry, not two, and SIZE is written with
  // fieldWeight 3 and similarityScale 0.5.
  VEKArray<long> categoricalIndicators = arrayOf<long>({-1, 0});
  ASSERT_EQ(fixture.fields.initialize(result, &categoricalIndicators, nullptr), 0);
  VEKArray<double> weights = arrayOf<double>({3.0});
  result.setDiscrFieldWeights(&weights);
  VEKArray<VEK_WeightingType> types = arrayOf<VEK_WeightingType>({VEK_WT_COMP_INFO});
  result.setDiscrValueWeightingTypes(&types);
  VEKArray<double> units = arrayOf<double>({0.5});
  result.setDiscrFieldDistanceUnits(&units);
  std::string document = writtenDocument(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(document.find("<ClusteringField field=\"COLOR\""), std::string::npos);
  EXPECT_NE(document.find("<ClusteringField field=\"SIZE\" fieldWeight=\"3\" similarityScale=\"0.5\" "
                          "compareFunction=\"gaussSim\" x-weightingType=\"compInfo\"/>"),
            std::string::npos)
      << document;
  // AGE was given no weight, scale or weighting type, so those attributes are left out rather than
  // written with default values.
  EXPECT_NE(document.find("<ClusteringField field=\"AGE\" compareFunction=\"gaussSim\"/>"), std::string::npos);
}

// The Matrix encoding follows the storage: defaults only, packed rows, sparse MatCells from 0.
TEST_F(ClusteringPMMLTest, MatrixEncodingByStorage) {
  // Unset cells read as 1 on the diagonal and 0 elsewhere. With n = 2 and (1, 0) = 0.4, the packed
  // rows are "1" and "0.4 1", row r holding r + 1 values. With n = 6 a single off-diagonal cell
  // becomes one MatCell. Setting only (0, 0) at n = 4 gives a diagonal matrix with all four
  // values, but at n = 12 an extra off-diagonal cell makes it symmetric, and the diagonal 0.5
  // becomes a MatCell too.
  struct Case {
    int32_t n;
    std::vector<std::tuple<int, int, double>> cells;
    const char* expected;
  } cases[] = {
      {3, {}, "<Matrix kind=\"symmetric\" nbRows=\"3\" nbCols=\"3\" diagDefault=\"1\" offDiagDefault=\"0\"/>"},
      {2, {{1, 0, 0.4}},
       "<Matrix kind=\"symmetric\" nbRows=\"2\" nbCols=\"2\"><Array n=\"1\" type=\"real\"> 1</Array>"
       "<Array n=\"2\" type=\"real\"> 0.4 1</Array></Matrix>"},
      {6, {{2, 1, 0.25}},
       "<Matrix kind=\"symmetric\" nbRows=\"6\" nbCols=\"6\" diagDefault=\"1\" offDiagDefault=\"0\">"
       "<MatCell row=\"2\" col=\"1\">0.25</MatCell></Matrix>"},
      {4, {{0, 0, 0.5}},
       "<Matrix kind=\"diagonal\" nbRows=\"4\" nbCols=\"4\" offDiagDefault=\"0\">"
       "<Array n=\"4\" type=\"real\"> 0.5 1 1 1</Array></Matrix>"},
      {12, {{0, 0, 0.5}, {2, 1, 0.25}},
       "<Matrix kind=\"symmetric\" nbRows=\"12\" nbCols=\"12\" diagDefault=\"1\" offDiagDefault=\"0\">"
       "<MatCell row=\"0\" col=\"0\">0.5</MatCell><MatCell row=\"2\" col=\"1\">0.25</MatCell></Matrix>"},
  };
  for (const Case& c : cases) {
    VEKSValueSimilarityMatrix m(c.n);
    for (auto [r, col, v] : c.cells)
      m.setValue(r, col, v);
    std::ostringstream text;
    {
      // The inner block ends the life of this stream before the text is read, so nothing it might
      // hold until destruction can be missing.
      VEKUXMLostream out(text);
      EXPECT_EQ(m.writeXML(out), 0);
    }
    // Removes only line breaks and the indentation after them; the blanks between array values
    // stay and are part of the expected text.
    std::string compact = std::regex_replace(text.str(), std::regex("\n *"), "");
    EXPECT_EQ(compact, c.expected);
  }
}

// A model holding a number that is not finite could not be read back or scored: it is refused with
// 2084 naming the part, and nothing of it is written.
TEST_F(ClusteringPMMLTest, ANumberThatIsNotFiniteRefusesTheModel) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  // Each case spoils one part of an otherwise complete result. The part string is both the trace
  // label and the exact second argument expected in the message.
  const struct {
    const char* part;
    std::function<void(VEKDClusteringResult&)> spoil;
  } cases[] = {
      {"similarities of the clusters",
       [&](VEKDClusteringResult& r) {
         short rc = 0;
         VEKMatrix<double> m(rc, 3, 3, 0.0, 1);
         // The diagonal stays at 1.0, so only the six off-diagonal cells are not finite.
         for (long i = 1; i <= 3; ++i)
           for (long j = 1; j <= 3; ++j)
             m.setValue(i, j, i == j ? 1.0 : nan);
         r.setClusterSimilarities(m);
       }},
      {"quality", [&](VEKDClusteringResult& r) { r.quality = inf; }},
      {"field weights",
       [&](VEKDClusteringResult& r) {
         // The first weight is valid and the second is negative infinity, so a check of the first
         // entry alone, or of positive infinity alone, would miss it.
         VEKArray<double> weights = arrayOf<double>({1.0, -inf});
         r.setDiscrFieldWeights(&weights);
       }},
      {"similarity scales",
       [&](VEKDClusteringResult& r) {
         VEKArray<double> units = arrayOf<double>({nan});
         r.setDiscrFieldDistanceUnits(&units);
       }},
      {"field qualities",
       [&](VEKDClusteringResult& r) {
         VEKArray<double> qualities = arrayOf<double>({nan, 0.5});
         r.setDiscrFieldCondorcetValues(&qualities);
       }},
      {"cluster qualities", [&](VEKDClusteringResult& r) { r.getClusters()->items[1]->quality = nan; }},
      {"cluster field qualities",
       [&](VEKDClusteringResult& r) {
         // Reaches the third cluster through the final pass list, with the bad value last, so the
         // check has to cover later clusters and later fields.
         VEKArray<double> values = arrayOf<double>({0.5, inf});
         r.getFinalPassClusters()->items[2]->setDiscrFieldCondorcetValues(&values);
       }},
      {"cluster centers",
       [&](VEKDClusteringResult& r) {
         VEKArray<double> center = arrayOf<double>({1.0, nan});
         r.getClusters()->items[0]->setCenterVector(&center);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    short rc = 0;
    // A new result per case keeps one case's bad value from causing the refusal in the next.
    VEKDClusteringResult result(rc, "clusters", "r.txt");
    fixture.fill(result);
    c.spoil(result);
    const std::string document = writtenDocument(result, rc);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2084);
    EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), c.part);
    // The negative return code is not enough: no start of the model element may be left in the
    // output either.
    EXPECT_EQ(document.find("<ClusteringModel"), std::string::npos);
  }
}

}  // namespace
