// Accuracy of the probability functions against reference values of an independent
// high-precision library, the exact values of their closed-form branches, and the thresholds and
// clamping bands at their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "results/distributions.h"

namespace {

enum Function { kF, kChi, kChiTail, kNormal, kErfc, kLogGamma };

struct Reference {
  Function function;
  double arguments[3];
  double expected;
};

// Made with mpmath 1.2.1 at 40 digits (python3-mpmath), one row per line of
//   F:     betainc(m/2, n/2, 0, m x / (m x + n), regularized=True)
//   chi:   gammainc(df/2, 0, x/2, regularized=True)
//   norm:  erfc(-x / sqrt(2)) / 2;  erfc: erfc(x);  lnGamma: loggamma(x)
// kChiTail rows are odd df with x > 10 (the 25-point upper-tail sum).
const Reference kReferences[] = {
  {kF, {2.5, 3, 7}, 0.85649054372106077828},
  {kF, {2.0, 6, 8}, 0.8208},
  {kF, {1.3, 10, 20}, 0.70485703001473621436},
  {kF, {1.0, 1, 1}, 0.5},
  {kF, {3.0, 1, 1}, 0.66666666666666666667},
  {kF, {0.5, 1, 2}, 0.44721359549995793928},
  {kF, {4.0, 2, 1}, 0.66666666666666666667},
  {kF, {2.0, 2, 2}, 0.66666666666666666667},
  {kF, {1.7, 5, 9}, 0.76964786120758876361},
  {kF, {0.8, 4, 30}, 0.46523187789216054796},
  {kF, {3.2, 30, 40}, 0.99966017407725904893},
  {kF, {9.5, 25, 25}, 0.9999998419403400015},
  {kF, {1.2, 100, 120}, 0.83090729390166936554},
  {kF, {0.3, 7, 3}, 0.085874502252084557371},
  {kF, {50.0, 3, 2}, 0.98032822480143044891},
  {kF, {1.1, 1000, 1000}, 0.93400807371311758755},
  {kF, {0.95, 1000, 1000}, 0.20874858402599671986},
  {kF, {0.8, 500, 500}, 0.0063692877504419312839},
  {kF, {1.05, 3000, 2999}, 0.90920589301753685506},
  {kF, {1.2, 999, 400}, 0.98369726090511730836},
  // Many degrees of freedom (fields with more than 640000 values) and the far upper tail of few.
  {kF, {1.0, 1000000, 1000000}, 0.5},
  {kF, {1.0, 1, 700000}, 0.68268914646474575287},
  {kF, {1.0, 700000, 1}, 0.31731085353525424713},
  {kF, {3.9, 1, 700000}, 0.95171350000694627093},
  {kF, {160000.16, 1, 4}, 0.99999999976563523402},
  {kF, {640000.0, 1, 1}, 0.99920422569900613239},
  {kChi, {5, 2}, 0.91791500137610120483},
  {kChi, {10, 5}, 0.92476475385348782128},
  {kChi, {20, 10}, 0.97074731192303892733},
  {kChi, {50, 30}, 0.98759793928109942005},
  {kChi, {3.841458820694124, 1}, 0.94999999999999994256},
  {kChi, {0.5, 1}, 0.52049987781304653768},
  {kChi, {2.0, 3}, 0.427593295529120166},
  {kChi, {7.5, 4}, 0.88829070718395673588},
  {kChi, {9.9, 7}, 0.80568843281444926449},
  {kChi, {0.01, 1}, 0.079655674554057963757},
  {kChi, {100, 80}, 0.93542963107886702424},
  {kChi, {500, 480}, 0.7447915809630657041},
  {kChi, {1500, 1200}, 0.99999999365892871428},
  {kChi, {1100, 1001}, 0.9845507974602632298},
  {kChi, {950, 1001}, 0.12614302027786856506},
  // Statistics above 1e6 with as many degrees of freedom (large contingency tables).
  {kChi, {2001000, 2000000}, 0.6915504757714972},
  {kChi, {1000000.5, 1000000}, 0.5003291105307842},
  {kChiTail, {10.5, 1}, 0.99880625455512799466},
  {kChiTail, {12, 5}, 0.96521221949375815008},
  {kChiTail, {15, 3}, 0.99818335103342767677},
  {kChiTail, {30, 21}, 0.9080119927762059578},
  {kChiTail, {11, 1}, 0.99908888112284628711},
  {kNormal, {0}, 0.5},
  {kNormal, {1}, 0.84134474606854294859},
  {kNormal, {-1}, 0.15865525393145705141},
  {kNormal, {1.96}, 0.97500210485177956379},
  {kNormal, {-2.5}, 0.006209665325776135167},
  {kNormal, {3}, 0.99865010196836990547},
  {kNormal, {-4}, 0.000031671241833119921254},
  {kNormal, {0.3}, 0.61791142218895263307},
  {kErfc, {0.1}, 0.8875370839817151016},
  {kErfc, {0.5}, 0.47950012218695346232},
  {kErfc, {1}, 0.15729920705028513066},
  {kErfc, {2}, 0.0046777349810472658379},
  {kErfc, {3}, 0.000022090496998585441373},
  {kErfc, {4.5}, 1.9661604415428874763e-10},
  {kErfc, {-0.5}, 1.5204998778130465377},
  {kErfc, {-2}, 1.9953222650189527342},
  {kErfc, {5.9}, 7.1904097835504777249e-17},
  {kErfc, {8}, 1.122429717298292708e-29},
  {kErfc, {12.5}, 6.2319427819799110061e-70},
  {kLogGamma, {0.1}, 2.252712651734205902},
  {kLogGamma, {0.5}, 0.57236494292470008707},
  {kLogGamma, {1.5}, -0.12078223763524522235},
  {kLogGamma, {3}, 0.69314718055994530942},
  {kLogGamma, {5.5}, 3.9578139676187162939},
  {kLogGamma, {7.25}, 7.0521854507385394449},
  {kLogGamma, {14.9}, 24.9241320022172783},
  {kLogGamma, {15.5}, 26.536914491115613624},
  {kLogGamma, {20}, 39.339884187199494036},
  {kLogGamma, {100}, 359.13420536957539878},
  {kLogGamma, {100000.0}, 1051287.7089736568949},
  {kLogGamma, {10000000.0}, 151180949.36947391394},
};

double evaluate(const Reference& r, int& error) {
  error = 0;
  switch (r.function) {
  case kF:
    return vekFDistribution(r.arguments[0], static_cast<int>(r.arguments[1]), static_cast<int>(r.arguments[2]));
  case kChi:
  case kChiTail:
    return vekChiSquareDistribution(r.arguments[0], static_cast<int>(r.arguments[1]), &error);
  case kNormal:
    return vekNormalDistribution(r.arguments[0]);
  case kErfc:
    return vekErfc(r.arguments[0]);
  case kLogGamma:
    return vekLogGamma(r.arguments[0], &error);
  }
  return 0;
}

// The relative tolerance of a row: 1e-9 in general. The upper-tail sum for odd df with x > 10 was
// measured at up to 4.1e-9; above 1000 df the Wilson-Hilferty approximation is used (measured up
// to 5.9e-5 near the centre).
double tolerance(const Reference& r) {
  if (r.function == kChiTail)
    return 1e-8;
  if (r.function == kChi && r.arguments[1] > 1000)
    return 1e-4;
  return 1e-9;
}

TEST(Distributions, AgreeWithHighPrecisionReferences) {
  for (const Reference& r : kReferences) {
    int error = -1;
    double got = evaluate(r, error);
    std::string row = std::to_string(r.function) + " (" + std::to_string(r.arguments[0]) + ", " +
                      std::to_string(r.arguments[1]) + ", " + std::to_string(r.arguments[2]) + ")";
    EXPECT_EQ(error, 0) << row;
    EXPECT_LE(std::fabs(got - r.expected), tolerance(r) * std::fabs(r.expected)) << row << " got " << got;
  }
}

TEST(Distributions, ClosedFormBranchesGiveExactValues) {
  EXPECT_EQ(vekFDistribution(1.0, 1, 1), 0.5);
  int error = -1;
  for (double x : {1e-5, 0.3, 1.0, 4.0, 17.5, 30.0}) {
    EXPECT_DOUBLE_EQ(vekChiSquareDistribution(x, 2, &error), 1.0 - std::exp(-x / 2)) << x;
    EXPECT_EQ(error, 0);
  }
  EXPECT_NEAR(vekChiSquareDistribution(3.841458820694124, 1, &error), 0.95, 1e-10);
  EXPECT_NEAR(vekErfc(0), 1.0, 1e-15);
  EXPECT_EQ(vekErfc(13), 0.0);
  EXPECT_EQ(vekErfc(-6.25), 2.0);
  EXPECT_NEAR(vekNormalDistribution(0), 0.5, 1e-15);
  EXPECT_NEAR(vekLogGamma(1, &error), 0.0, 1e-15);
  EXPECT_EQ(error, 0);
  EXPECT_NEAR(vekLogGamma(2, &error), 0.0, 1e-15);
  EXPECT_EQ(error, 0);
}

TEST(Distributions, FDistributionThresholds) {
  EXPECT_EQ(vekFDistribution(0.99e-7, 3, 4), 0.0);
  EXPECT_GT(vekFDistribution(1e-7, 2, 2), 0.0);
  // Both df above 24 and x above 10: 1; at 10 the series still runs.
  EXPECT_EQ(vekFDistribution(10.000001, 25, 25), 1.0);
  EXPECT_LT(vekFDistribution(10.0, 25, 25), 1.0);
  EXPECT_LT(vekFDistribution(10.5, 24, 25), 1.0);
  // The far upper tail of few denominator df approaches 1 without reaching it.
  EXPECT_LT(vekFDistribution(640000.0 / 4 * 1.000001, 1, 4), 1.0);
  EXPECT_GT(vekFDistribution(640000.0 / 4 * 1.000001, 1, 4), 0.9999999997);
  // Far lower tail of large degrees of freedom (exactly 9.4e-105): the term passes the underflow
  // limit twice and the sum cancels to a rounding residue, never below 0.
  double p = vekFDistribution(0.5, 4000, 4000);
  EXPECT_GE(p, 0.0);
  EXPECT_LT(p, 1e-12);
  EXPECT_DOUBLE_EQ(vekUnderflowLimit, 1.4916681462400413e-154);
}

TEST(Distributions, ChiSquareThresholdsAndErrorCodes) {
  int error = -1;
  EXPECT_EQ(vekChiSquareDistribution(1e-6, 3, &error), 0.0);
  EXPECT_EQ(error, 0);
  EXPECT_GT(vekChiSquareDistribution(1.1e-6, 1, &error), 0.0);
  EXPECT_EQ(vekChiSquareDistribution(1e6 * 1.000001, 5000, &error), 1.0);
  EXPECT_LT(vekChiSquareDistribution(1e6, 999999, &error), 1.0);
  // Above 1e6 with more degrees of freedom still: the lower tail, not 1.
  EXPECT_LT(vekChiSquareDistribution(1.5e6, 2000000, &error), 1e-12);
  // Up to 1000 df the cut-off at 2000 applies, above it the approximation runs on.
  EXPECT_EQ(vekChiSquareDistribution(2000.5, 1000, &error), 1.0);
  EXPECT_LT(vekChiSquareDistribution(2000.5, 1001 * 2, &error), 1.0);
  // The odd-df power series gives up after the term for i = 30 (error 2, result 0).
  EXPECT_NEAR(vekChiSquareParts::oddSeries(12, &error), 0.9926168391, 1e-9);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(vekChiSquareParts::oddSeries(14, &error), 0.0);
  EXPECT_EQ(error, 2);
  // Clamping bands, both edges.
  struct Band {
    double r;
    double expected;
    int error;
  } bands[] = {{0.999999999, 0.999999999, 0}, {0.9999999991, 1.0, 0}, {1.005, 1.0, 0},
               {1.0050001, 0.0, 8},          {1e-9, 0.0, 0},        {1.1e-9, 1.1e-9, 0},
               {-1e-8, 0.0, 0},              {-1.1e-8, 0.0, 8}};
  for (const Band& b : bands) {
    error = 0;
    EXPECT_EQ(vekChiSquareParts::clampRange(b.r, &error), b.expected) << b.r;
    EXPECT_EQ(error, b.error) << b.r;
  }
}

TEST(Distributions, LogGammaRangeAndErrorCodes) {
  int error = -1;
  EXPECT_EQ(vekLogGamma(0, &error), 0.0);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(vekLogGamma(-3.5, &error), 0.0);
  EXPECT_EQ(error, 1);
  EXPECT_DOUBLE_EQ(vekLogGamma(1e-16, &error), -std::log(1e-16));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(vekLogGamma(1.3e305, &error), 0.0);
  EXPECT_EQ(error, 2);
  double big = 1.28e305;
  EXPECT_DOUBLE_EQ(vekLogGamma(big, &error), (big - 0.5) * std::log(big) - big + 0.9189385332046727);
  EXPECT_EQ(error, 0);
  // Both sides of the switch from the polynomial to the asymptotic series agree closely.
  EXPECT_NEAR(vekLogGamma(15.0, &error), vekLogGamma(std::nextafter(15.0, 16.0), &error), 1e-12);
}

} // namespace
