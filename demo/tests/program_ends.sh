#!/usr/bin/env bash
# The programs a user runs end with a message and their documented exit code, never with a signal or
# an exception nothing caught: on inputs that are no file to read (a directory, /dev/zero, a pipe), and
# under address-space limits (ulimit -v) from where a large model cannot be had to where it can, for
# vekmodel on a file and on a table row, vekxml, orxsql and vekdbstatus. A failed write keeps
# the output (file or row) as it was.
# Usage: program_ends.sh <source directory> <build directory> [limits in MB]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/routine_test_env.sh"
limits=${3:-"70 90 110 140 180 230 300 400 600"}
export VEK_MX_ERRORFILE=NONE
vekmodel=$build/results/model/vekmodel vekconv=$build/demo/vekconv vekxml=$build/xmldoc/vekxml
vekdbstatus=$build/tools/vekdbstatus

# name | exit code expected | what its standard error must hold | command: inputs that are no file.
mkfifo "$work/pipe"
while IFS='|' read -r name code says command; do
  rc=0
  eval "$command" > "$work/out" 2> "$work/err" < /dev/null || rc=$?
  [ "$rc" = "$code" ] && grep -q "$says" "$work/err" ||
    fail "$name: rc $rc, expected $code with \"$says\": $(head -c 300 "$work/err")"
done <<CASES
vekconv of a directory|1|vekconv: cannot read|"$vekconv" windows-1252 "$work"
vekconv of /dev/zero|1|vekconv: cannot read|"$vekconv" windows-1252 /dev/zero
vekconv of a pipe|1|vekconv: cannot read|"$vekconv" windows-1252 "$work/pipe"
vekxml of a directory|2|vekxml: cannot read|"$vekxml" "$work"
vekxml of /dev/zero|2|vekxml: cannot read|"$vekxml" /dev/zero
vekmodel info of a directory|2|E 1801|"$vekmodel" info "$work"
vekmodel info of /dev/zero|2|E 1801|"$vekmodel" info /dev/zero
vekmodel info of a pipe|2|E 1801|"$vekmodel" info "$work/pipe"
orxsql script of a directory|2|cannot read |"$orxsql" create D && "$orxsql" D -f "$work"
CASES

# A tree of 2^16 leaves (about 24 MB of PMML).
bash "$src/demo/tests/tree_pmml.sh" 65536 > "$work/tree.pmml"
"$orxsql" create MEM > /dev/null
"$build/tools/vekdbsetup" MEM ClasModelSize 32 > "$work/setup.out" 2>&1 || fail "vekdbsetup: $(cat "$work/setup.out")"
"$orxsql" MEM -f "$src/examples/tables.sql" > /dev/null
"$vekmodel" convert "$work/tree.pmml" "$work/tree.vek" > /dev/null
"$vekmodel" convert "$work/tree.vek" row:MEM/MINING.MODELS/MODEL/ID/big > /dev/null
"$vekmodel" convert "$work/tree.vek" row:MEM/MINING.MODELS/MODEL/ID/copy > /dev/null
model=row:MEM/MINING.MODELS/MODEL/ID
rowState() { "$orxsql" MEM "SELECT ID, LENGTH(MODEL), HEX(SUBSTR(MODEL, 1, 64)) FROM MINING.MODELS ORDER BY ID" | cksum; }

# name | exit code of a failure | output it writes (its state must stay when it fails) | command
cases=$(cat <<CASES
vekmodel info of PMML|2||"$vekmodel" info "$work/tree.pmml"
vekmodel info of a stored model|2||"$vekmodel" info "$work/tree.vek"
vekmodel info of a row|2||"$vekmodel" info $model/big
vekmodel convert|2|$work/out.vek|"$vekmodel" convert "$work/tree.pmml" "$work/out.vek"
vekmodel pmml|2|$work/out.pmml|"$vekmodel" pmml "$work/tree.vek" "$work/out.pmml"
vekmodel pmml of a row|2|$work/row.pmml|"$vekmodel" pmml $model/big "$work/row.pmml"
vekmodel convert into a row|2|row|"$vekmodel" convert "$work/tree.pmml" $model/copy
vekxml|2||"$vekxml" "$work/tree.pmml"
orxsql|1||"$orxsql" MEM "SELECT ID, LENGTH(MODEL) FROM MINING.MODELS"
orxsql of /dev/zero|2||"$orxsql" MEM -f /dev/zero
vekdbstatus|254||"$vekdbstatus" MEM
CASES
)
signals=0 ran=0 ended=0
declare -A outcomes
while IFS='|' read -r name code output command; do
  echo old > "$work/out.vek"; echo old > "$work/out.pmml"; echo old > "$work/row.pmml"
  for limit in $limits; do
    before=$( [ "$output" = row ] && rowState || { [ -n "$output" ] && cksum < "$output"; } || true)
    rc=0
    (ulimit -v $((limit * 1024)); eval "exec $command") > "$work/case.out" 2> "$work/case.err" < /dev/null || rc=$?
    ran=$((ran + 1))
    if [ "$rc" = 127 ] && grep -q "error while loading shared libraries" "$work/case.err"; then
      outcomes[$name]="${outcomes[$name]:-} $limit:not-started"  # the loader's, before any code of ours
      continue
    fi
    if [ "$rc" -ge 128 ] || grep -q "terminate called" "$work/case.err"; then
      signals=$((signals + 1))
      fail "$name under $limit MB ended with rc $rc: $(tail -c 300 "$work/case.err")"
    elif [ "$rc" != 0 ] && { [ "$rc" != "$code" ] || [ ! -s "$work/case.err" ]; }; then
      fail "$name under $limit MB ended with rc $rc (a failure ends with $code and its message): $(tail -c 300 "$work/case.err")"
    fi
    # vekmodel's failure says its cause by its numbered message (or the memory line of its end), and
    # memory that ran out is told as such, not as a file or row that cannot be written.
    if [[ "$name" == vekmodel* && "$rc" = "$code" ]]; then
      grep -Eq "E [0-9]+|cannot go on: there is not enough memory" "$work/case.err" ||
        fail "$name under $limit MB failed without its numbered message: $(tail -c 300 "$work/case.err")"
      if grep -q "E 1802" "$work/case.err" && grep -q "cannot write" "$work/case.err"; then
        fail "$name under $limit MB tells memory that ran out as a write that failed: $(tail -c 300 "$work/case.err")"
      fi
    fi
    if [ "$rc" != 0 ] && [ -n "$output" ]; then
      after=$( [ "$output" = row ] && rowState || cksum < "$output")
      [ "$after" = "$before" ] || fail "$name under $limit MB failed and changed its output"
    fi
    outcomes[$name]="${outcomes[$name]:-} $limit:$([ "$rc" = 0 ] && echo ok || echo "rc$rc")"
    grep -q "cannot go on: there is not enough memory" "$work/case.err" && ended=$((ended + 1))
  done
  # The sweep crosses the window of each program that reads the model: some limit is too low for it,
  # and a higher one suffices.
  case "$name" in
  vekmodel*)
    [[ "${outcomes[$name]}" == *":rc$code"* && "${outcomes[$name]}" == *":ok"* ]] ||
      fail "$name: the limits do not cross from failure to success:${outcomes[$name]}" ;;
  esac
done <<< "$cases"
# Memory that ran out where nothing reported it (an exception of the allocation) ends as the program says.
[ "$ended" -gt 0 ] || fail "no run ran out of memory outside the programs' own reports: the sweep misses the window"
ls -A "$work" | grep -q vektmp && fail "a temporary file of vekmodel is left: $(ls -A "$work" | grep vektmp)"
for name in "${!outcomes[@]}"; do echo "$name:${outcomes[$name]}"; done | sort
echo "$ran runs, $signals ended by a signal"
[ "$failures" = 0 ]
