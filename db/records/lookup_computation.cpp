// The readers and descriptions of the computed-field kinds "discr" and "value". Both resolve their
// arguments in the field's own source and keep the constants they make; the lookup objects
// themselves (discretizations, value mappings) belong to whoever registered them.
#include "db/records/lookup_computation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/buffer.h"
#include "common/message.h"
#include "db/records/data_source_input.h"
#include "db/records/mapping_stream.h"
#include "db/records/value_mapping.h"

namespace {

// Turns the definition lines of a computed field into a description object, which then computes
// the field's value record by record. Both readers find the registered lookup object by name,
// resolve the argument lines in the source, check types and cardinality, and load or initialize
// the lookup last. The new description stays in a unique_ptr until everything has worked, so a
// failed reader leaves the caller's pointer unchanged and frees the constants made so far.
// computeValue() returns 1 for a value and 0 for a missing one.
constexpr long kMsgLookupArgumentNotFound = 2009;
constexpr long kMsgNoValueMapping = 2016;
constexpr long kMsgNoDiscretization = 2017;
constexpr long kMsgLookupArgumentType = 2020;
constexpr long kMsgArgumentCardinality = 2021;
constexpr long kMsgValueType = 2022;
constexpr long kMsgLookupCannotOpen = 2030;
constexpr long kMsgDiscretizationCardinality = 2034;
constexpr long kMsgDiscretizationType = 2035;
constexpr long kMsgNoNumericArgument = 2163;

short lookupRaise(long number, const char* a1, const char* a2 = nullptr, const char* a3 = nullptr,
            const char* a4 = nullptr) {
  return VEKMsg::exception(-2, VEK_COMP_DACC, number, a1, a2, a3, a4);
}

// An argument line without its kind character, for messages.
const char* operandText(const char* line) { return line != nullptr && line[0] != '\0' ? line + 1 : ""; }

void deleteConstants(VEKArray<VEKField*>* constants) {
  if (constants == nullptr)
    return;
  // The array holds plain pointers, so the fields are deleted one by one before the array itself.
  for (long i = 0; i < constants->getCount(); ++i)
    delete constants->get(i);
  delete constants;
}

// Stores an empty or zero value for a result that is missing.
void storeNothing(bool categorical, void* value) {
  // 0.0 can also be a real result, so the stored value does not show that it is missing; the
  // return value 0 of computeValue() does.
  if (categorical)
    *static_cast<const char**>(value) = "";
  else
    *static_cast<double*>(value) = 0.0;
}

// The default line of a "value" computation: the rest of the keyword's line, else the next line.
short readDefaultLine(std::istream& in, std::unique_ptr<char[]>& line) {
  char* text = nullptr;
  short rc = VEKBuffer::getWholeLine(in, text, 1);
  // The line is taken over before rc is looked at, so it is freed on the error path too.
  line.reset(text);
  if (rc == 0 && vekIsBlank(line.get())) {
    rc = VEKBuffer::getWholeLine(in, text, 1);
    line.reset(text);
  }
  // A positive code becomes -2 because the caller tests only for rc < 0 and would otherwise go on
  // without a default line.
  return rc > 0 ? -2 : rc;
}

// Reads the name line of a lookup computation and finds what is registered under it; when
// nothing is, the message names it.
template <class T>
short findRegistered(std::istream& in, T* (*lookup)(const char*), long message,
                     std::unique_ptr<char[]>& name, T*& found) {
  const short rc = vekReadNameLine(in, name);
  if (rc < 0)
    return rc;
  found = lookup(name.get());
  return found != nullptr ? 0 : lookupRaise(message, name.get());
}

}  // namespace

// ---- discretization descriptions ----------------------------------------------------------------

VEKDiscretizationDescr::~VEKDiscretizationDescr() { deleteConstants(ivConstants); }

int VEKDiscretizationDescr::computeValue(void* value, long event) {
  // For other events the value is left untouched.
  if (event != VEK_EV_RECORD)
    return 0;
  double x = 0.0;
  if (ivArgument == nullptr || !ivArgument->getValueReal(x)) {
    storeNothing(ivCategorical, value);
    return 0;
  }
  const VEKIntervalTable::Entry& entry = ivTable.lookup(x);
  if (!entry.present) {
    storeNothing(ivCategorical, value);
    return 0;
  }
  // A categorical result is a pointer to the entry's own text, not a copy.
  if (ivCategorical)
    *static_cast<const char**>(value) = entry.text.c_str();
  else
    *static_cast<double*>(value) = entry.real;
  return 1;
}

short vekReadDiscretizationComputation(std::istream& in, const char* fieldName, VEK_FieldDataType type,
                                       VEK_Cardinality cardinality, VEKDataSourceInput* source,
                                       VEKFieldDescr*& description) {
  std::unique_ptr<char[]> name;
  const VEKDDiscretization* discretization = nullptr;
  short rc = findRegistered(in, &VEKDDiscretization::get, kMsgNoDiscretization, name, discretization);
  if (rc < 0)
    return rc;
  VEKDataInput* table = nullptr;
  const VEKNumericField* boundary = nullptr;
  const VEKCategoricalField* flag = nullptr;
  const VEKField* valueField = nullptr;
  discretization->get(table, boundary, flag, valueField);
  const bool categorical = type == VEK_DT_CATEGORICAL;
  auto descr = std::make_unique<VEKDiscretizationDescr>(categorical);
  descr->setWidth(valueField->getFieldWidth());

  std::unique_ptr<char[]> line;
  VEKField* argument = nullptr;
  // A line that can't be read and an operand that can't be resolved give the same message;
  // operandText() copes with a line that is null. Constants made here go into the description's
  // slot, so its destructor frees them on each early return below.
  if (vekReadNameLine(in, line) < 0 ||
      !vekResolveNumericOperand(source, line.get(), descr->constantsSlot(), &argument))
    return lookupRaise(kMsgNoNumericArgument, VEKDataInput::getInputName(source), operandText(line.get()));
  descr->setArgument(argument);
  if (argument->getCardinality() != cardinality)
    return lookupRaise(kMsgDiscretizationCardinality, fieldName, line.get());
  if (valueField->getDataType() != type)
    return lookupRaise(kMsgDiscretizationType, fieldName, name.get(), valueField->getName());

  // Loaded only after all checks have passed. computeValue() looks values up in this loaded table
  // and does not go back to the source table for each record.
  rc = discretization->load(descr->table(), categorical);
  if (rc < 0)
    return VEKMsg::exception(rc, VEK_COMP_DACC, kMsgLookupCannotOpen, table->getName(), name.get());
  description = descr.release();
  return 0;
}

// ---- value-mapping descriptions -----------------------------------------------------------------

VEKValueMappingDescr::~VEKValueMappingDescr() { deleteConstants(ivConstants); }

bool VEKValueMappingDescr::setDefault(const char* text) {
  if (ivCategorical) {
    ivDefaultText = text != nullptr ? text : "";
    // Trailing blanks are cut, so "red  " becomes "red". For a text of blanks only,
    // find_last_not_of gives npos, npos + 1 wraps to 0 and the whole text is erased, which leaves
    // the default unset.
    ivDefaultText.erase(ivDefaultText.find_last_not_of(' ') + 1);
    ivDefaultSet = !vekIsBlank(ivDefaultText.c_str());
  } else {
    int ok = 0;
    // A text that does not parse as a number is not an error here; the mapping just has no
    // default.
    ivDefaultReal = vekParseDouble(text, ok);
    ivDefaultSet = ok != 0;
  }
  return ivDefaultSet;
}

int VEKValueMappingDescr::computeValue(void* value, long event) {
  if (event != VEK_EV_RECORD)
    return 0;
  return ivCategorical ? mapInto<const char*>(value, ivDefaultText.c_str())
                       : mapInto<double>(value, ivDefaultReal);
}

template <class T>
int VEKValueMappingDescr::mapInto(void* value, T defaultValue) {
  T found{};
  const long count = static_cast<long>(ivArguments.size());
  const long v = ivMapping->evalCurrentRecord(count, ivArguments.data(), found);
  // The default stands in only when no row matches. With a default of 5, no matching row gives 5
  // and returns 1, but a matching row without a value gives 0.0 and returns 0.
  if (v >= 0 || (v == VEKDValueMapping::kNoMatch && ivDefaultSet)) {
    *static_cast<T*>(value) = v >= 0 ? found : defaultValue;
    return 1;
  }
  // No row and no default: the value stays as it was; a row without value: nothing.
  if (v != VEKDValueMapping::kNoMatch)
    storeNothing(ivCategorical, value);
  return 0;
}

short vekReadValueMappingComputation(std::istream& in, const char* fieldName, VEK_FieldDataType type,
                                     VEK_Cardinality cardinality, VEKDataSourceInput* source,
                                     VEKFieldDescr*& description) {
  std::unique_ptr<char[]> name;
  VEKDValueMapping* mapping = nullptr;
  short rc = findRegistered(in, &VEKDValueMapping::get, kMsgNoValueMapping, name, mapping);
  if (rc < 0)
    return rc;
  VEKDataInput* table = nullptr;
  const VEKArray<VEKField*>* mappingArguments = nullptr;
  const VEKField* valueField = nullptr;
  mapping->get(table, mappingArguments, valueField);
  const bool categorical = type == VEK_DT_CATEGORICAL;
  auto descr = std::make_unique<VEKValueMappingDescr>(categorical, mapping);
  long width = valueField->getFieldWidth();
  // The optional default comes before the argument lines, so it must be consumed first or it would
  // be taken for an argument.
  if (VEKBuffer::checkOptionalToken(in, "default-value")) {
    std::unique_ptr<char[]> line;
    if ((rc = readDefaultLine(in, line)) < 0)
      return rc;
    descr->setDefault(line.get());
    // The field must hold the longer of both: a value field of width 8 and a default of 14
    // characters give 14. The line is measured as read, so trailing blanks count.
    width = std::max(width, static_cast<long>(std::strlen(line.get())));
  }
  descr->setWidth(width);

  // One line is read for each argument of the mapping, in the mapping's order. mapInto() passes
  // the arguments on by position, so this order decides which key column each is compared with.
  for (long i = 0; i < mappingArguments->getCount(); ++i) {
    const VEKField* expected = mappingArguments->get(i);
    std::unique_ptr<char[]> line;
    VEKField* argument = nullptr;
    if (vekReadNameLine(in, line) < 0 ||
        !vekResolveFieldOperand(source, line.get(), descr->constantsSlot(), &argument))
      return lookupRaise(kMsgLookupArgumentNotFound, VEKDataInput::getInputName(source), operandText(line.get()));
    descr->addArgument(argument);
    if (argument->getDataType() != expected->getDataType())
      return lookupRaise(kMsgLookupArgumentType, VEKDataInput::getInputName(source), operandText(line.get()),
                   name.get(), expected->getName());
    if (argument->getCardinality() != cardinality)
      return lookupRaise(kMsgArgumentCardinality, fieldName, operandText(line.get()));
  }
  if (valueField->getDataType() != type)
    return lookupRaise(kMsgValueType, fieldName, name.get(), valueField->getName());
  // Runs after the arguments and the value type have been checked. A result above 0 is not an
  // error: the description is handed over and that code is returned with it.
  rc = mapping->initialize(name.get());
  if (rc < 0)
    return rc;
  description = descr.release();
  return rc;
}
