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
        if (i != j) {
          EXPECT_LT(similarities.getValue(i, j), similarities.getValue(i, i));
        }
    EXPECT_EQ(0, messaging.raised(3184));
  }
}

} // namespace

namespace {

// n rows of one categorical field C taking "v<i % values>" and a second field G always "g".
Rows cycling(int n, int values) {
  Rows rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({"v" + std::to_string(i % values), "g"});
  return rows;
}

TEST(SegmentationModelSetUp, DuplicateNamesAreDroppedWithAWarningEach) {
  Messaging messaging;
  ModelRun run({{"A", VEK_FT_CATEGORICAL}, {"B", VEK_FT_CATEGORICAL}}, threeGroups(5, true));
  run.activeNames.count = 0;
  for (const char* n : {"A", "B", "A"})
    run.activeNames.add(const_cast<char*>(n));
  run.suppNames.add(const_cast<char*>("B"));
  ASSERT_LE(0, run.setUp());
  EXPECT_EQ(2, messaging.raised(3111));
  const VEKArray<char*>& stat = run.model->getStatisticsNames();
  ASSERT_EQ(2, stat.count);
  EXPECT_STREQ("A", stat.items[0]);
  EXPECT_STREQ("B", stat.items[1]);
  EXPECT_EQ(0, run.model->getSupplementaryNames().count);
}

TEST(SegmentationModelSetUp, AThresholdOutsideZeroToOneBecomesOneHalf) {
  // A threshold that is no number lies outside 0..1 too.
  for (double threshold : {-0.1, std::nan(""), HUGE_VAL}) {
    Messaging messaging;
    ModelRun run({{"A", VEK_FT_CATEGORICAL}}, cycling(20, 4));
    run.settings.similarityThreshold = threshold;
    EXPECT_EQ(0, run.setUp()) << threshold; // the warning's status gives way to that of opening the input
    EXPECT_EQ(1, messaging.raised(3142)) << threshold;
    EXPECT_DOUBLE_EQ(0.5, run.model->getSimilarityThreshold()) << threshold;
    EXPECT_EQ(10, run.model->getMaxClusters()); // 0 means the default
  }
}

TEST(SegmentationModelSetUp, FieldsThatHardlyVaryBecomeSupplementaryUnlessTheUserNamedThem) {
  // C: 99 records "common", one "rare"; V varies.
  Rows rows;
  for (int i = 0; i < 100; ++i)
    rows.push_back({i == 50 ? "rare" : "common", "v" + std::to_string(i % 3)});
  const struct {
    int namedByUser;
    bool dropped;
  } cases[] = {{0, true}, {1, false}};
  for (const auto& c : cases) {
    Messaging messaging;
    ModelRun run({{"C", VEK_FT_CATEGORICAL}, {"V", VEK_FT_CATEGORICAL}}, rows);
    VEKArray<int> byUser(0, 2);
    byUser.add(c.namedByUser);
    run.settings.activeFieldsSetByUser = &byUser;
    ASSERT_LE(0, run.setUp());
    EXPECT_EQ(c.dropped ? 1 : 0, messaging.raised(3182));
    EXPECT_EQ(c.dropped ? 1 : 2, run.model->getActiveNames().count);
    EXPECT_EQ(c.dropped ? 1 : 0, run.model->getSupplementaryNames().count);
  }
}

TEST(SegmentationModelSetUp, NoFieldLeftThatVariesFailsTheRun) {
  Messaging messaging;
  ModelRun run({{"A", VEK_FT_CATEGORICAL}, {"B", VEK_FT_CATEGORICAL}}, cycling(60, 1));
  EXPECT_EQ(-2, run.setUp());
  EXPECT_EQ(1, messaging.raised(3183));
  EXPECT_EQ(2, messaging.raised(3182));
}

TEST(SegmentationModelSetUp, ContinuousDistanceUnitIsHalfTheStandardDeviation) {
  // X takes 200 values with a standard deviation of 4 (it turns continuous); Z is constant and
  // named by the user, so it stays active with the smallest unit.
  Rows rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back({std::to_string((i % 2 ? 4.0 : -4.0) + 1e-4 * (i / 2) - 0.01), "7", "c" + std::to_string(i % 2)});
  Messaging messaging;
  ModelRun run({{"X", VEK_FT_NUMERIC}, {"Z", VEK_FT_NUMERIC}, {"C", VEK_FT_CATEGORICAL}}, rows);
  VEKArray<int> byUser(0, 2);
  byUser.add(0);
  byUser.add(1);
  run.settings.activeFieldsSetByUser = &byUser;
  ASSERT_LE(0, run.setUp());
  ASSERT_EQ(1, run.model->getContinuousUnits().count);
  EXPECT_NEAR(2.0, run.model->getContinuousUnits().items[0], 0.01);
  ASSERT_EQ(1, run.model->getDiscreteUnits().count);
  EXPECT_DOUBLE_EQ(0.001, run.model->getDiscreteUnits().items[0]);
  EXPECT_EQ(1, messaging.raised(3106));
}

TEST(SegmentationModelSetUp, ComplementWeightingDividesTheFieldWeightByTheNumberOfValues) {
  Messaging messaging;
  ModelRun run({{"C", VEK_FT_CATEGORICAL}, {"G", VEK_FT_CATEGORICAL}}, cycling(50, 5));
  for (int i = 0; i < 5; ++i)
    run.input.rows[i][1] = "h"; // G varies a little
  VEKArray<double> weights(1.0, 2);
  weights.add(2.0);
  VEKArray<long> flags(0L, 2);
  flags.add(VEK_WT_COMP_PROB);
  run.settings.fieldWeights = &weights;
  run.settings.weightingFlags = &flags;
  ASSERT_LE(0, run.build());
  ASSERT_NE(nullptr, run.model->getCategoricalFieldWeights());
  EXPECT_DOUBLE_EQ(0.4, run.model->getCategoricalFieldWeights()->get(0));
  EXPECT_DOUBLE_EQ(1.0, run.model->getCategoricalFieldWeights()->get(1));
  ASSERT_NE(nullptr, run.result.getDiscrFieldWeights());
  ASSERT_NE(nullptr, run.result.getDiscrValueWeightingTypes());
  EXPECT_EQ(VEK_WT_COMP_PROB, run.result.getDiscrValueWeightingTypes()->get(0));
}

TEST(SegmentationModelSetUp, NoWeightsGivenLeavesTheResultWithoutWeights) {
  Messaging messaging;
  ModelRun run(threeGroupColumns(), threeGroups(10, true));
  ASSERT_LE(0, run.build());
  EXPECT_EQ(nullptr, run.model->getCategoricalFieldWeights());
  EXPECT_EQ(nullptr, run.result.getDiscrFieldWeights());
  EXPECT_EQ(nullptr, run.result.getContFieldWeights());
}

TEST(SegmentationModelSetUp, AnInputWithoutRecordsFailsThePrePass) {
  Messaging messaging;
  ModelRun run({{"A", VEK_FT_CATEGORICAL}}, Rows());
  EXPECT_EQ(-2, run.setUp());
  EXPECT_EQ(1, messaging.raised(3101));
}

TEST(SegmentationModelSetUp, WithoutAMessageFacilityNothingRuns) {
  ASSERT_EQ(0, VEKMsg::instanceExists());
  ModelRun run({{"A", VEK_FT_CATEGORICAL}}, cycling(20, 4));
  EXPECT_EQ(-2, run.setUp());
}

TEST(SegmentationModelTables, DiscreteCellsFollowTheUnitAndTheCycle) {
  Rows rows;
  for (int i = 0; i < 30; ++i)
    rows.push_back({i % 3 == 0 ? "1" : i % 3 == 1 ? "2" : "7"});
  Messaging messaging;
  ModelRun run({{"D", VEK_FT_NUMERIC}}, rows);
  VEKArray<double> units(-1.0, 2);
  units.add(1.0); // absolute: the width-unit type stays 0
  run.settings.distanceUnits = &units;
  ASSERT_LE(0, run.setUp());
  const VEKSimilarityMatrix* m = run.model->getDiscreteMatrix(0);
  ASSERT_NE(nullptr, m);
  EXPECT_DOUBLE_EQ(1.0, m->cell(0, 0));
  EXPECT_NEAR(0.5, m->cell(1, 0), 1e-9);
  EXPECT_NEAR(std::pow(2.0, -36), m->cell(2, 0), 1e-8 * std::pow(2.0, -36));
  EXPECT_NEAR(std::pow(2.0, -25), m->cell(2, 1), 1e-8 * std::pow(2.0, -25));
  EXPECT_DOUBLE_EQ(m->cell(1, 0), m->cell(0, 1));
}

TEST(SegmentationModelResult, CentreEntriesOfACategoricalFieldAreItsShares) {
  // Group one takes x and z for C, group two y; three fields agree within each group.
  Rows rows;
  for (int i = 0; i < 40; ++i) {
    const bool one = i % 2 == 0;
    const std::string g = one ? "g1" : "g2";
    rows.push_back({one ? (i % 4 == 0 ? "x" : "z") : "y", g, g, g});
  }
  Messaging messaging;
  ModelRun run({{"C", VEK_FT_CATEGORICAL}, {"G1", VEK_FT_CATEGORICAL}, {"G2", VEK_FT_CATEGORICAL},
                {"G3", VEK_FT_CATEGORICAL}},
               rows);
  ASSERT_LE(0, run.build());
  const VEKDCluster* one = clusterNamed(run.result.getClusters(), "1");
  ASSERT_NE(nullptr, one);
  const VEKArray<double>* centre = one->getCenterVector();
  ASSERT_NE(nullptr, centre);
  ASSERT_EQ(9, centre->count); // C: x, y, z; G1..G3: g1, g2
  EXPECT_DOUBLE_EQ(0.5, centre->items[0]);
  EXPECT_DOUBLE_EQ(0.0, centre->items[1]);
  EXPECT_DOUBLE_EQ(0.5, centre->items[2]);
  ASSERT_NE(nullptr, run.result.getCenterFields());
  ASSERT_EQ(9, run.result.getCenterFields()->count);
  EXPECT_STREQ("y", run.result.getCenterFields()->items[1]->categoryValue);
}

// ---- passes ----------------------------------------------------------------------------------------

TEST(SegmentationModelPasses, EdgeCasesOfTheAssignment) {
  const struct {
    const char* what;
    Rows rows;
    long maxClusters;
    size_t segments;
    long firstCount;
  } cases[] = {
      {"one record", {{"a", "b"}}, 0, 1, 1},
      {"one cluster allowed", threeGroups(5, true), 1, 1, 15},
      {"two clusters allowed", threeGroups(5, false), 2, 2, 5},
  };
  for (const auto& c : cases) {
    Messaging messaging;
    std::vector<Column> columns = threeGroupColumns();
    columns.resize(c.rows[0].size());
    ModelRun run(columns, c.rows);
    VEKArray<int> byUser(0, 2); // keep every field, whatever its values
    for (int i = 0; i < 4; ++i)
      byUser.add(1);
    run.settings.activeFieldsSetByUser = &byUser;
    run.settings.maxClusters = c.maxClusters;
    ASSERT_EQ(0, run.build()) << c.what;
    EXPECT_EQ(c.segments, run.model->getSegments().size()) << c.what;
    EXPECT_EQ(c.firstCount, run.model->getSegments()[0]->getRecordCount()) << c.what;
    EXPECT_EQ(1, run.result.getNbOfPasses()) << c.what;
  }
}

TEST(SegmentationModelPasses, RecordsWithoutComparableValuesJoinNoSegment) {
  Messaging messaging;
  Rows rows = threeGroups(10, true);
  for (int i = 0; i < 12; ++i)
    rows.push_back({"", "", "", ""});
  ModelRun run(threeGroupColumns(), rows);
  ASSERT_EQ(0, run.build());
  EXPECT_EQ(12, run.model->getRecordsWithoutValues());
  EXPECT_EQ(10, messaging.raised(3135)); // the first ten of pass 1
  EXPECT_EQ(1, messaging.raised(3184));
  long members = 0;
  for (VEKSSegment* s : run.model->getSegments())
    members += s->getRecordCount();
  EXPECT_EQ(30, members);
}

// While it lives, the runs' clock stands still: what the time control decides follows from the
// predictions alone, however fast or loaded the machine is.
struct FrozenClock {
  FrozenClock() { VEKTimer::setClock([] { return 0.0; }); }
  ~FrozenClock() { VEKTimer::setClock(nullptr); }
};

TEST(SegmentationModelPasses, ATimeLimitAddsPassesUntilFewRecordsMove) {
  FrozenClock clock;
  setenv("ORX_MACHINE_FACTOR", "1e-9", 1);
  Messaging messaging;
  ModelRun run(threeGroupColumns(), threeGroups(30, true));
  run.settings.maxExecTime = 60;
  ASSERT_EQ(0, run.build());
  unsetenv("ORX_MACHINE_FACTOR");
  // Pass 2 moves no record: its fraction does not fall below pass 1's, so the passes stop.
  EXPECT_EQ(2, run.result.getNbOfPasses());
  EXPECT_EQ(0.0, run.model->getMovedFraction());
  EXPECT_EQ(3u, run.model->getSegments().size());
}

TEST(SegmentationModelPasses, APredictedTimeAboveTheLimitSamplesOrFails) {
  // 600 records of 4 fields, 7 comparisons a record: the set-up predicts about 74,400 c1 seconds
  // (c1 = 5 times the machine factor). The sample is drawn at random: 600 records keep its size
  // within a few percent of the planned share, so that the estimates after it stay below the limit.
  const struct {
    const char* factor;
    double minPercent;
    short status;
    bool sampled;
  } cases[] = {
      {"1", 100.0, -2, false},         // far too slow, no sampling allowed: 3181
      {"0.000215", 100.0, -2, false},  // 80 s predicted for 60 s, no sampling allowed
      {"0.000215", 10.0, 0, true},     // 60 % of the records
      {"1", 10.0, -2, false},          // 60 s are far below 10 % of the prediction: no sampling, 3181
  };
  FrozenClock clock;
  for (const auto& c : cases) {
    setenv("ORX_MACHINE_FACTOR", c.factor, 1);
    Messaging messaging;
    ModelRun run(threeGroupColumns(), threeGroups(200, true));
    run.settings.maxExecTime = 1;
    run.settings.minPercentData = c.minPercent;
    EXPECT_EQ(c.status, run.setUp()) << c.factor << " " << c.minPercent;
    EXPECT_EQ(c.status < 0 ? 1 : 0, messaging.raised(3181));
    if (c.status == 0) {
      EXPECT_EQ(c.sampled, run.model->getNumberOfRecords() < 500) << run.model->getNumberOfRecords();
    }
  }
  unsetenv("ORX_MACHINE_FACTOR");
}

TEST(SegmentationModelTime, SamplingPercentages) {
  const struct {
    int64_t predicted;
    double allowed, minPercent;
    long percent;
  } cases[] = {{200, 60, 10, 24}, {1000, 60, 10, 0}, {200, 60, 100, 0}, {50, 60, 10, 0},
               {100, 60, 50, 50}, {120, 60, 45, 45}};
  for (const auto& c : cases)
    EXPECT_EQ(c.percent, vekSamplingPercent(c.predicted, c.allowed, c.minPercent))
        << c.predicted << " " << c.allowed << " " << c.minPercent;
}

// 1000 records, 4 active of 5 fields (1 continuous), 7 comparisons a record, 3 s elapsed.
VEKSTimeInputs thousandRecords(long phase) {
  VEKSTimeInputs in;
  in.records = 1000;
  in.comparisonsPerRecord = 7;
  in.nA = 4;
  in.nF = 5;
  in.nX = 1;
  in.elapsed = 3.0;
  in.phase = phase;
  return in;
}

TEST(SegmentationModelTime, EstimatesByPhase) {
  VEKSTimeInputs in = thousandRecords(VEK_PHASE_SETUP);
  VEKSTimeEstimate e = vekEstimateTime(in);
  EXPECT_DOUBLE_EQ(5 * 1000 * 1e-6, e.statTime);
  EXPECT_DOUBLE_EQ((4 * 7 * 2.0 + 5) * 1000 * 1e-6, e.trainTime);
  EXPECT_EQ(static_cast<int64_t>(2 * e.trainTime + e.statTime + 3.0), e.predicted);
  in.phase = VEK_PHASE_END;
  EXPECT_EQ(3, vekEstimateTime(in).predicted);
  in.phase = 4711;
  EXPECT_EQ(0, vekEstimateTime(in).known);
  // Segmentation: counts beyond 32 bits recalibrate the comparison cost without overflow; nothing
  // counted keeps the cost.
  in.phase = VEK_PHASE_SEGMENTATION;
  in.elapsed = 100.0;
  in.visits = 3000;
  in.comparisons = int64_t(10) * 1000 * 1000 * 1000;
  in.prePasses = 1;
  e = vekEstimateTime(in);
  EXPECT_GT(e.c2, 0.0);
  EXPECT_LT(e.c2, 2.0);
  in.visits = in.comparisons = 0;
  EXPECT_DOUBLE_EQ(2.0, vekEstimateTime(in).c2);
  EXPECT_EQ(int64_t(1), vekExtraPasses(10.0, 8, 1.0)); // 2 s left, 1.2 s a pass
  EXPECT_EQ(int64_t(2), vekExtraPasses(10.0, 8, 0.0));
}

// The pre-pass, segmentation and final-pass estimates with numbers worked out by hand from the cost
// model.
TEST(SegmentationModelTime, EstimatesOfThePassPhases) {
  VEKSTimeInputs in = thousandRecords(VEK_PHASE_STATISTICS);
  in.readInPass = 400;
  in.statisticsComplete = 0;
  VEKSTimeEstimate e = vekEstimateTime(in);
  EXPECT_NEAR(0.004, e.statTime, 1e-15);   // 600 records left plus the histogram pass: (600 + 200) * 5e-6
  EXPECT_NEAR(0.061, e.trainTime, 1e-15);  // (1 + 7 * 2 * 4 / 5) * 1000 * 5e-6
  EXPECT_EQ(3, e.predicted);
  in.readInPass = 1500; // more records than expected: they are the number of records
  in.statisticsComplete = 1;
  e = vekEstimateTime(in);
  EXPECT_EQ(0.0, e.statTime);
  EXPECT_NEAR(0.0915, e.trainTime, 1e-15);

  // The counts of a run so far: phase, seconds, record visits, comparisons, records of this pass.
  auto after = [&in](long phase, double elapsed, int64_t visits, int64_t comparisons, int64_t read) {
    in.phase = phase;
    in.elapsed = elapsed;
    in.visits = visits;
    in.comparisons = comparisons;
    in.readInPass = read;
  };
  after(VEK_PHASE_SEGMENTATION, 100.0, 3000, 20000, 0);
  in.prePasses = 2;
  in.segments = 6;
  e = vekEstimateTime(in);
  // c2 = (100 - 6 * 1000 * 1e-6) / ((3000 - 2000) * 5 + 20000 * 4) / 1e-6
  EXPECT_NEAR(1176.4, e.c2, 1e-9);
  const double t = 100.0 / (20000 * e.c2 * 0.8 + 3000);
  EXPECT_NEAR(t * 1000, e.trainTime, 1e-15);
  EXPECT_NEAR((6 * e.c2 * 0.8 + 1) * 1000 * t, e.resultTime, 1e-12);
  EXPECT_EQ(130, e.predicted);
  EXPECT_EQ(96, vekExtraPasses(3600.0, e.predicted, e.resultTime));

  after(VEK_PHASE_FINAL_PASS, 50.0, 2500, 9000, 200);
  in.c2 = 3.5;
  e = vekEstimateTime(in);
  EXPECT_NEAR(50.0 / (9000 * 3.5 * 0.8 + 2500) * 800, e.resultTime, 1e-12);
  EXPECT_EQ(51, e.predicted);
}

} // namespace

namespace {

TEST(SegmentationModelResult, ClusterNamesCountFromOneInCurrentModelsAndFromZeroInOlderOnes) {
  const struct {
    double version;
    const char* first;
    const char* last;
  } cases[] = {{8.1, "1", "3"}, {8.0, "0", "2"}, {6.0, "0", "2"}};
  for (const auto& c : cases) {
    Messaging messaging;
    ModelRun run(threeGroupColumns(), threeGroups(20, true));
    run.result.setApplicationVersion(c.version);
    ASSERT_EQ(0, run.build()) << c.version;
    const VEKArray<VEKDCluster*>* clusters = run.result.getClusters();
    ASSERT_NE(nullptr, clusters);
    ASSERT_EQ(3, clusters->count) << c.version;
    EXPECT_STREQ(c.first, clusters->items[0]->getName());
    EXPECT_STREQ(c.last, clusters->items[2]->getName());
  }
}

} // namespace

namespace {

TEST(SegmentationModelResult, SegmentsMadeFromTheResultHaveTheCentresOfItsClusters) {
  Messaging messaging;
  ModelRun run(threeGroupColumns(), threeGroups(20, true));
  ASSERT_EQ(0, run.build());
  ASSERT_EQ(3u, run.model->getSegments().size());
  EXPECT_EQ(0, run.model->createSegmentsFromResult(&run.result));
  ASSERT_EQ(6u, run.model->getSegments().size());
  for (size_t i = 0; i < 3; ++i) {
    std::unique_ptr<VEKArray<double>> built(run.model->segmentFieldMeans(*run.model->getSegments()[i]));
    std::unique_ptr<VEKArray<double>> read(run.model->segmentFieldMeans(*run.model->getSegments()[i + 3]));
    ASSERT_EQ(built->count, read->count);
    for (long k = 0; k < built->count; ++k)
      EXPECT_NEAR(built->items[k], read->items[k], 1e-9) << i << " " << k;
    // A segment is most like the one it was read from, exactly as like as to itself.
    const double own = run.model->segmentSimilarity(run.model->getSegments()[i], run.model->getSegments()[i + 3]);
    EXPECT_NEAR(run.model->segmentSimilarity(run.model->getSegments()[i], run.model->getSegments()[i]), own, 1e-12);
    for (size_t j = 0; j < 3; ++j)
      if (j != i) {
        EXPECT_LT(run.model->segmentSimilarity(run.model->getSegments()[j], run.model->getSegments()[i + 3]), own);
      }
  }
  EXPECT_EQ(-2, run.model->createSegmentsFromResult(nullptr));
}

} // namespace
