// The storage of a similarity matrix, shared by the real-valued value-similarity matrix of the
// clustering and its whole-number twin: a matrix keeps only what differs from its two defaults and
// changes its storage by itself as cells are set, from nothing (kind 0) through a diagonal vector
// (1), a diagonal vector with sorted single cells (2) and sorted single cells (3) to dense storage
// (4 packed lower triangle, 5 full) once the stored values would reach the sparse limit. A
// symmetric matrix is square and stores only cells with row >= column. Dense kinds are final.
// The Matrix and MatCell readers of PMML documents fill a matrix through the same rules.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/array.h"
#include "results/model/dom_document.h"

//! One stored cell of the sorted cell list; a free slot holds row -1, column -1 and value 0.
template <class T>
struct VEKSparseCell {
  int32_t row;
  int32_t col;
  T value;
};

//! Largest number of rows or columns a Matrix element may declare: a diagonal vector of this many
//! values is allocated as soon as one diagonal cell is read.
constexpr int32_t VEK_MATRIX_MAX_SIZE = 1 << 22;

template <class T>
class VEKSimilarityStorage {
public:
  //! The storage kinds.
  enum Kind { DefaultsOnly = 0, Diagonal = 1, DiagonalSparse = 2, Sparse = 3, Packed = 4, Full = 5 };

  //! A matrix of that size in kind 0 with both defaults 0, not symmetric, nothing stored.
  VEKSimilarityStorage(int32_t rows, int32_t cols) : rows(rows), cols(cols) {}
  //! A deep copy of sizes, defaults, flag, kind and stored cells.
  VEKSimilarityStorage(const VEKSimilarityStorage& other) { copyFrom(other); }
  //! Becomes a deep copy of other.
  VEKSimilarityStorage& operator=(const VEKSimilarityStorage& other) {
    if (this != &other) {
      release();
      copyFrom(other);
    }
    return *this;
  }
  //! Frees the stored cells.
  virtual ~VEKSimilarityStorage() { release(); }

  //! Number of rows.
  int32_t getRows() const { return rows; }
  //! Number of columns.
  int32_t getCols() const { return cols; }
  //! The storage kind, 0 to 5.
  int32_t getStorageKind() const { return storageKind; }
  //! Nonzero for a symmetric matrix.
  int32_t isSymmetric() const { return symmetric; }
  //! Sets the symmetric flag; ignored unless the kind is 0 (the stored layout depends on it).
  void setSymmetric(int32_t flag) {
    if (storageKind == DefaultsOnly)
      symmetric = flag ? 1 : 0;
  }
  //! The diagonal default.
  const T& getDiagDefault() const { return diagDefault; }
  //! The off-diagonal default.
  const T& getOffDiagDefault() const { return offDiagDefault; }
  //! Sets the diagonal default; ignored unless the kind is 0.
  void setDiagDefault(const T& v) {
    if (storageKind == DefaultsOnly)
      diagDefault = v;
  }
  //! Sets the off-diagonal default; ignored unless the kind is 0.
  void setOffDiagDefault(const T& v) {
    if (storageKind == DefaultsOnly)
      offDiagDefault = v;
  }
  //! The diagonal vector (kinds 1, 2) or the dense values (kinds 4, 5); null otherwise.
  const T* getValues() const { return values; }
  //! The sorted cell list (kinds 2, 3); null otherwise.
  const VEKSparseCell<T>* getSparseCells() const { return sparseCells; }
  //! Number of cells in the list.
  int32_t getSparseCount() const { return sparseCount; }
  //! Cells allocated in the list.
  int32_t getSparseCapacity() const { return sparseCapacity; }

  //! The default of cell (r, c) as given (no swap).
  const T& defaultOf(int32_t r, int32_t c) const {
    return (r == c && rows == cols) ? diagDefault : offDiagDefault;
  }
  //! rows x (cols + 1) / 6 when symmetric, else rows x cols / 3 (whole numbers, capped at 2^31-1).
  int32_t sparseLimit() const {
    int64_t limit = symmetric ? int64_t(rows) * (int64_t(cols) + 1) / 6 : int64_t(rows) * cols / 3;
    return limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit);
  }

  //! The stored value of a cell or the default that applies to it.
  const T& cell(int32_t r, int32_t c) const {
    orient(r, c);
    switch (storageKind) {
    case Diagonal:
      return r == c ? values[r] : defaultOf(r, c);
    case DiagonalSparse:
    case Sparse: {
      if (r == c && storageKind == DiagonalSparse)
        return values[r];
      int32_t i = findSparseCell(r, c);
      return i >= 0 ? sparseCells[i].value : defaultOf(r, c);
    }
    case Packed:
    case Full:
      return *denseCell(r, c);
    default:
      return defaultOf(r, c);
    }
  }

  //! Sets a cell, choosing and converting the storage; defaults are not stored.
  void setValue(int32_t r, int32_t c, const T& v) {
    orient(r, c);
    switch (storageKind) {
    case DefaultsOnly:
      if (v == defaultOf(r, c))
        return;
      if (1 >= sparseLimit()) {
        storeDense(r, c, v);
      } else if (r == c) {
        convertStorage(Diagonal);
        values[r] = v;
      } else {
        convertStorage(Sparse);
        insertSparseCell(r, c, v);
      }
      return;
    case Diagonal:
      if (r == c) {
        values[r] = v;
      } else if (v != offDiagDefault) {
        if (int64_t(rows) + 1 < sparseLimit()) {
          convertStorage(DiagonalSparse);
          insertSparseCell(r, c, v);
        } else {
          storeDense(r, c, v);
        }
      }
      return;
    case DiagonalSparse:
    case Sparse:
      if (r == c && storageKind == DiagonalSparse)
        values[r] = v;
      else
        setSparse(r, c, v);
      return;
    default:
      setDenseValue(r, c, v);
    }
  }

  //! Converts the storage to another kind keeping every value; pairs without a rule do nothing.
  void convertStorage(int32_t kind) {
    int32_t from = storageKind;
    if (kind == from || from == Packed || from == Full)
      return;
    if (kind == Packed || kind == Full) {
      kind = symmetric ? Packed : Full; // the dense layout must be the one the flag addresses
      T* dense = newDenseFromDefaults(kind);
      if (from == Diagonal || from == DiagonalSparse) {
        for (int32_t i = 0; i < rows && i < cols; ++i)
          dense[denseIndex(kind, i, i)] = values[i];
      }
      delete[] values;
      values = dense;
      storageKind = kind;
      for (int32_t i = 0; i < sparseCount; ++i)
        values[denseIndex(kind, sparseCells[i].row, sparseCells[i].col)] = sparseCells[i].value;
      releaseCells();
      return;
    }
    if (from == DefaultsOnly && kind == Diagonal) {
      values = newDiagonalFromDefaults();
    } else if ((from == DefaultsOnly && kind == Sparse) || (from == Diagonal && kind == DiagonalSparse)) {
      newCellList();
    } else if (from == DiagonalSparse && kind == Diagonal) {
      releaseCells();
    } else if (from == Sparse && kind == DefaultsOnly) {
      releaseCells();
    } else if (from == Sparse && kind == DiagonalSparse) {
      values = newDiagonalFromDefaults();
      int32_t kept = 0;
      for (int32_t i = 0; i < sparseCount; ++i) {
        if (sparseCells[i].row == sparseCells[i].col)
          values[sparseCells[i].row] = sparseCells[i].value;
        else
          sparseCells[kept++] = sparseCells[i];
      }
      for (int32_t i = kept; i < sparseCount; ++i)
        sparseCells[i] = freeSlot();
      sparseCount = kept;
    } else {
      return;
    }
    storageKind = kind;
  }

  //! Index of cell (r, c) in the list (taken as given), or -1; with c < 0 the row's first cell.
  int32_t findSparseCell(int32_t r, int32_t c) const {
    int32_t lo = 0, hi = sparseCount;
    while (lo < hi) { // first cell not before (r, max(c, 0)), or of row r when c < 0
      int32_t mid = lo + (hi - lo) / 2;
      const VEKSparseCell<T>& m = sparseCells[mid];
      if (m.row < r || (m.row == r && c >= 0 && m.col < c))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < sparseCount && sparseCells[lo].row == r && (c < 0 || sparseCells[lo].col == c))
      return lo;
    return -1;
  }

  //! Inserts a cell at its sorted place (the caller made sure it is absent); the list doubles when full.
  void insertSparseCell(int32_t r, int32_t c, T v) {
    if (sparseCount == sparseCapacity)
      growCellList();
    int32_t i = sparseCount;
    while (i > 0 && (sparseCells[i - 1].row > r || (sparseCells[i - 1].row == r && sparseCells[i - 1].col > c))) {
      sparseCells[i] = sparseCells[i - 1];
      --i;
    }
    sparseCells[i] = VEKSparseCell<T>{r, c, v};
    ++sparseCount;
  }

  //! Removes the cell at index; later cells move down, the vacated slot becomes free.
  void removeSparseCell(int32_t index) {
    if (index < 0 || index >= sparseCount)
      return;
    for (int32_t i = index; i + 1 < sparseCount; ++i)
      sparseCells[i] = sparseCells[i + 1];
    sparseCells[--sparseCount] = freeSlot();
  }

  //! Stores into the dense values: packed index when symmetric, full index otherwise.
  void setDenseValue(int32_t r, int32_t c, T v) { *denseCell(r, c) = v; }
  //! Address of a cell in the dense values, by the same indexing.
  T* denseCell(int32_t r, int32_t c) const {
    if (symmetric)
      return packedCell(r, c);
    return values + (int64_t(r) * cols + c);
  }
  //! Stores at the packed index (swapped when r < c), whatever the flag.
  void setPackedValue(int32_t r, int32_t c, T v) { *packedCell(r, c) = v; }
  //! Address at the packed index.
  T* packedCell(int32_t r, int32_t c) const {
    if (r < c)
      std::swap(r, c);
    return values + (int64_t(r) * (r + 1) / 2 + c);
  }
  //! Stores at r x cols + c.
  void setFullValue(int32_t r, int32_t c, T v) { values[int64_t(r) * cols + c] = v; }

  //! Sets every diagonal cell from the array (its default beyond its count); every value is stored.
  void setDiagonal(const VEKArray<T>& diagonal) {
    if (storageKind == DefaultsOnly)
      convertStorage(Diagonal);
    else if (storageKind == Sparse) {
      if (int64_t(sparseCount) + rows < sparseLimit())
        convertStorage(DiagonalSparse);
      else
        convertStorage(symmetric ? Packed : Full);
    }
    int32_t n = std::min(rows, cols);
    for (int32_t i = 0; i < n; ++i) {
      if (storageKind == Diagonal || storageKind == DiagonalSparse)
        values[i] = diagonal.get(i);
      else
        setDenseValue(i, i, diagonal.get(i));
    }
  }

  //! Grows the matrix to R rows and C columns keeping every stored value; new cells read their
  //! defaults. 0, or -2 (nothing changed) for a smaller size or a symmetric matrix made non-square.
  short resize(int32_t R, int32_t C) {
    if (R < rows || C < cols || (symmetric && R != C))
      return -2;
    if (R == rows && C == cols)
      return 0;
    bool square = R == C;
    const T& newDiagonal = square ? diagDefault : offDiagDefault;
    if (storageKind == Diagonal || storageKind == DiagonalSparse) {
      T* diagonal = new T[R > 0 ? R : 1];
      std::copy(values, values + rows, diagonal);
      std::fill(diagonal + rows, diagonal + R, newDiagonal);
      delete[] values;
      values = diagonal;
    }
    if (storageKind == DiagonalSparse || storageKind == Sparse) {
      int64_t capacity = (int64_t(R) + C) / 2;
      allocateCells(static_cast<int32_t>(std::max<int64_t>({capacity, sparseCount, 1})));
    }
    if (storageKind == Packed) {
      T* packed = new T[int64_t(R) * (R + 1) / 2];
      int64_t old = int64_t(rows) * (rows + 1) / 2; // the first rows keep their places
      std::copy(values, values + old, packed);
      std::fill(packed + old, packed + int64_t(R) * (R + 1) / 2, offDiagDefault);
      for (int32_t i = rows; i < R; ++i)
        packed[int64_t(i) * (i + 1) / 2 + i] = diagDefault;
      delete[] values;
      values = packed;
    } else if (storageKind == Full) {
      T* full = new T[std::max<int64_t>(int64_t(R) * C, 1)];
      std::fill(full, full + int64_t(R) * C, offDiagDefault);
      for (int32_t r = 0; r < rows; ++r)
        std::copy(values + int64_t(r) * cols, values + int64_t(r) * cols + cols, full + int64_t(r) * C);
      for (int32_t i = rows; i < R && i < C; ++i)
        full[int64_t(i) * C + i] = newDiagonal;
      delete[] values;
      values = full;
    }
    rows = R;
    cols = C;
    return 0;
  }

  //! Reads a Matrix element into this matrix: 0, -2, or the status of a failing MatCell. A read
  //! that fails part-way keeps the cells stored so far.
  short readMatrixXML(VEKDOMDocument const& document, DOM_Node const& matrixNode);
  //! Reads one MatCell element ("row", "col", the value as content) and sets its cell.
  short readMatCell(VEKDOMDocument const& document, DOM_Node const& cellNode);

protected:
  int32_t rows = 0;
  int32_t cols = 0;
  T diagDefault = T();
  T offDiagDefault = T();
  int32_t storageKind = DefaultsOnly;
  int32_t symmetric = 0;
  //! Diagonal vector (kinds 1, 2) or dense values (kinds 4, 5), owned.
  T* values = nullptr;
  //! Sorted cell list (kinds 2, 3), owned.
  VEKSparseCell<T>* sparseCells = nullptr;
  int32_t sparseCount = 0;
  int32_t sparseCapacity = 0;

private:
  static VEKSparseCell<T> freeSlot() { return VEKSparseCell<T>{-1, -1, T()}; }
  void orient(int32_t& r, int32_t& c) const {
    if (symmetric && r < c)
      std::swap(r, c);
  }
  int64_t storedValues() const {
    return sparseCount + ((storageKind == Diagonal || storageKind == DiagonalSparse) ? rows : 0);
  }
  // A cell of kinds 2 and 3 (off the diagonal in kind 2).
  void setSparse(int32_t r, int32_t c, const T& v) {
    int32_t i = findSparseCell(r, c);
    const T& def = defaultOf(r, c);
    if (i >= 0) {
      if (v != def) {
        sparseCells[i].value = v;
        return;
      }
      removeSparseCell(i);
      if (sparseCount == 0)
        convertStorage(storageKind == DiagonalSparse ? Diagonal : DefaultsOnly);
      return;
    }
    if (v == def)
      return;
    if (storedValues() + 1 < sparseLimit())
      insertSparseCell(r, c, v);
    else
      storeDense(r, c, v);
  }
  void storeDense(int32_t r, int32_t c, const T& v) {
    T value = v; // v may live in the storage that the conversion frees
    convertStorage(symmetric ? Packed : Full);
    setDenseValue(r, c, value);
  }
  int64_t denseIndex(int32_t kind, int32_t r, int32_t c) const {
    if (kind == Packed) {
      if (r < c)
        std::swap(r, c);
      return int64_t(r) * (r + 1) / 2 + c;
    }
    return int64_t(r) * cols + c;
  }
  T* newDenseFromDefaults(int32_t kind) const {
    int64_t n = kind == Packed ? int64_t(rows) * (int64_t(cols) + 1) / 2 : int64_t(rows) * cols;
    T* dense = new T[n > 0 ? n : 1];
    std::fill(dense, dense + n, offDiagDefault);
    for (int32_t i = 0; i < rows && i < cols; ++i)
      dense[denseIndex(kind, i, i)] = defaultOf(i, i);
    return dense;
  }
  T* newDiagonalFromDefaults() const {
    T* diagonal = new T[rows > 0 ? rows : 1];
    for (int32_t i = 0; i < rows; ++i)
      diagonal[i] = defaultOf(i, i);
    return diagonal;
  }
  void newCellList() {
    int32_t capacity = static_cast<int32_t>((int64_t(rows) + cols) / 2);
    allocateCells(capacity < 1 ? 1 : capacity);
  }
  void allocateCells(int32_t capacity) {
    VEKSparseCell<T>* list = new VEKSparseCell<T>[capacity];
    for (int32_t i = 0; i < capacity; ++i)
      list[i] = i < sparseCount ? sparseCells[i] : freeSlot();
    delete[] sparseCells;
    sparseCells = list;
    sparseCapacity = capacity;
  }
  void growCellList() {
    int64_t capacity = sparseCapacity < 1 ? 1 : int64_t(sparseCapacity) * 2;
    allocateCells(capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity));
  }
  void releaseCells() {
    delete[] sparseCells;
    sparseCells = nullptr;
    sparseCount = 0;
    sparseCapacity = 0;
  }
  void release() {
    delete[] values;
    values = nullptr;
    releaseCells();
  }
  int64_t valueCount() const {
    switch (storageKind) {
    case Diagonal:
    case DiagonalSparse:
      return rows;
    case Packed:
      return int64_t(rows) * (int64_t(cols) + 1) / 2;
    case Full:
      return int64_t(rows) * cols;
    default:
      return 0;
    }
  }
  void copyFrom(const VEKSimilarityStorage& other) {
    rows = other.rows;
    cols = other.cols;
    diagDefault = other.diagDefault;
    offDiagDefault = other.offDiagDefault;
    storageKind = other.storageKind;
    symmetric = other.symmetric;
    int64_t n = other.valueCount();
    if (n > 0) {
      values = new T[n];
      std::copy(other.values, other.values + n, values);
    }
    sparseCount = 0;
    if (other.sparseCells) {
      sparseCells = new VEKSparseCell<T>[other.sparseCapacity];
      std::copy(other.sparseCells, other.sparseCells + other.sparseCapacity, sparseCells);
      sparseCapacity = other.sparseCapacity;
      sparseCount = other.sparseCount;
    }
  }
  // The Matrix attributes that must agree with a matrix that already stores cells.
  short readMatrixShape(VEKDOMDocument const& document, DOM_Node const& matrixNode, bool& diagonalKind);
  short readMatrixRows(VEKDOMDocument const& document, DOM_NodeList arrays);
};

//! The whole-number similarity matrix.
class VEKIntSimilarityMatrix : public VEKSimilarityStorage<long> {
public:
  //! A matrix of that size in kind 0 with both defaults 0.
  VEKIntSimilarityMatrix(int32_t rows, int32_t cols) : VEKSimilarityStorage<long>(rows, cols) {}
};

#include "results/model/similarity_matrix_reader.h"
