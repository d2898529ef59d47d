// Computed fields: the field descriptions whose value is computed record by record from other
// fields of the same source and from constants, and the reader of their parameter-file form. Kind
// "function" calls a function of the libraries (computed_function.h); kind "rules" holds rules
// guarded by predicate disjunctions (the file has no syntax for rules, so such a field is never
// present); the kinds "discr" and "value" look up registered tables (lookup_computation.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "fields/field.h"
#include "db/records/computed_function.h"

class VEKDataSourceInput;
class VEKPredicateDisjunction;

//! Kind "function": calls the function with its arguments for every event of the source; the
//! function keeps its state (a window, a text buffer) in one word between events.
class VEKComputedFunctionDescr : public VEKFieldDescr {
public:
  //! A description over no arguments yet; nonLocal 1 when the function is not local.
  VEKComputedFunctionDescr(VEKComputedFunctionPtr function, long nonLocal);
  //! Releases the function's state (as its close event does), the constants and the argument list.
  ~VEKComputedFunctionDescr() override;
  //! Passes the event to the function; event 0 sets the width the function gives.
  int computeValue(void* value, long event) override;

  //! Sets the function (while no event has been passed yet).
  void setFunction(VEKComputedFunctionPtr function) { ivFunction = function; }
  //! Where the argument resolution puts the constants it makes (owned here).
  VEKArray<VEKField*>** constantsSlot() { return &ivConstants; }
  //! Appends an argument field (not owned unless it is one of the constants).
  void addArgument(VEKField* field) { ivArguments.push_back(field); }
  VEKField** getArguments() { return ivArguments.data(); }
  long getArgumentCount() const { return static_cast<long>(ivArguments.size()); }

private:
  VEKArray<VEKField*>* ivConstants = nullptr;
  std::vector<VEKField*> ivArguments;
  VEKComputedFunctionPtr ivFunction;
  void* ivState = nullptr;
};

//! The function of a rule: computes the value from the arguments; 1 when present.
using VEKRuleFunction = int (*)(VEKField** args, long count, void* value, long* width);

//! Kind "rules": the first rule whose condition holds computes the value; none: missing.
class VEKRulesDescr : public VEKFieldDescr {
public:
  VEKRulesDescr();
  ~VEKRulesDescr() override;
  //! Event 1 only; other events change nothing.
  int computeValue(void* value, long event) override;
  //! Appends a rule (the condition becomes owned).
  void addRule(VEKPredicateDisjunction* condition, VEKRuleFunction function);

private:
  struct Rule;
  std::vector<VEKField*> ivArguments;
  std::vector<Rule> ivRules;
};

//! Reads a computation of a categorical field ("cat", "bin"): the kind token and its definition.
//! 0 with the new description (the caller's), or negative with description null after a message.
short vekReadCategoricalComputation(std::istream& in, char* fieldName, VEK_FieldType kind,
                                    VEK_Cardinality cardinality, VEKDataSourceInput* source,
                                    VEKFieldDescr*& description);
//! The same for a numeric field ("cont", "discr-num", "num").
short vekReadNumericComputation(std::istream& in, char* fieldName, VEK_FieldType kind,
                                VEK_Cardinality cardinality, VEKDataSourceInput* source,
                                VEKFieldDescr*& description);
