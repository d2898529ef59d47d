// The numbers under the clustering similarity, against values computed once at 40 digits with
// mpmath 1.2.1 (the build and the tests do not need it). The script, run as python3 ref.py:
//
//   from mpmath import mp, mpf, sqrt, log, pi, ncdf, quad
//   mp.dps = 40
//   def gs(x, m, u): return mpf(2) ** (-((mpf(x) - mpf(m)) / mpf(u)) ** 2)
//   c = [mpf('0.049867347'), mpf('0.0211410061'), mpf('0.0032776263'), mpf('0.0000380036'),
//        mpf('0.0000488906'), mpf('0.000005383')]
//   def poly(z):
//       z = mpf(z); p = 1 + sum(c[i] * z ** (i + 1) for i in range(6)); return 1 - mpf('0.5') / p ** 16
//   for x, m, u in [...]: print(gs(x, m, u))
//   for z in [...]: print(poly(z), ncdf(mpf(z)))
//   for x, a, b, u in [...]: print(quad(lambda t: gs(t, x, u), [a, x, b] if a < x < b else [a, b]))
//   print(sqrt(pi / log(2)), sqrt(2 * log(2)))
//
// Also the set-up rules (distance units, discrete cells, divided field weights) and the
// piecewise-linear field scales with the field look-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "kernels/demclus/gauss.h"
#include "kernels/demclus/piecewise_linear.h"
#include "kernels/demclus/set_up_rules.h"
#include "common/tests/test_support.h"

namespace {

// The constants are given to 10 and 12 digits, so the similarity carries about 1e-10 relative
// error per unit of exponent.
TEST(GaussSimilarity, AgreesWithReference) {
  struct Case {
    double x, m, u, expected;
  };
  const Case cases[] = {
      {0, 0, 1, 1.0},
      {1, 0, 1, 0.5},
      {3, 1, 2, 0.5},
      {-2.5, 1, 0.7, 2.9802322387695246973e-8},
      {10, 4, 1, 1.4551915228366851807e-11},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(vekGaussSimilarity(c.x, c.m, c.u) / c.expected, 1.0, 1e-8) << c.x << " " << c.m;
  // ln 2 * d^2 above 307 is exactly 0 (the true value 3.3e-335 would underflow anyway).
  EXPECT_EQ(vekGaussSimilarity(100, 0, 3), 0.0);
  EXPECT_EQ(vekGaussSimilarity(0, 21.05, 1), 0.0);  // ln 2 * 21.05^2 = 307.1
  EXPECT_GT(vekGaussSimilarity(0, 21.04, 1), 0.0);  // ln 2 * 21.04^2 = 306.8
}

TEST(NormalCdf, PolynomialAndItsAccuracy) {
  struct Case {
    double z, polynomial, exact;
  };
  const Case cases[] = {
      {0, 0.5, 0.5},
      {0.005, 0.50199468628221735484, 0.5019947030907408223},
      {0.5, 0.69146254605604924558, 0.69146246127401310364},
      {1, 0.84134468077859277163, 0.84134474606854294859},
      {1.96, 0.97500197784692403723, 0.97500210485177956586},
      {2.5, 0.99379040379292241305, 0.99379033467422386483},
      {3.5, 0.99976727543207466618, 0.99976737092096447496},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(vekNormalCdf(c.z), c.polynomial, 1e-15) << c.z;
    EXPECT_NEAR(vekNormalCdf(c.z), c.exact, 1.5e-7) << c.z; // the polynomial's stated bound
  }
  std::unique_ptr<double[]> table(vekNewNormalCdfTable());
  EXPECT_EQ(table[0], 0.5);
  EXPECT_NEAR(table[1], 0.50199468628221735484, 1e-15);
  EXPECT_NEAR(table[100], 0.69146254605604924558, 1e-12); // z = 0.5, reached by 100 additions
  EXPECT_NEAR(table[200], 0.84134468077859277163, 1e-12);
  EXPECT_NEAR(table[700], 0.99976727543207466618, 1e-12);
}

TEST(GaussTable, EntriesAndLookups) {
  const double total = 2.1289340388624523586, scale = 1.177410022515474691;
  VEKArray<double> units(0.0, 2);
  units.add(1.0);
  units.add(0.5);
  VEKArray<VEKSGaussTable*> tables(nullptr, 2);
  vekBuildGaussTables(units, tables);
  ASSERT_EQ(tables.count, 2);
  std::unique_ptr<VEKSGaussTable> t1(tables.items[0]), t2(tables.items[1]);
  EXPECT_NEAR(t1->total, total, 1e-11);
  EXPECT_NEAR(t1->scale, scale, 1e-10);
  EXPECT_NEAR(t2->total, 0.5 * total, 1e-11);
  EXPECT_NEAR(t2->scale, 2 * scale, 1e-10);
  EXPECT_NEAR(t1->cumulative[0], 0.5 * t1->total, 1e-15);
  EXPECT_NEAR(t1->cumulative[700], t1->total * 0.99976727543207466618, 1e-11);

  // z = 0 at the upper end: total - cumulative[0], half the total; z = 3.5 at the upper end uses
  // cumulative[700]; beyond 3.5 the whole total, below -3.5 nothing.
  const double atZero = vekGaussIntegral(0.0, -100.0, 0.0, t1.get());
  EXPECT_DOUBLE_EQ(atZero, t1->total - t1->cumulative[0]);
  EXPECT_DOUBLE_EQ(atZero, 0.5 * t1->total);
  const double upper = 3.5 / t1->scale;
  EXPECT_DOUBLE_EQ(vekGaussIntegral(0.0, -100.0, upper, t1.get()), t1->cumulative[700]);
  EXPECT_DOUBLE_EQ(vekGaussIntegral(0.0, -100.0, 100.0, t1.get()), t1->total);
  EXPECT_EQ(vekGaussIntegral(0.0, 50.0, 100.0, t1.get()), 0.0);

  // Against the integral itself: the table steps by 0.005 standard units, so each end is off by
  // at most 0.0025 * 0.4 of the total.
  struct Case {
    double x, a, b, u, expected;
  };
  const Case cases[] = {{0, -1, 1, 1, 1.6200509087819116533},
                        {0.3, 0, 2, 0.5, 0.80900914136885104812},
                        {5, 4, 4.5, 2, 0.4522481366549686952},
                        {0, -10, 0, 1, 1.0644670194312261793}};
  for (const Case& c : cases) {
    VEKSGaussTable t;
    std::unique_ptr<double[]> normal(vekNewNormalCdfTable());
    vekFillGaussTable(t, normal.get(), c.u);
    EXPECT_NEAR(vekGaussIntegral(c.x, c.a, c.b, &t), c.expected, 2 * 0.001 * t.total) << c.x;
  }
}

TEST(BucketRange, ByOutlierTreatment) {
  struct Case {
    bool valid;
    long code, first, extra;
  };
  const Case cases[] = {{true, 0, 0, 1}, {true, 1, 1, 0}, {true, 2, 1, 0}, {true, 3, 1, 0},
                        {false, 2, 0, 1}, {true, 7, 5, 5}};
  for (const Case& c : cases) {
    long first = 5, extra = 5; // a code outside 0..3 keeps what was set
    vekBucketRangeOf(c.valid, c.code, first, extra);
    EXPECT_EQ(first, c.first) << c.code;
    EXPECT_EQ(extra, c.extra) << c.code;
  }
}

class SetUpRules : public MessageInstanceTest {};

TEST_F(SetUpRules, DistanceUnits) {
  struct Case {
    bool categorical;
    double u;
    long width;
    double deviation, range, unit;
    long warning;
  };
  const Case cases[] = {
      {false, -1.0, 0, 4.0, 0, 2.0, 0},      // not given: half the standard deviation
      {false, -1.0, 0, 0.0, 0, 0.001, 3106}, // no spread
      {false, 3.0, 0, 4.0, 0, 3.0, 0},       // absolute
      {false, 2.0, 1, 3.0, 0, 6.0, 0},       // two standard deviations
      {false, 0.1, 2, 3.0, 50, 5.0, 0},      // a tenth of the range
      {false, 0.1, 2, 3.0, 0, 1.5, 3107},    // no range: half the standard deviation
      {false, 0.0, 0, 2.0, 0, 1.0, 3107},    // not positive
      {false, -1.0, 0, 2e-250, 0, 1e-250, 0}, // a spread near 1e-250, whose square is no double, is one
      {true, 2.0, 0, 2.0, 0, -1.0, 3108},    // categorical fields have none
      {true, -1.0, 0, 2.0, 0, -1.0, 0},
  };
  for (const Case& c : cases) {
    double u = c.u;
    long w = c.width;
    VEKMsg::resetMessage();
    const short st = vekComputeDistanceUnit(c.categorical, u, w, c.deviation, c.range);
    EXPECT_NEAR(u, c.unit, 1e-12 * std::fabs(c.unit)) << c.u << " " << c.width;
    EXPECT_EQ(st, c.warning ? 1 : 0) << c.u;
    if (c.warning) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.warning) << c.u;
    }
  }
}

TEST(SetUpRulesCells, DiscreteCellsAndDividedWeights) {
  // Values 1, 2, 7 with unit 1; on a cycle of 7, 7 lies next to 1 + 7 and 2 + 7. The sqrt(ln 2)
  // of the similarity is given to 10 digits: relative 1e-10 per unit of the exponent.
  struct Case {
    double xi, xj, c, expected;
  };
  for (const Case& c : {Case{2, 1, 0, 0.5}, Case{7, 1, 0, std::ldexp(1.0, -36)},
                        Case{7, 2, 0, std::ldexp(1.0, -25)}, Case{7, 1, 7, 0.5},
                        Case{7, 2, 7, 1.0 / 16}, Case{1, 7, 7, 0.5}})
    EXPECT_NEAR(vekDiscreteValueSimilarity(c.xi, c.xj, 1, c.c) / c.expected, 1.0, 1e-8)
        << c.xi << " " << c.xj << " " << c.c;

  EXPECT_DOUBLE_EQ(vekValueWeightedFieldWeight(2.0, 4, 5, true), 0.4);
  EXPECT_DOUBLE_EQ(vekValueWeightedFieldWeight(2.0, 3, 0, true), 2.0);
  EXPECT_DOUBLE_EQ(vekValueWeightedFieldWeight(2.0, 2, 5, true), 2.0);
  EXPECT_DOUBLE_EQ(vekValueWeightedFieldWeight(2.0, 4, 5, false), 2.0);
}

TEST(PiecewiseLinear, MapAndInverse) {
  VEKPiecewiseLinear scale;
  double r = -7;
  EXPECT_EQ(scale.map(1.0, r), -2);
  EXPECT_EQ(scale.inverse(r, 1.0), -2);
  EXPECT_EQ(r, -7);
  EXPECT_EQ(scale.addPoint(10, 1), 1);
  EXPECT_EQ(scale.map(1.0, r), -2); // one breakpoint is not a mapping
  scale.addPoint(0, 0);
  ASSERT_EQ(scale.getNumberOfPoints(), 2);
  EXPECT_EQ(scale.getXValues().get(0), 0.0);
  EXPECT_EQ(scale.getYValues().get(1), 1.0);
  struct Case {
    double x, result;
    short status;
  };
  for (const Case& c : {Case{5, 0.5, 0}, Case{-1, 0, 1}, Case{12, 1, 1}, Case{10, 1, 0},
                        Case{0, 0, 0}}) {
    EXPECT_EQ(scale.map(c.x, r), c.status) << c.x;
    EXPECT_DOUBLE_EQ(r, c.result) << c.x;
  }
  EXPECT_EQ(scale.inverse(r, 0.25), 0);
  EXPECT_DOUBLE_EQ(r, 2.5);

  // A discrete field without values: the zero-width segment has slope 1.
  VEKPiecewiseLinear flat;
  flat.addPoint(0, 0);
  flat.addPoint(0, 1);
  for (const Case& c : {Case{0, 0, 0}, Case{-3, 0, 1}, Case{4, 1, 1}}) {
    EXPECT_EQ(flat.map(c.x, r), c.status) << c.x;
    EXPECT_DOUBLE_EQ(r, c.result) << c.x;
  }

  // Equal x values keep their order of arrival; a flat piece has no inverse but gives its start.
  VEKPiecewiseLinear steps;
  steps.addPoint(5, 1);
  steps.addPoint(5, 2);
  steps.addPoint(0, 1);
  EXPECT_EQ(steps.getYValues().get(1), 1.0);
  EXPECT_EQ(steps.getYValues().get(2), 2.0);
  EXPECT_EQ(steps.inverse(r, 1.0), 0);
  EXPECT_TRUE(std::isfinite(r));
}

class FieldLookup : public MessageInstanceTest {};

TEST_F(FieldLookup, IndicatorAndFieldLookup) {
  VEKPiecewiseLinear indicator;
  double r = -1;
  EXPECT_EQ(indicator.indicator("red", r), -2);
  indicator.setName("red");
  EXPECT_EQ(indicator.indicator("red", r), 0);
  EXPECT_EQ(r, 1.0);
  EXPECT_EQ(indicator.indicator("blue", r), 0);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(indicator.indicator("re", r), 0);
  EXPECT_EQ(r, 0.0);

  VEKNumericField a("age", 12, VEK_FT_CONTINUOUS), b("income", 12, VEK_FT_CONTINUOUS),
      c("age", 12, VEK_FT_DISCRETE_NUMERIC);
  VEKArray<VEKNumericField*> numeric(nullptr, 2);
  numeric.add(&a);
  numeric.add(&b);
  numeric.add(&c);
  int32_t index = 9;
  vekFindFieldIndex("income", numeric, index);
  EXPECT_EQ(index, 1);
  vekFindFieldIndex("age", numeric, index);
  EXPECT_EQ(index, 0);
  vekFindFieldIndex("Age", numeric, index);
  EXPECT_EQ(index, -1);
  index = 9;
  EXPECT_EQ(vekFindFieldIndexChecked("Age", numeric, index), -2);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 3113);
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg1().c_str()), "Age");
  EXPECT_EQ(vekFindFieldIndexChecked("income", numeric, index), 0);
  EXPECT_EQ(index, 1);

  VEKCategoricalField colour("colour", 10, VEK_FT_CATEGORICAL);
  VEKArray<VEKCategoricalField*> categorical(nullptr, 2);
  categorical.add(&colour);
  vekFindFieldIndex("colour", categorical, index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(vekFindFieldIndexChecked("size", categorical, index), -2);
}

} // namespace
