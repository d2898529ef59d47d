// The version-6 neural clustering conversion: a clustering result text and a saved Kohonen agent
// become a ClusteringModel whose centres are the map's non-zero units and whose scoring gives the
// distances the map itself computes; units that match the clusters in no way write nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "scoring/neural/neural_v6_convert.h"
#include "scoring/neural/tests/neural_v6_files.h"
#include "scoring/neuralclus/kohonen_network.h"

namespace {

class NeuralClusConvertTest : public neural_v6_test::ConvertTest {
protected:
  // The fixture's result followed by an agent whose map holds the given units.
  short convert(const std::vector<std::vector<double>>& units, KohonenMapNetwork& map, std::string& pmml) {
    return ConvertTest::convert(vekNeuralClusConvertV6, neural_v6_test::kohonenFile(units, map), pmml);
  }
};

TEST_F(NeuralClusConvertTest, ZeroUnitIsSkippedAndScoresEqualTheMapsDistances) {
  KohonenMapNetwork map("KMapNetwork");
  std::string pmml;
  // The written model compares the COLOR indicators by equality (as the clustering result describes
  // categorical fields), which agrees with the map's Euclidean distance for indicator weights of 0
  // and 1; the SIZE weights are fractional.
  const std::vector<std::vector<double>> units = {
      {1, 0, 0, 0.25}, {0, 0, 0, 0}, {0, 1, 0, 1.0 / 3}, {0, 0, 1, 0.8}};
  ASSERT_EQ(convert(units, map, pmml), 0) << VEKMsg::getLastMessage().c_str();
  VEKKohonenNetwork network;
  VEKLangContext context;
  VEKDMemData block;
  block.data = const_cast<char*>(pmml.data());
  block.length = static_cast<long>(pmml.size());
  ASSERT_EQ(network.loadPMML(block, &context), 0) << VEKMsg::getLastMessage().c_str() << "\n" << pmml;
  ASSERT_EQ(network.getClusterCount(), 3);
  const std::vector<int> unitOfCluster = {0, 2, 3};
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(network.getClusters()[c].center, units[unitOfCluster[c]]);
  const char* rows[] = {
      "<row><column name=\"COLOR\">green</column><column name=\"SIZE\">2</column></row>",
      "<row><column name=\"COLOR\">red</column><column name=\"SIZE\">3.25</column></row>",
      "<row><column name=\"COLOR\">pink</column><column name=\"SIZE\">1.7</column></row>",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    ASSERT_EQ(network.computeActivations(row), 0);
    const std::vector<double> own = map.distances(network.getActivations());
    for (int c = 0; c < 3; ++c) {
      const VEKKohonenCluster& cluster = network.getClusters()[c];
      const double expected = cluster.squaredDistance ? own[unitOfCluster[c]] * own[unitOfCluster[c]]
                                                      : own[unitOfCluster[c]];
      EXPECT_LE(std::fabs(cluster.distance - expected), 1e-12 * std::max(1.0, std::fabs(expected)));
    }
  }
}

TEST_F(NeuralClusConvertTest, UnitsThatMatchNoClusteringWriteNothing) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> units;
  };
  const Case cases[] = {
      {"four non-zero units for three clusters", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"a centre shorter than the inputs", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KohonenMapNetwork map("KMapNetwork");
    std::string pmml;
    EXPECT_EQ(convert(c.units, map, pmml), -2);
    EXPECT_EQ(pmml, "");
  }
}

}  // namespace
