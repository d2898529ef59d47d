// The scorer that compares a record with every segment at once against each segment's own
// comparison: on segments whose buckets share their limits and on segments whose limits differ, with
// a similarity matrix, a discrete field, missing values, values outside the histograms, field
// weights and both similarity variants, the scores and similarities must be the same doubles, for
// an odd and an even number of segments and for more segments than the sums hold in registers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kernels/demclus/segment.h"
#include "kernels/demclus/segment_scorer.h"
#include "kernels/demclus/tests/test_model.h"

namespace {

using NumericFields = VEKSSegment::NumericFields;
using CategoricalFields = VEKSSegment::CategoricalFields;

constexpr double kScorerMissing = std::numeric_limits<double>::quiet_NaN();

// Three segments over categorical colour (with a matrix in which red and blue agree in part) and
// size (no matrix), discrete n, and continuous x, y and z. The first two segments take the shapes
// of the fields: x's 5 buckets over 0..10, y's 6 over 0..12; the third takes those of other
// fields: 5 buckets over 0..12 for x (as many buckets, other limits) and 4 over -2..14 for y (as
// many limits shared as not). Every segment has z's 4 buckets over 0..8.
struct ScorerFixture {
  TestModel model;
  std::unique_ptr<VEKCategoricalField> colour = categoricalField("colour", {"red", "blue", "green"});
  std::unique_ptr<VEKCategoricalField> size = categoricalField("size", {"S", "M", "L", "XL"});
  std::unique_ptr<VEKNumericField> n = discreteField("n", {1.0, 2.0, 7.0});
  std::unique_ptr<VEKNumericField> x = continuousField("x", 5, 0.0, 10.0, {0.5, 2.5, 4.0, 9.5, -1.0, 11.0});
  std::unique_ptr<VEKNumericField> y = continuousField("y", 6, 0.0, 12.0, {1.0, 6.0, 11.0, -3.0});
  std::unique_ptr<VEKNumericField> otherY = continuousField("y", 4, -2.0, 14.0, {0.0, 5.0, 13.0, 15.0});
  std::unique_ptr<VEKNumericField> otherX = continuousField("x", 5, 0.0, 12.0, {1.0, 12.5});
  std::unique_ptr<VEKNumericField> z = continuousField("z", 4, 0.0, 8.0, {1.0, 3.0, 7.5});
  VEKSFieldSimilarityMatrix colourMatrix{colour.get()}, nMatrix{n.get()};
  CategoricalFields cat{nullptr, 2};
  NumericFields disc{nullptr, 2}, cont{nullptr, 2}, otherCont{nullptr, 2}, none{nullptr, 2};
  std::vector<std::unique_ptr<VEKSSegment>> owned;
  std::vector<VEKSSegment*> segments;

  ScorerFixture() {
    colourMatrix.setValue(0, 1, 0.5);
    cat.add(colour.get());
    cat.add(size.get());
    disc.add(n.get());
    cont.add(x.get());
    cont.add(y.get());
    cont.add(z.get());
    otherCont.add(otherX.get());
    otherCont.add(otherY.get());
    otherCont.add(z.get());
    model.catMatrices = {&colourMatrix, nullptr};
    model.discMatrices = {&nMatrix};
    model.contFields = {x.get(), y.get(), z.get()};
    model.addGaussTable(1.5);
    model.addGaussTable(0.8);
    model.addGaussTable(2.0);
    struct Member {
      const char* colour;
      const char* size;
      double n, x, y;
    };
    const std::vector<std::vector<Member>> members = {
        {{"red", "S", 1, 0.5, 1.0}, {"red", "M", 1, 1.5, 2.5}, {"blue", "S", 2, 1.0, kScorerMissing}},
        {{"blue", "L", 2, 5.5, 6.0}, {"blue", "L", 7, 6.0, 7.5}, {"green", "XL", 2, 4.5, 11.5}},
        {{"green", "XL", 7, 9.5, 13.0}, {"green", "L", 7, 8.0, 0.5}, {"red", "S", 1, 7.0, 5.0},
         {nullptr, "M", kScorerMissing, 9.0, 14.5}}};
    for (size_t s = 0; s < members.size(); ++s) {
      const NumericFields& shape = s == 2 ? otherCont : cont;
      short rc = 1;
      owned.push_back(std::make_unique<VEKSSegment>(rc, &shape, &disc, &cat, &none, &none, nullptr, nullptr,
                                                    nullptr, &model));
      EXPECT_EQ(rc, 0);
      for (const Member& m : members[s]) {
        set(m.colour, m.size, m.n, m.x, m.y);
        z->setValue(m.x * 0.7);
        otherX->setValue(m.x);
        otherY->setValue(m.y);
        owned.back()->addRecord(&shape, &disc, &cat, &none, &none, nullptr);
      }
      segments.push_back(owned.back().get());
    }
  }

  void set(const char* c, const char* s, double nv, double xv, double yv) {
    colour->setValue(c);
    size->setValue(s);
    n->setValue(nv);
    x->setValue(xv);
    y->setValue(yv);
  }
};

TEST(SegmentScorer, EverySegmentScoresAsItsOwnComparisonToTheBit) {
  struct Row {
    const char* colour;
    const char* size;
    double n, x, y;
  };
  const Row rows[] = {
      {"red", "S", 1, 0.7, 1.2},          // agrees with the first segment
      {"blue", "L", 2, 5.0, 6.5},         // with the second
      {"green", "XL", 7, 9.0, 13.5},      // with the third, y beyond the shared buckets
      {"blue", "M", 7, 2.0, 2.0},         // blue agrees in part with red
      {"red", nullptr, kScorerMissing, 3.3, kScorerMissing}, // missing values are left out
      {nullptr, nullptr, kScorerMissing, kScorerMissing, 6.0},
      {"green", "S", 2, -5.0, 40.0},      // far outside every histogram
      {"red", "L", 1, 10.0, 12.0},        // on the upper limits
      {"blue", "S", 2, 0.0, -2.0},        // on the lower limits
      {"purple", "XXL", 3, 5.0, 5.0},     // values no segment has seen
      {"red", "S", 1, 0.7, 1.2},          // a value's answers once kept
  };
  ScorerFixture f;
  VEKArray<double> catWeights(1.0, 2), discWeights(1.0, 2), contWeights(1.0, 2);
  catWeights.add(2.0);
  catWeights.add(0.5);
  discWeights.add(1.5);
  contWeights.add(0.25);
  contWeights.add(3.0);
  f.model.catWeights = &catWeights;
  f.model.discWeights = &discWeights;
  f.model.contWeights = &contWeights;
  // The fixture's three segments, and the same segments listed four and six times.
  for (size_t copies : {1, 4, 6}) {
  std::vector<VEKSSegment*> segments;
  for (size_t k = 0; k < copies; ++k)
    segments.insert(segments.end(), f.segments.begin(), f.segments.end());
  for (double version : {8.0, 8.1}) {
    for (int weighted : {0, 1}) {
      for (long treatment : {0L, VEKNumericField::OUTLIER_AS_MISSING, VEKNumericField::OUTLIER_AS_EXTREME}) {
      f.model.version = version;
      f.model.fieldWeighting = weighted;
      for (VEKNumericField* field : {f.x.get(), f.y.get(), f.z.get()})
        field->setOutlierTreatment(treatment);
      VEKSSegmentScorer scorer(f.model, segments, f.cont, f.disc, f.cat);
      ASSERT_TRUE(scorer.isComplete());
      for (const Row& r : rows) {
        f.set(r.colour, r.size, r.n, r.x, r.y);
        f.z->setValue(r.y * 0.5);
        ASSERT_TRUE(scorer.scoreRecord());
        for (size_t i = 0; i < segments.size(); ++i) {
          double score = 0.0, similarity = 0.0;
          int any = 0;
          if (version >= 8.1)
            segments[i]->recordSimilarity81(&f.cont, &f.disc, &f.cat, score, similarity, any);
          else
            segments[i]->recordSimilarity(&f.cont, &f.disc, &f.cat, score, similarity, any);
          const std::string where = "segments " + std::to_string(segments.size()) + " version " +
                                    std::to_string(version) + " weights " + std::to_string(weighted) +
                                    " outliers " + std::to_string(treatment) + " segment " + std::to_string(i) +
                                    " x " + std::to_string(r.x);
          EXPECT_EQ(any, 1) << where;
          EXPECT_EQ(scorer.score(static_cast<long>(i)), score) << where;
          EXPECT_EQ(scorer.similarity(static_cast<long>(i)), similarity) << where;
        }
      }
      }
    }
  }
  }
}

TEST(SegmentScorer, ARecordWithoutValuesIsNoComparison) {
  ScorerFixture f;
  VEKSSegmentScorer scorer(f.model, f.segments, f.cont, f.disc, f.cat);
  f.set(nullptr, nullptr, kScorerMissing, kScorerMissing, kScorerMissing);
  f.z->setValue(kScorerMissing);
  EXPECT_FALSE(scorer.scoreRecord());
  EXPECT_EQ(f.segments[0]->getScore(), 0.0);
  EXPECT_EQ(f.segments[0]->getSimilarity(), 0.0);
}

} // namespace
