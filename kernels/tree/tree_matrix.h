// VEKDTreeMatrix, the dense row-major matrix of doubles of the tree code (cost matrices, confusion
// matrices). Indexes are not checked; copies are made with Copy only. The sums truncate every cell
// toward zero first, as counts of records are kept in the cells of a confusion matrix.
#pragma once

#include <cstdint>
#include <memory>

class VEKDTreeMatrix {
public:
  //! rows x columns cells, all 0.0.
  VEKDTreeMatrix(int32_t rows, int32_t columns);
  //! rows x columns cells copied from the given rows.
  VEKDTreeMatrix(int32_t rows, int32_t columns, const double* const* values);
  //! A 1 x n matrix holding the values.
  VEKDTreeMatrix(int32_t n, const double* values);
  VEKDTreeMatrix(const VEKDTreeMatrix&) = delete;
  VEKDTreeMatrix& operator=(const VEKDTreeMatrix&) = delete;

  //! The cell.
  double& val(int32_t row, int32_t column) { return rowPointers[row][column]; }
  //! The cell.
  double val(int32_t row, int32_t column) const { return rowPointers[row][column]; }
  //! The row.
  double* operator[](int32_t row) { return rowPointers[row]; }
  //! The row.
  const double* operator[](int32_t row) const { return rowPointers[row]; }
  //! The address of the row's pointer.
  double** data(int32_t row) { return &rowPointers[row]; }
  int32_t rows() const { return rowCount; }
  int32_t columns() const { return columnCount; }

  //! A new matrix of the same sizes and cells.
  VEKDTreeMatrix* Copy() const;
  //! The product A x B as a new matrix; null (with a message on the standard output) when A's
  //! columns differ from B's rows.
  static VEKDTreeMatrix* Multiply(const VEKDTreeMatrix& A, const VEKDTreeMatrix& B);
  //! Sum over c of values[c] x cell (row, c); 0.0 with a message for a row outside the matrix.
  double rowMultiply(const float* values, int32_t row) const;
  //! Sum of the truncated cells of a row.
  int32_t rowSum(int32_t row) const;
  //! Sum of the truncated cells of a column.
  int32_t columnSum(int32_t column) const;
  //! Sum of all row sums.
  int32_t matrixSum() const;
  //! Sum of the truncated cells off the diagonal (the misclassified records of a confusion matrix).
  int32_t nonDiagonalSum() const;
  //! Writes the title, the sizes and every cell ("%f") to the standard output.
  void print(const char* title) const;

private:
  int32_t rowCount;
  int32_t columnCount;
  std::unique_ptr<double*[]> rowPointers;
  std::unique_ptr<double[]> cells;
};
