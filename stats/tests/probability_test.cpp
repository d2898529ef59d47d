// The probability functions: the values the engine documents, the failure statuses, and the
// comparison with reference tables computed independently at high precision (reference/
// make_probability.py), reaching probabilities from 1e-300 to 1 - 1e-16 and degrees of freedom from 1
// to 10^6. The comparison prints the largest relative error of every function.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "results/distributions.h"
#include "stats/probability.h"

namespace {

TEST(StatProbability, DocumentedValues) {
  int status = -1;
  EXPECT_EQ(0.5, vekStudentTDistribution(0, 5));
  EXPECT_NEAR(0.75, vekStudentTDistribution(1, 1), 1e-15);
  EXPECT_EQ(1.0, vekStudentTDistribution(1e9, 3));
  EXPECT_EQ(0.0, vekStudentTDistribution(-1e9, 3));
  EXPECT_TRUE(std::isnan(vekStudentTDistribution(1, 0))) << "no distribution below one degree of freedom";
  EXPECT_NEAR(12.7062047361747, vekStudentTQuantile(0.975, 1, &status), 1e-9);
  EXPECT_EQ(0, status);
  EXPECT_NEAR(4.30265272974946, vekStudentTQuantile(0.975, 2, &status), 1e-9);
  EXPECT_LT(vekStudentTQuantile(0.3, 10, &status), 0);
  EXPECT_NEAR(1.95996398454005, vekNormalQuantile(0.975, &status), 1e-12);
  EXPECT_EQ(0.0, vekNormalQuantile(0.5, &status));
  EXPECT_DOUBLE_EQ(vekFDistribution(2, 10, 3), vekFUpperTail(0.5, 3, 10));
  EXPECT_EQ(1.0, vekFUpperTail(1e-40, 3, 10)) << "the whole mass lies above a tiny x";
  double cache = 0;
  EXPECT_EQ(1.0, vekBetaUpperTail(2, 3, 0, 1e-12, &cache, &status));
  EXPECT_EQ(0.0, vekBetaUpperTail(2, 3, 1, 1e-12, &cache, &status));
  EXPECT_NEAR(-std::log(1.0 / 12), cache, 1e-14) << "the cache holds -ln B(2, 3)";
}

TEST(StatProbability, TDistributionSwitchesToTheNormalApproximationAbove124) {
  // The exact series at 124 and the approximation at 125 both sit close to the true value.
  double exact124 = vekStudentTDistribution(2, 124);
  double approx125 = vekStudentTDistribution(2, 125);
  EXPECT_NEAR(0.976157290850128, exact124, 1e-14);
  EXPECT_NEAR(0.976166062674500, approx125, 1e-5);
  EXPECT_DOUBLE_EQ(vekNormalDistribution(2 * (1 - 1.0 / 500) / std::sqrt(1 + 4.0 / 250)), approx125);
}

TEST(StatProbability, FailureStatuses) {
  struct Case {
    const char* what;
    double result;
    int status;
  };
  int s[9] = {};
  double cache = 0;
  double cache2 = 0;
  Case cases[] = {
      {"t quantile p = 0", vekStudentTQuantile(0, 5, &s[0]), 65},
      {"t quantile p = 1", vekStudentTQuantile(1, 5, &s[1]), 65},
      {"t quantile nu = 0", vekStudentTQuantile(0.5, 0, &s[2]), 66},
      {"normal quantile p = 1", vekNormalQuantile(1, &s[3]), 65},
      {"normal quantile NaN", vekNormalQuantile(NAN, &s[4]), 65},
      {"log beta a = 0", vekLogBeta(0, 1, &s[5]), 1},
      {"beta tail a < 0", vekBetaUpperTail(-1, 1, 0.5, 1e-12, &cache, &s[6]), 1},
      {"beta tail a = 0 (ln Gamma fails)", vekBetaUpperTail(0, 1, 0.5, 1e-12, &cache2, &s[7]), 3},
      {"continued fraction without convergence", vekBetaContinuedFraction(2, 3, 0.5, 0, &s[8]), 1},
  };
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(cases[i].status, s[i]) << cases[i].what;
    EXPECT_EQ(i == 6 ? -1.0 : 0.0, cases[i].result) << cases[i].what;
  }
  int ok = -1;
  EXPECT_NEAR(std::log(1.0 / 12), vekLogBeta(2, 3, &ok), 1e-14);
  EXPECT_EQ(0, ok);
}

// One line of the reference table.
struct Reference {
  std::string function;
  double a1, a2, a3, expected;
};

std::vector<Reference> readReferences() {
  std::ifstream in(std::string(VEK_STATS_REFERENCE) + "/probability.csv");
  std::vector<Reference> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    Reference r;
    std::string cell;
    std::getline(fields, r.function, ',');
    double* targets[] = {&r.a1, &r.a2, &r.a3, &r.expected};
    for (double* target : targets) {
      std::getline(fields, cell, ',');
      *target = std::strtod(cell.c_str(), nullptr);
    }
    rows.push_back(r);
  }
  return rows;
}

double evaluate(const Reference& r, int& status) {
  status = 0;
  double cache = 0;
  const int d1 = static_cast<int>(r.a2);
  const int d2 = static_cast<int>(r.a3);
  if (r.function == "normal")
    return vekNormalDistribution(r.a1);
  if (r.function == "normalquantile")
    return vekNormalQuantile(r.a1, &status);
  if (r.function == "t")
    return vekStudentTDistribution(r.a1, d1);
  if (r.function == "tquantile")
    return vekStudentTQuantile(r.a1, d1, &status);
  if (r.function == "fupper")
    return vekFUpperTail(r.a1, d1, d2);
  if (r.function == "chisquare")
    return vekChiSquareDistribution(r.a1, d1, &status);
  if (r.function == "betaupper")
    return vekBetaUpperTail(r.a1, r.a2, r.a3, 1e-15, &cache, &status);
  ADD_FAILURE() << "unknown function " << r.function;
  return NAN;
}

// The accuracy each function is built for. Relative bounds where the algorithm keeps relative
// accuracy; absolute ones where the result is formed as 1 - (something), which cannot resolve tails
// below the double's precision, and where the method is an approximation of stated accuracy.
struct Bound {
  double relative;
  double absolute;
};
const std::map<std::string, Bound> kBounds = {
    {"normalquantile", {1e-14, 0}},
    {"t", {0, 1e-5}},          // normal approximation above 124 degrees of freedom
    {"tquantile", {1e-2, 0}},  // Hill's approximation
    {"fupper", {0, 1e-11}},
    {"chisquare", {0, 1e-5}},  // the shared function's series near 0 for one degree of freedom
    {"normal", {0, 1e-15}},
    {"betaupper", {0, 1e-12}},
};

TEST(StatProbability, AgreesWithTheReferenceTables) {
  const std::vector<Reference> rows = readReferences();
  ASSERT_GT(rows.size(), 300u) << "the reference table is missing or cut";
  std::map<std::string, double> worstRelative;
  std::map<std::string, double> worstAbsolute;
  std::map<std::string, double> worstBody; // relative, where the reference is at least 1e-3 in magnitude
  for (const auto& r : rows) {
    int status = 0;
    double got = evaluate(r, status);
    if (r.function == "tquantile" && r.a2 == 1 && r.a1 < 1e-38) {
      // With one degree of freedom the quantile is 1 / tan(p pi): a tangent below 1e-38 is refused.
      EXPECT_EQ(67, status) << r.a1;
      continue;
    }
    EXPECT_EQ(0, status) << r.function << "(" << r.a1 << ", " << r.a2 << ", " << r.a3 << ")";
    double absolute = std::fabs(got - r.expected);
    double relative = r.expected == 0 ? absolute : absolute / std::fabs(r.expected);
    worstRelative[r.function] = std::max(worstRelative[r.function], relative);
    worstAbsolute[r.function] = std::max(worstAbsolute[r.function], absolute);
    if (std::fabs(r.expected) >= 1e-3)
      worstBody[r.function] = std::max(worstBody[r.function], relative);
    const Bound& bound = kBounds.at(r.function);
    if (bound.relative > 0)
      EXPECT_LE(relative, bound.relative) << r.function << "(" << r.a1 << ", " << r.a2 << ", " << r.a3
                                          << ") = " << got << ", reference " << r.expected;
    else
      EXPECT_LE(absolute, bound.absolute) << r.function << "(" << r.a1 << ", " << r.a2 << ", " << r.a3
                                          << ") = " << got << ", reference " << r.expected;
  }
  for (const auto& [function, relative] : worstRelative) {
    std::cout << "largest error of " << function << ": relative " << relative << " (" << worstBody[function]
              << " where the reference is at least 1e-3), absolute " << worstAbsolute[function] << "\n";
    RecordProperty("largest_relative_error_" + function, std::to_string(relative));
  }
}

} // namespace
