// The version-6 neural clustering conversion: a clustering result text and a saved Kohonen agent
// become a ClusteringModel whose centres are the map's non-zero units and whose scoring gives the
// distances the map itself computes; units that match the clusters in no way write nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/message.h"
#include "common/tests/test_support.h"
#define VEK_RESULTS_GOLDEN ""
#include "results/tests/clustering_test_support.h"
#include "scoring/neural/neural_agent.h"
#include "scoring/neural/neural_v6_convert.h"
#include "scoring/neuralclus/kohonen_network.h"

namespace {

class SavingAgent : public VEKNeuralAgent {
public:
  SavingAgent() : VEKNeuralAgent("SegmentationAgent") {}
  VEKNeuralModelWriter* getModelWriter() override { return nullptr; }
};

class NeuralClusConvertTest : public MessageInstanceTest {
protected:
  std::string path(const char* name) {
    return ::testing::TempDir() + "neural_clus_" + std::to_string(::getpid()) + name;
  }
  void TearDown() override {
    std::remove(path(".txt").c_str());
    std::remove(path(".pmml").c_str());
    MessageInstanceTest::TearDown();
  }
  // The fixture's result (inputs: COLOR as three indicators, SIZE numeric: four neurons) followed by
  // an agent whose map holds the given units.
  short convert(const std::vector<std::vector<double>>& units, KohonenMapNetwork& map, std::string& pmml) {
    ClusteringFixture fixture;
    VEKDClusteringResult result;
    fixture.fill(result);
    result.setResultType(VEK_RT_NEURAL_CLUSTERING);
    std::ostringstream text;
    EXPECT_EQ(result.writeResultsText(text), 0);
    map.setShape(static_cast<long>(units[0].size()), static_cast<long>(units.size()));
    map.weights().clear();
    for (const auto& u : units)
      map.weights().insert(map.weights().end(), u.begin(), u.end());
    VEKNeuralImportFilter import("Import");
    SavingAgent agent;
    agent.addTuqObject(&import);
    agent.addTuqObject(&map);
    EXPECT_EQ(agent.save(text), 1);
    std::ofstream(path(".txt"), std::ios::binary) << text.str();
    std::remove(path(".pmml").c_str());
    VEKMsg::resetMessage();
    const short rc = vekNeuralClusConvertV6(path(".txt").c_str(), path(".pmml").c_str());
    std::ifstream written(path(".pmml"), std::ios::binary);
    pmml = written ? std::string(std::istreambuf_iterator<char>(written), {}) : std::string();
    return rc;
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
