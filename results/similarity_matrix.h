// VEKSimilarityMatrix, the real-valued similarity matrix of the clustering (value similarities of a
// field, similarities of clusters): the shared storage with its Matrix/MatCell readers, plus the
// Matrix writer whose encoding follows the storage kind. VEKSValueSimilarityMatrix is the square,
// symmetric form with 1 on the diagonal.
#pragma once

#include "results/model/similarity_storage.h"

class VEKUXMLostream;

class VEKSimilarityMatrix : public VEKSimilarityStorage<double> {
public:
  //! A matrix of that size in kind 0 with both defaults 0, not symmetric.
  VEKSimilarityMatrix(int32_t rows, int32_t cols) : VEKSimilarityStorage<double>(rows, cols) {}

  //! Writes the matrix as a PMML Matrix element (cells as Arrays or MatCells by the storage kind);
  //! 0, or -2 when the stream has failed.
  short writeXML(VEKUXMLostream& out) const;
};

//! A square, symmetric similarity matrix of the values of one field: 1 on the diagonal, 0 elsewhere.
class VEKSValueSimilarityMatrix : public VEKSimilarityMatrix {
public:
  explicit VEKSValueSimilarityMatrix(int32_t n) : VEKSimilarityMatrix(n, n) {
    setSymmetric(1);
    setDiagDefault(1.0);
  }
};
