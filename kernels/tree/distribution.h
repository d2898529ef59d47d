// The class distributions of tree nodes: VEKDTreeDistribution counts the records of each class, and
// VEKDTreeContDistribution, for a regression node, counts the values of a numeric class into buckets
// of equal width between a lower and an upper bound, with the maximum, minimum, sum and count seen.
// Both have a text form (print/read) and a flat form appended to parallel arrays (save/load).
#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <memory>

class VEKDTreeDistribution {
public:
  //! That many classes (at least 0), every count 0.
  explicit VEKDTreeDistribution(int32_t classes);
  virtual ~VEKDTreeDistribution();
  VEKDTreeDistribution(const VEKDTreeDistribution&) = delete;
  VEKDTreeDistribution& operator=(const VEKDTreeDistribution&) = delete;

  //! Reads one integer per class into the counts: 0, or -2 when the stream fails.
  virtual short read(std::istream& in);
  //! Each count followed by " ", then a line end.
  virtual void print(std::ostream& out) const;
  //! Appends the counts to I from iI on, advancing iI (S, X and N are for the derived form).
  virtual void save(int32_t* I, double* S, double* X, double* N, int32_t& iI, int32_t& iS, int32_t& iX,
                    int32_t& iN) const;
  //! Reads back what save wrote, advancing the positions the same way.
  virtual void load(const int32_t* I, const double* S, const double* X, const double* N, int32_t& iI,
                    int32_t& iS, int32_t& iX, int32_t& iN);

  //! Adds the counts of other (of the same shape) to these.
  virtual void add(const VEKDTreeDistribution& other);
  //! Adds one to the class's count when the index is a class; otherwise nothing.
  void addElem(int32_t classIndex) {
    if (classIndex >= 0 && classIndex < classCount)
      ++counts[classIndex];
  }
  //! Number of classes (buckets of the derived form).
  int32_t classes() const { return classCount; }
  //! The count of class i.
  int32_t countOf(int32_t i) const { return counts[i]; }
  //! The counts.
  int32_t* getCounts() { return counts.get(); }

protected:
  int32_t classCount;
  std::unique_ptr<int32_t[]> counts;
};

class VEKDTreeContDistribution : public VEKDTreeDistribution {
public:
  //! buckets (at least 1) buckets between the bounds; statistics empty.
  VEKDTreeContDistribution(float upperBound, float lowerBound, int32_t buckets);

  //! Reads the maximum, the minimum and the average (taken as sum with count 1), then the buckets.
  short read(std::istream& in) override;
  //! Maximum, " ", minimum, " ", average, " ", then the bucket counts as the base prints them.
  void print(std::ostream& out) const override;
  //! X[iX] = maximum, N[iN] = minimum, S[iS] = sum, I[iI] = count, then the buckets as the base.
  void save(int32_t* I, double* S, double* X, double* N, int32_t& iI, int32_t& iS, int32_t& iX,
            int32_t& iN) const override;
  //! Reads back what save wrote.
  void load(const int32_t* I, const double* S, const double* X, const double* N, int32_t& iI, int32_t& iS,
            int32_t& iX, int32_t& iN) override;

  //! Adds the buckets and statistics of other (of the same buckets, else only the statistics).
  void add(const VEKDTreeDistribution& other) override;
  //! Counts a value into its bucket and the statistics.
  void addElem(float value) { addElem(value, bucketOf(value)); }
  //! The same with the value's bucket known (bucketOf of this or a distribution of the same buckets).
  void addElem(float value, int32_t bucket) {
    ++counts[bucket];
    addToSum(value);
    ++count;
    if (value > maximum)
      maximum = value;
    if (value < minimum)
      minimum = value;
  }
  //! Whether a value falls into the same bucket here as in other: same bounds, same bucket count.
  bool sameBuckets(const VEKDTreeContDistribution& other) const {
    return upper == other.upper && lower == other.lower && classCount == other.classCount;
  }
  //! The bucket of a value: 0 at or below the lower bound, the last at or above the upper bound
  //! (and always when the bounds are equal), else the equal-width bucket.
  int32_t bucketOf(float value) const;
  //! sum / count, or 0.0 when nothing was counted.
  double avg() const { return count > 0 ? (sum + lostLowBits) / count : 0.0; }
  //! Largest value seen.
  float mmax() const { return maximum; }
  //! Smallest value seen.
  float mmin() const { return minimum; }
  //! Number of values counted.
  int32_t valueCount() const { return count; }

private:
  void addToSum(double value) {
    const double next = sum + value;
    lostLowBits += std::fabs(sum) >= std::fabs(value) ? (sum - next) + value : (value - next) + sum;
    sum = next;
  }

  float maximum = -3.4028235e38f;
  float minimum = 3.4028235e38f;
  double sum = 0.0;
  // What rounding dropped from sum (compensated summation): the mean stays the same to the last
  // digit whether the values are summed one by one or as sums of parts.
  double lostLowBits = 0.0;
  float upper;
  float lower;
  int32_t count = 0;
};
