// The category-matrix input: one record per cell of the similarity matrix.
#include "results/category_matrix_input.h"

#include "common/message.h"
#include "db/records/matrix_input.h"

namespace {
constexpr long kMsgNamesDoNotFit = 2609;
constexpr long kValueWidth = 16;

// The search yields npos for a null, empty or all-blank text; adding 1 wraps that to 0, so the
// erase clears the string. For "ab  " the last non-blank is at 1 and the erase starts at 2.
std::string withoutTrailingBlanks(const char* text) {
  std::string s = text != nullptr ? text : "";
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
}  // namespace

VEKDCategoryMatrixInput::VEKDCategoryMatrixInput() : VEKDataSourceInput(VEK_CT_1) {
  ivBaseTableType = VEK_TT_MATRIX;
}

VEKDCategoryMatrixInput::~VEKDCategoryMatrixInput() = default;

VEKDCategoryMatrixInput::VEKDCategoryMatrixInput(short& rc, const VEKString& name,
                                                 const VEKArray<VEKString>* categories,
                                                 const VEKSimilarityMatrix* matrix, VEK_CursorType type)
    : VEKDataSourceInput(type) {
  ivBaseTableType = VEK_TT_MATRIX;
  if (categories == nullptr || matrix == nullptr) {
    rc = -2;
    return;
  }
  ivSimilarityMatrix = *matrix;
  if (name.length() > 0)
    setName(name.c_str());
  const long names = categories->getCount();
  const long rows = ivSimilarityMatrix.getRows();
  const long columns = ivSimilarityMatrix.getCols();
  // Each name labels both a row and a column, so the matrix must be square: 3 names need 3 x 3
  // cells. The matrix is already copied here, but no names or fields exist yet.
  if (names != rows || names != columns) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNamesDoNotFit, std::to_string(names).c_str(),
                           std::to_string(rows).c_str(), std::to_string(columns).c_str(), getName());
    return;
  }
  long width = 0;
  for (long i = 0; i < names; ++i) {
    ivCategoryNames.push_back(withoutTrailingBlanks(categories->get(i).c_str()));
    // Bytes, not characters: a field never cuts a name shorter than itself.
    const long length = static_cast<long>(ivCategoryNames.back().size());
    width = length > width ? length : width;
  }
  ivRowField = std::make_unique<VEKCategoricalField>("0", width, VEK_FT_CATEGORICAL);
  ivColumnField = std::make_unique<VEKCategoricalField>("1", width, VEK_FT_CATEGORICAL);
  ivValueField = std::make_unique<VEKNumericField>("2", kValueWidth, VEK_FT_NUMERIC);
  // Appended in record order: row, column, value. The members keep ownership through their
  // unique_ptrs.
  appendField(ivRowField.get());
  appendField(ivColumnField.get());
  appendField(ivValueField.get());
  rc = 0;
}

long VEKDCategoryMatrixInput::getInputSize() {
  // The cast comes before the multiplication so that the product is formed as a long.
  return static_cast<long>(ivSimilarityMatrix.getRows()) * ivSimilarityMatrix.getCols();
}

// Also serves as rewind2, so a second pass starts again at the first cell.
short VEKDCategoryMatrixInput::open2() {
  ivMatrixPosition = 0;
  ivState = VEK_OK;
  return 0;
}

int VEKDCategoryMatrixInput::skipRecord2(long n) {
  return vekSkipMatrixRecords(ivMatrixPosition, getInputSize(), n);
}

int VEKDCategoryMatrixInput::getNextRecord2() {
  // The size test must precede the division below, since an empty matrix may have zero columns.
  // The field test covers a constructor that returned early, when cells may exist without names to
  // index.
  if (ivMatrixPosition >= getInputSize() || !ivValueField) {
    ivState = VEK_END_OF_TABLE;
    return 0;
  }
  const int32_t columns = ivSimilarityMatrix.getCols();
  // Cells are numbered row by row: with 3 columns, position 5 is row 1, column 2.
  const auto row = static_cast<int32_t>(ivMatrixPosition / columns);
  const auto column = static_cast<int32_t>(ivMatrixPosition % columns);
  const std::string& rowName = ivCategoryNames[static_cast<size_t>(row)];
  const std::string& columnName = ivCategoryNames[static_cast<size_t>(column)];
  ivRowField->setValue(rowName.empty() ? nullptr : rowName.c_str());
  ivColumnField->setValue(columnName.empty() ? nullptr : columnName.c_str());
  ivValueField->setValue(ivSimilarityMatrix.cell(row, column));
  ++ivMatrixPosition;
  return 1;
}
