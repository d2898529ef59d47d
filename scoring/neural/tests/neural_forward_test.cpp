// Every neuron's activation, the predicted class and the confidence of the fixture rows against the
// independent forward pass of forward_check.py (its output is checked in as forward_expected.txt).
// The three fixture networks cover the four activation functions, continuous normalisations with
// several points, one-hot and single-neuron categories, each outlier treatment with and without
// bounds and replacements, missing values with and without replacements, a replacement outside the
// points, this system's own "2.0" models and a "1.1" model with a default threshold function.
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

#include "scoring/neural/tests/neural_test_support.h"

namespace {

using neural_test::NeuralTest;

struct Expected {
  std::map<std::string, double> activations;  // by neuron id
  std::string label;                          // "-" for no class
  double confidence = 0.0;
};

// Relative difference within 1e-12 (equal values, including zeros, always pass).
bool closeTo(double actual, double expected) {
  return actual == expected || std::fabs(actual - expected) <= 1e-12 * std::max(std::fabs(actual), std::fabs(expected));
}

class ForwardPassTest : public NeuralTest {
protected:
  void SetUp() override {
    NeuralTest::SetUp();
    for (const std::string& line : readLines(std::string(VEK_NEURAL_TEST_DIR) + "/forward_rows.txt")) {
      std::istringstream in(line);
      std::string file;
      int row = 0;
      in >> file >> row >> std::ws;
      std::string document;
      std::getline(in, document);
      rows[file].resize(static_cast<size_t>(row) + 1);
      rows[file][static_cast<size_t>(row)] = document;
    }
    for (const std::string& line : readLines(std::string(VEK_NEURAL_TEST_DIR) + "/forward_expected.txt")) {
      std::istringstream in(line);
      std::string file, key, value;
      int row = 0;
      in >> file >> row >> key >> value;
      std::vector<Expected>& list = expected[file];
      list.resize(std::max(list.size(), static_cast<size_t>(row) + 1));
      Expected& e = list[static_cast<size_t>(row)];
      if (key == "=class")
        e.label = value;
      else if (key == "=confidence")
        e.confidence = std::stod(value);
      else
        e.activations[key] = std::stod(value);
    }
  }

  std::map<std::string, std::vector<std::string>> rows;
  std::map<std::string, std::vector<Expected>> expected;
};

TEST_F(ForwardPassTest, EveryActivationClassAndConfidenceMatchesTheIndependentPass) {
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& [file, documents] : rows) {
    SCOPED_TRACE(file);
    auto network = std::make_unique<VEKNeuralNetwork>();
    ASSERT_EQ(load(*network, neural_test::fixture(file)), 0) << VEKMsg::getLastMessageNumber();
    const std::vector<VEKString> labels = network->getClassLabels();
    // Rows are scored in order and once more backwards: nothing of one row may leak into the next.
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < documents.size(); ++i) {
        const size_t r = pass == 0 ? i : documents.size() - 1 - i;
        SCOPED_TRACE(documents[r]);
        const Expected& e = expected[file][r];
        ASSERT_EQ(network->computeActivations(documents[r].c_str()), 0);
        size_t compared = 0;
        for (int layer = 0; layer < network->getLayerCount(); ++layer)
          for (const VEKNeuron& neuron : network->getLayer(layer)) {
            auto at = e.activations.find(neuron.idRef().c_str());
            ASSERT_NE(at, e.activations.end()) << neuron.idRef().c_str();
            EXPECT_TRUE(closeTo(neuron.activation, at->second))
                << neuron.idRef().c_str() << ": " << neuron.activation << " expected " << at->second;
            // Computed with its layer, a neuron gets what its own routine gives, to the bit.
            VEKNeuron alone = neuron;
            if (layer > 0)
              alone.computeActivation();
            EXPECT_EQ(alone.activation, neuron.activation) << neuron.idRef().c_str();
            ++compared;
          }
        EXPECT_EQ(compared, e.activations.size());
        VEKModelPredictedClass result;
        ASSERT_EQ(network->classify(result, labels), 0);
        EXPECT_EQ(result.classIdSet ? result.classId : "-", e.label);
        EXPECT_EQ(result.confidenceSet, 1);
        EXPECT_TRUE(closeTo(result.confidence, e.confidence)) << result.confidence << " expected " << e.confidence;
      }
  }
}

// A hidden layer of neurons over the same inputs in the same order (eight computed together, then two,
// then after others three, which leaves a lane empty), one over the same inputs in another order and
// one over fewer, with each activation function: every neuron gets what its own routine gives, to the
// bit, on rows of every kind of value.
TEST_F(ForwardPassTest, NeuronsComputedTogetherGetWhatTheirOwnRoutineGives) {
  std::string inputs, fields, schema, hidden, outputs;
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    fields += "<DataField name=\"X" + n + "\" optype=\"continuous\"/>";
    schema += "<MiningField name=\"X" + n + "\"/>";
    inputs += "<NeuralInput id=\"i" + n + "\"><DerivedField><NormContinuous field=\"X" + n +
              "\"><LinearNorm orig=\"-5\" norm=\"-1\"/><LinearNorm orig=\"5\" norm=\"1\"/></NormContinuous>"
              "</DerivedField></NeuralInput>";
  }
  const char* functions[] = {"logistic", "tanh", "identity", "logistic", "tanh", "identity", "logistic", "tanh"};
  constexpr int kHidden = 15;
  for (int h = 1; h <= kHidden; ++h) {
    const std::string order = h == 11 ? "321" : h == 12 ? "13" : "123";
    hidden += "<Neuron id=\"h" + std::to_string(h) + "\" bias=\"0." + std::to_string(h) + "\" activationFunction=\"" +
              functions[(h - 1) % 8] + "\"" + (h == 6 ? " threshold=\"0.3\"" : "") + ">";
    for (char c : order)
      hidden += std::string("<Con from=\"i") + c + "\" weight=\"" + std::to_string(0.37 * h - c + '0') + "\"/>";
    hidden += "</Neuron>";
  }
  std::string out = "<Neuron id=\"o1\" bias=\"0.05\">";
  for (int h = 1; h <= kHidden; ++h)
    out += "<Con from=\"h" + std::to_string(h) + "\" weight=\"" + std::to_string(0.3 - 0.11 * h) + "\"/>";
  out += "</Neuron><Neuron id=\"o2\" bias=\"-0.05\"><Con from=\"h8\" weight=\"1.5\"/><Con from=\"h1\" weight=\"-2\"/></Neuron>";
  const std::string pmml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><DataDictionary>" + fields +
      "<DataField name=\"C\" optype=\"categorical\"><Value value=\"a\"/><Value value=\"b\"/></DataField>"
      "</DataDictionary><NeuralNetwork functionName=\"classification\" activationFunction=\"logistic\"><MiningSchema>" +
      schema + "<MiningField name=\"C\" usageType=\"predicted\"/></MiningSchema><NeuralInputs>" + inputs +
      "</NeuralInputs><NeuralLayer>" + hidden + "</NeuralLayer><NeuralLayer>" + out +
      "</NeuralLayer><NeuralOutputs><NeuralOutput outputNeuron=\"o1\"><DerivedField><NormDiscrete field=\"C\" "
      "value=\"a\"/></DerivedField></NeuralOutput><NeuralOutput outputNeuron=\"o2\"><DerivedField><NormDiscrete "
      "field=\"C\" value=\"b\"/></DerivedField></NeuralOutput></NeuralOutputs></NeuralNetwork></PMML>";
  auto network = std::make_unique<VEKNeuralNetwork>();
  ASSERT_EQ(load(*network, pmml), 0) << VEKMsg::getLastMessageNumber();
  ASSERT_EQ(network->getLayerCount(), 3);
  ASSERT_EQ(network->getLayer(1).size(), static_cast<size_t>(kHidden));
  const char* rows[] = {"<row><column name=\"X1\">1.5</column><column name=\"X2\">-2.25</column>"
                        "<column name=\"X3\">4</column></row>",
                        "<row><column name=\"X1\">-7</column><column name=\"X3\">0.001</column></row>",
                        "<row><column name=\"X1\">1e-300</column><column name=\"X2\">5</column>"
                        "<column name=\"X3\">-5</column></row>"};
  for (const char* row : rows) {
    ASSERT_EQ(network->computeActivations(row), 0) << row;
    for (int layer = 1; layer < network->getLayerCount(); ++layer)
      for (const VEKNeuron& neuron : network->getLayer(layer)) {
        VEKNeuron alone = neuron;
        alone.computeActivation();
        EXPECT_EQ(alone.activation, neuron.activation) << row << " " << neuron.idRef().c_str();
      }
  }
}

} // namespace
