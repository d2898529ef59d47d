// Probability functions of the statistics engine. The t quantile is Hill's algorithm (two-tailed
// probability in, t out); the normal quantile is a three-piece rational approximation with relative
// accuracy near the double's precision from 1e-300 up.
#include "stats/probability.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "results/distributions.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
} // namespace

// The finite series yields a = P(|T| <= |t|); half of the remainder is one tail, and the sign of t
// picks the side. For nu = 4 and t = 2: cos2 = 4/8 = 0.5, sum = 1 + 0.5 * 1/2 = 1.25, a =
// sin(pi/4) * 1.25 = 0.884, r = 0.058 and the result is 0.942.
double vekStudentTDistribution(double t, int nu) {
  if (nu < 1)
    return std::numeric_limits<double>::quiet_NaN();
  if (t < -1e8)
    return 0.0;
  if (t > 1e8)
    return 1.0;
  if (t * t < 1e-16)
    return 0.5;
  // Rescales t to a standard normal variable, which bounds the loops below at 61 steps. For nu =
  // 200 and t = 2 the argument is 2 * 0.99875 / sqrt(1.01) = 1.988.
  if (nu > 124)
    return vekNormalDistribution(t * (1.0 - 1.0 / (4.0 * nu)) / std::sqrt(1.0 + t * t / (2.0 * nu)));
  double at = std::fabs(t);
  double theta = std::atan(at / std::sqrt(double(nu)));
  double cos2 = nu / (nu + t * t);
  double a;
  if (nu == 1) {
    a = 2.0 * theta / kPi;
  } else if (nu % 2) {
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; 2 * k <= nu - 3; ++k) {
      // Evaluated left to right, so the integer factors enter a double product before the
      // division; an integer quotient (2 * k) / (2 * k + 1) would be 0.
      term = term * cos2 * (2 * k) / (2 * k + 1);
      sum += term;
    }
    a = 2.0 / kPi * (theta + std::sin(theta) * std::cos(theta) * sum);
  } else {
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; 2 * k <= nu - 2; ++k) {
      term = term * cos2 * (2 * k - 1) / (2 * k);
      sum += term;
    }
    a = std::sin(theta) * sum;
  }
  // Rounding can leave a slightly above 1, hence the clamp before the tail is used.
  double r = std::clamp((1.0 - a) / 2.0, 0.0, 1.0);
  return t < 0 ? r : 1.0 - r;
}

double vekStudentTQuantile(double p, int nu, int* status) {
  *status = 0;
  // Written as a negation so that a NaN, which fails both comparisons, is refused as well.
  if (!(p > 0.0 && p < 1.0)) {
    *status = 65;
    return 0.0;
  }
  if (nu <= 0) {
    *status = 66;
    return 0.0;
  }
  // P is the two-tailed probability, the same for p and 1 - p. The branches below compute t >= 0
  // from it, and the return restores the sign.
  double P = 2.0 * std::min(p, 1.0 - p);
  double t;
  if (nu == 1) {
    // For one degree of freedom t is the cotangent of P * pi / 2: p = 0.75 gives P = 0.5, u =
    // tan(pi/4) = 1 and t = 1. A vanishing u would make the quotient overflow towards infinity.
    double u = std::tan(P * kPi / 2.0);
    if (std::fabs(u) < 1e-38) {
      *status = 67;
      return 0.0;
    }
    t = 1.0 / u;
  } else if (nu == 2) {
    // Closed form for two degrees: p = 0.75 gives P = 0.5 and t = sqrt(2 / 0.75 - 2) = 0.816.
    t = std::sqrt(2.0 / (P * (2.0 - P)) - 2.0);
  } else {
    double n = nu;
    double a = 1.0 / (n - 0.5);
    double b = 48.0 / (a * a);
    double c = ((20700.0 * a / b - 98.0) * a - 16.0) * a + 96.36;
    double d = ((94.5 / (b + c) - 3.0) / b + 1.0) * std::sqrt(a * kPi / 2.0) * n;
    double y = std::pow(d * P, 2.0 / n);
    // A small y means a far tail, which the else branch expands in y directly; otherwise the
    // expansion starts from the normal quantile.
    if (y > a + 0.05) {
      int rc = 0;
      // P / 2 is at most 0.5, so x is zero or negative; its sign drops out when y is squared
      // further down.
      double x = vekNormalQuantile(P / 2.0, &rc);
      if (rc) {
        *status = 67;
        return 0.0;
      }
      y = x * x;
      if (nu < 5)
        c += 0.3 * (n - 4.5) * (x + 0.6);
      c = (((0.5 * d * x - 5.0) * x - 7.0) * x - 2.0) * x + b + c;
      y = (((((0.4 * y + 6.3) * y + 36.0) * y + 94.5) / c - y - 3.0) / b + 1.0) * x;
      y = a * y * y;
      // For small y, exp(y) - 1 would cancel leading digits, so the first two terms of the series
      // replace it.
      y = y > 0.0002 ? std::exp(y) - 1.0 : y * (1.0 + y / 2.0);
    } else {
      y = ((1.0 / (((n + 6.0) / (n * y) - 0.089 * d - 0.822) * (n + 2.0) * 3.0) + 0.5 / (n + 4.0)) * y - 1.0) *
              (n + 1.0) / (n + 2.0) +
          1.0 / y;
    }
    // Both branches leave y as the estimate of t^2 / n.
    t = std::sqrt(n * y);
  }
  return p >= 0.5 ? t : -t;
}

// Wichura's rational approximations: the central piece in q^2, the tail pieces in
// r = sqrt(-ln min(p, 1 - p)) below and above 5.
double vekNormalQuantile(double p, int* status) {
  *status = 0;
  if (!(p > 0.0 && p < 1.0)) {
    *status = 65;
    return 0.0;
  }
  double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    // 0.180625 is 0.425^2, so r runs from 0 at the edge of the central piece to 0.180625 at p =
    // 0.5.
    double r = 0.180625 - q * q;
    return q *
           (((((((2509.0809287301226727 * r + 33430.575583588128105) * r + 67265.770927008700853) * r +
                45921.953931549871457) * r + 13731.693765509461125) * r + 1971.5909503065514427) * r +
             133.14166789178437745) * r + 3.387132872796366608) /
           (((((((5226.495278852545925 * r + 28729.085735721942674) * r + 39307.89580009271061) * r +
                21213.794301586595867) * r + 5394.1960214247511077) * r + 687.1870074920579083) * r +
             42.313330701600911252) * r + 1.0);
  }
  // Works on the nearer tail, so r is the same for p and 1 - p; the sign of q is applied at the
  // end. r = 5 corresponds to a tail of exp(-25), about 1.4e-11.
  double r = std::sqrt(-std::log(std::min(p, 1.0 - p)));
  double z;
  if (r <= 5.0) {
    r -= 1.6;
    z = (((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
             1.27045825245236838258) * r + 3.64784832476320460504) * r + 5.7694972214606914055) * r +
          4.6303378461565452959) * r + 1.42343711074968357734) /
        (((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
             0.14810397642748007459) * r + 0.68976733498510000455) * r + 1.6763848301838038494) * r +
          2.05319162663775882187) * r + 1.0);
  } else {
    r -= 5.0;
    z = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
             0.026532189526576123093) * r + 0.29656057182850489123) * r + 1.7848265399172913358) * r +
          5.4637849111641143699) * r + 6.6579046435011037772) /
        (((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
             7.868691311456132591e-4) * r + 0.0148753612908506148525) * r + 0.13692988092273580531) * r +
          0.59983220655588793769) * r + 1.0);
  }
  return q < 0 ? -z : z;
}

double vekLogBeta(double a, double b, int* status) {
  *status = 0;
  if (!(a > 0.0 && b > 0.0)) {
    *status = 1;
    return 0.0;
  }
  int e1 = 0, e2 = 0, e3 = 0;
  double v = vekLogGamma(a, &e1) + vekLogGamma(b, &e2) - vekLogGamma(a + b, &e3);
  if (e1 || e2 || e3) {
    *status = 1;
    return 0.0;
  }
  return v;
}

// Evaluates the fraction by forward recurrence, an even and an odd term per pass; az holds the
// current approximation. The prefactor and the division by a are left to vekBetaUpperTail.
double vekBetaContinuedFraction(double a, double b, double x, double tolerance, int* status) {
  *status = 0;
  double aOld = 1.0;
  double am = 1.0;
  double bm = 1.0;
  double az = 1.0;
  double bz = 1.0 - (a + b) * x / (a + 1.0);
  for (int m = 1; m <= 1000; ++m) {
    double two = 2.0 * m;
    double even = m * (b - m) * x / ((a - 1.0 + two) * (a + two));
    double ap = az + even * am;
    double bp = bz + even * bm;
    double odd = -(a + m) * (a + b + m) * x / ((a + two) * (a + 1.0 + two));
    double app = ap + odd * az;
    double bpp = bp + odd * bz;
    aOld = az;
    // Dividing by bpp keeps the numerators and denominators from growing out of range and makes bz
    // exactly 1, so az can be compared with the previous value directly.
    am = ap / bpp;
    bm = bp / bpp;
    az = app / bpp;
    bz = 1.0;
    if (tolerance * std::fabs(az) > std::fabs(az - aOld))
      return az;
  }
  *status = 1;
  return 0.0;
}

double vekBetaUpperTail(double a, double b, double x, double tolerance, double* lnBetaCache, int* status) {
  *status = 0;
  if (a < 0.0 || b < 0.0) {
    *status = 1;
    return -1.0;
  }
  if (b == 0.0)
    return 0.0;
  // The cache carries no record of a and b, so a caller must set it back to 0 before changing
  // either. For a = b = 1 the true value is 0 and is simply recomputed.
  if (*lnBetaCache == 0.0) {
    int e1 = 0, e2 = 0, e3 = 0;
    double v = vekLogGamma(a + b, &e1) - vekLogGamma(a, &e2) - vekLogGamma(b, &e3);
    if (e1 || e2 || e3) {
      *status = 3;
      return 0.0;
    }
    *lnBetaCache = v;
  }
  // Outside (0, 1) the logarithms are undefined, so the factor is set to 0: x = 0 then gives 1 and
  // x = 1 gives 0.
  double front = x > 0.0 && x < 1.0 ? std::exp(b * std::log(1.0 - x) + a * std::log(x) + *lnBetaCache) : 0.0;
  int rc = 0;
  double result;
  // The fraction converges quickly below this bound; above it the symmetry I_x(a, b) = 1 -
  // I_(1-x)(b, a) is used, which yields the upper tail without a subtraction.
  if (x < (a + 1.0) / (a + b + 2.0))
    result = 1.0 - front * vekBetaContinuedFraction(a, b, x, tolerance, &rc) / a;
  else
    result = front * vekBetaContinuedFraction(b, a, 1.0 - x, tolerance, &rc) / b;
  if (rc) {
    *status = 2;
    return 0.0;
  }
  return result;
}

// Below 1e-36 the whole mass lies above x: the upper tail is 1 (not the 0 that would make the tail
// jump from 1 to 0 at the limit).
double vekFUpperTail(double x, int m, int n) {
  if (x < 1e-36)
    return 1.0;
  // If F has (m, n) degrees, 1 / F has (n, m), so P(F >= x) = P(1 / F <= 1 / x). This avoids
  // subtracting from 1 here.
  if (x < 1.0)
    return vekFDistribution(1.0 / x, n, m);
  return 1.0 - vekFDistribution(x, m, n);
}
