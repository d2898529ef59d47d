#!/usr/bin/env python3
"""Side by side: our rule build through CALL and Weka's FPGrowth on the same baskets.

Runs bench_assoc_call_bench (one data set, dense and sparse, or all four) with ASSOC_CALL_BENCH_BASKETS_DIR so that it
writes the generated baskets, turns them into ARFF, and runs weka.associations.FPGrowth at the same
minimum support count. Prints both itemset counts (they must be equal) and the time ratio.

FPGrowth only takes binary attributes: every item (for the dense rows an attribute = value pair)
becomes a {0,1} attribute whose value 1 means "in the basket". The dense rows are written as dense
ARFF, the sparse baskets as sparse ARFF, where every value left out is 0, so an item is counted exactly
where it occurs.

Two Weka figures: the frequent itemsets alone (FP-tree built and mined, what our itemset count is
compared with), and the whole buildAssociations with the rules at the bench's minimum confidence
(Weka makes rules with every consequent size, ours have one item as consequent, so those rule counts
differ by design). Our time is the wall time of one CALL, rules and stored model included.

Not part of CI: exits 0 with a message when Weka (Debian package weka) or Java is missing.

usage: bench/weka_fpgrowth.py [--bench PATH] [--which dense|sparse|dense37|dense23|both|all] [--core N]
                              [--memory 8g]
                              [--rules/--no-rules]
"""
import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

WEKA_JAR = "/usr/share/java/weka.jar"

# The bench's data sets: benchmark name, baskets file, minimum support percent, minimum confidence.
DATA_SETS = {
    "dense": ("BM_DenseRowsThroughCall", "DENSEDB", 36.0, 0.99),
    "sparse": ("BM_SparseBasketsThroughCall", "SPARSEDB", 0.01, 0.99),
    "dense37": ("BM_Dense37AttributesThroughCall", "DENSE37DB", 60.0, 1.0),
    "dense23": ("BM_Dense23AttributesThroughCall", "DENSE23DB", 10.0, 1.0),
}

# Mines the frequent itemsets with FPGrowth's own steps (what buildAssociations does before the
# rules), then optionally runs the whole buildAssociations. Java's source-file mode (Java 11 and
# later) runs it without a separate compile.
JAVA_SOURCE = r"""
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.TreeMap;
import weka.associations.FPGrowth;
import weka.core.Instances;
import weka.core.converters.ConverterUtils.DataSource;

public class WekaFPGrowthCount {
  public static void main(String[] args) throws Exception {
    Instances data = DataSource.read(args[0]);
    int minSupport = Integer.parseInt(args[1]);
    double minConfidence = Double.parseDouble(args[2]);
    boolean rules = args[3].equals("1");
    System.out.println("instances " + data.numInstances() + " attributes " + data.numAttributes());

    // FPGrowth's steps and their types are not public: reached by reflection.
    Class<?> root = Class.forName("weka.associations.FPGrowth$FPTreeRoot");
    Class<?> setsType = Class.forName("weka.associations.FPGrowth$FrequentItemSets");
    Class<?> setType = Class.forName("weka.associations.FPGrowth$FrequentBinaryItemSet");
    Method singletonsOf = FPGrowth.class.getDeclaredMethod("getSingletons", Instances.class);
    Method buildTree = FPGrowth.class.getDeclaredMethod("buildFPTree", ArrayList.class, Instances.class, int.class);
    Method mineTree = FPGrowth.class.getDeclaredMethod("mineTree", root, setsType, int.class, setType, int.class);
    Constructor<?> newSets = setsType.getDeclaredConstructor(int.class);
    Constructor<?> newSet = setType.getDeclaredConstructor(ArrayList.class, int.class);
    Method size = setsType.getDeclaredMethod("size");
    Method itemSet = setsType.getDeclaredMethod("getItemSet", int.class);
    Method numberOfItems = setType.getDeclaredMethod("numberOfItems");
    Method support = setType.getDeclaredMethod("getSupport");
    for (java.lang.reflect.AccessibleObject a : new java.lang.reflect.AccessibleObject[] {
             singletonsOf, buildTree, mineTree, newSets, newSet, size, itemSet, numberOfItems, support})
      a.setAccessible(true);

    FPGrowth miner = new FPGrowth();
    long start = System.nanoTime();
    Object singletons = singletonsOf.invoke(miner, data);
    Object tree = buildTree.invoke(miner, singletons, data, minSupport);
    Object sets = newSets.newInstance(data.numInstances());
    mineTree.invoke(miner, tree, sets, 0, newSet.newInstance(new ArrayList<Object>(), 0), minSupport);
    double seconds = (System.nanoTime() - start) / 1e9;
    int count = (Integer) size.invoke(sets);
    TreeMap<Integer, long[]> byLength = new TreeMap<>();
    for (int i = 0; i < count; ++i) {
      Object s = itemSet.invoke(sets, i);
      long[] figures = byLength.computeIfAbsent((Integer) numberOfItems.invoke(s), k -> new long[2]);
      figures[0] += 1;
      figures[1] += (Integer) support.invoke(s);
    }
    System.out.println("itemsets " + count + " seconds " + seconds);
    for (java.util.Map.Entry<Integer, long[]> e : byLength.entrySet())
      System.out.println("length " + e.getKey() + " " + e.getValue()[0] + " " + e.getValue()[1]);

    if (rules) {
      FPGrowth whole = new FPGrowth();
      whole.setOptions(new String[] {"-S", "-M", Integer.toString(minSupport), "-U", "1.0",
                                     "-C", Double.toString(minConfidence), "-N", Integer.toString(Integer.MAX_VALUE)});
      start = System.nanoTime();
      whole.buildAssociations(data);
      seconds = (System.nanoTime() - start) / 1e9;
      System.out.println("rules " + whole.getAssociationRules().size() + " seconds " + seconds);
    }
  }
}
"""


def read_baskets(path):
    with open(path) as f:
        return [[int(x) for x in line.split()] for line in f]


def write_arff(baskets, path, sparse):
    items = sorted({x for b in baskets for x in b})
    column = {item: k for k, item in enumerate(items)}
    with open(path, "w") as f:
        f.write("@relation baskets\n\n")
        for item in items:
            f.write("@attribute i%d {0,1}\n" % item)
        f.write("\n@data\n")
        for b in baskets:
            present = sorted(column[x] for x in set(b))
            if sparse:
                f.write("{" + ",".join("%d 1" % c for c in present) + "}\n")
            else:
                row = ["0"] * len(items)
                for c in present:
                    row[c] = "1"
                f.write(",".join(row) + "\n")
    return len(items)


def run_ours(bench, benchmark, directory, core):
    env = dict(os.environ, ASSOC_CALL_BENCH_BASKETS_DIR=directory)
    command = [bench, "--benchmark_filter=" + benchmark + "/", "--benchmark_format=json"]
    if core is not None and shutil.which("taskset"):
        command = ["taskset", "-c", str(core)] + command
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("the bench failed:\n" + done.stderr[-2000:])
    found = re.search(r"(\d+) frequent itemsets agree with the reference count, (\d+) rules", done.stderr)
    result = json.loads(done.stdout)["benchmarks"][0]
    seconds = result["real_time"] / 1000.0 if result.get("time_unit") == "ms" else result["real_time"] / 1e9
    return int(found.group(1)), int(found.group(2)), seconds


def run_weka(arff, min_count, min_confidence, rules, memory, core, directory):
    source = os.path.join(directory, "WekaFPGrowthCount.java")
    with open(source, "w") as f:
        f.write(JAVA_SOURCE)
    command = ["java", "-Xmx" + memory, "-cp", WEKA_JAR, source, arff, str(min_count), str(min_confidence),
               "1" if rules else "0"]
    if core is not None and shutil.which("taskset"):
        command = ["taskset", "-c", str(core)] + command
    done = subprocess.run(command, capture_output=True, text=True)
    out = done.stdout
    if done.returncode != 0:
        print("  Weka failed (exit %d): %s" % (done.returncode, (done.stderr or out).strip()[-600:]))
    figures = {}
    m = re.search(r"itemsets (\d+) seconds ([\d.eE+-]+)", out)
    if m:
        figures["itemsets"], figures["seconds"] = int(m.group(1)), float(m.group(2))
    figures["lengths"] = re.findall(r"length (\d+) (\d+) (\d+)", out)
    m = re.search(r"rules (\d+) seconds ([\d.eE+-]+)", out)
    if m:
        figures["rules"], figures["rule_seconds"] = int(m.group(1)), float(m.group(2))
    return figures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "bench", "bench_assoc_call_bench"))
    parser.add_argument("--which", choices=list(DATA_SETS) + ["both", "all"], default="both")
    parser.add_argument("--core", type=int, default=None, help="pin both runs to this core")
    parser.add_argument("--memory", default="8g", help="Java heap limit")
    parser.add_argument("--rules", dest="rules", action="store_true", default=True)
    parser.add_argument("--no-rules", dest="rules", action="store_false")
    args = parser.parse_args()

    if not os.path.exists(WEKA_JAR) or shutil.which("java") is None:
        print("Weka is not installed (apt-get install weka): nothing compared.")
        return 0
    if not os.path.exists(args.bench):
        print("no bench program at %s: build bench_assoc_call_bench first." % args.bench)
        return 0

    mismatch = False
    with tempfile.TemporaryDirectory(prefix="weka_fpgrowth_") as directory:
        chosen = {"both": ["dense", "sparse"], "all": list(DATA_SETS)}.get(args.which, [args.which])
        for which in chosen:
            benchmark, name, percent, confidence = DATA_SETS[which]
            itemsets, rules, seconds = run_ours(args.bench, benchmark, directory, args.core)
            baskets = read_baskets(os.path.join(directory, name + ".baskets"))
            min_count = int(math.ceil(percent / 100.0 * len(baskets) - 1e-9))
            arff = os.path.join(directory, name + ".arff")
            attributes = write_arff(baskets, arff, sparse=(which == "sparse"))
            print("%s: %d baskets, %d items, minimum support %g %% = %d baskets, minimum confidence %g"
                  % (which, len(baskets), attributes, percent, min_count, confidence))
            print("  ours:  %d itemsets, %d rules (one-item consequents), %.3f s through CALL (%.0f itemsets/s)"
                  % (itemsets, rules, seconds, itemsets / seconds))
            weka = run_weka(arff, min_count, confidence, args.rules, args.memory, args.core, directory)
            os.remove(arff)
            if "itemsets" not in weka:
                mismatch = True
                continue
            print("  Weka:  %d itemsets, %.3f s mining (FP-tree and itemsets only)" % (weka["itemsets"], weka["seconds"]))
            print("         per length (count, support sum): "
                  + ", ".join("%s: %s/%s" % length for length in weka["lengths"]))
            if "rules" in weka:
                print("  Weka:  %d rules (every consequent size), %.3f s for buildAssociations"
                      % (weka["rules"], weka["rule_seconds"]))
            equal = weka["itemsets"] == itemsets
            mismatch |= not equal
            print("  itemset counts %s; time ratio Weka mining / ours = %.2f"
                  % ("equal" if equal else "DIFFER", weka["seconds"] / seconds)
                  + ("; Weka buildAssociations / ours = %.2f" % (weka["rule_seconds"] / seconds)
                     if "rules" in weka else ""))
    return 1 if mismatch else 0


if __name__ == "__main__":
    sys.exit(main())
