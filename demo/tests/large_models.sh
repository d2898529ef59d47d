#!/usr/bin/env bash
# Models larger than the default 10 MB through SQL: on a database enabled with RuleModelSize 32 a rule
# model whose PMML is larger than 10 MB is imported from a file, exported through SQL and imported again
# from that text; on a default database its export is refused for want of room. A column of a model type
# holds no model longer than its type: on a database enabled with RuleModelSize 1 the same model does not
# go in.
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
# The SQL message is cut to 70 bytes; the error log holds it whole, with the option to raise.
refused=$(VEK_MX_ERRORFILE=$work/small.log "$orxsql" SMALL "SELECT LENGTH(VEKMX.DM_expRuleModel(MODEL)) FROM MINING.RM" 2>&1) || true
grep -q "8919" <<< "$refused" || fail "the export on the default size gave: $refused"
grep -q "E 8919: The result needs [0-9]* bytes but holds at most 10485760 bytes. Enable the database with a larger vekdbsetup option RuleModelSize." "$work/small.log" ||
  fail "the error log of the export says: $(cat "$work/small.log")"

# A column of the type holds no longer model.
"$orxsql" create TINY > /dev/null
"$build/tools/vekdbsetup" TINY RuleModelSize 1 > "$work/setup.out" 2>&1 || fail "vekdbsetup: $(cat "$work/setup.out")"
stored=$(value BIG "SELECT LENGTH(MODEL) FROM MINING.RM")
[ "$stored" -gt 1048576 ] || fail "the stored model has only $stored bytes; the case needs more than 1 MB"
"$orxsql" TINY "CREATE TABLE MINING.RM1 (ID INTEGER, MODEL VEKMX.DM_RULEMODEL)" > /dev/null
refused=$(VEK_MX_ERRORFILE=$work/tiny.log "$orxsql" TINY "INSERT INTO MINING.RM1 VALUES (1, VEKMX.DM_impRuleFile('big.pmml'))" 2>&1) || true
# The import's own result, of the type, is refused first (8919: the result holds at most 1 MB).
grep -q "E 8919: The result needs [0-9]* bytes but holds at most 1048576 byte" <<< "$refused" ||
  fail "a model too long for its type: $refused"
grep -q "holds at most 1048576 bytes. Enable the database with a larger vekdbsetup option RuleModelSize." "$work/tiny.log" ||
  fail "the error log of the import says: $(cat "$work/tiny.log")"
[ "$(value TINY "SELECT COUNT(*) FROM MINING.RM1")" = 0 ] || fail "a model too long for its column was stored"
[ "$failures" = 0 ]
