#!/usr/bin/env python3
"""Reference sums of squares of factorial layouts with one value per cell, in exact fractions.

Every effect (a set S of factors) is computed from its definition, not by the contrast method of the
code under test: the effect of S at a cell is the alternating sum, over the subsets T of S, of the
marginal means over the factors outside T; its sum of squares is the sum of the squared effects over
all cells. The layouts have unequal level counts and irregular values.
Writes anova.csv: "layout,levels (a:b:...),effect mask,label,degrees of freedom,sum of squares" and,
per layout, a "data" line with the values (factor 1 fastest) and a "mean" line with mean and
correction. Run: python3 make_anova.py > anova.csv
"""
import itertools
import sys
from fractions import Fraction

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

LAYOUTS = {
    "two_3x4": ([3, 4], [7, 2, 9, 4, 4, 8, 1.5, 6, 3, 10, -2, 5]),
    "two_2x5": ([2, 5], [0.25, 3, 8, 1, 4, 4, 9, 2.5, -6, 7]),
    "three_2x3x4": ([2, 3, 4], [((i * 7919) % 23) / 4 - 2 for i in range(24)]),
}


def cells(levels):
    """Coordinates of every cell with factor 1 varying fastest."""
    for combo in itertools.product(*[range(l) for l in reversed(levels)]):
        yield tuple(reversed(combo))


def marginal_mean(data, levels, kept, cell):
    """Mean of the values that agree with cell on the factors in kept."""
    values = [v for c, v in data.items() if all(c[i] == cell[i] for i in kept)]
    return sum(values) / len(values)


def effect_ss(data, levels, factors):
    total = Fraction(0)
    for cell in data:
        effect = Fraction(0)
        for r in range(len(factors) + 1):
            for subset in itertools.combinations(factors, r):
                sign = -1 if (len(factors) - r) % 2 else 1
                effect += sign * marginal_mean(data, levels, subset, cell)
        total += effect * effect
    return total


def main(out):
    out.write("# layout,levels,effect,label,degrees of freedom,sum of squares (exact fractions)\n")
    for name, (levels, values) in LAYOUTS.items():
        data = {c: Fraction(v) for c, v in zip(cells(levels), values)}
        count = len(data)
        lv = ":".join(str(l) for l in levels)
        out.write("%s,%s,data,%s\n" % (name, lv, ":".join(repr(float(v)) for v in values)))
        grand = sum(data.values())
        mean = grand / count
        out.write("%s,%s,mean,%r,%r\n" % (name, lv, float(mean), float(mean * grand)))
        total = Fraction(0)
        for mask in range(1, 2 ** len(levels)):
            factors = [i for i in range(len(levels)) if mask >> i & 1]
            label = "".join(LETTERS[i] for i in factors)
            df = 1
            for i in factors:
                df *= levels[i] - 1
            ss = effect_ss(data, levels, factors)
            total += ss
            out.write("%s,%s,%d,%s,%d,%r\n" % (name, lv, mask, label, df, float(ss)))
        about_mean = sum((v - mean) ** 2 for v in data.values())
        assert about_mean == total
        out.write("%s,%s,%d,%s,%d,%r\n" % (name, lv, 2 ** len(levels), LETTERS[:len(levels)], count - 1,
                                            float(total)))


if __name__ == "__main__":
    main(sys.stdout)
