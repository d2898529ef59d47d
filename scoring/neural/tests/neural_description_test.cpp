// The normalisations of a network's inputs and target: numeric fields by their low, middle and high
// value, categorical fields as indicators (one for a field of two values, else one per value, last
// value first).
#include <gtest/gtest.h>

#include "common/tests/test_support.h"
// The results tests' field builders; their golden-file helper is not used here.
#define VEK_RESULTS_GOLDEN ""
#include "results/tests/result_test_support.h"
#include "scoring/neural/neural_description.h"

namespace {

struct Norm {
  std::string field;
  std::string category;  // empty for a numeric normalisation
  std::vector<double> origs, norms;
};

std::vector<Norm> flatten(const std::vector<std::unique_ptr<VEKDNormalizedField>>& list) {
  std::vector<Norm> out;
  for (const auto& n : list) {
    Norm norm{n->field->getName(), n->categoryValue ? n->categoryValue : "", {}, {}};
    for (long i = 0; i < n->pointCount; ++i) {
      norm.origs.push_back(n->inputValues.get(i));
      norm.norms.push_back(n->normalizedValues.get(i));
    }
    out.push_back(norm);
  }
  return out;
}

void expectNorms(const std::vector<Norm>& got, const std::vector<Norm>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].field, want[i].field);
    EXPECT_EQ(got[i].category, want[i].category);
    EXPECT_EQ(got[i].origs, want[i].origs);
    EXPECT_EQ(got[i].norms, want[i].norms);
  }
}

class NeuralDescriptionTest : public MessageInstanceTest {};

TEST_F(NeuralDescriptionTest, InputsAndTargetsGetTheirNormalisations) {
  GoldenFields golden;
  auto binary = categoricalField("YESNO", {"no", "yes"}, {3, 4}, 7, 0);
  auto single = categoricalField("ONE", {"only"}, {7}, 7, 0);
  VEKNeuralDescription d;
  d.describe({golden.size.get(), golden.color.get(), binary.get(), single.get()}, binary.get(), 0);
  expectNorms(flatten(d.inputNorms()), {{"SIZE", "", {1.5, 2.375, 3.25}, {0.0, 0.5, 1.0}},
                                        {"COLOR", "blue", {}, {}},
                                        {"COLOR", "green", {}, {}},
                                        {"COLOR", "red", {}, {}},
                                        {"YESNO", "yes", {}, {}},
                                        {"ONE", "", {}, {}}});
  // A two-valued target still gets a neuron per value.
  expectNorms(flatten(d.outputNorms()), {{"YESNO", "yes", {}, {}}, {"YESNO", "no", {}, {}}});
  EXPECT_EQ(d.targetNorm(), nullptr);

  // A numeric target maps to 0.1 .. 0.9 and leaves no output normalisations.
  d.describe({golden.color.get()}, golden.size.get(), 0);
  EXPECT_TRUE(d.outputNorms().empty());
  ASSERT_NE(d.targetNorm(), nullptr);
  EXPECT_EQ(d.targetNorm()->normalizedValues.get(0), 0.1);
  EXPECT_EQ(d.targetNorm()->normalizedValues.get(2), 0.9);
}

TEST_F(NeuralDescriptionTest, ContinuousRangeFollowsTheRangeMode) {
  GoldenFields golden;
  const VEKContinuousStatistics* stats = golden.age->getContStatistics();
  ASSERT_NE(stats, nullptr);
  struct Case {
    int rangeMode;
    double low, high;
  };
  const Case cases[] = {{0, stats->getMinimum(), stats->getMaximum()},
                        {2, stats->getLowerLimit(), stats->getUpperLimit()},
                        {3, stats->getLowerLimit(), stats->getUpperLimit()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rangeMode);
    VEKNeuralDescription d;
    d.describe({golden.age.get()}, nullptr, c.rangeMode);
    expectNorms(flatten(d.inputNorms()), {{"AGE", "", {c.low, stats->getMean(), c.high}, {0.0, 0.5, 1.0}}});
  }
}

}  // namespace
