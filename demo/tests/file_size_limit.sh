#!/usr/bin/env bash
# The programs under a file-size limit (ulimit -f) that their output passes: each ends with its message
# and exit code, never with a signal; a file it replaces keeps its content, no temporary file of it is
# left, and a statement whose write the limit stops fails with 57011 and leaves the table's rows as
# they were, the database usable once the limit is gone.
# Usage: file_size_limit.sh <source directory> <build directory>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/routine_test_env.sh"
export VEK_MX_ERRORFILE=NONE
vekmodel=$build/results/model/vekmodel vekconv=$build/demo/vekconv vekxml=$build/xmldoc/vekxml
out=$work/out
mkdir "$out"

# Runs "$@" under a limit of $1 KB with standard output into the file $out/stdout and standard error
# through a pipe (which no limit stops) into $work/err; sets rc.
limited() {
  local limit=$1
  shift
  rc=0
  (ulimit -f "$limit"; exec "$@") 2>&1 > "$out/stdout" < /dev/null | cat > "$work/err" || rc=${PIPESTATUS[0]}
}

cp "$src/examples/model.pmml" "$work/model.pmml"  # some 34 KB
"$vekmodel" convert "$work/model.pmml" "$work/model.vek" > /dev/null
printf 'Gr\xf6\xdfe Caf\xe9 %.0s' $(seq 2000) > "$work/text-1252"  # some 24 KB

# name | exit code | what standard error must hold | file the program replaces ("old" before, and
# after the failure) | limit in KB | command
while IFS='|' read -r name code says replaced limit command; do
  [ -n "$replaced" ] && echo old > "$out/$replaced"
  eval "limited $limit $command"
  if [ "$rc" != "$code" ] || ! grep -q "$says" "$work/err"; then
    fail "$name: rc $rc, expected $code with \"$says\": $(head -c 300 "$work/err")"
  fi
  [ -z "$replaced" ] || [ "$(cat "$out/$replaced")" = old ] || fail "$name: $replaced was changed"
  leftover=$(ls -A "$out" | grep -v -x -e stdout -e "$replaced" || true)
  [ -z "$leftover" ] || fail "$name: left $leftover"
  rm -rf "$out" && mkdir "$out"
done <<CASES
vekmodel convert into a file|2|E 1801|out.vek|1|"$vekmodel" convert "$work/model.pmml" "$out/out.vek"
vekmodel pmml into a file|2|E 1801|out.pmml|16|"$vekmodel" pmml "$work/model.vek" "$out/out.pmml"
vekmodel convert into a new file|2|E 1801||1|"$vekmodel" convert "$work/model.pmml" "$out/new.vek"
vekmodel info on standard output|2|vekmodel: cannot go on: its standard output cannot be written||0|"$vekmodel" info "$work/model.pmml"
vekconv on standard output|1|vekconv: cannot go on: its standard output cannot be written||1|"$vekconv" windows-1252 "$work/text-1252"
vekxml on standard output|2|vekxml: cannot go on: its standard output cannot be written||0|"$vekxml" "$src/examples/task.xml"
CASES

# A table of one row of 300 KB; a copy of it cannot be written under a limit of 100 KB.
"$orxsql" create BIG > /dev/null
"$orxsql" BIG "CREATE TABLE T (ID INTEGER, B BLOB(1M))" > /dev/null
{ printf "INSERT INTO T VALUES (1, X'"; head -c 300000 /dev/urandom | od -An -v -tx1 | tr -d ' \n'; printf "')\n"; } > "$work/insert.sql"
"$orxsql" BIG -f "$work/insert.sql" > /dev/null
rows() { "$orxsql" BIG "SELECT ID, LENGTH(B), HEX(SUBSTR(B, 1, 32)) FROM T ORDER BY ID"; }
before=$(rows)
limited 100 "$orxsql" BIG "INSERT INTO T SELECT ID + 1, B FROM T"
[ "$rc" = 1 ] && grep -q "SQLSTATE 57011: .*File too large" "$work/err" ||
  fail "orxsql INSERT past the limit: rc $rc, expected 1 with SQLSTATE 57011: $(head -c 300 "$work/err")"
[ "$(rows)" = "$before" ] || fail "orxsql INSERT past the limit changed the table: $(rows)"
# A statement that fits goes through under the same limit, and without it the copy is written.
limited 100 "$orxsql" BIG "SELECT COUNT(*) FROM T"
[ "$rc" = 0 ] || fail "orxsql SELECT under the limit: rc $rc: $(head -c 300 "$work/err")"
"$orxsql" BIG "INSERT INTO T SELECT ID + 1, B FROM T" > /dev/null || fail "orxsql INSERT without the limit failed"
[ "$("$orxsql" BIG "SELECT COUNT(*) FROM T" | sed -n 3p)" = 2 ] || fail "the copy was not written without the limit"
# The result of a query that does not fit in its output file.
limited 100 "$orxsql" BIG "SELECT HEX(B) FROM T"
[ "$rc" = 1 ] && grep -q "orxsql: cannot go on: its standard output cannot be written" "$work/err" ||
  fail "orxsql output past the limit: rc $rc: $(head -c 300 "$work/err")"

[ "$failures" = 0 ]
