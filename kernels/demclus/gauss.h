// The Gaussian helpers of the clustering similarity: the similarity 2^(-((x - m)/u)^2) of two
// numbers, the polynomial normal distribution and its 701-entry table (z = 0 to 3.5 in steps of
// 0.005), the per-field Gaussian tables that turn the integral of the similarity over a bucket into
// two table look-ups, and the model's bucket range rule for a continuous field.
#pragma once

#include "common/array.h"

//! Entries of the normal table: z = 0, 0.005, ..., 3.5.
constexpr long VEK_NORMAL_TABLE_SIZE = 701;

//! The integral table of one continuous field with distance unit u: cumulative[k] approximates the
//! integral of 2^(-(t/u)^2) from minus infinity to 0.005 k / scale.
struct VEKSGaussTable {
  double cumulative[VEK_NORMAL_TABLE_SIZE]; //!< u * sqrt(pi / ln 2) * Phi(0.005 k)
  double total;                             //!< u * sqrt(pi / ln 2): the whole integral
  double scale;                             //!< sqrt(2 ln 2) / u: standard units per field unit
};

//! 2^(-((x - m)/u)^2); exactly 0.0 once the exponent is below -307.
double vekGaussSimilarity(double x, double m, double u);
//! The normal distribution at z >= 0 by the six-term polynomial (accurate to about 1.5e-7).
double vekNormalCdf(double z);
//! A new array of VEK_NORMAL_TABLE_SIZE values of vekNormalCdf (delete[] it).
double* vekNewNormalCdfTable();
//! Fills a table for distance unit u from a normal table.
void vekFillGaussTable(VEKSGaussTable& table, const double* normalTable, double u);
//! The integral of 2^(-((t - x)/u)^2) for t from minus infinity to t, by the table of u: z is t
//! in standard units from x; beyond +-3.5 the whole or nothing, else the nearest table entry.
inline double vekGaussIntegralUpTo(double t, double x, const VEKSGaussTable& table) {
  const double z = (t - x) * table.scale;
  if (z < -3.5)
    return 0.0;
  if (z > 3.5)
    return table.total;
  if (z > 0.0)
    return table.cumulative[static_cast<long>(200.0 * z + 0.5)];
  if (z <= 0.0)
    return table.total - table.cumulative[static_cast<long>(-200.0 * z + 0.5)];
  return 0.0; // z is not a number
}
//! The integral of 2^(-((t - x)/u)^2) for t from lower to upper, by the table of u.
inline double vekGaussIntegral(double x, double lower, double upper, const VEKSGaussTable* table) {
  if (table == nullptr)
    return 0.0;
  return vekGaussIntegralUpTo(upper, x, *table) - vekGaussIntegralUpTo(lower, x, *table);
}
//! Appends one new table per distance unit to tables (the caller owns them), in unit order.
void vekBuildGaussTables(const VEKArray<double>& units, VEKArray<VEKSGaussTable*>& tables);

//! The histogram buckets that count for a continuous field: first..n + extra. A field without
//! outlier treatment (code 0) or no field at all counts buckets 0..n+1; treatment codes 1 to 3
//! leave out the outer buckets (1..n); any other code keeps the range as it was.
void vekBucketRangeOf(bool validField, long treatmentCode, long& firstBucket, long& extraBuckets);
