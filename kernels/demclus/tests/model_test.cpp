// The segmentation model over records: set-up (duplicates, fields that do not vary, distance units,
// threshold), the passes and their stop rules, the edge cases of the assignment, the similarity
// tables, the quality and what lands in the clustering result.
#include <gtest/gtest.h>

#include <cmath>

#include "kernels/demclus/tests/rows_input.h"
#include "results/similarity_matrix.h"

using namespace demclus_test;

namespace {

const VEKDCluster* clusterNamed(const VEKArray<VEKDCluster*>* clusters, const char* name) {
  for (long i = 0; clusters != nullptr && i < clusters->count; ++i)
    if (std::string(clusters->items[i]->getName()) == name)
      return clusters->items[i];
  return nullptr;
}

TEST(SegmentationModel, ThreeSeparatedGroupsGiveThreeClustersAtTheirMeans) {
  for (bool interleaved : {false, true}) {
    Messaging messaging;
    ModelRun run(threeGroupColumns(), threeGroups(40, interleaved));
    ASSERT_EQ(0, run.build()) << interleaved;
    ASSERT_EQ(3u, run.model->getSegments().size());
    for (VEKSSegment* s : run.model->getSegments())
      EXPECT_EQ(40, s->getRecordCount());
    EXPECT_EQ(1, run.result.getNbOfPasses()); // no time limit: one pass
    EXPECT_GT(run.result.quality, 0.9);
    EXPECT_DOUBLE_EQ(run.model->getLastQuality(), run.result.quality);
    const VEKArray<VEKDCluster*>* clusters = run.result.getClusters();
    ASSERT_NE(nullptr, clusters);
    ASSERT_EQ(3, clusters->count);
    ASSERT_NE(nullptr, run.result.getFinalPassClusters());
    EXPECT_EQ(3, run.result.getFinalPassClusters()->count);
    // Centre: X, D, then A's three indicators and B's three.
    for (int g = 0; g < 3; ++g) {
      const VEKDCluster* c = clusterNamed(clusters, std::to_string(g + 1).c_str());
      ASSERT_NE(nullptr, c) << g;
      const VEKArray<double>* centre = c->getCenterVector();
      ASSERT_NE(nullptr, centre);
      ASSERT_EQ(8, centre->count);
      // Segments open in the order of their first record: group g is segment g.
      EXPECT_NEAR(100.0 * g, centre->items[0], 1.0) << g;
      EXPECT_DOUBLE_EQ(1.0 + 4 * g, centre->items[1]) << g;
      for (int v = 0; v < 3; ++v) {
        EXPECT_DOUBLE_EQ(v == g ? 1.0 : 0.0, centre->items[2 + v]);
        EXPECT_DOUBLE_EQ(v == g ? 1.0 : 0.0, centre->items[5 + v]);
      }
      EXPECT_GT(c->quality, 0.9);
    }
    // One row and column per cluster; a cluster is most like itself.
    const VEKMatrix<double>& similarities = run.result.getClusterSimilarities();
    ASSERT_EQ(3, similarities.getNbRows());
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 3; ++j)
        if (i != j)
          EXPECT_LT(similarities.getValue(i, j), similarities.getValue(i, i));
    EXPECT_EQ(0, messaging.raised(3184));
  }
}

} // namespace
