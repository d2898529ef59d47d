// The categorical input variables of one linear regression: each variable's members (distinct
// values) and the position of its indicator columns, one column per member holding 1.0 in a record
// with that value and 0.0 otherwise. The table is filled from the input data (which also yields the
// statistics of the dependent field), from a stored training result, or member by member; it then
// encodes records, writes an output table with the indicator columns added, and names the columns.
#pragma once

#include <memory>
#include <vector>

#include "common/array.h"
#include "common/string.h"

class VEKDataInput;
class VEKOutputCursor;
class VEKField;

//! One categorical variable and its members in the order they were first seen.
class VEKStatVariable {
public:
  //! The most members a variable holds; a further one is refused.
  static constexpr int kMaxMembers = 32;

  explicit VEKStatVariable(const char* name);

  //! Appends a copy of text: 0, or -2 when the variable holds kMaxMembers already.
  short addMember(const char* text);
  //! 0 when an equal member exists, else addMember.
  short addMemberIfNew(const char* text);
  //! The indicator column of the member equal to text (exact compare), -1 when none is.
  int getColumn(const char* text) const;
  //! The text of member index; null outside 0 to count - 1.
  const char* getMember(int index) const;
  int getMemberCount() const { return static_cast<int>(members.size()); }
  const char* getName() const { return name.c_str(); }
  int getOffset() const { return offset; }
  void setOffset(int value) { offset = value; }
  //! Trace lines of the name, each member and the offset.
  void trace() const;

private:
  VEKString name;
  int offset = 0;
  std::vector<VEKString> members;
};

//! The categorical variables of one regression, with the statistics of its dependent field.
class VEKStatVariables {
public:
  VEKStatVariables() = default;
  VEKStatVariables(const VEKStatVariables&) = delete;
  VEKStatVariables& operator=(const VEKStatVariables&) = delete;

  //! Appends a variable of that name (no check for an existing one): 0, or -2.
  short addVariable(const char* name);
  //! 0 when a variable of that name exists, else addVariable.
  short addVariableIfNew(const char* name);
  //! Adds the member to the variable of that name, appending the variable first when there is none.
  //! A member beyond the most a variable holds is dropped.
  void addMember(const char* variableName, const char* text);
  //! The indicator column of that member, -1 when the variable or the member is absent.
  int getColumn(const char* variableName, const char* text) const;
  //! Sets each variable's offset to the member counts before it and the total to all of them; must
  //! run after the last member was added and before columns, labels or indicators are asked for.
  void computeOffsets();

  //! One pass over source: the categorical fields of names (from first on) become variables with
  //! the values seen as members, and names[0], the dependent field, gives mean, standard deviation
  //! and the two flags. categoricalCount receives the number of categorical fields, which stand
  //! last in names afterwards. 0, the source's open status, or the status of 7279 (fewer valid
  //! dependent values than names) or 7280 (no variance).
  short loadInputData(VEKDataInput& source, VEKArray<char*>& names, int& categoricalCount, int first);
  //! Writes the record's indicator values into vector from start on: zeros, then 1.0 at the
  //! column of each categorical field's member. fields[first + i] is the field of variable i.
  short encodeRecord(const VEKArray<VEKField*>& fields, int first, double* vector, int start) const;
  //! Copies every record of source to cursor, the fields of names followed by one numeric column
  //! per member named "variable(member)": 0, or a negative status.
  short writeIndicatorTable(VEKDataInput& source, const VEKArray<char*>& names, VEKOutputCursor* cursor,
                            int first) const;
  //! Reorders names so that the categorical fields from first on stand last (in their order among
  //! themselves); count receives their number.
  static void moveCategoricalFieldsLast(VEKDataInput& source, VEKArray<char*>& names, int& count, int first);

  //! A new label "variable(member)" for the flat indicator index, which then advances by one; null
  //! (and only the advance) for a negative index. The table must hold a variable.
  VEKString* getMemberLabel(int& index) const;
  //! The variable name and member text of the flat index, which then advances by one; both null for
  //! a negative index, the text null past the variable's members.
  void memberAt(int& index, const char*& variableName, const char*& memberText) const;
  //! The member count of the variable at index, which then advances by one; -1 outside the table.
  int nextMemberCount(int& index) const;
  //! Traces every variable.
  void trace() const;

  int getVariableCount() const { return static_cast<int>(variables.size()); }
  const VEKStatVariable* getVariable(int i) const;
  int getTotalColumns() const { return totalColumns; }
  double getDependentMean() const { return dependentMean; }
  double getDependentStdDev() const { return dependentStdDev; }
  //! 1.0 while the dependent field never held a value between its extremes.
  double getTwoValueFlag() const { return twoValueFlag; }
  //! 1.0 when both extremes hold more than a tenth of the values, or together more than half.
  double getExtremeShareFlag() const { return extremeShareFlag; }
  //! The shares of the dependent values at the minimum and at the maximum.
  double getMinimumShare() const { return minimumShare; }
  double getMaximumShare() const { return maximumShare; }

private:
  VEKStatVariable* find(const char* name) const;
  //! The variable whose indicator columns hold the flat index (index >= 0).
  const VEKStatVariable* variableOfIndex(int index) const;

  std::vector<std::unique_ptr<VEKStatVariable>> variables;
  int totalColumns = 0;
  double dependentMean = 0.0;
  double dependentStdDev = 0.0;
  double twoValueFlag = 0.0;
  double extremeShareFlag = 0.0;
  double minimumShare = 0.0;
  double maximumShare = 0.0;
};
