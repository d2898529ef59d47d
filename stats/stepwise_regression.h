// The stepwise linear regression of the statistics engine. Observations are accumulated in one pass
// into pairwise counts, sums and cross products; these become means, covariances and correlations,
// and the model is built by sweeping variables in and out of the correlation matrix. Variable 0 is
// the dependent variable, 1 .. n-1 the candidates; groups of candidates enter and leave together.
// Failures raise messages on the thread's message object (when it has one) and return -2.
#pragma once

#include "stats/containers.h"

//! One row of the analysis-of-variance table.
struct VEKStatAnovaRow {
  int dOF = 0;               //!< degrees of freedom
  double sumOfSquares = 0.0; //!< sum of squares
  double meanSquare = 0.0;   //!< sum of squares per degree of freedom
  double fValue = 0.0;       //!< F value (the regression row only)
  double significance = 0.0; //!< upper-tail probability of the F value (the regression row only)
  //! Every field 0.
  void reset() { *this = VEKStatAnovaRow(); }
};

//! The analysis of variance of the current model.
struct VEKStatAnova {
  double multipleCorrelation = 0.0; //!< square root of R square
  double adjustedRSquare = 0.0;     //!< R square corrected for the number of predictors
  double squaredCor = 0.0;          //!< R square
  double standardError = 0.0;       //!< square root of the residual mean square
  double scaledStandardError = 0.0; //!< standard error times the root of (N - a) div (N - a - k)
  VEKStatAnovaRow regression;       //!< explained by the model
  VEKStatAnovaRow residual;         //!< left unexplained
  VEKStatAnovaRow total;            //!< about the mean (about 0 without an intercept)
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
  VEKStatVector coefficient;        //!< regression coefficient; entry 0 the constant term
  VEKStatVector standardError;      //!< standard error of the coefficient
  VEKStatVector standardized;       //!< coefficient in units of standard deviations
  VEKStatVector tValue;             //!< coefficient over its standard error
  VEKStatVector entrySignificance;  //!< significance when the variable entered
  VEKStatVector fValue;             //!< square of the t value
  VEKStatVector significance;       //!< upper-tail probability of the F value (1.0 when not in the model)
};

//! The regression engine: the data, the correlation matrix it sweeps and the model selected on it.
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
  //! The coefficient table of the last analysis.
  const VEKStatCoefficients* coefficients() const { return coefficients_; }
  //! The analysis of variance of the last analysis.
  const VEKStatAnova& anova() const { return ivAnova; }
  //! The number of variables, the dependent one included.
  int variables() const { return n_; }
  //! The number of observations added.
  int observations() const { return N_; }
  //! 1 while variable i can be used.
  int isValid(int i) const { return valid_[i]; }
  //! The activity flags of the object's own model.
  const int* activeFlags() const { return active_; }
  //! Cell (i, j) of the correlation matrix (swept on the active variables).
  double correlation(int i, int j) const { return correlation_[i][j]; }
  //! Cell (i, j) of the covariance matrix (cross products before computeCorrelation).
  double covariance(int i, int j) const { return covariance_[i][j]; }
  //! The number of observations counted for the pair (i, j).
  double pairCount(int i, int j) const { return count_[i][j]; }

  //! Whether variable i (or any eligible member of its group) is active; next: the index after it.
  int isActive(int i, int& next) const;
  //! Sweeps variable i (or its group) in: 1 when it is in the model afterwards, 0 when not valid.
  int activate(int i, int* active, const int* valid);
  //! As activate, but 0 for an already active variable; next: the index after it or its group.
  int activateStep(int i, int* active, const int* valid, int& next);
  //! Sweeps the inactive eligible members of [from, to) in: 1 when at least one entered.
  int activateGroup(int from, int to, int* active, const int* valid);
  //! Sweeps variable i (or its group) out; a variable that is not valid is only flagged.
  void deactivate(int i, int* active, const int* valid);
  //! Sweeps the active eligible members of [from, to) out: to.
  int deactivateGroup(int from, int to, int* active, const int* valid);
  //! Keeps a copy of the correlation matrix for the trials.
  void saveCorrelation();
  //! Returns the correlation matrix to the copy kept.
  void restoreCorrelation();
  //! Sweeps the correlation matrix on pivot k (a second sweep on k undoes the first).
  void sweep(int k);

  //! One trace line: the caption and " ," before every value.
  void traceVector(const char* caption, int count, const double* values) const;
  //! One trace line per row: the caption, the row index and " ," before every cell.
  void traceMatrix(const char* caption, int rows, int columns, double* const* matrix) const;
  //! A trace line for every variable that is not valid.
  void traceInvalidVariables(const int* active, const int* valid) const;

  // ---- selection and analysis of variance ---------------------------------------------------------
  //! The analysis of variance and coefficient table of the active model: 0, or -2 after message 7220.
  short CalcAnova(const int* active);
  //! Selection by method 1 (forward, R square), 2 (forward, adjusted R square), 3 (stepwise with the
  //! entry and removal significance levels) or 4 (all); -2 for another method.
  short run(int method, double enter, double remove);
  //! Adds the most significant candidate while it is below enter, removing active ones above remove.
  short stepwise(double enter, double remove, int* active, int* valid);
  //! Adds candidates in order of significance while the criterion (1: R square, 0: adjusted) grows.
  short forwardSelection(int criterion, int* active, int* valid);
  //! Activates every usable candidate and analyses the model.
  short enterAll(int* active, int* valid);
  //! Leaves the least significant member of every group out (clears its eligible flag): 0.
  int prepareGroups(int* active, int* valid);
  //! The inactive candidate whose entry would be most significant (0 and 1.0 for none): 0.
  short findMostImportant(int* active, int* valid, int& best, double& bestSig);
  //! As findMostImportant, with the runner-up: 0.
  short findTwoMostImportant(int* active, int* valid, int& best, double& bestSig, int& second, double& secondSig);
  //! The active variable with the largest significance (0 and 1.0 when none is active).
  void findLeastImportant(const int* active, int& worst, double& worstSig) const;
  //! Ranks the inactive candidates in [from, to) by the significance of their entry: 0.
  short rankCandidates(int from, int to, int* active, int* valid, double* sigs, double* rSquares, int* indices);
  //! A trace line with the significance of every active variable.
  void traceSignificances(const int* active) const;

  //! b of the minimum pair count n / b + a.
  int countDivisor() const { return countDivisor_; }
  //! 1 for a model with a constant term, 0 through the origin.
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
