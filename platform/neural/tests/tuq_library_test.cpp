// The stand-in library: networks survive a save and restore bit for bit, the forward pass follows the
// layer layout, and bodies that are short, oversized or out of shape are refused without growing
// memory by the counts they claim.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/neural/tuq_library.h"

namespace {

// Fills every bias and weight with distinct values, so a swapped block or source shows.
void fillNetwork(BackPropNetwork& net) {
  // Bias and weight values come from one running v, so no block restarts the sequence: the first
  // bias is 0.187 - 0.4 = -0.213, the next 0.324 - 0.4 = -0.076, and the weights carry on from the
  // last bias.
  double v = 0.05;
  for (double& b : net.biases())
    b = (v += 0.137) - 0.4;
  for (const auto& layer : net.layers())
    for (double& w : net.weights(layer.block))
      w = std::sin(v += 0.71) * 2.5;
}

// Reads back a record written by save: the header here, the body by restore.
template <class T>
std::unique_ptr<T> roundTrip(T& original) {
  std::stringstream s;
  EXPECT_EQ(original.save(s), 1);
  long type;
  TuqString name;
  // The type and name are read here because restore starts at the state word; the name is needed
  // first, to construct the copy.
  s >> type;
  EXPECT_TRUE(tuqReadName(s, name));
  EXPECT_EQ(type, original.getTypeId());
  auto copy = std::make_unique<T>(name);
  EXPECT_EQ(copy->restore(s), 1);
  return copy;
}

TEST(TuqLibraryTest, BackPropNetworkRoundTripsEveryHiddenLayerCount) {
  // With 3 inputs and 2 outputs, {4, 3, 2} makes layers ending at neurons 7, 10 and 12 and a total
  // of 14.
  const std::vector<std::vector<long>> shapes = {{}, {3}, {3, 2}, {4, 3, 2}};
  for (const auto& hidden : shapes) {
    SCOPED_TRACE(hidden.size());
    BackPropNetwork net("ClassificationNetwork");
    ASSERT_TRUE(net.setShape(3, hidden, 2));
    fillNetwork(net);
    auto copy = roundTrip(net);
    EXPECT_EQ(copy->hiddenLayers(), static_cast<int>(hidden.size()));
    EXPECT_EQ(copy->total(), net.total());
    EXPECT_EQ(copy->biases(), net.biases());
    // Blocks the shape does not use are compared too; they must be empty on both sides.
    for (int b = 0; b < 4; ++b)
      EXPECT_EQ(copy->weights(b), net.weights(b));
    const std::vector<double> x = {0.1, 0.9, 0.5};
    EXPECT_EQ(copy->forward(x), net.forward(x));
  }
}

TEST(TuqLibraryTest, ForwardPassFollowsTheLayers) {
  // One hidden neuron over two inputs, one output over it: hand-computed.
  BackPropNetwork net("n");
  ASSERT_TRUE(net.setShape(2, {1}, 1));
  // Neurons 0 and 1 are the inputs, whose biases the forward pass does not read; 2 is the hidden
  // neuron and 3 the output.
  net.biases() = {0, 0, 0.5, -1.0};
  net.weights(0) = {2.0, -3.0};
  // The output layer's weights are in block 3 however many hidden layers there are.
  net.weights(3) = {4.0};
  // The hidden sum is 0.5 + 0.5 - 1.5 = -0.5, so h is about 0.378; the output sum is then about
  // 0.51 and o about 0.625.
  const double h = 1.0 / (1.0 + std::exp(-(0.5 + 2.0 * 0.25 - 3.0 * 0.5)));
  const double o = 1.0 / (1.0 + std::exp(-(-1.0 + 4.0 * h)));
  EXPECT_DOUBLE_EQ(net.forward({0.25, 0.5})[0], o);
  // Without hidden layers the outputs read the inputs directly.
  BackPropNetwork flat("f");
  ASSERT_TRUE(flat.setShape(2, {}, 1));
  EXPECT_EQ(flat.layers().size(), 1u);
  EXPECT_EQ(flat.layers()[0].sourceEnd, 2);
  // Beyond the cut-offs the result is exact, hence EXPECT_EQ; -23.0 itself already counts as
  // beyond.
  EXPECT_EQ(BackPropNetwork::activation(23.5), 1.0);
  EXPECT_EQ(BackPropNetwork::activation(-23.0), 0.0);
}

TEST(TuqLibraryTest, KohonenMapRoundTripsAndMeasuresDistances) {
  KohonenMapNetwork map("KMapNetwork");
  ASSERT_TRUE(map.setShape(2, 3));
  // Three units of two weights: (0, 0), (3, 4) and (1/3, 0.1). The last has no exact binary or
  // short decimal form, so it shows digits lost in saving.
  map.weights() = {0, 0, 3, 4, 1.0 / 3, 0.1};
  auto copy = roundTrip(map);
  EXPECT_EQ(copy->weights(), map.weights());
  const auto d = copy->distances({0, 0});
  EXPECT_DOUBLE_EQ(d[1], 5.0);
  copy->computeGaussianParms();
  // Unit 1 lies 5 from unit 0 but about 4.72 from unit 2, so the nearer one sets its width.
  EXPECT_DOUBLE_EQ(copy->gaussianWidths()[1], std::hypot(3 - 1.0 / 3, 4 - 0.1));
}

TEST(TuqLibraryTest, MalformedBodiesAreRefused) {
  struct Case {
    const char* what;
    const char* body;
  };
  // Each body is the state word, the hidden layer count, the ends of the inputs, first hidden and
  // second hidden layer, the first output and the total, then biases and weights. "Weights cut
  // short" has its 3 biases but only one of the 2 weights.
  const Case cases[] = {
      {"hidden count above three", "1 4 2 3 4 5 6"},
      {"output before the inputs end", "1 0 3 3 3 2 4"},
      {"neuron count past the bound", "1 0 2 2 2 2 999999999"},
      {"claims many biases, holds two", "1 0 2 2 2 2 90000 0.5 0.5"},
      {"weights cut short", "1 0 2 2 2 2 3 0 0 0 1.0"},
      {"not a number", "1 0 2 2 2 2 x"},
  };
  long lastCode = 0;
  static long* seen = &lastCode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackPropNetwork net("n");
    // The handler captures nothing and reaches lastCode through the static pointer, which a lambda
    // may name without a capture.
    net.setErrHandler([](long code, IString, IString, IString, IString, IString) { *seen = code; });
    std::istringstream in(c.body);
    // Cleared for each case, so that the code of the case before cannot pass for this one's.
    lastCode = 0;
    EXPECT_EQ(net.restore(in), 0);
    EXPECT_EQ(lastCode, kTuqErrBadBody);
    // Fails if room was made for the 999999999 neurons one body claims.
    EXPECT_LE(net.biases().capacity(), 100000u);
  }
  KohonenMapNetwork map("m");
  // Claims 4000000 times 4000000 weights and holds two; the map must end up without weights.
  std::istringstream huge("1 4000000 4000000 1 2");
  EXPECT_EQ(map.restore(huge), 0);
  EXPECT_TRUE(map.weights().empty());
}

TEST(TuqLibraryTest, NamesAreBounded) {
  TuqString name;
  // 127 characters are the longest name taken; the space behind them ends the name before the
  // length is tested again.
  std::istringstream ok(std::string(127, 'a') + " next");
  EXPECT_TRUE(tuqReadName(ok, name));
  EXPECT_EQ(name.size(), 127u);
  std::istringstream tooLong(std::string(128, 'a'));
  EXPECT_FALSE(tuqReadName(tooLong, name));
  EXPECT_TRUE(tooLong.fail());
}

TEST(TuqLibraryTest, ItemsKeepSpacesAndBounds) {
  TuqStringParameter text("SourceFileName", "", 1, 1210, 3);
  text.value = "a file with spaces";
  TuqDiscreteParameter count("NumFieldsPerRecord", 0, 0, 10, 1, 1211, 1);
  count.value = 7;
  std::stringstream s;
  // Both items share one stream, so this also checks that the line end left behind the text does
  // not disturb the number after it.
  ASSERT_TRUE(text.save(s) && count.save(s));
  TuqStringParameter text2("SourceFileName", "", 1, 1210, 3);
  TuqDiscreteParameter count2("NumFieldsPerRecord", 0, 0, 10, 1, 1211, 1);
  ASSERT_TRUE(text2.restore(s) && count2.restore(s));
  EXPECT_EQ(text2.value, text.value);
  EXPECT_EQ(count2.value, 7);
  // One above the upper bound of 10, which itself is allowed.
  std::istringstream outOfRange("11");
  EXPECT_FALSE(count2.restore(outOfRange));
  std::istringstream tooLong("99999999 abc");
  EXPECT_FALSE(text2.restore(tooLong));
}

TEST(TuqLibraryTest, FactoryMakesOnlyItsOwnClasses) {
  std::unique_ptr<TuqObject> net(NewTuqObject(kBackPropNetworkType, "n"));
  // The cast checks the class really made, since the factory returns only the base type.
  ASSERT_NE(dynamic_cast<BackPropNetwork*>(net.get()), nullptr);
  EXPECT_EQ(NewTuqObject(1120, "Import"), nullptr);
  EXPECT_EQ(NewTuqObject(-5, "x"), nullptr);
}

}  // namespace
