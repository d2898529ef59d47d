// Dense matrices of reals, longs or texts: one contiguous block of rows x columns cells in row
// order, a default value for reads outside the matrix, and an optional symmetric mode in which every
// write also writes the mirrored cell. VEKMatrix numbers rows and columns from 1, VEKMatrix0 from 0.
// A matrix owns its cell block but never the texts that char* cells point to. The text form (write,
// read) is the one of parameter files; numbers in it always use the decimal point.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <locale>
#include <new>
#include <ostream>
#include <string>
#include <type_traits>

#include "common/string.h"

//! Status codes of matrix construction, reading and writing of cells.
enum VEKMatrixStatus : long {
  VEK_MATRIX_OK = 0,                  //!< success
  VEK_MATRIX_NO_MEMORY = 1003,        //!< the cell block cannot be allocated (or counted)
  VEK_MATRIX_BAD_ROWS = 1030,         //!< the number of rows is not positive
  VEK_MATRIX_BAD_COLUMNS = 1031,      //!< the number of columns is not positive
  VEK_MATRIX_ROW_OUTSIDE = 1032,      //!< a row outside the matrix
  VEK_MATRIX_COLUMN_OUTSIDE = 1033,   //!< a column outside the matrix
  VEK_MATRIX_SYMMETRIC_NOT_SQUARE = 1034 //!< symmetric mode asked for a matrix that is not square
};

namespace vek_matrix {

//! True for cell types written one cell per line (C texts and strings); others are numbers.
template <class T>
constexpr bool isTextCell = std::is_same<T, char*>::value || std::is_same<T, const char*>::value ||
                            std::is_base_of<VEKString, T>::value;

//! Keeps a stream in the classic locale while alive, so numbers use the decimal point.
class ClassicLocaleScope {
public:
  //! Switches s to the classic locale.
  explicit ClassicLocaleScope(std::ios_base& s) : stream(s), previous(s.imbue(std::locale::classic())) {}
  //! Gives s its previous locale back.
  ~ClassicLocaleScope() { stream.imbue(previous); }
  ClassicLocaleScope(const ClassicLocaleScope&) = delete;
  ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
  std::ios_base& stream;
  std::locale previous;
};

//! The bytes of a text cell (null gives the empty text).
inline const char* cellText(const char* cell) { return cell ? cell : ""; }
//! The bytes of a string cell.
inline const char* cellText(const VEKString& cell) { return cell.c_str(); }

//! A text cell made from one line: a new C text (the caller owns it) or a string.
template <class T>
T textCell(const std::string& line) {
  if constexpr (std::is_base_of<VEKString, T>::value) {
    return T(line.data(), static_cast<unsigned>(line.size()));
  } else {
    char* text = new char[line.size() + 1];
    line.copy(text, line.size());
    text[line.size()] = '\0';
    return text;
  }
}

} // namespace vek_matrix

template <class T>
class VEKBaseMatrix {
public:
  //! Frees the cell block (not the texts of char* cells).
  virtual ~VEKBaseMatrix() { delete[] cells; }
  //! Reads the text form into this matrix: 0, or 1003 (and 0 x 0) when the cells cannot be held.
  virtual long read(std::istream& in) = 0;

  //! Number of rows.
  long getNbRows() const { return rows; }
  //! Number of columns.
  long getNbColumns() const { return columns; }
  //! 1 when every write also writes the mirrored cell, else 0.
  int isSymmetric() const { return symmetric; }
  //! The number of the first row and column (1 or 0).
  long getBaseIndex() const { return baseIndex; }
  //! The cell, or the default value when the row or the column is outside the matrix.
  T getValue(long row, long column) const;
  //! Writes the cell (and its mirror when symmetric): 0, 1032 (row outside) or 1033 (column outside).
  long setValue(long row, long column, T value);
  //! Writes the text form: a line "rows columns symmetric", then the cells.
  std::ostream& write(std::ostream& out) const;
  //! Prints the matrix for people to the standard output, "%.4f" per real cell.
  void print() const;

protected:
  //! An empty matrix (no rows, no columns, no cells) numbered from base.
  explicit VEKBaseMatrix(int32_t base) : baseIndex(base), defaultValue() {}
  //! A rows x columns matrix numbered from base, every cell the default; rc as create gives it.
  template <class Rc>
  VEKBaseMatrix(int32_t base, Rc& rc, long rows, long columns, T defaultCell, int symmetricMode)
      : baseIndex(base), defaultValue(defaultCell) {
    static_assert(std::is_integral<Rc>::value, "the status of a matrix constructor is an integer");
    rc = static_cast<Rc>(create(rows, columns, symmetricMode));
  }
  //! A copy with its own cell block (text cells point to the same texts).
  VEKBaseMatrix(const VEKBaseMatrix& m);
  //! Becomes a copy of m (the old cell block is freed).
  VEKBaseMatrix& operator=(const VEKBaseMatrix& m);
  //! Reads the text form with the present base index.
  long readTextForm(std::istream& in);

  int32_t baseIndex;
  int32_t rows = 0;
  int32_t columns = 0;
  T defaultValue;
  int32_t symmetric = 0;
  T* cells = nullptr;

private:
  long create(long nbRows, long nbColumns, int symmetricMode);
  bool allocateCells(long nbRows, long nbColumns);
  void clearCells();
  void copyCells(const VEKBaseMatrix& m);
  void readCells(std::istream& in);
  long position(long row, long column) const { return (row - baseIndex) * columns + (column - baseIndex); }
  bool rowInside(long row) const { return row >= baseIndex && row - baseIndex < rows; }
  bool columnInside(long column) const { return column >= baseIndex && column - baseIndex < columns; }
};

//! A matrix whose rows and columns are numbered from First (1 or 0).
template <class T, int32_t First>
class VEKNumberedMatrix : public VEKBaseMatrix<T> {
public:
  //! An empty matrix: 0 rows, 0 columns, not symmetric, no cells.
  VEKNumberedMatrix() : VEKBaseMatrix<T>(First) {}
  //! rows x columns cells of defaultCell; rc: 0, 1030, 1031, 1034 or 1003 (then 0 x 0).
  template <class Rc>
  VEKNumberedMatrix(Rc& rc, long rows, long columns, T defaultCell, int symmetric)
      : VEKBaseMatrix<T>(First, rc, rows, columns, defaultCell, symmetric) {}
  //! A copy: size, default, symmetric flag and cells.
  VEKNumberedMatrix(const VEKNumberedMatrix& m) = default;
  //! Copies size, default, symmetric flag and cells.
  VEKNumberedMatrix& operator=(const VEKNumberedMatrix& m) = default;
  //! Numbers from First, then reads the text form.
  long read(std::istream& in) override {
    this->baseIndex = First;
    return this->readTextForm(in);
  }
};

//! The matrix numbered from 1.
template <class T>
class VEKMatrix : public VEKNumberedMatrix<T, 1> {
public:
  //! The constructors of the matrix numbered from 1.
  using VEKNumberedMatrix<T, 1>::VEKNumberedMatrix;
};

//! The matrix numbered from 0.
template <class T>
class VEKMatrix0 : public VEKNumberedMatrix<T, 0> {
public:
  //! The constructors of the matrix numbered from 0.
  using VEKNumberedMatrix<T, 0>::VEKNumberedMatrix;
};

// ---- VEKBaseMatrix --------------------------------------------------------------------------------

template <class T>
VEKBaseMatrix<T>::VEKBaseMatrix(const VEKBaseMatrix& m)
    : baseIndex(m.baseIndex), defaultValue(m.defaultValue), symmetric(m.symmetric) {
  copyCells(m);
}

template <class T>
VEKBaseMatrix<T>& VEKBaseMatrix<T>::operator=(const VEKBaseMatrix& m) {
  if (this == &m)
    return *this;
  T* old = cells;
  copyCells(m); // on failure (out of memory) this matrix keeps its old cells
  delete[] old;
  baseIndex = m.baseIndex;
  defaultValue = m.defaultValue;
  symmetric = m.symmetric;
  return *this;
}

// A new block with m's cells; rows and columns become m's. The source holds as many cells, so only
// memory can be short, which the allocation reports as usual.
template <class T>
void VEKBaseMatrix<T>::copyCells(const VEKBaseMatrix& m) {
  long n = long(m.rows) * m.columns;
  T* block = m.cells && n > 0 ? new T[n] : nullptr;
  for (long i = 0; block && i < n; ++i)
    block[i] = m.cells[i];
  cells = block;
  rows = m.rows;
  columns = m.columns;
}

// Checks in the order rows, columns, squareness, memory; any failure leaves 0 x 0 without cells.
template <class T>
long VEKBaseMatrix<T>::create(long nbRows, long nbColumns, int symmetricMode) {
  if (nbRows <= 0)
    return VEK_MATRIX_BAD_ROWS;
  if (nbColumns <= 0)
    return VEK_MATRIX_BAD_COLUMNS;
  if (symmetricMode && nbRows != nbColumns)
    return VEK_MATRIX_SYMMETRIC_NOT_SQUARE;
  if (!allocateCells(nbRows, nbColumns))
    return VEK_MATRIX_NO_MEMORY;
  rows = static_cast<int32_t>(nbRows);
  columns = static_cast<int32_t>(nbColumns);
  symmetric = symmetricMode ? 1 : 0;
  return VEK_MATRIX_OK;
}

// A block of nbRows x nbColumns default cells. Sizes whose cell count does not fit 32 bits are
// refused before anything is allocated (a wrapped product would give a small block and large writes).
template <class T>
bool VEKBaseMatrix<T>::allocateCells(long nbRows, long nbColumns) {
  if (nbRows < 0 || nbColumns < 0 || nbRows > INT32_MAX || nbColumns > INT32_MAX)
    return false;
  long n = nbRows * nbColumns; // both below 2^31: no overflow in 64 bits
  if (n > INT32_MAX)
    return false;
  if (n == 0)
    return true;
  try {
    cells = new T[n];
  } catch (const std::bad_alloc&) {
    return false; // reported as status 1003 by the caller
  }
  for (long i = 0; i < n; ++i)
    cells[i] = defaultValue;
  return true;
}

template <class T>
void VEKBaseMatrix<T>::clearCells() {
  delete[] cells;
  cells = nullptr;
  rows = 0;
  columns = 0;
}

template <class T>
T VEKBaseMatrix<T>::getValue(long row, long column) const {
  if (!rowInside(row) || !columnInside(column))
    return defaultValue;
  return cells[position(row, column)];
}

template <class T>
long VEKBaseMatrix<T>::setValue(long row, long column, T value) {
  if (!rowInside(row))
    return VEK_MATRIX_ROW_OUTSIDE;
  if (!columnInside(column))
    return VEK_MATRIX_COLUMN_OUTSIDE;
  cells[position(row, column)] = value;
  // A symmetric matrix read from a file may not be square: the mirror is written only where it lies.
  if (symmetric && rowInside(column) && columnInside(row))
    cells[position(column, row)] = value;
  return VEK_MATRIX_OK;
}

template <class T>
std::ostream& VEKBaseMatrix<T>::write(std::ostream& out) const {
  vek_matrix::ClassicLocaleScope classic(out);
  out << rows << ' ' << columns << ' ' << symmetric << '\n';
  long n = long(rows) * columns;
  for (long i = 0; i < n; ++i) {
    if constexpr (vek_matrix::isTextCell<T>)
      out << vek_matrix::cellText(cells[i]) << '\n';
    else
      out << (i > 0 ? " " : "") << cells[i];
  }
  if constexpr (!vek_matrix::isTextCell<T>)
    out << '\n';
  return out;
}

// Rows and columns as numbers, the rest of their line as the symmetric flag, then the cells; a line
// end right after the last number cell is consumed. Text cells read here are new C texts that the
// matrix does not own.
template <class T>
long VEKBaseMatrix<T>::readTextForm(std::istream& in) {
  clearCells();
  symmetric = 0;
  vek_matrix::ClassicLocaleScope classic(in);
  long nbRows = 0;
  long nbColumns = 0;
  if (!(in >> nbRows >> nbColumns))
    return VEK_MATRIX_NO_MEMORY; // no size to allocate for
  std::string rest;
  std::getline(in, rest);
  int ok = 0;
  long flag = VEKString(rest.c_str()).asInteger(ok);
  if (!allocateCells(nbRows, nbColumns))
    return VEK_MATRIX_NO_MEMORY;
  rows = static_cast<int32_t>(nbRows);
  columns = static_cast<int32_t>(nbColumns);
  symmetric = flag != 0 ? 1 : 0;
  readCells(in);
  return VEK_MATRIX_OK;
}

template <class T>
void VEKBaseMatrix<T>::readCells(std::istream& in) {
  long n = long(rows) * columns;
  if constexpr (vek_matrix::isTextCell<T>) {
    std::string line;
    for (long i = 0; i < n && std::getline(in, line); ++i)
      cells[i] = vek_matrix::textCell<T>(line);
  } else {
    static_assert(std::is_arithmetic<T>::value, "matrix cells are numbers or texts");
    for (long i = 0; i < n && (in >> cells[i]); ++i) {
    }
    if (in.peek() == '\n')
      in.get();
  }
}

template <class T>
void VEKBaseMatrix<T>::print() const {
  std::printf("\nA matrix of order %d x %d :\n\n", rows, columns);
  for (long r = 0; r < rows; ++r) {
    for (long c = 0; c < columns; ++c) {
      const T& cell = cells[r * columns + c];
      if constexpr (vek_matrix::isTextCell<T>)
        std::printf("%s\t", vek_matrix::cellText(cell));
      else if constexpr (std::is_floating_point<T>::value)
        std::printf("%.4f\t", double(cell));
      else
        std::printf("%ld\t", long(cell));
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}
