// The field parts of a segment: one per field, counting the values of the segment's members and
// answering how much the members agree with a value (similarity) and how much they disagree
// (dissimilarity), in the old variant (models below 8.1) and the current one. Categorical and
// discrete parts count value indexes; continuous parts keep a histogram with a density per bucket.
// Value weights (VEKSValueWeights) make rare values count more. Invariant kept by every
// constructor, add and remove: C (weightedCount) and B (complementWeightedCount) are the sums that
// the weighting type defines over the counted values.
#pragma once

#include <limits>
#include <vector>

#include "fields/field_statistics.h"
#include "kernels/demclus/model_context.h"
#include "results/clustering_result.h"

class VEKField;
class VEKNumericField;
class VEKSimilarityMatrix;
class VEKSValueWeights;

//! 1 for the information types (1 and 3).
inline int vekIsInfoWeighting(long type) { return type == VEK_WT_INFO || type == VEK_WT_COMP_INFO; }
//! 1 for the probability types (2 and 4).
inline int vekIsProbWeighting(long type) { return type == VEK_WT_PROB || type == VEK_WT_COMP_PROB; }

//! The weighting type a part applies: its weights' type when it is weighted, else 0.
long vekWeightingTypeOf(const VEKSValueWeights* weights, int weighted);
//! A matrix cell, or the default that applies to it when (r, c) lies outside the matrix.
double vekMatrixCell(const VEKSimilarityMatrix& m, long r, long c);

// ---- categorical and discrete parts -------------------------------------------------------------

//! What categorical and discrete parts share: counts by value index (the base statistics), the
//! weights and the two weighted counts.
class VEKSSegmentIndexField : public VEKDiscreteStatistics {
public:
  //! The weights of the field (not owned; null when not weighted).
  const VEKSValueWeights* getWeights() const { return weights; }
  //! 1 when weighted.
  int isWeighted() const { return weighted; }
  //! C.
  double getWeightedCount() const { return weightedCount; }
  //! B.
  double getComplementWeightedCount() const { return complementWeightedCount; }
  //! The number of entries J of the frequency array.
  long getEntries() const;

protected:
  VEKSSegmentIndexField(VEKSModelContext* model, const VEKSValueWeights* weights, int weighted);
  VEKSSegmentIndexField(VEKSModelContext* model, const VEKSValueWeights* weights,
                        const VEKDiscreteStatistics& statistics, int weighted);
  //! Counts value index v once (sign +1) or removes it (sign -1) in the base statistics and in C
  //! and B; unweightedStep is what an unweighted part adds to C.
  short countIndex(long v, int sign, double unweightedStep);
  //! Counts a record without value (sign +1) or removes one (sign -1).
  void countMissing(int sign);
  //! C and B recomputed from the counts (weighted parts; unweighted parts set C themselves).
  void weightedSumsFromCounts();
  //! The old-variant answer for index v: M may be null (only the value itself agrees).
  short oldSimilarity(long v, long J, const VEKSimilarityMatrix* M, double frequencySum,
                      double& sim, double& dis) const;
  //! The current-variant sum over the cells of row v (v < 0: status 1).
  short currentSimilarity(long v, long J, const VEKSimilarityMatrix* M, double& sim,
                          double& dis) const;
  //! The count of index j (0 outside the frequency array).
  long countOf(long j) const;
  //! Starts a comparison with the field's value index v (sim and dis 0.0): 1 when the field holds
  //! none, 0 when the part has no counts (nothing to compare), 2 to go on.
  short startComparison(long v, double& sim, double& dis) const;

  const VEKSValueWeights* weights;
  int weighted;
  double weightedCount;
  double complementWeightedCount;
  VEKSModelContext* model;
  // The sum of the counts, kept with them: dissimilarities need it on every comparison.
  long frequencySum = 0;
};

//! The part of a categorical field.
class VEKSSegmentCategoricalField : public VEKSSegmentIndexField {
public:
  //! An empty part.
  VEKSSegmentCategoricalField(short& rc, VEKSModelContext* model, const VEKSValueWeights* weights,
                              int weighted);
  //! A part holding a copy of the statistics.
  VEKSSegmentCategoricalField(short& rc, VEKSModelContext* model, const VEKSValueWeights* weights,
                              const VEKDiscreteStatistics& statistics, int weighted);

  //! Counts the field's value: 0, or 1 when it holds none.
  short addValue(VEKField* field);
  //! Removes the field's value: 0, 1 when it holds none, or a negative status.
  short removeValue(VEKField* field);
  //! Old variant: the model's matrix of field f applies when its flag is set.
  short valueSimilarity(long v, long J, double& sim, double& dis, long f) const;
  //! Current variant against matrix M.
  short valueSimilarity81(long v, long J, const VEKSimilarityMatrix* M, double& sim,
                          double& dis) const;
  //! Old variant for the field's current value (field index f).
  short fieldSimilarity(VEKField* field, double& sim, double& dis, long f) const;
  //! Current variant for the field's current value against its matrix M.
  short fieldSimilarity81(VEKField* field, double& sim, double& dis,
                          const VEKSimilarityMatrix* M) const;
  //! The value index a comparison takes from the field (-1: none), in either variant.
  static long comparedIndex(VEKField* field, bool current);
  //! What fieldSimilarity (current: fieldSimilarity81 against M) answers for value index v.
  short indexSimilarity(long v, bool current, const VEKSimilarityMatrix* M, long f, double& sim,
                        double& dis) const;
};

//! The part of a discrete numeric field.
class VEKSSegmentDiscreteField : public VEKSSegmentIndexField {
public:
  //! An empty part; the distance unit is not used.
  VEKSSegmentDiscreteField(short& rc, VEKSModelContext* model, const VEKSValueWeights* weights,
                           VEKNumericField* field, double distanceUnit, int weighted);
  //! A part holding a copy of the statistics of field.
  VEKSSegmentDiscreteField(short& rc, VEKSModelContext* model, const VEKSValueWeights* weights,
                           const VEKDiscreteStatistics& statistics, VEKNumericField* field,
                           double distanceUnit, int weighted);

  short addValue(VEKField* field);
  short removeValue(VEKField* field);
  //! Old variant against matrix M.
  short valueSimilarity(long v, double& sim, double& dis, const VEKSimilarityMatrix* M) const;
  //! Current variant against matrix M.
  short valueSimilarity81(long v, long J, const VEKSimilarityMatrix* M, double& sim,
                          double& dis) const;
  short fieldSimilarity(VEKField* field, double& sim, double& dis,
                        const VEKSimilarityMatrix* M) const;
  short fieldSimilarity81(VEKField* field, double& sim, double& dis,
                          const VEKSimilarityMatrix* M) const;
  //! The value index a comparison takes from the field (-1: none): the current variant takes it
  //! after the outlier treatment.
  static long comparedIndex(VEKField* field, bool current);
  //! What fieldSimilarity (current: fieldSimilarity81) answers against M for value index v.
  short indexSimilarity(long v, bool current, const VEKSimilarityMatrix* M, double& sim,
                        double& dis) const;
  //! 1 when the outlier treatment of field keeps value index j of its value list.
  static int keepsValue(const VEKNumericField* field, const VEKArray<double>* values, long j);

private:
  short changeValue(VEKField* field, int sign);
};

// ---- continuous parts ---------------------------------------------------------------------------

//! The part of a continuous field: the segment's histogram of the field with the width, inverse
//! width and density of every bucket 0..n+1.
class VEKSSegmentContinuousField {
public:
  //! An empty part with n equal buckets of the given width between lower and upper; the outer
  //! buckets reach to the field's global minimum and maximum.
  VEKSSegmentContinuousField(short& rc, VEKSModelContext* model, long n, double width,
                             double lower, double upper, double globalMinimum,
                             double globalMaximum, const VEKSValueWeights* weights,
                             double distanceUnit, int weighted);
  //! An empty part over explicit bucket limits.
  VEKSSegmentContinuousField(short& rc, VEKSModelContext* model, const VEKArray<double>* limits,
                             VEK_WidthUnit unit, double globalMinimum, double globalMaximum,
                             const VEKSValueWeights* weights, double distanceUnit, int weighted);
  //! A part holding a copy of the statistics; f is the continuous field index (-1: none).
  VEKSSegmentContinuousField(short& rc, VEKSModelContext* model, const VEKSValueWeights* weights,
                             const VEKContinuousStatistics& statistics, double distanceUnit,
                             int weighted, long f);
  virtual ~VEKSSegmentContinuousField();
  VEKSSegmentContinuousField(const VEKSSegmentContinuousField&) = delete;
  VEKSSegmentContinuousField& operator=(const VEKSSegmentContinuousField&) = delete;

  virtual long getNumberOfBuckets() const { return statistics.getNumberOfBuckets(); }
  virtual long getFrequency(long bucket) const { return statistics.getFrequency(bucket); }
  virtual double getValuesSum(long bucket) const { return statistics.getValuesSum(bucket); }
  virtual void getBucketLimits(long bucket, double& lower, double& upper) const {
    statistics.getBucketLimits(bucket, lower, upper);
  }

  short addValue(VEKField* field);
  short removeValue(VEKField* field);
  //! Old variant for value x of continuous field f.
  short valueSimilarity(double x, double& sim, double& dis, long f) const;
  //! Current variant over the buckets first..last with the Gaussian table T.
  short valueSimilarity81(double x, long first, long last, const VEKSGaussTable* T, double& sim,
                          double& dis) const;
  short fieldSimilarity(VEKField* field, double& sim, double& dis, long f) const;
  short fieldSimilarity81(VEKField* field, double& sim, double& dis, long f) const;

  //! The statistics of the segment's values.
  //! What comparing a value with the part reads, fixed while the part does not change: the
  //! buckets of the field's bucket range with their limits and densities (the empty ones, which a
  //! comparison skips, marked), the count that bounds the similarity and what the dissimilarity
  //! leaves out besides it.
  struct Comparison {
    std::vector<double> lower, upper, density;
    std::vector<char> counted;
    double bound = 0.0;
    double leftOut = 0.0;
  };
  //! Fills out for continuous field f in the chosen variant: false for a weighted part, whose
  //! terms also depend on the compared value's own bucket.
  bool comparisonOf(long f, bool current, Comparison& out) const;

  const VEKContinuousStatistics& getStatistics() const { return statistics; }
  const VEKSValueWeights* getWeights() const { return weights; }
  double getWeightedCount() const { return weightedCount; }
  double getComplementWeightedCount() const { return complementWeightedCount; }
  //! Width w_i, 1/w_i and density d_i of bucket i (0 outside 0..n+1).
  double getBucketWidth(long i) const { return bucketWidths->get(i); }
  double getInverseBucketWidth(long i) const { return inverseBucketWidths->get(i); }
  double getBucketDensity(long i) const { return bucketDensities->get(i); }

private:
  void initBucketTables(double globalMinimum, double globalMaximum);
  void cacheGeometry();
  short changeValue(VEKField* field, int sign);
  //! A bucket limit and the integral of the similarity up to it (no limit at first).
  struct LimitIntegral {
    double limit = std::numeric_limits<double>::quiet_NaN();
    double integral = 0.0;
  };
  //! The integral r_i of the similarity of x over bucket i; last holds the integral up to the upper
  //! limit of the bucket computed before in the same sum, and then this bucket's.
  double bucketIntegral(double x, long i, const VEKSGaussTable* T, LimitIntegral& last) const;
  //! The limits of bucket i a comparison integrates between.
  void comparedLimits(long i, double& lower, double& upper) const;
  //! 1 when outliers of field f count as missing (the old variant leaves the outer buckets out).
  bool outliersMissing(long f) const;
  double probWeight(long i) const;

  VEKContinuousStatistics statistics;
  const VEKSValueWeights* weights;
  int weighted;
  double weightedCount = 0.0;
  double complementWeightedCount = 0.0;
  VEKArray<double>* bucketWidths = nullptr;
  VEKArray<double>* inverseBucketWidths = nullptr;
  VEKArray<double>* bucketDensities = nullptr;
  VEKSModelContext* model;
  // Mirrors of the histogram read on every comparison: bucket counts 0..n+1, their sum, and the
  // limits between buckets 1..n (fixed for the life of the part).
  std::vector<long> counts;
  long frequencySum = 0;
  std::vector<double> lowerOf;
  std::vector<double> upperOf;
};
