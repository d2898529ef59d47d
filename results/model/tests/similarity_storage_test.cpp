// The storage rules of the similarity matrix: scripted sequences of cell settings with the storage
// kind and cell count expected after each step, checked against a plain full matrix that holds what
// every cell must read; conversions, the cell list and random sequences that must never lose a value.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "results/model/similarity_storage.h"

namespace {

using Matrix = VEKSimilarityStorage<double>;

// What every cell of a matrix must read, kept as a full array next to the matrix under test.
struct Reference {
  int rows, cols;
  bool symmetric;
  std::vector<double> cells;
  Reference(int r, int c, bool sym, double diag, double off)
      : rows(r), cols(c), symmetric(sym), cells(size_t(r) * c, off) {
    if (r == c)
      for (int i = 0; i < r; ++i)
        cells[size_t(i) * c + i] = diag;
  }
  void set(int r, int c, double v) {
    cells[size_t(r) * cols + c] = v;
    if (symmetric)
      cells[size_t(c) * cols + r] = v;
  }
};

Matrix makeMatrix(int rows, int cols, bool symmetric, double diag, double off) {
  Matrix m(rows, cols);
  m.setSymmetric(symmetric);
  m.setDiagDefault(diag);
  m.setOffDiagDefault(off);
  return m;
}

// Every cell reads what the reference holds; the cell list is sorted and holds no default.
void expectSame(const Matrix& m, const Reference& ref, const std::string& where) {
  for (int r = 0; r < ref.rows; ++r)
    for (int c = 0; c < ref.cols; ++c)
      ASSERT_EQ(m.cell(r, c), ref.cells[size_t(r) * ref.cols + c]) << where << " cell " << r << "," << c;
  const VEKSparseCell<double>* cells = m.getSparseCells();
  for (int i = 0; i < m.getSparseCount(); ++i) {
    EXPECT_NE(cells[i].value, m.defaultOf(cells[i].row, cells[i].col)) << where;
    if (m.isSymmetric()) {
      EXPECT_GE(cells[i].row, cells[i].col) << where;
    }
    if (i > 0) {
      EXPECT_TRUE(cells[i - 1].row < cells[i].row ||
                  (cells[i - 1].row == cells[i].row && cells[i - 1].col < cells[i].col))
          << where;
    }
  }
  for (int i = m.getSparseCount(); i < m.getSparseCapacity(); ++i)
    EXPECT_TRUE(cells[i].row == -1 && cells[i].col == -1 && cells[i].value == 0) << where;
}

struct Step {
  int row, col;
  double value;
  int kind;       // storage kind after the step
  int cellCount;  // cells in the list after the step
};

struct Sequence {
  const char* name;
  int rows, cols;
  bool symmetric;
  double diag, off;
  std::vector<Step> steps;
};

void PrintTo(const Sequence& s, std::ostream* os) {
  *os << s.name;
}

// 10 x 10, not symmetric (limit 33): a non-default diagonal cell makes kind 1; off-diagonal cells
// then go to the list (kind 2) while 10 + cells + 1 < 33, that is up to 22 cells; the 23rd turns
// the matrix full (kind 5).
Sequence tenByTenPlain() {
  Sequence s{"10x10 plain to full", 10, 10, false, 1.0, 0.0, {{4, 4, 2.0, 1, 0}}};
  for (int k = 0; k < 23; ++k) {
    int r = k % 10, c = (r + 1 + k / 10) % 10;
    s.steps.push_back(k < 22 ? Step{r, c, 0.5 + k, 2, k + 1} : Step{r, c, 0.5 + k, 5, 0});
  }
  s.steps.push_back({4, 4, 1.0, 5, 0}); // dense for good: a default is stored like any value
  return s;
}

class StorageSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(StorageSequence, KindsAndCellsAfterEachStep) {
  const Sequence& s = GetParam();
  Matrix m = makeMatrix(s.rows, s.cols, s.symmetric, s.diag, s.off);
  Reference ref(s.rows, s.cols, s.symmetric, s.diag, s.off);
  EXPECT_EQ(m.getStorageKind(), 0);
  int n = 0;
  for (const Step& step : s.steps) {
    std::string where = std::string(s.name) + " step " + std::to_string(++n);
    m.setValue(step.row, step.col, step.value);
    ref.set(step.row, step.col, step.value);
    EXPECT_EQ(m.getStorageKind(), step.kind) << where;
    EXPECT_EQ(m.getSparseCount(), step.cellCount) << where;
    expectSame(m, ref, where);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, StorageSequence,
    ::testing::Values(
        tenByTenPlain(),
        // Symmetric 3 x 3 (limit 2): the first off-diagonal cell goes to the list, the second turns
        // the matrix packed with both values in place.
        Sequence{"3x3 symmetric", 3, 3, true, 1.0, 0.0, {{0, 2, 0.5, 3, 1}, {1, 0, 0.25, 4, 0}}},
        // 2 x 2 (limit 1 either way) turns dense with its first non-default value.
        Sequence{"2x2 plain", 2, 2, false, 1.0, 0.0, {{1, 1, 1.0, 0, 0}, {0, 1, 0.5, 5, 0}}},
        Sequence{"2x2 symmetric", 2, 2, true, 1.0, 0.0, {{1, 1, 3.0, 4, 0}}},
        // 3 x 3, limit 3: the first off-diagonal cell goes sparse, the third stored cell turns dense.
        Sequence{"3x3 plain", 3, 3, false, 1.0, 0.0,
                 {{0, 1, 0.5, 3, 1}, {1, 0, 0.25, 3, 2}, {2, 1, 0.75, 5, 0}, {2, 1, 0.0, 5, 0}}},
        // Defaults store nothing; a stored cell set back to its default is removed, the last one
        // takes the matrix back to kind 0.
        Sequence{"defaults", 6, 6, false, 1.0, 0.0,
                 {{0, 0, 1.0, 0, 0}, {2, 3, 0.0, 0, 0}, {2, 3, 0.5, 3, 1}, {4, 1, 0.5, 3, 2},
                  {2, 3, 0.0, 3, 1}, {4, 1, 0.0, 0, 0}}},
        // A diagonal cell makes kind 1; off-diagonal cells then make kind 2 while rows + cells stay
        // under the limit (10 x 10 symmetric: 18); removing them goes back to kind 1.
        Sequence{"10x10 symmetric", 10, 10, true, 1.0, 0.0,
                 {{3, 3, 2.0, 1, 0}, {0, 5, 0.4, 2, 1}, {5, 0, 0.6, 2, 1}, {7, 2, 0.1, 2, 2},
                  {4, 3, 0.1, 2, 3}, {9, 8, 0.1, 2, 4}, {1, 0, 0.1, 2, 5}, {5, 0, 0.0, 2, 4},
                  {7, 2, 0.0, 2, 3}, {4, 3, 0.0, 2, 2}, {9, 8, 0.0, 2, 1}, {1, 0, 0.0, 1, 0}}},
        // Kind 2 turns packed when rows + cells + 1 reaches the limit (6 x 6 symmetric: 7).
        Sequence{"6x6 symmetric dense", 6, 6, true, 1.0, 0.0,
                 {{2, 2, 0.5, 1, 0}, {3, 1, 0.2, 4, 0}, {1, 3, 0.3, 4, 0}, {5, 5, 1.0, 4, 0}}},
        // Kind 1 of a matrix too small for a cell list goes dense at once.
        Sequence{"4x4 plain", 4, 4, false, 1.0, 0.0, {{1, 1, 3.0, 1, 0}, {0, 3, 2.0, 5, 0}}},
        // A limit below 2 stores the first value densely (2 x 1: limit 0).
        Sequence{"2x1", 2, 1, false, 1.0, 0.0, {{1, 0, 4.0, 5, 0}}},
        // In a non-square matrix the diagonal cells default to the off-diagonal default.
        Sequence{"5x8 plain", 5, 8, false, 1.0, 0.5,
                 {{1, 1, 0.5, 0, 0}, {1, 1, 1.0, 1, 0}, {4, 7, 2.0, 2, 1}, {0, 6, 0.5, 2, 1}}},
        // Kind 3 holds diagonal cells as cells too.
        Sequence{"kind 3 diagonal cells", 9, 9, false, 1.0, 0.0,
                 {{0, 1, 0.5, 3, 1}, {4, 4, 0.0, 3, 2}, {4, 4, 1.0, 3, 1}, {0, 1, 0.0, 0, 0}}}),
    [](const ::testing::TestParamInfo<Sequence>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
          c = '_';
      return name;
    });

// A symmetric matrix keeps a cell once, as row >= column; both orders read it.
TEST(SimilarityStorage, SymmetricCellsAreStoredBelowTheDiagonal) {
  Matrix m = makeMatrix(5, 5, true, 1.0, 0.0);
  m.setValue(0, 2, 0.5);
  EXPECT_EQ(m.cell(2, 0), 0.5);
  EXPECT_EQ(m.cell(0, 2), 0.5);
  ASSERT_EQ(m.getSparseCount(), 1);
  EXPECT_EQ(m.getSparseCells()[0].row, 2);
  EXPECT_EQ(m.getSparseCells()[0].col, 0);
  EXPECT_EQ(m.findSparseCell(2, 0), 0);
  EXPECT_EQ(m.findSparseCell(0, 2), -1); // the list operations take coordinates as given
}

// The first cell of a row in the sorted list, or -1 when the row has none.
TEST(SimilarityStorage, FirstCellOfARow) {
  Matrix m(5, 5); // limit 8: three cells stay in the list
  m.setValue(3, 2, 0.5);
  m.setValue(1, 0, 0.5);
  m.setValue(3, 1, 0.5);
  ASSERT_EQ(m.getStorageKind(), 3);
  struct Case {
    int32_t row, col, index;
  };
  const Case cases[] = {{3, -1, 1}, {2, -1, -1}, {1, -1, 0}, {4, -1, -1}, {0, -1, -1},
                        {3, 2, 2},  {3, 1, 1},   {3, 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(m.findSparseCell(c.row, c.col), c.index) << c.row << "," << c.col;
  EXPECT_EQ(Matrix(4, 4).findSparseCell(0, -1), -1); // no list at all
}

TEST(SimilarityStorage, LimitsOfSymmetricAndPlainMatrices) {
  EXPECT_EQ(makeMatrix(10, 10, true, 1, 0).sparseLimit(), 18);
  EXPECT_EQ(makeMatrix(3, 3, false, 1, 0).sparseLimit(), 3);
  EXPECT_EQ(makeMatrix(2, 1, false, 1, 0).sparseLimit(), 0);
  // Sizes whose product exceeds 32 bits give the largest limit instead of a wrapped one.
  EXPECT_EQ(makeMatrix(1 << 20, 1 << 20, false, 1, 0).sparseLimit(), INT32_MAX);
}

TEST(SimilarityStorage, ConversionsKeepEveryValue) {
  for (int target : {0, 1, 2, 3, 4, 5}) {
    for (bool symmetric : {false, true}) {
      Matrix m = makeMatrix(7, 7, symmetric, 1.0, 0.0);
      Reference ref(7, 7, symmetric, 1.0, 0.0);
      const Step cells[] = {{6, 2, 0.25, 0, 0}, {3, 3, 0.5, 0, 0}, {5, 1, 0.125, 0, 0}};
      for (const Step& c : cells) {
        m.setValue(c.row, c.col, c.value);
        ref.set(c.row, c.col, c.value);
      }
      ASSERT_EQ(m.getStorageKind(), 3);
      m.convertStorage(target);
      std::string where = "3 to " + std::to_string(target) + (symmetric ? " symmetric" : "");
      // Conversions without a rule (3 to 1) change nothing; 3 to 0 drops the cells by definition.
      int expected = target == 1 ? 3 : (target == 4 || target == 5) ? (symmetric ? 4 : 5) : target;
      EXPECT_EQ(m.getStorageKind(), expected) << where;
      if (target != 0)
        expectSame(m, ref, where);
    }
  }
}

TEST(SimilarityStorage, SparseToDiagonalMovesDiagonalCellsAndFreesSlots) {
  Matrix m = makeMatrix(8, 8, false, 1.0, 0.0);
  m.setValue(0, 0, 2.0);
  m.convertStorage(0); // kind 1 to 0 has no rule
  EXPECT_EQ(m.getStorageKind(), 1);
  Matrix s = makeMatrix(8, 8, false, 1.0, 0.0);
  s.setValue(1, 0, 0.5);
  s.setValue(2, 2, 3.0);
  s.setValue(3, 1, 0.5);
  s.convertStorage(2);
  EXPECT_EQ(s.getStorageKind(), 2);
  EXPECT_EQ(s.getSparseCount(), 2);
  EXPECT_EQ(s.getValues()[2], 3.0);
  EXPECT_EQ(s.getValues()[0], 1.0);
  EXPECT_EQ(s.getSparseCells()[2].row, -1);
  EXPECT_EQ(s.cell(3, 1), 0.5);
}

TEST(SimilarityStorage, CellListGrowsByDoublingAndStaysSorted) {
  Matrix m(100, 100);
  m.setValue(50, 49, 1.0); // kind 3, capacity (rows + cols) / 2
  EXPECT_EQ(m.getSparseCapacity(), 100);
  m.insertSparseCell(0, 99, 9.0); // direct inserts take coordinates as given
  for (int i = 0; i < 150; ++i)
    m.insertSparseCell(99 - i % 100, i / 100, 2.0);
  EXPECT_EQ(m.getSparseCount(), 152);
  EXPECT_EQ(m.getSparseCapacity(), 200);
  EXPECT_EQ(m.findSparseCell(0, 0), 0);
  EXPECT_EQ(m.findSparseCell(50, -1), m.findSparseCell(50, 0)); // the row's first cell
  EXPECT_EQ(m.findSparseCell(50, 7), -1);
  m.removeSparseCell(0);
  EXPECT_EQ(m.getSparseCount(), 151);
  EXPECT_EQ(m.getSparseCells()[151].row, -1);
}

TEST(SimilarityStorage, CopiesOwnTheirCells) {
  Matrix m = makeMatrix(10, 10, true, 1.0, 0.0);
  m.setValue(4, 4, 2.0);
  m.setValue(6, 2, 0.5);
  Matrix copy(m);
  m.setValue(6, 2, 0.0);
  EXPECT_EQ(copy.cell(2, 6), 0.5);
  EXPECT_EQ(copy.getStorageKind(), 2);
  Matrix assigned(1, 1);
  assigned = copy;
  copy.setValue(4, 4, 1.0);
  EXPECT_EQ(assigned.cell(4, 4), 2.0);
}

TEST(SimilarityStorage, DiagonalFromAnArrayFollowsTheStorageKind) {
  VEKArray<double> diagonal(0.0, 2);
  diagonal.add(5.0);
  diagonal.add(6.0); // entries beyond the array read as its default 0
  Matrix fromDefaults = makeMatrix(4, 4, false, 1.0, 0.0);
  fromDefaults.setDiagonal(diagonal);
  EXPECT_EQ(fromDefaults.getStorageKind(), 1);
  EXPECT_EQ(fromDefaults.cell(1, 1), 6.0);
  EXPECT_EQ(fromDefaults.cell(3, 3), 0.0);
  Matrix sparse = makeMatrix(30, 30, false, 1.0, 0.0);
  sparse.setValue(5, 1, 2.0);
  sparse.setDiagonal(diagonal);
  EXPECT_EQ(sparse.getStorageKind(), 2);
  EXPECT_EQ(sparse.cell(5, 1), 2.0);
  Matrix small = makeMatrix(4, 4, false, 1.0, 0.0);
  small.setValue(3, 2, 2.0);
  small.setDiagonal(diagonal); // 1 cell + 4 rows reach the limit 5: dense
  EXPECT_EQ(small.getStorageKind(), 5);
  EXPECT_EQ(small.cell(0, 0), 5.0);
  EXPECT_EQ(small.cell(3, 2), 2.0);
}

TEST(SimilarityStorage, IntegerTwinFollowsTheSameRules) {
  VEKIntSimilarityMatrix m(3, 3);
  m.setValue(0, 2, 7);
  m.setValue(1, 0, 8);
  EXPECT_EQ(m.getStorageKind(), 3);
  m.setValue(2, 1, 9);
  EXPECT_EQ(m.getStorageKind(), 5);
  EXPECT_EQ(m.cell(0, 2), 7);
  EXPECT_EQ(m.cell(1, 0), 8);
  EXPECT_EQ(m.cell(2, 1), 9);
}

// Growing keeps every stored value in every kind; the new cells read their defaults.
TEST(SimilarityStorage, ResizeKeepsValuesInEveryKind) {
  for (int kind = 0; kind <= 5; ++kind) {
    for (bool symmetric : {false, true}) {
      if ((kind == 4 && !symmetric) || (kind == 5 && symmetric))
        continue;
      const int n = 12, grown = 15;
      Matrix m = makeMatrix(n, n, symmetric, 1.0, 0.0);
      Reference before(n, n, symmetric, 1.0, 0.0);
      auto set = [&](int r, int c, double v) {
        m.setValue(r, c, v);
        before.set(r, c, v);
      };
      if (kind == 3)
        set(3, 1, 0.5); // an off-diagonal cell first: kind 3, which keeps diagonal cells as cells
      if (kind != 0)
        set(2, 2, 3.0);
      if (kind == 2 || kind >= 4)
        set(9, 4, 0.5);
      if (kind >= 4)
        m.convertStorage(kind);
      std::string where = "kind " + std::to_string(kind) + (symmetric ? " symmetric" : "");
      ASSERT_EQ(m.getStorageKind(), kind) << where;
      ASSERT_EQ(m.resize(grown, grown), 0) << where;
      EXPECT_EQ(m.getStorageKind(), kind) << where;
      Reference after(grown, grown, symmetric, 1.0, 0.0);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
          after.cells[size_t(r) * grown + c] = before.cells[size_t(r) * n + c];
      expectSame(m, after, where);
      m.setValue(14, 13, 0.25); // the grown storage takes new cells
      after.set(14, 13, 0.25);
      expectSame(m, after, where + " after a new cell");
    }
  }
  Matrix symmetric = makeMatrix(3, 3, true, 1.0, 0.0);
  EXPECT_EQ(symmetric.resize(3, 4), -2);
  EXPECT_EQ(symmetric.resize(2, 2), -2);
  EXPECT_EQ(symmetric.getRows(), 3);
  Matrix plain = makeMatrix(2, 2, false, 1.0, 0.0);
  plain.setValue(0, 1, 2.0);
  plain.convertStorage(5);
  ASSERT_EQ(plain.resize(3, 4), 0);
  EXPECT_EQ(plain.cell(0, 1), 2.0);
  EXPECT_EQ(plain.cell(0, 0), 1.0);
  EXPECT_EQ(plain.cell(2, 2), 0.0); // a non-square matrix has no diagonal default
}

// Random settings on matrices of many shapes: whatever the path through the kinds, no value is lost.
TEST(SimilarityStorage, RandomSequencesNeverLoseAValue) {
  std::mt19937 random(27);
  for (int round = 0; round < 200; ++round) {
    int rows = 1 + int(random() % 12);
    bool symmetric = random() % 2 == 0;
    int cols = symmetric ? rows : 1 + int(random() % 12);
    double diag = random() % 2, off = random() % 3 == 0 ? 0.5 : 0.0;
    Matrix m = makeMatrix(rows, cols, symmetric, diag, off);
    Reference ref(rows, cols, symmetric, diag, off);
    for (int step = 0; step < 60; ++step) {
      int r = int(random() % rows), c = int(random() % cols);
      // Mostly defaults and a few values, so cells come and go.
      double choices[] = {diag, off, 0.25, 0.75, double(step)};
      double v = choices[random() % 5];
      m.setValue(r, c, v);
      ref.set(r, c, v);
    }
    expectSame(m, ref, "round " + std::to_string(round));
  }
}

} // namespace
