#!/usr/bin/python3
# Writes reference_cases.txt: generated basket tables with every frequent itemset and every rule
# the rule build must find, worked out by brute force (each transaction's subsets counted directly,
# exact fractions for every threshold), independently of the kernel's candidate machinery.
# Run from the repository root: /usr/bin/python3 kernels/assoc/tests/data/make_reference.py
import itertools
import math
import os
import random
from fractions import Fraction

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference_cases.txt")


class Case:
    def __init__(self, name, rows, min_support, min_confidence, max_length=None, options="",
                 constraints=None, taxonomy=None, recursive=False, reached=None):
        self.name = name
        self.rows = rows  # (tid, item or None)
        self.min_support = min_support  # percent, as written into the settings
        self.min_confidence = min_confidence
        self.max_length = max_length
        self.options = options
        self.constraints = constraints  # ("including" | "excluding", [names])
        self.taxonomy = taxonomy  # [(child, parent)], one map from items to groups (and on)
        self.recursive = recursive  # the map is recursive: categories above categories
        self.reached = reached  # the longest itemsets the memory budget lets the passes finish


def transactions_of(rows):
    """The cursor orders the rows by their transaction id: one transaction per id with an item."""
    by_tid = {}
    for tid, item in rows:
        if tid is None:
            continue
        by_tid.setdefault(tid, set())
        if item is not None and item != "":
            by_tid[tid].add(item)
    return [items for tid, items in sorted(by_tid.items(), key=lambda kv: kv[0].encode()) if items]


def percent(value):
    return Fraction(str(value)) / 100


def option(words, word, default=None):
    return words[words.index(word) + 1] if word in words else default


def derive_count(case, counts, n):
    words = case.options.split()
    if option(words, "-supcnt") is not None and int(option(words, "-supcnt")) > 0:
        return int(option(words, "-supcnt"))
    support = percent(option(words, "-sup", case.min_support))
    if support > 0:
        return math.ceil(support * n)
    # Automatic support: the count at a quarter of the non-zero item counts, sorted descending.
    values = sorted((c for c in counts.values() if c > 0), reverse=True)
    count = values[len(values) // 4] if len(values) + 1 <= 2000 else values[min(500, len(values) - 1)]
    if count < 10:
        count = n if n <= 10 else 10
    return count


def normal_density(x):
    return math.exp(-x * x / 2.0) * 0.3989422804


def normal_upper_tail(z):
    """The tail from an eight-point table, refined by a two-panel trapezoid of the density."""
    d, q = z - 0.002, 0.0
    for point, tail in ((0.1, 0.4602), (0.2, 0.4207), (0.3, 0.3821), (0.5, 0.3085), (0.8, 0.2119),
                        (1.0, 0.1587), (2.0, 0.0228), (3.0, 0.0013)):
        if point >= z:
            d, q = point, tail
            break
    return q + (d - z) * 0.25 * (normal_density(z) + 2.0 * normal_density((z + d) / 2.0) + normal_density(d))


def normal_quantile(q):
    lo, hi = 0.0, 100.0
    f_lo, f_hi = normal_upper_tail(lo), normal_upper_tail(hi)
    if (f_lo - q) * (f_hi - q) > 0:
        return lo
    width = hi - lo
    while width > 1e-6:
        middle = (lo + hi) * 0.5
        f_middle = normal_upper_tail(middle)
        if (f_middle - q) * (f_hi - q) > 0:
            hi, f_hi, width = middle, f_middle, middle - lo
        else:
            lo, width = middle, hi - middle
    return lo


def wilson_interval(a, p, n):
    z = normal_quantile(a * 0.5)
    z2n = z * z / n
    big_a = 1.0 + z2n
    big_b = -(z2n + 2.0 * p)
    centre = -big_b / (2.0 * big_a)
    half = math.sqrt(big_b * big_b - 4.0 * big_a * p * p) / (2.0 * big_a)
    return centre - half, centre + half


def solve(case):
    words = case.options.split()
    raw = transactions_of(case.rows)
    if option(words, "-demo") is not None:
        # The pass reads the transaction after the last one it delivers: its items are numbered.
        demo = int(option(words, "-demo"))
        data_items = {i for t in raw[:demo + 1] for i in t}
        raw = raw[:demo]
    else:
        data_items = {i for t in raw for i in t}
    n = len(raw)
    parents = {}
    for child, parent in case.taxonomy or []:
        if child != parent:
            parents.setdefault(child, [])
            if parent not in parents[child]:
                parents[child].append(parent)

    def ancestors(item):
        seen, todo = set(), list(parents.get(item, []))
        while todo:
            p = todo.pop()
            if p not in seen:
                seen.add(p)
                todo.extend(parents.get(p, []))
        return seen

    # A taxonomy row whose child the data does not hold adds nothing.
    if case.taxonomy:
        reachable = set(data_items)
        for item in data_items:
            reachable |= ancestors(item)
        parents = {c: ps for c, ps in parents.items() if c in reachable}
    transactions = []
    for t in raw:
        expanded = set(t)
        for item in t:
            expanded |= ancestors(item)
        transactions.append(frozenset(expanded))

    counts = {}
    for t in transactions:
        for i in t:
            counts[i] = counts.get(i, 0) + 1
    min_count = derive_count(case, counts, n)
    max_length = case.max_length if case.max_length and case.max_length > 0 else None
    longest = max(len(t) for t in transactions)
    limit = min(max_length or longest, longest, int(option(words, "-maxpasses", longest)), case.reached or longest)

    # Constraint masks of single items (with the items below them in the taxonomy).
    mode, mask = 0, set()
    if case.constraints:
        kind, names = case.constraints
        mode = 1 if kind == "including" else 2
        everything = set(counts)
        mask = {x for x in everything if x in names or ancestors(x) & set(names)}

    frequent_items = sorted(i for i, c in counts.items() if c >= min_count)
    support = {}
    for t in transactions:
        items = [i for i in frequent_items if i in t]
        for k in range(1, min(limit, len(items)) + 1):
            for subset in itertools.combinations(items, k):
                support[subset] = support.get(subset, 0) + 1

    def admitted(itemset):
        if len(itemset) == 1:
            return True
        for a, b in itertools.combinations(itemset, 2):
            if a in ancestors(b) or b in ancestors(a):
                return False
            if "-noanc" in words and ancestors(a) & ancestors(b):
                return False
        if mode == 1:
            return any(i in mask for i in itemset)
        if mode == 2:
            return not any(i in mask for i in itemset)
        return True

    large = {s: c for s, c in support.items() if c >= min_count and admitted(s)}

    def fraction(item):
        return Fraction(counts[item], n)

    words = case.options.split()
    interest = Fraction(words[words.index("-interest") + 1]) if "-interest" in words else Fraction(1)
    lift = Fraction(words[words.index("-lift") + 1]) if "-lift" in words else Fraction(0)
    confidence_level = float(Fraction(option(words, "-conf_level", "0")) / 100)
    bounds = {}
    itemsets = []
    for s, c in large.items():
        mark = None
        if mode == 1 and len(s) == 1 and s[0] not in mask:
            mark = -1
        e = Fraction(1)
        for i in s:
            e *= fraction(i)
        sf = Fraction(c, n)
        r = sf / e
        # The threshold marks, the first one earned: interest, then lift (selected single items
        # face the interest test only).
        if mark is None and interest != 1 and not (r >= interest or r <= 1 / interest):
            mark = -4
        if mark is None and lift > 0 and r < lift and not (mode == 1 and len(s) == 1):
            mark = -5
        ratio = float(r) if mark is None else float(mark)
        difference = float((sf - e) * 100) if mark is None or mark < -1 else 0.0
        itemsets.append((s, c, ratio, difference))
        if (mark is None or mark < -1) and confidence_level > 0:
            bounds[s] = wilson_interval(1 - confidence_level, float(sf), n)
    # Including single items: the subsets without the one selected item that rules need as antecedents.
    extra = {}
    if mode == 1 and percent(case.min_confidence) >= 0:
        for s in large:
            selected = [i for i in s if i in mask]
            if len(s) >= 3 and len(selected) == 1:
                rest = tuple(i for i in s if i not in mask)
                if rest not in large:
                    extra[rest] = support[rest]
        for s, c in extra.items():
            itemsets.append((s, c, -3.0, 0.0))
    known = dict(large)
    known.update(extra)

    if "-neg" in words:
        # Negative itemsets: counted candidates that miss the support while the best split of
        # them into two parts leads to expect at least the minimum count more than they have.
        def count_of(itemset):
            return sum(1 for t in transactions if set(itemset) <= t)
        level = sorted(s for s in large if len(s) == 1)
        k = 1
        while level and k < limit:
            frequent_here = set(level)
            if k == 1:
                candidates = list(itertools.combinations(sorted(i for (i,) in level), 2))
            else:
                candidates = sorted({tuple(sorted(set(a) | set(b))) for a, b in itertools.combinations(level, 2)
                                     if len(set(a) | set(b)) == k + 1})
                candidates = [c for c in candidates
                              if all(tuple(x for x in c if x != y) in frequent_here for y in c)]
            for c in candidates:
                have = count_of(c)
                if have >= min_count:
                    continue
                best = 0
                for bits in range(1, 2 ** (len(c) - 1)):
                    a = [c[i] for i in range(len(c)) if bits >> i & 1]
                    b = [c[i] for i in range(len(c)) if not bits >> i & 1]
                    best = max(best, count_of(a) * count_of(b) // n)
                if best - have >= min_count:
                    itemsets.append((c, have, -2.0, 0.0))
            level = sorted(s for s in large if len(s) == k + 1)
            k += 1
        rules = []
    if "-exact" in words:
        # Exact mode: an itemset counts the transactions that hold exactly its items, and only
        # unmarked itemsets reaching the minimum count by that measure stay.
        exact = {}
        for t in transactions:
            key = tuple(sorted(t, key=frequent_items.index)) if set(t) <= set(frequent_items) else None
            if key is not None:
                exact[key] = exact.get(key, 0) + 1
        itemsets = [(s, exact.get(s, 0), ratio, difference) for s, c, ratio, difference in itemsets
                    if ratio >= 0 and exact.get(s, 0) >= min_count]
        known = {s: c for s, c, _, _ in itemsets}
    min_confidence = percent(option(words, "-conf", case.min_confidence))
    if min_confidence == 0:
        min_confidence = Fraction(1, 4)
    rules = []
    for s, c, ratio, _ in itemsets:
        if len(s) < 2 or ratio < 0:
            continue
        for k, consequent in enumerate(s):
            antecedent = s[:k] + s[k + 1:]
            if antecedent not in known or (consequent,) not in known:
                continue
            confidence = Fraction(c, known[antecedent])
            if confidence < min_confidence:
                continue
            b = Fraction(known[(consequent,)], n)
            if lift > 0 and confidence / b < lift:
                continue
            if "-neg" not in words:
                rules.append((antecedent, consequent, c, float(confidence), float(confidence / b),
                              float((confidence - b) * 100)))
    raw_lengths = [len(t) for t in raw]
    by_count = percent(option(words, "-sup", case.min_support)) <= 0 or option(words, "-supcnt") is not None
    fields = dict(transactions=n, items=len(data_items), maxlen=max(raw_lengths),
                  avglen=sum(raw_lengths) / n, minsup=float(Fraction(min_count, n)) if by_count
                  else float(percent(option(words, "-sup", case.min_support))),
                  minconf=float(min_confidence), limit=case.reached or max_length or -1)
    return fields, itemsets, rules, bounds


def write(out, case, written):
    fields, itemsets, rules, bounds = solve(case)
    out.write("case\t%s\n" % case.name)
    attributes = 'minSupport="%s" minConfidence="%s"' % (case.min_support, case.min_confidence)
    if case.max_length is not None:
        attributes += ' maxRuleLength="%d"' % case.max_length
    out.write("settings\t%s\n" % attributes)
    if case.options:
        out.write("options\t%s\n" % case.options)
    if case.constraints:
        out.write("constraints\t%s\t%s\n" % (case.constraints[0], "\t".join(case.constraints[1])))
    for child, parent in case.taxonomy or []:
        out.write("%s\t%s\t%s\n" % ("recursive taxonomy" if case.recursive else "taxonomy", child, parent))
    # A row set that an earlier case wrote is named by the number of that case.
    if id(case.rows) in written:
        out.write("rows of\t%d\n" % written[id(case.rows)])
    else:
        written[id(case.rows)] = len(written)
        for tid, item in case.rows:
            out.write("row\t%s\t%s\n" % ("\\N" if tid is None else tid, "\\N" if item is None else item))
    out.write("result\t%d\t%d\t%d\t%.17g\t%.17g\t%.17g\t%d\n" % (
        fields["transactions"], fields["items"], fields["maxlen"], fields["avglen"], fields["minsup"],
        fields["minconf"], fields["limit"]))
    for s, c, ratio, difference in sorted(itemsets, key=lambda x: [i.encode() for i in sorted(x[0])]):
        lower, upper = bounds.get(s, (0.0, 0.0))
        out.write("itemset\t%d\t%.17g\t%.17g\t%.17g\t%.17g\t%s\n" % (c, ratio, difference, lower, upper,
                                                                   "\t".join(sorted(s))))
    for a, cons, c, conf, lift, cdiff in sorted(rules, key=lambda r: ([i.encode() for i in sorted(r[0])],
                                                                        r[1].encode())):
        out.write("rule\t%d\t%.17g\t%.17g\t%.17g\t%s\t%s\n" % (c, conf, lift, cdiff, cons, "\t".join(sorted(a))))
    out.write("end\n")


def member_rows(tid_format, count, members):
    """Transactions 0 .. count - 1; each holds the items whose test accepts its number."""
    return [(tid_format % t, item) for t in range(count) for item, holds in members if holds(t)]


def baskets(rng, count, items, patterns, noise, length=(1, 6), prefix="T"):
    """Transactions made of a few planted patterns plus random items (the classic generator's shape)."""
    rows = []
    for t in range(count):
        tid = "%s%05d" % (prefix, t)
        chosen = []
        for pattern in rng.sample(patterns, rng.randint(0, min(2, len(patterns)))):
            chosen.extend(i for i in pattern if rng.random() < 0.85)
        chosen.extend(rng.sample(items, rng.randint(*length)))
        chosen.extend(rng.sample(noise, min(len(noise), rng.randint(0, 3))) if noise else [])
        if not chosen:
            chosen = [rng.choice(items)]
        for item in chosen:
            rows.append((tid, item))
    rng.shuffle(rows)
    return rows


def cases():
    rng = random.Random(20261213)
    letters = [chr(ord("A") + i) for i in range(8)]
    small = [("T%02d" % t, i) for t in range(30) for i in rng.sample(letters, rng.randint(1, 5))]
    yield Case("small", small, 20, 50)
    yield Case("small at support 0 (automatic)", small, 0, 50)
    yield Case("small at confidence 0", small, 30, 0)
    yield Case("small at confidence 100", small, 10, 100)
    yield Case("small at support 100", [(t, "A") for t in ("1", "2", "3")] + [("1", "B"), ("2", "B"),
                                                                               ("3", "B"), ("3", "C")], 100, 100)
    yield Case("small with rules of two items", small, 10, 40, max_length=2)
    yield Case("small with rules of three items", small, 10, 40, max_length=3)
    yield Case("small with itemsets of one item only", small, 10, 40, max_length=1)
    yield Case("small in customer mode", small, 20, 50, options="-cust")
    yield Case("small with a support interval at 95 percent", small, 20, 50, options="-conf_level 95")
    yield Case("small with a support interval at 99.9 percent", small, 20, 50, options="-conf_level 99.9 -interest 1.2")
    yield Case("small through the hash filter option", small, 20, 50, options="-hashfilter 1")
    yield Case("small with the item filter always on", small, 15, 50, options="-filter 1")
    yield Case("small limited to the first 12 transactions", small, 20, 50, options="-demo 12")
    yield Case("small in three passes at most", small, 10, 40, options="-maxpasses 3")
    yield Case("small at a support count of 4", small, 50, 50, options="-supcnt 4")
    yield Case("small at automatic support from the options", small, 20, 50, options="-sup -1")
    yield Case("small with support and confidence from the options", small, 90, 90, options="-sup 20 -conf 50")
    yield Case("small in a budget that ends at pairs", small, 10, 40, options="-buf 0.2", reached=2)
    # Whole transactions repeated, for the exact count.
    repeated = []
    for t in range(40):
        chosen = [["A", "B"], ["A", "B", "C"], ["C"], ["B", "D"], rng.sample(letters, 3)][t % 5]
        for item in chosen:
            repeated.append(("X%02d" % t, item))
    yield Case("exact counts of whole transactions", repeated, 10, 30, options="-exact")

    # Thresholds met exactly: 10 transactions, {A,B} 3 times (30 %), {A} 10 times, {B} 7 times of
    # which A=>... and B=>A at exactly 70 %; 7 % style fractions that are not exact in binary.
    exact = member_rows("E%d", 10, (("A", lambda t: True), ("B", lambda t: t < 7), ("C", lambda t: t < 3),
                                     ("D", lambda t: t < 7 and t % 2 == 0)))
    yield Case("support and confidence exactly at the threshold", exact, 30, 70)
    yield Case("confidence just above an exact ratio", exact, 30, 70.0001)
    hundred = member_rows("H%03d", 100, (("A", lambda t: True), ("B", lambda t: t < 7), ("C", lambda t: t < 70),
                                         ("D", lambda t: t < 29)))
    yield Case("7 percent of 100 transactions", hundred, 7, 70)
    # Ratios exactly at the interest and lift thresholds that floating point misses by a hair:
    # over 30 transactions, {A,B} at 0.5 and {A,C} at 2 times their expected support; {D,E} at
    # 2.5, {E,X} at 1.5 with the rule X=>E of lift 1.5.
    ratios = member_rows("R%02d", 30, (("A", lambda t: t < 9), ("B", lambda t: 6 <= t < 26),
                                       ("C", lambda t: t < 6 or t >= 26)))
    yield Case("interest 2 with ratios of exactly 0.5 and 2", ratios, 10, 10, options="-interest 2")
    lifts = member_rows("F%02d", 30, (("D", lambda t: t < 3), ("E", lambda t: t < 12), ("X", lambda t: 9 <= t < 14),
                                      ("F", lambda t: t >= 14)))
    yield Case("lift 2.5 met exactly by an itemset", lifts, 10, 10, options="-lift 2.5")
    yield Case("lift 1.5 met exactly by a rule", lifts, 10, 10, options="-lift 1.5")
    yield Case("29 and 57 percent", hundred, 29, 57)

    items = ["I%02d" % i for i in range(25)]
    patterns = [rng.sample(items, rng.randint(2, 5)) for _ in range(6)]
    medium = baskets(rng, 400, items, patterns, None)
    yield Case("medium", medium, 6, 40)
    yield Case("medium at a higher support", medium, 8, 60, max_length=4)
    yield Case("medium without merged passes", medium, 6, 40, options="-merge 0")
    yield Case("medium with negative itemsets", medium, 6, 40, options="-neg")
    yield Case("one row", [("1", "A")], 50, 50)
    # Items that avoid each other, for the negative itemsets.
    avoid = member_rows("V%02d", 40, (("A", lambda t: t < 20), ("B", lambda t: t >= 20),
                                      ("C", lambda t: t < 10 or t >= 30), ("D", lambda t: t % 2 == 0),
                                      ("E", lambda t: t % 4 < 3)))
    yield Case("items that avoid each other, negative itemsets", avoid, 20, 40, options="-neg")
    yield Case("medium in a small memory budget", medium, 4, 40, options="-buf 0.4 -merge 0")

    # Duplicates within a transaction and transactions of one item.
    dup = []
    for t in range(40):
        chosen = rng.sample(letters[:5], rng.randint(1, 3))
        for item in chosen:
            for _ in range(rng.randint(1, 3)):
                dup.append(("D%02d" % t, item))
    rng.shuffle(dup)
    yield Case("duplicate items within transactions", dup, 15, 30)
    single = [("S%02d" % t, rng.choice(letters)) for t in range(50)]
    yield Case("transactions of one item", single, 5, 10)

    # Very long transactions: a few frequent pattern items drowned in many rare ones.
    noise = ["N%04d" % i for i in range(3000)]
    long_rows = []
    for t in range(40):
        tid = "L%02d" % t
        for item in rng.sample(noise, 150):
            long_rows.append((tid, item))
        for item in ("P1", "P2", "P3", "P4"):
            if rng.random() < 0.7:
                long_rows.append((tid, item))
    yield Case("very long transactions", long_rows, 25, 50)
    one_long = [("only", "X%03d" % i) for i in range(25)]
    yield Case("one transaction of 25 items, pairs", one_long, 100, 100, max_length=2)

    # Item names as users write them: other scripts, case, quotes, blanks, markup, separators.
    names = ["Äpfel", "Ölsardinen", "日本茶", "naïve café", "Zoë", "🍎", "apple", "Apple", "O'Brien",
             "50% off", "a@b", "<b>&amp;", 'say "hi"', "x" * 90]
    unicode_rows = []
    for t in range(60):
        for item in rng.sample(names, rng.randint(1, 5)):
            unicode_rows.append(("U%02d" % t, item))
    yield Case("item names beyond ASCII and markup", unicode_rows, 8, 40)

    # Missing item values and transaction ids, empty texts.
    holes = []
    for t in range(30):
        tid = "M%02d" % t
        for item in rng.sample(letters[:6], rng.randint(1, 4)):
            holes.append((tid, item))
        if t % 4 == 0:
            holes.append((tid, None))
        if t % 5 == 0:
            holes.append((tid, ""))
    holes.append(("Mxx", None))
    holes.append((None, "A"))
    yield Case("missing values", holes, 20, 50)

    # Item constraints of single items.
    yield Case("including two items", medium, 6, 40, constraints=("including", [items[3], patterns[0][0]]))
    yield Case("excluding two items", medium, 6, 40, constraints=("excluding", [patterns[1][0], items[7]]))
    yield Case("including a name the data lacks", small, 20, 50, constraints=("including", ["nosuch"]))
    yield Case("including names beyond ASCII", unicode_rows, 8, 40, constraints=("including", ["日本茶", "Zoë"]))

    # A taxonomy of items under groups (one map, items to groups).
    groups = {}
    for i, item in enumerate(items):
        groups[item] = "G%d" % (i % 5)
    tax = sorted(groups.items()) + [("unused", "G9")]
    yield Case("taxonomy of items under groups", medium, 12, 50, taxonomy=tax)
    yield Case("taxonomy with an including group", medium, 12, 50, taxonomy=tax,
               constraints=("including", ["G2"]))
    yield Case("taxonomy without pairs of a common ancestor", medium, 12, 50, taxonomy=tax, options="-noanc")
    yield Case("taxonomy with an excluding group", medium, 12, 50, taxonomy=tax,
               constraints=("excluding", ["G1"]))
    # Items under groups under departments, in one recursive table.
    deep = tax + [("G%d" % g, "D%d" % (g % 2)) for g in range(5)] + [("G4", "D0"), ("G2", "G2")]
    yield Case("recursive taxonomy of two levels", medium, 15, 60, taxonomy=deep, recursive=True)


def main():
    with open(OUT, "w", encoding="utf-8", newline="\n") as out:
        out.write("# Generated by make_reference.py; do not edit.\n")
        written = {}
        for case in cases():
            write(out, case, written)


if __name__ == "__main__":
    main()
