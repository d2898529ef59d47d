// A clustering result as a clustering kernel leaves it: COLOR and SIZE active, AGE inactive, three
// clusters made after the segmentation passes (use mode 2) and again after the final pass (use mode
// 1) with counted records, centre vectors, qualities, a cluster similarity matrix and weights.
#pragma once

#include "results/clustering_result.h"
#include "results/tests/result_test_support.h"

struct ClusteringFixture {
  GoldenFields fields;

  //! Fills the result (created by the caller, named and typed) as a kernel run would.
  void fill(VEKDClusteringResult& result) {
    result.setResultType(VEK_RT_DEMOGRAPHIC_CLUSTERING);
    VEKArray<long> categoricalIndicators = arrayOf<long>({0, 0});
    VEKArray<long> numericIndicators = arrayOf<long>({-1});
    ASSERT_EQ(fields.initialize(result, &categoricalIndicators, &numericIndicators), 0);
    const char* names[] = {"1", "2", "3"};
    short rc = 0;
    for (VEK_ClusterUseMode mode : {VEK_CU_MODEL, VEK_CU_FINAL_PASS})
      for (const char* name : names) {
        auto* cluster = new VEKDCluster(rc, name, &result, mode);
        ASSERT_EQ(rc, 0);
        cluster->quality = mode == VEK_CU_MODEL ? 0.5 : 0.0;
        VEKArray<double> discrete = arrayOf<double>({0.25, 0.75});
        cluster->setDiscrFieldCondorcetValues(&discrete);
        VEKArray<double> center = arrayOf<double>({1.0, name[0] - '0' + 0.5});
        if (mode == VEK_CU_MODEL)
          cluster->setCenterVector(&center);
      }
    struct Row {
      const char* color;
      double size;
      long cluster;
    } rows[] = {{"red", 1.5, 0}, {"blue", 2, 1}, {"green", 3.25, 2}, {"red", 2, 0}, {"red", 1.5, 2}};
    for (const Row& row : rows) {
      fields.color->setValue(row.color);
      fields.size->setValue(row.size);
      fields.age->setValue(20.0);
      ASSERT_EQ(result.updatePartition(row.cluster), 0);
      ASSERT_EQ(result.updatePartition(row.cluster + 3), 0);
    }
    result.completePartitions();
    ASSERT_EQ(result.setNbOfPasses(2), 0);
    VEKMatrix<double> similarities(rc, 3, 3, 0.0, 1);
    ASSERT_EQ(rc, 0);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 3; ++j)
        similarities.setValue(i, j, i == j ? 1.0 : 0.25 * (i + j));
    ASSERT_EQ(result.setClusterSimilarities(similarities), 0);
    VEKArray<double> weights = arrayOf<double>({1.0, 2.5});
    result.setDiscrFieldWeights(&weights);
    VEKArray<double> units = arrayOf<double>({0.5});
    result.setDiscrFieldDistanceUnits(&units);
    VEKArray<double> qualities = arrayOf<double>({0.125, 0.625});
    result.setDiscrFieldCondorcetValues(&qualities);
    VEKArray<VEK_WeightingType> types = arrayOf<VEK_WeightingType>({VEK_WT_PROB, VEK_WT_NONE});
    result.setDiscrValueWeightingTypes(&types);
    result.setAuxiliaryValue(3.5);
    result.quality = 0.375;
  }
};
