// The planned input activations of a row (see neural_input_pass.h).
#include "scoring/neural/neural_input_pass.h"

#include "fields/field.h"
#include "scoring/neural/neural_network.h"
#include "scoring/neural/neural_trace.h"

// Splits an input row's scoring into a plan and a run. The constructor pairs input k with field k
// and fills activation and normalization together, so run can test normalization alone to choose
// between normalising in place and the full routine. Each input must already have its
// normalisation, which is dereferenced without a check.
VEKNeuralInputPass::VEKNeuralInputPass(std::vector<VEKNeuralInput>& inputs, const VEKArray<VEKField*>& fields,
                                       int compatibilityMode)
    : inputs(inputs), fields(fields), compatibilityMode(compatibilityMode) {
  steps.reserve(inputs.size());
  for (size_t k = 0; k < inputs.size(); ++k) {
    VEKNeuralInput& input = inputs[k];
    const VEKNeuralNormalization* normalization = input.getNormalization();
    const bool continuous = normalization->isContinuous() && !input.getNeurons().empty();
    steps.push_back({&input, fields.get(static_cast<long>(k)), continuous ? input.getNeurons()[0] : nullptr,
                     continuous ? normalization : nullptr});
  }
}

void VEKNeuralInputPass::run() const {
  for (const Step& step : steps) {
    double normalized = 0.0;
    // With points (0, 0) and (10, 1), 5 is written here as 0.5, while 0 itself or 12 goes on to
    // the full routine.
    if (step.normalization != nullptr && step.field->isValidValue() &&
        step.normalization->normalizeBetweenTwo(step.field->getValueReal(), normalized)) {
      *step.activation = normalized;
      continue;
    }
    vekNeuralSetInputActivation(*step.input, *step.field, compatibilityMode);
  }
  if (vekNeuralTraceActive(4))
    vekNeuralTraceInputs(inputs, fields);
}
