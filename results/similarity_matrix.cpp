// The Matrix writer of the similarity matrix: kind, size and the defaults that unstored cells
// take, then the stored cells in the form the storage holds them (diagonal Array, MatCells in row
// and column order, or one Array per row).
#include "results/similarity_matrix.h"

#include "common/xml_ostream.h"
#include "results/pmml_array.h"

namespace {

void writeMatCell(VEKUXMLostream& out, long row, long col, double value) {
  out.startElem("MatCell");
  out.writeAttr("row", row);
  out.writeAttr("col", col);
  out.writePCDATA(value);
  out.endElem("MatCell");
}

}  // namespace

short VEKSimilarityMatrix::writeXML(VEKUXMLostream& out) const {
  const int32_t kind = getStorageKind();
  const int32_t n = getRows(), m = getCols();
  out.startElem("Matrix");
  out.writeAttr("kind", kind == Diagonal ? "diagonal" : isSymmetric() ? "symmetric" : "any");
  out.writeAttr("nbRows", long(n));
  out.writeAttr("nbCols", long(m));
  if (kind != Packed && kind != Full) {
    if (kind != Diagonal && n == m)
      out.writeAttr("diagDefault", getDiagDefault());
    out.writeAttr("offDiagDefault", getOffDiagDefault());
  }
  VEKArray<double> row(0.0, 2);
  switch (kind) {
  case Diagonal:
    for (int32_t i = 0; i < n; ++i)
      row.add(getValues()[i]);
    vekWriteRealArrayXML(out, &row, 0);
    break;
  case DiagonalSparse:
  case Sparse:
    if (kind == DiagonalSparse)
      for (int32_t i = 0; i < n; ++i)
        if (getValues()[i] != getDiagDefault())
          writeMatCell(out, i, i, getValues()[i]);
    for (int32_t i = 0; i < getSparseCount(); ++i) {
      const VEKSparseCell<double>& c = getSparseCells()[i];
      if (kind == Sparse || c.row != c.col)
        writeMatCell(out, c.row, c.col, c.value);
    }
    break;
  case Packed:
  case Full:
    for (int32_t i = 0; i < n; ++i) {
      row.count = 0;
      for (int32_t j = 0; j < (kind == Packed ? i + 1 : m); ++j)
        row.add(cell(i, j));
      vekWriteRealArrayXML(out, &row, 0);
    }
    break;
  default:
    break;
  }
  out.endElem("Matrix");
  return out.getStatus() < 0 ? -2 : 0;
}
