// Transfer of a stored result's value tables and statistics into the fields of a new mining run,
// matching fields by name (byte for byte): the per-field steps, the check of a field list, the
// matching of a run's input fields against the active result fields, and the predicted field.
#include "results/descr_stats_result.h"

#include <cstring>
#include <string>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"

namespace {

bool sameName(const VEKField* a, const VEKField* b) { return std::strcmp(a->getName(), b->getName()) == 0; }

bool isPredicted(long indicator) { return indicator == VEK_USAGE_PREDICTED || indicator == VEK_USAGE_PREDICTED_2; }

//! The carried status: the first non-zero one, a negative one replacing a warning.
void carry(short& status, short rc) {
  // A run of statuses 0, 1, -2, 1 ends as -2: the 1 is taken first, the -2 replaces it, and the
  // last 1 cannot displace a failure.
  if (rc != 0 && (status == 0 || (status > 0 && rc < 0)))
    status = rc;
}

} // namespace

// With copy 0 this only compares the field types, yet a numeric target may still have its
// statistics completed on the way.
short VEKDBasicDescrStatsResult::checkDiscreteField(VEKField* target, const VEKField* source, int copy,
                                                    int layoutOnly) {
  // Has to come before the comparison: a target still at VEK_FT_NUMERIC can equal a discrete
  // numeric source only if this call changes its type.
  if (target->getFieldType() == VEK_FT_NUMERIC && source->getFieldType() == VEK_FT_DISCRETE_NUMERIC)
    target->completeStatistics();
  if (target->getFieldType() != source->getFieldType())
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 2117, target->getName());
  if (copy) {
    if (target->isCategorical()) {
      // The strings and the array holding them are both released below, so the target must not be
      // left pointing into them. A null table skips the transfer and the loop, and deleting null
      // does nothing.
      VEKArray<char*>* values = source->getAllValues();
      if (values)
        static_cast<VEKCategoricalField*>(target)->setValueRange(values);
      for (int32_t i = 0; values && i < values->count; ++i)
        delete[] values->items[i];
      delete values;
    } else {
      VEKArray<double>* values = source->getAllRealValues();
      if (values)
        static_cast<VEKNumericField*>(target)->setValueRange(values);
      delete values;
    }
    // With layoutOnly the target gets the value table but none of the stored counts.
    if (!layoutOnly && source->getDiscrStatistics())
      target->setStatistics(*source->getDiscrStatistics());
    // Runs last, once the table and any statistics are in place, and also when the source had no
    // table.
    target->closeValueRange();
  }
  return 0;
}

short VEKDBasicDescrStatsResult::checkContinuousField(VEKField* target, const VEKNumericField* source, int copy,
                                                      int layoutOnly) {
  // As in the discrete step, the type is settled before it is compared, even when nothing is
  // copied.
  if (target->getFieldType() == VEK_FT_NUMERIC)
    target->forceContinuous();
  // The isNumericField test also protects the downcast to VEKNumericField below.
  if (target->getFieldType() != source->getFieldType() || !target->isNumericField())
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 2117, target->getName());
  if (copy && source->getContStatistics()) {
    auto* numeric = static_cast<VEKNumericField*>(target);
    numeric->setStatistics(*source->getContStatistics());
    // Here the layout travels inside the statistics object, so it is copied whole and then reset,
    // where the discrete step simply leaves the statistics out.
    if (layoutOnly && numeric->getContStatistics())
      numeric->getContStatistics()->reset();
  }
  return 0;
}

// Usage indicators play no part here, and a failure does not stop the loop, so fields before and
// after a failed one still receive their statistics. A null list gives 0.
short VEKDBasicDescrStatsResult::checkFieldsForStatistic(const VEKArray<VEKField*>* fields) const {
  short status = 0;
  for (int32_t i = 0; fields && i < fields->count; ++i) {
    VEKField* field = fields->items[i];
    long c = indexOfField(ivCategoricalFields.get(), field->getName());
    // The numeric fields are searched only when the name is not among the categorical ones.
    long n = c < 0 ? indexOfField(ivNumericFields.get(), field->getName()) : -1;
    short rc;
    if (c >= 0)
      rc = checkDiscreteField(field, ivCategoricalFields->items[c], 1, 0);
    else if (n >= 0)
      rc = checkContinuousField(field, ivNumericFields->items[n], 1, 0);
    else
      rc = VEKMsg::exception(-2, VEK_COMP_RESULT, 2118, field->getName(), getName());
    if (rc < 0)
      status = rc;
  }
  return status;
}

// Works in two passes: stored fields look for their input, where a missing one is an error (-2),
// then inputs look for their stored field, where a surplus one is only a warning (1). The matched
// arrays follow the order of the stored fields and point to the caller's input fields.
short VEKDBasicDescrStatsResult::matchInputFields(const VEKArray<VEKField*>* inputFields,
                                                  VEKArray<VEKField*>*& matchedCategorical,
                                                  VEKArray<VEKNumericField*>*& matchedNumeric, int copy,
                                                  int layoutOnly) {
  // Cleared before the first return, so the caller can delete both arrays whatever the status.
  matchedCategorical = nullptr;
  matchedNumeric = nullptr;
  if (!ivInitialized)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2116, getName(), "");
  // A missing field array counts as 0 fields, so the loops below never touch it or the matched
  // array that was not created for it.
  long c = ivCategoricalFields ? ivCategoricalFields->count : 0;
  long n = ivNumericFields ? ivNumericFields->count : 0;
  if (ivCategoricalFields)
    matchedCategorical = new VEKArray<VEKField*>(nullptr, c);
  if (ivNumericFields)
    matchedNumeric = new VEKArray<VEKNumericField*>(nullptr, n);
  // A missing indicator array reads as all active: its default entry is the field count.
  if (!ivCategoricalIndicators)
    ivCategoricalIndicators = std::make_unique<VEKArray<long>>(c, 2);
  if (!ivNumericIndicators)
    ivNumericIndicators = std::make_unique<VEKArray<long>>(n, 2);
  long inputs = inputFields ? inputFields->count : 0;
  auto findInput = [&](const VEKField* field) -> VEKField* {
    // With repeated input names the first one wins; the second pass warns about the others.
    for (long j = 0; j < inputs; ++j)
      if (sameName(inputFields->items[j], field))
        return inputFields->items[j];
    return nullptr;
  };
  short status = 0;
  for (long i = 0; i < c; ++i) {
    // A negative indicator marks an inactive field, which needs no input.
    if (ivCategoricalIndicators->get(i) < 0)
      continue;
    const VEKField* stored = ivCategoricalFields->items[i];
    VEKField* input = findInput(stored);
    short rc = input ? checkDiscreteField(input, stored, copy, layoutOnly)
                     : VEKMsg::exception(-2, VEK_COMP_KERNEL, 2120, stored->getName());
    // Failed fields are left out rather than stored as null, so a position in the matched array
    // need not equal the position in the result.
    if (input && rc >= 0)
      matchedCategorical->add(input);
    carry(status, rc);
  }
  for (long i = 0; i < n; ++i) {
    if (ivNumericIndicators->get(i) < 0)
      continue;
    const VEKNumericField* stored = ivNumericFields->items[i];
    VEKField* input = findInput(stored);
    short rc = input ? checkContinuousField(input, stored, copy, layoutOnly)
                     : VEKMsg::exception(-2, VEK_COMP_KERNEL, 2120, stored->getName());
    if (input && rc >= 0)
      matchedNumeric->add(static_cast<VEKNumericField*>(input));
    carry(status, rc);
  }
  for (long j = 0; j < inputs; ++j) {
    const VEKField* input = inputFields->items[j];
    bool repeated = false;
    // For inputs A, B, A the third matches the first and raises 2216; the continue then spares it
    // a second message.
    for (long k = 0; k < j && !repeated; ++k)
      repeated = sameName(inputFields->items[k], input);
    if (repeated) {
      carry(status, VEKMsg::exception(1, VEK_COMP_KERNEL, 2216, input->getName()));
      continue;
    }
    long ci = indexOfField(ivCategoricalFields.get(), input->getName());
    long ni = indexOfField(ivNumericFields.get(), input->getName());
    if ((ci >= 0 && ivCategoricalIndicators->get(ci) >= 0) || (ni >= 0 && ivNumericIndicators->get(ni) >= 0))
      continue;
    carry(status, ni >= 0 ? VEKMsg::exception(1, VEK_COMP_RESULT, 2119, input->getName())
                          : VEKMsg::exception(1, VEK_COMP_RESULT, 2118, input->getName(), getName()));
  }
  return status;
}

// A categorical field of this name that is not predicted does not end the search; the numeric
// fields are still tried. Without an indicator array no field of that kind counts as predicted.
short VEKDBasicDescrStatsResult::checkPredictedField(VEKField* field, int copy, int layoutOnly) {
  long c = indexOfField(ivCategoricalFields.get(), field->getName());
  if (c >= 0 && ivCategoricalIndicators && isPredicted(ivCategoricalIndicators->get(c)))
    return checkDiscreteField(field, ivCategoricalFields->items[c], copy, layoutOnly);
  long n = indexOfField(ivNumericFields.get(), field->getName());
  if (n >= 0 && ivNumericIndicators && isPredicted(ivNumericIndicators->get(n)))
    return checkContinuousField(field, ivNumericFields->items[n], copy, layoutOnly);
  return VEKMsg::exception(-2, VEK_COMP_RESULT, 2125, field->getName());
}
