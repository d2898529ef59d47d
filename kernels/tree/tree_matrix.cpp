// The tree code's dense matrix: construction, product, row products, truncated sums and printout.
#include "kernels/tree/tree_matrix.h"

#include <cstdio>

namespace {

// A cell as a whole number of records, truncated toward zero; cells beyond the int32 range (never
// counts) are held at its ends instead of overflowing.
int64_t truncated(double v) {
  // Only NaN differs from itself. It counts as 0 here because it would pass both range tests below
  // and reach a cast that is undefined for it.
  if (!(v == v))
    return 0;
  if (v >= 2147483647.0)
    return INT32_MAX;
  if (v <= -2147483648.0)
    return INT32_MIN;
  return static_cast<int64_t>(v);
}

// Sums are gathered in 64 bits and narrowed only here, so 2147483647 + 1 gives 2147483647 rather
// than wrapping to a negative count.
int32_t clamped(int64_t sum) {
  return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

} // namespace

// Negative sizes become 0. The spare pointer and cell keep both arrays non-empty, and widening to
// size_t before multiplying keeps large sizes from overflowing int32.
VEKDTreeMatrix::VEKDTreeMatrix(int32_t rows, int32_t columns)
    : rowCount(rows > 0 ? rows : 0), columnCount(columns > 0 ? columns : 0),
      rowPointers(new double*[rowCount > 0 ? rowCount : 1]()),
      cells(new double[size_t(rowCount) * columnCount + 1]()) {
  // Rows lie end to end in one block: with 3 columns, row 1 starts at cell 3.
  for (int32_t r = 0; r < rowCount; ++r)
    rowPointers[r] = cells.get() + size_t(r) * columnCount;
}

// The source must supply at least rows pointers, each to at least columns readable values.
VEKDTreeMatrix::VEKDTreeMatrix(int32_t rows, int32_t columns, const double* const* values)
    : VEKDTreeMatrix(rows, columns) {
  for (int32_t r = 0; r < rowCount; ++r)
    for (int32_t c = 0; c < columnCount; ++c)
      rowPointers[r][c] = values[r][c];
}

VEKDTreeMatrix::VEKDTreeMatrix(int32_t n, const double* values) : VEKDTreeMatrix(1, n) {
  for (int32_t c = 0; c < columnCount; ++c)
    rowPointers[0][c] = values[c];
}

VEKDTreeMatrix* VEKDTreeMatrix::Copy() const {
  // The row pointers serve as the source, so the cells are duplicated, not shared; the caller owns
  // the result.
  return new VEKDTreeMatrix(rowCount, columnCount, rowPointers.get());
}

VEKDTreeMatrix* VEKDTreeMatrix::Multiply(const VEKDTreeMatrix& A, const VEKDTreeMatrix& B) {
  if (A.columnCount != B.rowCount) {
    std::printf("Error: cols of multiplicand (%d) != rows of multiplier (%d)", A.columnCount, B.rowCount);
    return nullptr;
  }
  // The caller must delete the product.
  auto* product = new VEKDTreeMatrix(A.rowCount, B.columnCount);
  for (int32_t r = 0; r < A.rowCount; ++r)
    for (int32_t c = 0; c < B.columnCount; ++c) {
      double sum = 0.0;
      for (int32_t k = 0; k < A.columnCount; ++k)
        sum += A.rowPointers[r][k] * B.rowPointers[k][c];
      product->rowPointers[r][c] = sum;
    }
  return product;
}

double VEKDTreeMatrix::rowMultiply(const float* values, int32_t row) const {
  if (row < 0 || row >= rowCount) {
    std::printf("ERROR: in rowMultiply, row (%d) not in bounds (1,%d)\n", row, rowCount);
    return 0.0;
  }
  double sum = 0.0;
  for (int32_t c = 0; c < columnCount; ++c)
    sum += values[c] * rowPointers[row][c];
  return sum;
}

int32_t VEKDTreeMatrix::rowSum(int32_t row) const {
  int64_t sum = 0;
  // Truncation comes before adding: cells 1.9 and 1.9 sum to 2, not 3.
  for (int32_t c = 0; c < columnCount; ++c)
    sum += truncated(rowPointers[row][c]);
  return clamped(sum);
}

int32_t VEKDTreeMatrix::columnSum(int32_t column) const {
  int64_t sum = 0;
  for (int32_t r = 0; r < rowCount; ++r)
    sum += truncated(rowPointers[r][column]);
  return clamped(sum);
}

int32_t VEKDTreeMatrix::matrixSum() const {
  int64_t sum = 0;
  // Each row arrives already clamped, so two cells of 1500000000 in one row contribute 2147483647.
  for (int32_t r = 0; r < rowCount; ++r)
    sum += rowSum(r);
  return clamped(sum);
}

// For rows {5, 2} and {1, 7} the result is 2 + 1 = 3. The matrix need not be square.
int32_t VEKDTreeMatrix::nonDiagonalSum() const {
  int64_t sum = 0;
  for (int32_t r = 0; r < rowCount; ++r)
    for (int32_t c = 0; c < columnCount; ++c)
      if (r != c)
        sum += truncated(rowPointers[r][c]);
  return clamped(sum);
}

void VEKDTreeMatrix::print(const char* title) const {
  std::printf("matrix %s size - %d rows, %d columns\n", title ? title : "", rowCount, columnCount);
  std::printf("    values:\n");
  for (int32_t r = 0; r < rowCount; ++r) {
    // Rows are numbered from 1 in the printout, though indexes start at 0.
    std::printf("        row %d ", r + 1);
    for (int32_t c = 0; c < columnCount; ++c)
      std::printf(" %f", rowPointers[r][c]);
    std::printf("\n");
  }
}
