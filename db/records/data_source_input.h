// The record source that owns its data (VEKDataSourceInput): state, record count, record limit,
// record filter and the computed fields told of every event; its subclasses only do the physical
// work (open2, getNextRecord2, skipRecord2, rewind2, close2). Also the operand resolution of
// predicates and computed fields and the text conversions of the matrix and file inputs.
#pragma once

#include <memory>
#include <vector>

#include "fields/field.h"
#include "db/records/record_filter.h"

//! How a source reads; each subclass gives the values their meaning (default 1).
enum VEK_CursorType : int32_t { VEK_CT_0 = 0, VEK_CT_1 = 1, VEK_CT_2 = 2 };

//! The events a source announces to its added fields, in the order of a pass.
enum VEK_InputEvent : long {
  VEK_EV_OPEN = 0,
  VEK_EV_RECORD = 1,
  VEK_EV_REJECTED = 2,
  VEK_EV_REWIND = 3,
  VEK_EV_CLOSE = 4
};

class VEKDataSourceInput : public VEKDataInput {
public:
  //! Deletes the record filter and the owned added fields; other added fields stay the caller's.
  ~VEKDataSourceInput() override;

  VEK_TableType getBaseTableType() const override { return ivBaseTableType; }
  //! Record number 0, event 0 to the added fields, then open2().
  short open() override;
  //! Each subclass counts its own records.
  long getInputSize() override = 0;
  //! The next record that passes the record filter, within the record limit; 0 when none.
  int getNextRecord() override;
  //! n records forward; rejected records are not counted.
  int skipRecord(long n) override;
  VEK_State getState() const override { return ivState; }
  //! -2 without a new message on a failed source whose failure left its error standing; 2049 on
  //! any other failed or closed source; else record number 0, event 3, rewind2().
  short rewind() override;
  //! From VEK_OK or VEK_END_OF_TABLE: event 4, close2(), VEK_CLOSED; otherwise nothing.
  void close() override;
  long getRecordNumber() const override { return ivRecordNumber; }

  //! Adds a field (a computed field): to its kind's list, to the added and to the ordered list.
  void addField(VEKField* field);
  //! addField for a field the source owns from now on (deleted with the source).
  void addOwnedField(VEKField* field);
  //! The added field of that name, or null.
  VEKField* findAddedField(const char* name) const;
  //! Maximum number of records delivered per pass; -1 no limit.
  void setRecordLimit(long limit) { ivRecordLimit = limit; }
  long getRecordLimit() const { return ivRecordLimit; }
  //! Replaces the record filter (owned from now on; null: every record passes).
  void setRecordFilter(VEKRecordFilter* filter) { ivRecordFilter.reset(filter); }
  VEKRecordFilter* getRecordFilter() const { return ivRecordFilter.get(); }
  VEK_CursorType getCursorType() const { return ivCursorType; }

protected:
  //! A closed source with no fields, no limit and no filter.
  explicit VEKDataSourceInput(VEK_CursorType type = VEK_CT_1) : ivCursorType(type) {}

  //! Opens the physical source and sets ivState.
  virtual short open2() = 0;
  //! Moves n records forward without delivering them; 1 when done, 0 otherwise.
  virtual int skipRecord2(long n) = 0;
  //! Reads the next physical record into the fields; 1 when read, 0 at the end or on failure
  //! (then ivState is VEK_END_OF_TABLE or VEK_FAIL).
  virtual int getNextRecord2() = 0;
  //! Repositions before the first record; 0 or a negative code.
  virtual short rewind2() = 0;
  //! Releases the physical source.
  virtual void close2() = 0;

  //! Refreshes every added field with the event; 1.
  int notifyFields(long event);

  int ivHasNonLocalCompFields = 0;
  VEK_TableType ivBaseTableType = VEK_TT_FILE;
  VEK_State ivState = VEK_CLOSED;
  long ivRecordNumber = 0;
  long ivRecordLimit = -1;
  VEK_CursorType ivCursorType;
  std::unique_ptr<VEKRecordFilter> ivRecordFilter;
  VEKArray<VEKField*> ivAddedFields{nullptr, 2};
  //! The added fields the source owns; deleted after the subclass let go of its own fields.
  std::vector<std::unique_ptr<VEKField>> ivOwnedAddedFields;

private:
  bool limitReached() const { return ivRecordLimit >= 0 && ivRecordNumber >= ivRecordLimit; }
};

//! Turns an argument line into a field: "C" then "num"/"cont" (a new numeric constant of the real
//! after the word) or "cat" (a new categorical constant of the text from the second character after
//! the word), appended to *constants (created when null); else the rest names a field of the
//! source. 1 with *field set, else 0 (*field null).
int vekResolveFieldOperand(VEKDataInput* source, const char* operand,
                           VEKArray<VEKField*>** constants, VEKField** field);
//! The same for operands that must be numeric: a numeric field, or "C" followed by "cont".
int vekResolveNumericOperand(VEKDataInput* source, const char* operand,
                             VEKArray<VEKField*>** constants, VEKField** field);

//! 1 when text is null or holds only blanks, else 0.
int vekIsBlank(const char* text);
//! A decimal integer followed by blanks only; ok 0 and result 0 otherwise.
long vekParseLong(const char* text, int& ok);
//! A real (C library form) followed by blanks only; ok 0 and result 0 otherwise.
double vekParseDouble(const char* text, int& ok);
