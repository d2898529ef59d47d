// Shifted, compensated sums of values and squares. With the shift near the data the squared
// deviations S2 - S1^2 / n lose at most a few digits to cancellation instead of all of them, and the
// compensation keeps a million additions from adding rounding error of their own. Only the count and
// the mean need a scale: values spread over more than the double range (1e308 and -1e308) are
// counted in units of 2^64 so that their differences and the mean stay finite.
#include "fields/running_moments.h"

#include <cmath>

void VEKRunningMoments::clear() { *this = VEKRunningMoments(); }

void VEKRunningMoments::scaleDown() {
  ivScale = WIDE_SCALE;
  ivShift *= WIDE_SCALE;
  ivShiftedSum.high *= WIDE_SCALE;
  ivShiftedSum.low *= WIDE_SCALE;
  ivShiftedSquares.high *= WIDE_SCALE * WIDE_SCALE;
  ivShiftedSquares.low *= WIDE_SCALE * WIDE_SCALE;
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
  if (ivScale != other.ivScale || !std::isfinite(distanceOfMeans(other))) {
    if (ivScale == 1.0) // both sets in the same units; wide ones when the means are too far apart
      scaleDown();
    if (other.ivScale == 1.0)
      other.scaleDown();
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
  return scaledDeviations() / (ivScale * ivScale);
}

double VEKRunningMoments::variance() const {
  return ivCount >= 2 ? squaredDeviations() / (ivCount - 1) : 0.0;
}

double VEKRunningMoments::valuesSum() const {
  return std::fma(ivCount, ivShift, ivShiftedSum.value()) / ivScale;
}

double VEKRunningMoments::squaresSum() const {
  const double s = ivShiftedSum.value();
  return (ivShiftedSquares.value() + ivShift * (2 * s + ivCount * ivShift)) / (ivScale * ivScale);
}
