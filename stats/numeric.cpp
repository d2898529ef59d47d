// Numeric utilities of the statistics engine. Ranking merges neighbours that are nearly equal within
// two units in the last place, so that values differing only by rounding count as ties.
#include "stats/numeric.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>
#include <vector>

namespace {

//! The tolerance, in units in the last place, under which ranking treats two values as tied.
constexpr int kTieTolerance = 2;
//! The stand-in for a pivot that is exactly 0: the elimination goes on instead of dividing by 0.
constexpr double kTinyPivot = 2.220446049250313e-16;

//! The common range checks of the permutation functions: 0, 1 or 2.
int checkBounds(int first, int last) {
  if (last < 1)
    return 1;
  if (first < 1 || last < first)
    return 2;
  return 0;
}

//! 0 when ranks[first .. last] is a permutation of first .. last, 3 for an entry outside, else 4.
int checkPermutation(const int* ranks, int first, int last) {
  std::vector<char> seen(static_cast<std::size_t>(last - first + 1), 0);
  for (int i = first; i <= last; ++i) {
    int r = ranks[i];
    if (r < first || r > last)
      return 3;
    if (seen[r - first]++)
      return 4;
  }
  return 0;
}

//! The inverse permutation in place, walking each cycle once; converted entries are negated until
//! the walk ends. restore: make every entry positive again before a failure is returned.
int ranksToOrder(int* ranks, int first, int last, bool restore) {
  if (int rc = checkBounds(first, last))
    return rc;
  auto fail = [&](int rc) {
    if (restore)
      for (int i = first; i <= last; ++i)
        ranks[i] = std::abs(ranks[i]);
    return rc;
  };
  for (int start = first; start <= last; ++start) {
    if (ranks[start] < 0)
      continue; // converted as part of an earlier cycle
    int previous = start;
    int j = ranks[start];
    if (j < first || j > last)
      return fail(3);
    while (j != start) {
      if (ranks[j] < 0)
        return fail(4); // a second entry leads here: no permutation
      int next = ranks[j];
      if (next < first || next > last)
        return fail(3);
      ranks[j] = -previous;
      previous = j;
      j = next;
    }
    ranks[start] = -previous;
  }
  for (int i = first; i <= last; ++i)
    ranks[i] = -ranks[i];
  return 0;
}

//! Sorts values[1 .. count], then visits the runs of nearly equal neighbours in sorted order:
//! visit(order, begin, end) with the 1-based sorted positions begin .. end of one run. 0 or the status
//! of the failing step (1 when memory is short).
template <class Visit>
int forEachRun(const double* values, int count, int* ranks, Visit visit) {
  int rc = vekStatSortRanks(values, 1, count, 1, ranks);
  if (rc)
    return rc;
  std::vector<int> order(ranks, ranks + count + 1);
  rc = vekStatRanksToOrder(order.data(), 1, count);
  if (rc)
    return rc;
  int begin = 1;
  for (int k = 2; k <= count + 1; ++k) {
    if (k <= count && vekStatNearlyEqual(values[order[k]], values[order[k - 1]], kTieTolerance))
      continue;
    visit(order, begin, k - 1);
    begin = k;
  }
  return 0;
}

} // namespace

double vekStatMin(const double* values, int count) {
  double m = DBL_MAX;
  for (int i = 0; i < count; ++i)
    m = std::min(m, values[i]);
  return m;
}

double vekStatMax(const double* values, int count) {
  double m = -DBL_MAX;
  for (int i = 0; i < count; ++i)
    m = std::max(m, values[i]);
  return m;
}

int vekStatNearlyEqual(double a, double b, int tol) {
  double m = std::fabs(a) > std::fabs(b) ? a : b;
  int e = 0;
  std::frexp(m, &e);
  return std::fabs(a - b) <= tol * std::ldexp(1.0, e - 53) ? 1 : 0;
}

int vekStatDefinitelyLess(double a, double b, int tol) {
  return a < b && !vekStatNearlyEqual(a, b, tol) ? 1 : 0;
}

int vekStatDefinitelyGreater(double a, double b, int tol) {
  return a > b && !vekStatNearlyEqual(a, b, tol) ? 1 : 0;
}

// Crout's method, column by column; element (row i, column j) is m[j][i].
int vekStatLUDecompose(double** m, int first, int last, int* pivots, double* scale) {
  for (int i = first; i <= last; ++i) {
    double largest = 0.0;
    for (int j = first; j <= last; ++j)
      largest = std::max(largest, std::fabs(m[j][i]));
    if (largest == 0.0)
      return 1;
    scale[i] = 1.0 / largest;
  }
  for (int j = first; j <= last; ++j) {
    double* column = m[j];
    for (int i = first; i < j; ++i) {
      double sum = column[i];
      for (int k = first; k < i; ++k)
        sum -= m[k][i] * column[k];
      column[i] = sum;
    }
    double big = 0.0;
    int pivotRow = j;
    for (int i = j; i <= last; ++i) {
      double sum = column[i];
      for (int k = first; k < j; ++k)
        sum -= m[k][i] * column[k];
      column[i] = sum;
      double weighted = scale[i] * std::fabs(sum);
      if (weighted >= big) { // the later of equal candidates
        big = weighted;
        pivotRow = i;
      }
    }
    if (pivotRow != j) {
      for (int k = first; k <= last; ++k)
        std::swap(m[k][pivotRow], m[k][j]);
      scale[pivotRow] = scale[j];
    }
    pivots[j] = pivotRow;
    if (column[j] == 0.0)
      column[j] = kTinyPivot;
    if (j != last) {
      double inverse = 1.0 / column[j];
      for (int i = j + 1; i <= last; ++i)
        column[i] *= inverse;
    }
  }
  return 0;
}

void vekStatLUSolve(double** m, int first, int last, const int* pivots, double* rhs) {
  int firstNonZero = -1; // forward substitution skips the leading zeros of the right-hand side
  for (int i = first; i <= last; ++i) {
    int p = pivots[i];
    double sum = rhs[p];
    rhs[p] = rhs[i];
    if (firstNonZero >= 0) {
      for (int j = firstNonZero; j < i; ++j)
        sum -= m[j][i] * rhs[j];
    } else if (sum != 0.0) {
      firstNonZero = i;
    }
    rhs[i] = sum;
  }
  for (int i = last; i >= first; --i) {
    double sum = rhs[i];
    for (int j = i + 1; j <= last; ++j)
      sum -= m[j][i] * rhs[j];
    rhs[i] = sum / m[i][i];
  }
}

int vekStatInvert(double** matrix, int first, int last, double** result) {
  int* pivots = vekStatAllocInts(static_cast<std::size_t>(last) + 1);
  double* scale = vekStatAllocReals(static_cast<std::size_t>(last) + 1);
  if (!pivots || !scale) {
    vekStatFree(pivots);
    vekStatFree(scale);
    return 64;
  }
  for (int j = first; j <= last; ++j)
    for (int i = first; i <= last; ++i)
      result[j][i] = i == j ? 1.0 : 0.0;
  int rc = vekStatLUDecompose(matrix, first, last, pivots, scale);
  if (rc == 0)
    for (int j = first; j <= last; ++j)
      vekStatLUSolve(matrix, first, last, pivots, result[j]);
  vekStatFree(pivots);
  vekStatFree(scale);
  return rc;
}

int vekStatSortRanks(const double* values, int first, int last, int flag, int* ranks) {
  if (int rc = checkBounds(first, last))
    return rc;
  if (first == last) {
    ranks[last] = last;
    return 3;
  }
  std::vector<int> order(static_cast<std::size_t>(last - first + 1));
  std::iota(order.begin(), order.end(), first);
  if (flag == 1)
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
  else
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] > values[b]; });
  for (std::size_t k = 0; k < order.size(); ++k)
    ranks[order[k]] = first + static_cast<int>(k);
  return 0;
}

int vekStatPermute(double* values, int first, int last, int* ranks) {
  if (int rc = checkBounds(first, last))
    return rc;
  if (int rc = checkPermutation(ranks, first, last))
    return rc;
  for (int start = first; start <= last; ++start) {
    if (ranks[start] < 0)
      continue;
    double carried = values[start];
    int j = ranks[start];
    ranks[start] = -ranks[start];
    while (j != start) {
      std::swap(carried, values[j]);
      int next = ranks[j];
      ranks[j] = -ranks[j];
      j = next;
    }
    values[start] = carried;
  }
  for (int i = first; i <= last; ++i)
    ranks[i] = -ranks[i];
  return 0;
}

int vekStatRanksToOrder(int* ranks, int first, int last) { return ranksToOrder(ranks, first, last, false); }

int vekStatRanksToOrderChecked(int* ranks, int first, int last) { return ranksToOrder(ranks, first, last, true); }

int vekStatDistinctValues(const double* column, int count, double* values, int* frequencies) {
  std::vector<double> kept;
  try {
    kept.resize(static_cast<std::size_t>(std::max(count, 0)) + 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  int n = 0;
  double* const in[] = {const_cast<double*>(column)};
  double* const out[] = {kept.data()};
  vekStatDropMissingRows(in, count, 1, out, &n);
  std::vector<int> ranks(static_cast<std::size_t>(n) + 1);
  if (vekStatSortRanks(kept.data(), 1, n, 1, ranks.data()))
    return -2;
  if (vekStatRanksToOrder(ranks.data(), 1, n))
    return -3;
  int distinct = 0;
  for (int k = 1; k <= n; ++k) {
    double v = kept[ranks[k]];
    if (distinct > 0 && vekStatNearlyEqual(v, kept[ranks[k - 1]], kTieTolerance)) {
      ++frequencies[distinct];
      continue;
    }
    ++distinct;
    values[distinct] = v;
    frequencies[distinct] = 1;
  }
  return distinct;
}

double vekStatTieSum(const double* values, int count, int* ranks, int* sizes, int* tieCount, int* status) {
  double sum = 0.0;
  int runs = 0;
  int rc = 1;
  try {
    rc = forEachRun(values, count, ranks, [&](const std::vector<int>&, int begin, int end) {
      double t = end - begin + 1;
      ++runs;
      if (sizes)
        sizes[runs] = end - begin + 1;
      if (t >= 2)
        sum += t * (t - 1);
    });
  } catch (const std::bad_alloc&) {
    rc = 1;
  }
  *status = rc;
  if (rc)
    return -1;
  if (tieCount)
    *tieCount = runs;
  return sum;
}

double vekStatRanks(double* values, int count, int* ranks, int* status) {
  double sum = 0.0;
  std::vector<std::pair<int, double>> assigned; // index, mean position: written after the walk
  int rc = 1;
  try {
    rc = forEachRun(values, count, ranks, [&](const std::vector<int>& order, int begin, int end) {
      double t = end - begin + 1;
      double mean = (begin + end) / 2.0;
      for (int k = begin; k <= end; ++k)
        assigned.emplace_back(order[k], mean);
      if (t >= 2)
        sum += t * (t * t - 1);
    });
  } catch (const std::bad_alloc&) {
    rc = 1;
  }
  *status = rc;
  if (rc)
    return -1;
  for (const auto& [index, rank] : assigned)
    values[index] = rank;
  return sum;
}

// Quicksort on an explicit stack with median-of-three pivots; segments of up to 15 elements are left
// to one insertion sort at the end. A split that leaves one side far larger than the other makes the
// next partition of that side start from a random element, against inputs built to be slow.
void vekStatQuickSort(double* values, int first, int last, int ascending) {
  if (last <= first)
    return;
  constexpr int kSmall = 15;
  std::vector<std::pair<int, int>> stack;
  std::vector<char> shuffleNext;
  stack.emplace_back(first, last);
  shuffleNext.push_back(0);
  while (!stack.empty()) {
    auto [lo, hi] = stack.back();
    char shuffle = shuffleNext.back();
    stack.pop_back();
    shuffleNext.pop_back();
    if (hi - lo + 1 <= kSmall)
      continue;
    if (shuffle) {
      int r = lo + std::rand() % (hi - lo + 1);
      std::swap(values[lo], values[r]);
      std::swap(values[hi], values[hi - (r - lo)]);
    }
    int mid = lo + (hi - lo) / 2;
    if (values[mid] < values[lo])
      std::swap(values[mid], values[lo]);
    if (values[hi] < values[lo])
      std::swap(values[hi], values[lo]);
    if (values[hi] < values[mid])
      std::swap(values[hi], values[mid]);
    double pivot = values[mid];
    int i = lo;
    int j = hi;
    while (i <= j) {
      while (values[i] < pivot)
        ++i;
      while (pivot < values[j])
        --j;
      if (i <= j)
        std::swap(values[i++], values[j--]);
    }
    int left = j - lo + 1;
    int right = hi - i + 1;
    stack.emplace_back(lo, j);
    shuffleNext.push_back(left > 5 * right + 25);
    stack.emplace_back(i, hi);
    shuffleNext.push_back(right > 5 * left + 25);
  }
  for (int k = first + 1; k <= last; ++k) {
    double v = values[k];
    int j = k - 1;
    while (j >= first && v < values[j]) {
      values[j + 1] = values[j];
      --j;
    }
    values[j + 1] = v;
  }
  if (!ascending)
    std::reverse(values + first, values + last + 1);
}

double vekStatIntPower(double x, int n) {
  if (n == 0)
    return 1.0;
  if (n < 0)
    return 1.0 / vekStatIntPower(x, -(n + 1)) / x; // -(n + 1): no overflow for the smallest int
  double half = vekStatIntPower(x, n / 2);
  return n % 2 ? half * half * x : half * half;
}

int vekStatDropMissingRows(double* const* columns, int rows, int n, double* const* result, int* kept) {
  int next = 0;
  for (int i = 1; i <= rows; ++i) {
    bool missing = false;
    for (int c = 0; c < n && !missing; ++c)
      missing = columns[c][i] == kVekStatMissing;
    if (missing)
      continue;
    ++next;
    for (int c = 0; c < n; ++c)
      result[c][next] = columns[c][i];
  }
  *kept = next;
  return next < rows ? 1 : 0;
}

namespace {
//! 0 when x is integral within its rounding and |x| <= limit, else 1. The fractional part is taken
//! by magnitude, so that a negative x with a fraction is not integral.
int notIntegerWithin(double x, double limit) {
  if (!std::isfinite(x))
    return 1;
  double fraction = std::fabs(std::fmod(x, 1.0));
  bool integral = fraction <= std::fabs(x) * 0x1p-52;
  return integral && std::fabs(x) <= limit ? 0 : 1;
}
} // namespace

int vekStatNotShortInteger(double x) { return notIntegerWithin(x, 32767.0); }

int vekStatNotLongInteger(double x) { return notIntegerWithin(x, 2147483647.0); }

void* vekStatAlloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

int* vekStatAllocInts(std::size_t count) { return static_cast<int*>(vekStatAlloc(count, sizeof(int))); }

double* vekStatAllocReals(std::size_t count) { return static_cast<double*>(vekStatAlloc(count, sizeof(double))); }

void vekStatFree(void* block) { std::free(block); }

double** vekStatAllocMatrix(int rows, int columns) {
  if (rows < 0 || columns < 0)
    return nullptr;
  auto** matrix = static_cast<double**>(vekStatAlloc(static_cast<std::size_t>(rows), sizeof(double*)));
  if (!matrix)
    return nullptr;
  for (int i = 0; i < rows; ++i) {
    matrix[i] = vekStatAllocReals(static_cast<std::size_t>(columns));
    if (!matrix[i]) {
      vekStatFreeMatrix(matrix, i);
      return nullptr;
    }
  }
  return matrix;
}

void vekStatFreeMatrix(double** matrix, int rows) {
  if (!matrix)
    return;
  for (int i = 0; i < rows; ++i)
    vekStatFree(matrix[i]);
  vekStatFree(matrix);
}
