// The record source over the cells of a category matrix (see category_matrix_input.h).
#include "params/category_matrix_input.h"

#include <algorithm>

VEKDCategoryMatrixInput::VEKDCategoryMatrixInput(short& rc, const VEKString& name,
                                                 const VEKArray<VEKString>* categories,
                                                 const VEKSimilarityMatrix* matrix, int type)
    : VEKDataSourceInput(static_cast<VEK_CursorType>(type)) {
  setName(name.empty() ? nullptr : name.c_str());
  rc = 0;
  // The width is that of the longest category in bytes, and at least 1: "a" and "abcd" give 4.
  long width = 1;
  for (long i = 0; categories && i < categories->getCount(); ++i) {
    ivCategories.emplace_back(categories->get(i).c_str());
    width = std::max<long>(width, static_cast<long>(ivCategories.back().size()));
  }
  const auto n = static_cast<int32_t>(ivCategories.size());
  // The null tests come first, so the matrix is not touched when it is missing.
  if (!categories || !matrix || n == 0 || matrix->getRows() != n || matrix->getCols() != n) {
    rc = -2;
    return;
  }
  // Set only once the checks have passed; open2 takes a null ivMatrix as the sign of a failed
  // construction.
  ivMatrix = std::make_unique<VEKSimilarityMatrix>(*matrix);
  ivRowCategory = std::make_unique<VEKCategoricalField>("CATEGORY1", width, VEK_FT_CATEGORICAL);
  ivColumnCategory = std::make_unique<VEKCategoricalField>("CATEGORY2", width, VEK_FT_CATEGORICAL);
  ivValue = std::make_unique<VEKNumericField>("VALUE", 10, VEK_FT_CONTINUOUS);
  // The lists get plain pointers; the unique_ptr members keep owning the fields.
  ivCategoricalFields.add(ivRowCategory.get());
  ivCategoricalFields.add(ivColumnCategory.get());
  ivNumericFields.add(ivValue.get());
  ivFieldList.add(ivRowCategory.get());
  ivFieldList.add(ivColumnCategory.get());
  ivFieldList.add(ivValue.get());
}

// Called here because the overrides of this class no longer take part in virtual calls once the
// base destructor runs.
VEKDCategoryMatrixInput::~VEKDCategoryMatrixInput() { close(); }

long VEKDCategoryMatrixInput::getInputSize() {
  return static_cast<long>(ivCategories.size() * ivCategories.size());
}

short VEKDCategoryMatrixInput::open2() {
  ivNext = 0;
  ivState = ivMatrix ? VEK_OK : VEK_FAIL;
  return ivMatrix ? 0 : -2;
}

int VEKDCategoryMatrixInput::deliver() {
  // ivNext stays at the end, so further reads report the end again until a rewind.
  if (ivNext >= getInputSize()) {
    ivState = VEK_END_OF_TABLE;
    return 0;
  }
  const auto n = static_cast<long>(ivCategories.size());
  // With 3 categories, ivNext 5 is row 1, column 2.
  const auto row = static_cast<int32_t>(ivNext / n);
  const auto column = static_cast<int32_t>(ivNext % n);
  ivRowCategory->setValue(ivCategories[row].c_str());
  ivColumnCategory->setValue(ivCategories[column].c_str());
  ivValue->setValue(ivMatrix->cell(row, column));
  ++ivNext;
  return 1;
}

int VEKDCategoryMatrixInput::getNextRecord2() { return deliver(); }

int VEKDCategoryMatrixInput::skipRecord2(long n) {
  // A negative n counts as 0. With 9 cells and ivNext 7, skipping 2 succeeds and the next read
  // finds the end; skipping 3 reports the end at once.
  if (ivNext + std::max(n, 0L) > getInputSize()) {
    ivNext = getInputSize();
    ivState = VEK_END_OF_TABLE;
    return 0;
  }
  ivNext += std::max(n, 0L);
  return 1;
}

// Resetting the state also clears an end of table reached before.
short VEKDCategoryMatrixInput::rewind2() {
  ivNext = 0;
  ivState = VEK_OK;
  return 0;
}
