// The stepwise linear regression of the statistics engine. Observations are accumulated in one pass
// into pairwise counts, sums and cross products; these become means, covariances and correlations,
// and the model is built by sweeping variables in and out of the correlation matrix. Variable 0 is
// the dependent variable, 1 .. n-1 the candidates; groups of candidates enter and leave together.
// Failures raise messages on the thread's message object (when it has one) and return -2.
#pragma once

#include "stats/containers.h"

//! One row of the analysis-of-variance table.
struct VEKStatAnovaRow {
  int dOF = 0;
  double sumOfSquares = 0.0;
  double meanSquare = 0.0;
  double fValue = 0.0;
  double significance = 0.0;
  //! Every field 0.
  void reset() { *this = VEKStatAnovaRow(); }
};

//! The analysis of variance of the current model.
struct VEKStatAnova {
  double multipleCorrelation = 0.0;
  double adjustedRSquare = 0.0;
  double squaredCor = 0.0;
  double standardError = 0.0;
  double scaledStandardError = 0.0;
  VEKStatAnovaRow regression;
  VEKStatAnovaRow residual;
  VEKStatAnovaRow total;
  //! Every value and row 0.
  void reset() { *this = VEKStatAnova(); }
};

//! The coefficient table: one entry per variable; entry 0 is the constant term of a model with an
//! intercept (coefficient and standard error only).
class VEKStatCoefficients {
public:
  explicit VEKStatCoefficients(int n)
      : coefficient(n), standardError(n), standardized(n), tValue(n), entrySignificance(n), fValue(n),
        significance(n) {}
  VEKStatVector coefficient;
  VEKStatVector standardError;
  VEKStatVector standardized;
  VEKStatVector tValue;
  VEKStatVector entrySignificance;
  VEKStatVector fValue;
  VEKStatVector significance;
};

class VEKStatStepwiseRegression {
public:
  VEKStatStepwiseRegression() = default;
  ~VEKStatStepwiseRegression();
  VEKStatStepwiseRegression(const VEKStatStepwiseRegression&) = delete;
  VEKStatStepwiseRegression& operator=(const VEKStatStepwiseRegression&) = delete;

  // ---- data, groups and correlation -------------------------------------------------------------
  //! Allocates everything for n variables (all zero, valid flags 1): 0, or -2 after message 7219.
  short init(int n);
  //! Adds one observation of n values; missing values are replaced in place by the running mean.
  //! The new number of observations (n when n <= 0).
  int addObservation(double* values);
  //! Turns sums into means and cross products into covariances and correlations, judging which
  //! candidates are usable: 0, or -2 after message 7213 (too few observations).
  short computeCorrelation(int intercept, int countDivisor);
  //! Makes variables from .. to-1 one group (bounds 0 .. n; bad bounds only trace).
  void defineGroup(int from, int to);
  //! 1 and the bounds when variable i is in a group, else 0.
  int groupBounds(int i, int& from, int& to) const;
  //! The significance of variable i, or the largest of its group's active members (1.0 for none).
  double significance(int i) const;
  //! A copy of the activity flags from the C allocator (the caller frees it), or null.
  int* copyActiveFlags() const;
  //! The coefficient of variable i (entry 0: the constant term).
  double coefficient(int i) const { return coefficients_->coefficient[i]; }
  //! The means (sums before computeCorrelation).
  const double* means() const { return sum_; }
  const VEKStatCoefficients* coefficients() const { return coefficients_; }
  const VEKStatAnova& anova() const { return ivAnova; }
  int variables() const { return n_; }
  int observations() const { return N_; }
  int isValid(int i) const { return valid_[i]; }
  const int* activeFlags() const { return active_; }
  double correlation(int i, int j) const { return correlation_[i][j]; }
  double covariance(int i, int j) const { return covariance_[i][j]; }
  double pairCount(int i, int j) const { return count_[i][j]; }

  int isActive(int i, int& next) const;
  int activate(int i, int* active, const int* valid);
  int activateStep(int i, int* active, const int* valid, int& next);
  int activateGroup(int from, int to, int* active, const int* valid);
  void deactivate(int i, int* active, const int* valid);
  int deactivateGroup(int from, int to, int* active, const int* valid);
  void saveCorrelation();
  void restoreCorrelation();
  //! Sweeps the correlation matrix on pivot k (a second sweep on k undoes the first).
  void sweep(int k);

  void traceVector(const char* caption, int count, const double* values) const;
  void traceMatrix(const char* caption, int rows, int columns, double* const* matrix) const;
  void traceInvalidVariables(const int* active, const int* valid) const;

  // ---- selection and analysis of variance ---------------------------------------------------------
  //! The analysis of variance and coefficient table of the active model: 0, or -2 after message 7220.
  short CalcAnova(const int* active);
  //! Selection by method 1 (forward, R square), 2 (forward, adjusted R square), 3 (stepwise with the
  //! entry and removal significance levels) or 4 (all); -2 for another method.
  short run(int method, double enter, double remove);
  short stepwise(double enter, double remove, int* active, int* valid);
  short forwardSelection(int criterion, int* active, int* valid);
  short enterAll(int* active, int* valid);
  int prepareGroups(int* active, int* valid);
  short findMostImportant(int* active, int* valid, int& best, double& bestSig);
  short findTwoMostImportant(int* active, int* valid, int& best, double& bestSig, int& second, double& secondSig);
  void findLeastImportant(const int* active, int& worst, double& worstSig) const;
  short rankCandidates(int from, int to, int* active, int* valid, double* sigs, double* rSquares, int* indices);
  void traceSignificances(const int* active) const;

  // Normally set by computeCorrelation; exposed so that the analysis can be driven directly.
  int countDivisor() const { return countDivisor_; }
  int intercept() const { return intercept_; }

private:
  //! Trial fit of candidate i: activateStep, CalcAnova, then out again. 1 with its significance and
  //! R square when the analysis succeeded; next receives the index after i or its group.
  int trial(int i, int* active, int* valid, int& next, double& sig, double& rSquare);
  //! Resets the analysis, traces text and raises message 7220: -2.
  short anovaFails(const char* text, bool reset);
  void setSignificanceDefaults();

  VEKStatCoefficients* coefficients_ = nullptr;
  VEKStatAnova ivAnova;
  int n_ = 0;
  int N_ = 0;
  int countDivisor_ = 1;
  int intercept_ = 1;
  double** savedCorrelation_ = nullptr;
  double** correlation_ = nullptr;
  double** covariance_ = nullptr;
  double** count_ = nullptr;
  double* sum_ = nullptr;
  double* work_ = nullptr;
  int* valid_ = nullptr;
  int* active_ = nullptr;
  int* inGroup_ = nullptr;
  int* eligible_ = nullptr;
  int* groupFrom_ = nullptr;
  int* groupTo_ = nullptr;
};
