// The stepwise regression: accumulation, validity and the correlation guard, groups, the sweep, the
// analysis of variance and the four selection methods. The selections, coefficients, standard errors,
// t values and analysis-of-variance tables are compared with reference/stepwise.txt, written by
// reference/make_stepwise.py from exact normal-equation solves of every candidate model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/component.h"
#include "common/message.h"
#include "common/trace.h"
#include "stats/numeric.h"
#include "stats/stepwise_regression.h"
#include "stats/tests/stat_fixture.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// The thread's messages and the process trace at level 4 for the statistics component.
using Stepwise = StatFixture;

//! A regression of rows (column 0 dependent) with its correlations computed.
std::unique_ptr<VEKStatStepwiseRegression> load(const Rows& rows, int divisor = 1) {
  auto r = std::make_unique<VEKStatStepwiseRegression>();
  const int n = static_cast<int>(rows.at(0).size());
  EXPECT_EQ(0, r->init(n));
  for (std::vector<double> row : rows)
    r->addObservation(row.data());
  EXPECT_EQ(0, r->computeCorrelation(1, divisor));
  return r;
}

std::vector<int> activeSet(const VEKStatStepwiseRegression& r) {
  std::vector<int> s;
  for (int i = 1; i < r.variables(); ++i)
    if (r.activeFlags()[i])
      s.push_back(i);
  return s;
}

void expectNear(double expected, double actual, double relative, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), relative * std::fabs(expected) + 1e-300)
      << what << ": expected " << expected << ", got " << actual;
}

// ---- the reference file ---------------------------------------------------------------------------------

struct Model {
  std::vector<int> selected;
  std::vector<double> anova; // dfreg dfres dftot ssreg ssres sstot msreg msres F sig r2 adjr2 se
  std::map<int, std::vector<double>> coefficients; // j -> coefficient, stderr, t, sig
};

struct Dataset {
  Rows rows;
  std::vector<int> valid;
  std::map<int, Model> methods;
};

std::map<std::string, Dataset> readReference() {
  std::map<std::string, Dataset> sets;
  std::ifstream in(std::string(VEK_STATS_REFERENCE) + "/stepwise.txt");
  EXPECT_TRUE(in.good());
  std::string line;
  Dataset* current = nullptr;
  Model* model = nullptr;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "dataset") {
      std::string name;
      int rows = 0, columns = 0;
      words >> name >> rows >> columns;
      current = &sets[name];
      for (int i = 0; i < rows && std::getline(in, line); ++i) {
        std::istringstream values(line);
        std::vector<double> row;
        std::string v;
        while (values >> v)
          row.push_back(std::strtod(v.c_str(), nullptr));
        current->rows.push_back(row);
      }
    } else if (word == "valid") {
      int v;
      while (words >> v)
        current->valid.push_back(v);
    } else if (word == "method") {
      int m;
      std::string selected;
      words >> m >> selected;
      model = &current->methods[m];
      int j;
      while (words >> j)
        model->selected.push_back(j);
    } else if (word == "anova" || word == "coef") {
      int j = 0;
      if (word == "coef")
        words >> j;
      std::vector<double> values;
      std::string v;
      while (words >> v)
        values.push_back(std::strtod(v.c_str(), nullptr));
      if (word == "anova")
        model->anova = values;
      else
        model->coefficients[j] = values;
    }
  }
  return sets;
}

// The selection of every method and the model it leaves, on generated data (y = 2 + 3 x1 - x2 +
// noise, x3 irrelevant), near-collinear data around 1e9 and the stack loss data.
TEST_F(Stepwise, MethodsAgreeWithExactLeastSquares) {
  const std::map<std::string, Dataset> sets = readReference();
  ASSERT_EQ(3u, sets.size());
  for (const auto& [name, set] : sets) {
    for (const auto& [method, expected] : set.methods) {
      SCOPED_TRACE(name + " method " + std::to_string(method));
      auto r = load(set.rows);
      for (int i = 0; i < r->variables(); ++i)
        EXPECT_EQ(set.valid[static_cast<std::size_t>(i)], r->isValid(i)) << "validity of " << i;
      ASSERT_EQ(0, r->run(method, 0.05, 0.10));
      ASSERT_EQ(expected.selected, activeSet(*r));
      const VEKStatAnova& a = r->anova();
      const std::vector<double>& e = expected.anova;
      EXPECT_EQ(static_cast<int>(e[0]), a.regression.dOF);
      EXPECT_EQ(static_cast<int>(e[1]), a.residual.dOF);
      EXPECT_EQ(static_cast<int>(e[2]), a.total.dOF);
      const double tol = 1e-8;
      expectNear(e[3], a.regression.sumOfSquares, tol, "regression sum of squares");
      expectNear(e[4], a.residual.sumOfSquares, tol, "residual sum of squares");
      expectNear(e[5], a.total.sumOfSquares, tol, "total sum of squares");
      expectNear(e[6], a.regression.meanSquare, tol, "regression mean square");
      expectNear(e[7], a.residual.meanSquare, tol, "residual mean square");
      expectNear(e[8], a.regression.fValue, tol, "F value");
      expectNear(e[10], a.squaredCor, tol, "R square");
      expectNear(e[11], a.adjustedRSquare, tol, "adjusted R square");
      expectNear(e[12], a.standardError, tol, "standard error");
      expectNear(std::sqrt(e[10]), a.multipleCorrelation, tol, "multiple correlation");
      expectNear(a.total.sumOfSquares, a.regression.sumOfSquares + a.residual.sumOfSquares, 1e-12,
                 "the sums of squares add up");
      EXPECT_NEAR(e[9], a.regression.significance, 1e-9);
      const VEKStatCoefficients& c = *r->coefficients();
      for (const auto& [j, v] : expected.coefficients) {
        SCOPED_TRACE("variable " + std::to_string(j));
        expectNear(v[0], c.coefficient[j], tol, "coefficient");
        expectNear(v[1], c.standardError[j], tol, "standard error");
        if (j > 0) {
          expectNear(v[2], c.tValue[j], tol, "t value");
          expectNear(v[2] * v[2], c.fValue[j], tol, "F value");
          EXPECT_NEAR(v[3], c.significance[j], 1e-9);
          EXPECT_EQ(c.significance[j], c.entrySignificance[j]);
          expectNear(v[0] * std::sqrt(r->covariance(j, j) / r->covariance(0, 0)), c.standardized[j], tol,
                     "standardized coefficient");
        }
      }
    }
  }
}

// Generated data as in the reference: stepwise selection with 0.05 / 0.10 keeps x1 and x2 and traces
// each addition; the guard line of the near-collinear data names the pair and the correlation.
TEST_F(Stepwise, StepwiseTracesAdditionsAndTheCorrelationGuard) {
  const std::map<std::string, Dataset> sets = readReference();
  auto r = load(sets.at("generated").rows);
  ASSERT_EQ(0, r->run(3, 0.05, 0.10));
  EXPECT_EQ((std::vector<int>{1, 2}), activeSet(*r));
  EXPECT_EQ(1, tracedCount("vekssspr: ADD -> 1 "));
  EXPECT_EQ(1, tracedCount("vekssspr: ADD -> 2 "));
  EXPECT_EQ(1, tracedCount("vekssspr: most import variable 3 Sig:"));
  EXPECT_EQ(1, tracedCount("vekssspr: END Stepwise"));

  auto ill = load(sets.at("ill_conditioned").rows);
  EXPECT_EQ(1, tracedCount("vekssspr: High correlation for (1,3) cor = 0.99"));
  EXPECT_EQ(0, ill->isValid(1)) << "x3 explains y better than x1";
  EXPECT_EQ(1, ill->isValid(3));
  EXPECT_GT(std::fabs(ill->correlation(1, 3)), 0.998);
  EXPECT_LT(std::fabs(ill->correlation(1, 2)), 0.998) << "x2 is close to x1 but stays usable";
  ASSERT_EQ(0, ill->run(3, 0.05, 0.10));
  EXPECT_EQ(1, tracedCount("vekssspr: Variable Index = 1 is not valid\n"));
}

// The trial searches on the generated data: x1 is the most important, x2 the second, and the trials
// leave the flags and the correlation matrix as they were.
TEST_F(Stepwise, TrialSearchesLeaveTheModelAlone) {
  const std::map<std::string, Dataset> sets = readReference();
  auto r = load(sets.at("generated").rows);
  std::vector<int> active(4, 0), valid = {1, 1, 1, 1};
  const double before = r->correlation(0, 0);
  int best = -1, second = -1;
  double bestSig = -1, secondSig = -1;
  ASSERT_EQ(0, r->findTwoMostImportant(active.data(), valid.data(), best, bestSig, second, secondSig));
  EXPECT_EQ(1, best);
  EXPECT_EQ(2, second);
  EXPECT_LT(bestSig, secondSig);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), active);
  EXPECT_EQ(before, r->correlation(0, 0));
  int most = -1;
  double mostSig = -1;
  ASSERT_EQ(0, r->findMostImportant(active.data(), valid.data(), most, mostSig));
  EXPECT_EQ(1, most);
  EXPECT_EQ(bestSig, mostSig);
}

// Stepwise selection stops adding once R square exceeds 0.999, although x2 would still be significant.
TEST_F(Stepwise, StepwiseStopsAtANearlyPerfectFit) {
  Rows rows;
  for (int i = 0; i < 30; ++i) {
    const double x1 = std::fmod(i * 7.0, 11.0), x2 = std::fmod(i * 5.0, 13.0);
    rows.push_back({100 * x1 + x2 + 0.01 * std::fmod(i * 3.0, 7.0), x1, x2});
  }
  auto r = load(rows);
  ASSERT_EQ(0, r->run(3, 0.05, 0.10));
  EXPECT_EQ((std::vector<int>{1}), activeSet(*r));
  EXPECT_GT(r->anova().squaredCor, 0.999);
  EXPECT_EQ(1, tracedCount("vekssspr: End stepwise because cor >ivAnova.squaredCor"));
}

// The guard: of two candidates correlated above 0.998 the one less correlated with variable 0 goes,
// on a tie the one with the larger index.
TEST_F(Stepwise, CorrelationGuardDropsTheWeakerCandidate) {
  struct Case {
    const char* name;
    int dependent; // 1: y = x1, 2: y = x2, 0: y unrelated to both
    double wobble; // x2 = x1 + 10 + wobble on odd rows
    int dropped;
  };
  const Case cases[] = {{"y follows x1", 1, 0.01, 2}, {"y follows x2", 2, 0.01, 1}, {"equal", 0, 0.0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    for (int i = 0; i < 10; ++i) {
      const double x1 = i + 1;
      const double x2 = x1 + 10 + (i % 2 ? c.wobble : 0.0);
      const double x3 = std::fmod(i * 3.0, 7.0);
      const double y = c.dependent == 1 ? x1 : c.dependent == 2 ? x2 : std::fmod(i * 5.0, 4.0);
      rows.push_back({y, x1, x2, x3});
    }
    auto r = load(rows);
    for (int i = 1; i < 4; ++i)
      EXPECT_EQ(i != c.dropped, r->isValid(i) != 0) << "variable " << i;
  }
}

// Missing values take the running mean of their variable (0 in the first observation); constant
// candidates and candidates whose raw sum of squares is exactly 1 are not usable.
TEST_F(Stepwise, AccumulationMissingValuesAndValidity) {
  VEKStatStepwiseRegression r;
  ASSERT_EQ(0, r.init(4));
  std::vector<std::vector<double>> rows = {{kVekStatMissing, 2, 1, 1}, {2, kVekStatMissing, 0, 2},
                                           {4, 6, 0, 3},            {5, 8, 0, 4},
                                           {6, 10, 0, 5}};
  int added = 0;
  for (auto& row : rows)
    added = r.addObservation(row.data());
  EXPECT_EQ(5, added);
  EXPECT_EQ(0.0, rows[0][0]) << "the first missing value becomes 0";
  EXPECT_EQ(2.0, rows[1][1]) << "later ones the mean so far";
  EXPECT_EQ(5.0, r.pairCount(0, 0));
  EXPECT_EQ(5.0, r.pairCount(0, 3));
  ASSERT_EQ(0, r.computeCorrelation(1, 1));
  EXPECT_EQ(1, r.isValid(1));
  EXPECT_EQ(0, r.isValid(2)) << "sum of squares exactly 1";
  EXPECT_EQ(1, r.isValid(3));
  EXPECT_DOUBLE_EQ(17.0 / 5, r.means()[0]);
  EXPECT_DOUBLE_EQ(28.0 / 5, r.means()[1]);
  for (int j = 1; j < 4; ++j) {
    EXPECT_EQ(0.0, r.covariance(2, j));
    EXPECT_EQ(2.0, r.pairCount(2, j));
  }

  VEKStatStepwiseRegression constant;
  ASSERT_EQ(0, constant.init(3));
  for (double v : {1.0, 2.0, 4.0, 5.0}) {
    double row[] = {v, 3.0, v * v};
    constant.addObservation(row);
  }
  ASSERT_EQ(0, constant.computeCorrelation(1, 1));
  EXPECT_EQ(0, constant.isValid(1));
  EXPECT_EQ(1, constant.isValid(2));
}

// N = n + a - 1 observations are too few (message 7213, nothing changes); one more is enough. Without
// an intercept one observation fewer is needed.
TEST_F(Stepwise, TooFewObservations) {
  struct Case {
    int intercept;
    int rows;
    short status;
  };
  for (const Case& c : {Case{1, 3, -2}, Case{1, 4, 0}, Case{0, 2, -2}, Case{0, 3, 0}}) {
    SCOPED_TRACE(std::to_string(c.intercept) + "/" + std::to_string(c.rows));
    VEKMsg::resetMessage();
    VEKStatStepwiseRegression r;
    ASSERT_EQ(0, r.init(3));
    for (int i = 0; i < c.rows; ++i) {
      double row[] = {1.0 + i * i, 2.0 * i, i % 2 ? 3.0 : 1.0};
      r.addObservation(row);
    }
    EXPECT_EQ(c.status, r.computeCorrelation(c.intercept, 1));
    if (c.status) {
      EXPECT_EQ(7213, VEKMsg::getLastMessageNumber());
      EXPECT_EQ(static_cast<double>(c.rows), r.pairCount(0, 0)) << "nothing changes";
      EXPECT_EQ(1, r.isValid(1));
    } else {
      EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
    }
  }
  EXPECT_EQ(2, tracedCount("vekssspr: End statistic - to few observations"));
}

// Sweeping a pivot twice restores the matrix (up to rounding and the 1e-18 floor).
TEST_F(Stepwise, SweepTwiceRestores) {
  const std::map<std::string, Dataset> sets = readReference();
  auto r = load(sets.at("stack_loss").rows);
  const int n = r->variables();
  std::vector<double> before;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      before.push_back(r->correlation(i, j));
  r->sweep(2);
  EXPECT_LT(r->correlation(0, 0), before[0]) << "the unexplained share falls";
  r->sweep(2);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(before[static_cast<std::size_t>(i * n + j)], r->correlation(i, j), 1e-14) << i << "," << j;
}

// A model through the origin (intercept 0): raw moments, no constant term, N total degrees of freedom.
TEST_F(Stepwise, ModelThroughTheOrigin) {
  Rows rows;
  double sxx = 0, sxy = 0, syy = 0;
  for (int i = 1; i <= 8; ++i) {
    const double x = i, y = 2 * x + (i % 2 ? 0.25 : -0.5);
    rows.push_back({y, x});
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
  }
  VEKStatStepwiseRegression r;
  ASSERT_EQ(0, r.init(2));
  for (auto row : rows)
    r.addObservation(row.data());
  ASSERT_EQ(0, r.computeCorrelation(0, 1));
  ASSERT_EQ(0, r.run(4, 0, 0));
  const double b = sxy / sxx;
  const double ssres = syy - b * sxy;
  expectNear(b, r.coefficient(1), 1e-12, "slope");
  EXPECT_EQ(0.0, r.coefficient(0)) << "no constant term";
  expectNear(std::sqrt(ssres / 7 / sxx), r.coefficients()->standardError[1], 1e-10, "standard error");
  EXPECT_EQ(8, r.anova().total.dOF);
  EXPECT_EQ(7, r.anova().residual.dOF);
  expectNear(syy, r.anova().total.sumOfSquares, 1e-12, "uncentred total sum of squares");
  expectNear(ssres, r.anova().residual.sumOfSquares, 1e-10, "residual sum of squares");
}

// Failures of the analysis: no active variable ("temp to small"), no residual degree of freedom (the
// rows keep their degrees of freedom), both with message 7220.
TEST_F(Stepwise, AnalysisFailures) {
  const std::map<std::string, Dataset> sets = readReference();
  auto r = load(sets.at("stack_loss").rows);
  std::vector<int> none(4, 0);
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, r->CalcAnova(none.data()));
  EXPECT_EQ(7220, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, tracedCount("vekssspr: temp to small"));
  EXPECT_EQ(0, r->anova().total.dOF) << "the analysis is reset";

  // Four observations, three candidates: N - a - k = 0 (the divisor 2 lets four observations pass).
  Rows few = {{1, 1, 0, 2}, {3, 2, 1, 1}, {2, 4, 1, 0}, {6, 3, 0, 5}};
  auto s = load(few, 2);
  std::vector<int> all = {0, 1, 1, 1};
  for (int j = 1; j < 4; ++j)
    s->sweep(j);
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, s->CalcAnova(all.data()));
  EXPECT_EQ(7220, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, tracedCount("vekssspr: ivAnova.residual.dOF < 1 "));
  EXPECT_EQ(3, s->anova().regression.dOF);
  EXPECT_EQ(0, s->anova().residual.dOF);
  EXPECT_EQ(3, s->anova().total.dOF);
}

// The scaled standard error: with N - a = 10 it equals the standard error for k = 3 (10 div 7 = 1)
// and is sqrt(2) times it for k = 6 (10 div 4 = 2).
TEST_F(Stepwise, ScaledStandardError) {
  Rows rows;
  for (int i = 0; i < 11; ++i) {
    std::vector<double> row = {0.0};
    for (int j = 1; j <= 6; ++j)
      row.push_back(std::fmod(i * (2.0 * j + 1) + j * j, 11.0) + 0.1 * j * i);
    row[0] = 1 + row[1] - 2 * row[3] + std::fmod(i * 7.0, 5.0);
    rows.push_back(row);
  }
  for (int k : {3, 6}) {
    auto r = load(rows);
    std::vector<int> active(7, 0);
    for (int j = 1; j <= k; ++j) {
      ASSERT_EQ(1, r->isValid(j));
      r->sweep(j);
      active[static_cast<std::size_t>(j)] = 1;
    }
    ASSERT_EQ(0, r->CalcAnova(active.data()));
    const double ratio = r->anova().scaledStandardError / r->anova().standardError;
    EXPECT_NEAR(k == 3 ? 1.0 : std::sqrt(2.0), ratio, 1e-15) << "k = " << k;
  }
}

// Groups: bad bounds only trace; a group of indicators loses its least significant member, enters and
// leaves as one, and its significance is the largest of its active members'.
TEST_F(Stepwise, Groups) {
  VEKStatStepwiseRegression bad;
  ASSERT_EQ(0, bad.init(5));
  bad.defineGroup(2, 6);
  bad.defineGroup(7, 3);
  int from = -1, to = -1;
  EXPECT_EQ(0, bad.groupBounds(2, from, to));
  EXPECT_EQ(-1, from);
  EXPECT_EQ(1, tracedCount("vekssspr: Error : TO Group index too big"));
  EXPECT_EQ(1, tracedCount("vekssspr: Error : FROM Group index too big"));

  // y depends on x1 and on a three-level factor coded by the indicators 2, 3, 4.
  Rows rows;
  for (int i = 0; i < 30; ++i) {
    const int level = i % 3;
    const double x1 = std::fmod(i * 7.3, 10.0);
    const double effect[] = {0.0, 4.0, -3.0};
    const double noise = std::fmod(i * 3.7, 1.0) - 0.5;
    rows.push_back({1 + 2 * x1 + effect[level] + noise, x1, level == 0 ? 1.0 : 0.0, level == 1 ? 1.0 : 0.0,
                    level == 2 ? 1.0 : 0.0});
  }
  auto r = load(rows);
  r->defineGroup(2, 5);
  ASSERT_EQ(1, r->groupBounds(3, from, to));
  EXPECT_EQ(2, from);
  EXPECT_EQ(5, to);
  ASSERT_EQ(0, r->run(4, 0, 0));
  // The three indicators sum to 1 and cannot all enter beside the constant: one stays out.
  EXPECT_EQ(3u, activeSet(*r).size());
  EXPECT_EQ(1, r->activeFlags()[1]);
  const VEKStatCoefficients& c = *r->coefficients();
  double largest = 0;
  for (int m = 2; m < 5; ++m)
    if (r->activeFlags()[m])
      largest = std::max(largest, c.significance[m]);
  EXPECT_EQ(largest, r->significance(3));
  int next = 0;
  EXPECT_EQ(1, r->isActive(2, next));
  EXPECT_EQ(5, next);
  // The whole group leaves together.
  std::vector<int> flags(r->activeFlags(), r->activeFlags() + 5);
  std::vector<int> valid = {1, 1, 1, 1, 1};
  EXPECT_EQ(5, r->deactivateGroup(2, 5, flags.data(), valid.data()));
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0, 0}), flags);
}

// Selection states that are not errors: an empty stepwise model, ranking ties, an unknown method.
TEST_F(Stepwise, StepwiseWithNothingSignificantEndsEmpty) {
  Rows rows;
  for (int i = 0; i < 12; ++i)
    rows.push_back({std::fmod(i * 5.0, 7.0), std::fmod(i * 3.0, 4.0), std::fmod(i * 11.0, 5.0)});
  auto r = load(rows);
  VEKMsg::resetMessage();
  EXPECT_EQ(0, r->run(3, 1e-12, 0.10));
  EXPECT_TRUE(activeSet(*r).empty());
  EXPECT_EQ(1, tracedCount("vekssspr: END Stepwise"));
  EXPECT_EQ(1, tracedCount("vekssspr: Error CalcAnova"));
  EXPECT_EQ(7220, VEKMsg::getLastMessageNumber());

  // An entry limit above 1 cannot make the dependent variable enter when no candidate is usable.
  Rows flat;
  for (int i = 0; i < 6; ++i)
    flat.push_back({static_cast<double>(i), 2.0});
  auto f = load(flat);
  EXPECT_EQ(0, f->run(3, 2.0, 3.0));
  EXPECT_EQ(0, f->activeFlags()[0]);
  EXPECT_TRUE(activeSet(*f).empty());

  EXPECT_EQ(-2, r->run(5, 0.05, 0.10));
}

TEST_F(Stepwise, RankingBreaksTiesByRSquareThenLaterIndex) {
  // Candidates 1 and 2 are the same column: equal significance and R square; the later comes first.
  Rows rows;
  for (int i = 0; i < 10; ++i) {
    const double x = std::fmod(i * 3.0, 7.0);
    rows.push_back({2 * x + std::fmod(i * 5.0, 3.0), std::fmod(i * 2.0, 5.0), std::fmod(i * 2.0, 5.0), x});
  }
  VEKStatStepwiseRegression r;
  ASSERT_EQ(0, r.init(4));
  for (auto row : rows)
    r.addObservation(row.data());
  ASSERT_EQ(0, r.computeCorrelation(1, 1));
  ASSERT_EQ(0, r.isValid(2)) << "the guard drops the later copy";
  // Undo nothing: rank only the usable candidates 1 and 3 and check the order by significance.
  std::vector<int> active(4, 0), valid = {1, 1, 1, 1};
  std::vector<double> sigs(4), r2(4);
  std::vector<int> indices(4);
  ASSERT_EQ(0, r.rankCandidates(0, 4, active.data(), valid.data(), sigs.data(), r2.data(), indices.data()));
  EXPECT_EQ(3, indices[0]) << "the strongest candidate first";
  EXPECT_EQ(2, indices[1]) << "of two equal candidates the later one first";
  EXPECT_EQ(1, indices[2]);
  EXPECT_EQ(sigs[1], sigs[2]);
  EXPECT_EQ(r2[1], r2[2]);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), active) << "trials leave the flags as they were";
}

// The progress record after a selection: the quality 7422 carries the final R square, and the two
// methods that announce themselves leave their message (the sample variant with a count divisor of 2).
TEST_F(Stepwise, ProgressReports) {
  const std::map<std::string, Dataset> sets = readReference();
  struct Case {
    int method;
    int divisor;
    long message; // 0: none announced
    short status;
  };
  for (const Case& c : {Case{1, 1, 0, 0}, Case{2, 1, 7435, 0}, Case{2, 2, 7434, 0}, Case{3, 1, 7433, 0},
                        Case{3, 2, 7432, 0}, Case{4, 1, 0, 0}, Case{5, 1, 0, -2}}) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " divisor " + std::to_string(c.divisor));
    VEKMsg::getInstance().iwriteStatus(0, 0, 0.0, 0, -1.0, 0);
    auto r = load(sets.at("stack_loss").rows, c.divisor);
    EXPECT_EQ(c.status, r->run(c.method, 0.05, 0.10));
    long phase = -1, iteration = -1, quality = -1, message = -1;
    double progress = -1, value = -1;
    VEKMsg::getInstance().igetStatus(phase, iteration, progress, quality, value, message);
    EXPECT_EQ(7422, quality);
    EXPECT_EQ(r->anova().squaredCor, value);
    EXPECT_EQ(c.message, message);
  }
}

} // namespace
