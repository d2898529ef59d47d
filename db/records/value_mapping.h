// Lookup tables read through a record source: the name mapping that gives the values of a field
// their descriptions, and the value mapping that maps a tuple of argument values to a value of
// another field through a dense index (mixed-radix index of the tuple, then a table of tuples in
// order of first occurrence). Value mappings may be registered by name for computed fields.
#pragma once

#include <iosfwd>
#include <memory>

#include "common/array.h"
#include "fields/categorical_field.h"
#include "common/hash_table.h"
#include "common/string.h"
#include "db/records/data_source_input.h"

//! The name mapping over a table: a record source, its argument field and its description field.
//! The source is owned; the fields belong to it. Not copyable (the source has one owner).
class VEKDSourceNameMapping : public VEKDNameMapping {
public:
  //! No source, no fields.
  VEKDSourceNameMapping() = default;
  //! Takes source and looks the two names up among all its fields: the first field named
  //! argumentName, then a later field named descriptionName. rc: 2009 when one is missing, else
  //! unchanged.
  VEKDSourceNameMapping(short& rc, VEKDataSourceInput* source, const VEKString& argumentName,
                        const VEKString& descriptionName);
  //! Reads an input description, then "argument-field" and "description-field" with their name
  //! lines. rc 0, or negative after a message (2001, 2010, 2032 or the description's).
  VEKDSourceNameMapping(short& rc, std::istream& in);
  VEKDSourceNameMapping(const VEKDSourceNameMapping&) = delete;
  VEKDSourceNameMapping& operator=(const VEKDSourceNameMapping&) = delete;
  ~VEKDSourceNameMapping() override;

  void get(VEKDataInput*& source, const VEKField*& argument,
           const VEKField*& description) const override;
  //! The same with a categorical description field.
  void get(VEKDataInput*& source, const VEKField*& argument,
           const VEKCategoricalField*& description) const;
  //! As above, but the argument is null unless the argument field is categorical (kind 0).
  void get(VEKDataInput*& source, const VEKCategoricalField*& argument,
           const VEKCategoricalField*& description) const;
  //! The source's name, or null without source.
  const char* getName() const;

private:
  VEKDataSourceInput* ivSource = nullptr;
  VEKField* ivArgument = nullptr;
  VEKCategoricalField* ivDescription = nullptr;
};

//! Maps the values of one or more argument fields to the value of a value field. Lookups after
//! initialize never touch the source: each argument value is a hash lookup in its field's value
//! table, the tuple a hash lookup of its mixed-radix index. Not copyable (the source and arrays
//! have one owner).
class VEKDValueMapping {
public:
  //! No row matches the argument values.
  static constexpr long kNoMatch = -10;

  //! Status -2, not initialized, nothing held.
  VEKDValueMapping();
  //! Takes source and resolves each argument name, then the value name (numeric field first, then
  //! categorical). rc and status 0, or rc = 2009's code with status -2.
  VEKDValueMapping(short& rc, VEKDataSourceInput* source, const VEKArray<VEKString>* argumentNames,
                   const VEKString& valueName);
  //! Reads an input description, "argument-fields" with a count and the name lines, "value-field"
  //! and its name line. rc and status 0, or negative after a message.
  VEKDValueMapping(short& rc, std::istream& in);
  VEKDValueMapping(const VEKDValueMapping&) = delete;
  VEKDValueMapping& operator=(const VEKDValueMapping&) = delete;
  //! Deletes the source (and forgets a registration).
  ~VEKDValueMapping();

  //! Loads the table (two passes over the source). 1 when already done; the rewind's code on
  //! success; negative after message 2121, 2029 or 2122.
  short initialize(const char* context);
  //! The mixed-radix index of the current values of fields taken as values of the argument fields
  //! in order; an unknown or missing value is the digit radix - 1. -1 when not initialized or when
  //! count is not the number of argument fields.
  long indexOfAllArgValues(long count, VEKField* const* fields) const;
  //! The value index for the current values of fields: >= 0 found (value set), kNoMatch when no row
  //! holds these values, another negative number when the matching row's value was missing.
  long evalCurrentRecord(long count, VEKField* const* fields, double& value) const;
  //! The same giving the value text (owned by the value field's table).
  long evalCurrentRecord(long count, VEKField* const* fields, const char*& value) const;

  void get(VEKDataInput*& source, const VEKArray<VEKField*>*& arguments, const VEKField*& value) const;
  const char* getName() const;
  short getStatus() const { return ivStatus; }
  long isInitialized() const { return ivInitialized; }

  //! Registers mapping under name for the computed fields of kind "value" (not owned; the
  //! mapping forgets it when destroyed, the name stays taken). 0, or -2 after message 2013.
  static short registerAs(const char* name, VEKDValueMapping* mapping);
  //! The mapping registered under name, or null.
  static VEKDValueMapping* get(const char* name);

private:
  short resolve(const VEKArray<VEKString>* argumentNames, const VEKString& valueName);
  long valueIndexOf(long count, VEKField* const* fields) const;

  short ivStatus = -2;
  long ivInitialized = 0;
  VEKHashTable ivTupleTable{10, 0.6};
  std::unique_ptr<VEKArray<long>> ivValueIndexes;
  std::unique_ptr<VEKArray<long>> ivRadixes;
  std::unique_ptr<VEKDataSourceInput> ivSource;
  std::unique_ptr<VEKArray<VEKField*>> ivArguments;
  VEKField* ivValue = nullptr;
};
