// The probability functions of the engine: F, chi-square and standard normal distribution
// functions, the logarithm of the gamma function and the complementary error function. Plain
// functions of doubles and ints, free of state beyond one constant fixed at library start, so that
// the statistics engine can share them with the statistical tests of the results.
#pragma once

//! Square root of the smallest normalized double (2^-511): the F distribution stops its series
//! once a term falls to it.
extern const double vekUnderflowLimit;

//! P(F <= x) for an F variable with m numerator and n denominator degrees of freedom (integer df
//! summed in closed form); 0 below 1e-7 and 1 far in the upper tail.
double vekFDistribution(double x, int m, int n);

//! P(X <= x) for a chi-square variable with df degrees of freedom. error: 0, 2 when the series for
//! odd df and small x does not converge, 4 when its sum is not positive, 8 when the result leaves
//! [0, 1] beyond the tolerances; with an error the result is 0.
double vekChiSquareDistribution(double x, int df, int* error);

//! The standard normal distribution function.
double vekNormalDistribution(double x);

//! ln Gamma(x). error: 0, 1 for x <= 0, 2 for x > 1.28e305 (result 0 in both cases).
double vekLogGamma(double x, int* error);

//! The complementary error function; 0 from 13 on and 2 from -6.25 down.
double vekErfc(double x);

//! The pieces of vekChiSquareDistribution whose failure branches no argument of the whole function
//! reaches; shared with the tests so that those branches stay checked.
namespace vekChiSquareParts {
//! P(chi-square <= x) with three degrees of freedom from the power series of the incomplete
//! gamma function for half-integer shape 1.5 (meant for x <= 10): 0 with error 2 when 28 terms do not
//! reach 1e-9, 0 with error 4 when the sum is not positive.
double oddSeries(double x, int* error);
//! The range checks on a computed probability r: exactly 1 between 0.999999999 and 1.005, exactly
//! 0 between -1e-8 and 1e-9, 0 with error 8 outside; error is set only for 8.
double clampRange(double r, int* error);
} // namespace vekChiSquareParts
