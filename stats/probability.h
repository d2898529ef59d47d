// The probability functions of the statistics engine: the Student t distribution and its quantile,
// the normal quantile, the upper tail of the regularized incomplete beta function with its continued
// fraction and the logarithm of the beta function, and the upper tail of the F distribution. They
// build on the distribution functions shared with the mining results (results/distributions.h).
// Functions that can fail take a status: 0 on success, else the codes given with each; the result
// is then 0 unless said otherwise. No state, no messages.
#pragma once

//! P(T <= t) for a Student t variable with nu >= 1 degrees of freedom: the exact finite series up to
//! nu = 124, a normal approximation above. NaN for nu < 1, where no distribution is defined.
double vekStudentTDistribution(double t, int nu);
//! t with P(T <= t) = p (Hill's approximation, exact for nu = 1 and 2). status: 65 for p outside
//! (0, 1), 66 for nu <= 0, 67 when an inner step fails.
double vekStudentTQuantile(double p, int nu, int* status);
//! z with Phi(z) = p. status 65 for p outside (0, 1).
double vekNormalQuantile(double p, int* status);
//! 1 - I_x(a, b). lnBetaCache: -ln B(a, b) when non-zero, computed into it when 0. status: 1 for a
//! negative a or b (result -1), 2 when the continued fraction fails, 3 when ln Gamma fails.
double vekBetaUpperTail(double a, double b, double x, double tolerance, double* lnBetaCache, int* status);
//! The continued fraction of I_x(a, b), renormalised at every step. status 1 after 1000 steps
//! without reaching the relative tolerance.
double vekBetaContinuedFraction(double a, double b, double x, double tolerance, int* status);
//! ln B(a, b). status 1 unless a > 0 and b > 0 (or when ln Gamma fails).
double vekLogBeta(double a, double b, int* status);
//! P(F >= x) for an F variable with m numerator and n denominator degrees of freedom; 1 below 1e-36.
double vekFUpperTail(double x, int m, int n);
