#!/usr/bin/env bash
# The demonstration, on a built tree: trains models the way the system is meant to be used, with CALL
# statements on a database. A fresh database DEMO of the embedded ORX (<build>/databases/DEMO.db, or
# DEMO.db in $ORX_DB_DIR when that is set; left in place when the demonstration ends) is enabled for mining with vekdbsetup, gets the tables of examples/tables.sql and
# generated sample tables; a function of the sample routine library runs in a SELECT; the tree,
# clustering and rule builds run through CALL (the task as a large object and from a task table), the
# stored tree is tested on new rows and applied to them in a SELECT, the customers are assigned to the
# stored clustering model's segments in a SELECT, and the stored models, the test result, the progress
# rows and a failed call are shown; vekdbstatus ends it.
# Usage: demo/run.sh [build directory]   (scripts/demo.sh sets up, builds and runs it)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build}" && pwd)

# The database stays in <build>/databases (DEMO.db) for the examples of the README, beside the databases
# a user made there; no build target writes to that folder. A new run starts DEMO afresh and deletes
# nothing else: only the database file and the files SQLite keeps beside it.
export ORX_DB_DIR="${ORX_DB_DIR:-$bin/databases}"
mkdir -p "$ORX_DB_DIR"
rm -f "$ORX_DB_DIR/DEMO.db" "$ORX_DB_DIR/DEMO.db-wal" "$ORX_DB_DIR/DEMO.db-shm" "$ORX_DB_DIR/DEMO.db-journal"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The engine library, and the sample routine library beside orxsql.
export ORX_ROUTINE_PATH="$bin/engine:$bin/platform/orx"
sql() { "$bin/platform/orx/orxsql" DEMO "$@"; }

echo "== A database enabled for mining (vekdbsetup: the procedures, the mining value types, the scoring and"
echo "   settings functions in the schema VEKMX), and the tables of the calls"
"$bin/platform/orx/orxsql" create DEMO
"$bin/tools/vekdbsetup" DEMO
sql -f "$top/examples/tables.sql"
sql <<'SQL'
CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL);
CREATE TABLE MINING.CUSTOMERS (ID INTEGER, REGION VARCHAR(10), PLAN VARCHAR(10), AGE INTEGER, SPEND DOUBLE);
CREATE TABLE MINING.APPLICANTS (ID INTEGER, AGE INTEGER, INCOME DOUBLE, REGION VARCHAR(10), RISK VARCHAR(6));
CREATE TABLE MINING.NEWAPPLICANTS (ID INTEGER, AGE INTEGER, INCOME DOUBLE, REGION VARCHAR(10), RISK VARCHAR(6));
CREATE TABLE MINING.TREEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL);
CREATE TABLE MINING.TESTRESULTS (ID VARCHAR(40) NOT NULL, RESULT VEKMX.DM_CLASTESTRESULT);
SELECT PROCNAME, IMPLEMENTATION FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA = 'VEKMX' ORDER BY PROCNAME;
SQL

echo
echo "== Generated sample tables: 600 customers in three kinds, 400 shopping baskets, 1000 credit applicants"
awk 'BEGIN {
  srand(7);
  split("north south west", region, " "); split("basic plus family", plan, " ");
  for (i = 1; i <= 600; i++) {
    k = i % 3 + 1;
    printf "INSERT INTO MINING.CUSTOMERS VALUES (%d, '\''%s'\'', '\''%s'\'', %d, %.2f);\n", i,
      (rand() < 0.8 ? region[k] : region[int(rand() * 3) + 1]), (rand() < 0.8 ? plan[k] : plan[int(rand() * 3) + 1]),
      20 + 15 * k + int(rand() * 10), 40 * k * k + rand() * 30;
  }
  split("bread butter jam milk coffee sugar tea biscuits", item, " ");
  for (t = 1; t <= 400; t++) {
    for (j = 1; j <= 8; j++) {
      p = (j <= 3 && t % 2 == 0) ? 0.7 : (j >= 4 && j <= 6 && t % 3 == 0) ? 0.6 : 0.15;
      if (rand() < p) printf "INSERT INTO MINING.BASKETS VALUES ('\''%06d'\'', '\''%s'\'');\n", t, item[j];
    }
  }
  # Applicants are a high risk when young with a low income, or in the west with a middle income;
  # one in twenty is labelled the other way. The last 200 are new applicants to test the tree on.
  for (i = 1; i <= 1000; i++) {
    age = 18 + int(rand() * 50); income = 15000 + int(rand() * 60000); r = region[int(rand() * 3) + 1];
    risk = ((age < 30 && income < 35000) || (r == "west" && income < 45000)) ? "high" : "low";
    if (rand() < 0.05) risk = risk == "high" ? "low" : "high";
    printf "INSERT INTO MINING.%s VALUES (%d, %d, %d, '\''%s'\'', '\''%s'\'');\n",
      (i <= 800 ? "APPLICANTS" : "NEWAPPLICANTS"), i, age, income, r, risk;
  }
}' > "$work/samples.sql"
sql -f "$work/samples.sql" > /dev/null
sql "SELECT COUNT(*) AS CUSTOMERS FROM MINING.CUSTOMERS" "SELECT COUNT(*) AS BASKET_ITEMS FROM MINING.BASKETS" \
  "SELECT COUNT(*) AS APPLICANTS FROM MINING.APPLICANTS" "SELECT COUNT(*) AS NEW_APPLICANTS FROM MINING.NEWAPPLICANTS"

echo
echo "== A routine of the sample library in a SELECT: the running sum of the first new applicants' incomes"
sql <<'SQL'
CREATE FUNCTION MINING.RUNNING_SUM(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL NO SQL
  NOT DETERMINISTIC SCRATCHPAD 16 FINAL CALL FENCED EXTERNAL NAME 'orxsamples!orxsample_running_sum';
SELECT ID, INCOME, MINING.RUNNING_SUM(INCOME) AS SO_FAR FROM MINING.NEWAPPLICANTS WHERE ID <= 805;
SQL

# The clustering task is the sample task of examples/ (clustering.xml).
clus_task=$(cat "$top/examples/clustering.xml")

applicant_columns='<Column name="AGE" alias="age" sqlType="INTEGER"/><Column name="INCOME" alias="income" sqlType="DOUBLE"/>
<Column name="REGION" alias="region" sqlType="VARCHAR"/><Column name="RISK" alias="risk" sqlType="VARCHAR"/>'
# The tree task is the sample task of examples/ (task.xml).
tree_task=$(cat "$top/examples/task.xml")
new_applicants='<DataMining type="DM_MiningData"><MiningData tableName="MINING.NEWAPPLICANTS">'"$applicant_columns"'</MiningData></DataMining>'

echo
echo "== CALL the tree build, the task passed as a large object with a call id"
sql "CALL VEKMX.DM_BUILDCLASMODEL('$tree_task', x'00000000000000000000000000000000000002', 'MINING.TREEMODELS', 'MODEL', 'ID', 'credit_risk')"

echo
echo "== CALL the classification test of the stored tree on the new applicants"
sql "CALL VEKMX.DM_TESTCLASMODELD('$new_applicants', 'MINING.TREEMODELS', 'MODEL', 'ID', 'credit_risk', 'MINING.TESTRESULTS', 'RESULT', 'ID', 'credit_risk_test')"

echo
echo "== CALL the clustering build, the task passed as a large object with a call id"
sql "CALL VEKMX.DM_BUILDCLUSMODEL('$clus_task', x'00000000000000000000000000000000000001', 'MINING.CLUSMODELS', 'MODEL', 'ID', 'customer_segments')"

echo
echo "== A clustering task built in SQL by the settings methods of the mining types, stored in a task table and built"
export ORX_ROUTINE_PATH="$ORX_ROUTINE_PATH:$bin/settings"
customer_columns='<Column name="REGION" sqlType="VARCHAR"/><Column name="PLAN" sqlType="VARCHAR"/><Column name="AGE" sqlType="INTEGER"/><Column name="SPEND" sqlType="DOUBLE"/>'
sql "CREATE TABLE MINING.CLUSTASKS (ID VARCHAR(40) NOT NULL PRIMARY KEY, TASK VEKMX.DM_CLUSBLDTASK)" \
  "INSERT INTO MINING.CLUSTASKS VALUES ('segments', VEKMX.DM_ClusBldTask()..DM_defClusTask(
     VEKMX.DM_MiningData()..DM_defMiningData('MINING.CUSTOMERS')..DM_setColumns('$customer_columns'),
     VEKMX.DM_ClusSettings()..DM_setExecTime(10)..DM_useDataSpec(
       VEKMX.DM_MiningData()..DM_setColumns('$customer_columns')..DM_genDataSpec())))"
sql "CALL VEKMX.DM_BUILDCLUSMODELCMD('MINING.CLUSTASKS', 'TASK', 'ID', 'segments', 'MINING.CLUSMODELS', 'MODEL', 'ID', 'segments_by_sql')"

echo
echo "== A classification task and a rule task built in SQL by the settings methods, stored in task tables and built"
echo "   (tree depth 7 from MaxDth 7.9; minimum support and confidence in percent)"
applicant_data="VEKMX.DM_MiningData()..DM_defMiningData('MINING.APPLICANTS')..DM_setColumns('<Column name=\"AGE\" sqlType=\"INTEGER\"/><Column name=\"INCOME\" sqlType=\"DOUBLE\"/><Column name=\"REGION\" sqlType=\"VARCHAR\"/><Column name=\"RISK\" sqlType=\"VARCHAR\"/>')"
basket_data="VEKMX.DM_MiningData()..DM_defMiningData('MINING.BASKETS')..DM_setColumns('<Column name=\"TID\" sqlType=\"CHAR\"/><Column name=\"ITEM\" sqlType=\"VARCHAR\"/>')"
sql "CREATE TABLE MINING.CLASTASKS (ID VARCHAR(40) NOT NULL PRIMARY KEY, TASK VEKMX.DM_CLASBLDTASK)" \
  "INSERT INTO MINING.CLASTASKS VALUES ('risk', VEKMX.DM_ClasBldTask()..DM_defClasTask($applicant_data,
     CAST(NULL AS VEKMX.DM_MININGDATA), VEKMX.DM_ClasSettings()..DM_useDataSpec($applicant_data..DM_genDataSpec())
       ..DM_setClasTarget('RISK')..DM_setTreeClasPar('MaxDth', 7.9)..DM_setTreeClasPar('MinRec', 5)))" \
  "INSERT INTO MINING.RULETASKS VALUES ('baskets_by_sql', VEKMX.DM_RuleBldTask()..DM_defRuleTask($basket_data,
     VEKMX.DM_RuleSettings()..DM_useDataSpec($basket_data..DM_genDataSpec())..DM_setGroup('TID')
       ..DM_setItemFld('ITEM')..DM_setMinSupport(10)..DM_setMinConf(60)..DM_setMaxRuleLen(3)))" \
  "SELECT TASK..DM_getClasSettings()..DM_getTreeClasPar('MaxDth') AS MAX_TREE_DEPTH,
     TASK..DM_getClasSettings()..DM_getClasTarget() AS TARGET FROM MINING.CLASTASKS" \
  "SELECT TASK..DM_getRuleSettings()..DM_getMinSupport() AS MIN_SUPPORT_PERCENT,
     TASK..DM_getRuleSettings()..DM_getMinConf() AS MIN_CONFIDENCE_PERCENT FROM MINING.RULETASKS WHERE ID = 'baskets_by_sql'"
sql "CALL VEKMX.DM_BUILDCLASMODELCMD('MINING.CLASTASKS', 'TASK', 'ID', 'risk', 'MINING.TREEMODELS', 'MODEL', 'ID', 'risk_by_sql')"
sql "CALL VEKMX.DM_BUILDRULEMODELCMD('MINING.RULETASKS', 'TASK', 'ID', 'baskets_by_sql', 'MINING.RULEMODELS', 'MODEL', 'ID', 'basket_rules_by_sql')"

echo
echo "== A clustering task with settings of single fields and a similarity matrix of the plans, built in SQL and built;"
echo "   the model's plan field compares its values through the matrix's table"
sql "CREATE TABLE MINING.PLANSIMILARITY (PLAN1 VARCHAR(10), PLAN2 VARCHAR(10), SIM DOUBLE)" \
  "INSERT INTO MINING.PLANSIMILARITY VALUES ('basic', 'plus', 0.6), ('plus', 'basic', 0.6), ('plus', 'family', 0.3),
     ('family', 'plus', 0.3), ('basic', 'family', 0.1), ('family', 'basic', 0.1)" \
  "INSERT INTO MINING.CLUSTASKS VALUES ('segments_by_plan', VEKMX.DM_ClusBldTask()..DM_defClusTask(
     VEKMX.DM_MiningData()..DM_defMiningData('MINING.CUSTOMERS')..DM_setColumns('$customer_columns'),
     VEKMX.DM_ClusSettings()..DM_useDataSpec(VEKMX.DM_MiningData()..DM_setColumns('$customer_columns')..DM_genDataSpec())
       ..DM_setMaxNumClus(5)..DM_setDClusPar('SimThr', 0.5)
       ..DM_addSimMatrix('PLANS', 'MINING.PLANSIMILARITY', 'PLAN1', 'PLAN2', 'SIM')..DM_setFldSimMat('PLAN', 'PLANS')
       ..DM_setFldWeight('SPEND', 2)..DM_setFldOutlTreat('AGE', 2)..DM_setFldUsageType('REGION', 2)))" \
  "SELECT TASK..DM_getClusSettings()..DM_getFldSimMat('PLAN') AS PLAN_MATRIX,
     TASK..DM_getClusSettings()..DM_getSimMatTable('PLANS') AS SIMILARITY_TABLE,
     TASK..DM_getClusSettings()..DM_getFldUsageType('REGION') AS REGION_USAGE FROM MINING.CLUSTASKS WHERE ID = 'segments_by_plan'"
sql "CALL VEKMX.DM_BUILDCLUSMODELCMD('MINING.CLUSTASKS', 'TASK', 'ID', 'segments_by_plan', 'MINING.CLUSMODELS', 'MODEL', 'ID', 'segments_by_plan')"
"$bin/results/model/vekmodel" pmml row:DEMO/MINING.CLUSMODELS/MODEL/ID/segments_by_plan "$work/plan.pmml" > /dev/null
grep -o '<ClusteringField field="PLAN"[^>]*>' "$work/plan.pmml"

echo
echo "== CALL the rule build, the task read from a task table"
sql "CALL VEKMX.DM_BUILDRULEMODELCMD('MINING.RULETASKS', 'TASK', 'ID', 'basket_task', 'MINING.RULEMODELS', 'MODEL', 'ID', 'basket_rules')"

echo
echo "== A call that fails reports its SQLSTATE and message, and writes no model"
sql "CALL VEKMX.DM_BUILDRULEMODELCMD('MINING.RULETASKS', 'TASK', 'ID', 'no_such_task', 'MINING.RULEMODELS', 'MODEL', 'ID', 'lost')" || true

echo
echo "== A rule task whose items roll up to their groups by a taxonomy: the logical data specification is built"
echo "   in SQL by its methods, taken into rule settings, defined as a task in a task table and built"
sql "CREATE TABLE MINING.GOODS (CHILD VARCHAR(10), PARENT VARCHAR(10))" \
  "INSERT INTO MINING.GOODS VALUES ('bread', 'bakery'), ('biscuits', 'bakery'), ('butter', 'dairy'), ('milk', 'dairy'),
     ('jam', 'spreads'), ('coffee', 'drinks'), ('tea', 'drinks'), ('sugar', 'pantry')" \
  "CREATE TABLE MINING.SPECS (ID VARCHAR(40) NOT NULL, SPEC VEKMX.DM_LOGICALDATASPEC)" \
  "INSERT INTO MINING.SPECS VALUES ('baskets', VEKMX.DM_LogicalDataSpec()..DM_addDataSpecFld('TID')..DM_addDataSpecFld('ITEM')
     ..DM_addTax('GOODS', 'MINING.GOODS', 'CHILD', 'PARENT', CAST(NULL AS VARCHAR(128)), 0)..DM_setFldTax('ITEM', 'GOODS'))" \
  "SELECT SPEC..DM_getNumFields() AS FIELDS, SPEC..DM_getFldTax('ITEM') AS TAXONOMY,
     SPEC..DM_getTaxTabName('GOODS', 1) AS MAP_TABLE FROM MINING.SPECS" \
  "CREATE TABLE MINING.RULESETTINGS (ID VARCHAR(40) NOT NULL, RSET VEKMX.DM_RULESETTINGS)" \
  "INSERT INTO MINING.RULESETTINGS VALUES ('baskets', '<DataMining><MiningSettings>
     <FieldUsageEntry field=\"TID\" usageType=\"group\"/><FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>
     <RuleSettings minSupport=\"0.1\" minConfidence=\"0.5\" maxRuleLength=\"3\"/></MiningSettings></DataMining>')" \
  "INSERT INTO MINING.RULETASKS SELECT 'goods_task', VEKMX.DM_RuleBldTask()..DM_defRuleTask(
     VEKMX.DM_MiningData()..DM_defMiningData('MINING.BASKETS')..DM_setColumns(
       '<Column name=\"TID\" sqlType=\"CHAR\"/><Column name=\"ITEM\" sqlType=\"VARCHAR\"/>'),
     R.RSET..DM_useDataSpec(S.SPEC)) FROM MINING.RULESETTINGS R, MINING.SPECS S"
sql "CALL VEKMX.DM_BUILDRULEMODELCMD('MINING.RULETASKS', 'TASK', 'ID', 'goods_task', 'MINING.RULEMODELS', 'MODEL', 'ID', 'basket_rules_by_goods')"

echo
echo "== The stored models"
sql "SELECT ID, LENGTH(MODEL) AS BYTES FROM MINING.TREEMODELS" "SELECT ID, LENGTH(MODEL) AS BYTES FROM MINING.CLUSMODELS" \
  "SELECT ID, LENGTH(MODEL) AS BYTES FROM MINING.RULEMODELS"
"$bin/results/model/vekmodel" info row:DEMO/MINING.TREEMODELS/MODEL/ID/credit_risk
"$bin/results/model/vekmodel" info row:DEMO/MINING.CLUSMODELS/MODEL/ID/customer_segments
"$bin/results/model/vekmodel" info row:DEMO/MINING.RULEMODELS/MODEL/ID/basket_rules

echo
echo "== The test result of the tree: its error rate on the new applicants and the confusion counts"
echo "   (one row per actual class, one column per predicted class)"
"$bin/results/model/vekmodel" info row:DEMO/MINING.TESTRESULTS/RESULT/ID/credit_risk_test
"$bin/results/model/vekmodel" pmml row:DEMO/MINING.TESTRESULTS/RESULT/ID/credit_risk_test "$work/test.pmml" > /dev/null
echo "classes in the model's order: $(grep -o '<DataField name="RISK"[^>]*>\(<Value value="[^"]*"/>\)*' "$work/test.pmml" |
  grep -o 'value="[^"]*"' | cut -d'"' -f2 | tr '\n' ' ')"
grep -o '<X-ConfusionMatrix>.*</X-ConfusionMatrix>' "$work/test.pmml" | grep -o '<Array[^>]*>[^<]*' | sed 's/<Array[^>]*> *//'
sql "SELECT RISK, COUNT(*) AS NEW_APPLICANTS FROM MINING.NEWAPPLICANTS GROUP BY RISK ORDER BY RISK"

echo
echo "== Scoring in a SELECT: the stored tree applied to every new applicant, its row document built in SQL"
# The libraries of the scoring functions: classification scoring and the row-document functions.
export ORX_ROUTINE_PATH="$ORX_ROUTINE_PATH:$bin/scoring:$bin/platform/appdata"
scored="SELECT A.ID, A.AGE, A.INCOME, A.REGION, A.RISK, VEKMX.DM_applyClasModel(M.MODEL,
  VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('AGE', A.AGE), 'INCOME', A.INCOME), 'REGION', A.REGION)) AS R
  FROM MINING.NEWAPPLICANTS A, MINING.TREEMODELS M WHERE M.ID = 'credit_risk'"
sql "SELECT ID, AGE, INCOME, REGION, RISK, VEKMX.DM_getPredClass(R) AS PREDICTED, VEKMX.DM_getConfidence(R) AS CONFIDENCE
  FROM ($scored) S WHERE ID <= 806 ORDER BY ID"
echo "   the counts of (actual, predicted) over all new applicants, as the confusion counts above:"
sql "SELECT RISK AS ACTUAL, VEKMX.DM_getPredClass(R) AS PREDICTED, COUNT(*) AS APPLICANTS FROM ($scored) S
  GROUP BY RISK, VEKMX.DM_getPredClass(R) ORDER BY 1, 2"

echo
echo "== Clustering in a SELECT: every customer assigned to a segment of the stored clustering model"
# The clustering library scores the rows; its row documents are built in SQL as for the tree.
clustered="SELECT C.ID, C.REGION, C.PLAN, C.AGE, C.SPEND, VEKMX.DM_applyClusModel(M.MODEL,
  VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('region', C.REGION), 'plan', C.PLAN),
  'age', C.AGE), 'spend', C.SPEND)) AS R FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M WHERE M.ID = 'customer_segments'"
sql "SELECT ID, REGION, PLAN, AGE, SPEND, VEKMX.DM_getClusterID(R) AS SEGMENT, VEKMX.DM_getScore(R) AS SCORE,
  VEKMX.DM_getClusterID2(R) AS SECOND, VEKMX.DM_getScore2(R) AS SCORE2, VEKMX.DM_getClusConf(R) AS CONFIDENCE
  FROM ($clustered) S WHERE ID <= 6 ORDER BY ID"
echo "   the size of every segment as the SELECT assigns the customers, beside the size the model records:"
# The sizes the model records are those of its clusters' partitions (the last one of each cluster: the
# first is the cluster of the final pass).
"$bin/results/model/vekmodel" pmml row:DEMO/MINING.CLUSMODELS/MODEL/ID/customer_segments "$work/segments.pmml" > /dev/null
grep -o '<Partition name="[0-9]*" size="[0-9]*"' "$work/segments.pmml" |
  awk -F'"' '{ size[$2] = $4 } END { for (k in size) printf "INSERT INTO MINING.SEGMENTSIZES VALUES (%d, %d);\n", k, size[k] }' \
  > "$work/sizes.sql"
sql "CREATE TABLE MINING.SEGMENTSIZES (SEGMENT INTEGER, RECORDED INTEGER)"
sql -f "$work/sizes.sql" > /dev/null
sizes="SELECT Z.SEGMENT, COALESCE(A.ASSIGNED, 0) AS ASSIGNED, Z.RECORDED FROM MINING.SEGMENTSIZES Z LEFT JOIN
  (SELECT VEKMX.DM_getClusterID(R) AS SEGMENT, COUNT(*) AS ASSIGNED FROM ($clustered) S GROUP BY 1) A
  ON A.SEGMENT = Z.SEGMENT"
sql "$sizes ORDER BY Z.SEGMENT"
# The model's last pass met the segments as they grew; applying meets them complete. The two must
# still agree on all but a few customers: the demonstration fails when they do not.
moved=$(sql "SELECT 'MOVED=' || SUM(ABS(ASSIGNED - RECORDED)) FROM ($sizes) D" | grep -o 'MOVED=[0-9]*' | cut -d= -f2)
echo "   customers counted in another segment than the model records: $((moved / 2)) (at most 30 of 600 allowed)"
[ "$moved" -le 60 ] || { echo "the assignments of the SELECT stray too far from the model's segments"; exit 1; }

echo
echo "== The progress rows of the calls, one line per kernel phase, and the error table"
sql "SELECT PROCNAME, KERNELPHASEID, KERNELPHASE, COUNT(*) AS REPORTS, MAX(PROGRESS) AS LAST_PROGRESS FROM MINING.PROGTAB WHERE KERNELPHASEID IS NOT NULL GROUP BY PROCNAME, KERNELPHASEID, KERNELPHASE ORDER BY MIN(TIMESTMP), KERNELPHASEID" \
  "SELECT SQLSTATE, EXCID, PROCNAME, MESSAGE FROM MINING.ERRTAB"

echo
echo "== What the database is enabled for (vekdbstatus)"
"$bin/tools/vekdbstatus" DEMO
