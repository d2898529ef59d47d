// A prediction result as a prediction kernel would leave it: COLOR predicted, SIZE and AGE active,
// regions "1" (branch), "2" (constant), "3" (leaf) and the quantile region "10" with counted
// records, figures, centres and variances, and every model number and array set to a value of its
// own, so that a member read into the wrong place shows.
#pragma once

#include "results/prediction_result.h"
#include "results/tests/result_test_support.h"

struct PredictionFixture {
  GoldenFields fields;

  //! Fills the result (created by the caller) as a kernel run would.
  void fill(VEKDPredictionResult& result) {
    VEKArray<long> categoricalIndicators = arrayOf<long>({VEK_USAGE_PREDICTED, VEK_USAGE_ACTIVE});
    VEKArray<long> numericIndicators = arrayOf<long>({VEK_USAGE_ACTIVE});
    ASSERT_EQ(fields.initialize(result, &categoricalIndicators, &numericIndicators), 0);
    struct RegionPlan {
      const char* name;
      long kind;
      const char* parent;
    } plans[] = {{"1", VEK_RK_BRANCH, ""}, {"2", VEK_RK_CONSTANT, "1"}, {"3", VEK_RK_LEAF, "1"}, {"10", VEK_RK_QUANTILE, ""}};
    VEKDRegion* regions[4] = {};
    for (int i = 0; i < 4; ++i) {
      short rc = 0;
      regions[i] = new VEKDRegion(rc, plans[i].name, &result, plans[i].kind);
      ASSERT_EQ(rc, 0);
      regions[i]->parentName = plans[i].parent;
      regions[i]->weight = 1.0 / (i + 3);
      regions[i]->regionValue = 0.5 * i;
      regions[i]->rootMeanSquaredError = 0.25 + i;
      regions[i]->averageError = 0.125 + i;
      regions[i]->maxError = 2.0 + i;
      regions[i]->normalizedError = 0.0625 * i;
    }
    VEKArray<double> centers = arrayOf<double>({1.5, 2.0 / 3.0});
    VEKArray<double> variances = arrayOf<double>({0.5, 0.125});
    regions[0]->centers = std::make_unique<VEKArray<double>>(centers);
    regions[0]->variances = std::make_unique<VEKArray<double>>(variances);
    regions[1]->coVariances = std::make_unique<VEKArray<double>>(0.75, 2);
    struct Row {
      const char* color;
      double size;
      double age;
      long region;
    } rows[] = {{"red", 1.5, 12, 0}, {"blue", 2, 25, 1}, {"green", 3.25, 31, 2}, {"red", 2, 5, 0}, {"red", 1.5, 18, 3}};
    for (const Row& row : rows) {
      fields.color->setValue(row.color);
      fields.size->setValue(row.size);
      fields.age->setValue(row.age);
      ASSERT_EQ(result.updatePartition(row.region), 0);
    }
    result.completePartitions();
    result.bodyValue = 0.625;
    result.modelFigures[0] = 0.5;
    result.modelFigures[1] = 1.0 / 7.0;
    result.modelFigures[2] = 3.0;
    result.modelFigures[3] = -4.125;
    result.modelCount = 3;
    result.predictedValueCount = 2;
    result.auxCount1 = 4;
    result.auxCount2 = 5;
    ASSERT_EQ(result.setPredictedFieldName("COLOR"), 0);
    result.meanPredictedValue = 2.75;
    result.auxIndexes1 = std::make_unique<VEKArray<long>>(arrayOf<long>({1, 2, 3}));
    result.auxReals = std::make_unique<VEKArray<double>>(7.5, 2);
    VEKArray<double> labels = arrayOf<double>({0.25, 0.5, 0.75});
    VEKArray<double> values = arrayOf<double>({1.0, 2.0, 1e-20});
    result.setQuantileLabels(&labels);
    result.setQuantileValues(&values);
  }
};
