// The building blocks of a network and the arithmetic of one row: normalisation points and their
// order, categories, bounds and replacements, the input activations of every outlier and missing-value
// rule, the activation functions at their edges, and the choice of class and confidence.
#include <cmath>
#include <cstring>
#include <memory>

#include "scoring/neural/tests/neural_test_support.h"

namespace {

VEKNeuralNormalization points(const std::vector<std::pair<double, double>>& list) {
  VEKNeuralNormalization n;
  n.fieldName = "X";
  for (const auto& p : list)
    EXPECT_EQ(n.addLinearNorm(p.first, p.second), 0);
  return n;
}

VEKNeuralNormalization categories(std::initializer_list<const char*> list) {
  VEKNeuralNormalization n;
  n.fieldName = "COLOR";
  for (const char* c : list)
    EXPECT_EQ(n.addCategory(c), 0);
  return n;
}

TEST(NeuralNormalizationTest, PointsKeepAscendingOrigAndNonDecreasingNormValues) {
  VEKNeuralNormalization n;
  // Offered in descending orig order: each goes to position 0.
  EXPECT_EQ(n.addLinearNorm(10, 1.0), 0);
  EXPECT_EQ(n.addLinearNorm(5, 0.5), 0);
  EXPECT_EQ(n.addLinearNorm(0, 0.0), 0);
  EXPECT_EQ(n.getOrigValues(), (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(n.getNormValues(), (std::vector<double>{0.0, 0.5, 1.0}));
  // A norm value below the point before or above the point after is refused; the lists keep their length.
  EXPECT_EQ(n.addLinearNorm(7, 0.4), -2);
  EXPECT_EQ(n.addLinearNorm(7, 1.1), -2);
  EXPECT_EQ(n.addLinearNorm(12, 0.9), -2);
  EXPECT_EQ(n.getOrigValues().size(), 3u);
  // An equal orig value goes before the one held.
  EXPECT_EQ(n.addLinearNorm(5, 0.25), 0);
  EXPECT_EQ(n.getOrigValues(), (std::vector<double>{0, 5, 5, 10}));
  EXPECT_EQ(n.getNormValues(), (std::vector<double>{0.0, 0.25, 0.5, 1.0}));
  double side = 9;
  EXPECT_DOUBLE_EQ(n.normalize(5, side), 0.25);
  EXPECT_EQ(side, 0.0);
  // Points and categories exclude each other; a refused point still marks the normalisation continuous.
  EXPECT_EQ(n.addCategory("red"), -2);
  VEKNeuralNormalization c;
  EXPECT_EQ(c.addCategory("red"), 0);
  EXPECT_EQ(c.addLinearNorm(1, 1), -2);
  EXPECT_EQ(c.isContinuous(), 0);
}

TEST(NeuralNormalizationTest, NormalizeInterpolatesClampsAndMarksTheSide) {
  VEKNeuralNormalization n = points({{0, 0.0}, {10, 1.0}});
  struct Case {
    double value, normalized, side;
  } cases[] = {{2.5, 0.25, 0}, {10, 1.0, 0}, {0, 0.0, 0}, {12, 1.0, 1}, {-3, 0.0, -1}};
  for (const Case& c : cases) {
    double side = 9;
    EXPECT_DOUBLE_EQ(n.normalize(c.value, side), c.normalized) << c.value;
    EXPECT_EQ(side, c.side) << c.value;
  }
  VEKNeuralNormalization single = points({{4, 0.7}});
  for (const Case& c : {Case{4, 0.7, 0}, Case{5, 0.7, 1}, Case{3, 0.7, -1}}) {
    double side = 9;
    EXPECT_DOUBLE_EQ(single.normalize(c.value, side), c.normalized);
    EXPECT_EQ(side, c.side) << c.value;
  }
  // Few points are walked, many searched: on both, each value falls into its segment, on a point, or
  // outside them, and a value that is no number below them.
  for (int count : {3, 12}) {
    std::vector<std::pair<double, double>> ps;
    for (int k = 0; k < count; ++k)
      ps.push_back({2.0 * k, 0.5 * k});
    VEKNeuralNormalization many = points(ps);
    const double last = 2.0 * (count - 1);
    for (const Case& c : {Case{3, 0.75, 0}, Case{last - 1, 0.25 * (last - 1), 0}, Case{2, 0.5, 0},
                          Case{last, 0.25 * last, 0}, Case{last + 1, 0.25 * last, 1}, Case{-0.5, 0.0, -1},
                          Case{std::nan(""), 0.0, -1}}) {
      double side = 9;
      EXPECT_DOUBLE_EQ(many.normalize(c.value, side), c.normalized) << count << " " << c.value;
      EXPECT_EQ(side, c.side) << count << " " << c.value;
    }
  }
  double value = -1;
  EXPECT_EQ(single.getDefaultMissingValue(value), -2);
  EXPECT_EQ(value, -1);
  // Half the span of the norm values, not their midpoint.
  VEKNeuralNormalization shifted = points({{0, 0.2}, {10, 1.0}});
  EXPECT_EQ(shifted.getDefaultMissingValue(value), 0);
  EXPECT_DOUBLE_EQ(value, 0.4);
}

TEST(NeuralNormalizationTest, CategoriesCompareExactly) {
  VEKNeuralNormalization n = categories({"red", "green"});
  EXPECT_EQ(n.addCategory("red"), 1);
  EXPECT_EQ(n.addCategory("Red"), 0);
  EXPECT_EQ(n.getCategoryCount(), 3);
  int found = 9;
  EXPECT_EQ(n.findCategory("green", found), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(n.findCategory("Green", found), -1);
  EXPECT_EQ(found, 0);
  // A value is its category only when whole: not a prefix of one, nor one with more after it.
  VEKNeuralNormalization lengths = categories({"", "c1", "c10", "c2"});
  const struct {
    const char* value;
    int index;
  } lookups[] = {{"c1", 1}, {"c10", 2}, {"c2", 3}, {"", 0}, {"c", -1}, {"c100", -1}, {"c3", -1}, {"C1", -1}};
  for (const auto& l : lookups) {
    EXPECT_EQ(lengths.findCategory(l.value, found), l.index) << l.value;
    EXPECT_EQ(found, l.index >= 0 ? 1 : 0) << l.value;
  }
  short status = 0;
  EXPECT_STREQ(n.getCategory(2, status).c_str(), "Red");
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(n.getCategory(3, status).c_str(), "");
  EXPECT_EQ(status, -2);
  EXPECT_EQ(points({{0, 0}}).findCategory("red", found), -2);
  EXPECT_EQ(vekNeuralActivationCode("Logistic"), VEK_NEURAL_UNKNOWN_FUNCTION);
  EXPECT_EQ(vekNeuralActivationCode("threshold"), VEK_NEURAL_THRESHOLD);
}

// One input with its own activations, as a network links input-layer neurons.
struct LinkedInput {
  VEKNeuralInput input;
  double activations[3] = {-7, -7, -7};
  explicit LinkedInput(const VEKNeuralNormalization& n, int compatibility = 0, int neurons = -1) {
    input.setNormalization(n);
    input.setCompatibilityMode(compatibility);
    const int count = neurons < 0 ? input.getNeuronCount() : neurons;
    for (int k = 0; k < count; ++k)
      EXPECT_EQ(input.addInputNeuron(&activations[k]), 0);
  }
};

TEST(NeuralInputTest, ContinuousOutliersAndMissingValues) {
  const VEKNeuralNormalization n = points({{0, 0.0}, {10, 1.0}});
  enum Bounds { kNone, kHigh8, kLow2AndHigh8 };
  struct Case {
    const char* what;
    int treatment;
    Bounds bounds;
    const char* replacement;
    int compatibility;
    double value;  // NAN: missing
    double activation;
    short status;
  } cases[] = {
      {"within", VEK_NEURAL_AS_EXTREME_VALUES, kNone, nullptr, 0, 2.5, 0.25, 0},
      {"on the last point", VEK_NEURAL_AS_EXTREME_VALUES, kNone, nullptr, 0, 10, 1.0, 0},
      {"above, upper bound", VEK_NEURAL_AS_EXTREME_VALUES, kHigh8, nullptr, 0, 12, 0.8, 1},
      {"above, no bound: missing", VEK_NEURAL_AS_EXTREME_VALUES, kNone, nullptr, 0, 12, 0.5, 1},
      {"above, asIs: missing", VEK_NEURAL_AS_IS, kNone, nullptr, 0, 12, 0.5, 1},
      {"above, no bound, replacement", VEK_NEURAL_AS_EXTREME_VALUES, kNone, "4", 0, 12, 0.4, 1},
      {"below, only an upper bound: clamped", VEK_NEURAL_AS_EXTREME_VALUES, kHigh8, nullptr, 0, -3, 0.0, 1},
      {"below, lower bound", VEK_NEURAL_AS_IS, kLow2AndHigh8, nullptr, 0, -3, 0.2, 1},
      {"below, as missing, replacement", VEK_NEURAL_AS_MISSING_VALUES, kNone, "4", 0, -3, 0.4, 1},
      {"below, as missing, compatibility", VEK_NEURAL_AS_MISSING_VALUES, kNone, "4", 1, -3, 0.5, 1},
      {"below, as missing, no replacement", VEK_NEURAL_AS_MISSING_VALUES, kNone, nullptr, 0, -3, 0.5, 1},
      {"missing, no replacement", VEK_NEURAL_AS_EXTREME_VALUES, kNone, nullptr, 0, NAN, 0.5, 0},
      {"missing, replacement", VEK_NEURAL_AS_EXTREME_VALUES, kNone, "4", 0, NAN, 0.4, 0},
      {"missing, compatibility ignores the replacement", VEK_NEURAL_AS_EXTREME_VALUES, kNone, "4", 1, NAN, 0.5, 0},
      // A replacement outside the points would hand itself back as a missing value: the default ends it.
      {"missing, replacement outside, as missing", VEK_NEURAL_AS_MISSING_VALUES, kNone, "15", 0, NAN, 0.5, 1},
      {"missing, replacement outside, no bound", VEK_NEURAL_AS_EXTREME_VALUES, kNone, "15", 0, NAN, 0.5, 1},
      {"below, replacement outside, as missing", VEK_NEURAL_AS_MISSING_VALUES, kNone, "-1", 0, -3, 0.5, 1},
      {"missing, replacement outside, upper bound", VEK_NEURAL_AS_EXTREME_VALUES, kHigh8, "15", 0, NAN, 0.8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkedInput in(n, c.compatibility);
    in.input.setOutlierTreatment(c.treatment);
    if (c.bounds != kNone)
      in.input.setHighValue(8);
    if (c.bounds == kLow2AndHigh8)
      in.input.setLowValue(2);
    if (c.replacement != nullptr) {
      ASSERT_EQ(in.input.setMissingValueReplacement(c.replacement), 0);
    }
    const short status = std::isnan(c.value) ? in.input.setMissingActivation() : in.input.setNumericActivation(c.value);
    EXPECT_EQ(status, c.status);
    EXPECT_DOUBLE_EQ(in.activations[0], c.activation);
  }
}

// Scoring normalises the common value of a row (between the two points of its normalisation) in
// place: where it does, the value is the one normalize gives, to the bit, within the points; on one or
// three points, and below the first or above the last point, it leaves the value to normalize.
TEST(NeuralNormalizationTest, BetweenTwoPointsIsWhatNormalizeGives) {
  const std::vector<std::pair<double, double>> normalizations[] = {
      {{-3, 0.1}, {7.5, 0.9}}, {{0, 0}, {1, 1}}, {{4, 0.7}}, {{0, 0}, {1, 0.25}, {10, 1}}};
  const double values[] = {-4, -3, std::nextafter(-3.0, 0.0), -0.0, 0.0, 1e-300, 0.3333333333333333, 1, 2.5,
                           4, std::nextafter(7.5, 0.0), 7.5, std::nextafter(7.5, 8.0), 10, 11, NAN};
  for (const auto& list : normalizations) {
    const VEKNeuralNormalization n = points(list);
    int between = 0;
    for (double value : values) {
      SCOPED_TRACE(testing::Message() << list.size() << " points, value " << value);
      double side = 0.0;
      const double expected = n.normalize(value, side);
      double normalized = -7.0;
      if (!n.normalizeBetweenTwo(value, normalized)) {
        EXPECT_EQ(normalized, -7.0);
        continue;
      }
      ++between;
      EXPECT_EQ(side, 0.0);
      EXPECT_GT(value, list.front().first);
      EXPECT_EQ(std::memcmp(&normalized, &expected, sizeof(double)), 0) << normalized << " expected " << expected;
    }
    EXPECT_EQ(between > 0, list.size() == 2);
  }
}

TEST(NeuralInputTest, BoundsAndReplacementsAreKeptOnlyWhenUsable) {
  LinkedInput in(points({{0, 0.0}, {10, 1.0}}));
  in.input.setHighValue(11);
  EXPECT_TRUE(vekNeuralIsUnset(in.input.getHighValue()));
  in.input.setLowValue(0);
  EXPECT_EQ(in.input.getLowValue(), 0.0);
  EXPECT_EQ(in.input.setMissingValueReplacement("many"), -2);
  EXPECT_EQ(in.input.getNumericReplacement(), nullptr);
  EXPECT_EQ(in.input.addInputNeuron(&in.activations[1]), -2);
  // With a single point there is no default for a missing value: the activation stays.
  LinkedInput single(points({{4, 0.7}}));
  single.activations[0] = 0.3;
  EXPECT_EQ(single.input.setMissingActivation(), -2);
  EXPECT_EQ(single.activations[0], 0.3);
  LinkedInput colour(categories({"red"}));
  EXPECT_EQ(colour.input.setMissingValueReplacement("many"), 0);
  EXPECT_STREQ(colour.input.getCategoricalReplacement()->c_str(), "many");
  EXPECT_EQ(colour.input.setNumericActivation(1.0), -2);
  EXPECT_EQ(in.input.setCategoricalActivation("red"), -2);
}

TEST(NeuralInputTest, CategoriesBecomeOneHotOrAnIndex) {
  const VEKNeuralNormalization rgb = categories({"red", "green", "blue"});
  struct Case {
    const char* value;  // null: missing
    const char* replacement;
    double a0, a1, a2;
  } cases[] = {{"green", nullptr, 0, 1, 0},
               {"pink", nullptr, 0, 0, 0},
               {"Green", nullptr, 0, 0, 0},
               {nullptr, "blue", 0, 0, 1},
               {nullptr, nullptr, 0, 0, 0},
               {nullptr, "pink", 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    LinkedInput in(rgb);
    if (c.replacement)
      in.input.setMissingValueReplacement(c.replacement);
    EXPECT_EQ(c.value ? in.input.setCategoricalActivation(c.value) : in.input.setMissingActivation(), 0);
    EXPECT_EQ(in.activations[0], c.a0);
    EXPECT_EQ(in.activations[1], c.a1);
    EXPECT_EQ(in.activations[2], c.a2);
  }
  // A two-category input with one neuron in compatibility mode carries the category's index.
  const VEKNeuralNormalization binary = categories({"F", "M"});
  struct Single {
    const char* value;
    double activation;
  } singles[] = {{"F", 0.0}, {"M", 1.0}, {"X", 0.5}, {nullptr, 0.5}};
  for (const Single& s : singles) {
    LinkedInput in(binary, 1, 1);
    in.input.setMissingValueReplacement("M");
    EXPECT_EQ(s.value ? in.input.setCategoricalActivation(s.value) : in.input.setMissingActivation(), 0);
    EXPECT_EQ(in.activations[0], s.activation) << (s.value ? s.value : "missing");
  }
}

TEST(NeuralNeuronTest, ActivationFunctionsAtTheirEdges) {
  VEKNeuron source;
  source.activation = 1.0;
  struct Case {
    int function;
    double threshold;  // 0: none set
    double net, activation;
  } cases[] = {
      {VEK_NEURAL_LOGISTIC, 0, 23.0, 1.0 / (1.0 + std::exp(-23.0))},
      {VEK_NEURAL_LOGISTIC, 0, 23.5, 1.0},
      {VEK_NEURAL_LOGISTIC, 0, -23.0, 0.0},
      {VEK_NEURAL_LOGISTIC, 0, 0.0, 0.5},
      {VEK_NEURAL_TANH, 0, -0.5, std::tanh(-0.5)},
      {VEK_NEURAL_IDENTITY, 0, -42.25, -42.25},
      {VEK_NEURAL_UNKNOWN_FUNCTION, 0, 3.5, 3.5},
      {VEK_NEURAL_THRESHOLD, 0.5, 0.5, 0.0},
      {VEK_NEURAL_THRESHOLD, 0.5, 0.5000001, 1.0},
      {VEK_NEURAL_THRESHOLD, 0, 1e-300, 1.0},  // an unset threshold compares with the tiny marker
      {VEK_NEURAL_THRESHOLD, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    VEKNeuron neuron;
    neuron.setActivationFunction(c.function);
    if (c.threshold != 0)
      neuron.setThreshold(c.threshold);
    neuron.setBias(c.net);
    neuron.addConnection(&source, 0.0);
    neuron.computeActivation();
    EXPECT_EQ(neuron.activation, c.activation) << c.function << " at " << c.net;
  }
  VEKNeuron logistic;
  logistic.setThreshold(0.25);
  EXPECT_EQ(logistic.getActivationFunction(), VEK_NEURAL_THRESHOLD);
}

// Output activations put straight into a loaded network's output neurons, then classified.
class ClassifyTest : public neural_test::NeuralTest {
protected:
  VEKModelPredictedClass classify(const std::string& pmml, std::vector<double> outputs) {
    network = std::make_unique<VEKNeuralNetwork>();
    EXPECT_EQ(load(*network, pmml), 0);
    labels = network->getClassLabels();
    for (size_t k = 0; k < outputs.size(); ++k)
      network->getOutput().getNeurons()[k]->activation = outputs[k];
    VEKModelPredictedClass result;
    result.classIdSet = 7;
    EXPECT_EQ(network->classify(result, labels), 0);
    return result;
  }
  // smallNetwork with n output categories on the neurons 4, 5 and 6.
  static std::string outputsOf(int n, const std::string& header = "") {
    std::string pmml = neural_test::smallNetwork(header);
    const char* more = "<NeuralOutput outputNeuron=\"4\"><DerivedField><NormDiscrete field=\"CLASS\" value=\"maybe\"/>"
                       "</DerivedField></NeuralOutput>";
    if (n == 3)
      pmml = neural_test::replaced(pmml, "</NeuralOutputs>", std::string(more) + "</NeuralOutputs>");
    if (n == 1)
      pmml = neural_test::replaced(
          pmml,
          "<NeuralOutput outputNeuron=\"6\"><DerivedField><NormDiscrete field=\"CLASS\" value=\"yes\"/></DerivedField>"
          "</NeuralOutput>",
          "");
    return pmml;
  }
  std::unique_ptr<VEKNeuralNetwork> network;
  std::vector<VEKString> labels;
};

TEST_F(ClassifyTest, TheLowestIndexWinsATieAndTheConfidenceUsesTheSecondBest) {
  struct Case {
    std::vector<double> outputs;
    const char* label;
    double confidence;
  } cases[] = {
      {{0.2, 0.7, 0.7}, "yes", 0.7 - 0.2 * 0.6666666666666666},
      {{0.7, 0.7}, "no", 0.7 - 2.2250738585072014e-308 * 0.6666666666666666},
      {{0.9, 0.3, 0.6}, "no", 0.5},
      {{0.1, 0.4}, "yes", 0.4 - 0.1 * 0.6666666666666666},
      {{-0.9, -0.2}, "yes", -0.2 + 0.9 * 0.6666666666666666},
      {{0.3}, "no", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputs.size());
    VEKModelPredictedClass r = classify(outputsOf(static_cast<int>(c.outputs.size())), c.outputs);
    ASSERT_EQ(r.classIdSet, 1);
    EXPECT_STREQ(r.classId, c.label);
    EXPECT_EQ(r.confidenceSet, 1);
    EXPECT_DOUBLE_EQ(r.confidence, c.confidence);
  }
  EXPECT_NEAR(classify(outputsOf(3), {0.2, 0.7, 0.7}).confidence, 0.5667, 1e-4);
}

TEST_F(ClassifyTest, InCompatibilityModeAWinnerOfAtMostOneHalfGivesNoClass) {
  const std::string own = outputsOf(2, "<Header><Application name=\"Zel ORX Delvora\"/></Header>");
  VEKModelPredictedClass r = classify(own, {0.5, 0.25});
  EXPECT_EQ(r.classIdSet, 0);
  EXPECT_EQ(r.classId, nullptr);
  EXPECT_EQ(r.confidenceSet, 1);
  EXPECT_DOUBLE_EQ(r.confidence, 0.5 - 0.25 * 0.6666666666666666);
  EXPECT_EQ(classify(own, {0.25, 0.5000001}).classIdSet, 1);
  EXPECT_EQ(classify(outputsOf(2), {0.5, 0.25}).classIdSet, 1);
}

} // namespace
