#!/usr/bin/env bash
# Every routine library that the installed registration scripts name is loaded by the database process
# itself (orxsql, which loads a library with immediate binding and exports to it only what a routine
# may use), and one of its functions is called through SQL. A library that misses a symbol fails here
# with 42724 at its first call, whatever the test programs (which export far more) say. A library named
# by the scripts without a probe below fails too, so that a new library cannot slip past.
# The statistics engine must be inside the classification scoring library: its entry points are
# looked up in the library's symbol table.
# Usage: routine_libraries.sh <source directory> <build directory> <nm>
set -euo pipefail
nm=${3:-nm}
source "$(dirname "${BASH_SOURCE[0]}")/routine_test_env.sh"
sql() { "$orxsql" LOADCHECK "$@"; }
# The single value of a one-row result: the line after the dashes under the column name.
value() { sql "$1" | awk 'found { print; exit } /^-+/ { found = 1 }'; }

"$orxsql" create LOADCHECK
"$build/tools/vekdbsetup" LOADCHECK
sql -f "$src/examples/tables.sql" > /dev/null

# Each probe calls the library through SQL and prints what went wrong, if anything.
probe_vekengine() {
  # A rule model built by CALL, kept for the rule-model functions below.
  local items="bread butter jam milk" t i statements=
  for t in 1 2 3 4 5 6 7 8 9 10; do
    for i in $items; do
      case "$t$i" in *[13579]jam|*[2468]milk) continue ;; esac
      statements+="INSERT INTO MINING.BASKETS VALUES ('$(printf %06d "$t")', '$i');"$'\n'
    done
  done
  sql <<< "$statements" > /dev/null
  sql "CALL VEKMX.DM_BUILDRULEMODELCMD('MINING.RULETASKS', 'TASK', 'ID', 'basket_task', 'MINING.RULEMODELS', 'MODEL', 'ID', 'r')" \
    > "$work/call.out" 2>&1 || { cat "$work/call.out"; return; }
  [ "$(value "SELECT COUNT(*) FROM MINING.RULEMODELS WHERE ID = 'r'")" = 1 ] || echo "no rule model was stored"
  # A clustering model for the clustering library.
  statements="CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL);
CREATE TABLE MINING.PEOPLE (REGION VARCHAR(10), AGE INTEGER);"$'\n'
  for t in 1 2 3 4 5 6 7 8 9 10 11 12; do
    statements+="INSERT INTO MINING.PEOPLE VALUES ('$([ $((t % 2)) = 0 ] && echo north || echo south)', $((20 + t * 3)));"$'\n'
  done
  sql <<< "$statements" > /dev/null
  sql "CALL VEKMX.DM_BUILDCLUSMODEL('<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"p\" trainData=\"p\">
<MiningData name=\"p\" tableName=\"MINING.PEOPLE\"><Column name=\"REGION\" alias=\"region\" sqlType=\"VARCHAR\"/>
<Column name=\"AGE\" alias=\"age\" sqlType=\"INTEGER\"/></MiningData><MiningSettings><LogicalDataSpec>
<MiningField name=\"region\" type=\"categorical\"/><MiningField name=\"age\" type=\"numerical\"/></LogicalDataSpec>
<ClusSettings maxNumberOfClusters=\"3\"/></MiningSettings>
<TaskControl errorTable=\"MINING.ERRTAB\" progressTable=\"MINING.PROGTAB\"/></MiningTask></DataMining>',
x'00000000000000000000000000000000000001', 'MINING.CLUSMODELS', 'MODEL', 'ID', 'c')" > "$work/call.out" 2>&1 ||
    cat "$work/call.out"
}
probe_vekscoreassoc() {
  # The number of rules the model reports equals the AssociationRule elements of its exported PMML.
  local rules pmml_rules
  rules=$(value "SELECT VEKMX.DM_noRules(MODEL) FROM MINING.RULEMODELS WHERE ID = 'r'" 2>&1)
  pmml_rules=$(sql "SELECT VEKMX.DM_expRuleModel(MODEL) FROM MINING.RULEMODELS WHERE ID = 'r'" 2>&1 |
               grep -o '<AssociationRule[ />]' | wc -l)
  [ "$rules" = "$pmml_rules" ] && [ "$rules" -gt 0 ] ||
    echo "DM_noRules gave '$rules', the exported PMML holds $pmml_rules rules"
}
probe_vekscoreclass() {
  local name
  name=$(value "VALUES VEKMX.DM_getClasMdlName(VEKMX.DM_impClasFile('model.pmml'))" 2>&1)
  [ "$name" = credit_risk ] || echo "DM_getClasMdlName gave '$name'"
}
probe_vekscoreseg() {
  local clusters
  clusters=$(value "SELECT VEKMX.DM_getNOClusters(MODEL) FROM MINING.CLUSMODELS WHERE ID = 'c'" 2>&1)
  [ "$clusters" -gt 0 ] 2>/dev/null || echo "DM_getNOClusters gave '$clusters'"
}
probe_veksettings() {
  local table
  table=$(value "VALUES VEKMX.DM_ClasTestTask()..DM_defClasTestTask(VEKMX.DM_MiningData()..DM_defMiningData('MINING.T')..DM_setColumns('<Column name=\"A\" sqlType=\"INTEGER\"/>'), 'MINING.MODELS', 'MODEL', 'ID', 'm')..DM_getMdlTable()" 2>&1)
  [ "$table" = MINING.MODELS ] || echo "DM_getMdlTable gave '$table'"
}
probe_vekappdata() {
  local row
  row=$(value "VALUES VEKMX.DM_APPLDATA('AGE', 42)" 2>&1)
  case $row in *'<column name="AGE">'*) ;; *) echo "DM_APPLDATA gave '$row'" ;; esac
}

# Every library the registration scripts name (the installed scripts write some names as keys that
# the programs complete), the engine first: its probe builds the models the others read.
libraries=$(cat "$src"/*/sql/*.sql "$build"/tools/*.orx.pre | grep -o "'[A-Za-z0-9_]*![A-Za-z0-9_]*'" |
            sed "s/'//; s/!.*//" | sort -u)
[ -n "$libraries" ] || fail "the registration scripts name no library"
ordered=$(printf '%s\n' $libraries | awk '{ print ($0 == "vekengine" ? 0 : 1), $0 }' | sort | cut -d' ' -f2)
for library in $ordered; do
  if ! declare -F "probe_$library" > /dev/null; then
    fail "$library: no probe calls this library"
    continue
  fi
  problem=$("probe_$library" 2>&1)
  if [ -n "$problem" ]; then fail "$library: $problem"; else echo "ok: $library"; fi
done

# The statistics engine's entry points, linked into the classification scoring library.
symbols=$("$nm" -C "$build/scoring/vekscoreclass.so")
for symbol in vekReadRegressionTrainingResult vekGetStatResultKind; do
  grep -q " $symbol(" <<< "$symbols" || fail "vekscoreclass.so does not hold $symbol of the statistics engine"
done
[ "$failures" = 0 ]

# The shipped engine library exports no test hook: no routine or caller may replace its clock, hold its
# runs or change its compression (the tests load a build of their own that has them).
exported=$("$nm" -D --defined-only "$build/engine/vekengine.so" | awk '{ print $3 }')
for hook in vek_setTimerClock vek_setStatusHook vek_setDeflateTuning vek_getStatus; do
  ! grep -qx "$hook" <<< "$exported" || fail "vekengine.so exports the test hook $hook"
done
grep -qx vek_spbuildRuleModel <<< "$exported" || fail "vekengine.so exports no stored procedure"
