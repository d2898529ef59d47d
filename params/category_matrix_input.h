// VEKDCategoryMatrixInput: a record source over a matrix of values between categories, as a value
// mapping of the settings reads it. Each cell is one record: the row's category, the column's
// category and the cell value, row by row. The source keeps its own copies of the categories and of
// the matrix, so the caller may release its own at once.
#pragma once

#include <memory>
#include <vector>

#include "common/categorical_field.h"
#include "common/numeric_field.h"
#include "common/string.h"
#include "db/records/data_source_input.h"
#include "results/similarity_matrix.h"

class VEKDCategoryMatrixInput : public VEKDataSourceInput {
public:
  //! A source named name over the cells of matrix with categories naming its rows and columns (the
  //! same list for both). rc 0, or -2 when the categories or the matrix are missing or the matrix
  //! is not as large as the categories in both directions. type is the cursor type.
  VEKDCategoryMatrixInput(short& rc, const VEKString& name, const VEKArray<VEKString>* categories,
                          const VEKSimilarityMatrix* matrix, int type);
  ~VEKDCategoryMatrixInput() override;
  VEKDCategoryMatrixInput(const VEKDCategoryMatrixInput&) = delete;
  VEKDCategoryMatrixInput& operator=(const VEKDCategoryMatrixInput&) = delete;

  //! The number of cells.
  long getInputSize() override;

protected:
  short open2() override;
  int skipRecord2(long n) override;
  int getNextRecord2() override;
  short rewind2() override;
  void close2() override {}

private:
  //! Makes cell ivNext the fields' values; 0 past the last cell.
  int deliver();

  std::vector<std::string> ivCategories;
  std::unique_ptr<VEKSimilarityMatrix> ivMatrix;
  std::unique_ptr<VEKCategoricalField> ivRowCategory;
  std::unique_ptr<VEKCategoricalField> ivColumnCategory;
  std::unique_ptr<VEKNumericField> ivValue;
  long ivNext = 0;
};
