// Factorial analysis of variance by contrasts on an extended table: every factor has one position more
// than levels, the last holding totals over that factor. One pass per factor turns each line into its
// total and its deviations scaled by the level count; then every position belongs to exactly one
// effect (the factors whose coordinate is not the total position), and its square adds to that
// effect's sum of squares.
#include "stats/factorial_anova.h"

#include <cstdint>
#include <cstring>

#include "stats/numeric.h"

namespace {
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
//! The message number of insufficient memory.
constexpr int kNoMemory = 7219;
} // namespace

int vekStatFactorialAnova(const double* data, int factors, const int* levels, char (*labels)[kVekStatLabelWidth],
                          int* degreesOfFreedom, double* sumsOfSquares, double* mean, double* correction) {
  if (factors < 1 || factors > kVekStatMaxFactors)
    return -1;
  // Strides of the extended table (factor 1 fastest), its size u and the cell count t; sizes that do
  // not fit memory are reported as such rather than wrapping.
  long stride[kVekStatMaxFactors + 1];
  uint64_t u = 1;
  uint64_t t = 1;
  for (int i = 1; i <= factors; ++i) {
    if (levels[i] < 1)
      return -1;
    stride[i] = static_cast<long>(u);
    u *= static_cast<uint64_t>(levels[i]) + 1;
    t *= static_cast<uint64_t>(levels[i]);
    if (u > (uint64_t(1) << 40))
      return kNoMemory;
  }
  double* work = vekStatAllocReals(u + 1);
  if (!work)
    return kNoMemory;

  // Coordinates are 0-based here: 0 .. levels[i] - 1 for the levels, levels[i] for the total.
  int coord[kVekStatMaxFactors + 1] = {};
  for (uint64_t cell = 1; cell <= t; ++cell) {
    long position = 1;
    for (int i = 1; i <= factors; ++i)
      position += coord[i] * stride[i];
    work[position] = data[cell];
    for (int i = 1; i <= factors && ++coord[i] == levels[i]; ++i)
      coord[i] = 0;
  }

  for (int f = 1; f <= factors; ++f) {
    const int l = levels[f];
    // Every line along factor f starts at a position whose coordinate f is 0.
    for (uint64_t start = 1; start <= u; ++start) {
      if (((start - 1) / stride[f]) % (l + 1) != 0)
        continue;
      double sum = 0.0;
      for (int k = 0; k < l; ++k)
        sum += work[start + k * stride[f]];
      work[start + l * stride[f]] = sum;
      for (int k = 0; k < l; ++k) {
        double& x = work[start + k * stride[f]];
        x = l * x - sum;
      }
    }
  }

  const int effects = 1 << factors;
  double accumulator[(1 << kVekStatMaxFactors) + 1] = {};
  for (uint64_t position = 1; position <= u; ++position) {
    int mask = 0;
    for (int i = 1; i <= factors; ++i)
      if (((position - 1) / stride[i]) % (levels[i] + 1) != static_cast<uint64_t>(levels[i]))
        mask |= 1 << (i - 1);
    double v = work[position];
    accumulator[mask] += v * v;
  }
  const double grandTotal = work[u];
  vekStatFree(work);

  *mean = grandTotal / static_cast<double>(t);
  *correction = *mean * grandTotal;
  for (int i = 1; i <= factors; ++i) {
    const int j = 1 << (i - 1);
    labels[j][0] = kLetters[i - 1];
    labels[j][1] = '\0';
    degreesOfFreedom[j] = levels[i] - 1;
    for (int m = j + 1; m <= 2 * j - 1; ++m) {
      degreesOfFreedom[m] = degreesOfFreedom[m - j] * (levels[i] - 1);
      std::size_t n = std::strlen(labels[m - j]);
      std::memcpy(labels[m], labels[m - j], n);
      labels[m][n] = kLetters[i - 1];
      labels[m][n + 1] = '\0';
    }
  }
  std::memcpy(labels[effects], kLetters, static_cast<std::size_t>(factors));
  labels[effects][factors] = '\0';
  degreesOfFreedom[effects] = static_cast<int>(t - 1);

  double total = 0.0;
  for (int j = 1; j < effects; ++j) {
    double divisor = static_cast<double>(t);
    for (int i = 1; i <= factors; ++i)
      if (j & (1 << (i - 1)))
        divisor *= levels[i];
    sumsOfSquares[j] = accumulator[j] / divisor;
    total += sumsOfSquares[j];
  }
  sumsOfSquares[effects] = total;
  return 0;
}
