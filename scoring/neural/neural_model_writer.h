// The writers that turn a restored version-6 neural agent, and the result text read in front of
// it, into a PMML document. The network body (layers and outputs) is written straight from the
// library's network, so the document scores what the network computes.
#pragma once

#include <functional>
#include <vector>

class BackPropNetwork;
class KohonenMapNetwork;
class TuqAgent;
class TuqObject;
class VEKUXMLostream;

//! The base of the neural model writers.
class VEKNeuralModelWriter {
public:
  virtual ~VEKNeuralModelWriter() = default;
  //! Writes one whole document; the base writes nothing and fails.
  virtual short write(VEKUXMLostream&) { return -2; }
  //! The network the writer reads.
  virtual TuqObject* getNetwork() = 0;
};

//! The NeuralLayer elements of a network: its hidden layers, then the output layer, each neuron with
//! its bias and one Con per source. 0, or -2 (nothing written) for a network whose hidden-layer count
//! is outside 0 to 3, so that a model which cannot be scored is never reported as converted.
short vekWriteNeuralLayers(VEKUXMLostream& out, const BackPropNetwork& network);

//! NeuralOutputs: one NeuralOutput per output normalisation, numbered from firstOutputNeuron, whose
//! content writeNorm(i) writes. 0, or -2 (nothing written) without any.
short vekWriteNeuralOutputs(VEKUXMLostream& out, long firstOutputNeuron, long count,
                            const std::function<void(long)>& writeNorm);

//! The centre vector of each of clusterCount clusters from a Kohonen map: when the units with a
//! non-zero weight are as many as the clusters, they in unit order (zero units skipped); else, when
//! all units are as many, unit c for cluster c. 0, or -2 with centres left empty when the units
//! match the clusters in neither way.
short vekNeuralClusterCentres(const KohonenMapNetwork& map, long clusterCount,
                              std::vector<std::vector<double>>& centres);

//! The check section: Extension holding X-VEKCheckSection holding the agent's whole saved form in
//! one CDATA section (split wherever the saved text holds "]]>", so the section stays well formed).
//! 0, or -2 when the agent cannot be saved.
short vekWriteNeuralCheckSection(VEKUXMLostream& out, TuqAgent& agent);
