// Shifted, compensated sums of values and squares. With the shift near the data the squared
// deviations S2 - S1^2 / n lose at most a few digits to cancellation instead of all of them, and the
// compensation keeps a million additions from adding rounding error of their own. The values are
// counted in units of a power of two that follows their size: the squares of distances near 1e-250
// would be below the smallest double and those of distances near 1e200 beyond the largest, so that
// the spread of such values would read as none or as infinite; in their own units it is a number.
// Multiplying by a power of two changes no digit.
#include "fields/running_moments.h"

#include <algorithm>
#include <cmath>

void VEKRunningMoments::clear() { *this = VEKRunningMoments(); }

namespace {

// Units are powers of two within these exponents: 2^1000 and 2^-1000 are normal doubles.
constexpr int kLargestScaleExponent = 1000;
constexpr int kSmallestScaleExponent = -1000;
// Exponent below which a magnitude counts as none (zero has no exponent).
constexpr int kNoExponent = -100000;

int exponentOf(double x) {
  return x != 0 && std::isfinite(x) ? std::ilogb(x) : x == 0 ? kNoExponent : 1024;
}

} // namespace

void VEKRunningMoments::start(double value) {
  clear();
  const int e = exponentOf(value);
  if (e < -480 && e != kNoExponent)
    ivScale = std::ldexp(1.0, std::min(kLargestScaleExponent, -e));
  ivShift = value * ivScale; // the first value: later ones are summed as their distance to it
}

int VEKRunningMoments::largestExponent(double value) const {
  const int k = std::ilogb(ivScale);
  int e = exponentOf(value);
  for (double held : {ivShift, ivShiftedSum.high}) {
    const int h = exponentOf(held);
    if (h != kNoExponent)
      e = std::max(e, h - k);
  }
  const int squares = exponentOf(ivShiftedSquares.high);
  if (squares != kNoExponent)
    e = std::max(e, squares / 2 + 1 - k);
  return e;
}

void VEKRunningMoments::widenUnits(double value) {
  const int k = std::ilogb(ivScale);
  const int wanted = std::max(kSmallestScaleExponent, std::min(k, 400 - largestExponent(value)));
  if (wanted < k)
    rescale(wanted);
}

bool VEKRunningMoments::narrowUnits(double value) {
  const int k = std::ilogb(ivScale);
  const int wanted = std::min(kLargestScaleExponent, 400 - largestExponent(value));
  if (wanted < k + 32)
    return false;
  rescale(wanted);
  return true;
}

void VEKRunningMoments::rescale(int k) {
  const double f = std::ldexp(1.0, k - std::ilogb(ivScale));
  ivScale = std::ldexp(1.0, k);
  ivShift *= f;
  ivShiftedSum.high *= f;
  ivShiftedSum.low *= f;
  // In two steps: the square of a factor of 2^-600 is no double.
  ivShiftedSquares.high = ivShiftedSquares.high * f * f;
  ivShiftedSquares.low = ivShiftedSquares.low * f * f;
}

// Chan's formula, with the difference of the two means taken as the difference of the shifts
// (exact for nearby shifts) plus the difference of the shifted means, so no digit is lost to the
// size of the means themselves.
void VEKRunningMoments::merge(const VEKRunningMoments& otherIn) {
  if (otherIn.ivCount == 0)
    return;
  if (ivCount == 0) {
    *this = otherIn;
    return;
  }
  VEKRunningMoments other = otherIn;
  // Both sets in the same units, the larger of theirs; larger ones still while the means are too
  // far apart for their distance to be a number.
  const int k = std::min(std::ilogb(ivScale), std::ilogb(other.ivScale));
  if (std::ilogb(ivScale) != k)
    rescale(k);
  if (std::ilogb(other.ivScale) != k)
    other.rescale(k);
  for (int step = 0; step < 32 && !std::isfinite(distanceOfMeans(other)) &&
                     std::ilogb(ivScale) - 64 >= kSmallestScaleExponent;
       ++step) {
    rescale(std::ilogb(ivScale) - 64);
    other.rescale(std::ilogb(other.ivScale) - 64);
  }
  const double n = ivCount + other.ivCount;
  const double delta = distanceOfMeans(other);
  const double deviations = scaledDeviations() + other.scaledDeviations() +
                            delta * delta * (ivCount * (other.ivCount / n));
  const double merged = shiftedMean() + delta * (other.ivCount / n);
  // The merged set is shifted to its own mean, so that its squared deviations are held exactly
  // and not beside a large term (a set loaded from plain sums has the shift 0).
  const double shift = ivShift + merged;
  const double rest = (ivShift - shift) + merged;
  ivCount = n;
  ivShift = shift;
  ivShiftedSum = CompensatedSum();
  ivShiftedSum.add(rest * n);
  ivShiftedSquares = CompensatedSum();
  ivShiftedSquares.add(deviations);
  ivShiftedSquares.add(rest * rest * n);
}

double VEKRunningMoments::distanceOfMeans(const VEKRunningMoments& other) const {
  return (other.ivShift - ivShift) + (other.shiftedMean() - shiftedMean());
}

double VEKRunningMoments::scaledDeviations() const {
  if (!(ivCount > 0))
    return 0.0;
  // Squares beyond the double range even in wide units: the deviations are that large too (the
  // difference below would be inf - inf, no number).
  if (std::isinf(ivShiftedSquares.high))
    return ivShiftedSquares.high;
  const double s = ivShiftedSum.value();
  const double m2 = ivShiftedSquares.value() - s * (s / ivCount);
  return m2 > 0 ? m2 : 0.0;
}

void VEKRunningMoments::load(double count, double valuesSum, double squaresSum) {
  clear();
  if (!(count > 0))
    return;
  ivCount = count;
  ivShiftedSum.high = valuesSum;
  ivShiftedSquares.high = squaresSum;
}

double VEKRunningMoments::shiftedMean() const {
  return ivCount > 0 ? ivShiftedSum.value() / ivCount : 0.0;
}

double VEKRunningMoments::mean() const {
  return ivCount > 0 ? (ivShift + shiftedMean()) / ivScale : 0.0;
}

double VEKRunningMoments::squaredDeviations() const {
  return scaledDeviations() / ivScale / ivScale;
}

double VEKRunningMoments::variance() const {
  return ivCount >= 2 ? squaredDeviations() / (ivCount - 1) : 0.0;
}

double VEKRunningMoments::standardDeviation() const {
  return ivCount >= 2 ? std::sqrt(scaledDeviations() / (ivCount - 1)) / ivScale : 0.0;
}

double VEKRunningMoments::valuesSum() const {
  return std::fma(ivCount, ivShift, ivShiftedSum.value()) / ivScale;
}

double VEKRunningMoments::squaresSum() const {
  const double s = ivShiftedSum.value();
  return (ivShiftedSquares.value() + ivShift * (2 * s + ivCount * ivShift)) / ivScale / ivScale;
}
