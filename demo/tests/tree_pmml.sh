#!/usr/bin/env bash
# Writes a valid PMML classification tree of a given number of leaves to standard output: a binary tree
# of numeric splits on AGE and INCOME predicting RISK (low or high), each node with its record counts.
# About 370 bytes a leaf: 8,200 leaves make some 3 MB, 32,768 some 12 MB, 89,000 some 33 MB. With
# "own", the header is the one this system writes, so that a test task takes the tree's fields from
# the test data as for a tree it built (it refuses that for a tree written by another program).
# Usage: tree_pmml.sh <leaves> [own]
set -euo pipefail
leaves=${1:?usage: tree_pmml.sh <leaves> [own]}
own=${2:-}
awk -v leaves="$leaves" -v own="$own" 'function node(level, n, lo, hi, pred,   mid, records, low, left) {
    count++; records = 1000 + count % 977; low = (count * 7919) % records
    printf "<Node score=\"%s\" recordCount=\"%d\">%s<ScoreDistribution recordCount=\"%d\" value=\"low\"/>", (low * 2 >= records ? "low" : "high"), records, pred, low
    printf "<ScoreDistribution recordCount=\"%d\" value=\"high\"/>", records - low
    if (n > 1) {
      mid = (lo + hi) / 2; left = int((n + 1) / 2)
      node(level + 1, left, lo, mid, sprintf("<SimplePredicate field=\"%s\" operator=\"lessThan\" value=\"%.3f\"/>", level % 2 ? "INCOME" : "AGE", mid))
      node(level + 1, n - left, mid, hi, "<True/>")
    }
    printf "</Node>\n"
  }
  BEGIN {
    printf "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><PMML version=\"2.0\">"
    if (own == "own") printf "<Header copyright=\"Copyright (C) Delvora. All rights reserved.\"/>"
    printf "<DataDictionary numberOfFields=\"3\">"
    printf "<DataField name=\"RISK\" optype=\"categorical\"><Value value=\"low\"/><Value value=\"high\"/></DataField>"
    printf "<DataField name=\"AGE\" optype=\"continuous\"/><DataField name=\"INCOME\" optype=\"continuous\"/></DataDictionary>"
    printf "<TreeModel modelName=\"big_tree\" functionName=\"classification\" splitCharacteristic=\"binarySplit\"><MiningSchema>"
    printf "<MiningField usageType=\"active\" name=\"AGE\"/><MiningField usageType=\"active\" name=\"INCOME\"/>"
    printf "<MiningField usageType=\"predicted\" name=\"RISK\"/></MiningSchema>\n"
    node(0, leaves, 0, 100000, "<True/>")
    printf "</TreeModel></PMML>\n"
  }'
