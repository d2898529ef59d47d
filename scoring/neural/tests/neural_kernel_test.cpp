// The neural classification kernel on its own: open, fetch, reset and free around one network, a
// failed open that leaves its handle for the caller to free, a refused row between good ones, and a
// value-prediction network that is no classification model.
#include <cmath>

#include "scoring/neural/neural_kernel.h"
#include "scoring/neural/tests/neural_test_support.h"

namespace {

using neural_test::memoryOf;
using neural_test::replaced;
using neural_test::smallNetwork;

class NeuralKernelTest : public neural_test::NeuralTest {
protected:
  void TearDown() override {
    EXPECT_EQ(vekNeuralModelFree(handle), 0);
    NeuralTest::TearDown();
  }
  short open(const std::string& pmml) {
    text = pmml;
    VEKLangContext context;
    return vekNeuralClasOpen(memoryOf(text), nullptr, &context, &handle);
  }
  std::string text;
  VEKNeuralClasHandle* handle = nullptr;
};

TEST_F(NeuralKernelTest, RowsAreScoredOneAfterTheOtherAndARefusedRowChangesNothing) {
  ASSERT_EQ(open(smallNetwork()), 0);
  const char* green = "<row><column name=\"COLOR\">green</column><column name=\"X\">2.5</column></row>";
  VEKModelPredictedClass* result = nullptr;
  ASSERT_EQ(vekNeuralClasFetch(handle, green, &result), 0);
  ASSERT_EQ(result, &handle->result);
  ASSERT_EQ(result->classIdSet, 1);
  const std::string first = result->classId;
  const double confidence = result->confidence;
  // By hand: hidden = logistic(0.1 + 2 x 0.25 - 1.2), no = logistic(0.2 + 1.5 hidden),
  // yes = logistic(-0.2 - 1.3 hidden).
  const double hidden = 1.0 / (1.0 + std::exp(-(0.1 + 0.5 - 1.2)));
  const double no = 1.0 / (1.0 + std::exp(-(1.5 * hidden + 0.2)));
  const double yes = 1.0 / (1.0 + std::exp(-(-1.3 * hidden - 0.2)));
  EXPECT_EQ(first, "no");
  EXPECT_DOUBLE_EQ(confidence, no - yes * 0.6666666666666666);
  // The class text is one of the handle's labels, valid as long as the handle.
  EXPECT_EQ(result->classId, handle->classLabels[0].c_str());

  VEKModelPredictedClass* untouched = nullptr;
  EXPECT_EQ(vekNeuralClasFetch(handle, "no row document", &untouched), -2);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4483);
  ASSERT_EQ(vekNeuralClasFetch(handle, green, &result), 0);
  EXPECT_EQ(result->classId, first);
  EXPECT_EQ(result->confidence, confidence);
  EXPECT_EQ(vekNeuralClasReset(handle), 0);
  ASSERT_EQ(vekNeuralClasFetch(handle, green, &result), 0);
  EXPECT_EQ(result->confidence, confidence);
}

TEST_F(NeuralKernelTest, AFailedOpenLeavesItsHandleToBeFreed) {
  EXPECT_EQ(open(replaced(smallNetwork(), "outputNeuron=\"6\"", "outputNeuron=\"77\"")), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4479);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle->network, nullptr);
  EXPECT_EQ(vekNeuralModelFree(nullptr), 0);
}

TEST_F(NeuralKernelTest, AValuePredictionNetworkIsRefused) {
  EXPECT_EQ(open(replaced(replaced(smallNetwork(), "<NormDiscrete field=\"CLASS\" value=\"no\"/>",
                                   "<NormContinuous field=\"CLASS\"><LinearNorm orig=\"0\" norm=\"0\"/></NormContinuous>"),
                          "<NeuralOutput outputNeuron=\"6\"><DerivedField><NormDiscrete field=\"CLASS\" value=\"yes\"/>"
                          "</DerivedField></NeuralOutput>",
                          "")),
            -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4490);
  // Classifying with such a network directly is refused as well.
  VEKModelPredictedClass result;
  result.classIdSet = result.confidenceSet = 1;
  EXPECT_EQ(handle->network->classify(result, {}), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4484);
  EXPECT_EQ(result.classIdSet, 0);
  EXPECT_EQ(result.confidenceSet, 0);
}

TEST_F(NeuralKernelTest, ANetworkWithoutFeederCannotBeRewound) {
  VEKNeuralNetwork empty;
  EXPECT_EQ(empty.rewindRecordFeeder(), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4471);
  EXPECT_EQ(empty.computeActivations("<row/>"), -2);
}

} // namespace
