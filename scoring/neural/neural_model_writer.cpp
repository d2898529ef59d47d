// The network body of the neural classification document, the cluster centres of the clustering
// document and the check section of both (see neural_model_writer.h). Integers are written in
// decimal; biases and weights as the stream writes doubles, so the caller's precision of 16 digits
// carries them.
#include "scoring/neural/neural_model_writer.h"

#include "common/xml_ostream.h"
#include "platform/neural/tuq_library.h"

// Writes the network-dependent parts of a PMML document from in-memory networks and extracts
// cluster centres from a map. Layers and outputs check their counts before the first element goes
// out, whereas the check section learns whether saving worked only after its elements are open.
// Neuron ids are the network's own indices, so a Con's from attribute names its source by the id
// written for that neuron.
short vekWriteNeuralLayers(VEKUXMLostream& out, const BackPropNetwork& network) {
  if (network.hiddenLayers() < 0 || network.hiddenLayers() > 3)
    return -2;
  for (const BackPropNetwork::Layer& layer : network.layers()) {
    const std::vector<double>& weights = network.weights(layer.block);
    // Runs on across the neurons of the layer instead of restarting: the block holds one neuron's
    // weights after another's, so with 3 sources the second neuron starts at weights[3].
    size_t next = 0;
    out.startElem("NeuralLayer");
    for (long j = layer.neuronBegin; j < layer.neuronEnd; ++j) {
      out.startElem("Neuron");
      out.writeAttr("id", j);
      out.writeAttr("bias", network.biases()[j]);
      for (long k = layer.sourceBegin; k < layer.sourceEnd; ++k) {
        out.startElem("Con");
        out.writeAttr("from", k);
        // Once the block is used up, next stays at its end and the remaining connections get 0.0.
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

short vekNeuralClusterCentres(const KohonenMapNetwork& map, long clusterCount,
                              std::vector<std::vector<double>>& centres) {
  centres.clear();
  const long n = map.vectorLength();
  const std::vector<double>& w = map.weights();
  std::vector<long> nonZero;
  for (long u = 0; u < map.units(); ++u)
    for (long i = 0; i < n; ++i)
      if (w[u * n + i] != 0.0) {
        // Leaving at the first non-zero weight lists a unit once, which the count comparison below
        // relies on.
        nonZero.push_back(u);
        break;
      }
  std::vector<long> chosen;
  // With 4 units of which unit 2 is all zeros, 3 clusters take units 0, 1 and 3, 4 clusters take
  // all units including the zero one, and 2 clusters fail.
  if (static_cast<long>(nonZero.size()) == clusterCount)
    chosen = nonZero;
  else if (map.units() == clusterCount)
    for (long u = 0; u < map.units(); ++u)
      chosen.push_back(u);
  else
    return -2;
  for (long u : chosen)
    centres.emplace_back(w.begin() + u * n, w.begin() + (u + 1) * n);
  return 0;
}

short vekWriteNeuralCheckSection(VEKUXMLostream& out, TuqAgent& agent) {
  out.startElem("Extension");
  out.startElem("X-VEKCheckSection");
  out.startCDATAsect();
  // The status is held back until the section and both elements are closed, so a failed save still
  // leaves balanced tags.
  const int saved = agent.save(out.cdataStream());
  out.endCDATAsect();
  out.endElem("X-VEKCheckSection");
  out.endElem("Extension");
  return saved ? 0 : -2;
}
