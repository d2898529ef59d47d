#!/usr/bin/env bash
# The four registration modes of vekdbsetup end to end, each on a fresh database: the mode the status
# program reads back, the parameters and results the catalog shows registered as locators, and a
# scoring SELECT through the registered forms (the apply and the row-document functions, by value or by
# locator) that must give every mode the same answers.
# Usage: registration_modes.sh <source directory> <build directory>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/routine_test_env.sh"

# The rows a query prints, without the heading and the count.
rows() { "$orxsql" "$1" "$2" | awk '/row\(s\) selected/ { exit } found { print } /^-+/ { found = 1 }'; }

# Which parameters (P) and results (R) of the locator-capable functions are locators in each mode:
# the apply functions and DM_IMPAPPLDATA take locators only in unfencedl, DM_APPLDATA in both modes
# with locators.
locators_query="SELECT SPECIFICNAME, ROWTYPE, ORDINAL FROM SYSCAT.FUNCPARMS WHERE FUNCSCHEMA = 'VEKMX' \
AND AS_LOCATOR = 'Y' ORDER BY SPECIFICNAME, ROWTYPE, ORDINAL"
appldata_locators="DM_APPLDATA_C2 R 0
DM_APPLDATA_C3 R 0
DM_APPLDATA_C3 P 1
DM_APPLDATA_D2 R 0
DM_APPLDATA_D3 R 0
DM_APPLDATA_D3 P 1"
unfenced_locators="DM_APPLYCLASMODEL P 1
DM_APPLYCLASMODEL P 2
DM_APPLYCLUSMODEL P 1
DM_APPLYCLUSMODEL P 2
$appldata_locators
DM_IMPAPPLDATA_CHAR R 0
DM_IMPAPPLDATA_CLOB R 0
DM_IMPAPPLDATA_CLOB P 1"

# One row scored by the example tree, the row document built by the registered functions; and a row
# document taken in as text.
scoring="SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA( \
VEKMX.DM_APPLDATA('AGE', A.AGE), 'INCOME', A.INCOME), 'REGION', A.REGION))) AS CLASS, \
VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_IMPAPPLDATA(A.DOC))) AS FROM_TEXT \
FROM MINING.APPS A, MINING.MODELS M ORDER BY A.ID"

expected_scores=
for mode in fenced unfenced fencedl unfencedl; do
  db=M_$mode
  "$orxsql" create "$db" > /dev/null
  "$build/tools/vekdbsetup" "$db" "$mode" > "$work/setup.out" 2>&1 || { cat "$work/setup.out"; fail "$mode: vekdbsetup"; continue; }
  status=$("$build/tools/vekdbstatus" "$db" 2>&1 | tail -n1) || true
  [ "$status" = "Database \"$db\" is enabled for VQ Modeling and VQ Scoring in \"$mode\" mode." ] ||
    fail "$mode: vekdbstatus says: $status"

  # The settings methods run in the mode asked for, as the functions do: fenced and threadsafe, or not
  # fenced (and threadsafe).
  case $mode in
    fenced | fencedl) method_mode="Y Y" ;;
    *) method_mode="N Y" ;;
  esac
  methods=$(rows "$db" "SELECT DISTINCT FENCED, THREADSAFE FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'VEKMX' AND METHOD = 'Y' AND ORIGIN = 'E'" |
            awk '{ print $1, $2 }')
  [ "$methods" = "$method_mode" ] || fail "$mode: the settings methods are registered as (FENCED THREADSAFE): $methods"

  case $mode in
    fenced | unfenced) expected="" ;;
    fencedl) expected=$appldata_locators ;;
    unfencedl) expected=$unfenced_locators ;;
  esac
  registered=$(rows "$db" "$locators_query" | awk '{ print $1, $2, $3 }')
  [ "$registered" = "$(LC_ALL=C sort <<< "$expected" | sed '/^$/d')" ] ||
    fail "$mode: locator parameters registered:"$'\n'"$registered"$'\n'"expected:"$'\n'"$expected"

  "$orxsql" "$db" "CREATE TABLE MINING.MODELS (ID VARCHAR(10), MODEL VEKMX.DM_CLASMODEL)" \
    "INSERT INTO MINING.MODELS VALUES ('m', VEKMX.DM_impClasFile('model.pmml'))" \
    "CREATE TABLE MINING.APPS (ID INTEGER, AGE INTEGER, INCOME DOUBLE, REGION VARCHAR(10), DOC CLOB(1000))" \
    "INSERT INTO MINING.APPS VALUES (1, 22, 20000, 'north', '<row><column name=\"AGE\">22</column><column name=\"INCOME\">20000</column><column name=\"REGION\">north</column></row>')" \
    "INSERT INTO MINING.APPS VALUES (2, 50, 70000, 'south', '<row><column name=\"AGE\">50</column><column name=\"INCOME\">70000</column><column name=\"REGION\">south</column></row>')" \
    > /dev/null
  scores=$(rows "$db" "$scoring" 2>&1 | awk '{ print $1, $2 }') || true
  if [ -z "$expected_scores" ]; then
    expected_scores=$scores
    # A young applicant with a low income is a high risk, an older one with a high income a low one.
    [ "$scores" = $'high high\nlow low' ] || fail "$mode: the tree scored: $scores"
  elif [ "$scores" != "$expected_scores" ]; then
    fail "$mode: scored $scores where fenced scored $expected_scores"
  fi
done

# Programs installed without the scoring scripts enable a database for modeling only: no routine then
# takes a locator, and the enable and the status name the same mode.
mkdir "$work/modeling"
cp "$build/tools/vekdbsetup" "$build/tools/vekdbstatus" "$work/modeling/"
for script in "$build"/tools/*.orx.pre; do
  case $(basename "$script") in veksettingsmsco.orx.pre | veksettingsmscd.orx.pre) ;; *) cp "$script" "$work/modeling/" ;; esac
done
for mode in fencedl unfencedl; do
  db=MODELING_$mode
  plain=${mode%l}
  "$orxsql" create "$db" > /dev/null
  setup=$("$work/modeling/vekdbsetup" "$db" "$mode" 2>&1 | tail -n1) || fail "$mode, modeling only: vekdbsetup: $setup"
  status=$("$work/modeling/vekdbstatus" "$db" 2>&1 | tail -n1) || true
  [ "$setup" = "Database \"$db\" successfully enabled for VQ Modeling in \"$plain\" mode." ] ||
    fail "$mode, modeling only: vekdbsetup says: $setup"
  [ "$status" = "Database \"$db\" is enabled for VQ Modeling in \"$plain\" mode." ] ||
    fail "$mode, modeling only: vekdbstatus says: $status"
done
[ "$failures" = 0 ]
