// The text-matrix input: the matrix and its field block, and one record per matrix row.
#include "db/records/matrix_input.h"

#include <cstring>
#include <istream>
#include <string>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "common/message.h"
#include "db/records/argument_types.h"

namespace {
constexpr long kMsgMemory = 1003;
constexpr long kMsgMatrixKeyword = 2001;

// A cell line of a file written on Windows ends with a carriage return that is not part of it.
void dropCarriageReturn(char* text) {
  const size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '\r')
    text[n - 1] = '\0';
}

}  // namespace

int vekSkipMatrixRecords(long& position, long size, long n) {
  if (n < 0 || position + n > size)
    return 0;
  position += n;
  return 1;
}

VEKDMatrixInput::VEKDMatrixInput() : VEKDataSourceInput(VEK_CT_1) {
  ivBaseTableType = VEK_TT_MATRIX;
}

VEKDMatrixInput::~VEKDMatrixInput() = default;

VEKDMatrixInput::VEKDMatrixInput(short& rc, std::istream& in, const char* name, VEK_CursorType type)
    : VEKDataSourceInput(type) {
  setName(name);
  ivBaseTableType = VEK_TT_MATRIX;
  VEKBuffer::clearAuxBuffer();
  if (ivTextMatrix.read(in) != 0) {
    // A stream without the size line is a faulty block, not a lack of memory.
    rc = in.fail() ? VEKMsg::exception(-2, VEK_COMP_DACC, kMsgMatrixKeyword, "", "<rows columns symmetric>")
                   : VEKMsg::exception(-2, VEK_COMP_DACC, kMsgMemory);
    return;
  }
  if (!VEKBuffer::checkToken(in, "datafields", -2)) {
    rc = -2;
    return;
  }
  long n = 0;
  if ((rc = vekReadNumber(in, "<number of data fields>", n)) < 0)
    return;
  const long rows = ivTextMatrix.getNbRows();
  const long columns = ivTextMatrix.getNbColumns();
  for (long f = 0; f < n; ++f) {
    char* nameText = nullptr;
    rc = VEKBuffer::getLine(in, nameText, 1, 1);
    std::unique_ptr<char[]> fieldName(nameText);
    if (rc != 0) {
      rc = rc < 0 ? rc : -2;
      return;
    }
    VEK_FieldType kind = VEK_FT_CATEGORICAL;
    VEK_Cardinality cardinality = 0;
    if ((rc = vekReadFieldKind(in, kind, cardinality)) < 0)
      return;
    long column = 0;
    if ((rc = vekReadNumber(in, "<column index>", column)) < 0)
      return;
    // A column outside the matrix would have no cell in any row.
    if (column < 1 || column > columns) {
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgMatrixKeyword, std::to_string(column).c_str(),
                             ("<column index 1 to " + std::to_string(columns) + ">").c_str());
      return;
    }
    long width = 0;
    for (long r = 1; r <= rows; ++r) {
      const VEKString cell = ivTextMatrix.getValue(r, column);
      long length = static_cast<long>(cell.length());
      if (length > 0 && cell.c_str()[length - 1] == '\r')
        --length;
      width = length > width ? length : width;
    }
    auto* descr = new VEKMatrixFieldDescr(width, column);
    short fieldRc = 0;
    VEKField* field = vekNewDescribedField(fieldRc, in, fieldName.get(), kind, cardinality, descr);
    if (field == nullptr) {
      rc = fieldRc;
      return;
    }
    ivOwnedFields.emplace_back(field);
    ivDescrs.push_back(descr);
    // Kept in the kind lists only: the order of the matrix's columns is not a record order.
    if (field->isNumericField())
      ivNumericFields.add(static_cast<VEKNumericField*>(field));
    else
      ivCategoricalFields.add(static_cast<VEKCategoricalField*>(field));
    if ((rc = fieldRc) < 0)
      return;
  }
  rc = 0;
}

short VEKDMatrixInput::open2() {
  ivMatrixPosition = 0;
  ivState = VEK_OK;
  return 0;
}

short VEKDMatrixInput::rewind2() {
  return open2();
}

int VEKDMatrixInput::skipRecord2(long n) {
  return vekSkipMatrixRecords(ivMatrixPosition, getInputSize(), n);
}

int VEKDMatrixInput::getNextRecord2() {
  if (ivMatrixPosition >= ivTextMatrix.getNbRows()) {
    ivState = VEK_END_OF_TABLE;
    return 0;
  }
  const long row = ivMatrixPosition + 1;
  for (size_t i = 0; i < ivOwnedFields.size(); ++i) {
    const VEKString& cell = ivTextMatrix.getValue(row, ivDescrs[i]->getColumn());
    char* text = ivDescrs[i]->holdText(cell.c_str());
    dropCarriageReturn(text);
    vekDecodeFieldText(ivOwnedFields[i].get(), ivDescrs[i], text, static_cast<locale_t>(0));
  }
  ++ivMatrixPosition;
  return 1;
}
