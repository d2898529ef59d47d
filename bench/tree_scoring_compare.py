#!/usr/bin/python3
"""Runs the tree scoring benchmark and, when python3-sklearn is installed, scores the same rows the way a
user would outside the database: read them from the benchmark's database file with Python's sqlite3
module and classify them with a scikit-learn tree fitted on the same training rows (the fit is not
timed). Prints rows per second of both side by side.

Usage: tree_scoring_compare.py BENCH_BINARY [repetitions]
"""
import json
import os
import shutil
import subprocess
import sqlite3
import sys
import tempfile
import time

COLUMNS = ["SALARY", "COMMISSION", "AGE", "ELEVEL", "CAR", "ZIPCODE", "HVALUE", "HYEARS", "LOAN"]


def ours(binary, keep, repetitions):
    env = dict(os.environ, TREE_SCORE_KEEP=keep)
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions],
                         env=env, check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    rates = sorted(b["rows/s"] for b in runs)
    return rates[len(rates) // 2], max(b.get("peak_rss_MiB", 0) for b in runs)


def theirs(path):
    try:
        from sklearn.tree import DecisionTreeClassifier
    except ImportError:
        return None
    db = sqlite3.connect(path)
    train = db.execute('SELECT %s, CLASS FROM "BENCH.F2TRAIN"' % ", ".join(COLUMNS)).fetchall()
    tree = DecisionTreeClassifier(random_state=0).fit([r[:-1] for r in train], [r[-1] for r in train])
    start = time.perf_counter()
    rows = db.execute('SELECT %s FROM "BENCH.F2SCORE"' % ", ".join(COLUMNS)).fetchall()
    classes = tree.predict(rows)
    confidence = tree.predict_proba(rows).max(axis=1)
    elapsed = time.perf_counter() - start
    return len(classes) / elapsed if len(confidence) == len(classes) else None


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    keep = tempfile.mkdtemp(prefix="tree_scoring_compare_")
    try:
        rate, peak = ours(sys.argv[1], keep, repetitions)
        other = theirs(os.path.join(keep, "TREESCORE.db"))
    finally:
        shutil.rmtree(keep, ignore_errors=True)
    print("SELECT with the stored tree (median of %d): rows/s %.0f  peak %.0f MiB" % (repetitions, rate, peak))
    if other:
        print("sqlite3 + scikit-learn tree: rows/s %.0f  | ratio ours/theirs %.2f" % (other, rate / other))
    else:
        print("scikit-learn is not installed (Debian package python3-sklearn): no comparison")
    return 0


if __name__ == "__main__":
    sys.exit(main())
