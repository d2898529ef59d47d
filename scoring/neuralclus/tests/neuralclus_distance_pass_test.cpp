// The distance pass that scoring runs (clusters over the same activations measured side by side)
// against the cluster-by-cluster computation: every distance must be the same double, bit for bit.
// The models have one cluster, odd counts that leave a lane of a pair empty, a full group and more
// clusters than one group holds, plain and squared distances, and fields compared by other functions
// than the difference (those clusters are measured on their own).
#include <string>
#include <vector>

#include "scoring/neuralclus/tests/neuralclus_test_support.h"

namespace {

using neuralclus_test::cluster;
using neuralclus_test::KohonenTest;
using neuralclus_test::Model;
using neuralclus_test::row;

class DistancePassTest : public KohonenTest {};

TEST_F(DistancePassTest, EveryDistanceIsTheClusterByClusterOne) {
  const char* centres[] = {"0.5 0 0.5 0.5", "1 1 0 0",    "0.1 0 1 0",       "0.7 0.3 0.3 0.3", "0.25 0 0 1",
                           "0.9 1 1 1",     "0.3 1 0 1",  "0.45 0.5 0.5 0", "0.05 0 1 1",      "0.6 0.2 0.1 0.9",
                           "1 0 0 0"};
  const auto first = [&centres](int count) {
    std::string clusters;
    for (int k = 0; k < count; ++k)
      clusters += cluster("c" + std::to_string(k + 1), centres[k]);
    return clusters;
  };
  struct Case {
    std::string name;
    Model model;
    int clusters;
  };
  std::vector<Case> cases;
  for (int count : {1, 3, 6, 8, 11}) {
    Model squared;
    squared.clusters = first(count);
    Model plain = squared;
    plain.measure = "<ComparisonMeasure kind=\"distance\"><euclidean/></ComparisonMeasure>";
    const std::string n = std::to_string(count);
    cases.push_back({"squared " + n, squared, count});
    cases.push_back({"plain " + n, plain, count});
  }
  Model delta;
  delta.clusters = first(6);
  delta.clusteringFields = "<ClusteringField field=\"X\" compareFunction=\"absDiff\"/>"
                           "<ClusteringField field=\"C\" compareFunction=\"delta\"/>";
  cases.push_back({"delta", delta, 6});
  const std::string rows[] = {row({{"X", "5"}, {"C", "b"}}), row({{"X", "1.7"}, {"C", "c"}}),
                              row({{"X", "9.3"}, {"C", "z"}}), row({{"X", "0.3333333333333333"}})};
  for (const Case& c : cases) {
    VEKKohonenNetwork network;
    ASSERT_EQ(load(network, c.model.text()), 0) << c.name;
    ASSERT_EQ(network.getClusterCount(), c.clusters) << c.name;
    for (const std::string& r : rows) {
      ASSERT_EQ(network.computeActivations(r.c_str()), 0) << c.name << " " << r;
      std::vector<VEKKohonenCluster> clusters = network.getClusters();
      for (size_t k = 0; k < clusters.size(); ++k) {
        clusters[k].computeDistance();
        EXPECT_EQ(network.getClusters()[k].distance, clusters[k].distance) << c.name << " cluster " << k + 1 << " " << r;
      }
    }
  }
}

} // namespace
