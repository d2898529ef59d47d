// The interleaved pass over a network's layers (see neural_layer_pass.h).
#include "scoring/neural/neural_layer_pass.h"

#include <utility>

#include "scoring/neural/neural_lanes.h"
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
      }
      open->bias[open->neurons.size()] = neuron.getBias();
      open->neurons.push_back(&neuron);
    }
  }
  for (Group& group : groups) {
    // A group of one gains nothing from the lanes: its neuron is computed on its own.
    if (group.neurons.size() < 2)
      continue;
    group.pairs = vekNeuralPairsFor(group.neurons.size());
    const size_t lanes = 2 * group.pairs;
    group.weights.assign(group.sources.size() * lanes, 0.0);
    for (size_t j = 0; j < group.neurons.size(); ++j) {
      const std::vector<double>& weights = group.neurons[j]->getWeights();
      for (size_t c = 0; c < weights.size(); ++c)
        group.weights[c * lanes + j] = weights[c];
    }
  }
}

void VEKNeuralLayerPass::run() const {
  static_assert(kWidth == 2 * kVEKNeuralMaxPairs, "a group fills the pairs");
  for (const Group& group : groups) {
    if (group.pairs == 0)
      group.neurons.front()->computeActivation();
    else
      vekNeuralWithPairs(group.pairs, [&group](auto pairs) { runGroup<decltype(pairs)::value>(group); });
  }
}

namespace {

// Adds a * w to every lane pair of sum, the pairs written out so that the sums stay in registers.
template <size_t... P>
inline void addProducts(VEKNeuralPair* sum, const double* w, VEKNeuralPair a, std::index_sequence<P...>) {
  ((sum[P] = a * vekNeuralLoadPair(w + 2 * P) + sum[P]), ...);
}

} // namespace

template <size_t Pairs>
void VEKNeuralLayerPass::runGroup(const Group& group) {
  // Every lane runs; a lane past the neurons sums zeros and is dropped.
  VEKNeuralPair sum[Pairs];
  for (size_t p = 0; p < Pairs; ++p)
    sum[p] = vekNeuralLoadPair(group.bias + 2 * p);
  const double* w = group.weights.data() + group.sources.size() * 2 * Pairs;
  for (size_t c = group.sources.size(); c-- > 0;) {
    w -= 2 * Pairs;
    const double a = *group.sources[c];
    addProducts(sum, w, VEKNeuralPair{a, a}, std::make_index_sequence<Pairs>());
  }
  for (size_t j = 0; j < group.neurons.size(); ++j) {
    VEKNeuron& neuron = *group.neurons[j];
    neuron.netInput = sum[j / 2][j % 2];
    neuron.activation = vekNeuralActivation(neuron.getActivationFunction(), neuron.netInput, neuron.getThreshold());
  }
}
