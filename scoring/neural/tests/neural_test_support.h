// Shared pieces of the neural scoring tests: a message instance for the test's thread, PMML texts
// loaded into a network, the fixture documents of this folder, and small text edits that turn a
// valid document into a faulty one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/tests/test_support.h"
#include "scoring/neural/neural_network.h"

namespace neural_test {

//! The bytes of a text as a memory block (not owned).
inline VEKDMemData memoryOf(const std::string& text) {
  VEKDMemData data;
  data.data = const_cast<char*>(text.data());
  data.length = static_cast<long>(text.size());
  return data;
}

//! A fixture document of this folder.
inline std::string fixture(const std::string& name) {
  return readFile(std::string(VEK_NEURAL_TEST_DIR) + "/fixtures/" + name);
}

//! text with the first occurrence of from replaced by to (the test fails when from is absent).
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

//! A version "2.0" network with one categorical input (COLOR: red, green, blue), one continuous
//! input X (points (0, 0) and (10, 1)), one hidden logistic neuron and two output neurons for the
//! target CLASS (no, yes). header is put before the DataDictionary, schema is the X mining field.
inline std::string smallNetwork(const std::string& header = "",
                                const std::string& schema = "<MiningField name=\"X\"/>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\">" + header +
         "<DataDictionary><DataField name=\"COLOR\" optype=\"categorical\"><Value value=\"red\"/>"
         "<Value value=\"green\"/><Value value=\"blue\"/></DataField><DataField name=\"X\" optype=\"continuous\"/>"
         "<DataField name=\"CLASS\" optype=\"categorical\"><Value value=\"no\"/><Value value=\"yes\"/></DataField>"
         "</DataDictionary>"
         "<NeuralNetwork functionName=\"classification\" activationFunction=\"logistic\">"
         "<MiningSchema><MiningField name=\"COLOR\"/>" +
         schema +
         "<MiningField name=\"CLASS\" usageType=\"predicted\"/></MiningSchema>"
         "<NeuralInputs>"
         "<NeuralInput id=\"0\"><DerivedField><NormDiscrete field=\"COLOR\" value=\"red\"/></DerivedField></NeuralInput>"
         "<NeuralInput id=\"1\"><DerivedField><NormDiscrete field=\"COLOR\" value=\"green\"/></DerivedField></NeuralInput>"
         "<NeuralInput id=\"2\"><DerivedField><NormDiscrete field=\"COLOR\" value=\"blue\"/></DerivedField></NeuralInput>"
         "<NeuralInput id=\"3\"><DerivedField><NormContinuous field=\"X\"><LinearNorm orig=\"0\" norm=\"0\"/>"
         "<LinearNorm orig=\"10\" norm=\"1\"/></NormContinuous></DerivedField></NeuralInput>"
         "</NeuralInputs>"
         "<NeuralLayer><Neuron id=\"4\" bias=\"0.1\"><Con from=\"0\" weight=\"0.5\"/><Con from=\"1\" weight=\"-1.2\"/>"
         "<Con from=\"2\" weight=\"0.8\"/><Con from=\"3\" weight=\"2\"/></Neuron></NeuralLayer>"
         "<NeuralLayer><Neuron id=\"5\" bias=\"0.2\"><Con from=\"4\" weight=\"1.5\"/></Neuron>"
         "<Neuron id=\"6\" bias=\"-0.2\"><Con from=\"4\" weight=\"-1.3\"/></Neuron></NeuralLayer>"
         "<NeuralOutputs>"
         "<NeuralOutput outputNeuron=\"5\"><DerivedField><NormDiscrete field=\"CLASS\" value=\"no\"/></DerivedField>"
         "</NeuralOutput>"
         "<NeuralOutput outputNeuron=\"6\"><DerivedField><NormDiscrete field=\"CLASS\" value=\"yes\"/></DerivedField>"
         "</NeuralOutput>"
         "</NeuralOutputs></NeuralNetwork></PMML>";
}

//! A test with a message instance on its thread; load reads a PMML text into a network.
class NeuralTest : public MessageInstanceTest {
protected:
  short load(VEKNeuralNetwork& network, const std::string& text) {
    VEKLangContext context;
    return network.loadPMML(memoryOf(text), &context);
  }
};

} // namespace neural_test
