// Predicates: named comparisons of the current values of argument fields, kept in one process-wide
// registry (VEKPredicate) that is filled with the eight built-ins on first use. A record filter
// (record_filter.h) and the rules of a computed field are disjunctions (VEKPredicateDisjunction) of
// conjunctions of literals (VEKPredicateLiteral): a predicate that must or must not hold.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "common/array.h"
#include "db/records/argument_types.h"

class VEKField;
class VEKDataSourceInput;
class VEKRecordFilter;

//! The implementation of a predicate: nonzero when it holds for the current values of args.
using VEKPredicateFunction = int (*)(VEKField** args, long count);

class VEKPredicate {
public:
  //! An empty predicate, not registered.
  VEKPredicate() = default;
  //! Takes name (copied), function, types (owned from now on) and the argument count, and registers
  //! the predicate. rc 0, or -2 for a null or empty name, a null or empty type list, or a name
  //! already registered; the predicate then stays unregistered.
  VEKPredicate(short& rc, const char* name, VEKPredicateFunction function,
               VEKExtendedFieldTypes* types, long count);
  VEKPredicate(const VEKPredicate&) = delete;
  VEKPredicate& operator=(const VEKPredicate&) = delete;
  //! Frees the name and the type list; a registered predicate leaves the registry (its name stays
  //! taken, so a lookup then finds nothing).
  ~VEKPredicate();

  //! The predicate of name (the built-ins are registered first when not yet done), or null.
  static VEKPredicate* get(const char* name);
  //! A new array (the caller's) of the names of all registered predicates in index order; the
  //! texts stay the predicates'.
  static VEKArray<char*>* getPredicateNames();
  //! Registers the eight built-ins once; later calls do nothing.
  static void predicateDeclarations();

  const char* getName() const { return ivName.get(); }
  VEKPredicateFunction getFunction() const { return ivFunction; }
  const VEKExtendedFieldTypes* getArgumentTypes() const { return ivTypes; }
  long getArgumentCount() const { return ivCount; }

private:
  std::unique_ptr<char[]> ivName;
  VEKExtendedFieldTypes* ivTypes = nullptr;
  long ivCount = 0;
  VEKPredicateFunction ivFunction = nullptr;
  bool ivRegistered = false;
};

//! One literal: "+" (the predicate must hold) or "-" (it must not), over argument fields that
//! belong to the record source or to the filter's constants.
class VEKPredicateLiteral {
public:
  //! Reads sign, predicate name, argument count and argument lines; rc 0 or negative after a
  //! message (2002 sign, 2066 unknown predicate, 2001 count, 2009 argument, 2101/2102 check).
  VEKPredicateLiteral(short& rc, std::istream& in, VEKDataSourceInput* source,
                      VEKRecordFilter* filter);
  //! 1 when the literal is true for the current record.
  int evaluate() const;

private:
  int ivPositive = 1;
  VEKPredicateFunction ivFunction = nullptr;
  std::vector<VEKField*> ivArguments;
};

//! An OR of ANDs of literals.
class VEKPredicateDisjunction {
public:
  //! Reads d blocks of "conjunctions" m and m literals; rc 0 or negative (d <= 0 gives -2).
  VEKPredicateDisjunction(short& rc, long d, std::istream& in, VEKDataSourceInput* source,
                          VEKRecordFilter* filter);
  ~VEKPredicateDisjunction();
  //! 1 when some conjunction holds (an empty conjunction always does).
  int evaluate() const;
  //! Number of conjunctions.
  long getConjunctionCount() const { return static_cast<long>(ivConjunctions.size()); }

private:
  std::vector<std::vector<std::unique_ptr<VEKPredicateLiteral>>> ivConjunctions;
};
