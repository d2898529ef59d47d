// Version-6 neural files as the tests write them: a result text followed by an agent saved by the
// library stand-in. The classification file's result describes AGE and WEIGHT (continuous), COLOR
// (three values), SIZE (discrete numeric) and GENDER (two values) as inputs, INCOME (continuous) as
// inactive and CLASS (no, yes) as the predicted field; the network behind it has the input neurons
// those fields give and two outputs.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "results/classification_result.h"
#include "results/clustering_result.h"
#ifndef VEK_RESULTS_GOLDEN
#define VEK_RESULTS_GOLDEN ""
#endif
#include "results/tests/clustering_test_support.h"
#include "results/tests/result_test_support.h"
#include "scoring/neural/neural_agent.h"
#include "scoring/neural/tests/neural_test_support.h"

namespace neural_v6_test {

//! An agent that only saves: the objects added to it make up its saved form.
class SavingAgent : public VEKNeuralAgent {
public:
  explicit SavingAgent(const char* name) : VEKNeuralAgent(name) {}
  VEKNeuralModelWriter* getModelWriter() override { return nullptr; }
};

//! resultText followed by an agent of that name holding an import filter and network.
inline std::string v6File(const std::string& resultText, const char* agentName, TuqObject& network) {
  VEKNeuralImportFilter import("Import");
  SavingAgent agent(agentName);
  agent.addTuqObject(&import);
  agent.addTuqObject(&network);
  std::ostringstream text;
  text << resultText;
  EXPECT_EQ(agent.save(text), 1);
  return text.str();
}

//! The clustering fixture's result as a neural clustering result text (its inputs COLOR, as three
//! indicators, and SIZE make four neurons), followed by an agent whose map holds the given units.
inline std::string kohonenFile(const std::vector<std::vector<double>>& units, KohonenMapNetwork& map) {
  ClusteringFixture fixture;
  VEKDClusteringResult result;
  fixture.fill(result);
  result.setResultType(VEK_RT_NEURAL_CLUSTERING);
  std::ostringstream text;
  EXPECT_EQ(result.writeResultsText(text), 0);
  EXPECT_TRUE(map.setShape(static_cast<long>(units[0].size()), static_cast<long>(units.size())));
  map.weights().clear();
  for (const auto& u : units)
    map.weights().insert(map.weights().end(), u.begin(), u.end());
  return v6File(text.str(), "SegmentationAgent", map);
}

//! A test that converts a version-6 file's text with one of the conversions and reads back what it
//! wrote; the files live in the test's temporary directory and go with the test.
class ConvertTest : public neural_test::NeuralTest {
protected:
  std::string path(const char* suffix) {
    return ::testing::TempDir() + "neural_v6_" + std::to_string(::getpid()) + suffix;
  }
  void TearDown() override {
    std::remove(path(".txt").c_str());
    std::remove(path(".pmml").c_str());
    NeuralTest::TearDown();
  }
  //! The conversion's status; pmml receives what it wrote ("" when nothing was).
  short convert(short (*conversion)(const char*, const char*), const std::string& text, std::string& pmml) {
    std::ofstream(path(".txt"), std::ios::binary) << text;
    std::remove(path(".pmml").c_str());
    VEKMsg::resetMessage();
    const short rc = conversion(path(".txt").c_str(), path(".pmml").c_str());
    std::ifstream written(path(".pmml"), std::ios::binary);
    pmml = written ? std::string(std::istreambuf_iterator<char>(written), {}) : std::string();
    return rc;
  }
};

//! Biases and weights that differ from neuron to neuron, some of them large.
inline void fillNetwork(BackPropNetwork& net) {
  double v = 0.1;
  for (double& b : net.biases())
    b = std::cos(v += 0.91);
  for (const auto& layer : net.layers())
    for (double& w : net.weights(layer.block))
      w = std::sin(v += 1.17) * 2.5;
}

//! One row of the classification file's fields.
struct ClassificationRow {
  double age;
  double weight;
  const char* color;
  double size;
  const char* gender;

  //! The row document.
  std::string document() const {
    std::ostringstream doc;
    doc.precision(17);
    doc << "<row><column name=\"AGE\">" << age << "</column><column name=\"WEIGHT\">" << weight
        << "</column><column name=\"COLOR\">" << color
        << "</column><column name=\"SIZE\">" << size << "</column><column name=\"GENDER\">" << gender
        << "</column></row>";
    return doc.str();
  }
};

//! Rows with a colour and a gender the result does not know, and ages and weights beyond the ranges
//! the network was trained on.
inline const std::vector<ClassificationRow>& classificationRows() {
  static const std::vector<ClassificationRow> rows = {{18, 118, "red", 1.5, "f"},      {70, 52, "blue", 3.25, "m"},
                                                      {42.5, 77.5, "green", 2.1, "m"}, {29.25, 60, "pink", 3, "f"},
                                                      {55.125, 99, "red", 1.75, "x"},  {10, 130, "blue", 2, "f"},
                                                      {80, 40, "green", 3.25, "m"}};
  return rows;
}

//! The input neurons of the classification network: 7.
constexpr long kClassificationInputs = 7;

//! The fields of the classification result.
struct ClassificationFields {
  std::unique_ptr<VEKNumericField> income = continuousField("INCOME", {0, 5000}, {900, 1200, 2500, 4100, 700, 3000}, 0);
  std::unique_ptr<VEKNumericField> age = continuousField("AGE", {0, 50, 100}, {18, 25, 33, 47, 61, 70}, 0);
  std::unique_ptr<VEKNumericField> weight = continuousField("WEIGHT", {40, 80, 130}, {52, 61, 75, 88, 97, 118}, 0);
  std::unique_ptr<VEKCategoricalField> color = categoricalField("COLOR", {"red", "green", "blue"}, {3, 2, 1}, 6, 0);
  std::unique_ptr<VEKNumericField> size = discreteNumericField("SIZE", {1.5, 2, 3.25}, {2, 2, 2}, 6);
  std::unique_ptr<VEKCategoricalField> gender = categoricalField("GENDER", {"f", "m"}, {3, 3}, 6, 0);
  std::unique_ptr<VEKCategoricalField> target = categoricalField("CLASS", {"no", "yes"}, {4, 2}, 6, 0);

  //! The result text; classField names the predicted field (null: none); numericTarget makes AGE
  //! the predicted field instead of CLASS.
  std::string text(const char* classField = "CLASS", bool numericTarget = false) const {
    VEKDClassificationResult result;
    result.setResultType(VEK_RT_NEURAL_CLASSIFICATION);
    result.updateName("Buyers");
    VEKArray<VEKField*> categorical = arrayOf<VEKField*>({color.get(), size.get(), gender.get(), target.get()});
    VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({income.get(), age.get(), weight.get()});
    VEKArray<long> categoricalUsage = arrayOf<long>({0, 0, 0, numericTarget ? 0L : static_cast<long>(VEK_USAGE_PREDICTED)});
    VEKArray<long> numericUsage = arrayOf<long>({-1, numericTarget ? static_cast<long>(VEK_USAGE_PREDICTED) : 0L, 0});
    EXPECT_EQ(result.initialize(&numeric, &categorical, &numericUsage, &categoricalUsage), 0);
    result.setClassFieldName(numericTarget ? "AGE" : classField);
    std::ostringstream out;
    EXPECT_EQ(result.writeResultsText(out), 0);
    return out.str();
  }

  //! The input neurons of a row as the network was trained on them: AGE and WEIGHT normalised over
  //! their minimum, mean and maximum, a value beyond them taken as the nearer one; COLOR as
  //! indicators of blue, green and red (last value first); SIZE over its smallest, middle and largest
  //! value; GENDER as one neuron, 0 for its first value, 1 for its second and 0.5 for any other.
  std::vector<double> inputs(const ClassificationRow& row) const {
    const std::string colour = row.color, sex = row.gender;
    return {onPoints(row.age, pointsOf(*age)),
            onPoints(row.weight, pointsOf(*weight)),
            colour == "blue" ? 1.0 : 0.0,
            colour == "green" ? 1.0 : 0.0,
            colour == "red" ? 1.0 : 0.0,
            onPoints(row.size, {{1.5, 0.0}, {2.375, 0.5}, {3.25, 1.0}}),
            sex == "m" ? 1.0 : sex == "f" ? 0.0 : 0.5};
  }

  //! The classes of the output neurons in order: last value first.
  static std::vector<std::string> outputClasses() { return {"yes", "no"}; }

private:
  static std::vector<std::pair<double, double>> pointsOf(const VEKNumericField& field) {
    const VEKContinuousStatistics& s = *field.getContStatistics();
    return {{s.getMinimum(), 0.0}, {s.getMean(), 0.5}, {s.getMaximum(), 1.0}};
  }
  // The normalised value of x on the points (orig, norm), linear between them; x beyond the points
  // is taken as the nearer end.
  static double onPoints(double x, const std::vector<std::pair<double, double>>& points) {
    x = std::min(std::max(x, points.front().first), points.back().first);
    for (size_t i = 1; i < points.size(); ++i)
      if (x <= points[i].first || i + 1 == points.size()) {
        const auto& [x0, y0] = points[i - 1];
        const auto& [x1, y1] = points[i];
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
      }
    return 0.0;
  }
};

}  // namespace neural_v6_test
