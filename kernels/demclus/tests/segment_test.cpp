// Field parts and segments against a test model: scores of records, the missing-value and empty
// cases, supplementary fields, removal mirroring addition, the quality, the continuous outer
// buckets and clamping, value weights, and the old and current variants on the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kernels/demclus/segment.h"
#include "kernels/demclus/set_up_rules.h"
#include "kernels/demclus/tests/test_model.h"

namespace {

using NumericFields = VEKSSegment::NumericFields;
using CategoricalFields = VEKSSegment::CategoricalFields;

// A model with one categorical field "colour" (red, blue, green) and its identity matrix.
struct ColourModel {
  TestModel model;
  std::unique_ptr<VEKCategoricalField> colour = categoricalField("colour", {"red", "blue", "green"});
  // Built from colour, so it must stay declared after it: members are initialised in the order of
  // their declaration. The constructor below puts the address of this matrix into the model.
  VEKSFieldSimilarityMatrix identity{colour.get()};
  CategoricalFields cat{nullptr, 2};
  // An empty list, passed for the continuous, discrete and supplementary kinds that this model
  // does not use.
  NumericFields none{nullptr, 2};

  ColourModel() {
    cat.add(colour.get());
    model.catMatrices.push_back(&identity);
  }
  // rc starts at 1, so the check for 0 also shows that the constructor has set it. The segment is
  // given the address of this struct's model, so the struct has to outlive it.
  std::unique_ptr<VEKSSegment> segment(const CategoricalFields* supp = nullptr) {
    short rc = 1;
    auto s = std::make_unique<VEKSSegment>(rc, &none, &none, &cat, &none, &none, supp, nullptr,
                                           nullptr, &model);
    EXPECT_EQ(rc, 0);
    return s;
  }
  // A record is not passed as an object: the segment reads whatever values the fields hold at the
  // call. The colour, and the supplementary values if supp is given, must therefore be set before
  // addRecord runs.
  void add(VEKSSegment& s, const char* value, const CategoricalFields* supp = nullptr) {
    colour->setValue(value);
    s.addRecord(&none, &none, &cat, &none, &none, supp);
  }
  // The variant is picked from model.version at each call, so a test can switch versions between
  // two comparisons of the same filled segment. A null value makes the field missing; as colour is
  // the sole active field, the record then has no value at all.
  short score(VEKSSegment& s, const char* value, double& score, double& sim, int& any) {
    colour->setValue(value);
    return model.version >= 8.1 ? s.recordSimilarity81(&none, &none, &cat, score, sim, any)
                                : s.recordSimilarity(&none, &none, &cat, score, sim, any);
  }
};

// With S the agreement, D the disagreement and t the threshold, the expected values follow score =
// 2 * (S - t * (S + D)). For three red and one blue, a red record has S = 3 and D = 1, which gives
// 2; a blue one has S = 1 and D = 3, which gives 2 * (1 - 2) = -2.
TEST(Segment, ScoreIsAgreementMinusDisagreement) {
  struct Case {
    double version;
    bool matrix;
  };
  // The matrix is left out in the old variant alone; without one, equal values must agree fully
  // and different ones not at all, as with the identity matrix.
  for (const Case& c : {Case{8.1, true}, Case{8.0, true}, Case{8.0, false}}) {
    ColourModel m;
    m.model.version = c.version;
    if (!c.matrix)
      m.model.catMatrices.clear(); // the old variant without a matrix flag
    auto s = m.segment();
    for (const char* v : {"red", "red", "red", "blue"})
      m.add(*s, v);
    double score = 0, sim = 0;
    int any = 0;
    EXPECT_EQ(m.score(*s, "red", score, sim, any), 0);
    EXPECT_DOUBLE_EQ(sim, 3.0) << c.version;
    EXPECT_DOUBLE_EQ(score, 2.0) << c.version; // 2 * (3 - 0.5 * (3 + 1))
    EXPECT_EQ(any, 1);
    // The segment keeps the result of its latest comparison, so these must be the very doubles
    // handed out above, not merely close ones.
    EXPECT_EQ(s->getScore(), score);
    EXPECT_EQ(s->getSimilarity(), sim);
    m.score(*s, "blue", score, sim, any);
    EXPECT_DOUBLE_EQ(sim, 1.0);
    EXPECT_DOUBLE_EQ(score, -2.0);
    m.score(*s, "green", score, sim, any); // never seen: nothing agrees, all 4 disagree
    EXPECT_DOUBLE_EQ(sim, 0.0);
    EXPECT_DOUBLE_EQ(score, -4.0);
    // A lower threshold forgives disagreement.
    m.model.threshold = 0.25;
    m.score(*s, "blue", score, sim, any);
    // The new threshold applies to the next comparison without refilling the segment: 2 * (1 -
    // 0.25 * 4) = 0, where the same record scored -2 at 0.5.
    EXPECT_DOUBLE_EQ(score, 2 * (1 - 0.25 * 4));
  }
}

// One cell has to work in both directions. A red record agrees with three reds at 1 and one blue
// at 0.5, so 3.5; a blue record agrees with one blue at 1 and three reds at 0.5, so 2.5.
TEST(Segment, UserMatrixCellsAgreeInPart) {
  // A sparse user matrix: blue agrees half with red. Both variants read the cell.
  for (double version : {8.0, 8.1}) {
    ColourModel m;
    m.model.version = version;
    m.identity.setValue(1, 0, 0.5);
    // An assertion that stops the test, because the sums below are meant to be taken from this
    // form of storage; with another kind they would exercise a different path.
    ASSERT_EQ(m.identity.getStorageKind(), 3);
    auto s = m.segment();
    for (const char* v : {"red", "red", "red", "blue"})
      m.add(*s, v);
    double score, sim;
    int any;
    m.score(*s, "red", score, sim, any);
    EXPECT_DOUBLE_EQ(sim, 3.5);
    EXPECT_DOUBLE_EQ(score, 2 * (3.5 - 0.5 * 4));
    m.score(*s, "blue", score, sim, any);
    EXPECT_DOUBLE_EQ(sim, 1.0 + 1.5);
  }
}

TEST(Segment, MissingValuesAndEmptySegments) {
  for (double version : {8.0, 8.1}) {
    ColourModel m;
    m.model.version = version;
    auto s = m.segment();
    // Starting values that no expected answer equals, so an output left unwritten would show.
    double score = 7, sim = 7;
    int any = 7;
    // An empty segment answers 0 and 0, and the record still had a value.
    EXPECT_EQ(m.score(*s, "red", score, sim, any), 0);
    EXPECT_EQ(score, 0.0);
    EXPECT_EQ(sim, 0.0);
    EXPECT_EQ(any, 1);
    m.add(*s, "red");
    // A record whose every active field is missing.
    EXPECT_EQ(m.score(*s, nullptr, score, sim, any), 1);
    // The numbers are the same zeros as for the empty segment. What tells the two cases apart is
    // the return value, 1 here against 0 there, and any, 0 here against 1 there.
    EXPECT_EQ(score, 0.0);
    EXPECT_EQ(sim, 0.0);
    EXPECT_EQ(any, 0);
  }
}

// A missing value raises the total frequency but not the weighted count, and addValue reports it
// by returning 1. Taking it out again returns 1 as well and brings the total back to 0.
TEST(Segment, MissingValueIsCountedInTheTotal) {
  ColourModel m;
  short rc = 1;
  VEKSSegmentCategoricalField part(rc, &m.model, nullptr, 0);
  m.colour->setValue(nullptr);
  EXPECT_EQ(part.addValue(m.colour.get()), 1);
  EXPECT_EQ(part.getTotalFrequency(), 1);
  EXPECT_EQ(part.getWeightedCount(), 0.0);
  double sim = 5, dis = 5;
  // Index -1 stands for no value: the call returns 1 and must still overwrite both outputs, which
  // start at 5, with 0.
  EXPECT_EQ(part.valueSimilarity81(-1, 3, &m.identity, sim, dis), 1);
  EXPECT_EQ(sim, 0.0);
  EXPECT_EQ(dis, 0.0);
  EXPECT_EQ(part.removeValue(m.colour.get()), 1);
  EXPECT_EQ(part.getTotalFrequency(), 0);
}

// Two segments receive the same colours and only one of them also follows size. Scores,
// similarities and qualities must be equal to the bit, since the supplementary part may add
// nothing to any sum.
TEST(Segment, SupplementaryFieldsFollowButNeverScore) {
  ColourModel m;
  auto size = categoricalField("size", {"S", "L"});
  CategoricalFields supp(nullptr, 2);
  supp.add(size.get());
  auto plain = m.segment();
  auto withSupp = m.segment(&supp);
  const char* sizes[] = {"S", "L", "L", "S"};
  const char* colours[] = {"red", "red", "blue", "red"};
  for (int i = 0; i < 4; ++i) {
    size->setValue(sizes[i]);
    m.add(*plain, colours[i]);
    m.add(*withSupp, colours[i], &supp);
  }
  for (double version : {8.0, 8.1}) {
    m.model.version = version;
    double s1, s2, q1, q2, sim1, sim2, t1, t2;
    int any;
    m.score(*plain, "red", s1, sim1, any);
    m.score(*withSupp, "red", s2, sim2, any);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(sim1, sim2);
    // sim1 and sim2 are reused as outputs here and no longer hold the record's similarity
    // afterwards; they were compared above for that reason.
    q1 = version >= 8.1 ? plain->intraSimilarity81(sim1, t1) : plain->intraSimilarity(sim1, t1);
    q2 = version >= 8.1 ? withSupp->intraSimilarity81(sim2, t2)
                        : withSupp->intraSimilarity(sim2, t2);
    EXPECT_EQ(q1, q2);
    EXPECT_EQ(t1, t2);
  }
  VEKSSegment::ContinuousParts *c, *sc;
  VEKSSegment::DiscreteParts *d, *sd;
  VEKSSegment::CategoricalParts *k, *sk;
  // The lists handed out are views of the segment's own parts, not copies: the same pointers show
  // the lowered counts after removeRecord further down.
  withSupp->getFieldParts(c, d, k, sc, sd, sk);
  ASSERT_EQ(sk->count, 1);
  EXPECT_EQ(sk->items[0]->getFrequency(0), 2);
  EXPECT_EQ(sk->items[0]->getFrequency(1), 2);
  size->setValue("L");
  m.colour->setValue("blue");
  // Removal, too, reads the current field values, so they must be those of a record that was
  // added. L with blue is the third one: L falls from 2 to 1, blue from 1 to 0, and three records
  // remain.
  EXPECT_EQ(withSupp->removeRecord(&m.none, &m.none, &m.cat, &m.none, &m.none, &supp), 0);
  EXPECT_EQ(sk->items[0]->getFrequency(1), 1);
  EXPECT_EQ(k->items[0]->getFrequency(1), 0);
  EXPECT_EQ(withSupp->getRecordCount(), 3);
}

// The quality is the agreement summed over all pairs of members, each member with itself included,
// divided by the total. Four members give a total of 4 * 4 = 16, and 10 / 16 = 0.625.
TEST(Segment, Quality) {
  for (double version : {8.0, 8.1}) {
    ColourModel m;
    m.model.version = version;
    auto s = m.segment();
    for (const char* v : {"red", "red", "red", "blue"})
      m.add(*s, v);
    double sim = 0, total = 0;
    const double q = version >= 8.1 ? s->intraSimilarity81(sim, total) : s->intraSimilarity(sim, total);
    EXPECT_DOUBLE_EQ(sim, 10.0); // 3 * 3 + 1 * 1
    EXPECT_DOUBLE_EQ(total, 16.0);
    EXPECT_DOUBLE_EQ(q, 0.625);
    // With a single field of weight 1, the quality kept for the field equals that of the segment.
    EXPECT_DOUBLE_EQ(s->getCategoricalQualities()->get(0), 0.625);

    // Members without values: the field's quality is 1, the segment's total 0 and quality 0.
    auto empty = m.segment();
    m.add(*empty, nullptr);
    m.add(*empty, nullptr);
    EXPECT_EQ(empty->intraSimilarity(sim, total), 0.0);
    EXPECT_EQ(total, 0.0);
    EXPECT_EQ(empty->getCategoricalQualities()->get(0), 1.0);
    // Members without values are still records: the pass starts with a count of 2 although the
    // quality is 0.
    empty->startPass();
    EXPECT_EQ(empty->getPassStartCount(), 2);
    EXPECT_EQ(empty->getQuality(), 0.0);
  }
}

// A model with one continuous field "x" over [0, 10] in 5 buckets, unit 1.
struct ContinuousModel {
  TestModel model;
  std::unique_ptr<VEKNumericField> x;
  // The listed values only make up the field's global statistics, from which part() takes the
  // extremes. They are not members of a part until add() puts them there.
  explicit ContinuousModel(std::initializer_list<double> global) {
    x = continuousField("x", 5, 0.0, 10.0, global);
    model.contFields.push_back(x.get());
    model.addGaussTable(1.0);
  }
  // The part has indices 0 to 6: 1 to 5 are the inner buckets of width 2, 0 lies below the lower
  // limit and 6 above the upper one. The global minimum and maximum decide how wide the two outer
  // ones are.
  std::unique_ptr<VEKSSegmentContinuousField> part() {
    const VEKContinuousStatistics& g = *x->getContStatistics();
    short rc = 1;
    auto p = std::make_unique<VEKSSegmentContinuousField>(rc, &model, 5, 2.0, 0.0, 10.0,
                                                          g.getMinimum(), g.getMaximum(), nullptr,
                                                          1.0, 0);
    EXPECT_EQ(rc, 0);
    return p;
  }
  void add(VEKSSegmentContinuousField& p, double v) {
    x->setValue(v);
    EXPECT_EQ(p.addValue(x.get()), 0);
  }
};

// Densities are counts divided by bucket widths. Of the five values, 3 and 3.5 fall into bucket 2,
// so 2 / 2 = 1, and -4 is alone in bucket 0 of width 4, so 1 / 4 = 0.25.
TEST(ContinuousPart, BucketTablesAndRemovalMirrorsAddition) {
  ContinuousModel m({-4.0, 1.0, 3.0, 3.5, 13.0});
  auto p = m.part();
  // Outer widths reach to the global extremes: 0 - (-4) and 13 - 10.
  EXPECT_EQ(p->getBucketWidth(0), 4.0);
  EXPECT_EQ(p->getBucketWidth(1), 2.0);
  EXPECT_EQ(p->getBucketWidth(6), 3.0);
  EXPECT_EQ(p->getInverseBucketWidth(6), 1.0 / 3.0);
  for (double v : {-4.0, 1.0, 3.0, 3.5, 13.0})
    m.add(*p, v);
  EXPECT_EQ(p->getWeightedCount(), 5.0);
  EXPECT_EQ(p->getBucketDensity(2), 1.0); // two values in a bucket of width 2
  EXPECT_EQ(p->getBucketDensity(0), 0.25);

  // The reference for the removal: q never receives the 3.0 that is taken out of p, so afterwards
  // both must describe the same four members.
  auto q = m.part();
  for (double v : {-4.0, 1.0, 3.5, 13.0})
    m.add(*q, v);
  m.x->setValue(3.0);
  EXPECT_EQ(p->removeValue(m.x.get()), 0);
  EXPECT_EQ(p->getWeightedCount(), q->getWeightedCount());
  for (long i = 0; i <= 6; ++i) {
    EXPECT_DOUBLE_EQ(p->getBucketDensity(i), q->getBucketDensity(i)) << i;
    EXPECT_EQ(p->getFrequency(i), q->getFrequency(i)) << i;
  }
  EXPECT_EQ(p->getStatistics().getValidCount(), 4);
  // Frequencies are compared exactly, but the mean only closely, because undoing an addition in
  // floating point can leave a rounding difference.
  EXPECT_NEAR(p->getStatistics().getMean(), q->getStatistics().getMean(), 1e-12);
  // An invalid value counts in the total frequency alone, which goes from 4 to 5 and back to 4
  // when it is removed.
  m.x->setValidity(0);
  EXPECT_EQ(p->addValue(m.x.get()), 1);
  EXPECT_EQ(p->getStatistics().getTotalFrequency(), 5);
  EXPECT_EQ(p->removeValue(m.x.get()), 1);
  EXPECT_EQ(p->getStatistics().getTotalFrequency(), 4);
}

// The four members lie in buckets 0, 1, 2 and 6. At 1000 nothing agrees and all 4 disagree; once
// outliers are missing, the members -4 and 13 drop out and 1 and 3 are left, hence a disagreement
// of 2.
TEST(ContinuousPart, FarValuesAndOutliersTreatedAsMissing) {
  ContinuousModel m({-4.0, 1.0, 3.0, 13.0});
  auto p = m.part();
  for (double v : {-4.0, 1.0, 3.0, 13.0})
    m.add(*p, v);
  double sim = 1, dis = 1;
  // Far from every member: no agreement, every member disagrees.
  EXPECT_EQ(p->valueSimilarity(1000.0, sim, dis, 0), 0);
  EXPECT_EQ(sim, 0.0);
  EXPECT_EQ(dis, 4.0);
  // The current variant takes the bucket range and the Gauss table from its caller, here all seven
  // buckets; the old one is called without them.
  EXPECT_EQ(p->valueSimilarity81(1000.0, 0, 6, m.model.getGaussTable(0), sim, dis), 0);
  EXPECT_EQ(sim, 0.0);
  EXPECT_EQ(dis, 4.0);
  // Outliers as missing: the outer buckets leave the range and their members the disagreement.
  m.x->setOutlierTreatment(VEKNumericField::OUTLIER_AS_MISSING);
  EXPECT_EQ(p->valueSimilarity(1000.0, sim, dis, 0), 0);
  EXPECT_EQ(dis, 2.0);
  // The record's own value is treated first: beyond the limits it is no value.
  m.x->setValue(11.0);
  // valueSimilarity above accepted 1000 under the same treatment, since it takes a bare number.
  // fieldSimilarity reads the field, applies the treatment first and so returns 1 for 11, which
  // lies beyond the limit of 10.
  EXPECT_EQ(p->fieldSimilarity(m.x.get(), sim, dis, 0), 1);
  EXPECT_EQ(p->fieldSimilarity81(m.x.get(), sim, dis, 0), 1);
  m.x->setValue(2.0);
  EXPECT_EQ(p->fieldSimilarity81(m.x.get(), sim, dis, 0), 0);
  EXPECT_GT(sim, 0.0);
  EXPECT_GT(dis, 0.0);
}

// The agreement of a value with a segment's members against the integral of 2^-((t - x)/u)^2 over
// each bucket, taken with the error function: the table's step of 0.005 standard units bounds the
// difference. The outer buckets run from the segment's own extremes to the histogram's limits, their
// densities use the widths to the field's global extremes.
TEST(ContinuousPart, AgreementFollowsTheGaussianIntegralOverTheBuckets) {
  ContinuousModel m({-4.0, 1.0, 3.0, 3.5, 5.5, 7.0, 9.9, 13.0});
  const double root = std::sqrt(std::log(2.0));
  // 2^-(t - x)^2 equals e^-(root * (t - x))^2 with root = sqrt(ln 2), so its antiderivative is
  // sqrt(pi) / (2 * root) * erf(root * (t - x)). The result is the exact area between lo and hi
  // that the table approximates.
  auto integral = [&](double x, double lo, double hi) { // u = 1
    return std::sqrt(M_PI) / (2 * root) * (std::erf(root * (hi - x)) - std::erf(root * (lo - x)));
  };
  // In the first segment the extremes are also the global ones. In the second they are narrower,
  // which separates the range that is integrated from the width that sets the density.
  const struct {
    std::vector<double> members;
    double low, high; // the segment's extremes
  } segments[] = {{{-4.0, 1.0, 3.0, 3.5, 5.5, 7.0, 9.9, 13.0}, -4.0, 13.0}, {{-2.0, 1.0, 1.5, 11.0}, -2.0, 11.0}};
  for (const auto& seg : segments) {
    auto p = m.part();
    for (double v : seg.members)
      m.add(*p, v);
    // Values beyond the members on both sides, on a limit, on an inner bucket edge and just below
    // the upper limit, where a wrong choice of bucket would show.
    for (double x : {-5.0, -1.0, 0.0, 2.2, 4.0, 6.1, 9.99, 11.0, 20.0}) {
      double expected = 0.0;
      for (long i = 0; i <= 6; ++i) {
        long n = 0;
        // A bucket includes its lower edge and excludes its upper one: 4.0 would belong to bucket
        // 3, not 2, and anything from 10 on to bucket 6.
        for (double v : seg.members)
          n += (i == 0 ? v < 0.0 : i == 6 ? v >= 10.0 : v >= 2.0 * (i - 1) && v < 2.0 * i) ? 1 : 0;
        if (n == 0)
          continue;
        const double lo = i == 0 ? seg.low : i == 6 ? 10.0 : 2.0 * (i - 1);
        const double hi = i == 0 ? 0.0 : i == 6 ? seg.high : 2.0 * i;
        const double width = i == 0 ? 4.0 : i == 6 ? 3.0 : 2.0; // global extremes -4 and 13
        // For the second segment, bucket 6 holds only 11: its density is 1 / 3, from the global
        // width 13 - 10, but the integral runs only from 10 to 11, the segment's own maximum.
        expected += n / width * integral(x, lo, hi);
      }
      const double count = static_cast<double>(seg.members.size());
      double sim = -1, dis = -1;
      ASSERT_EQ(0, p->valueSimilarity81(x, 0, 6, m.model.getGaussTable(0), sim, dis));
      // The expected sum is capped because the part never reports more agreement than it has
      // members.
      EXPECT_NEAR(std::min(expected, count), sim, 0.002) << x;
      // Checked against the part's own similarity rather than the expected one, so the table's
      // error does not enter and the tolerance can be tight.
      EXPECT_NEAR(count - sim, dis, 1e-12) << x;
      ASSERT_EQ(0, p->valueSimilarity(x, sim, dis, 0));
      EXPECT_NEAR(std::min(expected, count), sim, 0.002) << x;
      EXPECT_NEAR(count - sim, dis, 1e-12) << x;
    }
  }
}

// Two members in a width of 0.006 give a density of about 333, so even a small error in the
// integral counts: 0.007 instead of 0.006 would make the agreement 2.33. It has to be cut to the
// count of 2, or the disagreement, count minus similarity, would turn negative.
TEST(ContinuousPart, RoundingAboveTheCountIsClamped) {
  // A bucket narrower than the table's step: the looked-up integral exceeds the bucket's width,
  // so the summed similarity exceeds the count.
  TestModel model;
  model.addGaussTable(1.0);
  auto x = std::make_unique<VEKNumericField>("x", 12, VEK_FT_CONTINUOUS);
  model.contFields.push_back(x.get());
  short rc = 1;
  // One inner bucket, hence the range 0 to 2 in the call of the current variant below. The global
  // extremes equal the limits, so no member lies in an outer bucket.
  VEKSSegmentContinuousField p(rc, &model, 1, 0.006, 0.0, 0.006, 0.0, 0.006, nullptr, 1.0, 0);
  for (double v : {0.001, 0.002}) {
    x->setValue(v);
    p.addValue(x.get());
  }
  double sim = 0, dis = 7;
  p.valueSimilarity(0.003, sim, dis, 0);
  EXPECT_EQ(sim, 2.0);
  EXPECT_EQ(dis, 0.0);
  p.valueSimilarity81(0.003, 0, 2, model.getGaussTable(0), sim, dis);
  EXPECT_EQ(sim, 2.0);
  EXPECT_EQ(dis, 0.0);
}

TEST(DiscretePart, MatrixCellsAndOutlierTreatment) {
  TestModel model;
  auto n = discreteField("n", {1.0, 2.0, 7.0});
  VEKSFieldSimilarityMatrix matrix(n.get());
  // In the order of the field's values, because the matrix is addressed by index: 1, 2 and 7 have
  // the indices 0, 1 and 2. Only the cells below the diagonal are filled; the diagonal keeps full
  // agreement.
  const double values[] = {1.0, 2.0, 7.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < i; ++j)
      matrix.setValue(i, j, vekDiscreteValueSimilarity(values[i], values[j], 1, 0));
  short rc = 1;
  VEKSSegmentDiscreteField part(rc, &model, nullptr, n.get(), 1.0, 0);
  for (double v : {1.0, 1.0, 2.0}) {
    n->setValue(v);
    part.addValue(n.get());
  }
  double sim = 0, dis = 0;
  n->setValue(2.0);
  EXPECT_EQ(part.fieldSimilarity(n.get(), sim, dis, &matrix), 0);
  // The value 2 agrees at 0.5 with each of the two members 1 and fully with the one member 2: 2 in
  // all. The remaining 1 of the three members is the disagreement.
  EXPECT_NEAR(sim, 2 * 0.5 + 1.0, 1e-9);
  EXPECT_NEAR(dis, 1.0, 1e-9);
  EXPECT_EQ(part.fieldSimilarity81(n.get(), sim, dis, &matrix), 0);
  EXPECT_NEAR(sim, 2.0, 1e-9);

  // Limits 0..5 with outliers as missing: 7 is no value for the current variant, and a member 7
  // is counted but leaves C.
  n->setLimits(0.0, 5.0);
  n->setOutlierTreatment(VEKNumericField::OUTLIER_AS_MISSING);
  n->setValue(7.0);
  EXPECT_EQ(part.fieldSimilarity81(n.get(), sim, dis, &matrix), 1);
  // The old variant does not treat the record's value first and still makes the comparison, so one
  // field and one part give different return values in the two variants.
  EXPECT_EQ(part.fieldSimilarity(n.get(), sim, dis, &matrix), 0);
  EXPECT_EQ(part.addValue(n.get()), 0);
  EXPECT_EQ(part.getFrequency(2), 1);
  EXPECT_EQ(part.getWeightedCount(), 3.0);
}

TEST(ValueWeights, ProbAndInfoWeights) {
  ColourModel m;
  // The statistics are kept by value index: index 0 occurs three times, index 2 once and index 1
  // not at all, though it lies inside the range. The probability weights N / n_j are thus 4 / 3, 0
  // and 4.
  VEKDiscreteStatistics global;
  for (long v : {0, 0, 0, 2})
    global.update(v, 1, 1);
  VEKSValueWeights prob(&m.model, global, VEK_WT_PROB, 0);
  EXPECT_DOUBLE_EQ(prob.getProbWeight(0), 4.0 / 3.0);
  EXPECT_EQ(prob.getProbWeight(1), 0.0); // a value with count 0
  EXPECT_DOUBLE_EQ(prob.getProbWeight(2), 4.0);
  // Weights of the kind that was not asked for stay 0.
  EXPECT_EQ(prob.getInfoWeight(0), 0.0);

  VEKSValueWeights info(&m.model, global, VEK_WT_INFO, 0);
  EXPECT_DOUBLE_EQ(info.getInfoWeight(0), -std::log(0.75));
  EXPECT_DOUBLE_EQ(info.getComplementInfoWeight(0), -std::log(0.25));
  // -log(0) would be infinite, so a value that never occurs gets weight 0 instead.
  EXPECT_EQ(info.getInfoWeight(1), 0.0); // q = 0: no weight

  // All four records have index 1, so its share is 1. The information weight is -log(1) = 0, and
  // the complement, which would need -log(0), is set to 0 as well.
  VEKDiscreteStatistics uniform;
  for (int i = 0; i < 4; ++i)
    uniform.update(1, 1, 1);
  VEKSValueWeights all(&m.model, uniform, VEK_WT_COMP_INFO, 0);
  EXPECT_EQ(all.getInfoWeight(1), 0.0);             // q = 1
  EXPECT_EQ(all.getComplementInfoWeight(1), 0.0);
}

TEST(ValueWeights, DiscreteAndContinuous) {
  TestModel model;
  // Discrete with an identity matrix: the prob weight is N / n_j as for categorical fields.
  auto n = discreteField("n", {1.0, 2.0, 7.0});
  VEKSFieldSimilarityMatrix identity(n.get());
  VEKDiscreteStatistics global;
  for (long v : {0, 0, 0, 2})
    global.update(v, 1, 1);
  VEKSValueWeights discrete(&model, 1.0, global, n.get(), VEK_WT_COMP_PROB, &identity);
  EXPECT_DOUBLE_EQ(discrete.getProbWeight(0), 4.0 / 3.0);
  EXPECT_EQ(discrete.getProbWeight(1), 0.0);
  EXPECT_DOUBLE_EQ(discrete.getProbWeight(2), 4.0);

  // Continuous: empty buckets weigh 0; members far from the rest weigh more than crowded ones.
  ContinuousModel m({1.0, 1.2, 1.4, 1.6, 9.0});
  model.contFields.push_back(m.x.get());
  model.addGaussTable(1.0);
  long first = 0, extra = 1;
  // Must come before the two getters: the model stores the range for the given field and they read
  // it back.
  model.setBucketRange(0);
  first = model.getFirstBucket();
  extra = model.getExtraBuckets();
  VEKSValueWeights weights(&model, 1.0, *m.x->getContStatistics(), VEK_WT_INFO, 0, first, extra);
  EXPECT_EQ(weights.getNumberOfValues(), 5);
  EXPECT_EQ(weights.getProbWeight(2), 0.0);
  EXPECT_GT(weights.getProbWeight(5), weights.getProbWeight(1));
  EXPECT_GT(weights.getProbWeight(1), 1.0);
  EXPECT_GT(weights.getInfoWeight(5), weights.getInfoWeight(1));

  // A weighted part keeps C and B as the sums over its counts: adding the values one by one and
  // copying the statistics give the same.
  model.contValueWeights.add(&weights);
  model.valueWeighting = 1;
  short rc = 1;
  VEKSSegmentContinuousField added(rc, &model, 5, 2.0, 0.0, 10.0, 1.0, 9.0, &weights, 1.0, 1);
  for (double v : {1.0, 1.2, 9.0}) {
    m.x->setValue(v);
    added.addValue(m.x.get());
  }
  // Made from the statistics of the first part instead of from records, so its weighted sums come
  // from the finished counts. They may differ from the sums built up value by value only by
  // rounding.
  VEKSSegmentContinuousField copied(rc, &model, &weights, added.getStatistics(), 1.0, 1, 0);
  EXPECT_NEAR(added.getWeightedCount(), copied.getWeightedCount(), 1e-12);
  EXPECT_NEAR(added.getComplementWeightedCount(), copied.getComplementWeightedCount(), 1e-12);
  // Keeps the comparison above from passing merely because both sides are 0.
  EXPECT_GT(added.getComplementWeightedCount(), 0.0);
  double sim = -1, dis = -1;
  added.valueSimilarity81(1.1, 0, 6, model.getGaussTable(0), sim, dis);
  EXPECT_GT(sim, 0.0);
  EXPECT_GE(dis, 0.0);
}

TEST(ValueWeights, OldAndCurrentVariantsAgree) {
  // Probability weighting: the old variant weighs the counts, the current one reads the weights
  // from the matrix scaled by sqrt(p); both give the same answers.
  ColourModel m;
  // Counts of 3, 1 and 2 among 6 records, so the weights of red, blue and green are 2, 6 and 3.
  VEKDiscreteStatistics global;
  for (long v : {0, 0, 0, 1, 2, 2})
    global.update(v, 1, 1);
  VEKSValueWeights prob(&m.model, global, VEK_WT_PROB, 0);
  m.model.catValueWeights.add(&prob);
  m.model.valueWeighting = 1;
  VEKSFieldSimilarityMatrix scaled(m.colour.get());
  // Each diagonal cell is scaled twice, once by its row and once by its column, so a factor of
  // sqrt(p) leaves p in it. Two red members then agree with a red record at 2 * 2 = 4, the same as
  // two counts weighted by 2.
  for (long j = 0; j < 3; ++j)
    scaled.scaleRowAndColumn(j, std::sqrt(prob.getProbWeight(j)));
  auto s = m.segment();
  for (const char* v : {"red", "red", "blue", "green"})
    m.add(*s, v);
  m.model.catMatrices.clear();
  m.model.catMatrices.push_back(&scaled);
  for (const char* v : {"red", "blue", "green"}) {
    double oldScore, oldSim, newScore, newSim;
    int any;
    m.model.version = 8.0;
    // The slot is emptied for the old variant, which already weighs the counts itself, and
    // refilled with the scaled matrix before the current variant runs.
    m.model.catMatrices[0] = nullptr;
    m.score(*s, v, oldScore, oldSim, any);
    m.model.version = 8.1;
    m.model.catMatrices[0] = &scaled;
    m.score(*s, v, newScore, newSim, any);
    EXPECT_NEAR(oldSim, newSim, 1e-12) << v;
    EXPECT_NEAR(oldScore, newScore, 1e-12) << v;
  }
  // The weighted count C follows additions and removals exactly.
  VEKSSegment::ContinuousParts *c, *sc;
  VEKSSegment::DiscreteParts *d, *sd;
  VEKSSegment::CategoricalParts *k, *sk;
  s->getFieldParts(c, d, k, sc, sd, sk);
  EXPECT_DOUBLE_EQ(k->items[0]->getWeightedCount(), 2 * 2.0 + 6.0 + 3.0);
  m.colour->setValue("blue");
  s->removeRecord(&m.none, &m.none, &m.cat, &m.none, &m.none, nullptr);
  // Removing blue takes off its whole weight of 6, not 1: the count goes from 13 to 7.
  EXPECT_DOUBLE_EQ(k->items[0]->getWeightedCount(), 2 * 2.0 + 3.0);
}

TEST(Segment, FromStatisticsScoresLikeTheRecords) {
  // Mixed fields; a segment made from the copied statistics of another scores alike.
  TestModel model;
  auto colour = categoricalField("colour", {"red", "blue"});
  auto n = discreteField("n", {1.0, 2.0, 7.0});
  const double xs[] = {0.5, 2.5, 4.0, 9.5};
  auto x = continuousField("x", 5, 0.0, 10.0, {0.5, 2.5, 4.0, 9.5});
  VEKSFieldSimilarityMatrix catMatrix(colour.get()), discMatrix(n.get());
  model.catMatrices.push_back(&catMatrix);
  model.discMatrices.push_back(&discMatrix);
  model.contFields.push_back(x.get());
  model.addGaussTable(1.5);
  CategoricalFields cat(nullptr, 2);
  cat.add(colour.get());
  NumericFields disc(nullptr, 2), cont(nullptr, 2), none(nullptr, 2);
  disc.add(n.get());
  cont.add(x.get());
  short rc = 1;
  VEKSSegment built(rc, &cont, &disc, &cat, &none, &none, nullptr, nullptr, nullptr, &model);
  const char* colours[] = {"red", "red", "blue", "red"};
  const double ns[] = {1, 2, 2, 7};
  for (int i = 0; i < 4; ++i) {
    colour->setValue(colours[i]);
    n->setValue(ns[i]);
    x->setValue(xs[i]);
    built.addRecord(&cont, &disc, &cat, &none, &none, nullptr);
  }
  VEKSSegment::ContinuousStats* cs = nullptr;
  VEKSSegment::DiscreteStats* ds = nullptr;
  // Allocates both lists and their items and leaves them to the caller, who frees them at the end
  // of this test.
  built.copyStatistics(cs, ds);
  ASSERT_EQ(cs->count, 1);
  ASSERT_EQ(ds->count, 2); // discrete first, then categorical
  EXPECT_EQ(ds->items[0]->getFrequency(1), 2);
  EXPECT_EQ(ds->items[1]->getFrequency(0), 3);
  // The constructor wants discrete and categorical statistics apart, while the copy has them in
  // one list, so they are sorted into separate lists here. These hold the same item pointers and
  // do not own them.
  VEKSSegment::ContinuousStats activeCont(nullptr, 2);
  VEKSSegment::DiscreteStats activeDisc(nullptr, 2), activeCat(nullptr, 2);
  activeCont.add(cs->items[0]);
  activeDisc.add(ds->items[0]);
  activeCat.add(ds->items[1]);
  VEKSSegment copy(rc, &activeCont, &activeDisc, &activeCat, nullptr, nullptr, nullptr, &disc,
                   nullptr, nullptr, nullptr, &model);
  EXPECT_EQ(rc, 0);
  for (double version : {8.0, 8.1}) {
    model.version = version;
    // The colours run backwards and x is shifted by 0.7, so the records are mostly not members
    // themselves. The last x is 9.5 + 0.7 = 10.2, which also brings in the bucket above the upper
    // limit.
    for (int i = 0; i < 4; ++i) {
      colour->setValue(colours[3 - i]);
      n->setValue(ns[i]);
      x->setValue(xs[i] + 0.7);
      double s1, s2, m1, m2;
      int a1, a2;
      if (version >= 8.1) {
        built.recordSimilarity81(&cont, &disc, &cat, s1, m1, a1);
        copy.recordSimilarity81(&cont, &disc, &cat, s2, m2, a2);
      } else {
        built.recordSimilarity(&cont, &disc, &cat, s1, m1, a1);
        copy.recordSimilarity(&cont, &disc, &cat, s2, m2, a2);
      }
      EXPECT_NEAR(s1, s2, 1e-9) << version << " " << i;
      EXPECT_NEAR(m1, m2, 1e-9) << version << " " << i;
    }
    double t1, t2, q1, q2;
    // The returned qualities are compared; the four variables only take up the similarity and the
    // total.
    EXPECT_NEAR(built.intraSimilarity81(q1, t1), copy.intraSimilarity81(q2, t2), 1e-12);
  }
  // The items are reached through the lists, so they go first and the lists after them. The active
  // lists above must not free them too, or they would be released twice.
  for (long i = 0; i < cs->count; ++i)
    delete cs->items[i];
  for (long i = 0; i < ds->count; ++i)
    delete ds->items[i];
  delete cs;
  delete ds;
}

// The weight multiplies agreement and disagreement alike: 3 and 1 become 7.5 and 2.5, and the
// score is 2 * (7.5 - 0.5 * 10) = 5. In the quality it cancels out: 25 / 40 is again 0.625.
TEST(Segment, FieldWeightsScaleEachField) {
  ColourModel m;
  VEKArray<double> weights(1.0, 2);
  weights.add(2.5);
  m.model.fieldWeighting = 1;
  m.model.catWeights = &weights;
  auto s = m.segment();
  for (const char* v : {"red", "red", "red", "blue"})
    m.add(*s, v);
  double score, sim;
  int any;
  m.score(*s, "red", score, sim, any);
  EXPECT_DOUBLE_EQ(sim, 7.5);
  EXPECT_DOUBLE_EQ(score, 5.0);
  double q, total;
  s->intraSimilarity81(q, total);
  EXPECT_DOUBLE_EQ(total, 40.0);
  EXPECT_DOUBLE_EQ(s->getQuality(), 0.625);
}

} // namespace
