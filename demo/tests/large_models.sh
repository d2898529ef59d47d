#!/usr/bin/env bash
# Models larger than the default 10 MB through SQL: on a database enabled with RuleModelSize 32 a rule
# model whose PMML is larger than 10 MB is imported from a file, exported through SQL and imported again
# from that text; on a default database its export is refused for want of room. A column of a model type
# holds no model longer than its type: on a database enabled with RuleModelSize 1 the same model does not
# go in, and a build by CALL whose model is longer than its column fails with a message that names the
# option to raise, keeps the row's earlier model and lets a smaller build store after it.
# Usage: large_models.sh <source directory> <build directory>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/routine_test_env.sh"
export VEK_IMPORT_DIR=$work VEK_MX_ERRORFILE=NONE
value() { "$orxsql" "$1" "$2" 2>&1 | awk 'found { print; exit } /^-+/ { found = 1 }'; }

# An association model of 420 items, their 420 itemsets and every rule between two of them: 175,980 rules
# with confidences of nine random digits (so that the stored model, compressed, exceeds 1 MB), a PMML
# text of about 16 MB.
items=420
awk -v n=$items 'BEGIN {
  srand(20261215)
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
}' > "$work/big.pmml"
rules=$((items * (items - 1)))
model_table="CREATE TABLE MINING.RM (ID INTEGER, MODEL VEKMX.DM_RULEMODEL)"
import_file="INSERT INTO MINING.RM VALUES (1, VEKMX.DM_impRuleFile('big.pmml'))"

"$orxsql" create BIG > /dev/null
"$build/tools/vekdbsetup" BIG RuleModelSize 32 > "$work/setup.out" 2>&1 || fail "vekdbsetup: $(cat "$work/setup.out")"
"$orxsql" BIG "$model_table" "$import_file" > "$work/out" 2>&1 || fail "import from the file: $(cat "$work/out")"
length=$(value BIG "SELECT LENGTH(VEKMX.DM_expRuleModel(MODEL)) FROM MINING.RM")
[ "$length" -gt 10485760 ] 2>/dev/null || fail "the export gave a length of '$length'"
again=$(value BIG "SELECT VEKMX.DM_noRules(VEKMX.DM_impRuleModel(VEKMX.DM_expRuleModel(MODEL))) FROM MINING.RM")
[ "$again" = "$rules" ] || fail "the model imported from its export holds '$again' rules"

# The default size: the model goes in (it is stored compressed) but its text does not come out.
"$orxsql" create SMALL > /dev/null
"$build/tools/vekdbsetup" SMALL > "$work/setup.out" 2>&1 || fail "vekdbsetup: $(cat "$work/setup.out")"
"$orxsql" SMALL "$model_table" "$import_file" > "$work/out" 2>&1 || fail "import on the default size: $(cat "$work/out")"
# The SQL message is cut to 70 bytes: it names the option to raise first; the error log holds it whole.
refused=$(VEK_MX_ERRORFILE=$work/small.log "$orxsql" SMALL "SELECT LENGTH(VEKMX.DM_expRuleModel(MODEL)) FROM MINING.RM" 2>&1) || true
grep -q "^SQLSTATE 38M01: \[ORX\] RuleModelSize too small: E 8919: The result needs [0-9]* bytes" <<< "$refused" ||
  fail "the export on the default size gave: $refused"
grep -q "E 8919: The result needs [0-9]* bytes but holds at most 10485760 bytes. Enable the database with a larger vekdbsetup option RuleModelSize." "$work/small.log" ||
  fail "the error log of the export says: $(cat "$work/small.log")"

# A column of the type holds no longer model.
"$orxsql" create TINY > /dev/null
"$build/tools/vekdbsetup" TINY RuleModelSize 1 ClasModelSize 1 > "$work/setup.out" 2>&1 || fail "vekdbsetup: $(cat "$work/setup.out")"
stored=$(value BIG "SELECT LENGTH(MODEL) FROM MINING.RM")
[ "$stored" -gt 1048576 ] || fail "the stored model has only $stored bytes; the case needs more than 1 MB"
"$orxsql" TINY "CREATE TABLE MINING.RM1 (ID INTEGER, MODEL VEKMX.DM_RULEMODEL)" > /dev/null
refused=$(VEK_MX_ERRORFILE=$work/tiny.log "$orxsql" TINY "INSERT INTO MINING.RM1 VALUES (1, VEKMX.DM_impRuleFile('big.pmml'))" 2>&1) || true
# The import's own result, of the type, is refused first (8919: the result holds at most 1 MB).
grep -q "^SQLSTATE 38M01: \[ORX\] RuleModelSize too small: E 8919: The result needs [0-9]* bytes" <<< "$refused" ||
  fail "a model too long for its type: $refused"
grep -q "holds at most 1048576 bytes. Enable the database with a larger vekdbsetup option RuleModelSize." "$work/tiny.log" ||
  fail "the error log of the import says: $(cat "$work/tiny.log")"
[ "$(value TINY "SELECT COUNT(*) FROM MINING.RM1")" = 0 ] || fail "a model too long for its column was stored"

# Builds by CALL into a row that holds a small model, per kind: the data give a model of more than 1 MB
# stored (rules: 3000 baskets of about 40 of 400 items, every pair a rule; a tree: 35,000 distinct codes of
# 40 random digits, each listed in the model). The CALL fails naming the option at the start of its message
# (the SQL message is cut to 70 bytes), the error table holds the whole message, the row keeps its model
# byte for byte, and the small build stores after it.
"$orxsql" TINY -f "$src/examples/tables.sql" > /dev/null
"$orxsql" TINY "CREATE TABLE MINING.CODES (CODE VARCHAR(48), AGE INTEGER, RISK VARCHAR(6))" \
  "CREATE TABLE MINING.FEWCODES (CODE VARCHAR(48), AGE INTEGER, RISK VARCHAR(6))" > /dev/null
awk -v dir="$work" 'BEGIN {
  srand(20261216)
  for (t = 1; t <= 3000; t++) {
    for (i = 1; i <= 400; i++) if (rand() < 0.1) printf "%06d,i%d\n", t, i > dir "/baskets.csv"
    if (t % 5 == 0) printf "%06d,bread\n%06d,butter\n%06d,jam\n", t, t, t > dir "/baskets.csv"
  }
  for (i = 1; i <= 35000; i++) {
    age = 18 + int(rand() * 50)
    row = sprintf("c%08x%08x%08x%08x%08x,%d,%s", int(rand() * 4294967295), int(rand() * 4294967295),
                  int(rand() * 4294967295), int(rand() * 4294967295), int(rand() * 4294967295), age, age < 30 ? "high" : "low")
    print row > dir "/codes.csv"
    if (i <= 50) print row > dir "/fewcodes.csv"
  }
}'
"$orxsql" TINY "LOAD '$work/baskets.csv' INTO MINING.BASKETS" "LOAD '$work/codes.csv' INTO MINING.CODES" \
  "LOAD '$work/fewcodes.csv' INTO MINING.FEWCODES" > /dev/null
control='<TaskControl errorTable="MINING.ERRTAB" progressTable="MINING.PROGTAB"/></MiningTask></DataMining>'
rule_task() { # minimum support and confidence in percent
  echo "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"baskets\" trainData=\"baskets\">
<MiningData name=\"baskets\" tableName=\"MINING.BASKETS\"><Column name=\"TID\" alias=\"TID\" sqlType=\"CHAR\"/><Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>
</MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"TID\" type=\"categorical\"/><MiningField name=\"ITEM\" type=\"categorical\"/>
</LogicalDataSpec><FieldUsageEntry field=\"TID\" usageType=\"group\"/><FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>
<RuleSettings minSupport=\"$1\" minConfidence=\"$2\" maxRuleLength=\"2\"/></MiningSettings>$control"
}
tree_task() { # the table of codes
  echo "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"codes\" trainData=\"codes\">
<MiningData name=\"codes\" tableName=\"$1\"><Column name=\"CODE\" alias=\"CODE\" sqlType=\"VARCHAR\"/><Column name=\"AGE\" alias=\"AGE\" sqlType=\"INTEGER\"/>
<Column name=\"RISK\" alias=\"RISK\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"CODE\" type=\"categorical\"/>
<MiningField name=\"AGE\" type=\"numerical\"/><MiningField name=\"RISK\" type=\"categorical\"/></LogicalDataSpec>
<FieldUsageEntry field=\"RISK\" usageType=\"target\"/><ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings>$control"
}
"$orxsql" TINY "INSERT INTO MINING.RULETASKS VALUES ('small', '$(rule_task 15 50)'), ('large', '$(rule_task 0.3 1)')" > /dev/null
tree_call() { echo "CALL VEKMX.DM_BUILDCLASMODEL('$(tree_task "$1" | tr -d "\n")', NULL, 'MINING.MODELS', 'MODEL', 'ID', 'm')"; }
rule_call() { echo "CALL VEKMX.DM_BUILDRULEMODELCMD('MINING.RULETASKS', 'TASK', 'ID', '$1', 'MINING.RULEMODELS', 'MODEL', 'ID', 'm')"; }
# kind | model table | option | the small build | the large build
while IFS='|' read -r kind table option small large; do
  "$orxsql" TINY "$small" > "$work/out" 2>&1 || fail "$kind: the small build: $(cat "$work/out")"
  [ "$(value TINY "SELECT COUNT(*) FROM $table WHERE ID = 'm'")" = 1 ] || fail "$kind: the small build stored no model"
  before=$(value TINY "SELECT HEX(MODEL) FROM $table WHERE ID = 'm'")
  "$orxsql" TINY "DELETE FROM MINING.ERRTAB" > /dev/null
  if "$orxsql" TINY "$large" > "$work/out" 2>&1; then fail "$kind: the build of a model too long for its column succeeded"; fi
  grep -q "^SQLSTATE 38M01: \[ORX\] E 2363: A larger vekdbsetup option $option is needed" "$work/out" ||
    fail "$kind: the CALL of a model too long for its column says: $(cat "$work/out")"
  logged=$(value TINY "SELECT MESSAGE FROM MINING.ERRTAB WHERE EXCID = 2363")
  grep -q "^E 2363: A larger vekdbsetup option $option is needed: the model of [0-9]* bytes is longer than the 1048576 bytes that column MODEL of table $table holds.$" <<< "$logged" ||
    fail "$kind: the error table says: $(value TINY "SELECT MESSAGE FROM MINING.ERRTAB")"
  [ "$(value TINY "SELECT COUNT(*) FROM $table WHERE ID = 'm'")" = 1 ] || fail "$kind: the failed build changed the rows"
  [ "$(value TINY "SELECT HEX(MODEL) FROM $table WHERE ID = 'm'")" = "$before" ] || fail "$kind: the failed build changed the stored model"
  "$orxsql" TINY "$small" > "$work/out" 2>&1 || fail "$kind: the small build after the failed one: $(cat "$work/out")"
done <<CASES
rules|MINING.RULEMODELS|RuleModelSize|$(rule_call small)|$(rule_call large)
tree|MINING.MODELS|ClasModelSize|$(tree_call MINING.FEWCODES)|$(tree_call MINING.CODES)
CASES
[ "$failures" = 0 ]
