// Discretizations: a table of intervals read through a record source (upper boundary, whether the
// boundary is excluded, the interval's value) registered process-wide under the source's name,
// and the interval table a computed field loads from it and looks values up in (binary search).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/data_source_input.h"

//! The intervals of a discretization in ascending boundary order, and the default entry for values
//! above the last boundary (or for every value when there are no intervals).
class VEKIntervalTable {
public:
  struct Entry {
    double boundary = 0.0;
    bool open = false;   //!< the boundary itself is not in the interval
    std::string text;    //!< the value of a categorical result
    double real = 0.0;   //!< the value of a numeric result
    bool present = false;
  };

  //! Adds a row read in order: a row without boundary gives the default when none was given yet;
  //! a row whose boundary is already held is ignored (the first row of a boundary wins).
  void addRow(bool hasBoundary, const Entry& row);
  //! The entry that takes x: the first interval whose boundary is above x, or equal to x and not
  //! open; else the default entry.
  const Entry& lookup(double x) const;
  //! The kept intervals without the default entry.
  const std::vector<Entry>& intervals() const { return ivIntervals; }
  const Entry& defaultEntry() const { return ivDefault; }

private:
  std::vector<Entry> ivIntervals;
  Entry ivDefault;
  bool ivDefaultTaken = false;
};

//! A discretization: the record source of its interval table (owned) and its three fields.
//! Registered under the source's name when built from a stream; not copyable.
class VEKDDiscretization {
public:
  VEKDDiscretization() = default;
  //! Reads an input description, then "boundary-field", "interval-flag-field" and "value-field"
  //! with their name lines, and registers under the source's name. rc 0, else -2 after a message
  //! (2001, 2163, 2032, 2009, 2013); a failed discretization is not registered.
  VEKDDiscretization(short& rc, std::istream& in);
  VEKDDiscretization(const VEKDDiscretization&) = delete;
  VEKDDiscretization& operator=(const VEKDDiscretization&) = delete;
  //! Deletes the source; a registered discretization is forgotten (its name stays taken).
  ~VEKDDiscretization();

  //! The discretization registered under name, or null.
  static const VEKDDiscretization* get(const char* name);
  void get(VEKDataInput*& source, const VEKNumericField*& boundary, const VEKCategoricalField*& flag,
           const VEKField*& value) const;

  //! Opens the source (every value seen as it is), reads the rows into table and closes it;
  //! values as texts when categorical, else as reals. The open's code when negative, else 0.
  short load(VEKIntervalTable& table, bool categorical) const;

private:
  std::unique_ptr<VEKDataSourceInput> ivSource;
  VEKNumericField* ivBoundary = nullptr;
  VEKCategoricalField* ivFlag = nullptr;
  VEKField* ivValue = nullptr;
};
