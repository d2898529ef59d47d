// The value containers of the statistics engine: vectors of doubles and ints, a dense row-major
// matrix of doubles and a symmetric matrix that stores its upper triangle once. One template over the
// element type and shape; every container owns its storage, a default-constructed one has none, and
// resize and assign always reallocate. Storage that cannot be obtained throws std::bad_alloc, so that
// no container is ever left with a size but no block.
#pragma once

#include <cstdlib>
#include <new>

namespace vek_stat_detail {

//! A zero-filled block of n elements from the C allocator; std::bad_alloc when it cannot be had.
template <class T>
T* zeroBlock(long n) {
  void* block = std::calloc(static_cast<std::size_t>(n > 0 ? n : 1), sizeof(T));
  if (!block)
    throw std::bad_alloc();
  return static_cast<T*>(block);
}

} // namespace vek_stat_detail

//! A vector of T: count and a zeroed element block.
template <class T>
class VEKStatBasicVector {
public:
  VEKStatBasicVector() = default;
  explicit VEKStatBasicVector(int n) : count(n) { allocate(); }
  VEKStatBasicVector(const VEKStatBasicVector& other) { assign(other); }
  VEKStatBasicVector& operator=(const VEKStatBasicVector& other) { return other.block == block ? *this : assign(other); }
  ~VEKStatBasicVector() { release(); }

  //! Obtains the block for the present count, every element 0.
  void allocate() { block = vek_stat_detail::zeroBlock<T>(count); }
  //! Frees the block; the vector is then empty.
  void release() {
    std::free(block);
    block = nullptr;
    count = 0;
  }
  //! A new zeroed block of n elements. Returns 0.
  int resize(int n) {
    release();
    count = n;
    allocate();
    return 0;
  }
  //! The number of elements.
  int size() const { return count; }
  //! Becomes a copy of other with storage of its own.
  VEKStatBasicVector& assign(const VEKStatBasicVector& other) {
    release();
    count = other.count;
    allocate();
    for (int i = 0; i < count; ++i)
      block[i] = other.block[i];
    return *this;
  }
  T& operator[](int i) { return block[i]; }
  const T& operator[](int i) const { return block[i]; }
  //! The element block (null when empty).
  T* data() { return block; }

private:
  int count = 0;
  T* block = nullptr;
};

//! A vector of doubles.
using VEKStatVector = VEKStatBasicVector<double>;
//! A vector of ints.
using VEKStatIntVector = VEKStatBasicVector<int>;

//! A dense matrix of doubles in one row-major block: element (i, j) at i * columns + j.
class VEKStatMatrix {
public:
  VEKStatMatrix() = default;
  VEKStatMatrix(int rows, int columns) : nRows(rows), nColumns(columns) { allocate(); }
  VEKStatMatrix(const VEKStatMatrix& other) { assign(other); }
  VEKStatMatrix& operator=(const VEKStatMatrix& other) { return other.block == block ? *this : assign(other); }
  ~VEKStatMatrix() { release(); }

  void allocate() { block = vek_stat_detail::zeroBlock<double>(long(nRows) * nColumns); }
  void release() {
    std::free(block);
    block = nullptr;
    nRows = 0;
    nColumns = 0;
  }
  int resize(int rows, int columns) {
    release();
    nRows = rows;
    nColumns = columns;
    allocate();
    return 0;
  }
  int rows() const { return nRows; }
  int columns() const { return nColumns; }
  VEKStatMatrix& assign(const VEKStatMatrix& other) {
    release();
    nRows = other.nRows;
    nColumns = other.nColumns;
    allocate();
    for (long k = 0; k < long(nRows) * nColumns; ++k)
      block[k] = other.block[k];
    return *this;
  }
  double& element(int i, int j) { return block[long(i) * nColumns + j]; }
  double element(int i, int j) const { return block[long(i) * nColumns + j]; }

private:
  int nRows = 0;
  int nColumns = 0;
  double* block = nullptr;
};

//! A symmetric matrix of doubles: row i holds the columns - i cells of the upper triangle from the
//! diagonal on, and element (i, j) and element (j, i) are the same cell.
class VEKStatSymMatrix {
public:
  VEKStatSymMatrix() = default;
  explicit VEKStatSymMatrix(int n) : nRows(n), nColumns(n) { allocate(); }
  VEKStatSymMatrix(const VEKStatSymMatrix& other) { assign(other); }
  VEKStatSymMatrix& operator=(const VEKStatSymMatrix& other) { return other.block == block ? *this : assign(other); }
  ~VEKStatSymMatrix() { release(); }

  void allocate() {
    block = new double*[nRows > 0 ? nRows : 1]();
    try {
      for (int i = 0; i < nRows; ++i)
        block[i] = new double[nColumns - i]();
    } catch (...) {
      release();
      throw;
    }
  }
  void release() {
    if (block)
      for (int i = 0; i < nRows; ++i)
        delete[] block[i];
    delete[] block;
    block = nullptr;
    nRows = 0;
    nColumns = 0;
  }
  int resize(int n) {
    release();
    nRows = n;
    nColumns = n;
    allocate();
    return 0;
  }
  int rows() const { return nRows; }
  int columns() const { return nColumns; }
  VEKStatSymMatrix& assign(const VEKStatSymMatrix& other) {
    release();
    nRows = other.nRows;
    nColumns = other.nColumns;
    allocate();
    for (int i = 0; i < nRows; ++i)
      for (int j = 0; j < nColumns; ++j)
        element(i, j) = other.element(i, j);
    return *this;
  }
  double& element(int i, int j) { return i < j ? block[i][j - i] : block[j][i - j]; }
  double element(int i, int j) const { return i < j ? block[i][j - i] : block[j][i - j]; }

private:
  int nRows = 0;
  int nColumns = 0;
  double** block = nullptr;
};
