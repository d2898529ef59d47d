// Shifted, compensated sums of values and squares. With the shift near the data the squared
// deviations S2 - S1^2 / n lose at most a few digits to cancellation instead of all of them, and the
// compensation keeps a million additions from adding rounding error of their own. Only the count and
// the mean need a scale: values spread over more than the double range (1e308 and -1e308) are
// counted in units of 2^64 so that their differences and the mean stay finite.
#include "common/running_moments.h"

#include <cmath>

namespace {

constexpr double kWideScale = 0x1p-64;

} // namespace

void VEKRunningMoments::CompensatedSum::add(double v) {
  const double t = high + v;
  if (!std::isfinite(t)) {
    high = t; // an infinite sum keeps no error term (inf - inf would make it NaN)
    return;
  }
  if (std::fabs(high) >= std::fabs(v))
    low += (high - t) + v;
  else
    low += (v - t) + high;
  high = t;
}

void VEKRunningMoments::CompensatedSum::addProduct(double a, double b) {
  const double p = a * b;
  add(p);
  if (std::isfinite(p))
    low += std::fma(a, b, -p); // the exact rounding error of the product
}

void VEKRunningMoments::clear() { *this = VEKRunningMoments(); }

void VEKRunningMoments::scaleDown() {
  ivScale = kWideScale;
  ivShift *= kWideScale;
  ivShiftedSum.high *= kWideScale;
  ivShiftedSum.low *= kWideScale;
  ivShiftedSquares.high *= kWideScale * kWideScale;
  ivShiftedSquares.low *= kWideScale * kWideScale;
}

void VEKRunningMoments::add(double value, double count) {
  if (count == 0)
    return;
  if (ivCount == 0) {
    clear();
    ivShift = value; // the first value: later ones are summed as their distance to it
  }
  double d = value * ivScale - ivShift;
  if (ivScale == 1.0 && (!std::isfinite(d) || !std::isfinite(ivShiftedSum.high + d * count))) {
    scaleDown();
    d = value * ivScale - ivShift;
  }
  ivShiftedSum.addProduct(d, count);
  const double square = d * d;
  ivShiftedSquares.addProduct(square, count);
  if (std::isfinite(square))
    ivShiftedSquares.low += std::fma(d, d, -square) * count;
  ivCount += count;
  if (ivCount <= 0)
    clear(); // the last value was removed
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
    ivShiftedSum.addProduct(merged, n);
    ivShiftedSquares = CompensatedSum();
    ivShiftedSquares.add(deviations);
    ivShiftedSquares.addProduct(merged * merged, n);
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
