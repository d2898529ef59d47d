#!/usr/bin/env bash
# Four vekdbsetup runs started at once on a new database: each either enables it (the first to take the
# database; the others wait for it and enable it again over what it made, with warnings) or says that
# another connection is changing the database; none reports the catalog's inner tables. Afterwards the
# database is enabled and holds exactly what one enable alone makes. No run is timed or delayed: every
# order in which the four may meet is a valid one.
# Usage: concurrent_enable.sh <source directory> <build directory>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/routine_test_env.sh"

# Everything the catalog holds of VEKMX, without the names generated at registration time.
catalog() {
  "$orxsql" "$1" "SELECT 'F', SPECIFICNAME, FUNCNAME, FENCED, IMPLEMENTED FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'VEKMX' \
UNION ALL SELECT 'P', SPECIFICNAME, PROCNAME, FENCED, '' FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA = 'VEKMX' \
UNION ALL SELECT 'T', TYPENAME, METATYPE, CHAR(LENGTH), '' FROM SYSCAT.DATATYPES WHERE TYPESCHEMA = 'VEKMX' \
ORDER BY 1, 3, 2" | sed -E 's/SQL[0-9]{12}[0-9A-Z]+/<generated>/g' | LC_ALL=C sort
}

"$orxsql" create ALONE > /dev/null
"$build/tools/vekdbsetup" ALONE > "$work/alone.out" 2>&1 || fail "enabling alone: $(cat "$work/alone.out")"
expected=$(catalog ALONE)

"$orxsql" create FOUR > /dev/null
pids=()
for run in 1 2 3 4; do
  "$build/tools/vekdbsetup" FOUR > "$work/run$run.out" 2> "$work/run$run.err" &
  pids+=($!)
done
enabled=0
for run in 1 2 3 4; do
  status=0
  wait "${pids[$((run - 1))]}" || status=$?
  text=$(cat "$work/run$run.out" "$work/run$run.err")
  if grep -qi "SYSORX\|constraint failed" <<< "$text"; then
    fail "run $run reports the catalog's inner tables: $text"
  fi
  case $status in
    0 | 1)
      enabled=$((enabled + 1))
      grep -q 'successfully enabled for VQ Modeling and VQ Scoring in "fenced" mode' <<< "$text" ||
        fail "run $run exited $status without the outcome: $text" ;;
    254)
      grep -q "another connection is changing the database" <<< "$text" || fail "run $run failed: $text" ;;
    *) fail "run $run exited $status: $text" ;;
  esac
done
[ "$enabled" -ge 1 ] || fail "no run enabled the database"
status=$("$build/tools/vekdbstatus" FOUR 2>&1 | tail -n1) || true
[ "$status" = 'Database "FOUR" is enabled for VQ Modeling and VQ Scoring in "fenced" mode.' ] ||
  fail "vekdbstatus says: $status"
[ "$(catalog FOUR)" = "$expected" ] ||
  fail "the catalog differs from one enable's:"$'\n'"$(diff <(echo "$expected") <(catalog FOUR) || true)"
[ "$failures" = 0 ]
