// The base of the filters that stand in front of another record source (the lower input) and are
// read in its place: it shows the lower input's fields as its own and forwards every operation;
// subclasses add their work to the operations they replace.
#pragma once

#include "fields/field.h"

class VEKInputFilter : public VEKDataInput {
public:
  //! Takes over the lower input's numeric, categorical and extra field lists (the same field
  //! objects); the ordered list stays empty. The lower input is not owned unless ivOwnsLowerInput
  //! is set afterwards.
  VEKInputFilter(VEKDataInput* lower, long reserved);
  //! Deletes the lower input when it is owned.
  ~VEKInputFilter() override;

  InputType getInputType() const override { return VEK_IT_FILTER; }
  VEK_TableType getBaseTableType() const override;
  VEKDataInput* getLowerLevelInput() const override { return ivLowerInput; }
  short open() override;
  long getInputSize() override;
  int getNextRecord() override;
  int skipRecord(long n) override;
  VEK_State getState() const override;
  short rewind() override;
  void close() override;
  long getRecordNumber() const override;

  //! 1 when the filter deletes the lower input in its destructor.
  void setOwnsLowerInput(int owns) { ivOwnsLowerInput = owns; }

protected:
  VEKDataInput* ivLowerInput;
  int ivOwnsLowerInput = 0;
  //! Kept for the subclass; no effect here.
  long ivReserved;
};
