// Tests of the similarity matrices: row listing and scaling in sparse and dense storage, the field
// matrix sized by its field, and the packed segment matrix with its conversion to a general matrix.
#include <memory>

#include "results/similarity_matrix.h"
#include "results/tests/result_test_support.h"

namespace {

TEST(SimilarityMatrixTest, ScalingInSparseAndDenseStorage) {
  for (int32_t n : {12, 2}) { // 12 stays sparse, 2 turns dense with its first off-diagonal value
    VEKSValueSimilarityMatrix m(n);
    m.setValue(1, 0, 0.5);
    std::unique_ptr<VEKArray<int>> columns(m.columnsNotEqualTo(1, 0.0));
    ASSERT_EQ(columns->count, 2) << n;
    EXPECT_EQ(columns->items[0], 0);
    EXPECT_EQ(columns->items[1], 1);
    EXPECT_EQ(m.scaleRowAndColumn(1, 2.0), 0);
    EXPECT_DOUBLE_EQ(m.cell(1, 0), 1.0) << n;
    EXPECT_DOUBLE_EQ(m.cell(0, 1), 1.0) << n;
    EXPECT_DOUBLE_EQ(m.cell(1, 1), 4.0) << n;
    EXPECT_DOUBLE_EQ(m.cell(0, 0), 1.0) << n;
  }
}

TEST(SimilarityMatrixTest, FieldMatrixHasOneRowPerValue) {
  GoldenFields fields;
  VEKSFieldSimilarityMatrix m(fields.color.get());
  EXPECT_EQ(m.getRows(), 3);
  EXPECT_EQ(m.isSymmetric(), 1);
  EXPECT_DOUBLE_EQ(m.cell(2, 2), 1.0);
  m.setValue(2, 1, 0.25);
  VEKSFieldSimilarityMatrix copy(fields.size.get(), m);
  EXPECT_DOUBLE_EQ(copy.cell(1, 2), 0.25);
  EXPECT_EQ(copy.getField(), fields.size.get());
}

TEST(SimilarityMatrixTest, PackedTwoByTwoBecomesAGeneralMatrix) {
  VEKSPackedSymMatrix p(2);
  p.setValue(0, 0, 1.0);
  p.setValue(1, 0, 0.5);
  p.setValue(1, 1, 1.0);
  std::unique_ptr<VEKMatrix<double>> m(p.toMatrix());
  ASSERT_NE(m, nullptr);
  EXPECT_DOUBLE_EQ(m->getValue(1, 2), 0.5);
  EXPECT_DOUBLE_EQ(m->getValue(2, 1), 0.5);
  EXPECT_DOUBLE_EQ(m->getValue(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(m->getValue(2, 2), 1.0);
}

// Row listings in every storage kind: unstored cells compare by their defaults.
TEST(SimilarityMatrixTest, ColumnsNotEqualToAValue) {
  VEKSValueSimilarityMatrix fresh(4);
  std::unique_ptr<VEKArray<int>> own(fresh.columnsNotEqualTo(2, 0.0));
  ASSERT_EQ(own->count, 1); // only the diagonal cell differs from 0
  EXPECT_EQ(own->items[0], 2);
  EXPECT_GE(own->capacity, 4);
  VEKSValueSimilarityMatrix m(12);
  m.setValue(5, 9, 0.25); // stored as (9, 5)
  m.setValue(5, 1, 0.0);  // a default: nothing stored
  m.setValue(5, 2, 0.75);
  for (int32_t kind : {3, 4}) {
    if (kind == 4)
      m.convertStorage(4);
    ASSERT_EQ(m.getStorageKind(), kind);
    std::unique_ptr<VEKArray<int>> columns(m.columnsNotEqualTo(5, 0.0));
    ASSERT_EQ(columns->count, 3) << kind;
    EXPECT_EQ(columns->items[0], 2);
    EXPECT_EQ(columns->items[1], 5);
    EXPECT_EQ(columns->items[2], 9);
    std::unique_ptr<VEKArray<int>> notQuarter(m.columnsNotEqualTo(9, 0.25));
    EXPECT_EQ(notQuarter->count, 11) << kind; // every column of row 9 but 5
  }
}

TEST(SimilarityMatrixTest, PackedMatrixBecomesAGeneralMatrix) {
  VEKSPackedSymMatrix p(3);
  EXPECT_EQ(p.setValue(0, 2, 0.5), 0);
  EXPECT_EQ(p.setValue(3, 0, 1.0), -2);
  EXPECT_DOUBLE_EQ(p.getValue(2, 0), 0.5);
  EXPECT_DOUBLE_EQ(p.getValue(-1, 0), 0.0);
  std::unique_ptr<VEKMatrix<double>> m(p.toMatrix());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->isSymmetric(), 1);
  EXPECT_DOUBLE_EQ(m->getValue(1, 3), 0.5);
  EXPECT_DOUBLE_EQ(m->getValue(3, 1), 0.5);
  EXPECT_DOUBLE_EQ(m->getValue(2, 2), 0.0);
}

}  // namespace
