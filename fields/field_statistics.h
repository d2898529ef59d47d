// Per-field statistics of mining fields: VEKContinuousStatistics (counts, sums, extremes, mean,
// variance and an optional histogram) for numeric fields, VEKDiscreteStatistics (a frequency per
// value index) for discrete ones. A histogram with n buckets between L and U has bucket indexes
// 0 (below L), 1..n and n + 1 (at or above U); internally a bucket number (index shifted by the
// bucket offset) maps to a slot: the number itself in dense mode, a hash-table index in sparse mode.
// Mean and variance come from stable moments (the sums that stored statistics carry are derived);
// a NaN or an infinity counted as valid is a missing value; a value is counted in the bucket whose
// label holds it. Both classes own everything they point to and copy deeply; neither is shared
// between threads.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "common/array.h"
#include "fields/running_moments.h"

class VEKHashTable;

//! How a bucket width or bucket limits given to continuous statistics are read.
enum VEK_WidthUnit {
  VEK_WIDTH_ABSOLUTE = 0,       //!< "absolute": values of the field itself
  VEK_WIDTH_STAND_DEV = 1,      //!< "stand-dev": multiples of the standard deviation, from the mean
  VEK_WIDTH_RANGE = 2,          //!< "range": multiples of maximum - minimum, from the mean
  VEK_WIDTH_NICE_ABSOLUTE = 3,  //!< "nice-absolute": as absolute, rounded to nice buckets
  VEK_WIDTH_NICE_STAND_DEV = 4, //!< "nice-stand-dev": as stand-dev, clamped to the data, rounded
  VEK_WIDTH_NICE_RANGE = 5      //!< "nice-range": as range, clamped to the data, rounded
};

//! The keyword of a width unit in the field description format ("absolute" ... "nice-range");
//! null for a value outside the enumeration.
const char* vekWidthUnitKeyword(VEK_WidthUnit unit);
//! The width unit of a keyword (byte-exact match): 1 and unit set, or 0 and unit unchanged.
int vekWidthUnitFromKeyword(const char* keyword, VEK_WidthUnit& unit);

class VEKContinuousStatistics {
public:
  //! Largest number of buckets kept: indexes 0 to n + 1 must stay 32-bit bucket numbers.
  static constexpr long MAX_BUCKETS = 2147483645L;
  //! Bucket counts below this (or explicit limits) keep dense per-bucket arrays; others go sparse.
  static constexpr long DENSE_BUCKET_LIMIT = 43;

  //! Empty statistics: 10 buckets, no limits, histogram inactive.
  VEKContinuousStatistics();
  //! Empty statistics with an equal-width histogram set up by setBucketGeometry.
  VEKContinuousStatistics(long numberOfBuckets, double bucketWidth, double lowerLimit,
                          double upperLimit, VEK_WidthUnit unit);
  //! Empty statistics over explicit bucket limits (copied; null or empty: 10 buckets, no limits).
  VEKContinuousStatistics(const VEKArray<double>* limits, VEK_WidthUnit unit);
  //! Statistics rebuilt from stored values; rc is 0 or the result of the validation message
  //! (2051, 2168, 2169, 2103, 2053, 2052, each after 2109 naming fieldName when one is given).
  VEKContinuousStatistics(short& rc, double minimum, double maximum, double valuesSum,
                          const VEKArray<double>* bucketValuesSums, double squaresSum,
                          const VEKArray<double>* bucketSquaresSums, double lowerLimit,
                          double upperLimit, const VEKArray<double>* limits,
                          const VEKArray<long>* frequencies, long totalFrequency,
                          const char* fieldName, long validCount, int complete);
  //! Deep copy (arrays and hash table).
  VEKContinuousStatistics(const VEKContinuousStatistics& other);
  //! Frees its own arrays, then becomes a deep copy of other.
  VEKContinuousStatistics& operator=(const VEKContinuousStatistics& other);
  //! Frees the arrays and the hash table.
  ~VEKContinuousStatistics();

  // ---- counting ------------------------------------------------------------------------------
  //! Counts count occurrences of a value (valid: into sums, extremes and an active histogram).
  void update(double value, int valid, long count);
  //! Removes one occurrence; the valid count, the extremes and the basic flag are left alone.
  void updateRemove(double value, int valid);
  //! Adds count occurrences of a value to its histogram slot; squares > 0 with count > 0 is the
  //! square sum to add instead of value * value * count.
  //! Counts a value into its bucket; the slot it went to, or -1 for none.
  long updateFrequency(double value, long count, double squares);
  //! Histogram pass: resolves the histogram before the first value, then adds the value.
  void updateHistogram(double value, int valid, long count, double squares);
  //! Mean and variance from the moments, once; fixes a width-only histogram from the data.
  void completeStatistics();
  //! Ends the histogram pass: 1 when the histogram is final, 0 when another pass is needed.
  int completeHistogram();
  //! Resolves a relative width unit into absolute limits (start of the histogram pass).
  void initHistogram();
  //! Discards the histogram contents (frequencies, per-bucket sums, hash table).
  void clearHistogram();
  //! Forgets the histogram and its layout: the next histogram pass lays the buckets out anew from
  //! these settings and every value counted by then (a layout made from the first values read).
  void relayHistogram(long numberOfBuckets, double bucketWidth, double lowerLimit,
                      double upperLimit, VEK_WidthUnit unit);
  //! After a complete histogram pass: when one or two neighbouring buckets hold all values but a
  //! share of at most outsideShare, the buckets are laid anew over the spread of those values (the
  //! rest go to the outer buckets), the histogram is emptied and 1 is returned: another pass counts.
  int narrowToBulk(double outsideShare);
  //! From now on the counting also tallies the valid values by sign and binary exponent (room for
  //! the magnitudes met, at most about 4,200, and one step per value). The histogram pass then finds the bulk of the values, the
  //! narrowest run of magnitudes that holds all but outsideShare of them, and lays its buckets over
  //! that bulk at once where the layout from the deviation of all values would squeeze it into one
  //! or two buckets (far values go to the outer buckets), however many decades the far values span.
  void countMagnitudes(double outsideShare);
  //! Frees the table of countMagnitudes once the histogram no longer needs it.
  void releaseMagnitudes();
  //! How the user's field treats values outside the histogram's limits, which the user gave:
  //! kLimitsMissing (left out) or kLimitsClip (set to the nearer limit); 0 keeps them. The
  //! histogram pass then also counts the moments of the values as treated, so that a far value
  //! outside the limits does not set the bulk's deviation (getBulkStandardDeviation).
  static constexpr int kLimitsMissing = 2;
  static constexpr int kLimitsClip = 3;
  void treatValuesOutsideLimits(int treatment) {
    ivLimitTreatment = treatment == kLimitsMissing || treatment == kLimitsClip ? treatment : 0;
  }
  //! Back to empty: histogram cleared, scalars 0, geometry kept.
  void reset();

  // ---- bucket geometry -----------------------------------------------------------------------
  //! Stores the unit, then sets count, width and limits (see the rules in the source).
  void setBucketGeometry(long numberOfBuckets, double bucketWidth, double lowerLimit,
                         double upperLimit, VEK_WidthUnit unit);
  //! Takes a copy of explicit limits (null or empty: only 10 buckets); the unit is kept.
  void takeBucketLimits(const VEKArray<double>* limits);
  //! New absolute limits (lower must be below upper, else 2103); clears the histogram when changed.
  short updateLimits(double lower, double upper);
  //! New explicit limits; clears the histogram; returns 0.
  short updateBucketLimits(const VEKArray<double>* limits);
  //! New positive bucket count; clears the histogram when changed; returns 0.
  short updateNumberOfHistoBuckets(long numberOfBuckets);
  //! New positive bucket width; clears the histogram when changed.
  void updateBucketWidth(double width);
  //! Sets the width unit only (the geometry is resolved later).
  void setWidthUnit(VEK_WidthUnit unit) { ivWidthUnit = unit; }

  // ---- stored values -------------------------------------------------------------------------
  //! Replaces everything by stored values and completes; a failed bucket load is returned.
  short setValues(const char* name, long totalFrequency, long validCount, double minimum,
                  double maximum, double valuesSum, double squaresSum,
                  const VEKArray<long>* frequencies, const VEKArray<double>* bucketValuesSums,
                  const VEKArray<double>* bucketSquaresSums);

  // ---- summary -------------------------------------------------------------------------------
  //! Mean: the running one until completed, then the stored one.
  double getMean() const;
  //! Variance (never negative): the running one until completed, then the stored one.
  double getVariance() const;
  //! Variance of the bulk of the values: that of the values within the inner buckets when the
  //! buckets were laid over the bulk and far values left to the outer buckets, that of the values
  //! as treated where values outside the user's limits are treated, else getVariance().
  double getBulkVariance() const {
    const double sd = getBulkStandardDeviation();
    return ivNarrowed || ivLimitTreatment ? sd * sd : getVariance();
  }
  //! Standard deviation of the values, worked out in their own units: a number also where the
  //! variance is none (values near 1e-200, whose variance is below the smallest double, or near
  //! 1e200, whose variance is beyond the largest).
  double getStandardDeviation() const;
  //! Standard deviation of the bulk of the values, as getBulkVariance() tells the variance.
  double getBulkStandardDeviation() const;
  //! Number of values counted, missing ones included.
  long getTotalFrequency() const { return ivTotalFrequency; }
  //! Number of valid values counted.
  long getValidCount() const { return ivValidCount; }
  //! Sets the valid count (the clustering segment lowers it after updateRemove).
  void setValidCount(long validCount) { ivValidCount = validCount; }
  //! Smallest valid value (0 before any).
  double getMinimum() const { return ivMinimum; }
  //! Largest valid value (0 before any).
  double getMaximum() const { return ivMaximum; }
  //! Sum of the valid values (derived from the stable moments; stored files carry it).
  double getSumOfValues() const { return ivMoments.valuesSum(); }
  //! Sum of the squares of the valid values (derived from the stable moments).
  double getSumOfSquares() const { return ivMoments.squaresSum(); }
  //! 1 once mean and variance are stored.
  int isBasicComplete() const { return ivBasicComplete; }
  //! Sets or clears the stored-basic flag (cleared by callers that remove values).
  void setBasicComplete(int complete) { ivBasicComplete = complete; }

  // ---- histogram -----------------------------------------------------------------------------
  //! Frequency of a bucket index (0 without histogram or for an unknown bucket).
  long getFrequency(long index) const;
  //! Sum of the values of a bucket index.
  double getValuesSum(long index) const;
  //! Sum of the squares of the values of a bucket index.
  double getSquaresSum(long index) const;
  //! 1 when the histogram keeps a sum of the values per bucket (stored statistics may have none).
  int hasBucketValuesSums() const { return ivBucketValuesSums != nullptr; }
  //! 1 when the histogram keeps a sum of the squares per bucket.
  int hasBucketSquaresSums() const { return ivBucketSquaresSums != nullptr; }
  //! Sum of all bucket frequencies, cached once the histogram is complete (recompute: ignore it).
  long getSumOfFrequencies(int recompute) const;
  //! The largest frequency of a bucket, outer buckets included (0 without histogram); walks the
  //! buckets that were counted, not the range of bucket numbers.
  long getLargestFrequency() const;
  //! The bucket index of a value; returns 1.
  int getHistoBucket(double value, long& index) const;
  //! Lower and upper limit of a bucket index: 1, or 0 outside 0 to n + 1.
  int getBucketLimits(long index, double& lower, double& upper) const;
  //! A new text "[lower, upper)" of a bucket index (delete[] it), null outside 0 to n + 1.
  int getBucketLabel(long index, char*& label) const;
  //! Frequency of the bucket of a value, looked up without inserting.
  long getFrequencyOfValue(double value) const;
  //! Number of buckets n (indexes 1 to n).
  long getNumberOfBuckets() const { return ivNumberOfBuckets; }
  //! Width of a bucket; 0 when buckets come from limits or are unknown.
  double getBucketWidth() const { return ivBucketWidth; }
  //! Lower limit L of bucket 1.
  double getLowerLimit() const { return ivLowerLimit; }
  //! Upper limit U of bucket n.
  double getUpperLimit() const { return ivUpperLimit; }
  //! Explicit limits L0 < ... < Ln, null when none.
  const VEKArray<double>* getLimits() const { return ivBucketLimits; }
  //! The unit of the width or limits (0 once resolved).
  VEK_WidthUnit getWidthUnit() const { return ivWidthUnit; }
  //! Bucket number of index 1.
  long getBucketOffset() const { return ivBucketOffset; }
  //! 1 when values go into the histogram as they are counted.
  int isHistogramActive() const { return ivHistogramActive; }
  //! 1 once the histogram is final.
  int isHistogramComplete() const { return ivHistogramComplete; }
  //! 1 when histogram contents were discarded by a geometry change.
  int isHistogramReset() const { return ivHistogramReset; }
  //! Number of values put through the histogram pass.
  long getHistogramCount() const { return ivHistogramCount; }
  //! 1 when buckets are kept in a hash table (only the buckets met are stored).
  int isSparse() const { return ivBucketIndex != nullptr; }
  //! Whether the outer buckets hold too many values; the owning numeric field decides and sets it.
  int getOutsideShareTooHigh() const { return ivOutsideShareTooHigh; }
  //! Records the owning field's decision on the outer buckets' share.
  void setOutsideShareTooHigh(int tooHigh) { ivOutsideShareTooHigh = tooHigh; }

  //! Writes the statistics, one labelled line each, then one line per bucket index.
  friend std::ostream& operator<<(std::ostream& out, const VEKContinuousStatistics& s);

protected:
  //! Adds other's counts, sums and histogram (histogramOnly: only the histogram); returns 0.
  short mergeWith(const VEKContinuousStatistics& other, int histogramOnly, const char* name,
                  const char* otherName);

private:
  friend class VEKNumericField;       // merges the statistics of two partitions of a field
  friend class VEKStatisticsExchange; // merges the statistics of other tasks

  void initMembers();
  void deleteMembers();
  void copyMembers(const VEKContinuousStatistics& other);
  void recomputeHistogramActive();
  long getBucketNumber(double value, int absolute) const;
  long absoluteBucketNumber(double value) const;
  long widthMultipleNumber(double value) const;
  double multipleOfWidth(long bucketNumber) const;
  //! The limit between bucket indexes k and k + 1 (0 <= k <= n): every label and every count use it.
  double boundary(long k) const;
  long slotOfValue(double value);
  long lookupSlotOfValue(double value) const;
  long slotOfIndex(long index) const;
  bool usesDenseArrays() const;
  void createBucketArrays();
  void createDenseArrays(long slots, int withValueSums, int withSquareSums);
  void createSparseArrays(long numberOfBuckets);
  void roundToNiceBuckets(double standardDeviation);
  void alignBucketsOnMean(double range, double standardDeviation);
  void resolveBucketCountLimits(double range, double standardDeviation);
  short checkStored(const char* fieldName, double minimum, double maximum, double lowerLimit,
                    double upperLimit, const VEKArray<double>* limits, long totalFrequency,
                    long validCount, int complete);
  short setBucketData(const char* name, const VEKArray<long>* frequencies,
                      const VEKArray<double>* valueSums, const VEKArray<double>* squareSums);
  double representativeValue(long storedIndex) const;
  short failBucketData(const char* name, long number, const char* a1, const char* a2);
  void deleteHistogram();
  void widenGeometryFor(const VEKContinuousStatistics& other);
  void shiftDenseArrays(long k);
  void mergeHistogramOf(const VEKContinuousStatistics& other);
  void recomputeMeanAndVariance();
  void countBulkMoments(double value, long count);
  void countMagnitude(long magnitudeClass, long count, double least, double most);
  int bulkOfMagnitudes(double& lowest, double& highest) const;
  void layOverBulk();
  void layBucketsOver(double lower, double upper, double deviation);
  void fitToDoubleRange(bool clamped);

  int ivHistogramComplete;
  VEKHashTable* ivBucketIndex;
  VEKArray<long>* ivFrequencies;
  double ivMaximum;
  double ivMinimum;
  double ivMean;
  int ivHistogramActive;
  int ivBasicComplete;
  int ivHistogramReset;
  long ivBucketOffset;
  double ivLowerLimit;
  double ivUpperLimit;
  // Count, mean and squared deviations of the valid values; the sums of values and squares that
  // stored statistics carry are derived from them and loaded back into them.
  VEKRunningMoments ivMoments;
  VEKArray<double>* ivBucketValuesSums;
  VEKArray<double>* ivBucketSquaresSums;
  double ivVariance;
  double ivBucketWidth;
  long ivNumberOfBuckets;
  VEKArray<double>* ivBucketLimits;
  VEK_WidthUnit ivWidthUnit;
  long ivTotalFrequency;
  long ivHistogramCount;
  mutable long ivCachedSumOfFrequencies;
  long ivValidCount;
  int ivOutsideShareTooHigh;
  // 1 once the buckets were laid over the bulk of the values (by its magnitudes at the start of the
  // histogram pass, or by narrowToBulk after it), with a deviation that stands for the bulk's until
  // the next histogram pass counts the values within.
  int ivNarrowed;
  double ivBulkDeviation;
  // The moments of the values the histogram pass counted within the inner buckets of a layout over
  // the bulk: the bulk's own spread, whatever the far values in the outer buckets.
  // With treatValuesOutsideLimits, these are the moments of the values as treated instead.
  VEKRunningMoments ivBulkMoments;
  int ivLimitTreatment;
  // With countMagnitudes, per class of sign and binary exponent that the valid values met (classes
  // numbered in the order of the values: negative ones from the largest magnitude down, zero,
  // positive ones up), their count and their smallest and largest value; the slot table gives each
  // class its entry (-1 for none met), and is empty when the magnitudes are not counted.
  struct Magnitude {
    long magnitudeClass = 0;
    long count = 0;
    double least = 0.0, most = 0.0;
  };
  std::vector<int16_t> ivMagnitudeSlots;
  std::vector<Magnitude> ivMagnitudes;
  double ivMagnitudeShare;
  // Per slot, the smallest and largest value the histogram pass counted there: where the bucket
  // sums of a bulk overflow or lose its spread to rounding, the bulk's extremes still show it.
  std::vector<double> ivSlotMinimum, ivSlotMaximum;
  // 1 once a width-only histogram is fixed: its buckets stay numbered by multiples of the width, as
  // its values were counted, and their limits are those multiples.
  int ivAbsoluteNumbering;
};

class VEKDiscreteStatistics {
public:
  //! Empty statistics: not complete, an empty frequency array, totals 0.
  VEKDiscreteStatistics();
  //! Complete statistics from stored counts (copied); rc is 0 or the result of 2051, 2082 or 2083
  //! after 2110 naming fieldName, in which case the frequency array is left empty.
  VEKDiscreteStatistics(short& rc, const VEKArray<long>* frequencies, long outOfRangeFrequency,
                        long totalFrequency, const char* fieldName);
  //! Deep copy of the frequency array.
  VEKDiscreteStatistics(const VEKDiscreteStatistics& other);
  //! Becomes a deep copy of other.
  VEKDiscreteStatistics& operator=(const VEKDiscreteStatistics& other);
  //! Frees the frequency array.
  ~VEKDiscreteStatistics();

  //! Counts count occurrences of a value index (negative index: out of range); returns 0.
  short update(long valueIndex, int valid, long count);
  //! update with -count; returns 0.
  short updateRemove(long valueIndex, int valid, long count);
  //! Sum of the frequencies, cached once complete.
  long getSumOfFrequencies() const;
  //! Frees the present frequency array and takes ownership of the given one (may be null).
  void setFrequencies(VEKArray<long>* frequencies);
  //! Totals 0, not complete, frequency array emptied.
  void reset();
  //! The index with the largest frequency (lowest on ties), -1 when there is none.
  long getMostFrequentIndex() const;
  //! Number of indexes with a frequency above 0.
  long getNumberOfObservedValues() const;

  //! 1 when counting is finished.
  int isComplete() const { return ivComplete; }
  //! Marks counting finished (1) or open again (0); the owning field decides.
  void setComplete(int complete);
  //! Count per value index; may be null (after setFrequencies(nullptr)) or empty.
  const VEKArray<long>* getFrequencies() const { return ivFrequencies; }
  //! Frequency of a value index (0 outside the array).
  long getFrequency(long valueIndex) const;
  //! Valid values whose index was negative.
  long getOutOfRangeFrequency() const { return ivOutOfRangeFrequency; }
  //! All values counted, missing ones included.
  long getTotalFrequency() const { return ivTotalFrequency; }
  //! Counts count rows of a valid value beyond the value table (after update(-1, 1, count)).
  void countOutOfRangeValue(const char* text, long count);
  //! Takes in the counts of values beyond other's value table.
  void mergeOutOfRangeValues(const VEKDiscreteStatistics& other);
  //! The count of the most frequent value beyond the value table, as far as it is known: exact
  //! for a value that holds most of those rows, never above the true count.
  long getLargestOutOfRangeFrequency() const;

  //! Writes the totals and one line per value index.
  friend std::ostream& operator<<(std::ostream& out, const VEKDiscreteStatistics& s);

private:
  //! Keeps at most kOutOfRangeValues counts, each the least by the same amount.
  void trimOutOfRangeValues();

  int ivComplete;
  VEKArray<long>* ivFrequencies;
  long ivOutOfRangeFrequency;
  long ivTotalFrequency;
  mutable long ivCachedSumOfFrequencies;
  // Counts of values beyond the value table, for the most frequent of them whatever the order of
  // the rows; bounded, so a field of a million values holds no more than these.
  std::map<std::string, long> ivOutOfRangeValues;
};
