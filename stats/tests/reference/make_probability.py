#!/usr/bin/env python3
"""Reference values of the probability functions, computed with mpmath at high precision.

Writes probability.csv: one line per case, "function,argument1,argument2,argument3,expected", every
number as Python's repr of the double (17 significant digits where needed), so that the C++ test
reads exactly the arguments the reference was computed for. Quantiles are found by bisection on the
logarithm of the distribution function, so that probabilities down to 1e-300 are solved to full
precision. Run: python3 make_probability.py > probability.csv
"""
import sys

import mpmath as mp

mp.mp.dps = 60

TINY = 1e-300  # results below this are not listed: a double cannot hold them with full precision


def normal_cdf(x):
    return mp.erfc(-mp.mpf(x) / mp.sqrt(2)) / 2


def t_cdf(x, nu):
    x = mp.mpf(x)
    if x == 0:
        return mp.mpf(0.5)
    if x * x < 1:  # near the centre the tail is large: its complement's series converges fast
        tail = mp.betainc(mp.mpf(0.5), mp.mpf(nu) / 2, x * x / (nu + x * x), 1, regularized=True) / 2
    else:
        tail = mp.betainc(mp.mpf(nu) / 2, mp.mpf(0.5), 0, nu / (nu + x * x), regularized=True) / 2
    return tail if x < 0 else 1 - tail


def f_upper(x, m, n):
    x = mp.mpf(x)
    y = m * x / (n + m * x)
    if y < 0.5:  # the tail is large: its complement's series converges fast
        return mp.betainc(mp.mpf(m) / 2, mp.mpf(n) / 2, y, 1, regularized=True)
    return mp.betainc(mp.mpf(n) / 2, mp.mpf(m) / 2, 0, n / (n + m * x), regularized=True)


def chi2_cdf(x, df):
    return mp.gammainc(mp.mpf(df) / 2, 0, mp.mpf(x) / 2, regularized=True)


def beta_upper(a, b, x):
    return mp.betainc(mp.mpf(a), mp.mpf(b), mp.mpf(x), 1, regularized=True)


def lower_quantile(cdf, p):
    """x with cdf(x) = p for a symmetric distribution, by bisection on u = ln(-x) (p < 0.5)."""
    target = mp.log(p)
    lo, hi = mp.mpf(-30), mp.mpf(700)  # -x from e^-30 to e^700
    for _ in range(200):
        mid = (lo + hi) / 2
        if mp.log(cdf(-mp.exp(mid))) > target:
            lo = mid
        else:
            hi = mid
    return -mp.exp((lo + hi) / 2)


def quantile(cdf, p):
    p = mp.mpf(p)
    if p == mp.mpf(0.5):
        return mp.mpf(0)
    if p < 0.5:
        return lower_quantile(cdf, p)
    return -lower_quantile(cdf, 1 - p)


PROBABILITIES = [1e-300, 1e-200, 1e-100, 1e-50, 1e-20, 1e-10, 1e-6, 1e-3, 0.01, 0.1, 0.3, 0.5, 0.7,
                 0.9, 0.975, 0.99, 0.999, 1 - 1e-6, 1 - 1e-10, 1 - 1e-16]
DEGREES = [1, 2, 3, 4, 5, 10, 30, 124, 125, 1000, 1000000]


def row(out, name, args, compute):
    try:
        v = float(compute())
    except (ValueError, mp.libmp.NoConvergence):
        # mpmath's series do not reach the precision asked for: the case is left out, and said so
        out.write("# %s%r: no reference (mpmath does not converge)\n" % (name, tuple(args)))
        return
    if v != 0 and abs(v) < TINY:
        return
    cells = [repr(float(a)) for a in args] + ["0.0"] * (3 - len(args))
    out.write(",".join([name] + cells + [repr(v)]) + "\n")


def main(out):
    out.write("# function,argument1,argument2,argument3,expected (mpmath %s, %d digits)\n"
              % (mp.__version__, mp.mp.dps))
    for x in [-37.5, -30, -20, -10, -5, -2, -1, -0.5, -1e-3, 0, 1e-3, 0.5, 1, 2, 5, 8]:
        row(out, "normal", [x], lambda: normal_cdf(x))
    for p in PROBABILITIES:
        row(out, "normalquantile", [p], lambda: quantile(normal_cdf, p))
    for nu in DEGREES:
        for t in [-1e7, -1e3, -50, -10, -3, -1, -0.1, 0.1, 1, 3, 10, 50, 1e3]:
            row(out, "t", [t, nu], lambda: t_cdf(t, nu))
        for p in PROBABILITIES:
            row(out, "tquantile", [p, nu], lambda: quantile(lambda x: t_cdf(x, nu), p))
    for m, n in [(1, 1), (3, 10), (10, 3), (5, 30), (30, 124), (1, 1000), (1000, 1000), (100, 1000000),
                 (1000000, 1000000)]:
        for x in [1e-30, 1e-6, 0.01, 0.5, 1, 1.5, 3, 10, 100, 1e4]:
            row(out, "fupper", [x, m, n], lambda: f_upper(x, m, n))
    for df in [1, 2, 3, 5, 10, 30, 100, 1000, 100000, 1000000]:
        for x in [1e-10, 0.01, 0.5, 1, 3, 10, 30, 100, 1000, 1e5, 1.1e6]:
            row(out, "chisquare", [x, df], lambda: chi2_cdf(x, df))
    for a, b in [(0.5, 0.5), (1, 1), (2, 5), (5, 2), (10, 10), (50, 0.5), (500, 500)]:
        for x in [0.0, 1e-6, 0.1, 0.3, 0.5, 0.7, 0.9, 1 - 1e-6, 1.0]:
            row(out, "betaupper", [a, b, x], lambda: beta_upper(a, b, x))


if __name__ == "__main__":
    main(sys.stdout)
