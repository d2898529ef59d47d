// The pass over a loaded network's layers in the form scoring runs it: neurons of one layer that read
// the same sources in the same order are computed side by side, up to four at a time, from one block
// of interleaved weights. Each neuron's sum keeps its own order (the bias, then the connections from
// the last back), so every activation is bit for bit the one VEKNeuron::computeActivation gives; only
// the independent sums overlap instead of waiting for each other.
//
// Invariant: the pass holds pointers into the network's layer blocks, which never change size once
// the network is loaded; it is rebuilt whenever the network is read again.
#pragma once

#include <cstddef>
#include <vector>

class VEKNeuron;

//! The precomputed pass over layers 1 and up of one network.
class VEKNeuralLayerPass {
public:
  //! Plans the pass over layers 1 and up (layer 0 holds the inputs); nothing is computed yet.
  explicit VEKNeuralLayerPass(std::vector<std::vector<VEKNeuron>>& layers);
  //! Computes every neuron of layers 1 and up from the current input activations, layer by layer.
  void run() const;

private:
  //! Up to kWidth neurons of one layer over the same sources.
  struct Group {
    //! The source activations, in connection order.
    std::vector<const double*> sources;
    //! weights[c * kWidth + j]: the weight of connection c of neuron j (0.0 past the group's width).
    std::vector<double> weights;
    //! The neurons, in layer order.
    std::vector<VEKNeuron*> neurons;
  };
  static constexpr size_t kWidth = 4;

  void runGroup(const Group& group) const;

  //! The groups of every layer in layer order (a layer's groups never read one another).
  std::vector<Group> groups;
};
