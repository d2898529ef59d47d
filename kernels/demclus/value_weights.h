// Value weighting of one field: a prob weight per value index (categorical and discrete fields) or
// histogram bucket (continuous fields), and for the information types the info weight -ln q and
// the complement weight -ln(1 - q), q being the share of the population that agrees with the
// value. Built once per weighted field at model set-up from the field's global statistics.
#pragma once

#include "common/array.h"
#include "kernels/demclus/segment_fields.h"

class VEKSValueWeights {
public:
  //! Categorical field f.
  VEKSValueWeights(VEKSModelContext* model, const VEKDiscreteStatistics& statistics, long type,
                   long f);
  //! Discrete field with its value-similarity matrix.
  VEKSValueWeights(VEKSModelContext* model, double distanceUnit,
                   const VEKDiscreteStatistics& statistics, VEKNumericField* field, long type,
                   const VEKSimilarityMatrix* matrix);
  //! Continuous field f over the buckets firstBucket..n + extraBuckets (the model's bucket range
  //! for f, set by the caller).
  VEKSValueWeights(VEKSModelContext* model, double distanceUnit,
                   const VEKContinuousStatistics& statistics, long type, long f, long firstBucket,
                   long extraBuckets);
  ~VEKSValueWeights();
  VEKSValueWeights(const VEKSValueWeights&) = delete;
  VEKSValueWeights& operator=(const VEKSValueWeights&) = delete;

  //! p_j (0.0 beyond the array).
  double getProbWeight(long j) const { return probWeights->get(j); }
  //! a_j (0.0 beyond the array or without info weights).
  double getInfoWeight(long j) const { return infoWeights ? infoWeights->get(j) : 0.0; }
  //! b_j (0.0 beyond the array or without info weights).
  double getComplementInfoWeight(long j) const {
    return complementInfoWeights ? complementInfoWeights->get(j) : 0.0;
  }
  const VEKArray<double>* getProbWeights() const { return probWeights; }
  long getNumberOfValues() const { return numberOfValues; }
  long getWeightingType() const { return weightingType; }

private:
  void createArrays(long capacity);
  //! Stores the weights of value j from the population's answer (s, d).
  void setInfoWeights(long j, double s, double d);

  VEKArray<double>* probWeights = nullptr;
  VEKArray<double>* infoWeights = nullptr;
  VEKArray<double>* complementInfoWeights = nullptr;
  long numberOfValues = 0;
  long weightingType;
  VEKSModelContext* model;
};
