// The network body of the neural classification document (see neural_model_writer.h). Integers are
// written in decimal; biases and weights as the stream writes doubles, so the caller's precision of
// 16 digits carries them.
#include "scoring/neural/neural_model_writer.h"

#include "common/xml_ostream.h"
#include "platform/neural/tuq_library.h"

short vekWriteNeuralLayers(VEKUXMLostream& out, const BackPropNetwork& network) {
  if (network.hiddenLayers() < 0 || network.hiddenLayers() > 3)
    return -2;
  for (const BackPropNetwork::Layer& layer : network.layers()) {
    const std::vector<double>& weights = network.weights(layer.block);
    size_t next = 0;
    out.startElem("NeuralLayer");
    for (long j = layer.neuronBegin; j < layer.neuronEnd; ++j) {
      out.startElem("Neuron");
      out.writeAttr("id", j);
      out.writeAttr("bias", network.biases()[j]);
      for (long k = layer.sourceBegin; k < layer.sourceEnd; ++k) {
        out.startElem("Con");
        out.writeAttr("from", k);
        out.writeAttr("weight", next < weights.size() ? weights[next++] : 0.0);
        out.closeElemEmpty("Con");
      }
      out.endElem("Neuron");
    }
    out.endElem("NeuralLayer");
  }
  return 0;
}

short vekWriteNeuralOutputs(VEKUXMLostream& out, long firstOutputNeuron, long count,
                            const std::function<void(long)>& writeNorm) {
  if (count <= 0)
    return -2;
  out.startElem("NeuralOutputs");
  for (long i = 0; i < count; ++i) {
    out.startElem("NeuralOutput");
    out.writeAttr("outputNeuron", firstOutputNeuron + i);
    writeNorm(i);
    out.endElem("NeuralOutput");
  }
  out.endElem("NeuralOutputs");
  return 0;
}
