// The numeric utilities of the statistics engine: tolerant comparison of doubles, LU inversion,
// sorting and ranking with ties, permutations, an integer power, the filter for rows with missing
// values, integrality tests and the zero-filling allocation that every structure of the engine uses.
// Plain functions on arrays: value and index arrays are addressed on the bounds the caller gives
// (first ... last, usually 1-based; element 0 is then not touched). Failures are status codes, never
// messages.
#pragma once

#include <cstddef>

//! The missing-value marker of the engine: the largest finite double.
constexpr double kVekStatMissing = 1.7976931348623157e308;

//! The smallest of values[0 .. count-1]; the largest double for count 0.
double vekStatMin(const double* values, int count);
//! The largest of values[0 .. count-1]; minus the largest double for count 0.
double vekStatMax(const double* values, int count);

//! 1 when |a - b| is within tol units in the last place of the operand of larger magnitude (b when
//! the magnitudes are equal), else 0.
int vekStatNearlyEqual(double a, double b, int tol);
//! 1 when a < b and the two are not nearly equal within tol, else 0.
int vekStatDefinitelyLess(double a, double b, int tol);
//! 1 when a > b and the two are not nearly equal within tol, else 0.
int vekStatDefinitelyGreater(double a, double b, int tol);

//! Inverts the matrix on indices first ... last, addressed as matrix[column][row]; result has the
//! same layout. The matrix is overwritten by its LU decomposition. 0, 1 (singular: a zero row) or
//! 64 (no memory for the work arrays).
int vekStatInvert(double** matrix, int first, int last, double** result);
//! Crout LU decomposition in place with scaled partial pivoting (layout as vekStatInvert); pivots and
//! scale hold last + 1 entries. A pivot that is exactly 0 becomes 2^-52. 0, or 1 for a zero row.
int vekStatLUDecompose(double** matrix, int first, int last, int* pivots, double* scale);
//! Solves with a decomposed matrix; rhs (indices first ... last) is replaced by the solution.
void vekStatLUSolve(double** matrix, int first, int last, const int* pivots, double* rhs);

//! The distinct non-missing values of column[1 .. count] (nearly equal ones merged) ascending into
//! values[1 ..], their counts into frequencies[1 ..]. The number of distinct values; -1 when memory
//! is short, -2 when sorting fails (also for fewer than two values), -3 when ordering fails.
int vekStatDistinctValues(const double* column, int count, double* values, int* frequencies);
//! Ranks values[1 .. count] into ranks and walks the runs of nearly equal values: sizes[1 ..] (when
//! given) receives every run length and tieCount the number of runs. Sum of t(t - 1) over runs of
//! length t >= 2, or -1 with status set to the failing step's status (1 when memory is short).
double vekStatTieSum(const double* values, int count, int* ranks, int* sizes, int* tieCount, int* status);
//! As vekStatTieSum, but replaces every value by its rank (tied values share the mean of their
//! positions). Sum of t(t^2 - 1) over the runs of length t >= 2 (the tie correction), or -1.
double vekStatRanks(double* values, int count, int* ranks, int* status);
//! ranks[i] = position of values[i] in sorted order, counted from first; ascending for flag 1,
//! descending otherwise; equal values keep their index order. 0; 1 when last < 1; 2 when first < 1
//! or last < first; 3 for a single element (ranks[last] = last), which callers treat as a failure.
int vekStatSortRanks(const double* values, int first, int last, int flag, int* ranks);
//! Moves every values[i] to position ranks[i] (ranks from vekStatSortRanks sort the values). 0; 1, 2
//! as vekStatSortRanks; 3 for a rank outside first ... last; 4 when the ranks are no permutation.
//! The ranks are checked before anything moves, so a failure leaves both arrays unchanged.
int vekStatPermute(double* values, int first, int last, int* ranks);
//! Turns ranks into the order in place: entry k then holds the index whose rank was k. Statuses as
//! vekStatPermute; on 3 or 4 the array is left partly converted (converted entries negated).
int vekStatRanksToOrder(int* ranks, int first, int last);
//! vekStatRanksToOrder, but every entry is made positive again before 3 or 4 is returned.
int vekStatRanksToOrderChecked(int* ranks, int first, int last);
//! Sorts values[first .. last] in place, ascending for a non-zero flag, else descending.
void vekStatQuickSort(double* values, int first, int last, int ascending);

//! x^n by repeated squaring; 1 / x^-n for negative n.
double vekStatIntPower(double x, int n);
//! Copies the rows 1 .. rows in which none of columns[0 .. n-1] holds the missing marker to
//! result[0 .. n-1] at positions 1, 2, ...; kept receives their number. 1 when a row was dropped.
int vekStatDropMissingRows(double* const* columns, int rows, int n, double* const* result, int* kept);
//! 0 when x is integral and |x| <= 32767, else 1.
int vekStatNotShortInteger(double x);
//! 0 when x is integral and |x| <= 2147483647, else 1.
int vekStatNotLongInteger(double x);

//! count zero-filled elements of size bytes, or null.
void* vekStatAlloc(std::size_t count, std::size_t size);
//! count zero-filled ints, or null.
int* vekStatAllocInts(std::size_t count);
//! count zero-filled doubles, or null.
double* vekStatAllocReals(std::size_t count);
//! Frees a block of the functions above; null is allowed.
void vekStatFree(void* block);
//! rows row pointers to zero-filled rows of columns doubles; null when any allocation fails.
double** vekStatAllocMatrix(int rows, int columns);
//! Frees every present row and the row array; null is allowed.
void vekStatFreeMatrix(double** matrix, int rows);
