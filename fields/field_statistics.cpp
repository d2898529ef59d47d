// Continuous and discrete field statistics: counting, bucket geometry, histogram passes, stored
// statistics and merging. Every double that becomes a bucket number or a bucket count goes through
// clampTrunc, so NaN, infinities and zero widths never reach an integer conversion, and a dense
// slot is always a bucket index between 0 and n + 1.
#include "fields/field_statistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>

#include "common/component.h"
#include "common/hash_table.h"
#include "common/message.h"
#include "common/number_text.h"

namespace {

// A bucket number that no value can have: the value is NaN or no geometry is known.
constexpr long kNoBucket = std::numeric_limits<long>::min();
constexpr double kFloatMin = 1.17549435e-38;
constexpr double kFloatMax = 3.40282347e38;
constexpr double kBucketNumberMin = -2147483648.0;
constexpr double kBucketNumberMax = 2147483648.0;
// Initial slots of a sparse bucket table; it grows with the buckets actually met.
constexpr long kSparseDefaultSize = 84;
constexpr long kSparseMaxInitialSize = 1L << 16;
// The nice-bucket loop adds widths one by one (exact for the usual ranges) up to this count.
constexpr double kNiceLoopLimit = 1.0e6;
// Buckets of a width the user gave, without a count or limits, number at most this: a width far
// below the range of the values would otherwise give buckets by the hundred million.
constexpr long kMaxDerivedBuckets = 1000000;
// Buckets whose width comes from the data (a width relative to the standard deviation or range,
// nice rounding) number at most this. For sensible data the rules give a few dozen (ten buckets
// over +-3 standard deviations; 0.6 standard deviations each over the range of the values, which
// stays within a few dozen deviations). Only values hundreds of deviations out, or a deviation
// beyond the double range (values near its ends), reach the bound; the buckets then widen to it.
// A clustering model writes every bucket of every field for each cluster, and scoring walks them.
constexpr long kMaxDataBuckets = 500;
// Widening a dense histogram never moves its lower limit by more buckets than this.
constexpr long kMaxDenseShift = 1L << 20;
const char* const kRealTableTag = "use hashtable of VEKREAL";
// The binary exponents frexp gives a finite nonzero double: from that of the smallest subnormal to
// that of the largest double.
constexpr int kLeastExponent = -1073;
constexpr int kMostExponent = 1024;
constexpr long kExponents = kMostExponent - kLeastExponent + 1;
// The magnitude classes: each exponent of the negative values, zero, each exponent of the positive.
constexpr long kMagnitudeClasses = 2 * kExponents + 1;

// The magnitude class of a finite value, numbered in the order of the values.
long magnitudeClass(double value) {
  if (value == 0.0)
    return kExponents;
  int e = 0;
  std::frexp(value, &e);
  return value < 0 ? kMostExponent - e : kExponents + 1 + (e - kLeastExponent);
}

// trunc(q) as a long within [lo, hi]; NaN gives lo.
long clampTrunc(double q, long lo, long hi) {
  if (!(q >= static_cast<double>(lo)))
    return lo;
  if (q >= static_cast<double>(hi))
    return hi;
  return static_cast<long>(q);
}

// A quotient kept in the single-precision range, as bucket numbers have always been computed.
double boundQuotient(double q) {
  if (std::fabs(q) < kFloatMin)
    return 0.0;
  if (q > kFloatMax)
    return kFloatMax;
  if (q < -kFloatMax)
    return -kFloatMax;
  return q;
}

// A real in the C form, whatever the thread's locale; 400 bytes hold any "%f" text of a double.
std::string cFormReal(const char* format, double v) {
  VEKCNumericScope cForm;
  char text[400];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// "%f" or "%ld" texts in the C form, for message arguments.
std::string realArg(double v) { return cFormReal("%f", v); }

std::string countArg(long v) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld", v);
  return text;
}

// Printed reals: 15 significant digits, C form.
std::string printed(double v) { return cFormReal("%.15g", v); }

short raise(short severity, long number, const char* a1 = nullptr, const char* a2 = nullptr,
            const char* a3 = nullptr) {
  return VEKMsg::exception(severity, VEK_COMP_DACC, number, a1, a2, a3);
}

// The field-name message (2109 continuous, 2110 discrete) when a name is given, then the error.
short raiseNamed(long nameNumber, const char* name, long number, const char* a1,
                 const char* a2 = nullptr) {
  if (name)
    raise(-2, nameNumber, name);
  return raise(-2, number, a1, a2);
}

template <class T>
void addAt(VEKArray<T>* a, long slot, T v) {
  if (slot < a->count)
    a->items[slot] += v;
  else
    a->setAt(slot, v);
}

template <class T>
VEKArray<T>* copyOf(const VEKArray<T>* a) {
  return a ? new VEKArray<T>(*a) : nullptr;
}

// The item at a slot of a bucket array; 0 for a bucket without a slot (a negative slot).
template <class T>
T itemAtSlot(const VEKArray<T>& a, long slot) {
  return slot < 0 ? T() : a.get(slot);
}

// The sum of the counts of a (0 when absent).
long sumOf(const VEKArray<long>* a) {
  long sum = 0;
  if (a)
    for (long i = 0; i < a->count; ++i)
      sum += a->items[i];
  return sum;
}

// Moves the items of a (when present) k places up, the freed front slots holding the default.
template <class T>
void shiftedRight(VEKArray<T>*& a, long k) {
  if (!a || k <= 0)
    return;
  auto* moved = new VEKArray<T>(a->defaultValue, a->count + k);
  for (long i = 0; i < a->count; ++i)
    moved->setAt(i + k, a->items[i]);
  delete a;
  a = moved;
}

bool hasItems(const VEKArray<double>* a) { return a && a->count > 0; }

// The upper limit of equal-width bucket index k (1 <= k <= n) between L and U: L + k * width,
// and U itself for the last bucket (or wherever L + k * width would pass it). Over a range wider
// than half the largest double (limits near both ends of it) k * width may overflow: every limit
// of such a layout is then counted in halves, which stay finite, so that the limits rise with k
// and none lies outside L to U.
inline double widthLimit(double L, double U, double width, long n, long k) {
  if (k >= n)
    return U;
  const double kd = static_cast<double>(k);
  const double limit =
      U / 2 - L / 2 < DBL_MAX / 4 ? L + kd * width : 2.0 * (L / 2 + kd * (width / 2));
  return std::min(std::max(limit, L), U);
}

const char* const kWidthUnitKeywords[] = {"absolute",      "stand-dev",      "range",
                                          "nice-absolute", "nice-stand-dev", "nice-range"};

bool isStandDevUnit(VEK_WidthUnit u) {
  return u == VEK_WIDTH_STAND_DEV || u == VEK_WIDTH_NICE_STAND_DEV;
}
bool isRangeUnit(VEK_WidthUnit u) { return u == VEK_WIDTH_RANGE || u == VEK_WIDTH_NICE_RANGE; }
bool isNiceUnit(VEK_WidthUnit u) { return u >= VEK_WIDTH_NICE_ABSOLUTE && u <= VEK_WIDTH_NICE_RANGE; }

} // namespace

const char* vekWidthUnitKeyword(VEK_WidthUnit unit) {
  int u = static_cast<int>(unit);
  return u >= 0 && u <= 5 ? kWidthUnitKeywords[u] : nullptr;
}

int vekWidthUnitFromKeyword(const char* keyword, VEK_WidthUnit& unit) {
  if (!keyword)
    return 0;
  for (int u = 0; u <= 5; ++u)
    if (std::strcmp(keyword, kWidthUnitKeywords[u]) == 0) {
      unit = static_cast<VEK_WidthUnit>(u);
      return 1;
    }
  return 0;
}

// ================================================================================================
// VEKContinuousStatistics: life cycle
// ================================================================================================

VEKContinuousStatistics::VEKContinuousStatistics() { initMembers(); }

VEKContinuousStatistics::VEKContinuousStatistics(long numberOfBuckets, double bucketWidth,
                                                 double lowerLimit, double upperLimit,
                                                 VEK_WidthUnit unit) {
  initMembers();
  // Members made before memory ran out are freed: a constructor that throws runs no destructor.
  try {
    setBucketGeometry(numberOfBuckets, bucketWidth, lowerLimit, upperLimit, unit);
  } catch (...) {
    deleteMembers();
    throw;
  }
}

VEKContinuousStatistics::VEKContinuousStatistics(const VEKArray<double>* limits,
                                                 VEK_WidthUnit unit) {
  initMembers();
  // Members made before memory ran out are freed: a constructor that throws runs no destructor.
  try {
    ivWidthUnit = unit;
    takeBucketLimits(limits);
  } catch (...) {
    deleteMembers();
    throw;
  }
}

VEKContinuousStatistics::VEKContinuousStatistics(const VEKContinuousStatistics& other) {
  initMembers();
  // Members made before memory ran out are freed: a constructor that throws runs no destructor.
  try {
    copyMembers(other);
  } catch (...) {
    deleteMembers();
    throw;
  }
}

VEKContinuousStatistics& VEKContinuousStatistics::operator=(const VEKContinuousStatistics& other) {
  if (this != &other) {
    deleteMembers();
    copyMembers(other);
  }
  return *this;
}

VEKContinuousStatistics::~VEKContinuousStatistics() { deleteMembers(); }

void VEKContinuousStatistics::initMembers() {
  ivHistogramComplete = 0;
  ivBucketIndex = nullptr;
  ivFrequencies = nullptr;
  ivMaximum = ivMinimum = ivMean = 0.0;
  ivHistogramActive = ivBasicComplete = ivHistogramReset = 0;
  ivBucketOffset = 1;
  ivLowerLimit = ivUpperLimit = ivVariance = ivBucketWidth = 0.0;
  ivMoments.clear();
  ivBucketValuesSums = ivBucketSquaresSums = nullptr;
  ivNumberOfBuckets = 10;
  ivBucketLimits = nullptr;
  ivWidthUnit = VEK_WIDTH_ABSOLUTE;
  ivTotalFrequency = ivHistogramCount = ivValidCount = 0;
  ivCachedSumOfFrequencies = -1;
  ivOutsideShareTooHigh = 0;
  ivNarrowed = 0;
  ivBulkDeviation = 0.0;
  ivBulkMoments.clear();
  ivLimitTreatment = 0;
  ivMagnitudeSlots.clear();
  ivMagnitudes.clear();
  ivMagnitudeShare = 0.0;
  ivAbsoluteNumbering = 0;
}

void VEKContinuousStatistics::deleteMembers() {
  deleteHistogram();
  delete ivBucketLimits;
  ivBucketLimits = nullptr;
}

// The pointers of this object are null when this runs (constructor or after deleteMembers).
void VEKContinuousStatistics::copyMembers(const VEKContinuousStatistics& o) {
  ivHistogramComplete = o.ivHistogramComplete;
  ivMaximum = o.ivMaximum;
  ivMinimum = o.ivMinimum;
  ivMean = o.ivMean;
  ivHistogramActive = o.ivHistogramActive;
  ivBasicComplete = o.ivBasicComplete;
  ivHistogramReset = o.ivHistogramReset;
  ivBucketOffset = o.ivBucketOffset;
  ivLowerLimit = o.ivLowerLimit;
  ivUpperLimit = o.ivUpperLimit;
  ivMoments = o.ivMoments;
  ivVariance = o.ivVariance;
  ivBucketWidth = o.ivBucketWidth;
  ivNumberOfBuckets = o.ivNumberOfBuckets;
  ivWidthUnit = o.ivWidthUnit;
  ivTotalFrequency = o.ivTotalFrequency;
  ivHistogramCount = o.ivHistogramCount;
  ivCachedSumOfFrequencies = o.ivCachedSumOfFrequencies;
  ivValidCount = o.ivValidCount;
  ivOutsideShareTooHigh = o.ivOutsideShareTooHigh;
  ivNarrowed = o.ivNarrowed;
  ivBulkDeviation = o.ivBulkDeviation;
  ivBulkMoments = o.ivBulkMoments;
  ivLimitTreatment = o.ivLimitTreatment;
  ivMagnitudeSlots = o.ivMagnitudeSlots;
  ivMagnitudes = o.ivMagnitudes;
  ivMagnitudeShare = o.ivMagnitudeShare;
  ivSlotMinimum = o.ivSlotMinimum;
  ivSlotMaximum = o.ivSlotMaximum;
  ivAbsoluteNumbering = o.ivAbsoluteNumbering;
  ivBucketLimits = copyOf(o.ivBucketLimits);
  ivFrequencies = copyOf(o.ivFrequencies);
  ivBucketValuesSums = copyOf(o.ivBucketValuesSums);
  ivBucketSquaresSums = copyOf(o.ivBucketSquaresSums);
  ivBucketIndex = o.ivBucketIndex ? new VEKHashTable(*o.ivBucketIndex) : nullptr;
}

// ================================================================================================
// Bucket geometry
// ================================================================================================

void VEKContinuousStatistics::setBucketGeometry(long n, double width, double lower, double upper,
                                                VEK_WidthUnit unit) {
  ivWidthUnit = unit;
  ivAbsoluteNumbering = 0;
  ivNarrowed = 0;
  if (lower < upper) {
    ivLowerLimit = lower;
    ivUpperLimit = upper;
  } else {
    ivLowerLimit = ivUpperLimit = 0.0;
  }
  const double L = ivLowerLimit, U = ivUpperLimit;
  n = std::min(n, MAX_BUCKETS);
  if (width > 0 && n > 0) {
    ivBucketWidth = width;
    ivNumberOfBuckets = n;
  } else if (n > 0) {
    ivNumberOfBuckets = n;
    ivBucketWidth = (L < U && unit == VEK_WIDTH_ABSOLUTE) ? (U - L) / n : 0.0;
  } else if (!(width > 0)) {
    ivNumberOfBuckets = 10;
    ivBucketWidth = L < U ? (U - L) * 0.1 : 0.0;
  } else {
    ivBucketWidth = width;
    if (L >= U) {
      ivNumberOfBuckets = 0;
    } else {
      // The range is extended to a whole number of buckets.
      long k = clampTrunc((U - L) / width, 0, MAX_BUCKETS);
      if (k < MAX_BUCKETS && L + k * width < U)
        ++k;
      ivNumberOfBuckets = k;
      ivUpperLimit = L + k * width;
    }
  }
  recomputeHistogramActive();
}

void VEKContinuousStatistics::takeBucketLimits(const VEKArray<double>* limits) {
  ivAbsoluteNumbering = 0;
  ivNarrowed = 0;
  if (hasItems(limits)) {
    delete ivBucketLimits;
    ivBucketLimits = new VEKArray<double>(*limits);
    ivNumberOfBuckets = limits->count - 1;
    ivLowerLimit = limits->items[0];
    ivUpperLimit = limits->items[limits->count - 1];
  } else {
    ivNumberOfBuckets = 10;
  }
  recomputeHistogramActive();
}

void VEKContinuousStatistics::recomputeHistogramActive() {
  bool known = hasItems(ivBucketLimits) || (ivNumberOfBuckets > 0 && ivLowerLimit < ivUpperLimit) ||
               ivBucketWidth > 0;
  ivHistogramActive = (known && ivWidthUnit == VEK_WIDTH_ABSOLUTE) ? 1 : 0;
}

short VEKContinuousStatistics::updateLimits(double lower, double upper) {
  if (!(lower < upper))
    return raise(-2, 2103, realArg(lower).c_str(), realArg(upper).c_str());
  if (lower != ivLowerLimit || upper != ivUpperLimit) {
    setBucketGeometry(ivNumberOfBuckets, ivBucketWidth, lower, upper, VEK_WIDTH_ABSOLUTE);
    clearHistogram();
  }
  return 0;
}

short VEKContinuousStatistics::updateBucketLimits(const VEKArray<double>* limits) {
  takeBucketLimits(limits);
  clearHistogram();
  return 0;
}

short VEKContinuousStatistics::updateNumberOfHistoBuckets(long n) {
  if (n > 0 && n != ivNumberOfBuckets) {
    setBucketGeometry(n, 0.0, ivLowerLimit, ivUpperLimit, VEK_WIDTH_ABSOLUTE);
    clearHistogram();
  }
  return 0;
}

void VEKContinuousStatistics::updateBucketWidth(double width) {
  if (width > 0 && width != ivBucketWidth) {
    setBucketGeometry(0, width, ivLowerLimit, ivUpperLimit, VEK_WIDTH_ABSOLUTE);
    clearHistogram();
  }
}

// ================================================================================================
// Bucket numbers and slots
// ================================================================================================

// Bucket limits are computed in one place, boundary(), and counting obeys them: the quotient of a
// value by the width only proposes a bucket, and a proposal that rounding put next to the right
// bucket is moved until the value lies within the bucket's limits. So a value is always counted in
// the bucket whose label holds it, also where the limits are large numbers (offsets of 1e9).
double VEKContinuousStatistics::boundary(long k) const {
  const long n = ivNumberOfBuckets;
  if (hasItems(ivBucketLimits))
    return ivBucketLimits->get(std::min(std::max(k, 0L), static_cast<long>(ivBucketLimits->count) - 1));
  if (ivAbsoluteNumbering)
    return multipleOfWidth(ivBucketOffset + k);
  return k <= 0 ? ivLowerLimit : widthLimit(ivLowerLimit, ivUpperLimit, ivBucketWidth, n, k);
}

double VEKContinuousStatistics::multipleOfWidth(long bucketNumber) const {
  return static_cast<double>(bucketNumber) * ivBucketWidth;
}

long VEKContinuousStatistics::getBucketNumber(double value, int absolute) const {
  if (std::isnan(value))
    return kNoBucket;
  const double width = ivBucketWidth;
  const long n = ivNumberOfBuckets;
  if ((n == 0 || absolute || ivAbsoluteNumbering) && width > 0) {
    long b = widthMultipleNumber(value);
    if (b == kNoBucket || absolute || n == 0)
      return b;
    // A fixed width-only histogram: values outside its range go to the outer buckets.
    return std::min(std::max(b, ivBucketOffset - 1), ivBucketOffset + n);
  }
  if (hasItems(ivBucketLimits)) {
    const double* limit = ivBucketLimits->items;
    long lo = 0, hi = ivBucketLimits->count - 1;
    while (lo < hi) {
      long m = (lo + hi) / 2;
      if (value >= limit[m])
        lo = m + 1;
      else
        hi = m;
    }
    // Counted from the bucket offset like every other bucket number (the offset is 1 here
    // unless an earlier width-only geometry moved it).
    return ivBucketOffset - 1 + (value >= limit[lo] ? lo + 1 : lo);
  }
  if (!(width > 0))
    return kNoBucket;
  if (value < ivLowerLimit)
    return ivBucketOffset - 1;
  if (value >= ivUpperLimit)
    return ivBucketOffset + n;
  const double L = ivLowerLimit, U = ivUpperLimit;
  // The quotient proposes a bucket (a difference of quotients, which stays finite where the
  // difference of a value and a limit near the other end of the double range would overflow).
  // Rounding may put the proposal a step or two off; a proposal further off is replaced by a
  // binary search over the limits, so a value's bucket takes at most a few dozen limits whatever
  // the number of buckets.
  auto below = [&](long k) { return value < widthLimit(L, U, width, n, k); };
  long i = clampTrunc(boundQuotient(value / width - L / width), 0, n - 1) + 1;
  for (int step = 0; step < 2 && i > 1 && below(i - 1); ++step)
    --i;
  for (int step = 0; step < 2 && i < n && !below(i); ++step)
    ++i;
  if ((i > 1 && below(i - 1)) || (i < n && !below(i))) {
    // The first bucket whose upper limit lies above the value (that of bucket n, U, does).
    long lo = 1, hi = n;
    while (lo < hi) {
      const long mid = lo + (hi - lo) / 2;
      if (below(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    i = lo;
  }
  return ivBucketOffset + i - 1;
}

// The bucket number b with b * width <= value < (b + 1) * width (absolute numbering, used before
// the range is known); outside the 32-bit range the smallest or largest number with a warning.
long VEKContinuousStatistics::widthMultipleNumber(double value) const {
  const double width = ivBucketWidth;
  double q = boundQuotient(value / width);
  if (q <= kBucketNumberMin || q > kBucketNumberMax) {
    bool below = q <= kBucketNumberMin;
    raise(1, below ? 2126 : 2127, realArg(q).c_str(), realArg(value).c_str(),
          realArg(width).c_str());
    return below ? -2147483648L : 2147483647L;
  }
  if (std::isnan(q))
    return kNoBucket;
  long b = 0;
  if (q >= 0) {
    b = clampTrunc(q, 0, 2147483647L);
  } else {
    long k = static_cast<long>(std::trunc(q)) - 1; // floor(q), computed as it always was
    b = k + clampTrunc((value - k * width) / width, 0, 2147483647L);
  }
  // The rounded quotient can be one off near a multiple of the width; the limits decide.
  for (int step = 0; step < 4 && b > -2147483647L && multipleOfWidth(b) > value; ++step)
    --b;
  for (int step = 0; step < 4 && b < 2147483646L && multipleOfWidth(b + 1) <= value; ++step)
    ++b;
  return b;
}

long VEKContinuousStatistics::absoluteBucketNumber(double value) const {
  long b = getBucketNumber(value, 1);
  return b == kNoBucket ? 0 : b;
}

long VEKContinuousStatistics::slotOfValue(double value) {
  long b = getBucketNumber(value, 0);
  if (b == kNoBucket)
    return -1;
  if (ivBucketIndex)
    return ivBucketIndex->convert(static_cast<double>(b));
  long slot = b - ivBucketOffset + 1; // a dense slot is the bucket index
  return slot <= ivNumberOfBuckets + 1 ? slot : -1;
}

long VEKContinuousStatistics::lookupSlotOfValue(double value) const {
  long b = getBucketNumber(value, 0);
  if (b == kNoBucket)
    return -1;
  if (ivBucketIndex)
    return ivBucketIndex->lookup(static_cast<double>(b));
  return b - ivBucketOffset + 1;
}

long VEKContinuousStatistics::slotOfIndex(long index) const {
  if (ivBucketIndex)
    return ivBucketIndex->lookup(static_cast<double>(ivBucketOffset + index - 1));
  return index;
}

void VEKContinuousStatistics::createDenseArrays(long slots, int withValueSums,
                                                int withSquareSums) {
  slots = std::max(slots, 2L);
  ivFrequencies = new VEKArray<long>(0, slots);
  if (withValueSums)
    ivBucketValuesSums = new VEKArray<double>(0.0, slots);
  if (withSquareSums)
    ivBucketSquaresSums = new VEKArray<double>(0.0, slots);
}

void VEKContinuousStatistics::createSparseArrays(long numberOfBuckets) {
  long size = numberOfBuckets > 0 ? std::min(2 * numberOfBuckets, kSparseMaxInitialSize)
                                  : kSparseDefaultSize;
  ivBucketIndex = new VEKHashTable(kRealTableTag, size, 0.6);
  ivFrequencies = new VEKArray<long>(0, 2);
}

// Dense arrays need a bucket index range 0 to n + 1 that every value maps into; a single
// explicit limit (n = 0) leaves bucket numbers open, so it is kept sparse.
bool VEKContinuousStatistics::usesDenseArrays() const {
  return ivNumberOfBuckets > 0 &&
         (hasItems(ivBucketLimits) || ivNumberOfBuckets < DENSE_BUCKET_LIMIT);
}

void VEKContinuousStatistics::createBucketArrays() {
  bool dense = usesDenseArrays();
  if (!ivFrequencies) {
    if (dense)
      createDenseArrays(ivNumberOfBuckets + 2, 0, 0);
    else
      createSparseArrays(ivNumberOfBuckets);
  }
  long capacity = ivFrequencies->capacity;
  if (!ivBucketValuesSums)
    ivBucketValuesSums = new VEKArray<double>(0.0, capacity);
  if (!ivBucketSquaresSums)
    ivBucketSquaresSums = new VEKArray<double>(0.0, capacity);
}

// ================================================================================================
// Counting
// ================================================================================================

// A NaN or an infinity is counted as a missing value: it has no place among the extremes, the
// moments or the buckets.
void VEKContinuousStatistics::update(double value, int valid, long count) {
  if (count < 1)
    return;
  ivTotalFrequency += count;
  if (!valid || !std::isfinite(value))
    return;
  if (ivValidCount == 0) {
    ivMinimum = ivMaximum = value;
  } else {
    if (value < ivMinimum)
      ivMinimum = value;
    if (value > ivMaximum)
      ivMaximum = value;
  }
  ivMoments.add(value, static_cast<double>(count));
  ivValidCount += count;
  if (!ivMagnitudeSlots.empty())
    countMagnitude(magnitudeClass(value), count, value, value);
  if (ivHistogramActive) {
    updateFrequency(value, count, 0.0);
    countBulkMoments(value, count);
  }
}

void VEKContinuousStatistics::countMagnitude(long magnitudeClass, long count, double least, double most) {
  int16_t& slot = ivMagnitudeSlots[static_cast<size_t>(magnitudeClass)];
  if (slot < 0) {
    slot = static_cast<int16_t>(ivMagnitudes.size());
    ivMagnitudes.push_back(Magnitude{magnitudeClass, count, least, most});
    return;
  }
  Magnitude& m = ivMagnitudes[static_cast<size_t>(slot)];
  m.least = std::min(m.least, least);
  m.most = std::max(m.most, most);
  m.count += count;
}

void VEKContinuousStatistics::updateRemove(double value, int valid) {
  ivTotalFrequency -= 1;
  if (!valid || !std::isfinite(value))
    return;
  ivMoments.add(value, -1.0);
  if (ivHistogramActive)
    updateFrequency(value, -1, 0.0);
}

long VEKContinuousStatistics::updateFrequency(double value, long count, double squares) {
  if (!std::isfinite(value))
    return -1; // counted as missing: no bucket holds it
  if (!ivFrequencies || !ivBucketValuesSums || !ivBucketSquaresSums)
    createBucketArrays();
  long slot = slotOfValue(value);
  if (slot < 0)
    return -1;
  ivCachedSumOfFrequencies = -1; // the counts change: a cached sum is stale
  addAt(ivFrequencies, slot, count);
  addAt(ivBucketValuesSums, slot, value * count);
  addAt(ivBucketSquaresSums, slot, (squares > 0 && count > 0) ? squares : value * value * count);
  return slot;
}

void VEKContinuousStatistics::updateHistogram(double value, int valid, long count,
                                              double squares) {
  if (ivHistogramComplete || count <= 0)
    return;
  if (ivHistogramCount == 0)
    initHistogram();
  ivHistogramCount += count;
  if (!valid || !std::isfinite(value))
    return;
  const long slot = updateFrequency(value, count, squares);
  if (slot < 0)
    return;
  const size_t at = static_cast<size_t>(slot);
  if (at >= ivSlotMinimum.size()) {
    ivSlotMinimum.resize(at + 1, HUGE_VAL);
    ivSlotMaximum.resize(at + 1, -HUGE_VAL);
  }
  ivSlotMinimum[at] = std::min(ivSlotMinimum[at], value);
  ivSlotMaximum[at] = std::max(ivSlotMaximum[at], value);
  countBulkMoments(value, count);
}

// The moments of the bulk, counted with the histogram: the values within the inner buckets of a
// layout over the bulk, or the values as the user's treatment of values outside the limits has them.
void VEKContinuousStatistics::countBulkMoments(double value, long count) {
  if (ivNarrowed || (ivLimitTreatment && ivLowerLimit < ivUpperLimit)) {
    if (value >= ivLowerLimit && value <= ivUpperLimit)
      ivBulkMoments.add(value, static_cast<double>(count));
    else if (!ivNarrowed && ivLimitTreatment == kLimitsClip)
      ivBulkMoments.add(value < ivLowerLimit ? ivLowerLimit : ivUpperLimit, static_cast<double>(count));
  }
}

void VEKContinuousStatistics::completeStatistics() {
  if (ivBasicComplete)
    return;
  recomputeMeanAndVariance();
  if (!ivHistogramActive)
    return;
  ivHistogramComplete = 1;
  if (ivNumberOfBuckets == 0) {
    // Width-only buckets: the range is known now.
    // The values were counted by multiples of the width, and so they stay numbered.
    ivBucketOffset = absoluteBucketNumber(ivMinimum);
    ivNumberOfBuckets = std::min(absoluteBucketNumber(ivMaximum) + 1 - ivBucketOffset, MAX_BUCKETS);
    if (ivNumberOfBuckets > kMaxDerivedBuckets) {
      // A width far below the range of the values would give buckets by the billion (values beyond
      // the 32-bit bucket numbers were even counted at the ends): the width grows tenfold until the
      // buckets number no more than the data-derived ones, and the next pass counts every value again.
      double width = ivBucketWidth;
      while (!(ivMaximum / width - ivMinimum / width + 1.0 <= kMaxDerivedBuckets) && std::isfinite(width * 10.0))
        width *= 10.0;
      ivBucketWidth = width;
      clearHistogram();
      ivHistogramReset = 0; // the geometry is fixed before the pass that counts
      ivHistogramComplete = 0;
      ivBucketOffset = absoluteBucketNumber(ivMinimum);
      ivNumberOfBuckets = std::min(absoluteBucketNumber(ivMaximum) + 1 - ivBucketOffset, MAX_BUCKETS);
    }
    ivAbsoluteNumbering = 1;
    ivLowerLimit = boundary(0);
    ivUpperLimit = boundary(ivNumberOfBuckets);
  }
}

void VEKContinuousStatistics::recomputeMeanAndVariance() {
  ivMean = ivValidCount > 0 ? ivMoments.mean() : 0.0;
  ivVariance = ivValidCount >= 2 ? ivMoments.variance() : 0.0;
  if (!(ivVariance >= 0))
    ivVariance = 0.0;
  ivBasicComplete = 1;
}

int VEKContinuousStatistics::completeHistogram() {
  if (ivHistogramComplete)
    return 1;
  if (ivHistogramReset) {
    // The geometry changed during this pass: the histogram holds only the values counted after
    // the change, and the next pass counts every value again, so it must start empty.
    clearHistogram();
    ivHistogramReset = 0;
    return 0;
  }
  if (ivHistogramCount == 0)
    initHistogram();
  ivTotalFrequency = ivHistogramCount = std::max(ivTotalFrequency, ivHistogramCount);
  ivHistogramComplete = 1;
  return 1;
}

void VEKContinuousStatistics::clearHistogram() {
  ivHistogramCount = 0;
  ivBulkMoments.clear();
  ivSlotMinimum.clear();
  ivSlotMaximum.clear();
  if (ivFrequencies) {
    delete ivFrequencies;
    delete ivBucketValuesSums;
    delete ivBucketSquaresSums;
    ivFrequencies = nullptr;
    ivBucketValuesSums = ivBucketSquaresSums = nullptr;
    ivHistogramReset = 1;
  }
  if (ivBucketIndex) {
    delete ivBucketIndex;
    ivBucketIndex = nullptr;
    ivHistogramReset = 1;
  }
  ivCachedSumOfFrequencies = -1;
  ivHistogramComplete = 0;
}

void VEKContinuousStatistics::reset() {
  clearHistogram();
  ivMaximum = ivMinimum = ivMean = ivVariance = 0.0;
  ivMoments.clear();
  ivTotalFrequency = ivValidCount = 0;
  ivBasicComplete = 0;
  ivCachedSumOfFrequencies = -1;
  ivNarrowed = 0;
  ivBulkDeviation = 0.0;
  std::fill(ivMagnitudeSlots.begin(), ivMagnitudeSlots.end(), static_cast<int16_t>(-1));
  ivMagnitudes.clear();
  recomputeHistogramActive();
}

void VEKContinuousStatistics::relayHistogram(long numberOfBuckets, double bucketWidth,
                                             double lowerLimit, double upperLimit,
                                             VEK_WidthUnit unit) {
  clearHistogram();
  ivHistogramReset = 0; // nothing of the old layout is waited for: the next pass counts anew
  ivBucketOffset = 1;
  delete ivBucketLimits;
  ivBucketLimits = nullptr;
  setBucketGeometry(numberOfBuckets, bucketWidth, lowerLimit, upperLimit, unit);
}

// ================================================================================================
// Resolving relative units (start of the histogram pass)
// ================================================================================================

void VEKContinuousStatistics::initHistogram() {
  // The deviation in the values' own units: values near 1e-250 or 1e200 have a variance beyond the
  // double range, which would lay their buckets out as if they did not vary or varied without end.
  const double sd = getStandardDeviation();
  const double range = ivMaximum - ivMinimum;
  const VEK_WidthUnit unit = ivWidthUnit;
  if (unit != VEK_WIDTH_ABSOLUTE)
    ivAbsoluteNumbering = 0; // the geometry is resolved anew
  if (ivBucketWidth > 0) {
    if (unit == VEK_WIDTH_ABSOLUTE)
      return;
    alignBucketsOnMean(range, sd);
  } else if (hasItems(ivBucketLimits)) {
    if (isStandDevUnit(unit) || isRangeUnit(unit)) {
      const double scale = isStandDevUnit(unit) ? sd : range, mean = getMean();
      for (long i = 0; i < ivBucketLimits->count; ++i)
        ivBucketLimits->items[i] = mean + scale * ivBucketLimits->items[i];
    }
    ivLowerLimit = ivBucketLimits->items[0];
    ivUpperLimit = ivBucketLimits->items[ivBucketLimits->count - 1];
    ivWidthUnit = VEK_WIDTH_ABSOLUTE;
    recomputeHistogramActive();
    return;
  } else if (ivNumberOfBuckets > 0) {
    if (unit == VEK_WIDTH_ABSOLUTE && ivUpperLimit > ivLowerLimit)
      return;
    resolveBucketCountLimits(range, sd);
  }
  if (ivBucketWidth > 0 && isNiceUnit(unit))
    roundToNiceBuckets(sd);
  fitToDoubleRange(!(ivLowerLimit >= -DBL_MAX) || !(ivUpperLimit <= DBL_MAX));
  ivWidthUnit = VEK_WIDTH_ABSOLUTE;
  recomputeHistogramActive();
  if (!ivMagnitudeSlots.empty() && isStandDevUnit(unit))
    layOverBulk();
}

// Limits counted from the mean over values near the ends of the double range may pass them; the
// buckets end at the largest doubles instead, so that every limit is a number. Buckets that would
// then lie beyond that end (empty intervals, which no stored model may hold) are dropped.
void VEKContinuousStatistics::fitToDoubleRange(bool clamped) {
  ivLowerLimit = std::max(ivLowerLimit, -DBL_MAX);
  ivUpperLimit = std::min(ivUpperLimit, DBL_MAX);
  if (ivBucketWidth > 0 && ivNumberOfBuckets > 1 && !hasItems(ivBucketLimits)) {
    const double w = ivBucketWidth, L = ivLowerLimit, U = ivUpperLimit;
    long n = clamped ? clampTrunc(std::ceil(U / w - L / w), 1, ivNumberOfBuckets) : ivNumberOfBuckets;
    while (n > 1 && !(widthLimit(L, U, w, n, n - 1) < U))
      --n;
    ivNumberOfBuckets = n;
  }
}

void VEKContinuousStatistics::countMagnitudes(double outsideShare) {
  ivMagnitudeShare = outsideShare;
  ivMagnitudeSlots.assign(static_cast<size_t>(kMagnitudeClasses), static_cast<int16_t>(-1));
  ivMagnitudes.clear();
}

void VEKContinuousStatistics::releaseMagnitudes() {
  std::vector<int16_t>().swap(ivMagnitudeSlots);
  std::vector<Magnitude>().swap(ivMagnitudes);
}

// The bulk is the run of neighbouring magnitude classes that holds all but the outside share of the
// values and whose values span the least; its smallest and largest value are known exactly. 0 when
// every value belongs to it (no value lies far out) or nothing was counted.
int VEKContinuousStatistics::bulkOfMagnitudes(double& lowest, double& highest) const {
  std::vector<Magnitude> held; // the classes that hold values, in the order of the values
  long total = 0;
  for (const Magnitude& m : ivMagnitudes)
    if (m.count > 0) {
      held.push_back(m);
      total += m.count;
    }
  if (held.empty())
    return 0;
  std::sort(held.begin(), held.end(),
            [](const Magnitude& a, const Magnitude& b) { return a.magnitudeClass < b.magnitudeClass; });
  const double enough = (1.0 - ivMagnitudeShare) * static_cast<double>(total);
  auto at = [&](size_t k) -> const Magnitude& { return held[k]; };
  // Halves: a span between values near both ends of the double range stays finite.
  auto span = [&](size_t first, size_t last) { return at(last).most / 2 - at(first).least / 2; };
  size_t first = 0, bestFirst = 0, bestLast = held.size() - 1;
  long inside = 0, bestInside = total;
  for (size_t last = 0; last < held.size(); ++last) {
    inside += at(last).count;
    while (first < last && static_cast<double>(inside - at(first).count) >= enough)
      inside -= at(first++).count;
    if (static_cast<double>(inside) >= enough && span(first, last) < span(bestFirst, bestLast)) {
      bestFirst = first;
      bestLast = last;
      bestInside = inside;
    }
  }
  if (bestInside == total)
    return 0;
  lowest = at(bestFirst).least;
  highest = at(bestLast).most;
  return 1;
}

// Far values beyond the bulk make the deviation of all values, and so the buckets laid over it, so
// wide that the bulk shares one or two buckets, and the field would look as if it hardly varied.
// The buckets are then laid over the bulk itself, and the far values fall into the outer buckets;
// a bulk of one value is left alone (the field hardly varies, and the layout shows that).
void VEKContinuousStatistics::layOverBulk() {
  double lowest = 0.0, highest = 0.0;
  if (hasItems(ivBucketLimits) || !(ivBucketWidth > 0) || !bulkOfMagnitudes(lowest, highest))
    return;
  if (!(lowest < highest) || !std::isfinite(highest - lowest))
    return;
  const long a = getBucketNumber(lowest, 0), b = getBucketNumber(highest, 0);
  if (a == kNoBucket || b == kNoBucket || b - a > 1)
    return; // the buckets show the spread of the bulk
  // The spread of values even over the bulk's range, until the pass tells the bulk's own. A bulk
  // too fine for buckets of a normal double's width (values below about 1e-308) keeps the layout,
  // as a field of only such values does: no model could tell its values apart.
  const double deviation = (highest - lowest) / std::sqrt(12.0);
  if (!((highest - lowest) / 10.0 >= DBL_MIN))
    return;
  layBucketsOver(lowest, highest, deviation);
  fitToDoubleRange(!(ivLowerLimit >= -DBL_MAX) || !(ivUpperLimit <= DBL_MAX));
}

// Ten buckets of a nice width over lower to upper, counted anew by the next histogram pass; the
// deviation stands for the bulk's until that pass counts the values within.
void VEKContinuousStatistics::layBucketsOver(double lower, double upper, double deviation) {
  clearHistogram();
  delete ivBucketLimits;
  ivBucketLimits = nullptr;
  ivAbsoluteNumbering = 0;
  ivBucketOffset = 1;
  ivLowerLimit = lower;
  ivUpperLimit = upper;
  ivNumberOfBuckets = 10;
  ivBucketWidth = (upper - lower) / 10.0;
  ivWidthUnit = VEK_WIDTH_NICE_ABSOLUTE;
  roundToNiceBuckets(deviation);
  ivWidthUnit = VEK_WIDTH_ABSOLUTE;
  ivHistogramReset = 0;
  ivHistogramComplete = 0;
  ivNarrowed = 1;
  ivBulkDeviation = deviation;
  recomputeHistogramActive();
}

// A relative width made absolute, with the buckets aligned so that one limit is the mean.
void VEKContinuousStatistics::alignBucketsOnMean(double range, double sd) {
  const VEK_WidthUnit unit = ivWidthUnit;
  if (isStandDevUnit(unit))
    ivBucketWidth *= sd;
  else if (isRangeUnit(unit))
    ivBucketWidth *= range;
  if (!(ivBucketWidth > 0) || std::isinf(ivBucketWidth))
    ivBucketWidth = 1.0;
  // The quotients stay finite: the extremes may lie near the ends of the double range. A width
  // below a 2^-46 part of the values' magnitude (64 steps of their rounding) would be lost in the
  // limits' rounding; a wider floor would hide a spread the digits still hold (groups 400 apart
  // near 1e15).
  const double divisions = static_cast<double>(kMaxDataBuckets);
  const double span = ivMaximum / divisions - ivMinimum / divisions;
  const double magnitude = std::ldexp(std::max(std::fabs(ivMinimum), std::fabs(ivMaximum)), -46);
  ivBucketWidth = std::max(ivBucketWidth, std::max(span, magnitude));
  // The differences are taken between quotients: between values near both ends of the double
  // range a difference overflows, and an infinite quotient would ask for a billion buckets.
  const double w = ivBucketWidth, mean = getMean();
  long k = clampTrunc(mean / w - ivMinimum / w, 0, MAX_BUCKETS / 2);
  if (k < MAX_BUCKETS / 2 && mean - k * w > ivMinimum)
    ++k;
  ivLowerLimit = mean - k * w;
  long m = clampTrunc(ivMaximum / w - mean / w + 1.0, 0, MAX_BUCKETS / 2);
  ivNumberOfBuckets = k + m;
  ivUpperLimit = mean + m * w;
}

// Limits given as multiples of the standard deviation or range (or none at all) made absolute.
void VEKContinuousStatistics::resolveBucketCountLimits(double range, double sd) {
  const VEK_WidthUnit unit = ivWidthUnit;
  const double mean = getMean();
  if (isStandDevUnit(unit) || isRangeUnit(unit)) {
    if (ivMinimum == ivMaximum) {
      ivLowerLimit = ivMinimum;
      ivBucketWidth = 1.0;
      ivNumberOfBuckets = 1;
      ivUpperLimit = ivMinimum + 1.0;
    } else {
      double scale = isStandDevUnit(unit) ? sd : range;
      ivLowerLimit = mean + scale * ivLowerLimit;
      ivUpperLimit = mean + scale * ivUpperLimit;
    }
  }
  if (!(ivUpperLimit > ivLowerLimit)) {
    ivLowerLimit = ivMinimum;
    if (ivMaximum > 0)
      ivUpperLimit = ivMaximum * 1.0000001;
    else if (ivMaximum == 0)
      ivUpperLimit = 1e-07;
    else
      ivUpperLimit = ivMaximum * 0.9999999;
  }
  ivBucketWidth = (ivUpperLimit - ivLowerLimit) / ivNumberOfBuckets;
}

// Widths of 1, 2, 2.5, 5 or 10 times a power of ten, with limits on multiples of the width.
void VEKContinuousStatistics::roundToNiceBuckets(double sd) {
  if (sd == 0.0 || ivBucketWidth == 0.0)
    return;
  const VEK_WidthUnit unit = ivWidthUnit;
  if (isStandDevUnit(unit) || isRangeUnit(unit)) {
    if (ivMinimum == ivMaximum && ivNumberOfBuckets == 1) {
      ivLowerLimit = std::floor(ivMinimum);
      ivUpperLimit = ivLowerLimit + 1.0;
      return;
    }
    ivLowerLimit = std::max(ivLowerLimit, ivMinimum);
    ivUpperLimit = std::min(ivUpperLimit, ivMaximum);
  }
  double width = (ivUpperLimit - ivLowerLimit) / ivNumberOfBuckets;
  if (!(width > 0) || std::isinf(width))
    return; // the data leave no range to divide
  const double e = std::log10(width);
  const double p = std::floor(e);
  const double f = e - p;
  double factor = 10.0;
  if (f < std::log10(1.4999))
    factor = 1.0;
  else if (f < std::log10(2.4999))
    factor = 2.0;
  else if (f < std::log10(3.7499))
    factor = 2.5;
  else if (f < std::log10(7.4999))
    factor = 5.0;
  width = std::pow(10.0, p) * factor;
  const double previousUpper = ivUpperLimit;
  const double lower = ivLowerLimit;
  // A lower limit near the end of the double range stays where it is when the multiple of the width
  // below it would pass that end.
  // The quotient may round up to a whole number, and a tiny negative limit's quotient underflows
  // to -0: the floored limit then lies above the smallest value, which would fall below the first
  // bucket into an outer bucket as narrow as the rounding (a width whose inverse overflows).
  auto floorToWidth = [lower](double w) {
    double multiple = std::floor(lower / w);
    if (multiple * w > lower)
      multiple -= 1.0;
    const double floored = multiple * w;
    return std::isfinite(floored) ? floored : lower;
  };
  ivLowerLimit = floorToWidth(width);
  double estimate = previousUpper / width - ivLowerLimit / width;
  // A range too wide for the bucket count takes a nice width ten times as wide, until it fits.
  while (estimate > kMaxDataBuckets && std::isfinite(width * 10.0)) {
    width *= 10.0;
    ivLowerLimit = floorToWidth(width);
    estimate = previousUpper / width - ivLowerLimit / width;
  }
  ivBucketWidth = width;
  if (estimate <= kNiceLoopLimit) {
    long n = 0;
    double u = ivLowerLimit;
    while (u < previousUpper && u + width > u) {
      u += width;
      ++n;
    }
    ivNumberOfBuckets = n;
    ivUpperLimit = u;
  } else {
    ivNumberOfBuckets = clampTrunc(std::ceil(estimate), 0, MAX_BUCKETS);
    ivUpperLimit = ivLowerLimit + ivNumberOfBuckets * width;
  }
  clearHistogram();
}

// The bulk is the values of the fullest bucket, or of the two neighbouring buckets that hold the
// most when no bucket alone holds enough (a far value in the next bucket must not join a bulk that
// one bucket holds). Its mean and standard deviation come from those buckets' sums, and the new
// buckets cover the mean +- 3 deviations within the bulk's buckets. Where the sums cannot tell the
// spread (squares beyond the double range, or a spread lost to rounding beside the bulk's offset),
// the new buckets cover the bulk's smallest to largest value, which the histogram pass kept per
// bucket; a later narrowing then takes the sums of what is left of the bulk. A bulk of one value is
// left alone. Buckets are rounded to nice widths; every value beyond falls into the outer buckets,
// which exist for such values.
int VEKContinuousStatistics::narrowToBulk(double outsideShare) {
  if (!ivHistogramComplete || !ivFrequencies || hasItems(ivBucketLimits) || !(ivBucketWidth > 0))
    return 0;
  const long n = ivNumberOfBuckets;
  const long valid = getSumOfFrequencies(1);
  if (n < 1 || valid < 2)
    return 0;
  const double enough = (1.0 - outsideShare) * static_cast<double>(valid);
  long first = 0, last = 0, held = -1, pairFirst = 0, pairHeld = -1;
  for (long i = 0; i <= n + 1; ++i) {
    const long one = getFrequency(i);
    const long two = i <= n ? one + getFrequency(i + 1) : one;
    if (one > held) {
      held = one;
      first = last = i;
    }
    if (two > pairHeld) {
      pairHeld = two;
      pairFirst = i;
    }
  }
  if (static_cast<double>(held) < enough && pairFirst <= n) {
    held = pairHeld;
    first = pairFirst;
    last = pairFirst + 1;
  }
  if (static_cast<double>(held) < enough)
    return 0; // the values spread over more buckets: the layout shows them
  double sum = 0.0, squares = 0.0, smallest = HUGE_VAL, largest = -HUGE_VAL;
  for (long i = first; i <= last; ++i) {
    sum += getValuesSum(i);
    squares += getSquaresSum(i);
    const long slot = slotOfIndex(i);
    if (slot >= 0 && static_cast<size_t>(slot) < ivSlotMinimum.size()) {
      smallest = std::min(smallest, ivSlotMinimum[static_cast<size_t>(slot)]);
      largest = std::max(largest, ivSlotMaximum[static_cast<size_t>(slot)]);
    }
  }
  const bool extremesKnown = smallest <= largest;
  if (extremesKnown && smallest == largest)
    return 0; // the bulk is one value: the field hardly varies, and the layout shows that
  double lower = 0.0, upper = 0.0, ignored = 0.0;
  getBucketLimits(first, lower, ignored);
  getBucketLimits(last, ignored, upper);
  if (extremesKnown) {
    lower = std::max(lower, smallest);
    upper = std::min(upper, largest);
  }
  const double count = static_cast<double>(held);
  const double mean = sum / count;
  const double deviations = squares - sum * mean;
  const double variance = deviations / (count - 1.0);
  double L = 0.0, U = 0.0, sd = 0.0;
  // With fewer than six of the sixteen digits left the sums no longer tell a spread from rounding.
  if (std::isfinite(mean) && std::isfinite(variance) && deviations > squares * 1e-10 && lower < upper) {
    sd = std::sqrt(variance);
    L = std::max(mean - 3.0 * sd, lower);
    U = std::min(mean + 3.0 * sd, upper);
  } else if (extremesKnown && std::isfinite(upper / 2 - lower / 2)) {
    L = smallest;
    U = largest;
    // The spread of values even over the bulk's range: what the distance units take until the
    // sums of a narrower bulk tell more (its square may lie beyond the double range either way).
    sd = (U / 2 - L / 2) / std::sqrt(3.0);
  } else {
    return 0;
  }
  if (!(L < U) || !std::isfinite(U - L) || !(sd > 0) || !std::isfinite(sd))
    return 0;
  if (!((U - L) / 10.0 >= DBL_MIN))
    return 0; // too fine for buckets, as in layOverBulk
  // Each narrowing at least halves the range, so narrowing again and again (a far value that shared
  // the bulk's bucket leaves the next layout too wide as well) ends.
  if (!(U / 2 - L / 2 < (ivUpperLimit / 2 - ivLowerLimit / 2) / 2))
    return 0;
  layBucketsOver(L, U, sd);
  return 1;
}

// ================================================================================================
// Getters
// ================================================================================================

double VEKContinuousStatistics::getMean() const {
  if (!ivBasicComplete && ivValidCount > 0)
    return ivMoments.mean();
  return ivMean;
}

double VEKContinuousStatistics::getBulkStandardDeviation() const {
  if (!ivNarrowed && ivLimitTreatment && ivBulkMoments.count() >= 2) {
    const double sd = ivBulkMoments.standardDeviation();
    if (sd > 0 && std::isfinite(sd))
      return sd;
  }
  if (!ivNarrowed)
    return getStandardDeviation();
  const double sd = ivBulkMoments.count() >= 2 ? ivBulkMoments.standardDeviation() : ivBulkDeviation;
  return sd > 0 && std::isfinite(sd) ? sd : ivBulkDeviation;
}

double VEKContinuousStatistics::getStandardDeviation() const {
  const double sd = ivValidCount >= 2 ? ivMoments.standardDeviation() : 0.0;
  return sd >= 0 ? sd : 0.0;
}

double VEKContinuousStatistics::getVariance() const {
  if (ivBasicComplete)
    return ivVariance;
  if (ivValidCount <= 1)
    return 0.0;
  return ivMoments.variance();
}

long VEKContinuousStatistics::getFrequency(long index) const {
  return ivFrequencies ? itemAtSlot(*ivFrequencies, slotOfIndex(index)) : 0;
}

long VEKContinuousStatistics::getLargestFrequency() const {
  long largest = 0;
  for (long slot = 0; ivFrequencies && slot < ivFrequencies->count; ++slot)
    largest = std::max(largest, ivFrequencies->items[slot]);
  return largest;
}

double VEKContinuousStatistics::getValuesSum(long index) const {
  return ivBucketValuesSums ? itemAtSlot(*ivBucketValuesSums, slotOfIndex(index)) : 0.0;
}

double VEKContinuousStatistics::getSquaresSum(long index) const {
  return ivBucketSquaresSums ? itemAtSlot(*ivBucketSquaresSums, slotOfIndex(index)) : 0.0;
}

long VEKContinuousStatistics::getSumOfFrequencies(int recompute) const {
  if (ivCachedSumOfFrequencies >= 0 && !recompute)
    return ivCachedSumOfFrequencies;
  long sum = sumOf(ivFrequencies);
  if (ivHistogramComplete)
    ivCachedSumOfFrequencies = sum;
  return sum;
}

int VEKContinuousStatistics::getHistoBucket(double value, long& index) const {
  long b = getBucketNumber(value, 0);
  index = b == kNoBucket ? -1 : b - ivBucketOffset + 1;
  return 1;
}

int VEKContinuousStatistics::getBucketLimits(long index, double& lower, double& upper) const {
  const long n = ivNumberOfBuckets;
  if (index < 0 || index > n + 1)
    return 0;
  if (index == 0) {
    upper = boundary(0);
    lower = upper < ivMinimum ? upper : ivMinimum;
  } else if (index == n + 1) {
    lower = hasItems(ivBucketLimits) ? boundary(ivBucketLimits->count - 1) : boundary(n);
    upper = ivMaximum < lower ? lower : ivMaximum;
  } else {
    lower = boundary(index - 1);
    upper = boundary(index);
  }
  return 1;
}

int VEKContinuousStatistics::getBucketLabel(long index, char*& label) const {
  double lower = 0, upper = 0;
  label = nullptr;
  int ok = getBucketLimits(index, lower, upper);
  if (!ok)
    return ok;
  VEKCNumericScope cForm;
  int size = std::snprintf(nullptr, 0, "[%f, %f)", lower, upper);
  label = new char[size + 1];
  std::snprintf(label, size + 1, "[%f, %f)", lower, upper);
  return ok;
}

long VEKContinuousStatistics::getFrequencyOfValue(double value) const {
  return ivFrequencies ? itemAtSlot(*ivFrequencies, lookupSlotOfValue(value)) : 0;
}

// ================================================================================================
// Stored statistics
// ================================================================================================

VEKContinuousStatistics::VEKContinuousStatistics(
    short& rc, double minimum, double maximum, double valuesSum,
    const VEKArray<double>* bucketValuesSums, double squaresSum,
    const VEKArray<double>* bucketSquaresSums, double lowerLimit, double upperLimit,
    const VEKArray<double>* limits, const VEKArray<long>* frequencies, long totalFrequency,
    const char* fieldName, long validCount, int complete) {
  initMembers();
  // Members made before memory ran out are freed: a constructor that throws runs no destructor.
  try {
    rc = checkStored(fieldName, minimum, maximum, lowerLimit, upperLimit, limits, totalFrequency,
                     validCount, complete);
    if (rc != 0)
      return;
    if (complete && frequencies)
      validCount = sumOf(frequencies);
    ivMinimum = minimum;
    ivMaximum = maximum;
    ivTotalFrequency = totalFrequency;
    ivLowerLimit = lowerLimit;
    ivUpperLimit = upperLimit;
    ivValidCount = validCount;
    ivMoments.load(static_cast<double>(validCount), valuesSum, squaresSum);
    recomputeMeanAndVariance();
    if (!frequencies || frequencies->count == 0)
      return;
    if (hasItems(limits)) {
      ivBucketLimits = new VEKArray<double>(*limits);
      ivNumberOfBuckets = limits->count - 1;
    } else if (frequencies->count < 3) {
      // Two outer buckets and nothing between them: no bucket width can be derived.
      rc = raiseNamed(2109, fieldName, 2128, countArg(frequencies->count).c_str());
      return;
    } else {
      ivNumberOfBuckets = frequencies->count - 2;
    }
    ivBucketWidth = ivNumberOfBuckets > 0 ? (upperLimit - lowerLimit) / ivNumberOfBuckets : 0.0;
    rc = setBucketData(fieldName, frequencies, bucketValuesSums, bucketSquaresSums);
    if (ivValidCount != validCount) { // the bucket counts gave the valid count: the sums are theirs
      ivMoments.load(static_cast<double>(ivValidCount), valuesSum, squaresSum);
      recomputeMeanAndVariance();
    }
    if (rc == 0)
      ivHistogramComplete = complete;
  } catch (...) {
    deleteMembers();
    throw;
  }
}

short VEKContinuousStatistics::checkStored(const char* name, double minimum, double maximum,
                                           double lowerLimit, double upperLimit,
                                           const VEKArray<double>* limits, long totalFrequency,
                                           long validCount, int complete) {
  if (totalFrequency < 0)
    return raiseNamed(2109, name, 2051, countArg(totalFrequency).c_str());
  if (!complete && validCount < 0)
    return raiseNamed(2109, name, 2168, countArg(validCount).c_str());
  if (!complete && validCount > totalFrequency)
    return raiseNamed(2109, name, 2169, countArg(validCount).c_str(),
                      countArg(totalFrequency).c_str());
  if (!hasItems(limits) && lowerLimit >= upperLimit)
    return raiseNamed(2109, name, 2103, realArg(lowerLimit).c_str(), realArg(upperLimit).c_str());
  if (minimum > maximum)
    return raiseNamed(2109, name, 2053, realArg(minimum).c_str(), realArg(maximum).c_str());
  return 0;
}

short VEKContinuousStatistics::setValues(const char* /*name*/, long totalFrequency,
                                         long validCount, double minimum, double maximum,
                                         double valuesSum, double squaresSum,
                                         const VEKArray<long>* frequencies,
                                         const VEKArray<double>* bucketValuesSums,
                                         const VEKArray<double>* bucketSquaresSums) {
  reset();
  ivTotalFrequency = totalFrequency;
  ivValidCount = validCount;
  ivMinimum = minimum;
  ivMaximum = maximum;
  ivMoments.load(static_cast<double>(validCount), valuesSum, squaresSum);
  if (frequencies) {
    short rc = setBucketData(nullptr, frequencies, bucketValuesSums, bucketSquaresSums);
    if (ivValidCount != validCount) // the bucket counts gave the valid count
      ivMoments.load(static_cast<double>(ivValidCount), valuesSum, squaresSum);
    if (rc < 0)
      return rc;
  }
  completeStatistics();
  return 0;
}

// The value standing for stored bucket index i, whose bucket it falls into.
double VEKContinuousStatistics::representativeValue(long i) const {
  const long n = ivNumberOfBuckets;
  const long count = ivBucketLimits ? ivBucketLimits->count : 0;
  if (count >= 2) {
    const double* l = ivBucketLimits->items;
    if (i <= 0)
      return l[0] - (l[1] - l[0]) / 2;
    if (i > n)
      return l[count - 1] + (l[count - 1] - l[count - 2]) / 2;
    return (l[i - 1] + l[i]) / 2;
  }
  if (count == 1)
    return i == 0 ? ivBucketLimits->items[0] - 0.5 : ivBucketLimits->items[0] + 0.5;
  return ivLowerLimit - ivBucketWidth / 2 + i * ivBucketWidth;
}

short VEKContinuousStatistics::setBucketData(const char* name, const VEKArray<long>* frequencies,
                                             const VEKArray<double>* valueSums,
                                             const VEKArray<double>* squareSums) {
  const long n = ivNumberOfBuckets;
  deleteHistogram();
  if (usesDenseArrays()) {
    createDenseArrays(n + 2, valueSums != nullptr, squareSums != nullptr);
  } else {
    createSparseArrays(n);
    ivBucketOffset = absoluteBucketNumber(ivMinimum);
    if (valueSums)
      ivBucketValuesSums = new VEKArray<double>(0.0, 2);
    if (squareSums)
      ivBucketSquaresSums = new VEKArray<double>(0.0, 2);
  }
  ivCachedSumOfFrequencies = -1;
  long sum = 0;
  for (long i = 0; i <= n + 1 && i < frequencies->count; ++i) {
    long c = frequencies->items[i];
    if (c < 0)
      return failBucketData(name, 2051, countArg(c).c_str(), nullptr);
    if (c == 0)
      continue;
    sum += c;
    long slot = slotOfValue(representativeValue(i));
    if (slot < 0)
      continue;
    addAt(ivFrequencies, slot, c);
    if (ivBucketValuesSums)
      addAt(ivBucketValuesSums, slot, valueSums->get(i));
    if (ivBucketSquaresSums)
      addAt(ivBucketSquaresSums, slot, squareSums->get(i));
  }
  if (sum > 0) {
    if (ivValidCount == 0)
      ivValidCount = sum;
    if (sum > ivTotalFrequency)
      return failBucketData(name, 2052, countArg(sum).c_str(), countArg(ivTotalFrequency).c_str());
  }
  return 0;
}

// A failed load leaves no histogram behind; the scalar statistics stay as stored.
short VEKContinuousStatistics::failBucketData(const char* name, long number, const char* a1,
                                              const char* a2) {
  deleteHistogram();
  return raiseNamed(2109, name, number, a1, a2);
}

// The bucket limits are geometry, not histogram: they stay.
void VEKContinuousStatistics::deleteHistogram() {
  delete ivFrequencies;
  delete ivBucketValuesSums;
  delete ivBucketSquaresSums;
  delete ivBucketIndex;
  ivFrequencies = nullptr;
  ivBucketValuesSums = ivBucketSquaresSums = nullptr;
  ivBucketIndex = nullptr;
}

// ================================================================================================
// Merging
// ================================================================================================

short VEKContinuousStatistics::mergeWith(const VEKContinuousStatistics& otherIn, int histogramOnly,
                                         const char* /*name*/, const char* /*otherName*/) {
  if (&otherIn == this) {
    VEKContinuousStatistics copy(otherIn);
    return mergeWith(copy, histogramOnly, nullptr, nullptr);
  }
  const VEKContinuousStatistics& other = otherIn;
  // The extremes per bucket are those of the values this object counted itself: a merge leaves
  // the histogram to its sums.
  if (other.ivValidCount > 0) {
    ivSlotMinimum.clear();
    ivSlotMaximum.clear();
  }
  if (other.ivValidCount == 0) {
    if (histogramOnly)
      ivHistogramCount += other.ivHistogramCount;
    else
      ivTotalFrequency += other.ivTotalFrequency;
    return 0;
  }
  if (ivValidCount == 0) {
    const long total = ivTotalFrequency, histogramCount = ivHistogramCount;
    *this = other;
    ivTotalFrequency = histogramOnly ? other.ivTotalFrequency : total + other.ivTotalFrequency;
    ivHistogramCount = histogramOnly ? histogramCount + other.ivHistogramCount : other.ivHistogramCount;
    return 0;
  }
  const bool bothComplete = ivHistogramComplete && other.ivHistogramComplete;
  if (!histogramOnly) {
    ivHistogramComplete = bothComplete ? 1 : 0;
    ivMoments.merge(other.ivMoments);
    // Magnitudes are known only where both counted them.
    if (!ivMagnitudeSlots.empty() && !other.ivMagnitudeSlots.empty()) {
      for (const Magnitude& o : other.ivMagnitudes)
        if (o.count > 0)
          countMagnitude(o.magnitudeClass, o.count, o.least, o.most);
    } else {
      releaseMagnitudes();
    }
    ivTotalFrequency += other.ivTotalFrequency;
    ivValidCount += other.ivValidCount;
    recomputeMeanAndVariance();
    ivMinimum = std::min(ivMinimum, other.ivMinimum);
    ivMaximum = std::max(ivMaximum, other.ivMaximum);
    if (bothComplete)
      widenGeometryFor(other);
  }
  if (bothComplete) {
    ivHistogramComplete = 0;
    mergeHistogramOf(other);
    ivHistogramComplete = 1;
    if (histogramOnly) {
      ivValidCount = getSumOfFrequencies(1);
      recomputeMeanAndVariance();
    }
  }
  return 0;
}

void VEKContinuousStatistics::widenGeometryFor(const VEKContinuousStatistics& other) {
  const double w = ivBucketWidth;
  if (!(w > 0))
    return; // buckets given by limits keep them
  const bool dense = ivBucketIndex == nullptr;
  bool changed = false;
  if (ivLowerLimit - w / 2 > other.ivLowerLimit) {
    long k = clampTrunc((ivLowerLimit - other.ivLowerLimit) / w + 0.1, 0, kMaxDenseShift + 1);
    if (!dense || k <= kMaxDenseShift) { // a dense histogram never grows without bound
      if (dense && ivFrequencies)
        shiftDenseArrays(k);
      if (dense && ivAbsoluteNumbering)
        ivBucketOffset -= k; // the new front buckets are the k multiples below
      ivLowerLimit = other.ivLowerLimit;
      changed = true;
    }
  }
  if (ivUpperLimit + w / 2 < other.ivUpperLimit &&
      (!dense || (other.ivUpperLimit - ivUpperLimit) / w <= kMaxDenseShift)) {
    ivUpperLimit = other.ivUpperLimit;
    changed = true;
  }
  if (changed) {
    ivNumberOfBuckets = clampTrunc((ivUpperLimit - ivLowerLimit) / w + 0.5, 0, MAX_BUCKETS);
    if (!dense)
      ivBucketOffset = absoluteBucketNumber(ivMinimum);
    if (ivAbsoluteNumbering) { // the limits stay multiples of the width
      ivLowerLimit = boundary(0);
      ivUpperLimit = boundary(ivNumberOfBuckets);
    }
  }
}

// k empty buckets in front of the dense per-bucket arrays.
void VEKContinuousStatistics::shiftDenseArrays(long k) {
  shiftedRight(ivFrequencies, k);
  shiftedRight(ivBucketValuesSums, k);
  shiftedRight(ivBucketSquaresSums, k);
}

// Every bucket of other enters this histogram at its mean value (or its middle).
void VEKContinuousStatistics::mergeHistogramOf(const VEKContinuousStatistics& other) {
  auto addIndex = [&](long i) {
    long f = other.getFrequency(i);
    if (f <= 0)
      return;
    double lower = 0, upper = 0;
    other.getBucketLimits(i, lower, upper);
    double representative = (other.ivBucketValuesSums && f > 0) ? other.getValuesSum(i) / f
                                                                : (lower + upper) / 2;
    updateHistogram(representative, 1, f, other.getSquaresSum(i));
  };
  const long last = other.ivNumberOfBuckets + 1;
  if (other.ivBucketIndex) {
    // Only the buckets met are stored: visit those rather than every index up to n + 1.
    for (long s = 0; s < other.ivBucketIndex->size(); ++s) {
      double b = 0;
      other.ivBucketIndex->originalValue(s, b);
      long i = static_cast<long>(b) - other.ivBucketOffset + 1;
      if (i >= 0 && i <= last)
        addIndex(i);
    }
  } else {
    for (long i = 0; i <= last; ++i)
      addIndex(i);
  }
}

// ================================================================================================
// Printing
// ================================================================================================

std::ostream& operator<<(std::ostream& out, const VEKContinuousStatistics& s) {
  out << "Total frequency:    " << s.ivTotalFrequency << "\n"
      << "Sum of frequencies: " << s.getSumOfFrequencies(0) << "\n"
      << "Nb of valid values: " << s.ivValidCount << "\n"
      << "Mean value:         " << printed(s.getMean()) << "\n"
      << "Values sum:         " << printed(s.getSumOfValues()) << "\n"
      << "Minimum value:      " << printed(s.ivMinimum) << "\n"
      << "Maximum value:      " << printed(s.ivMaximum) << "\n"
      << "Lowest limit:       " << printed(s.ivLowerLimit) << "\n"
      << "Highest limit:      " << printed(s.ivUpperLimit) << "\n"
      << "Variance:           " << printed(s.getVariance()) << "\n"
      << "Standard deviation: " << printed(std::sqrt(s.getVariance())) << "\n"
      << "Squares sum:        " << printed(s.getSumOfSquares()) << "\n"
      << "Basic statistics:   " << s.ivBasicComplete << "\n"
      << "Complete:           " << s.ivHistogramComplete << "\n"
      << "Number of buckets: " << s.ivNumberOfBuckets << "\n"
      << "Bucket width:      " << printed(s.ivBucketWidth) << "\n";
  for (long i = 0; i <= s.ivNumberOfBuckets + 1; ++i) {
    double lower = 0, upper = 0;
    s.getBucketLimits(i, lower, upper);
    out << i << " " << printed(lower) << " " << printed(upper) << " " << s.getFrequency(i) << " "
        << printed(s.getValuesSum(i)) << " " << printed(s.getSquaresSum(i)) << "\n";
  }
  return out;
}

// ================================================================================================
// VEKDiscreteStatistics
// ================================================================================================

VEKDiscreteStatistics::VEKDiscreteStatistics()
    : ivComplete(0), ivFrequencies(new VEKArray<long>(0, 2)), ivOutOfRangeFrequency(0),
      ivTotalFrequency(0), ivCachedSumOfFrequencies(-1) {}

VEKDiscreteStatistics::VEKDiscreteStatistics(short& rc, const VEKArray<long>* frequencies,
                                             long outOfRangeFrequency, long totalFrequency,
                                             const char* fieldName)
    : ivComplete(1), ivFrequencies(nullptr), ivOutOfRangeFrequency(outOfRangeFrequency),
      ivTotalFrequency(0), ivCachedSumOfFrequencies(-1) {
  rc = 0;
  long sum = 0;
  if (frequencies)
    for (long i = 0; i < frequencies->count && rc == 0; ++i) {
      if (frequencies->items[i] < 0)
        rc = raiseNamed(2110, fieldName, 2051, countArg(frequencies->items[i]).c_str());
      sum += frequencies->items[i];
    }
  if (rc == 0 && outOfRangeFrequency < 0)
    rc = raiseNamed(2110, fieldName, 2082, countArg(outOfRangeFrequency).c_str());
  if (rc == 0 && totalFrequency < outOfRangeFrequency + sum)
    rc = raiseNamed(2110, fieldName, 2083, countArg(outOfRangeFrequency + sum).c_str(),
                    countArg(totalFrequency).c_str());
  if (rc != 0) {
    ivFrequencies = new VEKArray<long>(0, 2);
    return;
  }
  ivFrequencies = frequencies ? new VEKArray<long>(*frequencies) : new VEKArray<long>(0, 2);
  ivTotalFrequency = totalFrequency;
}

VEKDiscreteStatistics::VEKDiscreteStatistics(const VEKDiscreteStatistics& o)
    : ivComplete(o.ivComplete), ivFrequencies(copyOf(o.ivFrequencies)),
      ivOutOfRangeFrequency(o.ivOutOfRangeFrequency), ivTotalFrequency(o.ivTotalFrequency),
      ivCachedSumOfFrequencies(o.ivCachedSumOfFrequencies), ivOutOfRangeValues(o.ivOutOfRangeValues) {}

VEKDiscreteStatistics& VEKDiscreteStatistics::operator=(const VEKDiscreteStatistics& o) {
  if (this != &o) {
    VEKArray<long>* copy = copyOf(o.ivFrequencies);
    delete ivFrequencies;
    ivFrequencies = copy;
    ivComplete = o.ivComplete;
    ivOutOfRangeFrequency = o.ivOutOfRangeFrequency;
    ivTotalFrequency = o.ivTotalFrequency;
    ivCachedSumOfFrequencies = o.ivCachedSumOfFrequencies;
    ivOutOfRangeValues = o.ivOutOfRangeValues;
  }
  return *this;
}

namespace {
// Values beyond the value table whose counts are kept. A value holding more than a part of
// 1 / (kOutOfRangeValues + 1) of those rows is always among them; each count kept is below the
// true one by at most that part of the rows of the other values.
constexpr size_t kOutOfRangeValues = 100;
} // namespace

void VEKDiscreteStatistics::countOutOfRangeValue(const char* text, long count) {
  if (text == nullptr || count <= 0)
    return;
  ivOutOfRangeValues[text] += count;
  trimOutOfRangeValues();
}

void VEKDiscreteStatistics::mergeOutOfRangeValues(const VEKDiscreteStatistics& other) {
  for (const auto& value : other.ivOutOfRangeValues)
    ivOutOfRangeValues[value.first] += value.second;
  trimOutOfRangeValues();
}

void VEKDiscreteStatistics::trimOutOfRangeValues() {
  while (ivOutOfRangeValues.size() > kOutOfRangeValues) {
    long least = -1;
    for (const auto& value : ivOutOfRangeValues)
      least = least < 0 ? value.second : std::min(least, value.second);
    for (auto at = ivOutOfRangeValues.begin(); at != ivOutOfRangeValues.end();) {
      at->second -= least;
      at = at->second <= 0 ? ivOutOfRangeValues.erase(at) : std::next(at);
    }
  }
}

long VEKDiscreteStatistics::getLargestOutOfRangeFrequency() const {
  long largest = 0;
  for (const auto& value : ivOutOfRangeValues)
    largest = std::max(largest, value.second);
  return largest;
}

VEKDiscreteStatistics::~VEKDiscreteStatistics() { delete ivFrequencies; }

short VEKDiscreteStatistics::update(long valueIndex, int valid, long count) {
  ivTotalFrequency += count;
  if (!valid)
    return 0;
  if (valueIndex < 0) {
    ivOutOfRangeFrequency += count;
    return 0;
  }
  if (!ivFrequencies)
    ivFrequencies = new VEKArray<long>(0, 2);
  ivCachedSumOfFrequencies = -1;
  addAt(ivFrequencies, valueIndex, count);
  return 0;
}

short VEKDiscreteStatistics::updateRemove(long valueIndex, int valid, long count) {
  return update(valueIndex, valid, -count);
}

long VEKDiscreteStatistics::getSumOfFrequencies() const {
  if (ivCachedSumOfFrequencies >= 0)
    return ivCachedSumOfFrequencies;
  long sum = sumOf(ivFrequencies);
  if (ivComplete)
    ivCachedSumOfFrequencies = sum;
  return sum;
}

void VEKDiscreteStatistics::setFrequencies(VEKArray<long>* frequencies) {
  if (frequencies != ivFrequencies)
    delete ivFrequencies;
  ivFrequencies = frequencies;
  ivCachedSumOfFrequencies = -1;
}

void VEKDiscreteStatistics::setComplete(int complete) {
  ivComplete = complete;
  ivCachedSumOfFrequencies = -1;
}

void VEKDiscreteStatistics::reset() {
  ivTotalFrequency = ivOutOfRangeFrequency = 0;
  ivOutOfRangeValues.clear();
  ivCachedSumOfFrequencies = -1;
  ivComplete = 0;
  if (ivFrequencies) {
    for (long i = 0; i < ivFrequencies->capacity; ++i)
      ivFrequencies->items[i] = ivFrequencies->defaultValue;
    ivFrequencies->count = 0;
  } else {
    ivFrequencies = new VEKArray<long>(0, 2);
  }
}

long VEKDiscreteStatistics::getMostFrequentIndex() const {
  if (!ivFrequencies || ivFrequencies->count == 0)
    return -1;
  long best = 0;
  for (long i = 1; i < ivFrequencies->count; ++i)
    if (ivFrequencies->items[i] > ivFrequencies->items[best])
      best = i;
  return best;
}

long VEKDiscreteStatistics::getNumberOfObservedValues() const {
  long n = 0;
  if (ivFrequencies)
    for (long i = 0; i < ivFrequencies->count; ++i)
      if (ivFrequencies->items[i] > 0)
        ++n;
  return n;
}

long VEKDiscreteStatistics::getFrequency(long valueIndex) const {
  return ivFrequencies ? ivFrequencies->get(valueIndex) : 0;
}

std::ostream& operator<<(std::ostream& out, const VEKDiscreteStatistics& s) {
  out << "Total frequency:    " << s.ivTotalFrequency << "\n"
      << "Sum of frequencies: " << s.getSumOfFrequencies() << "\n"
      << "Complete:           " << s.ivComplete << "\n"
      << "Out of range freq.: " << s.ivOutOfRangeFrequency << "\n"
      << "Most frequent index:" << s.getMostFrequentIndex() << "\n";
  if (s.ivFrequencies)
    for (long i = 0; i < s.ivFrequencies->count; ++i)
      out << i << ": " << s.ivFrequencies->items[i] << "\n";
  return out;
}
