// The record source of a scoring call (VEKDSingleRecordFeeder): the caller registers the model's
// fields once, then hands every row document to setRecordValues, which reads it into the fields and
// makes one record available to the ordinary record-source operations. Every row starts with all
// registered fields missing, so a column a row does not mention is never scored with the value of
// an earlier row.
#pragma once

#include <memory>

#include "fields/field.h"

class VEKDSingleRecordFeeder : public VEKDataInput {
public:
  //! An empty source, closed, without fields.
  VEKDSingleRecordFeeder();
  //! Frees the name lookup; the fields stay the caller's.
  ~VEKDSingleRecordFeeder() override;

  short open() override;
  long getInputSize() override { return -1; }
  //! 1 and the record taken when one is pending, else 0.
  int getNextRecord() override;
  //! The count is ignored: getNextRecord().
  int skipRecord(long) override { return getNextRecord(); }
  VEK_State getState() const override { return ivState; }
  //! Restarts the call count (the next row is checked and reported again); 0.
  short rewind() override;
  void close() override { ivState = VEK_CLOSED; }
  long getRecordNumber() const override { return 1; }

  //! Appends the fields (kinds 1, 2, 4 numeric, the others categorical; all to the ordered list),
  //! rebuilds the name lookup and marks every field missing; 0.
  short setFields(const VEKArray<VEKField*>* fields);
  //! Replaces the numeric and categorical lists by the two arrays, appends both to the ordered
  //! list, rebuilds the name lookup and marks every field missing; 0.
  short setFieldArrays(const VEKArray<VEKField*>* numericFields,
                       const VEKArray<VEKField*>* categoricalFields);
  //! Reads one row document into the fields and makes one record pending: 0 done, 1 done with a
  //! warning, -2 error (no record then). Warnings are reported on the first call after
  //! construction or rewind only; errors always.
  short setRecordValues(const char* row);

  //! The field a column name stands for: the alias matched first (the field expected at position
  //! hint is tried before all others and a field found elsewhere moves there), then the name.
  VEKField* lookUp(const char* name, long hint);
  //! lookUp for the length bytes at name (no zero byte among them).
  VEKField* findField(const char* name, long length, long hint);

private:
  struct NameLookup;
  class RowReader;

  void rebuildLookup();

  VEK_State ivState = VEK_CLOSED;
  int ivRecordPending = 0;
  int ivCallCount = 0;
  std::unique_ptr<NameLookup> ivLookup;
};
