/*
 * Turns categorical input fields into 0/1 indicator columns, one per member text, and gathers the
 * dependent field's mean, deviation and extreme shares in the same pass. loadInputData moves the
 * categorical names to the end of the list, registers a variable for each, collects their texts
 * while reading the records and then gives the variables their column offsets. encodeRecord and
 * writeIndicatorTable use those offsets to place the ones, and the label lookups turn a column
 * index back into variable and member. The offsets hold only after computeOffsets, which must run
 * again when members are added later.
 */
#include "stats/stat_variables.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "fields/field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/output_cursor.h"
#include "stats/stat_trace.h"

std::string vekStatRealText(double v) {
  // Sign, 15 digits, point and a three-digit exponent take at most 22 characters, so 40 also holds
  // the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

namespace {

constexpr char kVariablesSource[] = "veksscva";
constexpr long kVariablesNoMemory = 7219;
constexpr long kTooFewValues = 7279;
constexpr long kNoVariance = 7280;
// An absolute limit, not scaled to the values: a dependent field with a standard deviation below
// 1e-9 counts as constant.
constexpr double kVarianceFloor = 1e-18;
constexpr long kIndicatorWidth = 14;

short fail(long number) {
  if (VEKMsg::instanceExists())
    return VEKMsg::getInstance().iexception(-2, VEK_COMP_STAT, number);
  return -2;
}

//! The text of a field's current value, null when it has none.
const char* valueText(const VEKField* field) {
  if (field == nullptr)
    return nullptr;
  const char* text = nullptr;
  if (!field->getValueText(text))
    return nullptr;
  return text;
}

// Gives "REGION(North)" for variable REGION and member North; a null member leaves the parentheses
// empty.
std::string label(const char* variable, const char* member) {
  return std::string(variable) + "(" + (member != nullptr ? member : "") + ")";
}

//! The running statistics of the dependent field.
struct DependentStats {
  long count = 0;
  double mean = 0.0;
  double meanOfSquares = 0.0;
  double maximum = 0.0;
  double minimum = 0.0;
  long atMaximum = 0;
  long atMinimum = 0;
  double twoValues = 0.0;

  // Updates the statistics value by value, so no record has to be kept. For 5, 5, 8 the mean ends
  // at 6 and the mean of squares at 38, which gives the variance 38 - 36 = 2; the minimum 5 was
  // met twice and the maximum 8 once.
  void add(double x) {
    ++count;
    // The first value is both extremes at once, so later values can be compared without a special
    // starting value.
    if (count == 1) {
      mean = x;
      meanOfSquares = x * x;
      maximum = minimum = x;
      atMaximum = atMinimum = 1;
      twoValues = 1.0;
      return;
    }
    const double k = static_cast<double>(count);
    mean = ((k - 1) * mean + x) / k;
    meanOfSquares = ((k - 1) * meanOfSquares + x * x) / k;
    // Both extremes are tested for each value, because while all values are equal one value counts
    // towards both. A new extreme starts its count again at 1.
    if (x == maximum) {
      ++atMaximum;
    } else if (x > maximum) {
      if (maximum != minimum)
        twoValues = 0.0;
      maximum = x;
      atMaximum = 1;
    }
    if (x == minimum) {
      ++atMinimum;
    } else if (x < minimum) {
      if (maximum != minimum)
        twoValues = 0.0;
      minimum = x;
      atMinimum = 1;
    }
  }
};

} // namespace

// ---- VEKStatVariable ------------------------------------------------------------------------------

VEKStatVariable::VEKStatVariable(const char* name) : name(name != nullptr ? name : "") { members.reserve(8); }

short VEKStatVariable::addMember(const char* text) {
  if (getMemberCount() >= kMaxMembers)
    return -2;
  members.emplace_back(text != nullptr ? text : "");
  return 0;
}

// The search is by text within this variable only, so two variables may hold the same member text
// in different columns.
short VEKStatVariable::addMemberIfNew(const char* text) {
  if (getColumn(text) >= 0)
    return 0;
  return addMember(text);
}

// The result is a column of the whole indicator vector, not a position within the variable: with
// offset 2 the second member gives 3. A null text, as for a field without a value, gives -1.
int VEKStatVariable::getColumn(const char* text) const {
  if (text == nullptr)
    return -1;
  for (int m = 0; m < getMemberCount(); ++m)
    if (members[static_cast<size_t>(m)] == text)
      return offset + m;
  return -1;
}

const char* VEKStatVariable::getMember(int index) const {
  if (index < 0 || index >= getMemberCount())
    return nullptr;
  return members[static_cast<size_t>(index)].c_str();
}

void VEKStatVariable::trace() const {
  vekStatTrace(kVariablesSource, std::string("Variable :") + name.c_str());
  for (const VEKString& member : members)
    vekStatTrace(kVariablesSource, std::string("Var member :") + member.c_str());
  vekStatTrace(kVariablesSource, "Offset :" + std::to_string(offset));
}

// ---- VEKStatVariables -----------------------------------------------------------------------------

short VEKStatVariables::addVariable(const char* name) {
  // No check for an existing name is made here; find returns the first variable of a name.
  try {
    variables.push_back(std::make_unique<VEKStatVariable>(name));
  } catch (const std::bad_alloc&) {
    return -2;
  }
  return 0;
}

short VEKStatVariables::addVariableIfNew(const char* name) { return find(name) ? 0 : addVariable(name); }

// Creates the variable when the name is unknown. Offsets are left as they were, so computeOffsets
// has to follow before columns are used.
void VEKStatVariables::addMember(const char* variableName, const char* text) {
  VEKStatVariable* variable = find(variableName);
  if (variable == nullptr) {
    if (addVariable(variableName) != 0)
      return;
    variable = variables.back().get();
  }
  variable->addMemberIfNew(text);
}

int VEKStatVariables::getColumn(const char* variableName, const char* text) const {
  const VEKStatVariable* variable = find(variableName);
  return variable ? variable->getColumn(text) : -1;
}

// Lays the variables' members side by side in table order: member counts 2, 3 and 1 give offsets
// 0, 2 and 5 and a total of 6 columns.
void VEKStatVariables::computeOffsets() {
  int total = 0;
  for (auto& variable : variables) {
    variable->setOffset(total);
    total += variable->getMemberCount();
  }
  totalColumns = total;
}

const VEKStatVariable* VEKStatVariables::getVariable(int i) const {
  if (i < 0 || i >= getVariableCount())
    return nullptr;
  return variables[static_cast<size_t>(i)].get();
}

VEKStatVariable* VEKStatVariables::find(const char* name) const {
  // A null name is looked up as the empty name, matching how the constructor stores it.
  const std::string wanted = name != nullptr ? name : "";
  for (const auto& variable : variables)
    if (wanted == variable->getName())
      return variable.get();
  return nullptr;
}

// Works from the end and swaps each other field with the nearest categorical one before it, never
// touching positions below first. With first 1, y, a, x, b, z (a and b categorical) becomes y, z,
// x, a, b and count 2: categorical fields keep their order, the others may not.
void VEKStatVariables::moveCategoricalFieldsLast(VEKDataInput& source, VEKArray<char*>& names, int& count,
                                                 int first) {
  std::unique_ptr<VEKArray<VEKField*>> fields(source.getFields(names));
  count = 0;
  if (!fields)
    return;
  auto categorical = [&](long i) {
    VEKField* field = fields->get(i);
    return field != nullptr && field->isCategorical();
  };
  for (long i = fields->getCount() - 1; i >= first; --i) {
    if (categorical(i)) {
      ++count;
      continue;
    }
    long j = i - 1;
    while (j >= first && !categorical(j))
      --j;
    if (j >= first) {
      VEKField* field = fields->get(i);
      fields->setAt(i, fields->get(j));
      fields->setAt(j, field);
      // The caller's name list is swapped in step with the fields, so that both describe the same
      // order.
      char* name = names.get(i);
      names.setAt(i, names.get(j));
      names.setAt(j, name);
      ++count;
    } else if (count == 0) {
      // Nothing categorical stands at or before this position and none was found behind it, so the
      // scan can stop.
      break;
    }
  }
}

short VEKStatVariables::loadInputData(VEKDataInput& source, VEKArray<char*>& names, int& categoricalCount,
                                      int first) {
  const long n = names.getCount();
  moveCategoricalFieldsLast(source, names, categoricalCount, first);
  // Fetched again because the move may have changed the order of the names; positions below refer
  // to the new order.
  std::unique_ptr<VEKArray<VEKField*>> fields(source.getFields(names));
  if (!fields)
    return fail(kVariablesNoMemory);
  const short opened = source.open();
  if (opened < 0) {
    vekStatTrace(kVariablesSource, "Error loading input data ");
    return opened;
  }
  // For five names with two categorical ones this is 3, and positions 3 and 4 become variables.
  const long firstCategorical = n - categoricalCount;
  for (long i = firstCategorical; i < n; ++i) {
    const short rc = addVariable(names.get(i));
    if (rc != 0) {
      source.close();
      return rc;
    }
  }
  // The variables just appended stand last in the table.
  const size_t base = variables.size() - static_cast<size_t>(categoricalCount);
  DependentStats dependent;
  while (source.getNextRecord()) {
    // Members are collected even from a record whose dependent field has no value; such a record
    // is only left out of the dependent statistics.
    for (long i = firstCategorical; i < n; ++i) {
      const char* text = valueText(fields->get(i));
      if (text != nullptr)
        variables[base + static_cast<size_t>(i - firstCategorical)]->addMemberIfNew(text);
    }
    double x = 0.0;
    // The dependent field is the one at position 0.
    VEKField* target = fields->get(0);
    if (target != nullptr && target->getValueReal(x))
      dependent.add(x);
  }
  // At least as many dependent values as names are required; with a non-empty list this also keeps
  // the divisions by count below from dividing by zero.
  if (dependent.count < n) {
    source.close();
    return fail(kTooFewValues);
  }
  // Rounding can make the difference slightly negative, which would spoil the square root.
  const double variance = std::fabs(dependent.meanOfSquares - dependent.mean * dependent.mean);
  if (variance < kVarianceFloor) {
    source.close();
    return fail(kNoVariance);
  }
  dependentMean = dependent.mean;
  dependentStdDev = std::sqrt(variance);
  twoValueFlag = dependent.twoValues;
  minimumShare = static_cast<double>(dependent.atMinimum) / static_cast<double>(dependent.count);
  maximumShare = static_cast<double>(dependent.atMaximum) / static_cast<double>(dependent.count);
  vekStatTrace(kVariablesSource, " percent mincount=" + vekStatRealText(minimumShare));
  vekStatTrace(kVariablesSource, " percent maxcount=" + vekStatRealText(maximumShare));
  // Of 20 values, 3 at each extreme give 0.15 and 0.15 and set the flag; 1 and 10 give a sum of
  // 0.55 and set it too; 2 and 2 give exactly 0.1 each and do not.
  extremeShareFlag = ((minimumShare > 0.1 && maximumShare > 0.1) || minimumShare + maximumShare > 0.5) ? 1.0 : 0.0;
  source.close();
  // Has to wait until the last record is read, since each new member shifts the columns of the
  // variables after it.
  computeOffsets();
  if (vekStatTracing(VEKTRC_ALL))
    trace();
  return 0;
}

// Variable i is paired with the field at first + i, so first is the position of the first
// variable's field and both orders must agree. The vector needs room for totalColumns values from
// start on.
short VEKStatVariables::encodeRecord(const VEKArray<VEKField*>& fields, int first, double* vector,
                                     int start) const {
  if (totalColumns <= 0 || vector == nullptr)
    return 0;
  for (int c = 0; c < totalColumns; ++c)
    vector[start + c] = 0.0;
  for (int i = 0; i < getVariableCount(); ++i) {
    // A missing or unknown text has no column, so that variable's columns all stay 0.
    const int column = variables[static_cast<size_t>(i)]->getColumn(valueText(fields.get(first + i)));
    if (column >= 0)
      vector[start + column] = 1.0;
  }
  return 0;
}

short VEKStatVariables::writeIndicatorTable(VEKDataInput& source, const VEKArray<char*>& names,
                                            VEKOutputCursor* cursor, int first) const {
  if (totalColumns <= 0 || cursor == nullptr)
    return 0;
  std::unique_ptr<double[]> indicators(new (std::nothrow) double[static_cast<size_t>(totalColumns)]);
  if (!indicators)
    return fail(kVariablesNoMemory);
  std::unique_ptr<VEKArray<VEKField*>> fields(source.getFields(names));
  // A second list, so that the indicator fields can be appended for output while the list used for
  // encoding stays as it is.
  std::unique_ptr<VEKArray<VEKField*>> output(source.getFields(names));
  if (!fields || !output)
    return fail(kVariablesNoMemory);
  const short opened = source.open();
  if (opened < 0) {
    vekStatTrace(kVariablesSource, "Error reading input data ");
    return opened;
  }
  // The added fields are this call's; the output list only points at them.
  std::vector<std::unique_ptr<VEKNumericField>> added;
  // Variables and their members are walked in the order computeOffsets uses, so added[c] is the
  // field of column c.
  for (const auto& variable : variables)
    for (int m = 0; m < variable->getMemberCount(); ++m) {
      const std::string name = label(variable->getName(), variable->getMember(m));
      added.push_back(std::make_unique<VEKNumericField>(name.c_str(), kIndicatorWidth, VEK_FT_NUMERIC));
      output->add(added.back().get());
    }
  if (vekStatTracing(VEKTRC_MINIMUM + 1)) {
    std::string text = "Output table: ";
    for (long i = 0; i < output->getCount(); ++i)
      text += std::string(",") + output->get(i)->getName();
    vekStatTrace(kVariablesSource, text);
  }
  short rc = cursor->initRecord(output.get());
  if (rc >= 0)
    rc = cursor->open(0);
  if (rc < 0) {
    vekStatTrace(kVariablesSource, "Error open output data ");
    source.close();
    return rc;
  }
  while (source.getNextRecord()) {
    encodeRecord(*fields, first, indicators.get(), 0);
    for (int c = 0; c < totalColumns; ++c) {
      added[static_cast<size_t>(c)]->setValue(indicators[static_cast<size_t>(c)]);
      // Zeros are written as real values too, not as missing ones.
      added[static_cast<size_t>(c)]->setValidity(1);
    }
    if (cursor->putRecord2() < 0) {
      cursor->close();
      source.close();
      return -2;
    }
  }
  cursor->close();
  source.close();
  return 0;
}

// Takes the last variable whose offset is not above index. A variable without members shares its
// offset with the next one and is passed over: for offsets 0, 2, 2 index 2 gives the third.
const VEKStatVariable* VEKStatVariables::variableOfIndex(int index) const {
  const VEKStatVariable* found = variables.empty() ? nullptr : variables.front().get();
  for (const auto& variable : variables)
    if (variable->getOffset() <= index)
      found = variable.get();
  return found;
}

// The caller owns the returned string. The index moves on by one even when null is returned, so
// repeated calls walk through the columns.
VEKString* VEKStatVariables::getMemberLabel(int& index) const {
  const char* variableName = nullptr;
  const char* memberText = nullptr;
  // Tested before the call, because memberAt changes index.
  const bool valid = index >= 0;
  memberAt(index, variableName, memberText);
  if (!valid || variableName == nullptr)
    return nullptr;
  return new VEKString(label(variableName, memberText).c_str());
}

void VEKStatVariables::memberAt(int& index, const char*& variableName, const char*& memberText) const {
  variableName = nullptr;
  memberText = nullptr;
  if (index >= 0) {
    const VEKStatVariable* variable = variableOfIndex(index);
    if (variable != nullptr) {
      variableName = variable->getName();
      // With offsets 0 and 2, index 3 is member 1 of the second variable. Past the last column the
      // member is null while the name is still given.
      memberText = variable->getMember(index - variable->getOffset());
    }
  }
  ++index;
}

// Here index counts variables, not columns; -1 marks the end of the walk.
int VEKStatVariables::nextMemberCount(int& index) const {
  const VEKStatVariable* variable = getVariable(index);
  ++index;
  return variable ? variable->getMemberCount() : -1;
}

void VEKStatVariables::trace() const {
  for (const auto& variable : variables)
    variable->trace();
}
