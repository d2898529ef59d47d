// The record filter a record source owns: a condition on the current record that decides whether
// the source delivers it. Read from a parameter file it is a disjunction of conjunctions of
// predicate literals (db/records/predicate.h) with the constant fields its literals compare
// against; a filter built without a disjunction lets every record pass.
#pragma once

#include <iosfwd>
#include <memory>

#include "common/array.h"

class VEKField;
class VEKDataSourceInput;
class VEKPredicateDisjunction;

class VEKRecordFilter {
public:
  //! A filter that lets every record pass.
  VEKRecordFilter();
  //! Reads d disjunction blocks over the fields of source. On error rc is negative and the filter
  //! holds nothing (what was read is deleted).
  VEKRecordFilter(short& rc, long d, std::istream& in, VEKDataSourceInput* source);
  VEKRecordFilter(const VEKRecordFilter&) = delete;
  VEKRecordFilter& operator=(const VEKRecordFilter&) = delete;
  //! Virtual: the source deletes its filter through this base. Deletes the disjunction, then the
  //! constant fields.
  virtual ~VEKRecordFilter();
  //! 1 when the current record passes.
  virtual int evaluate();

  //! Where the literals put the constant fields they make (owned by the filter).
  VEKArray<VEKField*>** constantsSlot() { return &ivConstants; }

private:
  void deleteConstants();

  VEKArray<VEKField*>* ivConstants = nullptr;
  std::unique_ptr<VEKPredicateDisjunction> ivDisjunction;
};
