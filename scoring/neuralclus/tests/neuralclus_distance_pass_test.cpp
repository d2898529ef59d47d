// The distance pass that scoring runs (clusters over the same activations measured side by side)
// against the cluster-by-cluster computation: every distance must be the same double, bit for bit.
// The models have more clusters than one group holds, plain and squared distances, and fields
// compared by other functions than the difference (those clusters are measured on their own).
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
  const std::string six = cluster("c1", "0.5 0 0.5 0.5") + cluster("c2", "1 1 0 0") + cluster("c3", "0.1 0 1 0") +
                          cluster("c4", "0.7 0.3 0.3 0.3") + cluster("c5", "0.25 0 0 1") + cluster("c6", "0.9 1 1 1");
  Model squared;
  squared.clusters = six;
  Model plain = squared;
  plain.measure = "<ComparisonMeasure kind=\"distance\"><euclidean/></ComparisonMeasure>";
  Model delta = squared;
  delta.clusteringFields = "<ClusteringField field=\"X\" compareFunction=\"absDiff\"/>"
                           "<ClusteringField field=\"C\" compareFunction=\"delta\"/>";
  const struct {
    const char* name;
    Model model;
  } cases[] = {{"squared", squared}, {"plain", plain}, {"delta", delta}};
  const std::string rows[] = {row({{"X", "5"}, {"C", "b"}}), row({{"X", "1.7"}, {"C", "c"}}),
                              row({{"X", "9.3"}, {"C", "z"}})};
  for (const auto& c : cases) {
    VEKKohonenNetwork network;
    ASSERT_EQ(load(network, c.model.text()), 0) << c.name;
    ASSERT_EQ(network.getClusterCount(), 6) << c.name;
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
