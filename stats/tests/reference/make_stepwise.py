#!/usr/bin/env python3
"""Independent reference for the stepwise regression: every candidate model is solved from its normal
equations in exact rational arithmetic (fractions.Fraction); significances come from the regularized
incomplete beta function of mpmath at 50 digits. The selection rules are applied to these direct fits
(no sweep operator), so that a fault in the sweeps or in the bookkeeping of the selection shows.

Writes stepwise.txt next to this script:
  dataset NAME ROWS COLUMNS, then ROWS lines of values (column 0 is the dependent variable)
  valid FLAGS...                       usable candidates after the correlation guard
  method M selected I...               the variables each method leaves active
  anova DFREG DFRES DFTOT SSREG SSRES SSTOT MSREG MSRES F SIG R2 ADJR2 SE
  coef J COEFFICIENT STDERR T SIG      J = 0 is the constant term (T and SIG 0 there)
"""
import os
import random
from fractions import Fraction

import mpmath

mpmath.mp.dps = 50
HIGH_CORRELATION = mpmath.mpf(998) / 1000


def mpf(v):
    """A high-precision number from an int, a Fraction or an mpf."""
    if isinstance(v, Fraction):
        return mpmath.mpf(v.numerator) / v.denominator
    return mpmath.mpf(v)


def f_upper(f, p, q):
    """P(F > f) for p and q degrees of freedom."""
    if f <= 0:
        return mpf(1)
    x = mpf(q) / (q + p * mpf(f))
    return mpmath.betainc(mpf(q) / 2, mpf(p) / 2, 0, x, regularized=True)


def solve(a, b):
    """Gauss-Jordan elimination in exact arithmetic; a is square and non-singular."""
    n = len(a)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = next(r for r in range(c, n) if m[r][c] != 0)
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c and m[r][c] != 0:
                factor = m[r][c] / m[c][c]
                m[r] = [x - factor * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def inverse(a):
    n = len(a)
    cols = [solve(a, [Fraction(int(i == j)) for i in range(n)]) for j in range(n)]
    return [[cols[j][i] for j in range(n)] for i in range(n)]


def fit(rows, s):
    """Least squares of column 0 on a constant and the columns in s."""
    n = len(rows)
    x = [[Fraction(1)] + [r[j] for j in s] for r in rows]
    y = [r[0] for r in rows]
    p = len(s) + 1
    xtx = [[sum(x[i][a] * x[i][b] for i in range(n)) for b in range(p)] for a in range(p)]
    xty = [sum(x[i][a] * y[i] for i in range(n)) for a in range(p)]
    inv = inverse(xtx)
    beta = [sum(inv[a][b] * xty[b] for b in range(p)) for a in range(p)]
    mean = sum(y) / n
    sstot = sum((v - mean) ** 2 for v in y)
    ssres = sum((y[i] - sum(beta[a] * x[i][a] for a in range(p))) ** 2 for i in range(n))
    ssreg = sstot - ssres
    dfres = n - 1 - len(s)
    msres = ssres / dfres
    out = {"s": list(s), "beta": beta, "sstot": sstot, "ssres": ssres, "ssreg": ssreg, "dfres": dfres,
           "dfreg": len(s), "dftot": n - 1, "msres": msres, "r2": ssreg / sstot,
           "adj": 1 - Fraction(n - 1, dfres) * ssres / sstot}
    out["se"] = [mpmath.sqrt(mpf(inv[a][a] * msres)) for a in range(p)]
    out["t"] = [0] + [mpf(beta[a]) / out["se"][a] for a in range(1, p)]
    out["sig"] = [0] + [f_upper(out["t"][a] ** 2, 1, dfres) for a in range(1, p)]
    if s:
        out["F"] = (ssreg / len(s)) / msres
        out["fsig"] = f_upper(out["F"], len(s), dfres)
    else:
        out["F"], out["fsig"] = 0, 0
    return out


def sig_of(model, v):
    return model["sig"][model["s"].index(v) + 1]


def validity(rows, k):
    """Constant candidates and the weaker of two candidates correlated above 0.998 are not usable."""
    n = len(rows)
    mean = [sum(r[j] for r in rows) / n for j in range(k)]
    cov = [[sum((r[a] - mean[a]) * (r[b] - mean[b]) for r in rows) for b in range(k)] for a in range(k)]
    valid = [1] * k
    for j in range(1, k):
        if cov[j][j] == 0:
            valid[j] = 0

    def corr(a, b):
        return mpf(cov[a][b]) / mpmath.sqrt(mpf(cov[a][a] * cov[b][b]))

    for h in range(1, k):
        for t in range(1, h):
            if not (valid[t] or cov[t][t]) or cov[h][h] == 0 or cov[t][t] == 0:
                continue
            if abs(corr(t, h)) > HIGH_CORRELATION:
                ct, ch = abs(corr(t, 0)), abs(corr(h, 0))
                valid[t if ct < ch else h] = 0
    return valid


def trial(rows, active, i):
    m = fit(rows, sorted(active + [i]))
    return sig_of(m, i), m["r2"]


def most_important(rows, active, valid):
    best, best_sig, best_r = 0, mpf(1), Fraction(0)
    for i in range(1, len(valid)):
        if i in active or not valid[i]:
            continue
        s, r = trial(rows, active, i)
        if s < best_sig or (s == best_sig and r > best_r):
            best, best_sig, best_r = i, s, r
    return best, best_sig


def least_important(rows, active):
    if not active:
        return 0, 1
    m = fit(rows, sorted(active))
    worst, worst_sig = 0, -1
    for v in sorted(active):
        if sig_of(m, v) > worst_sig:
            worst, worst_sig = v, sig_of(m, v)
    return worst, worst_sig


def stepwise(rows, valid, enter, remove):
    active, last, removals, go = [], -1, 0, True
    while go:
        previous = last if removals == 0 else -1
        removals = 0
        last, s = most_important(rows, active, valid)
        if s < enter and last > 0:
            active.append(last)
            if fit(rows, sorted(active))["r2"] > Fraction(999, 1000):
                go = False
        else:
            go = False
        while True:
            worst, ws = least_important(rows, active)
            if worst == 0 or ws <= remove:
                break
            active.remove(worst)
            removals += 1
            if worst == last or (removals > 1 and worst == previous):
                go = False
    return sorted(active)


def forward(rows, valid, criterion):
    ranked = []
    for i in range(1, len(valid)):
        if valid[i]:
            s, r = trial(rows, [], i)
            ranked.append((s, -r, -i, i))
    ranked.sort()
    active, best, r2 = [], Fraction(0), Fraction(0)
    for s, _, _, v in ranked:
        if s == 1 or r2 > Fraction(999, 1000):
            continue
        m = fit(rows, sorted(active + [v]))
        value = m["r2"] if criterion == 1 else m["adj"]
        if value > best and sig_of(m, v) <= 0.95:
            active.append(v)
            best, r2 = value, m["r2"]
        elif active:
            r2 = fit(rows, sorted(active))["r2"]
        else:
            r2 = 0
    while True:
        worst, ws = least_important(rows, active)
        if worst == 0 or ws <= 0.95:
            break
        active.remove(worst)
    return sorted(active)


def write_model(out, rows, s):
    m = fit(rows, s)
    g = lambda v: mpmath.nstr(mpf(v), 20)
    out.append("anova %d %d %d %s %s %s %s %s %s %s %s %s %s" % (
        m["dfreg"], m["dfres"], m["dftot"], g(m["ssreg"]), g(m["ssres"]), g(m["sstot"]),
        g(m["ssreg"] / m["dfreg"]) if s else "0", g(m["msres"]), g(m["F"]), g(m["fsig"]), g(m["r2"]), g(m["adj"]),
        g(mpmath.sqrt(mpf(m["msres"])))))
    for a, j in enumerate([0] + list(s)):
        out.append("coef %d %s %s %s %s" % (j, g(m["beta"][a]), g(m["se"][a]), g(m["t"][a]), g(m["sig"][a])))


def dataset(out, name, text_rows, enter=0.05, remove=0.10):
    rows = [[Fraction(float(v)) for v in r] for r in text_rows]
    k = len(rows[0])
    out.append("dataset %s %d %d" % (name, len(rows), k))
    out.extend(" ".join(r) for r in text_rows)
    valid = validity(rows, k)
    out.append("valid " + " ".join(str(v) for v in valid))
    everything = [j for j in range(1, k) if valid[j]]
    for method, chosen in ((1, forward(rows, valid, 1)), (2, forward(rows, valid, 0)),
                           (3, stepwise(rows, valid, enter, remove)), (4, everything)):
        out.append("method %d selected %s" % (method, " ".join(str(j) for j in chosen)))
        if chosen:
            write_model(out, rows, chosen)


def generated():
    """y = 2 + 3 x1 - x2 + noise; x3 irrelevant."""
    g = random.Random(78)
    rows = []
    for _ in range(40):
        x1, x2, x3 = (round(g.uniform(-5, 5), 3) for _ in range(3))
        y = round(2 + 3 * x1 - x2 + g.gauss(0, 0.5), 4)
        rows.append(["%r" % v for v in (y, x1, x2, x3)])
    return rows


def ill_conditioned():
    """Values around 1e9: x2 close to x1 (correlation about 0.99), x3 within 0.998 of x1 (the guard
    drops whichever explains y less), x4 noise."""
    g = random.Random(1978)
    rows = []
    for _ in range(30):
        x1 = round(1e9 + g.uniform(-3e8, 3e8))
        x2 = round(x1 + g.gauss(0, 4e7))
        x3 = round(x1 + g.gauss(0, 5e6))
        x4 = round(1e9 + g.uniform(-3e8, 3e8))
        y = round(5e8 + 2 * x1 - 1.5 * x2 + g.gauss(0, 2e7))
        rows.append([str(v) for v in (y, x1, x2, x3, x4)])
    return rows


# Brownlee's stack loss data (21 days of a plant oxidising ammonia): stack loss on air flow, cooling
# water inlet temperature and acid concentration.
STACK_LOSS = [
    (42, 80, 27, 89), (37, 80, 27, 88), (37, 75, 25, 90), (28, 62, 24, 87), (18, 62, 22, 87),
    (18, 62, 23, 87), (19, 62, 24, 93), (20, 62, 24, 93), (15, 58, 23, 87), (14, 58, 18, 80),
    (14, 58, 18, 89), (13, 58, 17, 88), (11, 58, 18, 82), (12, 58, 19, 93), (8, 50, 18, 89),
    (7, 50, 18, 86), (8, 50, 19, 72), (8, 50, 19, 79), (9, 50, 20, 80), (15, 56, 20, 82),
    (15, 70, 20, 91),
]

if __name__ == "__main__":
    out = []
    dataset(out, "generated", generated())
    dataset(out, "ill_conditioned", ill_conditioned())
    dataset(out, "stack_loss", [[str(v) for v in r] for r in STACK_LOSS])
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "stepwise.txt"), "w") as f:
        f.write("\n".join(out) + "\n")
