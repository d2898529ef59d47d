// What the segments and their field parts read of the clustering model: the similarity threshold,
// the model version that picks the old or the current similarity, the field and value weights by
// field kind, the value-similarity matrices, the Gaussian tables and the bucket range of the
// continuous field at hand. The segmentation model implements it; the parts only borrow what it
// hands out, and nothing here is owned by a segment.
#pragma once

#include "common/array.h"
#include "kernels/demclus/gauss.h"

class VEKNumericField;
class VEKSimilarityMatrix;
class VEKSValueWeights;

//! Models of this version and later use the current similarity variants.
constexpr double VEK_CURRENT_SIMILARITY_VERSION = 8.1;

class VEKSModelContext {
public:
  virtual ~VEKSModelContext() = default;

  //! The similarity threshold alpha, in 0..1.
  virtual double getSimilarityThreshold() const = 0;
  //! The model version: below 8.1 the old similarity variants apply.
  virtual double getModelVersion() const = 0;
  //! 1 when field weights enter the similarities.
  virtual int appliesFieldWeights() const = 0;
  //! 1 when some field has value weighting.
  virtual int appliesValueWeighting() const = 0;
  //! The field weights of the continuous, discrete and categorical active fields by position;
  //! null arrays when there are none. Returns 0.
  virtual short getFieldWeights(const VEKArray<double>*& continuous,
                                const VEKArray<double>*& discrete,
                                const VEKArray<double>*& categorical) const = 0;
  //! The value-weight objects of the continuous, discrete and categorical active fields by
  //! position (a null entry: the field is not weighted). Returns 0.
  virtual short getValueWeights(const VEKArray<VEKSValueWeights*>*& continuous,
                                const VEKArray<VEKSValueWeights*>*& discrete,
                                const VEKArray<VEKSValueWeights*>*& categorical) const = 0;
  //! The value-similarity matrix of active categorical field f; null while its flag is not set.
  virtual const VEKSimilarityMatrix* getCategoricalMatrix(long f) const = 0;
  //! The value-similarity matrix of active discrete field f; null when there is none.
  virtual const VEKSimilarityMatrix* getDiscreteMatrix(long f) const = 0;
  //! The Gaussian table of active continuous field f; null when there is none.
  virtual const VEKSGaussTable* getGaussTable(long f) const = 0;
  //! Active continuous field f; null when f is no valid index.
  virtual const VEKNumericField* getContinuousField(long f) const = 0;

  //! Sets the bucket range for continuous field f from its outlier treatment.
  void setBucketRange(long f);
  //! The first bucket of the range set last (0 or 1).
  long getFirstBucket() const { return firstBucket; }
  //! The buckets past n of the range set last (1 or 0).
  long getExtraBuckets() const { return extraBuckets; }
  //! 1 when the current similarity variants apply.
  int usesCurrentVariant() const { return getModelVersion() >= VEK_CURRENT_SIMILARITY_VERSION; }

private:
  long firstBucket = 0;
  long extraBuckets = 1;
};
