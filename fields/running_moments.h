// Count, mean and variance of a stream of weighted values, kept so that they stay exact to working
// precision when the values sit far from zero (timestamps, identifiers, amounts): the values are
// summed relative to a shift (the first value) with compensated sums, two sets merge by Chan's
// formula, and the plain sums of values and squares that stored statistics carry are derived on
// demand (a set loaded from such sums gives them back unchanged). Values must be finite.
#pragma once

#include <cmath>

class VEKRunningMoments {
public:
  //! Counts a finite value count times; a negative count removes earlier occurrences again.
  //! (Inline: it runs once for every value a field counts.)
  void add(double value, double count) {
    if (count == 0)
      return;
    if (ivCount == 0) {
      clear();
      ivShift = value; // the first value: later ones are summed as their distance to it
    }
    double d = value * ivScale - ivShift;
    // Below 2^990 neither a distance nor a sum of 2^31 of them can overflow.
    if (ivScale == 1.0 && !(std::fabs(d) < 0x1p990 && std::fabs(ivShiftedSum.high) < 0x1p990)) {
      scaleDown();
      d = value * ivScale - ivShift;
    }
    // The rounding of each product is at most half a unit of that term and does not accumulate;
    // the rounding of the running additions does, and the compensation takes it up.
    ivShiftedSum.add(d * count);
    ivShiftedSquares.add(d * d * count);
    ivCount += count;
    if (ivCount <= 0)
      clear(); // the last value was removed
  }
  //! Adds the values of other (Chan's formula for the combined mean and squared deviations).
  void merge(const VEKRunningMoments& other);
  //! Replaces everything by the moments of count values with the given sums of values and squares.
  void load(double count, double valuesSum, double squaresSum);
  //! Back to no values.
  void clear();

  //! Number of values held.
  double count() const { return ivCount; }
  //! Mean of the values (0 without values).
  double mean() const;
  //! Sum of the squared deviations from the mean (never negative).
  double squaredDeviations() const;
  //! Sample variance: squared deviations / (count - 1); 0 for fewer than two values.
  double variance() const;
  //! Sum of the values, derived.
  double valuesSum() const;
  //! Sum of the squares of the values, derived.
  double squaresSum() const;

private:
  //! A sum carried with the rounding error of its additions (Neumaier's compensated summation).
  struct CompensatedSum {
    double high = 0.0;
    double low = 0.0;
    void add(double v) {
      const double t = high + v;
      if (!std::isfinite(t)) {
        high = t; // an infinite sum keeps no error term (inf - inf would make it NaN)
        return;
      }
      low += std::fabs(high) >= std::fabs(v) ? (high - t) + v : (v - t) + high;
      high = t;
    }
    double value() const { return high + low; }
  };

  // Once distances of values overflow, values are counted in units of 2^64.
  static constexpr double WIDE_SCALE = 0x1p-64;

  void scaleDown();
  //! The mean relative to the shift, in the units of ivScale.
  double shiftedMean() const;
  //! Squared deviations in the units of ivScale.
  double scaledDeviations() const;
  //! Other's mean minus this mean, in the units of ivScale (both sets in the same units).
  double distanceOfMeans(const VEKRunningMoments& other) const;

  double ivCount = 0.0;
  // Values are multiplied by ivScale (1, or 2^-64 once differences of values overflowed) and taken
  // relative to ivShift; the two sums hold the shifted values and their squares.
  double ivScale = 1.0;
  double ivShift = 0.0;
  CompensatedSum ivShiftedSum;
  CompensatedSum ivShiftedSquares;
};
