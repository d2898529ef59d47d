// Scoring one row against the centres: the two-cluster example in both measures, the choice of the best
// and second cluster among ties, the one-cluster model, the compare functions, the normaliser of each
// kind of input, and the two cases without a natural answer (every cluster tied, no inputs).
#include <cmath>
#include <vector>

#include "scoring/neuralclus/kohonen_scoring.h"
#include "scoring/neuralclus/tests/neuralclus_test_support.h"

namespace {

using neuralclus_test::cluster;
using neuralclus_test::KohonenTest;
using neuralclus_test::Model;
using neuralclus_test::row;

// Tests that share this row rely on its activations being (0.5, 0, 1, 0) under the default center
// fields, so changing a value here changes their expected distances.
const std::string kExampleRow = row({{"X", "5"}, {"C", "b"}});

// The activations differ from the first centre by 0.5 in the last two places, a squared distance
// of 0.25 + 0.25 = 0.5, and from the second by 0.5, 1 and 1, a squared distance of 2.25 with root
// 1.5. Only the two scores depend on the measure; the qualities and the confidence must come out
// the same in both passes.
TEST_F(KohonenTest, TheTwoClusterExampleScoresExactlyInEitherMeasure) {
  // Under the root of N stand 1 for the continuous X and 2 for the categorical C.
  const double e1 = std::sqrt(0.5), N = std::sqrt(3.0);
  for (const bool squared : {true, false}) {
    SCOPED_TRACE(squared ? "squaredEuclidean" : "euclidean");
    Model m;
    if (!squared)
      m.measure = "<ComparisonMeasure kind=\"distance\"><euclidean/></ComparisonMeasure>";
    VEKKohonenNetwork network;
    const VEKModelAssignedCluster r = scored(network, m.text(), kExampleRow);
    EXPECT_EQ(network.getActivations(), (std::vector<double>{0.5, 0.0, 1.0, 0.0}));
    EXPECT_EQ(network.getNormalizer(), N);
    // The flags are checked before the values, so a field left unset ends the test here instead of
    // showing up as a wrong number.
    ASSERT_EQ(r.clusterId1Set + r.score1Set + r.clusterId2Set + r.score2Set + r.confidenceSet + r.quality1Set, 6);
    EXPECT_EQ(r.clusterId1, 1);
    EXPECT_EQ(r.clusterId2, 2);
    EXPECT_EQ(r.score1, squared ? 0.5 : e1);
    EXPECT_EQ(r.score2, squared ? 2.25 : 1.5);
    // The quality uses the plain Euclidean distance even when the score is squared: 1 - 0.7071 /
    // 1.7321 = 0.5918.
    EXPECT_EQ(r.quality1, 1.0 - e1 / N);
    EXPECT_NEAR(r.quality1, 0.5917517, 1e-7);
    EXPECT_EQ(r.confidence, (1.5 - e1) / N);
    EXPECT_NEAR(r.confidence, 0.4577771, 1e-7);
    ASSERT_EQ(r.qualities.size(), 2u);
    EXPECT_EQ(r.qualities.at(1), r.quality1);
    EXPECT_EQ(r.qualities.at(2), 1.0 - 1.5 / N);
    EXPECT_NEAR(r.qualities.at(2), 0.1339746, 1e-7);
  }
}

// Clusters with the given distances, chosen and filled as a row would be (squared distances).
VEKModelAssignedCluster chosen(const std::vector<double>& distances, double N = 2.0) {
  // Only the distance of each cluster is filled in, so the choice is tested without a model or a
  // row.
  std::vector<VEKKohonenCluster> clusters(distances.size());
  for (size_t i = 0; i < distances.size(); ++i)
    clusters[i].distance = distances[i];
  VEKModelAssignedCluster r;
  // Callers compare the whole map afterwards, so this entry fails them unless the assignment drops
  // it.
  r.qualities[99] = 1.0;  // an entry of an earlier row
  vekKohonenAssign(clusters, 1, N, r);
  return r;
}

// The second cluster must be strictly farther than the best as long as there is such a cluster. In
// {4, 9, 6, 1, 5} the fourth cluster displaces the first as best; the first, at 4, is then nearer
// than the third at 6 and stays ahead of the 5 that follows, so the answer is 4 and 1.
TEST(KohonenChoiceTest, TheBestIsTheFirstNearestAndTheSecondTheFirstStrictlyFarther) {
  struct Case {
    const char* what;
    std::vector<double> distances;
    long best, second;
  } cases[] = {
      {"ascending", {1, 4, 9}, 1, 2},
      {"descending", {9, 4, 1}, 3, 2},
      {"tie at the best: the first is best, the tied one never second", {1, 1, 4}, 1, 3},
      {"tie at the best after a farther one", {4, 1, 1}, 2, 1},
      {"tie at the second: the first of them", {1, 4, 4}, 1, 2},
      {"the old best becomes second", {4, 9, 1, 16}, 3, 1},
      {"a new best demotes the old best over a farther second", {4, 9, 6, 1, 5}, 4, 1},
      {"every cluster at one distance: the next tied one is second", {4, 4, 4}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VEKModelAssignedCluster r = chosen(c.distances);
    ASSERT_EQ(r.clusterId1Set, 1);
    ASSERT_EQ(r.clusterId2Set, 1);
    EXPECT_EQ(r.clusterId1, c.best);
    EXPECT_EQ(r.clusterId2, c.second);
    // Cluster ids count from 1, the distances from 0.
    EXPECT_EQ(r.score1, c.distances[static_cast<size_t>(c.best - 1)]);
    EXPECT_EQ(r.score2, c.distances[static_cast<size_t>(c.second - 1)]);
    const double e1 = std::sqrt(r.score1), e2 = std::sqrt(r.score2);
    // With the default N of 2, {1, 4, 9} has the roots 1 and 2, hence a confidence of (2 - 1) / 2
    // = 0.5 and the qualities 0.5 and 0.
    EXPECT_EQ(r.confidence, (e2 - e1) / 2.0);
    // Only the best and the second cluster may have an entry; a third cluster's would make the
    // maps differ.
    EXPECT_EQ(r.qualities, (std::map<long, double>{{c.best, 1.0 - e1 / 2.0}, {c.second, 1.0 - e2 / 2.0}}));
  }
  // All tied: the row is as near to both, so the confidence is 0 and both qualities are equal.
  const VEKModelAssignedCluster tied = chosen({4, 4, 4});
  EXPECT_EQ(tied.confidence, 0.0);
  EXPECT_EQ(tied.qualities.at(1), tied.qualities.at(2));
}

// The root of 0.25 is 0.5, so the quality is 1 - 0.5 / 2 = 0.75. There is no second distance to
// measure a lead against, so the confidence takes the same value.
TEST(KohonenChoiceTest, OneClusterHasNoSecondAndItsConfidenceIsItsQuality) {
  const VEKModelAssignedCluster r = chosen({0.25});
  EXPECT_EQ(r.clusterId1, 1);
  EXPECT_EQ(r.score1, 0.25);
  EXPECT_EQ(r.clusterId2Set, 0);
  EXPECT_EQ(r.score2Set, 0);
  EXPECT_EQ(r.quality1, 0.75);
  EXPECT_EQ(r.confidence, r.quality1);
  EXPECT_EQ(r.qualities, (std::map<long, double>{{1, 0.75}}));
}

TEST(KohonenChoiceTest, WithoutInputsThereIsNoQualityAndNoConfidence) {
  // No inputs: every distance is 0 and the normaliser 0, which would divide 0 by 0.
  const VEKModelAssignedCluster r = chosen({0, 0}, 0.0);
  // The choice needs only the distances and still stands; just the values divided by the
  // normaliser are withheld.
  EXPECT_EQ(r.clusterId1Set, 1);
  EXPECT_EQ(r.clusterId2Set, 1);
  EXPECT_EQ(r.quality1Set, 0);
  EXPECT_EQ(r.confidenceSet, 0);
  EXPECT_TRUE(r.qualities.empty());
  EXPECT_FALSE(std::isnan(r.quality1) || std::isnan(r.confidence));
}

// In delta a coordinate adds 1 when it differs, in equal when it matches. There is no tolerance:
// 0.5 against 0.5000001 counts as different, while absDiff adds only the square of 1e-7, which is
// 1e-14.
TEST_F(KohonenTest, DeltaAndEqualCountEveryCoordinateThatDiffersOrEquals) {
  // Row X 5, C b: activations (0.5, 0, 1, 0) against the centre (0.5000001, 0, 0.5, 0.5).
  struct Case {
    const char* x;
    const char* c;
    double distance;
  } cases[] = {
      {"absDiff", "absDiff", 1e-14 + 0.25 + 0.25},
      {"delta", "delta", 1 + 0 + 1 + 1},
      {"equal", "equal", 0 + 1 + 0 + 0},
      {"delta", "equal", 1 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " " + c.c);
    Model m;
    m.clusteringFields = std::string("<ClusteringField field=\"X\" compareFunction=\"") + c.x +
                         "\"/><ClusteringField field=\"C\" compareFunction=\"" + c.c + "\"/>";
    m.clusters = cluster("only", "0.5000001 0 0.5 0.5");
    VEKKohonenNetwork network;
    const VEKModelAssignedCluster r = scored(network, m.text(), kExampleRow);
    // The bound leaves room for rounding, yet is far below the 1 that a wrongly counted coordinate
    // would add.
    EXPECT_NEAR(r.score1, c.distance, 1e-13);
  }
}

TEST_F(KohonenTest, ClustersScoredOnOtherCompareFunctionsKeepSharingTheirSourcesAndCodes) {
  // Clusters compared by delta or equal are measured one by one, outside the interleaved pass.
  for (const char* function : {"delta", "equal", "absDiff"}) {
    SCOPED_TRACE(function);
    Model m;
    m.clusteringFields = std::string("<ClusteringField field=\"X\"/><ClusteringField field=\"C\" compareFunction=\"") +
                         function + "\"/>";
    m.clusters = cluster("first", "0.5 0 0.5 0.5") + cluster("second", "1 1 0 0") + cluster("third", "0 0 0 1");
    VEKKohonenNetwork network;
    scored(network, m.text(), kExampleRow);
    // The row is scored once more, so the sharing has to outlast repeated scoring and not just the
    // load.
    ASSERT_EQ(network.computeActivations(kExampleRow.c_str()), 0);
    const std::vector<VEKKohonenCluster>& clusters = network.getClusters();
    ASSERT_EQ(clusters.size(), 3u);
    for (const VEKKohonenCluster& c : clusters) {
      // Addresses are compared, not contents: a cluster holding its own equal copy would fail.
      EXPECT_EQ(&c.sources.all(), &clusters[0].sources.all());
      EXPECT_EQ(&c.compareFunctions.all(), &clusters[0].compareFunctions.all());
    }
  }
}

// A continuous input adds 1 under the root. A categorical one adds 2 however many categories it
// has, because two different categories differ in two coordinates, but only 1 when it has a single
// neuron. Three continuous inputs and one of five categories thus have 8 neurons and the
// normaliser sqrt(3 + 2).
TEST_F(KohonenTest, TheNormaliserCountsEachKindOfInput) {
  const auto continuous = [](const char* name) {
    return std::string("<DerivedField><NormContinuous field=\"") + name +
           "\"><LinearNorm orig=\"0\" norm=\"0\"/><LinearNorm orig=\"1\" norm=\"1\"/></NormContinuous></DerivedField>";
  };
  // Each value becomes a derived field of its own, and so one neuron.
  const auto discrete = [](const char* name, std::initializer_list<const char*> values) {
    std::string out;
    for (const char* v : values)
      out += std::string("<DerivedField><NormDiscrete field=\"") + name + "\" value=\"" + v + "\"/></DerivedField>";
    return out;
  };
  const std::string dictionary =
      "<DataDictionary><DataField name=\"F\" optype=\"categorical\"><Value value=\"N\"/><Value value=\"Y\"/>"
      "</DataField></DataDictionary>";
  struct Case {
    const char* what;
    bool compatible;
    std::string centerFields, fields;
    int neurons;
    double normaliser;
  } cases[] = {
      {"three continuous and one of five categories", false,
       continuous("A") + continuous("B") + continuous("D") + discrete("F", {"1", "2", "3", "4", "5"}), "ABDF", 8,
       std::sqrt(5.0)},
      {"two categories", false, continuous("A") + discrete("F", {"N", "Y"}), "AF", 3, std::sqrt(3.0)},
      {"two categories of this system's own model", true, continuous("A") + discrete("F", {"N"}), "AF", 2,
       std::sqrt(2.0)},
      {"one category", false, continuous("A") + discrete("F", {"N"}), "AF", 2, std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    m.centerFields = c.centerFields;
    m.schema = "<MiningField name=\"A\"/>";
    m.clusteringFields.clear();
    // Every character of fields is one field name, so the names in these cases must be single
    // letters.
    for (const char* f = c.fields.c_str(); *f; ++f)
      m.clusteringFields += std::string("<ClusteringField field=\"") + *f + "\"/>";
    // The dictionary lists both N and Y while the center fields code only N, so two categories
    // share one neuron and add 1.
    if (c.compatible) {
      m.header = "<Header><Application name=\"Zel\" version=\"1\"/></Header>";
      m.dictionary = dictionary;
    }
    m.clusters = cluster("only", neuralclus_test::zeros(c.neurons), c.neurons);
    VEKKohonenNetwork network;
    // F is absent from the row, and the normaliser must count it all the same.
    scored(network, m.text(), row({{"A", "0.5"}}));
    EXPECT_EQ(network.getNeuronCount(), c.neurons);
    EXPECT_EQ(network.getNormalizer(), c.normaliser);
  }
}

} // namespace
