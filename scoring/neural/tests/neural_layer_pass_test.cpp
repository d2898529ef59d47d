// The layer pass that scoring runs (neurons over the same sources computed side by side) against the
// neuron-by-neuron computation: every activation must be the same double, bit for bit. The network
// has more neurons over the same sources than one group holds, a neuron over the same sources in
// another order, one over fewer sources, and the four activation functions.
#include <string>
#include <vector>

#include "scoring/neural/tests/neural_test_support.h"

namespace {

using neural_test::NeuralTest;

// Inputs A, B, C (points (0, 0) and (1, 1)); hidden neurons h1..h8 with the sources and functions
// given; outputs k0 and k1 over every hidden neuron.
std::string layeredNetwork() {
  struct Hidden {
    const char* function;
    std::vector<const char*> sources;
  };
  const std::vector<Hidden> hidden = {
      {"logistic", {"a", "b", "c"}}, {"tanh", {"a", "b", "c"}},     {"identity", {"a", "b", "c"}},
      {"logistic", {"a", "b", "c"}}, {"tanh", {"a", "b", "c"}},     {"logistic", {"c", "b", "a"}},
      {"identity", {"a", "c"}},      {"threshold", {"a", "b", "c"}},
  };
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><DataDictionary>"
                     "<DataField name=\"A\" optype=\"continuous\"/><DataField name=\"B\" optype=\"continuous\"/>"
                     "<DataField name=\"C\" optype=\"continuous\"/><DataField name=\"K\" optype=\"categorical\">"
                     "<Value value=\"k0\"/><Value value=\"k1\"/></DataField></DataDictionary>"
                     "<NeuralNetwork functionName=\"classification\" activationFunction=\"logistic\"><MiningSchema>"
                     "<MiningField name=\"A\"/><MiningField name=\"B\"/><MiningField name=\"C\"/>"
                     "<MiningField name=\"K\" usageType=\"predicted\"/></MiningSchema><NeuralInputs>";
  for (const char* input : {"a", "b", "c"})
    text += std::string("<NeuralInput id=\"") + input + "\"><DerivedField><NormContinuous field=\"" +
            static_cast<char>(input[0] - 'a' + 'A') +
            "\"><LinearNorm orig=\"0\" norm=\"0\"/><LinearNorm orig=\"1\" norm=\"1\"/></NormContinuous>"
            "</DerivedField></NeuralInput>";
  text += "</NeuralInputs><NeuralLayer>";
  double weight = 0.37;
  for (size_t h = 0; h < hidden.size(); ++h) {
    text += "<Neuron id=\"h" + std::to_string(h + 1) + "\" bias=\"" + std::to_string(0.1 * h - 0.3) +
            "\" activationFunction=\"" + hidden[h].function + "\"" +
            (std::string(hidden[h].function) == "threshold" ? " threshold=\"0.2\"" : "") + ">";
    for (const char* source : hidden[h].sources) {
      weight = -weight * 1.31 + 0.17;
      text += std::string("<Con from=\"") + source + "\" weight=\"" + std::to_string(weight) + "\"/>";
    }
    text += "</Neuron>";
  }
  text += "</NeuralLayer><NeuralLayer>";
  for (int k = 0; k < 2; ++k) {
    text += "<Neuron id=\"k" + std::to_string(k) + "\" bias=\"0.05\">";
    for (size_t h = 0; h < hidden.size(); ++h) {
      weight = -weight * 0.93 + 0.11;
      text += "<Con from=\"h" + std::to_string(h + 1) + "\" weight=\"" + std::to_string(weight) + "\"/>";
    }
    text += "</Neuron>";
  }
  text += "</NeuralLayer><NeuralOutputs>";
  for (int k = 0; k < 2; ++k)
    text += "<NeuralOutput outputNeuron=\"k" + std::to_string(k) +
            "\"><DerivedField><NormDiscrete field=\"K\" value=\"k" + std::to_string(k) +
            "\"/></DerivedField></NeuralOutput>";
  return text + "</NeuralOutputs></NeuralNetwork></PMML>";
}

class LayerPassTest : public NeuralTest {};

TEST_F(LayerPassTest, EveryActivationIsTheNeuronByNeuronOne) {
  VEKNeuralNetwork network;
  ASSERT_EQ(load(network, layeredNetwork()), 0);
  ASSERT_EQ(network.getLayerCount(), 3);
  const char* const rows[] = {
      "<row><column name=\"A\">0.25</column><column name=\"B\">0.5</column><column name=\"C\">0.75</column></row>",
      "<row><column name=\"A\">0.9</column><column name=\"B\">0.1</column><column name=\"C\">0.3333</column></row>",
      "<row><column name=\"A\">0</column><column name=\"B\">1</column><column name=\"C\">0.61803</column></row>",
  };
  for (const char* row : rows) {
    ASSERT_EQ(network.computeActivations(row), 0) << row;
    std::vector<double> passed;
    for (int layer = 1; layer < network.getLayerCount(); ++layer)
      for (const VEKNeuron& neuron : network.getLayer(layer))
        passed.push_back(neuron.activation);
    size_t i = 0;
    for (int layer = 1; layer < network.getLayerCount(); ++layer)
      for (VEKNeuron& neuron : network.getLayer(layer)) {
        neuron.computeActivation();
        EXPECT_EQ(passed[i++], neuron.activation) << neuron.getId().c_str() << " of " << row;
      }
  }
}

} // namespace
