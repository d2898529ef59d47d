// The record source over a category matrix: one record per cell in row order, its own copies of
// categories and matrix, rewinding, and the refusal of a matrix that does not fit the categories.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "results/category_matrix_input.h"

namespace {

VEKArray<VEKString> categoriesOf(std::vector<const char*> names) {
  VEKArray<VEKString> out(VEKString(), 2);
  for (const char* n : names)
    out.add(VEKString(n));
  return out;
}

// "row|column|value" of every record until the end.
std::vector<std::string> cellsOf(VEKDataInput& source) {
  std::vector<std::string> out;
  std::unique_ptr<VEKArray<VEKField*>> fields(source.getAllFields());
  while (source.getNextRecord()) {
    double value = 0;
    fields->get(2)->getValueReal(value);
    out.push_back(std::string(fields->get(0)->getValueText()) + "|" + fields->get(1)->getValueText() + "|" +
                  std::to_string(static_cast<int>(value)));
  }
  return out;
}

TEST(CategoryMatrixInputTest, EveryCellIsOneRecordInRowOrder) {
  VEKArray<VEKString> categories = categoriesOf({"low", "high"});
  auto matrix = std::make_unique<VEKSimilarityMatrix>(2, 2);
  matrix->setOffDiagDefault(5.0);
  matrix->setValue(1, 0, 7.0);
  short rc = 1;
  VEKDCategoryMatrixInput source(rc, VEKString("costs"), &categories, matrix.get(), VEK_CT_1);
  ASSERT_EQ(rc, 0);
  matrix.reset(); // the source reads its own copy
  EXPECT_STREQ(VEKDataInput::getInputName(&source), "costs");
  EXPECT_EQ(source.getInputSize(), 4);
  ASSERT_EQ(source.open(), 0);
  const std::vector<std::string> expected{"low|low|0", "low|high|5", "high|low|7", "high|high|0"};
  EXPECT_EQ(cellsOf(source), expected);
  EXPECT_EQ(source.getState(), VEK_END_OF_TABLE);
  ASSERT_EQ(source.rewind(), 0);
  EXPECT_EQ(source.skipRecord(2), 1);
  EXPECT_EQ(cellsOf(source), (std::vector<std::string>{"high|low|7", "high|high|0"}));
  source.close();
}

TEST(CategoryMatrixInputTest, AMatrixThatDoesNotFitTheCategoriesIsRefused) {
  VEKArray<VEKString> three = categoriesOf({"a", "b", "c"});
  VEKArray<VEKString> none = categoriesOf({});
  VEKSimilarityMatrix square(3, 3), narrow(3, 2);
  struct Case {
    const char* what;
    const VEKArray<VEKString>* categories;
    const VEKSimilarityMatrix* matrix;
  };
  const Case cases[] = {{"no categories", nullptr, &square}, {"empty categories", &none, &square},
                        {"no matrix", &three, nullptr}, {"too few columns", &three, &narrow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    short rc = 0;
    VEKDCategoryMatrixInput source(rc, VEKString("m"), c.categories, c.matrix, VEK_CT_1);
    EXPECT_EQ(rc, -2);
    // A refused source delivers no record.
    source.open();
    EXPECT_EQ(source.getNextRecord(), 0);
  }
}

} // namespace
