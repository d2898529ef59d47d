// The field lookups and field lists of every record source (declared with the record-source
// interface in fields/field.h, where the fields can see it). A lookup takes the first field of the
// list whose name matches byte for byte; a list is a new array of the source's own fields.
#include <cstring>
#include <memory>

#include "fields/categorical_field.h"
#include "fields/field.h"
#include "fields/numeric_field.h"

namespace {

// Answers every question about a record source's fields from a handful of lists. Name lookups go
// through firstOf, which combines the name test with a predicate on the field type; the get
// variants wrap a lookup with found to give a 1/0 result and an out pointer. List getters build a
// new array, which passes to the caller, by filtering with appendIf or by running one lookup per
// name in lookUpAll. The fields in these arrays are the source's own objects. appendField and
// appendFieldListsOf fill the lists that the rest reads.
bool named(const VEKField* f, const char* name) {
  return f != nullptr && name != nullptr && std::strcmp(f->getName(), name) == 0;
}

// Name and predicate are tested on the same item, so a field of the right name but the wrong kind
// does not end the search. With a continuous "x" ahead of a discrete "x", the discrete lookup
// passes over the first and returns the second.
template <class T, class Keep>
T* firstOf(const VEKArray<T*>& list, const char* name, Keep keep) {
  for (long i = 0; i < list.getCount(); ++i) {
    T* f = list.get(i);
    if (named(f, name) && keep(f))
      return f;
  }
  return nullptr;
}

// Appends the items of `list` that `keep` accepts to out, in list order.
template <class Out, class T, class Keep>
void appendIf(VEKArray<Out*>& out, const VEKArray<T*>& list, Keep keep) {
  for (long i = 0; i < list.getCount(); ++i)
    if (list.get(i) != nullptr && keep(list.get(i)))
      out.add(list.get(i));
}

// A new array of find(name) for every name that is found, in the order of the names.
template <class Out, class Find>
VEKArray<Out*>* lookUpAll(const VEKArray<char*>& names, Find find) {
  auto* out = new VEKArray<Out*>(nullptr, names.getCount());
  // A name that is not found leaves no gap: for a, q, b with q unknown the result holds two fields
  // and b sits at index 1. Positions therefore need not match those in names, and a repeated name
  // gives its field twice.
  for (long i = 0; i < names.getCount(); ++i)
    if (Out* f = find(names.get(i)))
      out->add(f);
  return out;
}

const auto any = [](const VEKField*) { return true; };
const auto continuous = [](const VEKField* f) { return f->getFieldType() == VEK_FT_CONTINUOUS; };
// The exact negation of continuous, so each numeric field belongs to one of the two groups and
// none to both.
const auto discrete = [](const VEKField* f) { return f->getFieldType() != VEK_FT_CONTINUOUS; };
const auto binaryKind = [](const VEKField* f) { return f->getFieldType() == VEK_FT_BINARY; };

template <class T>
int found(T* f, T*& out) {
  // Written on a miss too, so the caller's pointer becomes null instead of keeping an earlier
  // value.
  out = f;
  return f != nullptr ? 1 : 0;
}

}  // namespace

// The numeric list is asked first, so when a numeric and a categorical field share a name the
// numeric one wins, whatever their order in ivFieldList.
VEKField* VEKDataInput::findField(const char* name) const {
  if (VEKField* f = findNumericField(name))
    return f;
  return findCategoricalField(name);
}

VEKNumericField* VEKDataInput::findNumericField(const char* name) const {
  return firstOf(ivNumericFields, name, any);
}

VEKNumericField* VEKDataInput::findContinuousField(const char* name) const {
  return firstOf(ivNumericFields, name, continuous);
}

VEKNumericField* VEKDataInput::findDiscreteNumericField(const char* name) const {
  return firstOf(ivNumericFields, name, discrete);
}

VEKCategoricalField* VEKDataInput::findCategoricalField(const char* name) const {
  return firstOf(ivCategoricalFields, name, any);
}

// A continuous field does not hide a categorical one here: if both are called "a", this returns
// the categorical field while findField returns the continuous one.
VEKField* VEKDataInput::findDiscreteField(const char* name) const {
  if (VEKField* f = findDiscreteNumericField(name))
    return f;
  return findCategoricalField(name);
}

int VEKDataInput::getFieldByName(const char* name, VEKField*& field) const {
  return found(findField(name), field);
}

int VEKDataInput::getNumericField(const char* name, VEKNumericField*& field) const {
  return found(findNumericField(name), field);
}

int VEKDataInput::getContinuousField(const char* name, VEKNumericField*& field) const {
  return found(findContinuousField(name), field);
}

int VEKDataInput::getDiscreteNumericField(const char* name, VEKNumericField*& field) const {
  return found(findDiscreteNumericField(name), field);
}

int VEKDataInput::getCategoricalField(const char* name, VEKCategoricalField*& field) const {
  return found(findCategoricalField(name), field);
}

int VEKDataInput::getDiscreteField(const char* name, VEKField*& field) const {
  return found(findDiscreteField(name), field);
}

int VEKDataInput::getDiscreteField(const char* name, VEKNumericField*& num,
                                   VEKCategoricalField*& cat) const {
  // Cleared up front because the numeric hit returns before cat is reached. On 1 exactly one of
  // the two pointers is set, on 0 both are null.
  cat = nullptr;
  if (found(findDiscreteNumericField(name), num))
    return 1;
  return found(findCategoricalField(name), cat);
}

int VEKDataInput::getContinuousOrDiscreteField(const char* name, VEKNumericField*& cont,
                                               VEKField*& discrete) const {
  // The parameter hides the predicate of the same name inside this method. It is cleared first
  // because a continuous hit returns early.
  discrete = nullptr;
  if (found(findContinuousField(name), cont))
    return 1;
  return found(findDiscreteField(name), discrete);
}

int VEKDataInput::getField(const char* name, VEKNumericField*& cont, VEKNumericField*& discrNum,
                           VEKCategoricalField*& cat) const {
  // Both later outputs are cleared before the first return can happen. For a name held only by a
  // categorical field, cont and discrNum end null, cat is set and the result is 1.
  discrNum = nullptr;
  cat = nullptr;
  if (found(findContinuousField(name), cont))
    return 1;
  if (found(findDiscreteNumericField(name), discrNum))
    return 1;
  return found(findCategoricalField(name), cat);
}

VEKArray<VEKField*>* VEKDataInput::getAllFields() const {
  // A filled ivFieldList gives the order in which fields were added and is used alone, so code
  // that puts anything there must put every field there. Otherwise the result is all numeric
  // fields, then all categorical ones.
  if (ivFieldList.getCount() > 0)
    return new VEKArray<VEKField*>(ivFieldList);
  auto* out = new VEKArray<VEKField*>(nullptr, 2);
  appendIf(*out, ivNumericFields, any);
  appendIf(*out, ivCategoricalFields, any);
  return out;
}

VEKArray<VEKField*>* VEKDataInput::getFields(const VEKArray<char*>& names) const {
  return lookUpAll<VEKField>(names, [this](const char* n) { return findField(n); });
}

VEKArray<VEKNumericField*>* VEKDataInput::getAllNumericFields() const {
  return new VEKArray<VEKNumericField*>(ivNumericFields);
}

VEKArray<VEKNumericField*>* VEKDataInput::getNumericFields(const VEKArray<char*>& names) const {
  return lookUpAll<VEKNumericField>(names, [this](const char* n) { return findNumericField(n); });
}

VEKArray<VEKNumericField*>* VEKDataInput::getAllContinuousFields() const {
  // The unique_ptr frees the new array if appending throws; release then hands it to the caller.
  auto out = std::make_unique<VEKArray<VEKNumericField*>>(nullptr, 2);
  appendIf(*out, ivNumericFields, continuous);
  return out.release();
}

VEKArray<VEKNumericField*>* VEKDataInput::getContinuousFields(const VEKArray<char*>& names) const {
  return lookUpAll<VEKNumericField>(names,
                                    [this](const char* n) { return findContinuousField(n); });
}

VEKArray<VEKField*>* VEKDataInput::getAllDiscreteFields() const {
  auto out = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
  // Categorical fields come first here, the reverse of the order in which findDiscreteField
  // searches.
  appendIf(*out, ivCategoricalFields, any);
  appendIf(*out, ivNumericFields, discrete);
  return out.release();
}

VEKArray<VEKField*>* VEKDataInput::getDiscreteFields(const VEKArray<char*>& names) const {
  return lookUpAll<VEKField>(names, [this](const char* n) { return findDiscreteField(n); });
}

VEKArray<VEKNumericField*>* VEKDataInput::getAllDiscreteNumericFields() const {
  auto out = std::make_unique<VEKArray<VEKNumericField*>>(nullptr, 2);
  appendIf(*out, ivNumericFields, discrete);
  return out.release();
}

VEKArray<VEKNumericField*>* VEKDataInput::getDiscreteNumericFields(
    const VEKArray<char*>& names) const {
  return lookUpAll<VEKNumericField>(names,
                                    [this](const char* n) { return findDiscreteNumericField(n); });
}

VEKArray<VEKCategoricalField*>* VEKDataInput::getAllCategoricalFields() const {
  return new VEKArray<VEKCategoricalField*>(ivCategoricalFields);
}

VEKArray<VEKCategoricalField*>* VEKDataInput::getAllDiscreteNonNumericFields() const {
  return getAllCategoricalFields();
}

VEKArray<VEKCategoricalField*>* VEKDataInput::getAllBinaryFields() const {
  auto* out = new VEKArray<VEKCategoricalField*>(nullptr, 2);
  // Only the categorical list is scanned, so the result can be typed as categorical fields.
  appendIf(*out, ivCategoricalFields, binaryKind);
  return out;
}

VEKArray<VEKCategoricalField*>* VEKDataInput::getDiscreteNonNumericFields(
    const VEKArray<char*>& names) const {
  return lookUpAll<VEKCategoricalField>(names,
                                        [this](const char* n) { return findCategoricalField(n); });
}

void VEKDataInput::allValuesAreValid(int flag) {
  // A generic lambda because the lists have different element types. Unlike the name lookups, this
  // also reaches the two extra lists.
  auto setAll = [flag](auto& list) {
    for (long i = 0; i < list.getCount(); ++i)
      if (list.get(i) != nullptr)
        list.get(i)->allValuesAreValid(flag);
  };
  setAll(ivNumericFields);
  setAll(ivCategoricalFields);
  setAll(ivExtraNumericFields);
  setAll(ivExtraCategoricalFields);
}

// Adds the field pointers themselves, so both sources then refer to the same objects. The source
// passed must be a different one: appending a list to itself would chase a count that grows with
// each step.
void VEKDataInput::appendFieldListsOf(const VEKDataInput& from) {
  appendIf(ivNumericFields, from.ivNumericFields, any);
  appendIf(ivCategoricalFields, from.ivCategoricalFields, any);
  appendIf(ivExtraNumericFields, from.ivExtraNumericFields, any);
  appendIf(ivExtraCategoricalFields, from.ivExtraCategoricalFields, any);
}

// The field must not be null, since it is used at once; addField checks that before calling. Each
// field goes into its kind's list for lookups and into ivFieldList, which keeps the order across
// kinds.
void VEKDataInput::appendField(VEKField* field) {
  if (field->isNumeric())
    ivNumericFields.add(field->castNumeric());
  else
    ivCategoricalFields.add(field->castCategorical());
  ivFieldList.add(field);
}

const char* VEKDataInput::getInputName(const VEKDataInput* source) {
  return source != nullptr ? source->getName() : nullptr;
}
