// Computed fields of the kinds "discr" and "value": a lookup of the argument's value in the
// interval table of a registered discretization, and a lookup of the arguments' values in a
// registered value mapping with an optional default value for tuples no row holds.
#pragma once

#include <iosfwd>
#include <string>

#include "fields/field.h"
#include "db/records/discretization.h"

class VEKDataSourceInput;
class VEKDValueMapping;

//! Kind "discr": the interval table (a copy loaded when the field was read) and its argument.
class VEKDiscretizationDescr : public VEKFieldDescr {
public:
  explicit VEKDiscretizationDescr(bool categorical) : ivCategorical(categorical) {}
  ~VEKDiscretizationDescr() override;
  //! Event 1: the value of the interval that takes the argument; missing when the interval's value
  //! is missing or the argument is. Other events change nothing.
  int computeValue(void* value, long event) override;

  VEKArray<VEKField*>** constantsSlot() { return &ivConstants; }
  void setArgument(VEKField* argument) { ivArgument = argument; }
  VEKIntervalTable& table() { return ivTable; }

private:
  bool ivCategorical;
  VEKArray<VEKField*>* ivConstants = nullptr;
  VEKField* ivArgument = nullptr;
  VEKIntervalTable ivTable;
};

//! Kind "value": a value mapping (not owned) over the argument fields, with an optional default.
class VEKValueMappingDescr : public VEKFieldDescr {
public:
  VEKValueMappingDescr(bool categorical, VEKDValueMapping* mapping)
      : ivCategorical(categorical), ivMapping(mapping) {}
  ~VEKValueMappingDescr() override;
  //! Event 1: the mapped value; the default when no row matches and one is set; else missing.
  int computeValue(void* value, long event) override;

  VEKArray<VEKField*>** constantsSlot() { return &ivConstants; }
  void addArgument(VEKField* argument) { ivArguments.push_back(argument); }
  //! Sets the default from its text; false when it does not count as set (blank, or no number).
  bool setDefault(const char* text);

private:
  //! The mapped value (a text pointer or a real) into value; the default when no row matches.
  template <class T>
  int mapInto(void* value, T defaultValue);

  bool ivCategorical;
  VEKDValueMapping* ivMapping;
  VEKArray<VEKField*>* ivConstants = nullptr;
  std::vector<VEKField*> ivArguments;
  std::string ivDefaultText;
  double ivDefaultReal = 0.0;
  bool ivDefaultSet = false;
};

//! Reads the definition of a "discr" computation (after its kind token) for the field fieldName.
//! 0 with description set, else negative after a message.
short vekReadDiscretizationComputation(std::istream& in, const char* fieldName, VEK_FieldDataType type,
                                       VEK_Cardinality cardinality, VEKDataSourceInput* source,
                                       VEKFieldDescr*& description);
//! The same for a "value" computation; the rest of the mapping's initialize code on success.
short vekReadValueMappingComputation(std::istream& in, const char* fieldName, VEK_FieldDataType type,
                                     VEK_Cardinality cardinality, VEKDataSourceInput* source,
                                     VEKFieldDescr*& description);
