// The probability functions: closed-form series for the F distribution with integer degrees of
// freedom, the incomplete-gamma series and recurrence for chi-square, a Chebyshev-type polynomial
// for erfc and a polynomial plus Stirling series for ln Gamma. The constants are those the stored
// test results were computed with; changing them changes observable probabilities.
#include "results/distributions.h"

#include <cmath>

const double vekUnderflowLimit = std::sqrt(2.2250738585072014e-308);

namespace {

// ln of the smallest normalized double: exponentials at or below it count as 0.
constexpr double kLogSmallest = -708.3964185322641;

double expOrZero(double argument) { return argument <= kLogSmallest ? 0.0 : std::exp(argument); }

double horner(const double* coefficients, int count, double t) {
  double value = coefficients[0];
  for (int i = 1; i < count; ++i) value = value * t + coefficients[i];
  return value;
}

double lnGamma(double x) {
  int ignored = 0;
  return vekLogGamma(x, &ignored);
}

// P(chi-square <= x) for 2w = 2 or 3 degrees of freedom from which the recurrence starts; 0 with
// error 2 or 4 when the odd-df series fails. series forces the power series whatever x is.
double chiSquareStart(double x, double v, double f, double w, int* error, bool series) {
  if (f == 0) return 1.0 - expOrZero(-v);
  if (series || x <= 10) {
    double d = v * (1.0 / w - v / (w + 1.0));
    double lnV = std::log(v);
    double lnFactorial = std::log(2.0); // ln((i - 1)!) for i = 3
    double sign = 1.0;
    for (int i = 3;; ++i) {
      if (i > 30) {
        *error = 2;
        return 0;
      }
      if (i > 3) lnFactorial += std::log(static_cast<double>(i - 1));
      double term = sign * expOrZero(i * lnV - lnFactorial - std::log(i + f));
      d += term;
      sign = -sign;
      if (std::fabs(term) < 1e-9) break;
    }
    if (d <= 0) {
      *error = 4;
      return 0;
    }
    return expOrZero(std::log(d) + f * lnV - lnGamma(w));
  }
  // Upper tail: a 25-point sum with an end correction.
  double tail = 0;
  for (int i = 1; i <= 25; ++i) {
    double u = 13.0 * x / i;
    tail += expOrZero(w * std::log(u) - u - lnGamma(w) - std::log(static_cast<double>(i)));
  }
  double dd = f * 0.00641025641025641 + 1.01282051 - x * 0.003205128205128205;
  double correction = 0;
  if (dd != 0) {
    double g = std::log(std::fabs(dd)) + w * std::log(v) - v - lnGamma(w) - 3.9512437;
    correction = dd > 0 ? expOrZero(g) : -expOrZero(g);
  }
  return 1.0 - (tail + correction);
}

} // namespace

double vekFDistribution(double x, int m, int n) {
  if (x < 1e-7) return 0;
  if (m > 24 && n > 24 && x > 10) return 1;
  // No cut-off at x > 640000 / n: for n above 640000 it lies below the body of the distribution
  // (F(1; n, n) is 0.5) and gave 1, and the series itself ends quickly wherever that tail is thin.
  int a = m % 2 != 0 ? 1 : 2;
  int b = n % 2 != 0 ? 1 : 2;
  double w = x * m / n;
  double z = 1.0 / (1.0 + w);
  double d;
  double p;
  if (a == 1 && b == 1) {
    d = z * 0.3183098861837907 / std::sqrt(w);
    p = 0.6366197723675814 * std::atan(std::sqrt(w));
  } else if (a == 1) {
    p = std::sqrt(w * z);
    d = 0.5 * p * z / w;
  } else if (b == 1) {
    d = 0.5 * z * std::sqrt(z);
    p = 1.0 - std::sqrt(z);
  } else {
    d = z * z;
    p = w * z;
  }
  // The term is d x 2^scale. Once it falls to the underflow limit it is rescaled instead of ending
  // the series: the second loop lets the term grow again, so stopping there would leave out the
  // whole correction and give 1 for large degrees of freedom (F(1.1; 1000, 1000) is 0.934). The
  // rescaling is exact (powers of two), so results whose series never reach the limit are unchanged.
  int scale = 0;
  auto rescale = [&d, &scale] {
    if (d > 0 && (d <= vekUnderflowLimit || (scale != 0 && d >= 1.0 / vekUnderflowLimit))) {
      int exponent = 0;
      d = std::frexp(d, &exponent);
      scale += exponent;
    }
  };
  double y = 2.0 * w / z;
  for (int j = b + 2; j <= n; j += 2) {
    rescale();
    d = (1.0 + static_cast<double>(a) / (j - 2)) * d * z;
    p = a == 1 ? p + std::ldexp(d, scale) * y / (j - 1) : (p + w) * z;
  }
  y = w * z;
  double zz = 2.0 / z;
  double c = n - 2;
  for (int i = a + 2; i <= m; i += 2) {
    rescale();
    double k = i + c;
    d = y * d * k / (i - 2);
    p = p - zz * std::ldexp(d, scale) / k;
  }
  // Cancellation in the far lower tail of large degrees of freedom can leave a rounding residue
  // below 0.
  return p > 1 ? 1 : p < 0 ? 0 : p;
}

double vekChiSquareDistribution(double x, int df, int* error) {
  *error = 0;
  if (x <= 1e-6) return 0;
  // The cut-off at 1e6 holds only where the approximation below does not run: with a million
  // degrees of freedom or more, 1e6 lies in the body of the distribution, not in its upper tail.
  if (x > 1e6 && df <= 1000) return 1;
  if (df > 1000) {
    double t = 2.0 / (9.0 * df);
    return vekNormalDistribution((std::pow(x / df, 0.3333333333333333) + t - 1.0) / std::sqrt(t));
  }
  if (x > 2000) return 1;
  double v = x / 2.0;
  double h = df / 2.0;
  double c = std::floor(h);
  double f = h - c;
  if (f <= 1e-9) f = 0;
  double w = f + 1.0;
  double s = chiSquareStart(x, v, f, w, error, false);
  if (*error != 0) return 0;
  double r;
  if (df < 2) {
    r = s + 2.0 * expOrZero(f * std::log(x) - v - w * 0.6931471805599453 - lnGamma(w));
  } else if (df < 4) {
    r = s;
  } else {
    double sum = 0;
    double lnX = std::log(x);
    for (long i = 2; i <= static_cast<long>(c); ++i) {
      double ai = i + f;
      sum += expOrZero((ai - 1.0) * lnX - v - ai * 0.6931471805599453 - lnGamma(ai));
    }
    r = s - 2.0 * sum;
  }
  return vekChiSquareParts::clampRange(r, error);
}

double vekChiSquareParts::oddSeries(double x, int* error) {
  *error = 0;
  return chiSquareStart(x, x / 2.0, 0.5, 1.5, error, true);
}

double vekChiSquareParts::clampRange(double r, int* error) {
  if (r > 0.999999999) {
    if (r <= 1.005) return 1;
    *error = 8;
    return 0;
  }
  if (r <= 1e-9) {
    if (r < -1e-8) *error = 8;
    return 0;
  }
  return r;
}

double vekNormalDistribution(double x) { return 0.5 * vekErfc(x * -0.7071067811865475); }

double vekErfc(double x) {
  static const double kCoefficients[] = {
      3.328130055126039e-10,  -5.718639670776992e-10, -4.066088879757269e-9, 7.532536116142436e-9,
      3.026547320064576e-8,   -7.043998994397452e-8,  -1.822565715362025e-7, 6.575825478226343e-7,
      7.47831710178579e-7,    -6.182369348098529e-6,  3.584014089915968e-6,  4.789838226695987e-5,
      -1.524627476123466e-4,  -2.553523453642242e-5,  1.802962431316418e-3,  -8.220621168415435e-3,
      2.414322397093253e-2,   -5.480232669380236e-2,  0.1026043120322792,    -0.1635718955239687,
      0.2260080669166197,     -0.273421931495426,     0.1455897212750385};
  if (x >= 13) return 0;
  if (x <= -6.25) return 2;
  double t = 1.0 - 7.5 / (std::fabs(x) + 3.75);
  double y = horner(kCoefficients, sizeof kCoefficients / sizeof kCoefficients[0], t) * std::exp(-x * x);
  return x >= 0 ? y : 2.0 - y;
}

double vekLogGamma(double x, int* error) {
  static const double kGammaOnePlusF[] = {
      -1.2431917056e-10,      3.6228825088e-10,       -4.0309096448e-10,     1.26523670528e-9,
      -5.41946609664e-9,      1.61313357824e-8,       -4.62092034048e-8,     1.3876034404352e-7,
      -4.1796527845376e-7,    1.25314824777728e-6,    -3.75493050232832e-6,  1.125234962812416e-5,
      -3.363759801664768e-5,  1.009281733953869e-4,   -2.968901194293069e-4, 9.157859942174304e-4,
      -2.42259538454634e-3,   9.040334940477911e-3,   -1.341185057058971e-2, 0.1037033634220705,
      1.616919872444243e-2,   0.886226925452758};
  *error = 0;
  if (x <= 0) {
    *error = 1;
    return 0;
  }
  if (x <= 1e-15) return -std::log(x);
  if (x <= 15) {
    long n = static_cast<long>(x);
    double f = x - n;
    double q = 1;
    if (n == 0) {
      q = 1.0 / x;
    } else {
      for (long i = 1; i <= n - 1; ++i) q *= x - i;
    }
    double t = 2.0 * f - 1.0;
    return std::log(q * horner(kGammaOnePlusF, sizeof kGammaOnePlusF / sizeof kGammaOnePlusF[0], t));
  }
  if (x <= 6800000) {
    double u = 450.0 / (x * x) - 1.0;
    return (x - 0.5) * std::log(x) - x +
           (((((2.002019273379824e-14 * u - 6.451144077929628e-12) * u + 3.899788998764847e-9) * u -
              6.16502049450609e-6) * u + 0.08332716440657865) / x) + 0.9189385332046727;
  }
  if (x <= 1.28e305) return (x - 0.5) * std::log(x) - x + 0.9189385332046727;
  *error = 2;
  return 0;
}
