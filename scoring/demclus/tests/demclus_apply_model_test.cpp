// A stored demographic model loaded for apply in process: every row's best cluster and its
// Condorcet value and similarity, as processOneRecord gives them, against each cluster's own
// comparison of the same row.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/records/single_record_feeder.h"
#include "kernels/demclus/segmentation_model.h"
#include "results/clustering_result.h"
#include "scoring/demclus/demclus_kernel.h"
#include "scoring/demclus/tests/demclus_fixture.h"

namespace {

using demclus_scoring_test::DemoClusScoringTest;

// Builds and stores a model, loads it for apply and feeds six rows one by one into the model's own
// fields. For each row processOneRecord picks the clusters first; then every segment compares the
// same field values by itself, with no new row fed in between.
TEST_F(DemoClusScoringTest, TheLoadedModelChoosesAsEachClustersOwnComparison) {
  insertCustomers(20);
  build("seg");
  const demclus_scoring_test::StoredPmml stored(storedModel("seg"));
  short rc = 0;
  VEKSSegmentationModel model(rc, 2);
  VEKDClusteringResult* read = nullptr;
  ASSERT_GE(model.loadForApply(stored.pmml, &stored.language, read), 0);
  std::unique_ptr<VEKDClusteringResult> result(read);
  VEKDSingleRecordFeeder feeder;
  ASSERT_GE(vekDemoClusFeedFields(model, feeder), 0);
  // The third to fifth rows each leave out one column (b, a, x); the last repeats the first after
  // the others have passed through the same fields.
  const char* rows[] = {
      "<row><column name=\"a\">a0</column><column name=\"b\">b0</column><column name=\"x\">1</column></row>",
      "<row><column name=\"a\">a1</column><column name=\"b\">b2</column><column name=\"x\">25.5</column></row>",
      "<row><column name=\"a\">a2</column><column name=\"x\">-400</column></row>",
      "<row><column name=\"b\">b1</column><column name=\"x\">1e6</column></row>",
      "<row><column name=\"a\">unseen</column><column name=\"b\">b0</column></row>",
      "<row><column name=\"a\">a0</column><column name=\"b\">b0</column><column name=\"x\">1</column></row>",
  };
  const VEKSSegmentationModel::Segments& segments = model.getSegments();
  // With three segments, at least one is neither best nor second and is held only to the upper
  // bound below.
  ASSERT_EQ(segments.size(), 3u);
  for (const char* row : rows) {
    ASSERT_GE(feeder.setRecordValues(row), 0) << row;
    int32_t notAssigned = 0;
    ASSERT_EQ(model.processOneRecord(0, 1, &notAssigned), 0) << row;
    const long best = model.getBestSegment();
    ASSERT_GE(best, 0) << row;
    const double bestSimilarity = segments[best]->getSimilarity();
    // Both similarities are copied before the loop, so the segments' own comparisons cannot change
    // the expected values. Without a second segment (negative index) the 0.0 is never compared.
    const double secondSimilarity = model.getSecondSegment() >= 0 ? segments[model.getSecondSegment()]->getSimilarity() : 0.0;
    for (size_t i = 0; i < segments.size(); ++i) {
      double score = 0.0, similarity = 0.0;
      int any = 0;
      segments[i]->recordSimilarity81(&model.getContinuousFields(), &model.getDiscreteFields(),
                                      &model.getCategoricalFields(), score, similarity, any);
      // A tie with the best score passes.
      EXPECT_LE(score, model.getBestScore()) << row << " cluster " << i;
      if (static_cast<long>(i) == best) {
        // Equality is exact, without tolerance: a change to the arithmetic of only one path can
        // fail here by a rounding difference.
        EXPECT_EQ(score, model.getBestScore()) << row;
        EXPECT_EQ(similarity, bestSimilarity) << row;
      } else if (static_cast<long>(i) == model.getSecondSegment()) {
        EXPECT_EQ(score, model.getSecondScore()) << row;
        EXPECT_EQ(similarity, secondSimilarity) << row;
      }
    }
  }
}

} // namespace
