#!/usr/bin/env bash
# Large models under an address-space limit: import, export, apply, the model functions and the test
# task over a large model of every kind (a tree built on many codes and one imported from a PMML file
# of many nodes, a clustering model built on many fields, a rule model imported from PMML, the test
# result of the built tree) and a rule build whose model is compressed on threads, each statement in a
# fresh orxsql under each of LIMITS (ulimit -v, MB).
# Every statement ends with rc 0 or with an SQLSTATE, never with a signal (a crash or an abort for an
# exception nothing caught), the rows it writes to keep what they held when it fails, and a test task
# short of memory says so, as does a routine library that cannot be loaded for want of it.
# Usage: memory_limits.sh <source directory> <build directory> [limits in MB]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/routine_test_env.sh"
limits=${3:-"60 90 120 150 180 210 240 280 330 600"}
export VEK_IMPORT_DIR=$work VEK_MX_ERRORFILE=NONE
value() { "$orxsql" "$1" "$2" 2>&1 | awk 'found { print; exit } /^-+/ { found = 1 }'; }
sql() { "$orxsql" MEM "$@" > "$work/out" 2>&1 || fail "setting up: $* => $(tail -3 "$work/out")"; }

# The data: 12,000 rows of a distinct code of 40 random hex digits, an age, an income and a class.
awk -v dir="$work" 'BEGIN {
  srand(20261217)
  for (i = 1; i <= 12000; i++) {
    age = 18 + int(rand() * 50); income = 15000 + int(rand() * 60000)
    printf "%d,c%08x%08x%08x%08x%08x,%d,%d,%s\n", i, int(rand() * 4294967295), int(rand() * 4294967295),
      int(rand() * 4294967295), int(rand() * 4294967295), int(rand() * 4294967295), age, income,
      (age < 30 && income < 40000) ? "high" : "low" > dir "/codes.csv"
  }
}'
# 3,000 rows of 120 numbers and a category of 40 values: a clustering model of many fields.
awk -v dir="$work" 'BEGIN {
  srand(20261219)
  for (i = 1; i <= 3000; i++) {
    k = i % 7; row = sprintf("%d,k%d", i, int(rand() * 40))
    for (v = 1; v <= 120; v++) row = row sprintf(",%.3f", k * v + rand() * 10)
    print row > dir "/wide.csv"
  }
}'
# 3,000 baskets of about 40 of 400 items: a rule build whose model text is compressed on threads.
awk -v dir="$work" 'BEGIN {
  srand(20261216)
  for (t = 1; t <= 3000; t++) for (i = 1; i <= 400; i++) if (rand() < 0.1) printf "%06d,i%d\n", t, i > dir "/baskets.csv"
}'
# A tree of 2^15 leaves in PMML (about 12 MB), numeric splits on AGE and INCOME.
bash "$src/demo/tests/tree_pmml.sh" 32768 > "$work/tree.pmml"
# An association model of 200 items and every rule between two of them (about 3 MB).
awk -v n=200 'BEGIN {
  srand(20261218)
  printf "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><PMML version=\"2.0\"><DataDictionary numberOfFields=\"2\">"
  printf "<DataField name=\"ITEM\" optype=\"categorical\"/><DataField name=\"TID\" optype=\"categorical\"/></DataDictionary>"
  printf "<AssociationModel modelName=\"big\" functionName=\"associationRules\" numberOfTransactions=\"1000\" "
  printf "minimumSupport=\"0.001\" minimumConfidence=\"0.005\" numberOfItems=\"%d\" numberOfItemsets=\"%d\" ", n, n
  printf "numberOfRules=\"%d\"><MiningSchema><MiningField name=\"ITEM\"/><MiningField name=\"TID\"/></MiningSchema>\n", n * (n - 1)
  for (i = 0; i < n; i++) printf "<Item id=\"%d\" value=\"item%d\"/>\n", i, i
  for (i = 0; i < n; i++) printf "<Itemset id=\"%d\" support=\"10\" numberOfItems=\"1\"><ItemRef itemRef=\"%d\"/></Itemset>\n", i, i
  for (a = 0; a < n; a++) for (c = 0; c < n; c++) if (a != c)
    printf "<AssociationRule antecedent=\"%d\" consequent=\"%d\" support=\"1\" confidence=\"%.9f\"/>\n", a, c, rand()
  printf "</AssociationModel></PMML>\n"
}' > "$work/rules.pmml"

"$orxsql" create MEM > /dev/null
"$build/tools/vekdbsetup" MEM ClasModelSize 32 ClusModelSize 32 RuleModelSize 32 > "$work/setup.out" 2>&1 ||
  fail "vekdbsetup: $(cat "$work/setup.out")"
sql -f "$src/examples/tables.sql"
sql "CREATE TABLE MINING.CODES (ID INTEGER, CODE VARCHAR(48), AGE INTEGER, INCOME DOUBLE, RISK VARCHAR(6))" \
  "CREATE TABLE MINING.WIDE (ID INTEGER, K VARCHAR(8)$(for v in $(seq 120); do printf ', V%d DOUBLE' $v; done))" \
  "LOAD '$work/wide.csv' INTO MINING.WIDE" \
  "CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)" \
  "CREATE TABLE MINING.TESTRESULTS (ID VARCHAR(40) NOT NULL, RESULT VEKMX.DM_CLASTESTRESULT)" \
  "LOAD '$work/codes.csv' INTO MINING.CODES" "LOAD '$work/baskets.csv' INTO MINING.BASKETS"
columns='<Column name="CODE" alias="CODE" sqlType="VARCHAR"/><Column name="AGE" alias="AGE" sqlType="INTEGER"/><Column name="INCOME" alias="INCOME" sqlType="DOUBLE"/>'
control='<TaskControl errorTable="MINING.ERRTAB" progressTable="MINING.PROGTAB"/></MiningTask></DataMining>'
tree_task="<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"codes\" trainData=\"codes\"><MiningData name=\"codes\" tableName=\"MINING.CODES\">$columns<Column name=\"RISK\" alias=\"RISK\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"CODE\" type=\"categorical\"/><MiningField name=\"AGE\" type=\"numerical\"/><MiningField name=\"INCOME\" type=\"numerical\"/><MiningField name=\"RISK\" type=\"categorical\"/></LogicalDataSpec><FieldUsageEntry field=\"RISK\" usageType=\"target\"/><ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings>$control"
wide_columns='<Column name="K" alias="K" sqlType="VARCHAR"/>' wide_fields='<MiningField name="K" type="categorical"/>'
for v in $(seq 120); do
  wide_columns="$wide_columns<Column name=\"V$v\" alias=\"V$v\" sqlType=\"DOUBLE\"/>"
  wide_fields="$wide_fields<MiningField name=\"V$v\" type=\"numerical\"/>"
done
clus_task="<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"wide\" trainData=\"wide\"><MiningData name=\"wide\" tableName=\"MINING.WIDE\">$wide_columns</MiningData><MiningSettings><LogicalDataSpec>$wide_fields</LogicalDataSpec><ClusSettings maxNumberOfClusters=\"9\"/></MiningSettings>$control"
rule_task="<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"baskets\" trainData=\"baskets\"><MiningData name=\"baskets\" tableName=\"MINING.BASKETS\"><Column name=\"TID\" alias=\"TID\" sqlType=\"CHAR\"/><Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"TID\" type=\"categorical\"/><MiningField name=\"ITEM\" type=\"categorical\"/></LogicalDataSpec><FieldUsageEntry field=\"TID\" usageType=\"group\"/><FieldUsageEntry field=\"ITEM\" usageType=\"item\"/><RuleSettings minSupport=\"0.3\" minConfidence=\"1\" maxRuleLength=\"2\"/></MiningSettings>$control"
test_data="<MiningData tableName=\"MINING.CODES\">$columns<Column name=\"RISK\" alias=\"RISK\" sqlType=\"VARCHAR\"/></MiningData>"
test_call="CALL VEKMX.DM_TESTCLASMODELD('$test_data', 'MINING.MODELS', 'MODEL', 'ID', 'built', 'MINING.TESTRESULTS', 'RESULT', 'ID', 'test')"
sql "CALL VEKMX.DM_BUILDCLASMODEL('$tree_task', NULL, 'MINING.MODELS', 'MODEL', 'ID', 'built')"
sql "CALL VEKMX.DM_BUILDCLUSMODEL('$clus_task', NULL, 'MINING.CLUSMODELS', 'MODEL', 'ID', 'clus')"
sql "INSERT INTO MINING.MODELS VALUES ('imported', VEKMX.DM_impClasFile('tree.pmml'))" \
  "INSERT INTO MINING.RULEMODELS VALUES ('rules', VEKMX.DM_impRuleFile('rules.pmml'))" "$test_call" \
  "INSERT INTO MINING.RULETASKS VALUES ('large', '$rule_task')"
for table in MODELS CLUSMODELS RULEMODELS; do
  [ "$(value MEM "SELECT MIN(LENGTH(MODEL)) FROM MINING.$table")" -gt 100000 ] 2>/dev/null ||
    fail "the models of MINING.$table are small: $(value MEM "SELECT MIN(LENGTH(MODEL)) FROM MINING.$table")"
done
rows() { "$orxsql" MEM "SELECT ID, HEX(MODEL) FROM MINING.MODELS UNION ALL SELECT ID, HEX(MODEL) FROM MINING.CLUSMODELS
  UNION ALL SELECT ID, HEX(MODEL) FROM MINING.RULEMODELS UNION ALL SELECT ID, HEX(RESULT) FROM MINING.TESTRESULTS ORDER BY 1" | cksum; }
stored=$(rows)

apply_tree="VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('CODE', R.CODE), 'AGE', R.AGE), 'INCOME', R.INCOME))"
apply_clus="VEKMX.DM_applyClusModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('K', R.K), 'V1', R.V1), 'V2', R.V2))"
# name | writes (1: the statement may change the rows, which must stay as they were when it fails) | statement
cases=$(cat <<CASES
import tree file|1|UPDATE MINING.MODELS SET MODEL = VEKMX.DM_impClasFile('tree.pmml') WHERE ID = 'imported'
import tree again|1|UPDATE MINING.MODELS SET MODEL = VEKMX.DM_impClasModel(VEKMX.DM_expClasModel(MODEL)) WHERE ID = 'built'
import rules file|1|UPDATE MINING.RULEMODELS SET MODEL = VEKMX.DM_impRuleFile('rules.pmml') WHERE ID = 'rules'
import clustering again|1|UPDATE MINING.CLUSMODELS SET MODEL = VEKMX.DM_impClusModel(VEKMX.DM_expClusModel(MODEL)) WHERE ID = 'clus'
export|0|SELECT LENGTH(VEKMX.DM_expClasModel(MODEL)) FROM MINING.MODELS
export others|0|SELECT LENGTH(VEKMX.DM_expClusModel(MODEL)) FROM MINING.CLUSMODELS UNION ALL SELECT LENGTH(VEKMX.DM_expRuleModel(MODEL)) FROM MINING.RULEMODELS UNION ALL SELECT LENGTH(VEKMX.DM_expClasTestRes(RESULT)) FROM MINING.TESTRESULTS
apply built tree|0|SELECT COUNT(*), MIN(VEKMX.DM_getPredClass($apply_tree)) FROM MINING.CODES R, MINING.MODELS M WHERE R.ID <= 500 AND M.ID = 'built'
apply imported tree|0|SELECT COUNT(*), MIN(VEKMX.DM_getPredClass($apply_tree)) FROM MINING.CODES R, MINING.MODELS M WHERE R.ID <= 500 AND M.ID = 'imported'
apply clustering|0|SELECT COUNT(*), MAX(VEKMX.DM_getClusterID($apply_clus)) FROM MINING.WIDE R, MINING.CLUSMODELS M WHERE R.ID <= 500
model functions|0|SELECT VEKMX.DM_getClasMdlName(MODEL), VEKMX.DM_getClasTarget(MODEL), LENGTH(VEKMX.DM_getClasMdlSpec(MODEL)), VEKMX.DM_getModelKind(MODEL) FROM MINING.MODELS
other model functions|0|SELECT VEKMX.DM_getNOClusters(MODEL), LENGTH(VEKMX.DM_getClusMdlSpec(MODEL)) FROM MINING.CLUSMODELS UNION ALL SELECT VEKMX.DM_noRules(MODEL), LENGTH(VEKMX.DM_getRuleMdlName(MODEL)) FROM MINING.RULEMODELS
test task|1|$test_call
rule build|1|CALL VEKMX.DM_BUILDRULEMODELCMD('MINING.RULETASKS', 'TASK', 'ID', 'large', 'MINING.RULEMODELS', 'MODEL', 'ID', 'built')
CASES
)
signals=0 ran=0
declare -A outcomes
while IFS='|' read -r name writes statement; do
  for limit in $limits; do
    rc=0
    (ulimit -v $((limit * 1024)); exec "$orxsql" MEM "$statement") > "$work/case.out" 2>&1 || rc=$?
    ran=$((ran + 1))
    if [ "$rc" -ge 128 ]; then
      signals=$((signals + 1))
      fail "$name under $limit MB ended with signal $((rc - 128)): $(tail -2 "$work/case.out")"
    elif [ "$rc" -ne 0 ] && ! grep -q "^SQLSTATE [0-9A-Z]\{5\}" "$work/case.out"; then
      fail "$name under $limit MB ended with rc $rc and no SQLSTATE: $(tail -2 "$work/case.out")"
    fi
    [ "$rc" = 0 ] || [ -z "${VERBOSE:-}" ] || echo "$name $limit: $(tail -1 "$work/case.out")"
    # A routine library that cannot be mapped for want of address space is memory, not a library that
    # is not installed.
    grep -q "^SQLSTATE 42724" "$work/case.out" &&
      fail "$name under $limit MB told memory as a library not available: $(tail -1 "$work/case.out")"
    # A test task short of memory says so (1003, or 1800 after the model's own 1802), not that it
    # lacks its model.
    if [ "$rc" -ne 0 ] && [ "$name" = "test task" ] && grep -q "^SQLSTATE 38M01" "$work/case.out" &&
      ! grep -q "E 1003\|E 1800" "$work/case.out"; then
      fail "$name under $limit MB: $(tail -1 "$work/case.out")"
    fi
    outcomes[$name]="${outcomes[$name]:-} $limit:$([ "$rc" = 0 ] && echo ok || grep -o -m1 "^SQLSTATE [0-9A-Z]*" "$work/case.out" | cut -c10- || echo "rc$rc")"
    if [ "$rc" -ne 0 ] && [ "$writes" = 1 ]; then
      [ "$(rows)" = "$stored" ] || { fail "$name under $limit MB changed the stored rows"; stored=$(rows); }
    elif [ "$writes" = 1 ]; then
      stored=$(rows)  # a success may store the same model anew
    fi
  done
done <<< "$cases"
# Under 40 MB the libraries a scoring routine needs cannot be mapped when it is first called.
rc=0
(ulimit -v $((40 * 1024)); exec "$orxsql" MEM "SELECT MIN(VEKMX.DM_getPredClass($apply_tree)) FROM MINING.CODES R, MINING.MODELS M WHERE R.ID <= 5 AND M.ID = 'built'") > "$work/case.out" 2>&1 || rc=$?
[ "$rc" = 1 ] && grep -q "^SQLSTATE HY001" "$work/case.out" ||
  fail "apply under 40 MB: rc $rc, expected 1 with SQLSTATE HY001: $(tail -2 "$work/case.out")"
for name in "${!outcomes[@]}"; do echo "$name:${outcomes[$name]}"; done | sort
echo "$ran statements, $signals ended by a signal"
[ "$failures" = 0 ]
