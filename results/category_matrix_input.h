// VEKDCategoryMatrixInput: the cells of a category similarity matrix served as records of three
// fields (row category "0", column category "1", cell value "2"), row by row, so that a value
// mapping given as a category matrix is read like any other record source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/array.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "common/string.h"
#include "db/records/data_source_input.h"
#include "results/similarity_matrix.h"

class VEKDCategoryMatrixInput : public VEKDataSourceInput {
public:
  //! An empty source: an empty matrix, no names, no fields.
  VEKDCategoryMatrixInput();
  //! Copies the matrix and the names (trailing blanks removed). rc 0; -2 without names or matrix;
  //! message 2609 unless there is one name per row and per column.
  VEKDCategoryMatrixInput(short& rc, const VEKString& name, const VEKArray<VEKString>* categories,
                          const VEKSimilarityMatrix* matrix, VEK_CursorType type);
  ~VEKDCategoryMatrixInput() override;

  InputType getInputType() const override { return VEK_IT_MATRIX; }
  //! rows x columns.
  long getInputSize() override;

protected:
  short open2() override;
  int getNextRecord2() override;
  int skipRecord2(long n) override;
  short rewind2() override { return open2(); }
  void close2() override {}

private:
  VEKSimilarityMatrix ivSimilarityMatrix{0, 0};
  std::vector<std::string> ivCategoryNames;
  long ivMatrixPosition = 0;
  std::unique_ptr<VEKCategoricalField> ivRowField;
  std::unique_ptr<VEKCategoricalField> ivColumnField;
  std::unique_ptr<VEKNumericField> ivValueField;
};
