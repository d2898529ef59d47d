#!/usr/bin/env bash
# A failed allocation in the database process is reported and ends the one statement: a tree imported
# from a PMML file of some 33 MB is scored under address-space limits (ulimit -v, MB) in 10 MB steps
# around the limits where the report of the failure itself once ran short of memory and ended the
# process, each statement in a fresh orxsql with an error log file as a user has one, then exported,
# imported again and tested under a few of them. Every statement ends with rc 0 or an SQLSTATE, never
# with a signal or "terminate called"; a failed write leaves the rows as they were; every failure
# reported in the error log comes as a record with its time, thread and text.
# Usage: memory_window.sh <source directory> <build directory> [limits in MB]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/routine_test_env.sh"
limits=${3:-"190 200 210 220 230 240"}
log=$work/errors.log
export VEK_IMPORT_DIR=$work VEK_MX_ERRORFILE=$log
sql() { "$orxsql" WIN "$@" > "$work/out" 2>&1 || fail "setting up: $* => $(tail -3 "$work/out")"; }

bash "$src/demo/tests/tree_pmml.sh" 89000 > "$work/tree.pmml"
awk 'BEGIN { srand(20261217); for (i = 1; i <= 500; i++) { age = 18 + int(rand() * 50); income = 15000 + int(rand() * 60000)
  printf "%d,%d,%d,%s\n", i, age, income, (age < 30 && income < 40000) ? "high" : "low" } }' > "$work/rows.csv"
"$orxsql" create WIN > /dev/null
"$build/tools/vekdbsetup" WIN ClasModelSize 256 > "$work/setup.out" 2>&1 || fail "vekdbsetup: $(cat "$work/setup.out")"
sql -f "$src/examples/tables.sql"
sql "CREATE TABLE MINING.ROWS (ID INTEGER, AGE INTEGER, INCOME DOUBLE, RISK VARCHAR(6))" \
  "LOAD '$work/rows.csv' INTO MINING.ROWS" \
  "CREATE TABLE MINING.TESTRESULTS (ID VARCHAR(40) NOT NULL, RESULT VEKMX.DM_CLASTESTRESULT)" \
  "INSERT INTO MINING.MODELS VALUES ('big', VEKMX.DM_impClasFile('tree.pmml'))"
rows() { "$orxsql" WIN "SELECT ID, HEX(MODEL) FROM MINING.MODELS UNION ALL SELECT ID, HEX(RESULT) FROM MINING.TESTRESULTS ORDER BY 1" | cksum; }
stored=$(rows)
: > "$log"

columns='<Column name="AGE" alias="AGE" sqlType="INTEGER"/><Column name="INCOME" alias="INCOME" sqlType="DOUBLE"/><Column name="RISK" alias="RISK" sqlType="VARCHAR"/>'
apply="VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('AGE', R.AGE), 'INCOME', R.INCOME))"
first=${limits%% *}
# name | writes (1: the rows must stay as they were when it fails) | limits | statement
cases=$(cat <<CASES
score|0|$limits|SELECT COUNT(*), MIN(VEKMX.DM_getPredClass($apply)) FROM MINING.ROWS R, MINING.MODELS M WHERE M.ID = 'big'
export|0|$first|SELECT LENGTH(VEKMX.DM_expClasModel(MODEL)) FROM MINING.MODELS
import|1|$first|UPDATE MINING.MODELS SET MODEL = VEKMX.DM_impClasFile('tree.pmml') WHERE ID = 'big'
test task|1|$first|CALL VEKMX.DM_TESTCLASMODELD('<MiningData tableName="MINING.ROWS">$columns</MiningData>', 'MINING.MODELS', 'MODEL', 'ID', 'big', 'MINING.TESTRESULTS', 'RESULT', 'ID', 'test')
CASES
)
failed=0 scored=0
while IFS='|' read -r name writes these statement; do
  for limit in $these; do
    rc=0
    (ulimit -v $((limit * 1024)); exec "$orxsql" WIN "$statement") > "$work/case.out" 2>&1 || rc=$?
    echo "$name $limit MB: rc $rc $(grep -m1 "^SQLSTATE" "$work/case.out" || true)"
    if [ "$rc" -ge 128 ] || grep -q "terminate called" "$work/case.out"; then
      fail "$name under $limit MB ended with rc $rc: $(tail -2 "$work/case.out")"
    elif [ "$rc" -ne 0 ] && ! grep -q "^SQLSTATE [0-9A-Z]\{5\}" "$work/case.out"; then
      fail "$name under $limit MB ended with rc $rc and no SQLSTATE: $(tail -2 "$work/case.out")"
    fi
    [ "$rc" -eq 0 ] || failed=$((failed + 1))
    [ "$rc" -ne 0 ] || [ "$name" != score ] || scored=$((scored + 1))
    if [ "$writes" = 1 ]; then
      if [ "$rc" -ne 0 ]; then
        [ "$(rows)" = "$stored" ] || { fail "$name under $limit MB changed the stored rows"; stored=$(rows); }
      else
        stored=$(rows)
      fi
    fi
  done
done <<< "$cases"
# The limits cross the window: the lowest fails for want of memory, the highest scores every row.
[ "$failed" -gt 0 ] || fail "no statement ran short of memory: the limits are too high"
[ "$scored" -gt 0 ] || fail "no limit scored the rows: the limits are too low"
# Each record of the log is a head line (time, thread, header) and a message line.
date='[A-Z][a-z][a-z] [0-9]\{1,2\}, [0-9]\{4\}, [0-9]\{1,2\}:[0-9][0-9]:[0-9][0-9] [AP]M TID: [0-9]\+ '
grep -q "^S 1003: " "$log" || fail "no failed allocation in the error log: $(head -4 "$log")"
if awk 'NR % 2 == 1' "$log" | grep -v -q "^$date" || awk 'NR % 2 == 0' "$log" | grep -v -q "^[ISWE] [0-9]\+: "; then
  fail "the error log is not made of records: $(head -6 "$log")"
fi
echo "$failed statements failed for want of memory, none by a signal"
[ "$failures" = 0 ]
