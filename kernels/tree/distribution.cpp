// Class counts and bucketed numeric distributions of tree nodes, with their text and flat forms.
#include "kernels/tree/distribution.h"

#include <istream>
#include <ostream>

// A negative class count is taken as 0, and one element is still allocated then, so counts is
// never null. The size is read from classCount, which must stay declared before counts to be set
// first.
VEKDTreeDistribution::VEKDTreeDistribution(int32_t classes)
    : classCount(classes > 0 ? classes : 0), counts(new int32_t[classCount > 0 ? classCount : 1]()) {}

VEKDTreeDistribution::~VEKDTreeDistribution() = default;

// Counts are stored as they are read, so after a failure the earlier classes already hold new
// values.
short VEKDTreeDistribution::read(std::istream& in) {
  for (int32_t i = 0; i < classCount; ++i)
    if (!(in >> counts[i]))
      return -2;
  return 0;
}

void VEKDTreeDistribution::print(std::ostream& out) const {
  for (int32_t i = 0; i < classCount; ++i)
    out << counts[i] << " ";
  out << '\n';
}

void VEKDTreeDistribution::save(int32_t* I, double*, double*, double*, int32_t& iI, int32_t&, int32_t&,
                                int32_t&) const {
  for (int32_t i = 0; i < classCount; ++i)
    I[iI++] = counts[i];
}

void VEKDTreeDistribution::load(const int32_t* I, const double*, const double*, const double*, int32_t& iI,
                                int32_t&, int32_t&, int32_t&) {
  for (int32_t i = 0; i < classCount; ++i)
    counts[i] = I[iI++];
}

// Only classes both sides have are added: with 3 here and 5 in other, the last 2 of other are
// ignored.
void VEKDTreeDistribution::add(const VEKDTreeDistribution& other) {
  const int32_t n = classCount < other.classCount ? classCount : other.classCount;
  for (int32_t i = 0; i < n; ++i)
    counts[i] += other.counts[i];
}

// At least one bucket is kept so that n - 1 in bucketOf is a valid index.
VEKDTreeContDistribution::VEKDTreeContDistribution(float upperBound, float lowerBound, int32_t buckets)
    : VEKDTreeDistribution(buckets > 0 ? buckets : 1), upper(upperBound), lower(lowerBound) {}

void VEKDTreeContDistribution::add(const VEKDTreeDistribution& other) {
  // A plain class distribution carries no statistics to merge, so it changes nothing here, not
  // even the counts.
  const auto* continuous = dynamic_cast<const VEKDTreeContDistribution*>(&other);
  if (!continuous)
    return;
  if (sameBuckets(*continuous))
    VEKDTreeDistribution::add(other);
  addToSum(continuous->sum);
  lostLowBits += continuous->lostLowBits;
  count += continuous->count;
  if (continuous->maximum > maximum)
    maximum = continuous->maximum;
  if (continuous->minimum < minimum)
    minimum = continuous->minimum;
}

// With bounds 0 and 10 and 5 buckets, 3 gives 3 * 5 / 10 = 1.5 and so bucket 1, while 4 gives
// exactly 2 and opens bucket 2. The arithmetic is in double because the difference of two large
// float bounds could overflow a float.
int32_t VEKDTreeContDistribution::bucketOf(float value) const {
  const int32_t n = classCount;
  if (upper == lower)
    return n - 1;
  if (value <= lower)
    return 0;
  if (value >= upper)
    return n - 1;
  // Inside the bounds; rounding may still reach n just below the upper bound, and a value that is
  // no number compares with nothing and lands in bucket 0.
  double bucket = (double(value) - lower) * n / (double(upper) - lower);
  // The negated test also catches NaN, whose conversion to an integer would be undefined.
  if (!(bucket >= 0))
    return 0;
  return bucket >= n ? n - 1 : static_cast<int32_t>(bucket);
}

short VEKDTreeContDistribution::read(std::istream& in) {
  // A remainder left from earlier values would otherwise shift the average just read.
  lostLowBits = 0.0;
  if (!(in >> maximum >> minimum >> sum))
    return -2;
  // The text holds no count, so the average read weighs as a single value from here on: after
  // reading 2.5, adding 4.5 gives (2.5 + 4.5) / 2 = 3.5.
  count = 1;
  return VEKDTreeDistribution::read(in);
}

void VEKDTreeContDistribution::print(std::ostream& out) const {
  out << maximum << " " << minimum << " " << avg() << " ";
  VEKDTreeDistribution::print(out);
}

void VEKDTreeContDistribution::save(int32_t* I, double* S, double* X, double* N, int32_t& iI, int32_t& iS,
                                    int32_t& iX, int32_t& iN) const {
  X[iX++] = maximum;
  N[iN++] = minimum;
  // The flat form has one place for the sum, so both parts are folded together and load starts
  // with no remainder.
  S[iS++] = sum + lostLowBits;
  I[iI++] = count;
  VEKDTreeDistribution::save(I, S, X, N, iI, iS, iX, iN);
}

void VEKDTreeContDistribution::load(const int32_t* I, const double* S, const double* X, const double* N,
                                    int32_t& iI, int32_t& iS, int32_t& iX, int32_t& iN) {
  maximum = static_cast<float>(X[iX++]);
  minimum = static_cast<float>(N[iN++]);
  sum = S[iS++];
  lostLowBits = 0.0;
  // The count precedes the buckets in I, so this must be read before the base takes its classCount
  // integers.
  count = I[iI++];
  VEKDTreeDistribution::load(I, S, X, N, iI, iS, iX, iN);
}
