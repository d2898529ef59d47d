// Shifted, compensated sums of values and squares. With the shift near the data the squared
// deviations S2 - S1^2 / n lose at most a few digits to cancellation instead of all of them, and the
// compensation keeps a million additions from adding rounding error of their own. Only the count and
// the mean need a scale: values spread over more than the double range (1e308 and -1e308) are
// counted in units of 2^64 so that their differences and the mean stay finite.
#include "common/running_moments.h"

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
// size of the means themselves. The result keeps this set's shift.
void VEKRunningMoments::merge(const VEKRunningMoments& otherIn) {
  if (otherIn.ivCount == 0)
    return;
  if (ivCount == 0) {
    *this = otherIn;
    return;
  }
  VEKRunningMoments other = otherIn;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (ivScale != other.ivScale || attempt == 1) {
      if (ivScale == 1.0)
        scaleDown();
      if (other.ivScale == 1.0)
        other.scaleDown();
    }
    const double n = ivCount + other.ivCount;
    const double mean = ivShiftedSum.value() / ivCount;
    const double delta =
        (other.ivShift - ivShift) + (other.ivShiftedSum.value() / other.ivCount - mean);
    if (!std::isfinite(delta) && attempt == 0 && ivScale == 1.0)
      continue;
    const double squares = ivShiftedSquares.value() - ivShiftedSum.value() * mean;
    const double otherSquares = other.ivShiftedSquares.value() -
                                other.ivShiftedSum.value() * (other.ivShiftedSum.value() / other.ivCount);
    const double deviations = std::fmax(squares, 0.0) + std::fmax(otherSquares, 0.0) +
                              delta * delta * (ivCount * (other.ivCount / n));
    const double merged = mean + delta * (other.ivCount / n);
    ivCount = n;
    ivShiftedSum = CompensatedSum();
    ivShiftedSum.add(merged * n);
    ivShiftedSquares = CompensatedSum();
    ivShiftedSquares.add(deviations);
    ivShiftedSquares.add(merged * merged * n);
    return;
  }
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
  if (!(ivCount > 0))
    return 0.0;
  const double s = ivShiftedSum.value();
  const double m2 = ivShiftedSquares.value() - s * (s / ivCount);
  return m2 > 0 ? m2 / (ivScale * ivScale) : 0.0;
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
