// VEKDMatrixInput: a record source over a matrix of texts read from the parameter stream; every
// matrix row is a record whose fields are chosen columns.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "common/matrix.h"
#include "common/string.h"
#include "db/records/data_source_input.h"
#include "db/records/decoded_field_descr.h"

//! A field's place in the text matrix: its 1-based column.
class VEKMatrixFieldDescr : public VEKDecodedFieldDescr {
public:
  VEKMatrixFieldDescr(long width, long column) : VEKDecodedFieldDescr(width), ivColumn(column) {}
  long getColumn() const { return ivColumn; }

private:
  long ivColumn;
};

class VEKDMatrixInput : public VEKDataSourceInput {
public:
  //! An empty, closed source.
  VEKDMatrixInput();
  //! The matrix block after "datatype MATRIX": the text matrix, then "datafields" with, per field,
  //! its name, kind and cardinality, column (1 to the number of columns) and text description.
  VEKDMatrixInput(short& rc, std::istream& in, const char* name, VEK_CursorType type);
  ~VEKDMatrixInput() override;

  InputType getInputType() const override { return VEK_IT_MATRIX; }
  //! The number of matrix rows.
  long getInputSize() override { return ivTextMatrix.getNbRows(); }

protected:
  short open2() override;
  int getNextRecord2() override;
  int skipRecord2(long n) override;
  short rewind2() override;
  void close2() override {}

private:
  VEKMatrix<VEKString> ivTextMatrix;
  long ivMatrixPosition = 0;
  std::vector<std::unique_ptr<VEKField>> ivOwnedFields;
  std::vector<VEKMatrixFieldDescr*> ivDescrs; // in the order of ivOwnedFields
};

//! The position rule both matrix inputs share: 1 and position advanced by n when at least n of
//! size records remain, else 0 and nothing moves.
int vekSkipMatrixRecords(long& position, long size, long n);
