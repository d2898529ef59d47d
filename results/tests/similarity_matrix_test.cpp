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
