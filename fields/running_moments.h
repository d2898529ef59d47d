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
    if (ivCount == 0)
      start(value);
    double d = value * ivScale - ivShift;
    // The distances and their squares stay within the double range, in units that follow the size
    // of the values: larger ones when distances grow so large that their squares would overflow,
    // smaller ones when they are so small that their squares would underflow.
    if (!(std::fabs(d) < MOST_DISTANCE && std::fabs(ivShiftedSum.high) < MOST_SUM)) {
      widenUnits(value);
      d = value * ivScale - ivShift;
    } else if (d != 0 && std::fabs(d) < LEAST_DISTANCE && narrowUnits(value)) {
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
  //! Sample variance: squared deviations / (count - 1); 0 for fewer than two values. Values near
  //! 1e-200 or 1e200 have a variance below or beyond the double range (0 or infinite).
  double variance() const;
  //! Sample standard deviation, the root of variance(), worked out in the units of the values, so
  //! that it is a number wherever the values' spread is one.
  double standardDeviation() const;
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

  // Distances beyond this or below that change the units (their squares stay far from both ends of
  // the double range, also summed over billions of values); so do sums beyond the third.
  static constexpr double MOST_DISTANCE = 0x1p480;
  static constexpr double LEAST_DISTANCE = 0x1p-480;
  static constexpr double MOST_SUM = 0x1p990;

  //! The first value: the shift, in units that bring a value below 2^-480 near 1.
  void start(double value);
  //! Larger units, in which value and every sum held lie near 2^400 or below.
  void widenUnits(double value);
  //! Smaller units, when value and every sum held are so small that they gain 32 binary digits or
  //! more of headroom; returns whether the units changed.
  bool narrowUnits(double value);
  //! Units of 2^-k: ivScale becomes 2^k, the shift and sums follow.
  void rescale(int k);
  //! The binary exponent of the largest magnitude held or of value, in the values' own units.
  int largestExponent(double value) const;
  //! The mean relative to the shift, in the units of ivScale.
  double shiftedMean() const;
  //! Squared deviations in the units of ivScale.
  double scaledDeviations() const;
  //! Other's mean minus this mean, in the units of ivScale (both sets in the same units).
  double distanceOfMeans(const VEKRunningMoments& other) const;

  double ivCount = 0.0;
  // Values are multiplied by ivScale (a power of two: 1 for values of ordinary size) and taken
  // relative to ivShift; the two sums hold the shifted values and their squares.
  double ivScale = 1.0;
  double ivShift = 0.0;
  CompensatedSum ivShiftedSum;
  CompensatedSum ivShiftedSquares;
};
