// Stepwise linear regression on the sweep operator. The correlation matrix (variable 0 dependent) is
// swept on the active candidates; then C[0][0] is the unexplained share of the dependent variable's
// variance, C[j][0] the standardized coefficient of j and C[j][m] the inverse of the active block of
// the correlation matrix, from which coefficients, standard errors and the analysis of variance
// follow without another pass over the data.
#include "stats/stepwise_regression.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "common/component.h"
#include "common/message.h"
#include "common/trace.h"
#include "results/distributions.h"
#include "stats/numeric.h"

namespace {

constexpr long kTooFewObservations = 7213;
constexpr long kStepwiseNoMemory = 7219;
constexpr long kAnovaFailed = 7220;
constexpr long kQualityRSquare = 7422;
constexpr double kHighCorrelation = 0.998;
// Smallest magnitude sweep leaves in an updated cell; smaller results, zero included, are moved
// out to it with their sign kept.
constexpr double kSweepFloor = 1e-18;
// Variances and scaled residual shares below this are rejected as divisors, since the quotients
// would be meaningless or overflow.
constexpr double kTiny = 1e-30;
// Forward selection takes out a variable only when its significance is above this limit, so the
// limit stops nearly useless variables and is no strict test.
constexpr double kKeepSignificance = 0.95;
// Once the explained share exceeds this, the selections add no further variables; little variance
// is left for another one to explain.
constexpr double kPerfectFit = 0.999;

//! 1 when lines of level are written for the statistics component.
bool tracing(int level) {
  return VEKTrace::activeFor(level, VEK_COMP_STAT) != nullptr;
}

//! Writes "vekssspr: " and text at level.
void traceLine(const std::string& text, int level = VEKTRC_BASIC) {
  if (!tracing(level))
    return;
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  std::string line = "vekssspr: " + text;
  trace->trace(line.c_str(), VEK_COMP_STAT, level);
}

//! A number with 15 significant digits.
std::string real(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

std::string integer(long v) { return std::to_string(v); }

//! Raises number as an error of the statistics component (when the thread has a message object): -2.
short stepwiseFail(long number) {
  if (VEKMsg::instanceExists())
    VEKMsg::exception(-2, VEK_COMP_STAT, number);
  return -2;
}

void reportQuality(double value) {
  if (VEKMsg::instanceExists())
    VEKMsg::getInstance().iupdateStatusQuality(kQualityRSquare, value);
}

void reportMessage(long number) {
  if (VEKMsg::instanceExists())
    VEKMsg::getInstance().iupdateStatusMessage(number);
}

//! Copies the n x n matrix from into to, cell by cell.
void copyMatrix(double* const* from, double** to, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      to[i][j] = from[i][j];
}

//! 1 when a candidate with significance sig and R square r is more important than one with otherSig
//! and otherR: more significant, or as significant with the better fit.
bool beats(double sig, double r, double otherSig, double otherR) {
  return sig < otherSig || (sig == otherSig && r > otherR);
}

//! The three ranking arrays of forward selection, freed on every path.
struct Ranking {
  // The allocations may fail one by one, so ok() has to be checked before the arrays are used.
  explicit Ranking(int n)
      : sigs(vekStatAllocReals(static_cast<std::size_t>(n))), rSquares(vekStatAllocReals(static_cast<std::size_t>(n))),
        indices(vekStatAllocInts(static_cast<std::size_t>(n))) {}
  ~Ranking() {
    vekStatFree(sigs);
    vekStatFree(rSquares);
    vekStatFree(indices);
  }
  // A copy would free the same three arrays a second time.
  Ranking(const Ranking&) = delete;
  Ranking& operator=(const Ranking&) = delete;
  bool ok() const { return sigs && rSquares && indices; }
  double* sigs;
  double* rSquares;
  int* indices;
};

} // namespace

VEKStatStepwiseRegression::~VEKStatStepwiseRegression() {
  vekStatFree(valid_);
  vekStatFree(active_);
  vekStatFree(inGroup_);
  vekStatFree(eligible_);
  vekStatFree(groupFrom_);
  vekStatFree(groupTo_);
  vekStatFreeMatrix(savedCorrelation_, n_);
  vekStatFreeMatrix(correlation_, n_);
  vekStatFreeMatrix(covariance_, n_);
  vekStatFreeMatrix(count_, n_);
  vekStatFree(sum_);
  vekStatFree(work_);
  delete coefficients_;
}

// Makes all arrays for n variables, the dependent one included. On failure it returns -2 and
// leaves whatever was already made in the members, where the destructor releases it.
short VEKStatStepwiseRegression::init(int n) {
  // The destructor frees the matrices with n_ rows, so n_ is set before the first one is made.
  n_ = n;
  const std::size_t size = static_cast<std::size_t>(n > 0 ? n : 0);
  try {
    coefficients_ = new VEKStatCoefficients(n);
  } catch (const std::bad_alloc&) {
    return stepwiseFail(kStepwiseNoMemory);
  }
  savedCorrelation_ = vekStatAllocMatrix(n, n);
  correlation_ = vekStatAllocMatrix(n, n);
  covariance_ = vekStatAllocMatrix(n, n);
  count_ = vekStatAllocMatrix(n, n);
  sum_ = vekStatAllocReals(size);
  work_ = vekStatAllocReals(size);
  valid_ = vekStatAllocInts(size);
  active_ = vekStatAllocInts(size);
  inGroup_ = vekStatAllocInts(size);
  eligible_ = vekStatAllocInts(size);
  if (!savedCorrelation_ || !correlation_ || !covariance_ || !count_ || !sum_ || !work_ || !valid_ || !active_ ||
      !inGroup_ || !eligible_)
    return stepwiseFail(kStepwiseNoMemory);
  groupFrom_ = vekStatAllocInts(size);
  groupTo_ = vekStatAllocInts(size);
  if (!groupFrom_ || !groupTo_) {
    traceLine("End statistic - insufficient memory");
    return stepwiseFail(kStepwiseNoMemory);
  }
  // Every variable starts as usable; computeCorrelation later clears the flag for columns that
  // cannot take part.
  for (int i = 0; i < n; ++i)
    valid_[i] = 1;
  return 0;
}

// Adds one record to the running sums, pair counts and raw cross products, of which only the
// diagonal and the upper triangle are filled here. Missing entries are replaced in the caller's
// array itself. Returns the new number of observations, or n_ when there are no variables.
int VEKStatStepwiseRegression::addObservation(double* values) {
  if (n_ <= 0) {
    ++N_;
    return n_;
  }
  // A missing value takes the mean of the values seen so far (0 before the first one).
  auto fill = [&](int i) {
    if (values[i] == kVekStatMissing)
      values[i] = count_[i][i] > 0 ? sum_[i] / count_[i][i] : sum_[i];
  };
  for (int i = 0; i < n_; ++i) {
    fill(i);
    const double x = values[i];
    sum_[i] += x;
    count_[i][i] += 1.0;
    covariance_[i][i] += x * x;
    double* countRow = count_[i];
    double* crossRow = covariance_[i];
    for (int j = i + 1; j < n_; ++j) {
      // During the first outer pass (i = 0) this fills all later variables before their own sums
      // change, so a replaced value is the mean of the earlier records only.
      fill(j);
      countRow[j] += 1.0;
      // Zero adds nothing to a cross product, which saves work for indicator columns; the pair
      // count above still rises.
      if (values[j] != 0.0)
        crossRow[j] += values[j] * x;
    }
  }
  return ++N_;
}

// Turns the accumulated sums into covariances, means and correlations; a is nonzero for a model
// with a constant, b the divisor for the required observations. The conversion works in place on
// covariance_ and sum_, so it must run once, after the last addObservation. Returns -2 when there
// are too few records.
short VEKStatStepwiseRegression::computeCorrelation(int a, int b) {
  intercept_ = a;
  // A divisor below 1 would divide by zero; it means "every pair needs all its observations".
  if (b < 1)
    b = 1;
  // The least number of observations, also applied to each pair below. With 10 variables, b = 2
  // and a = 1 it is 10 / 2 + 1 = 6; with b = 1 it is 11.
  const int m = n_ / b + a;
  if (N_ < m) {
    traceLine("End statistic - to few observations");
    return stepwiseFail(kTooFewObservations);
  }
  countDivisor_ = b;
  if (tracing(VEKTRC_ALL)) {
    traceMatrix("Count matrix: ", n_, n_, count_);
    traceMatrix("Covar matrix: ", n_, n_, covariance_);
  }
  for (int i = 1; i < n_; ++i) {
    const double ss = covariance_[i][i];
    // The second test finds a column without variance: the value 3 in 4 records gives a square sum
    // of 36 and 12 * 12 / 4 = 36. The first catches, among others, an indicator that is 1.0 in a
    // single record. Variable 0 is not examined, as the loop starts at 1.
    if (ss == 1.0 || ss == sum_[i] * sum_[i] / count_[i][i] || std::fabs(sum_[i]) == kVekStatMissing) {
      valid_[i] = 0;
      for (int j = 1; j < n_; ++j) {
        covariance_[i][j] = covariance_[j][i] = 0.0;
        count_[i][j] = count_[j][i] = 2.0;
      }
    }
  }
  // Converts raw cross products to covariances and mirrors them into the lower triangle. sum_ must
  // still hold totals here; the next loop turns them into means.
  for (int g = 0; g < n_; ++g) {
    if (!valid_[g])
      continue;
    for (int i = g; i < n_; ++i) {
      if (!valid_[i])
        continue;
      // A pair with too few common observations counts as uncorrelated; the count is raised to at
      // least 2 so that a later division by it, or by it less 1, stays defined.
      if (m > count_[g][i]) {
        if (count_[g][i] < 2.0)
          count_[g][i] = 2.0;
        covariance_[g][i] = 0.0;
        if (g > 0 && count_[g][g] < count_[i][i] && valid_[g]) {
          traceLine("Too less observations for " + integer(g), VEKTRC_ALL);
          covariance_[g][g] = 0.0;
          valid_[g] = 0;
        }
      } else {
        // Centring is done only for a model with a constant. For the values 1, 2, 3 the square sum
        // 14 less 6 * 6 / 3 = 12 leaves 2, and divided by 3 - 1 the variance is 1. Without a
        // constant the sums stay taken about zero.
        if (a != 0)
          covariance_[g][i] -= sum_[g] * sum_[i] / count_[g][i];
        covariance_[g][i] /= count_[g][i] - 1.0;
        covariance_[i][g] = covariance_[g][i];
      }
      count_[i][g] = count_[g][i];
    }
  }
  for (int h = 0; h < n_; ++h) {
    // work_ holds the variances for this loop only; sweep later uses the same array as its scratch
    // row.
    work_[h] = covariance_[h][h];
    sum_[h] /= count_[h][h];
    // t runs from 0 upwards, so the correlations of both t and h with variable 0 are already in
    // column 0 when a collinear pair has to be decided.
    for (int t = 0; t <= h; ++t) {
      const double v = work_[t] * work_[h];
      double& c = correlation_[t][h];
      if (v > 0) {
        c = covariance_[t][h] / std::sqrt(v);
        if (std::fabs(c) > kHighCorrelation) {
          // The diagonal and pairs with the dependent variable are exempt. If variables 2 and 5
          // correlate at 0.999 and have correlations of 0.7 and 0.6 with variable 0, 5 becomes
          // invalid; on a tie the higher index goes.
          if (t != h && t > 0 && h > 0) {
            traceLine("High correlation for (" + integer(t) + "," + integer(h) + ") cor = " + real(c));
            // Of two nearly collinear candidates the one that explains less of variable 0 goes.
            if (std::fabs(correlation_[t][0]) > std::fabs(correlation_[h][0]))
              valid_[h] = 0;
            else if (std::fabs(correlation_[t][0]) < std::fabs(correlation_[h][0]))
              valid_[t] = 0;
            else
              valid_[h] = 0;
          }
          // Rounding can push a correlation slightly past 1 in magnitude, which would make the
          // unexplained share negative after a sweep.
          c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
        }
      } else {
        // Without variance in one of the two there is no correlation to compute; 0 keeps the pair
        // from influencing each other.
        c = 0.0;
      }
      correlation_[h][t] = c;
    }
  }
  if (tracing(VEKTRC_ALL)) {
    traceVector("Means vector: ", n_, sum_);
    traceMatrix("Covar matrix: ", n_, n_, covariance_);
    traceMatrix("Correlation matrix: ", n_, n_, correlation_);
  }
  return 0;
}

// Declares the variables from to to - 1 as one group that enters and leaves the model together,
// such as the indicators of one categorical variable. to is exclusive and may equal n_: 3 and 6
// cover 3, 4 and 5. Bounds outside 0 to n_ are traced and change nothing.
void VEKStatStepwiseRegression::defineGroup(int from, int to) {
  if (from < 0 || from > n_) {
    traceLine("Error : FROM Group index too big");
    return;
  }
  if (to < 0 || to > n_) {
    traceLine("Error : TO Group index too big");
    return;
  }
  for (int i = from; i < to; ++i) {
    // Each member carries the bounds of its group, so any member's index leads to the whole group.
    inGroup_[i] = 1;
    eligible_[i] = 1;
    groupFrom_[i] = from;
    groupTo_[i] = to;
  }
}

// Returns 0 for a variable outside a group and then leaves from and to untouched.
int VEKStatStepwiseRegression::groupBounds(int i, int& from, int& to) const {
  if (!inGroup_[i])
    return 0;
  from = groupFrom_[i];
  to = groupTo_[i];
  return 1;
}

// Reads the result of the latest CalcAnova. A group is judged by its weakest entered member:
// significances of 0.01 and 0.2 give 0.2. A group with no entered member gives 1.0.
double VEKStatStepwiseRegression::significance(int i) const {
  if (!inGroup_[i])
    return coefficients_->significance[i];
  double largest = -1.0;
  for (int m = groupFrom_[i]; m < groupTo_[i]; ++m)
    if (eligible_[m] && active_[m] && coefficients_->significance[m] > largest)
      largest = coefficients_->significance[m];
  return largest < 0.0 ? 1.0 : largest;
}

// The caller owns the copy and must release it with free; null means there was no memory. At least
// one element is requested, so a null result cannot come from a size of zero.
int* VEKStatStepwiseRegression::copyActiveFlags() const {
  int* copy = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(n_ > 0 ? n_ : 1)));
  if (!copy) {
    traceLine("End statistic - insufficient memory");
    return nullptr;
  }
  for (int i = 0; i < n_; ++i)
    copy[i] = active_[i];
  return copy;
}

// next receives the index at which a scan over candidates goes on: i + 1, or the end of the group,
// so that a group is handled once. One entered eligible member makes the whole group active.
int VEKStatStepwiseRegression::isActive(int i, int& next) const {
  if (!inGroup_[i]) {
    next = i + 1;
    return active_[i] != 0;
  }
  next = groupTo_[i];
  for (int m = groupFrom_[i]; m < groupTo_[i]; ++m)
    if (eligible_[m] && active_[m])
      return 1;
  return 0;
}

// Enters a variable, or its whole group, by sweeping the matrix on it. The flags in active must
// mirror what has been swept, because a second sweep on the same index takes the variable out
// again.
int VEKStatStepwiseRegression::activate(int i, int* active, const int* valid) {
  if (inGroup_[i])
    return activateGroup(groupFrom_[i], groupTo_[i], active, valid);
  if (!valid[i])
    return 0;
  // Sweeping here would remove the variable, so it is left alone and reported as entered.
  if (active[i]) {
    traceLine("Error: try to activate an active variable");
    return 1;
  }
  sweep(i);
  active[i] = 1;
  return 1;
}

int VEKStatStepwiseRegression::activateStep(int i, int* active, const int* valid, int& next) {
  if (inGroup_[i]) {
    next = groupTo_[i];
    return activateGroup(groupFrom_[i], groupTo_[i], active, valid);
  }
  next = i + 1;
  if (!valid[i])
    return 0;
  // Unlike activate, this returns 0, meaning no sweep was done; trial therefore does not take out
  // a variable it did not put in.
  if (active[i]) {
    traceLine("Error: try to activate an active variable");
    return 0;
  }
  sweep(i);
  active[i] = 1;
  return 1;
}

// The valid flags are not consulted: eligible_ decides, and prepareGroups has cleared it for
// invalid members and for the one that stays out. Returns 1 when at least one member was swept in.
int VEKStatStepwiseRegression::activateGroup(int from, int to, int* active, const int*) {
  int activated = 0;
  for (int m = from; m < to; ++m) {
    if (!eligible_[m])
      continue;
    if (!active[m]) {
      sweep(m);
      active[m] = 1;
      activated = 1;
    } else {
      traceLine("Error: try to activate an active variable of a group");
      traceLine("Group(" + integer(from) + ", " + integer(to) + ")");
    }
  }
  return activated;
}

void VEKStatStepwiseRegression::deactivate(int i, int* active, const int* valid) {
  if (inGroup_[i]) {
    deactivateGroup(groupFrom_[i], groupTo_[i], active, valid);
    return;
  }
  // activate refuses an invalid variable, so there is no sweep to reverse and clearing the flag is
  // enough.
  if (!valid[i]) {
    active[i] = 0;
  } else if (active[i]) {
    // The same sweep that entered the variable also removes it.
    sweep(i);
    active[i] = 0;
  } else {
    traceLine("Error: try to deactivate a none active variable");
  }
}

// Takes the eligible active members out one by one and returns the index after the group.
int VEKStatStepwiseRegression::deactivateGroup(int from, int to, int* active, const int*) {
  for (int m = from; m < to; ++m) {
    if (!eligible_[m])
      continue;
    if (active[m]) {
      sweep(m);
      active[m] = 0;
    } else {
      traceLine("Error: try to deactivate a none active variable of a group");
    }
  }
  return to;
}

// There is a single saved copy, so a second save before the restore replaces the first; the
// searches that save must not be nested.
void VEKStatStepwiseRegression::saveCorrelation() { copyMatrix(correlation_, savedCorrelation_, n_); }

// Sweeping in and out again returns the matrix only up to rounding and the floor on small cells.
// Restoring the copy keeps such errors from piling up over many trials.
void VEKStatStepwiseRegression::restoreCorrelation() { copyMatrix(savedCorrelation_, correlation_, n_); }

// Pivots the correlation matrix on k; a second call with the same k reverses the first. With two
// variables correlated at 0.6, sweep(1) leaves C[0][0] = 1 - 0.6 * 0.6 = 0.64 as the unexplained
// share and C[1][0] = 0.6 as the coefficient. A pivot of 0 changes nothing.
void VEKStatStepwiseRegression::sweep(int k) {
  double** c = correlation_;
  for (int j = 0; j < n_; ++j)
    work_[j] = c[k][j];
  const double pivot = work_[k];
  if (pivot == 0.0)
    return;
  for (int i = 0; i < n_; ++i) {
    if (i == k)
      continue;
    const double factor = c[i][k] / pivot;
    for (int j = 0; j < n_; ++j) {
      // Row and column k keep their old values through this loop, because the loop after it
      // rescales them from those values.
      if (j == k)
        continue;
      double x = c[i][j] - work_[j] * factor;
      // No cell becomes exactly 0, so that a later pivot on it is still defined.
      if (std::fabs(x) <= kSweepFloor)
        x = x < 0 ? -kSweepFloor : kSweepFloor;
      c[i][j] = x;
    }
  }
  for (int i = 0; i < n_; ++i) {
    if (i == k)
      continue;
    // Only the column changes sign, not the row. This difference makes a second sweep cancel the
    // first and leaves the coefficient in C[k][0] with its proper sign.
    c[i][k] = -c[i][k] / pivot;
    c[k][i] = c[k][i] / pivot;
  }
  c[k][k] = 1.0 / pivot;
}

void VEKStatStepwiseRegression::traceVector(const char* caption, int count, const double* values) const {
  std::string line = caption;
  for (int i = 0; i < count; ++i)
    line += " ," + real(values[i]);
  traceLine(line);
}

// Writes one line per row at traceLine's default level; computeCorrelation asks for the full trace
// level before calling it, as a large matrix produces much output.
void VEKStatStepwiseRegression::traceMatrix(const char* caption, int rows, int columns, double* const* matrix) const {
  for (int r = 0; r < rows; ++r) {
    std::string line = caption + integer(r);
    for (int c = 0; c < columns; ++c)
      line += " ," + real(matrix[r][c]);
    traceLine(line);
  }
}

void VEKStatStepwiseRegression::traceInvalidVariables(const int* active, const int* valid) const {
  for (int i = 0; i < n_; ++i)
    if (!valid[i])
      traceLine("Variable Index = " + integer(i) + (active[i] ? " is not valid, but active" : " is not valid"));
}

// ---- analysis of variance ---------------------------------------------------------------------------

void VEKStatStepwiseRegression::setSignificanceDefaults() {
  VEKStatCoefficients& t = *coefficients_;
  for (int i = 0; i < n_; ++i) {
    t.coefficient[i] = t.standardError[i] = t.standardized[i] = t.tValue[i] = t.fValue[i] = 0.0;
    t.entrySignificance[i] = t.significance[i] = 1.0;
  }
}

// With reset the whole analysis is cleared, so half-computed figures are not taken for a result;
// without it the values set so far remain. Returns -2.
short VEKStatStepwiseRegression::anovaFails(const char* text, bool reset) {
  if (reset)
    ivAnova.reset();
  traceLine(text);
  return stepwiseFail(kAnovaFailed);
}

// Derives the analysis of variance and the coefficients from the swept matrix. active must name
// exactly the variables currently swept in, otherwise degrees of freedom and sums do not fit
// together. Results replace those of the previous call, so they describe the last model analysed,
// even if that was only a trial.
short VEKStatStepwiseRegression::CalcAnova(const int* active) {
  setSignificanceDefaults();
  VEKStatCoefficients& t = *coefficients_;
  int k = 0;
  for (int i = 0; i < n_; ++i)
    k += active[i] != 0;
  const int a = intercept_;
  // With 20 observations, a constant and 3 active variables the degrees of freedom are 19 in
  // total, 3 for the regression and 16 for the residual.
  const int dfTotal = N_ - a;
  const int dfResidual = N_ - a - k;
  // The variance times N_ - 1 gives back the total sum of squares of the dependent variable.
  const double T = (N_ - 1) * covariance_[0][0];
  ivAnova.regression.dOF = k;
  ivAnova.total.dOF = dfTotal;
  ivAnova.residual.dOF = dfResidual;
  ivAnova.total.sumOfSquares = T;
  if (dfResidual < 1)
    return anovaFails("ivAnova.residual.dOF < 1 ", false);

  double** C = correlation_;
  // Rounding in the sweeps can lift the unexplained share above 1, which would give a negative R
  // square and a square root of a negative number below.
  const double r = C[0][0] < 1.0 ? C[0][0] : 1.0;
  if (k > 0) {
    ivAnova.regression.sumOfSquares = (1.0 - r) * T;
    ivAnova.regression.meanSquare = (1.0 - r) * T / k;
  }
  ivAnova.residual.sumOfSquares = std::fabs(r * T);
  ivAnova.residual.meanSquare = ivAnova.residual.sumOfSquares / dfResidual;
  ivAnova.squaredCor = 1.0 - r;
  // Charges the fit for each variable used: r = 0.2 with 19 total and 16 residual degrees gives 1
  // - 19 * 0.2 / 16 = 0.7625, against an R square of 0.8.
  ivAnova.adjustedRSquare = 1.0 - static_cast<double>(dfTotal) * r / dfResidual;
  // An almost perfect fit would divide by nearly zero in the F value, and a model that explains
  // nothing (r = 1) has nothing to test; both count as failures.
  if (r / dfResidual < kTiny || ivAnova.squaredCor == 0.0)
    return anovaFails("temp to small", true);

  const double se = std::sqrt(ivAnova.residual.meanSquare);
  ivAnova.standardError = se;
  const int q = dfTotal / dfResidual;
  ivAnova.scaledStandardError = std::sqrt(static_cast<double>(q)) * se;
  if (k > 0) {
    // For r = 0.2, 3 variables and 16 residual degrees this is 0.8 / (3 * 0.2 / 16) = 21.33. The
    // significance is one minus the distribution's value, so smaller means more significant.
    ivAnova.regression.fValue = ivAnova.squaredCor / (k * r / dfResidual);
    ivAnova.regression.significance = 1.0 - vekFDistribution(ivAnova.regression.fValue, k, dfResidual);
  }
  ivAnova.multipleCorrelation = std::sqrt(ivAnova.squaredCor);

  // computeCorrelation has already divided the sums by their counts, so sum_ holds means here.
  const double* mean = sum_;
  if (a != 0) {
    t.coefficient[0] = mean[0];
    // Accumulates 1/N + m' (X'X)^-1 m, the intercept's variance in units of the residual variance.
    t.standardError[0] = 1.0 / N_;
  }
  for (int j = 1; j < n_; ++j) {
    if (!active[j])
      continue;
    const double cjj = covariance_[j][j];
    if (cjj == 0.0) {
      t.significance[j] = 1.0;
      continue;
    }
    if (cjj < kTiny)
      return anovaFails("tempcovi to small ", true);
    // d is the sum of squares of variable j, used to go from standardized units back to those of
    // the data.
    const double d = (N_ - 1) * cjj;
    // With T = 400, d = 100 and a standardized coefficient of 0.6 the result is sqrt(4) * 0.6 =
    // 1.2.
    t.coefficient[j] = std::sqrt(T / d) * C[j][0];
    t.standardError[j] = std::sqrt(std::fabs(C[j][j]) / d) * se;
    if (a != 0) {
      double s = 0.0;
      for (int m = 1; m < n_; ++m) {
        if (!active[m] || covariance_[m][m] == 0.0)
          continue;
        if (covariance_[m][m] < kTiny)
          return anovaFails("tempcovj to small ", true);
        // Row j of the inverse correlation block times the scaled means; multiplied by the scaled
        // mean of j below, it is j's part of the quadratic form in the intercept's variance.
        s += C[j][m] * mean[m] / std::sqrt((N_ - 1) * covariance_[m][m]);
      }
      // The constant starts as the mean of the dependent variable and loses each variable's share:
      // a mean of 10, a coefficient of 1.2 and a variable mean of 5 leave 4.
      t.coefficient[0] -= t.coefficient[j] * mean[j];
      t.standardError[0] += s * mean[j] / std::sqrt(d);
    }
    t.tValue[j] = t.coefficient[j] / t.standardError[j];
    // The squared t value tested with 1 and dfResidual degrees of freedom is equivalent to a
    // two-sided t test.
    t.fValue[j] = t.tValue[j] * t.tValue[j];
    t.standardized[j] = C[j][0];
    t.significance[j] = 1.0 - vekFDistribution(t.fValue[j], 1, dfResidual);
    t.entrySignificance[j] = t.significance[j];
  }
  // Until here the slot held a variance factor; it becomes a standard error only after all active
  // variables have added to it.
  if (a != 0)
    t.standardError[0] = std::sqrt(std::fabs(t.standardError[0])) * se;
  return 0;
}

// ---- selection ----------------------------------------------------------------------------------------

int VEKStatStepwiseRegression::prepareGroups(int* active, int* valid) {
  saveCorrelation();
  for (int g = 1; g < n_; ++g) {
    // Handles a group once, at its first member.
    if (!inGroup_[g] || groupFrom_[g] != g)
      continue;
    const int from = groupFrom_[g];
    const int to = groupTo_[g];
    int best = from;
    double bestSig = 0.0;
    for (int m = from; m < to; ++m) {
      if (!valid[m]) {
        eligible_[m] = 0;
        continue;
      }
      // Sweeps directly, because activate would enter the whole group instead of this single
      // member.
      sweep(m);
      active[m] = 1;
      if (CalcAnova(active) == 0) {
        const double sig = coefficients_->significance[m];
        traceLine("Sig = " + real(sig) + " Group index = " + integer(m), VEKTRC_ALL);
        if (bestSig < sig) {
          bestSig = sig;
          best = m;
        }
      } else {
        traceLine("No sig for Group index = " + integer(m), VEKTRC_ALL);
        eligible_[m] = 0;
      }
      sweep(m);
      active[m] = 0;
    }
    // One member stays out, so that the indicators of a group are not collinear with the constant.
    eligible_[best] = 0;
  }
  restoreCorrelation();
  return 0;
}

// Enters candidate i (or its group), analyses the model and takes it out again, so active ends as
// it began. sig and rSquare are written only when 1 is returned. The coefficients and ivAnova are
// left describing the trial, so the caller must run CalcAnova again for the real model.
int VEKStatStepwiseRegression::trial(int i, int* active, int* valid, int& next, double& sig, double& rSquare) {
  int ok = 0;
  if (activateStep(i, active, valid, next)) {
    if (CalcAnova(active) == 0) {
      sig = significance(i);
      rSquare = ivAnova.squaredCor;
      ok = 1;
    }
    deactivate(i, active, valid);
  }
  return ok;
}

// best stays 0, the dependent variable's index, when no candidate could be tried or none was
// better than significance 1.0 with R square 0; callers use it as "none".
short VEKStatStepwiseRegression::findMostImportant(int* active, int* valid, int& best, double& bestSig) {
  saveCorrelation();
  bestSig = 1.0;
  double bestR = 0.0;
  best = 0;
  for (int i = 1, next = 1; i < n_; i = next) {
    double sig = 1.0, rSquare = 0.0;
    if (isActive(i, next))
      continue;
    if (trial(i, active, valid, next, sig, rSquare) && beats(sig, rSquare, bestSig, bestR)) {
      best = i;
      bestSig = sig;
      bestR = rSquare;
    }
  }
  restoreCorrelation();
  return 0;
}

short VEKStatStepwiseRegression::findTwoMostImportant(int* active, int* valid, int& best, double& bestSig,
                                                      int& second, double& secondSig) {
  saveCorrelation();
  bestSig = secondSig = 1.0;
  double bestR = 0.0, secondR = 0.0;
  best = second = 0;
  for (int i = 1, next = 1; i < n_; i = next) {
    double sig = 1.0, rSquare = 0.0;
    if (isActive(i, next) || !trial(i, active, valid, next, sig, rSquare))
      continue;
    if (beats(sig, rSquare, bestSig, bestR)) {
      // The former best moves down to second place. For significances 0.04, 0.01, 0.02 the second
      // is first 0.04 and then 0.02.
      second = best;
      secondSig = bestSig;
      secondR = bestR;
      best = i;
      bestSig = sig;
      bestR = rSquare;
    } else if (beats(sig, rSquare, secondSig, secondR)) {
      second = i;
      secondSig = sig;
      secondR = rSquare;
    }
  }
  restoreCorrelation();
  return 0;
}

// Picks the active variable with the largest significance from the latest CalcAnova, looking at
// group members singly; a tie keeps the lowest index. Without an active variable worst is 0 and
// worstSig 1.0.
void VEKStatStepwiseRegression::findLeastImportant(const int* active, int& worst, double& worstSig) const {
  worstSig = -1.0;
  worst = 0;
  for (int i = 1; i < n_; ++i)
    if (active[i] && coefficients_->significance[i] > worstSig) {
      worst = i;
      worstSig = coefficients_->significance[i];
    }
  if (worstSig < 0.0) {
    traceLine("No active variable available");
    worstSig = 1.0;
  }
}

// Tries the inactive candidates from from to to - 1 and sorts them by insertion, most significant
// first. The three arrays must hold n_ entries, because all slots are initialized whatever the
// range; unused ones keep significance 1.0 and index 0.
short VEKStatStepwiseRegression::rankCandidates(int from, int to, int* active, int* valid, double* sigs,
                                                double* rSquares, int* indices) {
  saveCorrelation();
  if (from == 0)
    from = 1;
  for (int s = 0; s < n_; ++s) {
    sigs[s] = 1.0;
    rSquares[s] = 0.0;
    indices[s] = 0;
  }
  int filled = 0;
  for (int i = from, next = from; i < to; i = next) {
    double x = 1.0, rSquare = 0.0;
    if (isActive(i, next) || !trial(i, active, valid, next, x, rSquare))
      continue;
    int slot = 0;
    const int limit = filled + 1 < n_ ? filled + 1 : n_;
    // Stops at the first slot the new candidate outranks; at equal significance and R square the
    // later candidate goes in front. With 0.05 in slot 0, a candidate at 0.01 takes slot 0 and
    // moves 0.05 to slot 1.
    while (slot < limit && !(x < sigs[slot] || (x == sigs[slot] && rSquare >= rSquares[slot])))
      ++slot;
    if (slot < limit) {
      for (int s = n_ - 1; s > slot; --s) {
        sigs[s] = sigs[s - 1];
        rSquares[s] = rSquares[s - 1];
        indices[s] = indices[s - 1];
      }
      sigs[slot] = x;
      rSquares[slot] = rSquare;
      indices[slot] = i;
    }
    ++filled;
  }
  if (tracing(VEKTRC_ALL))
    for (int s = 0; s < n_; ++s)
      traceLine("Sorted cor= " + real(rSquares[s]) + " , sig =" + real(sigs[s]) + " , " + integer(indices[s]),
                VEKTRC_ALL);
  restoreCorrelation();
  return 0;
}

void VEKStatStepwiseRegression::traceSignificances(const int* active) const {
  for (int i = 1; i < n_; ++i)
    if (active[i])
      traceLine("Sig =" + real(coefficients_->significance[i]) + ", Index = " + integer(i), VEKTRC_ALL);
}

// Alternates between adding the best candidate while its significance is below enter and removing
// active variables whose significance is above remove. Returns -2 only when the model cannot be
// analysed after an addition.
short VEKStatStepwiseRegression::stepwise(double enter, double remove, int* active, int* valid) {
  int lastAdded = -1;
  int removals = 0;
  int goOn = 1;
  while (goOn) {
    // Remembers the variable chosen in the round before, but only if that round removed nothing;
    // -1 matches no index.
    const int previous = removals == 0 ? lastAdded : -1;
    removals = 0;
    double s = 1.0;
    findMostImportant(active, valid, lastAdded, s);
    // No candidate could be tried (lastAdded 0): entering would sweep the dependent variable itself,
    // so an entry limit above 1 must not turn that into an addition.
    if (s < enter && lastAdded > 0) {
      traceLine("ADD -> " + integer(lastAdded) + " " + real(s));
      if (activate(lastAdded, active, valid) && CalcAnova(active) != 0) {
        traceLine("Error: can not calculate final Anova");
        return -2;
      }
      reportQuality(ivAnova.squaredCor);
      if (ivAnova.squaredCor > kPerfectFit) {
        traceLine("End stepwise because cor >ivAnova.squaredCor");
        goOn = 0;
      }
    } else {
      traceLine("most import variable " + integer(lastAdded) + " Sig:" + real(s));
      traceLine("END Stepwise");
      // The search left the figures of its last trial behind; the removal loop needs those of the
      // actual model.
      if (CalcAnova(active) != 0)
        traceLine("Error CalcAnova");
      goOn = 0;
    }
    for (;;) {
      int worst = 0;
      double worstSig = 1.0;
      findLeastImportant(active, worst, worstSig);
      // With nothing active there is nothing to remove (worst is then 0).
      if (worst == 0 || worstSig <= remove)
        break;
      traceLine("REMOVE <- " + integer(worst) + " " + real(worstSig));
      // If worst belongs to a group, the entire group leaves.
      deactivate(worst, active, valid);
      CalcAnova(active);
      ++removals;
      // A variable removed in the round that added it would be chosen again next time, so adding
      // ends here to avoid an endless cycle. Further removals in this round still take place.
      if (worst == lastAdded)
        goOn = 0;
      if (removals > 1 && worst == previous)
        goOn = 0;
    }
  }
  return 0;
}

// Ranks the candidates once by what each adds on its own, then enters them in that order and keeps
// one only if it raises the criterion: R square for 1, adjusted R square otherwise. The order is
// not recomputed after an addition.
short VEKStatStepwiseRegression::forwardSelection(int criterion, int* active, int* valid) {
  Ranking ranking(n_);
  if (!ranking.ok())
    return stepwiseFail(kStepwiseNoMemory);
  rankCandidates(0, n_, active, valid, ranking.sigs, ranking.rSquares, ranking.indices);
  // Ranking left the figures of its last trial here; a high R square among them would make the
  // loop below skip the candidates.
  ivAnova.adjustedRSquare = 0.0;
  ivAnova.squaredCor = 0.0;
  double best = 0.0;
  for (int s = 0; s < n_; ++s) {
    const int v = ranking.indices[s];
    int next = 0;
    // Significance 1.0 marks an unused slot and is tested first, so index 0, the dependent
    // variable, is not activated.
    if (ranking.sigs[s] == 1.0 || ivAnova.squaredCor > kPerfectFit || isActive(v, next) ||
        !activate(v, active, valid))
      continue;
    const bool computed = CalcAnova(active) == 0;
    const double value = criterion == 1 ? ivAnova.squaredCor : ivAnova.adjustedRSquare;
    const double sig = significance(v);
    if (computed && value > best && sig <= kKeepSignificance) {
      best = value;
      reportQuality(ivAnova.squaredCor);
      traceLine("Adding(" + integer(v) + ")", VEKTRC_ALL);
      traceLine("          R square:" + real(ivAnova.squaredCor), VEKTRC_ALL);
      traceLine(" Adjusted R square:" + real(ivAnova.adjustedRSquare), VEKTRC_ALL);
      continue;
    }
    if (tracing(VEKTRC_ALL)) {
      std::string why = "Can not add Variable(" + integer(v) + ")";
      if (!computed)
        why += " because can not calculate ANOVA";
      else {
        if (sig > kKeepSignificance)
          why += " because of SIG(" + real(sig) + ")";
        if (value < best)
          why += " because of COR(" + real(value) + ")";
      }
      traceLine(why, VEKTRC_ALL);
    }
    deactivate(v, active, valid);
    // Brings the figures back to the model without the rejected candidate, since the next round
    // tests ivAnova.squaredCor before adding.
    CalcAnova(active);
  }
  // Later additions can make an earlier variable redundant, so the finished model is thinned out,
  // the weakest first, with a new analysis after each removal.
  for (;;) {
    int worst = 0;
    double worstSig = 1.0;
    findLeastImportant(active, worst, worstSig);
    if (worst == 0 || worstSig <= kKeepSignificance)
      break;
    deactivate(worst, active, valid);
    if (CalcAnova(active) != 0) {
      // The model without it cannot be analysed: keep it and end the pass, since it would be
      // chosen again at once.
      activate(worst, active, valid);
      CalcAnova(active);
      break;
    }
    traceLine("Remove " + integer(worst) + " sig =" + real(worstSig), VEKTRC_ALL);
  }
  if (tracing(VEKTRC_ALL))
    traceSignificances(active);
  return 0;
}

// Enters every usable variable and group without testing its contribution; activateStep passes
// over invalid ones. The status is that of the one analysis at the end.
short VEKStatStepwiseRegression::enterAll(int* active, int* valid) {
  for (int i = 1, next = 1; i < n_; i = next)
    activateStep(i, active, valid, next);
  return CalcAnova(active);
}

// Runs the selection chosen by method: 1 forward by R square, 2 forward by adjusted R square, 3
// stepwise with the two limits, 4 all variables. Other values return -2. computeCorrelation must
// have run before, and groups must be defined by then; enter and remove matter only for method 3.
short VEKStatStepwiseRegression::run(int method, double enter, double remove) {
  reportQuality(0.0);
  prepareGroups(active_, valid_);
  short status = -2;
  switch (method) {
  case 1:
    status = forwardSelection(1, active_, valid_);
    break;
  case 2:
    reportMessage(countDivisor_ >= 2 ? 7434 : 7435);
    status = forwardSelection(0, active_, valid_);
    break;
  case 3:
    reportMessage(countDivisor_ >= 2 ? 7432 : 7433);
    status = stepwise(enter, remove, active_, valid_);
    break;
  case 4:
    status = enterAll(active_, valid_);
    break;
  default:
    break;
  }
  reportQuality(ivAnova.squaredCor);
  traceInvalidVariables(active_, valid_);
  return status;
}
