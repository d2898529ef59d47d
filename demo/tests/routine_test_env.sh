# Sourced by the tests that run the shipped routine libraries in the database process, with the source
# and build directories as $1 and $2: sets src and build, a work folder (removed at exit) for the
# databases and temporary files, the library path of the build's routine libraries, the examples as
# import directory, no trace files, orxsql, a failure counter with fail(), and treePMML, a large tree
# model to import.
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work ORX_DB_DIR=$work ORX_SYNCHRONOUS=OFF
export ORX_ROUTINE_PATH=$build/engine:$build/scoring:$build/settings:$build/platform/appdata
export VEK_IMPORT_DIR=$src/examples
unset VEK_MX_TRACEFILE VEK_MX_TRACELEVEL VEK_TRACEFILE VEK_TRACELEVEL
orxsql=$build/platform/orx/orxsql
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# A tree model of 2^depth leaves ($1) as PMML on standard output: numeric splits on AGE and INCOME,
# the class RISK (low, high).
treePMML() {
  awk -v depth="$1" 'function node(level, lo, hi, pred,   mid, n, low) {
      count++; n = 1000 + count % 977; low = (count * 7919) % n
      printf "<Node score=\"%s\" recordCount=\"%d\">%s<ScoreDistribution recordCount=\"%d\" value=\"low\"/>", (low * 2 >= n ? "low" : "high"), n, pred, low
      printf "<ScoreDistribution recordCount=\"%d\" value=\"high\"/>", n - low
      if (level < depth) {
        mid = (lo + hi) / 2
        node(level + 1, lo, mid, sprintf("<SimplePredicate field=\"%s\" operator=\"lessThan\" value=\"%.3f\"/>", level % 2 ? "INCOME" : "AGE", mid))
        node(level + 1, mid, hi, "<True/>")
      }
      printf "</Node>\n"
    }
    BEGIN {
      printf "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><PMML version=\"2.0\"><DataDictionary numberOfFields=\"3\">"
      printf "<DataField name=\"RISK\" optype=\"categorical\"><Value value=\"low\"/><Value value=\"high\"/></DataField>"
      printf "<DataField name=\"AGE\" optype=\"continuous\"/><DataField name=\"INCOME\" optype=\"continuous\"/></DataDictionary>"
      printf "<TreeModel modelName=\"big_tree\" functionName=\"classification\" splitCharacteristic=\"binarySplit\"><MiningSchema>"
      printf "<MiningField usageType=\"active\" name=\"AGE\"/><MiningField usageType=\"active\" name=\"INCOME\"/>"
      printf "<MiningField usageType=\"predicted\" name=\"RISK\"/></MiningSchema>\n"
      node(0, 0, 100000, "<True/>")
      printf "</TreeModel></PMML>\n"
  }'
}
