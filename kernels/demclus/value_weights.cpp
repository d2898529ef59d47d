// Value weights of a field, from the old-variant answers of a temporary unweighted part made from
// the field's global statistics: the share q of the population that agrees with a value gives
// -ln q and -ln(1 - q); rare values get large prob weights (see value_weights.h).
#include "kernels/demclus/value_weights.h"

#include <cmath>
#include <memory>

#include "fields/numeric_field.h"

// Turns each value's agreement s and disagreement d within the whole population into weights. Each
// constructor sizes the arrays through createArrays first, then fills them in one loop over values
// or buckets. The answers come from a temporary segment part built over the global statistics, and
// setInfoWeights converts them to logarithms. The two info arrays exist only for information
// weighting types; otherwise they stay null and setInfoWeights does nothing.
void VEKSValueWeights::createArrays(long capacity) {
  probWeights = new VEKArray<double>(0.0, capacity < 2 ? 2 : capacity);
  if (vekIsInfoWeighting(weightingType)) {
    infoWeights = new VEKArray<double>(0.0, capacity < 2 ? 2 : capacity);
    complementInfoWeights = new VEKArray<double>(0.0, capacity < 2 ? 2 : capacity);
  }
}

// With s = 30 and d = 10, q is 0.75, so the info weight is about 0.288 and the complement about
// 1.386. A logarithm of zero is never taken: q = 0 stores info weight 0.0 and q = 1 stores
// complement 0.0. When s + d is 0, both weights are zero.
void VEKSValueWeights::setInfoWeights(long j, double s, double d) {
  if (!infoWeights)
    return;
  const double q = (s + d != 0.0) ? s / (s + d) : 0.0;
  infoWeights->setAt(j, q != 0.0 ? -std::log(q) : 0.0);
  complementInfoWeights->setAt(j, q != 1.0 ? -std::log(1.0 - q) : 0.0);
}

VEKSValueWeights::~VEKSValueWeights() {
  delete probWeights;
  delete infoWeights;
  delete complementInfoWeights;
}

// Prob weights need only the frequencies: 4 records of 100 give 25, and a value that does not
// occur gets 0.0. The population part is therefore built only for information types.
VEKSValueWeights::VEKSValueWeights(VEKSModelContext* model, const VEKDiscreteStatistics& statistics,
                                   long type, long f)
    : weightingType(type), model(model) {
  const VEKArray<long>* freq = statistics.getFrequencies();
  const long K = freq ? freq->count : 0;
  numberOfValues = K;
  createArrays(K);
  const double N = static_cast<double>(statistics.getSumOfFrequencies());
  for (long j = 0; j < K; ++j)
    probWeights->setAt(j, freq->items[j] != 0 ? N / freq->items[j] : 0.0);
  if (!infoWeights)
    return;
  short rc = 0;
  VEKSSegmentCategoricalField population(rc, model, nullptr, statistics, 0);
  for (long j = 0; j < K; ++j) {
    double s = 0.0, d = 0.0;
    population.valueSimilarity(j, K, s, d, f);
    setInfoWeights(j, s, d);
  }
}

// Unlike the categorical case, the prob weight comes from the similarity answer, so it reflects
// how the matrix relates values: s = 20 and d = 80 give 5.
VEKSValueWeights::VEKSValueWeights(VEKSModelContext* model, double distanceUnit,
                                   const VEKDiscreteStatistics& statistics, VEKNumericField* field,
                                   long type, const VEKSimilarityMatrix* matrix)
    : weightingType(type), model(model) {
  const VEKArray<long>* freq = statistics.getFrequencies();
  const long K = freq ? freq->count : 0;
  numberOfValues = K;
  createArrays(K);
  short rc = 0;
  VEKSSegmentDiscreteField population(rc, model, nullptr, statistics, field, distanceUnit, 0);
  for (long j = 0; j < K; ++j) {
    double s = 0.0, d = 0.0;
    population.valueSimilarity(j, s, d, matrix);
    probWeights->setAt(j, s != 0.0 ? (s + d) / s : 0.0);
    setInfoWeights(j, s, d);
  }
}

VEKSValueWeights::VEKSValueWeights(VEKSModelContext* model, double distanceUnit,
                                   const VEKContinuousStatistics& statistics, long type, long f,
                                   long firstBucket, long extraBuckets)
    : weightingType(type), model(model) {
  const long n = statistics.getNumberOfBuckets();
  numberOfValues = n;
  // Two slots more than n make room for index n + 1, which the loop reaches when extraBuckets is
  // 1.
  createArrays(n + 2);
  short rc = 0;
  VEKSSegmentContinuousField population(rc, model, nullptr, statistics, distanceUnit, 0, f);
  for (long i = firstBucket; i <= n + extraBuckets; ++i) {
    const long m = statistics.getFrequency(i);
    double p = 0.0, s = 0.0, d = 0.0;
    // A bucket is represented by the mean of its values: sum 30 over 4 records asks about 7.5. An
    // empty bucket has no mean, so its weights are stored as 0.0.
    if (m > 0) {
      population.valueSimilarity(statistics.getValuesSum(i) / m, s, d, f);
      p = s != 0.0 ? (s + d) / s : 0.0;
    }
    probWeights->setAt(i, p);
    if (m > 0)
      setInfoWeights(i, s, d);
    else if (infoWeights) {
      infoWeights->setAt(i, 0.0);
      complementInfoWeights->setAt(i, 0.0);
    }
  }
}
