// The association-rule settings that are not plain numbers: a taxonomy path (child and parent
// columns of a taxonomy table read through a record source, with their levels) and item
// constraints (including or excluding, a disjunction of conjunctions of item conditions).
#pragma once

#include <iosfwd>
#include <memory>

#include "common/array.h"
#include "fields/categorical_field.h"
#include "common/string.h"
#include "db/records/data_source_input.h"

//! One taxonomy: the record source of its table (owned), the path fields in path order (child
//! first; they belong to the source), their levels and whether the mapping is recursive.
class VEKDTaxonomyPath {
public:
  //! Takes source; keeps copies of the two lists (same items).
  VEKDTaxonomyPath(VEKDataSourceInput* source, const VEKArray<VEKCategoricalField*>* fields,
                   const VEKArray<long>* levels, long recursive);
  //! Reads an input description, "taxonomy-path-fields", a count n and n pairs of a level and a
  //! categorical field's name line. rc 0, else negative after a message (2001, 2032, ...).
  VEKDTaxonomyPath(short& rc, std::istream& in);
  VEKDTaxonomyPath(const VEKDTaxonomyPath&) = delete;
  VEKDTaxonomyPath& operator=(const VEKDTaxonomyPath&) = delete;
  ~VEKDTaxonomyPath();

  VEKDataSourceInput* getSource() const { return ivSource.get(); }
  const VEKArray<VEKCategoricalField*>& getPathFields() const { return ivFields; }
  const VEKArray<long>& getLevels() const { return ivLevels; }
  long isRecursive() const { return ivRecursive; }

private:
  std::unique_ptr<VEKDataSourceInput> ivSource;
  VEKArray<VEKCategoricalField*> ivFields{nullptr, 2};
  VEKArray<long> ivLevels{0, 2};
  long ivRecursive = 1;
};

//! One condition of a conjunction: the item equals the text.
struct VEKDItemCondition {
  long op = 0;     //!< 0 "equal", the only operator
  char* item = nullptr; //!< owned
  ~VEKDItemCondition() { delete[] item; }
};

//! Item constraints: type 1 including ("+"), 0 excluding ("-"); a disjunction of conjunctions.
class VEKDItemConstraints {
public:
  using Conjunction = VEKArray<VEKDItemCondition*>;

  //! One single-item conjunction per name, in order.
  VEKDItemConstraints(long type, const VEKArray<VEKString>* items);
  //! Reads the sign, the number of conjunctions and each conjunction ("conjunctions", the number
  //! of items, the item lines "equal <text>"). rc is set only on error (negative, after a message).
  VEKDItemConstraints(short& rc, std::istream& in);
  VEKDItemConstraints(const VEKDItemConstraints&) = delete;
  VEKDItemConstraints& operator=(const VEKDItemConstraints&) = delete;
  ~VEKDItemConstraints();

  long getType() const { return ivType; }
  const VEKArray<Conjunction*>& getConjunctions() const { return ivConjunctions; }
  //! Writes the debug dump to out.
  void dump(std::ostream& out) const;
  //! Writes the debug dump to standard output.
  void dump() const;

private:
  long ivType = 1;
  VEKArray<Conjunction*> ivConjunctions{nullptr, 2};
};
