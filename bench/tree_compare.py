#!/usr/bin/python3
"""Runs the tree build benchmark and, when python3-sklearn is installed, scikit-learn's default
decision tree on the same rows (read from the benchmark's database file), and prints both side by
side: training rows per second, memory per training row and accuracy on the 100,000-row test set.

Usage: tree_compare.py BENCH_BINARY [repetitions]
"""
import json
import os
import resource
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

FITS = 5
COLUMNS = ["SALARY", "COMMISSION", "AGE", "ELEVEL", "CAR", "ZIPCODE", "HVALUE", "HYEARS", "LOAN"]


def run_benchmark(binary, keep, repetitions):
    env = dict(os.environ, TREE_BENCH_KEEP=keep)
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions],
                         env=env, check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


def rows_of(db, table):
    cursor = db.execute('SELECT %s, CLASS FROM "BENCH.%s"' % (", ".join(COLUMNS), table))
    x, y = [], []
    for row in cursor:
        x.append(row[:-1])
        y.append(row[-1])
    return x, y


def sklearn_figures(path):
    try:
        import numpy
        from sklearn.tree import DecisionTreeClassifier
    except ImportError:
        return None
    db = sqlite3.connect(path)
    x, y = rows_of(db, "F2TRAIN")
    tx, ty = rows_of(db, "F2TEST")
    # The default tree breaks ties between equally good splits by a random feature order, so one fit
    # is one draw: fit with several seeds and report the spread of the accuracy.
    accuracies, times, grown = [], [], 0.0
    for seed in range(FITS):
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        start = time.perf_counter()
        tree = DecisionTreeClassifier(random_state=seed).fit(x, y)
        times.append(time.perf_counter() - start)
        grown = max(grown, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024.0)
        accuracies.append(float((tree.predict(tx) == numpy.array(ty)).mean()))
    accuracies.sort()
    times.sort()
    return {"rows/s": len(x) / times[len(times) // 2], "bytes/row": grown / len(x),
            "accuracy": accuracies[len(accuracies) // 2], "accuracy min": accuracies[0],
            "accuracy max": accuracies[-1]}


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    keep = tempfile.mkdtemp(prefix="tree_compare_")
    ours = {}
    for b in run_benchmark(sys.argv[1], keep, repetitions):
        if b.get("aggregate_name") in ("mean", "median"):
            ours["%s %s" % (b["run_name"], b["aggregate_name"])] = b
    try:
        theirs = sklearn_figures(os.path.join(keep, "TREEBENCH.db"))
    finally:
        shutil.rmtree(keep, ignore_errors=True)
    for name, b in sorted(ours.items()):
        line = "%-40s rows/s %12.0f" % (name, b.get("rows/s", 0))
        for key in ("kernel_bytes/row", "peak_rss_growth_bytes/row"):
            if key in b:
                line += "  %s %.4g" % (key, b[key])
        if "accuracy" in b:
            line += "  accuracy %.5f" % b["accuracy"]
        if theirs:
            line += "  | ratio to scikit-learn rows/s %.2f" % (b.get("rows/s", 0) / theirs["rows/s"])
            if "accuracy" in b and theirs["accuracy"] > 0:
                line += "  accuracy %.2f" % (b["accuracy"] / theirs["accuracy"])
        print(line)
    if theirs:
        print("scikit-learn default tree, %d fits (median): rows/s %.0f  bytes/row %.1f  accuracy %.5f"
              " (from %.5f to %.5f)" % (FITS, theirs["rows/s"], theirs["bytes/row"], theirs["accuracy"],
                                         theirs["accuracy min"], theirs["accuracy max"]))
    else:
        print("scikit-learn is not installed (Debian package python3-sklearn): no comparison")
    return 0


if __name__ == "__main__":
    sys.exit(main())
