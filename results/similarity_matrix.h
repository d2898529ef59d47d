// VEKSimilarityMatrix, the real-valued similarity matrix of the clustering (value similarities of a
// field, similarities of clusters): the shared storage with its Matrix/MatCell readers, plus the
// Matrix writer whose encoding follows the storage kind, the row listing and the row-and-column
// scaling of value weighting. VEKSValueSimilarityMatrix is the square, symmetric form with 1 on the
// diagonal, VEKSFieldSimilarityMatrix that form for the values of one field, and
// VEKSPackedSymMatrix the plain lower triangle of segment similarities.
#pragma once

#include <memory>

#include "common/matrix.h"
#include "results/model/similarity_storage.h"

class VEKField;
class VEKUXMLostream;

class VEKSimilarityMatrix : public VEKSimilarityStorage<double> {
public:
  //! A matrix of that size in kind 0 with both defaults 0, not symmetric.
  VEKSimilarityMatrix(int32_t rows, int32_t cols) : VEKSimilarityStorage<double>(rows, cols) {}

  //! Writes the matrix as a PMML Matrix element (cells as Arrays or MatCells by the storage kind);
  //! 0, or -2 when the stream has failed.
  short writeXML(VEKUXMLostream& out) const;
  //! The columns j (ascending) whose cell (row, j) differs from value; the caller deletes the array.
  VEKArray<int>* columnsNotEqualTo(int32_t row, double value) const;
  //! Multiplies row and column `row` by factor (the diagonal cell twice); 0.
  short scaleRowAndColumn(int32_t row, double factor);
};

//! A square, symmetric similarity matrix of the values of one field: 1 on the diagonal, 0 elsewhere.
class VEKSValueSimilarityMatrix : public VEKSimilarityMatrix {
public:
  explicit VEKSValueSimilarityMatrix(int32_t n) : VEKSimilarityMatrix(n, n) {
    setSymmetric(1);
    setDiagDefault(1.0);
  }
};

//! The value similarities of one field (not owned): one row and column per value of the field.
class VEKSFieldSimilarityMatrix : public VEKSValueSimilarityMatrix {
public:
  explicit VEKSFieldSimilarityMatrix(const VEKField* field);
  //! A deep copy of other, bound to field.
  VEKSFieldSimilarityMatrix(const VEKField* field, const VEKSFieldSimilarityMatrix& other)
      : VEKSValueSimilarityMatrix(other), field(field) {}
  const VEKField* getField() const { return field; }

private:
  const VEKField* field;
};

//! The lower triangle of n by n symmetric values, row by row.
class VEKSPackedSymMatrix {
public:
  explicit VEKSPackedSymMatrix(int32_t n);
  int32_t getSize() const { return n; }
  //! The cell; 0 outside the matrix.
  double getValue(int32_t a, int32_t b) const;
  //! Stores the cell: 0, or -2 (nothing stored) outside the matrix.
  short setValue(int32_t a, int32_t b, double value);
  //! A new symmetric matrix with indexes from 1 holding the cells; null when it cannot be made.
  VEKMatrix<double>* toMatrix() const;

private:
  int64_t index(int32_t a, int32_t b) const { return a >= b ? int64_t(a) * (a + 1) / 2 + b : int64_t(b) * (b + 1) / 2 + a; }
  int32_t n;
  std::unique_ptr<double[]> values;
};
