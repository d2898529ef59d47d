// The statistics containers: zeroed storage, the shared cell of the symmetric matrix and copies with
// storage of their own.
#include <gtest/gtest.h>

#include "stats/containers.h"

namespace {

// The 4.5 written before the resize shows that old contents are not carried over: cell 2 has to
// read 0.0 afterwards, like the new cells.
TEST(StatContainers, VectorsStartZeroedAndResizeReallocates) {
  VEKStatVector empty(0);
  EXPECT_EQ(0, empty.size());
  VEKStatVector v(3);
  v[2] = 4.5;
  EXPECT_EQ(0, v.resize(5));
  EXPECT_EQ(5, v.size());
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(0.0, v[i]);
  VEKStatIntVector ints(2);
  ints[1] = 7;
  VEKStatIntVector copy;
  copy.assign(ints);
  // Changed after the assign, so a copy that shared storage would read 8 instead of 7.
  ints[1] = 8;
  EXPECT_EQ(7, copy[1]);
  v.release();
  EXPECT_EQ(0, v.size());
  EXPECT_EQ(nullptr, v.data());
}

TEST(StatContainers, SymmetricMatrixSharesMirroredCells) {
  VEKStatSymMatrix s(3);
  s.element(2, 0) = 9;
  EXPECT_EQ(9, s.element(0, 2));
  s.element(1, 1) = 4;
  VEKStatSymMatrix copy(s);
  // Written through the mirrored index after the copy was taken; the copy must still hold 9.
  s.element(0, 2) = 1;
  EXPECT_EQ(9, copy.element(2, 0));
  EXPECT_EQ(4, copy.element(1, 1));
  EXPECT_EQ(3, copy.rows());
  EXPECT_EQ(3, copy.columns());
}

TEST(StatContainers, DenseAssignCopiesCellsIntoSeparateStorage) {
  VEKStatMatrix m(2, 3);
  // Each cell encodes its own position, so (0, 1) is 1, (1, 0) is 10 and (1, 2) is 12, and a
  // transposed copy would be noticed.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      m.element(i, j) = 10 * i + j;
  VEKStatMatrix copy;
  copy.assign(m);
  m.element(1, 2) = -1;
  ASSERT_EQ(2, copy.rows());
  ASSERT_EQ(3, copy.columns());
  EXPECT_EQ(12, copy.element(1, 2));
  EXPECT_EQ(1, copy.element(0, 1));
  copy = copy; // self-assignment keeps the cells
  EXPECT_EQ(12, copy.element(1, 2));
}

} // namespace
