// The continuous field part: the segment's histogram of the field, kept with a density per bucket
// so that the similarity of a value is a sum over the non-empty buckets of density times the
// Gaussian integral over the bucket (see segment_fields.h).
#include <algorithm>
#include <cmath>

#include "fields/numeric_field.h"
#include "kernels/demclus/segment_fields.h"
#include "kernels/demclus/value_weights.h"

// Maintains one segment's histogram of a continuous field and measures how well a value agrees
// with it. The constructors set up the histogram and initBucketTables derives counts, limits and
// densities from it; changeValue then keeps tables and sums in step with the statistics on every
// add and remove. A similarity sums density times Gaussian integral over the non-empty buckets,
// and the disagreement is what is left up to a bound. That bound is a running sum, so the tables
// and sums must change together. comparisonOf hands out the same figures for a comparison made
// elsewhere.
VEKSSegmentContinuousField::VEKSSegmentContinuousField(
    short& rc, VEKSModelContext* model, long n, double width, double lower, double upper,
    double globalMinimum, double globalMaximum, const VEKSValueWeights* weights,
    double /*distanceUnit*/, int weighted)
    : statistics(n, width, lower, upper, VEK_WIDTH_ABSOLUTE), weights(weights),
      weighted(weights != nullptr && weighted == 1 ? 1 : 0), model(model) {
  rc = 0;
  initBucketTables(globalMinimum, globalMaximum);
}

// Weighting is switched on only if weights are given and the flag is exactly 1. Neither the
// weights nor the model is freed by the destructor, so both must outlive the part.
VEKSSegmentContinuousField::VEKSSegmentContinuousField(
    short& rc, VEKSModelContext* model, const VEKArray<double>* limitsIn, VEK_WidthUnit unit,
    double globalMinimum, double globalMaximum, const VEKSValueWeights* weights,
    double /*distanceUnit*/, int weighted)
    : statistics(limitsIn, unit), weights(weights),
      weighted(weights != nullptr && weighted == 1 ? 1 : 0), model(model) {
  rc = 0;
  initBucketTables(globalMinimum, globalMaximum);
}

VEKSSegmentContinuousField::VEKSSegmentContinuousField(
    short& rc, VEKSModelContext* model, const VEKSValueWeights* weights,
    const VEKContinuousStatistics& statisticsIn, double /*distanceUnit*/, int weighted, long f)
    : statistics(statisticsIn), weights(weights),
      weighted(weights != nullptr && weighted == 1 ? 1 : 0), model(model) {
  rc = 0;
  // The given statistics may already hold values, so the tables start with their counts. The outer
  // buckets get their widths from the extremes of these statistics.
  initBucketTables(statistics.getMinimum(), statistics.getMaximum());
  model->setBucketRange(f);
  const long first = model->getFirstBucket();
  const long last = statistics.getNumberOfBuckets() + model->getExtraBuckets();
  // The parameter hides the member of the same name, so this-> is needed to reach the value
  // already checked against the weights.
  const long type = vekWeightingTypeOf(weights, this->weighted);
  // The counts are already in the histogram, so the weighted sums are rebuilt bucket by bucket,
  // over the range the model sets for f. Buckets outside that range do not enter the sums.
  for (long i = first; i <= last; ++i) {
    const double m = static_cast<double>(statistics.getFrequency(i));
    const double p = probWeight(i);
    if (vekIsProbWeighting(type)) {
      weightedCount += m * p;
    } else if (vekIsInfoWeighting(type)) {
      // The logarithm of 0 is minus infinity and would spoil the whole sum, so such a bucket adds
      // nothing here.
      if (p > 0)
        weightedCount += m * std::log(p);
      complementWeightedCount += m * weights->getComplementInfoWeight(i);
    } else {
      weightedCount += m;
    }
  }
}

VEKSSegmentContinuousField::~VEKSSegmentContinuousField() {
  delete bucketWidths;
  delete inverseBucketWidths;
  delete bucketDensities;
}

double VEKSSegmentContinuousField::probWeight(long i) const {
  return weights ? weights->getProbWeight(i) : 0.0;
}

// Runs once per part, from the constructor, because it allocates the arrays without freeing
// earlier ones. Each table has n + 2 places: 1 to n for the regular buckets, 0 for values below
// the lower limit and n + 1 for those above the upper limit.
void VEKSSegmentContinuousField::initBucketTables(double globalMinimum, double globalMaximum) {
  const long n = statistics.getNumberOfBuckets();
  bucketWidths = new VEKArray<double>(0.0, n + 2);
  inverseBucketWidths = new VEKArray<double>(0.0, n + 2);
  bucketDensities = new VEKArray<double>(0.0, n + 2);
  counts.assign(static_cast<size_t>(n + 2), 0);
  lowerOf.assign(static_cast<size_t>(n + 2), 0.0);
  upperOf.assign(static_cast<size_t>(n + 2), 0.0);
  for (long i = 0; i <= n + 1; ++i) {
    double lower = 0.0, upper = 0.0;
    statistics.getBucketLimits(i, lower, upper);
    lowerOf[i] = lower;
    upperOf[i] = upper;
    double w = upper - lower;
    // The outer buckets reach out to the given extremes. With a lower limit of 10 and a minimum of
    // 4, bucket 0 is 6 wide; with a minimum of 12 the result is -2, which the test below turns
    // into 0.
    if (i == 0)
      w = statistics.getLowerLimit() - globalMinimum;
    else if (i == n + 1)
      w = globalMaximum - statistics.getUpperLimit();
    // A bucket narrower than the inverse of the largest double (a value a rounding step below a
    // limit) has no density that is a number: it counts as a bucket without width.
    if (!(w > 0) || !std::isfinite(1.0 / w))
      w = 0.0;
    const long m = statistics.getFrequency(i);
    counts[i] = m;
    frequencySum += m;
    bucketWidths->add(w);
    inverseBucketWidths->add(w > 0 ? 1.0 / w : 0.0);
    // Three values in a bucket of width 6 give a density of 0.5. A bucket without width gets 0 and
    // so adds nothing to a similarity, although its count is kept.
    bucketDensities->add(w > 0 ? m / w : 0.0);
  }
}

// One routine serves both directions, with sign 1 or -1, so that a removal takes back the same
// amounts from the tables and weighted sums that the add put in.
short VEKSSegmentContinuousField::changeValue(VEKField* field, int sign) {
  double x = 0.0;
  // A value that is missing or not finite is noted in the statistics only. The bucket tables and
  // sums stay as they are, and the result 1 tells it apart from a counted value.
  if (!field->getValueReal(x) || !std::isfinite(x)) {
    if (sign > 0)
      statistics.update(-1.0, 0, 1);
    else
      statistics.updateRemove(-1.0, 0);
    return 1;
  }
  if (sign > 0) {
    statistics.update(x, 1, 1);
  } else {
    statistics.updateRemove(x, 1);
    statistics.setValidCount(statistics.getValidCount() - 1);
    statistics.setBasicComplete(0);
  }
  long b = -1;
  statistics.getHistoBucket(x, b);
  const long type = vekWeightingTypeOf(weights, weighted);
  if (vekIsProbWeighting(type)) {
    weightedCount += sign * probWeight(b);
  } else if (vekIsInfoWeighting(type)) {
    complementWeightedCount += sign * weights->getComplementInfoWeight(b);
    const double p = probWeight(b);
    if (p > 0)
      weightedCount += sign * std::log(p);
  } else {
    // Only whether the outlier treatment yields a value matters here, not the value itself. Of 10
    // values in the buckets, 2 of them without a treated value, weightedCount becomes 8 while
    // frequencySum is 10.
    double treated = 0.0;
    if (field->castNumeric()->getOutlierValueOfValue(x, treated))
      weightedCount += sign;
  }
  // The tables are indexed directly, so a bucket number outside them, including the initial -1,
  // must not get through.
  if (statistics.isHistogramActive() && b >= 0 && b < static_cast<long>(counts.size())) {
    counts[b] += sign;
    frequencySum += sign;
    // The density moves by one inverse width per value, so no division is needed: in a bucket of
    // width 4, one more value adds 0.25.
    bucketDensities->setAt(b, bucketDensities->get(b) + sign * inverseBucketWidths->get(b));
  }
  return 0;
}

short VEKSSegmentContinuousField::addValue(VEKField* field) { return changeValue(field, 1); }

short VEKSSegmentContinuousField::removeValue(VEKField* field) { return changeValue(field, -1); }

// Buckets 1..n keep their limits; the outer buckets reach to the extremes the statistics took in.
// The integral up to the last upper limit is kept: the next bucket's lower limit is mostly the same
// value, whose integral is then not looked up again (the same limit gives the same integral).
void VEKSSegmentContinuousField::comparedLimits(long i, double& lower, double& upper) const {
  const long n = static_cast<long>(counts.size()) - 2;
  lower = lowerOf[i];
  upper = upperOf[i];
  // The stored limits are those from construction. The extremes may move as values come in, so the
  // outer buckets ask the statistics again.
  if (i == 0 || i == n + 1)
    statistics.getBucketLimits(i, lower, upper);
}

bool VEKSSegmentContinuousField::outliersMissing(long f) const {
  const VEKNumericField* field = model->getContinuousField(f);
  return field && field->getOutlierTreatment() == VEKNumericField::OUTLIER_AS_MISSING;
}

double VEKSSegmentContinuousField::bucketIntegral(double x, long i, const VEKSGaussTable* T,
                                                  LimitIntegral& last) const {
  if (T == nullptr)
    return 0.0;
  double lower = 0.0, upper = 0.0;
  comparedLimits(i, lower, upper);
  // The kept integral is valid for a single x and table, so each similarity call uses its own
  // LimitIntegral. After a skipped empty bucket the limits differ and the integral is looked up
  // anew. Integrals of 0.7 up to the upper and 0.3 up to the lower limit give 0.4 for the bucket.
  const double below = lower == last.limit ? last.integral : vekGaussIntegralUpTo(lower, x, *T);
  last.limit = upper;
  last.integral = vekGaussIntegralUpTo(upper, x, *T);
  return last.integral - below;
}

short VEKSSegmentContinuousField::valueSimilarity(double x, double& sim, double& dis,
                                                  long f) const {
  sim = dis = 0.0;
  model->setBucketRange(f);
  const VEKSGaussTable* T = model->getGaussTable(f);
  const long n = static_cast<long>(counts.size()) - 2;
  const long first = model->getFirstBucket();
  // The tables end at n + 1, so the model's range is cut there, and the loop below raises a
  // negative start to 0.
  const long last = std::min(n + model->getExtraBuckets(), n + 1);
  const long type = vekWeightingTypeOf(weights, weighted);
  const double* density = bucketDensities->items;
  double complement = 0.0;
  LimitIntegral lastLimit;
  for (long i = first < 0 ? 0 : first; i <= last; ++i) {
    if (counts[i] <= 0)
      continue;
    const double term = density[i] * bucketIntegral(x, i, T, lastLimit);
    if (vekIsInfoWeighting(type)) {
      sim += weights->getInfoWeight(i) * term;
      complement += weights->getComplementInfoWeight(i) * term;
    } else if (vekIsProbWeighting(type)) {
      sim += probWeight(i) * term;
    } else {
      sim += term;
    }
  }
  double bound = weightedCount;
  if (vekIsInfoWeighting(type)) {
    bound = complementWeightedCount;
    // Under this weighting the disagreement is not the bound minus sim: it is the complement
    // weight of all values minus the part of it that agrees with x.
    dis = bound - complement;
  } else if (vekIsProbWeighting(type)) {
    dis = bound - sim;
  } else {
    bound = static_cast<double>(frequencySum);
    // frequencySum includes the outer buckets, so their counts are taken off when the field treats
    // outliers as missing. With 10 values, sim = 6 and one value in each outer bucket, dis is 2
    // instead of 4.
    dis = bound - sim - (outliersMissing(f) ? counts[0] + counts[n + 1] : 0);
  }
  if (dis < 0) {
    sim = bound;
    dis = 0.0;
  }
  return 0;
}

// The caller supplies range and table, so this does not touch the model; the range must have been
// set for the same field as the table.
short VEKSSegmentContinuousField::valueSimilarity81(double x, long first, long last,
                                                    const VEKSGaussTable* T, double& sim,
                                                    double& dis) const {
  sim = dis = 0.0;
  const long n = static_cast<long>(counts.size()) - 2;
  if (last > n + 1)
    last = n + 1;
  const long type = vekWeightingTypeOf(weights, weighted);
  long bx = -1;
  if (type != VEK_WT_NONE) // only the weights need the record's own bucket
    statistics.getHistoBucket(x, bx);
  const double px = probWeight(bx);
  // Each term is weighted with the root of both buckets' weights, and the factor for x is the same
  // in all terms, so it is computed once. Probability weights of 0.04 for x and 0.09 for a bucket
  // give 0.2 * 0.3 = 0.06.
  const double rootX = vekIsProbWeighting(type) ? std::sqrt(px)
                       : (vekIsInfoWeighting(type) && px > 0) ? std::sqrt(std::log(px))
                                                              : 0.0;
  const double* density = bucketDensities->items;
  LimitIntegral lastLimit;
  for (long i = first < 0 ? 0 : first; i <= last; ++i) {
    if (counts[i] <= 0)
      continue;
    const double term = density[i] * bucketIntegral(x, i, T, lastLimit);
    if (vekIsProbWeighting(type)) {
      sim += std::sqrt(probWeight(i)) * rootX * term;
    } else if (vekIsInfoWeighting(type)) {
      const double p = probWeight(i);
      if (p > 0 && px > 0)
        sim += std::sqrt(std::log(p)) * rootX * term;
    } else {
      sim += term;
    }
  }
  dis = weightedCount - sim;
  // Disagreement is kept from going negative, and sim and dis still add up to weightedCount: with
  // a count of 8 and a sim of 8.2, the results are 8 and 0.
  if (dis < 0) {
    sim = weightedCount;
    dis = 0.0;
  }
  return 0;
}

namespace {

// The field's value after its outlier treatment; false when there is none to compare.
bool treatedValue(VEKField* field, double& x) {
  return field->castNumeric()->getOutlierValue(x) != 0 && std::isfinite(x);
}

} // namespace

// Returns 1 with both results 0 when the field has no value to compare, which makes
// VEKSSegment::scoreRecord leave the field out.
short VEKSSegmentContinuousField::fieldSimilarity(VEKField* field, double& sim, double& dis,
                                                  long f) const {
  sim = dis = 0.0;
  double x = 0.0;
  if (!treatedValue(field, x))
    return 1;
  return valueSimilarity(x, sim, dis, f);
}

short VEKSSegmentContinuousField::fieldSimilarity81(VEKField* field, double& sim, double& dis,
                                                    long f) const {
  sim = dis = 0.0;
  double x = 0.0;
  if (!treatedValue(field, x))
    return 1;
  // The range must be set for f before the first and extra buckets are read from the model.
  model->setBucketRange(f);
  const long last = statistics.getNumberOfBuckets() + model->getExtraBuckets();
  return valueSimilarity81(x, model->getFirstBucket(), last, model->getGaussTable(f), sim, dis);
}

bool VEKSSegmentContinuousField::comparisonOf(long f, bool current, Comparison& out) const {
  // The lists below carry no value weights, so a weighted part declines and leaves out untouched.
  if (vekWeightingTypeOf(weights, weighted) != VEK_WT_NONE)
    return false;
  out = Comparison();
  model->setBucketRange(f);
  const long n = static_cast<long>(counts.size()) - 2;
  const long first = model->getFirstBucket();
  const long last = std::min(n + model->getExtraBuckets(), n + 1);
  // Empty buckets are listed too, with counted 0, so entry k always stands for the k-th bucket of
  // the range. The lists are copies and do not follow later adds or removes.
  for (long i = first < 0 ? 0 : first; i <= last; ++i) {
    double lower = 0.0, upper = 0.0;
    comparedLimits(i, lower, upper);
    out.lower.push_back(lower);
    out.upper.push_back(upper);
    out.density.push_back(bucketDensities->items[i]);
    out.counted.push_back(counts[i] > 0 ? 1 : 0);
  }
  // Each variant gets the bound that its own unweighted similarity uses: weightedCount in
  // valueSimilarity81, frequencySum less the left-out outer counts in valueSimilarity.
  if (current) {
    out.bound = weightedCount;
  } else {
    out.bound = static_cast<double>(frequencySum);
    out.leftOut = static_cast<double>(outliersMissing(f) ? counts[0] + counts[n + 1] : 0);
  }
  return true;
}
