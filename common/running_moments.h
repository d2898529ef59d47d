// Count, mean and variance of a stream of weighted values, kept so that they stay exact to working
// precision when the values sit far from zero (timestamps, identifiers, amounts): the values are
// summed relative to a shift (the first value) with compensated sums, two sets merge by Chan's
// formula, and the plain sums of values and squares that stored statistics carry are derived on
// demand (a set loaded from such sums gives them back unchanged). Values must be finite.
#pragma once

class VEKRunningMoments {
public:
  //! Counts a finite value count times; a negative count removes earlier occurrences again.
  void add(double value, double count);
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
    void add(double v);
    //! Adds a * b with the rounding error of the product.
    void addProduct(double a, double b);
    double value() const { return high + low; }
  };

  void scaleDown();
  double shiftedMean() const;

  double ivCount = 0.0;
  // Values are multiplied by ivScale (1, or 2^-64 once differences of values overflowed) and taken
  // relative to ivShift; the two sums hold the shifted values and their squares.
  double ivScale = 1.0;
  double ivShift = 0.0;
  CompensatedSum ivShiftedSum;
  CompensatedSum ivShiftedSquares;
};
