// The building blocks of a network: normalisations, inputs, neurons, the output, and the network's
// own bookkeeping (lookup of neurons by id, release). Building operations report refusals by status
// only; the readers raise the messages.
#include "scoring/neural/neural_network.h"

#include <algorithm>
#include <cstring>

#include "fields/field.h"
#include "db/records/single_record_feeder.h"

namespace {

// Enforces the building rules of a network's parts and answers the lookups made on them. A
// normalisation turns continuous or discrete with the first point or category offered and refuses
// the other kind from then on. Inputs and the output store their own copy of it, so points added
// to the original later do not reach them. An input needs that copy before its neurons, bounds or
// replacement are set, since each depends on its kind. An absent bound, threshold or cached
// default is marked by this bit pattern.
constexpr uint64_t kUnsetBits = 0x0010000000000000ULL;

// The index of the first point whose orig value is not below value (n when value is above all). A
// normalisation has a few points, and every input of every scored row asks: those are walked in order.
size_t firstNotBelow(const std::vector<double>& origValues, double value) {
  constexpr size_t kWalked = 8;
  const size_t n = origValues.size();
  // Both searches give the same index on ascending values: for points 0, 10 and 20, value 10 gives
  // 1, 10.5 gives 2 and 25 gives 3.
  if (n > kWalked)
    return static_cast<size_t>(std::lower_bound(origValues.begin(), origValues.end(), value) - origValues.begin());
  size_t i = 0;
  while (i < n && origValues[i] < value)
    ++i;
  return i;
}

} // namespace

double vekNeuralUnset() {
  double value;
  std::memcpy(&value, &kUnsetBits, sizeof value);
  return value;
}

bool vekNeuralIsUnset(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits == kUnsetBits;
}

int vekNeuralActivationCode(const VEKString& name) {
  static const char* const kNames[] = {"logistic", "tanh", "identity", "threshold"};
  for (int code = 0; code < 4; ++code)
    if (std::strcmp(name.c_str(), kNames[code]) == 0)
      return code;
  return VEK_NEURAL_UNKNOWN_FUNCTION;
}

// ---- normalisation --------------------------------------------------------------------------------

short VEKNeuralNormalization::addLinearNorm(const double& orig, const double& norm) {
  if (discrete == 1)
    return -2;
  continuous = 1;
  const size_t n = origValues.size();
  // With points (0, 0) and (10, 1), a point at 5 lands at index 1; norm 0.4 fits between its
  // neighbours, while 1.2 is refused before either list changes.
  const size_t i = firstNotBelow(origValues, orig);
  // Norm values must stay non-decreasing around the new point.
  if (i < n && norm > normValues[i])
    return -2;
  if (i >= 1 && norm < normValues[i - 1])
    return -2;
  origValues.insert(origValues.begin() + static_cast<long>(i), orig);
  normValues.insert(normValues.begin() + static_cast<long>(i), norm);
  // An insertion splits a segment and shifts those after it, so the slopes are recomputed; points
  // (0, 0), (5, 0.4) and (10, 1) give 0.08 and 0.12.
  slopes.resize(origValues.size() - 1);
  for (size_t k = 1; k < origValues.size(); ++k)
    slopes[k - 1] = (normValues[k] - normValues[k - 1]) / (origValues[k] - origValues[k - 1]);
  return 0;
}

short VEKNeuralNormalization::addCategory(const VEKString& value) {
  if (continuous == 1)
    return -2;
  discrete = 1;
  // A repeated category is not appended, so the indices already given out keep their meaning.
  for (const VEKString& c : categories)
    if (std::strcmp(c.c_str(), value.c_str()) == 0)
      return 1;
  categories.push_back(value);
  categoryTexts.emplace_back(value.c_str());
  return 0;
}

// Needs at least one point. Values outside the points are clamped to the nearest end, and side
// tells the caller so: with (0, 0), (5, 0.4) and (10, 1), 7 gives 0.4 + 0.12 * 2 = 0.64 with side
// 0, and 12 gives 1 with side 1.
double VEKNeuralNormalization::normalize(const double& value, double& side) const {
  const size_t n = origValues.size();
  const size_t i = firstNotBelow(origValues, value);
  if (i == n) {
    side = 1.0;
    return normValues[n - 1];
  }
  if (i == 0) {
    side = value == origValues[0] ? 0.0 : -1.0;
    return normValues[0];
  }
  side = 0.0;
  return normValues[i - 1] + slopes[i - 1] * (value - origValues[i - 1]);
}

int VEKNeuralNormalization::findCategory(const char* value, int& found) const {
  found = 0;
  if (discrete == 0)
    return -2;
  // Category texts are short and mostly differ early: they are compared byte by byte in place.
  const size_t length = std::strlen(value);
  for (size_t k = categoryTexts.size(); k-- > 0;) {
    const std::string& text = categoryTexts[k];
    // Equal lengths keep the byte loop within both texts and stop a prefix such as "ab" from
    // matching "abc".
    if (text.size() != length)
      continue;
    size_t i = 0;
    while (i < length && text[i] == value[i])
      ++i;
    if (i == length) {
      found = 1;
      return static_cast<int>(k);
    }
  }
  return -1;
}

// Norm values from 0.2 to 0.8 give 0.3. The result is cached on first use, so the points must be
// complete by then; ones added later no longer change it.
short VEKNeuralNormalization::getDefaultMissingValue(double& value) {
  const size_t n = normValues.size();
  if (n < 2)
    return -2;
  // Half the span, not the midpoint: stored models have always been scored this way.
  if (vekNeuralIsUnset(defaultMissingValue))
    defaultMissingValue = (normValues[n - 1] - normValues[0]) * 0.5;
  value = defaultMissingValue;
  return 0;
}

VEKString VEKNeuralNormalization::getCategory(int index, short& status) const {
  if (index < 0 || static_cast<size_t>(index) >= categories.size()) {
    status = -2;
    return VEKString();
  }
  // status is left untouched on success, so the caller has to set it to 0 beforehand, as
  // getCategories does.
  return categories[static_cast<size_t>(index)];
}

// ---- input ----------------------------------------------------------------------------------------

VEKNeuralInput::VEKNeuralInput() : highValue(vekNeuralUnset()), lowValue(vekNeuralUnset()) {}
VEKNeuralInput::~VEKNeuralInput() = default;
VEKNeuralInput::VEKNeuralInput(VEKNeuralInput&&) noexcept = default;
VEKNeuralInput& VEKNeuralInput::operator=(VEKNeuralInput&&) noexcept = default;

short VEKNeuralInput::setNormalization(const VEKNeuralNormalization& n) {
  // The old normalisation is released before the copy is made, so n must not refer to the one held
  // here, and a failed allocation leaves the input without any.
  normalization.reset();
  normalization.reset(new (std::nothrow) VEKNeuralNormalization(n));
  return normalization ? 0 : -2;
}

VEKString VEKNeuralInput::getFieldName() const { return normalization ? normalization->fieldName : VEKString(); }

int VEKNeuralInput::getNeuronCount() const {
  return normalization->isContinuous() ? 1 : normalization->getCategoryCount();
}

short VEKNeuralInput::addInputNeuron(double* activation) {
  // The limit follows the normalisation: a continuous input takes one activation, and one with 3
  // categories refuses a fourth.
  if (!normalization || activation == nullptr || static_cast<int>(neurons.size()) >= getNeuronCount())
    return -2;
  neurons.push_back(activation);
  return 0;
}

short VEKNeuralInput::setOutlierTreatment(int treatment) {
  outlierTreatment = treatment;
  return 0;
}

void VEKNeuralInput::setHighValue(const double& value) { storeBound(highValue, value); }

void VEKNeuralInput::setLowValue(const double& value) { storeBound(lowValue, value); }

// Bounds are kept in normalised form: with points (0, 0) and (10, 1), a raw 8 is stored as 0.8,
// while 12 comes back with side 1 and leaves the bound as it was.
void VEKNeuralInput::storeBound(double& bound, double value) const {
  if (!normalization || !normalization->isContinuous())
    return;
  double side = 0.0;
  const double normalized = normalization->normalize(value, side);
  if (side == 0.0)
    bound = normalized;
}

short VEKNeuralInput::setMissingValueReplacement(VEKString text) {
  if (!normalization)
    return -2;
  // The kind decides how the text is read, so the normalisation has to be in place first. The
  // number is stored raw, unlike the bounds, and a text that is no number leaves an earlier
  // replacement standing.
  if (normalization->isContinuous()) {
    int ok = 0;
    const double number = text.asRealNLS(ok, VEKString::getDefaultLocale());
    if (!ok)
      return -2;
    numericReplacement.reset(new (std::nothrow) double(number));
    return numericReplacement ? 0 : -2;
  }
  categoricalReplacement.reset(new (std::nothrow) VEKString(text));
  return categoricalReplacement ? 0 : -2;
}

// ---- neuron ---------------------------------------------------------------------------------------

void VEKNeuron::setThreshold(const double& value) {
  threshold = value;
  // A later setActivationFunction call would override this, so the threshold has to be set last
  // for a threshold neuron.
  activationFunction = VEK_NEURAL_THRESHOLD;
}

// Stores the bare pointer, so the source's layer must have its final size before connections are
// added; growing it could move the neurons.
void VEKNeuron::addConnection(VEKNeuron* source, const double& weight) {
  sources.push_back(source);
  weights.push_back(weight);
}

// ---- output ---------------------------------------------------------------------------------------

short VEKNeuralOutput::setNormalization(const VEKNeuralNormalization& n) {
  normalization.reset();
  normalization.reset(new (std::nothrow) VEKNeuralNormalization(n));
  return normalization ? 0 : -2;
}

VEKString VEKNeuralOutput::getFieldName() const { return normalization ? normalization->fieldName : VEKString(); }

void VEKNeuralOutput::addOutputNeuron(VEKNeuron* neuron) {
  if (neuron != nullptr)
    neurons.push_back(neuron);
}

int VEKNeuralOutput::isConsistent() const {
  // Requires a normalisation. A null neuron skipped by addOutputNeuron shows up here: 2 neurons
  // for 3 categories give 0.
  const size_t expected =
      normalization->isContinuous() ? 1u : static_cast<size_t>(normalization->getCategoryCount());
  return neurons.size() == expected ? 1 : 0;
}

std::vector<VEKString> VEKNeuralOutput::getCategories() const {
  std::vector<VEKString> labels;
  if (!normalization || !normalization->isDiscrete())
    return labels;
  short status = 0;
  for (int k = 0; k < normalization->getCategoryCount(); ++k)
    labels.push_back(normalization->getCategory(k, status));
  return labels;
}

// ---- network --------------------------------------------------------------------------------------

VEKNeuralNetwork::VEKNeuralNetwork() = default;

VEKNeuralNetwork::~VEKNeuralNetwork() { clear(); }

void VEKNeuralNetwork::clear() {
  // The passes go first because they point into the inputs, layers and fields released below; with
  // both null, vekNeuralRunPass plans them afresh on the next use. The feeder is likewise dropped
  // before the fields it was created over.
  layerPass.reset();
  inputPass.reset();
  inputs.clear();
  layers.clear();
  recordFeeder.reset();
  vekNeuralDeleteInputFields(inputFields);
}

short VEKNeuralNetwork::findNeuronInLayer(const VEKString& id, int layer, int& index) const {
  if (layer < 0 || static_cast<size_t>(layer) >= layers.size())
    return -2;
  const std::vector<VEKNeuron>& neurons = layers[static_cast<size_t>(layer)];
  for (size_t u = 0; u < neurons.size(); ++u)
    if (std::strcmp(neurons[u].idRef().c_str(), id.c_str()) == 0) {
      // index is written on a match alone, so after -2 the caller's value is unchanged.
      index = static_cast<int>(u);
      return 0;
    }
  return -2;
}

short VEKNeuralNetwork::findNeuron(const VEKString& id, int& layer, int& index) const {
  // When an id occurs in several layers, the one nearest the input layer is returned.
  for (size_t k = 0; k < layers.size(); ++k)
    if (findNeuronInLayer(id, static_cast<int>(k), index) == 0) {
      layer = static_cast<int>(k);
      return 0;
    }
  return -2;
}
