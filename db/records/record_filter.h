// The record filter a record source owns: a condition on the current record that decides whether
// the source delivers it. The predicates that make up a filter are read from parameter files; this
// base holds what the sources need of it, a virtual test of the current record.
#pragma once

class VEKRecordFilter {
public:
  VEKRecordFilter() = default;
  VEKRecordFilter(const VEKRecordFilter&) = delete;
  VEKRecordFilter& operator=(const VEKRecordFilter&) = delete;
  //! Virtual: the source deletes its filter through this base.
  virtual ~VEKRecordFilter() = default;
  //! 1 when the current record passes; this base lets every record pass.
  virtual int evaluate() { return 1; }
};
