// The Matrix writer of the similarity matrix: kind, size and the defaults that unstored cells
// take, then the stored cells in the form the storage holds them (diagonal Array, MatCells in row
// and column order, or one Array per row).
#include "results/similarity_matrix.h"

#include "fields/field.h"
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

// The storage kind picks the encoding: one Array for the diagonal, single MatCells for the sparse
// kinds, one Array per row for Packed and Full. Stream failures are not checked between parts; the
// status is read once after the closing tag.
short VEKSimilarityMatrix::writeXML(VEKUXMLostream& out) const {
  const int32_t kind = getStorageKind();
  const int32_t n = getRows(), m = getCols();
  out.startElem("Matrix");
  out.writeAttr("kind", kind == Diagonal ? "diagonal" : isSymmetric() ? "symmetric" : "any");
  out.writeAttr("nbRows", long(n));
  out.writeAttr("nbCols", long(m));
  // Packed and Full write out their cells in full and need no defaults. A diagonal default is left
  // out for Diagonal, whose diagonal cells are all written, and for a matrix that is not square.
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
    // Here the diagonal comes from the values array, and cells equal to the default are left to
    // diagDefault.
    if (kind == DiagonalSparse)
      for (int32_t i = 0; i < n; ++i)
        if (getValues()[i] != getDiagDefault())
          writeMatCell(out, i, i, getValues()[i]);
    for (int32_t i = 0; i < getSparseCount(); ++i) {
      const VEKSparseCell<double>& c = getSparseCells()[i];
      // For DiagonalSparse a stored cell with equal row and column is passed over, since the loop
      // above has dealt with the diagonal; Sparse writes every stored cell.
      if (kind == Sparse || c.row != c.col)
        writeMatCell(out, c.row, c.col, c.value);
    }
    break;
  case Packed:
  case Full:
    for (int32_t i = 0; i < n; ++i) {
      // One array serves all rows, so its count must go back to 0 or earlier cells would be
      // repeated. With n = 3, Packed writes rows of 1, 2 and 3 cells.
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

VEKArray<int>* VEKSimilarityMatrix::columnsNotEqualTo(int32_t row, double value) const {
  auto* columns = new VEKArray<int>(0, getCols() > 2 ? getCols() : 2);
  for (int32_t j = 0; j < getCols(); ++j)
    if (cell(row, j) != value)
      columns->add(j);
  return columns;
}

short VEKSimilarityMatrix::scaleRowAndColumn(int32_t row, double factor) {
  const int32_t kind = getStorageKind();
  if (kind != Packed && kind != Full) {
    // A zero cell stays zero when scaled, so only the others are visited. The list is complete
    // before the first setValue, so the writes cannot change which columns are visited.
    std::unique_ptr<VEKArray<int>> columns(columnsNotEqualTo(row, 0.0));
    for (int32_t i = 0; i < columns->count; ++i) {
      const int32_t j = columns->items[i];
      setValue(row, j, cell(row, j) * factor * (j == row ? factor : 1.0));
    }
    return 0;
  }
  for (int32_t j = 0; j < row; ++j)
    setValue(row, j, factor * cell(row, j));
  setValue(row, row, cell(row, row) * factor * factor);
  // Past the diagonal the indexes are swapped, so that each write has its row not less than its
  // column. With factor 2, a diagonal cell of 1 becomes 4 and another cell of 0.5 becomes 1.
  for (int32_t j = row + 1; j < getCols(); ++j)
    setValue(j, row, factor * cell(row, j));
  return 0;
}

namespace {

// A field without a value table reports -1 values: its matrix has no rows rather than a negative
// size.
int32_t rowsOfField(const VEKField* field) {
  const long n = field ? field->getNbValues() : 0;
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

}  // namespace

VEKSFieldSimilarityMatrix::VEKSFieldSimilarityMatrix(const VEKField* field)
    : VEKSValueSimilarityMatrix(rowsOfField(field)), field(field) {}

// The size uses this->n, the member already clamped to 0 or more, so n must stay declared before
// values. For n = 3 that is 6 cells plus one spare, all zeroed.
VEKSPackedSymMatrix::VEKSPackedSymMatrix(int32_t n)
    : n(n > 0 ? n : 0), values(new double[static_cast<size_t>(this->n) * (this->n + 1) / 2 + 1]()) {}

double VEKSPackedSymMatrix::getValue(int32_t a, int32_t b) const {
  if (a < 0 || b < 0 || a >= n || b >= n)
    return 0.0;
  // Either order of a and b reaches the same cell: (2,1) and (1,2) both give 2*3/2+1 = 4.
  return values[index(a, b)];
}

short VEKSPackedSymMatrix::setValue(int32_t a, int32_t b, double value) {
  if (a < 0 || b < 0 || a >= n || b >= n)
    return -2;
  values[index(a, b)] = value;
  return 0;
}

VEKMatrix<double>* VEKSPackedSymMatrix::toMatrix() const {
  long rc = 0;
  auto* m = new VEKMatrix<double>(rc, n, n, 0.0, 1);
  if (rc != 0) {
    delete m;
    return nullptr;
  }
  // Walks the lower triangle and writes each cell to both mirrored places, shifted by one because
  // the target counts from 1. The caller owns the matrix.
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b <= a; ++b) {
      m->setValue(a + 1, b + 1, getValue(a, b));
      m->setValue(b + 1, a + 1, getValue(a, b));
    }
  return m;
}
