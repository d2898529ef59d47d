// Feed-forward scoring of one row: the record feeder over one field per input, the input activations
// (normalisation, outliers, missing values, category encoding), the pass over the layers and the
// choice of the predicted class with its confidence.
#include <cmath>
#include <cstring>
#include <new>
#include <sstream>

#include "fields/categorical_field.h"
#include "common/component.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/trace.h"
#include "db/records/single_record_feeder.h"
#include "scoring/neural/neural_network.h"
#include "scoring/neural/neural_trace.h"

// ---- input activations ----------------------------------------------------------------------------

void VEKNeuralInput::setUnknownCategory() {
  // A single neuron takes 0.5, halfway between the 0 and 1 that stand for its two categories;
  // several neurons all take 0, so that none of the categories is marked.
  const double value = neurons.size() == 1 ? 0.5 : 0.0;
  for (double* a : neurons)
    *a = value;
}

void VEKNeuralInput::setOneHot(int k) {
  for (double* a : neurons)
    *a = 0.0;
  // An index outside the neurons, such as the -1 passed for an unknown category, leaves them all
  // at 0. With a single neuron, category 0 gives 1 and category 1 gives 0.
  if (k >= 0 && static_cast<size_t>(k) < neurons.size())
    *neurons[static_cast<size_t>(k)] = 1.0;
}

short VEKNeuralInput::setDefaultMissingActivation() {
  double value = 0.0;
  // The normalisation is used without a null test, so the caller must have made one, as
  // setMissingActivation does. On -2 the neuron is left unchanged.
  if (neurons.empty() || normalization->getDefaultMissingValue(value) < 0)
    return -2;
  *neurons[0] = value;
  return 0;
}

short VEKNeuralInput::setNumericActivation(const double& value) {
  // The status is -2 when nothing can be computed, 0 for a value within the points and 1 for an
  // outlier that was treated.
  if (!normalization || !normalization->isContinuous() || neurons.empty())
    return -2;
  // normalize reports through side where the value lies: 0 within the points, positive above,
  // negative below. Its result is already in the neuron and stands unless a branch below
  // overwrites it.
  double side = 0.0;
  *neurons[0] = normalization->normalize(value, side);
  if (side == 0.0)
    return 0;
  switch (outlierTreatment) {
  case VEK_NEURAL_AS_MISSING_VALUES:
    if (compatibilityMode == 1) {
      *neurons[0] = 0.5;
      return 1;
    }
    // The replacement is tried first and used if it lies within the points. If it is an outlier
    // too, setMissingActivation settles it, and since that method never calls back here the two
    // cannot loop.
    if (numericReplacement) {
      double replacementSide = 0.0;
      *neurons[0] = normalization->normalize(*numericReplacement, replacementSide);
      if (replacementSide == 0.0)
        return 1;
    }
    return setMissingActivation() == -2 ? -2 : 1;
  case VEK_NEURAL_AS_EXTREME_VALUES:
  case VEK_NEURAL_AS_IS: {
    const bool highSet = !vekNeuralIsUnset(highValue);
    const bool lowSet = !vekNeuralIsUnset(lowValue);
    // With neither bound set the outlier is treated as missing. With only one set, an outlier on
    // the other side keeps the result of normalize. A bound is written straight into the neuron,
    // so it is an activation and not a field value.
    if (!highSet && !lowSet)
      return setMissingActivation() == -2 ? -2 : 1;
    if (side > 0.0 && highSet)
      *neurons[0] = highValue;
    else if (side < 0.0 && lowSet)
      *neurons[0] = lowValue;
    return 1;
  }
  default:
    return 1;
  }
}

short VEKNeuralInput::setCategoricalActivation(const char* value) {
  if (!normalization || !normalization->isDiscrete())
    return -2;
  int found = 0;
  const int k = normalization->findCategory(value, found);
  // In compatibility mode a single neuron takes the category's index itself, so category 0 gives 0
  // and category 1 gives 1, the reverse of setOneHot; an unknown category gives 0.5.
  if (compatibilityMode == 1 && neurons.size() == 1) {
    *neurons[0] = found ? static_cast<double>(k) : 0.5;
    return 0;
  }
  setOneHot(found ? k : -1);
  return 0;
}

short VEKNeuralInput::setMissingActivation() {
  if (!normalization)
    return -2;
  if (normalization->isContinuous()) {
    // Compatibility mode passes over a replacement even when one is set, here and for categories
    // below.
    if (compatibilityMode == 1 || !numericReplacement)
      return setDefaultMissingActivation();
    if (neurons.empty())
      return -2;
    double side = 0.0;
    *neurons[0] = normalization->normalize(*numericReplacement, side);
    if (side == 0.0)
      return 0;
    // A replacement outside the points is itself an outlier. With a bound on its side it takes the
    // bound; otherwise its treatment would hand it back here as a missing value, so the input takes
    // the default of a missing value instead (and keeps the clamped replacement when there is none).
    const bool highSet = !vekNeuralIsUnset(highValue);
    const bool lowSet = !vekNeuralIsUnset(lowValue);
    if (outlierTreatment != VEK_NEURAL_AS_MISSING_VALUES && (highSet || lowSet)) {
      if (side > 0.0 && highSet)
        *neurons[0] = highValue;
      else if (side < 0.0 && lowSet)
        *neurons[0] = lowValue;
      return 1;
    }
    setDefaultMissingActivation();
    return 1;
  }
  if (compatibilityMode == 1 || !categoricalReplacement) {
    setUnknownCategory();
    return 0;
  }
  if (!normalization->isDiscrete())
    return -2;
  int found = 0;
  const int k = normalization->findCategory(*categoricalReplacement, found);
  // A replacement that is no known category sets every neuron to 0, even a single one, unlike
  // setUnknownCategory with its 0.5.
  setOneHot(found ? k : -1);
  return 0;
}

// ---- neurons --------------------------------------------------------------------------------------

double vekNeuralActivation(int function, double x, double threshold) {
  switch (function) {
  case VEK_NEURAL_LOGISTIC:
    // Beyond 23 either way the curve is cut to exactly 1 or 0. At that point exp(-23) is about
    // 1e-10, so the step is of that size. Several large net inputs thus share the output 1.0,
    // which is why classify may need netInput.
    return x > 23.0 ? 1.0 : x <= -23.0 ? 0.0 : 1.0 / (1.0 + std::exp(-x));
  case VEK_NEURAL_TANH:
    return std::tanh(x);
  case VEK_NEURAL_THRESHOLD:
    // The comparison is strict: a net input equal to the threshold gives 0.
    return x > threshold ? 1.0 : 0.0;
  default:
    return x;
  }
}

void VEKNeuron::computeActivation() {
  double x = bias;
  // The sources must have their activations already, so layers are computed from the input side
  // on. The sum starts at the bias and runs from the last source to the first; another order could
  // change the last bits of a result. Testing before the decrement keeps the unsigned index from
  // wrapping and leaves just the bias for a neuron without sources.
  for (size_t c = sources.size(); c-- > 0;)
    x = sources[c]->activation * weights[c] + x;
  netInput = x;
  activation = vekNeuralActivation(activationFunction, x, threshold);
}

// ---- the network over rows ------------------------------------------------------------------------

short vekNeuralCreateInputFeeder(const std::vector<VEKNeuralInput>& inputs,
                                 std::unique_ptr<VEKArray<VEKField*>>& fields,
                                 std::unique_ptr<VEKDSingleRecordFeeder>& feeder) {
  // A repeated call creates nothing, so existing fields are not overwritten and leaked.
  if (feeder || fields)
    return 0;
  vekNeuralTrace(2, "creating record feeder...");
  const long count = static_cast<long>(inputs.size());
  try {
    fields = std::make_unique<VEKArray<VEKField*>>(nullptr, count > 2 ? count : 2);
    // Fields are added in the order of the inputs, so field k belongs to input k, as
    // vekNeuralTraceInputs relies on. Each input must already have its normalisation, which
    // decides the field's type.
    for (const VEKNeuralInput& input : inputs) {
      const VEKString name = input.getFieldName();
      if (input.getNormalization()->isContinuous())
        fields->add(new VEKNumericField(name.c_str(), 0, VEK_FT_NUMERIC));
      else
        fields->add(new VEKCategoricalField(name.c_str(), 0, VEK_FT_CATEGORICAL));
    }
    feeder = std::make_unique<VEKDSingleRecordFeeder>();
  } catch (const std::bad_alloc&) {
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4472);
  }
  feeder->setFields(fields.get());
  feeder->allValuesAreValid(0);
  vekNeuralTrace(2, "record feeder created");
  return 0;
}

void vekNeuralDeleteInputFields(std::unique_ptr<VEKArray<VEKField*>>& fields) {
  if (!fields)
    return;
  // The array holds plain pointers to fields made with new, so each is deleted before the array
  // goes. The reset leaves a null pointer, which makes a second call do nothing.
  for (long i = 0; i < fields->getCount(); ++i)
    delete fields->get(i);
  fields.reset();
}

void vekNeuralTraceInputs(const std::vector<VEKNeuralInput>& inputs, const VEKArray<VEKField*>& fields) {
  std::ostringstream text;
  text << "dump of input activations";
  vekNeuralTrace(4, text);
  for (size_t k = 0; k < inputs.size(); ++k) {
    const VEKNeuralInput& input = inputs[k];
    VEKField* field = fields.get(static_cast<long>(k));
    text << "input field: " << input.getFieldName().c_str();
    vekNeuralTrace(4, text);
    if (!field->isValidValue())
      text << "value: missing value";
    else if (input.getNormalization()->isContinuous())
      text << "value: " << field->getValueReal();
    else
      text << "value: " << (field->getValueText() != nullptr ? field->getValueText() : "");
    vekNeuralTrace(4, text);
    text << "activations:";
    vekNeuralTrace(4, text);
    for (const double* a : input.getNeurons()) {
      text << *a;
      vekNeuralTrace(4, text);
    }
  }
}

void vekNeuralSetInputActivation(VEKNeuralInput& input, VEKField& field, int compatibilityMode) {
  const bool continuous = input.getNormalization()->isContinuous();
  if (!field.isValidValue()) {
    // A missing value with a replacement is fed in like a value read from the row, so outlier
    // treatment applies to the replacement too. Without one, or in compatibility mode,
    // setMissingActivation decides.
    if (continuous && input.getNumericReplacement() == nullptr)
      input.setMissingActivation();
    else if (!continuous && input.getCategoricalReplacement() == nullptr)
      input.setMissingActivation();
    else if (compatibilityMode == 1)
      input.setMissingActivation();
    else if (continuous)
      input.setNumericActivation(*input.getNumericReplacement());
    else
      input.setCategoricalActivation(*input.getCategoricalReplacement());
  } else if (continuous) {
    input.setNumericActivation(field.getValueReal());
  } else {
    const char* text = field.getValueText();
    input.setCategoricalActivation(text != nullptr ? text : "");
  }
}

short VEKNeuralNetwork::createRecordFeeder() { return vekNeuralCreateInputFeeder(inputs, inputFields, recordFeeder); }

short VEKNeuralNetwork::computeActivations(const char* rowDocument) {
  // createRecordFeeder has to come before the first row; without it the row is refused with the
  // same message as one the feeder rejects.
  if (!recordFeeder || !inputFields)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4483);
  if (recordFeeder->setRecordValues(rowDocument) == -2)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4483);
  // The inputs come first because the layers read the activations this pass writes; a failure here
  // leaves the layers uncomputed.
  if (const short rc = vekNeuralRunPass(inputPass, inputs, *inputFields, compatibilityMode); rc < 0)
    return rc;
  return computeLayers();
}

short VEKNeuralNetwork::computeLayers() { return vekNeuralRunPass(layerPass, layers); }

short vekNeuralPassNotPlanned() { return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4472); }

short VEKNeuralNetwork::classify(VEKModelPredictedClass& result, const std::vector<VEKString>& labels) const {
  const VEKNeuralNormalization* normalization = output.getNormalization();
  if (normalization == nullptr || !normalization->isDiscrete()) {
    vekNeuralTrace(1, "tried to fetch a classification result, but this is not a classification model, exiting!");
    // Both flags are cleared so that the caller does not take a class or confidence of an earlier
    // row for this one.
    result.classIdSet = 0;
    result.confidenceSet = 0;
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4484);
  }
  const std::vector<VEKNeuron*>& neurons = output.getNeurons();
  const size_t n = static_cast<size_t>(normalization->getCategoryCount());
  // A marker is used instead of 0 because outputs can be 0 or negative, as with tanh.
  double best = vekNeuralUnset();
  double second = vekNeuralUnset();
  size_t winner = 0;
  // Outputs of one strictly increasing activation (logistic, tanh) that are equal only because the
  // double cannot tell them apart (both 1.0 for large net inputs) are ordered by their net inputs;
  // equal outputs of any other kind keep the lower index. The confidence takes the outputs as they are.
  const auto increasing = [](int function) { return function == VEK_NEURAL_LOGISTIC || function == VEK_NEURAL_TANH; };
  // For outputs 0.2, 0.9 and 0.6, best ends at 0.9 and second at 0.6, so the confidence is 0.9 -
  // 0.4 = 0.5. An output equal to the best does not become second: 1.0, 1.0 and 0.3 give 1.0 - 0.2
  // = 0.8.
  for (size_t k = 0; k < n && k < neurons.size(); ++k) {
    const double a = neurons[k]->activation;
    if (vekNeuralIsUnset(best) || a > best) {
      second = best;
      best = a;
      winner = k;
    } else if (a == best) {
      const VEKNeuron& held = *neurons[winner];
      const VEKNeuron& tied = *neurons[k];
      if (increasing(tied.getActivationFunction()) && tied.getActivationFunction() == held.getActivationFunction() &&
          tied.netInput > held.netInput)
        winner = k;
    } else if (a < best && (a > second || vekNeuralIsUnset(second))) {
      second = a;
    }
  }
  // Without an output below the best, second still holds the marker (a tiny positive number), which
  // is no output: the confidence is the best output itself (best minus two thirds of the marker would
  // give a tiny negative confidence where every output is 0).
  if (n == 1)
    result.confidence = 0.0;
  else
    result.confidence = vekNeuralIsUnset(second) ? best : best - second * 0.6666666666666666;
  result.confidenceSet = 1;
  // Compatibility mode names a class only above 0.5, so exactly 0.5 gives none, though the
  // confidence stays set. The winner must also have a label.
  if ((best > 0.5 || compatibilityMode != 1) && winner < labels.size()) {
    // classId points into the label's own text: labels must outlive the result and stay unchanged,
    // and the caller must neither write through the pointer nor free it.
    result.classId = const_cast<char*>(labels[winner].c_str());
    result.classIdSet = 1;
  } else {
    result.classId = nullptr;
    result.classIdSet = 0;
  }
  return 0;
}

short VEKNeuralNetwork::rewindRecordFeeder() {
  if (recordFeeder && inputFields)
    return recordFeeder->rewind();
  vekNeuralTrace(1, "error while tryining to rewind record feeder, exiting!");
  return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4471);
}
