// The version-6 neural classification conversion: a classification result text and a saved
// back-propagation agent become a NeuralNetwork document that scores, for every test row, the
// outputs of the library's own forward pass; networks that do not fit the result's fields, and
// damaged files, give a message and write nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "common/message.h"
#include "scoring/neural/neural_v6_convert.h"
#include "scoring/neural/tests/neural_test_support.h"
#include "scoring/neural/tests/neural_v6_files.h"

namespace {

using neural_v6_test::ClassificationFields;
using neural_v6_test::kClassificationInputs;

class NeuralClasConvertTest : public neural_v6_test::ConvertTest {
protected:
  static std::string file(const std::string& resultText, BackPropNetwork& net) {
    return neural_v6_test::v6File(resultText, "ClassificationAgent", net);
  }
  short convert(const std::string& text, std::string& pmml) {
    return ConvertTest::convert(vekNeuralClasConvertV6, text, pmml);
  }
  ClassificationFields fields;
};

TEST_F(NeuralClasConvertTest, ConvertedNetworksScoreTheLibrarysForwardPass) {
  const std::vector<std::vector<long>> shapes = {{}, {4}, {4, 3}, {5, 4, 3}};
  for (const auto& hidden : shapes) {
    SCOPED_TRACE(hidden.size());
    BackPropNetwork net("ClassificationNetwork");
    ASSERT_TRUE(net.setShape(kClassificationInputs, hidden, 2));
    neural_v6_test::fillNetwork(net);
    std::string pmml;
    ASSERT_EQ(convert(file(fields.text(), net), pmml), 0) << VEKMsg::getLastMessage().c_str();
    VEKNeuralNetwork network;
    ASSERT_EQ(load(network, pmml), 0) << VEKMsg::getLastMessageNumber() << "\n" << pmml;
    for (const auto& row : neural_v6_test::classificationRows()) {
      SCOPED_TRACE(row.document());
      ASSERT_EQ(network.computeActivations(row.document().c_str()), 0);
      const std::vector<double> expected = net.forward(fields.inputs(row));
      const auto& outputs = network.getLayer(network.getLayerCount() - 1);
      ASSERT_EQ(outputs.size(), expected.size());
      for (size_t o = 0; o < expected.size(); ++o)
        EXPECT_LE(std::fabs(outputs[o].activation - expected[o]), 1e-12 * std::fabs(expected[o]))
            << outputs[o].activation << " vs " << expected[o];
    }
  }
}

TEST_F(NeuralClasConvertTest, NetworksThatDoNotFitTheResultWriteNothing) {
  struct Case {
    const char* what;
    long inputs, outputs;
    const char* classField;
    bool numericTarget;
    long message;
  };
  const Case cases[] = {
      {"one input neuron too many", kClassificationInputs + 1, 2, "CLASS", false, 4414},
      {"three output neurons for two classes", kClassificationInputs, 3, "CLASS", false, 4480},
      {"no predicted field named", kClassificationInputs, 2, nullptr, false, 4480},
      {"a predicted field the result does not hold", kClassificationInputs, 2, "SALARY", false, 4480},
      // AGE as the target leaves WEIGHT, COLOR (three neurons), SIZE, GENDER and CLASS as inputs.
      {"a numeric target", kClassificationInputs, 1, "AGE", true, 4490},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackPropNetwork net("ClassificationNetwork");
    ASSERT_TRUE(net.setShape(c.inputs, {3}, c.outputs));
    std::string pmml;
    EXPECT_EQ(convert(file(fields.text(c.classField, c.numericTarget), net), pmml), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    EXPECT_EQ(pmml, "");
  }
}

TEST_F(NeuralClasConvertTest, DamagedFilesGiveAMessageAndWriteNothing) {
  BackPropNetwork net("ClassificationNetwork");
  ASSERT_TRUE(net.setShape(kClassificationInputs, {4, 3}, 2));
  neural_v6_test::fillNetwork(net);
  const std::string whole = file(fields.text(), net);
  std::string pmml;
  ASSERT_EQ(convert(whole, pmml), 0);
  // Cut anywhere, the file either still converts (a cut in the last number or the blanks after it)
  // or fails with a message; a failure never leaves a document behind.
  for (size_t cut = 0; cut < whole.size(); cut += 1 + cut / 40) {
    SCOPED_TRACE(cut);
    const short rc = convert(whole.substr(0, cut), pmml);
    if (rc == 0)
      continue;
    EXPECT_EQ(rc, -2);
    EXPECT_TRUE(VEKMsg::getLastMessageNumber() == 4405 || VEKMsg::getLastMessageNumber() == 4002)
        << VEKMsg::getLastMessageNumber();
    EXPECT_EQ(pmml, "");
  }
  // Counts of the result text far beyond what the file holds: fields, values of a field, bucket
  // limits, class labels.
  const std::string text = fields.text();
  const std::string agent = whole.substr(text.size());
  const struct {
    const char* from;
    const char* to;
  } counts[] = {{"Buyers\n1 7\n", "Buyers\n1 2000000000\n"},
                {"COLOR\n0\n3\n", "COLOR\n0\n2000000000\n"},
                {"\n-3 0 50 100", "\n-2000000000 0 50 100"},
                {"1 CLASS\n0\n", "1 CLASS\n2000000000\n"}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.to);
    EXPECT_EQ(convert(neural_test::replaced(text, c.from, c.to) + agent, pmml), -2);
    EXPECT_TRUE(VEKMsg::getLastMessageNumber() == 4405 || VEKMsg::getLastMessageNumber() == 4002)
        << VEKMsg::getLastMessageNumber();
    EXPECT_EQ(pmml, "");
  }
  // Neuron counts far beyond what the file holds, beyond any network, or out of order.
  for (const char* shape : {"2 7 11 14 14 90000\n", "2 7 11 14 14 2000000000\n", "2 7 -11 14 14 16\n"}) {
    SCOPED_TRACE(shape);
    EXPECT_EQ(convert(neural_test::replaced(whole, "2 7 11 14 14 16\n", shape), pmml), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4002);
    EXPECT_EQ(pmml, "");
  }
}

}  // namespace
