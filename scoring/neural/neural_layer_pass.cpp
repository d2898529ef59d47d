// The interleaved pass over a network's layers (see neural_layer_pass.h).
#include "scoring/neural/neural_layer_pass.h"

#include "scoring/neural/neural_network.h"

VEKNeuralLayerPass::VEKNeuralLayerPass(std::vector<std::vector<VEKNeuron>>& layers) {
  for (size_t layer = 1; layer < layers.size(); ++layer) {
    Group* open = nullptr;  // the group of this layer the next neuron may join
    for (VEKNeuron& neuron : layers[layer]) {
      const std::vector<VEKNeuron*>& sources = neuron.getSources();
      const bool joins = open != nullptr && open->neurons.size() < kWidth && open->sources.size() == sources.size() &&
                         [&] {
                           for (size_t c = 0; c < sources.size(); ++c)
                             if (open->sources[c] != &sources[c]->activation)
                               return false;
                           return true;
                         }();
      if (!joins) {
        groups.emplace_back();
        open = &groups.back();
        for (const VEKNeuron* source : sources)
          open->sources.push_back(&source->activation);
        open->weights.assign(sources.size() * kWidth, 0.0);
      }
      Group& group = *open;
      const size_t j = group.neurons.size();
      const std::vector<double>& weights = neuron.getWeights();
      for (size_t c = 0; c < weights.size(); ++c)
        group.weights[c * kWidth + j] = weights[c];
      group.bias[j] = neuron.getBias();
      group.neurons.push_back(&neuron);
    }
  }
  // A group of one gains nothing from the lanes: its neuron is computed on its own.
  for (Group& group : groups)
    group.together = group.neurons.size() > 1;
}

void VEKNeuralLayerPass::run() const {
  for (const Group& group : groups) {
    if (group.together)
      runGroup(group);
    else
      group.neurons.front()->computeActivation();
  }
}

void VEKNeuralLayerPass::runGroup(const Group& group) const {
  // Every lane runs; the lanes past the group's width sum zeros and are dropped.
  double sum[kWidth];
  for (size_t j = 0; j < kWidth; ++j)
    sum[j] = group.bias[j];
  const double* w = group.weights.data() + group.sources.size() * kWidth;
  for (size_t c = group.sources.size(); c-- > 0;) {
    w -= kWidth;
    const double a = *group.sources[c];
    for (size_t j = 0; j < kWidth; ++j)
      sum[j] = a * w[j] + sum[j];
  }
  for (size_t j = 0; j < group.neurons.size(); ++j) {
    VEKNeuron& neuron = *group.neurons[j];
    neuron.activation = vekNeuralActivation(neuron.getActivationFunction(), sum[j], neuron.getThreshold());
  }
}
