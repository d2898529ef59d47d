// The pass over a network's layers in the form scoring runs it: neurons of one layer that take the
// same sources in the same order are computed side by side, up to eight at a time in lane pairs, from
// one block of interleaved weights, so the sources are read once for all of them and their sums advance together.
// Each neuron's sum keeps its own order (its bias, then from the last connection back), so every
// activation is bit for bit the one VEKNeuron::computeActivation gives; a neuron whose sources differ
// from its neighbours' is computed on its own by that routine.
//
// Invariant: the pass holds pointers to the network's neurons, which never change once the network
// is loaded; it is rebuilt whenever the network is read again.
#pragma once

#include <cstddef>
#include <vector>

class VEKNeuron;

//! The precomputed pass over the layers of one network (the input layer excluded).
class VEKNeuralLayerPass {
public:
  //! Plans the pass over layers 1 and up, in order; nothing is computed yet.
  explicit VEKNeuralLayerPass(std::vector<std::vector<VEKNeuron>>& layers);
  //! Sets the activation of every neuron of layers 1 and up from the input layer's activations.
  void run() const;

private:
  static constexpr size_t kWidth = 8;
  //! Up to kWidth neurons of one layer over the same sources; or one neuron computed on its own.
  struct Group {
    //! The sources' activations, in connection order.
    std::vector<const double*> sources;
    //! weights[c * 2 * pairs + j]: the weight of connection c of neuron j (0.0 past the neurons).
    std::vector<double> weights;
    //! The biases (0.0 past the neurons).
    double bias[kWidth] = {};
    //! The neurons, in layer order.
    std::vector<VEKNeuron*> neurons;
    //! The lane pairs the neurons take; 0 for a neuron computed on its own.
    size_t pairs = 0;
  };

  template <size_t Pairs>
  static void runGroup(const Group& group);

  //! The groups, layer by layer in order: every group reads only the layers before its own.
  std::vector<Group> groups;
};
