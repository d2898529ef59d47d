// Every row's distances, best and second cluster, scores, qualities and confidence against the
// independent computation of distance_check.py (its output is checked in as distance_expected.txt).
// The fixture models cover squared and plain Euclidean distances, continuous inputs with several
// points and bounds, categorical inputs of two to four categories, the delta and equal compare
// functions, a model-wide compare function, version 1.1 ordering and this system's own models.
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

#include "scoring/neuralclus/tests/neuralclus_test_support.h"

namespace {

using neuralclus_test::close;
using neuralclus_test::KohonenTest;

class DistanceTest : public KohonenTest {
protected:
  void SetUp() override {
    KohonenTest::SetUp();
    for (const std::string& line : readLines(std::string(VEK_NEURALCLUS_TEST_DIR) + "/distance_rows.txt")) {
      std::istringstream in(line);
      std::string file;
      size_t row = 0;
      in >> file >> row >> std::ws;
      rows[file].resize(row + 1);
      std::getline(in, rows[file][row]);
    }
    for (const std::string& line : readLines(std::string(VEK_NEURALCLUS_TEST_DIR) + "/distance_expected.txt")) {
      std::istringstream in(line);
      std::string file, key, value;
      size_t row = 0;
      in >> file >> row >> key >> value;
      std::vector<std::map<std::string, double>>& list = expected[file];
      list.resize(std::max(list.size(), row + 1));
      list[row][key] = std::stod(value);
    }
  }

  std::map<std::string, std::vector<std::string>> rows;
  std::map<std::string, std::vector<std::map<std::string, double>>> expected;
};

TEST_F(DistanceTest, EveryRowMatchesTheIndependentComputation) {
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& [file, documents] : rows) {
    SCOPED_TRACE(file);
    auto network = std::make_unique<VEKKohonenNetwork>();
    ASSERT_EQ(load(*network, neuralclus_test::fixture(file)), 0) << VEKMsg::getLastMessageNumber();
    VEKModelAssignedCluster r;
    // Rows are scored in order and once more backwards: nothing of one row may leak into the next.
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < documents.size(); ++i) {
        const size_t at = pass == 0 ? i : documents.size() - 1 - i;
        SCOPED_TRACE(documents[at]);
        const std::map<std::string, double>& e = expected[file][at];
        ASSERT_EQ(network->computeActivations(documents[at].c_str()), 0);
        network->assignCluster(r);
        const std::vector<VEKKohonenCluster>& clusters = network->getClusters();
        for (size_t c = 0; c < clusters.size(); ++c) {
          const double want = e.at("d" + std::to_string(c + 1));
          EXPECT_TRUE(close(clusters[c].distance, want)) << "cluster " << c + 1 << ": " << clusters[c].distance
                                                         << " expected " << want;
        }
        EXPECT_TRUE(close(network->getNormalizer(), e.at("=normalizer")));
        ASSERT_EQ(r.clusterId1Set + r.score1Set + r.clusterId2Set + r.score2Set + r.quality1Set + r.confidenceSet, 6);
        EXPECT_EQ(r.clusterId1, static_cast<long>(e.at("=id1")));
        EXPECT_EQ(r.clusterId2, static_cast<long>(e.at("=id2")));
        const std::pair<double, const char*> values[] = {{r.score1, "=score1"}, {r.score2, "=score2"},
                                                         {r.quality1, "=q1"},    {r.confidence, "=conf"},
                                                         {r.qualities.at(r.clusterId1), "=q1"},
                                                         {r.qualities.at(r.clusterId2), "=q2"}};
        for (const auto& [actual, key] : values)
          EXPECT_TRUE(close(actual, e.at(key))) << key << ": " << actual << " expected " << e.at(key);
        EXPECT_EQ(r.qualities.size(), 2u);
      }
  }
}

} // namespace
