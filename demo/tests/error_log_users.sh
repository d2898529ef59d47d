#!/usr/bin/env bash
# The programs' and procedures' error log when more than one user runs them: each user's default log is
# vekMxError.log in a directory of that user's own in the shared temporary directory (vek-<uid>, mode
# 0700). Another user who takes that name first stops nothing and receives nothing: the call goes on
# without a log, with a warning that names VEK_MX_ERRORFILE. The second user is "nobody", run with
# setpriv when the test runs as root; otherwise that part is skipped.
# Usage: error_log_users.sh <build directory>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 1777 "$work"
export TMPDIR=$work ORX_DB_DIR=$work ORX_SYNCHRONOUS=OFF
export ORX_ROUTINE_PATH=$build/engine:$build/scoring:$build/settings:$build/platform/appdata
unset VEK_MX_ERRORFILE VEK_MX_TRACEFILE VEK_MX_TRACELEVEL VEK_TRACEFILE VEK_TRACELEVEL
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expected='Database "LOGS" is not enabled for either VQ Scoring or VQ Modeling.'
own_log=$work/vek-$(id -u)/vekMxError.log

"$build/platform/orx/orxsql" create LOGS > /dev/null
chmod 666 "$work/LOGS.db"

# The first user's run leaves its default log behind, in a directory only that user may enter.
"$build/tools/vekdbstatus" LOGS > "$work/out" 2> "$work/err" || fail "first user: exit $?: $(cat "$work/err")"
[ "$(tail -n1 "$work/out")" = "$expected" ] || fail "first user printed: $(cat "$work/out")"
[ -f "$own_log" ] || fail "no default log $own_log"
[ "$(stat -c %a "$work/vek-$(id -u)")" = 700 ] || fail "the log's directory has mode $(stat -c %a "$work/vek-$(id -u)")"

# "nobody" must reach the programs: a build tree below a private home directory is out of its reach.
as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null && id nobody > /dev/null 2>&1 &&
   as_nobody test -x "$build/tools/vekdbstatus"; then
  # A second user runs beside it, with a default log of its own.
  status=0
  as_nobody "$build/tools/vekdbstatus" LOGS > "$work/out" 2> "$work/err" || status=$?
  [ "$status" = 0 ] || fail "second user: exit $status: $(cat "$work/err")"
  [ "$(tail -n1 "$work/out")" = "$expected" ] || fail "second user printed: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "second user warned: $(cat "$work/err")"
  [ -f "$work/vek-$(id -u nobody)/vekMxError.log" ] || fail "the second user has no log of its own"

  # The second user takes the first user's directory name, open to all, with a log file in it, before the
  # first user ever ran: the first user's stored procedures still work, and write nothing into it.
  "$build/tools/vekdbsetup" LOGS > "$work/out" 2>&1 || fail "vekdbsetup: $(cat "$work/out")"
  "$build/platform/orx/orxsql" LOGS "CREATE TABLE MINING.T (A INTEGER)" > /dev/null
  rm -rf "$work/vek-$(id -u)"
  as_nobody sh -c "mkdir -m 777 '$work/vek-$(id -u)' && : > '$own_log' && chmod 666 '$own_log'"
  status=0
  "$build/platform/orx/orxsql" LOGS "CALL VEKMX.DM_GETMININGDATA('MINING.T', ?)" \
    > "$work/out" 2> "$work/err" || status=$?
  [ "$status" = 0 ] || fail "a CALL with the log's directory taken: exit $status: $(cat "$work/out" "$work/err")"
  grep -q "tableName=\"MINING.T\"" "$work/out" || fail "the CALL gave: $(cat "$work/out")"
  grep -q "cannot be opened for appending. Set VEK_MX_ERRORFILE" "$work/err" || fail "no warning: $(cat "$work/err")"
  [ ! -s "$own_log" ] || fail "the other user's file received: $(cat "$own_log")"
  # The old place of the default log, taken the same way, is no longer used at all.
  rm -rf "$work/vek-$(id -u)"
  as_nobody sh -c ": > '$work/vekMxError.$(id -un).log'"
  status=0
  "$build/platform/orx/orxsql" LOGS "CALL VEKMX.DM_GETMININGDATA('MINING.T', ?)" \
    > "$work/out" 2> "$work/err" || status=$?
  [ "$status" = 0 ] && [ ! -s "$work/err" ] || fail "a CALL beside another user's file: exit $status: $(cat "$work/err")"
  [ ! -s "$work/vekMxError.$(id -un).log" ] || fail "the other user's old-style file received something"
else
  echo "skipped: the second user needs root, setpriv and a build tree that user \"nobody\" can reach"
fi

# A default log that cannot be opened (here a directory in its place) leaves the program working, with
# a warning that names the variable setting another file.
rm -rf "$work/vek-$(id -u)"
mkdir -p -m 700 "$work/vek-$(id -u)"
mkdir "$own_log"
status=0
"$build/tools/vekdbstatus" LOGS > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 0 ] || fail "unopened log: exit $status"
case $(tail -n1 "$work/out") in *"is enabled for"* | "$expected") ;; *) fail "unopened log printed: $(cat "$work/out")" ;; esac
grep -q "cannot be opened for appending. Set VEK_MX_ERRORFILE" "$work/err" || fail "no warning: $(cat "$work/err")"
[ "$failures" = 0 ]
