// The category-matrix input: cells delivered row by row with the names of their row and column,
// symmetric matrices read from either half, trimmed names, and name counts that do not fit.
#include "results/category_matrix_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message.h"
#include "common/tests/test_support.h"

namespace {

// Each test builds a small similarity matrix and one name list that serves rows and columns alike,
// then reads the cells back through the fields named 0, 1 and 2, which carry row name, column name
// and value. The constructor reports through its rc argument, so every test looks at rc right
// after constructing an input.
class CategoryMatrixInputTest : public MessageInstanceTest {
protected:
  VEKArray<VEKString> names(std::initializer_list<const char*> list) {
    VEKArray<VEKString> a(VEKString(""), 2);
    for (const char* n : list)
      a.add(VEKString(n));
    return a;
  }

  // Every record as "row,column=value".
  static std::vector<std::string> cells(VEKDCategoryMatrixInput& input) {
    // Opens the input itself, then looks the three fields up once, because each getNextRecord puts
    // the next cell into the same fields. Values are cut to int, so matrices passed here should
    // hold whole numbers.
    std::vector<std::string> all;
    EXPECT_EQ(0, input.open());
    VEKField* row = input.findField("0");
    VEKField* column = input.findField("1");
    VEKField* value = input.findField("2");
    while (input.getNextRecord())
      all.push_back(std::string(row->getValueText()) + "," + column->getValueText() + "=" +
                    std::to_string(static_cast<int>(value->getValueReal())));
    return all;
  }
};

TEST_F(CategoryMatrixInputTest, CellsRowByRow) {
  VEKSimilarityMatrix m(3, 3);
  m.setDiagDefault(9);
  m.setValue(1, 0, 4);
  m.setValue(0, 2, 5);
  VEKArray<VEKString> n = names({"A", "B  ", "C"});
  short rc = -1;
  VEKDCategoryMatrixInput input(rc, VEKString("SIM"), &n, &m, VEK_CT_1);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(VEKDataInput::VEK_IT_MATRIX, input.getInputType());
  EXPECT_EQ(VEK_TT_MATRIX, input.getBaseTableType());
  EXPECT_EQ(9, input.getInputSize());
  EXPECT_EQ(1, input.findField("0")->getFieldWidth()) << "trailing blanks do not count";
  // Cells that were never set read 0 off the diagonal and the default 9 on it. Setting (1,0)
  // leaves (0,1) at 0, as this matrix is not symmetric.
  EXPECT_EQ((std::vector<std::string>{"A,A=9", "A,B=0", "A,C=5", "B,A=4", "B,B=9", "B,C=0", "C,A=0",
                                      "C,B=0", "C,C=9"}),
            cells(input));
  ASSERT_EQ(0, input.rewind());
  EXPECT_EQ(0, input.skipRecord(10)) << "9 cells";
  // Row A has three cells, so skipping 3 from the start makes B,A the next record. This works only
  // if the refused skip above left the position in row A.
  EXPECT_EQ(1, input.skipRecord(3));
  ASSERT_EQ(1, input.getNextRecord());
  EXPECT_STREQ("B", input.findField("0")->getValueText());
}

TEST_F(CategoryMatrixInputTest, SymmetricMatrixGivesOneValueForBothHalves) {
  VEKSimilarityMatrix m(3, 3);
  m.setSymmetric(1);
  m.setValue(0, 2, 7);
  VEKArray<VEKString> n = names({"A", "B", "C"});
  short rc = -1;
  VEKDCategoryMatrixInput input(rc, VEKString("SIM"), &n, &m, VEK_CT_1);
  ASSERT_EQ(0, rc);
  const std::vector<std::string> all = cells(input);
  ASSERT_EQ(9u, all.size());
  // Cells come row by row, so a cell sits at row * 3 + column: A,C at 0 * 3 + 2 = 2 and C,A at 2 *
  // 3 + 0 = 6.
  EXPECT_EQ("A,C=7", all[2]);
  EXPECT_EQ("C,A=7", all[6]);
}

TEST_F(CategoryMatrixInputTest, NamesMustFitBothDimensions) {
  // Three names fit the 3 rows but not the 2 columns, and one misfit is enough for refusal.
  VEKSimilarityMatrix m(3, 2);
  VEKArray<VEKString> n = names({"A", "B", "C"});
  short rc = 0;
  VEKDCategoryMatrixInput input(rc, VEKString("SIM"), &n, &m, VEK_CT_1);
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(2609, VEKMsg::getLastMessageNumber());
  // A refused input still opens with 0, but it delivers no record.
  EXPECT_EQ(0, input.open());
  EXPECT_EQ(0, input.getNextRecord());
  // Set back to 0 so that the -2 below must come from the second constructor.
  rc = 0;
  VEKDCategoryMatrixInput noNames(rc, VEKString(""), nullptr, &m, VEK_CT_1);
  EXPECT_EQ(-2, rc);
}

}  // namespace
