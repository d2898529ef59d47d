// The interleaved pass over a network's layers (see neural_layer_pass.h).
#include "scoring/neural/neural_layer_pass.h"

#include "scoring/neural/neural_network.h"

VEKNeuralLayerPass::VEKNeuralLayerPass(std::vector<std::vector<VEKNeuron>>& layers) {
  for (size_t layer = 1; layer < layers.size(); ++layer) {
    const size_t first = groups.size();
    for (VEKNeuron& neuron : layers[layer]) {
      const std::vector<VEKNeuron*>& sources = neuron.getSources();
      // A neuron joins the group before it when that one reads the same sources and has room.
      bool joins = groups.size() > first && groups.back().neurons.size() < kWidth &&
                   groups.back().sources.size() == sources.size();
      for (size_t c = 0; joins && c < sources.size(); ++c)
        joins = groups.back().sources[c] == &sources[c]->activation;
      if (!joins) {
        groups.emplace_back();
        Group& group = groups.back();
        for (const VEKNeuron* source : sources)
          group.sources.push_back(&source->activation);
        group.weights.assign(sources.size() * kWidth, 0.0);
      }
      Group& group = groups.back();
      const size_t j = group.neurons.size();
      const std::vector<double>& weights = neuron.getWeights();
      for (size_t c = 0; c < weights.size(); ++c)
        group.weights[c * kWidth + j] = weights[c];
      group.neurons.push_back(&neuron);
    }
  }
}

void VEKNeuralLayerPass::run() const {
  for (const Group& group : groups)
    runGroup(group);
}

void VEKNeuralLayerPass::runGroup(const Group& group) const {
  // Every lane runs; the lanes past the group's width sum zeros and are dropped.
  double x[kWidth] = {};
  const size_t width = group.neurons.size();
  for (size_t j = 0; j < width; ++j)
    x[j] = group.neurons[j]->getBias();
  const double* w = group.weights.data() + group.sources.size() * kWidth;
  for (size_t c = group.sources.size(); c-- > 0;) {
    w -= kWidth;
    const double a = *group.sources[c];
    for (size_t j = 0; j < kWidth; ++j)
      x[j] = a * w[j] + x[j];
  }
  for (size_t j = 0; j < width; ++j)
    group.neurons[j]->setNetInput(x[j]);
}
