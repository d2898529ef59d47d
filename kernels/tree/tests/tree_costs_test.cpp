// Misclassification costs beyond the defaults: normalisation by the geometric mean, costs raised for
// rare classes under VEK_SKEWED_DATA, and costs read from an error-weight table of a real database
// file through the settings of a build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "kernels/tree/feature.h"
#include "kernels/tree/tests/tree_run_support.h"
#include "kernels/tree/tree_costs.h"

namespace {

// Reads row by row, the order matrixOf fills in, so expected matrices can be written as flat
// lists.
std::vector<double> cellsOf(const VEKDTreeMatrix& m) {
  std::vector<double> out;
  for (int32_t i = 0; i < m.rows(); ++i)
    for (int32_t j = 0; j < m.columns(); ++j)
      out.push_back(m.val(i, j));
  return out;
}

// Builds an n by n matrix from n * n cells given row by row: for n = 3, cell 5 lands in row 1,
// column 2. A shorter list would be read past its end.
std::unique_ptr<VEKDTreeMatrix> matrixOf(int32_t n, const std::vector<double>& cells) {
  auto m = std::make_unique<VEKDTreeMatrix>(n, n);
  for (int32_t i = 0; i < n * n; ++i)
    m->val(i / n, i % n) = cells[i];
  return m;
}

// The mean takes only positive cells off the diagonal, but the division reaches the diagonal too:
// 1 and 4 give sqrt(1 * 4) = 2, so a diagonal of 2 and 3 becomes 1 and 1.5. Zeros would pull the
// mean to 0; with 9 and 1 as the only positive cells it is 3. Without a positive cell the matrix
// stays as it was.
TEST(TreeCostsTest, NormalisationDividesByTheGeometricMeanOfPositiveOffDiagonalCells) {
  const struct {
    const char* name;
    int32_t n;
    std::vector<double> before, after;
  } cases[] = {
      {"1 and 4: divided by 2", 2, {0, 1, 4, 0}, {0, 0.5, 2, 0}},
      {"diagonal divided too", 2, {2, 1, 4, 3}, {1, 0.5, 2, 1.5}},
      {"unit costs unchanged", 2, {0, 1, 1, 0}, {0, 1, 1, 0}},
      {"zero cells left out of the mean", 3, {0, 0, 9, 1, 0, 0, 0, 0, 0}, {0, 0, 3, 1.0 / 3, 0, 0, 0, 0, 0}},
      {"no positive cell", 2, {0, 0, -1, 0}, {0, 0, -1, 0}},
  };
  for (const auto& c : cases) {
    auto m = matrixOf(c.n, c.before);
    vekTreeNormalizeCostMatrix(*m);
    const std::vector<double> got = cellsOf(*m);
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_DOUBLE_EQ(got[i], c.after[i]) << c.name << " cell " << i;
  }
}

TEST(TreeCostsTest, SkewedDataRaisesTheCostsOfRareClasses) {
  // Two separate matrices are handed over, because the working and the stated costs differ after
  // skewing. release() gives up ownership to the tree.
  VEKDTreeGlobal tree;
  tree.setCostMatrices(matrixOf(3, {0, 1, 1, 1, 0, 1, 1, 1, 0}).release(),
                       matrixOf(3, {0, 1, 1, 1, 0, 1, 1, 1, 0}).release());
  const int32_t counts[] = {100, 50, 10};
  // With the variable unset the call changes nothing, so this step relies on the environment not
  // already defining it.
  vekTreeSkewCosts(tree, counts, 3);
  EXPECT_EQ(cellsOf(*tree.costMatrix), (std::vector<double>{0, 1, 1, 1, 0, 1, 1, 1, 0}));
  EXPECT_EQ(tree.costsGiven, 0);

  setenv("VEK_SKEWED_DATA", "", 1);
  vekTreeSkewCosts(tree, counts, 3);
  // Unset before the checks, so the setting does not reach later tests in the same process.
  unsetenv("VEK_SKEWED_DATA");
  // A cell grows by count[column] / count[row] where that exceeds 1: row 2 gets 100 / 10 = 10 and
  // 50 / 10 = 5, while row 0 keeps 1 rather than dropping to 0.5. The stated costs end up with the
  // squares, 100 and 25.
  EXPECT_EQ(cellsOf(*tree.costMatrix), (std::vector<double>{0, 1, 1, 2, 0, 1, 10, 5, 0}));
  EXPECT_EQ(cellsOf(*tree.statedCostMatrix), (std::vector<double>{0, 1, 1, 4, 0, 1, 100, 25, 0}));
  EXPECT_EQ(tree.costsGiven, 1);
  EXPECT_EQ(tree.nonUnitCosts, 1);
}

class WeightCostsTest : public tree_run_test::TreeRunTest {};

TEST_F(WeightCostsTest, ErrorWeightsOfKnownDifferentClassesBecomeCosts) {
  run("CREATE TABLE COSTS (ACTUAL VARCHAR(10), PREDICTED VARCHAR(10), WEIGHT DOUBLE)");
  run("INSERT INTO COSTS VALUES ('no', 'yes', 5), ('yes', 'no', 1), ('yes', 'yes', 7), ('maybe', 'no', 3),"
      " (NULL, 'no', 4), ('no', 'yes', NULL)");
  insert({{"30", "red", "yes"}, {"40", "blue", "no"}});
  std::string settings = tree_run_test::buySettings();
  // 17 is the length of the replaced text, indentation included. The costMatrix attribute must
  // repeat the CategoryMatrix name.
  settings.replace(settings.find("   <ClasSettings>"), 17,
                   "   <CategoryMatrix name=\"costs\"><CategoryTable tableName=\"COSTS\" actualValueCol=\"ACTUAL\""
                   " predictedValueCol=\"PREDICTED\" weightCol=\"WEIGHT\"/></CategoryMatrix>\n"
                   "   <ClasSettings costMatrix=\"costs\">");
  ASSERT_NO_FATAL_FAILURE(setUpRun(settings));
  ASSERT_NE(parameters->getErrorWeightVmp(), nullptr);
  auto& classes = static_cast<VEKDTreeCategFtr*>((*model->features)[2])->categoryTable();
  // The order fixes the class indices the expected cells depend on: yes is 0, no is 1.
  classes.convert("yes", false);
  classes.convert("no", false);
  // The zero diagonal would reveal the weight 7 of ('yes', 'yes') if it were taken over.
  tree->setCostMatrices(matrixOf(2, {0, 1, 1, 0}).release(), matrixOf(2, {0, 1, 1, 0}).release());
  ASSERT_EQ(vekTreeCostsFromWeights(*tree, *parameters->getErrorWeightVmp(), classes, 2), 0);
  // yes = 0, no = 1: (no, yes) = 5; (yes, no) = 1; the diagonal, an unknown class and missing cells
  // change nothing, and the unknown class is not added.
  EXPECT_EQ(cellsOf(*tree->costMatrix), (std::vector<double>{0, 1, 5, 0}));
  EXPECT_EQ(cellsOf(*tree->statedCostMatrix), (std::vector<double>{0, 1, 5, 0}));
  EXPECT_EQ(classes.size(), 2);
  EXPECT_EQ(tree->costsGiven, 1);
  EXPECT_EQ(tree->nonUnitCosts, 1);
}

} // namespace
