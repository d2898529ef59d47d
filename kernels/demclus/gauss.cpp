// Gaussian similarity, the normal table and the per-field integral tables (see gauss.h).
#include "kernels/demclus/gauss.h"

#include <cmath>

namespace {
constexpr double kSqrtLn2 = 0.8325546112;         // sqrt(ln 2)
constexpr double kSqrtPiOverLn2 = 2.12893403886;  // sqrt(pi / ln 2)
constexpr double kSqrtTwoLn2 = 1.1774100225;      // sqrt(2 ln 2)
constexpr double kTableStep = 0.005;
constexpr double kTableEnd = 3.5;
} // namespace

double vekGaussSimilarity(double x, double m, double u) {
  // Scaling by sqrt(ln 2) lets exp compute a power of two. At a distance of one u, t is 0.8326 and
  // e is -0.693, giving 0.5; at two u the result is 1/16. u must not be zero.
  const double t = (x - m) * kSqrtLn2 / u;
  const double e = -t * t;
  if (e < -307.0)
    return 0.0;
  return std::exp(e);
}

double vekNormalCdf(double z) {
  const double c1 = 0.049867347, c2 = 0.0211410061, c3 = 0.0032776263, c4 = 0.0000380036,
               c5 = 0.0000488906, c6 = 0.000005383;
  // Nested evaluation of the polynomial. At z = 0 p is 1 and the result 0.5; negative z must be
  // handled by symmetry, as the integral look-up does.
  double p = 1.0 + z * (c1 + z * (c2 + z * (c3 + z * (c4 + z * (c5 + z * c6)))));
  p *= p; // four squarings: p^16
  p *= p;
  p *= p;
  p *= p;
  return 1.0 - 0.5 / p;
}

double* vekNewNormalCdfTable() {
  double* table = new double[VEK_NORMAL_TABLE_SIZE];
  // z advances by repeated addition, as the table was always built; the last entry is z ~ 3.5.
  double z = 0.0;
  long k = 0;
  // The 0.001 slack is below one step, so rounding in the repeated sums cannot drop the entry near
  // 3.5.
  while (z < kTableEnd + 0.001 && k < VEK_NORMAL_TABLE_SIZE) {
    table[k++] = vekNormalCdf(z);
    z += kTableStep;
  }
  for (; k < VEK_NORMAL_TABLE_SIZE; ++k)
    table[k] = table[k - 1];
  return table;
}

void vekFillGaussTable(VEKSGaussTable& table, const double* normalTable, double u) {
  // For u = 2 the total is about 4.258 and cumulative[0] is half of it. The look-up relies on that
  // half to mirror values left of the centre.
  table.total = u * kSqrtPiOverLn2;
  table.scale = kSqrtTwoLn2 / u;
  for (long k = 0; k < VEK_NORMAL_TABLE_SIZE; ++k)
    table.cumulative[k] = u * normalTable[k] * kSqrtPiOverLn2;
}

void vekBuildGaussTables(const VEKArray<double>& units, VEKArray<VEKSGaussTable*>& tables) {
  // One normal table serves all units and is freed on both the normal and the exception path.
  double* normal = vekNewNormalCdfTable();
  try {
    for (long i = 0; i < units.count; ++i) {
      auto* table = new VEKSGaussTable;
      vekFillGaussTable(*table, normal, units.items[i]);
      tables.add(table);
    }
  } catch (...) {
    delete[] normal;
    throw;
  }
  delete[] normal;
}

// With 10 buckets, code 0 counts 0 to 11 and code 2 counts 1 to 10. Callers must initialise both
// outputs, since other codes leave them unassigned.
void vekBucketRangeOf(bool validField, long treatmentCode, long& firstBucket, long& extraBuckets) {
  if (!validField || treatmentCode == 0) {
    firstBucket = 0;
    extraBuckets = 1;
  } else if (treatmentCode >= 1 && treatmentCode <= 3) {
    firstBucket = 1;
    extraBuckets = 0;
  }
}
