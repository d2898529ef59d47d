// Describing a version-6 network's inputs (see neural_description.h).
#include "scoring/neural/neural_description.h"

#include <algorithm>

#include "fields/field_statistics.h"
#include "fields/numeric_field.h"
#include "results/result.h"

namespace {

bool isNumericKind(const VEKField& field) {
  const VEK_FieldType t = field.getFieldType();
  return t == VEK_FT_CONTINUOUS || t == VEK_FT_DISCRETE_NUMERIC || t == VEK_FT_NUMERIC;
}

// Null fields add nothing. A field is left out only when it has a negative indicator; without an
// indicator array, or past its end, the field counts as active.
template <class F>
void appendActive(const VEKArray<F*>* fields, const VEKArray<long>* indicators, std::vector<const VEKField*>& into) {
  for (long i = 0; fields != nullptr && i < fields->getCount(); ++i)
    if (indicators == nullptr || i >= indicators->getCount() || indicators->items[i] >= 0)
      into.push_back(fields->items[i]);
}

}  // namespace

std::vector<const VEKField*> vekNeuralCollectFields(const VEKDResult& result) {
  std::vector<const VEKField*> fields;
  appendActive(result.getNumericFields(), result.getNumericIndicators(), fields);
  appendActive(result.getCategoricalFields(), result.getCategoricalIndicators(), fields);
  return fields;
}

// Builds a three-point mapping whose points must be added in the order low, middle, high, because
// origs and norms are paired by index.
std::unique_ptr<VEKDNormalizedField> VEKNeuralDescription::numericNorm(const VEKField& field, int rangeMode,
                                                                       bool target) const {
  double low = 0.0, middle = 0.0, high = 0.0;
  const auto* numeric = dynamic_cast<const VEKNumericField*>(&field);
  const VEKContinuousStatistics* stats = numeric != nullptr ? numeric->getContStatistics() : nullptr;
  if (field.getFieldType() == VEK_FT_CONTINUOUS && stats != nullptr) {
    // The middle is the mean, not the centre of the range: minimum 0, mean 20 and maximum 100 map
    // 20 to 0.5, so the two halves have different slopes.
    middle = stats->getMean();
    const bool histogram = rangeMode == 2 || rangeMode == 3;
    low = histogram ? stats->getLowerLimit() : stats->getMinimum();
    high = histogram ? stats->getUpperLimit() : stats->getMaximum();
  } else {
    // Without continuous statistics the range comes from the field's own values: 1, 2 and 9 give
    // low 1, high 9 and middle 5. With no values all three stay 0.
    std::unique_ptr<VEKArray<double>> values(field.getValueReals());
    if (values && values->getCount() > 0) {
      low = *std::min_element(values->items, values->items + values->getCount());
      high = *std::max_element(values->items, values->items + values->getCount());
      middle = low + (high - low) / 2.0;
    }
  }
  auto norm = std::make_unique<VEKDNormalizedField>();
  norm->field = &field;
  norm->pointCount = 3;
  const double origs[] = {low, middle, high};
  const double norms[] = {target ? 0.1 : 0.0, 0.5, target ? 0.9 : 1.0};
  for (int i = 0; i < 3; ++i) {
    norm->inputValues.add(origs[i]);
    norm->normalizedValues.add(norms[i]);
  }
  return norm;
}

void VEKNeuralDescription::categoryNorms(const VEKField& field, bool target,
                                         std::vector<std::unique_ptr<VEKDNormalizedField>>& into) {
  // The array and each text in it belong to this method, so every text is copied before it is
  // deleted.
  std::unique_ptr<VEKArray<char*>> texts(field.getValueTexts());
  std::vector<std::string> values;
  for (long i = 0; texts && i < texts->getCount(); ++i) {
    values.emplace_back(texts->items[i]);
    delete[] texts->items[i];
  }
  auto add = [&](const std::string& value) {
    // Each text has its own heap string, so the pointer stored in categoryValue stays valid when
    // categoryTexts_ grows.
    categoryTexts_.push_back(std::make_unique<std::string>(value));
    auto norm = std::make_unique<VEKDNormalizedField>();
    norm->field = &field;
    norm->categoryValue = categoryTexts_.back()->c_str();
    into.push_back(std::move(norm));
  };
  // Two values or fewer are one neuron: the indicator of the second value (of "" without one).
  if (!target && values.size() <= 2) {
    add(values.size() == 2 ? values[1] : std::string());
    return;
  }
  // Testing before decrementing lets the unsigned index stop at 0 without wrapping. Values A, B, C
  // are added as C, B, A; a target with two values still gets two entries.
  for (size_t i = values.size(); i-- > 0;)
    add(values[i]);
}

void VEKNeuralDescription::describe(const std::vector<const VEKField*>& inputs, const VEKField* target,
                                    int rangeMode) {
  // A repeated call starts afresh. It also frees the category texts, so normalisations released
  // earlier must no longer be used by then.
  inputNorms_.clear();
  outputNorms_.clear();
  targetNorm_.reset();
  categoryTexts_.clear();
  for (const VEKField* field : inputs) {
    if (isNumericKind(*field))
      inputNorms_.push_back(numericNorm(*field, rangeMode, false));
    else
      categoryNorms(*field, false, inputNorms_);
  }
  if (target == nullptr)
    return;
  if (isNumericKind(*target))
    targetNorm_ = numericNorm(*target, rangeMode, true);
  else
    categoryNorms(*target, true, outputNorms_);
}

// The caller gets the normalisations, but their category texts stay here, so this description must
// outlive the array's use.
VEKArray<VEKDNormalizedField*>* VEKNeuralDescription::releaseInputNorms() {
  auto* array = new VEKArray<VEKDNormalizedField*>(nullptr, static_cast<long>(inputNorms_.size()) + 1);
  for (auto& norm : inputNorms_)
    array->add(norm.release());
  // Release left null pointers behind; clearing removes them, and a second call returns an empty
  // array.
  inputNorms_.clear();
  return array;
}
